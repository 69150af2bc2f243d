// The five clip curves and the static transfer function the transfer display draws.
#pragma once

#include "reference/ClipperSettings.h"

#include <cmath>

namespace quorvane::reference
{
// One sample through a curve: unchanged up to 1 - knee, then bent towards 1 by the curve's
// shape of the normalised excess. Non-finite input gives 0.
inline float clipSample (float x, ClipCurve curve, float knee) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    const float k = knee < 0.001f ? 0.001f : (knee > 1.0f ? 1.0f : knee);
    const float a = std::abs (x);

    if (a <= 1.0f - k)
        return x;

    const float u = (a - (1.0f - k)) / k;
    float s;

    switch (curve)
    {
        case ClipCurve::Silk:
            s = std::atan (u * 1.5707964f) * 0.63661975f; // (2/pi) atan (u pi/2): slope 1 at the knee
            break;
        case ClipCurve::Punch:
            if (u >= 1.5f)
                s = 1.0f;
            else
            {
                const float w = u / 1.5f;
                s = 1.5f * w - 0.5f * w * w * w; // cubic with slope 1 at the knee, flat at u = 1.5
            }
            break;
        case ClipCurve::Crisp:
            // Straight to 0.85, then a parabola that meets 1 with zero slope at 1.15.
            if (u <= 0.85f)
                s = u;
            else if (u >= 1.15f)
                s = 1.0f;
            else
                s = u + (u - 0.85f) * (u - 0.85f) / -0.5999999f;
            break;
        case ClipCurve::Warm:
            s = u / (1.0f + u);
            break;
        case ClipCurve::Velour:
        default:
            s = 1.0f - std::exp (-u);
            break;
    }

    const float y = k * s + (1.0f - k);
    return x < 0.0f ? -y : y;
}

// Output for a steady input level with the given settings (no smoothing, no limiter
// lookahead): drive, clip at the threshold, ceiling, mix, held within the clip level.
float transfer (float input, ClipCurve curve, float knee, float driveDb,
                float ceilingDb, float mix, float thresholdDb) noexcept;

inline float clampToLevel (float x, float level) noexcept
{
    return x > level ? level : (x < -level ? -level : x);
}
} // namespace quorvane::reference
