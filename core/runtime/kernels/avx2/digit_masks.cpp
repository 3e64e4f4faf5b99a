// The AVX2 digit masks: simd/digit_masks_simd.inl at 16 units a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <immintrin.h>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
namespace {
// Packs the 16-bit lanes of a, then b, to bytes with unsigned saturation, in order.
inline Vec VPackBytes(Vec a, Vec b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}
}  // namespace
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
}  // namespace ov::kernels::avx2
