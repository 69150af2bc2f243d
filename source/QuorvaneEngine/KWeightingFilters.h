// The BS.1770 K-weighting filters at any sample rate.
#pragma once

#include <cmath>

namespace quorvane
{
inline constexpr double kWeightingPi = 3.14159265358979323846;

// Biquad coefficients (b0, b1, b2, a1, a2; a0 = 1).
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// The analogue prototypes of the pre-filter (a high shelf of about +4 dB above 1.7 kHz) and
// its revised low-frequency B-curve high-pass, moved to any sample rate by the bilinear
// transform; at 48 kHz they give the coefficients the standard tabulates.
inline Biquad kWeightingShelfFor (double rate) noexcept
{
    constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan (kWeightingPi * f0 / rate);
    const double vh = std::pow (10.0, gainDb / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}

// b is always (1, -2, 1).
inline Biquad kWeightingHighPassFor (double rate) noexcept
{
    constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan (kWeightingPi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
}
} // namespace quorvane
