// Many plain strings in one pass over a line: the rules as a table of small cases, the list
// builder, and every line scanner against a naive reference that tries every item at every
// column in the scanners' order, on seeded item sets and lines.

#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/find_simple.h"

#include "tests/search/multi/multi_test_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ov::test::UnitEscaped;
using multi_test::Lower;

using ov::multi::CFindSimpleBatch;
using ov::multi::CFindSimpleItem;

// Status 0 is a hit and the default 1 a miss. Plain hits report no item number, so column and
// length are the whole answer.
struct CResult {
    int status = 1;
    int32_t col = 0, len = 0;
    bool operator==(const CResult& o) const
    {
        // Two misses with the same status are equal whatever their positions hold, because a
        // scanner's out structure says nothing useful after a miss.
        return status == o.status && (status != 0 || (col == o.col && len == o.len));
    }
};


// Calls the general forward scanner with the limits taken from the batch itself. The shortest and
// longest lengths must come from the same lists that are searched.
CResult Next(const CFindSimpleBatch& b, const std::u16string& line, int32_t start)
{
    // The lowered copy has to keep the line's length, since a single length and a single column
    // serve both texts.
    const std::u16string lower = Lower(line);
    CFindMultiPair pair;
    CResult r;
    r.status = FindMultiNextAt(start, line.data(), lower.data(), int32_t(line.size()), b.m_aLists, pair,
                               MinMultiItemLength(b.m_aLists), MaxMultiItemLength(b.m_aLists));
    r.col = pair.m_nCol;
    r.len = pair.m_nLen;
    return r;
}

// The mirror of Next: here start is the highest column at which a match may end, so 3 on "abab"
// allows the "ab" ending at 2 but not the one ending at 4.
CResult Prev(const CFindSimpleBatch& b, const std::u16string& line, int32_t start)
{
    const std::u16string lower = Lower(line);
    CFindMultiPair pair;
    CResult r;
    r.status = FindMultiPrevAt(start, line.data(), lower.data(), int32_t(line.size()), b.m_aLists, pair,
                               MinMultiItemLength(b.m_aLists), MaxMultiItemLength(b.m_aLists));
    r.col = pair.m_nCol;
    r.len = pair.m_nLen;
    return r;
}

struct CEdgeCase {
    const char* name;
    std::vector<CFindSimpleItem> items;
    std::u16string line;
    bool forward;
    // The replacement is made in the test body, so the scanners themselves get the real length.
    int32_t start;  // -1: the line's length
    CResult want;
};

// These three helpers fix the two flags after the text, match case and whole word, so that table
// rows stay short. Case fills list 0, NoCase list 1 and Word list 2; an item that ignores case and
// wants whole words is written out in full where needed.
CFindSimpleItem Case(const char16_t* s)
{
    return CFindSimpleItem{s, true, false};
}
CFindSimpleItem NoCase(const char16_t* s)
{
    return CFindSimpleItem{s, false, false};
}
CFindSimpleItem Word(const char16_t* s)
{
    return CFindSimpleItem{s, true, true};
}

class FindSimpleEdgeTest : public testing::TestWithParam<CEdgeCase> {};

TEST_P(FindSimpleEdgeTest, GivesTheMatchTheRulesSay)
{
    const CEdgeCase& c = GetParam();
    CFindSimpleBatch batch;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(c.items, batch));
    const int32_t start = c.start < 0 ? int32_t(c.line.size()) : c.start;
    const CResult got = c.forward ? Next(batch, c.line, start) : Prev(batch, c.line, start);
    EXPECT_EQ(got.status, c.want.status);
    // Column and length are compared only for an expected hit; a miss leaves them without meaning.
    if (c.want.status == 0) {
        EXPECT_EQ(got.col, c.want.col);
        EXPECT_EQ(got.len, c.want.len);
    }
}

const CResult None{1, 0, 0};

