// What a file's plot is drawn from, gathered while it renders.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace render
{
// Per column of the plot: the peak of input and output and the strongest gain reduction of
// each stage; and the short-term loudness (3 s, BS.1770) of input and output every 100 ms,
// which the render's loudness meters read on the way (loudnessStepFor gives their step).
// Positions are on the file's timeline: the output's latency is already removed.
class PlotTrace
{
public:
    struct Column
    {
        float inputPeak = 0.0f, outputPeak = 0.0f;
        float clipGain = 1.0f, limiterGain = 1.0f; // 1 where a column saw no reduction
    };

    static constexpr int defaultColumns = 1200;

    // samples: the file's length, or -1 where only the end of the reading tells (a stream):
    // the columns then double their span whenever the file outgrows them.
    PlotTrace (double sampleRate, juce::int64 samples, int columns = defaultColumns);
    // The file's length, once the reading has found it; the columns beyond it are dropped.
    void finish (juce::int64 samples);

    // Samples between two short-term loudness readings: 100 ms.
    static int loudnessStepFor (double sampleRate) { return std::max (1, (int) std::lround (sampleRate / 10.0)); }

    void addInput (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at);
    void addOutput (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at);
    // The reductions of a frame that covers [from, to).
    void addReductions (juce::int64 from, juce::int64 to, float clipGain, float limiterGain);
    void setLoudness (std::vector<float> input, std::vector<float> output);

    const std::vector<Column>& columns() const noexcept { return bins; }
    // Short-term loudness in LUFS (-inf in silence), one value per `loudnessStepSeconds`.
    const std::vector<float>& inputLoudness() const noexcept { return inputLufs; }
    const std::vector<float>& outputLoudness() const noexcept { return outputLufs; }
    double loudnessStepSeconds() const noexcept { return loudnessStepFor (rate) / rate; }
    double seconds() const noexcept { return (double) length / rate; }

private:
    int columnOf (juce::int64 position) const noexcept;
    void reach (juce::int64 position);
    template <typename Fold>
    void foldPeaks (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at, Fold fold);

    double rate;
    juce::int64 length;
    bool growing;
    std::vector<Column> bins;
    std::vector<float> inputLufs, outputLufs;
};
} // namespace render
