// The pane object's replace commands over a real document object: their edge cases as one
// table; a seeded model check of replace, replace all and replace inside a plain, box or
// multi-selection against a naive replacement of a string, with one undo giving everything
// back; the highlight of a large batch on one thread and on many; and the two mended
// faults (a highlight that memory cannot hold, a replace inside the selection that fails).

#include "core/document/colour/find_hilite.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/memory/private_heap.h"
#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/team.h"
#include "core/search/find_flags.h"
#include "tests/document/colour/find_hilite_support.h"
#include "tests/runtime/psort/team_scope.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>

namespace {

constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr int32_t NotColumns = int32_t(0xA0000038u);
constexpr int32_t InvalidArgument = int32_t(0x80070057u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);
constexpr int32_t NotEditable = int32_t(0x80004005u);
constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;

/// Two selections (each start and end) as a multi-selection, the second the current one.
void MultiSelect(CTestPaneView& pane, std::pair<CPointU, CPointU> first, std::pair<CPointU, CPointU> second)
{
    SelectStreamAlone(pane, second.first, second.second);
    CViewData& d = pane.data();
    d.m_pSelArray = new std::vector<CSel>();
    pane.view.InsertSel(MakeSel(first.first, first.second, first.second), false);
    pane.view.InsertSel(MakeSel(second.first, second.second, second.second), false);
}

void Caret(CTestPaneView& pane, CPointU at)
{
    pane.view.Deselect();
    pane.view.SetLogicalCaretData(at, false);
}

std::u16string Text(CPaneDoc& doc)
{
    std::u16string text;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y) {
        if (y)
            text += u'\n';
        text += doc.Line(y);
    }
    return text;
}

std::vector<CBasicDoc::CMultiItem> Items(std::initializer_list<std::pair<const char16_t*, const char16_t*>> pairs,
                                         uint64_t flags = ovFindReplaceCase)
{
    std::vector<CBasicDoc::CMultiItem> items;
    for (const auto& [find, replace] : pairs)
        items.push_back(CBasicDoc::CMultiItem{find, replace, flags});
    return items;
}

// ---- edge cases -------------------------------------------------------------------------

TEST(BasicViewReplace, EdgeCases)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(CPaneDoc&, CTestPaneView&)> setUp;
        std::function<int32_t(CTestPaneView&, int64_t&)> run;
        int32_t status;
        int64_t count;
        std::u16string text;
        std::string shown;  // empty: not compared
        bool opened;        // the typed run was closed (the command opened)
    };
    const auto caretAt = [](CPointU at) { return [at](CPaneDoc&, CTestPaneView& p) { Caret(p, at); }; };
    const auto select = [](CPointU a, CPointU b) { return [a, b](CPaneDoc&, CTestPaneView& p) { SelectStreamAlone(p, a, b); }; };
    const auto multiSelect = [](std::pair<CPointU, CPointU> a, std::pair<CPointU, CPointU> b) {
        return [a, b](CPaneDoc&, CTestPaneView& p) { MultiSelect(p, a, b); };
    };
    const auto readOnly = [](CPointU a, CPointU b) {
        return [a, b](CPaneDoc& doc, CTestPaneView& p) {
            SelectStreamAlone(p, a, b);
            doc.m_bReadOnly = 1;
        };
    };
    const std::vector<CCase> cases = {
        {"replace_read_only", {u"ab ab"}, readOnly({0, 0}, {2, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"ab", u"x", Plain); }, NotEditable, 0, u"ab ab",
         "sel (0,0)-(2,0); caret (2,0)", false},
        {"replace_all_read_only", {u"ab ab"}, readOnly({0, 0}, {2, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"ab", u"x", Plain, &n); }, NotEditable, 0,
         u"ab ab", "sel (0,0)-(2,0); caret (2,0)", false},
        {"replace_all_in_selection_read_only", {u"ab ab"}, readOnly({0, 0}, {5, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceAll(u"ab", u"x", Plain | ovFindReplaceSelOnly, &n);
         },
         NotEditable, 0, u"ab ab", "sel (0,0)-(5,0); caret (5,0)", false},
        {"replace_all_in_sel_read_only", {u"ab ab"}, readOnly({0, 0}, {5, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAllInSel(u"ab", u"x", Plain, &n); }, NotEditable,
         0, u"ab ab", "sel (0,0)-(5,0); caret (5,0)", false},
        {"replace_multi_read_only", {u"ab ab"}, readOnly({0, 0}, {2, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceMulti(Items({{u"ab", u"x"}}), ovFindNext, &n); },
         NotEditable, 0, u"ab ab", "sel (0,0)-(2,0); caret (2,0)", false},
        {"replace_null_replacement_is_empty", {u"alpha beta alpha"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"alpha", nullptr, Plain); }, 0, 0,
         u" beta alpha", "sel (6,0)-(11,0); caret (11,0)", true},
        {"replace_the_last_match_answers_0_not_10", {u"one alpha"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"alpha", u"A", Plain); }, 0, 0, u"one A", "",
         true},
        {"replace_nothing_to_replace", {u"one two"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"alpha", u"A", Plain); }, 1, 0, u"one two", "",
         true},
        {"replace_empty_find", {u"one two"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"", u"A", Plain); }, 1, 0, u"one two",
         "caret (0,0)", false},
        {"replace_all_selection_only_without_selection", {u"ab ab"}, caretAt({1, 0}),
         [](CTestPaneView& p, int64_t& n) {
             n = 7;
             return p.view.ReplaceAll(u"ab", u"x", Plain | ovFindReplaceSelOnly, &n);
         },
         NoSelection, 0, u"ab ab", "caret (1,0)", true},
        {"extract_into_a_column_outside_separated_values", {u"ab ab"}, select({0, 0}, {2, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceAll(u"ab", u"x", Plain | ovFindExtract | ovExFindInsertColumn, &n);
         },
         NotColumns, 0, u"ab ab", "sel (0,0)-(2,0); caret (2,0)", true},
        {"replace_all_in_selection_grows_the_selection", {u"ab ab ab"}, select({0, 0}, {5, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"ab", u"xyz", Plain | ovFindReplaceSelOnly, &n); },
         0, 2, u"xyz xyz ab", "sel (0,0)-(7,0); caret (7,0)", true},
        {"replace_all_in_selection_shrinks_the_selection", {u"ab", u"ab ab"}, select({0, 1}, {0, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"ab", u"", Plain | ovFindReplaceSelOnly, &n); },
         0, 1, u"\nab ab", "sel (0,0)-(0,1); caret (0,1)", true},
        {"replace_all_whole_document", {u"ab ab", u"b ab"}, caretAt({4, 1}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"ab", u"", Plain, &n); }, 0, 3,
         u" \nb ", "caret (2,1)", true},
        // The shorter text before the caret or a selection's end leaves its index between the
        // halves of a surrogate pair: it goes to the pair's start.
        {"replace_all_whole_document_keeps_the_caret_out_of_a_pair", {u"ab\U0001F600c"}, caretAt({2, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"a", u"", Plain, &n); }, 0, 1,
         u"b\U0001F600c", "caret (1,0)", true},
        {"replace_all_whole_document_keeps_selection_ends_out_of_a_pair", {u"ab\U0001F600c", u"d"},
         select({4, 0}, {2, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"a", u"", Plain, &n); }, 0, 1,
         u"b\U0001F600c\nd", "sel (1,0)-(4,0); caret (1,0)", true},
        {"replace_all_whole_document_keeps_multi_selection_carets_out_of_a_pair",
         {u"ab\U0001F600c", u"ab\U0001F600c"}, multiSelect({{0, 0}, {2, 0}}, {{0, 1}, {2, 1}}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"a", u"", Plain, &n); }, 0, 2,
         u"b\U0001F600c\nb\U0001F600c", "multi (0,1)-(1,1) (0,0)-(1,0); caret (1,1)", true},
        // The caret goes to the document's end as the replacements left it: a longer last
        // line, one that grew past a surrogate pair, a shorter last line.
        {"replace_multi_puts_the_caret_at_the_end_of_a_longer_line", {u"one", u"ab ab"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceMulti(Items({{u"ab", u"xyz"}}), ovFindNext, &n); },
         0, 2, u"one\nxyz xyz", "caret (7,1)", true},
        {"replace_multi_puts_the_caret_past_a_pair_at_the_end", {u"a\U0001F600"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceMulti(Items({{u"a", u"aa"}}), ovFindNext, &n); },
         0, 1, u"aa\U0001F600", "caret (4,0)", true},
        {"replace_multi_puts_the_caret_at_the_end_of_the_last_line_grown", {u"a b", u"c"}, caretAt({1, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"b", u"bb"}, {u"c", u"cccc"}}), ovFindNext, &n);
         },
         0, 2, u"a bb\ncccc", "caret (4,1)", true},
        {"replace_multi_puts_the_caret_at_the_end_of_the_narrowed_lines_grown", {u"ab", u"ab", u"ab", u"ab"},
         [](CPaneDoc&, CTestPaneView& p) {
             SelectStreamAlone(p, {0, 1}, {0, 3});
             p.view.NarrowingOn();
             Caret(p, {0, 1});
         },
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceMulti(Items({{u"ab", u"xyz"}}), ovFindNext, &n); },
         0, 2, u"ab\nxyz\nxyz\nab", "caret (3,2)", true},
        {"replace_multi_puts_the_caret_at_the_end_of_a_shorter_line", {u"abc abc", u"abc abc"}, caretAt({7, 0}),
         [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceMulti(Items({{u"abc", u"x"}}), ovFindNext, &n); },
         0, 4, u"x x\nx x", "caret (3,1)", true},
        {"replace_multi_replacing_nothing", {u"one two"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"x", u"y"}, {u"z", u"w"}}), ovFindNext, &n);
         },
         1, 0, u"one two", "", true},
        {"replace_multi_empty_find_opens_nothing", {u"one two"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"one", u"1"}, {u"", u"w"}}), ovFindNext, &n);
         },
         InvalidArgument, 0, u"one two", "caret (0,0)", false},
        {"replace_multi_selection_only_without_selection", {u"one two"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"one", u"1"}}), ovFindNext | ovFindReplaceSelOnly, &n);
         },
         NoSelection, 0, u"one two", "caret (0,0)", false},
        {"replace_multi_replaces_every_pair", {u"one two one"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"one", u"1"}, {u"two", u"2"}}), ovFindNext, &n);
         },
         0, 3, u"1 2 1", "", true},
        {"replace_multi_inside_the_selection", {u"one two one", u"one"}, select({4, 0}, {3, 1}),
         [](CTestPaneView& p, int64_t& n) {
             return p.view.ReplaceMulti(Items({{u"one", u"1"}, {u"two", u"2"}}), ovFindNext | ovFindReplaceSelOnly,
                                        &n);
         },
         0, 3, u"one 2 1\n1", "", true},
        {"find_multi_item_with_a_line_break_never_wraps", {u"a b", u"c d"}, caretAt({2, 1}),
         [](CTestPaneView& p, int64_t&) {
             return p.view.FindMulti(Items({{u"b\nc", u""}, {u"zz", u""}}), ovFindNext | ovFindAround);
         },
         1, 0, u"a b\nc d", "caret (2,1)", true},
        {"find_multi_item_with_a_line_break_finds_across_lines", {u"a b", u"c d"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) { return p.view.FindMulti(Items({{u"d", u""}, {u"b\nc", u""}}), ovFindNext); },
         0, 0, u"a b\nc d", "sel (2,0)-(1,1); caret (1,1)", true},
        {"find_multi_one_line_items_wrap", {u"a b", u"c d"}, caretAt({2, 1}),
         [](CTestPaneView& p, int64_t&) {
             return p.view.FindMulti(Items({{u"b", u""}, {u"zz", u""}}), ovFindNext | ovFindAround);
         },
         0, 0, u"a b\nc d", "sel (2,0)-(3,0); caret (3,0)", true},
        {"find_multi_two_items_at_one_place_take_the_earlier", {u"x abc", u"y"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) {
             return p.view.FindMulti(Items({{u"ab", u""}, {u"abc", u""}, {u"q\nr", u""}}), ovFindNext);
         },
         0, 0, u"x abc\ny", "sel (2,0)-(4,0); caret (4,0)", true},
        {"find_multi_two_items_at_one_place_take_the_earlier_reversed", {u"x abc", u"y"}, caretAt({0, 0}),
         [](CTestPaneView& p, int64_t&) {
             return p.view.FindMulti(Items({{u"abc", u""}, {u"ab", u""}, {u"q\nr", u""}}), ovFindNext);
         },
         0, 0, u"x abc\ny", "sel (2,0)-(5,0); caret (5,0)", true},
        {"find_multi_backward_takes_the_greatest_end", {u"ab abc x"}, caretAt({8, 0}),
         [](CTestPaneView& p, int64_t&) {
             return p.view.FindMulti(Items({{u"ab", u""}, {u"abc", u""}, {u"q\nr", u""}}), 0);
         },
         0, 0, u"ab abc x", "sel (3,0)-(6,0); caret (6,0)", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load(c.lines);
        CTestPaneView pane(doc);
        c.setUp(doc, pane);
        pane.window.Clear();
        const int opened = doc.m_recorder.m_nFinishInsert;
        int64_t count = -1;
        EXPECT_EQ(c.run(pane, count), c.status);
        if (count != -1) {
            EXPECT_EQ(count, c.count);
        }
        EXPECT_EQ(Text(doc), c.text);
        if (!c.shown.empty()) {
            EXPECT_EQ(ShownSelection(pane), c.shown);
        }
        if (c.status < 0 || (c.status == 1 && count != -1)) {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing recorded";
        }
        if (c.status < 0) {
            EXPECT_FALSE(pane.window.Called("OnTextEdited")) << "a refusal calls no window operation";
        }
        EXPECT_EQ(doc.m_recorder.m_nFinishInsert > opened, c.opened);
    }
}

