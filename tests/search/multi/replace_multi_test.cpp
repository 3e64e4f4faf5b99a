// The multi-item matcher of a batch replace: its rules as one table of small cases (list
// order, shortest item, the first of equal texts, word edges of a searched range that
// begins inside a word, expressions that see only the searched text, ranges that begin
// before the position), the length bounds and the list checks.

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/multi_items_impl.h"
#include "core/search/multi/replace_multi.h"
#include "core/search/num_range.h"

#include "tests/search/multi/multi_test_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using multi_test::CRegexFree;

// Statuses a case can expect besides 0 (a plain item matched) and 1 (nothing matched).
constexpr int R = FindMultiRegexHit, N = FindMultiNumRangeHit;

/// A plain item: its list (0 to 3), find text (lower-cased by the table for lists 1 and 3)
/// and replacement.
struct CPlain {
    // Also the index into `lists`. The cases use 2 and 3 for whole-word items, so 3 is whole word
    // and ignoring case at once.
    int list;
    const char16_t* find;
    const char16_t* replace;
};

// The rows of `Cases` fill this by position, so a field added or moved here shifts the values of
// every row.
struct CCase {
    const char* name;
    std::vector<CPlain> plain;
    /// Expressions; a leading '~' asks for whole words.
    std::vector<const char16_t*> patterns;
    std::vector<const char16_t*> ranges;
    /// The buffer; the searched text is buffer[skip, skip + len) (len -1: to the end).
    const char16_t* buffer;
    int32_t skip;
    // A value below the buffer's length leaves units behind the searched end: with buffer "abcd"
    // and len 3, `c$` has to match at 2 although a 'd' follows in memory.
    int32_t len;
    int32_t start;  // -1: the searched text's length
    /// Status, position, and the replacement of the plain item or the length of the other.
    int status;
    // Counted from the searched text, not from the buffer: `^b` on "abc" with skip 1 is expected
    // at 0.
    int32_t pos;
    // Compared only for status 0; the two fields after it only for R and N. Rows with another
    // status carry nullptr or 0 as filler.
    const char16_t* replacement;
    int32_t itemLen;
    // Index within the vector of the hit's own kind, `patterns` or `ranges`, which is why both are
    // handed over unsorted.
    int32_t itemIndex;
};


// Owner of all that the matcher reads through raw pointers. The records in `lists` point into
// `texts`, and `regexes` and `ranges` borrow from the two keep vectors, so the object has to
// outlive each search and each look at a found item.
struct CItems {
    std::vector<std::u16string> texts;
    std::vector<CReplaceSimple> lists[4];
    std::vector<std::unique_ptr<CRegex, CRegexFree>> keep;
    std::vector<CRegex*> regexes;
    std::vector<std::unique_ptr<CNumRange>> keepRanges;
    std::vector<CNumRange*> ranges;
};

/// The lists sorted as a batch keeps them (stable, so equal texts stay in table order).
void Build(const CCase& c, CItems& items)
{
    // Needed for the pointers stored below: a short string may keep its units inside the string
    // object, so a reallocation of `texts` would move them and leave earlier records dangling.
    items.texts.reserve(c.plain.size());
    for (const CPlain& p : c.plain) {
        items.texts.emplace_back(p.find);
        std::u16string& text = items.texts.back();
        // Lists 1 and 3 have the low bit set. Their texts are lowered before the sort further
        // down, so the order is that of the lowered units the matcher compares: "CAT" is sorted
        // and searched as "cat".
        if (p.list & 1)
            MakeLowerFast(text.data(), text.data(), long(text.size()));
        const std::u16string_view replace(p.replace);
        items.lists[p.list].push_back(
            CReplaceSimple{text.data(), p.replace, int32_t(text.size()), int32_t(replace.size())});
    }
    // `CompareItems` is a three-way comparison; `< 0` turns it into the strict order `stable_sort`
    // requires. An unstable sort could put "second" before "first" in the case FirstOfEqualTexts.
    for (auto& list : items.lists)
        std::stable_sort(list.begin(), list.end(), [](const CReplaceSimple& x, const CReplaceSimple& y) {
            return ov::multi::detail::CompareItems(x, y) < 0;
        });
    for (const char16_t* p : c.patterns) {
        // The mark is not part of the expression: it becomes the whole-word flag, and `p + 1`
        // skips it when compiling.
        const bool word = p[0] == u'~';
        uint32_t status = 0;
        CRegex* r = NewRegexItemHost(ovFindReplaceCase | (word ? ovFindReplaceOnlyWord : 0), word ? p + 1 : p, status);
        // A fatal assertion returns from the function it stands in, so `Build` must stay void and
        // deliver its result through `items`.
        ASSERT_NE(r, nullptr);
        // From here on `keep` frees the expression through `CRegexFree`; `regexes` holds the same
        // pointer without owning it.
        items.keep.emplace_back(r);
        items.regexes.push_back(r);
    }
    for (const char16_t* text : c.ranges) {
        auto r = std::make_unique<CNumRange>();
        ASSERT_NE(r->ParseStringChars(text, u'.', u',', 0), 0);
        // Has to come before the move in the next line, which leaves `r` null. The range object
        // itself stays where it is when the vector of owners grows.
        items.ranges.push_back(r.get());
        items.keepRanges.push_back(std::move(r));
    }
}

