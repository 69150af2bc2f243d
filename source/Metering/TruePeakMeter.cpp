// Streaming true-peak measurement.
#include "Metering/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace quorvane
{
TruePeakMeter::TruePeakMeter (int channelCount, int block)
    : channels (std::clamp (channelCount, 1, maxChannels)), blockLength (std::max (64, block))
{
    interpolator.prepare (TruePeakInterpolator::maxHalfPairs, blockLength, channels, false);
    behind = interpolator.getReachBehind();
    tail = interpolator.getReachAhead() + TruePeakInterpolator::slack;
    lines.assign ((size_t) channels, std::vector<float> ((size_t) (behind + blockLength + tail), 0.0f));
    ending = lines;
    peaks.assign ((size_t) blockLength, 0.0f);
    filled = behind; // silence before the start
}

void TruePeakMeter::add (const float* const* channelData, int start, int count) noexcept
{
    const int capacity = (int) lines[0].size();
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, capacity - filled);
        for (int c = 0; c < channels; ++c)
        {
            const float* from = channelData[c] + start + done;
            float* to = lines[(size_t) c].data() + filled;
            for (int i = 0; i < n; ++i) // a non-finite sample reads as silence, as the engine plays it
                to[i] = std::isfinite (from[i]) ? from[i] : 0.0f;
        }
        filled += n;
        done += n;
        if (filled == capacity)
            peak = readUpTo (lines, filled, peak);
    }
}

// Reads every interval whose window is complete, then keeps the samples still needed.
// Returns the larger of peakSoFar and the readings. A stretch whose samples are too low for
// any reading to pass peakSoFar is not interpolated: loud passages set the peak early, and
// the quieter ones then cost a vectorised search.
float TruePeakMeter::readUpTo (std::vector<std::vector<float>>& source, int& count, float peakSoFar) const noexcept
{
    const int ready = count - behind - tail;
    if (ready <= 0)
        return peakSoFar;

    float largest = 0.0f;
    for (const auto& line : source)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (line.data(), count);
        largest = std::max ({ largest, range.getEnd(), -range.getStart() });
    }
    if (largest * interpolator.getGainBound() > peakSoFar)
    {
        const float* at[maxChannels] {};
        for (int c = 0; c < channels; ++c)
            at[c] = source[(size_t) c].data() + behind;
        interpolator.read (at, channels, ready, peaks.data());
        peakSoFar = std::max (peakSoFar, *std::max_element (peaks.begin(), peaks.begin() + ready));
    }

    for (auto& line : source)
        std::copy (line.begin() + ready, line.begin() + count, line.begin());
    count -= ready;
    return peakSoFar;
}

float TruePeakMeter::read() const noexcept
{
    // The waiting samples, followed by the silence after the end.
    for (int c = 0; c < channels; ++c)
        std::copy (lines[(size_t) c].begin(), lines[(size_t) c].begin() + filled, ending[(size_t) c].begin());
    int dataEnd = filled;
    float result = peak;
    while (dataEnd > behind)
    {
        for (auto& line : ending)
            std::fill (line.begin() + dataEnd, line.end(), 0.0f);
        int count = std::min ((int) ending[0].size(), dataEnd + tail);
        const int before = count;
        result = readUpTo (ending, count, result);
        dataEnd -= before - count;
    }
    return result;
}
} // namespace quorvane
