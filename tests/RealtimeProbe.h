// Catches allocations, locks and system calls on the audio thread during a test.
#pragma once

// Counts what the current thread does that real-time code must not: heap allocations, mutex
// locks and blocking or I/O system calls, while the probe exists. With a module name, only
// calls made by code inside that shared object count (a loaded plug-in, not its host).
// Sanitizer builds cannot replace these functions; there the probe is not available and
// the tests that need it skip.
class RealtimeProbe
{
public:
    explicit RealtimeProbe (const char* moduleFilter = nullptr);
    ~RealtimeProbe();

    static bool available();
    int allocations() const;
    int locks() const;
    int systemCalls() const;
};
