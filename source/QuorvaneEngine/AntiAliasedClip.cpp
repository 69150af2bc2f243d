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

// The curves whose transcendentals the block path takes from the kernels, a run at once.
template <typename Curve>
constexpr bool hasKernelParts = std::is_same_v<Curve, curves::Velour> || std::is_same_v<Curve, curves::Silk>
                                || std::is_same_v<Curve, curves::Warm>;

// Each curve's transcendentals of the excesses u[0 .. n) (room to n + 3 in each array) by the
// kernels, into parts[0..1], and their shapes from them: one lane of this is what the lanes'
// points are made of, so the sample step and the lanes agree to the bit.
template <typename Curve>
void kernelParts (const double* u, int n, double* const* parts) noexcept
{
    const auto& kernels = simd::kernels();
    if constexpr (std::is_same_v<Curve, curves::Velour>)
        kernels.exponentialsOfMinus (u, n, parts[0]);
    else if constexpr (std::is_same_v<Curve, curves::Warm>)
        kernels.logsOfOnePlus (u, n, parts[0]);
    else if constexpr (std::is_same_v<Curve, curves::Silk>)
    {
        for (int i = 0; i < n + 3; ++i)
        {
            const double z = u[i] * Curve::inner;
            parts[0][i] = z;
            parts[1][i] = z * z;
        }
        kernels.arctangents (parts[0], n, parts[0]);
        kernels.logsOfOnePlus (parts[1], n, parts[1]);
    }
}

template <typename Curve>
Shape shapeFromParts (double u, const double* const* parts, int i) noexcept
{
    if constexpr (std::is_same_v<Curve, curves::Silk>)
        return Curve::exact (u, parts[0][i], parts[1][i]);
    else
        return Curve::exact (u, parts[0][i]);
}

// The shape at u as the block path has it: from the kernels where the curve has parts there.
template <typename Curve>
Shape blockShape (double u) noexcept
{
    if constexpr (hasKernelParts<Curve>)
    {
        double in[4] = { u, 0.0, 0.0, 0.0 }, first[4] {}, second[4] {};
        double* const parts[] = { first, second };
        kernelParts<Curve> (in, 1, parts);
        return shapeFromParts<Curve> (u, parts, 0);
    }
    else
        return Curve::exact (u);
}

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
    return pointFrom (x, knee, fromKernels ? blockShape<Curve> (u) : Curve::exact (u));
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
    process (&input, 1, 0, &knee, curve, nullptr);
    return input;
}

void AntiAliasedClip::process (float* samples, int length, int shift, const float* knee, ClipCurve curve, double* scratch) noexcept
{
    // Non-finite samples become silence (only a finite value is within any bound: a choice
    // the compiler vectorises).
    for (int j = 0; j < length; ++j)
        samples[j] = std::abs (samples[j]) <= std::numeric_limits<float>::max() ? samples[j] : 0.0f;
    withCurve (curve, [&] (auto c) { run<decltype (c)> (samples, length, shift, knee, scratch); });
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

int AntiAliasedClip::State::stepVelourLanes (float* samples, int n, float k) noexcept
{
    const double kneeFigures[] = { knee.width, knee.linear, knee.perWidth, knee.widthSquared, knee.integralAtLinear, (double) (1.0f - k) };
    auto carry = toCarry();
    const int taken = simd::kernels().antiAliasedVelour (samples, n, kneeFigures, carry.data(), samples);
    takeCarry (carry);
    return taken;
}

int AntiAliasedClip::State::stepPointLanes (float* samples, int n, float k, const double* const* points) noexcept
{
    auto carry = toCarry();
    const int taken = simd::kernels().antiAliasedPoints (samples, n, points, (double) (1.0f - k), carry.data(), samples);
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

// The points of a stretch at the knee in use (each array with room to n + 3). With kernel
// parts the excesses go in the integrals' room and the parts in the others' first.
template <typename Curve>
void AntiAliasedClip::State::pointsOf (const float* samples, int n, double* const* points) const noexcept
{
    if constexpr (hasKernelParts<Curve>)
    {
        double* u = points[2];
        for (int i = 0; i < n + 3; ++i)
            u[i] = i < n ? excessOf ((double) samples[i], knee) : 0.0;
        double* const parts[] = { points[0], points[1] };
        kernelParts<Curve> (u, n, parts);
        for (int i = 0; i < n; ++i)
        {
            const double x = (double) samples[i];
            const auto point = std::abs (x) <= knee.linear ? CurvePoint { x, 1.0, 0.5 * x * x }
                                                             : pointFrom (x, knee, shapeFromParts<Curve> (u[i], parts, i));
            points[0][i] = point.value;
            points[1][i] = point.slope;
            points[2][i] = point.integral;
        }
    }
    else
        for (int i = 0; i < n; ++i)
        {
            const auto point = pointOn<Curve> ((double) samples[i], knee);
            points[0][i] = point.value;
            points[1][i] = point.slope;
            points[2][i] = point.integral;
        }
}

// A stretch of samples at one knee: four at a time while the knee is the one in use, sample
// by sample for what the lanes leave (a change of knee, neighbours too close to divide
// between, the end). points: room for the stretch's points, or nullptr for no lanes.
template <typename Curve>
void AntiAliasedClip::State::stepStretch (float* samples, int n, float k, double* const* points) noexcept
{
    int pointsFrom = n;
    for (int j = 0; j < n;)
    {
        if (points != nullptr && (double) k == kneeInUse)
            j += stepLanes<Curve> (samples, j, n, k, points, pointsFrom);
        // The block path takes the curve's transcendentals from the kernels, here as in the lanes.
        for (const int groupEnd = std::min (n, j + 4); j < groupEnd; ++j)
            step<Curve> (samples[j], k, points != nullptr);
    }
}

// The lanes from sample j of the stretch on; other curves' points are worked out the first
// time (from j on: the knee stays the one in use for the rest of the stretch).
template <typename Curve>
int AntiAliasedClip::State::stepLanes (float* samples, int j, int n, float k, double* const* points, int& pointsFrom) noexcept
{
    if constexpr (std::is_same_v<Curve, curves::Velour>)
        return stepVelourLanes (samples + j, n - j, k);
    if (pointsFrom > j)
    {
        double* const from[] = { points[0] + j, points[1] + j, points[2] + j };
        pointsOf<Curve> (samples + j, n - j, from);
        pointsFrom = j;
    }
    const double* const at[] = { points[0] + j, points[1] + j, points[2] + j };
    return stepPointLanes (samples + j, n - j, k, at);
}

template <typename Curve>
void AntiAliasedClip::run (float* samples, int length, int shift, const float* knees, double* scratch) noexcept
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
        double* points[3] {};
        for (int p = 0; p < 3 && scratch != nullptr; ++p)
            points[p] = scratch + p * (length + scratchSlack) + start;
        state.stepStretch<Curve> (samples + start, end - start, clampedKnee (knees[start >> shift]), scratch != nullptr ? points : nullptr);
        start = end;
    }

    saved = state;
    curveUsed = clipCurveOf<Curve>();
}
} // namespace quorvane
