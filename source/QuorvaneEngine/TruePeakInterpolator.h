// The intersample peak estimate the limiter uses when true peak is on.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane
{
// The limiter's intersample peak estimate, over a 24-tap window around the sample 12 steps
// back. Two sets of rows, and the estimate is the largest reading of either:
//  - seven fractional delays at 1/8 .. 7/8 between the samples 12 and 11 steps back, each
//    the least-squares best over the band up to 0.45 of the sample rate, so an intersample
//    peak is read where it really is;
//  - the three phases (1/4, 2/4, 3/4) of the 4x, 49-tap Hann-windowed sinc interpolator that
//    BS.1770 true-peak meters use, so the estimate reads at least what such a meter reads,
//    including where that interpolator's shorter window reads high.
// The table is stored tap-major, `lanes` floats per tap, for the vector kernels.
class TruePeakInterpolator
{
public:
    static constexpr int taps = 24;
    static constexpr int fineRows = 7;
    static constexpr int meterRows = 3;
    static constexpr int rows = fineRows + meterRows;
    static constexpr int lanes = 16;
    // Where the fine rows are held exact to (fraction of the sample rate).
    static constexpr double bandEdge = 0.45;

    void computeTable();

    // newest[-j] is the sample j steps back; reads newest[-23] .. newest[0]. The plain form
    // of what the limiter's kernel computes for many samples at once.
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
    const float* data() const noexcept { return table[0].data(); }

    // The meter rows' non-zero taps: the 4x prototype spans only the middle of the window.
    int getMeterFirstTap() const noexcept { return meterFirstTap; }
    int getMeterTaps() const noexcept { return meterTaps; }

private:
    std::array<std::array<float, lanes>, taps> table {};
    int meterFirstTap = 0, meterTaps = taps;
};
} // namespace quorvane
