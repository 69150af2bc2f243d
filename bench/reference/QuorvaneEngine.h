// The engine as it stood before the speed work, kept unchanged: the benchmark reports the
// engine's cost as a ratio to this one, measured in the same run.
// The real-time DSP: the blocks of the signal chain and the order they run in.
#pragma once

#include "reference/ClipCurves.h"
#include "reference/ClipperSettings.h"
#include "reference/DcBlocker.h"
#include "reference/DryAligner.h"
#include "reference/LookaheadLimiter.h"
#include "reference/OversampledClipStage.h"
#include "reference/ScopeFeed.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace quorvane::reference
{
// Input conditioning and dry capture, clip stage (optionally oversampled), DC blocker,
// dry/wet mix, lookahead ceiling limiter, bypass crossfade, scope feed.
// Everything the audio thread touches is sized in prepare(); process() never allocates.
class QuorvaneEngine
{
public:
    // Blocks are processed in chunks of at most this many samples, so the per-sample
    // setting ramps stay small and in cache whatever block size the host uses.
    static constexpr int maxChunk = 256;

    void prepare (double newSampleRate, int samplesPerBlock, int channelCount);
    void reset() noexcept;
    void setOversamplingMode (int mode) noexcept;
    void applyMode (int mode) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept;

    int getLatencySamples() const noexcept { return latencySamples; }
    // The latency a mode will have once applied: known from prepare() on, readable from any thread.
    int getLatencyForMode (int mode) const noexcept;
    int getOversamplingMode() const noexcept { return oversampling; }
    int getOversamplerLatency() const noexcept { return latencySamples - limiter.getDelay(); }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }

    const LookaheadLimiter& getLimiter() const noexcept { return limiter; }
    const DcBlocker& getDcBlocker() const noexcept { return dcBlocker; }
    // What the views read; safe from any thread.
    const ScopeFeed& getScopeFeed() const noexcept { return scopeFeed; }
    ScopeFeed& getScopeFeed() noexcept { return scopeFeed; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                       const ClipperSettings& settings) noexcept;
    void fillRamps (int len) noexcept;
    ScopeFrame conditionInputAndCaptureDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;
    void mixDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;
    float crossfadeBypass (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int numChannels = 2;
    int oversampling = 0; // the mode in use; before prepare(), the one to start with
    std::atomic<bool> prepared { false };
    std::array<std::atomic<int>, OversampledClipStage::maxMode + 1> modeLatencies {};
    int latencySamples = 107;
    bool snapSmoothers = true;

    // Every setting glides over 30 ms (true peak over 20 ms), so automation and knob moves
    // never step the gain; the ramps hold one chunk's per-sample values.
    Smoother gainSmoother, kneeSmoother, ceilingSmoother, thresholdSmoother,
             mixSmoother, truePeakSmoother, bypassSmoother;
    std::vector<float> gainRamp, kneeRamp, ceilingRamp, thresholdRamp,
                       mixRamp, truePeakRamp, bypassRamp;

    OversampledClipStage clipStage;
    DryAligner dryAligner;
    juce::AudioBuffer<float> mixDryBuffer, bypassDryBuffer;
    DcBlocker dcBlocker;
    LookaheadLimiter limiter;
    ScopeFeed scopeFeed;
};
} // namespace quorvane::reference
