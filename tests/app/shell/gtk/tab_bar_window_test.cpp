// The editor's own tab bar in the running application under Xvfb, with real input
// (xdotool): one document shows one tab when documents open as tabs and none otherwise;
// three files show three tabs in order with the current one selected, a click on a tab
// selects it and its close button closes it; with 500 documents Ctrl+F6 leaves the newly
// selected tab in view; no widget of the toolkit holds the window's pages, and the window shows
// and asks for the size of the current page's content alone. The tab menu of a right
// click arranges by name and closes the other tabs; a middle click closes a tab after its
// question; a double click off the tabs makes a document; Open Terminal starts the terminal
// in the file's folder; the pointer over a tab shows its path; the menu's side items are
// enabled where tabs lie on their side. Dragging a tab with the pointer: along the bar it
// reorders the tabs, onto another window's bar it moves the document there at the mark, to
// empty screen it gets a window of its own; files dragged onto the bar open; tabs turned off
// give every tab a window of its own. Show in File Manager calls the file manager's service
// with the file's URI. Another icon theme or scale looks the tabs' icons up again. A command
// run on a tab of a window not yet active acts on that tab; a close button closes only when
// released over it; a tab dragged over another bar and back to its place stays; an edited or
// read-only document dragged out keeps its text, undo and state; under a save question the bar
// changes nothing; tool tips show marked-up, invalid and very long paths as they are, within
// the screen.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/gtk/tab_commands.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/error_bell.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

namespace {

using namespace ov::gtk;

// A widget of the toolkit that holds pages (a notebook or a stack) in the widget tree of a
// window, not counting popovers and other surfaces of their own (a menu's stack) nor what
// stands in skip (the current page's content, whose bars may hold one): a window holds none
// around its pages (hundreds of pages in one cost every frame and switch a walk over all).
GtkWidget* PageWidgetIn(GtkWidget* widget, GtkWidget* skip = nullptr, bool top = true)
{
    if (widget == skip || (!top && GTK_IS_NATIVE(widget)))
        return nullptr;
    if (GTK_IS_NOTEBOOK(widget) || GTK_IS_STACK(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = PageWidgetIn(child, skip, false))
            return found;
    return nullptr;
}

// The toolkit's double-click time (ms) and distance (px) for a case, the ones before back on
// every way out: a long time and a wide distance make every press of the bar after the first
// part of one click sequence whatever the load and wherever it lands; a time of 1 ms ends a
// click's time while its button is still held.
class CDoubleClickGuard {
public:
    CDoubleClickGuard(int time, int distance)
    {
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &m_time, "gtk-double-click-distance",
                     &m_distance, nullptr);
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", time, "gtk-double-click-distance", distance,
                     nullptr);
    }
    ~CDoubleClickGuard()
    {
        g_object_set(gtk_settings_get_default(), "gtk-double-click-time", m_time, "gtk-double-click-distance",
                     m_distance, nullptr);
    }
    CDoubleClickGuard(const CDoubleClickGuard&) = delete;
    CDoubleClickGuard& operator=(const CDoubleClickGuard&) = delete;

private:
    int m_time = 400, m_distance = 5;
};

class TabBarWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartInItsWindow(m_app, "TabBar", m_window, m_xid, &m_serial));
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        GtkTestQuitAndEnd(m_app);
        OVSetArgumentDomain({});
        // Window > Tabs On and Tabs Off store whether documents open as tabs: the stored
        // choice goes with the case (later cases of the run open their files as tabs).
        OVUserDefaults::Standard().Remove("OVOpenIn");
    }
    std::string Write(const std::string& name)
    {
        const std::filesystem::path path = GtkTestRoot() / ("tabs" + std::to_string(m_serial)) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << name << "\n";
        return path.string();
    }
    // A file of lines lines, each with its number and a few words (a page that scrolls), and
    // with wide lines a tail of that many letters (a page that scrolls sideways too).
    std::string Write(const std::string& name, int lines, int wide = 0)
    {
        const std::filesystem::path path = GtkTestRoot() / ("tabs" + std::to_string(m_serial)) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path);
        for (int line = 1; line <= lines; ++line)
            out << name << " line " << line << " of some words" << std::string(size_t(wide), 'w') << "\n";
        return path.string();
    }
    uint64_t Open(const std::string& path)
    {
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path, error);
        EXPECT_NE(id, 0u) << error;
        return id;
    }
    OvTabBar* Bar() { return OVTabBarOf(m_window); }
    const COVTabBar& Model() { return OVTabBarModel(Bar()); }
    // Waits until the bar shows the window's tabs as they are now and has been laid out.
    bool Settled()
    {
        return SpinUntil([&] {
            const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
            std::vector<uint64_t> shown;
            for (const COVTabInfo& tab : Model().Tabs())
                shown.push_back(tab.id);
            return shown == ids && gtk_widget_get_height(GTK_WIDGET(Bar())) == int(std::ceil(Model().FitHeight())) &&
                   (ids.empty() || Model().Tabs()[size_t(std::max<int64_t>(Model().SelectedIndex(), 0))].id ==
                                       OVCurrentDocumentIn(m_window));
        });
    }
    // A real click at (x, y) of the bar.
    bool ClickBar(double x, double y, int button = 1, int repeat = 1)
    {
        return ClickBarOf(m_window, x, y, button, repeat);
    }
    // Runs the main loop until every event the X server has sent so far was handled, and the
    // work those events left for idle time ran.
    static void PumpX()
    {
        for (int i = 0; i < 2; ++i) {
            gdk_display_sync(gdk_display_get_default());
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
    }
    // A real click at (x, y) of the bar of window.
    static bool ClickBarOf(GtkWindow* window, double x, double y, int button = 1, int repeat = 1)
    {
        return GtkTestClickAt(GTK_WIDGET(OVTabBarOf(window)), x, y,
                              {"click", "--repeat", std::to_string(repeat), std::to_string(button)});
    }
    static std::string XidOf(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // The tabs the bar of window shows, once it shows those of the window and is laid out.
    static bool SettledOf(GtkWindow* window)
    {
        return SpinUntil([&] {
            const COVTabBar& model = OVTabBarModel(OVTabBarOf(window));
            std::vector<uint64_t> shown;
            for (const COVTabInfo& tab : model.Tabs())
                shown.push_back(tab.id);
            return shown == OVDocumentsIn(window) &&
                   gtk_widget_get_height(GTK_WIDGET(OVTabBarOf(window))) == int(std::ceil(model.FitHeight()));
        });
    }
    // A second document window holding ids (moved out of the first), raised above the first
    // while the first stays the active window.
    GtkWindow* SecondWindowBehindTheFocus(const std::vector<uint64_t>& ids)
    {
        // The pointer off both windows: without a window manager the window under it may count
        // as the focused one.
        if (!GtkTestXDo(m_xid, {"mousemove", "--screen", "0", "4000", "4000"}))
            return nullptr;
        GtkWindow* other = OVMoveDocumentToWindow(ids.front(), nullptr);
        if (!other || other == m_window)
            return nullptr;
        for (size_t i = 1; i < ids.size(); ++i)
            if (OVMoveDocumentToWindow(ids[i], other) != other)
                return nullptr;
        if (!SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }))
            return nullptr;
        // Above the first window on the screen (so that the pointer reaches it), without the focus.
        if (!GtkTestXDo(XidOf(other), {"windowraise", "WID"}) || !SettledOf(other) || !SettledOf(m_window))
            return nullptr;
        // The new window may take the focus once it is on the screen: the first takes it back,
        // asked again until it holds it (at the X server's time: GtkTestFocusWindow).
        const auto firstActive = [&] {
            if (!gtk_window_is_active(m_window))
                GtkTestFocusWindow(m_window);
            return gtk_window_is_active(m_window) && !gtk_window_is_active(other);
        };
        if (!SpinUntil(firstActive) || !GtkTestXDo(XidOf(other), {"windowraise", "WID"}) || !SpinUntil(firstActive))
            return nullptr;
        return gtk_window_is_active(m_window) && !gtk_window_is_active(other) ? other : nullptr;
    }
    bool ClickTab(int64_t index, int button = 1, double offset = 12)
    {
        const COVRect r = Model().RectOfTab(index);
        return ClickBar(r.x + offset, r.y + r.height / 2, button);
    }
    // One step of the seeded runs by real keys and clicks, waited for: 0 Ctrl+F6, 1 a click on
    // a tab random picks, 2 the current tab's close button (with 3 tabs or more), 3 Ctrl+N (with
    // 6 tabs or fewer; the new page is added behind the current one first). ran tells whether
    // the step applied; false on a failure, which is reported.
    bool RealInputStep(int kind, std::mt19937& random, bool& ran)
    {
        const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
        const uint64_t current = OVCurrentDocumentIn(m_window);
        const int64_t at = std::find(ids.begin(), ids.end(), current) - ids.begin();
        ran = false;
        bool done = false;
        switch (kind) {
        case 0:
            done = GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}) &&
                   SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[size_t(at + 1) % ids.size()]; });
            break;
        case 1: {
            const int64_t to = int64_t(random() % ids.size());
            done = ClickTab(to, 1, ClickOffset()) &&
                   SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[size_t(to)]; });
            break;
        }
        case 2: {
            if (ids.size() < 3)
                return true;
            const COVRect close = Model().CloseRectOfTab(at);
            if (close.Empty()) {
                ADD_FAILURE() << "the current tab has no close button";
                return false;
            }
            // Opposite corners in turn: the next tab's button comes to the same place.
            const double inset = ClickOffset() < 16 ? 3 : close.width - 3;
            done = ClickBar(close.x + inset, close.y + inset * close.height / close.width) &&
                   SpinUntil([&] { return OVDocumentOf(current) == nullptr; });
            break;
        }
        default:
            if (ids.size() > 6)
                return true;
            done = GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+n"}) && SpinUntil([&] {
                       const uint64_t now = OVCurrentDocumentIn(m_window);
                       return OVDocumentsIn(m_window).size() == ids.size() + 1 &&
                              std::find(ids.begin(), ids.end(), now) == ids.end();
                   });
            break;
        }
        ran = true;
        EXPECT_TRUE(done) << "step kind " << kind << " did not take effect";
        return done;
    }
    // Opens a new file of the case, its name starting with a letter random picks.
    uint64_t OpenNamedBy(std::mt19937& random)
    {
        const std::string name = std::string(1, char('a' + random() % 26)) + std::to_string(m_made++) + ".txt";
        return Open(Write(name));
    }
    // Clicks on tabs one after another 16 pixels apart, so that two on one tab make no double click.
    double ClickOffset() { return ++m_clicks % 2 ? 8.0 : 24.0; }
    // A real click in the middle of a widget (a menu item's label).
    bool ClickWidget(GtkWidget* widget) { return GtkTestClickMiddle(widget); }
    // Opens the tab menu on a tab with a right click and clicks its item labelled item.
    bool RunFromTabMenu(int64_t index, const std::vector<std::string>& path, double offset = 12)
    {
        if (!ClickTab(index, 3, offset))
            return false;
        GtkWidget* menu = nullptr;
        if (!SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(Bar()))) != nullptr; }))
            return false;
        for (const std::string& label : path) {
            GtkWidget* item = nullptr;
            if (!SpinUntil([&] { return (item = GtkTestLabelShowing(menu, label)) != nullptr; })) {
                ADD_FAILURE() << "the tab menu shows no " << label;
                return false;
            }
            if (!ClickWidget(item))
                return false;
        }
        if (!SpinUntil([&] { return GtkTestOpenPopover(GTK_WIDGET(Bar())) == nullptr; })) {
            ADD_FAILURE() << "the tab menu stays open";
            return false;
        }
        return true;
    }
    std::vector<std::string> Titles()
    {
        std::vector<std::string> titles;
        for (int64_t i = 0; size_t(i) < Model().Tabs().size(); ++i)
            titles.push_back(Model().TitleOfTab(i));
        return titles;
    }
    bool InView(int64_t index)
    {
        const COVRect r = Model().RectOfTab(index);
        return r.x >= 0 && r.Right() <= Model().ClipWidth() && r.y >= 0 && r.Bottom() <= Model().BarHeight();
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    std::string m_xid;
    int m_serial = 0;
    int m_clicks = 0;
    int m_made = 0;
};

// The cases with two document windows. Which window is active is theirs to set: the first
// window takes the focus at the X server's time (GtkTestFocusWindow), whatever focus the cases
// before left.
class TabBarTwoWindowsTest : public TabBarWindowTest {};

// The number of seeds the page walk takes: OV_PAGE_WALK_SEEDS (1 to 1000), else 1.
int PageWalkSeeds()
{
    const char* text = std::getenv("OV_PAGE_WALK_SEEDS");
    const int seeds = text ? std::atoi(text) : 1;
    return std::clamp(seeds, 1, 1000);
}

// The cases that drag tabs and files with the pointer (the toolkit's drags grab it): an X
// server of their own.
class TabDragWindowTest : public TabBarWindowTest {
protected:
    void TearDown() override
    {
        // The button up whatever the case did (a failed drag may leave it down for the next).
        if (m_app)
            GtkTestXDo(m_xid, {"mouseup", "1"});
        TabBarWindowTest::TearDown();
    }
    // Runs the main loop until every event the X server has sent so far was handled.
    static void Pump()
    {
        for (int i = 0; i < 2; ++i) {
            gdk_display_sync(gdk_display_get_default());
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
    }
    // The point (x, y) of window's bar on the screen.
    static bool ScreenPointOfBar(GtkWindow* window, double x, double y, int& sx, int& sy)
    {
        return ScreenPointOf(window, GTK_WIDGET(OVTabBarOf(window)), x, y, sx, sy);
    }
    // The point (x, y) of widget (in window) on the screen.
    static bool ScreenPointOf(GtkWindow* window, GtkWidget* widget, double x, double y, int& sx, int& sy)
    {
        graphene_point_t at;
        const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
        if (!gtk_widget_compute_point(widget, GTK_WIDGET(window), &point, &at))
            return false;
        double tx = 0, ty = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
        const COVRect frame = OVWindowFrame(window);
        if (frame.Empty())
            return false;
        sx = int(frame.x + at.x + tx);
        sy = int(frame.y + at.y + ty);
        return true;
    }
    // The pointer to a point of the screen; the events it made are handled.
    bool MoveTo(int x, int y)
    {
        if (!GtkTestXDo(m_xid, {"mousemove", std::to_string(x), std::to_string(y)}))
            return false;
        Pump();
        return true;
    }
    // Holds the pointer over (x, y) of the screen until done() does. Now and then the
    // toolkit's drag source passes on none of the last positions of a pointer that has
    // stopped (the drop side never hears of them, and a one-pixel move then reaches it at
    // once), so the pointer goes on moving between (x, y) and (x + 1, y) as a hand does;
    // false when done() never holds within the patience.
    bool HoverUntil(int x, int y, const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(GtkTestPatience);
        for (int step = 1; !done(); ++step)
            if (std::chrono::steady_clock::now() >= end || !MoveTo(x + step % 2, y))
                return done();
        return true;
    }
    bool Button(bool down)
    {
        if (!GtkTestXDo(m_xid, {down ? "mousedown" : "mouseup", "1"}))
            return false;
        Pump();
        return true;
    }
    // Presses the tab of window at index and moves the pointer past the drag threshold and
    // then 40 points above the bar, until the toolkit's drag runs.
    bool DragOut(GtkWindow* window, int64_t index)
    {
        const COVRect r = OVTabBarModel(OVTabBarOf(window)).RectOfTab(index);
        int x = 0, y = 0;
        if (!ScreenPointOfBar(window, r.x + r.width / 2, r.y + r.height / 2, x, y) || !MoveTo(x, y) || !Button(true))
            return false;
        for (int dy : {-3, -8, -20, -40, -50})
            if (!MoveTo(x, int(y - r.height / 2) + dy))
                return false;
        if (!SpinUntil([] { return OVDraggedTab() != 0; })) {
            ADD_FAILURE() << "no drag began";
            return false;
        }
        return true;
    }
    // A second window holding ids (moved out of the first), placed below the first with room
    // above each bar for a drag out; null on a failure.
    GtkWindow* WindowBelow(const std::vector<uint64_t>& ids)
    {
        GtkWindow* other = OVMoveDocumentToWindow(ids.front(), nullptr);
        if (!other)
            return nullptr;
        for (size_t i = 1; i < ids.size(); ++i)
            if (OVMoveDocumentToWindow(ids[i], other) != other)
                return nullptr;
        if (!SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }) ||
            !Place(m_window, {0, 120, 500, 250}) || !Place(other, {0, 480, 500, 250}) || !Settled() || !SettledOf(other))
            return nullptr;
        return other;
    }
    // The pointer (a tab being dragged) onto (x, y) of window's bar, held there until the bar's
    // insertion mark is mark.
    bool HoverBarUntilMark(GtkWindow* window, double x, double y, int64_t mark)
    {
        int sx = 0, sy = 0;
        if (!ScreenPointOfBar(window, x, y, sx, sy))
            return false;
        for (int dx : {-8, 0})
            if (!MoveTo(sx + dx, sy))
                return false;
        return HoverUntil(sx, sy, [&] { return OVTabBarDropMark(OVTabBarOf(window)) == mark; });
    }
    // Presses the tab at from and drags it along the bar to the middle of the tab at to in eight
    // steps; released there.
    bool DragAlongBar(int64_t from, int64_t to)
    {
        const COVRect first = Model().RectOfTab(from), last = Model().RectOfTab(to);
        int fx = 0, fy = 0, lx = 0, ly = 0;
        if (!ScreenPointOfBar(m_window, first.x + first.width / 2, first.y + first.height / 2, fx, fy) ||
            !ScreenPointOfBar(m_window, last.x + last.width / 2, last.y + last.height / 2, lx, ly) || !MoveTo(fx, fy) ||
            !Button(true))
            return false;
        for (int step = 1; step <= 8; ++step)
            if (!MoveTo(fx + (lx - fx) * step / 8, fy))
                return false;
        return Button(false);
    }
    // Places the window at frame (no window manager: it stays there).
    static bool Place(GtkWindow* window, const COVRect& frame)
    {
        if (!OVPlaceWindow(window, frame))
            return false;
        return SpinUntil([&] {
            const COVRect now = OVWindowFrame(window);
            return now.x == frame.x && now.y == frame.y;
        });
    }
};

TEST_F(TabBarWindowTest, OneDocumentShowsOneTabOnlyWhenDocumentsOpenAsTabs)
{
    struct CCase {
        const char* openIn;
        int height;
    } cases[] = {{"1", 27}, {"0", 0}, {"2", 27}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.openIn);
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", c.openIn}}));
        // Options reloaded: the bars check their state at once.
        g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Model().Shown(), c.height > 0);
        EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(Bar())), c.height);
        // A shown bar keeps its tab's drawing once drawn; a hidden one keeps none.
        if (c.height > 0)
            EXPECT_TRUE(SpinUntil([&] { return OVTabBarKeptDrawings(Bar()) == 1; }));
        else
            EXPECT_EQ(OVTabBarKeptDrawings(Bar()), 0u);
    }
}

// The bar draws its rows as pictures at the window's scale: when the toolkit tells it the
// scale changed (the window moved to another monitor) and nothing else changed, it is drawn
// again.
TEST_F(TabBarWindowTest, ANewScaleDrawsTheBarAgain)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    Open(Write("alpha.txt"));
    Open(Write("beta.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SpinUntil([&] { return OVTabBarKeptDrawings(Bar()) == 2; }));
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_window));
    int painted = 0;
    const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(m_window));
    EXPECT_TRUE(SpinUntil([&] { return painted >= 1; }));
    const uint64_t frames = OVTabBarDrawings(Bar()).m_frame;
    const uint64_t lookups = OVTabBarIconLookups(Bar());
    g_object_notify(G_OBJECT(Bar()), "scale-factor");
    EXPECT_TRUE(SpinUntil([&] { return OVTabBarDrawings(Bar()).m_frame > frames; })) << "the bar is drawn again";
    // Its icons were looked up again at the scale it has now: at least the one icon both text
    // files share.
    EXPECT_GE(OVTabBarIconLookups(Bar()), lookups + 1);
    // An unchanged frame looks nothing up.
    const uint64_t after = OVTabBarIconLookups(Bar()), drawn = OVTabBarDrawings(Bar()).m_frame;
    gtk_widget_queue_draw(GTK_WIDGET(Bar()));
    EXPECT_TRUE(SpinUntil([&] { return OVTabBarDrawings(Bar()).m_frame > drawn; }));
    EXPECT_EQ(OVTabBarIconLookups(Bar()), after);
    g_signal_handler_disconnect(clock, handler);
}

