// The SIGNAL scope: scrolling peaks, the clipped band, draggable threshold and ceiling.
#include "Views/ScopeView.h"
#include "ParameterText/NumberText.h"

#include "GlassUI/Glass.h"
#include "Views/FeedReader.h"

#include <cstring>

namespace views
{
namespace
{
constexpr int maxSilenceColumns = 467;
constexpr uint32_t maxPendingFrames = 1024;
constexpr uint32_t framesKeptAfterStall = 128;

// Moves shown 30 % towards target, landing on it once within 0.01 dB; true if it moved.
bool glide (float& shown, float target)
{
    if (shown == target)
        return false;
    const float next = shown + (target - shown) * 0.3f;
    shown = std::abs (target - next) < 0.01f ? target : next;
    return true;
}
} // namespace

ScopeView::ScopeView (const quorvane::PeakFeed& peakFeed, const quorvane::ParameterReader& parameters, EditableLines lines)
    : FrameRequests (static_cast<juce::Component&> (*this)),
      feed (peakFeed),
      ceilingValue (parameters.handle (quorvane::Param::ceiling)),
      thresholdValue (parameters.handle (quorvane::Param::threshold)),
      softModeValue (parameters.handle (quorvane::Param::softMode)),
      ceilingParam (&lines.ceiling),
      thresholdParam (&lines.threshold)
{
    shownCeilingDb = ceilingValue.load();
    shownThresholdLineDb = shownCeilingDb + thresholdValue.load();
    readPosition = feed.getWriteCount();
    setOpaque (false);
    startTimerHz (60);
}

ScopeView::~ScopeView()
{
    stopTimer();
}

void ScopeView::pushColumn (const quorvane::PeakFrame& frame)
{
    const bool audible = frame.drivenPeak > silenceLevel || frame.outputPeak > silenceLevel;
    columnsSinceAudible = audible ? 0 : std::min (columnsSinceAudible + 1, historyLength + 1);
    columns[(size_t) writeIndex] = frame;
    writeIndex = (writeIndex + 1) % historyLength;
    ++columnCount;
}

void ScopeView::timerCallback()
{
    const bool audibleShown = columnsSinceAudible <= historyLength;
    const uint32_t pending = views::drainPeakFrames (feed, readPosition, maxPendingFrames, framesKeptAfterStall,
                                                      [this] (const quorvane::PeakFrame& frame) { pushColumn (frame); });

    if (pending > 0)
    {
        idleTicks = 0;
        silenceColumns = 0;
        // A running device sending silence scrolls silence over silence: nothing shows.
        dirty = dirty || audibleShown || columnsSinceAudible <= historyLength;
    }
    else if (idleTicks++ >= 6 && silenceColumns <= maxSilenceColumns)
    {
        pushColumn ({});
        pushColumn ({});
        silenceColumns += 2;
        // Silence scrolling over silence changes nothing that shows: no repaint.
        dirty = dirty || audibleShown;
    }

    const bool ceilingMoved = glide (shownCeilingDb, ceilingValue.load());
    const bool linesMoved = glide (shownThresholdLineDb, ceilingValue.load() + thresholdValue.load()) || ceilingMoved;
    if (linesMoved || dirty)
    {
        dirty = false;
        requestFrame (linesMoved ? movingArea() : musicArea());
    }
}

// The plot with its line tags and now-bar dots, and the reduction lane: the title, legend
// and scale around them never move.
juce::Rectangle<int> ScopeView::movingArea() const
{
    const auto traces = getPlot().expanded (8.0f, 12.0f);
    return traces.getUnion (getReductionLane().expanded (2.0f)).getSmallestIntegerContainer();
}

// What the music alone moves: the history, as far as a column's drawing reaches, and the
// now bar's dots (7 pixels past the plot's right edge).
juce::Rectangle<int> ScopeView::musicArea() const
{
    return getPlot().getUnion (getReductionLane()).expanded (8.0f, historyReach + 1.0f).getSmallestIntegerContainer();
}

//==============================================================================
void ScopeView::resized()
{
    auto plot = getLocalBounds().toFloat().reduced (20.0f, 16.0f);
    plot.removeFromLeft (26.0f);
    plot.removeFromTop (22.0f);
    plot.removeFromBottom (reductionLaneHeight + 6.0f);
    plotArea = plot;
}

juce::Rectangle<float> ScopeView::getReductionLane() const
{
    const auto plot = getPlot();
    return { plot.getX(), plot.getBottom() + 6.0f, plot.getWidth(), reductionLaneHeight };
}

float ScopeView::reductionLaneY (float reductionDb) const
{
    const auto lane = getReductionLane();
    return lane.getY() + lane.getHeight() * juce::jlimit (0.0f, 1.0f, reductionDb / reductionLaneRangeDb);
}

float ScopeView::centreY() const
{
    const auto plot = getPlot();
    return plot.getY() + plot.getHeight() / 2.0f;
}

float ScopeView::ampToTopY (float amplitude) const
{
    const float level = amplitude > 0.0f ? std::max (20.0f * std::log10 (amplitude), -28.0f) + 27.0f : -1.0f;
    const float n = juce::jlimit (0.0f, 1.0f, level / 30.0f);
    return centreY() - n * getPlot().getHeight() / 2.0f;
}

float ScopeView::yToDb (float y) const
{
    return std::abs (centreY() - y) / (getPlot().getHeight() / 2.0f) * 30.0f - 27.0f;
}

float ScopeView::lineY (float db) const
{
    return ampToTopY (juce::Decibels::decibelsToGain (db));
}

juce::Rectangle<float> ScopeView::tagArea (int line) const
{
    // Both tags sit at the oldest end of the plot, clear of the newest data on the right.
    const auto plot = getPlot();
    const float x = plot.getX() + (line == thresholdLine ? 6.0f : 98.0f);
    const float db = line == thresholdLine ? shownThresholdLineDb : shownCeilingDb;
    return { x, lineY (db) - 11.0f, 86.0f, 22.0f };
}

int ScopeView::hitLine (juce::Point<float> p) const
{
    // The whole tag grabs its line, ahead of the lines themselves.
    for (const int line : { thresholdLine, ceilingLine })
        if (tagArea (line).expanded (1.0f).contains (p))
            return line;

    const auto plot = getPlot();
    if (p.x < plot.getX() - 6.0f || p.x > plot.getRight() + 6.0f)
        return noLine;

    const float c = centreY();
    auto near = [&] (float y) { return std::abs (p.y - y) < 8.0f || std::abs (p.y - (2.0f * c - y)) < 8.0f; };
    const bool ceiling = near (lineY (shownCeilingDb));
    const bool threshold = near (lineY (shownThresholdLineDb));

    // Where the lines meet (at the defaults they coincide) the line is the threshold's: the
    // ceiling is taken by its own tag beside the threshold's.
    return threshold ? thresholdLine : (ceiling ? ceilingLine : noLine);
}

juce::RangedAudioParameter* ScopeView::parameterFor (int line) const
{
    return line == ceilingLine ? ceilingParam : (line == thresholdLine ? thresholdParam : nullptr);
}

//==============================================================================
void ScopeView::mouseMove (const juce::MouseEvent& m)
{
    const int h = hitLine (m.position);
    if (h == hoverLine)
        return;
    hoverLine = h;
    setMouseCursor (h != noLine ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ScopeView::mouseExit (const juce::MouseEvent&)
{
    if (hoverLine != noLine && dragLine == noLine)
    {
        hoverLine = noLine;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

bool ScopeView::pressedWhereLinesMeet (juce::Point<float> p) const
{
    for (const int line : { thresholdLine, ceilingLine })
        if (tagArea (line).expanded (1.0f).contains (p))
            return false;
    return std::abs (lineY (shownCeilingDb) - lineY (shownThresholdLineDb)) < 8.0f && hitLine (p) != noLine;
}

void ScopeView::mouseDown (const juce::MouseEvent& m)
{
    dragLine = hitLine (m.position);
    dragFromLowerHalf = m.position.y > centreY();
    pickOnFirstMove = pressedWhereLinesMeet (m.position);
    if (! pickOnFirstMove)
        beginLineDrag (m);
}

// The gesture starts from the press: the value and the mouse where they were then.
void ScopeView::beginLineDrag (const juce::MouseEvent& m)
{
    auto* param = parameterFor (dragLine);
    if (param == nullptr)
        return;
    param->beginChangeGesture();
    anchorDrag (*param, m);
    dragStartY = m.mouseDownPosition.y;
}

// A drag runs from where the mouse and the value were at the press, or when Shift (fine
// steps) last changed: switching it never makes the line jump.
void ScopeView::anchorDrag (juce::RangedAudioParameter& param, const juce::MouseEvent& m)
{
    dragStartValue = param.convertFrom0to1 (param.getValue());
    dragStartY = m.position.y;
    dragFine = m.mods.isShiftDown();
}

void ScopeView::mouseDrag (const juce::MouseEvent& m)
{
    if (pickOnFirstMove)
    {
        const float moved = m.position.y - m.mouseDownPosition.y;
        if (moved == 0.0f)
            return;
        // Outwards raises a line; the threshold at its top cannot follow, the ceiling can.
        const bool outwards = dragFromLowerHalf ? moved > 0.0f : moved < 0.0f;
        const bool thresholdAtTop = thresholdParam != nullptr && thresholdParam->getValue() >= 1.0f;
        dragLine = outwards && thresholdAtTop ? ceilingLine : thresholdLine;
        pickOnFirstMove = false;
        beginLineDrag (m);
    }
    auto* param = parameterFor (dragLine);
    if (param == nullptr)
        return;

    if (m.mods.isShiftDown() != dragFine)
        anchorDrag (*param, m);
    float delta = m.position.y - dragStartY;
    if (! dragFromLowerHalf)
        delta = -delta;
    const float fine = dragFine ? 0.1f : 1.0f;
    const float lower = dragLine == ceilingLine ? -12.0f : -24.0f;
    // The whole range over fullRangeDragPixels, as steady as a knob whatever the plot's size.
    const float value = juce::jlimit (lower, 0.0f, dragStartValue + delta * (-lower / fullRangeDragPixels) * fine);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    repaint();
}

void ScopeView::mouseUp (const juce::MouseEvent&)
{
    if (auto* param = parameterFor (dragLine); param != nullptr && ! pickOnFirstMove)
        param->endChangeGesture();
    pickOnFirstMove = false;
    dragLine = noLine;
}

void ScopeView::mouseDoubleClick (const juce::MouseEvent& m)
{
    if (auto* param = parameterFor (hitLine (m.position)))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getDefaultValue());
        param->endChangeGesture();
        repaint();
    }
}

//==============================================================================
// Layers are drawn back to front: grid, traces, the clipped band over the envelope, the
// draggable lines and their tags over everything, the reduction lane, the now bar last.
void ScopeView::paint (juce::Graphics& g)
{
    // Composed over the backdrop, the history brings what lies under it: a frame of music
    // paints nothing else under it. The scale's labels reach into the history's edge: they
    // are drawn over it (text drawn into the composed image at another offset would round its
    // glyphs' edges differently), beside the oldest column, where no trace reaches.
    if (! (backdrop.isSet() && historyArea().contains (g.getClipBounds().toFloat())))
        paintUnderHistory (g);
    paintHistory (g);
    paintScaleLabels (g);
    // The lines and their tags change with the settings and the mouse, not with the music.
    const LayerKey linesKey { shownThresholdLineDb, shownCeilingDb, thresholdValue.load(), ceilingValue.load(),
                                        (float) hoverLine, (float) dragLine };
    lineLayer.paint (*this, g, getPlot().expanded (2.0f, 12.0f), linesKey, [this] (juce::Graphics& layer) { paintLines (layer); });
    paintReductionLaneScale (g);
    paintNowBar (g);
}

void ScopeView::paintUnderHistory (juce::Graphics& g) const
{
    backdrop.paint (g);
    paintTitleAndLegend (g);
    paintGrid (g);
    paintReductionLaneFrame (g);
}

// A little past what the frames repaint, which the screen may round out by a pixel.
juce::Rectangle<float> ScopeView::historyArea() const
{
    return musicArea().toFloat().expanded (2.0f);
}

// The history (time grid, traces, envelope, clipped band, reduction) scrolls as one layer.
void ScopeView::paintHistory (juce::Graphics& g)
{
    const auto plot = getPlot();
    ScrollingLayer::Geometry geometry;
    geometry.area = historyArea();
    geometry.scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    geometry.firstX = plot.getX();
    geometry.pitch = plot.getWidth() / (float) (historyLength - 1);
    geometry.columns = historyLength;
    geometry.reach = historyReach;
    geometry.fraction = views::devicePixelFraction (*this, geometry.area.getTopLeft(), geometry.scale);
    const ScrollingLayer::Underlay underlay { backdrop.getGeneration(), [this] (juce::Graphics& layer) { paintUnderHistory (layer); } };
    history.update (geometry, (uint64_t) columnCount, historyContentKey(),
                    [this] (juce::Graphics& layer, int first) { paintColumns (layer, first); }, backdrop.isSet() ? &underlay : nullptr);
    history.paint (g);
}

// What the history's drawing depends on besides its columns: the clipped band's reference.
uint64_t ScopeView::historyContentKey() const
{
    const bool soft = softModeValue.load() > 0.5f;
    const float reference = quorvane::clipLevelGain (thresholdValue.load(), ceilingValue.load());
    uint32_t referenceBits = 0;
    std::memcpy (&referenceBits, &reference, sizeof (referenceBits));
    return ((uint64_t) referenceBits << 1) | (soft ? 1u : 0u);
}

void ScopeView::paintColumns (juce::Graphics& g, int first) const
{
    paintTimeGrid (g, first);
    paintTraces (g, first);
    paintReductionTrace (g, first);
}

float ScopeView::mirror (float y) const
{
    return 2.0f * centreY() - y;
}

float ScopeView::columnX (int j) const
{
    const auto P = getPlot();
    return P.getX() + (float) j * P.getWidth() / (float) (historyLength - 1);
}

const quorvane::PeakFrame& ScopeView::column (int j) const
{
    return columns[(size_t) ((writeIndex + j) % historyLength)];
}

namespace
{
// Continues a trace, or starts a new piece of it after a gap.
void extend (juce::Path& path, bool drawing, float x, float y)
{
    drawing ? path.lineTo (x, y) : path.startNewSubPath (x, y);
}
} // namespace

void ScopeView::paintTitleAndLegend (juce::Graphics& g) const
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (glass::textDim);
    g.setFont (glass::makeFont (13.0f, true));
    g.drawText ("SIGNAL", juce::Rectangle<int> ((int) bounds.getX() + 20, 12, 100, 14), juce::Justification::centredLeft, false);

    float legendX = bounds.getRight() - 20.0f;
    auto legend = [&] (const char* label, float width, int kind)
    {
        legendX -= width;
        g.setColour (glass::textFaint);
        g.setFont (glass::makeFont (12.5f, true));
        g.drawText (label, juce::Rectangle<int> ((int) legendX, 12, (int) width, 14), juce::Justification::centredLeft, false);
        legendX -= 20.0f;
        if (kind == 0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.55f));
            g.fillRect (legendX, 18.25f, 14.0f, 1.5f);
        }
        else
        {
            g.setColour (kind == 1 ? glass::outColour : glass::accentLight.withAlpha (0.65f));
            g.fillRoundedRectangle (legendX, 16.0f, 14.0f, 6.0f, 1.5f);
        }
        legendX -= 14.0f;
    };
    legend ("CLIPPED", 52.0f, 2);
    legend ("OUTPUT", 52.0f, 1);
    legend ("INPUT", 40.0f, 0);
}

