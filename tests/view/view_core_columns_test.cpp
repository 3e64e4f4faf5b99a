// The columns of a box selection in a separated-values document: a box whose left edge lies
// past the end of a short top line starts in the layout's column at that edge (not in the
// line's last cell), drawn either way; Delete Columns and Insert Column act on those columns
// alone, and one undo gives the text back; Select Column selects the column of the box's top
// corner.
#include "core/runtime/host/host_settings.h"
#include "core/document/sort/sort_doc.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(CBasicDoc& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const std::u16string line = doc.GetLineText(y);
        out += "[" + std::string(line.begin(), line.end()) + "]";
    }
    return out;
}

struct CBoxCase {
    const char* name;
    std::vector<std::u16string> lines;
    CPointU start, end;  // the box as dragged, in logical positions (past a line's end too)
    int32_t first, last;
    std::string deleted;
    /// The column of the box's top corner, which Select Column selects.
    int32_t corner;
};

}  // namespace

TEST(ViewCoreColumns, ABoxPastAShortTopLineStartsInTheColumnAtItsLeftEdge)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const CBoxCase cases[] = {
        {"top_left_to_bottom_right", {u"ab", u"a,b,c,d"}, {12, 0}, {5, 1}, 1, 2, "[ab][a,d]", 1},
        {"bottom_right_to_top_left", {u"ab", u"a,b,c,d"}, {5, 1}, {12, 0}, 1, 2, "[ab][a,d]", 1},
        {"top_right_to_bottom_left", {u"ab", u"a,b,c,d"}, {25, 0}, {2, 1}, 1, 2, "[ab][a,d]", 2},
        {"an_empty_top_line", {u"", u"a,b,c,d", u"e,f,g,h"}, {11, 0}, {3, 2}, 1, 1, "[][a,c,d][e,g,h]", 1},
        {"the_top_line_holds_the_columns", {u"a,b,c,d", u"e,f,g,h"}, {2, 0}, {5, 1}, 1, 2, "[a,d][e,h]", 1},
    };
    for (const CBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};
        doc.m_bModified = 0;
        const std::string before = Text(doc);
        {
            CTestPaneView pane(doc);
            CViewData& d = pane.data();
            d.m_bSel = 1;
            d.m_bBox = 1;
            d.m_ptSelStart = c.start;
            d.m_ptSelEnd = c.end;
            d.m_ptLogicalCaret = c.end;
            ASSERT_EQ(pane.view.SelectColumn(false), 0);
            EXPECT_EQ(d.m_nSelColFirst, c.corner);
            EXPECT_EQ(d.m_nSelColLast, c.corner);
        }
        for (const bool insert : {false, true}) {
            CTestPaneView pane(doc);
            CViewData& d = pane.data();
            d.m_bSel = 1;
            d.m_bBox = 1;
            d.m_ptSelStart = c.start;
            d.m_ptSelEnd = c.end;
            d.m_ptLogicalCaret = c.end;
            int32_t first = -1, last = -1;
            pane.view.GetSelectedColumnRangeCore(first, last);
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
            if (insert) {
                // A column inserted left of the box goes in front of its first column.
                ASSERT_EQ(pane.view.InsertColumn(false), 0);
                const std::u16string line = doc.GetLineText(1);
                EXPECT_EQ(std::string(line.begin(), line.end()).substr(0, 2 * size_t(c.first) + 1),
                          std::string(c.lines[1].begin(), c.lines[1].end()).substr(0, 2 * size_t(c.first)) + ",");
            } else {
                ASSERT_EQ(pane.view.DeleteColumns(), 0);
                EXPECT_EQ(Text(doc), c.deleted);
            }
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(doc), before);
        }
    }
}

// The other commands that take one column from a box's corner: the sort key column comes
// from the box's top corner and Move Column Right moves the caret's column; past a short
// line's end, each is the layout's column there, not the line's last cell.
TEST(ViewCoreColumns, CommandsFromABoxCornerPastAShortLineTakeTheLayoutsColumn)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        CPointU start, end;  // the box as dragged; the caret at its end
        bool move;           // Move Column Right, else the sort key
        int32_t column;      // the sort key's column
        std::string moved;   // the text after the move
    };
    const CCase cases[] = {
        {"sort_key_top_left_past_a_short_top_line", {u"ab", u"a,b,c,d"}, {12, 0}, {25, 1}, false, 1, ""},
        {"sort_key_top_right_past_a_short_top_line", {u"ab", u"a,b,c,d"}, {25, 0}, {2, 1}, false, 2, ""},
        {"sort_key_the_top_line_holds_the_corner", {u"a,b,c,d", u"e,f,g,h"}, {2, 0}, {5, 1}, false, 1, ""},
        {"move_right_caret_past_a_short_bottom_line", {u"a,b,c,d", u"ab"}, {2, 0}, {12, 1}, true, 0,
         "[a,c,b,d][ab,,]"},
        {"move_right_caret_inside_its_line", {u"a,b,c,d", u"e,f,g,h"}, {0, 0}, {2, 1}, true, 0, "[a,c,b,d][e,g,f,h]"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};
        doc.m_bModified = 0;
        const std::string before = Text(doc);
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        d.m_bSel = 1;
        d.m_bBox = 1;
        d.m_ptSelStart = c.start;
        d.m_ptSelEnd = c.end;
        d.m_ptLogicalCaret = c.end;
        if (c.move) {
            CTestViewHooks hooks(pane.view);
            doc.GetEditState().m_bNewUndoGroup = true;
            ASSERT_TRUE(pane.view.MoveColumnLeftRightCore(hooks, true));
            EXPECT_EQ(Text(doc), c.moved);
            EXPECT_FALSE(doc.IsUndoEmpty());
            pane.view.Deselect();
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(doc), before);
        } else {
            std::vector<CSortInfo> keys;
            ASSERT_TRUE(pane.view.MakeSortSelInfo(ov::SortAscendingBit, 0, false, keys));
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys[0].m_nColumn, c.column);
        }
    }
}
