// The static transfer function.
#include "reference/ClipCurves.h"

#include <algorithm>
#include <cmath>

namespace quorvane::reference
{
float transfer (float input, ClipCurve curve, float knee, float driveDb,
                float ceilingDb, float mix, float thresholdDb) noexcept
{
    const float drive = decibelsToGain (driveDb);
    const float ceiling = decibelsToGain (ceilingDb);
    // Capped at 0 dB, so the clip level never rises above the ceiling.
    const float threshold = decibelsToGain (std::min (thresholdDb, 0.0f));

    // Dividing by the threshold puts the clip point at 1: at 0.5, a driven input of 0.5 enters the
    // curve as 1.
    const float y = clipSample (drive * input / threshold, curve, knee);
    const float wet = y * threshold * ceiling;
    const float out = input + mix * (wet - input);
    const float level = ceiling * threshold;
    // At mix 0 an input of 2 would pass whole, so the sum is clamped too.
    return std::isfinite (out) ? clampToLevel (out, level) : 0.0f;
}
} // namespace quorvane::reference
