// The engine: preparing the blocks and running a block through them in order.
#include "QuorvaneEngine/QuorvaneEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{
namespace
{
// Inputs are held within 120 dB above full scale: far beyond any real signal, and far
// below where the oversamplers' arithmetic could overflow into infinities and NaNs.
constexpr float inputBound = 1.0e6f;

// The largest magnitude over the channels' first len samples (finite audio only). JUCE's
// vectorised min/max search: a plain running maximum is one dependent step per sample.
float peakMagnitude (const float* const* channelData, int channels, int len) noexcept
{
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (channelData[c], len);
        peak = std::max ({ peak, range.getEnd(), -range.getStart() });
    }
    return peak;
}
} // namespace

void QuorvaneEngine::prepare (double newSampleRate, int samplesPerBlock, int channelCount)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, samplesPerBlock);
    chunkLength = std::min (maxBlockSize, maxChunk);
    numChannels = juce::jlimit (1, maxChannels, channelCount);

    clipStage.prepare (numChannels, maxBlockSize);
    dryAligner.prepare (sampleRate, maxBlockSize, numChannels);
    for (auto* dry : { &mixDryBuffer, &bypassDryBuffer, &deltaReference, &deltaScratch })
    {
        dry->setSize (numChannels, maxBlockSize);
        dry->clear();
    }
    transparentPath.prepare (numChannels, chunkLength);
    deltaAligner.prepare (sampleRate, maxBlockSize, numChannels);
    dcBlocker.prepare (sampleRate, numChannels);
    limiter.prepare (sampleRate, numChannels);
    scopeFeed.prepare (sampleRate);
    loudnessFeed.prepare (sampleRate, chunkLength);

    for (auto* ramp : { &gainRamp, &ceilingRamp, &thresholdRamp, &mixRamp, &truePeakRamp })
        ramp->assign ((size_t) maxBlockSize, 1.0f);
    kneeRamp.assign ((size_t) maxBlockSize, 0.218f);
    for (auto* ramp : { &bypassRamp, &matchRamp, &deltaRamp })
        ramp->assign ((size_t) maxBlockSize, 0.0f);

    for (auto* s : { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother, &mixSmoother, &bypassSmoother,
                     &matchSmoother, &deltaSmoother })
        s->reset (sampleRate, 0.03);
    // The matching gain follows the loudness change with a 1 s time constant, per chunk.
    matchGlidePerChunk = 1.0f - std::exp (-(float) chunkLength / (float) sampleRate);
    truePeakSmoother.reset (sampleRate, 0.02);

    for (int m = 0; m <= OversampledClipStage::maxMode; ++m)
        modeLatencies[(size_t) m].store (clipStage.getLatencyForMode (m) + limiter.getDelay(), std::memory_order_relaxed);

    prepared.store (true, std::memory_order_release);
    applyMode (osMode);
    snapSmoothers = true;
}

void QuorvaneEngine::reset() noexcept
{
    clipStage.reset();
    dryAligner.reset();
    dcBlocker.reset();
    limiter.reset();
    loudnessFeed.reset();
    recentBlocks = {};
    blocksSeen = 0;
    lastBlockCount = loudnessFeed.getWriteCount();
    matchTargetDb = matchCurrentDb = 0.0f;
    matchGainDb.store (0.0f, std::memory_order_relaxed);
    deltaPathRunning = false;
    snapSmoothers = true;
}

void QuorvaneEngine::setOversamplingMode (int mode) noexcept
{
    const int m = juce::jlimit (0, OversampledClipStage::maxMode, mode);
    if (m == osMode)
        return;

    if (isPrepared())
        applyMode (m);
    else
        osMode = m;
}

void QuorvaneEngine::applyMode (int mode) noexcept
{
    osMode = juce::jlimit (0, OversampledClipStage::maxMode, mode);
    clipStage.setMode (osMode);

    // The latencies were taken from the oversamplers once, in prepare().
    latencySamples = getLatencyForMode (osMode);
    dryAligner.setDelays (latencySamples - limiter.getDelay(), limiter.getDelay());
    if (osMode > 0)
        transparentPath.setStages (osMode);
    deltaAligner.setDelays (0, limiter.getDelay());
    deltaPathRunning = false;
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

    const int mode = juce::jlimit (0, OversampledClipStage::maxMode, settings.osMode);
    if (mode != osMode)
        applyMode (mode);

    const float targets[] = {
        decibelsToGain (settings.inputGainDb + settings.driveDb),
        settings.knee,
        decibelsToGain (settings.ceilingDb),
        decibelsToGain (std::min (settings.thresholdDb, 0.0f)),
        settings.mix,
        settings.truePeak ? 1.0f : 0.0f,
        settings.bypass ? 1.0f : 0.0f,
        settings.match ? 1.0f : 0.0f,
        settings.delta ? 1.0f : 0.0f
    };
    Smoother* smoothers[] = { &gainSmoother, &kneeSmoother, &ceilingSmoother, &thresholdSmoother,
                              &mixSmoother, &truePeakSmoother, &bypassSmoother, &matchSmoother, &deltaSmoother };

    for (size_t s = 0; s < std::size (smoothers); ++s)
    {
        if (snapSmoothers)
            smoothers[s]->setCurrentAndTargetValue (targets[s]);
        else
            smoothers[s]->setTargetValue (targets[s]);
    }
    snapSmoothers = false;

    for (int start = 0; start < n; start += chunkLength)
        processChunk (buffer, channels, start, std::min (chunkLength, n - start), settings);
}

