// The pane's row layout: scroll positions near the end of 100 M view lines with and without
// wrapping, the gutter width by digits, clamping, rows at widget y and the round trip of a
// scroll through the adjustments' values.
#include "app/pane/line_numbers.h"
#include "app/pane/pane_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Checks the scroll arithmetic by giving a layout its metrics, size, line count and content width,
// then comparing its answers with numbers worked out by hand. The scroll tests start from
// MakeLayout, while the gutter and empty cases set up a bare layout. A layout keeps its scroll
// between calls, so the order of steps matters in the least-scroll test, and the round trips hand
// the value to a second, fresh layout.
constexpr int64_t HundredMillion = 100000000;

CPaneLayout MakeLayout(int64_t viewLines, int32_t height, double contentWidth)
{
    CPaneLayout layout;
    layout.SetMetrics(8, 18);
    layout.SetSize(640, height);
    layout.SetViewLineCount(viewLines);
    layout.SetContentWidth(contentWidth);
    // Sized from the constant and not from viewLines, so the gutter is 9 columns, 8 * (9 + 1) = 80
    // px, whatever the document's length.
    layout.SetGutter(true, OVGutterColumns(HundredMillion, {}));
    return layout;
}

TEST(PaneLayout, TopLinesNearTheEndOfAHundredMillionLines)
{
    // 18 px rows in 4 + 18 * 20 + 4 px: 20 full rows. With wrapping every line takes two
    // view lines and nothing scrolls sideways.
    struct CCase {
        const char* name;
        int64_t viewLines;
        double contentWidth;
        int64_t requestedTop;
        // The request clamped to 0 .. viewLines - 20, so 99999990 of 100000000 lines becomes
        // 99999980.
        int64_t top;
        // One past the last row shown, counting a partly visible one: top + 21, cut off at
        // viewLines.
        int64_t visibleEnd;
    } cases[] = {
        {"unwrapped_top_99999990", HundredMillion, 8000, 99999990, 99999980, HundredMillion},
        {"unwrapped_top_kept", HundredMillion, 8000, 99999900, 99999900, 99999921},
        {"wrapped_top_99999990", 2 * HundredMillion, 0, 99999990, 99999990, 100000011},
        {"wrapped_last_rows", 2 * HundredMillion, 0, 2 * HundredMillion, 2 * HundredMillion - 20,
         2 * HundredMillion},
        {"negative_top", HundredMillion, 8000, -5, 0, 21},
        {"above_int32", 5000000000, 0, 4294967296 + 7, 4294967303, 4294967324},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The spare 10 px show part of a 21st row. They also make the height 378 = 21 * 18, so a
        // count that ignored the insets would give 21 full rows.
        CPaneLayout layout = MakeLayout(c.viewLines, 4 + 18 * 20 + 4 + 10, c.contentWidth);
        EXPECT_EQ(layout.FullRows(), 20);
        layout.ScrollToViewLine(c.requestedTop);
        EXPECT_EQ(layout.TopViewLine(), c.top);
        const CPaneRows rows = layout.VisibleRows();
        EXPECT_EQ(rows.first, c.top);
        EXPECT_EQ(rows.end, c.visibleEnd);
        EXPECT_EQ(layout.RowY(c.top), CPaneLayout::Inset);
        EXPECT_EQ(layout.RowY(rows.end - 1), CPaneLayout::Inset + 18.0 * double(rows.end - 1 - c.top));
        EXPECT_EQ(layout.RowY(rows.end), CPaneLayout::NoRow);
        EXPECT_EQ(layout.RowY(c.top - 1), CPaneLayout::NoRow);
        // The vertical adjustment holds view lines: exact in a double up to 2^53.
        const CPaneRange v = layout.VerticalRange();
        EXPECT_EQ(v.upper, double(c.viewLines));
        EXPECT_EQ(v.value, double(c.top));
        EXPECT_LE(v.value + v.page, v.upper);
        // The gutter leaves less than 600 px of the 640 for text, so 8000 px of content scrolls
        // sideways and the wrapped cases' 0 does not.
        EXPECT_EQ(layout.HorizontalRange().upper > layout.HorizontalRange().page, c.contentWidth > 600);
    }
}

TEST(PaneLayout, GutterWidthByDigits)
{
    struct CCase {
        int64_t largest;
        int32_t grouping;
        // Digits plus group separators, at least 3: 100000000 has 9 digits, and grouping by 3 adds
        // two separators for 11.
        int32_t columns;
    } cases[] = {
        {0, 0, 3},          {1, 0, 3},           {999, 0, 3},        {1000, 0, 4},
        {99999, 0, 5},      {HundredMillion, 0, 9}, {HundredMillion, 3, 11},
        {INT64_MAX, 0, 19}, {1000, 3, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.largest) + " grouping " + std::to_string(c.grouping));
        CLineNumberFormat format;
        format.grouping = c.grouping;
        const int32_t columns = OVGutterColumns(c.largest, format);
        EXPECT_EQ(columns, c.columns);
        CPaneLayout layout;
        layout.SetMetrics(8, 18);
        layout.SetSize(400, 300);
        layout.SetGutter(true, columns);
        // One cell more than the columns: 3 columns of 8 px give 32 px.
        EXPECT_EQ(layout.GutterWidth(), 8.0 * (c.columns + 1));
        EXPECT_EQ(layout.TextLeft(), layout.GutterWidth() + CPaneLayout::Inset);
        layout.SetGutter(false, columns);
        EXPECT_EQ(layout.GutterWidth(), 0);
    }
}

