// The Mac double-byte code pages 10001, 10002, 10003 and 10008: every mapped
// code reads and writes back, and the corrections to the Windows mappings hold.

#include "core/runtime/host/codepage/code_page.h"

#include "core/runtime/host/codepage/detail/table_code_page.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the Mac pages against their own tables first, then against fixed examples. The round-trip
// test lists the codes a table maps, and CodeBytes turns each into the one or two bytes that are
// decoded, encoded and decoded again. The example tables then pin single results in both
// directions, with their errors and default reports. The last test checks that stepping through
// text and the lead-byte query see the same pairs.
std::string CodeBytes(int32_t code)
{
    // Codes below 256 are single bytes and larger ones are pairs with the lead byte high, so B1
    // gives one byte and 82A0 gives 82 A0.
    if (code < 256)
        return std::string(1, static_cast<char>(code));
    // Braces make a string of these two characters; parentheses would pick the constructor that
    // takes a count and a fill character.
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

struct CPageCounts {
    uint32_t nCodePage;
    int nCodes;     // single bytes and pairs the decoder reads with a value
    int nSharedCodes; // codes whose value is written with another code
};

// Decodes every mapped byte sequence strictly, encodes the character back and
// checks that the bytes are the same (or, where two codes share a character,
// bytes that read as it). The counts pin the size of each generated table.
TEST(MacCodePages, EveryMappedCodeRoundTrips)
{
    // Byte FF of 10001 is a shared code: it reads as U+2026, which is written as the pair 81 63. A
    // shared count of 0 means that each code comes back as its own bytes.
    const CPageCounts pages[] = {
        {10001, 7333, 2}, {10002, 13569, 0}, {10003, 8667, 0}, {10008, 7604, 0},
    };
    for (const CPageCounts& page : pages) {
        SCOPED_TRACE(page.nCodePage);
        const ov::cp::CCodePageTable* t = ov::cp::GetCodePageTable(page.nCodePage);
        ASSERT_NE(t, nullptr);
        std::vector<int32_t> codes;
        // A negative table value means no mapping. Lead bytes are left out here because their
        // codes are collected as pairs below.
        for (int b = 0; b < 256; ++b)
            if (!t->m_abLead[b] && t->m_aByte[b] >= 0)
                codes.push_back(b);
        // The pair table is indexed by lead times 256 plus trail. A zero trail byte is never
        // counted as part of a pair.
        for (int32_t code = 256; code < 65536; ++code)
            if (t->m_abLead[code >> 8] && (code & 0xFF) != 0 && t->m_aPair[code] >= 0)
                codes.push_back(code);
        EXPECT_EQ(static_cast<int>(codes.size()), page.nCodes);
        int shared = 0, failures = 0;
        for (int32_t code : codes) {
            const std::string bytes = CodeBytes(code);
            char16_t text[4] = {};
            const int n = ov::MultiByteToUtf16(page.nCodePage, ov::MbErrInvalidChars, bytes.data(),
                                               static_cast<int>(bytes.size()), text, 4);
            char back[8];
            // Starts as true so that a code which fails to decode, and is therefore never encoded,
            // still counts as a failure below.
            bool used = true;
            // Encoding is skipped unless exactly one unit was read; the length 0 then makes the
            // string below empty and leaves the unset buffer unread.
            const int m = n == 1 ? ov::Utf16ToMultiByte(page.nCodePage, 0, text, 1, back, 8, &used) : 0;
            const std::string written(back, static_cast<size_t>(m));
            char16_t again[4] = {};
            const int k = ov::MultiByteToUtf16(page.nCodePage, ov::MbErrInvalidChars, written.data(), m,
                                               again, 4);
            // The second reading is compared by character and not by bytes, which lets two codes
            // share a character without failing.
            if (n != 1 || used || k != 1 || again[0] != text[0]) {
                if (++failures < 5)
                    ADD_FAILURE() << std::hex << "code " << code << " does not round-trip";
                continue;
            }
            // Reached only by codes that passed, so different bytes here mean another code for the
            // same character, not an error.
            shared += written != bytes ? 1 : 0;
        }
        EXPECT_EQ(shared, page.nSharedCodes);
    }
}

struct CDecodeCase {
    const char* name;
    uint32_t nCodePage;
    std::string bytes;
    uint32_t nFlags;
    std::u16string expected; // empty: the call fails with EILSEQ
};

TEST(MacCodePages, DecodeTableOfCases)
{
    // Replacement depends on the kind of code: the unmapped pair 85 9E gives U+30FB, while the
    // undefined single byte C9 of 10003 gives a question mark. A0 in 10003 reads as private-use
    // U+F8E6 in lenient mode and fails in strict mode, but 81 in 10008 reads as U+F880 even
    // strictly. AD is no lead byte in 10003, so the a after it stays a character of its own.
    const CDecodeCase cases[] = {
        {"japanese_hiragana", 10001, "\x82\xA0", 8, u"\u3042"},
        {"japanese_kanji", 10001, "\x88\x9F", 8, u"\u4E9C"},
        {"japanese_kana", 10001, "\xB1", 8, u"\uFF71"},
        {"japanese_5c_backslash", 10001, "\x5C", 8, u"\\"},
        {"japanese_ff_ellipsis", 10001, "\xFF", 8, u"\u2026"},
        {"japanese_del", 10001, "\x7F", 8, u"\u007F"},
        {"japanese_copyright", 10001, "\xFD", 8, u"\u00A9"},
        {"japanese_pair_without_mapping", 10001, "\x85\x9E", 0, u"\u30FB"},
        {"japanese_pair_without_mapping_strict", 10001, "\x85\x9E", 8, u""},
        {"trad_chinese_first_hanzi", 10002, "\xA4\x40", 8, u"\u4E00"},
        {"trad_chinese_lead_at_end", 10002, "a\xA0", 8, u"a\u00A0"},
        {"korean_first_hangul", 10003, "\xB0\xA1", 8, u"\uAC00"},
        {"korean_c1_controls", 10003, "\x80\x9F", 8, u"\u0080\u009F"},
        {"korean_c9_undefined", 10003, "\xC9", 8, u""},
        {"korean_c9_lax", 10003, "\xC9", 0, u"?"},
        {"korean_a0_fallback", 10003, "\xA0", 0, u"\uF8E6"},
        {"korean_a0_strict", 10003, "\xA0", 8, u""},
        {"korean_row_ad_is_no_lead", 10003, "\xAD" "a", 0, u"\uF8E7a"},
        {"simp_chinese_first_hanzi", 10008, "\xB0\xA1", 8, u"\u554A"},
        {"simp_chinese_aa_undefined", 10008, "\xAA", 8, u""},
        {"simp_chinese_f8_fallback", 10008, "\xF8", 0, u"\uF8F8"},
        {"simp_chinese_81_private_use", 10008, "\x81", 8, u"\uF880"},
    };
    for (const CDecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t out[8] = {};
        errno = 0;
        const int n = ov::MultiByteToUtf16(c.nCodePage, c.nFlags, c.bytes.data(),
                                           static_cast<int>(c.bytes.size()), out, 8);
        // A failed call returns 0 and so yields the empty string that marks an error row; the
        // errno check then confirms the reason.
        EXPECT_EQ(std::u16string(out, static_cast<size_t>(n)), c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(errno, EILSEQ);
        }
    }
}

struct CEncodeCase {
    const char* name;
    uint32_t nCodePage;
    std::u16string text;
    std::string expected;
    bool bUsedDefault;
};

TEST(MacCodePages, EncodeTableOfCases)
{
    // The flag covers the whole call, so U+FFE2 sets it although U+00AC after it is written
    // properly as 81 CA. The NUL rows build their strings from a count, since a literal would end
    // at the zero and leave nothing to convert.
    const CEncodeCase cases[] = {
        {"japanese_ascii", 10001, u"a\\b", "a\\b", false},
        {"japanese_ellipsis_pair", 10001, u"\u2026", "\x81\x63", false},
        {"japanese_roman_numeral", 10001, u"\u2160", "\x85\x9F", false},
        {"japanese_yen_has_no_code", 10001, u"\u00A5", "?", true},
        // 81CA reads as U+00AC here, so U+FFE2 cannot be written there
        {"japanese_not_sign", 10001, u"\uFFE2\u00AC", "?\x81\xCA", true},
        {"trad_chinese_box_corner", 10002, u"\u256D", "\xA2\x7E", false},
        {"trad_chinese_nbsp_under_lead", 10002, u"\u00A0", "?", true},
        {"korean_nul", 10003, std::u16string(1, u'\0'), std::string(1, '\0'), false},
        {"korean_hangul", 10003, u"\uAC00", "\xB0\xA1", false},
        {"simp_chinese_nul", 10008, std::u16string(1, u'\0'), std::string(1, '\0'), false},
        {"simp_chinese_hanzi", 10008, u"\u554A", "\xB0\xA1", false},
    };
    for (const CEncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        char out[16];
        // Preset to the wrong answer, so a flag that was never stored fails the row.
        bool used = !c.bUsedDefault;
        const int n = ov::Utf16ToMultiByte(c.nCodePage, 0, c.text.data(),
                                           static_cast<int>(c.text.size()), out, 16, &used);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.expected);
        EXPECT_EQ(used, c.bUsedDefault);
    }
}

