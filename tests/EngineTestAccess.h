// The engine's state the tests look at: its one door into the private members.
#pragma once

#include "QuorvaneEngine/QuorvaneEngine.h"

namespace quorvane
{
struct EngineTestAccess
{
    const QuorvaneEngine& engine;

    const LookaheadLimiter& limiter() const { return engine.limiter; }
    const DcBlocker& dcBlocker() const { return engine.dcBlocker; }
    int channels() const { return engine.numChannels; }
    const LatencyPlan& plan() const { return engine.planner.plan(); }
    // The clip stage's mode in use, or being faded to (16x and 32x only while rendering offline).
    const ClipStageMode& clipStageMode() const { return engine.targetMode; }
    // The clip stage's latency: its oversampler's, anti-aliasing's sample and any padding.
    int clipStageLatency() const { return engine.getLatencySamples() - engine.limiter.getDelay(); }
    // The feed the engine writes, for tests that move its counter to the edge of its range.
    static PeakFeed& writablePeakFeed (QuorvaneEngine& e) { return e.peakFeed; }
};

// Usage: inside (engine).limiter()
inline EngineTestAccess inside (const QuorvaneEngine& engine)
{
    return { engine };
}

inline PeakFeed& writablePeakFeed (QuorvaneEngine& engine)
{
    return EngineTestAccess::writablePeakFeed (engine);
}
} // namespace quorvane
