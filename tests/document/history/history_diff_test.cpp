// Revision values and colours of lines, and the compare-mode difference arrays of two
// documents kept in step with inserted and deleted lines.

#include "core/document/doc_core.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

/// Two documents in live compare mode; each has its own array, the partner's records
/// sorted by the partner line (lines of the other document).
class DiffTest : public ::testing::Test {
protected:
    // Some tests call this again in a loop. It does not empty the difference arrays, so those
    // callers clear both before they add pairs.
    void SetUp() override
    {
        a.AppendLines(std::vector<std::u16string>(100, u"a"));
        b.AppendLines(std::vector<std::u16string>(100, u"b"));
        // Mode 2 is the live compare in which edits widen the dirty range.
        // InvalidateWidensOnlyInLiveCompare sets mode 1 and the range stays put.
        a.m_nCompareMode = b.m_nCompareMode = 2;
        a.m_pComparePartner = &b;
        b.m_pComparePartner = &a;
    }
    /// One pair of records per line: a's line y matches b's line y + shift.
    void Pair(std::vector<int64_t> lines, int64_t shift = 0)
    {
        // Records are appended as given, with no sorting, so the lines must ascend. Pair({2, 5,
        // 9}, 1) gives a the pairs 2-3, 5-6, 9-10 and b the pairs 3-2, 6-5, 10-9.
        for (int64_t y : lines) {
            a.m_aDiffInfo.push_back({y, y + shift, 0, 1});
            b.m_aDiffInfo.push_back({y + shift, y, 0, 1});
        }
    }
    std::vector<int64_t> Lines(const CDocCore& d) const
    {
        std::vector<int64_t> out;
        for (const CDiffInfo& r : d.m_aDiffInfo)
            out.push_back(r.m_yLine);
        return out;
    }
    // Called on b this gives lines of a, so after an edit in a it should equal Lines(a) as long as
    // every record has its counterpart.
    std::vector<int64_t> PartnerLines(const CDocCore& d) const
    {
        std::vector<int64_t> out;
        for (const CDiffInfo& r : d.m_aDiffInfo)
            out.push_back(r.m_yPartnerLine);
        return out;
    }
    CTestDoc a, b;
};

TEST_F(DiffTest, LineRevisionAndColour)
{
    a.m_nRevision = 9;
    CStrLine* rec = a.RecordAt(1);
    rec->m_wFlags &= uint16_t(~LineFlag::Changed);
    rec->m_byFlags |= LINE_CHANGED_BEFORE;
    a.RecordAt(2)->m_wFlags &= uint16_t(~LineFlag::Changed);
    a.RecordAt(3)->m_byFlags |= LINE_CHANGED_BEFORE;
    struct CCase {
        int64_t line;
        uint32_t revision, colour;
    } Cases[] = {{0, RevisionModified, 61}, {1, 9, 62}, {2, 9, 0}, {3, RevisionModified, 61}, {100, 0, 0}, {-1, 0, 0}};
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(a.GetLineRevision(c.line), c.revision);
        EXPECT_EQ(a.GetLineRevisionColor(c.line), c.colour);
    }
}

TEST_F(DiffTest, InsertedLineShiftsBothArrays)
{
    Pair({2, 5, 9}, 1);
    // The record on the insertion line moves too, since its old line is pushed down: 5 becomes 6
    // and 9 becomes 10, while 2 stays. The lines of b itself do not move, because b received no
    // line.
    a.IncDiffArray(5);
    EXPECT_EQ(Lines(a), (std::vector<int64_t>{2, 6, 10}));
    EXPECT_EQ(PartnerLines(b), (std::vector<int64_t>{2, 6, 10}));
    EXPECT_EQ(Lines(b), (std::vector<int64_t>{3, 6, 10}));
    EXPECT_EQ(a.m_nCompareDirtyFirst, 5);
    EXPECT_EQ(a.m_nCompareDirtyEnd, 6);
    EXPECT_EQ(a.m_observer.m_nRescanUpdates, 1);

    CTestDoc lone;
    lone.AppendLines({u"x"});
    lone.m_nCompareMode = 2;
    lone.m_pComparePartner = &b;
    lone.IncDiffArray(0);
    EXPECT_EQ(PartnerLines(b), (std::vector<int64_t>{2, 6, 10})) << "an empty own array leaves the partner alone";
    EXPECT_EQ(lone.m_nCompareDirtyFirst, CompareDirtyNone);
    EXPECT_EQ(lone.m_observer.m_nRescanUpdates, 0);
}

