// The anti-aliased clip, over the curves' closed-form anti-derivatives.
//
// Written here rather than taken from a library: the anti-derivatives belong to our own
// curves, and no packaged library offers anti-derivative anti-aliasing.
#include "QuorvaneEngine/AntiAliasedClip.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{
namespace
{
// Closer than this (relative to the inputs' size) the difference of anti-derivatives would be
// mostly rounding, and the curve's value at the midpoint is the mean to well below that.
constexpr double closeTogether = simd::antiAliasCloseTogether;

bool tooClose (double a, double b) noexcept
{
    return std::abs (b - a) <= closeTogether * (1.0 + std::abs (a) + std::abs (b));
}

float clampedKnee (float knee) noexcept
{
    return knee < 0.001f ? 0.001f : (knee > 1.0f ? 1.0f : knee);
}

using Knee = AntiAliasedClip::Knee;

// The normalised excess over the straight part; 0 within it.
inline double excessOf (double x, const Knee& knee) noexcept
{
    return std::max (0.0, std::abs (x) - knee.linear) * knee.perWidth;
}

// The curves' exact forms with the kernels' transcendentals, one value at a time: one lane of
// what the lanes work out, so the sample step in the block path and the lanes agree to the bit.
struct KernelMath : ScalarMath
{
    template <typename Run>
    static double oneLane (Run run, double x) noexcept
    {
        double in[4] = { x, 0.0, 0.0, 0.0 }, out[4];
        run (in, 1, out);
        return out[0];
    }
    static double expOfMinus (double u) noexcept { return oneLane (simd::kernels().exponentialsOfMinus, u); }
    static double atan (double z) noexcept { return oneLane (simd::kernels().arctangents, z); }
    static double log1p (double w) noexcept { return oneLane (simd::kernels().logsOfOnePlus, w); }
};

// Above the linear region: f = k s(u) + (1 - k), so F = (1-k)^2/2 + (1-k)(a - (1-k)) + k^2 S(u).
inline CurvePoint pointFrom (double x, const Knee& knee, const Shape& shape) noexcept
{
    const double excess = std::abs (x) - knee.linear;
    const double value = knee.width * shape.s + knee.linear;
    const double integral = knee.integralAtLinear + knee.linear * excess + knee.widthSquared * shape.integral;
    return { x < 0.0 ? -value : value, shape.slope, integral };
}

// x is finite. The block path (fromKernels) takes the curve's transcendentals from the kernels.
template <typename Curve>
CurvePoint pointOn (double x, const Knee& knee, bool fromKernels = false) noexcept
{
    if (std::abs (x) <= knee.linear)
        return { x, 1.0, 0.5 * x * x };
    const double u = excessOf (x, knee);
    return pointFrom (x, knee, fromKernels ? Curve::template exact<KernelMath> (u) : Curve::exact (u));
}

template <typename Curve>
CurveSpan spanOn (double xa, const CurvePoint& a, double xb, const CurvePoint& b, const Knee& knee) noexcept
{
    if (tooClose (xa, xb))
    {
        const auto middle = pointOn<Curve> (0.5 * (xa + xb), knee);
        return { middle.value, middle.slope };
    }
    const double perStep = 1.0 / (xb - xa);
    return { (b.integral - a.integral) * perStep, (b.value - a.value) * perStep };
}

// The curve moved under the stored samples: read them again on the curve in use, so no
// difference of anti-derivatives spans two curves.
template <typename Curve>
CurveSpan readAgain (double older, double last, const Knee& knee, CurvePoint& lastPoint) noexcept
{
    const auto olderPoint = pointOn<Curve> (older, knee);
    lastPoint = pointOn<Curve> (last, knee);
    return spanOn<Curve> (older, olderPoint, last, lastPoint, knee);
}

// The output belonging to `last`: the means on either side averaged, with the detail on each
// side at the mean slope, but never steeper than that side's secant: each side's share then
// stays within what the curve itself moves there, however far a huge step jumps.
inline float centredOutput (double older, double last, double x, const CurveSpan& span, const CurveSpan& next) noexcept
{
    const double slope = 0.5 * (span.slope + next.slope);
    const double detail = std::min (slope, span.slope) * (last - older) + std::min (slope, next.slope) * (last - x);
    return (float) (0.5 * (span.mean + next.mean) + 0.25 * detail);
}
} // namespace

CurvePoint evaluateCurve (double x, ClipCurve curve, double knee) noexcept
{
    if (! std::isfinite (x))
        return {};
    return withCurve (curve, [&] (auto c) { return pointOn<decltype (c)> (x, Knee (knee)); });
}

