// The 128-bit vector operations the shared kernel algorithms (../simd/*.inl) are written
// over. Included only inside namespace ov::sse2 of an SSE2 unit, after <immintrin.h>: the
// names are internal to that unit, so no copy can reach a unit of another instruction set.

namespace {

using Vec = __m128i;

constexpr long VecBytes = 16;
constexpr unsigned FullMask = 0xFFFFu;  // VMask of a vector whose every byte is set

inline Vec VLoad(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void VStore(void* p, Vec v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline Vec VZero() { return _mm_setzero_si128(); }
inline Vec VSet8(char c) { return _mm_set1_epi8(c); }
inline Vec VSet16(short u) { return _mm_set1_epi16(u); }
inline Vec VAnd(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec VOr(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec VXor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
inline Vec VCmpEq8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
inline Vec VCmpEq16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
inline Vec VCmpGt16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
inline Vec VSub8(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
inline Vec VSub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }

inline Vec VCmpGt8(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }
inline Vec VAndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }  // ~a & b
inline Vec VAdd64(Vec a, Vec b) { return _mm_add_epi64(a, b); }
// Sums of each 8 bytes (as unsigned) in 64-bit lanes.
inline Vec VSad8(Vec v) { return _mm_sad_epu8(v, _mm_setzero_si128()); }
// The sum of the 64-bit lanes.
inline long VSum64(Vec v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); }
// Stores the VecBytes bytes of v, each widened to a 16-bit unit, at d.
inline void VStoreWidened(char16_t* d, Vec v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
}

// Half a vector of bytes: whether the HalfBytes bytes at p are all below 0x80, and the store
// of each widened to a 16-bit unit at d.
constexpr long HalfBytes = 8;
inline bool HalfAscii(const void* p) { return (_mm_movemask_epi8(_mm_loadl_epi64(static_cast<const __m128i*>(p))) & 0xFF) == 0; }
inline void StoreHalfWidened(char16_t* d, const void* p)
{
    const __m128i v = _mm_loadl_epi64(static_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
}

// The top bit of every byte, bit i for byte i.
inline unsigned VMask(Vec v) { return unsigned(_mm_movemask_epi8(v)); }
// The top bit of every 16-bit lane, bit i for lane i.
inline unsigned VMask16(Vec v) { return unsigned(_mm_movemask_epi8(_mm_packs_epi16(v, _mm_setzero_si128()))); }
// VMask16 of a, and of b through mb, with one pack.
inline unsigned VMask16x2(Vec a, Vec b, unsigned& mb)
{
    const unsigned m = unsigned(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    mb = m >> 8;
    return m & 0xFFu;
}
// True when some lane of a compare result is set.
inline bool VAny(Vec v) { return _mm_movemask_epi8(v) != 0; }
// True when every bit is clear.
inline bool VNone(Vec v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }

// Sums of 8-bit lanes (as unsigned) and of 16-bit lanes (as unsigned).
inline unsigned VSumU8(Vec v)
{
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return unsigned(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}

inline unsigned VSumU16(Vec v)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i s = _mm_add_epi32(_mm_unpacklo_epi16(v, zero), _mm_unpackhi_epi16(v, zero));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 0, 3, 2)));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
    return unsigned(_mm_cvtsi128_si32(s));
}

} // namespace
