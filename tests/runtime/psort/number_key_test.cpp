// The number and date key texts of the typed sorts: every rule of the number reading as a
// table, with "." and "," as separators and the other way round, and the day count that
// keeps days before 30 December 1899 in time order.
#include "core/runtime/psort/number_key.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// The checks compare with this value by ==, which would fail for a NaN.
constexpr double None = SortNoNumber;

struct CNumberCase {
    const char* name;
    std::u16string_view text;
    // When false, 0 is passed as the grouping separator.
    bool group;  // grouping separator recognised
    bool prefix;  // ignore-prefix rule
    double want;
};

// Reading stops at the first unit that doesn't fit and keeps the number so far: "12abc" is 12. An
// exponent needs a lower-case e directly after an integer, so "1.5e3" is 1.5. A group counts only
// with exactly three digits: "1,234,56" is 1234. With the prefix rule only the first candidate is
// tried: in "a-b 5" that is the minus, and the 5 is never reached.
const CNumberCase DotCases[] = {
    {"integer", u"42", false, false, 42},
    {"negative", u"-42", false, false, -42},
    {"leading_zeros", u"007", false, false, 7},
    {"unit_after", u"3.25 kg", false, false, 3.25},
    {"letters_after", u"12abc", false, false, 12},
    {"exponent", u"15e3", false, false, 15000},
    {"negative_exponent", u"1e-2", false, false, 0.01},
    {"no_exponent_after_fraction", u"1.5e3", false, false, 1.5},
    {"upper_case_e_ends", u"1E5", false, false, 1},
    {"bare_e", u"1e", false, false, 1},
    {"fraction_only", u".5", false, false, 0.5},
    {"negative_fraction_only", u"-.5", false, false, -0.5},
    {"two_points", u"1.2.3", false, false, 1.2},
    {"empty", u"", false, false, None},
    {"space_before", u" 42", false, false, None},
    {"letters", u"abc", false, false, None},
    {"lone_minus", u"-", false, false, None},
    {"exponent_only", u"e5", false, false, None},
    {"plus_sign", u"+5", false, false, None},
    {"grouped", u"1,234,567.5", true, false, 1234567.5},
    {"group_of_two", u"12,34", true, false, 12},
    {"group_of_four", u"1,2345", true, false, 1},
    {"last_group_short", u"1,234,56", true, false, 1234},
    {"leading_group", u",123", true, false, 123},
    {"misplaced_inside", u"1,23,456", true, false, 1},
    {"no_grouping", u"1,234", false, false, 1},
    {"eighteen_digits", u"123456789012345678", false, false, 123456789012345678.0},
    {"nineteen_digits", u"1234567890123456789", false, false, 1234567890123456789.0},
    {"infinity_up", u"1e999", false, false, HUGE_VAL},
    {"infinity_down", u"-1e999", false, false, -HUGE_VAL},
    {"prefix_item", u"Item 12", false, true, 12},
    {"prefix_minus", u"abc-5", false, true, -5},
    {"prefix_version", u"version 1.2.3", false, true, 1.2},
    {"prefix_point", u"x.5", false, true, 0.5},
    {"prefix_no_digits", u"no digits", false, true, None},
    {"prefix_grouped", u"total: 1,234 EUR", true, true, 1234},
    {"prefix_first_candidate_only", u"a-b 5", false, true, None},
    {"prefix_plus", u"x +5", false, true, None},
    {"prefix_quoted_cell", u"\"1,234\"", true, true, 1234},
    {"quoted_cell_without_prefix", u"\"1,234\"", true, false, None},
};

// Passes the view as a begin and end pointer, so the text needs no terminator.
double Parse(std::u16string_view t, char16_t dec, char16_t group, const ov::ov_number_locale* locale, bool prefix)
{
    return ParseSortNumber(t.data(), t.data() + t.size(), dec, group, locale, prefix);
}

TEST(ParseSortNumber, DotDecimalCommaGrouping)
{
    ov::ov_number_locale* locale = ov::CreateNumberLocale(u"en-US");
    ASSERT_TRUE(locale);
    for (const CNumberCase& c : DotCases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, so 0.01 must be the very double the literal gives, and the
        // infinities compare equal to HUGE_VAL.
        EXPECT_EQ(Parse(c.text, u'.', c.group ? u',' : 0, locale, c.prefix), c.want);
    }
    ov::FreeNumberLocale(locale);
}

TEST(ParseSortNumber, CommaDecimalDotGrouping)
{
    ov::ov_number_locale* locale = ov::CreateNumberLocale(u"de-DE");
    ASSERT_TRUE(locale);
    ASSERT_EQ(ov::NumberLocaleDecimal(locale), u',');
    EXPECT_EQ(Parse(u"1.234,5", u',', u'.', locale, false), 1234.5);
    // The same text without a grouping separator stops at the point and gives 1.
    EXPECT_EQ(Parse(u"1.234,5", u',', 0, locale, false), 1);
    EXPECT_EQ(Parse(u"3,25", u',', 0, locale, false), 3.25);
    EXPECT_EQ(Parse(u"-,5", u',', 0, locale, false), -0.5);
    ov::FreeNumberLocale(locale);
}

