// The kernels for CPUs with AVX2 and FMA; this file alone is compiled with -mavx2 -mfma.
#define QUORVANE_KERNEL_NAMESPACE avx2
#define QUORVANE_KERNEL_NAME "avx2+fma"
#include "QuorvaneEngine/SimdKernelBodies.h"

namespace quorvane::simd
{
const KernelTable& avx2Table() noexcept { return avx2::table; }
} // namespace quorvane::simd
