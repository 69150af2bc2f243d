// The clip stage at the base rate and through JUCE's oversamplers.
#include "reference/OversampledClipStage.h"
#include "reference/ClipCurves.h"

namespace quorvane::reference
{
// Clips a block of audio in place, either directly at the base rate in mode 0 or between an
// upsampling and a downsampling pass at 2^mode times the rate. prepare() builds one oversampler
// for each mode above 0 and notes its latency, setMode() picks the one in use, and process()
// applies the per-sample ramps around the curve. A mode above 0 needs prepare() to have run first,
// because process() dereferences that mode's oversampler.
OversampledClipStage::OversampledClipStage() = default;
OversampledClipStage::~OversampledClipStage() = default;

void OversampledClipStage::prepare (int channels, int maxBlockSize)
{
    for (size_t stages = 1; stages <= (size_t) maxMode; ++stages)
    {
        auto& os = oversamplers[stages - 1];
        // The second argument is an exponent, so stages = 3 means 8x. The last flag asks JUCE for
        // a whole-sample latency, which a dry path can match with a plain integer delay.
        os = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) channels, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os->initProcessing ((size_t) maxBlockSize);
        latencies[stages] = juce::jlimit (0, 4095, (int) std::lround (os->getLatencyInSamples()));
    }
}

void OversampledClipStage::reset() noexcept
{
    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();
}

void OversampledClipStage::setMode (int newMode) noexcept
{
    mode = juce::jlimit (0, maxMode, newMode);
    // Filter state left from the last time this mode ran is cleared, so old audio does not ring
    // into the new signal.
    if (mode > 0 && oversamplers[(size_t) mode - 1] != nullptr)
        oversamplers[(size_t) mode - 1]->reset();
}

int OversampledClipStage::getLatencyForMode (int m) const noexcept
{
    return latencies[(size_t) juce::jlimit (0, maxMode, m)];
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

    auto& os = *oversamplers[(size_t) mode - 1];
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start, (size_t) len);
    auto up = os.processSamplesUp (block);

    const int upChannels = std::min ((int) up.getNumChannels(), channels);
    const int upLength = len << mode;

    // Settings stay at the base rate: each value holds for its 2^mode oversampled samples.
    for (int c = 0; c < upChannels; ++c)
    {
        auto* x = up.getChannelPointer ((size_t) c);
        for (int j = 0; j < upLength; ++j)
        {
            // In mode 2, samples j = 4 to 7 all shift down to i = 1.
            const auto i = (size_t) (j >> mode);
            const float t = ramps.threshold[i];
            const float y = clipSample (x[j] * ramps.gain[i] / t, curve, ramps.knee[i]);
            x[j] = y * t * ramps.ceiling[i];
        }
    }

    os.processSamplesDown (block);
}
} // namespace quorvane::reference
