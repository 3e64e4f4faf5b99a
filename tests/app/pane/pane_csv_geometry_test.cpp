// What the pane draws of a separated-values document, without a display: the column
// boundaries and the selected cells stand where the core places the cells (a hidden column
// and wide characters included), and heading rows keep the top of the pane however far the
// rest has scrolled, with any heading count.

#include "app/pane/pane_geometry.h"
#include "app/pane/pane_layout.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double CellWidth = 8;

/// A comma document laid out in mode 1 with fixed-pitch metrics.
struct CCsvPane {
    explicit CCsvPane(const std::vector<std::u16string>& lines, uint8_t mode = 1, int32_t wrapColumns = 0,
                      uint32_t proportionalSeed = 0)
        : pane(doc)
    {
        if (proportionalSeed != 0)
            SetProportionalMetrics(doc.m_CharsetInfo, proportionalSeed, 0, base, 16);
        else
            SetFixedPitchMetrics(doc.m_CharsetInfo, 0, CellWidth, 16);
        if (wrapColumns > 0) {
            doc.m_byWrapMode = 2;
            doc.m_nFixedWrapWidth = wrapColumns;
        }
        doc.Load(lines);
        EXPECT_NE(GetSVFromMode(mode), nullptr);
        doc.AdjustColumns(mode, 0x1, nullptr);
    }
    /// The core's device x (from the text's left edge) of the start of a cell.
    double CellStartX(int32_t column, int64_t line)
    {
        const CPointU at = doc.CellToLogical({column, line}, nullptr);
        return OVPaneDevX(pane.view, at, false, nullptr);
    }
    double base = CellWidth;  ///< proportional metrics' base width (outlives them)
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

// A row laid out with the near margin (a frame after an edit or a column width change) lays
// out only the cells within that margin of the shown columns, the heading columns and the
// caret's cell, and each of them exactly as the row laid out with a window's width either
// side: short and long rows, fixed and proportional metrics, sideways windows, the caret in
// view, out of view and on another line.
TEST(PaneCsvGeometry, RowsAfterAColumnChangeLayOutOnlyTheCellsNearTheView)
{
    struct CCase {
        uint32_t proportionalSeed;
        double left;
        int32_t headingColumns;
        int64_t caretColumn;  ///< the caret's cell on line 1 (-1: the caret on line 0)
    };
    const CCase cases[] = {{0, 0, 0, -1},     {0, 8000, 2, -1},  {0, 8000, 0, 1010}, {0, 30000, 2, 40},
                           {77, 0, 0, 5},      {77, 8000, 2, -1}, {77, 16000, 0, 1100}};
    std::u16string shortLine, longLine;
    for (int k = 0; k < 300; ++k)
        shortLine += (k ? u"," : u"") + std::u16string(1 + k % 3, char16_t(u'a' + k % 26));
    for (int k = 0; k < 2000; ++k)
        longLine += (k ? u"," : u"") + std::u16string(2, char16_t(u'a' + k % 26));
    ASSERT_GT(int64_t(longLine.size()), WholeRowUnits);
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.proportionalSeed << " left " << c.left << " heading "
                                        << c.headingColumns << " caret " << c.caretColumn);
        CCsvPane t({u"x", shortLine, longLine}, 1, 0, c.proportionalSeed);
        ov::CBasicView& view = t.pane.view;
        view.SetHeadingColumns(c.headingColumns);
        view.SetCaretPos(0, c.caretColumn < 0 ? CPointU{0, 0} : t.doc.CellToLogical({c.caretColumn, 1}, nullptr),
                         false);
        const double right = c.left + 640;
        const double margin = OVNearCellMargin(t.doc);
        ASSERT_GT(margin, 0);
        ASSERT_LT(margin, right - c.left);
        for (const int64_t v : {int64_t(1), int64_t(2)}) {
            SCOPED_TRACE(v);
            const CPaneRowText full = OVPaneRowText(view, v, c.left, right);
            const CPaneRowText near = OVPaneRowText(view, v, c.left, right, nullptr, margin);
            ASSERT_TRUE(near.cellsNearView);
            EXPECT_EQ(near.coverLeft, c.left - margin);
            EXPECT_EQ(near.coverRight, right + margin);
            EXPECT_EQ(near.text, full.text);
            EXPECT_EQ(near.textStart, full.textStart);
            EXPECT_EQ(near.openCell, full.openCell);
            ASSERT_EQ(near.runs.size(), full.runs.size());
            int drawn = 0, drawnFull = 0;
            for (size_t k = 0; k < near.runs.size(); ++k) {
                const CPaneRun& a = near.runs[k];
                const CPaneRun& b = full.runs[k];
                EXPECT_EQ(a.first, b.first) << "run " << k;
                EXPECT_EQ(a.count, b.count) << "run " << k;
                const bool open = full.openCell == full.textStart + b.first;
                const bool shown = b.right > c.left - margin && std::max(b.x, b.left) < right + margin;
                const bool heading = std::max(b.x, b.left) < full.frozenRight;
                if (b.drawn)
                    EXPECT_EQ(a.drawn, shown || heading || open) << "run " << k << " at " << b.x;
                else
                    EXPECT_FALSE(a.drawn) << "run " << k;
                if (a.drawn) {
                    EXPECT_EQ(a.x, b.x) << "run " << k;
                    EXPECT_EQ(a.left, b.left) << "run " << k;
                    EXPECT_EQ(a.right, b.right) << "run " << k;
                }
                drawn += a.drawn;
                drawnFull += b.drawn;
            }
            EXPECT_GT(drawn, 0);
            if (v == 2 || c.left < 30000)  // the short line ends left of 30000
                EXPECT_LT(drawn, drawnFull) << "fewer cells laid out than with a window's width either side";
            else
                EXPECT_EQ(drawn, drawnFull) << "the heading columns and the caret's cell";
            EXPECT_GE(near.colourFirst, full.colourFirst);
            EXPECT_LE(near.colourEnd, full.colourEnd);
        }
    }
}

}  // namespace

