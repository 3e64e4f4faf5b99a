/*
 * Measures one character by a chain of tests: low units, the width table, surrogate pairs joined
 * to a code point, then the general category. The BMP variation selectors must reach the table
 * before the category test, which would give them 0.
 */
#include "core/search/char_width.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"

namespace {

constexpr int CategorySpacingMark = 9;     // Mc
constexpr int CategoryNonspacingMark = 11; // Mn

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
    if (ch < 0xA1)
        return 1;
    if (ch <= 0x2FF)
        return g_abCharWidth[ch];
    // text[1] is read only after a high surrogate, so a unit must be readable behind one. D83D
    // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (IsHighSurrogate(ch) && IsLowSurrogate(text[1])) {
        const uint32_t cp = 0x10000 + ((uint32_t(ch) - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
        if (cp >= 0xE0100 && cp <= 0xE01EF)
            return 0;  // variation selectors
        return ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide) == 2 ? 2 : 1;
    }
    if (IsHighSurrogate(ch) || IsLowSurrogate(ch))
        return g_abCharWidth[ch];
    if ((ch >= 0x180B && ch <= 0x180D) || (ch >= 0xFE00 && ch <= 0xFE0F))
        return g_abCharWidth[ch];
    const int category = CachedGeneralCategory(ch);
    if (category == CategorySpacingMark || category == CategoryNonspacingMark)
        return 0;
    return g_abCharWidth[ch];
}
