// What the pane draws of a separated-values document, without a display: the column
// boundaries and the selected cells stand where the core places the cells (a hidden column
// and wide characters included), and heading rows keep the top of the pane however far the
// rest has scrolled, with any heading count.

#include "app/pane/pane_geometry.h"
#include "app/pane/pane_layout.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double CellWidth = 8;

/// A comma document laid out in mode 1 with fixed-pitch metrics.
struct CCsvPane {
    explicit CCsvPane(const std::vector<std::u16string>& lines) : pane(doc)
    {
        SetFixedPitchMetrics(doc.m_CharsetInfo, 0, CellWidth, 16);
        doc.Load(lines);
        EXPECT_NE(GetSVFromMode(1), nullptr);
        doc.AdjustColumns(1, 0x1, nullptr);
    }
    /// The core's device x (from the text's left edge) of the start of a cell.
    double CellStartX(int32_t column, int64_t line)
    {
        const CPointU at = doc.CellToLogical({column, line}, nullptr);
        return OVPaneDevX(pane.view, at, false, nullptr);
    }
    CPaneDoc doc;
    CTestPaneView pane;
};

TEST(PaneCsvGeometry, BoundariesAndCellsStandWhereTheCoreLaysTheCellsOut)
{
    // Column 1 holds wide characters on one row; column 2 gets hidden below.
    CCsvPane t({u"id,\u65E5\u672C\u8A9E,x,last", u"1,ab,yy,z", u"22,c,,zz"});
    CPaneDoc& doc = t.doc;
    ASSERT_EQ(doc.m_anSepPos.size(), 4u);
    struct CCase {
        const char* name;
        bool hideColumn2;
    };
    for (const CCase c : {CCase{"all_columns", false}, CCase{"column_2_hidden", true}}) {
        SCOPED_TRACE(c.name);
        if (c.hideColumn2)
            doc.m_anSepPos[2] = doc.m_anSepPos[1];
        std::vector<double> expected;
        for (int32_t column = 0; column + 1 < int32_t(doc.m_anSepPos.size()); ++column) {
            if (c.hideColumn2 && column == 2)
                continue;  // no width: no line of its own
            // The right edge of a column is where every row's next cell starts.
            for (int64_t line = 0; line < 3; ++line)
                EXPECT_EQ(t.CellStartX(column + 1, line), double(doc.m_anSepPos[size_t(column)]) * CellWidth)
                    << "column " << column << " line " << line;
            expected.push_back(t.CellStartX(column + 1, 0));
        }
        expected.push_back(double(doc.m_anSepPos.back()) * CellWidth);
        EXPECT_EQ(OVColumnBoundaries(t.pane.view), expected);
    }

    // Cells (1,1)-(3,2) in cell selection mode: one rectangle per row from the start of
    // column 1 to the end of column 3, and the active cell's own.
    ASSERT_TRUE(t.pane.view.SetCellMode(true));
    t.pane.view.ClickCell(doc.CellToLogical({1, 1}, nullptr), false);
    t.pane.view.ClickCell(doc.CellToLogical({3, 2}, nullptr), true);
    CPointU topLeft, bottomRight;
    ASSERT_TRUE(t.pane.view.GetCellSelection(topLeft, bottomRight));
    ASSERT_EQ(PosText(topLeft) + PosText(bottomRight), "(1,1)(3,2)");
    const CPaneCells cells = OVCellRects(t.pane.view, 0, 3);
    ASSERT_EQ(cells.selected.size(), 2u);
    for (const CPaneRect& r : cells.selected) {
        EXPECT_EQ(r.x, t.CellStartX(1, r.viewLine));
        EXPECT_EQ(r.x + r.width, double(doc.m_anSepPos[3]) * CellWidth);
    }
    ASSERT_EQ(cells.active.size(), 1u);
    const CPointU active = t.pane.view.m_ViewData.m_ptCell;
    EXPECT_EQ(cells.active[0].viewLine, active.y);
    EXPECT_EQ(cells.active[0].x, t.CellStartX(int32_t(active.x), active.y));

    ASSERT_TRUE(t.pane.view.SetCellMode(false));
    EXPECT_TRUE(OVCellRects(t.pane.view, 0, 3).selected.empty()) << "nothing outside cell selection mode";
    doc.AdjustColumns(0, 0, nullptr);
    EXPECT_TRUE(OVColumnBoundaries(t.pane.view).empty()) << "no boundaries outside separated values";
}

