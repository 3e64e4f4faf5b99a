// Every code page the charset table names against the C library's converters (iconv):
// the pages that follow the C library's mapping decode each byte (and byte pair) and write
// each BMP character exactly as it does; the pages that follow the Windows table of their
// number agree with it wherever both map, but for the named corrections. The C library
// has no converter for HZ-GB-2312 (52936) and for the SO/SI form of ISO-2022-JP (50222);
// EUC-TW (51950), ISO-2022-KR (50225) and the UTF-16 numbers have no converter here.

#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A one-way converter of the C library, reset before each conversion.
class CIconv {
public:
    CIconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~CIconv()
    {
        if (Ok())
            iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // The converted bytes, or false when the input does not convert completely.
    bool Convert(const std::string& in, std::string& out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char buf[64];
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        char* dst = buf;
        size_t room = sizeof buf;
        if (iconv(m_cd, &src, &left, &dst, &room) == size_t(-1) || left != 0)
            return false;
        if (iconv(m_cd, nullptr, nullptr, &dst, &room) == size_t(-1))
            return false;
        out.assign(buf, size_t(dst - buf));
        return true;
    }

private:
    iconv_t m_cd;
};

std::u16string Units(const std::string& le)
{
    std::u16string s;
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        s += char16_t(uint8_t(le[i]) | uint8_t(le[i + 1]) << 8);
    return s;
}

bool OursDecode(uint32_t cp, const std::string& in, std::u16string& out)
{
    char16_t buf[16];
    const int n = ov::MultiByteToUtf16(cp, ov::MbErrInvalidChars, in.data(), int(in.size()), buf, 16);
    if (n == 0)
        return false;
    out.assign(buf, size_t(n));
    return true;
}

bool OursEncode(uint32_t cp, char16_t u, std::string& out)
{
    char buf[32];
    bool used = false;
    const int n = ov::Utf16ToMultiByte(cp, 0, &u, 1, buf, sizeof buf, &used);
    out.assign(buf, size_t(n > 0 ? n : 0));
    return n > 0 && !used;
}

std::string Hex(const std::string& s)
{
    std::string h;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X", c);
        h += b;
    }
    return h;
}

// How a code page of the charset table stands to the C library's converter of the same
// name.
enum class EKind {
    Same,      // byte for byte the C library's mapping, both ways
    Windows,   // the Windows table of the same number, which differs from the C library's
    NoIconv,   // the C library has no converter for it; ICU's converter is the reference
    Refused,   // no converter: an open refuses it (UTF-16 goes to its own readers)
};

struct CPageCase {
    uint32_t codePage;
    EKind kind;
    const char* iconvName;
};

const CPageCase PageCases[] = {
    {65001, EKind::Same, "UTF-8"},         {1200, EKind::Refused, nullptr},
    {1201, EKind::Refused, nullptr},       {932, EKind::Windows, "CP932"},
    {51932, EKind::Windows, "EUC-JP-MS"},  {50220, EKind::Windows, "ISO-2022-JP"},
    {50222, EKind::Windows, nullptr},      {936, EKind::Windows, "CP936"},
    {54936, EKind::Windows, "GB18030"},    {52936, EKind::NoIconv, nullptr},
    {950, EKind::Windows, "CP950"},        {51950, EKind::Refused, "EUC-TW"},
    {949, EKind::Windows, "CP949"},        {50225, EKind::Refused, "ISO-2022-KR"},
    {1250, EKind::Windows, "CP1250"},      {1251, EKind::Windows, "CP1251"},
    {1252, EKind::Windows, "CP1252"},      {1253, EKind::Windows, "CP1253"},
    {1254, EKind::Windows, "CP1254"},      {1255, EKind::Windows, "CP1255"},
    {1256, EKind::Same, "CP1256"},         {1257, EKind::Windows, "CP1257"},
    {1258, EKind::Windows, "CP1258"},      {874, EKind::Same, "CP874"},
    {28592, EKind::Same, "ISO-8859-2"},    {28593, EKind::Same, "ISO-8859-3"},
    {28594, EKind::Same, "ISO-8859-4"},    {28595, EKind::Same, "ISO-8859-5"},
    {28596, EKind::Same, "ISO-8859-6"},    {28597, EKind::Windows, "ISO-8859-7"},
    {28598, EKind::Same, "ISO-8859-8"},    {38598, EKind::Same, "ISO-8859-8"},
    {28603, EKind::Same, "ISO-8859-13"},   {28605, EKind::Same, "ISO-8859-15"},
    {20866, EKind::Same, "KOI8-R"},        {21866, EKind::Same, "KOI8-U"},
    {866, EKind::Same, "CP866"},           {855, EKind::Same, "CP855"},
    {10000, EKind::Windows, "MACINTOSH"},  {10007, EKind::Same, "MAC-CYRILLIC"},
    {20127, EKind::Same, "ASCII"},
};

