// Edits over a selection that runs across lines the filter hides, one table of every road
// (Replace of the selected match, Replace All in the selection, typing, paste, Delete,
// Backspace, Cut, Delete Line, Duplicate Line, indent, case conversion, join, split, sort),
// each with the filter limit on (the default: no line is added or removed while the filter
// hides lines) and off. The rule: a hidden line is never edited, joined or taken out
// unseen; its text and its line breaks stay. A deletion takes the text of the shown lines
// only; a command that would add or remove lines under the limit refuses with the text, the
// lines shown and the selection as they were. Undo gives back the text, the lines shown and
// the selection; Redo the edit; removing the filter afterwards shows every line where it
// belongs, bookmarks with them.

#include "core/document/layout/markdown_data.h"
#include "core/document/replace/filter_line_change.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t Refused = int32_t(0x80004004u), NotApplicable = int32_t(0x80004005u);
constexpr int32_t LimitKeepsLines = int32_t(ov::E_FILTER_LIMITS_LINES);
constexpr int32_t HiddenMatchLines = int32_t(ov::E_FILTER_HIDES_MATCH_LINES);
constexpr uint32_t Upper = 1;

const std::vector<std::u16string> Text = {u"ab keep", u"hidden", u"cd keep", u"ef keep"};

/// A prompt that counts the notices of the filter limit.
struct CNoticePrompt : IDocPrompt {
    bool MultilineChangeInFilter() override
    {
        ++notices;
        return false;
    }
    int notices = 0;
};

/// The pane over Text filtered to the lines holding "keep" (the second hidden), with the
/// filter limit on or off and the selection from "b keep" across the hidden line to "cd".
/// Line comments are "//".
struct CFilteredPane {
    explicit CFilteredPane(bool limit, const std::vector<std::u16string>& text = Text)
    {
        g_HostSettings.m_bFilterLimit = limit;
        g_HostSettings.m_bPromptFilterLimit = false;
        doc.m_pPrompt = &prompt;
        std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
        std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
        doc.Load(text);
        doc.BookmarkToggle(1, 1);
        long count = -1;
        EXPECT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &count), 0);
        EXPECT_EQ(Shown(doc), "1011");
        SelectStreamAlone(pane, {1, 0}, {2, 2});
    }
    CPaneSettingsGuard settings;
    CNoticePrompt prompt;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

/// Undo gives back the original text, the lines shown as before (the second hidden), the
/// selection and an empty Undo list; Redo the text after the edit, and the lines it shows.
void UndoThenRedo(CFilteredPane& f, const std::u16string& original, const std::u16string& after,
                  const std::string& selection, const char* shownAfter)
{
    EXPECT_EQ(f.pane.view.UndoRedo(false), 1);
    EXPECT_EQ(LinesJoined(f.doc), original);
    EXPECT_EQ(Shown(f.doc), "1011");
    EXPECT_EQ(ShownSelection(f.pane), selection);
    EXPECT_EQ(f.doc.m_UndoList.Size(), 0u);
    EXPECT_EQ(f.pane.view.UndoRedo(true), 1);
    EXPECT_EQ(LinesJoined(f.doc), after);
    EXPECT_EQ(Shown(f.doc), shownAfter);
}

std::string Bookmarks(CDocCore& doc)
{
    std::string out;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        out += doc.IsBookmarkLine(y) ? 'B' : '.';
    return out;
}

struct CRoadCase {
    const char* name;
    std::function<int32_t(CTestPaneView&)> run;
    bool limit;
    int32_t status;
    const char16_t* text;  // the lines after it, "|" between; null: unchanged
    const char* shown;     // the lines shown after it
    const char* seen;      // the selection and caret after it
};

int32_t ReplaceMatch(CTestPaneView& p) { return p.view.Replace(u"b keep\\ncd", u"X", ovFindReplaceRegExp); }
int32_t TypeX(CTestPaneView& p) { return p.view.Type(u'X'); }
int32_t PasteX(CTestPaneView& p)
{
    p.view.Paste(u"X", 1, false, false, nullptr);
    return 0;
}
int32_t Cut(CTestPaneView& p)
{
    std::u16string text;
    uint32_t kind = 0;
    const int32_t status = p.view.Cut(text, kind);
    // A refused cut cut nothing and hands out nothing for the clipboard.
    EXPECT_EQ(text, status < 0 ? u"" : u"b keep\r\ncd") << "the text cut is the text shown";
    return status;
}
int32_t ReplaceInSel(CTestPaneView& p, const char16_t* find, uint64_t flags, const char16_t* with = u"E")
{
    int64_t count = 0;
    return p.view.ReplaceAllInSel(find, with, flags, &count);
}

/// A refused road leaves the selection and the caret as they were.
const char* const Untouched = "sel (1,0)-(2,2); caret (2,2)";