namespace {

/// The cells of a line of separated values as the core cuts them: {start, end} of each.
std::vector<std::pair<int32_t, int32_t>> LineCells(CPaneDoc& doc, int64_t line)
{
    const std::u16string text = doc.Line(line);
    std::vector<std::pair<int32_t, int32_t>> cells;
    doc.GetColumnPosArray(text.data(), int32_t(text.size()), line, 0, cells);
    return cells;
}

/// The run starting at unit x of the line (null: none).
const CPaneRun* RunAt(const CPaneRowText& row, int64_t x)
{
    for (const CPaneRun& r : row.runs)
        if (row.textStart + r.first == x)
            return &r;
    return nullptr;
}

/// A row longer than the rows read whole is read from the first cell near the visible
/// columns, and every cell drawn starts at the core's x of its first unit; the heading
/// columns' pass reads the row from its start. A wrapped row is cut at each of its cells,
/// each at the core's x.
TEST(PaneCsvGeometry, LongAndWrappedRowsDrawEachCellAtTheCoresX)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        int32_t wrap;
        double left;
        double right;
        int64_t headingColumns;
    };
    const CCase cases[] = {
        {"long_comma_row_scrolled", 1, 0, 16000, 16640, 0},
        {"long_tab_row_scrolled", 2, 0, 24000, 24640, 0},
        {"long_row_heading_pass", 1, 0, 16000, 40, 2},
        {"long_row_at_the_start", 1, 0, 0, 640, 0},
        {"wrapped_rows", 1, 12, 0, 640, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 1,200 cells of five or six units (a quoted separator in every tenth): over 5,000.
        std::u16string line;
        const std::u16string sep = c.mode == 2 ? u"\t" : u",";
        for (int k = 0; k < 1200; ++k) {
            const std::u16string n = std::u16string(1, char16_t(u'0' + k / 100 % 10)) +
                                     std::u16string(1, char16_t(u'0' + k / 10 % 10)) +
                                     std::u16string(1, char16_t(u'0' + k % 10));
            line += (k ? sep : u"") + (k % 10 == 3 && c.mode == 1 ? u"\"q," + n + u"\"" : u"c" + n);
        }
        ASSERT_GT(line.size(), 5000u);
        CCsvPane t({u"a,b", line}, c.mode, c.wrap);
        CPaneDoc& doc = t.doc;
        if (c.headingColumns > 0)
            t.pane.view.SetHeadingColumns(c.headingColumns);
        const auto cells = LineCells(doc, 1);
        ASSERT_EQ(cells.size(), 1200u);
        const int64_t first = doc.LogicalToView(CPointU{0, 1}, false, false).y;
        const int64_t end = c.wrap > 0 ? doc.GetViewLineCount() : first + 1;
        ASSERT_EQ(end - first > 1, c.wrap > 0);
        int checked = 0;
        for (int64_t v = first; v < end; ++v) {
            const CPaneRowText row = OVPaneRowText(t.pane.view, v, c.left, c.right);
            ASSERT_TRUE(row.cellsNearView) << "row " << v;
            if (c.wrap == 0 && (c.left > 0 || c.right < c.left)) {
                EXPECT_LE(row.text.size(), size_t(8192)) << "a window of the long row";
            }
            EXPECT_EQ(row.textStart == 0, c.wrap > 0 ? v == first : c.left == 0 || c.right < c.left);
            for (size_t k = 0; k < cells.size(); ++k) {
                const int64_t at = cells[k].first;
                if (at < std::max(row.textStart, row.rowStart) || at >= row.textStart + int64_t(row.text.size()))
                    continue;
                const CPaneRun* r = RunAt(row, at);
                ASSERT_NE(r, nullptr) << "cell " << k << " of row " << v;
                const double core = OVPaneDevX(t.pane.view, {at, 1}, false, nullptr);
                EXPECT_EQ(r->x, core) << "cell " << k << " of row " << v;
                if (!r->drawn)
                    continue;
                ++checked;
                // A cell's other runs (past a tab or a wide character) also follow the core.
                for (const CPaneRun& other : row.runs) {
                    if (other.drawn && other.first > r->first && other.first < cells[k].second - row.textStart) {
                        EXPECT_EQ(other.x, OVPaneDevX(t.pane.view, {row.textStart + other.first, 1}, false, nullptr));
                    }
                }
                if (c.wrap == 0) {
                    EXPECT_EQ(r->right, double(doc.GetSepPos(int32_t(k))) * CellWidth) << "cut at its right edge";
                    EXPECT_EQ(r->left, double(doc.GetSepPos(int32_t(k) - 1)) * CellWidth);
                }
            }
        }
        EXPECT_GE(checked, c.headingColumns > 0 ? 2 : 6) << "cells drawn near the view (the heading columns in their pass)";
    }
}

