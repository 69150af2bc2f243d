// How JUCE's widgets look in glass: knobs, keys, value fields, tooltips, menus.
#include "GlassLook/GlassLookAndFeel.h"

namespace glass
{
namespace
{
// These three are in pixels and don't scale with the key. keyTravel is the distance a light key's
// face sinks between released and fully pressed.
constexpr float keyCorner = 8.0f;
constexpr float keyTravel = 3.0f;
constexpr float ledDiameter = 7.0f;

// A key's eased amount, or 1 / 0 from the fallback when the key is not animated.
float keyValue (const juce::Button& button, const glass::StyleKey<double>& key, bool fallback)
{
    return (float) key.get (button, fallback ? 1.0 : 0.0);
}

// Vertical geometry of a light key: how far it stands proud, where its face starts, how tall the face is.
struct LightKeyGeometry
{
    // The order of declaration matters: each member is initialised from the ones before it.
    float depth, top, keyHeight, faceHeight;

    // Pressing moves the face down without changing its height. For a key 30 high, press 0 gives
    // depth 3, top at y and a face of 30 - 3 = 27; press 1 gives depth 0, top at y + 3 and again a
    // face of 27. The std::max calls keep a very low key from getting negative heights.
    LightKeyGeometry (juce::Rectangle<float> r, float press)
        : depth (keyTravel * (1.0f - press)),
          top (r.getY() + keyTravel - depth),
          keyHeight (std::max (r.getBottom() - top, 0.0f)),
          faceHeight (std::max (keyHeight - depth, 0.0f))
    {
    }
};

// Draws the body of a key in one of two forms: the dark header key, a flat plate that returns
// early, or the light key, built up from shadow, side, face and dark "on" layer. on and press run
// from 0 to 1 and may be in between while a key is animating.
void drawKey (juce::Graphics& g, juce::Rectangle<float> r, float on, float press, bool hover, bool header)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (header)
    {
        // A header key sinks by one pixel at most. Whichever is stronger, press or on, turns the
        // gradient from lighter at the top to lighter at the bottom, so it looks pushed in.
        const float top = y + press;
        const float m = std::max (press, on);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff272a30).interpolatedWith (juce::Colour (0xff16181c), m), top,
                                                           juce::Colour (0xff1a1c21).interpolatedWith (juce::Colour (0xff1d1f24), m), top + h));
        g.fillRoundedRectangle (x, top, w, h, keyCorner);
        g.setColour (juce::Colour (hover ? 0xff3a3d45 : 0xff2c2f36));
        g.drawRoundedRectangle (x + 0.5f, top + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), keyCorner, 1.0f);
        return;
    }

    const LightKeyGeometry k (r, press);

    // The shadow and the visible side exist only while the key stands proud. The shadow fades with
    // the depth, from 0.18 when released to nothing, and a fully pressed key skips both.
    if (k.depth > 0.05f)
    {
        g.setColour (juce::Colour (0xff191c24).withAlpha (0.18f * k.depth / keyTravel));
        g.fillRoundedRectangle (x, y + 0.5f * k.depth, w, h, keyCorner);
        g.setColour (juce::Colour (0xffb3b7bf));
        g.fillRoundedRectangle (x, k.top, w, k.keyHeight, keyCorner);
    }

    const juce::Rectangle<float> face (x, k.top, w, k.faceHeight);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (hover ? 0xffffffff : 0xfffbfbfc), k.top,
                                                       juce::Colour (hover ? 0xffeceef1 : 0xffe3e5e9), k.top + k.faceHeight));
    g.fillRoundedRectangle (face, keyCorner);

    // The bright upper edge belongs to the light face and fades out as the dark layer fades in.
    g.setColour (juce::Colours::white.withAlpha (1.0f - on));
    g.drawLine (x + keyCorner, k.top + 0.5f, x + w - keyCorner, k.top + 0.5f, 1.0f);

    if (on > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff23262c).withAlpha (on), k.top,
                                                           juce::Colour (0xff2e3138).withAlpha (on), k.top + k.faceHeight));
        g.fillRoundedRectangle (face, keyCorner);

        {
            // The shading bands are plain rectangles, so they are clipped to the rounded face. The
            // scope ends the clip before the lower highlight, which lies half a pixel below the
            // face and would otherwise be cut off.
            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (face, keyCorner);
            g.reduceClipRegion (clip);
            // The bands overlap from the top edge, which makes a stepped inner shadow. At on = 1
            // the first two pixels get all three layers, 1 - 0.78 * 0.84 * 0.90 or about 0.41
            // black, the next two about 0.24 and the last two 0.10.
            const std::pair<float, float> bands[] = { { 2.0f, 0.22f }, { 4.0f, 0.16f }, { 6.0f, 0.10f } };
            for (const auto& [height, alpha] : bands)
            {
                g.setColour (juce::Colours::black.withAlpha (alpha * on));
                g.fillRect (x, k.top, w, height);
            }
        }

        g.setColour (juce::Colours::white.withAlpha (0.85f * on));
        g.drawLine (x + keyCorner, k.top + k.faceHeight + 0.5f, x + w - keyCorner, k.top + k.faceHeight + 0.5f, 1.0f);
    }
}

