// The clip stage at the base rate and through the half-band oversamplers.
#include "QuorvaneEngine/OversampledClipStage.h"
#include "QuorvaneEngine/ClipCurves.h"

namespace quorvane
{
void OversampledClipStage::prepare (const Setup& setup)
{
    oversampler.prepare (setup);
    restOfSample.assign ((size_t) setup.channels, DelayRing ((1 << maxMode) - 1));
    paddingLines.assign ((size_t) setup.channels, DelayRing (maxPadding));
    for (auto* factors : { &intoCurve, &outOfCurve })
        factors->assign ((size_t) std::max (1, setup.maxBlock), 0.0f);
    current = {};
    setMode ({ juce::jlimit (0, maxLiveMode, setup.oversampling), false, 0 });
}

void OversampledClipStage::reset() noexcept
{
    // The mode and padding stay as they are; only the audio history goes.
    oversampler.reset();
    for (auto& clipper : antiAliased)
        clipper.reset();
    for (auto* lines : { &restOfSample, &paddingLines })
        for (auto& line : *lines)
            line.clear();
}

void OversampledClipStage::setMode (const ClipStageMode& m) noexcept
{
    current = { juce::jlimit (0, maxMode, m.mode), m.antiAlias, juce::jlimit (0, maxPadding, m.padding) };
    if (current.mode > 0)
        oversampler.setStages (current.mode);
    // History held at the old rate would be replayed at the wrong times at the new one. A caller
    // that needs continuity feeds past input through process afterwards.
    reset();
}

int OversampledClipStage::getLatencyForMode (int m) const noexcept
{
    // Takes the mode as an argument and leaves the running one alone, so the latencies of all
    // modes can be tabulated up front.
    return m <= 0 ? 0 : oversampler.getLatency (m);
}

int OversampledClipStage::getLatency (const ClipStageMode& m) const noexcept
{
    // Clamped as in setMode, so the figure matches the delay that really runs: a padding of 300
    // counts as 256.
    return getLatencyForMode (m.mode) + (m.antiAlias ? antiAliasDelay : 0) + juce::jlimit (0, maxPadding, m.padding);
}

// The threshold divides before the curve and multiplies after, so the curve always works on
// a signal normalised to its clip point. Settings stay at the base rate: each value holds for
// its 2^mode oversampled samples.
void OversampledClipStage::clip (float* x, int upLength, ClipCurve curve, const ClipRamps& ramps) const noexcept
{
    for (int j = 0; j < upLength; ++j)
    {
        // At 4x the shift is 2, so samples 0 to 3 read ramp value 0 and sample 4 reads value 1.
        const auto i = (size_t) (j >> current.mode);
        const float t = ramps.threshold[i];
        // The threshold must be above zero. For x 0.5, gain 2 and threshold 0.5 the curve sees 2;
        // if it returns 1, a ceiling of 0.9 gives 0.45.
        const float y = clipSample (x[j] * ramps.gain[i] / t, curve, ramps.knee[i]);
        x[j] = y * t * ramps.ceiling[i];
    }
}

namespace
{
// x[j] *= factor[j >> mode], with the mode a constant so that the loop vectorises.
template <int mode>
void scaleEach (float* x, int upLength, const float* factor) noexcept
{
    for (int j = 0; j < upLength; ++j)
        x[j] *= factor[j >> mode];
}

void scaleByBaseRate (float* x, int upLength, int mode, const float* factor) noexcept
{
    switch (mode)
    {
        case 0: return scaleEach<0> (x, upLength, factor);
        case 1: return scaleEach<1> (x, upLength, factor);
        case 2: return scaleEach<2> (x, upLength, factor);
        case 3: return scaleEach<3> (x, upLength, factor);
        case 4: return scaleEach<4> (x, upLength, factor);
        default: return scaleEach<5> (x, upLength, factor);
    }
}
} // namespace

// Each base-rate sample's factors into and out of the curve, once for all the channels.
void OversampledClipStage::workOutFactors (int len, const ClipRamps& ramps) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        intoCurve[(size_t) i] = ramps.gain[i] / ramps.threshold[i];
        outOfCurve[(size_t) i] = ramps.threshold[i] * ramps.ceiling[i];
    }
}

void OversampledClipStage::clipAntiAliased (int channel, float* x, int upLength, ClipCurve curve, const ClipRamps& ramps) noexcept
{
    // The base-rate factors, applied to each one's 2^mode oversampled samples.
    scaleByBaseRate (x, upLength, current.mode, intoCurve.data());
    antiAliased[(size_t) channel].process (x, upLength, current.mode, ramps.knee, curve, true);
    scaleByBaseRate (x, upLength, current.mode, outOfCurve.data());

    const int rest = (1 << current.mode) - antiAliasDelay;
    if (rest > 0)
        restOfSample[(size_t) channel].delay (x, x, upLength, rest);
}

void OversampledClipStage::process (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                    ClipCurve curve, const ClipRamps& ramps) noexcept
{
    channels = std::min (channels, maxChannels);
    float* samples[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        samples[c] = buffer.getWritePointer (c, start);

    if (current.mode > 0)
        oversampler.up (samples, channels, len);

    const int upLength = len << current.mode;
    if (current.antiAlias)
        workOutFactors (len, ramps);
    for (int c = 0; c < channels; ++c)
    {
        float* x = current.mode > 0 ? oversampler.getOversampled (c) : samples[c];
        if (current.antiAlias)
            clipAntiAliased (c, x, upLength, curve, ramps);
        else
            clip (x, upLength, curve, ramps);
    }

    if (current.mode > 0)
        oversampler.down (samples, channels, len);

    if (current.padding > 0)
        for (int c = 0; c < channels; ++c)
            paddingLines[(size_t) c].delay (samples[c], samples[c], len, current.padding);
}
} // namespace quorvane