/// A cell is cut at its own column's edges, whatever the next cell does: the last cell of a
/// short row in a hidden column draws nothing, one in a narrowed column is cut at its edge.
TEST(PaneCsvGeometry, CellsAreCutAtTheirColumnsEdges)
{
    struct CCase {
        const char* name;
        int32_t column;  // changed column
        int32_t width;   // its new width (0: hidden)
        bool drawn;
    };
    const CCase cases[] = {{"last_cell_in_a_hidden_column", 1, 0, false},
                           {"last_cell_in_a_narrowed_column", 1, 1, true},
                           {"all_columns", -1, 0, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCsvPane t({u"id,name,x,last", u"1,abcdef"});
        CPaneDoc& doc = t.doc;
        std::vector<int32_t>& sep = doc.m_anSepPos;
        ASSERT_EQ(sep.size(), 4u);
        if (c.column >= 0) {
            const int32_t shift = sep[size_t(c.column)] - sep[size_t(c.column) - 1] - c.width;
            for (size_t k = size_t(c.column); k < sep.size(); ++k)
                sep[k] -= shift;
        }
        const CPaneRowText row = OVPaneRowText(t.pane.view, 1, 0, 4000);
        const CPaneRun* r = RunAt(row, 2);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->drawn, c.drawn);
        EXPECT_EQ(r->left, double(sep[0]) * CellWidth);
        EXPECT_EQ(r->right, double(sep[1]) * CellWidth) << "the right edge of column 1, not past it";
    }
}

}  // namespace

namespace {

/// The cell holding the caret (the cell under edit holds it) is not cut at its column: its
/// text goes on over the next cells, which are cut from the left where it ends; a cell
/// without the caret is cut at its column's right edge.
TEST(PaneCsvGeometry, TheCaretsCellShowsAllItsTextOverItsNeighbours)
{
    struct CCase {
        const char* name;
        CPointU caret;
        int64_t openCell;  // the logical x of the cell left uncut (-1: none on the row)
    };
    const CCase cases[] = {{"caret_in_the_long_cell", {5, 1}, 2},
                           {"caret_at_its_end", {12, 1}, 2},
                           {"caret_in_another_cell", {0, 1}, 0},
                           {"caret_on_another_line", {5, 0}, -1}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCsvPane t({u"id,name,x,last", u"1,abcdefghij,x,zz"});
        CPaneDoc& doc = t.doc;
        std::vector<int32_t>& sep = doc.m_anSepPos;
        // "name" narrowed to three columns.
        const int32_t shift = sep[1] - sep[0] - 3;
        for (size_t k = 1; k < sep.size(); ++k)
            sep[k] -= shift;
        t.pane.view.ClickAt(c.caret, false, false);
        ASSERT_EQ(PosText(t.pane.view.m_ViewData.m_ptLogicalCaret), PosText(c.caret));
        const CPaneRowText row = OVPaneRowText(t.pane.view, 1, 0, 4000);
        const CPaneRun* name = RunAt(row, 2);
        const CPaneRun* x = RunAt(row, 13);
        ASSERT_NE(name, nullptr);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(row.openCell, c.openCell);
        if (c.openCell == 2) {
            EXPECT_EQ(name->right, HUGE_VAL);
            // Its ten units end at 10 columns past its start: the cells it passes start there.
            EXPECT_EQ(x->left, name->x + 10 * CellWidth);
            EXPECT_EQ(x->drawn, double(sep[2]) * CellWidth > x->left) << "x drawn right of the long cell's text";
            const CPaneRun* zz = RunAt(row, 15);
            ASSERT_NE(zz, nullptr);
            EXPECT_TRUE(zz->drawn);
            EXPECT_EQ(zz->left, std::max(double(sep[2]) * CellWidth, name->x + 10 * CellWidth));
        } else {
            EXPECT_EQ(name->right, double(sep[1]) * CellWidth);
            EXPECT_EQ(x->left, double(sep[1]) * CellWidth);
        }
    }
}

}  // namespace