TEST(PaneCsvGeometry, EveryCellsTextIsDrawnFromItsColumnsStart)
{
    // A quoted separator stays inside its cell; a wide character, an empty cell, a short
    // last row and a cell wider than its column.
    CCsvPane t({u"id,\"a,b\",\u65E5x,last", u"1,,yy,z", u"22,cc", u"333333333,d,e,f"});
    CPaneDoc& doc = t.doc;
    ASSERT_EQ(doc.m_anSepPos.size(), 4u);
    for (int64_t line = 0; line < doc.GetLineCount(); ++line) {
        SCOPED_TRACE(line);
        const CPaneRowText row = OVPaneRowText(t.pane.view, line, 0, 10000);
        ASSERT_FALSE(row.runs.empty());
        for (const CPaneRun& run : row.runs) {
            const CPointU first{row.textStart + run.first, line};
            // A run is drawn as one piece: it must start where the core places its first
            // unit and hold the text of one cell only.
            EXPECT_EQ(run.x, OVPaneDevX(t.pane.view, first, false, nullptr)) << "run at " << run.first;
            const CPointU last{row.textStart + run.first + run.count - 1, line};
            EXPECT_EQ(doc.LogicalToColumn(first), doc.LogicalToColumn(last)) << "run at " << run.first;
        }
        // Each cell after the first starts a run at its column's left edge.
        for (int32_t column = 1; column <= 3; ++column) {
            const CPointU at = doc.CellToLogical({column, line}, nullptr);
            if (at.x >= row.rowEnd || row.text[size_t(at.x - row.textStart)] == u',')
                continue;  // the row has no such cell, or the cell is empty
            const auto run = std::find_if(row.runs.begin(), row.runs.end(), [&](const CPaneRun& r) {
                return row.textStart + r.first == at.x;
            });
            ASSERT_NE(run, row.runs.end()) << "column " << column;
            EXPECT_EQ(run->x, t.CellStartX(column, line)) << "column " << column;
            EXPECT_EQ(run->x, double(doc.m_anSepPos[size_t(column - 1)]) * CellWidth) << "column " << column;
        }
    }
}

TEST(PaneCsvGeometry, HeadingRowsKeepTheTopAtAnyScroll)
{
    struct CCase {
        const char* name;
        int64_t frozen;
        int64_t top;
        int64_t shownFrozen;  // the frozen rows the pane keeps (one scrolled row always remains)
    };
    const CCase cases[] = {
        {"none", 0, 5000, 0},
        {"two_at_line_5000", 2, 5000, 2},
        {"two_at_the_top", 2, 0, 2},
        {"more_than_the_window", 1000, 5000, 9},
        {"two_to_the_62", int64_t(1) << 62, 5000, 9},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneLayout l;
        l.SetMetrics(8, 16);
        l.SetSize(400, int32_t(CPaneLayout::Inset * 2 + 16 * 10));  // ten whole rows
        l.SetViewLineCount(10000);
        l.SetFrozenRows(c.frozen);
        l.ScrollToViewLine(c.top);
        ASSERT_EQ(l.FullRows(), 10);
        EXPECT_EQ(l.FrozenRows(), c.shownFrozen);
        EXPECT_EQ(l.TopViewLine(), c.top);
        for (int64_t row = 0; row < c.shownFrozen; ++row) {
            EXPECT_EQ(l.RowY(row), CPaneLayout::Inset + 16.0 * double(row));
            EXPECT_EQ(l.ViewLineAtY(l.RowY(row) + 1), row);
        }
        const CPaneRows rows = l.VisibleRows();
        EXPECT_EQ(rows.first, c.top + c.shownFrozen) << "the scrolled rows start under the frozen ones";
        EXPECT_GT(rows.end, rows.first);
        EXPECT_EQ(l.RowY(rows.first), CPaneLayout::Inset + 16.0 * double(c.shownFrozen));
        EXPECT_EQ(l.ViewLineAtY(l.RowY(rows.first) + 1), rows.first);
        if (c.top > 0 && rows.first > c.shownFrozen) {
            EXPECT_EQ(l.RowY(rows.first - 1), CPaneLayout::NoRow) << "scrolled away under the headings";
        }
        // A caret on a heading row needs no scroll; one just above the scrolled rows brings
        // them down by one.
        if (c.shownFrozen > 0) {
            EXPECT_FALSE(l.EnsureRowVisible(c.shownFrozen - 1));
        }
        if (rows.first > c.shownFrozen) {
            EXPECT_TRUE(l.EnsureRowVisible(rows.first - 1));
            EXPECT_EQ(l.VisibleRows().first, rows.first - 1);
        }
    }
}

