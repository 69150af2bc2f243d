// The kernels for any x86-64 CPU (SSE2).
#define QUORVANE_KERNEL_NAMESPACE baseline
#define QUORVANE_KERNEL_NAME "baseline"
#include "QuorvaneEngine/SimdKernelBodies.h"

namespace quorvane::simd
{
const KernelTable& baselineTable() noexcept { return baseline::table; }
} // namespace quorvane::simd
