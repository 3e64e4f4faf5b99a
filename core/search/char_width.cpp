#include "core/search/char_width.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

namespace {

bool IsHighSurrogate(char16_t ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(char16_t ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

} // namespace

int GetUnicodeCharWidth(const char16_t* text)
{
    const char16_t ch = text[0];
    if (IsHighSurrogate(ch) && IsLowSurrogate(text[1])) {
        const uint32_t cp = 0x10000 + ((uint32_t(ch) - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
        return ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide) == 2 ? 2 : 1;
    }
    return g_abCharWidth[ch] == 2 ? 2 : 1;
}
