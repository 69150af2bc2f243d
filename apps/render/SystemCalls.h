// What the renderer asks of the operating system, one form per system (SystemCallsPosix.cpp,
// SystemCallsWindows.cpp): file descriptors, paths, renames, terminals, stop signals and the
// command line, with names of any characters.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace render::system
{
constexpr int standardInputDescriptor = 0, standardOutputDescriptor = 1, standardErrorDescriptor = 2;

// -1 with errno set when the file cannot be opened. Never inherited by child processes.
int openForReading (const juce::File&);
int openForWriting (const juce::File&); // created or truncated
// As read(2) and write(2): the bytes moved, 0 at the end, -1 with errno set.
long long readSome (int descriptor, void* into, std::size_t bytes);
long long writeSome (int descriptor, const void* from, std::size_t bytes);
bool seekTo (int descriptor, juce::int64 position);
bool syncToDisk (int descriptor);
bool closeDescriptor (int descriptor);
bool isTerminal (int descriptor);

// The path with links and relative parts resolved, or empty where it does not exist.
juce::String resolvedPath (const juce::File&);
// True where both names reach the same file on disk.
bool sameFileOnDisk (const juce::File& a, const juce::File& b);
// True for a path that exists and is neither a regular file nor a folder (a pipe, a device).
bool isStreamPath (const juce::File&);
// Renames from to to; keepExisting fails with EEXIST where to exists. errno set on failure.
bool rename (const juce::File& from, const juce::File& to, bool keepExisting);
// Removes a file from a stop handler, which may run as a signal handler (async-signal-safe
// on POSIX). path is the file's full name in UTF-8.
void removeFromHandler (const char* path) noexcept;

// Standard input and output move bytes unchanged (no text-mode translation).
void useBinaryStandardStreams();
// The arguments after the program's name, as the user typed them.
juce::StringArray commandLineArguments (int argc, char* argv[]);

// A stop request (Ctrl+C, a terminal or console closing, a termination request) calls
// onStop with the system's number for it, from a signal handler or the system's handler
// thread. Installed once. onStop returns true when it wants the process to end at once.
using StopHandler = bool (*) (int request) noexcept;
void installStopHandlers (StopHandler onStop);
// After onStop asked to end: ends the process the way the request would have.
void endForRequest (int request) noexcept;
// Writes to a closed pipe fail with EPIPE instead of ending the process.
void ignoreBrokenPipes();
} // namespace render::system
