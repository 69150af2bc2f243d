// Fonts, the brand art and the glass drawing primitives.
#include "Glass.h"

#include "BinaryData.h"

namespace glass
{
// Paints the interface's look into a caller's Graphics, from brand mark and lettering to panels,
// screen wells, LEDs and glowing or dashed lines, and adjusts colours for legibility. One Brand
// decodes the embedded fonts, logo and wordmark when it is built; the font and brand functions
// reach it through SharedResourcePointer, so holders alive at the same time share a single copy.
// The drawing functions keep no state between calls and build their effects by order, later layers
// covering earlier ones. The tight stroke, ellipse and dash helpers turn their shapes into paths
// and all end in fillTightly.
Brand::Brand()
    : onestRegular (juce::Typeface::createSystemTypefaceFor (BinaryData::OnestRegular_ttf, (size_t) BinaryData::OnestRegular_ttfSize)),
      onestExtraBold (juce::Typeface::createSystemTypefaceFor (BinaryData::OnestExtraBold_ttf, (size_t) BinaryData::OnestExtraBold_ttfSize)),
      unboundedBold (juce::Typeface::createSystemTypefaceFor (BinaryData::UnboundedBold_ttf, (size_t) BinaryData::UnboundedBold_ttfSize)),
      logo (juce::ImageFileFormat::loadFrom (BinaryData::logomark_png, (size_t) BinaryData::logomark_pngSize)),
      wordmark (juce::Drawable::parseSVGPath (juce::String::createStringFromData (BinaryData::wordmark_svgpath,
                                                                                    BinaryData::wordmark_svgpathSize)))
{
}

juce::Typeface::Ptr brandTypeface (bool bold)
{
    juce::SharedResourcePointer<Brand> brand;
    // The returned pointer is reference counted, so the face stays alive even if this local was
    // the last holder of Brand.
    return bold ? brand->onestExtraBold : brand->onestRegular;
}

juce::Font fontWithTypeface (juce::Typeface::Ptr typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}

juce::Font makeFont (float height, bool bold)
{
    return fontWithTypeface (brandTypeface (bold), height);
}

// The line is laid out with its baseline at y = 0, so what rises above the baseline has negative
// y. The -1 takes in the glyphs to the end of the line, and true counts whitespace, so trailing
// spaces widen the box.
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& line)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, line, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
}

namespace
{
// A glyph's outline bounds and advance: enough to tell it from the font's empty box.
std::pair<juce::Rectangle<float>, float> glyphShape (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    // The glyph is laid at x = 0, so its right edge is its advance. With no glyph the advance is
    // 0.
    return { path.getBounds(), glyphs.getNumGlyphs() > 0 ? glyphs.getGlyph (0).getRight() : 0.0f };
}
} // namespace

// A face without a character draws its "missing" box (glyph 0) in its place, so a character
// is undrawable where it draws exactly what a code point no font holds draws.
juce::juce_wchar firstUndrawable (const juce::Font& font, const juce::String& candidate)
{
    // Exact comparison works because both shapes come from the same font, height and origin.
    // Outline and advance must both match, so a real glyph that merely shares the box's width
    // still counts as drawable.
    const auto missing = glyphShape (font, (juce::juce_wchar) 0x10FFFD);
    for (auto t = candidate.getCharPointer(); ! t.isEmpty();)
    {
        const auto c = t.getAndAdvance();
        // Whitespace has no outline to judge by, so it is passed over and never reported. A result
        // of 0 means that nothing in the text was undrawable.
        if (! juce::CharacterFunctions::isWhitespace (c) && glyphShape (font, c) == missing)
            return c;
    }
    return 0;
}

void drawBrand (juce::Graphics& g, float x, float y, float height, juce::Colour colour)
{
    juce::SharedResourcePointer<Brand> brand;
    const auto& logo = brand->logo;
    // Keeps the logo's proportions: a 200 x 100 image at height 30 is 60 wide. Without a valid
    // logo the width is 0 and the wordmark moves left into its place.
    const float markWidth = logo.isValid() ? (float) logo.getWidth() * height / (float) logo.getHeight() : 0.0f;

    g.setColour (colour);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The final true paints the current colour through the image's alpha channel, so the logo
    // takes the given colour and its own colours are ignored.
    if (logo.isValid())
        g.drawImage (logo, { x, y, markWidth, height }, juce::RectanglePlacement::stretchToFit, true);

    const auto b = brand->wordmark.getBounds();
    // An empty wordmark has no height, and the scale below divides by it.
    if (b.isEmpty())
        return;

    g.setColour (colour);
    const float textHeight = 0.44f * height;
    // The order matters: the path is moved to the origin first, so that scaling does not shift it,
    // then put in place. At height 50 the text is 22 high, starts 17.5 after the mark and sits 14
    // below y, which centres it.
    const auto transform = juce::AffineTransform::translation (-b.getX(), -b.getY())
                               .scaled (textHeight / b.getHeight())
                               .translated (x + markWidth + 0.35f * height, y + (height - textHeight) * 0.5f);
    g.fillPath (brand->wordmark, transform);
}