class ReplaceMultiEdgeTest : public testing::TestWithParam<CCase> {};

// Runs one row: builds the items, cuts the searched window out of the buffer and its lowered copy,
// calls the matcher and checks only the outputs that belong to the returned status.
TEST_P(ReplaceMultiEdgeTest, GivesTheMatchTheRulesSay)
{
    const CCase& c = GetParam();
    CItems items;
    Build(c, items);
    const std::u16string buffer = c.buffer;
    // The whole buffer is lowered and the same skip is then applied to both copies, so `text[i]`
    // and `lower[i]` always stand for the same position.
    const std::u16string lowered = [&] {
        std::u16string l = buffer;
        MakeLowerFast(l.data(), l.data(), long(l.size()));
        return l;
    }();
    // For "abc" with skip 1 and len -1 this gives 3 - 1 = 2, the text "bc".
    const int32_t n = c.len < 0 ? int32_t(buffer.size()) - c.skip : c.len;
    // The pointer may lie inside the buffer, so units before it are readable memory. That gives
    // LookBehindSeesNothingBefore its point: an 'a' stands right before the searched "bc", and
    // `(?<=a)b` still must not match.
    const char16_t* text = buffer.data() + c.skip;
    const char16_t* lower = lowered.data() + c.skip;
    const int32_t start = c.start < 0 ? n : c.start;
    // With no plain items this is INT32_MAX, and the matcher must still find expressions and
    // ranges.
    const int32_t shortest = MinReplaceItemLength(items.lists);
    const int32_t longest = MaxMultiItemLength(items.lists);
    // -7 is a position no search can return, so a matcher that writes to `pos` without a match is
    // noticed.
    CMultiMatchPos pos{-7, nullptr};
    CFindMultiSide side;
    const int status = ReplaceMultiNextRegexAt(start, text, lower, n, items.lists, pos, shortest, &items.regexes,
                                               side, &items.ranges);
    // Fatal, because the status decides which of the outputs below mean anything.
    ASSERT_EQ(status, c.status);
    if (status == 1) {
        EXPECT_EQ(pos.m_nPos, -7);  // untouched
    } else {
        EXPECT_EQ(pos.m_nPos, c.pos);
    }
    if (status == 0) {
        ASSERT_NE(pos.m_pItem, nullptr);
        EXPECT_EQ(std::u16string(pos.m_pItem->m_pszReplace, size_t(pos.m_pItem->m_nReplace)), c.replacement);
    } else if (status != 1) {
        // A hit of an expression or a range is reported through `side`; the item pointer has to be
        // null so that a caller cannot take it for a plain match.
        EXPECT_EQ(pos.m_pItem, nullptr);
        EXPECT_EQ(side.m_nLen, c.itemLen);
        EXPECT_EQ(side.m_nItem, c.itemIndex);
    }
    // With plain items alone the plain matcher gives the same.
    if (c.patterns.empty() && c.ranges.empty()) {
        // Starts from the same marker values, so the comparison also holds when nothing is found
        // and both stay untouched. The item pointers are compared, not the texts: both matchers
        // must choose the very same record.
        CMultiMatchPos plain{-7, nullptr};
        EXPECT_EQ(ReplaceMultiNextAt(start, text, lower, n, items.lists, plain, shortest, longest), status);
        EXPECT_EQ(plain.m_nPos, pos.m_nPos);
        EXPECT_EQ(plain.m_pItem, pos.m_pItem);
    }
}

