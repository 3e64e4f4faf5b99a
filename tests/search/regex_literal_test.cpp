// The required literal of a pattern: the walk's edge cases and, over seeded grammar
// patterns, that every engine match contains the literal.

#include "core/search/regex_literal.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "tests/support/text/units_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Each row pins the one literal a pattern is reduced to; an empty one means nothing of two or more
// units is known to be required, or that the walk gives the pattern up. In "x(abc|def)yz" the lone
// x is too short and the alternatives share nothing, which leaves "yz".
TEST(GetRegexRequiredLiteral, Table)
{
    struct CCase {
        const char* name;
        const char16_t* pattern;
        const char16_t* literal;
    };
    // A quantifier takes away or keeps only the character before it. "abc?" leaves "ab", while
    // "a+?bcd" keeps "abcd", because the last repeated a always stands next to the b. A surrogate
    // pair counts as one character here: an optional emoji after "ab" takes both its halves away,
    // not just the second. On equal length the earlier run wins, so "foo(bar)?baz" gives "foo".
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
        {"lazy_marker", u"a+?bcd", u"abcd"},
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
        {"quantifier_after_quantifier", u"xab+*cd", u""},
        {"interval_after_quantifier", u"xab+{0}cd", u""},
        {"question_after_lazy_marker", u"xab+??cd", u""},
        {"question_after_fixed_interval", u"xab{2}?cd", u""},
        {"bounds_wrong_way_round", u"xab{3,0}cd", u""},
        {"long_bounds_wrong_way_round", u"xab{100000000000000000001,99999999999999999999}cd", u""},
        {"possessive_marker", u"xab++cd", u"xab"},
        {"lazy_interval", u"xab{2,3}?cd", u"xab"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::GetRegexRequiredLiteral(c.pattern), std::u16string(c.literal));
    }
    // A null pattern is a valid argument and gives the empty literal, the same answer as an empty
    // pattern.
    EXPECT_EQ(ov::GetRegexRequiredLiteral(nullptr), u"");
}

// Quantifiers after a quantifier, `{n}?` (an optional `{n}` in one syntax, lazy in the
// other) and bounds the wrong way round (swapped in one syntax): each may leave the unit
// before it absent.
const char16_t* const StackedQuantifiers[] = {
    u"+*", u"+{0}", u"{1}{0}", u"{2}*", u"{2}{0,1}", u"+??", u"{1}??", u"+?*", u"{2}?", u"{3,0}", u"{2,1}",
    u"*?", u"++", u"{1,}?", u"{2}+", u"?+", u"{1}+?",
};

// Patterns the engine matches in "xy" although a unit between x and y is repeated.
TEST(CRegexPrefilter, ARepeatedUnitMadeOptionalByASecondQuantifierIsNotRequired)
{
    struct CCase {
        const char16_t* pattern;
        bool oneSyntax;  // the engine matches "xy" in the second syntax only
    };
    // In each row the second quantifier or the odd bounds let the a occur zero times. In "xa+{0}y"
    // the {0} applies to the whole of a+, so x and y may touch.
    const CCase cases[] = {
        {u"xa+*y", false},    {u"xa+{0}y", false}, {u"xa{1}{0}y", false}, {u"xa{2}*y", false},
        {u"xa{2}{0,1}y", false}, {u"xa+??y", false}, {u"xa{1}??y", false}, {u"xa+?*y", false},
        {u"xa{2}?y", true},   {u"xa{3,0}y", true},
    };
    // The subject holds no a, so a required literal with an a in it would make the prefilter drop
    // a subject that the engine matches.
    const std::u16string subject = u"xy";
    for (const CCase& c : cases) {
        // Both syntaxes, each ignoring case and matching it.
        for (const uint64_t flags : {uint64_t(0), uint64_t(ovFindReplaceCase), uint64_t(ovExFindRegexOnigmo),
                                     uint64_t(ovExFindRegexOnigmo | ovFindReplaceCase)}) {
            SCOPED_TRACE(testing::Message() << UnitsText(c.pattern) << "flags " << flags);
            const ov::CRegexPrefilter test(c.pattern, flags);
            EXPECT_TRUE(test.MayMatch(subject.data(), int64_t(subject.size())));
            // The literals are computed from the pattern alone, without the flags, so they must
            // hold under both syntaxes at once. That is why this check also runs for the rows the
            // engine part below skips.
            for (const std::u16string& literal : ov::GetRegexRequiredLiterals(c.pattern))
                EXPECT_EQ(literal.find(u'a'), std::u16string::npos) << UnitsText(literal);
            // The skip has to come before the regex is built: bounds the wrong way round are an
            // error in one syntax, and the null check below would then fail.
            if (c.oneSyntax && !(flags & ovExFindRegexOnigmo))
                continue;
            CRegex* regex = NewRegexHost(flags, c.pattern, nullptr, false);
            ASSERT_NE(regex, nullptr);
            const char16_t* first = subject.data();
            EXPECT_TRUE(ov::RegexSearch(*regex, first, first + subject.size(), first, false))
                << "the engine matches the subject";
            DeleteRegexHost(regex);
        }
    }
}

