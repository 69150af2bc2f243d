// The editor's canvas (its cached background, its controls, Tab order and focus ring) and the
// veil that dims it while bypassed.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace editor
{
// The canvas: the cached background (panels, logo, captions), and every control as a child.
class EditorCanvas : public juce::Component
{
public:
    EditorCanvas();
    // Paints the cached background, drawn again whenever the pixel scale changes.
    void paint (juce::Graphics&) override;
    // The focus ring of the control that has the keyboard focus, when the keyboard put
    // it there, and never over a modal prompt it is not part of.
    void paintOverChildren (juce::Graphics&) override;
    // Tab walks focusOrder, one stop a control, skipping what is hidden or disabled.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    std::vector<juce::Component*> focusOrder;
    juce::Component* modalPrompt = nullptr;
    bool ringShown = true;
    juce::Image background;
    float backgroundScale = 0.0f;
    // Told of each new background, which the live views copy their pieces of.
    std::function<void (const juce::Image&, float scale)> onBackground;

private:
    void renderBackground (float scale);
    // The logo, title and captions.
    static void paintOverlay (juce::Graphics&);
};

// Fades in over the canvas while bypassed; never takes clicks.
class BypassVeil : public juce::Component,
                   private juce::Timer
{
public:
    explicit BypassVeil (const std::atomic<float>* bypassValue);
    ~BypassVeil() override;
    void useSharedTimer() { stopTimer(); }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    juce::Rectangle<float> panelArea;
    float topInset = 48.0f;
    const std::atomic<float>* bypassValue;
    float level = 0.0f;
    std::function<void (float)> onLevel;
};
} // namespace editor
