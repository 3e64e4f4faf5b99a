// The filter highlight and the filter match lists: which items take part, scopes (cells,
// unit ranges, the last units of a line), whole-string items, regular expressions at the
// ends of their scope, number ranges read past the visible part but never past the line,
// fuzzy items under the fuzzy settings, the multi-string lists, and the order of a list;
// a seeded model check against a brute-force reference in memory and read from a file;
// and highlighting while another thread runs and clears filters.

#include "tests/document/filter/filter_hilite_support.h"

#include "core/document/colour/colour_state.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "tests/support/document/doc_storage.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace filterhl;

/// Restores the process's fuzzy settings after a test changed them.
class CFuzzySettings {
public:
    // g_HostFuzzy is one object for the whole process, so a changed setting would reach the tests
    // that run afterwards. The copy is taken here, which means the guard must be declared before
    // the first change; the destructor puts it back even when an ASSERT returns from the test
    // early.
    CFuzzySettings() : m_saved(g_HostFuzzy) {}
    ~CFuzzySettings() { g_HostFuzzy = m_saved; }

private:
    CFuzzyCore m_saved;
};

// One row of the table below. The string colours holds one character per unit of line, so both
// have the same length. The field to is the visible end handed to Hilite, where -1 means the whole
// line; colours still covers the units behind it.
struct CHiliteCase {
    const char* name;
    std::vector<CFilterDlgItem> conds;
    std::u16string line;
    std::string colours;
    int32_t to = -1;
};

TEST(FilterHilite, ColoursWhatTheTakingPartItemsMatch)
{
    CCommaMode comma;
    // Many rows add an expression that matches nothing in the line: it leaves the colours alone
    // but keeps the run from building the multi-string lists, so the walk over the items is
    // tested. A scope limits where a match may start: with units 1 to 3 of "abababab", the "ab" at
    // 2 is coloured whole although it ends at 4. Expressions see the scope as their subject, so
    // "^c|e$" over "cde" at 2 colours units 2 and 4. With the visible end at 3, "150" at 2 must
    // still be read whole, since "1" alone lies outside [100,200].
    const CHiliteCase cases[] = {
        {"plain_ignoring_case", {Cond(u"ab"), Cond(u"q", ovFindLogicalOr | ovFindReplaceOnlyWord)}, u"xAbab q", ".####.#"},
        {"negative_item_not_coloured", {Cond(u"ab"), Cond(u"zz", ovFindNegative)}, u"ab zq", "##..."},
        {"whole_string_coloured_like_plain", {Cond(u"abc", ovFindWholeString), Cond(u"x", ovFindReplaceRegExp)},
         u"abcd abc", "###..###"},
        {"whole_words", {Cond(u"foo", ovFindReplaceOnlyWord), Cond(u"z", ovFindReplaceRegExp)}, u"food (foo) foo_x",
         "......###..###.."},
        {"match_case", {Cond(u"Ab", ovFindReplaceCase), Cond(u"#", ovFindReplaceRegExp)}, u"ab Ab", "...##"},
        {"escape_sequence", {Cond(u"a\\tb", ovFindReplaceEscSeq), Cond(u"#", ovFindReplaceRegExp)}, u"xa\tb", ".###"},
        {"last_three_units", {Cond(u"a", 0, -2, -1, 3), Cond(u"#", ovFindReplaceRegExp)}, u"abcaa", "...##"},
        {"last_three_units_of_a_short_line", {Cond(u"a", 0, -2, -1, 3), Cond(u"#", ovFindReplaceRegExp)}, u"aa",
         "##"},
        {"unit_range_takes_starts_inside_it", {Cond(u"ab", 0, -2, 1, 3), Cond(u"#", ovFindReplaceRegExp)}, u"abababab",
         "..##...."},
        {"regex_anchors_at_the_scope_ends", {Cond(u"^c|e$", ovFindReplaceRegExp, -2, 2, 5)}, u"abcdecde",
         "..#.#..."},
        {"regex_empty_first_match_colours_nothing", {Cond(u"x*", ovFindReplaceRegExp)}, u"abxx", "...."},
        {"regex_searches_past_the_visible_part", {Cond(u"b+", ovFindReplaceRegExp)}, u"abbbb", ".####", 2},
        {"number_read_past_the_visible_part", {Cond(u"[100,200]", ovExFindNumberRange)}, u"x 150 250", "..###....",
         3},
        {"number_in_a_line_that_ends_early", {Cond(u"[10,20]", ovExFindNumberRange)}, u"x 15", "..##", 2},
        {"number_out_of_range", {Cond(u"[10,20]", ovExFindNumberRange)}, u"x 25 12", ".....##"},
        {"overlapping_items_both_coloured", {Cond(u"abc"), Cond(u"cd")}, u"abcd", "####"},
    };
    for (const CHiliteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The document holds the line so that the run has something to filter, but the colours are
        // computed from the text passed in. A line that the added expression hides is therefore
        // coloured all the same.
        CFilteredDoc d({c.line});
        ASSERT_EQ(d.Filter(c.conds), 0);
        EXPECT_EQ(d.Colours(c.line, 0, c.to), c.colours);
    }
}

TEST(FilterHilite, AColumnItemColoursItsCellOnlyAndNothingOnAShortLine)
{
    CCommaMode comma;
    CFilteredDoc d({u"ab,ab,ab", u"ab"});
    // Set before the run, because a column condition needs a mode that splits the line into cells.
    d.doc.m_nCsvMode = comma.m_nMode;
    // Columns count from 0, so column 1 is the second cell, units 3 and 4 of "ab,ab,ab". The
    // whole-word "b" adds no colour, because each "b" there follows an "a"; a coloured unit 1 or 7
    // would show that the word rule or the cell scope had failed.
    ASSERT_EQ(d.Filter({Cond(u"ab", 0, 1), Cond(u"b", ovFindLogicalOr | ovFindReplaceOnlyWord)}), 0);
    EXPECT_EQ(d.Colours(u"ab,ab,ab"), "...##...");
    EXPECT_EQ(d.Colours(u"ab"), "..") << "no second cell";
    EXPECT_EQ(Matches(d.doc, u"ab,ab,ab", true), (CPairs{{3, 2}}));
}

