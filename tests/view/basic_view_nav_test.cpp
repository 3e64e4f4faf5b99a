// Navigation commands of the pane object over a real document object: the bracket pair,
// bookmarks and their wrap, narrowing ranges, the length and emptiness jumps of every mode
// (with nothing to search), warning characters, links and spelling without their engines.
#include "core/runtime/config/color_array_info.h"
#include "core/search/find_flags.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string P(CPointU p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

void SelectStream(CTestPaneView& pane, CPointU anchor, CPointU end)
{
    CViewData& d = pane.data();
    d.m_ptSelStart = anchor;
    d.m_ptSelEnd = end;
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData(end, false);
}

/// Loads lines with the outline levels given (as the outline builder writes them) and lays
/// out the folds.
void LoadLevelled(CPaneDoc& doc, const std::vector<std::u16string>& lines, const std::vector<uint8_t>& levels)
{
    doc.Load(lines);
    for (size_t y = 0; y < levels.size(); ++y)
        doc.SetOutlineLevel(int64_t(y), levels[y]);
    doc.ReCalcOutline();
}

TEST(BasicViewNav, MatchingBrackets)
{
    CPaneDoc doc;
    doc.Load({u"a(b)c"});
    CTestPaneView pane(doc);
    doc.Config().m_CustomizeInfo.m_bHiliteCorresParen = true;
    doc.Config().MakeParenPairs();
    CPointU first{-5, -5}, second{-5, -5};
    pane.view.SetLogicalCaretData({4, 0}, false);
    ASSERT_TRUE(pane.view.GetMatchingBrackets(first, second)) << "just after the closing bracket";
    EXPECT_EQ(P(first), P({1, 0}));
    EXPECT_EQ(P(second), P({3, 0}));
    EXPECT_EQ(P(pane.data().m_ptBracket1), P({1, 0}));
    EXPECT_EQ(P(pane.data().m_ptBracket2), P({3, 0}));
    pane.view.SetLogicalCaretData({1, 0}, false);
    ASSERT_TRUE(pane.view.GetMatchingBrackets(first, second)) << "on the opening bracket";
    EXPECT_EQ(P(first), P({1, 0}));
    EXPECT_EQ(P(second), P({3, 0}));
    doc.Config().m_CustomizeInfo.m_bHiliteCorresParen = false;
    EXPECT_FALSE(pane.view.GetMatchingBrackets(first, second));
    EXPECT_EQ(pane.data().m_ptBracket1.y, -1) << "the highlighted pair is cleared";
    EXPECT_EQ(pane.data().m_ptBracket2.y, -1);
}

TEST(BasicViewNav, NextBookmark)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> marks;
        int64_t caret;
        bool next;
        bool moved;
        int64_t line;
    } cases[] = {
        {"forward", {2, 6}, 3, true, true, 6},
        {"forward_wraps_to_the_first", {2, 6}, 6, true, true, 2},
        {"backward", {2, 6}, 5, false, true, 2},
        {"backward_wraps_to_the_last", {2, 6}, 1, false, true, 6},
        {"only_the_caret_line_forward", {4}, 4, true, false, 4},
        {"only_the_caret_line_backward", {4}, 4, false, true, 4},
        {"none", {}, 4, true, false, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(10));
        CTestPaneView pane(doc);
        for (int64_t y : c.marks)
            doc.BookmarkToggle(y, 1);
        pane.view.SetLogicalCaretData({3, c.caret}, false);
        SelectStream(pane, {1, c.caret}, {3, c.caret});
        doc.GetEditState().m_bNewUndoGroup = false;
        const int finishes = doc.m_recorder.m_nFinishInsert;
        EXPECT_EQ(pane.view.NextBookmark(c.next), c.moved);
        EXPECT_EQ(P(pane.Caret()), P(c.moved ? CPointU{0, c.line} : CPointU{3, c.caret}));
        EXPECT_EQ(pane.data().m_bSel != 0, !c.moved);
        EXPECT_EQ(doc.m_recorder.m_nFinishInsert, finishes + 1);
        EXPECT_FALSE(doc.GetEditState().m_bNewUndoGroup) << "a move starts no undo step";
    }
}

