// The glass look: resources, fonts, primitives, knobs, keys and tooltips, checked by
// pixel probes on offscreen renders.
#include "GlassLook/GlassLookAndFeel.h"
#include "TestHelpers.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The image is filled with an opaque background before painting, so the probes read colours as
// blended over it. The paint function runs before this returns, so lambdas may capture locals by
// reference.
juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& paint, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    paint (g);
    return image;
}

// At scale 1 a pixel's position is the component's own coordinate. Nothing is filled in behind the
// component, so unpainted pixels keep alpha 0, which the key tests use to find a face's edge.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The tolerance applies to red, green and blue separately, and alpha is not compared. With 6, a
// grey of 100 matches 106 but not 107.
bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

TEST (Resources, NamesSizesAndLookups)
{
    struct Entry
    {
        const char* name;
        const char* file;
        int size;
    };
    // The order matters, as the loop below compares entry i with the resource list's entry i. The
    // font sizes are written out, so replacing a font file needs a change here, while the two art
    // files follow the generated sizes.
    const Entry entries[] = {
        { "OnestRegular_ttf", "Onest-Regular.ttf", 96420 },
        { "OnestExtraBold_ttf", "Onest-ExtraBold.ttf", 96488 },
        { "UnboundedBold_ttf", "Unbounded-Bold.ttf", 371320 },
        { "logomark_png", "logo-mark.png", BinaryData::logomark_pngSize },
        { "wordmark_svgpath", "wordmark.svgpath", BinaryData::wordmark_svgpathSize },
    };
    // This stops the test at once on a wrong count, since the loop indexes the list five times.
    ASSERT_EQ (BinaryData::namedResourceListSize, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], entries[i].name);
        EXPECT_STREQ (BinaryData::originalFilenames[i], entries[i].file);
        // The start value can't be a real size, so the check passes only if the lookup has written
        // one.
        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (entries[i].name, size), nullptr);
        EXPECT_EQ (size, entries[i].size);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (entries[i].name), entries[i].file);
    }
    // A null name, an empty one, a cut-off one and one in the wrong case must all miss: names are
    // matched whole and by case. The size has to be set to 0 too, so that a caller who looks only
    // at the size finds nothing to read.
    for (const char* bad : { (const char*) nullptr, "", "logomark", "LOGOMARK_PNG" })
    {
        int size = 123;
        EXPECT_EQ (BinaryData::getNamedResource (bad, size), nullptr);
        EXPECT_EQ (size, 0);
    }
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("nothing"), nullptr);

    // The brand art decodes: a mark with alpha, a wordmark of closed outlines, wider than tall.
    juce::SharedResourcePointer<glass::Brand> brand;
    EXPECT_TRUE (brand->logo.isValid());
    EXPECT_TRUE (brand->logo.hasAlphaChannel());
    // With y growing downward and the baseline at 0, the letters lie at negative y. The bottom
    // edge may pass the baseline by less than a twentieth of the height.
    const auto b = brand->wordmark.getBounds();
    EXPECT_GT (b.getWidth() / b.getHeight(), 8.0f);
    EXPECT_LT (b.getBottom(), 0.05f * b.getHeight()); // baseline at 0 (round letters overshoot a little), glyphs upward
    const auto svg = juce::String::createStringFromData (BinaryData::wordmark_svgpath, BinaryData::wordmark_svgpathSize);
    // The path data uses only absolute commands and whole numbers parted by spaces or minus signs.
    // A decimal point, a comma or a lower-case relative command fails here.
    EXPECT_TRUE (svg.containsOnly ("MHVCZ0123456789- "));
}

