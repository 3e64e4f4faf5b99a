// Typing and key commands of the pane object over a real document object: Markdown
// escapes, refusals of an uneditable document, the typed run and the command bracket,
// overwriting (over a line, at its end, over a box and over a stream selection, and the
// recorder's state after a refusal), the clipboard history, Tab and opening lines.
#include "core/document/layout/markdown_data.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);

/// Keeps the Markdown escape list of a test.
class CEscapeListGuard {
public:
    CEscapeListGuard() { std::copy(std::begin(g_szCharsToEscape), std::end(g_szCharsToEscape), m_saved); }
    ~CEscapeListGuard() { std::copy(std::begin(m_saved), std::end(m_saved), g_szCharsToEscape); }

private:
    char16_t m_saved[32];
};

void SetEscapes(const std::u16string& chars)
{
    std::fill(std::begin(g_szCharsToEscape), std::end(g_szCharsToEscape), u'\0');
    std::copy(chars.begin(), chars.end(), g_szCharsToEscape);
}

TEST(BasicViewTyping, MarkdownEscapes)
{
    struct CCase {
        const char* name;
        bool markdown;
        std::u16string escapes;
        char16_t unit;
        std::u16string line;
    } cases[] = {
        {"asterisk", true, u"*_[]", u'*', u"\\*"},
        {"bracket", true, u"*_[]", u'[', u"\\["},
        {"not_in_list", true, u"*_[]", u'a', u"a"},
        {"emptied_list", true, u"", u'*', u"*"},
        {"above_127", true, u"*\u00e9", u'\u00e9', u"\u00e9"},
        {"not_markdown", false, u"*_[]", u'*', u"*"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CEscapeListGuard keep;
        SetEscapes(c.escapes);
        CMarkdownData markdown;
        CPaneDoc doc;
        doc.Load({u""});
        if (c.markdown)
            doc.m_pMarkdown = &markdown;
        CTestPaneView pane(doc);
        EXPECT_GT(pane.view.Type(c.unit), 0);
        EXPECT_EQ(doc.Line(0), c.line);
        doc.m_pMarkdown = nullptr;
    }
}

TEST(BasicViewTyping, UneditableDocumentRefusesEveryInput)
{
    for (int indication : {0, 1}) {
        SCOPED_TRACE(indication);
        CPaneDoc doc;
        doc.Load({u"abc"});
        CTestPaneView pane(doc);
        if (indication == 0)
            doc.m_bReadOnly = 1;
        else
            doc.m_nRestrictTop = doc.m_nRestrictBottom = 5;  // the caret line is outside the narrowed range
        const int before = doc.m_recorder.m_nFinishInsert;
        EXPECT_EQ(pane.view.Type(u'x'), -1);
        EXPECT_EQ(pane.view.TypeString(u"xy", false), Refused);
        EXPECT_EQ(pane.view.OverwriteString(u"xy", false), Refused);
        EXPECT_EQ(pane.view.PasteHistory(u"xy", false), Refused);
        EXPECT_EQ(doc.Line(0), u"abc");
        EXPECT_EQ(doc.m_recorder.m_nFinishInsert, before);
        EXPECT_FALSE(doc.m_recorder.GetOverwrite());
    }
}

// Typing keeps one recorded run; a command closes it first; an empty string changes nothing.
TEST(BasicViewTyping, TypedRunAndCommandBracket)
{
    CPaneDoc doc;
    doc.Load({u"", u"second"});
    CTestPaneView pane(doc);
    CCountingRecorder& recorder = doc.m_recorder;
    EXPECT_GT(pane.view.Type(u'a'), 0);
    EXPECT_GT(pane.view.Type(u'b'), 0);
    EXPECT_EQ(recorder.m_nFinishInsert, 0);
    EXPECT_EQ(recorder.InsertText(), u"ab");

    EXPECT_EQ(pane.view.TypeString(u"", false), 1);
    EXPECT_EQ(recorder.InsertText(), u"ab");
    EXPECT_EQ(recorder.m_nFinishInsert, 0);
    EXPECT_EQ(doc.Line(0), u"ab");

    EXPECT_EQ(pane.view.TypeString(u"cd", false), 0);
    EXPECT_EQ(recorder.m_nFinishInsertRecord, 1);
    EXPECT_EQ(doc.Line(0), u"abcd");
    EXPECT_TRUE(recorder.InsertText().empty());

    pane.view.Key(ov::ID_DOWN);
    EXPECT_EQ(pane.Caret().y, 1);
    EXPECT_EQ(recorder.m_nFinishInsertRecord, 2);
    EXPECT_EQ(pane.view.m_nPane16, 0);
    EXPECT_TRUE(doc.GetEditState().m_bNewUndoGroup);
}

struct COverwriteCase {
    const char* name;
    std::vector<std::u16string> lines;
    CPointU caret;
    bool sel;
    bool box;
    CPointU selStart, selEnd;
    std::u16string text;
    std::vector<std::u16string> expected;
    int finishOverwrite;
};

TEST(BasicViewTyping, OverwriteString)
{
    const std::vector<COverwriteCase> cases = {
        {"two_over_three", {u"abc"}, {0, 0}, false, false, {}, {}, u"xy", {u"xyc"}, 0},
        {"at_line_end", {u"abc", u"def"}, {3, 0}, false, false, {}, {}, u"xy", {u"abcxy", u"def"}, 0},
        {"past_line_end_stops_at_end", {u"abc", u"def"}, {2, 0}, false, false, {}, {}, u"xyz", {u"abxyz", u"def"}, 0},
        {"stream_selection_deleted_first", {u"abcdef"}, {3, 0}, true, false, {1, 0}, {3, 0}, u"XY", {u"aXYf"}, 1},
        {"box_two_lines", {u"abcd", u"efgh"}, {3, 1}, true, true, {1, 0}, {3, 1}, u"X\nY", {u"aXd", u"eYh"}, 0},
    };
    for (const COverwriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, true, -1);
        if (c.sel) {
            pane.data().m_bSel = 1;
            pane.data().m_bBox = c.box;
            pane.data().m_ptSelStart = c.selStart;
            pane.data().m_ptSelEnd = c.selEnd;
        }
        EXPECT_EQ(pane.view.OverwriteString(c.text, false), 0);
        std::vector<std::u16string> lines;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            lines.push_back(doc.Line(y));
        EXPECT_EQ(lines, c.expected);
        EXPECT_EQ(doc.m_recorder.m_nFinishOverwrite, c.finishOverwrite);
        EXPECT_GE(doc.m_recorder.m_nFinishInsert, 2);  // the bracket, then before the insertion
    }
}

