#pragma once
// The value of one hexadecimal digit: the one rule of the readers of escapes, code points,
// addresses and settings that take hexadecimal text.

namespace ov {

/// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other unit.
constexpr int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace ov
