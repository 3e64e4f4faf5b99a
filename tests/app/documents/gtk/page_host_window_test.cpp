// The box that shows a window's current page, in real windows under Xvfb with real keys
// (xdotool): Tab and Shift+Tab walk the page in the order the eye reads it (the find bar above
// the text, then the text, then the CSV converter docked below it), before and after a switch
// to a page of the same shape and back; the widget tree (which the accessibility tree follows)
// holds them in that order; and a window made as short as it can be keeps the text above the
// status bar.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/csv/gtk/csv_converter_bar.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class PageHostWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));
        ASSERT_TRUE(GtkTestStartInItsWindow(m_app, "PageHost", m_window, m_xid, &m_serial));
    }
    void TearDown() override
    {
        if (OVCsvConverter::IsShown())
            OVCsvConverter::Toggle();
        OVRemoveOption("CsvConverterPos");
        if (!m_app)
            return;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
        OVSetArgumentDomain({});
        OVUserDefaults::Standard().Remove("OVOpenIn");
    }
    uint64_t Open(const std::string& name)
    {
        const std::filesystem::path path = GtkTestRoot() / ("page_host" + std::to_string(m_serial)) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "a,b\nc,d\n";
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        EXPECT_NE(id, 0u) << error;
        EXPECT_TRUE(
            SpinUntil([&] { return id && !OVDocumentPanes(id).empty() && OVCurrentDocumentIn(m_window) == id; }));
        return id;
    }
    // CSV > CSV Converter, as its menu item runs it: whether the item was enabled and the
    // converter shows.
    bool ShowTheConverter()
    {
        OVUpdateCommandStates();
        if (!g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "csvConverter"))
            return false;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "csvConverter", nullptr);
        return SpinUntil([] { return OVCsvConverter::IsShown(); });
    }
    // The CSV converter docked below the panes, two CSV documents named a and b opened in the
    // window, then the converter shown: their ids in first and second.
    void OpenTwoWithTheConverterBelow(const std::string& a, const std::string& b, uint64_t& first, uint64_t& second)
    {
        OVSetOptionInt("CsvConverterPos", 3);  // docked below the panes
        first = Open(a);
        second = Open(b);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(ShowTheConverter()) << "CSV > CSV Converter enabled, the converter shown";
    }
    // Each page of ids made current in turn (Ctrl+Shift+F6 where another one is) and its find
    // bar shown (Search > Find Bar); then then(id) checks what the case wants of that page.
    void ShowTheFindBarOn(const std::vector<uint64_t>& ids, const std::function<void(uint64_t)>& then)
    {
        for (const uint64_t id : ids) {
            if (OVCurrentDocumentIn(m_window) != id) {
                ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+shift+F6"}));
            }
            ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == id; }));
            ASSERT_TRUE(GtkTestClickMenu(m_window, {"Search", "Find Bar"}));
            ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(id); }));
            then(id);
            if (HasFatalFailure())
                return;
        }
    }
    GtkWidget* Focus() { return gtk_root_get_focus(GTK_ROOT(m_window)); }
    GtkWidget* Text(uint64_t id) { return GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())); }
    // A real key that moves the focus, then the focus once it moved from where it was (or,
    // given, once arrived says it is where it should go; the harness's patience either way).
    GtkWidget* Press(const std::string& key, const std::function<bool(GtkWidget*)>& arrived = nullptr)
    {
        GtkWidget* before = Focus();
        EXPECT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", key}));
        EXPECT_TRUE(SpinUntil([&] { return arrived ? arrived(Focus()) : Focus() != before; }))
            << key << " left the focus in a " << (Focus() ? G_OBJECT_TYPE_NAME(Focus()) : "none");
        return Focus();
    }

    // Until the window drew a whole frame (its layout in it) after this call.
    void WaitForAFrame()
    {
        int frames = 0;
        const guint tick = gtk_widget_add_tick_callback(
            GTK_WIDGET(m_window),
            [](GtkWidget*, GdkFrameClock*, gpointer data) {
                ++*static_cast<int*>(data);
                return gboolean(G_SOURCE_CONTINUE);
            },
            &frames, nullptr);
        EXPECT_TRUE(SpinUntil([&] { return frames >= 2; })) << "the window drew no frame";
        gtk_widget_remove_tick_callback(GTK_WIDGET(m_window), tick);
    }

    // A click in the find box of the current page id, once the box stands where the window's
    // frames keep it (five looks and two frames), read once the click was handled (the bar may
    // have had the keys before): whether the keys went there.
    bool KeysIntoTheFindBar(uint64_t id)
    {
        GtkWidget* bar = GTK_WIDGET(OVFindBarOf(id));
        const std::function<GtkWidget*(GtkWidget*)> entryIn = [&](GtkWidget* widget) -> GtkWidget* {
            if (GTK_IS_ENTRY(widget))
                return widget;
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
                 child = gtk_widget_get_next_sibling(child))
                if (GtkWidget* found = entryIn(child))
                    return found;
            return nullptr;
        };
        GtkWidget* box = bar ? entryIn(bar) : nullptr;
        return box && GtkTestWaitUntilStill(box, 2) && GtkTestClickMiddle(box) && SpinUntil([&] {
                   GtkWidget* focus = Focus();
                   return focus && (focus == bar || gtk_widget_is_ancestor(focus, bar));
               });
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    std::string m_xid;
    int m_serial = 0;
};

