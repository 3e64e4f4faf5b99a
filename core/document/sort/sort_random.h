#pragma once
// Random order: a generator seeded from one 32-bit value (SplitMix64 into xoshiro256**),
// unbiased bounded draws by multiplication and rejection, and the ascending Fisher-Yates
// shuffle every random sort uses.

#include <cstddef>
#include <cstdint>
#include <utility>

/// xoshiro256** with the saved low half of the last output for the next 32-bit draw.
class CSortRandom {
public:
    /// The first four SplitMix64 outputs of seed become the state.
    explicit CSortRandom(uint32_t seed);
    /// One generator step.
    uint64_t Next();
    /// A uniform value in [0, n), 1 <= n <= 0xFFFFFFFF: high half of a step first, then
    /// its low half.
    uint32_t Bounded32(uint32_t n);
    /// A uniform value in [0, n) from whole 64-bit outputs; drops a saved half.
    uint64_t Bounded64(uint64_t n);
    /// Bounded32 below 2^32, else Bounded64.
    uint64_t Bounded(uint64_t n) { return n <= 0xFFFFFFFFu ? Bounded32(uint32_t(n)) : Bounded64(n); }

private:
    uint32_t Take32();
    uint64_t m_s[4];
    uint32_t m_nSaved = 0;
    bool m_bSaved = false;
};

/// The shuffle of count items: for i = 1 ... count - 1, j = a draw in [0, i], and
/// swap(i, j) when they differ. Every permutation is equally likely within the seed space.
template <class TSwap>
void SortShuffle(uint32_t seed, int64_t count, TSwap&& swap)
{
    if (count < 2)
        return;
    CSortRandom rng(seed);
    for (int64_t i = 1; i < count; ++i) {
        const int64_t j = int64_t(rng.Bounded(uint64_t(i) + 1));
        if (j != i)
            swap(i, j);
    }
}

/// `SortShuffle` of the first count entries of order, swapped in place.
template <class TOrder>
void SortShuffleOrder(uint32_t seed, int64_t count, TOrder& order)
{
    SortShuffle(seed, count, [&](int64_t i, int64_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
}