// Returns an open path to be stroked, centred on (cx, cy). Each pair of icons is one shape
// mirrored by the sign of d. Any name other than prev, next and undo gives the mirrored undo
// arrow.
juce::Path headerIcon (const juce::String& icon, float cx, float cy)
{
    juce::Path p;
    if (icon == "prev" || icon == "next")
    {
        const float d = icon == "prev" ? 1.0f : -1.0f;
        p.startNewSubPath (cx + 2.5f * d, cy - 5.0f);
        p.lineTo (cx - 2.5f * d, cy);
        p.lineTo (cx + 2.5f * d, cy + 5.0f);
        return p;
    }

    const float d = icon == "undo" ? 1.0f : -1.0f;
    p.startNewSubPath (cx - 6.0f * d, cy - 2.5f);
    p.lineTo (cx + 1.5f * d, cy - 2.5f);
    // The half circle joins the two strokes: with radius 4 around cy + 1.5 it starts at cy - 2.5,
    // where the upper line ends, and arrives at cy + 5.5, where the lower line begins. The sign of
    // d sets the way it turns.
    p.addCentredArc (cx + 1.5f * d, cy + 1.5f, 4.0f, 4.0f, 0.0f, 0.0f, juce::MathConstants<float>::pi * d, false);
    p.lineTo (cx - 3.0f * d, cy + 5.5f);
    p.startNewSubPath (cx - 2.5f * d, cy - 6.0f);
    p.lineTo (cx - 6.0f * d, cy - 2.5f);
    p.lineTo (cx - 2.5f * d, cy + 1.0f);
    return p;
}

juce::Font captionFont (const juce::String& caption)
{
    // A caption without lower-case letters gets the smaller, bold, spaced-out style. That includes
    // one made of digits or symbols alone, since upper-casing leaves it unchanged.
    return caption == caption.toUpperCase() ? glass::makeFont (13.0f, true).withExtraKerningFactor (0.06f)
                                            : glass::makeFont (14.0f, false);
}
} // namespace

//==============================================================================
GlassLookAndFeel::GlassLookAndFeel()
{
    // These are the defaults for components that use this look; a colour set on a component itself
    // takes precedence. createSliderTextBox reads the three text box colours back through the
    // slider.
    const std::pair<int, juce::Colour> scheme[] = {
        { juce::ResizableWindow::backgroundColourId, glass::chassis },
        { juce::Label::textColourId, glass::panelDim },
        { juce::Slider::textBoxTextColourId, glass::panelDim },
        { juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000) },
        { juce::Slider::textBoxHighlightColourId, glass::accent.withAlpha (0.35f) },
        { juce::TextEditor::backgroundColourId, juce::Colours::white },
        { juce::TextEditor::textColourId, glass::panelText },
        { juce::TextEditor::highlightColourId, glass::accent.withAlpha (0.35f) },
        { juce::CaretComponent::caretColourId, glass::accentDeep },
        { juce::PopupMenu::backgroundColourId, juce::Colour (0xfa1c1e23) },
        { juce::PopupMenu::textColourId, glass::text },
        { juce::PopupMenu::headerTextColourId, glass::textFaint },
        { juce::PopupMenu::highlightedBackgroundColourId, glass::accentDeep },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
    };
    for (const auto& [id, colour] : scheme)
        setColour (id, colour);
}

juce::Typeface::Ptr GlassLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only the bold flag is looked at, so a font's typeface name has no effect under this look.
    return glass::brandTypeface (font.isBold());
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return glass::makeFont (17.0f, false);
}

void GlassLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (glass::makeFont (12.5f, true).withExtraKerningFactor (0.12f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawText (sectionName, area.withTrimmedLeft (12).withTrimmedBottom (area.getHeight() / 5), juce::Justification::bottomLeft, true);
}

//==============================================================================
namespace
{
// A knob's size and centre; every part of it is drawn in units of S.
struct KnobGeometry
{
    // S is the unit and not the radius: the well has radius 0.65 S and the ticks lie at 0.7 S.
    // With S = size / 1.42, a knob 142 pixels wide has S = 100 and its ticks 70 pixels from the
    // centre, just inside the edge.
    float S, cx, cy;

    juce::Rectangle<float> circle (float radius) const { return { cx - radius, cy - radius, 2 * radius, 2 * radius }; }
    juce::Point<float> onCircle (float radius, float angle) const
    {
        // Angles run clockwise from the top, as in JUCE's arcs and rotary parameters: angle 0
        // gives the point straight above the centre and pi / 2 the one to its right.
        return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
    }
};

// The well the knob sits in, and its lower lip.
void drawWell (juce::Graphics& g, const KnobGeometry& k)
{
    const float S = k.S;
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffc7cad0), k.cy - 0.65f * S, juce::Colour (0xffe2e4e8), k.cy + 0.65f * S));
    g.fillEllipse (k.circle (0.65f * S));
    juce::Path lip;
    // The arc runs from 0.65 pi to 1.35 pi, so it is centred on the bottom of the well, where
    // light from above would catch the edge.
    lip.addCentredArc (k.cx, k.cy, 0.65f * S, 0.65f * S, 0.0f, 2.042035f, 4.241150f, true);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.strokePath (lip, juce::PathStrokeType (1.0f));
}

