#pragma once
// Window layouts without the toolkit: a layout is a named set of bars and options the user
// switches on and off with one command ("ID_LAYOUT1" to "ID_LAYOUT16", View > Layouts):
// toggling one hides every bar it does not check, can put the toolbars into a stored
// arrangement, can move, resize or make full screen the layout's window, and remembers what
// it changed so that toggling it off (or toggling another) puts everything back. Layouts live
// in the user defaults ("OVLayouts"); a retained one ("OVLayoutRetained", "OVLayoutSaved")
// comes back at the next start. The toolkit hides behind IOVLayoutHost. Main thread only.

#include "app/commands/command_registry.h"
#include "app/shell/geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class OVUserDefaults;

/// "{{x, y}, {w, h}}", the rectangle-string form stored layouts keep (shortest exact numbers).
/// A frame turned over at the first monitor's bottom edge: a frame whose y counts down from
/// the window system's top becomes one whose y counts up from that edge, and back (its own
/// inverse); unchanged for an empty frame or no edge known.
COVRect OVTurnedFrame(const COVRect& frame, double screenBottom);
std::string OVStringFromRect(const COVRect& rect);
/// The rectangle of that form; the empty rectangle for text that is not one.
COVRect OVRectFromString(std::string_view text);

/// One layout (a plain value; copying is writing and reading its property list).
class OVLayout {
public:
    std::string title;
    /// The item keys the layout keeps (see OVLayouts::ItemKeys).
    std::set<std::string> checked;
    /// The toolbar arrangement as JSON array text, or none.
    std::optional<std::string> rebar;
    /// The toolbar bands 0 to 4 that were shown, or none.
    std::optional<std::vector<int64_t>> bands;
    /// The window frame as the rectangle text form counts it, so that stored layouts stay
    /// portable: y upwards from the bottom edge of the first monitor to the frame's bottom
    /// (the window system's top-left form turned over at the first monitor's height), or
    /// empty.
    COVRect frame;

    /// The property list as JSON object text: "title", "checked" (sorted), "rebar" and "bands"
    /// when set, "frame" when not empty.
    std::string Plist() const;
    /// A layout of a property list's JSON text; each key taken only with a value of the right
    /// type (string, array, array, array of numbers, string), the default otherwise.
    static OVLayout LayoutWithPlist(std::string_view json);
    OVLayout Copy() const { return LayoutWithPlist(Plist()); }
    bool operator==(const OVLayout&) const = default;
};

/// What layouts ask of the toolkit. Windows and document views are named by non-zero numbers;
/// a window's number is never given to another window (one made where it was among them).
class IOVLayoutHost {
public:
    virtual ~IOVLayoutHost() = default;
    /// The views of the open documents, in the document list's order.
    virtual std::vector<uint64_t> DocumentViews() = 0;
    /// Whether the per-window bar of key ("Filter", "Find", "LargeFileBar", "OutlineBar",
    /// "OutlineGuide") is shown in the view, and its toggle there.
    virtual bool ViewBarShown(uint64_t view, std::string_view key) = 0;
    virtual void ToggleViewBar(uint64_t view, std::string_view key) = 0;
    /// The window a layout acts on: the active document window, else the front one; 0 for none.
    virtual uint64_t LayoutWindow() = 0;
    virtual bool WindowExists(uint64_t window) = 0;
    virtual bool IsFullScreen(uint64_t window) = 0;
    virtual void SetFullScreen(uint64_t window, bool fullScreen) = 0;
    /// The window's frame in the window system's form; empty when it is not known.
    virtual COVRect Frame(uint64_t window) = 0;
    /// Gives the window frame's size and, with position, its origin.
    virtual void SetFrame(uint64_t window, const COVRect& frame, bool position) = 0;
    /// The work area of the monitor showing the window (empty for none).
    virtual COVRect WorkArea(uint64_t window) = 0;
    /// The bottom edge of the first monitor (its top plus its height, in the window
    /// system's coordinates), at which stored frames turn over (0: none known; frames are
    /// then stored as the window system gives them).
    virtual double ScreenBottom() = 0;
    /// Whether the point lies on a monitor.
    virtual bool OnMonitor(double x, double y) = 0;
    /// The cell bars of every view follow "OVShowCellBar" (`updateCellBar`).
    virtual void UpdateCellBars() = 0;
};

/// A bar switch: an application-wide bar with its shown test and setter, or a per-window bar
/// that goes through the host's view bars.
struct COVLayoutSwitch {
    std::string key;
    bool perWindow = false;
    std::function<bool()> shown;
    std::function<void(bool)> setShown;
};
/// The 17 switches in their order over the bars' owners; "Cell" reads and writes
/// "OVShowCellBar" of defaults (absent: shown) and then calls updateCellBars.
std::vector<COVLayoutSwitch> OVLayoutSwitches(OVUserDefaults& defaults, std::function<void()> updateCellBars);