TEST(BasicViewReplace, ReplaceSelectsTheNextMatchAndTheLastAnswersZero)
{
    CPaneDoc doc;
    doc.Load({u"alpha beta alpha", u"alpha"});
    CTestPaneView pane(doc);
    Caret(pane, {0, 0});
    EXPECT_EQ(pane.view.Replace(u"alpha", u"A", Plain), 0);
    EXPECT_EQ(ShownSelection(pane), "sel (7,0)-(12,0); caret (12,0)");
    EXPECT_EQ(pane.view.Replace(u"alpha", u"A", Plain), 0);
    EXPECT_EQ(ShownSelection(pane), "sel (0,1)-(5,1); caret (5,1)");
    EXPECT_EQ(pane.view.Replace(u"alpha", u"A", Plain), 0) << "the last one: 10 from the core";
    EXPECT_EQ(Text(doc), u"A beta A\nA");
    EXPECT_EQ(pane.view.Replace(u"alpha", u"A", Plain), 1) << "nothing left";
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));
}

// The pane's Replace with a selection over two lines holding a U+0000 unit after the find
// text: the selection is no match, so the next real match is replaced and the selected
// text stays whole.
TEST(BasicViewReplace, ReplaceLeavesASelectionWhoseTextGoesOnAfterANulUnit)
{
    const std::u16string Nul(1, u'\0');
    CPaneDoc doc;
    doc.Load({u"alpha" + Nul + u"x", u"beta", u"alpha"});
    CTestPaneView pane(doc);
    SelectStreamAlone(pane, {0, 0}, {4, 1});
    EXPECT_EQ(pane.view.Replace(u"alpha", u"A", Plain), 0) << "the last one: 10 from the core";
    EXPECT_EQ(Text(doc), u"alpha" + Nul + u"x\nbeta\nA");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(doc), u"alpha" + Nul + u"x\nbeta\nalpha");
}

TEST(BasicViewReplace, ExtractIntoANewColumnSelectsTheColumnsAgainAndUndoesInOneStep)
{
    CPaneDoc doc;
    doc.Load({u"a1,b", u"x,y", u"a2,c"});
    doc.AdjustColumns(1, 0, nullptr);  // the built-in quoted CSV
    CTestPaneView pane(doc);
    ASSERT_TRUE(pane.view.SetCellMode(true));
    ASSERT_EQ(pane.view.SelectColumns(0, 0, false), 0);
    const std::u16string before = Text(doc);
    int64_t rows = 0;
    const uint64_t flags = ovFindNext | ovFindReplaceCase | ovFindReplaceRegExp | ovFindExtract | ovExFindInsertColumn;
    EXPECT_EQ(pane.view.ReplaceAll(u"a[0-9]", u"<\\0>", flags, &rows), 0);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(Text(doc), u"a1,<a1>,b\nx,,y\na2,<a2>,c");
    int32_t first = -1, last = -1;
    bool whole = false;
    EXPECT_TRUE(pane.view.GetSelectedColumns(first, last, &whole));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(whole) << "the same columns selected again";
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 0"));
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(doc), before);
    EXPECT_TRUE(doc.IsUndoEmpty()) << "one step";
}

TEST(BasicViewReplace, SetFindHiliteMultiSkipsEmptyTextsAndHighlightsTheRest)
{
    CPaneDoc doc;
    doc.Load({u"ab cd"});
    CTestPaneView pane(doc);
    pane.view.SetFindHiliteMulti(Items({{u"", u""}, {u"ab", u""}, {u"", u""}, {u"cd", u""}}), ovFindNext);
    ASSERT_EQ(doc.m_aFindHilite.size(), 2u);
    EXPECT_EQ(doc.m_aFindHilite[0].m_strFind, u"ab");
    EXPECT_EQ(doc.m_aFindHilite[1].m_strFind, u"cd");
    EXPECT_EQ(doc.m_bFindHiliteMulti, 1);
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
}

