#pragma once
// The find bar's model, no toolkit: the button table, the band's default list, the placed
// items, the row layout with its overflow, which commands are enabled and checked, and what
// a click or a command does to the shared find state and asks of the bar's owner.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// One row of the find bar's button table.
struct CFindButton {
    /// 21 the find box, 22 the replace box, 20 a separator, 0 to 19 the buttons.
    int32_t kind = 0;
    /// The command identifier naming the button, its tool tip and its command (null for a separator).
    const char* commandID = nullptr;
    /// Index in the toolbar icon strip.
    int32_t imageIndex = 0;
    /// The find-flag bit the button toggles, 0 for none.
    uint64_t findFlag = 0;
    /// 0 always shown, 1 only while the replace row is hidden, 2 only while it is shown.
    int32_t row = 0;
};

/// The 27 rows in bar order.
std::span<const CFindButton> OVFindButtons();
/// The row of a command identifier, null for one not in the table (or "|").
const CFindButton* OVFindButtonOf(std::string_view commandId);
/// Whether the button stays pressed (a find flag, incremental, all documents, count, advanced).
bool OVFindButtonToggles(const CFindButton& button);
/// Whether a row is shown in the mode (showsReplace).
bool OVFindButtonRowShown(int32_t row, bool showsReplace);

/// The default button list of the find band: the table's identifiers, "|" for a separator.
std::vector<std::string> OVFindBarDefaultButtons();
/// The items placed from a band list: both boxes always ("ID_FIND" first when missing,
/// "ID_FINDBAR_REPLACE" after it), each identifier once, unknown ones skipped, "|" never
/// first, doubled or last.
/// The ids of a bar's band as placed: each id known() answers for once, in order, separators
/// ("|") never first, last or two in a row.
std::vector<std::string> OVPlaceBarItems(const std::vector<std::string>& ids,
                                         const std::function<bool(const std::string&)>& known);
std::vector<std::string> OVArrangeFindBarItems(const std::vector<std::string>& band);

/// One placed item as the layout sees it.
struct CFindBarLayoutItem {
    /// A box (kinds 21, 22), a separator or a button.
    enum class EKind { Box, Separator, Button } kind = EKind::Button;
    /// The item's own width (buttons).
    int32_t width = 0;
    bool hidden = false;
};
/// Where the layout put one item.
struct CFindBarPlace {
    bool clipped = false;
    int32_t x = 0;
    int32_t width = 0;
};
struct CFindBarLayout {
    std::vector<CFindBarPlace> places;  ///< one per item (hidden ones unplaced, not clipped)
    bool chevronShown = false;
    int32_t chevronX = 0;
    int32_t height = 0;  ///< the row height: icon size + 14
};
/// Lays the items out in one row of barWidth with a grip of gripWidth (0 in the toolbar
/// area) for an icon size: the first item is never clipped; from the first item that does not
/// fit every following one is clipped and the chevron shows.
CFindBarLayout OVLayoutFindBar(const std::vector<CFindBarLayoutItem>& items, int32_t barWidth, int32_t gripWidth,
                               int32_t iconSize);
/// The width the bar wants: 32, the grip, and the layout width of every placed item shown.
int32_t OVFindBarNaturalWidth(const std::vector<CFindBarLayoutItem>& items, int32_t gripWidth);

/// What a find bar command's validation reads besides the shared find state.
struct CFindBarContext {
    bool showsReplace = false;
    /// The lines-to-search host setting ("host.linesSearch").
    int64_t linesSearch = 0;
};
struct CFindBarCommandState {
    bool enabled = false;
    bool checked = false;
};
/// Whether a find bar command is enabled now, and whether it is checked; an identifier not
/// in the table is neither. The two boxes are no commands: disabled.
CFindBarCommandState OVValidateFindBarCommand(std::string_view commandId, const CFindBarContext& context);

/// The flags after a flag button turned on or off: expression, escape sequences and number
/// range exclude each other.
uint64_t OVFindFlagsAfterToggle(uint64_t flags, uint64_t flag, bool on);

/// What the bar's owner is to do after a click or a command.
enum class EFindBarAction {
    None,
    FindPrevious,
    FindNext,
    Replace,
    ReplaceAll,
    Count,
    ModeChanged,
    Advanced,
    SyntaxMenu,
    FuzzyConfirm,
    NumberRange,
};
/// A click on the button of row (its state now on): the shared state changes; what the
/// owner does next.
EFindBarAction OVFindBarButtonClicked(const CFindButton& row, bool on, CFindBarContext& context);
/// A menu command or key naming a find bar command: nothing when it is disabled (false in
/// performed), else the click with the opposite of its checked state (count and the mode
/// commands by their own rules).
EFindBarAction OVPerformFindBarCommand(std::string_view commandId, CFindBarContext& context, bool* performed);
