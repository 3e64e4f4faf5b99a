// Find in the view: the edge cases of the start, the selection as the match, the found
// match applied to the view, the search range; the selection longer than the compared
// text never counted as the match; the backward limit off and no expression alive after
// every way out; and a seeded model check of find next and previous against a naive scan.

#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "tests/support/view/test_view_hooks.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace {

/// Hooks whose cell editing answers as a test asks.
class CFindHooks : public CTestViewHooks {
public:
    using CTestViewHooks::CTestViewHooks;
    // Records the call before answering, so a test can check that cell editing was asked for even
    // when the answer is a refusal. Mode 0 gets m_nEndAnswer; any other mode gets m_nBeginAnswer.
    int DoCsvEdit(int mode) override
    {
        m_calls.push_back("DoCsvEdit " + std::to_string(mode));
        return mode == 0 ? m_nEndAnswer : m_nBeginAnswer;
    }
    // Zero lets the caller go on. A test sets -1 here to make the ending of cell editing fail,
    // which AfterFoundStringCore then reports as 1.
    int m_nEndAnswer = 0;
    int m_nBeginAnswer = 0;
};

/// A pane over a document of text lines.
template <class TDoc = CViewDoc>
struct CFindPane {
    // The core is given the addresses of doc and data inside this same object, and hooks is built
    // over core. A pane must therefore stay where it was made: a copy's core would still point
    // into the first pane, and both destructors would delete the same arrays. The hooks member has
    // to stay declared after core, since members are built in declaration order.
    explicit CFindPane(const std::vector<std::u16string>& lines, uint8_t lineEnd = LineEndLf) : hooks(core)
    {
        doc.AppendLines(lines, lineEnd);
        doc.ReCalcPos(true, 0, -1, false);
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    // The pane owns both arrays, whether a test put one there with new or the core made it. Either
    // may be null, as delete on null does nothing.
    ~CFindPane()
    {
        delete data.m_pSelArray;
        delete data.m_pSearchSelArray;
    }
    // The caret goes to b, so b is the end that moves. The points are not sorted: Select({4, 1},
    // {1, 0}) gives a selection made from the bottom up.
    void Select(CPointU a, CPointU b)
    {
        data.m_bSel = 1;
        data.m_ptSelStart = a;
        data.m_ptSelEnd = b;
        data.m_ptLogicalCaret = b;
    }
    // Collapses both selection ends onto the caret too, so that no old end is left behind to be
    // read by a later find. The selection mode and the cell fields keep their values.
    void Caret(CPointU at)
    {
        data.m_bSel = 0;
        data.m_ptSelStart = data.m_ptSelEnd = data.m_ptLogicalCaret = at;
    }
    /// The pane's find next or previous: start, selection, the find, the match applied.
    struct CResult {
        // 0 means found and 1 not found; failures come back as negative values.
        int status = 0;
        CPointU start, end;
        bool skipped = false;
    };
    CResult Find(const char16_t* text, uint64_t flags)
    {
        CResult r;
        // The start has to be worked out before the search, because it is read from the selection,
        // cells or caret that a found match will then overwrite.
        const CPointU start = core.GetSearchStartPos(flags, true);
        // Without a selection both ends stay at the caret, so the search is handed an empty range
        // as the selection to compare with.
        CPointU top = data.m_ptLogicalCaret, bottom = data.m_ptLogicalCaret;
        if (data.m_bSel)
            core.GetLogicalSelTopBottom(top, bottom, true);
        CPointU cellTop{0, -1}, cellBottom{0, -1};
        // Only a forward find takes the variant without overlap. A backward find with
        // ovExFindNoOverlap still runs the other one, and keeps clear of the selection because
        // GetSearchStartPos already starts it at the selection's top.
        const bool noOverlap = (flags & ovExFindNoOverlap) && (flags & FindForwardMask);
        r.status = noOverlap ? core.FindString2Core<false>(hooks, text, flags, start, r.start, r.end, cellTop,
                                                           cellBottom, top, bottom, &r.skipped)
                             : core.FindString2Core<true>(hooks, text, flags, start, r.start, r.end, cellTop,
                                                          cellBottom, top, bottom, &r.skipped);
        // The match is applied only on success. Not found and every failure leave the selection
        // and caret as they were, which several tests below rely on.
        if (r.status == 0)
            core.AfterFoundStringCore(hooks, flags, r.start, r.end);
        return r;
    }
    TDoc doc;
    CViewData data;
    CViewCore core;
    CFindHooks hooks;
};

bool Eq(CPointU a, CPointU b)
{
    return a.x == b.x && a.y == b.y;
}
std::string P(CPointU p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// ---- Edge cases ------------------------------------------------------------------------

TEST(ViewFind, OverlappingMatchAfterASelectedMatchAndNoneWithoutOverlap)
{
    // The text holds two overlapping matches, 0-2 and 1-3. The find starts at the selection's top,
    // 0, sees that the match there is the selection itself, and goes on to the one at 1.
    CFindPane pane({u"aaa"});
    pane.Select({0, 0}, {2, 0});
    auto r = pane.Find(u"aa", ovFindNext | ovFindReplaceCase);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(Eq(r.start, {1, 0}) && Eq(r.end, {3, 0})) << P(r.start) << P(r.end);
    EXPECT_TRUE(Eq(pane.data.m_ptSelStart, {1, 0}) && Eq(pane.data.m_ptSelEnd, {3, 0}));
    EXPECT_TRUE(Eq(pane.data.m_ptLogicalCaret, {3, 0}));
    // The selection has to be set again, since the first find moved it to 1-3. Without overlap the
    // search starts at the bottom, 2, where a single letter is left. The search does not wrap
    // round to the match at 0, so nothing is found.
    pane.Select({0, 0}, {2, 0});
    r = pane.Find(u"aa", ovFindNext | ovFindReplaceCase | ovExFindNoOverlap);
    EXPECT_EQ(r.status, 1) << "a match may not overlap the selection";
    EXPECT_TRUE(Eq(pane.data.m_ptSelEnd, {2, 0})) << "not found: the view is as it was";
}

TEST(ViewFind, TheSelectionAsTheOnlyMatchIsSteppedOver)
{
    CFindPane pane({u"xyz abc"});
    pane.Select({4, 0}, {7, 0});
    const auto r = pane.Find(u"abc", ovFindNext);
    EXPECT_EQ(r.status, 1) << "the only match is the selection itself";
    EXPECT_TRUE(Eq(pane.data.m_ptSelStart, {4, 0}) && Eq(pane.data.m_ptSelEnd, {7, 0}));
    // Found again from the caret before it, it is the match.
    pane.Caret({0, 0});
    EXPECT_EQ(pane.Find(u"abc", ovFindNext).status, 0);
    EXPECT_TRUE(Eq(pane.data.m_ptSelStart, {4, 0}));
}

TEST(ViewFind, EmptyMatchAtACaretIsSteppedOverOnce)
{
    CFindPane pane({u"abb"});
    pane.Caret({0, 0});
    // At column 0 the expression matches nothing but the empty string, because the letter there is
    // an "a". That empty match at the caret is passed over and the next start, column 1, gives
    // "bb" as 1-3. Accepting the empty match would leave Find Next stuck at the caret.
    const auto r = pane.Find(u"b*", ovFindNext | ovFindReplaceRegExp | ovExFindNoOverlap);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(Eq(r.start, {1, 0}) && Eq(r.end, {3, 0})) << P(r.start) << P(r.end);
}

// In selection mode Find Next passes over a match beginning at the caret; a caret inside a
// "treat as" item over several characters lies at no match's start, so the search begins
// after the item and its first match there is found.
TEST(ViewFind, SelectionModeFuzzyFindNextSkipsOnlyAMatchBeginningAtTheCaret)
{
    // The fuzzy settings are global, so they are put back at the end for the tests that follow.
    // The checks in between are EXPECT and not ASSERT: a failing ASSERT would return early and
    // skip the restore.
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    CStrCharRange item;
    // Makes the three characters "(c)" and the one character U+00A9 count as the same item.
    item.Set(-1, -1, "", u"(c)", u"\u00A9", false, true);
    g_HostFuzzy.m_CCArray = {item};
    struct Row {
        const char* name;
        CPointU caret;
        CPointU start, end;
    };
    const Row rows[] = {
        {"a caret inside the item", {2, 0}, {4, 0}, {5, 0}},
        {"a caret inside the item, before its last character", {3, 0}, {4, 0}, {5, 0}},
        {"a caret at the item's start", {1, 0}, {4, 0}, {5, 0}},
        {"a caret at the start of a match", {4, 0}, {5, 0}, {6, 0}},
        {"a caret at the start of the last match", {5, 0}, {0, 1}, {1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CFindPane pane({u"x(c)cc", u"c"});
        // Passing over a match at the caret depends on this mode. Without it, a plain find that
        // starts at a caret takes a match beginning right there, as ModelFind below also expects.
        pane.data.m_nSelMode = 1;
        pane.Caret(r.caret);
        const auto got = pane.Find(u"c", ovFindNext | ovFindReplaceCase | ovExFindFuzzy);
        EXPECT_EQ(got.status, 0);
        EXPECT_TRUE(Eq(got.start, r.start) && Eq(got.end, r.end)) << P(got.start) << P(got.end);
    }
    g_HostFuzzy = saved;
}

TEST(ViewFind, LineEndsToleratedAndCompared)
{
    CFindPane pane({u"ab", u"cd"}, LineEndCrLf);
    CPointU top{0, 0};
    std::u16string context, replaced;
    // The expected answer is 1 for equal and 0 for different. Both texts are handed in directly,
    // so these rows do not depend on the lines of the document.
    struct CRow {
        const char16_t* text;
        const char16_t* find;
        uint64_t flags;
        int same;
    } rows[] = {
        {u"\r\n", u"\n", ovFindReplaceEmbeddedNL, 1},     // a CR LF pair equals one LF
        {u"ab\r\n", u"ab\r", ovExFindSeparateCRLF, 1},    // ending in CR LF equals ending in CR
        {u"ab\n", u"ab\n", 0, 1},                         // LF line ends compared as they are
        {u"ab\n", u"ab\r", 0, 0},
        {u"a", u"\n", ovFindReplaceEmbeddedNL, 0},        // shorter than two characters
        {u"AB", u"ab", 0, 1},                             // ordinal, ignoring case
        {u"AB", u"ab", ovFindReplaceCase, 0},
    };
    for (const CRow& row : rows)
        EXPECT_EQ(pane.core.SameAsString(row.text, nullptr, nullptr, row.find, row.flags, replaced, nullptr, false,
                                         top, context),
                  row.same)
            << std::string(row.find, row.find + std::char_traits<char16_t>::length(row.find)).size();
    // The selected line end of the document itself.
    pane.Select({2, 0}, {0, 1});
    EXPECT_EQ(pane.core.SameAsSelected(nullptr, nullptr, u"\n", ovFindReplaceEmbeddedNL, replaced, nullptr, false), 1);
}

TEST(ViewFind, HexadecimalViewIgnoresADisplayBreak)
{
    // The selection spans both lines. It equals "abcd" only while the break between them counts as
    // no character; under the second code page the line end is part of the selected text and the
    // same comparison fails.
    CFindPane pane({u"ab", u"cd"});
    pane.doc.m_nCodePage = 65540;
    pane.Select({0, 0}, {2, 1});
    std::u16string replaced;
    EXPECT_EQ(pane.core.SameAsSelected(nullptr, nullptr, u"abcd", 0, replaced, nullptr, false), 1);
    pane.doc.m_nCodePage = 65001;
    EXPECT_EQ(pane.core.SameAsSelected(nullptr, nullptr, u"abcd", 0, replaced, nullptr, false), 0);
}

TEST(ViewFind, LookbehindSeesTheLineUnlessTheRangeBeginsAtTheSelection)
{
    CFindPane pane({u"ab"});
    pane.Select({1, 0}, {2, 0});
    std::u16string replaced;
    const char16_t* pattern = u"(?<=a)b";
    // The selected "b" has an "a" before it on the line. The lookbehind loses sight of that "a"
    // only when ovFindReplaceSelOnly and ovExFindBOL are given together; the last row shows that
    // ovFindReplaceSelOnly alone still sees it.
    for (const auto& [flags, same] : {std::pair<uint64_t, int>{ovFindReplaceRegExp, 1},
                                      {ovFindReplaceRegExp | ovFindReplaceSelOnly | ovExFindBOL, 0},
                                      {ovFindReplaceRegExp | ovFindReplaceSelOnly, 1}}) {
        // Each row needs an expression built with its own flags. The comparison below uses EXPECT,
        // so the delete is reached even when it fails.
        CRegex* regex = NewRegexHost(flags, pattern, nullptr, false);
        ASSERT_NE(regex, nullptr);
        EXPECT_EQ(pane.core.SameAsSelected(nullptr, regex, pattern, flags, replaced, nullptr, false), same) << flags;
        DeleteRegexHost(regex);
    }
}

TEST(ViewFind, AddNextOccurrenceWithoutAnArrayMovesTheCaretOnly)
{
    CFindPane pane({u"ab ab"});
    pane.Select({0, 0}, {2, 0});
    // The match is applied directly, without a search before it. The call reports success although
    // there is no array for the occurrence to join, and it does not create one.
    EXPECT_EQ(pane.core.AfterFoundStringCore(pane.hooks, ovFindNext | FindFlagAddOccurrence, {3, 0}, {5, 0}), 0);
    EXPECT_EQ(pane.data.m_pSelArray, nullptr);
    EXPECT_TRUE(Eq(pane.data.m_ptLogicalCaret, {5, 0}));
    EXPECT_FALSE(pane.hooks.Called("SetSel 1")) << "the selection itself is not set";
    // With an array the match joins it.
    pane.data.m_pSelArray = new std::vector<CSel>{Sel(0, 0, 2, 0)};
    EXPECT_EQ(pane.core.AfterFoundStringCore(pane.hooks, ovFindNext | FindFlagAddOccurrence, {3, 0}, {5, 0}), 0);
    EXPECT_EQ(pane.data.m_pSelArray->size(), 2u);
}

TEST(ViewFind, AFoundMatchInsideOneCellBeginsCellEditing)
{
    CFindPane<CCsvViewDoc> pane({u"abc,def", u"ghi,jkl"});
    pane.doc.Lay(1, 2);
    pane.doc.m_bCsvCellMode = 1;
    // Inside the second cell of line 0.
    EXPECT_EQ(pane.core.AfterFoundStringCore(pane.hooks, ovFindNext, {4, 0}, {6, 0}), 0);
    // In "abc,def" the second cell covers columns 4 to 7, so the match 4-6 lies wholly within it.
    // Editing takes the place of an ordinary selection, which is why no SetSel is expected.
    EXPECT_TRUE(pane.hooks.Called("DoCsvEdit 1"));
    EXPECT_FALSE(pane.hooks.Called("SetSel 1"));
    EXPECT_TRUE(Eq(pane.data.m_ptLogicalCaret, {6, 0}));
    // Across the separator: no cell editing, the selection is set.
    pane.hooks.m_calls.clear();
    EXPECT_EQ(pane.core.AfterFoundStringCore(pane.hooks, ovFindNext, {2, 0}, {5, 0}), 0);
    EXPECT_FALSE(pane.hooks.Called("DoCsvEdit 1"));
    EXPECT_TRUE(pane.hooks.Called("ResetCurrentCell"));
    EXPECT_TRUE(pane.hooks.Called("SetSel 1"));
    // Ending cell editing fails: 1, and the caret still moves.
    pane.hooks.m_calls.clear();
    pane.hooks.m_nEndAnswer = -1;
    EXPECT_EQ(pane.core.AfterFoundStringCore(pane.hooks, ovFindNext, {0, 1}, {3, 1}), 1);
    EXPECT_TRUE(Eq(pane.data.m_ptLogicalCaret, {3, 1}));
}

TEST(ViewFind, CellRangesOfASearch)
{
    CFindPane<CCsvViewDoc> pane({u"a,b,c", u"d,e,f", u"g,h,i"});
    pane.doc.Lay(1, 3);
    pane.doc.m_bCsvCellMode = 1;
    // Cell positions count cells and not characters: x is the column and y the line.
    pane.data.m_ptCellAnchor = {2, 2};  // made from bottom-right to top-left
    pane.data.m_ptCell = {0, 1};
    CPointU top, bottom;
    // The corners come out sorted although the anchor is the lower one: anchor {2, 2} and cell {0,
    // 1} give top {0, 1} and bottom {2, 2}.
    ASSERT_TRUE(pane.core.GetCellTopBottomSearch(top, bottom));
    EXPECT_TRUE(Eq(top, {0, 1}) && Eq(bottom, {2, 2})) << P(top) << P(bottom);
    EXPECT_TRUE(pane.core.MultipleCellsSelected());
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {1, 1};
    EXPECT_FALSE(pane.core.MultipleCellsSelected()) << "one cell";
    pane.data.m_bCellEdit = 1;
    EXPECT_FALSE(pane.core.GetCellTopBottomSearch(top, bottom)) << "while a cell is edited";
}

TEST(ViewFind, WhereAFindStarts)
{
    CFindPane<CCsvViewDoc> pane({u"ab,cd,ef", u"gh,ij,kl"});
    pane.doc.Lay(1, 3);
    // A selection: forward from its top (its bottom without overlap or when adding the next
    // occurrence), backward from its bottom (its top without overlap).
    pane.Select({4, 1}, {1, 0});
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovFindNext, true), {1, 0}));
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovFindNext | ovExFindNoOverlap, true), {4, 1}));
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovFindBookmark | FindFlagAddOccurrence, true), {4, 1}));
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(0, true), {4, 1}));
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovExFindNoOverlap, true), {1, 0}));
    // Without the forward flag a find would start at the bottom, {4, 1}, but a fuzzy one starts at
    // the top when the second argument is true. The next check shows that false brings the bottom
    // back.
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovExFindFuzzy, true), {1, 0})) << "fuzzy from the top";
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovExFindFuzzy, false), {4, 1}));
    // Cell mode: the start of the top-left cell, or the end of the bottom-right one.
    pane.Caret({0, 0});
    // The caret call before this has dropped the selection, so the start can only come from the
    // cells.
    pane.doc.m_bCsvCellMode = 1;
    pane.data.m_ptCellAnchor = {2, 1};
    pane.data.m_ptCell = {1, 0};
    // The top-left cell {1, 0} is "cd", which begins at character 3 of "ab,cd,ef". Backward, the
    // bottom-right cell {2, 1} is "kl", which ends at character 8 of "gh,ij,kl".
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovFindNext, true), {3, 0}));
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(0, true), {8, 1}));
    // Editing a cell, or no selection: the caret.
    pane.data.m_bCellEdit = 1;
    // The cell range set above is still there, so getting {5, 1} shows that the caret wins while a
    // cell is being edited.
    pane.data.m_ptLogicalCaret = {5, 1};
    EXPECT_TRUE(Eq(pane.core.GetSearchStartPos(ovFindNext, true), {5, 1}));
}

