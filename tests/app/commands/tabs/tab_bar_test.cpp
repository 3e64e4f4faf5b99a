// The tab bar's model: its geometry as one table, the state string against the changes that
// must and must not refresh the bar, the row cap, titles and state symbols, and a seeded run
// of window changes in which the bar, refreshed only when its state string changed, always
// shows what a bar made afresh shows.

#include "app/commands/tabs/tab_bar.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// A window of tabs whose titles are measured as 7 points per byte.
class CFakeHost final : public IOVTabBarHost {
public:
    std::vector<COVTabInfo> tabs;
    uint64_t selected = 0;
    bool asTabs = true;
    double height = 800;
    int measured = 0;
    int tabsAsked = 0;

    std::vector<COVTabInfo> Tabs() override
    {
        ++tabsAsked;
        return tabs;
    }
    uint64_t Selected() override { return selected; }
    bool OpensAsTabs() override { return asTabs; }
    double TitleWidth(std::string_view title) override
    {
        ++measured;
        return 7.0 * double(title.size());
    }
    double WindowHeight() override { return height; }

    void Fill(size_t count, size_t titleLength = 6)
    {
        tabs.clear();
        for (size_t i = 0; i < count; ++i)
            tabs.push_back({i + 1, std::string(titleLength, char('a' + i % 26)), {}, "/f/" + std::to_string(i)});
        selected = count ? 1 : 0;
    }
};

struct CBar {
    explicit CBar(double width, const COVTabOptions& options = {}) : bar(host)
    {
        bar.SetOptions(options);
        bar.SetWidth(width);
    }
    CFakeHost host;
    COVTabBar bar;
};

bool Visible(const COVTabBar& bar, int64_t index)
{
    const COVRect r = bar.RectOfTab(index);
    return r.x >= 0 && r.Right() <= bar.ClipWidth() && r.y >= 0 && r.Bottom() <= bar.BarHeight();
}

