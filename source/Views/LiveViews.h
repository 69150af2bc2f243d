// The four live views together: what they read, and one frame tick for all of them.
#pragma once

#include "Views/CurveView.h"
#include "Views/MeterView.h"
#include "Views/ReductionColumn.h"
#include "Views/ScopeView.h"

#include <array>
#include <functional>

namespace views
{
// What the live views read: the engine's feeds, the parameters, the two parameters the
// scope's lines edit, and the level-matching gain in use.
struct LiveSources
{
    const quorvane::PeakFeed& scope;
    const quorvane::LoudnessFeed& loudness;
    const quorvane::ParameterReader& parameters;
    ScopeView::EditableLines lines;
    std::function<float()> matchGainDb;
};

// The scope, the meters, the transfer display and the reduction column, driven by their
// owner's one timer (fewer wake-ups while idle) through tick().
class LiveViews
{
public:
    explicit LiveViews (const LiveSources& sources)
        : scope (sources.scope, sources.parameters, sources.lines),
          meters (sources.scope, sources.parameters),
          curve (sources.scope, sources.parameters),
          reduction (sources.scope, sources.loudness, &sources.parameters.value (quorvane::Param::match), sources.matchGainDb)
    {
        scope.useSharedTimer();
        meters.useSharedTimer();
        curve.useSharedTimer();
        reduction.useSharedTimer();
    }

    // One frame: every view reads what its feeds published. True when any has something
    // new to show.
    bool tick()
    {
        const int before = repaintRequests();
        scope.timerCallback();
        meters.timerCallback();
        curve.timerCallback();
        reduction.timerCallback();
        return repaintRequests() != before;
    }

    // Under the bypass veil the display panel's views hold still (they show the processing,
    // which is not what plays); the meter strip below it stays live.
    void holdDisplayStill (bool hold)
    {
        scope.holdStill (hold);
        curve.holdStill (hold);
        reduction.holdStill (hold);
        // With nothing else moving, every frame would be a window repaint for the meters
        // alone: they show every other tick, at 30 frames a second, ballistics unchanged.
        meters.showEveryOtherTick (hold);
    }

    // Gives each view its piece of the owner's background: `canvas` holds `canvasComponent`
    // at `scale` device pixels a unit.
    void useBackdrop (const juce::Image& canvas, float scale, const juce::Component& canvasComponent)
    {
        auto give = [&] (juce::Component& view, Backdrop& backdrop)
        { backdrop.use (canvas, scale, canvasComponent.getLocalPoint (&view, juce::Point<float>())); };
        give (scope, scope.backdrop);
        give (meters, meters.backdrop);
        give (curve, curve.backdrop);
        give (reduction, reduction.backdrop);
    }

    std::array<juce::Component*, 4> all() noexcept { return { &scope, &meters, &curve, &reduction }; }

    ScopeView scope;
    MeterView meters;
    CurveView curve;
    ReductionColumn reduction;

private:
    int repaintRequests() const noexcept
    {
        return scope.repaintRequests + meters.repaintRequests + curve.repaintRequests + reduction.repaintRequests;
    }
};
} // namespace views
