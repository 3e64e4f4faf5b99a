// ParseDate with a fixed clock, OLE dates, local time and formatting.
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

namespace {

// A clock stopped at noon on 15 June 2025, so texts without a year have a known answer.
ov::CLocalTime FixedNow()
{
    return ov::CLocalTime{2025, 6, 0, 15, 12, 0, 0, 0};
}

// The time source stays set after a test ends, so TearDown removes it again; gtest runs TearDown
// even after a failed assertion in the test body.
class ParseDateTest : public testing::Test {
protected:
    void SetUp() override { ov::SetLocalTimeSource(FixedNow); }
    void TearDown() override { ov::SetLocalTimeSource(nullptr); }
};

// Expected values come from the library's own MakeOleDate, with midnight as the default; the
// OleDate test pins that function to plain numbers.
double Ole(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return ov::MakeOleDate(y, m, d, h, mi, s);
}

TEST(OleDate, DayNumbersAndTheNegativeFraction)
{
    EXPECT_EQ(Ole(1899, 12, 30), 0.0);
    EXPECT_EQ(Ole(1900, 1, 1), 2.0);
    EXPECT_EQ(Ole(2000, 1, 1), 36526.0);
    // Before day 0 the time of day is counted away from zero: the day is -1 and 6:00 is a quarter,
    // giving -1.25 and not -0.75.
    EXPECT_EQ(Ole(1899, 12, 29, 6), -1.25);
    EXPECT_EQ(Ole(1899, 12, 29, 12), -1.5);
    EXPECT_EQ(Ole(1900, 1, 1, 6), 2.25);
    // 13:05 is 785 of 1440 minutes, a fraction without an exact binary form, hence the tolerance.
    EXPECT_NEAR(Ole(2024, 2, 29, 13, 5), 45351.545138, 1e-6);
}

// The expected value counts when ok is true; failing rows hold 0 as a filler.
struct CDateCase {
    const char* name;
    const char16_t* locale;
    const char16_t* text;
    bool ok;
    double expected;
};

TEST_F(ParseDateTest, Cases)
{
    // Parts that a text leaves out are filled in: "Mar 5" takes the year 2025 from FixedNow,
    // "March 2024" takes day 1, and a time alone falls on day 0, so 10:30 PM is 22.5 / 24 =
    // 0.9375. The locale settles the order of "3/4/2024", but a leading four-digit year wins even
    // under en-GB. Era years count from 1, so H5 is 1988 + 5 = 1993.
    const CDateCase Cases[] = {
        {"quick_form_with_time", u"en-US", u"2024/2/29 13:05", true, Ole(2024, 2, 29, 13, 5)},
        {"quick_form_seconds", u"en-US", u"2024-02-29 13:05:09  ", true, Ole(2024, 2, 29, 13, 5, 9)},
        {"quick_form_no_leap_day", u"en-US", u"2023-02-29", false, 0},
        {"quick_form_month_only", u"en-US", u"2024/07", true, Ole(2024, 7, 1)},
        {"leading_spaces", u"en-US", u"   2024/07", true, Ole(2024, 7, 1)},
        {"month_first_locale", u"en-US", u"3/4/2024", true, Ole(2024, 3, 4)},
        {"day_first_locale", u"en-GB", u"3/4/2024", true, Ole(2024, 4, 3)},
        {"year_first_everywhere", u"en-GB", u"2024/3/4", true, Ole(2024, 3, 4)},
        {"german_dots", u"de-DE", u"3.4.2024", true, Ole(2024, 4, 3)},
        {"two_digit_year", u"en-US", u"3/4/24", true, Ole(2024, 3, 4)},
        {"two_digit_year_last_century", u"en-US", u"3/4/75", true, Ole(1975, 3, 4)},
        {"month_name_current_year", u"en-US", u"Mar 5", true, Ole(2025, 3, 5)},
        {"month_name_and_year", u"en-US", u"March 2024", true, Ole(2024, 3, 1)},
        {"month_prefix", u"en-US", u"sept 5 2024", true, Ole(2024, 9, 5)},
        {"abbreviation_with_dot", u"en-US", u"5 Sep. 2024", true, Ole(2024, 9, 5)},
        {"two_letters_no_prefix", u"en-US", u"ma 5", false, 0},
        {"unknown_word", u"en-US", u"5 smarch 2024", false, 0},
        {"german_month_name", u"de-DE", u"5. M\u00e4rz 2024", true, Ole(2024, 3, 5)},
        {"time_pm", u"en-US", u"10:30 PM", true, 0.9375},
        {"hour_pm", u"en-US", u"10 PM", true, Ole(1899, 12, 30, 22)},
        {"hour_13_pm_stays", u"en-US", u"13 PM", true, Ole(1899, 12, 30, 13)},
        {"twelve_am_is_midnight", u"en-US", u"12 AM", true, 0.0},
        {"hour_24_fails", u"en-US", u"24:00", false, 0},
        {"date_around_time", u"en-US", u"3/4 10:30 2024", false, 0},
        {"date_then_time", u"en-US", u"3/4/2024 10:30", true, Ole(2024, 3, 4, 10, 30)},
        {"time_then_date", u"en-US", u"10:30:15 3/4/2024", true, Ole(2024, 3, 4, 10, 30, 15)},
        {"two_numbers_month_day", u"en-US", u"3/4", true, Ole(2025, 3, 4)},
        {"two_numbers_year_month", u"en-US", u"2024/13", false, 0},
        {"two_numbers_month_year", u"en-US", u"12/2024", true, Ole(2024, 12, 1)},
        {"one_number_fails", u"en-US", u"12", false, 0},
        {"ten_digits_fail", u"en-US", u"1234567890/1/1", false, 0},
        {"seventh_number_fails", u"en-US", u"1 2 3 4 5 6 7", false, 0},
        {"trailing_separator_fails", u"en-US", u"3/4/2024/", false, 0},
        {"trailing_colon_fails", u"en-US", u"3/4/2024 10:", false, 0},
        {"empty_fails", u"en-US", u"", false, 0},
        {"japanese_era_first_year", u"ja-JP", u"\u5e73\u6210\u5143\u5e745\u67081\u65e5", true, Ole(1989, 5, 1)},
        {"japanese_era_initial", u"ja-JP", u"H5/3/1", true, Ole(1993, 3, 1)},
        {"japanese_era_initial_dots_fail", u"ja-JP", u"H5.3.1", false, 0},
        {"japanese_marked_fields", u"ja-JP", u"2024\u5e743\u67084\u65e5", true, Ole(2024, 3, 4)},
        {"japanese_month_day_current_year", u"ja", u"3\u67084\u65e5", true, Ole(2025, 3, 4)},
        {"japanese_hour_and_minute", u"ja-JP", u"2024\u5e743\u67084\u65e5 5\u664230\u5206", true,
         Ole(2024, 3, 4, 5, 30)},
        {"korean_marked_fields", u"ko-KR", u"2024\ub144 3\uc6d4 4\uc77c", true, Ole(2024, 3, 4)},
        {"marked_month_needs_no_other_number", u"ja-JP", u"2024\u5e743\u6708 4", false, 0},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        // A value that no row expects, so a write by a failing parse is noticed.
        double date = -12345;
        EXPECT_EQ(ov::ParseDate(c.text, c.locale, date), c.ok);
        if (c.ok) {
            // The tolerance is in days: 1e-9 of a day is less than a tenth of a millisecond.
            EXPECT_NEAR(date, c.expected, 1e-9);
        } else {
            EXPECT_EQ(date, -12345) << "a failed parse must not write";
        }
    }
}

TEST_F(ParseDateTest, CurrentYearComesFromTheClock)
{
    double date = 0;
    ASSERT_TRUE(ov::ParseDate(u"Mar 5", u"en-US", date));
    EXPECT_EQ(date, Ole(2025, 3, 5));
    // Replaces the fixture's clock in mid-test. The same text must now give 2031, so the year
    // cannot be kept from the first parse.
    ov::SetLocalTimeSource([] { return ov::CLocalTime{2031, 1, 0, 1, 0, 0, 0, 0}; });
    ASSERT_TRUE(ov::ParseDate(u"Mar 5", u"en-US", date));
    EXPECT_EQ(date, Ole(2031, 3, 5));
}

TEST(LocalTime, FileTimes)
{
    ov::CLocalTime t{};
    EXPECT_FALSE(ov::FileTimeToLocalTime(116444736000000000ull - 1, t));
    // One unit is 100 ns, so 10000 make a millisecond: the value lies 400 days and 1234 ms past
    // the base. Time zones shift by whole seconds, which leaves 234 ms in any zone.
    ASSERT_TRUE(ov::FileTimeToLocalTime(116444736000000000ull + 86400ull * 10000000 * 400 + 1234 * 10000, t));
    EXPECT_EQ(t.m_wMilliseconds, 234);
    EXPECT_GE(t.m_wYear, 1971);
    // The real clock is read here, so bounds are all that can be checked.
    ov::CLocalTime now = ov::GetLocalTimeNow();
    EXPECT_GE(now.m_wYear, 2024);
    EXPECT_TRUE(now.m_wMonth >= 1 && now.m_wMonth <= 12);
}

TEST(FormatLocalDateTime, PicturesAndCapacity)
{
    // The third field is 0, yet the long picture below yields Tuesday, so the weekday follows from
    // year, month and day.
    const ov::CLocalTime t{2024, 3, 0, 5, 21, 7, 9, 0};
    char16_t out[64];
    int n = ov::FormatLocalDateTime(t, true, u"yyyy-MM-dd HH:mm:ss", out, 64);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::u16string(out), u"2024-03-05 21:07:09");
    // A null buffer with capacity 0 asks for the length and must report the same count as the call
    // that wrote the text.
    EXPECT_EQ(ov::FormatLocalDateTime(t, true, u"yyyy-MM-dd HH:mm:ss", nullptr, 0), n);
    // Hour 21 turns into 09 with hh, the quoted word is copied as it stands, and a single d has no
    // leading zero.
    ASSERT_GT(ov::FormatLocalDateTime(t, true, u"hh:mm tt 'at' d", out, 64), 0);
    EXPECT_EQ(std::u16string(out), u"09:07 PM at 5");
    ASSERT_GT(ov::FormatLocalDateTime(t, true, u"dddd, d MMMM yyyy", out, 64), 0);
    EXPECT_EQ(std::u16string(out), u"Tuesday, 5 March 2024");
    // Without a picture the layout is a default one, so the test looks just for the year's last
    // two digits.
    ASSERT_GT(ov::FormatLocalDateTime(t, true, nullptr, out, 64), 0);
    EXPECT_NE(std::u16string(out).find(u"24"), std::u16string::npos);
    errno = 0;
    // The text has exactly 10 characters, so a capacity of 10 fails for want of room for the
    // terminating NUL.
    EXPECT_EQ(ov::FormatLocalDateTime(t, true, u"yyyy-MM-dd", out, 10), 0);
    EXPECT_EQ(errno, ERANGE);
}

}  // namespace
