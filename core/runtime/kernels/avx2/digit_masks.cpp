// The AVX2 digit masks and looks: simd/digit_masks_simd.inl at 16 units a vector,
// simd/digit_looks_simd.inl at four words a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <bit>

#include <immintrin.h>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
namespace {
// Packs the 16-bit lanes of a, then b, to bytes with unsigned saturation, in order.
inline Vec VPackBytes(Vec a, Vec b)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

// The word operations of simd/digit_looks_simd.inl.
constexpr int64_t WordLanes = 4;
inline Vec WLoadWords(const uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void WStoreWords(uint64_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec WSet64(uint64_t w) { return _mm256_set1_epi64x(int64_t(w)); }
inline Vec WSrl(Vec v, int n) { return _mm256_srl_epi64(v, _mm_cvtsi32_si128(n)); }
inline Vec WSll(Vec v, int n) { return _mm256_sll_epi64(v, _mm_cvtsi32_si128(n)); }
inline Vec WIsZero(Vec v) { return _mm256_cmpeq_epi64(v, _mm256_setzero_si256()); }
inline Vec WIsOnes(Vec v) { return _mm256_cmpeq_epi64(v, _mm256_set1_epi64x(-1)); }
inline unsigned WLaneMask(Vec v) { return unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(v))); }
inline Vec WNextIn(Vec cur, Vec following)
{
    return _mm256_alignr_epi8(_mm256_permute2x128_si256(cur, following, 0x21), cur, 8);
}
inline Vec WPrevIn(Vec preceding, Vec cur)
{
    return _mm256_alignr_epi8(cur, _mm256_permute2x128_si256(preceding, cur, 0x21), 8);
}
}  // namespace
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
#include "core/runtime/kernels/simd/digit_looks_simd.inl"
}  // namespace ov::kernels::avx2
