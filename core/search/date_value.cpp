// Reading dates and times by date format, unit by unit: the reader keeps the part it
// is in, the separators it passed and the digits of each part, and checks the whole
// reading against the format once it stops.
#include "core/search/date_value.h"

namespace {

// The date parts must stay before the time parts, because InDatePart tests `<= Day`. The values
// also index PartLimits and the arrays of CDateReading.
enum EPart { Year, Month, Day, Hour, Minute, Second, PartCount };

/// A part already above its limit when a further digit arrives fails the reading.
constexpr int PartLimits[PartCount] = {9999, 12, 31, 24, 60, 61};

/// The date parts of each order, first to last.
constexpr EPart OrderParts[5][3] = {
    {Year, Month, Day}, {Day, Month, Year}, {Month, Day, Year}, {Year, Month, Month}, {Month, Year, Year}};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Kinds 3 and 4 are a time without a date, 3 with seconds and 4 without. Kinds 1 and 2 are the
// same pair after a date, and 0 is a date alone.
bool IsTimeKindAlone(int kind)
{
    return kind == 3 || kind == 4;
}

// Does not check the length: the caller makes sure that text.size() units are left at p. An empty
// text is equal everywhere.
bool UnitsEqual(const char16_t* p, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (p[i] != text[i])
            return false;
    return true;
}

// Digit counts are kept beside the values because "7" and "07" read as the same number but fit
// different formats. sepsPassed also counts parts that ended by their fixed width, while seen is
// set only by a separator found in the text.
struct CDateReading {
    int values[PartCount] = {};
    int digits[PartCount] = {};
    int sepsPassed = 0;
    bool seen[2] = {false, false};
    bool dateTimeSepPassed = false;
};

// A state machine over the text: m_part says where the next digit goes, and Next moves it on. It
// only collects; CheckDate or CheckTimeAlone judges the result. It keeps a reference to the
// format, which must outlive it.
class CDateReader {
public:
    explicit CDateReader(const CDateFormat& format) : m_format(format)
    {
        const int order = format.m_nOrder >= 0 && format.m_nOrder < 5 ? format.m_nOrder : 0;
        m_parts = OrderParts[order];
        // Orders 3 and 4 have two date parts; the third entry of their rows in OrderParts is
        // filler that is not read.
        m_nDateParts = order >= 3 ? 2 : 3;
        m_part = IsTimeKindAlone(format.m_nTime) ? Hour : m_parts[0];
        m_bDateTimeSepPending = format.m_nTime == 1 || format.m_nTime == 2;
        for (int index = 0; index < 3; ++index)
            m_fixedWidth[index] = FixedWidthOf(index);
        for (int index = 0; index < 2; ++index) {
            // First unit and length are kept apart so that SeparatorAt can refuse most positions
            // with one comparison.
            const std::u16string& sep = SepAfter(index);
            m_sepFirst[index] = sep.empty() ? 0 : sep[0];
            m_sepLength[index] = sep.size();
        }
    }

    /// Reads from first up to last; the position where the reading stopped, or null.
    const char16_t* Read(const char16_t* first, const char16_t* last)
    {
        const char16_t* p = first;
        // The loop ends because each Go advances p or, when an empty date-time separator matches,
        // moves m_part on to Hour. Reaching last is a normal end as well; whether enough was read
        // is decided by the checks afterwards.
        while (p < last) {
            const Step step = Next(p, last);
            if (step == Step::Fail)
                return nullptr;
            if (step == Step::Stop)
                break;
        }
        return p;
    }

    const CDateReading& Reading() const { return m_reading; }
    int DateParts() const { return m_nDateParts; }

private:
    enum class Step { Go, Stop, Fail };

    bool InDatePart() const { return m_part <= Day; }

    const std::u16string& SepAfter(int index) const { return index == 0 ? m_format.m_sSep1 : m_format.m_sSep2; }

    void NextDatePart()
    {
        ++m_reading.sepsPassed;
        if (m_reading.sepsPassed < m_nDateParts)
            m_part = m_parts[m_reading.sepsPassed];
    }

    /// Digits after which the date part at index ends without a separator, 0 for none.
    int FixedWidthOf(int index) const
    {
        // The last date part has no successor to switch to, and a part with a separator is ended
        // by that separator.
        if (index >= m_nDateParts - 1 || !SepAfter(index).empty())
            return 0;
        const EPart part = m_parts[index];
        if (part == Day)
            return m_format.m_bDay2 ? 2 : 0;
        if (part == Month)
            return m_format.m_nMonth == 2 ? 2 : 0;
        return m_format.m_bYear4 ? 4 : 2;
    }

