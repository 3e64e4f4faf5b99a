// The forward line search FuzzyCheckLine: the first run of matching starts decides (a
// later exact match is never reached), the segment ends at the next CR or LF and moves on
// past it, and the length returned is the chosen start's own, measured again.

#include "core/runtime/host/core_globals.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "tests/search/fuzzy/fuzzy_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>

namespace {

struct CCheckCase {
    const char* name;
    std::u16string text, pattern;
    uint64_t flags;
    int wantAt;  // -1: none
    int wantLen;
    int percent = 75;  ///< the similarity, chosen so that the pattern allows one edit
};

TEST(FuzzyCheckLineForward, Cases)
{
    constexpr uint64_t Case = 0x2;
    const CCheckCase cases[] = {
        // A cost-1 start, then a start that fails: the search ends with the first run.
        {"first_run_ends_before_a_later_exact_match", u"abxd yy abcd", u"abcd", Case, 0, 4},
        {"exact_match_first_is_taken_at_once", u"abcd abxd", u"abcd", Case, 0, 4},
        // The first segment "ab" is too short; past the LF the next segment holds a match.
        {"segment_end_moves_past_a_line_feed", u"ab\nabcd", u"abcd", Case, 3, 4},
        {"segment_end_moves_past_a_carriage_return", u"xy\rzz\rabcd", u"abcd", Case, 6, 4},
        // A match never runs over the break into the next line.
        {"no_match_across_the_break", u"abc\nd", u"abcd", Case, 0, 3},
        {"span_shorter_than_the_shortest_match", u"ab", u"abcd", Case, -1, 0},
        // The first run of matching starts holds 2; a start the potential test passes over
        // ends the run as any miss does, so a later start is not chosen (the find bar's 2).
        {"passed_over_start_ends_the_run", u"sasesse", u"ie", Case, 2, 2, 50},
    };
    for (const CCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyCore core = fuzzy_model::CoreWith(0x4000, c.percent, 2);
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), true));
        ASSERT_EQ(find.m_nMaxEdit, 1);
        int len = -5;
        const char16_t* t = c.text.data();
        const char16_t* q = FuzzyCheckLine(core, t, t, t + c.text.size(), find, &len, c.flags);
        EXPECT_EQ(q ? int(q - t) : -1, c.wantAt);
        if (q) {
            EXPECT_EQ(len, c.wantLen);
        } else {
            EXPECT_EQ(len, -5) << "no length is written without a match";
        }
    }
}

/// The walk written plainly: every start from the potential test on, each one matched, the
/// segment moved past each break; the filters of the search must not change what it finds.
const char16_t* ReferenceCheckLine(const CFuzzyCore& core, const char16_t* first, const char16_t* end,
                                   const CFuzzyFind& find, int& length, bool word)
{
    auto segmentEnd = [&](const char16_t* p) {
        while (p < end && *p != u'\r' && *p != u'\n')
            ++p;
        return p;
    };
    const int64_t n = int64_t(find.m_strFind.size());
    const int e = std::max(find.m_nMaxEdit, 0);
    if (!word && e == 0) {
        const std::u16string_view t(first, size_t(end - first));
        const size_t at = t.find(find.m_strFind);
        length = int(n);
        return at == std::u16string_view::npos ? nullptr : first + at;
    }
    if (!find.HasPart(first, end, false))
        return nullptr;
    const char16_t* segEnd = find.m_bHasNewLine ? end : segmentEnd(first);
    const char16_t* lastStart = end - std::max<int64_t>(n - e, 0);
    const char16_t* best = nullptr;
    int bestCost = 1 << 30;
    for (const char16_t* pos = first; pos <= lastStart;) {
        const char16_t* cand = pos;
        if (cand < segEnd) {
            const char16_t* potential = find.CheckFindPotential(cand, segEnd);
            cand = potential ? potential : segEnd;
            // Never the second half of a pair.
            if (cand > first && cand < segEnd && cand[0] >= 0xDC00 && cand[0] <= 0xDFFF && cand[-1] >= 0xD800 &&
                cand[-1] <= 0xDBFF)
                ++cand;
            // Starts passed over are misses: they end the run.
            if (best && cand != pos)
                break;
        }
        const bool wordStart = !word || cand <= first || g_abBasicWordType[cand[-1]] != 0 ||
                               (cand < end && g_abBasicWordType[*cand] != 0);
        int len = 0, cost = 0;
        if (cand < segEnd && wordStart)
            len = FuzzyMatchAt(core, cand, segEnd - cand, find, word, &cost);
        if (len > 0 && cost == 0) {
            length = len;
            return cand;
        }
        if (len > 0 && (cost < bestCost || (cost == bestCost && len == n))) {
            best = cand;
            bestCost = cost;
        } else if (len == 0 && best) {
            break;
        }
        if (cand >= end)
            break;
        pos = cand + (cand + 1 < end && cand[1] >= 0xDC00 && cand[1] <= 0xDFFF ? 2 : 1);
        if (!find.m_bHasNewLine && segEnd != end && pos > segEnd)
            segEnd = segmentEnd(pos);
    }
    if (best)
        length = FuzzyMatchAt(core, best, (find.m_bHasNewLine ? end : segmentEnd(best)) - best, find, word, nullptr);
    return best;
}

