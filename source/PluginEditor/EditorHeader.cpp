// The header bar: undo and redo, preset stepping and menu, the save dialog, the A/B
// slot keys and the window size.
#include "PluginEditor/PluginEditor.h"

// A table-driven loop gives the header keys their look, place and tooltip, then the click handlers
// follow. Captions are not set here: refreshHeader and refreshSizeKey write those that follow the
// processor and the window.
void QuorvaneAudioProcessorEditor::setupHeaderKeys()
{
    struct HeaderKey
    {
        juce::TextButton QuorvaneAudioProcessorEditor::*key;
        editor_layout::Box bounds;
        const char* icon;
        const char* tooltip;
    };
    const HeaderKey keys[] = {
        { &QuorvaneAudioProcessorEditor::undoKey, editor_layout::undoKey, "undo", "Undo" },
        { &QuorvaneAudioProcessorEditor::redoKey, editor_layout::redoKey, "redo", "Redo" },
        { &QuorvaneAudioProcessorEditor::prevKey, editor_layout::prevKey, "prev", "Previous preset" },
        { &QuorvaneAudioProcessorEditor::presetKey, editor_layout::presetKey, "", "Presets: factory, your own, save" },
        { &QuorvaneAudioProcessorEditor::nextKey, editor_layout::nextKey, "next", "Next preset" },
        { &QuorvaneAudioProcessorEditor::sizeKey, editor_layout::sizeKey, "", "Size of the window: 80 % up to the largest that fits the screen" },
        { &QuorvaneAudioProcessorEditor::slotKey, editor_layout::slotKey, "", "Switch between two settings slots, A and B" },
        { &QuorvaneAudioProcessorEditor::copyKey, editor_layout::copyKey, "", "" },
    };
    for (const auto& k : keys)
    {
        auto& key = this->*k.key;
        key.setComponentID (glass::role::headerKey);
        content.addAndMakeVisible (key);
        if (*k.icon != 0)
            glass::style::icon.set (key, k.icon);
        // Bounds are in unscaled canvas units. resized() scales the whole canvas by one transform,
        // so the keys are placed once.
        key.setBounds (k.bounds.toInt());
        key.setTooltip (k.tooltip);
    }

    undoKey.onClick = [this] { processorRef.getHistory().undo(); };
    redoKey.onClick = [this] { processorRef.getHistory().redo(); };
    prevKey.onClick = [this] { stepPreset (-1); };
    nextKey.onClick = [this] { stepPreset (1); };
    presetKey.onClick = [this] { showPresetMenu(); };
    slotKey.onClick = [this] { processorRef.getHistory().toggleAB(); };
    copyKey.onClick = [this] { processorRef.getHistory().copyActiveToOther(); };
    sizeKey.onClick = [this]
    {
        sizeMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&sizeKey));
    };
}

// Reads everything from the processor instead of taking arguments, so a history change, the frame
// clock and a rename can call it in the same way.
void QuorvaneAudioProcessorEditor::refreshHeader()
{
    undoKey.setEnabled (processorRef.getHistory().canUndo());
    redoKey.setEnabled (processorRef.getHistory().canRedo());
    // timerCallback compares this copy with the history and calls here when they differ; left
    // stale, it would refresh the header on each tick.
    shownPresetModified = processorRef.getHistory().isPresetModified();
    presetKey.setButtonText (processorRef.getPresetName() + (shownPresetModified ? " *" : ""));
    // Slot index 1 is B and anything else is shown as A. The copy key points from the active slot
    // to the other, so with B active it reads "B > A".
    const bool slotB = processorRef.getHistory().getActiveSlot() == 1;
    slotKey.setButtonText (slotB ? "SLOT B" : "SLOT A");
    copyKey.setButtonText (slotB ? "B > A" : "A > B");
    copyKey.setTooltip (slotB ? "Replace slot A with slot B's settings (Undo in slot A brings them back)"
                              : "Replace slot B with slot A's settings (Undo in slot B brings them back)");
}

void QuorvaneAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshHeader();
}

//==============================================================================
void QuorvaneAudioProcessorEditor::showPresetMenu()
{
    presetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetKey));
}

// Each item carries its own action, so there are no item numbers to decode after the menu closes.
// The user files are listed once and the same list feeds the rename and delete submenus, so the
// three agree.
juce::PopupMenu QuorvaneAudioProcessorEditor::presetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);

    // The preset in use is ticked (a user preset only where no factory preset has its name).
    const auto current = processorRef.getPresetName();
    menu.addSectionHeader ("FACTORY");
    const auto factory = quorvane::PresetLibrary::factoryNames();
    // i is both the place in factoryNames() and the index given to loadFactoryPreset, so the two
    // must keep the same order.
    for (int i = 0; i < factory.size(); ++i)
        menu.addItem (factory[i], true, factory[i] == current, [this, i] { processorRef.loadFactoryPreset (i); });

    const auto userPresets = quorvane::PresetLibrary::userFiles();
    if (! userPresets.isEmpty())
    {
        menu.addSectionHeader ("USER");
        for (const auto& file : userPresets)
        {
            const auto name = quorvane::PresetLibrary::nameOf (file);
            menu.addItem (name, true, name == current && ! factory.contains (current),
                          [this, file] { processorRef.loadUserPreset (file); });
        }
    }

    menu.addSeparator();
    menu.addItem ("Save preset...", [this] { savePresetAs(); });
    addUserPresetActions (menu, userPresets);
    menu.addItem ("Open presets folder", [this] { openPresetsFolder(); });
    return menu;
}

void QuorvaneAudioProcessorEditor::addUserPresetActions (juce::PopupMenu& menu, const juce::Array<juce::File>& userPresets)
{
    if (userPresets.isEmpty())
        return;
    juce::PopupMenu renameMenu, deleteMenu;
    renameMenu.setLookAndFeel (&lookAndFeel);
    deleteMenu.setLookAndFeel (&lookAndFeel);
    for (const auto& file : userPresets)
    {
        const auto name = quorvane::PresetLibrary::nameOf (file);
        renameMenu.addItem (name, [this, file] { renamePreset (file); });
        deleteMenu.addItem (name, [this, file] { deletePreset (file); });
    }
    // addSubMenu takes the submenu by value, so both must be filled before this point.
    menu.addSubMenu ("Rename preset", renameMenu);
    menu.addSubMenu ("Delete preset", deleteMenu);
}

// The first entry of sizePercents is offered even where it does not fit, so the menu is never
// empty. The others need canvasWidth * percent / 100 to be within largestFittingWidth(): with 1350
// available, 125 % (1250) would be listed and 150 % (1500) would not.
juce::PopupMenu QuorvaneAudioProcessorEditor::sizeMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeel);
    menu.addSectionHeader ("SIZE");
    const int current = juce::roundToInt ((float) getWidth() / (float) canvasWidth * 100.0f);
    // Only the sizes that fit the screen the window is on.
    for (const int percent : sizePercents)
        if (percent == sizePercents[0] || canvasWidth * percent / 100 <= largestFittingWidth())
            menu.addItem (juce::String (percent) + " %", true, percent == current, [this, percent] { setSizePercent (percent); });
    return menu;
}

