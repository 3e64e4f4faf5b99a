// Faults of the column commands over hostile cells, each by the road a user takes (the
// pane's command): a refused transpose keeps the column widths; a transpose, a padding or
// an insertion the mode cannot hold (a cell ending in a backslash in escape mode) is
// refused in words and changes nothing, the selection included; columns selected from
// right to left move, combine and go by the Delete key as those selected from left to
// right; Clear Contents and Remove Empty Columns leave the caret inside the line they
// shortened.

#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// With its top bit set this status is negative as an int32_t, so the cases that only need some
// refusal can test for a value below 0.
constexpr int32_t CellNotHeld = int32_t(0xA0000013u);
/// A table the mode cannot write without changing its cells.
constexpr int32_t TableNotHeld = int32_t(0xA0000062u);

// A document and the pane over it, made afresh for each case. The separator is always a comma;
// quoted and escape pick how the mode lets a cell hold one.
struct CFaultPane {
    CFaultPane(const std::vector<std::u16string>& lines, bool quoted, bool escape, std::vector<int32_t> widths)
    {
        doc.Load(lines);
        doc.m_nCsvMode = modes.Add(u",", quoted, escape);
        doc.m_anSepPos = std::move(widths);
    }
    std::vector<std::u16string> Lines()
    {
        // The lines are copied out, so a snapshot taken before a command stays as it was while the
        // document changes.
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out.push_back(doc.GetLineText(y));
        return out;
    }
    bool CaretInsideItsLine()
    {
        // The row is checked before its length is asked for. A caret at x equal to the length,
        // just past the last character, still counts as inside.
        const CPointU c = pane.Caret();
        return c.y >= 0 && c.y < doc.GetLineCount() && c.x <= doc.GetLineLength(c.y, false);
    }

