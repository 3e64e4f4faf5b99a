// The number scan of cell text in both passes (tokens, thousands separators, signs, reals,
// length limits, overflow) and the cell walk of one line in each cell kind.

#include "core/csv/cell_numbers.h"

#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The decimal character is fixed at a full stop, and a group of 0 turns grouping off, because no
// text in the tables contains that unit. With it "1,234" is two numbers, 1 and 234, and sums to
// 235.
CNumberLocale Locale(char16_t group)
{
    CNumberLocale locale;
    locale.m_wchDec = u'.';
    locale.m_wchThousand = group;
    return locale;
}

constexpr ov::HRESULT NotInteger = S_SUM_NOT_INTEGER;

// One count serves both scans: the integer scan must reach it when its status is not negative, and
// the real scan must reach it in each row. A row that ends in NotInteger makes no claim about the
// integer sum.
struct CScanCase {
    const char* name;
    std::u16string text;
    char16_t group;
    ov::HRESULT intStatus;  ///< the integer scan's status (its sum and count when not negative)
    int64_t intSum;
    double realSum;  ///< the real scan's sum and count
    int64_t count;
};

// In "12,345,67" the second comma has only two digits after it, so the first token ends there and
// the sum is 12345 + 67 = 12412. In "2026-12-16" each minus only ends the number before it, giving
// 2026 + 12 + 16 = 2054. In "1.5e3" the decimal tail rules out an exponent, so the e is text and
// the numbers are 1.5 and 3. The limit of 18 counts the whole token, so a minus or grouping commas
// use it up too.
const CScanCase ScanCases[] = {
    {"empty", u"", 0, 1, 0, 0, 0},
    {"every_number_in_a_cell", u"12 apples and 3 pears", 0, 0, 15, 15, 2},
    {"grouped", u"1,234", u',', 0, 1234, 1234, 1},
    {"short_group_splits", u"1,23", u',', 0, 24, 24, 2},
    {"long_then_short_group", u"12,345,67", u',', 0, 12412, 12412, 2},
    {"first_separator_anywhere", u"1234,567", u',', 0, 1234567, 1234567, 1},
    {"trailing_separator", u"123,", u',', 0, 123, 123, 1},
    {"no_grouping", u"1,234", 0, 0, 235, 235, 2},
    {"decimal", u"3.5", 0, NotInteger, 0, 3.5, 1},
    {"sentence_full_stop", u"Total 5.", 0, NotInteger, 0, 5, 1},
    {"exponent", u"1e3", 0, NotInteger, 0, 1000, 1},
    {"capital_e_is_text", u"2E3", 0, 0, 5, 5, 2},
    {"fraction_then_exponent_text", u"1.5e3", 0, NotInteger, 0, 4.5, 2},
    {"incomplete_exponent", u"3em", 0, NotInteger, 0, 0, 0},
    {"two_points", u"1.2.3", 0, NotInteger, 0, 0, 0},
    {"minus", u"-5", 0, 0, -5, -5, 1},
    {"minus_space", u"- 5", 0, 0, 5, 5, 1},
    {"minus_ends_a_number", u"5-3", 0, 0, 8, 8, 2},
    {"date", u"2026-12-16", 0, 0, 2054, 2054, 3},
    {"currency_grouped_real", u"$1,234.50", u',', NotInteger, 0, 1234.5, 1},
    {"percent", u"50%", 0, 0, 50, 50, 1},
    {"brackets", u"(7)", 0, 0, 7, 7, 1},
    {"plus_is_text", u"+7", 0, 0, 7, 7, 1},
    {"eighteen_digits", u"123456789012345678", 0, 0, 123456789012345678, 123456789012345678.0, 1},
    {"nineteen_with_minus_ignored", u"-123456789012345678", 0, 1, 0, 0, 0},
    {"nineteen_grouped_ignored", u"123,456,789,012,345", u',', 1, 0, 0, 0},
    {"lone_minus_ignored", u"a - b", 0, 1, 0, 0, 0},
    {"minus_before_word", u"re-enter 5", 0, 0, 5, 5, 1},
    {"long_real_ignored", std::u16string(40, u'1') + u"." + std::u16string(40, u'1'), 0, 1, 0, 0, 0},
    // Ten times 922337203685477580 and 7 is the largest integer; one more leaves the range.
    {"overflow_goes_to_reals",
     []() {
         // The space keeps the eighteen-digit numbers apart; run together they would form one
         // token over the length limit and add nothing. The real scan starts again from the first
         // number, hence the count 10 + 2 = 12.
         std::u16string t;
         for (int i = 0; i < 10; ++i)
             t += u"922337203685477580 ";
         return t + u"7 1";
     }(),
     0, NotInteger, 0, 9223372036854775808.0, 12},
    {"largest_integer_fits",
     []() {
         // Without the final 1 the total stops exactly at INT64_MAX, so the integer scan must
         // still succeed with 11 numbers. Together with the row before, this pins the overflow
         // check to the exact unit.
         std::u16string t;
         for (int i = 0; i < 10; ++i)
             t += u"922337203685477580 ";
         return t + u"7";
     }(),
     0, 0, INT64_MAX, 9223372036854775807.0, 11},
};

