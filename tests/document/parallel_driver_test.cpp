// The line-range driver: slot counts, the guided split and its claims, every slot run
// once when the pool refuses threads, cancelling through progress, refusals of the walk,
// and the mapped-view enumeration of documents held in memory.

#include "core/document/doc_parallel.h"
#include "core/document/layout/count_chars.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/document/workpool/late_workers.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class ParallelDriverTest : public ::testing::Test {
protected:
    void SetUp() override { m_nSavedThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nSavedThreads; }
    int m_nSavedThreads = 1;
};

/// A document of n records of one unit each (not loaded, two stored bytes).
void FillRecords(CTestDoc& doc, int64_t n)
{
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, n));
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = doc.RecordAt(i);
        rec->m_cbStored = 2;
        rec->SetLineEnd(i + 1 == n ? LineEndNone : LineEndLf);
    }
}

ov::HRESULT Count(CTestDoc& doc, CCountNumOfCharsData& data, int64_t& total)
{
    total = 0;
    return DoParallel<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(&doc, data, &total,
                                                                                                   0, false);
}

TEST_F(ParallelDriverTest, SlotCounts)
{
    struct CCase {
        const char* name;
        int64_t lines;
        int32_t longest;
        int setting;
        int kind;
        int expected;
    };
    const CCase cases[] = {
        {"short_lines_below_minimum", 9999, 80, 8, 0, 1},
        {"short_lines_at_minimum", 10000, 80, 8, 0, 2},
        {"long_lines_lower_the_minimum", 20, 100000, 8, 0, 3},
        {"very_long_lines", 20, 1000000, 8, 0, 8},
        {"one_thread_setting", 1000000, 80, 1, 0, 1},
        {"single_slot_kind", 1000000, 80, 8, 2, 1},
        {"halved", 1000000, 80, 8, 1, 4},
        {"halving_keeps_two", 20000, 80, 8, 1, 2},
        {"at_most_the_setting", 1000000, 80, 15, 0, 15},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_nMaxLineLength = c.longest;
        g_nMaxThread = c.setting;
        EXPECT_EQ(ov::detail::ParallelSlotCount(&doc, c.lines, c.kind, 0), c.expected);
    }
}

TEST_F(ParallelDriverTest, GetNumOfThreadsHalvesAndScales)
{
    CTestDoc doc;
    g_nMaxThread = 8;
    EXPECT_EQ(doc.GetNumOfThreads(20000, false, 10000, false), 3);
    EXPECT_EQ(doc.GetNumOfThreads(20000, true, 10000, false), 2) << "halving 3 gives 2";
    EXPECT_EQ(doc.GetNumOfThreads(60000, true, 10000, false), 3) << "halving 7 gives 3";
    EXPECT_EQ(doc.GetNumOfThreads(9999, false, 10000, false), 1);
    doc.m_nMaxLineLength = 100000;
    EXPECT_EQ(doc.GetNumOfThreads(20, false, 10000, true), 3);
    g_nMaxThread = 1;
    EXPECT_EQ(doc.GetNumOfThreads(1000000, false, 10000, true), 1);
}

// 10^6 lines on 8 threads: 8 blocks of 41,666 lines, then claims of at least 10,000 lines,
// the first of 27,779; every line is counted exactly once.
TEST_F(ParallelDriverTest, GuidedSplitAndFirstClaim)
{
    g_nMaxThread = 8;
    CTestDoc doc;
    FillRecords(doc, 1000000);
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::vector<std::pair<int64_t, int64_t>> blocks;
    int64_t nextAtStart = -1, minChunk = -1;
    doc.m_threadStart = [&](CParallelData* data, CParallelSlot* slot) {
        std::unique_lock<std::mutex> lock(mutex);
        blocks.emplace_back(slot->nBlockFirst, slot->nBlockEnd);
        if (++arrived == 8) {
            nextAtStart = data->nNextLine.load();
            minChunk = data->nMinChunk;
            cv.notify_all();
        }
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= 8; });
    };
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 1000000;
    int64_t total = 0;
    EXPECT_EQ(Count(doc, data, total), 0);
    EXPECT_EQ(total, 1000000);
    EXPECT_EQ(data.m_nThreadsUsed, 8);
    ASSERT_EQ(blocks.size(), 8u);
    std::sort(blocks.begin(), blocks.end());
    for (size_t j = 0; j < 8; ++j)
        EXPECT_EQ(blocks[j], std::make_pair(int64_t(j) * 41666, int64_t(j + 1) * 41666));
    EXPECT_EQ(nextAtStart, 8 * 41666);
    EXPECT_EQ(minChunk, 10000);
    CParallelData claim;
    claim.m_nEnd = 1000000;
    claim.nNextLine = nextAtStart;
    claim.nMinChunk = minChunk;
    claim.m_nThreadsUsed = 8;
    int64_t first = 0, end = 0;
    ASSERT_TRUE(ClaimNextBlock(claim, first, end));
    EXPECT_EQ(first, 333328);
    EXPECT_EQ(end - first, 27779);
}

