// Sorting with comparators that are not a strict ordering (inconsistent,
// circular or random): the sorts may give any order but must stay inside
// their range, and the serial sort and the quick sort team must keep the
// records a permutation.
#include "core/runtime/psort/parallel_sort_impl.h"
#include "tests/runtime/psort/team_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace psort_test;

// The checks only test these marks for equality, so the two values merely have to differ.
constexpr uint32_t Inside = 0x5EED;
constexpr uint32_t Guard = 0xDEAD;
// There are 64 guards on each side, so an index up to 64 places past either end still lands in the
// vector and can be noticed.
constexpr size_t GuardCount = 64;

struct CRecord {
    uint64_t id;
    uint32_t mark;
};

// Atomic because the comparator runs on several threads of a team. Relaxed order is enough, since
// only the total matters and it is read after the sort has returned.
std::atomic<int> g_nGuardsSeen{0};

enum class EAnswer { AlwaysTrue, Random, Circular, IdDescendingOddOnly };

struct CBadCompare {
    EAnswer answer;
    // Both arguments are checked before the answer is chosen, so a guard is counted whatever the
    // comparator then returns.
    bool operator()(const CRecord& a, const CRecord& b) const
    {
        if (a.mark != Inside || b.mark != Inside)
            g_nGuardsSeen.fetch_add(1, std::memory_order_relaxed);
        switch (answer) {
        // Even a record compared with itself is "less", so a scan that waits for a false answer
        // never gets one and only a bounds check can end it.
        case EAnswer::AlwaysTrue:
            return true;
        case EAnswer::Random: {
            // One generator per thread avoids a data race between team threads. The seed comes
            // from random_device, so these answers differ from run to run, and the same pair may
            // get two different answers within one sort.
            thread_local std::mt19937 rng(std::random_device{}());
            return rng() & 1;
        }
        case EAnswer::Circular:  // rock, paper, scissors
            // By remainder, 0 is before 1, 1 before 2 and 2 before 0, so no smallest record
            // exists; equal remainders give false both ways.
            return (a.id + 1) % 3 == b.id % 3;
        case EAnswer::IdDescendingOddOnly:
            // The parity of the first argument picks the direction, so the two ways of asking can
            // contradict each other: (3, 2) and (2, 3) are both true, while (2, 1) and (1, 2) are
            // both false.
            return (a.id & 1) ? a.id > b.id : a.id < b.id;
        }
        return false;
    }
};

// The records in the middle of guard records the comparator must never see.
struct CGuardedArray {
    // The vector starts as guards only, n + 128 of them, and the middle n are then overwritten.
    // Their ids are 0 to n-1, each once, which IsPermutation relies on; the seed makes the shuffle
    // repeatable.
    explicit CGuardedArray(size_t n, unsigned seed) : records(n + 2 * GuardCount, CRecord{0, Guard})
    {
        std::vector<uint64_t> ids(n);
        for (size_t i = 0; i < n; ++i)
            ids[i] = i;
        std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
        for (size_t i = 0; i < n; ++i)
            records[GuardCount + i] = CRecord{ids[i], Inside};
    }
    CRecord* First() { return records.data() + GuardCount; }
    size_t Count() const { return records.size() - 2 * GuardCount; }
    // Finds writes outside the range, where the comparator's counter finds reads. One loop covers
    // both sides: i counts from the front and size - 1 - i from the back.
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < GuardCount; ++i)
            if (records[i].mark != Guard || records[records.size() - 1 - i].mark != Guard)
                return false;
        return true;
    }
    // Sorts a copy of the ids and expects id i at place i, so a lost or doubled record shows. With
    // ids 2, 0, 2 the sorted copy is 0, 2, 2 and fails at place 1.
    bool IsPermutation() const
    {
        std::vector<uint64_t> ids;
        // A guard that was moved into the middle becomes the largest value, which sorts last and
        // can't equal an index.
        for (size_t i = GuardCount; i < records.size() - GuardCount; ++i)
            ids.push_back(records[i].mark == Inside ? records[i].id : ~uint64_t(0));
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != i)
                return false;
        return true;
    }
    std::vector<CRecord> records;
};

enum class ESort { Serial, SerialBlocks, QuickTeam, MergeTeam, MergeTeamBothEnds, MergeTeamTournament };

/// A merge team policy with the block-partition pieces and merges from both ends.
struct CBothEndsPolicy {
    // MergeSortWith takes the policy as a template argument, so these settings are compile-time
    // constants and the functions below are static.
    static constexpr bool PrecomputeSplits = false;
    static constexpr bool MergeFromBothEnds = true;
    static void SerialSort(CRecord* first, uint64_t count, CBadCompare& comp)
    {
        ParallelSortDetail::SerialSortBlocks(first, count, comp);
    }
    // The unnamed second pointer is ignored: the chunk is sorted in place.
    static void ChunkSort(CRecord* chunk, CRecord*, uint64_t count, CBadCompare& comp) { SerialSort(chunk, count, comp); }
    static void Fallback(CRecord* first, uint64_t count, CBadCompare& comp, uint64_t threshold)
    {
        ParallelSortDetail::ParallelQuickSort(first, count, comp, threshold);
    }
};

/// The multiway merge with every part merged through the tournament.
struct CTournamentPolicy : CBothEndsPolicy {
    // The three sort functions and the flags of CBothEndsPolicy are inherited, so
    // MergeFromBothEnds is still true here.
    static constexpr bool MultiwayMerge = true;
    static constexpr bool TournamentOnly = true;
};

