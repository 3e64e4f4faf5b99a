// The line-range driver's steps around the slots: the merge step called in slot order,
// the merge of statuses with and without a progress object (a stop kept, the last
// failure winning, a failure winning over a cancel), a refused or failing preparation,
// running out of memory while the slots are made, and the flush of the temporary line
// file after a writing run; and the walk's answer when a piece cannot be mapped, for the
// sum passes.

#include "core/document/cells/sum_cells.h"
#include "core/document/doc_parallel.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

/// A run whose slots answer as scripted: slot j (in the order the driver made them)
/// answers m_anResults[j] (0 when not given) after adding the values of its lines.
struct CScriptData : CParallelData {
    std::vector<int32_t> m_anResults;
    int m_nInitFailAt = -1;
    ov::HRESULT m_nInitStatus = 0;
    int m_nNoMemoryAt = -1;
    std::atomic<int> m_nMade{0};
    std::atomic<int> m_nRan{0};
    std::vector<double> m_aValues;
    std::vector<std::atomic<int>>* m_pSeen = nullptr;
    std::vector<int> m_anMergeOrder;
    double m_Total = 0;
    /// The first blocks as the driver made them, and the hand-out it planned.
    std::vector<std::pair<int64_t, int64_t>> m_aBlocks;
    int64_t m_nPlannedNext = -1;
    int64_t m_nPlannedChunk = -1;
    /// Slot j rejects m_aRejects[j] (line -1: none); the request keeps the earliest.
    std::vector<CRejectedCell> m_aRejects;
    CRejectedCell m_rejected;
};

struct CScriptSlot : CParallelSlot {
    ov::HRESULT Initialize(CDocCore*, CScriptData* data)
    {
        m_nIndex = data->m_nMade++;
        data->m_aBlocks.emplace_back(nBlockFirst, nBlockEnd);
        data->m_nPlannedNext = data->nNextLine.load();
        data->m_nPlannedChunk = data->nMinChunk;
        if (m_nIndex == data->m_nNoMemoryAt)
            ov::RaiseNoMemory();
        return m_nIndex == data->m_nInitFailAt ? data->m_nInitStatus : 0;
    }
    ov::HRESULT Merge(CScriptData& data, ov::HRESULT status)
    {
        data.m_anMergeOrder.push_back(m_nIndex);
        if (status >= 0)
            data.m_Total += m_Sum;
        else if (size_t(m_nIndex) < data.m_aRejects.size())
            data.m_rejected.TakeEarlier(data.m_aRejects[size_t(m_nIndex)]);
        return status;
    }
    int m_nIndex = -1;
    double m_Sum = 0;
};

class CScriptDoc : public CTestDoc {
public:
    int32_t RunScript(CScriptData* data, CScriptSlot* slot)
    {
        OnThreadStart(data, slot);
        ++data->m_nRan;
        int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
        do {
            for (int64_t y = first; y < end; ++y) {
                if (!data->m_aValues.empty())
                    slot->m_Sum += data->m_aValues[size_t(y)];
                if (data->m_pSeen)
                    ++(*data->m_pSeen)[size_t(y)];
            }
        } while (ClaimNextBlock(*data, first, end));
        const size_t j = size_t(slot->m_nIndex);
        return j < data->m_anResults.size() ? data->m_anResults[j] : 0;
    }
};

ov::HRESULT RunSlots(CScriptDoc& doc, CScriptData& data, bool fixedShares = false)
{
    return DoParallel<CScriptData, CScriptSlot, &CScriptDoc::RunScript>(&doc, data, nullptr, 0, fixedShares);
}

class CQuietProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override { return true; }
};

class CCancelProgress : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override { return false; }
};

class DriverStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nSavedThreads = g_nMaxThread;
        g_nMaxThread = 8;
    }
    void TearDown() override { g_nMaxThread = m_nSavedThreads; }
    void Fill(CScriptDoc& doc, int64_t n) { ASSERT_TRUE(doc.m_aLines.InsertRange(0, n)); }
    int m_nSavedThreads = 1;
};

