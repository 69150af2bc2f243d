// The ceiling limiter and its intersample interpolator table.
#include "QuorvaneEngine/LookaheadLimiter.h"
#include "QuorvaneEngine/ClipCurves.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <algorithm>
#include <cmath>

namespace quorvane
{
void TruePeakInterpolator::computeTable()
{
    const double pi = 3.141592653589793;
    // The window is centred between the samples 12 and 11 steps back.
    constexpr double centre = 12.0;

    for (auto& row : table)
        row.fill (0.0f);

    // Fine rows: the least-squares fractional delay over [0, bandEdge]. The normal equations
    // R h = p have R[j][k] = integral of cos (w (j - k)), p[j] = integral of cos (w (j - d))
    // over [0, edge]; R is symmetric positive definite, so Cholesky in double solves them.
    const double edge = 2.0 * pi * bandEdge;
    auto integral = [edge] (double d) { return std::abs (d) < 1e-12 ? edge : std::sin (edge * d) / d; };

    std::array<std::array<double, taps>, taps> factor {};
    for (int j = 0; j < taps; ++j)
        for (int k = 0; k <= j; ++k)
        {
            double sum = integral ((double) (j - k));
            for (int m = 0; m < k; ++m)
                sum -= factor[(size_t) j][(size_t) m] * factor[(size_t) k][(size_t) m];
            factor[(size_t) j][(size_t) k] = j == k ? std::sqrt (sum) : sum / factor[(size_t) k][(size_t) k];
        }

    for (int r = 0; r < fineRows; ++r)
    {
        const double delay = centre - (r + 1) / 8.0;
        std::array<double, taps> h {};
        for (int j = 0; j < taps; ++j) // forward substitution
        {
            double sum = integral ((double) j - delay);
            for (int m = 0; m < j; ++m)
                sum -= factor[(size_t) j][(size_t) m] * h[(size_t) m];
            h[(size_t) j] = sum / factor[(size_t) j][(size_t) j];
        }
        for (int j = taps - 1; j >= 0; --j) // back substitution
        {
            double sum = h[(size_t) j];
            for (int m = j + 1; m < taps; ++m)
                sum -= factor[(size_t) m][(size_t) j] * h[(size_t) m];
            h[(size_t) j] = sum / factor[(size_t) j][(size_t) j];
        }

        // Unity gain at DC, so a steady level reads as itself.
        double dc = 0.0;
        for (double v : h)
            dc += v;
        for (int j = 0; j < taps; ++j)
            table[(size_t) j][(size_t) r] = (float) (h[(size_t) j] / dc);
    }

    // Meter rows: the 4x interpolator's prototype is a 49-tap sinc cut at the base-rate
    // Nyquist frequency under a Hann window; phase q/4 takes every fourth of its taps.
    for (int q = 1; q <= meterRows; ++q)
        for (int j = 0; j < taps; ++j)
        {
            const double m = 4.0 * (centre - j - q / 4.0); // prototype position, in 4x samples from its middle
            if (std::abs (m) > 24.0)
                continue;
            const double hann = 0.5 * (1.0 - std::cos (2.0 * pi * (m + 24.0) / 48.0));
            const double sinc = std::abs (m) < 1e-9 ? 1.0 : std::sin (m * pi / 4.0) / (m * pi / 4.0);
            table[(size_t) j][(size_t) (fineRows + q - 1)] = (float) (hann * sinc);
        }

    meterFirstTap = taps;
    int meterLast = -1;
    for (int j = 0; j < taps; ++j)
        for (int r = fineRows; r < rows; ++r)
            if (table[(size_t) j][(size_t) r] != 0.0f)
            {
                meterFirstTap = std::min (meterFirstTap, j);
                meterLast = std::max (meterLast, j);
            }
    meterTaps = std::max (0, meterLast - meterFirstTap + 1);
}

//==============================================================================
void LookaheadLimiter::prepare (double sampleRate, int channels)
{
    lookahead = std::clamp ((int) std::lround (0.002 * sampleRate), 16, 512);
    delay = getDelay();
    // 50 ms release time constant.
    releaseCoeff = (float) (1.0 - std::exp (-1.0 / (0.05 * sampleRate)));

    truePeakTaps.computeTable();
    (void) simd::kernels(); // settles the kernel choice here, never first on the audio thread
    lines.assign ((size_t) std::clamp (channels, 1, maxChannels),
                  std::vector<float> ((size_t) (delay + span + simd::kernelSlack), 0.0f));
    for (auto* scratch : { &samplePeaks, &interPeaks, &gains, &levels })
        scratch->assign ((size_t) (span + simd::kernelSlack), 0.0f);
    averageRing.assign ((size_t) lookahead, 1.0f);
    gainRequests.prepare (lookahead);
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);

    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageWrite = 0;
    averageSum = (double) lookahead;
    envelope = 1.0f;
    gainRequests.reset();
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
    // newest[c][i] is channel c's sample i of this span; the line keeps `delay` before it.
    const float* newest[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines[(size_t) c].data();
        std::copy (samples[c], samples[c] + len, line + delay);
        newest[c] = line + delay;
    }

