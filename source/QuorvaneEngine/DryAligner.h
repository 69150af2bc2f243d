// The dry copies of the input, delayed to line up with the processed signal.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include <algorithm>
#include <vector>

namespace quorvane
{
// Two dry taps: the mix dry, delayed by the oversampler's latency so it meets the clipped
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
        oversamplerLines.assign ((size_t) setup.channels, Ring (maxOversamplerDelay));
        limiterLines.assign ((size_t) setup.channels, Ring (maxLimiterDelay));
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
    // A ring of maxDelay + 1 samples: out[i] is the input `delay` samples before in[i].
    struct Ring
    {
        explicit Ring (int maxDelay) : samples ((size_t) maxDelay + 1, 0.0f) {}

        void clear() noexcept
        {
            std::fill (samples.begin(), samples.end(), 0.0f);
            write = 0;
        }

        void delay (const float* in, float* out, int len, int delaySamples) noexcept
        {
            const int size = (int) samples.size();
            int read = write - delaySamples;
            if (read < 0)
                read += size;
            for (int i = 0; i < len; ++i)
            {
                samples[(size_t) write] = in[i];
                out[i] = samples[(size_t) read];
                write = write + 1 == size ? 0 : write + 1;
                read = read + 1 == size ? 0 : read + 1;
            }
        }

        std::vector<float> samples;
        int write = 0;
    };

    std::vector<Ring> oversamplerLines, limiterLines;
    int oversamplerLatency = 0;
    int limiterLatency = 0;
};
} // namespace quorvane
