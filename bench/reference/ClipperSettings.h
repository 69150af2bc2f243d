// The settings record the processor hands the engine with every block, and the level rule.
#pragma once

#include <cmath>

namespace quorvane::reference
{
// The clip curves; the value is the index of the "curve" choice parameter.
enum class ClipCurve : int
{
    Velour = 0,
    Silk = 1,
    Punch = 2,
    Crisp = 3,
    Warm = 4
};

// Plain per-block copy of every parameter value the engine reads.
struct ClipperSettings
{
    float inputGainDb = 0.0f;
    float driveDb = 2.0f;
    float knee = 0.218f;
    ClipCurve curve = ClipCurve::Velour;
    float ceilingDb = 0.0f;
    float mix = 1.0f;
    float thresholdDb = 0.0f; // always 0 in Soft Mode
    bool dcFilter = true;
    bool truePeak = true;
    bool bypass = false;
    int oversampling = 0;
};

// Decibels to linear gain in single precision; anything not above -100 dB is silence.
inline float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}
} // namespace quorvane::reference