//==============================================================================
void drawModulePanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto [x, y, w, h] = std::tuple (area.getX(), area.getY(), area.getWidth(), area.getHeight());

    // This shape lies one unit lower than the panel drawn over it, so just a thin rim shows under
    // the bottom edge as a shadow.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillRoundedRectangle (x, y + 1.0f, w, h, 10.0f);

    g.setGradientFill (juce::ColourGradient::vertical (panelTop, y, panelBottom, y + h));
    g.fillRoundedRectangle (x, y, w, h, 10.0f);

    g.setColour (juce::Colours::white);
    // Inset by the corner radius so the highlight stays on the straight part of the edge. The half
    // unit centres a line of thickness 1 on the first row, from y to y + 1.
    g.drawLine (x + 10.0f, y + 0.5f, x + w - 10.0f, y + 0.5f, 1.0f);

    g.setColour (juce::Colours::black.withAlpha (0.07f));
    g.drawLine (x + 10.0f, y + h - 1.0f, x + w - 10.0f, y + h - 1.0f, 2.0f);
}

// Draws the bezel and the dark screen, and returns the screen's rectangle for the caller to draw
// in. An area of 200 x 100 at the origin gives 190 x 90 at (5, 5). An area of 10 or less either
// way gets the bezel alone and an empty rectangle.
juce::Rectangle<float> drawScreenWell (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto [x, y, w, h] = std::tuple (area.getX(), area.getY(), area.getWidth(), area.getHeight());

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffc4c7cd), y, juce::Colour (0xfff4f5f7), y + h));
    g.fillRoundedRectangle (x, y, w, h, 10.0f);

    const juce::Rectangle<float> inner (x + 5.0f, y + 5.0f, std::max (w - 10.0f, 0.0f), std::max (h - 10.0f, 0.0f));
    if (inner.isEmpty())
        return inner;

    g.setColour (ink);
    g.fillRoundedRectangle (inner, 7.0f);

    juce::Path innerShape;
    innerShape.addRoundedRectangle (inner, 7.0f);

    {
        // The bands are square-cornered, so without this clip they would spill over the rounded
        // corners. The saved state lifts the clip again at the end of the block.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (innerShape);
        // Each band starts at the top edge, so they pile up: the first 2 units lie under all six,
        // about 0.46 black together, while the strip from 12 to 14.5 gets just the last 0.035. The
        // steps read as a soft inner shadow.
        const std::pair<float, float> bands[] = { { 2.0f, 0.16f }, { 4.5f, 0.135f }, { 7.0f, 0.11f },
                                                  { 9.5f, 0.085f }, { 12.0f, 0.06f }, { 14.5f, 0.035f } };
        for (const auto& [height, alpha] : bands)
        {
            g.setColour (juce::Colours::black.withAlpha (alpha));
            g.fillRect (inner.getX(), inner.getY(), inner.getWidth(), height);
        }
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (innerShape);
        juce::Path glare;
        glare.addTriangle (inner.getX(), inner.getY(), inner.getX() + 0.42f * inner.getWidth(), inner.getY(),
                           inner.getX(), inner.getBottom());
        // The fade runs a fixed 160 units each way from the corner, whatever the screen's size,
        // while the triangle scales with it.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), inner.getX(), inner.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), inner.getX() + 160.0f,
                                                 inner.getY() + 160.0f, false));
        g.fillPath (glare);
    }
    return inner;
}

void drawLed (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, bool on, float diameter)
{
    const float d = diameter;
    const juce::Rectangle<float> body (centre.x - d / 2, centre.y - d / 2, d, d);

    if (on)
    {
        // The halo reaches well outside the body: a diameter of 10 gives a glow 36 across, so the
        // caller needs to leave room round the LED. The gradient reaches zero alpha at this
        // radius, so the ellipse shows no edge.
        const float haloRadius = 1.8f * d;
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f), centre, colour.withAlpha (0.0f),
                                                 centre.translated (haloRadius, 0.0f), true));
        g.fillEllipse (centre.x - haloRadius, centre.y - haloRadius, 2 * haloRadius, 2 * haloRadius);

        g.setColour (colour);
        g.fillEllipse (body);

        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.fillEllipse (body.getX() + 0.22f * d, body.getY() + 0.2f * d, 0.4f * d, 0.4f * d);
    }
    else
    {
        g.setColour (juce::Colour (0xffb8bcc3));
        g.fillEllipse (body);
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        // Inset by half the line's thickness, so the ring stays within the body.
        g.drawEllipse (centre.x - d / 2 + 0.5f, centre.y - d / 2 + 0.5f, std::max (d - 1.0f, 0.0f),
                       std::max (d - 1.0f, 0.0f), 1.0f);
    }
}

