// The collect pass over lines in memory, case by case: one table per mode's rules (the
// loop of the collect pass, plain substrings, case-sensitive text with whole words,
// regular expressions, multi-line find texts), and the faults it must not have: an empty
// find text that never advances, a failed filter that leaves lines half hidden, a record
// without its text, a partial lower-cased copy, a cancel that loses the count.

#include "tests/document/replace/collect_support.h"

#include "core/document/replace/replace_records.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace collect_test;
using find_model::CLine;

/// A document of lines (LF ends, the last none unless given), filter off.
struct CDoc {
    explicit CDoc(const std::vector<CLine>& lines, bool filtered = false)
    {
        find_model::Fill(doc, lines, filtered);
        doc.m_bOutlineReady = true;
    }
    find_model::CFindDoc doc;
};

std::vector<CRange> R(std::initializer_list<CRange> r)
{
    return r;
}

bool SameRanges(const std::vector<CRange>& a, const std::vector<CRange>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].y != b[i].y || a[i].xStart != b[i].xStart || a[i].xEnd != b[i].xEnd)
            return false;
    return true;
}

// ---- The loop of the collect pass ---------------------------------------------------------

TEST(StMemCollectTest, FilterPreTestsDecideWithoutTheMatcher)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        bool negative;
        std::vector<uint8_t> hidden;
    };
    // Lines: CR, LF, CR LF, CR LF (last line, bookmarked).
    const CCase cases[] = {
        {"cr_only", ovExFindMatchNL | ovExFindCrOnly, false, {0, 8, 8, 8}},
        {"cr_only_negative_not_inverted", ovExFindMatchNL | ovExFindCrOnly, true, {0, 8, 8, 8}},
        {"crlf_never_the_last_line", ovExFindMatchNL | ovExFindCrLf, false, {8, 8, 0, 8}},
        {"others_always_the_last_line", ovExFindMatchNL | ovExFindNLOthers, false, {8, 8, 8, 0}},
        {"bookmarked_and_not_both_pass", ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly, false, {0, 0, 0, 0}},
        {"bookmarked_only", ovExFindBookmarkedOnly, false, {8, 8, 8, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc d({{u"x", LineEndCr}, {u"y", LineEndLf}, {u"z", LineEndCrLf}, {u"w", LineEndCrLf}});
        d.doc.RecordAt(3)->m_byFlags |= LINE_BOOKMARK;
        CRunner runner(d.doc);
        CAsk ask{u"", FindFilterPass | c.flags};
        ask.negative = c.negative;
        const CRun run = runner.Run(ask, ReplaceKindTest);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), c.hidden);
    }
}

TEST(StMemCollectTest, HiddenLinesAreSkippedAsTheRequestSays)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        std::vector<uint8_t> hidden;
        std::vector<uint8_t> bookmarks;
    };
    // "ab" on every line; line 1 hidden by an earlier filter.
    const CCase cases[] = {
        {"filter_searches_hidden_lines", FindFilterPass, {0, 0, 0}, {0, 0, 0}},
        {"filter_keep_previous_passes_them_over", FindFilterPass | ovFindKeepPrevious, {0, 8, 0}, {0, 0, 0}},
        {"bookmark_skips_them", ovFindBookmark, {0, 8, 0}, {16, 0, 16}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CLine> lines = Lines({u"ab", u"ab", u"ab"});
        lines[1].hidden = true;
        CDoc d(lines, true);
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"ab", c.flags}, (c.flags & FindFilterPass) ? ReplaceKindTest : ReplaceKindFind);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), c.hidden);
        EXPECT_EQ(Flags(d.doc, LINE_BOOKMARK), c.bookmarks);
    }
}

