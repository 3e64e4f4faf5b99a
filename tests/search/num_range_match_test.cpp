// The in-line number-range matcher: one table of cases per kind, every match stepped
// through forward and backward, with prefix, suffix, case, separators and step.

#include "core/search/num_range_match.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Matches = std::vector<std::u16string>;

/// The line in a heap block of its exact size, so a read past it is caught by the
/// address sanitizer.
struct CExactLine {
    explicit CExactLine(const std::u16string& text) : n(text.size()), p(new char16_t[text.size() + 1])
    {
        std::copy(text.begin(), text.end(), p.get());
    }
    const char16_t* begin() const { return p.get(); }
    const char16_t* end() const { return p.get() + n; }
    size_t n;
    // Owns the characters that begin() and end() point into, so those pointers are valid only
    // while this object lives. The member also makes the type movable but not copyable.
    std::unique_ptr<char16_t[]> p;
};

/// Every match stepping forward from the line start (each search starts at the end of
/// the previous match) or backward from the end (each at the previous match's start).
Matches AllMatches(const CNumRange& range, const std::u16string& text, bool forward)
{
    // Must outlive the loop: from and m point into it. The matches in out are copies, so they may
    // leave the function.
    const CExactLine line(text);
    Matches out;
    const char16_t* from = forward ? line.begin() : line.end();
    // The bound ends the loop even if a search keeps reporting the same place. The result then
    // holds 100 entries, which no table expects, so the comparison fails instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        // Reset in each round, so a search that reports success without setting the pair fails the
        // check below instead of passing with the last match's pointers.
        const char16_t* m[2] = {nullptr, nullptr};
        // Only from moves; the line bounds stay the same in each round. The matcher can therefore
        // still see text outside the searched side, such as a suffix that lies after the start of
        // a backward search.
        const bool found = forward ? FindNumRangeInString(from, line.begin(), line.end(), range, m)
                                   : FindNumRangeInStringBackward(from, line.begin(), line.end(), range, m);
        if (!found)
            break;
        // The strict m[0] < m[1] rules out an empty match, which would leave from in place. It is
        // an EXPECT because a GoogleTest ASSERT needs a function that returns void.
        EXPECT_TRUE(m[0] >= line.begin() && m[0] < m[1] && m[1] <= line.end());
        out.emplace_back(m[0], m[1]);
        // A match includes its prefix and suffix, so the next search starts beyond those too and
        // matches cannot overlap.
        from = forward ? m[1] : m[0];
    }
    return out;
}

// One line and the matches it must give. The two directions have separate lists because they may
// cut the text differently, not merely reverse the order: with ',' as group separator "1,234" is
// one match forward, but "234" and then "1" backward.
struct CRangeCase {
    const char* name;
    // Runs after the table's common setup, so it may override it. It may be null when the common
    // setup is enough.
    std::function<void(CNumRange&)> set;
    std::u16string text;
    Matches forward;
    // In the order found, so the match nearest the line end comes first.
    Matches backward;
};

// Each case gets a fresh CNumRange, so no setting leaks into the next one. The order is kind, then
// set: several cases rely on the flag that kind has already put in place.
void RunTable(const std::vector<CRangeCase>& cases, const std::function<void(CNumRange&)>& kind)
{
    for (const CRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNumRange range;
        kind(range);
        // Calling an empty std::function throws std::bad_function_call, and the IPv6 table passes
        // nullptr for many cases.
        if (c.set)
            c.set(range);
        EXPECT_EQ(AllMatches(range, c.text, true), c.forward);
        EXPECT_EQ(AllMatches(range, c.text, false), c.backward);
    }
}

// Sets a range with both ends included. The bounds pass through double, which is exact only up to
// 2^53 in general: INT64_MAX arrives as 2^63, and SetRealBounds has to bring it back into 64 bits.
void Integer(CNumRange& r, int64_t lo, int64_t hi)
{
    r.m_bInteger = true;
    r.SetRealBounds(double(lo), true, double(hi), true);
}

