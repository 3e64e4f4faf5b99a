// ISO-2022-JP and EUC-JP: escapes and shifts, half-width katakana under the
// three ISO-2022-JP forms, the final reset, IBM extension codes and strictness.

#include "core/runtime/host/codepage/code_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Runs the four JIS code pages through the converter both ways and compares exact bytes, exact
// text and the report of replaced characters. Encode and Decode call the converter twice, first
// without a buffer to get the length and then into a string of just that length, so a table row
// also proves that measuring and writing agree. Fixed tables cover chosen escapes and errors, and
// a sweep then writes and strictly rereads the Basic Multilingual Plane, with 932 alongside. The
// last tests cover mixed text and buffers that are too small.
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
    // Cleared first, since a value left by an earlier call could otherwise pass for this call's
    // EILSEQ.
    errno = 0;
    const int n = ov::MultiByteToUtf16(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
    // A length of 0 is taken as failure, so a row whose bytes decode to no text at all would show
    // up as <error>, not as an empty string.
    if (n == 0)
        return errno == EILSEQ ? u"<EILSEQ>" : u"<error>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    EXPECT_EQ(ov::MultiByteToUtf16(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                   out.data(), n), n);
    return out;
}

// The expected bytes come from a C string literal, which ends at its first zero byte, so a row
// with a NUL needs an explicit length.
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
        {"euc_user_defined_first", 51932, u"\uE000", "\xF5\xA1"},
        {"euc_user_defined_second_row", 51932, u"\uE060", "\xF6\xA3"},
        {"euc_user_defined_last", 51932, u"\uE3AB", "\xFE\xFE"},
        {"iso_user_defined", 50220, u"\uE000a", "\x1B\x24\x42\x75\x21\x1B\x28\x42\x61"},
        {"iso_user_defined_row_93", 50222, u"\uE2F0", "\x1B\x24\x42\x7D\x21\x1B\x28\x42"},
        {"esc_alone_is_data", 50221, u"\x1B" "a", "\x1B" "a"},
        {"esc_before_kanji_is_data", 50220, u"\x1B\u4E9C", "\x1B\x1B\x24\x42\x30\x21\x1B\x28\x42"},
        {"euc_shift_bytes_are_data", 51932, u"\x0E\x0F", "\x0E\x0F"},
    };
    for (const CEncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison covers length as well, so a missing final reset or one escape too many
        // fails the row.
        EXPECT_EQ(Encode(c.nCodePage, c.text), c.expected);
    }
}

struct CDefaultCase {
    const char* name;
    uint32_t nCodePage;
    std::u16string text;
    std::string expected;
    bool bUsedDefault;
};

// Units that have no code, or whose code would read back as something else,
// are written as 3F and reported.
TEST(JisEncode, UnitsWithoutAFaithfulCodeReportTheDefault)
{
    // U+E178 is offset 376, exactly four rows of 94, so it would land on 79 21, which decodes as
    // an IBM extension character; hence the 3F. U+E3AC is offset 940, one past the tenth row. A
    // surrogate pair gives two 3F because each unit is replaced separately. ESC is replaced only
    // where the units after it would complete a known escape, so ESC ( A goes out unchanged.
    const CDefaultCase cases[] = {
        {"surrogates", 51932, u"a\U0001F600", "a??", true},
        {"plain_ascii", 50221, u"a", "a", false},
        // user-defined characters of the rows that hold NEC-selected IBM extensions
        {"user_defined_on_nec_row", 51932, u"\uE178", "?", true},
        {"user_defined_on_nec_row_iso", 50220, u"\uE2EF", "?", true},
        // beyond the ten user-defined rows of JIS X 0208
        {"user_defined_beyond_rows", 51932, u"\uE3AC", "?", true},
        {"user_defined_last_of_932", 50222, u"\uE757", "?", true},
        // C1 control: a single byte 80 would start a two-byte code
        {"euc_byte_80", 51932, u"\u0080" "a", "?a", true},
        {"iso_byte_80", 50221, u"\u0080", "?", true},
        // SO and SI would switch katakana modes; ESC before "$B" a character set
        {"iso_so", 50222, u"\x0E" "a", "?a", true},
        {"iso_si", 50221, u"\x0F", "?", true},
        {"iso_esc_before_dollar_b", 50220, u"\x1B$B", "?$B", true},
        {"iso_esc_before_paren_i", 50221, u"\x1B(I", "?(I", true},
        {"iso_esc_before_other", 50221, u"\x1B(A", "\x1B(A", false},
    };
    for (const CDefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the row fails unless the converter
        // stores the flag, whether the answer is true or false.
        bool used = !c.bUsedDefault;
        EXPECT_EQ(Encode(c.nCodePage, c.text, &used), c.expected);
        EXPECT_EQ(used, c.bUsedDefault);
    }
}

