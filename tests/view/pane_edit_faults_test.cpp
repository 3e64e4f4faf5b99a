// Editing faults of the pane object over a real document object: undo and redo leave the
// caret and every selection inside the document (so that no later record names a position
// outside it and no history is dropped); overwriting replaces whole characters; the other
// panes follow multi-line insertions; positions outside the document given to the public
// entries are clamped; moving lines of a multi-selection keeps it inside the document; and
// the Delete key deletes whole selected columns.
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// A position stands between characters, so the end of a line (x equal to its length) is inside,
// while y equal to the line count is not. With box set, x has no upper limit, since a corner of a
// box may stand past the end of a shorter line. The checks on y come first, so GetLineLength is
// asked only about lines that exist.
bool Inside(CBasicDoc& doc, CPointU p, bool box = false)
{
    const int64_t lines = doc.GetLogicalLines();
    return p.y >= 0 && p.y < lines && p.x >= 0 && (box || p.x <= doc.GetLineLength(p.y, false));
}

/// Every position the pane keeps lies inside the document; what is wrong, else empty.
std::string OutsideParts(CTestPaneView& pane, CBasicDoc& doc)
{
    const CViewData& d = pane.data();
    std::string out;
    if (!Inside(doc, d.m_ptLogicalCaret, d.m_bBox))
        out += " caret " + PosText(d.m_ptLogicalCaret);
    // The two ends are looked at only while m_bSel is set; without a selection they may hold
    // anything.
    if (d.m_bSel && (!Inside(doc, d.m_ptSelStart, d.m_bBox) || !Inside(doc, d.m_ptSelEnd, d.m_bBox)))
        out += " selection " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd);
    if (d.m_pSelArray) {
        for (const CSel& s : *d.m_pSelArray) {
            // The caret of each selection is checked along with its ends, but the message names
            // the ends alone: ends that look right in a failure mean that the caret is the part
            // outside.
            const CPointU a{s.m_nStartPos, s.m_nStartLine}, b{s.m_nEndPos, s.m_nEndLine}, c{s.m_nCaretPos, s.m_nCaretLine};
            if (!Inside(doc, a, d.m_bBox) || !Inside(doc, b, d.m_bBox) || !Inside(doc, c, d.m_bBox))
                out += " multi-selection " + PosText(a) + "-" + PosText(b);
        }
    }
    return out;
}

