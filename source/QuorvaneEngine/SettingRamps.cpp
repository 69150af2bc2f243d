// Gliding the engine's settings.
#include "QuorvaneEngine/SettingRamps.h"

#include <algorithm>

namespace quorvane
{
namespace
{
constexpr std::size_t glideCount = static_cast<std::size_t> (Glide::count);

// Expands the same list as the Glide enum and glideSeconds, so index g means one setting in all
// three.
std::array<float, glideCount> targetsOf (const ClipperSettings& s) noexcept
{
#define QUORVANE_GLIDE_TARGET(name, target, seconds) target,
    return { QUORVANE_GLIDES (QUORVANE_GLIDE_TARGET) };
#undef QUORVANE_GLIDE_TARGET
}

constexpr std::array<double, glideCount> glideSeconds {
#define QUORVANE_GLIDE_SECONDS(name, target, seconds) seconds,
    QUORVANE_GLIDES (QUORVANE_GLIDE_SECONDS)
#undef QUORVANE_GLIDE_SECONDS
};
} // namespace

void SettingRamps::prepare (const Setup& setup)
{
    const auto rest = targetsOf (ClipperSettings {});
    for (std::size_t g = 0; g < count; ++g)
    {
        // At least one sample, so fill() can read values[0] even when maxBlock is 0.
        ramps[g].assign ((size_t) std::max (1, setup.maxBlock), rest[g]);
        smoothers[g].reset (setup.sampleRate, glideSeconds[g]);
        filledAtRest[g] = 0;
    }
    snap = true;
}

void SettingRamps::setTargets (const ClipperSettings& settings) noexcept
{
    const auto targets = targetsOf (settings);
    for (std::size_t g = 0; g < count; ++g)
    {
        // A jump leaves the smoother at rest, so fill() sees the new value only through its
        // values[0] comparison.
        if (snap)
            smoothers[g].setCurrentAndTargetValue (targets[g]);
        else
            smoothers[g].setTargetValue (targets[g]);
    }
    snap = false;
}

void SettingRamps::fill (int len) noexcept
{
    for (std::size_t g = 0; g < count; ++g)
    {
        auto& smoother = smoothers[g];
        auto* values = ramps[g].data();
        if (smoother.isSmoothing())
        {
            for (int i = 0; i < len; ++i)
                values[i] = smoother.getNextValue();
            // The ramp now holds moving values, so the first chunk at rest must rewrite it, even
            // if values[0] happens to match.
            filledAtRest[g] = 0;
        }
        else if (filledAtRest[g] < len || values[0] != smoother.getTargetValue())
        {
            std::fill (values, values + len, smoother.getTargetValue());
            filledAtRest[g] = len;
        }
    }
}
} // namespace quorvane
