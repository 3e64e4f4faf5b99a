// Key builders of the list sorts: numbers with grouping separators, IPv6 and
// IPv4 addresses, word counts and display widths.
#include "core/runtime/psort/detail/sort_list_keys.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/psort/address_parse.h"

#include <cstring>

namespace sort_list_detail {

namespace {

// Turns items into values that a list sort can compare: doubles for numbers and dates, integers
// for addresses, word counts and widths. Number and IPv6 keys take two steps: a scan bounds the
// candidate and rejects bad shapes, then a conversion reads just that span. Text without a usable
// value yields NoNumber, false or 0, depending on the key. Word counts and widths read shared
// tables and settings, so keys are comparable only while these stay the same.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

struct CNumberText {
    const char16_t* first;  // the sign included
    const char16_t* last;
    // When set, NumberKey may sum the digits itself; a fraction or exponent clears it and sends
    // the text through StrToDouble.
    bool exact;  // integer digits and separators only
};

// Where the number starts: its sign (if any) and the first digit position.
bool FindNumberStart(const char16_t* text, const CNumberSyntax& s, bool anywhere, const char16_t*& first,
                     const char16_t*& digits)
{
    const char16_t* p = text;
    if (anywhere) {
        while (*p && !IsDigit(*p) && *p != u'+' && *p != u'-' && *p != s.dec)
            ++p;
        // A plus met before any digit, minus or decimal separator ends the search: "a+5" has no
        // number.
        if (!*p || *p == u'+')
            return false;
    }
    first = p;
    // first stays on the minus so that the span includes the sign. A minus that ends the text is
    // not skipped, which leaves an empty span.
    digits = *p == u'-' && p[1] ? p + 1 : p;
    return true;
}

// Integer digits with grouping separators exactly four units apart; a badly
// placed separator ends the number at the last good one.
bool ScanNumber(const char16_t* text, const CNumberSyntax& s, bool anywhere, CNumberText& out)
{
    const char16_t *first = nullptr, *p = nullptr;
    if (!FindNumberStart(text, s, anywhere, first, p))
        return false;
    const char16_t* lastSep = nullptr;
    for (; IsDigit(*p) || (s.grouping && *p == s.grouping); ++p) {
        if (*p != s.grouping)
            continue;
        // Only distances between separators are tested, so the first group may have any length.
        // With a comma as separator, "1,23,456" stops at the second comma, three units after the
        // first.
        if (lastSep && p - lastSep != 4)
            break;
        lastSep = p;
    }
    out = {first, p, true};
    // The last group needs three digits too: "1,234,56" ends three units after its second comma,
    // so the span shrinks to "1,234". A fraction after such a group is dropped with it.
    if (lastSep && p - lastSep != 4) {
        out.last = lastSep;
        return true;
    }
    if (*p == s.dec) {
        // Repeated decimal separators stay in the span, so "1.2.3" is taken whole and StrToDouble
        // decides how much of it counts.
        for (++p; IsDigit(*p) || *p == s.dec; ++p) {
        }
        out = {first, p, false};
    } else if (*p == u'e') {
        ++p;
        if (*p == u'+' || *p == u'-')
            ++p;
        while (IsDigit(*p))
            ++p;
        out = {first, p, false};
    }
    return true;
}

// Sums the digits in 64 bits, skipping separators: "-1,234" gives -1234. The caller must limit the
// span to 18 units, since 18 digits stay below 10^18 and cannot overflow.
bool ExactInteger(const CNumberText& t, char16_t grouping, double& value)
{
    int64_t n = 0;
    bool negative = false, anyDigit = false;
    for (const char16_t* p = t.first; p < t.last; ++p) {
        if (*p == u'-' && p == t.first)
            negative = true;
        else if (IsDigit(*p))
            n = n * 10 + (*p - u'0'), anyDigit = true;
        else if (*p != grouping)
            return false;
    }
    if (!anyDigit)
        return false;
    value = double(negative ? -n : n);
    return true;
}

}  // namespace

double NumberKey(const char16_t* text, const CNumberSyntax& syntax, bool anywhere)
{
    CNumberText t{};
    if (!ScanNumber(text, syntax, anywhere, t))
        return NoNumber;
    const int64_t length = t.last - t.first;
    // Length 0 means that no number starts here; the upper limit keeps the copy within the
    // 128-unit buffer.
    if (length == 0 || length > 78)
        return NoNumber;
    double value = 0;
    if (t.exact && length <= 18 && ExactInteger(t, syntax.grouping, value))
        return value;
    char16_t buffer[128];
    CopyWithoutChar(buffer, t.first, t.last, syntax.grouping);
    const char16_t* end = buffer;
    value = ov::StrToDouble(buffer, &end, syntax.locale);
    // A text without digits ("-", "e5") converts to nothing useful.
    bool anyDigit = false;
    for (const char16_t* p = buffer; p < end; ++p)
        anyDigit = anyDigit || IsDigit(*p);
    return anyDigit ? value : NoNumber;
}

namespace {

bool IsHex(char16_t c)
{
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The candidate address: hexadecimal groups and colons, at most 40 units.
bool ScanIPv6Candidate(const char16_t* p, const char16_t*& end, int& colons, bool& doubleColon)
{
    colons = 0;
    doubleColon = false;
    int groupDigits = 0, runColons = 0;
    char16_t groupFirst = 0;
    const char16_t* q = p;
    // The longest valid form has 39 units, so a run that reaches 40 is known to be too long and
    // fails the caller's length test.
    for (; (IsHex(*q) || *q == u':') && q - p < 40; ++q) {
        if (*q == u':') {
            ++colons;
            if (++runColons == 3)
                return false;
            if (runColons == 2) {
                if (doubleColon)
                    return false;
                doubleColon = true;
            }
            groupDigits = 0;
            continue;
        }
        runColons = 0;
        if (groupDigits == 0)
            groupFirst = *q;
        // A group has at most four digits and no leading zero: "0" passes, "0db8" does not.
        if (++groupDigits > 4 || (groupDigits >= 2 && groupFirst == u'0'))
            return false;
    }
    end = q;
    return true;
}

}  // namespace

bool IPv6Key(const char16_t* text, uint64_t& high, uint64_t& low)
{
    // Cleared first, so that a failed parse leaves both halves 0.
    high = low = 0;
    const char16_t* p = text;
    while (*p && !IsHex(*p) && *p != u':')
        ++p;
    const char16_t* end = nullptr;
    int colons = 0;
    bool doubleColon = false;
    if (!*p || !ScanIPv6Candidate(p, end, colons, doubleColon))
        return false;
    const int64_t length = end - p;
    // Without "::" all eight groups must be written, hence exactly seven colons. "::1" is the
    // shortest kind accepted; "::" alone is too short.
    if (length < 3 || length > 39 || colons < 2 || colons > 7 || (!doubleColon && colons != 7))
        return false;
    uint8_t bytes[16];
    if (!ParseIPv6(p, end, bytes))
        return false;
    // The first byte ends up topmost in each half, so comparing high and then low follows the
    // order of the bytes.
    for (int i = 0; i < 8; ++i) {
        high = (high << 8) | bytes[i];
        low = (low << 8) | bytes[8 + i];
    }
    return true;
}

uint32_t IPv4Key(const char16_t* text)
{
    const char16_t* p = text;
    while (*p && *p != u'.' && !IsDigit(*p))
        ++p;
    const char16_t* end = p + std::char_traits<char16_t>::length(p);
    uint32_t value = 0;
    return ParseIPv4Text(&p, end, &value) ? value : 0;
}

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The units after p that add nothing to the character before them.
const char16_t* SkipJoined(const char16_t* p, const char16_t* last, char16_t base)
{
    constexpr int Mc = 9, Mn = 11;  // general-category numbers
    // A leading consonant absorbs the vowel after it, and then one trailing consonant, so a
    // syllable spelled in two or three jamo has the width of its first unit.
    if (g_bHangulJamo && base >= 0x1100 && base <= 0x115F && p < last && *p >= 0x1160 && *p <= 0x11A7) {
        ++p;
        if (p < last && *p >= 0x11A8 && *p <= 0x11FF)
            ++p;
    }
    while (p < last) {
        const char16_t c = *p;
        if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x180B && c <= 0x180D)) {
            ++p;
        } else if (c == 0xDB40 && p + 1 < last && p[1] >= 0xDD00 && p[1] <= 0xDDEF) {
            p += 2;  // U+E0100 to U+E01EF
        } else if (c >= 0x0300) {
            const int category = ov::UnicodeGeneralCategory(c);
            if (category != Mc && category != Mn)
                break;
            ++p;
        } else {
            break;
        }
    }
    return p;
}

}  // namespace

