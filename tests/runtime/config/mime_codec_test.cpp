/*
 * Tests the text conversions around MIME encoded words, plain base64 and capitalised words. The
 * decoders write into a buffer of the caller, return a status and report the number of units
 * through a count, so each check needs both the status and the counted part of the buffer. Status
 * 0 means that something was decoded and 1 that there was nothing to decode, while larger values
 * are failures. DecodeBase64 covers encoded words as well as bare base64, and EncodeBase64 goes
 * the other way through a byte buffer that the caller also supplies.
 */
#include "core/runtime/config/base64.h"
#include "core/runtime/config/capitalize.h"
#include "core/runtime/config/mime_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CDecoded {
    uint32_t status;
    std::u16string text;
};

// Without a capacity the output gets the length of the input, which is enough for these cases
// because decoding shortens the text. The count is used for the resize even after a failure, so
// the decoder must set it on each return; the initial -1 would turn into a huge size.
CDecoded Mime(std::u16string_view input, int64_t capacity = -1)
{
    std::u16string out(capacity < 0 ? input.size() : static_cast<size_t>(capacity), u'#');
    int64_t count = -1;
    const uint32_t status = DecodeMimeBase64(input.data(), input.data() + input.size(), out.data(),
                                             static_cast<int64_t>(out.size()), 0, count);
    out.resize(static_cast<size_t>(count));
    return {status, out};
}

