// Entry points of the code-page converters: argument conventions, dispatch by
// code page and the mapping of internal results to errno.

#include "core/runtime/host/codepage/code_page.h"

#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/detail/table_code_page.h"

#include <cerrno>
#include <climits>
#include <cstring>

namespace ov {
namespace {

bool IsJisCodePage(uint32_t codePage)
{
    return (codePage >= 50220 && codePage <= 50222) || codePage == 51932;
}

int Finish(int64_t result)
{
    if (result > INT_MAX) {
        errno = ERANGE; // the count cannot be reported in 32 bits
        return 0;
    }
    if (result >= 0)
        return static_cast<int>(result);
    errno = result == cp::ResultIllegal ? EILSEQ : result == cp::ResultRange ? ERANGE : EINVAL;
    return 0;
}

size_t UnitLength(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

int MultiByteToUtf16(uint32_t codePage, uint32_t flags, const char* src, int srcLen,
                     char16_t* dst, int dstCap)
{
    if (srcLen == 0)
        return 0;
    if (!src || dstCap < 0) {
        errno = EINVAL;
        return 0;
    }
    // Up to the NUL, the NUL included; a string too long for a 32-bit count is refused.
    const size_t len = srcLen < 0 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
    if (len > INT_MAX)
        return Finish(cp::ResultRange);
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    char16_t* out = dstCap > 0 ? dst : nullptr;
    const size_t cap = out ? static_cast<size_t>(dstCap) : 0;
    const bool strict = (flags & MbErrInvalidChars) != 0;
    if (codePage == 65001)
        return Finish(cp::Utf8ToUtf16(s, len, out, cap, strict));
    if (codePage == 65000)
        return Finish(cp::Utf7ToUtf16(s, len, out, cap));
    if (IsJisCodePage(codePage))
        return Finish(cp::JisToUtf16(codePage, s, len, out, cap, strict));
    if (cp::IsIcuCodePage(codePage))
        return Finish(cp::IcuToUtf16(codePage, s, len, out, cap, strict));
    return Finish(cp::TableToUtf16(codePage, s, len, out, cap, strict));
}

int Utf16ToMultiByte(uint32_t codePage, uint32_t /*flags*/, const char16_t* src, int srcLen,
                     char* dst, int dstCap, bool* usedDefault)
{
    if (usedDefault)
        *usedDefault = false;
    if (srcLen == 0)
        return 0;
    if (!src || dstCap < 0) {
        errno = EINVAL;
        return 0;
    }
    const size_t len = srcLen < 0 ? UnitLength(src) + 1 : static_cast<size_t>(srcLen);
    if (len > INT_MAX)
        return Finish(cp::ResultRange);
    auto* out = dstCap > 0 ? reinterpret_cast<uint8_t*>(dst) : nullptr;
    const size_t cap = out ? static_cast<size_t>(dstCap) : 0;
    if (codePage == 65001)
        return Finish(cp::Utf16ToUtf8(src, len, out, cap));
    if (codePage == 65000)
        return Finish(cp::Utf16ToUtf7(src, len, out, cap));
    bool used = false;
    const int64_t result = IsJisCodePage(codePage)         ? cp::Utf16ToJis(codePage, src, len, out, cap, &used)
                           : cp::IsIcuCodePage(codePage) ? cp::Utf16ToIcu(codePage, src, len, out, cap, &used)
                                                         : cp::Utf16ToTable(codePage, src, len, out, cap, &used);
    if (usedDefault && result >= 0)
        *usedDefault = used;
    return Finish(result);
}

bool HasConverter(uint32_t codePage)
{
    if (codePage == 65001 || codePage == 65000)
        return true;
    // The test conversion builds the table (or opens the converter) the page needs.
    const char probe = 'a';
    char16_t unit = 0;
    errno = 0;
    return MultiByteToUtf16(codePage, 0, &probe, 1, &unit, 1) == 1 || errno != EINVAL;
}

bool FirstInvalidOfWhole(uint32_t codePage, const char* src, int64_t len, int64_t& at)
{
    const auto* s = reinterpret_cast<const uint8_t*>(src);
    const size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (IsJisCodePage(codePage))
        at = cp::JisFirstInvalid(codePage, s, n);
    else if (cp::IsIcuCodePage(codePage))
        at = cp::IcuFirstInvalid(codePage, s, n);
    else
        return false;
    // A code page that cannot be converted converts nothing: the first character.
    if (at < -1)
        at = 0;
    return true;
}

bool IsLeadByteOf(uint32_t codePage, uint8_t byte)
{
    const cp::CCodePageTable* table = cp::GetCodePageTable(codePage);
    return table && table->m_abLead[byte];
}

const char* CharNextOf(uint32_t codePage, const char* p)
{
    const auto* s = reinterpret_cast<const uint8_t*>(p);
    if (s[0] == 0)
        return p;
    const cp::CCodePageTable* table = codePage == 65001 ? nullptr : cp::GetCodePageTable(codePage);
    if (!table || !table->m_abLead[s[0]] || s[1] == 0)
        return p + 1;
    if (codePage == 54936 && s[1] >= 0x30 && s[1] <= 0x39) {
        const bool four = s[0] >= 0x81 && s[0] <= 0xFE && s[2] >= 0x81 && s[2] <= 0xFE
                          && s[3] >= 0x30 && s[3] <= 0x39;
        return p + (four ? 4 : 1);
    }
    return p + 2;
}

int CodePageMaxCharSize(uint32_t codePage)
{
    switch (codePage) {
    case 932: case 936: case 949: case 950: case 10001: case 10002: case 10003: case 10008:
        return 2;
    case 54936: case 65001:
        return 4;
    case 65000:
        return 5;
    default:
        return 1;
    }
}

int CodePageLongestUnit(uint32_t codePage)
{
    switch (codePage) {
    case 932: case 936: case 949: case 950: case 20936: case 51936: case 51949: case 1361:
    case 10001: case 10002: case 10003: case 10008:
        return 2;
    case 65001:
        return 3; // a pair of units gives 4
    case 51932: case 20932:
        return 3; // JIS X 0212 after 8F
    case 54936: case 51950:
        return 4; // GB 18030's four-byte form; EUC-TW's planes after 8E
    case 65000:
        return 5; // "+", three digits of the unit, "-"
    case 52936:
        return 6; // "~{", two bytes, "~}"
    case 50220: case 50221: case 50222:
        return 8; // a designation, two bytes, the designation of ASCII
    case 50225: case 50227: case 50229:
        return 10; // the designation, a shift or a single shift, two bytes, the shift back
    default:
        break;
    }
    if (const cp::CCodePageTable* table = cp::GetCodePageTable(codePage))
        return table->m_pEntry->bDoubleByte ? 2 : 1;
    if (cp::IsIcuCodePage(codePage))
        return cp::IcuLongestUnit(codePage);
    return 0;
}

uint32_t AnsiCodePage() { return 65001; }

} // namespace ov
