// The pane's column widths, separator drags and headings over a real document object:
// the edge cases as one table (hide and unhide, the default width's floor, drags of runs
// and single separators, headings from the caret), the refusals outside separated values,
// heading counts kept within the document, and a drag whose columns change under it.

#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Every line has five comma-separated cells, "a0,b,c,d,e" and so on, to match the five separator
// positions each test passes in. Members are destroyed in reverse order, so the pane, which is
// built over doc, must stay declared after it.
struct CColumnsPane {
    explicit CColumnsPane(std::vector<int32_t> positions, int lines = 10)
    {
        std::vector<std::u16string> text;
        for (int i = 0; i < lines; ++i)
            text.push_back(u"a" + std::u16string(1, char16_t(u'0' + i % 10)) + u",b,c,d,e");
        doc.Load(text);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = std::move(positions);
        // Built last, once the text, the separated-values mode and the positions are in place.
        pane = std::make_unique<CTestPaneView>(doc);
        pane->view.m_sizeWindow = {80, 20};
    }
    CPaneSettingsGuard settings;
    CTestModes modes;
    CPaneDoc doc;
    std::unique_ptr<CTestPaneView> pane;
    ov::CBasicView& view() { return pane->view; }
};

struct CPaneCase {
    const char* name;
    // Cumulative right edges, not widths: {3, 10, 14, 20, 29} means widths 3, 7, 4, 6 and 9. Equal
    // neighbours mean a hidden column, of width 0.
    std::vector<int32_t> positions;
    std::function<void(CColumnsPane&)> run;
    std::vector<int32_t> want;
};

TEST(BasicViewColumns, EdgeCases)
{
    const CPaneCase cases[] = {
        {"hide_then_unhide_restores_the_widths_exactly", {3, 10, 14, 20, 29},
         [](CColumnsPane& p) {
             ASSERT_EQ(p.view().SelectColumns(1, 3, false), 0);
             p.view().HideColumns();
             // Columns 1 to 3 collapse onto the edge at 3. Column 4 keeps its width of 9 and so
             // ends at 12.
             EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{3, 3, 3, 3, 12}));
             // Works on the columns selected before hiding; nothing selects them again.
             p.view().UnhideColumns();
         },
         {3, 10, 14, 20, 29}},
        {"unhiding_a_never_remembered_column_with_default_1_gives_2", {3, 3, 8, 13, 18},
         [](CColumnsPane& p) {
             // Column 1 starts with width 0 and no remembered width. It gets 2 rather than 1, so
             // its edge goes from 3 to 5 and every later edge moves right by 2.
             g_HostSettings.m_nDefSepWidth = 1;
             ASSERT_EQ(p.view().SelectColumns(1, 1, false), 0);
             p.view().UnhideColumns();
         },
         {3, 5, 10, 15, 20}},
        {"reset_gives_the_default_width", {3, 10, 14, 20, 29},
         [](CColumnsPane& p) {
             // Widths 3 and 7 both become 6, giving edges 6 and 12. The other widths 4, 6 and 9
             // are kept, giving 16, 22 and 31.
             g_HostSettings.m_nDefSepWidth = 6;
             ASSERT_EQ(p.view().SelectColumns(0, 1, false), 0);
             p.view().ResetColumnWidth();
         },
         {6, 12, 16, 22, 31}},
        {"a_run_of_hidden_columns_is_spread_evenly_by_a_drag", {4, 4, 4, 4, 9},
         [](CColumnsPane& p) {
             // Separators 0 to 3 all stand at 4, and the last of them is the one found.
             EXPECT_EQ(p.view().SeparatorAt(4), 3);
             ASSERT_TRUE(p.view().BeginSeparatorDrag(4));
             EXPECT_TRUE(p.view().DragSeparatorTo(7));
             // Separator 0 stays at 4. The 9 positions from 4 to 13 are shared by the three hidden
             // columns, 3 each, and the last column keeps its width of 5.
             p.view().EndSeparatorDrag(13);
             EXPECT_EQ(p.view().m_nSepDragFirst, -1);
             EXPECT_EQ(p.view().m_nSepDragLast, -1);
             EXPECT_FALSE(p.view().DragSeparatorTo(20)) << "the drag ended";
         },
         {4, 7, 10, 13, 18}},
        {"a_drag_left_of_its_predecessor_stops_there", {4, 8, 12, 16, 20},
         [](CColumnsPane& p) {
             ASSERT_TRUE(p.view().BeginSeparatorDrag(12));
             // The release applies its own position, with no DragSeparatorTo before it. Separator
             // 2 stops at 8, which leaves its column with width 0, and the later columns keep
             // width 4.
             p.view().EndSeparatorDrag(1);
         },
         {4, 8, 8, 12, 16}},
        {"no_drag_left_of_the_first_visible_column", {4, 8, 12, 16, 20},
         [](CColumnsPane& p) {
             // The separator at 8 now lies left of the first visible position.
             p.view().m_ViewData.m_ptScroll.x = 9;
             EXPECT_FALSE(p.view().BeginSeparatorDrag(8));
             EXPECT_FALSE(p.view().BeginSeparatorDrag(5)) << "no separator there";
             EXPECT_EQ(p.view().SeparatorAt(5), -1);
             EXPECT_FALSE(p.view().DragSeparatorTo(30));
         },
         {4, 8, 12, 16, 20}},
        {"a_drag_ends_when_the_columns_change", {4, 8, 12, 16, 20},
         [](CColumnsPane& p) {
             ASSERT_TRUE(p.view().BeginSeparatorDrag(16));
             // With equal widths, separator 3 stands at 16 before and after the deletion, so
             // neither its index nor its position shows that the columns changed.
             p.doc.ReorderSepPos(0, 0, -1, false);  // another view deleted a column
             EXPECT_FALSE(p.view().DragSeparatorTo(30));
             p.view().EndSeparatorDrag(30);
         },
         {4, 8, 12, 16}},
    };
    for (const CPaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnsPane p(c.positions);
        // A failed ASSERT inside a case returns from its lambda only, so the comparison below
        // still runs.
        c.run(p);
        EXPECT_EQ(p.doc.m_anSepPos, c.want);
    }
}

