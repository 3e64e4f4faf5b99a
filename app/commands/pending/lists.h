#pragma once
// Stand-ins for the owners of three menu lists: the favourites and the clipboard history (the
// side bars' subsystem) and the recently inserted files (the pane's Insert File): until they
// land each list is empty, so its menu shows only its disabled placeholder (lists.cpp; each
// owner replaces its function and the last deletes the files).

#include "app/commands/menu/menu_lists.h"

#include <string>
#include <vector>

/// The favourites in their order; none here.
std::vector<COVFavoriteEntry> OVFavoriteEntries();
/// The clipboard history, newest first; none here.
std::vector<std::u16string> OVClipboardHistoryTexts();
/// The recently inserted files, newest first; none here.
std::vector<std::string> OVRecentInsertedFiles();
