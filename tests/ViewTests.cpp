// The live views: scope, meters and transfer curve, driven by a real engine and
// synthetic mouse events, ticked by hand.
#include "GlassUI/Glass.h"
#include "EngineTestAccess.h"
#include "TestHelpers.h"
#include "ParameterText/NumberText.h"
#include "Views/CurveView.h"
#include "Views/MeterView.h"
#include "Views/ReductionColumn.h"
#include "Views/ScopeView.h"
#include "common/SyntheticMouse.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace quorvane;

namespace
{
// The views see the parameters of a processor and the scope feed of an engine the test
// drives with that processor's settings.
struct Fixture
{
    Fixture()
    {
        setParam (p, param::drive, 0.0f);
        engine.prepare (48000.0, 512, 2);
    }

    views::ScopeView::EditableLines lines() { return { p.parameter (param::threshold), p.parameter (param::ceiling) }; }
    const PeakFeed& feed() const { return engine.getPeakFeed(); }

    QuorvaneAudioProcessor p;
    QuorvaneEngine engine;
};

// One block of a constant level: with 0 dB of gain the driven peak equals the level.
void feedConstant (Fixture& f, float level, int samples = 512)
{
    juce::AudioBuffer<float> block (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), level, samples);
    f.engine.process (block, f.p.getCurrentSettings());
}
} // namespace

//==============================================================================
TEST (Scope, GeometryAndScale)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    EXPECT_EQ (scope.getPlot(), juce::Rectangle<float> (46, 38, 518, 132));
    // The reduction lane under it: 0 dB at its top edge, 24 dB (and beyond) at its bottom.
    EXPECT_EQ (scope.getReductionLane(), juce::Rectangle<float> (46, 176, 518, 24));
    EXPECT_FLOAT_EQ (scope.reductionLaneY (0.0f), 176.0f);
    EXPECT_FLOAT_EQ (scope.reductionLaneY (12.0f), 188.0f);
    EXPECT_FLOAT_EQ (scope.reductionLaneY (40.0f), 200.0f);

    const float c = 104.0f, H = 66.0f;
    EXPECT_FLOAT_EQ (scope.ampToTopY (juce::Decibels::decibelsToGain (-27.0f)), c);
    EXPECT_FLOAT_EQ (scope.ampToTopY (0.0f), c);
    EXPECT_FLOAT_EQ (scope.ampToTopY (1e-6f), c);
    EXPECT_NEAR (scope.ampToTopY (1.0f), c - 0.9f * H, 1e-4f);
    EXPECT_NEAR (scope.ampToTopY (juce::Decibels::decibelsToGain (3.0f)), 38.0f, 1e-3f);
    EXPECT_FLOAT_EQ (scope.ampToTopY (100.0f), 38.0f);
    EXPECT_NEAR (scope.yToDb (c - 0.9f * H), 0.0f, 1e-4f);
    EXPECT_NEAR (scope.yToDb (c + 0.9f * H), 0.0f, 1e-4f); // the lower half mirrors
    EXPECT_NEAR (scope.yToDb (38.0f), 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ (scope.yToDb (c), -27.0f);
}

TEST (Scope, HitLinePriorities)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    const auto plot = scope.getPlot();
    const float y = scope.lineY (0.0f); // both lines at 0 dB by default
    // Where the lines coincide the line is the threshold's; the ceiling has its own tag.
    EXPECT_EQ (scope.hitLine ({ plot.getX() + 10, y }), views::ScopeView::thresholdLine);
    EXPECT_EQ (scope.hitLine ({ plot.getCentreX(), y }), views::ScopeView::thresholdLine);
    EXPECT_EQ (scope.hitLine ({ plot.getRight() - 10, 2 * 104.0f - y }), views::ScopeView::thresholdLine);
    EXPECT_EQ (scope.hitLine (scope.tagArea (views::ScopeView::ceilingLine).getCentre()), views::ScopeView::ceilingLine);
    EXPECT_EQ (scope.hitLine (scope.tagArea (views::ScopeView::thresholdLine).getCentre()), views::ScopeView::thresholdLine);
    EXPECT_EQ (scope.hitLine ({ plot.getCentreX(), 104.0f }), views::ScopeView::noLine);
    EXPECT_EQ (scope.hitLine ({ plot.getX() - 7, y }), views::ScopeView::noLine);

    setParam (f.p, param::threshold, -12.0f);
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();
    EXPECT_FLOAT_EQ (scope.getShownThresholdLineDb(), -12.0f); // glided and landed exactly
    EXPECT_EQ (scope.hitLine ({ plot.getRight() - 10, scope.lineY (-12.0f) + 5 }), views::ScopeView::thresholdLine);

    // The whole tag grabs its line, to its very edges; both tags keep clear of the newest
    // data at the right end of the plot.
    for (const int line : { views::ScopeView::thresholdLine, views::ScopeView::ceilingLine })
    {
        const auto tag = scope.tagArea (line);
        EXPECT_LT (tag.getRight(), plot.getCentreX());
        for (const auto corner : { tag.getTopLeft(), tag.getTopRight(), tag.getBottomLeft(), tag.getBottomRight() })
            EXPECT_EQ (scope.hitLine (corner + (tag.getCentre() - corner) * 0.05f), line);
    }
}

