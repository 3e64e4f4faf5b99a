// FastViewMatchInLine with matcher records filled by hand: one table of cases over the
// plain, fuzzy, number-range and regular-expression kinds and the bounds of `from`.

#include "core/search/fuzzy/fast_view_match.h"

#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"
#include "tests/support/search/regex_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives FastViewMatchInLine with a CFastViewMatcher built afresh for each row. The pointer that a
// row sets in the record, to a fuzzy finder, a number range or a compiled expression, selects the
// kind of search, and a plain row sets none. The matcher only borrows these objects, so they are
// kept alive in the loop body until the checks are done. The fuzzy settings and the regex window
// lie outside the matcher, and guard objects hold them for the length of a row or a test. After a
// regex match the record also tells which text was searched.
constexpr uint64_t Case = 0x2, Word = 0x40;

struct CRegexDeleter {
    void operator()(CRegex* r) const { DeleteRegexHost(r); }
};

// LowerRegex is a regex row whose expression runs over a lowered copy of the text instead of the
// text itself.
enum class EKind { Plain, Fuzzy, NumRange, Regex, LowerRegex };

// Offsets and lengths are in UTF-16 units, and start counts from the beginning of text, not from
// `from`: "abc abc" searched from 1 gives 4. Rows that expect no match leave start and length at
// 0, and these are not compared.
struct CCase {
    const char* name;
    EKind kind;
    std::u16string pattern;
    uint64_t flags;
    std::u16string text;
    int64_t from;
    bool atLineStart;
    bool found;
    int64_t start, length;
};

// Copies the global fuzzy settings when made and puts them back when destroyed, which also covers
// an ASSERT that leaves the test early.
struct CFuzzyGuard {
    CFuzzyCore saved = g_HostFuzzy;
    ~CFuzzyGuard() { g_HostFuzzy = saved; }
};

