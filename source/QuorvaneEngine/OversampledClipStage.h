// The clip stage: drive, the curve at the threshold, and the ceiling, at 1x, 2x, 4x or 8x.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quorvane
{
// Per-sample values of the smoothed settings the clip stage reads, at the base rate.
struct ClipRamps
{
    const float* gain;      // input gain x drive
    const float* threshold; // linear, at most 1
    const float* knee;
    const float* ceiling;
};

// Oversampling keeps the harmonics the curves create above the base Nyquist frequency from
// folding back as aliases. The half-band FIR cascades (JUCE's maximum-quality equiripple
// design) are linear phase, so the dry path can be aligned by a whole number of samples.
class OversampledClipStage
{
public:
    static constexpr int maxMode = 3; // 0 = off, 1 = 2x, 2 = 4x, 3 = 8x

    void prepare (const Setup&);
    void reset() noexcept;

    // Switches to a mode, starting its oversampler from silence.
    void setMode (int mode) noexcept;
    int getMode() const noexcept { return mode; }

    // The latency of a mode's oversampler in whole samples, as JUCE reports it for its own.
    int getLatencyForMode (int mode) const noexcept;

    void process (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                  ClipCurve curve, const ClipRamps& ramps) noexcept;

private:
    HalfBandOversampler oversampler;
    int mode = 0;
};
} // namespace quorvane
