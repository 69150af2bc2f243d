// What the chain measures of a stretch of audio for the scope, the meters and the transfer
// display.
#pragma once

#include <algorithm>
#include <cmath>

namespace quorvane
{
// Three linear peaks of one scope interval, and the strongest gain reduction of the clip
// stage and of the limiter in it (linear gains: 1 is none, 0.5 is 6 dB).
struct PeakFrame
{
    float inputPeak = 0.0f;
    float drivenPeak = 0.0f;
    float outputPeak = 0.0f;
    float clipGain = 1.0f;
    float limiterGain = 1.0f;
};

// One of those gains as the reduction it makes, in positive dB (a gain of 0 reads 120 dB).
inline float reductionDb (float gain) noexcept
{
    return gain > 0.0f ? std::max (0.0f, -20.0f * std::log10 (gain)) : 120.0f;
}
} // namespace quorvane
