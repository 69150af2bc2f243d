// The editor's parts the tests reach: its one door into the private members.
#pragma once

#include "PluginEditor/PluginEditor.h"

// Binds references to an open editor's controls, views and header keys once, at construction, and
// forwards calls that open menus, handle presets, set the size or step the clock. It owns none of
// what it refers to, so reads show the editor's present state and writes act on the live widgets.
// An instance must not be used after its editor is destroyed: a test that closes and reopens the
// editor has to build a new one.
struct EditorTestAccess
{
    using Param = quorvane::Param;
    // A key row's keys, as the tests index and walk them.
    struct Keys
    {
        // A reference to the editor's own vector, so the accessors below can be const and still
        // hand out mutable keys. Indices are not checked, and back() needs at least one key.
        std::vector<std::unique_ptr<juce::TextButton>>& keys;
        juce::TextButton& operator[] (std::size_t i) const { return *keys[i]; }
        juce::TextButton& back() const { return *keys.back(); }
        std::size_t size() const { return keys.size(); }
    };

    explicit EditorTestAccess (editor::QuorvaneAudioProcessorEditor& e)
        : editor (e), content (e.content), veil (e.veil), lookAndFeel (e.lookAndFeel), views (e.views),
          tooltipWindow (e.tooltipWindow), namePrompt (e.header.namePrompt), driveKnob (e.controls.knob (Param::drive)),
          kneeKnob (e.controls.knob (Param::knee)), thresholdKnob (e.controls.knob (Param::threshold)),
          inputKnob (e.controls.knob (Param::inputGain)), mixKnob (e.controls.knob (Param::mix)),
          ceilingKnob (e.controls.knob (Param::ceiling)), softToggle (e.controls.button (Param::softMode)),
          curveBox (e.controls.choiceBox (Param::curve)), curveKeys { e.controls.keys (Param::curve) },
          osKeys { e.controls.keys (Param::osFactor) }, undoKey (e.header.undoKey), redoKey (e.header.redoKey), prevKey (e.header.prevKey),
          nextKey (e.header.nextKey), presetKey (e.header.presetKey), slotKey (e.header.slotKey), copyKey (e.header.copyKey), sizeKey (e.header.sizeKey),
          aaToggle (e.controls.button (Param::antiAlias)), renderKey (e.controls.button (Param::osRender)),
          renderBox (e.controls.choiceBox (Param::osRender)), latencyReadout (e.latencyReadout)
    {
    }

    void savePresetAs() { editor.header.savePresetAs(); }
    void saveChosenPreset (const juce::File& file) { editor.header.saveChosenPreset (file); }
    void stepPreset (int step) { editor.header.stepPreset (step); }
    void renamePreset (const juce::File& file) { editor.header.renamePreset (file); }
    void deletePreset (const juce::File& file) { editor.header.deletePreset (file); }
    void openPresetsFolder() { editor.header.openPresetsFolder(); }
    juce::PopupMenu presetMenu() { return editor.header.presetMenu(); }
    juce::PopupMenu sizeMenu() { return editor.sizeMenu(); }
    void setSizePercent (int percent) { editor.setSizePercent (percent); }
    int frameClockInterval() const { return editor.clock.interval(); }
    // Runs one clock tick synchronously, without waiting for the timer, so a test can step an
    // animation by an exact number of frames.
    void frame() { editor.clock.timerCallback(); }

    // The knob of a level or fraction parameter (the drive knob for any other).
    glass::GlassKnob& knobFor (quorvane::Param p)
    {
        // The null test must come first, since a parameter may have no row; the knob lookup runs
        // only once the row says knob.
        const auto* row = editor::control_table::controlFor (p);
        return row != nullptr && row->widget == editor::control_table::Widget::knob ? editor.controls.knob (p) : driveKnob;
    }

    editor::QuorvaneAudioProcessorEditor& editor;
    editor::EditorCanvas& content;
    editor::BypassVeil& veil;
    glass::GlassLookAndFeel& lookAndFeel;
    views::LiveViews& views;
    // Refers to the optional itself, not the window in it, so has_value() follows the window as it
    // comes and goes.
    std::optional<juce::TooltipWindow>& tooltipWindow;
    editor::PresetNamePrompt& namePrompt;
    glass::GlassKnob &driveKnob, &kneeKnob, &thresholdKnob, &inputKnob, &mixKnob, &ceilingKnob;
    juce::Button& softToggle;
    juce::ComboBox& curveBox;
    Keys curveKeys, osKeys;
    juce::TextButton &undoKey, &redoKey, &prevKey, &nextKey, &presetKey, &slotKey, &copyKey, &sizeKey;
    juce::Button& aaToggle;
    juce::Button& renderKey;
    juce::ComboBox& renderBox;
    editor::LatencyReadout& latencyReadout;
};

// Usage: parts (*editor).driveKnob
inline EditorTestAccess parts (editor::QuorvaneAudioProcessorEditor& editor)
{
    // Returned by value and cheap to call for each access. A reference taken from the temporary,
    // as in auto& knob = parts (*editor).driveKnob, stays valid after it is gone because it names
    // the editor's own knob; curveKeys and osKeys are held by value and die with it.
    return EditorTestAccess (editor);
}
