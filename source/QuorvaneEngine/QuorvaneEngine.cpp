// The engine: preparing the blocks and running a block through them in order.
#include "QuorvaneEngine/QuorvaneEngine.h"
#include "QuorvaneEngine/PeakMagnitude.h"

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

} // namespace

void QuorvaneEngine::prepare (double newSampleRate, int samplesPerBlock, int channelCount)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, samplesPerBlock);
    chunkLength = std::min (maxBlockSize, maxChunk);
    numChannels = juce::jlimit (1, maxChannels, channelCount);

    // Every block sees one chunk at a time.
    const Setup setup { sampleRate, chunkLength, numChannels, planner.plan().oversampling };
    ramps.prepare (setup);
    dryAligner.prepare (setup);
    ranSinceReset = false;
    for (auto* buffer : { &mixDryBuffer, &bypassDryBuffer, &incomingBuffer, &dryScratch })
    {
        buffer->setSize (numChannels, chunkLength);
        buffer->clear();
    }
    for (auto& stage : clipStages)
        stage.prepare (setup);
    dcBlocker.prepare (setup);
    limiter.prepare (setup);
    loudnessFeed.prepare (setup);
    levelMatch.prepare (setup);
    delta.prepare (setup);
    peakFeed.prepare (setup);

    planner.prepare (clipStages[0], limiter.getDelay());

    // A stage's memory: its filters span twice their latency, and it may be padded by as much.
    const int longest = clipStages[0].getLatencyForMode (OversampledClipStage::maxMode) + OversampledClipStage::antiAliasDelay;
    historyLength = std::min (3 * longest + 64, DryAligner::maxOversamplerDelay - chunkLength);
    historyBuffer.setSize (numChannels, DryAligner::maxOversamplerDelay);
    for (auto& held : heldRamps)
        held.assign ((size_t) chunkLength, 0.0f);
    switchFade.assign ((size_t) chunkLength, 0.0f);
    fadeLength = std::max (1, (int) std::lround (switchFadeSeconds * sampleRate));

    prepared.store (true, std::memory_order_release);
    switchNow (planner.stagePlan());
}

void QuorvaneEngine::reset() noexcept
{
    if (switching || pendingSwitch)
        switchNow (planner.stagePlan());
    for (auto& stage : clipStages)
        stage.reset();
    dryAligner.reset();
    dcBlocker.reset();
    limiter.reset();
    loudnessFeed.reset();
    levelMatch.reset (loudnessFeed);
    delta.reset();
    ramps.snapOnNextTargets();
    ranSinceReset = false;
}

void QuorvaneEngine::setOfflineRendering (bool isOffline) noexcept
{
    if (planner.setOffline (isOffline) && isPrepared())
        applyPlan (planner.plan());
}

void QuorvaneEngine::applyPlan (const LatencyPlan& requested) noexcept
{
    planner.take (requested);
    if (! isPrepared())
        return;

    const auto next = planner.stagePlan();
    if (! ranSinceReset)
        switchNow (next);
    else if (switching)
    {
        pending = next;
        pendingSwitch = true;
    }
    else if (next.mode != targetMode)
        beginSwitch (next);
}

// Nothing to fade from: the stage, the dry paths and the delta reference start afresh.
void QuorvaneEngine::switchNow (const StagePlan& next) noexcept
{
    switching = pendingSwitch = false;
    targetMode = next.mode;
    clipStages[(size_t) liveStage].setMode (next.mode);
    dryAligner.setDelays (next.stageLatency, limiter.getDelay());
    delta.setMode (next.mode.mode, next.extraDelay, limiter.getDelay());
}

void QuorvaneEngine::beginSwitch (const StagePlan& next) noexcept
{
    targetMode = next.mode;
    clipStages[(size_t) (liveStage ^ 1)].setMode (next.mode);
    catchUpIncomingStage();
    dryAligner.beginSwitch (next.stageLatency);
    delta.beginSwitch (next.mode.mode, next.extraDelay);
    switching = true;
    fadeDone = 0;
}