std::vector<std::u16string> LinesOf(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

// ---- Undo and redo place everything inside the document ---------------------------------

struct CUndoPlaceCase {
    const char* name;
    std::vector<std::u16string> lines;
    // Sets the carets or the selection on a freshly loaded document. The command then has to
    // change the text, and one undo has to take all of it back.
    std::function<void(CTestPaneView&)> select;
    std::function<void(CTestPaneView&)> command;
};

TEST(PaneEditFaults, UndoAndRedoLeaveTheCaretAndSelectionsInsideTheDocument)
{
    const CUndoPlaceCase cases[] = {
        {"added_caret_then_delete_lines",
         {u"a", u"b", u"c", u"d"},
         [](CTestPaneView& p) {
             p.view.ClickAt({1, 1}, false, false);
             p.view.AddCaretAt({1, 3});
         },
         [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
        {"selection_to_the_end_then_delete_lines",
         {u"a", u"b", u"c", u"d"},
         [](CTestPaneView& p) {
             p.view.ClickAt({0, 2}, false, false);
             p.view.ClickAt({1, 3}, false, true);
         },
         [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
        {"caret_on_the_last_line_then_delete_lines",
         {u"one", u"two", u"three"},
         [](CTestPaneView& p) { p.view.ClickAt({5, 2}, false, false); },
         [](CTestPaneView& p) { p.view.DeleteLines(false, nullptr, nullptr); }},
    };
    for (const CUndoPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        c.select(pane);
        c.command(pane);
        // The result is taken from the run itself and serves as the expected text for redo. The
        // check that it differs from the start keeps a command that did nothing from passing.
        const std::vector<std::u16string> after = LinesOf(doc);
        ASSERT_NE(after, c.lines);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), c.lines);
        EXPECT_EQ(OutsideParts(pane, doc), "") << "after undo";
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(LinesOf(doc), after);
        EXPECT_EQ(OutsideParts(pane, doc), "") << "after redo";
        // The next edit records positions inside the document: its undo and the one
        // before it both replay, and nothing of the history is dropped.
        EXPECT_GT(pane.view.Type(u'X'), 0);
        EXPECT_EQ(OutsideParts(pane, doc), "") << "after typing";
        // The first undo takes back the typed X alone, and the second must still find the command
        // under it. The X was typed after the redo, when nothing was left to redo, so it could
        // only be added on top of that step.
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), after);
        ASSERT_EQ(pane.view.UndoRedo(false), 1) << "the step before is still there";
        EXPECT_EQ(LinesOf(doc), c.lines);
        EXPECT_EQ(OutsideParts(pane, doc), "");
    }
}

// ---- Overwrite replaces whole characters ----------------------------------------------------

struct COverwriteCase {
    const char* name;
    std::u16string line;
    // With this set, only text[0] is sent, so such a case needs a text of one unit.
    bool typed;  // one unit typed in overwrite mode, else OverwriteString
    std::u16string text;
    std::u16string after;
};

TEST(PaneEditFaults, OverwriteReplacesWholeCharacters)
{
    // Units and characters differ here. The first line has three units but two characters: typing
    // a must take e and its mark together and leave "ax", for taking one unit would leave the mark
    // to combine with the a. In the last case the typed e with its mark is two units but one
    // character, so only p goes and q stays.
    const COverwriteCase cases[] = {
        {"typed_over_a_combining_sequence", u"e\u0301x", true, u"a", u"ax"},
        {"typed_over_a_surrogate_pair", u"\U0001F600x", true, u"a", u"ax"},
        {"typed_over_a_plain_character", u"bx", true, u"a", u"ax"},
        {"string_over_a_combining_sequence", u"e\u0301x", false, u"a", u"ax"},
        {"string_over_two_sequences", u"e\u0301o\u0308x", false, u"ab", u"abx"},
        {"combining_string_over_plain_characters", u"pqx", false, u"e\u0301", u"e\u0301qx"},
    };
    for (const COverwriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load({c.line, u"next"});
        CTestPaneView pane(doc);
        pane.view.ClickAt({0, 0}, false, false);
        if (c.typed) {
            g_HostSettings.m_bOverwrite = true;
            EXPECT_GT(pane.view.Type(c.text[0]), 0);
            g_HostSettings.m_bOverwrite = false;
        } else {
            // The overwrite flag is not set on this path; the call itself has to replace the
            // characters.
            pane.view.OverwriteString(c.text, false);
        }
        EXPECT_EQ(doc.Line(0), c.after);
        pane.view.UndoRedo(false);
        // How many steps the edit took is left open. The loop stops when the line is back or when
        // an undo no longer returns 1, so it ends even if the text never returns, and the check
        // after it then fails.
        while (doc.Line(0) != c.line && pane.view.UndoRedo(false) == 1) {
        }
        EXPECT_EQ(doc.Line(0), c.line);
    }
}

// ---- Other panes follow multi-line insertions ------------------------------------------

struct CFollowCase {
    const char* name;
    std::function<void(CTestPaneView&)> insert;
    // Line breaks in the inserted text, which is how far a caret below the insertion has to move
    // down.
    int64_t added;
};

TEST(PaneEditFaults, OtherPanesFollowMultiLineInsertions)
{
    const CFollowCase cases[] = {
        {"paste_of_three_lines", [](CTestPaneView& p) { p.view.Paste(u"x\ny\nz\n", 1, false, false, nullptr); }, 3},
        {"typed_string_of_two_lines", [](CTestPaneView& p) { p.view.TypeString(u"p\nq\n", false); }, 2},
        {"paste_without_a_line_break", [](CTestPaneView& p) { p.view.Paste(u"word", 1, false, false, nullptr); }, 0},
    };
    for (const CFollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(8));
        CTestPaneView a(doc);
        a.view.JumpLogical({2, 5}, false, true, -1);
        CTestPaneView b(doc);
        b.view.JumpLogical({0, 0}, false, true, -1);
        c.insert(b);
        EXPECT_EQ(a.Caret().y, 5 + c.added);
        EXPECT_EQ(doc.Line(a.Caret().y), u"line5") << "the caret stays on its line's text";
    }
}

