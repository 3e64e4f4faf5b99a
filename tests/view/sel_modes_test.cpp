// The keyboard selection modes (character, line, box) with keep mode and the
// multi-selection, selecting a line or a view row, and swapping the selection's ends.

#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Sets "host.enableMultiSel" for one test and puts it back.
class CMultiSel {
public:
    // The old value is taken in the initializer list, before the body overwrites the global, so
    // the destructor can put it back even when a failed ASSERT leaves the test early. The object
    // must live as long as the commands that are to see the setting.
    explicit CMultiSel(bool on) : m_bSaved(g_HostSettings.m_bEnableMultiSel) { g_HostSettings.m_bEnableMultiSel = on; }
    ~CMultiSel() { g_HostSettings.m_bEnableMultiSel = m_bSaved; }

private:
    bool m_bSaved;
};

// Compares the coordinates separately, so a failure shows which of them is off. The reported line
// is the one in here, which is why `what` has to name the position checked.
void ExpectPos(CPointU got, CPointU want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
}

class SelModes : public ::testing::Test {
protected:
    void SetUp() override { doc.Fill({10, 4, 0, 12, 7, 9}); }
    void Caret(CPointU pos) { pane.hooks.SetLogicalCaret(pos, false); }
    // Writes the selection straight into the pane's data, with the caret at its end `to`. The
    // keyboard mode, the box and line flags and the selected view rows stay as they were, so a
    // test that depends on them sets them itself.
    void Select(CPointU from, CPointU to)
    {
        pane.data.m_ptSelStart = from;
        pane.data.m_ptSelEnd = to;
        pane.data.m_bSel = 1;
        Caret(to);
    }
    // Must stay declared before the pane, which is built from it: members are constructed in the
    // order of declaration and destroyed in reverse.
    CViewDoc doc;
    CTestPane pane{doc};
};

// The moves of m_nSelMode under the character, line and box commands.
TEST_F(SelModes, ModeTable)
{
    struct CASE {
        const char* name;
        bool multi;
        uint8_t mode;
        bool sel;
        char command;  ///< c character, l line, b box
        uint8_t after;
    };
    const CASE cases[] = {
        {"char_from_0_without_sel", true, 0, false, 'c', 1},
        {"char_from_0_with_sel", true, 0, true, 'c', 2},
        {"char_from_1_with_sel_merges_into_keep", true, 1, true, 'c', 2},
        {"char_from_1_without_sel", true, 1, false, 'c', 0},
        {"char_from_2_starts_new_entry", true, 2, true, 'c', 1},
        {"char_off_from_1_deselects", false, 1, true, 'c', 0},
        {"char_off_from_0_with_sel", false, 0, true, 'c', 1},
        {"line_from_0", true, 0, false, 'l', 1},
        {"line_from_1_merges", true, 1, true, 'l', 2},
        {"line_from_2", true, 2, true, 'l', 1},
        {"line_off_from_1", false, 1, true, 'l', 1},
        {"box_from_0", true, 0, false, 'b', 1},
        {"box_from_1", true, 1, true, 'b', 0},
        {"box_from_2", true, 2, true, 'b', 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CMultiSel multi(c.multi);
        // One pane serves all rows, so the selection left by the row before has to go first.
        pane.hooks.EditDeselect();
        Caret({2, 3});
        // The selection ends where the caret already is, so rows with and without a selection run
        // their command from the same caret {2, 3}.
        if (c.sel)
            Select({1, 0}, {2, 3});
        // Set after the deselect and the selection, so that nothing done in preparing the row can
        // change the mode the command starts from.
        pane.data.m_nSelMode = c.mode;
        if (c.command == 'c')
            pane.core.SelectCharCore(pane.hooks);
        else if (c.command == 'l')
            pane.core.SelectLineCore(pane.hooks, true);
        else
            pane.core.SelectBoxCore(pane.hooks);
        EXPECT_EQ(pane.data.m_nSelMode, c.after);
    }
}

TEST_F(SelModes, CharWithoutSelectionAnchorsAtTheCaret)
{
    Caret({3, 4});
    // A stale anchor away from the caret: if the command did not move it, the check would find {0,
    // 0} instead of {3, 4}.
    pane.data.m_ptSelStart = {0, 0};
    // Drops the calls recorded while the caret was placed, so that front() is the first one the
    // command makes.
    pane.hooks.m_calls.clear();
    EXPECT_FALSE(pane.core.SelectCharCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {3, 4}, "anchor");
    EXPECT_EQ(pane.hooks.m_calls.front(), "SelTypeChanged");
}

// From keep mode the selection becomes an entry and an empty one starts at the caret.
TEST_F(SelModes, CharFromKeepModeStartsAnotherSelection)
{
    Select({1, 0}, {5, 0});
    pane.data.m_nSelMode = 2;
    Caret({3, 3});
    EXPECT_TRUE(pane.core.SelectCharCore(pane.hooks)) << "there was no array before";
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    // The entry further down the document comes first, so the new one has index 0 although it was
    // added last.
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe({Sel(3, 3, 3, 3), MakeSel({1, 0}, {5, 0}, {5, 0})}));
    EXPECT_EQ(pane.data.m_iCurSel, 0);
    ExpectPos(pane.data.m_ptSelStart, {3, 3}, "anchor at the caret");
    EXPECT_EQ(pane.data.m_nSelMode, 1);
}