// Undo of typing in overwrite mode gives the overwritten text back and puts the caret where it
// was before the typing (not after the text it gave back); Redo types it again and leaves the
// caret after it. A run of typed keys is one step whose records name the text in its order (the
// keys' deletions went before the run's insertion, and Undo scrambled the line); an overwritten
// string too.
TEST(BasicViewTyping, UndoOfOverwritingPutsTheCaretWhereTheTypingBegan)
{
    struct CCase {
        const char* name;
        std::u16string line;
        CPointU caret;
        std::function<void(CTestPaneView&)> type;
        std::u16string typed;
        CPointU after;
    };
    const auto keys = [](std::u16string text) {
        return [text](CTestPaneView& p) {
            for (const char16_t c : text)
                p.view.Type(c);
        };
    };
    const CCase cases[] = {
        {"two keys inside the line", u"abcd", {1, 0}, keys(u"XY"), u"aXYd", {3, 0}},
        {"keys running past the line's end", u"abc", {1, 0}, keys(u"XYZ"), u"aXYZ", {4, 0}},
        {"one key at the line's start", u"abc", {0, 0}, keys(u"X"), u"Xbc", {1, 0}},
        {"an overwritten string", u"abcdef", {2, 0},
         [](CTestPaneView& p) { EXPECT_EQ(p.view.OverwriteString(u"XY", false), 0); }, u"abXYef", {4, 0}},
        {"a string overwritten at the line's end", u"ab", {2, 0},
         [](CTestPaneView& p) { EXPECT_EQ(p.view.OverwriteString(u"XY", false), 0); }, u"abXY", {4, 0}},
        {"a string overwritten past the line's end", u"abc", {2, 0},
         [](CTestPaneView& p) { EXPECT_EQ(p.view.OverwriteString(u"XY", false), 0); }, u"abXY", {4, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard guard;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({c.line});
        CTestPaneView pane(doc);
        pane.view.JumpLogical(c.caret, false, true, -1);
        c.type(pane);
        ASSERT_EQ(doc.Line(0), c.typed);
        ASSERT_EQ(PosText(pane.Caret()), PosText(c.after));
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(doc.Line(0), c.line);
        EXPECT_EQ(PosText(pane.Caret()), PosText(c.caret)) << "the caret where the typing began";
        EXPECT_FALSE(pane.view.HasSelection());
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_TRUE(doc.IsUndoEmpty()) << "one step";
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(doc.Line(0), c.typed);
        EXPECT_EQ(PosText(pane.Caret()), PosText(c.after)) << "the caret after the typed text";
    }
}

// Typing over cells in a CSV document's cell mode in overwrite mode, over quoted and plain cells:
// Undo key by key gives the old line back in its order with the caret where the typing began,
// and Redo the typed line (the keys' deletions there are plain ones, which join the run).
TEST(BasicViewTyping, UndoOfOverwritingInCellModeGivesTheLineBackInOrder)
{
    const std::u16string lines[] = {u"\"abc,d\",e", u"abcd,e", u"\"a\"\"bc\",d", u"ab,\"c,d\""};
    for (const std::u16string& line : lines) {
        SCOPED_TRACE(std::string(line.begin(), line.end()));
        CPaneSettingsGuard guard;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({line});
        CTestModes modes;
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_bCsvCellMode = 1;
        CTestPaneView pane(doc);
        pane.view.JumpLogical({1, 0}, false, true, -1);
        for (const char16_t c : std::u16string(u"XYZ"))
            pane.view.Type(c);
        const std::u16string typed = doc.Line(0);
        ASSERT_NE(typed, line);
        int undos = 0;
        while (!doc.IsUndoEmpty() && undos < 8) {
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            ++undos;
        }
        EXPECT_EQ(doc.Line(0), line);
        EXPECT_EQ(PosText(pane.Caret()), PosText({1, 0}));
        EXPECT_FALSE(doc.m_bModified);
        for (int i = 0; i < undos; ++i) {
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
        }
        EXPECT_EQ(doc.Line(0), typed) << "Redo types the keys again";
        doc.m_bCsvCellMode = 0;
        doc.m_nCsvMode = 0;
    }
}

// Each allocation of the Undo that closes an overwrite typing run failing in turn: the run's
// step is recorded whole or not at all (the run then stays pending, or undo is given up), never
// the overwritten text's record without the typed text's, which Undo put back beside the typed
// text. After memory came back, undoing all gives the old line with the caret where the typing
// began, or, undo given up, leaves the typed line with nothing to undo.
TEST(BasicViewTyping, EachAllocationOfClosingAnOverwriteRunFailingLeavesTheWholeStepOrNone)
{
    const std::u16string line = u"abcdefghijklmnop";
    const std::u16string keys = u"QRSTUVWXYZ";  // a label longer than a short string holds
    const std::u16string typed = u"aQRSTUVWXYZlmnop";
    constexpr int64_t Unarmed = int64_t(1) << 50;
    // fail: the allocation to fail (0 none); gives the allocations the Undo made.
    const auto run = [&](int64_t fail, bool& spent) {
        CPaneSettingsGuard guard;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({line});
        CTestPaneView pane(doc);
        pane.window.m_calls.reserve(64);
        pane.view.JumpLogical({1, 0}, false, true, -1);
        for (const char16_t c : keys)
            pane.view.Type(c);
        EXPECT_EQ(doc.Line(0), typed);
        int64_t left = 0;
        {
            const CCountHistoryTexts texts;
            g_nFailAllocAt = fail > 0 ? fail : Unarmed;
            ov::RunGivingUpOnNoMemory([&] { (void)pane.view.UndoRedo(false); });
            left = g_nFailAllocAt.load();
            g_nFailAllocAt = 0;
        }
        spent = left < 0;
        for (int i = 0; i < 4 && pane.view.UndoRedo(false) == 1; ++i) {
        }
        const std::u16string now = doc.Line(0);
        EXPECT_TRUE(now == line || now == typed) << "no record without the other";
        if (now == line) {
            EXPECT_EQ(PosText(pane.Caret()), PosText({1, 0}));
            EXPECT_FALSE(doc.m_bModified);
        } else {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "undo given up";
        }
        return fail > 0 ? 0 : Unarmed - left;
    };
    bool spent = false;
    const int64_t total = run(0, spent);
    ASSERT_GT(total, 0);
    int failed = 0;
    for (int64_t at = 1; at <= total; ++at) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        run(at, spent);
        failed += spent ? 1 : 0;
    }
    EXPECT_GT(failed, 0);
}

// Each allocation of a key typed in overwrite mode failing in turn: whatever the key changed is
// offered by Undo (the text it took out may be held only with the typing run, its character not
// typed), and Undo gives the line back; a key that changed nothing offers no Undo.
TEST(BasicViewTyping, AKeyOverwritingThatRunsOutOfMemoryOffersUndoOfWhatItChanged)
{
    const std::u16string line = u"abcd";
    constexpr int64_t Unarmed = int64_t(1) << 50;
    const auto run = [&](int64_t fail, bool& spent) {
        CPaneSettingsGuard guard;
        g_HostSettings.m_bOverwrite = true;
        CPaneDoc doc;
        doc.Load({line});
        CTestPaneView pane(doc);
        pane.window.m_calls.reserve(64);
        pane.view.JumpLogical({1, 0}, false, true, -1);
        const uint64_t clears = doc.m_UndoList.m_nClears;
        int64_t left = 0;
        {
            const CCountHistoryTexts texts;
            g_nFailAllocAt = fail > 0 ? fail : Unarmed;
            ov::RunGivingUpOnNoMemory([&] { pane.view.Type(u'X'); });
            left = g_nFailAllocAt.load();
            g_nFailAllocAt = 0;
        }
        spent = left < 0;
        const std::u16string now = doc.Line(0);
        EXPECT_TRUE(now == line || now == u"aXcd" || now == u"acd") << "the key's change or none";
        // Undo given up (the list could not take a record; the user is told) has nothing to
        // give back from before.
        const bool givenUp = doc.m_UndoList.m_nClears != clears || doc.GetEditState().m_bHistoryLost;
        if (now != line && !givenUp) {
            EXPECT_FALSE(doc.IsUndoEmpty()) << "the change is offered by Undo";
            EXPECT_GE(doc.GetUndoGroupCount(false, 0), 1);
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(doc.Line(0), line);
            EXPECT_EQ(PosText(pane.Caret()), PosText({1, 0}));
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_TRUE(doc.IsUndoEmpty());
        }
        if (now == line) {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing changed, nothing offered";
        }
        return fail > 0 ? 0 : Unarmed - left;
    };
    bool spent = false;
    const int64_t total = run(0, spent);
    ASSERT_GT(total, 0);
    int failed = 0;
    for (int64_t at = 1; at <= total; ++at) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        run(at, spent);
        failed += spent ? 1 : 0;
    }
    EXPECT_GT(failed, 0);
}