TEST(StMemCollectTest, LoopEdgeCases)
{
    // Backward first match over lines 0 to 9 where 2 and 7 match: line 7.
    {
        std::vector<CLine> lines = Lines({u"-", u"-", u"x", u"-", u"-", u"-", u"-", u"x", u"-", u"-"});
        CDoc d(lines);
        CRunner runner(d.doc);
        CAsk ask{u"x", ovFindReplaceOnlyWord};
        ask.findFirst = true;
        const CRun run = runner.Run(ask);
        ASSERT_EQ(run.status, 0);
        EXPECT_TRUE(run.bFound);
        EXPECT_EQ(run.foundStart.y, 7);
    }
    // Found marks with a hit set the document's marks flag; without one it stays.
    for (const bool hit : {false, true}) {
        CDoc d(Lines({u"one", u"two"}));
        CRunner runner(d.doc);
        const CRun run = runner.Run({hit ? u"two" : u"six", ovFindReplaceOnlyWord | FindMarkFound});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(d.doc.m_bFoundLines.load(), hit ? 1 : 0);
        EXPECT_EQ(Flags(d.doc, LINE_FIND_MARK), (std::vector<uint8_t>{0, uint8_t(hit ? 0x40 : 0)}));
    }
    // A column-restricted range in a document without separated values gives no first
    // column: no line matches, and the filter hides them all.
    {
        CDoc d(Lines({u"ab", u"ab"}));
        CRunner runner(d.doc);
        CAsk ask{u"ab", FindFilterPass | ovFindReplaceOnlyWord};
        ask.ranged = true;
        ask.columns = true;
        ask.start = {0, 0};
        ask.end = {2, 1};
        const CRun run = runner.Run(ask, ReplaceKindTest);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>{LINE_HIDDEN, LINE_HIDDEN}));
    }
}

// ---- Plain substrings through the kernels -------------------------------------------------

TEST(StMemCollectTest, PlainSubstringCases)
{
    struct CCase {
        const char* name;
        const char16_t* line;
        const char16_t* find;
        uint64_t flags;
        int64_t count;
        std::vector<CRange> ranges;
        int64_t forward, backward;
    };
    const CCase cases[] = {
        {"three_a", u"aaa", u"aa", 0, 1, R({{0, 0, 2}}), 0, 1},
        {"four_a", u"aaaa", u"aa", 0, 2, R({{0, 0, 2}, {0, 2, 4}}), 0, 2},
        {"case_forms_nocase", u"Ab ab AB aB", u"Ab", 0, 4, R({{0, 0, 2}, {0, 3, 5}, {0, 6, 8}, {0, 9, 11}}), 0, 9},
        {"case_forms_case", u"Ab ab AB aB", u"Ab", ovFindReplaceCase, 1, R({{0, 0, 2}}), 0, 0},
        {"shorter_line", u"a", u"ab", ovFindReplaceCase, 0, {}, -1, -1},
        {"surrogate_pair", u"x\U0001F600\U0001F600", u"\U0001F600", ovFindReplaceCase, 2, R({{0, 1, 3}, {0, 3, 5}}),
         1, 3},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc d(Lines({c.line}));
        CRunner runner(d.doc);
        CRun run = runner.Run({c.find, c.flags | ovFindCount});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, c.count);
        run = runner.Run({c.find, c.flags | ovFindSelectAll});
        EXPECT_TRUE(SameRanges(run.ranges, c.ranges));
        run = runner.Run({c.find, c.flags | FindCollectRecords, u"z"});
        EXPECT_EQ(run.infos.size() != 0, c.count != 0);
        CAsk first{c.find, c.flags | ovFindNext};
        first.findFirst = true;
        run = runner.Run(first);
        EXPECT_EQ(run.bFound, c.forward >= 0);
        if (c.forward >= 0) {
            EXPECT_EQ(run.foundStart.x, c.forward);
        }
        first.flags = c.flags;
        run = runner.Run(first);
        EXPECT_EQ(run.bFound, c.backward >= 0);
        if (c.backward >= 0) {
            EXPECT_EQ(run.foundStart.x, c.backward);
        }
        // A shorter line is a hit of a negated filter.
        CAsk filter{c.find, c.flags | FindFilterPass};
        filter.negative = true;
        run = runner.Run(filter, ReplaceKindTest);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>{uint8_t(c.count ? LINE_HIDDEN : 0)}));
    }
}

TEST(StMemCollectTest, PlainRangesAndFirstMatchWithoutAHit)
{
    CDoc d(Lines({u"xaxxab", u"ab"}));
    CRunner runner(d.doc);
    // A stream range from column 3 of line 0: the hit at column 1 is not found, the one at
    // column 4 is.
    CAsk ranged{u"a", ovFindReplaceCase | ovFindSelectAll};
    ranged.ranged = true;
    ranged.start = {3, 0};
    ranged.end = {2, 1};
    CRun run = runner.Run(ranged);
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(SameRanges(run.ranges, R({{0, 4, 5}, {1, 0, 1}})));
    // The filter with an empty find text and no pre-test keeps every line; negated none.
    for (const bool negative : {false, true}) {
        CAsk filter{u"", FindFilterPass};
        filter.negative = negative;
        run = runner.Run(filter, ReplaceKindTest);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>(2, negative ? LINE_HIDDEN : 0)));
    }
    // A first match over a zone without a hit: 0, nothing found, the position kept.
    CAsk first{u"q", ovFindNext};
    first.findFirst = true;
    run = runner.Run(first);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(run.bFound);
    EXPECT_EQ(run.foundStart.x, -1);
}