const CRoadCase Roads[] = {
    {"replace_the_selected_match_limit_on", ReplaceMatch, true, LimitKeepsLines, nullptr, "1011", Untouched},
    {"replace_the_selected_match_limit_off", ReplaceMatch, false, 0, u"aX|hidden| keep|ef keep", "1011",
     "caret (2,0)"},
    {"type_over_it_limit_on", TypeX, true, -1, nullptr, "1011", Untouched},
    {"type_over_it_limit_off", TypeX, false, 3, u"aX|hidden| keep|ef keep", "1011", "caret (2,0)"},
    {"paste_over_it_limit_on", PasteX, true, 0, nullptr, "1011", Untouched},
    {"paste_over_it_limit_off", PasteX, false, 0, u"aX|hidden| keep|ef keep", "1011", "caret (2,0)"},
    {"delete_limit_on", [](CTestPaneView& p) { return p.view.Key(ov::ID_DELETE); }, true, 1, nullptr, "1011",
     Untouched},
    {"backspace_limit_on", [](CTestPaneView& p) { return p.view.Key(ov::ID_BACK); }, true, 1, nullptr, "1011",
     Untouched},
    {"delete_limit_off", [](CTestPaneView& p) { return p.view.Key(ov::ID_DELETE); }, false, 1,
     u"a|hidden| keep|ef keep", "1011", "caret (1,0)"},
    {"backspace_limit_off", [](CTestPaneView& p) { return p.view.Key(ov::ID_BACK); }, false, 1,
     u"a|hidden| keep|ef keep", "1011", "caret (1,0)"},
    {"cut_limit_on", Cut, true, Refused, nullptr, "1011", Untouched},
    {"cut_limit_off", Cut, false, 0, u"a|hidden| keep|ef keep", "1011", "caret (1,0)"},
    {"replace_all_in_it_of_one_line_text", [](CTestPaneView& p) { return ReplaceInSel(p, u"e", 0); }, true, 0,
     u"ab kEEp|hidden|cd keep|ef keep", "1011", Untouched},
    {"replace_all_in_it_over_line_ends_limit_on",
     [](CTestPaneView& p) { return ReplaceInSel(p, u"keep\\n", ovFindReplaceRegExp); }, true, LimitKeepsLines, nullptr,
     "1011", Untouched},
    {"replace_all_in_it_over_line_ends_limit_off",
     [](CTestPaneView& p) { return ReplaceInSel(p, u"keep\\n", ovFindReplaceRegExp); }, false, HiddenMatchLines,
     nullptr, "1011", Untouched},
    {"replace_all_in_it_adding_lines_limit_on",
     [](CTestPaneView& p) { return ReplaceInSel(p, u"keep", ovFindReplaceRegExp, u"a\\nb"); }, true, LimitKeepsLines,
     nullptr, "1011", Untouched},
    {"replace_all_in_it_adding_lines_limit_off",
     [](CTestPaneView& p) { return ReplaceInSel(p, u"keep", ovFindReplaceRegExp, u"a\\nb"); }, false, 0,
     u"ab a|b|hidden|cd keep|ef keep", "11011",
     "sel (1,0)-(2,3); caret (2,3)"},
    {"delete_lines_limit_on", [](CTestPaneView& p) { return p.view.DeleteLines(false, nullptr, nullptr); }, true, 1,
     nullptr, "1011", Untouched},
    {"delete_lines_limit_off", [](CTestPaneView& p) { return p.view.DeleteLines(false, nullptr, nullptr); }, false, 0,
     u"hidden|ef keep", "01", "caret (0,1)"},
    {"duplicate_lines_limit_on", [](CTestPaneView& p) { return p.view.DuplicateLine(false); }, true, LimitKeepsLines,
     nullptr, "1011", Untouched},
    {"duplicate_lines_limit_off", [](CTestPaneView& p) { return p.view.DuplicateLine(false); }, false, 0,
     u"ab keep|hidden|cd keep|ab keep|cd keep|ef keep", "101111", "sel (0,3)-(7,4); caret (7,4)"},
    {"indent", [](CTestPaneView& p) { p.view.IndentLines(false); return 0; }, true, 0,
     u"\tab keep|hidden|\tcd keep|ef keep", "1011", "sel (2,0)-(3,2); caret (3,2)"},
    {"upper_case", [](CTestPaneView& p) { return p.view.Convert(Upper, nullptr, nullptr, 0, nullptr, nullptr); }, true,
     0, u"aB KEEP|hidden|CD keep|ef keep", "1011", Untouched},
    {"join_lines", [](CTestPaneView& p) { return p.view.JoinLines(true); }, false, NotApplicable, nullptr, "1011",
     Untouched},
    {"split_lines", [](CTestPaneView& p) { return p.view.SplitLines(true); }, false, NotApplicable, nullptr, "1011",
     Untouched},
    {"sort_lines", [](CTestPaneView& p) { return p.view.Sort(0, nullptr, 0); }, false, NotApplicable, nullptr, "1011",
     Untouched},
};

/// Whether the refusal of the filter limit was told: in words (the status returned, which the
/// caller tells, or the status bar) or by the notice.
bool ToldOfTheLimit(CFilteredPane& f, int32_t status)
{
    const std::vector<std::string>& calls = f.pane.window.m_calls;
    const bool inWords = status == LimitKeepsLines || status == HiddenMatchLines ||
                         std::count(calls.begin(), calls.end(),
                                    "ReportError " + std::to_string(uint32_t(LimitKeepsLines))) != 0;
    return inWords || f.prompt.notices != 0;
}

// Every road refused under the limit says so, in words while the notice is off and by the
// notice (or in words) while it is on.
TEST(FilterEditRoads, EveryRoadOverAHiddenLineKeepsItOrRefuses)
{
    const std::u16string original = u"ab keep|hidden|cd keep|ef keep";
    for (const bool notice : {false, true})
        for (const CRoadCase& c : Roads) {
            if (notice && !c.limit)
                continue;
            SCOPED_TRACE(std::string(c.name) + (notice ? " notice" : ""));
            CFilteredPane f(c.limit);
            g_HostSettings.m_bPromptFilterLimit = notice;
            f.pane.window.m_calls.clear();
            const int32_t status = c.run(f.pane);
            EXPECT_EQ(status, c.status);
            if (c.limit && !c.text) {
                EXPECT_TRUE(ToldOfTheLimit(f, status)) << "a refusal told";
                if (!notice) {
                    EXPECT_EQ(f.prompt.notices, 0);
                }
            }
            const std::u16string after = c.text ? c.text : original;
            EXPECT_EQ(LinesJoined(f.doc), after);
            EXPECT_EQ(Shown(f.doc), c.shown);
            EXPECT_EQ(ShownSelection(f.pane), c.seen);
            EXPECT_EQ(f.doc.m_bModified != 0, c.text != nullptr);
            if (!c.text) {
                EXPECT_EQ(f.doc.m_RedoList.Size(), 0u);
                continue;
            }
            // The hidden line kept its bookmark and stays hidden wherever it went.
            const size_t hidden = after.find(u"hidden");
            const int64_t hiddenLine = std::count(after.begin(), after.begin() + ptrdiff_t(hidden), u'|');
            EXPECT_TRUE(f.doc.IsBookmarkLine(hiddenLine));
            EXPECT_TRUE(f.doc.IsHiddenLine(hiddenLine));
            EXPECT_EQ(f.pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesJoined(f.doc), original);
            EXPECT_EQ(Shown(f.doc), "1011");
            EXPECT_EQ(Bookmarks(f.doc), ".B..");
            EXPECT_EQ(ShownSelection(f.pane), Untouched);
            EXPECT_EQ(f.pane.view.UndoRedo(true), 1);
            EXPECT_EQ(LinesJoined(f.doc), after);
            EXPECT_EQ(Shown(f.doc), c.shown);
            // Without the filter every line is shown again, the hidden one with its bookmark.
            f.doc.ClearFilter();
            EXPECT_EQ(Shown(f.doc), std::string(size_t(f.doc.GetLineCount()), '1'));
            EXPECT_EQ(LinesJoined(f.doc), after);
            EXPECT_TRUE(f.doc.IsBookmarkLine(hiddenLine));
        }
}

}  // namespace