TEST(ViewFind, SearchRangeKeptOnceAndGivenBack)
{
    CFindPane pane({u"abc", u"def", u"ghi"});
    pane.Select({1, 0}, {2, 1});
    pane.data.m_pSelArray = new std::vector<CSel>{Sel(1, 0, 2, 0), Sel(0, 2, 1, 2)};
    ASSERT_TRUE(pane.core.CopySelToSearchSel());
    // A different selection takes the place of the kept one, so that the refused second copy and
    // the later restore can both be told from values that merely stayed in place.
    pane.Select({0, 2}, {3, 2});
    EXPECT_FALSE(pane.core.CopySelToSearchSel()) << "a second find in the selection keeps the first range";
    EXPECT_TRUE(Eq(pane.data.m_ptSearchStart, {1, 0}) && Eq(pane.data.m_ptSearchEnd, {2, 1}));
    ASSERT_NE(pane.data.m_pSearchSelArray, nullptr);
    // Copied by value while the range is still kept, so the comparison after the restore does not
    // depend on what that call does with the array.
    const std::vector<CSel> kept = *pane.data.m_pSearchSelArray;
    ASSERT_TRUE(pane.core.CopySearchSelToSelCore(pane.hooks));
    EXPECT_TRUE(Eq(pane.data.m_ptSelStart, {1, 0}) && Eq(pane.data.m_ptSelEnd, {2, 1}));
    ASSERT_NE(pane.data.m_pSelArray, nullptr);
    EXPECT_EQ(Describe(*pane.data.m_pSelArray), Describe(kept));
    EXPECT_EQ(pane.hooks.CallsOf("SearchDeselect").size(), 1u);
    // A line of -1 marks that no range is kept, and a further restore then answers false.
    EXPECT_EQ(pane.data.m_ptSearchStart.y, -1);
    EXPECT_FALSE(pane.core.CopySearchSelToSelCore(pane.hooks)) << "no range left";
}

