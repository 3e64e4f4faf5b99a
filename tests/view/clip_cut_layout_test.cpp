// Cut of cells, a paste of cells that widens the document, and their Undo and Redo leave
// the column layout with the columns of the text they leave (the widths the step recorded
// come back), so that a later cut of the first columns takes only the selected cells; a
// layout that fell behind the text never makes a cut take unselected cells or a paste lose
// the cells it writes.
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> Edges(CDocCore& doc)
{
    std::vector<int32_t> edges;
    for (int32_t c = 0; c < doc.GetSepPosCount(); ++c)
        edges.push_back(doc.GetSepPos(c));
    return edges;
}

TEST(ClipCutLayout, UndoAndRedoOfACutGiveTheLayoutOfTheText)
{
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        SCOPED_TRACE(CCellModes::Name(mode));
        CCellModes modes;
        CPaneSettingsGuard settings;
        CCellPane pane({u"a,bbbb,c", u"d,e,ffffff"}, mode);
        ASSERT_EQ(pane.m_doc.GetSepPosCount(), 3);
        const std::vector<int32_t> edges = Edges(pane.m_doc);
        pane.SelectCells({2, 0}, {2, 1});
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(pane.View().Cut(text, kind), 0);
        EXPECT_EQ(pane.Text(), u"a,bbbb\nd,e");
        EXPECT_EQ(pane.m_doc.GetSepPosCount(), 2);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(pane.Text(), u"a,bbbb,c\nd,e,ffffff");
        EXPECT_EQ(Edges(pane.m_doc), edges);
        ASSERT_EQ(pane.View().UndoRedo(true), 1);
        EXPECT_EQ(pane.Text(), u"a,bbbb\nd,e");
        EXPECT_EQ(pane.m_doc.GetSepPosCount(), 2);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(Edges(pane.m_doc), edges);
        // The first two columns of every row are cells of rows that hold a third.
        pane.SelectCells({0, 0}, {1, 1});
        ASSERT_EQ(pane.View().Cut(text, kind), 0);
        EXPECT_EQ(pane.Text(), u"c\nffffff");
    }
}

TEST(ClipCutLayout, ACutOfTheFirstColumnsOverAShortLayoutTakesOnlyTheSelectedCells)
{
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        SCOPED_TRACE(CCellModes::Name(mode));
        CCellModes modes;
        CPaneSettingsGuard settings;
        CCellPane pane({u"a,b,c", u"d,e,f", u"g,h,i"}, mode);
        // The layout left without its last column, as a layout that fell behind the text.
        pane.m_doc.ReorderSepPos(2, 2, -1, false);
        ASSERT_EQ(pane.m_doc.GetSepPosCount(), 2);
        pane.SelectCells({0, 0}, {1, 1});
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(pane.View().Cut(text, kind), 0);
        EXPECT_EQ(pane.Text(), u"c\nf\ng,h,i");
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(pane.Text(), u"a,b,c\nd,e,f\ng,h,i");
    }
}

TEST(ClipCutLayout, UndoOfAPasteThatWidenedTheDocumentNarrowsTheLayout)
{
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        SCOPED_TRACE(CCellModes::Name(mode));
        CCellModes modes;
        CPaneSettingsGuard settings;
        CCellPane pane({u"a,b", u"c,d"}, mode);
        const std::vector<int32_t> edges = Edges(pane.m_doc);
        pane.SelectCells({1, 0}, {1, 0});
        pane.View().Paste(u"x,y,zzzz", 4, false, false, nullptr);
        EXPECT_EQ(pane.Text(), u"a,x,y,zzzz\nc,d");
        EXPECT_EQ(pane.m_doc.GetSepPosCount(), 4);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        EXPECT_EQ(pane.Text(), u"a,b\nc,d");
        EXPECT_EQ(Edges(pane.m_doc), edges);
        ASSERT_EQ(pane.View().UndoRedo(true), 1);
        EXPECT_EQ(pane.Text(), u"a,x,y,zzzz\nc,d");
        EXPECT_EQ(pane.m_doc.GetSepPosCount(), 4);
        ASSERT_EQ(pane.View().UndoRedo(false), 1);
        // Both rows' cells: the whole rows go.
        pane.SelectCells({0, 0}, {1, 1});
        std::u16string text;
        uint32_t kind = 0;
        ASSERT_EQ(pane.View().Cut(text, kind), 0);
        EXPECT_EQ(pane.Text(), u"");
    }
}

TEST(ClipCutLayout, CellsPastAShortLayoutAreWrittenNotRefused)
{
    struct CCase {
        CPointU anchor, cell;
        const char16_t* text;
        uint32_t kind;
        const char16_t* after;
    };
    const CCase cases[] = {
        {{2, 0}, {2, 0}, u"x\ny\nz", 1, u"a,b,x\nd,e,y\ng,h,z"},  // a column down to the end
        {{2, 2}, {2, 2}, u"q", 4, u"a,b,c\nd,e,f\ng,h,q"},          // one cell on the last row
        {{1, 1}, {2, 2}, u"w", 4, u"a,b,c\nd,w,w\ng,w,w"},          // a fill over a box
    };
    for (uint8_t mode : {CCellModes::Quoted, CCellModes::Comma, CCellModes::Escape}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(CCellModes::Name(mode)) + " " + Narrow(c.text));
            CCellModes modes;
            CPaneSettingsGuard settings;
            CCellPane pane({u"a,b,c", u"d,e,f", u"g,h,i"}, mode);
            // The layout left without its last column, as a layout that fell behind the text.
            pane.m_doc.ReorderSepPos(2, 2, -1, false);
            pane.SelectCells(c.anchor, c.cell);
            pane.View().Paste(c.text, c.kind, false, false, nullptr);
            if (pane.Data().m_bCellEdit) {
                ASSERT_TRUE(pane.View().EndCellEdit(false));
            }
            EXPECT_EQ(pane.Text(), c.after);
            EXPECT_EQ(pane.m_doc.GetSepPosCount(), 3);
            ASSERT_EQ(pane.View().UndoRedo(false), 1);
            EXPECT_EQ(pane.Text(), u"a,b,c\nd,e,f\ng,h,i");
        }
    }
}

}  // namespace
