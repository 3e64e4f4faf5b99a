// Mouse and selection commands of the pane object over a real document object: clicks
// beyond the line end, on wide characters and line ends, Shift-clicks, drags, word clicks,
// added carets, positions by type, vertical selections, and the hit test against its
// inverse at every cluster boundary in fixed and proportional metrics, wrapped and not.
#include "core/document/layout/char_cluster.h"
#include "tests/support/view/charset_setups.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a pane over an in-memory document through its click, drag, caret and hit-test calls, then
// checks the caret, the selection data and the calls logged by the window. Each test sets options
// and metrics first, loads the lines next and builds the pane last. Positions are {x, y} pairs, x
// being an index in the line or a column and y the line or row. Tests that add carets change the
// global host settings, so they declare a settings guard before touching them.
constexpr int32_t InvalidArg = int32_t(0x80070057u);

TEST(BasicViewMouse, ClickBeyondTheLineEnd)
{
    for (bool virtualSpace : {false, true}) {
        SCOPED_TRACE(virtualSpace);
        CPaneDoc doc;
        doc.Config().m_CustomizeInfo.m_bVirtualSpace = virtualSpace;
        doc.Load({u"abc", u"defgh"});
        CTestPaneView pane(doc);
        // Column 9 lies past the three characters of "abc": with virtual space the caret stays at
        // 9, without it the caret is pulled back to 3.
        pane.view.ClickAt({9, 0}, false, false);
        EXPECT_EQ(PosText(pane.Caret()), virtualSpace ? "(9,0)" : "(3,0)");
        EXPECT_FALSE(pane.data().m_bSel);
        EXPECT_EQ(pane.window.m_calls.back(), "OnCaretMoved 1");
        EXPECT_EQ(PosText(pane.view.LimitClickLogical({2, 7})), "(5,1)") << "a line below the end is clamped";
    }
}

TEST(BasicViewMouse, HitTestOnWideCharactersAndLineEnds)
{
    CPaneDoc doc;
    SetFixedPitchMetrics(doc.m_CharsetInfo, 0, 8, 16);
    doc.Load({u"a\u3042b", u"xy"});
    CTestPaneView pane(doc);
    // x is in columns, not pixels. The wide character covers columns 1 to 3, so its midpoint is 2:
    // 1.2 goes to its front, index 1, and 2.2 to its back, index 2. Rows outside the document are
    // clamped to the first or last one.
    struct CCase {
        double x;
        int64_t row;
        const char* pos;
    } cases[] = {
        {0.4, 0, "(0,0)"},  {0.6, 0, "(1,0)"},  {1.2, 0, "(1,0)"},  {2.2, 0, "(2,0)"},
        {3.9, 0, "(3,0)"},  {50, 0, "(3,0)"},   {-5, 0, "(0,0)"},   {50, 1, "(2,1)"},
        {1.0, 9, "(1,1)"},  {1.0, -3, "(1,0)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.row));
        EXPECT_EQ(PosText(pane.view.HitTest(c.x, c.row, nullptr)), c.pos);
    }
}

TEST(BasicViewMouse, ShiftClickAnchorsAtTheOldCaret)
{
    CPaneDoc doc;
    doc.Load({u"abcdef"});
    CTestPaneView pane(doc);
    pane.view.ClickAt({1, 0}, false, false);
    pane.view.ClickAt({4, 0}, false, true);
    EXPECT_EQ(pane.data().m_bSel, 1);
    EXPECT_EQ(PosText(pane.data().m_ptSelStart), "(1,0)");
    EXPECT_EQ(PosText(pane.data().m_ptSelEnd), "(4,0)");
    EXPECT_EQ(PosText(pane.Caret()), "(4,0)");
    // The anchor stays at 1 while Shift-clicks move the other end, so this click makes both ends
    // equal and the selection flag must drop to 0.
    pane.view.ClickAt({1, 0}, false, true);
    EXPECT_EQ(pane.data().m_bSel, 0) << "a Shift-click at the anchor leaves no selection";
}

TEST(BasicViewMouse, DragExtendsButNotAMultiSelection)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"abcdef", u"ghijkl"});
    CTestPaneView pane(doc);
    pane.view.ClickAt({2, 0}, false, false);
    pane.view.DragTo({3, 1}, false, false);
    EXPECT_EQ(pane.data().m_bSel, 1);
    EXPECT_EQ(PosText(pane.data().m_ptSelStart), "(2,0)");
    EXPECT_EQ(PosText(pane.Caret()), "(3,1)");

    pane.view.ClickAt({0, 0}, false, false);
    pane.view.AddCaretAt({4, 1});
    // Without the caret array the drag below would be an ordinary one and the test would check the
    // wrong case.
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    const CPointU caret = pane.Caret();
    // Empties the log so that the last check sees only calls caused by the drag.
    pane.window.Clear();
    pane.view.DragTo({1, 0}, false, false);
    EXPECT_EQ(PosText(pane.Caret()), PosText(caret));
    EXPECT_TRUE(pane.window.m_calls.empty());
}