namespace {

/// Random lines of separated values (quoted cells with separators, doubled quotes and line
/// ends inside, wide characters, empty cells) in comma and tab modes, fixed-pitch and
/// proportional, with a right-aligned and a centred column: every cell laid out starts at
/// the core's x of its first unit, its other runs too.
TEST(PaneCsvGeometry, SeededCellsStartWhereTheCorePlacesThem)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        uint32_t proportional;  // seed of proportional metrics (0: fixed pitch)
        bool aligned;
        bool cellMode;
    };
    const CCase cases[] = {{"comma_fixed", 1, 0, false, false},     {"comma_fixed_aligned", 1, 0, true, false},
                           {"tab_fixed_cell_mode", 2, 0, false, true}, {"comma_proportional", 1, 7, false, false},
                           {"comma_proportional_aligned", 1, 11, true, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(20261230u + c.mode + c.proportional);
        const char16_t sep = c.mode == 2 ? u'\t' : u',';
        const std::u16string pieces[] = {u"a", u"bc", u"\u65E5", u" ", u"x\u0301", u"12"};
        std::vector<std::u16string> lines;
        for (int i = 0; i < 24; ++i) {
            std::u16string line;
            const int cells = 1 + int(rng() % 7);
            for (int k = 0; k < cells; ++k) {
                if (k)
                    line += sep;
                const bool quoted = c.mode == 1 && rng() % 3 == 0;
                if (quoted)
                    line += u'"';
                for (int u = int(rng() % 4); u > 0; --u) {
                    line += pieces[rng() % std::size(pieces)];
                    if (quoted && rng() % 4 == 0)
                        line += rng() % 2 ? u"\"\"" : u",";
                }
                if (quoted)
                    line += u'"';
            }
            lines.push_back(line);
        }
        CCsvPane t(lines, c.mode, 0, c.proportional);
        CPaneDoc& doc = t.doc;
        if (c.aligned) {
            doc.m_abColumnAlign.resize(std::max<size_t>(doc.m_abColumnAlign.size(), 4), 0);
            doc.m_abColumnAlign[1] = 1;
            doc.m_abColumnAlign[3] = 2;
        }
        if (c.cellMode) {
            ASSERT_TRUE(t.pane.view.SetCellMode(true));
        }
        for (int64_t v = 0; v < doc.GetViewLineCount(); ++v) {
            const CPaneRowText row = OVPaneRowText(t.pane.view, v, 0, 4000);
            ASSERT_TRUE(row.cellsNearView) << "row " << v;
            const auto cells = LineCells(doc, row.line);
            for (size_t k = 0; k < cells.size(); ++k) {
                if (cells[k].second <= cells[k].first)
                    continue;
                const CPaneRun* r = RunAt(row, cells[k].first);
                ASSERT_NE(r, nullptr) << "cell " << k << " of row " << v;
                if (!r->drawn)
                    continue;
                EXPECT_EQ(r->x, OVPaneDevX(t.pane.view, {cells[k].first, row.line}, false, nullptr))
                    << "cell " << k << " of row " << v << ": " << PosText({cells[k].first, row.line});
            }
            for (const CPaneRun& r : row.runs) {
                if (r.drawn) {
                    EXPECT_EQ(r.x, OVPaneDevX(t.pane.view, {r.first, row.line}, false, nullptr))
                        << "run at " << r.first << " of row " << v;
                }
            }
        }
    }
}

}  // namespace

namespace {

// The column heading band: a band one row high pushes every row (frozen or scrolled) down
// by its height and fits one row fewer; each visible column's label spans the column's
// edges, hidden columns have none and are never under the pointer, letters or numbers by
// "host.headerType", the selected whole columns' labels marked.
TEST(PaneCsvGeometry, TheColumnHeadingBandLabelsTheVisibleColumns)
{
    CPaneLayout l;
    l.SetMetrics(8, 16);
    l.SetSize(400, int32_t(CPaneLayout::Inset * 2 + 16 * 10));
    l.SetViewLineCount(10000);
    l.SetFrozenRows(2);
    l.ScrollToViewLine(5000);
    const double rowZero = l.RowY(0), scrolled = l.RowY(l.VisibleRows().first);
    l.SetHeaderHeight(16);
    EXPECT_EQ(l.TextTop(), CPaneLayout::Inset + 16);
    EXPECT_EQ(l.FullRows(), 9);
    EXPECT_EQ(l.RowY(0), rowZero + 16);
    EXPECT_EQ(l.RowY(l.VisibleRows().first), scrolled + 16);
    EXPECT_EQ(l.ViewLineAtY(l.TextTop() + 1), 0);
    EXPECT_EQ(l.ViewLineAtY(l.RowY(l.VisibleRows().first) + 1), l.VisibleRows().first);

    CCsvPane t({u"id,name,x,last", u"1,ab,yy,z"});
    CPaneDoc& doc = t.doc;
    ASSERT_EQ(doc.m_anSepPos.size(), 4u);
    doc.m_anSepPos[2] = doc.m_anSepPos[1];  // column 2 hidden
    const uint8_t type = g_HostSettings.m_byteHeaderType;
    struct CCase {
        const char* name;
        uint8_t headerType;
        std::vector<std::u16string> texts;
    };
    for (const CCase& c : {CCase{"numbers", 0, {u"1", u"2", u"4"}}, CCase{"letters", 1, {u"A", u"B", u"D"}},
                           CCase{"from_zero", 2, {u"0", u"1", u"3"}}}) {
        SCOPED_TRACE(c.name);
        g_HostSettings.m_byteHeaderType = c.headerType;
        const std::vector<CPaneHeading> labels = OVColumnHeadings(t.pane.view, 0, 1e9, 0);
        ASSERT_EQ(labels.size(), 3u);
        const int32_t columns[] = {0, 1, 3};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(labels[i].column, columns[i]);
            EXPECT_EQ(labels[i].text, c.texts[i]);
            EXPECT_EQ(labels[i].left, columns[i] == 0 ? 0 : double(doc.m_anSepPos[size_t(columns[i]) - 1]) * CellWidth);
            EXPECT_EQ(labels[i].right, double(doc.m_anSepPos[size_t(columns[i])]) * CellWidth);
            EXPECT_FALSE(labels[i].selected);
        }
    }
    g_HostSettings.m_byteHeaderType = type;
    // Only the columns meeting the asked x, and the heading columns.
    const double name = double(doc.m_anSepPos[0]) * CellWidth;
    std::vector<CPaneHeading> part = OVColumnHeadings(t.pane.view, name + 1, name + 2, 0);
    ASSERT_EQ(part.size(), 1u);
    EXPECT_EQ(part[0].column, 1);
    part = OVColumnHeadings(t.pane.view, name + 1, name + 2, 1);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0].column, 0);

    // The column under a device x: each edge belongs to the column right of it.
    struct CAt {
        double x;
        bool clamp;
        int32_t column;
    };
    const double end = double(doc.m_anSepPos.back()) * CellWidth;
    for (const CAt& a : {CAt{-1, false, -1}, CAt{0, false, 0}, CAt{name - 0.5, false, 0}, CAt{name, false, 1},
                         CAt{double(doc.m_anSepPos[1]) * CellWidth, false, 3}, CAt{end - 0.5, false, 3},
                         CAt{end, false, -1}, CAt{end + 100, true, 3}}) {
        SCOPED_TRACE(a.x);
        EXPECT_EQ(OVHeadingColumnAt(t.pane.view, a.x, a.clamp), a.column);
    }

    // Columns 1 to 3 selected whole: their labels are marked.
    ASSERT_EQ(t.pane.view.SelectColumns(1, 3, false), 0);
    const std::vector<CPaneHeading> marked = OVColumnHeadings(t.pane.view, 0, 1e9, 0);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_FALSE(marked[0].selected);
    EXPECT_TRUE(marked[1].selected);
    EXPECT_TRUE(marked[2].selected);
    doc.m_nCsvMode = 0;
    EXPECT_TRUE(OVColumnHeadings(t.pane.view, 0, 1e9, 0).empty());
    EXPECT_EQ(OVHeadingColumnAt(t.pane.view, 1, true), -1);
}

}  // namespace