// The planning of a run: slot count, first blocks, the first line handed out and the
// smallest claim, for the line counts, line lengths, thread settings and fixed shares of
// the column operations' edge cases.
TEST_F(DriverStepsTest, PlannedSharesAndHandOut)
{
    using CBlocks = std::vector<std::pair<int64_t, int64_t>>;
    struct CCase {
        const char* name;
        int64_t lines;
        int32_t longest;
        int setting;
        bool fixed;
        CBlocks blocks;
        int64_t next;
        int64_t chunk;
    };
    const CCase cases[] = {
        {"BelowTheLeastLines", 9999, 80, 8, false, {{0, 9999}}, 9999, 1},
        {"TwoSlotsEvenSplit", 10000, 80, 8, false, {{0, 5000}, {5000, 10000}}, 10000, 5000},
        {"ThirdOfTheShareFirst", 100000, 80, 2, false, {{0, 16666}, {16666, 33332}}, 33332, 10000},
        {"FixedSharesLastToTheEnd", 10, 1000000, 3, true, {{0, 3}, {3, 6}, {6, 10}}, 10, 3},
        {"LongLinesOneLineEach", 3, 1000000, 8, false, {{0, 1}, {1, 2}}, 2, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_nMaxThread = c.setting;
        CScriptDoc doc;
        Fill(doc, c.lines);
        doc.m_nMaxLineLength = c.longest;
        std::vector<std::atomic<int>> seen(size_t(c.lines));
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = c.lines;
        data.m_pSeen = &seen;
        ASSERT_EQ(RunSlots(doc, data, c.fixed), 0);
        EXPECT_EQ(data.m_aBlocks, c.blocks);
        EXPECT_EQ(data.m_nThreadsUsed, int(c.blocks.size()));
        EXPECT_EQ(data.m_nPlannedNext, c.next);
        EXPECT_EQ(data.m_nPlannedChunk, c.chunk);
        int wrong = 0;
        for (const auto& v : seen)
            wrong += v.load() != 1;
        EXPECT_EQ(wrong, 0) << "every line worked on once";
    }
}

// The merge step runs for every slot in slot order, so a real total is the same bits as
// adding the slots' sums one after the other in that order.
TEST_F(DriverStepsTest, MergeStepRunsInSlotOrder)
{
    CScriptDoc doc;
    Fill(doc, 4000);
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> value(-1e12, 1e12);
    CScriptData data;
    for (int i = 0; i < 4000; ++i)
        data.m_aValues.push_back(value(rng) * (i % 3 ? 1e-9 : 1.0));
    data.m_nFirst = 0;
    data.m_nEnd = 4000;
    data.nForceSlots = 4;
    ASSERT_EQ(RunSlots(doc, data, true), 0);
    ASSERT_EQ(data.m_nThreadsUsed, 4);
    EXPECT_EQ(data.m_anMergeOrder, (std::vector<int>{0, 1, 2, 3}));
    // The fixed shares are 1,000 lines each; the serial loop adds them share by share.
    double expected = 0;
    for (int j = 0; j < 4; ++j) {
        double share = 0;
        for (int i = j * 1000; i < (j + 1) * 1000; ++i)
            share += data.m_aValues[size_t(i)];
        expected += share;
    }
    uint64_t got = 0, want = 0;
    std::memcpy(&got, &data.m_Total, 8);
    std::memcpy(&want, &expected, 8);
    EXPECT_EQ(got, want);
}

// Merged statuses, with a progress object (every slot on the pool) and without (slot 0 on
// the calling thread): a stop (0x20000007) is kept in both; the last failing slot wins; 0
// wins over 1.
TEST_F(DriverStepsTest, StatusesMergeTheSameWithAndWithoutProgress)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> results;
        ov::HRESULT expected;
    };
    const CCase cases[] = {
        {"StopInALaterSlot", {0, int32_t(S_LIMIT_REACHED), 1, 0}, S_LIMIT_REACHED},
        {"StopInTheFirstSlot", {int32_t(S_LIMIT_REACHED), 1, 1, 1}, S_LIMIT_REACHED},
        {"OneDoneOthersNothing", {1, 1, 0, 1}, 0},
        {"AllNothing", {1, 1, 1, 1}, 1},
        {"LastFailureWins", {0, ov::E_FAIL, 0, ov::E_OUTOFMEMORY}, ov::E_OUTOFMEMORY},
        {"FailureOverStop", {int32_t(S_LIMIT_REACHED), ov::E_FAIL, 0, 0}, ov::E_FAIL},
    };
    for (const CCase& c : cases) {
        for (const bool withProgress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (withProgress ? " with progress" : " without progress"));
            CScriptDoc doc;
            Fill(doc, 400);
            CQuietProgress progress;
            CScriptData data;
            data.m_nFirst = 0;
            data.m_nEnd = 400;
            data.nForceSlots = 4;
            data.m_anResults = c.results;
            data.m_pProgress = withProgress ? &progress : nullptr;
            EXPECT_EQ(RunSlots(doc, data), c.expected);
            EXPECT_EQ(data.m_nRan.load(), 4);
        }
    }
}

