#pragma once
// The model of a document window's tab bar (no toolkit): which tabs the window shows, their
// titles and state symbols, the layout of the user's tab options, the scroll offset of a row
// that does not fit, and the geometry the drawing and the mouse use (tab, close-button and
// arrow rectangles, the tab at a point). The bar lays out again only when its state string
// changed. Coordinates grow downwards from the bar's top left; one point is one logical pixel.

#include "app/shell/geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The user's tab options as the bar reads them ("TabStyle" … "ActiveTabColor").
struct COVTabOptions {
    int64_t style = 0;           // "TabStyle": 0 classic, 1 rounded
    int64_t icon = 1;            // "TabIcon": 0 none, 1 the file's icon, 2 the application's
    int64_t widthMode = 0;       // "TabWidthMode"
    int64_t width = 160;         // "TabWidth"
    int64_t adjust = 2;          // "AdjustTabWidth": 0 one scrolling row, 1 shrink, 2 rows
    int64_t closeButton = 2;     // "TabCloseBtn": 0 none, 1 at the right end, 2 selected tab, 3 every tab
    int64_t readOnlyIcon = 1;    // "ReadOnlyIcon"
    int64_t highlight = 1;       // "HighlightActiveTab"
    int64_t activeColor = 16744448;  // "ActiveTabColor", red in the low byte
    /// The options of the option store.
    static COVTabOptions FromStore();
    bool operator==(const COVTabOptions&) const = default;
};

/// What the bar shows of one tab, as its window reports it.
struct COVTabInfo {
    uint64_t id = 0;                   // the document; a tab's key
    std::string title;                 // shown text (OVTabTitle)
    std::vector<std::string> symbols;  // state symbols in their order (OVTabStateSymbols)
    std::string path;                  // the document's file, empty when it has none
};

/// What the bar asks of its window (the GTK host; tests give their own).
class IOVTabBarHost {
public:
    virtual ~IOVTabBarHost() = default;
    /// The window's tabs in order.
    virtual std::vector<COVTabInfo> Tabs() = 0;
    /// The selected tab's id, 0 for none.
    virtual uint64_t Selected() = 0;
    /// Whether documents open as tabs ("OVOpenIn" not 0): one tab is then shown.
    virtual bool OpensAsTabs() = 0;
    /// The title's width in the bar's 12-point font.
    virtual double TitleWidth(std::string_view title) = 0;
    /// The window's height: the bar takes at most half of it.
    virtual double WindowHeight() = 0;
};

/// The icon-theme names of the state symbols, in the order a tab shows them.
inline constexpr const char* OVTabSymbolReadOnly = "changes-prevent-symbolic";
inline constexpr const char* OVTabSymbolCompared = "object-flip-horizontal-symbolic";
inline constexpr const char* OVTabSymbolFiltered = "view-list-symbolic";
inline constexpr const char* OVTabSymbolLargeFile = "power-profile-performance-symbolic";

/// The states of a document that a tab shows as symbols.
struct COVTabStates {
    bool readOnly = false, compared = false, filtered = false, largeFile = false;
};
/// The state symbols' names in order: read-only only with "ReadOnlyIcon" on.
std::vector<std::string> OVTabStateSymbols(const COVTabStates& states, const COVTabOptions& options);

/// A tab's title from a document's display name (file-name bytes, maybe not UTF-8) and
/// whether it is edited (" •"): valid UTF-8 with every control character shown as U+FFFD;
/// an empty title is one space.
std::string OVTabTitle(std::string_view displayName, bool edited);
/// Text safe for the toolkit from file-name bytes: invalid bytes and control characters
/// become U+FFFD (the tool tip's path goes through it too).
std::string OVTabDisplayText(std::string_view bytes);

/// Whether the rectangle (not empty) holds the point.
inline bool OVRectContains(const COVRect& r, double x, double y)
{
    return !r.Empty() && x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom();
}

/// The index coding of the bar's right-hand close button.
inline constexpr int64_t OVTabRightClose = INT64_MAX;

/// Sizes of the bar, in points.
inline constexpr double OVTabRowHeight = 24, OVTabBarInitialHeight = 27, OVTabArrowRoom = 36, OVTabClipBeforeArrows = 34;

class COVTabBar {
public:
    explicit COVTabBar(IOVTabBarHost& host);

