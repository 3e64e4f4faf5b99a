// The number range record: its empty state, its derived integer bounds and the
// reader of real numbers the parser, `Match` and the real-number scanners share.
#include "core/search/num_range.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double TwoPow63 = 9223372036854775808.0;

/// Units `NumRangeParseDouble` reads: the longest number text of a range.
constexpr int MaxDoubleUnits = 519;

/// The power of ten of the first non-zero digit of a number text that did not fit a
/// double: above 0 it overflowed, else it underflowed.
long DecimalMagnitude(const char* first, const char* last)
{
    long whole = 0, zerosAfterPoint = 0, exponent = 0;
    bool nonZero = false, fraction = false;
    for (const char* p = first; p < last; ++p) {
        const char c = *p;
        if (c == '.') {
            fraction = true;
        } else if (c == 'e' || c == 'E') {
            const char* digits = p + 1 + (p + 1 < last && p[1] == '+');
            if (std::from_chars(digits, last, exponent).ec == std::errc::result_out_of_range)
                exponent = digits < last && *digits == '-' ? -(1L << 40) : 1L << 40;
            break;
        } else if (c >= '0' && c <= '9') {
            if (!fraction && (nonZero || c != '0')) {
                nonZero = true;
                ++whole;
            } else if (fraction && !nonZero) {
                if (c == '0')
                    ++zerosAfterPoint;
                else
                    nonZero = true;
            }
        }
    }
    return (whole > 0 ? whole - 1 : -(zerosAfterPoint + 1)) + exponent;
}

}  // namespace

int64_t NumRangeSaturatedWhole(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= TwoPow63)
        return std::numeric_limits<int64_t>::max();
    if (v <= -TwoPow63)
        return std::numeric_limits<int64_t>::lowest();
    return static_cast<int64_t>(v);
}

void CNumRange::Reset()
{
    *this = CNumRange();
}

void CNumRange::SetRealBounds(double min, bool minIncluded, double max, bool maxIncluded)
{
    m_dMin = min;
    m_dMax = max;
    m_bMinIncluded = minIncluded;
    m_bMaxIncluded = maxIncluded;
    const double lowCeil = std::ceil(min);
    const double highFloor = std::floor(max);
    m_nMinFloor = NumRangeSaturatedWhole(std::floor(min));
    m_nMin = NumRangeSaturatedWhole(lowCeil);
    // An exclusive whole bound moves inward only when it is itself a 64-bit value: a
    // saturated bound already lies beyond every value.
    auto fits = [](double v) { return v >= -TwoPow63 && v < TwoPow63; };
    if (!minIncluded && lowCeil == min && fits(min) && m_nMin < std::numeric_limits<int64_t>::max())
        ++m_nMin;
    m_nMax = NumRangeSaturatedWhole(highFloor);
    if (!maxIncluded && highFloor == max && fits(max) && m_nMax > std::numeric_limits<int64_t>::lowest())
        --m_nMax;
}

double NumRangeParseDouble(const char16_t* text, const char16_t** end, char16_t decimal)
{
    // The text is read with "." as the decimal point whatever the process locale: map
    // the range's separator to it and stop at a "." that is not the separator.
    char copy[MaxDoubleUnits + 1];
    int n = 0;
    for (; n < MaxDoubleUnits && text[n]; ++n) {
        const char16_t c = text[n];
        if (c == decimal)
            copy[n] = '.';
        else if (c == u'.' || c >= 0x80)
            break;
        else
            copy[n] = char(c);
    }
    double value = 0;
    const std::from_chars_result read = std::from_chars(copy, copy + n, value);
    const char* stop = read.ec == std::errc::invalid_argument ? copy : read.ptr;
    if (read.ec == std::errc::result_out_of_range) {
        const bool negative = copy[0] == '-';
        const double magnitude = DecimalMagnitude(copy, read.ptr) > 0 ? HUGE_VAL : 0.0;
        value = negative ? -magnitude : magnitude;
    }
    if (end)
        *end = text + (stop - copy);
    return value;
}
