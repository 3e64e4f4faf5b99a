// One document in two panes, pane B holding several carets: a command in pane A that tells
// the span of each edit (a replacement, in a selection or not, a paste of several lines, an
// edit under a filter, Move Line with the views updated inside it) moves B's carets with
// their text; a replay, which tells no span, drops them, B's caret kept on its text.
#include "core/search/find_flags.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
constexpr uint32_t StreamKind = 1;

/// Pane B of panes gets two carets, lower below upper (its caret at upper).
void PutTwoCarets(CTwoPanesOver& panes, CPointU lower, CPointU upper)
{
    CTestPaneView& b = panes.b;
    b.view.Activate();
    b.view.Deselect();
    b.data().m_pSelArray = new std::vector<CSel>{MakeSel(lower, lower, lower), MakeSel(upper, upper, upper)};
    b.data().m_bSel = 1;
    b.view.SetLogicalCaretData(upper, false);
}

}  // namespace

// A command in pane A while pane B holds two carets (a replacement in a selection, one with
// a line break, a paste of several lines, Replace All of the whole text): B's carets are
// where their text went.
TEST(TwoPanesSeveralCarets, ACommandInOnePaneMovesTheOtherPanesCaretsWithTheirText)
{
    enum class ECommand { ReplaceInSelection, PasteLines, ReplaceAll };
    struct CCase {
        const char* name;
        ECommand command;
        CPointU from, to;  // A's selection
        const char16_t *find, *put;
        std::string afterCommand;  // B's carets as SelArrayShown shows them, then its caret
    };
    const CCase cases[] = {
        {"replace_in_a_selection_above_a_caret_on_the_line", ECommand::ReplaceInSelection, {1, 0}, {1, 3}, u"ne", u"Q",
         "multi (4,2)-(4,2) (0,1)-(0,1); caret (0,1)"},
        {"replace_in_a_selection_with_a_line_break", ECommand::ReplaceInSelection, {0, 0}, {5, 2}, u"ne", u"N\nE",
         "multi (2,4)-(2,4) (0,2)-(0,2); caret (0,2)"},
        {"paste_of_three_lines_over_two_lines", ECommand::PasteLines, {4, 0}, {1, 1}, nullptr, u"a\nb\nc",
         "multi (5,3)-(5,3) (2,0)-(2,0); caret (2,0)"},
        {"replace_all_of_the_whole_text", ECommand::ReplaceAll, {0, 0}, {0, 0}, u"ne", u"Q",
         "multi (4,2)-(4,2) (0,1)-(0,1); caret (0,1)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"line0", u"x", u"line3", u"lne4"});
        PutTwoCarets(panes, {5, 2}, c.command == ECommand::PasteLines ? CPointU{2, 0} : CPointU{0, 1});
        CTestPaneView& a = panes.a;
        a.view.Activate();
        SelectStreamAlone(a, c.from, c.to);
        int64_t count = 0;
        if (c.command == ECommand::ReplaceInSelection)
            a.view.ReplaceAllInSel(c.find, c.put, Plain, &count);
        else if (c.command == ECommand::ReplaceAll)
            a.view.ReplaceAll(c.find, c.put, Plain, &count);
        else
            a.view.Paste(c.put, StreamKind, false, false, nullptr);
        EXPECT_EQ(ShownSelection(panes.b), c.afterCommand) << Narrow(panes.doc.GetText());
    }
}

// Replace All of "line" by "ne" in pane A over "lineline" (two hits that touch) with pane B's
// caret inside them: each hit tells only what differs ("li" taken out), and the two taken
// out do not touch, so B's caret moves by what went before it.
TEST(TwoPanesSeveralCarets, AReplaceAllMovesTheOtherPanesCaretByWhatDiffersInEachHit)
{
    struct CCase {
        const char* name;
        int64_t at, after;  // B's caret on the first line
    };
    const CCase cases[] = {
        {"inside_the_first_hits_common_end", 3, 1},
        {"at_the_second_hits_start", 4, 2},
        {"inside_the_second_hits_part_taken_out", 5, 2},
        {"inside_the_second_hits_common_end", 7, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"lineline", u"x"});
        panes.b.view.Activate();
        panes.b.view.JumpLogical({c.at, 0}, false, true, -1);
        panes.a.view.Activate();
        panes.a.view.Deselect();
        int64_t count = 0;
        panes.a.view.ReplaceAll(u"line", u"ne", Plain, &count);
        EXPECT_EQ(Narrow(panes.doc.GetText()), "nene\nx");
        EXPECT_EQ(PosText(panes.b.Caret()), PosText({c.after, 0}));
    }
}

