// Building the byte map of one code page from the converters.

#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/detail/codecs.h"
#include "core/runtime/host/codepage/multibyte_map.h"

#include <cerrno>
#include <memory>
#include <new>

namespace ov {
namespace {

constexpr char16_t NoChar = 0xFFFD;
constexpr char16_t LeadByte = 0xFFFE;
constexpr size_t DoubleByteEntries = 256 + 126 * 256;
constexpr size_t JisEntries = 94 * 256;

bool IsIn(uint32_t v, uint32_t first, uint32_t last) { return v >= first && v <= last; }

// Code pages whose bytes 01-7F are ASCII although nothing here converts them.
bool IsFixedAsciiPage(uint32_t codePage)
{
    return codePage == 42 || codePage == 50227 || codePage == 50229 || IsIn(codePage, 57002, 57011);
}

bool IsSingleByteTablePage(uint32_t codePage)
{
    return IsIn(codePage, 1250, 1258) || IsIn(codePage, 28591, 28605) || codePage == 10000
           || codePage == 65540 || codePage == 874 || codePage == 866 || codePage == 855
           || codePage == 20866 || codePage == 21866 || codePage == 10007 || codePage == 20127
           || codePage == 38598;
}

bool IsUnmappedPage(uint32_t codePage)
{
    return IsFixedAsciiPage(codePage) || codePage == 50221 || codePage == 50222 || codePage == 50225
           || codePage == 51932 || codePage == 65000;
}

// Strict conversion of a short byte string to exactly one unit; errno tells
// why it failed.
bool ConvertOne(uint32_t codePage, const char* bytes, int count, char16_t& out, int& error)
{
    char16_t buf[4];
    errno = 0;
    const int n = MultiByteToUtf16(codePage, MbErrInvalidChars, bytes, count, buf, 4);
    error = n == 0 ? errno : 0;
    out = buf[0];
    return n == 1;
}

struct CBuilt {
    std::unique_ptr<char16_t[]> map;
    std::unique_ptr<bool[]> invalid;
};

bool Allocate(CBuilt& b, size_t entries, bool withFlags)
{
    b.map.reset(new (std::nothrow) char16_t[entries]);
    if (withFlags)
        b.invalid.reset(new (std::nothrow) bool[entries]());
    if (!b.map || (withFlags && !b.invalid))
        return false;
    for (size_t i = 0; i < entries; ++i)
        b.map[i] = NoChar;
    return true;
}

// The 256 single-byte entries of a page converted byte by byte. Returns
// whether every byte 01-FF converted; `foreign` is set when a conversion
// failed for another reason than a byte without a mapping.
bool FillSingleBytes(uint32_t codePage, CBuilt& b, bool& foreign)
{
    bool all = true;
    b.map[0] = u' ';
    for (int byte = 1; byte < 256; ++byte) {
        if (IsLeadByteOf(codePage, static_cast<uint8_t>(byte))) {
            b.map[byte] = LeadByte;
            all = false;
            continue;
        }
        const char c = static_cast<char>(byte);
        char16_t unit;
        int error;
        if (ConvertOne(codePage, &c, 1, unit, error)) {
            b.map[byte] = unit;
            continue;
        }
        all = false;
        if (error != EILSEQ) {
            foreign = true;
            b.map[byte] = static_cast<char16_t>(byte);
        } else if (b.invalid) {
            b.invalid[byte] = true;
        }
    }
    return all;
}

void FillPairs(uint32_t codePage, CBuilt& b)
{
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0; trail < 256; ++trail) {
            const size_t index = 256 + static_cast<size_t>(lead - 0x81) * 256 + trail;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char16_t unit;
            int error;
            if (ConvertOne(codePage, pair, 2, unit, error))
                b.map[index] = unit;
            else
                b.invalid[index] = true;
        }
}

// 50220: every JIS X 0208 code through its Shift_JIS form in code page 932;
// the user-defined rows as the converter reads them.
void FillJis(CBuilt& b)
{
    for (unsigned j1 = 0x21; j1 <= 0x7E; ++j1)
        for (unsigned j2 = 0; j2 < 256; ++j2) {
            const size_t index = (j1 - 0x21) * 256 + j2;
            b.invalid[index] = true;
            if (j2 < 0x21 || j2 > 0x7E)
                continue;
            const unsigned s1 = (j1 < 0x5F ? 0x81u : 0xC1u) + (j1 - 0x21) / 2;
            const unsigned s2 = j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1Fu : 0x20u) : 0x7Eu);
            const char pair[2] = {static_cast<char>(s1), static_cast<char>(s2)};
            char16_t unit;
            int error;
            const int32_t user = cp::UserDefinedChar(static_cast<uint8_t>(j1), static_cast<uint8_t>(j2));
            if (ConvertOne(932, pair, 2, unit, error)) {
                b.map[index] = unit;
                b.invalid[index] = false;
            } else if (user >= 0) {
                b.map[index] = static_cast<char16_t>(user);
                b.invalid[index] = false;
            }
        }
}

} // namespace

bool IsAsciiSafeCP(uint32_t codePage)
{
    if (codePage == 65001)
        return true;
    if (codePage <= 3 || codePage == 65000 || codePage >= 65002)
        return false;
    if (IsIn(codePage, 50220, 50222) || codePage == 50225 || codePage == 51932)
        return false;
    // HZ: the tilde escapes ("~~" is one tilde, "~{" switches to GB 2312 pairs of ASCII
    // bytes, "~" before a line break is a soft line break), so a line of ASCII bytes is not
    // its own text, although every byte alone reads as itself.
    if (codePage == 52936)
        return false;
    if (IsFixedAsciiPage(codePage))
        return true;
    char bytes[127];
    for (int i = 0; i < 127; ++i)
        bytes[i] = static_cast<char>(i + 1);
    char16_t units[127];
    if (MultiByteToUtf16(codePage, MbErrInvalidChars, bytes, 127, units, 127) != 127)
        return false;
    for (int i = 0; i < 127; ++i)
        if (units[i] != static_cast<char16_t>(i + 1))
            return false;
    return true;
}

char16_t* CreateByteToUnicodeArraySub(uint32_t codePage, bool& validate, bool& singleByte,
                                      bool& asciiSafe, bool*& invalid)
{
    invalid = nullptr;
    singleByte = false;
    asciiSafe = IsAsciiSafeCP(codePage);
    CBuilt b;
    const bool doubleByte = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    const size_t entries = doubleByte ? DoubleByteEntries : codePage == 50220 ? JisEntries : 256;
    if (!Allocate(b, entries, doubleByte || codePage == 50220))
        return nullptr;
    if (codePage == 65539) {
        b.map[0] = 0x3100;
        for (int byte = 1; byte < 256; ++byte)
            b.map[byte] = static_cast<char16_t>(byte);
        singleByte = true;
        validate = false;
    } else if (codePage == 65001) {
        b.map[0] = u' ';
        for (int byte = 1; byte < 0x80; ++byte)
            b.map[byte] = static_cast<char16_t>(byte);
    } else if (IsUnmappedPage(codePage)) {
        if (IsFixedAsciiPage(codePage) || codePage == 65000)
            validate = false;
    } else if (codePage == 50220) {
        FillJis(b);
    } else {
        bool foreign = false;
        const bool all = FillSingleBytes(codePage, b, foreign);
        if (doubleByte)
            FillPairs(codePage, b);
        singleByte = IsSingleByteTablePage(codePage);
        if (foreign || (singleByte && all))
            validate = false;
    }
    invalid = b.invalid.release();
    return b.map.release();
}

} // namespace ov