TEST(FilterHilite, NothingWithTheFilterOffOrWithoutConditions)
{
    CFilteredDoc d({u"abc"});
    ASSERT_EQ(d.Filter({Cond(u"b", ovFindReplaceRegExp)}), 0);
    EXPECT_EQ(d.Colours(u"abc"), ".#.");
    EXPECT_TRUE(d.doc.FilterHiliteNeedsLength());
    // The switch leaves conditions and compiled items in place, which is why setting it back to 0
    // is enough to go on without a new run.
    d.doc.m_bFilterOff = 1;
    EXPECT_EQ(d.Colours(u"abc"), "...");
    EXPECT_FALSE(d.doc.FilterHiliteNeedsLength());
    d.doc.m_bFilterOff = 0;
    // Empties the conditions but not m_aFilterItem, which the last run compiled. Colouring stops
    // without conditions, whereas the match list goes on working from the items.
    d.doc.m_Filter.m_aFilter.clear();
    EXPECT_EQ(d.Colours(u"abc"), "...");
    EXPECT_FALSE(d.doc.FilterHiliteNeedsLength());
    EXPECT_EQ(Matches(d.doc, u"abc", true), (CPairs{{1, 1}})) << "the list reads the compiled items";
}

TEST(FilterHilite, ARegexThatNoLongerCompilesColoursNothingAndFailsTheList)
{
    CFilteredDoc d({u"abc"});
    // The plain second item shows that a failing expression takes away its own matches and no
    // others: "c" at unit 2 must still be coloured and listed.
    ASSERT_EQ(d.Filter({Cond(u"b", ovFindReplaceRegExp), Cond(u"c", ovFindLogicalOr)}), 0);
    // The host's settings changed since the run: the compiled text no longer compiles.
    CFilterItem& item = d.doc.m_Filter.m_aFilterItem[0];
    // The item keeps a bare pointer to its text and does not own it. Static storage keeps the text
    // alive for as long as the item can point to it.
    static const char16_t broken[] = u"(b";
    item.m_pszFind = broken;
    // Taken after the run and before the first colouring, so the comparison at the end covers both
    // attempts to compile the broken text, the one for the colours and the one for the list.
    const int64_t live = LiveRegexCount();
    EXPECT_EQ(d.Colours(u"abc"), "..#");
    bool applied = true;
    EXPECT_EQ(Matches(d.doc, u"abc", true, &applied), (CPairs{{2, 1}}));
    // The list still holds the other item's match, so a caller learns of the failure from the
    // returned flag and not from an empty list.
    EXPECT_FALSE(applied);
    EXPECT_EQ(LiveRegexCount(), live) << "every expression made is freed";
}

/// The filter colour at each position of [first, end) of a long line coloured through the
/// document's colour cache ('#' the filter colour, '.' another).
std::string CachedColours(CFilteredDoc& d, const std::u16string& line, int32_t first, int32_t end)
{
    CColorArrayInfo info;
    // The cache key is asked of the document at each call, after whatever the test has just
    // changed. The arrays of info are not sized beforehand here, unlike in Hilite, which calls
    // CalcFilterHilite directly.
    d.doc.CalcColorPosCached(&info, line.c_str(), int32_t(line.size()), first, end, 0, 0, false, false, 0x010101, 0,
                             0, 0, d.doc.ColorCacheKeyOf(0));
    std::string out;
    // Entry 0 of the colour array belongs to the unit at first, not to the start of the line, so
    // the index runs over the window's length.
    for (int32_t i = 0; i < end - first; ++i)
        out += (info.m_adwColor[size_t(i)] & 0xFF) == ovColorFilter ? '#' : '.';
    return out;
}

TEST(FilterHilite, ALongLineCachedBeforeARunAClearOrASkipTakesTheNewColours)
{
    // A line this long is coloured through the cache, which no edit clears here.
    const int32_t at = 68000;
    std::u16string line(70000, u'x');
    // Five units give way to four, which leaves 69,999 units. The blank lies at 68,000 and "ab" at
    // 68,001 and 68,002.
    line.replace(size_t(at), 5, u" ab ");
    CFilteredDoc d({line});
    // A window of eight units from 67,998, which puts "ab" at its places 3 and 4: "...##...".
    const int32_t first = at - 2, end = at + 6;
    // This call is more than a check of the unfiltered colours: it has the line coloured once
    // before any filter exists, so that the next call would show stale colours if the run did not
    // make them out of date.
    EXPECT_EQ(CachedColours(d, line, first, end), "........");
    ASSERT_EQ(d.Filter({Cond(u"ab")}), 0);
    EXPECT_EQ(CachedColours(d, line, first, end), "...##...") << "after a run";
    d.doc.m_bFilterOff = 1;
    EXPECT_EQ(CachedColours(d, line, first, end), "........") << "the filter switched off";
    d.doc.m_bFilterOff = 0;
    EXPECT_EQ(CachedColours(d, line, first, end), "...##...") << "switched on again";
    d.doc.ClearFilterConditions(false);
    EXPECT_EQ(CachedColours(d, line, first, end), "........") << "after a clear";
    // The clear above left nothing compiled, so a new run is needed before the state can be held.
    ASSERT_EQ(d.Filter({Cond(u"ab")}), 0);
    {
        // A line coloured while a clear holds the compiled state is drawn without the
        // filter colours, and not kept so.
        const auto hold = d.doc.m_Filter.m_bFilterBusy.Wait();
        EXPECT_EQ(CachedColours(d, line, first, end), "........");
    }
    // The guard was released at the end of the block. If the plain colours drawn during the hold
    // had been kept, they would show up here.
    EXPECT_EQ(CachedColours(d, line, first, end), "...##...") << "after the hold";
}

// Each match resumes the search after the one before it, from the line's start: a window
// far along a line (a row of a wrapped line, a screen of a long line through the cache) shows
// the matches the whole line has there. In 9,001 units "A" and a "B", "aa" ignoring case
// pairs the units from the first on, so the last "A" is in no match.
TEST(FilterHilite, AWindowFarAlongALineShowsTheMatchesOfTheWholeLine)
{
    for (const int32_t length : {9001, 80001}) {
        const std::u16string line = std::u16string(size_t(length), u'A') + u"B";
        CFilteredDoc d({line});
        ASSERT_EQ(d.Filter({Cond(u"aa")}), 0);
        // The index of the last "A". Both lengths are odd, so this index is even and the pairs
        // from 0 on end just before it; with 9,001 units the last pair is 8,998 and 8,999, and
        // unit 9,000 stays free.
        const int32_t last = length - 1;
        // The distances 4,169, 40,001 and 3 start the window on an odd index, in the middle of a
        // pair. A search begun at such a start would pair the units the other way: from 8,997 it
        // would take 8,997 with 8,998 and 8,999 with 9,000, and the tail would read "###.". The
        // distance 4,168 starts on a pair for comparison.
        for (const int32_t first : {last - 2 * 2084 - 1, last - 2 * 2084, last - 40001, last - 3}) {
            // 40,001 units back lies before the start of the shorter line.
            if (first < 0)
                continue;
            SCOPED_TRACE(std::to_string(length) + " units from " + std::to_string(first));
            // Cuts out the last four units of the window, from last - 2 to the "B": the final
            // pair, the free "A" and the "B". This tail is the same for each start, however long
            // the window is.
            EXPECT_EQ(CachedColours(d, line, first, last + 2).substr(size_t(last - first - 2)), "##..");
        }
    }
}

