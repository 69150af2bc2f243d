// The clip stage: drive, the curve at the threshold, and the ceiling, at 1x to 32x, plain or
// anti-aliased.
#pragma once

#include "QuorvaneEngine/Setup.h"

#include "QuorvaneEngine/AntiAliasedClip.h"
#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/DelayRing.h"
#include "QuorvaneEngine/HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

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

// How the clip stage runs: its rate, anti-aliasing, and a delay that holds its latency to a
// longer one (the render rate's, while playing live with a render rate chosen).
struct ClipStageMode
{
    int mode = 0; // 0 = 1x, 1..5 = 2x..32x
    bool antiAlias = false;
    int padding = 0; // base-rate samples

    bool operator== (const ClipStageMode& o) const noexcept { return mode == o.mode && antiAlias == o.antiAlias && padding == o.padding; }
    bool operator!= (const ClipStageMode& o) const noexcept { return ! (*this == o); }
};

// Oversampling keeps the harmonics the curves create above the base Nyquist frequency from
// folding back as aliases; anti-derivative anti-aliasing attenuates those that remain. The
// half-band FIR cascades are linear phase and the anti-aliased clip delays by exactly one
// base-rate sample, so the dry path can be aligned by a whole number of samples.
class OversampledClipStage
{
public:
    static constexpr int maxLiveMode = 3; // up to 8x while playing
    static constexpr int maxMode = 5;     // 16x and 32x while rendering
    static constexpr int maxPadding = 256;
    // Anti-aliasing centres its output one sample late at its rate; the stage then waits the
    // rest of one base-rate sample, so the whole delay is one base-rate sample in every mode.
    static constexpr int antiAliasDelay = 1;

    void prepare (const Setup&);
    void reset() noexcept;

    // Switches mode, starting from silence.
    void setMode (const ClipStageMode&) noexcept;
    const ClipStageMode& getMode() const noexcept { return current; }

    // The latency of a mode's oversampler in whole samples (as JUCE reports it for its own).
    int getLatencyForMode (int mode) const noexcept;
    // The stage's whole latency in a mode.
    int getLatency (const ClipStageMode&) const noexcept;

    void process (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                  ClipCurve curve, const ClipRamps& ramps) noexcept;

private:
    void clip (float* x, int upLength, ClipCurve, const ClipRamps&) const noexcept;
    void workOutFactors (int len, const ClipRamps&) noexcept;
    void clipAntiAliased (int channel, float* x, int upLength, ClipCurve, const ClipRamps&) noexcept;

    HalfBandOversampler oversampler;
    std::array<AntiAliasedClip, maxChannels> antiAliased {};
    std::vector<DelayRing> restOfSample, paddingLines; // at the stage's rate, at the base rate
    std::vector<float> intoCurve, outOfCurve; // the anti-aliased clip's factors, one per base-rate sample
    ClipStageMode current;
};
} // namespace quorvane