// The cap from its shadow to the dimple: skirt, face, specular and rim.
void drawCap (juce::Graphics& g, const KnobGeometry& k)
{
    const float S = k.S, cx = k.cx, cy = k.cy;
    const auto cap = juce::Rectangle<float> (cx - 0.54f * S, cy - 0.54f * S, 1.08f * S, 1.08f * S);
    const float u = 0.008f * S;
    // Each pair is how far the ellipse grows and how far it drops. The four faint layers overlap,
    // so the shadow is densest near the cap and thins out below it, without a blur.
    const std::pair<float, float> shadows[] = { { 4.0f, 0.071f }, { 3.0f, 0.057f }, { 2.0f, 0.043f }, { 1.0f, 0.029f } };
    g.setColour (juce::Colour (0xff191c24).withAlpha (0.06f));
    for (const auto& [grow, down] : shadows)
        g.fillEllipse (cap.expanded (grow * u).translated (0.0f, down * S));

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfffdfdfe), cap.getY(), juce::Colour (0xffc6c9d0), cap.getBottom()));
    g.fillEllipse (cap);

    const float side = 0.94f * S;
    const juce::Rectangle<float> face (cx - 0.47f * S, cy - 0.47f * S, side, side);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfff8f9fa), face.getY(), juce::Colour (0xffd9dce1), face.getBottom()));
    g.fillEllipse (face);
    // The highlight is a radial gradient centred up and to the left of the middle of the face. It
    // fades to nothing at half the face's width, so the rest of the face keeps its own shading.
    const juce::Point<float> spec (face.getX() + 0.38f * side, face.getY() + 0.26f * side);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.95f), spec, juce::Colours::white.withAlpha (0.0f),
                                             spec.translated (0.5f * side, 0.0f), true));
    g.fillEllipse (face);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white, face.getY(), juce::Colours::black.withAlpha (0.12f), face.getBottom()));
    g.drawEllipse (face.getX() + 0.5f, face.getY() + 0.5f, std::max (side - 1.0f, 0.0f), std::max (side - 1.0f, 0.0f), 1.0f);

    const auto dimple = k.circle (0.265f * S);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffe1e3e7), dimple.getY(), juce::Colour (0xfff4f5f7), dimple.getBottom()));
    g.fillEllipse (dimple);
    g.setColour (juce::Colours::black.withAlpha (0.07f));
    g.drawEllipse (dimple, 1.0f);
}
// The ticks, lit up to the value.
void drawScale (juce::Graphics& g, const GlassLookAndFeel& lf, const KnobGeometry& k, const juce::Slider& slider, float pos,
                float start, float end)
{
    // The number of ticks comes from the slider's own style property. Without one it is 0 and no
    // scale is drawn.
    const int ticks = glass::style::ticks.get (slider, 0);
    for (int i = 0; i < ticks; ++i)
    {
        // Spreads the ticks evenly with one at each end: 11 ticks give t = 0, 0.1 up to 1, with
        // larger dots at 0, 5 and 10. A single tick sits at the start, which also avoids dividing
        // by zero.
        const float t = ticks > 1 ? (float) i / (float) (ticks - 1) : 0.0f;
        const bool major = i % 5 == 0;
        const auto centre = k.onCircle (0.7f * k.S, start + t * (end - start));
        const float radius = std::max (major ? 0.013f * k.S : 0.009f * k.S, 1.0f);
        // The small tolerance keeps a tick lit when the value stands exactly on it but rounding
        // puts t slightly above pos.
        g.setColour (t <= pos + 0.0001f ? lf.live (glass::accentDeep) : juce::Colour (major ? 0xff8a8e97 : 0xffa9adb5));
        g.fillEllipse (centre.x - radius, centre.y - radius, 2 * radius, 2 * radius);
    }
}

// The track, and the value arc over it (from the centre for a bipolar knob), never shorter
// than 0.002 rad.
void drawValueArc (juce::Graphics& g, const GlassLookAndFeel& lf, const KnobGeometry& k, const juce::Slider& slider,
                   float valueAngle, float start, float end, float hover)
{
    const float trackW = std::max (0.03f * k.S, 2.5f);
    const juce::PathStrokeType trackStroke (trackW, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    track.addCentredArc (k.cx, k.cy, 0.585f * k.S, 0.585f * k.S, 0.0f, start, end, true);
    g.setColour (juce::Colours::black.withAlpha (0.16f));
    g.strokePath (track, trackStroke);

    const bool bipolar = glass::style::bipolar.get (slider, false);
    // A bipolar arc grows from the middle of the travel in either direction. Taking the minimum
    // and maximum of value and origin keeps the arc's start below its end when the value is on the
    // left.
    const float origin = bipolar ? (start + end) * 0.5f : start;
    const float a0 = std::min (valueAngle, origin);
    // A value exactly at the origin would give an arc of no length; the third term leaves a
    // sliver, so there is still a path to stroke and glow.
    const float a1 = std::max ({ valueAngle, origin, a0 + 0.002f });
    juce::Path arc;
    arc.addCentredArc (k.cx, k.cy, 0.585f * k.S, 0.585f * k.S, 0.0f, a0, a1, true);
    glass::strokeGlow (g, arc, lf.live (glass::accent), trackW + 0.8f * hover);
}
} // namespace

