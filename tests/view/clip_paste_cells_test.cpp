// Pasted cells: a copied quoted cell holding the separator pastes as one cell over a box
// of cells; a column pasted down onto a document whose last line is empty writes its last
// piece onto that line; a column down to the end whose last piece is empty empties that
// cell; lines pasted into the cells of lines whose cells hold the separator in quotes go
// into the right cell. Undo gives the old text back.
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipPasteCells, AQuotedCellHoldingTheSeparatorFillsABoxAsOneCell)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane pane({u"\"p,q\",b,c", u"d,e,f", u"g,h,i"}, CCellModes::Quoted);
    pane.SelectCells({0, 0}, {0, 0});
    std::u16string text;
    uint32_t kind = 0;
    ASSERT_EQ(pane.View().Copy(text, kind, false), 0);
    EXPECT_EQ(text, u"\"p,q\"");
    pane.SelectCells({1, 1}, {2, 2});
    pane.View().Paste(text, kind, false, false, nullptr);
    ASSERT_EQ(pane.Data().m_bCellEdit, 1) << "the filled cells are left in edit mode";
    ASSERT_TRUE(pane.View().EndCellEdit(false));
    EXPECT_EQ(pane.Text(), u"\"p,q\",b,c\nd,\"p,q\",\"p,q\"\ng,\"p,q\",\"p,q\"");
    ASSERT_EQ(pane.View().UndoRedo(false), 1);
    EXPECT_EQ(pane.Text(), u"\"p,q\",b,c\nd,e,f\ng,h,i");
}

TEST(ClipPasteCells, AColumnDownOntoAnEmptyLastLineWritesItsLastPieceThere)
{
    struct CCase {
        int64_t column;
        const char16_t* text;
        const char16_t* after;
    };
    const CCase cases[] = {
        {0, u"x\ny", u"a,b\nx,d\ny"},
        {1, u"x\ny", u"a,b\nc,x\n,y"},
        {1, u"x\r\ny", u"a,b\nc,x\n,y"},
        {0, u"x\ny\nz", u"a,b\nx,d\ny\nz"},
    };
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(CCellModes::Name(mode)) + " " + Narrow(c.text));
            CCellPane pane({u"a,b", u"c,d", u""}, mode);
            pane.SelectCells({c.column, 1}, {c.column, 1});
            pane.View().Paste(c.text, 1, false, false, nullptr);
            EXPECT_EQ(pane.Text(), c.after);
            ASSERT_EQ(pane.View().UndoRedo(false), 1);
            EXPECT_EQ(pane.Text(), u"a,b\nc,d\n");
            ASSERT_EQ(pane.View().UndoRedo(true), 1);
            EXPECT_EQ(pane.Text(), c.after);
        }
    }
}

TEST(ClipPasteCells, AColumnDownToTheEndWithAnEmptyLastPieceEmptiesThatCell)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        SCOPED_TRACE(CCellModes::Name(mode));
        CCellPane pane({u"a,b", u"c,d", u"e,f"}, mode);
        pane.SelectCells({1, 0}, {1, 0});
        pane.View().Paste(u"x\r\ny\r\n\r\n", 4, false, false, nullptr);
        EXPECT_EQ(pane.Text(), u"a,x\nc,y\ne,");
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(pane.Text(), u"a,b\nc,d\ne,f");
    }
}

TEST(ClipPasteCells, LinesGoIntoTheCellOfLinesWhoseCellsHoldTheSeparatorInQuotes)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane pane({u"a,\",\"", u"\",\",d", u"\"p,q\",", u""}, CCellModes::Quoted);
    pane.SelectCells({1, 0}, {1, 0});
    pane.View().Paste(u"x\ny\nz\nw", 1, false, false, nullptr);
    EXPECT_EQ(pane.Text(), u"a,x\n\",\",y\n\"p,q\",z\n,w");
    ASSERT_EQ(pane.View().UndoRedo(false), 1);
    EXPECT_EQ(pane.Text(), u"a,\",\"\n\",\",d\n\"p,q\",\n");
}