void QuorvaneEngine::finishSwitch() noexcept
{
    liveStage ^= 1;
    switching = false;
    dryAligner.endSwitch();
    delta.endSwitch();
    if (pendingSwitch)
    {
        pendingSwitch = false;
        if (pending.mode != targetMode)
            beginSwitch (pending);
    }
}

// The clip ramps as they stand, held for a run of history.
ClipRamps QuorvaneEngine::clipRamps() const noexcept
{
    return { ramps[Glide::gain], ramps[Glide::threshold], ramps[Glide::knee], ramps[Glide::ceiling] };
}

// Runs the input's recent history through the incoming stage, so that it joins with the
// output it would have given had it been running all along.
void QuorvaneEngine::catchUpIncomingStage() noexcept
{
    const Glide held[] = { Glide::gain, Glide::threshold, Glide::knee, Glide::ceiling };
    for (size_t g = 0; g < heldRamps.size(); ++g)
        std::fill (heldRamps[g].begin(), heldRamps[g].end(), ramps.at (held[g], 0));
    const ClipRamps heldClipRamps { heldRamps[0].data(), heldRamps[1].data(), heldRamps[2].data(), heldRamps[3].data() };

    auto& incoming = clipStages[(size_t) (liveStage ^ 1)];
    for (int done = 0; done < historyLength;)
    {
        const int len = std::min (chunkLength, historyLength - done);
        for (int c = 0; c < numChannels; ++c)
            dryAligner.recentInput (c, incomingBuffer.getWritePointer (c), len, historyLength - done - len);
        incoming.process (incomingBuffer, numChannels, 0, len, curveInUse, heldClipRamps);
        done += len;
    }
}

// Delta coming on, or switching while on: its paths catch up on the input before this chunk.
void QuorvaneEngine::catchUpDelta (int channels, int len) noexcept
{
    const int length = delta.historyLength();
    const float* history[maxChannels] {};
    for (int c = 0; c < channels; ++c)
    {
        dryAligner.recentInput (c, historyBuffer.getWritePointer (c), length, len);
        history[c] = historyBuffer.getReadPointer (c);
    }
    delta.catchUp (history, channels);
}

const float* QuorvaneEngine::fillSwitchFade (int len) noexcept
{
    if (! switching)
        return nullptr;
    for (int i = 0; i < len; ++i)
        switchFade[(size_t) i] = std::min (1.0f, (float) (fadeDone + i + 1) / (float) fadeLength);
    fadeDone += len;
    return switchFade.data();
}

//==============================================================================
void QuorvaneEngine::process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (numChannels, buffer.getNumChannels());

    if (! isPrepared() || n < 1 || channels < 1)
        return;

    ramps.setTargets (settings);
    curveInUse = settings.curve;
    const auto requested = latencyPlanOf (settings);
    if (requested != planner.plan())
        applyPlan (requested);

    for (int start = 0; start < n; start += chunkLength)
        processChunk (buffer, channels, start, std::min (chunkLength, n - start), settings);
    ranSinceReset = true;
}

void QuorvaneEngine::runClipStages (juce::AudioBuffer<float>& buffer, int channels, int start, int len, ClipCurve curve,
                                    const float* fade) noexcept
{
    const auto clip = clipRamps();
    if (fade == nullptr)
    {
        clipStages[(size_t) liveStage].process (buffer, channels, start, len, curve, clip);
        return;
    }

    for (int c = 0; c < channels; ++c)
        incomingBuffer.copyFrom (c, 0, buffer, c, start, len);
    clipStages[(size_t) liveStage].process (buffer, channels, start, len, curve, clip);
    clipStages[(size_t) (liveStage ^ 1)].process (incomingBuffer, channels, 0, len, curve, clip);
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* in = incomingBuffer.getReadPointer (c);
        for (int i = 0; i < len; ++i)
            x[i] += fade[i] * (in[i] - x[i]);
    }
}

