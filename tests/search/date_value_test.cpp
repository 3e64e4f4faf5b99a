// Dates read by date format: the edge cases of reading one date and time by a format
// as one table (format, text → the date read or none, and where the reading ended),
// the first format of a list deciding, validity and the order of date-times.

#include "core/search/date_value.h"

#include "core/search/num_range_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Units outside ASCII do not survive this, which does not matter because the result appears only
// in failure messages.
std::string Narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

struct CYmd {
    int year, month, day, hour, minute, second;
};

// want is empty when the format must refuse the text; such rows leave end at 0 and the test does
// not look at it. end may be less than the length of the text.
struct CDateCase {
    const char16_t* format;
    const char16_t* text;
    std::optional<CYmd> want;
    size_t end = 0;  // units read, when a date is read
};

TEST(DateValue, ReadingByFormatTable)
{
    // A doubled field takes exactly that many digits, while a single M or d takes one or two and
    // refuses a leading zero. A further digit after the day refuses the date, but another unit
    // only ends the reading: "2020/01/051" is refused and "2020/01/05x" reads 10 units. Fields the
    // format lacks become year 0, month 1, day 1 and time 0. A two-digit year counts from 2000.
    // Second 60 is accepted, hour 24 is not.
    const CDateCase cases[] = {
        {u"yyyy/MM/dd", u"2020/01/05", CYmd{2020, 1, 5, 0, 0, 0}, 10},
        {u"yyyy/MM/dd", u"2020/1/5", std::nullopt},
        {u"yyyy/MM/dd", u"20/01/05", std::nullopt},
        {u"yyyy/MM/dd", u"2021/02/29", std::nullopt},
        {u"yyyy/MM/dd", u"2020/02/29", CYmd{2020, 2, 29, 0, 0, 0}, 10},
        {u"yyyy/MM/dd", u"1900/02/29", std::nullopt},
        {u"yyyy/MM/dd", u"2000/02/29", CYmd{2000, 2, 29, 0, 0, 0}, 10},
        {u"yyyy/MM/dd", u"2020/04/31", std::nullopt},
        {u"yyyy/MM/dd", u"2020/01/05x", CYmd{2020, 1, 5, 0, 0, 0}, 10},
        {u"yyyy/MM/dd", u"2020/01/051", std::nullopt},
        {u"yyyy/MM/dd", u"20201/01/05", std::nullopt},
        {u"yy/M/d", u"20/1/5", CYmd{2020, 1, 5, 0, 0, 0}, 6},
        {u"yy/M/d", u"20/12/25", CYmd{2020, 12, 25, 0, 0, 0}, 8},
        {u"yy/M/d", u"20/01/05", std::nullopt},
        {u"yy/M/d", u"99/1/5", CYmd{2099, 1, 5, 0, 0, 0}, 6},  // never 19xx
        {u"d.M.yyyy", u"5.3.2026", CYmd{2026, 3, 5, 0, 0, 0}, 8},
        {u"M-d-yyyy", u"12-31-1999", CYmd{1999, 12, 31, 0, 0, 0}, 10},
        {u"yyyyMMdd", u"20200105", CYmd{2020, 1, 5, 0, 0, 0}, 8},
        {u"yyyyMMdd", u"2020015", std::nullopt},
        {u"yyyy-MM", u"2020-07", CYmd{2020, 7, 1, 0, 0, 0}, 7},
        {u"MM/yyyy", u"07/2020", CYmd{2020, 7, 1, 0, 0, 0}, 7},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05 09:30:00", CYmd{2020, 1, 5, 9, 30, 0}, 19},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05 9:30:00", std::nullopt},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05 25:00:00", std::nullopt},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/02/29 25:00:00", std::nullopt},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05 23:59:60", CYmd{2020, 1, 5, 23, 59, 60}, 19},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05", std::nullopt},
        {u"yyyy/MM/dd HH:mm:ss", u"2020/01/05 09:30:00.250", CYmd{2020, 1, 5, 9, 30, 0}, 19},
        {u"yyyy/MM/dd HH:mm", u"2020/01/05 09:30:15", CYmd{2020, 1, 5, 9, 30, 0}, 16},
        {u"HH:mm", u"09:30", CYmd{0, 1, 1, 9, 30, 0}, 5},
        {u"HH:mm", u"09:30:15", CYmd{0, 1, 1, 9, 30, 0}, 5},
        {u"HH:mm", u"24:00", std::nullopt},
        {u"HH:mm", u"9:30", std::nullopt},
        {u"HH:mm:ss", u"09:30:15", CYmd{0, 1, 1, 9, 30, 15}, 8},
        {u"HH:mm:ss", u"09:30", std::nullopt},
        {u"HH:mm:ss", u"09-30-15", std::nullopt},
    };
    for (const CDateCase& c : cases) {
        SCOPED_TRACE(Narrow(c.format) + " " + Narrow(c.text));
        CDateFormat format;
        ASSERT_TRUE(format.Init(c.format));
        const std::u16string text = c.text;
        ov_date_time out{};
        const char16_t* end = NumRangeParseDateByFormat(text.data(), text.data() + text.size(), format, out);
        ASSERT_EQ(end != nullptr, c.want.has_value());
        if (!end)
            continue;
        EXPECT_EQ(size_t(end - text.data()), c.end);
        EXPECT_EQ(out.m_wYear, c.want->year);
        EXPECT_EQ(out.m_wMonth, c.want->month);
        EXPECT_EQ(out.m_wDay, c.want->day);
        EXPECT_EQ(out.m_wHour, c.want->hour);
        EXPECT_EQ(out.m_wMinute, c.want->minute);
        EXPECT_EQ(out.m_wSecond, c.want->second);
        // These two stay 0 whatever the text says: ".250" is left unread, and 2020/02/29 gets no
        // day of the week although it was a Saturday.
        EXPECT_EQ(out.m_wMilliseconds, 0);
        EXPECT_EQ(out.m_wDayOfWeek, 0);
    }
}

