// A whole-sample delay line.
#pragma once

#include <algorithm>
#include <vector>

namespace quorvane
{
// A ring of maxDelay + 1 samples: out[i] is the input `delay` samples before in[i]. In and
// out may be the same array.
class DelayRing
{
public:
    explicit DelayRing (int maxDelay = 0) : samples ((size_t) std::max (0, maxDelay) + 1, 0.0f) {}

    int getMaxDelay() const noexcept { return (int) samples.size() - 1; }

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

private:
    std::vector<float> samples;
    int write = 0;
};
} // namespace quorvane