// After a new scale, and after a change inside the icon theme, the tabs' icons are looked up
// again: each icon once (three text files share theirs, an untitled document shows the
// application's), and no tab's file is asked for its icon again; a file opened later is asked
// once, and a tab's icon of a type not seen before is looked up once.
TEST_F(TabBarWindowTest, ANewScaleOrThemeLooksEachIconUpOnceAndAsksNoFileAgain)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t first = Open(Write("one.txt"));
    for (const char* name : {"two.txt", "three.txt"})
        Open(Write(name));
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    // The untitled document stays behind (an empty one in front gives way to the next file).
    ASSERT_TRUE(OVSelectDocument(first));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(OVDocumentsIn(m_window).size(), 4u);
    ASSERT_TRUE(SpinUntil([&] { return OVTabBarKeptDrawings(Bar()) == 4; }));
    OvTabBar* bar = Bar();
    const uint64_t queries = OVTabBarFileQueries(bar);
    EXPECT_GE(queries, 3u) << "each file was asked for its icon";
    // One frame drawn again with nothing changed, then with the icons forgotten.
    const auto drawnAgain = [&](const std::function<void()>& change) {
        const uint64_t frame = OVTabBarDrawings(bar).m_frame;
        change();
        gtk_widget_queue_draw(GTK_WIDGET(bar));
        return SpinUntil([&] { return OVTabBarDrawings(bar).m_frame > frame; });
    };
    struct CCase {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a new scale", [&] { g_object_notify(G_OBJECT(bar), "scale-factor"); }},
        {"a change inside the theme",
         [&] { g_signal_emit_by_name(gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(bar))), "changed"); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t lookups = OVTabBarIconLookups(bar);
        ASSERT_TRUE(drawnAgain(c.change));
        EXPECT_EQ(OVTabBarIconLookups(bar), lookups + 2) << "the text files' icon and the application's, once each";
        EXPECT_EQ(OVTabBarFileQueries(bar), queries) << "no file is asked again";
        const uint64_t after = OVTabBarIconLookups(bar);
        ASSERT_TRUE(drawnAgain([] {}));
        EXPECT_EQ(OVTabBarIconLookups(bar), after) << "an unchanged frame looks nothing up";
    }
    // A file of another type: asked once, its icon looked up once; a text file: asked, not looked up.
    const uint64_t lookups = OVTabBarIconLookups(bar);
    const uint64_t page = Open(Write("four.html"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SpinUntil([&] { return OVTabBarKeptDrawings(bar) == 5; }))
        << OVTabBarKeptDrawings(bar) << " drawings kept of " << OVDocumentsIn(m_window).size() << " tabs";
    EXPECT_EQ(OVTabBarFileQueries(bar), queries + 1);
    EXPECT_EQ(OVTabBarIconLookups(bar), lookups + 1);
    const uint64_t text = Open(Write("five.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SpinUntil([&] { return OVTabBarKeptDrawings(bar) == 6; }))
        << OVTabBarKeptDrawings(bar) << " drawings kept of " << OVDocumentsIn(m_window).size() << " tabs";
    EXPECT_EQ(OVTabBarFileQueries(bar), queries + 2);
    EXPECT_EQ(OVTabBarIconLookups(bar), lookups + 1);

    // A file without a name's type (its content tells it) deleted and written again as another
    // type: its tab's icon follows after the next refresh of the tabs (the icon a tab was last
    // drawn with is compared with the one of a tab of that type).
    const auto drawnIcon = [&](uint64_t id) -> GdkPaintable* {
        const auto& byTab = OVTabBarDrawings(bar).m_byTab;
        const auto found = byTab.find(id);
        return found == byTab.end() || found->second.paintables.empty() ? nullptr : found->second.paintables.front();
    };
    const std::string html = "<!DOCTYPE html>\n<html><body>six</body></html>\n";
    const std::string six = Write("six");
    const auto rewrite = [&](const std::string& content) {
        std::filesystem::remove(six);
        std::ofstream(six) << content;
    };
    // Missing when its tab is first drawn: the application's icon, then the page's once written.
    // Its file is moved off the path rather than deleted: the inode stays taken, so no file
    // written later gets it (a file with the inode of a deleted document's file is found as
    // that document when opened).
    uint64_t id = Open(six);
    std::filesystem::rename(six, six + ".moved");
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SpinUntil([&] { return drawnIcon(id) && drawnIcon(id) == drawnIcon(untitled); }))
        << "a missing file's tab shows the application's icon";
    rewrite(html);
    Open(Write("seven.txt"));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SpinUntil([&] { return drawnIcon(id) == drawnIcon(page); })) << "asked again: the page's icon";
    // Closed, written again as text and opened again: asked anew, not the icon it had.
    OVCloseDocument(id);
    ASSERT_TRUE(SpinUntil([&] { return Settled() && drawnIcon(id) == nullptr; }));
    rewrite("six\n");
    id = Open(six);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(SpinUntil([&] { return drawnIcon(id) && drawnIcon(id) == drawnIcon(text); })) << "the text's icon";
    EXPECT_NE(drawnIcon(page), drawnIcon(text));
    EXPECT_NE(drawnIcon(untitled), drawnIcon(text));
}

// The file of the icon the bar last drew for the tab of id ("" for none or one without a file).
std::string DrawnIconFile(OvTabBar* bar, uint64_t id)
{
    const auto& byTab = OVTabBarDrawings(bar).m_byTab;
    const auto found = byTab.find(id);
    if (found == byTab.end() || found->second.paintables.empty() ||
        !GTK_IS_ICON_PAINTABLE(found->second.paintables.front()))
        return "";
    GFile* file = gtk_icon_paintable_get_file(GTK_ICON_PAINTABLE(found->second.paintables.front()));
    if (!file)
        return "";
    char* path = g_file_get_path(file);
    std::string text = path ? path : "";
    g_free(path);
    g_object_unref(file);
    return text;
}

// Another icon theme chosen while the window shows (the user's appearance settings): the tabs'
// icons are looked up again in it and drawn, for a file's tab and for a document without a
// file (the application's icon); chosen back, the old theme's icons come back.
TEST_F(TabBarWindowTest, AnotherIconThemeDrawsTheTabIconsOfThatTheme)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t file = Open(Write("alpha.txt"));
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_TRUE(Settled());
    // A theme of its own: 16-pixel icons of a plain text file and of the application.
    const std::filesystem::path icons = GtkTestRoot() / ("icons" + std::to_string(m_serial));
    const std::filesystem::path apps = icons / "OvTabTestTheme" / "16x16" / "apps";
    std::filesystem::create_directories(apps);
    std::ofstream(icons / "OvTabTestTheme" / "index.theme")
        << "[Icon Theme]\nName=OvTabTestTheme\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n";
    {
        std::vector<guchar> pixels(16 * 16 * 4, 0xc0);
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
        GdkTexture* texture = gdk_memory_texture_new(16, 16, GDK_MEMORY_R8G8B8A8, bytes, 16 * 4);
        for (const char* name : {"org.orvane.Orvane", "text-plain", "text-x-generic"})
            ASSERT_TRUE(gdk_texture_save_to_png(texture, (apps / (std::string(name) + ".png")).c_str()));
        g_object_unref(texture);
        g_bytes_unref(bytes);
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    GtkSettings* settings = gtk_settings_get_for_display(display);
    gchar* was = nullptr;
    g_object_get(settings, "gtk-icon-theme-name", &was, nullptr);
    // The theme and its search path of before come back however the case ends: the name
    // follows the session's value again (not one set by the application), and this case's
    // folder leaves the display's one theme.
    struct CThemeBack {
        GtkSettings* settings;
        GtkIconTheme* theme;
        gchar* name;
        gchar** path;
        ~CThemeBack()
        {
            gtk_settings_reset_property(settings, "gtk-icon-theme-name");
            gtk_icon_theme_set_search_path(theme, path);
            g_strfreev(path);
            g_free(name);
        }
    } back{settings, theme, was, gtk_icon_theme_get_search_path(theme)};
    gtk_icon_theme_add_search_path(theme, icons.c_str());
    const std::string themeFolder = (icons / "OvTabTestTheme").string() + "/";
    const auto inTheme = [&](uint64_t id) { return DrawnIconFile(Bar(), id).rfind(themeFolder, 0) == 0; };
    ASSERT_TRUE(SpinUntil([&] { return !DrawnIconFile(Bar(), file).empty() && !DrawnIconFile(Bar(), untitled).empty(); }))
        << "the bar draws no icon file for its tabs: the test checks nothing";
    EXPECT_FALSE(inTheme(file));
    EXPECT_FALSE(inTheme(untitled));
    const std::string before = DrawnIconFile(Bar(), untitled);
    g_object_set(settings, "gtk-icon-theme-name", "OvTabTestTheme", nullptr);
    EXPECT_TRUE(SpinUntil([&] { return inTheme(file) && inTheme(untitled); }))
        << DrawnIconFile(Bar(), file) << " / " << DrawnIconFile(Bar(), untitled);
    EXPECT_EQ(DrawnIconFile(Bar(), untitled), themeFolder + "16x16/apps/org.orvane.Orvane.png");
    gtk_settings_reset_property(settings, "gtk-icon-theme-name");
    EXPECT_EQ(GtkTestStringProperty(settings, "gtk-icon-theme-name"), was ? was : "") << "the session's theme again";
    EXPECT_TRUE(SpinUntil([&] { return DrawnIconFile(Bar(), untitled) == before && !inTheme(file); }))
        << DrawnIconFile(Bar(), file) << " / " << DrawnIconFile(Bar(), untitled);
}

// When the bar's context changes (glyph positions no longer rounded to whole pixels), its
// titles measure anew and its tabs are laid out again in the new widths, as after a new font,
// with nothing else asking; and again when it changes back.
TEST_F(TabBarWindowTest, ANewContextLaysTheTabsOutAgain)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const char* const title = "a title long enough to widen its tab, with many glyphs of fractional widths.txt";
    Open(Write(title));
    ASSERT_TRUE(Settled());
    PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(Bar()));
    const auto measure = [&] {
        PangoFontDescription* font = ov::gtk::OVNewTabTitleFont(context);
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, title, -1);
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        g_object_unref(layout);
        pango_font_description_free(font);
        return width;
    };
    const bool rounded = pango_context_get_round_glyph_positions(context);
    const int measured = measure();
    const double before = Model().RectOfTab(0).width;
    pango_context_set_round_glyph_positions(context, !rounded);
    const int measuredNow = measure();
    ASSERT_NE(measuredNow, measured) << "the title measures as before: the test checks nothing";
    gtk_widget_queue_draw(GTK_WIDGET(Bar()));
    EXPECT_TRUE(SpinUntil([&] { return Model().RectOfTab(0).width == before + (measuredNow - measured); }))
        << "the tab is " << Model().RectOfTab(0).width << " wide, " << before << " before";
    pango_context_set_round_glyph_positions(context, rounded);
    gtk_widget_queue_draw(GTK_WIDGET(Bar()));
    EXPECT_TRUE(SpinUntil([&] { return Model().RectOfTab(0).width == before; }));
}

TEST_F(TabBarWindowTest, FilesShowTheirTabsInOrderAndAClickSelectsAndTheCloseButtonCloses)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("alpha.txt")), b = Open(Write("beta.txt")), c = Open(Write("gamma.txt"));
    ASSERT_EQ(OVDocumentWindow(c), m_window);
    ASSERT_TRUE(Settled());
    // The empty untitled document was replaced by the first file.
    ASSERT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    std::vector<std::string> titles;
    for (int64_t i = 0; i < 3; ++i)
        titles.push_back(Model().TitleOfTab(i));
    EXPECT_EQ(titles, (std::vector<std::string>{"alpha.txt", "beta.txt", "gamma.txt"}));
    EXPECT_EQ(Model().SelectedIndex(), 2);
    EXPECT_EQ(PageWidgetIn(GTK_WIDGET(m_window)), nullptr) << "no widget of the toolkit shows tabs of its own";

    // A click on the first tab selects it.
    const COVRect first = Model().RectOfTab(0);
    ASSERT_TRUE(ClickBar(first.x + 10, first.y + first.height / 2));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == a; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Model().SelectedIndex(), 0);

    // Its close button closes it; the tab goes.
    const COVRect close = Model().CloseRectOfTab(0);
    ASSERT_FALSE(close.Empty());
    ASSERT_TRUE(ClickBar(close.x + close.width / 2, close.y + close.height / 2));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(a) == nullptr; }));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Model().Tabs().size(), 2u);
    EXPECT_EQ(Model().TitleOfTab(0), "beta.txt");
    EXPECT_EQ(PageWidgetIn(GTK_WIDGET(m_window)), nullptr);

    // An edited document shows its mark.
    OVInsertString(OVDocumentPanes(b).front(), u"x", false, false);
    ASSERT_TRUE(SpinUntil([&] { return Model().TitleOfTab(0) == "beta.txt \u2022"; }));
}

TEST_F(TabBarWindowTest, WithFiveHundredDocumentsTheNextTabStaysInView)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    for (int i = 0; i < 499; ++i)
        OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_EQ(OVDocumentsIn(m_window).size(), 500u);
    for (const char* adjust : {"2", "0"}) {
        SCOPED_TRACE(adjust);
        OVSetOptionInt("AdjustTabWidth", std::stoi(adjust));
        g_signal_emit_by_name(OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
        const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
        ASSERT_TRUE(OVSelectDocument(ids[250]));
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(Model().Overflow());
        EXPECT_LE(Model().BarHeight(), gtk_widget_get_height(GTK_WIDGET(m_window)) / 2.0) << "at most half the window";
        ASSERT_TRUE(InView(250));
        for (int step = 1; step <= 3; ++step) {
            const int64_t next = 250 + step;
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
            ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[size_t(next)]; }));
            ASSERT_TRUE(Settled());
            EXPECT_EQ(Model().SelectedIndex(), next);
            EXPECT_TRUE(InView(next)) << next;
        }
    }
    OVRemoveOption("AdjustTabWidth");
}

// Tabs switched by keys faster than frames are painted (Ctrl+F6 held): the main loop never
// goes idle, here because work is always pending just above the idle priority. Every painted
// frame shows the selected tab of the window's current document, not the one of before.
TEST_F(TabBarWindowTest, TabsSwitchedFasterThanFramesShowTheSelectionInEveryFrame)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    for (int i = 0; i < 5; ++i)
        OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
    ASSERT_EQ(ids.size(), 6u);
    ASSERT_TRUE(OVSelectDocument(ids[0]));
    ASSERT_TRUE(Settled());
    struct CFrames {
        GtkWindow* window;
        OvTabBar* bar;
        int painted = 0, stale = 0;
        int paintedAtSwitch = 0;  // frames painted when the current page last changed
        uint64_t lastShown = 0;
    } frames{m_window, Bar()};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(m_window));
    ASSERT_NE(clock, nullptr);
    GObject* notifier = OVDocumentNotifier();
    // Removes the handlers and the busy source on every way out, a failed assertion too: the
    // handlers point at this frame's variables and the source would starve later tests' idles.
    struct CCleanup {
        GdkFrameClock* clock;
        GObject* notifier;
        gulong painted = 0, switched = 0;
        guint busy = 0;
        ~CCleanup()
        {
            if (busy)
                g_source_remove(busy);
            if (painted)
                g_signal_handler_disconnect(clock, painted);
            if (switched)
                g_signal_handler_disconnect(notifier, switched);
        }
    } cleanup{clock, notifier};
    cleanup.painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, CFrames* f) {
        const COVTabBar& model = OVTabBarModel(f->bar);
        const int64_t at = model.SelectedIndex();
        f->lastShown = at >= 0 && size_t(at) < model.Tabs().size() ? model.Tabs()[size_t(at)].id : 0;
        ++f->painted;
        f->stale += f->lastShown != OVCurrentDocumentIn(f->window);
    }), &frames);
    cleanup.switched = g_signal_connect(notifier, "OVPageSwitchedNotification",
                                        G_CALLBACK(+[](GObject*, gpointer, guint64, CFrames* f) {
                                            f->paintedAtSwitch = f->painted;
                                        }),
                                        &frames);
    // Work always pending above the idle priority while the keys come.
    cleanup.busy = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE - 1,
                                   [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    for (size_t next = 1; next < ids.size(); ++next) {
        SCOPED_TRACE(next);
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
        // A frame painted after the page changed, never one painted before the key came.
        ASSERT_TRUE(SpinUntil([&] {
            return OVCurrentDocumentIn(m_window) == ids[next] && frames.painted > frames.paintedAtSwitch;
        }));
        EXPECT_EQ(frames.lastShown, ids[next]) << "the frame after the switch shows the new tab selected";
    }
    // Several keys at once, switched before any frame can follow each.
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "--delay", "0", "ctrl+F6", "ctrl+F6", "ctrl+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[2] && frames.lastShown == ids[2]; }));
    EXPECT_GT(frames.painted, 0);
    EXPECT_EQ(frames.stale, 0) << "frames showing the tab selected before";
}

// A seeded run of the ways the current page changes, by real keys and clicks: Ctrl+F6, a
// click on a tab, the current tab's close button, Ctrl+N (the new page is added behind the
// current one first); at the end the order reversed. After every step only the
// current page's text view is mapped, and the focus is inside it.
TEST_F(TabBarWindowTest, OnlyTheCurrentPageIsShownAndHoldsTheFocus)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    std::mt19937 random(20261230);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(OpenNamedBy(random), 0u);
    ASSERT_TRUE(Settled());
    const auto shownRight = [&](std::string& why) {
        const uint64_t current = OVCurrentDocumentIn(m_window);
        GtkWidget* focus = gtk_window_get_focus(m_window);
        why.clear();
        for (const uint64_t id : OVDocumentsIn(m_window)) {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
            if (panes.empty()) {
                why = "no pane";
                return false;
            }
            GtkWidget* view = GTK_WIDGET(panes.front());
            if (bool(gtk_widget_get_mapped(view)) != (id == current)) {
                why = id == current ? "the current page's view is not mapped" : "a page behind is mapped";
                return false;
            }
            if (id == current && (!focus || (focus != view && !gtk_widget_is_ancestor(focus, view)))) {
                why = std::string("the focus is not in the current page's view but in a ") +
                      (focus ? G_OBJECT_TYPE_NAME(focus) : "(none)");
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step < 24; ++step) {
        const size_t tabs = OVDocumentsIn(m_window).size();
        const int kind = int(random() % 4);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " of " << tabs << " tabs");
        bool ran = false;
        ASSERT_TRUE(RealInputStep(kind, random, ran));
        if (!ran)
            continue;
        ASSERT_TRUE(Settled());
        std::string why;
        EXPECT_TRUE(SpinUntil([&] { return shownRight(why); })) << why;
    }
    // The tabs reordered (the road of the tab menu's arrange items, called here directly).
    std::vector<uint64_t> reversed = OVDocumentsIn(m_window);
    std::reverse(reversed.begin(), reversed.end());
    OVOrderDocumentsIn(m_window, reversed);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(OVDocumentsIn(m_window), reversed);
    std::string why;
    EXPECT_TRUE(SpinUntil([&] { return shownRight(why); })) << why;
}

