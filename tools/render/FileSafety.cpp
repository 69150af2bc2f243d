// Safe file handling for the renderer: paths, truncated input, temporary files.
#include "render/FileSafety.h"
#include "render/FlacFile.h"
#include "render/WavReader.h"

#include <array>
#include <atomic>
#include <vector>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{
juce::String canonicalPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);

    const auto parent = file.getParentDirectory();
    if (parent != file && realpath (parent.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName()).getFullPathName();

    return file.getFullPathName();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (canonicalPath (a) == canonicalPath (b))
        return true;

    struct stat sa {}, sb {};
    return stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

//==============================================================================
namespace
{
// A real file has one; each hidden chunk costs a check on every read.
constexpr size_t maxHiddenChunks = 16;

// What the renderer must know about an AIFF file's chunks before JUCE's reader sees them.
struct AiffScan
{
    juce::String problem;               // empty when the file may be read
    std::vector<juce::int64> hiddenIds; // where the IDs of unused metadata chunks begin
};

// JUCE's AIFF reader turns every marker a MARK chunk promises (and every note a COMT chunk
// promises) into metadata strings, reading past the end of a short file as zeros: a 126-byte
// file promising 56,000 markers took 5 s. Each of either takes at least 8 bytes, so a count
// the chunk's bytes cannot hold is refused.
juce::String countedChunkProblem (juce::InputStream& in, const char* id, juce::int64 size, juce::int64 total)
{
    const auto body = in.getPosition();
    if (body + 2 > total)
        return {};
    const auto items = (juce::int64) (juce::uint16) in.readShortBigEndian();
    const auto room = std::min (size, total - body) - 2;
    if (items * 8 <= room)
        return {};
    return "has a " + juce::String (id) + " chunk that promises " + juce::String (items)
           + (id[0] == 'M' ? " markers in " : " comments in ") + juce::String (std::max<juce::int64> (0, room)) + " bytes";
}

// Instrument and loop chunks the renderer has no use for. JUCE's parsers of them trust the
// chunk: a one-byte "cate" (loop category) is read past its end, and an "INST" whose size
// says 4 GB allocates that much.
bool isUnusedMetadata (const char* id)
{
    return std::memcmp (id, "INST", 4) == 0 || std::memcmp (id, "basc", 4) == 0 || std::memcmp (id, "cate", 4) == 0;
}

// Walks an AIFF file's chunks; leaves the stream where it was.
AiffScan scanAiff (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    AiffScan scan;
    char form[4] {}, kind[4] {};
    if (total > 0 && in.read (form, 4) == 4 && std::memcmp (form, "FORM", 4) == 0)
    {
        in.readIntBigEndian();
        if (in.read (kind, 4) == 4 && (std::memcmp (kind, "AIFF", 4) == 0 || std::memcmp (kind, "AIFC", 4) == 0))
            while (scan.problem.isEmpty() && in.getPosition() + 8 <= total)
            {
                char id[5] {};
                const auto idAt = in.getPosition();
                in.read (id, 4);
                const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
                const auto body = in.getPosition();
                if (std::memcmp (id, "MARK", 4) == 0 || std::memcmp (id, "COMT", 4) == 0)
                    scan.problem = countedChunkProblem (in, id, size, total);
                else if (isUnusedMetadata (id) && scan.hiddenIds.size() == maxHiddenChunks)
                    scan.problem = "has more than " + juce::String ((int) maxHiddenChunks) + " instrument or loop chunks";
                else if (isUnusedMetadata (id))
                    scan.hiddenIds.push_back (idAt);
                if (! in.setPosition (body + size + (size & 1)))
                    break;
            }
    }
    in.setPosition (start);
    return scan;
}

// Passes reads through, with the four bytes at each hidden offset reading as an ID no
// reader knows, so the chunk is skipped whole.
class HiddenChunkIds : public juce::InputStream
{
public:
    HiddenChunkIds (std::unique_ptr<juce::InputStream> sourceStream, std::vector<juce::int64> offsets)
        : source (std::move (sourceStream)), hidden (std::move (offsets)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 pos) override { return source->setPosition (pos); }

    int read (void* dest, int bytes) override
    {
        const auto from = source->getPosition();
        const int got = source->read (dest, bytes);
        for (const auto at : hidden)
            for (juce::int64 i = std::max (at, from); i < std::min (at + 4, from + got); ++i)
                static_cast<char*> (dest)[i - from] = '-';
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<juce::int64> hidden;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudio (std::unique_ptr<juce::InputStream> stream, ShortReadWatch*& watch,
                                                    juce::String& problem)
{
    auto watchedOwner = std::make_unique<ShortReadWatch> (std::move (stream));
    watch = watchedOwner.get();
    std::unique_ptr<juce::InputStream> watched (std::move (watchedOwner));
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (looksLikeFlac (*watched))
        reader = openFlac (std::move (watched), *watch, problem);
    const auto wav = reader != nullptr || problem.isNotEmpty() ? WavOpening::opened : openWav (watched, reader, problem);
    auto aiff = wav == WavOpening::notWav ? scanAiff (*watched) : AiffScan {};
    if (aiff.problem.isNotEmpty())
    {
        problem = aiff.problem;
        watch = nullptr;
        return {};
    }
    if (wav == WavOpening::notWav)
    {
        juce::AudioFormatManager formats; // AIFF
        formats.registerBasicFormats();
        if (! aiff.hiddenIds.empty())
            watched = std::make_unique<HiddenChunkIds> (std::move (watched), std::move (aiff.hiddenIds));
        reader.reset (formats.createReaderFor (std::move (watched)));
        if (reader == nullptr)
            problem = "not a WAV, AIFF or FLAC file";
    }
    if (reader == nullptr)
    {
        watch = nullptr;
        return {};
    }
    watch->forget(); // recognising the format may probe past the end; the samples may not

    // The channel count is a 16-bit field in both formats, which JUCE reads as signed.
    const auto channels = (juce::int64) (reader->numChannels & 0xffffu);
    if (channels != 1 && channels != 2)
        problem = "has " + juce::String (channels) + " channels; only mono and stereo are supported";
    // JUCE's readers loop forever on frames wider than their 5760-byte buffer, and only
    // these sizes are real sample formats anyway.
    else if (! (reader->bitsPerSample == 8 || reader->bitsPerSample == 16 || reader->bitsPerSample == 24
                || reader->bitsPerSample == 32 || (reader->bitsPerSample == 64 && reader->usesFloatingPointData)))
        problem = "has an unsupported sample size of " + juce::String (reader->bitsPerSample & 0xffffu) + " bits";
    else if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        problem = "has an unsupported sample rate " + juce::String (reader->sampleRate);
    else
        return reader;

    watch = nullptr;
    return {};
}

//==============================================================================
CheckedFileOutput::CheckedFileOutput (const juce::File& file, std::shared_ptr<Outcome> sharedOutcome)
    : outcome (std::move (sharedOutcome))
{
    fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail ("cannot create");
    buffer.malloc (bufferSize);
}

CheckedFileOutput::~CheckedFileOutput()
{
    if (fd >= 0)
    {
        flushBuffer();
        if (::fsync (fd) != 0)
            fail ("cannot sync");
        if (::close (fd) != 0)
            fail ("cannot close");
    }
    outcome->closed = true;
}

bool CheckedFileOutput::fail (const char* what)
{
    if (outcome->error.isEmpty())
        outcome->error = juce::String (what) + ": " + juce::String (std::strerror (errno));
    return false;
}

bool CheckedFileOutput::flushBuffer()
{
    size_t done = 0;
    while (done < buffered)
    {
        const auto n = ::write (fd, buffer + done, buffered - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = ENOSPC;
            buffered = 0;
            return fail ("cannot write");
        }
        done += (size_t) n;
    }
    buffered = 0;
    return true;
}

void CheckedFileOutput::flush()
{
    if (fd >= 0)
        flushBuffer();
}

bool CheckedFileOutput::setPosition (juce::int64 newPosition)
{
    if (fd < 0 || ! flushBuffer())
        return false;
    if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        return fail ("cannot seek in");
    position = newPosition;
    return true;
}

bool CheckedFileOutput::write (const void* data, size_t bytes)
{
    if (fd < 0 || outcome->error.isNotEmpty())
        return false;

    const auto* from = static_cast<const char*> (data);
    position += (juce::int64) bytes;
    while (bytes > 0)
    {
        if (buffered == bufferSize && ! flushBuffer())
            return false;
        const size_t now = std::min (bytes, bufferSize - buffered);
        std::memcpy (buffer + buffered, from, now);
        buffered += now;
        from += now;
        bytes -= now;
    }
    return true;
}

void removeStaleTemporaries (const juce::File& output, juce::Time runStart)
{
    const auto folder = output.getParentDirectory();
    const auto prefix = output.getFileNameWithoutExtension() + "_temp";
    const auto extension = output.getFileExtension();
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, prefix + "*" + extension, juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        const auto hex = name.substring (prefix.length(), name.length() - extension.length());
        const bool ours = name.startsWith (prefix) && name.endsWith (extension) && hex.length() >= 1 && hex.length() <= 8 && hex.containsOnly ("0123456789abcdef");
        if (ours && entry.getModificationTime() < runStart)
            entry.getFile().deleteFile();
    }
}

//==============================================================================
namespace
{
constexpr int maxGuardedFiles = 64;

struct GuardedPath
{
    std::atomic<bool> inUse { false };
    std::atomic<bool> armed { false };
    char path[PATH_MAX] {};
};

std::array<GuardedPath, maxGuardedFiles> guardedPaths;

std::atomic<int> firstStopSignal { 0 };
std::atomic<int> stopSignalsReceived { 0 };

// The first stop signal asks the renders to end at their next block, which removes their
// temporaries; a second one removes them here and ends the process at once.
extern "C" void onStopSignal (int signalNumber)
{
    if (stopSignalsReceived.fetch_add (1) == 0)
    {
        firstStopSignal.store (signalNumber);
        return;
    }
    for (auto& g : guardedPaths)
        if (g.armed.load())
            unlink (g.path); // async-signal-safe

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installHandlersOnce()
{
    static const bool installed = []
    {
        static_assert (std::atomic<int>::is_always_lock_free, "touched by a signal handler");
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset (&action.sa_mask);
        for (int s : { SIGINT, SIGTERM, SIGHUP })
            sigaction (s, &action, nullptr);
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace

void stopOnSignals()
{
    installHandlersOnce();
}

int stopSignal() noexcept
{
    return firstStopSignal.load();
}

RemoveOnSignal::RemoveOnSignal (const juce::File& file)
{
    installHandlersOnce();
    const auto path = file.getFullPathName();
    if (path.getNumBytesAsUTF8() >= PATH_MAX)
        return;

    for (int i = 0; i < maxGuardedFiles; ++i)
    {
        bool expected = false;
        if (guardedPaths[(size_t) i].inUse.compare_exchange_strong (expected, true))
        {
            auto& g = guardedPaths[(size_t) i];
            std::strncpy (g.path, path.toRawUTF8(), PATH_MAX - 1);
            g.armed.store (true);
            slot = i;
            return;
        }
    }
}

RemoveOnSignal::~RemoveOnSignal()
{
    if (slot < 0)
        return;
    auto& g = guardedPaths[(size_t) slot];
    g.armed.store (false);
    g.inUse.store (false);
}
} // namespace render