void Real(CNumRange& r, double lo, bool loIn, double hi, bool hiIn)
{
    r.m_bInteger = false;
    r.SetRealBounds(lo, loIn, hi, hiIn);
}

uint32_t V4(int a, int b, int c, int d)
{
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d);
}

// A minus before a digit is a sign even after another digit, so "3-4" gives 3 and -4. Digits next
// to a decimal point are part of a real number and never match, as in "1.15" or "5.". A candidate
// may have 18 units with its sign; nineteen digits are refused even where the value would fit 64
// bits.
TEST(NumRangeMatch, IntegerTable)
{
    auto span = [](int64_t lo, int64_t hi) { return [=](CNumRange& r) { Integer(r, lo, hi); }; };
    // In "15e+3" with the range 0 to 5, forward rejects 15 and goes on to find 3 as a number of
    // its own. Backward sees the "e+" before the 3, takes it for an exponent and finds nothing.
    const std::vector<CRangeCase> cases = {
        {"inside_letters", span(10, 20), u"a15b", {u"15"}, {u"15"}},
        {"fraction_is_no_integer", span(1, 20), u"1.15", {}, {}},
        {"dot_at_end_makes_a_real", span(1, 20), u"5. 7", {u"7"}, {u"7"}},
        {"minus_after_digit", span(-5, 5), u"3-4", {u"3", u"-4"}, {u"-4", u"3"}},
        {"minus_alone", span(-5, 5), u"- -x --2", {u"-2"}, {u"-2"}},
        {"plus_is_no_sign", span(-5, 5), u"+3", {u"3"}, {u"3"}},
        {"nineteen_digits", span(INT64_MIN, INT64_MAX), u"1234567890123456789", {}, {}},
        {"eighteen_digits", span(INT64_MIN, INT64_MAX), u"-12345678901234567",
         {u"-12345678901234567"}, {u"-12345678901234567"}},
        {"group_separator",
         [](CNumRange& r) {
             // A separator counts only before exactly three digits. Forward, "1,234" is therefore
             // one number, while "12,34" splits into 12 and 34. Backward takes each digit run
             // alone.
             Integer(r, 0, 100000);
             r.m_chGroup = u',';
         },
         u"1,234 12,34", {u"1,234", u"12", u"34"}, {u"34", u"12", u"234", u"1"}},
        {"group_separator_out_of_range",
         [](CNumRange& r) {
             // Forward reads 1234, which is above 999, and passes over the whole number without
             // trying its parts. Backward tests 234 and 1 separately, and both fit.
             Integer(r, 1, 999);
             r.m_chGroup = u',';
         },
         u"1,234", {}, {u"234", u"1"}},
        {"exclusive_bounds",
         [](CNumRange& r) { r.SetRealBounds(10, false, 20, false); }, u"10 11 19 20", {u"11", u"19"},
         {u"19", u"11"}},
        {"exponent_is_not_skipped_forward", span(0, 5), u"15e+3", {u"3"}, {}},
        {"prefix",
         [](CNumRange& r) {
             // The match includes the "$". Nothing is required before the prefix, so "x$7" gives
             // "$7", while the first 5 has no prefix and is left out.
             Integer(r, 1, 9);
             r.m_sPrefix = u"$";
         },
         u"5 $5 x$7", {u"$5", u"$7"}, {u"$7", u"$5"}},
        {"suffix_ignoring_case",
         [](CNumRange& r) {
             Integer(r, 1, 9);
             r.m_sSuffix = u"kg";
         },
         u"5KG 6k 7kg", {u"5KG", u"7kg"}, {u"7kg", u"5KG"}},
        {"suffix_match_case",
         [](CNumRange& r) {
             Integer(r, 1, 9);
             r.m_sSuffix = u"kg";
             r.m_bMatchCase = true;
         },
         u"5KG 6k 7kg", {u"7kg"}, {u"7kg"}},
        {"suffix_past_the_end",
         [](CNumRange& r) {
             // The suffix needs three units but only two follow the 5, so the length must be
             // checked before the text is compared.
             Integer(r, 1, 9);
             r.m_sSuffix = u"abc";
         },
         u"5ab", {}, {}},
        {"step",
         [](CNumRange& r) {
             // A value fits when its distance from the base is a multiple of the step: 5 and 10
             // pass, 3 and 12 do not. -5 is on the step too but lies below the range.
             Integer(r, 0, 100);
             r.m_nStep = 5;
             r.m_nStepBase = 0;
         },
         u"3 5 10 12 -5", {u"5", u"10"}, {u"10", u"5"}},
        {"step_from_lowest_base",
         [](CNumRange& r) {
             // The distance from this base does not fit a signed 64-bit integer:
             // 999999999999999998 - INT64_MIN is 10223372036854775806, which is 7 times a whole
             // number. The value one higher leaves 1. The bounds are the defaults of CNumRange.
             r.m_nStep = 7;
             r.m_nStepBase = INT64_MIN;
         },
         u"999999999999999999 999999999999999998 -999999999999999999", {u"999999999999999998"},
         {u"999999999999999998"}},
        {"step_from_highest_base",
         [](CNumRange& r) {
             // INT64_MAX is itself a multiple of 7, so the multiples of 7 match, and the distance
             // to a large negative value again exceeds 64 signed bits. -999999999999999999 is on
             // the step but has 19 units with its sign, so it is no candidate.
             r.m_nStep = 7;
             r.m_nStepBase = INT64_MAX;
         },
         u"999999999999999999 999999999999999998 -99999999999999995 -99999999999999996 -999999999999999999",
         {u"999999999999999999", u"-99999999999999995"}, {u"-99999999999999995", u"999999999999999999"}},
    };
    // The cases that set only a step or call SetRealBounds themselves depend on this flag.
    RunTable(cases, [](CNumRange& r) { r.m_bInteger = true; });
}

