// The tab bar's model (see tab_bar.h).

#include "app/commands/tabs/tab_bar.h"

#include "app/commands/tabs/tab_layout.h"
#include "app/shell/options.h"

#include <glib.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns the host's tabs, the options and the width into places, and derives from these the
// rectangles that the hit tests use. A check writes tabs and settings into a state string and lays
// out again only when that string or the selection differs from the last check. A cheaper check
// keeps the tabs and widths taken last and compares just the string's head and the selection.
// Width and options are members that must be set before a check, because both the string and the
// layout read them. Scroll offsets are clamped after a layout, and a pressed close button is
// remembered by document id, so it survives reordering.
constexpr double BarInset = 4, RightCloseRoom = 22, CloseSize = 14, CloseFromRight = 20, CloseMinTab = 30;
constexpr double ArrowWidth = 18, ArrowStep = 120;

// Appends a field whose length comes first, so that no text can run into the next field.
void AppendField(std::string& to, std::string_view text)
{
    // The title "a|b" becomes "3:a|b", so a separator inside a title or path cannot make two
    // different tab lists give the same string.
    to += std::to_string(text.size());
    to += ':';
    to += text;
}

}  // namespace

COVTabOptions COVTabOptions::FromStore()
{
    COVTabOptions o;
    o.style = OVOptionInt("TabStyle");
    o.icon = OVOptionInt("TabIcon");
    o.widthMode = OVOptionInt("TabWidthMode");
    o.width = OVOptionInt("TabWidth");
    o.adjust = OVOptionInt("AdjustTabWidth");
    o.closeButton = OVOptionInt("TabCloseBtn");
    o.readOnlyIcon = OVOptionInt("ReadOnlyIcon");
    o.highlight = OVOptionInt("HighlightActiveTab");
    o.activeColor = OVOptionInt("ActiveTabColor");
    return o;
}

std::vector<std::string> OVTabStateSymbols(const COVTabStates& states, const COVTabOptions& options)
{
    std::vector<std::string> symbols;
    if (states.readOnly && options.readOnlyIcon)
        symbols.emplace_back(OVTabSymbolReadOnly);
    if (states.compared)
        symbols.emplace_back(OVTabSymbolCompared);
    if (states.filtered)
        symbols.emplace_back(OVTabSymbolFiltered);
    if (states.largeFile)
        symbols.emplace_back(OVTabSymbolLargeFile);
    return symbols;
}

std::string OVTabDisplayText(std::string_view bytes)
{
    // Invalid sequences become U+FFFD first; then every control character does too.
    gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
    std::string text;
    // Only a first guess: a control character of one byte becomes three bytes of U+FFFD, so the
    // text may outgrow it.
    text.reserve(bytes.size());
    const gchar* const end = valid + std::strlen(valid);  // once: the loop stays linear in the text
    for (const gchar* p = valid; p < end; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c))
            text += "\xEF\xBF\xBD";
        else
            text.append(p, size_t(g_utf8_next_char(p) - p));
    }
    g_free(valid);
    return text;
}

std::string OVTabTitle(std::string_view displayName, bool edited)
{
    std::string title = OVTabDisplayText(displayName);
    if (edited)
        title += " \u2022";
    return title.empty() ? std::string(" ") : title;
}

COVTabBar::COVTabBar(IOVTabBarHost& host) : m_host(host) {}

int64_t COVTabBar::SelectedIndex() const
{
    return m_iSelected;
}

int64_t COVTabBar::IndexOf(uint64_t id) const
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i].id == id)
            return int64_t(i);
    return -1;
}

bool COVTabBar::Shown() const
{
    return m_tabs.size() >= 2 || (m_tabs.size() == 1 && m_bOpensAsTabs);
}

double COVTabBar::NaturalWidth() const
{
    // The difference between the width and the available width is the fixed margin, 4 or 26
    // points, and the last 2 match the left offset in RectOfTab. Content of 300 with the
    // right-hand close button and no overflow gives 300 + 26 + 2 = 328.
    return ContentWidth() + (m_width - AvailableWidth()) + (m_bOverflow ? OVTabArrowRoom : 0) + 2;
}