// Under a filter (lines 1 and 3 shown) pane A types or pastes a piece of one line on a shown
// line while pane B holds two carets on shown lines, its plain selection's ends left on a
// hidden line (they show nothing while several carets do): B's carets stay on their text.
TEST(TwoPanesSeveralCarets, AnEditUnderAFilterMovesTheOtherPanesCaretsWithTheirText)
{
    struct CCase {
        const char* name;
        bool paste;
        const char16_t* put;
        CPointU at;
        std::string after;
    };
    const CCase cases[] = {
        {"typed_before_both_on_the_line", false, u"x", {1, 1}, "multi (5,3)-(5,3) (5,1)-(5,1); caret (5,1)"},
        {"pasted_before_both_on_the_line", true, u"yz", {1, 1}, "multi (5,3)-(5,3) (6,1)-(6,1); caret (6,1)"},
        {"typed_on_the_lower_line", false, u"x", {0, 3}, "multi (6,3)-(6,3) (4,1)-(4,1); caret (4,1)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"line0", u"line1", u"line2", u"line1b"});
        CTestPaneView& a = panes.a;
        a.view.Activate();
        long count = 0;
        a.view.Filter(u"1", 0, 0, 0, &count);
        ASSERT_TRUE(panes.doc.IsHiddenLine(2));
        PutTwoCarets(panes, {5, 3}, {4, 1});
        panes.b.data().m_ptSelStart = panes.b.data().m_ptSelEnd = {0, 2};
        a.view.Activate();
        SelectStreamAlone(a, c.at, c.at);
        if (c.paste)
            a.view.Paste(c.put, StreamKind, false, false, nullptr);
        else
            a.view.TypeString(c.put, false);
        EXPECT_EQ(ShownSelection(panes.b), c.after) << Narrow(panes.doc.GetText());
    }
}

// Pane A completes a line break as CR LF (typing over lines that hold a CR line before an
// empty LF line joins the pair first; a CR typed at the end of an LF line) while pane B holds
// two carets, then types at the document's start: B's carets follow both edits (the CR LF's
// edit told the views nothing and counted a change without a span, so B took its carets away
// as covering text it had not seen change).
TEST(TwoPanesSeveralCarets, ALineBreakCompletedAsCrLfKeepsTheOtherPanesCarets)
{
    struct CCase {
        const char* name;
        CPointU from, to;  // A's selection, typed over
        const char16_t* typed;
        const char* text;   // after the command
        std::string after;  // B's carets after the command and a key typed at (0,0)
    };
    const CCase cases[] = {
        {"typed_over_a_cr_line_and_the_empty_lf_line_below", {1, 1}, {0, 3}, u"z", "line0\nazline3\nline4",
         "multi (2,2)-(2,2) (2,0)-(2,0); caret (2,0)"},
        {"cr_typed_at_the_end_of_an_lf_line", {5, 3}, {5, 3}, u"\r", "line0\nab\r\nline3\r\nline4",
         "multi (2,4)-(2,4) (2,0)-(2,0); caret (2,0)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"line0", u"ab", u"", u"line3", u"line4"});
        panes.doc.RecordAt(1)->SetLineEnd(LineEndCr);
        PutTwoCarets(panes, {2, 4}, {1, 0});
        CTestPaneView& a = panes.a;
        a.view.Activate();
        SelectStreamAlone(a, c.from, c.to);
        a.view.TypeString(c.typed, false);
        EXPECT_EQ(Narrow(panes.doc.GetText()), c.text);
        SelectStreamAlone(a, {0, 0}, {0, 0});
        a.view.TypeString(u"k", false);
        EXPECT_EQ(ShownSelection(panes.b), c.after) << Narrow(panes.doc.GetText());
    }
}

namespace {

/// A document that, inside a lines move, has its views updated once by `kind` between the
/// move's own edits (as a colour clear or an update frame's end would).
class CUpdatedInsideAMove : public CPaneDoc {
public:
    void NotifyViewsEdit(const CDocUpdateInfo& info) override
    {
        UpdateOnceInsideAMove();
        CPaneDoc::NotifyViewsEdit(info);
    }
    /// (A replay tells its edits quietly.)
    void FollowViewsQuietly(const CDocUpdateInfo& info) override
    {
        UpdateOnceInsideAMove();
        CPaneDoc::FollowViewsQuietly(info);
    }
    void UpdateOnceInsideAMove()
    {
        if (InLinesMove() && m_nKind >= 0 && !m_bUpdated) {
            m_bUpdated = true;
            UpdateAllViews(m_nKind, nullptr);
        }
    }
    long m_nKind = -1;
    bool m_bUpdated = false;
};

}  // namespace

// Move Line Down of the line above the last in pane A, its Undo and its Redo, with the views
// updated between the move's own edits (a repaint's kind 0, a frame's end 13): pane B's caret
// on the last line and its two carets stay on their words (an update inside the move must not
// hold them to the lines as they stand half-moved).
TEST(TwoPanesSeveralCarets, AnUpdateInsideAMoveLineKeepsTheOtherPanesPointsOnTheirWords)
{
    for (const long kind : {0L, 13L}) {
        for (const bool several : {false, true}) {
            SCOPED_TRACE(std::to_string(kind) + (several ? " two carets" : " one caret"));
            CUpdatedInsideAMove doc;
            doc.Load({u"line0", u"line1", u"line2", u"line3", u"line4"});
            CTestPaneView b(doc);
            CTestPaneView a(doc);
            b.view.Activate();
            b.view.JumpLogical({5, 4}, false, true, -1);
            if (several) {
                b.view.Deselect();
                b.data().m_pSelArray = new std::vector<CSel>{MakeSel({5, 4}, {5, 4}, {5, 4}), MakeSel({2, 1}, {2, 1}, {2, 1})};
                b.data().m_bSel = 1;
                b.view.SetLogicalCaretData({2, 1}, false);
            }
            a.view.Activate();
            a.view.JumpLogical({0, 3}, false, true, -1);
            doc.m_nKind = kind;
            for (const char* step : {"move", "undo", "redo"}) {
                SCOPED_TRACE(step);
                doc.m_bUpdated = false;
                if (std::string(step) == "move")
                    ASSERT_EQ(a.view.MoveLines(false), 0);
                else
                    a.view.UndoRedo(std::string(step) == "redo");
                EXPECT_TRUE(doc.m_bUpdated) << "the views were updated inside the move";
                const bool moved = std::string(step) != "undo";
                ASSERT_EQ(Narrow(doc.Line(3)), moved ? "line4" : "line3");
                const std::string lower = moved ? "(5,3)" : "(5,4)";
                // (A replay tells no span: B's two carets go then, its caret kept on its word.)
                if (several && std::string(step) == "move") {
                    EXPECT_EQ(ShownSelection(b), "multi " + lower + "-" + lower + " (2,1)-(2,1); caret (2,1)");
                } else if (several) {
                    EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), "line1");
                } else {
                    EXPECT_EQ(ShownSelection(b), "caret " + lower);
                }
            }
        }
    }
}

