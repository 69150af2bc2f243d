// The controls that set parameters, built from the control table: each made, styled, placed
// on the canvas, attached to its parameter, named for screen readers and put in Tab order.
#pragma once

#include "GlassLook/GlassLookAndFeel.h"
#include "PluginEditor/ControlTable.h"
#include "PluginProcessor/PluginProcessor.h"

#include <array>
#include <memory>
#include <vector>

namespace editor
{
class ParameterControls
{
public:
    ParameterControls (juce::Component& canvas, quorvane::QuorvaneAudioProcessor&);

    // A parameter's control, of the kind its row names.
    glass::GlassKnob& knob (quorvane::Param);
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
        std::unique_ptr<glass::GlassKnob> knob;
        std::unique_ptr<juce::Button> button;
        std::unique_ptr<juce::ComboBox> choices;
        std::vector<std::unique_ptr<juce::TextButton>> keys;
        std::unique_ptr<juce::SliderParameterAttachment> knobAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;
        std::unique_ptr<juce::ComboBoxParameterAttachment> choiceAttachment;
    };

    Built& builtFor (quorvane::Param);
    void buildKnob (const control_table::Control&, Built&);
    void buildButton (const control_table::Control&, Built&);
    void buildKeyRow (const control_table::Control&, Built&);
    void buildMenuKey (const control_table::Control&, Built&);
    juce::ComboBox& buildChoices (const control_table::Control&, Built&);
    // Shows the choice on the keys: a key row lights its key, a menu key names it.
    void showChoice (const control_table::Control&, Built&);
    void showMenu (const control_table::Control&, Built&);

    juce::Component& canvas;
    quorvane::QuorvaneAudioProcessor& processor;
    std::array<Built, quorvane::parameterCount> built;
};
} // namespace editor
