// The whole-line routines of the number-range, fuzzy and regular-expression modes: the
// fuzzy matches against a dynamic-programming model within the pattern's budget on
// seeded lines (whole-word find and replace giving the same set), the edge cases of the
// number-range matchers, the fuzzy matchers and the three rewriters as one table each,
// and the faults: a template that cannot be built, a line grown past the longest line.

#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/line_replace.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "core/search/regex_literal.h"
#include "tests/document/replace/line_routines_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace line_model;

using CSpans = std::vector<std::pair<int32_t, int32_t>>;

// A nonzero answer from ParseStringChars counts as success. EXPECT_NE only reports a failed parse,
// so the caller still gets a range back and its test runs on with it.
CNumRange Range(const std::u16string& text)
{
    CNumRange range;
    EXPECT_NE(range.ParseStringChars(text.c_str(), u'.', 0, 0), 0) << "range";
    return range;
}

/// g_HostFuzzy with the given settings for the scope of a test.
struct CFuzzySettings {
    // The copy into m_saved is made in the initialiser list, before the body overwrites the three
    // settings, so the destructor puts back the whole of g_HostFuzzy and not just these fields.
    CFuzzySettings(uint32_t flags, int percent, int maxEdits) : m_saved(g_HostFuzzy)
    {
        g_HostFuzzy.m_nFlags = flags;
        g_HostFuzzy.m_nPercent = percent;
        g_HostFuzzy.m_nMaxEditDist = maxEdits;
    }
    ~CFuzzySettings() { g_HostFuzzy = m_saved; }
    // A copy would write m_saved back a second time when it is destroyed, perhaps over settings
    // that another scope has since put in place, so copying is ruled out.
    CFuzzySettings(const CFuzzySettings&) = delete;
    CFuzzySettings& operator=(const CFuzzySettings&) = delete;
    CFuzzyCore m_saved;
};

// SetFind is called on g_HostFuzzy, so the result belongs to the settings in force at that moment:
// every caller creates its CFuzzySettings first. A refused pattern is reported, but find is
// returned all the same.
CFuzzyFind Pattern(const std::u16string& pattern, bool matchCase)
{
    CFuzzyFind find;
    EXPECT_TRUE(g_HostFuzzy.SetFind(&find, pattern.data(), int64_t(pattern.size()), matchCase));
    return find;
}

