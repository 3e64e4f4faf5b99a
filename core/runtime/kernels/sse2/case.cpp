// SSE2 case kernels: the shared algorithm of simd/case_simd.inl at 128 bits (8 units).

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/case_simd.inl"
} // namespace ov::sse2