// The dB grid and the centre line.
void ScopeView::paintGrid (juce::Graphics& g) const
{
    const auto P = getPlot();
    const auto white = juce::Colours::white;
    for (int d : { 0, -6, -12, -18, -24 })
    {
        const float y = lineY ((float) d);
        g.setColour (white.withAlpha (d == 0 ? 0.08f : 0.045f));
        g.drawHorizontalLine ((int) y, P.getX(), P.getRight());
        g.drawHorizontalLine ((int) mirror (y), P.getX(), P.getRight());
    }

    g.setColour (white.withAlpha (0.1f));
    g.drawHorizontalLine ((int) centreY(), P.getX(), P.getRight());
}

// The dB figures left of the plot and the reduction lane's "GR".
void ScopeView::paintScaleLabels (juce::Graphics& g) const
{
    const auto P = getPlot();
    g.setColour (glass::textFaint);
    g.setFont (glass::makeFont (12.5f, true));
    for (int d : { 0, -12, -24 })
        g.drawText (juce::String (d), juce::Rectangle<float> (P.getX() - 30.0f, lineY ((float) d) - 7.0f, 26.0f, 14.0f),
                    juce::Justification::centredRight, false);
    const auto lane = getReductionLane();
    g.drawText ("GR", juce::Rectangle<float> (P.getX() - 30.0f, lane.getY(), 26.0f, lane.getHeight()), juce::Justification::centredRight, false);
}