TEST(PaneCsvGeometry, AHugeHeadingCountLeavesTheFrozenAreaWithinTheDocumentAndThePane)
{
    CPaneSettingsGuard settings;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(u"a" + std::u16string(1, char16_t(u'0' + i)) + u",b");
    CCsvPane t(lines);
    t.pane.view.SetHeadingLines(int64_t(1) << 62);
    EXPECT_EQ(t.doc.m_nHeadingLines, t.doc.GetLogicalLines());
    const int64_t frozen = t.pane.view.GetNoScrollViewY();
    EXPECT_LE(frozen, t.doc.GetViewLineCount());
    CPaneLayout l;
    l.SetMetrics(8, 16);
    l.SetSize(400, 200);
    l.SetViewLineCount(t.doc.GetViewLineCount());
    l.SetFrozenRows(frozen);
    EXPECT_LT(l.FrozenRows(), l.FullRows());
    const CPaneRows rows = l.VisibleRows();
    EXPECT_TRUE(std::isfinite(l.RowY(rows.first)) && l.RowY(rows.first) < 200);
}

}  // namespace

namespace {

TEST(PaneCsvGeometry, HeadingColumnsStayAtTheLeftWhileTheRestScrollsSideways)
{
    CPaneLayout l;
    l.SetMetrics(8, 16);
    l.SetSize(400, 200);
    l.SetContentWidth(4000);
    l.SetFrozenWidth(80);
    ASSERT_TRUE(l.SetScrollX(500));
    const double text = l.TextWidth();
    EXPECT_EQ(l.FrozenWidth(), 80);
    // A point over the heading columns names their own x; right of them the scrolled x.
    EXPECT_EQ(l.DeviceX(l.TextLeft() + 10), 10);
    EXPECT_EQ(l.DeviceX(l.TextLeft() + 100), 600);
    // A place in the heading columns is always shown; one scrolled under them comes out
    // right of them; one past the right edge as without headings.
    EXPECT_FALSE(l.EnsureXVisible(40, 48));
    EXPECT_EQ(l.ScrollX(), 500);
    EXPECT_TRUE(l.EnsureXVisible(560, 568));
    EXPECT_EQ(l.ScrollX(), 480);
    EXPECT_TRUE(l.EnsureXVisible(480 + text + 10, 480 + text + 18));
    EXPECT_EQ(l.ScrollX(), 480 + 18);
    // Never more than half the text area, and nothing for a width that is no number.
    l.SetFrozenWidth(1e300);
    EXPECT_EQ(l.FrozenWidth(), text / 2);
    l.SetFrozenWidth(std::nan(""));
    EXPECT_EQ(l.FrozenWidth(), 0);
    EXPECT_EQ(l.DeviceX(l.TextLeft() + 10), 10 + l.ScrollX());
}

}  // namespace

namespace {

TEST(PaneCsvGeometry, TheFillHandleSitsAtTheSelectionsCornerWhileAutoFillApplies)
{
    CPaneSettingsGuard settings;
    CCsvPane t({u"id,name,x", u"1,ab,yy", u"22,c,zz", u""});
    CPaneDoc& doc = t.doc;
    ov::CBasicView& view = t.pane.view;
    ASSERT_TRUE(view.SetCellMode(true));
    view.ClickCell(doc.CellToLogical({0, 1}, nullptr), false);
    view.ClickCell(doc.CellToLogical({1, 2}, nullptr), true);
    // The corner: the right edge of column 1 (where column 2 starts) on the bottom of row 2.
    CPaneFillHandle handle = OVFillHandle(view);
    ASSERT_TRUE(handle.shown);
    EXPECT_EQ(handle.viewLine, 2);
    EXPECT_EQ(handle.x, t.CellStartX(2, 2));

    struct CCase {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const std::vector<CCase> hidden = {
        {"auto fill off", [] { g_HostSettings.m_bEnableAutoFill = false; },
         [] { g_HostSettings.m_bEnableAutoFill = true; }},
        {"read-only", [&] { doc.m_bReadOnly = 1; }, [&] { doc.m_bReadOnly = 0; }},
        {"a cell being edited", [&] { view.m_ViewData.m_bCellEdit = 1; }, [&] { view.m_ViewData.m_bCellEdit = 0; }},
    };
    for (const CCase& c : hidden) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_FALSE(OVFillHandle(view).shown);
        c.undo();
        EXPECT_TRUE(OVFillHandle(view).shown);
    }

    // Plain text: at the end of a box, only while auto repeat is on; none for a caret.
    ASSERT_TRUE(view.SetCellMode(false));
    view.ClickAt({0, 1}, false, false);
    EXPECT_FALSE(OVFillHandle(view).shown) << "no selection";
    view.DragTo({2, 2}, false, true);
    handle = OVFillHandle(view);
    ASSERT_TRUE(handle.shown);
    EXPECT_EQ(handle.viewLine, 2);
    EXPECT_EQ(handle.x, 2 * CellWidth);
    g_HostSettings.m_bEnableAutoRepeat = false;
    EXPECT_FALSE(OVFillHandle(view).shown);
}

}  // namespace