TEST(ViewFind, ACellRangeIsGivenBackExactly)
{
    CFindPane<CCsvViewDoc> pane({u"a,b,c", u"d,e,f"});
    pane.doc.Lay(1, 3);
    pane.doc.m_bCsvCellMode = 1;
    pane.data.m_ptCellAnchor = {2, 1};
    pane.data.m_ptCell = {1, 0};
    ASSERT_TRUE(pane.core.CopySelToSearchSel());
    // The flag records that the kept range is made of cells, so that it is given back to the cell
    // fields and not to the text selection.
    EXPECT_TRUE(pane.data.m_bSearchCells);
    // Moves to another cell, so that the restore has something to change.
    pane.data.m_ptCellAnchor = pane.data.m_ptCell = {0, 0};
    ASSERT_TRUE(pane.core.CopySearchSelToSelCore(pane.hooks));
    // The same block comes back, but with the anchor now at its top-left: it was made from {2, 1}
    // to {1, 0} and returns as {1, 0} to {2, 1}. Only the covered cells are kept, not the
    // direction they were selected in.
    EXPECT_TRUE(Eq(pane.data.m_ptCellAnchor, {1, 0}) && Eq(pane.data.m_ptCell, {2, 1}))
        << P(pane.data.m_ptCellAnchor) << P(pane.data.m_ptCell);
    EXPECT_TRUE(pane.hooks.Called("DoCsvEdit 0"));
}

