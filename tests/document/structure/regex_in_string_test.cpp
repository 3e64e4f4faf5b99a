// Regular-expression and fuzzy matches inside free strings: whole-string match, the first
// match from a start position, whole words, groups and replacements.

#include "core/runtime/config/char_range.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/regex/regex.h"
#include "tests/support/document/structure_doubles.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t Fuzzy = uint64_t(1) << 48;
constexpr uint64_t Case = ovFindReplaceCase;
constexpr uint64_t Word = ovFindReplaceOnlyWord;

using CGroups = std::vector<std::pair<int32_t, int32_t>>;

TEST(RegexInString, WholeStringMatch)
{
    CStructureDoc doc;
    struct CCase {
        const char* name;
        const char16_t* find;
        const char16_t* text;
        int result;
    };
    const CCase cases[] = {
        {"whole", u"a+", u"aaa", 1},      {"prefix_only", u"a+", u"aaab", 0}, {"no_match", u"b", u"a", 0},
        {"empty_pattern", u"", u"a", -1}, {"null_text", u"a", nullptr, -1},   {"null_pattern", nullptr, u"a", -1},
        {"unbalanced", u"(a", u"a", -21}, {"caseless", u"A+", u"aa", 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc.MatchRegexInString(0, c.find, c.text, nullptr, nullptr, CPointU{}, false), c.result);
    }
    EXPECT_EQ(doc.MatchRegexInString(Case, u"A+", u"aa", nullptr, nullptr, CPointU{}, false), 0);

    std::u16string out = u"untouched";
    EXPECT_EQ(doc.MatchRegexInString(0, u"(\\w+)-(\\w+)", u"ab-cd", u"\\2-\\1", &out, CPointU{}, false), 1);
    EXPECT_EQ(out, u"cd-ab");
    // A group the expression lacks gives nothing; a template never fails on it.
    out = u"untouched";
    EXPECT_EQ(doc.MatchRegexInString(0, u"(\\w+)", u"ab", u"<\\5>", &out, CPointU{}, false), 1);
    EXPECT_EQ(out, u"<>");
    out = u"untouched";
    EXPECT_EQ(doc.MatchRegexInString(0, u"x", u"ab", u"y", &out, CPointU{}, false), 0);
    EXPECT_EQ(out, u"untouched");
}