// Where the lines meet, the first movement picks the line: outwards only the ceiling can go
// (the threshold is at its top), inwards the threshold does; in either half of the plot.
TEST (Scope, DragWhereTheLinesMeetMovesTheLineThatCanFollow)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    const float x = scope.getPlot().getCentreX();
    struct Case
    {
        float ceiling;
        bool lowerHalf, outwards;
        float expectedThreshold, expectedCeiling;
    };
    const float step = 12.0f / views::ScopeView::fullRangeDragPixels * 10.0f; // the ceiling's 12 dB
    const Case cases[] = {
        { -3.0f, false, true, 0.0f, -3.0f + step },
        { -3.0f, true, true, 0.0f, -3.0f + step },
        { -3.0f, false, false, -24.0f / views::ScopeView::fullRangeDragPixels * 10.0f, -3.0f },
        { 0.0f, false, true, 0.0f, 0.0f }, // both at the top: nothing can go further
    };
    for (const auto& c : cases)
    {
        setParam (f.p, param::threshold, 0.0f);
        setParam (f.p, param::ceiling, c.ceiling);
        for (int i = 0; i < 40; ++i)
            scope.timerCallback();
        const float y = scope.lineY (c.ceiling), from = c.lowerHalf ? 2 * 104.0f - y : y;
        const float away = (c.lowerHalf == c.outwards) ? 10.0f : -10.0f;
        const int undoBefore = f.p.getHistory().getUndoDepth();
        synthetic::drag (scope, { x, from }, { x, from + away });
        EXPECT_NEAR (getParam (f.p, param::threshold), c.expectedThreshold, 0.011f) << c.ceiling << c.lowerHalf << c.outwards;
        EXPECT_NEAR (getParam (f.p, param::ceiling), c.expectedCeiling, 0.011f) << c.ceiling << c.lowerHalf << c.outwards;
        EXPECT_LE (f.p.getHistory().getUndoDepth(), undoBefore + 1); // one gesture at most
    }
}

TEST (Scope, DraggingAndResettingLinesAreSingleGestures)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    setParam (f.p, param::threshold, -12.0f);
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();

    const float x = scope.getPlot().getX() + 20;
    const float lower = 2 * 104.0f - scope.lineY (-12.0f);
    const float perPixel = 24.0f / views::ScopeView::fullRangeDragPixels; // the threshold's 24 dB

    // Down in the lower half raises the value; one undo step per drag.
    synthetic::drag (scope, { x, lower }, { x, lower + 10 });
    EXPECT_NEAR (getParam (f.p, param::threshold), -12.0f + 10 * perPixel, 0.011f);
    EXPECT_EQ (f.p.getHistory().getUndoDepth(), 1);

    // Shift makes it ten times finer.
    const float before = getParam (f.p, param::threshold);
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();
    const float y = 2 * 104.0f - scope.lineY (scope.getShownThresholdLineDb());
    synthetic::drag (scope, { x, y }, { x, y + 10 }, juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (getParam (f.p, param::threshold) - before, 10 * perPixel * 0.1f, 0.011f);
    EXPECT_EQ (f.p.getHistory().getUndoDepth(), 2);

    // Shift released halfway: the line stays put, then moves at the normal rate.
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();
    const float y1 = 2 * 104.0f - scope.lineY (scope.getShownThresholdLineDb());
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto heldFine = held.withFlags (juce::ModifierKeys::shiftModifier);
    const float start = getParam (f.p, param::threshold);
    scope.mouseDown (synthetic::mouseEvent (scope, { x, y1 }, heldFine, { x, y1 }));
    scope.mouseDrag (synthetic::mouseEvent (scope, { x, y1 + 20 }, heldFine, { x, y1 }, 1, true));
    const float fineMoved = getParam (f.p, param::threshold);
    scope.mouseDrag (synthetic::mouseEvent (scope, { x, y1 + 20 }, held, { x, y1 }, 1, true));
    EXPECT_NEAR (getParam (f.p, param::threshold), fineMoved, 1e-4f);
    scope.mouseDrag (synthetic::mouseEvent (scope, { x, y1 + 30 }, held, { x, y1 }, 1, true));
    scope.mouseUp (synthetic::mouseEvent (scope, { x, y1 + 30 }, {}, { x, y1 }, 1, true));
    EXPECT_NEAR (getParam (f.p, param::threshold) - start, 20 * perPixel * 0.1f + 10 * perPixel, 0.011f);
    EXPECT_EQ (f.p.getHistory().getUndoDepth(), 3);

    // Limits hold whatever the movement.
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();
    const float y2 = scope.lineY (scope.getShownThresholdLineDb());
    synthetic::drag (scope, { x, y2 }, { x, y2 + 500 });
    EXPECT_FLOAT_EQ (getParam (f.p, param::threshold), -24.0f);
    const float yc = scope.lineY (0.0f);
    synthetic::drag (scope, { scope.getPlot().getRight() - 20, yc }, { scope.getPlot().getRight() - 20, yc + 500 });
    EXPECT_FLOAT_EQ (getParam (f.p, param::ceiling), -12.0f);

    // At the defaults (the lines coincide) 60 pixels on the line move the threshold 3.6 dB,
    // and the ceiling stays.
    Fixture g;
    views::ScopeView fresh (g.feed(), g.p.getParameterReader(), g.lines());
    fresh.setSize (584, 216);
    const float y0 = fresh.lineY (0.0f);
    synthetic::drag (fresh, { fresh.getPlot().getCentreX(), y0 }, { fresh.getPlot().getCentreX(), y0 + 60 });
    EXPECT_NEAR (getParam (g.p, param::threshold), -3.6f, 0.011f);
    EXPECT_FLOAT_EQ (getParam (g.p, param::ceiling), 0.0f);

    // A double-click on a line resets it in one gesture; on empty plot it does nothing.
    const auto steps = f.p.getHistory().getUndoDepth();
    for (int i = 0; i < 40; ++i)
        scope.timerCallback();
    const float yt = scope.lineY (scope.getShownThresholdLineDb());
    scope.mouseDoubleClick (synthetic::mouseEvent (scope, { x, yt }));
    EXPECT_FLOAT_EQ (getParam (f.p, param::threshold), 0.0f);
    EXPECT_EQ (f.p.getHistory().getUndoDepth(), steps + 1);
    scope.mouseDoubleClick (synthetic::mouseEvent (scope, { x, 104.0f + 15 }));
    EXPECT_EQ (f.p.getHistory().getUndoDepth(), steps + 1);
}

