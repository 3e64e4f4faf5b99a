// One document in two panes: an edit, an Undo or a Redo in one pane leaves the other
// pane's caret, selections, search range and first shown line on the text they were on,
// inside the document.
#include "core/runtime/host/codepage/code_page.h"
#include "core/search/find_flags.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/document/storages.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/filter_model_reference.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/pane_fixture.h"
#include "tests/view/two_panes_reference.h"
#include "tests/view/view_test_util.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using ov::test::CSeededGen;

// ---- Cases ------------------------------------------------------------------------------

/// Text of a pane's selection as the user sees it: the document's text between its ends.
std::string TextBetween(CPaneDoc& doc, CPointU from, CPointU to)
{
    std::u16string s;
    for (int64_t y = from.y; y <= to.y; ++y) {
        const std::u16string line = doc.Line(y);
        const size_t a = y == from.y ? size_t(from.x) : 0, b = y == to.y ? size_t(to.x) : line.size();
        s += line.substr(std::min(a, line.size()), b > a ? b - a : 0);
        if (y != to.y)
            s += u"\n";
    }
    return std::string(s.begin(), s.end());
}

/// Gives `pane` the several selections `sels` (bottom first), its caret at `caret`.
void PutSeveral(CTestPaneView& pane, std::vector<CSel> sels, CPointU caret)
{
    pane.view.Deselect();
    pane.data().m_pSelArray = new std::vector<CSel>(std::move(sels));
    pane.data().m_bSel = 1;
    pane.view.SetLogicalCaretData(caret, false);
}

/// What pane B holds before pane A edits.
enum class EShape { Caret, Stream, Box, Several };

struct CFollowCase {
    const char* name;
    EShape shape;
    CPointU from, to;  ///< B's selection (or caret at `to`)
    CPointU editFrom, editTo;  ///< A selects this and types `typed` over it (empty: deletes)
    const char16_t* typed;
    std::string shown;  ///< B's selection and caret afterwards
    std::string text;  ///< the text under B's (first) selection afterwards
};

/// Pane a selects from..to and types `typed` over it, or deletes it when `typed` is empty.
void SelectAndType(CTestPaneView& a, CPointU from, CPointU to, const char16_t* typed)
{
    SelectStreamAlone(a, from, to);
    if (*typed)
        a.view.TypeString(typed, false);
    else
        a.view.Key(ov::ID_DELETE);
}

void Shape(CTestPaneView& b, const CFollowCase& c)
{
    switch (c.shape) {
    case EShape::Caret:
        b.view.JumpLogical(c.to, false, true, -1);
        break;
    case EShape::Stream:
        SelectStreamAlone(b, c.from, c.to);
        break;
    case EShape::Box:
        SelectStreamAlone(b, c.from, c.to);
        b.data().m_bBox = 1;
        break;
    case EShape::Several:
        b.view.Deselect();
        b.data().m_pSelArray = new std::vector<CSel>{
            {c.to.y, c.to.y, c.to.y, int32_t(c.to.x), int32_t(c.to.x + 2), int32_t(c.to.x + 2), -1},
            {c.from.y, c.from.y, c.from.y, int32_t(c.from.x), int32_t(c.from.x + 2), int32_t(c.from.x + 2), -1}};
        b.data().m_bSel = 1;
        b.view.SetLogicalCaretData({c.from.x + 2, c.from.y}, false);
        break;
    }
}