TEST_F(DiffTest, DeletedLines)
{
    struct CCase {
        const char* name;
        int64_t first, end;
        std::vector<int64_t> lines, partnerOfB;
        int64_t dirtyFirst, dirtyEnd;
    };
    // Each case starts from records 2, 5, 9, 30, 40. Deleting [10, 26) takes 16 lines, so 30
    // becomes 14 and 40 becomes 24; one line more drops every record and asks for a full rescan,
    // written as 0 and -1. Otherwise the dirty range starts one line before the deletion, but not
    // below 0.
    const std::vector<CCase> Cases = {
        {"line_with_a_record_removes_it", 5, 6, {2, 8, 29, 39}, {2, 8, 29, 39}, 4, 6},
        {"line_without_a_record_shifts_later_ones", 6, 7, {2, 5, 8, 29, 39}, {2, 5, 8, 29, 39}, 5, 7},
        {"sixteen_lines_shift_line_by_line", 10, 26, {2, 5, 9, 14, 24}, {2, 5, 9, 14, 24}, 9, 26},
        {"seventeen_lines_empty_both_arrays", 10, 27, {}, {}, 0, -1},
        {"first_line", 0, 1, {1, 4, 8, 29, 39}, {1, 4, 8, 29, 39}, 0, 1},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        a.m_aDiffInfo.clear();
        b.m_aDiffInfo.clear();
        // The dirty range only widens, and an end of -1 sticks, so the full rescan left by the
        // seventeen-line case would otherwise carry over into the next one.
        a.m_nCompareDirtyFirst = CompareDirtyNone;
        a.m_nCompareDirtyEnd = 0;
        Pair({2, 5, 9, 30, 40});
        a.DeleteDiffLines(c.first, c.end);
        EXPECT_EQ(Lines(a), c.lines);
        EXPECT_EQ(PartnerLines(b), c.partnerOfB);
        EXPECT_EQ(a.m_nCompareDirtyFirst, c.dirtyFirst);
        EXPECT_EQ(a.m_nCompareDirtyEnd, c.dirtyEnd);
        EXPECT_TRUE(a.AssertDiffArrayValid());
    }
}

TEST_F(DiffTest, ArrayEmptiedMidWalkLeavesThePartnerConsistent)
{
    // Our only record is on line 8; the partner also points at line 3 (a partner record
    // without one of ours). Deleting [2, 10) empties our array at line 8.
    a.m_aDiffInfo = {{8, 8, 0, 1}};
    b.m_aDiffInfo = {{3, 3, 0, 1}, {8, 8, 0, 1}, {20, 20, 0, 1}};
    // Eight lines are below the seventeen that drop the arrays at once, so ours empties only when
    // its last record goes. The partner's record 20 lies past the deletion, yet it is dropped with
    // the others.
    a.DeleteDiffLines(2, 10);
    EXPECT_TRUE(a.m_aDiffInfo.empty());
    EXPECT_TRUE(b.m_aDiffInfo.empty()) << "no partner record may point at a wrong line";
    EXPECT_EQ(a.m_nCompareDirtyFirst, 0);
    EXPECT_EQ(a.m_nCompareDirtyEnd, -1);
}

TEST_F(DiffTest, ManyRecordsDecrementOnTheWorkersLikeSerially)
{
    std::vector<CDiffInfo> records;
    for (int64_t y = 0; y < 400000; ++y)
        records.push_back({y * 2, y, 0, uint8_t(y & 3)});
    const int savedThreads = g_nMaxThread;
    std::vector<std::vector<CDiffInfo>> results;
    for (int threads : {1, 8}) {
        g_nMaxThread = threads;
        a.m_aDiffInfo = records;
        b.m_aDiffInfo.clear();
        a.DeleteDiffLines(3, 7);
        results.push_back(a.m_aDiffInfo);
    }
    // The thread count is global and a failing ASSERT leaves the test at once, so it is given back
    // before the first one.
    g_nMaxThread = savedThreads;
    ASSERT_EQ(results[0].size(), records.size() - 2);
    ASSERT_EQ(results[1].size(), results[0].size());
    for (size_t i = 0; i < results[0].size(); ++i)
        ASSERT_EQ(results[0][i].m_yLine, results[1][i].m_yLine) << i;
    EXPECT_EQ(results[0][2].m_yLine, 4);
    EXPECT_EQ(results[0].back().m_yLine, records.back().m_yLine - 4);
}