TEST_F(SelModes, BoxInCellModeSetsNoBoxFlag)
{
    CTestModes modes;
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_bCsvCellMode = 1;
    // A marker value: the command in cell mode must leave it at 7, while the real box selection
    // further down resets it to -1 together with setting the box flag.
    pane.data.m_nRememberedX = 7;
    EXPECT_FALSE(pane.core.SelectBoxCore(pane.hooks));
    EXPECT_EQ(pane.data.m_nSelMode, 1);
    EXPECT_FALSE(pane.data.m_bBox);
    EXPECT_EQ(pane.data.m_nRememberedX, 7);
    doc.m_bCsvCellMode = 0;
    doc.m_nCsvMode = 0;
    pane.hooks.EditDeselect();
    EXPECT_FALSE(pane.core.SelectBoxCore(pane.hooks));
    EXPECT_TRUE(pane.data.m_bBox);
    EXPECT_EQ(pane.data.m_nRememberedX, -1);
}

TEST_F(SelModes, LineSelectsTheCaretsLine)
{
    Caret({2, 3});
    pane.core.SelectLineCore(pane.hooks, true);
    ExpectPos(pane.data.m_ptSelStart, {0, 3}, "start");
    // The end is column 0 of the next line, so the line break is selected too. The view rows still
    // name row 3 alone, not the row the end lies on.
    ExpectPos(pane.data.m_ptSelEnd, {0, 4}, "end");
    EXPECT_TRUE(pane.data.m_bLine);
    EXPECT_TRUE(pane.data.m_bSel);
    EXPECT_EQ(pane.data.m_nLineSelView1, 3);
    EXPECT_EQ(pane.data.m_nLineSelView2, 3);
}

// On the last line the end is limited to the document, not a line past it.
TEST_F(SelModes, LineOnTheLastLineEndsAtTheDocumentEnd)
{
    Caret({2, 5});
    pane.core.SelectLineCore(pane.hooks, true);
    ExpectPos(pane.data.m_ptSelStart, {0, 5}, "start");
    ExpectPos(pane.data.m_ptSelEnd, {9, 5}, "end");
    EXPECT_EQ(pane.data.m_nLineSelView1, 5);
    EXPECT_EQ(pane.data.m_nLineSelView2, 5);
}