// A failed check pass keeps the earliest rejected cell over the slots: by line, then by
// column; slots without one are passed over.
TEST_F(DriverStepsTest, EarliestRejectedCellOverTheSlots)
{
    struct CCase {
        const char* name;
        std::vector<CRejectedCell> rejects;
        CRejectedCell expected;
    };
    const CCase cases[] = {
        {"EarlierLineWins", {{7, 40}, {0, -1}, {3, 500}, {0, -1}}, {7, 40}},
        {"SameLineSmallerColumn", {{0, -1}, {9, 40}, {0, -1}, {2, 40}}, {2, 40}},
        {"LaterSlotEarlierLine", {{1, 900}, {0, -1}, {0, -1}, {5, 12}}, {5, 12}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptDoc doc;
        Fill(doc, 400);
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = 400;
        data.nForceSlots = 4;
        data.m_aRejects = c.rejects;
        for (const CRejectedCell& r : c.rejects)
            data.m_anResults.push_back(r.m_nLine >= 0 ? int32_t(0xA0000013u) : 1);
        EXPECT_EQ(RunSlots(doc, data), int32_t(0xA0000013u));
        EXPECT_EQ(data.m_rejected.m_nLine, c.expected.m_nLine);
        EXPECT_EQ(data.m_rejected.m_nColumn, c.expected.m_nColumn);
    }
}

// A cancel answers 0x80004004 after every slot returned, unless a slot failed: the failure
// wins.
TEST_F(DriverStepsTest, FailureWinsOverACancel)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        CScriptDoc doc;
        Fill(doc, 50000);
        doc.m_threadStart = [](CParallelData* data, CParallelSlot*) {
            for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        CCancelProgress progress;
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = 50000;
        data.nForceSlots = 3;
        data.m_pProgress = &progress;
        if (fails)
            data.m_anResults = {0, ov::E_FAIL, 0};
        const ov::HRESULT status = RunSlots(doc, data);
        EXPECT_EQ(data.m_nRan.load(), 3);
        EXPECT_EQ(status, fails ? ov::E_FAIL : E_PASS_ABORTED);
        EXPECT_TRUE(data.Aborted());
    }
}

// A refused preparation runs nothing and answers its status; running out of memory while
// record k is made runs the k records made, every line exactly once (none at all for k 0).
TEST_F(DriverStepsTest, PreparationFailures)
{
    {
        CScriptDoc doc;
        Fill(doc, 1000);
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = 1000;
        data.nForceSlots = 4;
        data.m_nInitFailAt = 2;
        data.m_nInitStatus = ov::HRESULT(0x80070057u);
        EXPECT_EQ(RunSlots(doc, data), ov::HRESULT(0x80070057u));
        EXPECT_EQ(data.m_nRan.load(), 0);
    }
    for (const int at : {0, 1, 2, 3}) {
        SCOPED_TRACE(at);
        CScriptDoc doc;
        Fill(doc, 100000);
        std::vector<std::atomic<int>> seen(100000);
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = 100000;
        data.nForceSlots = 4;
        data.m_nNoMemoryAt = at;
        data.m_pSeen = &seen;
        const ov::HRESULT status = RunSlots(doc, data);
        if (at == 0) {
            EXPECT_EQ(status, E_PASS_NO_MEMORY);
            EXPECT_EQ(data.m_nRan.load(), 0);
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(data.m_nThreadsUsed, at);
        int wrong = 0;
        for (const auto& s : seen)
            wrong += s.load() != 1;
        EXPECT_EQ(wrong, 0) << "lines not worked on exactly once";
    }
}

// A writing run (arena heaps) flushes the temporary line file with its cached blocks freed
// after the slots ended, whether or not the caller asked for the flush.
TEST_F(DriverStepsTest, WritingRunFlushesTheLineFile)
{
    CScriptDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::u16string text;
    for (int i = 0; i < 200; ++i)
        text += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\n";
    ASSERT_TRUE(FillDocument(doc, EDocStorage::TempFile, text, file));
    ASSERT_TRUE(doc.UsesTempFile());
    for (const bool arena : {false, true}) {
        SCOPED_TRACE(arena);
        ASSERT_NE(doc.m_TempLineFile.GetBlock(0), nullptr);
        ASSERT_GT(doc.m_TempLineFile.CachedBlocks(), 0u);
        CScriptData data;
        data.m_nFirst = 0;
        data.m_nEnd = doc.GetLineCount();
        data.m_bUseArena = arena ? 1 : 0;
        ASSERT_EQ(RunSlots(doc, data), 0);
        EXPECT_EQ(doc.m_TempLineFile.CachedBlocks() == 0, arena);
    }
}

// ---- The sum passes through the walk.

/// Modes whose quotes allow separators and line breaks; a cell may span 10000 lines.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* delimiter) { return AddMode(TestMode(delimiter, true, true, false, u'"', 10000)); }
};

// A piece that cannot be mapped (the enumeration is refused) fails the walk with
// 0x80004005 for both sum passes, never a success with a partial total.
TEST_F(DriverStepsTest, SumPassesAnswerAnUnmappablePiece)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",");
    for (const char16_t* cell : {u"12", u"1.5"}) {
        SCOPED_TRACE(reinterpret_cast<const char*>(cell));
        CTestDoc doc;
        std::vector<std::u16string> lines(100, std::u16string(cell) + u",x");
        doc.AppendLines(lines);
        doc.m_nCsvMode = mode;
        double real = 0;
        int64_t sum = 0, count = 0;
        ASSERT_GE(doc.SumCellNumbers(0, 0, CPointU{0, 0}, CPointU{0, 100}, &real, &sum, &count), 0);
        EXPECT_EQ(count, 100);
        doc.m_nEnumMapViews.fetch_add(1);  // a second enumeration is refused
        EXPECT_EQ(doc.SumCellNumbers(0, 0, CPointU{0, 0}, CPointU{0, 100}, &real, &sum, &count), ov::E_FAIL);
        EXPECT_EQ(count, 0);
        doc.m_nEnumMapViews.fetch_sub(1);
    }
}

}  // namespace