// Expected values read status, column, length. For the word "foo" in "foobar foo", column 0 fails
// because 'b' follows, so the hit is at 7. With "abab" and start 3 the item "ab" would need column
// 4 to exist, as its last fitting start is 2. For the item of 'a' and a lone high half, the match
// at 0 would end at 2, inside a pair, so the one at 4 with length 2 is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindSimpleEdgeTest,
    testing::Values(
        CEdgeCase{"ShortestAtOneColumn", {Case(u"ab"), Case(u"abc")}, u"xabcx", true, 0, {0, 1, 2}},
        CEdgeCase{"LeftmostStartWins", {Case(u"bc"), Case(u"abc")}, u"abc", true, 0, {0, 0, 3}},
        CEdgeCase{"CaseListFirstAtAColumn", {Case(u"ABC"), NoCase(u"a")}, u"ABC", true, 0, {0, 0, 3}},
        CEdgeCase{"IgnoreCase", {NoCase(u"abc")}, u"xABCx", true, 0, {0, 1, 3}},
        CEdgeCase{"IgnoreCaseItemIsLowered", {NoCase(u"AbC")}, u"xaBcx", true, 0, {0, 1, 3}},
        CEdgeCase{"WholeWordEndTest", {Word(u"foo")}, u"foobar foo", true, 0, {0, 7, 3}},
        CEdgeCase{"LowLineIsNoWordChar", {Word(u"foo")}, u"foo_bar", true, 0, {0, 0, 3}},
        CEdgeCase{"WholeWordStartTest", {Word(u"foo")}, u"xfoo", true, 0, None},
        CEdgeCase{"WholeWordNonWordStart", {Word(u"-foo")}, u"x-foo", true, 0, {0, 1, 4}},
        CEdgeCase{"WholeWordNonWordEnd", {Word(u"foo-")}, u"foo-x", true, 0, {0, 0, 4}},
        CEdgeCase{"WholeWordLongerItemAtSameColumn", {Word(u"foo"), Word(u"foobar")}, u"foobar", true, 0,
                  {0, 0, 6}},
        CEdgeCase{"PlainBeforeWholeWord", {Word(u"ab"), Case(u"abc")}, u"abc ab", true, 0, {0, 0, 3}},
        CEdgeCase{"ForwardFromAColumn", {Case(u"ab")}, u"abab", true, 1, {0, 2, 2}},
        CEdgeCase{"BackwardFromAColumn", {Case(u"ab")}, u"abab", false, 3, {0, 0, 2}},
        CEdgeCase{"BackwardRightmostEnd", {Case(u"a"), Case(u"ab")}, u"xab", false, 3, {0, 1, 2}},
        CEdgeCase{"BackwardShortestAtOneEnd", {Case(u"c"), Case(u"abc")}, u"abc", false, 3, {0, 2, 1}},
        CEdgeCase{"WholeWordNotInsideAWord", {Word(u"cat")}, u"concatenate", true, 0, None},
        CEdgeCase{"WholeWordBetweenSpaceAndStop", {Word(u"cat")}, u"a cat.", true, 0, {0, 2, 3}},
        CEdgeCase{"WholeWordHyphenAfterALetter", {Word(u"-x")}, u"a-x", true, 0, {0, 1, 2}},
        CEdgeCase{"BackwardWholeWordAtLineEnd", {Word(u"foo")}, u"x foo", false, 5, {0, 2, 3}},
        CEdgeCase{"BackwardWholeWordStartTest", {Word(u"foo")}, u"xfoo", false, -1, None},
        CEdgeCase{"LineShorterThanShortest", {Case(u"abcd")}, u"abc", true, 0, None},
        CEdgeCase{"ForwardStartPastLastFit", {Case(u"ab")}, u"abab", true, 3, None},
        CEdgeCase{"BackwardStartBeforeShortest", {Case(u"ab")}, u"abab", false, 1, None},
        CEdgeCase{"SurrogatePairItem", {Case(u"\U0001F600")}, u"a\U0001F600b", true, 0, {0, 1, 2}},
        CEdgeCase{"IgnoreCaseDeseret", {NoCase(u"\U00010400")}, u"x\U00010400", true, 0, {0, 1, 2}},
        // No match begins or ends between the halves of a pair; a longer item may still match.
        CEdgeCase{"LoneLowHalfNotInsideAPair", {Case(u"\xDC00")}, u"\U00010400\xDC00", true, 0, {0, 2, 1}},
        CEdgeCase{"LoneHighHalfNotEndingInsideAPair", {Case(u"a\xD801")}, u"a\U00010400 a\xD801", true, 0,
                  {0, 4, 2}},
        CEdgeCase{"LongerItemWhereAShorterSplitsAPair", {Case(u"a\xD801"), Case(u"a\U00010400")}, u"a\U00010400",
                  true, 0, {0, 0, 3}},
        CEdgeCase{"BackwardNotEndingInsideAPair", {Case(u"\xD801")}, u"\xD801\U00010400", false, -1, {0, 0, 1}},
        CEdgeCase{"BackwardNotBeginningInsideAPair", {Case(u"\xDC00")}, u"\xDC00\U00010400", false, -1, {0, 0, 1}},
        CEdgeCase{"EmptyItemsLeftOut", {Case(u""), Case(u"b")}, u"ab", true, 0, {0, 1, 1}},
        CEdgeCase{"NoItems", {}, u"ab", true, 0, None}),
    [](const testing::TestParamInfo<CEdgeCase>& info) { return std::string(info.param.name); });