TEST(CellNumbers, ScanTable)
{
    for (const CScanCase& c : ScanCases) {
        SCOPED_TRACE(c.name);
        const CNumberLocale locale = Locale(c.group);
        const char16_t* first = c.text.data();
        const char16_t* end = first + c.text.size();
        int64_t sum = 0, count = 0;
        const ov::HRESULT intStatus = ParseCellInteger(first, end, &sum, &count, locale);
        EXPECT_EQ(intStatus, c.intStatus);
        // After a negative status the row's count describes the real scan only, so the integer
        // results are left unchecked.
        if (intStatus >= 0) {
            EXPECT_EQ(sum, c.intSum);
            EXPECT_EQ(count, c.count);
        }
        double real = 0;
        int64_t realCount = 0;
        const ov::HRESULT realStatus = ParseCellReal(first, end, &real, &realCount, locale);
        // The real scan reports 1 when it counted nothing, even where the integer scan asked for
        // reals: "3em" gives NotInteger first and then 1 here.
        EXPECT_EQ(realStatus, c.count > 0 ? 0 : 1);
        EXPECT_DOUBLE_EQ(real, c.realSum);
        EXPECT_EQ(realCount, c.count);
    }
}

TEST(CellNumbers, CellsOfOneLineByKind)
{
    // The fifth argument selects the quoted kind and the eleventh the escape kind; with both false
    // the mode is plain and every separator splits.
    const CSV quoted(u"q", -1, u",", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    const CSV escape(u"e", -1, u",", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"');
    const CSV plain(u"p", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    const CSV pair(u"d", -1, u"::", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string line;
        // Both columns count from 0 and are inclusive. A last column past the end of the line is
        // allowed: 1 to 9 on "1,2,3" adds 2 and 3.
        int32_t first, last;
        int64_t sum, count;
    };
    const CCase cases[] = {
        {"quoted_cell_keeps_its_separator", &quoted, u"\"1,234\",5", 0, 0, 235, 2},
        {"quoted_second_cell", &quoted, u"\"1,234\",5", 1, 1, 5, 1},
        {"doubled_quote_stays_inside", &quoted, u"\"a\"\"1,2\",7", 1, 1, 7, 1},
        {"quote_inside_plain_text", &quoted, u"a\"1,2,3", 1, 1, 2, 1},
        {"escaped_separator", &escape, u"1\\,2,3", 0, 0, 3, 2},
        {"escaped_second_cell", &escape, u"1\\,2,3", 1, 1, 3, 1},
        {"plain_every_separator", &plain, u"\"1,2\",3", 1, 2, 5, 2},
        {"only_the_chosen_cells", &plain, u"1,2,3,4,5", 3, 3, 4, 1},
        {"middle_run", &plain, u"1,2,3,4,5", 1, 3, 9, 3},
        {"to_the_line_end", &plain, u"1,2,3", 1, 9, 5, 2},
        {"beyond_the_last_cell", &plain, u"1,2", 5, 6, 0, 0},
        {"two_unit_separator", &pair, u"1::\"2::3\"::4", 1, 2, 9, 3},
    };
    // Grouping stays off, so a comma kept inside a cell still parts two numbers: the quoted
    // "1,234" gives 235 with a count of 2.
    const CNumberLocale locale = Locale(0);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1 shows that the walk writes both results even when no chosen cell exists,
        // where 0 and 0 are expected.
        int64_t sum = -1, count = -1;
        const ov::HRESULT status =
            SumLineCells<int64_t>(*c.mode, c.line.data(), int32_t(c.line.size()), c.first, c.last, &sum, &count, locale);
        EXPECT_GE(status, 0);
        EXPECT_EQ(sum, c.sum);
        EXPECT_EQ(count, c.count);
        double real = -1;
        // The same cells summed as doubles must give the same total, since every number in this
        // table is whole.
        SumLineCells<double>(*c.mode, c.line.data(), int32_t(c.line.size()), c.first, c.last, &real, &count, locale);
        EXPECT_DOUBLE_EQ(real, double(c.sum));
    }
    // A real number in a chosen cell asks for reals; one in another cell does not.
    int64_t sum = 0, count = 0;
    EXPECT_EQ(SumLineCells<int64_t>(plain, u"1.5,2", 5, 0, 1, &sum, &count, locale), NotInteger);
    EXPECT_EQ(SumLineCells<int64_t>(plain, u"1.5,2", 5, 1, 1, &sum, &count, locale), 0);
    EXPECT_EQ(sum, 2);
}

}  // namespace