TEST(BasicViewNav, ToggleBookmarkOfTheCaretLine)
{
    CPaneDoc doc;
    doc.Load(NumberedLines(4));
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({2, 1}, false);
    pane.view.ToggleBookmark(2);
    EXPECT_EQ(doc.GetNextBookmark(-1, -1), 1);
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
    pane.view.ToggleBookmark(2);
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
}

TEST(BasicViewNav, NarrowingRanges)
{
    struct CCase {
        const char* name;
        bool sel;
        CPointU anchor, end;
        int64_t top, bottom;
    } cases[] = {
        {"selection_to_a_line_start_leaves_it_out", true, {3, 10}, {0, 20}, 10, 20},
        {"selection_into_a_line_takes_it", true, {3, 10}, {1, 20}, 10, 21},
        {"caret_alone", false, {0, 7}, {4, 7}, 7, 8},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(NumberedLines(30));
        CTestPaneView pane(doc);
        if (c.sel)
            SelectStream(pane, c.anchor, c.end);
        else
            pane.view.SetLogicalCaretData(c.end, false);
        pane.view.NarrowingOn();
        EXPECT_EQ(doc.m_nRestrictTop, c.top);
        EXPECT_EQ(doc.m_nRestrictBottom, c.bottom);
        EXPECT_EQ(P(pane.Caret()), P(c.end)) << "the caret stays";
        pane.view.NarrowingOff();
        EXPECT_EQ(doc.m_nRestrictTop, -1);
        EXPECT_EQ(doc.m_nRestrictBottom, -1);
    }
}

TEST(BasicViewNav, Outline)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    CPaneDoc doc;
    LoadLevelled(doc, {u"a", u"b", u"c", u"d", u"e", u"f"}, {0, 1, 2, 3, 2, 1});
    ASSERT_FALSE(doc.IsSmall());
    CTestPaneView pane(doc);

    pane.view.OutlineCollapseAll(2);
    EXPECT_TRUE(doc.IsLineCollapsed(2));
    EXPECT_FALSE(doc.IsLineCollapsed(1));
    pane.view.OutlineCollapseAll(INT_MAX);
    for (int64_t i = 0; i < 6; ++i)
        EXPECT_FALSE(doc.IsLineCollapsed(i)) << "expanded everything: " << i;

    // The caret line alone: collapse, then toggle back.
    pane.view.SetLogicalCaretData({0, 1}, false);
    pane.view.OutlineLine(-1);
    EXPECT_TRUE(doc.IsLineCollapsed(1));
    pane.view.OutlineLine(0);
    EXPECT_FALSE(doc.IsLineCollapsed(1));
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));

    // A selection into line 3 collapses every level of lines 0 to 3, and expands them again.
    SelectStream(pane, {0, 0}, {1, 3});
    pane.view.OutlineLine(-1);
    EXPECT_TRUE(doc.IsLineCollapsed(1));
    EXPECT_TRUE(doc.IsLineCollapsed(2));
    pane.view.OutlineLine(1);
    EXPECT_FALSE(doc.IsLineCollapsed(1));
    EXPECT_FALSE(doc.IsLineCollapsed(2));
}

