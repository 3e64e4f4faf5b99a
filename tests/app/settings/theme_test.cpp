// The application theme without the toolkit: the table of what windows and editor views show
// for every theme, desktop state and forced appearance; the stored, clamped theme number;
// the core's dark flag.

#include "app/settings/app_settings.h"
#include "app/settings/theme.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_store.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The theme's process state, restored after each test.
class ThemeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        OVSetAppThemeApplier(nullptr);
        OVClearForcedAppearanceForTests();
        OVSetSystemIsDark(false);
        OVSetLoadedAppTheme(0);
        g_HostSettings.m_bDarkTheme = false;
    }
    CSettingsTestHome m_home;
};

int64_t StoredTheme(const std::filesystem::path& file)
{
    ov::CMemorySettings store;
    int64_t theme = -100;
    if (OVReadSettingsFile(file.string(), store))
        store.GetInt("app.AppTheme", theme);
    return theme;
}

TEST_F(ThemeTest, EveryThemeDesktopAndForcedAppearanceGivesTheLookOfTheTable)
{
    struct CLookCase {
        int theme;
        bool systemDark;
        int forced;
        COVThemeLook look;  // windows dark, views dark, view sets its own
        OVAppAppearance app;
    };
    using A = OVAppAppearance;
    const CLookCase cases[] = {
        // Nothing forced: theme 0 follows the desktop in its views, its windows stay light.
        {0, false, -1, {false, false, false}, A::None},
        {0, true, -1, {false, true, true}, A::Light},
        {1, false, -1, {false, false, false}, A::Light},
        {1, true, -1, {false, false, false}, A::Light},
        {2, false, -1, {false, true, true}, A::Light},
        {2, true, -1, {false, true, true}, A::Light},
        // Theme 3: views are dark by inheriting the dark windows.
        {3, false, -1, {true, true, false}, A::Dark},
        {3, true, -1, {true, true, false}, A::Dark},
    };
    for (const CLookCase& c : cases) {
        SCOPED_TRACE("theme " + std::to_string(c.theme) + (c.systemDark ? " desktop dark" : " desktop light"));
        EXPECT_EQ(OVThemeLookFor(c.theme, c.systemDark, c.forced), c.look);
        EXPECT_EQ(OVAppearanceOfThemeFor(c.theme, c.systemDark), c.app);
        // Forced light or dark decides windows and views alike, and no view sets its own.
        EXPECT_EQ(OVThemeLookFor(c.theme, c.systemDark, 0), (COVThemeLook {false, false, false}));
        EXPECT_EQ(OVThemeLookFor(c.theme, c.systemDark, 1), (COVThemeLook {true, true, false}));
    }
    // Numbers outside 0 to 3 count as 0.
    EXPECT_EQ(OVAppearanceOfThemeFor(7, true), A::Light);
    EXPECT_EQ(OVAppearanceOfThemeFor(-1, false), A::None);
}

TEST_F(ThemeTest, SetAppThemeClampsStoresAndAppliesEvenWhenUnchanged)
{
    int applied = 0;
    OVSetAppThemeApplier([&] { ++applied; });
    const std::pair<int, int> themes[] = {{9, 3}, {-2, 0}, {2, 2}, {2, 2}, {1, 1}};
    for (const auto& [given, want] : themes) {
        SCOPED_TRACE(given);
        const int before = applied;
        OVSetAppTheme(given);
        EXPECT_EQ(OVAppTheme(), want);
        EXPECT_EQ(StoredTheme(m_home.SettingsJson()), want);
        EXPECT_EQ(applied, before + 1);
    }
}

TEST_F(ThemeTest, SetAppThemeKeepsTheOtherKeysOfSettingsJson)
{
    CAppTestHome::Write(m_home.SettingsJson(), R"({"host.showHeader": 0})");
    OVSetAppTheme(3);
    ov::CMemorySettings store;
    ASSERT_TRUE(OVReadSettingsFile(m_home.SettingsJson().string(), store));
    int64_t header = -1;
    EXPECT_TRUE(store.GetInt("host.showHeader", header));
    EXPECT_EQ(header, 0);
    EXPECT_EQ(StoredTheme(m_home.SettingsJson()), 3);
}

TEST_F(ThemeTest, TheHostFlagFollowsTheViewsWithoutAToolkit)
{
    struct CFlagCase {
        int theme;
        bool systemDark;
        bool dark;
    };
    const CFlagCase cases[] = {{0, false, false}, {0, true, true}, {1, true, false}, {2, false, true}, {3, false, true}};
    for (const CFlagCase& c : cases) {
        SCOPED_TRACE(c.theme);
        OVSetSystemIsDark(c.systemDark);
        OVSetAppTheme(c.theme);  // no applier: the flag alone
        EXPECT_EQ(OVViewIsDark(), c.dark);
        EXPECT_EQ(ov::IsDarkThemeHost(), c.dark);
    }
}

TEST_F(ThemeTest, ForcedDarkWithTheme1StaysDark)
{
    OVSetForcedAppearance(true);
    OVSetAppTheme(1);
    EXPECT_EQ(OVForcedAppearance(), 1);
    EXPECT_TRUE(OVViewIsDark());
    EXPECT_TRUE(OVThemeLook().windowsDark);
    EXPECT_TRUE(ov::IsDarkThemeHost());
    OVSetForcedAppearance(false);
    OVSetAppTheme(3);
    EXPECT_FALSE(OVViewIsDark()) << "forced light wins over theme 3";
    EXPECT_FALSE(ov::IsDarkThemeHost());
}

}  // namespace