TEST(BasicViewMouse, WordClick)
{
    CPaneDoc doc;
    doc.Load({u"one two", u""});
    CTestPaneView pane(doc);
    // Index 5 is the "w" of "two", which spans 4 to 7; the caret lands at the word's end, not at
    // the clicked index.
    pane.view.SelectWordAt({5, 0}, 4);
    EXPECT_EQ(pane.data().m_bSel, 1);
    EXPECT_EQ(pane.data().m_bWordSel, 1);
    EXPECT_EQ(PosText(pane.data().m_ptWordStart), "(4,0)");
    EXPECT_EQ(PosText(pane.data().m_ptWordEnd), "(7,0)");
    EXPECT_EQ(PosText(pane.Caret()), "(7,0)");
    // The earlier word selection must go and the caret must still move to the clicked line, though
    // there is no word to select.
    pane.view.SelectWordAt({0, 1}, 4);
    EXPECT_EQ(pane.data().m_bSel, 0) << "no word on an empty line";
    EXPECT_EQ(PosText(pane.Caret()), "(0,1)");
}

TEST(BasicViewMouse, CommandClickAddsAndRemovesCarets)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"abcdef", u"ghijkl", u"mnopqr"});
    CTestPaneView pane(doc);
    pane.view.ClickAt({1, 0}, false, false);
    pane.view.AddCaretAt({2, 2});
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    // The caret set by the plain click counts as an entry too, so one added caret gives two.
    EXPECT_EQ(pane.data().m_pSelArray->size(), 2u);
    EXPECT_EQ(pane.data().m_bSel, 1);
    EXPECT_EQ(PosText(pane.Caret()), "(2,2)");
    pane.view.AddCaretAt({2, 2});
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    EXPECT_EQ(pane.data().m_pSelArray->size(), 1u) << "a click on a caret removes it";
    pane.view.AddCaretAt({1, 0});
    // The pointer itself must be null, since an array left empty would still read as a
    // multi-selection.
    EXPECT_EQ(pane.data().m_pSelArray, nullptr) << "removing the last caret ends the multi-selection";
    EXPECT_EQ(pane.data().m_bSel, 0);
}

TEST(BasicViewMouse, PositionsByTypeAndNothingToDo)
{
    CPaneDoc doc;
    doc.Load({u"abc", u"def"});
    CTestPaneView pane(doc);
    // Starts away from (0,0), so a refused call that moved the caret anyway would show.
    pane.view.SetLogicalCaretData({1, 1}, false);
    EXPECT_EQ(pane.view.SetCaretPos(3, {0, 0}, false), InvalidArg);
    EXPECT_EQ(PosText(pane.Caret()), "(1,1)");
    EXPECT_EQ(pane.view.SetAnchorCellPos({0, 0}, false), InvalidArg);
    EXPECT_EQ(pane.view.SetCaretPos(2, {2, 0}, false), 0);
    EXPECT_EQ(PosText(pane.Caret()), "(2,0)");
    // With no selection and no caret array, both calls answer 1, which differs from the 0 of
    // success and from the invalid-argument status.
    EXPECT_EQ(pane.view.ReduceSelArray(true), 1);
    EXPECT_EQ(pane.view.SwitchSelectionEnds(), 1);
}

TEST(BasicViewMouse, SelectAllOfAnEmptyDocumentDoesNothing)
{
    CPaneDoc doc;
    doc.Load({u""});
    CTestPaneView pane(doc);
    pane.view.SelectAll();
    EXPECT_EQ(pane.data().m_bSel, 0);
    EXPECT_TRUE(pane.window.m_calls.empty());
}

