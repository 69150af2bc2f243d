// The engine: preparing the blocks and running a block through them in order.
#include "reference/QuorvaneEngine.h"

#include <algorithm>
#include <cmath>

namespace quorvane::reference
{
namespace
{
// Inputs are held within 120 dB above full scale: far beyond any real signal, and far
// below where the oversamplers' arithmetic could overflow into infinities and NaNs.
constexpr float inputBound = 1.0e6f;
} // namespace

// Sizes all buffers and blocks for the given format, then fills the latency table, and only then
// applies the mode. That order matters: the table needs the prepared clip stage and limiter, and
// applyMode() reads the table to set the dry delays.
void QuorvaneEngine::prepare (double newSampleRate, int samplesPerBlock, int channelCount)
{
    // A NaN rate fails the comparison and an infinite one fails isfinite(), so both fall back to
    // 44100 just as zero and negative rates do.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, samplesPerBlock);
    numChannels = juce::jlimit (1, LookaheadLimiter::maxChannels, channelCount);

    clipStage.prepare (numChannels, maxBlockSize);
    dryAligner.prepare (sampleRate, maxBlockSize, numChannels);
    mixDryBuffer.setSize (numChannels, maxBlockSize);
    bypassDryBuffer.setSize (numChannels, maxBlockSize);
    mixDryBuffer.clear();
    bypassDryBuffer.clear();
    dcBlocker.prepare (sampleRate, numChannels);
    limiter.prepare (sampleRate, numChannels);
    scopeFeed.prepare (sampleRate);

    for (auto* ramp : { &gainRamp, &ceilingRamp, &thresholdRamp, &mixRamp, &truePeakRamp })
        ramp->assign ((size_t) maxBlockSize, 1.0f);
    kneeRamp.assign ((size_t) maxBlockSize, 0.218f);
    bypassRamp.assign ((size_t) maxBlockSize, 0.0f);

    // The time sets the length of a linear ramp: 0.03 s at 48000 Hz is about 1440 samples per
    // glide.
    for (auto* s : { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother, &mixSmoother, &bypassSmoother })
        s->reset (sampleRate, 0.03);
    truePeakSmoother.reset (sampleRate, 0.02);

    for (int m = 0; m <= OversampledClipStage::maxMode; ++m)
        modeLatencies[(size_t) m].store (clipStage.getLatencyForMode (m) + limiter.getDelay(), std::memory_order_relaxed);

    prepared.store (true, std::memory_order_release);
    applyMode (oversampling);
    // The first block after this jumps straight to its settings instead of gliding from stale
    // values.
    snapSmoothers = true;
}

void QuorvaneEngine::reset() noexcept
{
    clipStage.reset();
    dryAligner.reset();
    dcBlocker.reset();
    limiter.reset();
    snapSmoothers = true;
}

void QuorvaneEngine::setOversamplingMode (int mode) noexcept
{
    const int m = juce::jlimit (0, OversampledClipStage::maxMode, mode);
    if (m == oversampling)
        return;

    // Before prepare() there are no latencies to apply, so the mode is just remembered and
    // prepare() applies it.
    if (isPrepared())
        applyMode (m);
    else
        oversampling = m;
}

// Switches the clip stage and realigns the dry paths in one step, so the two cannot drift apart.
// Selecting a mode above 0 also clears that mode's oversampler.
void QuorvaneEngine::applyMode (int mode) noexcept
{
    oversampling = juce::jlimit (0, OversampledClipStage::maxMode, mode);
    clipStage.setMode (oversampling);

    // The latencies were taken from the oversamplers once, in prepare().
    latencySamples = getLatencyForMode (oversampling);
    // The two delays split the total at the mix point. With 60 samples in the clip stage and 107
    // in the limiter, the total is 167 and the aligner gets 60 and 107.
    dryAligner.setDelays (latencySamples - limiter.getDelay(), limiter.getDelay());
}

int QuorvaneEngine::getLatencyForMode (int mode) const noexcept
{
    return modeLatencies[(size_t) juce::jlimit (0, OversampledClipStage::maxMode, mode)].load (std::memory_order_relaxed);
}

//==============================================================================
void QuorvaneEngine::process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());

    if (! isPrepared() || n < 1 || channels < 1)
        return;

    const int mode = juce::jlimit (0, OversampledClipStage::maxMode, settings.oversampling);
    if (mode != oversampling)
        applyMode (mode);

    // The entries pair by index with the smoothers array below, so both lists must keep the same
    // order. The threshold is capped at 0 dB, which keeps its gain at or below 1.
    const float targets[] = {
        decibelsToGain (settings.inputGainDb + settings.driveDb),
        settings.knee,
        decibelsToGain (settings.ceilingDb),
        decibelsToGain (std::min (settings.thresholdDb, 0.0f)),
        settings.mix,
        settings.truePeak ? 1.0f : 0.0f,
        settings.bypass ? 1.0f : 0.0f
    };
    Smoother* smoothers[] = { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother,
                              &mixSmoother, &truePeakSmoother, &bypassSmoother };

    for (size_t s = 0; s < std::size (smoothers); ++s)
    {
        if (snapSmoothers)
            smoothers[s]->setCurrentAndTargetValue (targets[s]);
        else
            smoothers[s]->setTargetValue (targets[s]);
    }
    snapSmoothers = false;

    // Chunks never exceed the prepared size, so a host block longer than announced still fits the
    // ramps and dry buffers. With 512 prepared, a block of 600 runs as 256, 256 and 88.
    const int chunk = std::min (maxBlockSize, maxChunk);
    for (int start = 0; start < n; start += chunk)
        processChunk (buffer, channels, start, std::min (chunk, n - start), settings);
}

