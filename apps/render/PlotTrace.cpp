// A file's plot data: peaks and reductions per column, short-term loudness as measured.
#include "render/PlotTrace.h"

#include <algorithm>
#include <cmath>

namespace render
{
namespace
{
// A growing trace starts with columns of this many samples.
constexpr juce::int64 firstColumnSpan = 256;
} // namespace

// Gathers a file's peaks and gains into a bounded number of columns while blocks arrive. The add
// methods first let reach() stretch a growing trace, then map positions to columns through the
// current length and fold values in, by maximum for peaks and by minimum for gains. A known length
// is fixed here, with at most one column per sample; a stream starts at 256 samples per column and
// needs finish() to settle its length.
PlotTrace::PlotTrace (double sampleRate, juce::int64 samples, int columns)
    : rate (sampleRate), length (samples >= 0 ? std::max<juce::int64> (1, samples) : (juce::int64) columns * firstColumnSpan),
      growing (samples < 0), bins ((size_t) (samples >= 0 ? std::clamp<juce::int64> (samples, 1, columns) : columns))
{
}

// Doubles the columns' span (pairs of columns merged) until the position fits.
void PlotTrace::reach (juce::int64 position)
{
    while (growing && position >= length)
    {
        const size_t half = bins.size() / 2;
        // Merging in place works because pair 2k is never behind the target k. It needs an even
        // number of columns.
        for (size_t k = 0; k < half; ++k)
        {
            const auto &a = bins[2 * k], &b = bins[2 * k + 1];
            bins[k] = { std::max (a.inputPeak, b.inputPeak), std::max (a.outputPeak, b.outputPeak),
                        std::min (a.clipGain, b.clipGain), std::min (a.limiterGain, b.limiterGain) };
        }
        // The freed half gets neutral values (peak 0, gain 1) for later folds.
        std::fill (bins.begin() + (std::ptrdiff_t) half, bins.end(), Column {});
        length *= 2;
    }
}

void PlotTrace::finish (juce::int64 samples)
{
    if (! growing)
        return;
    growing = false;
    // Taken before `length` is overwritten. A span of 256 and 1000 samples round up to 4 columns.
    const auto span = length / (juce::int64) bins.size();
    const auto used = std::clamp<juce::int64> ((samples + span - 1) / span, 1, (juce::int64) bins.size());
    bins.resize ((size_t) used);
    length = std::max<juce::int64> (1, samples);
}

void PlotTrace::setLoudness (std::vector<float> input, std::vector<float> output)
{
    inputLufs = std::move (input);
    outputLufs = std::move (output);
}

int PlotTrace::columnOf (juce::int64 position) const noexcept
{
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
        // Column ends round down, so the minimum of 1 keeps the loop moving: with length 10 and 4
        // columns, position 2 is in column 0, whose end is also 2.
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
    reach (at + count - 1);
    foldPeaks (buffer, start, count, at, [] (Column& column, float peak) { column.inputPeak = std::max (column.inputPeak, peak); });
}

void PlotTrace::addOutput (const juce::AudioBuffer<float>& buffer, int start, int count, juce::int64 at)
{
    reach (at + count - 1);
    foldPeaks (buffer, start, count, at, [] (Column& column, float peak) { column.outputPeak = std::max (column.outputPeak, peak); });
}

void PlotTrace::addReductions (juce::int64 from, juce::int64 to, float clipGain, float limiterGain)
{
    // Clamped: the latency's lead-in comes before the file, its tail after it.
    from = std::max<juce::int64> (from, 0);
    // A frame wholly before the file must not reach into it.
    if (to > 0)
        reach (to - 1);
    to = std::min (to, length);
    if (to <= from)
        return;
    // `to` is exclusive: at 400 samples per column, [380, 820) touches columns 0 to 2.
    for (int c = columnOf (from); c <= columnOf (to - 1); ++c)
    {
        auto& column = bins[(size_t) c];
        column.clipGain = std::min (column.clipGain, clipGain);
        column.limiterGain = std::min (column.limiterGain, limiterGain);
    }
}
} // namespace render
