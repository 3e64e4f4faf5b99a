// Conversions between code pages and UTF-16: the replacement rules, the
// argument conventions, capacity handling and the per-code-page queries.

#include "core/runtime/host/codepage/code_page.h"

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/detail/table_code_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct CDecoded {
    std::u16string text;
    int nError = 0; // errno when the call failed
};

// Measures, converts into a buffer of exactly the measured size and checks that
// both agree.
CDecoded Decode(uint32_t codePage, const std::string& bytes, uint32_t flags = 0)
{
    errno = 0;
    const int n = ov::MultiByteToUtf16(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                                       nullptr, 0);
    if (n == 0)
        return {u"", errno};
    std::u16string out(static_cast<size_t>(n), u'\0');
    const int written = ov::MultiByteToUtf16(codePage, flags, bytes.data(),
                                             static_cast<int>(bytes.size()), out.data(), n);
    EXPECT_EQ(written, n) << "size query differs from the units written";
    return {out, 0};
}

struct CEncoded {
    std::string bytes;
    bool bUsedDefault = false;
    int nError = 0;
};

CEncoded Encode(uint32_t codePage, const std::u16string& text)
{
    errno = 0;
    bool used = true;
    const int n = ov::Utf16ToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, &used);
    if (n == 0)
        return {"", used, errno};
    std::string out(static_cast<size_t>(n), '\0');
    bool used2 = true;
    const int written = ov::Utf16ToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                             out.data(), n, &used2);
    EXPECT_EQ(written, n) << "size query differs from the bytes written";
    EXPECT_EQ(used, used2);
    return {out, used2, 0};
}

struct CDecodeCase {
    const char* name;
    uint32_t nCodePage;
    std::string bytes;
    uint32_t nFlags;
    std::u16string expected;
    int nError;
};

