// The plot of a rendered file, in the product's palette on the light panel ground so that
// it reads on paper as well as on screen.
#include "render/Plot.h"
#include "render/PlotTrace.h"
#include "render/Report.h"
#include "GlassUI/Glass.h"

#include <mutex>

namespace render
{
namespace
{
using Rect = juce::Rectangle<float>;

// Turns one FileReport and its trace into a fixed-size picture and a PNG of it. drawPlot paints
// back to front: ground, header, three stacked panels, time axis, legend, placed by the constant
// regions of Layout. Each panel converts the trace's values to its own units, chooses an Axis from
// the loudest or deepest of them, draws the frame and then lays fills and lines over it through
// that Axis. The Axis is the one place where values become pixels, so grid, traces and marker
// lines agree. The panels share their left edge and width, which lets the single time axis at the
// bottom serve all three.
constexpr int plotWidth = 1600, plotHeight = 800;

// Lines and text keep at least this contrast against the ground (WCAG's figure for graphics).
constexpr float lineContrast = 3.0f;

struct Palette
{
    // Stays the first member: members are initialised in order of declaration, and the
    // contrast-adjusted colours below read it.
    juce::Colour ground = glass::panelTop;
    juce::Colour text = glass::panelText, dim = glass::panelDim, faint = glass::panelFaint;
    juce::Colour grid = glass::panelBottom.darker (0.08f);
    juce::Colour input = glass::withContrast (glass::accent, ground, lineContrast);
    juce::Colour output = glass::withContrast (glass::outColour, ground, lineContrast);
    juce::Colour clip = glass::withContrast (glass::accentDeep, ground, lineContrast);
    juce::Colour limiter = glass::withContrast (glass::warn, ground, lineContrast);
    juce::Colour ceiling = glass::withContrast (glass::hot, ground, lineContrast);
};

// The regions of the sheet.
struct Layout
{
    Rect header { 0.0f, 0.0f, (float) plotWidth, 64.0f };
    // The three panels keep the same x and width so that a moment sits at the same x in each. The
    // 36 pixels between them hold the next panel's title, which drawFrame puts 22 pixels above the
    // area.
    Rect level { 96.0f, 92.0f, 1200.0f, 300.0f };
    Rect reduction { 96.0f, 428.0f, 1200.0f, 130.0f };
    Rect loudness { 96.0f, 594.0f, 1200.0f, 150.0f };
    // Ends at y = 744 like the loudness panel (92 + 652 = 594 + 150). The time axis labels go
    // below that.
    Rect legend { 1328.0f, 92.0f, 248.0f, 652.0f };
};

// A value axis: `top` at the area's top, `bottom` at its bottom, values outside clamped.
struct Axis
{
    Rect area;
    float top, bottom;

