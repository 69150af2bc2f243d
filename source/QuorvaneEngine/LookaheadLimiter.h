// The ceiling limiter: lookahead gain computer with optional true-peak detection.
#pragma once

#include "QuorvaneEngine/Chunk.h"
#include "QuorvaneEngine/Setup.h"

#include "QuorvaneEngine/SlidingMinimum.h"
#include "QuorvaneEngine/TruePeakInterpolator.h"

#include <algorithm>
#include <vector>

namespace quorvane
{
// Holds every sample within its level (ceiling x threshold). Two gain paths, the lower of
// their gains applied to the audio, delayed to meet them:
//  - samples: the gain for a sample is decided when it is 12 samples old, as the minimum of the
//    gains requested over the lookahead, released exponentially and smoothed by a moving
//    average as long as the lookahead;
//  - true peak (while it is on): the same for the intersample readings, decided 20 samples
//    later so the reconstruction window is whole on both sides, over a ramp that much
//    shorter; the latency is the same with it on or off, and with it off nothing runs.
// A final clamp catches anything the smoothing lets through.
class LookaheadLimiter : public ChainBlock
{
public:
    // The sample path decides on the sample this many steps back.
    static constexpr int detectionOffset = 12;
    // The true-peak path decides this many samples later, where the lookahead allows.
    static constexpr int truePeakLater = 20;
    // Aim this far under the level while true peak is on (0.05 dB): a gain that ramps down
    // steeply before a hit moves the reconstruction's peaks by up to 0.06 dB.
    static constexpr float truePeakMargin = 0.0057399f;

    void prepare (const Setup&);
    void reset() noexcept;

    // The chunk at the ceiling and threshold ramps; leaves its strongest reduction and the
    // level it held peaks to (with the true-peak margin while true peak is on).
    void process (Chunk&) noexcept override;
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
    const TruePeakInterpolator& getInterpolator() const noexcept { return interpolator; }

private:
    // Samples are taken this many at a time: detection for the whole span runs first,
    // vectorised, then the gain computers step through it.
    static constexpr int span = 256;

    // Minimum over a window of gain requests, exponential release, and a moving average as
    // long as the window: a gain that ramps down over the window to meet each request.
    class GainPath
    {
    public:
        void prepare (int window, float release);
        void reset() noexcept;
        // The gains for a run of requests, at once where the path rests: nothing asked
        // below 1, nothing held, an envelope the release no longer moves and an average of it
        // alone, so every gain is the same.
        void run (const float* asked, float* gains, int len) noexcept;
        // Two paths' runs at once.
        static void runBoth (GainPath& a, const float* askedOfA, float* gainsOfA, GainPath& b, const float* askedOfB,
                             float* gainsOfB, int len) noexcept;

    private:
        // The path's running state copied into locals for a run, so the envelope's recursion
        // stays in registers instead of going through memory the gains are written to.
        struct Walk
        {
            explicit Walk (GainPath& p) noexcept
                : ring (p.averageRing.data()), length (p.length), write (p.averageWrite), releaseCoeff (p.releaseCoeff),
                  envelope (p.envelope), sum (p.averageSum), requests (p.requests)
            {
            }
            // Inline: called once per sample and path.
            float next (float request) noexcept
            {
                const float minimum = requests.push (request);
                envelope += (1.0f - envelope) * releaseCoeff;
                envelope = std::min (envelope, minimum);

                // The moving average turns the envelope's steps into ramps as long as the window.
                sum += (double) envelope - (double) ring[write];
                ring[write] = envelope;
                write = write + 1 == length ? 0 : write + 1;
                return (float) (sum / (double) length);
            }
            void leave (GainPath& p) const noexcept
            {
                p.averageWrite = write;
                p.envelope = envelope;
                p.averageSum = sum;
            }

            float* ring;
            const int length;
            int write;
            const float releaseCoeff;
            float envelope;
            double sum;
            SlidingMinimum& requests;
        };

        bool resting (const float* asked, int len) const noexcept;
        void rest (float* gains, int len) noexcept;
        void stepThrough (const float* asked, float* gains, int len) noexcept;

        int length = 96;
        float releaseCoeff = 0.0f;
        float envelope = 1.0f;
        std::vector<float> averageRing;
        int averageWrite = 0;
        double averageSum = 96.0;
        SlidingMinimum requests;
    };

    float processSpan (float* const* samples, int channels, int len, const float* ceiling,
                      const float* threshold, const float* truePeak) noexcept;
    void readTruePeakPath (const float* const* newest, int channels, int len, const float* level,
                           const float* truePeak) noexcept;

    int lookahead = 96;
    int delay = 107;
    // Each channel's line holds `history` samples and then the span in hand, so every window
    // the detectors read and the delayed output are plain contiguous reads.
    int history = 107;
    int truePeakOffset = 32;
    std::vector<std::vector<float>> lines;
    std::vector<float> samplePeaks, interPeaks, gains, levels, requests, truePeakRequests;
    float releaseCoeff = 0.0f;

    GainPath samplePath, truePeakPath;
    bool truePeakPathRunning = false;
    TruePeakInterpolator interpolator;
};
} // namespace quorvane