// Forty files opened one after another with no frame between them: only the current page
// holds its widgets in the window, the panes of the others stand outside it. Pages never shown
// come to the front by a click on their tab and by Ctrl+F6 and take typed text; a page behind
// takes an edit through its pane while it stays behind, shows its edited mark and rings the
// display's bell; pages never shown are closed (a middle click on the tab, and an edited one
// asked to close without showing it, its question answered by a key) and one is
// moved to a window of its own; every edited document is saved. The files hold the texts, the
// tabs and windows show the right titles, and the current page alone stands in its window.
TEST_F(TabBarWindowTest, PagesNeverShownComeToTheFrontTakeTypingCloseMoveAndSave)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    std::vector<std::string> names;
    std::map<uint64_t, std::string> pathOf, textOf;
    for (int i = 0; i < 40; ++i) {
        names.push_back("unseen" + std::to_string(i) + ".txt");
        const std::string path = Write(names.back());
        const uint64_t id = Open(path);
        ASSERT_NE(id, 0u);
        pathOf[id] = path;
        textOf[id] = names.back();
    }
    const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
    ASSERT_EQ(ids.size(), 40u);
    const auto line0 = [](uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)); };
    // Only the current page's pane is in a window, and it is in this one.
    const auto onlyTheCurrentStands = [&](GtkWindow* window, std::string& why) {
        const uint64_t current = OVCurrentDocumentIn(window);
        for (const uint64_t id : OVDocumentsIn(window)) {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
            if (panes.empty()) {
                why = "a document without a pane";
                return false;
            }
            GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(panes.front()));
            if (id == current ? root != GTK_ROOT(window) : root != nullptr) {
                why = id == current ? "the current page's pane is not in its window" : "a page behind stands in a window";
                return false;
            }
        }
        return true;
    };
    std::string why;
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(onlyTheCurrentStands(m_window, why)) << why;

    // Pages never shown come to the front by real clicks and keys and take what is typed.
    struct CVisit {
        int64_t index;
        bool byKey;  // Ctrl+F6 from the tab before, else a click on the tab
    };
    const CVisit visits[] = {{0, false}, {1, true}, {20, false}, {21, true}, {38, false}};
    for (const CVisit& visit : visits) {
        const uint64_t id = ids[size_t(visit.index)];
        SCOPED_TRACE(names[size_t(visit.index)]);
        if (visit.byKey)
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
        else
            ASSERT_TRUE(ClickTab(visit.index, 1, ClickOffset()));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == id; }));
        ASSERT_TRUE(Settled());
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(text) && gtk_widget_has_focus(text); }));
        const std::string typed = "T" + std::to_string(visit.index) + " ";
        ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "--delay", "20", typed}));
        textOf[id] = typed + textOf[id];
        ASSERT_TRUE(SpinUntil([&] { return line0(id) == textOf[id]; })) << line0(id);
        // The edited mark widens the tab: the next click waits for the bar laid out anew.
        ASSERT_TRUE(SpinUntil([&] {
            return Model().TitleOfTab(visit.index) == OVTabTitle(names[size_t(visit.index)], true) && Settled();
        })) << Model().TitleOfTab(visit.index);
        EXPECT_TRUE(onlyTheCurrentStands(m_window, why)) << why;
    }
    const uint64_t front = OVCurrentDocumentIn(m_window);

    // A page behind takes an edit through its pane and stays behind; its tab shows the mark.
    const uint64_t behind = ids[5];
    ASSERT_TRUE(OVInsertText(OVDocumentPanes(behind).front(), u"P "));
    textOf[behind] = "P " + textOf[behind];
    EXPECT_EQ(line0(behind), textOf[behind]);
    EXPECT_TRUE(SpinUntil([&] {
        return Settled() && Model().TitleOfTab(5) == OVTabTitle(names[5], true);
    })) << Model().TitleOfTab(5);
    EXPECT_EQ(OVCurrentDocumentIn(m_window), front);
    EXPECT_TRUE(onlyTheCurrentStands(m_window, why)) << why;
    // A refusal on the page behind rings the display's bell, its pane being out of the window.
    EXPECT_FALSE(OVBellRingsOnWidget(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(behind).front()))));
    EXPECT_TRUE(OVBellRingsOnWidget(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(front).front()))));

    // Pages never shown close: one by a middle click on its tab, one edited and asked to close
    // unseen, its question answered Don't Save by its key while the page stays behind.
    const uint64_t clicked = ids[30], asked = ids[10];
    ASSERT_TRUE(ClickTab(30, 2, ClickOffset()));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(clicked) == nullptr; }));
    ASSERT_TRUE(OVInsertText(OVDocumentPanes(asked).front(), u"Q "));
    ASSERT_TRUE(Settled());
    const uint64_t current = OVCurrentDocumentIn(m_window);  // the tab command showed its tab
    ASSERT_NE(current, asked);
    bool closed = false;
    OVCloseDocuments({asked}, [&](bool all) { closed = all; });
    GtkWidget* question = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (question = OVOpenQuestion()) && gtk_widget_get_mapped(question); }))
        << "the edited document asks first";
    EXPECT_EQ(OVCurrentDocumentIn(m_window), current) << "the page asked about stays behind";
    const std::string questionXid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(question))));
    ASSERT_TRUE(GtkTestXDo(questionXid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "d"}));
    ASSERT_TRUE(SpinUntil([&] { return closed && OVDocumentOf(asked) == nullptr; }));
    ASSERT_TRUE(Settled());
    {
        std::ifstream file(pathOf[asked]);
        std::string first;
        std::getline(file, first);
        EXPECT_EQ(first, names[10]) << "not saved";
    }
    EXPECT_EQ(OVCurrentDocumentIn(m_window), current);
    textOf.erase(clicked);
    textOf.erase(asked);

    // A page never shown goes to a window of its own, where it is shown.
    const uint64_t moved = ids[25];
    GtkWindow* other = OVMoveDocumentToWindow(moved, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }));
    EXPECT_EQ(OVDocumentsIn(other), std::vector<uint64_t>{moved});
    EXPECT_TRUE(onlyTheCurrentStands(other, why)) << why;
    ASSERT_TRUE(OVInsertText(OVDocumentPanes(moved).front(), u"M "));
    textOf[moved] = "M " + textOf[moved];
    if (!OVSelectDocument(front) || !SpinUntil([&] { return OVCurrentDocumentIn(m_window) == front; }))
        FAIL() << "the first window's page did not come back";
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(onlyTheCurrentStands(m_window, why)) << why;
    EXPECT_EQ(OVDocumentsIn(m_window).size(), 37u);

    // Every edited document is saved (the pages behind as they are, without being shown).
    std::vector<uint64_t> all;
    for (const auto& [id, text] : textOf)
        all.push_back(id);
    bool saved = false, done = false;
    OVSaveBeforeClose(all, [&](bool ok) {
        saved = ok;
        done = true;
    });
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    ASSERT_TRUE(saved);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(OVCurrentDocumentIn(m_window), front);
    for (const auto& [id, text] : textOf) {
        SCOPED_TRACE(pathOf[id]);
        std::ifstream file(pathOf[id]);
        std::string first;
        std::getline(file, first);
        EXPECT_EQ(first, text);
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    }
    std::vector<std::string> titles;
    for (const uint64_t id : OVDocumentsIn(m_window))
        titles.push_back(OVTabTitle(OVDocumentOf(id)->DisplayName(), false));
    EXPECT_TRUE(SpinUntil([&] { return Titles() == titles; })) << testing::PrintToString(Titles());
    EXPECT_STREQ(gtk_window_get_title(m_window), (OVDocumentOf(front)->DisplayName() + " \u2014 Orvane").c_str());
    EXPECT_STREQ(gtk_window_get_title(other), "unseen25.txt \u2014 Orvane");
    EXPECT_TRUE(onlyTheCurrentStands(m_window, why)) << why;
}

TEST_F(TabBarWindowTest, TheTabMenuClosesOthersAndArrangesByName)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    for (const char* name : {"file10.txt", "file2.txt", "file1.txt"})
        Open(Write(name));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Titles(), (std::vector<std::string>{"file10.txt", "file2.txt", "file1.txt"}));
    ASSERT_TRUE(RunFromTabMenu(1, {"Arrange by Name"}));
    ASSERT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"file1.txt", "file2.txt", "file10.txt"}; }))
        << "file2 before file10";
    EXPECT_EQ(Model().TitleOfTab(Model().SelectedIndex()), "file2.txt") << "the tab clicked stays selected";
    ASSERT_TRUE(RunFromTabMenu(1, {"Close Other Tabs"}));
    ASSERT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"file2.txt"}; }));
}

// After the tabs were arranged, the next tab and the tab shown after a close follow the bar's
// order, not the order the documents were opened in.
TEST_F(TabBarWindowTest, AfterArrangingTheNextTabAndTheTabAfterACloseFollowTheBar)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    for (const char* name : {"file10.txt", "file2.txt", "file1.txt"})
        Open(Write(name));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunFromTabMenu(1, {"Arrange by Name"}));
    ASSERT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"file1.txt", "file2.txt", "file10.txt"}; }));
    const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
    ASSERT_EQ(ids.size(), 3u);
    ASSERT_EQ(OVCurrentDocumentIn(m_window), ids[1]) << "file2's tab was clicked";
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[2]; })) << "file10 follows file2 in the bar";
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[0]; })) << "after the last tab the first";
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == ids[1]; }));
    OVCloseDocument(ids[1]);
    ASSERT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"file1.txt", "file10.txt"}; }));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), ids[2]) << "the tab after the closed one is shown";
    EXPECT_EQ(Model().TitleOfTab(Model().SelectedIndex()), "file10.txt");
    OVCloseDocument(ids[2]);
    ASSERT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"file1.txt"}; }));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), ids[0]) << "the last tab gives way to the one before it";
}

// The side items of the tab menu act as far as tabs lie on their side: on the first tab
// nothing closes or moves to the left, on the last nothing to the right, in the commands'
// states and in the menu's own items alike.
TEST_F(TabBarWindowTest, TheTabMenusSideItemsAreEnabledWhereTabsLieOnTheirSide)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Open(Write(name));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Model().Tabs().size(), 3u);
    struct CItem {
        const char* id;
        const char* label;
        bool enabled[3];  // on the first, middle and last tab
    } const items[] = {
        {"ID_GROUP_CLOSE_LEFT", "Close Tabs to the Left", {false, true, true}},
        {"ID_GROUP_CLOSE_RIGHT", "Close Tabs to the Right", {true, true, false}},
        {"ID_WINDOW_MOVE_PREV", "Move Tab Left", {false, true, true}},
        {"ID_WINDOW_MOVE_NEXT", "Move Tab Right", {true, true, false}},
    };
    for (int64_t index = 0; index < 3; ++index) {
        SCOPED_TRACE("tab " + std::to_string(index));
        // The menu opened on a tab acts on that tab while it is open.
        ASSERT_TRUE(ClickTab(index, 3));
        GtkWidget* menu = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(Bar()))) != nullptr; }));
        for (const CItem& item : items)
            EXPECT_EQ(OVCommandEnabled(GTK_APPLICATION(m_app), item.id), item.enabled[index]) << item.id;
        for (const CItem& item : items) {
            GtkWidget* label = nullptr;
            ASSERT_TRUE(SpinUntil([&] { return (label = GtkTestLabelShowing(menu, item.label)) != nullptr; }))
                << item.label;
            EXPECT_EQ(gtk_widget_is_sensitive(label) != FALSE, item.enabled[index]) << item.label;
        }
        // The menu closes by an item that changes nothing here (the tabs are in name order).
        GtkWidget* arrange = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (arrange = GtkTestLabelShowing(menu, "Arrange by Name")) != nullptr; }));
        ASSERT_TRUE(ClickWidget(arrange));
        ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GTK_WIDGET(Bar())) == nullptr; }));
        ASSERT_TRUE(Settled());
    }
    EXPECT_EQ(Model().Tabs().size(), 3u) << "looking closes nothing";
}

TEST_F(TabBarWindowTest, AMiddleClickClosesATabAfterItsQuestionAndADoubleClickOffTheTabsMakesADocument)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("one.txt"));
    const uint64_t b = Open(Write("two.txt"));
    ASSERT_TRUE(Settled());
    OVInsertString(OVDocumentPanes(a).front(), u"x", false, false);
    ASSERT_TRUE(SpinUntil([&] { return Model().TitleOfTab(0) == "one.txt \u2022"; }));
    ASSERT_TRUE(ClickTab(0, 2));
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the edited document asks first";
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_REJECT);  // don't save
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(a) == nullptr; }));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Titles(), (std::vector<std::string>{"two.txt"}));
    // A double click on the empty part of the bar makes a new document there.
    const size_t before = OVOpenDocuments().size();
    ASSERT_TRUE(ClickBar(Model().Width() - 60, 12, 1, 2));
    ASSERT_TRUE(SpinUntil([&] { return OVOpenDocuments().size() == before + 1; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Model().Tabs().size(), 2u);
    EXPECT_NE(OVDocumentOf(b), nullptr);
}

TEST_F(TabBarWindowTest, WithAutoArrangeAnOpenedFileTakesItsPlaceByName)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    Open(Write("b.txt"));
    Open(Write("d.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunFromTabMenu(0, {"Arrange Automatically"}));
    Open(Write("c.txt"));
    Open(Write("a.txt"));
    EXPECT_TRUE(SpinUntil([&] { return Settled() && Titles() == std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}; }));
    ASSERT_TRUE(RunFromTabMenu(0, {"Arrange Automatically"}));  // off again for the cases that follow
}

TEST_F(TabBarWindowTest, ThePointerOverATabShowsItsPath)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const std::string path = Write("tipped.txt");
    Open(path);
    Open(Write("other.txt"));
    ASSERT_TRUE(Settled());
    const COVRect r = Model().RectOfTab(0);
    graphene_point_t at;
    const graphene_point_t point = GRAPHENE_POINT_INIT(float(r.x + 20), float(r.y + r.height / 2));
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(Bar()), GTK_WIDGET(m_window), &point, &at));
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(m_window), &sx, &sy);
    // Moved onto the tab in two steps, so that the toolkit sees the pointer move over it.
    for (int dx : {-4, 0})
        ASSERT_TRUE(GtkTestXDo(m_xid, {"mousemove", "--window", "WID", std::to_string(int(at.x + sx) + dx),
                                       std::to_string(int(at.y + sy))}));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(GTK_WIDGET(m_window), path) != nullptr; }))
        << "the tool tip shows the path";
}

TEST_F(TabBarWindowTest, OpenTerminalStartsTheTerminalInTheFilesFolderWithoutAShell)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    // A terminal that writes down where it was started, first on the search path.
    const std::filesystem::path bin = GtkTestRoot() / ("bin" + std::to_string(m_serial));
    std::filesystem::create_directories(bin);
    const std::filesystem::path record = GtkTestRoot() / ("terminal" + std::to_string(m_serial) + ".txt");
    std::ofstream(bin / "x-terminal-emulator") << "#!/bin/sh\npwd > '" << record.string() << "'\necho \"$#\" >> '"
                                                << record.string() << "'\n";
    std::filesystem::permissions(bin / "x-terminal-emulator", std::filesystem::perms::owner_all);
    // The search path comes back however the case ends (a failed assertion returns early).
    struct CRestorePath {
        std::string path = g_getenv("PATH") ? g_getenv("PATH") : "";
        ~CRestorePath() { g_setenv("PATH", path.c_str(), TRUE); }
    } const restore;
    g_setenv("PATH", (bin.string() + ":" + restore.path).c_str(), TRUE);
    const std::filesystem::path folder = GtkTestRoot() / ("tabs" + std::to_string(m_serial)) / "-x; rm y";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "n.txt") << "n\n";
    Open((folder / "n.txt").string());
    Open(Write("other.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunFromTabMenu(0, {"Open Terminal"}));
    ASSERT_TRUE(SpinUntil([&] {
        std::ifstream in(record);
        std::string line;
        return std::getline(in, line) && std::getline(in, line);
    }));
    std::ifstream in(record);
    std::string where, count;
    std::getline(in, where);
    std::getline(in, count);
    EXPECT_EQ(where, folder.string()) << "the folder as it is";
    EXPECT_EQ(count, "0") << "no arguments";
}

TEST_F(TabBarWindowTest, ShowInFileManagerCallsTheFileManagersServiceWithTheFilesURI)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    // A file manager of the test's own on the run's private session bus, noting what it is asked.
    struct CFileManager {
        std::vector<std::string> shown;
        guint owner = 0, object = 0;
        GDBusNodeInfo* node = nullptr;
    } manager;
    GError* error = nullptr;
    manager.node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        &error);
    ASSERT_NE(manager.node, nullptr) << (error ? error->message : "");
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << (error ? error->message : "");
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
            auto* m = static_cast<CFileManager*>(data);
            if (g_strcmp0(method, "ShowItems") == 0) {
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri))
                    m->shown.emplace_back(uri);
                g_variant_iter_free(uris);
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    manager.object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", manager.node->interfaces[0],
                                                       &vtable, &manager, nullptr, &error);
    ASSERT_NE(manager.object, 0u) << (error ? error->message : "");
    bool named = false;
    manager.owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) { *static_cast<bool*>(data) = true; }, nullptr, &named,
        nullptr);
    ASSERT_TRUE(SpinUntil([&] { return named; }));

    const std::filesystem::path folder = GtkTestRoot() / ("tabs" + std::to_string(m_serial)) / "-x; rm y";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "it's a file.txt";
    std::ofstream(file) << "n\n";
    Open(file.string());
    Open(Write("other.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(RunFromTabMenu(0, {"Show in File Manager"}));
    EXPECT_TRUE(SpinUntil([&] { return !manager.shown.empty(); }));
    GFile* expected = g_file_new_for_path(file.c_str());
    gchar* uri = g_file_get_uri(expected);
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri}) << "the file's URI, once";
    g_free(uri);
    g_object_unref(expected);
    g_bus_unown_name(manager.owner);
    g_dbus_connection_unregister_object(bus, manager.object);
    g_dbus_node_info_unref(manager.node);
    g_object_unref(bus);
}

TEST_F(TabBarTwoWindowsTest, ACommandOnATabOfAnotherWindowActsOnThatWindowNotTheActiveOne)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("front-a.txt")), c = Open(Write("front-c.txt"));
    const uint64_t b = Open(Write("back-b.txt")), d = Open(Write("back-d.txt")), e = Open(Write("back-e.txt"));
    GtkWindow* other = SecondWindowBehindTheFocus({b, d, e});
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, c}));
    ASSERT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{b, d, e}));
    ASSERT_TRUE(gtk_window_is_active(m_window));

    // A middle click on the other window's first tab closes that tab, not the active window's.
    const COVRect first = OVTabBarModel(OVTabBarOf(other)).RectOfTab(0);
    ASSERT_TRUE(ClickBarOf(other, first.x + 12, first.y + first.height / 2, 2));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(b) == nullptr; }));
    for (uint64_t open : {a, c, d, e})
        EXPECT_NE(OVDocumentOf(open), nullptr) << open;
    ASSERT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, c}));

}

TEST_F(TabBarWindowTest, AMiddleDoubleClickAsksOnceAndCloses)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("twice.txt"));
    const uint64_t b = Open(Write("stays.txt"));
    ASSERT_TRUE(Settled());
    OVInsertString(OVDocumentPanes(a).front(), u"x", false, false);
    ASSERT_TRUE(SpinUntil([&] { return Model().TitleOfTab(0) == "twice.txt \u2022"; }));
    // The presses the window sees, counted before the bar handles them.
    int middlePresses = 0;
    GtkEventController* counter = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
    g_signal_connect(counter, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, int* presses) {
        if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS && gdk_button_event_get_button(event) == 2)
            ++*presses;
        return FALSE;
    }), &middlePresses);
    gtk_widget_add_controller(GTK_WIDGET(m_window), counter);
    const COVRect r = Model().RectOfTab(0);
    ASSERT_TRUE(ClickBar(r.x + 12, r.y + r.height / 2, 2, 2));
    ASSERT_TRUE(SpinUntil([&] { return middlePresses == 2 && OVOpenQuestion() != nullptr; }));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_REJECT);  // don't save
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(a) == nullptr; }));
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(OVOpenQuestion(), nullptr) << "one question for one close";
    EXPECT_NE(OVDocumentOf(b), nullptr) << "the other tab stays";
    gtk_widget_remove_controller(GTK_WIDGET(m_window), counter);
}

