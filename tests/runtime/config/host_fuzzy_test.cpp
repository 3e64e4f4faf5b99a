/*
 * Checks the starting values of the global fuzzy settings and that character ranges stay attached
 * to a settings record through loading, copying and assignment.
 */
#include "core/runtime/config/host_fuzzy.h"

#include "core/settings/host_settings_store.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

namespace {

// Reads the global object itself, so it depends on nothing in the same process having changed the
// settings beforehand.
TEST(HostFuzzyTest, StartsWithTheDefaultSettingsAndNoRanges)
{
    EXPECT_EQ(g_HostFuzzy.m_nFlags, 0x4000u);
    EXPECT_EQ(g_HostFuzzy.m_nPercent, 75);
    EXPECT_EQ(g_HostFuzzy.m_nMaxEditDist, 2);
    EXPECT_TRUE(g_HostFuzzy.m_CCArray.empty());
    EXPECT_EQ(g_HostFuzzy.m_pFullHalf, nullptr);
}

// The ranges travel with the record: loading the "fuzzy." keys changes the three
// settings only, and a copy or an assignment carries working ranges.
TEST(HostFuzzyTest, RangesStayWithTheRecord)
{
    CFuzzyCore fuzzy;
    fuzzy.m_CCArray.resize(2);
    fuzzy.m_CCArray[0].Set(-1, 0, "Grek", u"", u"", true, true);
    // This entry has no script name: it maps a text to a replacement, and "ss" must survive in the
    // copies.
    fuzzy.m_CCArray[1].Set(-1, -1, nullptr, u"ß", u"ss", false, true);
    ov::CMemorySettings store;
    store.SetInt("fuzzy.percent", 60);
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nPercent, 60);
    ASSERT_EQ(fuzzy.m_CCArray.size(), 2u);

    const CFuzzyCore copy(fuzzy);
    CFuzzyCore assigned;
    assigned = fuzzy;
    // Going through pointers puts the copy constructor and the assignment under the same checks.
    const CFuzzyCore* records[] = {&copy, &assigned};
    for (const CFuzzyCore* record : records) {
        ASSERT_EQ(record->m_CCArray.size(), 2u);
        EXPECT_EQ(record->m_nPercent, 60);
        EXPECT_TRUE(record->m_CCArray[0].Match(0x03B1));  // Greek alpha
        EXPECT_FALSE(record->m_CCArray[0].Match(u'a'));
        EXPECT_EQ(record->m_CCArray[1].m_sTreatAs, u"ss");
    }
}

}  // namespace
