// The editor's parts the tests reach: its one door into the private members.
#pragma once

#include "PluginEditor/PluginEditor.h"

// Exposes the editor's controls as references and forwards its actions, so tests read and drive
// the real objects and nothing is copied. The constructor binds every reference once, from one
// editor, and parts() builds a fresh instance for each use. References taken from it stay valid
// only as long as that editor: after a test closes and reopens the editor they must be fetched
// again.
struct EditorTestAccess
{
    explicit EditorTestAccess (QuorvaneAudioProcessorEditor& e)
        : editor (e), content (e.content), veil (e.veil), lookAndFeel (e.lookAndFeel), views (e.views),
          tooltipWindow (e.tooltipWindow), namePrompt (e.namePrompt), driveKnob (e.driveKnob), kneeKnob (e.kneeKnob),
          thresholdKnob (e.thresholdKnob), inputKnob (e.inputKnob), mixKnob (e.mixKnob), ceilingKnob (e.ceilingKnob),
          softToggle (e.softToggle), curveBox (e.curveBox), curveKeys (e.curveKeys), osKeys (e.osKeys), undoKey (e.undoKey),
          redoKey (e.redoKey), prevKey (e.prevKey), nextKey (e.nextKey), presetKey (e.presetKey), slotKey (e.slotKey),
          copyKey (e.copyKey), sizeKey (e.sizeKey), aaToggle (e.aaToggle), renderKey (e.renderKey), renderBox (e.renderBox),
          latencyReadout (e.latencyReadout)
    {
    }

    void savePresetAs() { editor.savePresetAs(); }
    void saveChosenPreset (const juce::File& file) { editor.saveChosenPreset (file); }
    void stepPreset (int step) { editor.stepPreset (step); }
    void renamePreset (const juce::File& file) { editor.renamePreset (file); }
    void deletePreset (const juce::File& file) { editor.deletePreset (file); }
    void openPresetsFolder() { editor.openPresetsFolder(); }
    juce::PopupMenu presetMenu() { return editor.presetMenu(); }
    juce::PopupMenu sizeMenu() { return editor.sizeMenu(); }
    void setSizePercent (int percent) { editor.setSizePercent (percent); }
    // In milliseconds, so a 60 Hz clock reads 1000 / 60 = 16 in whole numbers.
    int frameClockInterval() const { return static_cast<const juce::Timer&> (editor).getTimerInterval(); }

    // The knob of a level or fraction parameter (the drive knob for any other).
    GlassKnob& knobFor (quorvane::Param p)
    {
        using quorvane::Param;
        const std::pair<Param, GlassKnob*> knobs[] = { { Param::inputGain, &inputKnob }, { Param::knee, &kneeKnob },
                                                       { Param::threshold, &thresholdKnob }, { Param::mix, &mixKnob },
                                                       { Param::ceiling, &ceilingKnob } };
        for (auto [parameter, knob] : knobs)
            if (parameter == p)
                return *knob;
        // A parameter without an entry above, such as the curve, also lands here without any
        // error, so a new knob needs its own entry or tests will turn the drive knob instead.
        return driveKnob;
    }

    QuorvaneAudioProcessorEditor& editor;
    QuorvaneAudioProcessorEditor::Content& content;
    QuorvaneAudioProcessorEditor::BypassVeil& veil;
    GlassLookAndFeel& lookAndFeel;
    LiveViews& views;
    // Refers to the optional itself, not to a window, so has_value() follows the window as the
    // editor creates and destroys it.
    std::optional<juce::TooltipWindow>& tooltipWindow;
    QuorvaneAudioProcessorEditor::PresetNamePrompt& namePrompt;
    GlassKnob &driveKnob, &kneeKnob, &thresholdKnob, &inputKnob, &mixKnob, &ceilingKnob;
    juce::ToggleButton& softToggle;
    juce::ComboBox& curveBox;
    // Indexed by the curve parameter's value: key 3 sets the curve to 3.
    std::array<juce::TextButton, quorvane::clipCurveCount>& curveKeys;
    std::array<juce::TextButton, 4>& osKeys;
    juce::TextButton &undoKey, &redoKey, &prevKey, &nextKey, &presetKey, &slotKey, &copyKey, &sizeKey;
    juce::ToggleButton& aaToggle;
    juce::TextButton& renderKey;
    juce::ComboBox& renderBox;
    LatencyReadout& latencyReadout;
};

// Usage: parts (*editor).driveKnob
inline EditorTestAccess parts (QuorvaneAudioProcessorEditor& editor)
{
    // The returned object is a temporary, yet a reference such as auto& knob = parts
    // (*editor).driveKnob outlives it, because it names the editor's own member.
    return EditorTestAccess (editor);
}