TEST (Fonts, EmbeddedFacesAndHeights)
{
    juce::SharedResourcePointer<glass::Brand> brand;
    const auto regular = glass::brandTypeface (false), bold = glass::brandTypeface (true);
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_NE (regular.get(), bold.get());
#if JUCE_WINDOWS
    // GDI names an embedded face by its full name ("Onest ExtraBold") and gives no style.
    EXPECT_EQ (regular->getName(), "Onest Regular");
    EXPECT_EQ (bold->getName(), "Onest ExtraBold");
    EXPECT_EQ (brand->unboundedBold->getName(), "Unbounded Bold");
#else
    EXPECT_EQ (regular->getName(), "Onest");
    EXPECT_EQ (bold->getName(), "Onest");
    EXPECT_EQ (brand->unboundedBold->getName(), "Unbounded");
    EXPECT_NE (regular->getStyle(), bold->getStyle());
#endif

    const auto f = glass::makeFont (14.0f, false), fb = glass::makeFont (14.0f, true);
    EXPECT_FLOAT_EQ (f.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (fb.getHeight(), 14.0f);
    // The pointers are compared, not the names, so a system font that happens to be called the
    // same can't pass.
    EXPECT_EQ (f.getTypefacePtr().get(), regular.get());
    EXPECT_EQ (fb.getTypefacePtr().get(), bold.get());
    EXPECT_GT (glass::stringBounds (fb, "HALVOREN").getWidth(), glass::stringBounds (f, "HALVOREN").getWidth());

    glass::GlassLookAndFeel lf;
    // A plain JUCE font that names no typeface must also end at the embedded faces, with the bold
    // flag choosing between them. Otherwise stock components would show another font.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)).get(), bold.get());
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f)).get(), regular.get());
}

// What the fonts cannot draw is found, so a name holding it can be refused with a reason.
TEST (Fonts, CharactersThatCannotBeDrawn)
{
    const auto font = glass::makeFont (17.0f, false);
    // A result of 0 means that the font can draw the whole string. Otherwise the first character
    // it lacks is returned as a full code point, as the next check shows with one above 0xFFFF.
    EXPECT_EQ (glass::firstUndrawable (font, juce::String::fromUTF8 ("Bus Glue \xc3\xa9t\xc3\xa9 v1.5")), 0);
    EXPECT_EQ (glass::firstUndrawable (font, juce::String::fromUTF8 ("Bus \xf0\x9f\x94\xa5 Glue")), (juce::juce_wchar) 0x1F525);
    EXPECT_EQ (glass::firstUndrawable (font, juce::String::fromUTF8 ("\xd0\x96\xd0\xb0\xd1\x80")), 0); // Cyrillic
}

TEST (Primitives, ScreenWellLedAndGlow)
{
    juce::Rectangle<float> inner;
    const auto image = render (200, 100, [&] (juce::Graphics& g) { inner = glass::drawScreenWell (g, { 0, 0, 200, 100 }); });
    // The bezel takes 5 pixels from each side, so 200 by 100 leaves 190 by 90, starting at (5, 5).
    EXPECT_EQ (inner, juce::Rectangle<float> (5, 5, 190, 90));
    EXPECT_TRUE (near (image.getPixelAt (100, 80), glass::ink, 3));            // the screen
    EXPECT_GT (image.getPixelAt (100, 98).getBrightness(), 0.85f);            // the bezel, light at the bottom
    EXPECT_LT (image.getPixelAt (100, 6).getBrightness(), glass::ink.getBrightness() + 0.01f); // inner top shadow

    // A well of just twice the bezel's width leaves an empty screen: 3 + 5 = 8, 4 + 5 = 9 and 10 -
    // 10 = 0. The size must not become negative.
    render (20, 20, [&] (juce::Graphics& g) { inner = glass::drawScreenWell (g, { 3, 4, 10, 10 }); });
    EXPECT_EQ (inner, juce::Rectangle<float> (8, 9, 0, 0));

    // LED halo reaches 1.8 d from the centre; an unlit LED ignores its colour.
    const float d = 10.0f;
    // With d = 10 the halo ends 18 pixels from the centre, so the probes at 14 and 20 pixels lie
    // on either side of its edge.
    const auto lit = render (80, 80, [&] (juce::Graphics& g) { glass::drawLed (g, { 40, 40 }, juce::Colours::red, true, d); });
    EXPECT_GT (lit.getPixelAt (40 + 14, 40).getRed(), 8);  // 1.4 d: inside the halo
    EXPECT_EQ (lit.getPixelAt (40 + 20, 40).getRed(), 0);  // 2.0 d: outside
    const auto unlitRed = render (20, 20, [] (juce::Graphics& g) { glass::drawLed (g, { 10, 10 }, juce::Colours::red, false, 10); });
    const auto unlitBlue = render (20, 20, [] (juce::Graphics& g) { glass::drawLed (g, { 10, 10 }, juce::Colours::blue, false, 10); });
    // The same LED drawn unlit in red and in blue must give the same pixel, the neutral grey
    // checked next.
    EXPECT_EQ (unlitRed.getPixelAt (10, 10), unlitBlue.getPixelAt (10, 10));
    EXPECT_TRUE (near (unlitRed.getPixelAt (10, 10), juce::Colour (0xffb8bcc3), 2));

    // The glow's core keeps the colour's own alpha.
    juce::Path line;
    line.startNewSubPath (10, 20);
    line.lineTo (90, 20);
    const auto glow = render (100, 40, [&] (juce::Graphics& g) { glass::strokeGlow (g, line, juce::Colours::white.withAlpha (0.5f), 2.0f); });
    // The expected value is 0.5 + 0.5 * 0.21 = 0.605: the half-transparent core plus a little from
    // the wider passes beneath. A core drawn opaque would read close to 1 and fail.
    EXPECT_NEAR (glow.getPixelAt (50, 20).getBrightness(), 0.5f + 0.5f * (0.15f + 0.06f), 0.08f);
    // The core is 2 pixels wide and reaches 1 pixel from the line, so light 4 pixels away can only
    // come from the wider passes.
    EXPECT_GT (glow.getPixelAt (50, 24).getBrightness(), 0.0f); // the outer passes
}