TEST(ViewFind, SelectedTextAndContext)
{
    CFindPane pane({u"ab", u"CD", u"ef"}, LineEndCrLf);
    // Values that no call would produce here, so that an untouched output can be told from one
    // that was written.
    CPointU top{9, 9};
    std::u16string context = u"untouched";
    EXPECT_EQ(pane.core.GetSelectedText(1, 0, false, false), u"") << "no selection";
    EXPECT_EQ(pane.core.GetSelectedBeforeSameAsString(0, top, context), u"");
    EXPECT_TRUE(Eq(top, {9, 9}) && context == u"untouched") << "left as they were";
    pane.Select({1, 0}, {1, 1});
    // With 1 as the first argument the line end inside the selection comes out as LF, although the
    // document has CR LF.
    EXPECT_EQ(pane.core.GetSelectedText(1, 0, false, false), u"b\nC");
    EXPECT_EQ(pane.core.GetSelectedText(0, 0, false, false), u"b\r\nC") << "each line's own line end";
    EXPECT_EQ(pane.core.GetSelectedBeforeSameAsString(0, top, context), u"b\nC");
    EXPECT_TRUE(Eq(top, {1, 0}));
    EXPECT_EQ(context, u"ab\nCD\n") << "the whole lines, to the start of the next";
    // Lower-casing reaches the context only: the returned selection keeps its capital "C" while
    // the context has "cd".
    EXPECT_EQ(pane.core.GetSelectedBeforeSameAsString(ovFindReplaceEmbeddedNL | FindLowerCaseText, top, context),
              u"b\r\nC");
    EXPECT_EQ(context, u"ab\r\ncd\r\n") << "lower-cased context with its own line ends";
    // The selection now ends on the last line, which has no line end after it, so the context
    // stops at "ef".
    pane.Select({0, 1}, {2, 2});
    pane.core.GetSelectedBeforeSameAsString(0, top, context);
    EXPECT_EQ(context, u"CD\nef") << "the last line to its end";
    EXPECT_FALSE(pane.core.IsBottomBOL());
    pane.Select({1, 0}, {0, 2});
    EXPECT_TRUE(pane.core.IsBottomBOL());
}