// A refused overwrite leaves the recorder as it was before the command: the next, unrelated
// typing is not recorded as overwriting.
TEST(BasicViewTyping, RefusedOverwriteLeavesRecorderOutOfOverwriteMode)
{
    CPaneSettingsGuard guard;
    CPaneDoc doc;
    doc.Load({u"abc", u"def", u"ghi"});
    CTestPaneView pane(doc);
    // A filter whose edits are limited: deleting a selection over lines is stopped.
    SetFilterInForce(doc, true);
    g_HostSettings.m_bFilterLimit = true;
    g_HostSettings.m_bPromptFilterLimit = false;
    pane.data().m_bSel = 1;
    pane.data().m_ptSelStart = {1, 0};
    pane.data().m_ptSelEnd = {1, 1};
    pane.view.JumpLogical({1, 1}, false, false, -1);
    ASSERT_FALSE(doc.m_recorder.GetOverwrite());
    EXPECT_EQ(pane.view.OverwriteString(u"xy", false), Refused);
    EXPECT_FALSE(doc.m_recorder.GetOverwrite());
    EXPECT_EQ(doc.Line(0), u"abc");
    EXPECT_EQ(doc.Line(1), u"def");
    SetFilterInForce(doc, false);

    // A successful overwrite records as overwriting.
    pane.view.EditDeselect();
    EXPECT_EQ(pane.view.OverwriteString(u"xy", false), 0);
    EXPECT_TRUE(doc.m_recorder.GetOverwrite());
}

