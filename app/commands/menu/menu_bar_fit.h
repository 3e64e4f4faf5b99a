#pragma once
// Fitting the menu bar to its window: when the titles would end beyond the room the bar has,
// the Insert and Convert menus fold into the end of the Edit menu (before its Emoji & Symbols
// item), and they go back to the bar when there is room again. The same items move; nothing
// is copied, so their keys and lists keep working in either state.

#include "app/commands/command_registry.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// How the bar measures its titles: where the first title starts, the padding a bar item
/// adds to its title's width, and the width of a title's text (all in pixels).
struct COVMenuBarMetrics {
    double start = 0;
    double namePadding = 0;
    double titlePadding = 0;
    std::function<double(std::string_view)> textWidth;
};

/// The titles the bar shows when nothing is folded: each shown top-level item after the
/// first (the application menu), its submenu's title when not empty, else its own; right after
/// Edit also Insert and Convert when they stand folded in it.
std::vector<std::string> OVMenuBarTitles(const COVMenu& mainMenu);
/// Where the last title ends: from metrics.start, the name (when not empty) and then each title
/// add their width plus padding, rounded up to a whole pixel; a title that would overlap the
/// housing [housingLeft, housingRight) (when left < right) starts at its right edge.
double OVMenuBarEnd(std::string_view name, const std::vector<std::string>& titles, double housingLeft,
                    double housingRight, const COVMenuBarMetrics& metrics);
/// Whether a bar whose titles end at end folds under limit: end + 4 > limit.
bool OVMenuBarMustFold(double end, double limit);
/// Folds (fold true) Insert and Convert into Edit, or unfolds them back after Edit; a second
/// call in the state the first made changes nothing. Nothing happens without Edit.
void OVFoldMainMenu(COVMenu& mainMenu, bool fold);
/// Whether Insert or Convert stands folded in Edit.
bool OVMainMenuFolded(const COVMenu& mainMenu);

/// Emoji & Symbols (`OVKeepSystemEditItemsOut`): unless the target (insert, else edit) holds
/// an item with no target and the action "orderFrontCharacterPalette:", appends a separator
/// (unless it is empty or ends with one) and the item "Emoji & Symbols" with that action, the
/// key Ctrl+Super+Space and the identifier "MAC:emoji". The desktop adds no items of its own
/// to menus, so nothing further is kept out.
void OVKeepSystemEditItemsOut(COVMenu& edit, COVMenu* insert);
/// The desktop adds no tab items to menus: nothing to keep out.
inline void OVKeepSystemTabItemsOut(COVMenu&) {}
/// Moves Minimize, Zoom and Bring All to Front (items with no target and the actions
/// "performMiniaturize:", "performZoom:", "arrangeInFront:") to the end of window: separators
/// tidied, a separator, the items, and a separator before Bring All to Front when more than
/// one moved.
void OVMoveMacWindowItemsToEnd(COVMenu& window);
/// Popover menus draw no image beside a label: menu images are kept as no-ops.
inline void OVShowMainMenuImages() {}
inline void OVRefreshMainMenuImages() {}
inline void OVShowMenuImages(COVMenu*) {}

/// The submenu of the top-level item with the identifier, null for none.
COVMenu* OVTopLevelMenu(COVMenu& mainMenu, std::string_view identifier);