// ---- Case-sensitive text with whole words -------------------------------------------------

TEST(StMemCollectTest, CaseSensitiveWholeWordCases)
{
    struct CCase {
        const char* name;
        const char16_t* line;
        const char16_t* find;
        uint64_t flags;
        std::vector<CRange> ranges;
    };
    const uint64_t word = ovFindReplaceOnlyWord | ovFindReplaceCase;
    const CCase cases[] = {
        {"capital_only_exact", u"Foo foo FOO", u"Foo", word, R({{0, 0, 3}})},
        {"capital_nocase_finds_all", u"Foo foo FOO", u"Foo", ovFindReplaceOnlyWord, R({{0, 0, 3}, {0, 4, 7}, {0, 8, 11}})},
        {"word_inside_a_run_fails", u"foo foobar x-foo", u"foo", word, R({{0, 0, 3}, {0, 13, 16}})},
        {"a_delimiter_matches_between_letters", u"a-b", u"-", word, R({{0, 1, 2}})},
        {"four_letters_two_letter_word", u"aaaa", u"aa", word, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc d(Lines({c.line}));
        CRunner runner(d.doc);
        const CRun run = runner.Run({c.find, c.flags | ovFindSelectAll});
        ASSERT_EQ(run.status, 0);
        EXPECT_TRUE(SameRanges(run.ranges, c.ranges));
    }
    // A backward first match whose only match starts at column 0.
    CDoc d(Lines({u"foo bar"}));
    CRunner runner(d.doc);
    CAsk first{u"foo", word};
    first.findFirst = true;
    const CRun run = runner.Run(first);
    EXPECT_TRUE(run.bFound);
    EXPECT_EQ(run.foundStart.x, 0);
}

// ---- Regular expressions --------------------------------------------------------------------

/// The script engine of the replacement builder: "S" on line 0, a failure elsewhere.
int FailAfterLineZero(const char16_t*, int32_t, int64_t line, int32_t, bool, std::u16string& result, void*)
{
    if (line != 0)
        return 0;
    result = u"S";
    return 1;
}

TEST(StMemCollectTest, RegexCases)
{
    const uint64_t re = ovFindReplaceRegExp | ovFindReplaceCase;
    // Three matches on a line: found 3, one line.
    {
        CDoc d(Lines({u"a1 a2 a3", u"none"}));
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"a[0-9]", re | ovFindCount});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, 3);
        EXPECT_EQ(run.resultLines, 1);
    }
    // Select all gives ranges, records give records, both give records and no range.
    {
        struct CCase {
            uint64_t flags;
            size_t ranges, infos;
        };
        for (const CCase c : {CCase{ovFindSelectAll, 2, 0}, CCase{FindCollectRecords, 0, 2},
                              CCase{ovFindSelectAll | FindCollectRecords, 0, 2}}) {
            CDoc d(Lines({u"a1 a2"}));
            CRunner runner(d.doc);
            const CRun run = runner.Run({u"a[0-9]", re | c.flags, u"x"});
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.ranges.size(), c.ranges) << c.flags;
            EXPECT_EQ(run.infos.size(), c.infos) << c.flags;
        }
    }
    // A line without the required literal is not searched: a negated filter keeps it.
    {
        CDoc d(Lines({u"abc", u"xyz"}));
        CRunner runner(d.doc);
        CAsk filter{u"ab+c", re | FindFilterPass};
        filter.negative = true;
        const CRun run = runner.Run(filter, ReplaceKindTest);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>{LINE_HIDDEN, 0}));
    }
    // A pattern that matches the empty string: every empty match counts and the loop ends.
    {
        CDoc d(Lines({u"ab"}));
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"x*", re | ovFindCount});
        ASSERT_EQ(run.status, 0);
        EXPECT_GE(run.found, 2);
    }
    // A range from column 3 with an anchored pattern: found only with bit 57.
    for (const bool bol : {false, true}) {
        CDoc d(Lines({u"xyzabc", u"q"}));
        CRunner runner(d.doc);
        CAsk ranged{u"^abc", re | ovFindSelectAll | (bol ? ovExFindBOL : 0)};
        ranged.ranged = true;
        ranged.start = {3, 0};
        ranged.end = {1, 1};
        const CRun run = runner.Run(ranged);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.ranges.size(), bol ? 1u : 0u);
    }
    // Backward first match: the last line, its leftmost match.
    {
        CDoc d(Lines({u"a1 a2", u"a3 a4"}));
        CRunner runner(d.doc);
        CAsk first{u"a[0-9]", re};
        first.findFirst = true;
        const CRun run = runner.Run(first);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.foundStart.y, 1);
        EXPECT_EQ(run.foundStart.x, 0);
        EXPECT_EQ(run.foundEnd.x, 2);
    }
    // An expanded replacement that fails on the second matching line: the first line's
    // record stays, 0x80004005, the lines counted before.
    {
        const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
        g_HostSettings.m_pfnRunReplaceScript = FailAfterLineZero;
        CDoc d(Lines({u"1", u"2", u"3"}));
        d.doc.m_bReplaceScriptAllowed = true;
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"[0-9]", re | FindCollectRecords, u"\\J1"});
        g_HostSettings.m_pfnRunReplaceScript = saved;
        EXPECT_EQ(run.status, ov::E_FAIL);
        ASSERT_EQ(run.infos.size(), 1u);
        EXPECT_EQ(run.infoTexts[0], u"S");
        EXPECT_EQ(run.resultLines, 1);
    }
}