bool RefuseThreads(void (*)(void*), void*)
{
    return false;
}

TEST_F(ParallelDriverTest, EverySlotRunsOnceWhenThePoolRefuses)
{
    g_nMaxThread = 8;
    CTestDoc doc;
    FillRecords(doc, 100000);
    const ov::WorkerStarter old = ov::SetWorkerStarter(&RefuseThreads);
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 100000;
    data.nForceSlots = 6;
    int64_t total = 0;
    const ov::HRESULT hr = Count(doc, data, total);
    ov::SetWorkerStarter(old);
    EXPECT_EQ(hr, 0);
    EXPECT_EQ(total, 100000);
    EXPECT_EQ(data.m_nThreadsUsed, 6);
    EXPECT_EQ(doc.m_nThreadStarts.load(), 6);
}

class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    std::atomic<int> m_nReports{0};
};

TEST_F(ParallelDriverTest, CancelThroughProgress)
{
    g_nMaxThread = 4;
    CTestDoc doc;
    FillRecords(doc, 50000);
    // The slots hold until the run is aborted (or give up after a while).
    doc.m_threadStart = [](CParallelData* data, CParallelSlot*) {
        for (int i = 0; i < 10000 && !data->Aborted(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    CCancellingProgress progress;
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 50000;
    data.m_pProgress = &progress;
    int64_t total = 0;
    EXPECT_EQ(Count(doc, data, total), E_PASS_ABORTED);
    EXPECT_EQ(total, 0) << "a cancelled run merges nothing";
    EXPECT_GE(progress.m_nReports.load(), 1);
}

TEST_F(ParallelDriverTest, WalkRefusesWhileReadingOrWhenTheHookRefuses)
{
    CTestDoc doc;
    FillRecords(doc, 10);
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 10;
    int64_t total = 0;
    auto walk = [&] {
        return WalkMapViews<CCountNumOfCharsData, CCountNumOfCharsUniqueData, &CDocCore::CountNumOfChars1>(
            &doc, data, &total, 0, nullptr);
    };
    doc.m_nParallelStartAnswer = -1;
    EXPECT_EQ(walk(), E_PASS_ABORTED);
    doc.m_nParallelStartAnswer = 0;
    doc.m_bReading = 1;
    EXPECT_EQ(walk(), E_PASS_ABORTED);
    doc.m_bReading = 0;
    EXPECT_EQ(walk(), 0);
    EXPECT_EQ(total, 10);
    data.m_nFirst = data.m_nEnd = 5;
    EXPECT_EQ(walk(), 1) << "an empty range has nothing to do";
}

TEST_F(ParallelDriverTest, MapViewEnumerationOfAMemoryDocument)
{
    CTestDoc doc;
    FillRecords(doc, 100);
    CEnumMapView first(&doc, 10, 90);
    int64_t a = 0, b = 0;
    bool inView = true;
    EXPECT_EQ(first.Init(a, b, &inView), 1);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 90);
    EXPECT_FALSE(inView);
    EXPECT_EQ(first.GetNext(a, b), 1);
    {
        CEnumMapView second(&doc, 0, 100);
        EXPECT_TRUE(second.IsDisabled());
        EXPECT_EQ(second.Init(a, b), static_cast<ov::HRESULT>(0x80004005u));
        EXPECT_EQ(doc.m_nEnumMapViews.load(), 2);
    }
    EXPECT_EQ(doc.m_nEnumMapViews.load(), 1);
}

}  // namespace

namespace {

/// A rewrite that gives every line (but one, when asked) a new copy of its text in the
/// slot's arena heap.
struct CCopyData : CParallelData {
    int64_t m_nSkip = -1;
};
struct CCopySlot : CParallelSlot {
    ov::HRESULT Initialize(CDocCore*, CCopyData*) { return 0; }
};
class CCopyDoc : public CTestDoc {
public:
    int32_t CopyLines(CCopyData* data, CCopySlot* slot)
    {
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            for (int64_t y = first; y < end; ++y) {
                CStrLine* rec = RecordAt(y);
                if (y == data->m_nSkip || rec->GetLength() == 0)
                    continue;
                StrStruct* block = AllocText(rec->GetLength(), slot->pHeap);
                if (!block)
                    return ov::E_OUTOFMEMORY;
                std::memcpy(block, rec->m_pText, size_t(StrStructBytes(rec->GetLength())));
                rec->m_pText = block;
            }
        } while (ClaimNextBlock(*data, first, end));
        return 0;
    }
};

// With recycling asked for, a rewrite of every line frees the blocks that were full before
// it when no line points into them any more; one line left in an old block keeps them.
TEST_F(ParallelDriverTest, ArenaRecyclingFreesTheOldBlocksOnlyWhenNoLineUsesThem)
{
    for (const int64_t skip : {int64_t(-1), int64_t(1234)}) {
        SCOPED_TRACE(skip);
        CCopyDoc doc;
        // Lines until the first heap's current block is more than half used.
        std::vector<std::u16string> lines;
        auto fill = [&] {
            const CVirtualMap* block = doc.m_aHeaps.empty() ? nullptr : doc.m_aHeaps[0]->m_pBlock;
            return block ? double(block->m_pCur - block->m_pBase) / double(block->m_nSize) : 0.0;
        };
        while ((lines.size() < 3000 || fill() < 0.6) && lines.size() < 100000) {
            lines.push_back(std::u16string(150, char16_t(u'a' + lines.size() % 26)) +
                            std::u16string(1, char16_t(u'0' + lines.size() % 10)));
            doc.AppendLines({lines.back()});
        }
        ASSERT_GE(fill(), 0.6);
        const int64_t n = int64_t(lines.size());
        doc.AppendLines({u""});
        doc.RecordAt(n - 1)->SetLineEnd(LineEndLf);
        const size_t blocksBefore = doc.m_aHeaps[0]->m_apBlocks.size();
        CCopyData data;
        data.m_nFirst = 0;
        data.m_nEnd = n;
        data.m_bUseArena = 1;
        data.m_bRecycleArena = 1;
        data.m_nSkip = skip;
        data.nForceSlots = 4;
        data.nMinLinesForTest = 100;
        int32_t slots = 0;
        ASSERT_EQ((WalkMapViews<CCopyData, CCopySlot, &CCopyDoc::CopyLines>(&doc, data, nullptr, 0, &slots)), 0);
        EXPECT_EQ(slots, 4);
        for (int64_t i = 0; i < n; i += 7)
            ASSERT_EQ(doc.TextOf(i), lines[size_t(i)]);
        EXPECT_EQ(doc.RecordAt(n)->m_pText, &EmptyStrStruct);
        EXPECT_EQ(doc.m_aHeaps[0]->m_nUnused, 0u);
        if (skip < 0) {
            EXPECT_EQ(doc.m_aHeaps[0]->m_apBlocks.size(), 1u) << "the full blocks went";
        } else {
            EXPECT_EQ(doc.m_aHeaps[0]->m_apBlocks.size(), blocksBefore + 1) << "kept, with the new current block";
        }
        EXPECT_TRUE(doc.VerifyAllValidPtr());
    }
}

/// Slots of sizes that are no multiple of a cache line (checked where they are used), each
/// noting where it lies.
template <size_t TBytes>
struct CSizedSlot : CParallelSlot {
    ov::HRESULT Initialize(CDocCore*, CParallelData*) { return 0; }
    char m_aFill[TBytes];
};
class CSlotPlaceDoc : public CTestDoc {
public:
    template <class TSlot>
    int32_t NotePlace(CParallelData* data, TSlot* slot)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_places.push_back(reinterpret_cast<uintptr_t>(slot));
        }
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            slot->nCount += end - first;
        } while (ClaimNextBlock(*data, first, end));
        return 0;
    }
    std::mutex m_lock;
    std::vector<uintptr_t> m_places;
};