TEST(DateValue, MonthNamesInEitherCase)
{
    CDateFormat format;
    ASSERT_TRUE(format.Init(u"MMM d, yyyy"));
    // The month arrays start at 0, so entry 2 is March and must read as month 3. The texts below
    // are built from the format's own names, so no spelling is fixed here.
    ASSERT_FALSE(format.m_asMonthLower[2].empty());
    for (const std::u16string& name : {format.m_asMonthLower[2], format.m_asMonthUpper[2]}) {
        const std::u16string text = name + u" 5, 2026";
        ov_date_time out{};
        const char16_t* end = NumRangeParseDateByFormat(text.data(), text.data() + text.size(), format, out);
        ASSERT_NE(end, nullptr) << Narrow(text);
        EXPECT_EQ(end, text.data() + text.size());
        EXPECT_EQ(out.m_wMonth, 3);
        EXPECT_EQ(out.m_wDay, 5);
    }
    // Shorter than the shortest name: no reading at all.
    const std::u16string tiny = format.m_asMonthLower[2].substr(0, size_t(format.m_nMinMonthLen - 1));
    // tiny is one unit shorter than the shortest month name, so it cannot hold a whole name even
    // though it begins like March.
    ov_date_time out{};
    EXPECT_EQ(NumRangeParseDateByFormat(tiny.data(), tiny.data() + tiny.size(), format, out), nullptr);
}

TEST(DateValue, TheFirstFormatThatReadsDecides)
{
    CDateFormats formats;
    // The bar separates formats, which are tried in order. The first reads 10 units and wins
    // although the second would take all 16, so the time is lost; to be used, a longer format has
    // to stand before one that matches its beginning.
    ASSERT_TRUE(formats.Init(u"yyyy/MM/dd|yyyy/MM/dd HH:mm"));
    const std::u16string text = u"2020/01/05 10:30";
    ov_date_time out{};
    const char16_t* end = NumRangeParseDate(text.data(), text.data() + text.size(), formats.m_formats, out);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end - text.data(), 10);
    EXPECT_EQ(out.m_wHour, 0);
    // No format reads: null with every field 0.
    out.m_wYear = 5;
    // A good date after the x does not help: reading starts at the first unit and does not search
    // ahead. The year 5 set above makes the clearing visible.
    const std::u16string bad = u"x2020/01/05";
    EXPECT_EQ(NumRangeParseDate(bad.data(), bad.data() + bad.size(), formats.m_formats, out), nullptr);
    EXPECT_EQ(out.m_wYear, 0);
}

TEST(DateValue, ReadingNeverPassesTheLimit)
{
    CDateFormat format;
    ASSERT_TRUE(format.Init(u"yyyy/MM/dd HH:mm:ss"));
    const std::u16string text = u"2020/01/05 09:30:00";
    // The format needs all 19 units, so each shorter limit must give null: limit 10 holds a full
    // date without a time, and limit 18 ends in a one-digit second.
    for (size_t limit = 0; limit < text.size(); ++limit) {
        // An exact block: a read past the limit is caught by the address sanitizer.
        std::unique_ptr<char16_t[]> block(new char16_t[limit + 1]);
        std::copy(text.begin(), text.begin() + ptrdiff_t(limit), block.get());
        ov_date_time out{};
        EXPECT_EQ(NumRangeParseDateByFormat(block.get(), block.get() + limit, format, out), nullptr) << limit;
    }
}

TEST(DateValue, ValidityAndOrder)
{
    // The fields run year, month, day of week, day, hour, minute, second, millisecond, so the 0 in
    // third place is not the day. Year 0 is valid, as in the dates that time-only formats give.
    EXPECT_TRUE(NumRangeIsValidDateTime({2024, 2, 0, 29, 23, 59, 60, 0}));
    EXPECT_FALSE(NumRangeIsValidDateTime({2023, 2, 0, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(NumRangeIsValidDateTime({2024, 13, 0, 1, 0, 0, 0, 0}));
    EXPECT_FALSE(NumRangeIsValidDateTime({2024, 1, 0, 1, 24, 0, 0, 0}));
    EXPECT_FALSE(NumRangeIsValidDateTime({10000, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(NumRangeIsValidDateTime({0, 1, 0, 1, 0, 0, 0, 0}));
    // Millisecond 1000 is below the same date-time with millisecond 0.
    const ov_date_time before{2020, 1, 0, 1, 0, 0, 0, 1000}, at{2020, 1, 0, 1, 0, 0, 0, 0};
    // The arguments are the value, the lower and the upper bound, and a value equal to the lower
    // bound is inside. Only this call tells the order from a plain numeric one, where 1000 would
    // lie above the upper bound's 0.
    EXPECT_TRUE(NumRangeDateInRange(before, before, at));
    EXPECT_FALSE(NumRangeDateInRange(at, before, before));
    EXPECT_FALSE(NumRangeDateInRange(before, at, at));
}

}  // namespace
