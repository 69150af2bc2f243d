// The glass design language: palette, fonts and drawing primitives shared by views and editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The glass look: palette, brand resources, fonts and the shared drawing primitives.
namespace glass
{
//==============================================================================
// Palette (one definition for the whole program).
inline const juce::Colour accent { 0xff8f80ff };
inline const juce::Colour accentLight { 0xffd7d1ff };
inline const juce::Colour accentDeep { 0xff4a3fa8 };
inline const juce::Colour outColour { 0xff41e0d0 };
inline const juce::Colour warn { 0xffe3b45f };
inline const juce::Colour hot { 0xffff7a59 };
inline const juce::Colour text { 0xffeceef2 };
inline const juce::Colour textDim { 0xffbfc3ca };
inline const juce::Colour textFaint { 0xff8d929b };
inline const juce::Colour ink { 0xff0f1115 };
inline const juce::Colour chassis { 0xff0b0c0e };
inline const juce::Colour panelTop { 0xfff1f2f4 };
inline const juce::Colour panelBottom { 0xffdcdfe4 };
inline const juce::Colour panelText { 0xff2a2d34 };
inline const juce::Colour panelDim { 0xff3a3e46 };
inline const juce::Colour panelFaint { 0xff545861 };

// What a lit accent fades to while bypassed: a dark neutral, so lit switches, value arcs
// and lit ticks stay distinguishable from unlit ones (light greys) under the veil.
inline const juce::Colour idleLit { 0xff4a4e57 };

//==============================================================================
// The decoded brand resources, shared through juce::SharedResourcePointer<Brand>.
struct Brand
{
    Brand();

    juce::Typeface::Ptr onestRegular;
    juce::Typeface::Ptr onestExtraBold;
    juce::Typeface::Ptr unboundedBold;
    juce::Image logo;
    juce::Path wordmark;
};

juce::Typeface::Ptr brandTypeface (bool bold);

// This JUCE has no juce::FontOptions: a font on a given typeface at a pixel height.
juce::Font fontWithTypeface (juce::Typeface::Ptr typeface, float height);

// The single font factory: Onest Regular, or Onest ExtraBold when bold.
juce::Font makeFont (float height, bool bold);

// This JUCE has no static GlyphArrangement::getStringBounds: the bounding box of a line of text.
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& line);

void drawBrand (juce::Graphics& g, float x, float y, float height, juce::Colour colour);

// The first character of `text` that neither the font nor the system's fallback can draw (it
// would show as an empty box or nothing), or 0 when every one can.
juce::juce_wchar firstUndrawable (const juce::Font& font, const juce::String& text);

//==============================================================================
// WCAG contrast ratio of two opaque colours (1 to 21).
float contrastRatio (juce::Colour a, juce::Colour b);
// The text colour, moved towards black or white (whichever reads better) just far enough to
// reach `minimum` contrast against the background, or as far as it goes.
juce::Colour withContrast (juce::Colour foreground, juce::Colour background, float minimum);

//==============================================================================
void drawModulePanel (juce::Graphics& g, juce::Rectangle<float> area);
juce::Rectangle<float> drawScreenWell (juce::Graphics& g, juce::Rectangle<float> area);
void drawLed (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, bool on, float diameter);
// Fill and stroke with the clip cut down to the shape first: the same pixels, for less work.
// JUCE's software renderer sizes every shape's edge table to the whole clip, so a dot or a
// short stroke in a large repaint cost as much as one across all of it.
void fillTightly (juce::Graphics& g, const juce::Path& path);
void strokeTightly (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);
void fillEllipseTightly (juce::Graphics& g, juce::Rectangle<float> area);
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);
// Graphics::drawDashedLine's dashes as one path filled once: the same pixels where dashes
// share none (a straight line with gaps of a pixel or more), for one fill instead of one a dash.
void fillDashedLine (juce::Graphics& g, juce::Line<float> line, const float* dashLengths, int numDashLengths, float thickness);

//==============================================================================
// What a control tells the look-and-feel about itself, kept in its properties. Each key has
// one type, so the control that sets it and the drawing that reads it agree on name and type.
template <typename T>
struct StyleKey
{
    juce::Identifier id;

    void set (juce::Component& c, const T& value) const { c.getProperties().set (id, juce::var (value)); }
    bool isSet (const juce::Component& c) const { return c.getProperties().contains (id); }
    // The value, or the fallback where the control has not set it.
    T get (const juce::Component& c, const T& fallback = {}) const
    {
        const auto* value = c.getProperties().getVarPointer (id);
        if (value == nullptr)
            return fallback;
        if constexpr (std::is_same_v<T, juce::String>)
            return value->toString();
        else
            return static_cast<T> (*value);
    }
};

namespace style
{
inline const StyleKey<int> ticks { "ticks" };              // a knob's scale dots (every fifth larger)
inline const StyleKey<bool> bipolar { "bipolar" };         // a knob's arc starts at its centre
inline const StyleKey<double> valueFont { "valueFont" };   // a knob's value text height
inline const StyleKey<double> on { "on" };                 // a key's light, 0..1 as it eases
inline const StyleKey<double> press { "press" };           // how far a key is down, 0..1 as it eases
inline const StyleKey<bool> centred { "centred" };         // a key's caption centred (no tag, no LED row)
inline const StyleKey<juce::String> tag { "tag" };         // a key's small right-hand caption
inline const StyleKey<juce::String> icon { "icon" };       // a header key's icon name
} // namespace style

// Controls that the look-and-feel draws in a style of their own, by component ID.
namespace role
{
inline const juce::String headerKey { "header" };    // a dark key of the header bar or a prompt
inline const juce::String bypassSwitch { "bypass" }; // its LED warns
inline const juce::String truePeakSwitch { "tp" };   // its LED shows the output colour
} // namespace role
} // namespace glass
