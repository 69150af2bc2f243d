#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <utility>
#include <vector>

namespace render
{
// Loudness and peak figures of one signal.
struct Measurement
{
    double samplePeakDb = -HUGE_VAL;
    double truePeakDb = -HUGE_VAL;
    double integratedLufs = -HUGE_VAL;
};

struct FileReport
{
    juce::String input, output;
    double sampleRate = 0;
    int channels = 0;
    juce::int64 samples = 0;
    int latency = 0;
    juce::int64 nonFiniteInputSamples = 0; // replaced by silence
    Measurement before, after;
};

struct Options
{
    std::vector<std::pair<juce::String, juce::String>> sets; // --set id=value, in order
    juce::String preset;
    juce::String savePreset;
    bool listPresets = false;
    bool json = false;
    bool floatOutput = false;
    bool quiet = false;
    int blockSize = 512;
    juce::String generateDemo;
    juce::String outDir;
    juce::StringArray positional;
};

// Parses the command line; on failure returns false with a message in error.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error);

// Applies --preset and then every --set to the processor; on failure returns false with a message.
bool applySettings (QuorvaneAudioProcessor& processor, const Options& options, juce::String& error);

// Renders one file; the output is written beside its final name and renamed only on success.
bool renderFile (const juce::File& input, const juce::File& output, const Options& options,
                 FileReport& report, juce::String& error);

// Writes the generated demonstration mix (drums, bass and chords, about 12 s).
bool writeDemoSignal (const juce::File& output, juce::String& error);

juce::String formatReport (const FileReport& report);
juce::var reportToJson (const FileReport& report);

int run (const juce::StringArray& args);
} // namespace render