TEST(ViewFind, EmptyFindTouchesNothing)
{
    CFindPane pane({u"abc"});
    pane.Select({0, 0}, {1, 0});
    // An empty search text counts as not found, so no match is applied and no hook is called.
    const auto r = pane.Find(u"", ovFindNext);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(pane.hooks.m_calls.empty());
}

// ---- Faults ----------------------------------------------------------------------------

TEST(ViewFind, ASelectionLongerThanTheComparedTextIsNeverTheMatch)
{
    // The selection is 60,000 letters and the search text 50,000 of the same letter. A comparison
    // that looked only at the first 50,000 characters would take them for equal, and the find
    // would then step over the real match at column 0.
    CFindPane pane({std::u16string(60000, u'a') + u"X"});
    const std::u16string find(50000, u'a');
    pane.Select({0, 0}, {60000, 0});
    std::u16string replaced;
    EXPECT_EQ(pane.core.SameAsSelected(nullptr, nullptr, find.c_str(), ovFindReplaceCase, replaced, nullptr, false),
              0);
    const auto r = pane.Find(find.c_str(), ovFindNext | ovFindReplaceCase);
    ASSERT_EQ(r.status, 0);
    EXPECT_FALSE(r.skipped);
    EXPECT_TRUE(Eq(r.start, {0, 0}) && Eq(r.end, {50000, 0})) << "the real match, not past the selection";
    // Exactly 50,000 characters still compare.
    pane.Select({0, 0}, {50000, 0});
    EXPECT_EQ(pane.doc.GetSelStringLength({0, 0}, {50000, 0}, false, 1, 50001, false, false, false, false, 0, true), 50000);
    // The selection now has the same length and text as what is searched for, so the answer turns
    // to 1.
    EXPECT_EQ(pane.core.SameAsSelected(nullptr, nullptr, find.c_str(), ovFindReplaceCase, replaced, nullptr, false),
              1);
}

