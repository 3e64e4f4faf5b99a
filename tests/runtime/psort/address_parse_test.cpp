// The IPv4 readers: one part, a whole address, and where the text pointer stops.
#include "core/runtime/psort/address_parse.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// One call of ParseIPv4Part: the text, the expected result and how far the pointer moves.
struct CPartCase {
    const char* name;
    std::u16string_view text;
    bool ok;
    uint32_t value;  // checked on success
    int stop;        // pointer offset afterwards (a part too long steps back by one)
};

// A digit that cannot belong to the part is treated in two ways. After a first digit other than 2
// it is left unread and the part succeeds: 1999 gives 199 with stop 3, and 999 gives 99 with stop
// 2. After a first 2 the part fails and the pointer steps back: 256 stops at 1, 2490 at 2.
const CPartCase PartCases[] = {
    {"zero", u"0", true, 0, 1},
    {"zero_dot", u"0.", true, 0, 1},
    {"leading_zero", u"01", false, 0, 0},
    {"one", u"1x", true, 1, 1},
    {"one_three_digits", u"199", true, 199, 3},
    {"one_fourth_digit_left", u"1999", true, 199, 3},
    {"two_alone", u"2.", true, 2, 1},
    {"two_four_nine", u"249", true, 249, 3},
    {"two_five_five", u"255", true, 255, 3},
    {"two_five", u"25.", true, 25, 2},
    {"two_five_six_back_one", u"256", false, 0, 1},
    {"two_four_nine_digit_back_one", u"2490", false, 0, 2},
    {"two_six", u"26", true, 26, 2},
    {"two_six_digit_back_one", u"260", false, 0, 1},
    {"nine_nine", u"99", true, 99, 2},
    {"nine_nine_third_left", u"999", true, 99, 2},
    {"not_a_digit", u".1", false, 0, 0},
    {"full_width_digit", u"\xFF11", false, 0, 0},
};

TEST(AddressParse, PartTable)
{
    for (const auto& c : PartCases) {
        SCOPED_TRACE(c.name);
        const char16_t* p = c.text.data();
        uint32_t v = 0;
        EXPECT_EQ(ParseIPv4Part(&p, c.text.data() + c.text.size(), &v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        // Checked on failure too, because the step back is part of what the reader promises.
        EXPECT_EQ(p - c.text.data(), c.stop);
    }
}

struct CTextCase {
    const char* name;
    std::u16string_view text;
    int end;  // -1: the whole text
    bool ok;
    uint32_t value;
    int stop;  // checked on success
};

const CTextCase TextCases[] = {
    {"zeros", u"0.0.0.0", -1, true, 0, 7},
    {"all_ones", u"255.255.255.255", -1, true, 0xFFFFFFFFu, 15},
    {"private", u"192.168.1.1", -1, true, 0xC0A80101u, 11},
    {"private_ten", u"192.168.1.10", -1, true, 0xC0A8010Au, 12},
    {"ten", u"10.0.0.1", -1, true, 0x0A000001u, 8},
    {"first_too_big", u"256.1.1.1", -1, false, 0, 0},
    {"three_hundred", u"300.1.1.1", -1, false, 0, 0},
    {"last_too_big", u"1.2.3.256", -1, false, 0, 0},
    {"leading_zero_first", u"01.1.1.1", -1, false, 0, 0},
    {"leading_zero_second", u"1.02.3.4", -1, false, 0, 0},
    {"leading_zero_last", u"1.2.3.04", -1, false, 0, 0},
    {"last_zero", u"1.2.3.0", -1, true, 0x01020300u, 7},
    {"four_digits", u"1234.1.1.1", -1, false, 0, 0},
    {"five_parts", u"1.2.3.4.5", -1, false, 0, 0},
    {"trailing_dot", u"1.2.3.4.", -1, false, 0, 0},
    {"empty_part", u"1..2.3.4", -1, false, 0, 0},
    {"three_parts", u"1.2.3", -1, false, 0, 0},
    {"letter_after", u"1.2.3.4x", -1, true, 0x01020304u, 7},
    {"space_after", u"1.2.3.4 rest", -1, true, 0x01020304u, 7},
    {"port", u"10.0.0.1:8080", -1, true, 0x0A000001u, 8},
    {"prefix_len", u"10.0.0.1/24", -1, true, 0x0A000001u, 8},
    {"two_digit_last", u"1.2.3.45", -1, true, 0x0102032Du, 8},
    {"two_digit_last_x", u"1.2.3.45x", -1, true, 0x0102032Du, 8},
    {"three_digit_last_too_big", u"1.2.3.456", -1, false, 0, 0},
    {"range_ends_before_digit", u"1.2.3.45", 7, true, 0x01020304u, 7},
    {"range_ends_before_dot", u"1.2.3.4.5", 7, true, 0x01020304u, 7},
    {"sign", u"+1.2.3.4", -1, false, 0, 0},
    {"space_inside", u"1. 2.3.4", -1, false, 0, 0},
};

TEST(AddressParse, TextTable)
{
    for (const auto& c : TextCases) {
        SCOPED_TRACE(c.name);
        const char16_t* p = c.text.data();
        const char16_t* end = c.end < 0 ? c.text.data() + c.text.size() : c.text.data() + c.end;
        // A marker that no successful case expects, so a write on failure shows up.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(ParseIPv4Text(&p, end, &v) != 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(p - c.text.data(), c.stop);
        } else {
            EXPECT_EQ(v, 0xDEADBEEFu) << "written only on success";
        }
    }
}

TEST(AddressParse, FailedTextLeavesPointerAfterLastDot)
{
    // Callers that look for an address later in the text continue from there.
    const std::u16string_view t = u"1.2.x.4";
    const char16_t* p = t.data();
    uint32_t v = 0;
    // The parts 1 and 2 and their dots are consumed, then x at offset 4 is no digit; the pointer
    // stays there and does not return to the start.
    EXPECT_EQ(ParseIPv4Text(&p, t.data() + t.size(), &v), 0);
    EXPECT_EQ(p - t.data(), 4);
}

}  // namespace