// A batch item whose escapes give U+0000 is refused by the find, so it highlights nothing
// (not the part before the U+0000), as the single highlight does; the other items still do.
TEST(BasicViewReplace, SetFindHiliteMultiLeavesOutAnItemWhoseEscapesGiveAU0000)
{
    CPaneDoc doc;
    doc.Load({u"ab cd"});
    CTestPaneView pane(doc);
    std::vector<CBasicDoc::CMultiItem> items = Items({{u"a\\x00", u""}, {u"c\\0", u""}},
                                                     ovFindReplaceCase | ovFindReplaceEscSeq);
    items.push_back(CBasicDoc::CMultiItem{u"cd", u"", ovFindReplaceCase});
    EXPECT_EQ(pane.view.SetFindHiliteMulti(items, ovFindNext), 0);
    ASSERT_EQ(doc.m_aFindHilite.size(), 1u);
    EXPECT_EQ(doc.m_aFindHilite[0].m_strFind, u"cd");
}

TEST(BasicViewReplace, ReplaceMultiHighlightsTheBatchAndItsExpressions)
{
    CPaneDoc doc;
    doc.Load({u"one Two three 42"});
    CTestPaneView pane(doc);
    std::vector<CBasicDoc::CMultiItem> items = Items({{u"one", u"1"}, {u"TWO", u"2"}}, 0);
    items.push_back(CBasicDoc::CMultiItem{u"th(r)ee", u"3", ovFindReplaceRegExp});
    SelectStreamAlone(pane, {14, 0}, {4, 0});
    const std::string before = ShownSelection(pane);
    int64_t count = 0;
    EXPECT_EQ(pane.view.ReplaceMulti(items, ovFindNext, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Text(doc), u"1 2 3 42");
    EXPECT_EQ(doc.m_bFindHiliteOn, 1);
    EXPECT_EQ(doc.m_bFindHiliteMulti, 1);
    ASSERT_EQ(doc.m_aFindSimple[1].size(), 2u) << "ignore case, lowered, by length then units";
    EXPECT_EQ(std::u16string(doc.m_aFindSimple[1][0].m_pszFind), u"one");
    EXPECT_EQ(std::u16string(doc.m_aFindSimple[1][1].m_pszFind), u"two");
    ASSERT_EQ(doc.m_aFindHilite.size(), 1u);
    EXPECT_EQ(doc.m_aFindHilite[0].m_strFind, u"th(r)ee");
    // One undo gives back the text and the selection; redo the replacements.
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(doc), u"one Two three 42");
    EXPECT_EQ(ShownSelection(pane), before);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_FALSE(doc.IsRedoEmpty());
    EXPECT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(doc), u"1 2 3 42");
}

// ---- model check ---------------------------------------------------------------------------

