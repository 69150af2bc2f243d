// Safe file handling for the renderer: paths, truncated input, temporary files.
#include "render/FileSafety.h"
#include "render/FlacFile.h"
#include "render/SystemCalls.h"
#include "render/WavReader.h"

#include <array>
#include <atomic>
#include <vector>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <cerrno>

namespace render
{
juce::String canonicalPath (const juce::File& file)
{
    if (const auto resolved = system::resolvedPath (file); resolved.isNotEmpty())
        return resolved;

    const auto parent = file.getParentDirectory();
    if (parent != file)
        if (const auto resolved = system::resolvedPath (parent); resolved.isNotEmpty())
            return juce::File (resolved).getChildFile (file.getFileName()).getFullPathName();

    return file.getFullPathName();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return canonicalPath (a) == canonicalPath (b) || system::sameFileOnDisk (a, b);
}

//==============================================================================
namespace
{
// A real file has one; each hidden chunk costs a check on every read.
constexpr size_t maxHiddenChunks = 16;

// What the renderer must know about an AIFF file before JUCE's reader sees them: problems
// that refuse it, and the bytes to show JUCE instead (unused metadata chunks hidden, sizes
// that disagree with the file corrected).
struct AiffScan
{
    juce::String problem;                    // empty when the file may be read
    std::vector<PatchedBytes::Patch> patches;
    juce::int64 declaredFrames = -1, frames = -1; // as COMM says, and as the sound data holds
};

PatchedBytes::Patch bigEndianPatch (juce::int64 at, juce::uint32 value)
{
    PatchedBytes::Patch p { at, {} };
    for (int i = 0; i < 4; ++i)
        p.bytes[i] = (char) (value >> (24 - 8 * i));
    return p;
}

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

// The 80-bit extended float of an AIFF sample rate.
double readExtended (juce::InputStream& in)
{
    const auto signAndExponent = (juce::uint16) in.readShortBigEndian();
    const auto mantissa = (juce::uint64) in.readInt64BigEndian();
    const int exponent = signAndExponent & 0x7fff;
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    const double value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (signAndExponent & 0x8000) != 0 ? -value : value;
}

struct AiffCommon
{
    bool found = false;
    int channels = 0, bits = 0;
    juce::int64 frames = 0, framesAt = 0;
    double rate = 0.0;
};

struct AiffSound
{
    juce::int64 chunkAt = -1, dataStart = 0, bytes = 0;
    juce::uint32 declaredSize = 0;
};

// Writers that cannot seek back leave the sizes at a placeholder: zero frames, or sox's
// 0x7f000000 bytes.
bool isAiffPlaceholder (const AiffCommon& common, const AiffSound& sound)
{
    return common.frames == 0 || sound.declaredSize == 0 || sound.declaredSize >= 0x7f000000u;
}

// Sets the frames the sound data really holds, and the patches that make JUCE read them.
void settleAiffLength (AiffScan& scan, const AiffCommon& common, const AiffSound& sound, juce::int64 total)
{
    const int frameBytes = common.channels * ((common.bits + 7) / 8);
    if (! common.found || sound.chunkAt < 0 || frameBytes <= 0)
        return;
    scan.frames = sound.bytes / frameBytes;
    scan.declaredFrames = isAiffPlaceholder (common, sound) ? -1 : common.frames;
    if (common.frames != scan.frames)
        scan.patches.push_back (bigEndianPatch (common.framesAt, (juce::uint32) std::min<juce::int64> (scan.frames, 0xffffffffLL)));
    const auto soundSize = sound.dataStart - sound.chunkAt - 8 + scan.frames * frameBytes;
    if (soundSize != (juce::int64) sound.declaredSize)
        scan.patches.push_back (bigEndianPatch (sound.chunkAt + 4, (juce::uint32) std::min<juce::int64> (soundSize, 0xffffffffLL)));
    scan.patches.push_back (bigEndianPatch (4, (juce::uint32) std::min<juce::int64> (total - 8, 0xffffffffLL)));
}

juce::String readAiffChunk (juce::InputStream& in, const char* id, juce::int64 size, juce::int64 total, AiffScan& scan,
                            AiffCommon& common, AiffSound& sound)
{
    const auto body = in.getPosition();
    if (std::memcmp (id, "MARK", 4) == 0 || std::memcmp (id, "COMT", 4) == 0)
        return countedChunkProblem (in, id, size, total);
    if (isUnusedMetadata (id) && scan.patches.size() == maxHiddenChunks)
        return "has more than " + juce::String ((int) maxHiddenChunks) + " instrument or loop chunks";
    if (isUnusedMetadata (id))
        scan.patches.push_back ({ body - 8, { '-', '-', '-', '-' } });
    else if (std::memcmp (id, "COMM", 4) == 0 && size >= 18 && ! common.found)
    {
        common.found = true;
        common.channels = (juce::uint16) in.readShortBigEndian();
        common.framesAt = in.getPosition();
        common.frames = (juce::int64) (juce::uint32) in.readIntBigEndian();
        common.bits = (juce::uint16) in.readShortBigEndian();
        common.rate = readExtended (in);
        if (! (common.rate >= 8000.0 && common.rate <= 768000.0))
            return "has an unsupported sample rate " + rateText (common.rate);
    }
    else if (std::memcmp (id, "SSND", 4) == 0 && sound.chunkAt < 0 && body + 8 <= total)
    {
        // A size of 0 is a pipe's placeholder too: the data runs to the end.
        const auto runsTo = size == 0 ? total : std::min (body + size, total);
        sound.chunkAt = body - 8;
        sound.declaredSize = (juce::uint32) size;
        sound.dataStart = body + 8 + (juce::int64) (juce::uint32) in.readIntBigEndian();
        sound.bytes = std::max<juce::int64> (0, runsTo - sound.dataStart);
    }
    return {};
}

// Walks an AIFF file's chunks, to the file's end whatever the FORM size says; leaves the
// stream where it was. Sound data that runs past the file's end ends with it.
AiffScan scanAiff (juce::InputStream& in)
{
    const auto start = in.getPosition();
    const auto total = in.getTotalLength();
    AiffScan scan;
    AiffCommon common;
    AiffSound sound;
    char form[4] {}, kind[4] {};
    if (total > 0 && in.read (form, 4) == 4 && std::memcmp (form, "FORM", 4) == 0)
    {
        in.readIntBigEndian();
        if (in.read (kind, 4) == 4 && (std::memcmp (kind, "AIFF", 4) == 0 || std::memcmp (kind, "AIFC", 4) == 0))
            while (scan.problem.isEmpty() && in.getPosition() + 8 <= total)
            {
                char id[5] {};
                in.read (id, 4);
                const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
                const auto body = in.getPosition();
                scan.problem = readAiffChunk (in, id, size, total, scan, common, sound);
                if (body + size > total || (size == 0 && std::memcmp (id, "SSND", 4) == 0)
                    || ! in.setPosition (body + size + (size & 1)))
                    break;
            }
        if (scan.problem.isEmpty())
            settleAiffLength (scan, common, sound, total);
    }
    in.setPosition (start);
    return scan;
}
} // namespace

int PatchedBytes::read (void* dest, int bytes)
{
    const auto from = source->getPosition();
    const int got = source->read (dest, bytes);
    for (const auto& patch : patches)
        for (juce::int64 i = std::max (patch.at, from); i < std::min (patch.at + 4, from + got); ++i)
            static_cast<char*> (dest)[i - from] = patch.bytes[i - patch.at];
    return got;
}

juce::String rateText (double rate)
{
    if (! std::isfinite (rate))
        return std::isnan (rate) ? "that is not a number" : "that is infinite";
    if (std::abs (rate) >= 1.0e12)
        return juce::String (rate / 1.0e9, 0) + " GHz";
    const auto whole = std::round (rate);
    return std::abs (rate - whole) < 1.0e-6 ? juce::String ((juce::int64) whole) + " Hz" : juce::String (rate, 3) + " Hz";
}

std::unique_ptr<juce::AudioFormatReader> openAudio (std::unique_ptr<juce::InputStream> stream, ShortReadWatch*& watch,
                                                    juce::String& problem)
{
    auto watchedOwner = std::make_unique<ShortReadWatch> (std::move (stream));
    watch = watchedOwner.get();
    std::unique_ptr<juce::InputStream> watched (std::move (watchedOwner));
    std::unique_ptr<juce::AudioFormatReader> reader;

    if (looksLikeFlac (*watched))
        reader = openFlac (std::move (watched), *watch, problem);
    const auto wav = reader != nullptr || problem.isNotEmpty() ? WavOpening::opened : openWav (watched, *watch, reader, problem);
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
        if (! aiff.patches.empty())
            watched = std::make_unique<PatchedBytes> (std::move (watched), std::move (aiff.patches));
        reader.reset (formats.createReaderFor (std::move (watched)));
        if (reader == nullptr)
            problem = "not a WAV, AIFF or FLAC file";
        else if (aiff.frames >= 0)
        {
            watch->declaredFrames = aiff.declaredFrames;
            watch->endsAt (aiff.frames);
            reader->lengthInSamples = aiff.frames;
        }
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
        problem = "has an unsupported sample rate " + rateText (reader->sampleRate);
    else
        return reader;

    watch = nullptr;
    return {};
}

//==============================================================================
CheckedFileOutput::CheckedFileOutput (const juce::File& file, std::shared_ptr<Outcome> sharedOutcome)
    : outcome (std::move (sharedOutcome))
{
    fd = system::openForWriting (file);
    if (fd < 0)
        fail ("cannot create");
    buffer.malloc (bufferSize);
}

CheckedFileOutput::CheckedFileOutput (int openDescriptor, std::shared_ptr<Outcome> sharedOutcome)
    : fd (openDescriptor), owned (false), outcome (std::move (sharedOutcome))
{
    buffer.malloc (bufferSize);
}

CheckedFileOutput::~CheckedFileOutput()
{
    if (fd >= 0 && ! owned)
        flushBuffer();
    else if (fd >= 0)
    {
        flushBuffer();
        if (! system::syncToDisk (fd))
            fail ("cannot sync");
        if (! system::closeDescriptor (fd))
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
        const auto n = system::writeSome (fd, buffer + done, buffered - done);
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
    if (! system::seekTo (fd, newPosition))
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
constexpr std::size_t maxGuardedPathBytes = 4096;

struct GuardedPath
{
    std::atomic<bool> inUse { false };
    std::atomic<bool> armed { false };
    char path[maxGuardedPathBytes] {};
};

std::array<GuardedPath, maxGuardedFiles> guardedPaths;

std::atomic<int> firstStopSignal { 0 };
std::atomic<int> stopSignalsReceived { 0 };

// The first stop request asks the renders to end at their next block, which removes their
// temporaries; a second one removes them here and ends the process at once.
bool onStopRequest (int request) noexcept
{
    if (stopSignalsReceived.fetch_add (1) == 0)
    {
        firstStopSignal.store (request);
        return false;
    }
    for (auto& g : guardedPaths)
        if (g.armed.load())
            system::removeFromHandler (g.path);
    return true;
}

void installHandlersOnce()
{
    static const bool installed = []
    {
        static_assert (std::atomic<int>::is_always_lock_free, "touched by a signal handler");
        system::installStopHandlers (onStopRequest);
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
    if ((std::size_t) path.getNumBytesAsUTF8() >= maxGuardedPathBytes)
        return;

    for (int i = 0; i < maxGuardedFiles; ++i)
    {
        bool expected = false;
        if (guardedPaths[(size_t) i].inUse.compare_exchange_strong (expected, true))
        {
            auto& g = guardedPaths[(size_t) i];
            std::strncpy (g.path, path.toRawUTF8(), maxGuardedPathBytes - 1);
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
