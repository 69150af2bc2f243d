// The header bar: undo and redo, preset stepping and the preset menu (save, rename, delete,
// the presets folder), the A/B slot keys and the size key.
#pragma once

#include "PluginEditor/PresetNamePrompt.h"
#include "PluginProcessor/PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

namespace editor
{
class EditorHeader : private juce::ChangeListener
{
public:
    // What the header asks of the window it sits in: the canvas its keys and prompt go on,
    // the look of its menus, the window's ways of telling and asking the user (which tests
    // replace), and the size menu, which the window makes.
    struct Window
    {
        juce::Component& canvas;
        juce::LookAndFeel& look;
        std::function<void (const juce::String& title, const juce::String& message)>& showAlert;
        std::function<void (const juce::String& title, const juce::String& message, const juce::String& action,
                            std::function<void()> onConfirm)>& askToConfirm;
        std::function<void (const juce::File& folder)>& showFolderPath;
        std::function<void()> showSizeMenu;
    };

    EditorHeader (quorvane::QuorvaneAudioProcessor&, Window);
    ~EditorHeader() override;

    // Left to right: the order Tab takes them in.
    std::array<juce::TextButton*, 8> keys() { return { &undoKey, &redoKey, &prevKey, &presetKey, &nextKey, &sizeKey, &slotKey, &copyKey }; }
    // The keys and the modified mark follow the history and the preset.
    void refresh();
    // The mark follows the settings however they change (a knob, automation, a restore).
    void refreshIfMarkChanged();
    void showSize (int percent);

    juce::PopupMenu presetMenu();
    void stepPreset (int step);
    void savePresetAs();
    // What savePresetAs does once a file was chosen; shows the alert on failure.
    void saveChosenPreset (const juce::File& chosen);
    // Rename and delete act on user presets only; the preset in use follows a rename.
    void renamePreset (const juce::File& preset);
    void deletePreset (const juce::File& preset);
    void openPresetsFolder();

    juce::TextButton undoKey, redoKey, prevKey, presetKey, nextKey, sizeKey, slotKey, copyKey;
    PresetNamePrompt namePrompt;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    void setupKeys();
    void renameChosenPreset (const juce::File& from, const juce::File& to);
    void addUserPresetActions (juce::PopupMenu& menu, const juce::Array<juce::File>& userPresets);
    void openNamePrompt();

    quorvane::QuorvaneAudioProcessor& processor;
    Window window;
    bool shownPresetModified = false;
    std::unique_ptr<juce::Timer> folderOpenWatch;
};
} // namespace editor
