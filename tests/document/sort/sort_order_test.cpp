// The record loops of the sort against plain serial references: gather, scatter,
// write-back, reversal and the split CR/LF scan give the same records with the parallel
// threshold lowered to 4 and 1 to 15 threads, on one-block and chunked arrays of both
// record sizes; and the random order: its draws, its seeds and its uniformity.

#include "core/document/sort/sort_order.h"
#include "core/document/sort/sort_random.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

/// An array of n records whose first 8 bytes hold the line's id (i + 1).
struct CArrayCase {
    const char* name;
    bool small;
    // True lowers m_nMaxSingle to 4096 in MakeArray, so that the records are spread over chunks;
    // false raises it to 2^30, so that they stay in one block.
    bool chunked;
};
const CArrayCase ArrayCases[] = {
    {"full_one_block", false, false},
    {"full_chunked", false, true},
    {"small_one_block", true, false},
    {"small_chunked", true, true},
};

// Returns void because the ASSERT_ macros of gtest leave the function with a plain return.
void MakeArray(CStrLineArray& a, const CArrayCase& c, int64_t n)
{
    // Record size and single-block limit are set before Grow, so that the storage it makes already
    // follows the case.
    a.m_bSmall = uint8_t(c.small);
    a.FreeAllChunks();
    a.m_nMaxSingle = c.chunked ? 4096 : uint64_t(1) << 30;
    ASSERT_TRUE(a.Grow());
    ASSERT_TRUE(a.InsertRange(0, n));
    for (int64_t i = 0; i < n; ++i) {
        const uint64_t id = uint64_t(i + 1);
        std::memcpy(a.RecordAt(i), &id, 8);
        // The tail repeats the low 7 bits of the index, so that RecordsWhole can work it out from
        // the id: record 130 has id 131 and tail bytes of 2. A loop that moved a head without its
        // tail would leave the two disagreeing, unless the records lie a multiple of 128 apart.
        std::memset(a.RecordAt(i) + 8, int(i & 0x7F), a.RecordBytes() - 8);
    }
    // Without this check a case named chunked could run on a single block and cross no chunk
    // boundary at all.
    ASSERT_EQ(a.m_nLinesPerChunk > 0, c.chunked);
}

std::vector<uint64_t> Ids(const CStrLineArray& a)
{
    std::vector<uint64_t> ids(size_t(a.m_nCount));
    for (int64_t i = 0; i < a.m_nCount; ++i)
        std::memcpy(&ids[size_t(i)], a.RecordAt(i), 8);
    return ids;
}

/// Every record is whole: its tail bytes still belong to its id.
bool RecordsWhole(const CStrLineArray& a)
{
    for (int64_t i = 0; i < a.m_nCount; ++i) {
        uint64_t id = 0;
        std::memcpy(&id, a.RecordAt(i), 8);
        for (uint32_t b = 8; b < a.RecordBytes(); ++b)
            if (uint8_t(a.RecordAt(i)[b]) != uint8_t((id - 1) & 0x7F))
                return false;
    }
    return true;
}

// The tests overwrite the global g_nMaxThread. It is put back in TearDown, which gtest also runs
// after a failed ASSERT, so later tests start from the original count.
class SortOrderLoops : public ::testing::TestWithParam<CArrayCase> {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nThreads; }
    int m_nThreads = 0;
};

