// The settings record the processor hands the engine with every block, and the level rule.
#pragma once

#include "QuorvaneEngine/ClipCurveList.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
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
    int oversampling = 0;       // live: 0 off, 1..3 = 2x, 4x, 8x (the "osFactor" parameter)
    int renderOversampling = 0; // while rendering: 0 as live, 1 = 16x, 2 = 32x ("osRender")
    bool antiAlias = true;      // anti-derivative anti-aliasing of the curve
    // Monitoring: the processed output at the input's loudness, and output minus dry.
    bool match = false;
    bool delta = false;
};

// The settings of a fresh instance: the parameters' defaults are read from here.
inline constexpr ClipperSettings defaultSettings {};

// Decibels to linear gain in single precision; anything not above -100 dB is silence.
inline float decibelsToGain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

// What the engine glides rather than steps, and what each glides towards from the settings
// `s` (the gain is input gain and drive together; the switches fade). Columns: name, target,
// glide time in seconds. A new setting that glides is one line here.
#define QUORVANE_GLIDES(glide)                                                \
    glide (gain, decibelsToGain (s.inputGainDb + s.driveDb), 0.03)            \
    glide (knee, s.knee, 0.03)                                                \
    glide (ceiling, decibelsToGain (s.ceilingDb), 0.03)                       \
    glide (threshold, decibelsToGain (std::min (s.thresholdDb, 0.0f)), 0.03) \
    glide (mix, s.mix, 0.03)                                                  \
    glide (truePeak, s.truePeak ? 1.0f : 0.0f, 0.02)                          \
    glide (bypass, s.bypass ? 1.0f : 0.0f, 0.03)                              \
    glide (match, s.match ? 1.0f : 0.0f, 0.03)                                \
    glide (delta, s.delta ? 1.0f : 0.0f, 0.03)
} // namespace quorvane
