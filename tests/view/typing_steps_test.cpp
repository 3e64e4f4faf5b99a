// The undo steps of typed keys over a pane object: a key whose typing aid re-indents its
// line is one step whose Undo puts the caret back where the key was typed, also when memory
// runs out part-way (the step is whole or none).

#include "tests/view/alloc_failure.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/indent_rules.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ov::test;

namespace {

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
    {"a character typed by pattern before the blanks it cuts", 1, {u"ab", u"  {"}, {0, 1}, u'a', {u"ab", u"a{"}},
    {"a character typed by pattern inside the blanks it cuts", 1, {u"ab", u"  {"}, {1, 1}, u'a', {u"ab", u"a{"}},
    {"Enter inside a statement indents its continuation", 0, {u"ab", u"cd"}, {1, 1}, u'\r', {u"ab", u"c", u"    d"}},
};

std::vector<std::u16string> TextsOf(const CLinesSeen& seen)
{
    std::vector<std::u16string> texts;
    for (const CRefLine& line : seen.lines)
        texts.push_back(line.text);
    return texts;
}

/// "" when Undo (Redo with redo) shows want, but for what the other list offers; else what
/// differs.
std::string ReplayShows(CPaneDoc& doc, CTestPaneView& pane, bool redo, const CLinesSeen& want)
{
    const char* name = redo ? "redo" : "undo";
    if (pane.view.UndoRedo(redo) != 1)
        return std::string("no ") + name;
    CLinesSeen got = LinesSeenOf(doc, pane);
    (redo ? got.undoSteps : got.redoSteps) = redo ? want.undoSteps : want.redoSteps;
    return SameSeen(got, want) ? "" : name + (":" + Differ(got, want));
}

/// "" when Undo gives before back and Redo gives after (each but for what the other list
/// offers), else what differs.
std::string UndoAndRedoGiveBack(CPaneDoc& doc, CTestPaneView& pane, const CLinesSeen& before, const CLinesSeen& after)
{
    const std::string undone = ReplayShows(doc, pane, false, before);
    return undone.empty() ? ReplayShows(doc, pane, true, after) : undone;
}

/// Types key: it leaves typed in one step whose Undo and Redo give back what the pane showed
/// before and after it (rounds times).
void ExpectOneStep(CPaneDoc& doc, CTestPaneView& pane, char16_t key, const std::vector<std::u16string>& typed,
                   int rounds)
{
    const CLinesSeen before = LinesSeenOf(doc, pane);
    pane.view.Type(key);
    const CLinesSeen after = LinesSeenOf(doc, pane);
    ASSERT_EQ(TextsOf(after), typed);
    EXPECT_EQ(after.undoSteps, 1);
    for (int round = 0; round < rounds; ++round) {
        EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "") << "round " << round;
    }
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
        ExpectOneStep(doc, pane, c.key, c.typed, 2);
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

// With the history off (rows typed by a cell drop), an Enter whose line break memory refuses
// after its re-indent leaves the re-indent in the text and the document modified: nothing
// was recorded to take it back with.
TEST(TypingSteps, AnEnterRefusedWithTheHistoryOffLeavesTheDocumentModified)
{
    const CReindentCase& c = ReindentCases[0];
    int stopped = 0;
    for (int64_t k = 1; k < 400; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        IndentRules(doc, c.mode);
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        CScriptedPrompt prompt;
        doc.m_pPrompt = &prompt;
        doc.GetEditState().m_bHistoryOff = true;
        bool fired = false;
        {
            const CFailOneAllocation fail(k);
            auto enter = [&] { doc.InsertCharLogical(c.caret, u'\n', LineEndLf, false); };
            (void)ov::CallCatchNoMemory(enter);
            fired = CFailOneAllocation::Spent();
        }
        doc.GetEditState().m_bHistoryOff = false;
        doc.m_pPrompt = nullptr;
        const CLinesSeen got = LinesSeenOf(doc, pane);
        if (TextsOf(got) != c.lines) {
            EXPECT_TRUE(got.modified) << "the text changed";
        }
        if (got.lines.size() == c.lines.size() && TextsOf(got) != c.lines)
            ++stopped;
        if (!fired)
            break;
    }
    EXPECT_GT(stopped, 0) << "memory running out after the re-indent somewhere";
}


