// AVX2 UTF kernels: UTF-16 to UTF-8 by expanding 8 units to 32-bit lanes and packing each
// 4 with a table shuffle; UTF-8 to UTF-16, the UTF-8 check, the UTF-16 length and the first
// byte >= 0x80 are the shared algorithms of simd/utf_simd.inl at 256 bits, with windows
// validated by nibble tables and compacted with a table shuffle.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/utf_simd.inl"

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

// ---- UTF-8 to UTF-16 ----

// For each 8-bit mask of kept 16-bit lanes, the byte shuffle that moves those lanes to the
// front of a 128-bit block (the other bytes become 0), and the number of kept lanes.
struct CCompactTable {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char count[256];
};

constexpr CCompactTable MakeCompactTable()
{
    CCompactTable t{};
    for (int mask = 0; mask < 256; ++mask) {
        int out = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane)) {
                t.shuffle[mask][2 * out] = static_cast<unsigned char>(2 * lane);
                t.shuffle[mask][2 * out + 1] = static_cast<unsigned char>(2 * lane + 1);
                ++out;
            }
        for (int k = 2 * out; k < 16; ++k)
            t.shuffle[mask][k] = 0x80;
        t.count[mask] = static_cast<unsigned char>(out);
    }
    return t;
}

constexpr CCompactTable CompactTable = MakeCompactTable();

// A lead byte a and the byte b after it break a range rule when the three table entries
// (high nibble of a, low nibble of a, high nibble of b) share a bit. One bit per rule:
constexpr uint8_t RuleC0C1 = 1;  // C0, C1: never a lead
constexpr uint8_t RuleF5 = 2;    // F5-FF: never a lead
constexpr uint8_t RuleE0 = 4;    // E0 80-9F: overlong
constexpr uint8_t RuleED = 8;    // ED A0-BF: surrogate
constexpr uint8_t RuleF0 = 16;   // F0 80-8F: overlong
constexpr uint8_t RuleF4 = 32;   // F4 90-BF: above U+10FFFF

// Vector constants kept in memory, so that the loop reads them as operands instead of
// rebuilding them from immediates in every window.
struct alignas(32) CDecodeConstants {
    uint16_t d7c0[16], x3ff[16], dc00[16], x7ff[16];
    uint8_t low6[32], nibble[32];
};

constexpr CDecodeConstants MakeDecodeConstants()
{
    CDecodeConstants c{};
    for (int i = 0; i < 16; ++i)
        c.d7c0[i] = 0xD7C0, c.x3ff[i] = 0x3FF, c.dc00[i] = 0xDC00, c.x7ff[i] = 0x7FF;
    for (int i = 0; i < 32; ++i)
        c.low6[i] = 0x3F, c.nibble[i] = 0x0F;
    return c;
}

constexpr CDecodeConstants DecodeConstants = MakeDecodeConstants();

template <typename T>
[[gnu::always_inline]] inline __m256i Constant(const T (&c)[32 / sizeof(T)])
{
    __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
    asm("" : "+x"(v));  // keeps the compiler from rebuilding the value from immediates
    return v;
}

[[gnu::always_inline]] inline __m256i Table16(const uint8_t (&t)[16])
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

constexpr uint8_t LeadHigh[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, RuleC0C1, 0, RuleE0 | RuleED, RuleF5 | RuleF0 | RuleF4};
constexpr uint8_t LeadLow[16] = {RuleC0C1 | RuleE0 | RuleF0, RuleC0C1, 0, 0, RuleF4, RuleF5, RuleF5, RuleF5,
                                 RuleF5, RuleF5, RuleF5, RuleF5, RuleF5, RuleF5 | RuleED, RuleF5, RuleF5};
constexpr uint8_t Always = RuleC0C1 | RuleF5;
constexpr uint8_t SecondHigh[16] = {Always, Always, Always, Always, Always, Always, Always, Always,
                                    Always | RuleE0 | RuleF0, Always | RuleE0 | RuleF4, Always | RuleED | RuleF4,
                                    Always | RuleED | RuleF4, Always, Always, Always, Always};

// Bit i set when byte i (v0) and the byte after it (v1) break a range rule.
[[gnu::always_inline]] inline uint32_t RangeErrors(__m256i v0, __m256i v1)
{
    const __m256i nibble = Constant(DecodeConstants.nibble);
    const __m256i leadHigh = _mm256_and_si256(_mm256_srli_epi16(v0, 4), nibble);
    const __m256i secondHigh = _mm256_and_si256(_mm256_srli_epi16(v1, 4), nibble);
    const __m256i rules = _mm256_and_si256(
        _mm256_and_si256(_mm256_shuffle_epi8(Table16(LeadHigh), leadHigh),
                         _mm256_shuffle_epi8(Table16(LeadLow), _mm256_and_si256(v0, nibble))),
        _mm256_shuffle_epi8(Table16(SecondHigh), secondHigh));
    return ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(rules, _mm256_setzero_si256())));
}

