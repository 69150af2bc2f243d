// What keeps the renderer from losing or inventing data: file identity checks, a stream
// that notices missing bytes, and removal of half-written files when the process is stopped.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>
#include <vector>

namespace render
{
// The path with every symbolic link of its folder resolved (and of the file, if it exists).
juce::String canonicalPath (const juce::File& file);

// True when both names reach the same file: the same canonical path, or the same device
// and inode (hard links).
bool isSameFile (const juce::File& a, const juce::File& b);

// Passes reads through and remembers whether any returned fewer bytes than asked: a
// reader that zero-fills past the end of a truncated file is caught this way. It also holds
// what opening and reading learnt of the input's length: the audio is read to its real end,
// whatever a header promised, and a header that disagrees with the data is reported.
class ShortReadWatch : public juce::InputStream
{
public:
    explicit ShortReadWatch (std::unique_ptr<juce::InputStream> sourceStream) : source (std::move (sourceStream)) {}

    // Frames the header promises (-1: it promises none, as a stream's placeholder does).
    juce::int64 declaredFrames = -1;
    // Where the audio ends: known at opening for most files, found by reading for streams and
    // FLAC (-1 until then).
    juce::int64 endFrame = -1;
    // Where the data stopped making sense, for a decoder that met damage (empty: it did not).
    juce::String damage;

    // Records that the audio ends at `frame` (the first time only).
    void endsAt (juce::int64 frame) noexcept
    {
        if (endFrame < 0)
            endFrame = frame;
    }
    // Whether the length is known only once the reading reaches the end.
    static constexpr juce::int64 openEnded = std::numeric_limits<juce::int64>::max() / 4;

    bool sawShortRead() const noexcept { return shortRead; }
    void forget() noexcept { shortRead = false; }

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
// or 32/64-bit float samples, 8 to 768 kHz. The reader's length is the real one where the
// file shows it, or ShortReadWatch::openEnded where only reading finds it (a stream, a FLAC
// file); the watch then says where the audio ended. On failure returns nothing and says why
// in problem (without the file name).
std::unique_ptr<juce::AudioFormatReader> openAudio (std::unique_ptr<juce::InputStream> stream, ShortReadWatch*& watch,
                                                    juce::String& problem);

// A sample rate as messages show it: "48000", "44100.5", never in exponent form.
juce::String rateText (double rate);

// Passes reads through with some bytes replaced: 4-byte patches at fixed offsets.
class PatchedBytes : public juce::InputStream
{
public:
    struct Patch
    {
        juce::int64 at;
        char bytes[4];
    };
    PatchedBytes (std::unique_ptr<juce::InputStream> sourceStream, std::vector<Patch> replaced)
        : source (std::move (sourceStream)), patches (std::move (replaced)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }
    int read (void* dest, int bytes) override;

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<Patch> patches;
};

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
    // Writes to a descriptor the process already has (standard output): flushed at the end,
    // never synced or closed.
    CheckedFileOutput (int openDescriptor, std::shared_ptr<Outcome> outcome);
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
    bool owned = true;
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