TEST (Scope, FramesSilenceAndSkipAhead)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);

    feedConstant (f, 0.25f);
    feedConstant (f, 0.25f);
    scope.timerCallback();
    EXPECT_EQ (scope.getColumnCount(), 2);
    EXPECT_FLOAT_EQ (scope.newestColumn().drivenPeak, 0.25f);

    // Six idle ticks hold still; the seventh adds two silent columns.
    for (int i = 0; i < 6; ++i)
        scope.timerCallback();
    EXPECT_EQ (scope.getColumnCount(), 2);
    scope.timerCallback();
    EXPECT_EQ (scope.getColumnCount(), 4);
    for (int i = 0; i < 400; ++i)
        scope.timerCallback();
    EXPECT_EQ (scope.getSilenceColumns(), 468);
    EXPECT_EQ (scope.getColumnCount(), 2 + 468);

    // Frames reset the silence; more than 1024 pending frames keep only the newest 128.
    feedConstant (f, 0.5f);
    scope.timerCallback();
    EXPECT_EQ (scope.getSilenceColumns(), 0);
    const int columns = scope.getColumnCount();
    writablePeakFeed (f.engine).setWriteCountForTesting (f.feed().getWriteCount() + 1500);
    scope.timerCallback();
    EXPECT_EQ (scope.getColumnCount(), columns + 128);
    EXPECT_EQ (scope.getReadPosition(), f.feed().getWriteCount());
}

TEST (Views, ReadersSurviveTheCounterWrap)
{
    Fixture f;
    writablePeakFeed (f.engine).setWriteCountForTesting (0xFFFFFFFEu);
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    views::MeterView meters (f.feed(), f.p.getParameterReader());
    views::CurveView curve (f.feed(), f.p.getParameterReader());
    for (int b = 0; b < 4; ++b)
    {
        feedConstant (f, 0.1f * (float) (b + 1));
        scope.timerCallback();
        meters.timerCallback();
        curve.timerCallback();
    }
    EXPECT_LT (f.feed().getWriteCount(), 10u);
    EXPECT_EQ (scope.getColumnCount(), 4);
    EXPECT_FLOAT_EQ (scope.newestColumn().inputPeak, 0.4f);
    EXPECT_FLOAT_EQ (meters.drivenHold, 0.4f);
    EXPECT_GT (curve.inputFollower, 0.3f);
}

//==============================================================================
TEST (Meters, HoldFallAndFlash)
{
    Fixture f;
    views::MeterView meters (f.feed(), f.p.getParameterReader());
    feedConstant (f, 0.5f);
    meters.timerCallback();
    EXPECT_FLOAT_EQ (meters.drivenHold, 0.5f);
    EXPECT_FLOAT_EQ (meters.drivenLevel, 0.5f);

    for (int i = 0; i < 90; ++i)
        meters.timerCallback();
    EXPECT_FLOAT_EQ (meters.drivenHold, 0.5f); // held for 90 ticks
    EXPECT_NEAR (meters.drivenLevel, 0.5f * std::pow (0.93f, 90.0f), 1e-6f);
    meters.timerCallback();
    EXPECT_FLOAT_EQ (meters.drivenHold, 0.5f * 0.97f);

    // A new peak equal to the hold restarts it.
    Fixture g;
    views::MeterView m2 (g.feed(), g.p.getParameterReader());
    feedConstant (g, 0.5f);
    m2.timerCallback();
    for (int i = 0; i < 80; ++i)
        m2.timerCallback();
    feedConstant (g, 0.5f);
    m2.timerCallback();
    for (int i = 0; i < 89; ++i)
        m2.timerCallback();
    EXPECT_FLOAT_EQ (m2.drivenHold, 0.5f);

    // The flash needs a driven peak strictly above the threshold level (0 dB here).
    views::MeterView m3 (f.feed(), f.p.getParameterReader());
    feedConstant (f, 1.0f);
    m3.timerCallback();
    EXPECT_EQ (m3.overFlash, 0.0f);
    feedConstant (f, 1.001f);
    m3.timerCallback();
    EXPECT_EQ (m3.overFlash, 1.0f);
    m3.timerCallback();
    EXPECT_FLOAT_EQ (m3.overFlash, 0.92f);

    // Idle, the strip is not repainted; a level repaints its two sides (each bar with its
    // readout, the labels between stay as painted); a falling bar whose held readout stays
    // repaints the bar alone; once everything has fallen back it stops again.
    Fixture h;
    views::MeterView idle (h.feed(), h.p.getParameterReader());
    idle.setSize (1000, 38);
    idle.timerCallback();
    const int first = idle.repaintRequests;
    for (int i = 0; i < 30; ++i)
        idle.timerCallback();
    EXPECT_EQ (idle.repaintRequests, first);
    feedConstant (h, 0.5f);
    idle.timerCallback();
    EXPECT_EQ (idle.repaintRequests, first + 1);
    const juce::Rectangle<int> labelsAndBrand[] = { { 0, 0, 66, 38 }, { 420, 0, 160, 38 }, { 934, 0, 66, 38 } };
    for (const auto& area : { idle.drivenBarArea(), idle.drivenReadoutArea(), idle.outBarArea(), idle.outReadoutArea() })
        EXPECT_TRUE (idle.lastRequested.intersectsRectangle (area)) << area.toString();
    for (const auto& area : labelsAndBrand)
        EXPECT_FALSE (idle.lastRequested.intersectsRectangle (area)) << area.toString();
    // Falling, with the held readout unchanged: only the segments that went dark.
    idle.lastRequested.clear();
    for (int i = 0; i < 20 && idle.lastRequested.isEmpty(); ++i)
        idle.timerCallback();
    EXPECT_TRUE (idle.lastRequested.intersectsRectangle (idle.drivenBarArea()));
    EXPECT_FALSE (idle.lastRequested.intersectsRectangle (idle.drivenReadoutArea()));
    for (const auto& area : idle.lastRequested)
        EXPECT_LT (area.getWidth(), idle.drivenBarArea().getWidth() / 4) << area.toString();
    for (int i = 0; i < 600; ++i)
        idle.timerCallback();
    const int settled = idle.repaintRequests;
    for (int i = 0; i < 30; ++i)
        idle.timerCallback();
    EXPECT_EQ (idle.repaintRequests, settled);

    // At half rate (under the bypass veil) a falling level repaints every other tick, and the
    // ballistics are those of the full rate.
    Fixture k;
    views::MeterView full (k.feed(), k.p.getParameterReader()), half (k.feed(), k.p.getParameterReader());
    half.showEveryOtherTick (true);
    feedConstant (k, 1.0f);
    std::array<int, 2> requests {};
    for (int i = 0; i < 40; ++i)
    {
        const int fullBefore = full.repaintRequests, halfBefore = half.repaintRequests;
        full.timerCallback();
        half.timerCallback();
        requests[0] += full.repaintRequests > fullBefore ? 1 : 0;
        requests[1] += half.repaintRequests > halfBefore ? 1 : 0;
        EXPECT_EQ (half.drivenLevel, full.drivenLevel);
    }
    EXPECT_GT (requests[0], 30);
    EXPECT_LE (requests[1], 20);
    EXPECT_GT (requests[1], 10);
}