/// The reference: the text as one string, positions as offsets into it.
bool PosBefore(CPointU a, CPointU b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

/// What Shown says of a plain selection from top to bottom with the caret at caret.
std::string ShownStream(CPointU top, CPointU bottom, CPointU caret)
{
    const bool empty = top.x == bottom.x && top.y == bottom.y;
    return (empty ? "" : "sel " + PosText(top) + "-" + PosText(bottom) + "; ") + "caret " + PosText(caret);
}

struct CModel {
    std::u16string text;

    int64_t Offset(CPointU p) const
    {
        int64_t at = 0;
        for (int64_t y = 0; y < p.y; ++y)
            at = int64_t(text.find(u'\n', size_t(at))) + 1;
        return at + p.x;
    }
    CPointU Pos(int64_t offset) const
    {
        CPointU p{0, 0};
        for (int64_t i = 0; i < offset; ++i) {
            if (text[size_t(i)] == u'\n') {
                ++p.y;
                p.x = 0;
            } else {
                ++p.x;
            }
        }
        return p;
    }
    /// Replaces every match of find inside [from, to) left to right; to moves with the edits.
    int64_t ReplaceIn(const std::u16string& find, const std::u16string& with, int64_t from, int64_t& to)
    {
        int64_t count = 0;
        for (size_t at = text.find(find, size_t(from)); at != std::u16string::npos && int64_t(at + find.size()) <= to;
             at = text.find(find, at)) {
            text.replace(at, find.size(), with);
            at += with.size();
            to += int64_t(with.size()) - int64_t(find.size());
            ++count;
        }
        return count;
    }
};

std::vector<std::u16string> SplitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines(1);
    for (const char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

TEST(BasicViewReplace, ReplaceCommandsEqualANaiveReplacementAndOneUndoGivesAllBack)
{
    // The last two hold a line break: inside a box (whose pieces are one line each) they
    // find nothing; one-line strings are replaced inside each piece of a box and each
    // selection of a multi-selection.
    const std::vector<std::u16string> finds = {u"a", u"ab", u"ba", u"b a", u"b\na", u"\nb"};
    // "1\n2" brings line breaks: collected and applied as one list, the selections following.
    const std::vector<std::u16string> withs = {u"", u"Q", u"ab", u"QQQ", u"1\n2"};
    const std::vector<std::u16string> tokens = {u"ab", u"a", u"b", u"ba", u"x"};
    enum ESel { None, Stream, Box, Multi };
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto pick = [&](size_t n) { return size_t(rng() % n); };
        std::vector<std::u16string> lines;
        for (size_t y = 0, n = 2 + pick(4); y < n; ++y) {
            std::u16string line;
            for (size_t k = 0, m = pick(5); k < m; ++k)
                line += tokens[pick(tokens.size())] + (pick(3) ? u" " : u"");
            lines.push_back(line);
        }
        CPaneDoc doc;
        doc.Load(lines);
        CTestPaneView pane(doc);
        CModel model{Text(doc)};
        for (int step = 0; step < 10; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            ASSERT_EQ(Text(doc), model.text);
            const int64_t length = int64_t(model.text.size());
            const auto randomPos = [&] { return model.Pos(int64_t(pick(size_t(length) + 1))); };
            // The selection the command starts from.
            pane.view.SearchDeselect();
            CPointU anchor = randomPos(), end = randomPos();
            std::vector<std::pair<int64_t, int64_t>> pieces;  // a multi-selection's, as offsets
            std::pair<CPointU, CPointU> box;                  // a box's corners
            ESel sel = ESel(pick(4));
            if (sel == Stream && model.Offset(anchor) == model.Offset(end))
                sel = None;
            const int64_t lineCount = int64_t(SplitLines(model.text).size());
            if (sel == None) {
                Caret(pane, end);
            } else if (sel == Stream) {
                SelectStreamAlone(pane, anchor, end);
            } else if (sel == Box) {
                const int64_t top = int64_t(pick(size_t(lineCount)));
                const int64_t bottom = std::min<int64_t>(lineCount - 1, top + 1 + int64_t(pick(2)));
                box = {{int64_t(pick(3)), top}, {int64_t(3 + pick(4)), bottom}};
                SelectStreamAlone(pane, box.first, box.second);
                pane.data().m_bBox = 1;
            } else {
                Caret(pane, {0, 0});
                if (lineCount < 2)
                    continue;
                const int64_t first = int64_t(pick(size_t(lineCount - 1)));
                const auto lineLength = [&](int64_t y) { return int64_t(SplitLines(model.text)[size_t(y)].size()); };
                if (lineCount >= 4 && pick(2)) {
                    // Two selections of two lines each.
                    const int64_t top = int64_t(pick(size_t(lineCount - 3)));
                    MultiSelect(pane, {{0, top}, {lineLength(top + 1), top + 1}},
                                {{0, top + 2}, {lineLength(top + 3), top + 3}});
                    pieces = {{model.Offset({0, top}), model.Offset({lineLength(top + 1), top + 1})},
                              {model.Offset({0, top + 2}), model.Offset({lineLength(top + 3), top + 3})}};
                } else {
                    MultiSelect(pane, {{0, first}, {lineLength(first), first}},
                                {{0, first + 1}, {lineLength(first + 1), first + 1}});
                    pieces = {{model.Offset({0, first}), model.Offset({lineLength(first), first})},
                              {model.Offset({0, first + 1}), model.Offset({lineLength(first + 1), first + 1})}};
                }
            }
            std::u16string find = finds[pick(finds.size())];
            if ((sel == Box || sel == Multi) && pick(2))
                find = finds[finds.size() - 1 - pick(2)];  // more often a string the engine replaces there
            const std::u16string with = withs[pick(withs.size())];
            const std::string shownBefore = ShownSelection(pane);
            const std::u16string textBefore = model.text;
            const bool undoEmptyBefore = doc.IsUndoEmpty();
            const bool modifiedBefore = doc.m_bModified != 0;
            pane.window.Clear();
            int64_t count = -1;
            int32_t status = 0;
            int64_t wantCount = 0;
            bool replacedSomething = false;
            int32_t wantStatus = 0;
            std::string wantShown;  // empty: not compared
            const size_t command = sel == Stream || sel == None ? pick(3) : 1 + pick(2);
            SCOPED_TRACE("command " + std::to_string(command) + " on " + shownBefore);
            if (command == 0) {
                // Replace: the selection when it is the match, else the next match from the caret.
                const int64_t caretBefore = model.Offset(pane.Caret());
                status = pane.view.Replace(find.c_str(), with.c_str(), Plain);
                int64_t match = -1;
                if (sel == Stream) {
                    const int64_t top = std::min(model.Offset(anchor), model.Offset(end));
                    const int64_t bottom = std::max(model.Offset(anchor), model.Offset(end));
                    if (model.text.substr(size_t(top), size_t(bottom - top)) == find)
                        match = top;
                }
                if (match < 0) {
                    const size_t at = model.text.find(find, size_t(caretBefore));
                    match = at == std::u16string::npos ? -1 : int64_t(at);
                }
                if (match < 0) {
                    wantStatus = 1;
                } else {
                    replacedSomething = true;
                    model.text.replace(size_t(match), find.size(), with);
                    const int64_t after = match + int64_t(with.size());
                    const size_t next = model.text.find(find, size_t(after));
                    wantShown = next == std::u16string::npos
                                    ? ""
                                    : "sel " + PosText(model.Pos(int64_t(next))) + "-" +
                                          PosText(model.Pos(int64_t(next + find.size()))) + "; caret " +
                                          PosText(model.Pos(int64_t(next + find.size())));
                }
            } else if (command == 1) {
                status = pane.view.ReplaceAll(find.c_str(), with.c_str(), Plain, &count);
                int64_t to = length;
                wantCount = model.ReplaceIn(find, with, 0, to);
                wantStatus = wantCount ? 0 : 1;
                // Caret and selection stay where they were, limited to the new text: past
                // its last line at its end, else at most at the end of their line.
                const std::vector<std::u16string> now = SplitLines(model.text);
                const auto limit = [&](CPointU p) {
                    if (p.y >= int64_t(now.size()))
                        return CPointU{int64_t(now.back().size()), int64_t(now.size()) - 1};
                    p.x = std::min<int64_t>(p.x, int64_t(now[size_t(p.y)].size()));
                    return p;
                };
                if (sel == None) {
                    wantShown = "caret " + PosText(limit(end));
                } else if (sel == Stream) {
                    CPointU top = limit(anchor), bottom = limit(end);
                    if (PosBefore(bottom, top))
                        std::swap(top, bottom);
                    wantShown = ShownStream(top, bottom, limit(end));
                }
            } else {
                status = pane.view.ReplaceAll(find.c_str(), with.c_str(), Plain | ovFindReplaceSelOnly, &count);
                if (sel == None) {
                    wantStatus = NoSelection;
                    wantShown = shownBefore;
                } else if (find.find(u'\n') != std::u16string::npos && sel == Box) {
                    wantStatus = 1;
                    wantShown = shownBefore;
                } else if (sel == Box) {
                    // Each line's piece of the box by itself (the text has no tabs: view
                    // columns are units), from the bottom up so no piece moves another.
                    int64_t x1 = box.first.x, x2 = box.second.x;
                    if (x1 > x2)
                        std::swap(x1, x2);
                    for (int64_t y = box.second.y; y >= box.first.y; --y) {
                        const int64_t len = int64_t(SplitLines(model.text)[size_t(y)].size());
                        int64_t to = model.Offset({std::min(x2, len), y});
                        wantCount += model.ReplaceIn(find, with, model.Offset({std::min(x1, len), y}), to);
                    }
                    wantStatus = wantCount ? 0 : 1;
                } else if (sel == Multi) {
                    // Each selection by itself, top to bottom.
                    int64_t shift = 0;
                    for (auto [from, to] : pieces) {
                        from += shift;
                        to += shift;
                        const int64_t before = to;
                        wantCount += model.ReplaceIn(find, with, from, to);
                        shift += to - before;
                    }
                    wantStatus = wantCount ? 0 : 1;
                } else {
                    CPointU top = anchor, bottom = end;
                    if (model.Offset(bottom) < model.Offset(top))
                        std::swap(top, bottom);
                    int64_t to = model.Offset(bottom);
                    wantCount = model.ReplaceIn(find, with, model.Offset(top), to);
                    wantStatus = wantCount ? 0 : 1;
                    const CPointU newBottom = model.Pos(to);
                    wantShown = ShownStream(top, newBottom, newBottom);
                }
            }
            if (command != 0)
                // Matches that all read as their replacement change nothing: no step.
                replacedSomething = wantCount > 0 && model.text != textBefore;
            EXPECT_EQ(status, wantStatus) << shownBefore;
            if (count != -1) {
                EXPECT_EQ(count, wantCount);
            }
            ASSERT_EQ(Text(doc), model.text) << shownBefore;
            if (!wantShown.empty()) {
                EXPECT_EQ(ShownSelection(pane), wantShown) << shownBefore;
            }
            if (!replacedSomething) {
                EXPECT_EQ(doc.IsUndoEmpty(), undoEmptyBefore) << "nothing to take back";
                continue;
            }
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_FALSE(doc.IsUndoEmpty());
            EXPECT_TRUE(doc.IsRedoEmpty());
            // One undo gives back text, caret and selections; redo the text again.
            const std::u16string textAfter = model.text;
            const std::string shownAfter = ShownSelection(pane);
            EXPECT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(doc), textBefore);
            EXPECT_EQ(ShownSelection(pane), shownBefore);
            EXPECT_EQ(doc.IsUndoEmpty(), undoEmptyBefore);
            EXPECT_EQ(doc.m_bModified != 0, modifiedBefore) << "the modified flag as it was";
            EXPECT_FALSE(doc.IsRedoEmpty());
            EXPECT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Text(doc), textAfter);
            EXPECT_EQ(ShownSelection(pane), shownAfter) << "redo gives back the selection the replace left";
            EXPECT_TRUE(doc.m_bModified);
            EXPECT_TRUE(doc.IsRedoEmpty());
        }
    }
}

// ---- the highlight of a large batch --------------------------------------------------------

/// A pool that takes every other submission and refuses the rest.
bool EveryOtherPool(void (*fn)(void*), void* arg)
{
    static std::atomic<int> submissions{0};
    return submissions.fetch_add(1) % 2 == 0 && ov::SubmitWork(fn, arg);
}