// Enter in overwrite mode drops a selection without deleting it: on the last line it breaks
// the line at the caret, in one step whose Undo gives back the selection as it was with the
// text; above it the caret goes down a line and nothing is recorded.
TEST(TypingSteps, EnterInOverwriteModeOverASelectionGivesItBackWithUndo)
{
    struct CCase {
        const char* name;
        CPointU from, to;
        std::vector<std::u16string> typed;
        int64_t steps;
    };
    const CCase cases[] = {
        {"on the last line", {0, 1}, {1, 1}, {u"ab", u"c", u"d"}, 1},
        {"over the last line's break", {1, 0}, {1, 1}, {u"ab", u"c", u"d"}, 1},
        {"above the last line", {2, 0}, {0, 0}, {u"ab", u"cd"}, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({u"ab", u"cd"});
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, c.from, c.to);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        pane.view.Type(u'\r');
        const CLinesSeen after = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(after), c.typed);
        EXPECT_EQ(pane.data().m_bSel, 0);
        ASSERT_EQ(after.undoSteps, c.steps);
        if (c.steps > 0) {
            EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "");
        }
    }
}


// Enter in overwrite mode on the last row breaks the line at the caret, also where the
// caret stands inside a character (before a combining mark its line gives it) and on the
// last row of a narrowed range: there is no row below to go to (the caret went to the row's
// end and nothing was typed; in the range it went to the row below, outside the range).
TEST(TypingSteps, EnterInOverwriteModeOnTheLastRowBreaksTheLineAtTheCaret)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        CPointU caret;
        std::vector<std::u16string> typed;
        int64_t rangeBottom = -1;  // the line after the lines narrowed to from the first (-1: none)
    };
    const CCase cases[] = {
        {"between letters", {u"ab", u"cd"}, {1, 1}, {u"ab", u"c", u"d"}},
        {"before a combining mark", {u"ab", u"e\u0301"}, {1, 1}, {u"ab", u"e", u"\u0301"}},
        {"before a combining mark after blanks", {u"  \u0301"}, {2, 0}, {u"  ", u"\u0301"}},
        {"on a narrowed range's last row", {u"ab", u"cd", u"ef"}, {1, 1}, {u"ab", u"c", u"d", u"ef"}, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        if (c.rangeBottom >= 0) {
            SelectStreamAlone(pane, {0, 0}, {0, c.rangeBottom});
            pane.view.NarrowingOn();
            pane.view.Deselect();
        }
        pane.view.SetLogicalCaretData(c.caret, false);
        ASSERT_TRUE(PosEqual(pane.Caret(), c.caret));
        ExpectOneStep(doc, pane, u'\r', c.typed, 1);
    }
}

// Enter in overwrite mode that only goes to the row below records nothing, and the step
// before it keeps the caret it left for its Redo: a run typed at the caret, and one typed over
// a selection (the run goes on in the selection's step), each redone after Undo and a move.
TEST(TypingSteps, TheStepBeforeAnEnterThatGoesDownRedoesToTheCaretItLeft)
{
    struct CCase {
        const char* name;
        CPointU from, to;
    };
    const CCase cases[] = {
        {"a run at the caret", {2, 0}, {2, 0}},
        {"a run over a selection", {1, 0}, {2, 0}},
        {"a run over a line break", {2, 0}, {0, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({u"ab", u"xyz", u"efgh"});
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, c.from, c.to);
        if (PosEqual(c.from, c.to))
            pane.view.Deselect();
        const CLinesSeen before = LinesSeenOf(doc, pane);
        pane.view.Type(u'b');
        pane.view.Type(u'c');
        const CLinesSeen typed = LinesSeenOf(doc, pane);
        const CPointU typedCaret = pane.Caret();
        ASSERT_EQ(typed.undoSteps, 1);
        pane.view.Type(u'\r');
        const CLinesSeen entered = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(entered), TextsOf(typed));
        ASSERT_EQ(entered.undoSteps, 1);
        ASSERT_EQ(pane.Caret().y, typedCaret.y + 1);
        EXPECT_EQ(ReplayShows(doc, pane, false, before), "");
        pane.view.Key(ov::ID_LEFT);
        EXPECT_EQ(ReplayShows(doc, pane, true, typed), "");
    }
}


