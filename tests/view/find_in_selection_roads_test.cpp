// Every road of a find inside a selection gives the same matches: Find Next and Find
// Previous in the selection, the view's Count, the find bar's Count (the paged match search),
// Select All, Replace step by step and Replace All in the selection, for plain text, whole
// words, regular expressions and fuzzy finds with "treat as" items. The line's text before
// and after the selection is read by every road alike: a whole word, a look-behind or `\b`,
// and the treatment of the line see it; a match lies inside the selection. One table of
// cases at the selection's edges, then a seeded check of the roads against each other on
// random lines and selections.

#include "core/document/find/find_setup.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t Case = ovFindReplaceCase, Word = ovFindReplaceOnlyWord, Regex = ovFindReplaceRegExp,
                   Fuzzy = ovExFindFuzzy;
constexpr int32_t NotFound = 1;

struct CMatch {
    int y, s, e;
    bool operator==(const CMatch&) const = default;
};
using CMatches = std::vector<CMatch>;

std::string Text(const CMatches& ms)
{
    std::string out;
    for (const CMatch& m : ms)
        out += "(" + std::to_string(m.y) + ":" + std::to_string(m.s) + "-" + std::to_string(m.e) + ")";
    return out.empty() ? "none" : out;
}

/// The fuzzy settings of a case: one "treat as" item (none when item is null), the
/// treatment flags, no edits unless asked; put back afterwards.
class CFuzzyScope {
public:
    CFuzzyScope(const char16_t* item, const char16_t* treatAs, uint32_t treatment, int edits = 0, int percent = 0)
        : m_saved(g_HostFuzzy)
    {
        g_HostFuzzy.m_nFlags = 0x4000 | treatment;
        g_HostFuzzy.m_nPercent = percent;
        g_HostFuzzy.m_nMaxEditDist = edits;
        g_HostFuzzy.m_CCArray.clear();
        if (item) {
            CStrCharRange range;
            range.Set(-1, -1, "", item, treatAs, false, true);
            g_HostFuzzy.m_CCArray = {range};
        }
    }
    ~CFuzzyScope() { g_HostFuzzy = m_saved; }

private:
    CFuzzyCore m_saved;
};

/// One find in a selection [a, b) of the lines: a stream selection, a box (its corners), or
/// with others the current one of a multi-selection.
struct CAsk {
    std::vector<std::u16string> lines;
    CPointU a, b;
    std::u16string find;
    uint64_t flags;
    bool box = false;
    std::vector<std::pair<CPointU, CPointU>> others = {};
};

/// A pane over the ask's lines with its selection.
struct CRoad {
    explicit CRoad(const CAsk& ask) : pane(doc)
    {
        doc.Load(ask.lines);
        CViewData& d = pane.data();
        d.m_ptSelStart = ask.a;
        d.m_ptSelEnd = ask.b;
        d.m_bSel = 1;
        d.m_bBox = ask.box;
        if (!ask.others.empty()) {
            d.m_pSelArray = new std::vector<CSel>();
            for (const auto& [from, to] : ask.others)
                pane.view.InsertSel(MakeSel(from, to, to), false);
            pane.view.InsertSel(MakeSel(ask.a, ask.b, ask.b), false);
        }
        pane.view.SetLogicalCaretData(ask.b, false);
    }
    /// The search range taken from the selection, the caret at pos and no selection (where a
    /// user's first Find Next in the selection searches from its start).
    void RangeWithCaretAt(CPointU pos)
    {
        pane.view.CopySelToSearchSel();
        pane.view.EditDeselect();
        pane.view.SetLogicalCaretData(pos, false);
    }
    CMatch Selected() const
    {
        const CViewData& d = pane.view.m_ViewData;
        return {int(d.m_ptSelStart.y), int(d.m_ptSelStart.x), int(d.m_ptSelEnd.x)};
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> out;
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
            out.push_back(doc.Line(y));
        return out;
    }
    CPaneDoc doc;
    CTestPaneView pane;
};

constexpr int MostSteps = 64;

