// Undo and redo, the A/B slots, gestures and the modified mark.
#include "SessionHistory/SettingsHistory.h"

#include <cmath>

namespace quorvane
{
// Keeps undo and redo stacks for two settings slots and moves the live settings between them
// through the callbacks. The active slot's settings live outside this class: they are captured
// when needed, and its stored copy is refreshed only when toggleAB leaves it. Edits reach the undo
// stack through pushUndo, either from a finished gesture or from applySnapshot, while undo and
// redo swap the present state onto the opposite stack before applying the step they took. A slot
// with empty settings counts as not yet used.
SettingsHistory::SettingsHistory (Callbacks c) : callbacks (std::move (c))
{
    slots[0].presetValues = captureSnapshot(); // "Default": the settings at the start
}

void SettingsHistory::pushUndo (Snapshot snapshot)
{
    auto& undo = active().undo;
    // A top step that carries a preset mark is no duplicate even with equal settings, since
    // undoing it also brings back a preset. Returning here leaves the redo stack intact.
    if (! undo.empty() && undo.back().settings == snapshot && ! undo.back().preset.has_value())
        return;

    undo.push_back ({ std::move (snapshot), std::nullopt });
    if ((int) undo.size() > undoLimit)
        undo.erase (undo.begin());

    active().redo.clear();
    callbacks.changed();
}

void SettingsHistory::applySnapshot (const Snapshot& snapshot, bool recordUndo)
{
    if (recordUndo)
        pushUndo (captureSnapshot());

    // Put back rather than cleared, so a nested call does not end the outer one's applying state.
    const bool wasApplying = applying;
    applying = true;
    callbacks.apply (snapshot);
    callbacks.changed();
    applying = wasApplying;
}

void SettingsHistory::gestureBegan()
{
    // Only the outermost gesture takes the snapshot: began, began, ended, ended yields one
    // comparison and at most one undo step.
    if (openGestures++ == 0)
        gestureStart = captureSnapshot();
}

// A click that moves nothing is not an edit.
void SettingsHistory::gestureEnded()
{
    // An end without a matching begin is ignored, so the count never goes negative.
    if (openGestures == 0 || --openGestures > 0)
        return;

    if (captureSnapshot() == gestureStart)
        return;

    pushUndo (std::move (gestureStart));
    gestureStart.clear();
}

SettingsHistory::Step SettingsHistory::presentStep (bool withPreset) const
{
    Step step { captureSnapshot(), std::nullopt };
    // The mark is included only when the step being taken has one, so the reverse move restores
    // exactly what this one changes.
    if (withPreset)
        step.preset = PresetMark { callbacks.presetName(), active().presetValues };
    return step;
}

void SettingsHistory::moveTo (Step step)
{
    if (step.preset.has_value())
    {
        // Set before the settings are applied, so a modified check made during the callbacks
        // compares against the right preset.
        active().presetValues = step.preset->values;
        callbacks.showPresetName (step.preset->name);
    }
    applySnapshot (step.settings, false);
}

void SettingsHistory::undo()
{
    auto& slot = active();
    if (slot.undo.empty())
        return;

    auto previous = std::move (slot.undo.back());
    slot.undo.pop_back();
    slot.redo.push_back (presentStep (previous.preset.has_value()));
    moveTo (std::move (previous));
}

void SettingsHistory::redo()
{
    auto& slot = active();
    if (slot.redo.empty())
        return;

    auto next = std::move (slot.redo.back());
    slot.redo.pop_back();
    // Pushed directly, because pushUndo would clear the remaining redo steps.
    slot.undo.push_back (presentStep (next.preset.has_value()));
    moveTo (std::move (next));
}

void SettingsHistory::toggleAB()
{
    auto& leaving = active();
    // Must be captured before the other slot is applied, which overwrites the live settings.
    leaving.settings = captureSnapshot();
    leaving.presetName = callbacks.presetName();
    activeSlot ^= 1;

    // A slot used for the first time starts as a copy of the other, with a history of its own.
    auto& landing = active();
    if (landing.settings.empty())
    {
        landing.settings = leaving.settings;
        landing.presetName = leaving.presetName;
        landing.presetValues = leaving.presetValues;
    }
    else
        applySnapshot (landing.settings, false);

    callbacks.showPresetName (landing.presetName);
    callbacks.changed();
}

void SettingsHistory::copyActiveToOther()
{
    auto& other = slots[(size_t) (activeSlot ^ 1)];
    if (! other.settings.empty())
    {
        // The overwritten slot keeps its old settings and preset as one step, which undo reaches
        // once that slot is active.
        other.undo.push_back ({ other.settings, PresetMark { other.presetName, other.presetValues } });
        if ((int) other.undo.size() > undoLimit)
            other.undo.erase (other.undo.begin());
        other.redo.clear();
    }
    other.settings = captureSnapshot();
    other.presetName = callbacks.presetName();
    other.presetValues = active().presetValues;
    callbacks.changed();
}

Snapshot SettingsHistory::getSlotSettings (int index) const
{
    return (index & 1) == activeSlot ? captureSnapshot() : slots[(size_t) (index & 1)].settings;
}

void SettingsHistory::markPresetValues()
{
    active().presetValues = captureSnapshot();
}

bool SettingsHistory::isPresetModified() const
{
    const auto present = captureSnapshot();
    const auto& preset = active().presetValues;
    if (preset.size() != present.size())
        return true;
    // Differences up to 1e-6 count as equal: 0.5 against 0.5000005 is unmodified.
    for (size_t k = 0; k < present.size(); ++k)
        if (std::abs (present[k] - preset[k]) > 1.0e-6f)
            return true;
    return false;
}

void SettingsHistory::restore (const SlotsRecord& record)
{
    activeSlot = record.active;
    const auto present = captureSnapshot();
    for (int index = 0; index < 2; ++index)
    {
        const auto& saved = record.slots[(size_t) index];
        auto& slot = slots[(size_t) index];
        // Drops the slot's undo and redo steps as well.
        slot = {};
        if (index == activeSlot)
        {
            // The active slot takes only its preset values; the record's settings for it are not
            // applied here.
            slot.presetValues = saved.presetValues.empty() ? present : saved.presetValues;
            continue;
        }
        slot.settings = saved.settings;
        slot.presetName = saved.presetName;
        slot.presetValues = saved.presetValues.empty() ? saved.settings : saved.presetValues;
    }
    callbacks.changed();
}

std::optional<SlotsRecord> SettingsHistory::toSave() const
{
    const auto& other = slots[(size_t) (activeSlot ^ 1)];
    // Nothing is saved while the first slot is active, unmodified, and the second is unused. Undo
    // steps are never part of the record.
    if (activeSlot == 0 && other.settings.empty() && ! isPresetModified())
        return std::nullopt;

    SlotsRecord record;
    record.active = activeSlot;
    for (int index = 0; index < 2; ++index)
    {
        const auto& slot = slots[(size_t) index];
        auto& saved = record.slots[(size_t) index];
        saved.settings = index == activeSlot ? captureSnapshot() : slot.settings;
        saved.presetName = index == activeSlot ? callbacks.presetName() : slot.presetName;
        saved.presetValues = slot.presetValues;
    }
    return record;
}
} // namespace quorvane