// The caret never stays on a line a fold hides: collapsing the node above it (by level, or
// over a selection) puts it at the end of the line that hides it (a selection from a shown
// line keeps that end, so expanding it again opens the same lines). A command that puts the
// caret by its text on a folded line (Duplicate Line of a collapsed node, Move Line Up under
// a fold, Undo of a step inside one, Go to Line, a matching bracket) opens the folds around
// it; one that puts it by view position (Down, Page Down, Ctrl+End, a click on the last row)
// or at the end of the whole text (Replace All) lands on a shown line and opens nothing, and
// Select All covers the fold without opening it.
// Levels 0 "top", 1 "a", 2 "b", 2 "c", 1 "d(", 2 "e)".
TEST(BasicViewNav, CaretLeavesFoldedLines)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> collapsed;  // nodes folded before the command
        CPointU caret;
        CPointU anchor;  // a selection from here to the caret; (-1, -1) for none
        std::function<void(CTestPaneView&)> command;
        CPointU caretAfter;
        std::vector<int64_t> hiddenAfter;
        std::string selAfter = "none";
    };
    auto clickRow = [](int64_t row, bool extend) {
        return [row, extend](CTestPaneView& p) {
            bool rowEnd = false;
            const CPointU at = p.view.HitTest(2, row, &rowEnd);
            p.view.ClickAt(at, rowEnd, extend);
        };
    };
    auto key = [](unsigned id) { return [id](CTestPaneView& p) { p.view.Key(id); }; };
    const CCase cases[] = {
        {"collapse_to_level_1", {}, {1, 3}, {-1, -1}, [](CTestPaneView& p) { p.view.OutlineCollapseAll(1); },
         {2, 1}, {2, 3, 5}},
        {"collapse_all_levels", {}, {0, 5}, {-1, -1}, [](CTestPaneView& p) { p.view.OutlineCollapseAll(0); },
         {3, 0}, {1, 2, 3, 4, 5}},
        {"collapse_over_a_selection", {}, {1, 2}, {0, 1}, [](CTestPaneView& p) { p.view.OutlineLine(-1); },
         {2, 1}, {2, 3}, "(0, 1)-(2, 1)"},
        {"expand_the_same_selection", {}, {1, 2}, {0, 1},
         [](CTestPaneView& p) {
             p.view.OutlineLine(-1);
             p.view.OutlineLine(1);
         },
         {2, 1}, {}, "(0, 1)-(2, 1)"},
        {"collapse_a_selection_inside_the_fold", {}, {2, 3}, {1, 2}, [](CTestPaneView& p) { p.view.OutlineCollapseAll(1); },
         {2, 1}, {2, 3, 5}},
        {"duplicate_a_collapsed_node", {1}, {0, 1}, {-1, -1}, [](CTestPaneView& p) { p.view.DuplicateLine(false); },
         {0, 2}, {}},
        {"move_up_under_a_fold", {1}, {0, 4}, {-1, -1}, [](CTestPaneView& p) { p.view.MoveLines(true); },
         {0, 3}, {}},
        {"undo_inside_a_fold", {}, {1, 2}, {-1, -1},
         [](CTestPaneView& p) {
             p.view.TypeString(u"x", false);
             p.view.SetLogicalCaretData({0, 1}, false);
             p.view.OutlineLine(-1);
             p.view.UndoRedo(false);
         },
         {1, 2}, {}},
        {"go_to_a_folded_line", {4}, {0, 0}, {-1, -1}, [](CTestPaneView& p) { p.view.GoToPosition({1, 5}); },
         {1, 5}, {}},
        {"matching_bracket_in_a_fold", {4}, {3, 4}, {-1, -1}, key(ov::ID_NEXT_PAREN), {3, 5}, {}},
        {"down_on_the_last_shown_row", {4}, {0, 4}, {-1, -1}, key(ov::ID_DOWN), {0, 4}, {5}},
        {"shift_down_on_the_last_shown_row", {4}, {0, 4}, {-1, -1}, key(ov::ID_SHIFT_DOWN), {0, 4}, {5}},
        {"page_down", {4}, {0, 1}, {-1, -1}, key(ov::ID_PAGEDOWN), {0, 4}, {5}},
        {"ctrl_end", {4}, {0, 1}, {-1, -1}, key(ov::ID_BOTTOM), {3, 4}, {5}},
        {"shift_ctrl_end", {4}, {0, 1}, {-1, -1}, key(ov::ID_SHIFT_BOTTOM), {3, 4}, {5}, "(0, 1)-(3, 4)"},
        {"click_on_the_last_row", {4}, {0, 0}, {-1, -1}, clickRow(4, false), {2, 4}, {5}},
        {"click_below_the_last_row", {4}, {0, 0}, {-1, -1}, clickRow(9, false), {2, 4}, {5}},
        {"shift_click_on_the_last_row", {4}, {0, 0}, {-1, -1}, clickRow(4, true), {2, 4}, {5}, "(0, 0)-(2, 4)"},
        {"select_all_covers_the_fold", {4}, {0, 1}, {-1, -1}, [](CTestPaneView& p) { p.view.SelectAll(); },
         {4, 5}, {5}, "(0, 0)-(4, 5)"},
        {"replace_all_over_the_document", {4}, {0, 1}, {-1, -1},
         [](CTestPaneView& p) {
             int64_t count = 0;
             EXPECT_EQ(p.view.ReplaceAll(u"e", u"E", 0, &count), 0);
             EXPECT_EQ(count, 1);
         },
         {0, 1}, {5}},
        {"replace_multi_over_the_document", {4}, {0, 1}, {-1, -1},
         [](CTestPaneView& p) {
             int64_t count = 0;
             const std::vector<CBasicDoc::CMultiItem> items{{u"e", u"E", 0}};
             EXPECT_EQ(p.view.ReplaceMulti(items, ovFindNext, &count), 0);
             EXPECT_EQ(count, 1);
         },
         {3, 4}, {5}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneSettingsGuard settings;
        g_HostSettings.m_bShowOutline = true;
        CPaneDoc doc;
        LoadLevelled(doc, {u"top", u" a", u"  b", u"  c", u" d(", u"  e)"}, {0, 1, 2, 2, 1, 2});
        CTestPaneView pane(doc);
        for (const int64_t node : c.collapsed)
            doc.OutlineExpandLine(node, -1, true);
        if (c.anchor.y >= 0) {
            SelectStream(pane, c.anchor, c.caret);
        } else {
            pane.view.SetLogicalCaretData(c.caret, false);
        }
        doc.Config().m_CustomizeInfo.m_wParenPairBits = 0x7FFF;
        doc.Config().MakeParenPairs();
        doc.GetEditState().m_bNewUndoGroup = true;
        c.command(pane);
        EXPECT_EQ(P(pane.Caret()), P(c.caretAfter));
        const CViewData& d = pane.data();
        EXPECT_EQ(d.m_bSel ? P(d.m_ptSelStart) + "-" + P(d.m_ptSelEnd) : std::string("none"), c.selAfter);
        std::vector<int64_t> hidden;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            if (doc.IsHiddenLine(y))
                hidden.push_back(y);
        EXPECT_EQ(hidden, c.hiddenAfter);
    }
}

