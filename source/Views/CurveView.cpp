// The TRANSFER display: the curve of the present settings and the live level ball.
#include "Views/CurveView.h"
#include "ParameterText/NumberText.h"
#include "QuorvaneEngine/ClipCurves.h"

#include "GlassUI/Glass.h"
#include "Views/FeedReader.h"

namespace views
{
namespace
{
// Draws the transfer plot and the ball that rides on it, from smoothed parameter values and the
// peak feed. Each timerCallback glides the shown values towards their targets, folds the new peak
// frames into inputFollower and the trail, and then asks for a repaint: the whole view when a
// setting moved, only the ball's old and new places otherwise. paint derives one PaintSettings,
// lets the cached layer supply grid and curve, and draws the ball over them. Curve, marker, ball
// and trail go through transferDb, X and Y, so they stay on one line. ballMarks has to cover
// whatever paintBall moves.
constexpr uint32_t maxPendingFrames = 256;
// 240 steps over the plot's 48 dB give a point every 0.2 dB.
constexpr int curvePoints = 241;

int curveIndexOf (float value)
{
    return juce::jlimit (0, 4, juce::roundToInt (value));
}

constexpr int minusInfinity = std::numeric_limits<int>::min();

// Levels at or below -99 dB share one sentinel, so a readout that says "-inf" compares equal from
// tick to tick and is not repainted while the level drifts down there.
int dbTenths (float db)
{
    return db <= -99.0f ? minusInfinity : quorvane::number_text::tenths (db);
}

juce::String tenthsText (int tenths)
{
    return tenths == minusInfinity ? juce::String ("-inf") : quorvane::number_text::fromTenths (tenths);
}
} // namespace

// The shown values start at the parameters' present values, so a newly opened view does not glide
// in. They are read through the handles, which therefore have to stay declared before them in the
// class.
CurveView::CurveView (const quorvane::PeakFeed& peakFeed, const quorvane::ParameterReader& parameters)
    : FrameRequests (static_cast<juce::Component&> (*this)),
      feed (peakFeed),
      inputGainValue (parameters.handle (quorvane::Param::inputGain)),
      driveValue (parameters.handle (quorvane::Param::drive)),
      ceilingValue (parameters.handle (quorvane::Param::ceiling)),
      kneeValue (parameters.handle (quorvane::Param::knee)),
      curveValue (parameters.handle (quorvane::Param::curve)),
      softModeValue (parameters.handle (quorvane::Param::softMode)),
      mixValue (parameters.handle (quorvane::Param::mix)),
      thresholdValue (parameters.handle (quorvane::Param::threshold)),
      shownInputGain (inputGainValue.load()),
      shownDrive (driveValue.load()),
      shownKnee (kneeValue.load()),
      shownCeiling (ceilingValue.load()),
      shownMix (mixValue.load()),
      shownThreshold (thresholdValue.load()),
      curveIndex (curveIndexOf (curveValue.load()))
{
    // Starts at the feed's present count, so frames published before the view existed are not
    // shown.
    readPosition = feed.getWriteCount();
    setOpaque (false);
    startTimerHz (60);
}

CurveView::~CurveView()
{
    stopTimer();
}

void CurveView::timerCallback()
{
    const std::pair<float*, quorvane::ParameterReader::Handle> smoothed[] = {
        { &shownInputGain, inputGainValue }, { &shownDrive, driveValue }, { &shownKnee, kneeValue },
        { &shownCeiling, ceilingValue },     { &shownMix, mixValue },     { &shownThreshold, thresholdValue },
    };
    for (const auto& [shown, value] : smoothed)
    {
        const float target = value.load();
        // Moves a quarter of the remaining distance per tick: from 0 to 12 it shows 3, 5.25, 6.94
        // and so on. Within 0.003 it takes the target exactly; without that the two could stay
        // unequal and keep the whole view repainting. The speed follows the tick rate.
        if (*shown != target)
        {
            *shown = std::abs (target - *shown) < 0.003f ? target : *shown + 0.25f * (target - *shown);
            dirty = true;
        }
    }

    // Curve choice and Soft Mode are switches with nothing in between, so they are compared and
    // taken over at once.
    const int index = curveIndexOf (curveValue.load());
    const bool soft = softModeValue.load() > 0.5f;
    if (index != curveIndex || soft != shownSoft)
    {
        curveIndex = index;
        shownSoft = soft;
        dirty = true;
    }

    // The loudest frame since the last tick, or 0 when none arrived. With 256 as both limit and
    // keep, a view 1000 frames behind reads just the newest 256.
    float peak = 0.0f;
    views::drainPeakFrames (feed, readPosition, maxPendingFrames, maxPendingFrames,
                             [&peak] (const quorvane::PeakFrame& frame) { peak = std::max (peak, frame.inputPeak); });

    const float old = inputFollower;
    // Rises fast and falls slowly: a peak of 1 from rest gives 0.65, then 0.8775; with silence
    // after it the next value is 0.772, 88 % of the last.
    float next = old + (peak - old) * (peak > old ? 0.65f : 0.12f);
    // The fall only approaches zero, so it is cut off here. Exactly 0 means "no ball" to
    // ballMarks, ballReadout and paint, and lets the repaints stop.
    if (next < 0.0003f)
        next = 0.0f;
    inputFollower = next;
    trail[(size_t) trailIndex] = next;
    // After this step trailIndex points at the oldest entry, which paintBall relies on to fade the
    // trail.
    trailIndex = (trailIndex + 1) % trailLength;

    // The settings change the labels around the plot too; the music moves only the ball's
    // marks: repainted where they were and where they are now.
    const auto s = paintSettings();
    auto marks = ballMarks (s);
    const auto readout = ballReadout (s);
    if (dirty)
        requestFrame();
    else if (next != old || next > 0.0f)
    {
        // The old marks are included to erase the ball where it was. On the tick where the level
        // drops to 0 the new marks are empty, and the old ones alone clear it away.
        auto moved = marks;
        moved.add (shownBallMarks);
        if (readout != shownReadout)
            moved.add (readoutArea().expanded (1.5f).getSmallestIntegerContainer());
        requestFrames (moved);
    }
    // Swapped because marks is not needed again. This is also done while the view is held still:
    // letting go repaints the whole view, so no old place is left behind.
    shownBallMarks.swapWith (marks);
    shownReadout = readout;
    dirty = false;
}

// The figures the readout shows for the ball now (none while it is gone).
std::optional<CurveView::Readout> CurveView::ballReadout (const PaintSettings& s) const
{
    if (inputFollower <= 0.0f)
        return std::nullopt;
    const float inDb = views::levelDb (inputFollower);
    return readoutFigures (inDb, transferDb (inDb, s.knee, s));
}

juce::Point<float> CurveView::pointOnCurve (float inputDb, const PaintSettings& s) const
{
    return { X (inputDb), Y (transferDb (inputDb, s.knee, s)) };
}

// What paintBall draws as the ball moves, as rectangles: the ball's halo with the trail and
// the two guides to the axes (the readout is repainted when its figures change).
juce::RectangleList<int> CurveView::ballMarks (const PaintSettings& s) const
{
    juce::RectangleList<int> marks;
    if (inputFollower <= 0.0f)
        return marks;
    // An empty rectangle at the centre grown by the radius: a square of twice the radius around
    // the point.
    auto around = [] (juce::Point<float> centre, float radius) { return juce::Rectangle<float> (centre, centre).expanded (radius); };
    const auto ball = pointOnCurve (views::levelDb (inputFollower), s);
    auto dots = around (ball, ballHaloRadius);
    // Uses the same floor and largest dot radius as paintBall; if they differed, dots could be
    // left behind or cut off.
    for (const float v : trail)
        if (v > trailFloor)
            dots = dots.getUnion (around (pointOnCurve (views::levelDb (v), s), trailDotRadius));
    const auto plot = plotArea();
    const auto vertical = juce::Rectangle<float>::leftTopRightBottom (ball.x, ball.y, ball.x, plot.getBottom());
    const auto horizontal = juce::Rectangle<float>::leftTopRightBottom (plot.getX(), ball.y, ball.x, ball.y);
    // The guides have no width or height of their own until expanded, which also leaves room for
    // line thickness and soft edges. They stay separate strips, since one box around both would
    // take in the plot area between them.
    for (const auto& area : { dots, vertical, horizontal })
        marks.add (area.expanded (1.5f).getSmallestIntegerContainer());
    return marks;
}

//==============================================================================
CurveView::PaintSettings CurveView::paintSettings() const
{
    PaintSettings s {};
    s.gainDb = shownInputGain + shownDrive;
    s.soft = softModeValue.load() > 0.5f;
    // Only the three values set here come from the view. effectiveSettings turns them into the
    // knee and threshold that the curve, marker and ball share.
    quorvane::ParameterValues shown;
    shown[quorvane::Param::softMode] = s.soft ? 1.0f : 0.0f;
    shown[quorvane::Param::knee] = shownKnee;
    shown[quorvane::Param::threshold] = shownThreshold;
    const auto effective = quorvane::effectiveSettings (shown);
    s.knee = effective.knee;
    s.thresholdArg = effective.thresholdDb;
    return s;
}

// The knee is passed apart from the settings so that paintCurve can also ask for the hard-knee
// reference. The curve type, ceiling and mix come from members, so the result depends on more than
// s.
float CurveView::transferDb (float inputDb, float knee, const PaintSettings& s) const
{
    return views::levelDb (quorvane::transfer (quorvane::decibelsToGain (inputDb), static_cast<quorvane::ClipCurve> (curveIndex), knee, s.gainDb,
                                           shownCeiling, shownMix, s.thresholdArg));
}

std::optional<float> CurveView::kneeMarkerInputDb (const PaintSettings& s) const
{
    const float g = quorvane::kneeStartGain (s.knee);
    // Takes the gain off again to get from the level at the clipper to the input: a knee starting
    // at -6 dB with threshold 0 and 12 dB of gain lies at -18 dB. The limit of -41 keeps the
    // marker just inside the left edge at -42.
    const float markerIn = std::max (views::levelDb (g) + s.thresholdArg - s.gainDb, -41.0f);
    return markerIn < 6.0f ? std::optional<float> (markerIn) : std::nullopt;
}

bool CurveView::ballCoreIsHot (float inputDb, const PaintSettings& s) const
{
    const float g = quorvane::kneeStartGain (s.knee);
    // The same boundary as the marker's, compared after the gain and without the -41 limit, so the
    // ball can be hot to the left of a marker held at the edge.
    return s.gainDb + inputDb > s.thresholdArg + views::levelDb (g);
}

CurveView::Readout CurveView::readoutFigures (float inputDb, float outputDb)
{
    return { dbTenths (inputDb), dbTenths (outputDb) };
}

juce::String CurveView::readoutText (float inputDb, float outputDb) const
{
    // Goes through the same rounding as the figures timerCallback compares, so the text changes
    // just when the readout is repainted.
    const auto figures = readoutFigures (inputDb, outputDb);
    return tenthsText (figures.input) + " > " + tenthsText (figures.output);
}

juce::String CurveView::modeLabel (const PaintSettings& s) const
{
    return s.soft ? "SOFT  THR " + quorvane::number_text::fixed (shownThreshold, 1) + " dB"
                  : "KNEE " + juce::String (juce::roundToInt (100.0f * s.knee)) + " %";
}

juce::Rectangle<float> CurveView::plotArea() const
{
    const auto b = getLocalBounds().toFloat();
    // The plot is square, which gives both axes the same pixels per dB. The margins hold the title
    // and the axis figures: a 300 by 300 view gets a side of 246, from (34, 32) to (280, 278).
    const float side = std::min (b.getHeight() - 54.0f, b.getWidth() - 46.0f);
    return { b.getX() + 34.0f, b.getY() + 32.0f, side, side };
}

float CurveView::X (float db) const
{
    const auto p = plotArea();
    // Maps -42..+6 dB to 0..48 and holds levels outside at the edges. In a plot 246 wide starting
    // at 34, -12 dB is 30/48 of the way, at 187.75.
    const float f = db < -42.0f ? 0.0f : std::min (db, 6.0f) + 42.0f;
    return p.getX() + p.getWidth() * f / 48.0f;
}

float CurveView::Y (float db) const
{
    const auto p = plotArea();
    const float f = db < -42.0f ? 0.0f : std::min (db, 6.0f) + 42.0f;
    return p.getBottom() - p.getHeight() * f / 48.0f;
}

juce::Rectangle<float> CurveView::readoutArea() const
{
    const auto plot = plotArea();
    return { plot.getRight() - 84.0f, plot.getBottom() - 20.0f, 80.0f, 16.0f };
}

juce::Rectangle<float> CurveView::markerLabelArea (juce::Point<float> marker) const
{
    // Under the curve, right of the marker, and kept inside the plot, off the axis figures.
    // The curve rises at one pixel a pixel below the knee: pushed left off the right edge the
    // label steps down as far; lifted off the bottom edge it moves right until the curve has
    // passed it.
    const auto plot = plotArea();
    constexpr float width = 34.0f, height = 12.0f;
    float x = std::min (marker.x + 6.0f, plot.getRight() - width - 1.0f);
    // With the right edge at 280, a marker at (250, 100) has its label pushed back to x = 245, 5
    // left of the marker, so the top goes 5 further down, to 110.
    float top = marker.y + 5.0f + std::max (0.0f, marker.x - x);
    if (top > plot.getBottom() - height - 1.0f)
    {
        top = plot.getBottom() - height - 1.0f;
        // With the bottom edge at 278, a marker at (60, 270) would put the label's top at 275. It
        // is lifted to 265, and x moves from 66 to 67, 2 pixels past where the rising curve
        // reaches that height.
        x = std::max (x, marker.x + marker.y - top + 2.0f);
    }
    return { x, top, width, height };
}

// Back to front: grid, references, the knee area under the curve, then the live ball.
// The frame and the curve change with the settings; only the ball moves with the music.
void CurveView::paint (juce::Graphics& g)
{
    backdrop.paint (g);
    const auto s = paintSettings();
    // Everything paintFrame and paintCurve draw from has to be in this key, or the old image stays
    // on screen. CachedLayer appends 7 numbers to these 7, and a LayerKey holds 16.
    const LayerKey key { s.gainDb, s.knee, s.thresholdArg, s.soft ? 1.0f : 0.0f, (float) curveIndex, shownCeiling, shownMix };
    frameAndCurve.paint (*this, g, getLocalBounds().toFloat(), key, [this, &s] (juce::Graphics& layer)
                         {
                             paintFrame (layer, s);
                             paintCurve (layer, s);
                         });
    if (inputFollower > 0.0f)
        paintBall (g, s);
}

// Title and mode label, grid with its labels, the unity diagonal and the ceiling.
void CurveView::paintFrame (juce::Graphics& g, const PaintSettings& s) const
{
    const auto b = getLocalBounds().toFloat();
    const auto plot = plotArea();
    const float left = plot.getX(), top = plot.getY(), right = plot.getRight(), bottom = plot.getBottom(), side = plot.getWidth();
    const auto white = juce::Colours::white;

    g.setFont (glass::makeFont (13.0f, true));
    g.setColour (glass::textDim);
    g.drawText ("TRANSFER", juce::Rectangle<int> ((int) b.getX() + 12, 10, 100, 14), juce::Justification::centredLeft, false);
    g.setColour (glass::accent);
    g.drawText (modeLabel (s), juce::Rectangle<int> ((int) b.getRight() - 112, 10, 100, 14), juce::Justification::centredRight, false);

    for (int d : { -36, -24, -12, 0 })
    {
        g.setColour (white.withAlpha (d == 0 ? 0.12f : 0.05f));
        g.drawLine (X ((float) d), top, X ((float) d), bottom, 1.0f);
        g.drawLine (left, Y ((float) d), right, Y ((float) d), 1.0f);
        g.setColour (glass::textFaint);
        g.setFont (glass::makeFont (12.5f, true));
        g.drawText (juce::String (d), juce::Rectangle<int> ((int) (X ((float) d) - 14.0f), (int) (bottom + 4.0f), 28, 12),
                    juce::Justification::centred, false);
        g.drawText (juce::String (d), juce::Rectangle<int> ((int) (left - 32.0f), (int) (Y ((float) d) - 6.0f), 26, 12),
                    juce::Justification::centredRight, false);
    }
    g.setColour (white.withAlpha (0.1f));
    g.drawRect (left, top, side, side, 1.0f);

    const float dashes[] = { 4.0f, 4.0f };
    g.setColour (white.withAlpha (0.22f));
    // Corner to corner is output equal to input, because both axes span the same range.
    g.drawDashedLine ({ left, bottom, right, top }, dashes, 2, 1.0f);
    g.setColour (glass::accentLight.withAlpha (0.45f));
    g.drawDashedLine ({ left, Y (shownCeiling), right, Y (shownCeiling) }, dashes, 2, 1.0f);
}

// The knee area between the hard-knee reference and the curve, both lines, the knee marker.
void CurveView::paintCurve (juce::Graphics& g, const PaintSettings& s) const
{
    std::array<juce::Point<float>, curvePoints> hard, actual;
    for (int i = 0; i < curvePoints; ++i)
    {
        const float level = -42.0f + 48.0f * (float) i / (float) (curvePoints - 1);
        // Both curves are sampled at the same levels and differ only in the knee; a knee of 0.001
        // stands for the hard one.
        hard[(size_t) i] = { X (level), Y (transferDb (level, 0.001f, s)) };
        actual[(size_t) i] = { X (level), Y (transferDb (level, s.knee, s)) };
    }
    juce::Path area, hardPath, curve;
    for (int i = 0; i < curvePoints; ++i)
    {
        i == 0 ? area.startNewSubPath (hard[0]) : area.lineTo (hard[(size_t) i]);
        i == 0 ? hardPath.startNewSubPath (hard[0]) : hardPath.lineTo (hard[(size_t) i]);
        i == 0 ? curve.startNewSubPath (actual[0]) : curve.lineTo (actual[(size_t) i]);
    }
    // Out along the hard curve and back along the actual one, so the closed path encloses just the
    // space between them.
    for (int i = curvePoints - 1; i >= 0; --i)
        area.lineTo (actual[(size_t) i]);
    area.closeSubPath();
    g.setColour (glass::accent.withAlpha (0.24f));
    g.fillPath (area);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.strokePath (hardPath, juce::PathStrokeType (1.0f));
    glass::strokeGlow (g, curve, glass::accent, 2.0f);

    if (const auto markerIn = kneeMarkerInputDb (s))
    {
        // A tick across the curve, not a knob-like dot: the marker shows a place, it is not
        // something to drag.
        const float mx = X (*markerIn), my = Y (transferDb (*markerIn, s.knee, s));
        g.setColour (glass::accentLight);
        g.drawLine (mx, my - 5.0f, mx, my + 5.0f, 1.6f);
        g.setFont (glass::makeFont (13.0f, true));
        g.drawText (s.soft ? "THR" : "KNEE", markerLabelArea ({ mx, my }), juce::Justification::centredLeft, false);
    }
}

// The trail of recent levels, the guides to the axes, the ball and its readout.
void CurveView::paintBall (juce::Graphics& g, const PaintSettings& s) const
{
    // Runs from the oldest level to the newest: i = 1 reads trailIndex itself, i = 20 the entry
    // before it. Dots grow from radius 1.625 to 4 and become more opaque on the way. They are
    // placed with the present settings, so older dots move along when the curve changes.
    for (int i = 1; i <= trailLength; ++i)
    {
        const float v = trail[(size_t) ((trailIndex + i - 1) % trailLength)];
        if (v <= trailFloor)
            continue;
        const float a = (float) i / (float) trailLength;
        const float r = 1.5f + (trailDotRadius - 1.5f) * a;
        const auto dot = pointOnCurve (views::levelDb (v), s);
        g.setColour (glass::accentLight.withAlpha (0.3f * a));
        glass::fillEllipseTightly (g, { dot.x - r, dot.y - r, 2 * r, 2 * r });
    }

    const auto plot = plotArea();
    const float inDb = views::levelDb (inputFollower);
    const float outDb = transferDb (inDb, s.knee, s);
    const float bx = X (inDb), by = Y (outDb);
    const float guideDashes[] = { 2.0f, 3.0f };
    g.setColour (glass::accentLight.withAlpha (0.28f));
    glass::fillDashedLine (g, { bx, by, bx, plot.getBottom() }, guideDashes, 2, 1.0f);
    glass::fillDashedLine (g, { bx, by, plot.getX(), by }, guideDashes, 2, 1.0f);

    g.setColour (glass::accent.withAlpha (0.16f));
    glass::fillEllipseTightly (g, { bx - ballHaloRadius, by - ballHaloRadius, 2 * ballHaloRadius, 2 * ballHaloRadius });
    g.setColour (glass::accent.withAlpha (0.34f));
    glass::fillEllipseTightly (g, { bx - 7.5f, by - 7.5f, 15.0f, 15.0f });
    g.setColour (ballCoreIsHot (inDb, s) ? juce::Colours::white : glass::accentLight);
    glass::fillEllipseTightly (g, { bx - 3.5f, by - 3.5f, 7.0f, 7.0f });

    const auto readout = readoutArea();
    // Most ticks repaint only the ball's marks, and then the text is skipped unless they touch
    // this corner. The readout has to stay the last thing drawn here because of this return.
    if (! g.clipRegionIntersects (readout.getSmallestIntegerContainer()))
        return;
    g.setColour (glass::ink.withAlpha (0.8f)); // the guides may pass behind it
    g.fillRoundedRectangle (readout, 4.0f);
    g.setColour (glass::text);
    g.setFont (glass::makeFont (12.5f, true));
    g.drawText (readoutText (inDb, outDb), readout.reduced (4.0f, 0.0f), juce::Justification::centredRight, false);
}
} // namespace views
