#pragma once
// The lists kept in Settings.json that dialogs edit as a whole: the URI schemes (and the
// core's table of the ones that are on), the active-string items and the stored menus (both
// cached in memory), the separated-values modes and the extra word characters.

#include "app/settings/settings_folder.h"

#include <string>
#include <string_view>
#include <vector>

namespace ov {
class CMemorySettings;
struct CActiveItems;
struct CMenuEntry;
}

/// One URI scheme ("https://", with its punctuation) and whether it is on.
struct COVUriScheme {
    std::string scheme;
    bool on = false;
    bool operator==(const COVUriScheme&) const = default;
};

/// The 20 built-in schemes from "callto://" to "zoiper://"; "file:", "http://", "https://",
/// "mailto:" and "www." are on.
std::vector<COVUriScheme> OVDefaultUriSchemes();
/// The stored schemes in stored order ("app.UriSchemes", "app.UriSchemesOn"), else the
/// built-in ones. Read from the file on every call.
std::vector<COVUriScheme> OVUriSchemes();
/// The schemes a store read from Settings.json holds, else the built-in ones (null store: the
/// file did not read).
std::vector<COVUriScheme> OVUriSchemesOf(const ov::CMemorySettings* store);
/// Sorts schemes by their UTF-16 units (capitals before small letters), keeping the order of
/// equal ones: the order OVSetUriSchemes stores.
void OVSortUriSchemes(std::vector<COVUriScheme>& schemes);
/// Stores the schemes sorted by their UTF-16 units (capitals before small letters), then
/// applies the sorted list. An empty list stores nothing (the loader refuses it) but is applied.
COVSettingsWrite OVSetUriSchemes(std::vector<COVUriScheme> schemes);
/// Replaces the core's table of link beginnings with the schemes that are on, in order.
void OVApplyUriSchemes(const std::vector<COVUriScheme>& schemes);
/// 1 to 255 UTF-16 units, the first a letter, each a letter, a decimal digit or one of
/// "+", "-", ".", "/" and ":" (letters as the C library's alphabetic classes see them).
bool OVIsValidUriScheme(std::string_view scheme);

/// The cached active-string items: read on first use after start, a new settings folder or
/// a reload (defaults, then what Settings.json holds). Main thread.
const ov::CActiveItems& OVActiveItems();
/// Writes the items into Settings.json, then caches them (also when the write failed: the
/// failure is reported and the running editor keeps them).
COVSettingsWrite OVSetActiveItems(const ov::CActiveItems& items);

/// The number of menu kinds (0 to 13).
inline constexpr int OVMenuKindCount = 14;
/// Fills entries with the menu the user stored for kind and answers true; false with an
/// empty list for a kind outside 0 to 13, a menu not stored or one not well formed. All
/// stored menus are read once and cached. Main thread.
bool OVStoredMenu(int kind, std::vector<ov::CMenuEntry>& entries);
/// Stores the menu of kind (null: removes the user's menu, which falls back to its default)
/// and caches it; a kind outside 0 to 13 is ignored (success).
COVSettingsWrite OVSetStoredMenu(int kind, const std::vector<ov::CMenuEntry>* entries);

/// Writes the core's separated-values modes table into Settings.json ("csv." keys).
COVSettingsWrite OVSaveCsvModes();

/// Makes text the extra word characters and points the host settings' field at a copy that
/// lives as long as the process (workers may be reading the old one). Does not save.
void OVSetAlphanumericChars(std::string_view text);

/// Marks the cached active-string items, stored menus and file associations as not loaded.
void OVForgetCachedLists();
