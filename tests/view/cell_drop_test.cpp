// Cell drag and drop and the one-step move of a text range over a real document object:
// the edge cases as one table (rows past the end, rows and columns moved and copied, a
// block dropped past a line's last cell, one cell, a move within a line, a target outside
// the narrowed range), the drop side, and the faults of a failed insertion after a deletion
// and a failed typing after the source cells were emptied.
#include "core/document/history/history_list.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/hostile_stores.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr ov::HRESULT Refused = ov::HRESULT(0x80004005u);

std::vector<std::u16string> Rows(int n, int columns)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < n; ++y) {
        std::string line;
        for (int x = 0; x < columns; ++x)
            line += (x > 0 ? "," : "") + std::string(1, char('a' + x)) + std::to_string(y);
        lines.emplace_back(line.begin(), line.end());
    }
    return lines;
}

/// Rows first..last as whole rows, as a click in the row's margin and a drag make them.
void SelectRows(CCellPane& p, int64_t first, int64_t last)
{
    p.View().SelectLineAt(CPointU{0, first});
    if (last != first)
        p.View().DragCellTo(CPointU{0, last});
}

std::string CellSel(const CViewData& d)
{
    return PosText(d.m_ptCellAnchor) + PosText(d.m_ptCell) + " columns " + std::to_string(d.m_nSelColFirst) + "," +
           std::to_string(d.m_nSelColLast) + " rows " + (d.m_bLine ? std::to_string(d.m_nLineSelView1) + "," +
                                                                         std::to_string(d.m_nLineSelView2)
                                                                   : std::string("-"));
}

struct CDropCase {
    const char* name;
    std::vector<std::u16string> lines;
    std::function<void(CCellPane&)> select;
    CPointU target;
    unsigned side;
    bool copy;
    const char* text;
    const char* selection;
};

// The edge cases of a cell drop through the pane's MoveCells, each followed by one Undo that
// puts the text back and one Redo that does the drop again.
TEST(CellDrop, EdgeCases)
{
    CCellModes modes;
    const CDropCase cases[] = {
        {"a row dropped past the end goes after a new line feed", Rows(3, 2),
         [](CCellPane& p) { SelectRows(p, 0, 0); }, {0, 3}, 2, false, "a1,b1\na2,b2\na0,b0\n",
         "(1,2)(0,2) columns -1,-1 rows 2,2"},
        {"rows 2 to 3 moved to line 6 end at 4 to 5", Rows(8, 2), [](CCellPane& p) { SelectRows(p, 2, 3); }, {0, 6},
         2, false, "a0,b0\na1,b1\na4,b4\na5,b5\na2,b2\na3,b3\na6,b6\na7,b7", "(1,5)(0,4) columns -1,-1 rows 4,5"},
        {"rows 2 to 3 copied to line 6 end at 6 to 7", Rows(8, 2), [](CCellPane& p) { SelectRows(p, 2, 3); }, {0, 6},
         2, true, "a0,b0\na1,b1\na2,b2\na3,b3\na4,b4\na5,b5\na2,b2\na3,b3\na6,b6\na7,b7",
         "(1,7)(0,6) columns -1,-1 rows 6,7"},
        {"columns 1 to 2 moved to 5 end at 3 to 4", Rows(3, 6),
         [](CCellPane& p) { p.View().SelectColumns(1, 2, false); }, {5, 0}, 1, false,
         "a0,d0,e0,b0,c0,f0\na1,d1,e1,b1,c1,f1\na2,d2,e2,b2,c2,f2", nullptr},
        {"a 2 x 2 block at column 4 of a two-cell line adds three separators", {u"a,b,c", u"d,e,f", u"g,h", u"i"},
         [](CCellPane& p) { p.SelectCells({0, 0}, {1, 1}); }, {4, 2}, 0, false, ",,c\n,,f\ng,h,,,a,b\ni,,,,d,e",
         "(5,3)(4,2) columns -1,-1 rows -"},
        {"one cell dropped selects that cell", Rows(3, 3), [](CCellPane& p) { p.SelectCells({0, 0}, {0, 0}); }, {2, 1},
         0, false, ",b0,c0\na1,b1,a0\na2,b2,c2", "(2,1)(2,1) columns -1,-1 rows -"},
    };
    for (const CDropCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellPane p(c.lines, CCellModes::Comma);
        const std::u16string before = p.Text();
        c.select(p);
        EXPECT_TRUE(p.View().MoveCells(c.target, c.side, c.copy));
        EXPECT_EQ(Narrow(p.Text()), c.text);
        if (c.selection) {
            EXPECT_EQ(CellSel(p.Data()), c.selection);
        }
        const std::u16string after = p.Text();
        EXPECT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(before)) << "one undo puts the text back";
        EXPECT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(after)) << "one redo drops again";
    }
}

