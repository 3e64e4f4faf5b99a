// SSE2 UTF kernels: 8 ASCII units narrowed per step; UTF-8 to UTF-16 32 bytes per step,
// validated with byte masks; the first byte >= 0x80 16 bytes per step.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
namespace {

__m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

bool AllBelow80(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}


// ---- UTF-8 to UTF-16 ----

struct CStep {
    long nBytes;
    long nUnits;
};

__m128i Bytes(int8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
__m128i Units(short u) { return _mm_set1_epi16(u); }

[[gnu::always_inline]] inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The UTF-16 unit of each lane as if a character started there, from its lead byte (b0) and
// the low 6 bits of the next two bytes (c1, c2), all widened to 16 bits: the byte itself
// below 80, the code point of a two- or three-byte sequence and, with TFour, the high
// surrogate of a four-byte one; a continuation lane then gets the low surrogate it gives as
// the second byte of a four-byte sequence. The caller drops the other continuation lanes.
template <bool TFour>
[[gnu::always_inline]] inline __m128i UnitsOfLanes(__m128i b0, __m128i c1, __m128i c2)
{
    const __m128i two = _mm_or_si128(_mm_slli_epi16(b0, 6), c1);  // above bit 10: lead bits
    __m128i r = _mm_or_si128(_mm_slli_epi16(two, 6), c2);         // three bytes
    if constexpr (TFour) {
        const __m128i high = _mm_add_epi16(_mm_srli_epi16(r, 4), Units(short(0xD7C0)));
        const __m128i low = _mm_or_si128(_mm_and_si128(r, Units(0x3FF)), Units(short(0xDC00)));
        r = Select(_mm_cmpgt_epi16(b0, Units(0xEF)), high, r);
        r = Select(_mm_cmpgt_epi16(b0, Units(0xDF)), r, _mm_and_si128(two, Units(0x7FF)));
        r = Select(_mm_cmpgt_epi16(b0, Units(0xBF)), r, low);
    } else {
        r = Select(_mm_cmpgt_epi16(b0, Units(0xDF)), r, _mm_and_si128(two, Units(0x7FF)));
    }
    return Select(_mm_cmpgt_epi16(b0, Units(0x7F)), r, b0);
}

// Masks of one 16-byte half of a window: bit i for byte i.
struct CHalfMasks {
    unsigned high, cont, ge3, ge4, errors;
};

// v0 holds 16 bytes, v1 the same bytes one position on. errors marks the bytes that break a
// rule at their own position: a lead that is never valid (C0, C1, F5-FF) or a second byte
// outside the lead's range (E0, ED, F0, F4).
[[gnu::always_inline]] inline CHalfMasks MasksOf(__m128i v0, __m128i v1)
{
    const __m128i below90 = _mm_cmpgt_epi8(Bytes(int8_t(0x90)), v1);  // v1 in 80-8F
    const __m128i belowA0 = _mm_cmpgt_epi8(Bytes(int8_t(0xA0)), v1);  // v1 in 80-9F
    auto is = [&](uint8_t b) { return _mm_cmpeq_epi8(v0, Bytes(int8_t(b))); };
    const __m128i range = _mm_or_si128(_mm_or_si128(_mm_and_si128(is(0xE0), belowA0), _mm_andnot_si128(belowA0, is(0xED))),
                                       _mm_or_si128(_mm_and_si128(is(0xF0), below90), _mm_andnot_si128(below90, is(0xF4))));
    const __m128i never = _mm_or_si128(_mm_cmpeq_epi8(_mm_and_si128(v0, Bytes(int8_t(0xFE))), Bytes(int8_t(0xC0))),
                                       _mm_cmpeq_epi8(_mm_max_epu8(v0, Bytes(int8_t(0xF5))), v0));
    const unsigned high = unsigned(_mm_movemask_epi8(v0));
    return {high, unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(Bytes(int8_t(0xC0)), v0))),
            high & unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v0, Bytes(int8_t(0xDF))))),
            high & unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v0, Bytes(int8_t(0xEF))))),
            unsigned(_mm_movemask_epi8(_mm_or_si128(range, never)))};
}