/// Find Next (F3) in the selection from its start until nothing more is found. With
/// noOverlap each search begins after the match before (the find option of that name).
CMatches FindNextRoad(const CAsk& ask, bool noOverlap)
{
    CRoad road(ask);
    road.RangeWithCaretAt(ask.a);
    CMatches out;
    const uint64_t flags = ask.flags | ovFindNext | ovFindReplaceSelOnly | (noOverlap ? ovExFindNoOverlap : 0);
    for (int k = 0; k < MostSteps && road.pane.view.Find(ask.find.c_str(), flags) == 0; ++k)
        out.push_back(road.Selected());
    return out;
}

/// Find Previous (Shift+F3) in the selection from its end until nothing more is found.
CMatches FindPreviousRoad(const CAsk& ask)
{
    CRoad road(ask);
    road.RangeWithCaretAt(ask.b);
    CMatches out;
    const uint64_t flags = (ask.flags & ~ovFindNext) | ovFindReplaceSelOnly;
    for (int k = 0; k < MostSteps && road.pane.view.Find(ask.find.c_str(), flags) == 0; ++k)
        out.insert(out.begin(), road.Selected());
    return out;
}

/// The view's Count in the selection.
int64_t CountRoad(const CAsk& ask)
{
    CRoad road(ask);
    int64_t n = -1;
    const int32_t status =
        road.pane.view.Count(ask.find.c_str(), ask.flags | ovFindNext | ovFindReplaceSelOnly, &n, nullptr);
    return status == 0 || status == NotFound ? n : -1;
}

/// The find bar's Count: the paged match search over the selection's range.
CMatches BarCountRoad(const CAsk& ask)
{
    CRoad road(ask);
    // As the bar's Count takes them: each selection of a multi-selection, a box as one range.
    std::vector<CFindMatchesRange> ranges{{ask.a, ask.b, uint8_t(ask.box)}};
    for (const auto& [from, to] : ask.others)
        ranges.push_back({from, to, 0});
    std::sort(ranges.begin(), ranges.end(), [](const CFindMatchesRange& x, const CFindMatchesRange& y) {
        return x.m_ptStart.y < y.m_ptStart.y || (x.m_ptStart.y == y.m_ptStart.y && x.m_ptStart.x < y.m_ptStart.x);
    });
    CFindMatchesResult page;
    CMatches out;
    if (road.doc.FindMatchesPage(ask.find.c_str(), ask.flags | ovFindNext, &ranges, nullptr, 1000, 100, page,
                                 nullptr) != 0)
        return {{-1, -1, -1}};
    for (const CFindMatchesItem& item : page.m_items)
        out.push_back({int(item.m_ptStart.y), int(item.m_ptStart.x), int(item.m_ptEnd.x)});
    return out;
}

/// Select All in the selection: the selections it leaves, top first.
CMatches SelectAllRoad(const CAsk& ask)
{
    CRoad road(ask);
    int64_t n = 0;
    road.pane.view.SelectAllFound(ask.find.c_str(), ask.flags | ovFindNext | ovFindReplaceSelOnly | ovFindSelectAll,
                                  &n, nullptr);
    CMatches out;
    if (const std::vector<CSel>* sels = road.pane.data().m_pSelArray)
        for (const CSel& s : *sels)
            out.insert(out.begin(), CMatch{int(s.m_nStartLine), s.m_nStartPos, s.m_nEndPos});
    return out;
}

/// The lines with every match replaced by "#".
std::vector<std::u16string> Replaced(std::vector<std::u16string> lines, const CMatches& ms)
{
    for (auto m = ms.rbegin(); m != ms.rend(); ++m)
        lines[size_t(m->y)].replace(size_t(m->s), size_t(m->e - m->s), u"#");
    return lines;
}

/// Replace All in the selection: the lines after it and the count it reports.
std::pair<std::vector<std::u16string>, int64_t> ReplaceAllRoad(const CAsk& ask)
{
    CRoad road(ask);
    int64_t n = 0;
    road.pane.view.ReplaceAll(ask.find.c_str(), u"#", ask.flags | ovFindNext | ovFindReplaceSelOnly, &n);
    return {road.Lines(), n};
}

/// Replace step by step in the selection: Find Next from the selection's start selects the
/// first match, each Replace replaces the selected match and selects the next.
std::pair<std::vector<std::u16string>, int64_t> ReplaceStepsRoad(const CAsk& ask)
{
    CRoad road(ask);
    road.RangeWithCaretAt(ask.a);
    const uint64_t flags = ask.flags | ovFindNext | ovFindReplaceSelOnly;
    int64_t n = 0;
    if (road.pane.view.Find(ask.find.c_str(), flags) == 0) {
        while (n < MostSteps && road.pane.view.Replace(ask.find.c_str(), u"#", flags) == 0)
            ++n;
    }
    return {road.Lines(), n};
}

