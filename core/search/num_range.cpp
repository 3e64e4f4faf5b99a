// The number range record: its derived integer bounds, the number and date readers
// the matchers and the filter subsystem share, and the range-text parser's stand-in.
#include "core/search/num_range.h"

#include <cmath>

namespace {

constexpr double TwoPow63 = 9223372036854775808.0;

/// A whole double as a signed 64-bit value, saturating beyond the range.
int64_t SaturatedWhole(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= TwoPow63)
        return std::numeric_limits<int64_t>::max();
    if (v < -TwoPow63)
        return std::numeric_limits<int64_t>::lowest();
    return static_cast<int64_t>(v);
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// Reads minDigits to maxDigits digits not followed by a further digit.
bool ReadField(const char16_t*& p, const char16_t* end, int minDigits, int maxDigits, int& value)
{
    int n = 0;
    value = 0;
    while (p < end && n < maxDigits && IsDigit(*p)) {
        value = value * 10 + (*p - u'0');
        ++p;
        ++n;
    }
    return n >= minDigits && !(p < end && IsDigit(*p));
}

bool ReadText(const char16_t*& p, const char16_t* end, const std::u16string& text)
{
    if (end - p < static_cast<ptrdiff_t>(text.size()))
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (p[i] != text[i])
            return false;
    p += text.size();
    return true;
}

/// The longest month name of the notation at p, compared unit by unit in either case.
bool ReadMonthName(const char16_t*& p, const char16_t* end, const CDateFormat& format, int& month)
{
    size_t best = 0;
    for (int m = 0; m < 12; ++m) {
        const std::u16string& lower = format.m_asMonthLower[m];
        const std::u16string& upper = format.m_asMonthUpper[m];
        const size_t n = lower.size();
        if (n == 0 || n <= best || upper.size() != n || end - p < static_cast<ptrdiff_t>(n))
            continue;
        size_t i = 0;
        while (i < n && (p[i] == lower[i] || p[i] == upper[i]))
            ++i;
        if (i == n) {
            best = n;
            month = m + 1;
        }
    }
    p += best;
    return best > 0;
}

bool ReadTime(const char16_t*& p, const char16_t* end, bool seconds, ov_date_time& date)
{
    int hour = 0, minute = 0, second = 0;
    if (!ReadField(p, end, 2, 2, hour) || !ReadText(p, end, u":") || !ReadField(p, end, 2, 2, minute))
        return false;
    if (seconds && (!ReadText(p, end, u":") || !ReadField(p, end, 2, 2, second)))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    date.m_wHour = static_cast<uint16_t>(hour);
    date.m_wMinute = static_cast<uint16_t>(minute);
    date.m_wSecond = static_cast<uint16_t>(second);
    // Milliseconds: a '.' and three digits after the seconds.
    if (seconds && end - p >= 4 && p[0] == u'.' && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) &&
        !(end - p > 4 && IsDigit(p[4]))) {
        date.m_wMilliseconds = static_cast<uint16_t>((p[1] - u'0') * 100 + (p[2] - u'0') * 10 + (p[3] - u'0'));
        p += 4;
    }
    return true;
}

int DaysInMonth(int year, int month)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

int DayOfWeek(int year, int month, int day)
{
    static const int Offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        --year;
    return (year + year / 4 - year / 100 + year / 400 + Offsets[month - 1] + day) % 7;
}

}  // namespace

void CNumRange::SetRealBounds(double min, bool minIncluded, double max, bool maxIncluded)
{
    m_dMin = min;
    m_dMax = max;
    m_bMinIncluded = minIncluded;
    m_bMaxIncluded = maxIncluded;
    const double lowCeil = std::ceil(min);
    const double highFloor = std::floor(max);
    m_nMinFloor = SaturatedWhole(std::floor(min));
    m_nMin = SaturatedWhole(lowCeil);
    // An exclusive whole bound moves inward only when it is itself a 64-bit value: a
    // saturated bound already lies beyond every value.
    auto fits = [](double v) { return v >= -TwoPow63 && v < TwoPow63; };
    if (!minIncluded && lowCeil == min && fits(min) && m_nMin < std::numeric_limits<int64_t>::max())
        ++m_nMin;
    m_nMax = SaturatedWhole(highFloor);
    if (!maxIncluded && highFloor == max && fits(max) && m_nMax > std::numeric_limits<int64_t>::lowest())
        --m_nMax;
}