    // The pane is built on doc, so doc must be declared before it: members are made in this order
    // and destroyed in reverse.
    CTestModes modes;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

// One table row: the text to load, the mode's two flags, and the check that selects, runs the
// command and compares. An ASSERT failing inside check leaves only that lambda, so the later cases
// still run.
struct CFaultCase {
    const char* name;
    std::vector<std::u16string> lines;
    bool quoted, escape;
    std::function<void(CFaultPane&)> check;
};

TEST(ColumnCommandsFaults, HostileCellsAreRefusedOrHandledWithoutChangingWhatTheUserSees)
{
    CPaneSettingsGuard settings;
    // Some cases compare the column widths with those they were given, so automatic adjustment
    // must not rewrite them.
    g_HostSettings.m_bAdjustColumnAuto = false;
    const CFaultCase cases[] = {
        {"a transpose refused for an open quote keeps the widths",
         {u"a,b", u"c,\"open", u"d,e", u""},
         true,
         false,
         [](CFaultPane& p) {
             const std::vector<std::u16string> was = p.Lines();
             EXPECT_LT(p.pane.view.Transpose(), 0);
             EXPECT_EQ(p.Lines(), was);
             // These are the widths the loop at the end hands to every pane; the two lists must
             // change together.
             EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{7, 19, 30, 40}));
             EXPECT_FALSE(p.doc.m_bModified);
         }},
        {"a transpose refused after its layout joined the lines of a quote running on keeps the lines apart",
         {u" z,\"\",q\"\"", u"a\"b,\"x,y\",\"x,y\"", u""},
         true,
         false,
         [](CFaultPane& p) {
             const std::vector<std::u16string> was = p.Lines();
             EXPECT_LT(p.pane.view.Transpose(), 0);
             EXPECT_EQ(p.Lines(), was);
             // The text being equal is not enough: joining the lines and parting them again must
             // leave no step behind for Undo or Redo.
             EXPECT_TRUE(p.doc.IsUndoEmpty());
             EXPECT_TRUE(p.doc.IsRedoEmpty());
             EXPECT_FALSE(p.doc.m_bModified);
         }},
        {"a transpose that would join a cell ending in a backslash to the next is refused",
         {u"a,g\\", u"b,h", u""},
         false,
         true,
         [](CFaultPane& p) {
             const std::vector<std::u16string> was = p.Lines();
             // Transposed, the first column "a", "b" would become the line "a,b" and the second
             // "g\,h". There the backslash takes in the comma, so two cells would read as one.
             EXPECT_EQ(p.pane.view.Transpose(), TableNotHeld);
             EXPECT_EQ(p.Lines(), was);
             EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{7, 19, 30, 40}));
             EXPECT_TRUE(p.doc.IsUndoEmpty());
         }},
        {"Make Columns Same does not pad a last cell ending in a backslash, nor any line before it",
         {u"a,b,c", u"d", u"g\\", u""},
         false,
         true,
         [](CFaultPane& p) {
             const std::vector<std::u16string> was = p.Lines();
             // The widest line has three cells, so "g\" would become "g\,," and lose its first
             // separator to the backslash. Line "d" comes earlier and could be padded, so finding
             // it unchanged shows that the refusal comes before any line is left padded.
             EXPECT_EQ(p.pane.view.MakeColumnsSame(), TableNotHeld);
             EXPECT_EQ(p.Lines(), was);
             EXPECT_TRUE(p.doc.IsUndoEmpty());
             EXPECT_FALSE(p.doc.m_bModified);
         }},
        {"a refused Insert Column keeps the selected columns",
         {u"a,b,c", u"g\\", u""},
         false,
         true,
         [](CFaultPane& p) {
             ASSERT_EQ(p.pane.view.SelectColumns(1, 2, false), 0);
             // This must be a copy, not a reference: the checks below compare it with the view's
             // data after the command.
             const CViewData before = p.pane.data();
             EXPECT_EQ(p.pane.view.InsertColumn(true), CellNotHeld);
             EXPECT_EQ(p.Lines()[1], u"g\\");
             EXPECT_EQ(p.pane.data().m_bSel, before.m_bSel);
             EXPECT_EQ(PosText(p.pane.data().m_ptSelStart), PosText(before.m_ptSelStart));
             EXPECT_EQ(PosText(p.pane.data().m_ptSelEnd), PosText(before.m_ptSelEnd));
             EXPECT_EQ(p.pane.data().m_nSelColFirst, 1);
             EXPECT_EQ(p.pane.data().m_nSelColLast, 2);
         }},
        {"Move Left moves columns selected from right to left",
         {u"a,b,c,d", u"e,f,g,h", u""},
         false,
         false,
         [](CFaultPane& p) {
             // The anchor is column 2 and the moving end column 1. The block "b,c" has to pass
             // over "a" as a whole, giving "b,c,a,d".
             ASSERT_EQ(p.pane.view.SelectColumns(2, 1, false), 0);
             EXPECT_EQ(p.pane.view.MoveColumns(false), 0);
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"b,c,a,d", u"f,g,e,h", u""}));
             // Either end may be the smaller one after the move, so the case fixes only the range
             // covered, 0 to 1.
             EXPECT_EQ(std::min(p.pane.data().m_nSelColFirst, p.pane.data().m_nSelColLast), 0);
             EXPECT_EQ(std::max(p.pane.data().m_nSelColFirst, p.pane.data().m_nSelColLast), 1);
         }},
        {"Move Right moves columns selected from right to left",
         {u"a,b,c,d", u"e,f,g,h", u""},
         false,
         false,
         [](CFaultPane& p) {
             ASSERT_EQ(p.pane.view.SelectColumns(1, 0, false), 0);
             EXPECT_EQ(p.pane.view.MoveColumns(true), 0);
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"c,a,b,d", u"g,e,f,h", u""}));
         }},
        {"Combine Columns over columns selected from right to left selects the combined one",
         {u"a,b,c", u"d,e,f", u""},
         false,
         false,
         [](CFaultPane& p) {
             ASSERT_EQ(p.pane.view.SelectColumns(2, 1, false), 0);
             EXPECT_EQ(p.pane.view.CombineColumns(u"-", ovColumnConcat, 0, nullptr), 0);
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"a,b-c", u"d,e-f", u""}));
             // Columns 1 and 2 became one, so both ends must name column 1; an end left at 2 would
             // point past the last column.
             EXPECT_EQ(p.pane.data().m_nSelColFirst, 1);
             EXPECT_EQ(p.pane.data().m_nSelColLast, 1);
         }},
        {"the Delete key over whole columns selected from right to left leaves the empty box at the first "
         "removed column",
         {u"aa,bbb,cccc,d", u"e,ff,ggg,hhhh", u""},
         false,
         false,
         [](CFaultPane& p) {
             ASSERT_EQ(p.pane.view.SelectColumns(2, 1, false), 0);
             ASSERT_TRUE(p.pane.data().m_bBox);
             EXPECT_EQ(p.pane.view.Key(4135), 1);
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"aa,d", u"e,hhhh", u""}));
             EXPECT_TRUE(p.pane.data().m_bBox && p.pane.data().m_bSel);
             EXPECT_EQ(PosText(p.pane.data().m_ptSelStart), "(3,0)");
             EXPECT_EQ(PosText(p.pane.data().m_ptSelEnd), "(2,1)");
         }},
        {"a move whose padding a last cell's backslash would take in is refused in words",
         {u"a,b,c", u"d,e\\", u""},
         false,
         true,
         [](CFaultPane& p) {
             const std::vector<std::u16string> was = p.Lines();
             ASSERT_EQ(p.pane.view.SelectColumns(1, 1, false), 0);
             // The second line has no column 2 for "e\" to change places with. Padding it would
             // give "d,e\,", where the backslash takes in the new comma.
             EXPECT_EQ(p.pane.view.MoveColumns(true), CellNotHeld);
             EXPECT_EQ(p.Lines(), was);
             EXPECT_TRUE(p.doc.IsUndoEmpty());
             EXPECT_FALSE(p.doc.m_bModified);
         }},
        {"a move that pads a short line holding a stray quote inside a cell still moves (quoted mode)",
         {u"a,b,c", u"d\"e", u"f,g\"h", u""},
         true,
         false,
         [](CFaultPane& p) {
             ASSERT_EQ(p.pane.view.SelectColumns(0, 0, false), 0);
             EXPECT_EQ(p.pane.view.MoveColumns(true), 0);
             // The one-cell line is padded to two before the swap, hence ",d\"e". Its quote does
             // not open the cell, so the added comma still separates.
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"b,a,c", u",d\"e", u"g\"h,f", u""}));
             // A single Undo must take back the padding together with the move.
             ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"a,b,c", u"d\"e", u"f,g\"h", u""}));
         }},
        {"Remove Empty Columns leaves the caret inside the line it shortened",
         {u"a,,b", u"c,,dd", u""},
         false,
         false,
         [](CFaultPane& p) {
             // The click puts the caret at the end of "c,,dd", x 5. The line shrinks to four
             // characters, so a caret left alone would stand outside it.
             p.pane.view.ClickAt(CPointU{5, 1}, false, false);
             p.pane.view.RemoveEmptyColumns();
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"a,b", u"c,dd", u""}));
             EXPECT_TRUE(p.CaretInsideItsLine()) << PosText(p.pane.Caret());
         }},
        {"Clear Contents in cell mode leaves the caret in the current cell",
         {u"aa,bbbb", u"cc,dd", u""},
         false,
         false,
         [](CFaultPane& p) {
             p.pane.view.SetCellMode(true);
             ASSERT_EQ(p.pane.view.SelectColumns(1, 0, false), 0);
             p.pane.view.ClearContents();
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u",", u",", u""}));
             EXPECT_TRUE(p.CaretInsideItsLine()) << PosText(p.pane.Caret());
             // In the line "," both x 0 and x 1 are inside, so the caret is also held to the place
             // of the current cell.
             EXPECT_EQ(PosText(p.pane.Caret()), PosText(p.doc.CellToLogical(p.pane.data().m_ptCell, nullptr)));
         }},
        {"Clear Contents over cells already empty keeps what Redo offers",
         {u"a,,b", u"c,,d", u""},
         false,
         false,
         [](CFaultPane& p) {
             p.pane.view.SetCellMode(true);
             ASSERT_EQ(p.pane.view.SelectColumns(0, 0, false), 0);
             p.pane.view.ClearContents();
             ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
             ASSERT_FALSE(p.doc.IsRedoEmpty());
             // Column 1 is empty in both lines, so this second clearing has nothing to change.
             // Were it recorded as a step, the Redo checked just above would be lost.
             ASSERT_EQ(p.pane.view.SelectColumns(1, 1, false), 0);
             p.pane.view.ClearContents();
             EXPECT_EQ(p.Lines(), (std::vector<std::u16string>{u"a,,b", u"c,,d", u""}));
             EXPECT_FALSE(p.doc.IsRedoEmpty());
         }},
    };
    for (const CFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pane for each case keeps text, selection and undo steps from reaching the next
        // one.
        CFaultPane p(c.lines, c.quoted, c.escape, {7, 19, 30, 40});
        c.check(p);
    }
}

}  // namespace
