// The real-time DSP: the blocks of the signal chain and the order they run in.
#pragma once

#include "QuorvaneEngine/ChainBlocks.h"
#include "QuorvaneEngine/ClipCurves.h"
#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/DcBlocker.h"
#include "QuorvaneEngine/DeltaMonitor.h"
#include "QuorvaneEngine/DryAligner.h"
#include "QuorvaneEngine/LatencyPlanner.h"
#include "QuorvaneEngine/LevelMatch.h"
#include "QuorvaneEngine/LookaheadLimiter.h"
#include "QuorvaneEngine/LoudnessFeed.h"
#include "QuorvaneEngine/OversampledClipStage.h"
#include "QuorvaneEngine/PeakFeed.h"
#include "QuorvaneEngine/SettingRamps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace quorvane
{
// Input conditioning and dry capture, clip stage (optionally oversampled), DC blocker,
// dry/wet mix, lookahead ceiling limiter, level matching, delta, bypass crossfade, scope feed.
// Everything the audio thread touches is sized in prepare(); process() never allocates.
class QuorvaneEngine
{
public:
    // Blocks are processed in chunks of at most this many samples, so the per-sample
    // setting ramps stay small and in cache whatever block size the host uses.
    static constexpr int maxChunk = 256;
    // A change of the clip stage's rate, anti-aliasing or latency fades from the old stage to
    // the new one over this long, so switching by ear never clicks.
    static constexpr double switchFadeSeconds = 0.03;

    void prepare (double newSampleRate, int samplesPerBlock, int channelCount);
    void reset() noexcept;
    // A plan that changes the clip stage fades to it, once the engine has run since its
    // last reset (before that it applies at once); one asked for during a fade follows when
    // that fade ends. process() applies the plan its settings give in the same way.
    void applyPlan (const LatencyPlan&) noexcept;
    // The host's offline flag: while it is set, a chosen render rate replaces the live one.
    void setOfflineRendering (bool offline) noexcept;
    void process (juce::AudioBuffer<float>& buffer, const ClipperSettings& settings) noexcept;

    // The level-matching gain in use (dB; 0 while match is off), readable from any thread.
    float getMatchGainDb() const noexcept { return levelMatch.getGainDb(); }

    int getLatencySamples() const noexcept { return planner.latency(); }
    // The latency a plan will have once applied: known from prepare() on, readable from any thread.
    int getLatencyFor (const LatencyPlan& p) const noexcept { return planner.latencyOf (p); }
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }
    // What the views read; safe from any thread.
    const PeakFeed& getPeakFeed() const noexcept { return peakFeed; }
    // The K-weighted 100 ms blocks of the input and the processed output; safe from any thread.
    const LoudnessFeed& getLoudnessFeed() const noexcept { return loudnessFeed; }

private:
    // The tests' one way in to the state below (tests/EngineTestAccess.h).
    friend struct EngineTestAccess;

    void beginSwitch (const StagePlan&) noexcept;
    void switchNow (const StagePlan&) noexcept;
    void finishSwitch() noexcept;
    const float* fillSwitchFade (int len) noexcept;
    void catchUpIncomingStage() noexcept;
    // The clip stage in use and, while switching, the one coming in, faded over it.
    void runClipStages (Chunk&) noexcept;
    ClipRamps clipRamps() const noexcept;

    // The chunk through every block of the chain, in order.
    void processChunk (float* const* samples, int channels, int len, const ClipperSettings&) noexcept;

    double sampleRate = 44100.0;
    int maxBlockSize = 512;
    int chunkLength = maxChunk; // the longest chunk processed at once: maxChunk, or less for small blocks
    int numChannels = 2;
    LatencyPlanner planner; // before prepare(), its plan is the one to start with
    std::atomic<bool> prepared { false };
    bool ranSinceReset = false;
    ClipCurve curveInUse = ClipCurve::Velour;

    // Switching: the stage in use fades out while the other, brought up to date from the
    // input's history, fades in.
    ClipStageMode targetMode;
    bool switching = false, pendingSwitch = false;
    StagePlan pending;
    int fadeDone = 0, fadeLength = 1, historyLength = 0;
    std::vector<float> switchFade;
    juce::AudioBuffer<float> incomingBuffer;
    std::array<std::vector<float>, 4> heldRamps; // the clip ramps held while catching up

    // The blocks of the chain (processChunk gives their order) and what they glide.
    SettingRamps ramps;
    InputConditioner inputConditioner;
    DryAligner dryAligner;
    std::array<OversampledClipStage, 2> clipStages;
    int liveStage = 0;
    struct ClipStages final : ChainBlock
    {
        explicit ClipStages (QuorvaneEngine& e) : engine (e) {}
        void process (Chunk& chunk) noexcept override { engine.runClipStages (chunk); }
        QuorvaneEngine& engine;
    } clipStageBlock { *this };
    ClipStageMeter clipStageMeter;
    DcBlocker dcBlocker;
    DryMix dryMix;
    LookaheadLimiter limiter;
    LoudnessFeed loudnessFeed;
    LoudnessFeed::InputTap loudnessOfInput { loudnessFeed };
    LoudnessFeed::OutputTap loudnessOfOutput { loudnessFeed };
    LevelMatch levelMatch;
    DeltaMonitor delta;
    DeltaMonitor::ReferenceTap deltaReference { delta };
    BypassCrossfade bypassCrossfade;
    PeakFeed peakFeed;
};
} // namespace quorvane