// Presses of the bar that the toolkit counts as one click sequence (a second click within the
// double-click time and distance of the first, as a user closing tab after tab where the next
// tab's button comes under the pointer): each press on a close button, the current tab's, a tab
// behind's or the right-hand one, closes the tab whose button it is, and each middle press on a
// tab closes that tab (not the double click's command, which gave a tab a window of its own);
// a second press on the button of a tab whose close is still asking does nothing more (one
// question for one close; the middle double click on one tab: AMiddleDoubleClickAsksOnceAndCloses).
// A later middle press off the tabs (where the rightmost tab closed) closes nothing; the edited
// tab waits for its answer in its window; a double click on a tab's title still runs the tab's
// double-click command. A close button's press held past the double-click time closes on its
// release.
TEST_F(TabBarWindowTest, EveryPressOfAClickSequenceOnACloseButtonOrAMiddlePressOnATabClosesThatTab)
{
    struct CRow {
        const char* name;
        const char* closeButton;  // "TabCloseBtn"
        int button;               // 1 a close button, 2 a middle press on a tab behind
        bool behind;              // a tab behind the current one (its own close button with "3")
        bool right;               // the right-hand close button (with "1")
    };
    const CRow rows[] = {
        {"the current tab's button", "2", 1, false, false},
        {"the buttons of tabs behind", "3", 1, true, false},
        {"the right-hand button", "1", 1, false, true},
        {"middle presses on tabs behind", "2", 2, true, false},
    };
    int made = 0;
    // Four files more as tabs of the window with closeButton as "TabCloseBtn", the bar laid out
    // with it; one page is left of the ones before (the window with it).
    const auto openFour = [&](const char* closeButton) {
        const std::vector<uint64_t> before = OVDocumentsIn(m_window);
        for (size_t i = 1; i < before.size(); ++i)
            OVCloseDocument(before[i]);
        std::vector<uint64_t> ids;
        if (!OVSetArgumentDomain({{"OVOpenIn", "1"}, {"TabCloseBtn", closeButton}}))
            return ids;
        OVTabBarsNeedRefresh();
        for (int i = 0; i < 4; ++i)
            ids.push_back(Open(Write("seq" + std::to_string(made++) + ".txt")));
        // A row that failed may have left another window active (a double click's command
        // makes a window of a tab): the files come to the case's window, which takes the keys.
        for (const uint64_t id : ids)
            if (OVDocumentOf(id) && OVDocumentWindow(id) != m_window)
                OVMoveDocumentToWindow(id, m_window);
        if (!gtk_window_is_active(m_window))
            GtkTestFocusWindow(m_window);
        const bool in = SpinUntil([&] {
            const std::vector<uint64_t> now = OVDocumentsIn(m_window);
            return Model().Options().closeButton == std::stoi(closeButton) &&
                   std::all_of(ids.begin(), ids.end(), [&](uint64_t id) { return std::find(now.begin(), now.end(), id) != now.end(); });
        });
        if (!in || !Settled()) {
            std::string where;
            for (const uint64_t id : ids)
                where += " " + std::to_string(id) + (OVDocumentWindow(id) == m_window ? " here" : OVDocumentOf(id) ? " elsewhere" : " gone");
            ADD_FAILURE() << "the four files are not tabs of the window laid out with \"TabCloseBtn\" " << closeButton
                          << " (it shows " << Model().Options().closeButton << "):" << where;
            ids.clear();
        }
        return ids;
    };
    const auto pressInTurn = [&](const CRow& row) {
        SCOPED_TRACE(row.name);
        const std::vector<uint64_t> ids = openFour(row.closeButton);
        ASSERT_EQ(ids.size(), 4u);
        // The first of them current: each close of the current one brings the next into its place.
        ASSERT_TRUE(OVSelectDocument(ids.front()));
        ASSERT_TRUE(Settled());
        const CDoubleClickGuard sequence(60000, 10000);
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE("press " + std::to_string(step + 1));
            const std::vector<uint64_t> now = OVDocumentsIn(m_window);
            const size_t open = OVOpenDocuments().size();
            const int64_t at = Model().SelectedIndex();
            ASSERT_GE(at, 0);
            // A tab behind: the one after the current tab, else the one before it.
            const int64_t target = row.behind ? (size_t(at + 1) < now.size() ? at + 1 : at - 1) : at;
            const uint64_t closed = now[size_t(target)];
            if (row.button == 2) {
                ASSERT_TRUE(ClickTab(target, 2));
            } else {
                const COVRect close = row.right ? Model().RightCloseRect() : Model().CloseRectOfTab(target);
                ASSERT_FALSE(close.Empty());
                ASSERT_TRUE(ClickBar(close.x + close.width / 2, close.y + close.height / 2));
            }
            ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(closed) == nullptr; })) << "the press closed nothing";
            ASSERT_TRUE(Settled());
            EXPECT_EQ(OVDocumentsIn(m_window).size(), now.size() - 1) << "one tab closed, nothing made";
            EXPECT_EQ(OVOpenDocuments().size(), open - 1) << "one document closed, nothing made";
        }
    };
    for (const CRow& row : rows)
        pressInTurn(row);
    // A middle press of the sequence on the empty bar, where the rightmost tab was until the
    // press before closed it, closes nothing: the selected tab, which nobody pointed at, stays.
    const auto middleOffTheTabs = [&] {
        SCOPED_TRACE("a middle press on the empty bar after the rightmost tab closed");
        const std::vector<uint64_t> ids = openFour("2");
        ASSERT_EQ(ids.size(), 4u);
        ASSERT_TRUE(OVSelectDocument(ids.front()));
        ASSERT_TRUE(Settled());
        const std::vector<uint64_t> before = OVDocumentsIn(m_window);
        const COVRect r = Model().RectOfTab(int64_t(before.size()) - 1);
        const double x = r.x + r.width / 2, y = r.y + r.height / 2;
        const CDoubleClickGuard sequence(60000, 10000);
        ASSERT_TRUE(ClickBar(x, y, 2));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(before.back()) == nullptr; })) << "the rightmost tab closed";
        ASSERT_TRUE(Settled());
        ASSERT_EQ(Model().IndexAtPoint(x, y), -1) << "the rightmost tab's place is the empty bar";
        const uint64_t selected = OVCurrentDocumentIn(m_window);
        ASSERT_TRUE(ClickBar(x, y, 2));
        PumpX();
        ASSERT_TRUE(Settled());
        EXPECT_EQ(OVDocumentsIn(m_window), std::vector<uint64_t>(before.begin(), before.end() - 1))
            << "the press off the tabs closed nothing";
        EXPECT_EQ(OVCurrentDocumentIn(m_window), selected);
    };
    middleOffTheTabs();
    // The close button of an edited tab pressed twice at once: one question, one close.
    const auto twiceOnOne = [&] {
        SCOPED_TRACE("twice on one edited tab's button");
        const std::vector<uint64_t> ids = openFour("2");
        ASSERT_EQ(ids.size(), 4u);
        const uint64_t edited = OVCurrentDocumentIn(m_window);
        const size_t tabs = OVDocumentsIn(m_window).size(), windows = OVDocumentWindows().size();
        OVInsertString(OVDocumentPanes(edited).front(), u"x", false, false);
        ASSERT_TRUE(SpinUntil([&] { return Model().TitleOfTab(Model().SelectedIndex()).find("\u2022") != std::string::npos; }));
        ASSERT_TRUE(Settled());
        const CDoubleClickGuard sequence(60000, 10000);
        const COVRect close = Model().CloseRectOfTab(Model().SelectedIndex());
        ASSERT_FALSE(close.Empty());
        ASSERT_TRUE(ClickBar(close.x + close.width / 2, close.y + close.height / 2, 1, 2));
        ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the edited document asks first";
        // Both presses handled, and what they left for idle time run: the edited tab waits for
        // its answer where it was (the second press gave it no window of its own).
        PumpX();
        GtkWidget* const question = OVOpenQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(OVDocumentWindow(edited), m_window) << "the edited tab stays in its window until its answer";
        EXPECT_EQ(OVDocumentWindows().size(), windows) << "no window made";
        gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);  // don't save
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(edited) == nullptr; }));
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        EXPECT_EQ(OVOpenQuestion(), nullptr) << "one question for one close";
        ASSERT_TRUE(Settled());
        EXPECT_EQ(OVDocumentsIn(m_window).size(), tabs - 1) << "the tab that came under the pointer stays";
        EXPECT_EQ(OVDocumentWindows().size(), windows) << "no window made";
    };
    twiceOnOne();
    // A double click on a tab's title (not its close button) still runs the tab's double-click
    // command: by default that tab goes to a window of its own.
    const auto doubleOnTitle = [&] {
        SCOPED_TRACE("a double click on a tab's title");
        const std::vector<uint64_t> ids = openFour("2");
        ASSERT_EQ(ids.size(), 4u);
        ASSERT_TRUE(OVSelectDocument(ids.front()));
        ASSERT_TRUE(Settled());
        const std::vector<uint64_t> before = OVDocumentsIn(m_window);
        const size_t windows = OVDocumentWindows().size();
        const auto at = std::find(before.begin(), before.end(), ids[1]);
        ASSERT_NE(at, before.end());
        const COVRect r = Model().RectOfTab(at - before.begin());
        const CDoubleClickGuard sequence(60000, 10000);
        ASSERT_TRUE(ClickBar(r.x + 12, r.y + r.height / 2, 1, 2));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(ids[1]) && OVDocumentWindow(ids[1]) != m_window; }))
            << "the double-clicked tab got no window of its own";
        EXPECT_EQ(OVDocumentWindows().size(), windows + 1);
        EXPECT_EQ(OVDocumentsIn(OVDocumentWindow(ids[1])), std::vector<uint64_t>{ids[1]});
        EXPECT_EQ(OVDocumentsIn(m_window).size(), before.size() - 1) << "the other tabs stay";
    };
    doubleOnTitle();
    // A press held on the current tab's button until its click's time ran out closes on the
    // release; the toolkit's own end of that time is awaited (a click gesture of the case's).
    const auto heldPast = [&] {
        SCOPED_TRACE("held past the click's time");
        const std::vector<uint64_t> ids = openFour("2");
        ASSERT_EQ(ids.size(), 4u);
        const CDoubleClickGuard quick(1, 5);
        GtkGesture* probe = gtk_gesture_click_new();
        gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(probe), 0);
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(probe), GTK_PHASE_CAPTURE);
        int stops = 0;
        g_signal_connect_swapped(probe, "stopped", G_CALLBACK(+[](int* count) { ++*count; }), &stops);
        gtk_widget_add_controller(GTK_WIDGET(Bar()), GTK_EVENT_CONTROLLER(probe));
        const uint64_t held = OVCurrentDocumentIn(m_window);
        const COVRect close = Model().CloseRectOfTab(Model().SelectedIndex());
        graphene_point_t at{};
        const graphene_point_t middle =
            GRAPHENE_POINT_INIT(float(close.x + close.width / 2), float(close.y + close.height / 2));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(m_window), &sx, &sy);
        const bool placed = !close.Empty() && gtk_widget_compute_point(GTK_WIDGET(Bar()), GTK_WIDGET(m_window), &middle, &at);
        const bool down = placed && GtkTestXDo(m_xid, {"mousemove", "--window", "WID", std::to_string(int(at.x + sx)),
                                                       std::to_string(int(at.y + sy)), "mousedown", "1"});
        const bool ran = down && SpinUntil([&] { return stops > 0; });
        const bool up = GtkTestXDo(m_xid, {"mouseup", "1"});
        gtk_widget_remove_controller(GTK_WIDGET(Bar()), GTK_EVENT_CONTROLLER(probe));
        ASSERT_TRUE(placed && down && up);
        ASSERT_TRUE(ran) << "the click's time never ran out";
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(held) == nullptr; })) << "the release closed nothing";
    };
    heldPast();
}

TEST_F(TabBarTwoWindowsTest, OnlyTheDocumentsOwnBarRefreshesAndOnlyWhenItsTabChanges)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("typed.txt")), c = Open(Write("near.txt"));
    const uint64_t b = Open(Write("far.txt")), d = Open(Write("far2.txt"));
    GtkWindow* other = OVMoveDocumentToWindow(b, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_window);
    ASSERT_EQ(OVMoveDocumentToWindow(d, other), other);
    ASSERT_TRUE(SettledOf(other));
    ASSERT_TRUE(OVSelectDocument(a));
    ASSERT_TRUE(Settled());
    OvEditorView* pane = OVDocumentPanes(a).front();
    const uint64_t mine = OVTabBarRefreshRequests(Bar()), theirs = OVTabBarRefreshRequests(OVTabBarOf(other));
    // Caret moves change no tab.
    for (int64_t column : {1, 2, 0, 3})
        OVSetCaretLogical(pane, column, 0, false);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(OVTabBarRefreshRequests(Bar()), mine) << "a caret move refreshes no bar";
    // The first keystroke marks the tab edited: its own bar refreshes; more typing changes nothing.
    OVInsertString(pane, u"x", false, false);
    ASSERT_TRUE(SpinUntil([&] { return Model().TitleOfTab(0) == "typed.txt \u2022"; }));
    const uint64_t edited = OVTabBarRefreshRequests(Bar());
    EXPECT_GT(edited, mine);
    for (const char16_t* typed : {u"y", u"z", u"w"})
        OVInsertString(pane, typed, false, false);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(OVTabBarRefreshRequests(Bar()), edited) << "typing into an edited document refreshes no bar";
    EXPECT_EQ(OVTabBarRefreshRequests(OVTabBarOf(other)), theirs) << "another window's bar never refreshes";
    EXPECT_NE(OVDocumentOf(c), nullptr);
}

// The box that shows the current page's content: the last child of the window's content,
// below the tab bar.
GtkWidget* ShownBoxIn(GtkWindow* window)
{
    GtkWidget* content = gtk_window_get_child(window);
    return content ? gtk_widget_get_last_child(content) : nullptr;
}

// The widgets of widget's tree outside box, not counting popovers and other surfaces of their
// own (menus, tool tips).
int WidgetsOutside(GtkWidget* widget, GtkWidget* box, bool top = true)
{
    if (widget == box || (!top && GTK_IS_NATIVE(widget)))
        return 0;
    int count = 1;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        count += WidgetsOutside(child, box, false);
    return count;
}

// The shown box's own frame around the content, each way (-1 before it was first measured),
// and the widgets of the window outside it (-1 before they were first counted).
struct CShownBoxFrame {
    int frame[2] = {-1, -1};
    int outside = -1;
};

// What a switch of pages must keep, in one window: no widget of the toolkit holds its pages,
// and the widgets outside the box that shows the current page are as many whatever the pages
// (none of them is a page's); the current page's parts (its content, side docks, panes and foot)
// are that box's children in their order, the content the only one shown and the only one in
// the window; the box asks for exactly the size of those parts laid out (minimum and natural,
// both ways) plus its frame, the same frame every time.
bool PagesMeasureAsTheCurrentOne(GtkWindow* window, std::string& why, CShownBoxFrame& frame)
{
    why.clear();
    GtkWidget* box = ShownBoxIn(window);
    if (GtkWidget* held = PageWidgetIn(GTK_WIDGET(window), box)) {
        why = std::string("the window holds a ") + G_OBJECT_TYPE_NAME(held) + " outside the current page";
        return false;
    }
    const uint64_t current = OVCurrentDocumentIn(window);
    const std::vector<uint64_t> ids = OVDocumentsIn(window);
    GtkWidget* shown = nullptr;
    int visible = 0, inWindow = 0;
    for (size_t n = 0; n < ids.size(); ++n) {
        GtkWidget* content = OVDocumentContent(ids[n]);
        if (!content) {
            why = "page " + std::to_string(n) + " has no content";
            return false;
        }
        inWindow += gtk_widget_get_root(content) != nullptr;
        if (gtk_widget_get_visible(content)) {
            ++visible;
            if (ids[n] == current)
                shown = content;
        }
    }
    if (visible != 1 || !shown || inWindow != 1) {
        why = std::to_string(visible) + " pages show their content, the current one " + (shown ? "among them" : "not") +
              ", " + std::to_string(inWindow) + " in the window";
        return false;
    }
    // The current page's parts alone, in their order (the content first, its panes, the one
    // pane or the paned of a split, between the side docks).
    const std::vector<OvEditorView*> shownPanes = OVDocumentPanes(current);
    GtkWidget* panesTop = shownPanes.empty() ? nullptr : GTK_WIDGET(shownPanes.front());
    while (panesTop && gtk_widget_get_parent(panesTop) && gtk_widget_get_parent(panesTop) != box)
        panesTop = gtk_widget_get_parent(panesTop);
    std::vector<GtkWidget*> children;
    for (GtkWidget* child = box ? gtk_widget_get_first_child(box) : nullptr; child; child = gtk_widget_get_next_sibling(child))
        children.push_back(child);
    const std::vector<GtkWidget*> parts = OVDocumentPageParts(current);
    if (!box || gtk_widget_get_parent(shown) != box || children != parts || parts.size() != 5 ||
        parts.front() != shown || (panesTop && parts[2] != panesTop)) {
        why = "the box below the tab bar does not hold the current page's parts alone, in their order";
        return false;
    }
    const int outside = WidgetsOutside(GTK_WIDGET(window), box);
    if (frame.outside < 0)
        frame.outside = outside;
    if (outside != frame.outside) {
        why = std::to_string(outside) + " widgets outside the box with " + std::to_string(ids.size()) + " pages, not " +
              std::to_string(frame.outside);
        return false;
    }
    if (GtkWidget* held = gtk_widget_get_focus_child(box); held && std::find(parts.begin(), parts.end(), held) == parts.end()) {
        why = "the box still holds the content of a page left as its focus child";
        return false;
    }
    const std::vector<OvEditorView*> panes = OVDocumentPanes(OVCurrentDocumentIn(window));
    if (panes.empty() || !gtk_widget_is_ancestor(GTK_WIDGET(panes.front()), box)) {
        why = "the page shown is not the current document's";
        return false;
    }
    for (const GtkOrientation orientation : {GTK_ORIENTATION_HORIZONTAL, GTK_ORIENTATION_VERTICAL}) {
        int boxMin = 0, boxNatural = 0, pageMin = 0, pageNatural = 0;
        gtk_widget_measure(box, orientation, -1, &boxMin, &boxNatural, nullptr, nullptr);
        // The page's parts: its content over the docks beside its panes over its foot.
        int least[5] = {}, natural[5] = {};
        for (size_t i = 0; i < parts.size(); ++i)
            if (gtk_widget_get_visible(parts[i]))
                gtk_widget_measure(parts[i], orientation, -1, &least[i], &natural[i], nullptr, nullptr);
        if (orientation == GTK_ORIENTATION_HORIZONTAL) {
            pageMin = std::max({least[0], least[4], least[1] + least[2] + least[3]});
            pageNatural = std::max({natural[0], natural[4], natural[1] + natural[2] + natural[3]});
        } else {
            pageMin = least[0] + least[4] + std::max({least[1], least[2], least[3]});
            pageNatural = natural[0] + natural[4] + std::max({natural[1], natural[2], natural[3]});
        }
        const std::string way = orientation == GTK_ORIENTATION_HORIZONTAL ? "width" : "height";
        // Whatever the frame: the box asks at least for the height of the content, the panes and
        // the foot one below another, the panes' least height counted.
        if (orientation == GTK_ORIENTATION_VERTICAL && boxMin < least[0] + least[2] + least[4]) {
            why = "the shown box asks for a least height of " + std::to_string(boxMin) +
                  ", the content, the panes and the foot for " + std::to_string(least[0]) + ", " +
                  std::to_string(least[2]) + " and " + std::to_string(least[4]);
            return false;
        }
        const auto sizes = [&] {
            return way + ": the shown box asks " + std::to_string(boxMin) + "/" + std::to_string(boxNatural) +
                   ", the current page " + std::to_string(pageMin) + "/" + std::to_string(pageNatural);
        };
        int& known = frame.frame[orientation == GTK_ORIENTATION_HORIZONTAL ? 0 : 1];
        if (known < 0)
            known = boxMin - pageMin;
        if (boxMin - pageMin != known || boxNatural - pageNatural != known) {
            why = sizes() + ", not its frame of " + std::to_string(known);
            return false;
        }
    }
    return true;
}

// A seeded run of the ways pages come, go and switch, with real keys and clicks: Ctrl+F6, a
// click on a tab, the current tab's close button, Ctrl+N (the new page goes behind the
// current one first), a page behind closed, and in the current page its find bar, its filter
// bar or a split; then a page moved to a window of its own and back, and a file opened in a
// window of its own. After every step each window's shown box asks for the size of its
// current page's content and shows that content alone; a switch leaves the window's size.
TEST_F(TabBarTwoWindowsTest, TheWindowMeasuresAndShowsOnlyTheCurrentPage)
{
    // A filter bar shown is remembered for later documents: the application's end in the
    // fixture's tear-down forgets it however the case ends.
    std::string why;
    CShownBoxFrame frame;
    // Waits until window's pages measure and show as they must (why tells what was wrong).
    const auto pagesRight = [&](GtkWindow* window) {
        return SpinUntil([&] { return PagesMeasureAsTheCurrentOne(window, why, frame); });
    };
    EXPECT_TRUE(pagesRight(m_window)) << "a new window: " << why;
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    std::mt19937 random(20261231);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(OpenNamedBy(random), 0u);
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(pagesRight(m_window)) << why;
    std::set<int> kindsRun;
    for (int step = 0; step < 30; ++step) {
        const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
        const uint64_t current = OVCurrentDocumentIn(m_window);
        const int64_t at = std::find(ids.begin(), ids.end(), current) - ids.begin();
        const int width = gtk_widget_get_width(GTK_WIDGET(m_window));
        const int height = gtk_widget_get_height(GTK_WIDGET(m_window));
        const int kind = int(random() % 8);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " of " << ids.size() << " tabs");
        switch (kind) {
        case 0:
        case 1:
        case 2:
        case 3: {
            bool ran = false;
            ASSERT_TRUE(RealInputStep(kind, random, ran));
            if (!ran)
                continue;
            break;
        }
        case 4: {
            if (ids.size() < 3)
                continue;
            const uint64_t behind = ids[size_t(at + 1) % ids.size()];
            OVCloseDocument(behind);
            ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(behind) == nullptr; }));
            ASSERT_EQ(OVCurrentDocumentIn(m_window), current);
            break;
        }
        case 5:
            OVShowFindBar(current, false);
            ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(current); }));
            break;
        case 6:
            OVShowFilterBar(current);
            ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(current); }));
            // Pages made later show no bar of their own.
            OVUserDefaults::Standard().Remove("OVShowFilterBar");
            break;
        default: {
            const size_t panes = OVDocumentPanes(current).size();
            OVToggleSplit(current);
            ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(current).size() != panes; }));
            break;
        }
        }
        kindsRun.insert(kind);
        ASSERT_TRUE(Settled());
        EXPECT_TRUE(pagesRight(m_window)) << why;
        if (kind < 2) {
            EXPECT_EQ(gtk_widget_get_width(GTK_WIDGET(m_window)), width) << "a switch keeps the window's width";
            EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(m_window)), height) << "and its height";
        }
    }
    EXPECT_EQ(kindsRun.size(), 8u) << "the seed runs every kind of step";

    // A wide filter bar in one page, then a switch to a page without bars: the shown box asks
    // for the narrow page's width.
    const uint64_t wide = OVCurrentDocumentIn(m_window);
    OVShowFilterBar(wide);
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(wide); }));
    OVUserDefaults::Standard().Remove("OVShowFilterBar");
    GtkWidget* shownBox = ShownBoxIn(m_window);
    ASSERT_NE(shownBox, nullptr);
    int wideNatural = 0;
    ASSERT_TRUE(SpinUntil([&] {
        gtk_widget_measure(shownBox, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &wideNatural, nullptr, nullptr);
        return PagesMeasureAsTheCurrentOne(m_window, why, frame);
    })) << why;
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+n"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) != wide; }));
    const uint64_t narrow = OVCurrentDocumentIn(m_window);
    ASSERT_TRUE(Settled());
    ASSERT_FALSE(OVFilterBarShown(narrow));
    EXPECT_TRUE(pagesRight(m_window)) << why;
    int narrowNatural = 0;
    gtk_widget_measure(shownBox, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &narrowNatural, nullptr, nullptr);
    EXPECT_LT(narrowNatural, wideNatural) << "the filter bar of the page behind widens nothing";

    // A page moved to a window of its own, then back behind the current page.
    GtkWindow* other = OVMoveDocumentToWindow(narrow, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_window);
    ASSERT_TRUE(SettledOf(other));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(pagesRight(other)) << "the new window: " << why;
    EXPECT_TRUE(pagesRight(m_window)) << "the one left: " << why;
    const uint64_t front = OVCurrentDocumentIn(m_window);
    ASSERT_EQ(OVMoveDocumentToWindow(narrow, m_window), m_window);
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(OVSelectDocument(front));
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(pagesRight(m_window)) << "moved back: " << why;

    // A file opened in a window of its own: its one page.
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "0"}}));
    const uint64_t alone = OpenNamedBy(random);
    ASSERT_NE(alone, 0u);
    GtkWindow* own = OVDocumentWindow(alone);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(own)); }));
    EXPECT_EQ(OVDocumentsIn(own), std::vector<uint64_t>{alone});
    EXPECT_TRUE(pagesRight(own)) << "a window of one page: " << why;
}