int64_t COVTabBar::RowCap() const
{
    // The bar takes at most half the window; at least one row always shows.
    if (m_windowHeight <= 0)
        return INT64_MAX;
    // The 3 is what BarHeight adds to the rows. A window 600 high gives floor(297 / 24) = 12 rows,
    // a bar of 291 points; a very low window still gets one row.
    return std::max<int64_t>(1, int64_t(std::floor((m_windowHeight / 2 - 3) / OVTabRowHeight)));
}

std::vector<COVTabInfo> COVTabBar::HostSnapshot(uint64_t& selected)
{
    // Has to be current before a state string is built, because the string's head contains the row
    // cap computed from this height.
    m_windowHeight = m_host.WindowHeight();
    selected = m_host.Selected();
    // Empty titles as the bar keeps them, so that a state taken here and one taken from the
    // bar's own tabs agree.
    std::vector<COVTabInfo> tabs = m_host.Tabs();
    for (COVTabInfo& tab : tabs)
        if (tab.title.empty())
            tab.title = " ";
    return tabs;
}

std::string COVTabBar::StateString()
{
    uint64_t selected = 0;
    const std::vector<COVTabInfo> tabs = HostSnapshot(selected);
    // Marks the selected tab with '*', unlike the string the checks store, which leaves the
    // selection out and keeps it in a member of its own.
    return StateStringOf(tabs, selected, true);
}

std::string COVTabBar::StateHead() const
{
    char head[64];
    std::snprintf(head, sizeof head, "%.0f|%d|", m_width, int(m_host.OpensAsTabs()));
    std::string state = head;
    for (int64_t value : {m_options.style, m_options.icon, m_options.widthMode, m_options.width, m_options.adjust,
                          m_options.closeButton, m_options.readOnlyIcon, m_options.highlight, m_options.activeColor})
        state += std::to_string(value) + ',';
    // The cap counts only when tabs wrap into rows; otherwise a new window height would force
    // needless layouts. Even then, going from 600 to 610 high keeps the cap at 12 and the head
    // unchanged.
    state += '|' + std::to_string(m_options.adjust == 2 ? RowCap() : 0);
    return state;
}

std::string COVTabBar::StateStringOf(const std::vector<COVTabInfo>& tabs, uint64_t selected, bool markSelected) const
{
    std::string state = StateHead();
    for (const COVTabInfo& tab : tabs) {
        state += '|' + std::to_string(tab.id);
        if (markSelected && tab.id == selected)
            state += '*';
        AppendField(state, tab.title);
        std::string symbols;
        for (const std::string& symbol : tab.symbols)
            symbols += (symbols.empty() ? "" : ",") + symbol;
        AppendField(state, symbols);
        AppendField(state, tab.path);
    }
    return state;
}

void COVTabBar::Refresh()
{
    // Lays out unconditionally and leaves the checks' stored state alone, so the next check may
    // lay out once more.
    const uint64_t selected = m_host.Selected();
    RefreshWith(m_host.Tabs(), selected);
}

void COVTabBar::RefreshWith(std::vector<COVTabInfo> tabs, uint64_t selected)
{
    m_tabs = std::move(tabs);
    // Refresh passes the host's tabs on as they come, so empty titles are filled here as well as
    // in HostSnapshot.
    for (COVTabInfo& tab : m_tabs)
        if (tab.title.empty())
            tab.title = " ";
    // Holds one width per tab at the same index as m_tabs. Measuring asks the host about each
    // title, so it happens only when tabs are taken; later layouts reuse these widths.
    m_wanted.clear();
    m_wanted.reserve(m_tabs.size());
    for (const COVTabInfo& tab : m_tabs)
        m_wanted.push_back(WantedWidthOf(tab));
    LayOut(selected);
}

