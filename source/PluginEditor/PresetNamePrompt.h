// The prompt that asks for a preset's name, over the whole canvas.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace editor
{
// The save prompt: a glass panel over the canvas asking for the preset's name. A name a
// factory preset has is refused (stepping and the menu would always reach the factory
// one), and the prompt says so; a name a user preset has is replaced, and it says that.
// Renaming asks the same way, and refuses a name another user preset has.
class PresetNamePrompt : public juce::Component
{
public:
    // Long enough for any sensible name, short enough to read whole in the header.
    static constexpr int maxNameLength = 64;

    PresetNamePrompt();
    void paint (juce::Graphics&) override;
    void resized() override;
    // Opens modally with the name field focused: nothing behind takes keys or clicks.
    void open (const juce::String& suggestion);
    // The same, to give the user preset in `file` a new name.
    void openToRename (const juce::File& file);
    void openWith (const juce::String& text, const juce::File& presetToRename);
    void close();
    // Return saves, Escape cancels, wherever the focus is inside the prompt.
    bool keyPressed (const juce::KeyPress&) override;
    // Checks the name and returns the file to write, or nothing (with the reason shown).
    std::optional<juce::File> chosenFile();
    static juce::File fileFor (const juce::String& name);
    // Why the typed name cannot be used here (empty when it can).
    juce::String editorNameProblem (const juce::String& name) const;
    void refreshMessage();

    juce::TextEditor nameField;
    juce::TextButton saveKey { "SAVE" }, cancelKey { "CANCEL" };
    juce::String message;
    bool messageIsProblem = false;
    juce::File renaming; // the preset being renamed; none while saving
    std::function<void (const juce::File&)> onSave;
    juce::Component::SafePointer<juce::Component> focusBefore;
};
} // namespace editor