CurveSpan spanBetween (double xa, const CurvePoint& a, double xb, const CurvePoint& b, ClipCurve curve, double knee) noexcept
{
    if (! std::isfinite (xa) || ! std::isfinite (xb))
        return {};
    return withCurve (curve, [&] (auto c) { return spanOn<decltype (c)> (xa, a, xb, b, Knee (knee)); });
}

float AntiAliasedClip::process (float input, ClipCurve curve, float knee) noexcept
{
    process (&input, 1, 0, &knee, curve, false);
    return input;
}

void AntiAliasedClip::process (float* samples, int length, int shift, const float* knee, ClipCurve curve, bool lanes) noexcept
{
    // Non-finite samples become silence (only a finite value is within any bound: a choice
    // the compiler vectorises).
    for (int j = 0; j < length; ++j)
        samples[j] = std::abs (samples[j]) <= std::numeric_limits<float>::max() ? samples[j] : 0.0f;
    withCurve (curve, [&] (auto c) { run<decltype (c)> (samples, length, shift, knee, lanes); });
}

// One sample: the output belonging to the previous input.
template <typename Curve>
inline void AntiAliasedClip::State::step (float& sample, float k, bool fromKernels) noexcept
{
    const double x = (double) sample;
    const double linear = (double) (1.0f - k);
    const double kd = (double) k;

    // Three samples in the straight part: both means and both slopes are the input's own.
    if (std::abs (older) <= linear && std::abs (last) <= linear && std::abs (x) <= linear)
    {
        sample = (float) last;
        span = { 0.5 * (last + x), 1.0 };
        lastPoint = { x, 1.0, 0.5 * x * x }; // the same on every curve at this knee
        older = last;
        last = x;
        return;
    }

    if (kd != kneeInUse)
    {
        kneeInUse = kd;
        knee = Knee (kd);
        span = readAgain<Curve> (older, last, knee, lastPoint);
    }

    const auto point = pointOn<Curve> (x, knee, fromKernels);
    const auto next = spanOn<Curve> (last, lastPoint, x, point, knee);
    sample = centredOutput (older, last, x, span, next);

    span = next;
    lastPoint = point;
    older = last;
    last = x;
}

template <typename Curve>
int AntiAliasedClip::State::stepLanes (float* samples, int n, float k) noexcept
{
    const double kneeFigures[] = { knee.width, knee.linear, knee.perWidth, knee.widthSquared, knee.integralAtLinear, (double) (1.0f - k) };
    auto carry = toCarry();
    const int taken = simd::kernels().antiAliased[(size_t) clipCurveOf<Curve>()](samples, n, kneeFigures, carry.data(), samples);
    takeCarry (carry);
    return taken;
}

// The lanes' carry: the inputs two and one back, the point at the last, the span to it.
std::array<double, 7> AntiAliasedClip::State::toCarry() const noexcept
{
    return { older, last, lastPoint.value, lastPoint.slope, lastPoint.integral, span.mean, span.slope };
}

void AntiAliasedClip::State::takeCarry (const std::array<double, 7>& carry) noexcept
{
    older = carry[0];
    last = carry[1];
    lastPoint = { carry[2], carry[3], carry[4] };
    span = { carry[5], carry[6] };
}

// A stretch of samples at one knee: four at a time while the knee is the one in use, sample
// by sample for what the lanes leave (a change of knee, neighbours too close to divide
// between, the end). Without lanes, every sample by the step and the library's functions.
template <typename Curve>
void AntiAliasedClip::State::stepStretch (float* samples, int n, float k, bool lanes) noexcept
{
    for (int j = 0; j < n;)
    {
        if (lanes && (double) k == kneeInUse)
            j += stepLanes<Curve> (samples + j, n - j, k);
        // The block path takes the curve's transcendentals from the kernels, here as in the lanes.
        for (const int groupEnd = std::min (n, j + 4); j < groupEnd; ++j)
            step<Curve> (samples[j], k, lanes);
    }
}

template <typename Curve>
void AntiAliasedClip::run (float* samples, int length, int shift, const float* knees, bool lanes) noexcept
{
    // The state lives in a local for the loop: the compiler keeps it in registers.
    State state = saved;
    if (clipCurveOf<Curve>() != curveUsed)
        state.kneeInUse = -1.0;
    if (state.kneeInUse <= 0.0)
        state.knee = Knee (1.0);

    const int stride = 1 << shift;
    for (int start = 0; start < length;)
    {
        int end = start + stride;
        while (end < length && knees[end >> shift] == knees[start >> shift])
            end += stride;
        end = std::min (end, length);
        state.stepStretch<Curve> (samples + start, end - start, clampedKnee (knees[start >> shift]), lanes);
        start = end;
    }

    saved = state;
    curveUsed = clipCurveOf<Curve>();
}
} // namespace quorvane
