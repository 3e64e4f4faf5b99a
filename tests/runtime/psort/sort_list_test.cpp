// Typed sorting of string lists: keys by sort type, duplicate removal,
// reverse and random order, and the number, address and width keys.
#include "core/runtime/psort/sort_list.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/psort/detail/sort_list_keys.h"
#include "core/runtime/psort/random_seed.h"
#include "core/search/num_range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sort_list_detail;

// Passed with ByType where ascending output is expected. The sorts that expect descending output
// leave this bit out and set another one instead.
constexpr unsigned Asc = 0x80000000u;
// Keeps items with equal keys in input order, which the expected lists rely on wherever two
// different strings compare equal.
constexpr unsigned Stable = 0x2000000;
constexpr unsigned ByType = SortListByType;
constexpr unsigned Dedupe = SortListRemoveDuplicates;

// Holds the key buffer and text heap that the sort calls need, so the calls within one test reuse
// the same pair, while GoogleTest builds a fresh fixture for each test.
class SortListTest : public testing::Test {
protected:
    // The fixture owns whatever heap a sort call left in m_pHeap. The pointer stays null if none
    // was made, and deleting null does nothing.
    ~SortListTest() override { delete m_pHeap; }

    std::vector<std::u16string> Sort(const std::vector<std::u16string>& texts, unsigned flags,
                                     const char16_t* locale = u"en-US")
    {
        // Holds borrowed pointers into the strings of texts, which must therefore outlive the sort
        // call.
        std::vector<const char16_t*> input;
        for (const auto& t : texts)
            input.push_back(t.c_str());
        std::vector<const char16_t*> out;
        SortSplitStringsHost(out, input, flags, locale, m_buffer, m_pHeap, u"en-US", nullptr);
        // The result is copied into owned strings, so it stays valid when later calls reuse the
        // buffer and heap.
        std::vector<std::u16string> result;
        for (const char16_t* p : out)
            result.emplace_back(p);
        return result;
    }

    std::vector<int> Order(const std::vector<std::u16string>& texts, unsigned flags)
    {
        std::vector<const char16_t*> input;
        for (const auto& t : texts)
            input.push_back(t.c_str());
        // Starts with a stale entry, so a test that expects an empty order also shows that the
        // call clears old contents.
        std::vector<int> out{99};
        SortSplitIndexHost(out, input, flags, u"en-US", m_buffer, m_pHeap, u"en-US", nullptr);
        return out;
    }

    CSortKeyBuf m_buffer;
    // Starts null and is filled in by a sort call that needs it; TextSortAndDuplicates checks this
    // after an ignore-case sort.
    CSortTextHeap* m_pHeap = nullptr;
};

using Texts = std::vector<std::u16string>;