namespace {

TEST(FilterEditRoads, DeleteAndBackspaceBesideAHiddenLineNeverJoinIt)
{
    struct CCase {
        const char* name;
        unsigned key;
        std::vector<CPointU> carets;  // bottom first, as the multi-selection holds them
        const char16_t* text;         // without the limit; null: unchanged
        const char* seen;
        bool selection = false;  // one stream selection from the second point to the first
    } cases[] = {
        {"delete_at_the_end_of_a_line_before_a_hidden_one", ov::ID_DELETE, {{7, 0}}, nullptr, "caret (7,0)"},
        {"backspace_at_the_start_of_a_line_after_a_hidden_one", ov::ID_BACK, {{0, 2}}, nullptr, "caret (0,2)"},
        {"delete_at_the_end_of_the_hidden_line_before", ov::ID_DELETE, {{7, 2}}, u"ab keep|hidden|cd keepef keep",
         "caret (7,2)"},
        {"backspace_at_the_start_of_a_line_after_a_shown_one", ov::ID_BACK, {{0, 3}}, u"ab keep|hidden|cd keepef keep",
         "caret (7,2)"},
        {"delete_at_carets_before_a_hidden_line_and_a_shown_one", ov::ID_DELETE, {{7, 2}, {7, 0}},
         u"ab keep|hidden|cd keepef keep", "multi (7,2)-(7,2) (7,0)-(7,0); caret (7,2)"},
        {"backspace_at_carets_after_a_hidden_line_and_a_shown_one", ov::ID_BACK, {{0, 3}, {0, 2}},
         u"ab keep|hidden|cd keepef keep", "multi (7,2)-(7,2) (0,2)-(0,2); caret (7,2)"},
        {"delete_at_carets_before_hidden_lines_only", ov::ID_DELETE, {{7, 0}}, nullptr, "caret (7,0)"},
        {"delete_over_a_selection_across_a_line_end", ov::ID_DELETE, {{1, 3}, {5, 2}}, u"ab keep|hidden|cd kef keep",
         "caret (5,2)", true},
        {"backspace_over_a_selection_across_a_line_end", ov::ID_BACK, {{1, 3}, {5, 2}}, u"ab keep|hidden|cd kef keep",
         "caret (5,2)", true},
    };
    const std::u16string original = u"ab keep|hidden|cd keep|ef keep";
    for (const bool limit : {true, false})
        for (const bool notice : {false, true})
            for (const CCase& c : cases) {
                if (!limit && notice)
                    continue;
                SCOPED_TRACE(std::string(c.name) + (limit ? " limit on" : " limit off") + (notice ? " notice" : ""));
                CFilteredPane f(limit);
                g_HostSettings.m_bPromptFilterLimit = notice;
                if (c.selection) {
                    SelectStreamAlone(f.pane, c.carets.back(), c.carets.front());
                } else if (c.carets.size() == 1) {
                    f.pane.view.Deselect();
                    f.pane.view.SetLogicalCaretData(c.carets.front(), false);
                } else {
                    CaretsAlone(f.pane, c.carets);
                }
                const std::string before = ShownSelection(f.pane);
                f.pane.window.m_calls.clear();
                f.pane.view.Key(c.key);
                // Without the limit two shown lines join as without a filter; under it no line
                // is added or removed: the key is refused in words (or by the notice while it
                // is on), the text, the lines shown and the carets as they were. A key that
                // changes nothing without the limit (beside a hidden line) is not refused.
                const bool joins = !limit && c.text;
                const bool refused = limit && c.text;
                EXPECT_EQ(LinesJoined(f.doc), joins ? std::u16string(c.text) : original);
                EXPECT_EQ(Shown(f.doc), joins ? "101" : "1011");
                EXPECT_EQ(ShownSelection(f.pane), joins ? std::string(c.seen) : before);
                EXPECT_TRUE(f.doc.IsHiddenLine(1));
                EXPECT_TRUE(f.doc.IsBookmarkLine(1));
                EXPECT_EQ(f.doc.m_bModified != 0, joins);
                const bool told = std::count(f.pane.window.m_calls.begin(), f.pane.window.m_calls.end(),
                                             "ReportError " + std::to_string(uint32_t(LimitKeepsLines))) != 0;
                EXPECT_EQ(told, refused && !notice);
                EXPECT_EQ(f.prompt.notices, refused && notice ? 1 : 0);
                if (!joins) {
                    EXPECT_EQ(f.doc.m_UndoList.Size(), 0u);
                    continue;
                }
                UndoThenRedo(f, original, c.text, before, "101");
            }
}

// Typing under the filter limit still goes on: a character, a text of one line, Backspace and
// Delete inside a line; only a line break is refused.
TEST(FilterEditRoads, TypingInsideShownLinesGoesOnUnderTheLimit)
{
    CFilteredPane f(true);
    f.pane.view.Deselect();
    f.pane.view.SetLogicalCaretData({2, 2}, false);
    f.pane.view.Type(u'X');
    f.pane.view.TypeString(u"yz", false);
    f.pane.view.Key(ov::ID_BACK);
    f.pane.view.Key(ov::ID_DELETE);
    EXPECT_EQ(LinesJoined(f.doc), u"ab keep|hidden|cdXykeep|ef keep");
    // Enter and a paste of two lines are refused in words (the notice is off).
    f.pane.window.m_calls.clear();
    f.pane.view.Type(u'\r');
    f.pane.view.Paste(u"P\r\nQ", 4, false, false, nullptr);
    EXPECT_EQ(LinesJoined(f.doc), u"ab keep|hidden|cdXykeep|ef keep");
    EXPECT_EQ(std::count(f.pane.window.m_calls.begin(), f.pane.window.m_calls.end(),
                         "ReportError " + std::to_string(uint32_t(LimitKeepsLines))),
              2);
    EXPECT_EQ(ShownSelection(f.pane), "caret (4,2)");
    EXPECT_EQ(Shown(f.doc), "1011");
}

}  // namespace

namespace {

// The find bar and the Replace dialog ask whether the selection is the match before they
// replace it (else they find the next one): a selection across a hidden line is the match of a
// pattern the search finds over the lines shown ("b keep" and "cd" beside each other), as the
// view's own Replace finds it, with the limit on and off; a selection that is not the match is
// none.
TEST(FilterEditRoads, TheSelectionAcrossAHiddenLineIsTheMatchTheSearchFinds)
{
    struct CCase {
        const char16_t* find;
        uint64_t flags;
        int32_t is;
    } cases[] = {
        {u"b keep\\ncd", ovFindReplaceRegExp, 1},
        {u"b keep\\nhidden\\ncd", ovFindReplaceRegExp, 0},
        {u"b keep\\n.d", ovFindReplaceRegExp, 1},
        {u"b keep\\nc", ovFindReplaceRegExp, 0},
        {u"b keep\ncd", 0, 1},
        {u"b keep\nhidden", 0, 0},
    };
    for (const bool limit : {true, false})
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(limit ? "limit on " : "limit off ") + std::to_string(&c - cases));
            CFilteredPane f(limit);
            EXPECT_EQ(f.pane.view.SelectionIsMatch(c.find, u"X", c.flags | ovFindNext), c.is);
            EXPECT_EQ(LinesJoined(f.doc), u"ab keep|hidden|cd keep|ef keep");
            EXPECT_EQ(ShownSelection(f.pane), Untouched);
        }
}

}  // namespace