TEST(PaneLayout, ScrollRoundTripThroughTheAdjustments)
{
    // What the toolkit hands back from an adjustment's value must land on the same scroll.
    CPaneLayout layout = MakeLayout(HundredMillion, 300, 1e6);
    // 300 px hold 16 full rows, so 99999984 is the last reachable top and the final request is
    // clamped to it.
    for (int64_t top : {int64_t(0), int64_t(1), int64_t(12345678), int64_t(99999984), HundredMillion - 1}) {
        SCOPED_TRACE(top);
        layout.ScrollToViewLine(top);
        const CPaneRange v = layout.VerticalRange();
        CPaneLayout other = MakeLayout(HundredMillion, 300, 1e6);
        other.ScrollToViewLine(int64_t(v.value));
        EXPECT_EQ(other.TopViewLine(), layout.TopViewLine());
        // One pixel below the row's upper edge must still map back to that row.
        EXPECT_EQ(layout.ViewLineAtY(layout.RowY(layout.TopViewLine()) + 1), layout.TopViewLine());
    }
    // 2e6 lies beyond the content width of 1e6 and exercises the clamp.
    for (double x : {0.0, 7.5, 123456.0, 2e6}) {
        SCOPED_TRACE(x);
        layout.SetScrollX(x);
        EXPECT_LE(layout.ScrollX(), layout.MaxScrollX());
        EXPECT_EQ(layout.DeviceX(layout.WidgetX(100)), 100);
        const CPaneRange h = layout.HorizontalRange();
        EXPECT_LE(h.value + h.page, h.upper);
        CPaneLayout other = MakeLayout(HundredMillion, 300, 1e6);
        other.SetScrollX(h.value);
        EXPECT_EQ(other.ScrollX(), layout.ScrollX());
    }
}

TEST(PaneLayout, EnsureVisibleScrollsTheLeast)
{
    CPaneLayout layout = MakeLayout(1000, 4 + 18 * 10 + 4, 5000);
    ASSERT_EQ(layout.FullRows(), 10);
    // Row 9 is the last of the 10 full rows, so nothing moves and the result is false.
    EXPECT_FALSE(layout.EnsureRowVisible(9));
    EXPECT_TRUE(layout.EnsureRowVisible(10));
    EXPECT_EQ(layout.TopViewLine(), 1);
    EXPECT_TRUE(layout.EnsureRowVisible(0));
    EXPECT_EQ(layout.TopViewLine(), 0);
    // Past the end, the row is clamped and the top stops at 1000 - 10 = 990.
    EXPECT_TRUE(layout.EnsureRowVisible(5000));
    EXPECT_EQ(layout.TopViewLine(), 990);
    EXPECT_TRUE(layout.EnsureXVisible(3000, 3008));
    // Scrolling right stops once the right edge, 3008, touches the end of the text area; scrolling
    // back left aligns the left edge instead.
    EXPECT_EQ(layout.ScrollX() + layout.TextWidth(), 3008);
    EXPECT_TRUE(layout.EnsureXVisible(10, 18));
    EXPECT_EQ(layout.ScrollX(), 10);
    // Above and below the text: the lines just outside, for autoscroll; clamped to the document.
    layout.ScrollToViewLine(0);
    EXPECT_EQ(layout.ViewLineAtY(-30), 0);
    layout.ScrollToViewLine(500);
    // Rounds down, not toward zero: -30 is between one and two rows above the text, so the answer
    // is 500 - 2.
    EXPECT_EQ(layout.ViewLineAtY(-30), 498);
    EXPECT_EQ(layout.ViewLineAtY(1e9), 999);
}

TEST(PaneLayout, TinyAndEmpty)
{
    CPaneLayout layout;
    layout.SetMetrics(0, 0);
    layout.SetSize(0, 0);
    layout.SetViewLineCount(0);
    // Zero metrics and size still count as one row, and an empty document still shows one.
    EXPECT_EQ(layout.FullRows(), 1);
    EXPECT_EQ(layout.MaxTopViewLine(), 0);
    EXPECT_EQ(layout.VisibleRows().end, 1);
    EXPECT_EQ(layout.TextWidth(), 0);
    // False because the scroll is clamped and does not change.
    EXPECT_FALSE(layout.SetScrollX(50));
}

}  // namespace