// Edit distance (insert, delete, substitute, each costing 1) kept in a single row. After round i,
// d[j] is the distance between the first i units of a and the first j units of b. For "ab" against
// "b" the row goes {0,1}, {1,1}, {2,1}, and the answer is 1. Either string may be empty; the
// answer is then the length of the other.
int Distance(const std::u16string& a, const std::u16string& b)
{
    std::vector<int> d(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        d[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diag = d[0];
        d[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old d[j] has to be saved before it is overwritten: it is the diagonal neighbour
            // of the next column, where a substitution or an equal unit starts from.
            const int up = d[j];
            d[j] = std::min({d[j] + 1, d[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return d[b.size()];
}

// The lower-cased text has as many units as s, one for one, so a position found in it is valid in
// the original line as well.
std::u16string Lower(const std::u16string& s)
{
    std::u16string out(s.size(), u'\0');
    MakeLowerFast(s.data(), out.data(), long(s.size()));
    return out;
}

// ---- fuzzy: the model ---------------------------------------------------------------------

void RunFuzzyModel();

// The model runs with the kernels in force on entry and again with the vector kernels. An ASSERT
// that fails inside RunFuzzyModel leaves only that function, so the scalar kernels are still set
// at the end for the tests that follow.
TEST(LineFuzzyModel, MatchesAreModelMatchesAndReplaceTakesTheSameSet)
{
    RunFuzzyModel();
    ov::SetVectorKernels();
    RunFuzzyModel();
    ov::SetScalarKernels();
}

// Each reported match is measured against the edit budget, and the set from find-all then becomes
// the expectation for the single find and for the rewrite. The three routines therefore have to
// agree on the same seeded input.
void RunFuzzyModel()
{
    CFuzzySettings settings(0x4000, 60, 2);
    CTestDoc doc;
    // Patterns draw on the first four letters only, so they are lower-case. The capitals, the
    // delimiters and the CJK letter occur in lines alone: A and B can equal a pattern unit only
    // when case is ignored, while the space and comma make word boundaries.
    const std::u16string letters = u"abcdAB x,\u4e2d";
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        // A fresh generator for each seed makes a case independent of the ones before it, so the
        // seed in the trace is enough to rebuild the failing line and pattern.
        std::mt19937 rng(seed);
        std::u16string line, pattern;
        for (int i = int(rng() % 24); i > 0; --i)
            line += letters[rng() % letters.size()];
        // The length is 3 to 6 units. Lines have 0 to 23, so some are shorter than their pattern
        // or empty.
        for (int i = 3 + int(rng() % 4); i > 0; --i)
            pattern += letters[rng() % 4];
        const bool matchCase = rng() % 2;
        const bool word = rng() % 2;
        const uint64_t flags = ovFindSelectAll | ovFindNext | (matchCase ? ovFindReplaceCase : 0) |
                               (word ? ovFindReplaceOnlyWord : 0);
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CFuzzyFind find = Pattern(pattern, matchCase);
        // The distance has to be taken on the text as it is compared: the lower-cased line when
        // case is ignored. The pattern is likewise read back from find, in the form SetFind
        // stored, instead of from the local string.
        const std::u16string searched = matchCase ? line : Lower(line);
        const std::u16string pat = find.m_strFind;

        CLineCall all(doc);
        CLineArgs a = all.Args(line, pattern, u"R", flags);
        a.pFuzzy = &find;
        const int32_t count = FindAllInLineFuzzy(a);
        const COutcome o = all.Outcome(count, false);
        // This is an ASSERT because the code below indexes o.ranges by count. If the two
        // disagreed, o.ranges[0] could be read from an empty list.
        ASSERT_EQ(size_t(count), o.ranges.size());
        int32_t prevEnd = 0;
        for (const auto& [s, e] : o.ranges) {
            // Adjacent matches are allowed: a start may equal the previous end but not lie before
            // it. The rewrite's expectation below depends on this, as it copies the gap between
            // two matches with substr.
            EXPECT_GE(s, prevEnd) << "in order, apart";
            EXPECT_LT(s, e);
            EXPECT_LE(Distance(searched.substr(size_t(s), size_t(e - s)), pat), find.m_nMaxEdit) << s << " " << e;
            if (word) {
                EXPECT_TRUE(WholeWord(searched, s, e - s)) << "every match passes the full word test";
            }
            prevEnd = e;
        }
        // -7 is the value the bound holds on entry, so this shows that a find leaves it alone. The
        // rewriters do move it.
        EXPECT_EQ(o.bound, -7);

        CLineCall first(doc);
        CLineArgs f = first.Args(line, pattern, u"R", flags);
        f.pFuzzy = &find;
        // A separate CLineCall keeps the ranges of this single find apart from those of find-all.
        // With ovFindNext set, the one match must be the first of the full set.
        EXPECT_EQ(FindInLineFuzzy(f), count > 0 ? 1 : 0);
        if (count > 0) {
            EXPECT_EQ(first.Outcome(1, false).ranges, CSpans{o.ranges[0]});
        }

        // The rewrite replaces exactly those matches, each record keeping its old text.
        CLineCall rewrite(doc);
        CLineArgs r = rewrite.Args(line, pattern, u"R", flags);
        r.pFuzzy = &find;
        const COutcome w = rewrite.Outcome(ReplaceInLineFuzzy(r), true);
        std::vector<int64_t> starts;
        // Expected line: the untouched gap before each match, then "R", then the tail after the
        // last match. Matches {1,4} in "xabcy" would give "x" + "R" + "y". The gaps come from line
        // and not from searched, so unmatched text must keep its capitals.
        std::u16string expected;
        size_t from = 0;
        for (const auto& [s, e] : o.ranges) {
            expected += line.substr(from, size_t(s) - from) + u"R";
            from = size_t(e);
        }
        expected += line.substr(from);
        EXPECT_EQ(w.result, count);
        ASSERT_EQ(w.undo.size(), size_t(count));
        // With no match, expected is simply the whole line, and the rewritten text is not
        // compared; only the zero result and the empty undo list are checked.
        if (count > 0) {
            EXPECT_EQ(w.line, expected);
            for (size_t i = 0; i < o.ranges.size(); ++i) {
                EXPECT_TRUE(w.undo[i].bText);
                // The old text is cut from the original line at the find-all positions. Even when
                // matching ran on lower-cased text, undo has to bring back the capitals.
                EXPECT_EQ(w.undo[i].text, line.substr(size_t(o.ranges[i].first),
                                                      size_t(o.ranges[i].second - o.ranges[i].first)));
            }
        }
    }
}

// ---- fuzzy: edge cases --------------------------------------------------------------------

struct CFuzzyCase {
    const char* name;
    uint32_t coreFlags;
    int percent;
    std::u16string line, pattern;
    uint64_t flags;
    // Counted in units of the line as given, before any treatment; it may lie beyond the end.
    int32_t start;
    CSpans want;  // the find-all matches
};

TEST(LineFuzzy, EdgeCases)
{
    constexpr uint64_t Case = ovFindReplaceCase, Word = ovFindReplaceOnlyWord;
    const CFuzzyCase cases[] = {
        {"empty_line", 0x4000, 75, u"", u"abcd", Case, 0, {}},
        {"shorter_than_pattern_less_edits", 0x4000, 75, u"ab", u"abcdefgh", Case, 0, {}},
        {"start_beyond_the_line", 0x4000, 75, u"abcd", u"abcd", Case, 5, {}},
        {"rest_shorter_than_the_shortest_match", 0x4000, 75, u"abcd xx", u"abcd", Case, 5, {}},
        {"no_differences_exact", 0, 75, u"xabcdx abcd", u"abcd", Case, 0, {{1, 5}, {7, 11}}},
        {"one_difference", 0x4000, 75, u"abxd", u"abcd", Case, 0, {{0, 4}}},
        {"whole_word_inside_a_word_skipped", 0, 75, u"xabcd abcd", u"abcd", Case | Word, 0, {{6, 10}}},
        {"whole_word_at_both_ends", 0, 75, u"abcd", u"abcd", Case | Word, 0, {{0, 4}}},
        {"ignore_case_lowers_the_line", 0, 75, u"ABCD abcd", u"abcd", 0, 0, {{0, 4}, {5, 9}}},
        {"pattern_twice", 0x4000, 75, u"abcdef abcdef", u"abcdef", Case, 0, {{0, 6}, {7, 13}}},
        // Marks ignored: the treated text is shorter; positions count the line's units.
        {"treatment_shortens_the_text", 0x1, 75, u"e\u0301x ex", u"ex", Case, 0, {{0, 3}, {4, 6}}},
        {"treated_start_mapped", 0x1, 75, u"e\u0301x ex", u"ex", Case, 3, {{4, 6}}},
    };
    CTestDoc doc;
    for (const CFuzzyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop and before Pattern, so each pattern is made under the settings of
        // its own case, and the previous values are back before the next case begins.
        CFuzzySettings settings(c.coreFlags, c.percent, 2);
        const CFuzzyFind find = Pattern(c.pattern, (c.flags & Case) != 0);
        CLineCall call(doc);
        CLineArgs a = call.Args(c.line, c.pattern, u"R", c.flags | ovFindSelectAll | ovFindNext, c.start);
        a.pFuzzy = &find;
        const int32_t n = FindAllInLineFuzzy(a);
        EXPECT_EQ(call.Outcome(n, false).ranges, c.want);
        EXPECT_EQ(call.m_bound, -7);
        // Forward and backward find-in-line give the first and the last.
        for (const bool forward : {true, false}) {
            CLineCall one(doc);
            // Leaving out ovFindNext makes the search run backward. The start is the same both
            // ways, so it still marks the left edge of the searched part: with start 3 in the last
            // case both directions give {4,6}.
            CLineArgs b = one.Args(c.line, c.pattern, u"R", c.flags | (forward ? ovFindNext : 0), c.start);
            b.pFuzzy = &find;
            const int32_t got = FindInLineFuzzy(b);
            // A fatal check, since front() and back() below must not be called on an empty list:
            // once it holds, a nonzero got means that want has an entry.
            ASSERT_EQ(got, c.want.empty() ? 0 : 1) << (forward ? "forward" : "backward");
            if (got) {
                EXPECT_EQ(std::make_pair(one.m_matchStart, one.m_matchEnd), forward ? c.want.front() : c.want.back());
            }
        }
    }
}

TEST(LineFuzzy, TheLowerCaseBufferGrowsForALongerLine)
{
    CFuzzySettings settings(0, 75, 2);
    const CFuzzyFind find = Pattern(u"abc", false);
    CTestDoc doc;
    CLineCall call(doc);
    // Starts the lower-case buffer at a small size, so the 503-unit line has to make it grow. Case
    // is ignored here, which is what brings the buffer into use.
    call.m_lower.GetBuf(4);
    const std::u16string line = std::u16string(500, u'x') + u"ABC";
    CLineArgs a = call.Args(line, u"abc", u"R", ovFindSelectAll);
    a.pFuzzy = &find;
    EXPECT_EQ(FindAllInLineFuzzy(a), 1);
    // The line has 500 + 3 = 503 units, and the buffer must have room for at least 96 more, 599 in
    // all.
    EXPECT_GE(call.m_lower.m_n, 503 + 96);
    EXPECT_EQ(call.m_ranges[0].xStart, 500);
}

// ---- number ranges ------------------------------------------------------------------------

struct CNumCase {
    const char* name;
    std::u16string line, range;
    uint64_t flags;
    int32_t start;
    // True runs the find-all routine, false the single find, whose direction then follows
    // ovFindNext in flags.
    bool all;
    int32_t result;
    CSpans want;
};

TEST(LineNumRange, EdgeCases)
{
    constexpr uint64_t Fwd = ovFindNext;
    // Start 3 is the end of "5 6": nothing lies ahead of it going forward, yet a backward search
    // still finds the 6 at {2,3}. Start 4 is past the end and gives 0 both ways. In the emoji case
    // the surrogate pair takes units 1 and 2, so the 7 is reported at {3,4}.
    const CNumCase cases[] = {
        {"empty_line", u"", u"[1,10]", Fwd, 0, true, 0, {}},
        {"start_at_the_end_forward", u"5 6", u"[1,10]", Fwd, 3, false, 0, {}},
        {"start_at_the_end_backward_sees_the_line", u"5 6", u"[1,10]", 0, 3, false, 1, {{2, 3}}},
        {"start_beyond_forward", u"5 6", u"[1,10]", Fwd, 4, false, 0, {}},
        {"start_beyond_backward", u"5 6", u"[1,10]", 0, 4, false, 0, {}},
        {"forward_20", u"10 20 30", u"[15,35]", Fwd, 0, false, 1, {{3, 5}}},
        {"backward_30", u"10 20 30", u"[15,35]", 0, 0, false, 1, {{6, 8}}},
        {"all_20_30", u"10 20 30", u"[15,35]", 0, 0, true, 2, {{3, 5}, {6, 8}}},
        {"pair_after_a_match_skipped_whole", u"5\U0001F6007", u"[1,10]", 0, 0, true, 2, {{0, 1}, {3, 4}}},
        {"match_at_the_line_end", u"x 9", u"[1,10]", 0, 0, true, 1, {{2, 3}}},
    };
    CTestDoc doc;
    for (const CNumCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CNumRange range = Range(c.range);
        CLineCall call(doc);
        // ovFindSelectAll is set for the single find too, so its one match also lands in the
        // ranges and can be compared with want in the same way.
        CLineArgs a = call.Args(c.line, c.range, u"N", c.flags | ovFindSelectAll | FindMarkFound, c.start);
        a.pNumRange = &range;
        const int32_t got = c.all ? FindAllInLineNumRange(a) : FindInLineNumRange(a);
        const COutcome o = call.Outcome(got, false);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(o.ranges, c.want);
        EXPECT_EQ(o.bMarked, c.result > 0);
        // Without bit 56 no replacement is built or recorded; the bound is back.
        EXPECT_TRUE(o.infos.empty());
        EXPECT_EQ(o.bound, -7);
        // Only the single find is checked against the two match cells; find-all reports through
        // the ranges.
        if (!c.all && got == 1) {
            EXPECT_EQ(std::make_pair(o.matchStart, o.matchEnd), c.want[0]);
        }
    }
}

/// A script engine that builds "S" for a match at column 0 and fails for any other.
int FailAfterColumnZero(const char16_t*, int32_t index, int64_t, int32_t, bool, std::u16string& result, void*)
{
    if (index != 0)
        return 0;
    result = u"S";
    return 1;
}

TEST(LineNumRange, RecordsBuildTheTemplateAndAFailedBuildAnswersMinusOne)
{
    CTestDoc doc;
    const CNumRange range = Range(u"[1,10]");
    {
        CLineCall call(doc);
        // The template wraps the matched text, so the records hold "<3>" and "<7>". The 12 lies
        // outside the range and is neither counted nor recorded.
        CLineArgs a = call.Args(u"3 7 12", u"[1,10]", u"<\\0>", FindCollectRecords);
        a.pNumRange = &range;
        EXPECT_EQ(FindAllInLineNumRange(a), 2);
        EXPECT_EQ(call.Outcome(2, false).infos, (std::vector<CInfo>{{0, 1, u"<3>"}, {2, 3, u"<7>"}}));
    }
    // The hook and the document's permission are changed for the scripted part and put back at the
    // end. Everything in between uses EXPECT, which does not leave the function, so a failed check
    // cannot skip the restoring lines.
    const PFN_RUN_REPLACE_SCRIPT saved = g_HostSettings.m_pfnRunReplaceScript;
    g_HostSettings.m_pfnRunReplaceScript = FailAfterColumnZero;
    doc.m_bReplaceScriptAllowed = true;
    {
        CLineCall call(doc);
        CLineArgs a = call.Args(u"3 7", u"[1,10]", u"\\J1", FindCollectRecords | ovFindNext);
        a.pNumRange = &range;
        EXPECT_EQ(FindAllInLineNumRange(a), -1);
        EXPECT_EQ(call.m_infos.size(), 1u) << "the first match keeps its record";
        EXPECT_EQ(call.m_bound, -7);
        // From column 1 the first match is the 7 at column 2, for which the script fails. The
        // single find must answer -1 and not 0, which would mean that no match was there.
        a.nStart = 1;
        EXPECT_EQ(FindInLineNumRange(a), -1);
        // The rewrite fails before anything is written or recorded.
        CLineCall rewrite(doc);
        // The 3 gets its replacement before the 7 fails. Still, no undo record, no new length and
        // no moved bound may remain from it.
        CLineArgs r = rewrite.Args(u"3 7", u"[1,10]", u"\\J1", 0);
        r.pNumRange = &range;
        EXPECT_EQ(ReplaceInLineNumRange(r), -1);
        EXPECT_EQ(rewrite.m_history.Size(), 0u);
        EXPECT_EQ(rewrite.m_lineLen, 3);
        EXPECT_EQ(rewrite.m_bound, -7);
    }
    doc.m_bReplaceScriptAllowed = false;
    g_HostSettings.m_pfnRunReplaceScript = saved;
}

// ---- the rewriters of the three modes -----------------------------------------------------

TEST(LineModesRewrite, NumberRangeCases)
{
    CTestDoc doc;
    const CNumRange range = Range(u"[1,10]");
    {
        CLineCall call(doc);
        CLineArgs a = call.Args(u"3 7 12", u"[1,10]", u"N", 0);
        a.pNumRange = &range;
        const COutcome o = call.Outcome(ReplaceInLineNumRange(a), true);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.line, u"N N 12");
        // After a rewrite the bound is the length of the new line: "N N 12" has 6 units.
        EXPECT_EQ(o.bound, 6);
        EXPECT_EQ(o.undo, (std::vector<CUndoStep>{{0, 1, true, u"3"}, {2, 3, true, u"7"}}));
        EXPECT_EQ(call.m_lineBreak, 0);
    }
    {
        // A replacement holding a line feed gets no record and leaves the byte at 1.
        CLineCall call(doc);
        // The template holds a backslash and an n as two characters; expanding it gives the single
        // line feed seen in the result.
        CLineArgs a = call.Args(u"x 4", u"[1,10]", u"a\\nb", 0);
        a.pNumRange = &range;
        const COutcome o = call.Outcome(ReplaceInLineNumRange(a), true);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.line, u"x a\nb");
        EXPECT_TRUE(o.undo.empty());
        EXPECT_EQ(call.m_lineBreak, 1);
    }
}

TEST(LineModesRewrite, FuzzyWholeWordPassesOverAMatchInsideAWord)
{
    CFuzzySettings settings(0, 75, 2);
    const CFuzzyFind find = Pattern(u"abc", true);
    CTestDoc doc;
    CLineCall call(doc);
    CLineArgs a = call.Args(u"xabc abc abcx abc", u"abc", u"Z", ovFindReplaceCase | ovFindReplaceOnlyWord);
    a.pFuzzy = &find;
    const COutcome o = call.Outcome(ReplaceInLineFuzzy(a), true);
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.line, u"xabc Z abcx Z");
    // Undo spans count in the rewritten line. The last "abc" starts at 14 in the old line; the
    // earlier replacement made the line two units shorter, so its record starts at 12.
    EXPECT_EQ(o.undo, (std::vector<CUndoStep>{{5, 6, true, u"abc"}, {12, 13, true, u"abc"}}));
}

// Lets unique_ptr hand the object back through DeleteRegexHost, the counterpart of the
// NewRegexHost call that made it.
struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

/// A regular-expression rewrite of line through a context made as the driver makes it.
struct CRegexCall {
    // The template is copied into m_templ first, because the argument may be a temporary while
    // m_ctx is given a pointer to the characters. m_ctx is declared last, so it is destroyed
    // before the history, pattern and template it was set up with.
    CRegexCall(CTestDoc& doc, const std::u16string& pattern, const std::u16string& templ, uint64_t flags)
        : m_call(doc), m_regex(NewRegexHost(flags | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false)),
          m_templ(templ)
    {
        InitRegExpReplaceData(m_ctx, &doc, &m_call.m_history, m_regex.get(), m_templ.c_str(), flags);
    }
    // These flags apply to the one line and may differ from those given to the constructor. The
    // find text passed to Args is empty because the matcher takes its pattern from pRegex.
    COutcome Rewrite(const std::u16string& line, uint64_t flags)
    {
        CLineArgs a = m_call.Args(line, u"", m_templ, flags);
        a.pCtx = &m_ctx;
        a.pRegex = m_regex.get();
        return m_call.Outcome(ReplaceInLineMatcher(a), true);
    }
    CLineCall m_call;
    std::unique_ptr<CRegex, CRegexDeleter> m_regex;
    std::u16string m_templ;
    CRegExpReplaceData m_ctx;
};

TEST(LineModesRewrite, RegularExpressionCases)
{
    CTestDoc doc;
    {
        CRegexCall r(doc, u"X", u"--", ovFindReplaceCase);
        const COutcome o = r.Rewrite(u"aXbXc", ovFindReplaceCase);
        EXPECT_EQ(o.result, 2);
        EXPECT_EQ(o.line, u"a--b--c");
        EXPECT_EQ(o.lineLen, 7);
        EXPECT_EQ(o.bound, 7);
        // Unlike the number-range and fuzzy rewriters, this one leaves a single record running
        // from the first match to the last: units 1 to 6 of the new line, "--b--", stand for the
        // old "XbX".
        EXPECT_EQ(o.undo, (std::vector<CUndoStep>{{1, 6, true, u"XbX"}}));
    }
    {
        // A required literal the line lacks: 0 before the pattern runs (a test that asks
        // for "zz", which the pattern itself would match on this line).
        CRegexCall r(doc, u"ab+c", u"-", ovFindReplaceCase);
        const ov::CRegexPrefilter lacking(u"zz", ovFindReplaceCase);
        r.m_ctx.m_pPrefilter = &lacking;
        const COutcome o = r.Rewrite(u"abbc", ovFindReplaceCase);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.bound, -7);
    }
    {
        // Bit 61: the pattern runs over the lower-cased line; the old text is the line's.
        CRegexCall r(doc, u"ab", u"-", ovFindReplaceCase);
        // ovFindReplaceCase stays set, so "ab" can match "AB" only through the lower-cased text.
        const COutcome o = r.Rewrite(u"xAB", ovFindReplaceCase | FindLowerCaseText);
        EXPECT_EQ(o.line, u"x-");
        EXPECT_EQ(o.undo, (std::vector<CUndoStep>{{1, 2, true, u"AB"}}));
    }
}

// ---- faults -------------------------------------------------------------------------------

TEST(LineModesFaults, ALineGrownPastTheLongestLineIsRefusedUntouched)
{
    CTestDoc doc;
    CReplaceTuning tuning;
    // Both lines would grow to "wxyz wxyz", 9 units against a limit of 6. The document is only
    // lent the address of this local.
    tuning.m_nMaxLineLength = 6;
    doc.m_pReplaceTuning = &tuning;
    CFuzzySettings settings(0, 75, 2);
    const CFuzzyFind find = Pattern(u"ab", true);
    const CNumRange range = Range(u"[1,10]");
    for (const bool fuzzy : {true, false}) {
        SCOPED_TRACE(fuzzy ? "fuzzy" : "number range");
        CLineCall call(doc);
        CLineArgs a = call.Args(fuzzy ? u"ab ab" : u"1 2", u"ab", u"wxyz", ovFindReplaceCase);
        a.pFuzzy = &find;
        a.pNumRange = &range;
        // Gives the output buffer a known array and first unit before the call, so the checks
        // below can tell whether a refused rewrite replaced the array or wrote into it.
        call.m_out.GetBuf(8);
        call.m_out.m_p[0] = u'q';
        const char16_t* buffer = call.m_out.m_p;
        EXPECT_EQ(fuzzy ? ReplaceInLineFuzzy(a) : ReplaceInLineNumRange(a), -1);
        EXPECT_EQ(call.m_out.m_p, buffer);
        EXPECT_EQ(call.m_out.m_p[0], u'q');
        EXPECT_EQ(call.m_history.Size(), 0u);
        EXPECT_EQ(call.m_bound, -7);
    }
    // The regular-expression rewrite drops the line's record as well.
    CRegexCall r(doc, u"b", u"wxyz", ovFindReplaceCase);
    // Two replacements would give "awxyzawxyz", 10 units, so this rewrite is over the limit of 6
    // as well.
    EXPECT_EQ(r.Rewrite(u"abab", ovFindReplaceCase).result, -1);
    EXPECT_EQ(r.m_call.m_history.Size(), 0u);
}

TEST(LineModesFaults, ARecordListPassedAsNullRecordsNothing)
{
    CFuzzySettings settings(0, 75, 2);
    const CFuzzyFind find = Pattern(u"ab", true);
    const CNumRange range = Range(u"[1,10]");
    CTestDoc doc;
    CLineCall call(doc);
    CLineArgs a = call.Args(u"ab 1 ab 2", u"ab", u"x", FindCollectRecords | ovFindReplaceCase | ovFindNext);
    a.pFuzzy = &find;
    a.pNumRange = &range;
    // The flags still ask for records. Without a list the matches must be counted and answered as
    // usual, and the fixture's own list stays empty.
    a.pInfos = nullptr;
    EXPECT_EQ(FindAllInLineFuzzy(a), 2);
    EXPECT_EQ(FindInLineFuzzy(a), 1);
    EXPECT_EQ(FindAllInLineNumRange(a), 2);
    EXPECT_EQ(FindInLineNumRange(a), 1);
    EXPECT_TRUE(call.m_infos.empty());
}

}  // namespace
