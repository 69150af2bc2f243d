// The intersample peak reading of the limiter's true-peak path and of the renderer's meter.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include "QuorvaneEngine/SimdKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quorvane
{
// Reads the signal between two samples at the fifteen points k/16 as a long 16x
// reconstruction does (a sinc under a Kaiser window, beta 10, 64 taps per phase), in two
// steps that take an eighth of the direct form's multiply-adds:
//  1. the point halfway between each pair of samples, with that reconstruction's own 8/16
//     phase (`halfPairs` sample pairs either side, 32 being all of it): the signal at twice
//     the rate, which holds everything the reconstruction passes well below its Nyquist
//     frequency;
//  2. the points j/8 between the 2x samples, with 8-tap fractional delays held exact (least
//     squares) up to 0.28 of the 2x rate, where the reconstruction has stopped passing.
// For the limiter it adds the three phases of the 4x, 49-tap Hann-windowed interpolator
// BS.1770 meters use, so the reading is at least what such a meter reads where its short
// window reads high. Phases f and 1 - f are mirror images and are computed folded: with
// a = left + right and b = right - left over the sample pairs either side of the interval,
// the two readings are E + O and E - O, the larger in magnitude |E| + |O|.
class TruePeakInterpolator
{
public:
    static constexpr int maxHalfPairs = 32;
    static constexpr int finePairs = simd::finePairs; // 8 taps at the 2x rate
    static constexpr int fineRows = simd::fineRows;   // j/8 with 1 - j/8 for j = 1..3, and 4/8
    static constexpr int meterPairs = simd::meterPairs; // the 4x prototype spans 12 base-rate samples
    static constexpr int meterRows = simd::meterRows;   // 1/4 with 3/4, and 2/4
    static constexpr double fineBand = 0.28;
    // How far past the last interval's end read() reads.
    static constexpr int slack = 16;

    // Coefficients for a half-sample window of halfPairs pairs (4 .. maxHalfPairs), with or
    // without the BS.1770 meter's phases, and scratch for blocks of up to maxLength intervals
    // on up to `channels` (<= maxChannels) channels.
    void prepare (int halfPairs, int maxLength, int channels, bool meterPhases = true);
    // The interval from at[0] to at[1] is read from at[-reachBehind] .. at[reachAhead].
    int getReachAhead() const noexcept { return halfPairs + 2; }
    int getReachBehind() const noexcept { return halfPairs + 1; }

    // peaks[i] = the largest reading over the channels of the interval at_c[i] .. at_c[i + 1],
    // at_c[i] itself included, for i < len <= maxLength. Reads at_c[i - reachBehind] up to
    // at_c[len - 1 + reachAhead + slack]. Real-time safe.
    void read (const float* const* at, int channels, int len, float* peaks) noexcept;

    // No reading is larger than this times the largest sample magnitude within reach.
    float getGainBound() const noexcept { return gainBound; }

    // The same for one interval, written plainly, for tests.
    float peak (const float* at) const noexcept;

private:
    float computeGainBound() const noexcept;

    int halfPairs = maxHalfPairs, maxLength = 0;
    bool meterPhases = true;
    float gainBound = 1.0f;
    // Half-sample weights in the order the symmetric-pairs kernel takes them (outermost first).
    std::array<float, maxHalfPairs> half {};
    // Folded tables, pair-major: per pair, the rows' even weights then their odd ones.
    std::array<float, finePairs * 2 * fineRows> fine {};
    std::array<float, meterPairs * 2 * meterRows> meter {};
    std::vector<std::vector<float>> halves;
    std::vector<float> readings; // with the vector kernel's overrun
};
} // namespace quorvane
