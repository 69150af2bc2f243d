#pragma once

// Counts the heap allocations the current thread makes while the probe exists; with a
// module name, only those requested by code inside that shared object (a loaded plug-in).
class AllocationProbe
{
public:
    explicit AllocationProbe (const char* moduleFilter = nullptr);
    ~AllocationProbe();
    int count() const;
};
