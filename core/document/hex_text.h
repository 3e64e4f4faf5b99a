#pragma once
// Bytes as the hexadecimal view shows them.

#include <cstdint>

/// Writes each byte as two upper-case hexadecimal digits and a space; returns 3 * n (the
/// output is not terminated).
inline int64_t BytesToHexSpaced(const uint8_t* bytes, int64_t n, char16_t* out)
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    for (int64_t i = 0; i < n; ++i) {
        out[3 * i] = Digits[bytes[i] >> 4];
        out[3 * i + 1] = Digits[bytes[i] & 15];
        out[3 * i + 2] = u' ';
    }
    return 3 * n;
}
