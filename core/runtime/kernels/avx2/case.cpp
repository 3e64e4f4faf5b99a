// AVX2 case kernels: the shared algorithm of simd/case_simd.inl at 256 bits (16 units).

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/case_simd.inl"
} // namespace ov::avx2
