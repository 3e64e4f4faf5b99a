// The regular-expression steps: the rewrite of a line against a model (a loop of
// ov::RegexSearch and MakeRegexReplaceString over a std::u16string) on seeded lines and
// patterns, the edge cases of the steps as one table, collect and extract steps, and the
// faults: a line grown past the longest line and an engine that gives up.

#include "core/document/colour/regex_for_each_match.h"
#include "core/document/find/replace_string.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/replace_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

CRegexPtr Compile(const std::u16string& pattern, uint64_t flags = ovFindReplaceCase)
{
    return CRegexPtr(NewRegexHost(flags | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false));
}

bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

/// What a rewrite of one line gives: the new line and its one undo record.
struct CRewrite {
    int32_t count = 0;
    std::u16string line;
    int64_t newFirst = 0, newLast = 0;
    std::u16string removed;
};

/// The model: every distinct match left to right, an empty match at the search position
/// stepping one code point (a search may start at the line's end once stepped there, or on
/// an empty line), each replaced by its expansion.
CRewrite ModelRewrite(CDocCore& doc, CRegex& regex, const std::u16string& templ, const std::u16string& text,
                      int64_t y)
{
    CRewrite out;
    const char16_t* p = text.data();
    const char16_t* q = p + text.size();
    const char16_t* from = p;
    int64_t prevS = -1, prevE = -1, lastEnd = 0, oldFirst = 0;
    std::u16string built;
    while (from < q || (from == q && (from != p || p == q))) {
        if (!ov::RegexSearch(regex, p, q, from, false))
            break;
        int s = 0, len = 0;
        ov::RegexGroup(regex, 0, s, len);
        const int e = s + len;
        if (s != prevS || e != prevE) {
            std::u16string rep;
            EXPECT_NE(MakeRegexReplaceString(&doc, rep, &regex, templ.c_str(), false, nullptr, s, y, false, nullptr, -1),
                      0);
            if (out.count == 0) {
                oldFirst = s;
                out.newFirst = s;
            }
            built.append(text, size_t(lastEnd), size_t(s - lastEnd));
            built += rep;
            out.newLast = int64_t(built.size());
            lastEnd = e;
            ++out.count;
        }
        prevS = s;
        prevE = e;
        if (p + e >= q)
            break;
        const char16_t* end = p + e;
        from = end == from ? from + (IsHigh(*from) && from + 1 < q ? 2 : 1) : end;
    }
    if (out.count) {
        built.append(text, size_t(lastEnd), std::u16string::npos);
        out.line = built;
        out.removed = text.substr(size_t(oldFirst), size_t(lastEnd - oldFirst));
    }
    return out;
}

/// The same through the steps and the per-line run.
struct CStepFixture {
    explicit CStepFixture(const std::u16string& pattern, const std::u16string& templ, uint64_t flags = 0)
        : m_regex(Compile(pattern)), m_templ(templ)
    {
        InitRegExpReplaceData(m_ctx, &m_doc, &m_history, m_regex.get(), m_templ.c_str(), flags);
        m_ctx.m_pLineBuf = &m_buf;
        m_ctx.m_pLineLen = &m_len;
        m_ctx.m_pRanges = &m_ranges;
        m_ctx.m_pReplaceInfos = &m_infos;
        m_ctx.m_pInfoHeap = &m_heap;
    }
    CRewrite Rewrite(const std::u16string& text, int64_t y, int32_t xFrom = 0, int32_t xTo = INT32_MAX)
    {
        CRewrite out;
        const size_t before = m_history.Size();
        out.count = RegExpRewriteLine(m_ctx, text.data(), int64_t(text.size()), y, xFrom,
                                      xTo == INT32_MAX ? int32_t(text.size()) : xTo, 17, true);
        if (out.count > 0) {
            out.line.assign(m_buf.m_p, size_t(m_len));
            EXPECT_EQ(m_history.Size(), before + 1);
            const CHistoryRecord& r = m_history.Back();
            out.newFirst = r.topX;
            out.newLast = r.bottomX;
            out.removed = r.string;
            EXPECT_EQ(r.topY, y);
            EXPECT_EQ(r.revision, 17u);
            EXPECT_EQ(r.flag, 9u);
        }
        return out;
    }
    /// Runs the loop with one step instance over the whole of text.
    bool Run(int mode, const std::u16string& text, int32_t xFrom, int32_t xTo, int64_t y = 0)
    {
        m_ctx.StartLine(text.data(), text.data(), int64_t(text.size()), y, xFrom, xTo);
        const PFN_REGEXP_STEP step = SelectRegExpStep(mode, m_ctx.m_bExpand != 0, m_ctx.m_bFirstMatchOnly != 0);
        return RegexForEachMatch(m_regex.get(), step, &m_ctx, text.data(), text.data() + text.size(), 3, nullptr,
                                 nullptr, false);
    }
    CTestDoc m_doc;
    CHistoryList m_history;
    CRegexPtr m_regex;
    std::u16string m_templ;
    CRegExpReplaceData m_ctx;
    CLineBuf m_buf;
    int64_t m_len = 0;
    std::vector<CRange> m_ranges;
    std::vector<CReplaceInfo> m_infos;
    CHistoryHeap m_heap;
};