// Two rows traced. RangeNotInsideANumber starts at 1 in "123 45": 23 would lie in [10,99] but is
// the tail of 123, so the hit is 45 at 4 with length 2. WholeWordExpressionFailsThenMatchesLater
// searches "abb bb" for `b+`: the run at 1 follows an 'a' and fails as a word, so the hit is the
// run at 4 with length 2. StartPastTheLastFit leaves one unit for an item of two.
const CCase Cases[] = {
    {"NothingToFind", {}, {}, {}, u"abc 12", 0, -1, 0, 1, 0, nullptr, 0, 0},
    {"ShortestItemFirst", {{0, u"ab", u"1"}, {0, u"abc", u"2"}}, {}, {}, u"abcd", 0, -1, 0, 0, 0, u"1", 0, 0},
    {"MatchCaseListBeforeIgnoreCase", {{1, u"ab", u"low"}, {0, u"Ab", u"case"}}, {}, {}, u"Ab", 0, -1, 0, 0, 0,
     u"case", 0, 0},
    {"ListOrderBeforeLength", {{0, u"Abc", u"long"}, {1, u"ab", u"short"}}, {}, {}, u"Abc", 0, -1, 0, 0, 0, u"long", 0,
     0},
    {"FirstOfEqualTexts", {{0, u"ab", u"first"}, {0, u"ab", u"second"}}, {}, {}, u"xab", 0, -1, 0, 0, 1, u"first", 0,
     0},
    {"PlainBeforeExpressionAtOnePosition", {{0, u"ab", u"p"}}, {u"a."}, {}, u"zab", 0, -1, 0, 0, 1, u"p", 0, 0},
    {"ExpressionAtAnEarlierPosition", {{0, u"ab", u"p"}}, {u"z"}, {}, u"zab", 0, -1, 0, R, 0, nullptr, 1, 0},
    {"WholeWordAtAStartInsideAWord", {{2, u"cd", u"w"}}, {}, {}, u"abcd", 2, -1, 0, 0, 0, u"w", 0, 0},
    {"WholeWordNeedsAWordEnd", {{2, u"ab", u"w"}}, {}, {}, u"abc", 0, -1, 0, 1, 0, nullptr, 0, 0},
    {"WholeWordLongerItemAfterAFailedEnd", {{2, u"ab", u"short"}, {2, u"abc", u"long"}}, {}, {}, u"abc", 0, -1, 0, 0,
     0, u"long", 0, 0},
    {"WholeWordIgnoreCaseEndOnTheLoweredText", {{3, u"CAT", u"w"}}, {}, {}, u"a Cat.", 0, -1, 0, 0, 2, u"w", 0, 0},
    {"WholeWordNeedsAWordStart", {{2, u"cat", u"w"}}, {}, {}, u"concatenate", 0, -1, 0, 1, 0, nullptr, 0, 0},
    {"LowLineEndsAWord", {{2, u"cat", u"w"}}, {}, {}, u"cat_x", 0, -1, 0, 0, 0, u"w", 0, 0},
    {"EmptyMatchAtTheStart", {{0, u"zz", u"p"}}, {u"x*"}, {}, u"abc", 0, -1, 2, R, 2, nullptr, 0, 0},
    {"EndAnchorAtTheTextEnd", {}, {u"$"}, {}, u"abc", 0, -1, 0, R, 3, nullptr, 0, 0},
    {"EndAnchorAtTheSearchedEnd", {}, {u"c$"}, {}, u"abcd", 0, 3, 0, R, 2, nullptr, 1, 0},
    {"StartAnchorAtTheSearchedStart", {}, {u"^b"}, {}, u"abc", 1, -1, 0, R, 0, nullptr, 1, 0},
    {"LookBehindSeesNothingBefore", {}, {u"(?<=a)b"}, {}, u"abc", 1, -1, 0, 1, 0, nullptr, 0, 0},
    {"WordAssertionAtTheSearchedStart", {}, {u"\\bb"}, {}, u"abc", 1, -1, 0, R, 0, nullptr, 1, 0},
    {"WholeWordExpressionFailsThenMatchesLater", {}, {u"~b+"}, {}, u"abb bb", 0, -1, 0, R, 4, nullptr, 2, 0},
    {"WholeWordExpressionEmptyMatchNeedsNoTest", {}, {u"~x*"}, {}, u"ab", 0, -1, 1, R, 1, nullptr, 0, 0},
    {"ExpressionsInIndexOrder", {}, {u"q", u"b+", u"b"}, {}, u"abb", 0, -1, 0, R, 1, nullptr, 2, 1},
    {"RangeNotInsideANumber", {}, {}, {u"[10,99]"}, u"123 45", 0, -1, 1, N, 4, nullptr, 2, 0},
    {"RangeBeforeExpression", {}, {u"\\d+"}, {u"[10,99]"}, u"x42", 0, -1, 0, N, 1, nullptr, 2, 0},
    {"RangeOutOfBoundsLeavesTheExpression", {}, {u"\\d+"}, {u"[10,99]"}, u"x420", 0, -1, 0, R, 1, nullptr, 3, 0},
    {"IPv4Range", {}, {}, {u"10.0.0.0/8"}, u"at 10.1.2.3 x", 0, -1, 0, N, 3, nullptr, 8, 0},
    {"DateRange", {}, {}, {u"[2020/01/01,2020/12/31 \"yyyy/MM/dd\"]"}, u"on 2020/05/01", 0, -1, 0, N, 3, nullptr, 10,
     0},
    {"NoRangeAtTheTextEnd", {}, {}, {u"[0,9]"}, u"5", 0, -1, 1, 1, 0, nullptr, 0, 0},
    {"StartPastTheLastFit", {{0, u"ab", u"p"}}, {}, {}, u"abab", 0, -1, 3, 1, 0, nullptr, 0, 0},
    {"ExpressionAfterALoneSurrogate", {}, {u"bc"}, {}, u"x\xD801" u"bc", 0, -1, 0, R, 2, nullptr, 2, 0},
    {"SurrogatePairItem", {{0, u"\U0001F600", u"e"}}, {}, {}, u"a\U0001F600b", 0, -1, 0, 0, 1, u"e", 0, 0},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Rules, ReplaceMultiEdgeTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<CCase>& info) { return std::string(info.param.name); });

