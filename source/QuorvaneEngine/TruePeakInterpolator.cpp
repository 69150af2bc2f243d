// The intersample interpolator's coefficients and its block reading.
#include "QuorvaneEngine/TruePeakInterpolator.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <cmath>

namespace quorvane
{
namespace
{
constexpr double pi = 3.141592653589793;

// The modified Bessel function I0, by its power series (converges fast for beta 10).
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 100 && term > 1e-17 * sum; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The long reconstruction at a distance of t samples: a sinc cut at the Nyquist frequency,
// under a Kaiser window (beta 10) 32 samples each side.
double reconstruction (double t)
{
    constexpr double halfLength = 32.0;
    if (std::abs (t) >= halfLength)
        return 0.0;
    const double ratio = t / halfLength;
    const double window = besselI0 (10.0 * std::sqrt (1.0 - ratio * ratio)) / besselI0 (10.0);
    return window * (t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t));
}

// The BS.1770 4x interpolator at a distance of t samples: 49 taps at 4x, Hann window.
double meterInterpolator (double t)
{
    const double m = 4.0 * t;
    if (std::abs (m) > 24.0)
        return 0.0;
    const double hann = 0.5 * (1.0 + std::cos (pi * m / 24.0));
    return hann * (m == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t));
}

// Least-squares fractional delays: the weights of the samples at 1 - taps/2 .. taps/2 whose
// response is closest to a delay of `fraction` over [0, band] (of the sample rate). The normal
// equations R h = p have R[j][k] = integral of cos (w (j - k)) and p[j] = integral of
// cos (w (j - fraction)) over [0, 2 pi band]; R is positive definite, so Cholesky solves them.
template <int taps>
std::array<double, taps> leastSquaresDelay (double fraction, double band)
{
    const double edge = 2.0 * pi * band;
    auto integral = [edge] (double d) { return std::abs (d) < 1e-12 ? edge : std::sin (edge * d) / d; };
    auto position = [] (int j) { return (double) (j + 1 - taps / 2); };

    std::array<std::array<double, taps>, taps> factor {};
    for (int j = 0; j < taps; ++j)
        for (int k = 0; k <= j; ++k)
        {
            double sum = integral ((double) (j - k));
            for (int m = 0; m < k; ++m)
                sum -= factor[(size_t) j][(size_t) m] * factor[(size_t) k][(size_t) m];
            factor[(size_t) j][(size_t) k] = j == k ? std::sqrt (sum) : sum / factor[(size_t) k][(size_t) k];
        }

    std::array<double, taps> h {};
    for (int j = 0; j < taps; ++j) // forward substitution
    {
        double sum = integral (position (j) - fraction);
        for (int m = 0; m < j; ++m)
            sum -= factor[(size_t) j][(size_t) m] * h[(size_t) m];
        h[(size_t) j] = sum / factor[(size_t) j][(size_t) j];
    }
    for (int j = taps - 1; j >= 0; --j) // back substitution
    {
        double sum = h[(size_t) j];
        for (int m = j + 1; m < taps; ++m)
            sum -= factor[(size_t) m][(size_t) j] * h[(size_t) m];
        h[(size_t) j] = sum / factor[(size_t) j][(size_t) j];
    }
    return h;
}

// Weights of the samples at 1 - pairs .. pairs for the point `fraction` past sample 0,
// normalised to unity gain at DC, so a steady level reads as itself.
template <typename Interpolator>
std::vector<double> phase (int pairs, double fraction, Interpolator&& interpolator)
{
    std::vector<double> h ((size_t) (2 * pairs));
    double dc = 0.0;
    for (int d = 1 - pairs; d <= pairs; ++d)
        dc += h[(size_t) (d + pairs - 1)] = interpolator (fraction - d);
    for (auto& v : h)
        v /= dc;
    return h;
}

// Writes phase h (2 x pairs weights) into row `row` of a folded, pair-major table.
void fold (float* table, int rows, int row, const std::vector<double>& h, int pairs)
{
    for (int q = 0; q < pairs; ++q)
    {
        const double left = h[(size_t) (pairs - 1 - q)], right = h[(size_t) (pairs + q)];
        table[q * 2 * rows + row] = (float) (0.5 * (right + left));
        table[q * 2 * rows + rows + row] = (float) (0.5 * (right - left));
    }
}

// One folded row over `pairs` pairs, as the vector kernel sums it.
float foldedReading (const float* x, const float* table, int rows, int row, int pairs)
{
    float even = 0.0f, odd = 0.0f;
    for (int q = 0; q < pairs; ++q)
    {
        const float left = x[-q], right = x[1 + q];
        even += table[q * 2 * rows + row] * (left + right);
        odd += table[q * 2 * rows + rows + row] * (right - left);
    }
    return std::abs (even) + std::abs (odd);
}
} // namespace

