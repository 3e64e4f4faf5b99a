// The reach of an expression (what a match at a position may read) and the slices a text
// longer than the engine's window is searched in: the same answers as one search of the
// whole text, forward from every start and backward to every limit.

#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/regex_bound.h"

#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct CReachCase {
    const char16_t* pattern;
    bool ignoreCase;
    bool perl;
    int64_t reach;  // -1: no bound
};

TEST(RegexReach, BoundsWhatAMatchReadsAndGivesUpWhereItCannot)
{
    const CReachCase cases[] = {
        {u"abc", false, false, 3 * 2 + 4},
        {u"abc", true, false, 3 * 6 + 4},
        {u"a{2,5}", false, false, 5 * 2 + 4},
        {u"a{,5}", false, false, 5 * 2 + 4},
        {u"a{,50}", false, true, -1},  // Perl's reading of {,m} is not modelled
        {u"a{3}b?", false, false, 3 * 2 + 2 + 4},
        {u"(ab|c)d", false, false, 3 * 2 + 4},
        {u"(?:x|yy){2}", false, false, 4 * 2 + 4},
        {u"[a-z]\\d\\w.", false, false, 4 * 2 + 4},
        {u"[]a]x", false, false, 2 * 2 + 4},
        {u"[[:alpha:]&&[^q]]", false, false, 2 + 4},
        {u"^a$\\b\\B\\A\\z", false, false, 2 + 4},
        {u"(?<=ab)c(?=d)", false, false, 4 * 2 + 4},
        {u"(?<n>ab)(?#note)", false, false, 2 * 2 + 4},
        {u"\\x41\\x{1F600}\\u00e9\\t", false, false, 4 * 2 + 4},
        {u"\\Qa*b\\E", false, false, 3 * 2 + 4},
        {u"(?i)ab", false, false, 2 * 6 + 4},
        {u"\\R", false, false, 4 + 4},
        {u"{", false, false, 2 + 4},
        {u"a*", false, false, -1},
        {u"a+", false, false, -1},
        {u"a{2,}", false, false, -1},
        {u"a?+", false, false, -1},
        {u"(a)\\1", false, false, -1},
        {u"\\k<n>", false, false, -1},
        {u"\\X", false, false, -1},
        // A grapheme boundary reads back over any run of flags or of joined emoji.
        {u"\\y", false, false, -1},
        {u"\\Y", false, false, -1},
        {u"a\\yb", false, false, -1},
        // Braces hold a sequence of code points: each number is one character.
        {u"\\x{61 62 63}", false, false, 3 * 2 + 4},
        {u"\\o{141 142}", false, false, 2 * 2 + 4},
        {u"\\x{61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70}", false, false, 16 * 2 + 4},
        {u"\\x{61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70}", true, false, 16 * 6 + 4},
        {u"[\\x{61 62}]x", false, false, 2 * 2 + 4},
        {u"\\x{61", false, false, -1},
        {u"a\\Kb", false, false, -1},
        {u"\\Ga", false, false, -1},
        {u"(?x) a b", false, false, -1},
        {u"(?~ab)", false, false, -1},
        {u"(?(1)a|b)", false, false, -1},
        {u"(a", false, false, -1},
        {u"a)", false, false, -1},
        {u"[ab", false, false, -1},
        {u"a{99999}{99999}", false, false, -1},
    };
    for (const CReachCase& c : cases) {
        const std::u16string p = c.pattern;
        EXPECT_EQ(ov::RegexReach(c.pattern, c.ignoreCase, c.perl), c.reach) << std::string(p.begin(), p.end());
    }
}

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

using CEngineWindow = ov::test::CRegexWindowGuard;

struct CAnswer {
    int found = 0;
    int64_t s = -1, e = -1, next = -1;
    bool operator==(const CAnswer& o) const { return found == o.found && s == o.s && e == o.e && next == o.next; }
};

CAnswer Search(CRegex* regex, const std::u16string& text, bool forward, int64_t start, int64_t limit, bool fromStart,
               bool toLimit, bool endWithin, bool* tooLong = nullptr)
{
    const char16_t* t = text.data();
    const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
    CAnswer a;
    a.found = FindRegexInString(regex, t, t + text.size(), forward, &ms, &me, &next, fromStart, toLimit, t + start,
                                t + limit, endWithin, tooLong);
    if (a.found) {
        a.s = ms - t;
        a.e = me - t;
    }
    a.next = next ? next - t : -1;
    return a;
}

