// The state a host saves and restores: the parameters, the preset name, the window size and
// both A/B slots.
#pragma once

#include "ParameterModel/Parameters.h"
#include "SessionHistory/SettingsHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace quorvane
{
class SavedState : private juce::AsyncUpdater
{
public:
    static constexpr juce::int64 maxBytes = 1 << 20;

    // parametersRestored runs once a restore has set the parameters, before the slots.
    SavedState (juce::AudioProcessorValueTreeState&, const quorvane::ParameterReader&, quorvane::SettingsHistory&,
                std::function<void()> parametersRestored);
    ~SavedState() override { cancelPendingUpdate(); }

    void write (juce::MemoryBlock& destData);
    // Reads only what was read and checked; anything else, or too much, leaves all as it was.
    // The history belongs to the message thread: a restore from another thread has it
    // cleared there.
    void read (const void* data, int sizeInBytes);

private:
    void settleRestoredValues();
    void handleAsyncUpdate() override { startAfreshAfterRestore(); }
    void startAfreshAfterRestore();

    juce::AudioProcessorValueTreeState& apvts;
    const quorvane::ParameterReader& reader;
    quorvane::SettingsHistory& history;
    std::function<void()> parametersRestored;

    // Slots read from a restored state, waiting for the message thread to take them over.
    juce::CriticalSection restoredSlotsLock;
    std::optional<quorvane::SlotsRecord> restoredSlots;
};
} // namespace quorvane