TEST(CodePageDecode, TableOfCases)
{
    const CDecodeCase cases[] = {
        {"utf8_ascii", 65001, "Abc", 0, u"Abc", 0},
        {"utf8_bad_second_of_three", 65001, "\xE0\x80\x41", 0, u"\uFFFD\u0041", 0},
        {"utf8_truncated_three_at_end", 65001, "\xE3\x81", 0, u"\uFFFD", 0},
        {"utf8_truncated_four_at_end", 65001, "\xF0\x9F\x98", 0, u"\uFFFD", 0},
        {"utf8_overlong_two", 65001, "\xC0\xAF", 0, u"\uFFFD\uFFFD", 0},
        {"utf8_surrogate_encoded", 65001, "\xED\xA0\x80", 0, u"\uFFFD\uFFFD", 0},
        {"utf8_four_byte", 65001, "\xF0\x9F\x98\x80", 0, u"\U0001F600", 0},
        {"utf8_above_10ffff", 65001, "\xF4\x90\x80\x80", 0, u"\uFFFD\uFFFD\uFFFD", 0},
        {"utf8_stray_continuation", 65001, "a\x80" "b", 0, u"a\uFFFDb", 0},
        {"utf8_bad_fourth", 65001, "\xF0\x9F\x98" "A", 0, u"\uFFFD" "A", 0},
        {"utf8_strict_fails", 65001, "a\xC0\xAF", 8, u"", EILSEQ},
        {"utf8_strict_truncated", 65001, "\xE3\x81", 8, u"", EILSEQ},
        {"utf8_strict_valid", 65001, "\xC3\xA9", 8, u"\u00E9", 0},
        {"utf7_plus_minus", 65000, "\x2B\x2D", 0, u"+", 0},
        {"utf7_run_ends_at_dot", 65000, "\x2B\x41\x47\x45\x2E", 0, u"a.", 0},
        {"utf7_plus_at_end", 65000, "a+", 0, u"a", 0},
        {"utf7_high_byte_direct", 65000, "\xE9", 0, u"\u00E9", 0},
        {"utf7_run_stops_before_high_byte", 65000, "+AGE\xE9", 0, u"a\u00E9", 0},
        {"utf7_strict_ignored", 65000, "+AOkAIQ-", 8, u"\u00E9!", 0},
        {"cp1252_c1_control", 1252, "\x81\x80", 0, u"\u0081\u20AC", 0},
        {"cp1253_undefined_fallback", 1253, "\xAA", 0, u"\uF8F9", 0},
        {"cp1253_undefined_strict", 1253, "\xAA", 8, u"", EILSEQ},
        {"cp932_pair_without_mapping", 932, "\x81\x7F", 0, u"\u30FB", 0},
        {"cp932_kanji", 932, "\x88\x9F", 0, u"\u4E9C", 0},
        {"cp932_halfwidth_katakana", 932, "\xB1", 0, u"\uFF71", 0},
        {"cp932_lead_at_end", 932, "\x88", 0, u"\u30FB", 0},
        {"cp932_lead_then_nul", 932, std::string("\x88\x00", 2), 0, std::u16string(u"\u30FB\0", 2), 0},
        {"cp932_byte_a0_fallback", 932, "\xA0", 0, u"\uF8F0", 0},
        {"cp932_strict_pair", 932, "\x81\x7F", 8, u"", EILSEQ},
        {"cp932_byte_a0_strict", 932, "\xA0", 8, u"", EILSEQ},
        {"cp936_byte_ff_fallback", 936, "a\xFF", 0, u"a\uF8F5", 0},
        {"cp936_byte_ff_strict", 936, "a\xFF", 8, u"", EILSEQ},
        {"cp949_byte_ff_fallback", 949, "\xFF", 0, u"\uF8F7", 0},
        {"cp949_byte_ff_strict", 949, "\xFF", 8, u"", EILSEQ},
        {"cp950_byte_ff_fallback", 950, "\xFF", 0, u"\uF8F8", 0},
        {"cp950_byte_ff_strict", 950, "\xFF", 8, u"", EILSEQ},
        {"gb18030_four_byte_first", 54936, "\x81\x30\x81\x30", 0, u"\u0080", 0},
        {"gb18030_four_byte_last_bmp", 54936, "\x84\x31\xA4\x39", 0, u"\uFFFF", 0},
        {"gb18030_supplementary", 54936, "\x90\x30\x81\x30", 0, u"\U00010000", 0},
        {"gb18030_beyond_tables_strict", 54936, "\x84\x31\xA5\x30", 8, u"?", 0},
        {"gb18030_two_byte", 54936, "\xB0\xA1", 0, u"\u554A", 0},
        {"gb18030_byte_80", 54936, "\x80", 8, u"", EILSEQ},
        {"unknown_code_page", 1361, "a", 0, u"", EINVAL},
        {"utf16_is_refused", 65537, "ab", 0, u"", EINVAL},
    };
    for (const CDecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CDecoded r = Decode(c.nCodePage, c.bytes, c.nFlags);
        EXPECT_EQ(r.nError, c.nError);
        EXPECT_EQ(r.text, c.expected);
    }
}

struct CEncodeCase {
    const char* name;
    uint32_t nCodePage;
    std::u16string text;
    std::string expected;
    bool bUsedDefault;
};

