// Commands inside a selection with an expression whose matches have no bound, over a document
// with one line longer than the regular-expression engine's window (lowered by the test
// seam): the refusal of such a line follows the text the selection covers. A selection that
// ends at column 0 of the long line, or starts at its end, covers none of its text and is
// searched; one that holds a unit of it is refused before anything changes. Every road in
// the selection: Replace All, the batch's one-pass replace, the view's Count, the find bar's
// Count (the paged match search), Select All and Find Next.

#include "core/document/find/find_setup.h"
#include "core/search/find_flags.h"
#include "tests/support/search/regex_window.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t Window = 64;
constexpr int32_t LineTooLong = int32_t(0xA0000035u);
constexpr int32_t NotFound = 1;
constexpr int32_t NoSelection = int32_t(0xA0000012u);
constexpr uint64_t Regex = ovFindReplaceRegExp | ovFindReplaceCase;

/// Line 2 is past the window: "abbc" at its start, its middle and its end.
std::vector<std::u16string> Lines()
{
    std::u16string longLine(size_t(3 * Window), u'x');
    for (const size_t at : {size_t(0), size_t(Window), size_t(3 * Window - 4)})
        longLine.replace(at, 4, u"abbc");
    return {u"abbc one", u"x abc y", longLine, u"abc end", u"last abbc"};
}

constexpr int32_t LongLength = int32_t(3 * Window);

/// Lines 2 and 3 both past the window.
std::vector<std::u16string> TwoLongLines()
{
    std::vector<std::u16string> lines = Lines();
    lines[3] = lines[2];
    return lines;
}

/// What a road gives: its status, the matches it counted or replaced, and the lines after it.
struct COutcome {
    int32_t status = 0;
    int64_t count = -1;
    std::vector<std::u16string> lines;
};

struct CSelCase {
    const char* name;
    CPointU a, b;  // the selection, from a to b (b where the caret is)
    bool box = false;
    std::vector<std::pair<CPointU, CPointU>> others = {};  // more selections of a multi-selection
    // Expected: refused (every road says the line is too long and changes nothing), or the
    // matches inside the selection and the lines once they are replaced by "#".
    bool refused = false;
    int64_t matches = 0;
    std::vector<std::u16string> replaced = {};
    const char16_t* pattern = u"ab+c";
    std::vector<std::u16string> (*text)() = Lines;  // the document
    bool spans = false;  // the pattern spans lines: the batch's items, matched within a line, find none
};

struct CPane {
    explicit CPane(const CSelCase& c) : pane(doc)
    {
        doc.Load(c.text());
        CViewData& d = pane.data();
        d.m_ptSelStart = c.a;
        d.m_ptSelEnd = c.b;
        d.m_bSel = !(c.a.x == c.b.x && c.a.y == c.b.y) || !c.others.empty();
        d.m_bBox = c.box;
        if (!c.others.empty()) {
            d.m_pSelArray = new std::vector<CSel>();
            for (const auto& [from, to] : c.others)
                pane.view.InsertSel(MakeSel(from, to, to), false);
            pane.view.InsertSel(MakeSel(c.a, c.b, c.b), false);
        }
        pane.view.SetLogicalCaretData(c.b, false);
    }
    std::vector<std::u16string> Text()
    {
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
            out.push_back(doc.Line(y));
        return out;
    }
    CPaneDoc doc;
    CTestPaneView pane;
};

COutcome ReplaceAllRoad(const CSelCase& c)
{
    CPane p(c);
    COutcome out;
    out.status = p.pane.view.ReplaceAll(c.pattern, u"#", Regex | ovFindNext | ovFindReplaceSelOnly, &out.count);
    out.lines = p.Text();
    return out;
}

COutcome BatchRoad(const CSelCase& c)
{
    CPane p(c);
    COutcome out;
    const std::vector<CBasicDoc::CMultiItem> items = {{c.pattern, u"#", Regex}, {u"zz", u"y", ovFindReplaceCase}};
    out.status = p.pane.view.ReplaceMulti(items, ovFindReplaceSelOnly, &out.count);
    out.lines = p.Text();
    return out;
}

COutcome CountRoad(const CSelCase& c)
{
    CPane p(c);
    COutcome out;
    out.status = p.pane.view.Count(c.pattern, Regex | ovFindNext | ovFindReplaceSelOnly, &out.count, nullptr);
    out.lines = p.Text();
    return out;
}

COutcome BarCountRoad(const CSelCase& c)
{
    CPane p(c);
    COutcome out;
    // As the bar's Count takes them: each from its top, in the document's order.
    const bool up = c.b.y < c.a.y || (c.b.y == c.a.y && c.b.x < c.a.x);
    std::vector<CFindMatchesRange> ranges{{up ? c.b : c.a, up ? c.a : c.b, uint8_t(c.box)}};
    for (const auto& [from, to] : c.others)
        ranges.push_back({from, to, 0});
    std::sort(ranges.begin(), ranges.end(), [](const CFindMatchesRange& x, const CFindMatchesRange& y) {
        return x.m_ptStart.y < y.m_ptStart.y || (x.m_ptStart.y == y.m_ptStart.y && x.m_ptStart.x < y.m_ptStart.x);
    });
    CFindMatchesResult page;
    out.status = p.doc.FindMatchesPage(c.pattern, Regex | ovFindNext, &ranges, nullptr, 1000, FindMatchesCountOnly, page,
                                       nullptr);
    out.count = page.m_nMatches;
    out.lines = p.Text();
    return out;
}

