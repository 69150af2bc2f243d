// The header bar's keys and what they do.
#include "PluginEditor/EditorHeader.h"
#include "GlassUI/Glass.h"
#include "PluginEditor/EditorLayout.h"
#include "PluginProcessor/PresetLibrary.h"

namespace editor
{
EditorHeader::EditorHeader (quorvane::QuorvaneAudioProcessor& p, Window w) : processor (p), window (std::move (w))
{
    setupKeys();
    // From here the processor's change messages reach changeListenerCallback(), which runs
    // refresh().
    processor.addChangeListener (this);
    // The listener hears only of later changes, so the first captions, enabled states and modified
    // mark are set directly.
    refresh();
}

EditorHeader::~EditorHeader()
{
    // The broadcaster holds a plain pointer to this header. It has to be dropped before the
    // members go, or a later change message would call into a destroyed object.
    processor.removeChangeListener (this);
    namePrompt.close();
}

// Each key: where it sits, its icon (if it has one), its tooltip and its name for screen
// readers (fixed, though the captions of some change).
void EditorHeader::setupKeys()
{
    // A pointer to member names the key without needing an object, so one loop can set up every
    // row. The loop joins it to this header with this->*.
    struct HeaderKey
    {
        juce::TextButton EditorHeader::*key;
        layout::Box bounds;
        const char* icon;
        const char* tooltip;
        const char* title;
    };
    // An empty icon string means the key shows text instead. The copy key's tooltip is empty here
    // because its wording depends on the active slot; refresh() fills it in.
    const HeaderKey keys[] = {
        { &EditorHeader::undoKey, layout::undoKey, "undo", "Undo", "Undo" },
        { &EditorHeader::redoKey, layout::redoKey, "redo", "Redo", "Redo" },
        { &EditorHeader::prevKey, layout::prevKey, "prev", "Previous preset", "Previous preset" },
        { &EditorHeader::presetKey, layout::presetKey, "", "Presets: factory, your own, save", "Preset" },
        { &EditorHeader::nextKey, layout::nextKey, "next", "Next preset", "Next preset" },
        { &EditorHeader::sizeKey, layout::sizeKey, "", "Size of the window: 80 % up to the largest that fits the screen",
          "Window size" },
        { &EditorHeader::slotKey, layout::slotKey, "", "Switch between two settings slots, A and B", "Settings slot A or B" },
        { &EditorHeader::copyKey, layout::copyKey, "", "", "Copy slot" },
    };
    for (const auto& k : keys)
    {
        auto& key = this->*k.key;
        key.setComponentID (glass::role::headerKey);
        window.canvas.addAndMakeVisible (key);
        // Looks at the first character, which is the terminator in an empty string, so text keys
        // get no icon property.
        if (*k.icon != 0)
            glass::style::icon.set (key, k.icon);
        key.setBounds (k.bounds.toInt());
        key.setTooltip (k.tooltip);
        key.setTitle (k.title);
        key.setDescription (k.tooltip);
        key.setWantsKeyboardFocus (true);
        // A click keeps the focus where it was: the ring follows the keyboard, not the mouse.
        key.setMouseClickGrabsKeyboardFocus (false);
    }

    // None of these handlers touches a caption. The captions follow through refresh() and, for the
    // size key, showSize().
    undoKey.onClick = [this] { processor.getHistory().undo(); };
    redoKey.onClick = [this] { processor.getHistory().redo(); };
    prevKey.onClick = [this] { stepPreset (-1); };
    nextKey.onClick = [this] { stepPreset (1); };
    // The menu is built anew on each click, so it lists the user presets as they are at that
    // moment. The call returns at once and the chosen item's action runs later.
    presetKey.onClick = [this] { presetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetKey)); };
    slotKey.onClick = [this] { processor.getHistory().toggleAB(); };
    copyKey.onClick = [this] { processor.getHistory().copyActiveToOther(); };
    sizeKey.onClick = [this] { window.showSizeMenu(); };
}