// A faint line every half second of history, scrolling with it.
void ScopeView::paintTimeGrid (juce::Graphics& g, int first) const
{
    const auto P = getPlot();
    g.setColour (juce::Colours::white.withAlpha (0.03f));
    for (int j = first; j < historyLength; ++j)
        if ((uint32_t) (columnCount + j - (historyLength - 1)) % 60u == 0)
            g.fillRect (columnX (j), P.getY(), 1.0f, P.getHeight());
}

// The input traces, the output envelope, the clipped band over it, the output outline.
// Silence draws nothing: a trace resting on the centre line would read as a level, so a
// trace breaks where its column is silent (below -90 dBFS).
void ScopeView::paintTraces (juce::Graphics& g, int first) const
{
    const auto P = getPlot();
    juce::Path inputUpper, inputLower, outputUpper, outputLower, envelope;
    bool inputDrawing = false, outputDrawing = false;
    for (int j = first; j < historyLength; ++j)
    {
        const float x = columnX (j);
        const auto& f = column (j);
        const float yi = ampToTopY (f.drivenPeak), yo = ampToTopY (f.outputPeak);
        j == first ? envelope.startNewSubPath (x, yo) : envelope.lineTo (x, yo);

        if (f.drivenPeak > silenceLevel)
        {
            extend (inputUpper, inputDrawing, x, yi);
            extend (inputLower, inputDrawing, x, mirror (yi));
        }
        inputDrawing = f.drivenPeak > silenceLevel;

        if (f.outputPeak > silenceLevel)
        {
            extend (outputUpper, outputDrawing, x, yo);
            extend (outputLower, outputDrawing, x, mirror (yo));
        }
        outputDrawing = f.outputPeak > silenceLevel;
    }
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    glass::strokeTightly (g, inputUpper, juce::PathStrokeType (1.0f));
    glass::strokeTightly (g, inputLower, juce::PathStrokeType (1.0f));

    for (int j = historyLength - 1; j >= first; --j)
        envelope.lineTo (columnX (j), mirror (ampToTopY (column (j).outputPeak)));
    envelope.closeSubPath();
    juce::ColourGradient fill (glass::outColour.withAlpha (0.08f), 0.0f, P.getY(), glass::outColour.withAlpha (0.08f), 0.0f, P.getBottom(), false);
    fill.addColour (0.5, glass::outColour.withAlpha (0.34f));
    g.setGradientFill (fill);
    g.fillPath (envelope);

    paintClippedBand (g, first);

    glass::strokeGlow (g, outputUpper, glass::outColour, 1.3f);
    glass::strokeGlow (g, outputLower, glass::outColour, 1.3f);
}