const CPageCase* CaseOf(uint32_t codePage)
{
    for (const CPageCase& c : PageCases)
        if (c.codePage == codePage)
            return &c;
    return nullptr;
}

// Every code page of the charset table has a row above, and every page but the refused
// ones converts.
TEST(IconvAgreement, EveryCharsetPageHasAConverterOrIsRefused)
{
    const std::vector<uint32_t> pages = ov::CharsetCodePages();
    EXPECT_EQ(pages.size(), sizeof PageCases / sizeof PageCases[0]);
    for (const uint32_t cp : pages) {
        SCOPED_TRACE(cp);
        const CPageCase* c = CaseOf(cp);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(ov::HasConverter(cp), c->kind != EKind::Refused);
    }
    EXPECT_FALSE(ov::HasConverter(12345));
    EXPECT_FALSE(ov::HasConverter(65537));
}

class IconvAgreementPage : public testing::TestWithParam<CPageCase> {};
class IconvAgreementWindowsPage : public testing::TestWithParam<CPageCase> {};

// All 256 bytes decode strictly as the C library decodes them (a byte pair for each lead
// byte of the double-byte pages), and every BMP character is written as the C library
// writes it, or reported as having no code where the C library has none.
TEST_P(IconvAgreementPage, DecodesAndEncodesAsTheCLibrary)
{
    const CPageCase& c = GetParam();
    const uint32_t cp = c.codePage;
    CIconv dec("UTF-16LE", c.iconvName), enc(c.iconvName, "UTF-16LE");
    ASSERT_TRUE(dec.Ok() && enc.Ok()) << c.iconvName;
    int failures = 0;
    auto decode = [&](const std::string& in) {
        std::string theirs;
        std::u16string ours;
        const bool a = OursDecode(cp, in, ours);
        const bool b = dec.Convert(in, theirs);
        if ((a != b || (a && ours != Units(theirs))) && ++failures <= 8)
            ADD_FAILURE() << "bytes " << Hex(in) << (a ? " decode" : " do not decode")
                          << (b ? ", the C library decodes them" : ", the C library refuses them")
                          << (a && b ? " otherwise" : "");
    };
    for (int b = 0; b < 256; ++b)
        decode(std::string(1, char(b)));
    if (ov::CodePageMaxCharSize(cp) >= 2)
        for (int lead = 0x80; lead < 256; ++lead)
            for (int trail = 0x01; trail < 256; ++trail)
                decode(std::string{char(lead), char(trail)});
    for (uint32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const char16_t unit = char16_t(u);
        std::string ours, theirs;
        const bool a = OursEncode(cp, unit, ours);
        const bool b = enc.Convert(std::string(reinterpret_cast<const char*>(&unit), 2), theirs);
        if ((a != b || (a && ours != theirs)) && ++failures <= 8)
            ADD_FAILURE() << std::hex << "U+" << u << (a ? " is written as " + Hex(ours) : " has no code")
                          << (b ? ", the C library writes " + Hex(theirs) : ", the C library has none");
    }
}

std::vector<CPageCase> SamePages()
{
    std::vector<CPageCase> pages;
    for (const CPageCase& c : PageCases)
        if (c.kind == EKind::Same)
            pages.push_back(c);
    return pages;
}

INSTANTIATE_TEST_SUITE_P(CharsetPages, IconvAgreementPage, testing::ValuesIn(SamePages()),
                         [](const testing::TestParamInfo<CPageCase>& info) {
                             return "cp" + std::to_string(info.param.codePage);
                         });

// Bytes of the Windows pages that decode otherwise than in the C library: the corrections
// to the Windows tables.
const std::map<uint32_t, std::vector<std::string>> WindowsDecodeExceptions = {
    {50220, {"\x0E", "\x0F"}},           // SO and SI shift, they are no characters
    {28597, {"\xA1", "\xA2"}},           // modifier letters, not quotation marks
    {10000, {"\xBD", "\xC6", "\xF0"}},  // ohm and increment signs; no Apple logo
};

bool IsPrivateUse(char16_t u) { return u >= 0xE000 && u <= 0xF8FF; }

