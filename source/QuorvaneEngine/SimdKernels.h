// The engine's hot inner loops, compiled for the x86-64 baseline and again for AVX2 with
// FMA; the widest set the CPU runs is chosen once, at load.
#pragma once

#include "QuorvaneEngine/ClipCurveList.h"

namespace quorvane::simd
{
struct KernelTable
{
    const char* name;

    // peaks[i] = the largest reading between x_c[i] and x_c[i + 1] over the channels c, given
    // h_c[i], the half-sample points between them: x_c[i] and h_c[i] themselves, the folded
    // rows of `fine` (fineRows rows, finePairs pairs, pair-major: per pair, the rows' even
    // weights then their odd ones) over the 2x signal ... x[i] h[i] x[i + 1] ... from x[i] to
    // h[i] and from h[i] to x[i + 1], and the rows of `meter` (where given) over the samples. A folded row
    // reads |sum over q of even[q] (left_q + right_q)| + |sum of odd[q] (right_q - left_q)|.
    // Reads x_c[i - 5 .. i + 22], h_c[i - 2 .. i + 17]; writes peaks[0 .. len + 15].
    void (*intersamplePeaks) (const float* const* x, const float* const* h, int channelCount, int len,
                              const float* fine, const float* meter, float* peaks);

    // out[n] = sum over p < pairs, p ascending, of (x[n + p] + x[n + span - p]) h[p]: the
    // folded symmetric half of a half-band FIR. Reads x[0 .. len + span + 7]; writes out[0 .. len + 7].
    void (*symmetricPairs) (const float* x, int len, const float* h, int pairs, int span, float* out);

    // BS.1770 K-weighting (a shelf, then a high-pass with b = 1, -2, 1; direct form I) of four
    // signals lanes[0..3][0 .. len) at once. c: shelf b0 b1 b2 a1 a2, high-pass a1 a2.
    // state: 24 floats, per lane the shelf's last two inputs and outputs and the high-pass's
    // last two outputs, updated; sums[0..3] += each lane's squared weighted samples.
    void (*kWeighting) (const float* const* lanes, int len, const float* c, float* state, float* sums);
    // The same with coefficients, state and sums in double precision (the renderer's loudness,
    // true at every rate it accepts).
    void (*kWeightingPrecise) (const float* const* lanes, int len, const double* c, double* state, double* sums);

    // out[i] = e^-u[i] for u[i] >= 0 (0 from 708 on), within a few units in the last place:
    // the Velour curve's transcendental, as the anti-aliased clip's sample step takes it.
    // Reads u[0 .. len + 3]; writes out[0 .. len + 3].
    void (*exponentialsOfMinus) (const double* u, int len, double* out);
    // out[i] = log (1 + w[i]) for w[i] >= 0, and out[i] = atan z[i] for z[i] >= 0, each within a
    // couple of units in the last place: the Warm and Silk curves' transcendentals. Read and
    // write as exponentialsOfMinus does; out may be the input.
    void (*logsOfOnePlus) (const double* w, int len, double* out);
    void (*arctangents) (const double* z, int len, double* out);

    // The anti-aliased clip's sample step (see AntiAliasedClip) over in[0 .. len), four samples
    // at a time, at one knee, one kernel per curve in choice order, each from the curve's own
    // exact form: knee = its width, straight part, 1 / width, width squared, integral at the
    // straight part's end, and that end as the step compares it (from single precision); the
    // transcendentals as the kernels above give them. carry = the inputs two and one back, the
    // point at the last (value, slope, integral) and the span to it (mean, slope), updated. out
    // may be in. Stops before a group of four with two neighbours too close to divide between;
    // returns how many samples it took, a multiple of four.
    int (*antiAliased[clipCurveCount]) (const float* in, int len, const double* knee, double* carry, float* out);
};

// Two inputs of the anti-aliased clip closer than this (relative to their size) are too close
// for a difference of anti-derivatives to be more than rounding: the scalar step and the
// lanes test it alike.
constexpr double antiAliasCloseTogether = 1.0e-8;

// The table in use: AVX2/FMA where the CPU has both, else the baseline.
// QUORVANE_SIMD=baseline in the environment forces the baseline (read once, at load).
const KernelTable& kernels() noexcept;

// Both tables, so tests can compare them; useBaselineKernels switches the table in use.
const KernelTable& baselineKernels() noexcept;
const KernelTable* wideKernels() noexcept; // nullptr where the CPU lacks AVX2 or FMA
void useBaselineKernels (bool baseline) noexcept;

// The shape of the intersample tables: 8-tap fractional delays at 2x (j/8 with 1 - j/8 for
// j = 1..3, and 4/8) and the BS.1770 meter's 12-tap phases (1/4 with 3/4, and 2/4).
constexpr int finePairs = 4, fineRows = 4, meterPairs = 6, meterRows = 2;

// Where a block of samples is read past its end by a kernel, this much slack is needed.
constexpr int kernelSlack = 16;
} // namespace quorvane::simd