// For each 8-bit mask of kept lanes, the kept lane numbers in order (a nibble each, first
// in the low bits) and their count.
struct CKeptLanes {
    uint32_t lanes[256];
    uint8_t count[256];
};

constexpr CKeptLanes MakeKeptLanes()
{
    CKeptLanes t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned out = 0;
        for (unsigned lane = 0; lane < 8; ++lane)
            if (mask & (1u << lane))
                t.lanes[mask] |= lane << (4 * out++);
        t.count[mask] = static_cast<uint8_t>(out);
    }
    return t;
}

constexpr CKeptLanes KeptLanes = MakeKeptLanes();

// Stores the units of the lanes selected by `keep` (bit i for lane i of 32) at d. Each group
// of 8 lanes writes 8 units, of which the kept ones count: no store waits for the count of
// the one before.
[[gnu::always_inline]] inline long StoreKept(const __m128i (&units)[4], uint32_t keep, char16_t* d)
{
    alignas(16) char16_t lanes[32];
    long n = 0;
    for (int g = 0; g < 4; ++g, keep >>= 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), units[g]);
        const uint32_t order = KeptLanes.lanes[keep & 0xFF];
        for (int k = 0; k < 8; ++k)
            d[n + k] = lanes[(order >> (4 * k)) & 0xF];
        n += KeptLanes.count[keep & 0xFF];
    }
    return n;
}

// Masks of a 32-byte window that starts a character of the scalar walk (bit i for byte i):
// the bytes that are no continuation byte, the four-byte leads, and the bytes where an error
// shows. Every error bit marks a real ill-formed piece at or before that byte.
struct CWindowMasks {
    uint64_t leads, ge4, errors;
};

// a0, b0 hold the two halves of the window, a1, b1 the same bytes one position on.
[[gnu::always_inline]] inline CWindowMasks WindowMasksOf(__m128i a0, __m128i a1, __m128i b0, __m128i b1)
{
    const CHalfMasks lo = MasksOf(a0, a1), hi = MasksOf(b0, b1);
    const uint64_t cont = lo.cont | hi.cont << 16;
    const uint64_t ge2 = (lo.high | hi.high << 16) & ~cont;
    const uint64_t ge3 = lo.ge3 | hi.ge3 << 16, ge4 = lo.ge4 | hi.ge4 << 16;
    // Each lead needs exactly its continuation bytes after it: any byte where the needed and
    // the actual continuation bytes differ is an error.
    const uint64_t needed = (ge2 << 1) | (ge3 << 2) | (ge4 << 3);
    return {~cont & 0xFFFFFFFFu, ge4, ((needed ^ cont) & 0xFFFFFFFFu) | lo.errors | hi.errors << 16};
}

// Decodes the complete, well-formed characters at the front of the 32-byte window at p, up
// to (not including) the last character that starts in it or the first ill-formed one. p
// starts a character of the scalar walk and p[0..33] are readable; d has room for 32 units.
// Returns the bytes decoded (0 when the window starts with an ill-formed piece) and the
// units written.
// The unpack intrinsics have no out-of-line definition at -O0, so they are not passed
// by address; these wrappers are.
__m128i WidenLow(__m128i x, __m128i zero) { return _mm_unpacklo_epi8(x, zero); }
__m128i WidenHigh(__m128i x, __m128i zero) { return _mm_unpackhi_epi8(x, zero); }