void COVTabBar::LayOut(uint64_t selected)
{
    // Read before Place, whose row cap depends on it.
    m_windowHeight = m_host.WindowHeight();
    m_bOpensAsTabs = m_host.OpensAsTabs();
    Place(selected);
    std::vector<uint64_t> ids;
    ids.reserve(m_tabs.size());
    for (const COVTabInfo& tab : m_tabs)
        ids.push_back(tab.id);
    // Scrolls to the selected tab only when the selection or the order of tabs changed; a mere
    // resize leaves the user's scroll position, apart from the clamping below.
    if (m_bOverflow && (m_nSelected != m_nSelectedWas || ids != m_tabsWas))
        ScrollToTab(SelectedIndex());
    m_nSelectedWas = m_nSelected;
    m_tabsWas = std::move(ids);
    // Keeps the hover index inside a shorter list: index 4 becomes 2 when three tabs remain, and
    // -1 when none do.
    m_iHover = std::min<int64_t>(m_iHover, int64_t(m_tabs.size()) - 1);
    // A press whose tab went (or, on the right-hand button, is no longer selected) is over.
    if (m_nPressedTab && PressedClose() < 0)
        m_nPressedTab = 0;
    ClampScroll();
    // Select compares against this record to decide whether the places still hold, so it must
    // describe the layout just made.
    m_laidOut = {true, m_width, m_windowHeight, m_bOpensAsTabs, m_options};
}

void COVTabBar::Place(uint64_t selected)
{
    m_nSelected = selected;
    m_iSelected = IndexOf(selected);
    const bool stretch = m_options.style == 0;
    const auto layOut = [&](double available, bool& over) {
        int64_t rows = 0;
        m_places = OVTabLayout(m_wanted, available, m_options.widthMode, double(m_options.width), m_options.adjust,
                               stretch, &rows, &over);
        return std::max<int64_t>(rows, 1);
    };
    bool over = false;
    // The first try uses the full width. Only if that overflows or exceeds the cap is the layout
    // repeated with 36 points less, so the arrows take no room when everything fits.
    m_nRows = layOut(AvailableWidth(), over);
    const int64_t cap = m_options.adjust == 2 ? RowCap() : INT64_MAX;
    if (over || m_nRows > cap) {
        // Room for the arrows; rows beyond the cap scroll by them like an overflowing row.
        m_nRows = layOut(AvailableWidth() - OVTabArrowRoom, over);
        m_bRowsScroll = m_nRows > cap;
        // OVTabLayout is not given the cap, so too many rows are added to the overflow here: 14
        // rows with a cap of 12 show 12 rows and the arrows.
        over = over || m_bRowsScroll;
    } else {
        m_bRowsScroll = false;
    }
    m_bOverflow = over;
    m_nShownRows = m_bRowsScroll ? cap : m_nRows;
    // With everything in view, an offset left from an earlier overflow would shift the tabs out of
    // place.
    if (!m_bOverflow) {
        m_xScroll = 0;
        m_nFirstRow = 0;
    }
}

std::optional<COVTabBar> COVTabBar::Reordered(std::span<const uint64_t> order, uint64_t selected) const
{
    if (order.size() != m_tabs.size() || m_wanted.size() != m_tabs.size())
        return std::nullopt;
    std::vector<COVTabInfo> tabs;
    std::vector<double> wanted;
    tabs.reserve(order.size());
    wanted.reserve(order.size());
    for (uint64_t id : order) {
        const int64_t at = IndexOf(id);
        if (at < 0)
            return std::nullopt;
        tabs.push_back(m_tabs[size_t(at)]);
        wanted.push_back(m_wanted[size_t(at)]);
    }
    // The copy carries over the scroll offsets and refers to the same host, so it must not outlive
    // that host.
    std::optional<COVTabBar> bar(*this);
    bar->m_tabs = std::move(tabs);
    bar->m_wanted = std::move(wanted);
    // Place is used instead of LayOut, which would query the host and might scroll to the selected
    // tab.
    bar->Place(selected);
    bar->ClampScroll();
    return bar;
}