// The cheaper forms draw exactly what JUCE's own calls draw, at fractional positions and
// device scales, in a large clip (where they save work) and a tight one.
TEST (Primitives, TightFillsAndOneFillDashesDrawWhatJuceDraws)
{
    // The fractional points put the edges between pixels, where a small change in geometry or
    // rounding shows in the antialiased coverage.
    juce::Path trace;
    trace.startNewSubPath (10.3f, 40.7f);
    for (int i = 1; i < 12; ++i)
        trace.lineTo (10.3f + 3.7f * (float) i, 40.7f - 9.0f * std::sin ((float) i * 0.9f));
    const float dashes[] = { 2.0f, 3.0f };
    struct Shape
    {
        const char* name;
        std::function<void (juce::Graphics&)> juce, ours;
    };
    // Each pair has JUCE's call first and its replacement second, with the same numbers. The
    // horizontal line runs from right to left, so the dashes must be counted from the given start
    // and not from the left end.
    const Shape shapes[] = {
        { "ellipse", [] (juce::Graphics& g) { g.fillEllipse (20.4f, 17.7f, 7.3f, 7.3f); },
          [] (juce::Graphics& g) { glass::fillEllipseTightly (g, { 20.4f, 17.7f, 7.3f, 7.3f }); } },
        { "stroke", [&] (juce::Graphics& g) { g.strokePath (trace, juce::PathStrokeType (5.85f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)); },
          [&] (juce::Graphics& g) { glass::strokeTightly (g, trace, juce::PathStrokeType (5.85f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)); } },
        { "vertical dashes", [&] (juce::Graphics& g) { g.drawDashedLine ({ 33.6f, 12.2f, 33.6f, 71.9f }, dashes, 2, 1.0f); },
          [&] (juce::Graphics& g) { glass::fillDashedLine (g, { 33.6f, 12.2f, 33.6f, 71.9f }, dashes, 2, 1.0f); } },
        { "horizontal dashes", [&] (juce::Graphics& g) { g.drawDashedLine ({ 57.3f, 30.45f, 4.0f, 30.45f }, dashes, 2, 1.0f); },
          [&] (juce::Graphics& g) { glass::fillDashedLine (g, { 57.3f, 30.45f, 4.0f, 30.45f }, dashes, 2, 1.0f); } },
    };
    // Four shapes, three scales and two clips make 24 comparisons, each pixel by pixel with no
    // tolerance.
    for (const auto& shape : shapes)
        for (const float scale : { 1.0f, 1.25f, 2.0f })
            for (const auto clip : { juce::Rectangle<int> (0, 0, 160, 160), juce::Rectangle<int> (18, 20, 20, 30) })
            {
                auto draw = [&] (const std::function<void (juce::Graphics&)>& paint)
                {
                    return render (160, 160, [&] (juce::Graphics& g)
                                   {
                                       // The scale comes before the clip, so the clip is scaled as
                                       // well. At 2.0 the tight one covers 40 by 60 device pixels
                                       // from (36, 40).
                                       g.addTransform (juce::AffineTransform::scale (scale));
                                       g.reduceClipRegion (clip);
                                       // The colour is partly transparent on purpose. If dashes or
                                       // pieces of a stroke overlapped and were painted twice,
                                       // those pixels would come out stronger than in JUCE's
                                       // version.
                                       g.setColour (juce::Colour (0xc05ce0d0));
                                       paint (g);
                                   });
                };
                const auto expected = draw (shape.juce), actual = draw (shape.ours);
                for (int y = 0; y < 160; ++y)
                    for (int x = 0; x < 160; ++x)
                        ASSERT_EQ (actual.getPixelAt (x, y), expected.getPixelAt (x, y)) << shape.name << " at " << scale << ", " << x << " " << y;
            }
}