// Every character the four JIS forms and 932 write reads back, strictly, as
// itself (50220's full-width katakana aside); any other is reported. The
// whole Basic Multilingual Plane is tried, the Private Use Area included.
TEST(JisEncode, WrittenBytesReadBackOrReportTheDefault)
{
    struct CPage {
        uint32_t nCodePage;
        int nPrivateWritten; // characters of U+E000-U+F8FF written without the default
    };
    // 932 writes its user-defined area F040-F9FC (U+E000-U+E757); the JIS forms
    // have rows for U+E000-U+E177 and U+E2F0-U+E3AB.
    const CPage pages[] = {{932, 1880}, {51932, 564}, {50220, 564}, {50221, 564}, {50222, 564}};
    // The private-use totals follow from the rows: ten lead bytes with 188 trail bytes each make
    // 1880 for 932, and four rows of 94 plus two more make 564 for the JIS forms.
    for (const CPage& page : pages) {
        SCOPED_TRACE(page.nCodePage);
        int privateWritten = 0, failures = 0;
        for (uint32_t u = 1; u < 0x10000; ++u) {
            // Lone surrogates are not characters, and 50220 turns this katakana range into
            // full-width forms that cannot come back as the same unit.
            if ((u >= 0xD800 && u <= 0xDFFF) || (page.nCodePage == 50220 && u >= 0xFF61 && u <= 0xFF9F))
                continue;
            // The trailing A proves that the output returned to ASCII: without the reset, its 41
            // would be read as katakana or as half of a kanji.
            const char16_t text[2] = {static_cast<char16_t>(u), u'A'};
            char bytes[32];
            bool used = false;
            const int n = ov::Utf16ToMultiByte(page.nCodePage, 0, text, 2, bytes, sizeof bytes, &used);
            // Two units need at least two bytes, and the check also keeps a failed call's 0 away
            // from the code below.
            ASSERT_GT(n, 1);
            if (used) {
                // The counter rises only on a mismatch, and the limit keeps a broken table to four
                // messages per page.
                if (std::string(bytes, static_cast<size_t>(n)).find('?') == std::string::npos
                    && ++failures < 5)
                    ADD_FAILURE() << std::hex << "U+" << u << " reported without a 3F";
                continue;
            }
            privateWritten += u >= 0xE000 && u <= 0xF8FF ? 1 : 0;
            char16_t back[4] = {};
            const int m = ov::MultiByteToUtf16(page.nCodePage, ov::MbErrInvalidChars, bytes, n, back, 4);
            // Exactly two units must come back, so an extra unit or a swallowed A counts as a
            // failure even when the first unit is right.
            if ((m != 2 || back[0] != text[0] || back[1] != u'A') && ++failures < 5)
                ADD_FAILURE() << std::hex << "U+" << u << " does not read back";
        }
        // A user-defined row that stopped being written would merely be reported above and
        // skipped, so this exact count is what notices the loss.
        EXPECT_EQ(privateWritten, page.nPrivateWritten);
    }
}

// The flags are 0 for lenient decoding and 8 for strict decoding, where bad input fails the whole
// call.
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
    // Lenient decoding turns a kanji code without a character into U+30FB and drops an odd last
    // byte; strict decoding refuses both, even after a good kanji. The strict EUC row F5A1, F8FE,
    // FDA1, FEFE holds the ends of the two user-defined blocks. F9A1 lies between them and reads
    // as U+7E8A, which is why U+E178 is not written there.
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
        {"euc_no_char", 51932, "\xA9\xA1", 0, u"\u30FB"},
        {"euc_no_char_strict", 51932, "\xA9\xA1", 8, u"<EILSEQ>"},
        {"euc_user_defined", 51932, "\xF5\xA1\xF8\xFE\xFD\xA1\xFE\xFE", 8, u"\uE000\uE177\uE2F0\uE3AB"},
        {"euc_nec_selected_row", 51932, "\xF9\xA1", 8, u"\u7E8A"},
        {"euc_jis_level_two", 51932, "\xF0\xA1", 8, u"\u965D"},
        {"iso_user_defined", 50221, "\x1B\x24\x42\x75\x21\x7E\x7E\x1B\x28\x42", 8, u"\uE000\uE3AB"},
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
    // The neighbours force changes between ASCII, kanji and half-width katakana, and U+FF9E after
    // U+FF71 must stay a separate unit.
    const std::u16string text = u"ab\u4E9C\u3042\uFF71\uFF9E c\u2460\u00A7\r\n";
    for (uint32_t codePage : {50221u, 50222u, 51932u}) {
        SCOPED_TRACE(codePage);
        // A character replaced by 3F would decode strictly without error, so the comparison with
        // the source text is what catches it.
        EXPECT_EQ(Decode(codePage, Encode(codePage, text), 8), text);
    }
}

TEST(JisConventions, CapacityIsRespected)
{
    const std::u16string text = u"\uFF71a\u4E9C\uFF71";
    for (uint32_t codePage : {50220u, 50221u, 50222u, 51932u}) {
        SCOPED_TRACE(codePage);
        const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), 4, nullptr, 0, nullptr);
        // Tries each size from one byte to one short of enough, so the limit falls inside escapes
        // and two-byte codes. In 51932 the text takes 7 bytes, so capacities 1 to 6 must fail.
        for (int cap = 1; cap < n; ++cap) {
            std::vector<char> buf(static_cast<size_t>(n) + 2, '#');
            errno = 0;
            EXPECT_EQ(ov::Utf16ToMultiByte(codePage, 0, text.data(), 4, buf.data(), cap, nullptr), 0);
            EXPECT_EQ(errno, ERANGE);
            // Bytes below the capacity may have been written before the failure and are not
            // checked; from the capacity on, the filler must be intact, including two bytes past
            // the full length.
            for (size_t k = static_cast<size_t>(cap); k < buf.size(); ++k)
                ASSERT_EQ(buf[k], '#');
        }
    }
}

} // namespace
