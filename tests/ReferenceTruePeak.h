// The yardstick for true peak: a 16x reconstruction with a long windowed sinc (a sinc cut at
// the Nyquist frequency under a Kaiser window, beta 10, 64 taps per phase), in double
// precision, summed directly from its definition. It shares nothing with the product's code.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

namespace reference
{
class TruePeak
{
public:
    static constexpr int phases = 16, halfTaps = 32;

    TruePeak()
    {
        const double pi = juce::MathConstants<double>::pi;
        for (int k = 0; k < phases; ++k)
            for (int j = 0; j < 2 * halfTaps; ++j)
            {
                // Weight of x[s + j - 31] for the point s + k / 16.
                const double t = (double) k / phases - (j - (halfTaps - 1));
                const double ratio = t / halfTaps;
                const double window = std::abs (ratio) >= 1.0 ? 0.0
                                          : std::cyl_bessel_i (0.0, 10.0 * std::sqrt (1.0 - ratio * ratio)) / std::cyl_bessel_i (0.0, 10.0);
                weights[(size_t) k][(size_t) j] = window * (t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t));
            }
    }

    // The largest reading between at[0] (included) and at[1]; reads at[-31] .. at[32].
    double readInterval (const float* at) const
    {
        double peak = 0.0;
        for (const auto& phase : weights)
        {
            double acc = 0.0;
            for (int j = 0; j < 2 * halfTaps; ++j)
                acc += phase[(size_t) j] * at[j - (halfTaps - 1)];
            peak = std::max (peak, std::abs (acc));
        }
        return peak;
    }

    // The largest reading over the channels, skipping `skip` samples at either end.
    double read (const juce::AudioBuffer<float>& b, int skip = 960) const
    {
        double peak = 0.0;
        const int n = b.getNumSamples();
        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            const float* x = b.getReadPointer (c);
            for (int s = std::max (skip, halfTaps); s < n - std::max (skip, halfTaps); ++s)
                peak = std::max (peak, readInterval (x + s));
        }
        return peak;
    }

    double readDb (const juce::AudioBuffer<float>& b, int skip = 960) const
    {
        const double p = read (b, skip);
        return p > 0.0 ? 20.0 * std::log10 (p) : -HUGE_VAL;
    }

private:
    std::array<std::array<double, 2 * halfTaps>, phases> weights {};
};
} // namespace reference