TEST(NumRangeMatch, GroupedNumbersPastSixtyFourBitsAreNoMatchWithoutOverflow)
{
    // Twenty digits in groups read as one number too long for 64 bits (before the fix the
    // value overflowed): never a match, grouped or not, integer or real range, and the
    // number after it is still found.
    const std::u16string grouped = u"12,345,678,901,234,567,890 7";
    const std::u16string plain = u"12345678901234567890 7";
    // The real range 0 to 10 and the integer range up to INT64_MAX both hold 7, so the same
    // expectation serves both.
    for (const bool integer : {true, false}) {
        SCOPED_TRACE(integer ? "integer" : "real");
        CNumRange range;
        if (integer)
            Integer(range, 0, INT64_MAX);
        else
            Real(range, 0, true, 10, true);
        range.m_chGroup = u',';
        // Checked forward only: backward, an integer range would take groups such as 890 as
        // numbers of their own.
        EXPECT_EQ(AllMatches(range, grouped, true), Matches{u"7"});
        EXPECT_EQ(AllMatches(range, plain, true), Matches{u"7"});
    }
}

// SetRealBounds also derives the integer bounds: m_nMin is the smallest and m_nMax the largest
// integer inside the real range, clamped to 64 bits. From 1.5 to 2.5 both are 2; from 10 to 20
// with both ends excluded they are 11 and 19.
TEST(NumRangeMatch, IntegerBoundsFromRealBounds)
{
    struct Case {
        const char* name;
        double lo;
        bool loIn;
        double hi;
        bool hiIn;
        // minFloor is the lower bound rounded down, whether or not the bound is included: 1.5
        // gives 1, -2.5 gives -3, and an excluded 10 still gives 10.
        int64_t min, max, minFloor;
    };
    // One above INT64_MAX and exact as a double. Excluding -2^63 moves the minimum to INT64_MIN +
    // 1, whereas excluding -1e19, which is already outside 64 bits, leaves it at INT64_MIN.
    constexpr double Two63 = 9223372036854775808.0;
    const Case cases[] = {
        {"whole_inclusive", 10, true, 20, true, 10, 20, 10},
        {"whole_exclusive", 10, false, 20, false, 11, 19, 10},
        {"fractions_exclusive", 1.5, false, 2.5, false, 2, 2, 1},
        {"negative_fractions", -2.5, true, -1.5, true, -2, -2, -3},
        {"widest_doubles", std::numeric_limits<double>::lowest(), true, std::numeric_limits<double>::max(), true,
         INT64_MIN, INT64_MAX, INT64_MIN},
        {"beyond_64_bits_exclusive", -1e19, false, 1e19, false, INT64_MIN, INT64_MAX, INT64_MIN},
        {"two_pow_63_exclusive", -Two63, false, Two63, false, INT64_MIN + 1, INT64_MAX, INT64_MIN},
    };
    for (const Case& c : cases) {
        CNumRange r;
        r.SetRealBounds(c.lo, c.loIn, c.hi, c.hiIn);
        EXPECT_EQ(r.m_nMin, c.min) << c.name;
        EXPECT_EQ(r.m_nMax, c.max) << c.name;
        EXPECT_EQ(r.m_nMinFloor, c.minFloor) << c.name;
    }
}