// The Windows pages go beyond the C library (C1 controls, private-use values, the code
// pages' own byte pairs) and it beyond them (best-fit forms): where both map a byte string
// or a character, they agree, but for the corrections above, the codes GB 18030 gave
// private-use values that its later edition the C library follows gave characters, and
// characters with several codes, each of which reads back as the character.
TEST_P(IconvAgreementWindowsPage, AgreesWhereBothMap)
{
    const CPageCase& c = GetParam();
    const uint32_t cp = c.codePage;
    CIconv dec("UTF-16LE", c.iconvName), enc(c.iconvName, "UTF-16LE");
    ASSERT_TRUE(dec.Ok() && enc.Ok()) << c.iconvName;
    const auto listed = WindowsDecodeExceptions.find(cp);
    int failures = 0;
    auto decode = [&](const std::string& in) {
        std::string theirs;
        std::u16string ours;
        if (!dec.Convert(in, theirs))
            return;
        const bool a = OursDecode(cp, in, ours);
        if (a && ours == Units(theirs))
            return;
        if (listed != WindowsDecodeExceptions.end() &&
            std::find(listed->second.begin(), listed->second.end(), in) != listed->second.end())
            return;
        if (cp == 54936 && a && ours.size() == 1 && IsPrivateUse(ours[0]))
            return;
        if (++failures <= 8)
            ADD_FAILURE() << "bytes " << Hex(in) << (a ? " decode otherwise" : " do not decode");
    };
    for (int b = 0; b < 256; ++b)
        decode(std::string(1, char(b)));
    if (ov::CodePageMaxCharSize(cp) >= 2)
        for (int lead = 0x80; lead < 256; ++lead)
            for (int trail = 0x01; trail < 256; ++trail)
                decode(std::string{char(lead), char(trail)});
    for (uint32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        const char16_t unit = char16_t(u);
        std::string ours, theirs;
        if (!OursEncode(cp, unit, ours) || !enc.Convert(std::string(reinterpret_cast<const char*>(&unit), 2), theirs) ||
            ours == theirs)
            continue;
        std::u16string back;
        const bool readsBack = OursDecode(cp, theirs, back);
        if (readsBack && back == std::u16string(1, unit))
            continue;
        if (cp == 54936 && (IsPrivateUse(unit) || (readsBack && IsPrivateUse(back[0]))))
            continue;
        if (++failures <= 8)
            ADD_FAILURE() << std::hex << "U+" << u << " is written as " << Hex(ours) << ", the C library writes "
                          << Hex(theirs);
    }
}

std::vector<CPageCase> WindowsPages()
{
    std::vector<CPageCase> pages;
    // Windows 51932 reads JIS X 0208 through the 932 table; the C library's EUC-JP-MS adds
    // JIS X 0212 and other user-defined areas, so the two are not compared.
    for (const CPageCase& c : PageCases)
        if (c.kind == EKind::Windows && c.iconvName && c.codePage != 51932)
            pages.push_back(c);
    return pages;
}

INSTANTIATE_TEST_SUITE_P(CharsetPages, IconvAgreementWindowsPage, testing::ValuesIn(WindowsPages()),
                         [](const testing::TestParamInfo<CPageCase>& info) {
                             return "cp" + std::to_string(info.param.codePage);
                         });

// HZ-GB-2312, which the C library lacks: the escapes switch between ASCII and GB 2312,
// "~~" is a tilde, and whatever is written reads back; text outside GB 2312 is reported.
TEST(IconvAgreement, HzReadsAndWritesItsOwnEscapes)
{
    const std::string bytes = "a~{VP~}b~~";
    std::u16string text;
    ASSERT_TRUE(OursDecode(52936, bytes, text));
    EXPECT_EQ(text, u"a\u4e2db~");
    char out[32];
    bool used = true;
    const int n = ov::Utf16ToMultiByte(52936, 0, text.data(), int(text.size()), out, sizeof out, &used);
    EXPECT_EQ(std::string(out, size_t(n)), bytes);
    EXPECT_FALSE(used);
    const char16_t korean[] = u"\uac00";
    EXPECT_EQ(ov::Utf16ToMultiByte(52936, 0, korean, 1, out, sizeof out, &used), 1);
    EXPECT_TRUE(used);
    EXPECT_EQ(out[0], '?');
    // Each line ends in ASCII, so every line of a file reads on its own.
    // GB 2312 21 7E (a byte pair ending in a tilde) before the switch back is no escape.
    const std::u16string lines = u"\u4e2d\n\u4e2d\r\nb\n\uffe3";
    const int m = ov::Utf16ToMultiByte(52936, 0, lines.data(), int(lines.size()), out, sizeof out, &used);
    EXPECT_EQ(std::string(out, size_t(m)), "~{VP~}\n~{VP~}\r\nb\n~{#~~}");
    // An escape that names nothing fails strictly and never aborts a lenient read.
    EXPECT_EQ(ov::MultiByteToUtf16(52936, ov::MbErrInvalidChars, "~x", 2, nullptr, 0), 0);
    EXPECT_GT(ov::MultiByteToUtf16(52936, 0, "~x", 2, nullptr, 0), 0);
}

}  // namespace