bool Within(GtkWidget* widget, GtkWidget* box)
{
    return widget && box && (widget == box || gtk_widget_is_ancestor(widget, box));
}

// Where each of widgets stands in a walk of root's widget tree that takes every widget before its
// children and the children in their order (the order the accessibility tree gives assistive
// tools); -1 for one not found.
std::vector<int> TreeOrder(GtkWidget* root, const std::vector<GtkWidget*>& widgets)
{
    std::vector<int> at(widgets.size(), -1);
    int index = 0;
    const std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        for (size_t i = 0; i < widgets.size(); ++i)
            if (widgets[i] == widget)
                at[i] = index;
        ++index;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            walk(child);
    };
    walk(root);
    return at;
}

}  // namespace

// Over a page with the find bar above the text and the CSV converter docked below it: Tab from
// the find bar (a click put the keys there, and a switch back to the page gives them back
// there) goes through the find bar's own widgets to the text and never below it first, and
// Shift+Tab from the converter's first widget goes back to the text (the text comes after
// everything above it and before everything below it). In the
// window's widget tree, whose order the accessibility tree follows, the find bar comes before
// the text, and the text before the dock below and the status bar. The same right after Ctrl+F6
// to a page of the same shape (its panes given to the window's kept widgets), the keys pressed
// before the window's next frame lays the page out, and after Ctrl+Shift+F6 back once a frame
// passed.
TEST_F(PageHostWindowTest, TabAndShiftTabWalkThePageInTheOrderTheEyeReads)
{
    uint64_t first = 0, second = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTwoWithTheConverterBelow("first.csv", "second.csv", first, second));
    ASSERT_NO_FATAL_FAILURE(ShowTheFindBarOn({second, first}, [&](uint64_t id) {
        ASSERT_TRUE(KeysIntoTheFindBar(id));  // where a switch back gives them again
    }));
    const struct {
        const char* name;
        const char* key;  // the switch before the walk
        uint64_t id;
        bool frame;  // a frame of the window passes before the keys
    } steps[] = {{"the first page", nullptr, first, true},
                 {"Ctrl+F6 to the second, the keys at once", "ctrl+F6", second, false},
                 {"Ctrl+Shift+F6 back to the first, after a frame", "ctrl+shift+F6", first, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.key) {
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", step.key}));
        }
        const uint64_t id = step.id;
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == id; }));
        GtkWidget* bar = GTK_WIDGET(OVFindBarOf(id));
        GtkWidget* below = GTK_WIDGET(OVDocumentDockSlot(id, 3));
        GtkWidget* status = gtk_widget_get_parent(OVStatusMessageLabel(id));
        ASSERT_TRUE(bar && below && status);
        ASSERT_TRUE(SpinUntil([&] {
            const std::shared_ptr<OVCsvConverterBar> converter = OVCsvConverter::BarOf(id);
            return converter && Within(converter->Widget(), below) && gtk_widget_get_mapped(converter->Widget());
        })) << "the converter docked below the text";
        ASSERT_TRUE(Within(bar, GTK_WIDGET(OVDocumentBarSlot(id)))) << "the find bar stands above the text";
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_mapped(Text(id)); }));
        if (step.frame)
            WaitForAFrame();
        const std::vector<int> order = TreeOrder(GTK_WIDGET(m_window), {bar, Text(id), below, status});
        EXPECT_TRUE(order[0] >= 0 && order[0] < order[1] && order[1] < order[2] && order[2] < order[3])
            << "in the widget tree the find bar stands at " << order[0] << ", the text at " << order[1]
            << ", the dock below at " << order[2] << " and the status bar at " << order[3];

        // Tab from the find bar (the switch gave the keys back where the page had them): the
        // bar's widgets, then the text.
        ASSERT_TRUE(SpinUntil([&] { return Within(Focus(), bar); })) << "the keys in the find bar";
        std::vector<std::string> walked;
        for (int presses = 0; presses < 40 && !Within(Focus(), Text(id)); ++presses) {
            GtkWidget* now = Press("Tab");
            walked.push_back(now ? G_OBJECT_TYPE_NAME(now) : "none");
            ASSERT_FALSE(Within(now, below) || Within(now, status))
                << "Tab went below the text before the text, after " << [&] {
                       std::string names;
                       for (const std::string& name : walked)
                           names += name + " ";
                       return names;
                   }();
            if (!Within(now, Text(id))) {
                ASSERT_TRUE(Within(now, bar)) << "Tab left the find bar for a " << walked.back();
            }
        }
        EXPECT_TRUE(Within(Focus(), Text(id))) << "Tab from the find bar reaches the text";

        // Shift+Tab from the first widget of the dock below: the text.
        ASSERT_TRUE(gtk_widget_child_focus(below, GTK_DIR_TAB_FORWARD));
        ASSERT_TRUE(Within(Focus(), below));
        GtkWidget* back = Press("shift+Tab", [&](GtkWidget* focus) { return Within(focus, Text(id)); });
        EXPECT_TRUE(Within(back, Text(id))) << "Shift+Tab from below the text went to a "
                                            << (back ? G_OBJECT_TYPE_NAME(back) : "none");
        ASSERT_TRUE(KeysIntoTheFindBar(id));
    }
}