TEST(FastViewMatchInLine, Cases)
{
    // In "xabc abc" the hit at 1 follows a word unit and is passed over, so the whole-word search
    // goes on to 5. From 1, "bcdef" lacks one unit of "abcdef" and matches with length 5; from 3,
    // "def" lacks three and does not. "^a" from 1 fails because the line still begins at 0,
    // wherever the search starts.
    const CCase cases[] = {
        {"plain_case", EKind::Plain, u"abc", Case, u"abc abc", 1, true, true, 4, 3},
        {"plain_case_misses_other_case", EKind::Plain, u"abc", Case, u"ABC", 0, true, false, 0, 0},
        {"plain_ignore_case", EKind::Plain, u"abc", 0, u"xABc", 0, true, true, 1, 3},
        {"plain_whole_word_passes_a_hit_inside_a_word", EKind::Plain, u"abc", Case | Word, u"xabc abc", 0, true, true,
         5, 3},
        // Units from U+0080 are word units of this test.
        {"plain_whole_word_after_a_letter_beyond_ascii", EKind::Plain, u"abc", Case | Word, u"\u00E9abc abc", 0, true,
         true, 5, 3},
        {"plain_from_at_the_length", EKind::Plain, u"abc", Case, u"abc", 3, true, false, 0, 0},
        {"plain_too_few_units_left", EKind::Plain, u"abc", Case, u"xxab", 1, true, false, 0, 0},
        {"plain_from_beyond_the_length", EKind::Plain, u"abc", Case, u"abc", 4, true, false, 0, 0},
        {"fuzzy_one_edit", EKind::Fuzzy, u"abcdef", Case, u"zz abcdf", 0, true, true, 3, 5},
        {"fuzzy_ignore_case", EKind::Fuzzy, u"abcdef", 0, u"ABCDEF", 0, true, true, 0, 6},
        // From inside the match: its rest within one edit.
        {"fuzzy_from_inside_the_match", EKind::Fuzzy, u"abcdef", Case, u"abcdef", 1, true, true, 1, 5},
        {"fuzzy_from_past_the_match", EKind::Fuzzy, u"abcdef", Case, u"abcdef", 3, true, false, 0, 0},
        {"fuzzy_from_beyond_the_length", EKind::Fuzzy, u"abcdef", Case, u"abcdef", 7, true, false, 0, 0},
        {"number_range", EKind::NumRange, u"", 0, u"ab 123 x", 0, true, true, 3, 3},
        {"number_range_none_left", EKind::NumRange, u"", 0, u"ab 123 x", 6, true, false, 0, 0},
        {"regex", EKind::Regex, u"b+", Case, u"aabbb", 0, true, true, 2, 3},
        {"regex_from", EKind::Regex, u"a", Case, u"aabbb", 1, true, true, 1, 1},
        {"regex_line_start_only_at_0", EKind::Regex, u"^a", Case, u"aa", 0, true, true, 0, 1},
        {"regex_not_at_a_line_start", EKind::Regex, u"^a", Case, u"aa", 1, true, false, 0, 0},
        {"regex_on_the_lowered_copy", EKind::LowerRegex, u"ab", Case, u"xAB", 0, true, true, 1, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFuzzyGuard guard;
        // Set for each row before the pattern is prepared, so results do not depend on values an
        // earlier test left in the global.
        g_HostFuzzy.m_nFlags = 0x4000;
        g_HostFuzzy.m_nPercent = 75;
        g_HostFuzzy.m_nMaxEditDist = 2;
        ov::CFastViewMatcher m;
        m.m_strFind = m.m_strPattern = c.pattern;
        m.m_nFlags = m.m_nEffFlags = c.flags;
        // The assignment gives m_strUpper its length first, because MakeUpperFast writes through
        // data() and cannot grow the string.
        m.m_strUpper = c.pattern;
        MakeUpperFast(c.pattern.c_str(), m.m_strUpper.data(), long(c.pattern.size()));
        // Declared outside the switch because the matcher keeps raw pointers to them, which must
        // stay valid through the call below.
        CFuzzyFind fuzzy;
        CNumRange range;  // every integer
        std::unique_ptr<CRegex, CRegexDeleter> regex;
        switch (c.kind) {
        case EKind::Plain:
            break;
        case EKind::Fuzzy:
            ASSERT_TRUE(ov::FastViewFuzzy().SetFind(&fuzzy, c.pattern.data(), int64_t(c.pattern.size()),
                                                    (c.flags & Case) != 0));
            m.m_pFuzzy = &fuzzy;
            break;
        case EKind::NumRange:
            m.m_pNumRange = &range;
            break;
        case EKind::Regex:
        case EKind::LowerRegex:
            // The lowered row is compiled case-sensitive, so "ab" can match in "xAB" only if the
            // lowered copy is what gets searched.
            regex.reset(NewRegexHost(ovExFindRegexOnigmo | (c.flags & Case), c.pattern.c_str(), nullptr, false));
            ASSERT_TRUE(regex);
            m.m_pRegex = regex.get();
            m.m_bLowerRegex = c.kind == EKind::LowerRegex;
            break;
        }
        // No match can give -1, so a call that reports success without writing its results fails
        // the comparison.
        int64_t start = -1, length = -1;
        const bool found = FastViewMatchInLine(m, c.text.data(), int64_t(c.text.size()), c.from, &start, &length,
                                               c.atLineStart, true);
        EXPECT_EQ(found, c.found);
        // A wrong answer has already been reported above; the offsets mean something only when a
        // match was both expected and found.
        if (found && c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
        if (found && c.kind == EKind::Regex) {
            // Pointers are compared, not contents: the engine must have run on the caller's own
            // units, without a copy.
            EXPECT_EQ(m.m_pLastText, c.text.data()) << "the searched text is recorded";
            EXPECT_EQ(m.m_nLastLen, c.text.size());
        }
        if (found && c.kind == EKind::LowerRegex) {
            EXPECT_EQ(m.m_pLastText, m.m_lowerRegex.data()) << "the lowered copy was searched";
        }
    }
}

// A text longer than the engine's window (lowered to 64 units): a bounded expression finds
// its match across the window's edge, as one search of the whole text does; one without a
// bound says it cannot search the text instead of answering "no match".
TEST(FastViewMatchInLine, ATextLongerThanTheEnginesWindowIsSlicedOrToldTooLong)
{
    std::u16string text(200, u'x');
    // Four units replace four, so the length stays 200. The match covers 62 to 65, and a window of
    // 64 units ends in the middle of it, between the two b's.
    text.replace(62, 4, u"abbc");
    struct CLongCase {
        const char* name;
        std::u16string pattern;
        int64_t from;
        bool found;
        int64_t start, length;
        bool tooLong;
    };
    // "ab{1,3}c" matches at most 5 units, so slices can overlap enough to hold any match, whereas
    // "ab+c" has no such limit. Starting at 63 is already past the only "a", so that row is a true
    // "no match" and not a text too long.
    const CLongCase cases[] = {
        {"bounded_across_the_edge", u"ab{1,3}c", 0, true, 62, 4, false},
        {"bounded_none_after", u"ab{1,3}c", 63, false, 0, 0, false},
        {"unbounded", u"ab+c", 0, false, 0, 0, true},
    };
    // Stays in force until the test ends, so every row is compiled and searched under the small
    // window.
    const ov::test::CRegexWindowGuard window(64);
    for (const CLongCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CRegex, CRegexDeleter> regex(
            NewRegexHost(ovExFindRegexOnigmo | Case, c.pattern.c_str(), nullptr, false));
        ASSERT_TRUE(regex);
        ov::CFastViewMatcher m;
        m.m_strFind = m.m_strPattern = c.pattern;
        m.m_nFlags = m.m_nEffFlags = Case;
        m.m_pRegex = regex.get();
        int64_t start = -1, length = -1;
        // Starts as the opposite of the expected value, so the check passes only if the call
        // writes the flag, for false as well as for true.
        bool tooLong = !c.tooLong;
        EXPECT_EQ(FastViewMatchInLine(m, text.data(), int64_t(text.size()), c.from, &start, &length, true, true,
                                      &tooLong),
                  c.found);
        EXPECT_EQ(tooLong, c.tooLong);
        if (c.found) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(length, c.length);
        }
    }
}

}  // namespace