TEST(FilterHilite, AKeptExpressionIsMadeAgainWhenTheHostRegexSettingsChange)
{
    const uint8_t savedEngine = g_HostSettings.m_nRegexEngine;
    const char16_t* savedAlnum = g_HostSettings.m_pszAlphanumericChars;
    CFilteredDoc d({u"abc"});
    ASSERT_EQ(d.Filter({Cond(u"b", ovFindReplaceRegExp)}), 0);
    // Changed after the run and before the first colouring, so the expression kept for the
    // highlight is first made under engine 2.
    g_HostSettings.m_nRegexEngine = 2;
    EXPECT_EQ(d.Colours(u"abc"), ".#.");
    ASSERT_EQ(d.doc.m_Filter.m_aHiliteRegex.size(), 1u);
    ASSERT_TRUE(d.doc.m_Filter.m_aHiliteRegex[0].m_pRegex);
    // The colours are ".#." under either engine and cannot tell them apart, so the test looks into
    // the kept expression itself.
    EXPECT_TRUE(d.doc.m_Filter.m_aHiliteRegex[0].m_pRegex->m_bPerl);
    // The pattern and its flags stay; only the host's default engine changes.
    g_HostSettings.m_nRegexEngine = 1;
    EXPECT_EQ(d.Colours(u"abc"), ".#.");
    ASSERT_TRUE(d.doc.m_Filter.m_aHiliteRegex[0].m_pRegex);
    EXPECT_FALSE(d.doc.m_Filter.m_aHiliteRegex[0].m_pRegex->m_bPerl) << "compiled under the new engine";
    // The engine stays at 1 in this step, so it is the changed word characters alone that must
    // cause the expression to be made again.
    g_HostSettings.m_pszAlphanumericChars = u"_$";
    EXPECT_EQ(d.Colours(u"abc"), ".#.");
    EXPECT_EQ(d.doc.m_Filter.m_aHiliteRegex[0].m_pRegex->m_u16.m_sAlnum, u"_$") << "the new word characters";
    // Both settings are shared by the whole process, so the saved values go back before the test
    // ends.
    g_HostSettings.m_nRegexEngine = savedEngine;
    g_HostSettings.m_pszAlphanumericChars = savedAlnum;
}

// The pairs are (offset, length) into line. The field all is the list with every match, and first
// the list with at most one match per item, or one in total when the run built the multi-string
// lists. The comparison is by vector, so the order counts as well.
struct CListCase {
    const char* name;
    std::vector<CFilterDlgItem> conds;
    std::u16string line;
    CPairs all, first;
};

TEST(FilterMatches, ListsEveryMatchOrTheFirstOfEachItem)
{
    CFuzzySettings keep;
    // Fixed values make the fuzzy rows independent of the settings the process starts with. At 75
    // percent the eight units of "abcdefgh" may differ by up to two edits.
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    g_HostFuzzy.m_CCArray.clear();
    // A match of one item moves that item's search behind it, so "aa" in "aaaa" gives 0 and 2 but
    // not 1. Matches of different items may overlap: "abc" and "bcd" in "abcd" are both listed. An
    // empty first match ends an expression's search, so "x*" lists nothing in "abxx" although "xx"
    // follows. The start of a range counts as a word start, so "foo" is found in "xfoo" when the
    // range begins at 1.
    const CListCase cases[] = {
        {"ignore_case_steps_over_each_match", {Cond(u"ab"), Cond(u"q", ovFindReplaceRegExp)}, u"xAbab",
         {{1, 2}, {3, 2}}, {{1, 2}}},
        {"matches_of_one_item_never_overlap", {Cond(u"aa"), Cond(u"q", ovFindReplaceRegExp)}, u"aaaa",
         {{0, 2}, {2, 2}}, {{0, 2}}},
        {"whole_string_equal_scope", {Cond(u"abc", ovFindWholeString), Cond(u"q", ovFindReplaceRegExp)}, u"abc",
         {{0, 3}}, {{0, 3}}},
        {"whole_string_longer_scope", {Cond(u"abc", ovFindWholeString), Cond(u"q", ovFindReplaceRegExp)}, u"abcd",
         {}, {}},
        {"whole_string_regex", {Cond(u"a.c", ovFindWholeString | ovFindReplaceRegExp)}, u"abc", {{0, 3}}, {{0, 3}}},
        {"whole_words_underscore_and_brackets", {Cond(u"foo", ovFindReplaceOnlyWord), Cond(u"q", ovFindReplaceRegExp)},
         u"foo_bar (foo) food", {{0, 3}, {9, 3}}, {{0, 3}}},
        {"whole_word_at_a_range_start", {Cond(u"foo", ovFindReplaceOnlyWord, -2, 1, -1), Cond(u"q", ovFindReplaceRegExp)},
         u"xfoo", {{1, 3}}, {{1, 3}}},
        {"overlapping_items_kept", {Cond(u"abc"), Cond(u"bcd", ovFindReplaceCase)}, u"abcd", {{0, 3}, {1, 3}},
         {{0, 3}, {1, 3}}},
        {"regex_empty_first_match_lists_nothing", {Cond(u"x*", ovFindReplaceRegExp)}, u"abxx", {}, {}},
        {"regex_matches", {Cond(u"b+", ovFindReplaceRegExp)}, u"abbcb", {{1, 2}, {4, 1}}, {{1, 2}}},
        {"number_range", {Cond(u"[1,20]", ovExFindNumberRange)}, u"x 5 30 12", {{2, 1}, {7, 2}}, {{2, 1}}},
        {"negative_not_listed", {Cond(u"a"), Cond(u"b", ovFindNegative)}, u"ab", {{0, 1}}, {{0, 1}}},
        {"fuzzy_approximate_at_the_scope_end", {Cond(u"abcdefgh", ovExFindFuzzy)}, u"xx abcdefgX", {{3, 7}},
         {{3, 7}}},
        {"fuzzy_whole_word_lists_nothing", {Cond(u"abcdefgh", ovExFindFuzzy | ovFindReplaceOnlyWord)}, u"abcdefgh",
         {}, {}},
        // One text alone is a multi-string list of one entry, found by the text search.
        {"one_text_ignoring_case", {Cond(u"ab")}, u"xAbab", {{1, 2}, {3, 2}}, {{1, 2}}},
        {"one_text_never_overlaps", {Cond(u"aa", ovFindReplaceCase)}, u"aaaaa", {{0, 2}, {2, 2}}, {{0, 2}}},
        {"one_text_matching_case", {Cond(u"Ab", ovFindReplaceCase)}, u"ab Ab xAb", {{3, 2}, {7, 2}}, {{3, 2}}},
        {"one_text_at_the_line_end", {Cond(u"bc", ovFindReplaceCase)}, u"abc", {{1, 2}}, {{1, 2}}},
        {"one_text_longer_than_the_line", {Cond(u"abcd")}, u"abc", {}, {}},
        {"one_whole_word_text", {Cond(u"ab", ovFindReplaceOnlyWord)}, u"ab abc ab", {{0, 2}, {7, 2}}, {{0, 2}}},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFilteredDoc d({c.line});
        ASSERT_EQ(d.Filter(c.conds), 0);
        EXPECT_EQ(Matches(d.doc, c.line, true), c.all);
        // Asked of the same filtered document right after the full list, so the second call must
        // not depend on anything the first one left behind.
        EXPECT_EQ(Matches(d.doc, c.line, false), c.first);
    }
}

