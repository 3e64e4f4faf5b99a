// SSE2 UTF kernels: 8 ASCII units narrowed per step, the first byte >= 0x80 16 bytes per step.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
namespace {

__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

bool AllBelow80(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}

} // namespace

long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst)
{
    char* d = dst;
    long i = 0;
    while (count - i >= 8) {
        const __m128i v = Load(src + i);
        if (AllBelow80(v)) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            d += 8, i += 8;
            continue;
        }
        // Mixed block: the scalar kernel, with the ninth unit when the eighth starts a pair.
        long n = 8;
        if (src[i + 7] >= 0xD800 && src[i + 7] <= 0xDBFF && i + 8 < count && src[i + 8] >= 0xDC00 &&
            src[i + 8] <= 0xDFFF)
            n = 9;
        d += ov::scalar::Utf16ToUtf8_unbound(src + i, n, d);
        i += n;
    }
    d += ov::scalar::Utf16ToUtf8_unbound(src + i, count - i, d);
    return d - dst;
}

const char* NextChar80OrAbove(const char* p, long len)
{
    if (len < 16)
        return ov::scalar::NextChar80OrAbove(p, len);
    long i = 0;
    for (; len - i >= 64; i += 64) {
        const __m128i a = Load(p + i), b = Load(p + i + 16), c = Load(p + i + 32), e = Load(p + i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e))))
            break;
    }
    for (; len - i >= 16; i += 16)
        if (unsigned m = unsigned(_mm_movemask_epi8(Load(p + i))))
            return p + i + __builtin_ctz(m);
    if (i == len)
        return nullptr;
    // The last block overlaps bytes already known to be below 0x80.
    const unsigned m = unsigned(_mm_movemask_epi8(Load(p + len - 16))) >> (16 - (len - i));
    return m ? p + i + __builtin_ctz(m) : nullptr;
}

} // namespace ov::sse2
