#include "core/settings/import/detail/hex_pairs.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::detail {
namespace {

// The value of each hexadecimal digit below U+0100; -1 for every other unit.
constexpr auto HexValues = [] {
    std::array<int8_t, 256> values{};
    for (int c = 0; c < 256; ++c)
        values[c] = c >= '0' && c <= '9' ? int8_t(c - '0')
                    : c >= 'a' && c <= 'f' ? int8_t(c - 'a' + 10)
                    : c >= 'A' && c <= 'F' ? int8_t(c - 'A' + 10)
                                           : int8_t(-1);
    return values;
}();

#if defined(__SSE2__)
// Eight pairs: 16 units narrowed to bytes (a unit above U+00FF saturates to FF, no digit),
// each byte turned into its digit value, then pairs joined high nibble first.
bool DecodeEightPairs(const char16_t* text, uint8_t* out, __m128i& sums)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 8));
    const __m128i c = _mm_packus_epi16(a, b);
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, digit),
                                       _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // In each 16-bit lane the low byte is the high nibble (it comes first).
    const __m128i joined = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0xFF)), 4),
                                        _mm_srli_epi16(value, 8));
    const __m128i packed = _mm_packus_epi16(joined, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(packed, _mm_setzero_si128()));
    return true;
}
#endif

}  // namespace

int DecodeHexPair(const char16_t* pair)
{
    // Branch-free: a unit above U+00FF is caught by its high byte.
    const int high = HexValues[pair[0] & 0xFF];
    const int low = HexValues[pair[1] & 0xFF];
    const int wide = (pair[0] | pair[1]) >> 8;
    return ((high << 4) | (low & 15)) | ((high | low) & ~0xFF) | -wide;
}

bool DecodeHexPairsScalar(const char16_t* text, size_t count, uint8_t* out, unsigned& sum)
{
    int bad = 0;  // negative once any pair is not two digits
    for (size_t i = 0; i < count; ++i) {
        const int byte = DecodeHexPair(text + 2 * i);
        bad |= byte;
        out[i] = static_cast<uint8_t>(byte);
        sum += static_cast<uint8_t>(byte);
    }
    return bad >= 0;
}

bool DecodeHexPairs(const char16_t* text, size_t count, uint8_t* out, unsigned& sum)
{
    size_t i = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        if (!DecodeEightPairs(text + 2 * i, out + i, sums))
            return false;
    }
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums));
#endif
    return DecodeHexPairsScalar(text + 2 * i, count - i, out + i, sum);
}

}  // namespace ov::detail
