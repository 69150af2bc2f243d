// Plans, their latencies and what they ask of the clip stage.
#include "QuorvaneEngine/LatencyPlanner.h"

namespace quorvane
{
namespace
{
LatencyPlan clamped (const LatencyPlan& p) noexcept
{
    return { juce::jlimit (0, OversampledClipStage::maxLiveMode, p.oversampling), juce::jlimit (0, 2, p.renderOversampling),
             p.antiAlias };
}

// The clip stage's mode that sets the latency: a chosen render rate's, else the live one.
int latencyModeOf (const LatencyPlan& p) noexcept
{
    return p.renderOversampling > 0 ? OversampledClipStage::maxLiveMode + p.renderOversampling : p.oversampling;
}
} // namespace

LatencyPlan latencyPlanOf (const ClipperSettings& s) noexcept
{
    return clamped ({ s.oversampling, s.renderOversampling, s.antiAlias });
}

void LatencyPlanner::prepare (const OversampledClipStage& anyStage, int delay) noexcept
{
    for (int m = 0; m <= OversampledClipStage::maxMode; ++m)
        oversamplerLatencies[(size_t) m].store (anyStage.getLatencyForMode (m), std::memory_order_relaxed);
    limiterDelay.store (delay, std::memory_order_relaxed);
    prepared = true;
    latencySamples = latencyOf (inUse);
}

bool LatencyPlanner::take (const LatencyPlan& requested) noexcept
{
    const auto next = clamped (requested);
    const bool changed = next != inUse;
    inUse = next;
    latencySamples = prepared ? latencyOf (inUse) : 0;
    return changed;
}

bool LatencyPlanner::setOffline (bool isOffline) noexcept
{
    const bool changed = isOffline != offline;
    offline = isOffline;
    return changed;
}

int LatencyPlanner::latencyOf (const LatencyPlan& p) const noexcept
{
    return oversamplerLatency (latencyModeOf (clamped (p))) + (p.antiAlias ? OversampledClipStage::antiAliasDelay : 0)
           + limiterDelay.load (std::memory_order_relaxed);
}

// The dry paths and the delta reference follow the clip stage's latency; a render rate chosen
// for later pads live playback to its latency.
StagePlan LatencyPlanner::stagePlan() const noexcept
{
    const int latencyMode = latencyModeOf (inUse);
    const int running = offline ? latencyMode : inUse.oversampling;

    StagePlan s;
    s.mode = { running, inUse.antiAlias, oversamplerLatency (latencyMode) - oversamplerLatency (running) };
    s.stageLatency = latencyOf (inUse) - limiterDelay.load (std::memory_order_relaxed);
    s.extraDelay = s.stageLatency - oversamplerLatency (running);
    return s;
}
} // namespace quorvane
