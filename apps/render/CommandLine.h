// The renderer's command line: options, usage, and settings applied to the processor.
#pragma once

#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <utility>
#include <vector>

namespace render
{
// The help text, with every parameter from the parameter table and the exit codes.
juce::String usage();

// "quorvane-render 1.1.0".
juce::String versionLine();

// What the renderer exits with.
enum ExitStatus
{
    exitSuccess = 0,      // every file rendered (or skipped); warnings do not count
    exitFileFailed = 1,   // at least one file failed; the others were rendered
    exitUsage = 2,        // the command line was wrong; nothing was rendered
    exitInterrupted = 130 // stopped by SIGINT, SIGTERM or SIGHUP
};

struct Options
{
    bool dithers() const { return dither == "tpdf" || (dither.isEmpty() && ! floatOutput && integerBits == 16); }

    std::vector<std::pair<juce::String, juce::String>> sets; // --set id=value, in order
    juce::String preset;
    juce::String savePreset;
    bool listPresets = false;
    bool json = false;
    bool floatOutput = false;
    int integerBits = 24;  // 16 or 24 where not float
    juce::String dither;   // "tpdf" or "none"; empty: TPDF for 16-bit, none for 24-bit
    bool quiet = false;
    bool realtime = false;     // as live playback; otherwise as a host's offline render
    bool skipExisting = false; // an output that exists is left, and the file reported as skipped
    bool noClobber = false;    // an output that exists is never replaced: that file fails
    juce::String reportFile;   // the batch report written as .json or .csv
    juce::String plotDir;      // --plot: a PNG per file goes here
    double targetLufs = std::nan (""); // --target-lufs: the drive is searched for per file
    int blockSize = 512;
    int jobs = 0; // files rendered at once; 0 = one per core
    juce::String generateDemo;
    juce::String outDir;
    juce::StringArray positional;
};

// Parses the command line; on failure returns false with a message in error.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& error);

// A parameter's value as --set takes it back: "12" (dB), "90%", "Punch", "on".
juce::String settingText (const juce::RangedAudioParameter& param);

// Notes on how --set values were read where a user may have meant otherwise: a bare number
// for a percentage ("mix=50" is 50%).
juce::StringArray readingNotes (const Options& options);

// Applies --preset and then every --set to the processor; on failure returns false with a message.
bool applySettings (quorvane::QuorvaneAudioProcessor& processor, const Options& options, juce::String& error);
} // namespace render