TEST(BasicViewReplace, ALargeBatchHighlightHoldsEveryStringInItemOrderOnOneAndManyThreads)
{
    // Two batches of strings of the same lengths with other texts ("w" and "v" and seven
    // digits), so a batch written into the other's block must rewrite every text.
    constexpr int Strings = 300000;
    const auto batch = [](char prefix) {
        std::vector<CBasicDoc::CMultiItem> items;
        items.reserve(Strings);
        for (int i = 0; i < Strings; ++i) {
            const std::string s = prefix + std::to_string(1000000 + i);
            items.push_back(CBasicDoc::CMultiItem{std::u16string(s.begin(), s.end()), u"r", ovFindReplaceCase});
        }
        return items;
    };
    CPaneDoc doc;
    doc.Load({u"w1000005 x"});
    CBasicDoc::CMultiArrays batches[2];
    ASSERT_EQ(batches[0].Make(batch('w'), true, doc.FrameNumberLocale()), 0);
    ASSERT_EQ(batches[1].Make(batch('v'), true, doc.FrameNumberLocale()), 0);
    ASSERT_EQ(batches[0].m_aReplace[0].size(), size_t(Strings));
    ASSERT_EQ(batches[1].m_aReplace[0].size(), size_t(Strings));
    const int savedThreads = g_nMaxThread;
    const int64_t heapsBefore = g_lHeapCount.load();
    // One thread, then 15 threads writing the other batch into the first pass's block, then
    // 15 and 2 threads into a fresh block after the highlight was cleared, once with no team
    // to be had (the parallel road's tasks then run in order on the calling thread), and on
    // 15 threads with a pool that refuses every member or every other one, fresh and reused.
    struct CPass {
        int threads;
        bool clearFirst;
        uint8_t reused;
        bool noTeam;
        int batch;
        ParallelSortDetail::PFN_Submit submit;
    };
    const CPass passes[] = {{1, false, 0, false, 0, nullptr},
                            {15, false, 1, false, 1, nullptr},
                            {15, true, 0, false, 0, nullptr},
                            {2, true, 0, false, 1, nullptr},
                            {15, true, 0, true, 0, nullptr},
                            {15, true, 0, false, 1, psort_test::RefusingPool},
                            {15, false, 1, false, 0, psort_test::RefusingPool},
                            {15, true, 0, false, 1, EveryOtherPool},
                            {15, false, 1, false, 0, EveryOtherPool}};
    for (const CPass& pass : passes) {
        SCOPED_TRACE(testing::Message() << pass.threads << (pass.clearFirst ? " fresh" : "")
                                        << (pass.noTeam ? " no team" : "") << " batch " << pass.batch
                                        << (pass.submit == psort_test::RefusingPool ? " refusing pool" : "")
                                        << (pass.submit == EveryOtherPool ? " every other submission" : ""));
        if (pass.clearFirst) {
            doc.ClearFindHiliteState();
            EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
        }
        const CBasicDoc::CMultiArrays& arrays = batches[pass.batch];
        g_nMaxThread = pass.threads;
        {
            const psort_test::CTeamScope team(pass.threads, pass.submit);
            const bool refused = ParallelSortDetail::SetRefuseAllocationsForTest(pass.noTeam);
            doc.SetFindHiliteMultiCore(arrays.m_aReplace, arrays.m_aRegexItems, arrays.m_aNumRangeItems);
            ParallelSortDetail::SetRefuseAllocationsForTest(refused);
        }
        EXPECT_EQ(doc.m_nFindSimpleReusedGroups, pass.reused);
        EXPECT_EQ(g_lHeapCount.load(), heapsBefore + 1) << "one heap for the texts";
        EXPECT_EQ(ov::detail::PrivateHeapBlockCount(doc.m_FindSimpleHeap.m_hHeap), 1u) << "one block of texts";
        ASSERT_EQ(doc.m_aFindSimple[0].size(), size_t(Strings));
        bool same = true;
        for (int i = 0; i < Strings && same; ++i) {
            const CFindSimple& entry = doc.m_aFindSimple[0][size_t(i)];
            const CReplaceSimple& item = arrays.m_aReplace[0][size_t(i)];
            same = entry.m_nFind == item.m_nFind &&
                   std::u16string_view(entry.m_pszFind, size_t(entry.m_nFind)) ==
                       std::u16string_view(item.m_pszFind, size_t(item.m_nFind)) &&
                   entry.m_pszFind[entry.m_nFind] == 0 && entry.m_pszFind != item.m_pszFind;
            EXPECT_TRUE(same) << "entry " << i;
        }
        EXPECT_EQ(doc.m_bFindHiliteMulti, 1);
    }
    g_nMaxThread = savedThreads;
    // The next highlight replaces the heap.
    CTestPaneView pane(doc);
    pane.view.SetFindHiliteMulti(Items({{u"a", u""}, {u"b", u""}}), ovFindNext);
    EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
    EXPECT_TRUE(doc.m_aFindSimple[0].empty());
}

TEST(BasicViewReplace, BatchHighlightsOneAfterAnotherHoldTheirOwnStringsWhateverTheirSizes)
{
    // Seeded group sizes from none to 300,000 strings in each of the four groups, one
    // highlight after another on one and on 15 threads: a large group's text block may be
    // written again by the next highlight, so after every one each entry must hold its own
    // item's text, terminated, in item order, no two groups may share memory, and there is
    // one heap while any plain string is highlighted and none after.
    std::mt19937 rng(198);
    std::vector<std::u16string> texts(300000);
    for (std::u16string& t : texts) {
        t.assign(1 + rng() % 20, u'a');
        for (char16_t& c : t)
            c = char16_t(u'a' + rng() % 26);
    }
    static constexpr size_t Sizes[] = {0, 3, 1000, 70000, 150000, 300000};
    CPaneDoc doc;
    doc.Load({u"x"});
    const int savedThreads = g_nMaxThread;
    const int64_t heapsBefore = g_lHeapCount.load();
    int reuses = 0, freshParallel = 0;
    std::vector<const char16_t*> previousBlocks;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        std::vector<CReplaceSimple> lists[4];
        for (auto& list : lists) {
            const size_t n = Sizes[rng() % std::size(Sizes)], from = rng() % texts.size();
            for (size_t i = 0; i < n; ++i) {
                const std::u16string& t = texts[(from + i) % texts.size()];
                list.push_back(CReplaceSimple{t.data(), u"", int32_t(t.size()), 0});
            }
        }
        const int threads = step % 2 ? 1 : 15;
        g_nMaxThread = threads;
        const int previous = ParallelSortDetail::SetTeamThreadsForTest(threads);
        doc.SetFindHiliteMultiCore(lists, {}, {});
        ParallelSortDetail::SetTeamThreadsForTest(previous);
        std::vector<std::pair<const char16_t*, const char16_t*>> spans;
        bool any = false;
        for (int g = 0; g < 4; ++g) {
            const std::vector<CFindSimple>& entries = doc.m_aFindSimple[g];
            ASSERT_EQ(entries.size(), lists[g].size()) << "group " << g;
            for (size_t i = 0; i < entries.size(); ++i) {
                const CFindSimple& e = entries[i];
                const CReplaceSimple& item = lists[g][i];
                ASSERT_TRUE(e.m_nFind == item.m_nFind &&
                            std::u16string_view(e.m_pszFind, size_t(e.m_nFind)) ==
                                std::u16string_view(item.m_pszFind, size_t(item.m_nFind)) &&
                            e.m_pszFind[e.m_nFind] == 0)
                    << "group " << g << " entry " << i;
            }
            if (!entries.empty()) {
                any = true;
                spans.emplace_back(entries.front().m_pszFind, entries.back().m_pszFind + entries.back().m_nFind + 1);
            }
        }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            EXPECT_LE(spans[i - 1].second, spans[i].first) << "two groups share their texts' memory";
        EXPECT_EQ(g_lHeapCount.load(), heapsBefore + (any ? 1 : 0));
        EXPECT_EQ(doc.m_FindSimpleHeap.m_hHeap != nullptr, any);
        // A group written again starts where a group of the highlight before it started;
        // every group holds one block of the heap and the heap holds nothing else.
        std::vector<const char16_t*> blocks;
        for (int g = 0; g < 4; ++g) {
            if (doc.m_aFindSimple[g].empty())
                continue;
            const char16_t* front = doc.m_aFindSimple[g].front().m_pszFind;
            blocks.push_back(front);
            if (doc.m_nFindSimpleReusedGroups & (1u << g)) {
                ++reuses;
                EXPECT_NE(std::find(previousBlocks.begin(), previousBlocks.end(), front), previousBlocks.end())
                    << "group " << g;
            } else if (threads == 15 && lists[g].size() >= 0x40000) {
                ++freshParallel;
            }
        }
        if (any) {
            EXPECT_EQ(ov::detail::PrivateHeapBlockCount(doc.m_FindSimpleHeap.m_hHeap), blocks.size());
        }
        previousBlocks = blocks;
    }
    EXPECT_GT(reuses, 0) << "some group was written into an old block";
    EXPECT_GT(freshParallel, 0) << "some large group took a fresh block on 15 threads";
    g_nMaxThread = savedThreads;
    doc.ClearFindHiliteState();
    EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
}

/// count plain strings of nine units, `prefix` and seven digits, in order (one group of
/// 20 bytes a string).
std::vector<CReplaceSimple> NumberedStrings(std::vector<std::u16string>& texts, const char* prefix, int count)
{
    texts.clear();
    for (int i = 0; i < count; ++i) {
        const std::string s = prefix + std::to_string(1000000 + i);
        texts.emplace_back(s.begin(), s.end());
    }
    std::vector<CReplaceSimple> list;
    for (const std::u16string& t : texts)
        list.push_back(CReplaceSimple{t.data(), u"", int32_t(t.size()), 0});
    return list;
}