TEST(RegexInString, FirstMatchFromAStartPosition)
{
    CStructureDoc doc;
    const char16_t* text = u"xx abc abc";
    CDocCore::CRegexStringMatch match;
    EXPECT_EQ(doc.FindRegexInString(0, u"^abc", text, text + 3, 1, &match, nullptr, nullptr, CPointU{}, false), 1)
        << "the start position is the start of the string";
    EXPECT_EQ(match.m_pBegin, text + 3);
    EXPECT_EQ(match.m_pNext, text + 6);
    EXPECT_EQ(match.m_aGroups, (CGroups{{3, 6}})) << "positions count from the start of the text";
    EXPECT_EQ(doc.FindRegexInString(0, u"abc", text, text + 4, 1, &match, nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(match.m_aGroups, (CGroups{{7, 10}}));
    EXPECT_EQ(doc.FindRegexInString(0, u"q", text, nullptr, 1, &match, nullptr, nullptr, CPointU{}, false), 0);
    EXPECT_EQ(doc.FindRegexInString(0, u"", text, nullptr, 1, &match, nullptr, nullptr, CPointU{}, false), -1);
    EXPECT_EQ(doc.FindRegexInString(0, u"a", nullptr, nullptr, 1, &match, nullptr, nullptr, CPointU{}, false), -1);
    EXPECT_EQ(doc.FindRegexInString(0, u"(", text, nullptr, 1, &match, nullptr, nullptr, CPointU{}, false), -21);
}

TEST(RegexInString, WholeWordsAndGroups)
{
    CStructureDoc doc;
    const char16_t* text = u"xab ab";
    CDocCore::CRegexStringMatch match;
    EXPECT_EQ(doc.FindRegexInString(Word, u"ab", text, nullptr, 1, &match, nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(match.m_pBegin, text + 4) << "the candidate inside xab fails the whole-word test";
    EXPECT_EQ(doc.FindRegexInString(Word, u"ab", text, text + 1, 1, &match, nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(match.m_pBegin, text + 4) << "the unit before the start position still counts";

    EXPECT_EQ(doc.FindRegexInString(0, u"(a)|(z)", u"-a", nullptr, 3, &match, nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(match.m_aGroups, (CGroups{{1, 2}, {1, 2}})) << "group 2 did not take part";
    EXPECT_EQ(doc.FindRegexInString(0, u"(z)?b", u"b", nullptr, 3, &match, nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(match.m_aGroups, (CGroups{{0, 1}}));

    std::u16string out;
    EXPECT_EQ(doc.FindRegexInString(0, u"(\\d+)", u"a 42", nullptr, 0, &match, u"<\\1>", &out, CPointU{}, false), 1);
    EXPECT_EQ(out, u"<42>");
    EXPECT_TRUE(match.m_aGroups.empty());
}

TEST(RegexInString, FuzzyPatterns)
{
    CStructureDoc doc;
    // With the default settings "color" allows one edit: the whole of "colour" matches
    // only as a whole word (else the earlier end "colou" is the match and the test of
    // the whole text fails).
    EXPECT_EQ(doc.MatchRegexInString(Fuzzy | Case | Word, u"color", u"colour", nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(doc.MatchRegexInString(Fuzzy | Case, u"color", u"colour", nullptr, nullptr, CPointU{}, false), 0);
    EXPECT_EQ(doc.MatchRegexInString(Fuzzy, u"COLOR", u"colr", nullptr, nullptr, CPointU{}, false), 1);
    EXPECT_EQ(doc.MatchRegexInString(Fuzzy, u"color", u"other", nullptr, nullptr, CPointU{}, false), 0);

    const char16_t* text = u"a bc bc";
    CDocCore::CRegexStringMatch match;
    std::u16string out;
    EXPECT_EQ(doc.FindRegexInString(Fuzzy, u"bc", text, text + 3, 2, &match, u"<\\0>", &out, CPointU{}, false), 1);
    EXPECT_EQ(out, u"<\\0>") << "the template is returned unexpanded";
    EXPECT_EQ(match.m_pBegin, text + 5);
    EXPECT_EQ(match.m_aGroups, (CGroups{{5, 7}})) << "group 0 only";
}

// Under whole words a fuzzy match found in a string is a whole word of the string itself:
// with "and" treated as "&", "&" is not found inside "candy", only where "and" stands alone.
TEST(RegexInString, AFuzzyWholeWordIsAWholeWordOfTheString)
{
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 0;
    g_HostFuzzy.m_nMaxEditDist = 0;
    CStrCharRange ampersand;
    ampersand.Set(-1, -1, "", u"and", u"&", false, true);
    g_HostFuzzy.m_CCArray = {ampersand};
    CStructureDoc doc;
    const char16_t* text = u"candy and";
    CDocCore::CRegexStringMatch match;
    const int word = doc.FindRegexInString(Fuzzy | Case | Word, u"&", text, text, 1, &match, nullptr, nullptr,
                                           CPointU{}, false);
    const CGroups wordGroups = match.m_aGroups;
    const int plain = doc.FindRegexInString(Fuzzy | Case, u"&", text, text, 1, &match, nullptr, nullptr, CPointU{},
                                            false);
    g_HostFuzzy = saved;
    EXPECT_EQ(word, 1);
    EXPECT_EQ(wordGroups, (CGroups{{6, 9}}));
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(match.m_aGroups, (CGroups{{1, 4}})) << "without whole words the first is the match";
}

// Texts longer than the engine's window (lowered to 64 units): the first match of a bounded
// pattern is found across the window's edge with its groups counted from the text's start; a
// whole match of a bounded pattern cannot take the text (0); a pattern without a bound
// answers -2 (cannot tell), never "no match".
TEST(RegexInString, TextsLongerThanTheEnginesWindow)
{
    const ov::test::CRegexWindowGuard window(64);
    CStructureDoc doc;
    EXPECT_EQ(doc.MatchRegexInString(Case, u"x+", std::u16string(64, u'x').c_str(), nullptr, nullptr, CPointU{}, false),
              1);
    const std::u16string past(65, u'x');
    EXPECT_EQ(doc.MatchRegexInString(Case, u"x+", past.c_str(), nullptr, nullptr, CPointU{}, false),
              ov::WholeMatchTooLong);
    EXPECT_EQ(doc.MatchRegexInString(Case, u"x{1,10}", past.c_str(), nullptr, nullptr, CPointU{}, false), 0);

    std::u16string text(200, u'x');
    text.replace(62, 4, u"abbc");
    CDocCore::CRegexStringMatch match;
    ASSERT_EQ(doc.FindRegexInString(Case, u"a(b{1,3})c", text.c_str(), nullptr, 2, &match, nullptr, nullptr, CPointU{},
                                    false),
              1);
    EXPECT_EQ(match.m_pBegin, text.c_str() + 62);
    EXPECT_EQ(match.m_aGroups, (CGroups{{62, 66}, {63, 65}}));
    EXPECT_EQ(doc.FindRegexInString(Case, u"ab{1,3}c", text.c_str(), text.c_str() + 63, 1, &match, nullptr, nullptr,
                                    CPointU{}, false),
              0);
    EXPECT_EQ(doc.FindRegexInString(Case, u"ab+c", text.c_str(), nullptr, 1, &match, nullptr, nullptr, CPointU{}, false),
              ov::WholeMatchTooLong);
}

// Empty matches and groups, starts beside surrogate halves, and patterns that do not
// compile: a match found is told with its group 0 even when it is empty at the start of the
// searched part, and an empty capture group that took part is told; no match runs past the
// text's end; every pattern error answers -21 from both operations.
TEST(RegexInString, EmptyMatchesSurrogateEdgesAndPatternErrors)
{
    CStructureDoc doc;
    const std::u16string pair = u"a\U0001F600b";
    const std::u16string lone = u"a" + std::u16string(1, char16_t(0xD800));
    const std::u16string lowFirst = std::u16string(1, char16_t(0xDC00)) + u"x";
    struct CCase {
        const char* name;
        uint64_t flags;
        const char16_t* find;
        const std::u16string text;
        int64_t from;
        int groups;
        int result;
        CGroups want;
    };
    const CCase cases[] = {
        {"empty_match_at_the_start", 0, u"a*", u"bbb", 0, 1, 1, {{0, 0}}},
        {"empty_match_at_a_start_position", 0, u"x*", u"abc", 2, 2, 1, {{2, 2}}},
        {"empty_group_that_took_part", 0, u"(a*)b", u"b", 0, 3, 1, {{0, 1}, {0, 0}}},
        {"empty_group_then_a_group", 0, u"(a*)(b)", u"b", 0, 3, 1, {{0, 1}, {0, 0}, {0, 1}}},
        {"group_that_took_no_part_ends_the_list", 0, u"(z)?()b", u"b", 0, 3, 1, {{0, 1}}},
        {"empty_whole_word_match_passes", Word, u"\\b", u"ab cd", 0, 1, 1, {{0, 0}}},
        {"end_anchor_at_the_end", 0, u"$", u"ab", 0, 1, 1, {{2, 2}}},
        {"pair_as_one_character", 0, u".b", pair, 1, 1, 1, {{1, 4}}},
        {"pair_by_its_code_point", 0, u"\\x{1F600}", pair, 0, 1, 1, {{1, 3}}},
        {"lone_high_half_at_the_end", 0, u"a.", lone, 0, 1, 1, {{0, 2}}},
        {"lone_low_half_at_the_start", 0, u".x", lowFirst, 0, 1, 1, {{0, 2}}},
        {"unbalanced_parenthesis", 0, u"(", u"a", 0, 1, -21, {}},
        {"unclosed_class", 0, u"[a", u"a", 0, 1, -21, {}},
        {"bad_repeat_range", 0, u"a{2,1}", u"a", 0, 1, -21, {}},
        {"nothing_to_repeat", 0, u"*a", u"a", 0, 1, -21, {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* text = c.text.c_str();
        CDocCore::CRegexStringMatch match;
        EXPECT_EQ(doc.FindRegexInString(c.flags, c.find, text, text + c.from, c.groups, &match, nullptr, nullptr,
                                        CPointU{}, false),
                  c.result);
        if (c.result == 1) {
            EXPECT_EQ(match.m_aGroups, c.want);
            EXPECT_LE(match.m_pEnd, text + c.text.size()) << "a match past the text's end";
            EXPECT_EQ(match.m_pNext, match.m_pEnd);
        }
        if (c.result == -21) {
            EXPECT_EQ(doc.MatchRegexInString(c.flags, c.find, text, nullptr, nullptr, CPointU{}, false), -21);
        }
    }
    EXPECT_EQ(doc.MatchRegexInString(0, u"a*", u"", nullptr, nullptr, CPointU{}, false), 1)
        << "an empty pattern match takes the whole of an empty text";
    EXPECT_EQ(doc.MatchRegexInString(0, u"a.", lone.c_str(), nullptr, nullptr, CPointU{}, false), 1);
}

}  // namespace