    // The sample peak of the sample being decided on, detectionOffset steps back.
    std::fill (samplePeaks.begin(), samplePeaks.begin() + len, 0.0f);
    for (int c = 0; c < channels; ++c)
    {
        const float* decided = newest[c] - detectionOffset;
        for (int i = 0; i < len; ++i)
            samplePeaks[(size_t) i] = std::max (samplePeaks[(size_t) i], std::abs (decided[i]));
    }

    float lowestGain = 1.0f;

    // The intersample estimate is only computed while true peak is on, or fading.
    const bool anyTruePeak = std::any_of (truePeak, truePeak + len, [] (float m) { return m > 0.0f; });
    if (anyTruePeak)
        simd::kernels().intersamplePeaks (newest, channels, len, truePeakTaps.data(), TruePeakInterpolator::taps,
                                          TruePeakInterpolator::lanes, TruePeakInterpolator::fineRows,
                                          TruePeakInterpolator::meterRows, truePeakTaps.getMeterFirstTap(),
                                          truePeakTaps.getMeterTaps(), interPeaks.data());

    for (int i = 0; i < len; ++i)
    {
        const float level = ceiling[i] * threshold[i];
        levels[(size_t) i] = level;
        const float m = truePeak[i];
        const float samplePeak = samplePeaks[(size_t) i];
        const float interPeak = m > 0.0f ? interPeaks[(size_t) i] : 0.0f;

        float u = samplePeak + m * (std::max (interPeak, samplePeak) - samplePeak);
        if (! std::isfinite (u))
            u = 0.0f;

        const float target = (1.0f - truePeakMargin * m) * level;
        const float request = u > target ? target / u : 1.0f;
        const float minimum = gainRequests.push (request);

        envelope += (1.0f - envelope) * releaseCoeff;
        envelope = std::min (envelope, minimum);

        // The moving average turns the envelope's steps into ramps as long as the lookahead.
        averageSum += (double) envelope - (double) averageRing[(size_t) averageWrite];
        averageRing[(size_t) averageWrite] = envelope;
        averageWrite = averageWrite + 1 == lookahead ? 0 : averageWrite + 1;

        gains[(size_t) i] = (float) (averageSum / (double) lookahead);
        lowestGain = std::min (lowestGain, gains[(size_t) i]);
    }

    // The output is the input `delay` samples back, at the gain decided for it.
    for (int c = 0; c < channels; ++c)
    {
        float* line = lines[(size_t) c].data();
        for (int i = 0; i < len; ++i)
            samples[c][i] = clampToLevel (line[i] * gains[(size_t) i], levels[(size_t) i]);
        std::copy (line + len, line + len + delay, line);
    }
    return lowestGain;
}
} // namespace quorvane
