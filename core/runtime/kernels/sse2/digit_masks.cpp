// The SSE2 digit masks and looks: simd/digit_masks_simd.inl at 8 units a vector,
// simd/digit_looks_simd.inl at two words a vector.

#include "core/runtime/kernels/digit_masks.h"

#include <bit>

#include <immintrin.h>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
namespace {
// Packs the 16-bit lanes of a, then b, to bytes with unsigned saturation, in order.
inline Vec VPackBytes(Vec a, Vec b)
{
    return _mm_packus_epi16(a, b);
}

// The word operations of simd/digit_looks_simd.inl (SSE2 has no 64-bit compare: two 32-bit
// halves equal).
constexpr int64_t WordLanes = 2;
inline Vec WLoadWords(const uint64_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void WStoreWords(uint64_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec WSet64(uint64_t w) { return _mm_set1_epi64x(int64_t(w)); }
inline Vec WSrl(Vec v, int n) { return _mm_srl_epi64(v, _mm_cvtsi32_si128(n)); }
inline Vec WSll(Vec v, int n) { return _mm_sll_epi64(v, _mm_cvtsi32_si128(n)); }
inline Vec WCmpEq64(Vec a, Vec b)
{
    const Vec halves = _mm_cmpeq_epi32(a, b);
    return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline Vec WIsZero(Vec v) { return WCmpEq64(v, _mm_setzero_si128()); }
inline Vec WIsOnes(Vec v) { return WCmpEq64(v, _mm_set1_epi64x(-1)); }
inline unsigned WLaneMask(Vec v) { return unsigned(_mm_movemask_pd(_mm_castsi128_pd(v))); }
inline Vec WNextIn(Vec cur, Vec following)
{
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(cur), _mm_castsi128_pd(following), 1));
}
inline Vec WPrevIn(Vec preceding, Vec cur)
{
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(preceding), _mm_castsi128_pd(cur), 1));
}
}  // namespace
#include "core/runtime/kernels/simd/digit_masks_simd.inl"
#include "core/runtime/kernels/simd/digit_looks_simd.inl"
}  // namespace ov::kernels::sse2