namespace {

ov::HRESULT RunOutInTheInsertion()
{
    g_nFailAllocFrom = 1 << 20;
    return 0;
}
ov::HRESULT RefuseTheInsertion() { return ov::HRESULT(0x80004005u); }
/// The document whose history the seams below drop, as it drops it when an undo record
/// cannot be kept.
CDocCore* g_pDropping = nullptr;
void DropTheHistory()
{
    g_pDropping->m_UndoList.Clear();
    g_pDropping->m_RedoList.Clear();
    g_pDropping->GetEditState().m_bHistoryLost = true;
}
ov::HRESULT DropTheHistoryAndRunOut()
{
    DropTheHistory();
    return RunOutInTheInsertion();
}
ov::HRESULT DropTheHistoryAndRefuse()
{
    DropTheHistory();
    return RefuseTheInsertion();
}

// A Replace (the filter limit off) whose insertion fails after the shown text of the match
// went: the text is the original again, never with an unrecorded piece left in it or a
// hidden line doubled or moved, the hidden line still hidden with its bookmark. The match
// starts inside its first line or at its start (the first line then goes whole and the text
// goes in on the line after the hidden one). With the history kept the step leaves no trace;
// with it dropped the text went out and back unrecorded and the document says it changed.
TEST(FilterEditRoads, AReplaceWhoseInsertionFailsPutsTheShownTextBackWhereItWas)
{
    struct CCase {
        const char* name;
        ov::HRESULT (*insert)();
        bool historyKept;
    } cases[] = {
        {"out_of_memory", RunOutInTheInsertion, true},
        {"a_refused_line", RefuseTheInsertion, true},
        {"out_of_memory_after_the_history_was_dropped", DropTheHistoryAndRunOut, false},
        {"a_refused_line_after_the_history_was_dropped", DropTheHistoryAndRefuse, false},
    };
    const std::u16string big(600000, u'y');
    for (const CPointU start : {CPointU{1, 0}, CPointU{0, 0}})
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " from " + PosText(start));
            CFilteredPane f(false);
            SelectStreamAlone(f.pane, start, {2, 2});
            const std::string seen = ShownSelection(f.pane);
            g_pDropping = &f.doc;
            f.pane.view.m_tuning.m_pfnBeforeReplaceInsert = c.insert;
            const int32_t status = f.pane.view.Replace(start.x ? u"b keep\\ncd" : u"ab keep\\ncd", big.c_str(),
                                                       ovFindReplaceRegExp);
            g_nFailAllocFrom = 0;
            f.pane.view.m_tuning.m_pfnBeforeReplaceInsert = nullptr;
            g_pDropping = nullptr;
            EXPECT_LT(status, 0);
            EXPECT_EQ(LinesJoined(f.doc), u"ab keep|hidden|cd keep|ef keep");
            EXPECT_EQ(Shown(f.doc), "1011");
            EXPECT_EQ(Bookmarks(f.doc), ".B..");
            EXPECT_EQ(ShownSelection(f.pane), seen);
            EXPECT_EQ(f.doc.m_bModified != 0, !c.historyKept);
            if (c.historyKept) {
                EXPECT_EQ(f.doc.m_UndoList.Size(), 0u);
            }
        }
}

}  // namespace

