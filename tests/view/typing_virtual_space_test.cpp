// Keys at a caret past a line's end where the document allows virtual space: typing fills
// the gap with spaces and its Undo gives the caret back past the end; Backspace there deletes
// nothing and moves one column left; Delete there joins the next line at the line's end; a
// place one column past a CR LF or CR line is a column, not the line end's inside. Also the
// Undo of a character typed over another with each character a step of its own, and
// Backspace at several carets taking the character cluster before each, as at one caret;
// the Redo of a typing run before an Enter in overwrite mode that went down.

#include "tests/view/hostile_model_parts.h"
#include "tests/view/indent_rules.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ov::test;

namespace {

/// The lines with their ends, the selection and caret, the modified flag and the steps.
std::string Shown(CPaneDoc& doc, CTestPaneView& pane)
{
    return Describe(LinesSeenOf(doc, pane));
}

/// A document of lines "abc" (its end as given), "defghijk" (LF) and "x", virtual space on.
struct CVirtualPane {
    explicit CVirtualPane(uint8_t firstEnd = LineEndLf)
    {
        doc.Config().m_CustomizeInfo.m_bVirtualSpace = true;
        doc.Config().m_CustomizeInfo.m_bAutoIndent = 0;
        doc.Config().m_CustomizeInfo.m_bAutoCompleteParen = 0;
        doc.Load({u"abc", u"defghijk", u"x"});
        doc.GetStrLine(0)->SetLineEnd(firstEnd);
    }
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

// Typed past a line's end, a key's Undo gives the caret back where it stood beyond the end,
// and its Redo the caret the key left (the text padded with spaces, or broken at its end).
TEST(TypingVirtualSpace, UndoGivesTheCaretBackPastTheLineEnd)
{
    struct CCase {
        const char* name;
        bool overwrite;
        void (*type)(ov::CBasicView&);
        const char* typed;
    } cases[] = {
        {"two characters", false, [](ov::CBasicView& v) { v.Type(u'Q'), v.Type(u'R'); }, "abc   QR"},
        {"a string", false, [](ov::CBasicView& v) { v.TypeString(u"zz", false); }, "abc   zz"},
        {"in overwrite mode", true, [](ov::CBasicView& v) { v.Type(u'O'), v.Type(u'P'); }, "abc   OP"},
        {"Enter", false, [](ov::CBasicView& v) { v.Type(u'\r'); }, "abc"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVirtualPane p;
        g_HostSettings.m_bOverwrite = c.overwrite;
        p.pane.view.ClickAt({6, 0}, false, false);
        c.type(p.pane.view);
        EXPECT_EQ(PrintableUnits(p.doc.Line(0), 20), c.typed);
        const std::string typed = Shown(p.doc, p.pane);
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Shown(p.doc, p.pane), "3 lines; caret (6,0) undo 0 redo 1\n    [abc\\n|defghijk\\n|x]");
        ASSERT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Shown(p.doc, p.pane), typed);
    }
}

// Several carets past their lines' ends come back there with the Undo of a key typed at
// them.
TEST(TypingVirtualSpace, UndoGivesSeveralCaretsBackPastTheLineEnds)
{
    CVirtualPane p;
    CaretsAlone(p.pane, {{3, 2}, {4, 1}, {6, 0}});
    const std::string placed = ShownSelection(p.pane);
    p.pane.view.Type(u'M');
    EXPECT_EQ(LinesJoined(p.doc), u"abc   M|defgMhijk|x  M");
    ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(ShownSelection(p.pane), placed);
    EXPECT_EQ(LinesJoined(p.doc), u"abc|defghijk|x");
}

// Backspace past a line's end deletes nothing and moves one column left, at one caret and
// at several (whichever road they take), also just past the end of a line that has a line
// end after it (from there the deletion took the line break, or the CR of a CR LF).
TEST(TypingVirtualSpace, BackspacePastTheLineEndOnlyMovesLeft)
{
    for (const uint8_t end : {uint8_t(LineEndLf), uint8_t(LineEndCrLf)}) {
        SCOPED_TRACE(int(end));
        CVirtualPane p(end);
        p.pane.view.ClickAt({4, 0}, false, false);
        p.pane.view.Key(ov::ID_BACK);
        EXPECT_EQ(PosText(p.pane.Caret()), "(3,0)");
        p.pane.view.ClickAt({5, 0}, false, false);
        p.pane.view.Key(ov::ID_BACK);
        EXPECT_EQ(PosText(p.pane.Caret()), "(4,0)");
        // Carets on different lines, none in column 0 (the road that writes every line
        // anew), and with one in column 0 (the box road).
        CaretsAlone(p.pane, {{3, 2}, {12, 1}, {5, 0}});
        p.pane.view.Key(ov::ID_BACK);
        EXPECT_EQ(ShownSelection(p.pane), "multi (2,2)-(2,2) (11,1)-(11,1) (4,0)-(4,0); caret (2,2)");
        EXPECT_EQ(StepsOffered(p.doc, false), 0);
        EXPECT_FALSE(p.doc.m_bModified);
        // One of them inside its line: that line loses a character, the others stay.
        CaretsAlone(p.pane, {{3, 2}, {2, 1}, {5, 0}});
        p.pane.view.Key(ov::ID_BACK);
        EXPECT_EQ(ShownSelection(p.pane), "multi (2,2)-(2,2) (1,1)-(1,1) (4,0)-(4,0); caret (2,2)");
        EXPECT_EQ(LinesJoined(p.doc), u"abc|dfghijk|x");
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        CaretsAlone(p.pane, {{0, 2}, {12, 1}, {5, 0}});
        p.pane.view.Key(ov::ID_BACK);
        EXPECT_EQ(ShownSelection(p.pane), "multi (11,1)-(11,1) (8,1)-(8,1) (4,0)-(4,0); caret (8,1)");
        EXPECT_EQ(LinesJoined(p.doc), u"abc|defghijkx");
        EXPECT_EQ(p.doc.RecordAt(0)->GetLineEnd(), end);
        // Undo gives the joined line back and the carets where they stood.
        ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(ShownSelection(p.pane), "multi (0,2)-(0,2) (12,1)-(12,1) (5,0)-(5,0); caret (0,2)");
        EXPECT_EQ(StepsOffered(p.doc, false), 0);
    }
}

// Delete past a line's end joins the next line at the line's end, where the caret goes, as
// it does at several carets; Undo gives the caret back past the end. On the last line
// nothing happens.
TEST(TypingVirtualSpace, DeletePastTheLineEndJoinsAtTheLineEnd)
{
    for (const int64_t x : {4, 6}) {
        for (const uint8_t end : {uint8_t(LineEndLf), uint8_t(LineEndCrLf)}) {
            SCOPED_TRACE(std::to_string(x) + " " + std::to_string(end));
            CVirtualPane p(end);
            p.pane.view.ClickAt({x, 0}, false, false);
            p.pane.view.Key(ov::ID_DELETE);
            EXPECT_EQ(Shown(p.doc, p.pane), "2 lines; caret (3,0) modified undo 1 redo 0\n    [abcdefghijk\\n|x]");
            ASSERT_EQ(p.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(PosText(p.pane.Caret()), PosText({x, 0}));
            EXPECT_EQ(p.doc.RecordAt(0)->GetLineEnd(), end);
            EXPECT_EQ(LinesJoined(p.doc), u"abc|defghijk|x");
        }
    }
    CVirtualPane p;
    p.pane.view.ClickAt({4, 2}, false, false);
    p.pane.view.Key(ov::ID_DELETE);
    EXPECT_EQ(Shown(p.doc, p.pane), "3 lines; caret (4,2) undo 0 redo 0\n    [abc\\n|defghijk\\n|x]");
}

// One column past the end of a CR LF line (or a CR line) is a column there: a character
// typed at it fills the gap with a space and Enter breaks the line at its end; neither goes
// between the CR and the LF, or to the next line's start.
TEST(TypingVirtualSpace, JustPastACrLfOrCrLineEndIsAColumn)
{
    for (const uint8_t end : {uint8_t(LineEndCrLf), uint8_t(LineEndCr)}) {
        SCOPED_TRACE(int(end));
        const std::string ends = end == LineEndCr ? "\\r" : "\\r\\n";
        {
            CVirtualPane p(end);
            p.pane.view.ClickAt({4, 0}, false, false);
            p.pane.view.Type(u'Q');
            EXPECT_EQ(Shown(p.doc, p.pane), "3 lines; caret (5,0) modified undo 1 redo 0\n    [abc Q" + ends +
                                                 "|defghijk\\n|x]");
        }
        {
            CVirtualPane p(end);
            p.pane.view.ClickAt({4, 0}, false, false);
            p.pane.view.TypeString(u"zz", false);
            EXPECT_EQ(PrintableUnits(p.doc.Line(0), 20), "abc zz");
            EXPECT_EQ(p.doc.RecordAt(0)->GetLineEnd(), end);
        }
        {
            CVirtualPane p(end);
            p.pane.view.ClickAt({4, 0}, false, false);
            p.pane.view.Type(u'\r');
            EXPECT_EQ(LinesJoined(p.doc), u"abc||defghijk|x");
            EXPECT_EQ(PosText(p.pane.Caret()), "(0,1)");
        }
    }
}

// In overwrite mode with "UndoCharByChar", the Undo of a character typed over another puts
// the caret back before it (it went after the character given back).
TEST(TypingVirtualSpace, UndoOfAnOverwrittenCharacterByCharacterPutsTheCaretBeforeIt)
{
    for (const bool virtualSpace : {false, true}) {
        SCOPED_TRACE(virtualSpace);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.GetEditState().m_bUndoCharByChar = true;
        doc.Config().m_CustomizeInfo.m_bVirtualSpace = virtualSpace;
        doc.Load({u"abc", u"abb b"});
        CTestPaneView pane(doc);
        pane.view.ClickAt({1, 1}, false, false);
        pane.view.Type(u'x');
        pane.view.Type(u'y');
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Shown(doc, pane), "2 lines; caret (2,1) modified undo 1 redo 1\n    [abc\\n|axb b]");
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Shown(doc, pane), "2 lines; caret (1,1) undo 0 redo 2\n    [abc\\n|abb b]");
    }
}