TEST(TabBar, Geometry)
{
    struct CCase {
        const char* name;
        std::function<void(COVTabOptions&)> options;
        double width;
        size_t tabs;
        size_t selected;  // index
        // Expected:
        double available;
        bool overflow;
        COVRect leftArrow, rightArrow, selectedClose, rightClose;
        int64_t rows;
    };
    const auto adjust0 = [](COVTabOptions& o) { o.adjust = 0; };
    const CCase cases[] = {
        // Twenty tabs of 6 × 7 + 18 + 20 icon = 80 points, + 18 for the close button = 98 each
        // on one row that scrolls: arrows at available − 34 and 18 further; the selected last
        // tab is scrolled in.
        {"twenty in one row", adjust0, 800, 20, 19, 796, true, {762, 2, 18, 24}, {780, 2, 18, 24}, {742, 7, 14, 14}, {}, 1},
        {"twenty, the first selected", adjust0, 800, 20, 0, 796, true, {762, 2, 18, 24}, {780, 2, 18, 24}, {80, 7, 14, 14},
         {}, 1},
        // Fits: no arrows; the selected tab's close button 20 from its right edge, centred.
        {"three fit", adjust0, 800, 3, 1, 796, false, {}, {}, {2 + 98 + 98 - 20, 2 + 5, 14, 14}, {}, 1},
        // One close button at the right end: 22 points less room and no button on tabs
        // (the tabs are 80 wide: no room for a close button on them).
        {"close at the right", [](COVTabOptions& o) { o.adjust = 0, o.closeButton = 1; }, 800, 3, 1, 774, false, {}, {},
         {}, {780, 7, 14, 14}, 1},
        // A bar too narrow for a 30-point tab: the rows cut each tab to 26, no close button.
        {"narrower than 30", {}, 30, 3, 0, 26, false, {}, {}, {}, {}, 3},
        // Rows: 98-point tabs in 300 - 4 wrap three to a row, stretched to fill.
        {"rows", {}, 300, 7, 6, 296, false, {}, {}, {2 + 98 - 20, 48 + 2 + 5, 14, 14}, {}, 3},
        // No close buttons: tabs are 18 narrower (80), four to a row.
        {"no close buttons", [](COVTabOptions& o) { o.closeButton = 0; }, 340, 7, 0, 336, false, {}, {}, {}, {}, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVTabOptions options;
        if (c.options)
            c.options(options);
        CBar b(c.width, options);
        b.host.Fill(c.tabs);
        b.host.selected = c.selected + 1;
        b.bar.Refresh();
        const COVTabBar& bar = b.bar;
        EXPECT_EQ(bar.AvailableWidth(), c.available);
        EXPECT_EQ(bar.Overflow(), c.overflow);
        EXPECT_EQ(bar.ClipWidth(), c.overflow ? c.available - 34 : c.width);
        EXPECT_EQ(bar.ArrowRect(0), c.leftArrow);
        EXPECT_EQ(bar.ArrowRect(1), c.rightArrow);
        EXPECT_EQ(bar.Rows(), c.rows);
        EXPECT_EQ(bar.BarHeight(), double(c.rows) * 24 + 3);
        EXPECT_EQ(bar.SelectedIndex(), int64_t(c.selected));
        EXPECT_TRUE(Visible(bar, int64_t(c.selected))) << "the selected tab is in view";
        EXPECT_EQ(bar.CloseRectOfTab(int64_t(c.selected)), c.selectedClose);
        EXPECT_EQ(bar.RightCloseRect(), c.rightClose);
        for (size_t i = 0; i < c.tabs; ++i) {
            const COVRect r = bar.RectOfTab(int64_t(i));
            EXPECT_EQ(r.height, 24);
            if (i != c.selected || r.width < 30) {
                EXPECT_TRUE(bar.CloseRectOfTab(int64_t(i)).Empty()) << "only the selected tab, 30 wide or more";
            }
            // A point inside a visible tab finds it; on the arrows nothing.
            if (Visible(bar, int64_t(i))) {
                EXPECT_EQ(bar.IndexAtPoint(r.x + r.width / 2, r.y + 12), int64_t(i));
                EXPECT_EQ(bar.TabAtPoint(r.x + r.width / 2, r.y + 12), i + 1);
            }
        }
        EXPECT_TRUE(bar.RectOfTab(int64_t(c.tabs)).Empty());
        EXPECT_TRUE(bar.RectOfTab(-1).Empty());
        if (c.overflow) {
            EXPECT_EQ(bar.IndexAtPoint(c.available - 34, 10), -1) << "the arrows hide what lies under them";
            // The arrows scroll by 120 points within the content.
            const double before = bar.ScrollX();
            b.bar.ScrollByArrow(1);
            EXPECT_EQ(bar.ScrollX(), std::min(before + 120, bar.ContentWidth() - (c.available - 36)));
            b.bar.ScrollByArrow(0);
            b.bar.ScrollByArrow(0);
            b.bar.ScrollByArrow(0);
            EXPECT_GE(bar.ScrollX(), 0);
            EXPECT_EQ(bar.ArrowEnabled(0), bar.ScrollX() > 0);
        }
    }
}

TEST(TabBar, TheRightArrowTurnsOffWithinHalfAPointOfTheEnd)
{
    CBar b(800, [] {
        COVTabOptions o;
        o.adjust = 0;
        return o;
    }());
    b.host.Fill(20);
    b.host.selected = 20;
    b.bar.Refresh();
    const double end = b.bar.ContentWidth() - (b.bar.AvailableWidth() - 36);
    EXPECT_EQ(b.bar.ScrollX(), end) << "the last tab scrolled in stands at the end";
    EXPECT_FALSE(b.bar.ArrowEnabled(1));
    EXPECT_TRUE(b.bar.ArrowEnabled(0));
    b.host.selected = 1;
    b.bar.Refresh();
    EXPECT_EQ(b.bar.ScrollX(), 0);
    EXPECT_TRUE(b.bar.ArrowEnabled(1));
    EXPECT_FALSE(b.bar.ArrowEnabled(0));
}

TEST(TabBar, StateStringChangesOnWhatTheBarShowsAndNothingElse)
{
    struct CStep {
        const char* name;
        std::function<void(CBar&)> change;
        bool refreshes;
    } steps[] = {
        {"nothing", [](CBar&) {}, false},
        {"a file path", [](CBar& b) { b.host.tabs[1].path = "/g/1"; }, true},
        {"edited", [](CBar& b) { b.host.tabs[0].title = OVTabTitle("aaaaaa", true); }, true},
        {"read-only", [](CBar& b) { b.host.tabs[2].symbols = {OVTabSymbolReadOnly}; }, true},
        {"the selection", [](CBar& b) { b.host.selected = 3; }, true},
        {"the width", [](CBar& b) { b.bar.SetWidth(640); }, true},
        {"an option", [](CBar& b) {
             COVTabOptions o = b.bar.Options();
             o.activeColor = 255;
             b.bar.SetOptions(o);
         }, true},
        {"the window's height within the same rows", [](CBar& b) { b.host.height = 805; }, false},
        {"the window's height to fewer rows", [](CBar& b) { b.host.height = 200; }, true},
        {"the same title again", [](CBar& b) { b.host.tabs[0].title = OVTabTitle("aaaaaa", true); }, false},
        {"a tab closed", [](CBar& b) { b.host.tabs.pop_back(); }, true},
        {"a title running into the symbols", [](CBar& b) {
             b.host.tabs[2].symbols.clear();
             b.host.tabs[2].title += OVTabSymbolReadOnly;
         }, true},
        {"settings reloaded", [](CBar& b) { b.bar.SettingsChanged(); }, true},
    };
    CBar b(800);
    b.host.Fill(4);
    ASSERT_TRUE(b.bar.RefreshIfChanged());
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(b);
        // The host's tabs asked for once per check, whether it lays them out or not (asked
        // twice, a check of hundreds of tabs would cost twice over).
        const int asked = b.host.tabsAsked;
        EXPECT_EQ(b.bar.RefreshIfChanged(), step.refreshes);
        EXPECT_EQ(b.host.tabsAsked, asked + 1);
    }
    // Text measured only when laid out: a check that finds nothing changed measures nothing.
    const int measured = b.host.measured;
    EXPECT_FALSE(b.bar.RefreshIfChanged());
    EXPECT_EQ(b.host.measured, measured);
}