namespace {

/// Every field of a row as the pane draws it, as text (two rows agree when these do).
std::string RowFields(const CPaneRowText& row)
{
    std::string out = std::to_string(row.viewLine) + " " + std::to_string(row.line) + " " +
                      std::to_string(row.rowStart) + "-" + std::to_string(row.rowEnd) + " @" +
                      std::to_string(row.textStart) + " " + std::string(row.text.begin(), row.text.end()) +
                      " end " + std::to_string(row.endX) + " cover " + std::to_string(row.coverLeft) + ".." +
                      std::to_string(row.coverRight) + " cells " + std::to_string(row.cellsNearView) + " frozen " +
                      std::to_string(row.frozenRight) + " shown " + std::to_string(row.shownLeft) + ".." +
                      std::to_string(row.shownRight) + " colour " + std::to_string(row.colourFirst) + ".." +
                      std::to_string(row.colourEnd) + " open " + std::to_string(row.openCell) + " runs";
    for (const CPaneRun& r : row.runs)
        out += " [" + std::to_string(r.first) + "+" + std::to_string(r.count) + " " + std::to_string(r.x) + " " +
               std::to_string(r.left) + ".." + std::to_string(r.right) + (r.drawn ? " drawn]" : "]");
    return out;
}

// The rows a pane keeps between frames (their cells cut once) equal the rows cut afresh after
// every step of a seeded run of boundary drags, hidden columns, typed and deleted text, caret
// moves, cell selection mode, the mode switched over the same text (comma and tab), the
// mode's separator redefined, wrap turned on and off, cells under edit with recorded ends and
// sideways windows: the kept cuts serve the rows whose text stayed, and a row whose text or
// mode changed is cut again.
TEST(PaneCsvGeometry, KeptCellCutsGiveTheRowsCutAfreshAfterEveryStep)
{
    std::mt19937 rng(20261231u);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 30; ++i) {
        std::u16string line;
        for (int k = 0; k < 40; ++k) {
            if (k)
                line += u',';
            if (rng() % 7 == 0)
                line += u"\"q,\"\"" + std::u16string(1, char16_t(u'a' + rng() % 26)) + u"\"";
            else
                line += std::u16string(1 + rng() % 4, char16_t(u'a' + (i + k) % 26));
        }
        lines.push_back(line);
    }
    CCsvPane t(lines);
    CPaneDoc& doc = t.doc;
    ov::CBasicView& view = t.pane.view;
    CPaneRowTexts kept;
    const std::vector<CSV> saved = g_SVArray;
    uint64_t generation = 1;
    int switched = 0, redefined = 0, wrapped = 0, recorded = 0;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        // Recorded cell ends stand for one step (the cell under edit is left after it).
        doc.m_aCellEnd.clear();
        switch (rng() % 10) {
        case 0: {  // a boundary drag of a few steps
            if (doc.m_anSepPos.size() < 32)
                break;
            const int32_t boundary = doc.m_anSepPos[1 + rng() % 30];
            if (view.BeginSeparatorDrag(boundary)) {
                view.DragSeparatorTo(boundary + int32_t(rng() % 9) - 3);
                view.EndSeparatorDrag(boundary);
            }
            break;
        }
        case 1:  // a column hidden or shown again
            if (doc.m_anSepPos.size() < 6)
                break;
            if (rng() % 2)
                doc.m_anSepPos[5] = doc.m_anSepPos[4];
            else
                doc.m_anSepPos[5] = doc.m_anSepPos[4] + 6;
            break;
        case 2: {  // text typed or deleted somewhere
            const int64_t line = int64_t(rng() % lines.size()), x = int64_t(rng() % 20);
            view.SetCaretPos(0, CPointU{x, line}, false);
            if (rng() % 2)  // a unit (a comma among them) typed over
                view.SetCaretPos(0, CPointU{x + 1, line}, true);
            view.Type(rng() % 3 ? u'z' : u',');
            break;
        }
        case 3:  // the caret elsewhere (its cell is drawn whole)
            view.SetCaretPos(0, CPointU{int64_t(rng() % 30), int64_t(rng() % lines.size())}, false);
            break;
        case 4:
            view.SetCellMode(doc.m_bCsvCellMode == 0);
            break;
        case 5:  // the other mode over the same text: comma, then tab (no tab: one cell a row)
            doc.AdjustColumns(doc.m_nCsvMode == 1 ? 2 : 1, 0x1, nullptr);
            ++switched;
            break;
        case 6: {  // the mode's separator redefined in the list of modes, the text unchanged
            CSV& mode = g_SVArray[size_t(doc.m_nCsvMode - 1)];
            if (mode.m_szDelimiter[0] == u'a')
                mode = saved[size_t(doc.m_nCsvMode - 1)];
            else
                mode = CSV(u"redefined", -1, u"a", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
            ++redefined;
            break;
        }
        case 7:  // wrap turned on (at 40 columns) or off
            doc.m_nFixedWrapWidth = 40;
            doc.m_byWrapMode = doc.m_byWrapMode == 0 ? 2 : 0;
            doc.ReCalcPos(true, 0, -1, false);
            ++wrapped;
            break;
        case 8: {  // a cell under edit whose recorded end lies somewhere in its line
            view.SetCellMode(true);
            const int64_t line = int64_t(rng() % lines.size());
            const int32_t length = int32_t(doc.GetLineLength(line, false));
            doc.m_aCellEnd = {{int32_t(rng() % 3), line, 0, length > 0 ? int32_t(rng() % uint32_t(length)) : 0}};
            ++recorded;
            break;
        }
        default:
            break;
        }
        ++generation;
        const double left = double(rng() % 4) * 400, right = left + 640;
        for (int64_t v = 0; v < doc.GetViewLineCount(); ++v) {
            const CPaneRowText afresh = OVPaneRowText(view, v, left, right);
            EXPECT_EQ(RowFields(kept.Row(view, v, generation, left, right)), RowFields(afresh)) << "row " << v;
        }
    }
    doc.m_aCellEnd.clear();
    g_SVArray = saved;
    EXPECT_GT(kept.Cuts().Hits(), 1000u) << "the kept cuts served most rows";
    EXPECT_GT(switched, 0);
    EXPECT_GT(redefined, 0);
    EXPECT_GT(wrapped, 0);
    EXPECT_GT(recorded, 0);
}