/// The smallest window size a stored frame may give.
inline constexpr double OVLayoutMinimumWidth = 200, OVLayoutMinimumHeight = 100;
/// The largest window side a stored frame may give (the X window system's coordinate range).
inline constexpr double OVLayoutMaximumExtent = 32767;
/// frame (logical pixels) as the window system takes it at scale device pixels to a logical
/// one (below 1 counts as 1): each side at most OVLayoutMaximumExtent device pixels and the
/// origin inside the window system's coordinate range, so no number wraps when scaled.
COVRect OVFrameInDeviceRange(const COVRect& frame, int scale);

class OVLayouts {
public:
    OVLayouts(OVUserDefaults& defaults, IOVLayoutHost& host, std::vector<COVLayoutSwitch> switches);
    OVLayouts(const OVLayouts&) = delete;
    OVLayouts& operator=(const OVLayouts&) = delete;

    /// The registry over the standard defaults and the host set with SetSharedHost (no
    /// windows and no views before one is set).
    static OVLayouts& Shared();
    static void SetSharedHost(IOVLayoutHost* host);

    /// The 24 items (key, localized title) in their order, and their keys.
    static std::vector<std::array<std::string, 2>> Items();
    static std::vector<std::string> ItemKeys();
    /// "Full Screen" (StatusBar, FullScreen) and "Focus Mode" (StatusBar).
    static std::vector<OVLayout> DefaultLayouts();

    /// The stored layouts (elements that are no objects skipped), else the default ones.
    std::vector<OVLayout> Layouts() const;
    /// Stores the layouts; restores the applied one when fewer remain than its number.
    void SetLayouts(const std::vector<OVLayout>& layouts);
    /// The applied layout's number (1 for the first), 0 for none.
    int64_t Current() const { return m_current; }
    /// Applies layout number, or switches it off when it is the applied one. A window in full
    /// screen (not one a restore of a layout is taking out of it) gets no frame.
    void Toggle(int64_t number);
    /// Toggle of the item's tag.
    void ToggleLayout(const COVMenuItem& item) { Toggle(item.tag); }
    /// Whether an item of `toggleLayout:` (or `toggleLayoutOfKey:`) carries the check mark: its
    /// tag is the applied layout's number. Every item is enabled.
    bool ValidateMenuItem(const COVMenuItem& item) const;
    /// Whether the items of tag carry the check mark: tag is the applied layout's number.
    bool Checked(int64_t tag) const { return tag != 0 && tag == m_current; }
    /// Puts back what the applied layout changed: its full screen, the frame it gave, bars.
    void Restore();
    /// Stores the present toolbar arrangement, shown bands and window frame (not while full
    /// screen) in layout, and checks "SaveRebar".
    void SaveCurrentInto(OVLayout& layout) const;
    /// Applies a retained layout again at start; with a retained number that names no layout
    /// (gone, not positive, not a number, absent beside a saved list), shows the bars
    /// "OVLayoutSaved" names (each string of it) and removes both keys.
    void RestoreAtLaunch();

    /// The frame a layout's stored frame gives the window whose frame is now old: at least
    /// the minimum size, at most OVLayoutMaximumExtent a side, clamped to the work area, at the
    /// stored origin with position when that lies on a monitor, else keeping the window's
    /// top-left corner; none when the stored size is below the minimum.
    std::optional<COVRect> FrameToApply(const COVRect& stored, const COVRect& old, bool position, uint64_t window) const;

private:
    void ShowBands(const std::optional<std::vector<int64_t>>& bands);
    std::vector<int64_t> ShownBands() const;

    OVUserDefaults& m_defaults;
    IOVLayoutHost& m_host;
    std::vector<COVLayoutSwitch> m_switches;
    int64_t m_current = 0;
    std::optional<std::set<std::string>> m_hidden;
    std::optional<std::map<uint64_t, std::set<std::string>>> m_hiddenOfView;
    std::string m_oldRebar;
    std::vector<int64_t> m_oldBands;
    uint32_t m_oldToolbarOptions = 0;
    bool m_bOldRebar = false;
    uint64_t m_window = 0;
    COVRect m_oldFrame;
    bool m_bFullScreen = false;
    /// Whether the layout gave m_window a frame (the only frame a restore puts back).
    bool m_bFrameSet = false;
    /// The window the last restore took out of full screen and its frame from before the full
    /// screen, kept for the next toggle that applies a layout (0: none): used when it takes
    /// that window, dropped when it takes another.
    uint64_t m_leftFullScreen = 0;
    COVRect m_windowedFrame;
};

/// The items of the "ID_LAYOUT1" menu list: one per stored layout, titled by it, action
/// "toggleLayout:" with its number as tag; the first two show the keys of "ID_LAYOUT1" and
/// "ID_LAYOUT2".
std::vector<COVMenuItem> OVLayoutsMenuList();
/// Binds OVLayoutsMenuList to "ID_LAYOUT1" in registry.
void OVRegisterLayoutsMenuList(CCommandRegistry& registry);