TEST(ParseSortNumber, LengthLimitsAndTheIntegerShortcut)
{
    // 78 units give a value, 79 the no-number value.
    const std::u16string ok = u"1." + std::u16string(76, u'5');
    // Two units and 77 digits make 79, one more than the text above.
    const std::u16string tooLong = u"1." + std::u16string(77, u'5');
    ASSERT_EQ(ok.size(), 78u);
    EXPECT_NE(Parse(ok, u'.', 0, nullptr, false), None);
    EXPECT_EQ(Parse(tooLong, u'.', 0, nullptr, false), None);
    // The direct reading of 18 digits is the double the general reading gives them.
    for (const std::u16string t : {u"999999999999999999", u"-123456789012345678", u"9,007,199,254,740,993"}) {
        const char16_t* stop = nullptr;
        // The general reading is not told about a separator, so the commas are removed first.
        // 9007199254740993 is 2 to the power of 53 plus 1, which no double holds exactly, so both
        // ways must also round alike.
        std::u16string plain;
        for (char16_t c : t)
            if (c != u',')
                plain += c;
        EXPECT_EQ(Parse(t, u'.', u',', nullptr, false), ov::StrToDouble(plain.c_str(), &stop, nullptr));
    }
    // Only the given units are read.
    const std::u16string t = u"1234";
    // The range covers only "23"; reading past its end would give 234.
    EXPECT_EQ(ParseSortNumber(t.data() + 1, t.data() + 3, u'.', 0, nullptr, false), 23);
    // Both pointers are equal: an empty range has no number, even though digits follow.
    EXPECT_EQ(ParseSortNumber(t.data(), t.data(), u'.', 0, nullptr, false), None);
}

// Short decimals are read directly; the value is the one the general reading gives, for
// seeded decimals of up to 17 digits around the 15-digit limit, with several separators.
TEST(ParseSortNumber, ShortDecimalsReadAsTheGeneralReading)
{
    ov::ov_number_locale* locale = ov::CreateNumberLocale(u"en-US");
    std::mt19937 rng(19);
    // Up to 8 digits before the point and up to 9 after it give the 17. Both parts may be empty,
    // so texts such as "." and "-." occur as well.
    for (int i = 0; i < 200000; ++i) {
        std::u16string t = rng() % 4 == 0 ? u"-" : u"";
        for (int k = int(rng() % 9); k > 0; --k)
            t += char16_t(u'0' + rng() % 10);
        t += u'.';
        for (int k = int(rng() % 10); k > 0; --k)
            t += char16_t(u'0' + rng() % 10);
        // One text in eight gets a second point, where the reading has to stop as the general one
        // does.
        if (rng() % 8 == 0)
            t += u".5";
        std::u16string plain = t;
        const char16_t* stop = nullptr;
        const double want = ov::StrToDouble(plain.c_str(), &stop, locale);
        const double got = Parse(t, u'.', 0, locale, false);
        // The general reading didn't move, so there was no number, and the sort key must be None
        // instead of the 0 a failed conversion could be taken for.
        if (stop == plain.c_str())
            ASSERT_EQ(got, None) << i;
        else
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
    }
    ov::FreeNumberLocale(locale);
}

TEST(SortDayCount, DaysBeforeTheEpochKeepTheirTimeInOrder)
{
    // In an OLE date the fraction is the time of day even when the day is negative, so 29 December
    // 06:00 is -1.25 and 18:00 is -1.75, which sorts backwards. The day count adds the time to the
    // day: -1 + 0.25 = -0.75 and -1 + 0.75 = -0.25. Dates from the epoch on keep their value, and
    // None passes through unchanged.
    struct CCase {
        double ole, want;
    } const cases[] = {
        {ov::MakeOleDate(1899, 12, 29, 6, 0, 0), -0.75},
        {ov::MakeOleDate(1899, 12, 29, 18, 0, 0), -0.25},
        {ov::MakeOleDate(1899, 12, 29, 0, 0, 0), -1},
        {ov::MakeOleDate(1899, 12, 28, 12, 0, 0), -1.5},
        {ov::MakeOleDate(1899, 12, 30, 6, 0, 0), 0.25},
        {ov::MakeOleDate(2023, 4, 5, 12, 0, 0), 45021.5},
        {None, None},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(SortDayCount(c.ole), c.want) << c.ole;
    // Midnight, 06:00 and 18:00 of one early day, then the next midnight, ascend.
    double last = -1e9;
    // The expected keys are -2, -1.75, -1.25, -1, -0.75, -0.25, 0 and 0.25, so the step across the
    // epoch is covered as well.
    for (const auto& [d, h] : {std::pair{28, 0}, {28, 6}, {28, 18}, {29, 0}, {29, 6}, {29, 18}, {30, 0}, {30, 6}}) {
        const double key = SortDayCount(ov::MakeOleDate(1899, 12, d, h, 0, 0));
        // Strictly greater, so two different times may not share a key.
        EXPECT_GT(key, last) << d << " " << h;
        last = key;
    }
}

}  // namespace
