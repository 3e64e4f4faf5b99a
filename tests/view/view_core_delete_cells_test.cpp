// Removing whole selected cells (a cut of cells, Delete or Back over whole selected
// columns) puts the caret on the current cell, never past the end of a shortened line.
#include "tests/view/cell_edit_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(DeleteCells, RemovedColumnsLeaveTheCaretOnTheCurrentCell)
{
    struct CRoad {
        const char* name;
        std::function<void(CCellPane&)> act;
    };
    const CRoad roads[] = {
        {"cut",
         [](CCellPane& p) {
             std::u16string text;
             uint32_t kind = 0;
             p.View().Cut(text, kind);
         }},
        {"Delete", [](CCellPane& p) { p.View().Key(4135); }},
        {"Back", [](CCellPane& p) { p.View().Key(4186); }},
    };
    for (const CRoad& road : roads) {
        SCOPED_TRACE(road.name);
        CCellModes modes;
        CPaneSettingsGuard settings;
        CCellPane p({u"a,bbbb,c", u"d,eeee,f"}, CCellModes::Comma);
        ASSERT_GE(p.View().SelectColumns(1, 2, false), 0);
        road.act(p);
        ASSERT_EQ(p.Text(), u"a\nd");
        const CPointU at = p.m_doc.CellToLogical(p.Data().m_ptCell, nullptr);
        EXPECT_EQ(p.Data().m_ptLogicalCaret.x, at.x);
        EXPECT_EQ(p.Data().m_ptLogicalCaret.y, at.y);
        EXPECT_LE(p.Data().m_ptLogicalCaret.x, p.m_doc.GetLineLength(p.Data().m_ptLogicalCaret.y, true));
    }
}

}  // namespace