void COVTabBar::Select(uint64_t selected)
{
    // The places depend on the tabs' wanted widths and on what is compared here, never on the
    // selection: with all of it as the last layout had it, only the selection and the scroll
    // that brings it into view change.
    const CLayoutInputs now{true, m_width, m_host.WindowHeight(), m_host.OpensAsTabs(), m_options};
    if (!(now == m_laidOut)) {
        LayOut(selected);
        return;
    }
    m_nSelected = selected;
    m_iSelected = IndexOf(selected);
    if (m_bOverflow && m_nSelected != m_nSelectedWas)
        ScrollToTab(m_iSelected);
    m_nSelectedWas = m_nSelected;
    if (m_nPressedTab && PressedClose() < 0)
        m_nPressedTab = 0;
    ClampScroll();
}

bool COVTabBar::RefreshIfChanged()
{
    // The host's tabs are asked for once: with hundreds of documents that is most of a check.
    uint64_t selected = 0;
    std::vector<COVTabInfo> tabs = HostSnapshot(selected);
    std::string state = StateStringOf(tabs, selected, false);
    // The selection is compared separately because the stored string does not mark it.
    if (state == m_sState && selected == m_nStateSelected)
        return false;
    m_sState = std::move(state);
    // The head's length lets RefreshSelectionIfChanged compare just the start of the stored
    // string.
    m_nStateHead = StateHead().size();
    m_nStateSelected = selected;
    RefreshWith(std::move(tabs), selected);
    return true;
}

bool COVTabBar::RefreshSelectionIfChanged()
{
    // An empty string means no check has run yet or SettingsChanged cleared it, so the tabs must
    // be taken and measured afresh.
    if (m_sState.empty())
        return RefreshIfChanged();
    m_windowHeight = m_host.WindowHeight();
    const uint64_t selected = m_host.Selected();
    // The stored state is its head and then the tabs taken last, which stand: only the head
    // and the selection are compared (a string of hundreds of tabs is not made again).
    const std::string head = StateHead();
    const bool headSame = head.size() == m_nStateHead && m_sState.compare(0, m_nStateHead, head) == 0;
    if (headSame && selected == m_nStateSelected)
        return false;
    m_nStateSelected = selected;
    if (headSame) {
        Select(selected);
        return true;
    }
    // Only the settings in the head changed, so the string is rebuilt from the tabs already held
    // and they are laid out by their old widths.
    m_sState = StateStringOf(m_tabs, selected, false);
    m_nStateHead = head.size();
    LayOut(selected);
    return true;
}

double COVTabBar::AvailableWidth() const
{
    return m_width - BarInset - (m_options.closeButton == 1 ? RightCloseRoom : 0);
}

double COVTabBar::ContentWidth() const
{
    double right = 0;
    for (const COVRect& place : m_places)
        right = std::max(right, place.Right());
    return right;
}

double COVTabBar::ScrollRoom() const
{
    // While overflowing, the arrows take 36 points: a bar 500 wide without the right-hand close
    // button has 496 available and 460 to scroll in.
    return m_bOverflow ? AvailableWidth() - OVTabArrowRoom : AvailableWidth();
}

COVRect COVTabBar::RectOfTab(int64_t index) const
{
    if (index < 0 || size_t(index) >= m_places.size())
        return {};
    const COVRect& place = m_places[size_t(index)];
    // place.y is a row number, not points: row 3 with first row 2 lies at (3 - 2) * 24 + 2 = 26.
    // Horizontal places are already in points and only shift by the scroll.
    return {place.x + 2 - m_xScroll, (place.y - double(m_nFirstRow)) * OVTabRowHeight + 2, place.width, OVTabRowHeight};
}

bool COVTabBar::CloseShownOn(int64_t index) const
{
    if (index < 0 || size_t(index) >= m_tabs.size())
        return false;
    return m_options.closeButton == 3 || (m_options.closeButton == 2 && index == SelectedIndex());
}

COVRect COVTabBar::CloseRectOfTab(int64_t index) const
{
    const COVRect tab = RectOfTab(index);
    if (!CloseShownOn(index) || tab.width < CloseMinTab)
        return {};
    return {tab.Right() - CloseFromRight, tab.y + (tab.height - CloseSize) / 2, CloseSize, CloseSize};
}

