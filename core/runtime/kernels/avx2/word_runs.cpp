// The AVX2 word count: 16 units a step, as the SSE2 kernel (a word starts at every word unit
// of an all-ASCII block whose unit before is no word unit) on the byte mask of the compares,
// two bits a unit of which the even one is kept; other blocks and the tail go unit by unit
// through the scalar kernel.

#include "core/runtime/kernels/word_runs.h"

#include <immintrin.h>

namespace ov::kernels::avx2 {

int64_t CountWordRuns(const char16_t* first, const char16_t* last, const uint8_t* classes)
{
    constexpr long Lanes = 16;
    const __m256i high = _mm256_set1_epi16(short(0xFF80));
    int64_t words = 0;
    uint8_t previous = 1;
    const char16_t* p = first;
    for (; last - p >= Lanes; p += Lanes) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (!_mm256_testz_si256(v, high)) {
            words += ov::kernels::scalar::CountWordRunsFrom(p, p + Lanes, classes, previous);
            continue;
        }
        // Every unit is below 0x80, so the signed compares are the unsigned ones.
        const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi16(v, _mm256_set1_epi16(0x2F)),
                                               _mm256_cmpgt_epi16(_mm256_set1_epi16(0x3A), v));
        const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi16(0x20));
        const __m256i letter = _mm256_and_si256(_mm256_cmpgt_epi16(folded, _mm256_set1_epi16(0x60)),
                                                _mm256_cmpgt_epi16(_mm256_set1_epi16(0x7B), folded));
        const uint32_t word = uint32_t(_mm256_movemask_epi8(_mm256_or_si256(digit, letter))) & 0x55555555u;
        const uint32_t before = (word << 2) | (previous == 0 ? 1u : 0u);
        words += __builtin_popcount(word & ~before);
        previous = (word & 0x40000000u) ? 0 : 1;
    }
    return words + ov::kernels::scalar::CountWordRunsFrom(p, last, classes, previous);
}

}  // namespace ov::kernels::avx2
