// One regular-expression search over a UTF-16 run: subject window, range of beginnings,
// end within the limit, whole words, backward search and the short form.

#include "core/search/find_regex.h"

#include "core/runtime/host/regex/regex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr uint64_t Ruby = ovFindReplaceCase | ovExFindRegexOnigmo;

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

CRegexPtr Compile(const char16_t* pattern, uint64_t flags = Ruby)
{
    CRegexPtr r(NewRegexHost(flags, pattern, nullptr, false));
    EXPECT_TRUE(r) << "pattern does not compile";
    return r;
}

struct CCase {
    const char* name;
    const char16_t* pattern;
    uint64_t flags;
    std::u16string text;
    bool forward;
    bool fromStart;
    bool toLimit;
    int start;  // offset of start
    int limit;  // offset of limit, -1 for null
    bool endWithinLimit;
    int result;
    int matchStart;  // expected offsets when result is 1
    int matchEnd;
    int next;  // expected next offset
};

constexpr uint64_t Word = Ruby | ovFindReplaceOnlyWord;

const CCase Cases[] = {
    {"forward_first", u"b+", Ruby, u"abbcb", true, false, false, 0, -1, false, 1, 1, 3, 3},
    {"forward_from_start", u"b+", Ruby, u"abbcb", true, false, false, 3, -1, false, 1, 4, 5, 5},
    {"forward_none", u"x", Ruby, u"abc", true, false, false, 0, -1, false, 0, 0, 0, 3},
    {"empty_at_end", u"$", Ruby, u"abc", true, false, false, 3, -1, false, 1, 3, 3, 3},
    {"forward_none_limit", u"c", Ruby, u"abc", true, false, false, 0, 2, false, 0, 0, 0, 2},
    {"empty_at_start", u"x*", Ruby, u"abc", true, false, false, 1, -1, false, 1, 1, 1, 1},
    {"empty_at_start_word", u"x*", Word, u"abc", true, false, false, 1, -1, false, 1, 1, 1, 1},
    // The rejected "ab" of "cab" moves the next search to its end, so "b" inside is not found.
    {"word_rejected_skips_inside", u"ab|b", Word, u"cab b", true, false, false, 1, -1, false, 1, 4, 5, 5},
    {"word_at_text_begin", u"ab", Word, u"ab", true, true, false, 0, -1, false, 1, 0, 2, 2},
    // fromStart: "^" matches at start, but the word test still sees the unit before start.
    {"from_start_anchor", u"^b", Ruby, u"ab", true, true, false, 1, -1, false, 1, 1, 2, 2},
    {"from_start_word_sees_before", u"b", Word, u"ab", true, true, false, 1, -1, false, 0, 0, 0, 2},
    {"no_from_start_anchor", u"^b", Ruby, u"ab", true, false, false, 1, -1, false, 0, 0, 0, 2},
    // toLimit clear: a match may run past the limit; endWithinLimit set: the first such fails.
    {"past_limit_returned", u"bcd", Ruby, u"abcde", true, false, false, 0, 2, false, 1, 1, 4, 4},
    {"to_limit_cuts_subject", u"bcd", Ruby, u"abcde", true, false, true, 0, 2, false, 0, 0, 0, 2},
    {"end_within_limit_fails", u"c.|e", Ruby, u"abcde", true, false, false, 0, 3, true, 0, 0, 0, 3},
    {"end_within_limit_ok", u"b", Ruby, u"abcde", true, false, false, 0, 3, true, 1, 1, 2, 2},
    {"to_limit_dollar", u"b$", Ruby, u"abc", true, false, true, 0, 2, false, 1, 1, 2, 2},
    // Backward: the match that begins highest.
    // A forward start inside a surrogate pair begins after the pair, never at its low half.
    {"forward_start_inside_pair", u"[^a]", Ruby, u"a\U0001F600b", true, false, false, 2, -1, false, 1, 3, 4, 4},
    {"forward_start_inside_pair_empty", u"x*", Ruby, u"a\U0001F600", true, false, false, 2, -1, false, 1, 3, 3, 3},
    {"backward_start_inside_pair", u"[^a]", Ruby, u"a\U0001F600", false, false, false, 2, -1, false, 0, 0, 0, 3},
    {"backward_limit_inside_pair", u"[^a]", Ruby, u"a\U0001F600", false, false, false, 0, 2, false, 1, 1, 3, 1},
    {"backward_highest", u"b+", Ruby, u"abbcbb", false, false, false, 0, -1, false, 1, 5, 6, 5},
    {"backward_limit_inclusive", u"b+", Ruby, u"abbcbb", false, false, false, 0, 4, false, 1, 4, 6, 4},
    {"backward_limit", u"b+", Ruby, u"abbcbb", false, false, false, 0, 3, false, 1, 2, 3, 2},
    {"backward_past_limit", u"bcd", Ruby, u"abcde", false, false, false, 0, 2, false, 1, 1, 4, 1},
    {"backward_past_limit_not_above", u"cd", Ruby, u"abcde", false, false, false, 0, 1, false, 0, 0, 0, 0},
    {"backward_none", u"x", Ruby, u"abc", false, false, false, 1, -1, false, 0, 0, 0, 1},
    {"backward_not_below_start", u"a", Ruby, u"abca", false, false, false, 1, 2, false, 0, 0, 0, 1},
    {"backward_word", u"ab", Word, u"ab xab", false, false, false, 0, -1, false, 1, 0, 2, 0},
    // After a rejection the search never retries a match beginning exactly at start.
    {"backward_no_retry_at_start", u"a?ab", Word, u" aab", false, false, false, 1, -1, false, 0, 0, 0, 1},
    {"backward_first_try_at_start", u"a?ab", Word, u" aab", false, false, false, 1, 1, false, 1, 1, 4, 1},
    {"backward_end_within_limit", u"c.|b", Ruby, u"abcde", false, false, false, 0, 3, true, 1, 1, 2, 1},
    {"backward_at_start_first_try", u"a", Ruby, u"ab", false, false, false, 0, -1, false, 1, 0, 1, 0},
};