TEST (Meters, SegmentsAndReadouts)
{
    for (int i : { 1, 10, 27, 28, 31, 34 })
    {
        const float midpointDb = -42.0f + 45.0f * (float) i / 34.0f - 45.0f / 68.0f;
        EXPECT_TRUE (views::MeterView::segmentLit (i, juce::Decibels::decibelsToGain (midpointDb + 0.001f), 0.0f)) << i;
        EXPECT_FALSE (views::MeterView::segmentLit (i, juce::Decibels::decibelsToGain (midpointDb - 0.01f), 0.0f)) << i;
    }
    EXPECT_FALSE (views::MeterView::segmentLit (1, 0.0f, 0.0f));
    EXPECT_TRUE (views::MeterView::segmentLit (20, 0.0f, juce::Decibels::decibelsToGain (-42.0f + 45.0f * 20 / 34.0f)));

    EXPECT_EQ (views::MeterView::segmentColour (27, true, glass::accent), glass::accent);
    EXPECT_EQ (views::MeterView::segmentColour (28, true, glass::accent), glass::warn);
    EXPECT_EQ (views::MeterView::segmentColour (31, true, glass::accent), glass::hot);
    EXPECT_EQ (views::MeterView::segmentColour (31, false, glass::accent), juce::Colour (0xff1f2126));

    EXPECT_EQ (views::MeterView::readoutText (0.0f), "-inf dB");
    EXPECT_EQ (views::MeterView::readoutText (1e-6f), "-inf dB");
    EXPECT_EQ (views::MeterView::readoutText (0.5f), "-6.0 dB");
}

//==============================================================================
TEST (Curve, KneeMarkerAndSoftMode)
{
    Fixture f;
    views::CurveView curve (f.feed(), f.p.getParameterReader());
    auto settle = [&]
    {
        for (int i = 0; i < 60; ++i)
            curve.timerCallback();
    };

    // A knee below its range (a host wrote the raw value) shows, like it plays, as the
    // smallest knee: the marker sits 10 % under the clip point.
    f.p.getValueTreeState().getRawParameterValue (param::knee)->store (0.0f);
    settle();
    auto s = curve.paintSettings();
    ASSERT_TRUE (curve.kneeMarkerInputDb (s).has_value());
    EXPECT_NEAR (*curve.kneeMarkerInputDb (s), 20.0f * std::log10 (0.9f), 1e-4f);
    EXPECT_EQ (curve.modeLabel (s), "KNEE 10 %");

    // Soft mode: the knee follows the threshold, the threshold argument is 0.
    setParam (f.p, param::softMode, 1.0f);
    setParam (f.p, param::threshold, -6.0f);
    settle();
    s = curve.paintSettings();
    EXPECT_TRUE (s.soft);
    EXPECT_NEAR (s.knee, 1.0f - std::pow (10.0f, -0.3f), 1e-4f);
    EXPECT_EQ (s.thresholdArg, 0.0f);
    EXPECT_EQ (curve.modeLabel (s), "SOFT  THR -6.0 dB");
    setParam (f.p, param::threshold, 0.0f);
    settle();
    EXPECT_FLOAT_EQ (curve.paintSettings().knee, 0.1f);

    // The marker clamps to -41 dB and vanishes at +6 dB or more.
    setParam (f.p, param::softMode, 0.0f);
    setParam (f.p, param::knee, 0.1f);
    setParam (f.p, param::inputGain, 24.0f);
    setParam (f.p, param::drive, 24.0f);
    settle();
    EXPECT_FLOAT_EQ (*curve.kneeMarkerInputDb (curve.paintSettings()), -41.0f);
    setParam (f.p, param::inputGain, -24.0f);
    setParam (f.p, param::drive, 0.0f);
    settle();
    EXPECT_FALSE (curve.kneeMarkerInputDb (curve.paintSettings()).has_value());
}

