// The 256-bit vector operations the shared kernel algorithms (../simd/*.inl) are written
// over. Included only inside namespace ov::avx2 of an AVX2 unit, after <immintrin.h>: the
// names are internal to that unit, so no copy can reach a unit of another instruction set.

namespace {

using Vec = __m256i;

constexpr long VecBytes = 32;
constexpr unsigned FullMask = 0xFFFFFFFFu;  // VMask of a vector whose every byte is set

inline Vec VLoad(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void VStore(void* p, Vec v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline Vec VZero() { return _mm256_setzero_si256(); }
inline Vec VSet8(char c) { return _mm256_set1_epi8(c); }
inline Vec VSet16(short u) { return _mm256_set1_epi16(u); }
inline Vec VAnd(Vec a, Vec b) { return _mm256_and_si256(a, b); }
inline Vec VOr(Vec a, Vec b) { return _mm256_or_si256(a, b); }
inline Vec VXor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
inline Vec VCmpEq8(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
inline Vec VCmpEq16(Vec a, Vec b) { return _mm256_cmpeq_epi16(a, b); }
inline Vec VCmpGt16(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
inline Vec VSub8(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
inline Vec VSub16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }

inline Vec VCmpGt8(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }
inline Vec VAndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }  // ~a & b
inline Vec VAdd64(Vec a, Vec b) { return _mm256_add_epi64(a, b); }
// Sums of each 8 bytes (as unsigned) in 64-bit lanes.
inline Vec VSad8(Vec v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }
// The sum of the 64-bit lanes.
inline long VSum64(Vec v)
{
    return _mm256_extract_epi64(v, 0) + _mm256_extract_epi64(v, 1) + _mm256_extract_epi64(v, 2) +
           _mm256_extract_epi64(v, 3);
}
// Stores the VecBytes bytes of v, each widened to a 16-bit unit, at d.
inline void VStoreWidened(char16_t* d, Vec v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16), _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
}

// Half a vector of bytes: whether the HalfBytes bytes at p are all below 0x80, and the store
// of each widened to a 16-bit unit at d.
constexpr long HalfBytes = 16;
inline bool HalfAscii(const void* p) { return _mm_movemask_epi8(_mm_loadu_si128(static_cast<const __m128i*>(p))) == 0; }
inline void StoreHalfWidened(char16_t* d, const void* p)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i*>(p))));
}

// The top bit of every byte, bit i for byte i.
inline unsigned VMask(Vec v) { return unsigned(_mm256_movemask_epi8(v)); }
// True when some lane of a compare result is set.
inline bool VAny(Vec v) { return !_mm256_testz_si256(v, v); }
// The top bit of every 16-bit lane, bit i for lane i.
// (Packing keeps it fast where the bit-extract instruction is slow.)
inline unsigned VMask16(Vec v)
{
    const Vec packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(v, _mm256_setzero_si256()), 0xD8);
    return unsigned(_mm256_movemask_epi8(packed)) & 0xFFFFu;
}
// VMask16 of a, and of b through mb, with one pack.
inline unsigned VMask16x2(Vec a, Vec b, unsigned& mb)
{
    const unsigned m = unsigned(_mm256_movemask_epi8(_mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8)));
    mb = m >> 16;
    return m & 0xFFFFu;
}
// True when every bit is clear.
inline bool VNone(Vec v) { return _mm256_testz_si256(v, v); }

// Sums of 8-bit lanes (as unsigned) and of 16-bit lanes (as unsigned).
inline unsigned VSumU8(Vec v)
{
    const __m256i sums = _mm256_sad_epu8(v, _mm256_setzero_si256());
    return unsigned(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
                    _mm256_extract_epi64(sums, 3));
}

inline unsigned VSumU16(Vec v)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s = _mm256_add_epi32(_mm256_unpacklo_epi16(v, zero), _mm256_unpackhi_epi16(v, zero));
    const __m128i h = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    const __m128i q = _mm_add_epi32(h, _mm_shuffle_epi32(h, _MM_SHUFFLE(1, 0, 3, 2)));
    return unsigned(_mm_cvtsi128_si32(_mm_add_epi32(q, _mm_shuffle_epi32(q, _MM_SHUFFLE(2, 3, 0, 1)))));
}

} // namespace