TEST(RegexStepsTest, RewriteMatchesTheModelOnSeededLines)
{
    const std::u16string patterns[] = {u"a+", u"b*", u"(ab|c)", u"x?", u"[0-9]+", u"\\w+", u"(?=a)", u"\u00e9|e",
                                       u"\\s", u".", u"(a)(b)?", u"$"};
    const std::u16string templates[] = {u"Z", u"", u"$0$0", u"[$1]", u"QQQ", u"\\0-", u"$1"};
    const std::u16string alphabet[] = {u"a", u"b", u"c", u"x", u"1", u"2", u" ", u"\u00e9", u"\U0001F600", u"e"};
    std::mt19937 rng(151);
    for (int round = 0; round < 400; ++round) {
        const std::u16string& pattern = patterns[rng() % std::size(patterns)];
        const std::u16string& templ = templates[rng() % std::size(templates)];
        std::u16string line;
        const int units = int(rng() % 24);
        for (int i = 0; i < units; ++i)
            line += alphabet[rng() % std::size(alphabet)];
        SCOPED_TRACE("pattern " + Printable(pattern) + " template " + Printable(templ) + " line " + Printable(line));
        CStepFixture f(pattern, templ);
        ASSERT_NE(f.m_regex, nullptr);
        const CRewrite want = ModelRewrite(f.m_doc, *f.m_regex, templ, line, round);
        const CRewrite got = f.Rewrite(line, round);
        ASSERT_EQ(got.count, want.count);
        if (!want.count)
            continue;
        EXPECT_EQ(Printable(got.line), Printable(want.line));
        EXPECT_EQ(got.newFirst, want.newFirst);
        EXPECT_EQ(got.newLast, want.newLast);
        EXPECT_EQ(Printable(got.removed), Printable(want.removed));
    }
}

