// Charset names, declared encodings and charset guessing.

#include "core/runtime/host/codepage/charset.h"

#include <uchardet/uchardet.h>

#include <algorithm>

namespace ov {
namespace {

// One spelling of a charset name. Lookups lower the requested name but not this one, so a spelling
// with a capital letter here would never match.
struct CCharsetRow {
    uint32_t nCodePage;
    const char* pszName;
};

// The rows of one code page stand together; the first gives its canonical name.
constexpr CCharsetRow Charsets[] = {
    {65001, "utf-8"}, {65001, "utf8"}, {65001, "unicode-1-1-utf-8"}, {65001, "unicode11utf8"},
    {65001, "unicode20utf8"}, {65001, "x-unicode20utf8"},
    {1200, "utf-16le"}, {1200, "utf-16"}, {1200, "unicode"}, {1200, "ucs-2"}, {1200, "csunicode"},
    {1200, "iso-10646-ucs-2"}, {1200, "unicodefeff"},
    {1201, "utf-16be"}, {1201, "unicodefffe"},
    {932, "shift_jis"}, {932, "shift-jis"}, {932, "sjis"}, {932, "x-sjis"}, {932, "ms932"},
    {932, "ms_kanji"}, {932, "windows-31j"}, {932, "csshiftjis"}, {932, "cp932"},
    {932, "x-ms-cp932"},
    {51932, "euc-jp"}, {51932, "x-euc-jp"}, {51932, "cseucpkdfmtjapanese"}, {51932, "x-euc"},
    {50220, "iso-2022-jp"}, {50220, "csiso2022jp"},
    {50222, "iso-2022-jp-1"},
    {936, "gbk"}, {936, "gb2312"}, {936, "x-gbk"}, {936, "cp936"}, {936, "ms936"},
    {936, "windows-936"}, {936, "csgb2312"}, {936, "chinese"}, {936, "gb_2312-80"},
    {936, "iso-ir-58"}, {936, "csiso58gb231280"},
    {54936, "gb18030"},
    {52936, "hz-gb-2312"},
    {950, "big5"}, {950, "big5-hkscs"}, {950, "cn-big5"}, {950, "x-x-big5"}, {950, "csbig5"},
    {950, "cp950"},
    {51950, "euc-tw"}, {51950, "x-euc-tw"},
    {949, "euc-kr"}, {949, "ks_c_5601-1987"}, {949, "ks_c_5601-1989"}, {949, "ksc5601"},
    {949, "ksc_5601"}, {949, "korean"}, {949, "windows-949"}, {949, "cp949"}, {949, "iso-ir-149"},
    {949, "csksc56011987"},
    {50225, "iso-2022-kr"}, {50225, "csiso2022kr"},
    {1250, "windows-1250"}, {1250, "cp1250"}, {1250, "x-cp1250"},
    {1251, "windows-1251"}, {1251, "cp1251"}, {1251, "x-cp1251"},
    {1252, "windows-1252"}, {1252, "cp1252"}, {1252, "x-cp1252"}, {1252, "latin1"}, {1252, "l1"},
    {1252, "iso-8859-1"}, {1252, "iso8859-1"}, {1252, "iso88591"}, {1252, "iso_8859-1"},
    {1252, "iso_8859-1:1987"}, {1252, "iso-ir-100"}, {1252, "ibm819"}, {1252, "cp819"},
    {1252, "csisolatin1"}, {1252, "ansi_x3.4-1968"},
    {1253, "windows-1253"}, {1253, "cp1253"}, {1253, "x-cp1253"},
    {1254, "windows-1254"}, {1254, "cp1254"}, {1254, "x-cp1254"}, {1254, "iso-8859-9"},
    {1254, "iso8859-9"}, {1254, "latin5"}, {1254, "l5"}, {1254, "csisolatin5"},
    {1254, "iso_8859-9"},
    {1255, "windows-1255"}, {1255, "cp1255"}, {1255, "x-cp1255"},
    {1256, "windows-1256"}, {1256, "cp1256"}, {1256, "x-cp1256"},
    {1257, "windows-1257"}, {1257, "cp1257"}, {1257, "x-cp1257"},
    {1258, "windows-1258"}, {1258, "cp1258"}, {1258, "x-cp1258"},
    {874, "windows-874"}, {874, "tis-620"}, {874, "iso-8859-11"}, {874, "iso8859-11"},
    {874, "dos-874"}, {874, "cp874"},
    {28592, "iso-8859-2"}, {28592, "iso8859-2"}, {28592, "latin2"}, {28592, "l2"},
    {28592, "csisolatin2"}, {28592, "iso_8859-2"},
    {28593, "iso-8859-3"}, {28593, "iso8859-3"}, {28593, "latin3"}, {28593, "l3"},
    {28593, "csisolatin3"}, {28593, "iso_8859-3"},
    {28594, "iso-8859-4"}, {28594, "iso8859-4"}, {28594, "latin4"}, {28594, "l4"},
    {28594, "csisolatin4"}, {28594, "iso_8859-4"},
    {28595, "iso-8859-5"}, {28595, "iso8859-5"}, {28595, "cyrillic"},
    {28595, "csisolatincyrillic"}, {28595, "iso_8859-5"},
    {28596, "iso-8859-6"}, {28596, "iso8859-6"}, {28596, "arabic"}, {28596, "csisolatinarabic"},
    {28596, "iso_8859-6"},
    {28597, "iso-8859-7"}, {28597, "iso8859-7"}, {28597, "greek"}, {28597, "greek8"},
    {28597, "csisolatingreek"}, {28597, "iso_8859-7"},
    {28598, "iso-8859-8"}, {28598, "iso8859-8"}, {28598, "hebrew"}, {28598, "visual"},
    {28598, "csisolatinhebrew"}, {28598, "iso_8859-8"},
    {38598, "iso-8859-8-i"}, {38598, "logical"}, {38598, "csiso88598i"},
    {28603, "iso-8859-13"}, {28603, "iso8859-13"},
    {28605, "iso-8859-15"}, {28605, "iso8859-15"}, {28605, "latin-9"}, {28605, "l9"},
    {28605, "csisolatin9"}, {28605, "iso_8859-15"},
    {20866, "koi8-r"}, {20866, "koi8"}, {20866, "koi"}, {20866, "cskoi8r"},
    {21866, "koi8-u"}, {21866, "koi8-ru"},
    {866, "ibm866"}, {866, "cp866"}, {866, "866"}, {866, "csibm866"},
    {855, "ibm855"}, {855, "cp855"},
    {10000, "macintosh"}, {10000, "x-mac-roman"}, {10000, "mac"}, {10000, "csmacintosh"},
    {10007, "x-mac-cyrillic"}, {10007, "mac-cyrillic"}, {10007, "x-mac-ukrainian"},
    {20127, "us-ascii"}, {20127, "ascii"}, {20127, "us"}, {20127, "iso646-us"},
};

// Exclusive limit: a declared value of 79 bytes is still looked up, one of 80 is refused rather
// than cut.
constexpr size_t MaxValueLength = 80;
// Bytes searched for a declaration; a line, tag or value running past this point is seen as ending
// there.
constexpr size_t Window = 10000;

// Changes ASCII letters only and ignores the locale, so bytes from 0x80 up compare as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// `pos` must not exceed the size of `text`, because the unsigned subtraction would wrap and let
// the loop read past the end. `FindIgnoreCase` keeps to this through its loop condition.
bool EqualsIgnoreCase(std::string_view text, size_t pos, std::string_view word)
{
    if (text.size() - pos < word.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (Lower(text[pos + k]) != Lower(word[k]))
            return false;
    return true;
}

// A `from` beyond the end, or a word longer than what is left, ends the loop at once and gives
// npos.
size_t FindIgnoreCase(std::string_view text, size_t from, std::string_view word)
{
    for (size_t pos = from; pos + word.size() <= text.size(); ++pos)
        if (EqualsIgnoreCase(text, pos, word))
            return pos;
    return std::string_view::npos;
}

// For a CR LF pair this is the position of the CR; the caller has to step over the LF itself.
size_t FindLineBreak(std::string_view text, size_t from)
{
    return text.find_first_of("\r\n", from);
}

// A coding comment such as "# -*- coding: utf-8 -*-".
uint32_t CodingLineCodePage(std::string_view line)
{
    if (line.size() < 6 || line.find('#') == std::string_view::npos)
        return 0;
    // Matching inside a longer word is enough, so "# encoding=utf-8" is accepted too. Only the
    // first "coding" in the line is tried, and the size test guarantees a byte after it to read.
    const size_t at = line.find("coding");
    if (at == std::string_view::npos || at + 6 >= line.size())
        return 0;
    size_t pos = at + 6;
    if (line[pos] != '=' && line[pos] != ':')
        return 0;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    // In "# -*- coding: utf-8 -*-" the word is at 6 and the colon at 12, so the value starts at 14
    // and stops at the blank at 19, giving "utf-8".
    size_t end = pos;
    while (end < line.size() && IsNameByte(line[end]))
        ++end;
    if (end == pos || end - pos >= MaxValueLength)
        return 0;
    return CodePageOfCharsetName(line.substr(pos, end - pos));
}

// The coding comment of the first or second line, 0 when neither has one.
uint32_t CodingCommentCodePage(std::string_view window)
{
    const size_t end1 = FindLineBreak(window, 0);
    // A line counts only when its break lies within the window, so a single line without a break
    // has no coding comment here.
    if (end1 == std::string_view::npos)
        return 0;
    // An unknown name gives 0 like a missing comment, so the second line still gets its turn.
    if (const uint32_t cp = CodingLineCodePage(window.substr(0, end1)))
        return cp;
    size_t start2 = end1 + 1;
    // Without this step the LF of a CR LF pair would end an empty second line and the real one
    // would never be read.
    if (window[end1] == '\r' && start2 < window.size() && window[start2] == '\n')
        ++start2;
    const size_t end2 = FindLineBreak(window, start2);
    if (end2 == std::string_view::npos)
        return 0;
    return CodingLineCodePage(window.substr(start2, end2 - start2));
}

// The value after `keyword` in [regionStart, regionEnd) of the window.
uint32_t KeywordCodePage(std::string_view window, size_t regionStart, size_t regionEnd,
                         std::string_view keyword, uint32_t none)
{
    // Cut at the end only, so that positions found in the region are also valid in the window.
    const std::string_view region = window.substr(0, regionEnd);
    const size_t at = FindIgnoreCase(region, regionStart, keyword);
    // `none` is the answer for a missing keyword only; a keyword with an empty, overlong or
    // unknown value gives 0.
    if (at == std::string_view::npos)
        return none;
    size_t pos = at + keyword.size();
    if (pos < regionEnd && (window[pos] == '"' || window[pos] == '\''))
        ++pos;
    if (pos >= window.size())
        return 0;
    // The value ends at a quote or ">", so charset="utf-8"> gives "utf-8" once the opening quote
    // is skipped. When no end is found, npos is the largest size and the minimum turns it into the
    // window's end.
    const size_t end = std::min(window.find_first_of("\"'>", pos), window.size());
    if (end == pos || end - pos >= MaxValueLength)
        return 0;
    return CodePageOfCharsetName(window.substr(pos, end - pos));
}

// An XML declaration settles the result, even with an unknown name: the HTML head is read only
// when there is none. A declaration without an encoding means UTF-8, hence 65001, while a head
// without a charset leaves the question open with 0.
uint32_t MarkupCodePage(std::string_view window)
{
    // The text must begin with "<?", but the declaration itself may stand later, after another
    // processing instruction.
    if (window.substr(0, 2) == "<?") {
        const size_t xml = FindIgnoreCase(window, 0, "<?xml");
        if (xml != std::string_view::npos) {
            const size_t close = window.find("?>", xml);
            return KeywordCodePage(window, xml, close == std::string_view::npos ? window.size() : close,
                                   "encoding=", 65001);
        }
    }
    const size_t head = FindIgnoreCase(window, 0, "<head>");
    if (head == std::string_view::npos)
        return 0;
    // A head that is not closed within the window is searched up to the window's end.
    const size_t close = FindIgnoreCase(window, head, "</head>");
    return KeywordCodePage(window, head, close == std::string_view::npos ? window.size() : close,
                           "charset=", 0);
}

} // namespace

// Trims a view, lowers a copy and then needs an exact match with a table row: " UTF-8" followed by
// a tab finds "utf-8" and gives 65001. Blanks inside the name stay and prevent a match.
uint32_t CodePageOfCharsetName(std::string_view name)
{
    while (!name.empty() && IsBlank(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    if (name.empty())
        return 0;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
    for (const CCharsetRow& row : Charsets)
        if (lower == row.pszName)
            return row.nCodePage;
    return 0;
}

// Comparing with the last page added is enough only because rows of one page are adjacent; a row
// placed elsewhere would list its page twice.
std::vector<uint32_t> CharsetCodePages()
{
    std::vector<uint32_t> pages;
    for (const CCharsetRow& row : Charsets)
        if (pages.empty() || pages.back() != row.nCodePage)
            pages.push_back(row.nCodePage);
    return pages;
}

// The first matching row wins, so 932 gives "shift_jis"; putting another spelling ahead of it
// changes the name returned here.
const char* CharsetNameOfCodePage(uint32_t codePage)
{
    for (const CCharsetRow& row : Charsets)
        if (row.nCodePage == codePage)
            return row.pszName;
    return nullptr;
}

// A coding comment takes precedence over markup, which is read only when the comment gives 0.
uint32_t FindDeclaredCodePage(const void* bytes, size_t size)
{
    if (!bytes || size < 9)
        return 0;
    const std::string_view window(static_cast<const char*>(bytes), std::min(size, Window));
    uint32_t cp = CodingCommentCodePage(window);
    if (!cp)
        cp = MarkupCodePage(window);
    // The declaration was found by reading single bytes as ASCII, which UTF-16 text would not
    // allow, so such a name contradicts the bytes and is dropped.
    return cp == 1200 || cp == 1201 ? 0 : cp;
}

// Runs one detector over the whole input: the data is fed, the end is signalled so that the
// detector settles on a result, and the name is read after that.
std::string GuessCharset(const void* bytes, size_t size)
{
    uchardet_t detector = uchardet_new();
    if (!detector)
        return {};
    uchardet_handle_data(detector, static_cast<const char*>(bytes), size);
    uchardet_data_end(detector);
    const char* name = uchardet_get_charset(detector);
    // The name belongs to the detector, so it is copied before the detector is deleted; a null
    // name becomes an empty string.
    std::string result = name ? name : "";
    uchardet_delete(detector);
    return result;
}

} // namespace ov