// ---- Number ranges ---------------------------------------------------------------------------

CNumRange Range(const std::u16string& text)
{
    CNumRange range;
    EXPECT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0) << "range";
    return range;
}

/// The script engine of the replacement builder: "N" for a number before column 6, a
/// failure from there.
int FailFromColumnSix(const char16_t*, int32_t column, int64_t, int32_t, bool, std::u16string& result, void*)
{
    if (column >= 6)
        return 0;
    result = u"N";
    return 1;
}

TEST(StMemCollectTest, NumberRangeCases)
{
    struct CCase {
        const char* name;
        const char16_t* range;
        int64_t count;
        std::vector<CRange> ranges;
        CPointU forward, backward;
    };
    const CCase cases[] = {
        {"fifteen_to_twenty_five", u"[15,25]", 1, R({{0, 3, 5}}), {3, 5}, {3, 5}},
        {"zero_to_hundred", u"[0,100]", 3, R({{0, 0, 2}, {0, 3, 5}, {0, 6, 8}}), {0, 2}, {6, 8}},
        {"none", u"[40,50]", 0, {}, {-1, -1}, {-1, -1}},
    };
    const uint64_t num = ovExFindNumberRange;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CNumRange range = Range(c.range);
        CDoc d(Lines({u"10 20 30", u"no digits"}));
        CRunner runner(d.doc);
        CAsk ask{c.range, num | ovFindCount};
        ask.numRange = &range;
        CRun run = runner.Run(ask);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, c.count);
        EXPECT_EQ(run.resultLines, c.count ? 1 : 0);
        ask.flags = num | ovFindSelectAll;
        run = runner.Run(ask);
        EXPECT_TRUE(SameRanges(run.ranges, c.ranges));
        // The first match reports the number's own extent, not the find text's length.
        for (const bool forward : {true, false}) {
            CAsk first{c.range, num | (forward ? ovFindNext : 0)};
            first.numRange = &range;
            first.findFirst = true;
            run = runner.Run(first);
            ASSERT_EQ(run.status, 0);
            const CPointU want = forward ? c.forward : c.backward;
            EXPECT_EQ(run.bFound, want.x >= 0);
            if (want.x >= 0) {
                EXPECT_EQ(run.foundStart.x, want.x);
                EXPECT_EQ(run.foundEnd.x, want.y);
                EXPECT_EQ(run.foundStart.y, 0);
            }
        }
        // The line without digits is a hit of the negated filter.
        CAsk filter{c.range, num | FindFilterPass};
        filter.numRange = &range;
        filter.negative = true;
        run = runner.Run(filter, ReplaceKindTest);
        EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>{uint8_t(c.count ? LINE_HIDDEN : 0), 0}));
    }
    // A template the builder refuses at the third number: the first two records stay, the
    // line is not counted, 0x80004005.
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = FailFromColumnSix;
    const CNumRange range = Range(u"[0,100]");
    CDoc d(Lines({u"10 20 30"}));
    d.doc.m_bReplaceScriptAllowed = true;
    CRunner runner(d.doc);
    CAsk ask{u"[0,100]", num | FindCollectRecords, u"\\J1"};
    ask.numRange = &range;
    const CRun run = runner.Run(ask);
    g_HostSettings.m_pfnRunReplaceScript = saved;
    EXPECT_EQ(run.status, ov::E_FAIL);
    EXPECT_EQ(run.infoTexts, (std::vector<std::u16string>{u"N", u"N"}));
    EXPECT_EQ(run.resultLines, 0);
}