TEST (Curve, BallReadoutAndIdleRepaints)
{
    Fixture f;
    views::CurveView curve (f.feed(), f.p.getParameterReader());
    for (int i = 0; i < 60; ++i)
        curve.timerCallback();
    const auto s = curve.paintSettings();

    // The core turns white exactly past the knee start: gain + input > threshold + kneeDb.
    const float kneeStart = 20.0f * std::log10 (1.0f - s.knee) + s.thresholdArg - s.gainDb;
    EXPECT_FALSE (curve.ballCoreIsHot (kneeStart - 0.01f, s));
    EXPECT_TRUE (curve.ballCoreIsHot (kneeStart + 0.01f, s));
    EXPECT_EQ (curve.readoutText (-120.0f, -120.0f), "-inf > -inf");
    EXPECT_EQ (curve.readoutText (-6.04f, -99.0f), "-6.0 > -inf");

    // Idle: no repaints. Audio: a repaint every tick, then none once the ball has gone.
    const int idle = curve.repaintRequests;
    for (int i = 0; i < 10; ++i)
        curve.timerCallback();
    EXPECT_EQ (curve.repaintRequests, idle);
    feedConstant (f, 0.5f);
    curve.timerCallback();
    EXPECT_EQ (curve.repaintRequests, idle + 1);
    EXPECT_NEAR (curve.inputFollower, 0.5f * 0.65f, 1e-6f);
    for (int i = 0; i < 200; ++i)
        curve.timerCallback();
    EXPECT_EQ (curve.inputFollower, 0.0f);
    const int settled = curve.repaintRequests;
    curve.timerCallback();
    EXPECT_EQ (curve.repaintRequests, settled);

    // Soft Mode changes the curve and its caption with nothing gliding: it repaints at once.
    setParam (f.p, param::softMode, 1.0f);
    curve.timerCallback();
    EXPECT_EQ (curve.repaintRequests, settled + 1);
    EXPECT_EQ (curve.modeLabel (curve.paintSettings()), "SOFT  THR 0.0 dB");
}

// A live view over a plain backdrop, painted as a window would: whole once, then each tick
// only where it asked. What it asked for, frame after frame, must leave it as a whole painting
// would, with nothing stale left behind. Returns the pixels repainted per frame, on average.
template <typename View>
double paintOnlyWhatIsAsked (View& view, int ticks, const std::function<void (int)>& feedTick, int& frames)
{
    juce::Image backdrop (juce::Image::RGB, view.getWidth(), view.getHeight(), false);
    backdrop.clear (backdrop.getBounds(), juce::Colour (0xff202428));
    view.backdrop.use (backdrop, 1.0f, {});
    juce::Image screen (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    {
        juce::Graphics g (screen);
        view.paintEntireComponent (g, false);
    }
    int64_t repaintedPixels = 0;
    frames = 0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        view.lastRequested.clear();
        feedTick (tick);
        view.timerCallback();
        frames += view.lastRequested.isEmpty() ? 0 : 1;
        for (const auto& area : view.lastRequested)
        {
            repaintedPixels += area.getWidth() * area.getHeight();
            juce::Graphics g (screen);
            g.reduceClipRegion (area);
            view.paintEntireComponent (g, false);
        }
    }
    const auto whole = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            if (screen.getPixelAt (x, y) != whole.getPixelAt (x, y))
            {
                ADD_FAILURE() << "stale pixel at " << x << ", " << y;
                return 0.0;
            }
    return frames > 0 ? (double) repaintedPixels / frames : 0.0;
}

// A swelling loud passage with beats, a jump to a quiet one, then silence: what the live
// views see from music.
float musicLevel (int tick, juce::Random& random)
{
    const float swell = 0.5f + 0.4f * std::sin ((float) tick * 0.1f);
    return tick >= 300 ? 0.0f : (tick < 150 ? swell : 0.02f) * (0.7f + 0.3f * random.nextFloat());
}

// While only the music moves, the transfer view repaints the ball's marks where they were and
// where they are; the meters each bar and readout apart; the reduction column each part.
TEST (Views, FramesRepaintOnlyWhatMovedAndLeaveNothingBehind)
{
    Fixture f;
    juce::Random random (7);
    auto feedMusic = [&] (int tick) { feedConstant (f, musicLevel (tick, random), 400); };
    int frames = 0;

    views::CurveView curve (f.feed(), f.p.getParameterReader());
    curve.setSize (210, 216);
    const double curvePixels = paintOnlyWhatIsAsked (curve, 400, feedMusic, frames);
    EXPECT_EQ (curve.inputFollower, 0.0f);
    EXPECT_GT (frames, 290);
    // Far less than the plot, on average, yet everything the ball touched.
    EXPECT_LT (curvePixels, 0.25 * 162.0 * 162.0);

    setParam (f.p, param::drive, 12.0f); // for reduction to show
    views::MeterView meters (f.feed(), f.p.getParameterReader());
    meters.setSize (1000, 38);
    paintOnlyWhatIsAsked (meters, 400, feedMusic, frames);
    EXPECT_GT (frames, 100);

    std::atomic<float> matchOn { 1.0f };
    views::ReductionColumn monitor (f.engine.getPeakFeed(), f.engine.getLoudnessFeed(), &matchOn, [] { return -4.25f; });
    monitor.setSize (160, 216);
    paintOnlyWhatIsAsked (monitor, 400, feedMusic, frames);
    EXPECT_GT (frames, 100);
}

