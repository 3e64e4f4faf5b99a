// Range expressions: the edge cases of the grammar as one table (validity, kind, the
// texts the number-range dialog shows, and what the parsed range matches), the full
// form's buffers, the empty state, and bounds read from dates and addresses.

#include "core/search/address_text.h"
#include "core/search/num_range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how number-range expressions are parsed and what the parsed ranges match. Expression
// texts go through Parse into a CParsed, which holds the result code, the filled CNumRange and the
// seven texts written back; the tests then read the record's fields or call Match on it. One large
// table covers the grammar, and smaller tests cover moved date bounds, reuse of a record, the
// short form, escapes, the date Match hands back, and buffer capacities. A result of 0 means
// refused, 1 a bracketed range and 2 an address with a prefix length. The tests share no state, so
// they can run in any order.
std::string Narrow(const std::u16string& s)
{
    // Cuts each unit to its low byte, which keeps the ASCII texts used here intact. Units above
    // 0xFF would lose their high byte, so two different texts could then compare equal.
    return std::string(s.begin(), s.end());
}

// What one call of the full form yields, copied out of the raw buffers so that a test can keep it
// after Parse returns.
struct CParsed {
    int result = 0;
    CNumRange r;
    std::u16string lower, upper, mask, step, setting, prefix, suffix;
};

/// The full form with the dialog's capacities.
CParsed Parse(const std::u16string& text, char16_t decimal = u'.', char16_t group = 0)
{
    CParsed p;
    // One row per text, in the order of the arguments: lower, upper, mask, step, setting, prefix,
    // suffix. The first four rows are passed with a capacity of 80 although they have room for
    // 260; the capacity counts, not the row's size.
    char16_t b[7][260];
    p.result = p.r.ParseStringChars(text.c_str(), decimal, group, b[0], 80, b[1], 80, b[2], 80, b[3], 80, b[4], 260,
                                    b[5], 260, b[6], 260);
    // The copies run whatever the result is and read up to a NUL, so the parse must leave a
    // terminated text in each buffer even when it refuses the expression.
    p.lower = b[0];
    p.upper = b[1];
    p.mask = b[2];
    p.step = b[3];
    p.setting = b[4];
    p.prefix = b[5];
    p.suffix = b[6];
    return p;
}

// Names the kind by its flags, addresses first. A date range can carry m_bInteger as well, so the
// date flag is tested before the plain number kinds: "[+2020,2021 \"yyyy/MM/dd\"]" gives
// "date+int", because its signed bound reads as a number while the date format is still set.
std::string Kind(const CNumRange& r)
{
    if (r.m_bIPv4)
        return "v4";
    if (r.m_bIPv6)
        return "v6";
    if (r.m_bDate)
        return r.m_bInteger ? "date+int" : "date";
    return r.m_bInteger ? "int" : "real";
}

// One row of the grammar table: the expression, the separators it is read with, and what must come
// out. For a refused expression the fields after the result are not looked at and stay empty.
struct CExprCase {
    const char* name;
    std::u16string text;
    // The separators handed to the parse. A group of 0 means none, and a quoted setting inside the
    // expression can replace the decimal one: "[1,5 , 2,5 \",\"]" is given '.' but reads its
    // bounds as 1,5 and 2,5.
    char16_t decimal, group;
    // 0 refused, 1 bracketed range, 2 address with a prefix length.
    int result;
    std::string kind;  // checked when the result is not 0
    // The texts expected in the buffers. Bounds come back as written but without blanks and a plus
    // sign, so "[ +1 , +5 ]" gives "1" and "5"; a prefix length gives computed addresses instead.
    std::u16string lower, upper, mask, step;
    std::vector<std::u16string> in, out;  // whole texts Match takes and refuses
};

