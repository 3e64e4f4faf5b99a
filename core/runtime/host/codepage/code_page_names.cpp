// Code-page names and the conversion hooks of the host.

#include "core/runtime/host/codepage/code_page_names.h"

#include "core/runtime/host/codepage/charset.h"
#include "core/runtime/host/codepage/code_page.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace {

// Adapts the 32-bit code-page converters to callers with 64-bit counts, and maps code pages to
// names and back. Both conversion hooks first narrow the source length, then clamp the destination
// size, and pass on the converter's result; an oversized source ends as 0 with errno set, just
// like a converter failure. Name lookup tries a local alias table, then a numeric pattern, then
// the charset tables. Nothing mutable is shared between calls.
struct CCommonName {
    const char* pszName;
    uint32_t nCodePage;
};

// Compared with an already lowercased name, so a row containing a capital would never match. These
// rows take precedence over `CodePageOfCharsetName`.
constexpr CCommonName CommonNames[] = {
    {"utf-8", 65001},       {"utf8", 65001},        {"shift_jis", 932},    {"shift-jis", 932},
    {"x-sjis", 932},        {"ms932", 932},         {"windows-31j", 932},  {"gb2312", 936},
    {"gbk", 936},           {"big5", 950},          {"euc-kr", 949},       {"ks_c_5601-1987", 949},
    {"iso-8859-1", 28591},  {"iso-8859-2", 28592},  {"iso-8859-3", 28593}, {"iso-8859-4", 28594},
    {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597}, {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
};

// A source length the 32-bit converters can take: -1 for NUL-terminated input,
// false for 2^31 or more.
bool FitSourceLength(int64_t srcLen, int& len)
{
    if (srcLen < 0) {
        len = -1;
        return true;
    }
    if (srcLen > INT_MAX) {
        errno = ERANGE;
        return false;
    }
    len = static_cast<int>(srcLen);
    return true;
}

// Zero or a negative size becomes 0, which makes the converters measure even when the destination
// is not null.
int FitDestinationSize(int64_t size) { return size <= 0 ? 0 : size > INT_MAX ? INT_MAX : static_cast<int>(size); }

void CopyTerminated(char16_t* buffer, uint64_t size, std::string_view text)
{
    if (size == 0)
        return;
    // The early return keeps `size - 1` from wrapping. With size 4, "utf-8" is cut to "utf" plus
    // the terminator.
    const size_t n = std::min<uint64_t>(text.size(), size - 1);
    for (size_t k = 0; k < n; ++k)
        buffer[k] = static_cast<unsigned char>(text[k]);
    buffer[n] = 0;
}

} // namespace

int64_t WideToMultiByteHost(uint32_t codePage, const char16_t* src, int64_t srcLen, char* dst,
                            int64_t dstSize)
{
    int len;
    if (!FitSourceLength(srcLen, len))
        return 0;
    return ov::Utf16ToMultiByte(codePage, 0, src, len, dst, FitDestinationSize(dstSize), nullptr);
}

int64_t BytesToWideHost(uint32_t codePage, const char* src, int64_t srcLen, char16_t* dst,
                        int64_t dstSize)
{
    int len;
    if (!FitSourceLength(srcLen, len))
        return 0;
    // With flags 0, bytes without a mapping are replaced instead of failing with EILSEQ.
    return ov::MultiByteToUtf16(codePage, 0, src, len, dst, FitDestinationSize(dstSize));
}

void GetEncodingWebNameHost(uint32_t codePage, char16_t* buffer, uint64_t size)
{
    if (const char* name = ov::CharsetNameOfCodePage(codePage)) {
        CopyTerminated(buffer, size < 2 ? std::min<uint64_t>(size, 1) : size, name);
        return;
    }
    // The temporary string lives until the call returns, so the view into it stays valid.
    CopyTerminated(buffer, size, std::to_string(codePage));
}

uint32_t CharsetToCodePageHost(const char16_t* name)
{
    std::string lower;
    for (const char16_t* p = name; *p; ++p) {
        // Refusing everything from 0x80 up makes the narrowing to char lossless.
        if (*p >= 0x80)
            return 0;
        const char c = static_cast<char>(*p);
        lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    for (const CCommonName& row : CommonNames)
        if (lower == row.pszName)
            return row.nCodePage;
    // Twelve characters means the prefix plus four: "windows-1252" gives 1252, while
    // "windows-12ab" parses as 12, misses the range and falls through to the charset tables.
    if (lower.size() == 12 && lower.compare(0, 8, "windows-") == 0) {
        const int number = std::atoi(lower.c_str() + 8);
        if (number >= 1250 && number <= 1258)
            return static_cast<uint32_t>(number);
    }
    return ov::CodePageOfCharsetName(lower);
}

std::u16string GetCodePageNameHost(uint32_t codePage)
{
    switch (codePage) {
    case 1200: return u"UTF-16";
    case 1201: return u"UTF-16BE";
    case 65001: return u"UTF-8";
    default: break;
    }
    const char* name = ov::CharsetNameOfCodePage(codePage);
    const std::string text = name ? std::string(name) : "cp" + std::to_string(codePage);
    return std::u16string(text.begin(), text.end());
}
