// The kernel bodies, written once with GCC's generic vectors; each including file compiles
// them for its own instruction set inside its own namespace.
#pragma once

#include "QuorvaneEngine/ClipCurveList.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <array>
#include <cmath>
#include <cstring>

#if defined(__FMA__) && defined(__AVX2__)
#include <immintrin.h>
#endif

namespace quorvane::simd::QUORVANE_KERNEL_NAMESPACE
{
typedef float Vec __attribute__ ((vector_size (32)));
typedef int Bits __attribute__ ((vector_size (32)));
constexpr int width = 8;

inline Vec load (const float* p) noexcept
{
    Vec v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store (float* p, Vec v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

// Spelled out lane by lane so the compiler broadcasts straight from memory.
inline Vec splat (float x) noexcept
{
    return Vec { x, x, x, x, x, x, x, x };
}

inline Vec absolute (Vec v) noexcept
{
    return (Vec) ((Bits) v & 0x7fffffff);
}

inline Vec maximum (Vec a, Vec b) noexcept
{
    return a > b ? a : b;
}

// a * b + c, fused where the instruction set has it. Only the intersample estimate uses it:
// the oversampler's sums stay unfused, so they round exactly as JUCE's do.
inline Vec multiplyAdd (Vec a, Vec b, Vec c) noexcept
{
#if defined(__FMA__) && defined(__AVX2__)
    return (Vec) _mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c);
#else
    return a * b + c;
#endif
}

// A few folded rows for `groups` runs of 8 intervals at a time: each pair of samples is loaded
// and folded once for all the rows, and enough sums run side by side to hide the multiply-add
// latency. pair (q, g, left, right) loads pair q of run g. See TruePeakInterpolator.
template <unsigned rowsInPass, unsigned groups, int pairs, typename Pair>
inline void foldedRowPeaks (Pair&& pair, const float* table, int rows, Vec* best) noexcept
{
    Vec even[groups][rowsInPass], odd[groups][rowsInPass];
    for (unsigned g = 0; g < groups; ++g)
        for (unsigned r = 0; r < rowsInPass; ++r)
            even[g][r] = odd[g][r] = Vec {};
#pragma GCC unroll 8
    for (int q = 0; q < pairs; ++q)
    {
        const float* coefficients = table + q * 2 * rows;
        for (unsigned g = 0; g < groups; ++g)
        {
            Vec left, right;
            pair (q, g, left, right);
            const Vec sum = left + right, difference = right - left;
            for (unsigned r = 0; r < rowsInPass; ++r)
            {
                even[g][r] = multiplyAdd (splat (coefficients[r]), sum, even[g][r]);
                odd[g][r] = multiplyAdd (splat (coefficients[rows + r]), difference, odd[g][r]);
            }
        }
    }
    for (unsigned g = 0; g < groups; ++g)
        for (unsigned r = 0; r < rowsInPass; ++r)
            best[g] = maximum (best[g], absolute (even[g][r]) + absolute (odd[g][r]));
}

template <unsigned groups, int rows, int pairs, typename Pair>
inline void foldedPeaks (Pair&& pair, const float* table, Vec* best) noexcept
{
    constexpr int perPass = groups == 1 ? 4 : 2; // as many sums as the registers hold
    int r = 0;
    for (; r + perPass <= rows; r += perPass)
        foldedRowPeaks<perPass, groups, pairs> (pair, table + r, rows, best);
    for (; r < rows; ++r)
        foldedRowPeaks<1, groups, pairs> (pair, table + r, rows, best);
}

inline void intersamplePeaks (const float* const* samples, const float* const* halves, int channelCount, int len,
                              const float* fine, const float* meter, float* peaks) noexcept
{
    constexpr unsigned groups = QUORVANE_KERNEL_GROUPS;
    for (int i = 0; i < len; i += (int) groups * width)
    {
        Vec best[groups];
        for (auto& b : best)
            b = Vec {};
        for (int c = 0; c < channelCount; ++c)
        {
            // The 2x signal around interval i: ... x[i-1] h[i-1] x[i] h[i] x[i+1] h[i+1] ...
            const float* x = samples[c] + i;
            const float* h = halves[c] + i;
            // First half, from x[i] to h[i]: pair q is x/h at even q, h/x at odd q.
            foldedPeaks<groups, fineRows, finePairs> ([x, h] (int q, unsigned g, Vec& left, Vec& right)
            {
                const int o = (int) g * width;
                left = (q & 1) == 0 ? load (x + o - q / 2) : load (h + o - (q + 1) / 2);
                right = (q & 1) == 0 ? load (h + o + q / 2) : load (x + o + (q + 1) / 2);
            }, fine, best);
            // Second half, from h[i] to x[i + 1].
            foldedPeaks<groups, fineRows, finePairs> ([x, h] (int q, unsigned g, Vec& left, Vec& right)
            {
                const int o = (int) g * width;
                left = (q & 1) == 0 ? load (h + o - q / 2) : load (x + o - (q - 1) / 2);
                right = (q & 1) == 0 ? load (x + o + 1 + q / 2) : load (h + o + (q + 1) / 2);
            }, fine, best);
            // The BS.1770 meter's phases, on the samples.
            if (meter != nullptr)
                foldedPeaks<groups, meterRows, meterPairs> ([x] (int q, unsigned g, Vec& left, Vec& right)
                {
                    left = load (x + (int) g * width - q);
                    right = load (x + (int) g * width + 1 + q);
                }, meter, best);
            for (unsigned g = 0; g < groups; ++g)
                best[g] = maximum (best[g], maximum (absolute (load (x + g * width)), absolute (load (h + g * width))));
        }
        for (unsigned g = 0; g < groups; ++g)
            store (peaks + i + (int) g * width, best[g]);
    }
}

inline void symmetricPairs (const float* x, int len, const float* h, int pairs, int span, float* out) noexcept
{
    int n = 0;
    // Four independent sums at a time, so the adds do not wait on one another.
    for (; n + 4 * width <= len; n += 4 * width)
    {
        Vec a {}, b {}, c {}, d {};
        for (int p = 0; p < pairs; ++p)
        {
            const Vec k = splat (h[p]);
            const float* lo = x + n + p;
            const float* hi = x + n + span - p;
            a += (load (lo) + load (hi)) * k;
            b += (load (lo + width) + load (hi + width)) * k;
            c += (load (lo + 2 * width) + load (hi + 2 * width)) * k;
            d += (load (lo + 3 * width) + load (hi + 3 * width)) * k;
        }
        store (out + n, a);
        store (out + n + width, b);
        store (out + n + 2 * width, c);
        store (out + n + 3 * width, d);
    }
    for (; n < len; n += width)
    {
        Vec a {};
        for (int p = 0; p < pairs; ++p)
            a += (load (x + n + p) + load (x + n + span - p)) * splat (h[p]);
        store (out + n, a);
    }
}

typedef float Quad __attribute__ ((vector_size (16)));

// Lanes i0..i3 of the eight in a then b (GCC and clang spell the builtin differently).
template <int i0, int i1, int i2, int i3>
inline Quad shuffle (Quad a, Quad b) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (a, b, i0, i1, i2, i3);
#else
    typedef int Mask __attribute__ ((vector_size (16)));
    return __builtin_shuffle (a, b, Mask { i0, i1, i2, i3 });
#endif
}

inline Quad loadQuad (const float* p) noexcept
{
    Quad v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// a * b + c, fused where the instruction set has it (the loudness reading does not depend on
// the last bit, and fusing halves the K-weighting recursion's latency).
inline Quad multiplyAdd (Quad f, Quad g, Quad h) noexcept
{
#if defined(__FMA__) && defined(__AVX2__)
    return (Quad) _mm_fmadd_ps ((__m128) f, (__m128) g, (__m128) h);
#else
    return f * g + h;
#endif
}

typedef double Doubles __attribute__ ((vector_size (32)));
typedef long long Longs __attribute__ ((vector_size (32)));

inline Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept
{
#if defined(__FMA__) && defined(__AVX2__)
    return (Doubles) _mm256_fmadd_pd ((__m256d) a, (__m256d) b, (__m256d) c);
#else
    return a * b + c;
#endif
}

// Four samples of each of four lanes, turned into four samples of all lanes.
inline std::array<Quad, 4> transposed (const float* const* lanes, int i) noexcept
{
    const Quad l0 = loadQuad (lanes[0] + i), l1 = loadQuad (lanes[1] + i), l2 = loadQuad (lanes[2] + i), l3 = loadQuad (lanes[3] + i);
    const Quad ab0 = shuffle<0, 4, 1, 5> (l0, l1);
    const Quad ab1 = shuffle<2, 6, 3, 7> (l0, l1);
    const Quad cd0 = shuffle<0, 4, 1, 5> (l2, l3);
    const Quad cd1 = shuffle<2, 6, 3, 7> (l2, l3);
    return { shuffle<0, 1, 4, 5> (ab0, cd0), shuffle<2, 3, 6, 7> (ab0, cd0), shuffle<0, 1, 4, 5> (ab1, cd1),
             shuffle<2, 3, 6, 7> (ab1, cd1) };
}

// K-weighting of four signals side by side, one per lane of the vector Lanes (of T); see
// KernelTable. widen turns four float samples, one of each lane, into Lanes.
template <typename Lanes, typename T, typename Widen>
inline void kWeightingOf (const float* const* lanes, int len, const T* c, T* state, T* sums, Widen widen) noexcept
{
    auto all = [] (T x) { return Lanes { x, x, x, x }; };
    auto loadLanes = [] (const T* p)
    {
        Lanes v;
        std::memcpy (&v, p, sizeof v);
        return v;
    };
    const Lanes b0 = all (c[0]), b1 = all (c[1]), b2 = all (c[2]), a1 = all (c[3]), a2 = all (c[4]),
                ha1 = all (c[5]), ha2 = all (c[6]), two = all (2);
    Lanes x1 = loadLanes (state), x2 = loadLanes (state + 4), y1 = loadLanes (state + 8), y2 = loadLanes (state + 12),
          z1 = loadLanes (state + 16), z2 = loadLanes (state + 20), sum = loadLanes (sums);

    // Direct form I keeps each recursion to one multiply-add per sample: the feed-forward
    // sums do not wait for the previous output. The high-pass has b = (1, -2, 1).
    const Lanes minusA1 = -a1, minusA2 = -a2, minusHa1 = -ha1, minusHa2 = -ha2, minusTwo = -two;
    auto step = [&] (Lanes x)
    {
        const Lanes y = multiplyAdd (minusA1, y1, multiplyAdd (minusA2, y2, multiplyAdd (b2, x2, multiplyAdd (b1, x1, b0 * x))));
        const Lanes z = multiplyAdd (minusHa1, z1, multiplyAdd (minusHa2, z2, multiplyAdd (minusTwo, y1, y + y2)));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        z2 = z1;
        z1 = z;
        sum = multiplyAdd (z, z, sum);
    };

    int i = 0;
    for (; i + 4 <= len; i += 4)
        for (const Quad x : transposed (lanes, i))
            step (widen (x));
    for (; i < len; ++i)
        step (widen (Quad { lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i] }));

    const Lanes* states[] = { &x1, &x2, &y1, &y2, &z1, &z2 };
    for (int k = 0; k < 6; ++k)
        std::memcpy (state + 4 * k, states[k], sizeof (Lanes));
    std::memcpy (sums, &sum, sizeof sum);
}

inline void kWeighting (const float* const* lanes, int len, const float* c, float* state, float* sums) noexcept
{
    kWeightingOf<Quad> (lanes, len, c, state, sums, [] (Quad x) { return x; });
}

// The same in double precision, for rates where single precision's high-pass pole sits too
// near 1 to hold the weighting true (above about 192 kHz).
inline void kWeightingPrecise (const float* const* lanes, int len, const double* c, double* state, double* sums) noexcept
{
    kWeightingOf<Doubles> (lanes, len, c, state, sums, [] (Quad x) { return __builtin_convertvector (x, Doubles); });
}

//==============================================================================
// Lanes i0..i3 of the eight in a then b.
template <int i0, int i1, int i2, int i3>
inline Doubles shuffle (Doubles a, Doubles b) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (a, b, i0, i1, i2, i3);
#else
    return __builtin_shuffle (a, b, Longs { i0, i1, i2, i3 });
#endif
}

