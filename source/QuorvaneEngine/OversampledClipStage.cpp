// The clip stage at the base rate and through the half-band oversamplers.
#include "QuorvaneEngine/OversampledClipStage.h"
#include "QuorvaneEngine/ClipCurves.h"

namespace quorvane
{
void OversampledClipStage::prepare (const Setup& setup)
{
    mode = juce::jlimit (0, maxMode, setup.osMode);
    oversampler.prepare (setup);
}

void OversampledClipStage::reset() noexcept
{
    oversampler.reset();
}

void OversampledClipStage::setMode (int newMode) noexcept
{
    mode = juce::jlimit (0, maxMode, newMode);
    if (mode > 0)
        oversampler.setStages (mode);
}

int OversampledClipStage::getLatencyForMode (int m) const noexcept
{
    return m <= 0 ? 0 : oversampler.getLatency (m);
}

void OversampledClipStage::process (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                    ClipCurve curve, const ClipRamps& ramps) noexcept
{
    // The threshold divides before the curve and multiplies after, so the curve always
    // works on a signal normalised to its clip point.
    if (mode == 0)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* x = buffer.getWritePointer (c, start);
            for (int i = 0; i < len; ++i)
            {
                const float t = ramps.threshold[i];
                const float y = clipSample (x[i] * ramps.gain[i] / t, curve, ramps.knee[i]);
                x[i] = y * t * ramps.ceiling[i];
            }
        }
        return;
    }

    float* samples[maxChannels] {};
    channels = std::min (channels, maxChannels);
    for (int c = 0; c < channels; ++c)
        samples[c] = buffer.getWritePointer (c, start);
    oversampler.up (samples, channels, len);

    const int upLength = len << mode;

    // Settings stay at the base rate: each value holds for its 2^mode oversampled samples.
    for (int c = 0; c < channels; ++c)
    {
        auto* x = oversampler.getOversampled (c);
        for (int j = 0; j < upLength; ++j)
        {
            const auto i = (size_t) (j >> mode);
            const float t = ramps.threshold[i];
            const float y = clipSample (x[j] * ramps.gain[i] / t, curve, ramps.knee[i]);
            x[j] = y * t * ramps.ceiling[i];
        }
    }

    oversampler.down (samples, channels, len);
}
} // namespace quorvane
