// The ceiling limiter.
#include "QuorvaneEngine/LookaheadLimiter.h"
#include "QuorvaneEngine/ClipCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{
void LookaheadLimiter::GainPath::prepare (int window, float release)
{
    length = std::max (1, window);
    releaseCoeff = release;
    averageRing.assign ((size_t) length, 1.0f);
    requests.prepare (length);
    reset();
}

void LookaheadLimiter::GainPath::reset() noexcept
{
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageWrite = 0;
    averageSum = (double) length;
    envelope = 1.0f;
    requests.reset();
}

void LookaheadLimiter::GainPath::run (const float* asked, float* gains, int len) noexcept
{
    if (resting (asked, len))
        rest (gains, len);
    else
        stepThrough (asked, gains, len);
}

void LookaheadLimiter::GainPath::runBoth (GainPath& a, const float* askedOfA, float* gainsOfA, GainPath& b, const float* askedOfB,
                                          float* gainsOfB, int len) noexcept
{
    const bool aRests = a.resting (askedOfA, len), bRests = b.resting (askedOfB, len);
    if (aRests || bRests)
    {
        aRests ? a.rest (gainsOfA, len) : a.stepThrough (askedOfA, gainsOfA, len);
        bRests ? b.rest (gainsOfB, len) : b.stepThrough (askedOfB, gainsOfB, len);
        return;
    }
    // The two recursions side by side, so each one's latency hides the other's.
    Walk walkA (a), walkB (b);
    for (int i = 0; i < len; ++i)
    {
        gainsOfA[i] = walkA.next (askedOfA[i]);
        gainsOfB[i] = walkB.next (askedOfB[i]);
    }
    walkA.leave (a);
    walkB.leave (b);
}

void LookaheadLimiter::GainPath::stepThrough (const float* asked, float* gains, int len) noexcept
{
    Walk walk (*this);
    for (int i = 0; i < len; ++i)
        gains[i] = walk.next (asked[i]);
    walk.leave (*this);
}

// What next() does over a span where the path rests: the envelope stays where it is, the
// ring takes it over itself, the sum does not move, and every gain is the same.
void LookaheadLimiter::GainPath::rest (float* gains, int len) noexcept
{
    requests.skipOnes (len);
    averageWrite = (int) ((averageWrite + len) % length);
    std::fill (gains, gains + len, (float) (averageSum / (double) length));
}

bool LookaheadLimiter::GainPath::resting (const float* asked, int len) const noexcept
{
    // The release stands still where it can no longer move the envelope in single precision
    // (at 1, or just under it once it has released).
    const float e = envelope;
    return e + (1.0f - e) * releaseCoeff == e && requests.holdsNothing()
           && std::all_of (asked, asked + len, [] (float r) { return r >= 1.0f; })
           && std::all_of (averageRing.begin(), averageRing.end(), [e] (float held) { return held == e; });
}

//==============================================================================
namespace
{
// The gain that brings a peak down to the target (1 where it is under it; a peak that is not
// finite asks for nothing). Written without branches, so the loops calling it run as vectors:
// the division's operand is 1 wherever its quotient is not taken.
inline float gainToMeet (float peak, float target) noexcept
{
    const float u = std::abs (peak) <= std::numeric_limits<float>::max() ? peak : 0.0f;
    const bool over = u > target;
    const float quotient = target / (over ? u : 1.0f);
    return over ? quotient : 1.0f;
}

// The lowest of gains[0..len) and 1, in four running minima so the loop runs as vectors; a
// minimum is exact, so the order it is taken in does not matter.
float lowestOf (const float* gains, int len) noexcept
{
    float lowest[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    int i = 0;
    for (; i + 4 <= len; i += 4)
        for (int k = 0; k < 4; ++k)
            lowest[k] = std::min (lowest[k], gains[i + k]);
    for (; i < len; ++i)
        lowest[0] = std::min (lowest[0], gains[i]);
    return std::min (std::min (lowest[0], lowest[1]), std::min (lowest[2], lowest[3]));
}
} // namespace

void LookaheadLimiter::prepare (const Setup& setup)
{
    const double sampleRate = setup.sampleRate;
    lookahead = std::clamp ((int) std::lround (0.002 * sampleRate), 16, 512);
    delay = getDelay();
    // 50 ms release time constant.
    releaseCoeff = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));

    // The true-peak path decides up to 20 samples later than the sample path, so the
    // reconstruction window is whole, and ramps that much faster; where the lookahead is short
    // it keeps 16 samples of ramp.
    const int later = std::clamp (lookahead - 16, 0, truePeakLater);
    truePeakOffset = detectionOffset + later;
    history = std::max (delay, 2 * truePeakOffset);

    lines.assign ((size_t) std::clamp (setup.channels, 1, maxChannels),
                  std::vector<float> ((size_t) (history + span + TruePeakInterpolator::slack), 0.0f));
    for (auto* scratch : { &samplePeaks, &interPeaks, &gains, &levels, &requests, &truePeakRequests })
        scratch->assign ((size_t) span, 0.0f);
    // The interpolator reads two samples past the half-sample points it makes.
    interpolator.prepare (truePeakOffset - 2, span, (int) lines.size());
    samplePath.prepare (lookahead, releaseCoeff);
    truePeakPath.prepare (lookahead - later, releaseCoeff);
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    samplePath.reset();
    truePeakPath.reset();
    truePeakPathRunning = false;
}

