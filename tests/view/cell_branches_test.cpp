// Cell branches of the view core that run only around cell editing, over a real document:
// typing into two cells then Undo and Redo as one step, a cell paste and a cell deletion
// over the cell selection, the caret keys moving the cell and staying inside an edited
// cell, and the pane commands that end an edit before they run (a bad cell stops them).
#include "tests/support/document/test_doc.h"
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned KeyLeft = 4157, KeyRight = 4156, KeyDelete = 4135;
constexpr int32_t CellEditWentOn = int32_t(0x80004004u);

std::string State(CCellPane& p)
{
    const CViewData& d = p.Data();
    return Narrow(p.Text()) + " | cells " + PosText(d.m_ptCellAnchor) + PosText(d.m_ptCell) + " caret " +
           PosText(d.m_ptLogicalCaret) + " edit " + std::to_string(d.m_bCellEdit);
}

// A letter typed into two cells, more typing and the end are one step: Undo puts both cells
// back with the cells selected, Redo writes them again.
TEST(CellBranches, TypedCellsUndoAndRedoAsOneStep)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p({u"a,b", u"c,d", u"e,f"}, CCellModes::Quoted);
    p.SelectCells({0, 0}, {0, 1});
    EXPECT_EQ(p.View().Type(u'x'), 1);
    p.View().Type(u'y');
    EXPECT_EQ(State(p), "xy,b\nxy,d\ne,f | cells (0,0)(0,1) caret (2,1) edit 1");
    ASSERT_TRUE(p.View().EndCellEdit(false));
    EXPECT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(State(p), "a,b\nc,d\ne,f | cells (0,0)(0,1) caret (0,1) edit 0");
    EXPECT_TRUE(p.m_doc.IsUndoEmpty());
    EXPECT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(Narrow(p.Text()), "xy,b\nxy,d\ne,f");
    EXPECT_TRUE(p.m_doc.IsRedoEmpty());
}

// Outside a cell edit typing keeps its steps: two runs split by a caret key are two undo
// steps, in a plain document and in cell mode's text.
TEST(CellBranches, TypingOutsideAnEditKeepsItsSteps)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"abc"});
    CTestPaneView pane(doc);
    ov::CBasicView& v = pane.view;
    v.ClickAt({3, 0}, false, false);
    v.Type(u'x');
    v.Type(u'y');
    v.Key(KeyLeft);
    v.Type(u'z');
    EXPECT_EQ(Narrow(doc.Line(0)), "abcxzy");
    EXPECT_EQ(v.UndoRedo(false), 1);
    EXPECT_EQ(Narrow(doc.Line(0)), "abcxy") << "the second run alone";
    EXPECT_EQ(v.UndoRedo(false), 1);
    EXPECT_EQ(Narrow(doc.Line(0)), "abc");
    EXPECT_TRUE(doc.IsUndoEmpty());
}

// Cells pasted at the selected cell cover a block of its size; Delete empties the selected
// block; a caret key moves the cell; inside an edited cell the caret keys stop at its ends.
TEST(CellBranches, PasteDeleteAndCaretKeys)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CCellPane p({u"a,b,c", u"d,e,f", u"g,h,i"}, CCellModes::Quoted);
    p.SelectCells({1, 0}, {1, 0});
    p.View().Paste(u"p,q\nr,s", 4, false, false, nullptr);
    EXPECT_EQ(Narrow(p.Text()), "a,p,q\nd,r,s\ng,h,i");
    p.SelectCells({0, 1}, {1, 2});
    p.View().Key(KeyDelete);
    EXPECT_EQ(Narrow(p.Text()), "a,p,q\n,,s\n,,i");
    p.SelectCells({1, 1}, {1, 1});
    p.View().Key(KeyRight);
    EXPECT_EQ(State(p), "a,p,q\n,,s\n,,i | cells (2,1)(2,1) caret (2,1) edit 0");
    ASSERT_TRUE(p.View().BeginCellEdit(1));
    for (int i = 0; i < 3; ++i)
        p.View().Key(KeyLeft);
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(2,1)") << "the cell's start";
    for (int i = 0; i < 3; ++i)
        p.View().Key(KeyRight);
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(3,1)") << "the cell's end";
    EXPECT_EQ(p.Data().m_bCellEdit, 1);
}

// Find Longest and Insert File end a cell edit first: a cell that fails verification stops
// them with the edit still on; a good one ends and they run.
TEST(CellBranches, CommandsEndTheEditFirst)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    CTempTestFile file("inserted");
    for (bool insertFile : {false, true}) {
        SCOPED_TRACE(insertFile ? "Insert File" : "Find Longest");
        CCellPane p({u"a,b", u"c,dddddd"}, CCellModes::Quoted);
        p.SelectCells({0, 0}, {0, 0});
        ASSERT_TRUE(p.View().BeginCellEdit(1));
        p.View().Type(u'z');  // the test document refuses a cell holding z
        auto run = [&] {
            int32_t length = 0;
            return insertFile ? p.View().InsertFile(file.Path(), 65001) : p.View().FindLongest(0, &length);
        };
        EXPECT_EQ(run(), insertFile ? CellEditWentOn : 1);
        EXPECT_EQ(p.Data().m_bCellEdit, 1) << "the bad cell stays edited";
        EXPECT_EQ(Narrow(p.m_doc.Line(0)), "az,b");
        p.m_doc.m_bRejectZ = false;
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(p.Data().m_bCellEdit, 0);
        if (insertFile) {
            EXPECT_NE(Narrow(p.Text()).find("inserted"), std::string::npos) << Narrow(p.Text());
        }
    }
}

}  // namespace