TEST(NumRangeMatch, IntegerPrefixMustStartAtOrAfterTheSearchStart)
{
    CNumRange r;
    Integer(r, 1, 9);
    r.m_sPrefix = u"$";
    const std::u16string text = u"$5";
    const char16_t* m[2] = {};
    // The search starts at the 5. The "$" lies before that start, so it may not be used although
    // it is in the line.
    EXPECT_FALSE(FindNumRangeInString(text.data() + 1, text.data(), text.data() + 2, r, m));
    EXPECT_TRUE(FindNumRangeInString(text.data(), text.data(), text.data() + 2, r, m));
    // Backward a prefix may reach back to the line start.
    EXPECT_TRUE(FindNumRangeInStringBackward(text.data() + 2, text.data(), text.data() + 2, r, m));
    EXPECT_EQ(m[0], text.data());
}

// A chain such as "1.2.3" is read as one piece and is no number, so none of its parts match.
// Exponents count only forward: "15e3" is 15000 there, while backward the 3 is tested alone, or -3
// in "15e-3".
TEST(NumRangeMatch, RealTable)
{
    auto span = [](double lo, bool loIn, double hi, bool hiIn) {
        return [=](CNumRange& r) { Real(r, lo, loIn, hi, hiIn); };
    };
    // 102 units with a value near 1e99, well inside the case's bounds of ±1e300, so only the
    // length can rule it out.
    const std::u16string hundredDigits = u"1" + std::u16string(99, u'0') + u".5";
    const std::vector<CRangeCase> cases = {
        {"inclusive", span(1.5, true, 2.5, true), u"1.49 1.5 x2.0 2.5 2.51", {u"1.5", u"2.0", u"2.5"},
         {u"2.5", u"2.0", u"1.5"}},
        {"exclusive", span(1.5, false, 2.5, false), u"1.5 2.5", {}, {}},
        {"whole_number_in_real_range", span(1.5, true, 2.5, true), u"x2y", {u"2"}, {u"2"}},
        {"version_string", span(-1e9, true, 1e9, true), u"1.2.3", {}, {}},
        {"negative_fraction", span(-1, true, 0, true), u"a-0.5 .5", {u"-0.5"}, {u"-0.5"}},
        {"leading_separator", span(0, true, 1, true), u"x.25", {u".25"}, {u".25"}},
        {"exponent_forward", span(10000, true, 20000, true), u"15e3", {u"15e3"}, {}},
        {"exponent_backward_reads_the_digits", span(2, true, 4, true), u"15e3 15e+3", {}, {u"3", u"3"}},
        {"negative_exponent_backward", span(-4, true, -2, true), u"15e-3", {}, {u"-3"}},
        {"decimal_comma_group_dot",
         [](CNumRange& r) {
             // With the separators swapped, "1.234,5" is 1234.5. In a real range backward also
             // keeps the groups together, unlike in an integer range.
             Real(r, 1234, true, 1235, true);
             r.m_chDecimal = u',';
             r.m_chGroup = u'.';
         },
         u"1.234,5 1234,5", {u"1.234,5", u"1234,5"}, {u"1234,5", u"1.234,5"}},
        {"hundred_digit_candidate_is_no_match", span(-1e300, true, 1e300, true), hundredDigits, {}, {}},
        {"long_integer_part_passes_the_quick_test", span(1e19, true, 1e21, true), u"12345678901234567890.5",
         {u"12345678901234567890.5"}, {u"12345678901234567890.5"}},
        {"prefix_and_suffix",
         [](CNumRange& r) {
             Real(r, 0, true, 10, true);
             r.m_sPrefix = u"v=";
             r.m_sSuffix = u"%";
         },
         u"v=2.5% 3.5% v=4.5", {u"v=2.5%"}, {u"v=2.5%"}},
    };
    RunTable(cases, [](CNumRange& r) { r.m_bInteger = false; });
}