TEST(BasicViewMouse, VerticalSelectionLeavesAFinalEmptyLineOut)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bEnableMultiSel = true;
    CPaneDoc doc;
    doc.Load({u"ab", u"cd", u"ef", u""});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 0}, false);
    // The largest int32 count runs far past the document and must stop at its end: of the four
    // lines, the three with text get a caret, each at index 1.
    pane.view.VerticalSelection(0x7FFFFFFF);
    ASSERT_NE(pane.data().m_pSelArray, nullptr);
    EXPECT_EQ(pane.data().m_pSelArray->size(), 3u);
    for (const CSel& s : *pane.data().m_pSelArray)
        EXPECT_EQ(s.m_nCaretPos, 1);
}

// Turns each cluster boundary into a column and row, then hit-tests that spot and expects the same
// position back. Stepping by cluster keeps the probe out of surrogate pairs and combining
// sequences, where no caret position is expected.
TEST(BasicViewMouse, HitTestInvertsLogicalToColumnAtEveryClusterBoundary)
{
    const std::vector<std::u16string> lines = {
        u"plain ascii text that is long enough to wrap at twelve",
        u"wide \u3042\u3044\u3046 chars \u4e00\u4e8c mixed in",
        u"pair \U0001F600 and e\u0301 marks \U00020000 here",
        u"",
        u"\ttab\tstops",
    };
    for (bool proportional : {false, true}) {
        for (int wrap : {0, 12}) {
            SCOPED_TRACE(std::string(proportional ? "proportional" : "fixed") + " wrap " + std::to_string(wrap));
            CPaneDoc doc;
            const double base = 8;
            if (proportional)
                SetProportionalMetrics(doc.m_CharsetInfo, 20261219, 4, base, 16);
            else
                SetFixedPitchMetrics(doc.m_CharsetInfo, 4, 8, 16);
            if (wrap > 0) {
                doc.m_byWrapMode = 2;
                doc.m_nFixedWrapWidth = wrap;
            }
            doc.Load(lines);
            if (wrap > 0) {
                // Proves that lines really were wrapped; otherwise the wrapped passes would only
                // repeat the unwrapped ones.
                ASSERT_GT(doc.GetViewLineCount(), doc.GetLogicalLines());
            }
            CTestPaneView pane(doc);
            int checked = 0;
            for (int64_t y = 0; y < int64_t(lines.size()); ++y) {
                const char16_t* begin = lines[size_t(y)].c_str();
                const char16_t* end = begin + lines[size_t(y)].size();
                // The loop has no condition because the line end is a boundary to check as well;
                // the break comes after that check, so an empty line still gets one.
                for (const char16_t* p = begin;; p = NextCharCluster(p, end)) {
                    const CPointU pos{p - begin, y};
                    int64_t row = -1;
                    const double column = pane.view.LogicalToColumn(pos, false, &row);
                    ASSERT_TRUE(std::isfinite(column));
                    bool rowEnd = true;
                    // The small nudge keeps rounding in the column from landing just before the
                    // boundary. The row comes from the conversion, as a wrapped line covers
                    // several rows.
                    const CPointU back = pane.view.HitTest(column + 0.01, row, &rowEnd);
                    ASSERT_EQ(PosText(back), PosText(pos)) << "column " << column << " row " << row;
                    ++checked;
                    if (p == end)
                        break;
                }
            }
            EXPECT_GT(checked, 100);
        }
    }
}

TEST(BasicViewMouse, UnsetProportionalScaleFallsBackToFixedColumns)
{
    CPaneDoc doc;
    const double base = 8;
    SetProportionalMetrics(doc.m_CharsetInfo, 7, 4, base, 16);
    // Zeroed after the proportional metrics are set, so a conversion that divided by this width
    // would give no finite column. Each character then counts as one column: index 3 is at 3.0,
    // and 3.2 is nearer to 3 than to 4.
    doc.m_CharsetInfo.m_dCellWidth = 0;
    doc.Load({u"abcdef"});
    CTestPaneView pane(doc);
    const double column = pane.view.LogicalToColumn({3, 0}, false, nullptr);
    EXPECT_TRUE(std::isfinite(column));
    EXPECT_EQ(column, 3.0);
    EXPECT_EQ(PosText(pane.view.HitTest(3.2, 0, nullptr)), "(3,0)");
}

}  // namespace
