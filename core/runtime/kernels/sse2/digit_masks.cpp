// The SSE2 digit masks: simd/digit_masks_simd.inl at 8 units a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <immintrin.h>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
}  // namespace ov::kernels::sse2
