// The largest magnitude in a set of channels, for the blocks that hold or report peaks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvane
{
// The largest magnitude over the channels' first len samples (finite audio only). Eight
// running maxima side by side in two vectors: a plain running maximum is one dependent step
// per sample, and a maximum is exact, so the order it is taken in does not change it.
inline float peakMagnitude (const float* const* channelData, int channels, int len) noexcept
{
    using Quad = float __attribute__ ((vector_size (16)));
    using Bits = std::int32_t __attribute__ ((vector_size (16)));
    const Bits magnitude { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
    auto load = [&] (const float* x)
    {
        Quad v;
        std::memcpy (&v, x, sizeof v);
        return (Quad) ((Bits) v & magnitude);
    };
    Quad a {}, b {};
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const float* x = channelData[c];
        int i = 0;
        for (; i + 8 <= len; i += 8)
        {
            const Quad u = load (x + i), w = load (x + i + 4);
            a = a < u ? u : a;
            b = b < w ? w : b;
        }
        for (; i < len; ++i)
            peak = std::max (peak, std::abs (x[i]));
    }
    a = a < b ? b : a;
    return std::max ({ peak, a[0], a[1], a[2], a[3] });
}
} // namespace quorvane
