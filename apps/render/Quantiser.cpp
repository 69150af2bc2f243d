// TPDF-dithered rounding to 16 or 24-bit steps. Written here rather than left to JUCE's
// writers, which truncate (a bias of half a step) and cannot dither.
#include "render/Quantiser.h"

#include <algorithm>
#include <cmath>

namespace render
{
Quantiser::Quantiser (int channels, int bitDepth, bool withDither)
    : bits (bitDepth), dither (withDither), channelsOut ((size_t) channels), pointers ((size_t) channels)
{
}

// xorshift64*: fast, and the same sequence on every machine.
double Quantiser::nextUniform() noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return (double) ((state * 0x2545f4914f6cdd1dull) >> 11) * 0x1.0p-53;
}

void Quantiser::quantise (const juce::AudioBuffer<float>& audio, int start, int count)
{
    const double steps = std::ldexp (1.0, bits - 1);
    const int shift = 32 - bits;
    for (size_t c = 0; c < channelsOut.size(); ++c)
    {
        channelsOut[c].resize ((size_t) count);
        pointers[c] = channelsOut[c].data();
    }
    for (int i = 0; i < count; ++i)
    {
        bool zero = true;
        for (size_t c = 0; c < channelsOut.size(); ++c)
            zero = zero && audio.getSample ((int) c, start + i) == 0.0f;
        zeroRun = zero ? std::min (zeroRun + 1, silenceAfter) : 0;
        const bool silent = zeroRun >= silenceAfter;
        for (size_t c = 0; c < channelsOut.size(); ++c)
        {
            double v = 0.0;
            if (! silent)
            {
                v = (double) audio.getSample ((int) c, start + i) * steps;
                if (dither)
                    v += nextUniform() - nextUniform();
                if (! std::isfinite (v))
                    v = 0.0;
                v = std::clamp (std::floor (v + 0.5), -steps, steps - 1.0);
            }
            channelsOut[c][(size_t) i] = (int) ((uint32_t) (int32_t) v << shift);
        }
    }
}
} // namespace render
