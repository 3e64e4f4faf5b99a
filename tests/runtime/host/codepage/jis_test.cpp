// ISO-2022-JP and EUC-JP: escapes and shifts, half-width katakana under the
// three ISO-2022-JP forms, the final reset, IBM extension codes and strictness.

#include "core/runtime/host/codepage/code_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::string Encode(uint32_t codePage, const std::u16string& text, bool* usedDefault = nullptr)
{
    const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(ov::Utf16ToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                   out.data(), n, usedDefault), n);
    return out;
}

// The decoded text, or the errno as text when the call failed.
std::u16string Decode(uint32_t codePage, const std::string& bytes, uint32_t flags = 0)
{
    errno = 0;
    const int n = ov::MultiByteToUtf16(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
    if (n == 0)
        return errno == EILSEQ ? u"<EILSEQ>" : u"<error>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(ov::MultiByteToUtf16(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   out.data(), n), n);
    return out;
}

struct CEncodeCase {
    const char* name;
    uint32_t nCodePage;
    std::u16string text;
    std::string expected;
};

TEST(JisEncode, EscapesShiftsAndFinalReset)
{
    const CEncodeCase cases[] = {
        {"so_si_kana", 50222, u"\uFF71A", "\x0E\x31\x0F\x41"},
        {"esc_i_kana", 50221, u"\uFF71A", "\x1B\x28\x49\x31\x1B\x28\x42\x41"},
        {"full_width_kana", 50220, u"\uFF71A", "\x1B\x24\x42\x25\x22\x1B\x28\x42\x41"},
        {"semi_voiced_combines", 50220, u"\uFF8A\uFF9F", "\x1B\x24\x42\x25\x51\x1B\x28\x42"},
        {"voiced_combines", 50220, u"\uFF76\uFF9E", "\x1B\x24\x42\x25\x2C\x1B\x28\x42"},
        {"kanji_then_reset", 50220, u"\u4E9C", "\x1B\x24\x42\x30\x21\x1B\x28\x42"},
        {"kana_at_end_so_reset", 50222, u"\uFF71", "\x0E\x31\x0F"},
        {"kana_at_end_esc_reset", 50221, u"\uFF71", "\x1B\x28\x49\x31\x1B\x28\x42"},
        {"kanji_after_so_kana", 50222, u"\uFF71\u4E9C", "\x0E\x31\x0F\x1B\x24\x42\x30\x21\x1B\x28\x42"},
        {"ascii_only_no_escape", 50220, u"abc", "abc"},
        {"ibm_extension_to_nec", 50220, u"\u2170", "\x1B\x24\x42\x7C\x71\x1B\x28\x42"},
        {"euc_kanji", 51932, u"\u4E9C", "\xB0\xA1"},
        {"euc_kana", 51932, u"\uFF71", "\x8E\xB1"},
        {"euc_ibm_extension", 51932, u"\u2170", "\xFC\xF1"},
        {"euc_user_defined_stays", 51932, u"\uE000", "\xF0\x40"},
    };
    for (const CEncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(c.nCodePage, c.text), c.expected);
    }
}

TEST(JisEncode, UnmappedUnitsReportTheDefault)
{
    bool used = false;
    EXPECT_EQ(Encode(51932, u"a\U0001F600", &used), "a??");
    EXPECT_TRUE(used);
    EXPECT_EQ(Encode(50221, u"a", &used), "a");
    EXPECT_FALSE(used);
}

struct CDecodeCase {
    const char* name;
    uint32_t nCodePage;
    std::string bytes;
    uint32_t nFlags;
    std::u16string expected;
};