TEST(InconsistentComparator, SortsStayInsideTheirRange)
{
    struct CCase {
        const char* name;
        ESort sort;
        size_t count;
        // When an inconsistent comparator answers differently to two parts, a record may be taken
        // twice or not at all. Such a case is still checked for staying inside the range, only not
        // for its contents.
        bool permutation;  // the pairwise merge's parts may disagree on splits
    };
    // Each of the ten cases runs with each of the four answers, 40 sorts in all.
    const CCase Cases[] = {
        {"serial_small", ESort::Serial, 17, true},
        {"serial_insertion_only", ESort::Serial, 9, true},
        {"serial", ESort::Serial, 3000, true},
        {"serial_blocks_small", ESort::SerialBlocks, 17, true},
        {"serial_blocks_insertion_only", ESort::SerialBlocks, 9, true},
        {"serial_blocks", ESort::SerialBlocks, 3000, true},
        {"quick_team", ESort::QuickTeam, 40000, true},
        {"merge_team", ESort::MergeTeam, 40000, true},
        {"merge_team_both_ends", ESort::MergeTeamBothEnds, 40000, false},
        {"merge_team_tournament", ESort::MergeTeamTournament, 40000, true},
    };
    const EAnswer Answers[] = {EAnswer::AlwaysTrue, EAnswer::Random, EAnswer::Circular,
                               EAnswer::IdDescendingOddOnly};
    // Declared outside the loops, so one scope serves all the cases.
    CTeamScope scope(4);
    // Each run gets the next seed, 1 to 40, so a given case and answer get the same shuffle each
    // time as long as the tables keep their order.
    unsigned seed = 1;
    for (const auto& c : Cases) {
        for (EAnswer answer : Answers) {
            SCOPED_TRACE(testing::Message() << c.name << " answer " << int(answer));
            CGuardedArray a(c.count, seed++);
            CBadCompare comp{answer};
            // Reset before each sort, so that a count belongs to this case alone.
            g_nGuardsSeen = 0;
            switch (c.sort) {
            case ESort::Serial:
                ParallelSortDetail::SerialSort(a.First(), a.Count(), comp);
                break;
            case ESort::SerialBlocks:
                ParallelSortDetail::SerialSortBlocks(a.First(), a.Count(), comp);
                break;
            case ESort::QuickTeam:
                ParallelSortDetail::ParallelQuickSort(a.First(), a.Count(), comp, ParallelSortDetail::SortThreshold);
                break;
            case ESort::MergeTeam:
                ParallelSortDetail::ParallelMergeSort(a.First(), a.Count(), comp, ParallelSortDetail::SortThreshold);
                break;
            case ESort::MergeTeamTournament:
                // The policy appears in no function argument and can't be deduced, so the template
                // arguments are spelled out.
                ParallelSortDetail::MergeSortWith<CRecord, CBadCompare, CTournamentPolicy>(
                    a.First(), a.Count(), comp, ParallelSortDetail::SortThreshold);
                break;
            case ESort::MergeTeamBothEnds:
                ParallelSortDetail::MergeSortWith<CRecord, CBadCompare, CBothEndsPolicy>(
                    a.First(), a.Count(), comp, ParallelSortDetail::SortThreshold);
                break;
            }
            EXPECT_EQ(g_nGuardsSeen.load(), 0);
            EXPECT_TRUE(a.GuardsIntact());
            if (c.permutation) {
                EXPECT_TRUE(a.IsPermutation());
            }
        }
    }
}

// The bounded serial sorts still sort: equal keys, runs and random keys
// against the standard library's order.
bool LessU32(uint32_t a, uint32_t b)
{
    return a < b;
}

TEST(SerialSort, SortsLikeTheStandardSort)
{
    using PFN_Less = bool (*)(uint32_t, uint32_t);
    using PFN_Serial = void (*)(uint32_t*, uint64_t, PFN_Less&);
    // A named variable is needed because the sorts take the comparator by non-const reference,
    // which can't bind to the temporary &LessU32.
    PFN_Less less = &LessU32;
    struct CSort { const char* name; PFN_Serial sort; };
    const CSort Sorts[] = {{"plain", &ParallelSortDetail::SerialSort<uint32_t, PFN_Less>},
                           {"blocks", &ParallelSortDetail::SerialSortBlocks<uint32_t, PFN_Less>}};
    // Keys are drawn modulo keyRange, so a range of 1 makes them all zero and a range of 3 or 4
    // gives long runs of equal keys.
    struct CCase { const char* name; size_t count; uint32_t keyRange; };
    const CCase Cases[] = {{"empty", 0, 1}, {"one", 1, 1}, {"all_equal", 500, 1}, {"few_keys", 3000, 4},
                           {"random", 5000, 1u << 30}, {"just_above_insertion", 17, 100},
                           {"two_blocks_and_a_rest", 2 * 64 + 37, 1u << 30}, {"few_keys_large", 100000, 3}};
    for (const CSort& sort : Sorts) {
        // Restarted for each sort, so both see the same keys.
        std::mt19937 rng(3);
        for (const auto& c : Cases) {
            SCOPED_TRACE(testing::Message() << sort.name << " " << c.name);
            std::vector<uint32_t> v(c.count);
            for (auto& x : v)
                x = uint32_t(rng() % c.keyRange);
            // Equal integers can't be told apart, so a correct sort must match this copy exactly,
            // stable or not.
            auto expected = v;
            std::sort(expected.begin(), expected.end());
            sort.sort(v.data(), v.size(), less);
            EXPECT_EQ(v, expected);
        }
        // The values run from 4000 down to 1, a strictly descending input that the random cases
        // don't offer.
        std::vector<uint32_t> descending(4000);
        for (size_t i = 0; i < descending.size(); ++i)
            descending[i] = uint32_t(descending.size() - i);
        sort.sort(descending.data(), descending.size(), less);
        EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end())) << sort.name;
    }
}

}  // namespace