TEST_F(TabDragWindowTest, DraggingATabAlongTheBarReordersTheTabs)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Place(m_window, {0, 0, 600, 300}));
    ASSERT_TRUE(Settled());
    const COVRect first = Model().RectOfTab(0);
    int x = 0, y = 0;
    ASSERT_TRUE(ScreenPointOfBar(m_window, first.x + first.width / 2, first.y + first.height / 2, x, y));
    ASSERT_TRUE(MoveTo(x, y));
    ASSERT_TRUE(Button(true));
    // A drag of 3 points selects only.
    ASSERT_TRUE(MoveTo(x + 3, y));
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), a);
    // Along the bar to the last tab, in steps.
    const COVRect last = Model().RectOfTab(2);
    int lx = 0, ly = 0;
    ASSERT_TRUE(ScreenPointOfBar(m_window, last.x + last.width / 2, last.y + last.height / 2, lx, ly));
    for (int step = 1; step <= 8; ++step)
        ASSERT_TRUE(MoveTo(x + (lx - x) * step / 8, y));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window) == std::vector<uint64_t>{b, c, a}; }))
        << "the dragged tab goes after each tab passed";
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Titles(), (std::vector<std::string>{"b.txt", "c.txt", "a.txt"}));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), a);
    EXPECT_EQ(OVDraggedTab(), 0u) << "no drag out";
}

// Escape while a tab is dragged along the bar puts the tabs back as they were before the drag
// (the tab goes back, and stays selected); the pointer moved on with the button still down
// moves nothing more, and the release leaves the order as it is. (A drag out of the window is
// the toolkit's on GTK 4.8 X11, which ends it only by a release: Escape does not cancel it.)
TEST_F(TabDragWindowTest, EscapeDuringADragAlongTheBarPutsTheTabBack)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Place(m_window, {0, 0, 600, 300}));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    const COVRect first = Model().RectOfTab(0), last = Model().RectOfTab(2);
    int x = 0, y = 0, lx = 0, ly = 0;
    ASSERT_TRUE(ScreenPointOfBar(m_window, first.x + first.width / 2, first.y + first.height / 2, x, y));
    ASSERT_TRUE(ScreenPointOfBar(m_window, last.x + last.width / 2, last.y + last.height / 2, lx, ly));
    ASSERT_TRUE(MoveTo(x, y));
    ASSERT_TRUE(Button(true));
    for (int step = 1; step <= 8; ++step)
        ASSERT_TRUE(MoveTo(x + (lx - x) * step / 8, y));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window) == std::vector<uint64_t>{b, c, a}; }));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "Escape"}));
    Pump();
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window) == std::vector<uint64_t>{a, b, c}; }))
        << "the tab went back";
    for (int step = 7; step >= 0; --step)
        ASSERT_TRUE(MoveTo(x + (lx - x) * step / 8 + 1, y));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c})) << "nothing moved after Escape";
    EXPECT_EQ(Titles(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), a);
    EXPECT_EQ(OVDraggedTab(), 0u);
}

TEST_F(TabDragWindowTest, ATabDroppedOnAnotherWindowsBarMovesThereAtTheMark)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt"));
    const uint64_t c = Open(Write("c.txt")), d = Open(Write("d.txt"));
    GtkWindow* other = WindowBelow({c, d});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(DragOut(m_window, 0));
    // Onto the other bar, just right of its first tab's centre: the mark stands at 1.
    const COVRect target = OVTabBarModel(OVTabBarOf(other)).RectOfTab(0);
    ASSERT_TRUE(HoverBarUntilMark(other, target.x + target.width / 2 + 6, target.y + target.height / 2, 1))
        << "the insertion mark";
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(other) == std::vector<uint64_t>{c, a, d}; }))
        << "moved into the other window at the mark";
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{b}));
    EXPECT_EQ(OVCurrentDocumentIn(other), a);
    EXPECT_EQ(OVTabBarDropMark(OVTabBarOf(other)), -1);
    EXPECT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; }));
}

TEST_F(TabDragWindowTest, AWindowsOnlyTabDroppedOnAnotherWindowsBarMovesThereAndItsWindowCloses)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    GtkWindow* only = OVMoveDocumentToWindow(c, nullptr);
    ASSERT_NE(only, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(only)); }));
    ASSERT_TRUE(Place(only, {0, 120, 500, 250}));
    ASSERT_TRUE(Place(m_window, {0, 480, 500, 250}));
    ASSERT_TRUE(SettledOf(only));
    ASSERT_TRUE(Settled());
    const size_t windows = OVDocumentWindows().size();
    // Any warning or critical while the source window and its bar go away ends the run.
    struct CFatalWarnings {
        GLogLevelFlags old = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        ~CFatalWarnings() { g_log_set_always_fatal(old); }
    } const fatal;
    ASSERT_TRUE(DragOut(only, 0));
    const COVRect last = OVTabBarModel(Bar()).RectOfTab(1);
    int x = 0, y = 0;
    ASSERT_TRUE(ScreenPointOfBar(m_window, last.x + last.width / 2 + 6, last.y + last.height / 2, x, y));
    for (int dx : {-8, 0})
        ASSERT_TRUE(MoveTo(x + dx, y));
    ASSERT_TRUE(HoverUntil(x, y, [&] { return OVTabBarDropMark(Bar()) == 2; })) << "the insertion mark after the last tab";
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window) == std::vector<uint64_t>{a, b, c}; }))
        << "moved to the end of the other bar";
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentWindows().size() == windows - 1; })) << "the emptied window closed";
    const std::vector<GtkWindow*> left = OVDocumentWindows();
    EXPECT_EQ(std::find(left.begin(), left.end(), only), left.end());
    EXPECT_EQ(OVDraggedTab(), 0u);
    EXPECT_EQ(OVCurrentDocumentIn(m_window), c);
    Pump();
}

TEST_F(TabDragWindowTest, ATabDroppedOnEmptyScreenGetsAWindowOfItsOwnUnlessItIsTheOnlyOne)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt"));
    ASSERT_TRUE(Place(m_window, {0, 120, 500, 300}));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(DragOut(m_window, 1));
    for (int step : {0, 1})
        ASSERT_TRUE(MoveTo(700 + step * 10, 500 + step * 10));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) != m_window && OVDocumentWindow(b) != nullptr; }))
        << "a window of its own";
    GtkWindow* own = OVDocumentWindow(b);
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
    EXPECT_EQ(OVDocumentsIn(own), (std::vector<uint64_t>{b}));
    // Its top left 40 points left of and 10 above where the drag ended.
    EXPECT_TRUE(SpinUntil([&] {
        const COVRect frame = OVWindowFrame(own);
        return frame.x == 710 - 40 && frame.y == 510 - 10;
    })) << OVWindowFrame(own).x << ", " << OVWindowFrame(own).y;
    ASSERT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; }));

    // The only tab of a window dropped on empty screen stays where it is.
    const size_t windows = OVDocumentWindows().size();
    ASSERT_TRUE(DragOut(m_window, 0));
    ASSERT_TRUE(MoveTo(800, 650));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; }));
    Pump();
    EXPECT_EQ(OVDocumentWindow(a), m_window);
    EXPECT_EQ(OVDocumentWindows().size(), windows);
}

TEST_F(TabDragWindowTest, FilesDraggedOntoTheBarOpen)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    Open(Write("a.txt"));
    const std::string dropped = Write("dropped.txt");
    ASSERT_TRUE(Place(m_window, {0, 0, 500, 300}));
    ASSERT_TRUE(Settled());
    // A window of the test's that offers the file as a drag source.
    GtkWidget* source = gtk_window_new();
    GtkWidget* label = gtk_label_new("drag me");
    gtk_window_set_child(GTK_WINDOW(source), label);
    gtk_window_set_default_size(GTK_WINDOW(source), 200, 200);
    GtkDragSource* drag = gtk_drag_source_new();
    gtk_drag_source_set_actions(drag, GDK_ACTION_COPY);
    GFile* file = g_file_new_for_path(dropped.c_str());
    GSList files = {file, nullptr};
    GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, &files);
    gtk_drag_source_set_content(drag, content);
    g_object_unref(content);
    g_object_unref(file);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(drag));
    gtk_window_present(GTK_WINDOW(source));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(source); }));
    ASSERT_TRUE(Place(GTK_WINDOW(source), {600, 0, 200, 200}));
    Pump();
    ASSERT_TRUE(MoveTo(700, 100));
    ASSERT_TRUE(Button(true));
    for (int dx : {-5, -15, -30, -60})
        ASSERT_TRUE(MoveTo(700 + dx, 100));
    int x = 0, y = 0;
    ASSERT_TRUE(ScreenPointOfBar(m_window, Model().Width() - 40, 12, x, y));
    for (int dx : {-10, 0})
        ASSERT_TRUE(MoveTo(x + dx, y));
    // The bar takes the files where the pointer is before the button goes up.
    ASSERT_TRUE(HoverUntil(x, y, [&] {
        return (gtk_widget_get_state_flags(GTK_WIDGET(Bar())) & GTK_STATE_FLAG_DROP_ACTIVE) != 0;
    })) << "the bar accepts the files";
    ASSERT_TRUE(Button(false));
    EXPECT_TRUE(SpinUntil([&] {
        for (uint64_t id : OVDocumentsIn(m_window))
            if (OVDocumentPath(id) == dropped)
                return true;
        return false;
    })) << "the dropped file opens in the window";
    gtk_window_destroy(GTK_WINDOW(source));
}

TEST_F(TabDragWindowTest, TabsOffGivesEveryTabAWindowOfItsOwnAndTheLastAccessedOneComesFromThem)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(OVSelectDocument(a));
    ASSERT_TRUE(OVSelectDocument(c));
    ASSERT_EQ(OVWindowsByActivation().front(), c);
    // Tabs off, as the Window menu's item does it.
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "enableTabs"));
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "enableTabs", g_variant_new_int64(-1));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindows().size() == 3; }));
    std::set<GtkWindow*> windows;
    for (uint64_t id : {a, b, c}) {
        ASSERT_EQ(OVDocumentsIn(OVDocumentWindow(id)), std::vector<uint64_t>{id});
        windows.insert(OVDocumentWindow(id));
    }
    EXPECT_EQ(windows.size(), 3u);
    EXPECT_EQ(OVDocumentWindow(a), m_window) << "the first tab stays in its window";
    EXPECT_EQ(OVCurrentDocumentId(), c) << "the current document stays the current one";
    // The last accessed document other than the current one: a.
    const std::vector<uint64_t> order = OVWindowsByActivation();
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], c);
    EXPECT_EQ(order[1], a);
}

// What a document's page shows: its content (in the window's shown box while shown, out of any
// window while behind) and its panes (over the content in that box while shown).
GtkWidget* ContentOfDocument(uint64_t id)
{
    return OVDocumentPanes(id).empty() ? nullptr : OVDocumentContent(id);
}

// Whether the page of document id is laid out over the whole of its box: its content from the
// box's top, its foot down to the box's bottom, and its panes' place between them; why says
// what is not.
bool PageFillsItsBox(uint64_t id, GtkWidget* box, std::string& why)
{
    const std::vector<GtkWidget*> parts = OVDocumentPageParts(id);
    if (parts.size() != 5) {
        why = "the page has no parts";
        return false;
    }
    graphene_rect_t head{}, panes{}, foot{};
    if (!gtk_widget_compute_bounds(parts[0], box, &head) || !gtk_widget_compute_bounds(parts[2], box, &panes) ||
        !gtk_widget_compute_bounds(parts[4], box, &foot)) {
        why = "a part of the page is not in its box";
        return false;
    }
    const float height = float(gtk_widget_get_height(box));
    const bool fills = head.origin.y == 0 && panes.origin.y == head.size.height &&
                       foot.origin.y == panes.origin.y + panes.size.height && foot.origin.y + foot.size.height == height;
    if (!fills)
        why = "the page's content, panes and foot stand at " + std::to_string(int(head.origin.y)) + "+" +
              std::to_string(int(head.size.height)) + ", " + std::to_string(int(panes.origin.y)) + "+" +
              std::to_string(int(panes.size.height)) + ", " + std::to_string(int(foot.origin.y)) + "+" +
              std::to_string(int(foot.size.height)) + " in a box of " + std::to_string(int(height)) + " px";
    return fills;
}

// Counts the frames a window paints once a closed document is gone: the frame that lays out
// what the close left counts whether it came inside the run that handled the click or later.
// Counting from a moment after the close instead waits for a frame nothing asks for when that
// frame came first, as it does on a loaded machine.
class CFramesAfterClose {
public:
    explicit CFramesAfterClose(GtkWindow* window)
        : m_clock(gtk_widget_get_frame_clock(GTK_WIDGET(window)))
    {
        if (m_clock)
            m_handler = g_signal_connect_swapped(m_clock, "after-paint", G_CALLBACK(+[](CFramesAfterClose* self) {
                if (self->m_closed != 0 && OVDocumentOf(self->m_closed) == nullptr)
                    ++self->m_frames;
            }), this);
    }
    ~CFramesAfterClose()
    {
        if (m_handler != 0)
            g_signal_handler_disconnect(m_clock, m_handler);
    }
    CFramesAfterClose(const CFramesAfterClose&) = delete;
    CFramesAfterClose& operator=(const CFramesAfterClose&) = delete;

    bool HasClock() const { return m_clock != nullptr; }
    // Counts from none the frames painted once document closed is gone (call before the close).
    void Await(uint64_t closed)
    {
        m_closed = closed;
        m_frames = 0;
    }
    int Frames() const { return m_frames; }

private:
    GdkFrameClock* m_clock = nullptr;
    gulong m_handler = 0;
    uint64_t m_closed = 0;
    int m_frames = 0;
};

// Waits until the page of document id is laid out in box: its content in the box, the box and
// each pane's text shown and more than 20 points high, the page over the whole box. A loaded
// machine may take more frames than one to lay a page out; a page never laid out still fails
// (the checks after this wait say what is wrong) at the patience's end.
void WaitUntilPageLaidOut(uint64_t id, GtkWidget* content, GtkWidget* box)
{
    SpinUntil([&] {
        std::string ignored;
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        return gtk_widget_get_parent(content) == box && gtk_widget_get_height(box) > 20 &&
               PageFillsItsBox(id, box, ignored) && !panes.empty() &&
               std::all_of(panes.begin(), panes.end(), [](OvEditorView* pane) {
                   return gtk_widget_get_mapped(GTK_WIDGET(OVTextViewOf(pane))) &&
                          gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))) > 20;
               });
    });
}

// Whether widget is in the page of document id: one of its parts or its panes.
bool InPageOf(uint64_t id, GtkWidget* widget)
{
    for (GtkWidget* part : OVDocumentPageParts(id))
        if (widget && part && (widget == part || gtk_widget_is_ancestor(widget, part)))
            return true;
    for (OvEditorView* pane : OVDocumentPanes(id))
        if (widget && (widget == GTK_WIDGET(pane) || gtk_widget_is_ancestor(widget, GTK_WIDGET(pane))))
            return true;
    return false;
}

// The keys across switches and moves of pages (real Ctrl+F6 / Ctrl+Shift+F6): keys in the
// second pane of a split page come back there after a switch away and back; a closed page's
// content is freed and the box shows the next page's; the current page torn into a window of
// its own and its only page moved back shows in the first window's box with the keys, and the
// emptied window goes.
TEST_F(TabBarTwoWindowsTest, KeysAndContentFollowSplitsClosesAndMovesOfPages)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt"));
    Open(Write("b.txt"));
    const uint64_t c = Open(Write("c.txt"));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window).size() >= 3 && !OVDocumentPanes(c).empty(); }));
    ASSERT_TRUE(Settled());

    OVSelectDocument(c);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == c; }));
    OVToggleSplit(c);
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(c).size() == 2; }));
    GtkWidget* second = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(c)[1]));
    gtk_widget_grab_focus(second);
    ASSERT_TRUE(SpinUntil([&] { return gtk_root_get_focus(GTK_ROOT(m_window)) == second; }));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) != c; }));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+shift+F6"}));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == c; }));
    EXPECT_TRUE(SpinUntil([&] { return gtk_root_get_focus(GTK_ROOT(m_window)) == second; }))
        << "the keys are back in the second pane after a switch away and back";
    OVToggleSplit(c);
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(c).size() == 1; }));

    GtkWidget* content = ContentOfDocument(c);
    ASSERT_NE(content, nullptr);
    gpointer alive = content;
    g_object_add_weak_pointer(G_OBJECT(content), &alive);
    OVCloseDocument(c);
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(c) == nullptr; }));
    EXPECT_TRUE(SpinUntil([&] { return alive == nullptr; })) << "a closed page's content is freed";
    if (alive)
        g_object_remove_weak_pointer(G_OBJECT(content), &alive);
    const uint64_t moved = OVCurrentDocumentIn(m_window);
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(gtk_widget_get_first_child(ShownBoxIn(m_window)), ContentOfDocument(moved));

    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(moved)[0])));
    GtkWindow* other = OVMoveDocumentToWindow(moved, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(other)); }));
    GtkWidget* movedContent = ContentOfDocument(moved);
    ASSERT_NE(movedContent, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(movedContent), ShownBoxIn(other));
    gpointer otherAlive = other;
    g_object_add_weak_pointer(G_OBJECT(other), &otherAlive);
    ASSERT_EQ(OVMoveDocumentToWindow(moved, m_window), m_window);
    EXPECT_TRUE(SpinUntil([&] { return otherAlive == nullptr; })) << "the emptied window goes";
    if (otherAlive)
        g_object_remove_weak_pointer(G_OBJECT(other), &otherAlive);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == moved; }));
    EXPECT_EQ(gtk_widget_get_parent(movedContent), ShownBoxIn(m_window));
    EXPECT_TRUE(gtk_widget_get_visible(movedContent));
    EXPECT_TRUE(SpinUntil([&] {
        return InPageOf(moved, gtk_root_get_focus(GTK_ROOT(m_window)));
    })) << "the keys are in the page moved back";
    EXPECT_NE(OVDocumentOf(a), nullptr);
}

// The widgets from text's parent up to box (not counted), or to the top of text's tree when box
// is not above it (a page behind keeps its panes out of the window); and whether a GtkPaned is
// among them. Every widget on that way costs a switch that moves the panes its accessible
// object made and dropped: a page not split holds its pane's text one widget deep (the editor
// view), a split page two (the paned of its two panes, there only while split).
int WidgetsAboveUpTo(GtkWidget* text, GtkWidget* box)
{
    int above = 0;
    for (GtkWidget* widget = gtk_widget_get_parent(text); widget && widget != box; widget = gtk_widget_get_parent(widget))
        ++above;
    return above;
}

// Whether a paned stands between text and box (or the top of its tree).
bool UnderPaned(GtkWidget* text, GtkWidget* box)
{
    for (GtkWidget* widget = gtk_widget_get_parent(text); widget && widget != box; widget = gtk_widget_get_parent(widget))
        if (GTK_IS_PANED(widget))
            return true;
    return false;
}