TEST(CodePageEncode, TableOfCases)
{
    const CEncodeCase cases[] = {
        {"utf8_mixed", 65001, u"A\u00E9\u20AC\U0001F600", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", false},
        {"utf8_lone_high", 65001, u"\xD800", "\xEF\xBF\xBD", false},
        {"utf8_lone_low", 65001, u"a\xDC00" "b", "a\xEF\xBF\xBD" "b", false},
        {"utf8_high_then_ascii", 65001, u"\xD83D" "A", "\xEF\xBF\xBD" "A", false},
        {"utf7_plus", 65000, u"a+b", "\x61\x2B\x2D\x62", false},
        {"utf7_run", 65000, u"\u00E9!", "\x2B\x41\x4F\x6B\x41\x49\x51\x2D", false},
        {"utf7_direct", 65000, u"Hi, there?", "Hi, there?", false},
        {"cp28591_euro_default", 28591, u"\u20AC", "?", true},
        {"cp1252_euro", 1252, u"\u20AC", "\x80", false},
        {"cp932_roman_numeral_nec", 932, u"\u2160", "\x87\x54", false},
        {"cp932_not_sign", 932, u"\uFFE2", "\x81\xCA", false},
        {"cp932_higher_pair_wins", 932, u"\u2170", "\xFA\x40", false},
        {"cp932_lone_surrogate", 932, u"\xDC00", "?", true},
        {"cp936_fallback_value_has_no_code", 936, u"\uF8F5", "?", true},
        {"cp950_fallback_value_has_no_code", 950, u"a\uF8F8", "a?", true},
        {"gb18030_u0080", 54936, u"\u0080", "\x81\x30\x81\x30", false},
        {"gb18030_u10000", 54936, u"\U00010000", "\x90\x30\x81\x30", false},
        {"gb18030_uffff", 54936, u"\uFFFF", "\x84\x31\xA4\x39", false},
        {"gb18030_lone_surrogate", 54936, u"\xD800", "?", true},
        {"gb18030_two_byte", 54936, u"\u554A", "\xB0\xA1", false},
    };
    for (const CEncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CEncoded r = Encode(c.nCodePage, c.text);
        EXPECT_EQ(r.nError, 0);
        EXPECT_EQ(r.bytes, c.expected);
        EXPECT_EQ(r.bUsedDefault, c.bUsedDefault);
    }
}

TEST(CodePageConventions, NulTerminatedInputCountsTheNul)
{
    char16_t out[8] = {};
    EXPECT_EQ(ov::MultiByteToUtf16(65001, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(ov::MultiByteToUtf16(65001, 0, "ab", -1, out, 8), 3);
    EXPECT_EQ(std::u16string(out, 3), std::u16string(u"ab\0", 3));
    char bytes[8] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ov::Utf16ToMultiByte(65001, 0, u"ab", -1, nullptr, 0, nullptr), 3);
    EXPECT_EQ(ov::Utf16ToMultiByte(65001, 0, u"ab", -1, bytes, 8, nullptr), 3);
    EXPECT_EQ(std::string(bytes, 3), std::string("ab\0", 3));
    EXPECT_EQ(ov::MultiByteToUtf16(1252, 0, "\x80", -1, out, 8), 2);
    EXPECT_EQ(out[0], u'\u20AC');
}

TEST(CodePageConventions, ZeroLengthReturnsZeroWithoutError)
{
    errno = 0;
    EXPECT_EQ(ov::MultiByteToUtf16(65001, 0, "a", 0, nullptr, 0), 0);
    EXPECT_EQ(ov::Utf16ToMultiByte(12345, 0, u"a", 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(errno, 0);
}

// Every converter refuses a destination one unit too small with ERANGE and
// never writes past it.
TEST(CodePageConventions, CapacityIsCheckedAndNeverExceeded)
{
    const std::vector<std::pair<uint32_t, std::string>> inputs = {
        {65001, "a\xF0\x9F\x98\x80\xE3\x81\x82xyz"}, {65000, "+AOkAIQ-abc"},
        {932, "\x88\x9F\xB1z"},                     {54936, "a\x90\x30\x81\x30\x84\x31\xA4\x39"},
        {1252, "\x80\x81z"},
    };
    for (const auto& [codePage, bytes] : inputs) {
        SCOPED_TRACE(codePage);
        const int n = ov::MultiByteToUtf16(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, 0);
        ASSERT_GT(n, 1);
        for (int cap = 1; cap < n; ++cap) {
            std::vector<char16_t> buf(static_cast<size_t>(n) + 4, u'#');
            errno = 0;
            EXPECT_EQ(ov::MultiByteToUtf16(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                           buf.data(), cap), 0);
            EXPECT_EQ(errno, ERANGE);
            for (size_t k = static_cast<size_t>(cap); k < buf.size(); ++k)
                EXPECT_EQ(buf[k], u'#') << "written past capacity " << cap;
        }
        std::u16string text(static_cast<size_t>(n), u'\0');
        ASSERT_EQ(ov::MultiByteToUtf16(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                       text.data(), n), n);
        const int m = ov::Utf16ToMultiByte(codePage, 0, text.data(), n, nullptr, 0, nullptr);
        ASSERT_GT(m, 1);
        for (int cap = 1; cap < m; ++cap) {
            std::vector<char> buf(static_cast<size_t>(m) + 4, '#');
            errno = 0;
            EXPECT_EQ(ov::Utf16ToMultiByte(codePage, 0, text.data(), n, buf.data(), cap, nullptr), 0);
            EXPECT_EQ(errno, ERANGE);
            for (size_t k = static_cast<size_t>(cap); k < buf.size(); ++k)
                EXPECT_EQ(buf[k], '#') << "written past capacity " << cap;
        }
    }
}

TEST(CodePageQueries, LeadBytesStepsAndSizes)
{
    EXPECT_TRUE(ov::IsLeadByteOf(932, 0x81));
    EXPECT_TRUE(ov::IsLeadByteOf(932, 0xFC));
    EXPECT_FALSE(ov::IsLeadByteOf(932, 0xA0));
    EXPECT_FALSE(ov::IsLeadByteOf(65001, 0xE3));
    EXPECT_FALSE(ov::IsLeadByteOf(1252, 0x81));
    EXPECT_FALSE(ov::IsLeadByteOf(1361, 0x81));

    const char sjis[] = "\x88\x9F" "a";
    EXPECT_EQ(ov::CharNextOf(932, sjis), sjis + 2);
    const char leadNul[] = "\x88";
    EXPECT_EQ(ov::CharNextOf(932, leadNul), leadNul + 1);
    EXPECT_EQ(ov::CharNextOf(932, leadNul + 1), leadNul + 1);
    const char utf8[] = "\xE3\x81\x82";
    EXPECT_EQ(ov::CharNextOf(65001, utf8), utf8 + 1);
    const char gb[] = "\x81\x30\x81\x30" "\x81\x30" "a";
    EXPECT_EQ(ov::CharNextOf(54936, gb), gb + 4);
    EXPECT_EQ(ov::CharNextOf(54936, gb + 4), gb + 5);

    EXPECT_EQ(ov::CodePageMaxCharSize(932), 2);
    EXPECT_EQ(ov::CodePageMaxCharSize(54936), 4);
    EXPECT_EQ(ov::CodePageMaxCharSize(65001), 4);
    EXPECT_EQ(ov::CodePageMaxCharSize(65000), 5);
    EXPECT_EQ(ov::CodePageMaxCharSize(50220), 1);
    EXPECT_EQ(ov::AnsiCodePage(), 65001u);
}

// The 16-byte ASCII and 24-byte three-byte paths give what the byte-by-byte
// rules give, at every block edge and capacity.
TEST(Utf8FastPaths, AgreeWithByteRulesAtBlockEdges)
{
    std::mt19937 rng(1234);
    const std::vector<std::string> pieces = {"a", "\xE3\x81\x82", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                             "\x80", "\xE3\x81", "\xED\xA0\x80", "\xC0"};
    for (int round = 0; round < 400; ++round) {
        std::string s;
        const int len = round % 90;
        while (static_cast<int>(s.size()) < len) {
            const unsigned pick = rng() % 100;
            s += pick < 45 ? pieces[0] : pick < 85 ? pieces[1] : pieces[2 + pick % 6];
        }
        const auto* p = reinterpret_cast<const uint8_t*>(s.data());
        for (bool strict : {false, true}) {
            const int64_t slow = ov::cp::Utf8ToUtf16(p, s.size(), nullptr, 0, strict, false);
            ASSERT_EQ(ov::cp::Utf8ToUtf16(p, s.size(), nullptr, 0, strict, true), slow);
            if (slow < 0)
                continue;
            for (size_t cap : {static_cast<size_t>(slow), static_cast<size_t>(slow) + 20}) {
                std::vector<char16_t> a(cap + 1, u'#'), b(cap + 1, u'#');
                ASSERT_EQ(ov::cp::Utf8ToUtf16(p, s.size(), a.data(), cap, strict, false), slow);
                ASSERT_EQ(ov::cp::Utf8ToUtf16(p, s.size(), b.data(), cap, strict, true), slow);
                ASSERT_EQ(a, b) << "input of " << s.size() << " bytes";
                if (slow == 0)
                    continue;
                // One unit short: both paths refuse.
                EXPECT_EQ(ov::cp::Utf8ToUtf16(p, s.size(), a.data(), slow - 1, strict, true),
                          ov::cp::ResultRange);
            }
            std::u16string text(static_cast<size_t>(slow), u'\0');
            ov::cp::Utf8ToUtf16(p, s.size(), text.data(), text.size(), strict, false);
            const int64_t bytes = ov::cp::Utf16ToUtf8(text.data(), text.size(), nullptr, 0, false);
            std::vector<uint8_t> e1(static_cast<size_t>(bytes)), e2(static_cast<size_t>(bytes));
            ASSERT_EQ(ov::cp::Utf16ToUtf8(text.data(), text.size(), e1.data(), e1.size(), false), bytes);
            ASSERT_EQ(ov::cp::Utf16ToUtf8(text.data(), text.size(), e2.data(), e2.size(), true), bytes);
            ASSERT_EQ(e1, e2);
        }
    }
}

} // namespace

namespace {

// Every value a table code page decodes to encodes to bytes that decode to it
// again (bytes need not round-trip: several codes may share one value). Codes
// the decoder never reads (a single lead byte, a pair under a byte that is no
// lead byte) are left out.
TEST(TableCodePages, EveryMappedCodePointRoundTrips)
{
    int count = 0;
    const ov::cp::CCodePageEntry* list = ov::cp::TableCodePageList(&count);
    int built = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t codePage = list[i].nCodePage;
        const ov::cp::CCodePageTable* t = ov::cp::GetCodePageTable(codePage);
        if (!t)
            continue;
        ++built;
        SCOPED_TRACE(codePage);
        std::vector<int32_t> values;
        for (int b = 0; b < 256; ++b)
            if (!t->m_abLead[b])
                values.push_back(t->m_aByte[b]);
        for (size_t code = 0; code < t->m_aPair.size(); ++code)
            if (t->m_abLead[code >> 8] && (code & 0xFF) != 0)
                values.push_back(t->m_aPair[code]);
        int failures = 0;
        for (int32_t v : values) {
            if (v < 0 || (v >= 0xD800 && v <= 0xDFFF))
                continue;
            std::u16string text;
            if (v >= 0x10000)
                text = {static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)),
                        static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF))};
            else
                text = {static_cast<char16_t>(v)};
            const CEncoded e = Encode(codePage, text);
            const CDecoded d = Decode(codePage, e.bytes, ov::MbErrInvalidChars);
            if ((e.bUsedDefault || d.text != text) && ++failures < 5)
                ADD_FAILURE() << std::hex << "value " << v << " does not round-trip";
        }
    }
    EXPECT_EQ(built, count);
}

} // namespace