// ---- Fuzzy patterns ---------------------------------------------------------------------------

TEST(StMemCollectTest, FuzzyCases)
{
    CFuzzyFind pattern;
    const std::u16string text = u"abcdef";
    ASSERT_TRUE(g_HostFuzzy.SetFind(&pattern, text.data(), int64_t(text.size()), false));
    CDoc d(Lines({u"xx ABCDEF yy abcdef", u"a", u"zzzz"}));
    CRunner runner(d.doc);
    // Without match case both copies are hits; the count and the ranges agree.
    CAsk ask{text, ovExFindFuzzy | ovFindSelectAll};
    ask.fuzzy = &pattern;
    CRun run = runner.Run(ask);
    ASSERT_EQ(run.status, 0);
    EXPECT_GE(run.ranges.size(), 2u);
    const size_t ranges = run.ranges.size();
    for (const CRange& r : run.ranges)
        EXPECT_EQ(r.y, 0);
    ask.flags = ovExFindFuzzy | ovFindCount;
    run = runner.Run(ask);
    EXPECT_EQ(run.found, int64_t(ranges));
    EXPECT_EQ(run.resultLines, 1);
    // The first match is the fuzzy hit's own extent: the first range.
    ask.flags = ovExFindFuzzy | ovFindSelectAll;
    const CRun select = runner.Run(ask);
    CAsk first{text, ovExFindFuzzy | ovFindNext};
    first.fuzzy = &pattern;
    first.findFirst = true;
    run = runner.Run(first);
    ASSERT_TRUE(run.bFound);
    ASSERT_FALSE(select.ranges.empty());
    EXPECT_EQ(run.foundStart.x, select.ranges[0].xStart);
    EXPECT_EQ(run.foundEnd.x, select.ranges[0].xEnd);
    // A line shorter than the shortest acceptable hit is a hit of the negated filter.
    CAsk filter{text, ovExFindFuzzy | FindFilterPass};
    filter.fuzzy = &pattern;
    filter.negative = true;
    run = runner.Run(filter, ReplaceKindTest);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(Flags(d.doc, LINE_HIDDEN), (std::vector<uint8_t>{LINE_HIDDEN, 0, 0}));
}

// ---- Multi-line find texts ------------------------------------------------------------------

