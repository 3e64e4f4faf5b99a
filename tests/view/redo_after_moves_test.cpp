// Redo gives back the caret and selection an edit left whatever way the user moved on
// before undoing it (finding, going to a bookmark, selecting, switching the selection's
// ends, reducing a multi-selection, setting the anchor), and with the document in two
// panes, what the other pane does leaves the edit's caret alone.

#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Passed as the first argument of Convert; the first test confirms its effect by looking for
// "ALPHA" in the text afterwards.
constexpr uint32_t Upper = 1;

// A selection within line y whose caret sits at its end. Span(1, 6, 11) covers the second word of
// "gamma alpha" with the caret at column 11.
CSel Span(int64_t y, int32_t from, int32_t to) { return CSel{y, y, y, from, to, to, 0}; }

/// The text, caret, selection and selections of a pane, as one text.
std::string Seen(CPaneDoc& doc, CTestPaneView& pane)
{
    const CViewData& d = pane.data();
    std::ostringstream out;
    // The narrowing to char loses nothing here because the texts of these tests are plain ASCII.
    // Line breaks become '|', so two lines "one" and "two" read "one|two".
    for (const char16_t c : doc.GetText())
        out << (c == u'\n' ? '|' : char(c));
    out << " caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    // The selection flag is also set while a multi-selection exists, so the single start and end
    // are printed only when there is no array.
    if (d.m_bSel && !d.m_pSelArray)
        out << " sel " << d.m_ptSelStart.x << "," << d.m_ptSelStart.y << "-" << d.m_ptSelEnd.x << ","
            << d.m_ptSelEnd.y << (d.m_bBox ? " box" : "");
    if (d.m_pSelArray) {
        // Sorted in a copy by caret line, then caret column, so that the same selections held in
        // another order compare equal and the pane's own array keeps its order.
        std::vector<CSel> sorted = *d.m_pSelArray;
        std::sort(sorted.begin(), sorted.end(), [](const CSel& a, const CSel& b) {
            return a.m_nCaretLine != b.m_nCaretLine ? a.m_nCaretLine < b.m_nCaretLine : a.m_nCaretPos < b.m_nCaretPos;
        });
        out << " sels";
        for (const CSel& s : sorted)
            out << " [" << s.m_nStartPos << "," << s.m_nStartLine << "-" << s.m_nEndPos << "," << s.m_nEndLine << "]";
    }
    return out.str();
}

// Writes the selection straight into the pane's data and puts the caret at its second end. The
// ends may come in either order: {3, 1} to {1, 0} is a selection made backwards, with the caret at
// its top.
void Stream(CTestPaneView& pane, CPointU from, CPointU to)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = from;
    d.m_ptSelEnd = to;
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData(to, false);
}

struct CMove {
    const char* name;
    /// The selection the edit (Uppercase) is made over.
    std::function<void(CTestPaneView&)> select;
    /// The way the user moves on after the edit.
    std::function<void(CTestPaneView&)> move;
};

TEST(RedoAfterMoves, RedoGivesBackTheStateTheEditLeftWhateverMovedTheCaretSince)
{
    // Covers "alpha" at the start of the first line, columns 0 to 5.
    const auto word = [](CTestPaneView& p) { Stream(p, {0, 0}, {5, 0}); };
    const std::vector<CMove> moves = {
        {"find", word, [](CTestPaneView& p) { p.view.Find(u"gamma", ovFindNext); }},
        {"find the word", word, [](CTestPaneView& p) { p.view.FindWord(true, 0, nullptr); }},
        {"incremental find", word, [](CTestPaneView& p) { p.view.FindIncremental(u"del", 0); }},
        {"next bookmark", word, [](CTestPaneView& p) { p.view.NextBookmark(true); }},
        {"select the line", word, [](CTestPaneView& p) { p.view.SelectLine(true); }},
        {"switch the selection's ends", word, [](CTestPaneView& p) { p.view.SwitchSelectionEnds(); }},
        {"reduce the selections",
         [](CTestPaneView& p) {
             p.data().m_pSelArray = new std::vector<CSel>{Span(1, 6, 11), Span(0, 0, 5)};
             p.data().m_bSel = 1;
             p.view.SetLogicalCaretData({11, 1}, false);
         },
         [](CTestPaneView& p) { p.view.ReduceSelArray(true); }},
    };
    for (const CMove& m : moves) {
        SCOPED_TRACE(m.name);
        CPaneDoc doc;
        doc.Load({u"alpha beta", u"gamma alpha", u"delta"});
        CTestPaneView pane(doc);
        // Gives the next bookmark move somewhere to go; the other moves don't need it.
        doc.BookmarkToggle(2, 1);
        m.select(pane);
        pane.view.BeginCommand(false);
        pane.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr);
        const std::string after = Seen(doc, pane);
        // No loaded line holds capitals, so finding them proves that the edit took place and there
        // is a step to undo.
        ASSERT_NE(after.find("ALPHA"), std::string::npos);
        m.move(pane);
        // If the move changed nothing, the comparison after Redo would not show whether the caret
        // came from the edit or from the move.
        ASSERT_NE(Seen(doc, pane), after) << "the move changes what the user sees";
        // The first round undoes from where the move left the caret, the second from the state
        // Redo has just restored.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Seen(doc, pane), after);
        }
    }
}