namespace {

// Whatever a table code page writes for a character reads back, strictly, as
// that character, also when a byte follows it (a single byte that is a lead
// byte would take the next byte as its trail); a character it cannot write
// comes out as 3F with the default reported.
TEST(TableCodePages, WrittenBytesReadBackAsTheSameCharacter)
{
    int count = 0;
    const ov::cp::CCodePageEntry* list = ov::cp::TableCodePageList(&count);
    for (int i = 0; i < count; ++i) {
        const uint32_t codePage = list[i].nCodePage;
        if (!ov::cp::GetCodePageTable(codePage))
            continue; // counted by the test above
        SCOPED_TRACE(codePage);
        int failures = 0;
        for (uint32_t u = 1; u < 0x10000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            const char16_t text[2] = {static_cast<char16_t>(u), u'A'};
            char bytes[16];
            bool used = false;
            const int n = ov::Utf16ToMultiByte(codePage, 0, text, 2, bytes, sizeof bytes, &used);
            ASSERT_GT(n, 1);
            char16_t back[4] = {};
            const int m = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, bytes, n, back, 4);
            const bool same = m == 2 && back[0] == text[0] && back[1] == u'A';
            const bool reported = used && n == 2 && bytes[0] == '?';
            if (!same && !reported && ++failures < 5)
                ADD_FAILURE() << std::hex << "U+" << u << " is written as bytes that read "
                              << (m == 0 ? "as an error" : "as other text");
        }
    }
}

} // namespace