namespace {

/// A row of separated values is cut at every cell, and each cell's text starts where the
/// core places that cell's first unit: quoted separators, wide characters, cell selection
/// mode, a hidden and a narrowed column. Only the cells near the visible columns are laid
/// out, the heading columns always.
TEST(PaneCsvGeometry, EachCellsTextStartsWhereTheCorePlacesIt)
{
    struct CCase {
        const char* name;
        bool cellMode;
        int hide;    // a column made of no width (-1: none)
        int narrow;  // a column narrowed to one character (-1: none)
    };
    const CCase cases[] = {{"plain", false, -1, -1},
                           {"cell_mode", true, -1, -1},
                           {"hidden_column", false, 1, -1},
                           {"narrowed_column", true, -1, 2}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCsvPane t({u"id,\"a, quoted\",\u65E5\u672C\u8A9E,last", u"1,ab,yy,z", u"22,\"c\"\"d\",,zz", u"333"});
        CPaneDoc& doc = t.doc;
        if (c.cellMode) {
            ASSERT_TRUE(t.pane.view.SetCellMode(true));
        }
        std::vector<int32_t>& sep = doc.m_anSepPos;
        if (c.hide >= 0)
            for (size_t k = size_t(c.hide); k < sep.size(); ++k)
                sep[k] -= sep[size_t(c.hide)] - (c.hide > 0 ? sep[size_t(c.hide) - 1] : 0);
        if (c.narrow >= 0)
            sep[size_t(c.narrow)] = sep[size_t(c.narrow) - 1] + 1;
        for (int64_t v = 0; v < doc.GetViewLineCount(); ++v) {
            const CPaneRowText row = OVPaneRowText(t.pane.view, v, 0, 4000);
            ASSERT_TRUE(row.cellsNearView);
            std::vector<std::pair<int32_t, int32_t>> cells;
            doc.GetColumnPosArray(row.text.data(), int32_t(row.text.size()), row.line, 0, cells);
            size_t run = 0;
            for (size_t k = 0; k < cells.size(); ++k) {
                if (cells[k].second <= cells[k].first)
                    continue;  // an empty cell has no run
                while (run < row.runs.size() && row.runs[run].first < cells[k].first)
                    ++run;
                ASSERT_LT(run, row.runs.size()) << "cell " << k << " of row " << v;
                const CPaneRun& r = row.runs[run];
                EXPECT_EQ(r.first, cells[k].first) << "cell " << k << " of row " << v;
                EXPECT_EQ(r.x, OVPaneDevX(t.pane.view, {cells[k].first, row.line}, false, nullptr))
                    << "cell " << k << " of row " << v;
                const bool hidden = k + 1 < cells.size() && k < sep.size() && sep[k] == (k > 0 ? sep[k - 1] : 0);
                EXPECT_EQ(r.drawn, !hidden) << "cell " << k << " of row " << v;
            }
        }
    }
}

TEST(PaneCsvGeometry, OnlyCellsNearTheVisibleColumnsAndTheHeadingColumnsAreLaidOut)
{
    std::u16string line;
    for (int k = 0; k < 300; ++k)
        line += (k ? u"," : u"") + std::u16string(u"c") + std::u16string(1, char16_t(u'0' + k % 10));
    CCsvPane t({line, line});
    // 80 columns of 8 px shown from x 8000: the cells within a window's width on either side.
    const double left = 8000, right = 8640;
    t.pane.view.SetHeadingColumns(2);
    const CPaneRowText row = OVPaneRowText(t.pane.view, 1, left, right);
    ASSERT_TRUE(row.cellsNearView);
    const double frozen = row.frozenRight;
    EXPECT_GT(frozen, 0) << "two heading columns";
    int drawn = 0;
    for (const CPaneRun& r : row.runs) {
        const bool near = r.right > left - (right - left) && r.x < right + (right - left);
        EXPECT_EQ(r.drawn, near || r.x < frozen) << "run at " << r.x;
        drawn += r.drawn;
    }
    EXPECT_LT(drawn, 150) << "of 300 cells";
    EXPECT_GT(row.colourEnd, row.colourFirst);
}

}  // namespace