    float y (float value) const
    {
        // Silence arrives as -inf and goes to the bottom, as does anything else not finite, so no
        // path gets an infinite coordinate. The min and max give jlimit its bounds in ascending
        // order whichever way the axis runs. With top 6 and bottom -42 over y 92 to 392, -18 lands
        // halfway, at 242.
        const auto clamped = std::isfinite (value) ? juce::jlimit (std::min (top, bottom), std::max (top, bottom), value) : bottom;
        return juce::jmap (clamped, top, bottom, area.getY(), area.getBottom());
    }
};

float toDb (float linear)
{
    // Half of full scale gives about -6.02. Zero gives -inf, which callers skip when looking for
    // the loudest value and Axis::y draws at the bottom.
    return linear > 0.0f ? 20.0f * std::log10 (linear) : -HUGE_VALF;
}

float ceilTo (float value, float step)
{
    // Rounds towards +inf, also below zero: with step 6, 2.8 gives 6, -0.5 gives 0 and -13.2 gives
    // -12. An exact multiple stays as it is.
    return step * std::ceil (value / step);
}

juce::String signedNumber (float value)
{
    const auto text = juce::String (std::abs (value), 0);
    // Puts U+2212, the true minus sign, before the absolute value. The threshold of -0.5 keeps a
    // zero that came out slightly negative from being labelled as minus; the grids here step in
    // whole units, so no real label falls between.
    return value < -0.5f ? juce::String::charToString ((juce::juce_wchar) 0x2212) + text : text;
}

juce::String clockText (double seconds, double step)
{
    // The decimals follow the tick step, not the time, so that neighbouring labels differ: 0.3 s
    // reads "0.30 s" at a step of 0.05 and "0.3 s" at 0.1.
    if (seconds < 60.0)
        return juce::String (seconds, step < 0.1 ? 2 : step < 1.0 ? 1 : 0) + " s";
    // Rounded rather than truncated, because the ticks are summed up in floating point and may
    // fall just short of a second. 90 gives 1:30; hours are not split off, so 3600 gives 60:00.
    const int whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// A step of 1, 2 or 5 times a power of ten (or of minutes past a minute) that gives a few ticks.
double timeStep (double seconds)
{
    // Takes the first step that needs at most 12 intervals, so the list must stay in ascending
    // order. For 200 s, 15 would need 13.3 and is passed over, 30 needs 6.7 and is taken.
    for (const double step : { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 1200.0, 1800.0, 3600.0 })
        if (seconds / step <= 12.0)
            return step;
    // Reached by files longer than 12 hours (12 times 3600 s).
    return 7200.0;
}

// A panel's frame: its title, horizontal grid lines with labels every `step` from top to bottom.
void drawFrame (juce::Graphics& g, const Palette& p, const Axis& axis, const juce::String& title, const juce::String& unit,
                float step)
{
    g.setColour (juce::Colours::white);
    g.fillRect (axis.area);
    g.setFont (glass::makeFont (13.0f, false));
    // The 0.01 of slack keeps the bottom line when repeated subtraction leaves v a little below
    // it.
    for (float v = axis.top; v >= axis.bottom - 0.01f; v -= step)
    {
        const float y = axis.y (v);
        g.setColour (p.grid);
        g.drawHorizontalLine ((int) std::round (y), axis.area.getX(), axis.area.getRight());
        g.setColour (p.dim);
        g.drawText (signedNumber (v), Rect (axis.area.getX() - 52.0f, y - 8.0f, 44.0f, 16.0f), juce::Justification::centredRight);
    }
    // The border comes after the grid so that it covers the ends of the grid lines and the lines
    // at top and bottom.
    g.setColour (p.faint);
    g.drawRect (axis.area, 1.0f);
    g.setColour (p.text);
    g.setFont (glass::makeFont (13.0f, true));
    g.drawText (title, axis.area.withY (axis.area.getY() - 22.0f).withHeight (18.0f), juce::Justification::centredLeft);
    g.setColour (p.dim);
    g.setFont (glass::makeFont (12.0f, false));
    g.drawText (unit, Rect (axis.area.getX() - 88.0f, axis.area.getY() - 22.0f, 80.0f, 18.0f), juce::Justification::centredRight);
}

float columnX (const Rect& area, size_t column, size_t columns)
{
    // The half puts the point in the middle of its column: with 1200 columns over 1200 pixels,
    // column 0 is at 0.5. A very short file has fewer columns, each of them wider.
    return area.getX() + ((float) column + 0.5f) * area.getWidth() / (float) columns;
}

// A line through one value per column (in the axis's units).
juce::Path columnTrace (const Axis& axis, const std::vector<float>& values)
{
    juce::Path path;
    // The first value opens the path and the others extend it; no values leave it empty. Silent
    // columns do not break the line but run along the axis's bottom.
    for (size_t i = 0; i < values.size(); ++i)
        i == 0 ? path.startNewSubPath (columnX (axis.area, i, values.size()), axis.y (values[i]))
               : path.lineTo (columnX (axis.area, i, values.size()), axis.y (values[i]));
    return path;
}

// The region between `base` and the values of each column.
juce::Path filledTrace (const Axis& axis, const std::vector<float>& values, float base)
{
    juce::Path path;
    // Starts and ends on the base at the area's edges, not at the column centres, so that the fill
    // reaches across the whole width.
    path.startNewSubPath (axis.area.getX(), axis.y (base));
    for (size_t i = 0; i < values.size(); ++i)
        path.lineTo (columnX (axis.area, i, values.size()), axis.y (values[i]));
    path.lineTo (axis.area.getRight(), axis.y (base));
    path.closeSubPath();
    return path;
}

// A line through the values, broken where they are not finite (silence).
juce::Path lineTrace (const Axis& axis, const std::vector<float>& values, double step, double seconds)
{
    juce::Path path;
    bool drawing = false;
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Reading i is complete only after i + 1 steps and is drawn at that moment: with 0.1 s
        // steps in a 10 s file the first one sits 1% into the width.
        const float x = axis.area.getX() + (float) (((double) i + 1.0) * step / seconds) * axis.area.getWidth();
        // Readings past the file's end are left out like silent ones. Clearing `drawing` makes the
        // next usable value open a new sub-path instead of bridging the gap.
        if (! std::isfinite (values[i]) || x > axis.area.getRight())
        {
            drawing = false;
            continue;
        }
        drawing ? path.lineTo (x, axis.y (values[i])) : path.startNewSubPath (x, axis.y (values[i]));
        drawing = true;
    }
    return path;
}

void dashedLine (juce::Graphics& g, const Rect& area, float y, juce::Colour colour, float thickness)
{
    const float dashes[] = { 8.0f, 5.0f };
    g.setColour (colour);
    g.drawDashedLine ({ area.getX(), y, area.getRight(), y }, dashes, 2, thickness);
}

void drawLevels (juce::Graphics& g, const Palette& p, const Rect& area, const FileReport& report)
{
    std::vector<float> in, out;
    for (const auto& column : report.trace->columns())
    {
        in.push_back (toDb (column.inputPeak));
        out.push_back (toDb (column.outputPeak));
    }
    // Starting from the ceiling keeps the scale's top above it when the input is quieter. Only the
    // input can raise it further; an output above the top would be clamped to the edge.
    float loudest = (float) report.ceilingDb;
    for (const auto v : in)
        loudest = std::isfinite (v) ? std::max (loudest, v) : loudest;
    // The half dB leaves room above the loudest peak: a loudest of -1 gives a top of 0, while 2.3
    // gives 6 and an axis from 6 to -42. The limit stops extreme input from pushing normal levels
    // off the 48 dB scale.
    const float top = juce::jlimit (0.0f, 24.0f, ceilTo (loudest + 0.5f, 6.0f));
    const Axis axis { area, top, top - 48.0f };
    drawFrame (g, p, axis, "PEAK LEVEL", "dBFS", 6.0f);

    // The output filled, the input as a line over it: the drive lifts most of the input
    // above its own level, so a filled input would hide under the output.
    g.setColour (p.output.withAlpha (0.3f));
    g.fillPath (filledTrace (axis, out, axis.bottom));
    g.setColour (p.output);
    g.strokePath (columnTrace (axis, out), juce::PathStrokeType (1.2f));
    g.setColour (p.input);
    g.strokePath (columnTrace (axis, in), juce::PathStrokeType (1.4f));

    // Drawn after the traces so that they cannot cover the line or its label.
    const float y = axis.y ((float) report.ceilingDb);
    dashedLine (g, area, y, p.ceiling, 2.0f);
    g.setColour (p.ceiling);
    g.setFont (glass::makeFont (13.0f, true));
    g.drawText ("ceiling " + formatDb (report.ceilingDb, "dB"), Rect (area.getRight() - 190.0f, y - 20.0f, 182.0f, 17.0f),
                juce::Justification::centredRight);
}

void drawReductions (juce::Graphics& g, const Palette& p, const Rect& area, const FileReport& report)
{
    std::vector<float> clip, limiter;
    float deepest = 0.0f;
    for (const auto& column : report.trace->columns())
    {
        // Negated so that reductions hang down from 0 at the panel's top; `deepest` turns the sign
        // back to compare amounts.
        clip.push_back (-quorvane::reductionDb (column.clipGain));
        limiter.push_back (-quorvane::reductionDb (column.limiterGain));
        deepest = std::max ({ deepest, -clip.back(), -limiter.back() });
    }
    // Doubles from 3 until the deepest reduction fits: 7 dB gives 3, 6, 12. It ends at 48, and
    // anything deeper is clamped to the bottom. The grid step of a third always makes three
    // intervals with whole-number labels, here 4 dB.
    float depth = 3.0f;
    while (depth < deepest && depth < 48.0f)
        depth *= 2.0f;
    const Axis axis { area, 0.0f, -depth };
    drawFrame (g, p, axis, "GAIN REDUCTION", "dB", depth / 3.0f);

    // The clip stage is filled first, from the base at 0, and the limiter's line goes over it, so
    // both stay readable where they overlap.
    g.setColour (p.clip.withAlpha (0.45f));
    g.fillPath (filledTrace (axis, clip, 0.0f));
    g.setColour (p.clip);
    g.strokePath (columnTrace (axis, clip), juce::PathStrokeType (1.2f));
    g.setColour (p.limiter);
    g.strokePath (columnTrace (axis, limiter), juce::PathStrokeType (2.0f));
}

void drawLoudness (juce::Graphics& g, const Palette& p, const Rect& area, const FileReport& report)
{
    const auto& trace = *report.trace;
    float loudest = -60.0f; // where nothing is louder, there is nothing to draw
    for (const auto* values : { &trace.inputLoudness(), &trace.outputLoudness() })
        for (const auto v : *values)
            loudest = std::isfinite (v) ? std::max (loudest, v) : loudest;
    // At least 1 LU above the loudest reading, on a multiple of 6: -14.2 gives -12, so the axis
    // runs from -12 to -48.
    const float top = ceilTo (loudest + 1.0f, 6.0f);
    const Axis axis { area, top, top - 36.0f };
    drawFrame (g, p, axis, "SHORT-TERM LOUDNESS (3 s)", "LUFS", 6.0f);

    const auto step = trace.loudnessStepSeconds(), seconds = trace.seconds();
    auto integrated = [&] (double lufs, juce::Colour colour, const juce::String& label, float labelOffset)
    {
        // A signal without a finite figure gets no line; Axis::y would otherwise put one at the
        // bottom as if it were a level.
        if (! std::isfinite (lufs))
            return;
        dashedLine (g, area, axis.y ((float) lufs), colour.withAlpha (0.8f), 1.2f);
        g.setFont (glass::makeFont (12.0f, false));
        g.drawText (label + " " + formatDb (lufs, "LUFS"), Rect (area.getRight() - 250.0f, axis.y ((float) lufs) + labelOffset, 242.0f, 15.0f),
                    juce::Justification::centredRight);
    };
    // The offsets put the input's label under its line and the output's 15-pixel label above its
    // own, so that they do not overlap when both signals are equally loud.
    integrated (report.before.integratedLufs, p.input, "input integrated", 2.0f);
    integrated (report.after.integratedLufs, p.output, "output integrated", -17.0f);

    // An exact comparison is enough: `loudest` still holds its starting value unless some reading
    // exceeded it.
    if (loudest == -60.0f)
    {
        g.setColour (p.dim);
        g.setFont (glass::makeFont (14.0f, false));
        g.drawText ("no loudness to show: silent, or too short for a 100 ms reading", area, juce::Justification::centred);
    }
    g.setColour (p.input);
    g.strokePath (lineTrace (axis, trace.inputLoudness(), step, seconds), juce::PathStrokeType (2.0f));
    g.setColour (p.output);
    g.strokePath (lineTrace (axis, trace.outputLoudness(), step, seconds), juce::PathStrokeType (2.4f));
}

void drawTimeAxis (juce::Graphics& g, const Palette& p, const Rect& area, double seconds)
{
    const double step = timeStep (seconds);
    g.setFont (glass::makeFont (13.0f, false));
    // The tiny allowance keeps the tick at the very end, which rounding in the sum could otherwise
    // lose. A 60 s file gets 5 s steps: 13 ticks, 100 pixels apart. The division by `seconds`
    // relies on PlotTrace keeping its length at one sample or more.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const float x = area.getX() + (float) (t / seconds) * area.getWidth();
        g.setColour (p.faint);
        g.drawVerticalLine ((int) std::round (x), area.getBottom(), area.getBottom() + 5.0f);
        g.setColour (p.dim);
        g.drawText (clockText (t, step), Rect (x - 40.0f, area.getBottom() + 7.0f, 80.0f, 16.0f), juce::Justification::centredTop);
    }
}

juce::String settingsLine (const FileReport& report)
{
    auto get = [&] (const char* id) { return report.settings[id]; };
    juce::StringArray parts { get ("curve"), "drive " + get ("drive") + " dB", "knee " + get ("knee"),
                              "ceiling " + get ("ceiling") + " dB", "true peak " + get ("truePeak"),
                              "oversampling " + get ("osFactor"), "render " + get ("osRender"),
                              "anti-alias " + get ("antiAlias"), "mix " + get ("mix") };
    // The two escaped bytes are a middle dot in UTF-8.
    return parts.joinIntoString ("  \xc2\xb7  ");
}

void drawHeader (juce::Graphics& g, const Rect& area, const FileReport& report, const juce::String& title)
{
    g.setColour (glass::chassis);
    g.fillRect (area);
    glass::drawBrand (g, 24.0f, 18.0f, 28.0f, glass::text);
    g.setColour (glass::text);
    g.setFont (glass::makeFont (20.0f, true));
    g.drawText (title, Rect (300.0f, 8.0f, 1276.0f, 26.0f), juce::Justification::centredLeft);
    g.setColour (glass::textDim);
    g.setFont (glass::makeFont (13.0f, false));
    const auto about = juce::String (report.channels == 1 ? "mono" : "stereo") + ", " + juce::String (report.sampleRate / 1000.0, 1)
                     + " kHz, " + juce::String ((double) report.samples / report.sampleRate, 1) + " s     " + settingsLine (report);
    g.drawText (about, Rect (300.0f, 36.0f, 1276.0f, 18.0f), juce::Justification::centredLeft);
}

// The legend: one block per signal, with its swatch and figures.
class Legend
{
public:
    // Keeps references to the graphics and the palette, so both must outlive it. Every call draws
    // at the cursor `y` and moves it down, so the order of the calls is the order on the sheet.
    Legend (juce::Graphics& graphics, const Palette& palette, Rect where) : g (graphics), p (palette), area (where) {}

