// The undo records of replace steps: the fields of both appenders, the record limit (lowered
// to 8) that gives the operation's undo up while the replace goes on, and borrowed heaps.

#include "core/document/history/replace_history.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/replace_records.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint64_t Limit = 8;

// The document holds a raw pointer to the tuning, so m_tuning is declared first and outlives
// m_doc. A test may change m_tuning after construction and the document sees the new value, since
// only the pointer was handed over.
struct CAppendFixture {
    CAppendFixture()
    {
        m_tuning.m_nUndoListLimit = Limit;
        m_doc.m_pReplaceTuning = &m_tuning;
    }
    void Fill(size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            AppendReplaceRecord(&m_doc, &m_list, {0, int64_t(i)}, {1, int64_t(i)}, u"ab", 2, 5);
    }
    CReplaceTuning m_tuning;
    CTestDoc m_doc;
    CHistoryList m_list;
};

TEST(UndoAppendTest, RecordsCarryTheStepFields)
{
    CAppendFixture f;
    // Only 7 of the literal's 8 units are passed as the length, so the record has to copy by count
    // and end the copy with its own NUL: the string reads "removed" and aux is 7 + 1 = 8.
    AppendReplaceRecord(&f.m_doc, &f.m_list, {3, 7}, {9, 7}, u"removed!", 7, 41);
    AppendReplaceRecordNoText(&f.m_doc, &f.m_list, {2, 8}, {4, 8}, int(RevisionModified));
    ASSERT_EQ(f.m_list.Size(), 2u);
    const CHistoryRecord& a = f.m_list[0];
    EXPECT_EQ(std::u16string(a.string), u"removed");
    EXPECT_EQ(a.topY, 7);
    EXPECT_EQ(a.bottomY, 7);
    EXPECT_EQ(a.aux, 8) << "the text's length + 1";
    EXPECT_EQ(a.TextLength(), 7);
    EXPECT_EQ(a.topX, 3u);
    EXPECT_EQ(a.bottomX, 9u);
    EXPECT_EQ(a.revision, 41u);
    EXPECT_EQ(a.flag, 9u);
    const CHistoryRecord& b = f.m_list[1];
    EXPECT_EQ(b.string, nullptr);
    EXPECT_EQ(b.flag, 0x2000009u);
    EXPECT_EQ(b.revision, RevisionModified);
    EXPECT_EQ(b.topX, 2u);
    EXPECT_EQ(b.bottomX, 4u);
    EXPECT_EQ(f.m_doc.m_bDiscardUndo.load(), 0);
}