void TruePeakInterpolator::prepare (int pairs, int length, int channels, bool withMeterPhases)
{
    meterPhases = withMeterPhases;
    halfPairs = std::clamp (pairs, 4, maxHalfPairs);
    maxLength = std::max (1, length);

    const auto halfway = phase (halfPairs, 0.5, reconstruction);
    for (int q = 0; q < halfPairs; ++q) // outermost pair first
        half[(size_t) q] = (float) halfway[(size_t) q];

    for (int j = 1; j <= fineRows; ++j)
    {
        const auto h = leastSquaresDelay<2 * finePairs> (j / 8.0, fineBand);
        std::vector<double> delay (h.begin(), h.end());
        double dc = 0.0;
        for (double v : delay)
            dc += v;
        for (auto& v : delay)
            v /= dc;
        fold (fine.data(), fineRows, j - 1, delay, finePairs);
    }
    for (int q = 1; q <= meterRows; ++q)
        fold (meter.data(), meterRows, q - 1, phase (meterPairs, q / 4.0, meterInterpolator), meterPairs);
    gainBound = computeGainBound();

    const int count = maxLength + 12;
    halves.assign ((size_t) std::clamp (channels, 1, maxChannels), std::vector<float> ((size_t) (count + 8), 0.0f));
    readings.assign ((size_t) (maxLength + 16), 0.0f);
    (void) simd::kernels(); // settles the kernel choice here, never first on the audio thread
}

void TruePeakInterpolator::read (const float* const* at, int channels, int len, float* peaks) noexcept
{
    channels = std::min (channels, (int) halves.size());
    len = std::min (len, maxLength);
    const auto& kernels = simd::kernels();

    // The half points from two samples before the first interval to ten past the last (the
    // fractional delays reach two either side; the rest is the vector kernel's overrun).
    const float* halfAt[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        float* h = halves[(size_t) c].data();
        kernels.symmetricPairs (at[c] - 2 - (halfPairs - 1), len + 12, half.data(), halfPairs, 2 * halfPairs - 1, h);
        halfAt[c] = h + 2;
    }
    kernels.intersamplePeaks (at, halfAt, channels, len, fine.data(), meterPhases ? meter.data() : nullptr, readings.data());
    std::copy (readings.begin(), readings.begin() + len, peaks);
}

// The half points are at most halfL1 times the largest sample; a folded row's two readings at
// most the sum of its unfolded weights' magnitudes times the largest of what it reads.
float TruePeakInterpolator::computeGainBound() const noexcept
{
    auto unfoldedL1 = [] (const float* table, int rows, int row, int pairs)
    {
        double sum = 0.0; // the same for a row and its mirror: the weights are e + o and e - o
        for (int q = 0; q < pairs; ++q)
        {
            const double even = table[q * 2 * rows + row], odd = table[q * 2 * rows + rows + row];
            sum += std::abs (even + odd) + std::abs (even - odd);
        }
        return sum;
    };
    double halfL1 = 0.0;
    for (int p = 0; p < halfPairs; ++p)
        halfL1 += 2.0 * std::abs (half[(size_t) p]);
    const double reach = std::max (1.0, halfL1);
    double bound = reach;
    for (int r = 0; r < fineRows; ++r)
        bound = std::max (bound, unfoldedL1 (fine.data(), fineRows, r, finePairs) * reach);
    for (int r = 0; meterPhases && r < meterRows; ++r)
        bound = std::max (bound, unfoldedL1 (meter.data(), meterRows, r, meterPairs));
    return (float) (bound * 1.0001); // float sums round a little
}

float TruePeakInterpolator::peak (const float* at) const noexcept
{
    // The 2x signal from at[-2] to the point after at[2], each half point summed as the
    // symmetric-pairs kernel sums it (outermost pair first).
    float z[10];
    for (int m = 0; m < 5; ++m)
    {
        const float* x = at + m - 2;
        float h = 0.0f;
        for (int p = 0; p < halfPairs; ++p)
            h += (x[p - halfPairs + 1] + x[halfPairs - p]) * half[(size_t) p];
        z[2 * m] = x[0];
        z[2 * m + 1] = h;
    }

    float result = std::max ({ std::abs (z[4]), std::abs (z[5]) });
    for (int r = 0; r < fineRows; ++r)
        result = std::max ({ result, foldedReading (z + 4, fine.data(), fineRows, r, finePairs),
                             foldedReading (z + 5, fine.data(), fineRows, r, finePairs) });
    for (int r = 0; meterPhases && r < meterRows; ++r)
        result = std::max (result, foldedReading (at, meter.data(), meterRows, r, meterPairs));
    return result;
}
} // namespace quorvane