COVRect COVTabBar::RightCloseRect() const
{
    if (m_options.closeButton != 1 || m_tabs.empty())
        return {};
    // The 7 is the row's top offset 2 plus (24 - 14) / 2, which lines the button up with those on
    // the first row's tabs.
    return {m_width - CloseFromRight, 7, CloseSize, CloseSize};
}

COVRect COVTabBar::ArrowRect(int direction) const
{
    if (!m_bOverflow)
        return {};
    // With 496 available, the arrows cover 462 to 480 and 480 to 498. The clip and IndexAtPoint
    // end at the same 462, so no tab answers beneath them.
    return {AvailableWidth() - OVTabClipBeforeArrows + (direction == 0 ? 0 : ArrowWidth), 2, ArrowWidth, OVTabRowHeight};
}

bool COVTabBar::ArrowEnabled(int direction) const
{
    if (!m_bOverflow)
        return false;
    if (m_bRowsScroll)
        return direction == 0 ? m_nFirstRow > 0 : m_nFirstRow + m_nShownRows < m_nRows;
    // Half a point of slack keeps a rounding remainder from leaving the arrow enabled at the end.
    return direction == 0 ? m_xScroll > 0 : m_xScroll < ContentWidth() - ScrollRoom() - 0.5;
}

int64_t COVTabBar::IndexAtPoint(double x, double y) const
{
    // Left of the bar, and on the arrows, lie no tabs (those scrolled there are out of view).
    if (x < 0 || (m_bOverflow && x >= AvailableWidth() - OVTabClipBeforeArrows))
        return -1;
    if (y < 0 || y >= double(m_nShownRows) * OVTabRowHeight + 2)
        return -1;  // a row scrolled away
    for (size_t i = 0; i < m_places.size(); ++i) {
        if (OVRectContains(RectOfTab(int64_t(i)), x, y))
            return int64_t(i);
    }
    return -1;
}

int64_t COVTabBar::CloseAtPoint(double x, double y) const
{
    if (OVRectContains(RightCloseRect(), x, y))
        return OVTabRightClose;
    const int64_t index = IndexAtPoint(x, y);
    // Going through IndexAtPoint first excludes close buttons that are scrolled under the arrows
    // or out of the shown rows.
    return index >= 0 && OVRectContains(CloseRectOfTab(index), x, y) ? index : -1;
}

uint64_t COVTabBar::TabAtPoint(double x, double y) const
{
    const int64_t index = IndexAtPoint(x, y);
    return index < 0 ? 0 : m_tabs[size_t(index)].id;
}

std::string COVTabBar::TitleOfTab(int64_t index) const
{
    return index < 0 || size_t(index) >= m_tabs.size() ? std::string() : m_tabs[size_t(index)].title;
}

std::string COVTabBar::ToolTipOfTab(int64_t index) const
{
    if (index < 0 || size_t(index) >= m_tabs.size())
        return {};
    const COVTabInfo& tab = m_tabs[size_t(index)];
    return tab.path.empty() ? tab.title : OVTabDisplayText(tab.path);
}

double COVTabBar::ClipWidth() const
{
    return m_bOverflow ? AvailableWidth() - OVTabClipBeforeArrows : m_width;
}

void COVTabBar::ClampScroll()
{
    // The inner maximum matters when the content is narrower than the room: std::clamp requires an
    // upper bound no lower than the lower one.
    m_xScroll = std::clamp(m_xScroll, 0.0, std::max(0.0, ContentWidth() - ScrollRoom()));
    m_nFirstRow = std::clamp<int64_t>(m_nFirstRow, 0, std::max<int64_t>(0, m_nRows - m_nShownRows));
}

void COVTabBar::ScrollToTab(int64_t index)
{
    if (index < 0 || size_t(index) >= m_places.size())
        return;
    const COVRect& place = m_places[size_t(index)];
    // Moves as little as needed: with rows 0 to 11 in view, row 14 makes row 3 the first. LayOut
    // and Select clamp the result afterwards.
    if (m_bRowsScroll) {
        const auto row = int64_t(place.y);
        if (row < m_nFirstRow)
            m_nFirstRow = row;
        else if (row >= m_nFirstRow + m_nShownRows)
            m_nFirstRow = row - m_nShownRows + 1;
        return;
    }
    if (place.x < m_xScroll)
        m_xScroll = place.x;
    else if (place.Right() > m_xScroll + AvailableWidth() - OVTabArrowRoom)
        m_xScroll = place.Right() - (AvailableWidth() - OVTabArrowRoom);
}

