// ReplaceInLineText with the filter's arguments (no output buffer, the empty replacement,
// the filter-pass flag, a context filled as the filter fills it) gives the yes or no of the
// ranged matcher of each mode on seeded lines and ranges; bits 57 and 58 make anchors match
// at the range's ends; a mode without what it matches with fails; with an output buffer it
// rewrites the range.

#include "core/document/replace/line/line_match_text.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "tests/document/replace/line_routines_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

using namespace line_model;

using PFN_ROUTINE = int32_t (*)(const CLineArgs&);

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

/// The record as the filter fills it: the document, the expression, the column -1, the
/// case, word, line-end and quiet bytes, and one hit per line.
void FillAsTheFilter(CLineMatchParam& param, CDocCore* doc, CRegex* regex, uint64_t flags)
{
    param.m_pDoc = doc;
    param.m_pRegex = regex;
    param.m_nColumn = -1;
    param.m_bMatchCase = (flags & ovFindReplaceCase) != 0;
    param.m_bWholeWord = (flags & ovFindReplaceOnlyWord) != 0;
    param.m_bEmbeddedNL = (flags & FindSeparateLineEnds) != 0;
    param.m_bFlag5 = 1;
    param.m_bFirstMatchOnly = 1;
}

TEST(LineMatchText, TheFiltersCallAnswersAsTheRangedMatcherOfEachMode)
{
    const CFuzzyCore savedFuzzy = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 60;
    g_HostFuzzy.m_nMaxEditDist = 2;
    CNumRange range;
    ASSERT_NE(range.ParseStringChars(u"[1,30]", u'.', 0, 0), 0);
    const std::u16string tokens[] = {u"a", u"b", u"A", u"ab", u" ", u",", u"12", u"7", u"\U0001F600"};
    CTestDoc doc;
    int found = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        std::u16string line;
        for (int i = int(rng() % 12); i > 0; --i)
            line += tokens[rng() % std::size(tokens)];
        const int32_t start = rng() % 5 == 0 ? -1 : int32_t(rng() % (line.size() + 2));
        const int32_t bound = rng() % 3 == 0 ? -1 : int32_t(rng() % (line.size() + 3));
        const uint32_t mode = rng() % 5;
        const std::u16string find = mode == 1 ? u"a+b?" : rng() % 2 ? u"ab" : u"b";
        uint64_t flags = (rng() % 2 ? ovFindReplaceCase : 0) | (rng() % 3 == 0 ? ovFindReplaceOnlyWord : 0);
        PFN_ROUTINE matcher = flags & ovFindReplaceCase ? RangedFindInLineMatchCase : RangedFindInLineIgnoreCase;
        if (mode == 0) {
            flags |= ovExFindNumberRange;
            matcher = RangedFindInLineNumRange;
        } else if (mode == 1) {
            flags |= ovFindReplaceRegExp;
            matcher = RangedFindInLineRegex;
        } else if (mode == 2) {
            flags |= ovExFindFuzzy;
            matcher = RangedFindInLineFuzzy;
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + " line '" + Units(line) + "' mode " + std::to_string(mode));
        std::unique_ptr<CRegex, CRegexDeleter> regex(
            mode == 1 ? NewRegexHost(flags | ovExFindRegexOnigmo, find.c_str(), nullptr, false) : nullptr);
        CFuzzyFind fuzzy;
        if (mode == 2) {
            ASSERT_TRUE(g_HostFuzzy.SetFind(&fuzzy, find.data(), int64_t(find.size()), (flags & ovFindReplaceCase) != 0));
        }
        CLineMatchParam param;
        FillAsTheFilter(param, &doc, regex.get(), flags);
        // The filter's call: no output, the empty replacement, the filter-pass bit.
        CLineCall call(doc);
        call.m_bound = bound;
        CLineArgs a = call.Args(line, find, u"", flags | FindFilterPass, start);
        a.pOut = nullptr;
        a.pReplace = NULL_STR;
        a.nReplaceLen = 0;
        a.pHistory = nullptr;
        a.pRanges = nullptr;
        a.pInfos = nullptr;
        a.pMatchStart = a.pMatchEnd = nullptr;
        a.pNumRange = mode == 0 ? &range : nullptr;
        a.pRegex = regex.get();
        a.pFuzzy = mode == 2 ? &fuzzy : nullptr;
        a.pCtx = &param;
        const int32_t got = ReplaceInLineText(a);
        // The ranged matcher of the mode, forward.
        CLineCall ref(doc);
        ref.m_bound = bound;
        CLineArgs b = ref.Args(line, find, u"", flags | ovFindNext, start);
        b.pNumRange = a.pNumRange;
        b.pRegex = a.pRegex;
        b.pFuzzy = a.pFuzzy;
        b.pCtx = &param;
        const int32_t want = matcher(b);
        EXPECT_EQ(got > 0, want > 0);
        EXPECT_GE(got, 0);
        EXPECT_EQ(call.m_bound, bound);
        found += got > 0;
    }
    EXPECT_GT(found, 200);
    g_HostFuzzy = savedFuzzy;
}

TEST(LineMatchText, AnchorsMatchAtTheRangeEndsWithBits57And58)
{
    CTestDoc doc;
    struct CCase {
        std::u16string pattern;
        uint64_t flags;
        int32_t result;
    } cases[] = {
        {u"^b", 0, 0},           {u"^b", ovExFindBOL, 1},   {u"c$", 0, 0},
        {u"c$", ovExFindEOL, 1}, {u"^bc$", ovExFindBOL | ovExFindEOL, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(Units(c.pattern) + " " + std::to_string(c.flags));
        const uint64_t flags = ovFindReplaceRegExp | ovFindReplaceCase | c.flags;
        std::unique_ptr<CRegex, CRegexDeleter> regex(
            NewRegexHost(flags | ovExFindRegexOnigmo, c.pattern.c_str(), nullptr, false));
        CLineMatchParam param;
        FillAsTheFilter(param, &doc, regex.get(), flags);
        CLineCall call(doc);
        call.m_bound = 4;
        CLineArgs a = call.Args(u"a,bc,d", c.pattern, u"", flags | FindFilterPass, 2);
        a.pOut = nullptr;
        a.pRegex = regex.get();
        a.pCtx = &param;
        EXPECT_EQ(ReplaceInLineText(a) > 0, c.result > 0);
    }
}

TEST(LineMatchText, AModeWithoutItsMatcherFailsAndAnOutputBufferRewritesTheRange)
{
    CTestDoc doc;
    CLineCall call(doc);
    CLineArgs a = call.Args(u"abc", u"b", u"", ovFindReplaceRegExp, 0);
    a.pOut = nullptr;
    EXPECT_LT(ReplaceInLineText(a), 0) << "a regular expression without a context";
    a.nFlags = ovExFindFuzzy;
    EXPECT_LT(ReplaceInLineText(a), 0) << "a fuzzy find without a pattern";
    // A number-range bit without a range is a plain find.
    a.nFlags = ovExFindNumberRange | ovFindReplaceCase;
    EXPECT_EQ(ReplaceInLineText(a), 1);
    // With an output buffer every match of the range is rewritten.
    CLineCall rewrite(doc);
    rewrite.m_bound = 6;
    CLineArgs r = rewrite.Args(u"abababab", u"ab", u"X", ovFindReplaceCase, 1);
    const COutcome o = rewrite.Outcome(ReplaceInLineText(r), true);
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.line, u"abXXab");
    EXPECT_EQ(o.bound, 4);
}

}  // namespace