TEST(MimeCodecTest, DecodesEncodedWordRuns)
{
    struct CCase { const char* name; std::u16string input; uint32_t status; std::u16string text; };
    // In "split_char" the first word holds the bytes C3 A9 C3 and the second A9. Only when joined
    // do they form two characters, so a folded run must be collected before conversion. A failure
    // does not always leave an empty text: "unknown_charset" keeps the "x " before the word and
    // "invalid_length" returns the input as it was. An unclosed word stays text, and the line
    // break before it then stays too.
    const CCase cases[] = {
        {"subject", u"Subject: =?UTF-8?B?YWJj?=", 0, u"Subject: abc"},
        {"lower_b", u"=?utf-8?b?YWJj?= tail", 0, u"abc tail"},
        {"folded_lf", u"=?UTF-8?B?YWJj?=\n =?UTF-8?B?ZGVm?=", 0, u"abcdef"},
        {"folded_crlf", u"=?UTF-8?B?YWJj?=\r\n =?utf-8?B?ZGVm?=", 0, u"abcdef"},
        // A folded run decodes as one byte sequence: a character split over two words survives.
        {"split_char", u"=?UTF-8?B?w6nD?=\n =?UTF-8?B?qQ==?=", 0, u"\u00E9\u00E9"},
        // White space between two adjacent words is dropped, also between runs.
        {"two_runs", u"=?UTF-8?B?YWJj?=  =?UTF-8?B?ZGVm?=", 0, u"abcdef"},
        {"two_runs_tab", u"=?UTF-8?B?YWJj?=\t=?UTF-8?B?ZGVm?=", 0, u"abcdef"},
        {"other_charset_fold", u"=?UTF-8?B?YWJj?=\n =?ISO-8859-1?B?6Q==?=", 0, u"abc\u00E9"},
        {"no_marker", u"plain text =? here", 1, u""},
        {"utf16_charset", u"=?UTF-16?B?YQBiAA==?=", 0x80004005, u""},
        {"unknown_charset", u"x =?no-such-set?B?YWJj?=", 0x80004005, u"x "},
        {"zero_byte", u"=?UTF-8?B?AAAA?= rest", 0xA000000C, u""},
        {"invalid_length", u"a =?UTF-8?B?Y?= b", 0xA000000B, u"a =?UTF-8?B?Y?= b"},
        {"unclosed", u"a =?UTF-8?B?YWJj", 1, u"a =?UTF-8?B?YWJj"},
        {"unclosed_second", u"=?UTF-8?B?YWJj?= x =?UTF-8?B?ZGVm", 0, u"abc x =?UTF-8?B?ZGVm"},
        {"unclosed_fold", u"=?UTF-8?B?YWJj?=\n =?UTF-8?B?ZGVm and more", 0, u"abc\n =?UTF-8?B?ZGVm and more"},
        {"short_fold_tail", u"=?UTF-8?B?YWJj?=\n =?x", 0, u"abc\n =?x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CDecoded d = Mime(c.input);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.text, c.text);
    }
}

// Only white space between two adjacent encoded words is dropped: next to
// plain text it stays, and so does a word of the quoted-printable form,
// which is text here, with the white space around it.
TEST(MimeCodecTest, KeepsWhiteSpaceBesidePlainText)
{
    struct CCase { const char* name; std::u16string input; uint32_t status; std::u16string text; };
    // The space between two words is dropped only if both are decoded. In
    // "quoted_printable_between" the middle word remains text, so both spaces survive. A "=?" that
    // opens no word must not keep the search from finding the real one after it.
    const CCase cases[] = {
        {"text_between_words", u"=?UTF-8?B?YWJj?= and =?UTF-8?B?ZGVm?=", 0, u"abc and def"},
        {"text_around_words", u"x =?UTF-8?B?YWJj?= y =?UTF-8?B?ZGVm?= z", 0, u"x abc y def z"},
        {"spaces_beside_text", u"=?UTF-8?B?YWJj?=  .  =?UTF-8?B?ZGVm?=", 0, u"abc  .  def"},
        {"tab_before_word", u"a\t=?UTF-8?B?YWJj?= b\t=?UTF-8?B?ZGVm?=", 0, u"a\tabc b\tdef"},
        {"line_break_then_text", u"=?UTF-8?B?YWJj?=\n x =?UTF-8?B?ZGVm?=", 0, u"abc\n x def"},
        {"quoted_printable_first", u"=?UTF-8?Q?caf=C3=A9?= =?UTF-8?B?YWJj?=", 0, u"=?UTF-8?Q?caf=C3=A9?= abc"},
        {"quoted_printable_last", u"=?UTF-8?B?YWJj?= =?UTF-8?Q?d?= x", 0, u"abc =?UTF-8?Q?d?= x"},
        {"quoted_printable_between", u"=?UTF-8?B?YWJj?= =?UTF-8?Q?d?= =?UTF-8?B?ZGVm?=", 0,
         u"abc =?UTF-8?Q?d?= def"},
        {"stray_opener_in_text", u"a =? b =?UTF-8?B?YWJj?=", 0, u"a =? b abc"},
        {"only_quoted_printable", u"=?UTF-8?Q?abc?=", 1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CDecoded d = Mime(c.input);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.text, c.text);
    }
}

TEST(MimeCodecTest, LongCharsetAndSmallOutputFailCleanly)
{
    // A charset name of 80 units must fail like an unknown name, whatever room the decoder has for
    // it.
    const std::u16string longName = u"=?" + std::u16string(80, u'x') + u"?B?YWJj?=";
    EXPECT_EQ(Mime(longName).status, 0x80004005u);
    const std::u16string input = u"Subject: =?UTF-8?B?YWJj?= and the rest";
    const std::u16string expected = u"Subject: abc and the rest";
    // The result has 9 + 3 + 13 = 25 units. Each capacity from 0 to 24 must be refused, wherever
    // the space runs out: in the text before the word, in the word or after it. Exactly 25 must
    // succeed.
    for (int64_t cap = 0; cap < static_cast<int64_t>(expected.size()); ++cap) {
        const CDecoded d = Mime(input, cap);  // the guard units after the capacity are never written
        EXPECT_EQ(d.status, 0x8007007Au) << cap;
        EXPECT_LE(static_cast<int64_t>(d.text.size()), cap);
    }
    EXPECT_EQ(Mime(input, static_cast<int64_t>(expected.size())).text, expected);
}

TEST(MimeCodecTest, PlainBase64Fallback)
{
    const std::u16string text = u"YWJj\nZGVm";
    std::u16string out(16, u'#');
    int64_t count = 0;
    // With false as the last argument bare base64 is decoded, and the line break inside it is
    // skipped. With true the same input gives status 1, since it contains no encoded word.
    EXPECT_EQ(DecodeBase64(text.data(), text.data() + text.size(), out.data(), 16, 65001, count, false), 0u);
    // The buffer is reused and was filled with #, so only the counted units belong to the result.
    EXPECT_EQ(out.substr(0, static_cast<size_t>(count)), u"abcdef");
    EXPECT_EQ(DecodeBase64(text.data(), text.data() + text.size(), out.data(), 16, 65001, count, true), 1u);
    const std::u16string zero = u"AAAA";
    EXPECT_EQ(DecodeBase64(zero.data(), zero.data() + 4, out.data(), 16, 65001, count, false), 0xA000000Cu);
    const std::u16string bad = u"Y";
    EXPECT_EQ(DecodeBase64(bad.data(), bad.data() + 1, out.data(), 16, 65001, count, false), 0xA000000Bu);
    const std::u16string mime = u"=?UTF-8?B?YWJj?=";
    EXPECT_EQ(DecodeBase64(mime.data(), mime.data() + mime.size(), out.data(), 16, 1252, count, false), 0u);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(count)), u"abc");
}