namespace {

// Threads that meet a table code page for the first time at once share one
// table and all convert correctly.
TEST(TableCodePages, FirstUseFromManyThreadsBuildsOneTable)
{
    constexpr int Threads = 15;
    std::vector<const ov::cp::CCodePageTable*> got(Threads);
    std::vector<std::u16string> text(Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < Threads) {
            }
            char16_t out[4] = {};
            const int n = ov::MultiByteToUtf16(28594, 0, "\xA1\xE0", 2, out, 4);
            text[i].assign(out, static_cast<size_t>(n));
            got[i] = ov::cp::GetCodePageTable(28594);
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < Threads; ++i) {
        EXPECT_EQ(got[i], got[0]);
        EXPECT_EQ(text[i], u"\u0104\u0101");
    }
}

} // namespace

namespace {

// The stateful pages find their first refused sequence with the converter's own strict
// decoding: it is found exactly when a strict conversion fails, and never after the units
// lenient decoding gives for the whole text. Every string
// of up to three bytes over the bytes that matter to these pages, and longer ones drawn
// with a fixed seed.
TEST(StatefulPages, FirstInvalidAgreesWithStrictDecoding)
{
    const std::string alphabet = {'\x0E', '\x0F', '\x1B', '$', '(', 'B', 'I', '@', 'J', '~', '{', '}',
                                  '!', '0', 'a', '\x80', '\xA1', '\xB0', '\x8E', '\xCF', '\xD8', '\n'};
    std::vector<std::string> inputs;
    for (const char a : alphabet) {
        inputs.push_back({a});
        for (const char b : alphabet) {
            inputs.push_back({a, b});
            for (const char c : alphabet)
                inputs.push_back({a, b, c});
        }
    }
    std::mt19937 random(2026);
    for (int i = 0; i < 20000; ++i) {
        std::string s(4 + random() % 8, ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        inputs.push_back(s);
    }
    for (const uint32_t codePage : {50220u, 50221u, 50222u, 51932u, 52936u}) {
        SCOPED_TRACE(codePage);
        int failures = 0;
        for (const std::string& s : inputs) {
            int64_t at = -2;
            ASSERT_TRUE(ov::FirstInvalidOfWhole(codePage, s.data(), int64_t(s.size()), at));
            errno = 0;
            const int strict = ov::MultiByteToUtf16(codePage, ov::MbErrInvalidChars, s.data(), int(s.size()), nullptr, 0);
            const bool refused = strict == 0 && errno == EILSEQ;
            const int lenient = ov::MultiByteToUtf16(codePage, 0, s.data(), int(s.size()), nullptr, 0);
            const bool ok = (at >= 0) == refused && at <= lenient && at >= -1;
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << "bytes of length " << s.size() << " starting " << int(uint8_t(s[0])) << ": first "
                              << at << ", strict " << strict << ", lenient " << lenient;
        }
    }
    int64_t untouched = 7;
    EXPECT_FALSE(ov::FirstInvalidOfWhole(932, "a", 1, untouched));
    EXPECT_EQ(untouched, 7);
}

} // namespace

namespace {

// HZ converts through a converter of each thread's own: threads converting both ways at
// once, and threads that end, all get the same bytes and text.
TEST(IcuCodePages, ThreadsConvertHzAtOnce)
{
    constexpr int Threads = 8;
    const std::u16string text = u"a\u4e2d\u6587b~\nc\u4e2d";
    std::vector<int> wrong(Threads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) {
                char bytes[64];
                bool used = true;
                const int n = ov::Utf16ToMultiByte(52936, 0, text.data(), int(text.size()), bytes, sizeof bytes, &used);
                char16_t back[32];
                const int m = ov::MultiByteToUtf16(52936, ov::MbErrInvalidChars, bytes, n, back, 32);
                wrong[i] += std::string(bytes, size_t(n)) != "a~{VPND~}b~~\nc~{VP~}" || used ||
                            std::u16string(back, size_t(m)) != text;
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < Threads; ++i)
        EXPECT_EQ(wrong[i], 0) << i;
}

// The longest unit of every code page the converters open bounds what its widest
// characters really give, alone (with their shift sequences) and in a long run; the pages
// that have no converter here still answer their encodings' longest unit, and ICU's
// converters are measured, never taken as one byte.
TEST(CodePageQueries, LongestUnitBoundsTheWidestCharactersOfEveryPage)
{
    std::vector<uint32_t> pages = {65001, 65000, 50220, 50221, 50222, 51932, 52936};
    int count = 0;
    const ov::cp::CCodePageEntry* list = ov::cp::TableCodePageList(&count);
    for (int i = 0; i < count; ++i)
        pages.push_back(list[i].nCodePage);
    // Wide characters of many scripts, a pair, a tilde and a plus (escaped in HZ and UTF-7),
    // half-width katakana, Hangul, a character of JIS X 0212 and the euro sign.
    const std::u16string samples[] = {u"\u4E00", u"\u3042", u"\uFF71", u"\uAC00", u"\u4E02", u"\u20AC",
                                      u"\u00E9", u"\u0080", u"~",      u"+",      u"\U00020000", u"\uFFFD"};
    for (uint32_t cp : pages) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(ov::HasConverter(cp));
        const int longest = ov::CodePageLongestUnit(cp);
        EXPECT_GE(longest, ov::CodePageMaxCharSize(cp) > 1 ? 2 : 1);
        for (const std::u16string& sample : samples) {
            for (int repeat : {1, 200}) {
                std::u16string text;
                for (int r = 0; r < repeat; ++r)
                    text += sample + (repeat > 1 && r % 2 ? u"a" : u"");
                const int bytes = ov::Utf16ToMultiByte(cp, 0, text.data(), int(text.size()), nullptr, 0, nullptr);
                EXPECT_LE(bytes, int64_t(longest) * int64_t(text.size())) << "sample U+" << std::hex << int(sample[0]);
            }
        }
    }
    // The relatives of the opened pages answer their encodings' longest unit.
    const std::pair<uint32_t, int> listed[] = {{20932, 3}, {51949, 2}, {51936, 2}, {20936, 2}, {1361, 2},
                                               {51950, 4}, {50225, 10}, {50227, 10}, {50229, 10}, {54936, 4},
                                               {51932, 3}, {65001, 3}, {50220, 8}, {52936, 6}, {932, 2}, {1252, 1}};
    for (const auto& [cp, bytes] : listed)
        EXPECT_EQ(ov::CodePageLongestUnit(cp), bytes) << cp;
    // A page of ICU's converters is measured from the opened converter: HZ keeps a shift
    // state, so its measure holds its longest character and the switches around it.
    EXPECT_GE(ov::cp::IcuLongestUnit(52936), 6);
    EXPECT_EQ(ov::cp::IcuLongestUnit(1252), 0);
    EXPECT_EQ(ov::CodePageLongestUnit(12345), 0);
}

} // namespace

