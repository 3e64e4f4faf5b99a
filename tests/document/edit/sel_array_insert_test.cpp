// Insertion at every selection: refusals, the command mapping, the text length and the
// all-empty and grid flags handed to the workers, the undo steps, the re-attachment of
// the view's points, and the same text whether the grid flag is used or not.

#include "core/document/edit/sel_array_insert.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/edit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Copies the whole text out, so it can still be compared after the document is gone.
std::vector<std::u16string> Lines(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

// An empty selection at one place: the line and the position each fill three fields.
CSel Caret(int64_t line, int32_t x)
{
    return CSel{line, line, line, x, x, x, 0};
}

// What the workers were handed.
struct CSeen {
    int32_t textLen = 0;
    uint32_t key = 0;
    uint8_t grid = 0, allEmpty = 0, text = 0;
    // Counts the worker calls since the last reset; the other fields hold what the latest call was
    // handed.
    int runs = 0;
};
CSeen g_seen;
std::mutex g_mutex;
// Lets the same worker ignore the grid flag, so that both ways of finding selections can be
// compared.
bool g_bUseGrid = true;
// The status the worker is to fail with; 0 means that it does not fail.
int32_t g_nFail = 0;
/// With g_nFail: the lines changed before the worker fails.
int g_nFailAfterLines = 0;
/// The worker succeeds without changing anything.
bool g_bNoChange = false;

// Inserts the text at the caret of every selection on the worker's lines, moving each
// selection to an empty one after its text. With the grid flag (and g_bUseGrid) the
// selections of a line are found by index (F per line, counted from the top) instead of
// by a search of the array.
int32_t TestWorker(CDocCore* doc, CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    // Held for the whole call, so workers take turns. The first one in may claim all the lines
    // left over, but each later one still has its own first block to do.
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old run count is read before the new value is stored, so it goes up by one per call.
    g_seen = {data->m_nTextLen, data->m_nKey, data->m_bFreshBlocks, data->m_bAllEmpty, data->m_bText, g_seen.runs + 1};
    if (g_nFail && g_nFailAfterLines == 0)
        return g_nFail;
    if (g_bNoChange)
        return 0;
    // Commands, and a text length of 0 or -1, are not carried out here. The answer 1 is what the
    // command tests expect as their status.
    if (!data->m_bText || data->m_nTextLen <= 0)
        return 1;
    int changedLines = 0;
    std::vector<CSel>& sels = *data->m_pSelArray;
    const int64_t n = int64_t(sels.size());
    int64_t perLine = 0;
    while (perLine < n && sels[size_t(n - 1 - perLine)].m_nStartLine == sels[size_t(n - 1)].m_nStartLine)
        ++perLine;
    const std::u16string text(data->m_pszText, size_t(data->m_nTextLen));
    int64_t first = slot->nBlockFirst, end = slot->nBlockEnd;
    do {
        for (int64_t y = first; y < end; ++y) {
            // The count is compared before it goes up: with a limit of 1 the first line passes and
            // the second fails. It is kept per worker call, so it means lines of the document only
            // when one worker runs.
            if (g_nFail && changedLines++ == g_nFailAfterLines)
                return g_nFail;
            std::vector<CSel*> mine;
            if (data->m_bFreshBlocks && g_bUseGrid) {
                for (int64_t j = y * perLine; j < (y + 1) * perLine && j < n; ++j)
                    mine.push_back(&sels[size_t(n - 1 - j)]);
            } else {
                // Bottom-first: caret lines fall along the array.
                auto lo = std::partition_point(sels.begin(), sels.end(), [y](const CSel& s) { return s.m_nCaretLine > y; });
                for (; lo != sels.end() && lo->m_nCaretLine == y; ++lo)
                    mine.push_back(&*lo);
            }
            // Within a line the array runs from right to left, but the running offset needs the
            // carets from left to right.
            std::sort(mine.begin(), mine.end(), [](const CSel* a, const CSel* b) { return a->m_nCaretPos < b->m_nCaretPos; });
            CStrLine* rec = doc->GetStrLine(y);
            int32_t offset = 0;
            for (CSel* s : mine) {
                // Each insertion shifts the carets to its right. With carets 1 and 2 in "abc" and
                // a star as the text, the first goes in at 1 and the second at 2 + 1 = 3, giving
                // "a*b*c".
                int32_t at = s->m_nCaretPos + offset;
                // The position comes back moved past the inserted text, which is where the
                // selection is then put.
                if (rec->TryInsertString(doc, text.data(), int32_t(text.size()), at, y, nullptr) != 0)
                    return ov::E_OUTOFMEMORY;
                offset += int32_t(text.size());
                *s = Caret(y, at);
            }
            slot->nCount += mine.empty() ? 0 : 1;
        }
    } while (ClaimNextBlock(*data, first, end));
    return 0;
}

class SelArrayInsertTest : public ::testing::Test {
protected:
    // The worker reads its switches from globals, so each test has to start with them reset.
    void SetUp() override
    {
        g_seen = {};
        g_bUseGrid = true;
        g_nFail = 0;
        g_nFailAfterLines = 0;
        g_bNoChange = false;
        m_doc.m_pfnSelArrayWorker = &TestWorker;
    }
    CTestDoc m_doc;
};

TEST_F(SelArrayInsertTest, RefusalsChangeNothing)
{
    m_doc.AppendLines({u"abc", u"def"});
    std::vector<CSel> outside = {Caret(2, 0), Caret(0, 0)};
    EXPECT_EQ(m_doc.SelArrayInsert(outside, u"x", 0, false, 0), ov::E_FAIL) << "bottom line past the document";
    std::vector<CSel> sels = {Caret(1, 1), Caret(0, 1)};
    EXPECT_EQ(m_doc.SelArrayInsert(sels, u"x", 0, true, 0), ov::E_FAIL) << "cells without matching cell ends";
    EXPECT_EQ(m_doc.SelArrayInsert(sels, nullptr, SelCommand::PageUp, false, 0), 1);
    // One check for all three calls: none of them got as far as a worker.
    EXPECT_EQ(g_seen.runs, 0);
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"abc", u"def"}));
    EXPECT_TRUE(m_doc.m_UndoList.Empty());
}

