// The AVX2 digit masks: simd/digit_masks_simd.inl at 16 units a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <immintrin.h>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
}  // namespace ov::kernels::avx2