TEST(ViewFind, TheBackwardLimitIsOffAndNoExpressionAliveOnEveryWayOut)
{
    CFindPane pane({u"ab ab ab"});
    // The two large status values have their top bit set, so as int they are negative, unlike 0
    // for found and 1 for not found.
    struct CRow {
        const char* name;
        const char16_t* find;
        uint64_t flags;
        bool refuse;
        int status;
    } rows[] = {
        {"found backward", u"a.", ovFindReplaceRegExp, false, 0},
        {"not found", u"zz", ovFindReplaceRegExp, false, 1},
        {"does not compile", u"(", ovFindReplaceRegExp, false, int(0xA0000040u)},
        {"the hook makes none", u"a.", ovFindReplaceRegExp, true, int(0xA0000040u)},
        {"range that does not parse", u"[", ovExFindNumberRange, false, int(0xA0000039u)},
        {"forward, selection stepped over", u"ab", ovFindReplaceRegExp | ovFindNext, false, 0},
    };
    for (const CRow& row : rows) {
        // Set anew for each row, because a find that succeeds moves the selection.
        pane.Select({3, 0}, {5, 0});
        pane.hooks.m_bRefuseRegex = row.refuse;
        // Compared with the count before the find and not with zero, so expressions held elsewhere
        // do not disturb the check.
        const int64_t live = LiveRegexCount();
        const auto r = pane.Find(row.find, row.flags);
        EXPECT_EQ(r.status, row.status) << row.name;
        // A limit left on would stay with the document and cut short the next search over it.
        EXPECT_FALSE(pane.doc.m_bFindAnchorSet) << row.name;
        EXPECT_EQ(LiveRegexCount(), live) << row.name;
    }
}

TEST(ViewFind, AnEngineFailureFreesTheExpressionAndTheLimit)
{
    CFindPane pane({u"ab ab ab"});
    // Makes the lower-cased copy of the text fail at any size. The find below asks for that copy
    // with FindLowerCaseText, so it breaks off after the expression has been made, which is the
    // way out under test.
    pane.doc.m_findTuning.m_pfnLowerCopyFails = [](int64_t) { return true; };
    pane.Select({3, 0}, {5, 0});
    const int64_t live = LiveRegexCount();
    const auto r = pane.Find(u"a.", ovFindReplaceRegExp | FindLowerCaseText);
    EXPECT_LT(r.status, 0);
    EXPECT_FALSE(pane.doc.m_bFindAnchorSet);
    EXPECT_EQ(LiveRegexCount(), live);
    EXPECT_TRUE(Eq(pane.data.m_ptSelStart, {3, 0})) << "a failed find leaves the view";
}

}  // namespace

