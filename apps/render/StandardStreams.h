// Inputs that can be read only once, front to back (standard input, a FIFO, a process
// substitution), and standard output as a WAV stream.
#pragma once

#include "render/FileSafety.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// "-" as INPUT or OUTPUT.
inline bool isStreamArgument (const juce::String& argument) { return argument == "-"; }
juce::File standardInput();  // /dev/stdin
juce::File standardOutput(); // /dev/stdout
bool isStandardOutput (const juce::File&);

// Whether an input is a stream: anything but a regular file. A stream is opened once and
// read once, from its start to its end.
bool isStreamInput (const juce::File&);

// The most of a stream kept on disk where one must be read twice (--target-lufs) or is not
// a WAV stream (AIFF and FLAC readers seek): beyond it the render fails, saying so. 4 GiB,
// or QUORVANE_SPOOL_LIMIT_BYTES where set (the tests' way to reach it quickly).
juce::int64 spoolLimitBytes();

// A stream read forward only. Its first headBytes stay in memory, so a format may be
// recognised by reading the start and stepping back; later, a position may only move forward.
class ForwardStream : public juce::InputStream
{
public:
    static constexpr int headBytes = 1 << 16;

    explicit ForwardStream (int fileDescriptor) : fd (fileDescriptor) {}
    ~ForwardStream() override;

    juce::int64 getTotalLength() override { return ended ? consumed : -1; }
    bool isExhausted() override { return ended && position >= consumed; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 target) override;
    int read (void* dest, int bytes) override;
    // The error that ended the reading early (empty when the stream simply ended).
    const juce::String& failure() const noexcept { return readError; }

private:
    int readFromSource (char* dest, int bytes);

    int fd;
    std::vector<char> head;
    juce::int64 consumed = 0, position = 0;
    bool ended = false;
    juce::String readError;
};

// Opens a stream input for reading; nothing, with the reason, where it cannot be opened.
std::unique_ptr<ForwardStream> openStream (const juce::File&, juce::String& error);

// The error of a copy stopped by a signal.
extern const juce::String interruptedText;

// A stream's copy on disk, removed when it goes, even by a second stop signal.
struct Spool
{
    juce::TemporaryFile file { ".audio" };
    RemoveOnSignal guard { file.getFile() };
};

// Copies the whole stream, from its start, into `to`; false with the reason where reading or
// writing fails or the stream holds more than spoolLimitBytes.
bool spool (ForwardStream& from, const juce::File& to, juce::String& error);

// Sends a finished file to standard output; false with the reason.
bool copyToStandardOutput (const juce::File& file, juce::String& error);

// A writer of a WAV stream to standard output, for a reader that cannot seek: the sizes are
// the placeholders other tools write to a pipe (0xFFFFFFFF), the samples those of a WAV file
// of the same render. Write errors (a closed pipe among them) land in the outcome.
std::unique_ptr<juce::AudioFormatWriter> createStreamWavWriter (double sampleRate, int channels, int bits, bool floatingPoint,
                                                                std::shared_ptr<CheckedFileOutput::Outcome> outcome);
} // namespace render