TEST(RegexStepsTest, EdgeCases)
{
    struct CCase {
        const char* name;
        std::u16string pattern, templ, line;
        int mode;
        bool firstOnly;
        int32_t xFrom, xTo;
        int32_t count;
        std::vector<CRange> ranges;  ///< collect with select all
        int32_t matchStart, matchEnd; ///< first-only
    };
    const CCase cases[] = {
        {"before_from_skipped_after_to_ends", u"[0-9]", u"", u"1a2b3c4", 0, false, 1, 4, 1, {{0, 2, 3}}, 0, 0},
        {"ending_exactly_at_to_is_handled", u"[0-9]", u"", u"1a2b3c4", 0, false, 1, 5, 2, {{0, 2, 3}, {0, 4, 5}}, 0, 0},
        {"first_only_collect_keeps_the_first", u"o", u"", u"foo bar oo", 0, true, 0, 10, 1, {{0, 1, 2}}, 1, 2},
        {"empty_matches_step_one_code_point", u"", u"", u"a\U0001F600b", 0, false, 0, 4, 4,
         {{0, 0, 0}, {0, 1, 1}, {0, 3, 3}, {0, 4, 4}}, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStepFixture f(c.pattern, c.templ, ovFindSelectAll);
        f.m_ctx.m_bFirstMatchOnly = c.firstOnly;
        f.Run(c.mode, c.line, c.xFrom, c.xTo);
        EXPECT_EQ(f.m_ctx.m_nCount, c.count);
        const int32_t hits = int32_t(std::min(f.m_ranges.size(), c.ranges.size()));
        EXPECT_EQ(f.m_ranges.size(), c.ranges.size());
        for (int32_t i = 0; i < hits; ++i) {
            EXPECT_EQ(f.m_ranges[i].y, c.ranges[i].y);
            EXPECT_EQ(f.m_ranges[i].xStart, c.ranges[i].xStart) << i;
            EXPECT_EQ(f.m_ranges[i].xEnd, c.ranges[i].xEnd) << i;
        }
        if (c.firstOnly) {
            EXPECT_EQ(f.m_ctx.m_xMatchStart, c.matchStart);
            EXPECT_EQ(f.m_ctx.m_xMatchEnd, c.matchEnd);
        }
    }
}

TEST(RegexStepsTest, AllMatchRewriteLeavesTheTailToTheLineRoutine)
{
    // Matches at 1-2 and 3-5 of six units, one-unit replacement.
    CStepFixture f(u"b|de", u"Z");
    ASSERT_FALSE(f.m_ctx.m_bExpand);
    f.Run(1, u"abcdef", 0, 6);
    EXPECT_EQ(f.m_ctx.m_nCount, 2);
    EXPECT_EQ(f.m_len, 5);
    EXPECT_EQ(std::u16string(f.m_buf.m_p, 4), u"aZcZ");
    EXPECT_EQ(f.m_ctx.m_xLastEnd, 5);
    EXPECT_EQ(f.m_ctx.m_nDelta, -1);
    EXPECT_EQ(f.m_ctx.m_xOldFirst, 1);
    EXPECT_EQ(f.m_ctx.m_xOldLast, 5);
    EXPECT_EQ(f.m_ctx.m_xNewFirst, 1);
    EXPECT_EQ(f.m_ctx.m_xNewLast, 4);
    // The per-line run copies the last unit to column 4 and records the step.
    const CRewrite r = f.Rewrite(u"abcdef", 3);
    EXPECT_EQ(r.line, u"aZcZf");
    EXPECT_EQ(r.removed, u"bcde");
    EXPECT_EQ(r.newFirst, 1);
    EXPECT_EQ(r.newLast, 4);
}

// Over a line holding a lone high surrogate before another unit, the expression sees the
// unit after it (as a plain find does) and a lone
// surrogate as one character, a pair still as one, of no word and no other character (a
// pattern naming U+FFFD takes a real one only); groups and templates give the line's own units (the lone surrogate itself, never
// a stand-in for it) at the line's columns.
TEST(RegexStepsTest, ALoneHighSurrogateIsOneCharacterAndGroupsReadTheLinesOwnUnits)
{
    const struct {
        const char* name;
        std::u16string pattern, templ, line;
        int32_t count;
        std::u16string want, removed;
        int32_t newFirst, newLast;
    } cases[] = {
        {"any_character_then_a", u".a", u"<$0>", u"b\xD800" u"a\xD83D\xDE00" u"a", 2,
         u"b<\xD800" u"a><\xD83D\xDE00" u"a>", u"\xD800" u"a\xD83D\xDE00" u"a", 1, 10},
        {"groups_swapped", u"(.)(a)", u"[$2$1]", u"x\xD800" u"ay", 1, u"x[a\xD800]y", u"\xD800" u"a", 1, 5},
        {"the_lone_surrogate_itself_is_kept_beside_a_match", u"a+", u"-", u"\xD800" u"aa\xD800", 1,
         u"\xD800-\xD800", u"aa", 1, 2},
        {"a_typed_replacement_character_takes_no_lone_surrogate", u"\uFFFD", u"-",
         u"\xD800" u"a\uFFFD\xD800" u"b", 1, u"\xD800" u"a-\xD800" u"b", u"\uFFFD", 2, 3},
        {"an_escaped_replacement_character_takes_no_lone_surrogate", u"\\x{FFFD}", u"-",
         u"\xD800" u"a\uFFFD\xD800" u"b", 1, u"\xD800" u"a-\xD800" u"b", u"\uFFFD", 2, 3},
        {"a_lone_surrogate_is_no_word_unit", u"\\W", u"-", u"a\xD800" u"b", 1, u"a-b", u"\xD800", 1, 2},
        {"a_word_edge_after_a_lone_surrogate", u"\\b", u"|", u"\xD800" u"ab", 2, u"\xD800|ab|", u"ab", 1, 5},
        {"a_look_behind_at_a_lone_surrogate", u"(?<=\\W)a", u"-", u"\xD800" u"abxa", 1, u"\xD800-bxa", u"a", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStepFixture f(c.pattern, c.templ);
        const CRewrite r = f.Rewrite(c.line, 0);
        ASSERT_EQ(r.count, c.count);
        EXPECT_EQ(Printable(r.line), Printable(c.want));
        EXPECT_EQ(Printable(r.removed), Printable(c.removed));
        EXPECT_EQ(r.newFirst, c.newFirst);
        EXPECT_EQ(r.newLast, c.newLast);
    }
}

TEST(RegexStepsTest, FirstOnlyRewriteReplacesOneMatch)
{
    CStepFixture f(u"o+", u"0");
    f.m_ctx.m_bFirstMatchOnly = 1;
    const CRewrite r = f.Rewrite(u"foo boo", 0);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.line, u"f0 boo");
    EXPECT_EQ(f.m_ctx.m_xMatchStart, 1);
    EXPECT_EQ(f.m_ctx.m_xMatchEnd, 3);
}

TEST(RegexStepsTest, CollectedRecordsCarryTheExpandedReplacement)
{
    CStepFixture f(u"id=([0-9]+);", u"$1=di;", FindCollectRecords);
    ASSERT_TRUE(f.m_ctx.m_bExpand);
    f.m_ctx.m_bCollectInfos = 1;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(f.m_doc, EDocStorage::Memory, u"x id=12; id=7;\n", file));
    f.Run(0, u"x id=12; id=7;", 0, 14, 0);
    ASSERT_EQ(f.m_ctx.m_nCount, 2);
    ASSERT_GE(f.m_infos.size(), 1u);
    std::u16string all;
    for (const CReplaceInfo& info : f.m_infos)
        all += std::u16string(info.m_pText, size_t(info.m_nLength)) + u"|";
    // The records hold the difference only: the common ";" is left out.
    EXPECT_EQ(Printable(all), "12=di|7=di|");
    EXPECT_TRUE(f.m_ranges.empty()) << "records are collected instead of ranges";
}