[[gnu::always_inline]] inline CStep DecodeWindow(const unsigned char* p, char16_t* d)
{
    const __m128i a0 = Load(p), a1 = Load(p + 1), a2 = Load(p + 2);
    const __m128i b0 = Load(p + 16), b1 = Load(p + 17), b2 = Load(p + 18);
    const auto [leads, ge4, errors] = WindowMasksOf(a0, a1, b0, b1);
    const uint64_t before = errors ? leads & ((uint64_t(1) << __builtin_ctzll(errors)) - 1) : leads;
    if (before <= 1)
        return {0, 0};
    // Every character before the last lead ahead of the first error is complete and valid.
    const long taken = long(63 - __builtin_clzll(before));
    const uint64_t keep = (leads | (ge4 << 1)) & ((uint64_t(1) << taken) - 1);
    const __m128i zero = _mm_setzero_si128(), low6 = Bytes(0x3F);
    // Text without four-byte characters (most windows) skips the surrogate forms.
    const bool four = ge4 != 0;
    auto lanes = [&](__m128i (*widen)(__m128i, __m128i), __m128i x0, __m128i x1, __m128i x2) {
        const __m128i b0 = widen(x0, zero), c1 = widen(_mm_and_si128(x1, low6), zero), c2 = widen(_mm_and_si128(x2, low6), zero);
        return four ? UnitsOfLanes<true>(b0, c1, c2) : UnitsOfLanes<false>(b0, c1, c2);
    };
    const __m128i units[4] = {lanes(WidenLow, a0, a1, a2), lanes(WidenHigh, a0, a1, a2),
                              lanes(WidenLow, b0, b1, b2), lanes(WidenHigh, b0, b1, b2)};
    return {taken, StoreKept(units, uint32_t(keep), d)};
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
        const __m128i v = Load(src + i);
        if (AllBelow80(v)) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
            d += 8, i += 8;
            continue;
        }
        // Mixed block: the scalar kernel, with the ninth unit when the eighth starts a pair.
        long n = 8;
        if (src[i + 7] >= 0xD800 && src[i + 7] <= 0xDBFF && i + 8 < count && src[i + 8] >= 0xDC00 &&
            src[i + 8] <= 0xDFFF)
            n = 9;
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
        const __m128i a = Load(p), b = Load(p + 16);
        if (!_mm_movemask_epi8(_mm_or_si128(a, b))) {
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(a, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(a, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpacklo_epi8(b, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm_unpackhi_epi8(b, zero));
            p += 32, d += 32;
            continue;
        }
        const CStep step = DecodeWindow(p, d);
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
        const __m128i a0 = Load(p), b0 = Load(p + 16);
        if (!_mm_movemask_epi8(_mm_or_si128(a0, b0))) {
            p += 32;
            continue;
        }
        const CWindowMasks m = WindowMasksOf(a0, Load(p + 1), b0, Load(p + 17));
        if (m.errors)
            break;  // the scalar kernel finds the first bad byte from this character on
        const long taken = long(63 - __builtin_clzll(m.leads));  // leads holds bit 0 when there is no error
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
    const __m128i contTop = Bytes(int8_t(0xBF)), f0Below = Bytes(int8_t(0xEF)), f7 = Bytes(int8_t(0xF7));
    __m128i total = _mm_setzero_si128();
    long i = 0;
    while (len - i >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int k = 0; k < 127 && len - i >= 16; ++k, i += 16) {
            const __m128i v = Load(src + i);
            // Signed compares: above BF is 00-7F and C0-FF; above EF but not above F7 is F0-F7.
            const __m128i notCont = _mm_cmpgt_epi8(v, contTop);
            const __m128i four = _mm_andnot_si128(_mm_cmpgt_epi8(v, f7), _mm_cmpgt_epi8(v, f0Below));
            counts = _mm_sub_epi8(_mm_sub_epi8(counts, notCont), four);
        }
        total = _mm_add_epi64(total, _mm_sad_epu8(counts, _mm_setzero_si128()));
    }
    const long n = _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total));
    return n + ov::scalar::Utf8ToUtf16Len(src + i, len - i);
}

const char* NextChar80OrAbove(const char* p, long len)
{
    if (len < 16)
        return ov::scalar::NextChar80OrAbove(p, len);
    long i = 0;
    for (; len - i >= 64; i += 64) {
        const __m128i a = Load(p + i), b = Load(p + i + 16), c = Load(p + i + 32), e = Load(p + i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e))))
            break;
    }
    for (; len - i >= 16; i += 16)
        if (unsigned m = unsigned(_mm_movemask_epi8(Load(p + i))))
            return p + i + __builtin_ctz(m);
    if (i == len)
        return nullptr;
    // The last block overlaps bytes already known to be below 0x80.
    const unsigned m = unsigned(_mm_movemask_epi8(Load(p + len - 16))) >> (16 - (len - i));
    return m ? p + i + __builtin_ctz(m) : nullptr;
}

} // namespace ov::sse2