// Lines "line0" ... "line9"; B holds a caret, a selection, a box or two selections; A
// deletes or types over lines around them. B's points land on the text they were on, or at
// the edit's start where that text went.
TEST(TwoPanes, AnEditInOnePaneKeepsTheOtherPanesSelectionsOnTheirText)
{
    const std::vector<CFollowCase> cases = {
        {"caret_after_joined_lines", EShape::Caret, {}, {3, 5}, {2, 2}, {1, 4}, u"", "caret (3,3)", ""},
        {"caret_on_a_deleted_line", EShape::Caret, {}, {3, 3}, {2, 2}, {1, 4}, u"", "caret (2,2)", ""},
        {"caret_after_a_split_on_its_line", EShape::Caret, {}, {4, 5}, {1, 5}, {1, 5}, u"\r", "caret (3,6)", ""},
        {"caret_before_a_split_on_its_line", EShape::Caret, {}, {1, 5}, {3, 5}, {3, 5}, u"\r", "caret (1,5)", ""},
        {"caret_after_typed_text_on_its_line", EShape::Caret, {}, {4, 5}, {1, 5}, {1, 5}, u"ab", "caret (6,5)", ""},
        {"stream_below_inserted_line", EShape::Stream, {1, 6}, {4, 7}, {0, 1}, {0, 1}, u"\r", "sel (1,7)-(4,8); caret (4,8)",
         "ine6\nline"},
        {"stream_below_deleted_lines", EShape::Stream, {1, 6}, {4, 7}, {0, 1}, {0, 4}, u"",
         "sel (1,3)-(4,4); caret (4,4)", "ine6\nline"},
        {"stream_cut_at_its_start", EShape::Stream, {1, 6}, {4, 7}, {3, 5}, {3, 6}, u"",
         "sel (3,5)-(4,6); caret (4,6)", "e6\nline"},
        {"stream_whole_deleted", EShape::Stream, {1, 6}, {4, 7}, {0, 5}, {0, 8}, u"", "caret (0,5)", ""},
        {"box_below_joined_lines", EShape::Box, {1, 6}, {4, 8}, {5, 2}, {0, 4}, u"",
         "sel (1,4)-(4,6) box; caret (4,6)", "ine6\nline7\nline"},
        {"several_below_inserted_lines", EShape::Several, {1, 2}, {1, 6}, {0, 0}, {0, 0}, u"\r\r",
         "multi (1,8)-(3,8) (1,4)-(3,4); caret (3,4)", ""},
        {"several_one_on_a_deleted_line", EShape::Several, {1, 2}, {1, 6}, {3, 1}, {2, 3}, u"",
         "multi (1,4)-(3,4) (3,1)-(3,1); caret (3,1)", ""},
    };
    for (const CFollowCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        Shape(b, c);
        ASSERT_FALSE(b.view.IsActive());
        SelectAndType(a, c.editFrom, c.editTo, c.typed);
        EXPECT_EQ(ShownSelection(b), c.shown);
        if (!c.text.empty()) {
            CPointU top, bottom;
            b.view.GetLogicalSelTopBottom(top, bottom, true);
            EXPECT_EQ(TextBetween(doc, top, bottom), c.text);
        }
    }
}

// Roads that change the text without telling each edit's span (a sort, typing at several
// carets or in a box, an Undo of a Replace All): pane B's several selections would stay at
// their indexes over other text, so they go, and B's caret stays inside the document. A
// Replace All with a second pane open tells each replacement's span: they stay on their text.
TEST(TwoPanes, TheOtherPanesSeveralSelectionsGoAfterAnEditWithoutSpans)
{
    constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
    constexpr uint32_t SortAscending = 0x80000000u;
    const auto several = [](CTestPaneView& pane, const std::vector<CSel>& sels) {
        pane.view.Deselect();
        pane.data().m_pSelArray = new std::vector<CSel>(sels);
        pane.data().m_bSel = 1;
        pane.view.SetLogicalCaretData({sels.front().m_nCaretPos, sels.front().m_nCaretLine}, false);
    };
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView& a, CTestPaneView& b)> edit;
        const char* kept = nullptr;  ///< B's selections when they stay
    };
    const std::vector<CCase> cases = {
        {"replace_all", [](CTestPaneView& a, CTestPaneView&) {
             int64_t n = 0;
             a.view.ReplaceAll(u"line", u"L", Plain, &n);
         },
         "multi (0,6)-(0,6) (0,2)-(0,2); caret (0,6)"},
        {"sort", [](CTestPaneView& a, CTestPaneView&) { a.view.Sort(SortAscending, u"", 0); }},
        {"typing_at_several_carets", [&](CTestPaneView& a, CTestPaneView&) {
             several(a, {Sel(0, 7, 0, 7), Sel(0, 2, 0, 2)});
             a.view.TypeString(u"abc", false);
         }},
        {"typing_in_a_box", [](CTestPaneView& a, CTestPaneView&) {
             SelectStreamAlone(a, {0, 0}, {0, 8});
             a.data().m_bBox = 1;
             a.view.TypeString(u"abc", false);
         }},
        {"undo_of_a_replace_all", [&](CTestPaneView& a, CTestPaneView& b) {
             int64_t n = 0;
             a.view.ReplaceAll(u"line", u"L", Plain, &n);
             b.view.Activate();
             several(b, {Sel(0, 6, 2, 6), Sel(0, 2, 2, 2)});
             a.view.Activate();
             a.view.UndoRedo(false);
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        // (Lines from "line9" down: a sort changes them.)
        std::vector<std::u16string> lines = NumberedLines(10);
        std::reverse(lines.begin(), lines.end());
        doc.Load(lines);
        CTestPaneView b(doc);
        CTestPaneView a(doc);
        several(b, {Sel(1, 6, 3, 6), Sel(1, 2, 3, 2)});
        const std::string before = Narrow(doc.Line(2));
        c.edit(a, b);
        // (The Undo puts the text back as it was.)
        if (std::string(c.name).starts_with("undo")) {
            ASSERT_EQ(Narrow(doc.Line(2)), before);
        } else {
            ASSERT_NE(Narrow(doc.Line(2)), before) << "the edit changed nothing";
        }
        if (c.kept) {
            EXPECT_EQ(ShownSelection(b), c.kept);
        } else {
            EXPECT_EQ(b.data().m_pSelArray, nullptr) << ShownSelection(b);
        }
        const CPointU caret = b.Caret();
        EXPECT_LT(caret.y, doc.GetLineCount());
        if (caret.y < doc.GetLineCount()) {
            EXPECT_LE(caret.x, int64_t(doc.Line(caret.y).size()));
        }
    }
}

// A line break typed in one pane tells its span, however it is typed: by the Enter key (its
// edit hands the break to the line break's own), over a selection, or inside a typed string.
// Pane B's two selections stay and go down with their text; so does its caret.
TEST(TwoPanes, ALineBreakTypedInOnePaneKeepsTheOtherPanesSeveralSelections)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView& a)> type;
        std::string shown;
    };
    const std::vector<CCase> cases = {
        {"enter_key", [](CTestPaneView& a) { a.view.Type(13); }, "multi (1,4)-(3,4) (1,3)-(3,3); caret (1,3)"},
        {"enter_key_over_a_selection", [](CTestPaneView& a) {
             SelectStreamAlone(a, {0, 0}, {3, 0});
             a.view.Type(13);
         }, "multi (1,4)-(3,4) (1,3)-(3,3); caret (1,3)"},
        {"break_in_a_string", [](CTestPaneView& a) { a.view.TypeString(u"a\rb", false); },
         "multi (1,4)-(3,4) (1,3)-(3,3); caret (1,3)"},
        {"enter_key_below", [](CTestPaneView& a) {
             a.view.JumpLogical({2, 6}, false, true, -1);
             a.view.Type(13);
         }, "multi (1,3)-(3,3) (1,2)-(3,2); caret (1,2)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        PutSeveral(b, {Sel(1, 3, 3, 3), Sel(1, 2, 3, 2)}, {1, 2});
        a.view.Activate();
        a.view.JumpLogical({2, 0}, false, true, -1);
        const int64_t before = doc.GetLineCount();
        c.type(a);
        ASSERT_EQ(doc.GetLineCount(), before + 1) << "one line break typed";
        EXPECT_EQ(ShownSelection(b), c.shown);
        EXPECT_EQ(TextBetween(doc, b.Caret(), {b.Caret().x + 2, b.Caret().y}), "in") << "the caret on its text";
    }
}