template <class TSlot>
void ExpectSlotsOnLinesOfTheirOwn(int slots)
{
    static_assert(sizeof(TSlot) % 64 != 0, "laid at its own size, such a slot would share lines");
    SCOPED_TRACE(sizeof(TSlot));
    CSlotPlaceDoc doc;
    FillRecords(doc, 60000);
    CParallelData data;
    data.m_nFirst = 0;
    data.m_nEnd = 60000;
    data.nForceSlots = slots;
    int64_t total = 0;
    ASSERT_EQ((DoParallel<CParallelData, TSlot, &CSlotPlaceDoc::NotePlace<TSlot>>(&doc, data, &total, 0, false)), 0);
    EXPECT_EQ(total, 60000);
    ASSERT_EQ(doc.m_places.size(), size_t(slots));
    std::sort(doc.m_places.begin(), doc.m_places.end());
    for (size_t j = 0; j < doc.m_places.size(); ++j) {
        EXPECT_EQ(doc.m_places[j] % 64, 0u) << "slot " << j << " starts a cache line";
        if (j > 0) {
            EXPECT_GE(doc.m_places[j] - doc.m_places[j - 1], (sizeof(TSlot) + 63) / 64 * 64)
                << "slot " << j << " shares no cache line with the one before";
        }
    }
}

