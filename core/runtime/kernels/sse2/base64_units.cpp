// The SSE2 Base64 of ASCII units: six units (two groups) a step, each unit in its 16-bit
// lane.

#include "core/runtime/kernels/base64_units.h"

#include <immintrin.h>

#include <cstring>

namespace ov::kernels::sse2 {

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    if (count <= 0)
        return 0;
    const int64_t length = (count + 2) / 3 * 4;
    // The lanes of the four characters of a group take (a << left | b >> right) & 63 of the
    // group's units, the shifts done by multiplying; the characters come from the values by
    // adding the offset of their range of the alphabet. Units past count are read as 0.
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i left = _mm_setr_epi16(0, 16, 4, 1, 0, 16, 4, 1);
    const __m128i right = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0);
    const __m128i six = _mm_set1_epi16(63);
    const auto step = [&](int64_t i) {
        const int16_t inside = int16_t(count - i < 0 ? 0 : count - i > 8 ? 8 : count - i);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        v = _mm_and_si128(v, _mm_cmpgt_epi16(_mm_set1_epi16(inside), lanes));
        const __m128i w = _mm_slli_si128(v, 2);  // units 3 to 5 in the high half
        const __m128i a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(w, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
        const __m128i b = _mm_shufflelo_epi16(_mm_shufflehi_epi16(w, _MM_SHUFFLE(2, 2, 1, 0)), _MM_SHUFFLE(3, 3, 2, 1));
        const __m128i values =
            _mm_and_si128(_mm_or_si128(_mm_mullo_epi16(a, left), _mm_mulhi_epu16(b, right)), six);
        // 'A' for 0 to 25, 'a' from 26, '0' from 52, '+' at 62, '/' at 63.
        __m128i offset = _mm_set1_epi16(65);
        offset = _mm_add_epi16(offset, _mm_and_si128(_mm_cmpgt_epi16(values, _mm_set1_epi16(25)), _mm_set1_epi16(6)));
        offset = _mm_sub_epi16(offset, _mm_and_si128(_mm_cmpgt_epi16(values, _mm_set1_epi16(51)), _mm_set1_epi16(75)));
        offset = _mm_sub_epi16(offset, _mm_and_si128(_mm_cmpgt_epi16(values, _mm_set1_epi16(61)), _mm_set1_epi16(15)));
        offset = _mm_add_epi16(offset, _mm_and_si128(_mm_cmpgt_epi16(values, _mm_set1_epi16(62)), _mm_set1_epi16(3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(output + i / 6 * 8), _mm_add_epi16(values, offset));
    };
    // Two steps for any text of up to twelve units, so that short texts take no branch.
    step(0);
    step(6);
    for (int64_t i = 12; i < count; i += 6)
        step(i);
    // The padding over the characters of the zero units of the last group: two "=" from
    // where it starts, the second one past the result when one is needed (or both, when
    // none is).
    const int64_t pad = (3 - count % 3) % 3;
    std::memcpy(output + length - pad, u"==", 2 * sizeof(char16_t));
    return length;
}

}  // namespace ov::kernels::sse2
