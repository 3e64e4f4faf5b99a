// The character-code text of the status bar.

#include "core/view/status_char_code.h"

#include "core/document/edit/to_utf8_string.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/codepage/code_page_names.h"

#include <algorithm>
#include <cstdio>

namespace {

// Builds the text in two halves from the same leading code points: first their U+ numbers, then,
// in parentheses, their encoded form. The points become UTF-16 once, and the code page decides
// whether those units, their UTF-8 bytes or the host's converted bytes are listed. A branch that
// lists nothing leaves the parentheses out.
constexpr size_t ShownPointsMost = 4;

void AppendAscii(std::u16string& out, const char* text)
{
    for (; *text; ++text)
        out += char16_t(*text);
}

void AppendItem(std::u16string& items, unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    if (!items.empty())
        items += u' ';
    AppendAscii(items, text);
}

}  // namespace

std::u16string CodePointsToUtf16(const uint32_t* points, size_t count)
{
    std::u16string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = points[i];
        if (c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits 0x3D give 0xD83D, the lower ten 0x200
            // give 0xDE00.
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

namespace ov {

std::u16string StatusCharCodeText(uint32_t codePage, const std::vector<uint32_t>& points)
{
    std::u16string out;
    if (points.empty())
        return out;
    const size_t n = std::min(points.size(), ShownPointsMost);
    for (size_t i = 0; i < n; ++i) {
        char text[24];
        std::snprintf(text, sizeof text, i == 0 ? "U+%04X" : " U+%04X", unsigned(points[i]));
        AppendAscii(out, text);
    }
    // Resolved before the comparisons below, so the actual ANSI page picks the branch.
    if (codePage == 65536)
        codePage = ov::AnsiCodePage();
    if (codePage == 65000)
        return out;
    const std::u16string wide = CodePointsToUtf16(points.data(), n);
    std::u16string items;
    if (codePage == 0 || codePage == 65537 || codePage == 65538) {
        for (char16_t u : wide)
            AppendItem(items, u, 4);
    } else if (codePage == 65001) {
        // Taken as unsigned char so that a byte from 0x80 up prints as two digits, not
        // sign-extended.
        for (unsigned char b : ToUtf8String(wide.data(), long(wide.size())))
            AppendItem(items, b, 2);
    } else if (codePage == 65540) {
        // Binary shown as hexadecimal: the bytes are on screen already.
    } else if (wide == u"\r\n") {
        items = u"0x0D 0x0A";
    } else {
        char bytes[99];
        const int64_t got = WideToMultiByteHost(codePage, wide.data(), int64_t(wide.size()), bytes, sizeof bytes);
        // Any other length, a failed conversion included, leaves items empty, and the text then
        // ends after the code points.
        if (got == 1 || got == 2) {
            for (int64_t i = 0; i < got; ++i)
                AppendItem(items, static_cast<unsigned char>(bytes[i]), 2);
        } else if (got == 8) {
            // A character framed by three-byte escape sequences: its own two bytes.
            AppendItem(items, static_cast<unsigned char>(bytes[3]), 2);
            // The 8 bytes are 3 + 2 + 3, so the character's own sit at offsets 3 and 4.
            AppendItem(items, static_cast<unsigned char>(bytes[4]), 2);
        }
    }
    if (!items.empty()) {
        out += u'(';
        out += items;
        out += u')';
    }
    return out;
}

// A negative point turns into a value above 0x10FFFF: -1 is shown as U+FFFFFFFF and encoded as
// U+FFFD.
std::u16string StatusCharCodeText(uint32_t codePage, const std::vector<int32_t>& points)
{
    return StatusCharCodeText(codePage, std::vector<uint32_t>(points.begin(), points.end()));
}

}  // namespace ov
