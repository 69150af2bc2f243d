// The curves' closed-form anti-derivatives and the anti-aliased clip.
//
// Written here rather than taken from a library: the anti-derivatives belong to our own five
// curves, and no packaged library offers anti-derivative anti-aliasing.
#include "QuorvaneEngine/AntiAliasedClip.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
// A curve's shape s(u) of the normalised excess u >= 0, with its slope and its integral from 0.
struct Shape
{
    double s, slope, integral;
};

// The constants are clipSample's single-precision ones, so both draw the same curve.
Shape velour (double u) noexcept
{
    const double e = std::expm1 (-u); // e^-u - 1, exact for small u
    return { -e, 1.0 + e, u + e };
}

Shape silk (double u) noexcept
{
    constexpr double inner = (double) 1.5707964f, outer = (double) 0.63661975f;
    const double z = u * inner;
    const double angle = std::atan (z);
    return { outer * angle, outer * inner / (1.0 + z * z), outer * (u * angle - std::log1p (z * z) / (2.0 * inner)) };
}

Shape punch (double u) noexcept
{
    if (u >= 1.5)
        return { 1.0, 0.0, 0.9375 + (u - 1.5) };
    const double w = u / 1.5, w2 = w * w;
    return { 1.5 * w - 0.5 * w * w2, 1.0 - w2, 1.125 * w2 - 0.1875 * w2 * w2 };
}

Shape crisp (double u) noexcept
{
    constexpr double bendStart = (double) 0.85f, bendEnd = (double) 1.15f, divisor = (double) -0.5999999f;
    const auto bend = [&] (double v)
    {
        const double d = v - bendStart;
        return Shape { v + d * d / divisor, 1.0 + 2.0 * d / divisor, 0.5 * v * v + d * d * d / (3.0 * divisor) };
    };
    if (u <= bendStart)
        return { u, 1.0, 0.5 * u * u };
    if (u >= bendEnd)
        return { 1.0, 0.0, bend (bendEnd).integral + (u - bendEnd) };
    return bend (u);
}

Shape warm (double u) noexcept
{
    const double q = 1.0 + u;
    return { u / q, 1.0 / (q * q), u - std::log1p (u) };
}

Shape shapeOf (ClipCurve curve, double u) noexcept
{
    switch (curve)
    {
        case ClipCurve::Silk: return silk (u);
        case ClipCurve::Punch: return punch (u);
        case ClipCurve::Crisp: return crisp (u);
        case ClipCurve::Warm: return warm (u);
        case ClipCurve::Velour:
        default: return velour (u);
    }
}

// Closer than this (relative to the inputs' size) the difference of anti-derivatives would be
// mostly rounding, and the curve's value at the midpoint is the mean to well below that.
constexpr double closeTogether = 1.0e-8;

bool tooClose (double a, double b) noexcept
{
    return std::abs (b - a) <= closeTogether * (1.0 + std::abs (a) + std::abs (b));
}

float clampedKnee (float knee) noexcept
{
    return knee < 0.001f ? 0.001f : (knee > 1.0f ? 1.0f : knee);
}
} // namespace

CurvePoint evaluateCurve (double x, ClipCurve curve, double knee) noexcept
{
    if (! std::isfinite (x))
        return {};
    const double a = std::abs (x);
    const double linear = 1.0 - knee;
    if (a <= linear)
        return { x, 1.0, 0.5 * x * x };

    // Above the linear region: f = k s(u) + (1 - k), so F = (1-k)^2/2 + (1-k)(a - (1-k)) + k^2 S(u).
    const auto shape = shapeOf (curve, (a - linear) / knee);
    const double value = knee * shape.s + linear;
    const double integral = 0.5 * linear * linear + linear * (a - linear) + knee * knee * shape.integral;
    return { x < 0.0 ? -value : value, shape.slope, integral };
}

CurveSpan spanBetween (double xa, const CurvePoint& a, double xb, const CurvePoint& b, ClipCurve curve, double knee) noexcept
{
    if (tooClose (xa, xb))
    {
        const auto middle = evaluateCurve (0.5 * (xa + xb), curve, knee);
        return { middle.value, middle.slope };
    }
    const double step = xb - xa;
    return { (b.integral - a.integral) / step, (b.value - a.value) / step };
}

float AntiAliasedClip::process (float input, ClipCurve curve, float knee) noexcept
{
    const float k = clampedKnee (knee);
    const double x = std::isfinite (input) ? (double) input : 0.0;
    const double linear = (double) (1.0f - k);

    // Three samples in the straight part: both means and both slopes are the input's own.
    if (std::abs (before) <= linear && std::abs (previous) <= linear && std::abs (x) <= linear)
    {
        const double out = previous;
        lastSpan = { 0.5 * (previous + x), 1.0 };
        previousPoint = { x, 1.0, 0.5 * x * x }; // the same on every curve at this knee
        curveUsed = curve;
        kneeUsed = (double) k;
        before = previous;
        previous = x;
        return (float) out;
    }

    const double kd = (double) k;
    if (curve != curveUsed || kd != kneeUsed)
    {
        // The curve moved under the stored samples: read them again on the curve in use, so
        // no difference of anti-derivatives spans two curves.
        curveUsed = curve;
        kneeUsed = kd;
        const auto beforePoint = evaluateCurve (before, curve, kd);
        previousPoint = evaluateCurve (previous, curve, kd);
        lastSpan = spanBetween (before, beforePoint, previous, previousPoint, curve, kd);
    }

    const auto point = evaluateCurve (x, curve, kd);
    const auto next = spanBetween (previous, previousPoint, x, point, curve, kd);
    // The detail on each side, at the mean slope, but never steeper than that side's secant:
    // each side's share then stays within what the curve itself moves there, however far a
    // huge step jumps.
    const double slope = 0.5 * (lastSpan.slope + next.slope);
    const double detail = std::min (slope, lastSpan.slope) * (previous - before) + std::min (slope, next.slope) * (previous - x);
    const double out = 0.5 * (lastSpan.mean + next.mean) + 0.25 * detail;

    lastSpan = next;
    previousPoint = point;
    before = previous;
    previous = x;
    return (float) out;
}
} // namespace quorvane
