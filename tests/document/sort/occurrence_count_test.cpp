// The count pass by runs: the hash sort, run boundaries, the chunked count on pool tasks
// against a map of hash -> (count, smallest line), and the run counter of the list sort.

#include "core/document/sort/key_occurrence.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/psort/sort_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Hash = std::array<uint64_t, 4>;

Hash HashOf(const HASH_INFO256_COUNT& r) { return {r.w0, r.w1, r.w2, r.w3}; }

/// Seeded records with many equal hashes; some hashes differ only in a later word.
std::vector<HASH_INFO256_COUNT> MakeRecords(std::mt19937_64& rng, int64_t n, int distinct)
{
    std::vector<Hash> pool(size_t(std::max(distinct, 1)));
    for (size_t k = 0; k < pool.size(); ++k) {
        pool[k] = {rng(), rng(), rng(), rng()};
        if (k % 3 == 1) {
            // Equal first words, different later words.
            pool[k] = pool[k - 1];
            pool[k][1 + rng() % 3] ^= 1;
        }
    }
    std::vector<HASH_INFO256_COUNT> r(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const Hash& h = pool[rng() % pool.size()];
        r[size_t(i)] = {h[0], h[1], h[2], h[3], int64_t(rng() % 1'000'000)};
    }
    return r;
}

struct CModel {
    std::map<Hash, std::pair<uint64_t, int64_t>> runs;  // count, smallest line
};

CModel ModelOf(const std::vector<HASH_INFO256_COUNT>& r)
{
    CModel m;
    for (const auto& x : r) {
        auto [it, added] = m.runs.try_emplace(HashOf(x), 0, x.index);
        ++it->second.first;
        it->second.second = std::min(it->second.second, x.index);
    }
    return m;
}

/// Checks the records after the count against the model of the records before it: every
/// record's count and first line, and the multiset of (w2, w3, line) unchanged.
void ExpectCounted(const std::vector<HASH_INFO256_COUNT>& before, const std::vector<HASH_INFO256_COUNT>& after,
                   bool first, const std::string& what)
{
    ASSERT_EQ(before.size(), after.size()) << what;
    const CModel model = ModelOf(before);
    // Key each record by its words 2 and 3 and line: these are never written.
    std::map<std::tuple<uint64_t, uint64_t, int64_t>, std::vector<Hash>> source;
    for (const auto& x : before)
        source[{x.w2, x.w3, x.index}].push_back(HashOf(x));
    for (size_t i = 0; i < after.size(); ++i) {
        const auto& x = after[i];
        auto it = source.find({x.w2, x.w3, x.index});
        ASSERT_NE(it, source.end()) << what << " record " << i;
        // Any source hash of this (w2, w3, line) with the written count and first line.
        bool matched = false;
        for (size_t k = 0; k < it->second.size() && !matched; ++k) {
            const auto& [count, least] = model.runs.at(it->second[k]);
            const bool w1ok = first ? x.w1 == uint64_t(least) : x.w1 == it->second[k][1];
            if (x.w0 == count && w1ok) {
                it->second.erase(it->second.begin() + long(k));
                matched = true;
            }
        }
        ASSERT_TRUE(matched) << what << " record " << i << ": count " << x.w0 << " w1 " << x.w1;
    }
}