// The UTF-16 unit of each lane as if a character started there, from its lead byte (lead,
// held in both bytes of the lane) and the low 6 bits of the next two bytes (c1, c2): the byte
// itself below 80, the code point of a two- or three-byte sequence and, with TFour, the high
// surrogate of a four-byte one; a continuation lane then gets the low surrogate it gives as
// the second byte of a four-byte sequence. The caller drops the other continuation lanes.
template <bool TFour>
[[gnu::always_inline]] inline __m256i UnitsOfLanes(__m256i lead, __m256i c1, __m256i c2)
{
    const __m256i b0 = _mm256_srli_epi16(lead, 8);
    const __m256i two = _mm256_or_si256(_mm256_slli_epi16(b0, 6), c1);  // above bit 10: lead bits
    __m256i r = _mm256_or_si256(_mm256_slli_epi16(two, 6), c2);        // three bytes
    // The top bit of each byte of lead << k is bit 7 - k of the lead byte; blending from the
    // longest form outwards needs no other test.
    if constexpr (TFour) {
        const __m256i high = _mm256_add_epi16(_mm256_srli_epi16(r, 4), Constant(DecodeConstants.d7c0));
        const __m256i low = _mm256_or_si256(_mm256_and_si256(r, Constant(DecodeConstants.x3ff)), Constant(DecodeConstants.dc00));
        r = _mm256_blendv_epi8(r, high, _mm256_slli_epi16(lead, 3));
        r = _mm256_blendv_epi8(_mm256_and_si256(two, Constant(DecodeConstants.x7ff)), r, _mm256_slli_epi16(lead, 2));
        r = _mm256_blendv_epi8(low, r, _mm256_slli_epi16(lead, 1));
    } else {
        r = _mm256_blendv_epi8(_mm256_and_si256(two, Constant(DecodeConstants.x7ff)), r, _mm256_slli_epi16(lead, 2));
    }
    return _mm256_blendv_epi8(b0, r, lead);
}

// Stores the lanes of one 128-bit half selected by 8 mask bits at d; returns the units stored.
// Writes 8 units.
[[gnu::always_inline]] inline long StoreKept(__m128i units, unsigned keep, char16_t* d)
{
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(CompactTable.shuffle[keep]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(units, shuffle));
    return CompactTable.count[keep];
}

// v0 holds the 32 bytes, v1 the 32 bytes one position on.
[[gnu::always_inline]] inline CWindowMasks MasksOf(__m256i v0, __m256i v1)
{
    // movemask of v0 << k gives bit 7 - k of every byte.
    const uint64_t bit7 = uint32_t(_mm256_movemask_epi8(v0));
    const uint64_t bit6 = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v0, 1)));
    const uint64_t bit5 = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v0, 2)));
    const uint64_t bit4 = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v0, 3)));
    const uint64_t cont = bit7 & ~bit6, ge2 = bit7 & bit6, ge3 = ge2 & bit5, ge4 = ge3 & bit4;
    // Each lead needs exactly its continuation bytes after it: any byte where the needed and
    // the actual continuation bytes differ is an error.
    const uint64_t needed = (ge2 << 1) | (ge3 << 2) | (ge4 << 3);
    return {~cont & 0xFFFFFFFFu, ge4, ((needed ^ cont) & 0xFFFFFFFFu) | RangeErrors(v0, v1)};
}

// The two window steps utf_simd.inl leaves to each set.
[[gnu::always_inline]] inline CWindowMasks WindowMasks(const unsigned char* p)
{
    return MasksOf(VLoad(p), VLoad(p + 1));
}

[[gnu::always_inline]] inline CStep DecodeWindow(const unsigned char* p, char16_t* d)
{
    const __m256i v0 = VLoad(p);
    const __m256i v1 = VLoad(p + 1), v2 = VLoad(p + 2);
    const auto [leads, ge4, errors] = MasksOf(v0, v1);
    const uint64_t before = errors ? leads & ((uint64_t(1) << _tzcnt_u64(errors)) - 1) : leads;
    if (before <= 1)
        return {0, 0};
    // Every character before the last lead ahead of the first error is complete and valid.
    const long taken = long(63 - _lzcnt_u64(before));
    const uint64_t keep = (leads | (ge4 << 1)) & ((uint64_t(1) << taken) - 1);
    // In-lane unpacking: lo holds bytes 0-7 and 16-23, hi bytes 8-15 and 24-31.
    const __m256i zero = _mm256_setzero_si256(), low6 = Constant(DecodeConstants.low6);
    const __m256i c1 = _mm256_and_si256(v1, low6), c2 = _mm256_and_si256(v2, low6);
    const __m256i leadLo = _mm256_unpacklo_epi8(v0, v0), leadHi = _mm256_unpackhi_epi8(v0, v0);
    const __m256i c1Lo = _mm256_unpacklo_epi8(c1, zero), c1Hi = _mm256_unpackhi_epi8(c1, zero);
    const __m256i c2Lo = _mm256_unpacklo_epi8(c2, zero), c2Hi = _mm256_unpackhi_epi8(c2, zero);
    // Text without four-byte characters (most windows) skips the surrogate forms.
    const bool four = ge4 != 0;
    const __m256i lo = four ? UnitsOfLanes<true>(leadLo, c1Lo, c2Lo) : UnitsOfLanes<false>(leadLo, c1Lo, c2Lo);
    const __m256i hi = four ? UnitsOfLanes<true>(leadHi, c1Hi, c2Hi) : UnitsOfLanes<false>(leadHi, c1Hi, c2Hi);
    long n = StoreKept(_mm256_castsi256_si128(lo), unsigned(keep) & 0xFF, d);
    n += StoreKept(_mm256_castsi256_si128(hi), unsigned(keep >> 8) & 0xFF, d + n);
    n += StoreKept(_mm256_extracti128_si256(lo, 1), unsigned(keep >> 16) & 0xFF, d + n);
    n += StoreKept(_mm256_extracti128_si256(hi, 1), unsigned(keep >> 24) & 0xFF, d + n);
    return {taken, n};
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

} // namespace ov::avx2
