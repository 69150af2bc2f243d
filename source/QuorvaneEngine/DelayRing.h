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
    explicit DelayRing (int maxDelay = 0)
        : samples ((size_t) std::max (0, maxDelay) + 1, 0.0f), earlier ((size_t) std::max (0, maxDelay) + 1, 0.0f)
    {
    }

    int getMaxDelay() const noexcept { return (int) samples.size() - 1; }

    void clear() noexcept
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        write = 0;
    }

    void delay (const float* in, float* out, int len, int delaySamples) noexcept
    {
        const int size = (int) samples.size();
        if (len >= size)
            return delayPast (in, out, len, delaySamples);
        int read = write - delaySamples;
        if (read < 0)
            read += size;
        // In runs that neither end of the ring wraps in and that are short enough for the run's
        // writes never to reach what the run still reads (size - delay): each run copies in,
        // then out, as sample by sample would.
        for (int i = 0; i < len;)
        {
            const int n = std::min ({ len - i, size - write, size - read, size - delaySamples });
            std::copy (in + i, in + i + n, samples.data() + write);
            std::copy (samples.data() + read, samples.data() + read + n, out + i);
            i += n;
            write = write + n == size ? 0 : write + n;
            read = read + n == size ? 0 : read + n;
        }
    }

    // Writes the input once and reads it at two delays.
    void taps (const float* in, float* outA, int delayA, float* outB, int delayB, int len) noexcept
    {
        const int size = (int) samples.size();
        int readA = write - delayA, readB = write - delayB;
        readA += readA < 0 ? size : 0;
        readB += readB < 0 ? size : 0;
        for (int i = 0; i < len; ++i)
        {
            samples[(size_t) write] = in[i];
            outA[i] = samples[(size_t) readA];
            outB[i] = samples[(size_t) readB];
            write = write + 1 == size ? 0 : write + 1;
            readA = readA + 1 == size ? 0 : readA + 1;
            readB = readB + 1 == size ? 0 : readB + 1;
        }
    }

    // The len samples written before the last `skip`, oldest first (len + skip at most the
    // ring's maxDelay + 1).
    void recent (float* out, int len, int skip = 0) const noexcept
    {
        const int size = (int) samples.size();
        int read = write - skip - len;
        while (read < 0)
            read += size;
        for (int i = 0; i < len; ++i)
        {
            out[i] = samples[(size_t) read];
            read = read + 1 == size ? 0 : read + 1;
        }
    }

private:
    // A block at least as long as the ring: the first `delay` outputs come from the ring, the
    // rest from the block itself, shifted, and the ring then holds the block's last samples.
    void delayPast (const float* in, float* out, int len, int delaySamples) noexcept
    {
        const int size = (int) samples.size();
        const int read = write - delaySamples < 0 ? write - delaySamples + size : write - delaySamples;
        for (int i = 0; i < delaySamples; ++i)
            earlier[(size_t) i] = samples[(size_t) (read + i < size ? read + i : read + i - size)];
        std::copy (in + len - size, in + len, samples.begin());
        write = 0;
        std::copy_backward (in, in + len - delaySamples, out + len);
        std::copy (earlier.begin(), earlier.begin() + delaySamples, out);
    }

    std::vector<float> samples, earlier; // the ring, and room for what it gives a long block
    int write = 0;
};
} // namespace quorvane