TEST_P(SortOrderLoops, ParallelEqualsSerialForEveryThreadCount)
{
    constexpr int64_t N = 9000;  // two chunk boundaries at 4,096 lines a chunk
    std::mt19937 rng(3);
    // The 7,500 lines from 1,000 up to but not including 8,500 span the boundaries at 4,096 and
    // 8,192. Lines remain on both sides that no step may change.
    const int64_t first = 1000, end = 8500, n = end - first;
    std::vector<int64_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int64_t> selLines;
    // Steps of 1 to 5 keep the selected lines ascending and distinct, with both neighbours and
    // gaps among them.
    for (int64_t y = first; y < end; y += 1 + int64_t(rng() % 5))
        selLines.push_back(y);
    // Holds item numbers, not line numbers; items.Line turns an item into its line.
    std::vector<int64_t> selOrder(selLines.size());
    std::iota(selOrder.begin(), selOrder.end(), 0);
    std::shuffle(selOrder.begin(), selOrder.end(), rng);

    for (int threads = 1; threads <= 15; ++threads) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        g_nMaxThread = threads;
        CSortLoopTuning tuning;
        tuning.nParallelFrom = 4;
        tuning.nThreads = threads;
        tuning.cbParallelCopy = 64;
        for (bool sel : {false, true}) {
            SCOPED_TRACE(sel ? "selections" : "range");
            CStrLineArray a;
            MakeArray(a, GetParam(), N);
            const std::vector<uint64_t> before = Ids(a);
            // The items get a bare pointer into selLines, which has to stay unchanged while they
            // are in use. A null pointer stands for the consecutive lines from first.
            const CSortItems items = sel ? CSortItems{selLines[0], int64_t(selLines.size()), selLines.data()}
                                         : CSortItems{first, n, nullptr};
            const std::vector<int64_t>& ord = sel ? selOrder : order;
            // The gather is given 32-bit item numbers and the scatter below the 64-bit ones. Both
            // lists describe the same order, and the numbers, all below 7,500, fit either width.
            std::vector<uint32_t> ord32(ord.begin(), ord.end());
            std::vector<char> buffer(size_t(items.count) * a.RecordBytes());

            // Gather and write back: item k holds the record of item ord[k].
            SortDocGather(a, buffer.data(), items, ord32.data(), tuning);
            SortDocWriteBack(a, buffer.data(), items, tuning);
            std::vector<uint64_t> want = before;
            for (int64_t k = 0; k < items.count; ++k)
                want[size_t(items.Line(k))] = before[size_t(items.Line(ord[size_t(k)]))];
            ASSERT_EQ(Ids(a), want);
            ASSERT_TRUE(RecordsWhole(a));

            // The scatter takes it back.
            SortDocScatter(a, buffer.data(), items, ord.data(), tuning);
            SortDocWriteBack(a, buffer.data(), items, tuning);
            ASSERT_EQ(Ids(a), before);

            // Reversal of the items, twice.
            SortDocReverseItems(a, items, tuning);
            const std::vector<uint64_t> reversed = Ids(a);
            for (int64_t k = 0; k < items.count; ++k)
                ASSERT_EQ(reversed[size_t(items.Line(k))], before[size_t(items.Line(items.count - 1 - k))]);
            SortDocReverseItems(a, items, tuning);
            ASSERT_EQ(Ids(a), before);
            ASSERT_TRUE(RecordsWhole(a));
        }
    }
}

TEST_P(SortOrderLoops, RangeCopiesStopAtTheirChunks)
{
    // The last line is exclusive, so {5, 5} copies nothing. In the chunked cases the others stay
    // inside a chunk, end on a boundary, fill a whole chunk or cross from one to the next; {4095,
    // 4097} takes one line from each side.
    struct CRange {
        int64_t first, last;
    } const ranges[] = {{5, 5}, {10, 20}, {100, 4096}, {4096, 8192}, {4000, 8192}, {0, 8192}, {4095, 4097}};
    for (const CRange& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.first << "-" << r.last);
        CStrLineArray a;
        MakeArray(a, GetParam(), 8192);  // exactly two chunks when chunked: nothing after them
        const std::vector<uint64_t> before = Ids(a);
        std::vector<char> buffer(size_t(r.last - r.first) * a.RecordBytes());
        for (int64_t k = 0; k < r.last - r.first; ++k) {
            // Ids from 100000 up cannot be mistaken for the old ones, 1 to 8192. The tails in the
            // buffer stay zero, which is why only ids are compared here.
            const uint64_t id = uint64_t(100000 + k);
            std::memcpy(buffer.data() + k * a.RecordBytes(), &id, 8);
        }
        CopyLineRecordsRange(a, r.first, r.last, buffer.data());
        const std::vector<uint64_t> after = Ids(a);
        for (int64_t i = 0; i < 8192; ++i) {
            const uint64_t want = i >= r.first && i < r.last ? uint64_t(100000 + i - r.first) : before[size_t(i)];
            ASSERT_EQ(after[size_t(i)], want) << "line " << i;
        }
    }
}

