// The controls that set parameters, built from the control table: each made, styled, placed
// on the canvas, attached to its parameter, named for screen readers and put in Tab order.
#pragma once

#include "GlassLook/GlassLookAndFeel.h"
#include "PluginEditor/ControlTable.h"
#include "PluginProcessor/PluginProcessor.h"

#include <array>
#include <memory>
#include <vector>

class ParameterControls
{
public:
    ParameterControls (juce::Component& canvas, QuorvaneAudioProcessor&);

    // A parameter's control, of the kind its row names.
    GlassKnob& knob (quorvane::Param);
    juce::Button& button (quorvane::Param);
    juce::ComboBox& choiceBox (quorvane::Param);
    std::vector<std::unique_ptr<juce::TextButton>>& keys (quorvane::Param);

    // Every key and switch, and every control in Tab order.
    std::vector<juce::Button*> buttons() const;
    std::vector<juce::Component*> focusOrder() const;

private:
    // What one row built; its kind decides which parts are there.
    struct Built
    {
        std::unique_ptr<GlassKnob> knob;
        std::unique_ptr<juce::Button> button;
        std::unique_ptr<juce::ComboBox> choices;
        std::vector<std::unique_ptr<juce::TextButton>> keys;
        std::unique_ptr<juce::SliderParameterAttachment> knobAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;
        std::unique_ptr<juce::ComboBoxParameterAttachment> choiceAttachment;
    };

    Built& builtFor (quorvane::Param);
    void buildKnob (const editor_controls::Control&, Built&);
    void buildButton (const editor_controls::Control&, Built&);
    void buildKeyRow (const editor_controls::Control&, Built&);
    void buildMenuKey (const editor_controls::Control&, Built&);
    juce::ComboBox& buildChoices (const editor_controls::Control&, Built&);
    // Shows the choice on the keys: a key row lights its key, a menu key names it.
    void showChoice (const editor_controls::Control&, Built&);
    void showMenu (const editor_controls::Control&, Built&);

    juce::Component& canvas;
    QuorvaneAudioProcessor& processor;
    std::array<Built, quorvane::parameterCount> built;
};
