// The units every match of a highlight pattern begins with: a table of patterns, and the
// property the colouring relies on when it skips an item: wherever the compiled pattern
// (both syntaxes) matches a seeded subject, the match begins with those units (in either
// ASCII case when the item ignores case and the subject is ASCII).

#include "core/document/colour/colour_state.h"
#include "core/runtime/host/regex/regex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Checks ov::RegexLeadUnits from two sides. The table fixes the exact answer for one pattern a
// row, where an empty lead means the pattern promises nothing about how a match begins. The
// property test then takes patterns with a lead, compiles each through NewHiliteRegexHost and lets
// ov::RegexSearch find matches in random subjects. StartsWith joins the two by comparing the text
// at each match with the lead.
struct LeadRow {
    const char* name;
    const char16_t* pattern;
    const char16_t* lead;
};

// A quantifier takes the unit before it out of the lead, even where one copy is required: "abc+"
// gives "ab", not "abc". An alternative at any depth empties the lead, so "x(a|b)" gives nothing
// although both branches follow an "x".
const LeadRow LeadRows[] = {
    {"plain", u"0x[0-9a-fA-F]+", u"0x"},
    {"condition_and_boundary", u"(?#_back_c==10)\\bFIXME\\b", u"FIXME"},
    {"two_boundaries", u"\\b\\bab", u"ab"},
    {"quantified_last_unit", u"0x?y", u"0"},
    {"starred_last_unit", u"ab*", u"a"},
    {"plus_last_unit", u"abc+", u"ab"},
    {"interval_last_unit", u"ab{2}", u"a"},
    {"single_quantified_unit", u"a?b", u""},
    {"alternative", u"foo|bar", u""},
    {"alternative_in_group", u"x(a|b)", u""},
    {"group_first", u"(foo)?bar", u""},
    {"class_first", u"[a-z]+x", u""},
    {"escape_first", u"\\d+", u""},
    {"option_group_first", u"(?i)abc", u""},
    {"comment_with_escape", u"(?#a\\)b)cd", u""},
    {"open_comment", u"(?#abc", u""},
    {"dot_after", u"ab.c", u"ab"},
    {"group_after", u"ab(c)?", u"ab"},
    {"underscore_digits", u"_a1(x)", u"_a1"},
    {"anchor_first", u"^abc", u""},
    {"space_ends", u"ab c", u"ab"},
    {"empty", u"", u""},
};

class RegexLead : public ::testing::TestWithParam<LeadRow> {};

TEST_P(RegexLead, UnitsEveryMatchBeginsWith)
{
    EXPECT_EQ(ov::RegexLeadUnits(GetParam().pattern), std::u16string(GetParam().lead));
}

INSTANTIATE_TEST_SUITE_P(Patterns, RegexLead, ::testing::ValuesIn(LeadRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Folding covers A to Z only, by adding 32. A lead that would run past the end of s is a mismatch,
// which also keeps the indexing in range.
bool StartsWith(const std::u16string& s, size_t at, const std::u16string& lead, bool fold)
{
    if (at + lead.size() > s.size())
        return false;
    for (size_t k = 0; k < lead.size(); ++k) {
        char16_t a = s[at + k], b = lead[k];
        if (fold) {
            a = a >= u'A' && a <= u'Z' ? char16_t(a + 32) : a;
            b = b >= u'A' && b <= u'Z' ? char16_t(b + 32) : b;
        }
        if (a != b)
            return false;
    }
    return true;
}

TEST(RegexLeadProperty, EveryMatchOfASeededSubjectBeginsWithTheLead)
{
    // With case ignored, "ss", "fi" and "k" have Unicode case partners outside ASCII, such as the
    // sharp s and the Kelvin sign. The subjects stay within ASCII, so these cannot turn up as
    // matches.
    const char16_t* const patterns[] = {u"0x[0-9a-fA-F]+", u"(?#_back_c==10)\\bFIXME\\b", u"ab*", u"abc+",
                                        u"ab{2}", u"ab.c", u"ab(c)?", u"\\bab\\b", u"ss", u"fi", u"k"};
    const char16_t units[] = {u'a', u'b', u'c', u'A', u'B', u'C', u'0', u'x', u'X', u'F', u'I', u'M', u'E', u'f',
                              u'i', u'x', u'e', u'm', u's', u'S', u'k', u'K', u' ', u'.', u'_'};
    std::mt19937 rng(67);
    int matches = 0;
    for (const char16_t* pattern : patterns) {
        const std::u16string lead = ov::RegexLeadUnits(pattern);
        // An empty lead fits any text, so the comparison below would prove nothing.
        ASSERT_FALSE(lead.empty()) << std::string(lead.begin(), lead.end());
        for (const uint64_t flags : {ovFindReplaceCase | ovExFindRegexOnigmo, ovExFindRegexOnigmo,
                                     ovFindReplaceCase | ovExFindRegexOnigmoPerl, ovExFindRegexOnigmoPerl}) {
            const bool matchCase = (flags & ovFindReplaceCase) != 0;
            CRegex* regex = NewHiliteRegexHost(flags, pattern);
            ASSERT_NE(regex, nullptr) << flags;
            for (int round = 0; round < 400; ++round) {
                std::u16string s;
                const size_t n = rng() % 24;
                for (size_t i = 0; i < n; ++i)
                    s += units[rng() % std::size(units)];
                // The start moves one unit at a time, so a match is counted once for every start
                // that reaches it: in "ccab", "ab*" is found from 0, 1 and 2.
                for (const char16_t* from = s.data(); from <= s.data() + s.size(); ++from) {
                    const char16_t* at = ov::RegexSearch(*regex, s.data(), s.data() + s.size(), from, false);
                    if (!at)
                        break;
                    ++matches;
                    // EXPECT rather than ASSERT, so a mismatch still reaches the DeleteRegexHost
                    // call below.
                    EXPECT_TRUE(StartsWith(s, size_t(at - s.data()), lead, !matchCase))
                        << "pattern " << std::string(lead.begin(), lead.end()) << " subject "
                        << std::string(s.begin(), s.end());
                }
            }
            DeleteRegexHost(regex);
        }
    }
    EXPECT_GT(matches, 10000);  // the subjects hold matches of most patterns
}

}  // namespace
