#pragma once
// The toolbar configuration (no toolkit): which bands are shown, each customizable band's
// buttons and title, the user toolbars, the icon size, style, option bits and font, all in
// the user defaults under keys beginning "OVToolbar" (plus "OVUserToolbars" and
// "OVButtonIconFile"), read back safely whatever the file holds: a value of the wrong type
// reads as absent. The built-in command rows of the Main, Sort and Markdown bands. Every
// writer ends by rebuilding every toolbar area (OVRebuildAllToolbars), so a change shows at
// once in every window.

#include "app/commands/toolbar/toolbar_rows.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class OVUserDefaults;

/// A toolbar band's number.
using OVToolbarBand = uint64_t;
inline constexpr OVToolbarBand OVToolbarBandMain = 0;       // the main toolbar (customizable)
inline constexpr OVToolbarBand OVToolbarBandSort = 1;       // sort and separated values (customizable)
inline constexpr OVToolbarBand OVToolbarBandCsv = 2;        // the separated-values mode buttons
inline constexpr OVToolbarBand OVToolbarBandMarkdown = 3;   // Markdown and HTML (customizable)
inline constexpr OVToolbarBand OVToolbarBandFavorites = 4;  // one button per favourite
inline constexpr OVToolbarBand OVToolbarBandPlugIns = 5;    // one button per plug-in
inline constexpr OVToolbarBand OVToolbarBandAI = 6;         // one button per AI prompt
inline constexpr OVToolbarBand OVToolbarBandSnippets = 7;   // one button per snippet
inline constexpr OVToolbarBand OVToolbarBandTools = 8;      // one button per external tool
inline constexpr OVToolbarBand OVToolbarBandMacros = 9;     // one button per macro
inline constexpr OVToolbarBand OVToolbarBandMarkers = 50;   // the markers bar (its own visibility)
inline constexpr OVToolbarBand OVToolbarBandFilter = 51;    // the filter bar (customizable buttons)
inline constexpr OVToolbarBand OVToolbarBandFind = 52;      // the find bar (customizable buttons)
inline constexpr OVToolbarBand OVToolbarBandCell = 53;      // the cell bar
inline constexpr OVToolbarBand OVToolbarBandTabs = 54;      // the tab bar ("Windows")
inline constexpr OVToolbarBand OVToolbarBandFirstUser = 100;  // user toolbars from here on

/// The most user toolbars kept (a longer list, stored by hand, is cut there when read or written).
inline constexpr size_t OVToolbarMaxUserToolbars = 100;
/// The most buttons a band's stored list gives (the rest are ignored).
inline constexpr size_t OVToolbarMaxButtons = 1000;

// The keys and their defaults.
inline constexpr std::string_view OVToolbarButtonsKey = "OVToolbarButtons";    // {band key: [button strings]}
inline constexpr std::string_view OVToolbarTitlesKey = "OVToolbarTitles";      // {band key: title}
inline constexpr std::string_view OVUserToolbarsKey = "OVUserToolbars";        // [{"band": n, "title": s}]
inline constexpr std::string_view OVToolbarLayoutKey = "OVToolbarLayout";      // the toolbar area's rows and widths
inline constexpr std::string_view OVToolbarIconSizeKey = "OVToolbarIconSize";  // 16 (24 and 32 taken as they are)
inline constexpr std::string_view OVToolbarIconStyleKey = "OVToolbarIconStyle";  // absent: modern (1); 0 classic
inline constexpr std::string_view OVToolbarOptionsKey = "OVToolbarOptions";    // option bits, 17
inline constexpr std::string_view OVToolbarFontKey = "OVToolbarFont";          // family name, empty: the system font
inline constexpr std::string_view OVButtonIconFileKey = "OVButtonIconFile";    // the last icon file chosen
inline constexpr int64_t OVToolbarDefaultIconSize = 16;
inline constexpr uint32_t OVToolbarDefaultOptions = 17;

/// The option bits.
inline constexpr uint32_t OVToolbarOptionTitles = 1;       // band titles shown
inline constexpr uint32_t OVToolbarOptionLocked = 2;       // bands locked: no grips, no dragging
inline constexpr uint32_t OVToolbarOptionMacroTitles = 8;  // macro buttons show their titles
inline constexpr uint32_t OVToolbarOptionTrueColor = 16;   // kept as stored; nothing reads it

/// The separator's button string.
inline constexpr std::string_view OVToolbarSeparator = "|";

/// The built-in rows of band 0, 1 or 3 (42, 31 and 19); empty for another band.
std::span<const OVToolbarCommandInfo> OVToolbarBandRows(OVToolbarBand band);
/// The first built-in row of command in the Main, Sort and Markdown rows; null for none.
const OVToolbarCommandInfo* OVToolbarCommandEntry(std::string_view command);

/// A user toolbar: its band (100 and up, unique) and its title (empty for none).
struct COVUserToolbar {
    OVToolbarBand band = OVToolbarBandFirstUser;
    std::string title;
    bool operator==(const COVUserToolbar&) const = default;
};

/// The store the configuration lives in (null: the process's standard user defaults).
void OVToolbarUseDefaults(OVUserDefaults* defaults);
/// The store the configuration lives in now.
OVUserDefaults& OVToolbarDefaults();