// Lines: 0 "aa", 1 "", 2 "bbbb", 3 "c", 4 "", 5 "", 6 "ddd", 7 "" (a final empty line the
// searches leave out).
TEST(BasicViewNav, FindLongestModes)
{
    struct CCase {
        const char* name;
        uint8_t mode;
        int64_t caret;
        int32_t result;
        int64_t line;  // caret line afterwards
        int32_t length;
    } cases[] = {
        {"longest", 0, 3, 0, 2, 4},
        {"shortest_not_empty", 1, 3, 0, 3, 1},
        {"shortest_is_the_first_empty", 2, 3, 0, 1, 0},
        {"next_not_empty", 3, 3, 0, 6, 3},
        {"previous_not_empty", 4, 3, 0, 2, 4},
        {"next_empty", 5, 3, 0, 4, 0},
        {"previous_empty", 6, 3, 0, 1, 0},
        {"paragraph_down_before_an_empty_line", 7, 3, 0, 6, 3},
        {"paragraph_up_to_the_block_start", 8, 3, 0, 2, 0},  // the length of the empty line searched
        {"paragraph_down_inside_a_block", 7, 2, 0, 3, 0},
        // Nothing of the searched range lies below (or above) the caret line: no move.
        {"next_not_empty_nothing_below", 3, 6, 1, 6, INT_MAX},
        {"next_empty_nothing_below", 5, 6, 1, 6, INT_MAX},
        {"paragraph_down_nothing_below", 7, 6, 1, 6, INT_MAX},
        {"previous_not_empty_nothing_above", 4, 0, 1, 0, INT_MAX},
        {"previous_empty_nothing_above", 6, 0, 1, 0, INT_MAX},
        {"paragraph_up_nothing_above", 8, 0, 1, 0, INT_MAX},
        {"bad_mode", 9, 3, int32_t(0x80070057u), 3, INT_MAX},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"aa", u"", u"bbbb", u"c", u"", u"", u"ddd", u""});
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData({1, c.caret}, false);
        pane.window.Clear();
        int32_t length = -7;
        EXPECT_EQ(pane.view.FindLongest(c.mode, &length), c.result);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(pane.Caret().y, c.line);
        EXPECT_EQ(pane.Caret().x, c.result == 0 ? 0 : 1);
        EXPECT_EQ(pane.window.Called("OnCaretMoved 1"), c.result == 0);
    }
    CPaneDoc doc;
    doc.Load({u"aa", u"b"});
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.view.FindLongest(0, nullptr), 0) << "the length output may be null";
}

