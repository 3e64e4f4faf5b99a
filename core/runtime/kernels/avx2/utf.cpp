// AVX2 UTF kernels: UTF-16 to UTF-8 by expanding 4 units to 32-bit lanes and packing them
// with one table shuffle; UTF-8 to UTF-16 32 bytes per step, validated with byte masks and
// compacted with a table shuffle; the first byte >= 0x80 32 bytes per step.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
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

struct CStep {
    long nBytes;
    long nUnits;
};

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
// itself below 80, the code point of a two- or three-byte sequence, the high surrogate of a
// four-byte one. A continuation lane gets the low surrogate it gives as the second byte of a
// four-byte sequence; the caller drops the other continuation lanes.
[[gnu::always_inline]] inline __m256i UnitsOfLanes(__m256i lead, __m256i c1, __m256i c2)
{
    const __m256i b0 = _mm256_srli_epi16(lead, 8);
    const __m256i two = _mm256_or_si256(_mm256_slli_epi16(b0, 6), c1);  // above bit 10: lead bits
    const __m256i three = _mm256_or_si256(_mm256_slli_epi16(two, 6), c2);
    const __m256i high = _mm256_add_epi16(_mm256_srli_epi16(three, 4), Constant(DecodeConstants.d7c0));
    const __m256i low = _mm256_or_si256(_mm256_and_si256(three, Constant(DecodeConstants.x3ff)), Constant(DecodeConstants.dc00));
    // The top bit of each byte of lead << k is bit 7 - k of the lead byte; blending from the
    // longest form outwards needs no other test.
    __m256i r = _mm256_blendv_epi8(three, high, _mm256_slli_epi16(lead, 3));
    r = _mm256_blendv_epi8(_mm256_and_si256(two, Constant(DecodeConstants.x7ff)), r, _mm256_slli_epi16(lead, 2));
    r = _mm256_blendv_epi8(low, r, _mm256_slli_epi16(lead, 1));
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

// Masks of a 32-byte window that starts a character of the scalar walk (bit i for byte i):
// the bytes that are no continuation byte, the four-byte leads, and the bytes where an error
// shows. Every error bit marks a real ill-formed piece at or before that byte.
struct CWindowMasks {
    uint64_t leads, ge4, errors;
};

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

// Decodes the complete, well-formed characters at the front of the 32-byte window at p, up
// to (not including) the last character that starts in it or the first ill-formed one. p
// starts a character of the scalar walk and p[0..33] are readable; v0 holds p[0..31]; d has
// room for 32 units. Returns the bytes decoded (0 when the window starts with an ill-formed
// piece) and the units written.
[[gnu::always_inline]] inline CStep DecodeWindow(const unsigned char* p, __m256i v0, char16_t* d)
{
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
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
    const __m256i lo = UnitsOfLanes(_mm256_unpacklo_epi8(v0, v0), _mm256_unpacklo_epi8(c1, zero),
                                    _mm256_unpacklo_epi8(c2, zero));
    const __m256i hi = UnitsOfLanes(_mm256_unpackhi_epi8(v0, v0), _mm256_unpackhi_epi8(c1, zero),
                                    _mm256_unpackhi_epi8(c2, zero));
    long n = StoreKept(_mm256_castsi256_si128(lo), unsigned(keep) & 0xFF, d);
    n += StoreKept(_mm256_castsi256_si128(hi), unsigned(keep >> 8) & 0xFF, d + n);
    n += StoreKept(_mm256_extracti128_si256(lo, 1), unsigned(keep >> 16) & 0xFF, d + n);
    n += StoreKept(_mm256_extracti128_si256(hi, 1), unsigned(keep >> 24) & 0xFF, d + n);
    return {taken, n};
}

// Bytes from p to the first byte after p[0] that is no continuation byte (or to `end`): the
// scalar kernel decodes such a range exactly as it decodes it inside the whole text.
long HardRange(const unsigned char* p, const unsigned char* end)
{
    long n = 1;
    while (p + n < end && (p[n] & 0xC0) == 0x80)
        ++n;
    return n;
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

long Utf8ToUtf16_fast(const char* src, long len, char16_t* dst, long)
{
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* end = p + len;
    char16_t* d = dst;
    // Output never passes the input consumed, so the 32-unit stores of a window that starts
    // 34 or more bytes before the end stay inside the len units the caller provides.
    while (end - p >= 34) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (!_mm256_movemask_epi8(v)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
            p += 32, d += 32;
            continue;
        }
        const CStep step = DecodeWindow(p, v, d);
        if (step.nBytes) {
            p += step.nBytes, d += step.nUnits;
            continue;
        }
        const long hard = HardRange(p, end);
        d += ov::scalar::Utf8ToUtf16_fast(reinterpret_cast<const char*>(p), hard, d, hard);
        p += hard;
    }
    d += ov::scalar::Utf8ToUtf16_fast(reinterpret_cast<const char*>(p), end - p, d, end - p);
    return d - dst;
}

int CheckUtf8(const char* src, long len, const char** badPos)
{
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* end = p + len;
    bool multi = false;
    while (end - p >= 34) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (!_mm256_movemask_epi8(v0)) {
            p += 32;
            continue;
        }
        const CWindowMasks m = MasksOf(v0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)));
        if (m.errors)
            break;  // the scalar kernel finds the first bad byte from this character on
        const long taken = long(63 - _lzcnt_u64(m.leads));  // leads holds bit 0 when there is no error
        if (taken == 0)
            break;
        multi = true;
        p += taken;  // the characters before the last lead are complete and valid
    }
    const int rest = ov::scalar::CheckUtf8(reinterpret_cast<const char*>(p), end - p, badPos);
    return rest == 2 && multi ? 1 : rest;
}

