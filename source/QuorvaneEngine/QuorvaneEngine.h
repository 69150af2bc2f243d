#pragma once

#include "ClipperSettings.h"
#include "LimiterParts.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Three linear peaks of one scope interval.
struct ScopeFrame
{
    float inputPeak = 0.0f;
    float drivenPeak = 0.0f;
    float outputPeak = 0.0f;
};

// The real-time DSP: clip stage (optionally oversampled), DC blocker and mix,
// lookahead ceiling limiter with true-peak detection, bypass crossfade, scope feed.
// Everything the audio thread touches is sized in prepare(); process() never allocates.
class QuorvaneEngine
{
public:
    static constexpr int maxChunk = 256;
    static constexpr int scopeRingSize = 2048;

    QuorvaneEngine();
    ~QuorvaneEngine();

    static float clipSample (float x, ClipCurve curve, float knee) noexcept;
    static float transfer (float input, ClipCurve curve, float knee, float driveDb,
                           float ceilingDb, float mix, float thresholdDb) noexcept;

    void prepare (double newSampleRate, int samplesPerBlock, int channelCount);
    void reset() noexcept;
    void setOversamplingMode (int mode) noexcept;
    void applyMode (int mode) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    // The latency a mode will have once applied: known from prepare() on, readable from any thread.
    int getLatencyForMode (int mode) const noexcept;
    int getOversamplingMode() const noexcept { return osMode; }
    int getOversamplerLatency() const noexcept { return osLatency; }
    int getLookahead() const noexcept { return lookahead; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    int getScopeInterval() const noexcept { return scopeInterval; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }
    float getDcCoefficient() const noexcept { return dcCoeff; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }
    float getTruePeakTap (int row, int tap) const noexcept { return truePeakTaps.tap (row, tap); }

    // Scope ring, reader side (any thread): load the count with acquire semantics, then
    // read frames k with count - scopeRingSize < k < count by unsigned 32-bit arithmetic.
    uint32_t getScopeWriteCount() const noexcept { return scopeWriteCount.load (std::memory_order_acquire); }
    ScopeFrame readScopeFrame (uint32_t frameNumber) const noexcept;

    // Test hook: continue the frame counter from a given value (to exercise its wrap).
    void setScopeWriteCountForTesting (uint32_t count) noexcept { scopeWriteCount.store (count, std::memory_order_release); }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using DryDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;

    void processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                       const ClipperSettings& settings) noexcept;
    void fillRamps (int len) noexcept;
    void captureDryAndMeasureInput (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;
    void clipStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len, ClipCurve curve) noexcept;
    void dcAndMixStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len, bool dcOn) noexcept;
    void finalStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;
    void bypassStage (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;
    void accountScope (int len) noexcept;
    void pushScopeFrame() noexcept;

    void resetLimiter() noexcept;

    // Base rate and smoothing
    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numChannels = 2;
    int osMode = 0;
    std::atomic<bool> prepared { false };
    std::array<std::atomic<int>, 4> modeLatencies {};
    bool snapSmoothers = true;

    Smoother gainSmoother, kneeSmoother, ceilingSmoother, thresholdSmoother,
             mixSmoother, truePeakSmoother, bypassSmoother;
    std::vector<float> gainRamp, kneeRamp, ceilingRamp, thresholdRamp,
                       mixRamp, truePeakRamp, bypassRamp;

    // Oversampling, latency and dry alignment
    std::array<std::unique_ptr<juce::dsp::Oversampling<float>>, 3> oversamplers;
    int osLatency = 0;
    int lookahead = 96;
    int limiterDelay = 107;
    int latencySamples = 107;
    DryDelay osDryDelay { 4096 };
    DryDelay limiterDryDelay { 1024 };
    juce::AudioBuffer<float> mixDryBuffer, bypassDryBuffer;

    // DC blocker
    float dcCoeff = 0.0f;
    std::vector<float> dcPrevInput, dcPrevOutput;

    // Limiter. The history of each channel is stored twice in a row (mirrored), so the
    // 24-sample interpolation window is always contiguous and the inner loop vectorises.
    int historyLength = 108;
    std::vector<std::vector<float>> limiterHistory;
    int historyWrite = 0;
    float envelope = 1.0f;
    float releaseCoeff = 0.0f;
    std::vector<float> averageRing;
    int averageWrite = 0;
    double averageSum = 96.0;

    SlidingMinimum gainRequests; // minimum of the last `lookahead` gain requests
    TruePeakInterpolator truePeakTaps;

    // Scope feed: input, driven and output peaks. Relaxed atomics, so a reader racing the
    // writer sees some whole float (the counter's release/acquire orders the rest); on x86
    // they compile to plain moves.
    std::array<std::array<std::atomic<float>, scopeRingSize>, 3> scopeFrames {};
    std::atomic<uint32_t> scopeWriteCount { 0 };
    ScopeFrame pendingFrame;
    int samplesSinceFrame = 0;
    int scopeInterval = 400;
    ScopeFrame chunkPeaks;
};