// A whole-string expression whose engine finds no memory (for the copy of a line holding a
// lone surrogate half) is told as memory, never listed as a line that does not match.
TEST(FilterMatches, AWholeStringExpressionOutOfMemoryIsToldAsMemory)
{
    const std::u16string line = {u'a', char16_t(0xD801), u'c'};
    CFilteredDoc d({line});
    ASSERT_EQ(d.Filter({Cond(u"a.c", ovFindWholeString | ovFindReplaceRegExp)}), 0);
    // Shows first that the expression matches this line when memory is at hand. Without this, an
    // empty result further down could not be told from a line that does not match.
    ASSERT_EQ(Matches(d.doc, line, true), CPairs({{0, 3}}));
    ov::g_bRegexSubjectCopyFailsForTest.store(true);
    // A value no search of this line can give. The assignment in the lambda takes place only if
    // Matches returns, so finding the value unchanged later proves that the call was left on the
    // way and returned no list.
    CPairs listed = {{9, 9}};
    auto list = [&] { listed = Matches(d.doc, line, true); };
    EXPECT_FALSE(ov::CallCatchNoMemory(list));
    EXPECT_EQ(listed, CPairs({{9, 9}}));
    // The switch is global and would make other expression searches fail too, so it is turned off
    // before the last check, which shows that the failure left the document usable.
    ov::g_bRegexSubjectCopyFailsForTest.store(false);
    EXPECT_EQ(Matches(d.doc, line, false), CPairs({{0, 3}}));
}

// Extract Filter Matches lists a lone surrogate half only where the line holds one: no
// match begins or ends between the halves of a pair, and every other start is tried (a run
// of lone low halves loses none), as the filter shows the line. Each road: the items' walk
// (a second, expression item keeps the items), one text alone, the first simple match.
TEST(FilterMatches, ALoneHalfIsListedOnlyWhereTheLineHoldsOne)
{
    const CFilterDlgItem other = Cond(u"q", ovFindReplaceRegExp);
    // U+10400 is stored as the halves D801 DC00, so a search for either half also meets it inside
    // a whole character, where it must not count. In "a", U+10400, " a", D801 the text "a" with
    // D801 stands at 0 and at 4; the first would end between the halves, so {4, 2} is the one
    // listed. In DC00 DC00 "b" neither low half belongs to a pair, so the start at 1 must be tried
    // after the one at 0 fails.
    const CListCase cases[] = {
        {"items_a_run_of_lone_low_halves", {Cond(u"\xDC00" u"b", ovFindReplaceCase), other}, u"\xDC00\xDC00" u"b",
         {{1, 2}}, {{1, 2}}},
        {"items_never_end_inside_a_pair", {Cond(u"a\xD801", ovFindReplaceCase), other}, u"a\U00010400 a\xD801",
         {{4, 2}}, {{4, 2}}},
        {"items_whole_words_never_begin_inside_a_pair", {Cond(u"\xDC00", ovFindReplaceOnlyWord), other},
         u"\U00010400 \xDC00", {{3, 1}}, {{3, 1}}},
        {"one_text_never_begins_inside_a_pair", {Cond(u"\xDC00", ovFindReplaceCase)}, u"\U00010400 \xDC00",
         {{3, 1}}, {{3, 1}}},
        {"one_text_never_ends_inside_a_pair", {Cond(u"\xD801", ovFindReplaceCase)}, u"\xD801\U00010400",
         {{0, 1}}, {{0, 1}}},
        {"one_text_ignoring_case", {Cond(u"\xD801")}, u"\U00010400\xD801", {{2, 1}}, {{2, 1}}},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFilteredDoc d({c.line});
        ASSERT_EQ(d.Filter(c.conds), 0);
        EXPECT_EQ(Matches(d.doc, c.line, true), c.all);
        EXPECT_EQ(Matches(d.doc, c.line, false), c.first);
    }
    // The first simple match of a list.
    const std::u16string item = u"\xDC00";
    // The entry points into item and does not copy it, so item has to outlive the calls. The
    // length 1 counts units.
    const CFindSimple list[] = {{item.data(), 1}};
    const std::u16string pair = u"\U00010400", lone = u"\U00010400\xDC00";
    EXPECT_EQ(FindFirstSimpleMatch(pair.data(), pair.data() + pair.size(), list, list + 1).first, nullptr);
    // The pair fills units 0 and 1, which makes unit 2 the first half that stands alone.
    EXPECT_EQ(FindFirstSimpleMatch(lone.data(), lone.data() + lone.size(), list, list + 1).first, lone.data() + 2);
}

