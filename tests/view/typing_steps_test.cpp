// The undo steps of typed keys over a pane object: a key whose typing aid re-indents its
// line is one step whose Undo puts the caret back where the key was typed, also when memory
// runs out part-way (the step is whole or none).

#include "tests/view/alloc_failure.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ov::test;

namespace {

void SetPattern(char16_t* field, const std::u16string& pattern)
{
    std::char_traits<char16_t>::copy(field, pattern.c_str(), pattern.size() + 1);
}

/// Auto-indent by the given rule (0: by the block characters, 1: by the patterns, also on
/// a typed character, 2: by the patterns, re-indenting a block end on Enter), with the
/// C-like block characters and patterns, an indent width of 4, no automatic pairs.
void IndentRules(CPaneDoc& doc, int mode)
{
    CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
    info.m_bAutoIndent = 1;
    info.m_bAutoCompleteParen = 0;
    info.m_bInsertSpacesTab = 0;
    info.m_nIndentSpace = 4;
    info.m_bRegexIndent = uint8_t(mode);
    info.m_chIndentBegin = u'{';
    info.m_chIndentEnd = u'}';
    info.m_chEndOfStatement = u';';
    SetPattern(info.m_szRegexIndentEnd, mode == 2 ? u"^\\s*\\}$" : u"^.*\\{?[^\\{]*\\}[;\\s]*$");
    SetPattern(info.m_szRegexIndentBegin, u"^.*\\{[^}\\\"']*$");
    SetPattern(info.m_szRegexIndentStatement, u"^.*;[\\s]*$");
    SetPattern(info.m_szRegexIgnoreIndent, u"");
}

/// A key that re-indents its line, and the lines it leaves.
struct CReindentCase {
    const char* name;
    int mode;
    std::vector<std::u16string> lines;
    CPointU caret;
    char16_t key;
    std::vector<std::u16string> typed;
};

const CReindentCase ReindentCases[] = {
    {"Enter after a block end cuts its indent", 2, {u"{", u"    }"}, {5, 1}, u'\r', {u"{", u"}", u""}},
    {"Enter after a block end raises its indent", 2, {u"            {", u"  }"}, {3, 1}, u'\r',
     {u"            {", u"        }", u"        "}},
    {"a closing brace cuts the blanks before it", 0, {u"{", u"      "}, {6, 1}, u'}', {u"{", u"}"}},
    {"a closing brace raises the blanks before it", 0, {u"        {", u"  "}, {2, 1}, u'}', {u"        {", u"        }"}},
    {"a block end typed by pattern cuts the indent", 1, {u"{", u"        ab"}, {10, 1}, u'}', {u"{", u"    ab}"}},
    {"a statement's next line typed by pattern raises the indent", 1, {u"        x", u"  ab"}, {4, 1}, u'{',
     {u"        x", u"        ab{"}},
    {"Enter inside a statement indents its continuation", 0, {u"ab", u"cd"}, {1, 1}, u'\r', {u"ab", u"c", u"    d"}},
};

std::vector<std::u16string> TextsOf(const CLinesSeen& seen)
{
    std::vector<std::u16string> texts;
    for (const CRefLine& line : seen.lines)
        texts.push_back(line.text);
    return texts;
}

/// "" when Undo gives before back and Redo gives after (each but for what the other list
/// offers), else what differs.
std::string UndoAndRedoGiveBack(CPaneDoc& doc, CTestPaneView& pane, const CLinesSeen& before, const CLinesSeen& after)
{
    if (pane.view.UndoRedo(false) != 1)
        return "no undo";
    CLinesSeen undone = LinesSeenOf(doc, pane);
    undone.redoSteps = before.redoSteps;
    if (!SameSeen(undone, before))
        return "undo:" + Differ(undone, before);
    if (pane.view.UndoRedo(true) != 1)
        return "no redo";
    CLinesSeen redone = LinesSeenOf(doc, pane);
    redone.undoSteps = after.undoSteps;
    if (!SameSeen(redone, after))
        return "redo:" + Differ(redone, after);
    return "";
}

// The re-indent of a typed key and the key are one step: its Undo gives the indent and the
// caret back as they were when the key was typed (not where the way back of the indent left
// it), and its Redo the line and caret the key left.
TEST(TypingSteps, AKeyThatReindentsItsLineIsOneStepThatPutsTheCaretBack)
{
    for (const CReindentCase& c : ReindentCases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        IndentRules(doc, c.mode);
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData(c.caret, false);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        pane.view.Type(c.key);
        const CLinesSeen after = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(after), c.typed);
        EXPECT_EQ(after.undoSteps, 1);
        EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "");
        EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "") << "a second time";
    }
}