TEST(StMemCollectTest, MultiLineCases)
{
    struct CCase {
        const char* name;
        std::vector<CLine> lines;
        const char16_t* find;
        uint64_t flags;
        int64_t count;
        CPointU firstStart, firstEnd;
    };
    const uint64_t kinds = ovExFindSeparateCRLF;
    const CCase cases[] = {
        {"one_lf_every_line_with_an_end", {{u"a", LineEndLf}, {u"b", LineEndNone}, {u"c", LineEndCr}, {u"d", LineEndNone}},
         u"\n", 0, 2, {1, 0}, {0, 1}},
        {"a_lf_a_over_three_lines", {{u"a", LineEndLf}, {u"a", LineEndLf}, {u"a", LineEndNone}}, u"a\na", 0, 1,
         {0, 0}, {1, 1}},
        {"middle_piece_whole_line", {{u"x", LineEndLf}, {u"abc ", LineEndLf}, {u"y", LineEndNone}}, u"x\nabc\ny", 0,
         0, {}, {}},
        {"cr_ends_at_crlf", {{u"xabc", LineEndCrLf}, {u"z", LineEndNone}}, u"abc\r", kinds, 1, {1, 0}, {5, 0}},
        {"begins_with_lf_at_crlf", {{u"ab", LineEndCrLf}, {u"cd", LineEndNone}}, u"\ncd", kinds, 1, {2, 0}, {2, 1}},
        {"cr_break_not_lf", {{u"ab", LineEndLf}, {u"cd", LineEndNone}}, u"ab\rcd", kinds, 0, {}, {}},
        {"case_of_second_line", {{u"ab", LineEndLf}, {u"cd", LineEndNone}}, u"ab\nCd", ovFindReplaceCase, 0, {}, {}},
        {"nocase_second_line", {{u"ab", LineEndLf}, {u"Cd", LineEndNone}}, u"ab\ncd", 0, 1, {0, 0}, {2, 1}},
        // A record without a line end continues its logical line: no break to match.
        {"no_line_end_no_break", {{u"a", LineEndNone}, {u"b", LineEndLf}, {u"c", LineEndNone}}, u"a\nb", 0, 0, {}, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc d(c.lines);
        CRunner runner(d.doc);
        CRun run = runner.Run({c.find, c.flags | ovFindCount});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, c.count);
        EXPECT_EQ(run.resultLines, c.count);
        CAsk first{c.find, c.flags | ovFindNext};
        first.findFirst = true;
        run = runner.Run(first);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.bFound, c.count > 0);
        if (c.count > 0) {
            EXPECT_EQ(run.foundStart.x, c.firstStart.x);
            EXPECT_EQ(run.foundStart.y, c.firstStart.y);
            EXPECT_EQ(run.foundEnd.x, c.firstEnd.x);
            EXPECT_EQ(run.foundEnd.y, c.firstEnd.y);
        }
    }
    // Hidden lines are searched like any other; marks and bookmarks on the start line.
    {
        std::vector<CLine> lines = {{u"ab", LineEndLf, true}, {u"cd", LineEndNone, true}};
        CDoc d(lines, true);
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"ab\ncd", ovFindBookmark | FindMarkFound | ovFindCount});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, 1);
        EXPECT_EQ(Flags(d.doc, LINE_BOOKMARK | LINE_FIND_MARK), (std::vector<uint8_t>{0x50, 0}));
        EXPECT_EQ(d.doc.m_bFoundLines.load(), 1);
    }
    // A replace-all of a multi-line text in a document shown as hexadecimal: not served.
    {
        CDoc d(Lines({u"ab", u"cd"}));
        d.doc.m_nCodePage = 65540;
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"ab\ncd", FindCollectRecords, u"x"});
        EXPECT_EQ(run.status, ov::E_NOTIMPL);
        EXPECT_TRUE(run.infos.empty());
    }
    // Records: the fast path of one line feed and the general path with the old text.
    {
        CDoc d({{u"ab", LineEndLf}, {u"cd", LineEndNone}, {u"ef", LineEndCr}, {u"g", LineEndNone}});
        CRunner runner(d.doc);
        CRun run = runner.Run({u"\n", FindCollectRecords, u"-"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.infos.size(), 2u);
        EXPECT_EQ(run.infos[0].m_ptStart.x, 2);
        EXPECT_EQ(run.infos[1].m_ptStart.y, 2);
        EXPECT_EQ(run.infoTexts, (std::vector<std::u16string>{u"-", u"-"}));
        run = runner.Run({u"b\nc", FindCollectRecords, u"+"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.infos.size(), 1u);
        EXPECT_EQ(run.infos[0].m_ptStart.x, 1);
        EXPECT_EQ(run.infos[0].m_ptEnd.x, 1);
        EXPECT_EQ(run.infos[0].m_ptEnd.y, 1);
    }
}

TEST(StMemCollectTest, MultiLineRangesKeepTheirColumns)
{
    struct CCase {
        const char* name;
        CPointU start, end;
        int64_t count;
    };
    // "xab" / "cd" / "ab" / "cdy": matches of "ab\ncd" start on lines 0 and 2.
    const CCase cases[] = {
        {"whole", {0, 0}, {3, 3}, 2},
        {"start_after_the_first_piece", {2, 0}, {3, 3}, 1},
        {"end_before_the_last_piece", {0, 0}, {1, 3}, 1},
        {"end_at_the_last_piece", {0, 0}, {2, 3}, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc d({{u"xab", LineEndLf}, {u"cd", LineEndLf}, {u"ab", LineEndLf}, {u"cdy", LineEndNone}});
        CRunner runner(d.doc);
        CAsk ask{u"ab\ncd", ovFindCount};
        ask.ranged = true;
        ask.start = c.start;
        ask.end = c.end;
        const CRun run = runner.Run(ask);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.found, c.count);
    }
}

TEST(StMemCollectTest, SplitFindLinesCutsAtEveryBreakKind)
{
    CFindLines pieces;
    EXPECT_EQ(SplitFindLines(u"a\r\nbc\rd\n", pieces), 3);
    ASSERT_EQ(pieces.m_aPieces.size(), 4u);
    const std::u16string texts[] = {u"a", u"bc", u"d", u""};
    const uint8_t kinds[] = {LineEndCrLf, LineEndCr, LineEndLf, LineEndCrLf};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(pieces.m_aPieces[i].m_pszText, size_t(pieces.m_aPieces[i].m_nLen)), texts[i]);
        EXPECT_EQ(pieces.m_aPieces[i].m_pszText[pieces.m_aPieces[i].m_nLen], 0);
        EXPECT_EQ(pieces.m_aPieces[i].m_nBreak, kinds[i]);
    }
}

