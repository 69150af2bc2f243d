// The editor: the canvas with its knobs, keys, views and header, scaled as one.
#pragma once

#include "GlassLook/GlassLookAndFeel.h"
#include "PluginEditor/EditorCanvas.h"
#include "PluginEditor/EditorHeader.h"
#include "PluginEditor/EditorLayout.h"
#include "PluginEditor/FrameClock.h"
#include "PluginEditor/LatencyReadout.h"
#include "PluginEditor/ParameterControls.h"
#include "PluginProcessor/PluginProcessor.h"
#include "Views/LiveViews.h"

#include <array>
#include <functional>
#include <optional>

struct EditorTestAccess;

namespace editor
{
// The plug-in window: a fixed 1000 x 640 canvas scaled uniformly to the window width.
class QuorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::KeyListener,
                                     private juce::FocusChangeListener
{
public:
    static constexpr int canvasWidth = layout::canvasWidth;
    static constexpr int canvasHeight = layout::canvasHeight;
    // What the live views of an editor (or a gallery sheet) on this processor read.
    static views::LiveSources liveSourcesOf (quorvane::QuorvaneAudioProcessor&);
    // The size limits: at 80 % the smallest canvas text (12.5 px) still draws at 10 px.
    static constexpr int minWidth = 800, maxWidth = 2000;
    static constexpr int sizePercents[] = { 80, 90, 100, 125, 150, 175, 200 };

    explicit QuorvaneAudioProcessorEditor (quorvane::QuorvaneAudioProcessor&);
    ~QuorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Ctrl+Z undoes, Ctrl+Shift+Z (or Ctrl+Y) redoes, wherever the focus is in the window
    // (a text field being edited keeps them for its text), and not while a prompt is open.
    bool keyPressed (const juce::KeyPress&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* origin) override;
    // Hears the keys of the whole window: with no control focused they go to the window.
    void parentHierarchyChanged() override;
    void globalFocusChanged (juce::Component*) override;
    // Any mouse activity over the editor brings the frame rate straight back.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override { clock.wakeUp(); }
    // A click anywhere also hides the focus ring: it shows only after a key that moved the focus.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { clock.wakeUp(); }

    // The window opens at the largest menu size no taller than 55 % of the screen (90 % on a
    // 1080-line screen) and is never larger than the screen it is on.
    int defaultUiWidth() const;
    // The area the window may use: the user area of the display it is on (the primary one
    // before it shows). Tests set fakeScreenArea instead.
    juce::Rectangle<int> screenArea() const;
    static std::optional<juce::Rectangle<int>> fakeScreenArea;
    // The widest window that fits that area with a title bar and border.
    int largestFittingWidth() const;
    // The largest size on the menu that fits (the smallest if none does).
    int largestFittingMenuWidth() const;
    // Fits the window to the screen: the drag limits, and a top-level window kept on it.
    void fitToScreen();

    // How an alert is shown; tests replace it to see the alert without a display.
    std::function<void (const juce::String& title, const juce::String& message)> showAlert;
    // How a destructive step is confirmed: onConfirm runs only if the user agrees.
    std::function<void (const juce::String& title, const juce::String& message, const juce::String& action,
                        std::function<void()> onConfirm)>
        askToConfirm;
    // Where no file manager opens the presets folder: its path, in a field the user can copy.
    std::function<void (const juce::File& folder)> showFolderPath;

private:
    // The tests' one way in to the parts below (tests/EditorTestAccess.h).
    friend struct ::EditorTestAccess;

    // Corner drags stop where the window would leave the screen's work area, seen from where
    // the editor sits on it now.
    class ScreenFitConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit ScreenFitConstrainer (QuorvaneAudioProcessorEditor& e) : editor (e) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool top, bool left, bool bottom, bool right) override;
        // The widest the editor may grow from where it is.
        int widestFromHere() const;

    private:
        QuorvaneAudioProcessorEditor& editor;
    };

    juce::PopupMenu sizeMenu();
    void setSizePercent (int percent);
    void refreshSizeKey();

    bool constructed = false;
    quorvane::QuorvaneAudioProcessor& processorRef;
    glass::GlassLookAndFeel lookAndFeel;
    ScreenFitConstrainer screenFit { *this };
    EditorCanvas content;

    ParameterControls controls { content, processorRef };
    EditorHeader header { processorRef,
                          { content, lookAndFeel, showAlert, askToConfirm, showFolderPath,
                            [this] { sizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&header.sizeKey)); } } };
    LatencyReadout latencyReadout;
    void refreshLatency();
    views::LiveViews views;

    BypassVeil veil;
    FrameClock clock { *this, views, veil };
    // The window's upkeep each frame: the tooltip window, the header's mark, the latency.
    void frameUpkeep();
    // Lives only while the mouse is over the editor: its hover poll would otherwise wake
    // the message thread eight times a second for nothing.
    std::optional<juce::TooltipWindow> tooltipWindow;

    bool handleShortcut (const juce::KeyPress&);
    // Tab and Shift+Tab move the focus: the ring shows where they put it.
    bool focusKeyPressed = false;
    void noteFocusKey (const juce::KeyPress&);
    void setupFocusOrder();
    juce::Component::SafePointer<juce::Component> keyWindow;
    void startKeyAnimation();
    void placeControls();
    void setupVeil();
    void setupWindow();
    void setupKeyboardAndAccessibility();
    void onSoftModeChanged();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneAudioProcessorEditor)
};
} // namespace editor
