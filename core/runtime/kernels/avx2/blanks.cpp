// AVX2 blank kernels: the run of blanks at either end of a text found 16 units a step
// (long indentation, blank-padded fixed-width cells); the tails and the unindent walk,
// which stops after one tab width, are the scalar kernels'.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

#include <cstring>

namespace ov::avx2 {

namespace {

/// Bit pairs of the 16 units at p that are not blanks (two mask bits a unit).
uint32_t NonBlankMask(const char16_t* p)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i blank = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x20)), _mm256_cmpeq_epi16(v, _mm256_set1_epi16(9))),
        _mm256_cmpeq_epi16(v, _mm256_set1_epi16(0x3000)));
    return ~uint32_t(_mm256_movemask_epi8(blank));
}

const char16_t* SkipBlanksVector(const char16_t* begin, const char16_t* end)
{
    while (end - begin >= 16) {
        if (const uint32_t mask = NonBlankMask(begin))
            return begin + __builtin_ctz(mask) / 2;
        begin += 16;
    }
    return ov::scalar::SkipBlanks(begin, end);
}

const char16_t* SkipBlanksBackVector(const char16_t* begin, const char16_t* end)
{
    while (end - begin >= 16) {
        if (const uint32_t mask = NonBlankMask(end - 16))
            return end - 16 + (31 - __builtin_clz(mask)) / 2 + 1;
        end -= 16;
    }
    return ov::scalar::SkipBlanksBack(begin, end);
}

}  // namespace

bool TrimRightBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long, int32_t* length)
{
    const char16_t* kept = SkipBlanksBackVector(begin, end);
    if (kept == end)
        return false;
    std::memmove(dst, begin, size_t(kept - begin) * sizeof(char16_t));
    *length = int32_t(kept - begin);
    return true;
}

bool TrimLeftBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long, int32_t* length)
{
    const char16_t* from = SkipBlanksVector(begin, end);
    if (from == begin)
        return false;
    std::memmove(dst, from, size_t(end - from) * sizeof(char16_t));
    *length = int32_t(end - from);
    return true;
}

}  // namespace ov::avx2
