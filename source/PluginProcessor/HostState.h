// Host state as this version reads and writes it: a restore applies only what it understands
// and has checked, and a save holds exactly the values that play.
#pragma once

#include "ParameterModel/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::host_state
{
// A preset name longer than this is not one a user gave; the state keeps no name then.
inline constexpr int maxPresetNameLength = 1024;

// The element and attribute names a state is read for; the rest of a document is never
// looked at.
std::vector<std::string> elementsRead();
std::vector<std::string> attributesRead();

// The parameter tree to restore from a strictly parsed state document. It holds the root
// properties this version uses ("stateVersion", "presetName", "uiSize") when they are sound,
// and one "PARAM" per parameter: in the document's order, then those it lacks in the order
// JUCE appends them. As JUCE reads a state, the last PARAM naming a parameter counts, and a
// missing PARAM or value stands for the default; a value that is not a finite number within
// the parameter's range keeps the parameter's present value. Nothing else is carried over.
juce::ValueTree fromDocument (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters);

// The A/B slots as a state carries them, after the parameters (states without them load as
// before: slot A active, B unused, the settings unmodified).
using SlotsRecord = quorvane::SlotsRecord;

void appendSlots (juce::ValueTree& copy, const SlotsRecord&, const juce::AudioProcessorValueTreeState& parameters);

// Nothing when the document has no slots; a slot whose values are not all sound is unused,
// and preset values that are not all sound are the slot's settings (no modified mark).
std::optional<SlotsRecord> readSlots (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& parameters);

// Sets each PARAM of a tree about to be saved to the value in effect, so that what a host
// stores is what played, whatever it sent before (a NaN included).
void storePlayedValues (juce::ValueTree& copy, const ParameterReader& reader);
} // namespace quorvane::host_state