TEST(MacCodePages, QueriesTreatThemAsDoubleByte)
{
    // Each text is one pair followed by an a, so the first step must move two bytes and the second
    // only one.
    const std::pair<uint32_t, const char*> pages[] = {
        {10001, "\x88\x9F" "a"}, {10002, "\xA4\x40" "a"}, {10003, "\xB0\xA1" "a"}, {10008, "\xB0\xA1" "a"},
    };
    for (const auto& [codePage, text] : pages) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(ov::CodePageMaxCharSize(codePage), 2);
        // These compare addresses, not the characters they point to.
        EXPECT_EQ(ov::CharNextOf(codePage, text), text + 2);
        EXPECT_EQ(ov::CharNextOf(codePage, text + 2), text + 3);
        EXPECT_FALSE(ov::IsLeadByteOf(codePage, 'a'));
    }
    EXPECT_TRUE(ov::IsLeadByteOf(10001, 0x81));
    // The same byte B0 leads a pair in 10003 and 10008, so the answer depends on the page and not
    // on the byte alone.
    EXPECT_FALSE(ov::IsLeadByteOf(10001, 0xB0)); // half-width katakana
    EXPECT_TRUE(ov::IsLeadByteOf(10003, 0xCA));
    EXPECT_FALSE(ov::IsLeadByteOf(10003, 0xC9));
}

} // namespace