COutcome SelectAllRoad(const CSelCase& c)
{
    CPane p(c);
    COutcome out;
    out.status = p.pane.view.SelectAllFound(c.pattern, Regex | ovFindNext | ovFindReplaceSelOnly | ovFindSelectAll,
                                            &out.count, nullptr);
    out.lines = p.Text();
    return out;
}

/// Find Next in the selection from its start, until nothing more: the status that ended it.
COutcome FindNextRoad(const CSelCase& c)
{
    CPane p(c);
    p.pane.view.CopySelToSearchSel();
    p.pane.view.EditDeselect();
    // From the top of the selections.
    CPointU from = c.b.y < c.a.y || (c.b.y == c.a.y && c.b.x < c.a.x) ? c.b : c.a;
    for (const auto& other : c.others)
        if (other.first.y < from.y || (other.first.y == from.y && other.first.x < from.x))
            from = other.first;
    p.pane.view.SetLogicalCaretData(from, false);
    COutcome out;
    out.count = 0;
    for (int k = 0; k < 32; ++k) {
        out.status = p.pane.view.Find(c.pattern, Regex | ovFindNext | ovFindReplaceSelOnly);
        if (out.status != 0)
            break;
        ++out.count;
    }
    out.lines = p.Text();
    return out;
}

using CRoadFn = COutcome (*)(const CSelCase&);

/// Every road over every case: refused (the line is too long, nothing changed) or the
/// matches the case names and, for the roads that replace, its lines after.
template <size_t N>
void CheckRoads(const CSelCase (&cases)[N])
{
    const std::pair<const char*, CRoadFn> roads[] = {
        {"Replace All", ReplaceAllRoad}, {"the batch's one-pass replace", BatchRoad}, {"Count", CountRoad},
        {"the find bar's Count", BarCountRoad}, {"Select All", SelectAllRoad},   {"Find Next", FindNextRoad},
    };
    for (const CSelCase& c : cases) {
        const std::vector<std::u16string> lines = c.text();
        for (const auto& [road, run] : roads) {
            SCOPED_TRACE(std::string(c.name) + ", " + road);
            const COutcome out = run(c);
            const bool changes = run == ReplaceAllRoad || run == BatchRoad;
            if (c.spans && run == BatchRoad) {
                EXPECT_EQ(out.status, NotFound);
                EXPECT_EQ(out.lines, lines) << "nothing changed";
                continue;
            }
            if (c.refused) {
                EXPECT_EQ(out.status, LineTooLong);
                EXPECT_EQ(out.lines, lines) << "nothing changed";
                continue;
            }
            if (run == FindNextRoad) {
                EXPECT_EQ(out.status, NotFound);
                EXPECT_EQ(out.count, c.matches);
                continue;
            }
            EXPECT_EQ(out.status, c.matches == 0 && run != BarCountRoad ? NotFound : 0);
            EXPECT_EQ(out.count, c.matches);
            EXPECT_EQ(out.lines, changes ? c.replaced : lines);
        }
    }
}

TEST(LongLineInSelection, TheRefusalFollowsTheTextTheSelectionCovers)
{
    const ov::test::CRegexWindowGuard window(Window);
    const std::vector<std::u16string> lines = Lines();
    const std::u16string& L = lines[2];
    const CSelCase cases[] = {
        {"the_long_line_inside", {0, 1}, {3, 3}, false, {}, true},
        {"ending_at_column_0_of_the_long_line", {0, 0}, {0, 2}, false, {}, false, 2,
         {u"# one", u"x # y", L, u"abc end", u"last abbc"}},
        {"ending_after_the_first_unit_of_the_long_line", {0, 0}, {1, 2}, false, {}, true},
        {"starting_at_the_end_of_the_long_line", {LongLength, 2}, {9, 4}, false, {}, false, 2,
         {u"abbc one", u"x abc y", L, u"# end", u"last #"}},
        {"starting_at_the_last_unit_of_the_long_line", {LongLength - 1, 2}, {9, 4}, false, {}, true},
        {"from_the_end_of_the_long_line_to_column_0_after_it", {LongLength, 2}, {0, 3}, false, {}, false, 0,
         lines},
        {"drawn_upwards_ending_at_column_0_of_the_long_line", {0, 2}, {0, 0}, false, {}, false, 2,
         {u"# one", u"x # y", L, u"abc end", u"last abbc"}},
        {"a_multi_selection_whose_others_miss_the_long_line", {0, 3}, {3, 3}, false, {{{0, 0}, {0, 2}}}, false, 3,
         {u"# one", u"x # y", L, u"# end", u"last abbc"}},
        {"a_multi_selection_one_of_which_holds_the_long_line", {0, 3}, {3, 3}, false, {{{0, 1}, {5, 2}}}, true},
        {"a_box_over_the_long_line", {0, 1}, {4, 3}, true, {}, true},
    };
    CheckRoads(cases);
}

