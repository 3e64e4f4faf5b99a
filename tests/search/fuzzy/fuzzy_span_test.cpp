// The backward line search on treated text (FuzzyFindInSpan): its edge cases as a table,
// and seeded spans inside larger buffers against the naive backward model, which also
// shows that nothing outside [low, end) decides a result.

#include "core/search/fuzzy/fuzzy_find.h"

#include "tests/search/fuzzy/fuzzy_model.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

CFuzzyCore Core(int percent, int maxEdits)
{
    CFuzzyCore core;
    core.m_nFlags = 0x4000;
    core.m_nPercent = percent;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

constexpr uint64_t Word = FuzzyFlagWholeWord;

struct CSpanCase {
    const char* name;
    int percent;
    int maxEdits;
    std::u16string pattern;
    // The buffer; the span is [low, end) and the walk starts at start (offsets).
    std::u16string text;
    int start, low, end;
    uint64_t flags;
    int wantOffset;  // -1: none
    int wantLength;
};

TEST(FuzzyFindInSpan, Table)
{
    const CSpanCase cases[] = {
        // 0 edits: the nearest occurrence at or before the start, no shortcut needed.
        {"exact_nearest_before_the_start", 0, 0, u"abc", u"abc abc abc", 6, 0, 11, 0, 4, 3},
        {"exact_at_the_start", 0, 0, u"abc", u"abc abc", 4, 0, 7, 0, 4, 3},
        {"exact_must_end_by_the_span_end", 0, 0, u"abc", u"abc abc", 4, 0, 6, 0, 0, 3},
        {"nothing_before_low", 0, 0, u"abc", u"abc xx", 5, 1, 6, 0, -1, 0},
        // One edit allowed ("abcdef", 6 units, 80 percent): from the right the match at
        // 11 ("abcde", one deletion) is met first and the miss at 10 ends its run; the
        // exact one at 0 is never reached.
        {"first_run_wins_over_a_later_exact", 80, 1, u"abcdef", u"abcdef zzz abcdex", 17, 0, 17, 0, 11, 5},
        {"exact_inside_the_run_ends_it_at_once", 80, 1, u"abcdef", u"xabcdef", 7, 0, 7, 0, 1, 6},
        // Equal edits: the start further left ("zbcdef", one substitution) replaces the one
        // at 1 ("bcdef", one deletion) as it has the pattern's full length.
        {"equal_edits_leftmost_full_length", 80, 1, u"abcdef", u"zbcdef", 6, 0, 6, 0, 0, 6},
        // A start past the span end begins at the end.
        {"start_past_the_end", 0, 0, u"abc", u"abcabc", 6, 0, 3, 0, 0, 3},
        {"start_below_low", 0, 0, u"abc", u"abcabc", 1, 3, 6, 0, -1, 0},
        {"empty_span", 0, 0, u"abc", u"abc", 2, 2, 2, 0, -1, 0},
        // A start on the second unit of a pair begins at the pair.
        {"start_inside_a_pair", 0, 0, u"\U0001F600", u"x\U0001F600y", 2, 0, 4, 0, 1, 2},
        // Whole word: a start at low needs no delimiter, any other start one before it or
        // as its first unit.
        {"word_start_at_low_exempt", 0, 0, u"abc", u"xabc", 1, 1, 4, Word, 1, 3},
        {"word_start_inside_a_word", 0, 0, u"abc", u"xabc", 1, 0, 4, Word, -1, 0},
        {"word_start_after_a_space", 0, 0, u"abc", u"x abc", 2, 0, 5, Word, 2, 3},
        {"word_end_needs_a_boundary", 0, 0, u"abc", u"abcd abc", 0, 0, 8, Word, -1, 0},
        // No line-break segments: every start is matched against the text up to the end.
        {"runs_across_a_line_break", 80, 1, u"abcdef", u"abc\nef", 0, 0, 6, 0, 0, 6},
    };
    for (const CSpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CFuzzyCore core = Core(c.percent, c.maxEdits);
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, c.pattern.data(), int64_t(c.pattern.size()), true));
        const char16_t* base = c.text.data();
        int len = -1;
        const char16_t* hit = FuzzyFindInSpan(core, base + c.start, base + c.low, base + c.end, find, &len, c.flags);
        EXPECT_EQ(hit ? int(hit - base) : -1, c.wantOffset);
        if (hit) {
            EXPECT_EQ(len, c.wantLength);
        } else {
            EXPECT_EQ(len, -1) << "the length is written only with a match";
        }
    }
}

TEST(FuzzyFindInSpan, NullLengthAndNeverPreparedPattern)
{
    const CFuzzyCore core = Core(0, 0);
    const std::u16string text = u"abc";
    CFuzzyFind find;
    EXPECT_EQ(FuzzyFindInSpan(core, text.data(), text.data(), text.data() + 3, find, nullptr, 0), nullptr);
    ASSERT_TRUE(core.SetFind(&find, u"bc", 2, true));
    EXPECT_EQ(FuzzyFindInSpan(core, text.data() + 3, text.data(), text.data() + 3, find, nullptr, 0),
              text.data() + 1);
}

std::string Printable(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c == u'\n')
            out += "\\n";
        else if (c < 0x80)
            out += char(c);
        else
            out += "<" + std::to_string(unsigned(c)) + ">";
    }
    return out;
}

// Spans cut out of seeded buffers (the cut may split a pair or a word; the units outside
// hold exact matches as bait): the result equals the model's backward search over the
// span alone.
TEST(FuzzyFindInSpan, EqualsTheModelOnSpansOfLargerTexts)
{
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const std::u16string parts[] = {u"a", u"b", u"c", u" ", u"\n", u"\U0001F600", u"ab", u"abca"};
    auto text = [&](int most) {
        std::u16string s;
        for (int k = int(random() % (most + 1)); k > 0; --k)
            s += parts[random() % 8];
        return s;
    };
    int found = 0;
    for (int round = 0; round < 6000; ++round) {
        const CFuzzyCore core = Core(int(random() % 80), int(random() % 4));
        std::u16string pattern = text(6);
        if (pattern.empty())
            pattern = u"ab";
        CFuzzyFind find;
        ASSERT_TRUE(core.SetFind(&find, pattern.data(), int64_t(pattern.size()), true));
        const std::u16string span = text(30);
        const std::u16string buffer = find.m_strFind + span + find.m_strFind;
        const int low = int(find.m_strFind.size());
        const int size = int(span.size());
        const int start = int(random() % (size + 3));  // up to two units past the end
        const bool word = random() % 3 == 0;
        const char16_t* base = buffer.data() + low;
        int len = -1;
        const char16_t* hit =
            FuzzyFindInSpan(core, base + start, base, base + size, find, &len, word ? FuzzyFlagWholeWord : 0);
        const fuzzy_model::CModelFound want = fuzzy_model::FindBackward(span, start, find.m_strFind, find.m_nMaxEdit, word);
        std::ostringstream log;
        log << "seed " << seed << " round " << round << " pattern '" << Printable(find.m_strFind) << "' span '"
            << Printable(span) << "' start " << start << " edits " << find.m_nMaxEdit << " word " << word;
        ASSERT_EQ(hit ? int(hit - base) : -1, want.offset) << log.str();
        if (hit) {
            ASSERT_EQ(len, want.length) << log.str();
            ++found;
        }
    }
    EXPECT_GT(found, 600) << "seed " << seed;
}

}  // namespace
