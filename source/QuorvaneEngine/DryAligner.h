// The dry copies of the input, delayed to line up with the processed signal.
#pragma once

#include "QuorvaneEngine/DelayRing.h"
#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <vector>

namespace quorvane
{
// Two dry taps: the mix dry, delayed by the clip stage's latency so it meets the clipped
// signal before the limiter, and the bypass dry, delayed further by the limiter, so it
// meets the output. Both delays are whole samples, so each line is a plain ring: no
// interpolation, and the same values an interpolating line gives at integer delays.
class DryAligner
{
public:
    static constexpr int maxOversamplerDelay = 4096;
    static constexpr int maxLimiterDelay = 1024;

    void prepare (const Setup& setup)
    {
        oversamplerLines.assign ((size_t) setup.channels, DelayRing (maxOversamplerDelay));
        limiterLines.assign ((size_t) setup.channels, DelayRing (maxLimiterDelay));
    }

    void reset() noexcept
    {
        for (auto* lines : { &oversamplerLines, &limiterLines })
            for (auto& line : *lines)
                line.clear();
    }

    // Restarts both lines (their contents belong to the old alignment) with new delays.
    void setDelays (int oversamplerSamples, int limiterSamples) noexcept
    {
        oversamplerLatency = std::clamp (oversamplerSamples, 0, maxOversamplerDelay);
        limiterLatency = std::clamp (limiterSamples, 0, maxLimiterDelay);
        reset();
    }

    void process (int channel, const float* input, float* mixDry, float* bypassDry, int len) noexcept
    {
        if (oversamplerLatency < 1)
            std::copy (input, input + len, mixDry);
        else
            oversamplerLines[(size_t) channel].delay (input, mixDry, len, oversamplerLatency);

        limiterLines[(size_t) channel].delay (mixDry, bypassDry, len, limiterLatency);
    }

private:
    std::vector<DelayRing> oversamplerLines, limiterLines;
    int oversamplerLatency = 0;
    int limiterLatency = 0;
};
} // namespace quorvane
