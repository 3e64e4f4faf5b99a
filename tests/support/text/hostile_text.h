#pragma once
// Small plain helpers of the seeded models over hostile text: the two halves of a surrogate
// pair, the text a storage gives back for a text written into it, a unit in lower-case
// hexadecimal, a text with its unprintable units shown as <hex> or as \u and hex digits,
// and a find text typed with escape sequences.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ov::test {

inline bool IsHighHalf(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowHalf(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// How a storage keeps a text: as UTF-16 units, as UTF-8 bytes or as Windows-1252 bytes.
enum class EStoredAs { Utf16, Utf8, Cp1252 };

/// The text as a storage of that kind gives it back: UTF-8 writes a lone surrogate as
/// U+FFFD; 1252 keeps the units it has at the same number (U+0000 to U+007F, U+00A0 to
/// U+00FF) and others become 'x'; UTF-16 keeps every unit.
inline std::u16string StoredText(EStoredAs kind, std::u16string text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t& c = text[i];
        if (kind == EStoredAs::Utf8) {
            if (IsHighHalf(c) && i + 1 < text.size() && IsLowHalf(text[i + 1]))
                ++i;
            else if (IsHighHalf(c) || IsLowHalf(c))
                c = 0xFFFD;
        } else if (kind == EStoredAs::Cp1252 && (c > 0xFF || (c >= 0x80 && c < 0xA0))) {
            c = u'x';
        }
    }
    return text;
}

/// v in lower-case hexadecimal digits, no leading zeros.
inline std::string LowerHex(uint32_t v)
{
    static const char Digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), Digits[v & 15]);
        v >>= 4;
    } while (v);
    return s;
}

/// The text with printable ASCII as it is and every other unit as <hex>.
inline std::string HexPrintable(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text)
        out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "<" + LowerHex(c) + ">";
    return out;
}

/// The text with printable ASCII as it is and every other unit as \u and its lower-case
/// hexadecimal digits (no leading zeros), for failure messages.
inline std::string UnitEscaped(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text)
        out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\u" + LowerHex(c);
    return out;
}

/// The find text written with escape sequences: a tab as \t, a line feed as \n, a unit of
/// the basic plane that is not printable ASCII as \u and four digits, a surrogate pair as \x
/// and the six digits of its code point, a backslash doubled.
inline std::u16string EscapedFind(const std::u16string& text)
{
    std::u16string out;
    auto digits = [&](const char16_t* lead, uint32_t v, size_t count) {
        std::string h = LowerHex(v);
        while (h.size() < count)
            h.insert(h.begin(), '0');
        out += lead;
        out += std::u16string(h.begin(), h.end());
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\t')
            out += u"\\t";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\\')
            out += u"\\\\";
        else if (IsHighHalf(c) && i + 1 < text.size() && IsLowHalf(text[i + 1]))
            digits(u"\\x", 0x10000u + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00), 6);
        else if (c < 0x20 || c >= 0x7F)
            digits(u"\\u", c, 4);
        else
            out += c;
    }
    return out;
}

}  // namespace ov::test