TEST_F(SelArrayInsertTest, CommandsAreMappedBeforeTheWorkersRun)
{
    // The received code and the one the workers must see. Several codes may lead to one, as 4165,
    // 4296 and 4333 do to 4164, and 4158 stays as it is.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {4025, 4172}, {4026, 4173}, {4165, 4164}, {4296, 4164}, {4333, 4164}, {4167, 4166},
        {4181, 4180}, {4297, 4180}, {4334, 4180}, {4183, 4182}, {4158, 4158},
    };
    m_doc.AppendLines({u"abc", u"def"});
    for (const auto& [received, run] : cases) {
        std::vector<CSel> sels = {Caret(1, 1), Caret(0, 1)};
        g_seen = {};
        // The 1 is the test worker's own answer to a command, passed through by the insertion.
        EXPECT_EQ(m_doc.SelArrayInsert(sels, nullptr, received, false, 0), 1) << received;
        EXPECT_EQ(g_seen.key, run) << received;
        EXPECT_EQ(g_seen.text, 0);
    }
    for (uint32_t none : {4160u, 4161u, 4162u, 4163u, 4168u, 4169u}) {
        std::vector<CSel> sels = {Caret(0, 1)};
        EXPECT_EQ(m_doc.SelArrayInsert(sels, nullptr, none, false, 0), 1) << none;
    }
}

TEST_F(SelArrayInsertTest, TextLengthAndAllEmptyFlag)
{
    m_doc.AppendLines({u"abc", u"def"});
    struct CCase {
        const char16_t* text;
        std::vector<CSel> sels;
        int32_t length;
        uint8_t allEmpty;
    };
    // A single 0x08 or 0x7F is marked by the length -1, while two in a row are ordinary text of
    // length 2. The all-empty flag is set only without a text and when no selection holds
    // anything, wherever in the list the non-empty one stands.
    const CCase cases[] = {
        {u"\x08", {Caret(0, 1)}, -1, 0},
        {u"\x7F", {Caret(0, 1)}, -1, 0},
        {u"\x08\x08", {Caret(0, 1)}, 2, 0},
        {nullptr, {Caret(1, 1), Caret(0, 1)}, 0, 1},
        {nullptr, {Caret(1, 1), CSel{0, 0, 0, 0, 2, 2, 0}}, 0, 0},
        {nullptr, {CSel{1, 1, 1, 0, 2, 2, 0}, Caret(0, 1)}, 0, 0},
    };
    for (const CCase& c : cases) {
        std::vector<CSel> sels = c.sels;
        g_seen = {};
        m_doc.SelArrayInsert(sels, c.text, c.text ? 0 : 4158, false, 0);
        EXPECT_EQ(g_seen.textLen, c.length);
        EXPECT_EQ(g_seen.allEmpty, c.allEmpty);
    }
}