TEST_F(DiffTest, TakeDiffRescanRange)
{
    struct CCase {
        const char* name;
        uint32_t flags;
        int64_t dirtyFirst, dirtyEnd;
        std::vector<int64_t> records;
        int64_t first, last, partnerFirst, partnerLast;
    };
    // The bits from 24 up choose the margin around the dirty range: value 1 gives 200 lines, so
    // 10000 to 10001 becomes 9800 to 10201. With records, the start then moves back to the record
    // before it (9000) and the end forward to the next one (10300). An end of -1 means up to the
    // last line.
    const std::vector<CCase> Cases = {
        {"margin_value_1_without_records", 1u << 24, 10000, 10001, {}, 9800, 10201, 9800, 10201},
        {"margin_value_2", 2u << 24, 10000, 10001, {}, 9000, 11001, 9000, 11001},
        {"margin_value_6_is_the_default", 6u << 24, 10000, 10001, {}, 8000, 12001, 8000, 12001},
        {"end_past_the_lines_is_minus_1", 5u << 24, 10000, 10001, {}, 0, -1, 0, -1},
        {"end_minus_1_stays", 1u << 24, 10000, -1, {}, 9800, -1, 9800, -1},
        {"moved_to_record_boundaries", 1u << 24, 10000, 10001, {100, 9000, 9900, 10100, 10300, 12000}, 9000, 10300,
         9003, 10303},
        {"start_before_the_second_record_goes_to_0", 1u << 24, 400, 500, {100, 9000, 12000}, 0, 9000, 0, 9003},
        {"no_record_after_the_end", 1u << 24, 10000, 10001, {100, 9000}, 9000, -1, 9003, -1},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        d.m_aLines.InsertRange(0, 20000);
        // Partner lines lie 3 further on, so a partner bound wrongly taken from our own line would
        // show: 9000 must come with 9003.
        for (int64_t y : c.records)
            d.m_aDiffInfo.push_back({y, y + 3, 0, 0});
        d.m_nCompareDirtyFirst = c.dirtyFirst;
        d.m_nCompareDirtyEnd = c.dirtyEnd;
        int64_t first, last, partnerFirst, partnerLast;
        d.TakeDiffRescanRange(c.flags, first, last, partnerFirst, partnerLast);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(partnerFirst, c.partnerFirst);
        EXPECT_EQ(partnerLast, c.partnerLast);
        // Taking the range also resets it, so the next edit starts a new one.
        EXPECT_EQ(d.m_nCompareDirtyFirst, CompareDirtyNone);
        EXPECT_EQ(d.m_nCompareDirtyEnd, 0);
    }
}

TEST_F(DiffTest, MergeDiffArray)
{
    struct CCase {
        const char* name;
        int64_t first, last;
        std::vector<int64_t> incoming, result;
    };
    // Both bounds belong to the replaced range: for 10 to 30 the records 10, 20 and 30 all go. Six
    // new records overwrite those three and insert three more; a single one overwrites the first
    // and the other two are removed.
    const std::vector<CCase> Cases = {
        {"more_new_records_are_inserted_after_the_overwritten", 10, 30, {11, 12, 13, 14, 15, 16}, {0, 11, 12, 13, 14, 15, 16, 40}},
        {"fewer_new_records_shrink_the_array", 10, 30, {15}, {0, 15, 40}},
        {"record_at_the_last_anchor_is_replaced_too", 10, 20, {12, 14}, {0, 12, 14, 30, 40}},
        {"range_past_every_record_appends", 50, 60, {55}, {0, 10, 20, 30, 40, 55}},
        {"end_past_every_record_replaces_the_tail", 25, 99, {27}, {0, 10, 20, 27}},
    };
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CTestDoc d;
        for (int64_t y : {0, 10, 20, 30, 40})
            d.m_aDiffInfo.push_back({y, y, 0, 0});
        std::vector<CDiffInfo> incoming;
        for (int64_t y : c.incoming)
            incoming.push_back({y, y, 0, 4});
        d.MergeDiffArray(c.first, c.last, incoming);
        EXPECT_EQ(Lines(d), c.result);
        EXPECT_TRUE(d.AssertDiffArrayValid());
    }
}