// A view's backdrop is the canvas's background where the view lies, through any clip: to the
// pixel at the background's own scale, within a level at a screen scale that moved a little
// from it (the rounding of the two resamplings' transforms).
TEST (Views, BackdropCopiesTheCanvasUnderTheView)
{
    const juce::Point<float> viewOrigin { 233.0f, 69.0f };
    for (const auto& [imageScale, screenScale] : { std::pair (1.0f, 1.0f), std::pair (1.25f, 1.25f), std::pair (2.0f, 2.0f), std::pair (1.25f, 1.253f) })
    {
        juce::Image canvas (juce::Image::RGB, juce::roundToInt (400 * imageScale), juce::roundToInt (200 * imageScale), false);
        {
            juce::Graphics g (canvas);
            g.setGradientFill (juce::ColourGradient (juce::Colours::darkblue, 0, 0, juce::Colours::orange, (float) canvas.getWidth(), (float) canvas.getHeight(), false));
            g.fillAll();
        }
        juce::Component view;
        view.setBounds (viewOrigin.toInt().x, viewOrigin.toInt().y, 120, 80);
        views::Backdrop backdrop (view);
        backdrop.use (canvas, imageScale, viewOrigin);
        EXPECT_TRUE (view.isOpaque());

        const int width = juce::roundToInt (400 * screenScale), height = juce::roundToInt (200 * screenScale);
        juce::Image whole (juce::Image::ARGB, width, height, true), pieces (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (whole);
            g.addTransform (juce::AffineTransform::scale (screenScale));
            g.drawImageTransformed (canvas, juce::AffineTransform::scale (1.0f / imageScale), false);
        }
        for (const auto clip : { juce::Rectangle<int> (0, 0, 120, 80), juce::Rectangle<int> (37, 11, 20, 23), juce::Rectangle<int> (90, 60, 30, 20) })
        {
            juce::Graphics g (pieces);
            g.addTransform (juce::AffineTransform::translation (viewOrigin).scaled (screenScale));
            g.reduceClipRegion (clip);
            backdrop.paint (g);
        }
        const auto area = (juce::Rectangle<float> (viewOrigin.x, viewOrigin.y, 120.0f, 80.0f) * screenScale).getSmallestIntegerContainer();
        for (int y = area.getY() + 1; y < area.getBottom() - 1; ++y)
            for (int x = area.getX() + 1; x < area.getRight() - 1; ++x)
            {
                const auto a = pieces.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                const int level = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                ASSERT_LE (level, imageScale == screenScale ? 0 : 1) << screenScale << ": " << x << ", " << y;
            }
    }
}

// Over a backdrop the scope keeps its history composed with what lies under it, and a frame
// paints only that: frame after frame it shows what a see-through scope painted over the same
// backdrop shows, at any scale (the backdrop varies across the plot's edges and in a corner,
// as the well's glare does).
TEST (Scope, ComposedOverTheBackdropItShowsWhatItShowsSeeThrough)
{
    for (const float scale : { 1.0f, 1.25f, 2.0f })
    {
        Fixture f;
        setParam (f.p, param::drive, 9.0f);
        views::ScopeView composed (f.feed(), f.p.getParameterReader(), f.lines()), seeThrough (f.feed(), f.p.getParameterReader(), f.lines());
        composed.setSize (584, 216);
        seeThrough.setSize (584, 216);
        const int width = juce::roundToInt (584 * scale), height = juce::roundToInt (216 * scale);
        juce::Image canvas (juce::Image::RGB, width, height, false);
        {
            juce::Graphics g (canvas);
            g.fillAll (juce::Colour (0xff0f1115));
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 0, 0, juce::Colours::transparentWhite, 160 * scale, 160 * scale, false));
            g.fillRect (0.0f, 0.0f, 200 * scale, 200 * scale);
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            g.fillRect (juce::Rectangle<float> (100.3f, 0.0f, 1.0f, 216.0f) * scale);
        }
        composed.backdrop.use (canvas, scale, {});

        juce::Image screen (juce::Image::ARGB, width, height, true), seen (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (screen); // as the window opens
            g.addTransform (juce::AffineTransform::scale (scale));
            composed.paintEntireComponent (g, false);
            juce::Graphics h (seen);
            h.addTransform (juce::AffineTransform::scale (scale));
            seeThrough.paintEntireComponent (h, false);
        }
        juce::Random random (5);
        for (int tick = 0; tick < 120; ++tick)
        {
            for (int b = 0, blocks = 1 + random.nextInt (3); b < blocks; ++b)
                feedConstant (f, tick % 37 < 3 ? 0.0f : 0.1f + 0.8f * random.nextFloat(), 400);
            composed.timerCallback();
            seeThrough.timerCallback();
            if (composed.lastRequested.isEmpty())
                continue; // (both layers move by the same steps)
            for (const auto& area : composed.lastRequested)
            {
                juce::Graphics g (screen);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (area);
                composed.paintEntireComponent (g, false);
            }
            composed.lastRequested.clear();
            juce::Graphics g (seen);
            g.drawImageAt (canvas, 0, 0);
            g.addTransform (juce::AffineTransform::scale (scale));
            seeThrough.paintEntireComponent (g, false);
        }
        EXPECT_TRUE (composed.getHistoryLayer().isComposed());
        EXPECT_GT (composed.getHistoryLayer().stripDrawings, 100);
        // A frame's clip cuts through the scale's labels, and JUCE rounds a glyph's cut
        // column a level apart from the same glyph drawn whole (any partial repaint of text
        // does): that, and nothing else, may differ.
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto a = screen.getPixelAt (x, y), b = seen.getPixelAt (x, y);
                const int level = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
                ASSERT_LE (level, 1) << scale << ": " << x << ", " << y;
                differing += level > 0 ? 1 : 0;
            }
        EXPECT_LT (differing, 40) << scale;
    }
}