TEST(MimeCodecTest, BytesToTextAndEncoding)
{
    char16_t out[8];
    int64_t count = 0;
    // No bytes at all is not a failure but status 1, while a zero byte inside the data is refused.
    EXPECT_EQ(BytesToWideChar({}, out, out + 8, 65001, count), 1u);
    EXPECT_EQ(BytesToWideChar({'a', 0, 'b'}, out, out + 8, 65001, count), 0xA000000Cu);
    EXPECT_EQ(BytesToWideChar({0xC3, 0xA9}, out, out + 8, 65001, count), 0u);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], u'\u00E9');
    EXPECT_NE(BytesToWideChar({'a', 'b', 'c'}, out, out + 2, 65001, count), 0u);  // no room: a failure

    const std::u16string text = u"\u00E9t\u00E9";
    uint8_t bytes[16];
    char16_t encoded[16];
    // The text takes five bytes in UTF-8 and three in code page 1252, which makes 8 and 4 units of
    // base64.
    EXPECT_EQ(EncodeBase64(text.data(), text.data() + 3, encoded, 16, 65001, bytes, 16), 8);
    EXPECT_EQ(std::u16string(encoded, 8), u"w6l0w6k=");
    EXPECT_EQ(EncodeBase64(text.data(), text.data() + 3, encoded, 16, 1252, bytes, 16), 4);
    EXPECT_EQ(std::u16string(encoded, 4), u"6XTp");
    // Either buffer can be the one that is too small: 7 units for a result of 8, then 3 bytes
    // where UTF-8 needs 5. Both give 0.
    EXPECT_EQ(EncodeBase64(text.data(), text.data() + 3, encoded, 7, 65001, bytes, 16), 0);  // output too small
    EXPECT_EQ(EncodeBase64(text.data(), text.data() + 3, encoded, 16, 65001, bytes, 3), 0);  // bytes too small
}