// A knob is built up as a physical one is lit: the well it sits in, the scale, the value
// arc, the cap's shadow, then the cap from skirt to pointer.
void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float start, float end, juce::Slider& slider)
{
    // The shorter side sets the size and the knob is centred in the area, so it stays round in a
    // rectangle that isn't square.
    const KnobGeometry k { (float) std::min (width, height) / 1.42f, (float) x + 0.5f * (float) width,
                           (float) y + 0.5f * (float) height };
    float pos = sliderPos, hover = 0.0f;
    // A GlassKnob is drawn at its eased position, which its timer moves towards the real value.
    // Scale, arc and pointer all use this one position, so they move together. Any other slider is
    // drawn at sliderPos with no hover effect.
    if (auto* knob = dynamic_cast<GlassKnob*> (&slider))
    {
        pos = knob->displayPos;
        hover = knob->hoverAmount;
    }

    drawWell (g, k);
    drawScale (g, *this, k, slider, pos, start, end);
    const float valueAngle = start + pos * (end - start);
    drawValueArc (g, *this, k, slider, valueAngle, start, end, hover);
    drawCap (g, k);

    // Pointer (never faded)
    g.setColour (hover > 0.5f ? glass::accentDeep : juce::Colour (0xff2f333b));
    g.drawLine ({ k.onCircle (0.29f * k.S, valueAngle), k.onCircle (0.44f * k.S, valueAngle) }, std::max (0.035f * k.S, 3.0f));
}

namespace
{
// Typing a value happens in a light glass field: the editor a label opens copies the
// label's colours (JUCE's slider text box would make it opaque black, as it turns the
// box's transparent background opaque), and is centred like the value it replaces.
struct ValueFieldStyle : juce::Label::Listener
{
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label* label, juce::TextEditor& editor) override
    {
        editor.setJustification (juce::Justification::centred);
        // Splits the height left over by the font into equal space above and below the text; a
        // font taller than the label gets an indent of 0 instead of a negative one.
        editor.setIndents (2, std::max (0, (label->getHeight() - (int) label->getFont().getHeight()) / 2));
        editor.applyColourToAllText (glass::panelText, true);
    }
};

// One listener serves all the value fields. It holds no state of its own, and as a function-local
// static it is built on first use and stays until the program ends, so the labels can keep a plain
// pointer to it.
ValueFieldStyle& valueFieldStyle()
{
    static ValueFieldStyle style;
    return style;
}
} // namespace

void applyGlassFieldColours (juce::Component& field)
{
    const std::pair<int, juce::Colour> colours[] = {
        { juce::TextEditor::backgroundColourId, glass::panelTop },
        { juce::TextEditor::textColourId, glass::panelText },
        { juce::TextEditor::highlightColourId, glass::accent.withAlpha (0.35f) },
        { juce::TextEditor::highlightedTextColourId, glass::panelText },
        { juce::TextEditor::outlineColourId, glass::accent.withAlpha (0.6f) },
        { juce::TextEditor::focusedOutlineColourId, glass::accent },
        { juce::CaretComponent::caretColourId, glass::accentDeep },
    };
    // The colours are set on the field itself because a label passes its explicitly set colours on
    // to the editor it opens; colours known only to the look and feel aren't copied that way.
    for (const auto& [id, colour] : colours)
        field.setColour (id, colour);
}

namespace
{
class GlassCaret : public juce::CaretComponent
{
public:
    using juce::CaretComponent::CaretComponent;
    void setCaretPosition (const juce::Rectangle<int>& characterArea) override
    {
        // Moves the caret one pixel to the right of where the editor puts it, so it doesn't touch
        // the character before it.
        juce::CaretComponent::setCaretPosition (characterArea.translated (1, 0));
    }
};
} // namespace

juce::CaretComponent* GlassLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    // The caller takes ownership of the new caret, as JUCE expects from this factory method.
    return new GlassCaret (keyFocusOwner);
}

namespace
{
// A knob's value field: Return on a text the knob refuses keeps the field open with the text
// selected and the reason shown, instead of quietly putting the old value back.
class ValueField : public juce::Label
{
public:
    ValueField() : juce::Label ({}, {}) {}
    // Swallows the wheel. The default would pass it on to the parent, and the knob would turn
    // while the pointer is over its number.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    // The field is left out of the accessibility tree, so a screen reader isn't offered it as a
    // separate element beside the knob.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override { return createIgnoredAccessibilityHandler (*this); }
    juce::String getTooltip() override
    {
        auto* knob = dynamic_cast<GlassKnob*> (getParentComponent());
        return knob != nullptr ? knob->valueFieldTooltip : juce::Label::getTooltip();
    }

protected:
    void textEditorReturnKeyPressed (juce::TextEditor& field) override
    {
        auto* knob = dynamic_cast<GlassKnob*> (getParentComponent());
        // With no knob as parent, or no check installed, the problem is empty and the text is
        // accepted as usual. A non-empty problem therefore means knob isn't null in the branch
        // below.
        const auto problem = knob != nullptr && knob->typedValueProblem ? knob->typedValueProblem (field.getText()) : juce::String();
        if (problem.isNotEmpty())
        {
            knob->showTypedValueProblem (problem);
            field.selectAll();
            // Returning before the base call is what keeps the editor open, because the base class
            // is what commits the text and closes it.
            return;
        }
        juce::Label::textEditorReturnKeyPressed (field);
    }
    void textEditorTextChanged (juce::TextEditor& field) override
    {
        if (auto* knob = dynamic_cast<GlassKnob*> (getParentComponent()))
            knob->showTypedValueProblem ({});
        juce::Label::textEditorTextChanged (field);
    }
    void editorAboutToBeHidden (juce::TextEditor* field) override
    {
        if (auto* knob = dynamic_cast<GlassKnob*> (getParentComponent()))
            knob->showTypedValueProblem ({});
        juce::Label::editorAboutToBeHidden (field);
    }
};
} // namespace

juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Ownership passes to the slider that asked for its text box.
    auto* label = new ValueField();
    label->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    // The font height is read here, once per text box. Changing the style property later has no
    // effect until the slider builds a new box.
    const float height = (float) glass::style::valueFont.get (slider, 14.0);
    label->setFont (glass::makeFont (height, true));
    label->setJustificationType (juce::Justification::centred);

    applyGlassFieldColours (*label);
    // These apply to the label while its editor is open. They match the colours
    // applyGlassFieldColours has just set for the background, text and focused outline, so the
    // label and the editor inside it agree.
    const std::pair<int, juce::Colour> editing[] = {
        { juce::Label::backgroundWhenEditingColourId, glass::panelTop },
        { juce::Label::textWhenEditingColourId, glass::panelText },
        { juce::Label::outlineWhenEditingColourId, glass::accent },
    };
    for (const auto& [id, colour] : editing)
        label->setColour (id, colour);
    label->addListener (&valueFieldStyle());
    return label;
}

//==============================================================================
juce::TextLayout GlassLookAndFeel::layoutTooltip (const juce::String& tip) const
{
    // " = " binds to its neighbours ("double-click = reset"), so no line opens with "=".
    const juce::String noBreak (juce::CharPointer_UTF8 ("\xc2\xa0"));
    juce::AttributedString s;
    s.append (tip.replace (" = ", noBreak + "=" + noBreak), glass::makeFont (tooltipFontHeight * tooltipScale, false), glass::text);
    // As many lines as the widest box needs, made as even as they go: the narrowest width
    // that still takes no more lines (JUCE's balancing weighs only the first and last line).
    juce::TextLayout layout;
    float wide = tooltipMaxWidth * tooltipScale;
    layout.createLayout (s, wide);
    const int lines = layout.getNumLines();
    if (lines > 1)
    {
        // An even split of the widest line is the lower bound of a bisection. wide stays a width
        // known to need no more than lines, and narrow moves up whenever a trial takes more.
        // Starting with 300 pixels and 3 lines, the gap of 200 shrinks to about 0.05 pixels in 12
        // halvings.
        float narrow = wide / (float) lines;
        for (int step = 0; step < 12; ++step)
        {
            const float middle = 0.5f * (narrow + wide);
            layout.createLayout (s, middle);
            (layout.getNumLines() > lines ? narrow : wide) = middle;
        }
        // The last trial may have been a width that failed, so the text is laid out again at the
        // narrowest width known to fit.
        layout.createLayout (s, wide);
    }
    return layout;
}

void GlassLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& tip, int width, int height)
{
    const float w = (float) width, h = (float) height, corner = 6.0f * tooltipScale;
    g.setColour (juce::Colour (0xf21c1e23));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), corner, 1.0f);
    // Lays the text out with the same function getTooltipBounds used for the size, so the line
    // breaks match the box. The padding has to stay the same in both methods as well.
    const auto layout = layoutTooltip (tip);
    layout.draw (g, { tooltipPadX * tooltipScale, tooltipPadY * tooltipScale, layout.getWidth(), layout.getHeight() });
}

juce::Rectangle<int> GlassLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText);
    const int w = (int) std::ceil (layout.getWidth() + 2.0f * tooltipPadX * tooltipScale);
    const int h = (int) std::ceil (layout.getHeight() + 2.0f * tooltipPadY * tooltipScale);
    // The box goes to the side of the pointer that has more room. In an area from 0 to 1000, a
    // pointer at 900 with a box 200 wide gives 900 - 200 - 12 = 688, and one at 100 gives 124.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6 : screenPos.y + 6;

    // A box larger than the area is cut down to it. The position below is then held inside the
    // area: when w exceeds the width, the inner std::max leaves no slack and x becomes the left
    // edge.
    const int cw = std::min (w, parentArea.getWidth()), ch = std::min (h, parentArea.getHeight());
    return { std::max (parentArea.getX(), std::min (x, parentArea.getX() + std::max (parentArea.getWidth() - w, 0))),
             std::max (parentArea.getY(), std::min (y, parentArea.getY() + std::max (parentArea.getHeight() - h, 0))),
             cw, ch };
}