// A bracket or quote typed over a selection wraps it in the pair, in one step whose Undo
// gives back the text and the selection as they were (from either end), and whose Redo the
// pair with the caret after the closing character.
TEST(TypingSteps, APairWrappedAroundASelectionIsOneStepThatGivesTheSelectionBack)
{
    struct CCase {
        const char* name;
        CPointU from, to;
        char16_t key;
        std::vector<std::u16string> typed;
    };
    const CCase cases[] = {
        {"a word", {1, 0}, {2, 0}, u'(', {u"a(x)b", u"cd"}},
        {"a word selected backwards", {2, 0}, {1, 0}, u'[', {u"a[x]b", u"cd"}},
        {"over lines", {1, 0}, {1, 1}, u'{', {u"a{xb", u"c}d"}},
        {"in quotes", {0, 1}, {2, 1}, u'"', {u"axb", u"\"cd\""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        ClosePairs(doc);
        doc.Load({u"axb", u"cd"});
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, c.from, c.to);
        ExpectOneStep(doc, pane, c.key, c.typed, 1);
    }
}


// With "UndoCharByChar" each typed character is a step, and its Undo takes back that
// character alone: a combining mark typed after a letter or a blank leaves them (the Undo
// took back the whole cluster, the letter lost), a character above U+FFFF goes whole. Redo
// types it again.
TEST(TypingSteps, UndoOfACharacterTypedAloneTakesBackThatCharacter)
{
    struct CCase {
        const char* name;
        std::u16string line;
        uint32_t key;
        std::u16string typed;
    };
    const CCase cases[] = {
        {"a mark after a letter", u"ae", 0x0301, u"ae\u0301"},
        {"a mark after a blank", u"a ", 0x0301, u"a \u0301"},
        {"a mark after a mark", u"e\u0301", 0x0308, u"e\u0301\u0308"},
        {"a character above U+FFFF", u"a", 0x1F600, u"a\U0001F600"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        doc.GetEditState().m_bUndoCharByChar = true;
        doc.Load({c.line, u"z"});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({int64_t(c.line.size()), 0}, false);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        pane.view.Type(c.key);
        const CLinesSeen after = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(after), (std::vector<std::u16string>{c.typed, u"z"}));
        EXPECT_EQ(after.undoSteps, 1);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "") << "round " << round;
        }
    }
}

