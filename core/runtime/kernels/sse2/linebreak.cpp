// SSE2 line-break kernels: the shared algorithm of simd/linebreak_simd.inl at
// 128 bits (16 bytes, 8 units) per step.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/linebreak_simd.inl"
} // namespace ov::sse2