// The edits of the keys that delete (Delete and Backspace at a caret, over a selection, at
// a line's end and start) and typing beside them: after the user clicked elsewhere, Undo
// and Redo give back what the edit left.
TEST(RedoAfterMoves, RedoOfADeleteOrBackspaceGivesBackTheCaretTheKeyLeft)
{
    // Serves both tables below: the edits under test and the moves made after them.
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> edit;
    };
    // Builds a click at a fixed point. The point is captured by value, so the result can be called
    // inside an edit or stored as a move by itself, as "click" does.
    const auto at = [](CPointU p) { return [p](CTestPaneView& pane) { pane.view.ClickAt(p, false, false); }; };
    // The points follow from the loaded lines: "alpha beta" has 10 characters, so Delete at {10,
    // 0} acts on the line break, as does Backspace at {0, 2}. Cases with several keys may leave
    // more than one undo step.
    const std::vector<CCase> cases = {
        {"delete", [&](CTestPaneView& p) { at({2, 0})(p); p.view.Key(ov::ID_DELETE); }},
        {"delete twice", [&](CTestPaneView& p) { at({2, 0})(p); p.view.Key(ov::ID_DELETE); p.view.Key(ov::ID_DELETE); }},
        {"backspace", [&](CTestPaneView& p) { at({3, 1})(p); p.view.Key(ov::ID_BACK); }},
        {"backspace twice", [&](CTestPaneView& p) { at({3, 1})(p); p.view.Key(ov::ID_BACK); p.view.Key(ov::ID_BACK); }},
        {"delete at a line's end", [&](CTestPaneView& p) { at({10, 0})(p); p.view.Key(ov::ID_DELETE); }},
        {"backspace at a line's start", [&](CTestPaneView& p) { at({0, 2})(p); p.view.Key(ov::ID_BACK); }},
        {"delete a selection", [&](CTestPaneView& p) { Stream(p, {1, 0}, {3, 1}); p.view.Key(ov::ID_DELETE); }},
        {"backspace a selection", [&](CTestPaneView& p) { Stream(p, {3, 1}, {1, 0}); p.view.Key(ov::ID_BACK); }},
        {"typing", [&](CTestPaneView& p) { at({2, 0})(p); p.view.TypeString(u"xy", false); }},
        {"typing, left, delete",
         [&](CTestPaneView& p) { at({2, 0})(p); p.view.Type(u'x'); p.view.Type(u'y'); p.view.Key(ov::ID_LEFT); p.view.Key(ov::ID_DELETE); }},
        {"typing, left, backspace",
         [&](CTestPaneView& p) { at({2, 0})(p); p.view.Type(u'x'); p.view.Type(u'y'); p.view.Key(ov::ID_LEFT); p.view.Key(ov::ID_BACK); }},
        {"delete, right, delete",
         [&](CTestPaneView& p) { at({2, 0})(p); p.view.Key(ov::ID_DELETE); p.view.Key(ov::ID_RIGHT); p.view.Key(ov::ID_DELETE); }},
        {"backspace, left, backspace",
         [&](CTestPaneView& p) { at({4, 1})(p); p.view.Key(ov::ID_BACK); p.view.Key(ov::ID_LEFT); p.view.Key(ov::ID_BACK); }},
        {"backspace, click, backspace",
         [&](CTestPaneView& p) { at({4, 1})(p); p.view.Key(ov::ID_BACK); at({8, 1})(p); p.view.Key(ov::ID_BACK); }},
    };
    const std::vector<CCase> moves = {
        {"click", at({4, 2})},
        {"up", [](CTestPaneView& p) { p.view.Key(ov::ID_UP); }},
        {"down", [](CTestPaneView& p) { p.view.Key(ov::ID_DOWN); }},
        {"left", [](CTestPaneView& p) { p.view.Key(ov::ID_LEFT); }},
        {"end", [](CTestPaneView& p) { p.view.Key(ov::ID_LOGICAL_END); }},
        {"bottom", [](CTestPaneView& p) { p.view.Key(ov::ID_BOTTOM); }},
        {"shift right", [](CTestPaneView& p) { p.view.Key(ov::ID_SHIFT_RIGHT_WORD); }},
        {"select all", [](CTestPaneView& p) { p.view.SelectAll(); }},
        {"go to", [](CTestPaneView& p) { p.view.JumpTo({1, 2}); }},
    };
    // Each pairing of edit and move gets a fresh document and pane, so no history or caret carries
    // over from the one before.
    for (const CCase& c : cases) {
        for (const CCase& m : moves) {
            SCOPED_TRACE(std::string(c.name) + ", then " + m.name);
            CPaneDoc doc;
            doc.Load({u"alpha beta", u"gamma alpha", u"delta"});
            CTestPaneView pane(doc);
            c.edit(pane);
            const std::string after = Seen(doc, pane);
            m.edit(pane);
            if (Seen(doc, pane) == after)
                continue;  // this move leaves the caret where the edit did
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE("round " + std::to_string(round));
                // A single step back and forward is enough even when the edit left several steps:
                // Undo takes back the latest one, and Redo must return to the state recorded after
                // the last key.
                ASSERT_EQ(pane.view.UndoRedo(false), 1);
                ASSERT_EQ(pane.view.UndoRedo(true), 1);
                EXPECT_EQ(Seen(doc, pane), after);
            }
        }
    }
}