TEST(BasicViewTyping, PasteHistoryCyclesOverABox)
{
    CPaneDoc doc;
    doc.Load({u"abcd", u"efgh"});
    CTestPaneView pane(doc);
    pane.data().m_bSel = 1;
    pane.data().m_bBox = 1;
    pane.data().m_ptSelStart = {1, 0};
    pane.data().m_ptSelEnd = {3, 1};
    pane.view.JumpLogical({3, 1}, false, false, -1);
    EXPECT_EQ(pane.view.PasteHistory(u"", true), 1);
    EXPECT_EQ(pane.view.PasteHistory(u"Z", true), 0);
    // The box goes first, keeping a caret on each of its rows; the entry goes to every row.
    EXPECT_EQ(doc.Line(0), u"aZd");
    EXPECT_EQ(doc.Line(1), g_HostSettings.m_bEnableMultiSel ? u"eZh" : u"eh");
}

TEST(BasicViewTyping, PasteHistoryReplacesAStreamSelectionAndSelectsIt)
{
    CPaneDoc doc;
    doc.Load({u"abcdef"});
    CTestPaneView pane(doc);
    pane.data().m_bSel = 1;
    pane.data().m_ptSelStart = {1, 0};
    pane.data().m_ptSelEnd = {3, 0};
    pane.view.JumpLogical({3, 0}, false, false, -1);
    EXPECT_EQ(pane.view.PasteHistory(u"XYZ", true), 0);
    EXPECT_EQ(doc.Line(0), u"aXYZdef");
    EXPECT_EQ(pane.data().m_bSel, 1);
}

