// The settings history on its own: three stand-in parameters, a preset name and a count of
// change messages, no processor.
#include "SessionHistory/SettingsHistory.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace
{
struct StandIn
{
    Snapshot parameters { 0.1f, 0.2f, 0.3f };
    juce::var shownName;
    int changes = 0, applies = 0;

    SettingsHistory history { { [this] { return parameters; },
                                [this] (const Snapshot& s)
                                {
                                    ++applies;
                                    parameters = s;
                                },
                                [this] { return shownName; },
                                [this] (const juce::var& name) { shownName = name; },
                                [this] { ++changes; } } };

    // A user's edit: one gesture that moves the first parameter.
    void edit (float value)
    {
        history.gestureBegan();
        parameters[0] = value;
        history.gestureEnded();
    }
};
} // namespace

TEST (SettingsHistory, UndoRedoAndTheirLimits)
{
    StandIn s;
    s.edit (0.5f);
    s.edit (0.6f);
    EXPECT_EQ (s.history.getUndoDepth(), 2);
    s.history.undo();
    EXPECT_EQ (s.parameters[0], 0.5f);
    s.history.undo();
    EXPECT_EQ (s.parameters[0], 0.1f);
    EXPECT_FALSE (s.history.canUndo());
    s.history.undo(); // nothing left: nothing happens
    EXPECT_EQ (s.parameters[0], 0.1f);
    s.history.redo();
    EXPECT_EQ (s.parameters[0], 0.5f);
    EXPECT_TRUE (s.history.canRedo());
    s.edit (0.9f); // a new edit drops what could be redone
    EXPECT_FALSE (s.history.canRedo());

    for (int k = 0; k < SettingsHistory::undoLimit + 10; ++k)
        s.edit ((float) k / 100.0f);
    EXPECT_EQ (s.history.getUndoDepth(), SettingsHistory::undoLimit);
}

TEST (SettingsHistory, OnlyGesturesThatChangeSomethingAreSteps)
{
    StandIn s;
    s.history.gestureBegan();
    s.history.gestureEnded();
    EXPECT_FALSE (s.history.canUndo()); // a click that moves nothing

    // Nested gestures (a key held while dragging) are one step.
    s.history.gestureBegan();
    s.parameters[1] = 0.7f;
    s.history.gestureBegan();
    s.parameters[2] = 0.8f;
    s.history.gestureEnded();
    EXPECT_FALSE (s.history.canUndo());
    s.history.gestureEnded();
    EXPECT_EQ (s.history.getUndoDepth(), 1);
    s.history.gestureEnded(); // unmatched: ignored
    EXPECT_EQ (s.history.getUndoDepth(), 1);

    s.history.undo();
    EXPECT_EQ (s.parameters, (Snapshot { 0.1f, 0.2f, 0.3f }));
    EXPECT_FALSE (s.history.isPresetModified());
}

TEST (SettingsHistory, SlotsKeepTheirOwnSettingsNamesAndHistories)
{
    StandIn s;
    s.shownName = "Punchy";
    s.history.markPresetValues();
    s.edit (0.5f);
    EXPECT_TRUE (s.history.isPresetModified());

    s.history.toggleAB(); // B, used for the first time: a copy of A with no history
    EXPECT_EQ (s.history.getActiveSlot(), 1);
    EXPECT_EQ (s.parameters[0], 0.5f);
    EXPECT_FALSE (s.history.canUndo());
    EXPECT_TRUE (s.history.isPresetModified());
    s.shownName = juce::var();
    s.edit (0.9f);

    s.history.toggleAB(); // back to A: its settings, its name, its history
    EXPECT_EQ (s.parameters[0], 0.5f);
    EXPECT_EQ (s.shownName.toString(), "Punchy");
    EXPECT_EQ (s.history.getUndoDepth(), 1);
    EXPECT_EQ (s.history.getSlotSettings (1)[0], 0.9f);

    s.history.copyActiveToOther();
    EXPECT_EQ (s.history.getSlotSettings (1)[0], 0.5f);
    EXPECT_EQ (s.history.getUndoDepth(), 1); // the copy is no step in the slot it came from
}

// "B > A" replaces A; in A, one undo brings back what A held (settings, name and preset, so
// the modified mark is as it was) and redo the copy again.
TEST (SettingsHistory, ACopyIsOneUndoStepInTheSlotItReplaces)
{
    StandIn s;
    s.parameters = { 0.4f, 0.4f, 0.4f };
    s.shownName = "Loaded";
    s.history.markPresetValues(); // A: a preset, unmodified
    s.history.toggleAB();
    s.shownName = "Other";
    s.parameters = { 0.8f, 0.7f, 0.6f };
    s.history.markPresetValues();
    s.edit (0.9f); // B: modified

    s.history.copyActiveToOther();
    s.history.toggleAB();
    EXPECT_EQ (s.parameters, (Snapshot { 0.9f, 0.7f, 0.6f }));
    EXPECT_EQ (s.shownName.toString(), "Other");
    ASSERT_TRUE (s.history.canUndo());

    s.history.undo();
    EXPECT_EQ (s.parameters, (Snapshot { 0.4f, 0.4f, 0.4f }));
    EXPECT_EQ (s.shownName.toString(), "Loaded");
    EXPECT_FALSE (s.history.isPresetModified());
    EXPECT_FALSE (s.history.canUndo());

    s.history.redo();
    EXPECT_EQ (s.parameters, (Snapshot { 0.9f, 0.7f, 0.6f }));
    EXPECT_EQ (s.shownName.toString(), "Other");
    EXPECT_TRUE (s.history.isPresetModified());

    // Copying onto a slot never used has nothing to keep.
    StandIn fresh;
    fresh.history.copyActiveToOther();
    fresh.history.toggleAB();
    EXPECT_FALSE (fresh.history.canUndo());
}

TEST (SettingsHistory, WhatIsSavedRestoresTheSlots)
{
    StandIn fresh;
    EXPECT_FALSE (fresh.history.toSave().has_value()); // nothing beyond the parameters

    StandIn s;
    s.edit (0.5f);
    s.history.toggleAB();
    s.edit (0.9f);
    const auto saved = s.history.toSave();
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->active, 1);
    EXPECT_EQ (saved->slots[0].settings[0], 0.5f);

    StandIn restored;
    restored.parameters = s.parameters; // the host restores the parameters first
    restored.history.restore (*saved);
    EXPECT_EQ (restored.history.getActiveSlot(), 1);
    EXPECT_FALSE (restored.history.canUndo()); // histories start afresh
    EXPECT_TRUE (restored.history.isPresetModified());
    restored.history.toggleAB();
    EXPECT_EQ (restored.parameters[0], 0.5f);
}