TEST(TabBar, RowsTakeAtMostHalfTheWindowAndTheRestScroll)
{
    struct CCase {
        double windowHeight;
        int64_t shownRows;
        bool scrolls;
    } cases[] = {{400, 8, true}, {100, 1, true}, {20, 1, true}, {100000, 0, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.windowHeight);
        CBar b(1400);
        b.host.Fill(500, 3);
        b.host.height = c.windowHeight;
        b.host.selected = 500;
        b.bar.RefreshIfChanged();
        const COVTabBar& bar = b.bar;
        EXPECT_EQ(bar.RowsScroll(), c.scrolls);
        EXPECT_EQ(bar.Overflow(), c.scrolls);
        if (!c.scrolls) {
            EXPECT_EQ(bar.Rows(), bar.LayoutRows());
            EXPECT_GT(bar.Rows(), 8);
            continue;
        }
        EXPECT_EQ(bar.Rows(), c.shownRows);
        EXPECT_LE(bar.BarHeight(), std::max(c.windowHeight / 2, 27.0));
        EXPECT_GT(bar.LayoutRows(), bar.Rows());
        EXPECT_TRUE(Visible(bar, 499)) << "the selected tab's row is shown";
        EXPECT_TRUE(bar.ArrowEnabled(0));
        EXPECT_FALSE(bar.ArrowEnabled(1));
        // The rows that fit keep their layout: a row's tabs stand side by side in the room
        // left of the arrows.
        for (int64_t i = 0; i < 500; ++i)
            EXPECT_LE(bar.RectOfTab(i).Right(), bar.AvailableWidth() - 36 + 2 + 0.001) << i;
        const int64_t first = bar.FirstRow();
        b.bar.ScrollByArrow(0);
        EXPECT_EQ(bar.FirstRow(), first - 1);
        EXPECT_TRUE(bar.ArrowEnabled(1));
        EXPECT_EQ(bar.IndexAtPoint(bar.RectOfTab(499).x + 5, bar.RectOfTab(499).y + 5), -1)
            << "a tab scrolled away is not hit";
    }
}