TEST_F(SortListTest, TextSortAndDuplicates)
{
    EXPECT_EQ(Sort({u"b", u"a", u"b"}, ByType | Dedupe | Asc), (Texts{u"a", u"b"}));
    EXPECT_EQ(Sort({u"only"}, Dedupe), (Texts{u"only"}));
    EXPECT_EQ(Order({}, ByType), (std::vector<int>{}));
    EXPECT_EQ(Order({u"c", u"a", u"b"}, 0), (std::vector<int>{})) << "neither bit: empty";
    // A direction and a full type field still request nothing: without ByType or Dedupe the order
    // comes back empty.
    EXPECT_EQ(Order({u"c", u"a", u"b"}, Asc | SortListTypeMask), (std::vector<int>{}));
    // Descending order as input positions: c is at 0, b at 2 and a at 1.
    EXPECT_EQ(Order({u"c", u"a", u"b"}, ByType | 0x1000000), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(Sort({u"x", u"y", u"x", u"z", u"y"}, Dedupe), (Texts{u"x", u"y", u"z"})) << "input order";
    // Ignoring case, a ties with A and B with b, so input positions decide: a (1) before A (3),
    // then B (0) before b (2).
    EXPECT_EQ(Sort({u"B", u"a", u"b", u"A"}, ByType | Asc | Stable | SortListIgnoreCase),
              (Texts{u"a", u"A", u"B", u"b"}));
    EXPECT_NE(m_pHeap, nullptr) << "the lower-case copies live in the caller's heap";
    EXPECT_EQ(Sort({u"a", u"A"}, Dedupe | SortListIgnoreCase), (Texts{u"a", u"A"})) << "equality is exact";
}

TEST_F(SortListTest, TwentyEqualStringsLeaveExactlyOne)
{
    Texts same(20, u"same");
    EXPECT_EQ(Sort(same, Dedupe), (Texts{u"same"}));
    Texts mixed;
    // The offsets (i * 7) % 5 run 0, 2, 4, 1, 3 and repeat, giving twelve copies each of a, c, e,
    // b, d. Removal without sorting must keep that order of first appearance.
    for (int i = 0; i < 60; ++i)
        mixed.push_back(std::u16string(1, char16_t(u'a' + (i * 7) % 5)));
    EXPECT_EQ(Sort(mixed, Dedupe), (Texts{u"a", u"c", u"e", u"b", u"d"}));
    EXPECT_EQ(Sort(mixed, Dedupe | ByType | Asc), (Texts{u"a", u"b", u"c", u"d", u"e"}));
}

TEST_F(SortListTest, TypedKeys)
{
    struct CCase { const char* name; unsigned type; Texts input, expected; };
    // Each expected list is in ascending key order. Text without a usable key comes first, such as
    // x, none and no date. The address 2001:0db8:: also precedes ::1, because a group with a
    // leading zero is rejected and leaves a zero key.
    const CCase Cases[] = {
        {"number", SortTypeNumber, {u"10", u"9", u"-2", u"1,000", u"x"}, {u"x", u"-2", u"9", u"10", u"1,000"}},
        {"ipv4", SortTypeIPv4, {u"host 10.0.0.2", u"9.255.1.1", u"none", u"10.0.0.10"},
         {u"none", u"9.255.1.1", u"host 10.0.0.2", u"10.0.0.10"}},
        {"ipv6", SortTypeIPv6, {u"2001:db8::1", u"::1", u"fe80::", u"2001:0db8::"},
         {u"2001:0db8::", u"::1", u"2001:db8::1", u"fe80::"}},
        {"date", SortTypeDate, {u"3/5/2024", u"2024-03-04", u"no date", u"Mar 4 2023"},
         {u"no date", u"Mar 4 2023", u"2024-03-04", u"3/5/2024"}},
        {"words", SortTypeWords, {u"one two three", u"a", u"x-y", u"", u"\u3042\u30a2abc"},
         {u"", u"a", u"x-y", u"one two three", u"\u3042\u30a2abc"}},
        {"length", SortTypeLength, {u"ccc", u"a", u"bb"}, {u"a", u"bb", u"ccc"}},
        {"occurrences", SortTypeOccurrences, {u"b", u"a", u"b", u"c", u"b", u"a"},
         {u"c", u"a", u"a", u"b", u"b", u"b"}},
        {"reverse_ignores_direction", SortTypeReverse, {u"1", u"2", u"3"}, {u"3", u"2", u"1"}},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sort(c.input, ByType | Asc | Stable | c.type), c.expected);
    }
    // The counts are b 3, a 2 and c 1, so the descending order is three b, two a, one c.
    EXPECT_EQ(Sort({u"b", u"a", u"b", u"c", u"b", u"a"}, ByType | SortTypeOccurrences | 0x400),
              (Texts{u"b", u"b", u"b", u"a", u"a", u"c"}))
        << "descending counts, equal strings grouped";
}

