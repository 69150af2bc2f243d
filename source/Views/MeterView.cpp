// The meter strip: DRIVEN and OUT with peak hold.
#include "Views/MeterView.h"
#include "ParameterText/NumberText.h"

#include "GlassUI/Glass.h"
#include "Views/FeedReader.h"

#include <limits>

namespace views
{
namespace
{
constexpr float segmentSpan = 45.0f / 34.0f;
constexpr float halfSegment = 45.0f / 68.0f;
constexpr uint32_t maxPendingFrames = 256;

float segmentDb (int i)
{
    return -42.0f + segmentSpan * (float) i;
}

void updateHold (float peak, float& hold, int& ticks)
{
    if (peak >= hold)
    {
        hold = peak;
        ticks = 0;
    }
    else if (ticks++ >= 90)
        hold *= 0.97f;
}
} // namespace

MeterView::MeterView (const quorvane::PeakFeed& peakFeed, const quorvane::ParameterReader& parameters)
    : FrameRequests (static_cast<juce::Component&> (*this)),
      feed (peakFeed), thresholdValue (parameters.handle (quorvane::Param::threshold))
{
    readPosition = feed.getWriteCount();
    setOpaque (false);
    startTimerHz (60);
}

MeterView::~MeterView()
{
    stopTimer();
}

void MeterView::timerCallback()
{
    float newDriven = 0.0f, newOut = 0.0f;
    views::drainPeakFrames (feed, readPosition, maxPendingFrames, maxPendingFrames, [&] (const quorvane::PeakFrame& frame)
                             {
                                 newDriven = std::max (newDriven, frame.drivenPeak);
                                 newOut = std::max (newOut, frame.outputPeak);
                             });

    drivenLevel = std::max (drivenLevel * 0.93f, newDriven);
    outLevel = std::max (outLevel * 0.93f, newOut);
    updateHold (newDriven, drivenHold, drivenHoldTicks);
    updateHold (newOut, outHold, outHoldTicks);

    overFlash = newDriven > quorvane::decibelsToGain (thresholdValue.load()) ? 1.0f : overFlash * 0.92f;

    if (halfRate && (++ticks & 1u) != 0)
        return;
    // Idle, nothing changes and nothing is repainted. A bar and its readout change apart:
    // each is repainted on its own.
    juce::RectangleList<int> changed;
    const bool driven = addChanges (changed, paintedDriven, drivenLook(), drivenBarX, drivenReadoutArea());
    const bool out = addChanges (changed, paintedOut, outLook(), outBarX(), outReadoutArea());
    if (driven || out)
        requestFrames (changed);
}

bool MeterView::addChanges (juce::RectangleList<int>& changed, std::optional<Look>& painted, const Look& look, float barX,
                            juce::Rectangle<int> readout) const
{
    const uint64_t segmentsChanged = painted.has_value() ? painted->segments ^ look.segments : ~(uint64_t) 0;
    const bool readoutChanged = ! painted.has_value() || painted->readoutTenths != look.readoutTenths || painted->flash != look.flash;
    if (segmentsChanged != 0)
        changed.add (segmentsArea (barX, segmentsChanged));
    if (readoutChanged)
        changed.add (readout);
    painted = look;
    return segmentsChanged != 0 || readoutChanged;
}

// From the first to the last segment whose bit is set (bit i: segment i, 1 .. 34), with the
// pixels their rounded edges touch; the whole bar with its well when the first paint asks.
juce::Rectangle<int> MeterView::segmentsArea (float barX, uint64_t changedSegments) const
{
    int first = 1, last = segments;
    while (first < segments && (changedSegments & ((uint64_t) 1 << first)) == 0)
        ++first;
    while (last > first && (changedSegments & ((uint64_t) 1 << last)) == 0)
        --last;
    if (first == 1 && last == segments)
        return { (int) barX - 6, 0, 248, getHeight() };
    return juce::Rectangle<float>::leftTopRightBottom (barX + 7.0f * (float) (first - 1) - 2.0f, 0.0f, barX + 7.0f * (float) (last - 1) + 7.0f,
                                                      (float) getHeight())
        .getSmallestIntegerContainer();
}

MeterView::Look MeterView::drivenLook() const
{
    Look look;
    for (int i = 1; i <= segments; ++i)
        look.segments |= (uint64_t) segmentLit (i, drivenLevel, drivenHold) << i;
    look.readoutTenths = readoutTenths (drivenHold);
    look.flash = overFlash > 0.15f;
    return look;
}

MeterView::Look MeterView::outLook() const
{
    Look look;
    for (int i = 1; i <= segments; ++i)
        look.segments |= (uint64_t) segmentLit (i, outLevel, outHold) << i;
    look.readoutTenths = readoutTenths (outHold);
    return look;
}

// The bar's well (from 72 - 3, 242 wide) and the readout (318, 64 wide), a few pixels more,
// and their mirror images.
juce::Rectangle<int> MeterView::drivenBarArea() const
{
    return { 66, 0, 248, getHeight() };
}

juce::Rectangle<int> MeterView::drivenReadoutArea() const
{
    return { 314, 0, 72, getHeight() };
}

juce::Rectangle<int> MeterView::outBarArea() const
{
    return { getWidth() - 314, 0, 248, getHeight() };
}

juce::Rectangle<int> MeterView::outReadoutArea() const
{
    return { getWidth() - 386, 0, 72, getHeight() };
}

bool MeterView::segmentLit (int i, float level, float hold)
{
    const float segDb = segmentDb (i);
    const bool holdShown = hold > 0.0005f;
    return segDb <= views::levelDb (level) + halfSegment || (holdShown && std::abs (segDb - views::levelDb (hold)) < halfSegment);
}

juce::Colour MeterView::segmentColour (int i, bool lit, juce::Colour barColour)
{
    if (! lit)
        return juce::Colour (0xff1f2126);
    const float segDb = segmentDb (i);
    return segDb > -1.0f ? glass::hot : (segDb > -6.0f ? glass::warn : barColour);
}

int MeterView::readoutTenths (float hold)
{
    const float db = hold > 0.0f ? 20.0f * std::log10 (hold) : -200.0f;
    return hold > 0.0f && db > -99.0f ? quorvane::number_text::tenths (db) : std::numeric_limits<int>::min();
}

// Made from the tenths that decide the repaint, so the two agree on every value.
juce::String MeterView::readoutText (float hold)
{
    const int tenths = readoutTenths (hold);
    return (tenths == std::numeric_limits<int>::min() ? juce::String ("-inf") : quorvane::number_text::fromTenths (tenths)) + " dB";
}

// The bar's well with every segment dark, and with every segment lit, are kept as layers;
// a frame copies the dark one, then the lit one over each run of lit segments (cut in the
// gaps, where both show the same well).
void MeterView::drawBar (juce::Graphics& g, float x0, float level, float hold, juce::Colour colour, BarLayers& layers) const
{
    const float cy = (float) getHeight() / 2.0f;
    const juce::Rectangle<float> well (x0 - 3.0f, cy - 9.0f, 242.0f, 18.0f);
    const LayerKey key { x0, cy, (float) colour.getARGB() };
    auto drawAll = [=] (juce::Graphics& layer, bool lit)
    {
        layer.setColour (juce::Colour (0xff08090b));
        layer.fillRoundedRectangle (well, 4.0f);
        for (int i = 1; i <= segments; ++i)
        {
            layer.setColour (segmentColour (i, lit, colour));
            layer.fillRoundedRectangle (x0 + 7.0f * (float) (i - 1), cy - 6.0f, 5.0f, 12.0f, 1.0f);
        }
    };
    layers.dark.paint (*this, g, well, key, [&] (juce::Graphics& layer) { drawAll (layer, false); });
    for (int first = 1; first <= segments; ++first)
    {
        if (! segmentLit (first, level, hold))
            continue;
        int last = first;
        while (last < segments && segmentLit (last + 1, level, hold))
            ++last;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (x0 + 7.0f * (float) (first - 1) - 1.0f, well.getY(), 7.0f * (float) (last - first + 1), well.getHeight())
                                .toNearestInt());
        layers.lit.paint (*this, g, well, key, [&] (juce::Graphics& layer) { drawAll (layer, true); });
        first = last;
    }
}

