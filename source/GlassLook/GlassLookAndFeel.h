// GlassLookAndFeel and GlassKnob: the glass look of JUCE's widgets.
#pragma once

#include <functional>

#include "GlassUI/Glass.h"

namespace glass
{
// The program's single look-and-feel: brand fonts, the glass colour scheme, knobs, value
// boxes, tooltips, keys and toggles. Controls steer it through their role (glass::role, as
// component ID) and the typed style keys of glass::style.
class GlassLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlassLookAndFeel();

    // 1 = live, 0 = bypassed: live accents fade towards glass::idleLit.
    float liveAmount = 1.0f;
    juce::SharedResourcePointer<glass::Brand> brand;

    juce::Colour live (juce::Colour c) const { return c.interpolatedWith (glass::idleLit, 1.0f - liveAmount); }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    // Menu items read at 17 px; section headers are smaller tracked capitals above them.
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    // A caret one pixel clear of the glyph before it, so a narrow last letter stays visible.
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    // Tooltips are laid out once, the same way for measuring and drawing, at 14 px of text
    // on the canvas scaled with the editor, lines balanced within 360 px of canvas.
    float tooltipScale = 1.0f;
    static constexpr float tooltipFontHeight = 14.0f, tooltipMaxWidth = 360.0f;
    static constexpr float tooltipPadX = 11.0f, tooltipPadY = 7.0f;
    juce::TextLayout layoutTooltip (const juce::String& tip) const;

    void drawTooltip (juce::Graphics&, const juce::String& tip, int width, int height) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    // A light key's face in the middle of its travel from off (0) to on (1), and the caption
    // colour on it: never below 4.5:1 contrast, in any frame of the animation.
    static juce::Colour keyFaceColour (float on);
    static juce::Colour keyCaptionColour (float on);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
};

// A rotary knob whose drawn position and hover glow glide on a 60 Hz timer.
// Shift held at the press makes the whole drag fine. With keyboard focus, the arrow keys
// nudge it by 1 % of its travel (0.1 % with Shift), each press one edit.
class GlassKnob : public juce::Slider,
                  private juce::Timer
{
public:
    static constexpr int normalDragPixels = 300;
    static constexpr int fineDragPixels = 1600;

    GlassKnob();
    ~GlassKnob() override;

    float displayPos = 0.0f;
    float hoverAmount = 0.0f;

    static constexpr double keyStep = 0.01;     // of the travel, per arrow press
    static constexpr double pageStep = 0.1;     // Page Up / Page Down
    static constexpr double fineKeyStep = 0.001; // with Shift, unless the display is coarser
    static constexpr double nudgeRunSeconds = 1.0;
    // The smallest change the value display shows, in the value's units: a Shift press moves
    // at least this far, so every press shows.
    double displayStep = 0.0;
    // Opens (true) and closes (false) the host gesture around key presses: a run of presses
    // less than nudgeRunSeconds apart is one gesture, so one edit and one undo step.
    std::function<void (bool)> keyGesture;
    // Closes an open run of key presses at once (focus lost, or a test that moves on).
    void finishKeyRun();

    // Typed values: why a text is refused (empty when it is accepted), and what the value
    // field's tooltip says it accepts. A refused text keeps the field open, selected, with
    // the reason shown over the dial until the text changes or the field closes.
    std::function<juce::String (const juce::String&)> typedValueProblem;
    juce::String valueFieldTooltip;
    void showTypedValueProblem (const juce::String& problem);
    const juce::String& getShownProblem() const noexcept { return shownProblem; }
    void paintOverChildren (juce::Graphics&) override;

    // Shift makes a drag fine (fineDragPixels for the travel) from the moment it is pressed
    // and normal again from the moment it is released, without a jump; with the wheel, it
    // moves as much finer.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;
    // The glide timer runs only while something moves: a value change or the mouse
    // entering or leaving starts it, and it stops once the knob has settled.
    void valueChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void startGliding();
    // The drag runs from this anchor: where the mouse and the value were at the press, or
    // when Shift last changed.
    void anchorDrag (const juce::MouseEvent&);
    juce::String shownProblem;
    bool dragging = false, fineDrag = false;
    float anchorY = 0.0f;
    double anchorProportion = 0.0;
    bool keyRunOpen = false;
    double lastKeyTime = 0.0;
    void focusLost (FocusChangeType) override { finishKeyRun(); }
};

// The light glass text field: panel text on the panel's light face, accent caret, selection
// and outline. For a TextEditor, or a Label whose editor copies its colours.
void applyGlassFieldColours (juce::Component& field);

// The keyboard focus ring, drawn around a control by whoever paints over it.
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace glass
