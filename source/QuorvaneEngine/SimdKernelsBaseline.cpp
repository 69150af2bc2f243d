// The kernels for any x86-64 CPU (SSE2).
#define QUORVANE_KERNEL_NAMESPACE baseline
#define QUORVANE_KERNEL_NAME "baseline"
#define QUORVANE_KERNEL_GROUPS 1 // runs of 8 samples taken at once: as many as the registers hold
#include "QuorvaneEngine/SimdKernelBodies.h"

namespace quorvane::simd
{
const KernelTable& baselineTable() noexcept { return baseline::table; }
} // namespace quorvane::simd