// Typing at several carets or in a box, and a Replace All, change the text as a run of
// replaced texts; pane B's caret and selection move with the text through every change of
// the run (before, they kept their indexes over other text when lines came or went), and its
// Undo and Redo in pane A bring them back and forth with it.
TEST(TwoPanes, ARunOfReplacedTextsInOnePaneTakesTheOtherPanesCaretAndSelectionWithTheText)
{
    constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView& a)> edit;
        std::string shown;
        std::string text = "ne3\nline4\nline";  ///< what B's selection holds afterwards
    };
    const auto carets = [](CTestPaneView& a) {
        PutSeveral(a, {Sel(2, 6, 2, 6), Sel(0, 3, 0, 3), Sel(0, 0, 0, 0)}, {0, 0});
    };
    const std::vector<CCase> cases = {
        {"enter_at_several_carets", [&](CTestPaneView& a) {
             carets(a);
             a.view.Type(13);
         }, "sel (2,5)-(4,7); caret (4,7)"},
        {"typing_at_several_carets", [&](CTestPaneView& a) {
             carets(a);
             a.view.TypeString(u"ab", false);
         }, "sel (4,3)-(4,5); caret (4,5)"},
        {"box_deleted", [](CTestPaneView& a) {
             SelectStreamAlone(a, {0, 0}, {1, 6});
             a.data().m_bBox = 1;
             a.view.Key(ov::ID_DELETE);
         }, "sel (1,3)-(3,5); caret (3,5)", "ne3\nine4\nine"},
        {"replace_all_with_line_breaks", [&](CTestPaneView& a) {
             int64_t n = 0;
             a.view.ReplaceAll(u"ine0", u"ine0\nX", Plain, &n);
         }, "sel (2,4)-(4,6); caret (4,6)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        // B selects "ne3\nline4\nline" (from (2,3) to (4,5)).
        SelectStreamAlone(b, {2, 3}, {4, 5});
        a.view.Activate();
        const std::string before = ShownSelection(b);
        c.edit(a);
        ASSERT_TRUE(doc.m_bModified) << "the edit changed the text";
        EXPECT_EQ(ShownSelection(b), c.shown);
        CPointU top, bottom;
        b.view.GetLogicalSelTopBottom(top, bottom, true);
        EXPECT_EQ(TextBetween(doc, top, bottom), c.text);
        // Undo in A brings B's selection back with its text, Redo takes it on again.
        a.view.UndoRedo(false);
        EXPECT_EQ(ShownSelection(b), before) << "after Undo";
        a.view.UndoRedo(true);
        EXPECT_EQ(ShownSelection(b), c.shown) << "after Redo";
    }
}

