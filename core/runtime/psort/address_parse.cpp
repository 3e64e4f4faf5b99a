// IPv4 and IPv6 readers and the copy without grouping separators.
#include "core/runtime/psort/address_parse.h"

#include "core/runtime/host/hex_digit.h"

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The first digit decides how many more may follow: none after 0, up to two after 1, up to two
// within 255 after 2, and one after 3 to 9. For "345" it therefore succeeds with 34 and leaves the
// pointer on the "5", where ParseIPv4Text fails because it wants a dot or the end.
bool ParseIPv4Part(const char16_t** text, const char16_t* end, uint32_t* value)
{
    const char16_t* p = *text;
    auto digitAt = [&](const char16_t* q) { return q < end && IsDigit(*q); };
    bool ok = true;
    if (!digitAt(p))
        return false;
    uint32_t v = uint32_t(*p - u'0');
    ++p;
    if (v == 0) {
        // No leading zeros: "01" is no part; the pointer goes back on the "0".
        if (digitAt(p)) {
            --p;
            ok = false;
        }
    } else if (v == 1) {
        for (int i = 0; i < 2 && digitAt(p); ++i, ++p)
            v = v * 10 + uint32_t(*p - u'0');
    } else if (v == 2) {
        if (digitAt(p)) {
            const uint32_t d = uint32_t(*p - u'0');
            v = 20 + d;
            ++p;
            // After 20 to 24 any third digit fits, after 25 only 0 to 5. "256" keeps v at 25 with
            // the "6" unread, so the test below finds a digit and refuses the part, with the
            // pointer back on the "5".
            if (d <= 4 && digitAt(p))
                v = v * 10 + uint32_t(*p++ - u'0');
            else if (d == 5 && digitAt(p) && *p <= u'5')
                v = 250 + uint32_t(*p++ - u'0');
            if (digitAt(p)) {
                // A digit after a complete part: more than 255 or more than three digits.
                --p;
                ok = false;
            }
        }
    } else if (digitAt(p)) {
        v = v * 10 + uint32_t(*p - u'0');
        ++p;
    }
    *value = v;
    *text = p;
    return ok;
}

int ParseIPv4Text(const char16_t** text, const char16_t* end, uint32_t* value)
{
    uint32_t parts[4] = {};
    if (!ParseIPv4Part(text, end, &parts[0]))
        return 0;
    for (int i = 1; i < 4; ++i) {
        // This also catches digits that a part left unread, as the "4" in "1234.1.1.1".
        if (*text >= end || **text != u'.')
            return 0;
        ++*text;
        if (!ParseIPv4Part(text, end, &parts[i]))
            return 0;
    }
    // Nothing numeric may follow the fourth part: a digit (a fifth digit, "1.2.3.456") or
    // a dot ("1.2.3.4.5") means the text is not an address of four parts.
    if (*text < end && (IsDigit(**text) || **text == u'.'))
        return 0;
    *value = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    return 1;
}

bool ParseIPv4(const char16_t** text, const char16_t* end)
{
    // Works on a copy of the pointer, so *text stays where it was when the address is refused.
    const char16_t* p = *text;
    uint32_t value = 0;
    if (!ParseIPv4Text(&p, end, &value))
        return false;
    if (p < end && *p == u'.')
        return false;
    // A part with a leading zero ("01") is refused.
    for (const char16_t* q = *text; q < p; ++q) {
        const bool partStart = q == *text || q[-1] == u'.';
        if (partStart && *q == u'0' && q + 1 < p && IsDigit(q[1]))
            return false;
    }
    *text = p;
    return true;
}

