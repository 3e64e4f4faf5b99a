// The AVX2 Base64 of ASCII units: simd/base64_units_simd.inl at twelve units (four groups) a
// step, six in each 128-bit half, each unit in its 16-bit lane; a text of up to twelve units,
// most cells, is one step.

#include "core/runtime/kernels/base64_units.h"

#include <immintrin.h>

#include <cstring>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"

namespace {

constexpr int64_t StepUnits = 12;

/// Units i to i + 7 in the low half and i + 6 to i + 13 in the high half, those from count
/// on 0 (only the first six of each half are used), so that the sixteen characters of the
/// step are stored in order.
inline Vec LoadStep(const char16_t* units, int64_t i, int64_t count)
{
    const Vec kept = _mm256_setr_m128i(_mm_set1_epi16(detail::UnitsInside(count, i)),
                                       _mm_set1_epi16(detail::UnitsInside(count, i + 6)));
    const Vec v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 6)));
    const Vec lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    return _mm256_and_si256(v, _mm256_cmpgt_epi16(kept, lanes));
}

/// As the SSE2 step in each half: the lanes of the four characters of a group take
/// (a << left | b >> right) & 63 of the group's units, the shifts done by multiplying.
inline Vec GroupValues(Vec v)
{
    const Vec w = _mm256_slli_si256(v, 2);  // units 3 to 5 of each half in its high quarter
    const Vec a =
        _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
    const Vec b =
        _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 2, 1, 0)), _MM_SHUFFLE(3, 3, 2, 1));
    const Vec left = _mm256_setr_epi16(0, 16, 4, 1, 0, 16, 4, 1, 0, 16, 4, 1, 0, 16, 4, 1);
    const Vec right = _mm256_setr_epi16(1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12,
                                        1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0);
    return _mm256_and_si256(_mm256_or_si256(_mm256_mullo_epi16(a, left), _mm256_mulhi_epu16(b, right)),
                            _mm256_set1_epi16(63));
}

/// The character of every value (0 to 63, one in each 16-bit lane): the value plus the
/// offset of its range of the alphabet, looked up by one byte shuffle from the range's
/// index (0 for 26 to 51, 1 to 10 for the digits, 11 for '+', 12 for '/', 13 for 0 to 25;
/// the high byte of each lane indexes nothing, which the shuffle gives as 0).
inline Vec Base64Characters(Vec values)
{
    const Vec offsets = _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, 71, -4, -4,
                                         -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    Vec index = _mm256_subs_epu8(values, _mm256_set1_epi16(51));
    index = _mm256_or_si256(index, _mm256_and_si256(_mm256_cmpgt_epi16(_mm256_set1_epi16(26), values),
                                                    _mm256_set1_epi16(13)));
    index = _mm256_or_si256(index, _mm256_set1_epi16(int16_t(0x8000)));
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, index));  // bytewise: the offsets are signed
}

}  // namespace

#define OV_BASE64_CHARACTERS_BY_SHUFFLE 1
#include "core/runtime/kernels/simd/base64_units_simd.inl"
#undef OV_BASE64_CHARACTERS_BY_SHUFFLE

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    return Base64AsciiUnitsBySteps(units, count, output);
}

}  // namespace ov::kernels::avx2