// The driver lays the slots side by side; each starts a cache line of its own, whatever
// its size, so that a worker writing its slot at every item never evicts a neighbour's:
// slots of 48, 72, 144 and 240 bytes (under one line, just over one, over two, almost four).
TEST_F(ParallelDriverTest, EachSlotStartsACacheLineOfItsOwn)
{
    g_nMaxThread = 8;
    ExpectSlotsOnLinesOfTheirOwn<CSizedSlot<1>>(7);
    ExpectSlotsOnLinesOfTheirOwn<CSizedSlot<30>>(8);
    ExpectSlotsOnLinesOfTheirOwn<CSizedSlot<100>>(5);
    ExpectSlotsOnLinesOfTheirOwn<CSizedSlot<200>>(3);
}

// Memory running out in a slot outside the member's own scope (its start, here) on the
// calling thread fails the run with 0x8007000E after every slot ran, while the other slots
// wait in the pool's queue (no worker comes): it left the driver for the caller's scope with
// the other slots still queued on the driver's records.
TEST_F(ParallelDriverTest, MemoryRunningOutInTheCallersSlotFailsTheRunOnceEverySlotEnded)
{
    g_nMaxThread = 4;
    CTestDoc doc;
    FillRecords(doc, 100000);
    doc.m_threadStart = [](CParallelData*, CParallelSlot* slot) {
        if (slot->nBlockFirst == 0)
            ov::RaiseNoMemory();
    };
    CCountNumOfCharsData data;
    data.m_nFirst = 0;
    data.m_nEnd = 100000;
    data.nForceSlots = 4;
    int64_t total = 0;
    ov::HRESULT hr = 0;
    bool returned = false;
    {
        ov::test::CLateWorkers late;
        auto count = [&] { hr = Count(doc, data, total); };
        returned = ov::CallCatchNoMemory(count);
    }
    EXPECT_TRUE(returned) << "running out of memory left the driver";
    EXPECT_EQ(hr, E_PASS_NO_MEMORY);
    EXPECT_EQ(doc.m_nThreadStarts.load(), 4) << "every slot ran before the run ended";
}

TEST(WaitUntilSteadyTest, DeadlinePassedOrWokenEarly)
{
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(WaitUntilSteady(cv, lock, std::chrono::steady_clock::now() - std::chrono::seconds(1)));
    bool woken = false;
    std::thread waker([&] {
        std::lock_guard<std::mutex> guard(mutex);
        woken = true;
        cv.notify_all();
    });
    while (!woken)
        if (WaitUntilSteady(cv, lock, std::chrono::steady_clock::now() + std::chrono::hours(1)))
            break;
    EXPECT_TRUE(woken) << "a wake before the deadline returns false, and the loop sees the flag";
    lock.unlock();
    waker.join();
}

}  // namespace
