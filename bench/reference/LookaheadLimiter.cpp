// The ceiling limiter and its intersample interpolator table.
#include "reference/LookaheadLimiter.h"
#include "reference/ClipCurves.h"

#include <algorithm>
#include <cmath>

namespace quorvane::reference
{
// Fills one column per eighth of a sample with a Kaiser-windowed sinc, beta 5.
void TruePeakInterpolator::computeTable()
{
    // Modified Bessel function I0, evaluated from y = x^2 / 4.
    auto besselI0 = [] (double y)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k)
        {
            term *= y / ((double) k * (double) k);
            sum += term;
        }
        return sum;
    };

    const double i0Beta = besselI0 (6.25); // I0 (5)

    for (auto& row : table)
        row.fill (0.0f);

    for (int r = 1; r <= rows; ++r)
    {
        const double f = r * 0.125;
        std::array<double, taps> weights {};
        double sum = 0.0;

        for (int j = 0; j < taps; ++j)
        {
            const double t = 12.0 - j - f;
            // Taps at or beyond the window's edge keep weight 0, which also keeps the square root
            // below real.
            if (std::abs (t) >= 12.0)
                continue;

            const double ratio = t / 12.0;
            // besselI0 takes x^2 / 4, so the centre tap, t = 0, gives 6.25 and a window of 1.
            const double y = std::pow (5.0 * std::sqrt (1.0 - ratio * ratio), 2.0) * 0.25;
            const double window = besselI0 (y) / i0Beta;
            const double pi = 3.141592653589793;
            const double sinc = std::abs (t) < 1e-9 ? 1.0 : std::sin (pi * t) / (pi * t);
            weights[(size_t) j] = window * sinc;
            sum += weights[(size_t) j];
        }

        // Scaled to sum to 1, so a steady signal reads at its own level between samples.
        for (int j = 0; j < taps; ++j)
            table[(size_t) j][(size_t) r - 1] = (float) (weights[(size_t) j] / sum);
    }
}

//==============================================================================
void LookaheadLimiter::prepare (double sampleRate, int channels)
{
    // 2 ms: 96 samples at 48 kHz, 88 at 44.1 kHz.
    lookahead = std::clamp ((int) std::lround (0.002 * sampleRate), 16, 512);
    historyLength = lookahead + detectionOffset;
    // 50 ms release time constant.
    releaseCoeff = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));

    truePeakTaps.computeTable();
    history.assign ((size_t) std::clamp (channels, 1, maxChannels), std::vector<float> ((size_t) historyLength * 2, 0.0f));
    averageRing.assign ((size_t) lookahead, 1.0f);
    gainRequests.prepare (lookahead);
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);

    historyWrite = 0;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageWrite = 0;
    // Must equal the sum of averageRing, here all ones, because process only updates it by
    // differences.
    averageSum = (double) lookahead;
    envelope = 1.0f;
    gainRequests.reset();
}

// Works in place: each sample's peak across the channels becomes a gain request, the requests pass
// through window minimum, release and moving average, and the resulting gain multiplies the
// delayed input.
void LookaheadLimiter::process (float* const* samples, int channels, int len, const float* ceiling,
                                const float* threshold, const float* truePeak) noexcept
{
    channels = std::min (channels, (int) history.size());
    float* hist[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        hist[c] = history[(size_t) c].data();

    const int h = historyLength;

    for (int i = 0; i < len; ++i)
    {
        const float level = ceiling[i] * threshold[i];
        const float m = truePeak[i];
        float samplePeak = 0.0f, interPeak = 0.0f;

        for (int c = 0; c < channels; ++c)
        {
            float* channelHistory = hist[c];
            channelHistory[historyWrite] = samples[c][i];
            // The second copy, h further on, lets the interpolator read back from the newest
            // sample without wrapping.
            channelHistory[historyWrite + h] = samples[c][i];
            const float* newest = channelHistory + historyWrite + h; // newest[-j] is the sample j steps back

            if (m > 0.0f)
                interPeak = std::max (interPeak, truePeakTaps.peak (newest));

            samplePeak = std::max (samplePeak, std::abs (newest[-detectionOffset]));
        }

        // Blends by m: sample peak 0.8 and intersample peak 1.0 at m = 0.5 give 0.9.
        float u = samplePeak + m * (std::max (interPeak, samplePeak) - samplePeak);
        if (! std::isfinite (u))
            u = 0.0f;

        const float target = (1.0f - truePeakMargin * m) * level;
        // One gain serves all channels: a peak of 2 against a target of 1 requests 0.5.
        const float request = u > target ? target / u : 1.0f;
        const float minimum = gainRequests.push (request);

        // Advanced before the output is read, so the index now points at the oldest sample, h - 1
        // steps back. That is lookahead - 1 steps after its peak was measured, when the average
        // holds only envelope values from that measurement onwards.
        historyWrite = historyWrite + 1 == h ? 0 : historyWrite + 1;

        // Release moves first and the minimum caps it afterwards, so the envelope drops at once
        // but recovers gradually.
        envelope += (1.0f - envelope) * releaseCoeff;
        envelope = std::min (envelope, minimum);

        // The moving average turns the envelope's steps into ramps as long as the lookahead.
        averageSum += (double) envelope - (double) averageRing[(size_t) averageWrite];
        averageRing[(size_t) averageWrite] = envelope;
        averageWrite = averageWrite + 1 == lookahead ? 0 : averageWrite + 1;

        const auto gain = (float) (averageSum / (double) lookahead);

        // The clamp uses the current level, while the gain averages requests made against earlier
        // levels, so a falling ceiling still holds.
        for (int c = 0; c < channels; ++c)
            samples[c][i] = clampToLevel (hist[c][historyWrite] * gain, level);
    }
}
} // namespace quorvane::reference