TEST(FilterMatches, TheMultiStringListsTryTheShortestLengthFirstForTheFirstMatch)
{
    CFilteredDoc d({u"xbca"});
    // Both conditions match case, use no scope and are joined by OR, which lets the run build the
    // multi-string lists and leave no items.
    ASSERT_EQ(d.Filter({Cond(u"a", ovFindReplaceCase), Cond(u"bc", ovFindReplaceCase | ovFindLogicalOr)}), 0);
    ASSERT_TRUE(d.doc.m_Filter.m_aFilterItem.empty()) << "multi-string mode";
    // "bc" starts earlier, at 1, but length 1 is tried over the whole line before length 2, so "a"
    // at 3 is the first match. The full list below goes by position instead and begins with "bc".
    EXPECT_EQ(Matches(d.doc, u"xbca", false), (CPairs{{3, 1}}));
    EXPECT_EQ(Matches(d.doc, u"xbca", true), (CPairs{{1, 2}, {3, 1}}));
    EXPECT_EQ(d.Colours(u"xbca"), ".###");
}

TEST(FilterMatches, FindFirstSimpleWordNeedsBoundariesAtBothEnds)
{
    const std::u16string items[] = {u"ab", u"cd"};
    // Both entries have the same length and stand in ascending text order, the order in which the
    // lists are otherwise sorted. They point into items.
    const CFindSimple list[] = {{items[0].data(), 2}, {items[1].data(), 2}};
    struct CCase {
        std::u16string text;
        int at;
    } cases[] = {{u"xab cd", 4}, {u"ab", 0}, {u"abx", -1}, {u"-cd-", 1}, {u"", -1}};
    // In "xab cd" the "ab" is refused because "x" stands before it, and the answer is "cd" at 4.
    // The ends of the text count as boundaries, so "ab" alone is found at 0.
    for (const CCase& c : cases) {
        const CFilterMatch m = FindFirstSimpleWord(c.text.data(), c.text.data() + c.text.size(), list, list + 2);
        EXPECT_EQ(m.first ? int(m.first - c.text.data()) : -1, c.at) << std::string(c.text.begin(), c.text.end());
        const CFilterMatch p = FindFirstSimpleMatch(c.text.data(), c.text.data() + c.text.size(), list, list + 2);
        // Without the word rule each of these texts except the empty one contains "ab" or "cd", so
        // a match must be found exactly when the text is not empty.
        EXPECT_EQ(p.first != nullptr, !c.text.empty()) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(FilterMatches, FilterMatchLessOrdersByStartThenLength)
{
    const char16_t text[] = u"abcdefgh";
    // a and b share a start, so the length decides between them; c starts one unit later and comes
    // last although it is the shortest.
    const CFilterMatch a{text, 5}, b{text, 7}, c{text + 1, 1};
    EXPECT_TRUE(FilterMatchLess(a, b));
    EXPECT_TRUE(FilterMatchLess(b, c));
    EXPECT_FALSE(FilterMatchLess(b, a));
    // An element must not come before itself: a comparison that said so would break the strict
    // weak ordering std::sort relies on.
    EXPECT_FALSE(FilterMatchLess(a, a));
}

/// A fuzzy core whose items treat one character as several units ("ß" as "ss", "ﬃ" as "ffi").
void TreatAsSeveralUnits()
{
    // Writes to the process's settings and restores nothing, so the caller has to hold a
    // CFuzzySettings. The array is replaced, not extended, so repeated calls give the same state.
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    CStrCharRange sharpS, ligature;
    sharpS.Set(-1, -1, "", u"\u00DF", u"ss", false, true);
    ligature.Set(-1, -1, "", u"\uFB03", u"ffi", false, true);
    g_HostFuzzy.m_CCArray = {sharpS, ligature};
}

TEST(FilterMatches, FuzzyMatchesInsideOneTreatedCharacterAreListedOnce)
{
    CFuzzySettings keep;
    TreatAsSeveralUnits();
    // After a match the walk goes on after the match's last character: a second match
    // inside the same character's treated form is neither listed again nor made to reach
    // into the next character.
    const CListCase cases[] = {
        {"ligature_holds_two_matches", {Cond(u"f", ovExFindFuzzy)}, u"\uFB03x", {{0, 1}}, {{0, 1}}},
        {"sharp_s_holds_two_matches", {Cond(u"s", ovExFindFuzzy)}, u"a\u00DFb", {{1, 1}}, {{1, 1}}},
        {"match_ending_inside_sharp_s", {Cond(u"ss", ovExFindFuzzy)}, u"s\u00DFs", {{0, 2}}, {{0, 2}}},
        {"sharp_s_then_s", {Cond(u"s", ovExFindFuzzy)}, u"\u00DFs", {{0, 1}, {1, 1}}, {{0, 1}}},
    };
    for (const CListCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFilteredDoc d({c.line});
        ASSERT_EQ(d.Filter(c.conds), 0);
        EXPECT_EQ(Matches(d.doc, c.line, true), c.all);
        EXPECT_EQ(Matches(d.doc, c.line, false), c.first);
    }
}

// The callback handed to Grep. The data behind it is a pair of the line's start and the list to
// fill, so the pointers Grep reports become the same (offset, length) pairs that Matches returns.
bool CollectSpan(void* data, const char16_t* first, const char16_t* last)
{
    auto* spans = static_cast<std::pair<const char16_t*, CPairs>*>(data);
    spans->second.emplace_back(int(first - spans->first), int(last - first));
    return true;
}

TEST(FilterMatches, FuzzyMatchesOverTreatedTextAreWhatFindInFilesFinds)
{
    // Seeded lines of characters treated as several units, marks stripped or not, patterns
    // matched exactly (up to three units at 75 percent): the filter lists, match by match,
    // what find in files reports, and colours the units those matches cover.
    CFuzzySettings keep;
    // Some entries are two units long, such as "e" with a combining accent, so 12 picks can make a
    // line of up to 24 units. Having the accented letter in both forms lets the setting for marks
    // matter.
    const std::vector<std::u16string> pool = {u"a", u"s", u"\u00DF", u"f", u"i", u"\uFB03", u"\u00E9", u"e\u0301", u"e", u" "};
    const std::u16string patternUnits = u"asfie";
    int compared = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        // Each seed gets its own generator, so a failing line can be made again from its seed
        // without running the ones before it.
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // Sets the whole state anew for each seed, because the next line changes the flags by
        // chance.
        TreatAsSeveralUnits();
        g_HostFuzzy.m_nFlags = 0x4000 | (pick(0, 1) ? 0x1u : 0u);
        std::u16string line, pattern;
        for (int k = pick(1, 12); k > 0; --k)
            line += pool[size_t(pick(0, int(pool.size()) - 1))];
        for (int k = pick(1, 3); k > 0; --k)
            pattern += patternUnits[size_t(pick(0, int(patternUnits.size()) - 1))];
        std::string shown = "seed " + std::to_string(seed) + " flags " + std::to_string(g_HostFuzzy.m_nFlags & 0x3f) +
                            " pattern " +
                            std::string(pattern.begin(), pattern.end()) + " line";
        // The units are written as numbers because the line holds characters that a narrow string
        // cannot show.
        for (char16_t c : line)
            shown += " " + std::to_string(int(c));
        SCOPED_TRACE(shown);
        std::pair<const char16_t*, CPairs> grep{line.data(), {}};
        // Gets the expected list straight from the fuzzy core, without the document or its
        // compiled items, under the same settings the filter uses just after.
        g_HostFuzzy.Grep(CollectSpan, &grep, 0, line.data(), line.data() + line.size(), pattern.data(),
                         int32_t(pattern.size()));
        CFilteredDoc d({line});
        ASSERT_EQ(d.Filter({Cond(pattern, ovExFindFuzzy)}), 0);
        EXPECT_EQ(Matches(d.doc, line, true), grep.second);
        std::string covered(line.size(), '.');
        for (const auto& [at, n] : grep.second)
            covered.replace(size_t(at), size_t(n), size_t(n), 'x');
        std::string colours = d.Colours(line);
        // Turns both the filter colour and the fuzzy-difference colour into 'x': what is compared
        // is which units are covered, not how they are coloured.
        std::replace_if(colours.begin(), colours.end(), [](char c) { return c != '.'; }, 'x');
        EXPECT_EQ(colours, covered);
        compared += grep.second.empty() ? 0 : 1;
    }
    // Two empty lists are equal too. This lower bound makes sure that enough of the 1,500 lines
    // compare real matches.
    EXPECT_GT(compared, 300) << "lines with matches";
}

TEST(FilterHilite, FuzzyItemsUnderTheInitialSettings)
{
    CFuzzySettings keep;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 75;
    g_HostFuzzy.m_nMaxEditDist = 2;
    g_HostFuzzy.m_CCArray.clear();
    // A '~' marks a match that needed edits and a '#' an exact one. The rows show how the 75
    // percent works out: three units allow no edit, so "abd" is refused; four allow one, so "abxd"
    // passes and "axyd" does not; eight allow two, so "abXdeYgh" passes with its "X" and "Y".
    struct CCase {
        const char* name;
        std::u16string find, line;
        std::string colours;
    } cases[] = {
        {"three_units_exact", u"abc", u"abd abc", "....###"},
        {"four_units_one_edit", u"abcd", u"abxd", "~~~~"},
        {"four_units_not_two_edits", u"abcd", u"axyd", "...."},
        {"eight_units_two_edits", u"abcdefgh", u"abXdeYgh", "~~~~~~~~"},
        {"exact_match_plain_colour", u"abcd", u"abcd", "####"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFilteredDoc d({c.line});
        ASSERT_EQ(d.Filter({Cond(c.find, ovExFindFuzzy), Cond(u"#", ovFindReplaceRegExp | ovFindLogicalOr)}), 0);
        EXPECT_EQ(d.Colours(c.line), c.colours);
    }
}

TEST(FuzzyFindAtPos, WholeWordsAndTheReportedDistance)
{
    // A core of its own, so the process's settings are neither read from a guard nor changed here.
    // The limit of 1 and the four units of "test" give the budget of one edit that is asserted
    // below.
    CFuzzyCore core;
    core.m_nFlags = 0x4000;
    core.m_nPercent = 75;
    core.m_nMaxEditDist = 1;
    struct CCase {
        const char* name;
        std::u16string pattern, text;
        bool word;
        int length, distance;
    } cases[] = {
        {"one_more_word_unit", u"test", u"tests x", true, 5, 0},
        {"three_more_word_units", u"test", u"testing", true, 0, -1},
        {"plain_prefix", u"test", u"testing", false, 4, 0},
        {"one_substitution", u"test", u"tent", false, 4, 1},
        {"nothing_available", u"test", u"", false, 0, -1},
        {"text_ends_early", u"test", u"tes", false, 3, 1},
    };
    for (const CCase& c : cases) {
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), false)) << c.name;
        ASSERT_EQ(find.m_nMaxEdit, 1) << c.name;
        // The start value shows whether the function wrote a distance. The rows with length 0
        // expect -1, that is, an untouched variable.
        int distance = -1;
        // The length is that of the text covered, not of the pattern: as a whole word, "tests" is
        // taken with all 5 units at distance 0, and "tes" matches with 3 units at distance 1.
        // "testing" has three units too many for a whole word, yet its first 4 match when word
        // ends do not matter.
        EXPECT_EQ(FuzzyFindAtPos(&core, c.text.data(), int(c.text.size()), &find, c.word, &distance), c.length)
            << c.name;
        EXPECT_EQ(distance, c.distance) << c.name << ": stored only for a match";
    }
}