TEST(SortListKeys, Numbers)
{
    CNumberSyntax syntax{nullptr, u'.', u','};
    struct CCase { const char* name; const char16_t* text; bool anywhere; double expected; };
    // A separator counts only when three digits follow: 12,34 stops at 12, and 1,234,56 keeps 1234
    // and drops the rest. An exponent is read after an integer only, so 25e2 is 2500 but 2.5e3
    // stays 2.5.
    const CCase Cases[] = {
        {"grouped_with_fraction", u"1,234.5", false, 1234.5},
        {"separator_one_digit_short", u"12,34", false, 12},
        {"separator_after_good_group", u"1,234,56", false, 1234},
        {"not_a_number", u"abc", false, NoNumber},
        {"minus_anywhere", u"x-3", true, -3},
        {"plus_is_no_number", u"x+3", true, NoNumber},
        {"minus_at_start", u"-42 apples", false, -42},
        {"lone_minus", u"-", false, NoNumber},
        {"exponent", u"25e2", false, 2500},
        {"no_exponent_after_fraction", u"2.5e3", false, 2.5},
        {"decimal_first", u"ab.5", true, 0.5},
        {"long_exact", u"123456789012345678", false, 123456789012345678.0},
        {"too_long", u"1234567890123456789012345678901234567890123456789012345678901234567890123456789", false,
         NoNumber},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(NumberKey(c.text, syntax, c.anywhere), c.expected) << c.name;
    // Decimal and grouping characters swap roles here, and the locale created for the syntax has
    // to be freed by the test.
    CNumberSyntax german{ov::CreateNumberLocale(u"de-DE"), u',', u'.'};
    EXPECT_EQ(NumberKey(u"1.234,5", german, false), 1234.5);
    ov::FreeNumberLocale(german.locale);
}

TEST(SortListKeys, Addresses)
{
    uint64_t high = 0, low = 0;
    EXPECT_FALSE(IPv6Key(u"at 2001:db8::1", high, low)) << "the address starts at the first hexadecimal letter";
    ASSERT_TRUE(IPv6Key(u"ip 2001:db8::1 now", high, low));
    // The first four 16-bit groups form high and the last four low, with the groups skipped by ::
    // filled with zeros.
    EXPECT_EQ(high, 0x20010DB800000000ull);
    EXPECT_EQ(low, 1u);
    EXPECT_FALSE(IPv6Key(u"2001:0db8::1", high, low)) << "a group starting with zero";
    // The successful parse above left both values non-zero, so this shows that a failed parse
    // clears them.
    EXPECT_EQ(high | low, 0u);
    EXPECT_TRUE(IPv6Key(u"1:2:3:4:5:6:7:8", high, low));
    EXPECT_EQ(low, 0x0005000600070008ull);
    EXPECT_FALSE(IPv6Key(u"1:2:3", high, low)) << "too few colons without ::";
    EXPECT_FALSE(IPv6Key(u"1::2::3", high, low));
    EXPECT_FALSE(IPv6Key(u"1:::2", high, low));
    EXPECT_FALSE(IPv6Key(u"12345::1", high, low));
    // One byte per part, first part highest: 192, 168, 1, 20 are C0, A8, 01, 14. Zero stands for
    // no address.
    EXPECT_EQ(IPv4Key(u"ip=192.168.1.20;"), 0xC0A80114u);
    EXPECT_EQ(IPv4Key(u"256.1.1.1"), 0u);
    EXPECT_EQ(IPv4Key(u"1.2.3.4567"), 0u) << "nothing numeric after the last part";
    EXPECT_EQ(IPv4Key(u"1.2.3"), 0u);
}

TEST(SortListKeys, DatesOfARange)
{
    // Day zero is 30 December 1899. Before it the time of day is added to the magnitude, so noon
    // on the 29th is -1 - 0.5, not -0.5.
    EXPECT_EQ(OleDateOf(ov::CLocalTime{1899, 12, 0, 29, 12, 0, 0, 0}), -1.5);
    // 1 January 1900 is day 2 and six hours add 0.25; the 999 in the last field does not change
    // the result.
    EXPECT_EQ(OleDateOf(ov::CLocalTime{1900, 1, 0, 1, 6, 0, 0, 999}), 2.25);
    CNumRange range;
    EXPECT_EQ(GetLineDateByNumRangeHost(u"2024-01-01", 10, &range), NoNumber);
    EXPECT_EQ(GetLineDateByNumRangeHost(u"2024-01-01", 10, nullptr), NoNumber);
    DeleteNumRange(nullptr);
    EXPECT_EQ(SortLockAcquire(true), reinterpret_cast<void*>(1));
    SortLockRelease(nullptr);
}

TEST(SortListKeys, DisplayWidth)
{
    struct CCase { const char* name; std::u16string_view text; int cells; };
    // Widths add up per character: kana take two cells, combining marks and variation selectors
    // none, and a surrogate pair is measured as one character. A lone surrogate takes its width
    // from the table, so its expectation is read from there too.
    const CCase Cases[] = {
        {"ascii", u"abc", 3},
        {"wide_kana", u"a\u3042", 3},
        {"combining_mark", u"e\u0301x", 2},
        {"mark_after_wide", u"\u3042\u3099b", 3},
        {"variation_selector", u"\u845b\ufe00", 2},
        {"wide_surrogate_pair", u"\xd83d\xde00", 2},
        {"supplement_selector", u"\u845b\xdb40\xdd00", 2},
        {"lone_surrogate", u"\xd83d", g_abCharWidth[0xD83D]},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(DisplayWidth(c.text.data(), int(c.text.size())), c.cells) << c.name;
}

TEST_F(SortListTest, RandomOrderIsFairAndSurvivesAMissingDevice)
{
    int swapped = 0;
    for (int i = 0; i < 2000; ++i)
        swapped += Order({u"a", u"b"}, ByType | SortTypeRandom) == std::vector<int>{1, 0};
    // About 1000 swaps are expected with a standard deviation near 22, so limits 200 away catch a
    // bias without failing by chance.
    EXPECT_GT(swapped, 800);
    EXPECT_LT(swapped, 1200);
    // The path cannot be opened, so the shuffles below must get their seed elsewhere. The old path
    // is kept so that it can be put back.
    const char* previous = SetRandomDevicePathForTest("/nonexistent/urandom");
    Texts ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(std::u16string(1, char16_t(u'0' + i)));
    std::vector<int> first = Order(ten, ByType | SortTypeRandom);
    bool varied = false;
    // Two fair shuffles of ten items match once in 3,628,800 times, so twenty equal repeats would
    // mean a constant seed.
    for (int i = 0; i < 20 && !varied; ++i)
        varied = Order(ten, ByType | SortTypeRandom) != first;
    SetRandomDevicePathForTest(previous);
    EXPECT_TRUE(varied) << "getrandom seeds each shuffle";
    // Sorting the shuffled positions shows that each index occurs exactly once, with none lost or
    // doubled.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SortDateFormat, NoneWithoutASetting)
{
    // Nothing here configures a format, so the test relies on the process having no such setting.
    EXPECT_EQ(CreateSortDateFormat(), nullptr);
}

}  // namespace