TEST(BasicViewTyping, TabTypesThroughTheRulesOfType)
{
    CPaneDoc doc;
    doc.Load({u"ab"});
    CTestPaneView pane(doc);
    pane.view.Tab(false);
    EXPECT_EQ(doc.Line(0), u"\tab");
    doc.m_bReadOnly = 1;
    pane.view.Tab(false);
    EXPECT_EQ(doc.Line(0), u"\tab");
}

// Tab over a selection of lines indents them through the conversion, Shift+Tab and the
// unindent command take the indentation away, one Undo each gives the text back, the window
// hears the edit; in cell mode nothing happens.
TEST(BasicViewTyping, IndentLinesIndentsAndUnindentsTheSelectedLines)
{
    CPaneDoc doc;
    doc.Load({u"ab", u"cd", u"ef"});
    CTestPaneView pane(doc);
    pane.data().m_bSel = 1;
    pane.data().m_ptSelStart = {0, 0};
    pane.data().m_ptSelEnd = {1, 1};
    pane.view.JumpLogical({1, 1}, false, false, -1);
    pane.window.Clear();
    pane.view.Tab(false);  // over a selection of two lines: indents through the hook
    EXPECT_EQ(doc.Line(0), u"\tab");
    EXPECT_EQ(doc.Line(1), u"\tcd");
    EXPECT_EQ(doc.Line(2), u"ef");
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
    // The selection covers the same text: its start at the line's start, its end in front of 'd'.
    EXPECT_EQ(PosText(pane.data().m_ptSelStart), "(0,0)");
    EXPECT_EQ(PosText(pane.data().m_ptSelEnd), "(2,1)");
    EXPECT_EQ(PosText(pane.Caret()), "(2,1)");
    pane.view.Tab(true);  // Shift+Tab over the selection
    EXPECT_EQ(doc.Line(0), u"ab");
    EXPECT_EQ(doc.Line(1), u"cd");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"\tab");
    EXPECT_EQ(doc.Line(1), u"\tcd");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(doc.Line(0), u"ab");
    EXPECT_FALSE(doc.m_bModified);
    pane.window.Clear();
    doc.m_nCsvMode = 1;
    doc.m_bCsvCellMode = 1;
    pane.view.IndentLines(false);
    EXPECT_TRUE(pane.window.m_calls.empty());
    doc.m_nCsvMode = 0;
    doc.m_bCsvCellMode = 0;
    EXPECT_EQ(doc.Line(0), u"ab");
}