// Counts runs of equal type, leaving out separators. Types 2 2 1 3 give two words, and so do 2 2
// 3, because a change of type starts a word even without a separator. The initial -1 matches no
// type, so the first character can start one.
int32_t WordCount(const char16_t* text)
{
    const uint8_t* types = g_abBasicWordType;  // 1: separators
    int32_t words = 0;
    int previous = -1;
    for (const char16_t* p = text; *p; ++p) {
        const int type = types[*p];
        if (type != previous && type != 1)
            ++words;
        previous = type;
    }
    return words;
}

int32_t DisplayWidth(const char16_t* text, int length)
{
    const char16_t* last = text + length;
    auto nextOutside = ::NextOutsideRange ? ::NextOutsideRange : &ov::scalar::NextOutsideRange;
    // Units up to 0xA0 are one column each, so text made only of them is as wide as it is long.
    const char16_t* p = nextOutside(text, last, 0, 0xA0);
    if (!p)
        return length;
    // The character loop starts at the unit before, so that a combining mark
    // right after the plain prefix joins its base character.
    if (p > text)
        --p;
    // Each unit skipped counts as one column. For "ab", U+0301, "c" the loop starts at "b" with
    // width 1; "b" adds 1, the mark nothing and "c" 1, giving 3.
    int32_t width = int32_t(p - text);
    while (p < last) {
        const char16_t c = *p;
        if (IsHighSurrogate(c) && p + 1 < last && IsLowSurrogate(p[1])) {
            // Joins the pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[1]) - 0xDC00);
            width += ov::UnicodeCharacterWidth(cp, g_bBasicAmbiguousWide);
            p += 2;
        } else {
            width += c <= 0xA0 ? 1 : g_abCharWidth[c];
            ++p;
        }
        p = SkipJoined(p, last, c);
    }
    return width;
}

// Nothing finer than the second is passed on, so times within one second get equal keys.
double OleDateOf(const ov::CLocalTime& t)
{
    return ov::MakeOleDate(t.m_wYear, t.m_wMonth, t.m_wDay, t.m_wHour, t.m_wMinute, t.m_wSecond);
}

}  // namespace sort_list_detail