/// Every road against the expected matches (Find Previous only when asked).
void ExpectRoads(const CAsk& ask, const CMatches& expected, bool backward)
{
    EXPECT_EQ(Text(FindNextRoad(ask, false)), Text(expected)) << "Find Next in the selection";
    if (backward) {
        EXPECT_EQ(Text(FindPreviousRoad(ask)), Text(expected)) << "Find Previous in the selection";
    }
    EXPECT_EQ(CountRoad(ask), int64_t(expected.size())) << "Count";
    EXPECT_EQ(Text(BarCountRoad(ask)), Text(expected)) << "the find bar's Count";
    EXPECT_EQ(Text(SelectAllRoad(ask)), Text(expected)) << "Select All";
    const std::vector<std::u16string> after = Replaced(ask.lines, expected);
    const auto all = ReplaceAllRoad(ask);
    EXPECT_EQ(all.first, after) << "Replace All in the selection";
    EXPECT_EQ(all.second, int64_t(expected.size())) << "Replace All's count";
    const auto steps = ReplaceStepsRoad(ask);
    EXPECT_EQ(steps.first, after) << "Replace step by step";
    EXPECT_EQ(steps.second, int64_t(expected.size())) << "Replace steps";
}

TEST(FindInSelectionRoads, EveryRoadReadsTheLineAroundTheSelectionAlike)
{
    struct CCase {
        const char* name;
        CAsk ask;
        CMatches expected;
        const char16_t* item = nullptr;
        const char16_t* treatAs = nullptr;
        uint32_t treatment = 0;
        int edits = 0;
    };
    const char16_t* const pair = u"\U0001F600";
    const CCase cases[] = {
        {"whole word: a letter before the selection", {{u"xfoo foo"}, {1, 0}, {8, 0}, u"foo", Word | Case}, {{0, 5, 8}}},
        {"whole word: a letter after the selection", {{u"foo foox"}, {0, 0}, {7, 0}, u"foo", Word | Case}, {{0, 0, 3}}},
        {"whole word: a space before the selection", {{u"a foo"}, {2, 0}, {5, 0}, u"foo", Word}, {{0, 2, 5}}},
        {"whole word: over two lines", {{u"xfoo", u"foo foox"}, {1, 0}, {7, 1}, u"foo", Word | Case}, {{1, 0, 3}}},
        {"whole word: letters before a box", {{u"xfoo foo", u"afoo foo"}, {1, 0}, {8, 1}, u"foo", Word | Case, true},
         {{0, 5, 8}, {1, 5, 8}}},
        {"whole word: two selections of one line", {{u"xfoo foo"}, {5, 0}, {8, 0}, u"foo", Word | Case, false,
                                                   {{{1, 0}, {4, 0}}}},
         {{0, 5, 8}}},
        {"fuzzy whole word: letters before a box", {{u"xfoo foo", u"afoo foo"}, {1, 0}, {8, 1}, u"foo",
                                                    Fuzzy | Word | Case, true},
         {{0, 5, 8}, {1, 5, 8}}},
        {"look-behind sees the letter before", {{u"abab"}, {1, 0}, {4, 0}, u"(?<=a)b", Regex | Case},
         {{0, 1, 2}, {0, 3, 4}}},
        {"\\b sees the letter before", {{u"xfoo foo"}, {1, 0}, {8, 0}, u"\\bfoo", Regex | Case}, {{0, 5, 8}}},
        {"\\b sees the letter after", {{u"foo foox"}, {0, 0}, {7, 0}, u"foo\\b", Regex | Case}, {{0, 0, 3}}},
        {"\\B sees the letter before", {{u"xa a xa"}, {1, 0}, {7, 0}, u"\\Ba", Regex | Case}, {{0, 1, 2}, {0, 6, 7}}},
        {"\\b over a word's inside", {{u"ba a"}, {0, 0}, {4, 0}, u"\\ba", Regex | Case}, {{0, 3, 4}}},
        {"look-ahead sees the letter after", {{u"ab ab"}, {0, 0}, {4, 0}, u"a(?=b)", Regex | Case},
         {{0, 0, 1}, {0, 3, 4}}},
        {"^ is no line start at the selection's start", {{u"xfoo"}, {1, 0}, {4, 0}, u"^foo", Regex | Case}, {}},
        {"$ is no line end at the selection's end", {{u"foo foox"}, {0, 0}, {7, 0}, u"foo$", Regex | Case}, {}},
        {"fuzzy whole word: a letter before", {{u"xfoo foo"}, {1, 0}, {8, 0}, u"foo", Fuzzy | Word | Case},
         {{0, 5, 8}}},
        {"fuzzy whole word: a letter after", {{u"foo foox"}, {0, 0}, {7, 0}, u"foo", Fuzzy | Word | Case},
         {{0, 0, 3}}},
        {"fuzzy: an item over several characters the start cuts", {{u"x(c)c c"}, {2, 0}, {7, 0}, u"c", Fuzzy | Case},
         {{0, 4, 5}, {0, 6, 7}}, u"(c)", u"\u00A9"},
        {"fuzzy: an item over several characters the end cuts", {{u"c (c)"}, {0, 0}, {3, 0}, u"(", Fuzzy | Case}, {},
         u"(c)", u"\u00A9"},
        {"fuzzy: the mark an item treated as nothing leaves at the start", {{u"aq\u0301a"}, {2, 0}, {4, 0}, u"\u0301",
                                                                           Fuzzy | Case},
         {}, u"q", u"", 0x1},
        {"fuzzy: an item treated as a mark at the start", {{u"bxa x"}, {1, 0}, {5, 0}, u"x", Fuzzy | Case}, {}, u"x",
         u"\u0301", 0x1},
        {"fuzzy: an item longer treated than the selection", {{u"a\u00DF b\u00DF"}, {1, 0}, {5, 0}, u"ss",
                                                             Fuzzy | Case},
         {{0, 1, 2}, {0, 4, 5}}, u"\u00DF", u"ss"},
        {"a selection beginning inside a surrogate pair", {{std::u16string(pair) + pair}, {1, 0}, {4, 0}, pair, Case},
         {{0, 2, 4}}},
        {"fuzzy: a selection beginning inside a surrogate pair", {{std::u16string(pair) + pair}, {1, 0}, {4, 0}, pair,
                                                                  Fuzzy | Case},
         {{0, 2, 4}}},
        {"regular expression: a selection beginning inside a surrogate pair",
         {{std::u16string(pair) + pair}, {1, 0}, {4, 0}, pair, Regex | Case},
         {{0, 2, 4}}},
        // A treatment that may make a text longer than it went in: the selection shorter
        // than the find text is treated and its match found on every road; one that never
        // lengthens rules the short selection out by its length, as its treated form is
        // shorter still.
        {"fuzzy, marks ignored: a Hangul syllable decomposes longer than the selection",
         {{u"x \uAC01"}, {2, 0}, {3, 0}, u"\uAC01", Fuzzy | Case}, {{0, 2, 3}}, nullptr, nullptr, 0x1},
        {"fuzzy, width ignored: a voiced katakana is split longer than the selection",
         {{u"x \u30AC"}, {2, 0}, {3, 0}, u"\u30AC", Fuzzy | Case}, {{0, 2, 3}}, nullptr, nullptr, 0x2},
        {"fuzzy: an item treated no longer than it goes in", {{u"a\u00DFb"}, {1, 0}, {2, 0}, u"ss", Fuzzy | Case},
         {}, u"\u00DF", u"s"},
        {"fuzzy, kana folded: a selection shorter than the find text", {{u"x\u3042\u3042"}, {1, 0}, {2, 0},
                                                                      u"\u30A2\u30A2", Fuzzy | Case},
         {}, nullptr, nullptr, 0x4},
        // A match beginning at the selection's end runs past it: the search goes on below.
        {"regular expression: Find Previous in a selection ending before a match's end",
         {{u"bb"}, {0, 0}, {1, 0}, u"[ab]", Regex | Case}, {{0, 0, 1}}},
        // An exact match just before the selection ends a backward walk at once; the walk
        // stops at the selection's start and keeps the best start inside it.
        {"fuzzy with an edit: a run of matching starts crossing the selection's start",
         {{u"abcdz"}, {1, 0}, {5, 0}, u"abcd", Fuzzy | Case}, {{0, 1, 4}}, nullptr, nullptr, 0, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyScope fuzzy(c.item, c.treatAs, c.treatment, c.edits);
        // Find Previous begins its backward searches a find text's length before the caret:
        // a match shorter than its find text (an item treated longer) is not reached from
        // just after it (the rule of Find Previous everywhere, not of selections).
        const bool backward = c.item == nullptr || std::u16string_view(c.treatAs).size() <= 1;
        ExpectRoads(c.ask, c.expected, backward);
    }
}

TEST(FindInSelectionRoads, FindPreviousOfARegularExpressionPassesOverEveryMatchEndingWhereTheSelectionEnds)
{
    // Find Previous in a selection from a selected match: no match ending where the selected
    // one ends is found again, also not one beginning before it; a match ending before it is.
    struct CCase {
        const char* name;
        std::u16string line, find;
        int selStart, selEnd;
        CMatches expected;  // what Find Previous selects (none: it finds nothing)
    };
    const CCase cases[] = {
        {"a*b over aab, the whole match selected", u"aab", u"a*b", 0, 3, {}},
        {"a*b over aab, its last start selected", u"aab", u"a*b", 2, 3, {}},
        // The match beginning highest before the selected one's end: "b" of "ab".
        {"a*b over ab aab, a match ending before", u"ab aab", u"a*b", 3, 6, {{0, 1, 2}}},
        {"a one-unit match before the selected one", u"abab", u"b", 3, 4, {{0, 1, 2}}},
        // The selected match is decided in its line: \B and a look-behind hold there.
        {"\\Ba over abaa, the last a selected", u"abaa", u"\\Ba", 3, 4, {{0, 2, 3}}},
        {"\\Ba over abaa, the a after b selected", u"abaa", u"\\Ba", 2, 3, {}},
        {"(?<=a)a over aaa, the last a selected", u"aaa", u"(?<=a)a", 2, 3, {{0, 1, 2}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CAsk ask{{c.line}, {0, 0}, {uint32_t(c.line.size()), 0}, c.find, Regex | Case};
        CRoad road(ask);
        road.pane.view.CopySelToSearchSel();
        CViewData& d = road.pane.data();
        d.m_ptSelStart = {uint32_t(c.selStart), 0};
        d.m_ptSelEnd = {uint32_t(c.selEnd), 0};
        d.m_bSel = 1;
        road.pane.view.SetLogicalCaretData(d.m_ptSelEnd, false);
        const int32_t status = road.pane.view.Find(c.find.c_str(), (ask.flags & ~ovFindNext) | ovFindReplaceSelOnly);
        EXPECT_EQ(Text(status == 0 ? CMatches{road.Selected()} : CMatches{}), Text(c.expected));
    }
    // A refused match beginning inside the search range, not at its end, is passed over too:
    // a|b\w in "abx" searched in [0, 2) refuses "bx" (it runs past 2) and finds "a", as
    // Find Next does.
    const CAsk ask{{u"abx"}, {0, 0}, {2, 0}, u"a|b\\w", Regex | Case};
    EXPECT_EQ(Text(FindNextRoad(ask, false)), Text({{0, 0, 1}})) << "Find Next";
    CRoad road(ask);
    road.RangeWithCaretAt(ask.b);
    const int32_t status = road.pane.view.Find(ask.find.c_str(), (ask.flags & ~ovFindNext) | ovFindReplaceSelOnly);
    EXPECT_EQ(Text(status == 0 ? CMatches{road.Selected()} : CMatches{}), Text({{0, 0, 1}})) << "Find Previous";
}

/// A replacement script for the tests: "fail" fails, any other expression answers the
/// character index it was given; every call is counted.
int s_nScriptCalls = 0;
int IndexScript(const char16_t* expression, int32_t index, int64_t, int32_t, bool, std::u16string& result, void*)
{
    ++s_nScriptCalls;
    if (std::u16string_view(expression) == u"fail")
        return 0;
    for (const char c : std::to_string(index))
        result += char16_t(c);
    return 1;
}

TEST(FindInSelectionRoads, ReplaceRunsAScriptTemplateOnceOnTheSelectedMatch)
{
    // Replace on a selected match with a script template: the script runs once; its index is
    // the match's start in its line (as Replace All gives it), not the caret at its end; a
    // script that fails ends the step with nothing replaced and no second run.
    struct CCase {
        const char* name;
        std::u16string line, find, templ;
        uint64_t flags;
        int selStart, selEnd;
        std::u16string after;  // the line after Replace
        int calls;             // the script's runs
    };
    const CCase cases[] = {
        {"an expression, the index is the start", u"xxab ab", u"ab", u"\\Jidx", Regex | Case, 2, 4, u"xx2 ab", 1},
        {"\\b needs the line: the start again", u"ab ab", u"\\bab", u"\\Jidx", Regex | Case, 3, 5, u"ab 3", 1},
        {"a failing script: nothing replaced, one run", u"xxab ab", u"ab", u"\\Jfail", Regex | Case, 2, 4,
         u"xxab ab", 1},
        {"a failing script, \\b: one run", u"ab ab", u"\\bab", u"\\Jfail", Regex | Case, 3, 5, u"ab ab", 1},
    };
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = &IndexScript;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_nScriptCalls = 0;
        const CAsk ask{{c.line}, {uint32_t(c.selStart), 0}, {uint32_t(c.selEnd), 0}, c.find, c.flags};
        CRoad road(ask);
        road.doc.m_bReplaceScriptAllowed = true;
        road.pane.view.Replace(c.find.c_str(), c.templ.c_str(), c.flags | ovFindNext | ovFindReplaceQuiet);
        EXPECT_EQ(road.Lines(), std::vector<std::u16string>{c.after});
        EXPECT_EQ(s_nScriptCalls, c.calls);
    }
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

TEST(FindInSelectionRoads, TheSelectedMatchIsDecidedInItsLine)
{
    // The selection is the match found last when the scan, reading the line around it,
    // finds exactly it: Replace replaces it then (and only then), Find Previous over the
    // document from it steps to the match before, and Shift+F3 walks every match once.
    struct CCase {
        const char* name;
        std::u16string line, find;
        uint64_t flags;
        int selStart, selEnd;
        std::u16string replaced;  // the line after Replace (the selection when it is the match,
                                  // else the next match)
        CMatches previous;        // Find Previous from the selection, then on until none
    };
    const CCase cases[] = {
        {"\\Ba: the selected a after a", u"abaa", u"\\Ba", Regex | Case, 3, 4, u"aba#", {{0, 2, 3}}},
        {"\\ba: an a inside a word", u"ba a", u"\\ba", Regex | Case, 1, 2, u"ba #", {}},
        {"look-behind: the selected b after a", u"abab", u"(?<=a)b", Regex | Case, 3, 4, u"aba#", {{0, 1, 2}}},
        {"whole word: foo inside a word", u"xfoo foo", u"foo", Word | Case, 1, 4, u"xfoo #", {}},
        {"whole word: foo as a word", u"foo foo", u"foo", Word | Case, 4, 7, u"foo #", {{0, 0, 3}}},
        {"fuzzy whole word: foo inside a word", u"xfoo foo", u"foo", Fuzzy | Word | Case, 1, 4, u"xfoo #", {}},
        {"fuzzy whole word: foo as a word", u"foo foo", u"foo", Fuzzy | Word | Case, 4, 7, u"foo #", {{0, 0, 3}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyScope fuzzy(nullptr, nullptr, 0);
        const CAsk ask{{c.line}, {uint32_t(c.selStart), 0}, {uint32_t(c.selEnd), 0}, c.find, c.flags};
        {
            CRoad road(ask);
            road.pane.view.Replace(c.find.c_str(), u"#", c.flags | ovFindNext);
            EXPECT_EQ(road.Lines(), std::vector<std::u16string>{c.replaced}) << "Replace";
        }
        CRoad road(ask);
        CMatches walked;
        for (int k = 0; k < MostSteps && road.pane.view.Find(c.find.c_str(), c.flags & ~ovFindNext) == 0; ++k)
            walked.push_back(road.Selected());
        EXPECT_EQ(Text(walked), Text(c.previous)) << "Find Previous";
    }
    // Shift+F3 from the end of "abaa" with \Ba: the two matches, each once.
    const CAsk ask{{u"abaa"}, {4, 0}, {4, 0}, u"\\Ba", Regex | Case};
    CRoad road(ask);
    road.pane.data().m_bSel = 0;
    CMatches walked;
    for (int k = 0; k < MostSteps && road.pane.view.Find(ask.find.c_str(), ask.flags) == 0; ++k)
        walked.push_back(road.Selected());
    EXPECT_EQ(Text(walked), Text({{0, 3, 4}, {0, 2, 3}}));
}

/// Seeded lines of a few letters, spaces, a sharp s, "(c)", a mark, a surrogate pair.
std::u16string RandomLine(std::mt19937& rng)
{
    static const std::u16string pieces[] = {u"a", u"b", u"a", u"b", u" ", u"x", u"\u00DF", u"(c)", u"q\u0301",
                                            u"\U0001F600", u"ab", u"ba"};
    std::uniform_int_distribution<int> count(0, 7), piece(0, int(std::size(pieces)) - 1);
    std::u16string line;
    for (int n = count(rng); n > 0; --n)
        line += pieces[piece(rng)];
    return line;
}

/// True when a proper start of the text is also its end ("aa", "aba"): its matches may
/// overlap, and a backward walk then meets other ones than a forward walk.
bool SelfOverlapping(const std::u16string& t)
{
    for (size_t k = 1; k < t.size(); ++k)
        if (t.compare(0, k, t, t.size() - k, k) == 0)
            return true;
    return false;
}

TEST(FindInSelectionRoads, SeededRoadsAgreeOnRandomTextsAndSelections)
{
    static const std::u16string texts[] = {u"a", u"b", u"ab", u"ba", u"a b", u"ss", u"(", u"c", u"\u0301",
                                           u"\U0001F600", u"aa", u"x"};
    static const std::u16string patterns[] = {u"(?<=a)b", u"\\bb", u"b\\b", u"a(?=b)", u"[ab]", u"(?<!x)a", u"\\Ba",
                                              u"ab|ba", u"\\bab\\b"};
    int compared = 0, backward = 0, backwardKinds = 0, backwardEdits = 0, backwardContext = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        CAsk ask;
        for (int n = pick(1, 3); n > 0; --n)
            ask.lines.push_back(RandomLine(rng));
        // A selection from any unit to any later one (inside a pair too).
        auto place = [&] {
            const int y = pick(0, int(ask.lines.size()) - 1);
            return CPointU{pick(0, int(ask.lines[size_t(y)].size())), y};
        };
        CPointU a = place(), b = place();
        if (b.y < a.y || (b.y == a.y && b.x < a.x))
            std::swap(a, b);
        if (a.x == b.x && a.y == b.y)
            continue;
        ask.a = a;
        ask.b = b;
        const int kind = pick(0, 3);  // plain, whole word, regular expression, fuzzy
        ask.flags = pick(0, 1) ? Case : 0;
        ask.find = texts[size_t(pick(0, int(std::size(texts)) - 1))];
        if (kind == 1)
            ask.flags |= Word;
        if (kind == 2) {
            ask.flags |= Regex;
            ask.find = patterns[size_t(pick(0, int(std::size(patterns)) - 1))];
        }
        const bool fuzzy = kind == 3;
        if (fuzzy)
            ask.flags |= Fuzzy | (pick(0, 1) ? Word : 0);
        const int item = fuzzy ? pick(0, 3) : 0;
        const char16_t* items[] = {nullptr, u"\u00DF", u"(c)", u"q"};
        const char16_t* treated[] = {nullptr, u"ss", u"\u00A9", u""};
        const CFuzzyScope scope(items[item], treated[item], item == 3 ? 0x1 : 0, fuzzy ? pick(0, 1) : 0,
                                fuzzy ? 50 : 0);
        SCOPED_TRACE(std::string("kind ") + std::to_string(kind) + " item " + std::to_string(item));
        // The matches of the view's Select All are the reference the other roads meet.
        const CMatches expected = SelectAllRoad(ask);
        ++compared;
        EXPECT_EQ(Text(FindNextRoad(ask, true)), Text(expected)) << "Find Next in the selection";
        EXPECT_EQ(CountRoad(ask), int64_t(expected.size())) << "Count";
        EXPECT_EQ(Text(BarCountRoad(ask)), Text(expected)) << "the find bar's Count";
        const std::vector<std::u16string> after = Replaced(ask.lines, expected);
        const auto all = ReplaceAllRoad(ask);
        EXPECT_EQ(all.first, after) << "Replace All in the selection";
        EXPECT_EQ(all.second, int64_t(expected.size())) << "Replace All's count";
        // Find Previous meets the same matches where its walk back is defined alike: a find
        // text that cannot overlap itself, for plain text, whole words, fuzzy finds with no
        // edit or one, and regular expressions (also those whose match depends on the text
        // around it: \b, \B, a look-around). Left out: a fuzzy find with a match shorter
        // than the find text (an edit, an item treated longer): Find Previous begins its walk
        // back a find text's length before the caret, so it does not reach such a match from
        // just after it.
        const bool context = kind == 2 && (ask.find.find(u'\\') != std::u16string::npos ||
                                           ask.find.find(u"(?") != std::u16string::npos);
        const bool shorter = fuzzy && std::any_of(expected.begin(), expected.end(), [&](const CMatch& m) {
                                 return m.e - m.s < int(ask.find.size());
                             });
        if (!expected.empty() && !SelfOverlapping(ask.find) && !shorter) {
            ++backward;
            backwardContext += context;
            backwardKinds |= 1 << kind;
            backwardEdits += fuzzy && g_HostFuzzy.m_nMaxEditDist > 0;
            EXPECT_EQ(Text(FindPreviousRoad(ask)), Text(expected)) << "Find Previous in the selection";
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(compared, 400);
    EXPECT_GT(backward, 20);
    EXPECT_EQ(backwardKinds, 0xf) << "Find Previous compared for every kind";
    EXPECT_GT(backwardEdits, 5) << "and for fuzzy finds with an edit";
    EXPECT_GT(backwardContext, 10) << "and for expressions reading the text around a match";
}

}  // namespace

namespace {

// A plain find text over a line break matched as whole words: Replace All, in the whole
// document and in a selection, replaces what Count and Find Next find there, no more (the
// line pieces compared alone would take "a" at the end of "xa" for a whole word), with case
// or without, typed with a line break or as an escape.
TEST(FindInSelectionRoads, WholeWordsOverALineBreakAreReplacedAsTheyAreFound)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        std::vector<std::u16string> replaced;  // the lines after Replace All ("#" for a match)
    };
    const CCase cases[] = {
        {"inside a word before the break", {u"xa", u"b y", u"z"}, {u"xa", u"b y", u"z"}},
        {"inside a word after the break", {u"x a", u"by", u"z"}, {u"x a", u"by", u"z"}},
        {"whole words on both sides", {u"x a", u"b y", u"z"}, {u"x # y", u"z"}},
        {"two matches, one a whole word", {u"a", u"b a", u"bc"}, {u"# a", u"bc"}},
    };
    const uint64_t flagSets[] = {Word, Word | Case, Word | ovFindReplaceEscSeq};
    for (const CCase& c : cases)
        for (const uint64_t flags : flagSets)
            for (const bool inSelection : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << ", flags " << flags
                                                << (inSelection ? ", in a selection" : ", the whole document"));
                const char16_t* find = (flags & ovFindReplaceEscSeq) ? u"a\\nb" : u"a\nb";
                const int64_t expected = int64_t(c.lines.size() - c.replaced.size());
                CAsk ask{c.lines, {0, 0}, {1, int32_t(c.lines.size() - 1)}, find, flags};
                CRoad road(ask);
                int64_t counted = -1, replaced = -1;
                uint64_t roadFlags = flags | ovFindNext | (inSelection ? ovFindReplaceSelOnly : 0);
                if (!inSelection)
                    road.pane.view.EditDeselect();
                road.pane.view.Count(find, roadFlags, &counted, nullptr);
                EXPECT_EQ(counted, expected) << "Count";
                if (inSelection) {
                    EXPECT_EQ(int64_t(FindNextRoad(ask, false).size()), expected) << "Find Next in the selection";
                }
                road.pane.view.ReplaceAll(find, u"#", roadFlags, &replaced);
                EXPECT_EQ(replaced, expected) << "Replace All's count";
                EXPECT_EQ(road.Lines(), c.replaced) << "Replace All";
            }
}

}  // namespace