TEST(BasicViewTyping, OpenLineBelowAndAbove)
{
    CPaneDoc doc;
    doc.Load({u"ab", u"cd"});
    CTestPaneView pane(doc);
    pane.view.JumpLogical({1, 0}, false, true, -1);
    pane.view.Type(u'x');
    ASSERT_EQ(doc.m_recorder.InsertText(), u"x");
    pane.view.OpenLine(true);
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.Line(0), u"axb");
    EXPECT_EQ(doc.Line(1), u"");
    EXPECT_EQ(doc.Line(2), u"cd");
    EXPECT_EQ(pane.Caret().y, 1);
    EXPECT_GE(doc.m_recorder.m_nFinishInsertRecord, 1);  // the typed run was closed first
    pane.view.OpenLine(false);
    EXPECT_EQ(doc.GetLineCount(), 4);
    EXPECT_EQ(doc.Line(0), u"axb");
    EXPECT_EQ(doc.Line(3), u"cd");
}

TEST(BasicViewTyping, KeyCommandsMoveAndDelete)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(60));
    CTestPaneView pane(doc);
    pane.view.m_sizeWindow = {80, 20};
    pane.view.Key(ov::ID_DOWN);
    EXPECT_EQ(pane.Caret().y, 1);
    pane.view.Key(ov::ID_PAGEDOWN);
    EXPECT_GT(pane.Caret().y, 1);
    pane.view.Key(ov::ID_BOTTOM);
    EXPECT_EQ(pane.Caret().y, 59);
    pane.view.Key(ov::ID_TOP);
    pane.view.Key(ov::ID_END);
    EXPECT_EQ(pane.Caret().x, 5);
    pane.view.Key(ov::ID_BACK);
    EXPECT_EQ(doc.Line(0), u"line");
    pane.view.Key(ov::ID_HOME);
    pane.view.Key(ov::ID_DELETE);
    EXPECT_EQ(doc.Line(0), u"ine");
}

}  // namespace

namespace {

// The document's deselect inside the deletion resets the pane's box flag; the box is still
// what gets deleted, not the stream between its corners.
TEST(BasicViewTyping, DeleteKeyRemovesOnlyTheBox)
{
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky);
        CPaneSettingsGuard guard;
        g_HostSettings.m_bStickySelBox = sticky;
        CPaneDoc doc;
        doc.Load({u"abcd", u"efgh", u"ijkl"});
        CTestPaneView pane(doc);
        pane.data().m_bSel = 1;
        pane.data().m_bBox = 1;
        pane.data().m_ptSelStart = {1, 0};
        pane.data().m_ptSelEnd = {3, 1};
        pane.view.JumpLogical({3, 1}, false, false, -1);
        pane.view.Key(ov::ID_DELETE);
        EXPECT_EQ(doc.Line(0), u"ad");
        EXPECT_EQ(doc.Line(1), u"eh");
        EXPECT_EQ(doc.Line(2), u"ijkl");
    }
}

}  // namespace
