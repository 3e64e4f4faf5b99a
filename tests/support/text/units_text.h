#pragma once
// The UTF-16 units of a text as four hexadecimal digits each, for failure messages about
// texts that hold surrogates, combining marks and other characters a terminal hides.

#include <cstdio>
#include <string>
#include <string_view>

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
