// SSE2 case kernels: 8 ASCII units mapped per step; blocks holding other units go to the
// scalar kernel whole, with one more unit when a surrogate pair straddles the block end.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
namespace {

constexpr long Block = 8;

// Maps [src, src + count) to dst; lo is the first letter of the source case.
void MapCase(const char16_t* src, char16_t* dst, long count, short lo, void (*scalar)(const char16_t*, char16_t*, long))
{
    const __m128i first = _mm_set1_epi16(short(lo - 1)), last = _mm_set1_epi16(short(lo + 26));
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80)), flip = _mm_set1_epi16(0x20);
    long i = 0;
    while (count - i >= Block) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, nonAscii), _mm_setzero_si128())) == 0xFFFF) {
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi16(v, first), _mm_cmpgt_epi16(last, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(v, _mm_and_si128(letters, flip)));
            i += Block;
            continue;
        }
        // Take the next unit too when it completes a pair with the block's last unit (a high
        // surrogate followed by another high one stays alone, as in the scalar walk).
        const char16_t tail = src[i + Block - 1];
        const bool pairAtEdge = tail >= 0xD800 && tail <= 0xDBFF && count - i > Block &&
                                src[i + Block] >= 0xDC00 && src[i + Block] <= 0xDFFF;
        const long n = pairAtEdge ? Block + 1 : Block;
        scalar(src + i, dst + i, n);
        i += n;
    }
    scalar(src + i, dst + i, count - i);
}

} // namespace

void MakeUpperFast(const char16_t* src, char16_t* dst, long count)
{
    MapCase(src, dst, count, 'a', ov::scalar::MakeUpperFast);
}

void MakeLowerFast(const char16_t* src, char16_t* dst, long count)
{
    MapCase(src, dst, count, 'A', ov::scalar::MakeLowerFast);
}

} // namespace ov::sse2