// ---- Faults -----------------------------------------------------------------------------------

TEST(StMemCollectTest, AnEmptyFindTextReachesOnlyThePresenceWorkers)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        bool findFirst;
        ov::HRESULT status;
    };
    const CCase cases[] = {
        {"filter", FindFilterPass, false, 0},
        {"bookmark", ovFindBookmark, false, 0},
        {"presence", 0, false, 0},
        {"count", ovFindCount, false, ov::E_INVALIDARG},
        {"select_all", ovFindSelectAll, false, ov::E_INVALIDARG},
        {"records", FindCollectRecords, false, ov::E_INVALIDARG},
        {"mark_every_hit", FindMarkFound | ovFindCount, false, ov::E_INVALIDARG},
        {"first_match", ovFindNext, true, ov::E_INVALIDARG},
    };
    for (const uint64_t mode : {uint64_t(0), ovFindReplaceCase, ovFindReplaceOnlyWord}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " mode flags " << mode);
            CDoc d(Lines({u"ab", u"cd"}));
            CRunner runner(d.doc);
            CAsk ask{u"", mode | c.flags};
            ask.findFirst = c.findFirst;
            const CRun run = runner.Run(ask, (c.flags & FindFilterPass) ? ReplaceKindTest : ReplaceKindFind);
            EXPECT_EQ(run.status, c.status);
            if (c.status != 0) {
                EXPECT_EQ(run.found, 0);
                EXPECT_TRUE(run.ranges.empty());
                EXPECT_TRUE(run.infos.empty());
            }
        }
    }
}

TEST(StMemCollectTest, AFilterThatFailsPartWayLeavesEveryLineAsItWas)
{
    // Regular expressions without a compiled pattern: the lines without the required
    // literal are decided (hidden) before the first line with it fails.
    for (const bool negative : {false, true}) {
        std::vector<CLine> lines = Lines({u"x", u"y", u"z", u"abc", u"w"});
        lines[1].hidden = true;
        CDoc d(lines, true);
        const std::vector<uint8_t> before = Flags(d.doc, 0xFF);
        CThreadReplaceData data;
        const std::u16string find = u"abc";
        data.m_pszFind = find.c_str();
        data.m_nFindLen = 3;
        data.m_nMatchMode = MATCH_REGEX;
        data.m_nFlags = ovFindReplaceRegExp | ovFindReplaceCase | FindFilterPass;
        data.m_bNegative = negative ? 1 : 0;
        data.m_bWholeDoc = 1;
        data.m_bOneHitPerLine = 1;
        data.m_nEnd = d.doc.GetLineCount();
        CThreadUniqueData thread;
        thread.nBlockFirst = 0;
        thread.nBlockEnd = data.m_nEnd;
        EXPECT_EQ(ReplaceStrST(&d.doc, &data, &thread), ov::E_FAIL);
        EXPECT_EQ(Flags(d.doc, 0xFF), before) << "negative " << negative;
    }
}