namespace {

/// A box from column 1 of line 0 to column 2 of line 2, across the hidden line 1.
void SelectBoxAcross(CTestPaneView& p)
{
    p.view.Deselect();
    CViewData& d = p.data();
    d.m_ptSelStart = {1, 0};
    d.m_ptSelEnd = {2, 2};
    d.m_bSel = 1;
    d.m_bBox = 1;
    p.view.SetLogicalCaretData({2, 2}, false);
}

struct CKeptCase {
    const char* name;
    std::vector<std::u16string> text;
    bool box;  // a box over the lines instead of the stream selection
    std::function<void(CTestPaneView&)> run;
    const char16_t* on;   // the lines after it under the filter limit, "|" between; null: unchanged
    const char16_t* off;  // the same without the limit
    // A stream selection of its own (from, to) when they differ; a syntax whose only comments
    // are the blocks "/*" "*/".
    CPointU from {}, to {};
    bool blockOnly = false;
};

std::u16string Joined(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (const std::u16string& l : lines)
        out += (out.empty() ? u"" : u"|") + l;
    return out;
}

void CheckKeptHidden(const CKeptCase& c, bool limit)
{
    CFilteredPane f(limit, c.text);
    if (c.blockOnly) {
        CCustomizeInfo& info = f.doc.Config().m_CustomizeInfo;
        std::fill(std::begin(info.m_szNewLineComment1), std::end(info.m_szNewLineComment1), u'\0');
        std::copy_n(u"/*", 3, info.m_szMultiCommentBegin);
        std::copy_n(u"*/", 3, info.m_szMultiCommentEnd);
    }
    if (c.box)
        SelectBoxAcross(f.pane);
    if (!PosEqual(c.from, c.to))
        SelectStreamAlone(f.pane, c.from, c.to);
    const std::string before = ShownSelection(f.pane);
    const std::u16string original = Joined(c.text);
    c.run(f.pane);
    const char16_t* want = limit ? c.on : c.off;
    const std::u16string after = want ? want : original;
    EXPECT_EQ(LinesJoined(f.doc), after);
    EXPECT_EQ(Shown(f.doc), "1011");
    EXPECT_EQ(Bookmarks(f.doc), ".B..");
    EXPECT_EQ(f.doc.Line(1), c.text[1]) << "the hidden line as it was";
    EXPECT_EQ(f.doc.m_bModified != 0, want != nullptr);
    if (!want) {
        EXPECT_EQ(f.doc.m_UndoList.Size(), 0u);
        return;
    }
    UndoThenRedo(f, original, after, before, "1011");
    // Without the filter every line is shown, the hidden one as it was.
    f.doc.ClearFilter();
    EXPECT_EQ(Shown(f.doc), "1111");
    EXPECT_EQ(f.doc.Line(1), c.text[1]);
}

// The commands that change every line of a selection (comment, uncomment, indent, unindent,
// trim, tabs made spaces) and the box writes (typing, Delete, Backspace, paste, numbering,
// Cut) over a line the filter hides leave that line as it was, with the limit on and off:
// only the shown lines change, Undo gives the text and the selection back, Redo the edit,
// and the hidden line comes back as it was when the filter goes. A box write over several
// lines that the limit refuses (Backspace, Cut and a paste of rows ask it as deleting or
// inserting over lines does) changes nothing.
TEST(FilterEditRoads, LineCommandsAndBoxWritesLeaveAHiddenLineAsItWas)
{
    const std::vector<std::u16string> commented = {u"//ab keep", u"//hidden", u"//cd keep", u"ef keep"};
    const std::vector<std::u16string> tabbed = {u"\tab keep", u"\thidden", u"\tcd keep", u"ef keep"};
    const std::vector<std::u16string> blanks = {u"ab keep  ", u"hidden  ", u"cd keep \t", u"ef keep"};
    const std::vector<std::u16string> blocked = {u"ab keep", u"/*hidden", u"/*cd*/ keep", u"ef keep"};
    const auto comment = [](CTestPaneView& p) { p.view.Comment(true); };
    const auto uncomment = [](CTestPaneView& p) { p.view.Comment(false); };
    const auto cut = [](CTestPaneView& p) {
        std::u16string text;
        uint32_t kind = 0;
        p.view.Cut(text, kind);
    };
    const CKeptCase cases[] = {
        {"comment", Text, false, [](CTestPaneView& p) { p.view.Comment(true); }, u"//ab keep|hidden|//cd keep|ef keep",
         u"//ab keep|hidden|//cd keep|ef keep"},
        {"uncomment", commented, false, [](CTestPaneView& p) { p.view.Comment(false); },
         u"ab keep|//hidden|cd keep|ef keep", u"ab keep|//hidden|cd keep|ef keep"},
        {"indent", Text, false, [](CTestPaneView& p) { p.view.IndentLines(false); },
         u"\tab keep|hidden|\tcd keep|ef keep", u"\tab keep|hidden|\tcd keep|ef keep"},
        {"unindent", tabbed, false, [](CTestPaneView& p) { p.view.IndentLines(true); },
         u"ab keep|\thidden|cd keep|ef keep", u"ab keep|\thidden|cd keep|ef keep"},
        {"trim", blanks, false, [](CTestPaneView& p) { p.view.TrimTrailingBlanks(); },
         u"ab keep|hidden  |cd keep|ef keep", u"ab keep|hidden  |cd keep|ef keep"},
        {"tabs_made_spaces", tabbed, false, [](CTestPaneView& p) { p.view.Tabify(false, false); },
         u"        ab keep|\thidden|        cd keep|ef keep", u"        ab keep|\thidden|        cd keep|ef keep"},
        {"box_typing", Text, true, [](CTestPaneView& p) { p.view.Type(u'X'); }, u"aX keep|hidden|cX keep|ef keep",
         u"aX keep|hidden|cX keep|ef keep"},
        {"box_delete", Text, true, [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }, u"a keep|hidden|c keep|ef keep",
         u"a keep|hidden|c keep|ef keep"},
        {"box_backspace", Text, true, [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); }, nullptr,
         u"a keep|hidden|c keep|ef keep"},
        {"box_paste_of_one_line", Text, true, [](CTestPaneView& p) { p.view.Paste(u"P", 1, false, false, nullptr); },
         u"aP keep|hidden|cP keep|ef keep", u"aP keep|hidden|cP keep|ef keep"},
        {"box_paste_of_rows", Text, true,
         [](CTestPaneView& p) { p.view.Paste(u"P\r\nQ\r\n", 3, false, false, nullptr); }, nullptr,
         u"aP keep|hidden|cQ keep|ef keep"},
        {"box_numbering", Text, true, [](CTestPaneView& p) { p.view.InsertNumbering(u"1", u"1", 3, 0); },
         u"a1 keep|hidden|c2 keep|ef keep", u"a1 keep|hidden|c2 keep|ef keep"},
        {"box_cut", Text, true, cut, nullptr, u"a keep|hidden|c keep|ef keep"},
        // Block comments put their delimiters on the first and last shown lines of the
        // selection: a start on a hidden line moves down to the next shown line's start, an
        // end on one up to the last shown line's end.
        {"block_comment", Text, false, comment, u"a/*b keep|hidden|cd*/ keep|ef keep",
         u"a/*b keep|hidden|cd*/ keep|ef keep", {}, {}, true},
        {"block_comment_from_a_hidden_line", Text, false, comment, u"ab keep|hidden|/*cd*/ keep|ef keep",
         u"ab keep|hidden|/*cd*/ keep|ef keep", {2, 1}, {2, 2}, true},
        {"block_comment_to_a_hidden_line", Text, false, comment, u"a/*b keep*/|hidden|cd keep|ef keep",
         u"a/*b keep*/|hidden|cd keep|ef keep", {1, 0}, {3, 1}, true},
        {"block_uncomment_from_a_hidden_line", blocked, false, uncomment, u"ab keep|/*hidden|cd keep|ef keep",
         u"ab keep|/*hidden|cd keep|ef keep", {0, 1}, {6, 2}, true},
        {"block_comment_of_a_hidden_line_only", Text, false, comment, nullptr, nullptr, {1, 1}, {4, 1}, true},
    };
    g_HostSettings.m_bEnableMultiSel = true;
    for (const bool limit : {true, false})
        for (const CKeptCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit ? " limit on" : " limit off"));
            CheckKeptHidden(c, limit);
        }
}

}  // namespace