TEST_P(SortOrderLoops, SameSeedSamePermutationInEveryArrayAndItsUndo)
{
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
        std::vector<int64_t> order(6000);
        std::iota(order.begin(), order.end(), 0);
        // The same swaps applied to plain indices give the reference: order[k] ends as the old
        // place of the record that lands at k.
        SortShuffle(seed, 6000, [&](int64_t i, int64_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
        CStrLineArray a;
        MakeArray(a, GetParam(), 7000);
        const std::vector<uint64_t> before = Ids(a);
        SortShuffleRecords(a, 500, 6500, seed);
        const std::vector<uint64_t> after = Ids(a);
        for (int64_t k = 0; k < 6000; ++k)
            ASSERT_EQ(after[size_t(500 + k)], before[size_t(500 + order[size_t(k)])]);
        ASSERT_TRUE(RecordsWhole(a));
        // The undo of the shuffle makes the same draws and swaps backwards.
        SortUnshuffleRecords(a, 500, 6500, seed);
        // Compares the whole array, including the 500 lines on each side of the shuffled range.
        ASSERT_EQ(Ids(a), before);
    }
}

// gtest needs unique names of letters, digits and underscores here, which binds the names in
// ArrayCases.
std::string ArrayCaseName(const testing::TestParamInfo<CArrayCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Arrays, SortOrderLoops, testing::ValuesIn(ArrayCases), ArrayCaseName);

TEST(SortOrderCrLf, ScanFindsSplitPairsAlikeInEveryBlockAndThreadCount)
{
    CTestDoc doc;
    std::mt19937 rng(8);
    std::vector<std::u16string> texts;
    // About two lines in three are empty, since a split pair counts only when its second line has
    // no text.
    for (int i = 0; i < 3000; ++i)
        texts.push_back(rng() % 3 ? u"" : u"x");
    AppendTestLines(doc, texts);
    for (int64_t i = 0; i + 1 < 3000; ++i)
        doc.RecordAt(i)->SetLineEnd(uint8_t(rng() % 3));
    // Here last is inclusive, and the test for line j reads line j + 1, so last must stay below
    // the final line.
    const int64_t first = 7, last = 2990;
    std::vector<int64_t> want;
    for (int64_t j = first; j <= last; ++j)
        if (doc.RecordAt(j)->GetLineEnd() == LineEndCr && doc.RecordAt(j + 1)->GetLineEnd() == LineEndLf &&
            doc.TextOf(j + 1).empty())
            want.push_back(j);
    ASSERT_FALSE(want.empty());
    for (int threads : {1, 2, 5, 15}) {
        for (int64_t block : {int64_t(1), int64_t(4), int64_t(97), int64_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " block " << block);
            CSortLoopTuning tuning;
            tuning.nThreads = threads;
            tuning.nCrLfBlock = block;
            const auto lists = ScanSplitCrLf(doc, first, last, tuning);
            // The range has 2,984 lines: blocks of 97 give 2983 / 97 + 1 = 31 lists, and blocks of
            // 2^20 give one.
            ASSERT_EQ(int64_t(lists.size()), (last - first) / block + 1);
            std::vector<int64_t> got;
            for (size_t b = 0; b < lists.size(); ++b) {
                for (int64_t j : lists[b]) {
                    // Each block's hits lie in its own lines, in order.
                    ASSERT_GE(j, first + int64_t(b) * block);
                    ASSERT_LT(j, first + int64_t(b + 1) * block);
                    got.push_back(j);
                }
            }
            // The lists are joined without sorting, so their order counts too. A pair that
            // straddles two blocks must appear once, in the block of its first line.
            ASSERT_EQ(got, want);
        }
    }
}

// ---- Random order ------------------------------------------------------------------

TEST(SortRandom, HalvesOfOneStepServeTwoDrawsAndA64BitDrawDropsTheSavedHalf)
{
    CSortRandom ref(42);
    // Declarators in one declaration are evaluated from left to right, so r1, r2 and r3 are the
    // first three steps in order.
    const uint64_t r1 = ref.Next(), r2 = ref.Next(), r3 = ref.Next();
    CSortRandom rng(42);
    // With n = 2^31 no value is rejected and the draw is the 32-bit value halved.
    EXPECT_EQ(rng.Bounded32(0x80000000u), uint32_t(r1 >> 33));
    // Takes the low half of r1, left over from the draw before; the next draw then needs a new
    // step.
    EXPECT_EQ(rng.Bounded32(0x80000000u), uint32_t(r1) >> 1);
    EXPECT_EQ(rng.Bounded32(0x80000000u), uint32_t(r2 >> 33));
    // The low half of r2 was saved; a 64-bit draw takes a fresh step and drops it.
    EXPECT_EQ(rng.Bounded64(uint64_t(1) << 63), r3 >> 1);
    CSortRandom again(42);
    for (int i = 0; i < 3; ++i)
        again.Next();
    const uint64_t r4 = again.Next();
    // Had the low half of r2 survived the 64-bit draw, this draw would return uint32_t(r2) >> 1
    // instead.
    EXPECT_EQ(rng.Bounded32(0x80000000u), uint32_t(r4 >> 33));
    // Below 2^32 the general draw is the 32-bit one.
    CSortRandom a(9), b(9);
    // Both generators run on through all five bounds, so a difference in how much either consumes
    // can also show up in a later draw.
    for (uint64_t n : {uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(1000), uint64_t(0xFFFFFFFFu)})
        EXPECT_EQ(a.Bounded(n), b.Bounded32(uint32_t(n)));
    for (int i = 0; i < 1000; ++i) {
        const uint64_t n = (uint64_t(1) << 32) + uint64_t(i) * 12345;
        EXPECT_LT(a.Bounded(n), n);
    }
}

TEST(SortRandom, DifferentSeedsGiveDifferentOrdersAndTwoLinesSwapExactlyOnADrawOfZero)
{
    std::map<std::vector<int64_t>, int> seen;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        std::vector<int64_t> order(20);
        std::iota(order.begin(), order.end(), 0);
        SortShuffle(seed, 20, [&](int64_t i, int64_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
        ++seen[order];
        CSortRandom draw(seed);
        int swaps = 0;
        SortShuffle(seed, 2, [&](int64_t, int64_t) { ++swaps; });
        // Two lines take one draw below 2: 0 calls the swap, 1 leaves the lines alone without
        // calling it.
        EXPECT_EQ(swaps, draw.Bounded32(2) == 0 ? 1 : 0);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SortRandom, ShufflesOfFiveLinesAreUniform)
{
    // 100,000 shuffles of five lines over the 120 orders: chi-square with 119 degrees of
    // freedom stays below 180 (p < 0.0003 for a fair shuffle to exceed it).
    std::map<std::vector<int>, int> counts;
    for (uint32_t seed = 0; seed < 100000; ++seed) {
        std::vector<int> order{0, 1, 2, 3, 4};
        // The multiplier is odd, so multiplication modulo 2^32 maps the 100,000 counters to
        // distinct seeds.
        SortShuffle(seed * 2654435761u, 5, [&](int64_t i, int64_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
        ++counts[order];
    }
    // An order that never came up has no entry in the map, and the sum below would miss its term.
    ASSERT_EQ(counts.size(), 120u);
    const double expected = 100000.0 / 120.0;
    double chi = 0;
    // About 833.3 shuffles are expected for each order; a count of 900 adds 66.7 squared over
    // 833.3, about 5.3.
    for (const auto& [order, count] : counts)
        chi += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chi, 180.0);
}

TEST(SortOrderHeap, EnsurePrivateHeapMakesOneHeapOnce)
{
    // The counter is global and may already count other heaps, so the checks use the change from
    // this value.
    const int64_t before = g_lHeapCount.load();
    CPrivateHeap<char16_t, 4u, 16ul> heap;
    ASSERT_TRUE(EnsurePrivateHeap(heap));
    void* const handle = heap.m_hHeap;
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(g_lHeapCount.load(), before + 1);
    EXPECT_TRUE(EnsurePrivateHeap(heap));
    EXPECT_EQ(heap.m_hHeap, handle);
    EXPECT_EQ(g_lHeapCount.load(), before + 1);
}

}  // namespace