// An edit that hands its whole change to edits nested in it (Enter as a key) told its span
// when they told theirs; any other exit that changes the text untold counts as a change
// without a span, though an edit nested in it told one: an insertion failing after its first
// piece, a line break whose telling ran out of memory after its indent was cut. Pane B's
// several selections go there; they stay only where the text is the original or the whole
// edit's. A lone CR completing an LF line's break after the virtual space was filled tells
// the text it put on the line: run whole, it keeps them.
TEST(TwoPanes, AnEditThatTellsNoSpanAfterANestedOneToldItsDropsTheOtherPanesSeveralSelections)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::function<void(CPaneDoc& doc)> setUp;
        CPointU at;
        std::function<void(CTestPaneView& a)> type;
        bool wholeTellsSpan;  ///< the edit run whole keeps B's several selections
    };
    const auto virtualSpace = [](CPaneDoc& doc) { doc.Config().m_CustomizeInfo.m_bVirtualSpace = true; };
    const std::vector<CCase> cases = {
        {"lone_cr_after_virtual_space", NumberedLines(6), virtualSpace, {8, 2},
         [](CTestPaneView& a) { a.view.TypeString(u"xy\r", false); }, true},
        {"insertion_after_virtual_space", NumberedLines(6), virtualSpace, {8, 2},
         [](CTestPaneView& a) { a.view.TypeString(u"xy\rzw\rv", false); }, true},
        {"line_break_after_its_indent_was_cut", {u"begin", u"    end", u"line2", u"line3"},
         [](CPaneDoc& doc) {
             CCustomizeInfo& info = doc.Config().m_CustomizeInfo;
             info.m_bAutoIndent = 1;
             info.m_bRegexIndent = 2;
             const std::u16string pattern = u"^\\s*end$";
             std::char_traits<char16_t>::copy(info.m_szRegexIndentEnd, pattern.c_str(), pattern.size() + 1);
         }, {7, 1}, [](CTestPaneView& a) { a.view.Type(13); }, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string whole;
        for (int64_t n = 0; n < 3000; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            CPaneDoc doc;
            c.setUp(doc);
            doc.Load(c.lines);
            CTestPaneView b(doc);
            CTestPaneView a(doc);
            PutSeveral(b, {Sel(1, 3, 1, 3), Sel(9, 2, 9, 2)}, {9, 2});
            a.view.Activate();
            a.view.ClickAt(c.at, false, false);
            ASSERT_EQ(PosText(a.Caret()), PosText(c.at));
            const std::u16string before = doc.GetText();
            bool spent = false;
            {
                CFailOneAllocation fail(n);
                try {
                    c.type(a);
                } catch (const std::bad_alloc&) {
                }
                spent = CFailOneAllocation::Spent();
            }
            const std::u16string after = doc.GetText();
            const bool several = b.data().m_pSelArray != nullptr;
            if (n == 0) {
                ASSERT_NE(after, before) << "the edit changed the text";
                whole = after;
                EXPECT_EQ(several, c.wholeTellsSpan) << ShownSelection(b);
                continue;
            }
            if (!spent)
                break;
            if (several) {
                EXPECT_TRUE(after == before || after == whole) << "several selections over a part-made edit: "
                                                               << ShownSelection(b);
            }
        }
    }
}

// A change without a span leaves pane B's several selections to go at the next update that
// acts on them; updates that return early (the compare marks, a cell edit's end) keep the
// drop pending, and the next edit's update, though it tells its span, drops them.
TEST(TwoPanes, TheOtherPanesSeveralSelectionsStillGoAfterAnUpdateThatReturnsEarly)
{
    constexpr long CompareMarks = 512, CellEditEnd = 14;
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc& doc, CTestPaneView& b)> unspanned;
        long early;
    };
    const auto counted = [](CPaneDoc& doc, CTestPaneView&) { doc.NoteChangeWithoutSpan(); };
    const auto quiet = [](CPaneDoc&, CTestPaneView& b) {
        CDocUpdateInfo info;
        info.m_nFirst = info.m_nCurrent = 0;
        info.m_nKind = 3;
        b.view.FollowQuietEdit(info);
    };
    const std::vector<CCase> cases = {
        {"counted_then_compare_marks", counted, CompareMarks},
        {"counted_then_cell_edit_end", counted, CellEditEnd},
        {"quiet_then_compare_marks", quiet, CompareMarks},
        {"quiet_then_cell_edit_end", quiet, CellEditEnd},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        PutSeveral(b, {Sel(1, 3, 3, 3), Sel(1, 2, 3, 2)}, {1, 2});
        a.view.Activate();
        c.unspanned(doc, b);
        b.view.OnDocUpdate(c.early, nullptr);
        SelectAndType(a, {0, 0}, {0, 0}, u"x");
        EXPECT_EQ(ShownSelection(b), "caret (1,2)");
    }
}

