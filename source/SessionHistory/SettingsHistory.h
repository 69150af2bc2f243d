// What the user did to the settings: undo and redo, the A/B slots, gestures and the mark
// that the settings differ from their preset.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace quorvane
{
// Every sound-shaping parameter, normalised, in host order.
using Snapshot = std::vector<float>;

// The A/B slots as a host state carries them. Settings are empty for an unused slot (and
// ignored for the active one, whose settings are the parameters).
struct SlotsRecord
{
    struct Slot
    {
        Snapshot settings;
        juce::var presetName; // void: none ("Default")
        Snapshot presetValues;
    };
    int active = 0;
    std::array<Slot, 2> slots;
};

// Two settings slots, A and B. Each has its own preset name and preset values (what the
// modified mark compares with) and its own undo history: a slot switch is a boundary that
// undo never crosses. The history reaches the parameters only through its callbacks, so it
// runs (and is tested) without a processor. Message thread only.
class SettingsHistory
{
public:
    static constexpr int undoLimit = 64;

    struct Callbacks
    {
        std::function<Snapshot()> capture;                  // the parameters now
        std::function<void (const Snapshot&)> apply;        // sets them, as a host-notified edit
        std::function<juce::var()> presetName;              // the name shown (void: none)
        std::function<void (const juce::var&)> showPresetName;
        std::function<void()> changed;                      // anything the editor shows has changed
    };

    explicit SettingsHistory (Callbacks);

    Snapshot captureSnapshot() const { return callbacks.capture(); }
    // Applies a snapshot; with recordUndo, the settings before it become an undo step.
    void applySnapshot (const Snapshot&, bool recordUndo);
    // True while a snapshot is being applied: the parameter changes are not the user's.
    bool isApplying() const noexcept { return applying; }

    void undo();
    void redo();
    bool canUndo() const noexcept { return ! active().undo.empty(); }
    bool canRedo() const noexcept { return ! active().redo.empty(); }
    int getUndoDepth() const noexcept { return (int) active().undo.size(); }

    // A user's gesture on any control; nested gestures count as one. It becomes an undo step
    // (and marks the preset modified) only if it ends with the settings changed.
    void gestureBegan();
    void gestureEnded();

    void toggleAB();
    // Replaces the other slot with the active one's settings, name and preset. Where the
    // other slot was in use, what it held becomes an undo step there: undoing it, in that
    // slot, brings back its settings, name and preset.
    void copyActiveToOther();
    int getActiveSlot() const noexcept { return activeSlot; }
    // A slot's settings: the active one's are the parameters; an unused slot has none.
    Snapshot getSlotSettings (int index) const;

    // The present settings become what the active slot's preset gives (a preset was loaded
    // or saved, or a state restored without slots).
    void markPresetValues();
    // Whether the settings differ from what the slot's preset sets (however they came to).
    bool isPresetModified() const;

    // The slots a state restore read: histories start afresh.
    void restore (const SlotsRecord&);
    // What a state saves: nothing while slot A is active, B unused and the settings
    // unmodified, so such a state stays as earlier builds wrote it.
    std::optional<SlotsRecord> toSave() const;

private:
    // The preset a slot shows: its name and the settings it gives.
    struct PresetMark
    {
        juce::var name;
        Snapshot values;
    };
    // An undo or redo step: the settings, and the preset where the step replaced it too.
    struct Step
    {
        Snapshot settings;
        std::optional<PresetMark> preset;
    };
    struct Slot
    {
        Snapshot settings;      // kept while the slot is not active; empty until first used
        juce::var presetName;   // likewise (void: "Default")
        Snapshot presetValues;  // the settings the slot's preset gives
        std::vector<Step> undo, redo;
    };

    Slot& active() noexcept { return slots[(size_t) activeSlot]; }
    const Slot& active() const noexcept { return slots[(size_t) activeSlot]; }
    void pushUndo (Snapshot);
    // The active slot's present step (with its preset when `withPreset`), and moving to one.
    Step presentStep (bool withPreset) const;
    void moveTo (Step);

    Callbacks callbacks;
    std::array<Slot, 2> slots;
    int activeSlot = 0;
    bool applying = false;
    // The settings when the outermost open gesture began.
    Snapshot gestureStart;
    int openGestures = 0;
};
} // namespace quorvane
