#pragma once
// The application settings at start: the host and fuzzy-find settings, separated-values modes,
// URI schemes and the theme number read from Settings.json in the core start, the migration
// of older options, the save and reload of the host settings, their built-in defaults, and
// two user-defaults options of the shell (the sort options, where documents open).

#include "app/settings/settings_folder.h"

#include <cstdint>
#include <functional>
#include <string_view>

class CHostSettings;

/// The sort options when "OVSortOptions" is absent (bits 10, 24 and 29).
inline constexpr uint32_t OVDefaultSortOptions = 0x21000400;

/// Loads everything at start, once, as a step of the core start (possibly on its thread,
/// before any window exists): the temporary files of settings copies left by editors that
/// are gone are removed (those of live ones stay), theme 0, the built-in separated-values modes, the ambiguous-
/// width rule of the language, then from a readable Settings.json the host, alphanumeric and
/// fuzzy settings (with the language migration), sticky box selection off, the stored
/// separated-values modes and a theme of 0 to 3; then the proportional-font flag, the URI
/// schemes, the retired options "DisableCalcColor" and "AssumeFixedWidth" (saved into
/// Settings.json with the migration), the overwrite mode kept at quit ("SaveOverwrite"), the
/// large-file journal folder and the core options.
void OVLoadAppSettings();
/// Writes the host and fuzzy settings and the marker "mac.ambiguousFullByLanguage" 1 into
/// Settings.json (replacing only those keys). A failure is reported once per session.
COVSettingsWrite OVSaveHostSettings();
/// After the settings sync replaced Settings.json: reloads the host settings (keeping the
/// running overwrite mode and sticky box selection), the separated-values modes when
/// csvModes, the theme (applied when it changed), the URI schemes, clears the cached lists'
/// loaded flags, applies the core options and tells the listener (view settings, and the
/// modes when csvModes).
void OVReloadAppSettings(bool csvModes);

/// A host settings record holding the built-in defaults (the ambiguous-width rule of the
/// language; alphanumeric characters "_"), other fields zero or empty.
CHostSettings OVDefaultHostSettings();
/// Whether the string table's language has at least two characters and begins with "ja",
/// "zh" or "ko".
bool OVDefaultTreatAmbiguousFull();

/// The sort options bit set of the user defaults ("OVSortOptions"; OVDefaultSortOptions when
/// absent or not a number).
uint32_t OVSortOptions();
/// Stores the sort options, then applies the host settings to the core.
void OVSetSortOptions(uint32_t options);
/// Where documents open ("OVOpenIn" clamped to 0 to 2, 1 when absent): 0 each in a window of
/// its own, 1 as tabs of one window, 2 as tabs only for documents that have a file.
int OVOpenIn();
/// Stores "OVOpenIn" clamped to 0 to 2.
void OVSetOpenIn(int value);

/// The application theme number loaded at start or set since (0 system, 1 light, 2 dark, 3
/// very dark); applying it to the toolkit is the theme's owner's.
int OVLoadedAppTheme();
void OVSetLoadedAppTheme(int theme);

/// The entry installs the toolkit's answer to whether the editor font is proportional,
/// before the core start (none: false).
void OVSetTextProportionalSource(std::function<bool()> source);

/// The toolkit's side of a reload: applying a changed theme and the notifications
/// "OVViewSettingsChangedNotification" and "OVCsvModesChangedNotification" (null: none).
struct COVAppSettingsHooks {
    std::function<void()> applyTheme;
    std::function<void(std::string_view notification)> post;
};
void OVSetAppSettingsHooks(COVAppSettingsHooks hooks);
