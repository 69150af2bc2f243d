// Integer output samples for the renderer's 16-bit files (and for dithered 24-bit ones): TPDF
// dither, rounding to the nearest step, and digital silence kept silent.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace render
{
class Quantiser
{
public:
    // bits: 16 or 24. With dither, each sample gets triangular (TPDF) noise of ±1 step before
    // rounding: the error is then noise of 0.5 step rms, independent of the signal, instead
    // of distortion. Digital silence stays silent: once every channel has been exactly zero
    // for silenceAfter samples (and from the start of the file), zeros are written until a
    // sample is not; a lone zero inside music is dithered like any other. The noise is the
    // same on every run (a fixed seed).
    Quantiser (int channels, int bits, bool dither);

    // Quantises count samples from start; the result is ready in samples() until the next call.
    void quantise (const juce::AudioBuffer<float>& audio, int start, int count);

    // Left-justified 32-bit integers per channel, as JUCE's writers take them.
    const int* const* samples() const noexcept { return pointers.data(); }

private:
    double nextUniform() noexcept;

    int bits;
    bool dither;
    std::vector<std::vector<int>> channelsOut;
    std::vector<int*> pointers;
    uint64_t state = 0x9e3779b97f4a7c15ull;

public:
    static constexpr int silenceAfter = 64;

private:
    int zeroRun = silenceAfter;
};
} // namespace render