TEST(ReplaceMultiTest, ManyExpressionsKeepTheirOrder)
{
    // More expressions than the matcher keeps search results for: the later ones are
    // tried at every position, the order stays that of the vector.
    std::vector<std::unique_ptr<CRegex, CRegexFree>> keep;
    std::vector<CRegex*> regexes;
    for (int i = 0; i < 40; ++i) {
        // Index 37 is `c+`, 38 is `b`, and the others are 'q' with the last digit of the index, so
        // `q5` occurs at 5, 15, 25 and 35.
        const std::u16string pattern = i == 37 ? u"c+" : i == 38 ? u"b" : u"q" + std::u16string(1, char16_t(u'0' + i % 10));
        uint32_t status = 0;
        keep.emplace_back(NewRegexItemHost(ovFindReplaceCase, pattern.c_str(), status));
        regexes.push_back(keep.back().get());
    }
    // Left empty, so that only expressions can match; INT32_MAX is the matching shortest length.
    std::vector<CReplaceSimple> lists[4];
    const std::u16string text = u"aabcc q5";
    CMultiMatchPos pos;
    CFindMultiSide side;
    // The text has no capitals and serves as its own lowered copy. In "aabcc q5" the `b` at 2 wins
    // over `c+` at 3 although its index is higher: position counts before index.
    EXPECT_EQ(ReplaceMultiNextRegexAt(0, text.data(), text.data(), int32_t(text.size()), lists, pos, INT32_MAX,
                                      &regexes, side, nullptr),
              R);
    EXPECT_EQ(pos.m_nPos, 2);
    EXPECT_EQ(side.m_nItem, 38);
    // From 3 the `b` is already behind, and `c+` takes both units at 3 and 4.
    EXPECT_EQ(ReplaceMultiNextRegexAt(3, text.data(), text.data(), int32_t(text.size()), lists, pos, INT32_MAX,
                                      &regexes, side, nullptr),
              R);
    EXPECT_EQ(pos.m_nPos, 3);
    EXPECT_EQ(side.m_nItem, 37);
    EXPECT_EQ(side.m_nLen, 2);
    // Four equal expressions match `q5` at 6; the lowest index, 5, must be reported.
    EXPECT_EQ(ReplaceMultiNextRegexAt(5, text.data(), text.data(), int32_t(text.size()), lists, pos, INT32_MAX,
                                      &regexes, side, nullptr),
              R);
    EXPECT_EQ(pos.m_nPos, 6);
    EXPECT_EQ(side.m_nItem, 5);
}

