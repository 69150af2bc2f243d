// The ceiling limiter: lookahead gain computer with optional true-peak detection.
#pragma once

#include "QuorvaneEngine/SlidingMinimum.h"
#include "QuorvaneEngine/TruePeakInterpolator.h"

#include <vector>

namespace quorvane
{
// Holds every sample within its level (ceiling x threshold). The gain for a sample is
// decided when it is 12 samples old (the centre of the 24-tap intersample window), as the
// minimum of the gains requested over the lookahead, released exponentially and smoothed
// by a moving average as long as the lookahead; the audio is delayed to meet it.
// A final clamp catches anything the smoothing lets through.
class LookaheadLimiter
{
public:
    static constexpr int maxChannels = 8;
    // The decision is taken on the sample this many steps back: the middle of the
    // interpolators' 24-tap window, so the intersample estimate looks both ways.
    static constexpr int detectionOffset = 12;
    // Aim this far under the level while true peak is on (0.15 dB), so the estimate's
    // residual error does not reach a BS.1770 meter.
    static constexpr float truePeakMargin = 0.0171300173f;

    void prepare (double sampleRate, int channels);
    void reset() noexcept;

    // samples[c][0..len): processed in place. level = ceiling[i] * threshold[i];
    // truePeak[i] fades the intersample estimate in and out (0 = off, 1 = on).
    // Returns the lowest gain applied (1 when nothing was reduced).
    float process (float* const* samples, int channels, int len, const float* ceiling,
                  const float* threshold, const float* truePeak) noexcept;

    // 2 ms of lookahead (16 to 512 samples), so a transient is met by a smooth gain ramp.
    int getLookahead() const noexcept { return lookahead; }
    // What the limiter adds to the latency: the lookahead and the detection offset.
    int getDelay() const noexcept { return lookahead + detectionOffset - 1; }
    float getReleaseCoefficient() const noexcept { return releaseCoeff; }
    float getTruePeakTap (int row, int tap) const noexcept { return truePeakTaps.tap (row, tap); }

private:
    // Samples are taken this many at a time: detection for the whole span runs first,
    // vectorised, then the gain computer steps through it.
    static constexpr int span = 256;

    float processSpan (float* const* samples, int channels, int len, const float* ceiling,
                      const float* threshold, const float* truePeak) noexcept;

    int lookahead = 96;
    // Each channel's line holds the last `delay` samples and then the span in hand, so every
    // window the detectors read and the delayed output are plain contiguous reads.
    int delay = 107;
    std::vector<std::vector<float>> lines;
    std::vector<float> samplePeaks, interPeaks, gains, levels;

    float envelope = 1.0f;
    float releaseCoeff = 0.0f;
    std::vector<float> averageRing;
    int averageWrite = 0;
    double averageSum = 96.0;

    SlidingMinimum gainRequests; // minimum of the last `lookahead` gain requests
    TruePeakInterpolator truePeakTaps;
};
} // namespace quorvane