// With a multi-selection, a line that does not overlap is added; one that does leaves
// only the caret's line selected.
TEST_F(SelModes, LineJoinsOrReplacesTheMultiSelection)
{
    Select({1, 0}, {3, 0});
    Caret({2, 4});
    pane.data.m_nSelMode = 2;
    pane.core.SelectLineCore(pane.hooks, true);
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe({Sel(0, 4, 0, 5), MakeSel({1, 0}, {3, 0}, {3, 0})}));
    EXPECT_EQ(pane.hooks.m_calls.back(), "CaretMoved");

    pane.hooks.EditDeselect();
    Select({1, 3}, {6, 4});
    pane.data.m_nSelMode = 2;
    pane.core.SelectLineCore(pane.hooks, true);
    EXPECT_EQ(pane.data.m_pSelArray, nullptr) << "the overlap deselected everything";
    ExpectPos(pane.data.m_ptSelStart, {0, 4}, "start");
    ExpectPos(pane.data.m_ptSelEnd, {0, 5}, "end");
    EXPECT_EQ(pane.data.m_nSelMode, 1);
}

TEST(SelModesWrapped, ViewRowOfAWrappedLine)
{
    CViewDoc doc;
    doc.m_nFixedWrapWidth = 10;
    doc.m_byWrapMode = 2;
    doc.m_bCheckChars = true;
    doc.AppendLines({u"abcdefghijklmnopqrstuvwxy", u"short"});
    doc.ReCalcPos(true, 0, -1, false);
    ASSERT_EQ(doc.GetViewLineCount(), 4) << "the first line wraps into three rows";
    CTestPane pane{doc};
    pane.hooks.SetLogicalCaret({12, 0}, false);
    ASSERT_EQ(pane.data.m_ptViewCaret.y, 1);
    pane.core.SelectLineCore(pane.hooks, false);
    ExpectPos(pane.data.m_ptSelStart, {10, 0}, "row start");
    ExpectPos(pane.data.m_ptSelEnd, {20, 0}, "next row start");
    EXPECT_EQ(pane.data.m_nLineSelView1, 1);
    EXPECT_EQ(pane.data.m_nLineSelView2, 1);

    pane.hooks.EditDeselect();
    pane.core.SelectLineCore(pane.hooks, true);
    ExpectPos(pane.data.m_ptSelStart, {0, 0}, "logical line start");
    ExpectPos(pane.data.m_ptSelEnd, {0, 1}, "logical line end");
    EXPECT_EQ(pane.data.m_nLineSelView1, 0);
    EXPECT_EQ(pane.data.m_nLineSelView2, 2) << "every row of the line";
}

// In cell mode outside editing the row of cells is selected with the caret in its first
// cell, and a keyboard mode comes back as 1.
TEST(SelModesCells, RowOfCellsOutsideEditing)
{
    // Declared before the document, which keeps the number of a mode added here, and so destroyed
    // after it.
    CTestModes modes;
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,bb,c", u"dd,e,ff"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_bCsvCellMode = 1;
    CTestPane pane{doc};
    pane.data.m_nSelMode = 2;
    pane.core.SelectLineSubCore(pane.hooks, {4, 1}, true);
    // The first jump asks for the largest 32-bit column and ends in the row's last cell, index 2,
    // which becomes the anchor; the second goes back to cell 0. The order decides which end the
    // caret is left in.
    EXPECT_EQ(pane.hooks.CallsOf("JumpToCell"),
              (std::vector<std::string>{"JumpToCell (2147483647,1) 1 0", "JumpToCell (0,1) 0 0"}));
    ExpectPos(pane.data.m_ptCellAnchor, {2, 1}, "anchor in the row's last cell");
    ExpectPos(pane.data.m_ptCell, {0, 1}, "current cell first");
    ExpectPos(pane.data.m_ptLogicalCaret, {0, 1}, "caret");
    EXPECT_EQ(pane.data.m_nSelMode, 1);
    EXPECT_TRUE(pane.data.m_bLine);
    EXPECT_EQ(pane.data.m_nLineSelView1, 1);
    EXPECT_EQ(pane.data.m_nLineSelView2, 1);

    // While a cell is edited only that cell's part of the line is selected.
    pane.data.m_bCellEdit = 1;
    pane.hooks.m_calls.clear();
    pane.core.SelectLineSubCore(pane.hooks, {4, 1}, true);
    // In "dd,e,ff" the cell "e" covers columns 3 to 4, and the position {4, 1} passed in is its
    // end.
    ExpectPos(pane.data.m_ptSelStart, {3, 1}, "cell start");
    ExpectPos(pane.data.m_ptSelEnd, {4, 1}, "cell end");
    pane.data.m_bCellEdit = 0;
    doc.m_nCsvMode = 0;
    doc.m_bCsvCellMode = 0;
}