// Covers what the builder promises the scanners: each list sorted by length first and by unit
// value second, without repeats, and ignore-case items stored lowered.
TEST(FindSimpleBatchTest, SortsByLengthThenUnitsAndDropsRepeats)
{
    CFindSimpleBatch batch;
    ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(
        {Case(u"bb"), Case(u"a"), Case(u"\uFFFF"), Case(u"ab"), Case(u"bb"), NoCase(u"X"), NoCase(u"x"),
         CFindSimpleItem{u"W", false, true}, Word(u"w")},
        batch));
    std::vector<std::u16string> list0;
    for (const CFindSimple& e : batch.m_aLists[0])
        list0.emplace_back(e.m_pszFind, size_t(e.m_nFind));
    // The repeated "bb" is gone. U+FFFF comes before "ab" because length outranks unit value, and
    // after "a" because units compare as unsigned numbers.
    EXPECT_EQ(list0, (std::vector<std::u16string>{u"a", u"\uFFFF", u"ab", u"bb"}));
    // "X" and "x" become one entry, so lowering takes place before repeats are dropped.
    ASSERT_EQ(batch.m_aLists[1].size(), 1u);
    EXPECT_EQ(batch.m_aLists[1][0].m_pszFind[0], u'x');
    // The two 'w' items stay apart: one matches case and goes to list 2, the other ignores case
    // and goes to list 3. Repeats are dropped within a list, not across lists.
    ASSERT_EQ(batch.m_aLists[2].size(), 1u);
    EXPECT_EQ(batch.m_aLists[2][0].m_pszFind[0], u'w');
    ASSERT_EQ(batch.m_aLists[3].size(), 1u);
    EXPECT_EQ(batch.m_aLists[3][0].m_pszFind[0], u'w');
    // The lengths are taken over the four lists together: 1 from the single letters, 2 from "ab"
    // and "bb".
    EXPECT_EQ(MinMultiItemLength(batch.m_aLists), 1);
    EXPECT_EQ(MaxMultiItemLength(batch.m_aLists), 2);
    CFindSimpleBatch empty;
    // For empty lists the limits are the neutral values of a minimum and a maximum. A shortest
    // length of INT32_MAX is more than a line can hold, so a scan with no items has no column to
    // try.
    EXPECT_EQ(MinMultiItemLength(empty.m_aLists), INT32_MAX);
    EXPECT_EQ(MaxMultiItemLength(empty.m_aLists), 0);
}

TEST(FindSimpleMatchersTest, LeadingEmptyEntriesAreSkipped)
{
    // The entries built from these strings only point into them, so both must outlive the list.
    const std::u16string b = u"b", line = u"ab";
    // Lists that break the no-empty rule at their front are still searched correctly.
    const std::vector<CFindSimple> list = {{b.data(), 0}, {b.data(), 0}, {b.data(), 1}};
    CFindItemMatch m;
    // The matchers take the position, the text's beginning and end, and the list as a pair of
    // pointers. They return 0 for a match and 1 for none.
    EXPECT_EQ(MatchFindItemsForward(line.data() + 1, line.data(), line.data() + 2, list.data(),
                                    list.data() + list.size(), m),
              0);
    EXPECT_EQ(m.m_p, line.data() + 1);
    EXPECT_EQ(m.m_nLen, 1);
    // Going backward the position is the end of the candidate, one past its last unit, so the 'b'
    // at column 1 is tried from column 2.
    EXPECT_EQ(MatchFindItemsBackward(line.data() + 2, line.data(), line.data() + 2, list.data(),
                                     list.data() + list.size(), m),
              0);
    // The single-length forms treat a list whose first entry has no length as matching nothing.
    EXPECT_EQ(MatchFindItemsForwardWholeWordFixed(line.data() + 1, line.data(), line.data() + 2, list.data(),
                                                  list.data() + list.size(), m),
              1);
    EXPECT_EQ(MatchFindItemsBackwardWholeWordFixed(line.data() + 2, line.data(), line.data() + 2, list.data(),
                                                   list.data() + list.size(), m),
              1);
}