void QuorvaneEngine::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                   const ClipperSettings& settings) noexcept
{
    fillRamps (len);
    auto peaks = conditionInputAndCaptureDry (buffer, channels, start, len);

    float* samples[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        samples[c] = buffer.getWritePointer (c, start);
    loudnessFeed.addInput (samples, channels, len);
    prepareDeltaReference (samples, channels, len);

    clipStage.process (buffer, channels, start, len, settings.curve,
                       { gainRamp.data(), thresholdRamp.data(), kneeRamp.data(), ceilingRamp.data() });
    peaks.clipGain = clipStageGain (buffer, channels, start, len);

    for (int c = 0; c < channels; ++c)
        dcBlocker.process (buffer.getWritePointer (c, start), len, c, settings.dcFilter);

    mixDry (buffer, channels, start, len);

    peaks.limiterGain = limiter.process (samples, channels, len, ceilingRamp.data(), thresholdRamp.data(), truePeakRamp.data());

    // Loudness is measured on the processed signal, before the bypass crossfade, so the
    // change it reports holds while the user listens to the dry signal.
    loudnessFeed.addOutput (samples, channels, len);
    updateMatchTarget();
    applyMatch (samples, channels, len);
    applyDelta (samples, channels, len);

    peaks.outputPeak = crossfadeBypass (buffer, channels, start, len);
    scopeFeed.add (peaks, len);
}

void QuorvaneEngine::fillRamps (int len) noexcept
{
    // A setting at rest costs one fill; only a gliding one is stepped sample by sample.
    const std::pair<Smoother*, std::vector<float>*> ramps[] = {
        { &gainSmoother, &gainRamp },         { &kneeSmoother, &kneeRamp },   { &ceilingSmoother, &ceilingRamp },
        { &thresholdSmoother, &thresholdRamp }, { &mixSmoother, &mixRamp },   { &truePeakSmoother, &truePeakRamp },
        { &bypassSmoother, &bypassRamp },     { &matchSmoother, &matchRamp }, { &deltaSmoother, &deltaRamp },
    };
    for (const auto& [smoother, ramp] : ramps)
    {
        auto* values = ramp->data();
        if (! smoother->isSmoothing())
            std::fill (values, values + len, smoother->getTargetValue());
        else
            for (int i = 0; i < len; ++i)
                values[i] = smoother->getNextValue();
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
            drivenPeak = std::max (drivenPeak, a * gainRamp[(size_t) i]);
        }

        dryAligner.process (c, x, mixDryBuffer.getWritePointer (c), bypassDryBuffer.getWritePointer (c), len);
    }

    return { inputPeak, drivenPeak, 0.0f };
}

// How far the clip stage pulled the chunk's peak down: its output peak (the ceiling taken
// out) over the driven input's, both as they line up at its output. The input side is the
// dry copy delayed by the oversampling filters (the one the mix uses) times the drive; the
// undelayed input would count the filters' delay as reduction at every onset and ending.
float QuorvaneEngine::clipStageGain (const juce::AudioBuffer<float>& buffer, int channels, int start, int len) const noexcept
{
    const float* chunk[maxChannels] {};
    const float* dry[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        chunk[c] = buffer.getReadPointer (c, start);
        dry[c] = mixDryBuffer.getReadPointer (c);
    }
    const float clippedPeak = peakMagnitude (chunk, channels, len);
    const float drivenPeak = drivenPeakOf (dry, channels, len);

    const float ceiling = ceilingRamp[(size_t) (len - 1)];
    if (! (drivenPeak > 1.0e-6f) || ! (ceiling > 0.0f))
        return 1.0f;
    return std::clamp (clippedPeak / (ceiling * drivenPeak), 0.0f, 1.0f);
}

