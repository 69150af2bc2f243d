// The latency plan and its one keeper: which rate the clip stage runs at, what latency that
// gives the chain, and what a change of plan asks of the stage and the dry paths.
#pragma once

#include "QuorvaneEngine/ClipperSettings.h"
#include "QuorvaneEngine/OversampledClipStage.h"

#include <array>
#include <atomic>

namespace quorvane
{
// What fixes the chain's latency: the live oversampling mode, the render rate chosen and
// anti-aliasing. While a render rate is chosen, live playback is held at its latency, so a
// host that renders offline gets the same latency it compensated while playing.
struct LatencyPlan
{
    int oversampling = defaultSettings.oversampling;             // 0..3
    int renderOversampling = defaultSettings.renderOversampling; // 0 = as live, 1 = 16x, 2 = 32x
    bool antiAlias = defaultSettings.antiAlias;

    bool operator== (const LatencyPlan& o) const noexcept
    {
        return oversampling == o.oversampling && renderOversampling == o.renderOversampling && antiAlias == o.antiAlias;
    }
    bool operator!= (const LatencyPlan& o) const noexcept { return ! (*this == o); }
};
LatencyPlan latencyPlanOf (const ClipperSettings&) noexcept;

// What a plan asks of the chain: the clip stage's mode, its latency beyond its oversampler's
// (padding up to a render rate's), and the latency of the stage as a whole.
struct StagePlan
{
    ClipStageMode mode;
    int extraDelay = 0;
    int stageLatency = 0;
};

// Holds the plan in use and the host's offline flag, and knows every plan's latency from the
// oversamplers' latencies and the limiter's delay, learnt in prepare().
class LatencyPlanner
{
public:
    void prepare (const OversampledClipStage& anyStage, int limiterDelay) noexcept;
    // Takes a plan (held within range); true if it differs from the one in use.
    bool take (const LatencyPlan&) noexcept;
    // While rendering offline a chosen render rate replaces the live one; true if it changed.
    bool setOffline (bool offline) noexcept;

    const LatencyPlan& plan() const noexcept { return inUse; }
    StagePlan stagePlan() const noexcept;
    // The chain's latency with the plan in use: 0 before prepare().
    int latency() const noexcept { return latencySamples; }
    // The latency a plan will have once taken; readable from any thread once prepared.
    int latencyOf (const LatencyPlan&) const noexcept;

private:
    int oversamplerLatency (int mode) const noexcept { return oversamplerLatencies[(size_t) mode].load (std::memory_order_relaxed); }

    LatencyPlan inUse;
    bool offline = false, prepared = false;
    int latencySamples = 0;
    std::array<std::atomic<int>, OversampledClipStage::maxMode + 1> oversamplerLatencies {};
    std::atomic<int> limiterDelay { 0 };
};
} // namespace quorvane
