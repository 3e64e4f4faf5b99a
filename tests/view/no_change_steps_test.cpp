// Commands that leave the text as it was record no step: moving lines past equal lines (the
// caret line, a selection, the range's last line, carets on several lines), typing a
// character or committing text over a selection that holds just that text, overwriting the
// same characters (a key in overwrite mode, Overwrite), pasting the same text over the
// selection (the clipboard, the clipboard history), and dropping moved text at its own end.
// The caret and the selection go where the command puts them, but the steps Undo and Redo
// offer and the modified flag stay: an Undo that does nothing visible and a Redo
// lost for nothing are the faults. Each row has its twin that changes the text and is one
// step, so that the table tells the two apart.

#include "core/runtime/host/core_globals.h"
#include "tests/view/hostile_stores.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ov::test::StepsOffered;

/// The lines a case starts from, joined as LinesJoined joins a document's.
std::u16string Text0(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t y = 0; y < lines.size(); ++y)
        text += (y ? u"|" : u"") + lines[y];
    return text;
}

TEST(NoChangeSteps, ACommandThatLeavesTheTextAsItWasLeavesNoStepAndKeepsRedo)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(CTestPaneView&)> setUp;
        std::function<void(CTestPaneView&)> command;
        std::u16string text;
        std::string shown;
        bool step;  ///< the command changed the text: one step, Redo gone
    };
    const auto caret = [](CPointU at) {
        return [at](CTestPaneView& p) {
            p.view.Deselect();
            p.view.SetLogicalCaretData(at, false);
        };
    };
    const auto select = [](CPointU a, CPointU b) { return [a, b](CTestPaneView& p) { SelectStreamAlone(p, a, b); }; };
    const auto moveUp = [](CTestPaneView& p) { p.view.MoveLines(true); };
    const auto moveDown = [](CTestPaneView& p) { p.view.MoveLines(false); };
    const auto type = [](uint32_t unit) { return [unit](CTestPaneView& p) { p.view.Type(unit); }; };
    // The keyboard's road for a character above U+FFFF and an input method's commit.
    const auto typeString = [](std::u16string text) {
        return [text](CTestPaneView& p) { EXPECT_GE(p.view.TypeString(text, true), 0); };
    };
    const auto dropMove = [](CPointU at, std::u16string text) {
        return [at, text](CTestPaneView& p) { EXPECT_TRUE(p.view.DropText(at, text, 1, true)); };
    };
    // Overwrite mode on for the command ("host.overwrite"): what is typed or committed takes
    // the place of the characters after the caret.
    const auto overwriting = [](std::function<void(CTestPaneView&)> command) {
        return [command](CTestPaneView& p) {
            g_HostSettings.m_bOverwrite = true;
            command(p);
            g_HostSettings.m_bOverwrite = false;
        };
    };
    const auto overwriteString = [](std::u16string text) {
        return [text](CTestPaneView& p) { EXPECT_GE(p.view.OverwriteString(text, true), 0); };
    };
    const auto paste = [](std::u16string text, uint32_t kind) {
        return [text, kind](CTestPaneView& p) { p.view.Paste(text, kind, false, false, nullptr); };
    };
    const auto pasteHistory = [](std::u16string text) {
        return [text](CTestPaneView& p) { EXPECT_GE(p.view.PasteHistory(text, false), 0); };
    };
    const std::vector<CCase> cases = {
        {"overwrite_the_same_character", {u"abc"}, caret({1, 0}), overwriting(type(u'b')), u"abc", "caret (2,0)",
         false},
        {"overwrite_another_character", {u"abc"}, caret({1, 0}), overwriting(type(u'x')), u"axc", "caret (2,0)",
         true},
        {"overwrite_a_pair_with_the_same_pair", {u"x\U0001F600y"}, caret({1, 0}), overwriting(type(0x1F600)),
         u"x\U0001F600y", "caret (3,0)", false},
        {"overwrite_a_letter_with_its_mark_by_the_letter", {u"xe\u0301y"}, caret({1, 0}), overwriting(type(u'e')),
         u"xey", "caret (2,0)", true},
        {"overwrite_string_the_same_text", {u"abcd"}, caret({1, 0}), overwriteString(u"bc"), u"abcd",
         "caret (3,0)", false},
        {"overwrite_string_another_text", {u"abcd"}, caret({1, 0}), overwriteString(u"bx"), u"abxd",
         "caret (3,0)", true},
        {"overwrite_string_the_same_characters_with_marks", {u"ae\u0301b"}, caret({1, 0}),
         overwriteString(u"e\u0301"), u"ae\u0301b", "caret (3,0)", false},
        {"paste_the_same_text", {u"xaby"}, select({1, 0}, {3, 0}), paste(u"ab", 1), u"xaby", "caret (3,0)", false},
        {"paste_another_text", {u"xaby"}, select({1, 0}, {3, 0}), paste(u"ac", 1), u"xacy", "caret (3,0)", true},
        {"paste_whole_lines_over_the_same_line", {u"ab", u"cd", u"ef"}, select({0, 1}, {2, 1}), paste(u"cd\n", 2),
         u"ab|cd||ef", "caret (0,2)", true},
        {"paste_history_the_same_text", {u"xaby"}, select({1, 0}, {3, 0}), pasteHistory(u"ab"), u"xaby",
         "sel (1,0)-(3,0); caret (3,0)", false},
        {"paste_history_another_text", {u"xaby"}, select({1, 0}, {3, 0}), pasteHistory(u"ba"), u"xbay",
         "sel (1,0)-(3,0); caret (3,0)", true},
        {"move_up_past_an_equal_line", {u"x", u"a", u"a", u"y"}, caret({1, 2}), moveUp, u"x|a|a|y", "caret (1,1)",
         false},
        {"move_up_past_another_line", {u"x", u"b", u"a", u"y"}, caret({1, 2}), moveUp, u"x|a|b|y", "caret (1,1)",
         true},
        {"move_down_past_an_equal_line", {u"a", u"a", u"x"}, caret({0, 0}), moveDown, u"a|a|x", "caret (0,1)", false},
        {"move_a_selection_up_past_an_equal_line", {u"ab", u"ab", u"ab", u"z"}, select({0, 1}, {1, 2}), moveUp,
         u"ab|ab|ab|z", "sel (0,0)-(1,1); caret (1,1)", false},
        {"move_the_last_line_up_past_an_equal_line", {u"q", u"a", u"a"}, caret({1, 2}), moveUp, u"q|a|a",
         "caret (1,1)", false},
        {"move_down_onto_the_last_line_equal", {u"q", u"a", u"a"}, caret({1, 1}), moveDown, u"q|a|a", "caret (1,2)",
         false},
        {"move_carets_up_past_equal_lines", {u"a", u"a", u"b", u"b"},
         [](CTestPaneView& p) { CaretsAlone(p, {{0, 3}, {0, 1}}); }, moveUp, u"a|a|b|b",
         "multi (0,2)-(0,2) (0,0)-(0,0); caret (0,2)", false},
        {"move_carets_up_past_other_lines", {u"a", u"c", u"b", u"d"},
         [](CTestPaneView& p) { CaretsAlone(p, {{0, 3}, {0, 1}}); }, moveUp, u"c|a|d|b",
         "multi (0,2)-(0,2) (0,0)-(0,0); caret (0,2)", true},
        {"type_over_the_same_character", {u"abc"}, select({1, 0}, {2, 0}), type(u'b'), u"abc", "caret (2,0)", false},
        {"type_over_the_same_character_selected_backwards", {u"abc"}, select({2, 0}, {1, 0}), type(u'b'), u"abc",
         "caret (2,0)", false},
        {"type_over_another_character", {u"abc"}, select({1, 0}, {2, 0}), type(u'x'), u"axc", "caret (2,0)", true},
        {"type_over_the_same_pair", {u"x\U0001F600y"}, select({1, 0}, {3, 0}), typeString(u"\U0001F600"),
         u"x\U0001F600y", "caret (3,0)", false},
        {"type_over_another_pair", {u"x\U0001F600y"}, select({1, 0}, {3, 0}), typeString(u"\U0001F601"),
         u"x\U0001F601y", "caret (3,0)", true},
        {"type_the_same_pair_as_one_code_point", {u"x\U0001F600y"}, select({1, 0}, {3, 0}), type(0x1F600),
         u"x\U0001F600y", "caret (3,0)", false},
        {"commit_the_same_text", {u"xaby"}, select({1, 0}, {3, 0}), typeString(u"ab"), u"xaby", "caret (3,0)", false},
        {"commit_another_text", {u"xaby"}, select({1, 0}, {3, 0}), typeString(u"ac"), u"xacy", "caret (3,0)", true},
        {"commit_a_shorter_text", {u"xaby"}, select({1, 0}, {3, 0}), typeString(u"a"), u"xay", "caret (2,0)", true},
        {"drop_moved_text_at_its_own_end", {u"abc def"}, select({0, 0}, {3, 0}), dropMove({3, 0}, u"abc"),
         u"abc def", "sel (0,0)-(3,0); caret (3,0)", false},
        {"drop_moved_lines_at_their_own_end", {u"ab", u"cd", u"ef"}, select({1, 0}, {1, 1}),
         dropMove({1, 1}, u"b\r\nc"), u"ab|cd|ef", "sel (1,0)-(1,1); caret (1,1)", false},
        {"drop_moved_text_after_its_end", {u"abc def"}, select({0, 0}, {3, 0}), dropMove({7, 0}, u"abc"),
         u" defabc", "sel (4,0)-(7,0); caret (7,0)", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        // An edit taken back: Redo offers it.
        pane.view.SetLogicalCaretData({0, 0}, false);
        ASSERT_GT(pane.view.Type(u'#'), 0);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        ASSERT_EQ(StepsOffered(doc, true), 1);
        const int64_t undoBefore = StepsOffered(doc, false);
        const bool modifiedBefore = doc.m_bModified != 0;
        doc.GetEditState().m_bNewUndoGroup = true;
        c.setUp(pane);
        c.command(pane);
        EXPECT_EQ(LinesJoined(doc), c.text);
        EXPECT_EQ(ShownSelection(pane), c.shown);
        if (c.step) {
            EXPECT_EQ(StepsOffered(doc, true), 0);
            EXPECT_TRUE(doc.m_bModified);
            // One Undo gives the text back.
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesJoined(doc), Text0(c.lines));
            EXPECT_EQ(StepsOffered(doc, false), undoBefore);
            continue;
        }
        EXPECT_EQ(StepsOffered(doc, false), undoBefore) << "no empty step";
        EXPECT_EQ(StepsOffered(doc, true), 1) << "Redo stays";
        EXPECT_EQ(doc.m_bModified != 0, modifiedBefore);
        // Redo still gives the edit taken back.
        EXPECT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(LinesJoined(doc).substr(0, 1), u"#");
    }
}