TEST (Knob, ArcFadesWhenBypassedButHoveredPointerStays)
{
    auto drawKnob = [] (float liveAmount)
    {
        glass::GlassLookAndFeel lf;
        lf.liveAmount = liveAmount;
        glass::GlassKnob knob;
        knob.setLookAndFeel (&lf);
        knob.setRange (0.0, 1.0);
        knob.setValue (1.0, juce::dontSendNotification);
        // The angles run clockwise from 12 o'clock: 1.25 pi is 7:30 and 2.75 pi, one turn plus 135
        // degrees, is 4:30. The sweep is 270 degrees with its middle at the top, where the arc is
        // probed.
        knob.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setBounds (0, 0, 142, 142);
        // The displayed position and the hover amount are set by hand, as no timer runs here to
        // ease them to their targets.
        knob.displayPos = 1.0f;
        knob.hoverAmount = 1.0f;
        auto image = snapshot (knob);
        knob.setLookAndFeel (nullptr);
        return image;
    };
    // S = 100: the arc runs at radius 58.5; at the top (12 o'clock) it is at (71, 12.5).
    const auto live = drawKnob (1.0f), idle = drawKnob (0.0f);
    EXPECT_TRUE (near (live.getPixelAt (71, 12), glass::accent, 10));
    EXPECT_TRUE (near (idle.getPixelAt (71, 12), glass::idleLit, 10));
    // The pointer at full value points to 4:30; its middle sits at radius 36.5.
    const float angle = 2.75f * juce::MathConstants<float>::pi;
    // Sine and cosine of 2.75 pi are 0.707 and -0.707, so the probe is 25.8 pixels right of the
    // centre and as far below it, at (97, 97).
    const int px = juce::roundToInt (71 + 36.5f * std::sin (angle)), py = juce::roundToInt (71 - 36.5f * std::cos (angle));
    EXPECT_TRUE (near (live.getPixelAt (px, py), glass::accentDeep, 12));
    // The arc turned grey with liveAmount at 0, but the hovered pointer must keep its full colour.
    EXPECT_TRUE (near (idle.getPixelAt (px, py), glass::accentDeep, 12));
}

TEST (Knob, EasingSettlesAfter28FramesAndStops)
{
    glass::GlassKnob knob;
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0, juce::dontSendNotification);
    // The timer callback is called directly, so the test needs no message loop and counts frames,
    // not time.
    for (int frame = 1; frame <= 28; ++frame)
    {
        knob.timerCallback();
        if (frame < 28)
        {
            // The position must stay below the target up to frame 27 and then equal 1.0 exactly on
            // frame 28. Both an earlier finish and one that only comes close fail.
            ASSERT_LT (knob.displayPos, 1.0f) << frame;
        }
    }
    EXPECT_EQ (knob.displayPos, 1.0f);
    const float settled = knob.displayPos;
    // Once settled, another tick must change nothing. Without a mouse over the knob the hover
    // amount stays at 0 too.
    knob.timerCallback();
    EXPECT_EQ (knob.displayPos, settled);
    EXPECT_EQ (knob.hoverAmount, 0.0f);
}