    // ---- what the bar shows ----
    /// The tabs of the last refresh, in order.
    const std::vector<COVTabInfo>& Tabs() const { return m_tabs; }
    /// The selected tab's index among them, -1 for none.
    int64_t SelectedIndex() const;
    /// Rows shown, at least 1 (the rows beyond half the window's height scroll).
    int64_t Rows() const { return m_nShownRows; }
    /// Rows of the layout, at least 1.
    int64_t LayoutRows() const { return m_nRows; }
    /// More rows than half the window holds: they scroll by the arrows.
    bool RowsScroll() const { return m_bRowsScroll; }
    /// The first row shown (rows that do not fit scroll by the arrows).
    int64_t FirstRow() const { return m_nFirstRow; }
    /// Two tabs or more, or one when documents open as tabs.
    bool Shown() const;
    /// "TabStyle" 1 and shown: a band of the toolbar area once it exists.
    bool WantsBand() const { return m_options.style == 1 && Shown(); }
    bool InRebar() const { return m_bInRebar; }
    void SetInRebar(bool inRebar) { m_bInRebar = inRebar; }
    /// Shown rows × 24 + 3.
    double BarHeight() const { return double(m_nShownRows) * OVTabRowHeight + 3; }
    /// The height the bar asks for: BarHeight when shown, else 0 (fitHeight).
    double FitHeight() const { return Shown() ? BarHeight() : 0; }
    double NaturalWidth() const;
    /// The tabs do not fit in the bar and scroll (arrows shown).
    bool Overflow() const { return m_bOverflow; }
    double ScrollX() const { return m_xScroll; }
    const COVTabOptions& Options() const { return m_options; }
    double Width() const { return m_width; }

    // ---- refresh ----
    /// The bar's width changed (the widget was sized).
    void SetWidth(double width) { m_width = width; }
    /// The state string: the width, shown, the options, the row cap and each tab's id,
    /// selection, title, symbols and path.
    std::string StateString();
    /// Takes the current tabs and lays them out again.
    void Refresh();
    /// Refreshes when the state string differs from the last refresh's; true when it did.
    bool RefreshIfChanged();
    /// The same check when the host knows that nothing but the selected tab may have changed
    /// since the last refresh (its tabs, options and font are as they were): the last
    /// refresh's tabs are compared with the host's selection and laid out again without
    /// asking for them or measuring their titles.
    bool RefreshSelectionIfChanged();
    /// The options were reloaded: the stored state is forgotten, so the next check refreshes.
    void SettingsChanged() { m_sState.clear(); }
    /// Reads the options again (the host calls it before each check).
    void SetOptions(const COVTabOptions& options) { m_options = options; }

    // ---- geometry ----
    /// The bar's width minus 4, minus 22 more with the right-hand close button.
    double AvailableWidth() const;
    /// The largest right edge of the places.
    double ContentWidth() const;
    /// The tab's rectangle in the bar (a row scrolled away lies above or below the bar);
    /// empty for an index out of range.
    COVRect RectOfTab(int64_t index) const;
    /// Whether the tab shows its close button ("TabCloseBtn" 3 every tab, 2 the selected one).
    bool CloseShownOn(int64_t index) const;
    /// The tab's close button (14 × 14); empty when it shows none or is under 30 wide.
    COVRect CloseRectOfTab(int64_t index) const;
    /// The right-hand close button with "TabCloseBtn" 1 and a tab; else empty.
    COVRect RightCloseRect() const;
    /// The scroll arrows (0 left or up, 1 right or down) while overflowing; else empty.
    COVRect ArrowRect(int direction) const;
    /// Whether the arrow scrolls further (drawn enabled).
    bool ArrowEnabled(int direction) const;
    /// The bar as it would be laid out with its tabs in order (the ids of all its tabs, each
    /// once) and selected selected, scrolled as it is now; nothing is asked of the host. None
    /// when order is not an order of the bar's tabs.
    std::optional<COVTabBar> Reordered(std::span<const uint64_t> order, uint64_t selected) const;
    /// The index of the tab at a point, -1 for none (left of the bar, or on the arrows).
    int64_t IndexAtPoint(double x, double y) const;
    /// The close button at a point: OVTabRightClose for the right-hand one, else the index of
    /// the tab whose close button holds the point, else -1.
    int64_t CloseAtPoint(double x, double y) const;
    /// The id of the tab at a point, 0 for none.
    uint64_t TabAtPoint(double x, double y) const;
    /// The title of the last refresh, empty out of range.
    std::string TitleOfTab(int64_t index) const;
    /// The tool tip of a tab: its document's path (shown as safe text), else its title;
    /// empty out of range.
    std::string ToolTipOfTab(int64_t index) const;
    /// The width of the tabs' clip: the bar, or available width minus 34 when overflowing.
    double ClipWidth() const;
    /// Keeps the scroll offset (and the first row) within the content.
    void ClampScroll();
    /// Scrolls the tab's place (or row) into view.
    void ScrollToTab(int64_t index);
    /// Moves the scroll by an arrow's step: 120 points, or one row when rows scroll.
    void ScrollByArrow(int direction);
    /// The wheel over an overflowing bar scrolls it: by delta points of a precise device (a
    /// touchpad) or 20 points a notch of a plain wheel, or by rows (a notch, or 24 points, a
    /// row) when rows scroll; positive towards the end. Clamped; false when nothing moved
    /// (no overflow, or already at that end).
    bool ScrollByWheel(double delta, bool precise);
    /// The wanted width of a tab: its title, the icon, its symbols and its close button.
    double WantedWidthOf(const COVTabInfo& tab);