// Fills with the current colour while the clip is narrowed to the path's own bounds. The caller's
// clip returns when the saved state ends.
void fillTightly (juce::Graphics& g, const juce::Path& path)
{
    if (path.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state (g);
    // A unit more each way: the rectangle is mapped to device pixels by the context.
    g.reduceClipRegion (path.getBounds().expanded (1.0f).getSmallestIntegerContainer());
    g.fillPath (path);
}

void strokeTightly (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    // As Graphics::strokePath makes the outline, at the device's scale.
    juce::Path outline;
    // The outline is filled rather than the path clipped, since its bounds include the stroke's
    // thickness; a level line's own bounds have no height.
    type.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillTightly (g, outline);
}

void fillEllipseTightly (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path ellipse;
    ellipse.addEllipse (area);
    fillTightly (g, ellipse);
}

void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    // Widest and faintest first, so the core ends up on top. A width of 2 gives strokes of 9, 4.4
    // and then 2. withAlpha replaces the colour's own alpha in the two glow passes; the last
    // stroke keeps it.
    const std::pair<float, float> passes[] = { { 0.06f, 4.5f }, { 0.15f, 2.2f } };
    for (const auto& [alpha, scale] : passes)
    {
        g.setColour (colour.withAlpha (alpha));
        strokeTightly (g, path, juce::PathStrokeType (scale * width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setColour (colour);
    strokeTightly (g, path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The lengths alternate dash and gap. numDashLengths must be at least 1 and the lengths must add
// up to more than zero, or the loop cannot reach the end of the line.
void fillDashedLine (juce::Graphics& g, juce::Line<float> line, const float* dashLengths, int numDashLengths, float thickness)
{
    // Steps along the line exactly as drawDashedLine does (in doubles, from the start).
    const juce::Point<double> delta ((line.getEnd() - line.getStart()).toDouble());
    const double length = delta.getDistanceFromOrigin();
    if (length < 0.1)
        return;
    const double onePixelAlpha = 1.0 / length;
    juce::Path dashes;
    int n = 0;
    for (double alpha = 0.0; alpha < 1.0;)
    {
        const double lastAlpha = alpha;
        alpha += dashLengths[n] * onePixelAlpha;
        n = (n + 1) % numDashLengths;
        // n has already moved on, so an odd n means the entry just stepped over was a dash. With
        // lengths 4 and 2 on a line of 10, the dashes cover 0 to 4 and 6 to 10; a dash that would
        // overrun is cut at the line's end.
        if ((n & 1) != 0)
            dashes.addLineSegment ({ line.getStart() + (delta * lastAlpha).toFloat(), line.getStart() + (delta * std::min (1.0, alpha)).toFloat() },
                                   thickness);
    }
    fillTightly (g, dashes);
}
//==============================================================================
namespace
{
// Undoes the sRGB curve for each channel before weighting, giving 0 for black and 1 for white.
// Alpha is ignored, so a translucent colour is judged as if opaque.
float relativeLuminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const float x = (float) v / 255.0f;
        return x <= 0.03928f ? x / 12.92f : std::pow ((x + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * channel (c.getRed()) + 0.7152f * channel (c.getGreen()) + 0.0722f * channel (c.getBlue());
}
} // namespace

// The order of the arguments does not matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21.
float contrastRatio (juce::Colour a, juce::Colour b)
{
    const float la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05f) / (std::min (la, lb) + 0.05f);
}

juce::Colour withContrast (juce::Colour foreground, juce::Colour background, float minimum)
{
    if (contrastRatio (foreground, background) >= minimum)
        return foreground;
    // Heads for whichever end stands out more from the background, even if the foreground starts
    // nearer the other one.
    const auto extreme = contrastRatio (juce::Colours::black, background) >= contrastRatio (juce::Colours::white, background)
                             ? juce::Colours::black : juce::Colours::white;
    // Moves in steps of 5 % and stops at the first that suffices, so the colour keeps as much of
    // its character as it can.
    for (int step = 1; step <= 20; ++step)
    {
        const auto moved = foreground.interpolatedWith (extreme, (float) step / 20.0f);
        if (contrastRatio (moved, background) >= minimum)
            return moved;
    }
    // Reached when even the better end falls short. That end gives at least about 4.58 on an
    // opaque background, so this concerns larger minimums.
    return extreme;
}
} // namespace glass