void QuorvaneEngine::processChunk (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                   const ClipperSettings& settings) noexcept
{
    ramps.fill (len);
    const float* fade = fillSwitchFade (len);
    auto peaks = conditionInputAndCaptureDry (buffer, channels, start, len, fade);

    float* samples[maxChannels] {};
    for (int c = 0; c < channels; ++c)
        samples[c] = buffer.getWritePointer (c, start);
    loudnessFeed.addInput (samples, channels, len);
    if (delta.needsHistory (ramps[Glide::delta], len))
        catchUpDelta (channels, len);
    delta.captureReference (samples, channels, len, ramps[Glide::delta], fade);

    runClipStages (buffer, channels, start, len, settings.curve, fade);
    peaks.clipGain = clipStageGain (buffer, channels, start, len);

    for (int c = 0; c < channels; ++c)
        dcBlocker.process (buffer.getWritePointer (c, start), len, c, settings.dcFilter);

    mixDry (buffer, channels, start, len);

    peaks.limiterGain = limiter.process (samples, channels, len, ramps[Glide::ceiling], ramps[Glide::threshold], ramps[Glide::truePeak]);

    // Loudness is measured on the processed signal, before the bypass crossfade, so the
    // change it reports holds while the user listens to the dry signal.
    loudnessFeed.addOutput (samples, channels, len);
    levelMatch.process (loudnessFeed, samples, channels, len, ramps[Glide::match], matchLevel (len));
    delta.process (samples, channels, len, ramps[Glide::delta]);

    peaks.outputPeak = crossfadeBypass (buffer, channels, start, len);
    peakFeed.add (peaks, len);

    if (switching && fadeDone >= fadeLength)
        finishSwitch();
}

PeakFrame QuorvaneEngine::conditionInputAndCaptureDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len,
                                                        const float* fade) noexcept
{
    float inputPeak = 0.0f, drivenPeak = 0.0f;
    const float* gain = ramps[Glide::gain];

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
            drivenPeak = std::max (drivenPeak, a * gain[i]);
        }

        dryAligner.process (c, x, mixDryBuffer.getWritePointer (c), bypassDryBuffer.getWritePointer (c), len, fade,
                            dryScratch.getWritePointer (c));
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

    const float ceiling = ramps.at (Glide::ceiling, len - 1);
    if (! (drivenPeak > 1.0e-6f) || ! (ceiling > 0.0f))
        return 1.0f;
    return std::clamp (clippedPeak / (ceiling * drivenPeak), 0.0f, 1.0f);
}

// The peak of the input times the drive ramp: one vectorised search while the drive rests.
float QuorvaneEngine::drivenPeakOf (const float* const* input, int channels, int len) const noexcept
{
    const float* gain = ramps[Glide::gain];
    if (gain[0] == gain[len - 1])
        return peakMagnitude (input, channels, len) * gain[0];

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < len; ++i)
            peak = std::max (peak, std::abs (input[c][i]) * gain[i]);
    return peak;
}

void QuorvaneEngine::mixDry (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    const float* mix = ramps[Glide::mix];
    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = mixDryBuffer.getReadPointer (c);
        for (int i = 0; i < len; ++i)
            x[i] = (x[i] - dry[i]) * mix[i] + dry[i];
    }
}

// The level the matching gain may lift the output's peak to: the limiter's own, with its
// true-peak margin while true peak is on.
float QuorvaneEngine::matchLevel (int len) const noexcept
{
    const int last = len - 1;
    return ramps.at (Glide::ceiling, last) * ramps.at (Glide::threshold, last)
           * (1.0f - LookaheadLimiter::truePeakMargin * ramps.at (Glide::truePeak, last));
}

// The bypass dry has passed the same latency as the output, so the crossfade is click-free.
// Returns the output peak.
float QuorvaneEngine::crossfadeBypass (juce::AudioBuffer<float>& buffer, int channels, int start, int len) noexcept
{
    float outputPeak = 0.0f;
    const float* bypass = ramps[Glide::bypass];

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c, start);
        const auto* dry = bypassDryBuffer.getReadPointer (c);

        for (int i = 0; i < len; ++i)
        {
            const float o = x[i];
            x[i] = (dry[i] - o) * bypass[i] + o;
            outputPeak = std::max (outputPeak, std::abs (x[i]));
        }
    }

    return outputPeak;
}
} // namespace quorvane