TEST(FuzzyCheckLineForward, FindsWhatThePlainWalkFinds)
{
    const std::u16string letters = u"abcdeab \n\r,\xD83D\xDE00\xDE00";
    int found = 0;
    for (uint32_t seed = 1; seed <= 4000; ++seed) {
        std::mt19937 rng(seed);
        const int percents[] = {50, 75, 90};
        const CFuzzyCore core = fuzzy_model::CoreWith(0x4000, percents[rng() % 3], 1 + int(rng() % 3));
        std::u16string text, pattern;
        for (int i = int(rng() % 60); i > 0; --i)
            text += letters[rng() % letters.size()];
        for (int i = 2 + int(rng() % 9); i > 0; --i)
            pattern += letters[rng() % 5];
        SCOPED_TRACE("seed " + std::to_string(seed));
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const char16_t* t = text.data();
        for (const bool word : {false, true}) {
            int len = 0, want = 0;
            const char16_t* q = FuzzyCheckLine(core, t, t, t + text.size(), find, &len, word ? 0x40 : 0);
            const char16_t* r = ReferenceCheckLine(core, t, t + text.size(), find, want, word);
            ASSERT_EQ(q, r) << (word ? "whole word" : "");
            if (q) {
                EXPECT_EQ(len, want);
                ++found;
            }
        }
    }
    EXPECT_GT(found, 500) << "the texts hold matches";
}

TEST(FuzzyCheckLineForward, WithoutLineBreaksFindsWhatTheModelFindsFromEveryStart)
{
    // The rule itself rather than a copy of the walk: the model tries every start.
    const std::u16string letters = u"abcdeab ,";
    int found = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        const int percents[] = {50, 75, 90};
        const CFuzzyCore core = fuzzy_model::CoreWith(0x4000, percents[rng() % 3], 1 + int(rng() % 3));
        std::u16string text, pattern;
        for (int i = int(rng() % 40); i > 0; --i)
            text += letters[rng() % letters.size()];
        for (int i = 2 + int(rng() % 6); i > 0; --i)
            pattern += letters[rng() % 5];
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const char16_t* t = text.data();
        const char16_t* end = t + text.size();
        for (const bool word : {false, true}) {
            for (size_t from = 0; from <= text.size(); ++from) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " from " + std::to_string(from) + (word ? " whole word" : ""));
                int len = 0;
                const char16_t* q = FuzzyCheckLine(core, t + from, t + from, end, find, &len, word ? 0x40 : 0);
                const fuzzy_model::CModelFound m =
                    fuzzy_model::FindForward(text.substr(from), 0, find.m_strFind, find.m_nMaxEdit, word);
                ASSERT_EQ(q ? int(q - t - from) : -1, m.offset);
                if (q) {
                    EXPECT_EQ(len, m.length);
                    ++found;
                }
            }
        }
    }
    EXPECT_GT(found, 5000) << "the texts hold matches";
}

TEST(FuzzyCheckLineForward, TheLengthIsTheChosenStartsOwn)
{
    const CFuzzyCore core = fuzzy_model::CoreWith(0x4000, 50, 3);
    const std::u16string letters = u"abcd \n";
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        std::mt19937 rng(seed);
        std::u16string text, pattern;
        for (int i = int(rng() % 20); i > 0; --i)
            text += letters[rng() % letters.size()];
        for (int i = 2 + int(rng() % 5); i > 0; --i)
            pattern += letters[rng() % 4];
        SCOPED_TRACE("seed " + std::to_string(seed));
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const char16_t* t = text.data();
        const char16_t* end = t + text.size();
        for (const uint64_t flags : {uint64_t(0), uint64_t(0x40)}) {
            int len = 0;
            const char16_t* q = FuzzyCheckLine(core, t, t, end, find, &len, flags);
            if (!q)
                continue;
            // Measured at the chosen start within its own segment, never a later start's.
            const char16_t* segEnd = q;
            while (segEnd < end && *segEnd != u'\n' && *segEnd != u'\r')
                ++segEnd;
            EXPECT_EQ(len, FuzzyMatchAt(core, q, segEnd - q, find, flags != 0, nullptr));
            EXPECT_GT(len, 0);
            EXPECT_LE(q + len, segEnd);
        }
    }
}

}  // namespace
