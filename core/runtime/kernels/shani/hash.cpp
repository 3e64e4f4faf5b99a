// SHA-256 line hash with the SHA extensions: four rounds per instruction pair, the message
// schedule in vector registers. Padding and digest layout are the scalar kernel's.

#include "core/runtime/kernels/shani/shani_kernels.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ov::shani {
namespace {

// Compresses nBlocks 64-byte blocks. State in the instructions' layout: abef holds A, B, E,
// F and cdgh holds C, D, G, H; both stay in registers across the blocks.
void CompressBlocks(__m128i& abefIo, __m128i& cdghIo, const unsigned char* p, size_t nBlocks)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i abef = abefIo, cdgh = cdghIo;
    for (; nBlocks; --nBlocks, p += 64) {
        const __m128i abefIn = abef, cdghIn = cdgh;
        __m128i w[4];
        // Fully unrolled, so the schedule stays in registers.
#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            __m128i m;
            if (g < 4) {
                m = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byteSwap);
            } else {
                const __m128i w0 = w[g & 3], w1 = w[(g + 1) & 3], w2 = w[(g + 2) & 3], w3 = w[(g + 3) & 3];
                m = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3);
            }
            w[g & 3] = m;
            __m128i t = _mm_add_epi32(m, _mm_load_si128(reinterpret_cast<const __m128i*>(ov::scalar::Sha256RoundConstants + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, t);
            t = _mm_shuffle_epi32(t, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, t);
        }
        abef = _mm_add_epi32(abef, abefIn);
        cdgh = _mm_add_epi32(cdgh, cdghIn);
    }
    abefIo = abef, cdghIo = cdgh;
}

} // namespace

void sha256_DontCareByteOrder(const unsigned char* data, unsigned len, unsigned char* digest)
{
    alignas(16) uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    __m128i dcba = _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, dcba, 0xF0);

    const unsigned i = len & ~63u;
    CompressBlocks(abef, cdgh, data, len / 64);
    unsigned char tail[128] = {};
    const unsigned rest = len - i;
    if (rest)
        std::memcpy(tail, data + i, rest);
    tail[rest] = 0x80;
    const uint32_t bits = len * 8u;
    unsigned char* lenAt = tail + (rest < 56 ? 60 : 124);
    lenAt[0] = uint8_t(bits >> 24), lenAt[1] = uint8_t(bits >> 16), lenAt[2] = uint8_t(bits >> 8), lenAt[3] = uint8_t(bits);
    CompressBlocks(abef, cdgh, tail, rest >= 56 ? 2 : 1);

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(digest + 16), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace ov::shani