// Columns moved to a place after them are selected there, with widths fitted to the moved
// text as a document holding that text from the start has them.
TEST(CellDrop, MovedColumnsAreSelectedWithFittedWidths)
{
    CCellModes modes;
    std::vector<std::u16string> lines = {u"a,bbbbbbbbbb,cc,d,eeeeee,f", u"g,h,i,j,k,l"};
    CCellPane p(lines, CCellModes::Comma);
    p.View().SelectColumns(1, 2, false);
    ASSERT_TRUE(p.View().MoveCells({5, 0}, 1, false));
    EXPECT_EQ(p.Data().m_nSelColFirst, 3);
    EXPECT_EQ(p.Data().m_nSelColLast, 4);
    CCellPane expected({u"a,d,eeeeee,bbbbbbbbbb,cc,f", u"g,j,k,h,i,l"}, CCellModes::Comma);
    expected.m_doc.AdjustColumnAuto();
    EXPECT_EQ(Narrow(p.Text()), Narrow(expected.Text()));
    EXPECT_EQ(p.m_doc.m_anSepPos, expected.m_doc.m_anSepPos);
}

// A cell drop of each side is one step: Undo gives back the text and the column widths as
// they were before (widths the user set, not fitted ones), Redo the text and the widths of
// the drop.
TEST(CellDrop, UndoOfACellDropGivesBackTheColumnWidths)
{
    CCellModes modes;
    struct CCase {
        const char* name;
        unsigned side;
        CPointU target;
        bool copy;
    } cases[] = {
        {"columns moved", 1, {4, 0}, false},
        {"columns copied", 1, {0, 0}, true},
        {"columns copied to the end", 1, {4, 0}, true},
        {"rows moved", 2, {0, 3}, false},
        {"cells moved", 0, {3, 2}, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellPane p(Rows(4, 4), CCellModes::Comma);
        // Widths of the user's own, not what fitting would give.
        for (size_t k = 0; k < p.m_doc.m_anSepPos.size(); ++k)
            p.m_doc.m_anSepPos[k] = int32_t(7 * (k + 1) + int32_t(k % 2) * 3);
        const std::vector<int32_t> widths = p.m_doc.m_anSepPos;
        if (c.side == 1)
            p.View().SelectColumns(1, 2, false);
        else if (c.side == 2)
            SelectRows(p, 0, 1);
        else {
            p.View().ClickCell({1, 0}, false);
            p.View().DragCellTo({2, 1});
        }
        const std::u16string before = p.Text();
        ASSERT_TRUE(p.View().MoveCells(c.target, c.side, c.copy));
        const std::u16string after = p.Text();
        const std::vector<int32_t> dropped = p.m_doc.m_anSepPos;
        ASSERT_NE(Narrow(after), Narrow(before));
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(before));
        EXPECT_EQ(p.m_doc.m_anSepPos, widths) << "the widths before the drop";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(after));
        EXPECT_EQ(p.m_doc.m_anSepPos, dropped) << "the widths of the drop";
    }
}