namespace {

// The batch Replace list under a filter follows Replace All: under the filter limit no item
// whose find text runs over line ends or whose replacement makes a line break is replaced
// (0xA000008A); without it an item over line ends is still refused, its matches may span
// hidden lines (0xA000008B). A refused batch changes nothing (not even its items of one
// line) and leaves nothing to undo; items of one line go on. Through the pane and through
// the document alike.
TEST(FilterEditRoads, TheBatchReplaceListFollowsTheRulesOfReplaceAll)
{
    using CItems = std::vector<CBasicDoc::CMultiItem>;
    struct CCase {
        const char* name;
        CItems items;
        int32_t limitOn, limitOff;
        const char16_t* text;  // after an item of one line; null: unchanged
    } cases[] = {
        {"a_find_text_over_a_line_end", {{u"keep\n", u"Z", 0}}, LimitKeepsLines, HiddenMatchLines, nullptr},
        {"an_expression_over_a_line_end", {{u"keep\\n", u"Z", ovFindReplaceRegExp}}, LimitKeepsLines,
         HiddenMatchLines, nullptr},
        {"one_line_items_before_one_over_a_line_end", {{u"keep", u"K", 0}, {u"cd\r\nef", u"Z", 0}}, LimitKeepsLines,
         HiddenMatchLines, nullptr},
        {"an_expression_whose_template_breaks_lines", {{u"keep", u"a\\nb", ovFindReplaceRegExp}}, LimitKeepsLines,
         LimitKeepsLines, nullptr},
        {"items_of_one_line", {{u"keep", u"K", 0}, {u"p$", u"Z", ovFindReplaceRegExp}}, 0, 0,
         u"ab K|hidden|cd K|ef K"},
    };
    for (const bool limit : {true, false})
        for (const bool throughDoc : {false, true})
            for (const CCase& c : cases) {
                const int32_t want = limit ? c.limitOn : c.limitOff;
                if (!limit && want == LimitKeepsLines)
                    continue;  // a line break made without the limit is the batch's own matter
                SCOPED_TRACE(std::string(c.name) + (limit ? " limit on" : " limit off") +
                             (throughDoc ? " through the document" : " through the pane"));
                CFilteredPane f(limit);
                int64_t count = -1;
                const int32_t status = throughDoc ? f.doc.ReplaceMulti(c.items, 0, &count)
                                                  : f.pane.view.ReplaceMulti(c.items, 0, &count);
                EXPECT_EQ(status, want);
                const bool refused = want != 0;
                EXPECT_EQ(LinesJoined(f.doc), refused ? u"ab keep|hidden|cd keep|ef keep" : std::u16string(c.text));
                EXPECT_EQ(Shown(f.doc), "1011");
                EXPECT_EQ(f.doc.m_bModified != 0, !refused);
                EXPECT_EQ(f.doc.m_UndoList.Size() != 0, !refused);
                if (refused) {
                    EXPECT_EQ(count, 0);
                    EXPECT_EQ(ShownSelection(f.pane), Untouched);
                }
            }
}

// Whether the columns may be edited is a question the menus ask to enable their items:
// under the filter limit it answers no without the notice, which only a command refused
// shows. (Every menu update showed it.)
TEST(FilterEditRoads, TheColumnsQueryUnderTheLimitShowsNoNotice)
{
    CFilteredPane f(true);
    g_HostSettings.m_bPromptFilterLimit = true;
    f.doc.m_nCsvMode = 1;
    EXPECT_FALSE(f.pane.view.CanEditColumnsCore());
    EXPECT_EQ(f.prompt.notices, 0);
    EXPECT_TRUE(g_HostSettings.m_bPromptFilterLimit);
    f.doc.m_nCsvMode = 0;
}

// The Markdown view hides lines too, as the filter does: comment, uncomment and Remove
// Trailing Blanks pass over a line it hides, which never changes unseen; Undo gives the text
// back with the line as it was.
TEST(FilterEditRoads, CommentAndTrimPassOverALineTheMarkdownViewHides)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> text;
        std::function<void(CTestPaneView&)> run;
        const char16_t* after;
    } cases[] = {
        {"comment", {u"ab", u"hidden", u"cd"}, [](CTestPaneView& p) { p.view.Comment(true); }, u"//ab|hidden|//cd"},
        {"uncomment", {u"//ab", u"//hidden", u"//cd"}, [](CTestPaneView& p) { p.view.Comment(false); },
         u"ab|//hidden|cd"},
        {"trim", {u"ab  ", u"hidden  ", u"cd \t"}, [](CTestPaneView& p) { p.view.TrimTrailingBlanks(); },
         u"ab|hidden  |cd"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        CPaneDoc doc;
        std::copy_n(u"//", 3, doc.Config().m_CustomizeInfo.m_szNewLineComment1);
        std::copy_n(u"//", 3, doc.Config().m_aSlots[0].m_szLowerComment1);
        doc.Load(c.text);
        CMarkdownData markdown;
        doc.m_pMarkdown = &markdown;
        doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        ASSERT_FALSE(doc.IsFilterApplied());
        ASSERT_TRUE(doc.IsHiddenLine(1));
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, {0, 0}, {2, 2});
        c.run(pane);
        EXPECT_EQ(LinesJoined(doc), c.after);
        EXPECT_EQ(doc.Line(1), c.text[1]) << "the hidden line as it was";
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesJoined(doc), Joined(c.text));
        doc.m_pMarkdown = nullptr;
    }
}

// The batch list judges a find text over line ends as Replace All judges it: an
// expression's lines are clamped to the lines the document has (the count of line ends
// clamps itself), so in a document of one line an expression over a line end spans none and
// neither refuses it, in one of two lines both do; a text with a line break spans lines for
// both. The filter limit off, so that only the spanning is judged.
TEST(FilterEditRoads, TheBatchListJudgesLineEndsAsReplaceAllDoes)
{
    const std::vector<std::vector<std::u16string>> texts = {{u"ab keep"}, {u"ab keep", u"hidden"}};
    const std::pair<const char*, CBasicDoc::CMultiItem> items[] = {
        {"an expression over a line end", {u"keep\\n", u"Z", ovFindReplaceRegExp}},
        {"a text with a line break", {u"keep\n", u"Z", 0}},
        {"an expression of one line", {u"keep$", u"Z", ovFindReplaceRegExp}}};
    const auto filtered = [](CPaneDoc& doc, const std::vector<std::u16string>& text) {
        doc.Load(text);
        CTestPaneView pane(doc);
        long count = -1;
        EXPECT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &count), 0);
        EXPECT_TRUE(doc.IsFilterApplied());
    };
    CPaneSettingsGuard settings;
    g_HostSettings.m_bFilterLimit = false;
    for (const std::vector<std::u16string>& text : texts)
        for (const auto& [name, item] : items) {
            SCOPED_TRACE(std::to_string(text.size()) + " lines, " + name);
            CPaneDoc all, batch;
            filtered(all, text);
            filtered(batch, text);
            long long replaced = 0;
            const int32_t byAll = all.ReplaceAll(item.strFind.c_str(), item.strReplace.c_str(), item.nFlags, &replaced, nullptr);
            int64_t count = 0;
            const int32_t byBatch = batch.ReplaceMulti({item}, 0, &count);
            EXPECT_EQ(byBatch == HiddenMatchLines, byAll == HiddenMatchLines);
            EXPECT_EQ(LinesJoined(batch), LinesJoined(all));
        }
}

}  // namespace

