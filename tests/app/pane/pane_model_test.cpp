// The pane's model over a real pane object: gutter labels of wrapped and unwrapped rows,
// row text cut into runs at the core's x, the window of a long row, and the selection and
// caret rectangles of stream, box and multi-selections; the key table, text for the
// renderer and the private clipboard form.
#include "app/pane/clipboard_data.h"
#include "app/pane/line_numbers.h"
#include "app/pane/pane_geometry.h"
#include "app/commands/keys/key_table.h"
#include "app/pane/pane_keys.h"
#include "app/pane/pane_text.h"
#include "core/runtime/host/core_globals.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the pane's layout, key, text and clipboard functions against literal expected results.
// The layout tests set fixed metrics before loading a CPaneDoc and, where a view is needed, wrap
// it in CTestPaneView; a cell is 8 wide, so an expected x is a column times 8. Narrow and
// RectsText flatten results into short strings, so one comparison covers count, order and values.
// Narrow cuts each unit to a char and so suits only ASCII text.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Writes each rectangle as "[row x+width]", so row 0 at x 16 and width 40 gives "[0 16+40]"; no
// rectangles give an empty string. The casts drop fractions, so a difference below one does not
// show.
std::string RectsText(const std::vector<CPaneRect>& rects)
{
    std::string out;
    for (const CPaneRect& r : rects)
        out += "[" + std::to_string(r.viewLine) + " " + std::to_string(int(r.x)) + "+" + std::to_string(int(r.width)) +
               "]";
    return out;
}

TEST(PaneLineNumbers, GroupedTexts)
{
    // Indexes count from zero and labels from one: 999 becomes 1000 and, grouped by 3, "1 000". A
    // negative index is labelled as the first line, and a grouping of 2 inserts no separator.
    struct CCase {
        int64_t index;
        int32_t grouping;
        char16_t sep;
        const char* text;
    } cases[] = {
        {0, 0, u' ', "1"},          {9, 0, u' ', "10"},          {999, 3, u' ', "1 000"},
        {99, 3, u' ', "100"},       {1233, 3, u',', "1,234"},    {99999999, 4, u'_', "1_0000_0000"},
        {-5, 0, u' ', "1"},         {1000000, 2, u' ', "1000001"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Narrow(OVLineNumberAttributedString(c.index, {c.grouping, c.sep})), c.text);
    }
}

TEST(PaneLineNumbers, ContinuationRowsOfWrappedLinesHaveNoNumber)
{
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    // The second line wraps at 10 columns into three rows, so four lines make six view rows.
    doc.m_byWrapMode = 2;
    doc.m_nFixedWrapWidth = 10;
    doc.Load({u"short", u"abcdefghij klmnopqrst uvwxyz", u"", u"end"});
    ASSERT_GT(doc.GetViewLineCount(), 4);
    // The range may run past the end: only the six existing rows come back. A continuation row
    // keeps its line's index but has an empty text.
    const auto labels = OVGutterLabels(doc, 0, 100, false, {});
    std::string shown;
    for (const CGutterLabel& l : labels)
        shown += "(" + Narrow(l.text) + ":" + std::to_string(l.line) + ")";
    EXPECT_EQ(shown, "(1:0)(2:1)(:1)(:1)(3:2)(4:3)");
    // Numbered by view row, a continuation row gets a number too. The range excludes its end, so 1
    // to 3 gives rows 1 and 2, and row 2 is labelled "3".
    const auto byView = OVGutterLabels(doc, 1, 3, true, {});
    ASSERT_EQ(byView.size(), 2u);
    EXPECT_EQ(Narrow(byView[1].text), "3");
    EXPECT_EQ(OVLargestLineNumber(doc, true), doc.GetViewLineCount());
    EXPECT_EQ(OVLargestLineNumber(doc, false), 4);
}