TEST(BasicViewReplace, ALargeGroupInAFreshBlockFailsOrHoldsEveryStringOnAnyTeam)
{
    // A large group with no old block to write again takes a fresh block whose pages are
    // made present slice by slice while the texts are written in the order of those slices.
    // On every kind of team (15 and 2 threads, no team, a pool refusing every member or
    // every other one), a block memory cannot hold fails the call with nothing left in the
    // entries and no block recorded, and a block taken holds every string, terminated, in
    // item order, each right after the one before.
    std::vector<std::u16string> texts;
    const std::vector<CReplaceSimple> list = NumberedStrings(texts, "fb", 300000);
    struct CTeam {
        int threads;
        bool noTeam;
        ParallelSortDetail::PFN_Submit submit;
    };
    const CTeam teams[] = {{15, false, nullptr},
                           {2, false, nullptr},
                           {15, true, nullptr},
                           {15, false, psort_test::RefusingPool},
                           {15, false, EveryOtherPool}};
    CPaneDoc doc;
    doc.Load({u"fb1000003"});
    const int savedThreads = g_nMaxThread;
    const int64_t heapsBefore = g_lHeapCount.load();
    for (const CTeam& team : teams) {
        for (const bool fail : {true, false}) {
            SCOPED_TRACE(testing::Message() << team.threads << (team.noTeam ? " no team" : "")
                                            << (team.submit ? " pool refusing some" : "")
                                            << (fail ? " no memory" : ""));
            doc.ClearFindHiliteState();
            ASSERT_EQ(g_lHeapCount.load(), heapsBefore);
            std::vector<CReplaceSimple> lists[4];
            lists[0] = list;
            g_nMaxThread = team.threads;
            doc.m_nFindHiliteBlockFailGroupForTest = fail ? 0 : -1;
            int32_t status = 0;
            {
                const psort_test::CTeamScope scope(team.threads, team.submit);
                const bool refused = ParallelSortDetail::SetRefuseAllocationsForTest(team.noTeam);
                status = ov::RunNoMemoryScope([&] { doc.SetFindHiliteMultiCore(lists, {}, {}); });
                ParallelSortDetail::SetRefuseAllocationsForTest(refused);
            }
            doc.m_nFindHiliteBlockFailGroupForTest = -1;
            g_nMaxThread = savedThreads;
            const std::vector<CFindSimple>& entries = doc.m_aFindSimple[0];
            if (fail) {
                EXPECT_EQ(status, OutOfMemory);
                EXPECT_TRUE(entries.empty()) << "no empty entries left behind";
                EXPECT_EQ(doc.m_apFindSimpleBlock[0], nullptr);
                continue;
            }
            ASSERT_EQ(status, 0);
            EXPECT_EQ(doc.m_nFindSimpleReusedGroups, 0);
            EXPECT_EQ(ov::detail::PrivateHeapBlockCount(doc.m_FindSimpleHeap.m_hHeap), 1u);
            ASSERT_EQ(entries.size(), list.size());
            EXPECT_EQ(entries.front().m_pszFind, doc.m_apFindSimpleBlock[0]) << "the texts begin the block";
            EXPECT_EQ(doc.m_anFindSimpleBlockUnits[0], list.size() * 10);
            bool same = true;
            for (size_t i = 0; i < list.size() && same; ++i) {
                const CFindSimple& e = entries[i];
                same = e.m_nFind == list[i].m_nFind &&
                       std::u16string_view(e.m_pszFind, size_t(e.m_nFind)) == texts[i] && e.m_pszFind[e.m_nFind] == 0 &&
                       (i == 0 || e.m_pszFind == entries[i - 1].m_pszFind + entries[i - 1].m_nFind + 1);
                EXPECT_TRUE(same) << "entry " << i;
            }
        }
    }
    doc.ClearFindHiliteState();
    EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
}

/// A pool that refuses a seeded third of the submissions (`g_nSeededPoolState` seeds it).
std::atomic<uint64_t> g_nSeededPoolState{1};

bool SeededPool(void (*fn)(void*), void* arg)
{
    uint64_t x = g_nSeededPoolState.fetch_add(0x9E3779B97F4A7C15u) + 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return (x ^ (x >> 31)) % 3 != 0 && ov::SubmitWork(fn, arg);
}

TEST(BasicViewReplace, SeededFreshGroupsSizedOnThePoolHoldEveryStringOnAnyTeam)
{
    // A large group with no old block has its size summed by the copy's own round on the
    // pool, and the calling thread takes the block there once every sum is in. Seeded groups
    // (lengths 0 to 24 units, some empty and some negative, which count as empty; large and
    // small groups side by side) on teams of 2 to 15, with no team, with pools refusing
    // every, every other or a seeded third of the members: every entry holds its item's
    // text, terminated, right after the one before, from the block's start, and the block's
    // units are the texts and a NUL each; a block that memory cannot hold, taken in the
    // round, fails the call with that group's entries empty and no block recorded for it,
    // and the process goes on.
    constexpr size_t Large = 0x40000;
    std::mt19937 rng(1980);
    std::vector<std::u16string> texts(97);
    for (std::u16string& t : texts) {
        t.assign(rng() % 25, u'a');
        for (char16_t& c : t)
            c = char16_t(u'a' + rng() % 26);
    }
    struct CTeam {
        int threads;
        bool noTeam;
        ParallelSortDetail::PFN_Submit submit;
    };
    const CTeam teams[] = {{15, false, nullptr},        {2, false, nullptr},           {3, false, nullptr},
                           {7, false, SeededPool},      {15, false, SeededPool},       {15, true, nullptr},
                           {15, false, psort_test::RefusingPool}, {15, false, EveryOtherPool}};
    CPaneDoc doc;
    doc.Load({u"x"});
    const int savedThreads = g_nMaxThread;
    const int64_t heapsBefore = g_lHeapCount.load();
    for (int seed = 0; seed < 5; ++seed) {
        std::vector<CReplaceSimple> lists[4];
        for (int g = 0; g < 4; ++g) {
            const size_t sizes[] = {0, 5, 1000, Large + rng() % 3000};
            const size_t n = g == 0 ? Large + rng() % 60000 : sizes[rng() % 4];
            for (size_t i = 0; i < n; ++i) {
                const std::u16string& t = texts[rng() % texts.size()];
                const int32_t length = rng() % 32 == 0 ? -int32_t(1 + rng() % 3) : int32_t(t.size());
                lists[g].push_back(CReplaceSimple{t.data(), u"", length, 0});
            }
        }
        for (const CTeam& team : teams) {
            for (const int fail : {-1, int(rng() % 4)}) {
                if (fail >= 0 && lists[fail].empty())
                    continue;
                SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << team.threads << " threads"
                                                << (team.noTeam ? ", no team" : "")
                                                << (team.submit ? ", a pool refusing some" : "")
                                                << (fail >= 0 ? ", no memory for group " : "")
                                                << (fail >= 0 ? std::to_string(fail) : ""));
                doc.ClearFindHiliteState();
                ASSERT_EQ(g_lHeapCount.load(), heapsBefore);
                g_nSeededPoolState = uint64_t(seed) * 7919 + 1;
                g_nMaxThread = team.threads;
                doc.m_nFindHiliteBlockFailGroupForTest = fail;
                int32_t status = 0;
                {
                    const psort_test::CTeamScope scope(team.threads, team.submit);
                    const bool refused = ParallelSortDetail::SetRefuseAllocationsForTest(team.noTeam);
                    status = ov::RunNoMemoryScope([&] { doc.SetFindHiliteMultiCore(lists, {}, {}); });
                    ParallelSortDetail::SetRefuseAllocationsForTest(refused);
                }
                doc.m_nFindHiliteBlockFailGroupForTest = -1;
                g_nMaxThread = savedThreads;
                EXPECT_EQ(status, fail >= 0 ? OutOfMemory : 0);
                for (int g = 0; g < 4; ++g) {
                    const std::vector<CFindSimple>& entries = doc.m_aFindSimple[g];
                    if (fail >= 0 && g >= fail) {
                        EXPECT_TRUE(entries.empty()) << "group " << g;
                        EXPECT_EQ(doc.m_apFindSimpleBlock[g], nullptr) << "group " << g;
                        continue;
                    }
                    ASSERT_EQ(entries.size(), lists[g].size()) << "group " << g;
                    if (entries.empty())
                        continue;
                    const char16_t* block = doc.m_apFindSimpleBlock[g];
                    size_t at = 0;
                    bool same = true;
                    for (size_t i = 0; i < entries.size() && same; ++i) {
                        const CFindSimple& e = entries[i];
                        const CReplaceSimple& item = lists[g][i];
                        const size_t length = size_t(std::max(item.m_nFind, 0));
                        same = e.m_pszFind == block + at && size_t(e.m_nFind) == length &&
                               std::u16string_view(e.m_pszFind, length) == std::u16string_view(item.m_pszFind, length) &&
                               e.m_pszFind[length] == 0;
                        EXPECT_TRUE(same) << "group " << g << " entry " << i;
                        at += length + 1;
                    }
                    EXPECT_EQ(doc.m_anFindSimpleBlockUnits[g], at) << "group " << g;
                    EXPECT_EQ(doc.m_anFindSimpleBlockWritten[g], at) << "group " << g;
                }
            }
        }
    }
    doc.ClearFindHiliteState();
    EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
}