TEST(OccurrenceCount, RunBoundaries)
{
    // Hashes by their first word only: 5 5 5 7 7 9.
    std::vector<HASH_INFO256_COUNT> r;
    for (uint64_t w : {5, 5, 5, 7, 7, 9})
        r.push_back({w, 0, 0, 0, 0});
    const struct {
        int64_t e, expected;
    } cases[] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {5, 5}, {6, 6}, {9, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(ExtendToRunEnd(r.data(), c.e, 6), c.expected) << "from " << c.e;
    // A run that differs only in the last word ends there.
    r[1].w3 = 1;
    EXPECT_EQ(ExtendToRunEnd(r.data(), 1, 6), 1);
}

TEST(OccurrenceCount, CountHashRunsTable)
{
    const struct {
        std::vector<uint64_t> words;  // first hash words, sorted
        std::vector<uint64_t> counts;
    } cases[] = {
        {{}, {}},
        {{4}, {1}},
        {{1, 1, 1, 1, 1, 1, 1, 2}, {7, 7, 7, 7, 7, 7, 7, 1}},
        {{1, 2, 2, 3, 3, 3, 3, 3}, {1, 2, 2, 5, 5, 5, 5, 5}},
        {{1, 1, 1, 1, 2, 2, 2, 2}, {4, 4, 4, 4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        std::vector<HASH_INFO256_COUNT> r;
        for (size_t i = 0; i < c.words.size(); ++i)
            r.push_back({c.words[i], 9, 9, 9, int64_t(i)});
        EXPECT_EQ(CountHashRuns(r.data(), r.data() + r.size()), 0);
        std::vector<uint64_t> got;
        for (const auto& x : r) {
            got.push_back(x.w0);
            EXPECT_EQ(x.w1, 9u);
        }
        EXPECT_EQ(got, c.counts);
    }
}

TEST(OccurrenceCount, DeleteDuplicateSortOrdersByAllFourWords)
{
    std::mt19937_64 rng(7);
    auto r = MakeRecords(rng, 20'000, 300);
    const auto before = r;
    EXPECT_EQ(DeleteDuplicateSort(r.data(), r.data() + r.size()), 0);
    for (size_t i = 1; i < r.size(); ++i)
        ASSERT_LE(HashOf(r[i - 1]), HashOf(r[i])) << i;
    auto key = [](const HASH_INFO256_COUNT& x) { return std::tuple(HashOf(x), x.index); };
    auto a = before, b = r;
    std::sort(a.begin(), a.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
    std::sort(b.begin(), b.end(), [&](auto& x, auto& y) { return key(x) < key(y); });
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(key(a[i]), key(b[i])) << i;
}

TEST(OccurrenceCount, ChunksNeverSplitRunsAndCoverTheRecords)
{
    std::mt19937_64 rng(11);
    for (int round = 0; round < 200; ++round) {
        const int64_t n = int64_t(rng() % 400'000);
        auto r = MakeRecords(rng, n, 1 + int(rng() % 2000));
        DeleteDuplicateSort(r.data(), r.data() + r.size());
        COccurrenceCountData data;
        data.m_pRecords = r.data();
        data.m_nEnd = n;
        data.m_nThreads = 1 + int32_t(rng() % 15);
        const auto chunks = PlanOccurrenceChunks(data);
        int64_t at = 0;
        for (const auto& c : chunks) {
            ASSERT_EQ(c.m_nFirst, at) << "round " << round;
            ASSERT_GT(c.m_nEnd, c.m_nFirst);
            if (c.m_nEnd < n) {
                ASSERT_NE(HashOf(r[size_t(c.m_nEnd)]), HashOf(r[size_t(c.m_nEnd - 1)])) << "round " << round;
            }
            at = c.m_nEnd;
        }
        ASSERT_LE(int64_t(chunks.size()), data.m_nThreads);
        EXPECT_EQ(data.m_nNext.load(), at);
        EXPECT_GE(data.m_nMinGrab, 1);
        EXPECT_LE(data.m_nMinGrab, 10'000);
    }
}

TEST(OccurrenceCount, TasksAgreeWithTheModel)
{
    // Threads 1 and 15 and between; n up to 300,000, so that the first chunks leave a rest
    // that is claimed under the lock; a single run over everything; all distinct.
    std::mt19937_64 rng(2026);
    for (int round = 0; round < 30; ++round) {
        int64_t n = int64_t(rng() % 300'000);
        int distinct = 1 + int(rng() % 5000);
        if (round % 10 == 0)
            distinct = 1;
        auto r = MakeRecords(rng, n, distinct);
        if (round % 10 == 5)
            for (int64_t i = 0; i < n; ++i)
                r[size_t(i)].w3 = uint64_t(i);
        const auto before = r;
        const int32_t threads = round % 3 == 0 ? 1 : round % 3 == 1 ? 15 : 1 + int32_t(rng() % 15);
        const bool first = round % 2 == 1;
        const uint32_t flags = first ? ov::ovSortGroupIdentical : 0;
        ASSERT_EQ(SortDocOccurrenceCount(r.data(), r.data() + n, flags, threads), 0);
        std::ostringstream what;
        what << "round " << round << " n " << n << " distinct " << distinct << " threads " << threads << " first "
             << first;
        ExpectCounted(before, r, first, what.str());
        if (HasFatalFailure())
            return;
    }
}

TEST(OccurrenceCount, ManyTasksGiveTheCountsOfOne)
{
    // 15 tasks claiming under the lock and one task over everything write the same words
    // into the record of every line, though equal digests may end in other orders.
    std::mt19937_64 rng(31);
    for (const uint32_t flags : {0u, uint32_t(ov::ovSortGroupIdentical)}) {
        auto r = MakeRecords(rng, 250'000, 20'000);
        for (size_t i = 0; i < r.size(); ++i)
            r[i].index = int64_t(i);
        auto one = r;
        ASSERT_EQ(SortDocOccurrenceCount(r.data(), r.data() + r.size(), flags, 15), 0);
        ASSERT_EQ(SortDocOccurrenceCount(one.data(), one.data() + one.size(), flags, 1), 0);
        std::vector<const HASH_INFO256_COUNT*> byLine(r.size());
        for (const auto& y : one)
            byLine[size_t(y.index)] = &y;
        for (const auto& x : r) {
            const auto& y = *byLine[size_t(x.index)];
            ASSERT_EQ(x.w0, y.w0) << "line " << x.index;
            ASSERT_EQ(x.w1, y.w1) << "line " << x.index;
        }
    }
}

TEST(OccurrenceCount, TasksClaimTheRestFromSeveralThreads)
{
    // The claiming loop alone, from 8 threads at once over the chunks the plan gives.
    std::mt19937_64 rng(5);
    auto r = MakeRecords(rng, 500'000, 40'000);
    DeleteDuplicateSort(r.data(), r.data() + r.size());
    const auto before = r;
    COccurrenceCountData data;
    data.m_pRecords = r.data();
    data.m_nEnd = int64_t(r.size());
    data.m_nThreads = 8;
    data.m_dwFlags = ov::ovSortGroupIdentical;
    const auto chunks = PlanOccurrenceChunks(data);
    ASSERT_LT(data.m_nNext.load(), data.m_nEnd);  // a rest is left to claim
    std::vector<std::thread> team;
    for (const auto& c : chunks)
        team.emplace_back([&data, c] { EXPECT_EQ(ThreadDeleteDuplicateSecondLoop(data, c), 0); });
    for (auto& t : team)
        t.join();
    ExpectCounted(before, r, true, "8 threads");
}

TEST(OccurrenceCount, TheStopFlagEndsTheClaims)
{
    std::mt19937_64 rng(9);
    auto r = MakeRecords(rng, 300'000, 1000);
    DeleteDuplicateSort(r.data(), r.data() + r.size());
    COccurrenceCountData data;
    data.m_pRecords = r.data();
    data.m_nEnd = int64_t(r.size());
    data.m_nThreads = 4;
    const auto chunks = PlanOccurrenceChunks(data);
    data.m_bStop = true;
    const auto before = r;
    EXPECT_EQ(CountOccurrences(data, chunks[0]), 0);
    // The first chunk is counted; nothing after it is (the claim that followed stops).
    ExpectCounted(std::vector<HASH_INFO256_COUNT>(before.begin(), before.begin() + chunks[0].m_nEnd),
                  std::vector<HASH_INFO256_COUNT>(r.begin(), r.begin() + chunks[0].m_nEnd), false, "first chunk");
    for (size_t i = size_t(chunks[0].m_nEnd); i < r.size(); ++i)
        ASSERT_EQ(HashOf(r[i]), HashOf(before[i])) << i;
}

TEST(OccurrenceCount, WaitSortTasksMergesTheResults)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> results;
        int32_t merged;
    } const cases[] = {
        {"nothing_done", {1, 1}, 1},
        {"one_did_work", {1, 0, 1}, 0},
        {"a_failure_wins", {0, static_cast<int32_t>(0x8007000Eu), 0}, static_cast<int32_t>(0x8007000Eu)},
        {"no_tasks", {}, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COccurrenceCountData data;
        std::vector<ov::AsyncDetail::HANDLE<int32_t>> tasks;
        for (const int32_t r : c.results)
            tasks.emplace_back(ov::RunAsync([r] { return r; }));
        EXPECT_EQ(WaitSortTasks(tasks, data, nullptr, true, 0), c.merged);
        EXPECT_TRUE(tasks.empty());
    }
}

/// Answers "cancelled" to every report, and lets the waiting task finish once asked.
struct CCancellingProgress : CDocProgress {
    std::atomic<bool> asked{false};
    int64_t pos = -1;
    bool ReportPos(int64_t p, int64_t, bool) override
    {
        pos = p;
        asked = true;
        return false;
    }
};

TEST(OccurrenceCount, WaitSortTasksReportsAndCancelsOnlyWhenAllowed)
{
    // The task runs until the wait has reported once (after a step of 500 ms).
    for (const bool noCancel : {true, false}) {
        SCOPED_TRACE(noCancel ? "cancelling impossible" : "cancelling possible");
        CCancellingProgress progress;
        COccurrenceCountData data;
        data.m_nEnd = 100;
        data.m_nNext.store(40);
        std::vector<ov::AsyncDetail::HANDLE<int32_t>> tasks;
        tasks.emplace_back(ov::RunAsync([&progress] {
            while (!progress.asked.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        }));
        const int32_t status = WaitSortTasks(tasks, data, &progress, noCancel, 7);
        EXPECT_EQ(progress.pos, 47);
        EXPECT_EQ(status, noCancel ? 0 : static_cast<int32_t>(0x80004004u));
        EXPECT_EQ(data.m_bStop.load(), !noCancel);
    }
}

TEST(OccurrenceCount, ListSortCountsOccurrences)
{
    // The list sort's occurrence order goes through the same run counter.
    std::vector<std::u16string> words = {u"b", u"a", u"b", u"c", u"b", u"a"};
    std::vector<const char16_t*> input;
    for (auto& w : words)
        input.push_back(w.c_str());
    std::vector<int> order;
    CSortKeyBuf buffer;
    CSortTextHeap* heap = nullptr;
    SortSplitIndexHost(order, input, SortListByType | SortTypeOccurrences | ov::ovSortStable, u"", buffer, heap,
                       nullptr, nullptr);
    delete heap;
    EXPECT_EQ(order, (std::vector<int>{0, 2, 4, 1, 5, 3}));
}

}  // namespace
