// Number locales and parsing, locale strings, month names and language ids.
#include "core/runtime/host/locale/locale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Checks number parsing, locale strings, month names, the user's locale name and language ids. The
// calls that fill a buffer return a length that counts the terminator, which LocaleString takes
// off again, giving a marker text when the call failed. They answer 0 on failure and leave the
// reason in errno: EINVAL for a bad argument, ERANGE for too little room. The tests clear errno
// before such calls so that an older value can't pass for the expected one.
std::u16string LocaleString(const char16_t* locale, unsigned item)
{
    char16_t out[64];
    int n = ov::GetLocaleString(locale, item, out, 64);
    return n > 0 ? std::u16string(out, size_t(n - 1)) : u"<failed>";
}

TEST(NumberLocale, DecimalSeparatorAndParsing)
{
    ov::ov_number_locale* german = ov::CreateNumberLocale(u"de-DE");
    ov::ov_number_locale* english = ov::CreateNumberLocale(u"en-US");
    ASSERT_NE(german, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(ov::NumberLocaleDecimal(german), u',');
    EXPECT_EQ(ov::NumberLocaleDecimal(english), u'.');
    struct CCase { const char* name; ov::ov_number_locale* locale; const char16_t* text; double value; int used; };
    // The last column counts the units consumed. "-12.25e1x" takes sign, fraction and exponent, 8
    // units, and stops at x with -122.5. Grouping is not parsed: in German the dot of "1.234,5"
    // ends the number after one unit.
    const CCase Cases[] = {
        {"comma_decimal", german, u"3,5", 3.5, 3},
        {"dot_ends_number", german, u"1.234,5", 1, 1},
        {"dot_decimal", english, u"-12.25e1x", -122.5, 8},
        {"comma_stops", english, u"1,234", 1, 1},
        {"non_ascii_stops", english, u"7\u00a02", 7, 1},
        {"nothing", english, u"abc", 0, 0},
        {"null_locale_is_dot", nullptr, u"2.5", 2.5, 3},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.name);
        const char16_t* end = nullptr;
        EXPECT_EQ(ov::StrToDouble(c.text, &end, c.locale), c.value);
        EXPECT_EQ(end - c.text, c.used);
    }
    // The parser takes at most 127 units of one number, so end stops inside the 200 digits.
    std::u16string longText(200, u'1');
    const char16_t* end = nullptr;
    ov::StrToDouble(longText.c_str(), &end, english);
    EXPECT_EQ(end - longText.c_str(), 127);
    EXPECT_EQ(ov::FreeNumberLocale(german), nullptr);
    ov::FreeNumberLocale(english);
    ov::FreeNumberLocale(nullptr);
}

TEST(LocaleString, SeparatorsAndShortDate)
{
    EXPECT_EQ(LocaleString(u"en-US", ov::LocaleDecimalSeparator), u".");
    EXPECT_EQ(LocaleString(u"en-US", ov::LocaleGroupingSeparator), u",");
    EXPECT_EQ(LocaleString(u"de-DE", ov::LocaleDecimalSeparator), u",");
    EXPECT_EQ(LocaleString(u"de-DE", ov::LocaleGroupingSeparator), u".");
    EXPECT_EQ(LocaleString(u"en-US", ov::LocaleShortDate), u"M/d/yyyy");
    EXPECT_EQ(LocaleString(u"de-DE", ov::LocaleShortDate), u"d.M.yyyy");
    EXPECT_EQ(LocaleString(u"ja-JP", ov::LocaleShortDate), u"yyyy/M/d");
    char16_t out[4];
    errno = 0;
    EXPECT_EQ(ov::GetLocaleString(u"en-US", 16, out, 4), 0);
    EXPECT_EQ(errno, EINVAL);
    // A null buffer of size 0 asks for the needed size: eight units of "M/d/yyyy" and the
    // terminator.
    EXPECT_EQ(ov::GetLocaleString(u"en-US", ov::LocaleShortDate, nullptr, 0), 9);
    errno = 0;
    EXPECT_EQ(ov::GetLocaleString(u"en-US", ov::LocaleShortDate, out, 4), 0);
    EXPECT_EQ(errno, ERANGE);
}

TEST(MonthName, StandAloneNamesAndErrors)
{
    char16_t out[32];
    ASSERT_EQ(ov::GetMonthName(u"en-US", 9, true, out, 32), 10);
    EXPECT_EQ(std::u16string(out), u"September");
    ASSERT_GT(ov::GetMonthName(u"en-US", 9, false, out, 32), 0);
    EXPECT_EQ(std::u16string(out), u"Sep");
    ASSERT_GT(ov::GetMonthName(u"ru-RU", 1, true, out, 32), 0);
    EXPECT_EQ(std::u16string(out), u"\u044f\u043d\u0432\u0430\u0440\u044c");  // nominative, not genitive
    // Months count from 1 to 12, so 0 and 13 are the nearest values outside the range.
    for (int bad : {0, 13, -1}) {
        errno = 0;
        EXPECT_EQ(ov::GetMonthName(u"en-US", bad, true, out, 32), 0);
        EXPECT_EQ(errno, EINVAL);
    }
    errno = 0;
    // "September" needs 10 units with its terminator; 9 fails instead of cutting the name.
    EXPECT_EQ(ov::GetMonthName(u"en-US", 9, true, out, 9), 0);
    EXPECT_EQ(errno, ERANGE);
}

TEST(UserLocale, FromTheEnvironment)
{
    const char* saved = std::getenv("LC_ALL");
    // Kept as a copy, since the setenv below may overwrite what saved points to.
    std::string keep = saved ? saved : "";
    // The codeset and modifier are dropped and the underscore becomes a hyphen, leaving "fr-CA":
    // five units plus the terminator make 6, so a size of 5 fails below.
    setenv("LC_ALL", "fr_CA.UTF-8@euro", 1);
    char16_t out[16];
    ASSERT_EQ(ov::GetUserLocaleName(out, 16), 6);
    EXPECT_EQ(std::u16string(out), u"fr-CA");
    errno = 0;
    EXPECT_EQ(ov::GetUserLocaleName(out, 5), 0);
    EXPECT_EQ(errno, ERANGE);
    setenv("LC_ALL", "C.UTF-8", 1);
    ASSERT_EQ(ov::GetUserLocaleName(out, 16), 6);
    EXPECT_EQ(std::u16string(out), u"en-US");
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(LanguageId, Tags)
{
    struct CCase { const char* tag; uint16_t id; };
    // A script outranks the region: "zh-HK" gives 1028, but "zh-Hans-HK" gives 2052. The language
    // must match as a whole, so "jav" is not taken for "ja" and gets 1033, as the empty tag does.
    const CCase Cases[] = {
        {"zh-Hant-TW", 1028}, {"zh_CN", 2052}, {"zh", 2052}, {"zh-HK", 1028}, {"zh-Hans-HK", 2052},
        {"en-GB", 2057}, {"en", 1033}, {"en_US.UTF-8", 1033}, {"pt-BR", 1033}, {"ja_JP", 1041},
        {"ko", 1042}, {"de-AT", 1031}, {"es", 3082}, {"FR-fr", 1036}, {"cs", 1029}, {"nl-BE", 1043},
        {"it", 1040}, {"jav", 1033}, {"", 1033},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(ov::LanguageIdOfTag(c.tag), c.id) << c.tag;
}

}  // namespace