namespace {

// HZ input that ends inside a sequence (a GB 2312 lead byte without its trail, a byte after
// the last pair, a tilde in GB 2312, a switch to GB 2312 with nothing after it, which with
// the line's break the converter refuses) is not lost silently: strict decoding refuses it, the
// first invalid character is where the lost bytes begin, and lenient decoding ends in one
// substitution character. A lone tilde in ASCII at the end is a soft line break with the
// line's break after it: lenient decoding reads it as nothing (as before), strict decoding
// refuses it (a text without it cannot give the bytes back). Inputs that end between
// sequences decode as before.
TEST(CodePageHz, AnEndInsideASequenceIsRefusedOrSubstitutedNeverDropped)
{
    struct CCase {
        std::string bytes;
        int64_t firstInvalid;
        std::u16string lenient;
    };
    const CCase cases[] = {
        {"~{0l0l0l\xFF", 3, u"\u529E\u529E\u529E\uFFFD"},
        {"~{0l0", 1, u"\u529E\uFFFD"},
        {"~{0l~", 1, u"\u529E\uFFFD"},
        {"a~", 1, u"a"},
        {"ab ~", 3, u"ab "},
        {"~{0l~}a~", 2, u"\u529Ea"},
        {"~{0l~}~~~", 2, u"\u529E~"},
        {"a~~~~", -1, u"a~~"},
        {"~{~", 0, u"\uFFFD"},
        {"~{", 0, u"\uFFFD"},
        {"~{0l~~", -1, u"\u529E~"},
        {"ab\n~{0l0l\x21", 5, u"ab\n\u529E\u529E\uFFFD"},
        {"~{0l", -1, u"\u529E"},
        {"~{0l~}", -1, u"\u529E"},
        {"a~~", -1, u"a~"},
        {"a~\n", -1, u"a"},
        {"plain", -1, u"plain"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        int64_t at = -2;
        ASSERT_TRUE(ov::FirstInvalidOfWhole(52936, c.bytes.data(), int64_t(c.bytes.size()), at));
        EXPECT_EQ(at, c.firstInvalid);
        errno = 0;
        const int strict = ov::MultiByteToUtf16(52936, ov::MbErrInvalidChars, c.bytes.data(), int(c.bytes.size()),
                                                nullptr, 0);
        if (c.firstInvalid >= 0) {
            EXPECT_EQ(strict, 0);
            EXPECT_EQ(errno, EILSEQ);
        } else {
            EXPECT_EQ(strict, int(c.lenient.size()));
        }
        const int needed = ov::MultiByteToUtf16(52936, 0, c.bytes.data(), int(c.bytes.size()), nullptr, 0);
        EXPECT_EQ(needed, int(c.lenient.size()));
        std::u16string out(c.lenient.size() + 4, u'\0');
        const int got = ov::MultiByteToUtf16(52936, 0, c.bytes.data(), int(c.bytes.size()), out.data(), int(out.size()));
        ASSERT_GE(got, 0);
        out.resize(size_t(got));
        EXPECT_TRUE(out == c.lenient) << "units " << got;
        // Room for one unit less than the text is too small, the end's substitution included
        // (a room of none asks for the length).
        if (c.lenient.size() >= 2) {
            std::u16string small(c.lenient.size(), u'\0');
            EXPECT_EQ(ov::MultiByteToUtf16(52936, 0, c.bytes.data(), int(c.bytes.size()), small.data(),
                                           int(c.lenient.size() - 1)),
                      0);
        }
    }
}

}  // namespace