// Runs the table row by row: first the result and validity, then for accepted rows the kind, the
// four texts and the sample matches.
TEST(NumRangeParse, EdgeCasesOfTheGrammar)
{
    const CExprCase cases[] = {
        {"empty", u"", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"no_bracket_no_address", u"1,5", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"address_without_length", u"10.0.0.1", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"open_both", u"[,]", u'.', 0, 1, "real", u"", u"", u"", u"", {u"5", u"-1e300", u"0.25"}, {u"x", u""}},
        {"open_lower_is_real", u"[,100]", u'.', 0, 1, "real", u"", u"100", u"", u"", {u"100", u"-3.5"}, {u"100.5"}},
        {"whole_bounds_are_integer", u"[0,100]", u'.', 0, 1, "int", u"0", u"100", u"", u"", {u"0", u"100"},
         {u"5.0", u"101", u"-1"}},
        {"fraction_upper_is_real", u"[0,100.5]", u'.', 0, 1, "real", u"0", u"100.5", u"", u"", {u"100.5", u"5.0"},
         {u"100.6"}},
        {"empty_exclusive", u"(5,5)", u'.', 0, 1, "int", u"5", u"5", u"", u"", {}, {u"5", u"4", u"6"}},
        {"lower_above_upper", u"[5,1]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"real_upper_takes_whole_and_fraction", u"[1,10.0]", u'.', 0, 1, "real", u"1", u"10.0", u"", u"",
         {u"5", u"5.0", u"10"}, {u"10.5"}},
        {"step", u"[1,10,3]", u'.', 0, 1, "int", u"1", u"10", u"", u"3", {u"1", u"4", u"7", u"10"},
         {u"2", u"13", u"-2"}},
        {"step_needs_whole_lower", u"[1.5,10,3]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"step_below_one", u"[1,10,0]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"step_negative", u"[1,10,-2]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"step_with_fraction", u"[1,10,1.5]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"empty_step", u"[1,10,]", u'.', 0, 1, "int", u"1", u"10", u"", u"", {u"2"}, {}},
        {"step_of_real_range_plays_no_part", u"[1,10.5,2]", u'.', 0, 1, "real", u"1", u"10.5", u"", u"2",
         {u"2", u"3"}, {u"11"}},
        {"integer_bound_of_19_digits", u"[1,1234567890123456789]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"integer_bound_of_18_digits", u"[1,123456789012345678]", u'.', 0, 1, "int", u"1", u"123456789012345678", u"",
         u"", {u"123456789012345678"}, {u"123456789012345679"}},
        {"real_bound_of_19_digits", u"[0.5,1234567890123456789]", u'.', 0, 1, "real", u"0.5", u"1234567890123456789",
         u"", u"", {u"1e18"}, {}},
        {"group_separator_in_values", u"[1000,2000]", u'.', u',', 1, "int", u"1000", u"2000", u"", u"",
         {u"1,234", u"1234"}, {u"12,34", u"1,2345"}},
        {"comma_group_leaves_bounds_apart", u"[100,200]", u'.', u',', 1, "int", u"100", u"200", u"", u"",
         {u"150"}, {u"100200"}},
        {"other_group_inside_bounds", u"[1'000,2'000]", u'.', u'\'', 1, "int", u"1'000", u"2'000", u"", u"",
         {u"1'500"}, {u"999"}},
        {"exponent_is_real", u"[1000,2000.0]", u'.', 0, 1, "real", u"1000", u"2000.0", u"", u"", {u"15e2"},
         {u"1.5e3"}},
        {"lone_minus", u"[-,5]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"exponent_without_digits_before", u"[e5,6]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"plus_signs", u"[ +1 , +5 ]", u'.', 0, 1, "int", u"1", u"5", u"", u"", {u"3"}, {u"+3"}},
        {"missing_comma", u"[1 5]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"junk_before_close", u"[1,5 x]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"no_close", u"[1,5", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"block_of_24", u"[10.0.0.0,10.0.0.255]", u'.', 0, 1, "v4", u"10.0.0.0", u"10.0.0.255", u"10.0.0.0/24", u"",
         {u"10.0.0.7"}, {u"10.0.1.0"}},
        {"no_block", u"[10.0.0.1,10.0.0.255]", u'.', 0, 1, "v4", u"10.0.0.1", u"10.0.0.255", u"", u"", {u"10.0.0.1"},
         {u"10.0.0.0"}},
        {"excluded_addresses", u"(10.0.0.0,10.0.0.255)", u'.', 0, 1, "v4", u"10.0.0.0", u"10.0.0.255", u"", u"",
         {u"10.0.0.1", u"10.0.0.254"}, {u"10.0.0.0", u"10.0.0.255"}},
        {"prefix_length", u"10.1.2.3/8", u'.', 0, 2, "v4", u"10.0.0.0", u"10.255.255.255", u"10.1.2.3/8", u"",
         {u"10.200.0.1"}, {u"11.0.0.0"}},
        {"prefix_length_blanks_after", u"10.1.2.3/8  ", u'.', 0, 2, "v4", u"10.0.0.0", u"10.255.255.255",
         u"10.1.2.3/8", u"", {}, {}},
        {"prefix_length_33", u"10.1.2.3/33", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"prefix_length_junk", u"10.1.2.3/8x", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"prefix_length_missing", u"10.1.2.3/", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"prefix_length_0", u"10.1.2.3/0", u'.', 0, 2, "v4", u"0.0.0.0", u"255.255.255.255", u"10.1.2.3/0", u"",
         {u"0.0.0.0", u"255.255.255.255"}, {}},
        {"prefix_length_32", u"10.1.2.3/32", u'.', 0, 2, "v4", u"10.1.2.3", u"10.1.2.3", u"10.1.2.3/32", u"",
         {u"10.1.2.3"}, {u"10.1.2.4"}},
        {"prefix_length_leading_zero", u"10.1.2.3/08", u'.', 0, 2, "v4", u"10.0.0.0", u"10.255.255.255",
         u"10.1.2.3/08", u"", {}, {}},
        {"ipv6_prefix_length", u"2001:db8::1/32", u'.', 0, 2, "v6", u"2001:db8::", u"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff",
         u"2001:db8::1/32", u"", {u"2001:db8:1::5"}, {u"2001:db9::"}},
        {"ipv6_prefix_length_128", u"::1/128", u'.', 0, 2, "v6", u"::1", u"::1", u"::1/128", u"", {u"::1"}, {u"::2"}},
        {"ipv6_prefix_length_0", u"::1/0", u'.', 0, 2, "v6", u"::", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff",
         u"::1/0", u"", {u"::1", u"fe80::1"}, {}},
        {"ipv6_block", u"[2001:db8::,2001:db8::ffff]", u'.', 0, 1, "v6", u"2001:db8::", u"2001:db8::ffff",
         u"2001:db8::/112", u"", {u"2001:db8::7"}, {u"2001:db8::1:0", u"10.0.0.1"}},
        {"address_upper_missing", u"[10.0.0.1,]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"address_kinds_mixed", u"[10.0.0.1,::1]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"address_step_refused", u"[10.0.0.1,10.0.0.9,2]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        // An excluded bound at the end of the address space leaves nothing, never wraps.
        {"excluded_top_address", u"(255.255.255.255,255.255.255.255]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"excluded_bottom_address", u"[0.0.0.0,0.0.0.0)", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"excluded_top_ipv6", u"(ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]",
         u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"whole_space", u"[0.0.0.0,255.255.255.255]", u'.', 0, 1, "v4", u"0.0.0.0", u"255.255.255.255",
         u"0.0.0.0/0", u"", {u"1.2.3.4"}, {u"1.2.3"}},
        {"prefix_and_suffix", u"ID-[1,99]kg", u'.', 0, 1, "int", u"1", u"99", u"", u"", {u"ID-5kg", u"id-5KG"},
         {u"ID-5", u"5kg", u"ID-100kg", u"ID- 5kg"}},
        {"escaped_bracket_in_prefix", u"\\[[1,5]", u'.', 0, 1, "int", u"1", u"5", u"", u"", {u"[3"}, {u"3"}},
        {"only_escaped_bracket", u"x\\[1,5]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"decimal_setting", u"[1,5 , 2,5 \",\"]", u'.', 0, 1, "real", u"1,5", u"2,5", u"", u"", {u"2", u"1,5"},
         {u"1.5", u"2,6"}},
        {"decimal_comma_open_lower", u"[, 100]", u',', 0, 1, "int", u"", u"100", u"", u"", {u"-7", u"100"},
         {u"101"}},
        {"setting_digit_refused", u"[1,5 \"5\"]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"setting_e_refused", u"[1,5 \"e\"]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"setting_in_the_suffix", u"[1;5,3]\";\"", u'.', 0, 1, "real", u"1;5", u"3", u"", u"", {u"2;5\";\""},
         {u"2.5\";\""}},
        {"bad_setting_in_the_suffix", u"[1,5]\"zz\"", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"line_feed_in_prefix", u"a\\n[1,5]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"line_feed_in_suffix", u"[1,5]a\\n", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"date_range_excluded_both", u"(2020/01/31,2020/12/31 \"yyyy/MM/dd\")", u'.', 0, 1, "date", u"2020/01/31",
         u"2020/12/31", u"", u"", {u"2020/02/01", u"2020/12/30"}, {u"2020/01/31", u"2020/12/31", u"2020/1/5"}},
        {"date_first_format_decides", u"[2020/01/01,2020/12/31 \"yyyy/MM/dd|yyyy/MM/dd HH:mm\"]", u'.', 0, 1, "date",
         u"2020/01/01", u"2020/12/31", u"", u"", {u"2020/05/05"}, {u"2020/05/05 10:30"}},
        {"date_open_upper", u"[2020/01/01, \"yyyy/MM/dd\"]", u'.', 0, 1, "date", u"2020/01/01", u"", u"", u"",
         {u"9999/12/31"}, {u"2019/12/31"}},
        {"date_bounds_reversed", u"[2020/02/01,2020/01/01 \"yyyy/MM/dd\"]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
        {"date_with_plus_is_a_number", u"[+2020,2021 \"yyyy/MM/dd\"]", u'.', 0, 1, "date+int", u"2020", u"2021", u"",
         u"", {u"2020"}, {u"2022"}},
        // Times of day alone: the excluded lower bound leaves out exactly its own time.
        {"time_of_day_excluded_lower", u"(08:00,17:00 \"HH:mm\"]", u'.', 0, 1, "date", u"08:00", u"17:00", u"", u"",
         {u"12:00", u"08:01", u"17:00"}, {u"08:00", u"17:01", u"07:59"}},
        {"time_of_day_empty", u"(08:00,08:00 \"HH:mm\"]", u'.', 0, 0, "", u"", u"", u"", u"", {}, {}},
    };
    for (const CExprCase& c : cases) {
        // Names the row in every failure message below, since all rows share the same check lines.
        SCOPED_TRACE(c.name);
        const CParsed p = Parse(c.text, c.decimal, c.group);
        // A wrong result ends the whole test, so the rows after it are not run. The checks below
        // make sense only when the result is the expected one.
        ASSERT_EQ(p.result, c.result);
        // The record's own flag has to agree with the returned code, for 1 and 2 alike.
        EXPECT_EQ(p.r.m_bValid, c.result != 0);
        // A refused expression has no kind, texts or matches to compare.
        if (c.result == 0)
            continue;
        EXPECT_EQ(Kind(p.r), c.kind);
        // Both sides are narrowed so that a failure prints readable text.
        EXPECT_EQ(Narrow(p.lower), Narrow(c.lower));
        EXPECT_EQ(Narrow(p.upper), Narrow(c.upper));
        EXPECT_EQ(Narrow(p.mask), Narrow(c.mask));
        EXPECT_EQ(Narrow(p.step), Narrow(c.step));
        // Match judges the whole text, prefix and suffix included: "ID-[1,99]kg" takes "ID-5kg"
        // but not "ID-5" or "5kg". The null second argument says that no date is wanted back.
        for (const std::u16string& t : c.in)
            EXPECT_EQ(p.r.Match(t.c_str(), nullptr), 1) << Narrow(t);
        // Refused texts count as much as accepted ones: an integer range refuses "5.0" even though
        // 5 lies within [0,100], while the real range [0,100.5] takes it.
        for (const std::u16string& t : c.out)
            EXPECT_EQ(p.r.Match(t.c_str(), nullptr), 0) << Narrow(t);
    }
}

// An excluded lower bound written as a date without a time leaves out that whole day, so the
// stored minimum is the next calendar day. With "(2020/02/28," it becomes 2020/02/29, with
// "(2021/02/28," it becomes 2021/03/01.
TEST(NumRangeParse, DateBoundsMoveToTheNextCalendarDay)
{
    // The expression and the year, month and day its stored minimum must have.
    struct CCase {
        const char16_t* text;
        int year, month, day;
    };
    // The bounds sit where a plain day + 1 would go wrong: the ends of a 31-day and a 30-day
    // month, February in a common year, and the end of a year. The row for 28 February 2020 guards
    // the opposite mistake, skipping the leap day.
    const CCase cases[] = {
        {u"(2020/01/31,2020/12/31 \"yyyy/MM/dd\")", 2020, 2, 1},
        {u"(2021/02/28,2021/12/31 \"yyyy/MM/dd\")", 2021, 3, 1},
        {u"(2020/02/28,2020/12/31 \"yyyy/MM/dd\")", 2020, 2, 29},
        {u"(2020/12/31,2021/12/31 \"yyyy/MM/dd\")", 2021, 1, 1},
        {u"(2020/04/30,2021/12/31 \"yyyy/MM/dd\")", 2020, 5, 1},
    };
    for (const CCase& c : cases) {
        const CParsed p = Parse(c.text);
        // The date checks below need an accepted range, so a refusal stops the test here and
        // prints the expression.
        ASSERT_EQ(p.result, 1) << Narrow(c.text);
        EXPECT_EQ(p.r.m_dateMin.m_wYear, c.year);
        EXPECT_EQ(p.r.m_dateMin.m_wMonth, c.month);
        EXPECT_EQ(p.r.m_dateMin.m_wDay, c.day);
        // The excluded upper bound is the instant before its written time.
        EXPECT_EQ(p.r.m_dateMax.m_wMilliseconds, 1000);
    }
    // The last day there is has no next day.
    EXPECT_EQ(Parse(u"(9999/12/31,9999/12/31 \"yyyy/MM/dd\"]").result, 0);
}

// Parses three unlike expressions into one record, so that anything a parse fails to reset shows
// up after the last one. A field added to the record that a parse fills needs a check here too.
TEST(NumRangeParse, EveryParseStartsFromTheEmptyState)
{
    // Never parsed into; it supplies the default values the reused record is compared with.
    const CNumRange fresh;
    CNumRange r;
    // Leaves as much behind as one expression can: a prefix, integer bounds, a step of 3, a date
    // setting in the suffix, a group separator and the match-case flag.
    ASSERT_EQ(r.ParseStringChars(u"x[1,10,3]\"yyyy/MM/dd\"", u'.', u',', 2), 1);
    // Sets the address flag and the address bounds, which the next parse must put back.
    ASSERT_EQ(r.ParseStringChars(u"10.0.0.0/8", u'.', 0, 0), 2);
    // With no bounds, step, prefix or setting of its own, whatever the record still holds of those
    // would come from the two parses before.
    ASSERT_EQ(r.ParseStringChars(u"[,]", 0, 0, 0), 1);
    // Open at both ends with '.' as decimal separator is a real range, so the integer flag of the
    // first parse has to be gone.
    EXPECT_FALSE(r.m_bInteger);
    EXPECT_FALSE(r.m_bIPv4);
    EXPECT_EQ(r.m_nIPv4Min, fresh.m_nIPv4Min);
    EXPECT_EQ(r.m_nIPv4Max, fresh.m_nIPv4Max);
    EXPECT_EQ(r.m_nStep, 0);
    EXPECT_TRUE(r.m_sPrefix.empty());
    EXPECT_TRUE(r.m_aDateFormats.empty());
    // The last parse was given 0 as decimal separator, which selects the default '.'.
    EXPECT_EQ(r.m_chDecimal, u'.');
    EXPECT_EQ(r.m_chGroup, 0);
    // The empty state of the record itself.
    EXPECT_FALSE(fresh.m_bInteger);
    // A record counts as valid only after a successful parse.
    EXPECT_FALSE(fresh.m_bValid);
    EXPECT_EQ(fresh.m_dateMax.m_wYear, 9999);
    EXPECT_EQ(fresh.m_dateMax.m_wHour, 11);
    // The same value that an excluded upper date bound gets in the date test above.
    EXPECT_EQ(fresh.m_dateMax.m_wMilliseconds, 1000);
    EXPECT_EQ(fresh.m_dateMin.m_wMonth, 1);
    EXPECT_EQ(fresh.m_dateMin.m_wDay, 1);
    EXPECT_EQ(fresh.m_dateMin.m_wMilliseconds, 0);
}

// The short form takes the text, the two separators and a flags word, and writes no texts back.
// Bit 1 of the flags, 0x2, turns on match case for the prefix and suffix.
TEST(NumRangeParse, ShortFormReadsMatchCaseAndKeepsDefaultSeparators)
{
    CNumRange r;
    ASSERT_EQ(r.ParseStringChars(u"ID-[1,99]", 0, 0, 0), 1);
    EXPECT_FALSE(r.m_bMatchCase);
    EXPECT_EQ(r.Match(u"id-5", nullptr), 1);
    // The same record and expression with the flag set: "id-5", accepted a moment ago, must now be
    // refused.
    ASSERT_EQ(r.ParseStringChars(u"ID-[1,99]", 0, 0, 0x2), 1);
    EXPECT_TRUE(r.m_bMatchCase);
    EXPECT_EQ(r.Match(u"id-5", nullptr), 0);
    EXPECT_EQ(r.Match(u"ID-5", nullptr), 1);
    // Only bit 1 of the flags is read.
    ASSERT_EQ(r.ParseStringChars(u"[1,99]", u'.', 0, ~uint64_t(0x2)), 1);
    // ~0x2 sets every bit except bit 1, so a parse that looked at any other bit for match case
    // would fail here.
    EXPECT_FALSE(r.m_bMatchCase);
    // The group separator equal to the decimal separator is dropped.
    ASSERT_EQ(r.ParseStringChars(u"[1,99]", u'.', u'.', 0), 1);
    EXPECT_EQ(r.m_chGroup, 0);
}

// The record holds the prefix and suffix with their escapes resolved, the form Match compares
// with; the buffers get them escaped again, so that the text can be put back into an expression.
TEST(NumRangeParse, PrefixAndSuffixTextsAreEscapedAgain)
{
    // Without the C++ quoting the expression is a\tb\\[1,5]c\x20-. The two backslashes before the
    // bracket are one escaped backslash, so the bracket still opens the range; a single one would
    // make it part of the prefix.
    const CParsed p = Parse(u"a\\tb\\\\[1,5]c\\x20-");
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(Narrow(p.r.m_sPrefix), "a\tb\\");
    EXPECT_EQ(Narrow(p.r.m_sSuffix), "c -");
    EXPECT_EQ(Narrow(p.prefix), "a\\tb\\\\");
    // The blank written as \x20 comes back as a plain blank: the text is escaped anew, not copied
    // from the expression.
    EXPECT_EQ(Narrow(p.suffix), "c -");
    // The matched text holds a real tab and one backslash, not their escapes.
    EXPECT_EQ(p.r.Match(u"a\tb\\3c -", nullptr), 1);
}

// Match writes to the date record for date ranges only: the date read on a match, zeros when no
// format fits.
TEST(NumRangeParse, MatchFillsTheDateOfADateRange)
{
    CParsed p = Parse(u"[2020/01/01,2020/12/31 \"yyyy/MM/dd\"]");
    ASSERT_EQ(p.result, 1);
    ov_date_time d{};
    EXPECT_EQ(p.r.Match(u"2020/03/04", &d), 1);
    EXPECT_EQ(d.m_wYear, 2020);
    EXPECT_EQ(d.m_wMonth, 3);
    EXPECT_EQ(d.m_wDay, 4);
    // A value no earlier step leaves there, so the 0 below must have been written by the failed
    // match.
    d.m_wYear = 7;
    EXPECT_EQ(p.r.Match(u"x", &d), 0);
    EXPECT_EQ(d.m_wYear, 0);  // no format read a date: all fields 0
    // Other kinds leave the record alone.
    p = Parse(u"[1,5]");
    // Set again so that a write by the integer range would be seen, although this text matches.
    d.m_wYear = 7;
    EXPECT_EQ(p.r.Match(u"3", &d), 1);
    EXPECT_EQ(d.m_wYear, 7);
}

/// Over-long pieces of the full form: each buffer at the exact size of its piece fails,
/// one unit larger fits; nothing is written past a buffer (guard units and the address
/// sanitizer watch), and a failed parse leaves the record invalid.
TEST(NumRangeParse, PiecesLongerThanTheirBuffersAreRefused)
{
    struct CPiece {
        const char* name;
        std::u16string text;
        // Index of the buffer to be made tight, in the order of the parse's buffer arguments.
        int slot;  // lower, upper, mask, step, setting, prefix, suffix
        // Counted without the closing NUL, so a buffer needs length + 1 units.
        size_t length;  // units of the piece
    };
    // 21 units: ten digits, the separator, ten digits. The fraction makes the range real, so the
    // digit limit of integer bounds does not refuse it.
    const std::u16string longNumber = u"1234567890.1234567890";
    const CPiece pieces[] = {
        {"lower", u"[" + longNumber + u",1e30]", 0, longNumber.size()},
        {"upper", u"[1," + longNumber + u"]", 1, longNumber.size()},
        {"mask_of_prefix_length", u"10.100.200.255/24", 2, 17},
        {"mask_of_block", u"[10.100.200.0,10.100.200.255]", 2, 15},
        {"lower_of_prefix_length", u"10.100.200.255/24", 0, 12},
        {"upper_of_prefix_length", u"10.100.200.255/24", 1, 14},
        {"step", u"[1,1000,123456]", 3, 6},
        {"setting", u"[1,2 \"yyyy/MM/dd\"]", 4, 10},
        {"prefix", u"abcdef[1,2]", 5, 6},
        {"suffix", u"[1,2]abcdefg", 6, 7},
        {"date_lower", u"[2020/01/05,2020/02/05 \"yyyy/MM/dd\"]", 0, 10},
        {"address_lower", u"[10.100.200.255,10.100.200.255]", 0, 14},
    };
    // Units allocated behind each buffer's stated capacity; they show a short overrun in builds
    // without the address sanitizer too.
    constexpr int Guard = 8;
    for (const CPiece& c : pieces) {
        SCOPED_TRACE(c.name);
        // The first capacity leaves no room for the NUL, the second just enough. For the step
        // "123456" these are 6, refused, and 7, accepted.
        for (const size_t capacity : {c.length, c.length + 1}) {
            // Exact blocks per buffer: a write past one is caught.
            std::vector<std::unique_ptr<char16_t[]>> blocks;
            char16_t* buffers[7];
            int capacities[7];
            for (int i = 0; i < 7; ++i) {
                // The other six buffers are roomy, so a refusal can come only from the piece under
                // test.
                capacities[i] = i == c.slot ? int(capacity) : 260;
                blocks.emplace_back(new char16_t[size_t(capacities[i]) + Guard]);
                // The pointer stays good while the vector grows: growing moves the owning
                // pointers, not the blocks they own.
                buffers[i] = blocks.back().get();
                // Fills the guard units as well; they are compared with '#' after the parse.
                std::fill(buffers[i], buffers[i] + capacities[i] + Guard, u'#');
            }
            CNumRange r;
            const int result = r.ParseStringChars(c.text.c_str(), u'.', 0, buffers[0], capacities[0], buffers[1],
                                                  capacities[1], buffers[2], capacities[2], buffers[3], capacities[3],
                                                  buffers[4], capacities[4], buffers[5], capacities[5], buffers[6],
                                                  capacities[6]);
            const bool fits = capacity > c.length;
            // One text that does not fit refuses the whole expression; it is not cut short.
            EXPECT_EQ(result != 0, fits) << capacity;
            EXPECT_EQ(r.m_bValid, fits);
            // The guards are checked after refused parses too, since that is when a write past the
            // end is most likely.
            for (int i = 0; i < 7; ++i)
                for (int g = 0; g < Guard; ++g)
                    EXPECT_EQ(buffers[i][capacities[i] + g], u'#') << "slot " << i;
            // Counting the units up to the NUL proves that the piece was written whole and closed.
            // After a refusal the buffer's content is not specified here, so it is not read.
            if (fits) {
                EXPECT_EQ(std::char_traits<char16_t>::length(buffers[c.slot]), c.length);
            }
        }
    }
    // Texts not wanted (null or capacity 0) are not written and do not limit the parse.
    CNumRange r;
    // A real buffer passed with capacity 0, where even a lone closing NUL would overwrite the
    // mark.
    char16_t one[1] = {u'#'};
    // Covers the ways to decline a text: null with 0, a buffer with 0, and null with a capacity of
    // 5.
    EXPECT_EQ(r.ParseStringChars(u"abcdef[1,2]xyz", u'.', 0, nullptr, 0, one, 0, nullptr, 5, nullptr, 0, nullptr, 0,
                                 nullptr, 0, nullptr, 0),
              1);
    EXPECT_EQ(one[0], u'#');
    // The record keeps its own full prefix whether or not a buffer asked for it.
    EXPECT_EQ(Narrow(r.m_sPrefix), "abcdef");
}

}  // namespace