namespace {

// A selection of two lines that starts or ends on a hidden line (Select All over a first or
// last line the filter hides), the limit off: Delete, Backspace, Cut, typing and paste take
// the shown text only and keep the hidden line, as over more lines; Undo gives both back.
// (A range of two lines went to the deletion whole: the hidden line went with it.)
TEST(FilterEditRoads, ASelectionOfTwoLinesFromOrToAHiddenLineKeepsIt)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> text;
        std::function<void(CTestPaneView&)> run;
        const char16_t* after;
        const char* seen;
    };
    const auto cut = [](CTestPaneView& p) {
        std::u16string text;
        uint32_t kind = 0;
        p.view.Cut(text, kind);
        EXPECT_EQ(text, u"x keep");
    };
    const std::vector<std::u16string> hiddenFirst = {u"kee", u"x keep"}, hiddenLast = {u"x keep", u"kee"};
    const CCase cases[] = {
        {"delete_from_a_hidden_first_line", hiddenFirst, [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }, u"kee|",
         "caret (0,1)"},
        {"backspace_from_a_hidden_first_line", hiddenFirst, [](CTestPaneView& p) { p.view.Key(ov::ID_BACK); },
         u"kee|", "caret (0,1)"},
        {"cut_from_a_hidden_first_line", hiddenFirst, cut, u"kee|", "caret (0,1)"},
        {"typing_from_a_hidden_first_line", hiddenFirst, [](CTestPaneView& p) { p.view.Type(u'X'); }, u"kee|X",
         "caret (1,1)"},
        {"paste_from_a_hidden_first_line", hiddenFirst,
         [](CTestPaneView& p) { p.view.Paste(u"P", 1, false, false, nullptr); }, u"kee|P", "caret (1,1)"},
        {"delete_to_a_hidden_last_line", hiddenLast, [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }, u"kee",
         "caret (0,0)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bFilterLimit = false;
        CPaneDoc doc;
        doc.Load(c.text);
        CTestPaneView pane(doc);
        long count = -1;
        ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &count), 0);
        const std::string shown = Shown(doc);
        pane.view.SelectAll();
        const std::string before = ShownSelection(pane);
        c.run(pane);
        EXPECT_EQ(LinesJoined(doc), c.after);
        EXPECT_TRUE(doc.IsHiddenLine(std::u16string(c.after).find(u"kee") == 0 ? 0 : 1));
        EXPECT_EQ(ShownSelection(pane), c.seen);
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_EQ(LinesJoined(doc), Joined(c.text));
        EXPECT_EQ(Shown(doc), shown);
        EXPECT_EQ(ShownSelection(pane), before);
        EXPECT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(LinesJoined(doc), c.after);
    }
}

}  // namespace

namespace {

// Found by the walk (seed 7): Delete or Backspace over whole lines that the filter all hides
// (Select All with only the last, empty line shown) deletes nothing and must not mark the
// document changed (closing it would ask to save a text that is the one opened).
TEST(FilterEditRoads, ADeletionOverHiddenLinesOnlyLeavesTheDocumentUnmodified)
{
    for (const unsigned key : {ov::ID_DELETE, ov::ID_BACK}) {
        SCOPED_TRACE(key == ov::ID_DELETE ? "delete" : "backspace");
        CPaneSettingsGuard settings;
        g_HostSettings.m_bFilterLimit = false;
        CPaneDoc doc;
        doc.Load({u"ab", u"cd", u""});
        CTestPaneView pane(doc);
        long count = -1;
        pane.view.Filter(u"keep", 0, 0, 0, &count);  // no line holds it: 1, the filter on
        ASSERT_EQ(Shown(doc), "001");
        pane.view.SelectAll();
        pane.view.Key(key);
        EXPECT_EQ(LinesJoined(doc), u"ab|cd|");
        EXPECT_EQ(Shown(doc), "001");
        EXPECT_FALSE(doc.m_bModified);
    }
}

}  // namespace

namespace {

// Replace (one match) with a selection that starts on a line the filter hides: such a match
// is not replaced (the hidden text would change unseen); the selection keeps its shown part,
// and the step replaces that when it is the match, else the next match shown, or says in
// words that nothing (more) is found, the selection then as the step found it; a selection
// with nothing shown gives way to the caret on the next line shown for the search. (The step
// did nothing: the selection's text read empty from its hidden start, and the search went on
// after it.) Undo gives the text and the selection as it was back.
TEST(FilterEditRoads, ReplaceOfASelectionStartingOnAHiddenLine)
{
    const std::vector<std::u16string> text = {u"ab keep", u"hidden x", u"cd keep", u"ef keep"};
    struct CCase {
        const char* name;
        CPointU from, to;
        const char16_t* find;
        uint64_t flags;
        int32_t status;
        const char16_t* after;  // null: unchanged
        const char* seen;
        const char* undone;     // the selection Undo gives back (when replaced)
    } cases[] = {
        {"its_shown_part_is_the_match", {0, 1}, {7, 2}, u"cd keep", 0, 0, u"ab keep|hidden x|X|ef keep",
         "caret (1,2)", "sel (0,1)-(7,2); caret (7,2)"},
        {"its_shown_part_holds_no_match_the_next_shown_one_goes", {0, 1}, {2, 2}, u"keep", 0, 0,
         u"ab keep|hidden x|cd X|ef keep", "sel (3,3)-(7,3); caret (7,3)", "sel (0,1)-(2,2); caret (2,2)"},
        // Nothing found: the selection comes back as the step found it.
        // (The caret, which never stays on a hidden line, is on the next shown line.)
        {"a_match_on_the_hidden_line_alone", {7, 1}, {8, 1}, u"x", 0, 1, nullptr, "sel (7,1)-(8,1); caret (0,2)",
         nullptr},
        {"a_match_from_the_hidden_line_over_a_line_end", {0, 1}, {2, 2}, u"hidden x\\ncd", ovFindReplaceRegExp, 1,
         nullptr, "sel (0,1)-(2,2); caret (2,2)", nullptr},
        {"no_match_anywhere", {0, 1}, {7, 2}, u"zz", 0, 1, nullptr, "sel (0,1)-(7,2); caret (7,2)", nullptr},
        // A match inside the shown part that is not the whole of it is passed over (the search
        // goes on from the shown part's end, as from any selection that is no match).
        {"a_match_inside_its_shown_part_is_passed_over", {0, 1}, {7, 2}, u"cd", 0, 1, nullptr,
         "sel (0,1)-(7,2); caret (7,2)", nullptr},
    };
    for (const bool limit : {true, false})
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit ? " limit on" : " limit off"));
            CPaneSettingsGuard settings;
            g_HostSettings.m_bFilterLimit = limit;
            g_HostSettings.m_bPromptFilterLimit = false;
            CPaneDoc doc;
            doc.Load(text);
            CTestPaneView pane(doc);
            long lines = -1;
            ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &lines), 0);
            ASSERT_EQ(Shown(doc), "1011");
            SelectStreamAlone(pane, c.from, c.to);
            pane.window.Clear();
            EXPECT_EQ(pane.view.Replace(c.find, u"X", c.flags), c.status);
            const std::u16string original = u"ab keep|hidden x|cd keep|ef keep";
            EXPECT_EQ(LinesJoined(doc), c.after ? std::u16string(c.after) : original);
            EXPECT_EQ(Shown(doc), "1011");
            EXPECT_EQ(ShownSelection(pane), c.seen);
            if (c.after) {
                EXPECT_FALSE(doc.IsHiddenLine(pane.Caret().y)) << "the caret leaves the hidden line";
            }
            if (!c.after) {
                // Nothing found is told in words; nothing changed, nothing to undo.
                EXPECT_EQ(pane.window.Count("ShowMessage " + std::string(c.find, c.find + std::char_traits<char16_t>::length(c.find))), 1);
                EXPECT_FALSE(doc.m_bModified);
                EXPECT_EQ(doc.m_UndoList.Size(), 0u);
                continue;
            }
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesJoined(doc), original);
            EXPECT_EQ(ShownSelection(pane), c.undone);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(LinesJoined(doc), c.after);
        }
}

}  // namespace