// Silence is drawn as silence: no output trace resting on the centre line and no level dots,
// while any level draws its trace.
TEST (Scope, SilenceDrawsNoTrace)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    auto tealPixels = [&scope]
    {
        const auto image = scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 40; y < image.getHeight() - 10; ++y)
            for (int x = 60; x < image.getWidth() - 30; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += p.getGreen() > 150 && p.getBlue() > 140 && p.getRed() < 120 ? 1 : 0;
            }
        return count;
    };

    for (int i = 0; i < 3; ++i)
        feedConstant (f, 0.0f);
    for (int i = 0; i < 20; ++i)
        scope.timerCallback();
    EXPECT_EQ (tealPixels(), 0);

    for (int i = 0; i < 30; ++i)
        feedConstant (f, 0.1f);
    scope.timerCallback();
    EXPECT_GT (tealPixels(), 20);
}

// The readout never meets the ball's halo, wherever the level puts the ball, and the knee
// marker's label stays off the curve, over the presets' range of settings.
TEST (Curve, ReadoutAndMarkerLabelKeepClear)
{
    Fixture f;
    views::CurveView curve (f.feed(), f.p.getParameterReader());
    curve.setSize (210, 216);
    for (const float drive : { 0.0f, 6.0f, 14.0f, 24.0f })
        for (const float knee : { 0.1f, 0.218f, 0.6f, 0.85f, 1.0f })
        {
            setParam (f.p, param::drive, drive);
            setParam (f.p, param::knee, knee);
            for (int i = 0; i < 60; ++i)
                curve.timerCallback();
            const auto s = curve.paintSettings();
            for (float in = -42.0f; in <= 6.0f; in += 0.5f)
            {
                const juce::Point<float> ball (curve.X (in), curve.Y (curve.transferDb (in, s.knee, s)));
                EXPECT_FALSE (curve.readoutArea().intersects (juce::Rectangle<float> (26.0f, 26.0f).withCentre (ball)))
                    << "drive " << drive << ", knee " << knee << ", input " << in;
            }
            if (const auto markerIn = curve.kneeMarkerInputDb (s))
            {
                const juce::Point<float> marker (curve.X (*markerIn), curve.Y (curve.transferDb (*markerIn, s.knee, s)));
                const auto label = curve.markerLabelArea (marker);
                EXPECT_TRUE (curve.plotArea().contains (label)) << "drive " << drive << ", knee " << knee; // off the axis figures
                for (float in = -42.0f; in <= 6.0f; in += 0.25f)
                    EXPECT_FALSE (label.contains (curve.X (in), curve.Y (curve.transferDb (in, s.knee, s))))
                        << "drive " << drive << ", knee " << knee << ", input " << in;
            }
        }
}

// The REDUCTION column: figures follow the engine's frames, holds clear on a click, the
// loudness integration restarts on a click below, an idle column repaints nothing, and
// while matching it names the gain.
TEST (Monitor, FiguresHoldsClicksAndMatch)
{
    Fixture f;
    std::atomic<float> matchOn { 0.0f };
    views::ReductionColumn monitor (f.engine.getPeakFeed(), f.engine.getLoudnessFeed(), &matchOn, [] { return -4.25f; });
    monitor.setSize (160, 216);

    // A full-scale sine driven 12 dB into the hardest curve: the clip stage takes about 12 dB.
    ClipperSettings s;
    s.driveDb = 12.0f;
    s.curve = ClipCurve::Crisp;
    s.truePeak = false;
    s.dcFilter = false; // its tilt of the clipped wave would give the limiter work
    const auto tone = sine (2, 512, 48000.0, 1000.0, 1.0f, juce::MathConstants<double>::halfPi);
    for (int block = 0; block < 200; ++block)
    {
        juce::AudioBuffer<float> b;
        b.makeCopyOf (tone);
        f.engine.process (b, s);
        if (block % 4 == 0)
            monitor.timerCallback();
    }
    const float expected = juce::Decibels::gainToDecibels (4.0f / clipSample (4.0f, ClipCurve::Crisp, s.knee));
    EXPECT_NEAR (monitor.clipNow, expected, 0.2f);
    EXPECT_NEAR (monitor.clipHeld, expected, 0.2f);
    EXPECT_LT (monitor.limiterNow, 0.1f);
    EXPECT_GT (monitor.getMeter().output().integrated, -10.0);
    EXPECT_NEAR (monitor.getMeter().integratedChange(), monitor.getMeter().output().integrated - monitor.getMeter().input().integrated, 1e-9);

    // The bar's scale ends at 24 dB.
    EXPECT_FLOAT_EQ (views::ReductionColumn::barFraction (12.0f), 0.5f);
    EXPECT_FLOAT_EQ (views::ReductionColumn::barFraction (40.0f), 1.0f);

    // Idle: nothing new, nothing repainted (the bars have fallen back).
    for (int i = 0; i < 200; ++i)
        monitor.timerCallback();
    EXPECT_EQ (monitor.clipNow, 0.0f);
    const int repaints = monitor.repaintRequests;
    for (int i = 0; i < 30; ++i)
        monitor.timerCallback();
    EXPECT_EQ (monitor.repaintRequests, repaints);

    // A click on the bars clears the holds; one below restarts the integration.
    monitor.mouseDown (synthetic::mouseEvent (monitor, monitor.reductionArea().getCentre()));
    EXPECT_EQ (monitor.clipHeld, 0.0f);
    EXPECT_GT (monitor.getMeter().output().integrated, -10.0);
    monitor.mouseDown (synthetic::mouseEvent (monitor, monitor.loudnessArea().getCentre()));
    EXPECT_EQ (monitor.getMeter().output().integrated, LoudnessMeter::silence);

    // While matching, the column says so, with the gain in use.
    matchOn = 1.0f;
    const int before = monitor.repaintRequests;
    monitor.timerCallback();
    EXPECT_GT (monitor.repaintRequests, before);
    // ... in a row of its own: the momentary and short-term figures stay.
    const auto figures = monitor.currentFigures();
    // (-4.25 lies between two tenths: shown as the tenth that decides the repaint, away
    // from zero.)
    EXPECT_EQ (figures.match, "-4.3 dB");
    EXPECT_EQ (figures.momentary, views::ReductionColumn::loudnessText (monitor.getMeter().output().momentary));
    EXPECT_EQ (views::ReductionColumn::loudnessText (-9.04), "-9.0");
    EXPECT_EQ (views::ReductionColumn::loudnessText (LoudnessMeter::silence), "--");
}

