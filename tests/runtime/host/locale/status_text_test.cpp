// Status-bar texts: placeholders and grouped numbers.

#include "core/runtime/host/locale/status_text.h"

#include <gtest/gtest.h>

namespace {

// Checks in tables how status texts are filled in and how digits are grouped, both for 64-bit
// values and for text that already holds digits. The expected texts also fix what happens at the
// edges: missing or surplus texts, stray percent signs and input that is not a plain number.
TEST(FormatStatusString, Table)
{
    struct CCase {
        const char* name;
        std::u16string templ;
        std::vector<std::u16string> texts;
        std::u16string expected;
    };
    const CCase cases[] = {
        {"two_placeholders", u"Ln %d, Col %s.", {u"12", u"7"}, u"Ln 12, Col 7."},
        {"texts_run_out", u"Ln %d, Col %s.", {u"12"}, u"Ln 12, Col ."},
        {"double_percent", u"100%% %s", {u"x"}, u"100% x"},
        {"single_percent_before_letter", u"%x %s", {u"y"}, u"%x y"},
        {"percent_at_end", u"50%", {}, u"50%"},
        {"extra_texts_ignored", u"%s", {u"a", u"b"}, u"a"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatStatusString(c.templ, c.texts.data(), c.texts.size()), c.expected);
    }
}

TEST(FormatNumberGrouped, Table)
{
    CNumberLocale dot;
    dot.m_wchThousand = u'.';
    // Left as constructed, this locale still groups, with a comma.
    CNumberLocale none;
    struct CCase {
        int64_t value;
        const CNumberLocale* locale;
        std::u16string expected;
    };
    // Groups count from the right: 999 gets no separator, 1000 gets one.
    const CCase cases[] = {
        {-1234567, &dot, u"-1.234.567"},
        {-1234567, &none, u"-1,234,567"},
        {999, &dot, u"999"},
        {1000, &dot, u"1.000"},
        {0, &dot, u"0"},
        {INT64_MIN, &none, u"-9,223,372,036,854,775,808"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(FormatNumberGrouped(c.value, *c.locale), c.expected) << c.value;
}

TEST(GroupDigits, OtherTextUnchanged)
{
    const CNumberLocale none;
    // Only digits with an optional leading minus are grouped, so even "+1000" comes back as it
    // was.
    for (const std::u16string text : {u"-", u"", u"12a4", u"1 000", u"+1000"})
        EXPECT_EQ(GroupDigits(text, none), text);
}

}  // namespace
