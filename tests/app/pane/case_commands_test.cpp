// The case commands' conversion with the locale-dependent casing option on and off.

#include "app/pane/case_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseCommands, TheLocaleOptionTurnsTheCaseIdsIntoTheirLocaleForms)
{
    struct CRow {
        uint32_t id;
        bool localeDependent;
        uint32_t expected;
    };
    // With the option on, 0, 1 and 4 become 9, 10 and 11, while 2, 12 and 9 stay as they are.
    // 0x10000 has zero low 16 bits, so cutting the id to 16 bits would wrongly give 9.
    const CRow rows[] = {
        {0, true, 9},  {1, true, 10}, {4, true, 11},  {0, false, 0}, {1, false, 1},
        {4, false, 4}, {2, true, 2},  {12, true, 12}, {9, true, 9},  {0x10000, true, 0x10000},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + (r.localeDependent ? " on" : " off"));
        const COVCaseConversion c = OVCaseConversionOf(r.id, r.localeDependent, u"tr-TR");
        EXPECT_EQ(c.id, r.expected);
        // The locale comes back unchanged in every row, also where the id stays.
        EXPECT_EQ(c.locale, u"tr-TR");
    }
}

}  // namespace