TEST(FindRegexInString, Table)
{
    for (const CCase& c : Cases) {
        SCOPED_TRACE(c.name);
        CRegexPtr r = Compile(c.pattern, c.flags);
        ASSERT_TRUE(r);
        const char16_t* text = c.text.c_str();
        const char16_t* ms = nullptr;
        const char16_t* me = nullptr;
        const char16_t* next = nullptr;
        const int result = FindRegexInString(r.get(), text, text + c.text.size(), c.forward, &ms, &me, &next,
                                             c.fromStart, c.toLimit, text + c.start,
                                             c.limit < 0 ? nullptr : text + c.limit, c.endWithinLimit);
        EXPECT_EQ(result, c.result);
        if (result == 1) {
            EXPECT_EQ(ms - text, c.matchStart);
            EXPECT_EQ(me - text, c.matchEnd);
        } else {
            EXPECT_EQ(ms, nullptr) << "no bounds written on failure";
        }
        EXPECT_EQ(next - text, c.next);
    }
}

TEST(FindRegexInString, NullOutputsWriteNothing)
{
    CRegexPtr r = Compile(u"b");
    const char16_t* text = u"abc";
    const char16_t* keep = text + 2;
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        const char16_t* ms = keep;
        const char16_t* me = keep;
        const char16_t* next = keep;
        EXPECT_EQ(FindRegexInString(r.get(), text, text + 3, true, which == 0 ? nullptr : &ms,
                                    which == 1 ? nullptr : &me, which == 2 ? nullptr : &next, false, false, text,
                                    nullptr, false),
                  0);
        EXPECT_EQ(ms, keep);
        EXPECT_EQ(me, keep);
        EXPECT_EQ(next, keep);
    }
}

TEST(FindRegexInString, NullTextEndRunsToTheNul)
{
    CRegexPtr r = Compile(u"c$");
    const char16_t* text = u"abc";
    const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
    ASSERT_EQ(FindRegexInString(r.get(), text, nullptr, true, &ms, &me, &next, false, false, text, nullptr, false), 1);
    EXPECT_EQ(ms - text, 2);
    EXPECT_EQ(next - text, 3);
}

TEST(FindRegexInString, SubjectStartIsTheSubjectBegin)
{
    CRegexPtr r = Compile(u"b");
    const char16_t* text = u"abc";
    const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
    FindRegexInString(r.get(), text, text + 3, true, &ms, &me, &next, true, false, text + 1, nullptr, false);
    EXPECT_EQ(r->m_u16.m_pStart, text + 1);
    FindRegexInString(r.get(), text, text + 3, true, &ms, &me, &next, false, false, text + 1, nullptr, false);
    EXPECT_EQ(r->m_u16.m_pStart, text);
}

// An empty match rejected by the end-within-limit rule steps back a whole code point, never
// into the middle of a surrogate pair.
TEST(FindRegexInString, BackwardStepKeepsSurrogatePairsWhole)
{
    // "a" U+1F600 "b": the pattern matches empty everywhere but "(?=b)..." runs past the limit.
    const std::u16string s = u"a\U0001F600b";
    CRegexPtr r = Compile(u"(?=b)b|(?<=a)");
    const char16_t* text = s.c_str();
    const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
    // Limit at 3 (before b): the match "b" at 3 ends at 4 > limit and is rejected; the next
    // highest beginning must be 1 (before the pair), not 2 (inside it); at 1 the look-behind holds.
    ASSERT_EQ(FindRegexInString(r.get(), text, text + s.size(), false, &ms, &me, &next, false, false, text,
                                text + 3, true),
              1);
    EXPECT_EQ(ms - text, 1);
    EXPECT_EQ(me - text, 1);
}

// Backward with many rejected matches: each step finds the next lower match, down to the one
// that stands alone at the front.
TEST(FindRegexInString, BackwardWalksDownPastRejectedMatches)
{
    std::u16string s = u"ab ";
    for (int i = 0; i < 2000; ++i)
        s += u"xab";
    CRegexPtr r = Compile(u"ab", Word);
    const char16_t* text = s.c_str();
    const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
    ASSERT_EQ(FindRegexInString(r.get(), text, text + s.size(), false, &ms, &me, &next, false, false, text, nullptr,
                                false),
              1);
    EXPECT_EQ(ms - text, 0);
    EXPECT_EQ(me - text, 2);
}

TEST(FindRegexInString, ShortFormKeepsItsCallers)
{
    CRegexPtr r = Compile(u"b");
    const std::u16string s = u"abcb";
    const char16_t* text = s.c_str();
    EXPECT_EQ(FindRegexInString(r.get(), text, text + 4, true, nullptr, nullptr, nullptr), 1);
    const char16_t *ms = nullptr, *me = nullptr, *last = nullptr;
    ASSERT_EQ(FindRegexInString(r.get(), text, text + 4, false, &ms, &me, &last), 1);
    EXPECT_EQ(ms - text, 3);
    ASSERT_EQ(FindRegexInString(r.get(), text, text + 4, true, &ms, &me, &last, text + 2), 1);
    EXPECT_EQ(ms - text, 3);
    EXPECT_EQ(last - text, 4);
    EXPECT_EQ(FindRegexInString(r.get(), text, text + 4, true, &ms, &me, &last, text + 2, text + 3), 0);
}

}  // namespace
