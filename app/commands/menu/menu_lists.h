#pragma once
// The menu lists: the list command IDs whose items are made afresh from their data whenever a
// menu holding them is shown (configurations, recent files and folders, recently closed files,
// recent fonts, recently inserted files, favourites, the clipboard history, the recent undo and
// redo steps). The data comes from sources the application gives; items carry their file path
// (the original bytes) as object, a display title in UTF-8, and a tag that names the item for
// the action (see OVMenuListItemAt).

#include "app/commands/command_registry.h"
#include "core/document/history/undo_info.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One favourite: its menu title in the current folder and its path.
struct COVFavoriteEntry {
    std::string title;
    std::string path;
};

/// Where the lists' data comes from (each may be null: an empty list).
struct COVMenuListSources {
    std::function<std::vector<std::string>()> configurationNames;
    std::function<std::vector<std::string>()> recentDocuments;  ///< paths, most recent first
    std::function<std::vector<std::string>()> recentlyClosed;   ///< paths not open now, newest first
    std::function<std::string()> currentFolder;                 ///< the current document's folder, or empty
    std::function<std::vector<std::string>()> recentFonts;      ///< display names
    std::function<std::vector<std::string>()> recentInserts;    ///< paths
    std::function<std::vector<COVFavoriteEntry>()> favourites;
    std::function<std::vector<std::u16string>()> clipboardHistory;
    /// At most maximum undo (or redo) entries of the main window's document, as the core gives them.
    std::function<std::vector<CUndoInfo>(bool redo, int64_t maximum)> undoSteps;
};

/// A path as a menu shows it: OVDisplayText of it (valid UTF-8, bytes that are not replaced)
/// with the home folder as "~".
std::string OVDisplayPath(std::string_view path);
/// The last component of a path as a menu shows it (OVDisplayName).
std::string OVDisplayFileName(std::string_view path);

/// The recent-file items of paths: by name only (full path as tool tip) when "StripCurPath" is
/// on and the file lies directly in currentFolder, else the path with "~"; the first k
/// ("MorePopupCount" within 1 to 64) at the top level, then an item with a submenu titled by
/// string 396 without "..." ("More" when empty) holding the rest. Each file item has action,
/// object the path, and tag tagBase + its position from 0.
std::vector<COVMenuItem> OVRecentFileItems(const std::vector<std::string>& paths, std::string_view action,
                                           std::string_view currentFolder, int64_t tagBase = 0);
/// A clipboard history text as a title: line breaks and tabs as spaces, and beyond 64 UTF-16
/// units cut at the last character boundary at or before 64 with "…" appended. Reads only the
/// first 66 units of text.
std::string OVClipboardTitle(std::u16string_view text);
/// The title of an undo or redo entry: by its kind (code & 0x1F0F) strings 629 to 635, "# "
/// before it when not modified there, then ": " and the entry's text when it has one.
std::string OVUndoStepTitle(const CUndoInfo& info);

/// Binds the builders of the eleven list IDs ("ID_SELECT_CONFIG", "ID_FILE_NEW_CONFIG",
/// "ID_FILE_MRU_FILE1", "ID_FILE_MRU_FOLDER1", "ID_RECENT_CLOSED_FILE1", "ID_MRU_FONT1",
/// "ID_FILE_MRU_INSERT1", "ID_FAVORITE_FILE1", "ID_PASTE_RECENT", "ID_UNDO_RECENT",
/// "ID_REDO_RECENT") in registry, in that order, over sources.
void OVBindMenuLists(CCommandRegistry& registry, COVMenuListSources sources);
/// The item with the tag among the items the list of id made last (its "More" submenu
/// included); none when the list has not made it (a stale menu).
std::optional<COVMenuItem> OVMenuListItemAt(std::string_view id, int64_t tag);

/// The item with the action and the tag among the items any list made last (their "More"
/// submenus included); none when no list made one. A menu's choice of such an item is sent
/// as this item, so that the item recorded for Repeat Last Command keeps its object (the
/// file's path) when the list changes later.
std::optional<COVMenuItem> OVMenuListItemOfAction(std::string_view action, int64_t tag);

/// Keeps items as the list id made last (a list the menu refilled itself when its source
/// changed), so that a choice of one is sent with the object it shows now.
void OVRememberMenuListItems(std::string_view id, std::vector<COVMenuItem> items);

/// The tag bases of the lists that share an action ("openRecentURL:").
inline constexpr int64_t OVRecentFilesTagBase = 0;
inline constexpr int64_t OVRecentlyClosedTagBase = 1 << 16;