void EditorHeader::refresh()
{
    undoKey.setEnabled (processor.getHistory().canUndo());
    redoKey.setEnabled (processor.getHistory().canRedo());
    // Kept so that refreshIfMarkChanged() can compare against what the key really shows.
    shownPresetModified = processor.getHistory().isPresetModified();
    presetKey.setButtonText (processor.getPresetName() + (shownPresetModified ? " *" : ""));
    // Slot 1 is B and any other index reads as A. With slot 1 active the keys say "SLOT B" and "B
    // > A".
    const bool slotB = processor.getHistory().getActiveSlot() == 1;
    slotKey.setButtonText (slotB ? "SLOT B" : "SLOT A");
    copyKey.setButtonText (slotB ? "B > A" : "A > B");
    copyKey.setTooltip (slotB ? "Replace slot A with slot B's settings (Undo in slot A brings them back)"
                              : "Replace slot B with slot A's settings (Undo in slot B brings them back)");
    // Screen readers get the same direction as the tooltip; setupKeys() left this description
    // empty.
    copyKey.setDescription (copyKey.getTooltip());
}

void EditorHeader::refreshIfMarkChanged()
{
    // Compares with the state last shown and rebuilds the captions only on a difference. refresh()
    // stores the new state, so one flip of the mark leads to one refresh.
    if (processor.getHistory().isPresetModified() != shownPresetModified)
        refresh();
}

void EditorHeader::showSize (int percent)
{
    sizeKey.setButtonText (juce::String (percent) + "%");
}

//==============================================================================

juce::PopupMenu EditorHeader::presetMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&window.look);

    // The preset in use is ticked (a user preset only where no factory preset has its name).
    const auto current = processor.getPresetName();
    menu.addSectionHeader ("FACTORY");
    // The position in this list is what loadFactory() receives, so the names and the factory
    // presets must stay in the same order.
    const auto factory = quorvane::PresetLibrary::factoryNames();
    for (int i = 0; i < factory.size(); ++i)
        menu.addItem (factory[i], true, factory[i] == current, [this, i] { processor.getPresets().loadFactory (i); });

    // One listing serves the USER section and the rename and delete submenus, so they all offer
    // the same files.
    const auto userPresets = quorvane::PresetLibrary::userFiles();
    if (! userPresets.isEmpty())
    {
        menu.addSectionHeader ("USER");
        for (const auto& file : userPresets)
        {
            const auto name = quorvane::PresetLibrary::nameOf (file);
            // The file is captured by value because the item runs after this list is gone. If a
            // factory and a user preset are both called "Warm", only the factory one is ticked,
            // since the preset in use is known by its name alone.
            menu.addItem (name, true, name == current && ! factory.contains (current),
                          [this, file] { processor.getPresets().loadUser (file); });
        }
    }

    menu.addSeparator();
    menu.addItem ("Save preset...", [this] { savePresetAs(); });
    addUserPresetActions (menu, userPresets);
    menu.addItem ("Open presets folder", [this] { openPresetsFolder(); });
    return menu;
}

void EditorHeader::addUserPresetActions (juce::PopupMenu& menu, const juce::Array<juce::File>& userPresets)
{
    // With no user presets both submenus would be empty, so neither is added.
    if (userPresets.isEmpty())
        return;
    juce::PopupMenu renameMenu, deleteMenu;
    renameMenu.setLookAndFeel (&window.look);
    deleteMenu.setLookAndFeel (&window.look);
    for (const auto& file : userPresets)
    {
        const auto name = quorvane::PresetLibrary::nameOf (file);
        // Each action keeps its own copy of the file, as it runs long after the loop variable has
        // gone.
        renameMenu.addItem (name, [this, file] { renamePreset (file); });
        deleteMenu.addItem (name, [this, file] { deletePreset (file); });
    }
    // A submenu is handed over by value, so it has to be filled before this call; items added
    // afterwards would not appear.
    menu.addSubMenu ("Rename preset", renameMenu);
    menu.addSubMenu ("Delete preset", deleteMenu);
}

void EditorHeader::stepPreset (int step)
{
    // Steps from the current preset's name, with -1 for the previous and 1 for the next. When
    // step() finds nothing, the current preset stays loaded.
    if (const auto next = quorvane::PresetLibrary::step (processor.getPresetName(), step))
        processor.getPresets().load (*next);
}

void EditorHeader::openNamePrompt()
{
    // Set at every opening, so the prompt covers the canvas at its present size.
    namePrompt.setBounds (window.canvas.getLocalBounds());
    // Added once, at the first opening. addChildComponent() does not make it visible; the caller's
    // open() or openToRename() comes next.
    if (namePrompt.getParentComponent() == nullptr)
        window.canvas.addChildComponent (namePrompt);
}

