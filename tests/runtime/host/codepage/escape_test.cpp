// Escape sequences: escaping options, unescaping every kind of sequence, the
// capacity of the buffer form and the two digit readers.

#include "core/runtime/host/codepage/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the escaper and unescaper against literal tables, then against each other: random texts
// are escaped, unescaped and compared with the original. The remaining tests pin what the tables
// cannot show: how much of a buffer is written, and where the digit readers leave the pointer they
// advance. The tests share no state, so each can run alone.
TEST(EscapeString, Options)
{
    // Literals such as u"\x01" u"a" are split because a C++ \x escape takes every hexadecimal
    // digit after it; joined, they would be the single unit U+001A.
    const struct {
        const char* name;
        std::u16string text;
        bool bSpaces, bBrackets, bRegex, bKeepLineBreaks;
        std::u16string expected;
    } cases[] = {
        {"controls", u"\t\r\n\x01", false, false, false, false, u"\\t\\r\\n\\x01"},
        {"line_breaks_kept", u"a\r\nb\t", false, false, false, true, u"a\r\nb\\t"},
        {"backslash_doubled", u"a\\b", false, false, false, false, u"a\\\\b"},
        {"zero_width_space", u"\u200B", false, false, false, false, u"\\u200b"},
        {"space", u"a z", true, false, false, false, u"a\\x20z"},
        // Before "b" the old \x20 read back as U+020B.
        {"space_before_b", u"a b", true, false, false, false, u"a\\u0020b"},
        {"space_kept", u"a b", false, false, false, false, u"a b"},
        {"brackets", u"(a)[b]{c}", false, true, false, false, u"\\(a\\)\\[b\\]{c}"},
        {"regex", u"$()*+.?[]^{|}x", false, false, true, false,
         u"\\$\\(\\)\\*\\+\\.\\?\\[\\]\\^\\{\\|\\}x"},
        {"regex_and_brackets_one_backslash", u"(", false, true, true, false, u"\\("},
        {"backquote_dollar_with_line_breaks", u"`$", false, false, false, true, u"\\`\\$"},
        {"escape_char_0x1b", u"\x1B", false, false, false, false, u"\\x1b"},
        // \x reads up to six digits: before a hexadecimal digit the four-digit \u form.
        {"control_before_hex_digit", u"\x01" u"a\x1F" u"0\x02" u"g", false, false, false, false,
         u"\\u0001a\\u001f0\\x02g"},
        {"space_before_hex_digit", u"a bc F", true, false, false, false, u"a\\u0020bc\\u0020F"},
        {"letter_escape_before_hex_digit", u"\tA", false, false, false, false, u"\\tA"},
        {"regex_keeps_two_digits", u"\x01" u"a", false, false, true, false, u"\\x01a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeString(c.text.c_str(), c.bSpaces, c.bBrackets, c.bRegex, c.bKeepLineBreaks),
                  c.expected);
    }
}

TEST(EscapeStringCtrlOnly, OnlyControls)
{
    EXPECT_EQ(EscapeStringCtrlOnly(u"a\\b\t\x1F("), u"a\\b\\t\\x1f(");
    EXPECT_TRUE(NeedEscapeStringCtrl(u"ab\x01"));
    EXPECT_FALSE(NeedEscapeStringCtrl(u"ab \u200B"));
}

// Unescaping what was escaped gives the text back, whatever follows an escape: a seeded walk
// over texts of controls, spaces, hexadecimal digits, backslashes and escape letters.
TEST(EscapeString, UnescapingGivesTheTextBack)
{
    // The blanks between the entries belong to the alphabet, so a space is drawn 11 times in 29.
    // There is no NUL, because c_str() hands over text that ends at the first one.
    const std::u16string alphabet = u"\x01\x02\x09\x0A\x0D\x1B\x1F 0 9 a f A F g x u \\ \u200B";
    // The fixed seed makes a failing round repeatable; one more or one fewer call to next()
    // changes all the texts after it.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of this generator have short periods (the lowest just alternates), so they
        // are dropped before the modulo.
        return seed >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        for (uint32_t k = 0, n = 1 + next() % 12; k < n; ++k)
            text += alphabet[next() % alphabet.size()];
        const bool spaces = next() % 2;
        // The regex form stays off: it writes U+0001 before "a" as \x01a, which would read back as
        // one character.
        const std::u16string escaped = EscapeString(text.c_str(), spaces, false, false, false);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // CR is in the alphabet, and without bKeepCR an escaped \r would be dropped.
        EXPECT_EQ(UnescapeString(escaped.c_str(), true), text);
        const std::u16string controlsOnly = EscapeStringCtrlOnly(text.c_str());
        // This form leaves backslashes single, so a backslash before "g" would read back as "g"
        // alone.
        if (text.find(u'\\') == std::u16string::npos) {
            EXPECT_EQ(UnescapeString(controlsOnly.c_str(), true), text);
        }
    }
}