// A pair typed around selected blanks inside a line's leading blanks keeps them, by every
// indent rule: a half's re-indent cuts no blank of the selected part of its line (the
// opening character's cut took the selected ones, the closing character went past the
// line's text into its line break, and a closing character below the opening one cut the
// selected blanks before it), but may still add indent.
TEST(TypingSteps, APairWrappedAroundLeadingBlanksKeepsThem)
{
    struct CCase {
        const char* name;
        int mode;
        CPointU from, to;
        std::vector<std::u16string> typed;
        std::vector<std::u16string> lines = {u"   x", u"        ", u"y"};
    };
    const CCase cases[] = {
        {"a blank by the patterns", 1, {6, 1}, {7, 1}, {u"   x", u"{ } ", u"y"}},
        {"a blank by the patterns on Enter", 2, {6, 1}, {7, 1}, {u"   x", u"      { } ", u"y"}},
        {"the blanks to the next line", 1, {2, 1}, {1, 2}, {u"   x", u"  {      ", u"y}"}},
        {"a line break and blanks", 1, {4, 0}, {3, 1}, {u"   x{", u"   }     ", u"y"}},
        {"blanks after the indent", 1, {0, 0}, {2, 0}, {u"{  } x", u"        ", u"y"}},
        {"a line break and a blank line", 1, {4, 0}, {8, 1}, {u"   x{", u"        }", u"y"}},
        {"a line break and blanks before a statement end", 1, {4, 0}, {9, 1}, {u"   x{", u"        ;}", u"y"},
         {u"   x", u"        ;", u"y"}},
        {"a line break and a blank line by the block characters", 0, {4, 0}, {8, 1}, {u"   x{", u"        }", u"y"}},
        {"a line break and blanks by the block characters", 0, {4, 0}, {3, 1}, {u"   x{", u"   }     ", u"y"}},
        {"the opening character indented by the patterns", 1, {0, 1}, {1, 2}, {u"    x", u"    {y", u"z}"},
         {u"    x", u"y", u"z"}},
        {"the closing character indented by the patterns", 1, {0, 0}, {2, 2}, {u"{y", u"            x", u"    }    "},
         {u"y", u"            x", u"      "}},
        {"the closing character indented by the block characters", 0, {0, 1}, {1, 2}, {u"    x", u"    {y", u"    }z"},
         {u"    x", u"y", u" z"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        IndentRules(doc, c.mode);
        ClosePairs(doc);
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, c.from, c.to);
        ExpectOneStep(doc, pane, u'{', c.typed, 1);
        EXPECT_EQ(LinesSeenOf(doc, pane).lines[0].end, LineEndLf);
    }
}


// The step before a key that re-indents its line keeps the caret it left for its Redo: the
// key's own caret record comes after it (a closing brace that cuts the new line's indent,
// against a letter that changes no indent).
TEST(TypingSteps, TheStepBeforeAReindentingKeyRedoesToTheCaretItLeft)
{
    for (const char16_t key : {u'}', u'a'}) {
        SCOPED_TRACE(std::string(1, char(key)));
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        IndentRules(doc, 0);
        doc.Load({u"{", u"z"});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({1, 0}, false);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        pane.view.Type(u'\r');
        const CLinesSeen entered = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(entered), (std::vector<std::u16string>{u"{", u"    ", u"z"}));
        pane.view.Type(key);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        pane.view.Key(ov::ID_LEFT);
        CLinesSeen redoBoth = entered;
        redoBoth.redoSteps = 1;
        EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, redoBoth), "");
    }
}


