// AVX2 FNV-1a: the byte-serial chain taken apart bit by bit.
//
// Each step is h = (h ^ b) * P. XOR with a byte changes only the low byte x of h, so
// h ^ b = h + d with d = (x ^ b) - x, and the high part of h follows linearly:
// after n bytes h = h0 * P^n + sum of d_i * P^(n - i). Only the chain of low bytes,
// x' = 0xB3 * (x ^ b) mod 256 (0xB3 is P's low byte), is serial, and bit k of x' is
// bit k of x, XOR bit k of b, XOR bit k of 0xB3 * (the low k bits of x ^ b). So bit
// plane k of all positions is a prefix XOR once the planes below it are known. Groups
// of 256 bytes are turned into eight 256-bit planes, the planes are solved from bit 0
// up (the multiplication as a bit-sliced adder), the x bytes are turned back, and the
// sum of d_i * P^(256 - i) is taken with 16-bit multiply-adds over the powers in four
// signed 16-bit limbs. Four groups are solved side by side so their chains overlap.

#include "core/runtime/kernels/avx2/avx2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::avx2 {
namespace {

constexpr int GroupBytes = 256;
constexpr int Groups = 4;

// P^m for m = 0 to 256.
struct CPowers {
    uint64_t p[GroupBytes + 1];
    constexpr CPowers() : p{}
    {
        p[0] = 1;
        for (int i = 1; i <= GroupBytes; ++i)
            p[i] = p[i - 1] * ov::scalar::Fnv1aPrime;
    }
};
constexpr CPowers Powers;

// P^(256 - t) for position t of a group in four signed 16-bit limbs, low limb first:
// the sum of limb j * 2^(16 j) is P^(256 - t) modulo 2^64.
struct CLimbs {
    alignas(32) int16_t q[4][GroupBytes];
    constexpr CLimbs() : q{}
    {
        for (int t = 0; t < GroupBytes; ++t) {
            uint64_t rest = Powers.p[GroupBytes - t];
            for (int j = 0; j < 4; ++j) {
                const auto limb = static_cast<int16_t>(static_cast<uint16_t>(rest & 0xFFFF));
                q[j][t] = limb;
                rest = (rest - static_cast<uint64_t>(static_cast<int64_t>(limb))) >> 16;
            }
        }
    }
};
constexpr CLimbs Limbs;

// Bit k of the 256 bytes at p as plane k: bit i of the plane is bit k of byte i.
inline void ToPlanes(const unsigned char* p, __m256i planes[8])
{
    uint32_t m[8][8];
    for (int c = 0; c < 8; ++c) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * c));
        m[7][c] = uint32_t(_mm256_movemask_epi8(v));
        m[6][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 1)));
        m[5][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 2)));
        m[4][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 3)));
        m[3][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 4)));
        m[2][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 5)));
        m[1][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 6)));
        m[0][c] = uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(v, 7)));
    }
    for (int k = 0; k < 8; ++k)
        planes[k] = _mm256_setr_epi32(int(m[k][0]), int(m[k][1]), int(m[k][2]), int(m[k][3]), int(m[k][4]),
                                      int(m[k][5]), int(m[k][6]), int(m[k][7]));
}

// The bits x_i of one plane from its steps g_i (x_{i+1} = x_i ^ g_i) and x_0 = start;
// start becomes x_256.
inline __m256i SolvePlane(__m256i g, unsigned& start)
{
    __m256i v = g;
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 1));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 2));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 4));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 8));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 16));
    v = _mm256_xor_si256(v, _mm256_slli_epi64(v, 32));
    // Each 64-bit word now holds its inclusive prefix; its top bit is the word's parity.
    const unsigned tops = unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(v)));
    unsigned before = tops ^ (tops << 1);
    before ^= before << 2;
    const unsigned wordStarts = ((before << 1) & 0xF) ^ (0u - start);
    start ^= (before >> 3) & 1;
    const __m256i select = _mm256_setr_epi64x(1, 2, 4, 8);
    const __m256i flip =
        _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(int64_t(wordStarts & 0xF)), select), select);
    return _mm256_xor_si256(_mm256_slli_epi64(v, 1), flip);
}

// Adds a bit plane to the three-plane counter (c0 c1 c2).
inline void Count(__m256i& c0, __m256i& c1, __m256i& c2, __m256i bit)
{
    const __m256i carry1 = _mm256_and_si256(c0, bit);
    c0 = _mm256_xor_si256(c0, bit);
    const __m256i carry2 = _mm256_and_si256(c1, carry1);
    c1 = _mm256_xor_si256(c1, carry1);
    c2 = _mm256_xor_si256(c2, carry2);
}

