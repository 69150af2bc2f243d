// Gliding the engine's settings.
#include "QuorvaneEngine/SettingRamps.h"

#include <algorithm>

namespace quorvane
{
namespace
{
// Entries must stay in Glide's order, since they are looked up by its index. Input gain and drive
// add in decibels before conversion: 6 dB plus 6 dB gives 12 dB, a gain of about 3.98.
std::array<float, static_cast<std::size_t> (Glide::count)> targetsOf (const ClipperSettings& s) noexcept
{
    return {
        decibelsToGain (s.inputGainDb + s.driveDb),
        s.knee,
        decibelsToGain (s.ceilingDb),
        decibelsToGain (std::min (s.thresholdDb, 0.0f)),
        s.mix,
        s.truePeak ? 1.0f : 0.0f,
        s.bypass ? 1.0f : 0.0f,
        s.match ? 1.0f : 0.0f,
        s.delta ? 1.0f : 0.0f,
    };
}
} // namespace

void SettingRamps::prepare (const Setup& setup)
{
    const auto rest = targetsOf (ClipperSettings {});
    for (std::size_t g = 0; g < count; ++g)
    {
        // Sized here so fill() never allocates; at least one element keeps index 0 valid.
        ramps[g].assign ((size_t) std::max (1, setup.maxBlock), rest[g]);
        smoothers[g].reset (setup.sampleRate, g == index (Glide::truePeak) ? 0.02 : 0.03);
    }
    snap = true;
}

void SettingRamps::setTargets (const ClipperSettings& settings) noexcept
{
    const auto targets = targetsOf (settings);
    for (std::size_t g = 0; g < count; ++g)
    {
        // Repeating an unchanged target leaves a running glide alone, while a new one starts a
        // full-length glide from the current value.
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
        // A glide that ends mid-chunk needs no special case, because getNextValue() then keeps
        // returning the target.
        if (! smoother.isSmoothing())
            std::fill (values, values + len, smoother.getTargetValue());
        else
            for (int i = 0; i < len; ++i)
                values[i] = smoother.getNextValue();
    }
}
} // namespace quorvane