void MeterView::paint (juce::Graphics& g)
{
    backdrop.paint (g);
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), w = b.getWidth(), cy = b.getY() + b.getHeight() / 2.0f;

    if (g.clipRegionIntersects (drivenBarArea()))
        drawBar (g, drivenBarX, drivenLevel, drivenHold, glass::accent, drivenLayers);
    if (g.clipRegionIntersects (outBarArea()))
        drawBar (g, outBarX(), outLevel, outHold, glass::outColour, outLayers);

    g.setFont (glass::makeFont (12.5f, true).withExtraKerningFactor (0.12f));
    g.setColour (glass::textFaint);
    g.drawText ("DRIVEN", juce::Rectangle<float> (12.0f, cy - 8.0f, 58.0f, 16.0f), juce::Justification::centredLeft, false);
    g.drawText ("OUT", juce::Rectangle<float> (x + w - 68.0f, cy - 7.0f, 54.0f, 14.0f), juce::Justification::centredRight, false);

    // The readouts' text is made only when their area is repainted.
    g.setFont (glass::makeFont (13.0f, true));
    if (g.clipRegionIntersects (drivenReadoutArea()))
    {
        g.setColour (overFlash > 0.15f ? glass::warn : glass::text);
        g.drawText (readoutText (drivenHold), juce::Rectangle<float> (318.0f, cy - 7.0f, 64.0f, 14.0f), juce::Justification::centredLeft, false);
    }
    if (g.clipRegionIntersects (outReadoutArea()))
    {
        g.setColour (glass::text);
        g.drawText (readoutText (outHold), juce::Rectangle<float> (x + w - 382.0f, cy - 7.0f, 64.0f, 14.0f), juce::Justification::centredRight, false);
    }

    // The brand between the meters is repainted only when its own area is: a meter's
    // repaint leaves it out of the clip, but drawing it would still cost the mask's work.
    const juce::Rectangle<float> brand (x + w / 2.0f - 78.0f, cy - 9.0f, 160.0f, 18.0f);
    if (g.clipRegionIntersects (brand.getSmallestIntegerContainer()))
        glass::drawBrand (g, brand.getX(), brand.getY(), brand.getHeight(), glass::textDim);
}
} // namespace views