void EditorHeader::savePresetAs()
{
    // Made before the prompt opens, so that a first save has a folder to go to.
    quorvane::PresetLibrary::userDirectory().createDirectory();
    // Saving and renaming share one prompt, so each sets its own handler before opening it.
    // Otherwise the handler from the previous use would still be in place.
    namePrompt.onSave = [this] (const juce::File& file) { saveChosenPreset (file); };
    openNamePrompt();
    namePrompt.open (processor.getPresetName());
}

void EditorHeader::renamePreset (const juce::File& preset)
{
    // The preset is copied into the handler, because the reference passed in need not last until
    // the user confirms a name.
    namePrompt.onSave = [this, preset] (const juce::File& file) { renameChosenPreset (preset, file); };
    openNamePrompt();
    namePrompt.openToRename (preset);
}

void EditorHeader::renameChosenPreset (const juce::File& from, const juce::File& to)
{
    // Presets are matched by name. If "Warm" is both a factory and a user preset, renaming the
    // user file leaves the name in use alone, as it may mean the factory one.
    const auto oldName = quorvane::PresetLibrary::nameOf (from);
    if (! from.moveFileTo (to))
    {
        window.showAlert ("Quorvane", "Could not rename the preset\n" + from.getFullPathName() + "\nto\n" + to.getFullPathName());
        return;
    }
    // The preset in use keeps being the one in use, under its new name.
    if (processor.getPresetName() == oldName && ! quorvane::PresetLibrary::factoryNames().contains (oldName))
        processor.getPresets().setName (quorvane::PresetLibrary::nameOf (to));
    // Comes after setName(), so the preset key picks up the new name.
    refresh();
}

void EditorHeader::deletePreset (const juce::File& preset)
{
    const auto name = quorvane::PresetLibrary::nameOf (preset);
    // Returns before the user has answered; the file is deleted only in the confirm callback. The
    // processor is not touched, so a loaded preset keeps its settings and its name after its file
    // is gone.
    window.askToConfirm ("Delete preset", "Delete your preset \"" + name + "\"? Its file leaves the presets folder for good.", "DELETE",
                  [this, preset]
                  {
                      // JUCE also returns true for a file that no longer exists, so the alert
                      // appears only when a file is still there.
                      if (! preset.deleteFile())
                          window.showAlert ("Quorvane", "Could not delete the preset\n" + preset.getFullPathName());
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

    bool start (const juce::File& folder)
    {
        // The flags of 0 ask for no output from the process. On false the timer never starts and
        // onFailure is not called, so the caller must report the failure itself.
        if (! opener.start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
            return false;
        startTimer (100);
        return true;
    }

    void timerCallback() override
    {
        // Asked once a tick: JUCE's ChildProcess keeps the exit status only from the first ask
        // after the exit.
        const bool running = opener.isRunning();
        // At 100 ms a tick, the 30th tick ends the watch after about three seconds. A process
        // still running then is not taken as a failure.
        if (running && ++ticks < 30)
            return;
        // Stopped before the result is looked at, so a failure is reported at most once.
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
void EditorHeader::openPresetsFolder()
{
    const auto folder = quorvane::PresetLibrary::userDirectory();
    folder.createDirectory();
#if JUCE_LINUX || JUCE_BSD
    // The callback uses this header, which is sound because the running watch is kept in a member
    // and its timer ends with it.
    auto watch = std::make_unique<FolderOpenWatch> ([this, folder] { window.showFolderPath (folder); });
    if (! watch->start (folder))
        return window.showFolderPath (folder);
    // Kept only once it has started. An earlier watch is destroyed here, which ends its polling
    // but does not kill the process it launched.
    folderOpenWatch = std::move (watch);
#else
    if (! folder.startAsProcess())
        window.showFolderPath (folder);
#endif
}

void EditorHeader::saveChosenPreset (const juce::File& chosen)
{
    // An empty File stands for no choice, so nothing is saved and no alert is shown.
    if (chosen == juce::File())
        return;
    if (! processor.getPresets().saveUser (chosen))
        window.showAlert ("Quorvane", "Could not save the preset to\n" + chosen.getFullPathName());
}
} // namespace editor