// The cuts a pane keeps stay near two pages of rows (with the heading rows) as the view
// scrolls down and back, and the rows drawn from them equal the rows cut afresh.
TEST(PaneCsvGeometry, KeptCellCutsStayNearTwoPagesOfRows)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(u"r" + std::u16string(1, char16_t(u'a' + i % 26)) + u",b,\"c,d\",e");
    CCsvPane t(lines);
    ov::CBasicView& view = t.pane.view;
    CPaneRowTexts kept;
    constexpr int64_t Page = 40;
    constexpr int64_t Headings = 2;
    const size_t most = size_t(std::max<int64_t>(2 * Page + Headings, CPaneCellCuts::MinRows));
    uint64_t hitsBefore = 0;
    for (const int64_t top : {0, 10, 50, 200, 350, 345, 100, 0}) {
        SCOPED_TRACE(top);
        for (int frame = 0; frame < 2; ++frame) {
            hitsBefore = kept.Cuts().Hits();
            kept.KeepCutsFor(top + Headings, top + Headings + Page, 0, Headings);
            for (int64_t v : {int64_t(0), int64_t(1)})
                EXPECT_EQ(RowFields(kept.Row(view, v, 1, 0, 640)), RowFields(OVPaneRowText(view, v, 0, 640)));
            for (int64_t v = top + Headings; v < top + Headings + Page; ++v)
                EXPECT_EQ(RowFields(kept.Row(view, v, 1, 0, 640)), RowFields(OVPaneRowText(view, v, 0, 640)))
                    << "row " << v;
            EXPECT_LE(kept.Cuts().Kept(), most);
        }
        EXPECT_EQ(kept.Cuts().Hits() - hitsBefore, uint64_t(Headings + Page))
            << "the second frame takes every row as kept, the heading rows too";
    }
}

