// Every clip curve, declared once. A curve is a line in QUORVANE_CLIP_CURVES and a struct in
// `curves` of the same name; from these come the "curve" parameter's choice list (in this
// order, which hosts and saved states rely on: new curves only ever go at the end), both
// clip paths, the transfer display, the editor's keys with their tags and tooltips, and the
// tests' tables.
//
// A curve bends the normalised excess u >= 0 over the straight part of the line towards 1:
//   shape (float u)  - s(u) in single precision: the plain clip and the transfer display;
//   exact (u)        - s(u), its slope and its integral from 0, the same curve in double
//                      precision: the anti-aliased clip. Written once over ScalarMath's
//                      arithmetic (pick for a branch), it also runs four lanes at a time.
// s must start at 0 with slope 1 and never pass 1. The single-precision constants are the
// ones the double form widens, so both draw the same curve.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace quorvane
{
#define QUORVANE_CLIP_CURVES(curve) curve (Velour) curve (Silk) curve (Punch) curve (Crisp) curve (Warm)

// A curve's shape at one excess: its value, its slope and its integral from 0 (in double
// precision, or four lanes of it).
template <typename Value>
struct ShapeOf
{
    Value s, slope, integral;
};
using Shape = ShapeOf<double>;

// The arithmetic a curve's exact form is written in: doubles and the library's functions
// here; the anti-aliased clip also instantiates the same forms over four lanes (its kernels)
// and with the kernels' transcendentals one lane at a time, so no curve is written twice.
// pick (c, a, b) is c ? a : b, lane by lane where c is a comparison of lanes.
struct ScalarMath
{
    using Value = double;
    static double pick (bool c, double a, double b) noexcept { return c ? a : b; }
    static double expOfMinus (double u) noexcept { return std::exp (-u); }
    static double atan (double z) noexcept { return std::atan (z); }
    static double log1p (double w) noexcept { return std::log1p (w); }
    static double sqrt (double x) noexcept { return std::sqrt (x); }
};

namespace curves
{
template <typename M>
using ShapeIn = ShapeOf<typename M::Value>;

struct Velour
{
    static constexpr const char* tag = "classic";
    static constexpr const char* tooltip = "Velour - the same curve as Tonebench Studio Velour Soft Clipper (measured)";

    static float shape (float u) noexcept { return 1.0f - std::exp (-u); }
    // The absolute error is what counts, so no expm1 is needed.
    template <typename M = ScalarMath>
    static ShapeIn<M> exact (typename M::Value u) noexcept
    {
        const auto e = M::expOfMinus (u);
        return { 1.0 - e, e, u - (1.0 - e) };
    }
};

struct Silk
{
    static constexpr const char* tag = "gentle";
    static constexpr const char* tooltip = "Silk - arctangent: the gentlest approach to the ceiling";

    // (2/pi) atan (u pi/2): slope 1 at the knee.
    static float shape (float u) noexcept { return std::atan (u * 1.5707964f) * 0.63661975f; }
    template <typename M = ScalarMath>
    static ShapeIn<M> exact (typename M::Value u) noexcept
    {
        constexpr double inner = (double) 1.5707964f, outer = (double) 0.63661975f;
        const auto z = u * inner;
        const auto angle = M::atan (z);
        return { outer * angle, outer * inner / (1.0 + z * z), outer * (u * angle - M::log1p (z * z) / (2.0 * inner)) };
    }
};

struct Punch
{
    static constexpr const char* tag = "dense";
    static constexpr const char* tooltip = "Punch - cubic: dense, reaches the ceiling quickly";

    // A cubic with slope 1 at the knee, flat from u = 1.5.
    static float shape (float u) noexcept
    {
        if (u >= 1.5f)
            return 1.0f;
        const float w = u / 1.5f;
        return 1.5f * w - 0.5f * w * w * w;
    }
    template <typename M = ScalarMath>
    static ShapeIn<M> exact (typename M::Value u) noexcept
    {
        const auto flat = u >= 1.5;
        const auto w = u / 1.5, w2 = w * w;
        return { M::pick (flat, 1.0, 1.5 * w - 0.5 * w * w2), M::pick (flat, 0.0, 1.0 - w2),
                 M::pick (flat, 0.9375 + (u - 1.5), 1.125 * w2 - 0.1875 * w2 * w2) };
    }
};

struct Crisp
{
    static constexpr const char* tag = "bright";
    static constexpr const char* tooltip =
        "Crisp - hard knee: straight almost to the ceiling, then a short round-off - the brightest";

    // Straight to 0.85, then a parabola that meets 1 with zero slope at 1.15.
    static float shape (float u) noexcept
    {
        if (u <= 0.85f)
            return u;
        if (u >= 1.15f)
            return 1.0f;
        return u + (u - 0.85f) * (u - 0.85f) / -0.5999999f;
    }
    template <typename M = ScalarMath>
    static ShapeIn<M> exact (typename M::Value u) noexcept
    {
        constexpr double bendStart = (double) 0.85f, bendEnd = (double) 1.15f, divisor = (double) -0.5999999f;
        const auto bendIntegral = [] (auto v, auto d) { return 0.5 * v * v + d * d * d / (3.0 * divisor); };
        const auto straight = u <= bendStart, flat = u >= bendEnd;
        const auto d = u - bendStart;
        const double flatStart = bendIntegral (bendEnd, bendEnd - bendStart);
        return { M::pick (straight, u, M::pick (flat, 1.0, u + d * d / divisor)),
                 M::pick (straight, 1.0, M::pick (flat, 0.0, 1.0 + 2.0 * d / divisor)),
                 M::pick (straight, 0.5 * u * u, M::pick (flat, flatStart + (u - bendEnd), bendIntegral (u, d))) };
    }
};

struct Warm
{
    static constexpr const char* tag = "round";
    static constexpr const char* tooltip = "Warm - tape-like: very slow, round saturation";

    static float shape (float u) noexcept { return u / (1.0f + u); }
    template <typename M = ScalarMath>
    static ShapeIn<M> exact (typename M::Value u) noexcept
    {
        const auto perQ = 1.0 / (1.0 + u); // one division for the value and the slope
        return { u * perQ, perQ * perQ, u - M::log1p (u) };
    }
};
} // namespace curves

// The curves in choice order; the value is the index of the "curve" choice parameter.
enum class ClipCurve : int
{
#define QUORVANE_CLIP_CURVE_ENUM(name) name,
    QUORVANE_CLIP_CURVES (QUORVANE_CLIP_CURVE_ENUM)
#undef QUORVANE_CLIP_CURVE_ENUM
};

inline constexpr ClipCurve allClipCurves[] = {
#define QUORVANE_CLIP_CURVE_VALUE(name) ClipCurve::name,
    QUORVANE_CLIP_CURVES (QUORVANE_CLIP_CURVE_VALUE)
#undef QUORVANE_CLIP_CURVE_VALUE
};
inline constexpr int clipCurveCount = (int) std::size (allClipCurves);

// What the editor and the help show of a curve.
struct CurveText
{
    const char* name;
    const char* tag;
    const char* tooltip;
};

inline constexpr CurveText curveTexts[] = {
#define QUORVANE_CLIP_CURVE_TEXT(name) CurveText { #name, curves::name::tag, curves::name::tooltip },
    QUORVANE_CLIP_CURVES (QUORVANE_CLIP_CURVE_TEXT)
#undef QUORVANE_CLIP_CURVE_TEXT
};

// Calls fn with the curve's struct, so that each curve's code is its own. Any value outside
// the list is the first curve.
template <typename Fn>
decltype (auto) withCurve (ClipCurve curve, Fn&& fn)
{
    switch (curve)
    {
#define QUORVANE_CLIP_CURVE_CASE(name) \
    case ClipCurve::name: return fn (curves::name {});
        QUORVANE_CLIP_CURVES (QUORVANE_CLIP_CURVE_CASE)
#undef QUORVANE_CLIP_CURVE_CASE
    }
    return fn (curves::Velour {});
}

// The curve a struct declares.
template <typename Curve>
constexpr ClipCurve clipCurveOf() noexcept
{
#define QUORVANE_CLIP_CURVE_OF(name) \
    if constexpr (std::is_same_v<Curve, curves::name>) return ClipCurve::name; else
    QUORVANE_CLIP_CURVES (QUORVANE_CLIP_CURVE_OF)
#undef QUORVANE_CLIP_CURVE_OF
    return allClipCurves[0];
}

namespace detail
{
constexpr std::size_t curveChoiceLength() noexcept
{
    std::size_t length = 0;
    for (const auto& text : curveTexts)
    {
        for (const char* c = text.name; *c != '\0'; ++c)
            ++length;
        ++length; // a separator, or the terminating zero
    }
    return length;
}
} // namespace detail

// "Velour|Silk|...": the curve parameter's choice list.
inline constexpr auto clipCurveChoices = []
{
    std::array<char, detail::curveChoiceLength()> text {};
    std::size_t at = 0;
    for (const auto& curve : curveTexts)
    {
        if (at > 0)
            text[at++] = '|';
        for (const char* c = curve.name; *c != '\0'; ++c)
            text[at++] = *c;
    }
    return text;
}();
} // namespace quorvane