TEST(FindSimpleMatchersTest, ItemsLongerThanTheRestOfTheTextAreNeverCompared)
{
    // The item is longer than what is left; its units lie beyond the text, so a compare
    // would read past the end.
    const std::u16string item = u"abcdefgh", text = u"abc";
    // The list claims 8 units while the text has 3. The item begins with the same units as the
    // text, so a first-unit check alone would not rule it out at column 0.
    const std::vector<CFindSimple> list = {{item.data(), 8}};
    CFindItemMatch m;
    // Runs through both ends: at p = 3 nothing is left for the forward matcher, at p = 0 nothing
    // lies before the backward one.
    for (int32_t p = 0; p <= 3; ++p) {
        EXPECT_EQ(MatchFindItemsForward(text.data() + p, text.data(), text.data() + 3, list.data(),
                                        list.data() + 1, m),
                  1);
        EXPECT_EQ(MatchFindItemsBackwardWholeWord(text.data() + p, text.data(), text.data() + 3, list.data(),
                                                  list.data() + 1, m),
                  1);
    }
}

// ---- The naive reference -------------------------------------------------------------------

bool WordChar(char16_t c)
{
    // Zero in the table means word character. By this table '_' is not one, which is why the word
    // "foo" is found in "foo_bar".
    return g_abBasicWordType[c] == 0;
}

// True at the line's beginning or when either unit around s is no word character. It reads t[s],
// so s must be below the length; the callers ensure this because the item matched there is not
// empty.
bool StartOk(const std::u16string& t, size_t s)
{
    return s == 0 || !WordChar(t[s - 1]) || !WordChar(t[s]);
}
bool EndOk(const std::u16string& t, size_t e)
{
    // Reads t[e - 1], so e must be at least 1. This holds in both scans: backward stops at 1, and
    // forward adds a non-empty item to the start.
    return e == t.size() || !WordChar(t[e]) || !WordChar(t[e - 1]);
}

/// The entries of one list as strings, in list order (length, then units).
std::vector<std::u16string> Entries(const std::vector<CFindSimple>& list)
{
    // Copies each entry by its stored length, without relying on a terminator, so the reference
    // works on strings of its own.
    std::vector<std::u16string> out;
    for (const CFindSimple& e : list)
        out.emplace_back(e.m_pszFind, size_t(e.m_nFind));
    return out;
}

// Tries each start column from left to right, the four lists in order at each column, and the
// entries in list order. The first fit is returned, which gives the leftmost start, then the list
// order, then the shortest item. There is no test for split surrogate pairs: the generated items
// hold whole pairs only, so a match cannot begin or end inside one.
CResult NaiveNext(const std::vector<std::u16string> lists[4], const std::u16string& line, int32_t start)
{
    const std::u16string lower = Lower(line);
    // A negative start counts as 0. The line's end is not tried, since items are not empty.
    for (size_t s = size_t(std::max(start, 0)); s < line.size(); ++s) {
        for (int i = 0; i < 4; ++i) {
            // The edge at the fixed column is the same for the whole list, so one test on the line
            // can skip all of its entries.
            if (i >= 2 && !StartOk(line, s))
                continue;
            // Lists 1 and 3 hold lowered items and are compared with the lowered line, lists 0 and
            // 2 with the line as it stands.
            const std::u16string& t = (i & 1) ? lower : line;
            for (const std::u16string& e : lists[i]) {
                if (s + e.size() > t.size() || t.compare(s, e.size(), e) != 0)
                    continue;
                // Failing the far edge rejects this entry only. With the words "foo" and "foobar"
                // on "foobar", the first fails at 'b' and the second is then found at the same
                // column.
                if (i >= 2 && !EndOk(t, s + e.size()))
                    continue;
                return CResult{0, int32_t(s), int32_t(e.size())};
            }
        }
    }
    return CResult{};
}