namespace {

// A selection that holds every line the filter shows, from the start of the first to the
// start of a hidden line after the last (its line break taken too): typing, a paste of one
// line or of several, Delete and Cut over it leave the last shown line as an empty line of
// its own, so what is typed or pasted goes in there, shown, and the hidden line keeps its
// text. (The deletion took every shown line: the typed key went into the hidden line unseen
// and a paste was dropped.) Undo gives the text, the lines shown and the selection back;
// Redo the edit. Under the filter limit the deletion would remove lines: refused in words.
TEST(FilterEditRoads, AnEditOverEveryShownLineKeepsALineShownForItsText)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView&)> run;
        const char16_t* after;
        const char* shown;
    } cases[] = {
        {"type", [](CTestPaneView& p) { p.view.Type(u'X'); }, u"X|hidden", "10"},
        {"paste_one_line", [](CTestPaneView& p) { p.view.Paste(u"PQ", 1, false, false, nullptr); }, u"PQ|hidden",
         "10"},
        {"paste_two_lines", [](CTestPaneView& p) { p.view.Paste(u"P\nQ", 1, false, false, nullptr); },
         u"P|Q|hidden", "110"},
        // Delete and Cut take what they were asked to: no shown line is left.
        {"delete", [](CTestPaneView& p) { p.view.Key(ov::ID_DELETE); }, u"hidden", "0"},
        {"cut",
         [](CTestPaneView& p) {
             std::u16string text;
             uint32_t kind = 0;
             p.view.Cut(text, kind);
         },
         u"hidden", "0"},
    };
    const std::u16string original = u"keep a|keep b|hidden";
    for (const bool limit : {false, true})
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit ? " limit on" : " limit off"));
            CPaneSettingsGuard settings;
            g_HostSettings.m_bFilterLimit = limit;
            g_HostSettings.m_bPromptFilterLimit = false;
            CPaneDoc doc;
            doc.Load({u"keep a", u"keep b", u"hidden"});
            CTestPaneView pane(doc);
            long lines = -1;
            ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &lines), 0);
            ASSERT_EQ(Shown(doc), "110");
            SelectStreamAlone(pane, {0, 0}, {0, 2});
            const std::string selected = ShownSelection(pane);
            pane.window.Clear();
            c.run(pane);
            if (limit) {
                EXPECT_EQ(LinesJoined(doc), original);
                EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(LimitKeepsLines))), 1);
                EXPECT_FALSE(doc.m_bModified);
                continue;
            }
            EXPECT_EQ(LinesJoined(doc), c.after);
            EXPECT_EQ(Shown(doc), c.shown);
            if (std::string(c.shown).find('1') != std::string::npos) {
                EXPECT_FALSE(doc.IsHiddenLine(pane.Caret().y)) << "the caret stays on a shown line";
            }
            EXPECT_EQ(doc.Line(doc.GetLineCount() - 1), u"hidden") << "the hidden line keeps its text";
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(LinesJoined(doc), original);
            EXPECT_EQ(Shown(doc), "110");
            EXPECT_EQ(ShownSelection(pane), selected);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(LinesJoined(doc), c.after);
        }
}

}  // namespace

namespace {

// The user's own typing (a key, or a string as a script or a tool types it) over a selection
// from a shown line across a line the filter hides, under the filter limit: the selection
// cannot go, so nothing is typed; the answer is a refusal, told in the limit's words, and the
// caret and the selection stay as they were, with nothing to undo.
TEST(FilterEditRoads, TypingOverAHiddenLineUnderTheLimitRefusesWithTheSelectionKept)
{
    struct CCase {
        const char* name;
        std::function<int32_t(CTestPaneView&)> run;
    } cases[] = {
        {"a_key", [](CTestPaneView& p) { return p.view.Type(u'x'); }},
        {"a_string", [](CTestPaneView& p) { return p.view.TypeString(u"xy", false); }},
    };
    for (const bool caretAtStart : {false, true})
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (caretAtStart ? " caret at the start" : " caret at the end"));
            CPaneSettingsGuard settings;
            g_HostSettings.m_bFilterLimit = true;
            g_HostSettings.m_bPromptFilterLimit = false;
            CPaneDoc doc;
            doc.Load({u"keep a", u"hidden", u"keep b"});
            CTestPaneView pane(doc);
            long lines = -1;
            ASSERT_EQ(pane.view.Filter(u"keep", 0, 0, 0, &lines), 0);
            ASSERT_EQ(Shown(doc), "101");
            if (caretAtStart)
                SelectStreamAlone(pane, {3, 2}, {2, 0});
            else
                SelectStreamAlone(pane, {2, 0}, {3, 2});
            const std::string selected = ShownSelection(pane);
            pane.window.Clear();
            EXPECT_LT(c.run(pane), 0) << "a refusal, never a success";
            EXPECT_EQ(LinesJoined(doc), u"keep a|hidden|keep b");
            EXPECT_EQ(ShownSelection(pane), selected);
            EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(LimitKeepsLines))), 1);
            EXPECT_FALSE(doc.m_bModified);
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        }
}

}  // namespace