TEST(BasicViewColumns, HeadingsFromTheCaretAndWithinTheDocument)
{
    struct CHeadingCase {
        const char* name;
        std::function<void(CColumnsPane&)> run;
        int64_t lines;
        int32_t columns;
    };
    const CHeadingCase cases[] = {
        {"heading_on_from_a_cell", [](CColumnsPane& p) {
             p.view().m_ViewData.m_ptLogicalCaret = p.doc.CellToLogical({2, 3}, nullptr);
             p.view().HeadingOn();
         }, 3, 2},
        {"heading_on_line_0_column_0_leaves_both", [](CColumnsPane& p) {
             p.doc.m_nHeadingLines = 2;
             p.doc.m_nHeadingColumns = 1;
             // Index 0 would mean no headings; instead the counts set above survive.
             p.view().m_ViewData.m_ptLogicalCaret = {0, 0};
             p.view().HeadingOn();
         }, 2, 1},
        {"heading_on_in_cell_mode_takes_the_active_cell", [](CColumnsPane& p) {
             p.doc.m_bCsvCellMode = 1;
             // Only the active cell is set here, so 4 lines and 3 columns must come from it and
             // not from the logical caret.
             p.view().m_ViewData.m_ptCell = {3, 4};
             p.view().HeadingOn();
         }, 4, 3},
        {"negative_counts_give_0", [](CColumnsPane& p) {
             p.view().SetHeadingLines(-5);
             p.view().SetHeadingColumns(-5);
         }, 0, 0},
        {"2_to_the_62_lines_give_the_line_count", [](CColumnsPane& p) {
             // The low 32 bits of this count are all zero, so cutting it to 32 bits would give 0
             // instead of the document's 10 lines.
             p.view().SetHeadingLines(int64_t(1) << 62);
             p.view().SetHeadingColumns(INT32_MAX);
         }, 10, 5},
        {"reset", [](CColumnsPane& p) {
             p.view().SetHeadingLines(3);
             p.view().SetHeadingColumns(2);
             p.view().HeadingReset();
         }, 0, 0},
    };
    for (const CHeadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnsPane p({4, 8, 12, 16, 20});
        // Cleared so that the counts checked below come from the case alone.
        p.doc.m_nHeadingLines = 0;
        p.doc.m_nHeadingColumns = 0;
        c.run(p);
        EXPECT_EQ(p.doc.m_nHeadingLines, c.lines);
        EXPECT_EQ(p.doc.m_nHeadingColumns, c.columns);
    }
}

TEST(BasicViewColumns, HeadingLinesMoveTheSelectionOutWhenHeadingsAreReadOnly)
{
    CColumnsPane p({4, 8, 12, 16, 20});
    g_HostSettings.m_bNoEditHeadings = true;
    CViewData& d = p.view().m_ViewData;
    d.m_bSel = 1;
    d.m_ptSelStart = {1, 0};
    d.m_ptSelEnd = {2, 4};
    d.m_ptLogicalCaret = {2, 4};
    p.view().SetHeadingLines(2);
    EXPECT_EQ(d.m_ptSelStart.x, 0);
    EXPECT_EQ(d.m_ptSelStart.y, 2);
    EXPECT_EQ(d.m_ptSelEnd.y, 4);
}

TEST(BasicViewColumns, EveryCommandDoesNothingOutsideSeparatedValues)
{
    CColumnsPane p({4, 8, 12, 16, 20});
    // The positions stay in place, so a separator still stands at 8 and only the mode can cause
    // the refusals.
    p.doc.m_nCsvMode = 0;
    // Column 1 is marked as selected directly in the view data, so the width commands do not stop
    // merely for want of a selection.
    p.view().m_ViewData.m_nSelColFirst = p.view().m_ViewData.m_nSelColLast = 1;
    p.view().ResetColumnWidth();
    p.view().HideColumns();
    p.view().UnhideColumns();
    EXPECT_EQ(p.view().SeparatorAt(8), -1);
    EXPECT_FALSE(p.view().BeginSeparatorDrag(8));
    EXPECT_FALSE(p.view().DragSeparatorTo(2));
    p.view().EndSeparatorDrag(2);
    EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{4, 8, 12, 16, 20}));
}

}  // namespace
