// Reading a numbering request: the start text's number with the text around it, and the
// increment.

#include "core/view/numbering.h"

#include <limits>

namespace {

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// The value of c as a digit of base, or -1 (ASCII digits and letters only).
int DigitValue(char16_t c, int base)
{
    int v = -1;
    if (c >= u'0' && c <= u'9')
        v = c - u'0';
    else if (c >= u'a' && c <= u'f')
        v = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        v = c - u'A' + 10;
    return v < base ? v : -1;
}

/// The magnitude of the digits [p, end) in base, saturating at UINT64_MAX.
uint64_t ReadMagnitude(const char16_t* p, const char16_t* end, int base)
{
    constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();
    uint64_t v = 0;
    for (; p < end; ++p) {
        const uint64_t d = uint64_t(DigitValue(*p, base));
        if (v > (Max - d) / uint64_t(base))
            return Max;
        v = v * uint64_t(base) + d;
    }
    return v;
}

/// The character format: exactly one character (one unit or one surrogate pair).
bool ParseCharacter(const char16_t* start, CNumberingInfo& info)
{
    const char16_t c = start[0];
    if (c == 0)
        return false;
    if (IsHighSurrogate(c) && IsLowSurrogate(start[1])) {
        if (start[2] != 0)
            return false;
        info.m_nFirst = 0x10000 + ((int64_t(c) - 0xD800) << 10) + (int64_t(start[1]) - 0xDC00);
        return true;
    }
    if (start[1] != 0)
        return false;
    info.m_nFirst = c;
    return true;
}

/// The increment: an optional "-" and ASCII digits, nothing else; empty and "-" give 0.
bool ParseIncrement(const char16_t* text, int64_t& out)
{
    const bool negative = *text == u'-';
    const char16_t* p = text + (negative ? 1 : 0);
    const char16_t* end = p;
    while (*end >= u'0' && *end <= u'9')
        ++end;
    if (*end != 0)
        return false;
    const uint64_t mag = ReadMagnitude(p, end, 10);
    constexpr uint64_t Top = uint64_t(std::numeric_limits<int64_t>::max());
    if (!negative)
        out = mag > Top ? int64_t(Top) : int64_t(mag);
    else
        out = mag > Top ? std::numeric_limits<int64_t>::min() : -int64_t(mag);
    return true;
}

}  // namespace

bool ParseNumberingStart(const char16_t* start, const char16_t* increment, uint32_t flags, CNumberingInfo& info)
{
    info = CNumberingInfo{};
    const uint32_t format = NumberingFormat(flags);
    if (format == 4) {
        info.m_nBase = 0;
        if (!ParseCharacter(start, info))
            return false;
        return ParseIncrement(increment, info.m_nIncrement);
    }
    const int base = format == 1 ? 16 : format == 2 ? 8 : format == 3 ? 2 : 10;
    info.m_nBase = base;
    const char16_t* first = start;
    while (*first != 0 && DigitValue(*first, base) < 0)
        ++first;
    if (*first == 0)
        return false;
    const char16_t* end = first;
    while (*end != 0 && DigitValue(*end, base) >= 0)
        ++end;
    info.m_nPrefixLen = uint64_t(first - start);
    info.m_pszSuffix = end;
    if (!ParseIncrement(increment, info.m_nIncrement))
        return false;
    // A "-" before the digits is prefix text, so the value is never negative.
    const uint64_t mag = ReadMagnitude(first, end, base);
    constexpr uint64_t Top = uint64_t(std::numeric_limits<int64_t>::max());
    info.m_nFirst = mag > Top ? int64_t(Top) : int64_t(mag);
    if (*first == u'0') {
        const int64_t run = end - first;
        info.m_nWidth = run > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                   : int32_t(run);
    }
    return true;
}