TEST_F(SelModes, SwitchPlainSelectionTwiceRestoresIt)
{
    EXPECT_FALSE(pane.core.SwitchSelectionEndsCore(pane.hooks)) << "no selection";
    Select({2, 1}, {5, 4});
    pane.data.m_nLineSelView1 = 1;
    pane.data.m_nLineSelView2 = 4;
    EXPECT_TRUE(pane.core.SwitchSelectionEndsCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {5, 4}, "anchor");
    ExpectPos(pane.data.m_ptSelEnd, {2, 1}, "end");
    ExpectPos(pane.data.m_ptLogicalCaret, {2, 1}, "caret");
    EXPECT_EQ(pane.data.m_nLineSelView1, 4);
    // The remembered column follows the caret to its new place, column 2.
    EXPECT_EQ(pane.data.m_nRememberedX, 2);
    EXPECT_TRUE(pane.core.SwitchSelectionEndsCore(pane.hooks));
    ExpectPos(pane.data.m_ptSelStart, {2, 1}, "anchor back");
    ExpectPos(pane.data.m_ptSelEnd, {5, 4}, "end back");
    ExpectPos(pane.data.m_ptLogicalCaret, {5, 4}, "caret back");
    EXPECT_EQ(pane.data.m_nLineSelView1, 1);
    EXPECT_EQ(pane.data.m_nLineSelView2, 4);
}

// The first entry decides for all: with its caret at its end every caret goes to its
// entry's start, also those already there.
TEST_F(SelModes, SwitchMultiSelectionMovesEveryCaret)
{
    // The third position of an entry is its caret. The first and third have it at their end, the
    // second at its start, so the entries disagree before the swap.
    pane.data.m_pSelArray = new std::vector<CSel>{MakeSel({1, 4}, {6, 4}, {6, 4}), MakeSel({2, 1}, {3, 3}, {2, 1}),
                                                  MakeSel({0, 0}, {5, 0}, {5, 0})};
    pane.data.m_bSel = 1;
    // Matches the caret of the second entry, which makes that entry the one the pane's own anchor
    // and end are taken from.
    Caret({2, 1});
    EXPECT_TRUE(pane.core.SwitchSelectionEndsCore(pane.hooks));
    // Refers to the pane's own array, so the check after the second swap reads the new state; this
    // relies on the command changing the entries in place.
    const std::vector<CSel>& sels = *pane.data.m_pSelArray;
    EXPECT_EQ(Describe(sels), Describe({MakeSel({1, 4}, {6, 4}, {1, 4}), MakeSel({2, 1}, {3, 3}, {2, 1}),
                                         MakeSel({0, 0}, {5, 0}, {0, 0})}));
    ExpectPos(pane.data.m_ptSelStart, {3, 3}, "anchor: the entry at the caret, opposite its caret");
    ExpectPos(pane.data.m_ptSelEnd, {2, 1}, "end: its caret");

    // The first entry's caret is now at its start, {1, 4}, so this swap sends the carets to the
    // ends. With the box flag set, the pane's anchor and end come from the outermost entries
    // instead of the one at the caret.
    pane.data.m_bBox = 1;
    EXPECT_TRUE(pane.core.SwitchSelectionEndsCore(pane.hooks));
    EXPECT_EQ(Describe(sels), Describe({MakeSel({1, 4}, {6, 4}, {6, 4}), MakeSel({2, 1}, {3, 3}, {3, 3}),
                                         MakeSel({0, 0}, {5, 0}, {5, 0})}));
    ExpectPos(pane.data.m_ptSelStart, {0, 0}, "box anchor: the top entry's other end");
    ExpectPos(pane.data.m_ptSelEnd, {6, 4}, "box end: the bottom entry's caret");
    ExpectPos(pane.data.m_ptLogicalCaret, {6, 4}, "caret");
}

}  // namespace
