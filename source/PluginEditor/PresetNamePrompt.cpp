// The preset name prompt: the name checked as it is typed, and what saving it would do.
#include "PluginEditor/PresetNamePrompt.h"
#include "GlassLook/GlassLookAndFeel.h"
#include "PluginProcessor/PresetLibrary.h"

namespace editor
{
PresetNamePrompt::PresetNamePrompt()
{
    nameField.setFont (glass::makeFont (17.0f, false));
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setIndents (10, 8);
    // Longer names are refused with the limit shown, not cut short without a word.
    nameField.setInputRestrictions (4 * maxNameLength);
    glass::applyGlassFieldColours (nameField);
    nameField.onTextChange = [this] { refreshMessage(); };
    nameField.onReturnKey = [this] { saveKey.triggerClick(); };
    nameField.onEscapeKey = [this] { cancelKey.triggerClick(); };

    saveKey.setComponentID (glass::role::headerKey);
    cancelKey.setComponentID (glass::role::headerKey);
    saveKey.onClick = [this]
    {
        if (const auto file = chosenFile())
        {
            close();
            if (onSave)
                onSave (*file);
        }
    };
    cancelKey.onClick = [this] { close(); };
    for (auto* c : std::initializer_list<juce::Component*> { &nameField, &saveKey, &cancelKey })
        addAndMakeVisible (c);
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

void PresetNamePrompt::close()
{
    if (isCurrentlyModal (false))
        exitModalState (0);
    const bool hadFocus = hasKeyboardFocus (true);
    setVisible (false);
    // The focus goes back where it was before the prompt, not to the first control.
    if (hadFocus && focusBefore != nullptr && focusBefore->isShowing())
        focusBefore->grabKeyboardFocus();
    else if (hadFocus)
        juce::Component::unfocusAllComponents();
}

bool PresetNamePrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        cancelKey.triggerClick();
    else if (key == juce::KeyPress::returnKey)
        saveKey.triggerClick();
    // Every other key stops here: nothing behind a modal prompt hears it.
    return true;
}

void PresetNamePrompt::openToRename (const juce::File& file)
{
    openWith (quorvane::PresetLibrary::nameOf (file), file);
}

void PresetNamePrompt::open (const juce::String& suggestion)
{
    // A factory name is not offered as the suggestion: it could not be saved under it.
    const bool factory = quorvane::PresetLibrary::factoryNames().contains (suggestion, true);
    openWith (factory ? suggestion + " (mine)" : suggestion, juce::File());
}

void PresetNamePrompt::openWith (const juce::String& text, const juce::File& presetToRename)
{
    renaming = presetToRename;
    nameField.setText (text, false);
    refreshMessage();
    focusBefore = juce::Component::getCurrentlyFocusedComponent();
    setVisible (true);
    toFront (false);
    enterModalState (false);
    nameField.selectAll();
    nameField.grabKeyboardFocus();
    // The menu that opened the prompt hands the focus back as it closes; take it again then.
    juce::Component::SafePointer<juce::TextEditor> field (&nameField);
    juce::MessageManager::callAsync ([field]
                                     {
                                         if (field != nullptr && field->isShowing())
                                             field->grabKeyboardFocus();
                                     });
}

// The name typed is the whole file name: given with its extension, a dot in the name (as in
// "Bus v1.5") is not taken for the start of one.
juce::File PresetNamePrompt::fileFor (const juce::String& name)
{
    return quorvane::PresetLibrary::userDirectory().getChildFile (name + quorvane::PresetLibrary::fileExtension);
}

std::optional<juce::File> PresetNamePrompt::chosenFile()
{
    refreshMessage();
    if (messageIsProblem)
        return std::nullopt;
    return fileFor (nameField.getText().trim());
}

juce::String PresetNamePrompt::editorNameProblem (const juce::String& name) const
{
    if (auto problem = quorvane::PresetLibrary::nameProblem (name); problem.isNotEmpty())
        return problem;
    if (name.length() > maxNameLength)
        return "At most " + juce::String (maxNameLength) + " characters (this is " + juce::String (name.length()) + ")";
    if (const auto c = glass::firstUndrawable (nameField.getFont(), name); c != 0)
        return "\"" + juce::String::charToString (c) + "\" cannot be drawn here: leave it out";
    const auto file = fileFor (name);
    if (renaming != juce::File() && file == renaming)
        return "Type a new name";
    if (renaming != juce::File() && file.existsAsFile())
        return "Your preset \"" + name + "\" has that name";
    return {};
}

void PresetNamePrompt::refreshMessage()
{
    const auto name = nameField.getText().trim();
    message = editorNameProblem (name);
    messageIsProblem = message.isNotEmpty();
    const bool renames = renaming != juce::File();
    const bool replaces = ! messageIsProblem && ! renames && fileFor (name).existsAsFile();
    if (! messageIsProblem)
        message = replaces ? "Replaces your preset \"" + name + "\"" : (renames ? "Renamed in your presets folder" : "Saved in your presets folder");
    saveKey.setButtonText (renames ? "RENAME" : (replaces ? "REPLACE" : "SAVE"));
    saveKey.setEnabled (! messageIsProblem);
    repaint();
}

void PresetNamePrompt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    const auto panel = getLocalBounds().toFloat().withSizeKeepingCentre (420.0f, 172.0f);
    glass::drawModulePanel (g, panel);
    g.setColour (glass::panelDim);
    g.setFont (glass::makeFont (13.5f, true).withExtraKerningFactor (0.12f));
    g.drawText (renaming != juce::File() ? "RENAME PRESET" : "SAVE PRESET", panel.reduced (20.0f, 14.0f).removeFromTop (18.0f),
                juce::Justification::centredLeft, false);

    // How much of the limit the name uses, so a long one is never a surprise.
    const int used = nameField.getText().trim().length();
    const juce::Rectangle<float> line (panel.getX() + 20.0f, panel.getY() + 92.0f, panel.getWidth() - 40.0f, 18.0f);
    g.setFont (glass::makeFont (13.0f, false));
    g.setColour (used > maxNameLength ? juce::Colour (0xffb0452a) : glass::panelFaint);
    g.drawText (juce::String (used) + " / " + juce::String (maxNameLength), line, juce::Justification::centredRight, false);

    g.setColour (messageIsProblem ? juce::Colour (0xffb0452a) : glass::panelFaint);
    g.setFont (glass::makeFont (14.0f, false));
    g.drawText (message, line.withTrimmedRight (62.0f), juce::Justification::centredLeft, true);
}

void PresetNamePrompt::resized()
{
    const auto panel = getLocalBounds().withSizeKeepingCentre (420, 172);
    nameField.setBounds (panel.getX() + 20, panel.getY() + 44, panel.getWidth() - 40, 38);
    cancelKey.setBounds (panel.getRight() - 20 - 200, panel.getBottom() - 48, 96, 30);
    saveKey.setBounds (panel.getRight() - 20 - 96, panel.getBottom() - 48, 96, 30);
}
} // namespace editor