void CNumRange::ParseStringChars(CNumRange& range, const char16_t* /*text*/, char16_t /*decimal*/,
                                 char16_t /*grouping*/, uint64_t /*flags*/)
{
    range.m_bValid = false;
}

double NumRangeParseDouble(const char16_t* text, const char16_t** end, char16_t decimal)
{
    // The converter reads '.' as the decimal point: map the range's separator to it and
    // stop at a '.' that is not the separator.
    constexpr int MaxUnits = 127;
    char16_t copy[MaxUnits + 1];
    int n = 0;
    for (; n < MaxUnits && text[n]; ++n) {
        const char16_t c = text[n];
        if (c == decimal)
            copy[n] = u'.';
        else if (c == u'.')
            break;
        else
            copy[n] = c;
    }
    copy[n] = 0;
    const char16_t* stop = copy;
    const double value = ov::StrToDouble(copy, &stop, nullptr);
    if (end)
        *end = text + (stop - copy);
    return value;
}

const char16_t* NumRangeParseNumber(const char16_t* text, const char16_t* end, const CDateFormat& format,
                                    ov_date_time& date)
{
    date = ov_date_time{};
    date.m_wMilliseconds = 1000;
    const char16_t* p = text;
    if (format.IsTimeOnly())
        return ReadTime(p, end, format.m_nTime == 3, date) ? p : nullptr;
    int year = 0, month = 0, day = 1;
    auto readYear = [&] {
        if (!ReadField(p, end, format.m_bYear4 ? 4 : 2, format.m_bYear4 ? 4 : 2, year))
            return false;
        if (!format.m_bYear4)
            year += year < 50 ? 2000 : 1900;
        return true;
    };
    auto readMonth = [&] {
        if (format.UsesMonthNames())
            return ReadMonthName(p, end, format, month);
        return ReadField(p, end, format.m_nMonth == 2 ? 2 : 1, 2, month);
    };
    auto readDay = [&] { return ReadField(p, end, format.m_bDay2 ? 2 : 1, 2, day); };
    bool ok = false;
    switch (format.m_nOrder) {
    case 0:
        ok = readYear() && ReadText(p, end, format.m_sSep1) && readMonth() && ReadText(p, end, format.m_sSep2) &&
             readDay();
        break;
    case 1:
        ok = readDay() && ReadText(p, end, format.m_sSep1) && readMonth() && ReadText(p, end, format.m_sSep2) &&
             readYear();
        break;
    case 2:
        ok = readMonth() && ReadText(p, end, format.m_sSep1) && readDay() && ReadText(p, end, format.m_sSep2) &&
             readYear();
        break;
    case 3:
        ok = readYear() && ReadText(p, end, format.m_sSep1) && readMonth();
        break;
    case 4:
        ok = readMonth() && ReadText(p, end, format.m_sSep1) && readYear();
        break;
    default:
        break;
    }
    if (!ok || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return nullptr;
    date.m_wYear = static_cast<uint16_t>(year);
    date.m_wMonth = static_cast<uint16_t>(month);
    date.m_wDay = static_cast<uint16_t>(day);
    date.m_wDayOfWeek = static_cast<uint16_t>(DayOfWeek(year, month, day));
    if (format.m_nTime == 1 || format.m_nTime == 2) {
        if (!ReadText(p, end, format.m_sDateTimeSep) || !ReadTime(p, end, format.m_nTime == 1, date))
            return nullptr;
    } else if (!format.m_sDateTimeSep.empty() && !ReadText(p, end, format.m_sDateTimeSep)) {
        return nullptr;
    }
    return p;
}