// Memory running out at each allocation in turn of the Undo of copied columns: whatever
// comes of it, the column widths describe the columns the document has (never the copies'
// too, from a layout put back part-way).
TEST(CellDrop, UndoOfCopiedColumnsOutOfMemoryKeepsTheWidthsOfTheColumnsThere)
{
    CCellModes modes;
    bool spent = true;
    for (int64_t at = 1; at < 2000 && spent; ++at) {
        SCOPED_TRACE(at);
        CCellPane p(Rows(4, 4), CCellModes::Comma);
        for (size_t k = 0; k < p.m_doc.m_anSepPos.size(); ++k)
            p.m_doc.m_anSepPos[k] = int32_t(7 * (k + 1) + int32_t(k % 2) * 3);
        const size_t columns = p.m_doc.m_anSepPos.size();
        p.View().SelectColumns(1, 2, false);
        const std::u16string before = p.Text();
        ASSERT_TRUE(p.View().MoveCells({0, 0}, 1, true));
        {
            CFailOneAllocation failing(at);
            auto undo = [&] { (void)p.View().UndoRedo(false); };
            (void)ov::CallCatchNoMemory(undo);
            spent = CFailOneAllocation::Spent();
        }
        // None (fitted when shown) or one for each column.
        if (Narrow(p.Text()) == Narrow(before) && !p.m_doc.m_anSepPos.empty()) {
            EXPECT_EQ(p.m_doc.m_anSepPos.size(), columns);
        }
    }
    EXPECT_FALSE(spent) << "the sweep reached an Undo that ran out of nothing";
}

// A column drop the document refuses (the text is narrowed) leaves no step behind and says
// why.
TEST(CellDrop, ARefusedColumnDropLeavesNoStep)
{
    CCellModes modes;
    CCellPane p(Rows(3, 4), CCellModes::Comma);
    p.View().SelectColumns(1, 1, false);
    const std::u16string before = p.Text();
    const size_t undo = p.m_doc.m_UndoList.Size();
    p.m_doc.m_nRestrictTop = 0;
    p.m_doc.m_nRestrictBottom = 2;
    p.Window().Clear();
    EXPECT_FALSE(p.View().MoveCells({3, 0}, 1, false));
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
    EXPECT_TRUE(p.Window().Called("ReportError 2147500037"));
}

// Whole columns dragged over records that run over several lines (a quoted cell holding a
// line break) move or copy each record whole, the line break kept inside its cell; one Undo
// gives the text and the layout back, one Redo drops again. A record that would read as
// other cells refuses the drop in its own words and leaves no step.
TEST(CellDrop, ColumnsDroppedOverARecordOverSeveralLinesTakeItWhole)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        int32_t first, last, to;
        bool copy;
        const char* after;  // null: refused
    };
    const CCase cases[] = {
        {"move the cell over two lines to the end", 1, 1, 3, false, "a,b,\"p\nq\"\nc,e,d"},
        {"move the first column after it", 0, 0, 2, false, "\"p\nq\",a,b\nd,c,e"},
        {"copy the cell over two lines to the front", 1, 1, 0, true, "\"p\nq\",a,\"p\nq\",b\nd,c,d,e"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellPane p({u"a,\"p", u"q\",b", u"c,d,e"}, CCellModes::Quoted);
        const std::u16string before = p.Text();
        const std::vector<int32_t> layout = p.m_doc.m_anSepPos;
        ASSERT_EQ(p.View().SelectColumns(c.first, c.last, false), 0);
        p.Window().Clear();
        EXPECT_TRUE(p.View().MoveCells({c.to, 0}, 1, c.copy));
        EXPECT_EQ(Narrow(p.Text()), c.after);
        EXPECT_TRUE(p.m_doc.m_bModified);
        const std::u16string after = p.Text();
        const std::vector<int32_t> layoutAfter = p.m_doc.m_anSepPos;
        EXPECT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(before)) << "one undo puts the text back";
        EXPECT_EQ(p.m_doc.m_anSepPos, layout) << "and the layout";
        EXPECT_FALSE(p.m_doc.m_bModified);
        EXPECT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(Narrow(p.Text()), Narrow(after)) << "one redo drops again";
        EXPECT_EQ(p.m_doc.m_anSepPos, layoutAfter);
    }
    // A quoted cell whose line ends in a lone CR before an empty line ending in LF reads, as
    // one text, as a CR LF: written back, the record would lose the empty line. The drop is
    // refused in words and leaves no step.
    CCellPane p({u"a,\"x", u"", u"y\",b", u"c,d,e"}, CCellModes::Quoted);
    p.m_doc.SetReturnType(0, LineEndCr);
    p.m_doc.SetReturnType(1, LineEndLf);
    const std::u16string before = p.Text();
    ASSERT_EQ(p.View().SelectColumns(0, 0, false), 0);
    const size_t undo = p.m_doc.m_UndoList.Size();
    p.Window().Clear();
    EXPECT_FALSE(p.View().MoveCells({3, 0}, 1, false));
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
    EXPECT_FALSE(p.m_doc.m_bModified);
    EXPECT_TRUE(p.Window().Called("ReportError " + std::to_string(0xA0000013u)));
}

