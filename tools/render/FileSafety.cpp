// Safe file handling for the renderer: paths, truncated input, temporary files.
#include "render/FileSafety.h"

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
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
std::unique_ptr<juce::AudioFormatReader> openAudio (std::unique_ptr<juce::InputStream> stream, ShortReadWatch*& watch,
                                                    juce::String& problem)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    auto watched = std::make_unique<ShortReadWatch> (std::move (stream));
    watch = watched.get();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (watched)));
    if (reader == nullptr)
    {
        watch = nullptr;
        problem = "not a WAV or AIFF file";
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

extern "C" void removeGuardedFilesAndDie (int signalNumber)
{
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
        struct sigaction action {};
        action.sa_handler = removeGuardedFilesAndDie;
        sigemptyset (&action.sa_mask);
        for (int s : { SIGINT, SIGTERM, SIGHUP })
            sigaction (s, &action, nullptr);
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace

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