// A quoted cell holding a line break is one cell of one row, as the mode's scanner reads
// the pasted records: a column, a block and one row over several lines keep it whole
// (the break goes into the document inside the cell's quotes), and Undo and Redo give back
// the text and the cell range of before and after. The Comma mode quotes nothing, so there
// the break ends a row.
TEST(ClipPasteCells, AQuotedCellHoldingALineBreakIsOneCellOfOneRow)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        CPointU anchor, cell;
        uint32_t kind;
        const char16_t* text;
        const char16_t* after;
    };
    const CCase cases[] = {
        {"column, CR LF", CCellModes::Quoted, {1, 0}, {1, 0}, 4, u"\"p\r\nq\"\r\nr\r\ns",
         u"a,\"p\nq\"\nc,r\ne,s\ng,h"},
        {"column, LF", CCellModes::Quoted, {1, 0}, {1, 0}, 1, u"\"p\nq\"\nr\ns", u"a,\"p\nq\"\nc,r\ne,s\ng,h"},
        {"column, broken cell second", CCellModes::Quoted, {1, 0}, {1, 0}, 4, u"x\r\n\"p\r\nq\"\r\nr",
         u"a,x\nc,\"p\nq\"\ne,r\ng,h"},
        // Four lines of text, three records: never the column writer's one piece a line.
        {"column as long as the lines", CCellModes::Quoted, {1, 1}, {1, 1}, 4, u"\"p\r\nq\"\r\nr",
         u"a,b\nc,\"p\nq\"\ne,r\ng,h"},
        {"a quote doubled in the broken cell", CCellModes::Quoted, {0, 2}, {0, 2}, 4, u"\"p\"\"\r\nq\"\r\nr",
         u"a,b\nc,d\n\"p\"\"\nq\",f\nr,h"},
        {"block", CCellModes::Quoted, {1, 0}, {1, 0}, 4, u"\"p\r\nq\",x\r\nr,y", u"a,\"p\nq\",x\nc,r,y\ne,f\ng,h"},
        {"a separator and a break in one cell", CCellModes::Quoted, {0, 1}, {0, 1}, 4, u"\"p,\r\nq\",x\r\nr,y",
         u"a,b\n\"p,\nq\",x\nr,y\ng,h"},
        // One row of several cells over a range of lines repeats; holding a break, it is
        // pasted once, at the range's top.
        {"one row over several lines", CCellModes::Quoted, {1, 0}, {1, 2}, 4, u"\"p\r\nq\",y",
         u"a,\"p\nq\",y\nc,d\ne,f\ng,h"},
        {"no quoting: the break ends a row", CCellModes::Comma, {1, 0}, {1, 0}, 4, u"\"p\r\nq\"\r\nr",
         u"a,\"p\nc,q\"\ne,r\ng,h"},
        // Quotes that hold separators but no line breaks: the break ends a row, as the
        // mode's scanner reads each line on its own.
        {"quotes without line breaks: the break ends a row", CCellModes::QuotedOneLine, {1, 0}, {1, 0}, 4,
         u"\"p\r\nq\"\r\nr", u"a,\"p\nc,q\"\ne,r\ng,h"},
    };
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string before = u"a,b\nc,d\ne,f\ng,h";
        CCellPane pane({u"a,b", u"c,d", u"e,f", u"g,h"}, c.mode);
        pane.SelectCells(c.anchor, c.cell);
        pane.View().Paste(c.text, c.kind, false, false, nullptr);
        EXPECT_EQ(Narrow(pane.Text()), Narrow(c.after));
        const CPointU anchor = pane.Data().m_ptCellAnchor, cell = pane.Data().m_ptCell;
        EXPECT_EQ(PosText(anchor) + PosText(cell), PosText(c.anchor) + PosText(c.cell));
        EXPECT_TRUE(pane.m_doc.m_bModified);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(pane.Text()), Narrow(before));
        EXPECT_EQ(PosText(pane.Data().m_ptCellAnchor) + PosText(pane.Data().m_ptCell),
                  PosText(c.anchor) + PosText(c.cell));
        EXPECT_FALSE(pane.m_doc.m_bModified);
        EXPECT_TRUE(pane.m_doc.IsUndoEmpty());
        ASSERT_EQ(pane.View().UndoRedo(true), 1);
        EXPECT_EQ(Narrow(pane.Text()), Narrow(c.after));
        EXPECT_EQ(PosText(pane.Data().m_ptCellAnchor) + PosText(pane.Data().m_ptCell), PosText(anchor) + PosText(cell));
        EXPECT_TRUE(pane.m_doc.IsRedoEmpty());
    }
}

// A paste the escape mode cannot hold (a stored cell ending in a backslash before a
// separator would read as one cell with the next) is refused in words before any change,
// and leaves no step behind: Undo offers nothing, the document is not modified.
TEST(ClipPasteCells, ARefusedPasteOfABackslashBeforeASeparatorLeavesNoStep)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        uint32_t kind;
        const char16_t* text;
    };
    const CCase cases[] = {
        {"a column down to the end", {0, 0}, {0, 0}, 1, u"x\\\ny"},
        {"one cell over a box", {0, 0}, {0, 1}, 4, u"x\\"},
        {"one cell at a cell before another", {0, 0}, {0, 0}, 4, u"x\\"},
    };
    CCellModes modes;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CCellPane pane({u"a,b", u"c,d"}, CCellModes::Escape);
        pane.SelectCells(c.anchor, c.cell);
        pane.Window().Clear();
        pane.View().Paste(c.text, c.kind, false, false, nullptr);
        if (pane.Data().m_bCellEdit)
            pane.View().CancelCellEdit();
        EXPECT_EQ(Narrow(pane.Text()), "a,b\nc,d");
        EXPECT_TRUE(pane.Window().Called("ReportError " + std::to_string(0xA0000013u))) << "told in words";
        EXPECT_TRUE(pane.m_doc.IsUndoEmpty());
        EXPECT_TRUE(pane.m_doc.IsRedoEmpty());
        EXPECT_FALSE(pane.m_doc.m_bModified);
    }
}

// As a line's last cell a piece ending in a backslash is held (no separator follows it to
// take in), so a column paste there is written and reads back as it was pasted; Undo gives the
// text of before back.
TEST(ClipPasteCells, ABackslashEndingPieceIntoALinesLastCellIsPasted)
{
    struct CCase {
        const char* name;
        CPointU anchor, cell;
        uint32_t kind;
        const char16_t* text;
        const char* after;
    };
    const CCase cases[] = {
        {"a column down to the end", {1, 0}, {1, 0}, 1, u"x\\\ny", "a,x\\\nc,y"},
        {"a column of CR LF pieces", {1, 0}, {1, 0}, 4, u"x\\\r\ny\\", "a,x\\\nc,y\\"},
    };
    CCellModes modes;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CCellPane pane({u"a,b", u"c,d"}, CCellModes::Escape);
        pane.SelectCells(c.anchor, c.cell);
        pane.Window().Clear();
        pane.View().Paste(c.text, c.kind, false, false, nullptr);
        if (pane.Data().m_bCellEdit)
            pane.View().CancelCellEdit();
        EXPECT_EQ(Narrow(pane.Text()), c.after);
        EXPECT_FALSE(pane.Window().Called("ReportError " + std::to_string(0xA0000013u)));
        EXPECT_TRUE(pane.m_doc.m_bModified);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(Narrow(pane.Text()), "a,b\nc,d");
    }
}

}  // namespace