// What the clip stage took off: from the clip level (in Soft Mode, the output) up to the
// driven input, mirrored.
void ScopeView::paintClippedBand (juce::Graphics& g, int first) const
{
    const bool soft = softModeValue.load() > 0.5f;
    const float fixedReference = quorvane::clipLevelGain (thresholdValue.load(), ceilingValue.load());
    auto reference = [&] (const quorvane::PeakFrame& f) { return soft ? f.outputPeak : fixedReference; };
    bool anyClipped = false;
    for (int j = first; j < historyLength && ! anyClipped; ++j)
        anyClipped = column (j).drivenPeak > 1.01f * reference (column (j));
    if (! anyClipped)
        return;

    juce::Path upper, lower;
    for (int j = first; j < historyLength; ++j)
    {
        const auto& f = column (j);
        const float y = ampToTopY (std::max (reference (f), f.drivenPeak));
        j == first ? upper.startNewSubPath (columnX (j), y) : upper.lineTo (columnX (j), y);
        j == first ? lower.startNewSubPath (columnX (j), mirror (y)) : lower.lineTo (columnX (j), mirror (y));
    }
    for (int j = historyLength - 1; j >= first; --j)
    {
        const float y = ampToTopY (reference (column (j)));
        upper.lineTo (columnX (j), y);
        lower.lineTo (columnX (j), mirror (y));
    }
    upper.closeSubPath();
    lower.closeSubPath();
    g.setColour (glass::accentLight.withAlpha (0.34f));
    glass::fillTightly (g, upper);
    glass::fillTightly (g, lower);
}