// ---- readers ----
/// The defaults key of a band's shown flag, also its name in "OVToolbarButtons" and
/// "OVToolbarTitles": "OVToolbarMain" … "OVToolbarMacros", "OVToolbarFilter", "OVToolbarFind",
/// else "OVToolbarUser" and the band's number.
std::string OVToolbarBandKey(OVToolbarBand band);
/// Bands 0 and 1 and the user toolbars.
bool OVToolbarBandShownByDefault(OVToolbarBand band);
/// Bands 0, 1, 3, 51, 52 and the user toolbars.
bool OVToolbarBandIsCustomizable(OVToolbarBand band);
/// 0, 1, 51, 52, 3, then the user toolbars' bands.
std::vector<OVToolbarBand> OVToolbarCustomizableBands();
/// 0, 1.
std::vector<OVToolbarBand> OVToolbarBandsBeforeUser();
/// 50, 2, 51, 52, 4, 5, 8, 9, 6, 7, 3.
std::vector<OVToolbarBand> OVToolbarBandsAfterUser();
/// Every band the toolbar area can show, in a fresh layout's order: 0, 1, 50, 2, 51, 52, 4, 5,
/// 8, 9, 6, 7, 3, 53, 54, then the user toolbars.
std::vector<OVToolbarBand> OVToolbarFreshLayoutBands();
/// Whether the band is shown: the markers bar's visibility for band 50, else the stored flag,
/// else OVToolbarBandShownByDefault.
bool OVToolbarBandShown(OVToolbarBand band);
/// The user toolbars as stored, cleaned: only objects whose "band" is a number of at least
/// 100, each band once (the first), a title that is not a string reads as "", at most 100.
std::vector<COVUserToolbar> OVUserToolbars();
std::vector<OVToolbarBand> OVUserToolbarBands();
/// The band of a new user toolbar appended to toolbars: one past the largest, at least 100.
OVToolbarBand OVNewUserToolbarBand(std::span<const COVUserToolbar> toolbars);
/// Band 1: string 1038 of the string table, else "Sort"; every other band "".
std::string OVToolbarBandDefaultTitle(OVToolbarBand band);
/// The band's title: the stored one (bands 0 and 1), else the default.
std::string OVToolbarBandTitle(OVToolbarBand band);
/// Bands 0, 1 and 3: one string per built-in row (its command ID, "|" for a separator); 51 and
/// 52 the filter and find bars' defaults; any other band none.
std::vector<std::string> OVToolbarBandDefaultButtons(OVToolbarBand band);
/// The band's buttons: the stored list when it is an array of strings, else the defaults.
std::vector<std::string> OVToolbarBandButtons(OVToolbarBand band);
/// Whether the command can be a toolbar button: a built-in row's command always; a list
/// command that the toolbar-image map does not name never; else when its command item has
/// an action.
bool OVToolbarHasCommand(std::string_view command);
/// Whether the command runs one entry of a list: a macro, tool, snippet or plug-in command.
bool OVToolbarIsListCommand(std::string_view command);
/// A button string: the command alone for no icon or a separator, else the command, a TAB and
/// the icon reference.
std::string OVToolbarButtonOf(std::string_view command, std::string_view icon);
/// The icon size in points: 24 and 32 as stored, any other value (or none) 16.
int64_t OVToolbarIconSize();
/// Whether icons are modern (the default) rather than classic (stored 0).
bool OVToolbarIconStyle();
/// The option bits: the stored unsigned 32-bit number, else 17.
uint32_t OVToolbarOptions();
/// The toolbar font's family name, "" for the system font.
std::string OVToolbarFontName();
/// The last icon file chosen in the button dialog, "" for none.
std::string OVToolbarLastIconFile();
/// The width of a button that shows its title: the title's width (in the button's font) rounded
/// up, plus the image's width and 3 when it shows one, plus 6; at least the icon size plus 6.
double OVToolbarTextButtonWidth(double titleWidth, std::optional<double> imageWidth, int64_t iconSize);
/// The grip of a bar in the toolbar area: 0 wide when the bands are locked, else 6.
double OVToolbarGripWidth();

// ---- writers (each rebuilds every toolbar area, unless it changed nothing where it says so) ----
/// Band 50 shows or hides the markers bar and stores nothing; any other band stores its flag.
void OVSetToolbarBandShown(OVToolbarBand band, bool shown);
/// Stores the user toolbars cleaned as the reader cleans them (at most 100); a band that left
/// the list loses its buttons and its shown flag, and the Toolbars menus list the new ones.
void OVSetUserToolbars(std::span<const COVUserToolbar> toolbars);
/// Stores a band's buttons; none, or the defaults, remove its entry.
void OVSetToolbarBandButtons(OVToolbarBand band, const std::optional<std::vector<std::string>>& buttons);
/// Stores the title of band 0 or 1 (none, or the default, remove its entry); other bands: nothing.
void OVSetToolbarBandTitle(OVToolbarBand band, const std::optional<std::string>& title);
/// Stores the icon size truncated to an integer (a value that is not finite or is out of range:
/// nothing).
void OVSetToolbarIconSize(double size);
/// Stores 1 for a non-zero style, 0 for zero; nothing when it is the current style.
void OVSetToolbarIconStyle(int64_t style);
/// Stores the bits; nothing when they are stored already, or none are stored and they are 17.
void OVSetToolbarOptions(uint32_t bits);
/// Stores the font's name (empty removes it); nothing when it is the current one.
void OVSetToolbarFontName(std::string_view name);
/// Stores the last icon file chosen (empty removes it); nothing is rebuilt.
void OVSetToolbarLastIconFile(std::string_view path);
/// Rebuilds every toolbar area, nothing else.
void OVRefreshToolbars();