TEST(PaneGeometry, RowRunsSplitAtTabsAtTheCoresX)
{
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    doc.Load({u"ab\tc\u3042d", u"\t\tx"});
    CTestPaneView pane(doc);
    const CPaneRowText row = OVPaneRowText(pane.view, 0, 0, 640);
    EXPECT_EQ(Narrow(row.text.substr(0, 3)), "ab\t");
    // The tab stops at the configured width; the wide character takes two cells and is a
    // run of its own, so what follows it sits at the core's x whatever the font draws.
    const int tab = doc.GetConfigTabSpace();
    // The tab is unit 2 and belongs to no run. With tab stops T columns apart, c starts at column
    // T, the wide character at T+1 and d at T+3; the row ends at T+4.
    struct CRun {
        int32_t first, count;
        double x;
    } runs[] = {{0, 2, 0}, {3, 1, 8.0 * tab}, {4, 1, 8.0 * (tab + 1)}, {5, 1, 8.0 * (tab + 3)}};
    ASSERT_EQ(row.runs.size(), std::size(runs));
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(row.runs[i].first, runs[i].first);
        EXPECT_EQ(row.runs[i].count, runs[i].count);
        EXPECT_EQ(row.runs[i].x, runs[i].x);
    }
    EXPECT_EQ(row.endX, 8.0 * (tab + 4));
    EXPECT_EQ(OVRowEndX(pane.view, 0), row.endX);
    // A range reaching past the last row is allowed; only the two existing rows count.
    EXPECT_EQ(OVWidestRow(pane.view, 0, 5), std::max(row.endX, OVRowEndX(pane.view, 1)));
    EXPECT_EQ(OVRowEndX(pane.view, 7), 0) << "no such row";
    const CPaneRowText second = OVPaneRowText(pane.view, 1, 0, 640);
    // Leading tabs make no run of their own, they only push x to the second tab stop.
    ASSERT_EQ(second.runs.size(), 1u);
    EXPECT_EQ(second.runs[0].x, 16.0 * tab);
}

TEST(PaneGeometry, ALongRowIsReadOnlyAroundTheVisibleColumns)
{
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    std::u16string line;
    // Tabs and wide characters are scattered through the line so that a unit's index does not give
    // its column.
    for (int i = 0; i < 200000; ++i)
        line.push_back(i % 97 == 5 ? u'\t' : i % 101 == 7 ? u'\u3042' : char16_t(u'a' + i % 26));
    line[150000] = 0xD83D;  // a pair across the window's columns
    line[150001] = 0xDE00;
    doc.Load({line});
    CTestPaneView pane(doc);
    CPaneRowTexts rows;
    // The estimate is one cell per unit, whereas the end computed next comes from the core's
    // column for the last position.
    EXPECT_EQ(OVRowEndX(pane.view, 0), 8.0 * 200000) << "a long row's end is estimated, not walked to";
    const double end = pane.view.LogicalToColumn({200000, 0}, false, nullptr) * 8;
    for (double left : {0.0, 8.0 * 100000, 8.0 * 150000, end - 800}) {
        SCOPED_TRACE(left);
        const CPaneRowText row = OVPaneRowText(pane.view, 0, left, left + 800);
        // The window shows 800 / 8 = 100 columns; the bound leaves room for a margin but fails if
        // the whole line is read.
        EXPECT_LT(row.text.size(), 4000u) << "a window of the line, not the line";
        EXPECT_EQ(row.text, line.substr(size_t(row.textStart), row.text.size()));
        ASSERT_FALSE(row.runs.empty());
        // The text read must cover the window: it starts at or before the left edge and reaches
        // the right edge or the line's end.
        EXPECT_LE(row.runs.front().x, left);
        EXPECT_GE(row.endX, std::min(left + 800, end));
        // Measured from the first unit read, every run sits where the core puts it.
        for (const CPaneRun& run : row.runs) {
            SCOPED_TRACE(run.first);
            EXPECT_EQ(run.x, OVPaneDevX(pane.view, {row.textStart + run.first, 0}, false, nullptr));
        }
        // Kept between frames while the visible columns stay inside what was read.
        const CPaneRowText kept = rows.Row(pane.view, 0, 1, left, left + 800);
        EXPECT_EQ(kept.textStart, row.textStart);
        // Ten columns sideways stay inside the text already read, so its start must not move; 5000
        // columns leave it and force a new read.
        EXPECT_EQ(rows.Row(pane.view, 0, 1, left + 80, left + 880).textStart, row.textStart);
        EXPECT_NE(rows.Row(pane.view, 0, 1, left + 8.0 * 5000, left + 8.0 * 5100).textStart, row.textStart);
    }
}