struct CGroupPlanes {
    __m256i b[8], x[8], y[8];
    __m256i c0, c1, c2;  // carry into the next column of 0xB3 * y, 0 to 7
};

// Plane K of one group. The column K of 0xB3 * y = y + 2y + 16y + 32y + 128y holds y_K,
// y_(K-1), y_(K-4), y_(K-5), y_(K-7) and the carry; without y_K its parity is what the
// multiplication adds to bit K. The carry out never passes 7 up to column 6, and column
// 7 passes none on.
template <int K>
inline void SolveColumn(CGroupPlanes& s, unsigned& start)
{
    __m256i w = s.c0;
    if constexpr (K >= 1)
        w = _mm256_xor_si256(w, s.y[K - 1]);
    if constexpr (K >= 4)
        w = _mm256_xor_si256(w, s.y[K - 4]);
    if constexpr (K >= 5)
        w = _mm256_xor_si256(w, s.y[K - 5]);
    if constexpr (K >= 7)
        w = _mm256_xor_si256(w, s.y[K - 7]);
    s.x[K] = SolvePlane(_mm256_xor_si256(w, s.b[K]), start);
    s.y[K] = _mm256_xor_si256(s.x[K], s.b[K]);
    if constexpr (K < 7) {
        Count(s.c0, s.c1, s.c2, s.y[K]);
        if constexpr (K >= 1)
            Count(s.c0, s.c1, s.c2, s.y[K - 1]);
        if constexpr (K >= 4)
            Count(s.c0, s.c1, s.c2, s.y[K - 4]);
        if constexpr (K >= 5)
            Count(s.c0, s.c1, s.c2, s.y[K - 5]);
        s.c0 = s.c1;
        s.c1 = s.c2;
        s.c2 = _mm256_setzero_si256();
    }
}

// Plane K of the groups in order: each group starts where the one before ended.
template <int K>
inline void SolveColumnOfGroups(CGroupPlanes (&groups)[Groups], unsigned x)
{
    unsigned start = (x >> K) & 1;
    for (CGroupPlanes& s : groups)
        SolveColumn<K>(s, start);
}

// The x bytes back from the planes: byte j of every plane (positions 8j to 8j+7) gathered
// into one 64-bit word, byte k from plane k; register r then holds the words of j = 2r and
// 2r + 1 in its low lane and of j + 16 in its high lane, and an 8 by 8 bit transpose of
// each word gives the eight x bytes.
inline void FromPlanes(const __m256i x[8], __m256i out[8])
{
    const __m256i a0l = _mm256_unpacklo_epi8(x[0], x[1]), a0h = _mm256_unpackhi_epi8(x[0], x[1]);
    const __m256i a2l = _mm256_unpacklo_epi8(x[2], x[3]), a2h = _mm256_unpackhi_epi8(x[2], x[3]);
    const __m256i a4l = _mm256_unpacklo_epi8(x[4], x[5]), a4h = _mm256_unpackhi_epi8(x[4], x[5]);
    const __m256i a6l = _mm256_unpacklo_epi8(x[6], x[7]), a6h = _mm256_unpackhi_epi8(x[6], x[7]);
    const __m256i c0 = _mm256_unpacklo_epi16(a0l, a2l), c1 = _mm256_unpackhi_epi16(a0l, a2l);
    const __m256i d0 = _mm256_unpacklo_epi16(a4l, a6l), d1 = _mm256_unpackhi_epi16(a4l, a6l);
    const __m256i c2 = _mm256_unpacklo_epi16(a0h, a2h), c3 = _mm256_unpackhi_epi16(a0h, a2h);
    const __m256i d2 = _mm256_unpacklo_epi16(a4h, a6h), d3 = _mm256_unpackhi_epi16(a4h, a6h);
    out[0] = _mm256_unpacklo_epi32(c0, d0);
    out[1] = _mm256_unpackhi_epi32(c0, d0);
    out[2] = _mm256_unpacklo_epi32(c1, d1);
    out[3] = _mm256_unpackhi_epi32(c1, d1);
    out[4] = _mm256_unpacklo_epi32(c2, d2);
    out[5] = _mm256_unpackhi_epi32(c2, d2);
    out[6] = _mm256_unpacklo_epi32(c3, d3);
    out[7] = _mm256_unpackhi_epi32(c3, d3);
    const __m256i m1 = _mm256_set1_epi64x(0x00AA00AA00AA00AAll);
    const __m256i m2 = _mm256_set1_epi64x(0x0000CCCC0000CCCCll);
    const __m256i m3 = _mm256_set1_epi64x(0x00000000F0F0F0F0ll);
    for (int r = 0; r < 8; ++r) {
        __m256i v = out[r];
        __m256i t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 7)), m1);
        v = _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 7)));
        t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 14)), m2);
        v = _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 14)));
        t = _mm256_and_si256(_mm256_xor_si256(v, _mm256_srli_epi64(v, 28)), m3);
        out[r] = _mm256_xor_si256(v, _mm256_xor_si256(t, _mm256_slli_epi64(t, 28)));
    }
}

