// The generator and bounded draws of random order.
#include "core/document/sort/sort_random.h"

namespace {

// k must stay within 1 to 63, since a shift by 64 is undefined.
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

CSortRandom::CSortRandom(uint32_t seed)
{
    for (uint64_t k = 1; k <= 4; ++k) {
        uint64_t z = uint64_t(seed) + k * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        m_s[k - 1] = z ^ (z >> 31);
    }
}

uint64_t CSortRandom::Next()
{
    // The result is taken from the state before it is stepped.
    const uint64_t r = Rotl(m_s[1] * 5, 7) * 9;
    const uint64_t t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = Rotl(m_s[3], 45);
    return r;
}

uint32_t CSortRandom::Take32()
{
    if (m_bSaved) {
        m_bSaved = false;
        return m_nSaved;
    }
    const uint64_t r = Next();
    m_nSaved = uint32_t(r);
    m_bSaved = true;
    return uint32_t(r >> 32);
}

uint32_t CSortRandom::Bounded32(uint32_t n)
{
    uint64_t m = uint64_t(n) * Take32();
    // The threshold is always below n, so a low half of n or more is accepted without the costly
    // remainder.
    if (uint32_t(m) < n) {
        // -n wraps to 2^32 - n, making this 2^32 mod n. For n = 10 it is 6: low halves 0 to 5 are
        // drawn again, which leaves every result equally many accepted draws.
        const uint32_t threshold = uint32_t(-n) % n;
        while (uint32_t(m) < threshold)
            m = uint64_t(n) * Take32();
    }
    return uint32_t(m >> 32);
}

uint64_t CSortRandom::Bounded64(uint64_t n)
{
    m_bSaved = false;
    unsigned __int128 m = (unsigned __int128)n * Next();
    if (uint64_t(m) < n) {
        const uint64_t threshold = uint64_t(-n) % n;
        while (uint64_t(m) < threshold)
            m = (unsigned __int128)n * Next();
    }
    return uint64_t(m >> 64);
}
