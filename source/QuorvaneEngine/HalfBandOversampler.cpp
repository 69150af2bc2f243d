// The polyphase half-band cascade.
#include "QuorvaneEngine/HalfBandOversampler.h"
#include "QuorvaneEngine/SimdKernels.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace quorvane
{
namespace
{
struct StageDesign
{
    float upWidth, upStopband, downWidth, downStopband;
};

// The live stages are JUCE's maximum-quality equiripple cascade (stage n's transition widths
// and stopbands as JUCE sets them). The render stages beyond 8x are ours: by then the signal
// of interest is a thin band at the bottom of the stage's range, so a wide transition keeps
// them short, and a deep stopband keeps the clip's harmonics from folding back.
StageDesign designOfStage (int n)
{
    if (n >= HalfBandOversampler::liveStages)
        return { 0.3f, -130.0f, 0.3f, -130.0f };
    const float narrowing = n == 0 ? 0.5f : 1.0f;
    return { 0.10f * narrowing, -90.0f + 10.0f * (float) n, 0.12f * narrowing, -75.0f + 10.0f * (float) n };
}

// The whole-sample latency of a cascade whose filters delay by `stageLatency`, made whole
// the way JUCE's oversampler makes it (its fractional delay line keeps 0.618..1.618).
float wholeLatency (float stageLatency)
{
    float fraction = 1.0f - (stageLatency - std::floor (stageLatency));
    if (fraction == 1.0f)
        fraction = 0.0f;
    else if (fraction < 0.618f)
        fraction += 1.0f;
    return stageLatency + fraction;
}

// The non-zero even taps 0, 2, .. span - 1 of a half-band filter, scaled.
std::vector<float> foldedPairs (const juce::dsp::FIR::Coefficients<float>& c, int span, float scale)
{
    std::vector<float> pairs;
    for (int k = 0; k < span; k += 2)
        pairs.push_back (c.coefficients[k] * scale);
    return pairs;
}
// What JUCE's own oversampler with the live cascade reports as its whole latency.
float juceReportedLatency (int channels, int count)
{
    juce::dsp::Oversampling<float> reference ((size_t) channels, (size_t) count,
                                              juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (1); // the whole-sample latency is settled here
    return reference.getLatencyInSamples();
}
} // namespace

void HalfBandOversampler::prepare (const Setup& setup)
{
    numChannels = std::max (1, setup.channels);
    const auto slack = (size_t) simd::kernelSlack;
    int inputLength = std::max (1, setup.maxBlock);

    for (int n = 0; n < maxStages; ++n)
    {
        const auto d = designOfStage (n);
        auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (d.upWidth, d.upStopband);
        auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (d.downWidth, d.downStopband);

        auto& s = stages[(size_t) n];
        s.upSpan = (int) up->getFilterOrder() / 2;
        s.downSpan = (int) down->getFilterOrder() / 2;
        s.upPairs = foldedPairs (*up, s.upSpan, 2.0f);
        s.downPairs = foldedPairs (*down, s.downSpan, 1.0f);
        s.upCentre = up->coefficients[s.upSpan] * 2.0f;
        s.downCentre = down->coefficients[s.downSpan];
        s.maxInput = inputLength;

        const auto lines = [&] (size_t history, size_t length)
        { return std::vector<std::vector<float>> ((size_t) numChannels, std::vector<float> (history + length + slack, 0.0f)); };
        s.upLine = lines ((size_t) s.upSpan, (size_t) inputLength);
        s.output = lines (0, (size_t) inputLength * 2);
        s.downEven = lines ((size_t) s.downSpan, (size_t) inputLength);
        s.downOdd = lines ((size_t) (s.downSpan + 1) / 2, (size_t) inputLength);
        inputLength *= 2;
    }
    scratch.assign ((size_t) inputLength + slack, 0.0f);

    // JUCE makes a fractional latency whole with a Thiran allpass; the latency it reports
    // is taken from it, and the allpass's delay is the part the stages leave over.
    float stageLatency = 0.0f;
    for (int count = 1; count <= maxStages; ++count)
    {
        const auto& s = stages[(size_t) count - 1];
        stageLatency += (float) (s.upSpan + s.downSpan) / (float) (1 << count);

        const float reported = count <= liveStages ? juceReportedLatency (numChannels, count) : wholeLatency (stageLatency);
        latencies[(size_t) count] = juce::jlimit (0, 4095, (int) std::lround (reported));

        float fraction = reported - stageLatency;
        // JUCE's Thiran delay line keeps its fractional part between 0.618 and 1.618.
        const int whole = (int) std::floor (fraction);
        float part = fraction - (float) whole;
        allpassUsed[(size_t) count] = fraction > 0.0f;
        if (part < 0.618f && whole >= 1)
            part += 1.0f;
        allpassCoefficient[(size_t) count] = (1.0f - part) / (1.0f + part);
    }
    allpassInput.assign ((size_t) numChannels, 0.0f);
    allpassOutput.assign ((size_t) numChannels, 0.0f);
    if (setup.oversampling > 0)
        activeStages = juce::jlimit (1, maxStages, setup.oversampling);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& s : stages)
        for (auto* lines : { &s.upLine, &s.downEven, &s.downOdd, &s.output })
            for (auto& line : *lines)
                std::fill (line.begin(), line.end(), 0.0f);
    std::fill (allpassInput.begin(), allpassInput.end(), 0.0f);
    std::fill (allpassOutput.begin(), allpassOutput.end(), 0.0f);
}

void HalfBandOversampler::setStages (int count) noexcept
{
    activeStages = juce::jlimit (1, maxStages, count);
    reset();
}

int HalfBandOversampler::getLatency (int count) const noexcept
{
    return latencies[(size_t) juce::jlimit (0, maxStages, count)];
}

float* HalfBandOversampler::getOversampled (int channel) noexcept
{
    return stages[(size_t) activeStages - 1].output[(size_t) channel].data();
}

void HalfBandOversampler::upStage (Stage& s, const float* input, int channel, int len) noexcept
{
    // even[n] = sum of pairs around the centre; odd[n] = the centre tap alone.
    float* line = s.upLine[(size_t) channel].data();
    const int span = s.upSpan;
    std::copy (input, input + len, line + span);

    simd::kernels().symmetricPairs (line, len, s.upPairs.data(), (int) s.upPairs.size(), span, scratch.data());

    float* out = s.output[(size_t) channel].data();
    const float* centre = line + span - (span - 1) / 2;
    for (int n = 0; n < len; ++n)
    {
        out[2 * n] = scratch[(size_t) n];
        out[2 * n + 1] = centre[n] * s.upCentre;
    }
    std::copy (line + len, line + len + span, line);
}

void HalfBandOversampler::downStage (Stage& s, const float* input, float* output, int channel, int len) noexcept
{
    float* even = s.downEven[(size_t) channel].data();
    float* odd = s.downOdd[(size_t) channel].data();
    const int span = s.downSpan;
    const int oddHistory = (span + 1) / 2;

    for (int n = 0; n < len; ++n)
    {
        even[span + n] = input[2 * n];
        odd[oddHistory + n] = input[2 * n + 1];
    }

    simd::kernels().symmetricPairs (even, len, s.downPairs.data(), (int) s.downPairs.size(), span, scratch.data());

    // The centre tap meets the odd-phase sample (span + 1) / 2 steps back.
    for (int n = 0; n < len; ++n)
        output[n] = scratch[(size_t) n] + odd[n] * s.downCentre;

    std::copy (even + len, even + len + span, even);
    std::copy (odd + len, odd + len + oddHistory, odd);
}

void HalfBandOversampler::up (const float* const* input, int channels, int len) noexcept
{
    channels = std::min (channels, numChannels);
    for (int c = 0; c < channels; ++c)
    {
        const float* x = input[c];
        int n = len;
        for (int s = 0; s < activeStages; ++s, n *= 2)
        {
            upStage (stages[(size_t) s], x, c, n);
            x = stages[(size_t) s].output[(size_t) c].data();
        }
    }
}

void HalfBandOversampler::down (float* const* output, int channels, int len) noexcept
{
    channels = std::min (channels, numChannels);
    for (int c = 0; c < channels; ++c)
    {
        // Each stage writes its base-rate result over the input of the stage below, whose
        // upsampled output is no longer needed.
        for (int s = activeStages - 1; s >= 0; --s)
        {
            float* target = s > 0 ? stages[(size_t) s - 1].output[(size_t) c].data() : output[c];
            downStage (stages[(size_t) s], stages[(size_t) s].output[(size_t) c].data(), target, c, len << s);
        }

        if (allpassUsed[(size_t) activeStages])
        {
            // y[n] = x[n - 1] + a (x[n] - y[n - 1]), in JUCE's order of operations.
            const float a = allpassCoefficient[(size_t) activeStages];
            float previousIn = allpassInput[(size_t) c], previousOut = allpassOutput[(size_t) c];
            float* y = output[c];
            for (int n = 0; n < len; ++n)
            {
                const float x = y[n];
                previousOut = previousIn + a * (x - previousOut);
                previousIn = x;
                y[n] = previousOut;
            }
            allpassInput[(size_t) c] = previousIn;
            allpassOutput[(size_t) c] = previousOut;
        }
    }
}
} // namespace quorvane
