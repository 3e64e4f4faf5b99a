// The basic number locale and the small locale and text hooks.
#include "core/runtime/host/locale/locale.h"
#include "core/runtime/host/locale/number_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Drives the basic number locale through its setter, then the free locale and text hooks that fill
// a caller's buffer. The setter changes state shared by the whole process, so each read belongs to
// the latest set call before it. Buffers are seeded with x to tell an untouched buffer from a
// written one.
TEST(BasicNumberLocale, MadeOncePerNameAndFlag)
{
    SetBasicNumberLocale(u"de-DE", true);
    CNumberLocale a = BasicNumberLocale();
    EXPECT_EQ(a.m_wchDec, u',');
    EXPECT_EQ(a.m_wchThousand, u'.');
    ASSERT_NE(a.m_locale, nullptr);
    EXPECT_EQ(ov::NumberLocaleDecimal(a.m_locale), u',');
    // Setting the same name and flag again must give the same handle, so pointer equality is the
    // check that nothing new was made.
    SetBasicNumberLocale(u"de-DE", true);
    EXPECT_EQ(BasicNumberLocale().m_locale, a.m_locale);
    SetBasicNumberLocale(u"de-DE", false);
    CNumberLocale b = BasicNumberLocale();
    EXPECT_NE(b.m_locale, a.m_locale);
    EXPECT_EQ(b.m_wchThousand, 0);
    EXPECT_EQ(ov::NumberLocaleDecimal(a.m_locale), u',') << "earlier locales stay valid";
    SetBasicNumberLocale(u"en-US", true);
    EXPECT_EQ(BasicNumberLocale().m_wchDec, u'.');
    EXPECT_EQ(BasicNumberLocale().m_wchThousand, u',');
}

TEST(LocaleHooks, CurrentLocaleNameCutToSize)
{
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string keep = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    char16_t buffer[8] = {u'x', u'x', u'x', u'x'};
    GetCurrentLocaleName(buffer, 0);
    EXPECT_EQ(buffer[0], u'x');
    // The size counts the terminator: 3 leaves two units, so "en-US" is cut to "en".
    GetCurrentLocaleName(buffer, 3);
    EXPECT_EQ(std::u16string(buffer), u"en");
    GetCurrentLocaleName(buffer, 8);
    EXPECT_EQ(std::u16string(buffer), u"en-US");
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(LocaleHooks, DocumentNumbersAndEmptyHooks)
{
    char16_t buffer[24] = {u'x'};
    FormatDocNumber(buffer, 4, 0, -1234);
    EXPECT_EQ(std::u16string(buffer), u"-12");
    // INT64_MIN has no positive counterpart in int64_t, so a plain negation would overflow.
    FormatDocNumber(buffer, 24, 0, INT64_MIN);
    EXPECT_EQ(std::u16string(buffer), u"-9223372036854775808");
    buffer[0] = u'x';
    FormatDocNumber(buffer, 0, 0, 5);
    EXPECT_EQ(buffer[0], u'x');
    FormatTimeSpan(buffer, 24, 12345, 0);
    EXPECT_EQ(buffer[0], 0);
    ShowTimeStatus(1, 0, u"text");
    ShowTimeStatus(1, 0, 12u);
    EXPECT_EQ(GetScriptIdScalar(u'A'), GetScriptIdScalar(u'z'));
    EXPECT_NE(GetScriptIdScalar(u'A'), GetScriptIdScalar(0x3042));
}

}  // namespace