// Runs of far cells (those wholly outside the cells laid out, several in a row on either
// side of the view) stand where the same row laid out whole puts them: a hidden column
// among them, the caret's long cell between them (the far cells it passes are cut where its
// text ends), heading columns, and the last cells past the columns the array holds.
TEST(PaneCsvGeometry, FarCellsStandWhereTheRowLaidOutWholePutsThem)
{
    struct CCase {
        const char* name;
        int32_t firstShown, pastShown;  ///< the columns shown [first, past)
        int32_t headingColumns;
        int64_t caretColumn;  ///< the caret's cell on the row (-1: the caret on line 0)
    };
    const CCase cases[] = {{"middle", 16, 20, 0, -1},
                           {"middle_caret_right", 16, 20, 0, 27},
                           {"middle_caret_left", 16, 20, 2, 6},
                           {"start", 0, 3, 0, 33},
                           {"end", 36, 39, 2, 10}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The caret's cell longer than its column: its text covers the next cells.
        std::u16string line;
        int64_t caretX = 0;
        for (int k = 0; k < 40; ++k) {
            line += k ? u"," : u"";
            if (k == c.caretColumn)
                caretX = int64_t(line.size()) + 1;
            line += std::u16string(k == c.caretColumn ? 24 : 1 + k % 4, char16_t(u'a' + k % 26));
        }
        CCsvPane t({u"x", line});
        CPaneDoc& doc = t.doc;
        std::vector<int32_t>& sep = doc.m_anSepPos;
        ASSERT_GE(sep.size(), 40u);
        sep.resize(38);             // cells 38 and 39 lie past the columns the array holds
        sep[8] = sep[7];            // column 8 hidden (far left of the middle view)
        sep[30] = sep[29];          // column 30 hidden (far right of it)
        for (size_t k = 0; k < sep.size(); ++k)
            sep[k] += int32_t(k);   // uneven widths: one more unit each column
        ov::CBasicView& view = t.pane.view;
        view.SetHeadingColumns(c.headingColumns);
        view.SetCaretPos(2, c.caretColumn < 0 ? CPointU{0, 0} : CPointU{caretX, 1}, false);
        ASSERT_EQ(view.m_ViewData.m_ptLogicalCaret.x, c.caretColumn < 0 ? 0 : caretX);
        const auto edge = [&](int32_t column) { return column <= 0 ? 0.0 : double(doc.GetSepPos(column - 1)) * CellWidth; };
        const double left = edge(c.firstShown), right = edge(c.pastShown);
        const CPaneRowText whole = OVPaneRowText(view, 1, left, right, nullptr, 1e9);
        const CPaneRowText near = OVPaneRowText(view, 1, left, right, nullptr, 0);
        ASSERT_TRUE(near.cellsNearView);
        EXPECT_EQ(near.text, whole.text);
        EXPECT_EQ(near.openCell, whole.openCell);
        EXPECT_EQ(near.endX, whole.endX);
        ASSERT_EQ(near.runs.size(), whole.runs.size());
        int far = 0;
        for (size_t k = 0; k < near.runs.size(); ++k) {
            const CPaneRun& a = near.runs[k];
            const CPaneRun& b = whole.runs[k];
            SCOPED_TRACE(testing::Message() << "run " << k << " at unit " << b.first);
            EXPECT_EQ(a.first, b.first);
            EXPECT_EQ(a.count, b.count);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.right, b.right);
            const double cellLeft = std::max(b.x, b.left);
            const bool nearView = b.right > left && cellLeft < right;
            if (nearView || cellLeft < near.frozenRight)
                EXPECT_EQ(a.drawn, b.drawn);
            else
                EXPECT_FALSE(a.drawn);
            far += !a.drawn && b.drawn;
        }
        EXPECT_GE(far, 3) << "several far cells";
        if (c.caretColumn >= 0) {
            EXPECT_EQ(near.openCell, caretX - 1) << "the caret's cell is kept whole";
            const CPaneRun* open = RunAt(near, near.openCell);
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->right, HUGE_VAL);
        }
    }
}

}  // namespace