void COVTabBar::ScrollByArrow(int direction)
{
    if (!m_bOverflow)
        return;
    if (m_bRowsScroll)
        m_nFirstRow += direction == 0 ? -1 : 1;
    else
        m_xScroll += direction == 0 ? -ArrowStep : ArrowStep;
    ClampScroll();
}

bool COVTabBar::ScrollByWheel(double delta, bool precise)
{
    if (!m_bOverflow || !std::isfinite(delta))
        return false;
    const double x = m_xScroll;
    const int64_t row = m_nFirstRow;
    if (m_bRowsScroll) {
        // Fractions of a row add up across events: three precise deltas of 10 make 30 / 24 = 1.25,
        // which moves one row and keeps 0.25. Until a whole row is reached, the answer is false.
        m_rowWheel += precise ? delta / 24 : delta;
        const double whole = std::trunc(m_rowWheel);
        m_rowWheel -= whole;
        // Bounded before the cast, since converting a double beyond the range of int64_t is
        // undefined.
        m_nFirstRow += int64_t(std::clamp(whole, -1e6, 1e6));
    } else {
        m_xScroll += std::clamp(precise ? delta : delta * 20, -1e9, 1e9);
    }
    ClampScroll();
    return m_xScroll != x || m_nFirstRow != row;
}

double COVTabBar::WantedWidthOf(const COVTabInfo& tab)
{
    double width = std::ceil(m_host.TitleWidth(tab.title)) + 18;
    if (m_options.icon != 0)
        width += 20;
    width += 14 * double(tab.symbols.size());
    // Modes 2 and 3 reserve this room on every tab, although mode 2 shows the button only on the
    // selected one; widths therefore stay the same when the selection moves, which Select relies
    // on. A title of 80.3 with icon, two symbols and button wants 81 + 18 + 20 + 28 + 18 = 165.
    if (m_options.closeButton > 1)
        width += 18;
    return width;
}

uint64_t COVTabBar::CloseTabAtPoint(double x, double y, bool& right)
{
    const int64_t close = CloseAtPoint(x, y);
    right = close == OVTabRightClose;
    // The right-hand button stands for the selected tab; with none selected the index is -1 and
    // the answer 0.
    const int64_t index = right ? SelectedIndex() : close;
    return index >= 0 && size_t(index) < m_tabs.size() ? m_tabs[size_t(index)].id : 0;
}

bool COVTabBar::PressClose(double x, double y)
{
    m_nPressedTab = CloseTabAtPoint(x, y, m_bPressedRight);
    return m_nPressedTab != 0;
}

uint64_t COVTabBar::ReleaseClose(double x, double y)
{
    const uint64_t pressed = std::exchange(m_nPressedTab, 0);
    bool right = false;
    // Both the document and the kind of button must match the press, which is over whatever the
    // outcome.
    return pressed && CloseTabAtPoint(x, y, right) == pressed && right == m_bPressedRight ? pressed : 0;
}

int64_t COVTabBar::PressedClose() const
{
    if (!m_nPressedTab)
        return -1;
    if (m_bPressedRight)
        return m_nSelected == m_nPressedTab ? OVTabRightClose : -1;
    // Looked up by id, so the drawn press follows its tab to a new index and ends when the tab is
    // gone.
    const auto at = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const COVTabInfo& t) { return t.id == m_nPressedTab; });
    return at == m_tabs.end() ? -1 : int64_t(at - m_tabs.begin());
}

bool COVTabBar::SetHover(int64_t tab, int64_t close)
{
    if (tab == m_iHover && close == m_iHoverClose)
        return false;
    m_iHover = tab;
    m_iHoverClose = close;
    return true;
}