// Backspace at several carets, none in column 0 (the road that writes every line anew),
// takes the whole character cluster before each caret (a letter with its combining mark, a
// surrogate pair with its variation selector), as one caret's Backspace and the box rows do:
// it took the mark alone, or the selector alone.
TEST(TypingVirtualSpace, BackspaceAtSeveralCaretsTakesTheClusterBeforeEach)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u"ae\u0301", u"b\xD83D\xDE00\uFE0F", u"cd"});
    CTestPaneView pane(doc);
    CaretsAlone(pane, {{2, 2}, {4, 1}, {3, 0}});
    pane.view.Key(ov::ID_BACK);
    EXPECT_EQ(LinesJoined(doc), u"a|b|c");
    EXPECT_EQ(ShownSelection(pane), "multi (1,2)-(1,2) (1,1)-(1,1) (1,0)-(1,0); caret (1,2)");
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(LinesJoined(doc), u"ae\u0301|b\xD83D\xDE00\uFE0F|cd");
}

// Enter in overwrite mode that only goes to the row below leaves the typing run before it
// open: Undo takes the run back, and Redo gives the caret the run left, not the row the
// Enter went to (with the patterns' auto-indent and with virtual space, from the middle of
// a line and past its end).
TEST(TypingVirtualSpace, RedoOfARunBeforeAnOverwriteEnterThatWentDownGivesTheRunsEnd)
{
    struct CCase {
        bool patterns, virtualSpace;
        CPointU click;
        const char* typed;
        const char* redone;
    } cases[] = {
        {false, false, {1, 0}, "axydef", "(3,0)"},
        {true, false, {1, 0}, "axydef", "(3,0)"},
        {false, true, {1, 0}, "axydef", "(3,0)"},
        {false, true, {8, 0}, "abcdef  xy", "(10,0)"},
        {true, true, {8, 0}, "abcdef  xy", "(10,0)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.patterns) + " " + std::to_string(c.virtualSpace) + " " + PosText(c.click));
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        if (c.patterns)
            IndentRules(doc, 1);
        doc.Config().m_CustomizeInfo.m_bVirtualSpace = c.virtualSpace;
        doc.Load({u"abcdef", u"ghijkl", u"mn"});
        CTestPaneView pane(doc);
        pane.view.ClickAt(c.click, false, false);
        pane.view.Type(u'x');
        pane.view.Type(u'y');
        pane.view.Type(u'\r');
        EXPECT_EQ(PrintableUnits(doc.Line(0), 20), c.typed);
        EXPECT_EQ(pane.Caret().y, 1);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(PosText(pane.Caret()), PosText(c.click));
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(PosText(pane.Caret()), c.redone);
        EXPECT_EQ(PrintableUnits(doc.Line(0), 20), c.typed);
    }
}

}  // namespace

