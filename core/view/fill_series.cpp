// The series model of auto fill: parsing, detection, formatting and the copy-or-series
// decision.

#include "core/view/fill_series.h"

#include <string_view>

namespace {

// Turns the examples of a fill into a copy or a number series. AutoFillDetectSeries splits the
// examples into prefix, number and suffix with AutoFillParseNumber, then proves a series of
// several examples by formatting its values back and comparing the text. AutoFillChooseWrite takes
// the kind, next value and step of such a detection and settles direction and given step. No state
// is kept between calls.
bool IsNumberChar(char16_t c)
{
    return c == u'+' || c == u'-' || (c >= u'0' && c <= u'9');
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// Leading-mode parse of [text, text + n) (not terminated).
bool ParseLeading(std::u16string_view text, int64_t& value)
{
    // The copy supplies the NUL that stops the parser; read through the view, digits behind the
    // part would join the number.
    const std::u16string part(text);
    return AutoFillParseNumber(part.c_str(), value);
}

}  // namespace

bool AutoFillSeriesValue(int64_t a, int64_t k, int64_t b, int64_t& out)
{
    // A 64-bit product plus a 64-bit term cannot overflow 128 bits, so the range test sees the
    // exact result.
    const __int128 v = __int128(a) + __int128(k) * __int128(b);
    if (v > INT64_MAX || v < INT64_MIN)
        return false;
    out = int64_t(v);
    return true;
}

bool AutoFillParseNumber(const char16_t* text, int64_t& value, int32_t* consumed, const char16_t** start)
{
    if (start)
        *start = nullptr;
    if (!text || !*text)
        return false;
    const char16_t* from = text;
    if (start) {
        const size_t len = std::char_traits<char16_t>::length(text);
        size_t i = len;
        // Scans from the end: "x1-2" gives the run "1-2" at index 1, of which the parse reads only
        // "1", leaving "-2" as suffix.
        while (i > 0 && !IsNumberChar(text[i - 1]))
            --i;
        if (i == 0)
            return false;
        --i;  // the last number character
        while (i > 0 && IsNumberChar(text[i - 1]))
            --i;
        from = text + i;
    } else if (!IsNumberChar(*text)) {
        return false;
    }
    const char16_t* p = from;
    bool negative = false;
    uint64_t magnitude = 0;
    if (IsDigit(*p))
        magnitude = uint64_t(*p - u'0');
    else
        negative = *p == u'-';
    ++p;
    // The largest magnitude of the sign: 2^63 for a negative number, 2^63 - 1 otherwise.
    const uint64_t most = negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX);
    for (; IsDigit(*p); ++p) {
        const uint64_t digit = uint64_t(*p - u'0');
        // Tests before multiplying, so magnitude never passes most: after 922337203685477580 a
        // positive number may still take the digit 7, but not 8.
        if (magnitude > (most - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    if (consumed)
        *consumed = int32_t(p - from);
    if (start)
        *start = from;
    return true;
}

std::u16string AutoFillFormatValue(int64_t value, int32_t width)
{
    const bool negative = value < 0;
    // Negating as unsigned gives 2^63 for INT64_MIN, whose signed negation would overflow.
    uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    std::u16string out;
    if (negative)
        out.push_back(u'-');
    else if (width > n)
        out.append(size_t(width - n), u'0');
    while (n)
        out.push_back(digits[--n]);
    return out;
}

int AutoFillDetectSeries(const std::vector<std::u16string>& examples, std::u16string& prefix,
                         std::u16string& suffix, int64_t& next, int64_t& step, int32_t& width)
{
    width = 0;
    const size_t count = examples.size();
    if (count == 0)
        return -1;
    if (count == 1) {
        const std::u16string& only = examples[0];
        int64_t value = 0;
        int32_t consumed = 0;
        const char16_t* start = nullptr;
        // INT64_MAX has no successor, so value + 1 below cannot overflow.
        if (!AutoFillParseNumber(only.c_str(), value, &consumed, &start) || value == INT64_MAX)
            return 0;
        const size_t at = size_t(start - only.c_str());
        prefix = only.substr(0, at);
        suffix = only.substr(at + size_t(consumed));
        step = 1;
        next = value + 1;
        // "item007" gives prefix "item", width 3 and next 8, later written "item008"; a number
        // with a sign in front gets width 0.
        width = *start == u'0' ? consumed : 0;
        return 2;
    }
    const std::u16string& a = examples[0];
    const std::u16string& b = examples[1];
    bool allSame = true;
    for (const std::u16string& e : examples)
        allSame = allSame && e == a;
    // Equal first two examples mean a copy even when a later one differs.
    if (allSame || a == b)
        return 0;
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p])
        ++p;
    size_t aStart = p, aEnd = a.size(), bStart = p, bEnd = b.size();
    if (p < a.size() && p < b.size()) {
        size_t s = 0;
        // The bounds keep the common suffix from overlapping the common prefix.
        while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s])
            ++s;
        aEnd = a.size() - s;
        bEnd = b.size() - s;
    }
    int64_t va = 0, vb = 0;
    if (!ParseLeading(std::u16string_view(a).substr(aStart, aEnd - aStart), va) ||
        !ParseLeading(std::u16string_view(b).substr(bStart, bEnd - bStart), vb))
        return 0;
    // The common prefix may have taken leading digits or a sign: "a10" and "a12" differ only in
    // "0" and "2", and stepping back over "1" makes the values 10 and 12. Both starts move
    // together because the text before them is equal.
    if (p >= 1) {
        while (aStart > 0 && IsNumberChar(a[aStart - 1])) {
            --aStart;
            --bStart;
        }
        if (!ParseLeading(std::u16string_view(a).substr(aStart, aEnd - aStart), va) ||
            !ParseLeading(std::u16string_view(b).substr(bStart, bEnd - bStart), vb))
            return 0;
    }
    const int32_t foundWidth = aEnd > aStart && a[aStart] == u'0' ? int32_t(aEnd - aStart) : 0;
    const std::u16string foundPrefix = a.substr(0, aStart);
    const std::u16string foundSuffix = a.substr(aEnd);
    const __int128 diff = __int128(vb) - __int128(va);
    if (diff > INT64_MAX || diff < INT64_MIN)
        return 0;
    const int64_t foundStep = int64_t(diff);
    // Comparing whole texts also rejects what the parse skipped: "1x" and "2y" read as 1 and 2,
    // but "2" is not "2y".
    for (size_t i = 1; i < count; ++i) {
        int64_t value = 0;
        if (!AutoFillSeriesValue(vb, int64_t(i) - 1, foundStep, value) ||
            foundPrefix + AutoFillFormatValue(value, foundWidth) + foundSuffix != examples[i])
            return 0;
    }
    int64_t foundNext = 0;
    // Counted from the second example: 1, 3, 5 gives 3 + 2 * 2 = 7.
    if (!AutoFillSeriesValue(vb, int64_t(count) - 1, foundStep, foundNext))
        return 0;
    width = foundWidth;
    prefix = foundPrefix;
    suffix = foundSuffix;
    step = foundStep;
    next = foundNext;
    return 1;
}