// The drop side: nothing without Shift; whole columns keep the selection's top line and a
// column at most one past the last; whole rows keep its left column and a line at most one
// past the last.
TEST(CellDrop, DropSideClampsTheTarget)
{
    CCellModes modes;
    CCellPane p(Rows(4, 3), CCellModes::Comma);
    p.SelectCells({1, 1}, {2, 2});
    CPointU target{9, 9};
    EXPECT_EQ(p.View().GetCellDropSide(target, true), 0);
    EXPECT_EQ(PosText(target), "(9,9)");
    p.View().SelectColumns(1, 1, false);
    target = {9, 3};
    EXPECT_EQ(p.View().GetCellDropSide(target, false), 0);
    EXPECT_EQ(p.View().GetCellDropSide(target, true), 1);
    EXPECT_EQ(PosText(target), "(3," + std::to_string(p.Data().m_ptCellAnchor.y < p.Data().m_ptCell.y
                                                            ? p.Data().m_ptCellAnchor.y
                                                            : p.Data().m_ptCell.y) +
                                   ")");
    SelectRows(p, 1, 2);
    target = {2, 9};
    EXPECT_EQ(p.View().GetCellDropSide(target, true), 2);
    EXPECT_EQ(PosText(target), "(0,4)");
}

// The one-step move within a line, and a target outside the narrowed range.
TEST(CellDrop, ReplaceLargeStringMovesAndRefuses)
{
    CPaneDoc doc;
    doc.Load({u"abcdefgh", u"line1", u"line2", u"line3"});
    CPointU pos{6, 0};
    ov::HRESULT status = 1;
    const CPointU end = doc.ReplaceLargeString(pos, u"bc", {1, 0}, {3, 0}, false, false, 1, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Narrow(doc.Line(0)), "adefbcgh");
    EXPECT_EQ(PosText(pos) + PosText(end), "(4,0)(6,0)");

    // Narrowed to lines 0 and 1: a target on line 3 moves nothing, before or after the source.
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    ASSERT_FALSE(doc.InsideRestrict(3));
    const size_t undo = doc.m_UndoList.Size();
    const uint64_t changes = doc.m_nModifyCount;
    for (CPointU target : {CPointU{0, 3}, CPointU{2, 3}}) {
        CPointU at = target;
        const CPointU back = doc.ReplaceLargeString(at, u"line1\n", {0, 1}, {0, 2}, false, false, 1, nullptr, &status);
        EXPECT_EQ(status, Refused);
        EXPECT_EQ(PosText(at) + PosText(back), PosText(target) + PosText(target));
    }
    CPointU before{0, 0};
    doc.ReplaceLargeString(before, u"line3\n", {0, 3}, {0, 4}, false, false, 1, nullptr, &status);
    EXPECT_EQ(status, Refused) << "a source outside the narrowed range is not deleted";
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_EQ(doc.m_nModifyCount, changes);
    EXPECT_EQ(Narrow(doc.Line(0)) + "|" + Narrow(doc.Line(3)), "adefbcgh|line3");
}

