// SSE2 UTF kernels: 8 ASCII units narrowed per step; UTF-8 to UTF-16, the UTF-8 check, the
// UTF-16 length and the first byte >= 0x80 are the shared algorithms of simd/utf_simd.inl at
// 128 bits, with windows classified by byte compares and decoded lane by lane.

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/utf_simd.inl"

namespace {

bool AllBelow80(__m128i units)
{
    const __m128i high = _mm_and_si128(units, _mm_set1_epi16(short(0xFF80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}


// ---- UTF-8 to UTF-16 ----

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

// The unpack intrinsics have no out-of-line definition at -O0, so they are not passed
// by address; these wrappers are.
__m128i WidenLow(__m128i x, __m128i zero) { return _mm_unpacklo_epi8(x, zero); }
__m128i WidenHigh(__m128i x, __m128i zero) { return _mm_unpackhi_epi8(x, zero); }

// The two window steps utf_simd.inl leaves to each set.
[[gnu::always_inline]] inline CWindowMasks WindowMasks(const unsigned char* p)
{
    return WindowMasksOf(VLoad(p), VLoad(p + 1), VLoad(p + 16), VLoad(p + 17));
}

[[gnu::always_inline]] inline CStep DecodeWindow(const unsigned char* p, char16_t* d)
{
    const __m128i a0 = VLoad(p), a1 = VLoad(p + 1), a2 = VLoad(p + 2);
    const __m128i b0 = VLoad(p + 16), b1 = VLoad(p + 17), b2 = VLoad(p + 18);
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

} // namespace

long Utf16ToUtf8_unbound(const char16_t* src, long count, char* dst)
{
    char* d = dst;
    long i = 0;
    while (count - i >= 8) {
        const __m128i v = VLoad(src + i);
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

} // namespace ov::sse2