CAutoFillChoice AutoFillChooseWrite(int kind, uint32_t mode, int64_t givenStep, bool backward, size_t exampleCount,
                                    int64_t next, int64_t step)
{
    CAutoFillChoice choice;
    if (kind < 0)
        return choice;
    mode &= 0xF;
    choice.m_bNumberFound = kind == 1 || kind == 2;
    // The copy bit wins over the series bit.
    const bool series = (kind == 1 && !(mode & ovFillCopy)) || (kind == 2 && (mode & ovFillSeries) && !(mode & ovFillCopy));
    // Set before the early returns below, which therefore leave a copy as the choice.
    choice.m_nKind = 1;
    if (!series)
        return choice;
    if (exampleCount == 1) {
        // Recovers the example's own number, since next already includes one detected step.
        const int64_t number = next - step;
        int64_t inUse = givenStep != 0 ? givenStep : step;
        if (backward) {
            if (inUse == INT64_MIN) {
                choice.m_bGivenStepOutOfRange = givenStep != 0;
                return choice;
            }
            inUse = -inUse;
        }
        // Number 5 with a given step of 3 filled backward gives next 2 and step -3.
        if (!AutoFillSeriesValue(number, 1, inUse, next)) {
            choice.m_bGivenStepOutOfRange = givenStep != 0;
            return choice;
        }
        step = inUse;
    }
    choice.m_nKind = 2;
    choice.m_nNext = next;
    choice.m_nStep = step;
    return choice;
}
