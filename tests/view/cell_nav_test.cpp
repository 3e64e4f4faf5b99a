// Cell navigation of a separated-values document: jumps to cells past hidden lines and
// short rows, cell positions of the caret and the selection, the anchor cell, the Tab key,
// whole-column selections and the cell selection turned into text.

#include "core/runtime/host/host_settings.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two coordinates are checked apart and without stopping the test, so a wrong position shows
// both of its values next to the text of what.
void ExpectPos(CPointU got, CPointU want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

// Lines 0-4: "a,bb,c", "dd,e,ff", "g", "h,i,j", ""; three columns 10 wide.
class CellNav : public ::testing::Test {
protected:
    // The lines are uneven on purpose: "g" has one cell where the others have three, and the last
    // line is empty. Many expected offsets below are counted from these texts, so changing a line
    // here changes them too.
    void SetUp() override
    {
        doc.Fill({u"a,bb,c", u"dd,e,ff", u"g", u"h,i,j", u""}, modes.Add(u",", false, false), 3);
        doc.m_nDefaultWidth = 8;
    }
    void CellMode(bool on) { doc.m_bCsvCellMode = on; }
    // Leaves the filter in force with just the given lines hidden. The caller has to turn the
    // filter off again when it is done.
    void Hide(std::vector<int64_t> lines)
    {
        SetFilterInForce(doc, true);
        doc.m_bFilterOff = 0;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            doc.GetStrLine(y)->m_byFlags &= uint8_t(~LINE_HIDDEN);
        for (int64_t y : lines)
            doc.GetStrLine(y)->m_byFlags |= LINE_HIDDEN;
    }
    // The order of these members matters: pane is built on doc, so doc has to be declared first
    // and is then also destroyed last of the two.
    CTestModes modes;
    CCsvViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(CellNav, JumpPastHiddenLines)
{
    struct CASE {
        const char* name;
        std::vector<int64_t> hidden;
        int64_t target;
        int64_t line;
    };
    const CASE cases[] = {
        {"visible_target", {2}, 1, 1},
        {"next_visible_below", {1, 2}, 1, 3},
        {"none_below_goes_above", {3, 4}, 3, 2},
        {"all_hidden_ends_at_line_0", {0, 1, 2, 3, 4}, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Hide(c.hidden);
        CPointU pos{0, c.target};
        int32_t column = 0;
        EXPECT_TRUE(pane.core.LogicalJumpCsvCore(pane.hooks, pos, true, column, false));
        EXPECT_EQ(pos.y, c.line);
    }
    SetFilterInForce(doc, false);
}

// On the way in pos.x is an offset inside the wanted cell; on return it is an offset in the line,
// and column holds the cell that was really used. In "a,bb,c" cell 1 starts at 2 and ends at 4, so
// offset 1 gives 3 and offset 9 is cut to 4. Column 5 falls back to cell 2, which starts at 5.
// Column -1 means no cell: the offset counts from the line's start and column stays -1.
TEST_F(CellNav, JumpIntoACell)
{
    struct CASE {
        const char* name;
        int64_t line;
        int32_t column;
        int64_t offset;
        int32_t usedColumn;
        int64_t x;
    };
    const CASE cases[] = {
        {"cell_start", 0, 1, 0, 1, 2},
        {"offset_in_cell", 0, 1, 1, 1, 3},
        {"offset_clamped_to_cell", 0, 1, 9, 1, 4},
        {"column_past_last_cell", 0, 5, 0, 2, 5},
        {"short_row_goes_to_its_last_cell", 2, 2, 0, 0, 0},
        {"no_column_is_an_offset_in_the_line", 1, -1, 4, -1, 4},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CPointU pos{c.offset, c.line};
        int32_t column = c.column;
        EXPECT_TRUE(pane.core.LogicalJumpCsvCore(pane.hooks, pos, true, column, false));
        EXPECT_EQ(column, c.usedColumn);
        ExpectPos(pos, {c.x, c.line}, "position");
    }
    CPointU missing{0, 9};
    int32_t column = 0;
    EXPECT_FALSE(pane.core.LogicalJumpCsvCore(pane.hooks, missing, true, column, false));
}

// In cell mode the jump sets the current cell; without deselect the anchor stays, and a
// rectangle over every line becomes a whole-column selection.
TEST_F(CellNav, JumpInCellModeSelectsCells)
{
    CellMode(true);
    pane.hooks.JumpToCell({1, 0}, true, false);
    ExpectPos(pane.data.m_ptCell, {1, 0}, "cell");
    ExpectPos(pane.data.m_ptCellAnchor, {1, 0}, "anchor");
    ExpectPos(pane.data.m_ptLogicalCaret, {2, 0}, "caret at the cell");
    // -1 stands for no whole-column selection; a jump that deselects leaves a single cell.
    EXPECT_EQ(pane.data.m_nSelColFirst, -1);
    pane.hooks.JumpToCell({2, 3}, false, false);
    ExpectPos(pane.data.m_ptCell, {2, 3}, "cell");
    ExpectPos(pane.data.m_ptCellAnchor, {1, 0}, "anchor kept");
    EXPECT_EQ(pane.data.m_nRememberedCellX, 2);
    EXPECT_EQ(pane.data.m_nSelColFirst, 1) << "lines 0 to the bottom cell's line: whole columns";
    EXPECT_EQ(pane.data.m_nSelColLast, 2);
    int32_t first = -1, last = -1;
    // True is the answer for whole columns. A plain box also fills first and last but returns
    // false, as SelectedColumnsOfABoxEitherWay shows.
    EXPECT_TRUE(pane.core.GetSelectedColumnRangeCore(first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    CellMode(false);
}

TEST_F(CellNav, CellPositions)
{
    struct CASE {
        const char* name;
        bool sel;
        // 0 asks for the anchor, 1 for the caret or current cell, 2 for the top left and 3 for the
        // bottom right.
        int which;
        CPointU cell;
    };
    // Anchor (0, 0), caret (5, 1): the start of "ff", which as a selection's right end
    // belongs to the cell before it.
    const CASE cases[] = {
        {"caret_no_sel", false, 1, {2, 1}},
        {"caret_sel_end", true, 1, {1, 1}},
        {"anchor_is_caret_without_sel", false, 0, {2, 1}},
        {"anchor_sel", true, 0, {0, 0}},
        {"top", true, 2, {0, 0}},
        {"bottom", true, 3, {1, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        pane.hooks.SetLogicalCaret({5, 1}, false);
        // The selection's ends are filled in even for the cases without a selection. This proves
        // that m_bSel decides: with it off, asking for the anchor gives the caret's cell (2, 1)
        // and not (0, 0).
        pane.data.m_ptSelStart = {0, 0};
        pane.data.m_ptSelEnd = {5, 1};
        pane.data.m_bSel = c.sel;
        ExpectPos(pane.core.GetCellPosCore(c.which, false), c.cell, "cell");
    }
    CellMode(true);
    // In cell mode the answers come from the two cells and no longer from the text selection. The
    // anchor is placed below and to the right of the current cell, so the top left has to be the
    // current cell and the bottom right the anchor.
    pane.data.m_ptCellAnchor = {2, 3};
    pane.data.m_ptCell = {0, 1};
    ExpectPos(pane.core.GetCellPosCore(0, false), {2, 3}, "anchor cell");
    ExpectPos(pane.core.GetCellPosCore(1, false), {0, 1}, "current cell");
    ExpectPos(pane.core.GetCellPosCore(2, false), {0, 1}, "top left");
    ExpectPos(pane.core.GetCellPosCore(3, true), {2, 3}, "bottom right");
    CellMode(false);
    // With no separated-values mode there are no columns: the caret is still at (5, 1) from the
    // last case, and the answer is column 0 of its line.
    doc.m_nCsvMode = 0;
    pane.data.m_bSel = 0;
    ExpectPos(pane.core.GetCellPosCore(1, false), {0, 1}, "outside separated values");
}

// The return value tells where the anchor went. 1 means that pos was rewritten from a cell to a
// text position, 0 that the anchor cell itself was set in cell mode, and 2 that the document has
// no separated values. In "dd,e,ff" cell 1 starts at 3, so (1, 1) becomes (3, 1).
TEST_F(CellNav, AnchorCellPosition)
{
    CPointU pos{1, 1};
    EXPECT_EQ(pane.core.SetAnchorCellPosCore(pos, false), 1);
    ExpectPos(pos, {3, 1}, "the cell's logical start");
    CellMode(true);
    pos = {2, 3};
    EXPECT_EQ(pane.core.SetAnchorCellPosCore(pos, true), 0);
    ExpectPos(pane.data.m_ptCellAnchor, {2, 3}, "anchor cell");
    CellMode(false);
    doc.m_nCsvMode = 0;
    EXPECT_EQ(pane.core.SetAnchorCellPosCore(pos, false), 2);
}

TEST_F(CellNav, TabMovesByCells)
{
    // The setting is global and outlives the fixture, so it is put back at the end. The checks in
    // between do not leave the test early.
    const bool saved = g_HostSettings.m_bCsvTabCreateCell;
    struct CASE {
        const char* name;
        bool cellMode;
        bool create;
        CPointU caret;
        bool forward;
        CPointU after;
        std::u16string line;  ///< the caret line's text afterwards
    };
    // Backward from offset 3, inside "bb", goes to the start of cell 0 and not to the start of
    // "bb". On the one-cell line "g", Tab stays put in cell mode when no cell may be created, but
    // outside cell mode it moves to the line's end at 1. With creating on, the line becomes "g,"
    // and the caret goes to 2, the start of the new empty cell. That case has to stay last,
    // because the others expect "g" unchanged.
    const CASE cases[] = {
        {"forward", true, true, {0, 0}, true, {2, 0}, u"a,bb,c"},
        {"backward", true, true, {3, 0}, false, {0, 0}, u"a,bb,c"},
        {"backward_in_first_cell_stays", true, true, {0, 0}, false, {0, 0}, u"a,bb,c"},
        {"last_cell_of_full_row_stays", true, true, {5, 1}, true, {5, 1}, u"dd,e,ff"},
        {"short_row_without_creating_stays", true, false, {0, 2}, true, {0, 2}, u"g"},
        {"outside_cell_mode_past_last_cell", false, false, {0, 2}, true, {1, 2}, u"g"},
        {"short_row_creates_a_cell", true, true, {0, 2}, true, {2, 2}, u"g,"},  // last: it edits
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CellMode(c.cellMode);
        g_HostSettings.m_bCsvTabCreateCell = c.create;
        pane.hooks.SetLogicalCaret(c.caret, false);
        // Cleared after the caret is set, so that the last call recorded belongs to NextCell.
        // NextCellDone is expected even when the caret stays where it is.
        pane.hooks.m_calls.clear();
        pane.hooks.NextCell(c.forward);
        ExpectPos(pane.data.m_ptLogicalCaret, c.after, "caret");
        EXPECT_EQ(doc.TextOf(c.caret.y), c.line);
        EXPECT_EQ(pane.hooks.m_calls.back(), "NextCellDone");
        // The current cell is compared only when the caret moved in cell mode; for example a caret
        // at (2, 0) has to give cell (1, 0).
        if (c.cellMode && !PosEqual(c.after, c.caret))
            ExpectPos(pane.data.m_ptCell, {doc.LogicalToColumn(c.after, false), c.after.y}, "current cell");
    }
    g_HostSettings.m_bCsvTabCreateCell = saved;
    CellMode(false);
}

TEST_F(CellNav, ColumnSelectionOverEveryLine)
{
    pane.data.m_nSelColFirst = 2;
    pane.data.m_nSelColLast = 1;
    EXPECT_TRUE(pane.core.SelectColumnStartEndCore(pane.hooks, false, false));
    EXPECT_TRUE(pane.data.m_bBox);
    ExpectPos(pane.data.m_ptSelStart, {2, 0}, "column 1 of the first line");
    ExpectPos(pane.data.m_ptSelEnd, {5, 3}, "the empty last line is left out");
    EXPECT_EQ(pane.data.m_nSelColFirst, 2) << "kept as set, unsorted";
    EXPECT_EQ(pane.data.m_nSelColLast, 1);
    EXPECT_EQ(pane.hooks.m_calls.back(), "CellSelChanged");

    EXPECT_TRUE(pane.core.SelectColumnStartEndCore(pane.hooks, false, true));
    ExpectPos(pane.data.m_ptSelEnd, {0, 4}, "kept on request");

    doc.m_nHeadingLines = 1;
    EXPECT_TRUE(pane.core.SelectColumnStartEndCore(pane.hooks, true, false));
    ExpectPos(pane.data.m_ptSelStart, {3, 1}, "below the heading line");
    doc.m_nHeadingLines = 0;

    // Without a first column there is nothing to select, and the call reports that by returning
    // false.
    pane.data.m_nSelColFirst = -1;
    EXPECT_FALSE(pane.core.SelectColumnStartEndCore(pane.hooks, false, false));
}

// Asking for the same columns again returns false and calls no hook, so a repeated request causes
// no extra work. The heading choice is part of the comparison.
TEST_F(CellNav, SelectColumnsTwiceDoesNothingTheSecondTime)
{
    EXPECT_TRUE(pane.core.SelectColumnsCore(pane.hooks, 0, 1, false));
    EXPECT_TRUE(pane.data.m_bColSelHeadings);
    pane.hooks.m_calls.clear();
    EXPECT_FALSE(pane.core.SelectColumnsCore(pane.hooks, 0, 1, false));
    EXPECT_TRUE(pane.hooks.m_calls.empty());
    // The last argument works the opposite way to the field: false sets m_bColSelHeadings and true
    // clears it.
    EXPECT_TRUE(pane.core.SelectColumnsCore(pane.hooks, 0, 1, true)) << "another heading choice";
    EXPECT_FALSE(pane.data.m_bColSelHeadings);
}

TEST(CellNavHex, ColumnsOfAHexadecimalViewAreThreeCharacters)
{
    CViewDoc doc;
    doc.Fill({30, 30, 30});
    doc.m_nCodePage = 65540;
    CTestPane pane{doc};
    // Columns 1 to 4 in reverse order. The start is 3 x 1 = 3 and the end lies behind the last
    // column, 3 x 4 + 3 = 15, well inside lines of 30 characters.
    pane.data.m_nSelColFirst = 4;
    pane.data.m_nSelColLast = 1;
    EXPECT_TRUE(pane.core.SelectColumnStartEndCore(pane.hooks, false, true));
    EXPECT_TRUE(pane.data.m_bBox);
    EXPECT_TRUE(pane.data.m_bSel);
    ExpectPos(pane.data.m_ptSelStart, {3, 0}, "3 x lo");
    ExpectPos(pane.data.m_ptSelEnd, {15, 2}, "3 x hi + 3 on the last line");
}

TEST_F(CellNav, SelectedColumnsOfABoxEitherWay)
{
    for (bool leftToRight : {true, false}) {
        SCOPED_TRACE(leftToRight);
        pane.hooks.EditDeselect();
        pane.data.m_bSel = 1;
        pane.data.m_bBox = 1;
        pane.data.m_ptSelStart = leftToRight ? CPointU{0, 0} : CPointU{5, 0};
        pane.data.m_ptSelEnd = leftToRight ? CPointU{5, 1} : CPointU{0, 1};
        int32_t first = -1, last = -1;
        EXPECT_FALSE(pane.core.GetSelectedColumnRangeCore(first, last));
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 1);
    }
    // With no selection the caret alone decides: offset 6 is inside "ff", which is column 2.
    pane.hooks.EditDeselect();
    pane.hooks.SetLogicalCaret({6, 1}, false);
    int32_t first = -1, last = -1;
    EXPECT_FALSE(pane.core.GetSelectedColumnRangeCore(first, last));
    EXPECT_EQ(first, 2) << "the caret's column";
    EXPECT_EQ(last, 2);
}

// A position right on a separator belongs to the column after it, so 20 gives 2, unless beyond is
// set, when it still belongs to the column before and gives 1. Past the last separator at 20,
// columns go on in steps of the default width 8: with beyond, 28 is still column 2 and 29 is the
// first position of column 3.
TEST(ViewToColumn, EdgesAndDefaultWidthSteps)
{
    CCsvLayoutDoc doc;
    doc.m_anSepPos = {10, 20};
    doc.m_nDefaultWidth = 8;
    struct CASE {
        int32_t x;
        bool beyond;
        int32_t column;
    };
    const CASE cases[] = {{5, false, 0}, {10, false, 1}, {20, true, 1}, {20, false, 2},
                          {21, true, 2}, {28, true, 2}, {29, true, 3}};
    for (const CASE& c : cases)
        EXPECT_EQ(doc.ViewToColumn(c.x, c.beyond), c.column) << c.x << " beyond " << c.beyond;
}

TEST_F(CellNav, SelectOneCellsText)
{
    pane.hooks.SetLogicalCaret({3, 1}, false);
    // Line -1 means the cell at the caret, and the column passed with it is not used: the result
    // is "e" in column 1, from 3 to 4, although the column given is 0.
    pane.core.SelectCellLogicalCore(pane.hooks, {0, -1});
    ExpectPos(pane.data.m_ptSelStart, {3, 1}, "cell start");
    ExpectPos(pane.data.m_ptSelEnd, {4, 1}, "cell end");
    ExpectPos(pane.data.m_ptLogicalCaret, {4, 1}, "caret at the end");
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.hooks.m_calls.back(), "TextEdited 4");
    pane.core.SelectCellLogicalCore(pane.hooks, {0, 4});
    EXPECT_FALSE(pane.data.m_bSel) << "the empty cell of the empty line";
}

TEST_F(CellNav, CellSelectionBecomesText)
{
    EXPECT_FALSE(pane.core.CellToSelectCore(pane.hooks, 0, 0)) << "not in cell mode";
    CellMode(true);
    pane.data.m_ptCellAnchor = {2, 3};
    pane.data.m_ptCell = {1, 0};
    EXPECT_TRUE(pane.core.CellToSelectCore(pane.hooks, 0, 0));
    EXPECT_TRUE(pane.hooks.Called("ResetCurrentCell"));
    CellMode(false);
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(pane.data.m_pSelArray->size(), 6u) << "two cells of lines 0, 1 and 3, none of line 2";
    EXPECT_TRUE(pane.data.m_bBox);
}

}  // namespace