namespace {

// The IPv6 key token: each rule of the scan and of the acceptance, once.
TEST(RecogniseIPv6Key, Cases)
{
    struct CCase {
        const char* name;
        std::u16string_view text;
        bool ok;
        uint64_t high, low;
    } const cases[] = {
        {"documentation", u"2001:db8::1", true, 0x20010DB800000000ull, 1},
        {"loopback", u"::1", true, 0, 1},
        {"full_form", u"1:2:3:4:5:6:7:8", true, 0x0001000200030004ull, 0x0005000600070008ull},
        {"trailing_double_colon", u"1::", true, 0x0001000000000000ull, 0},
        {"upper_case", u"DEAD:beef::", true, 0xDEADBEEF00000000ull, 0},
        {"single_zeros", u"0:0:0:0:0:0:0:1", true, 0, 1},
        {"leading_zero_group", u"2001:0db8::1", false, 0, 0},
        {"leading_zero_at_end", u"::0a", false, 0, 0},
        {"short_group_at_end", u"::a", true, 0, 0xA},
        {"gap_before_last", u"1:2:3:4:5:6::7", true, 0x0001000200030004ull, 0x0005000600000007ull},
        {"eight_colons_end", u"1:2:3:4:5:6:7::", false, 0, 0},
        {"eight_colons_start", u"::2:3:4:5:6:7:8", false, 0, 0},
        {"double_colon_alone", u"::", false, 0, 0},
        {"five_digits", u"12345::1", false, 0, 0},
        {"three_colons", u"1:::2", false, 0, 0},
        {"two_double_colons", u"1::2::3", false, 0, 0},
        {"leading_single_colon", u":1:2:3:4:5:6:7", false, 0, 0},
        {"time_with_zeros", u"10:30:00", false, 0, 0},
        {"time_without_double_colon", u"10:30:15", false, 0, 0},
        {"zone_after", u"fe80::1%en0", true, 0xFE80000000000000ull, 1},
        {"prefix_length_after", u"2001:db8::/32", true, 0x20010DB800000000ull, 0},
        {"dotted_tail_ends_token", u"::ffff:192.0.2.1", true, 0, 0xFFFF0192ull},
        {"forty_units", u"1:2:3:4:5:6:7:8888888888888888888888888", false, 0, 0},
        {"zero_last_unit", u"2001:db8::0", true, 0x20010DB800000000ull, 0},
        {"one_colon", u"ab:cd", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects 7 in either half, so the checks below prove that a refused token leaves
        // both outputs untouched.
        uint64_t high = 7, low = 7;
        const bool ok = RecogniseIPv6Key(c.text.data(), c.text.data() + c.text.size(), high, low);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(high, c.high);
            EXPECT_EQ(low, c.low);
        } else {
            EXPECT_EQ(high, 7u);
            EXPECT_EQ(low, 7u);
        }
    }
}

}  // namespace