// Three files in tabs, with real keys, clicks and menu items: Ctrl+F6 and a click on a tab
// switch pages and what is typed lands in the page shown; View > Split > Split Window splits
// the page shown (a paned of two panes, the keys in the first pane) and Ctrl+F12 takes the
// split away (no paned left, the pane's text one widget below the content); the split stays
// with its page over switches; Search > Find Bar shows the bar in its page, which shows it
// again after a switch away and back, and the page switched to shows none.
TEST_F(TabBarWindowTest, APageHoldsItsTextOneWidgetDeepAndSplitsAndItsFindBarFollowSwitches)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const std::vector<uint64_t> ids = {Open(Write("one.txt")), Open(Write("two.txt")), Open(Write("three.txt"))};
    ASSERT_TRUE(SpinUntil([&] {
        return OVDocumentsIn(m_window) == ids &&
               std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return !OVDocumentPanes(id).empty(); });
    }));
    ASSERT_TRUE(Settled());
    std::map<uint64_t, std::string> textOf;
    for (const uint64_t id : ids)
        textOf[id] = U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0));
    const auto line0 = [](uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)); };
    const auto textView = [](uint64_t id, size_t pane) { return GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[pane])); };
    // The page shown is id's, its text view of pane (the first unless given) has the keys, and
    // what is typed after Ctrl+Home lands at the start of id's document alone.
    int typings = 0;
    const auto typeInto = [&](const char* step, uint64_t id, size_t pane = 0) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == id; }));
        ASSERT_TRUE(Settled());
        ASSERT_TRUE(SpinUntil([&] {
            GtkWidget* text = textView(id, pane);
            return gtk_widget_get_mapped(text) && gtk_widget_has_focus(text);
        })) << "keys in " << [&] {
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window));
            return focus ? G_OBJECT_TYPE_NAME(focus) : "no widget";
        }() << ", the text view mapped: " << gtk_widget_get_mapped(textView(id, pane));
        // At the text's start (a click or typing before moved the caret).
        const std::string typed = "k" + std::to_string(typings++);
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+Home"}));
        ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "--delay", "20", typed}));
        textOf[id] = typed + textOf[id];
        ASSERT_TRUE(SpinUntil([&] { return line0(id) == textOf[id]; })) << line0(id);
        for (const uint64_t other : ids)
            EXPECT_EQ(line0(other), textOf[other]) << "typing reached a page behind";
    };
    // The panes stand over the page's content in the window's shown box (a page behind keeps
    // them out of the window): the widgets from the text up to that box.
    const auto depthOf = [&](uint64_t id, size_t pane = 0) {
        return WidgetsAboveUpTo(textView(id, pane), ShownBoxIn(m_window));
    };
    const auto HoldsPaned = [&](uint64_t id) { return UnderPaned(textView(id, 0), ShownBoxIn(m_window)); };
    for (const uint64_t id : ids) {
        EXPECT_EQ(depthOf(id), 1) << "a page not split holds its text in its editor view alone";
        EXPECT_FALSE(HoldsPaned(id));
    }

    // A click on the first tab, Ctrl+F6 to the second.
    ASSERT_EQ(OVCurrentDocumentIn(m_window), ids[2]);
    ASSERT_TRUE(ClickTab(0, 1, ClickOffset()));
    ASSERT_NO_FATAL_FAILURE(typeInto("a click on the first tab", ids[0]));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_NO_FATAL_FAILURE(typeInto("Ctrl+F6 to the second tab", ids[1]));

    // Split by its menu item: two panes in a paned, the keys in the first once the menu is
    // closed (the item is a check item: its menu stays open until Escape).
    ASSERT_TRUE(GtkTestClickMenu(m_window, {"View", "Split", "Split Window"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(ids[1]).size() == 2; }));
    for (int escapes = 0; escapes < 3 && OVMenuShownIn(m_window); ++escapes) {
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "Escape"}));
        SpinUntil([&] { return !OVMenuShownIn(m_window); }, 2);
    }
    ASSERT_FALSE(OVMenuShownIn(m_window));
    EXPECT_TRUE(HoldsPaned(ids[1]));
    EXPECT_EQ(depthOf(ids[1], 0), 2);
    EXPECT_EQ(depthOf(ids[1], 1), 2);
    ASSERT_NO_FATAL_FAILURE(typeInto("split", ids[1]));
    EXPECT_EQ(OVDocumentPanes(ids[0]).size(), 1u) << "the split is the page's own";

    // Away and back: the split stays with its page, the keys in its first pane.
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
    ASSERT_NO_FATAL_FAILURE(typeInto("Ctrl+F6 away from the split", ids[2]));
    EXPECT_FALSE(HoldsPaned(ids[2]));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+shift+F6"}));
    ASSERT_NO_FATAL_FAILURE(typeInto("Ctrl+Shift+F6 back to the split", ids[1]));
    ASSERT_EQ(OVDocumentPanes(ids[1]).size(), 2u);
    EXPECT_EQ(depthOf(ids[1], 1), 2);

    // The split's key takes it away with the keys in the second pane: one pane, one widget
    // deep again, the keys in the first.
    ASSERT_TRUE(GtkTestClickMiddle(textView(ids[1], 1)));
    ASSERT_NO_FATAL_FAILURE(typeInto("a click into the second pane", ids[1], 1));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F12"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(ids[1]).size() == 1; }));
    EXPECT_FALSE(HoldsPaned(ids[1]));
    EXPECT_EQ(depthOf(ids[1]), 1);
    ASSERT_NO_FATAL_FAILURE(typeInto("Ctrl+F12 ends the split", ids[1]));

    // The find bar by its menu item, in the page's content above the text.
    ASSERT_TRUE(GtkTestClickMenu(m_window, {"Search", "Find Bar"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(ids[1]); }));
    GtkWidget* bar = GTK_WIDGET(OVFindBarOf(ids[1]));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(bar, OVDocumentContent(ids[1])));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(bar); }));
    // The keys in the bar's find box: back to the text with a click into it.
    ASSERT_TRUE(GtkTestClickMiddle(textView(ids[1], 0)));
    ASSERT_NO_FATAL_FAILURE(typeInto("a click into the text under the find bar", ids[1]));
    // A switch away shows the next page without a bar, and back the bar again, in its page.
    ASSERT_TRUE(ClickTab(2, 1, ClickOffset()));
    ASSERT_NO_FATAL_FAILURE(typeInto("a click on the third tab", ids[2]));
    EXPECT_FALSE(OVFindBarShown(ids[2]));
    EXPECT_FALSE(gtk_widget_get_mapped(bar));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+shift+F6"}));
    ASSERT_NO_FATAL_FAILURE(typeInto("Ctrl+Shift+F6 back to the find bar", ids[1]));
    EXPECT_TRUE(OVFindBarShown(ids[1]));
    EXPECT_TRUE(gtk_widget_is_ancestor(bar, OVDocumentContent(ids[1])));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_height(bar) > 0; }));
    EXPECT_EQ(depthOf(ids[1]), 1);
}

// A middle click on a tab behind closes that page with it selected (the tab's command shows it
// first) and the page current before comes back: with five pages read but never shown down to
// two, after one frame the page back stands as high as the window's shown box, every pane of
// it is laid out over 20 px, and real keys typed reach it.
TEST_F(TabBarWindowTest, AfterAMiddleClickOnATabBehindTheCurrentPageIsLaidOutAndTakesKeys)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    std::vector<uint64_t> opened;
    for (int i = 0; i < 5; ++i)
        opened.push_back(Open(Write("behind" + std::to_string(i) + ".txt", 400)));
    ASSERT_TRUE(SpinUntil([&] {
        return OVDocumentsIn(m_window).size() == 5 &&
               std::all_of(opened.begin(), opened.end(), [](uint64_t id) { return !OVDocumentPanes(id).empty(); });
    }));
    ASSERT_TRUE(Settled());
    const uint64_t current = OVCurrentDocumentIn(m_window);
    ASSERT_NE(current, 0u);
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(current).front()));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(text) && gtk_widget_has_focus(text); }));
    const auto line0 = [&] { return U16ToUtf8(OVDocumentOf(current)->CoreDocument()->GetLineText(0)); };
    CFramesAfterClose frames(m_window);
    ASSERT_TRUE(frames.HasClock());
    const std::string original = line0();
    std::string typed;  // before the caret, which starts at the line's start
    for (int step = 0; step < 4; ++step) {
        const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
        SCOPED_TRACE(std::to_string(ids.size()) + " pages");
        const auto at = std::find(ids.begin(), ids.end(), current) - ids.begin();
        // Behind on either side in turn: the tab after the current one, then the one before.
        const int64_t behind = step % 2 == 0 ? (at + 1 < int64_t(ids.size()) ? at + 1 : at - 1) : (at > 0 ? at - 1 : at + 1);
        const uint64_t closed = ids[size_t(behind)];
        frames.Await(closed);
        ASSERT_TRUE(ClickTab(behind, 2, ClickOffset()));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(closed) == nullptr; }));
        ASSERT_TRUE(Settled());
        ASSERT_EQ(OVCurrentDocumentIn(m_window), current);
        ASSERT_TRUE(SpinUntil([&] { return frames.Frames() > 0; }));
        GtkWidget* shown = ShownBoxIn(m_window);
        GtkWidget* content = ContentOfDocument(current);
        ASSERT_NE(content, nullptr);
        WaitUntilPageLaidOut(current, content, shown);
        EXPECT_EQ(gtk_widget_get_parent(content), shown);
        EXPECT_GT(gtk_widget_get_height(shown), 20);
        std::string why;
        EXPECT_TRUE(PageFillsItsBox(current, shown, why)) << "the page back is not laid out in its box: " << why;
        for (OvEditorView* pane : OVDocumentPanes(current))
            EXPECT_GT(gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))), 20);
        const std::string keys = "K" + std::to_string(step);
        ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "--delay", "20", keys}));
        typed += keys;
        EXPECT_TRUE(SpinUntil([&] { return line0() == typed + original; })) << line0();
    }
}

// A middle click on the tab right after the current one closes it with it selected (the tab's
// command shows it first), and the tab after it, a page read but never shown, becomes current:
// with seven pages opened at once, from the first page on three times, after the page's first
// frame it stands as high as the window's shown box, every pane of it is laid out over 20 px
// and real keys typed reach it.
TEST_F(TabBarWindowTest, APageNeverShownThatBecomesCurrentAfterAMiddleClickIsLaidOutAndTakesKeys)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    std::vector<uint64_t> opened;
    for (int i = 0; i < 7; ++i)
        opened.push_back(Open(Write("after" + std::to_string(i) + ".txt", 400)));
    ASSERT_TRUE(SpinUntil([&] {
        return OVDocumentsIn(m_window) == opened &&
               std::all_of(opened.begin(), opened.end(), [](uint64_t id) { return !OVDocumentPanes(id).empty(); });
    }));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(ClickTab(0, 1, ClickOffset()));
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == opened.front(); }));
    ASSERT_TRUE(Settled());
    CFramesAfterClose frames(m_window);
    ASSERT_TRUE(frames.HasClock());
    for (int step = 0; step < 3; ++step) {
        const std::vector<uint64_t> ids = OVDocumentsIn(m_window);
        const int64_t at = std::find(ids.begin(), ids.end(), OVCurrentDocumentIn(m_window)) - ids.begin();
        ASSERT_LT(size_t(at + 2), ids.size());
        const uint64_t closed = ids[size_t(at + 1)], next = ids[size_t(at + 2)];
        SCOPED_TRACE("the middle click on tab " + std::to_string(at + 1) + " of " + std::to_string(ids.size()));
        frames.Await(closed);
        ASSERT_TRUE(ClickTab(at + 1, 2, ClickOffset()));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(closed) == nullptr; }));
        ASSERT_TRUE(Settled());
        ASSERT_EQ(OVCurrentDocumentIn(m_window), next) << "the tab after the closed one";
        ASSERT_TRUE(SpinUntil([&] { return frames.Frames() > 0; }));
        GtkWidget* shown = ShownBoxIn(m_window);
        GtkWidget* content = ContentOfDocument(next);
        ASSERT_NE(content, nullptr);
        WaitUntilPageLaidOut(next, content, shown);
        EXPECT_EQ(gtk_widget_get_parent(content), shown);
        EXPECT_GT(gtk_widget_get_height(shown), 20);
        std::string why;
        EXPECT_TRUE(PageFillsItsBox(next, shown, why)) << "the page is not laid out in its box: " << why;
        for (OvEditorView* pane : OVDocumentPanes(next)) {
            EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(OVTextViewOf(pane))));
            EXPECT_GT(gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))), 20) << "a pane of the page is not laid out";
        }
        const auto line0 = [&] { return U16ToUtf8(OVDocumentOf(next)->CoreDocument()->GetLineText(0)); };
        const std::string original = line0(), keys = "N" + std::to_string(step);
        ASSERT_TRUE(SpinUntil([&] {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(next);
            return !panes.empty() && gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(panes.front())));
        })) << "the page shown has the keys";
        ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "--delay", "20", keys}));
        EXPECT_TRUE(SpinUntil([&] { return line0() == keys + original; })) << line0();
        OVMarkDocumentUnchanged(next);
    }
}

// A paste whose clipboard answers after a switch to another tab of the same shape (the window's
// pane then shows that tab) goes to the document it began in, at its caret; the tab shown is
// untouched.
TEST_F(TabBarWindowTest, APasteAnsweredAfterASwitchGoesToTheDocumentItBeganIn)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt"));
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(a).empty() && !OVDocumentPanes(b).empty(); }));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(OVSelectDocument(a));
    ASSERT_TRUE(Settled());
    const auto line0 = [](uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)); };
    OvEditorView* pane = OVDocumentPanes(a).front();
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(pane))), "pasted ");
    OVMoveCaretToTop(pane, true);
    bool done = false, pasted = false;
    OVPaste(pane, [&](bool ok) {
        done = true;
        pasted = ok;
    });
    ASSERT_FALSE(done) << "the clipboard answers later";
    ASSERT_TRUE(OVSelectDocument(b));
    EXPECT_EQ(OVDocumentPanes(b).front(), pane) << "the window's pane shows the tab switched to";
    ASSERT_TRUE(SpinUntil([&] { return done; }));
    EXPECT_TRUE(pasted);
    EXPECT_EQ(line0(a), "pasted a.txt");
    EXPECT_EQ(line0(b), "b.txt");
}

// Three pages that show their text differently, switched with real Ctrl+F6 and Ctrl+Shift+F6:
// a table in separated-values mode (its band of column headings), a page with its line numbers
// off and wrapped at the window's width, a plain page, each scrolled to a line of its own. Right
// after each switch the window's one pane (the same widget every time: the window keeps its
// panes and gives them the state of the page shown) shows the page switched to: its document,
// its line numbers and wrap, its band of headings or none, laid out at the pane's own size, and
// the caret and top line it was left with.
TEST_F(TabBarWindowTest, TheWindowsPaneShowsEachPagesOwnViewRightAfterASwitch)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const std::filesystem::path folder = GtkTestRoot() / ("tabs" + std::to_string(m_serial));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "table.csv") << "name,count\nalpha,1\nbeta,2\ngamma,3\n";
    const std::vector<uint64_t> ids = {Open((folder / "table.csv").string()), Open(Write("wrapped.txt", 300, 300)),
                                       Open(Write("plain.txt", 300))};
    const std::vector<std::string> names = {"table.csv", "wrapped.txt", "plain.txt"};
    ASSERT_TRUE(SpinUntil([&] {
        return OVDocumentsIn(m_window) == ids &&
               std::all_of(ids.begin(), ids.end(), [](uint64_t id) { return !OVDocumentPanes(id).empty(); });
    }));
    ASSERT_TRUE(Settled());
    struct CView {
        bool csv = false, numbers = true;
        int32_t wrap = 0;
        int64_t caret = 0, top = 0;
    };
    std::map<uint64_t, CView> views;
    const auto paneOf = [](uint64_t id) { return OVDocumentPanes(id).front(); };
    // Each page made as it shows: selected, then its settings and its place.
    for (size_t n = 0; n < ids.size(); ++n) {
        const uint64_t id = ids[n];
        ASSERT_TRUE(OVSelectDocument(id));
        ASSERT_TRUE(Settled());
        CView& v = views[id];
        if (n == 0) {
            ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
            v.csv = true;
        } else if (n == 1) {
            OVSetShowsLineNumbers(paneOf(id), false);
            OVSetWrapMode(paneOf(id), 2);
            v.numbers = false;
            v.wrap = 2;
        }
        OVGoToLine(paneOf(id), n == 0 ? 3 : int64_t(60 * n), 1);
        ASSERT_TRUE(Settled());
        v.caret = OVCaretViewLine(paneOf(id));
        v.top = OVTopViewLine(paneOf(id));
    }
    OvEditorView* const kept = paneOf(ids.back());
    size_t at = ids.size() - 1;
    for (int step = 0; step < 9; ++step) {
        const bool right = step % 4 != 3;
        at = (at + (right ? 1 : ids.size() - 1)) % ids.size();
        const uint64_t id = ids[at];
        SCOPED_TRACE(testing::Message() << "step " << step << (right ? " Ctrl+F6 to " : " Ctrl+Shift+F6 to ") << at);
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", right ? "ctrl+F6" : "ctrl+shift+F6"}));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == id; }));
        ASSERT_TRUE(Settled());
        OvEditorView* pane = paneOf(id);
        EXPECT_EQ(pane, kept) << "the window kept its pane";
        const COVPane* state = OVPaneOf(pane);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->doc.get(), OVDocumentOf(id)->CoreDocument()) << "the pane shows the page switched to";
        const CView& v = views[id];
        EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode != 0, v.csv);
        EXPECT_EQ(state->layout.HeaderHeight() > 0, v.csv) << "the band of column headings";
        EXPECT_EQ(OVShowsLineNumbers(pane), v.numbers);
        EXPECT_EQ(OVWrapMode(pane), v.wrap);
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
        EXPECT_EQ(state->layout.Width(), gtk_widget_get_width(text)) << "laid out at the pane's size";
        EXPECT_EQ(state->layout.Height(), gtk_widget_get_height(text));
        if (v.wrap == 2) {
            EXPECT_GT(OVDocumentOf(id)->CoreDocument()->GetViewLineCount(), 300) << "its lines wrap at the window";
        }
        EXPECT_EQ(OVCaretViewLine(pane), v.caret);
        EXPECT_EQ(OVTopViewLine(pane), v.top);
        EXPECT_TRUE(gtk_widget_has_focus(text)) << "the keys stay in the window's pane";
        // The scroll bars shown, the page's active pane and what a screen reader hears follow
        // the page shown.
        const CPaneRange vertical = state->layout.VerticalRange(), sideways = state->layout.HorizontalRange();
        GtkAdjustment* vbar = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(state->vbar));
        GtkAdjustment* hbar = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(state->hbar));
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(vbar), vertical.value) << "the scroll bar at its top line";
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(vbar), vertical.upper) << "the scroll bar over its lines";
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(hbar), sideways.value);
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_upper(hbar), sideways.upper);
        EXPECT_DOUBLE_EQ(gtk_adjustment_get_value(hbar), OVScrollX(pane));
        EXPECT_EQ(OVDocumentActivePane(id), pane) << "the page's active pane is the window's";
        EXPECT_EQ(state->accessibleLabel.rfind(names[at] + ", line ", 0), 0u) << state->accessibleLabel;
    }
}

// A drag with the button held in a page (its text dragged, or a selection being dragged out)
// while something other than the keys switches tabs (a script, a file handed over: here the
// call they make): the window's pane widget the drag runs in keeps that page's state (the
// switch moves the panes as it did before), so the drag's end acts on the page it began in.
// The other page's text, and which document holds the primary selection, stay as they were.
TEST_F(TabDragWindowTest, ADragUnderWayDuringASwitchEndsInThePageItBeganIn)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt"));
    ASSERT_TRUE(Place(m_window, {0, 0, 600, 300}));
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(a).empty() && !OVDocumentPanes(b).empty(); }));
    const auto line0 = [](uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)); };
    struct CCase {
        const char* name;
        bool selectFirst;  // the press lands on a selection: its text is dragged
    } cases[] = {{"text dragged", true}, {"selection dragged out", false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OVSelectDocument(a));
        ASSERT_TRUE(Settled());
        OvEditorView* pane = OVDocumentPanes(a).front();
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane));
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", c.selectFirst ? "ctrl+a" : "ctrl+Home"}));
        ASSERT_TRUE(SpinUntil([&] { return OVHasSelection(pane) == c.selectFirst; }));
        const COVPane* state = OVPaneOf(pane);
        int x = 0, y = 0;
        ASSERT_TRUE(ScreenPointOf(m_window, text, state->layout.GutterWidth() + 6, state->layout.TextTop() + 6, x, y));
        ASSERT_TRUE(MoveTo(x, y));
        ASSERT_TRUE(Button(true));
        for (int step = 1; step <= 6; ++step)
            ASSERT_TRUE(MoveTo(x + 5 * step, y + 3 * step));
        ASSERT_TRUE(SpinUntil([&] { return c.selectFirst ? OVPaneOf(pane)->textDragging : OVPaneOf(pane)->dragging; }))
            << "the drag runs";
        ASSERT_TRUE(OVSelectDocument(b));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == b; }));
        EXPECT_EQ(OVPaneOf(pane)->doc.get(), OVDocumentOf(a)->CoreDocument())
            << "the widget the drag runs in keeps the page it began in";
        EXPECT_NE(OVDocumentPanes(b).front(), pane);
        // Released off both windows: a text drag is given up, a selection drag ends.
        ASSERT_TRUE(MoveTo(x + 40, y + 500));
        ASSERT_TRUE(Button(false));
        ASSERT_TRUE(SpinUntil([&] { return !OVPaneOf(pane)->textDragging; }));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(line0(a), "a.txt");
        EXPECT_EQ(line0(b), "b.txt") << "nothing cut from the page switched to";
        EXPECT_FALSE(OVHasSelection(OVDocumentPanes(b).front()));
    }
}

