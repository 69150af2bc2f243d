// The monitoring column: gain-reduction bars and loudness readouts.
#include "Views/ReductionColumn.h"
#include "ParameterText/NumberText.h"

#include "GlassUI/Glass.h"
#include "Views/FeedReader.h"

#include <cmath>
#include <limits>

namespace views
{
namespace
{
constexpr uint32_t maxPendingFrames = 256;
// The bars run from y 36 to 140, so 24 dB spans 104 pixels and 6 dB is 26. The dirty areas, the
// readouts and the click boundary are all derived from these figures.
constexpr float barTop = 36.0f, barHeight = 104.0f, barWidth = 12.0f;
} // namespace

// Both feeds are held by reference and match by pointer, so they must outlive the view. match may
// be null and matchGain empty: matching() and currentLook() check for that.
ReductionColumn::ReductionColumn (const quorvane::PeakFeed& scope, const quorvane::LoudnessFeed& loudness,
                          const std::atomic<float>* match, std::function<float()> matchGain)
    : FrameRequests (static_cast<juce::Component&> (*this)),
      peakFeed (scope), loudnessFeed (loudness), matchOn (match), matchGainDb (std::move (matchGain))
{
    // Frames written before the view existed are skipped, so an old peak can't reach the held
    // figures.
    readPosition = peakFeed.getWriteCount();
    meter.restart (loudnessFeed);
    setOpaque (false);
    setTooltip ("Gain reduction of the clip stage (CLIP) and the limiter (LIM) - click to clear the held figures. "
                "Loudness of the output (BS.1770): momentary, short-term, integrated, and the change from the input "
                "- click to start the integration afresh");
    // The fall of the bars is counted in ticks, not in time: whoever drives timerCallback() after
    // useSharedTimer() sets their speed by its rate.
    startTimerHz (60);
}

ReductionColumn::~ReductionColumn()
{
    stopTimer();
}

void ReductionColumn::timerCallback()
{
    // The smallest gain among the frames drained in this tick wins, so a short dip between two
    // ticks still shows: gains of 0.9, 0.5 and 0.8 leave 0.5, about 6 dB of reduction.
    float clipGain = 1.0f, limiterGain = 1.0f;
    views::drainPeakFrames (peakFeed, readPosition, maxPendingFrames, maxPendingFrames,
                             [&] (const quorvane::PeakFrame& frame)
                             {
                                 clipGain = std::min (clipGain, frame.clipGain);
                                 limiterGain = std::min (limiterGain, frame.limiterGain);
                             });
    // The bars rise at once and fall back at about 20 dB a second (without frames the
    // gains stay 1, no reduction).
    clipNow = std::max (quorvane::reductionDb (clipGain), clipNow - 0.35f);
    limiterNow = std::max (quorvane::reductionDb (limiterGain), limiterNow - 0.35f);
    // Taken after the fall above, and lowered nowhere but in mouseDown().
    clipHeld = std::max (clipHeld, clipNow);
    limiterHeld = std::max (limiterHeld, limiterNow);
    // Runs ahead of the early return below, so the loudness is kept up to date even when nothing
    // is repainted.
    meter.update (loudnessFeed);

    // Each half repaints when what it shows changed: the bars fall every frame, the loudness
    // figures move a few times a second.
    const auto look = currentLook();
    // A copy from before painted is handed to lookChanged(), so the comparisons further down are
    // made with the look shown last.
    const auto before = painted;
    if (! views::lookChanged (painted, look))
        return;
    // In the reduction half, the bars and each readout apart: while one stage works, the
    // other's figures stay as painted.
    const bool all = ! before.has_value();
    juce::RectangleList<int> changed;
    // An empty before is never dereferenced, as all short-circuits each test. Comparing tenths is
    // fine enough for the bars too: 0.1 dB moves one by less than half a pixel.
    if (all || ! before->sameReduction (look))
        changed.add (barsArea());
    if (all || before->clipNow != look.clipNow || before->clipHeld != look.clipHeld)
        changed.add (readoutArea (0));
    if (all || before->limiterNow != look.limiterNow || before->limiterHeld != look.limiterHeld)
        changed.add (readoutArea (1));
    if (all || ! before->sameLoudness (look))
        changed.add (loudnessArea().getSmallestIntegerContainer());
    requestFrames (changed);
}

// The two bars with their wells and held marks.
juce::Rectangle<int> ReductionColumn::barsArea() const
{
    // Covers x 24 to 64 and y 32 to 144, around wells that reach from x 26 to 60 and y 34 to 142.
    // Moving a bar in paintBars() means moving this as well, or stale pixels stay behind.
    return { 24, (int) barTop - 4, 40, (int) barHeight + 8 };
}

// A stage's readout (0: CLIP, 1: LIM): its key, label, figure and held figure.
juce::Rectangle<int> ReductionColumn::readoutArea (int stage) const
{
    // Starts where barsArea() ends. The stages cover y 32 to 84 and 90 to 142, so repainting one
    // leaves the other alone.
    return { 64, (int) readoutTop (stage) - 2, getWidth() - 64, 52 };
}

float ReductionColumn::readoutTop (int stage)
{
    return barTop + (stage == 0 ? -2.0f : 56.0f);
}

namespace
{
// Stands for "no figure". Zero would not do, as it is a real reading.
constexpr int notShown = std::numeric_limits<int>::min();

// The figures as tenths, so that a repaint is decided without making text; the text is made
// from the same tenths, so the two agree on every value.
int reductionTenths (float db)
{
    // The cap limits the figure only; the bar's length is limited separately in barFraction().
    return quorvane::number_text::tenths (std::min (db, 99.9f));
}

int loudnessTenths (double lufs)
{
    // Minus infinity and NaN both fail this comparison and so count as not shown.
    return lufs > -99.0 ? quorvane::number_text::tenths (lufs) : notShown;
}
} // namespace

ReductionColumn::Look ReductionColumn::currentLook() const
{
    // A new figure must be filled in here and compared in sameReduction() or sameLoudness(), or
    // its changes won't trigger a repaint.
    Look look;
    look.clipNow = reductionTenths (clipNow);
    look.limiterNow = reductionTenths (limiterNow);
    look.clipHeld = reductionTenths (clipHeld);
    look.limiterHeld = reductionTenths (limiterHeld);
    look.momentary = loudnessTenths (meter.output().momentary);
    look.shortTerm = loudnessTenths (meter.output().shortTerm);
    look.integrated = loudnessTenths (meter.output().integrated);
    look.change = changeIsMeasured() ? quorvane::number_text::tenths (meter.integratedChange()) : notShown;
    // With match on but no gain function the figure is 0, not notShown, so the row still appears.
    look.match = matching() ? quorvane::number_text::tenths (matchGainDb != nullptr ? matchGainDb() : 0.0f) : notShown;
    return look;
}

bool ReductionColumn::changeIsMeasured() const
{
    // Both sides must have risen above silence, since a difference from an unmeasured side would
    // be a meaningless number.
    return meter.input().integrated > quorvane::LoudnessMeter::silence && meter.output().integrated > quorvane::LoudnessMeter::silence;
}

bool ReductionColumn::matching() const
{
    return matchOn != nullptr && matchOn->load() > 0.5f;
}

ReductionColumn::Figures ReductionColumn::currentFigures() const
{
    Figures f;
    f.momentary = loudnessText (meter.output().momentary);
    f.shortTerm = loudnessText (meter.output().shortTerm);
    f.integrated = loudnessText (meter.output().integrated);
    // Read afresh rather than taken from painted, so a paint asked for by the system also shows
    // the present values. An absent match stays an empty string, which makes paintLoudness() drop
    // the row, while an absent change keeps its row with "--".
    const auto look = currentLook();
    f.change = look.change != notShown ? quorvane::number_text::signedFromTenths (look.change) + " LU" : juce::String ("--");
    if (look.match != notShown)
        f.match = quorvane::number_text::signedFromTenths (look.match) + " dB";
    return f;
}

float ReductionColumn::barFraction (float db)
{
    // 6 dB gives 0.25, and 30 dB stays at 1.
    return juce::jlimit (0.0f, 1.0f, db / rangeDb);
}

juce::String ReductionColumn::reductionText (float db)
{
    return quorvane::number_text::fromTenths (reductionTenths (db));
}

juce::String ReductionColumn::loudnessText (double lufs)
{
    const int tenths = loudnessTenths (lufs);
    return tenths != notShown ? quorvane::number_text::fromTenths (tenths) : juce::String ("--");
}

juce::Rectangle<float> ReductionColumn::reductionArea() const
{
    return { 0.0f, 0.0f, (float) getWidth(), barTop + barHeight + 6.0f };
}

juce::Rectangle<float> ReductionColumn::loudnessArea() const
{
    // Derived from reductionArea(), so the two meet at y 146 without a gap.
    const auto r = reductionArea();
    return { 0.0f, r.getBottom(), (float) getWidth(), (float) getHeight() - r.getBottom() };
}

void ReductionColumn::mouseDown (const juce::MouseEvent& e)
{
    // The bottom edge is exclusive: a click at y 146 already restarts the integration.
    if (reductionArea().contains (e.position))
        clipHeld = limiterHeld = 0.0f;
    else
        meter.resetIntegration();
    // Shows the result at once, at the cost of one extra tick of fall. If a stage is still
    // reducing, its hold starts again from the present value instead of staying at 0.
    timerCallback();
}

void ReductionColumn::drawBar (juce::Graphics& g, float x, float now, float held, juce::Colour colour) const
{
    g.setColour (juce::Colour (0xff08090b));
    g.fillRoundedRectangle (x - 2.0f, barTop - 2.0f, barWidth + 4.0f, barHeight + 4.0f, 3.0f);
    const float h = barHeight * barFraction (now);
    // Leaves out a bar shorter than half a pixel, about 0.12 dB.
    if (h > 0.5f)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (x, barTop, barWidth, h, 1.5f);
    }
    // At rest there is no mark, which would otherwise sit on the 0 dB edge.
    if (held > 0.05f)
    {
        g.setColour (colour.brighter (0.4f));
        // The mark is centred on its value, so at 24 dB and beyond it covers y 139 to 141, still
        // inside the well.
        g.fillRect (x, barTop + barHeight * barFraction (held) - 1.0f, barWidth, 2.0f);
    }
}