void QuorvaneEngine::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                   const ClipperSettings& settings) noexcept
{
    // Each call advances the smoothers by len samples, so it runs once per chunk, before anything
    // reads the ramps.
    fillRamps (len);
    // The dry signal has to be captured here, as the clip stage overwrites the buffer in place.
    auto peaks = conditionInputAndCaptureDry (buffer, channels, start, len);

    clipStage.process (buffer, channels, start, len, settings.curve,
                       { gainRamp.data(), thresholdRamp.data(), kneeRamp.data(), ceilingRamp.data() });

    for (int c = 0; c < channels; ++c)
        dcBlocker.process (buffer.getWritePointer (c, start), len, c, settings.dcFilter);

    mixDry (buffer, channels, start, len);

    float* samples[LookaheadLimiter::maxChannels] {};
    for (int c = 0; c < channels; ++c)
        samples[c] = buffer.getWritePointer (c, start);
    // The limiter comes after the mix, so the dry share of the signal passes through it as well.
    limiter.process (samples, channels, len, ceilingRamp.data(), thresholdRamp.data(), truePeakRamp.data());

    peaks.outputPeak = crossfadeBypass (buffer, channels, start, len);
    scopeFeed.add (peaks, len);
}

void QuorvaneEngine::fillRamps (int len) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        gainRamp[(size_t) i] = gainSmoother.getNextValue();
        kneeRamp[(size_t) i] = kneeSmoother.getNextValue();
        ceilingRamp[(size_t) i] = ceilingSmoother.getNextValue();
        thresholdRamp[(size_t) i] = thresholdSmoother.getNextValue();
        mixRamp[(size_t) i] = mixSmoother.getNextValue();
        truePeakRamp[(size_t) i] = truePeakSmoother.getNextValue();
        bypassRamp[(size_t) i] = bypassSmoother.getNextValue();
    }
}

ScopeFrame QuorvaneEngine::conditionInputAndCaptureDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float inputPeak = 0.0f, drivenPeak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);

        for (int i = 0; i < len; ++i)
        {
            // A non-finite input sample would poison the filters, the dry paths and the
            // limiter's gain; it enters the chain as silence instead.
            if (! std::isfinite (x[i]))
                x[i] = 0.0f;
            x[i] = clampToLevel (x[i], inputBound);

            const float a = std::abs (x[i]);
            inputPeak = std::max (inputPeak, a);
            // This is the level after input gain and drive but before the threshold division, so
            // it shows how hard the clipper is driven.
            drivenPeak = std::max (drivenPeak, a * gainRamp[(size_t) i]);
        }

        // The dry buffers are filled from index 0 for every chunk, while x already points at the
        // chunk's offset in the host buffer.
        dryAligner.process (c, x, mixDryBuffer.getWritePointer (c), bypassDryBuffer.getWritePointer (c), len);
    }

    return { inputPeak, drivenPeak, 0.0f };
}

// Blends linearly, with 1 fully wet and 0 fully dry: wet 0.8, dry 0.4 and a mix of 0.25 give 0.5.
void QuorvaneEngine::mixDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = mixDryBuffer.getReadPointer (c);
        for (int i = 0; i < len; ++i)
            x[i] = (x[i] - dry[i]) * mixRamp[(size_t) i] + dry[i];
    }
}

// The bypass dry has passed the same latency as the output, so the crossfade is click-free.
// Returns the output peak.
float QuorvaneEngine::crossfadeBypass (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float outputPeak = 0.0f;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = bypassDryBuffer.getReadPointer (c);

        for (int i = 0; i < len; ++i)
        {
            const float o = x[i];
            x[i] = (dry[i] - o) * bypassRamp[(size_t) i] + o;
            // The peak is taken after the crossfade, so under bypass it follows the dry signal
            // that is actually heard.
            outputPeak = std::max (outputPeak, std::abs (x[i]));
        }
    }

    return outputPeak;
}
} // namespace quorvane::reference