// With one row per line, pane B's first shown line follows a run of replaced texts made in
// pane A like a point: it moves only for changes above it, and B's caret stays on screen.
TEST(TwoPanes, TheOtherPanesFirstShownLineFollowsARunOfReplacedTexts)
{
    constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView& a)> edit;
        int64_t top;
        std::string shown;
    };
    const auto replace = [](const char16_t* what, const char16_t* with) {
        return [=](CTestPaneView& a) {
            int64_t n = 0;
            a.view.ReplaceAll(what, with, Plain, &n);
        };
    };
    const std::vector<CCase> cases = {
        {"replace_all_above", replace(u"ine1", u"ine1\nX\nY"), 7, "caret (2,8)"},
        {"replace_all_joining_above", replace(u"ine1\nline2\n", u""), 3, "caret (2,4)"},
        {"replace_all_below", replace(u"ine9", u"ine9\nX"), 5, "caret (2,6)"},
        {"replace_all_on_the_first_shown_line", replace(u"line5", u"X\nline5"), 5, "caret (2,7)"},
        {"enter_at_several_carets_above", [](CTestPaneView& a) {
             PutSeveral(a, {Sel(0, 3, 0, 3), Sel(0, 1, 0, 1)}, {0, 1});
             a.view.Type(13);
         }, 7, "caret (2,8)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.JumpLogical({2, 6}, false, true, -1);
        b.data().m_ptScroll.y = 5;
        a.view.Activate();
        c.edit(a);
        ASSERT_TRUE(doc.m_bModified) << "the edit changed the text";
        EXPECT_EQ(b.data().m_ptScroll.y, c.top);
        EXPECT_EQ(ShownSelection(b), c.shown);
        EXPECT_EQ(TextBetween(doc, b.Caret(), {b.Caret().x + 2, b.Caret().y}), "ne") << "the caret on its text";
    }
}

