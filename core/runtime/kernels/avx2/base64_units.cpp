// The AVX2 Base64 of ASCII units: twelve units (four groups) a step, six in each 128-bit
// half, each unit in its 16-bit lane; a text of up to twelve units, most cells, is one step.

#include "core/runtime/kernels/base64_units.h"

#include <immintrin.h>

#include <cstring>

namespace ov::kernels::avx2 {

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    if (count <= 0)
        return 0;
    const int64_t length = (count + 2) / 3 * 4;
    // As the SSE2 step in each half: the lanes of the four characters of a group take
    // (a << left | b >> right) & 63 of the group's units, the shifts done by multiplying;
    // the characters come from the values by adding the offset of their range of the
    // alphabet. Units past count are read as 0. The low half holds units i to i + 5, the
    // high half units i + 6 to i + 11, so the sixteen characters are stored in order.
    const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i left = _mm256_setr_epi16(0, 16, 4, 1, 0, 16, 4, 1, 0, 16, 4, 1, 0, 16, 4, 1);
    const __m256i right = _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0, 1 << 14,
                                            1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0);
    const __m256i six = _mm256_set1_epi16(63);
    const auto inside = [&](int64_t i) {
        return int16_t(count - i < 0 ? 0 : count - i > 8 ? 8 : count - i);
    };
    const auto step = [&](int64_t i) {
        const __m256i kept = _mm256_setr_m128i(_mm_set1_epi16(inside(i)), _mm_set1_epi16(inside(i + 6)));
        __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 6)));
        v = _mm256_and_si256(v, _mm256_cmpgt_epi16(kept, lanes));
        const __m256i w = _mm256_slli_si256(v, 2);  // units 3 to 5 of each half in its high quarter
        const __m256i a =
            _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
        const __m256i b =
            _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 2, 1, 0)), _MM_SHUFFLE(3, 3, 2, 1));
        const __m256i values =
            _mm256_and_si256(_mm256_or_si256(_mm256_mullo_epi16(a, left), _mm256_mulhi_epu16(b, right)), six);
        // 'A' for 0 to 25, 'a' from 26, '0' from 52, '+' at 62, '/' at 63.
        __m256i offset = _mm256_set1_epi16(65);
        offset = _mm256_add_epi16(
            offset, _mm256_and_si256(_mm256_cmpgt_epi16(values, _mm256_set1_epi16(25)), _mm256_set1_epi16(6)));
        offset = _mm256_sub_epi16(
            offset, _mm256_and_si256(_mm256_cmpgt_epi16(values, _mm256_set1_epi16(51)), _mm256_set1_epi16(75)));
        offset = _mm256_sub_epi16(
            offset, _mm256_and_si256(_mm256_cmpgt_epi16(values, _mm256_set1_epi16(61)), _mm256_set1_epi16(15)));
        offset = _mm256_add_epi16(
            offset, _mm256_and_si256(_mm256_cmpgt_epi16(values, _mm256_set1_epi16(62)), _mm256_set1_epi16(3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + i / 12 * 16), _mm256_add_epi16(values, offset));
    };
    for (int64_t i = 0; i < count; i += 12)
        step(i);
    // The padding over the characters of the zero units of the last group: two "=" from
    // where it starts, the second one past the result when one is needed (or both, when
    // none is).
    const int64_t pad = (3 - count % 3) % 3;
    std::memcpy(output + length - pad, u"==", 2 * sizeof(char16_t));
    return length;
}

}  // namespace ov::kernels::avx2
