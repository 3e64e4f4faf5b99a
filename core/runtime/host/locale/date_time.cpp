// Local time, file times, OLE automation dates and formatting with
// Windows-style pictures.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/detail/icu_locale.h"
#include "core/runtime/host/locale/detail/ole_date.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <string>

namespace ov {

using namespace locale_detail;

namespace {

// Null means the wall clock. The release store and the acquire load pair up, so a thread that sees
// a new source also sees what was written before it was installed.
std::atomic<PFN_LocalTimeNow> g_pfnLocalTimeNow{nullptr};

CLocalTime FromTm(const std::tm& t, unsigned milliseconds)
{
    // `tm` counts years from 1900 and months from 0, while `CLocalTime` holds the full year and
    // months 1-12; the weekday already starts at 0 for Sunday in both.
    return CLocalTime{uint16_t(t.tm_year + 1900), uint16_t(t.tm_mon + 1), uint16_t(t.tm_wday), uint16_t(t.tm_mday),
                      uint16_t(t.tm_hour),        uint16_t(t.tm_min),     uint16_t(t.tm_sec),  uint16_t(milliseconds)};
}

CLocalTime WallClockNow()
{
    // Seconds and milliseconds come from one clock reading, so they cannot fall on different sides
    // of a second boundary.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &t);
    return FromTm(t, unsigned(ts.tv_nsec / 1000000));
}

}  // namespace

namespace locale_detail {

int64_t DaysFromCivil(int year, int month, int day)
{
    // Era method: years counted from March, 146,097 days per 400-year era.
    year -= month <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 of that era, not a negative year of era 0.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // With March as month 0, the leap day falls at the end of the year and needs no special case:
    // March 1 gives 0, February 29 gives 337 + 28 = 365.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves day 0 to 1970-01-01. That date becomes year 1969, era 4, year 369 of the
    // era, day 306 of the year, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

int DaysInMonth(int year, int month)
{
    // The month indexes the table unchecked, so callers must pass 1-12.
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return Days[month - 1];
}

}  // namespace locale_detail

double MakeOleDate(int year, int month, int day, int hour, int minute, int second)
{
    // Day 0 is 1899-12-30; before it the fraction still counts forward from
    // midnight, so it is subtracted from the negative day number.
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30);
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // 06:00 is a fraction of 0.25: on 1899-12-31 the result is 1.25, on 1899-12-29 it is -1.25.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

void SetLocalTimeSource(PFN_LocalTimeNow source)
{
    g_pfnLocalTimeNow.store(source, std::memory_order_release);
}

CLocalTime GetLocalTimeNow()
{
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // installs a source in between.
    PFN_LocalTimeNow source = g_pfnLocalTimeNow.load(std::memory_order_acquire);
    return source ? source() : WallClockNow();
}

bool FileTimeToLocalTime(uint64_t fileTime, CLocalTime& localTime)
{
    constexpr uint64_t Epoch1970 = 116444736000000000ull;
    // Tested before the subtraction, which is unsigned and would wrap to a huge value.
    if (fileTime < Epoch1970)
        return false;
    const time_t seconds = time_t((fileTime - Epoch1970) / 10000000);
    std::tm t{};
    if (!localtime_r(&seconds, &t))
        return false;
    // The 1970 offset is a whole number of seconds, so the milliseconds can be taken from the
    // unshifted file time. `localTime` is written only on success.
    localTime = FromTm(t, unsigned((fileTime / 10000) % 1000));
    return true;
}

namespace {

// Windows picture to ICU pattern: quoted text is kept; ddd and dddd become
// the day-of-week fields, runs of g an era, runs of t the AM/PM marker.
std::u16string PictureToPattern(const char16_t* picture)
{
    std::u16string out;
    for (const char16_t* p = picture; *p;) {
        if (*p == u'\'') {
            const char16_t* end = p + 1;
            // An unclosed quote runs to the end of the picture; the check after the loop keeps
            // `end` from stepping past the NUL.
            while (*end && *end != u'\'')
                ++end;
            if (*end)
                ++end;
            out.append(p, end);
            p = end;
            continue;
        }
        const char16_t c = *p;
        size_t run = 1;
        while (p[run] == c)
            ++run;
        // Runs of one or two `d` are copied unchanged as the day of the month, so "dddd, d MMMM
        // yyyy" becomes "EEEE, d MMMM yyyy" and "hh:mm tt" becomes "hh:mm a".
        if (c == u'd' && run == 3)
            out += u"EEE";
        else if (c == u'd' && run >= 4)
            out += u"EEEE";
        else if (c == u'g')
            out += u"G";
        else if (c == u't')
            out += u"a";
        else
            out.append(run, c);
        p += run;
    }
    return out;
}

UDate ComposeDate(const CLocalTime& t, const char* localeId, UErrorCode& err)
{
    UCalendar* cal = ucal_open(nullptr, -1, localeId, UCAL_DEFAULT, &err);
    if (U_FAILURE(err))
        return 0;
    // `ucal_setDateTime` leaves the milliseconds alone, so without the clear they would keep the
    // current time's value.
    ucal_clear(cal);
    // ICU months start at 0. The weekday field is not passed on; ICU derives the weekday from the
    // date.
    ucal_setDateTime(cal, t.m_wYear, t.m_wMonth - 1, t.m_wDay, t.m_wHour, t.m_wMinute, t.m_wSecond, &err);
    UDate when = ucal_getMillis(cal, &err);
    ucal_close(cal);
    return when;
}

}  // namespace

namespace {

/// The calling thread's last formatted text and what made it: a replace that writes the
/// operation's time into every match formats the same picture again and again, and making
/// the ICU formatter costs tens of microseconds.
struct CLastFormat {
    bool m_bValid = false;
    std::string m_sLocale;
    bool m_bDate = false;
    bool m_bPicture = false;
    std::u16string m_sPicture;
    CLocalTime m_time{};
    std::u16string m_sText;

