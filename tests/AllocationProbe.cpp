// Counts heap allocations made on the probing thread, by replacing malloc and operator new
// for the whole test binary (and the plug-in it loads).
#include "AllocationProbe.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool countingAllocations = false;
thread_local const char* onlyFromModule = nullptr;
std::atomic<int> allocationCount { 0 };

// caller: the code that asked for the memory; with a module filter, only calls made from
// code inside that shared object count.
inline void noteAllocation (void* caller)
{
    if (! countingAllocations)
        return;
    if (onlyFromModule != nullptr)
    {
        Dl_info info {};
        if (dladdr (caller, &info) == 0 || info.dli_fname == nullptr || std::strstr (info.dli_fname, onlyFromModule) == nullptr)
            return;
    }
    allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

AllocationProbe::AllocationProbe (const char* moduleFilter)
{
    allocationCount = 0;
    onlyFromModule = moduleFilter;
    countingAllocations = true;
}

AllocationProbe::~AllocationProbe()
{
    countingAllocations = false;
}

int AllocationProbe::count() const
{
    return allocationCount.load();
}

extern "C" void* malloc (size_t n)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t n, size_t size)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t n)
{
    noteAllocation (__builtin_return_address (0));
    return __libc_realloc (p, n);
}
extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (size_t n)
{
    noteAllocation (__builtin_return_address (0));
    if (auto* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (size_t n) { return operator new (n); }
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept { __libc_free (p); }

