// The required literal of a pattern: the walk's edge cases and, over seeded grammar
// patterns, that every engine match contains the literal.

#include "core/search/regex_literal.h"

#include "core/runtime/host/regex/regex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

TEST(GetRegexRequiredLiteral, Table)
{
    struct CCase {
        const char* name;
        const char16_t* pattern;
        const char16_t* literal;
    };
    const CCase cases[] = {
        {"plain", u"abc", u"abc"},
        {"one_unit", u"a", u""},
        {"empty", u"", u""},
        {"top_alternation", u"abc|def", u""},
        {"group_alternation", u"x(abc|def)yz", u"yz"},
        {"tie_keeps_earlier", u"foo(bar)?baz", u"foo"},
        {"star_drops", u"ab*cd", u"cd"},
        {"plus", u"abc+", u"abc"},
        {"question", u"abc?", u"ab"},
        {"interval_zero", u"abc{0,3}", u"ab"},
        {"interval_two", u"abc{2}", u"abc"},
        {"interval_no_lower", u"abc{,3}", u"ab"},
        {"lazy_marker", u"a+?bcd", u"bcd"},
        {"escaped_dot", u"ab\\.cd", u"ab.cd"},
        {"class_escape", u"ab\\dcd", u"ab"},
        {"unknown_escape", u"ab\\ncd", u""},
        {"trailing_backslash", u"ab\\", u""},
        {"inline_option", u"(?i)abc", u""},
        {"named_group", u"(?<n>x)abc", u""},
        {"non_capturing", u"(?:xy)abc", u"abc"},
        {"verb", u"(*FAIL)abc", u""},
        {"class", u"[ab]cdef", u"cdef"},
        {"class_bracket_first", u"[]x]yz", u"yz"},
        {"class_negated_bracket", u"[^]x]yz", u"yz"},
        {"posix_class", u"[[:alpha:]]xyz", u"xyz"},
        {"nested_class", u"[a[b]]xyz", u""},
        {"open_class", u"[abc", u""},
        {"bad_interval", u"ab{x}cd", u""},
        {"empty_interval", u"ab{,}cd", u""},
        {"unbalanced_close", u"abc)", u""},
        {"unbalanced_open", u"(abc", u""},
        {"stray_brace", u"ab}cd", u""},
        {"anchors_break", u"^ab$cd", u"ab"},
        {"dot_breaks", u"abc.de", u"abc"},
        {"surrogate_pair_optional", u"ab\U0001F600?", u"ab"},
        {"surrogate_pair_kept", u"a\U0001F600", u"a\U0001F600"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::GetRegexRequiredLiteral(c.pattern), std::u16string(c.literal));
    }
    EXPECT_EQ(ov::GetRegexRequiredLiteral(nullptr), u"");
}

TEST(RegexPrefilterLiteral, OnlyWhenMatchingCaseAndLoweredForTheLowerCasedCopy)
{
    EXPECT_EQ(ov::RegexPrefilterLiteral(u"FooBar", 0), u"") << "ignore case: no literal";
    EXPECT_EQ(ov::RegexPrefilterLiteral(u"FooBar", ovFindReplaceCase), u"FooBar");
    EXPECT_EQ(ov::RegexPrefilterLiteral(u"FooBar", ovFindReplaceCase | FindLowerCaseText), u"foobar");
}

// A small pattern grammar over a three-letter alphabet so literals and matches meet often.
std::u16string RandomPattern(std::mt19937& rng, int depth = 0)
{
    std::u16string out;
    const int pieces = 1 + int(rng() % 6);
    for (int i = 0; i < pieces; ++i) {
        switch (rng() % 12) {
        case 0: out += u"."; break;
        case 1: out += u"[ab]"; break;
        case 2: out += u"[^c]"; break;
        case 3:
            if (depth < 2) {
                out += u"(" + RandomPattern(rng, depth + 1) + u"|" + RandomPattern(rng, depth + 1) + u")";
                break;
            }
            [[fallthrough]];
        case 4: out += u"\\b"; break;
        default: out += char16_t(u'a' + rng() % 3); break;
        }
        switch (rng() % 9) {
        case 0: out += u"*"; break;
        case 1: out += u"+"; break;
        case 2: out += u"?"; break;
        case 3: out += u"{0,2}"; break;
        case 4: out += u"{1,3}"; break;
        case 5: out += u"+?"; break;
        default: break;
        }
    }
    if (depth == 0 && rng() % 8 == 0)
        out = u"^" + out;
    if (depth == 0 && rng() % 8 == 0)
        out += u"$";
    return out;
}

TEST(GetRegexRequiredLiteral, EveryMatchContainsTheLiteral)
{
    const unsigned seed = 20261218;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    int checked = 0;
    for (int n = 0; n < 10000; ++n) {
        const std::u16string pattern = RandomPattern(rng);
        const std::u16string literal = ov::GetRegexRequiredLiteral(pattern.c_str());
        ASSERT_TRUE(literal.empty() || literal.size() >= 2);
        if (literal.empty())
            continue;
        CRegex* regex = NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false);
        if (!regex)
            continue;  // a quantified anchor and the like: not a pattern
        std::u16string text;
        for (int i = 0, len = int(rng() % 40); i < len; ++i)
            text += char16_t(u"abc \n"[rng() % 5]);
        text += literal;  // so some texts match
        for (int i = 0, len = int(rng() % 10); i < len; ++i)
            text += char16_t(u"abc "[rng() % 4]);
        const char16_t* first = text.data();
        const char16_t* last = first + text.size();
        for (const char16_t* from = first; from <= last;) {
            if (!ov::RegexSearch(*regex, first, last, from, false))
                break;
            int start = 0, length = 0;
            ASSERT_TRUE(ov::RegexGroup(*regex, 0, start, length));
            const std::u16string match(first + start, size_t(length));
            ASSERT_NE(match.find(literal), std::u16string::npos);
            ++checked;
            from = first + start + 1;
        }
        DeleteRegexHost(regex);
    }
    EXPECT_GT(checked, 1000);
}

}  // namespace
