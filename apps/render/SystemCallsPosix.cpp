// The renderer's system calls on Linux and other POSIX systems.
#include "render/SystemCalls.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render::system
{
namespace
{
const char* pathOf (const juce::File& file)
{
    // The pointer leads into the File's own string, so it is valid only while that File lives
    // unchanged.
    return file.getFullPathName().toRawUTF8();
}

StopHandler stopHandler = nullptr;

extern "C" void onSignal (int signalNumber)
{
    // Runs in signal context, so the handler may only do what is async-signal-safe. When it
    // returns false the process carries on and winds down by itself.
    if (stopHandler != nullptr && stopHandler (signalNumber))
        endForRequest (signalNumber);
}
} // namespace

int openForReading (const juce::File& file)
{
    return ::open (pathOf (file), O_RDONLY | O_CLOEXEC);
}

int openForWriting (const juce::File& file)
{
    // 0644 applies to a newly created file only, and the umask narrows it.
    return ::open (pathOf (file), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long long readSome (int descriptor, void* into, std::size_t bytes)
{
    // May return fewer bytes than asked for; ForwardStream loops for the rest.
    return (long long) ::read (descriptor, into, bytes);
}

long long writeSome (int descriptor, const void* from, std::size_t bytes)
{
    return (long long) ::write (descriptor, from, bytes);
}

bool seekTo (int descriptor, juce::int64 position)
{
    // Fails on pipes, which have no position.
    return ::lseek (descriptor, (off_t) position, SEEK_SET) >= 0;
}

bool syncToDisk (int descriptor)
{
    return ::fsync (descriptor) == 0;
}

bool closeDescriptor (int descriptor)
{
    return ::close (descriptor) == 0;
}

bool isTerminal (int descriptor)
{
    return ::isatty (descriptor) != 0;
}

juce::String resolvedPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return realpath (pathOf (file), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
}

bool sameFileOnDisk (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    // Inode numbers repeat across file systems, so the device must match too. stat follows links;
    // a missing file makes the answer false.
    return stat (pathOf (a), &sa) == 0 && stat (pathOf (b), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool isStreamPath (const juce::File& file)
{
    struct stat info {};
    // Links are followed, so a link to a FIFO counts as a stream; a path that does not exist does
    // not.
    return stat (pathOf (file), &info) == 0 && ! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode);
}

bool rename (const juce::File& from, const juce::File& to, bool keepExisting)
{
    // The kernel checks and renames in one step, so no file can appear at the target in between.
    return renameat2 (AT_FDCWD, pathOf (from), AT_FDCWD, pathOf (to), keepExisting ? RENAME_NOREPLACE : 0u) == 0;
}

void removeFromHandler (const char* path) noexcept
{
    unlink (path); // async-signal-safe
}

void useBinaryStandardStreams() {}

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return args;
}

void installStopHandlers (StopHandler onStop)
{
    // Set before the signals are hooked up, so that onSignal finds it from the first one.
    stopHandler = onStop;
    // The zeroed flags leave SA_RESTART off: a blocked read returns EINTR, which lets
    // ForwardStream notice the stop.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        sigaction (s, &action, nullptr);
}

void endForRequest (int request) noexcept
{
    // With the default action restored, the raised signal ends the process and the parent sees
    // death by that signal. Called from onSignal, it stays blocked until the handler returns.
    std::signal (request, SIG_DFL);
    std::raise (request);
}

void ignoreBrokenPipes()
{
    std::signal (SIGPIPE, SIG_IGN);
}
} // namespace render::system
