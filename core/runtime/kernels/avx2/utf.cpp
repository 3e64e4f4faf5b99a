// AVX2 UTF kernels: UTF-16 to UTF-8 by expanding 4 units to 32-bit lanes and packing them
// with one table shuffle; the first byte >= 0x80 32 bytes per step.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
namespace {

// Shuffle that packs the UTF-8 bytes of 4 units (each in a 32-bit lane, lead byte first)
// given their lengths (2 bits each: 0 one byte, 1 two, 2 three), and the packed length.
struct CPackEntry {
    alignas(16) unsigned char shuffle[16];
    unsigned char len;
};
struct CPackTable {
    CPackEntry e[256];
};

constexpr CPackTable MakePackTable()
{
    CPackTable t{};
    for (int idx = 0; idx < 256; ++idx) {
        int out = 0;
        for (int j = 0; j < 4; ++j) {
            int n = ((idx >> (2 * j)) & 3) + 1;
            n = n > 3 ? 3 : n;
            for (int b = 0; b < n; ++b)
                t.e[idx].shuffle[out++] = static_cast<unsigned char>(4 * j + b);
        }
        t.e[idx].len = static_cast<unsigned char>(out);
        for (int k = out; k < 16; ++k)
            t.e[idx].shuffle[k] = 0x80;
    }
    return t;
}

constexpr CPackTable PackTable = MakePackTable();

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// 8 units, none a surrogate and at least one >= 0x80: writes 16-byte blocks at d (only the
// packed bytes count) and returns the bytes of the 8 units.
long Pack8(__m128i units, char* d)
{
    const __m256i u = _mm256_cvtepu16_epi32(units);
    const __m256i one = u;
    const __m256i two = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(0x80C0), _mm256_srli_epi32(u, 6)),
        _mm256_slli_epi32(_mm256_and_si256(u, _mm256_set1_epi32(0x3F)), 8));
    const __m256i three = _mm256_or_si256(
        _mm256_or_si256(_mm256_set1_epi32(0x8080E0), _mm256_srli_epi32(u, 12)),
        _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(u, 6), _mm256_set1_epi32(0x3F)), 8),
                        _mm256_slli_epi32(_mm256_and_si256(u, _mm256_set1_epi32(0x3F)), 16)));
    const __m256i ge80 = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7F));
    const __m256i ge800 = _mm256_cmpgt_epi32(u, _mm256_set1_epi32(0x7FF));
    const __m256i bytes = _mm256_blendv_epi8(_mm256_blendv_epi8(one, two, ge80), three, ge800);
    const unsigned m80 = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(ge80)));
    const unsigned m800 = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(ge800)));
    const unsigned codes = _pdep_u32(m80, 0x5555) + _pdep_u32(m800, 0x5555);
    const CPackEntry& lo = PackTable.e[codes & 0xFF];
    const CPackEntry& hi = PackTable.e[codes >> 8];
    const __m128i packedLo = _mm_shuffle_epi8(_mm256_castsi256_si128(bytes), _mm_load_si128(reinterpret_cast<const __m128i*>(lo.shuffle)));
    const __m128i packedHi = _mm_shuffle_epi8(_mm256_extracti128_si256(bytes, 1), _mm_load_si128(reinterpret_cast<const __m128i*>(hi.shuffle)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packedLo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + lo.len), packedHi);
    return long(lo.len) + hi.len;
}

} // namespace

long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst)
{
    char* d = dst;
    long i = 0;
    while (count - i >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if (_mm_testz_si128(v, _mm_set1_epi16(short(0xFF80)))) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            d += 8, i += 8;
            continue;
        }
        const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xF800))),
                                                  _mm_set1_epi16(short(0xD800)));
        // 16-byte stores stay within 3 bytes per unit while 20 or more units remain.
        if (count - i >= 20 && _mm_testz_si128(surrogate, surrogate)) {
            d += Pack8(v, d);
            i += 8;
            continue;
        }
        // Surrogates: the scalar kernel takes up to 32 units at once (results do not depend
        // on where the range is cut, as long as no pair is split).
        long n = count - i < 32 ? count - i : 32;
        if (IsHigh(src[i + n - 1]) && i + n < count && IsLow(src[i + n]))
            ++n;
        d += ov::scalar::Utf16ToUtf8_unbound(src + i, n, d);
        i += n;
    }
    d += ov::scalar::Utf16ToUtf8_unbound(src + i, count - i, d);
    return d - dst;
}

const char* NextChar80OrAbove(const char* p, long len)
{
    if (len < 32)
        return ov::scalar::NextChar80OrAbove(p, len);
    auto load = [](const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
    long i = 0;
    for (; len - i >= 128; i += 128) {
        const __m256i o = _mm256_or_si256(_mm256_or_si256(load(p + i), load(p + i + 32)),
                                          _mm256_or_si256(load(p + i + 64), load(p + i + 96)));
        if (_mm256_movemask_epi8(o))
            break;
    }
    for (; len - i >= 32; i += 32)
        if (unsigned m = unsigned(_mm256_movemask_epi8(load(p + i))))
            return p + i + _tzcnt_u32(m);
    if (i == len)
        return nullptr;
    const unsigned m = unsigned(_mm256_movemask_epi8(load(p + len - 32))) >> (32 - (len - i));
    return m ? p + i + _tzcnt_u32(m) : nullptr;
}

} // namespace ov::avx2