// The peak of the input times the drive ramp: one vectorised search while the drive rests.
float QuorvaneEngine::drivenPeakOf (const float* const* input, int channels, int len) const noexcept
{
    if (gainRamp[0] == gainRamp[(size_t) (len - 1)])
        return peakMagnitude (input, channels, len) * gainRamp[0];

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            peak = std::max (peak, std::abs (input[c][i]) * gainRamp[(size_t) i]);
    return peak;
}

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

// Level matching: the gain that undoes the short-term loudness change (output minus input
// over the last 3 s, or over what there is of it from the first 400 ms on), held while
// either side is below the gate, within +-24 dB.
void QuorvaneEngine::updateMatchTarget() noexcept
{
    const uint32_t count = loudnessFeed.getWriteCount();
    if (count == lastBlockCount)
        return;
    lastBlockCount = count;
    recentBlocks[(size_t) (blocksSeen++ % (uint32_t) recentBlocks.size())] = loudnessFeed.lastPublished();
    if (blocksSeen < (uint32_t) LoudnessFeed::momentaryBlocks)
        return;

    double in = 0.0, out = 0.0;
    for (const auto& b : recentBlocks) // blocks not yet seen are zero
    {
        in += b.input;
        out += b.output;
    }
    // -70 LUFS, the absolute gate, as a sum of mean squares over the blocks seen.
    const auto blocks = (double) std::min (blocksSeen, (uint32_t) recentBlocks.size());
    const double gate = blocks * LoudnessFeed::absoluteGate;
    if (in > gate && out > gate)
        matchTargetDb = std::clamp ((float) (-10.0 * std::log10 (out / in)), -matchRangeDb, matchRangeDb);
}

// The processed output scaled by the matching gain, faded in and out like bypass. Raising the
// level never lifts a chunk's peak over the ceiling: the gain is held to what the peak allows.
void QuorvaneEngine::applyMatch (float* const* samples, int channels, int len) noexcept
{
    const float fromDb = matchCurrentDb;
    matchCurrentDb += (matchTargetDb - matchCurrentDb) * matchGlidePerChunk * (float) len / (float) chunkLength;
    const float on = matchRamp[(size_t) (len - 1)];
    matchGainDb.store (on * matchCurrentDb, std::memory_order_relaxed);

    if (matchRamp[0] == 0.0f && on == 0.0f)
        return;

    const float peak = peakMagnitude (samples, channels, len);
    const auto last = (size_t) (len - 1);
    const float level = ceilingRamp[last] * thresholdRamp[last] * (1.0f - LookaheadLimiter::truePeakMargin * truePeakRamp[last]);
    const float allowed = peak > 0.0f ? std::max (1.0f, level / peak) : std::numeric_limits<float>::max();

    const float from = decibelsToGain (fromDb), to = decibelsToGain (matchCurrentDb);
    const float step = (to - from) / (float) len;
    for (int i = 0; i < len; ++i)
    {
        const float g = std::min (1.0f + matchRamp[(size_t) i] * (from + step * (float) (i + 1) - 1.0f), allowed);
        for (int c = 0; c < channels; ++c)
            samples[c][i] *= g;
    }
}

// The delta's dry reference, taken before the clip stage works in place. At 1x the bypass dry
// serves; oversampled, the dry goes through the same up- and downsampling filters and the
// limiter's delay, so a signal the clipper leaves alone cancels to the last bit.
void QuorvaneEngine::prepareDeltaReference (const float* const* input, int channels, int len) noexcept
{
    const bool audible = deltaRamp[0] > 0.0f || deltaRamp[(size_t) (len - 1)] > 0.0f;
    if (! audible || osMode == 0)
    {
        deltaPathRunning = false;
        return;
    }
    if (! deltaPathRunning)
    {
        transparentPath.reset();
        deltaAligner.reset();
        deltaPathRunning = true;
    }

    transparentPath.up (input, channels, len);
    float* filtered[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        filtered[c] = deltaScratch.getWritePointer (c);
    transparentPath.down (filtered, channels, len);
    for (int c = 0; c < channels; ++c)
        deltaAligner.process (c, filtered[c], filtered[c], deltaReference.getWritePointer (c), len);
}

void QuorvaneEngine::applyDelta (float* const* samples, int channels, int len) noexcept
{
    if (deltaRamp[0] == 0.0f && deltaRamp[(size_t) (len - 1)] == 0.0f)
        return;

    const auto& reference = osMode == 0 ? bypassDryBuffer : deltaReference;
    for (int c = 0; c < channels; ++c)
    {
        const auto* dry = reference.getReadPointer (c);
        for (int i = 0; i < len; ++i)
            samples[c][i] -= deltaRamp[(size_t) i] * dry[i];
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
            outputPeak = std::max (outputPeak, std::abs (x[i]));
        }
    }

    return outputPeak;
}
} // namespace quorvane