TEST(FuzzyFindAtPos, TheEditDistanceWalksFindTheBestEnd)
{
    CFuzzyCore core;
    CFuzzyFind find;
    const std::u16string pattern = u"abcd";
    ASSERT_TRUE(core.SetFind(&find, pattern.data(), 4, true));
    const std::u16string text = u"abXcd ef";
    // Goes in as the edits allowed and comes back as the edits left. "abXcd" needs one for the
    // "X", so 2 becomes 1, and the end lies behind "d" at 5.
    int budget = 2;
    const char16_t* end = FuzzyEditDistancePlain(text.data(), text.data() + text.size(), find, pattern.data(),
                                                 pattern.data() + 4, &budget);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - text.data(), 5);
    EXPECT_EQ(budget, 1);
    const std::u16string inside = u"abcdx";
    // The word walk may not stop at 4, where "x" goes on with the word. It takes in the "x" for
    // one edit, reaches the end at 5 and leaves 0.
    budget = 1;
    end = FuzzyEditDistanceWord(inside.data(), inside.data() + inside.size(), find, pattern.data(), pattern.data() + 4,
                                &budget);
    ASSERT_NE(end, nullptr) << "the end of the text is a word end";
    EXPECT_EQ(end - inside.data(), 5);
    EXPECT_EQ(budget, 0);
    budget = 1;
    // The text is cut to its first four units, which equal the pattern, so the budget comes back
    // untouched.
    EXPECT_EQ(FuzzyEditDistancePlain(inside.data(), inside.data() + 4, find, pattern.data(), pattern.data() + 4,
                                     &budget) -
                  inside.data(),
              4);
    EXPECT_EQ(budget, 1);
    // Both calls without a budget get a text that needs one edit, so there is no match to return.
    EXPECT_EQ(FuzzyEditDistancePlain(text.data(), text.data() + text.size(), find, pattern.data(), pattern.data() + 4,
                                     nullptr),
              nullptr)
        << "no budget";
    EXPECT_EQ(FuzzyEditDistanceWord(inside.data(), inside.data() + inside.size(), find, pattern.data(),
                                    pattern.data() + 4, nullptr),
              nullptr);
}

