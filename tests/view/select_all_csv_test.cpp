// Select All in a separated-values document with heading lines or columns: the first
// command selects the data part, a second one while it stands the whole range; in cell
// mode the same through the cell selection.

#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

namespace {

// Runs SelectAllCore twice in a row on a small comma-separated document and checks the selection
// after each call. The second call gives another result only because the first one's selection
// still stands, so nothing may touch the pane's data between the two. Text positions are a
// character offset and a line, while cell positions are a column and a line, both counted from 0.
void ExpectPos(CPointU got, CPointU want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

// Lines 0-3: "h1,h2,h3", "a,bb,c", "dd,e,ff", "g,h,i"; three columns 10 wide; line 0 a heading.
class SelectAllCsv : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.Fill({u"h1,h2,h3", u"a,bb,c", u"dd,e,ff", u"g,h,i"}, modes.Add(u",", false, false), 3);
        doc.m_nHeadingLines = 1;
    }
    void ExpectColumns(int32_t first, int32_t last)
    {
        EXPECT_EQ(pane.data.m_nSelColFirst, first);
        EXPECT_EQ(pane.data.m_nSelColLast, last);
    }
    // Declared before the document, which is filled with a mode from here, so it is destroyed
    // after it.
    CTestModes modes;
    CCsvViewDoc doc;
    CTestPane pane{doc};
};

TEST_F(SelectAllCsv, HeadingLinesFirstTheDataThenEverything)
{
    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {0, 1}, "data start");
    ExpectPos(pane.data.m_ptSelEnd, {5, 3}, "document end");
    ExpectPos(pane.data.m_ptLogicalCaret, {5, 3}, "caret");
    EXPECT_TRUE(pane.data.m_bLine);
    EXPECT_EQ(pane.data.m_nLineSelView1, 1);
    EXPECT_EQ(pane.data.m_nLineSelView2, 3);
    ExpectColumns(0, 2);

    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {0, 0}, "whole range");
    ExpectPos(pane.data.m_ptSelEnd, {5, 3}, "document end");
    EXPECT_EQ(pane.data.m_nLineSelView1, 0);
    ExpectColumns(0, 2);
}

// With a heading column the data part is a box over the other columns below the headings.
TEST_F(SelectAllCsv, HeadingColumnSelectsTheOtherColumns)
{
    doc.m_nHeadingColumns = 1;
    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    EXPECT_TRUE(pane.data.m_bBox);
    // In "a,bb,c" the second cell starts after "a,", at offset 2.
    ExpectPos(pane.data.m_ptSelStart, {2, 1}, "the second cell of the first data line");
    ExpectPos(pane.data.m_ptSelEnd, {5, 3}, "the end of the last line");
    ExpectColumns(1, 2);
    EXPECT_TRUE(pane.hooks.Called("CellSelChanged"));

    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {0, 0}, "whole range");
    ExpectPos(pane.data.m_ptSelEnd, {5, 3}, "document end");
    // The whole range is a plain selection again, so the box flag of the first step has to be
    // taken back.
    EXPECT_FALSE(pane.data.m_bBox);
    ExpectColumns(0, 2);
}

TEST_F(SelectAllCsv, CellModeSelectsRowsThenEverything)
{
    doc.m_bCsvCellMode = 1;
    // A single data cell is selected at first; that is not yet the whole data part, so the first
    // command selects the data rows.
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {1, 2};
    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    ExpectPos(pane.data.m_ptCellAnchor, {0, 1}, "anchor at the first data cell");
    ExpectPos(pane.data.m_ptCell, doc.GetBottomCell(), "current cell at the bottom cell");
    EXPECT_TRUE(pane.data.m_bLine);
    EXPECT_EQ(pane.data.m_nLineSelView1, 1);
    ExpectColumns(0, 2);

    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    ExpectPos(pane.data.m_ptCellAnchor, {0, 0}, "anchor at the first cell");
    ExpectPos(pane.data.m_ptCell, doc.GetBottomCell(), "current cell");
    EXPECT_EQ(pane.data.m_nLineSelView1, 0);
    doc.m_bCsvCellMode = 0;
}

TEST_F(SelectAllCsv, CellModeWithHeadingColumnSelectsItsColumns)
{
    doc.m_bCsvCellMode = 1;
    doc.m_nHeadingColumns = 1;
    // Starts on a heading cell, outside the part that the first command selects.
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {0, 0};
    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks));
    CPointU topLeft, bottomRight;
    // Gives the corners in order, so the test does not depend on which corner holds the anchor.
    pane.core.GetCellTopBottom(topLeft, bottomRight);
    ExpectPos(topLeft, {1, 1}, "top left of the data cells");
    ExpectPos(bottomRight, {2, 3}, "bottom right");
    ExpectColumns(1, 2);

    EXPECT_TRUE(pane.core.SelectAllCore(pane.hooks)) << "the data cells stand: everything";
    pane.core.GetCellTopBottom(topLeft, bottomRight);
    ExpectPos(topLeft, {0, 0}, "everything");
    ExpectColumns(0, 2);
    doc.m_bCsvCellMode = 0;
}

}  // namespace