// A pattern whose matches may span lines may begin at the break of a line a selection starts
// at the end of, so that line is checked: with a multi-selection the command is refused before
// any selection changes. Two long lines next to each other: a selection from the end of the
// first to column 0 of the second holds no unit of either, alone or beside another.
TEST(LongLineInSelection, ASpanningPatternAndTwoLongLinesInARow)
{
    const ov::test::CRegexWindowGuard window(Window);
    const std::vector<std::u16string> two = TwoLongLines();
    const std::u16string& L = two[2];
    const CSelCase cases[] = {
        {"a_spanning_pattern_over_a_multi_selection_one_starting_at_the_long_line_end", {LongLength, 2}, {7, 3},
         false, {{{0, 0}, {3, 1}}}, true, 0, {}, u"b+c one\\n", Lines, true},
        {"from_the_end_of_one_long_line_to_column_0_of_the_next", {LongLength, 2}, {0, 3}, false, {}, false, 0, two,
         u"ab+c", TwoLongLines},
        {"the_same_beside_a_selection_below", {LongLength, 2}, {0, 3}, false, {{{0, 4}, {9, 4}}}, false, 1,
         {u"abbc one", u"x abc y", L, L, u"last #"}, u"ab+c", TwoLongLines},
    };
    CheckRoads(cases);
}

// An expression that can match empty text gives the same in a selection next to the long line
// as next to a short one: the bare edge holds no match on either.
TEST(LongLineInSelection, AnEmptyMatchAtTheBareEdgeIsTheSameAsOnAShortLine)
{
    const ov::test::CRegexWindowGuard window(Window);
    const auto shortText = [] {
        std::vector<std::u16string> lines = Lines();
        lines[2] = u"xabbcx";
        return lines;
    };
    static std::vector<std::u16string> (*const shortLines)() = +shortText;
    const std::pair<const char*, CRoadFn> roads[] = {
        {"Replace All", ReplaceAllRoad}, {"the batch's one-pass replace", BatchRoad}, {"Count", CountRoad},
        {"the find bar's Count", BarCountRoad}, {"Select All", SelectAllRoad},
    };
    struct CEdge {
        const char* name;
        CPointU a, b, shortA;
    } const edges[] = {
        {"ending_at_column_0_of_line_2", {0, 0}, {0, 2}, {0, 0}},
        {"starting_at_the_end_of_line_2", {LongLength, 2}, {9, 4}, {6, 2}},
    };
    for (const CEdge& e : edges) {
        for (const auto& [road, run] : roads) {
            SCOPED_TRACE(std::string(e.name) + ", " + road);
            CSelCase longCase{e.name, e.a, e.b};
            longCase.pattern = u"(?:ab+c)?";
            CSelCase shortCase = longCase;
            shortCase.a = e.shortA;
            shortCase.text = shortLines;
            const COutcome onLong = run(longCase), onShort = run(shortCase);
            EXPECT_EQ(onLong.status, onShort.status);
            // The paged count alone takes the empty match at a selection's start at the end of
            // a short line; the long line cannot be searched there, so it is not counted.
            const bool pagedAtEnd = run == BarCountRoad && e.a.y == 2;
            EXPECT_EQ(onLong.count, onShort.count - (pagedAtEnd ? 1 : 0));
            ASSERT_EQ(onLong.lines.size(), onShort.lines.size());
            for (size_t y = 0; y < onLong.lines.size(); ++y) {
                if (y == 2) {
                    EXPECT_EQ(onLong.lines[y], Lines()[2]) << "the long line is left as it was";
                    EXPECT_EQ(onShort.lines[y], u"xabbcx") << "so is the short one";
                } else {
                    EXPECT_EQ(onLong.lines[y], onShort.lines[y]) << "line " << y;
                }
            }
        }
    }
}

// An empty selection is no selection: every road asks for one, none refuses the line.
TEST(LongLineInSelection, AnEmptySelectionOnTheLongLineAsksForASelection)
{
    const ov::test::CRegexWindowGuard window(Window);
    for (const CPointU at : {CPointU{0, 2}, CPointU{5, 2}, CPointU{LongLength, 2}}) {
        SCOPED_TRACE("at " + std::to_string(at.x));
        const CSelCase c{"empty", at, at};
        for (const auto run : {ReplaceAllRoad, BatchRoad, CountRoad}) {
            const COutcome out = run(c);
            EXPECT_EQ(out.status, NoSelection);
            EXPECT_EQ(out.lines, Lines());
        }
    }
}

}  // namespace