// A small pattern grammar over a three-letter alphabet so literals and matches meet often.
std::u16string RandomPattern(std::mt19937& rng, int depth = 0, bool signs = false)
{
    // The generator is passed by reference through the recursion, so nested groups draw from the
    // same sequence as the pattern around them.
    std::u16string out;
    const int pieces = 1 + int(rng() % 6);
    for (int i = 0; i < pieces; ++i) {
        // Seven of the twelve draws reach the default and add a plain unit, so neighbouring units
        // often form runs long enough to be literals.
        switch (rng() % 12) {
        case 0: out += u"."; break;
        case 1: out += u"[ab]"; break;
        case 2: out += u"[^c]"; break;
        case 3:
            // Groups nest at most two deep: depths 0 and 1 may open one, and at depth 2 the draw
            // falls through to a word boundary instead. This bound is what ends the recursion.
            if (depth < 2) {
                out += u"(" + RandomPattern(rng, depth + 1, signs) + u"|" + RandomPattern(rng, depth + 1, signs) +
                       u")";
                break;
            }
            [[fallthrough]];
        case 4: out += u"\\b"; break;
        // With signs the units also include a digit and an equals sign, which have no case.
        // Without them only a, b and c occur.
        default: out += signs ? char16_t(u"abc1="[rng() % 5]) : char16_t(u'a' + rng() % 3); break;
        }
        // A quantifier may follow any piece, the word boundary included, so some results are not
        // valid patterns. Callers must expect a null regex and skip it. Four of the eleven draws
        // add nothing.
        switch (rng() % 11) {
        case 0: out += u"*"; break;
        case 1: out += u"+"; break;
        case 2: out += u"?"; break;
        case 3: out += u"{0,2}"; break;
        case 4: out += u"{1,3}"; break;
        case 5: out += u"+?"; break;
        case 6: out += StackedQuantifiers[rng() % std::size(StackedQuantifiers)]; break;
        default: break;
        }
    }
    // The anchors are added only to the outermost pattern, so they stand at its very ends and not
    // inside a group.
    if (depth == 0 && rng() % 8 == 0)
        out = u"^" + out;
    if (depth == 0 && rng() % 8 == 0)
        out += u"$";
    return out;
}

/// The engine's match from every start of text (one unit after the last match's start).
std::vector<std::u16string> EveryMatch(CRegex& regex, const std::u16string& text)
{
    std::vector<std::u16string> matches;
    const char16_t* first = text.data();
    const char16_t* last = first + text.size();
    // The end itself is a valid start, since a pattern may match the empty string there.
    for (const char16_t* from = first; from <= last;) {
        if (!ov::RegexSearch(regex, first, last, from, false))
            break;
        int start = 0, length = 0;
        if (!ov::RegexGroup(regex, 0, start, length)) {
            // The function returns a value, so the fatal ASSERT macros cannot be used in it. The
            // failure is recorded and the matches found so far are returned.
            ADD_FAILURE() << "a match without its group 0";
            break;
        }
        matches.emplace_back(first + start, size_t(length));
        // Going on from the match's start and not its end also collects overlapping matches: a+
        // over "aaa" gives "aaa", "aa" and "a". It also moves past an empty match, which would
        // otherwise be found again without end.
        from = first + start + 1;
    }
    return matches;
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
        const std::vector<std::u16string> literals = ov::GetRegexRequiredLiterals(pattern.c_str());
        // A single unit is never reported as the literal; the single units have a function of
        // their own.
        ASSERT_TRUE(literal.empty() || literal.size() >= 2);
        // The two functions must agree on whether there is a literal at all, and the first of the
        // list must be the single one.
        ASSERT_EQ(literals.empty(), literal.empty());
        if (literal.empty())
            continue;
        ASSERT_EQ(literals[0], literal);
        // Case is always matched here, because the literals are looked up in the matches exactly.
        // Odd rounds use the second syntax.
        CRegex* regex =
            NewRegexHost(ovFindReplaceCase | (n % 2 ? ovExFindRegexOnigmo : 0), pattern.c_str(), nullptr, false);
        if (!regex)
            continue;  // a quantified anchor and the like: not a pattern
        std::u16string text;
        for (int i = 0, len = int(rng() % 40); i < len; ++i)
            text += char16_t(u"abc \n"[rng() % 5]);
        text += literal;  // so some texts match
        for (int i = 0, len = int(rng() % 10); i < len; ++i)
            text += char16_t(u"abc "[rng() % 4]);
        for (const std::u16string& match : EveryMatch(*regex, text)) {
            // The literals are looked for in the match itself, not in the text, which holds the
            // first one anyway because it was appended above.
            for (const std::u16string& each : literals)
                ASSERT_NE(match.find(each), std::u16string::npos);
            ++checked;
        }
        DeleteRegexHost(regex);
    }
    // Most rounds may end early, without a literal, a regex or a match. This bound makes sure that
    // the assertions in the loop really ran; it counts matches, not patterns.
    EXPECT_GT(checked, 1000);
}