/// The match Find Previous should give in [start, limit]: the highest start where an anchored
/// forward match over the whole text succeeds (never inside a surrogate pair).
CAnswer RightmostByAnchoredTries(CRegex* regex, const std::u16string& text, int64_t start, int64_t limit)
{
    const char16_t* t = text.data();
    const int64_t n = int64_t(text.size());
    for (int64_t p = limit; p >= start; --p) {
        if (p > 0 && p < n && text[p] >= 0xDC00 && text[p] <= 0xDFFF && text[p - 1] >= 0xD800 && text[p - 1] <= 0xDBFF)
            continue;
        if (ov::RegexSearch(*regex, t, t + n, t + p, true)) {
            CAnswer a;
            a.found = 1;
            a.s = p;
            return a;
        }
    }
    return {};
}

// Every search of a text four times the window, forward from each start and backward to each
// limit, with the subject's ends cut or kept, answers as one search of the whole text.
TEST(RegexSlices, AnswerAsOneSearchOfTheWholeText)
{
    constexpr int64_t SmallestWindow = 64;
    const char16_t* patterns[] = {u"ab{1,3}c",
                                  u"^b",
                                  u"c$",
                                  u"\\bab\\b",
                                  u"(?<=c)a{2}",
                                  u"b(?=c)",
                                  u"b(?!a)",
                                  u"(?<!a)b",
                                  u"(?i:S)?[ab](?!a)",
                                  u"x?",
                                  u"\U0001F600a",
                                  u"(?i)AB",
                                  u"\\x{61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70}",
                                  u"\U0001F1E6{2}a",
                                  u"\u200D\U0001F469"};
    // Runs put across each window's edge: a 16-character sequence, a run of flags (regional
    // indicators) and a run of emoji joined by zero-width joiners.
    const std::u16string runs[] = {u"abcdefghijklmnop", u"\U0001F1E6\U0001F1E6\U0001F1E6\U0001F1E6\U0001F1E6a",
                                   u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"};
    std::mt19937 rng(2027);
    const char16_t letters[] = {u'a', u'b', u'c', u' ', u'\n', u'A'};
    for (const char16_t* pattern : patterns) {
        for (const bool wholeWord : {false, true}) {
            const uint64_t flags = ovFindReplaceCase | ovExFindRegexOnigmo | (wholeWord ? ovFindReplaceOnlyWord : 0);
            CRegexPtr regex(NewRegexHost(flags, pattern, nullptr, false));
            ASSERT_TRUE(regex);
            ASSERT_GE(regex->m_u16.m_nReach, 0);
            // The smallest window the expression's reach lets slide (four times the reach).
            const int64_t Window = std::max<int64_t>(SmallestWindow, 4 * regex->m_u16.m_nReach);
            std::u16string text;
            size_t placed = 0;
            while (int64_t(text.size()) < 4 * Window + 7) {
                const int64_t edge = (int64_t(text.size()) / Window + 1) * Window;
                if (int64_t(text.size()) / Window >= int64_t(placed) && edge - int64_t(text.size()) <= 6) {
                    text += runs[(placed + rng()) % 3];
                    ++placed;
                } else if (rng() % 17 == 0) {
                    text += u"\U0001F600";
                } else {
                    text += letters[rng() % 6];
                }
            }
            const int64_t n = int64_t(text.size());
            for (const bool forward : {true, false}) {
                for (int64_t at = 0; at <= n; at += 3) {
                    const int64_t start = forward ? at : rng() % (at + 1);
                    const int64_t limit = forward ? n - int64_t(rng() % 5) : at;
                    if (limit < start)
                        continue;
                    const bool fromStart = rng() % 4 == 0, toLimit = rng() % 4 == 0, endWithin = rng() % 4 == 0;
                    const CAnswer whole = Search(regex.get(), text, forward, start, limit, fromStart, toLimit, endWithin);
                    // The leftmost match from the same start, as the replace engine's loop asks it.
                    const char16_t* t = text.data();
                    int offWhole = -1, lenWhole = -1, offSliced = -1, lenSliced = -1;
                    const char16_t* hitWhole = ov::RegexSearch(*regex, t, t + n, t + start, false);
                    if (hitWhole)
                        ov::RegexGroup(*regex, 0, offWhole, lenWhole);
                    if (!forward && !fromStart && !toLimit && !endWithin && !wholeWord) {
                        // The rightmost start a forward match at that position confirms.
                        const CAnswer highest = RightmostByAnchoredTries(regex.get(), text, start, limit);
                        EXPECT_EQ(whole.found, highest.found) << "backward to " << limit << " from " << start;
                        if (whole.found && highest.found) {
                            EXPECT_EQ(whole.s, highest.s) << "backward to " << limit << " from " << start;
                        }
                    }
                    CEngineWindow window(Window);
                    bool tooLong = true;
                    const CAnswer sliced =
                        Search(regex.get(), text, forward, start, limit, fromStart, toLimit, endWithin, &tooLong);
                    EXPECT_FALSE(tooLong);
                    EXPECT_TRUE(sliced == whole)
                        << std::string(pattern, pattern + std::char_traits<char16_t>::length(pattern)) << " forward "
                        << forward << " start " << start << " limit " << limit << " whole " << whole.found << " "
                        << whole.s << "-" << whole.e << " next " << whole.next << " sliced " << sliced.found << " "
                        << sliced.s << "-" << sliced.e << " next " << sliced.next;
                    bool failed = true;
                    const char16_t* hitSliced = ov::RegexSearchInText(*regex, t, t + n, t + start, &failed);
                    EXPECT_FALSE(failed);
                    EXPECT_EQ(hitSliced == nullptr, hitWhole == nullptr) << "from " << start;
                    if (hitSliced && hitWhole) {
                        ov::RegexGroup(*regex, 0, offSliced, lenSliced);
                        const auto* base = static_cast<const char16_t*>(regex->m_u16.m_pStart);
                        EXPECT_EQ(base + offSliced - t, offWhole) << "from " << start;
                        EXPECT_EQ(lenSliced, lenWhole) << "from " << start;
                    }
                }
            }
        }
    }
}

// The engine's backward search sees a look-ahead cut at its limit, so a negative look-ahead
// passes there falsely: Find Previous goes on below such a false start, in one subject and
// in slices.
TEST(RegexSlices, FindPreviousGoesOnBelowAFalseStartOfANegativeLookAhead)
{
    CRegexPtr regex(NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, u"b(?!a)", nullptr, false));
    ASSERT_TRUE(regex);
    const std::u16string shortText = u"xbxba b";
    const CAnswer inOne = Search(regex.get(), shortText, false, 0, 3, false, false, false);
    EXPECT_EQ(inOne.found, 1);
    EXPECT_EQ(inOne.s, 1);
    EXPECT_EQ(inOne.e, 2);
    // The same around a slice's edge of a text past the window.
    const std::u16string longText = std::u16string(100, u'x') + u"bxba" + std::u16string(100, u'x');
    const CEngineWindow window(64);
    const CAnswer sliced = Search(regex.get(), longText, false, 0, 102, false, false, false);
    EXPECT_EQ(sliced.found, 1);
    EXPECT_EQ(sliced.s, 100);
    EXPECT_EQ(sliced.e, 101);
}

TEST(RegexSlices, AnExpressionWithoutABoundIsToldTooLongOnlyPastTheWindow)
{
    CRegexPtr regex(NewRegexHost(ovFindReplaceCase, u"ab+", nullptr, false));
    ASSERT_TRUE(regex);
    const std::u16string text = std::u16string(100, u'x') + u"abb";
    const CEngineWindow window(64);
    bool tooLong = false;
    EXPECT_EQ(Search(regex.get(), text, true, 0, int64_t(text.size()), false, false, false, &tooLong).found, 0);
    EXPECT_TRUE(tooLong);
    // The subject the engine gets is what counts: from the start near the end it fits.
    const CAnswer near = Search(regex.get(), text, true, 90, int64_t(text.size()), true, false, false, &tooLong);
    EXPECT_FALSE(tooLong);
    EXPECT_EQ(near.s, 100);
    EXPECT_EQ(near.e, 103);
    bool failed = false;
    EXPECT_EQ(ov::RegexSearchInText(*regex, text.data(), text.data() + text.size(), text.data(), &failed, &tooLong),
              nullptr);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(tooLong);
}

}  // namespace