// The eight signed 32-bit lanes summed as 64-bit.
inline uint64_t SumLanes(__m256i v)
{
    const __m256i wide = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(v)),
                                          _mm256_cvtepi32_epi64(_mm256_extracti128_si256(v, 1)));
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(wide), _mm256_extracti128_si256(wide, 1));
    return uint64_t(_mm_cvtsi128_si64(half)) + uint64_t(_mm_extract_epi64(half, 1));
}

struct CLimbSums {
    __m256i s[4];
};

// Adds d_t * limb for the 16 positions from pos, with x bytes xs and the group's bytes b.
inline void AddPositions(CLimbSums& sums, __m128i xs, const unsigned char* b, int pos)
{
    const __m256i x16 = _mm256_cvtepu8_epi16(xs);
    const __m256i b16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + pos)));
    const __m256i d = _mm256_sub_epi16(_mm256_xor_si256(x16, b16), x16);
    for (int j = 0; j < 4; ++j) {
        const __m256i limb = _mm256_load_si256(reinterpret_cast<const __m256i*>(Limbs.q[j] + pos));
        sums.s[j] = _mm256_add_epi32(sums.s[j], _mm256_madd_epi16(d, limb));
    }
}

// The sum of d_t * P^(256 - t) over a group. A 32-bit lane adds 32 products of at most
// 255 * 2^15 each, so it cannot overflow.
inline uint64_t GroupSum(const __m256i x[8], const unsigned char* b)
{
    __m256i bytes[8];
    FromPlanes(x, bytes);
    CLimbSums sums = {{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()}};
    for (int r = 0; r < 8; ++r) {
        AddPositions(sums, _mm256_castsi256_si128(bytes[r]), b, 16 * r);
        AddPositions(sums, _mm256_extracti128_si256(bytes[r], 1), b, 16 * r + 128);
    }
    return SumLanes(sums.s[0]) + (SumLanes(sums.s[1]) << 16) + (SumLanes(sums.s[2]) << 32) +
           (SumLanes(sums.s[3]) << 48);
}

} // namespace

uint64_t Fnv1a64(const unsigned char* data, unsigned long length)
{
    uint64_t hash = ov::scalar::Fnv1aBasis;
    unsigned long i = 0;
    constexpr unsigned long Step = GroupBytes * Groups;
    for (; length - i >= Step; i += Step) {
        CGroupPlanes groups[Groups];
        for (int g = 0; g < Groups; ++g) {
            ToPlanes(data + i + GroupBytes * g, groups[g].b);
            groups[g].c0 = groups[g].c1 = groups[g].c2 = _mm256_setzero_si256();
        }
        // The low byte of the hash is the chain's x.
        const unsigned x = unsigned(hash & 0xFF);
        SolveColumnOfGroups<0>(groups, x);
        SolveColumnOfGroups<1>(groups, x);
        SolveColumnOfGroups<2>(groups, x);
        SolveColumnOfGroups<3>(groups, x);
        SolveColumnOfGroups<4>(groups, x);
        SolveColumnOfGroups<5>(groups, x);
        SolveColumnOfGroups<6>(groups, x);
        SolveColumnOfGroups<7>(groups, x);
        for (int g = 0; g < Groups; ++g)
            hash = hash * Powers.p[GroupBytes] + GroupSum(groups[g].x, data + i + GroupBytes * g);
    }
    for (; i < length; ++i) {
        hash ^= data[i];
        hash *= ov::scalar::Fnv1aPrime;
    }
    return hash;
}

} // namespace ov::avx2