// ---- Positions outside the document -----------------------------------------------------

struct CBadPositionCase {
    const char* name;
    std::function<void(CTestPaneView&)> call;
};

TEST(PaneEditFaults, PositionsOutsideTheDocumentAreClampedByEveryEntry)
{
    // Half of the largest value is far past any line or column here, yet small sums with it, or
    // its negation, do not overflow.
    const int64_t huge = INT64_MAX / 2;
    const CBadPositionCase cases[] = {
        {"added_caret_on_a_negative_line", [](CTestPaneView& p) { p.view.AddCaretAt({0, -1}); }},
        {"added_caret_past_the_end", [huge](CTestPaneView& p) { p.view.AddCaretAt({huge, huge}); }},
        {"word_at_the_least_index", [](CTestPaneView& p) { p.view.SelectWordAt({INT32_MIN, 0}, 0); }},
        {"word_on_a_negative_line", [](CTestPaneView& p) { p.view.SelectWordAt({3, -8}, 0); }},
        {"line_on_a_negative_line", [](CTestPaneView& p) { p.view.SelectLineAt({0, -3}); }},
        {"click_before_the_start", [](CTestPaneView& p) { p.view.ClickAt({-5, -5}, false, false); }},
        {"drag_past_the_end", [huge](CTestPaneView& p) { p.view.DragTo({INT32_MAX, huge}, false, false); }},
        {"drag_of_an_added_caret", [](CTestPaneView& p) {
             // The drag acts on an added caret, so one has to be placed first.
             p.view.AddCaretAt({1, 1});
             p.view.DragAddedTo({-4, -4});
         }},
        {"caret_set_by_the_core_setter", [](CTestPaneView& p) { p.view.SetLogicalCaret({-3, -3}, false); }},
        {"caret_jump_outside", [huge](CTestPaneView& p) { p.view.JumpTo({-huge, huge}); }},
    };
    for (const CBadPositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"alpha beta", u"gamma"});
        CTestPaneView pane(doc);
        c.call(pane);
        EXPECT_EQ(OutsideParts(pane, doc), "");
        EXPECT_GE(pane.view.LogicalToColumn({-1, -7}, false, nullptr), 0.0);
        // Typing shows that the clamped position can be used for an edit as well as being in
        // range. Whatever the call left selected, a single undo must give back both lines.
        EXPECT_GT(pane.view.Type(u'x'), 0);
        EXPECT_EQ(OutsideParts(pane, doc), "");
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"alpha beta", u"gamma"}));
        EXPECT_EQ(OutsideParts(pane, doc), "");
    }
}

// ---- Moving lines of a multi-selection --------------------------------------------------

struct CMoveSelsCase {
    const char* name;
    // Three line numbers come first in each entry, then three columns.
    std::vector<CSel> sels;  // bottom-first
    bool up;
    std::vector<std::u16string> after;
};