// The dashed threshold and ceiling lines, then their tags over them.
void ScopeView::paintLines (juce::Graphics& g) const
{
    struct LineStyle
    {
        int code;
        juce::Colour colour;
        float db;
        juce::String tag;
    };
    const LineStyle styles[] = {
        { thresholdLine, glass::accent, shownThresholdLineDb, "THR " + quorvane::number_text::fixed (thresholdValue.load(), 1) },
        { ceilingLine, glass::accentLight, shownCeilingDb, "CEIL " + quorvane::number_text::fixed (ceilingValue.load(), 1) },
    };
    const auto P = getPlot();
    const float dashes[] = { 5.0f, 4.0f };
    for (const auto& s : styles)
    {
        const bool isHot = hoverLine == s.code || dragLine == s.code;
        const float y = lineY (s.db);
        g.setColour (s.colour.withAlpha (isHot ? 0.95f : 0.6f));
        for (float yy : { y, mirror (y) })
            g.drawDashedLine ({ P.getX(), yy, P.getRight(), yy }, dashes, 2, isHot ? 1.6f : 1.1f, 0);
    }
    for (const auto& s : styles)
    {
        const bool isHot = hoverLine == s.code || dragLine == s.code;
        const auto tag = tagArea (s.code);
        g.setColour (glass::ink);
        g.fillRoundedRectangle (tag, 6.0f);
        g.setColour (s.colour.withAlpha (isHot ? 1.0f : 0.7f));
        g.drawRoundedRectangle (tag, 6.0f, isHot ? 1.5f : 1.0f);
        g.setColour (glass::text);
        g.setFont (glass::makeFont (12.5f, true));
        g.drawText (s.tag, tag.toNearestInt(), juce::Justification::centred, false);
    }
}