// A page switched to has its parts placed (measured and given their places) by the time the
// switch returns to the main loop, before the window's next frame: read at once (in a callback
// of the highest priority queued by the switch's notification), the text, the find bar above
// it, the CSV converter docked below it and the status bar have their sizes and stand where
// the next frames keep them. For Ctrl+F6 to a page of the same shape (its panes given to the
// window's kept widgets), Ctrl+Shift+F6 back, and a click on the other page's tab. The places
// are given in the page box's present size: with the find bar's band in the toolbar area,
// clicks between a page whose find bar shows there and one whose bar is hidden change the
// area's height, and the page's parts, placed at once (the text has its size), move on the
// next frame with the box.
TEST_F(PageHostWindowTest, APageSwitchedToHasItsPartsPlacedBeforeTheNextFrame)
{
    const CToolbarBandForCase band(OVToolbarBandFind, false);
    uint64_t first = 0, second = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTwoWithTheConverterBelow("placed1.csv", "placed2.csv", first, second));
    ASSERT_NO_FATAL_FAILURE(ShowTheFindBarOn({second, first}, [&](uint64_t id) {
        ASSERT_TRUE(SpinUntil([&] {
            const std::shared_ptr<OVCsvConverterBar> converter = OVCsvConverter::BarOf(id);
            return converter && gtk_widget_get_mapped(converter->Widget());
        })) << "the converter docked below the text";
    }));
    ASSERT_EQ(OVCurrentDocumentIn(m_window), first);
    const uint64_t third = Open("placed3.csv");  // its find bar hidden
    ASSERT_TRUE(third);
    ASSERT_FALSE(OVFindBarShown(third));
    // A click on the tab of page id.
    const auto clickTab = [&](uint64_t id) {
        OvTabBar* tabs = OVTabBarOf(m_window);
        ASSERT_NE(tabs, nullptr);
        const COVTabBar& model = OVTabBarModel(tabs);
        int64_t index = -1;
        for (size_t i = 0; i < model.Tabs().size(); ++i)
            if (model.Tabs()[i].id == id)
                index = int64_t(i);
        ASSERT_GE(index, 0);
        const COVRect r = model.RectOfTab(index);
        ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(tabs), r.x + r.width / 3, r.y + r.height / 2));
    };
    clickTab(first);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == first; }));
    WaitForAFrame();

    // The parts of the page current in the window, in the window's coordinates.
    const auto partsOf = [&](uint64_t id) {
        const std::shared_ptr<OVCsvConverterBar> converter = OVCsvConverter::BarOf(id);
        return std::vector<std::pair<const char*, GtkWidget*>>{
            {"the text", Text(id)},
            {"the find bar", GTK_WIDGET(OVFindBarOf(id))},
            {"the converter below", converter ? converter->Widget() : nullptr},
            {"the status bar", gtk_widget_get_parent(OVStatusMessageLabel(id))}};
    };
    const auto places = [&](uint64_t id) {
        std::vector<graphene_rect_t> at;
        for (const auto& [name, widget] : partsOf(id)) {
            graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
            if (!widget || !gtk_widget_compute_bounds(widget, GTK_WIDGET(m_window), &r))
                r = GRAPHENE_RECT_INIT(0, 0, 0, 0);
            at.push_back(r);
        }
        return at;
    };
    struct CSeen {
        std::function<std::vector<graphene_rect_t>(uint64_t)> places;
        uint64_t id = 0;
        std::vector<graphene_rect_t> at;
        bool read = false;
    } seen;
    seen.places = places;
    const gulong handler = g_signal_connect(
        OVDocumentNotifier(), "OVPageSwitchedNotification",
        G_CALLBACK(+[](GObject*, gpointer, guint64 id, gpointer data) {
            auto* s = static_cast<CSeen*>(data);
            s->id = id;
            g_idle_add_full(G_PRIORITY_HIGH, [](gpointer d) {
                auto* s = static_cast<CSeen*>(d);
                s->at = s->places(s->id);
                s->read = true;
                return gboolean(G_SOURCE_REMOVE);
            }, s, nullptr);
        }),
        &seen);
    const struct {
        const char* name;
        const char* key;  // else a click on the page's tab
        uint64_t id;
        bool inArea;  // the find bar's band in the toolbar area
    } steps[] = {{"Ctrl+F6 to the second page", "ctrl+F6", second, false},
                 {"Ctrl+Shift+F6 back to the first", "ctrl+shift+F6", first, false},
                 {"a click on the second page's tab", nullptr, second, false},
                 {"a click from a page whose find bar shows in the area to one whose bar is hidden", nullptr, third,
                  true},
                 {"a click back to the page whose find bar shows in the area", nullptr, second, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (OVToolbarBandShown(OVToolbarBandFind) != step.inArea) {
            OVSetToolbarBandShown(OVToolbarBandFind, step.inArea);
            ASSERT_TRUE(SpinUntil([] { return !OVToolbarRebuildPending(); }));
            WaitForAFrame();
        }
        GtkWidget* area = GTK_WIDGET(OVToolbarAreaOfWindow(m_window));
        ASSERT_NE(area, nullptr);
        const int areaBefore = gtk_widget_get_height(area);
        seen.read = false;
        if (step.key) {
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", step.key}));
        } else {
            clickTab(step.id);
        }
        ASSERT_TRUE(SpinUntil([&] { return seen.read && seen.id == step.id; })) << "the switch came";
        const std::vector<graphene_rect_t> atOnce = seen.at;
        WaitForAFrame();
        WaitForAFrame();
        const std::vector<graphene_rect_t> later = places(step.id);
        if (step.inArea) {
            EXPECT_NE(gtk_widget_get_height(area), areaBefore) << "the toolbar area changed height with the page";
        }
        const auto parts = partsOf(step.id);
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts[i].first);
            const graphene_rect_t& a = atOnce[i];
            const graphene_rect_t& b = later[i];
            // A part the page does not show (its find bar hidden) stands nowhere at once too.
            const bool shown = i == 0 || b.size.width > 0;
            if (step.inArea) {
                // The box's size changes on the next frame (the area's height did).
                if (i == 0) {
                    EXPECT_TRUE(a.size.width > 0 && a.size.height > 0) << "the text placed at once";
                }
                continue;
            }
            EXPECT_TRUE(!shown || (a.size.width > 0 && a.size.height > 0))
                << "no place at once: " << a.size.width << "x" << a.size.height;
            EXPECT_TRUE(graphene_rect_equal(&a, &b))
                << "at once " << a.origin.x << "," << a.origin.y << " " << a.size.width << "x" << a.size.height
                << ", after frames " << b.origin.x << "," << b.origin.y << " " << b.size.width << "x" << b.size.height;
        }
    }
    g_signal_handler_disconnect(OVDocumentNotifier(), handler);
}

