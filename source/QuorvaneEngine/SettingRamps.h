// The settings the engine glides, and their per-sample values for one chunk.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/Setup.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <vector>

namespace quorvane
{
// What glides (the list is in ClipperSettings.h).
enum class Glide : std::size_t
{
#define QUORVANE_GLIDE_NAME(name, target, seconds) name,
    QUORVANE_GLIDES (QUORVANE_GLIDE_NAME)
#undef QUORVANE_GLIDE_NAME
    count
};

// Every setting glides over its time (30 ms; true peak 20 ms), so automation and knob moves
// never step the gain; a setting at rest is filled once and then left as it is.
class SettingRamps
{
public:
    void prepare (const Setup&);
    // Aims every glide at the settings; the first call after prepare() jumps there.
    void setTargets (const ClipperSettings&) noexcept;
    void snapOnNextTargets() noexcept { snap = true; }
    // Steps every glide len samples (at most the setup's maxBlock).
    void fill (int len) noexcept;

    const float* operator[] (Glide g) const noexcept { return ramps[index (g)].data(); }
    float at (Glide g, int i) const noexcept { return ramps[index (g)][(size_t) i]; }

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    static constexpr std::size_t count = static_cast<std::size_t> (Glide::count);
    static constexpr std::size_t index (Glide g) noexcept { return static_cast<std::size_t> (g); }

    std::array<Smoother, count> smoothers;
    std::array<std::vector<float>, count> ramps;
    // How many leading samples of each ramp already hold its resting value (0 while it moves).
    std::array<int, count> filledAtRest {};
    bool snap = true;
};
} // namespace quorvane
