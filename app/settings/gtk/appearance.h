#pragma once
// The theme's toolkit side: the application's appearance (GtkSettings'
// gtk-application-prefer-dark-theme), an editor view's own appearance (the "dark" CSS class),
// the desktop's light or dark style followed through the desktop portal's Settings interface
// (else the toolkit theme's name), the appearance forced for checks, and the one signal
// "OVAppThemeChangedNotification" on the application that views and configurations hear.

#include "app/settings/theme.h"

#include <gtk/gtk.h>

#include <cstdint>

namespace ov::gtk {

/// The signal emitted on the application after every application of the theme (no
/// arguments).
inline constexpr const char* OVAppThemeChangedSignal = "OVAppThemeChangedNotification";

/// The application the theme is applied to and its signal emitted on (null: the default
/// application). The launch sets it; tests set their own.
void OVSetThemeApplication(GtkApplication* app);
/// The object that emits OVAppThemeChangedSignal: the theme's application with the signal
/// registered, null when there is no application.
GObject* OVAppThemeNotifier();

/// Applies the theme: with an application, installs the desktop observer the first time and,
/// unless an appearance is forced, sets the application's appearance (OVAppearanceOfTheme);
/// then the core's dark flag (OVUpdateHostDarkTheme) and the signal. Runs when launching
/// begins, from OVSetAppTheme, after received settings changed the theme, and when the
/// desktop switched while the theme is 0.
void OVApplyAppTheme();
/// The application appearance of theme with the desktop as it is now (Dark: prefer dark).
OVAppAppearance OVAppearanceOfTheme(int theme);
/// The appearance an editor view sets on itself: Dark when no appearance is forced, the theme
/// is not 3 and views are dark; else None (the view inherits the window's).
OVAppAppearance OVViewAppearance();
/// Gives view the "dark" CSS class exactly when OVViewAppearance is Dark.
void OVApplyViewAppearance(GtkWidget* view);

/// Installs the desktop observer once: the toolkit theme's name at once ("-dark" at its end:
/// dark), then the portal's "color-scheme" (1: dark) read with ReadOne (Read on older portals)
/// and followed through SettingChanged on the session bus while the portal is there. A
/// change is applied 100 ms later when the theme is 0 then. No portal, no bus: no error.
void OVObserveSystemTheme();
/// Where the desktop's state comes from now.
enum class OVSystemThemeSource { None, Portal, ThemeName };
OVSystemThemeSource OVSystemThemeSourceNow();
/// How many of the delayed checks after a desktop change have run (tests wait on it).
uint64_t OVSystemThemeChecks();

/// Forces the light or dark appearance for the rest of the process (application and views),
/// sets the core's dark flag and emits the signal. "OVDark" with "OVOpen" or "OVScreenshot".
void OVForceAppearanceForCheck(bool dark);
/// The launch step: remembers app, makes OVApplyAppTheme the theme's applier, applies the
/// theme and forces the appearance "OVDark" asks for with "OVOpen" or "OVScreenshot".
void OVApplyLaunchAppearance(GtkApplication* app);

}  // namespace ov::gtk
