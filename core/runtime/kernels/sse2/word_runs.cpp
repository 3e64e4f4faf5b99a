// The SSE2 word count: 8 units a step. In a block of ASCII units the word units are a bit
// mask (letters and digits), and a word starts at every set bit whose lower neighbour (the
// unit before, the previous block's last unit for bit 0) is clear; a block holding a unit
// from 0x80 on, and the tail, go unit by unit through the scalar kernel.

#include "core/runtime/kernels/word_runs.h"

#include <immintrin.h>

namespace ov::kernels::sse2 {

namespace {

/// Set bits of an 8-bit mask.
int Bits8(unsigned m)
{
    m = m - ((m >> 1) & 0x55u);
    m = (m & 0x33u) + ((m >> 2) & 0x33u);
    return int((m + (m >> 4)) & 0x0Fu);
}

}  // namespace

int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes)
{
    constexpr long Lanes = 8;
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    int64_t words = 0;
    uint8_t previous = 1;
    const char16_t* p = first;
    for (; last - p >= Lanes; p += Lanes) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) {
            words += ov::kernels::scalar::CountWordRunsFrom(p, p + Lanes, classes, previous);
            continue;
        }
        // Every unit is below 0x80, so the signed compares are the unsigned ones.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x2F)),
                                            _mm_cmpgt_epi16(_mm_set1_epi16(0x3A), v));
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi16(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16(0x60)),
                                             _mm_cmpgt_epi16(_mm_set1_epi16(0x7B), folded));
        const unsigned word = unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_or_si128(digit, letter), zero))) & 0xFFu;
        const unsigned before = ((word << 1) | (previous == 0 ? 1u : 0u)) & 0xFFu;
        words += Bits8(word & ~before);
        previous = (word & 0x80u) ? 0 : 1;
    }
    return words + ov::kernels::scalar::CountWordRunsFrom(p, last, classes, previous);
}

}  // namespace ov::kernels::sse2
