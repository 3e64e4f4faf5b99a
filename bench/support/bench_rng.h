#pragma once
// CRng: the generator of the benchmarks' inputs, xorshift64 from a fixed seed, so that every
// run (and every peer program) reads the same text.

#include <cstdint>

namespace ov::bench {

/// xorshift64: cheap and fixed; `s` is the seed and must not be 0.
struct CRng {
    uint64_t s;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 32);
    }
};

}  // namespace ov::bench