//==============================================================================
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool)
{
    const bool header = button.getComponentID() == glass::role::headerKey;
    // Header keys aren't drawn as switched on from their toggle state; for them the fallback for
    // on is always 0.
    const bool toggled = ! header && button.getToggleState();
    const float on = keyValue (button, glass::style::on, toggled);
    // A toggled light key stays down after the mouse is released. drawButtonText works out press
    // with the same fallback, so the caption stays on the face.
    const float press = keyValue (button, glass::style::press, toggled || button.isDown());
    drawKey (g, button.getLocalBounds().toFloat(), on, press, highlighted && button.isEnabled(), header);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto r = button.getLocalBounds().toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    if (button.getComponentID() == glass::role::headerKey)
    {
        // The caption or icon moves down by the same press amount as the plate drawKey draws, so
        // the two sink together.
        const float top = y + keyValue (button, glass::style::press, button.isDown());
        g.setColour (button.isEnabled() ? glass::text : glass::textFaint.withAlpha (0.6f));
        const auto icon = glass::style::icon.get (button);
        if (icon.isNotEmpty())
        {
            g.strokePath (headerIcon (icon, x + 0.5f * w, top + 0.5f * h),
                          juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            return;
        }
        const auto caption = button.getButtonText();
        g.setFont (captionFont (caption));
        g.drawText (caption, juce::Rectangle<float> (x + 10.0f, top, std::max (w - 20.0f, 0.0f), h), juce::Justification::centred, true);
        return;
    }

    const bool toggled = button.getToggleState();
    const float on = keyValue (button, glass::style::on, toggled);
    // Rebuilds the geometry the background was drawn with, so LED, caption and tag travel with the
    // face instead of staying put while it sinks.
    const LightKeyGeometry k (r, keyValue (button, glass::style::press, toggled || button.isDown()));
    const auto captionColour = keyCaptionColour (on);
    g.setFont (glass::makeFont (14.0f, true));

    // A centred key shows its caption alone, with neither LED nor tag.
    if (glass::style::centred.get (button, false))
    {
        g.setColour (captionColour);
        g.drawText (button.getButtonText(), juce::Rectangle<float> (x, k.top, w, k.faceHeight), juce::Justification::centred, false);
        return;
    }

    // The LED gets the button's real toggle state, so it switches at once while the face and
    // caption colours are still easing over.
    glass::drawLed (g, { x + 13.0f, k.top + 0.5f * k.faceHeight }, live (glass::accent), toggled, ledDiameter);
    g.setColour (captionColour);
    // The row starts to the right of the LED and ends 10 pixels before the edge, so a key 120 wide
    // leaves 120 - 26 - 10 = 84. The caption is set from its left and the tag from its right,
    // sharing that width.
    const juce::Rectangle<float> row (x + 26.0f, k.top, std::max (std::max (w - 26.0f, 0.0f) - 10.0f, 0.0f), k.faceHeight);
    g.drawText (button.getButtonText(), row, juce::Justification::centredLeft, false);

    g.setFont (glass::makeFont (13.0f, false));
    // The tag's colour follows the face from light to dark and is then passed through withContrast
    // against the face colour at that moment, so it is adjusted in the middle of a fade as well as
    // at its ends.
    g.setColour (glass::withContrast (glass::panelFaint.interpolatedWith (glass::accentLight, on), keyFaceColour (on), 4.5f));
    g.drawText (glass::style::tag.get (button), row, juce::Justification::centredRight, false);
}

void GlassLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const auto r = button.getLocalBounds().toFloat();
    const bool toggled = button.getToggleState();
    const bool bypass = button.getComponentID() == glass::role::bypassSwitch;
    const auto ledColour = bypass ? glass::warn : (button.getComponentID() == glass::role::truePeakSwitch ? glass::outColour : glass::accent);
    // Only the bypass switch darkens when it is on. The light switches keep a light face and show
    // their state by the LED alone.
    const float on = bypass && toggled ? 1.0f : 0.0f;
    // Unlike the keys in drawButtonBackground, a switch isn't held down by its toggle state;
    // without an animated value it sinks only while the mouse is down.
    const float press = keyValue (button, glass::style::press, button.isDown());

    drawKey (g, r, on, press, highlighted, bypass);

    float top, faceHeight;
    if (bypass)
    {
        // Bypass is drawn by drawKey as a header key, which shifts the whole plate by press, so
        // the content takes that offset and the full height. The other switches need the light
        // key's face instead.
        top = r.getY() + press;
        faceHeight = r.getHeight();
    }
    else
    {
        const LightKeyGeometry k (r, press);
        top = k.top;
        faceHeight = k.faceHeight;
    }

    glass::drawLed (g, { r.getX() + 14.0f, top + 0.5f * faceHeight }, bypass ? ledColour : live (ledColour), toggled, ledDiameter);

    g.setColour (bypass ? (toggled ? glass::warn : glass::text) : glass::panelText);
    g.setFont (glass::makeFont (13.0f, true).withExtraKerningFactor (0.06f));
    g.drawText (button.getButtonText(), juce::Rectangle<float> (r.getX() + 26.0f, top, std::max (r.getWidth() - 26.0f, 0.0f), faceHeight),
                juce::Justification::centredLeft, false);
}