TEST(StMemCollectTest, MemoryRunningOutAtTheKthRecordLeavesNoRecordWithoutItsText)
{
    for (const int64_t k : {1, 2, 4}) {
        SCOPED_TRACE(k);
        CDoc d(Lines({u"a", u"b", u"c", u"d", u"e", u"f"}));
        CReplaceTuning tuning;
        tuning.m_nFailAllocAt = k;
        d.doc.m_pReplaceTuning = &tuning;
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"\n", FindCollectRecords, u"XY"});
        EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
        EXPECT_EQ(run.infos.size(), size_t(k - 1));
        for (const std::u16string& text : run.infoTexts)
            EXPECT_EQ(text, u"XY");
        d.doc.m_pReplaceTuning = nullptr;
    }
}

TEST(StMemCollectTest, ALowerCasedSearchWhoseBufferCannotGrowSearchesNothing)
{
    CDoc d(Lines({u"ABC", u"abc"}));
    CReplaceTuning tuning;
    tuning.m_nFailAllocAt = 1;
    d.doc.m_pReplaceTuning = &tuning;
    CRunner runner(d.doc);
    const CRun run = runner.Run({u"abc", ovFindReplaceRegExp | FindLowerCaseText | ovFindSelectAll});
    EXPECT_EQ(run.status, ov::E_OUTOFMEMORY);
    EXPECT_TRUE(run.ranges.empty());
    d.doc.m_pReplaceTuning = nullptr;
    // With room the copy is searched: both lines.
    const CRun ok = runner.Run({u"abc", ovFindReplaceRegExp | FindLowerCaseText | ovFindSelectAll});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.ranges.size(), 2u);
}

/// A progress object that cancels at its k-th report.
class CCancelAt : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        ++m_nReports;
        return m_nReports != m_nCancelAt;
    }
    int m_nReports = 0;
    int m_nCancelAt = 0;
};

class CCancelDoc : public CTestDoc {
public:
    CDocProgress* GetProgress() override { return &m_progress; }
    CCancelAt m_progress;
};

int64_t g_nClock = 0;
int64_t TickingClock()
{
    return g_nClock += 1000;
}

TEST(StMemCollectTest, ACancelAtTheKthReportKeepsTheCountSoFar)
{
    struct CCase {
        const char* name;
        const char16_t* find;
        uint64_t flags;
    };
    const CCase cases[] = {
        {"count", u"a", ovFindCount},
        {"filter", u"a", FindFilterPass},
        {"multi_line_count", u"a\na", ovFindCount},
        {"one_line_feed", u"\n", ovFindCount},
    };
    for (const CCase& c : cases) {
        for (const int k : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.name << " k " << k);
            CCancelDoc doc;
            std::vector<CLine> lines(12, CLine{u"a", LineEndLf, false});
            lines.back().kind = LineEndNone;
            find_model::Fill(doc, lines, false);
            CReplaceTuning tuning;
            tuning.m_nScanProgressLines = 2;
            tuning.m_nScanProgressLinesMulti = 2;
            tuning.m_pfnClockMs = TickingClock;
            doc.m_pReplaceTuning = &tuning;
            doc.m_progress.m_nCancelAt = k;
            CRunner runner(doc);
            const CRun run = runner.Run({c.find, c.flags}, (c.flags & FindFilterPass) ? ReplaceKindTest : ReplaceKindFind);
            EXPECT_EQ(run.status, ov::E_ABORT);
            EXPECT_TRUE(run.stopped);
            EXPECT_EQ(doc.m_progress.m_nReports, k);
            // Reports come after lines 1, 3, 5, ...: the k-th after 2k lines.
            EXPECT_GT(run.found, 0);
            EXPECT_EQ(run.resultLines, run.found);
            EXPECT_LE(run.found, 2 * k);
            doc.m_pReplaceTuning = nullptr;
        }
    }
}

TEST(StMemCollectTest, ReplacementRecordsKeepAReplacementHoldingUPlus0000WholeInEveryPlainMode)
{
    const std::u16string replace(u"x\0y", 3);
    // Ignoring case and matching it, with and without whole words (the substring modes and
    // the word modes).
    for (const uint64_t flags : {uint64_t(0), ovFindReplaceCase, uint64_t(ovFindReplaceOnlyWord),
                                 ovFindReplaceCase | ovFindReplaceOnlyWord}) {
        SCOPED_TRACE(flags);
        CDoc d(Lines({u"a b", u"b a"}));
        CRunner runner(d.doc);
        const CRun run = runner.Run({u"a", flags | FindCollectRecords, replace});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.infoTexts, (std::vector<std::u16string>{replace, replace}));
    }
}

}  // namespace