int ParseIPv6(const char16_t* first, const char16_t* last, uint8_t bytes[16])
{
    uint16_t groups[8] = {};
    // gap is the number of groups read before the "::", or -1 while none has been seen.
    int count = 0, gap = -1;
    const char16_t* p = first;
    // A leading "::" is taken here because the loop expects each round to start with a digit. A
    // single leading colon is left for the loop, which refuses it for having no digits.
    if (last - p >= 2 && p[0] == u':' && p[1] == u':') {
        gap = 0;
        p += 2;
    }
    while (p < last) {
        // Text still left after eight groups is too much, and stopping here also keeps the write
        // to groups in bounds.
        if (count == 8)
            return 0;
        int digits = 0, value = 0;
        for (; p < last && ov::HexDigitValue(*p) >= 0; ++p, ++digits) {
            if (digits == 4)
                return 0;
            value = value * 16 + ov::HexDigitValue(*p);
        }
        if (digits == 0)
            return 0;
        groups[count++] = uint16_t(value);
        if (p == last)
            break;
        if (*p++ != u':')
            return 0;
        // The first colon is already consumed, so a second one makes a "::". It may end the text,
        // as in "1::", while a single colon may not.
        if (p < last && *p == u':') {
            if (gap >= 0)
                return 0;
            gap = count;
            ++p;
        } else if (p == last) {
            return 0;  // a single trailing colon
        }
    }
    // Without a "::" all eight groups must be there; with one, at most seven, so that it stands
    // for at least one zero group.
    if ((gap < 0 && count != 8) || (gap >= 0 && count > 7))
        return 0;
    uint16_t full[8] = {};
    // tail is the number of groups after the gap, and these move to the end. For "1::2", count is
    // 2, gap is 1 and tail is 1, so group 1 goes to full[8 - 1 + 0], the last place, and the six
    // between stay zero.
    const int tail = gap < 0 ? 0 : count - gap;
    for (int i = 0; i < count; ++i)
        full[gap < 0 || i < gap ? i : 8 - tail + (i - gap)] = groups[i];
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = uint8_t(full[i] >> 8);
        bytes[2 * i + 1] = uint8_t(full[i]);
    }
    return 1;
}

void CopyWithoutChar(char16_t* out, const char16_t* first, const char16_t* last, char16_t skip)
{
    int n = 0;
    // The limit of 127 leaves room for the terminator in a buffer of 128 units; what lies beyond
    // it is dropped without notice.
    for (const char16_t* p = first; p < last && n < 127; ++p)
        if (*p != skip)
            out[n++] = *p;
    out[n] = 0;
}

namespace {

bool IsHexUnit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

// Checks the token's form first and leaves the conversion to ParseIPv6, which also refuses what
// the counts let through, such as a single colon at either end.
bool RecogniseIPv6Key(const char16_t* first, const char16_t* last, uint64_t& high, uint64_t& low)
{
    int taken = 0, groupDigits = 0, runColons = 0, colons = 0;
    bool doubleColon = false;
    const char16_t* p = first;
    for (; p < last && (IsHexUnit(*p) || *p == u':'); ++p) {
        // The longest form has 39 characters, eight groups of four digits and seven colons. Taking
        // a 40th makes the length test below refuse a longer run instead of cutting it to fit.
        if (taken == 40)
            break;
        if (*p == u':') {
            // The first case is a third colon in a row, the second another "::" after an earlier
            // one.
            if (runColons == 2 || (runColons == 1 && doubleColon))
                return false;
            doubleColon = doubleColon || runColons == 1;
            ++runColons;
            ++colons;
            groupDigits = 0;
        } else {
            if (groupDigits == 4)
                return false;
            // A lone "0" is a valid group; "01" is not.
            if (*p == u'0' && groupDigits == 0 && p + 1 < last && IsHexUnit(p[1]))
                return false;
            ++groupDigits;
            runColons = 0;
        }
        ++taken;
    }
    // The least length of 3 means that "::" alone is no key, while "::1" is one.
    if (taken < 3 || taken > 39 || colons < 2 || colons > 7 || (colons != 7 && !doubleColon))
        return false;
    uint8_t bytes[16];
    if (!ParseIPv6(first, p, bytes))
        return false;
    uint64_t h = 0, l = 0;
    for (int i = 0; i < 8; ++i) {
        h = h << 8 | bytes[i];
        l = l << 8 | bytes[8 + i];
    }
    high = h;
    low = l;
    return true;
}
