// The intersample peak estimate the limiter uses when true peak is on.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::reference
{
// The limiter's intersample peak estimate: seven windowed-sinc interpolators (fractions
// 1/8 .. 7/8 between the samples 12 and 11 steps back), 24 taps each. The table is stored
// tap-major with a zero eighth row, so the eight sums run side by side in vector lanes.
class TruePeakInterpolator
{
public:
    static constexpr int taps = 24;
    static constexpr int rows = 7;
    static constexpr int lanes = 8;

    // Kaiser-windowed sinc (beta 5, 24 taps), each row normalised to unity gain at DC so a
    // steady level reads as itself. Whatever the seven phases still miss between them is
    // what the limiter's margin under the ceiling is for.
    void computeTable();

    // newest[-j] is the sample j steps back; reads newest[-23] .. newest[0].
    float peak (const float* newest) const noexcept
    {
        float acc[lanes] {};
        for (int j = 0; j < taps; ++j)
        {
            const float x = newest[-j];
            for (int r = 0; r < lanes; ++r)
                acc[r] += table[(size_t) j][(size_t) r] * x;
        }

        float result = 0.0f;
        for (int r = 0; r < rows; ++r)
            result = std::max (result, std::abs (acc[r]));
        return result;
    }

    float tap (int row, int j) const noexcept { return table[(size_t) j][(size_t) row]; }

private:
    std::array<std::array<float, lanes>, taps> table {};
};
} // namespace quorvane::reference
