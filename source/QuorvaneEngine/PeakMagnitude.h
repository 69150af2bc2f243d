// The largest magnitude in a set of channels, for the blocks that hold or report peaks.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace quorvane
{
// The largest magnitude over the channels' first len samples (finite audio only). JUCE's
// vectorised min/max search: a plain running maximum is one dependent step per sample.
inline float peakMagnitude (const float* const* channelData, int channels, int len) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channelData[c], len);
        peak = std::max ({ peak, range.getEnd(), -range.getStart() });
    }
    return peak;
}
} // namespace quorvane