//==============================================================================
juce::Colour GlassLookAndFeel::keyFaceColour (float on)
{
    // The middle row of the face: the light gradient (0xfbfbfc .. 0xe3e5e9) under the dark
    // one (0x23262c .. 0x2e3138) at opacity `on`.
    const auto light = juce::Colour (0xfffbfbfc).interpolatedWith (juce::Colour (0xffe3e5e9), 0.5f);
    const auto dark = juce::Colour (0xff23262c).interpolatedWith (juce::Colour (0xff2e3138), 0.5f);
    // Mixing by on gives the colour seen when the dark layer is painted over the light one at that
    // opacity: 0 is the light face, 1 the dark one and 0.5 halfway between. The limit covers an
    // eased value that strays outside that range.
    return light.interpolatedWith (dark, juce::jlimit (0.0f, 1.0f, on));
}

juce::Colour GlassLookAndFeel::keyCaptionColour (float on)
{
    const auto caption = glass::panelText.interpolatedWith (juce::Colour (0xffe9e6ff), on);
    // The mixed colour can come close to the face while both are changing, so it is corrected
    // against the face colour for the same value of on.
    return glass::withContrast (caption, keyFaceColour (on), 4.5f);
}

//==============================================================================
GlassKnob::GlassKnob()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setMouseDragSensitivity (normalDragPixels);
    setSliderSnapsToMousePosition (false);
    setScrollWheelEnabled (true);
    // The first ticks glide the pointer from its initial position to the value the knob is given;
    // timerCallback stops the timer once everything has settled.
    startTimerHz (60);
}

GlassKnob::~GlassKnob()
{
    // Closes a key run that is still open, so that each keyGesture (true) is matched by a
    // keyGesture (false). Whatever the callback uses must therefore still exist when the knob is
    // destroyed.
    finishKeyRun();
    stopTimer();
}

void GlassKnob::mouseDown (const juce::MouseEvent& e)
{
    setMouseDragSensitivity (e.mods.isShiftDown() ? fineDragPixels : normalDragPixels);
    juce::Slider::mouseDown (e);
    // The knob's own drag takes over only for a plain left press on an enabled knob with a range
    // to move in. Otherwise mouseDrag leaves the work to the slider.
    dragging = isEnabled() && e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu() && getMaximum() > getMinimum();
    // Anchored after the base call, so a value the slider changes on the press itself is where the
    // drag starts from.
    anchorDrag (e);
}

void GlassKnob::showTypedValueProblem (const juce::String& problem)
{
    // ValueField calls this on each edit to clear the message, so an unchanged text returns early
    // and causes no repaint.
    if (problem == shownProblem)
        return;
    shownProblem = problem;
    repaint();
}

// The reason a typed value was refused, on a dark pill over the lower dial, just above the
// field, in the warning colour.
void GlassKnob::paintOverChildren (juce::Graphics& g)
{
    if (shownProblem.isEmpty())
        return;
    juce::Rectangle<int> field;
    // The field is found by its type among the children, as the slider creates and owns it. Its
    // top edge is what the pill is placed against.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            field = child->getBounds();
    const auto font = glass::makeFont (12.0f, true);
    const float textWidth = glass::stringBounds (font, shownProblem).getWidth();
    const float width = std::min ((float) getWidth(), textWidth + 16.0f);
    // On a knob 80 wide, a text of 60 needs 72 and stays on one line in a pill 76 by 21. A text of
    // 90 needs 102, so it gets two lines in a pill 80 by 34. The lower edge stays 4 pixels above
    // the field in both cases.
    const int lines = textWidth + 12.0f > (float) getWidth() ? 2 : 1; // a small knob takes it on two lines
    const float height = 8.0f + 13.0f * (float) lines;
    const juce::Rectangle<float> pill ((float) getWidth() / 2.0f - width / 2.0f, (float) field.getY() - height - 4.0f, width, height);
    g.setColour (glass::ink.withAlpha (0.92f));
    g.fillRoundedRectangle (pill, 6.0f);
    g.setColour (glass::warn);
    g.drawRoundedRectangle (pill.reduced (0.5f), 6.0f, 1.0f);
    g.setFont (font);
    g.drawFittedText (shownProblem, pill.reduced (5.0f, 3.0f).toNearestInt(), juce::Justification::centred, lines, 0.85f);
}

// Records the starting point of a stretch of dragging: pointer height, position along the travel
// and whether Shift was down. mouseDrag works from these and not from the previous event.
void GlassKnob::anchorDrag (const juce::MouseEvent& e)
{
    fineDrag = e.mods.isShiftDown();
    anchorY = e.position.y;
    anchorProportion = valueToProportionOfLength (getValue());
}

// Upwards raises the value, as the slider's own vertical drag does; the travel is measured
// from the anchor, so a change of Shift starts afresh from where things are.
void GlassKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
    {
        juce::Slider::mouseDrag (e);
        return;
    }
    // Without a new anchor, the distance already covered would be rescaled by the other
    // sensitivity and the value would jump. After it the travel is zero, so this event leaves the
    // value where it is.
    if (e.mods.isShiftDown() != fineDrag)
        anchorDrag (e);
    const double pixels = fineDrag ? fineDragPixels : normalDragPixels;
    // From 0.5, moving up by a quarter of the pixel range gives 0.75. Since the anchor stays put,
    // rounding to the slider's interval doesn't add up from event to event. A drag past the end
    // has to come back by the overshoot before the value moves again.
    const double proportion = juce::jlimit (0.0, 1.0, anchorProportion + (double) (anchorY - e.position.y) / pixels);
    setValue (snapValue (proportionOfLengthToValue (proportion), juce::Slider::absoluteDrag), juce::sendNotificationSync);
}