void QuorvaneAudioProcessorEditor::setSizePercent (int percent)
{
    // Run before and after the resize: the first call brings the constrainer's limits up to date
    // for the present screen, the second moves the Standalone's window back if the new size pushed
    // it over an edge.
    fitToScreen();
    // A size too large for the screen is cut to what fits: 150 % asks for 1500, and with 1350
    // available the window becomes 1350 x 864.
    const int width = juce::jlimit (minWidth, largestFittingWidth(), canvasWidth * percent / 100);
    setSize (width, width * canvasHeight / canvasWidth);
    fitToScreen();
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

void QuorvaneAudioProcessorEditor::openNamePrompt()
{
    // The prompt covers the whole canvas, so its shade lies over everything. It joins the canvas
    // on first use, still hidden: openWith shows it once its text and state are set.
    namePrompt.setBounds (0, 0, canvasWidth, canvasHeight);
    if (namePrompt.getParentComponent() == nullptr)
        content.addChildComponent (namePrompt);
}

void QuorvaneAudioProcessorEditor::savePresetAs()
{
    quorvane::PresetLibrary::userDirectory().createDirectory();
    // One prompt serves saving and renaming, so onSave is replaced before each opening; a handler
    // left from a rename would move a file instead of saving.
    namePrompt.onSave = [this] (const juce::File& file) { saveChosenPreset (file); };
    openNamePrompt();
    namePrompt.open (processorRef.getPresetName());
}

void QuorvaneAudioProcessorEditor::renamePreset (const juce::File& preset)
{
    namePrompt.onSave = [this, preset] (const juce::File& file) { renameChosenPreset (preset, file); };
    openNamePrompt();
    namePrompt.openToRename (preset);
}

void QuorvaneAudioProcessorEditor::renameChosenPreset (const juce::File& from, const juce::File& to)
{
    const auto oldName = quorvane::PresetLibrary::nameOf (from);
    // moveFileTo replaces a file already at the target; editorNameProblem has refused taken names
    // before this point. On failure the preset in use keeps its name.
    if (! from.moveFileTo (to))
    {
        showAlert ("Quorvane", "Could not rename the preset\n" + from.getFullPathName() + "\nto\n" + to.getFullPathName());
        return;
    }
    // The preset in use keeps being the one in use, under its new name.
    if (processorRef.getPresetName() == oldName && ! quorvane::PresetLibrary::factoryNames().contains (oldName))
        processorRef.setPresetName (quorvane::PresetLibrary::nameOf (to));
    refreshHeader();
}

// Returns at once; the file goes only after the user confirms. The processor is not told, so the
// settings and the preset name in use stay as they are.
void QuorvaneAudioProcessorEditor::deletePreset (const juce::File& preset)
{
    const auto name = quorvane::PresetLibrary::nameOf (preset);
    askToConfirm ("Delete preset", "Delete your preset \"" + name + "\"? Its file leaves the presets folder for good.", "DELETE",
                  [this, preset]
                  {
                      // deleteFile also returns true when the file was already gone, so the alert
                      // means that it could not be removed.
                      if (! preset.deleteFile())
                          showAlert ("Quorvane", "Could not delete the preset\n" + preset.getFullPathName());
                  });
}

namespace
{
// Watches xdg-open, which returns at once when it hands the folder on and fails fast when it
// cannot; on a failure the editor shows the path instead.
class FolderOpenWatch : public juce::Timer
{
public:
    FolderOpenWatch (std::function<void()> failed) : onFailure (std::move (failed)) {}

    // False means the process could not be started: the timer is not started and onFailure is not
    // called, so the caller has to show the path itself.
    bool start (const juce::File& folder)
    {
        if (! opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            return false;
        startTimer (100);
        return true;
    }

    // Three endings: a zero exit code means the folder was handed on, a non-zero one calls
    // onFailure, and a process still running at the thirtieth tick, about three seconds in, is no
    // longer watched and counts as success.
    void timerCallback() override
    {
        // Asked once a tick: JUCE's ChildProcess keeps the exit status only from the first ask
        // after the exit.
        const bool running = opener.isRunning();
        if (running && ++ticks < 30)
            return;
        stopTimer();
        if (! running && opener.getExitCode() != 0)
            onFailure();
    }

private:
    juce::ChildProcess opener;
    std::function<void()> onFailure;
    int ticks = 0;
};
} // namespace

// A file manager may be missing (xdg-open with nothing behind it, as on a bare system); the
// folder's path is shown instead, so the user can reach it another way.
void QuorvaneAudioProcessorEditor::openPresetsFolder()
{
    const auto folder = quorvane::PresetLibrary::userDirectory();
    folder.createDirectory();
#if JUCE_LINUX || JUCE_BSD
    auto watch = std::make_unique<FolderOpenWatch> ([this, folder] { showFolderPath (folder); });
    if (! watch->start (folder))
        return showFolderPath (folder);
    // The member keeps the watch alive after this function returns, since its timer needs it. A
    // second click destroys the earlier watch, which ends that timer.
    folderOpenWatch = std::move (watch);
#else
    if (! folder.startAsProcess())
        showFolderPath (folder);
#endif
}

//==============================================================================
QuorvaneAudioProcessorEditor::PresetNamePrompt::PresetNamePrompt()
{
    nameField.setFont (glass::makeFont (17.0f, false));
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setIndents (10, 8);
    // Longer names are refused with the limit shown, not cut short without a word.
    nameField.setInputRestrictions (4 * maxNameLength);
    applyGlassFieldColours (nameField);
    nameField.onTextChange = [this] { refreshMessage(); };
    // Return goes through the key's click, which JUCE ignores on a disabled button, so a refused
    // name cannot be saved this way.
    nameField.onReturnKey = [this] { saveKey.triggerClick(); };
    nameField.onEscapeKey = [this] { cancelKey.triggerClick(); };

    saveKey.setComponentID (glass::role::headerKey);
    cancelKey.setComponentID (glass::role::headerKey);
    saveKey.onClick = [this]
    {
        if (const auto file = chosenFile())
        {
            // Closed before onSave runs, so an alert about a failed save does not open behind a
            // modal prompt.
            close();
            if (onSave)
                onSave (*file);
        }
    };
    cancelKey.onClick = [this] { close(); };
    for (auto* c : std::initializer_list<juce::Component*> { &nameField, &saveKey, &cancelKey })
        addAndMakeVisible (c);
    // The prompt can take the focus itself, so that Return and Escape reach keyPressed when no
    // child has it; as a focus container it keeps Tab among its own controls.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

// Also called from the editor's destructor, so it has to work on a prompt that was never opened:
// each step then finds nothing to do.
void QuorvaneAudioProcessorEditor::PresetNamePrompt::close()
{
    if (isCurrentlyModal (false))
        exitModalState (0);
    // Read before hiding, because a hidden component loses the focus. If the focus was elsewhere,
    // it is left there.
    const bool hadFocus = hasKeyboardFocus (true);
    setVisible (false);
    // The focus goes back where it was before the prompt, not to the first control.
    if (hadFocus && focusBefore != nullptr && focusBefore->isShowing())
        focusBefore->grabKeyboardFocus();
    else if (hadFocus)
        juce::Component::unfocusAllComponents();
}

bool QuorvaneAudioProcessorEditor::PresetNamePrompt::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
        cancelKey.triggerClick();
    else if (key == juce::KeyPress::returnKey)
        saveKey.triggerClick();
    // Every other key stops here: nothing behind a modal prompt hears it.
    return true;
}

void QuorvaneAudioProcessorEditor::PresetNamePrompt::openToRename (const juce::File& file)
{
    openWith (quorvane::PresetLibrary::nameOf (file), file);
}

// The comparison ignores case. With a factory preset called Warm in use, the field opens with
// "Warm (mine)"; a user preset's own name is offered as it is, which makes the key read REPLACE if
// its file exists.
void QuorvaneAudioProcessorEditor::PresetNamePrompt::open (const juce::String& suggestion)
{
    // A factory name is not offered as the suggestion: it could not be saved under it.
    const bool factory = quorvane::PresetLibrary::factoryNames().contains (suggestion, true);
    openWith (factory ? suggestion + " (mine)" : suggestion, juce::File());
}

void QuorvaneAudioProcessorEditor::PresetNamePrompt::openWith (const juce::String& text, const juce::File& presetToRename)
{
    // Set before refreshMessage, which reads it to choose between renaming and saving. An empty
    // File means saving.
    renaming = presetToRename;
    nameField.setText (text, false);
    refreshMessage();
    // Taken before the prompt grabs the focus, so close() can hand it back.
    focusBefore = juce::Component::getCurrentlyFocusedComponent();
    setVisible (true);
    toFront (false);
    enterModalState (false);
    nameField.selectAll();
    nameField.grabKeyboardFocus();
    // The menu that opened the prompt hands the focus back as it closes; take it again then.
    juce::Component::SafePointer<juce::TextEditor> field (&nameField);
    // By the time this runs the prompt may be closed or destroyed; isShowing and the SafePointer
    // cover the two cases.
    juce::MessageManager::callAsync ([field]
                                     {
                                         if (field != nullptr && field->isShowing())
                                             field->grabKeyboardFocus();
                                     });
}

// The name typed is the whole file name: given with its extension, a dot in the name (as in
// "Bus v1.5") is not taken for the start of one.
juce::File QuorvaneAudioProcessorEditor::PresetNamePrompt::fileFor (const juce::String& name)
{
    return quorvane::PresetLibrary::userDirectory().getChildFile (name + quorvane::PresetLibrary::fileExtension);
}

// Checks afresh instead of relying on the last keystroke, since the folder may have changed
// meanwhile. Empty when the name is refused.
std::optional<juce::File> QuorvaneAudioProcessorEditor::PresetNamePrompt::chosenFile()
{
    refreshMessage();
    if (messageIsProblem)
        return std::nullopt;
    return fileFor (nameField.getText().trim());
}

// Returns the first problem found, or an empty string for a usable name. A taken name is a problem
// only when renaming; when saving, refreshMessage turns it into REPLACE.
juce::String QuorvaneAudioProcessorEditor::PresetNamePrompt::editorNameProblem (const juce::String& name) const
{
    if (auto problem = quorvane::PresetLibrary::nameProblem (name); problem.isNotEmpty())
        return problem;
    if (name.length() > maxNameLength)
        return "At most " + juce::String (maxNameLength) + " characters (this is " + juce::String (name.length()) + ")";
    if (const auto c = glass::firstUndrawable (nameField.getFont(), name); c != 0)
        return "\"" + juce::String::charToString (c) + "\" cannot be drawn here: leave it out";
    const auto file = fileFor (name);
    // Has to come before the next check: the preset's own file exists, so it would otherwise be
    // reported as a name already taken.
    if (renaming != juce::File() && file == renaming)
        return "Type a new name";
    if (renaming != juce::File() && file.existsAsFile())
        return "Your preset \"" + name + "\" has that name";
    return {};
}

// The one place that sets message, messageIsProblem and the save key, so text, colour and caption
// agree. Called on each change of the text and again by openWith and chosenFile.
void QuorvaneAudioProcessorEditor::PresetNamePrompt::refreshMessage()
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

void QuorvaneAudioProcessorEditor::PresetNamePrompt::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));
    // The same 420 x 172 panel as in resized(); a change to one needs the other, or the controls
    // drift off the painted panel.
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

void QuorvaneAudioProcessorEditor::PresetNamePrompt::resized()
{
    const auto panel = getLocalBounds().withSizeKeepingCentre (420, 172);
    nameField.setBounds (panel.getX() + 20, panel.getY() + 44, panel.getWidth() - 40, 38);
    // Within the panel saveKey spans 304 to 400 and cancelKey 200 to 296, which leaves 8 between
    // them and 20 at the right edge.
    cancelKey.setBounds (panel.getRight() - 20 - 200, panel.getBottom() - 48, 96, 30);
    saveKey.setBounds (panel.getRight() - 20 - 96, panel.getBottom() - 48, 96, 30);
}

void QuorvaneAudioProcessorEditor::saveChosenPreset (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;
    if (! processorRef.saveUserPreset (chosen))
        showAlert ("Quorvane", "Could not save the preset to\n" + chosen.getFullPathName());
}