/// A script engine that builds "S" for a match at column 0 and fails for any other.
int FailAfterColumnZero(const char16_t*, int32_t index, int64_t, int32_t, bool, std::u16string& result, void*)
{
    if (index != 0)
        return 0;
    result = u"S";
    return 1;
}

TEST(RegexStepsTest, ABuilderFailingOnTheSecondMatchKeepsTheFirstRecord)
{
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = FailAfterColumnZero;
    for (const uint8_t collect : {0, 1}) {
        SCOPED_TRACE(collect ? "records" : "ranges");
        CStepFixture f(u"[0-9]", u"\\J1", collect ? FindCollectRecords : ovFindSelectAll);
        ASSERT_TRUE(f.m_ctx.m_bExpand);
        f.m_doc.m_bReplaceScriptAllowed = true;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(f.m_doc, EDocStorage::Memory, u"1a2b3\n", file));
        f.m_doc.m_bReplaceScriptAllowed = true;
        f.Run(0, u"1a2b3", 0, 5);
        if (collect) {
            // The builder runs per match: the second one fails and stops the loop.
            EXPECT_EQ(f.m_ctx.m_nCount, -1);
            ASSERT_EQ(f.m_infos.size(), 1u);
            EXPECT_EQ(std::u16string(f.m_infos[0].m_pText, size_t(f.m_infos[0].m_nLength)), u"S");
        } else {
            // Select all builds no replacement.
            EXPECT_EQ(f.m_ctx.m_nCount, 3);
        }
        // The rewrite of the same line fails whole: nothing recorded, old text kept.
        const std::u16string line = u"1a2b3";
        EXPECT_EQ(RegExpRewriteLine(f.m_ctx, line.data(), 5, 0, 0, 5, 0, true), -1);
        EXPECT_EQ(f.m_history.Size(), 0u);
    }
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