// A running device that sends silence keeps publishing frames: the scope scrolls the sound
// out of view, repainting, then paints nothing more while silence scrolls over silence.
TEST (Scope, SilenceFromARunningDeviceStopsRepaintingOnceItFillsTheView)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    scope.setSize (584, 216);
    feedConstant (f, 0.5f);
    scope.timerCallback();

    auto repaintsOver = [&] (int ticks)
    {
        const int before = scope.repaintRequests;
        for (int i = 0; i < ticks; ++i)
        {
            feedConstant (f, 0.0f, 400); // one frame a tick (one every 400 samples at 48 kHz)
            scope.timerCallback();
        }
        return scope.repaintRequests - before;
    };
    // The sound, and the DC filter's tail after it, scroll away.
    EXPECT_GE (repaintsOver (views::ScopeView::historyLength + 100), views::ScopeView::historyLength);
    EXPECT_EQ (repaintsOver (200), 0);
    feedConstant (f, 0.5f);
    scope.timerCallback();
    EXPECT_EQ (repaintsOver (1), 1);
}

// Held still (under the bypass veil) a view paints nothing but keeps reading, so that it
// shows the present when let go, with one repaint.
TEST (Views, HeldStillTheyKeepReadingAndRepaintOnceWhenLetGo)
{
    Fixture f;
    views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
    views::CurveView curve (f.feed(), f.p.getParameterReader());
    scope.setSize (584, 216);
    curve.setSize (210, 216);
    scope.holdStill (true);
    curve.holdStill (true);
    for (int i = 0; i < 30; ++i)
    {
        feedConstant (f, 0.3f);
        scope.timerCallback();
        curve.timerCallback();
    }
    EXPECT_EQ (scope.repaintRequests + curve.repaintRequests, 0);
    EXPECT_EQ (scope.getReadPosition(), f.feed().getWriteCount());
    EXPECT_FLOAT_EQ (scope.newestColumn().drivenPeak, 0.3f);
    EXPECT_GT (curve.inputFollower, 0.25f);
    scope.holdStill (false);
    curve.holdStill (false);
    feedConstant (f, 0.3f);
    scope.timerCallback();
    EXPECT_EQ (scope.repaintRequests, 1);
}

// The history scrolls as an image moved by whole pixels, drawing only the strip that new
// columns touch: the strips add up to what a whole drawing at the same sub-pixel place
// draws (to a few levels, from how a path's edges are cut), and that place stays within half
// a pixel of where the columns belong. A strip missed, or drawn twice (a bead at every
// join), would show.
TEST (Scope, ScrollingInStripsDrawsWhatAWholeDrawingDraws)
{
    for (const int width : { 525, 584 }) // 525: the plot is 459 pixels for 459 column steps
    {
        Fixture f;
        setParam (f.p, param::drive, 9.0f);
        views::ScopeView scope (f.feed(), f.p.getParameterReader(), f.lines());
        scope.setSize (width, 216);
        juce::Random random (3);
        juce::Image stripped;
        float largestDrift = 0.0f;
        for (int tick = 0; tick < 200; ++tick)
        {
            for (int b = 0, blocks = 1 + random.nextInt (3); b < blocks; ++b)
                feedConstant (f, tick % 37 < 3 ? 0.0f : 0.1f + 0.8f * random.nextFloat(), 400);
            scope.timerCallback();
            stripped = scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f);
            largestDrift = std::max (largestDrift, std::abs (scope.getHistoryLayer().getDrift()));
        }
        EXPECT_GT (scope.getHistoryLayer().stripDrawings, 150) << width;
        EXPECT_LE (largestDrift, 0.5f) << width;

        const int wholeBefore = scope.getHistoryLayer().wholeDrawings;
        scope.getHistoryLayer().invalidate();
        const auto whole = scope.createComponentSnapshot (scope.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (scope.getHistoryLayer().wholeDrawings, wholeBefore + 1);

        int largest = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                // Premultiplied, as drawn: a nearly transparent pixel's colour means little.
                const auto a = stripped.getPixelAt (x, y).getPixelARGB(), b = whole.getPixelAt (x, y).getPixelARGB();
                largest = std::max ({ largest, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        EXPECT_LE (largest, 8) << width;
    }
}