    /// The separator after the date part at index starts at p (an empty one never does).
    bool SeparatorAt(const char16_t* p, const char16_t* last, int index) const
    {
        if (m_sepLength[index] == 0 || *p != m_sepFirst[index])
            return false;
        // A longer separator must also have at least one unit behind it before last; a separator
        // of one unit is settled by the comparison above.
        return m_sepLength[index] == 1 ||
               (last - p > ptrdiff_t(m_sepLength[index]) && UnitsEqual(p, SepAfter(index)));
    }

    // Handles one step at p. The separator is tried before the digit branch, so a separator that
    // starts with a digit is still recognised.
    Step Next(const char16_t*& p, const char16_t* last)
    {
        const char16_t c = *p;
        const int index = m_reading.sepsPassed;
        if (InDatePart() && index < 2 && SeparatorAt(p, last, index)) {
            m_reading.seen[index] = true;
            p += m_sepLength[index];
            NextDatePart();
            return Step::Go;
        }
        if (IsDigit(c)) {
            int& value = m_reading.values[m_part];
            // Tested before the new digit is added, so a value can pass its limit by one digit and
            // no further: month 12 followed by 5 becomes 125, and the next digit fails. This also
            // keeps the multiplication far from overflow.
            if (value > PartLimits[m_part])
                return Step::Fail;
            value = value * 10 + (c - u'0');
            ++p;
            ++m_reading.digits[m_part];
            // The count is at least 1 here, so a width of 0 never matches. With four-digit year,
            // two-digit month and no separators, 20240315 leaves the year after 2024 and the month
            // after 03; the day has width 0 and takes the rest.
            if (InDatePart() && m_reading.digits[m_part] == m_fixedWidth[m_reading.sepsPassed])
                NextDatePart();
            return Step::Go;
        }
        if (InDatePart())
            return DateNonDigit(p, last);
        if (m_part == Hour) {
            if (c != u':')
                return Step::Fail;
            m_part = Minute;
            ++p;
            return Step::Go;
        }
        if (m_part == Minute) {
            // Without seconds the time is complete at the first non-digit. With seconds the
            // reading goes on until a colon opens the second.
            if (m_format.m_nTime == 2 || m_format.m_nTime == 4)
                return Step::Stop;
            if (c == u':')
                m_part = Second;
            ++p;  // any other unit is passed over inside the minute
            return Step::Go;
        }
        return Step::Stop;
    }

    // Takes a non-digit inside a date part that is not the separator due there: the start of the
    // time, the end of the date or a month name, tried in that order.
    Step DateNonDigit(const char16_t*& p, const char16_t* last)
    {
        const std::u16string& dateTimeSep = m_format.m_sDateTimeSep;
        if (m_bDateTimeSepPending && last - p >= ptrdiff_t(dateTimeSep.size()) && UnitsEqual(p, dateTimeSep)) {
            p += dateTimeSep.size();
            m_bDateTimeSepPending = false;
            m_reading.dateTimeSepPassed = true;
            m_part = Hour;
            return Step::Go;
        }
        // With a month already read the date may be complete, so the reading stops and CheckDate
        // decides. Without one, only a month name can continue it.
        if (m_reading.values[Month] != 0)
            return Step::Stop;
        if (!m_format.UsesMonthNames() || m_format.m_nMinMonthLen <= 0 || last - p < m_format.m_nMinMonthLen)
            return Step::Fail;
        for (int m = 0; m < 12; ++m) {
            const std::u16string& lower = m_format.m_asMonthLower[m];
            const std::u16string& upper = m_format.m_asMonthUpper[m];
            const size_t n = lower.size();
            if (n == 0 || upper.size() != n || last - p < ptrdiff_t(n))
                continue;
            size_t i = 0;
            // Each unit may match either spelling, so mixed case is accepted. This needs both
            // spellings to have equal length, hence the test above.
            while (i < n && (p[i] == lower[i] || p[i] == upper[i]))
                ++i;
            if (i == n) {
                // digits[Month] stays 0 for a name, which is what MonthDigitsFit demands of a
                // format with month names.
                m_reading.values[Month] = m + 1;
                p += n;
                return Step::Go;
            }
        }
        return Step::Fail;
    }

