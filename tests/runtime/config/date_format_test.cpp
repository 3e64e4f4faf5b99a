// Date notations and lists of notations.
#include "core/runtime/config/date_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The month names come from the current locale: pin it to English.
class DateFormatTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied at once because setenv may invalidate the pointer that getenv
        // returned.
        const char* saved = std::getenv("LC_ALL");
        m_bHad = saved != nullptr;
        m_sSaved = saved ? saved : "";
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    void TearDown() override
    {
        if (m_bHad)
            setenv("LC_ALL", m_sSaved.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    // Tells an unset variable from one set to an empty text, so that TearDown puts back the right
    // state.
    bool m_bHad = false;
    std::string m_sSaved;
};

// Expected members after Init. In valid rows with a date, order 0 is year-month-day, 1
// day-month-year, 2 month-day-year, 3 year-month and 4 month-year. Time 0 is none, 1 and 2 follow
// a date with and without seconds, 3 and 4 stand alone with and without them. Month 1 and 2 are
// the digit forms M and MM, 3 the abbreviated name.
struct CNotationCase {
    const char* name;
    std::u16string_view notation;
    bool ok;
    int order, time, month;
    bool year4, day2;
    std::u16string_view sep1, sep2, dateTimeSep;
};

TEST_F(DateFormatTest, Notations)
{
    // The failing rows expect one common fallback with order 0, no time, month 1 and "-" as both
    // separators, so nothing parsed before the error may remain. Time-only rows keep those
    // separators too. Quotes stay in the stored text: 'T' gives a separator of three units.
    const CNotationCase Cases[] = {
        {"slashes", u"yyyy/MM/dd", true, 0, 0, 2, true, true, u"/", u"/", u""},
        {"dots_day_first", u"d.M.yy", true, 1, 0, 1, false, false, u".", u".", u""},
        {"month_first_with_time", u"MM/dd/yyyy HH:mm", true, 2, 2, 2, true, true, u"/", u"/", u" "},
        {"seconds_after_text", u"yyyy-MM-dd'T'HH:mm:ss", true, 0, 1, 2, true, true, u"-", u"-", u"'T'"},
        {"abbreviated_names", u"MMM d, yyyy", true, 2, 0, 3, true, false, u" ", u", ", u""},
        {"year_month", u"yyyy-MM", true, 3, 0, 2, true, false, u"-", u"", u""},
        {"month_year", u"MM/yyyy", true, 4, 0, 2, true, false, u"/", u"", u""},
        {"no_separators", u"yyyyMMdd", true, 0, 0, 2, true, true, u"", u"", u""},
        {"trailing_text", u"yyyy/MM/dd.", true, 0, 0, 2, true, true, u"/", u"/", u"."},
        {"time_only", u"HH:mm:ss", true, 0, 3, 1, false, false, u"-", u"-", u""},
        {"time_only_minutes", u"HH:mm", true, 0, 4, 1, false, false, u"-", u"-", u""},
        {"day_year_month_invalid", u"dd/yyyy/MM", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"year_day_month_invalid", u"yyyy-dd-MM", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"text_after_time_invalid", u"yyyy/MM/dd HH:mm:ss x", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"one_letter_year_invalid", u"y/M/d", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"single_field_then_letter", u"Mdyyyy", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"time_after_two_fields", u"yyyy-MM HH:mm", false, 0, 0, 1, false, false, u"-", u"-", u""},
        {"leading_text", u"/yyyy/MM/dd", false, 0, 0, 1, false, false, u"-", u"-", u""},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        CDateFormat f;
        EXPECT_EQ(f.Init(c.notation), c.ok);
        EXPECT_EQ(f.m_nOrder, c.order);
        EXPECT_EQ(f.m_nTime, c.time);
        EXPECT_EQ(f.m_nMonth, c.month);
        EXPECT_EQ(f.m_bYear4, c.year4);
        EXPECT_EQ(f.m_bDay2, c.day2);
        EXPECT_EQ(f.m_sSep1, c.sep1);
        EXPECT_EQ(f.m_sSep2, c.sep2);
        EXPECT_EQ(f.m_sDateTimeSep, c.dateTimeSep);
    }
}

TEST_F(DateFormatTest, MonthNamesAndLimits)
{
    CDateFormat f;
    ASSERT_TRUE(f.Init(u"MMMM d yyyy"));
    EXPECT_EQ(f.m_asMonthLower[8], u"september");
    EXPECT_EQ(f.m_asMonthUpper[4], u"MAY");
    // The bounds come from "september" with 9 letters and "may" with 3.
    EXPECT_EQ(f.m_nMaxMonthLen, 9);
    EXPECT_EQ(f.m_nMinMonthLen, 3);
    EXPECT_TRUE(f.m_bAsciiMonths);
    CDateFormat copy(f);
    EXPECT_EQ(copy.m_asMonthLower[0], u"january");
    // The object still holds month names from the first Init, so this also shows that a failure
    // clears earlier state.
    EXPECT_FALSE(f.Init(std::u16string(260, u'-')));
    EXPECT_TRUE(f.m_asMonthLower[0].empty()) << "a failed notation leaves the fallback form";
    EXPECT_EQ(f.m_nMonth, 1);
    // 10 + 249 = 259 units are still accepted.
    std::u16string longest = u"yyyy/MM/dd" + std::u16string(249, u'.');
    EXPECT_TRUE(f.Init(longest));
    // An empty notation selects the short date of the locale, which SetUp has made M/d/yyyy.
    EXPECT_TRUE(f.Init(u""));
    EXPECT_EQ(f.m_nOrder, 2) << "the English short date is month first";
    char16_t def[32];
    ASSERT_GT(CDateFormat::GetDefString(def, 32), 0);
    EXPECT_EQ(std::u16string(def), u"M/d/yyyy");
}

TEST_F(DateFormatTest, Lists)
{
    CDateFormats list;
    // The repeated notation and the empty part add nothing, which leaves two formats. The order 0
    // is that of the first one.
    EXPECT_TRUE(list.Init(u"yyyy/MM/dd|yyyy/MM/dd||d.M.yyyy"));
    EXPECT_EQ(list.m_formats.size(), 2u);
    EXPECT_EQ(list.m_nOrder, 0);
    EXPECT_TRUE(list.m_bDate);
    EXPECT_FALSE(list.m_bMonthNames);
    EXPECT_FALSE(list.Init(u"d/M/yyyy|M/d/yyyy")) << "same separators, different orders";
    EXPECT_EQ(list.m_formats.size(), 1u) << "the notations before the failing one stay";
    // Mixed orders are accepted where the separators or a month name tell the notations apart.
    EXPECT_TRUE(list.Init(u"d/M/yyyy|MMM d yyyy|d.M.yyyy"));
    EXPECT_TRUE(list.m_bMonthNames);
    // Dates and pure times cannot share a list, whichever comes first.
    EXPECT_FALSE(list.Init(u"HH:mm|yyyy/MM/dd"));
    EXPECT_FALSE(list.Init(u"yyyy/MM/dd|HH:mm"));
    EXPECT_TRUE(list.Init(u"HH:mm|HH:mm:ss"));
    EXPECT_FALSE(list.m_bDate);
    EXPECT_FALSE(list.Init(u"yyyy/MM/dd|dd/yyyy/MM"));
    // An empty text still gives one format, the short date of the locale.
    EXPECT_TRUE(list.Init(u""));
    ASSERT_EQ(list.m_formats.size(), 1u);
    EXPECT_EQ(list.m_nOrder, 2);
}

}  // namespace