struct CGridCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::vector<CSel> sels;  // bottom-first
    bool grid;
    std::vector<std::u16string> after;
};

TEST_F(SelArrayInsertTest, TheGridIsRecognisedFromTheTopAndGivesTheSameText)
{
    const CGridCase cases[] = {
        {"one_per_line", {u"abc", u"def", u"ghi"}, {Caret(2, 2), Caret(1, 0), Caret(0, 1)}, true,
         {u"a*bc", u"*def", u"gh*i"}},
        {"two_per_line", {u"abc", u"def"}, {Caret(1, 3), Caret(1, 0), Caret(0, 2), Caret(0, 1)}, true,
         {u"a*b*c", u"*def*"}},
        {"empty_last_line_not_counted", {u"abc", u"def", u""}, {Caret(1, 1), Caret(0, 1)}, true,
         {u"a*bc", u"d*ef", u""}},
        {"a_line_without_selection", {u"abc", u"def", u"ghi"}, {Caret(2, 0), Caret(0, 0)}, false,
         {u"*abc", u"def", u"*ghi"}},
        {"uneven_lines", {u"abc", u"def"}, {Caret(1, 0), Caret(0, 2), Caret(0, 1)}, false, {u"a*b*c", u"*def"}},
        {"a_selection_spanning_lines", {u"abc", u"def"}, {Caret(1, 0), CSel{0, 1, 0, 1, 0, 1, 0}}, false,
         {u"a*bc", u"*def"}},
    };
    for (const CGridCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::u16string>> texts;
        // Each way starts from a new document and new selections, since the first run changes
        // both.
        for (bool useGrid : {true, false}) {
            CTestDoc doc;
            doc.m_pfnSelArrayWorker = &TestWorker;
            doc.AppendLines(c.lines);
            g_bUseGrid = useGrid;
            g_seen = {};
            std::vector<CSel> sels = c.sels;
            EXPECT_EQ(doc.SelArrayInsert(sels, u"*", 0, false, 0), 0);
            EXPECT_EQ(g_seen.grid != 0, c.grid);
            texts.push_back(Lines(doc));
        }
        EXPECT_EQ(texts[0], c.after);
        EXPECT_EQ(texts[1], c.after) << "the flag changes how lines are found, not the text";
    }
}

TEST_F(SelArrayInsertTest, ManyGridLinesOverSeveralSlots)
{
    const int64_t n = 40000;
    std::vector<std::u16string> lines(size_t(n), u"ab");
    std::vector<CSel> sels;
    // Builds the selections bottom-first and, within a line, right caret first, which is the order
    // the insertion expects.
    for (int64_t y = n; y-- > 0;) {
        sels.push_back(Caret(y, 2));
        sels.push_back(Caret(y, 0));
    }
    const int saved = g_nMaxThread;
    g_nMaxThread = 4;
    std::vector<std::vector<std::u16string>> texts;
    for (bool useGrid : {true, false}) {
        CTestDoc doc;
        doc.m_pfnSelArrayWorker = &TestWorker;
        doc.AppendLines(lines);
        g_bUseGrid = useGrid;
        g_seen = {};
        // The worker moves the selections it is given, so the originals are kept for the second
        // pass.
        std::vector<CSel> copy = sels;
        EXPECT_EQ(doc.SelArrayInsert(copy, u"|", 0, false, 0), 0);
        EXPECT_TRUE(g_seen.grid);
        // More than one worker call shows that the lines really were divided among slots.
        EXPECT_GT(g_seen.runs, 1);
        texts.push_back(Lines(doc));
        EXPECT_EQ(copy.front().m_nCaretPos, 4);
        EXPECT_EQ(copy.back().m_nCaretPos, 1);
    }
    g_nMaxThread = saved;
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0].front(), u"|ab|");
    EXPECT_EQ(texts[0].back(), u"|ab|");
}

