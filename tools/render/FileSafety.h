// What keeps the renderer from losing or inventing data: file identity checks, a stream
// that notices missing bytes, and removal of half-written files when the process is stopped.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace render
{
// The path with every symbolic link of its folder resolved (and of the file, if it exists).
juce::String canonicalPath (const juce::File& file);

// True when both names reach the same file: the same canonical path, or the same device
// and inode (hard links).
bool isSameFile (const juce::File& a, const juce::File& b);

// Passes reads through and remembers whether any returned fewer bytes than asked: a
// reader that zero-fills past the end of a truncated file is caught this way.
class ShortReadWatch : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> sourceStream) : source (std::move (sourceStream)) {}

    bool sawShortRead() const noexcept { return shortRead; }
    void forget() noexcept { shortRead = false; }
    void markShortRead() noexcept { shortRead = true; } // for decoders that see the end themselves

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

    int read (void* dest, int bytes) override
    {
        const int got = source->read (dest, bytes);
        if (got < bytes)
            shortRead = true;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    bool shortRead = false;
};

// Opens WAV, AIFF or FLAC audio as the renderer reads it: mono or stereo, 8 to 32-bit integer
// or 32/64-bit float samples, 8 to 768 kHz. Reads through the returned watch must be checked
// for short reads. On failure returns nothing and says why in problem (without the file name).
std::unique_ptr<juce::AudioFormatReader> openAudio (std::unique_ptr<juce::InputStream> stream, ShortReadWatch*& watch,
                                                    juce::String& problem);

// An output file written through its descriptor that remembers the first failed write,
// seek, flush, sync or close, so that a full disk never passes for a finished file. Its
// owner (an audio writer) may destroy it; the outcome stays readable through the shared
// Outcome, which is complete once the stream is gone. Data reaches the disk (fsync) before
// the close.
class CheckedFileOutput : public juce::OutputStream
{
public:
    struct Outcome
    {
        juce::String error; // empty while all went well
        bool closed = false;
    };

    CheckedFileOutput (const juce::File& file, std::shared_ptr<Outcome> outcome);
    ~CheckedFileOutput() override;

    bool openedOk() const noexcept { return fd >= 0; }
    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t bytes) override;

private:
    bool flushBuffer();
    bool fail (const char* what);

    int fd = -1;
    std::shared_ptr<Outcome> outcome;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 position = 0;
    static constexpr size_t bufferSize = 1 << 16;
};

// Removes what a killed run into this folder left of the output: files named as a temporary
// of it (<name>_temp<hex>.<ext>) that were last written before this run began.
void removeStaleTemporaries (const juce::File& output, juce::Time runStart);

// From now on SIGINT, SIGTERM and SIGHUP ask the renderer to stop: stopSignal() says which
// came first (0 while none has), and a second one ends the process at once.
void stopOnSignals();
int stopSignal() noexcept;

// While it lives, the named file is removed if the process is ended by a second stop signal
// (see stopOnSignals); normal failure paths remove it through juce::TemporaryFile.
class RemoveOnSignal
{
public:
    explicit RemoveOnSignal (const juce::File& file);
    ~RemoveOnSignal();

private:
    int slot = -1;
};
} // namespace render