void ReductionColumn::paint (juce::Graphics& g)
{
    backdrop.paint (g);
    paintBars (g);
    // Current and held figures, their text made only where they are repainted.
    paintReadout (g, 0, "CLIP", clipNow, clipHeld, glass::accent);
    paintReadout (g, 1, "LIM", limiterNow, limiterHeld, glass::warn);
    if (g.clipRegionIntersects (loudnessArea().getSmallestIntegerContainer()))
        paintLoudness (g);
}

void ReductionColumn::paintBars (juce::Graphics& g) const
{
    g.setColour (glass::textDim);
    g.setFont (glass::makeFont (13.0f, true));
    g.drawText ("REDUCTION", juce::Rectangle<float> (6.0f, 12.0f, (float) getWidth() - 6.0f, 14.0f), juce::Justification::centredLeft,
                false);

    // Scale: 0 dB at the top, 24 dB at the bottom, every 6 dB.
    g.setFont (glass::makeFont (12.5f, true));
    // Uses barFraction() like the bars, so the scale and the bars agree: the steps fall at y 36,
    // 62, 88, 114 and 140.
    for (int d = 0; d <= 24; d += 6)
    {
        const float y = barTop + barHeight * barFraction ((float) d);
        g.setColour (glass::textFaint);
        g.drawText (juce::String (d), juce::Rectangle<float> (0.0f, y - 7.0f, 22.0f, 14.0f), juce::Justification::centredRight, false);
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (26.0f, y, 34.0f, 1.0f);
    }
    // Drawn after the scale lines, so the opaque wells lie over them.
    drawBar (g, 28.0f, clipNow, clipHeld, glass::accent);
    drawBar (g, 46.0f, limiterNow, limiterHeld, glass::warn);
}