TEST (Keys, LightKeyTravelAndHeaderIconSymmetry)
{
    glass::GlassLookAndFeel lf;
    auto drawButton = [&] (juce::Button& b, int w, int h)
    {
        b.setLookAndFeel (&lf);
        b.setBounds (0, 0, w, h);
        auto image = snapshot (b);
        b.setLookAndFeel (nullptr);
        return image;
    };

    // press 0.5: depth 1.5, face from y = 1.5, shadow at alpha 0.09.
    juce::TextButton half ("Key");
    // The press amount is written as a style property, so the drawing can be frozen halfway
    // without a mouse or a timer.
    glass::style::press.set (half, 0.5);
    glass::style::centred.set (half, true);
    const auto pressed = drawButton (half, 100, 30);
    juce::TextButton up ("Key");
    glass::style::centred.set (up, true);
    const auto released = drawButton (up, 100, 30);
    // In column 50 the released key's face starts at y = 0; half pressed, row 0 is still empty.
    EXPECT_GT (released.getPixelAt (50, 0).getAlpha(), 200);
    // Half pressed, row 0 shows at most the shadow: 0.09 * 255 is about 23, below the limit of 30.
    // The face's edge at 1.5 covers row 1 only in part, so the face itself is probed in row 2.
    EXPECT_LT (pressed.getPixelAt (50, 0).getAlpha(), 30);
    EXPECT_GT (pressed.getPixelAt (50, 2).getAlpha(), 200);

    // Lit text key: dark face, light caption.
    juce::TextButton lit ("Lit");
    lit.setToggleState (true, juce::dontSendNotification);
    glass::style::centred.set (lit, true);
    const auto litImage = drawButton (lit, 100, 30);
    // The probe lies near the left edge, away from the centred caption, so it reads the face.
    EXPECT_LT (litImage.getPixelAt (10, 20).getBrightness(), 0.25f);

    // Undo and redo are mirror images.
    auto icon = [&] (const char* name)
    {
        juce::TextButton b;
        // The component ID is what marks the button as a header key, and the icon property picks
        // its drawing. The button has no caption.
        b.setComponentID (glass::role::headerKey);
        glass::style::icon.set (b, name);
        return drawButton (b, 40, 30);
    };
    const auto undo = icon ("undo"), redo = icon ("redo");
    int mismatches = 0, inked = 0;
    // The scan leaves out the border of the 40 by 30 key. Columns 8 to 31 mirror onto themselves
    // through 39 - x, so both icons are read over the same area.
    for (int y = 4; y < 26; ++y)
        for (int x = 8; x < 32; ++x)
        {
            const auto a = undo.getPixelAt (x, y).getBrightness(), b = redo.getPixelAt (39 - x, y).getBrightness();
            inked += a > 0.5f ? 1 : 0;
            mismatches += std::abs (a - b) > 0.25f ? 1 : 0;
        }
    // At least 21 bright pixels must be found, so two blank keys can't pass as mirror images.
    // Fewer than a tenth as many may differ, which leaves room for antialiasing at the edges.
    EXPECT_GT (inked, 20);
    EXPECT_LT (mismatches, inked / 10);
}

TEST (Tooltip, BoundsFlipPastTheCentreAndShrinkToTheArea)
{
    glass::GlassLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 1000, 800);
    const auto topLeft = lf.getTooltipBounds ("Drive", { 100, 100 }, area);
    // Left of and above the area's centre at (500, 400) the box opens to the lower right, 24
    // pixels across and 6 down from the pointer.
    EXPECT_EQ (topLeft.getX(), 124);
    EXPECT_EQ (topLeft.getY(), 106);
    const auto bottomRight = lf.getTooltipBounds ("Drive", { 900, 700 }, area);
    // Past the centre it opens the other way: its right edge ends 12 pixels left of the pointer
    // and its bottom edge 6 above it.
    EXPECT_EQ (bottomRight.getRight(), 900 - 12);
    EXPECT_EQ (bottomRight.getBottom(), 700 - 6);

    // A thousand characters can't fit into 200 by 60. The box then takes the area's full size and
    // its corner, whatever the pointer's offset would ask for.
    const juce::String longTip = juce::String::repeatedString ("wide ", 200);
    const auto small = lf.getTooltipBounds (longTip, { 10, 10 }, { 0, 0, 200, 60 });
    EXPECT_EQ (small.getWidth(), 200);
    EXPECT_EQ (small.getHeight(), 60);
    EXPECT_EQ (small.getPosition(), juce::Point<int> (0, 0));
}

