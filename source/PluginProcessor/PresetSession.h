// Presets as the session uses them: loading a factory or user preset into the settings (one
// undo step), saving the settings as a user preset, and the name of the preset in use.
#pragma once

#include "ParameterModel/Parameters.h"
#include "PluginProcessor/PresetLibrary.h"
#include "SessionHistory/SettingsHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace quorvane
{
class PresetSession
{
public:
    // changed runs when the preset's name changes, for whoever shows it.
    PresetSession (juce::AudioProcessorValueTreeState&, quorvane::SettingsHistory&, std::function<void()> changed);

    void loadFactory (int index);
    bool loadUser (const juce::File& file);
    bool load (const quorvane::PresetLibrary::Entry& entry);
    bool saveUser (const juce::File& file);
    void setName (const juce::String& name);
    // Shows a name without marking the settings as the preset's (void: none, read as "Default").
    void showName (const juce::var& name);
    juce::String name() const;

private:
    void applyValues (const quorvane::PresetValues& values, bool fromDefaults);

    juce::AudioProcessorValueTreeState& apvts;
    quorvane::SettingsHistory& history;
    std::function<void()> changed;
};
} // namespace quorvane