// Typing a block's closing character over itself still re-indents its line: only a typing
// that would change nothing else takes the road that records nothing.
TEST(NoChangeSteps, AClosingBraceTypedOverItselfStillReIndentsItsLine)
{
    struct CCase {
        const char* name;
        bool autoIndent;
        std::u16string text;
        std::string shown;
        bool step;  ///< the typing changed the text: Undo offers it
    };
    const std::vector<CCase> cases = {
        {"outdented", true, u"{|}", "caret (1,1)", true},
        {"without_auto_indent_nothing_changes", false, u"{|        }", "caret (9,1)", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
        info.m_bAutoIndent = c.autoIndent;
        info.m_bRegexIndent = 0;
        info.m_chIndentBegin = u'{';
        info.m_chIndentEnd = u'}';
        doc.Load({u"{", u"        }"});
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, {8, 1}, {9, 1});
        EXPECT_GE(pane.view.Type(u'}'), 0);
        EXPECT_EQ(LinesJoined(doc), c.text);
        EXPECT_EQ(ShownSelection(pane), c.shown);
        EXPECT_EQ(StepsOffered(doc, false) > 0, c.step);
        // Undo gives the indented line back.
        while (StepsOffered(doc, false) > 0)
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesJoined(doc), u"{|        }");
    }
}

}  // namespace
