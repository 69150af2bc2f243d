// The engine's hot inner loops, compiled for the x86-64 baseline and again for AVX2 with
// FMA; the widest set the CPU runs is chosen once, at load.
#pragma once

namespace quorvane::simd
{
struct KernelTable
{
    const char* name;

    // peaks[i] = the largest intersample reading between at_c[i] and at_c[i + 1] over the
    // channels c and the folded rows r of a table of `rows` rows, pair-major (per pair, the
    // rows' even weights then their odd ones): |sum over pairs q of even[q][r] (x[i - q] +
    // x[i + 1 + q])| + |the same of odd[q][r] and (x[i + 1 + q] - x[i - q])|.
    // Reads at_c[i + 1 - pairs .. i + pairs + 15]; writes peaks[0 .. len + 15].
    void (*intersamplePeaks) (const float* const* at, int channelCount, int len, const float* table, int rows,
                              int pairs, float* peaks);

    // out[n] = sum over p < pairs, p ascending, of (x[n + p] + x[n + span - p]) h[p]: the
    // folded symmetric half of a half-band FIR. Reads x[0 .. len + span + 7]; writes out[0 .. len + 7].
    void (*symmetricPairs) (const float* x, int len, const float* h, int pairs, int span, float* out);

    // BS.1770 K-weighting (a shelf, then a high-pass with b = 1, -2, 1; direct form I) of four
    // signals lanes[0..3][0 .. len) at once. c: shelf b0 b1 b2 a1 a2, high-pass a1 a2.
    // state: 24 floats, per lane the shelf's last two inputs and outputs and the high-pass's
    // last two outputs, updated; sums[0..3] += each lane's squared weighted samples.
    void (*kWeighting) (const float* const* lanes, int len, const float* c, float* state, float* sums);
};

// The table in use: AVX2/FMA where the CPU has both, else the baseline.
// QUORVANE_SIMD=baseline in the environment forces the baseline (read once, at load).
const KernelTable& kernels() noexcept;

// Both tables, so tests can compare them; useBaselineKernels switches the table in use.
const KernelTable& baselineKernels() noexcept;
const KernelTable* wideKernels() noexcept; // nullptr where the CPU lacks AVX2 or FMA
void useBaselineKernels (bool baseline) noexcept;

// Where a block of samples is read past its end by a kernel, this much slack is needed.
constexpr int kernelSlack = 16;
} // namespace quorvane::simd
