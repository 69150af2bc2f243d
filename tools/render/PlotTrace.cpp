// A file's plot data: peaks and reductions per column, short-term loudness by libebur128.
#include "render/PlotTrace.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace render
{
// Collects one short-term loudness value per full step of samples; a last, partial step leaves
// none. If the meter could not be created, add() does nothing and values stays empty.
class PlotTrace::ShortTermTrack
{
public:
    ShortTermTrack (int channelCount, double sampleRate, int stepSamples)
        : channels (channelCount), step (stepSamples),
          meter (ebur128_init ((unsigned) channelCount, (unsigned long) std::lround (sampleRate), EBUR128_MODE_S))
    {
    }
    ~ShortTermTrack()
    {
        if (meter != nullptr)
            ebur128_destroy (&meter);
    }

    // Feeds the samples, reading the short-term loudness at every step boundary they cross.
    void add (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        while (count > 0 && meter != nullptr)
        {
            // Stops each feed at the next step boundary, so the values don't depend on block size.
            // With a step of 4800 and 4000 samples since the last reading, a block of 2048 is fed
            // as 800, read, then 1248.
            const int n = std::min (count, step - sinceRead);
            feed (buffer, start, n);
            start += n;
            count -= n;
            if ((sinceRead += n) == step)
                readValue();
        }
    }

    std::vector<float> values;

private:
    void feed (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        interleaved.resize ((size_t) (count * channels));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < count; ++i)
                interleaved[(size_t) (i * channels + c)] = buffer.getSample (c, start + i);
        ebur128_add_frames_float (meter, interleaved.data(), (size_t) count);
    }

    void readValue()
    {
        double lufs = -HUGE_VAL;
        if (ebur128_loudness_shortterm (meter, &lufs) != EBUR128_SUCCESS)
            lufs = -HUGE_VAL;
        // A failed reading still stores a value: skipping it would shift the later ones in time.
        values.push_back ((float) lufs);
        sinceRead = 0;
    }

    int channels, step, sinceRead = 0;
    ebur128_state* meter;
    std::vector<float> interleaved;
};

// The length is at least 1 because columnOf() divides by it. There are no more columns than
// samples, so a 3-sample file asked for 800 columns gets 3; columns must be at least 1 for the
// clamp to be valid. The loudness step is a tenth of a second, 4410 samples at 44.1 kHz.
PlotTrace::PlotTrace (int channels, double sampleRate, juce::int64 samples, int columns)
    : rate (sampleRate), length (std::max<juce::int64> (1, samples)),
      loudnessStep (std::max (1, (int) std::lround (sampleRate / 10.0))),
      bins ((size_t) std::clamp<juce::int64> (samples, 1, columns)),
      input (std::make_unique<ShortTermTrack> (channels, sampleRate, loudnessStep)),
      output (std::make_unique<ShortTermTrack> (channels, sampleRate, loudnessStep))
{
}

PlotTrace::~PlotTrace() = default;

const std::vector<float>& PlotTrace::inputLoudness() const noexcept { return input->values; }
const std::vector<float>& PlotTrace::outputLoudness() const noexcept { return output->values; }

int PlotTrace::columnOf (juce::int64 position) const noexcept
{
    // Multiplies before dividing, as position / length alone would be 0 throughout the file. With
    // 1000 samples and 300 columns, position 999 gives 299; positions outside the file go to the
    // first or last column.
    const auto column = position * (juce::int64) bins.size() / length;
    return (int) std::clamp<juce::int64> (column, 0, (juce::int64) bins.size() - 1);
}

// Calls fold (column, peak) for each column's share of the samples.
template <typename Fold>
void PlotTrace::foldPeaks (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at, Fold fold)
{
    for (int done = 0; done < count;)
    {
        const int column = columnOf (at + done);
        const auto columnEnd = ((juce::int64) column + 1) * length / (juce::int64) bins.size();
        // The lower bound of 1 keeps the loop moving when rounding puts a column's end at the
        // current position. With 10 samples in 3 columns, column 0 ends at 10 / 3 = 3, yet
        // position 3 still maps to column 0 (9 / 10); that sample is taken alone and position 4
        // starts column 1.
        const int n = (int) std::clamp<juce::int64> (columnEnd - (at + done), 1, count - done);
        float peak = 0.0f;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, start + done, n));
        fold (bins[(size_t) column], peak);
        done += n;
    }
}

void PlotTrace::addInput (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at)
{
    foldPeaks (buffer, start, count, at, [] (Column& column, float peak) { column.inputPeak = std::max (column.inputPeak, peak); });
    // The peaks are placed by position, but the loudness track only counts the samples it gets, so
    // blocks must arrive in order and without gaps.
    input->add (buffer, start, count);
}

void PlotTrace::addOutput (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at)
{
    foldPeaks (buffer, start, count, at, [] (Column& column, float peak) { column.outputPeak = std::max (column.outputPeak, peak); });
    output->add (buffer, start, count);
}

void PlotTrace::addReductions (juce::int64 from, juce::int64 to, float clipGain, float limiterGain)
{
    // Clamped: the latency's lead-in comes before the file, its tail after it.
    from = std::max<juce::int64> (from, 0);
    to = std::min (to, length);
    if (to <= from)
        return;
    // The end is exclusive, hence to - 1: a range ending right at a column boundary must not touch
    // the next column.
    for (int c = columnOf (from); c <= columnOf (to - 1); ++c)
    {
        auto& column = bins[(size_t) c];
        // Neighbouring ranges can share a column, so the smallest gain, the deepest reduction, is
        // kept: 0.5 wins over 0.9.
        column.clipGain = std::min (column.clipGain, clipGain);
        column.limiterGain = std::min (column.limiterGain, limiterGain);
    }
}
} // namespace render