TEST(BasicViewReplace, ALineColouredAgainAfterABatchWrittenIntoTheOldBlockShowsTheNewStrings)
{
    // Batch A and batch B have groups of the same size (over 1 MiB of text), so B is
    // written into A's block: the quick test over the strings must be made again for B,
    // though B's lists and entries lie where A's did.
    findtest::CFindDoc d;
    constexpr int Count = 60000;
    std::vector<std::u16string> textsA, textsB;
    std::vector<CReplaceSimple> listsA[4], listsB[4];
    listsA[0] = NumberedStrings(textsA, "qa", Count);
    listsB[0] = NumberedStrings(textsB, "qb", Count);
    const std::u16string line = u"x qa1000042 qb1000042 y";
    const auto coloured = [&] {
        std::string s;
        for (const int c : findtest::PaintHighlight(d, line))
            s += c ? '#' : '.';
        return s;
    };
    d.doc.SetFindHiliteMultiCore(listsA, {}, {});
    EXPECT_EQ(coloured(), "..#########............");
    d.doc.SetFindHiliteMultiCore(listsB, {}, {});
    ASSERT_EQ(d.doc.m_nFindSimpleReusedGroups, 1) << "batch B went into batch A's block";
    EXPECT_EQ(coloured(), "............#########..");
    d.doc.ClearFindHiliteState();
}

TEST(BasicViewReplace, AHighlightFailingAfterAGroupTookTheOldBlockLeavesNoHeap)
{
    // The first ReplaceMulti highlights 60,000 match-case strings; the second the same
    // number of other ones (written into the first's block) and one ignore-case string, whose
    // block runs out of memory: the command fails in words, the replacements stay, and the
    // highlight, its heap and its blocks are gone.
    CPaneDoc doc;
    doc.Load({u"one qa1000007 two"});
    CTestPaneView pane(doc);
    const auto batch = [](const char* prefix) {
        std::vector<CBasicDoc::CMultiItem> items;
        for (int i = 0; i < 60000; ++i) {
            const std::string s = prefix + std::to_string(1000000 + i);
            items.push_back(CBasicDoc::CMultiItem{std::u16string(s.begin(), s.end()), u"Q", ovFindReplaceCase});
        }
        return items;
    };
    int64_t count = 0;
    ASSERT_EQ(pane.view.ReplaceMulti(batch("qa"), ovFindNext, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(doc.m_nFindSimpleReusedGroups, 0);
    ASSERT_NE(doc.m_FindSimpleHeap.m_hHeap, nullptr);
    // The heaps now: the highlight's and the history's.
    const int64_t heapsAfterFirst = g_lHeapCount.load();
    std::vector<CBasicDoc::CMultiItem> second = batch("qb");
    second.push_back(CBasicDoc::CMultiItem{u"TWO", u"2", 0});
    doc.m_nFindHiliteBlockFailGroupForTest = 1;
    EXPECT_EQ(pane.view.ReplaceMulti(std::move(second), ovFindNext, &count), OutOfMemory);
    doc.m_nFindHiliteBlockFailGroupForTest = -1;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Text(doc), u"one Q 2") << "the replacements stay";
    EXPECT_EQ(doc.m_bFindHiliteMulti, 0);
    for (const auto& list : doc.m_aFindSimple)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(doc.m_FindSimpleHeap.m_hHeap, nullptr) << "no highlight heap left behind";
    EXPECT_EQ(g_lHeapCount.load(), heapsAfterFirst - 1) << "the highlight's heap went";
}

TEST(BasicViewReplace, EachAllocationOfALargeBatchReplaceFailingInTurnFailsInWordsAndLosesNothing)
{
    // ReplaceMulti with 300,000 strings on 15 threads, each of its allocations failing in
    // turn: the command ends as out of memory, the text is the old one or the replaced one
    // (the replacements then stay and undo gives the old text back), a highlight that could
    // not be stored leaves no entry and no heap, and the process lives on.
    constexpr int Strings = 300000;
    std::vector<CBasicDoc::CMultiItem> items;
    items.reserve(Strings);
    for (int i = 0; i < Strings; ++i) {
        const std::string s = "w" + std::to_string(1000000 + i);
        items.push_back(CBasicDoc::CMultiItem{std::u16string(s.begin(), s.end()), u"r", ovFindReplaceCase});
    }
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = 15;
    const psort_test::CTeamScope team(15);
    const int64_t heapsBefore = g_lHeapCount.load();
    // fail: the allocation to fail (0 none); gives the allocations the command made.
    bool escaped = false;
    const auto run = [&](int64_t fail, int32_t& status, bool& spent) {
        CPaneDoc doc;
        doc.Load({u"w1000005 x w1299999"});
        CTestPaneView pane(doc);
        pane.window.m_calls.reserve(64);  // the window double's log takes no memory below
        int64_t count = 0;
        constexpr int64_t Unarmed = int64_t(1) << 50;
        g_nFailAllocAt = fail > 0 ? fail : Unarmed;
        escaped = false;
        if (ov::RunNoMemoryScope([&] { status = pane.view.ReplaceMulti(items, ovFindNext, &count); }) != 0) {
            escaped = true;
            status = OutOfMemory;
        }
        const int64_t left = g_nFailAllocAt.load();
        g_nFailAllocAt = 0;
        spent = left < 0;
        const std::u16string text = Text(doc);
        if (status == OutOfMemory) {
            EXPECT_TRUE(text == u"w1000005 x w1299999" || text == u"r x r") << "text kept or replaced";
            if (text == u"r x r") {
                EXPECT_EQ(count, 2);
                EXPECT_EQ(doc.m_bFindHiliteMulti, 0);
                EXPECT_EQ(doc.m_bFindHiliteOn, 0);
                for (const auto& list : doc.m_aFindSimple)
                    EXPECT_TRUE(list.empty());
                EXPECT_EQ(doc.m_FindSimpleHeap.m_hHeap, nullptr) << "no highlight heap left behind";
                EXPECT_EQ(pane.view.UndoRedo(false), 1);
                EXPECT_EQ(Text(doc), u"w1000005 x w1299999");
            } else {
                EXPECT_EQ(doc.m_FindSimpleHeap.m_hHeap, nullptr);
                EXPECT_FALSE(doc.m_bModified);
            }
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(text, u"r x r");
            EXPECT_EQ(doc.m_aFindSimple[0].size(), size_t(Strings));
        }
        return fail > 0 ? 0 : Unarmed - left;
    };
    int32_t status = 0;
    bool spent = false;
    const int64_t total = run(0, status, spent);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(g_lHeapCount.load(), heapsBefore);
    // The first allocations, the last ones (the highlight's and what follows it) and a
    // seeded few between.
    std::vector<int64_t> turns;
    for (int64_t at = 1; at <= 24; ++at)
        turns.push_back(at);
    std::mt19937 rng(3);
    for (int i = 0; i < 16; ++i)
        turns.push_back(25 + int64_t(rng() % uint64_t(total - 200)));
    for (int64_t at = std::max<int64_t>(total - 160, 1); at <= total; ++at)
        turns.push_back(at);
    int failed = 0;
    for (const int64_t at : turns) {
        SCOPED_TRACE("allocation " + std::to_string(at));
        run(at, status, spent);
        EXPECT_EQ(g_lHeapCount.load(), heapsBefore) << "every heap went with its document";
        if (!spent)
            continue;
        ++failed;
        EXPECT_FALSE(escaped) << "out of memory outside the command's own scopes";
        // A failure the command gets past (a smaller team, the one-thread road) ends well.
        EXPECT_TRUE(status == OutOfMemory || status == 0) << status;
    }
    // The pool's members take their own memory at times of their own, so the count of a run
    // varies a little and the last turns may come after the command's end.
    EXPECT_GE(failed, int(turns.size()) / 2);
    g_nMaxThread = savedThreads;
}

// ---- the mended faults -------------------------------------------------------------------

TEST(BasicViewReplace, AHighlightMemoryCannotHoldFailsTheCommandAfterTheReplacements)
{
    CPaneDoc doc;
    doc.Load({u"one two one"});
    CTestPaneView pane(doc);
    doc.m_bFindHiliteBlockFailForTest = true;
    int64_t count = 0;
    EXPECT_EQ(pane.view.ReplaceMulti(Items({{u"one", u"1"}, {u"two", u"2"}}), ovFindNext, &count), OutOfMemory);
    doc.m_bFindHiliteBlockFailForTest = false;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Text(doc), u"1 2 1") << "the replacements stay";
    EXPECT_EQ(doc.m_bFindHiliteOn, 0) << "the highlight cleared";
    EXPECT_EQ(doc.m_bFindHiliteMulti, 0);
    for (const auto& list : doc.m_aFindSimple)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(doc.m_FindSimpleHeap.m_hHeap, nullptr) << "no highlight heap left behind";
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 0"));
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(doc), u"one two one");
}