    bool Matches(const std::string& locale, const CLocalTime& t, bool date, const char16_t* picture) const
    {
        // A null picture is told apart from an empty one by `m_bPicture`, and the string
        // comparison is skipped for null, which it could not take.
        return m_bValid && m_sLocale == locale && m_bDate == date && m_bPicture == (picture != nullptr) &&
               (!picture || m_sPicture == picture) && m_time.m_wYear == t.m_wYear && m_time.m_wMonth == t.m_wMonth &&
               m_time.m_wDayOfWeek == t.m_wDayOfWeek && m_time.m_wDay == t.m_wDay && m_time.m_wHour == t.m_wHour &&
               m_time.m_wMinute == t.m_wMinute && m_time.m_wSecond == t.m_wSecond &&
               m_time.m_wMilliseconds == t.m_wMilliseconds;
    }
};

int CopyFormatted(const std::u16string& text, char16_t* output, int capacity)
{
    const int n = int(text.size());
    if (capacity == 0 || !output)
        return n + 1;
    // The terminator needs a unit of its own: a text of 5 units fails with capacity 5 and returns
    // 6 with capacity 6.
    if (capacity <= n) {
        errno = ERANGE;
        return 0;
    }
    std::char_traits<char16_t>::copy(output, text.data(), size_t(n));
    output[n] = 0;
    return n + 1;
}

}  // namespace

int FormatLocalDateTime(const CLocalTime& localTime, bool date, const char16_t* picture, char16_t* output,
                        int capacity)
{
    // Resolved on every call, before the cache lookup, because the locale is part of the cache
    // key.
    const std::string localeId = IcuLocaleId(nullptr);
    // One entry per thread, so it needs no lock.
    thread_local CLastFormat last;
    if (last.Matches(localeId, localTime, date, picture))
        return CopyFormatted(last.m_sText, output, capacity);
    UErrorCode err = U_ZERO_ERROR;
    UDateFormat* fmt = nullptr;
    if (picture) {
        std::u16string pattern = PictureToPattern(picture);
        fmt = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeId.c_str(), nullptr, -1, pattern.data(),
                        int32_t(pattern.size()), &err);
    } else {
        // `udat_open` takes the time style first and the date style second.
        fmt = udat_open(date ? UDAT_NONE : UDAT_SHORT, date ? UDAT_SHORT : UDAT_NONE, localeId.c_str(), nullptr,
                        -1, nullptr, 0, &err);
    }
    if (U_FAILURE(err))
        return 0;
    UDate when = ComposeDate(localTime, localeId.c_str(), err);
    std::u16string text(64, u'\0');
    int32_t n = 0;
    // The first try has room for 64 units. On overflow ICU reports the full length, the buffer
    // grows to that plus a terminator, and the second try fits. The loop is skipped when
    // `ComposeDate` failed, but the formatter is still closed.
    for (int attempt = 0; attempt < 2 && U_SUCCESS(err); ++attempt) {
        UErrorCode e = U_ZERO_ERROR;
        n = udat_format(fmt, when, text.data(), int32_t(text.size()), nullptr, &e);
        if (e == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(size_t(n) + 1);
            continue;
        }
        err = e;
        break;
    }
    udat_close(fmt);
    if (U_FAILURE(err))
        return 0;
    text.resize(size_t(n));
    // Reached only after success, so a failed call leaves the previous entry usable. The entry is
    // stored before the copy, so a call that only asks for the size spares the following one the
    // formatting.
    last.m_bValid = true;
    last.m_sLocale = localeId;
    last.m_bDate = date;
    last.m_bPicture = picture != nullptr;
    last.m_sPicture = picture ? picture : u"";
    last.m_time = localTime;
    last.m_sText = text;
    return CopyFormatted(last.m_sText, output, capacity);
}

}  // namespace ov