// The single units: over seeded patterns of letters, digits and signs, every match of a
// pattern without a longer run holds each of them, and the prefilter built of them lets
// every such subject through, matching case and ignoring it, under both syntaxes, on
// subjects with characters outside ASCII that fold to or from ASCII letters, or look like
// digits and signs.
TEST(GetRegexRequiredUnits, EveryMatchContainsEachUnit)
{
    const unsigned seed = 20261231;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    int checked = 0;
    // ß, long s, the Kelvin sign, I with a dot, the ff ligature, fullwidth 1 and =.
    static const char16_t Subject[] = u"abcABC \n1=\u00DF\u017F\u212A\u0130\uFB00\uFF11\uFF1D";
    for (int n = 0; n < 10000; ++n) {
        const std::u16string pattern = RandomPattern(rng, 0, true);
        const std::u16string units = ov::GetRegexRequiredUnits(pattern.c_str());
        // Single units are a fallback: as soon as a pattern has a longer run, the list of units
        // must be empty.
        if (!ov::GetRegexRequiredLiterals(pattern.c_str()).empty()) {
            ASSERT_TRUE(units.empty()) << UnitsText(pattern);
            continue;
        }
        if (units.empty())
            continue;
        // The remainders by 2 and by 3 are independent, so every six rounds cover both syntaxes
        // with and without case. One round in three ignores case.
        const uint64_t flags = (n % 2 ? ovExFindRegexOnigmo : 0) | (n % 3 ? ovFindReplaceCase : 0);
        CRegex* regex = NewRegexHost(flags, pattern.c_str(), nullptr, false);
        if (!regex)
            continue;
        const ov::CRegexPrefilter test(pattern.c_str(), flags);
        std::u16string text;
        // One less than the array's size leaves out the terminating null.
        for (int i = 0, len = int(rng() % 40); i < len; ++i)
            text += Subject[rng() % (std::size(Subject) - 1)];
        for (const char16_t unit : units)
            text += unit;  // so some texts match
        for (const std::u16string& match : EveryMatch(*regex, text)) {
            // Only a search that matches case must hold the unit as written. Ignoring case, a
            // required k may be matched by the Kelvin sign, so there only the prefilter's answer
            // is checked.
            if (flags & ovFindReplaceCase) {
                for (const char16_t unit : units)
                    ASSERT_NE(match.find(unit), std::u16string::npos) << UnitsText(pattern) << UnitsText(match);
            }
            // The match alone is the subject, so nothing in the text around it can help it
            // through.
            ASSERT_TRUE(test.MayMatch(match.data(), int64_t(match.size()))) << UnitsText(pattern) << UnitsText(match);
            ++checked;
        }
        DeleteRegexHost(regex);
    }
    EXPECT_GT(checked, 1000);
}