TEST(BasicViewNav, FindWarningChar)
{
    CPaneDoc doc;
    doc.Load({u"a\u200Bb\u200Bc", u"plain", u"x\u00e9"});
    CTestPaneView pane(doc);
    doc.Config().m_CustomizeInfo.m_byteCharCheck = 0x02;

    // Backward from the very start: nothing to search.
    pane.view.SetLogicalCaretData({0, 0}, false);
    EXPECT_EQ(pane.view.FindWarningChar(-1, 0), 1);

    // Forward from the middle of a line starts at the caret's own character.
    pane.view.SetLogicalCaretData({3, 0}, false);
    ASSERT_EQ(pane.view.FindWarningChar(1, 0), 0);
    EXPECT_EQ(P(pane.data().m_ptSelStart), P({3, 0}));
    EXPECT_EQ(P(pane.data().m_ptSelEnd), P({4, 0}));
    EXPECT_EQ(P(pane.Caret()), P({4, 0}));
    EXPECT_EQ(doc.m_bCheckEncoding, 1);

    // Backward from a selection starts before its top.
    ASSERT_EQ(pane.view.FindWarningChar(-1, 0), 0);
    EXPECT_EQ(P(pane.data().m_ptSelStart), P({1, 0}));

    // A character the code page cannot hold, found before the highlight is on.
    pane.view.EraseWarningHighlight();
    EXPECT_EQ(doc.m_bCheckEncoding, 0);
    EXPECT_EQ(doc.m_nCheckCodePage, 0u);
    doc.Config().m_CustomizeInfo.m_byteCharCheck = 0;
    pane.view.EditDeselect();
    pane.view.SetLogicalCaretData({0, 1}, false);
    ASSERT_EQ(pane.view.FindWarningChar(1, 932), 0);
    EXPECT_EQ(P(pane.data().m_ptSelStart), P({1, 2}));
    EXPECT_EQ(doc.m_nCheckCodePage, 932u);
    EXPECT_EQ(pane.view.FindWarningChar(1, 932), 1) << "nothing after it";

    // No test at all: 1 without a command bracket, and the code page is still stored.
    doc.GetEditState().m_bNewUndoGroup = false;
    const int finishes = doc.m_recorder.m_nFinishInsert;
    EXPECT_EQ(pane.view.FindWarningChar(1, 0), 1);
    EXPECT_EQ(doc.m_nCheckCodePage, 0u);
    EXPECT_EQ(doc.m_recorder.m_nFinishInsert, finishes);
    EXPECT_FALSE(doc.GetEditState().m_bNewUndoGroup);
}

TEST(BasicViewNav, LinkAtAndSpellingSwitchedOff)
{
    CPaneDoc doc;
    doc.Load({u"see http://example.invalid here"});
    CTestPaneView pane(doc);
    std::u16string link = u"stale";
    int32_t kind = 5;
    EXPECT_FALSE(pane.view.GetLinkAt({0, 7}, link, &kind, nullptr, nullptr, true, 10000)) << "past the end";
    EXPECT_TRUE(link.empty());
    EXPECT_EQ(kind, -1);
    EXPECT_FALSE(pane.view.GetLinkAt({1, 0}, link, &kind, nullptr, nullptr, false, 10000)) << "plain text";
    EXPECT_EQ(kind, -1);

    doc.Config().m_CustomizeInfo.m_bSpell = false;
    EXPECT_FALSE(pane.view.SpellNext(1));
    EXPECT_FALSE(pane.window.Called("Beep")) << "spell checking off: no beep";
}

}  // namespace

