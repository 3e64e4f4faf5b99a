// AVX2 line-break kernels: the shared algorithm of simd/linebreak_simd.inl at
// 256 bits (32 bytes, 16 units) per step.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/linebreak_simd.inl"
} // namespace ov::avx2
