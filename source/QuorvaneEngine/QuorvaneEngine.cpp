// The engine: preparing the blocks and running a block through them in order.
#include "QuorvaneEngine/QuorvaneEngine.h"
#include "QuorvaneEngine/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane
{

// Sizes everything for chunks rather than host blocks, and ends in switchNow(), so the stage, the
// dry paths and the delta reference start on the planner's current plan with no fade.
void QuorvaneEngine::prepare (double newSampleRate, int samplesPerBlock, int channelCount)
{
    // A rate of zero, below zero, NaN or infinity falls back to 44100, since the fade length is
    // worked out from it.
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    maxBlockSize = std::max (1, samplesPerBlock);
    // A host block of 512 gives chunks of 256, one of 64 gives chunks of 64, and one of 0 counts
    // as 1, so process() always advances.
    chunkLength = std::min (maxBlockSize, maxChunk);
    numChannels = juce::jlimit (1, maxChannels, channelCount);

    // Every block sees one chunk at a time.
    const Setup setup { sampleRate, chunkLength, numChannels, planner.plan().oversampling };
    ramps.prepare (setup);
    dryAligner.prepare (setup);
    ranSinceReset = false;
    incomingBuffer.setSize (numChannels, chunkLength);
    incomingBuffer.clear();
    for (auto& stage : clipStages)
        stage.prepare (setup);
    dcBlocker.prepare (setup);
    limiter.prepare (setup);
    loudnessFeed.prepare (setup);
    levelMatch.prepare (setup);
    delta.prepare (setup);
    peakFeed.prepare (setup);

    // Has to follow the preparation of both the stages and the limiter, whose latencies it takes.
    planner.prepare (clipStages[0], limiter.getDelay());

    // A stage's memory: its filters span twice their latency, and it may be padded by as much.
    const int longest = clipStages[0].getLatencyForMode (OversampledClipStage::maxMode) + OversampledClipStage::antiAliasDelay;
    // With a longest latency of 100 samples this asks for 364; the cap leaves room for one chunk
    // within the dry aligner's maximum delay.
    historyLength = std::min (3 * longest + 64, DryAligner::maxOversamplerDelay - chunkLength);
    for (auto& held : heldRamps)
        held.assign ((size_t) chunkLength, 0.0f);
    switchFade.assign ((size_t) chunkLength, 0.0f);
    // At 48 kHz the 0.03 s fade is 1440 samples; the minimum of 1 keeps the division in
    // fillSwitchFade() valid.
    fadeLength = std::max (1, (int) std::lround (switchFadeSeconds * sampleRate));

    // The release store pairs with the acquire load in isPrepared(), so a thread that sees true
    // also sees the sizes set above.
    prepared.store (true, std::memory_order_release);
    switchNow (planner.stagePlan());
}

void QuorvaneEngine::reset() noexcept
{
    // An unfinished fade is dropped by giving the live stage the planner's newest plan, which
    // already includes a request still waiting.
    if (switching || pendingSwitch)
        switchNow (planner.stagePlan());
    for (auto& stage : clipStages)
        stage.reset();
    dryAligner.reset();
    dcBlocker.reset();
    limiter.reset();
    loudnessFeed.reset();
    levelMatch.reset();
    delta.reset();
    ramps.snapOnNextTargets();
    ranSinceReset = false;
}

void QuorvaneEngine::setOfflineRendering (bool isOffline) noexcept
{
    // The planner is told first, prepared or not, so a flag set early still counts when prepare()
    // asks for the stage plan.
    if (planner.setOffline (isOffline) && isPrepared())
        applyPlan (planner.plan());
}

void QuorvaneEngine::applyPlan (const LatencyPlan& requested) noexcept
{
    // Taken before the prepared check, so a plan that arrives early is the one prepare() starts
    // with.
    planner.take (requested);
    if (! isPrepared())
        return;

    const auto next = planner.stagePlan();
    if (! ranSinceReset)
        switchNow (next);
    else if (switching)
    {
        // Only the newest request is kept: a later one during the same fade overwrites it.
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
    // The index ^ 1 picks the idle stage. setMode() clears its filters, so the catch-up has to
    // come after it.
    clipStages[(size_t) (liveStage ^ 1)].setMode (next.mode);
    catchUpIncomingStage();
    dryAligner.beginSwitch (next.stageLatency);
    delta.beginSwitch (next.mode.mode, next.extraDelay);
    switching = true;
    fadeDone = 0;
}

void QuorvaneEngine::finishSwitch() noexcept
{
    // The stage that faded in becomes the live one; this runs between chunks, so both stages keep
    // their roles for a whole chunk.
    liveStage ^= 1;
    switching = false;
    dryAligner.endSwitch();
    delta.endSwitch();
    if (pendingSwitch)
    {
        pendingSwitch = false;
        // Compared with the mode just reached: going A to B and back to A within one fade starts a
        // second fade, while asking for B again starts none.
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
    // Each ramp's value at index 0 fills a whole chunk, because the stage reads one value per
    // base-rate sample.
    for (size_t g = 0; g < heldRamps.size(); ++g)
        std::fill (heldRamps[g].begin(), heldRamps[g].end(), ramps.at (held[g], 0));
    const ClipRamps heldClipRamps { heldRamps[0].data(), heldRamps[1].data(), heldRamps[2].data(), heldRamps[3].data() };

    auto& incoming = clipStages[(size_t) (liveStage ^ 1)];
    for (int done = 0; done < historyLength;)
    {
        const int len = std::min (chunkLength, historyLength - done);
        // The last argument is how many newer samples remain after this piece. A history of 600 in
        // chunks of 256 runs as 256, 256 and 88, with 344, 88 and 0 remaining, so the stage hears
        // it oldest first.
        for (int c = 0; c < numChannels; ++c)
            dryAligner.recentInput (c, incomingBuffer.getWritePointer (c), len, historyLength - done - len);
        // The output is discarded; the run is only for the state it leaves in the stage's filters
        // and delay lines.
        incoming.process (incomingBuffer, numChannels, 0, len, curveInUse, heldClipRamps);
        done += len;
    }
}

// Call once per chunk, as it advances fadeDone. Null means no switch is running, which
// runClipStages() takes as its cue to run one stage.
const float* QuorvaneEngine::fillSwitchFade (int len) noexcept
{
    if (! switching)
        return nullptr;
    // The + 1 makes the fade end on exactly 1. With 1440 samples in chunks of 256, the sixth chunk
    // reaches 1 after 160 samples and holds it for the other 96.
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

    // Targets and curve are set before the plan, because applying it may run the catch-up, which
    // reads both.
    ramps.setTargets (settings);
    curveInUse = settings.curve;
    const auto requested = latencyPlanOf (settings);
    if (requested != planner.plan())
        applyPlan (requested);

    for (int start = 0; start < n; start += chunkLength)
    {
        float* samples[maxChannels] {};
        for (int c = 0; c < channels; ++c)
            samples[c] = buffer.getWritePointer (c, start);
        processChunk (samples, channels, std::min (chunkLength, n - start), settings);
    }
    // Set only after the chunks, so a plan arriving with the first block after a reset is applied
    // at once.
    ranSinceReset = true;
}

void QuorvaneEngine::runClipStages (Chunk& chunk) noexcept
{
    const int channels = chunk.channels, len = chunk.length;
    juce::AudioBuffer<float> samples (chunk.samples, channels, len); // a view: nothing is copied
    const auto clip = clipRamps();
    const auto curve = chunk.settings.curve;
    const float* fade = chunk.switchFade;
    if (fade == nullptr)
    {
        clipStages[(size_t) liveStage].process (samples, channels, 0, len, curve, clip);
        return;
    }

    // The incoming stage takes the input as it was before the live one worked on it in place.
    for (int c = 0; c < channels; ++c)
        incomingBuffer.copyFrom (c, 0, chunk.samples[c], len);
    clipStages[(size_t) liveStage].process (samples, channels, 0, len, curve, clip);
    clipStages[(size_t) (liveStage ^ 1)].process (incomingBuffer, channels, 0, len, curve, clip);
    for (int c = 0; c < channels; ++c)
    {
        auto* x = chunk.samples[c];
        const auto* in = incomingBuffer.getReadPointer (c);
        // A linear crossfade in place: live 0.8, incoming 0.4 and fade 0.25 give 0.7.
        for (int i = 0; i < len; ++i)
            x[i] += fade[i] * (in[i] - x[i]);
    }
}

void QuorvaneEngine::processChunk (float* const* samples, int channels, int len, const ClipperSettings& settings) noexcept
{
    ramps.fill (len);
    Chunk chunk { samples, channels, len, settings, ramps, fillSwitchFade (len), dryAligner };
    // The order is part of the result: the dry aligner and the input loudness tap need the samples
    // before the clip stage overwrites them, and the peak feed comes last because it publishes the
    // peaks earlier blocks left on the chunk.
    ChainBlock* const chain[] = { &inputConditioner, &dryAligner,  &loudnessOfInput, &deltaReference,   &clipStageBlock,
                                  &clipStageMeter,   &dcBlocker,   &dryMix,          &limiter,          &loudnessOfOutput,
                                  &levelMatch,       &delta,       &bypassCrossfade, &peakFeed };
    for (auto* block : chain)
        block->process (chunk);

    if (switching && fadeDone >= fadeLength)
        finishSwitch();
}
} // namespace quorvane