// Every key that shows the find bar gives its find box the keys in the toolkit (the window's
// focus is the box's text), wherever the bar stands: above the panes and in the toolbar area
// (its band placed there), the bar's own place read too. F3 with no find string shows the
// hidden bar, Ctrl+D shows the hidden bar and takes the keys from the text into the shown bar.
// (The end-to-end case reads the same over the accessibility bus.)
TEST_F(PageHostWindowTest, EveryKeyThatShowsTheFindBarGivesItsFindBoxTheKeysWhereverItStands)
{
    const CToolbarBandForCase band(OVToolbarBandFind);
    const uint64_t id = Open("keys.txt");
    ASSERT_NE(id, 0u);
    for (const bool inArea : {false, true}) {
        SCOPED_TRACE(inArea ? "in the toolbar area" : "above the panes");
        OVSetToolbarBandShown(OVToolbarBandFind, inArea);
        ASSERT_TRUE(SpinUntil([] { return !OVToolbarRebuildPending(); }));
        const struct {
            const char* name;
            const char* key;
            bool shown;  // the bar shown (the keys in the text) before the key
        } roads[] = {{"F3 with no find string", "F3", false},
                     {"Ctrl+D into the hidden bar", "ctrl+d", false},
                     {"Ctrl+D from the text into the shown bar", "ctrl+d", true}};
        for (const auto& road : roads) {
            SCOPED_TRACE(road.name);
            OVFindBar::SetFindString(u"");
            if (OVFindBarShown(id) != road.shown)
                OVToggleFindBar(id);
            gtk_widget_grab_focus(Text(id));
            ASSERT_TRUE(SpinUntil([&] { return Within(Focus(), Text(id)) && OVFindBarShown(id) == road.shown; }));
            WaitForAFrame();
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", road.key}));
            ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(id); })) << "the bar shows";
            OvFindBar* bar = OVFindBarOf(id);
            GtkWidget* box = OVFindBarFindField(bar);
            EXPECT_TRUE(SpinUntil([&] { return Within(Focus(), box) && gtk_widget_get_mapped(box); }))
                << "the keys in a " << (Focus() ? G_OBJECT_TYPE_NAME(Focus()) : "none");
            OvRebar* area = OVToolbarAreaOfWindow(m_window);
            EXPECT_EQ(area && gtk_widget_is_ancestor(GTK_WIDGET(bar), GTK_WIDGET(area)), inArea);
            WaitForAFrame();
            EXPECT_TRUE(Within(Focus(), box)) << "still there a frame later";
        }
        OVHideFindBar(id);
    }
}