// ---- Model check ----------------------------------------------------------------------

/// The multi-string lists by brute force: at each position list 0 (text), 1 (lower), then
/// the whole-word lists 2 and 3 at a word start, the shortest item of a list first.
CPairs RefMulti(const std::vector<CRefItem>& items, const std::u16string& line, bool all)
{
    const std::u16string lower = Lower(line);
    const int32_t len = int32_t(line.size());
    std::vector<std::u16string> lists[4];
    // Sorts the items into the four lists: add 2 for whole words and 1 for ignoring case. Lists 0
    // and 2 are compared with the line as it is, 1 and 3 with its lower-cased copy.
    for (const CRefItem& it : items)
        lists[(it.word ? 2 : 0) + (it.matchCase ? 0 : 1)].push_back(it.text);
    for (auto& l : lists)
        std::sort(l.begin(), l.end(), [](const std::u16string& a, const std::u16string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
    // Gives the length of the first entry of list k that matches at x, or 0 for none. Empty texts
    // are skipped, so 0 cannot mean a match. For the word lists it checks the end alone; the start
    // is checked once by the caller.
    auto at = [&](int k, int32_t x) -> int32_t {
        const std::u16string& hay = (k == 0 || k == 2) ? line : lower;
        for (const std::u16string& t : lists[k]) {
            const int32_t n = int32_t(t.size());
            if (n == 0 || x + n > len || hay.compare(size_t(x), size_t(n), t) != 0)
                continue;
            if (k >= 2 && !(x + n == len || RefNonWord(hay[size_t(x + n)]) || RefNonWord(hay[size_t(x + n - 1)])))
                continue;
            return n;
        }
        return 0;
    };
    CPairs out;
    if (!all) {
        // The first hit of list 0, 2, 1, 3 in that order; each list tries its shortest
        // length first over the whole text.
        for (const int k : {0, 2, 1, 3}) {
            // The set drops repeated lengths and hands them out in ascending order.
            std::set<size_t> lengths;
            for (const std::u16string& t : lists[k])
                lengths.insert(t.size());
            const std::u16string& hay = (k == 0 || k == 2) ? line : lower;
            for (const size_t n : lengths) {
                // Positions are the outer loop, so within one length the leftmost match wins,
                // whichever entry it belongs to.
                for (int32_t x = 0; x + int32_t(n) <= len; ++x) {
                    for (const std::u16string& t : lists[k]) {
                        if (t.size() != n || hay.compare(size_t(x), n, t) != 0)
                            continue;
                        // Stricter than the rule for the full list: here the unit outside the
                        // match has to be a non-word unit, while there a non-word unit at the
                        // match's own edge is enough. For the word ",a" in "b,a" the full list has
                        // {1, 2}, because the comma itself is a boundary, but the first match is
                        // refused, because "b" stands before it.
                        if (k >= 2 && !((x == 0 || RefNonWord(hay[size_t(x - 1)])) &&
                                        (x + int32_t(n) == len || RefNonWord(hay[size_t(x) + n]))))
                            continue;
                        return {{x, int(n)}};
                    }
                }
            }
        }
        return {};
    }
    for (int32_t x = 0; x < len;) {
        int32_t n = at(0, x);
        if (!n)
            n = at(1, x);
        if (!n && (x == 0 || RefNonWord(lower[size_t(x - 1)]) || RefNonWord(lower[size_t(x)]))) {
            n = at(2, x);
            if (!n)
                n = at(3, x);
        }
        if (n) {
            out.emplace_back(x, n);
            // Going on behind the match keeps the matches of all four lists together from
            // overlapping, not just those of one item.
            x += n;
        } else {
            ++x;
        }
    }
    return out;
}

// Paints the pairs in the form Hilite gives. Overlapping pairs may paint a unit twice without
// harm, and '#' is enough because the model has no fuzzy items.
std::string Covered(const CPairs& pairs, size_t len)
{
    std::string s(len, '.');
    for (const auto& [at, n] : pairs)
        for (int i = at; i < at + n && size_t(i) < len; ++i)
            s[size_t(i)] = '#';
    return s;
}

TEST(FilterHiliteModel, ColoursAndListsEqualTheBruteForceReference)
{
    CCommaMode comma;
    // Few characters, so that short random lines often contain the words; the comma makes cells,
    // and blank, tab and underscore make word boundaries. The picks below leave out the
    // terminating NUL.
    const char16_t alphabet[] = u"abAB ,_\t1";
    const std::u16string words[] = {u"a", u"ab", u"ba", u"aB", u"b a", u"a\\tb", u",a", u"bb", u"A"};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        // Seeds 3, 6 and so on up to 39 test the multi-string lists, the others the items. A seed
        // stays with one of the two, since each has its own reference and its own order of
        // results.
        const bool multi = seed % 3 == 0;
        std::vector<CFilterDlgItem> conds;
        std::vector<CRefItem> ref;
        const uint32_t count = 1 + pick(4);
        for (uint32_t i = 0; i < count; ++i) {
            const std::u16string word = words[pick(std::size(words))];
            uint64_t flags = 0;
            CRefItem r;
            if (pick(2))
                flags |= ovFindReplaceCase;
            if (pick(3) == 0)
                flags |= ovFindReplaceOnlyWord;
            // Set for "a\\tb" alone, the one word with a backslash.
            if (word.find(u'\\') != std::u16string::npos)
                flags |= ovFindReplaceEscSeq;
            CFilterDlgItem c = Cond(word, flags);
            if (multi) {
                if (i > 0)
                    c.m_nFlags |= ovFindLogicalOr;
            } else {
                c.m_nFlags |= ovFindLogicalOr;  // every line shows; the items all take part
                // 0 leaves the whole line as the scope, 1 picks one of the first three cells,
                // which a short line may not have, and 2 picks a range of units.
                const uint32_t scope = pick(3);
                if (scope == 1) {
                    c.m_nColumn = int32_t(pick(3));
                } else if (scope == 2) {
                    c.m_nColumn = -2;
                    c.m_nBegin = int32_t(pick(4));
                    // -1 runs to the line's end. Otherwise the range is 0 to 5 units long; one of
                    // length 0 offers no start, so the item must match nothing.
                    c.m_nEnd = pick(2) ? -1 : c.m_nBegin + int32_t(pick(6));
                }
            }
            // The reference compares ready text, so the word goes through the same steps as a
            // compiled condition: escapes expanded, then lower-cased unless case matters. "aB"
            // ignoring case becomes "ab".
            std::u16string text = (flags & ovFindReplaceEscSeq) ? UnescapeString(word.c_str(), true) : word;
            if (!(flags & ovFindReplaceCase))
                text = Lower(text);
            r.text = text;
            r.matchCase = (flags & ovFindReplaceCase) != 0;
            r.word = (flags & ovFindReplaceOnlyWord) != 0;
            r.column = c.m_nColumn;
            r.begin = c.m_nBegin;
            r.end = c.m_nEnd;
            conds.push_back(c);
            ref.push_back(r);
        }
        if (!multi)
            conds.push_back(Cond(u"\x01", ovFindReplaceRegExp | ovFindLogicalOr));  // leaves the multi-string mode
        std::vector<std::u16string> lines;
        // Lines of 0 to 13 units, so empty lines and lines shorter than a word or a scope occur as
        // well.
        for (int l = 0; l < 12; ++l) {
            std::u16string line;
            const uint32_t n = pick(14);
            for (uint32_t k = 0; k < n; ++k)
                line += alphabet[pick(std::size(alphabet) - 1)];
            lines.push_back(line);
        }
        std::u16string joined;
        for (const std::u16string& line : lines)
            joined += line + u"\n";
        // The expected results do not depend on the storage: the same text in memory and in a file
        // must give the same lists and colours.
        for (const EDocStorage storage : {EDocStorage::Memory, EDocStorage::Utf8File}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + DocStorageName(storage) + (multi ? " multi" : ""));
            CFilteredDoc d({});
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(d.doc, storage, joined, file));
            // The items need the comma mode for their cells. The multi-string seeds have no
            // columns and run without a CSV mode.
            d.doc.m_nCsvMode = multi ? 0 : comma.m_nMode;
            ASSERT_EQ(d.Filter(conds), 0);
            // Confirms that the run took the way this seed is meant to test; otherwise the results
            // would be held against the wrong reference.
            ASSERT_EQ(d.doc.m_Filter.m_aFilterItem.empty(), multi);
            for (const std::u16string& line : lines) {
                SCOPED_TRACE(std::string(line.begin(), line.end()));
                CPairs all, first;
                if (multi) {
                    all = RefMulti(ref, line, true);
                    first = RefMulti(ref, line, false);
                } else {
                    // The expected list goes item by item, in the order of the conditions. It is
                    // neither sorted by position nor cleared of duplicates, so two items that
                    // match the same units are both listed.
                    for (const CRefItem& r : ref) {
                        const CPairs a = RefItemMatches(r, line, comma.m_nMode, true);
                        const CPairs f = RefItemMatches(r, line, comma.m_nMode, false);
                        all.insert(all.end(), a.begin(), a.end());
                        first.insert(first.end(), f.begin(), f.end());
                    }
                }
                EXPECT_EQ(Matches(d.doc, line, true), all);
                EXPECT_EQ(Matches(d.doc, line, false), first);
                // The colours are held against the full list, since each match is coloured and not
                // just the first.
                EXPECT_EQ(d.Colours(line), Covered(all, line.size()));
            }
        }
    }
}

