// The SSE2 digit masks: simd/digit_masks_simd.inl at 8 units a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <immintrin.h>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
namespace {
// Packs the 16-bit lanes of a, then b, to bytes with unsigned saturation, in order.
inline Vec VPackBytes(Vec a, Vec b)
{
    return _mm_packus_epi16(a, b);
}
}  // namespace
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
}  // namespace ov::kernels::sse2