// Two panes share one document and its history but have their own carets. The first pane types,
// the second is clicked elsewhere, and the first then undoes and redoes.
TEST(RedoAfterMoves, TheOtherPanesCaretIsNoEndOfAnEdit)
{
    for (const bool goOn : {false, true}) {
        SCOPED_TRACE(goOn ? "typing on in the first pane" : "undone at once");
        CPaneDoc doc;
        doc.Load({u"one", u"two", u"three"});
        CTestPaneView a(doc), b(doc);
        // Placed away from the first pane's caret, so that a caret taken from the wrong pane would
        // show up in the comparisons.
        b.view.SetLogicalCaretData({4, 2}, false);
        a.view.ClickAt({1, 0}, false, false);
        a.view.TypeString(u"xy", false);
        const std::string afterFirst = Seen(doc, a);
        // Typing "xy" at column 1 of "one" gives "oxyne" and moves the caret from column 1 to 3.
        ASSERT_EQ(afterFirst, "oxyne|two|three caret 3,0");
        b.view.ClickAt({0, 1}, false, false);
        // Adds a later edit on another line and undoes it, so the history already holds an undone
        // step when "xy" is taken back. The single Redo below then replays "xy" alone, and the 'z'
        // stays undone.
        if (goOn) {
            a.view.ClickAt({2, 1}, false, false);
            a.view.Type(u'z');
            a.view.BeginCommand(false);
            ASSERT_EQ(a.view.UndoRedo(false), 1);
        }
        ASSERT_EQ(a.view.UndoRedo(false), 1);
        // Column 1 is where the first pane clicked before typing; the second pane's carets were at
        // {4, 2} and {0, 1}.
        EXPECT_EQ(Seen(doc, a), "one|two|three caret 1,0");
        ASSERT_EQ(a.view.UndoRedo(true), 1);
        EXPECT_EQ(Seen(doc, a), afterFirst);
        EXPECT_EQ(Seen(doc, b), "oxyne|two|three caret 0,1") << "the other pane stays where it was clicked";
    }
}

}  // namespace