namespace {

/// Puts `fn` in as the host's speller for its lifetime and the speller before it back at its
/// end (also when a case stops early on a failed assertion).
class CSpellerInUse {
public:
    explicit CSpellerInUse(PFN_SPELL fn) { g_HostSettings.m_pfnSpell = fn; }
    ~CSpellerInUse()
    {
        g_HostSettings.m_pfnSpell = m_pfnSaved;
        g_HostSettings.m_pSpellContext = m_pSavedContext;
    }
    CSpellerInUse(const CSpellerInUse&) = delete;
    CSpellerInUse& operator=(const CSpellerInUse&) = delete;

private:
    const PFN_SPELL m_pfnSaved = g_HostSettings.m_pfnSpell;
    void* const m_pSavedContext = g_HostSettings.m_pSpellContext;
};

/// Two lines of words with the spelling check of the whole text on.
void LoadWordsToSpell(CPaneDoc& doc)
{
    doc.Load({u"some words here", u"and more words"});
    doc.Config().m_CustomizeInfo.m_bSpell = true;
    doc.Config().m_CustomizeInfo.m_bSpellRest = true;
}

int FailingSpeller(const char16_t*, const char16_t*, void*)
{
    return int(0x80004005u);
}
int QSpeller(const char16_t* first, const char16_t* end, void*)
{
    return std::find(first, end, u'q') != end ? 1 : 0;
}

// The next misspelling with a speller that fails on every word: nothing could be checked,
// so the search says the speller failed instead of beeping as over a clean text; with a
// working speller that finds nothing it beeps.
TEST(BasicViewNav, SpellNextSaysTheSpellerFailed)
{
    CPaneDoc doc;
    LoadWordsToSpell(doc);
    CTestPaneView pane(doc);
    const std::string failed = "ReportError " + std::to_string(0xA0000092u);

    const CSpellerInUse speller(&FailingSpeller);
    EXPECT_FALSE(pane.view.SpellNext(1));
    EXPECT_TRUE(pane.window.Called(failed));
    EXPECT_FALSE(pane.window.Called("Beep"));

    pane.window.Clear();
    g_HostSettings.m_pfnSpell = &QSpeller;
    EXPECT_FALSE(pane.view.SpellNext(1));
    EXPECT_FALSE(pane.window.Called(failed));
    EXPECT_TRUE(pane.window.Called("Beep"));
}

/// A redraw while the search runs: each word the search asks about first has the document
/// colour another line, "zz", whose word the speller fails on.
struct CRedrawDuringSearch {
    CPaneDoc* doc = nullptr;
    uint64_t redrawFailures = 0;
};
CRedrawDuringSearch g_Redraw;

int RedrawingSpeller(const char16_t* first, const char16_t* end, void*)
{
    if (std::u16string_view(first, size_t(end - first)) == u"zz")
        return int(0x80004005u);
    if (CPaneDoc* doc = std::exchange(g_Redraw.doc, nullptr)) {
        CColorArrayInfo drawn;
        doc->CalcColorPos(&drawn, u"zz", 2, 0, 2, 0, 0, false, false, 0, 0, 0, 0);
        g_Redraw.redrawFailures += drawn.m_nSpellFailures;
        g_Redraw.doc = doc;
    }
    return 0;
}

// The speller failing on a word a redraw asked about meanwhile is not the search's failure:
// the search that checked every one of its own words and found none beeps.
TEST(BasicViewNav, SpellNextCountsOnlyItsOwnWordsFailures)
{
    CPaneDoc doc;
    LoadWordsToSpell(doc);
    CTestPaneView pane(doc);
    const CSpellerInUse speller(&RedrawingSpeller);
    g_Redraw = {&doc, 0};
    EXPECT_FALSE(pane.view.SpellNext(1));
    g_Redraw.doc = nullptr;
    EXPECT_GT(g_Redraw.redrawFailures, 0u) << "the redraw met the failing word";
    EXPECT_FALSE(pane.window.Called("ReportError " + std::to_string(0xA0000092u)));
    EXPECT_TRUE(pane.window.Called("Beep"));
}

}  // namespace
