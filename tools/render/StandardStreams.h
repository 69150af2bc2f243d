// "-" as INPUT or OUTPUT: a WAV stream on standard input or standard output.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
// Both ends pass through temporary files: a reader may seek and a WAV writer goes back to
// its header at the end, which a pipe allows neither. Removed when this is destroyed.
class StandardStreams
{
public:
    static bool isStream (const juce::String& argument) { return argument == "-"; }

    // Where standard input is copied to (by takeInput) and the output rendered to (for sendOutput).
    juce::File inputFile();
    juce::File outputFile();
    bool usesInput() const noexcept { return input != nullptr; }
    bool usesOutput() const noexcept { return output != nullptr; }

    // Copies all of standard input into inputFile(); false with the reason.
    bool takeInput (juce::String& error);
    // Copies the rendered outputFile() to standard output; false with the reason.
    bool sendOutput (juce::String& error);

private:
    std::unique_ptr<juce::TemporaryFile> input, output;
};
} // namespace render
