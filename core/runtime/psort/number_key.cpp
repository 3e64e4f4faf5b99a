// The number and date key texts of the typed sorts.
#include "core/runtime/psort/number_key.h"

#include "core/runtime/psort/address_parse.h"

#include <cmath>
#include <cstdint>

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

/// The integer of an optional "-" and digits with grouping separators; false when the text
/// is something else or holds no unit after the sign.
bool ReadPlainInteger(const char16_t* first, const char16_t* last, char16_t group, double& value)
{
    const bool negative = first < last && *first == u'-';
    const char16_t* p = negative ? first + 1 : first;
    if (p == last)
        return false;
    int64_t n = 0;
    for (; p < last; ++p) {
        if (IsDigit(*p))
            n = n * 10 + (*p - u'0');
        else if (!group || *p != group)
            return false;
    }
    value = negative ? -double(n) : double(n);
    return true;
}

/// Powers of ten that doubles hold exactly.
constexpr double ExactTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

/// A decimal of at most 15 digits without exponent, read exactly: its digits as an integer
/// over a power of ten, both exact doubles, so the one division rounds as the general
/// reading does. Reading stops at a second decimal separator, as the general reading does.
/// False for any other text.
bool ReadShortDecimal(const char16_t* first, const char16_t* last, char16_t decimal, char16_t group, double& value)
{
    const bool negative = first < last && *first == u'-';
    int64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (const char16_t* p = negative ? first + 1 : first; p < last; ++p) {
        if (IsDigit(*p)) {
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (*p - u'0');
            if (fraction >= 0)
                ++fraction;
        } else if (*p == decimal) {
            if (fraction >= 0)
                break;
            fraction = 0;
        } else if (!group || *p != group || fraction >= 0) {
            return false;
        }
    }
    if (!digits)
        return false;
    const double magnitude = double(mantissa) / ExactTens[fraction > 0 ? fraction : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

double ParseSortNumber(const char16_t* first, const char16_t* last, char16_t decimal, char16_t group,
                       const ov::ov_number_locale* locale, bool ignorePrefix)
{
    if (!first || last - first < 1)
        return SortNoNumber;
    const char16_t* start = first;
    if (ignorePrefix) {
        while (start < last && !IsDigit(*start) && *start != u'-' && *start != u'+' && *start != decimal)
            ++start;
        if (start == last)
            return SortNoNumber;
    }
    const char16_t* p = start < last && *start == u'-' ? start + 1 : start;
    // The integer part: digits, and grouping separators four units apart.
    const char16_t* lastGroup = nullptr;
    const char16_t* end = nullptr;
    for (; p < last; ++p) {
        if (IsDigit(*p))
            continue;
        if (group && *p == group) {
            if (!lastGroup || p - lastGroup == 4) {
                lastGroup = p;
                continue;
            }
            end = lastGroup;
        }
        break;
    }
    bool fraction = false;
    if (!end) {
        if (lastGroup && p - lastGroup != 4) {
            end = lastGroup;
        } else {
            end = p;
            if (p < last && (*p == decimal || *p == u'e')) {
                fraction = true;
                if (*p == u'e') {
                    ++p;
                    if (p < last && (*p == u'+' || *p == u'-'))
                        ++p;
                    while (p < last && IsDigit(*p))
                        ++p;
                } else {
                    for (++p; p < last && (IsDigit(*p) || *p == decimal);)
                        ++p;
                }
                end = p;
            }
        }
    }
    const int64_t n = end - start;
    if (n < 1 || n >= 79)
        return SortNoNumber;
    double value = 0;
    if (!fraction && n <= 18 && ReadPlainInteger(start, end, group, value))
        return value;
    if (fraction && ReadShortDecimal(start, end, decimal, group, value))
        return value;
    char16_t copy[128];
    CopyWithoutChar(copy, start, end, group);
    if (!copy[0])
        return SortNoNumber;
    const char16_t* stop = copy;
    value = ov::StrToDouble(copy, &stop, locale);
    return stop == copy ? SortNoNumber : value;
}

double SortDayCount(double date)
{
    if (!(date < 0) || date == SortNoNumber)
        return date;
    const double days = std::trunc(date);
    return days == date ? date : days + std::fabs(date - days);
}