// The same order as NaiveNext, but by end column from right to left. At one end the shortest item
// of a list is met first, so for "c" and "abc" on "abc" the answer is column 2, length 1.
CResult NaivePrev(const std::vector<std::u16string> lists[4], const std::u16string& line, int32_t start)
{
    const std::u16string lower = Lower(line);
    // The counter is signed and stops at 1. A start beyond the line is cut to its length.
    for (int64_t e = std::min<int64_t>(start, int64_t(line.size())); e >= 1; --e) {
        for (int i = 0; i < 4; ++i) {
            if (i >= 2 && !EndOk(line, size_t(e)))
                continue;
            const std::u16string& t = (i & 1) ? lower : line;
            for (const std::u16string& item : lists[i]) {
                // This must come before the subtraction below, which is unsigned and would wrap
                // for an item longer than e.
                if (int64_t(item.size()) > e)
                    continue;
                const size_t s = size_t(e) - item.size();
                if (t.compare(s, item.size(), item) != 0)
                    continue;
                if (i >= 2 && !StartOk(t, s))
                    continue;
                return CResult{0, int32_t(s), int32_t(item.size())};
            }
        }
    }
    return CResult{};
}

// ---- Seeded item sets and lines -----------------------------------------------------------

const std::u16string Tokens[] = {u"a", u"b", u"A", u"B", u"c", u"-", u" ", u"_", u"\u00E9", u"\u00C9",
                                 u"\U0001F600", u"\U00010428", u"\U00010400", u"\u4E2D", u"1", u"ab"};

/// Which lists a shape fills: a bit per list; fixed: every item of one token count.
struct CShape {
    const char* name;
    // Bit i stands for list i: 5 is lists 0 and 2, the two that match case, and 15 is all four.
    unsigned lists;
    bool fixed;
};

// The names are more than labels: the model test derives its random seed from them, so renaming a
// shape changes its data.
const CShape Shapes[] = {
    {"All", 15, false},        {"AllFixed", 15, true},    {"Exact", 5, false},     {"ExactFixed", 5, true},
    {"CaseOnly", 1, false},    {"CaseOnlyFixed", 1, true}, {"NoCaseOnly", 2, false}, {"NoCaseOnlyFixed", 2, true},
    {"WordOnly", 4, false},    {"WordOnlyFixed", 4, true}, {"NoCaseWordOnly", 8, false},
    {"NoCaseWordFixed", 8, true},
};

