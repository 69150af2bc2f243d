// Chooses the kernel table once, at load, from what the CPU reports.
#include "QuorvaneEngine/SimdKernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quorvane::simd
{
const KernelTable& baselineTable() noexcept;
const KernelTable& avx2Table() noexcept;

namespace
{
bool cpuHasAvx2AndFma() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

const KernelTable* chooseAtLoad() noexcept
{
    const char* forced = std::getenv ("QUORVANE_SIMD");
    if (forced != nullptr && std::strcmp (forced, "baseline") == 0)
        return &baselineTable();
    return cpuHasAvx2AndFma() ? &avx2Table() : &baselineTable();
}

// A function-local static, so the choice exists before any caller, whatever the load order.
std::atomic<const KernelTable*>& active() noexcept
{
    static std::atomic<const KernelTable*> table { chooseAtLoad() };
    return table;
}
} // namespace

const KernelTable& kernels() noexcept
{
    return *active().load (std::memory_order_relaxed);
}

const KernelTable& baselineKernels() noexcept
{
    return baselineTable();
}

const KernelTable* wideKernels() noexcept
{
    return cpuHasAvx2AndFma() ? &avx2Table() : nullptr;
}

void useBaselineKernels (bool baseline) noexcept
{
    active().store (baseline || ! cpuHasAvx2AndFma() ? &baselineTable() : &avx2Table(), std::memory_order_relaxed);
}
} // namespace quorvane::simd