// A fold collapsed in pane A over pane B's caret, by level and by the caret line's node: B's
// caret goes to the end of the line shown above it, as A's would (what B types next never
// lands in folded text), and comes to no hidden line.
TEST(TwoPanesSeveralCarets, AFoldInOnePaneTakesTheOtherPanesCaretOutOfTheFold)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    struct CCase {
        const char* name;
        bool byLevel;
        CPointU caretB;
        std::string after;
    };
    const CCase cases[] = {
        {"by_level_b_inside", true, {1, 3}, "caret (1,2)"},
        {"node_of_the_caret_b_two_below", false, {0, 3}, "caret (1,1)"},
        {"by_level_b_on_a_shown_line", true, {1, 4}, "caret (1,4)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes({u"a", u"b", u"c", u"d", u"e", u"f"});
        CPaneDoc& doc = panes.doc;
        const uint8_t levels[] = {0, 1, 2, 3, 2, 1};
        for (int64_t y = 0; y < 6; ++y)
            doc.SetOutlineLevel(y, levels[y]);
        doc.ReCalcOutline();
        panes.b.view.Activate();
        panes.b.view.JumpLogical(c.caretB, false, true, -1);
        panes.a.view.Activate();
        panes.a.view.JumpLogical({0, 1}, false, true, -1);
        if (c.byLevel)
            panes.a.view.OutlineCollapseAll(2);
        else
            panes.a.view.OutlineLine(-1);
        EXPECT_FALSE(doc.IsHiddenLine(panes.b.Caret().y)) << ShownSelection(panes.b);
        EXPECT_EQ(ShownSelection(panes.b), c.after);
    }
}