// A seeded walk over a window's pages with real input, against a model of the window's page
// order, its current page and, for every page, its text, whether it is split and which pane
// had the keys: Ctrl+F6 and Ctrl+Shift+F6, a click on a tab, the current tab's close button, a
// middle click on a tab behind (its close runs with it selected), Ctrl+N, a tab dragged onto
// its neighbour, Ctrl+F12 splitting the current page or taking its split away, a click into
// one of its panes, letters typed at the end of the caret's line; the current page moved to a
// window of its own (checked there) and back to a place the seed picks. After every step: the
// window's pages are the model's, in order, the tab bar shows them so with the current one
// selected, the window's title is its current document's, the current page's content alone is
// shown (with its panes over it in the box below the bar; every other page's in no window,
// hidden), the keys are in the pane of the current page the model says, every page's text is
// the model's (typing reached the page shown alone), and every page's panes (current, behind,
// or in a window of their own) show the caret, selection, top line and sideways scroll they
// were left with (real keys move, select and scroll in the current page). A switch between
// two pages of the same shape leaves the window's pane widgets where they are: they show the
// page switched to.
TEST_F(TabDragWindowTest, ASeededWalkOverPagesFollowsAModelOfTheirOrderAndKeys)
{
    ASSERT_TRUE(Place(m_window, {0, 0, 900, 420}));
    // One walk: seed 20270101 with the selected tab's close button; OV_PAGE_WALK_SEEDS=n walks
    // n seeds from it on, each in a window of pages of its own, the close buttons in turn the
    // selected tab's, every tab's (any tab closed by its own) and the right-hand one.
    const int seeds = PageWalkSeeds();
    int64_t closeButton = 2;
    const auto walk = [&](int n) {
        const uint32_t seed = 20270101u + uint32_t(n);
        closeButton = n % 3 == 0 ? 2 : n % 3 == 1 ? 3 : 1;
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}, {"TabCloseBtn", std::to_string(closeButton)}}));
        OVTabBarsNeedRefresh();
        // The pages of the walk before, closed once this walk's are open (the window stays).
        const std::vector<uint64_t> earlier = OVDocumentsIn(m_window);
        // What the user sees of a pane: its caret, its selection and the line at its top.
        struct CPaneView {
            int64_t line = 0, column = 0, top = 0;
            bool selected = false;
            std::u16string text;
            int height = 0;  // of the pane's text; told, not compared
            double scrollX = 0;
            // The top line counts between views of a pane laid out at the same height (a pane never
            // laid out showed no lines; a taller one, in a window of its own, may show the last
            // lines from an earlier top).
            bool operator==(const CPaneView& other) const
            {
                return line == other.line && column == other.column && selected == other.selected && text == other.text &&
                       scrollX == other.scrollX && (top == other.top || height == 0 || height != other.height);
            }
        };
        struct CPage {
            std::string name;
            bool split = false;
            int keys = 0;  // the pane that had the keys when it was last current
            std::vector<CPaneView> views;  // of each pane, as last left by a step that acted on them
            bool scrolls = false;          // a file of many lines (not a new empty document)
            std::u16string text;           // the document's text
        };
        std::map<uint64_t, CPage> pages;
        std::vector<uint64_t> order;
        uint64_t current = 0;
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "p" + std::to_string(i) + (n ? "s" + std::to_string(n) : std::string()) + ".txt";
            // The second page's lines are wider than the window.
            current = Open(Write(name, 400, i == 2 ? 200 : 0));
            ASSERT_NE(current, 0u);
            order.push_back(current);
            pages[current].name = name;
            pages[current].scrolls = true;
        }
        for (const uint64_t id : earlier)
            OVCloseDocument(id);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(current).empty() && Model().Options().closeButton == closeButton; }));
        ASSERT_TRUE(Settled());
        const auto at = [&](uint64_t id) { return int64_t(std::find(order.begin(), order.end(), id) - order.begin()); };
        const auto keysIn = [&](uint64_t id, int pane) {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
            return size_t(pane) < panes.size() &&
                   gtk_root_get_focus(GTK_ROOT(m_window)) == GTK_WIDGET(OVTextViewOf(panes[size_t(pane)]));
        };
        // The page that becomes current when the current one goes: the tab after it, else before.
        const auto leave = [&](uint64_t id) {
            const int64_t i = at(id);
            if (id == current)
                current = size_t(i + 1) < order.size() ? order[size_t(i + 1)] : order[size_t(i - 1)];
            order.erase(order.begin() + i);
        };
        // The current page's panes once laid out in the window (a new pane is not at once), and a
        // split once laid out as one: the first pane's text above the second's (until the frame
        // after the split, the first keeps the place it had alone, where the split's panes now
        // stand).
        const auto laidOut = [&] {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(current);
            for (OvEditorView* pane : panes)
                if (GtkWidget* text = GTK_WIDGET(OVTextViewOf(pane)); !gtk_widget_get_mapped(text) || gtk_widget_get_height(text) <= 20)
                    return false;
            if (panes.size() < 2)
                return !panes.empty();
            graphene_rect_t first, second;
            GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(GTK_WIDGET(panes[0])));
            return gtk_widget_compute_bounds(GTK_WIDGET(OVTextViewOf(panes[0])), native, &first) &&
                   gtk_widget_compute_bounds(GTK_WIDGET(OVTextViewOf(panes[1])), native, &second) &&
                   first.size.height > 20 && second.size.height > 20 && first.origin.y + first.size.height <= second.origin.y;
        };
        // A real click into pane of the current page: the keys are there from now on.
        const auto clickPane = [&](int pane) {
            const std::vector<OvEditorView*> panes = OVDocumentPanes(current);
            if (size_t(pane) >= panes.size())
                return false;
            GtkWidget* text = GTK_WIDGET(OVTextViewOf(panes[size_t(pane)]));
            if (!SpinUntil(laidOut)) {
                ADD_FAILURE() << "pane " << pane << " of " << panes.size() << " is "
                              << (gtk_widget_get_mapped(text) ? "mapped, " : "not mapped, ") << gtk_widget_get_height(text)
                              << " px high";
                return false;
            }
            // The click is done once the pane had its release (its caret moved by the press).
            GtkEventController* watch = gtk_event_controller_legacy_new();
            gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
            int released = 0;
            g_signal_connect(watch, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer count) {
                                 *static_cast<int*>(count) += gdk_event_get_event_type(event) == GDK_BUTTON_RELEASE;
                                 return FALSE;
                             }),
                             &released);
            gtk_widget_add_controller(text, watch);
            const bool clicked = ClickWidget(text) && SpinUntil([&] { return released > 0; });
            gtk_widget_remove_controller(text, watch);
            if (!clicked) {
                GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(text));
                const graphene_point_t middle = GRAPHENE_POINT_INIT(float(gtk_widget_get_width(text)) / 2,
                                                                    float(gtk_widget_get_height(text)) / 2);
                graphene_point_t at{};
                GtkWidget* under = gtk_widget_compute_point(text, native, &middle, &at)
                                       ? gtk_widget_pick(native, at.x, at.y, GTK_PICK_DEFAULT)
                                       : nullptr;
                ADD_FAILURE() << "a click into pane " << pane << " of " << panes.size() << " reached no pane; under its middle "
                              << (under ? G_OBJECT_TYPE_NAME(under) : "nothing") << " at " << at.x << "," << at.y
                              << (under == text ? " (its own)" : "") << "; its text " << gtk_widget_get_width(text) << "x"
                              << gtk_widget_get_height(text) << (gtk_widget_get_sensitive(text) ? "" : " insensitive")
                              << (gtk_widget_get_can_target(text) ? "" : " not a target")
                              << (gtk_widget_is_sensitive(text) ? "" : " in an insensitive parent");
                return false;
            }
            pages[current].keys = pane;
            if (SpinUntil([&] { return keysIn(current, pane); }))
                return true;
            GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window));
            ADD_FAILURE() << "a click into pane " << pane << " left the keys in "
                          << (focus ? G_OBJECT_TYPE_NAME(focus) : "no widget");
            return false;
        };
        const auto viewsOf = [&](uint64_t id) {
            std::vector<CPaneView> views;
            for (OvEditorView* pane : OVDocumentPanes(id))
                views.push_back({OVCaretViewLine(pane), OVCaretColumn(pane), OVTopViewLine(pane), OVHasSelection(pane) != FALSE,
                                 OVSelectedTextLimit(pane, 1 << 20).value_or(u""),
                                 gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))), OVScrollX(pane)});
            return views;
        };
        const auto textOf = [](uint64_t id) {
            const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
            return doc && !doc->Reading() ? doc->CoreDocument()->GetText() : std::u16string(u"(reading)");
        };
        // The pages a step acted on take what their panes show now as the model's.
        const auto noteViews = [&](uint64_t id) { pages[id].views = viewsOf(id); };
        // Real keys: End, then typed at the end of the caret's line of pane of page id (shown, with
        // the keys), then Ctrl+S (the page closes later without a question); the model's text takes
        // the letters at that line's end.
        const auto typeAtLineEnd = [&](uint64_t id, size_t pane, const std::string& typed) {
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "End"}));
            int64_t line = 0;
            ASSERT_TRUE(SpinUntil([&] {
                const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
                if (pane >= panes.size() || OVHasSelection(panes[pane]))
                    return false;
                line = OVCaretViewLine(panes[pane]);
                return OVCaretColumn(panes[pane]) == int64_t(OVDocumentOf(id)->CoreDocument()->GetLineText(line).size());
            })) << "End took the caret to its line's end";
            ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "--delay", "20", typed}));
            std::u16string& text = pages[id].text;
            size_t start = 0;  // of the caret's line
            for (int64_t n = 0; n < line && start != std::u16string::npos; ++n)
                if ((start = text.find(u'\n', start)) != std::u16string::npos)
                    ++start;
            ASSERT_NE(start, std::u16string::npos) << "the model has no line " << line;
            const size_t end = text.find(u'\n', start);
            text.insert(end == std::u16string::npos ? text.size() : end, Utf8ToU16(typed));
            ASSERT_TRUE(SpinUntil([&] { return textOf(id) == text; })) << "typed into line " << line;
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+s"}));
            ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->IsEdited(); })) << "Ctrl+S saved the page";
            ASSERT_TRUE(Settled());
        };
        // Waits until the window's pages are the model's; false (with why) when they never are.
        std::string why;
        CShownBoxFrame frame;
        const auto matches = [&] {
            const bool same = SpinUntil([&] {
                why.clear();
                if (OVDocumentsIn(m_window) != order || OVCurrentDocumentIn(m_window) != current) {
                    why = "the window's pages or its current one are not the model's: ";
                    for (const uint64_t id : OVDocumentsIn(m_window))
                        why += std::to_string(id) + (id == OVCurrentDocumentIn(m_window) ? "* " : " ");
                    why += "against ";
                    for (const uint64_t id : order)
                        why += std::to_string(id) + (id == current ? "* " : " ");
                    return false;
                }
                std::vector<uint64_t> tabs;
                for (const COVTabInfo& tab : Model().Tabs())
                    tabs.push_back(tab.id);
                if (tabs != order || Model().SelectedIndex() != at(current)) {
                    why = "the tab bar shows another order or selection";
                    return false;
                }
                const std::string title = pages[current].name + " \u2014 Orvane";
                if (const char* shown = gtk_window_get_title(m_window); !shown || shown != title) {
                    why = std::string("the window's title is ") + (shown ? shown : "none") + ", not " + title;
                    return false;
                }
                if (OVDocumentPanes(current).size() != (pages[current].split ? 2u : 1u)) {
                    why = "the current page has another number of panes";
                    return false;
                }
                if (!PagesMeasureAsTheCurrentOne(m_window, why, frame))
                    return false;
                // The current page is laid out at its box's height, and every pane of it over 20 px.
                const int boxHeight = gtk_widget_get_height(ShownBoxIn(m_window));
                if (boxHeight <= 0 || !PageFillsItsBox(current, ShownBoxIn(m_window), why))
                    return false;
                for (OvEditorView* pane : OVDocumentPanes(current))
                    if (const int high = gtk_widget_get_height(GTK_WIDGET(OVTextViewOf(pane))); high <= 20) {
                        why = "a pane of the current page is " + std::to_string(high) + " px high";
                        return false;
                    }
                if (!keysIn(current, pages[current].keys)) {
                    why = "the keys are not in pane " + std::to_string(pages[current].keys) + " of the current page";
                    return false;
                }
                for (const auto& [id, page] : pages)
                    if (textOf(id) != page.text) {
                        why = page.name + " holds another text than the model's: " + U16ToUtf8(textOf(id).substr(0, 200));
                        return false;
                    }
                // Every page's active pane is one of its own, and each pane's scroll bars stand where
                // its own state is scrolled (the bars stay with the widgets a switch keeps).
                for (const auto& [id, page] : pages) {
                    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
                    if (std::find(panes.begin(), panes.end(), OVDocumentActivePane(id)) == panes.end()) {
                        why = page.name + "'s active pane is not one of its panes";
                        return false;
                    }
                    for (OvEditorView* pane : panes) {
                        const COVPane* state = OVPaneOf(pane);
                        GtkAdjustment* vbar = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(state->vbar));
                        GtkAdjustment* hbar = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(state->hbar));
                        if (gtk_adjustment_get_value(vbar) != state->layout.VerticalRange().value ||
                            gtk_adjustment_get_value(hbar) != state->layout.HorizontalRange().value) {
                            why = page.name + "'s scroll bars stand at " + std::to_string(gtk_adjustment_get_value(vbar)) +
                                  ", " + std::to_string(gtk_adjustment_get_value(hbar)) + " against its scroll " +
                                  std::to_string(state->layout.VerticalRange().value) + ", " +
                                  std::to_string(state->layout.HorizontalRange().value);
                            return false;
                        }
                    }
                }
                // Every page's panes show the caret, selection and scroll they were left with,
                // whatever switches, closes of other pages and moves between windows came since.
                for (const auto& [id, page] : pages)
                    if (!page.views.empty() && viewsOf(id) != page.views) {
                        const std::vector<CPaneView> now = viewsOf(id);
                        why = page.name + " shows another caret, selection or scroll:";
                        for (size_t n = 0; n < std::max(now.size(), page.views.size()); ++n) {
                            const auto tell = [](const std::vector<CPaneView>& views, size_t n) {
                                return n < views.size() ? std::to_string(views[n].line) + ":" + std::to_string(views[n].column) +
                                                              " top " + std::to_string(views[n].top) + " (" +
                                                              std::to_string(views[n].height) + " high)" +
                                                              (views[n].selected ? " selected" : "")
                                                        : std::string("none");
                            };
                            why += " pane " + std::to_string(n) + " " + tell(now, n) + " against " + tell(page.views, n);
                        }
                        return false;
                    }
                return true;
            });
            return same && Settled();
        };
        ASSERT_TRUE(clickPane(0));
        ASSERT_TRUE(Settled());
        for (const uint64_t id : order) {
            noteViews(id);
            pages[id].text = textOf(id);
        }
        ASSERT_TRUE(matches()) << why;
        std::mt19937 random(seed);
        std::set<int> kindsRun;
        // Before the seeded steps, scrolls with a split and its end between them on the last page
        // opened (of many lines): the first pane moves into the split and out of it scrolled, with
        // a selection. The seed starts again after them.
        const int leadIn[] = {9, 7, 9, 7};
        constexpr int seeded = 140;
        const int leadInSize = int(std::size(leadIn));
        for (int step = -leadInSize; step < seeded; ++step) {
            if (step == 0)
                random.seed(seed);
            const int kind = step < 0 ? leadIn[step + leadInSize] : int(random() % 11);
            const size_t count = order.size();
            // The pane widgets in the window before the step, and whether the page shown is split.
            const std::vector<OvEditorView*> panesBefore = OVDocumentPanes(current);
            const bool splitBefore = pages[current].split;
            std::string before;
            for (const uint64_t id : order)
                before += std::to_string(id) + (id == current ? "* " : " ");
            SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind << " of the tabs " << before);
            switch (kind) {
            case 0:
                ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F6"}));
                current = order[size_t(at(current) + 1) % count];
                break;
            case 1:
                ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+shift+F6"}));
                current = order[size_t(at(current) + int64_t(count) - 1) % count];
                break;
            case 2: {
                const size_t to = random() % count;
                ASSERT_TRUE(ClickTab(int64_t(to), 1, ClickOffset()));
                current = order[to];
                break;
            }
            case 3: {
                if (count < 3)
                    continue;
                // The current tab's own button, any tab's where every tab shows one, or the
                // right-hand one (of the current tab); after the first walk at a point of the
                // button random picks, 2 points inside its edges.
                const size_t target = closeButton == 3 ? random() % count : size_t(at(current));
                const COVRect close = closeButton == 1 ? Model().RightCloseRect() : Model().CloseRectOfTab(int64_t(target));
                ASSERT_FALSE(close.Empty());
                const double inX = n ? 2 + double(random() % 11) : close.width / 2;
                const double inY = n ? 2 + double(random() % 11) : close.height / 2;
                ASSERT_TRUE(ClickBar(close.x + inX, close.y + inY));
                const uint64_t closed = order[target];
                leave(closed);
                pages.erase(closed);
                break;
            }
            case 4: {
                if (count < 3)
                    continue;
                const size_t behind = (size_t(at(current)) + 1 + random() % (count - 1)) % count;
                const uint64_t closed = order[behind];
                ASSERT_TRUE(ClickTab(int64_t(behind), 2, ClickOffset()));
                // The tab's command runs on it selected: the close leaves it as a current one.
                current = closed;
                leave(closed);
                pages.erase(closed);
                break;
            }
            case 5: {
                if (count > 7)
                    continue;
                ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+n"}));
                uint64_t made = 0;
                ASSERT_TRUE(SpinUntil([&] {
                    made = OVCurrentDocumentIn(m_window);
                    return OVDocumentsIn(m_window).size() == count + 1 && !pages.count(made);
                }));
                order.push_back(made);
                pages[made].name = OVDocumentOf(made)->DisplayName();
                current = made;
                ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(made).empty(); }));
                noteViews(made);
                pages[made].text = textOf(made);
                break;
            }
            case 6: {
                // The tab pressed becomes current; dropped on its neighbour's middle, they trade places.
                const size_t from = random() % count;
                const size_t to = from == 0 ? 1 : from + 1 == count ? from - 1 : random() % 2 ? from + 1 : from - 1;
                const COVRect a = Model().RectOfTab(int64_t(from)), b = Model().RectOfTab(int64_t(to));
                int x = 0, y = 0, tx = 0, ty = 0;
                ASSERT_TRUE(ScreenPointOfBar(m_window, a.x + a.width / 2, a.y + a.height / 2, x, y));
                ASSERT_TRUE(ScreenPointOfBar(m_window, b.x + b.width / 2, b.y + b.height / 2, tx, ty));
                ASSERT_TRUE(MoveTo(x, y));
                ASSERT_TRUE(Button(true));
                for (int stride = 1; stride <= 8; ++stride)
                    ASSERT_TRUE(MoveTo(x + (tx - x) * stride / 8, y + (ty - y) * stride / 8));
                ASSERT_TRUE(Button(false));
                current = order[from];
                std::swap(order[from], order[to]);
                break;
            }
            case 7: {
                CPage& page = pages[current];
                const uint64_t id = current;
                const CPaneView first = viewsOf(id).at(0);
                ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+F12"}));
                page.split = !page.split;
                ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(id).size() == (page.split ? 2u : 1u); }));
                // The first pane moves into the split or out of it as it is: its caret, its
                // selection and the line at its top stay.
                ASSERT_TRUE(SpinUntil(laidOut));
                const CPaneView moved = viewsOf(id).at(0);
                EXPECT_EQ(moved.line, first.line) << (page.split ? "split" : "unsplit");
                EXPECT_EQ(moved.column, first.column) << (page.split ? "split" : "unsplit");
                EXPECT_EQ(moved.selected, first.selected) << (page.split ? "split" : "unsplit");
                EXPECT_TRUE(moved.text == first.text) << (page.split ? "split" : "unsplit");
                EXPECT_EQ(moved.top, first.top) << (page.split ? "split" : "unsplit");
                ASSERT_TRUE(clickPane(page.split ? int(random() % 2) : 0));
                ASSERT_TRUE(Settled());
                noteViews(id);
                break;
            }
            case 8:
                if (!pages[current].split)
                    continue;
                ASSERT_TRUE(clickPane(1 - pages[current].keys));
                ASSERT_TRUE(Settled());
                noteViews(current);
                break;
            case 9: {
                // Real keys into the pane with the keys: to the end, some pages up, and a few lines
                // selected upwards; the pane scrolls with the caret.
                if (!pages[current].scrolls)
                    continue;
                std::vector<std::string> keys = {"key", "--window", "WID", "ctrl+End"};
                for (int n = int(random() % 4); n > 0; --n)
                    keys.push_back("Page_Up");
                const int ups = 1 + int(random() % 3);
                for (int n = ups; n > 0; --n)
                    keys.push_back("shift+Up");
                const uint64_t id = current;
                const size_t pane = size_t(pages[id].keys);
                ASSERT_LT(pane, OVDocumentPanes(id).size());
                // The pane sees every Up key let go before its views are noted: the toolkit takes
                // one event from the display a turn, so the first shift+Up's selection and scroll
                // can show while the others still wait.
                GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id)[pane]));
                int released = 0;
                GtkEventController* watch = gtk_event_controller_legacy_new();
                gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
                g_signal_connect(watch, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer count) {
                                     *static_cast<int*>(count) += gdk_event_get_event_type(event) == GDK_KEY_RELEASE &&
                                                                  gdk_key_event_get_keyval(event) == GDK_KEY_Up;
                                     return FALSE;
                                 }),
                                 &released);
                gtk_widget_add_controller(text, watch);
                const bool sent = GtkTestXDo(m_xid, keys);
                const bool all = sent && SpinUntil([&] { return released == ups; });
                gtk_widget_remove_controller(text, watch);
                ASSERT_TRUE(all) << released << " of " << ups << " Up keys let go in the pane";
                ASSERT_TRUE(SpinUntil([&] {
                    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
                    return pane < panes.size() && OVHasSelection(panes[pane]) && OVTopViewLine(panes[pane]) > 0;
                })) << "the keys moved the caret, selected and scrolled";
                ASSERT_TRUE(Settled());
                // Then letters typed at the end of the caret's line (End first: no selection is
                // replaced) land there in the page shown alone; the pane follows the caret sideways.
                ASSERT_NO_FATAL_FAILURE(typeAtLineEnd(id, pane, "t" + std::to_string(step + 100)));
                noteViews(id);
                break;
            }
            default: {
                // A page of one pane (where the other window may put its keys is no concern here).
                if (count < 2 || pages[current].split)
                    continue;
                const uint64_t moved = current;
                GtkWindow* other = OVMoveDocumentToWindow(moved, nullptr);
                ASSERT_NE(other, nullptr);
                ASSERT_NE(other, m_window);
                leave(moved);
                ASSERT_TRUE(SettledOf(other));
                EXPECT_EQ(OVDocumentsIn(other), std::vector<uint64_t>{moved});
                EXPECT_EQ(OVCurrentDocumentIn(other), moved);
                EXPECT_STREQ(gtk_window_get_title(other), (pages[moved].name + " \u2014 Orvane").c_str());
                EXPECT_TRUE(PagesMeasureAsTheCurrentOne(other, why, frame)) << "the window of its own: " << why;
                ASSERT_TRUE(matches()) << "the window left: " << why;
                gpointer alive = other;
                g_object_add_weak_pointer(G_OBJECT(other), &alive);
                const size_t place = random() % (order.size() + 1);
                ASSERT_EQ(OVMoveDocumentToWindow(moved, m_window, int(place)), m_window);
                EXPECT_TRUE(SpinUntil([&] { return alive == nullptr; })) << "the emptied window goes";
                if (alive)
                    g_object_remove_weak_pointer(G_OBJECT(other), &alive);
                order.insert(order.begin() + ptrdiff_t(place), moved);
                current = moved;
                // The first window has the keys of the X server again (no window manager gives
                // them back when the window that had them goes).
                if (!gtk_window_is_active(m_window)) {
                    ASSERT_TRUE(GtkTestXDo(m_xid, {"windowfocus", "WID"}));
                }
                ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window) != FALSE; }));
                // Its caret and selection came back as they were; its top line is what the other
                // window's height left (a taller pane shows the last lines from an earlier top).
                ASSERT_TRUE(Settled());
                const std::vector<CPaneView> back = viewsOf(moved);
                for (size_t n = 0; n < back.size() && n < pages[moved].views.size(); ++n)
                    pages[moved].views[n].top = back[n].top, pages[moved].views[n].height = back[n].height;
                break;
            }
            }
            kindsRun.insert(kind);
            ASSERT_TRUE(matches()) << why;
            // A switch between pages of the same shape keeps the window's panes: the page shown has
            // the widgets the page left had.
            if (kind <= 2 && count == order.size() && pages[current].split == splitBefore &&
                OVDocumentPanes(current) != panesBefore) {
                const std::vector<OvEditorView*> now = OVDocumentPanes(current);
                EXPECT_EQ(now, panesBefore) << "the window's pane widgets changed at a switch between pages of one shape";
            }
            // A pane taken before it was laid out (a new pane, a page not shown yet) or at another
            // height counts from the first step that shows it laid out at its height now.
            const std::vector<CPaneView>& noted = pages[current].views;
            const std::vector<CPaneView> now = viewsOf(current);
            if (noted.size() == now.size() && !std::equal(noted.begin(), noted.end(), now.begin(), [](const CPaneView& a, const CPaneView& b) {
                    return a.height == b.height;
                }) && std::none_of(now.begin(), now.end(), [](const CPaneView& v) { return v.height == 0; }))
                noteViews(current);
        }
        if (n == 0) {
            EXPECT_EQ(kindsRun.size(), 11u) << "the seed runs every kind of step";
        }
    };
    for (int n = 0; n < seeds && !HasFatalFailure(); ++n) {
        SCOPED_TRACE(testing::Message() << "walk " << n << " of " << seeds);
        walk(n);
    }
}

