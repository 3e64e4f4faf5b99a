// SSE2 finders, counters and substring searches: 16 bytes (8 units) per step.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
namespace {

__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Byte mask of the lanes equal to the unit (bytes: one bit per byte; units: two bits per unit).
unsigned Eq(const char* p, __m128i c)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p), c)));
}
unsigned Eq(const char16_t* p, __m128i c)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(Load(p), c)));
}
__m128i CmpEq(const char* p, __m128i c)
{
    return _mm_cmpeq_epi8(Load(p), c);
}
__m128i CmpEq(const char16_t* p, __m128i c)
{
    return _mm_cmpeq_epi16(Load(p), c);
}
__m128i Splat(char c) { return _mm_set1_epi8(c); }
__m128i Splat(char16_t c) { return _mm_set1_epi16(short(c)); }

// Bits of start positions, one per unit: keep one bit of each unit's pair.
unsigned Starts(unsigned mask, char) { return mask; }
unsigned Starts(unsigned mask, char16_t) { return mask & 0x5555u; }

template <typename T>
bool MatchRest(const T* p, const T* pat, const T* alt, int patLen)
{
    for (int i = 1; i < patLen - 1; ++i)
        if (p[i] != pat[i] && (!alt || p[i] != alt[i]))
            return false;
    return true;
}

// Candidate starts have the pattern's first and last unit (either case form); they are
// verified in position order, so the result is the leftmost match.
template <typename T>
const T* FindVector(const T* first, const T* last, const T* pat, int patLen, const T* alt,
                    const T* (*scalar)(const T*, const T*, const T*, int, const T*))
{
    constexpr long Lanes = 16 / sizeof(T);
    if (patLen <= 0 || first >= last)
        return nullptr;
    const __m128i f0 = Splat(pat[0]), f1 = Splat(alt ? alt[0] : pat[0]);
    const __m128i l0 = Splat(pat[patLen - 1]), l1 = Splat(alt ? alt[patLen - 1] : pat[patLen - 1]);
    const T* p = first;
    for (; last - p >= Lanes + patLen - 1; p += Lanes) {
        unsigned m = (Eq(p, f0) | Eq(p, f1)) & (Eq(p + patLen - 1, l0) | Eq(p + patLen - 1, l1));
        for (m = Starts(m, T()); m; m &= m - 1) {
            const T* at = p + __builtin_ctz(m) / sizeof(T);
            if (MatchRest(at, pat, alt, patLen))
                return at;
        }
    }
    return scalar(p, last, pat, patLen, alt);
}

const char16_t* ScalarW(const char16_t* f, const char16_t* l, const char16_t* pat, int n, const char16_t* alt)
{
    return alt ? ov::scalar::wmemstr_ic(f, l, pat, n, alt) : ov::scalar::wmemstr(f, l, pat, n);
}
const char* ScalarA(const char* f, const char* l, const char* pat, int n, const char* alt)
{
    return alt ? ov::scalar::memstr_sbcs_ic(f, l, pat, n, alt) : ov::scalar::memstr_sbcs(f, l, pat, n);
}

template <typename T>
const T* FindUnit(const T* p, T ch, long count)
{
    constexpr long Lanes = 16 / sizeof(T);
    const __m128i c = Splat(ch);
    if (count < Lanes) {
        for (long i = 0; i < count; ++i)
            if (p[i] == ch)
                return p + i;
        return nullptr;
    }
    if (unsigned m = Eq(p, c))  // short distances end in the first block
        return p + __builtin_ctz(m) / sizeof(T);
    long i = Lanes;
    for (; count - i >= 4 * Lanes; i += 4 * Lanes) {
        const __m128i a = CmpEq(p + i, c), b = CmpEq(p + i + Lanes, c);
        const __m128i d = CmpEq(p + i + 2 * Lanes, c), e = CmpEq(p + i + 3 * Lanes, c);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(d, e))))
            break;
    }
    for (; count - i >= Lanes; i += Lanes)
        if (unsigned m = Eq(p + i, c))
            return p + i + __builtin_ctz(m) / sizeof(T);
    if (i == count)
        return nullptr;
    // The last block overlaps units already known not to match.
    const unsigned m = Eq(p + count - Lanes, c) >> ((Lanes - (count - i)) * sizeof(T));
    return m ? p + i + __builtin_ctz(m) / sizeof(T) : nullptr;
}

} // namespace

const char* memchr_fast(const char* p, char ch, unsigned long len)
{
    return FindUnit(p, ch, long(len));
}

const char16_t* wmemchr_fast(const char16_t* p, char16_t ch, unsigned long count)
{
    return long(count) > 0 ? FindUnit(p, ch, long(count)) : nullptr;
}

unsigned CountCharA(const char* first, const char* last, char ch)
{
    const __m128i c = _mm_set1_epi8(ch);
    unsigned total = 0;
    const char* p = first;
    while (last - p >= 16) {
        // 8-bit lane counters for up to 255 blocks, then summed.
        __m128i acc = _mm_setzero_si128();
        for (int n = 0; n < 255 && last - p >= 16; ++n, p += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(Load(p), c));
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        total += unsigned(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
    return total + ov::scalar::CountCharA(p, last, ch);
}

unsigned CountCharW(const char16_t* first, const char16_t* last, char16_t ch)
{
    const __m128i c = _mm_set1_epi16(short(ch));
    unsigned total = 0;
    const char16_t* p = first;
    while (last - p >= 8) {
        // 16-bit lane counters for up to 65,535 blocks, then summed.
        __m128i acc = _mm_setzero_si128();
        for (int n = 0; n < 65535 && last - p >= 8; ++n, p += 8)
            acc = _mm_sub_epi16(acc, _mm_cmpeq_epi16(Load(p), c));
        const __m128i lo = _mm_unpacklo_epi16(acc, _mm_setzero_si128());
        const __m128i hi = _mm_unpackhi_epi16(acc, _mm_setzero_si128());
        __m128i s = _mm_add_epi32(lo, hi);
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
        total += unsigned(_mm_cvtsi128_si32(s));
    }
    return total + ov::scalar::CountCharW(p, last, ch);
}

const char16_t* wmemstr(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen)
{
    return FindVector<char16_t>(first, last, pat, patLen, nullptr, ScalarW);
}

const char16_t* wmemstr_ic(const char16_t* first, const char16_t* last, const char16_t* pat, int patLen,
                           const char16_t* patAlt)
{
    return FindVector<char16_t>(first, last, pat, patLen, patAlt, ScalarW);
}

const char* memstr_sbcs(const char* first, const char* last, const char* pat, int patLen)
{
    return FindVector<char>(first, last, pat, patLen, nullptr, ScalarA);
}

const char* memstr_sbcs_ic(const char* first, const char* last, const char* pat, int patLen, const char* patAlt)
{
    return FindVector<char>(first, last, pat, patLen, patAlt, ScalarA);
}

} // namespace ov::sse2