    void heading (const juce::String& title, juce::Colour swatch, bool filled)
    {
        y += 10.0f;
        g.setColour (swatch.withAlpha (filled ? 0.55f : 1.0f));
        // The swatch repeats how the signal is drawn in the panels: a block for filled traces, a
        // thin bar for plain lines.
        filled ? g.fillRect (Rect (area.getX(), y + 3.0f, 22.0f, 12.0f)) : g.fillRect (Rect (area.getX(), y + 7.0f, 22.0f, 3.0f));
        g.setColour (p.text);
        g.setFont (glass::makeFont (14.0f, true));
        g.drawText (title, Rect (area.getX() + 30.0f, y, area.getWidth() - 30.0f, 18.0f), juce::Justification::centredLeft);
        y += 22.0f;
    }

    void figure (const juce::String& label, const juce::String& value)
    {
        g.setFont (glass::makeFont (13.0f, false));
        g.setColour (p.dim);
        g.drawText (label, Rect (area.getX() + 30.0f, y, 110.0f, 17.0f), juce::Justification::centredLeft);
        g.setColour (p.text);
        g.drawText (value, Rect (area.getX() + 130.0f, y, area.getWidth() - 130.0f, 17.0f), juce::Justification::centredRight);
        y += 19.0f;
    }

    void note (const juce::String& text, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (glass::makeFont (13.0f, false));
        const Rect box (area.getX(), y + 8.0f, area.getWidth(), area.getBottom() - y - 8.0f);
        // Wraps to at most six lines; the minimum scale of 1 forbids squeezing the letters.
        g.drawFittedText (text, box.toNearestInt(), juce::Justification::topLeft, 6, 1.0f);
        // Moves on by the full six lines however short the text was, 110 pixels in all, so that
        // the next note cannot run into this one.
        y += 8.0f + 17.0f * 6.0f;
    }

private:
    juce::Graphics& g;
    const Palette& p;
    Rect area;
    // Declared after `area`, which it reads. The 30 pixels, less the 10 that a heading adds first,
    // bring the first heading level with the panels' titles.
    float y = area.getY() - 30.0f;
};

void drawLegend (juce::Graphics& g, const Palette& p, const Rect& area, const FileReport& report)
{
    Legend legend (g, p, area);
    auto levels = [&] (const Measurement& m)
    {
        legend.figure ("sample peak", formatDb (m.samplePeakDb, "dBFS"));
        legend.figure ("true peak", formatDb (m.truePeakDb, "dBTP"));
        legend.figure ("integrated", formatDb (m.integratedLufs, "LUFS"));
    };
    legend.heading ("INPUT", p.input, false);
    levels (report.before);
    legend.heading ("OUTPUT", p.output, true);
    levels (report.after);
    legend.figure ("change", formatDb (loudnessChange (report), "LU"));
    legend.heading ("CLIP STAGE", p.clip, true);
    legend.figure ("most reduction", formatDb (report.clipReductionDb, "dB"));
    legend.heading ("LIMITER", p.limiter, false);
    legend.figure ("most reduction", formatDb (report.limiterReductionDb, "dB"));
    legend.heading ("CEILING", p.ceiling, false);
    legend.figure ("ceiling", formatDb (report.ceilingDb, "dB"));
    legend.figure ("true peak", report.settings["truePeak"]);
    // The target's block appears only where the report counts renders made for a target.
    if (report.targetRenders > 0)
    {
        legend.heading ("TARGET", p.text, false);
        legend.figure ("loudness", formatDb (report.targetLufs, "LUFS"));
        legend.figure ("drive found", formatDb (report.targetDriveDb, "dB"));
    }
    for (const auto& warning : report.warnings)
        legend.note ("warning: " + warning, p.ceiling);
}
} // namespace