// A window made as short as it can be (xdotool gives it the least height it asks for) keeps its
// text area apart from the status bar: the box asks for the panes' minimum height too, so the
// window's least height holds the bars, the panes and the status bar one below another.
TEST_F(PageHostWindowTest, AWindowAsShortAsItCanBeKeepsTheTextAboveTheStatusBar)
{
    const uint64_t id = Open("short.csv");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(GtkTestClickMenu(m_window, {"Search", "Find Bar"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(id); }));
    GtkWidget* status = gtk_widget_get_parent(OVStatusMessageLabel(id));
    GtkWidget* pane = GTK_WIDGET(OVDocumentPanes(id).front());
    GtkWidget* bar = GTK_WIDGET(OVFindBarOf(id));
    ASSERT_TRUE(status && pane && bar);
    const int before = gtk_widget_get_height(GTK_WIDGET(m_window));
    int least = 0;
    gtk_widget_measure(GTK_WIDGET(m_window), GTK_ORIENTATION_VERTICAL, 700, &least, nullptr, nullptr, nullptr);
    ASSERT_GT(least, 0);
    ASSERT_LT(least, before);
    ASSERT_TRUE(GtkTestXDo(m_xid, {"windowsize", "WID", "700", std::to_string(least)}));
    graphene_rect_t p{}, s{}, b{};
    const auto apart = [&] {
        return gtk_widget_compute_bounds(pane, GTK_WIDGET(m_window), &p) &&
               gtk_widget_compute_bounds(status, GTK_WIDGET(m_window), &s) &&
               gtk_widget_compute_bounds(bar, GTK_WIDGET(m_window), &b) && p.origin.y + p.size.height <= s.origin.y &&
               b.origin.y + b.size.height <= p.origin.y;
    };
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_height(GTK_WIDGET(m_window)) == least; }))
        << "the window became as short as it can be";
    ASSERT_TRUE(GtkTestWaitUntilStill(pane));
    int minimum = 0;
    gtk_widget_measure(pane, GTK_ORIENTATION_VERTICAL, -1, &minimum, nullptr, nullptr, nullptr);
    EXPECT_TRUE(apart()) << "the find bar ends at " << b.origin.y + b.size.height << ", the pane stands at "
                         << p.origin.y << "+" << p.size.height << " and the status bar at " << s.origin.y;
    EXPECT_GE(int(p.size.height), minimum) << "the pane at its least height at least";
    EXPECT_LE(int(s.origin.y + s.size.height), gtk_widget_get_height(GTK_WIDGET(m_window))) << "the status bar shows";
}