namespace {

/// The row with only its runs that are laid out (the only ones a frame reads).
CPaneRowText LaidOutRunsOnly(CPaneRowText row)
{
    std::erase_if(row.runs, [](const CPaneRun& r) { return !r.drawn; });
    return row;
}

// A row asked for without the runs of its cells that are not laid out (as a frame asks)
// equals the row with them, those runs taken out, in every other field, after every step of
// a seeded run over short, long and wrapped rows in fixed and proportional metrics: boundary
// drags, hidden columns, typed separators, quotes and text, the caret in a cell left or right
// of the view (its cell is laid out wherever it is) and on a separator, heading columns, cell
// selection mode, sideways windows, near and wide margins; each asked from the room of a row
// of other text and length. The pane's kept rows, asked both ways in turn, give each way its
// own rows.
TEST(PaneCsvGeometry, RowsWithoutTheRunsOfCellsNotLaidOutKeepEveryOtherField)
{
    for (const uint32_t proportionalSeed : {0u, 91u}) {
        SCOPED_TRACE(proportionalSeed);
        std::mt19937 rng(20261231u + proportionalSeed);
        std::vector<std::u16string> lines;
        for (int i = 0; i < 24; ++i) {
            // Rows 5 and 17 are longer than the rows read whole, row 11 is empty.
            const int cells = i == 5 || i == 17 ? 1500 : i == 11 ? 0 : 20 + int(rng() % 120);
            std::u16string line;
            for (int k = 0; k < cells; ++k) {
                if (k)
                    line += u',';
                switch (rng() % 9) {
                case 0:
                    line += u"\"q,\"\"" + std::u16string(1, char16_t(u'a' + rng() % 26)) + u"\"";
                    break;
                case 1:
                    line += u"\u65E5\u672C";
                    break;
                case 2:
                    break;  // an empty cell
                default:
                    line += std::u16string(1 + rng() % 5, char16_t(u'a' + (i + k) % 26));
                }
            }
            lines.push_back(line);
        }
        ASSERT_GT(int64_t(lines[5].size()), WholeRowUnits);
        CCsvPane t(lines, 1, 0, proportionalSeed);
        CPaneDoc& doc = t.doc;
        ov::CBasicView& view = t.pane.view;
        CPaneRowTexts kept;
        uint64_t generation = 1;
        int64_t leftOut = 0, caretAhead = 0, longRows = 0, wrappedRows = 0;
        for (int step = 0; step < 150; ++step) {
            SCOPED_TRACE(step);
            const uint32_t kind = rng() % 9;
            switch (kind) {
            case 0: {  // a boundary drag of a few steps
                if (doc.m_anSepPos.size() < 40)
                    break;
                const int32_t boundary = doc.m_anSepPos[1 + rng() % 38];
                if (view.BeginSeparatorDrag(boundary)) {
                    view.DragSeparatorTo(boundary + int32_t(rng() % 13) - 4);
                    view.EndSeparatorDrag(boundary);
                }
                break;
            }
            case 1: {  // a column hidden or given a width again
                if (doc.m_anSepPos.size() < 40)
                    break;
                const size_t k = 1 + rng() % 38;
                const int32_t width = rng() % 2 ? 0 : int32_t(1 + rng() % 9);
                const int32_t by = doc.m_anSepPos[k - 1] + width - doc.m_anSepPos[k];
                for (size_t j = k; j < doc.m_anSepPos.size(); ++j)
                    doc.m_anSepPos[j] += by;
                break;
            }
            case 2: {  // a separator, a quote or a letter typed somewhere
                const int64_t line = int64_t(rng() % lines.size());
                const int64_t length = doc.GetLineLength(line, false);
                view.SetCaretPos(0, CPointU{int64_t(rng() % uint64_t(length + 1)), line}, false);
                const char16_t typed[] = {u',', u'"', u'x', u'\u65E5'};
                view.Type(typed[rng() % 4]);
                break;
            }
            case 3:  // the caret anywhere on a line (a separator, a cell far left or right)
            case 4: {  // or in its last third (right of a view at its start)
                const int64_t line = int64_t(rng() % lines.size());
                const int64_t length = doc.GetLineLength(line, false);
                const int64_t from = kind == 3 ? 0 : length - length / 3;
                view.SetCaretPos(0, CPointU{from + int64_t(rng() % uint64_t(length - from + 1)), line}, false);
                break;
            }
            case 5:
                view.SetHeadingColumns(int32_t(rng() % 4));
                break;
            case 6:
                view.SetCellMode(doc.m_bCsvCellMode == 0);
                break;
            case 7:  // wrap turned on (at 60 columns) or off
                doc.m_nFixedWrapWidth = 60;
                doc.m_byWrapMode = doc.m_byWrapMode == 0 ? 2 : 0;
                doc.ReCalcPos(true, 0, -1, false);
                break;
            default:
                break;
            }
            ++generation;
            const double lefts[] = {0, 0, 240, 1600, 4000, 12000};
            const double left = lefts[rng() % 6], right = left + 640;
            const double margins[] = {-1, 0, OVNearCellMargin(doc), 1e9};
            const double margin = margins[rng() % 4];
            const CPointU caret = view.m_ViewData.m_ptLogicalCaret;
            // One view line past the last too.
            for (int64_t v = 0; v <= doc.GetViewLineCount(); ++v) {
                const CPaneRowText with = OVPaneRowText(view, v, left, right, nullptr, margin);
                // From the room of a row drawn before: its stale units never show.
                CPaneRowText room;
                room.text.assign(rng() % 5000, char16_t(u'!' + rng() % 60));
                room.runs.resize(rng() % 50);
                const CPaneRowText without = OVPaneRowText(view, v, left, right, nullptr, margin, &room, false);
                ASSERT_EQ(RowFields(without), RowFields(LaidOutRunsOnly(with))) << "row " << v;
                leftOut += int64_t(with.runs.size() - without.runs.size());
                longRows += with.rowEnd - with.rowStart > WholeRowUnits;
                wrappedRows += with.rowStart > 0;
                if (with.line == caret.y && with.openCell >= 0 && with.cellsNearView)
                    for (const CPaneRun& r : with.runs)
                        caretAhead += with.textStart + r.first == with.openCell && r.x >= with.coverRight;
                // The kept rows, asked both ways in turn.
                const bool farRuns = (v + step) % 2 == 0;
                EXPECT_EQ(RowFields(kept.Row(view, v, generation, left, right, margin, nullptr, farRuns)),
                          RowFields(farRuns ? with : without))
                    << "kept row " << v;
                EXPECT_EQ(RowFields(kept.Row(view, v, generation, left, right, margin, nullptr, !farRuns)),
                          RowFields(farRuns ? without : with))
                    << "kept row " << v << " asked the other way";
            }
        }
        EXPECT_GT(leftOut, 10000) << "runs of cells not laid out were left out";
        EXPECT_GT(caretAhead, 5) << "rows whose caret's cell (kept whole) lies right of the view";
        EXPECT_GT(longRows, 100);
        EXPECT_GT(wrappedRows, 100);
    }
}

}  // namespace
