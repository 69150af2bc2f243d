// The kernels for CPUs with AVX2 and FMA; this file alone is compiled with -mavx2 -mfma.
#define QUORVANE_KERNEL_NAMESPACE avx2
#define QUORVANE_KERNEL_NAME "avx2+fma"
#define QUORVANE_KERNEL_GROUPS 2 // runs of 8 samples taken at once: as many as the registers hold
#include "QuorvaneEngine/SimdKernelBodies.h"

namespace quorvane::simd
{
const KernelTable& avx2Table() noexcept { return avx2::table; }
} // namespace quorvane::simd