juce::Image drawPlot (const FileReport& report, const juce::String& title)
{
    // Checked in debug builds only. The panels dereference the trace without a test, so the caller
    // has to provide one.
    jassert (report.trace != nullptr);
    // Glyph caches and the brand's typefaces are shared: files of a batch draw one at a time.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> guard (drawing);

    // The software type keeps the pixels in ordinary memory, so drawing needs no window or native
    // image.
    juce::Image image (juce::Image::RGB, plotWidth, plotHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const Palette p;
    const Layout layout;
    g.fillAll (p.ground);
    drawHeader (g, layout.header, report, title);
    drawLevels (g, p, layout.level, report);
    drawReductions (g, p, layout.reduction, report);
    drawLoudness (g, p, layout.loudness, report);
    drawTimeAxis (g, p, layout.loudness, report.trace->seconds());
    drawLegend (g, p, layout.legend, report);
    return image;
}

bool writePlot (const juce::File& png, const FileReport& report, const juce::String& title, juce::String& error)
{
    const auto image = drawPlot (report, title);
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat format;
    // Encoded in memory first: if that fails, the && stops before the file is touched. Either
    // failure ends in the same message below, and `error` is left alone on success.
    if (format.writeImageToStream (image, encoded) && png.replaceWithData (encoded.getData(), encoded.getDataSize()))
        return true;
    error = "cannot write the plot " + png.getFullPathName();
    return false;
}
} // namespace render