void ReductionColumn::paintReadout (juce::Graphics& g, int stage, const char* label, float now, float held, juce::Colour colour) const
{
    // Tests the same rectangle that timerCallback() marks as changed, so the text is skipped when
    // only the other stage moved.
    if (! g.clipRegionIntersects (readoutArea (stage)))
        return;
    const float w = (float) getWidth();
    const float y = readoutTop (stage);
    g.setColour (colour);
    g.fillRoundedRectangle (68.0f, y + 4.0f, 6.0f, 6.0f, 1.5f);
    g.setColour (glass::textFaint);
    g.setFont (glass::makeFont (12.5f, true));
    g.drawText (label, juce::Rectangle<float> (78.0f, y, 60.0f, 14.0f), juce::Justification::centredLeft, false);
    g.setColour (glass::text);
    g.setFont (glass::makeFont (15.0f, true));
    g.drawText (reductionText (now), juce::Rectangle<float> (68.0f, y + 15.0f, w - 72.0f, 18.0f), juce::Justification::centredLeft, false);
    g.setColour (glass::textDim);
    g.setFont (glass::makeFont (12.5f, false));
    g.drawText ("max " + reductionText (held), juce::Rectangle<float> (68.0f, y + 33.0f, w - 72.0f, 14.0f),
                juce::Justification::centredLeft, false);
}

// Loudness of the output.
void ReductionColumn::paintLoudness (juce::Graphics& g) const
{
    const auto area = loudnessArea();
    const float w = (float) getWidth();
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (6.0f, area.getY(), w - 12.0f, 1.0f);
    const auto look = currentFigures();
    auto row = [&] (float y, const char* label, const juce::String& value, juce::Colour colour)
    {
        g.setColour (glass::textFaint);
        g.setFont (glass::makeFont (12.5f, true));
        g.drawText (label, juce::Rectangle<float> (6.0f, y, 56.0f, 14.0f), juce::Justification::centredLeft, false);
        g.setColour (colour);
        g.setFont (glass::makeFont (13.0f, true));
        g.drawText (value, juce::Rectangle<float> (56.0f, y, w - 62.0f, 14.0f), juce::Justification::centredRight, false);
    };
    // Rows are 16 pixels apart from y 151, so the fourth ends at y 213 and needs a column at least
    // that tall.
    const float y0 = area.getY() + 5.0f;
    row (y0, "M / S", look.momentary + " / " + look.shortTerm, glass::text);
    row (y0 + 16.0f, "LUFS I", look.integrated, glass::text);
    row (y0 + 32.0f, "CHANGE", look.change, glass::accentLight);
    // While MATCH plays, the gain it applies: what is heard is the output moved by it.
    if (look.match.isNotEmpty())
        row (y0 + 48.0f, "MATCHED", look.match, glass::outColour);
}
} // namespace views
