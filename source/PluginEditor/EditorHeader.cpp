// The header bar: undo and redo, preset stepping and menu, the save dialog, the A/B
// slot keys, and the easing animation of every key.
#include "PluginEditor/PluginEditor.h"

void QuorvaneAudioProcessorEditor::setupHeaderKeys()
{
    struct HeaderKey
    {
        juce::TextButton QuorvaneAudioProcessorEditor::*key;
        juce::Rectangle<int> bounds;
        const char* icon;
        const char* tooltip;
    };
    const HeaderKey keys[] = {
        { &QuorvaneAudioProcessorEditor::undoKey, { 200, 9, 34, 30 }, "undo", "Undo" },
        { &QuorvaneAudioProcessorEditor::redoKey, { 236, 9, 34, 30 }, "redo", "Redo" },
        { &QuorvaneAudioProcessorEditor::prevKey, { 340, 9, 32, 30 }, "prev", "Previous preset" },
        { &QuorvaneAudioProcessorEditor::presetKey, { 374, 9, 252, 30 }, "", "Presets: factory, your own, save" },
        { &QuorvaneAudioProcessorEditor::nextKey, { 628, 9, 32, 30 }, "next", "Next preset" },
        { &QuorvaneAudioProcessorEditor::sizeKey, { 666, 9, 56, 30 }, "", "Size of the window: 80 % to 200 %" },
        { &QuorvaneAudioProcessorEditor::slotKey, { 728, 9, 70, 30 }, "", "Switch between two settings slots, A and B" },
        { &QuorvaneAudioProcessorEditor::copyKey, { 800, 9, 70, 30 }, "", "Copy the current settings into the other slot" },
    };
    for (const auto& k : keys)
    {
        auto& key = this->*k.key;
        key.setComponentID ("header");
        content.addAndMakeVisible (key);
        if (*k.icon != 0)
            key.getProperties().set ("icon", k.icon);
        key.setBounds (k.bounds);
        key.setTooltip (k.tooltip);
    }

    undoKey.onClick = [this] { processorRef.undo(); };
    redoKey.onClick = [this] { processorRef.redo(); };
    prevKey.onClick = [this] { stepPreset (-1); };
    nextKey.onClick = [this] { stepPreset (1); };
    presetKey.onClick = [this] { showPresetMenu(); };
    slotKey.onClick = [this] { processorRef.toggleAB(); };
    copyKey.onClick = [this] { processorRef.copyActiveToOther(); };
    sizeKey.onClick = [this]
    {
        lastMenu = sizeMenu();
        lastMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeKey));
    };
}

void QuorvaneAudioProcessorEditor::refreshHeader()
{
    undoKey.setEnabled (processorRef.canUndo());
    redoKey.setEnabled (processorRef.canRedo());
    presetKey.setButtonText (processorRef.getPresetName() + (processorRef.isPresetModified() ? " *" : ""));
    const bool slotB = processorRef.getActiveSlot() == 1;
    slotKey.setButtonText (slotB ? "SLOT B" : "SLOT A");
    copyKey.setButtonText (slotB ? "B > A" : "A > B");
}

void QuorvaneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshHeader();
}

void QuorvaneAudioProcessorEditor::timerCallback()
{
    animateKeys (false);
}

void QuorvaneAudioProcessorEditor::animateKeys (bool snap)
{
    auto ease = [snap] (juce::Button& button, const char* key, float target)
    {
        auto& props = button.getProperties();
        const bool exists = props.contains (key);
        const float current = exists ? (float) static_cast<double> (props[key]) : target;
        if (exists && current == target)
            return false;

        float next = snap ? target : current + (target - current) * 0.4f;
        if (std::abs (target - next) < 0.01f)
            next = target;
        props.set (key, (double) next);
        return true;
    };

    for (auto* button : animatedKeys)
    {
        const bool lightKey = dynamic_cast<juce::TextButton*> (button) != nullptr && button->getComponentID() != "header";
        const bool held = button->isDown();
        const bool selected = lightKey && button->getToggleState();
        const float pressTarget = selected || held ? 1.0f : 0.0f;
        const float onTarget = selected ? 1.0f : 0.0f;

        const bool pressChanged = ease (*button, "press", pressTarget);
        const bool onChanged = ease (*button, "on", onTarget);
        if (pressChanged || onChanged)
            button->repaint();
    }
}

//==============================================================================
void QuorvaneAudioProcessorEditor::showPresetMenu()
{
    lastMenu = presetMenu();
    lastMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetKey));
}

juce::PopupMenu QuorvaneAudioProcessorEditor::presetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // The preset in use is ticked (a user preset only where no factory preset has its name).
    const auto current = processorRef.getPresetName();
    menu.addSectionHeader ("FACTORY");
    const auto factory = quorvane::PresetLibrary::factoryNames();
    for (int i = 0; i < factory.size(); ++i)
        menu.addItem (factory[i], true, factory[i] == current, [this, i] { processorRef.loadFactoryPreset (i); });

    const auto userPresets = quorvane::PresetLibrary::userFiles();
    if (! userPresets.isEmpty())
    {
        menu.addSectionHeader ("USER");
        for (const auto& file : userPresets)
        {
            const auto name = file.getFileNameWithoutExtension();
            menu.addItem (name, true, name == current && ! factory.contains (current),
                          [this, file] { processorRef.loadUserPreset (file); });
        }
    }

    menu.addSeparator();
    menu.addItem ("Save preset...", [this] { savePresetAs(); });
    menu.addItem ("Open presets folder", []
                  {
                      const auto folder = quorvane::PresetLibrary::userDirectory();
                      folder.createDirectory();
                      folder.startAsProcess();
                  });
    return menu;
}

juce::PopupMenu QuorvaneAudioProcessorEditor::sizeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("SIZE");
    const int current = juce::roundToInt ((float) getWidth() / (float) canvasWidth * 100.0f);
    for (const int percent : sizePercents)
        menu.addItem (juce::String (percent) + " %", true, percent == current, [this, percent] { setSizePercent (percent); });
    return menu;
}

void QuorvaneAudioProcessorEditor::setSizePercent (int percent)
{
    const int width = juce::jlimit (minWidth, maxWidth, canvasWidth * percent / 100);
    setSize (width, width * canvasHeight / canvasWidth);
    // Remembered as a drag is: with the settings, for the next time the editor opens.
    processorRef.getValueTreeState().state.setProperty ("uiSize", width, nullptr);
}

void QuorvaneAudioProcessorEditor::refreshSizeKey()
{
    sizeKey.setButtonText (juce::String (juce::roundToInt ((float) getWidth() / (float) canvasWidth * 100.0f)) + "%");
}

void QuorvaneAudioProcessorEditor::stepPreset (int step)
{
    if (const auto next = quorvane::PresetLibrary::step (processorRef.getPresetName(), step))
        processorRef.loadPreset (*next);
}

void QuorvaneAudioProcessorEditor::savePresetAs()
{
    const auto folder = quorvane::PresetLibrary::userDirectory();
    folder.createDirectory();

    fileChooser = std::make_unique<juce::FileChooser> ("Save preset", folder.getChildFile (processorRef.getPresetName()),
                                                       "*.qvpreset", true, false, nullptr);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [this] (const juce::FileChooser& chooser) { saveChosenPreset (chooser.getResult()); });
}

void QuorvaneAudioProcessorEditor::saveChosenPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    if (! processorRef.saveUserPreset (chosen))
        showAlert ("Quorvane", "Could not save the preset to\n" + chosen.getFullPathName());
}
