// Scalar line hash (SHA-256 with native-order state words and a 32-bit length) and the
// colour-run fills.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstring>

namespace ov::scalar {

// Hashes a byte range with the SHA-256 rounds and fills or merges runs of words and bytes in
// place. The hash runs Compress over each whole block, then over one or two padded tail blocks,
// with the eight state words carrying the result from block to block. These constants are added
// one per round, so their order matters.
alignas(16) const uint32_t Sha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// n must be 1 to 31, as a shift by 32 is undefined.
uint32_t Rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

uint32_t LoadBE(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void Compress(uint32_t h[8], const unsigned char* block)
{
    uint32_t w[64];
    // The message words are read big-endian on every platform; only the digest follows the
    // machine's byte order.
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + Sha256RoundConstants[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The order matters: each variable takes its neighbour's value before that neighbour is
        // overwritten.
        hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

} // namespace

void sha256_DontCareByteOrder(const unsigned char* data, unsigned len, unsigned char* digest)
{
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned i = 0;
    // Written as len - i because i + 64 could wrap for a len near the top of the unsigned range.
    for (; len - i >= 64; i += 64)
        Compress(h, data + i);
    unsigned char tail[128] = {};
    const unsigned rest = len - i;
    // With nothing left the copy is skipped, so data may be null when len is 0.
    if (rest)
        std::memcpy(tail, data + i, rest);
    tail[rest] = 0x80;
    const uint32_t bits = len * 8u;  // the bit length kept to 32 bits
    // The 0x80 byte and the eight-byte length field fit in one block up to a rest of 55; from 56
    // on a second block is needed. Only the field's low four bytes are written. For three bytes of
    // input, tail[3] is 0x80 and tail[63] is 24.
    unsigned char* lenAt = tail + (rest < 56 ? 60 : 124);
    lenAt[0] = uint8_t(bits >> 24), lenAt[1] = uint8_t(bits >> 16), lenAt[2] = uint8_t(bits >> 8), lenAt[3] = uint8_t(bits);
    Compress(h, tail);
    if (rest >= 56)
        Compress(h, tail + 64);
    std::memcpy(digest, h, 32);
}

void FillSc(unsigned* words, unsigned long count, unsigned value)
{
    for (unsigned long i = 0; i < count; ++i)
        words[i] = value;
}

// Bits of setBits win over kept ones: 0xAABBCCDD with mask 0xFF000000 and bits 0x00123456 becomes
// 0xAA123456.
void BlendSc(unsigned* words, unsigned long count, unsigned keepMask, unsigned setBits)
{
    for (unsigned long i = 0; i < count; ++i)
        words[i] = setBits | (words[i] & keepMask);
}

// Bits are only added, so a second call with the same bits changes nothing.
void OrFont(unsigned char* bytes, unsigned long count, unsigned char bits)
{
    for (unsigned long i = 0; i < count; ++i)
        bytes[i] |= bits;
}

} // namespace ov::scalar