// Both generators draw from the one random engine, so the data depend on the seed and on the order
// of the calls. Line needs the items from an earlier Items call.
class CGenerator {
public:
    explicit CGenerator(uint32_t seed) : m_rng(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    /// An item of one unit length class (fixed) or of 1 to 4 tokens; often an extension of
    /// an earlier item, so that items share prefixes.
    std::vector<CFindSimpleItem> Items(const CShape& shape)
    {
        std::vector<CFindSimpleItem> items;
        // In about a quarter of the rounds the upper limit is 200 items, otherwise 12, so both
        // small and large lists occur. There is at least one item, which Line relies on when it
        // picks one.
        const int count = Int(1, Int(0, 3) == 0 ? 200 : 12);
        // Fixed shapes use single-unit tokens of one length in units.
        const int fixedUnits = Int(1, 3);
        // Turns the bits into list numbers to draw from; shape 5 gives {0, 2}.
        std::vector<int> allowed;
        for (int i = 0; i < 4; ++i)
            if (shape.lists & (1u << i))
                allowed.push_back(i);
        for (int k = 0; k < count; ++k) {
            std::u16string text;
            if (shape.fixed) {
                // The first ten tokens are one unit each, so the loop ends at exactly fixedUnits.
                // A token with a surrogate pair among them would be cut in half by substr.
                while (int(text.size()) < fixedUnits)
                    text += Tokens[size_t(Int(0, 9))].substr(0, 1);
            } else if (!items.empty() && Int(0, 2) == 0) {
                // The item picked may itself be an extension, so chains of shared prefixes can
                // build up over many items.
                text = items[size_t(Int(0, int(items.size()) - 1))].m_strFind + Tokens[size_t(Int(0, 15))];
            } else {
                for (int t = Int(1, 3); t > 0; --t)
                    text += Tokens[size_t(Int(0, 15))];
            }
            // The list number is turned back into flags: an even number matches case, and 2 or 3
            // asks for whole words. List 2 thus becomes a case-sensitive whole word.
            const int list = allowed[size_t(Int(0, int(allowed.size()) - 1))];
            items.push_back(CFindSimpleItem{text, (list & 1) == 0, (list & 2) != 0});
        }
        return items;
    }

    /// A line of tokens with some item texts (case sometimes flipped) put in.
    std::u16string Line(const std::vector<CFindSimpleItem>& items)
    {
        std::u16string line;
        for (int k = Int(0, 14); k > 0; --k) {
            // About a quarter of the pieces are item texts. Without them long items would hardly
            // ever occur in a random line.
            if (Int(0, 3) == 0) {
                std::u16string text = items[size_t(Int(0, int(items.size()) - 1))].m_strFind;
                // Half of the inserted texts get their ASCII letters raised, 'a' to 'A' by
                // subtracting 32. This gives hits for ignore-case lists and near misses for those
                // that match case.
                if (Int(0, 1) == 0)
                    for (char16_t& c : text)
                        if (c >= u'a' && c <= u'z')
                            c = char16_t(c - 32);
                line += text;
            } else {
                line += Tokens[size_t(Int(0, 15))];
            }
        }
        return line;
    }

private:
    std::mt19937 m_rng;
};

using PFN_NEXT_LOWER = int (*)(int32_t, const char16_t*, const char16_t*, int32_t, const std::vector<CFindSimple>*,
                               CFindMultiPair&, int32_t);

// Describes one specialised scanner and the batches it can take. The lowered scanners are called
// through fn; the two exact ones have a different signature, so fn is null and the test calls them
// by name.
struct CRoute {
    const char* name;
    bool forward;
    PFN_NEXT_LOWER fn;  // null: the exact scanners (no lowered line)
    bool exact;
    // Decides by the lists that hold entries and by whether their items share one length. The
    // rules are found by searching the scanner's name, so a renamed entry may fall through to the
    // last line and be run on any batch.
    bool fits(unsigned lists, bool oneLength) const
    {
        const std::string n = name;
        // The mask 10 covers lists 1 and 3, which need a lowered line; an exact scanner is not
        // given one.
        if (exact)
            return (lists & 10u) == 0;
        // Such a scanner takes list 0 alone, and its items must be of one length.
        if (n.find("FixedMatchCase") != std::string::npos)
            return lists == 1 && oneLength;
        if (n.find("FixedIgnoreCase") != std::string::npos)
            return lists == 2 && oneLength;
        if (n.find("FixedMixed") != std::string::npos)
            return oneLength;
        // What remains are the mixed scanners, which accept any lists and lengths.
        return true;
    }
};

const CRoute Routes[] = {
    {"FindMultiNextExact", true, nullptr, true},
    {"FindMultiPrevExact", false, nullptr, true},
    {"FindMultiNextFixedMatchCase", true, FindMultiNextFixedMatchCase, false},
    {"FindMultiNextFixedIgnoreCase", true, FindMultiNextFixedIgnoreCase, false},
    {"FindMultiNextFixedMixed", true, FindMultiNextFixedMixed, false},
    {"FindMultiNextMixed", true, FindMultiNextMixed, false},
    {"FindMultiPrevFixedMatchCase", false, FindMultiPrevFixedMatchCase, false},
    {"FindMultiPrevFixedIgnoreCase", false, FindMultiPrevFixedIgnoreCase, false},
    {"FindMultiPrevFixedMixed", false, FindMultiPrevFixedMixed, false},
    {"FindMultiPrevMixed", false, FindMultiPrevMixed, false},
};

class FindSimpleModelTest : public testing::TestWithParam<CShape> {};

TEST_P(FindSimpleModelTest, EveryScannerEqualsTheNaiveScan)
{
    const CShape& shape = GetParam();
    // The name is hashed into the seed, so each shape gets its own repeatable data. The unsigned
    // arithmetic wraps, which is well defined.
    uint32_t seed = 90;
    for (const char* c = shape.name; *c; ++c)
        seed = seed * 31 + uint32_t(*c);
    CGenerator gen(seed);
    for (int round = 0; round < 150; ++round) {
        const std::vector<CFindSimpleItem> items = gen.Items(shape);
        CFindSimpleBatch batch;
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(items, batch));
        std::vector<std::u16string> lists[4];
        // Taken from the lists that were built, not from the shape, because a small random set can
        // leave a permitted list empty. A shape that allows all four lists may then also reach the
        // single-list scanners.
        unsigned present = 0;
        for (int i = 0; i < 4; ++i) {
            lists[i] = Entries(batch.m_aLists[i]);
            if (!lists[i].empty())
                present |= 1u << i;
        }
        // The skip data are built from this batch's lists and go with them in each call below; a
        // new batch needs a new build.
        ov::multi::CFindMultiSkip skip;
        skip.Build(batch.m_aLists);
        const int32_t shortest = MinMultiItemLength(batch.m_aLists);
        const int32_t longest = MaxMultiItemLength(batch.m_aLists);
        for (int l = 0; l < 8; ++l) {
            const std::u16string line = gen.Line(items);
            const std::u16string lower = Lower(line);
            const int32_t n = int32_t(line.size());
            // Starts up to and including the line's length, so a forward scan with nothing left
            // and a backward scan from 0 are both covered.
            for (int32_t start = 0; start <= n; ++start) {
                const CResult wantNext = NaiveNext(lists, line, start);
                const CResult wantPrev = NaivePrev(lists, line, start);
                std::ostringstream why;
                why << "shape " << shape.name << " round " << round << " line \"" << UnitEscaped(line) << "\" start "
                    << start << "\nitems:";
                for (int i = 0; i < 4; ++i)
                    for (const auto& e : lists[i])
                        why << " [" << i << "]\"" << UnitEscaped(e) << "\"";
                // Compares one scanner's answer with the naive one and returns whether they agree.
                // The pair comes in by reference, so it does not matter whether the scanner call
                // in the same argument list is evaluated before or after it; a copy could be made
                // too early. EXPECT lets the remaining scanners still run at this start.
                auto check = [&](const char* route, bool forward, int status, const CFindMultiPair& pair) {
                    const CResult got{status, pair.m_nCol, pair.m_nLen};
                    const CResult& want = forward ? wantNext : wantPrev;
                    EXPECT_EQ(got, want) << route << " got " << got.status << " (" << got.col << "," << got.len
                                         << ") want " << want.status << " (" << want.col << "," << want.len
                                         << ")\n"
                                         << why.str();
                    return got == want;
                };
                CFindMultiPair pair;
                bool ok = check("FindMultiNextAt", true,
                                FindMultiNextAt(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest,
                                                longest),
                                pair);
                // Cleared before each scanner, so that a position left by the one before cannot
                // pass as the next one's answer.
                pair = {};
                // The check stands to the left of && so that it runs even when an earlier scanner
                // has failed.
                ok = check("FindMultiPrevAt", false,
                           FindMultiPrevAt(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest,
                                           longest),
                           pair) &&
                     ok;
                pair = {};
                ok = check("FindMultiNextSkip", true,
                           FindMultiNextSkip(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest,
                                             skip),
                           pair) &&
                     ok;
                pair = {};
                ok = check("FindMultiPrevSkip", false,
                           FindMultiPrevSkip(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest,
                                             skip),
                           pair) &&
                     ok;
                for (const CRoute& route : Routes) {
                    // Fixed-length scanners are chosen by the lengths actually present, so a shape
                    // that is not fixed reaches them too when its items happen to be equally long.
                    if (!route.fits(present, shortest == longest))
                        continue;
                    pair = {};
                    int status;
                    if (route.exact)
                        status = route.forward
                                     ? FindMultiNextExact(start, line.data(), n, batch.m_aLists, pair, shortest)
                                     : FindMultiPrevExact(start, line.data(), n, batch.m_aLists, pair, shortest);
                    else
                        status = route.fn(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest);
                    ok = check(route.name, route.forward, status, pair) && ok;
                }
                // One failing start is enough: the others would mostly repeat the same message
                // with its long item list.
                if (!ok)
                    return;
            }
        }
    }
}