TEST_F(DiffTest, InvalidateWidensOnlyInLiveCompare)
{
    a.InvalidateDiff(5, 7);
    a.InvalidateDiff(2, 4);
    EXPECT_EQ(a.m_nCompareDirtyFirst, 2);
    EXPECT_EQ(a.m_nCompareDirtyEnd, 7);
    // An end of -1 reaches to the end of the document, so it counts as larger than any line: the
    // later 60 to 61 cannot narrow it.
    a.InvalidateDiff(50, -1);
    EXPECT_EQ(a.m_nCompareDirtyEnd, -1);
    a.InvalidateDiff(60, 61);
    EXPECT_EQ(a.m_nCompareDirtyEnd, -1);
    a.m_nCompareMode = 1;
    a.InvalidateDiff(0, 1);
    EXPECT_EQ(a.m_nCompareDirtyFirst, 2) << "outside live compare the range stays";
    // One update for each of the four calls in live compare; the call in mode 1 sends none.
    EXPECT_EQ(a.m_observer.m_nRescanUpdates, 4);
}

TEST_F(DiffTest, RecordedStepsWidenTheRescanRange)
{
    a.SaveHistory({0, 12}, {4, 14}, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, 0);
    EXPECT_EQ(a.m_nCompareDirtyFirst, 12);
    EXPECT_EQ(a.m_nCompareDirtyEnd, 15);
    EXPECT_EQ(a.m_observer.m_nRescanUpdates, 1);
}

/// A seeded model check: random insertions and deletions of lines in the first document,
/// against a model that follows every line's identity. Both arrays stay sorted, each
/// record of a surviving line moves to that line's new place, and the partner's records
/// point at the same lines.
TEST_F(DiffTest, SeededEditsFollowTheModel)
{
    std::mt19937 random(42);
    for (int round = 0; round < 50; ++round) {
        SetUp();
        a.m_aDiffInfo.clear();
        b.m_aDiffInfo.clear();
        // ids[i] is the identity of the line now at place i. Identities begin as the line numbers,
        // so recordIds can serve both as identities and as the lines given to Pair.
        std::vector<int64_t> ids(400);
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = int64_t(i);
        int64_t nextId = int64_t(ids.size());
        std::vector<int64_t> recordIds;
        for (int64_t y = 0; y < 200; y += 1 + int64_t(random() % 6))
            recordIds.push_back(y);
        Pair(recordIds);
        std::string log;
        for (int step = 0; step < 30 && !a.m_aDiffInfo.empty(); ++step) {
            const int64_t y = int64_t(random() % 220);
            if (random() % 2) {
                log += " ins " + std::to_string(y);
                a.IncDiffArray(y);
                // A fresh number never equals a record's identity, so an inserted line only shifts
                // the others.
                ids.insert(ids.begin() + y, nextId++);
            } else {
                // Lengths of 1 to 20 fall on both sides of the limit of sixteen lines, so some
                // rounds end early with both arrays dropped.
                const int64_t n = 1 + int64_t(random() % 20);
                log += " del " + std::to_string(y) + "+" + std::to_string(n);
                a.DeleteDiffLines(y, y + n);
                // The identities must be looked up before the lines leave ids; afterwards the same
                // places would hold the lines that followed.
                for (int64_t k = y; k < y + n; ++k)
                    std::erase(recordIds, ids[size_t(k)]);
                ids.erase(ids.begin() + y, ids.begin() + y + n);
            }
            ASSERT_TRUE(a.AssertDiffArrayValid()) << log;
            ASSERT_EQ(a.m_aDiffInfo.size(), b.m_aDiffInfo.size()) << log;
            for (size_t i = 0; i < a.m_aDiffInfo.size(); ++i)
                ASSERT_EQ(a.m_aDiffInfo[i].m_yLine, b.m_aDiffInfo[i].m_yPartnerLine) << log;
            // The model still keeps the records that survived a long deletion, so comparing it
            // with the dropped array would fail.
            if (a.m_aDiffInfo.empty())
                break;  // dropped for a full rescan
            std::vector<int64_t> expected;
            // Every identity left in recordIds is still in ids, because a deletion removes it from
            // both, so the search always finds a place. Edits never reorder lines, so the expected
            // places come out ascending.
            for (int64_t id : recordIds)
                expected.push_back(std::find(ids.begin(), ids.end(), id) - ids.begin());
            ASSERT_EQ(Lines(a), expected) << log;
        }
    }
}

}  // namespace