TEST(PaneGeometry, SelectionAndCaretRectangles)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    doc.Load({u"abcdef", u"ghijkl", u"mnopqr", u"stu"});
    CTestPaneView pane(doc);

    // Row 0 is selected from column 2 to 6, four cells plus one for the line end: x 16, width 5 *
    // 8 = 40. Row 1 is whole, 7 * 8 = 56, and row 2 stops at the caret, 3 * 8 = 24.
    pane.view.ClickAt({2, 0}, false, false);
    pane.view.DragTo({3, 2}, false, false);
    EXPECT_EQ(RectsText(OVSelectionRects(pane.view, 0, 4)), "[0 16+40][1 0+56][2 0+24]")
        << "a stream shows the line ends it covers as one column";
    EXPECT_EQ(RectsText(OVSelectionRects(pane.view, 1, 2)), "[1 0+56]");
    EXPECT_EQ(RectsText(OVCaretRects(pane.view, 0, 4)), "[2 24+2]");
    // The caret is on row 2, outside the half-open range 0 to 2, so nothing is returned.
    EXPECT_EQ(RectsText(OVCaretRects(pane.view, 0, 2)), "");

    // A box covers the same columns 1 to 4 on each row and adds no cell for line ends.
    pane.view.ClickAt({1, 0}, false, false);
    pane.view.DragTo({4, 2}, false, true);
    ASSERT_TRUE(pane.data().m_bBox);
    EXPECT_EQ(RectsText(OVSelectionRects(pane.view, 0, 4)), "[0 8+24][1 8+24][2 8+24]");

    // A plain click drops the box first. Two carets without selected text then give two caret
    // rectangles and no selection rectangle.
    pane.view.ClickAt({1, 0}, false, false);
    pane.view.AddCaretAt({2, 3});
    EXPECT_EQ(RectsText(OVCaretRects(pane.view, 0, 4)), "[3 16+2][0 8+2]") << "bottom-most first";
    EXPECT_EQ(RectsText(OVSelectionRects(pane.view, 0, 4)), "");
    pane.view.ClickAt({0, 0}, false, false);
    EXPECT_EQ(RectsText(OVSelectionRects(pane.view, 0, 4)), "");
}

// While a filter hides every line the caret waits at the top and is not drawn; once its
// line shows it is drawn again.
TEST(PaneGeometry, NoCaretIsDrawnOnAHiddenLine)
{
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    doc.Load({u"abc", u"def"});
    CTestPaneView pane(doc);
    SetFilterInForce(doc, true);
    // The hidden flags are set by hand, and AfterFilter must follow them, since it places the
    // caret by what is hidden.
    for (int y = 0; y < 2; ++y)
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    pane.view.AfterFilter();
    EXPECT_EQ(pane.Caret().y, 0);
    EXPECT_EQ(RectsText(OVCaretRects(pane.view, 0, 2)), "") << "every line hidden";
    // AfterFilter is not called again: the caret rectangle follows the line's current flag.
    doc.RecordAt(0)->m_byFlags &= ~LINE_HIDDEN;
    EXPECT_EQ(RectsText(OVCaretRects(pane.view, 0, 2)), "[0 0+2]");
    SetFilterInForce(doc, false);
}

// The keys of the old fallback table go through the key map or the native keys now: their
// cases are in tests/app/commands/keyboard/keyboard_test.cpp. Here: every native key the
// pane acts on is a move or one of its commands, and the commands are registered once.
TEST(PaneKeys, NativeKeysAreMovesOrPaneCommands)
{
    size_t acted = 0;
    for (const auto& [key, command] : OVKeyTableNativeKeys()) {
        SCOPED_TRACE(std::string(command));
        const CPaneKeyAction a = OVPaneKeyAction(key);
        if (a.kind == CPaneKeyAction::MoveKey) {
            EXPECT_EQ(a.code, OVPaneMoveNumber(command));
        } else if (a.kind == CPaneKeyAction::Command) {
            EXPECT_EQ(a.command, command);
            EXPECT_NE(OVPaneCommandId(a.command), 0u) << "every command of the table is a pane command";
        }
        acted += a.kind != CPaneKeyAction::None;
    }
    // The loop checks nothing for a key without an action, so this lower bound keeps a table of
    // such keys from passing.
    EXPECT_GE(acted, 38u) << "all natives but the word deletions act";
    EXPECT_EQ(OVPaneKeyAction(u"\r").kind, CPaneKeyAction::TypeUnit);
    EXPECT_EQ(OVPaneKeyAction(u"a").kind, CPaneKeyAction::None);
    // Zero means no such move or command: ID_TAB is no move, and an unknown name has no command
    // id.
    EXPECT_EQ(OVPaneMoveNumber("ID_LEFT_WORD"), ov::ID_LEFT_WORD);
    EXPECT_EQ(OVPaneMoveNumber("ID_TAB"), 0u);
    EXPECT_EQ(OVPaneCommandId("ID_HOME"), ov::ID_HOME);
    EXPECT_EQ(OVPaneCommandId("ID_ESCAPE"), 4187u);
    EXPECT_EQ(OVPaneCommandId("ID_NONE_SUCH"), 0u);

    std::vector<std::string> names;
    // The installed state outlives the call, so the first result is true only if nothing in this
    // process installed the commands earlier. A repeat returns false without calling back.
    const bool first = OVInstallPaneKeyCommands([&](std::string_view name, uint32_t) { names.emplace_back(name); });
    EXPECT_TRUE(first);
    EXPECT_EQ(names.size(), OVPaneKeyCommands().size());
    EXPECT_FALSE(OVInstallPaneKeyCommands([&](std::string_view, uint32_t) { ADD_FAILURE(); })) << "once only";
}