void GlassKnob::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;
    juce::Slider::mouseUp (e);
}

void GlassKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event is const, so a copy is scaled. Shift slows the wheel by the same ratio as it slows
    // a drag, and both axes are scaled because either may carry the movement.
    auto scaled = wheel;
    if (e.mods.isShiftDown())
    {
        const float fine = (float) normalDragPixels / (float) fineDragPixels;
        scaled.deltaX *= fine;
        scaled.deltaY *= fine;
    }
    juce::Slider::mouseWheelMove (e, scaled);
}

// Arrows step 1 % of the travel (Shift: 0.1 %, or the display's step if that is coarser),
// Page Up/Down 10 %, Home and End go to the ends.
bool GlassKnob::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Combinations with Command or Alt are left unhandled, so they can reach the window's
    // shortcuts.
    if (mods.isCommandDown() || mods.isAltDown() || ! isEnabled())
        return false;

    const int code = key.getKeyCode();
    const double position = valueToProportionOfLength (getValue());
    // Keeps a Shift step from being too small to show. With a display step of 0.1 over a range of
    // 24 it is about 0.0042 of the travel and not 0.001; over a range of 200 the display step is
    // only 0.0005, so 0.001 stands.
    const double fine = std::max (fineKeyStep, displayStep / (getMaximum() - getMinimum()));
    const double arrow = mods.isShiftDown() ? fine : keyStep;
    double target = position;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = position + arrow;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = position - arrow;
    else if (code == juce::KeyPress::pageUpKey)
        target = position + pageStep;
    else if (code == juce::KeyPress::pageDownKey)
        target = position - pageStep;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    else
        return juce::Slider::keyPressed (key);

    // A run of key presses counts as one gesture. It is opened before the first change of value,
    // and further presses only renew the time, so holding an arrow key doesn't produce a gesture
    // per repeat.
    if (! keyRunOpen && keyGesture)
        keyGesture (true);
    keyRunOpen = true;
    lastKeyTime = juce::Time::getMillisecondCounterHiRes() * 0.001;
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, target)), juce::sendNotificationSync);
    // Needed even though valueChanged starts the timer too: pressing Up at the maximum changes
    // nothing, so valueChanged isn't called, and the run just opened would have no timer to close
    // it.
    startGliding(); // its timer also closes the run
    return true;
}

void GlassKnob::finishKeyRun()
{
    if (! keyRunOpen)
        return;
    // The flag is cleared before the callback, so a call that comes back here during it finds
    // nothing to do. Calling this with no run open does nothing.
    keyRunOpen = false;
    if (keyGesture)
        keyGesture (false);
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (glass::accent.withAlpha (0.9f));
    g.drawRoundedRectangle (area.reduced (1.0f), 7.0f, 2.0f);
}

void GlassKnob::timerCallback()
{
    const auto targetPos = (float) valueToProportionOfLength (getValue());
    const float targetHover = isMouseOverOrDragging() ? 1.0f : 0.0f;

    // Covers a quarter of the remaining distance per tick: from 0 towards 1 it goes 0.25, 0.4375,
    // 0.578. A full sweep comes within 0.0004 after 28 ticks, just under half a second at 60 Hz.
    // Hover does the same with a fifth per tick.
    float newPos = displayPos + (targetPos - displayPos) * 0.25f;
    float newHover = hoverAmount + (targetHover - hoverAmount) * 0.2f;
    // Easing alone would approach the target without settling on it. Setting the exact target lets
    // the plain comparison below find that nothing has changed.
    if (std::abs (targetPos - newPos) < 0.0004f)
        newPos = targetPos;
    if (std::abs (targetHover - newHover) < 0.004f)
        newHover = targetHover;

    // A run ends once nudgeRunSeconds have passed since the last key. This comes before the stop
    // test, so the tick that closes a run can also stop the timer.
    if (keyRunOpen && juce::Time::getMillisecondCounterHiRes() * 0.001 - lastKeyTime >= nudgeRunSeconds)
        finishKeyRun();

    if (newPos != displayPos || newHover != hoverAmount)
    {
        displayPos = newPos;
        hoverAmount = newHover;
        repaint();
    }
    else if (! isMouseButtonDown() && ! keyRunOpen)
        stopTimer();
}

void GlassKnob::startGliding()
{
    // A running timer is left alone: starting it again would reset its countdown, and a quick
    // series of value changes could keep putting off the next frame.
    if (! isTimerRunning())
        startTimerHz (60);
}

void GlassKnob::valueChanged()
{
    juce::Slider::valueChanged();
    // Changes from any source end up here, dragging and automation alike, so the pointer glides to
    // the new value however it was set.
    startGliding();
}

void GlassKnob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    startGliding();
}

void GlassKnob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    startGliding();
}
} // namespace glass