// In overwrite mode a key whose typing aid closes the typing run (a character re-indenting
// its line, a tab typed as spaces) takes what it overwrote into its own step: Undo of the
// key gives that text back with the line as the key found it, and the run before the key
// stays whole, and its Redo gives back the caret the run's last key left. As the first key
// after a caret move (or over a selection) it is one step whose Undo gives back the pane as it
// was before it.
TEST(TypingSteps, AnOverwritingKeyThatClosesTheRunKeepsWhatItOverwroteInItsStep)
{
    struct CCase {
        const char* name;
        int mode;
        bool tabsAsSpaces;
        std::vector<std::u16string> lines;
        CPointU caret;
        char16_t first;  // 0: the aid key is the first key after a caret move
        char16_t second;
        std::vector<std::u16string> typed;
        int selectBack = 0;  // characters selected back from the caret before the aid key
    };
    const CCase cases[] = {
        {"a block end re-indenting", 1, false, {u"  {  {"}, {4, 0}, u'}', u'}', {u"{ }}"}},
        {"a block end re-indenting after the same character", 1, false, {u"{", u"    ab"}, {4, 1}, u'a', u'}',
         {u"{", u"a}"}},
        {"a tab typed as spaces", 0, true, {u"abcdef"}, {0, 0}, u'x', u'\t', {u"x       cdef"}},
        {"a pattern re-indent first after a caret move", 1, false, {u"ab", u"    {"}, {0, 1}, 0, u'z',
         {u"ab", u"z{"}},
        {"a block character first after a caret move", 0, false, {u"{", u"      x"}, {6, 1}, 0, u'}',
         {u"{", u"}"}},
        {"a tab typed as spaces first after a caret move", 0, true, {u"abcdef"}, {1, 0}, 0, u'\t',
         {u"a       cdef"}},
        {"a tab typed as spaces over a selection", 0, true, {u"abcdef"}, {2, 0}, 0, u'\t', {u"a       def"}, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        IndentRules(doc, c.mode);
        doc.Config().m_CustomizeInfo.m_bInsertSpacesTab = c.tabsAsSpaces ? 1 : 0;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData(c.caret, false);
        for (int i = 0; i < c.selectBack; ++i)
            pane.view.Key(ov::ID_SHIFT_LEFT);
        if (c.first == 0) {
            ExpectOneStep(doc, pane, c.second, c.typed, 2);
            continue;
        }
        const CLinesSeen first = LinesSeenOf(doc, pane);
        pane.view.Type(c.first);
        const CLinesSeen run = LinesSeenOf(doc, pane);
        pane.view.Type(c.second);
        ASSERT_EQ(TextsOf(LinesSeenOf(doc, pane)), c.typed);
        EXPECT_EQ(ReplayShows(doc, pane, false, run), "") << "the key's step";
        EXPECT_EQ(ReplayShows(doc, pane, false, first), "") << "the run before it";
        // The run's Redo gives back the caret its last key left, straight away and after a
        // move.
        CLinesSeen runRedone = run;
        runRedone.redoSteps = 1;
        EXPECT_EQ(ReplayShows(doc, pane, true, runRedone), "") << "the run's redo";
        ASSERT_EQ(ReplayShows(doc, pane, false, first), "") << "the run before it again";
        pane.view.Key(ov::ID_LEFT);
        EXPECT_EQ(ReplayShows(doc, pane, true, runRedone), "") << "the run's redo after a move";
    }
}

// Characters typed one after another with the typing aids on are one step where no aid
// changes the text: a quote that closes no pair in overwrite mode ("don't"), and
// letters typed in a line whose indent the patterns judge and keep.
TEST(TypingSteps, CharactersNoAidChangesAreOneStep)
{
    struct CCase {
        const char* name;
        bool overwrite;
        int mode;
        std::u16string line;
        int64_t caret;
        std::u16string keys;
        std::u16string typed;
    };
    const CCase cases[] = {
        {"a quote that closes no pair, overwriting", true, 0, u"xxxxxx", 0, u"don't", u"don'tx"},
        {"letters in a line whose indent the patterns keep", false, 1, u"\t\t\t{}}}", 4, u"ab", u"\t\t\t{ab}}}"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bOverwrite = c.overwrite;
        CPaneDoc doc;
        IndentRules(doc, c.mode);
        ClosePairs(doc);
        doc.Load({c.line});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({c.caret, 0}, false);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        for (const char16_t key : c.keys)
            pane.view.Type(key);
        const CLinesSeen after = LinesSeenOf(doc, pane);
        ASSERT_EQ(TextsOf(after), std::vector<std::u16string>{c.typed});
        EXPECT_EQ(after.undoSteps, 1);
        EXPECT_EQ(UndoAndRedoGiveBack(doc, pane, before, after), "");
    }
}

// A place before its line's start takes no typed character and no line break: the
// document keeps its text, modified flag and steps, and the place comes back unchanged.
TEST(TypingSteps, APlaceBeforeTheLineStartTakesNothing)
{
    for (const char16_t ch : {u'a', u'\n', u'}'}) {
        SCOPED_TRACE(int(ch));
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        IndentRules(doc, 1);
        doc.Load({u"ab", u"    {"});
        CTestPaneView pane(doc);
        const CLinesSeen before = LinesSeenOf(doc, pane);
        const CPointU at = doc.InsertCharLogical({-3, 1}, ch, LineEndLf, false);
        EXPECT_EQ(at.x, -3);
        EXPECT_EQ(at.y, 1);
        const CLinesSeen after = LinesSeenOf(doc, pane);
        EXPECT_TRUE(SameSeen(after, before)) << Differ(after, before);
    }
}

/// An untitled document opened with one line, a character typed over another and one typed
/// over itself (each or not), the line deleted, then Undo and Redo in turn.
struct CEmptiedCase {
    const char* name;
    std::u16string before;  // the opened line's text before its last character
    bool firstEdit;         // the last character typed over by another one first
    bool selfTyped;         // then the last character typed over itself
    int replays;            // Undos, then as many Redos
};

const CEmptiedCase EmptiedCases[] = {
    {"after another character typed over, Undo then Redo", u"a", true, true, 1},
    {"after another character typed over, twice each", u"a", true, true, 2},
    {"after another character typed over, at the line's start", u"", true, true, 1},
    {"after another character typed over, in a longer line", u"abcdef", true, true, 2},
    {"a character typed over itself alone", u"a", false, true, 1},
    {"a character typed over itself at the line's start", u"", false, true, 1},
    {"a character typed over itself in a longer line", u"abcdef", false, true, 1},
    {"a character typed over another alone", u"a", true, false, 2},
    {"the deletion alone", u"a", false, false, 1},
};

// An empty untitled document is unmodified only when it was opened empty: one opened with
// text is modified after every Undo and Redo whose text differs from the opened one or that
// a step since the opening changed (a Redo that emptied it read unmodified, and closing it
// would not ask). A character typed over a selection of itself changes nothing and opens
// no step.
TEST(TypingSteps, AnUntitledDocumentOpenedWithTextStaysModifiedWhenUndoAndRedoEmptyIt)
{
    for (const CEmptiedCase& c : EmptiedCases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        const std::u16string opened = c.before + u"X";
        doc.Load({opened});
        CTestPaneView pane(doc);
        const int64_t x = int64_t(c.before.size());
        const char16_t key = c.firstEdit ? u'Y' : u'X';
        // steps[i]: the text after i steps.
        std::vector<std::u16string> steps{opened};
        if (c.firstEdit) {
            SelectStreamAlone(pane, {x, 0}, {x + 1, 0});
            pane.view.Type(key);
            steps.push_back(c.before + key);
        }
        if (c.selfTyped) {
            SelectStreamAlone(pane, {x, 0}, {x + 1, 0});
            pane.view.Type(key);
        }
        ASSERT_EQ(doc.Line(0), steps.back());
        ASSERT_EQ(StepsOffered(doc, false), int64_t(steps.size()) - 1);
        SelectStreamAlone(pane, {0, 0}, {x + 1, 0});
        pane.view.Key(ov::ID_DELETE);
        steps.push_back(u"");
        int64_t at = int64_t(steps.size()) - 1;
        const auto expectAt = [&](const char* after) {
            const bool modified = steps[size_t(at)] != opened || at != 0;
            EXPECT_EQ(doc.Line(0), steps[size_t(at)]) << after;
            EXPECT_EQ(doc.m_bModified != 0, modified) << after << " at step " << at;
        };
        expectAt("the deletion");
        for (int i = 0; i < c.replays; ++i) {
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            --at;
                expectAt("Undo");
        }
        for (int i = 0; i < c.replays; ++i) {
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            ++at;
                expectAt("Redo");
        }
    }
}

// An untitled document opened empty stays unmodified when Undo and Redo empty it again:
// nothing is lost when it closes.
TEST(TypingSteps, AnUntitledDocumentOpenedEmptyIsUnmodifiedWhenEmpty)
{
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    doc.Load({u""});
    CTestPaneView pane(doc);
    pane.view.Type(u'a');
    EXPECT_TRUE(doc.m_bModified);
    SelectStreamAlone(pane, {0, 0}, {1, 0});
    pane.view.Key(ov::ID_DELETE);
    ASSERT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"a");
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(doc.Line(0), u"");
    EXPECT_FALSE(doc.m_bModified);
}

}  // namespace