// ---- Concurrency ------------------------------------------------------------------------

TEST(FilterHiliteConcurrency, HighlightingWhileAnotherThreadRunsAndClearsFilters)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back(u"alpha " + std::u16string(size_t(i % 7), u'b') + u" 42 gamma");
    CFilteredDoc d(lines);
    // The lists differ in kind: plain texts, then an expression with a number range, then a whole
    // word with a plain text. Runs thus swap between the multi-string lists and the items while
    // the other thread draws.
    const std::vector<CFilterDlgItem> lists[] = {
        {Cond(u"alpha"), Cond(u"gamma", ovFindLogicalOr)},
        {Cond(u"b+", ovFindReplaceRegExp), Cond(u"[40,50]", ovExFindNumberRange | ovFindLogicalOr)},
        {Cond(u"ha", ovFindReplaceOnlyWord), Cond(u"mm", ovFindLogicalOr)},
    };
    // Puts a filter in place before the worker starts, so that the first drawing already has
    // compiled state to read.
    ASSERT_EQ(d.Filter(lists[0]), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    std::thread worker([&] {
        for (int i = 0; i < 60; ++i) {
            const std::vector<CFilterDlgItem>& list = lists[size_t(i) % std::size(lists)];
            int64_t count = 0;
            d.doc.FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr);
            // Clears after every fifth run, 12 times in all, so the drawing also meets a document
            // that has just lost its filter.
            if (i % 5 == 4)
                d.doc.ClearFilterConditions(true);
            runs.fetch_add(1);
        }
        stop.store(true);
    });
    const std::u16string line = lines[5];
    int drawn = 0;
    // Goes on until the worker is done, but draws at least once even if the worker finishes before
    // the loop begins.
    while (!stop.load() || drawn == 0) {
        CColorArrayInfo info;
        info.m_pDoc = &d.doc;
        info.m_pColorInfo = &d.config->m_ColorInfo;
        info.m_nTo = int(line.size());
        // The 12 entries behind the line start at 0 and must stay so; a colour run reaching too
        // far would land in them and be seen by the check below.
        info.m_adwColor.assign(line.size() + 12, 0);
        info.m_abFont.assign(line.size() + 12, 0);
        const std::u16string lower = Lower(line);
        d.doc.CalcFilterHilite(&info, lower.c_str(), lower.c_str(), lower.c_str() + line.size(), line.data(),
                               int32_t(line.size()));
        for (size_t k = line.size(); k < info.m_adwColor.size(); ++k)
            ASSERT_EQ(info.m_adwColor[k], 0u) << "a run lies outside the line";
        CLineBuf scratch;
        scratch.GetBuf(8);
        CFilterMatchList list;
        // The result is not looked at, because it depends on what the worker is doing at that
        // moment. What must hold for any of the filters is that the pairs lie inside the line.
        d.doc.GetFilterMatches(line.data(), int32_t(line.size()), scratch, &list, true);
        for (const CFilterMatch& m : list) {
            ASSERT_GE(m.first, line.data());
            ASSERT_LE(m.first + m.second, line.data() + line.size());
        }
        ++drawn;
    }
    // The worker uses d and the lists by reference, so it has to end before they go out of scope.
    // Joining also makes the final count of runs complete.
    worker.join();
    EXPECT_EQ(runs.load(), 60);
    EXPECT_GT(drawn, 0);
}

}  // namespace
