// The search range of a find in the selection lives while the user works in it: Find Next,
// Replace and Replace All "in the selection" keep using it. A click, a key, a new selection
// or an edit made after the last command inside it ends its use, so that a later command in
// the selection works in what the user sees (or refuses when nothing is selected), never in
// a range left over from an earlier selection. A table of the roads that leave the range
// and of those that keep it, each with the command that reads it afterwards.

#include "core/search/find_flags.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;
constexpr uint64_t InSel = Plain | ovFindReplaceSelOnly;

TEST(SearchRangeUse, ACommandInTheSelectionWorksInTheRangeOnlyWhileTheUserWorksInIt)
{
    struct CCase {
        const char* name;
        /// What the user does between the find in the selection of lines 0 and 1 and the
        /// command.
        std::function<void(CTestPaneView&)> between;
        std::function<int32_t(CTestPaneView&, int64_t&)> command;
        int32_t status;
        int64_t count;
        std::u16string text;
        std::string shown;
    };
    const auto replaceAll = [](CTestPaneView& p, int64_t& n) { return p.view.ReplaceAll(u"ab", u"X", InSel, &n); };
    const auto replaceAllInSel = [](CTestPaneView& p, int64_t& n) {
        return p.view.ReplaceAllInSel(u"ab", u"X", Plain, &n);
    };
    const auto count = [](CTestPaneView& p, int64_t& n) { return p.view.Count(u"ab", InSel, &n, nullptr); };
    const auto replaceStep = [](CTestPaneView& p, int64_t&) { return p.view.Replace(u"ab", u"X", InSel); };
    const auto nothing = [](CTestPaneView&) {};
    const std::vector<CCase> cases = {
        // Kept: the range is what the last find left.
        {"kept_replace_all", nothing, replaceAll, 0, 4, u"X X|X X|ab ab", "sel (0,0)-(3,1); caret (3,1)"},
        {"kept_replace_all_in_sel", nothing, replaceAllInSel, 0, 4, u"X X|X X|ab ab", "sel (0,0)-(3,1); caret (3,1)"},
        {"kept_count", nothing, count, 0, 4, u"ab ab|ab ab|ab ab", ""},
        {"kept_after_a_second_find",
         [](CTestPaneView& p) { EXPECT_EQ(p.view.Find(u"ab", InSel), 0); }, replaceAll, 0, 4, u"X X|X X|ab ab",
         "sel (0,0)-(3,1); caret (3,1)"},
        {"kept_replace_steps_stay_inside",
         [](CTestPaneView& p) {
             EXPECT_EQ(p.view.Replace(u"ab", u"X", InSel), 0);
             EXPECT_EQ(p.view.Replace(u"ab", u"X", InSel), 0);
             EXPECT_EQ(p.view.Replace(u"ab", u"X", InSel), 0);
         },
         replaceStep, 0, 0, u"X X|X X|ab ab", ""},
        // Left by a click: nothing is selected, nothing is replaced in the old range.
        {"click_then_replace_all", [](CTestPaneView& p) { p.view.ClickAt({1, 2}, false, false); }, replaceAll,
         NoSelection, 0, u"ab ab|ab ab|ab ab", "caret (1,2)"},
        {"click_then_replace_all_in_sel", [](CTestPaneView& p) { p.view.ClickAt({1, 2}, false, false); },
         replaceAllInSel, NoSelection, 0, u"ab ab|ab ab|ab ab", "caret (1,2)"},
        {"click_then_count", [](CTestPaneView& p) { p.view.ClickAt({1, 2}, false, false); }, count, NoSelection, 0,
         u"ab ab|ab ab|ab ab", "caret (1,2)"},
        {"escape_then_replace_all", [](CTestPaneView& p) { p.view.Escape(); }, replaceAll, NoSelection, 0,
         u"ab ab|ab ab|ab ab", ""},
        {"caret_key_then_replace_all", [](CTestPaneView& p) { p.view.Key(ov::ID_DOWN); }, replaceAll, NoSelection,
         0, u"ab ab|ab ab|ab ab", ""},
        // Left by a new selection that kept no range of its own: the new one is used.
        {"word_then_replace_all", [](CTestPaneView& p) { p.view.SelectWordAt({4, 2}, 0); }, replaceAll, 0, 1,
         u"ab ab|ab ab|ab X", "sel (3,2)-(4,2); caret (4,2)"},
        {"select_all_then_replace_all", [](CTestPaneView& p) { p.view.SelectAll(); }, replaceAll, 0, 6,
         u"X X|X X|X X", "sel (0,0)-(3,2); caret (3,2)"},
        {"word_then_replace_step", [](CTestPaneView& p) { p.view.SelectWordAt({4, 2}, 0); }, replaceStep, 0, 0,
         u"ab ab|ab ab|ab X", ""},
        // Left by an edit: typing moved the caret; the text typed is kept.
        {"typing_then_replace_all",
         [](CTestPaneView& p) {
             p.view.ClickAt({5, 2}, false, false);
             p.view.Type(u'!');
         },
         replaceAll, NoSelection, 0, u"ab ab|ab ab|ab ab!", "caret (6,2)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"ab ab", u"ab ab", u"ab ab"});
        CTestPaneView pane(doc);
        SelectStreamAlone(pane, {0, 0}, {5, 1});
        ASSERT_EQ(pane.view.Find(u"ab", InSel), 0) << "the first match inside the selection";
        ASSERT_NE(pane.data().m_ptSearchStart.y, -1);
        c.between(pane);
        int64_t n = 0;
        EXPECT_EQ(c.command(pane, n), c.status);
        EXPECT_EQ(n, c.count);
        EXPECT_EQ(LinesJoined(doc), c.text);
        if (!c.shown.empty()) {
            EXPECT_EQ(ShownSelection(pane), c.shown);
        }
        if (c.status == NoSelection) {
            EXPECT_EQ(pane.data().m_ptSearchStart.y, -1) << "the range left is gone";
        }
    }
}

TEST(SearchRangeUse, AfterAnEmptyMatchTheRangeStaysInUseUntilAClick)
{
    CPaneDoc doc;
    doc.Load({u"ab", u"ab", u"ab"});
    CTestPaneView pane(doc);
    SelectStreamAlone(pane, {0, 1}, {2, 2});
    constexpr uint64_t Regex = InSel | ovFindReplaceRegExp;
    ASSERT_EQ(pane.view.Find(u"^", Regex), 0);
    // An empty match at the range's start: selected, though a selection of nothing shows as
    // the caret alone.
    EXPECT_TRUE(pane.data().m_bSel);
    EXPECT_TRUE(PosEqual(pane.data().m_ptSelStart, {0, 1}) && PosEqual(pane.data().m_ptSelEnd, {0, 1}));
    EXPECT_EQ(ShownSelection(pane), "caret (0,1)");
    EXPECT_TRUE(pane.view.HasSearchRange());
    int64_t n = 0;
    EXPECT_EQ(pane.view.ReplaceAll(u"^", u">", Regex, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(LinesJoined(doc), u"ab|>ab|>ab");
    pane.view.ClickAt({0, 0}, false, false);
    EXPECT_FALSE(pane.view.HasSearchRange()) << "a click ends the use of a range";
}

}  // namespace

namespace {

// Find Next in the selection with wrap-around on goes back to the range's first match after
// its last, never to a match outside it; Find Previous goes to its last.
TEST(SearchRangeUse, FindNextWrapsAroundInsideTheRange)
{
    CPaneDoc doc;
    doc.Load({u"ab ab", u"ab ab", u"ab ab"});
    CTestPaneView pane(doc);
    SelectStreamAlone(pane, {3, 0}, {2, 1});
    std::vector<std::string> found;
    for (int k = 0; k < 4; ++k) {
        if (pane.view.Find(u"ab", InSel | ovFindAround) != 0)
            break;
        found.push_back(ShownSelection(pane));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"sel (3,0)-(5,0); caret (5,0)", "sel (0,1)-(2,1); caret (2,1)",
                                               "sel (3,0)-(5,0); caret (5,0)", "sel (0,1)-(2,1); caret (2,1)"}));
    found.clear();
    for (int k = 0; k < 3; ++k) {
        if (pane.view.Find(u"ab", (InSel & ~ovFindNext) | ovFindAround) != 0)
            break;
        found.push_back(ShownSelection(pane));
    }
    EXPECT_EQ(found, (std::vector<std::string>{"sel (3,0)-(5,0); caret (5,0)", "sel (0,1)-(2,1); caret (2,1)",
                                               "sel (3,0)-(5,0); caret (5,0)"}));
}

// A range kept with an undo step is put back only where it fits the document as it is then
// (a step that took its place wrongly, or text changed outside the history, must never leave
// a range past the last line, past a line's end or outside the narrowed lines).
TEST(SearchRangeUse, ARangeKeptWithAStepIsPutBackOnlyWhereItFitsTheDocument)
{
    const auto SelOf = [](int32_t x0, int64_t y0, int32_t x1, int64_t y1) {
        return CSel{y0, y1, y1, x0, x1, x1, 0};
    };
    struct CCase {
        const char* name;
        CPointU start, end;
        std::vector<CSel> sels;
        int64_t restrictTop;
        bool fits;
    };
    const std::vector<CCase> cases = {
        {"whole_lines", {0, 0}, {5, 1}, {}, -1, true},
        {"at_the_last_line_end", {0, 2}, {1, 2}, {}, -1, true},
        {"past_the_last_line", {0, 1}, {0, 3}, {}, -1, false},
        {"past_a_line_end", {0, 0}, {6, 1}, {}, -1, false},
        {"end_before_start", {3, 1}, {0, 0}, {}, -1, false},
        {"negative_column", {-1, 0}, {2, 0}, {}, -1, false},
        {"outside_the_narrowed_lines", {0, 0}, {5, 1}, {}, 1, false},
        {"inside_the_narrowed_lines", {0, 1}, {1, 2}, {}, 1, true},
        {"a_selection_past_a_line_end", {0, 0}, {5, 1}, {SelOf(0, 1, 9, 1)}, -1, false},
        {"a_selection_past_the_last_line", {0, 0}, {5, 1}, {SelOf(0, 4, 1, 4)}, -1, false},
        {"selections_inside", {0, 0}, {5, 1}, {SelOf(3, 1, 5, 1), SelOf(0, 0, 2, 0)}, -1, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"ab ab", u"ab ab", u"x"});
        doc.m_nRestrictTop = c.restrictTop;
        EXPECT_EQ(ov::CBasicView::SearchRangeFits(doc, c.start, c.end, c.sels), c.fits);
        doc.m_nRestrictTop = -1;
    }
}

}  // namespace