// An Undo or Redo in pane A drops pane B's several selections (the replay tells no span);
// B's caret still follows every record to its text, and is not limited to the lines of the
// moment the selections went (a caret after text the Undo takes away went to the start).
TEST(TwoPanes, TheOtherPanesCaretStaysOnItsTextWhenAnUndoDropsItsSeveralSelections)
{
    struct CCase {
        const char* name;
        std::function<void(CTestPaneView& a)> edit;
        bool redo;  ///< B's carets are put after the edit's Undo, and A redoes it
        std::string shown;
    };
    const std::vector<CCase> cases = {
        {"undo_of_typed_lines", [](CTestPaneView& a) { SelectAndType(a, {0, 2}, {0, 2}, u"ab\rcd\ref\r"); }, false,
         "caret (2,9)"},
        {"undo_of_enter", [](CTestPaneView& a) { SelectAndType(a, {2, 1}, {2, 1}, u"\r"); }, false, "caret (2,9)"},
        {"undo_of_deleted_lines", [](CTestPaneView& a) { SelectAndType(a, {0, 1}, {0, 4}, u""); }, false,
         "caret (2,9)"},
        {"redo_of_deleted_lines", [](CTestPaneView& a) { SelectAndType(a, {0, 1}, {0, 4}, u""); }, true,
         "caret (2,6)"},
        {"redo_of_typed_lines", [](CTestPaneView& a) { SelectAndType(a, {0, 2}, {0, 2}, u"ab\rcd\r"); }, true,
         "caret (2,11)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(10));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        a.view.Activate();
        c.edit(a);
        if (c.redo)
            a.view.UndoRedo(false);
        // B's caret sits on "line9" (the last line), after the edit's lines.
        const int64_t last = doc.GetLineCount() - 1;
        PutSeveral(b, {Sel(2, last, 2, last), Sel(2, 0, 2, 0)}, {2, last});
        a.view.Activate();
        a.view.UndoRedo(c.redo);
        EXPECT_EQ(ShownSelection(b), c.shown);
        EXPECT_EQ(TextBetween(doc, b.Caret(), {b.Caret().x + 3, b.Caret().y}), "ne9") << "the caret on its text";
    }
}

// Following several selections is bounded per command: past the budget they go, as
// without a span, and the caret still follows the text.
TEST(TwoPanes, TheOtherPanesSeveralSelectionsGoPastTheFollowingBudget)
{
    struct CCase {
        int64_t budget;
        const char* shown;
    };
    const CCase cases[] = {
        {100, "multi (1,4)-(3,4) (1,3)-(3,3); caret (1,3)"},
        {1, "caret (1,3)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.budget);
        const ov::COtherViewFollowBudgetForTest budget(c.budget);
        CTwoPanesOver panes(NumberedLines(10));
        CTestPaneView &b = panes.b, &a = panes.a;
        PutSeveral(b, {Sel(1, 3, 3, 3), Sel(1, 2, 3, 2)}, {1, 2});
        SelectAndType(a, {0, 0}, {0, 0}, u"\r");
        EXPECT_EQ(ShownSelection(b), c.shown);
    }
}

// The first shown line moves only for an edit above it: lines typed or removed below it
// leave the pane where it was, lines removed above it bring the same line to the top.
TEST(TwoPanes, TheOtherPanesFirstShownLineMovesOnlyForEditsAboveIt)
{
    struct CCase {
        const char* name;
        CPointU editFrom, editTo;
        const char16_t* typed;
        int64_t top;
    };
    const CCase cases[] = {
        {"lines_typed_below", {0, 30}, {0, 30}, u"a\rb\rc", 20},
        {"lines_removed_below", {0, 30}, {0, 35}, u"", 20},
        {"lines_typed_above", {0, 2}, {0, 2}, u"a\rb\rc", 22},
        {"lines_removed_above", {0, 2}, {0, 12}, u"", 10},
        {"removed_across_the_top", {3, 15}, {0, 25}, u"", 15},
        {"everything_above_removed", {0, 0}, {0, 20}, u"", 0},
        {"typed_on_the_top_line", {2, 20}, {2, 20}, u"a\rb", 20},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(40));
        CTestPaneView &b = panes.b, &a = panes.a;
        b.view.JumpLogical({0, 22}, false, true, -1);
        b.data().m_ptScroll.y = 20;
        SelectAndType(a, c.editFrom, c.editTo, c.typed);
        EXPECT_EQ(b.data().m_ptScroll.y, c.top);
    }
}

// ---- Model ------------------------------------------------------------------------------

/// One step: at `from`, `removed` went and `put` came. The panes delete first and put
/// after, also when the one replaces the other, and their Undo and Redo do the same.
struct CStep {
    size_t from;
    std::u16string removed, put;

    void Apply(CRefPanes& ref, int other, bool forward) const
    {
        const std::u16string& gone = forward ? removed : put;
        ref.Edit(from, from + gone.size(), u"", other);
        ref.Edit(from, from, forward ? put : removed, other);
    }
};

const std::u16string Pieces[] = {u"x", u"yz", u"a\nb", u"\n", u"p\nq\nr"};

std::unique_ptr<CTempTestFile> FileOfLines(const std::vector<std::u16string>& lines)
{
    std::u16string flat;
    for (size_t i = 0; i < lines.size(); ++i)
        flat += lines[i] + (i + 1 < lines.size() ? u"\n" : u"");
    std::string bytes(flat.size() * 3 + 4, '\0');
    bytes.resize(size_t(ov::Utf16ToMultiByte(65001, 0, flat.data(), int(flat.size()), bytes.data(),
                                              int(bytes.size()), nullptr)));
    return std::make_unique<CTempTestFile>(bytes);
}

bool RunSeed(uint32_t seed, const CTextStorage* storage, std::string& report)
{
    CPaneDoc doc;
    const std::vector<std::u16string> start = NumberedLines(8);
    std::unique_ptr<CTempTestFile> file;
    if (!storage) {
        doc.Load(start);
    } else {
        file = FileOfLines(start);
        if (OpenInStorage(doc, file->Path(), 65001, *storage) < 0 || !IsInStorage(doc, *storage)) {
            report = "not opened in its storage";
            return false;
        }
        doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
    }
    std::array<std::unique_ptr<CTestPaneView>, 2> panes{std::make_unique<CTestPaneView>(doc),
                                                        std::make_unique<CTestPaneView>(doc)};
    CRefPanes ref;
    for (size_t i = 0; i < start.size(); ++i)
        ref.text += start[i] + (i + 1 < start.size() ? u"\n" : u"");
    std::vector<CStep> undo, redo;
    bool modified = false;
    CSeededGen gen(seed, Pieces);
    const auto randomPoint = [&] {
        const CPointU p{0, gen.Int64(0, ref.Lines() - 1)};
        return CPointU{gen.Int64(0, int64_t(doc.Line(p.y).size())), p.y};
    };
    return RunModelSteps(60, report, [&](std::string& name, std::string& why) {
        const int acting = gen.Int(0, 1), other = 1 - acting;
        CTestPaneView& a = *panes[size_t(acting)];
        CRefPanes::CPane& ra = ref.panes[size_t(acting)];
        a.view.Activate();
        doc.GetEditState().m_bNewUndoGroup = true;
        name = "pane " + std::to_string(acting) + " ";
        const int kind = gen.Int(0, 9);
        if (kind <= 1) {
            // The other pane's user selects (or only clicks) somewhere.
            CTestPaneView& b = *panes[size_t(other)];
            CRefPanes::CPane& rb = ref.panes[size_t(other)];
            const CPointU p = randomPoint(), q = randomPoint();
            SelectOrClick(b, ref, rb, p, q, gen.Chance(60), name);
            // Or puts a caret at each point (the second where the caret is).
            if (!rb.sel && gen.Chance(50) && ref.Offset(p) != ref.Offset(q)) {
                const bool pBelow = ref.Offset(p) > ref.Offset(q);
                const CPointU lower = pBelow ? p : q, upper = pBelow ? q : p;
                PutSeveral(b, {MakeSel(lower, lower, lower), MakeSel(upper, upper, upper)}, q);
                rb.several = {ref.Offset(lower), ref.Offset(upper)};
                rb.anchor = rb.caret = ref.Offset(q);
                name += " as two carets";
            }
        } else if (kind <= 6) {
            // Types a piece (line breaks as Enter) over a selection or at the caret, or
            // deletes a selection.
            CPointU p = randomPoint(), q = randomPoint();
            std::u16string put = kind == 6 ? u"" : gen.Piece();
            // (Line breaks are typed at a caret: Enter over a selection is not a plain
            // replacement and is not this model's.)
            if (put.find(u'\n') != std::u16string::npos)
                q = p;
            // (Typed over the same text, nothing changes: not this model's either.)
            if (!put.empty()) {
                const size_t f = ref.Offset(p), t = ref.Offset(q);
                if (ref.text.substr(std::min(f, t), f < t ? t - f : f - t) == put)
                    q = p;
            }
            SelectStreamAlone(a, p, q);
            size_t from = ref.Offset(p), to = ref.Offset(q);
            if (from > to)
                std::swap(from, to);
            // (A deletion of the whole text keeps one unit: one that empties a document that
            // was put in, then a typed unit and its Undo, leave it marked unmodified.)
            if (kind == 6 && from == 0 && to == ref.text.size() && to > 0) {
                from = 1;
                p = ref.Point(from);
                q = ref.Point(to);
                SelectStreamAlone(a, p, q);
            }
            const bool del = kind == 6 && from != to;
            if (kind == 6 && !del)
                put = u"x";
            if (del) {
                a.view.Key(ov::ID_DELETE);
            } else {
                // One step: a string as the input system gives it (CR for a line break), a
                // line break alone by Enter.
                std::u16string typed = put;
                for (char16_t& ch : typed)
                    if (ch == u'\n')
                        ch = u'\r';
                if (typed == u"\r")
                    a.view.Type(13);
                else
                    a.view.TypeString(typed, false);
            }
            name += (del ? "deletes " : "types '" + Narrow(put) + "' over ") + PosText(p) + "-" + PosText(q);
            undo.push_back({from, ref.text.substr(from, to - from), put});
            redo.clear();
            undo.back().Apply(ref, other, true);
            ra.sel = false;
            ra.several.clear();
            ra.caret = ra.anchor = from + put.size();
            modified = true;
        } else if (kind <= 8 && !undo.empty()) {
            name += "undo";
            // (An Undo tells no span: the other pane's several carets go.)
            ref.panes[size_t(other)].several.clear();
            a.view.UndoRedo(false);
            const CStep s = undo.back();
            undo.pop_back();
            s.Apply(ref, other, false);
            redo.push_back(s);
            modified = !undo.empty();
            // The pane that undid shows what the step's record gives back: taken as seen,
            // checked to lie in the document.
            ra.sel = false;
            ra.several.clear();
            ra.caret = ra.anchor = std::min(ref.Offset(a.Caret()), ref.text.size());
        } else if (!redo.empty()) {
            name += "redo";
            ref.panes[size_t(other)].several.clear();
            a.view.UndoRedo(true);
            const CStep s = redo.back();
            redo.pop_back();
            s.Apply(ref, other, true);
            undo.push_back(s);
            modified = true;
            ra.sel = false;
            ra.several.clear();
            ra.caret = ra.anchor = std::min(ref.Offset(a.Caret()), ref.text.size());
        } else {
            name += "nothing";
        }
        for (int i = 0; i < 2; ++i) {
            CTestPaneView& pane = *panes[size_t(i)];
            // The pane that undid or redid: its caret is the record's, its selection too.
            if (i == acting && (name.ends_with("undo") || name.ends_with("redo"))) {
                pane.view.Deselect();
            }
            const std::string seen = Seen(doc, pane);
            const std::string expected = Expected(ref, i, modified, !undo.empty(), !redo.empty());
            if (seen != expected) {
                why = "pane " + std::to_string(i) + "\n  seen     " + seen + "\n  expected " + expected;
                return false;
            }
            const CPointU c = pane.Caret();
            if (c.y >= doc.GetLineCount() || c.x > int64_t(doc.Line(c.y).size())) {
                why = "pane " + std::to_string(i) + " caret outside the document " + PosText(c);
                return false;
            }
        }
        return true;
    });
}

uint32_t SeedCount()
{
    const char* more = std::getenv("OV_TWO_PANES_SEEDS");
    return more ? uint32_t(std::strtoul(more, nullptr, 10)) : 40;
}

}  // namespace

