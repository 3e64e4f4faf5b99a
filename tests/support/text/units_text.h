#pragma once
// The UTF-16 units of a text as four hexadecimal digits each, for failure messages about
// texts that hold surrogates, combining marks and other characters a terminal hides; and the
// ASCII units of a text, for seeded subjects the ASCII rules decide on.

#include <cstdio>
#include <string>
#include <string_view>

/// The units of text below 0x80, in order (the ASCII text a subject keeps).
inline std::u16string AsciiUnits(std::u16string_view text)
{
    std::u16string out;
    for (char16_t c : text)
        if (c < 0x80)
            out += c;
    return out;
}

inline std::string UnitsText(std::u16string_view text)
{
    std::string out;
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04X ", unsigned(c));
        out += unit;
    }
    return out;
}

/// text with its printable ASCII units as they are and every other unit as \uXXXX; past
/// most characters of output the rest is left out and the text's length in units is said.
inline std::string PrintableUnits(std::u16string_view text, size_t most = std::string::npos)
{
    std::string out;
    char unit[12];
    for (char16_t c : text) {
        if (out.size() > most) {
            out += "...(" + std::to_string(text.size()) + ")";
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            std::snprintf(unit, sizeof unit, "\\u%04X", unsigned(c));
            out += unit;
        }
    }
    return out;
}