TEST_F(SelArrayInsertTest, UndoStepsHoldTheOldLinesAndTheViewPointsFollow)
{
    // Supplies a view state, so the insertion has points to carry along with the selections.
    struct CViewDoc : CTestDoc {
        CViewSelState* GetActiveSelState() override { return &m_view; }
        CViewSelState m_view;
    } doc;
    doc.m_pfnSelArrayWorker = &TestWorker;
    doc.AppendLines({u"zero", u"abc", u"def", u"tail"});
    std::vector<CSel> sels = {Caret(2, 3), Caret(1, 1)};
    doc.m_view.m_pSels = &sels;
    doc.m_view.m_ptCaret = {1, 1};
    doc.m_view.m_ptSelStart = {3, 2};
    doc.m_view.m_ptSelEnd = {0, 0};
    ASSERT_EQ(doc.SelArrayInsert(sels, u"XY", 0, false, 0), 0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"zero", u"aXYbc", u"defXY", u"tail"}));
    // Two letters go in at position 1, so the caret ends at 1 + 2 = 3; the start point likewise
    // goes from 3 to 5.
    EXPECT_EQ(doc.m_view.m_ptCaret.x, 3);
    EXPECT_EQ(doc.m_view.m_ptCaret.y, 1);
    EXPECT_EQ(doc.m_view.m_ptSelStart.x, 5);
    EXPECT_EQ(doc.m_view.m_ptSelStart.y, 2);
    EXPECT_EQ(doc.m_view.m_ptSelEnd.x, 0) << "a point on no selection keeps its place";
    EXPECT_EQ(doc.m_view.m_ptCaretView.x, 3);

    std::vector<const CHistoryRecord*> steps;
    // Other kinds of record may stand in the list, so only the deletion and the insertion are
    // picked out.
    for (const CHistoryRecord& r : doc.m_UndoList.m_aRecords)
        if (r.Op() == HistoryOp::DeleteText || r.Op() == HistoryOp::InsertRange)
            steps.push_back(&r);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(steps[0]->flag & 0x4000000u);
    EXPECT_EQ(std::u16string(steps[0]->string), u"abc\ndef");
    EXPECT_EQ(steps[0]->topY, 1);
    // The old range ends after the 3 letters of "def", the new one after the 5 of "defXY".
    EXPECT_EQ(steps[0]->bottomX, 3u);
    EXPECT_EQ(steps[1]->bottomY, 2);
    EXPECT_EQ(steps[1]->bottomX, 5u);
}

// Only an insertion that rewrote lines leaves an undo group; one that fails part-way puts
// the old lines and selections back and leaves the history as it was.
TEST_F(SelArrayInsertTest, UndoGroupOnlyForChangedText)
{
    struct CCase {
        const char* name;
        int32_t fail;
        int failAfterLines;
        bool noChange;
        int32_t status;
        std::vector<std::u16string> lines;
    };
    const CCase cases[] = {
        {"fails_before_any_change", ov::E_OUTOFMEMORY, 0, false, ov::E_OUTOFMEMORY, {u"abc", u"def", u"ghi"}},
        {"changes_nothing", 0, 0, true, 0, {u"abc", u"def", u"ghi"}},
        {"fails_after_one_line", ov::E_OUTOFMEMORY, 1, false, ov::E_OUTOFMEMORY, {u"abc", u"def", u"ghi"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_pfnSelArrayWorker = &TestWorker;
        doc.AppendLines({u"abc", u"def", u"ghi"});
        doc.m_state.m_bNewUndoGroup = true;
        // Inserted only to be undone at once, which leaves an entry in the redo list for the
        // comparison below.
        CPointU at{0, 2};
        doc.InsertStringLogical(at, u"!", false, false, false, 0, 0, CDocCore::CInsertOptions{});
        UndoOnce(doc, false);  // a step to redo, which an edit that never was must keep
        const size_t undoBefore = doc.m_UndoList.Size(), redoBefore = doc.m_RedoList.Size();
        g_nFail = c.fail;
        g_nFailAfterLines = c.failAfterLines;
        g_bNoChange = c.noChange;
        const int threads = g_nMaxThread;
        g_nMaxThread = 1;  // the lines in order on one worker
        doc.m_state.m_bNewUndoGroup = true;
        std::vector<CSel> sels = {Caret(1, 1), Caret(0, 1)};
        EXPECT_EQ(doc.SelArrayInsert(sels, u"x", 0, false, 0), c.status);
        // In the case that fails after one line the worker had already moved this selection to 2,
        // so finding 1 shows that it was put back.
        EXPECT_EQ(sels[1].m_nCaretPos, 1) << "the selections are as before";
        g_nMaxThread = threads;
        // The switch is cleared before the document is used further, so that no later worker call
        // fails by it.
        g_nFail = 0;
        EXPECT_EQ(Lines(doc), c.lines);
        if (c.lines[0] == u"abc") {
            EXPECT_EQ(doc.m_UndoList.Size(), undoBefore) << "no group for an edit that never happened";
            EXPECT_EQ(doc.m_RedoList.Size(), redoBefore);
            continue;
        }
        ASSERT_TRUE(UndoOnce(doc, false));
        EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"abc", u"def", u"ghi"}));
    }
}

}  // namespace
