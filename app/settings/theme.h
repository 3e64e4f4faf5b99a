#pragma once
// The application theme without the toolkit: the theme number (0 follow the desktop, 1 light,
// 2 light windows with dark editors, 3 dark) and its storage in Settings.json, the desktop's
// dark state as the toolkit last saw it, the appearance forced for checks, the table of what
// windows and editor views show for each, and the core's dark-theme flag.

#include <functional>

/// An application or view appearance: none (the desktop's, which is then light), light, dark.
enum class OVAppAppearance { None, Light, Dark };

/// What one theme shows: whether windows and editor views are dark, and whether a view sets
/// its own (dark) appearance instead of inheriting the window's.
struct COVThemeLook {
    bool windowsDark = false;
    bool viewsDark = false;
    bool viewOverride = false;
    bool operator==(const COVThemeLook&) const = default;
};

/// The forced appearance: none, or the light or dark one a check asked for.
inline constexpr int OVForcedNone = -1;

/// The table: the application appearance of theme (values outside 1 to 3 count as 0) with the
/// desktop dark or not (theme 0: light when the desktop is dark, else none; 1 and 2 light; 3
/// dark).
OVAppAppearance OVAppearanceOfThemeFor(int theme, bool systemDark);
/// The table: what windows and views show for theme, the desktop's state and forced (-1
/// none, 0 light, 1 dark). A forced appearance decides windows and views alike and no view
/// overrides; else windows are dark for theme 3 only, views are dark for themes 2 and 3 and
/// for theme 0 on a dark desktop, and a dark view of a theme other than 3 sets its own.
COVThemeLook OVThemeLookFor(int theme, bool systemDark, int forced);

/// The theme, 0 to 3 (0 until the start-up load read it). Main thread.
int OVAppTheme();
/// Clamps theme to 0 to 3, makes it the theme, stores it as the integer "app.AppTheme" in
/// Settings.json (the one update of the file) and applies it (the applier, else
/// OVUpdateHostDarkTheme), even when it did not change. Callers: the Customize dialog and the
/// start window's theme choice.
void OVSetAppTheme(int theme);

/// Whether the desktop prefers dark, as the toolkit's observer last saw it (false until it
/// looked).
bool OVSystemIsDark();
/// The toolkit's observer tells the desktop's state.
void OVSetSystemIsDark(bool dark);

/// The forced appearance: OVForcedNone, 0 light or 1 dark; once set it stays for the process.
int OVForcedAppearance();
void OVSetForcedAppearance(bool dark);
/// Returns to no forced appearance (tests only: the process keeps it otherwise).
void OVClearForcedAppearanceForTests();

/// The look of the theme now (OVThemeLookFor of the theme, the desktop and the forced state).
COVThemeLook OVThemeLook();
/// Whether editor views are dark: the forced appearance when set, else false for theme 1,
/// true for themes 2 and 3, the desktop's state for theme 0.
bool OVViewIsDark();
/// Sets the core's dark-theme flag (`g_HostSettings.m_bDarkTheme`, which
/// `ov::IsDarkThemeHost` reports): true when views or windows are dark. Main thread.
void OVUpdateHostDarkTheme();

/// The toolkit's application of the theme (OVApplyAppTheme), which OVSetAppTheme and the
/// reload of received settings call; null: OVUpdateHostDarkTheme only.
void OVSetAppThemeApplier(std::function<void()> apply);
/// Runs the applier (or OVUpdateHostDarkTheme without one).
void OVRunAppThemeApplier();