// A move to a place before its source whose insertion runs out of memory leaves the text,
// bookmarks, modified flag and history as before, and the status says why: the text goes
// in before the source is deleted.
TEST(CellDrop, AFailedMoveBeforeItsSourceChangesNothing)
{
    CPaneDoc doc;
    const std::u16string big(300000, u'q');
    doc.Load({u"first", big, u"last"});
    doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
    doc.m_nBookmarks = 1;
    CPointU p0{1, 0};
    doc.InsertCharLogical(p0, u'x', 0xFF, false);  // one step of history before the move
    doc.GetEditState().m_bNewUndoGroup = true;
    const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
    const uint8_t modified = doc.m_bModified;
    const uint64_t changes = doc.m_nModifyCount;
    const std::u16string text = big + u"\n";
    CPointU pos{0, 0};
    ov::HRESULT status = 0;
    CPointU end;
    {
        CFailLargeAllocations fail(200000);
        end = doc.ReplaceLargeString(pos, text.c_str(), {0, 1}, {0, 2}, false, false, 1, nullptr, &status);
    }
    EXPECT_EQ(status, ov::HRESULT(0x8007000Eu));
    EXPECT_EQ(doc.m_nModifyCount, changes);
    EXPECT_EQ(PosText(pos) + PosText(end), "(0,0)(0,0)");
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(Narrow(doc.Line(0)), "fxirst");
    EXPECT_TRUE(doc.Line(1) == big);
    EXPECT_EQ(Narrow(doc.Line(2)), "last");
    EXPECT_TRUE(doc.RecordAt(1)->m_byFlags & LINE_BOOKMARK);
    EXPECT_EQ(doc.m_nBookmarks, 1);
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_EQ(doc.m_RedoList.Size(), redo);
    EXPECT_EQ(doc.m_bModified, modified);
    // The move works once memory is there, and one undo takes it back.
    status = 1;
    pos = {0, 0};
    doc.GetEditState().m_bNewUndoGroup = true;
    end = doc.ReplaceLargeString(pos, text.c_str(), {0, 1}, {0, 2}, false, false, 1, nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(doc.Line(0) == big);
    EXPECT_EQ(Narrow(doc.Line(1)), "fxirst");
    EXPECT_EQ(PosText(end), "(0,1)");
}

// A cell drop whose typing fails after the source cells were emptied leaves them full and
// the history as before; the failure is reported.
TEST(CellDrop, AFailedTypingLeavesTheSourceCellsFull)
{
    CCellModes modes;
    CCellPane p(Rows(3, 3), CCellModes::Comma);
    p.SelectCells({0, 0}, {1, 1});
    const std::u16string before = p.Text();
    const std::string selection = CellSel(p.Data());
    const size_t undo = p.m_doc.m_UndoList.Size();
    p.View().m_tuning.m_bFailCellDropTyping = true;
    p.Window().Clear();
    EXPECT_FALSE(p.View().MoveCells({1, 2}, 0, false));
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
    EXPECT_TRUE(p.Window().Called("ReportError 2147500037"));
    EXPECT_EQ(p.m_doc.m_bModified, 0);
}

/// A document whose history is cleared right after the next text change (as a record that
/// found no memory clears it), and narrowed then to the lines [m_nTop, m_nBottom).
class CClearingDoc : public CPaneDoc {
public:
    void NotifyViewsEdit(const CDocUpdateInfo& info) override
    {
        CPaneDoc::NotifyViewsEdit(info);
        if (!m_bArmed)
            return;
        m_bArmed = false;
        m_UndoList.Clear();
        m_RedoList.Clear();
        m_nRestrictTop = m_nTop;
        m_nRestrictBottom = m_nBottom;
    }
    bool m_bArmed = false;
    int64_t m_nTop = -1, m_nBottom = -1;
};

// A move whose deletion fails after the history went with the insertion's records: the
// inserted copy is taken out by hand, so the text is neither doubled nor lost.
TEST(CellDrop, AFailedMoveAfterTheHistoryWentLeavesTheTextOnce)
{
    struct CCase {
        CPointU pos;
        int64_t top, bottom;  // the narrowing that refuses the source's deletion
    };
    for (const CCase& c : {CCase{{0, 0}, 0, 2}, CCase{{0, 3}, 2, 5}}) {
        SCOPED_TRACE(PosText(c.pos));
        CClearingDoc doc;
        doc.Load({u"first", u"second", u"last", u"end"});
        CPointU p0{1, 0};
        doc.InsertCharLogical(p0, u'x', 0xFF, false);  // one step of history before the move
        doc.GetEditState().m_bNewUndoGroup = true;
        doc.m_bArmed = true;
        doc.m_nTop = c.top;
        doc.m_nBottom = c.bottom;
        CPointU pos = c.pos;
        ov::HRESULT status = 0;
        doc.ReplaceLargeString(pos, u"second\n", {0, 1}, {0, 2}, false, false, 1, nullptr, &status);
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
        EXPECT_EQ(status, ov::HRESULT(0x80004005u));
        ASSERT_EQ(doc.GetLineCount(), 4);
        EXPECT_EQ(Narrow(doc.Line(0) + u"|" + doc.Line(1) + u"|" + doc.Line(2) + u"|" + doc.Line(3)),
                  "fxirst|second|last|end");
        EXPECT_TRUE(doc.m_UndoList.Empty());
        EXPECT_TRUE(doc.m_RedoList.Empty());
        EXPECT_TRUE(doc.GetEditState().m_bHistoryLost);
    }
}

// A cell drop whose typing fails after the records of the emptied source cells went with
// the history: the cells are typed back, so nothing dragged is lost, and the failure is
// reported.
TEST(CellDrop, AFailedTypingAfterTheHistoryWentTypesTheCellsBack)
{
    CCellModes modes;
    CCellPane p(Rows(3, 3), CCellModes::Comma);
    p.SelectCells({0, 0}, {1, 1});
    const std::u16string before = p.Text();
    // As a record that found no memory clears it.
    p.View().m_tuning.m_pfnBeforeCellDropTyping = [](CDocCore& doc) {
        doc.m_UndoList.Clear();
        doc.m_RedoList.Clear();
    };
    p.View().m_tuning.m_bFailCellDropTyping = true;
    p.Window().Clear();
    EXPECT_FALSE(p.View().MoveCells({1, 2}, 0, false));
    EXPECT_TRUE(p.m_doc.GetEditState().m_bHistoryLost) << "the emptied cells went unrecorded";
    EXPECT_EQ(Narrow(p.Text()), Narrow(before));
    EXPECT_TRUE(p.m_doc.m_RedoList.Empty());
    EXPECT_TRUE(p.Window().Called("ReportError 2147500037"));
    // Without the failure the move goes through once, even with its records gone.
    p.View().m_tuning.m_bFailCellDropTyping = false;
    p.SelectCells({0, 0}, {1, 1});
    EXPECT_TRUE(p.View().MoveCells({1, 2}, 0, false));
    EXPECT_EQ(Narrow(p.Text()), ",,c0\n,,c1\na2,a0,b0\n,a1,b1\n");
}

// Dragged text within a pane: a move after the selection, a move before it, a copy, and
// the refusals (inside the selection, a box, cell mode). One undo puts a move back with
// the dragged text selected again.
TEST(CellDrop, DropTextMovesTheSelection)
{
    CCellModes modes;
    CPaneDoc doc;
    doc.Load({u"abc def", u"second line"});
    CTestPaneView pane(doc);
    ov::CBasicView& v = pane.view;
    v.ClickAt({0, 0}, false, false);
    v.DragTo({3, 0}, false, false);
    ASSERT_EQ(v.m_ViewData.m_bSel, 1);
    EXPECT_FALSE(v.DropText({1, 0}, u"abc", 1, true)) << "inside the selection";
    EXPECT_FALSE(v.DropText({7, 0}, u"abc", 3, true)) << "a box kind";
    EXPECT_TRUE(v.DropText({7, 0}, u"abc", 1, true));
    EXPECT_EQ(Narrow(doc.Line(0)), " defabc");
    EXPECT_EQ(PosText(v.m_ViewData.m_ptSelStart) + PosText(v.m_ViewData.m_ptSelEnd), "(4,0)(7,0)");
    EXPECT_EQ(PosText(v.m_ViewData.m_ptLogicalCaret), "(7,0)");
    EXPECT_EQ(v.UndoRedo(false), 1);
    EXPECT_EQ(Narrow(doc.Line(0)), "abc def");
    EXPECT_EQ(PosText(v.m_ViewData.m_ptSelStart) + PosText(v.m_ViewData.m_ptSelEnd), "(0,0)(3,0)");
    EXPECT_EQ(v.UndoRedo(true), 1);
    EXPECT_EQ(Narrow(doc.Line(0)), " defabc");
    // Onto another line before the selection, then a copy.
    v.ClickAt({0, 1}, false, false);
    v.DragTo({6, 1}, false, false);
    EXPECT_TRUE(v.DropText({1, 0}, u"second", 1, true));
    EXPECT_EQ(Narrow(doc.Line(0)) + "|" + Narrow(doc.Line(1)), " seconddefabc| line");
    EXPECT_EQ(PosText(v.m_ViewData.m_ptSelStart) + PosText(v.m_ViewData.m_ptSelEnd), "(1,0)(7,0)");
    EXPECT_TRUE(v.DropText({5, 1}, u"second", 1, false));
    EXPECT_EQ(Narrow(doc.Line(0)) + "|" + Narrow(doc.Line(1)), " seconddefabc| linesecond");
}

// A copy of dragged text whose caret lies outside the narrowed range is left to the pane,
// changing nothing (Undo could not put the caret back there); with the caret inside the
// range it drops. Over a line the filter hides, a copy drops what was copied (the shown
// lines).
TEST(CellDrop, DropTextLeavesACopyWithItsCaretOutsideTheRangeToThePane)
{
    struct CCase {
        const char* name;
        bool hide;
        int narrow;  // 0 not narrowed; narrowed to lines 2 and 3 with the caret 1 outside, 2 inside
        bool move, drops;
        const char* text;
    } cases[] = {
        {"a copy over a hidden line", true, 0, false, true, "a1|b2|c3|d4a1|"},
        {"the move without the filter", false, 0, true, true, "2|c3|d4a1|b"},
        {"a copy with its caret outside the range", false, 1, false, false, "a1|b2|c3|d4"},
        {"a copy with its caret inside the range", false, 2, false, true, "a1|b2|c3|d4a1|b2|c"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load({u"a1", u"b2", u"c3", u"d4"});
        CTestPaneView pane(doc);
        ov::CBasicView& v = pane.view;
        // From the start of line 0 to column 1 of line 1 (its caret there), or, narrowed to
        // lines 2 and 3, between the start of line 0 and column 1 of line 2.
        if (c.narrow != 0) {
            v.ClickAt(c.narrow == 1 ? CPointU{1, 2} : CPointU{0, 0}, false, false);
            v.DragTo(c.narrow == 1 ? CPointU{0, 0} : CPointU{1, 2}, false, false);
            doc.m_nRestrictTop = 2;
            doc.m_nRestrictBottom = 4;
        } else {
            v.ClickAt({0, 0}, false, false);
            v.DragTo({1, 1}, false, false);
        }
        if (c.hide)
            ov::test::HideLines(doc, 4, [](int64_t y) { return y == 1; });
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(v.Copy(text, kind, false), 0);
        const int64_t steps = ov::test::StepsOffered(doc, false);
        EXPECT_EQ(v.DropText({2, 3}, text, kind, c.move), c.drops);
        std::string lines;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            lines += (y ? "|" : "") + Narrow(doc.Line(y));
        EXPECT_EQ(lines, c.text);
        EXPECT_EQ(ov::test::StepsOffered(doc, false), steps + (c.drops ? 1 : 0));
    }
}

}  // namespace
