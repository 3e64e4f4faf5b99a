// The whole-word test of a match.

#include "core/search/whole_word.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs two families of whole-word checks over tables of short UTF-16 texts. In the first, a row's
// index and length become pointers into its own string, and FastViewIsWord and IsWholeWordMatch
// must both give the expected answer for the same arguments. In the second, IsWholeWordByType gets
// the two neighbours as separate pointers, so a row can hide a neighbour that the text does have.
struct CWordCase {
    const char* name;
    std::u16string text;
    size_t matchAt;
    size_t length;
    const char16_t* extra;
    bool expected;
};

TEST(FastViewIsWord, Table)
{
    // In "concat" the match at 3 has 'n' before it, so it is no word. An empty match counts as a
    // word even between two letters.
    const CWordCase cases[] = {
        {"end_of_concat", u"concat", 3, 3, nullptr, false},
        {"between_space_and_stop", u"a cat.", 2, 3, nullptr, true},
        {"followed_by_underscore", u"cat_", 0, 3, nullptr, false},
        {"dash_in_word_list", u"-cat", 1, 3, u"-", false},
        {"dash_not_in_list", u"-cat", 1, 3, nullptr, true},
        {"ideographic_space_before", u"\u3000cat", 1, 3, nullptr, true},
        {"ideographic_space_after", u"cat\u3000", 0, 3, nullptr, true},
        {"whole_text", u"cat", 0, 3, nullptr, true},
        {"non_ascii_neighbour", u"\u00e9cat", 1, 3, nullptr, false},
        {"empty_match", u"abc", 1, 0, nullptr, true},
        {"punctuation_match_inside_word", u"a.b", 1, 1, nullptr, true},
    };
    for (const CWordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* match = c.text.data() + c.matchAt;
        // At index 0 there is no unit to point at, so null stands for the start of the text.
        const char16_t* before = c.matchAt ? match - 1 : nullptr;
        EXPECT_EQ(ov::FastViewIsWord(match, before, int64_t(c.length), c.extra, c.text.data() + c.text.size()),
                  c.expected);
        EXPECT_EQ(IsWholeWordMatch(match, before, long(c.length), c.extra, c.text.data() + c.text.size()), c.expected);
    }
}

TEST(FastViewIsWord, NulNeighboursEndTheWord)
{
    // A plain array holds exactly these six units, so text + 6 is its end. The 'x' beyond the
    // second NUL must not matter.
    const char16_t text[] = {0, u'c', u'a', u't', 0, u'x'};
    EXPECT_TRUE(ov::FastViewIsWord(text + 1, text, 3, nullptr, text + 6));
}

}  // namespace

namespace {

// The find loops' test by word type: letters and digits are words; '_', punctuation,
// ideographs and kana are not; an edge (null neighbour) is always a boundary.
TEST(IsWholeWordByType, Table)
{
    struct CTypeCase {
        const char* name;
        std::u16string text;
        size_t matchAt, length;
        bool edgeBefore, edgeAfter, expected;
    };
    // In "a.cat" the match ".cat" passes although 'a' precedes it, because its own first unit is a
    // stop. The match ".c" fails because 'c' runs on into 'a'.
    const CTypeCase cases[] = {
        {"inside_concat", u"concat", 3, 3, false, false, false},
        {"before_letters", u"cats", 0, 3, false, false, false},
        {"between_space_and_stop", u"a cat.", 2, 3, false, false, true},
        {"followed_by_underscore", u"cat_", 0, 3, false, false, true},
        {"after_ideograph", u"\u4E2Dcat", 1, 3, false, false, true},
        {"after_kana", u"\u3042cat", 1, 3, false, false, true},
        {"accented_letters_are_words", u"\u00E9cat", 1, 3, false, false, false},
        {"edge_before_counts_as_boundary", u"concat", 3, 3, true, false, true},
        {"edge_after_counts_as_boundary", u"cats", 0, 3, false, true, true},
        {"match_starting_with_stop", u"a.cat", 1, 4, false, false, true},
        {"match_ending_inside_word", u"a.cat", 1, 2, false, false, false},
        {"empty_match", u"ab", 1, 0, false, false, true},
    };
    for (const CTypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* match = c.text.data() + c.matchAt;
        const char16_t* before = c.edgeBefore || c.matchAt == 0 ? nullptr : match - 1;
        const size_t end = c.matchAt + c.length;
        // For "a cat." the end is 2 + 3 = 5, below the size 6, so this points at the stop. For
        // "concat" it is 6 and gives null.
        const char16_t* after = c.edgeAfter || end >= c.text.size() ? nullptr : c.text.data() + end;
        EXPECT_EQ(ov::IsWholeWordByType(match, int64_t(c.length), before, after), c.expected);
    }
}

}  // namespace
