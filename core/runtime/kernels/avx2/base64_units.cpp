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

/// The lanes a step keeps when c units (0 to 14) lie from its first on: lane j of the low
/// half while j < c, lane j of the high half while 6 + j < c.
struct CStepLanes {
    alignas(32) uint16_t m_lanes[15][16];
};
constexpr CStepLanes MakeStepLanes()
{
    CStepLanes t{};
    for (int c = 0; c < 15; ++c)
        for (int j = 0; j < 8; ++j) {
            t.m_lanes[c][j] = j < c ? 0xFFFF : 0;
            t.m_lanes[c][8 + j] = 6 + j < c ? 0xFFFF : 0;
        }
    return t;
}
constexpr CStepLanes StepLanes = MakeStepLanes();

/// Units i to i + 7 in the low half and i + 6 to i + 13 in the high half, those from count
/// on 0 (only the first six of each half are used), so that the sixteen characters of the
/// step are stored in order.
[[gnu::always_inline]] inline Vec LoadStep(const char16_t* units, int64_t i, int64_t count)
{
    const int64_t inside = count - i < 0 ? 0 : count - i > 14 ? 14 : count - i;
    const Vec kept = _mm256_load_si256(reinterpret_cast<const __m256i*>(StepLanes.m_lanes[inside]));
    const Vec v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 6)));
    return _mm256_and_si256(v, kept);
}

/// The constant vectors of a step, read from memory: built from immediates they took two
/// instructions each and were rebuilt for every cell of a line.
struct CStepConstants {
    alignas(32) int16_t left[16], right[16], low6[16], above51[16], below26[16], range0[16], noIndex[16];
    alignas(32) int8_t offsets[32];
};
constexpr CStepConstants MakeStepConstants()
{
    CStepConstants c{};
    constexpr int16_t Left[4] = {0, 16, 4, 1}, Right[4] = {1 << 14, 1 << 12, 1 << 10, 0};
    constexpr int8_t Offsets[16] = {71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0};
    for (int i = 0; i < 16; ++i) {
        c.left[i] = Left[i % 4];
        c.right[i] = Right[i % 4];
        c.low6[i] = 63;
        c.above51[i] = 51;
        c.below26[i] = 26;
        c.range0[i] = 13;
        c.noIndex[i] = int16_t(0x8000);
    }
    for (int i = 0; i < 32; ++i)
        c.offsets[i] = Offsets[i % 16];
    return c;
}
constexpr CStepConstants StepConstants = MakeStepConstants();

template <typename T>
[[gnu::always_inline]] inline Vec Constant(const T (&c)[32 / sizeof(T)])
{
    Vec v = _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
    asm("" : "+x"(v));  // keeps the compiler from rebuilding the value from immediates
    return v;
}

/// As the SSE2 step in each half: the lanes of the four characters of a group take
/// (a << left | b >> right) & 63 of the group's units, the shifts done by multiplying.
[[gnu::always_inline]] inline Vec GroupValues(Vec v)
{
    const Vec w = _mm256_slli_si256(v, 2);  // units 3 to 5 of each half in its high quarter
    const Vec a =
        _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 1, 0, 0)), _MM_SHUFFLE(3, 2, 1, 1));
    const Vec b =
        _mm256_shufflelo_epi16(_mm256_shufflehi_epi16(w, _MM_SHUFFLE(2, 2, 1, 0)), _MM_SHUFFLE(3, 3, 2, 1));
    return _mm256_and_si256(_mm256_or_si256(_mm256_mullo_epi16(a, Constant(StepConstants.left)),
                                            _mm256_mulhi_epu16(b, Constant(StepConstants.right))),
                            Constant(StepConstants.low6));
}

/// The character of every value (0 to 63, one in each 16-bit lane): the value plus the
/// offset of its range of the alphabet, looked up by one byte shuffle from the range's
/// index (0 for 26 to 51, 1 to 10 for the digits, 11 for '+', 12 for '/', 13 for 0 to 25;
/// the high byte of each lane indexes nothing, which the shuffle gives as 0).
[[gnu::always_inline]] inline Vec Base64Characters(Vec values)
{
    Vec index = _mm256_subs_epu8(values, Constant(StepConstants.above51));
    index = _mm256_or_si256(index, _mm256_and_si256(_mm256_cmpgt_epi16(Constant(StepConstants.below26), values),
                                                    Constant(StepConstants.range0)));
    index = _mm256_or_si256(index, Constant(StepConstants.noIndex));
    // Bytewise: the offsets are signed.
    return _mm256_add_epi8(values, _mm256_shuffle_epi8(Constant(StepConstants.offsets), index));
}

}  // namespace

#define OV_BASE64_CHARACTERS_BY_SHUFFLE 1
#include "core/runtime/kernels/simd/base64_units_simd.inl"
#undef OV_BASE64_CHARACTERS_BY_SHUFFLE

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

}  // namespace ov::kernels::avx2
