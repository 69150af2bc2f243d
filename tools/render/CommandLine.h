// The renderer's command line: options, usage, and settings applied to the processor.
#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <utility>
#include <vector>

namespace render
{
// The help text, with every parameter from the parameter table.
juce::String usage();

struct Options
{
    std::vector<std::pair<juce::String, juce::String>> sets; // --set id=value, in order
    juce::String preset;
    juce::String savePreset;
    bool listPresets = false;
    bool json = false;
    bool floatOutput = false;
    bool quiet = false;
    bool realtime = false; // as live playback; otherwise as a host's offline render
    int blockSize = 512;
    int jobs = 0; // files rendered at once; 0 = one per core
    juce::String generateDemo;
    juce::String outDir;
    juce::StringArray positional;
};

// Parses the command line; on failure returns false with a message in error.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error);

// "; did you mean "X"?" for the known text closest to what was typed, if one is close.
juce::String didYouMean (const juce::String& typed, const juce::StringArray& known);

// Applies --preset and then every --set to the processor; on failure returns false with a message.
bool applySettings (QuorvaneAudioProcessor& processor, const Options& options, juce::String& error);
} // namespace render