/// Batches of 9 to 60 items of one list (match case, ignore case, whole word or both), so
/// that the quick test takes the column filter, over long lines of tokens with surrogate
/// pairs and items put in at the vector edges: the skip scan gives the naive scan's answer
/// from every start.
TEST(FindSimpleColumnFilterTest, ManyItemsOfOneListOnLongLinesGiveTheNaiveAnswer)
{
    // A fixed seed keeps the counts checked at the end the same from run to run.
    std::mt19937 rng(2081);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Both count what was really exercised, since equal answers prove little if the filter was not
    // chosen or nothing was found.
    int columnRoutes = 0, hits = 0;
    for (int round = 0; round < 80; ++round) {
        // The rounds go through the four lists in turn, 20 rounds each.
        const int list = round % 4;
        std::vector<CFindSimpleItem> items;
        // About two thirds of the items begin with this stem, so that many share their first
        // columns and differ only later.
        const std::u16string stem = Tokens[size_t(pick(0, 15))] + Tokens[size_t(pick(0, 15))];
        for (int k = pick(9, 60); k > 0; --k) {
            std::u16string text = pick(0, 2) ? stem : u"";
            for (int t = pick(1, 3); t > 0; --t)
                text += Tokens[size_t(pick(0, 15))];
            items.push_back(CFindSimpleItem{text, (list & 1) == 0, (list & 2) != 0});
        }
        CFindSimpleBatch batch;
        ASSERT_TRUE(ov::multi::MakeFindSimpleBatch(items, batch));
        ov::multi::CFindMultiSkip skip;
        skip.Build(batch.m_aLists);
        // A non-null function here shows that Build chose the column filter for this batch.
        columnRoutes += skip.m_pfnColumnStart ? 1 : 0;
        std::vector<std::u16string> lists[4];
        for (int i = 0; i < 4; ++i)
            lists[i] = Entries(batch.m_aLists[i]);
        const int32_t shortest = MinMultiItemLength(batch.m_aLists);
        for (int l = 0; l < 4; ++l) {
            std::u16string line;
            // The limit is drawn anew before each token, so a line has at least 60 units and
            // usually ends well short of 400.
            while (int(line.size()) < pick(60, 400))
                line += Tokens[size_t(pick(0, 15))];
            for (int k = pick(0, 3); k > 0; --k) {
                std::u16string text = items[size_t(pick(0, int(items.size()) - 1))].m_strFind;
                if (pick(0, 1))
                    for (char16_t& c : text)
                        if (c >= u'a' && c <= u'z')
                            c = char16_t(c - 32);
                // Near a multiple of the vector widths, or anywhere.
                const int at = pick(0, 1) ? std::min(int(line.size()), 16 * pick(0, 24) - pick(0, 2)) : pick(0, int(line.size()));
                // The subtraction can give -1 or -2, so the position is raised to 0; the upper end
                // was already held to the line's length, beyond which insert throws. The text may
                // land between the halves of a pair and leave them alone in the line, but the
                // items keep theirs whole.
                line.insert(size_t(std::max(at, 0)), text);
            }
            const std::u16string lower = Lower(line);
            const int32_t n = int32_t(line.size());
            // The start moves on by a random 1 to 9 columns, so it falls at varying offsets within
            // a vector.
            for (int32_t start = 0; start <= n; start += pick(1, 9)) {
                const CResult want = NaiveNext(lists, line, start);
                CFindMultiPair pair;
                const int status = FindMultiNextSkip(start, line.data(), lower.data(), n, batch.m_aLists, pair, shortest, skip);
                const CResult got{status, pair.m_nCol, pair.m_nLen};
                ASSERT_EQ(got, want) << "round " << round << " list " << list << " start " << start << " line \""
                                     << UnitEscaped(line) << "\" got " << got.status << " (" << got.col << "," << got.len
                                     << ") want " << want.status << " (" << want.col << "," << want.len << ")";
                hits += want.status == 0 ? 1 : 0;
            }
        }
    }
    // More than half of the 80 rounds must have used the column filter, or the test has lost its
    // subject.
    EXPECT_GT(columnRoutes, 40);
    // Guards against agreement made up of misses alone.
    EXPECT_GT(hits, 100);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FindSimpleModelTest, testing::ValuesIn(Shapes),
                         [](const testing::TestParamInfo<CShape>& info) { return std::string(info.param.name); });

}  // namespace
