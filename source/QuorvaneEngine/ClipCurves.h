// One sample through a clip curve, and the static transfer function the transfer display draws.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"

#include <cmath>

namespace quorvane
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
    const float s = withCurve (curve, [u] (auto c) { return decltype (c)::shape (u); });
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
} // namespace quorvane