TEST(MimeCodecTest, CodePageOfByteConversions)
{
    struct CCase { uint32_t flags; uint32_t docCp; uint32_t cp; uint32_t flagsAfter; };
    // Flags ending in 6, 8, A or C give 65001 whatever the page of the document. Those ending in
    // 5, 7 or 9 follow the document. Where its page is 0, 65537 or 65538 the result is 65001 too,
    // and the flags go up by one, as in 0xFF10007 to 0xFF10008 with the upper bits kept.
    const CCase cases[] = {
        {0x10006, 932, 65001, 0x10006}, {0x1000A, 932, 65001, 0x1000A}, {0x1000C, 932, 65001, 0x1000C},
        {0x10008, 1252, 65001, 0x10008}, {0x10005, 932, 932, 0x10005}, {0x10005, 0, 65001, 0x10006},
        {0x10005, 65537, 65001, 0x10006}, {0x10007, 65538, 65001, 0x10008}, {0x10005, 65616, 50220, 0x10005},
        {0x10005, 65617, 51932, 0x10005}, {0x10009, 1252, 1252, 0x10009}, {0xFF10007, 0, 65001, 0xFF10008},
    };
    for (const auto& c : cases) {
        // A copy is needed because GetConvert1CP may change the flags it is given.
        uint32_t flags = c.flags;
        EXPECT_EQ(GetConvert1CP(flags, c.docCp), c.cp) << std::hex << c.flags << " " << c.docCp;
        EXPECT_EQ(flags, c.flagsAfter) << std::hex << c.flags;
    }
    uint32_t flags = 0x10005;
    EXPECT_EQ(GetConvert1CP(flags, 65536), 65001u);  // the system code page is UTF-8
}

TEST(MimeCodecTest, CapitalisesWords)
{
    // White space and an opening parenthesis start a word, a hyphen does not. In "2nd" the digit
    // is the start, so the n stays small.
    const std::u16string text = u"hello WORLD-wide (web)\tx1 2nd";
    std::u16string out(text.size(), u'#');
    MakeCapitalizeL(nullptr, text.data(), out.data(), static_cast<int>(text.size()));
    EXPECT_EQ(out, u"Hello World-wide (Web)\tX1 2nd");
}

// Letters, digits and white space beyond ASCII are classified as such in
// any C library locale.
TEST(MimeCodecTest, CapitalisesWordsBeyondAscii)
{
    struct CCase {
        const char* name;
        const char16_t* locale;
        std::u16string_view in, out;
    };
    const CCase Cases[] = {
        {"latin_accent", nullptr, u"\u00e9lan VITAL", u"\u00c9lan Vital"},
        {"accent_after_parenthesis", nullptr, u"(\u00fcber)", u"(\u00dcber)"},
        {"cyrillic", nullptr, u"\u043f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440",
         u"\u041f\u0440\u0438\u0432\u0435\u0442 \u041c\u0438\u0440"},
        {"greek", nullptr, u"\u03b1\u03b2 \u03b3", u"\u0391\u03b2 \u0393"},
        {"ideographic_space", nullptr, u"ab\u3000cd", u"Ab\u3000Cd"},
        {"no_break_space", nullptr, u"ab\u00a0cd", u"Ab\u00a0Cd"},
        {"line_separator", nullptr, u"ab\u2028cd", u"Ab\u2028Cd"},
        {"next_line", nullptr, u"ab\u0085cd", u"Ab\u0085Cd"},
        {"arabic_digit_starts_word", nullptr, u"\u0661ab", u"\u0661ab"},
        {"superscript_digit_starts_word", nullptr, u"\u00b2x y", u"\u00b2x Y"},
        {"symbol_does_not_start_word", nullptr, u"\u00a9\u00e9t\u00e9", u"\u00a9\u00c9t\u00e9"},
        {"supplementary_letter", nullptr, u"\U00010428\U00010429 \U00010428", u"\U00010400\U00010429 \U00010400"},
        {"supplementary_digit", nullptr, u"\U0001d7d8a b", u"\U0001d7d8a B"},
        {"turkish_dotted_i", u"tr-TR", u"istanbul \u0131rmak", u"\u0130stanbul Irmak"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // The output is exactly as long as the input, because capitalising replaces units in place
        // and must not change their number.
        std::u16string out(c.in.size(), u'#');
        MakeCapitalizeL(c.locale, c.in.data(), out.data(), static_cast<int>(c.in.size()));
        EXPECT_EQ(out, c.out);
    }
}

} // namespace