long Utf8ToUtf16Len(const char* src, long len)
{
    // Per byte lane, the count of bytes outside 80-BF plus bytes in F0-F7 (0 to 2 per block),
    // summed into 64-bit lanes before a byte lane can overflow.
    const __m256i contTop = _mm256_set1_epi8(int8_t(0xBF)), f0Below = _mm256_set1_epi8(int8_t(0xEF));
    const __m256i f7 = _mm256_set1_epi8(int8_t(0xF7));
    __m256i total = _mm256_setzero_si256();
    long i = 0;
    while (len - i >= 32) {
        __m256i counts = _mm256_setzero_si256();
        for (int k = 0; k < 127 && len - i >= 32; ++k, i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
            // Signed compares: above BF is 00-7F and C0-FF; above EF but not above F7 is F0-F7.
            const __m256i notCont = _mm256_cmpgt_epi8(v, contTop);
            const __m256i four = _mm256_andnot_si256(_mm256_cmpgt_epi8(v, f7), _mm256_cmpgt_epi8(v, f0Below));
            counts = _mm256_sub_epi8(_mm256_sub_epi8(counts, notCont), four);
        }
        total = _mm256_add_epi64(total, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
    }
    const long n = _mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) + _mm256_extract_epi64(total, 2) +
                   _mm256_extract_epi64(total, 3);
    return n + ov::scalar::Utf8ToUtf16Len(src + i, len - i);
}

const char* NextChar80OrAbove(const char* p, long len)
{
    if (len < 32)
        return ov::scalar::NextChar80OrAbove(p, len);
    auto load = [](const char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
    long i = 0;
    for (; len - i >= 128; i += 128) {
        const __m256i o = _mm256_or_si256(_mm256_or_si256(load(p + i), load(p + i + 32)),
                                          _mm256_or_si256(load(p + i + 64), load(p + i + 96)));
        if (_mm256_movemask_epi8(o))
            break;
    }
    for (; len - i >= 32; i += 32)
        if (unsigned m = unsigned(_mm256_movemask_epi8(load(p + i))))
            return p + i + _tzcnt_u32(m);
    if (i == len)
        return nullptr;
    const unsigned m = unsigned(_mm256_movemask_epi8(load(p + len - 32))) >> (32 - (len - i));
    return m ? p + i + _tzcnt_u32(m) : nullptr;
}

} // namespace ov::avx2
