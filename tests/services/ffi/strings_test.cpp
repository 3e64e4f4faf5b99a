// The string makers: strict forms refuse ill-formed UTF-8 and UTF-16 with an invalid-argument
// error, lossy forms put one U+FFFD per maximal ill-formed subpart.

#include "services/ffi/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Table-driven tests run each input through the checker, the strict maker and the lossy maker, so
// the three have to agree on what is well-formed. The UTF-8 tests add a random sweep for sequences
// the table lacks. The UTF-16 test repeats the table pattern on code units.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct CUtf8Case {
    const char* name;
    std::string bytes;
    std::string lossy;  // equal to bytes when they are well-formed
};

// After E0 the next byte must lie in A0..BF, so in E0 80 AF the lead stands alone and each byte
// gets its own mark. F0 9F 98 is a valid start cut short, so it gets a single mark. Literals such
// as "a\xFF" "b" are split because a hex escape would swallow the b, and the row with a NUL passes
// its length, or the string would end there.
const CUtf8Case Utf8Cases[] = {
    {"empty", "", ""},
    {"ascii_with_del_and_nul", std::string("a\x7F\0b", 4), std::string("a\x7F\0b", 4)},
    {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"largest_scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"overlong_c0", "\xC0\xAF", R + R},
    {"overlong_e0", "\xE0\x80\xAF", R + R + R},
    {"overlong_f0", "x\xF0\x8F\xBF\xBFy", "x" + R + R + R + R + "y"},
    {"surrogate_ed", "\xED\xA0\x80", R + R + R},
    {"above_max_f4", "\xF4\x90\x80\x80", R + R + R + R},
    {"f5_lead", "\xF5\x80", R + R},
    {"ff_byte", "a\xFF" "b", "a" + R + "b"},
    {"lone_continuation", "a\x80" "b", "a" + R + "b"},
    {"truncated_two_at_end", "ab\xC3", "ab" + R},
    {"truncated_three_then_ascii", "\xE2\x82" "A", R + "A"},
    {"truncated_four_one_subpart", "\xF0\x9F\x98 ", R + " "},
    {"truncated_four_at_end", "\xF0\x9F", R},
    {"lead_then_lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
    {"valid_after_invalid", "\xE2\x28\xA1", R + "(" + R},
};

TEST(Utf8Makers, StrictRefusesAndLossyMendsEachSubpart)
{
    for (const auto& c : Utf8Cases) {
        SCOPED_TRACE(c.name);
        // Mending changes any ill-formed input, so equality with the lossy column marks a valid
        // row.
        const bool valid = c.bytes == c.lossy;
        EXPECT_EQ(api::IsUtf8(c.bytes), valid);
        const api::ResultString strict = api::string_from_utf8(c.bytes);
        // Must be an ASSERT, since the branches below read value() or error() on the strength of
        // it.
        ASSERT_EQ(strict.has_value(), valid);
        if (valid) {
            EXPECT_EQ(strict.value(), c.bytes);
        } else {
            EXPECT_TRUE(strict.error().has_kind(api::KindInvalidArgument));
            EXPECT_NE(strict.err_to_string().find("invalid UTF-8 at byte "), std::string::npos);
        }
        EXPECT_EQ(api::str_view_from_utf8(c.bytes).has_value(), valid);
        EXPECT_EQ(api::string_from_utf8_lossy(c.bytes), c.lossy);
    }
}

TEST(Utf8Makers, StrictErrorNamesTheFirstBadByte)
{
    // "ok " fills bytes 0 to 2, the two-byte letter 3 and 4, the space 5, so the bad lead E0 is at
    // 6.
    EXPECT_EQ(api::string_from_utf8("ok \xC3\xA9 \xE0\x80").err_to_string(), "invalid UTF-8 at byte 6");
    const std::string_view src = "abc";
    const auto view = api::str_view_from_utf8(src);
    ASSERT_TRUE(view.has_value());
    // Equal pointers show that the view refers to the caller's bytes rather than to a copy.
    EXPECT_EQ(view.value().data(), src.data());
}

TEST(Utf8Makers, LossyOutputIsAlwaysWellFormed)
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(29);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 24, '\0');
        // About two bytes in three come out at 0x80 or above, which makes multi-byte and broken
        // sequences frequent.
        for (auto& b : bytes)
            b = char(rng() % 3 == 0 ? 0x80 + rng() % 0x80 : rng() % 0x100);
        const std::string lossy = api::string_from_utf8_lossy(bytes);
        ASSERT_TRUE(api::IsUtf8(lossy)) << testing::PrintToString(bytes);
        if (api::IsUtf8(bytes)) {
            EXPECT_EQ(lossy, bytes);
        }
    }
}

struct CUtf16Case {
    const char* name;
    std::u16string units;
    std::string lossy;
    // Stated per row, because UTF-16 units cannot be compared with the UTF-8 in lossy.
    bool valid;
};

TEST(Utf16Makers, StrictRefusesLoneSurrogatesAndLossyReplacesEach)
{
    const CUtf16Case Cases[] = {
        {"empty", u"", "", true},
        {"bmp", u"a\u00E9\u20AC", "a\xC3\xA9\xE2\x82\xAC", true},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", true},
        {"lone_high_at_end", std::u16string(u"x") + char16_t(0xD83D), "x" + R, false},
        {"lone_low", std::u16string(1, char16_t(0xDE00)) + u"y", R + "y", false},
        {"reversed_pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, R + R, false},
        {"high_then_high_then_low", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         R + "\xF0\x9F\x98\x80", false},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        const api::ResultString strict = api::string_from_utf16(c.units);
        ASSERT_EQ(strict.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(strict.value(), c.lossy);
        } else {
            EXPECT_TRUE(strict.error().has_kind(api::KindInvalidArgument));
        }
        EXPECT_EQ(api::string_from_utf16_lossy(c.units), c.lossy);
    }
    // The position counts 16-bit units, not bytes: DC00 is unit 1 though it starts at byte 2.
    EXPECT_EQ(api::string_from_utf16(std::u16string{u'a', char16_t(0xDC00)}).err_to_string(),
              "unpaired UTF-16 surrogate at unit 1");
}

} // namespace