void LookaheadLimiter::process (Chunk& chunk) noexcept
{
    const auto& r = chunk.ramps;
    chunk.peaks.limiterGain = process (chunk.samples, chunk.channels, chunk.length, r[Glide::ceiling], r[Glide::threshold], r[Glide::truePeak]);
    const int last = chunk.length - 1;
    chunk.peakLimit = r.at (Glide::ceiling, last) * r.at (Glide::threshold, last) * (1.0f - truePeakMargin * r.at (Glide::truePeak, last));
}

float LookaheadLimiter::process (float* const* samples, int channels, int len, const float* ceiling,
                                const float* threshold, const float* truePeak) noexcept
{
    channels = std::min (channels, (int) lines.size());
    float* spanSamples[maxChannels] {};
    float lowestGain = 1.0f;

    for (int start = 0; start < len; start += span)
    {
        for (int c = 0; c < channels; ++c)
            spanSamples[c] = samples[c] + start;
        lowestGain = std::min (lowestGain, processSpan (spanSamples, channels, std::min (span, len - start),
                                                        ceiling + start, threshold + start, truePeak + start));
    }
    return lowestGain;
}

float LookaheadLimiter::processSpan (float* const* samples, int channels, int len, const float* ceiling,
                                    const float* threshold, const float* truePeak) noexcept
{
    // newest[c][i] is channel c's sample i of this span; the line keeps `history` before it.
    const float* newest[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines[(size_t) c].data();
        std::copy (samples[c], samples[c] + len, line + history);
        newest[c] = line + history;
    }

    // The sample peak of the sample being decided on, detectionOffset steps back.
    std::fill (samplePeaks.begin(), samplePeaks.begin() + len, 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        const float* decided = newest[c] - detectionOffset;
        for (int i = 0; i < len; ++i)
            samplePeaks[(size_t) i] = std::max (samplePeaks[(size_t) i], std::abs (decided[i]));
    }

    for (int i = 0; i < len; ++i)
    {
        const float level = ceiling[i] * threshold[i];
        levels[(size_t) i] = level;
        requests[(size_t) i] = gainToMeet (samplePeaks[(size_t) i], level);
    }

    // The true-peak path only runs while true peak is on, or fading.
    if (std::any_of (truePeak, truePeak + len, [] (float m) { return m > 0.0f; }))
        readTruePeakPath (newest, channels, len, levels.data(), truePeak);
    else
    {
        samplePath.run (requests.data(), gains.data(), len);
        if (truePeakPathRunning)
        {
            truePeakPath.reset();
            truePeakPathRunning = false;
        }
    }

    // The output is the input `delay` samples back, at the gain decided for it.
    const float lowestGain = lowestOf (gains.data(), len);
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines[(size_t) c].data();
        const float* delayed = line + history - delay;
        for (int i = 0; i < len; ++i)
            samples[c][i] = clampToLevel (delayed[i] * gains[(size_t) i], levels[(size_t) i]);
        std::copy (line + len, line + len + history, line);
    }
    return lowestGain;
}

// The intersample readings of the interval after the sample truePeakOffset steps back (and
// that sample itself), aimed truePeakMargin under the level; gains[] takes the lower gain.
void LookaheadLimiter::readTruePeakPath (const float* const* newest, int channels, int len, const float* level,
                                         const float* truePeak) noexcept
{
    truePeakPathRunning = true;
    const float* decided[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        decided[c] = newest[c] - truePeakOffset;
    interpolator.read (decided, channels, len, interPeaks.data());

    for (int i = 0; i < len; ++i)
    {
        const float m = truePeak[i];
        truePeakRequests[(size_t) i] = gainToMeet (m * interPeaks[(size_t) i], (1.0f - truePeakMargin * m) * level[i]);
    }
    float* truePeakGains = interPeaks.data(); // the readings are spent
    GainPath::runBoth (samplePath, requests.data(), gains.data(), truePeakPath, truePeakRequests.data(), truePeakGains, len);
    for (int i = 0; i < len; ++i)
        gains[(size_t) i] = std::min (gains[(size_t) i], truePeakGains[i]);
}
} // namespace quorvane