TEST(TabBar, ShownWithTwoTabsOrOneWhenDocumentsOpenAsTabs)
{
    struct CCase {
        size_t tabs;
        bool asTabs, shown;
    } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}, {2, false, true}, {3, true, true}};
    for (const CCase& c : cases) {
        CBar b(500);
        b.host.Fill(c.tabs);
        b.host.asTabs = c.asTabs;
        b.bar.Refresh();
        EXPECT_EQ(b.bar.Shown(), c.shown) << c.tabs << " " << c.asTabs;
        EXPECT_EQ(b.bar.FitHeight(), c.shown ? 27 : 0);
        COVTabOptions o;
        o.style = 1;
        b.bar.SetOptions(o);
        EXPECT_EQ(b.bar.WantsBand(), c.shown);
    }
}

TEST(TabBar, TitlesAreValidTextWithoutControls)
{
    const std::string bad = "\xEF\xBF\xBD";
    struct CCase {
        std::string name;
        bool edited;
        std::string title;
    } cases[] = {
        {"notes.txt", false, "notes.txt"},
        {"notes.txt", true, "notes.txt \u2022"},
        {"", false, " "},
        {"\xFF\xFEz.txt", false, bad + bad + "z.txt"},
        {"a\nb\tc\x7F", false, "a" + bad + "b" + bad + "c" + bad},
        {"x\xC2\x85y", false, "x" + bad + "y"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.csv", true, "\xE6\x97\xA5\xE6\x9C\xAC.csv \u2022"},
        {"cut\xE6\x97", false, "cut" + bad + bad},
    };
    for (const CCase& c : cases) {
        const std::string title = OVTabTitle(c.name, c.edited);
        EXPECT_EQ(title, c.title) << c.name;
        EXPECT_TRUE(g_utf8_validate(title.data(), gssize(title.size()), nullptr));
    }
}

TEST(TabBar, StateSymbolsInTheirOrder)
{
    COVTabOptions on, off;
    off.readOnlyIcon = 0;
    struct CCase {
        COVTabStates states;
        const COVTabOptions* options;
        std::vector<std::string> symbols;
    } cases[] = {
        {{}, &on, {}},
        {{true, true, true, true}, &on,
         {OVTabSymbolReadOnly, OVTabSymbolCompared, OVTabSymbolFiltered, OVTabSymbolLargeFile}},
        {{true, false, true, false}, &off, {OVTabSymbolFiltered}},
        {{false, false, false, true}, &on, {OVTabSymbolLargeFile}},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(OVTabStateSymbols(c.states, *c.options), c.symbols);
    // Each symbol widens its tab by 14 points.
    CBar b(2000);
    b.host.Fill(2);
    b.host.tabs[1].symbols = {OVTabSymbolReadOnly, OVTabSymbolFiltered};
    b.bar.Refresh();
    EXPECT_EQ(b.bar.RectOfTab(1).width, b.bar.RectOfTab(0).width + 28);
}

TEST(TabBar, ToolTipsTellThePathElseTheTitle)
{
    CBar b(800);
    b.host.tabs = {{1, "a.txt", {}, "/home/u/\xFF" "a.txt"}, {2, "Untitled", {}, ""}};
    b.bar.Refresh();
    EXPECT_EQ(b.bar.ToolTipOfTab(0), "/home/u/\xEF\xBF\xBD" "a.txt") << "a path that is not UTF-8 is shown safely";
    EXPECT_EQ(b.bar.ToolTipOfTab(1), "Untitled");
    EXPECT_EQ(b.bar.ToolTipOfTab(2), "");
    EXPECT_EQ(b.bar.ToolTipOfTab(-1), "");
}

// What a user sees of a bar: its tabs, titles, rows, the selected tab, every tab's width,
// row and close button, the arrows.
std::string Seen(const COVTabBar& bar)
{
    std::string seen = std::to_string(bar.Shown()) + " rows " + std::to_string(bar.Rows()) + "/" +
                       std::to_string(bar.LayoutRows()) + " over " + std::to_string(bar.Overflow()) + " sel " +
                       std::to_string(bar.SelectedIndex()) + " h " + std::to_string(bar.BarHeight());
    for (size_t i = 0; i < bar.Tabs().size(); ++i) {
        const COVRect r = bar.RectOfTab(int64_t(i));
        const COVRect close = bar.CloseRectOfTab(int64_t(i));
        seen += " | " + bar.TitleOfTab(int64_t(i)) + " w" + std::to_string(r.width) + " close" +
                std::to_string(!close.Empty());
        for (const std::string& s : bar.Tabs()[i].symbols)
            seen += " " + s;
    }
    return seen;
}

TEST(TabBar, ABarRefreshedOnlyWhenItsStateChangedShowsWhatAFreshBarShows)
{
    std::mt19937 random(144);
    CBar b(900);
    b.host.Fill(3);
    uint64_t nextId = 100;
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        std::vector<COVTabInfo>& tabs = b.host.tabs;
        switch (pick(9)) {
        case 0: tabs.push_back({++nextId, std::string(1 + pick(30), 'n'), {}, ""}); break;
        case 1:
            if (!tabs.empty())
                tabs.erase(tabs.begin() + std::ptrdiff_t(pick(tabs.size())));
            break;
        case 2:
            if (!tabs.empty())
                b.host.selected = tabs[pick(tabs.size())].id;
            break;
        case 3:
            if (!tabs.empty())
                tabs[pick(tabs.size())].title = OVTabTitle(std::string(1 + pick(40), 't'), pick(2));
            break;
        case 4:
            if (!tabs.empty())
                tabs[pick(tabs.size())].symbols = OVTabStateSymbols({bool(pick(2)), false, bool(pick(2)), false}, {});
            break;
        case 5: b.bar.SetWidth(double(100 + pick(1200))); break;
        case 6: {
            COVTabOptions o = b.bar.Options();
            o.adjust = int64_t(pick(3));
            o.closeButton = int64_t(pick(4));
            o.widthMode = int64_t(pick(3));
            o.icon = int64_t(pick(3));
            b.bar.SetOptions(o);
            break;
        }
        case 7: b.host.height = double(50 + pick(1000)); break;
        default: b.host.asTabs = pick(2); break;
        }
        b.bar.RefreshIfChanged();
        CBar fresh(b.bar.Width(), b.bar.Options());
        fresh.host.tabs = b.host.tabs;
        fresh.host.selected = b.host.selected;
        fresh.host.asTabs = b.host.asTabs;
        fresh.host.height = b.host.height;
        fresh.bar.Refresh();
        ASSERT_EQ(Seen(b.bar), Seen(fresh.bar));
    }
}

// A window switching pages changes only its selection: the bar's check then lays out the tabs
// it took last without asking for them or measuring a title, and shows (places and scroll
// included) what a bar made afresh shows, through a seeded run of tab changes checked in full
// and selections and window heights checked that way, in rows and in one scrolling row.
TEST(TabBar, ASelectionOnlyCheckShowsWhatAFreshBarShows)
{
    const auto placed = [](const COVTabBar& bar) {
        std::string seen = Seen(bar) + " x " + std::to_string(bar.ScrollX()) + " row " + std::to_string(bar.FirstRow());
        for (size_t i = 0; i < bar.Tabs().size(); ++i) {
            const COVRect r = bar.RectOfTab(int64_t(i));
            seen += " " + std::to_string(r.x) + "," + std::to_string(r.y);
        }
        return seen;
    };
    for (const int64_t adjust : {0, 2}) {
        SCOPED_TRACE("AdjustTabWidth " + std::to_string(adjust));
        std::mt19937 random(uint32_t(1440 + adjust));
        COVTabOptions options;
        options.adjust = adjust;
        CBar b(700, options);
        b.host.Fill(60);
        b.bar.RefreshIfChanged();
        uint64_t nextId = 1000;
        const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
        for (int step = 0; step < 2000; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            std::vector<COVTabInfo>& tabs = b.host.tabs;
            bool selectionOnly = false;
            switch (pick(7)) {
            case 0: tabs.push_back({++nextId, std::string(pick(31), 'n'), {}, ""}); break;  // some empty
            case 1:
                if (tabs.size() > 1)
                    tabs.erase(tabs.begin() + std::ptrdiff_t(pick(tabs.size())));
                break;
            case 2: b.host.height = double(100 + pick(900)); selectionOnly = true; break;
            case 3:
                // A width that the state shows rounded (the same state, so no layout yet),
                // then another selection: the places follow the new width.
                if (tabs.size() < 2)
                    break;
                b.bar.SetWidth(std::floor(b.bar.Width()) + double(pick(4)) / 4);  // exact in binary
                b.bar.RefreshIfChanged();
                for (const uint64_t was = b.host.selected; b.host.selected == was;)
                    b.host.selected = tabs[pick(tabs.size())].id;
                selectionOnly = true;
                break;
            default:
                b.host.selected = tabs[pick(tabs.size())].id;
                selectionOnly = true;
                break;
            }
            const bool selectionMoved = b.host.selected != (b.bar.SelectedIndex() >= 0
                                                                ? b.bar.Tabs()[size_t(b.bar.SelectedIndex())].id
                                                                : 0);
            const int asked = b.host.tabsAsked, measured = b.host.measured;
            if (selectionOnly) {
                b.bar.RefreshSelectionIfChanged();
                EXPECT_EQ(b.host.tabsAsked, asked);
                EXPECT_EQ(b.host.measured, measured);
            } else {
                b.bar.RefreshIfChanged();
            }
            CBar fresh(b.bar.Width(), b.bar.Options());
            fresh.host.tabs = b.host.tabs;
            fresh.host.selected = b.host.selected;
            fresh.host.height = b.host.height;
            fresh.bar.Refresh();
            ASSERT_EQ(b.bar.StateString(), fresh.bar.StateString());
            // Nothing changed since: neither check lays out again (empty titles included).
            EXPECT_FALSE(b.bar.RefreshSelectionIfChanged());
            EXPECT_FALSE(b.bar.RefreshIfChanged());
            EXPECT_FALSE(b.bar.RefreshSelectionIfChanged());
            ASSERT_EQ(Seen(b.bar), Seen(fresh.bar));
            ASSERT_EQ(b.bar.SelectedIndex(), fresh.bar.SelectedIndex());
            for (size_t i = 0; i < tabs.size(); ++i)
                ASSERT_EQ(b.bar.CloseShownOn(int64_t(i)), fresh.bar.CloseShownOn(int64_t(i))) << i;
            if (!fresh.bar.Overflow()) {
                ASSERT_EQ(placed(b.bar), placed(fresh.bar));
            } else if (selectionMoved) {  // a newly selected tab is scrolled into view
                ASSERT_TRUE(Visible(b.bar, b.bar.SelectedIndex())) << placed(b.bar);
            }
        }
    }
}

// A close button pressed is held by its tab's document: a refresh between the press and the
// release that puts another tab in its place, or takes its tab away, never closes another
// document; a stopped or cancelled click forgets the press; the right-hand button belongs to
// the tab selected at the press.
TEST(TabBar, ThePressedCloseButtonBelongsToItsDocument)
{
    struct CCase {
        const char* name;
        int64_t closeButton;
        std::function<void(CFakeHost&)> between;  // what happens between the press and the release
        bool cancel;
        uint64_t closed;  // the document the release closes, 0 for none
        int64_t drawn;    // the pressed button drawn just before the release
    };
    const auto insertFirst = [](CFakeHost& h) { h.tabs.insert(h.tabs.begin(), {9, "inserted", {}, "/f/9"}); };
    const auto removeIt = [](CFakeHost& h) { h.tabs.erase(h.tabs.begin() + 1); };
    const CCase cases[] = {
        {"released over it", 3, {}, false, 2, 1},
        {"a tab put before it: the button at the point is another tab's", 3, insertFirst, false, 0, 2},
        {"its tab closed meanwhile", 3, removeIt, false, 0, -1},
        {"the click stopped or was cancelled", 3, {}, true, 0, -1},
        {"the right-hand button, released over it", 1, {}, false, 2, OVTabRightClose},
        {"the right-hand button after another tab was selected", 1, [](CFakeHost& h) { h.selected = 3; }, false, 0, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVTabOptions options;
        options.adjust = 0;
        options.closeButton = c.closeButton;
        CBar b(800, options);
        b.host.Fill(3, 12);
        b.host.selected = 2;
        b.bar.Refresh();
        const COVRect button = c.closeButton == 1 ? b.bar.RightCloseRect() : b.bar.CloseRectOfTab(1);
        ASSERT_FALSE(button.Empty());
        const double x = button.x + button.width / 2, y = button.y + button.height / 2;
        ASSERT_TRUE(b.bar.PressClose(x, y));
        EXPECT_EQ(b.bar.PressedCloseTab(), 2u);
        if (c.between) {
            c.between(b.host);
            b.bar.Refresh();
        }
        if (c.cancel)
            b.bar.CancelClose();
        EXPECT_EQ(b.bar.PressedClose(), c.drawn);
        EXPECT_EQ(b.bar.ReleaseClose(x, y), c.closed);
        EXPECT_EQ(b.bar.PressedClose(), -1) << "the release ends the press";
        EXPECT_EQ(b.bar.ReleaseClose(x, y), 0u) << "a second release closes nothing";
    }
    // Pressed off every close button: nothing is pressed.
    CBar b(800);
    b.host.Fill(3);
    b.bar.Refresh();
    EXPECT_FALSE(b.bar.PressClose(1, 1));
    EXPECT_EQ(b.bar.PressedClose(), -1);
}

// The wheel scrolls an overflowing bar: 20 points a notch of a plain wheel, the delta itself
// from a touchpad, rows when rows scroll; clamped at both ends; nothing without overflow.
TEST(TabBar, TheWheelScrollsAnOverflowingBar)
{
    struct CCase {
        const char* name;
        size_t tabs;
        int64_t adjust;
        double windowHeight;
        size_t selected;  // index: where the scroll starts
        std::vector<std::pair<double, bool>> wheel;  // delta, precise
        bool moved;
        double scrollFromStart;  // the scroll's change (points, or rows when rows scroll); −1: at the end
    };
    const CCase cases[] = {
        {"three notches towards the end", 20, 0, 800, 0, {{1, false}, {1, false}, {1, false}}, true, 60},
        {"a touchpad's points", 20, 0, 800, 0, {{7.5, true}, {30, true}}, true, 37.5},
        {"back past the start is clamped", 20, 0, 800, 0, {{-3, false}}, false, 0},
        {"past the end is clamped", 20, 0, 800, 0, {{1000, false}}, true, -1},
        {"there and back", 20, 0, 800, 0, {{2, false}, {-1, false}}, true, 20},
        {"no overflow: nothing", 3, 0, 800, 0, {{1, false}}, false, 0},
        {"rows scroll by a notch each", 500, 2, 400, 0, {{1, false}, {1, false}}, true, 2},
        {"rows from a touchpad: a row each 24 points", 500, 2, 400, 0, {{12, true}, {12, true}, {30, true}}, true, 2},
        {"not a number moves nothing", 20, 0, 800, 0, {{std::nan(""), false}}, false, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVTabOptions options;
        options.adjust = c.adjust;
        CBar b(c.adjust == 2 ? 1400 : 800, options);
        b.host.Fill(c.tabs, c.adjust == 2 ? 3 : 6);
        b.host.height = c.windowHeight;
        b.host.selected = c.selected + 1;
        b.bar.Refresh();
        const double x = b.bar.ScrollX();
        const int64_t row = b.bar.FirstRow();
        bool moved = false;
        for (const auto& [delta, precise] : c.wheel)
            moved = b.bar.ScrollByWheel(delta, precise) || moved;
        EXPECT_EQ(moved, c.moved);
        if (c.scrollFromStart < 0) {
            EXPECT_GT(b.bar.ScrollX(), x);
            EXPECT_FALSE(b.bar.ScrollByWheel(1, false)) << "already at the end";
            EXPECT_FALSE(b.bar.ArrowEnabled(1));
        } else if (b.bar.RowsScroll())
            EXPECT_EQ(double(b.bar.FirstRow() - row), c.scrollFromStart);
        else
            EXPECT_DOUBLE_EQ(b.bar.ScrollX() - x, c.scrollFromStart);
    }
}

}  // namespace
