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
void strokeGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);
} // namespace glass