TEST(PaneEditFaults, MovingLinesOfAMultiSelectionKeepsItInsideTheDocument)
{
    const CMoveSelsCase cases[] = {
        {"last_block_ends_at_the_last_line_start",
         {CSel{3, 4, 4, 0, 0, 0, 0}, CSel{0, 0, 0, 1, 1, 1, 0}},
         false,
         {u"l1", u"l0", u"l2", u"l4", u"l3"}},
        {"single_selection_at_the_last_line_start", {CSel{2, 4, 4, 1, 0, 0, 0}}, false, {u"l0", u"l1", u"l4", u"l2", u"l3"}},
        {"up_from_the_top_block", {CSel{4, 4, 4, 2, 2, 2, 0}, CSel{1, 2, 2, 0, 0, 0, 0}}, true,
         {u"l1", u"l0", u"l2", u"l4", u"l3"}},
    };
    for (const CMoveSelsCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        const std::vector<std::u16string> before{u"l0", u"l1", u"l2", u"l3", u"l4"};
        doc.Load(before);
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        // The pane gets a heap copy of its own, so the move can change the list while the case
        // keeps its starting values.
        d.m_pSelArray = new std::vector<CSel>(c.sels);
        d.m_iCurSel = -1;
        d.m_bSel = 1;
        // The single selection and the caret repeat the first entry, which is the bottom-most one,
        // so that they agree with the list before the move starts.
        d.m_ptSelStart = {c.sels.front().m_nStartPos, c.sels.front().m_nStartLine};
        d.m_ptSelEnd = {c.sels.front().m_nEndPos, c.sels.front().m_nEndLine};
        pane.view.SetLogicalCaret(d.m_ptSelEnd, false);
        EXPECT_EQ(pane.view.MoveLines(c.up), 0);
        EXPECT_EQ(LinesOf(doc), c.after);
        EXPECT_EQ(OutsideParts(pane, doc), "");
        // Undoes until nothing is left, since the number of steps a move takes is not fixed here.
        while (pane.view.UndoRedo(false) == 1) {
        }
        EXPECT_EQ(LinesOf(doc), before);
        EXPECT_EQ(OutsideParts(pane, doc), "");
    }
}

// The Delete key over whole selected columns deletes them with their widths; Undo gives
// the text and the widths back, and a deletion that cannot run says why in words.
TEST(PaneEditFaults, TheDeleteKeyDeletesWholeSelectedColumns)
{
    CPaneSettingsGuard settings;
    // With automatic adjusting off, the positions expected below follow from the deletion alone.
    g_HostSettings.m_bAdjustColumnAuto = false;
    // Declared before the document and the pane, so it is destroyed after both of them.
    CTestModes modes;
    CPaneDoc doc;
    const std::vector<std::u16string> before{u"a1,b1,c1", u"a2,b2,c2", u"a3,b3,c3"};
    doc.Load(before);
    doc.m_nCsvMode = modes.Add(u",", false, false);
    // These are running positions, not widths: the columns are 4, 6 and 7 wide. Deleting the
    // middle one takes its 6 off what follows, so 17 becomes 11 and the result is 4, 11.
    doc.m_anSepPos = {4, 10, 17};
    CTestPaneView pane(doc);
    // Columns count from 0, so this selects the one holding b1 to b3.
    ASSERT_EQ(pane.view.SelectColumns(1, 1, false), 0);
    pane.view.Key(ov::ID_DELETE);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a1,c1", u"a2,c2", u"a3,c3"}));
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 11}));
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(LinesOf(doc), before);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 10, 17}));
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a1,c1", u"a2,c2", u"a3,c3"}));
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{4, 11}));
    // Without a separated-values mode the document refuses: the pane reports it.
    doc.m_nCsvMode = 0;
    // Empties the record of calls, so the count below covers the refused deletion only.
    pane.window.Clear();
    // The hook is called directly, without a selection or a key, and the refusal must leave the
    // text as it was.
    pane.view.Hooks().DeleteColumn(0, 0, 2);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a1,c1", u"a2,c2", u"a3,c3"}));
    // A search from the end limited to position 0 matches only at the start of the string, so any
    // report counts whatever its wording, and there must be exactly one.
    EXPECT_EQ(std::count_if(pane.window.m_calls.begin(), pane.window.m_calls.end(),
                            [](const std::string& c) { return c.rfind("ReportError", 0) == 0; }),
              1);
}

}  // namespace