TEST(UndoAppendTest, EdgeCases)
{
    struct CCase {
        const char* name;
        size_t before;      ///< records already in the list
        bool noText;        ///< append through AppendReplaceRecordNoText
        size_t textLen;     ///< units of removed text
        size_t sizeAfter;
        uint8_t discarded;
    };
    // With the limit at 8, a list of 7 takes one more and ends at 8. With 8 already there the new
    // record is not kept: the size drops to 0 and the discard flag goes up, with or without text.
    const CCase cases[] = {
        {"below_the_limit_accepts_one_more", Limit - 1, false, 2, Limit, 0},
        {"at_the_limit_empties_the_list", Limit, false, 2, 0, 1},
        {"no_text_at_the_limit_empties_the_list", Limit, true, 0, 0, 1},
        {"empty_removed_text_is_one_nul", 0, false, 0, 1, 0},
        {"no_text_below_the_limit", 3, true, 0, 4, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAppendFixture f;
        f.Fill(c.before);
        if (c.noText)
            AppendReplaceRecordNoText(&f.m_doc, &f.m_list, {0, 99}, {1, 99}, 0);
        else
            AppendReplaceRecord(&f.m_doc, &f.m_list, {0, 99}, {int64_t(c.textLen), 99}, u"xyz", c.textLen, 0);
        EXPECT_EQ(f.m_list.Size(), c.sizeAfter);
        EXPECT_EQ(f.m_doc.m_bDiscardUndo.load(), c.discarded);
        if (c.discarded) {
            EXPECT_EQ(f.m_list.m_heap.m_hHeap, nullptr) << "an own heap is destroyed";
            EXPECT_EQ(f.m_list.m_aRecords.capacity(), 0u);
        } else if (!c.noText) {
            const CHistoryRecord& r = f.m_list.Back();
            ASSERT_NE(r.string, nullptr);
            EXPECT_EQ(std::u16string(r.string), std::u16string(u"xyz", c.textLen));
        }
    }
}

TEST(UndoAppendTest, GivingUpLetsTheReplaceGoOnAndKeepsTheFlag)
{
    CAppendFixture f;
    f.Fill(Limit);
    f.Fill(1);  // the ninth record gives the undo up
    EXPECT_EQ(f.m_list.Size(), 0u);
    EXPECT_EQ(f.m_doc.m_bDiscardUndo.load(), 1);
    // The next append starts the list again; the operation's undo stays given up.
    f.Fill(3);
    EXPECT_EQ(f.m_list.Size(), 3u);
    EXPECT_EQ(std::u16string(f.m_list[2].string), u"ab");
    EXPECT_EQ(f.m_doc.m_bDiscardUndo.load(), 1);
}

TEST(UndoAppendTest, ABorrowedHeapStaysWhenTheListIsEmptied)
{
    CAppendFixture f;
    // Declared after the fixture, so it is destroyed before the document whose heap it borrows.
    CHistoryList worker;
    ASSERT_TRUE(LendUndoHeap(f.m_doc, worker));
    void* const lent = worker.m_heap.m_hHeap;
    // The loop runs up to and including Limit, which makes nine appends: eight fill the list and
    // the ninth empties it.
    for (size_t i = 0; i <= Limit; ++i)
        AppendReplaceRecord(&f.m_doc, &worker, {0, 0}, {1, 0}, u"q", 1, 0);
    EXPECT_EQ(worker.Size(), 0u);
    EXPECT_EQ(f.m_doc.m_bDiscardUndo.load(), 1);
    EXPECT_EQ(worker.m_heap.m_hHeap, lent);
    EXPECT_EQ(f.m_doc.m_UndoList.m_heap.m_hHeap, lent);
    // The heap still serves appends.
    AppendReplaceRecord(&f.m_doc, &worker, {0, 0}, {1, 0}, u"r", 1, 0);
    ASSERT_EQ(worker.Size(), 1u);
    EXPECT_EQ(std::u16string(worker[0].string), u"r");
    // The loan is ended by hand: the worker's records go while the heap is still lent, then the
    // document's loan count falls by one.
    worker.Truncate(0);
    --f.m_doc.m_UndoList.m_nLoans;
}

TEST(UndoAppendTest, APendingReserveIsTakenWhenTheArrayIsFull)
{
    CAppendFixture f;
    // The fixture's limit of 8 lies below the reserve of 100, so the test puts HistoryRecordLimit
    // in its place. One append then uses up the pending reserve: the field goes to 0 and the array
    // has room for at least 100 records.
    f.m_tuning.m_nUndoListLimit = HistoryRecordLimit;
    f.m_list.m_nPendingReserve = 100;
    f.Fill(1);
    EXPECT_EQ(f.m_list.m_nPendingReserve, 0u);
    EXPECT_GE(f.m_list.m_aRecords.capacity(), 100u);
}

TEST(UndoAppendTest, EnsureHeapReadyMakesTheHeapOnce)
{
    CHistoryHeap heap;
    EXPECT_FALSE(EnsureHeapReady(nullptr));
    ASSERT_TRUE(EnsureHeapReady(&heap));
    void* const made = heap.m_hHeap;
    ASSERT_NE(made, nullptr);
    // A second call succeeds too but has to keep the handle, since whatever was allocated before
    // belongs to that heap.
    EXPECT_TRUE(EnsureHeapReady(&heap));
    EXPECT_EQ(heap.m_hHeap, made);
}

}  // namespace
