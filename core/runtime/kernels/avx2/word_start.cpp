// The AVX2 word-start filter, 16 positions a step: the units of the line and of its lowered
// copy are clamped to 255 and packed into bytes, the sets are looked up with two byte
// shuffles (a row by the low nibble, the bit by the high one), and the masks of the 16
// positions are pulled out of the packed order with bit extracts. Ranges shorter than a
// vector, and the positions after the last whole vector, are filtered by the last vector
// that fits again with the positions already filtered masked off.

#include "core/runtime/kernels/word_start.h"

#include <immintrin.h>

namespace ov::kernels::avx2 {

namespace {

// Bytes set to 0xFF where a byte of packed is in the set (units below 128 only).
inline unsigned InSet(__m256i table, __m256i bits, __m256i low, __m256i high)
{
    const __m256i row = _mm256_shuffle_epi8(table, low);
    const __m256i bit = _mm256_shuffle_epi8(bits, high);
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), _mm256_setzero_si256());
    return ~unsigned(_mm256_movemask_epi8(none));
}

inline __m256i Table(const CUnitSet128& set)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(set.m_abNibble)));
}

// The packed order (per 128-bit half: 8 line units, 8 lowered ones) to positions.
constexpr unsigned LineBytes = 0x00FF00FFu, LowerBytes = 0xFF00FF00u;

}  // namespace

int32_t WordStart(const char16_t* text, const char16_t* lower, int32_t from, int32_t end, bool fromStarts,
                  const CWordStartSets& sets)
{
    constexpr int32_t Lanes = 16;
    if (end - from < Lanes)
        return scalar::WordStart(text, lower, from, end, fromStarts, sets);
    const CUnitSet128& seps = sets.seps;
    const __m256i sepTable = Table(seps), firstTable = Table(sets.first), lowerTable = Table(sets.lowerFirst);
    const __m256i insideTable = Table(sets.inside), lowerInsideTable = Table(sets.lowerInside);
    const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16,
                                          32, 64, char(128), 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i cap = _mm256_set1_epi16(255), nibble = _mm256_set1_epi8(15);
    // Bit i: a word may begin at at + i (by the unit there or the one before) and a first unit
    // stands there, or a first unit of a word that may begin inside a word stands there;
    // after is the word-begin state of the unit before at.
    auto candidates = [&](int32_t at, unsigned after, unsigned& separates) {
        const __m256i t = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + at)), cap);
        const __m256i l = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + at)), cap);
        const __m256i packed = _mm256_packus_epi16(t, l);
        const __m256i low = _mm256_and_si256(packed, nibble);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(packed, 4), nibble);
        const unsigned wide = unsigned(_mm256_movemask_epi8(packed));
        const unsigned sep = InSet(sepTable, bits, low, high) | wide;
        const unsigned starts = (InSet(firstTable, bits, low, high) & LineBytes) |
                                (InSet(lowerTable, bits, low, high) & LowerBytes) | wide;
        separates = unsigned(_pext_u32(sep, LineBytes) | _pext_u32(sep, LowerBytes));
        const unsigned inside = (InSet(insideTable, bits, low, high) & LineBytes) |
                                (InSet(lowerInsideTable, bits, low, high) & LowerBytes);
        const unsigned begins = separates | ((separates << 1) & 0xFFFFu) | after;
        return (begins & unsigned(_pext_u32(starts, LineBytes) | _pext_u32(starts, LowerBytes))) |
               unsigned(_pext_u32(inside, LineBytes) | _pext_u32(inside, LowerBytes));
    };
    unsigned after = fromStarts ? 1u : 0u;
    int32_t s = from;
    for (; s + Lanes <= end; s += Lanes) {
        unsigned separates = 0;
        if (const unsigned mask = candidates(s, after, separates))
            return s + int32_t(__builtin_ctz(mask));
        after = separates >> 15;
    }
    if (s >= end)
        return end;
    const int32_t at = end - Lanes;
    const bool before = SeparatesOrWide(seps, text[at - 1]) || SeparatesOrWide(seps, lower[at - 1]);
    unsigned separates = 0;
    const unsigned mask = candidates(at, before ? 1u : 0u, separates) & ~((1u << (s - at)) - 1u);
    return mask ? at + int32_t(__builtin_ctz(mask)) : end;
}

}  // namespace ov::kernels::avx2