// The side docks follow the text's direction: left to right the left dock (the CSV converter
// docked there) stands left of the pane and the right dock right of it; right to left (the
// direction of the box that holds the page set so) they change sides. Tab from the converter's first widget goes
// through its own widgets to the text in both: the left dock comes before the text in the walk,
// and right to left, where a row is read from the right, it stands on the right.
TEST_F(PageHostWindowTest, RightToLeftTheSideDocksChangeSidesAndTabStillReachesTheText)
{
    OVSetOptionInt("CsvConverterPos", 0);  // docked left of the panes
    const uint64_t id = Open("sides.csv");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ShowTheConverter()) << "CSV > CSV Converter enabled, the converter shown";
    GtkWidget* left = GTK_WIDGET(OVDocumentDockSlot(id, 0));
    GtkWidget* right = GTK_WIDGET(OVDocumentDockSlot(id, 2));
    GtkWidget* pane = GTK_WIDGET(OVDocumentPanes(id).front());
    ASSERT_TRUE(left && right && pane);
    ASSERT_TRUE(SpinUntil([&] {
        const std::shared_ptr<OVCsvConverterBar> converter = OVCsvConverter::BarOf(id);
        return converter && Within(converter->Widget(), left) && gtk_widget_get_mapped(converter->Widget());
    })) << "the converter docked left of the text";
    const struct {
        const char* name;
        GtkTextDirection direction;
    } cases[] = {{"left to right", GTK_TEXT_DIR_LTR}, {"right to left", GTK_TEXT_DIR_RTL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gtk_widget_set_direction(gtk_widget_get_parent(left), c.direction);  // the page's box
        const bool mirrored = c.direction == GTK_TEXT_DIR_RTL;
        graphene_rect_t l{}, r{}, p{};
        const auto sides = [&] {
            if (!gtk_widget_compute_bounds(left, GTK_WIDGET(m_window), &l) ||
                !gtk_widget_compute_bounds(right, GTK_WIDGET(m_window), &r) ||
                !gtk_widget_compute_bounds(pane, GTK_WIDGET(m_window), &p) || l.size.width <= 0)
                return false;
            const float paneStart = p.origin.x, paneEnd = p.origin.x + p.size.width;
            return mirrored ? l.origin.x >= paneEnd && r.origin.x + r.size.width <= paneStart
                            : l.origin.x + l.size.width <= paneStart && r.origin.x >= paneEnd;
        };
        WaitForAFrame();
        EXPECT_TRUE(SpinUntil(sides)) << "the left dock at " << l.origin.x << "+" << l.size.width << ", the pane at "
                                      << p.origin.x << "+" << p.size.width << ", the right dock at " << r.origin.x
                                      << "+" << r.size.width;

        ASSERT_TRUE(gtk_widget_child_focus(left, GTK_DIR_TAB_FORWARD));
        ASSERT_TRUE(Within(Focus(), left));
        for (int presses = 0; presses < 40 && Within(Focus(), left); ++presses)
            Press("Tab");
        EXPECT_TRUE(Within(Focus(), Text(id))) << "Tab out of the left dock went to a "
                                               << (Focus() ? G_OBJECT_TYPE_NAME(Focus()) : "none");
    }
}
