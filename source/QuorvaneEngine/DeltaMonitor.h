// Delta: what the clipper adds and removes, the output minus a dry reference that has taken
// the same path through the oversampling filters and delays.
#pragma once

#include "QuorvaneEngine/DryAligner.h"
#include "QuorvaneEngine/HalfBandOversampler.h"
#include "QuorvaneEngine/Setup.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quorvane
{
// At 1x the bypass dry (delayed by the limiter) is the reference. Oversampled, the dry goes
// through the same up- and downsampling filters and the limiter's delay, so a signal the
// clipper leaves alone cancels to the last bit. The reference path runs only while delta is
// audible, and starts from silence when it comes on.
class DeltaMonitor
{
public:
    void prepare (const Setup&);
    void reset() noexcept { running = false; }
    // The clip stage's mode, its delay beyond its oversampler's and the limiter's delay: the
    // reference path follows them.
    void setMode (int osMode, int stageExtraDelay, int limiterDelay) noexcept;

    // Before the clip stage works in place: the chunk's input, the delta fade per sample.
    void captureReference (const float* const* input, int channels, int len, const float* on) noexcept;
    // After the limiter: output minus the reference times the fade. bypassDry is the
    // output-aligned dry copy (the reference at 1x).
    void process (float* const* samples, int channels, int len, const float* on, const float* const* bypassDry) noexcept;

private:
    HalfBandOversampler transparentPath;
    DryAligner aligner;
    juce::AudioBuffer<float> reference, scratch;
    int osMode = 0;
    bool running = false;
};
} // namespace quorvane