TEST(ReplaceMultiTest, LengthBoundsOfEmptyAndFilledLists)
{
    std::vector<CReplaceSimple> lists[4];
    // The neutral values of a minimum and a maximum. The searches below get them as they are and
    // must report no match.
    EXPECT_EQ(MinReplaceItemLength(lists), INT32_MAX);
    EXPECT_EQ(MaxMultiItemLength(lists), 0);
    CMultiMatchPos pos;
    EXPECT_EQ(ReplaceMultiNextAt(0, u"abc", u"abc", 3, lists, pos, INT32_MAX, 0), 1);
    CFindMultiSide side;
    // Null vectors of expressions and ranges are accepted and mean that there are none.
    EXPECT_EQ(ReplaceMultiNextRegexAt(0, u"abc", u"abc", 3, lists, pos, INT32_MAX, nullptr, side, nullptr), 1);
    // Lengths 2 and 4, 1, and 3, with list 0 left empty: the bounds are taken over all four lists,
    // giving 1 and 4.
    lists[1] = {{u"ab", u"", 2, 0}, {u"abcd", u"", 4, 0}};
    lists[2] = {{u"a", u"", 1, 0}};
    lists[3] = {{u"xyz", u"", 3, 0}};
    EXPECT_EQ(MinReplaceItemLength(lists), 1);
    EXPECT_EQ(MaxMultiItemLength(lists), 4);
}

TEST(ReplaceMultiTest, ListChecksRefuseWhatTheSearchesCannotFind)
{
    const char16_t *a = u"a", *b = u"b", *ab = u"ab";
    struct CList {
        const char* name;
        std::vector<CReplaceSimple> items;
        bool ok;
    };
    // The accepted order is by length, then by units, so "b" stands before "ab". Repeat is refused
    // though the replacements differ, while several empty items pass at the front. In
    // UnitsCompareUnsigned 0xFFFF follows 0x00FF; read as a signed 16-bit number it would be -1
    // and come first.
    const CList cases[] = {
        {"Sorted", {{a, a, 1, 1}, {b, b, 1, 1}, {ab, ab, 2, 2}}, true},
        {"EmptyItemsAtTheFront", {{a, a, 0, 0}, {a, a, 0, 0}, {b, b, 1, 1}}, true},
        {"OutOfOrder", {{b, b, 1, 1}, {a, a, 1, 1}}, false},
        {"LongerFirst", {{ab, ab, 2, 2}, {b, b, 1, 1}}, false},
        {"Repeat", {{a, a, 1, 1}, {a, b, 1, 1}}, false},
        {"EmptyAfterOthers", {{a, a, 1, 1}, {b, b, 0, 0}}, false},
        {"NegativeLength", {{a, a, -1, 0}}, false},
        {"NoText", {{nullptr, a, 1, 1}}, false},
        {"UnitsCompareUnsigned", {{u"\u00FF", a, 1, 1}, {u"\uFFFF", a, 1, 1}}, true},
    };
    for (const CList& c : cases) {
        // The other three lists stay empty, so each list is shown to be checked by itself and by
        // the same rule.
        for (int list = 0; list < 4; ++list) {
            std::vector<CReplaceSimple> lists[4];
            lists[list] = c.items;
            EXPECT_EQ(MultiListsKeepOrder(lists), c.ok) << c.name << " in list " << list;
        }
    }
}

TEST(ReplaceMultiTest, ANextCallFromAfterAMatchFindsTheNextOne)
{
    // The kernels step so: each call starts after the previous match.
    std::vector<CReplaceSimple> lists[4];
    // Must be in sorted order, and the lengths 1 and 2 are the bounds passed to the call below.
    lists[0] = {{u"a", u"1", 1, 1}, {u"bc", u"2", 2, 1}};
    const std::u16string text = u"abcxabca";
    std::vector<int32_t> seen;
    CMultiMatchPos pos;
    for (int32_t start = 0;
         ReplaceMultiNextAt(start, text.data(), text.data(), int32_t(text.size()), lists, pos, 1, 2) == 0;) {
        seen.push_back(pos.m_nPos);
        // Adds the length of the found item, which is at least 1, so the loop always advances:
        // "bc" at 1 continues at 3. After the 'a' at 7 the start is 8, the text's length, and the
        // search returns 1.
        start = pos.m_nPos + pos.m_pItem->m_nFind;
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 4, 5, 7}));
}

}  // namespace