    const CDateFormat& m_format;
    const EPart* m_parts;
    int m_nDateParts;
    EPart m_part;
    bool m_bDateTimeSepPending;
    int m_fixedWidth[3];
    char16_t m_sepFirst[2];
    size_t m_sepLength[2];
    CDateReading m_reading;
};

bool MonthDigitsFit(const CDateFormat& format, int value, int digits)
{
    if (format.UsesMonthNames())
        return digits == 0;
    if (format.m_nMonth == 2)
        return digits == 2;
    // A month without fixed width takes no leading zero: "3" and "12" fit, "03" does not.
    return digits == 1 || (digits == 2 && value >= 10);
}

bool DayDigitsFit(const CDateFormat& format, int value, int digits)
{
    if (format.m_bDay2)
        return digits == 2;
    return digits == 1 || (digits == 2 && value >= 10);
}

// Leaves the day of the week untouched, which is why the caller must hand in a zeroed out.
void Store(const int values[PartCount], ov_date_time& out)
{
    out.m_wYear = uint16_t(values[Year]);
    out.m_wMonth = uint16_t(values[Month]);
    out.m_wDay = uint16_t(values[Day]);
    out.m_wHour = uint16_t(values[Hour]);
    out.m_wMinute = uint16_t(values[Minute]);
    out.m_wSecond = uint16_t(values[Second]);
    out.m_wMilliseconds = 0;
}

// Completes r as well as checking it: a missing day becomes 1 and a two-digit year 24 becomes
// 2024. Digit counts are compared with the format, so a part cut short fails here.
bool CheckDate(const CDateFormat& format, int dateParts, CDateReading& r)
{
    const int expected = dateParts - 1;
    if (r.sepsPassed != expected)
        return false;
    if ((!r.seen[0] && !format.m_sSep1.empty()) || (expected == 2 && !r.seen[1] && !format.m_sSep2.empty()))
        return false;
    if (dateParts == 2 && r.values[Day] == 0)
        r.values[Day] = 1;
    if (r.digits[Year] != (format.m_bYear4 ? 4 : 2))
        return false;
    if (!MonthDigitsFit(format, r.values[Month], r.digits[Month]))
        return false;
    if (dateParts == 3 && !DayDigitsFit(format, r.values[Day], r.digits[Day]))
        return false;
    if (!format.m_bYear4)
        r.values[Year] += 2000;
    if (format.m_nTime == 0)
        return true;
    return r.dateTimeSepPassed && r.digits[Hour] == 2 && r.digits[Minute] == 2 &&
           (format.m_nTime != 1 || r.digits[Second] == 2);
}

bool CheckTimeAlone(const CDateFormat& format, CDateReading& r)
{
    if (r.digits[Year] + r.digits[Month] + r.digits[Day] != 0)
        return false;
    // PartLimits lets through 24, 60 and 61, and a time alone does not pass through
    // NumRangeIsValidDateTime, so the exact ranges are tested here. 23:59:60 is accepted.
    if (r.values[Hour] > 23 || r.values[Minute] > 59 || r.values[Second] > 60)
        return false;
    r.values[Month] = 1;
    r.values[Day] = 1;
    return r.digits[Hour] == 2 && r.digits[Minute] == 2 && (format.m_nTime != 3 || r.digits[Second] == 2);
}

}  // namespace

// month must be 1 to 12, as it indexes the table. 2024 and 2000 are leap years, 1900 is not.
int NumRangeDaysInMonth(int year, int month)
{
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

bool NumRangeIsValidDateTime(const ov_date_time& v)
{
    // The month is tested before the day, so NumRangeDaysInMonth is not reached with a month
    // outside its table.
    return v.m_wYear < 10000 && v.m_wMonth >= 1 && v.m_wMonth <= 12 && v.m_wDay >= 1 &&
           v.m_wDay <= NumRangeDaysInMonth(v.m_wYear, v.m_wMonth) && v.m_wHour <= 23 && v.m_wMinute <= 59 &&
           v.m_wSecond <= 60;
}

const char16_t* NumRangeParseDateByFormat(const char16_t* first, const char16_t* last, const CDateFormat& format,
                                          ov_date_time& out)
{
    // Without month names every format's first part needs a digit: a reading that starts
    // elsewhere ends with no digits in that part and fails its width check. The scanners
    // try every position of a line, so this is their common case.
    if (first >= last || (!IsDigit(*first) && !format.UsesMonthNames()))
        return nullptr;
    CDateReader reader(format);
    const char16_t* end = reader.Read(first, last);
    if (!end)
        return nullptr;
    CDateReading r = reader.Reading();
    if (IsTimeKindAlone(format.m_nTime)) {
        if (!CheckTimeAlone(format, r))
            return nullptr;
        Store(r.values, out);
        return end;
    }
    if (!CheckDate(format, reader.DateParts(), r))
        return nullptr;
    // A year of five digits passes the reading's limit test; it must fail before the
    // fields narrow to 16 bits (every other part stays far below that).
    if (r.values[Year] > 9999)
        return nullptr;
    Store(r.values, out);
    // Digit checks accept 2023-02-30; the calendar test refuses it, but out has been written by
    // then.
    return NumRangeIsValidDateTime(out) ? end : nullptr;
}

const char16_t* NumRangeParseDate(const char16_t* first, const char16_t* last,
                                  const std::vector<CDateFormat>& formats, ov_date_time& out)
{
    for (const CDateFormat& format : formats) {
        // Clears what a failed format may have stored, so that each format starts from zeros.
        out = ov_date_time{};
        if (const char16_t* end = NumRangeParseDateByFormat(first, last, format, out))
            return end;
    }
    out = ov_date_time{};
    return nullptr;
}