inline Doubles splatDouble (double x) noexcept
{
    return Doubles { x, x, x, x };
}

inline Doubles absolute (Doubles v) noexcept
{
    return (Doubles) ((Longs) v & 0x7fffffffffffffffLL);
}

// std::min (a, b) and std::max (a, b), lane by lane, with the same choice on ties.
inline Doubles smaller (Doubles a, Doubles b) noexcept
{
    return b < a ? b : a;
}
inline Doubles larger (Doubles a, Doubles b) noexcept
{
    return a < b ? b : a;
}

inline Doubles asDoubles (Longs bits) noexcept
{
    Doubles v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

inline Longs bitsOf (Doubles v) noexcept
{
    Longs bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

// e^-u: u = n ln 2 - r with n whole (ln 2 in two parts, after Cody and Waite), e^r by its
// Taylor series to r^13 on |r| <= ln 2 / 2 (two halves evaluated side by side to shorten the
// chain), and 2^-n made in the exponent bits. The rounding constant puts n in the low bits.
inline Doubles exponentialOfMinus (Doubles u) noexcept
{
    const Doubles limit { 708.0, 708.0, 708.0, 708.0 };
    u = u < limit ? u : limit;
    const Doubles shifter { 6755399441055744.0, 6755399441055744.0, 6755399441055744.0, 6755399441055744.0 }; // 1.5 * 2^52
    const Doubles perLn2 { 1.4426950408889634, 1.4426950408889634, 1.4426950408889634, 1.4426950408889634 };
    const Doubles shifted = u * perLn2 + shifter;
    const Doubles n = shifted - shifter;
    const Doubles ln2High { 0.693147180369123816490, 0.693147180369123816490, 0.693147180369123816490, 0.693147180369123816490 };
    const Doubles ln2Low { 1.90821492927058770002e-10, 1.90821492927058770002e-10, 1.90821492927058770002e-10,
                           1.90821492927058770002e-10 };
    const Doubles r = (n * ln2High - u) + n * ln2Low;

    // 1 + r + ... + r^13/13! as low (to r^6) + r^7 * high (the rest).
    static constexpr double inverseFactorials[] = { 1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040,
                                                    1.0 / 40320, 1.0 / 362880, 1.0 / 3628800, 1.0 / 39916800,
                                                    1.0 / 479001600, 1.0 / 6227020800 };
    Doubles low = splatDouble (inverseFactorials[6]), high = splatDouble (inverseFactorials[13]);
    for (int k = 5; k >= 0; --k)
    {
        low = multiplyAdd (low, r, splatDouble (inverseFactorials[k]));
        high = multiplyAdd (high, r, splatDouble (inverseFactorials[k + 7]));
    }
    const Doubles r2 = r * r, r7 = r2 * r2 * r2 * r;
    const Doubles power = multiplyAdd (high, r7, low);

    const Longs bias { 1023 + 0x4338000000000000LL, 1023 + 0x4338000000000000LL, 1023 + 0x4338000000000000LL, 1023 + 0x4338000000000000LL };
    // The shifter's bits cancel, leaving (1023 - n) << 52.
    return power * asDoubles ((bias - bitsOf (shifted)) << 52);
}

// log (1 + w) for finite w >= 0, within a couple of units in the last place: 1 + w = 2^k m with
// m in [sqrt 1/2, sqrt 2), log m = 2 atanh (s) for s = f / (2 + f), f = m - 1, by the series to
// s^23 (|s| < 0.172), in the form that keeps f's own bits whole; k ln 2 in two parts, and what
// rounding 1 + w lost put back to first order.
inline Doubles logOfOnePlus (Doubles w) noexcept
{
    const Doubles one = splatDouble (1.0), half = splatDouble (0.5);
    const Doubles sum = one + w;
    const Doubles lost = (w - (sum - one)) / sum;

    const Longs bits = bitsOf (sum);
    Doubles m = asDoubles ((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const Longs above = m > splatDouble (1.4142135623730951); // -1 where m is halved
    m = above ? m * half : m;
    // k + 2^52 in a double's bits (the exponent field is 0 .. 2047 here), then 2^52 and the bias off.
    const Longs exponent = (bits >> 52) - above;
    const Doubles k = asDoubles (exponent | 0x4330000000000000LL) - splatDouble (4503599627370496.0 + 1023.0);

    const Doubles f = m - one;
    const Doubles s = f / (splatDouble (2.0) + f);
    const Doubles z = s * s;
    Doubles series = splatDouble (2.0 / 23.0); // sum of 2 z^j / (2j + 1), j = 1 .. 11
    for (int j = 10; j >= 1; --j)
        series = multiplyAdd (series, z, splatDouble (2.0 / (2 * j + 1)));
    series = series * z;
    const Doubles halfSquare = half * f * f;
    const Doubles ln2High = splatDouble (0.693147180369123816490), ln2Low = splatDouble (1.90821492927058770002e-10);
    return k * ln2High - ((halfSquare - (s * (halfSquare + series) + (k * ln2Low + lost))) - f);
}

// atan z for finite z >= 0, within a couple of units in the last place: above 1 as pi/2 - atan (1/z);
// then t in [0, 1] from the nearest c = j/8 by atan t = atan c + atan r, r = (t - c) / (1 + t c)
// (|r| <= 1/16, t - c exact), atan r by its series to r^13.
inline Doubles arctangent (Doubles z) noexcept
{
    static constexpr double atanOfEighths[] = { 0.0,
                                                0.12435499454676144,
                                                0.24497866312686414,
                                                0.35877067027057225,
                                                0.4636476090008061,
                                                0.5585993153435624,
                                                0.6435011087932844,
                                                0.7188299996216245,
                                                0.7853981633974483 };
    const Doubles one = splatDouble (1.0);
    const Longs inverted = z > one;
    const Doubles t = inverted ? one / z : z;

    const Doubles shifter = splatDouble (6755399441055744.0); // 1.5 * 2^52: rounds to whole, the whole in the low bits
    const Doubles shifted = splatDouble (8.0) * t + shifter;
    const Longs eighth = bitsOf (shifted) & 15;
    const Doubles c = (shifted - shifter) * splatDouble (0.125);
    const Doubles r = (t - c) / (one + t * c);

    const Doubles r2 = r * r;
    Doubles series = splatDouble (1.0 / 13.0);
    for (int j = 5; j >= 0; --j)
        series = multiplyAdd (series, r2, splatDouble ((j % 2 == 0 ? 1.0 : -1.0) / (2 * j + 1)));
    const Doubles nearest { atanOfEighths[eighth[0]], atanOfEighths[eighth[1]], atanOfEighths[eighth[2]], atanOfEighths[eighth[3]] };
    const Doubles angle = nearest + r * series;
    const Doubles halfPiHigh = splatDouble (1.5707963267948966), halfPiLow = splatDouble (6.123233995736766e-17);
    return inverted ? halfPiHigh - (angle - halfPiLow) : angle;
}

// out[i] = f (in[i]) four at a time. Reads in[0 .. len + 3]; writes out[0 .. len + 3]; out may be in.
template <typename Function>
inline void runOfDoubles (const double* in, int len, double* out, Function&& f) noexcept
{
    for (int i = 0; i < len; i += 4)
    {
        Doubles v;
        std::memcpy (&v, in + i, sizeof v);
        const Doubles y = f (v);
        std::memcpy (out + i, &y, sizeof y);
    }
}

inline void exponentialsOfMinus (const double* u, int len, double* out) noexcept
{
    runOfDoubles (u, len, out, [] (Doubles v) { return exponentialOfMinus (v); });
}

inline void logsOfOnePlus (const double* w, int len, double* out) noexcept
{
    runOfDoubles (w, len, out, [] (Doubles v) { return logOfOnePlus (v); });
}

inline void arctangents (const double* z, int len, double* out) noexcept
{
    runOfDoubles (z, len, out, [] (Doubles v) { return arctangent (v); });
}

// What a group of four lanes leaves the next: its inputs, their points and the spans to them.
struct LaneGroup
{
    Doubles x, value, slope, integral, mean, secant;
};

inline void storeNarrowed (float* out, Doubles v) noexcept
{
    const Quad narrowed = __builtin_convertvector (v, Quad);
    std::memcpy (out, &narrowed, sizeof narrowed);
}

// The anti-aliased clip's sample step four samples at a time: lane by lane the scalar step's
// arithmetic in its order, unfused, so the bits are the same. pointsAt (i, x, straight,
// value, slope, integral) gives the curve's points of samples i .. i + 3.
template <typename Points>
inline int antiAliasedLanes (const float* in, int len, double straightEnd, double* carry, float* out, Points&& pointsAt) noexcept
{
    const Doubles end = splatDouble (straightEnd);
    const Doubles one = splatDouble (1.0), half = splatDouble (0.5), quarter = splatDouble (0.25);
    const Doubles closeTogether = splatDouble (antiAliasCloseTogether);

    // The last lanes hold what came before: older, last and the point and span at last.
    LaneGroup before { Doubles { 0.0, 0.0, carry[0], carry[1] }, splatDouble (carry[2]), splatDouble (carry[3]),
                       splatDouble (carry[4]), splatDouble (carry[5]), splatDouble (carry[6]) };

    int i = 0;
    for (; i + 4 <= len; i += 4)
    {
        const Doubles x = __builtin_convertvector (loadQuad (in + i), Doubles);
        const Doubles last = shuffle<3, 4, 5, 6> (before.x, x), older = shuffle<2, 3, 4, 5> (before.x, x);
        const Longs straight = (absolute (older) <= end) & (absolute (last) <= end) & (absolute (x) <= end);
        if ((straight[0] & straight[1] & straight[2] & straight[3]) != 0)
        {
            // All four on the straight part, where the step passes `last` through: only the
            // carry is worked out, as the general path would select it.
            storeNarrowed (out + i, last);
            before = { x, x, one, half * x * x, half * (last + x), one };
            continue;
        }
        Doubles value, slope, integral;
        pointsAt (i, x, straight, value, slope, integral);

        // The span from the input before: where the two are too close to divide between,
        // the scalar step takes the group.
        const Doubles step = x - last;
        const Longs close = (absolute (step) <= closeTogether * (one + absolute (last) + absolute (x))) & ~straight;
        if ((close[0] | close[1] | close[2] | close[3]) != 0)
            break;
        const Doubles perStep = one / step;
        const Doubles valueLast = shuffle<3, 4, 5, 6> (before.value, value);
        const Doubles integralLast = shuffle<3, 4, 5, 6> (before.integral, integral);
        const Doubles mean = straight ? half * (last + x) : (integral - integralLast) * perStep;
        const Doubles secant = straight ? one : (value - valueLast) * perStep;

        // The output belonging to `last`.
        const Doubles meanLast = shuffle<3, 4, 5, 6> (before.mean, mean);
        const Doubles secantLast = shuffle<3, 4, 5, 6> (before.secant, secant);
        const Doubles halfSlope = half * (secantLast + secant);
        const Doubles detail = smaller (halfSlope, secantLast) * (last - older) + smaller (halfSlope, secant) * (last - x);
        storeNarrowed (out + i, straight ? last : half * (meanLast + mean) + quarter * detail);
        before = { x, value, slope, integral, mean, secant };
    }

    const double state[] = { before.x[2], before.x[3], before.value[3], before.slope[3], before.integral[3], before.mean[3], before.secant[3] };
    std::memcpy (carry, state, sizeof state);
    return i;
}

// The curves' exact forms over four lanes, with the kernels' transcendentals.
struct LaneMath
{
    using Value = Doubles;
    static Doubles lanes (double x) noexcept { return splatDouble (x); }
    static Doubles lanes (Doubles x) noexcept { return x; }
    template <typename Comparison, typename A, typename B>
    static Doubles pick (Comparison c, A a, B b) noexcept
    {
        return c ? lanes (a) : lanes (b);
    }
    static Doubles expOfMinus (Doubles u) noexcept { return exponentialOfMinus (u); }
    static Doubles atan (Doubles z) noexcept { return arctangent (z); }
    static Doubles log1p (Doubles w) noexcept { return logOfOnePlus (w); }
    // Correctly rounded, so each lane is the scalar's.
    static Doubles sqrt (Doubles x) noexcept { return Doubles { std::sqrt (x[0]), std::sqrt (x[1]), std::sqrt (x[2]), std::sqrt (x[3]) }; }
};

// A curve's points at a knee, as the sample step's pointOn makes them: the straight part's
// own, else the curve's shape widened to the knee. knee = its width, straight part, 1 / width,
// width squared, integral at the straight part's end, and that end as the step compares it.
template <typename Curve>
inline int antiAliasedCurve (const float* in, int len, const double* knee, double* carry, float* out) noexcept
{
    const Doubles kneeWidth = splatDouble (knee[0]), linear = splatDouble (knee[1]), perWidth = splatDouble (knee[2]);
    const Doubles widthSquared = splatDouble (knee[3]), integralAtLinear = splatDouble (knee[4]);
    const Doubles zero = splatDouble (0.0), one = splatDouble (1.0), half = splatDouble (0.5);
    return antiAliasedLanes (in, len, knee[5], carry, out,
                             [&] (int, Doubles x, Longs straight, Doubles& value, Doubles& slope, Doubles& integral)
                             {
                                 const Doubles a = absolute (x);
                                 const Doubles excess = a - linear;
                                 const Doubles u = larger (zero, a - linear) * perWidth;
                                 const auto shape = Curve::template exact<LaneMath> (u);
                                 const Doubles curved = kneeWidth * shape.s + linear;
                                 const Doubles curvedIntegral = integralAtLinear + linear * excess + widthSquared * shape.integral;
                                 const Longs onLine = straight | (a <= linear);
                                 value = onLine ? x : (x < zero ? -curved : curved);
                                 slope = onLine ? one : shape.slope;
                                 integral = onLine ? half * x * x : curvedIntegral;
                             });
}

#define QUORVANE_CURVE_KERNEL(name) antiAliasedCurve<curves::name>,
inline const KernelTable table { QUORVANE_KERNEL_NAME, intersamplePeaks, symmetricPairs, kWeighting, kWeightingPrecise,
                                 exponentialsOfMinus, logsOfOnePlus, arctangents,
                                 { QUORVANE_CLIP_CURVES (QUORVANE_CURVE_KERNEL) } };
#undef QUORVANE_CURVE_KERNEL
} // namespace quorvane::simd::QUORVANE_KERNEL_NAMESPACE