// A caller that deletes a found line break alone and puts its text there (Replace with the
// line ends matched apart) means the place inside the line break, whatever the setting: one
// column past the text is a column only at a caret the user placed there, and a view drawn
// as a box (which lets the caret stand past line ends) changes nothing either.
TEST(TypingVirtualSpace, ReplaceOfAFoundLineFeedIsTheSameWithVirtualSpace)
{
    constexpr uint64_t LfAlone = ovFindNext | ovFindReplaceCase | ovExFindSeparateCRLF;
    const auto replaced = [](bool virtualSpace, bool box) {
        CVirtualPane p(LineEndCrLf);
        p.doc.Config().m_CustomizeInfo.m_bVirtualSpace = virtualSpace;
        p.doc.m_pActiveView = &p.pane.data();
        // The match found and selected; for the box row the view is then made a box, kept
        // so while the selected match is replaced.
        EXPECT_EQ(p.pane.view.Find(u"\n", LfAlone), 0);
        EXPECT_EQ(ShownSelection(p.pane), "sel (4,0)-(0,1); caret (0,1)");
        g_HostSettings.m_bStickySelBox = box;
        p.pane.data().m_bBox = box ? 1 : 0;
        EXPECT_EQ(p.doc.IsVirtualSpace(), virtualSpace || box);
        const std::string before = Shown(p.doc, p.pane);
        EXPECT_EQ(p.pane.view.Replace(u"\n", u"X", LfAlone), 0);
        const std::string after = PrintableUnits(p.doc.Line(0), 20) + "|" + PrintableUnits(p.doc.Line(1), 20) +
                                  (p.doc.GetReturnType(0) == LineEndCr ? " CR" : " not CR");
        EXPECT_EQ(p.pane.view.UndoRedo(false), 1);
        EXPECT_EQ(Shown(p.doc, p.pane).substr(0, 10), before.substr(0, 10));
        EXPECT_EQ(PrintableUnits(p.doc.Line(0), 20) + "|" + PrintableUnits(p.doc.Line(1), 20), "abc|defghijk");
        EXPECT_EQ(p.doc.GetReturnType(0), LineEndCrLf);
        EXPECT_EQ(p.pane.view.UndoRedo(true), 1);
        EXPECT_EQ(PrintableUnits(p.doc.Line(0), 20) + "|" + PrintableUnits(p.doc.Line(1), 20) +
                      (p.doc.GetReturnType(0) == LineEndCr ? " CR" : " not CR"),
                  after);
        p.doc.m_pActiveView = nullptr;
        return after;
    };
    const std::string off = replaced(false, false);
    // The LF went and X took its place: the CR alone ends the first line.
    EXPECT_EQ(off, "abc|Xdefghijk CR");
    EXPECT_EQ(replaced(true, false), off);
    EXPECT_EQ(replaced(false, true), off) << "a box view, the setting off";
}
