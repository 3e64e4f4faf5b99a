// AVX2 line-break kernels: the shared algorithm of simd/linebreak_simd.inl at
// 256 bits (32 bytes, 16 units) per step.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/linebreak_simd.inl"
} // namespace ov::avx2

// UTF-16 finders without a shared SSE2 form: big-endian units and the NUL-recording
// searches, 16 units per step; tails go to the scalar kernels.
namespace ov::avx2 {
namespace {

unsigned UnitMask(__m256i v, __m256i a, __m256i b)
{
    return unsigned(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(v, a), _mm256_cmpeq_epi16(v, b))));
}

template <short TCr, short TLf>
const char16_t* FindUnits(const char16_t* first, const char16_t* last)
{
    const __m256i cr = _mm256_set1_epi16(TCr), lf = _mm256_set1_epi16(TLf);
    const char16_t* p = first;
    for (; last - p >= 16; p += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (const unsigned m = UnitMask(v, cr, lf))
            return p + __builtin_ctz(m) / 2;
    }
    return nullptr;
}

template <short TCr, short TLf>
const char16_t* FindUnitsNul(const char16_t*& p, const char16_t* last, const char16_t*& firstNul, bool& decided)
{
    const __m256i cr = _mm256_set1_epi16(TCr), lf = _mm256_set1_epi16(TLf), zero = _mm256_setzero_si256();
    decided = true;
    for (; last - p >= 16; p += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const unsigned br = UnitMask(v, cr, lf);
        const unsigned nul = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, zero)));
        if (!(br | nul))
            continue;
        if (br && (!nul || __builtin_ctz(br) < __builtin_ctz(nul)))
            return p + __builtin_ctz(br) / 2;
        firstNul = p + __builtin_ctz(nul) / 2;
        return nullptr;
    }
    decided = false;
    return nullptr;
}

}  // namespace

const char16_t* NextCrLfW_BE(const char16_t* first, const char16_t* last)
{
    const char16_t* p = first;
    if (last - p >= 16) {
        if (const char16_t* r = FindUnits<0x0D00, 0x0A00>(p, last))
            return r;
        p += (last - p) / 16 * 16;
    }
    return ov::scalar::NextCrLfW_BE(p, last);
}

const char16_t* NextCrLfNullW(const char16_t* first, const char16_t* last, const char16_t*& firstNul)
{
    if (firstNul)
        return first < last ? NextCrLfW(first, last) : nullptr;
    const char16_t* p = first;
    bool decided = false;
    const char16_t* r = FindUnitsNul<0x000D, 0x000A>(p, last, firstNul, decided);
    if (!decided)
        return ov::scalar::NextCrLfNullW(p, last, firstNul);
    return r ? r : NextCrLfW(firstNul, last);
}

const char16_t* NextCrLfNullW_BE(const char16_t* first, const char16_t* last, const char16_t*& firstNul)
{
    if (firstNul)
        return first < last ? NextCrLfW_BE(first, last) : nullptr;
    const char16_t* p = first;
    bool decided = false;
    const char16_t* r = FindUnitsNul<0x0D00, 0x0A00>(p, last, firstNul, decided);
    if (!decided)
        return ov::scalar::NextCrLfNullW_BE(p, last, firstNul);
    return r ? r : NextCrLfW_BE(firstNul, last);
}

}  // namespace ov::avx2