// Random typing, line breaks, deletions, Undo and Redo from either of two panes, each
// pane's user selecting now and then: after every step both panes show the reference's
// text, their caret and selection where the reference moved them, the modified flag and
// what Undo and Redo offer; in each place the document keeps its lines.
TEST(TwoPanesModel, EachPaneShowsItsCaretAndSelectionOnItsTextAfterEveryStep)
{
    std::vector<const CTextStorage*> storages = {nullptr};
    for (const CTextStorage& storage : TextStorages)
        storages.push_back(&storage);
    // (OV_TWO_PANES_FROM names the first seed, to look at one.)
    const char* from = std::getenv("OV_TWO_PANES_FROM");
    for (const CTextStorage* storage : storages) {
        for (uint32_t seed = from ? uint32_t(std::strtoul(from, nullptr, 10)) : 1; seed <= SeedCount(); ++seed) {
            std::string report;
            if (!RunSeed(seed, storage, report)) {
                ADD_FAILURE() << (storage ? storage->name : "lines put in") << " seed " << seed << "\n" << report;
                break;
            }
        }
    }
}

namespace {

// A filter run in one pane hides the line of the other pane's caret: that pane's caret goes
// to the nearest shown line (below first) and its selection, which reached into hidden
// lines, goes, as in the pane that filtered; a key typed there goes into a shown line.
// Cleared again, the carets stay where they are.
TEST(TwoPanes, AFilterInOnePaneTakesTheOtherPanesCaretOffItsHiddenLines)
{
    struct CCase {
        const char* name;
        CPointU from, to;  ///< B's selection (caret at `to`; none when equal)
        std::string shown;
        std::string typedText;  ///< B's line after it types 'x'
    };
    const CCase cases[] = {
        {"caret_on_a_hidden_line", {2, 3}, {2, 3}, "caret (0,5)", "xline5"},
        {"selection_into_hidden_lines", {2, 1}, {3, 3}, "caret (0,5)", "xline5"},
        {"caret_on_a_shown_line", {2, 1}, {2, 1}, "caret (2,1)", "lixne1"},
        {"selection_on_shown_lines", {2, 1}, {3, 1}, "sel (2,1)-(3,1); caret (3,1)", "lixe1"},
        {"last_lines_hidden", {2, 7}, {2, 7}, "caret (0,5)", "xline5"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTwoPanesOver panes(NumberedLines(8));
        CPaneDoc& doc = panes.doc;
        CTestPaneView &b = panes.b, &a = panes.a;
        if (c.from.x == c.to.x && c.from.y == c.to.y)
            b.view.JumpLogical(c.to, false, true, -1);
        else
            SelectStreamAlone(b, c.from, c.to);
        long count = 0;
        long blocks = 0;
        ASSERT_EQ(a.view.Filter({Cond(u"line1"), Cond(u"line5", ovFindLogicalOr)}, 0, 0, &count, &blocks), 0);
        ASSERT_EQ(count, 2);
        ASSERT_TRUE(doc.IsHiddenLine(3));
        EXPECT_EQ(ShownSelection(b), c.shown);
        EXPECT_FALSE(doc.IsHiddenLine(b.Caret().y));
        b.view.Activate();
        b.view.Type(u'x');
        EXPECT_EQ(Narrow(doc.Line(b.Caret().y)), c.typedText);
        EXPECT_EQ(Narrow(doc.Line(3)), "line3") << "nothing typed into a hidden line";
    }
}

}  // namespace