namespace {

// ---- The model check -------------------------------------------------------------------

/// The document as one string (line ends as LF) and offsets to positions.
struct CModelText {
    std::vector<std::u16string> lines;
    std::u16string all;
    std::vector<size_t> lineStart;
    // Joins the lines with one LF each, whatever line ends the pane uses. The lines "ab" and "c"
    // give "ab", LF, "c" with line starts 0 and 3.
    explicit CModelText(std::vector<std::u16string> l) : lines(std::move(l))
    {
        for (size_t i = 0; i < lines.size(); ++i) {
            lineStart.push_back(all.size());
            all += lines[i];
            // The last line gets no LF, so the offset all.size() is the end of the document and
            // still a valid position.
            if (i + 1 < lines.size())
                all += u'\n';
        }
    }
    // Does no range check: the line must exist, and the column may be at most the line's length.
    size_t Offset(CPointU p) const { return lineStart[size_t(p.y)] + size_t(p.x); }
    CPointU Pos(size_t offset) const
    {
        size_t y = size_t(std::upper_bound(lineStart.begin(), lineStart.end(), offset) - lineStart.begin()) - 1;
        return {int64_t(offset - lineStart[y]), int64_t(y)};
    }
};

std::u16string Fold(std::u16string s, bool matchCase)
{
    // Folds ASCII letters only, which is enough for the letters the model check draws. The length
    // never changes, so offsets in folded text hold for the original too.
    if (!matchCase)
        for (auto& c : s)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
    return s;
}

/// Every match of find in the text: offsets of their starts.
std::vector<size_t> Matches(const std::u16string& text, const std::u16string& find)
{
    std::vector<size_t> out;
    // Moves on by one character and not by the length of the match, so overlapping matches are
    // kept: "aa" in "aaa" gives 0 and 1.
    for (size_t at = text.find(find); at != std::u16string::npos; at = text.find(find, at + 1))
        out.push_back(at);
    return out;
}

struct CModelFind {
    int status = 1;
    size_t start = 0, end = 0;
};

/// The view's find next or previous over the naive scan: where it starts, the selection
/// stepped over when it is the match, no overlap with the selection when asked.
CModelFind ModelFind(const CModelText& m, size_t selTop, size_t selBottom, bool sel, size_t caret,
                     const std::u16string& find, bool matchCase, bool forward, bool noOverlap)
{
    const std::u16string text = Fold(m.all, matchCase), f = Fold(find, matchCase);
    const std::vector<size_t> hits = Matches(text, f);
    // The lengths are compared first, so a selection that merely begins with the search text is
    // not taken for the match.
    const bool selIsMatch = sel && selBottom - selTop == f.size() && text.compare(selTop, f.size(), f) == 0;
    CModelFind r;
    if (forward) {
        const size_t from = !sel ? caret : noOverlap ? selBottom : selTop;
        // The hits are in ascending order, so the first one allowed is the nearest. For "aa" in
        // "aaa" with 0-2 selected, the hit at 0 is the selection and 1 is taken; without overlap
        // the scan begins at 2 and finds nothing.
        for (size_t h : hits)
            if (h > from || (h == from && !(selIsMatch && !noOverlap))) {
                r = {0, h, h + f.size()};
                break;
            }
    } else {
        const size_t from = !sel ? caret : noOverlap ? selTop : selBottom;
        // Goes from the last hit back, and a match must end at or before the start of the search.
        // For "ab" in "ab ab ab" with 3-5 selected, the hit at 6 ends too late, the one at 3 is
        // the selection, and 0-2 is the result.
        for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
            const size_t h = *it, e = h + f.size();
            if (e <= from && !(selIsMatch && !noOverlap && h == selTop)) {
                r = {0, h, e};
                break;
            }
        }
    }
    return r;
}

/// The first match of an expression (without lookaround; ASCII text) starting at or after
/// from (after it with skipAt), tried start by start as the engine's forward search does.
CModelFind RegexForward(const std::u16string& text, const std::u16string& pattern, bool matchCase, size_t from,
                        bool skipAt)
{
    // The standard library provides regular expression traits for char and wchar_t only, so the
    // text is widened character by character, which keeps every offset the same.
    const std::wstring w(text.begin(), text.end());
    const std::wregex re(std::wstring(pattern.begin(), pattern.end()),
                         matchCase ? std::regex::ECMAScript : std::regex::ECMAScript | std::regex::icase);
    CModelFind r;
    // The end of the text is itself tried as a start, so an expression that can match the empty
    // string could match there.
    for (size_t s = from + (skipAt ? 1 : 0); s <= w.size(); ++s) {
        std::wsmatch m;
        // The match has to begin exactly at s, so the first s that succeeds is the leftmost match.
        const auto begin = w.begin() + ptrdiff_t(s);
        // Matches do not cross a line end here: the patterns have no newline class.
        if (std::regex_search(begin, w.end(), m, re, std::regex_constants::match_continuous)) {
            r = {0, s, s + size_t(m.length(0))};
            return r;
        }
    }
    return r;
}