// A double click on a tab of a window behind the focus runs the tab's double-click command
// ("TabDblClkCmd", a window of its own) on that tab: the active window's tabs stay. The same
// command, and an edit command, run on a tab whose window is not active yet act on that tab
// and its pane (a window manager may activate the window after the command ran).
TEST_F(TabBarTwoWindowsTest, ACommandOnATabOfAWindowNotYetActiveActsOnThatTab)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    // The active window holds one tab, the other window two: the command's state comes from
    // the tab's window (with the active window's facts New Group is refused).
    const uint64_t a = Open(Write("front-a.txt"));
    const uint64_t b = Open(Write("back-b.txt")), d = Open(Write("back-d.txt"));
    GtkWindow* other = SecondWindowBehindTheFocus({b, d});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(gtk_window_is_active(m_window));
    const CDoubleClickGuard guard(60000, 8);  // the two presses make one double click whatever the load
    const COVRect first = OVTabBarModel(OVTabBarOf(other)).RectOfTab(0);
    ASSERT_TRUE(ClickBarOf(other, first.x + 12, first.y + first.height / 2, 1, 2));
    ASSERT_TRUE(SpinUntil([&] {
        GtkWindow* own = OVDocumentWindow(b);
        return own && own != other && own != m_window;
    })) << "the tab double-clicked has a window of its own";
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
    EXPECT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{d}));
    EXPECT_EQ(OVDocumentsIn(OVDocumentWindow(b)), (std::vector<uint64_t>{b}));
    // The same command run on a tab before its window became the active one (a window manager
    // that activates windows later than this turn of the loop): it acts on that tab all the same.
    const uint64_t f = Open(Write("back-f.txt"));
    ASSERT_EQ(OVMoveDocumentToWindow(f, other), other);
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
    ASSERT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{d, f}));
    ASSERT_TRUE(OVRunCommandOnTab("ID_NEW_GROUP", d));
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
    EXPECT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{f}));
    EXPECT_NE(OVDocumentWindow(d), other);
    EXPECT_NE(OVDocumentWindow(d), m_window);
    // An edit command run so goes to that tab's pane, not to the active window's.
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
    ASSERT_TRUE(OVRunCommandOnTab("ID_EDIT_SELECT_ALL", f));
    EXPECT_TRUE(OVHasSelection(OVDocumentPanes(f).front()));
    EXPECT_FALSE(OVHasSelection(OVDocumentPanes(OVCurrentDocumentIn(m_window)).front()));
}

// The group commands run on a tab act on that tab's window while the other window is active:
// the tab moves to the next or the previous group (here the active window, groups wrapping),
// or gets a window of its own, minimized; the active window's own tab stays.
TEST_F(TabBarTwoWindowsTest, GroupCommandsRunOnATabActOnThatTabsWindow)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("front-a.txt"));
    const uint64_t b = Open(Write("back-b.txt")), d = Open(Write("back-d.txt"));
    GtkWindow* other = SecondWindowBehindTheFocus({b, d});
    ASSERT_NE(other, nullptr);
    struct CRow {
        const char* command;
        bool ownWindow;  // the tab gets a window of its own, else it goes to the active window
    } const rows[] = {{"ID_MOVE_NEXT_GROUP", false}, {"ID_MOVE_PREV_GROUP", false}, {"ID_NEW_GROUP_MINIMIZE", true}};
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.command);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
        ASSERT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
        ASSERT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{b, d}));
        ASSERT_TRUE(OVRunCommandOnTab(row.command, d));
        EXPECT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{b}));
        if (row.ownWindow) {
            EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
            EXPECT_NE(OVDocumentWindow(d), m_window);
            EXPECT_NE(OVDocumentWindow(d), other);
        } else {
            EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, d}));
        }
        ASSERT_EQ(OVMoveDocumentToWindow(d, other), other);
    }
}

// A command run on a tab waits (a nested loop) while the tab menu opens on another tab, and ends
// before the menu does (the menu's target goes in an idle after it closed): the menu's item acts
// on its tab, and once both are gone the menu bar's commands act on the active window again,
// never on a tab of either.
TEST_F(TabBarTwoWindowsTest, AMenuBarCommandAfterATabMenuActsOnTheActiveWindow)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("front-a.txt")), c = Open(Write("front-c.txt"));
    const uint64_t b = Open(Write("back-b.txt")), d = Open(Write("back-d.txt"));
    GtkWindow* other = SecondWindowBehindTheFocus({b, d});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(gtk_window_is_active(m_window));
    ASSERT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, c}));
    ASSERT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{b, d}));
    auto waiting = std::make_unique<COVCommandTarget>(d);
    ASSERT_EQ(COVCommandTarget::Document(), d);
    const COVRect first = OVTabBarModel(OVTabBarOf(other)).RectOfTab(0);
    ASSERT_TRUE(ClickBarOf(other, first.x + 12, first.y + first.height / 2, 3, 1));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(OVTabBarOf(other)))) != nullptr; }));
    EXPECT_EQ(COVCommandTarget::Document(), b) << "the menu's tab";
    waiting.reset();
    EXPECT_EQ(COVCommandTarget::Document(), b) << "the menu's tab, the command before it having ended";
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(menu, "Arrange by Name")) != nullptr; }));
    ASSERT_TRUE(ClickWidget(item));
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GTK_WIDGET(OVTabBarOf(other))) == nullptr; }));
    PumpX();  // the menu's target goes
    EXPECT_EQ(COVCommandTarget::Document(), 0u);
    // The click may have made the other window active: the first becomes it again.
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
    EXPECT_EQ(OVCurrentDocumentId(), OVCurrentDocumentIn(m_window));
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_EDIT_SELECT_ALL"));
    EXPECT_TRUE(OVHasSelection(OVDocumentPanes(OVCurrentDocumentIn(m_window)).front()));
    for (uint64_t id : {b, d})
        EXPECT_FALSE(OVHasSelection(OVDocumentPanes(id).front())) << "a tab of the other window";
}

// A press on a close button closes its tab only when released over that same button: held,
// moved away and back it closes; moved away and released elsewhere it closes nothing.
TEST_F(TabDragWindowTest, ACloseButtonClosesOnlyWhenReleasedOverIt)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Place(m_window, {0, 0, 600, 300}));
    ASSERT_TRUE(Settled());
    const auto closeOfCurrent = [&](int& x, int& y) {
        const COVRect close = Model().CloseRectOfTab(Model().SelectedIndex());
        return !close.Empty() && ScreenPointOfBar(m_window, close.x + close.width / 2, close.y + close.height / 2, x, y);
    };
    int x = 0, y = 0;
    ASSERT_TRUE(closeOfCurrent(x, y));
    ASSERT_EQ(OVCurrentDocumentIn(m_window), c);
    // Away onto another tab and released there: nothing closes.
    ASSERT_TRUE(MoveTo(x, y));
    ASSERT_TRUE(Button(true));
    for (int dx : {-10, -40, -80})
        ASSERT_TRUE(MoveTo(x + dx, y));
    ASSERT_TRUE(Button(false));
    PumpX();
    EXPECT_NE(OVDocumentOf(c), nullptr) << "released away from the button";
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    // Away and back over it: the tab closes.
    ASSERT_TRUE(MoveTo(x, y));
    ASSERT_TRUE(Button(true));
    for (int dx : {-10, -40, -80, -40, -10, 0})
        ASSERT_TRUE(MoveTo(x + dx, y));
    ASSERT_TRUE(Button(false));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(c) == nullptr; })) << "released over the button pressed";
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b}));
}

// A tab dragged out over another window's bar and back onto its own bar at its own place
// stays where it was: every window's tabs and their order as before, the other bar's mark gone
// when the pointer left it, no window made; the bar's next drag along it reorders as ever.
TEST_F(TabDragWindowTest, ATabDraggedOverAnotherBarAndDroppedBackWhereItWasStaysThere)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    const uint64_t d = Open(Write("d.txt")), e = Open(Write("e.txt"));
    GtkWindow* other = WindowBelow({d, e});
    ASSERT_NE(other, nullptr);
    const size_t windows = OVDocumentWindows().size();
    const COVRect own = Model().RectOfTab(1);
    ASSERT_TRUE(DragOut(m_window, 1));
    const COVRect target = OVTabBarModel(OVTabBarOf(other)).RectOfTab(0);
    ASSERT_TRUE(HoverBarUntilMark(other, target.x + target.width / 2 + 6, target.y + target.height / 2, 1))
        << "the insertion mark";
    // Back onto its own tab, right of its centre: the mark after it, its own place.
    ASSERT_TRUE(HoverBarUntilMark(m_window, own.x + own.width / 2 + 6, own.y + own.height / 2, 2))
        << "the mark on its own bar";
    EXPECT_EQ(OVTabBarDropMark(OVTabBarOf(other)), -1) << "the other bar's mark went with the pointer";
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; }));
    Pump();
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    EXPECT_EQ(OVDocumentsIn(other), (std::vector<uint64_t>{d, e}));
    EXPECT_EQ(OVDocumentWindows().size(), windows);
    EXPECT_EQ(OVCurrentDocumentIn(m_window), b);
    EXPECT_EQ(OVTabBarDropMark(Bar()), -1);
    ASSERT_TRUE(Settled());
    // The next drag along the bar: the first tab after the last.
    ASSERT_TRUE(DragAlongBar(0, 2));
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentsIn(m_window) == std::vector<uint64_t>{b, c, a}; }));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), a);
}

// An edited document dragged out to a window of its own keeps its unsaved text, its edited
// state and its undo; a read-only one dropped on that window's bar stays read-only there and
// its tab shows the lock.
TEST_F(TabDragWindowTest, AnEditedOrReadOnlyDocumentDraggedOutKeepsItsTextUndoAndState)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Place(m_window, {0, 120, 500, 300}));
    ASSERT_TRUE(Settled());
    const auto line0 = [](uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)); };
    ASSERT_TRUE(OVSelectDocument(b));
    ASSERT_TRUE(OVInsertText(OVDocumentPanes(b).front(), u"unsaved "));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(b)->IsEdited() && Model().TitleOfTab(1) == "b.txt \u2022"; }));
    OVDocumentOf(c)->CoreDocument()->m_bReadOnly = 1;
    OVTabBarNeedsRefresh(m_window);
    ASSERT_TRUE(SpinUntil([&] { return Model().Tabs()[2].symbols == std::vector<std::string>{OVTabSymbolReadOnly}; }));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(DragOut(m_window, 1));
    for (int step : {0, 1})
        ASSERT_TRUE(MoveTo(700 + step * 10, 500 + step * 10));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentWindow(b) != m_window && OVDocumentWindow(b) != nullptr; }));
    ASSERT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; }));
    GtkWindow* own = OVDocumentWindow(b);
    EXPECT_TRUE(OVDocumentOf(b)->IsEdited());
    EXPECT_EQ(line0(b), "unsaved b.txt");
    ASSERT_TRUE(SettledOf(own));
    EXPECT_EQ(OVTabBarModel(OVTabBarOf(own)).TitleOfTab(0), "b.txt \u2022");
    // The read-only document onto the new window's bar, after its tab.
    ASSERT_TRUE(Place(own, {0, 520, 500, 250}));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(SettledOf(own));
    ASSERT_TRUE(DragOut(m_window, 1));
    const COVRect tab = OVTabBarModel(OVTabBarOf(own)).RectOfTab(0);
    ASSERT_TRUE(HoverBarUntilMark(own, tab.x + tab.width - 4, tab.y + tab.height / 2, 1));
    ASSERT_TRUE(Button(false));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(own) == std::vector<uint64_t>{b, c}; }));
    ASSERT_TRUE(SettledOf(own));
    EXPECT_NE(OVDocumentOf(c)->CoreDocument()->m_bReadOnly, 0);
    EXPECT_EQ(OVTabBarModel(OVTabBarOf(own)).Tabs()[1].symbols, std::vector<std::string>{OVTabSymbolReadOnly});
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a}));
    // The moved document's undo takes its unsaved text back.
    ASSERT_TRUE(OVSelectDocument(b));
    ASSERT_TRUE(OVUndo(OVDocumentPanes(b).front()));
    EXPECT_TRUE(SpinUntil([&] { return line0(b) == "b.txt"; }));
}

// Whether a label shows in a surface of its own under root (a tool tip).
bool TipShown(GtkWidget* root)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child) && gtk_widget_get_mapped(child) && !GTK_IS_WINDOW(gtk_widget_get_native(child)))
            return true;
        if (TipShown(child))
            return true;
    }
    return false;
}

// The tool tip of a tab shows its path as it is: characters that mark up text (< > & quotes)
// as themselves, bytes that are no UTF-8 as U+FFFD, a very long path within the screen's width;
// a new document without a file shows its title.
TEST_F(TabBarWindowTest, ToolTipsShowPathsAsTheyAreWithinTheScreen)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const std::string longFolder = std::string(200, 'd') + "/" + std::string(200, 'e');
    std::filesystem::create_directories(GtkTestRoot() / ("tabs" + std::to_string(m_serial)) / longFolder);
    const std::vector<std::string> paths = {Write("<i>bold<i> & \"q\" 'a' &amp;.txt"), Write("bad\xff\xfe name.txt"),
                                            Write(longFolder + "/" + std::string(200, 'f') + ".txt")};
    for (const std::string& path : paths)
        Open(path);
    const uint64_t untitled = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(untitled, 0u);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(Model().Tabs().size(), 4u);
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_display_get_default(),
                                                             gtk_native_get_surface(GTK_NATIVE(m_window)));
    ASSERT_NE(monitor, nullptr);
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(m_window), &sx, &sy);
    for (int64_t index = 0; index < 4; ++index) {
        const std::string expected = index < 3 ? OVTabDisplayText(paths[size_t(index)]) : Model().TitleOfTab(3);
        SCOPED_TRACE(expected);
        if (index == 1) {
            EXPECT_NE(expected.find("\xEF\xBF\xBD"), std::string::npos);
        }
        // Off the window first (the tool tip goes), then onto the tab in two steps.
        ASSERT_TRUE(GtkTestXDo(m_xid, {"mousemove", "--screen", "0", "4000", "4000"}));
        ASSERT_TRUE(SpinUntil([&] { return !TipShown(GTK_WIDGET(m_window)); }));
        const COVRect r = Model().RectOfTab(index);
        graphene_point_t at;
        const graphene_point_t point = GRAPHENE_POINT_INIT(float(r.x + 20), float(r.y + r.height / 2));
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(Bar()), GTK_WIDGET(m_window), &point, &at));
        for (int dx : {-4, 0})
            ASSERT_TRUE(GtkTestXDo(m_xid, {"mousemove", "--window", "WID", std::to_string(int(at.x + sx) + dx),
                                           std::to_string(int(at.y + sy))}));
        // The toolkit's tool tips of a display may still follow a window of an earlier case: the
        // bar is asked again where the pointer is now.
        gtk_widget_trigger_tooltip_query(GTK_WIDGET(Bar()));
        GtkWidget* label = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (label = GtkTestLabelShowing(GTK_WIDGET(m_window), expected)) != nullptr; }))
            << "the tool tip shows the text as it is";
        GtkNative* tip = gtk_widget_get_native(label);
        ASSERT_NE(tip, nullptr);
        EXPECT_LE(gdk_surface_get_width(gtk_native_get_surface(tip)), screen.width) << "the tool tip fits the screen";
    }
}

// While the question about an edited tab's close is up (a modal dialog), clicks, middle clicks
// and drags on the bar close, select and move nothing; Cancel keeps the document with its text,
// and the bar works again.
TEST_F(TabDragWindowTest, WhileASaveQuestionIsUpTheBarClosesSelectsAndMovesNothing)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
    const uint64_t a = Open(Write("a.txt")), b = Open(Write("b.txt")), c = Open(Write("c.txt"));
    ASSERT_TRUE(Place(m_window, {0, 120, 600, 300}));
    ASSERT_TRUE(Settled());
    for (uint64_t id : {a, c}) {
        ASSERT_TRUE(OVSelectDocument(id));
        ASSERT_TRUE(OVInsertText(OVDocumentPanes(id).front(), u"kept "));
    }
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(a)->IsEdited() && OVDocumentOf(c)->IsEdited(); }));
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(ClickTab(0, 2));
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the edited document asks first";
    GtkWidget* question = OVOpenQuestion();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(question); }));
    const uint64_t current = OVCurrentDocumentIn(m_window);
    // A click on another tab, a middle click on the other edited tab, a drag along the bar.
    ASSERT_TRUE(ClickTab(1));
    ASSERT_TRUE(ClickTab(2, 2, 30));
    ASSERT_TRUE(DragAlongBar(0, 2));
    PumpX();
    EXPECT_EQ(OVOpenQuestion(), question) << "one question, the same";
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    EXPECT_EQ(OVCurrentDocumentIn(m_window), current);
    gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() == nullptr; }));
    PumpX();
    EXPECT_EQ(OVDocumentsIn(m_window), (std::vector<uint64_t>{a, b, c}));
    for (uint64_t id : {a, c}) {
        EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
        EXPECT_EQ(U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetLineText(0)).substr(0, 5), "kept ");
    }
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(ClickTab(1, 1, 20));
    EXPECT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == b; })) << "the bar takes clicks again";
}

}  // namespace