TEST(CRegexPrefilter, TheLiteralsOfEachFind)
{
    using L = std::vector<std::u16string>;
    struct CCase {
        const char* name;
        const char16_t* pattern;
        uint64_t flags;
        L literals;
    };
    // In "served in +9[0-9]{2} ms" the repeated space both ends the first run and starts the next,
    // giving runs of 10, 2 and 3 units, listed longest first. Equal lengths keep the pattern's
    // order, so with five runs in "ab.cd.ef.gh.ijk" it is "gh" that falls out.
    const CCase cases[] = {
        {"case_exact", u"FooBar", ovFindReplaceCase, {u"FooBar"}},
        {"case_lowered_copy", u"FooBar", ovFindReplaceCase | FindLowerCaseText, {u"foobar"}},
        {"ignoring_case_ascii_variants", u"Foo-Bar", 0, {u"foo-bar"}},
        {"ignoring_case_lowered_copy", u"FooBar", FindLowerCaseText, {u"foobar"}},
        {"sharp_s_splits_the_run", u"gro\u00DF", 0, {u"gro"}},
        {"longest_ascii_run", u"ab\u212Acdef", 0, {u"cdef"}},
        {"one_ascii_unit_left_is_none", u"a\u00DF\u00DFb", 0, {}},
        {"no_required_literal", u"a|b", 0, {}},
        {"every_run_longest_first", u"served in +9[0-9]{2} ms", 0, {u"served in ", u" ms", u" 9"}},
        {"every_run_matching_case", u"ab.cde.fg", ovFindReplaceCase, {u"cde", u"ab", u"fg"}},
        {"at_most_four", u"ab.cd.ef.gh.ijk", ovFindReplaceCase, {u"ijk", u"ab", u"cd", u"ef"}},
        {"one_unit_between_groups", u"(\\w+)=(\\d+)", 0, {u"="}},
        {"single_units_without_a_longer_run", u"a.B", ovFindReplaceCase, {u"a", u"B"}},
        {"single_unit_lowered_copy", u"(x)B", ovFindReplaceCase | FindLowerCaseText, {u"b"}},
        {"single_units_ignoring_case_ascii_only", u"\u00DF.x.=", 0, {u"x", u"="}},
        {"a_longer_run_leaves_out_the_units", u"a.bc", ovFindReplaceCase, {u"bc"}},
        {"an_optional_unit_is_none", u"(a)=?(b)", ovFindReplaceCase, {}},
        {"single_units_at_most_four", u"a.b.c.d.e", ovFindReplaceCase, {u"a", u"b", u"c", u"d"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CRegexPrefilter test(c.pattern, c.flags);
        EXPECT_EQ(test.Literals(), c.literals);
        EXPECT_EQ(test.Empty(), c.literals.empty());
        // Lower-casing the text does not count as ignoring case: with both flags set the literals
        // are lowered, yet the comparison stays exact.
        EXPECT_EQ(test.IgnoresCase(), !(c.flags & ovFindReplaceCase));
    }
}

TEST(GetRegexRequiredLiterals, RunsAfterARepeatedUnitStartWithIt)
{
    using L = std::vector<std::u16string>;
    // "ab+cd" matches "abbcd", so "abcd" is not required, but the first b follows the a and the
    // last precedes the c: hence "ab" and "bcd". A repeated group or class carries nothing over
    // into the next run.
    const std::pair<const char16_t*, L> cases[] = {
        {u"ab+cd", {u"bcd", u"ab"}},
        {u"ab{2,}cd", {u"bcd", u"ab"}},
        {u"ab+?cd", {u"bcd", u"ab"}},
        {u"ab*cd", {u"cd"}},
        {u"(ab)+cd", {u"cd"}},
        {u"[ab]+cd", {u"cd"}},
        {u"a\U00010400+b", {u"a\U00010400", u"\U00010400b"}},
        {u"abc", {u"abc"}},
        {u"a|b", {}},
    };
    for (const auto& [pattern, literals] : cases) {
        EXPECT_EQ(ov::GetRegexRequiredLiterals(pattern), literals);
        EXPECT_EQ(ov::GetRegexRequiredLiteral(pattern), literals.empty() ? u"" : literals[0]);
    }
}

TEST(CRegexPrefilter, IgnoringCaseItRulesOutOnlyAsciiSubjectsWithoutTheLiteral)
{
    struct CCase {
        const char* name;
        const char16_t* pattern;
        std::u16string subject;
        bool may;
    };
    // A subject with a character outside ASCII passes if the literal has letters, since that
    // character might fold to them. A literal of signs, digits and spaces has no case and is
    // compared exactly, so "=" rules out a subject without one, accent or not.
    const CCase cases[] = {
        {"variant", u"error", u"an ErRoR here", true},
        {"absent", u"error", u"a warning here", false},
        {"shorter_than_the_literal", u"error", u"err", false},
        {"empty_subject", u"error", u"", false},
        {"sharp_s_may_be_ss", u"ss", u"\u00DF", true},
        {"kelvin_sign", u"kelvin", u"\u212Aelvin", true},
        {"long_s", u"stop", u"\u017Ftop", true},
        {"ligature", u"stop", u"\uFB06op", true},
        {"lone_surrogate", u"stop", u"\xD800", true},
        {"accent_anywhere", u"stop", u"nothing \u00E9", true},
        {"nul_is_ascii", u"stop", std::u16string(u"no\0pe", 6), false},
        {"a_sign_has_no_case", u"(\\w+)=(\\d+)", u"k\u00E9y 1", false},
        {"a_sign_present", u"(\\w+)=(\\d+)", u"k\u00E9y=1", true},
        {"a_single_letter_varies", u"(\\d)x(\\d)", u"1X2", true},
        {"a_single_letter_outside_ascii_may_fold", u"(\\d)k(\\d)", u"1\u212A2", true},
        {"digits_and_signs_exact", u"\\w+ = 10", u"abc \u00E9= 10", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CRegexPrefilter test(c.pattern, 0);
        EXPECT_EQ(test.MayMatch(c.subject.data(), int64_t(c.subject.size())), c.may);
    }
}

// Ignoring case the engine folds fully; over seeded patterns and subjects mixing ASCII with
// the characters that fold to or from ASCII letters, every subject the engine finds a match
// in passes the test, on both syntaxes and on the lower-cased copy.
TEST(CRegexPrefilter, IgnoringCaseNeverRulesOutASubjectTheEngineMatches)
{
    static const char16_t* const Pieces[] = {
        u"s", u"S", u"k", u"K", u"i", u"I", u"f", u"t", u"T", u"e", u"j", u"a", u"ss", u"st", u"ff", u"fi",
        u"\u00DF", u"\u1E9E", u"\u212A", u"\u017F", u"\u0130", u"\u0131", u"\u0307", u"\uFB00", u"\uFB01",
        u"\uFB05", u"\uFB06", u"\u03A3", u"\u03C3", u"\u03C2", u"\u01F0", u"\u030C", u"\u1E96", u"\u0331",
        u"\u0149", u"\u02BC", u"n", u"h", u"\U00010400", u"\U00010428", u" ", u"=", u"1",
    };
    static const char16_t* const Joints[] = {u".", u"[a-z]", u"x?", u"(?:s|t)", u"\\s*", u"[^a]"};
    const unsigned seed = 20261230;
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    auto piece = [&] { return std::u16string(Pieces[rng() % std::size(Pieces)]); };
    int matched = 0, ruledOut = 0;
    for (int n = 0; n < 4000; ++n) {
        std::u16string pattern;
        for (uint32_t runs = 1 + rng() % 2; runs > 0; --runs) {
            // A joint goes only between two runs, never in front of the first.
            if (!pattern.empty())
                pattern += Joints[rng() % std::size(Joints)];
            for (uint32_t k = 1 + rng() % 4; k > 0; --k) {
                pattern += piece();
                if (rng() % 6 == 0)
                    pattern += StackedQuantifiers[rng() % std::size(StackedQuantifiers)];
            }
        }
        // The match-case flag is never set, so every round ignores case.
        const uint64_t flags = (n % 2 ? ovExFindRegexOnigmo : 0) | (n % 3 == 0 ? FindLowerCaseText : 0);
        const ov::CRegexPrefilter test(pattern.c_str(), flags);
        CRegex* regex = NewRegexHost(flags, pattern.c_str(), nullptr, false);
        if (!regex)
            continue;  // bounds the wrong way round are an error in one syntax
        for (int t = 0; t < 20; ++t) {
            std::u16string subject;
            for (uint32_t k = rng() % 8; k > 0; --k)
                subject += piece();
            // Half the subjects are ASCII, where the test decides.
            if (t % 2 == 0)
                subject = AsciiUnits(subject);
            // The subject is lowered in place before the pointers below are taken, so the
            // prefilter and the engine both see the same lowered text.
            if (flags & FindLowerCaseText)
                MakeLowerFast(subject.data(), subject.data(), long(subject.size()));
            const char16_t* first = subject.data();
            const char16_t* last = first + subject.size();
            const bool may = test.MayMatch(first, int64_t(subject.size()));
            ruledOut += !may;
            // The promise goes one way only: the test may let through a subject without a match,
            // but must not rule out one that has a match.
            if (!ov::RegexSearch(*regex, first, last, first, false))
                continue;
            ++matched;
            ASSERT_TRUE(may) << "pattern " << UnitsText(pattern) << "subject " << UnitsText(subject) << "flags "
                             << flags;
        }
        DeleteRegexHost(regex);
    }
    EXPECT_GT(matched, 1000);
    // A test that let everything through would pass every assertion in the loop; only this count
    // would show it.
    EXPECT_GT(ruledOut, 1000) << "the test rules lines out";
}

}  // namespace
