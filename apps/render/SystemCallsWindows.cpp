// The renderer's system calls on Windows: the C runtime's descriptors opened from wide
// (UTF-16) names, so a path of any characters works, and the console's control events for
// the stop requests POSIX sends as signals.
#include "render/SystemCalls.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

namespace render::system
{
namespace
{
StopHandler stopHandler = nullptr;

// errno for the last Windows error, for the messages strerror() writes.
void setErrnoFromLastError()
{
    switch (GetLastError())
    {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
        default: errno = EIO; break;
    }
}

// A handle for asking about a file or folder without reading it; INVALID_HANDLE_VALUE where
// it does not exist.
HANDLE handleForQuery (const juce::File& file)
{
    return CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

BOOL WINAPI onConsoleEvent (DWORD event)
{
    const int request = event == CTRL_C_EVENT ? SIGINT : (event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM);
    if (stopHandler == nullptr)
        return FALSE;
    if (stopHandler (request))
        endForRequest (request);
    // Windows ends the process once this returns from a close, log-off or shut-down event:
    // the renders get the time Windows allows to end at their next block and tidy up.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep (4500);
    return TRUE;
}
} // namespace

int openForReading (const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int openForWriting (const juce::File& file)
{
    return _wopen (file.getFullPathName().toWideCharPointer(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

long long readSome (int descriptor, void* into, std::size_t bytes)
{
    return _read (descriptor, into, (unsigned int) std::min<std::size_t> (bytes, INT_MAX));
}

long long writeSome (int descriptor, const void* from, std::size_t bytes)
{
    return _write (descriptor, from, (unsigned int) std::min<std::size_t> (bytes, INT_MAX));
}

bool seekTo (int descriptor, juce::int64 position)
{
    return _lseeki64 (descriptor, position, SEEK_SET) >= 0;
}

bool syncToDisk (int descriptor)
{
    return _commit (descriptor) == 0;
}

bool closeDescriptor (int descriptor)
{
    return _close (descriptor) == 0;
}

bool isTerminal (int descriptor)
{
    return _isatty (descriptor) != 0;
}

juce::String resolvedPath (const juce::File& file)
{
    const HANDLE h = handleForQuery (file);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    wchar_t path[32768];
    const DWORD length = GetFinalPathNameByHandleW (h, path, (DWORD) std::size (path), FILE_NAME_NORMALIZED);
    CloseHandle (h);
    if (length == 0 || length >= std::size (path))
        return {};
    juce::String resolved (path);
    // \\?\C:\x is C:\x; \\?\UNC\server\share is \\server\share.
    if (resolved.startsWith ("\\\\?\\UNC\\"))
        return "\\\\" + resolved.substring (8);
    return resolved.startsWith ("\\\\?\\") ? resolved.substring (4) : resolved;
}

bool sameFileOnDisk (const juce::File& a, const juce::File& b)
{
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    const HANDLE ha = handleForQuery (a), hb = handleForQuery (b);
    const bool known = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE && GetFileInformationByHandle (ha, &ia)
                       && GetFileInformationByHandle (hb, &ib);
    for (HANDLE h : { ha, hb })
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle (h);
    return known && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh
           && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool isStreamPath (const juce::File& file)
{
    // Pipes and devices live in the device namespace (\\.\pipe\name, \\.\CON); asking them
    // anything by opening them would take a pipe's one connection.
    return file.getFullPathName().startsWith ("\\\\.\\");
}

bool rename (const juce::File& from, const juce::File& to, bool keepExisting)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(), flags))
        return true;
    setErrnoFromLastError();
    return false;
}

void removeFromHandler (const char* path) noexcept
{
    // The console's handler runs on a thread of its own, not as a signal handler.
    static wchar_t wide[32768];
    if (MultiByteToWideChar (CP_UTF8, 0, path, -1, wide, (int) std::size (wide)) > 0)
        DeleteFileW (wide);
}

void useBinaryStandardStreams()
{
    _setmode (standardInputDescriptor, _O_BINARY);
    _setmode (standardOutputDescriptor, _O_BINARY);
}

juce::StringArray commandLineArguments (int argc, char* argv[])
{
    // argv is in the ANSI code page, which cannot hold every name: the wide command line can.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW (GetCommandLineW(), &count);
    juce::StringArray args;
    if (wide == nullptr)
    {
        for (int i = 1; i < argc; ++i)
            args.add (juce::String (argv[i]));
        return args;
    }
    for (int i = 1; i < count; ++i)
        args.add (juce::String (wide[i]));
    LocalFree (wide);
    return args;
}

void installStopHandlers (StopHandler onStop)
{
    stopHandler = onStop;
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
}

void endForRequest (int) noexcept
{
    // What Windows gives a console program Ctrl+C ends.
    ExitProcess ((UINT) 0xC000013AL);
}

void ignoreBrokenPipes() {}
} // namespace render::system