// Gain-reduction history: the clip stage's reduction hangs from the lane's top edge (0 dB)
// towards 24 dB at its bottom, with the limiter's over it as a line. The limiter's line is
// drawn only where it works, so its resting 0 dB does not read as a level along the top edge.
void ScopeView::paintReductionLaneFrame (juce::Graphics& g) const
{
    const auto lane = getReductionLane();
    g.setColour (juce::Colour (0xff08090b).withAlpha (0.7f));
    g.fillRoundedRectangle (lane.expanded (0.0f, 1.0f), 2.0f);
}

void ScopeView::paintReductionTrace (juce::Graphics& g, int first) const
{
    const auto lane = getReductionLane();
    juce::Path clipArea, limiterLine;
    bool anyClip = false, anyLimiter = false, limiterDrawing = false;
    clipArea.startNewSubPath (columnX (first), lane.getY());
    for (int j = first; j < historyLength; ++j)
    {
        const auto& f = column (j);
        const float clipDb = quorvane::reductionDb (f.clipGain), limiterDb = quorvane::reductionDb (f.limiterGain);
        anyClip = anyClip || clipDb > 0.05f;
        clipArea.lineTo (columnX (j), reductionLaneY (clipDb));
        const bool working = limiterDb > 0.05f;
        if (working)
            extend (limiterLine, limiterDrawing, columnX (j), reductionLaneY (limiterDb));
        limiterDrawing = working;
        anyLimiter = anyLimiter || working;
    }
    clipArea.lineTo (columnX (historyLength - 1), lane.getY());
    clipArea.closeSubPath();
    if (anyClip)
    {
        g.setColour (glass::accent.withAlpha (0.75f));
        glass::fillTightly (g, clipArea);
    }
    if (anyLimiter)
    {
        g.setColour (glass::warn);
        glass::strokeTightly (g, limiterLine, juce::PathStrokeType (1.2f));
    }
}

void ScopeView::paintReductionLaneScale (juce::Graphics& g) const
{
    const auto lane = getReductionLane();
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawHorizontalLine ((int) reductionLaneY (12.0f), lane.getX(), lane.getRight());
}

// The now bar, and the newest output level as dots on it (none on silence).
void ScopeView::paintNowBar (juce::Graphics& g) const
{
    const auto P = getPlot();
    juce::ColourGradient bar (glass::outColour.withAlpha (0.0f), 0.0f, P.getY(), glass::outColour.withAlpha (0.0f), 0.0f, P.getBottom(), false);
    bar.addColour (0.5, glass::outColour.withAlpha (0.55f));
    g.setGradientFill (bar);
    g.fillRect (P.getRight() - 0.75f, P.getY(), 1.5f, P.getHeight());

    if (newestColumn().outputPeak <= silenceLevel)
        return;
    const float newestY = ampToTopY (newestColumn().outputPeak);
    for (float y : { newestY, mirror (newestY) })
    {
        g.setColour (glass::outColour.withAlpha (0.25f));
        glass::fillEllipseTightly (g, { P.getRight() - 7.0f, y - 7.0f, 14.0f, 14.0f });
        g.setColour (juce::Colours::white);
        glass::fillEllipseTightly (g, { P.getRight() - 2.5f, y - 2.5f, 5.0f, 5.0f });
    }
}
} // namespace views