TEST(NumRangeMatch, IPv4Table)
{
    auto span = [](uint32_t lo, uint32_t hi) {
        return [=](CNumRange& r) {
            r.m_nIPv4Min = lo;
            r.m_nIPv4Max = hi;
            r.m_nIPv4Base = lo;
        };
    };
    const auto ten = span(V4(10, 0, 0, 0), V4(10, 255, 255, 255));
    const std::vector<CRangeCase> cases = {
        {"inside", ten, u"ip=10.1.2.3;", {u"10.1.2.3"}, {u"10.1.2.3"}},
        {"leading_zero", ten, u"10.01.2.3", {}, {}},
        {"five_parts", ten, u"10.1.2.3.4", {}, {}},
        {"leading_dot", ten, u".10.1.2.3", {}, {}},
        {"five_parts_any_range", span(0, UINT32_MAX), u"10.1.2.3.4 1.2.3.4", {u"1.2.3.4"}, {u"1.2.3.4"}},
        {"part_too_big", span(0, UINT32_MAX), u"1.2.3.256", {}, {}},
        {"outside", ten, u"11.0.0.0 10.255.255.255", {u"10.255.255.255"}, {u"10.255.255.255"}},
        {"two", ten, u"10.0.0.1,10.0.0.2", {u"10.0.0.1", u"10.0.0.2"}, {u"10.0.0.2", u"10.0.0.1"}},
        {"step",
         [](CNumRange& r) {
             r.m_nIPv4Min = r.m_nIPv4Base = V4(10, 0, 0, 0);
             r.m_nIPv4Max = V4(10, 0, 0, 255);
             r.m_nStep = 4;
         },
         u"10.0.0.3 10.0.0.4 10.0.0.8", {u"10.0.0.4", u"10.0.0.8"}, {u"10.0.0.8", u"10.0.0.4"}},
        {"step_from_the_top",
         [](CNumRange& r) {
             r.m_nIPv4Base = UINT32_MAX;
             r.m_nStep = 2;
         },
         u"255.255.255.255 0.0.0.1 0.0.0.0", {u"255.255.255.255", u"0.0.0.1"}, {u"0.0.0.1", u"255.255.255.255"}},
        {"suffix",
         [](CNumRange& r) { r.m_sSuffix = u":80"; }, u"1.2.3.4:8 1.2.3.5:80", {u"1.2.3.5:80"},
         {u"1.2.3.5:80"}},
    };
    RunTable(cases, [](CNumRange& r) { r.m_bIPv4 = true; });
}

