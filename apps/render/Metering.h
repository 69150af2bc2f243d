// Peak and loudness measurement of the renderer's input and output: loudness (BS.1770) by our
// double-precision K-weighting and the meters' gating, true peak by the long-reconstruction
// meter the limiter shares.
#pragma once

#include "Metering/LoudnessBlocks.h"
#include "Metering/LoudnessMeter.h"
#include "Metering/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace render
{
// Loudness and peak figures of one signal.
struct Measurement
{
    double samplePeakDb = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
    double integratedLufs = -HUGE_VAL;
};

class SignalMeter
{
public:
    // Without peaks only the loudness is measured (the peaks read as silence). With a
    // shortTermStep, the short-term loudness (3 s) is also read every that many samples.
    SignalMeter (int channels, double sampleRate, bool peaks = true, int shortTermStep = 0);
    ~SignalMeter();
    SignalMeter (const SignalMeter&) = delete;
    SignalMeter& operator= (const SignalMeter&) = delete;

    bool isValid() const noexcept;
    void add (const juce::AudioBuffer<float>& buffer, int start, int count);
    Measurement read() const;
    // The short-term readings in LUFS (-inf in silence), one per step completed so far.
    const std::vector<float>& shortTerm() const noexcept { return shortTermLufs; }

private:
    void addLoudness (const juce::AudioBuffer<float>& buffer, int start, int count);
    void readShortTerm();

    quorvane::LoudnessBlocks weighting;
    quorvane::LoudnessMeter gating; // integrates the blocks (given as its output)
    std::array<double, quorvane::LoudnessFeed::shortTermBlocks> recentBlocks {}; // a ring
    size_t blocksSeen = 0;
    std::vector<const float*> pieces; // the channels' pointers into what add() is given
    int channels;
    quorvane::TruePeakMeter truePeak;
    float samplePeak = 0.0f;
    bool measuresPeaks;
    int shortTermStep, sinceReading = 0;
    std::vector<float> shortTermLufs;
};
// Measures a signal on a thread of its own, beside the processing, where a second core is
// free to take it. Audio is copied in and
// gathered into batches of a few thousand samples; finish() waits for the last batch.
class BackgroundMeter
{
public:
    BackgroundMeter (int channels, double sampleRate, bool peaks = true, int shortTermStep = 0);
    ~BackgroundMeter();
    BackgroundMeter (const BackgroundMeter&) = delete;
    BackgroundMeter& operator= (const BackgroundMeter&) = delete;

    bool isValid() const noexcept { return meter.isValid(); }
    void add (const juce::AudioBuffer<float>& buffer, int start, int count);
    Measurement finish();
    // After finish(): the short-term readings, where a step was given.
    const std::vector<float>& shortTerm() const noexcept { return meter.shortTerm(); }

private:
    struct Batch
    {
        juce::AudioBuffer<float> audio;
        int count = 0;
    };

    void send();
    void stop();
    void measure();

    static constexpr int batchLength = 16384;
    static constexpr size_t maxQueued = 16; // bounds the memory a slow meter can hold up

    int channels;
    SignalMeter meter;
    Batch filling;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch> queue;
    std::vector<Batch> spare; // measured batches, their buffers used again rather than freed
    bool finished = false;
    std::thread worker;
};

// A render's input and output meters, each on its own thread.
struct BackgroundMeters
{
    BackgroundMeters (int channels, double sampleRate, bool outputPeaks = true, int shortTermStep = 0)
        : input (channels, sampleRate, true, shortTermStep), output (channels, sampleRate, outputPeaks, shortTermStep) {}
    bool isValid() const noexcept { return input.isValid() && output.isValid(); }
    BackgroundMeter input, output;
};
} // namespace render