TEST(PaneText, RendererGetsValidUtf8)
{
    // There is one offset per UTF-16 unit plus one for the end. Both units of a pair share an
    // offset, and a lone surrogate becomes the three bytes of U+FFFD: two highs and a low give 0,
    // 3, 3, 7. Controls other than the tab become visible symbols.
    struct CCase {
        const char* name;
        std::u16string text;
        std::string utf8;
        std::vector<uint32_t> offsets;
    } cases[] = {
        {"ascii", u"ab", "ab", {0, 1, 2}},
        {"nul_and_controls", std::u16string(u"a\0b\x1b\x7f", 5), "a\xE2\x90\x80" "b\xE2\x90\x9B\xE2\x90\xA1",
         {0, 1, 4, 5, 8, 11}},
        {"pair", u"\U0001F600x", "\xF0\x9F\x98\x80x", {0, 0, 4, 5}},
        {"lone_high_at_end", u"a\xD83D", "a\xEF\xBF\xBD", {0, 1, 4}},
        {"lone_low", u"\xDE00z", "\xEF\xBF\xBDz", {0, 3, 4}},
        {"two_highs", u"\xD83D\xD83D\xDE00", "\xEF\xBF\xBD\xF0\x9F\x98\x80", {0, 3, 3, 7}},
        {"tab_kept", u"\t", "\t", {0, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The text already in the string must survive, and the offsets count from where the
        // appended part begins.
        std::string out = "pre";
        std::vector<uint32_t> offsets;
        OVRenderText(c.text, out, &offsets);
        EXPECT_EQ(out, "pre" + c.utf8);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(PaneClipboard, PrivateFormRoundTripAndRefusals)
{
    // The explicit length keeps the embedded NUL. The lone surrogate must come back unchanged,
    // unlike in text for the renderer.
    const std::u16string text(u"a\0\xD800z\r\n", 6);
    for (uint32_t kind : {1u, 3u, 6u}) {
        std::u16string back;
        uint32_t backKind = 0;
        ASSERT_TRUE(OVDecodePaneClip(OVEncodePaneClip(text, kind), back, backKind));
        EXPECT_EQ(back, text);
        EXPECT_EQ(backKind, kind);
    }
    std::u16string keep = u"keep";
    uint32_t keepKind = 9;
    const std::string good = OVEncodePaneClip(u"xy", 3);
    // Refused are empty input, a bare head, a missing last byte, another head, and kinds 0 and 7,
    // just outside the accepted range. A refusal leaves both outputs untouched.
    for (const std::string& bad : {std::string(), std::string("OVT1"), good.substr(0, good.size() - 1),
                                   "OVT2" + good.substr(4), OVEncodePaneClip(u"x", 0), OVEncodePaneClip(u"x", 7)}) {
        EXPECT_FALSE(OVDecodePaneClip(bad, keep, keepKind));
        EXPECT_EQ(keep, u"keep");
        EXPECT_EQ(keepKind, 9u);
    }
    const int64_t saved = g_nMaxMemoryTotal;
    // The argument counts double against the limit: 500 gives exactly 1000 and passes, 501 gives
    // 1002. A limit of zero means none. EXPECT checks do not return early, so the saved value is
    // put back even after a failure.
    g_nMaxMemoryTotal = 1000;
    EXPECT_FALSE(OVClipTooLarge(500));
    EXPECT_TRUE(OVClipTooLarge(501));
    g_nMaxMemoryTotal = 0;
    EXPECT_FALSE(OVClipTooLarge(uint64_t(1) << 40));
    g_nMaxMemoryTotal = saved;
}

}  // namespace
