// Renders one file through the processor, measuring input and output on the way.
#pragma once

#include "render/CommandLine.h"
#include "render/Metering.h"

#include <atomic>
#include <limits>

namespace render
{
class PlotTrace;

struct FileReport
{
    juce::String input, output;
    double sampleRate = 0;
    int channels = 0;
    juce::int64 samples = 0;
    juce::int64 declaredSamples = -1; // what the header promised, where it promised anything
    int latency = 0;
    juce::String format;      // as written: "WAV 16-bit, TPDF dither"
    juce::String inputFormat; // as read: "FLAC 24-bit"
    juce::int64 nonFiniteInputSamples = 0; // replaced by silence
    Measurement before, after;
    // The strongest gain reduction of the clip stage and of the limiter anywhere in the file (dB).
    double clipReductionDb = 0, limiterReductionDb = 0;
    double ceilingDb = 0;
    bool overCeiling = false;
    quorvane::ClipperSettings clipperSettings; // as rendered
    // Where --target-lufs chose the drive: the target, the drive that met it, and the renders
    // the search took (0 without a target).
    double targetLufs = 0, targetDriveDb = 0;
    double targetInputGainDb = std::numeric_limits<double>::quiet_NaN(); // where the search lowered it
    int targetRenders = 0;
    juce::StringPairArray settings; // parameter ID -> value as --set takes it, in host order
    // What a user should know about the file, in sentences: an output over its ceiling and
    // why, input samples that could not be played.
    juce::StringArray warnings;
    std::shared_ptr<PlotTrace> trace; // what --plot draws, where it was asked for
};

// The warning for an output whose true peak passes the ceiling (empty where it does not),
// with the setting that let it through.
juce::String ceilingWarning (const Measurement& output, const quorvane::ClipperSettings& settings);

// "WAV", "FLAC" or "AIFF" by the file's extension; empty for any other.
juce::String containerOf (const juce::File& file);

// The error of a render stopped by a signal, and of an output that must not be replaced.
inline const juce::String interruptedError { "interrupted" };
juce::String existingOutputError (const juce::File& output);

// Renders one file; the output is written beside its final name and renamed only on success.
// samplesDone, where given, counts the input samples rendered, for a progress display.
// A trial render (levels = false) measures only the output's loudness, and leaves the other
// figures and the warnings for the caller to fill.
bool renderFile (const juce::File& input, const juce::File& output, const Options& options,
                 FileReport& report, juce::String& error, std::atomic<juce::int64>* samplesDone = nullptr,
                 bool levels = true);

// The settings the options give (presets and --set), as a render applies them.
quorvane::ClipperSettings settingsFor (const Options& options);

// A file's figures as a render measures its input, without rendering.
bool measureFile (const juce::File& file, Measurement& levels, juce::String& error);

// The warnings a rendered file's figures call for.
void addWarnings (FileReport& report);

// Renames a finished file onto the output; where an existing output must be kept
// (--no-clobber, --skip-existing) the rename refuses atomically.
bool moveIntoPlace (const juce::File& finished, const juce::File& output, const Options& options, juce::String& error);
} // namespace render