// The tooltip is measured and drawn from one layout: what is drawn fills the measured box
// at 14 px of canvas text, scales with the editor, and no line opens with a fragment
// like "= reset".
TEST (Tooltip, OneLayoutForMeasureAndDrawScaledWithTheCanvas)
{
    const juce::String tip ("Drive - gain into the clipper. Drag up/down, Shift = fine, double-click = reset, click the value to type");
    for (const float scale : { 0.8f, 1.0f, 1.5f })
    {
        glass::GlassLookAndFeel lf;
        lf.tooltipScale = scale;
        const auto layout = lf.layoutTooltip (tip);
        // The area is far larger than the tip needs, so nothing is cut to fit and the box shows
        // the layout's own size.
        const auto box = lf.getTooltipBounds (tip, { 100, 100 }, { 0, 0, 4000, 4000 });
        // The margins scale with the text: 22 by 14 pixels in all at scale 1 and 33 by 21 at 1.5.
        // The tolerance of one pixel allows for rounding the box to whole pixels.
        EXPECT_NEAR ((float) box.getWidth(), layout.getWidth() + 22.0f * scale, 1.0f);
        EXPECT_NEAR ((float) box.getHeight(), layout.getHeight() + 14.0f * scale, 1.0f);
        EXPECT_GT (layout.getWidth(), 200.0f * scale); // balanced lines use the width
        EXPECT_LE (layout.getNumLines(), 3);
        for (int i = 0; i < layout.getNumLines(); ++i)
        {
            // The range gives the line's place in the tip's own text. It may take in the space at
            // a break, so the line is trimmed before its first character is looked at.
            const auto range = layout.getLine (i).stringRange;
            const auto line = tip.substring (range.getStart(), range.getEnd()).trim();
            EXPECT_FALSE (line.startsWithChar ('=')) << line;
            for (auto& run : layout.getLine (i).runs)
                EXPECT_NEAR (run->font.getHeight(), 14.0f * scale, 0.01f);
        }

        // Drawn into exactly that box, the text stays inside it.
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        lf.drawTooltip (g, tip, box.getWidth(), box.getHeight());
        // The picture is written only if this environment variable names a folder, one file per
        // scale, such as tooltip-1.5.png. Nothing is asserted about it.
        if (auto* dir = std::getenv ("QUORVANE_SHOT_DIR"))
            testing_helpers::writePng (image, juce::File (dir).getChildFile ("tooltip-" + juce::String (scale) + ".png"));
    }
}

// A key's caption stays readable in every frame of its light-to-dark animation.
TEST (KeyCaption, ContrastHoldsThroughTheAnimation)
{
    // The animation is sampled at 41 points, 0.025 apart. The face goes from light to dark and the
    // caption from dark to light, so if both changed smoothly they would meet at equal brightness
    // on the way. One of them has to jump for the contrast to hold.
    for (int frame = 0; frame <= 40; ++frame)
    {
        const float on = (float) frame / 40.0f;
        // 4.5 to 1 is the contrast the WCAG guidelines ask for in normal-sized text at level AA.
        EXPECT_GE (glass::contrastRatio (glass::GlassLookAndFeel::keyCaptionColour (on), glass::GlassLookAndFeel::keyFaceColour (on)), 4.5f) << on;
    }
    // The rest states keep their designed colours.
    EXPECT_EQ (glass::GlassLookAndFeel::keyCaptionColour (0.0f), glass::panelText);
    // The contrast rule may adjust the caption on the way, but at both ends the colours must be
    // exactly the designed ones.
    EXPECT_EQ (glass::GlassLookAndFeel::keyCaptionColour (1.0f), juce::Colour (0xffe9e6ff));
    // Black on white is the largest ratio there is, 1.05 / 0.05 = 21, so this checks the measure
    // that the loop above relies on.
    EXPECT_NEAR (glass::contrastRatio (juce::Colours::black, juce::Colours::white), 21.0f, 0.01f);
}
