// The SSE2 Base64 of ASCII units: simd/base64_units_simd.inl at six units (two groups) a
// step, each unit in its 16-bit lane.

#include "core/runtime/kernels/base64_units.h"

#include <immintrin.h>

#include <cstring>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"

namespace {

constexpr int64_t StepUnits = 6;

/// Units i to i + 7 in their lanes, those from count on 0 (only the first six are used).
inline Vec LoadStep(const char16_t* units, int64_t i, int64_t count)
{
    const int16_t inside = detail::UnitsInside(count, i);
    const Vec v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    return _mm_and_si128(v, _mm_cmpgt_epi16(_mm_set1_epi16(inside), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)));
}

/// The lanes of the four characters of a group take (a << left | b >> right) & 63 of the
/// group's units, the shifts done by multiplying.
inline Vec GroupValues(Vec v)
{
    const Vec w = _mm_slli_si128(v, 2);  // units 3 to 5 in the high half
    const Vec a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(w, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
    const Vec b = _mm_shufflelo_epi16(_mm_shufflehi_epi16(w, _MM_SHUFFLE(2, 2, 1, 0)), _MM_SHUFFLE(3, 3, 2, 1));
    const Vec left = _mm_setr_epi16(0, 16, 4, 1, 0, 16, 4, 1);
    const Vec right = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 0, 1 << 14, 1 << 12, 1 << 10, 0);
    return _mm_and_si128(_mm_or_si128(_mm_mullo_epi16(a, left), _mm_mulhi_epu16(b, right)), _mm_set1_epi16(63));
}

}  // namespace

#include "core/runtime/kernels/simd/base64_units_simd.inl"

int64_t Base64AsciiUnits(const char16_t* units, int64_t count, char16_t* output)
{
    return Base64AsciiUnitsBySteps(units, count, output);
}

#include "core/runtime/kernels/simd/base64_cells_simd.inl"

int64_t Base64AsciiCells(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t first, int32_t last,
                         char16_t* output)
{
    return Base64AsciiCellsWalk(line, n, sep, quote, first, last, output);
}

int32_t CellsAtUnit(const char16_t* line, int32_t n, char16_t sep, char16_t quote, int32_t most, CBeginEnd* bounds)
{
    return CellsAtUnitWalk(line, n, sep, quote, most, bounds);
}

}  // namespace ov::kernels::sse2