TEST(RegexStepsTest, ALineGrownPastTheLongestLineFailsAndKeepsTheUndoList)
{
    CStepFixture f(u"a", u"aaaa");
    f.m_ctx.m_nMaxLineUnits = 10;
    const CRewrite ok = f.Rewrite(u"xax", 0);  // 6 units: within the bound
    ASSERT_EQ(ok.count, 1);
    ASSERT_EQ(f.m_history.Size(), 1u);
    const std::u16string line = u"aaaa";      // would become 16 units
    const int32_t n = RegExpRewriteLine(f.m_ctx, line.data(), int64_t(line.size()), 1, 0, 4, 0, true);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(f.m_ctx.m_nCount, -1);
    EXPECT_EQ(f.m_history.Size(), 1u);
    EXPECT_EQ(std::u16string(f.m_history[0].string), u"a");
}

TEST(RegexStepsTest, AnEngineThatGivesUpFailsTheLineInsteadOfShorteningIt)
{
    // The first match is found; the search after it runs into the retry limit.
    CStepFixture f(u"x|(?:a|a)+b", u"y");
    ASSERT_NE(f.m_regex, nullptr);
    f.m_regex->m_u16.m_nRetryLimit = 2000;
    const std::u16string line = u"x" + std::u16string(40, u'a') + u"!";
    const int32_t n = RegExpRewriteLine(f.m_ctx, line.data(), int64_t(line.size()), 0, 0, int32_t(line.size()), 0, true);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(f.m_history.Size(), 0u);
    // The match loop itself tells the failure; a colouring caller may ignore it.
    f.m_ctx.StartLine(line.data(), line.data(), int64_t(line.size()), 0, 0, int32_t(line.size()));
    EXPECT_FALSE(RegexForEachMatch(f.m_regex.get(), SelectRegExpStep(0, false, false), &f.m_ctx, line.data(),
                                   line.data() + line.size(), 3, nullptr, nullptr, false));
    bool failed = false;
    EXPECT_EQ(ov::RegexSearch(*f.m_regex, line.data(), line.data() + line.size(), line.data() + 1, false, &failed),
              nullptr);
    EXPECT_TRUE(failed);
    // Without a limit the same text has no match, and that is no failure.
    f.m_regex->m_u16.m_nRetryLimit = 0;
    const std::u16string small = u"aaaa!";
    EXPECT_EQ(ov::RegexSearch(*f.m_regex, small.data(), small.data() + small.size(), small.data(), false, &failed),
              nullptr);
    EXPECT_FALSE(failed);
}

TEST(RegexStepsTest, TheSixteenInstancesAreOneTable)
{
    EXPECT_EQ(SelectRegExpStep(4, false, false), nullptr);
    EXPECT_EQ(SelectRegExpStep(-1, false, false), nullptr);
    EXPECT_EQ(SelectRegExpStep(2, false, false), (RegExpReplace<2, false, false>));
    EXPECT_EQ(SelectRegExpStep(0, true, false), (RegExpReplace<0, true, false>));
    EXPECT_EQ(SelectRegExpStep(1, false, true), (RegExpReplace<1, false, true>));
    EXPECT_EQ(SelectRegExpStep(3, true, true), (RegExpReplace<3, true, true>));
    std::vector<PFN_REGEXP_STEP> all;
    for (int mode : {0, 1, 2, 3})
        for (bool expand : {false, true})
            for (bool first : {false, true})
                all.push_back(SelectRegExpStep(mode, expand, first));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

TEST(RegexStepsTest, TheReplaceStringIsExaminedOnce)
{
    struct CCase {
        const char16_t* templ;
        bool expand;
        int32_t len;
        bool lineBreak;
    };
    const CCase cases[] = {{u"plain", false, 5, false}, {u"a\\1", true, 0, false}, {u"$1", true, 0, false},
                           {u"x$", true, 0, false},     {u"(?1a)", true, 0, false}, {u"two\nlines", false, 9, true},
                           {u"", false, 0, false},       {u"cr\r", false, 3, true}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(Printable(c.templ));
        CRegExpReplaceData ctx;
        InitRegExpReplaceData(ctx, nullptr, nullptr, nullptr, c.templ, 0);
        EXPECT_EQ(ctx.m_bExpand != 0, c.expand);
        EXPECT_EQ(ctx.m_nReplaceLen, c.len);
        EXPECT_EQ(ctx.m_bReplaceHasLF != 0, c.lineBreak);
        EXPECT_EQ(ctx.m_nColumn, -1);
    }
}

}  // namespace