TEST(UnescapeString, Sequences)
{
    // Seven octal sevens make 0x1FFFFF, of which the low 16 bits, 0xFFFF, remain. Expected texts
    // holding a NUL pass their length, since a plain literal would end there.
    const struct {
        const char* name;
        std::u16string text;
        bool bKeepCR;
        std::u16string expected;
    } cases[] = {
        {"letters", u"\\a\\b\\t\\n\\v\\f", false, u"\a\b\t\n\v\f"},
        {"hex_x", u"\\x41", false, u"A"},
        {"hex_u", u"\\u0041", false, u"A"},
        {"hex_upper_x", u"\\X41z", false, u"Az"},
        {"hex_u_four_digits_only", u"\\u00411", false, u"A1"},
        {"supplementary", u"\\x1F600", false, u"\U0001F600"},
        {"above_10ffff_no_lone_surrogate", u"\\xFFFFFF", false, u"\uFFFD"},
        {"octal", u"\\101", false, u"A"},
        {"octal_kept_to_16_bits", u"\\7777777", false, std::u16string(1, char16_t(0xFFFF))},
        {"eight_gives_nul_then_digit", u"\\8", false, std::u16string(u"\0" "8", 2)},
        {"hex_without_digit", u"\\xq", false, std::u16string(u"\0q", 2)},
        {"other_char", u"\\q", false, u"q"},
        {"backslash", u"\\\\", false, u"\\"},
        {"trailing_backslash_dropped", u"ab\\", false, u"ab"},
        {"cr_dropped", u"a\\rb", false, u"ab"},
        {"cr_kept", u"a\\rb", true, u"a\rb"},
        {"zero_width_space_round_trip", u"\\u200b", false, u"\u200B"},
        {"empty", u"", false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnescapeString(c.text.c_str(), c.bKeepCR), c.expected);
    }
}

TEST(UnescapeString, BufferCapacity)
{
    char16_t buf[8];
    EXPECT_FALSE(UnescapeString(buf, 0, u"abc", false));
    // Capacity excludes the terminator: 2 allows "ab" plus a NUL. Cutting the text short still
    // returns true.
    EXPECT_TRUE(UnescapeString(buf, 2, u"abc", false));
    EXPECT_EQ(std::u16string(buf), u"ab");
    // A pair that does not fit whole is left out; nothing is written past
    // capacity + 1 units.
    std::vector<char16_t> guard(8, u'#');
    // After "a" one unit is left and the pair needs two, so output ends there; the "-" that would
    // fit is not written either.
    EXPECT_TRUE(UnescapeString(guard.data(), 2, u"a\\x1F600-", false));
    EXPECT_EQ(guard[0], u'a');
    EXPECT_EQ(guard[1], 0);
    EXPECT_EQ(guard[3], u'#');
    EXPECT_TRUE(UnescapeString(guard.data(), 3, u"a\\x1F600-", false));
    EXPECT_EQ(std::u16string(guard.data()), u"a\U0001F600");
}

TEST(DigitReaders, HexAndOctal)
{
    const char16_t* p = u"12345";
    EXPECT_EQ(HexToDec(p, 4), 0x1234u);
    EXPECT_EQ(*p, u'5');
    p = u"12345";
    // The terminator stops the reader before the limit of six digits.
    EXPECT_EQ(HexToDec(p, 6), 0x12345u);
    EXPECT_EQ(*p, 0);
    const char16_t* text = u"g1";
    p = text;
    EXPECT_EQ(HexToDec(p, 4), 0u);
    // An unmoved pointer tells "no digit" from a value of zero.
    EXPECT_EQ(p, text);
    p = u"178";
    // 1 * 8 + 7 = 15; "8" is no octal digit and stays unread.
    EXPECT_EQ(OctToDec(p), 15u);
    EXPECT_EQ(*p, u'8');
    text = u"9";
    p = text;
    EXPECT_EQ(OctToDec(p), 0u);
    EXPECT_EQ(p, text);
}

} // namespace