class ViewFindModelTest : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ViewFindModelTest, FindNextAndPreviousEqualTheNaiveScan)
{
    const uint8_t lineEnd = GetParam();
    // The seed is fixed for each kind of line end, and the numbers are reduced with % and not by a
    // library distribution, so a failure comes back the same on each run. Adding or removing a
    // draw changes all the cases after it.
    std::mt19937 rng(500u + lineEnd);
    // So few letters make matches, overlaps and differences in case frequent in short lines. The
    // index stops at 4, short of the terminating zero.
    const char16_t letters[] = u"abAB ";
    const auto word = [&](size_t n) {
        std::u16string w;
        for (size_t i = 0; i < n; ++i)
            w += letters[rng() % 5];
        return w;
    };
    const char16_t* const patterns[] = {u"a.", u"[ab]b", u"b+a", u"a b", u"A[^ \\n]"};
    int finds = 0;
    for (int doc = 0; doc < 60; ++doc) {
        std::vector<std::u16string> lines;
        // One to five lines of 0 to 11 characters, so empty lines and empty documents occur as
        // well.
        for (size_t i = 0, n = 1 + rng() % 5; i < n; ++i)
            lines.push_back(word(rng() % 12));
        const CModelText m(lines);
        CFindPane pane(lines, lineEnd);
        for (int step = 0; step < 25; ++step, ++finds) {
            const bool regex = rng() % 4 == 0;
            std::u16string find = regex ? patterns[rng() % 5] : word(1 + rng() % 3);
            const bool matchCase = rng() % 2, noOverlap = rng() % 4 == 0;
            const bool forward = regex || rng() % 2;  // the expressions' backward rule has tests of its own
            // The extra 1 lets either end fall at the very end of the text.
            size_t a = rng() % (m.all.size() + 1), b = rng() % (m.all.size() + 1);
            const auto hits = Matches(Fold(m.all, matchCase), Fold(find, matchCase));
            // Random ends seldom enclose a match exactly, so about half of the plain searches that
            // have a hit select one on purpose. This exercises the stepping over of the selection.
            if (!regex && !hits.empty() && rng() % 2) {  // the selection on a match
                a = hits[rng() % hits.size()];
                b = a + find.size();
            }
            if (a > b)
                std::swap(a, b);
            const bool sel = a != b;
            if (sel)
                pane.Select(m.Pos(a), m.Pos(b));
            else
                pane.Caret(m.Pos(a));
            const uint64_t flags = (forward ? ovFindNext : 0) | (matchCase ? ovFindReplaceCase : 0) |
                                   (noOverlap ? ovExFindNoOverlap : 0) | (regex ? ovFindReplaceRegExp : 0);
            CModelFind want;
            if (regex) {
                // Forward from the selection's top (its bottom without overlap), the selection
                // itself stepped over when it is a whole match.
                const size_t from = !sel ? a : noOverlap ? b : a;
                const CModelFind atFrom = RegexForward(m.all, find, matchCase, from, false);
                // Both ends must agree. For "a." with only the "a" selected, the match starts at
                // the same place but is longer, so it is the result and is not stepped over.
                const bool selIsMatch = sel && !noOverlap && atFrom.status == 0 && atFrom.start == a && atFrom.end == b;
                want = selIsMatch ? RegexForward(m.all, find, matchCase, from, true) : atFrom;
            } else {
                // The same offset serves as the selection's top and as the caret: without a
                // selection a equals b, and the model then reads only the caret.
                want = ModelFind(m, a, b, sel, a, find, matchCase, forward, noOverlap);
            }
            const auto got = pane.Find(find.c_str(), flags);
            std::string where = "seed doc " + std::to_string(doc) + " step " + std::to_string(step) + " flags " +
                                std::to_string(flags) + " sel " + std::to_string(a) + "-" + std::to_string(b) + " find '";
            for (char16_t c : find)
                where += char(c);
            where += "' text '";
            // Line ends are shown as a bar to keep the message on one line. The cast to char loses
            // nothing, as the text is ASCII.
            for (char16_t c : m.all)
                where += c == u'\n' ? '|' : char(c);
            where += "'";
            ASSERT_EQ(got.status, want.status) << where;
            if (want.status != 0) {
                // Not found: the view is as it was.
                ASSERT_TRUE(Eq(pane.data.m_ptSelStart, m.Pos(a)) && Eq(pane.data.m_ptLogicalCaret, m.Pos(b))) << where;
                continue;
            }
            ASSERT_TRUE(Eq(got.start, m.Pos(want.start)) && Eq(got.end, m.Pos(want.end)))
                << where << " got " << P(got.start) << P(got.end) << " want " << P(m.Pos(want.start))
                << P(m.Pos(want.end));
            ASSERT_TRUE(pane.data.m_bSel);
            ASSERT_TRUE(Eq(pane.data.m_ptSelStart, m.Pos(want.start)) && Eq(pane.data.m_ptSelEnd, m.Pos(want.end)));
            ASSERT_TRUE(Eq(pane.data.m_ptLogicalCaret, m.Pos(want.end))) << where;
            // A plain find must not turn the selection into a multiple one.
            ASSERT_EQ(pane.data.m_pSelArray, nullptr);
        }
    }
    // The loops make 60 times 25, that is 1,500 finds. This catches a later change that would
    // leave the check with hardly any cases.
    EXPECT_GT(finds, 1000);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, ViewFindModelTest,
                         ::testing::Values(uint8_t(LineEndLf), uint8_t(LineEndCrLf), uint8_t(LineEndCr)),
                         [](const auto& info) {
                             // The value that is neither LF nor CR falls through to "CrLf", so a
                             // further line end added to the list would need a name of its own
                             // here, as test names must be unique.
                             return info.param == LineEndLf ? "Lf" : info.param == LineEndCr ? "Cr" : "CrLf";
                         });

}  // namespace