TEST(BasicViewReplace, ACaretRecordOrHighlightMemoryCannotHoldChangesNothing)
{
    struct CCase {
        const char* name;
        bool box;
        std::function<int32_t(CTestPaneView&)> run;
    };
    const std::vector<CCase> cases = {
        {"replace all", false, [](CTestPaneView& p) { return p.view.ReplaceAll(u"ab", u"x", Plain, nullptr); }},
        {"replace all inside the box", true,
         [](CTestPaneView& p) { return p.view.ReplaceAll(u"b\na", u"-", Plain | ovFindReplaceSelOnly, nullptr); }},
        {"replace all inside the selection", false,
         [](CTestPaneView& p) { return p.view.ReplaceAllInSel(u"ab", u"x", Plain, nullptr); }},
        {"find a batch", false,
         [](CTestPaneView& p) { return p.view.FindMulti(Items({{u"ab", u""}}), ovFindNext); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"ab ab", u"ab ab"});
        CTestPaneView pane(doc);
        // A step to undo and one to redo, which the failure must keep.
        Caret(pane, {0, 0});
        pane.view.ReplaceAll(u"ab", u"cd", Plain, nullptr);
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        SelectStreamAlone(pane, {1, 0}, {1, 1});
        pane.data().m_bBox = c.box ? 1 : 0;
        const std::string before = ShownSelection(pane);
        pane.view.m_bReplaceNoMemoryForTest = true;
        EXPECT_EQ(c.run(pane), OutOfMemory);
        pane.view.m_bReplaceNoMemoryForTest = false;
        EXPECT_EQ(Text(doc), u"ab ab\nab ab");
        EXPECT_EQ(ShownSelection(pane), before);
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_FALSE(doc.IsRedoEmpty()) << "the redo step stays";
        EXPECT_EQ(doc.m_bFindHiliteOn, 0);
    }
}

TEST(BasicViewReplace, ARefusedReplaceInsideABoxLeavesTheBox)
{
    CPaneDoc doc;
    doc.Load({u"ab ab", u"ab ab"});
    CTestPaneView pane(doc);
    SelectStreamAlone(pane, {0, 0}, {2, 1});
    pane.data().m_bBox = 1;
    const std::string before = ShownSelection(pane);
    ASSERT_NE(before.find("box"), std::string::npos);
    // An expression that does not compile is refused before anything changes, by the find
    // setup's own code.
    EXPECT_EQ(pane.view.ReplaceAll(u"(", u"x", Plain | ovFindReplaceRegExp | ovFindReplaceSelOnly, nullptr),
              InvalidArgument);
    EXPECT_EQ(Text(doc), u"ab ab\nab ab");
    EXPECT_EQ(ShownSelection(pane), before) << "still the same box";
    EXPECT_TRUE(doc.IsUndoEmpty());
}

TEST(BasicViewReplace, AReplaceInsideABoxChangesOnlyItsColumnsAndOneUndoGivesTheBoxBack)
{
    CPaneDoc doc;
    doc.Load({u"ab ab", u"ab ab", u"ab ab"});
    CTestPaneView pane(doc);
    SelectStreamAlone(pane, {0, 0}, {2, 1});
    pane.data().m_bBox = 1;
    const std::string before = ShownSelection(pane);
    int64_t count = -1;
    EXPECT_EQ(pane.view.ReplaceAll(u"ab", u"xyz", Plain | ovFindReplaceSelOnly, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Text(doc), u"xyz ab\nxyz ab\nab ab");
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(Text(doc), u"ab ab\nab ab\nab ab");
    EXPECT_EQ(ShownSelection(pane), before) << "the box as it was";
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_FALSE(doc.IsRedoEmpty());
    EXPECT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(Text(doc), u"xyz ab\nxyz ab\nab ab");
}

TEST(BasicViewReplace, AFailedReplaceInsideTheSelectionKeepsTheRangeSelectedAndReportsOnce)
{
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc&, CTestPaneView&)> setUp;
        const char16_t* find;
        uint64_t flags;
        int32_t status;
        std::string shown;
    };
    const std::vector<CCase> cases = {
        {"an expression over lines runs out of memory",
         [](CPaneDoc& doc, CTestPaneView& p) {
             doc.m_nFindHeapFailAtForTest = 1;
             SelectStreamAlone(p, {1, 0}, {2, 2});
         },
         u"b\\nc", Plain | ovFindReplaceRegExp, OutOfMemory, "sel (1,0)-(2,2); caret (2,2)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"ab b", u"c b", u"cb"});
        CTestPaneView pane(doc);
        c.setUp(doc, pane);
        const std::string before = ShownSelection(pane);
        pane.window.Clear();
        int64_t count = 0;
        EXPECT_EQ(pane.view.ReplaceAll(c.find, u"X", c.flags | ovFindReplaceSelOnly, &count), c.status);
        doc.m_nFindHeapFailAtForTest = 0;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Text(doc), u"ab b\nc b\ncb");
        EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(uint32_t(c.status))), 1);
        EXPECT_EQ(ShownSelection(pane), c.shown.empty() ? before : c.shown);
        EXPECT_NE(pane.data().m_ptSearchStart.y, -1) << "the range stays for the next command";
        EXPECT_TRUE(doc.IsUndoEmpty());
    }
}

/// Answers the go-on-without-undo question with no and counts the questions.
class CDecliningPrompt : public IDocPrompt {
public:
    bool ConfirmNoUndo(bool mayCancel) override
    {
        m_nAsked += mayCancel ? 1 : 0;
        return !mayCancel;
    }
    int m_nAsked = 0;
};

uint32_t FullMemory()
{
    return 100;
}

std::string Offers(CPaneDoc& doc)
{
    return std::string(doc.m_bModified ? "modified" : "unmodified") + " undo " +
           std::to_string(doc.GetUndoGroupCount(false, 10)) + " redo " + std::to_string(doc.GetUndoGroupCount(true, 10));
}

// Replace All inside a two-selection multi-selection, memory at its limit: the user is asked
// whether to go on without undo and declines. The pass is taken back: "cancelled, nothing
// changed", the text, both selections and the search range as before, and undo and redo
// offer exactly what they offered (an older step and an undone one, or from an unmodified
// start nothing). Under AddressSanitizer this also shows the walked selections are not freed
// under the pass.
TEST(BasicViewReplace, DecliningToGoOnWithoutUndoInsideTheSelectionsChangesNothing)
{
    for (const bool olderSteps : {true, false}) {
        SCOPED_TRACE(olderSteps ? "after an older step and an undone one" : "from an unmodified start");
        CPaneDoc doc;
        doc.Load({u"ab ab ab", u"ab ab", u"zz"});
        CTestPaneView pane(doc);
        if (olderSteps) {
            Caret(pane, {0, 0});
            ASSERT_EQ(pane.view.ReplaceAll(u"zz", u"yy", Plain, nullptr), 0);
            ASSERT_EQ(pane.view.ReplaceAll(u"yy", u"ww", Plain, nullptr), 0);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
        }
        const std::u16string text = Text(doc);
        const std::string offers = Offers(doc);
        ASSERT_EQ(offers, olderSteps ? "modified undo 1 redo 1" : "unmodified undo 0 redo 0");
        MultiSelect(pane, {{3, 0}, {8, 0}}, {{0, 1}, {5, 1}});
        const std::string before = ShownSelection(pane);
        ASSERT_EQ(before.substr(0, 22), "multi (0,1)-(5,1) (3,0");
        CDecliningPrompt prompt;
        doc.m_pPrompt = &prompt;
        CReplaceTuning tuning;
        tuning.m_nScanProgressLines = 1;
        tuning.m_pfnMemoryLoad = FullMemory;
        doc.m_pReplaceTuning = &tuning;
        pane.window.Clear();
        int64_t count = -1;
        EXPECT_EQ(uint32_t(pane.view.ReplaceAllInSel(u"ab", u"X", Plain, &count)), 0xA0000010u);
        doc.m_pReplaceTuning = nullptr;
        doc.m_pPrompt = nullptr;
        EXPECT_EQ(prompt.m_nAsked, 1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Text(doc), text);
        EXPECT_EQ(ShownSelection(pane), before) << "both selections as they were";
        const CViewData& d = pane.data();
        ASSERT_NE(d.m_pSearchSelArray, nullptr) << "the range stays for the next command";
        std::string range;
        for (const CSel& e : *d.m_pSearchSelArray)
            range += PosText({e.m_nStartPos, e.m_nStartLine}) + "-" + PosText({e.m_nEndPos, e.m_nEndLine}) + " ";
        EXPECT_EQ(range, "(0,1)-(5,1) (3,0)-(8,0) ");
        EXPECT_EQ(PosText(d.m_ptSearchEnd), "(5,1)");
        EXPECT_EQ(pane.window.Count("ReportError " + std::to_string(0xA0000010u)), 1);
        EXPECT_EQ(Offers(doc), offers) << "undo and redo as before";
        if (olderSteps) {
            ASSERT_EQ(pane.view.UndoRedo(true), 1);
            EXPECT_EQ(Text(doc), u"ab ab ab\nab ab\nww") << "Redo still offers the undone step";
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            ASSERT_EQ(pane.view.UndoRedo(false), 1);
            EXPECT_EQ(Text(doc), u"ab ab ab\nab ab\nzz");
            EXPECT_EQ(Offers(doc), "unmodified undo 0 redo 2");
        }
    }
}

}  // namespace