// Without "::" an address needs all seven colons, which keeps a time such as "12:30:45" out.
// Groups have no leading zero and at most four digits. The step works on the full 128 bits:
// "0:0:0:1::2" is 2^64 + 2, a multiple of 3, although its low half alone is not.
TEST(NumRangeMatch, IPv6Table)
{
    const std::u16string longRun = std::u16string(300, u'a') + std::u16string(300, u':');
    const std::vector<CRangeCase> cases = {
        {"address", nullptr, u"x 2001:db8::1", {u"2001:db8::1"}, {u"2001:db8::1"}},
        {"at_line_start", nullptr, u"2001:db8::1 z", {u"2001:db8::1"}, {u"2001:db8::1"}},
        {"leading_zero_group", nullptr, u"2001:0db8::1", {}, {}},
        {"neither_pair_nor_seven", nullptr, u"1:2:3 12:30:45", {}, {}},
        {"seven_colons", nullptr, u"1:2:3:4:5:6:7:8", {u"1:2:3:4:5:6:7:8"}, {u"1:2:3:4:5:6:7:8"}},
        {"triple_colon", nullptr, u":::1", {}, {}},
        {"two_pairs", nullptr, u"1::2::3", {}, {}},
        {"loopback", nullptr, u"[::1]", {u"::1"}, {u"::1"}},
        {"pair_alone_is_too_short", nullptr, u"::", {}, {}},
        {"five_digit_group", nullptr, u"12345::1", {}, {}},
        {"long_hex_and_colon_run", nullptr, longRun, {}, {}},
        {"bounds",
         [](CNumRange& r) {
             // Equal high halves pin the first four groups to 2001:db8:0:0, so the low half
             // decides. "2001:db8::1:0" has the low half 0x10000, one above the maximum, and
             // "2001:db9::1" already fails on the high half.
             r.m_nIPv6MinHi = r.m_nIPv6MaxHi = 0x20010db800000000ull;
             r.m_nIPv6MinLo = 0;
             r.m_nIPv6MaxLo = 0xffff;
         },
         u"2001:db8::1 2001:db9::1 2001:db8::1:0", {u"2001:db8::1"}, {u"2001:db8::1"}},
        {"step_across_the_halves",
         [](CNumRange& r) { r.m_nStep = 3; },
         u"0:0:0:1:: 0:0:0:1::2 ::3 ::4", {u"0:0:0:1::2", u"::3"}, {u"::3", u"0:0:0:1::2"}},
        {"full_range_extremes", nullptr, u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff ::0",
         {u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", u"::0"}, {u"::0", u"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"}},
    };
    RunTable(cases, [](CNumRange& r) {
        r.m_bIPv6 = true;
        r.m_nIPv6MinHi = r.m_nIPv6MinLo = 0;
        r.m_nIPv6MaxHi = r.m_nIPv6MaxLo = UINT64_MAX;
    });
}

TEST(NumRangeMatch, ParseIpAddress)
{
    uint64_t hi = 0, lo = 0;
    // ASSERT, so that hi and lo are not checked after a failed parse.
    ASSERT_TRUE(ParseIpAddress(u"2001:db8::1", hi, lo));
    EXPECT_EQ(hi, 0x20010db800000000ull);
    EXPECT_EQ(lo, 1u);
    ASSERT_TRUE(ParseIpAddress(u"1::", hi, lo));
    EXPECT_EQ(hi, 0x0001000000000000ull);
    EXPECT_EQ(lo, 0u);
    // The entry with a trailing blank shows that the text must be an address from end to end; an
    // address at its start is not enough.
    for (const char16_t* bad : {u"::", u"2001:0db8::1", u"1:2:3", u"1::2::3", u"2001:db8::1 ", u"g::1", u""})
        EXPECT_FALSE(ParseIpAddress(bad, hi, lo)) << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
}

// The values are stored unchecked, which lets the tests pass the special millisecond 1000. The day
// of the week stays 0.
ov_date_time Date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    ov_date_time t{};
    t.m_wYear = uint16_t(y);
    t.m_wMonth = uint16_t(mo);
    t.m_wDay = uint16_t(d);
    t.m_wHour = uint16_t(h);
    t.m_wMinute = uint16_t(mi);
    t.m_wSecond = uint16_t(s);
    t.m_wMilliseconds = uint16_t(ms);
    return t;
}

// Replaces the notations and both bounds, so a case that wants another bound must change it after
// this call.
void DateRange(CNumRange& r, const char16_t* notation, ov_date_time lo, ov_date_time hi)
{
    r.m_bDate = true;
    r.m_aDateFormats.clear();
    CDateFormat format;
    // A failed ASSERT leaves only this function, not the calling test, and the bounds are then not
    // set.
    ASSERT_TRUE(format.Init(notation));
    r.m_aDateFormats.push_back(format);
    r.m_dateMin = lo;
    r.m_dateMax = hi;
}

TEST(NumRangeMatch, DateTable)
{
    // The cases capture these lambdas by reference, which holds because RunTable finishes before
    // they go out of scope.
    const auto year = [](CNumRange& r) {
        DateRange(r, u"yyyy-MM-dd HH:mm:ss", Date(2026, 1, 1), Date(2026, 12, 31, 23, 59, 59));
    };
    // A date without a time counts as midnight, so the upper bound of March 31 at 00:00:00 still
    // takes in "2026-03-31".
    const auto days = [](CNumRange& r) { DateRange(r, u"yyyy-MM-dd", Date(2026, 3, 1), Date(2026, 3, 31)); };
    const std::vector<CRangeCase> cases = {
        {"inside", year, u"at 2026-03-04 05:06:07 ok", {u"2026-03-04 05:06:07"}, {u"2026-03-04 05:06:07"}},
        {"before", year, u"2025-12-31 23:59:59", {}, {}},
        // Millisecond 1000 is the instant just before the written time.
        {"upper_bound_just_before_leaves_it_out",
         [&](CNumRange& r) {
             year(r);
             r.m_dateMax = Date(2026, 12, 31, 23, 59, 59, 1000);
         },
         u"2026-12-31 23:59:59", {}, {}},
        {"lower_bound_just_before_takes_it_in",
         [&](CNumRange& r) {
             year(r);
             r.m_dateMin = Date(2026, 1, 1, 0, 0, 0, 1000);
         },
         u"2026-01-01 00:00:00", {u"2026-01-01 00:00:00"}, {u"2026-01-01 00:00:00"}},
        {"milliseconds_are_not_read", year, u"2026-03-04 05:06:07.250", {u"2026-03-04 05:06:07"},
         {u"2026-03-04 05:06:07"}},
        {"upper_bound_exact", year, u"2026-12-31 23:59:59", {u"2026-12-31 23:59:59"}, {u"2026-12-31 23:59:59"}},
        {"bad_day", days, u"2026-03-32 2026-02-29", {}, {}},
        {"two_dates", days, u"2026-03-05,2026-04-01;2026-03-31", {u"2026-03-05", u"2026-03-31"},
         {u"2026-03-31", u"2026-03-05"}},
        {"digit_run_before", days, u"12026-03-05 x2026-03-06", {u"2026-03-06"}, {u"2026-03-06"}},
        {"digit_after", days, u"2026-03-051", {}, {}},
        {"prefix",
         [&](CNumRange& r) {
             days(r);
             r.m_sPrefix = u"on ";
         },
         u"on 2026-03-05 at 2026-03-06", {u"on 2026-03-05"}, {u"on 2026-03-05"}},
    };
    // There is no common setup: each case turns on date matching through DateRange.
    RunTable(cases, [](CNumRange&) {});
}

TEST(NumRangeMatch, MonthNameDatesAfterBlanksAreFoundBothWays)
{
    CNumRange r;
    DateRange(r, u"MMM d, yyyy", Date(2026, 1, 1), Date(2026, 12, 31));
    // Index 2 is the third month. The searched text is built from this table entry, so it has to
    // hold a name.
    ASSERT_FALSE(r.m_aDateFormats[0].m_asMonthLower[2].empty());
    const std::u16string third = r.m_aDateFormats[0].m_asMonthUpper[2];  // any case matches
    // The two blanks must not become part of the match, which starts at the month name in both
    // directions.
    const std::u16string text = u"x  " + third + u" 5, 2026 y";
    const Matches both = {third + u" 5, 2026"};
    EXPECT_EQ(AllMatches(r, text, true), both);
    EXPECT_EQ(AllMatches(r, text, false), both);
}

TEST(NumRangeMatch, DateLimitsAndRecord)
{
    CNumRange r;
    DateRange(r, u"yyyy-MM-dd HH:mm:ss", Date(2026, 1, 1), Date(2026, 12, 31, 23, 59, 59));
    const std::u16string text = u"2026-03-04 05:06:07";
    const char16_t* m[2] = {};
    // A date that runs past the limit is no match there, in either direction.
    EXPECT_FALSE(FindNumRangeInString(text.data(), text.data(), text.data() + 18, r, m));
    // The limit cuts off the last digit of the seconds. The remaining "05:06:0" must not pass as a
    // shorter time.
    EXPECT_FALSE(FindNumRangeInStringBackward(text.data() + 18, text.data(), text.data() + 18, r, m));
    // Backward, the date must end at or before the search start.
    EXPECT_FALSE(FindNumRangeInStringBackward(text.data() + 18, text.data(), text.data() + 19, r, m));
    ov_date_time got{};
    // The optional last argument receives the date that was read, not only its place in the line.
    ASSERT_TRUE(FindNumRangeInString(text.data(), text.data(), text.data() + 19, r, m, &got));
    EXPECT_EQ(got.m_wYear, 2026);
    EXPECT_EQ(got.m_wSecond, 7);
    EXPECT_EQ(got.m_wMilliseconds, 0);
    EXPECT_EQ(got.m_wDayOfWeek, 0);  // the readers never set the day of the week
}

// Year down to second decide first, and milliseconds count only when those are equal. 1000 is not
// a large count but the instant before the second: at the lower bound it falls outside, at the
// upper bound inside.
TEST(NumRangeMatch, DateBoundsCompareFieldsThenMilliseconds)
{
    struct Case {
        const char* name;
        ov_date_time value;
        bool inRange;
    };
    // Different milliseconds in the two bounds show that each end is compared with its own: 499
    // misses the lower 500, and 251 passes the upper 250.
    const ov_date_time lo = Date(2026, 5, 5, 10, 0, 0, 500);
    const ov_date_time hi = Date(2026, 5, 5, 12, 0, 0, 250);
    const Case cases[] = {
        {"lower_equal_ms", Date(2026, 5, 5, 10, 0, 0, 500), true},
        {"lower_smaller_ms", Date(2026, 5, 5, 10, 0, 0, 499), false},
        {"lower_just_before", Date(2026, 5, 5, 10, 0, 0, 1000), false},
        {"upper_just_before", Date(2026, 5, 5, 12, 0, 0, 1000), true},
        {"upper_smaller_ms", Date(2026, 5, 5, 12, 0, 0, 100), true},
        {"upper_larger_ms", Date(2026, 5, 5, 12, 0, 0, 251), false},
        {"day_of_week_ignored", [] { auto d = Date(2026, 5, 5, 11); d.m_wDayOfWeek = 6; return d; }(), true},
        {"next_day", Date(2026, 5, 6), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumRangeDateInRange(c.value, lo, hi), c.inRange) << c.name;
}

}  // namespace
