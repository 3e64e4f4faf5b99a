// A worker's bits of one word of a record's bit words, or-ed into the shared word when the
// worker moves on to another word or stops, an escape unwinding it included.

#include "core/document/history/listed_lines_keep.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

TEST(ItemBitsLater, EachWorkersBitsReachTheSharedWordsWhenItMovesOnOrStops)
{
    std::vector<uint64_t> words(3, 0);
    {
        // Two workers sharing word 0 (blocks not 64-aligned): each or-s in its own bits.
        CItemBitsLater first(words.data()), second(words.data());
        first.Set(1);
        first.Set(3);
        second.Set(2);
        EXPECT_EQ(words[0], 0u) << "nothing written while a worker stays in the word";
        // Moving on to word 1 writes word 0's bits at once.
        second.Set(64 + 5);
        EXPECT_EQ(words[0], uint64_t(0b100));
        EXPECT_EQ(words[1], 0u);
        first.Set(2 * 64);
        EXPECT_EQ(words[0], uint64_t(0b1110));
    }
    EXPECT_EQ(words[0], uint64_t(0b1110));
    EXPECT_EQ(words[1], uint64_t(1) << 5);
    EXPECT_EQ(words[2], uint64_t(1));
}

TEST(ItemBitsLater, AnEscapeUnwindingTheWorkerStillWritesItsBits)
{
    std::vector<uint64_t> words(1, uint64_t(1) << 63);
    try {
        CItemBitsLater bits(words.data());
        bits.Set(0);
        bits.Set(7);
        throw std::runtime_error("escape");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(words[0], (uint64_t(1) << 63) | (uint64_t(1) << 7) | 1u) << "or-ed, the bits before kept";
    // A worker that set nothing writes nothing (a null record is never touched).
    { const CItemBitsLater none(nullptr); }
}