// An Enter that re-indents a block end, with each allocation failing in turn: either the
// whole Enter stands as one step (as with memory), or nothing of it does, the re-indent
// included (text, caret, modified flag, the steps Undo and Redo offer), and the user is told;
// or, where the user agreed to go on without undo, the Enter stands without the history.
TEST(TypingSteps, AnEnterThatReindentsIsOneStepOrNoneWhenMemoryRunsOut)
{
    for (const CReindentCase& c : ReindentCases) {
        if (c.key != u'\r')
            continue;
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        const auto open = [&](CPaneDoc& doc, CTestPaneView& pane) {
            IndentRules(doc, c.mode);
            doc.Load(c.lines);
            // A step to undo and one to redo, which the Enter keeps or clears as a whole.
            pane.view.SetLogicalCaretData({0, 0}, false);
            pane.view.TypeString(u"X", false);
            pane.view.TypeString(u"Y", false);
            pane.view.UndoRedo(false);
            pane.view.SetLogicalCaretData({c.caret.x, c.caret.y}, false);
        };
        CLinesSeen made;
        {
            CPaneDoc doc;
            CTestPaneView pane(doc);
            open(doc, pane);
            pane.view.Type(c.key);
            made = LinesSeenOf(doc, pane);
        }
        int stopped = 0;
        for (int64_t k = 1; k < 800; ++k) {
            const bool agree = k % 2 == 0;
            SCOPED_TRACE("allocation " + std::to_string(k / 2) + (agree ? ", going on without undo" : ""));
            CPaneDoc doc;
            CTestPaneView pane(doc);
            open(doc, pane);
            const CLinesSeen before = LinesSeenOf(doc, pane);
            CScriptedPrompt prompt;
            prompt.m_bConfirm = agree;
            doc.m_pPrompt = &prompt;
            pane.window.Clear();
            bool fired = false;
            {
                const CFailOneAllocation fail(k / 2);
                pane.view.Type(c.key);
                fired = CFailOneAllocation::Spent();
            }
            doc.m_pPrompt = nullptr;
            const CLinesSeen got = LinesSeenOf(doc, pane);
            const bool goneOnWithoutUndo =
                agree && std::any_of(prompt.m_asked.begin(), prompt.m_asked.end(),
                                     [](const std::string& a) { return a.rfind("ConfirmNoUndo", 0) == 0; });
            if (got.lines.size() == made.lines.size() && goneOnWithoutUndo) {
                // The user agreed to go on without undo: the history went.
                CLinesSeen wanted = made;
                wanted.undoSteps = 0;
                EXPECT_TRUE(SameSeen(got, wanted)) << Differ(got, wanted);
            } else if (got.lines.size() == made.lines.size()) {
                EXPECT_TRUE(SameSeen(got, made)) << Differ(got, made);
            } else {
                EXPECT_TRUE(SameSeen(got, before)) << Differ(got, before);
                EXPECT_TRUE(!prompt.m_asked.empty() || pane.window.Count("ReportError 2147942414") > 0)
                    << "a stopped Enter is told";
                ++stopped;
            }
            if (!fired && k > 1)
                break;
        }
        EXPECT_GT(stopped, 0) << "memory running out stops the Enter somewhere";
    }
}

}  // namespace