TEST(JisDecode, ModesAndStrictness)
{
    const std::string kanjiThenAscii = "\x1B\x24\x42\x30\x21\x1B\x28\x42\x41";
    const CDecodeCase cases[] = {
        {"kanji_50220", 50220, kanjiThenAscii, 0, u"\u4E9C\u0041"},
        {"kanji_50221", 50221, kanjiThenAscii, 0, u"\u4E9C\u0041"},
        {"kanji_50222", 50222, kanjiThenAscii, 0, u"\u4E9C\u0041"},
        {"esc_at_sets_kanji", 50220, "\x1B\x24\x40\x30\x21", 0, u"\u4E9C"},
        {"unknown_escape_is_data", 50220, "\x1B\x28\x5A", 0, u"\u001B\u0028\u005A"},
        {"short_escape_is_data", 50220, "a\x1B\x28", 0, u"a\u001B\u0028"},
        {"so_si_kana", 50222, "\x0E\x31\x0F\x41", 0, u"\uFF71\u0041"},
        {"esc_i_kana", 50221, "\x1B\x28\x49\x31\x1B\x28\x42\x41", 0, u"\uFF71\u0041"},
        {"si_in_ascii_skipped", 50220, "a\x0F" "b", 0, u"ab"},
        {"kanji_without_char", 50220, "\x1B\x24\x42\x7F\x7F", 0, u"\u30FB"},
        {"kanji_without_char_strict", 50220, "\x1B\x24\x42\x22\x2F", 8, u"<EILSEQ>"},
        {"kanji_odd_byte_dropped", 50220, "\x1B\x24\x42\x30\x21\x30", 0, u"\u4E9C"},
        {"kanji_odd_byte_strict", 50220, "\x1B\x24\x42\x30\x21\x30", 8, u"<EILSEQ>"},
        {"ascii_high_byte_strict", 50221, "\xB1", 8, u"<EILSEQ>"},
        {"kana_strict_50220", 50220, "\x0E\x31\x0F", 8, u"<EILSEQ>"},
        {"kana_strict_50222", 50222, "\x0E\x31\x0F", 8, u"\uFF71"},
        {"euc_kanji", 51932, "\xB0\xA1", 0, u"\u4E9C"},
        {"euc_kana", 51932, "\x8E\xB1", 0, u"\uFF71"},
        {"euc_8e_ascii", 51932, "\x8E\x41", 0, u"\u0041"},
        {"euc_8e_ascii_strict", 51932, "\x8E\x41", 8, u"<EILSEQ>"},
        {"euc_final_lone_byte", 51932, "a\xA4", 0, u"a"},
        {"euc_final_lone_byte_strict", 51932, "a\xA4", 8, u"<EILSEQ>"},
        {"euc_no_char_even_strict", 51932, "\xFE\xFE", 8, u"\u30FB"},
    };
    for (const CDecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decode(c.nCodePage, c.bytes, c.nFlags), c.expected);
    }
}

// Text of kanji, kana, ASCII and symbols survives a trip through each form
// (50220 writes half-width katakana full-width, so it is left out).
TEST(JisRoundTrip, MixedText)
{
    const std::u16string text = u"ab\u4E9C\u3042\uFF71\uFF9E c\u2460\u00A7\r\n";
    for (uint32_t codePage : {50221u, 50222u, 51932u}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(Decode(codePage, Encode(codePage, text), 8), text);
    }
}

TEST(JisConventions, CapacityIsRespected)
{
    const std::u16string text = u"\uFF71a\u4E9C\uFF71";
    for (uint32_t codePage : {50220u, 50221u, 50222u, 51932u}) {
        SCOPED_TRACE(codePage);
        const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), 4, nullptr, 0, nullptr);
        for (int cap = 1; cap < n; ++cap) {
            std::vector<char> buf(static_cast<size_t>(n) + 2, '#');
            errno = 0;
            EXPECT_EQ(ov::Utf16ToMultiByte(codePage, 0, text.data(), 4, buf.data(), cap, nullptr), 0);
            EXPECT_EQ(errno, ERANGE);
            for (size_t k = static_cast<size_t>(cap); k < buf.size(); ++k)
                ASSERT_EQ(buf[k], '#');
        }
    }
}

} // namespace
