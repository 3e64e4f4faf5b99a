/*
 * Works out from three inputs, the theme number, the desktop's dark state and a forced appearance,
 * whether windows and editor views are dark. The two functions ending in "For" are pure tables;
 * OVThemeLook feeds them the current state, and OVUpdateHostDarkTheme passes the result to the
 * core. Setting a theme changes the loaded value, stores it and then runs the installed applier.
 */
#include "app/settings/theme.h"

#include "app/settings/app_settings.h"
#include "app/settings/settings_folder.h"
#include "core/runtime/host/host_settings.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

constexpr std::string_view ThemeKey = "app.AppTheme";

std::atomic<bool> g_bSystemDark{false};
std::atomic<int> g_nForced{OVForcedNone};

std::function<void()>& Applier()
{
    static std::function<void()>* apply = new std::function<void()>;  // never destroyed
    return *apply;
}

}  // namespace

OVAppAppearance OVAppearanceOfThemeFor(int theme, bool systemDark)
{
    switch (theme) {
    case 1:
    case 2:
        return OVAppAppearance::Light;
    case 3:
        return OVAppAppearance::Dark;
    default:
        return systemDark ? OVAppAppearance::Light : OVAppAppearance::None;
    }
}

COVThemeLook OVThemeLookFor(int theme, bool systemDark, int forced)
{
    // Other values, OVForcedNone among them, fall through to the theme.
    if (forced == 0 || forced == 1)
        return {forced == 1, forced == 1, false};
    COVThemeLook look;
    look.windowsDark = OVAppearanceOfThemeFor(theme, systemDark) == OVAppAppearance::Dark;
    look.viewsDark = theme == 2 || theme == 3 || (theme != 1 && systemDark);
    // Theme 0 on a dark desktop: windows are light and views dark, so the views need their own
    // appearance. With theme 3 they inherit it from the dark window.
    look.viewOverride = look.viewsDark && theme != 3;
    return look;
}

int OVAppTheme()
{
    return OVLoadedAppTheme();
}

void OVSetAppTheme(int theme)
{
    theme = std::clamp(theme, 0, 3);
    // Set before the applier runs, because OVThemeLook reads the theme back through OVAppTheme.
    OVSetLoadedAppTheme(theme);
    OVUpdateSettingsJson([theme](ov::CMemorySettings& store) {
        store.Remove(ThemeKey);  // a value of another kind there would win the next read
        store.SetInt(ThemeKey, theme);
    });
    OVRunAppThemeApplier();
}

bool OVSystemIsDark()
{
    return g_bSystemDark;
}

void OVSetSystemIsDark(bool dark)
{
    g_bSystemDark = dark;
}

int OVForcedAppearance()
{
    return g_nForced;
}

void OVSetForcedAppearance(bool dark)
{
    g_nForced = dark ? 1 : 0;
}

void OVClearForcedAppearanceForTests()
{
    g_nForced = OVForcedNone;
}

COVThemeLook OVThemeLook()
{
    return OVThemeLookFor(OVAppTheme(), OVSystemIsDark(), OVForcedAppearance());
}

bool OVViewIsDark()
{
    return OVThemeLook().viewsDark;
}

void OVUpdateHostDarkTheme()
{
    const COVThemeLook look = OVThemeLook();
    // Theme 2 has light windows and dark views, and so sets the flag.
    g_HostSettings.m_bDarkTheme = look.viewsDark || look.windowsDark;
}

void OVSetAppThemeApplier(std::function<void()> apply)
{
    Applier() = std::move(apply);
}

void OVRunAppThemeApplier()
{
    // With an applier installed the core's flag is not touched here, so the applier has to call
    // OVUpdateHostDarkTheme for it to follow.
    if (Applier())
        Applier()();
    else
        OVUpdateHostDarkTheme();
}