    // ---- under the pointer ----
    /// The tab under the pointer and the close button under it (-1 for none, OVTabRightClose
    /// for the right-hand one). True when something changed.
    bool SetHover(int64_t tab, int64_t close);
    int64_t Hover() const { return m_iHover; }
    int64_t HoverClose() const { return m_iHoverClose; }
    /// Presses the close button at (x, y), held by its tab's document (never by a place, which
    /// a refresh may give to another tab); false when no close button is there.
    bool PressClose(double x, double y);
    /// The release at (x, y) ends the press: the document whose close button was pressed when
    /// the pointer is still over that same button, else 0.
    uint64_t ReleaseClose(double x, double y);
    /// Forgets the press (the gesture stopped or was cancelled).
    void CancelClose() { m_nPressedTab = 0; }
    /// The pressed close button as drawn: the tab's index, OVTabRightClose, or -1 for none.
    int64_t PressedClose() const;
    /// The document whose close button is pressed, 0 for none.
    uint64_t PressedCloseTab() const { return m_nPressedTab; }

private:
    int64_t RowCap() const;
    // The host's tabs and selected tab (returned in selected), the window's height kept: what
    // a check compares and then lays out.
    std::vector<COVTabInfo> HostSnapshot(uint64_t& selected);
    // The state string of these tabs (the window's height taken before): its head (the width,
    // shown, the options, the row cap), then each tab, the selected one marked when asked.
    std::string StateStringOf(const std::vector<COVTabInfo>& tabs, uint64_t selected, bool markSelected) const;
    std::string StateHead() const;
    // The index of the tab of a document, -1 for none.
    int64_t IndexOf(uint64_t id) const;
    // Makes selected the selected tab, laid out again only when something the places depend
    // on changed since the last layout.
    void Select(uint64_t selected);
    // Lays out these tabs, the host's current ones.
    void RefreshWith(std::vector<COVTabInfo> tabs, uint64_t selected);
    // Lays out the tabs taken last by their measured widths with this selection.
    void LayOut(uint64_t selected);
    // The places, rows and overflow of the tabs as they stand, with the window's height and
    // the one-tab rule of the last layout; the scroll offset is kept (none without overflow).
    void Place(uint64_t selected);
    double ScrollRoom() const;

    IOVTabBarHost& m_host;
    COVTabOptions m_options;
    std::vector<COVTabInfo> m_tabs;
    std::vector<COVRect> m_places;
    std::vector<double> m_wanted;  // the widths the tabs ask for, measured when they were taken
    uint64_t m_nSelected = 0;
    int64_t m_iSelected = -1;  // the index of m_nSelected in m_tabs, -1 for none
    // The last check's state without the selection (its head the first m_nStateHead
    // characters), and the selection it saw.
    std::string m_sState;
    size_t m_nStateHead = 0;
    uint64_t m_nStateSelected = 0;
    // What the last layout's places were made from beside the tabs' wanted widths.
    struct CLayoutInputs {
        bool made = false;
        double width = 0, windowHeight = 0;
        bool opensAsTabs = false;
        COVTabOptions options;
        bool operator==(const CLayoutInputs&) const = default;
    } m_laidOut;
    int64_t m_nRows = 1, m_nShownRows = 1, m_nFirstRow = 0;
    bool m_bOverflow = false, m_bRowsScroll = false, m_bInRebar = false, m_bOpensAsTabs = false;
    double m_xScroll = 0, m_width = 0, m_windowHeight = 0;
    double m_rowWheel = 0;  // the part of a row the wheel has scrolled so far
    int64_t m_iHover = -1, m_iHoverClose = -1;
    uint64_t m_nPressedTab = 0;  // the document whose close button is pressed
    bool m_bPressedRight = false;  // the right-hand button (of the selected tab) was pressed
    // The document the close button at (x, y) closes, 0 for none; right tells which button.
    uint64_t CloseTabAtPoint(double x, double y, bool& right);
    uint64_t m_nSelectedWas = 0;
    std::vector<uint64_t> m_tabsWas;
};
