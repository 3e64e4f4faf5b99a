// Window layouts in a document window under Xvfb with openbox (full screen needs a window
// manager) and real keys (xdotool): with the default layouts F11 makes the window full screen
// keeping the status bar and F11 again leaves full screen; a stored layout 1 that does not
// keep the status bar hides it and gives it back, as one that does not keep the find bar
// does with the find bar; from full screen to another layout and off, the window keeps its own
// size; a retained layout comes back when the program starts again over the same settings
// folder.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/main_menu.h"
#include "app/shell/gtk/window_frame.h"
#include "app/commands/layouts/layouts.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/document_find.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/pending/stand_ins.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>

namespace {

using namespace ov::gtk;

// Runs a program and answers its standard output ("" when it fails; one that does not end
// within its bound is killed and fails the test).
std::string Output(const std::vector<std::string>& args)
{
    std::string out;
    return GtkTestRunProgram(args, &out, true) ? out : std::string();
}

// The labels and actions of the items of model's submenu at path ("View", "Layouts"), sections
// flattened; empty when there is none.
std::vector<std::pair<std::string, std::string>> ItemsAt(GMenuModel* model, std::vector<std::string> path)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; model && i < g_menu_model_get_n_items(model); ++i) {
        gchar* label = nullptr;
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        const std::string text = label ? label : "";
        g_free(label);
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            for (auto& item : ItemsAt(section, path))
                items.push_back(std::move(item));
            g_object_unref(section);
        } else if (GMenuModel* sub = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            if (!path.empty() && text == path.front())
                items = ItemsAt(sub, std::vector<std::string>(path.begin() + 1, path.end()));
            g_object_unref(sub);
        } else if (path.empty()) {
            items.emplace_back(text, action ? action : "");
        }
        g_free(action);
        if (!items.empty() && !path.empty())
            return items;
    }
    return items;
}

class LayoutWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        // Full screen and the window frames these cases read need a window manager: the X
        // server's wrapper runs the one OV_WINDOW_MANAGER names beside the program (the ctest
        // group names openbox); without one there is nothing to test.
        // Under CI (CI=true) a missing manager is a fault of the run, not a reason to skip.
        if (const char* manager = std::getenv("OV_WINDOW_MANAGER"); !manager || !*manager) {
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
                GTEST_FAIL() << "CI=true and no window manager asked for (OV_WINDOW_MANAGER=openbox starts one)";
            GTEST_SKIP() << "no window manager runs in this X server (OV_WINDOW_MANAGER=openbox starts one)";
        }
        OVUserDefaults::Standard().Remove("OVLayouts");
        OVSetStatusBarShown(true);
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Layouts", &serial));
        ASSERT_TRUE(GtkTestOpenWritten(m_app, GtkTestRoot() / ("layout-" + std::to_string(serial) + ".txt"), "text", m_doc));
        m_window = OVDocumentWindow(m_doc);
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window) && OVStatusBarVisible(m_doc); }));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        // The window manager runs from the start of the program; its frame shows it took the window.
        ASSERT_TRUE(SpinUntil([&] { return Output({"xprop", "-id", m_xid, "_NET_FRAME_EXTENTS"}).find('=') != std::string::npos; }))
            << "openbox manages the window";
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        OVLayouts::Shared().Restore();  // the next case starts with none applied
        GtkTestQuitAndEnd(m_app);
        OVUserDefaults::Standard().Remove("OVLayouts");
        OVUserDefaults::Standard().Remove("OVLayoutRetained");
        OVUserDefaults::Standard().Remove("OVLayoutSaved");
        OVSetStatusBarShown(true);
    }
    // A real key press in the focused window (the window manager gives it the focus).
    bool Press(const char* key)
    {
        GtkTestXDo(m_xid, {"windowactivate", "--sync", "WID"});
        return SpinUntil([&] { return gtk_window_is_active(m_window); }) && GtkTestXDo(m_xid, {"key", key});
    }
    bool FullScreen() { return gtk_window_is_fullscreen(m_window); }
    bool CoversTheScreen()
    {
        return gtk_widget_get_width(GTK_WIDGET(m_window)) == 1024 && gtk_widget_get_height(GTK_WIDGET(m_window)) == 768;
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
    std::string m_xid;
};

TEST_F(LayoutWindowTest, F11MakesTheWindowFullScreenKeepingTheStatusBarAndBack)
{
    ASSERT_FALSE(FullScreen());
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return FullScreen() && CoversTheScreen(); })) << "the default layout Full Screen";
    EXPECT_TRUE(OVStatusBarVisible(m_doc));
    ASSERT_TRUE(Press("F11"));
    EXPECT_TRUE(SpinUntil([&] { return !FullScreen() && !CoversTheScreen(); }));
    EXPECT_TRUE(OVStatusBarVisible(m_doc));
}

TEST_F(LayoutWindowTest, ViewLayoutsListsTheLayoutsAndChecksTheAppliedOne)
{
    OVRefreshMenuLists();
    const auto items = ItemsAt(gtk_application_get_menubar(GTK_APPLICATION(m_app)), {"View", "Layouts"});
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0], (std::pair<std::string, std::string> {"Full Screen", "app.toggleLayout"}));
    EXPECT_EQ(items[1], (std::pair<std::string, std::string> {"Focus Mode", "app.toggleLayout"}));
    GActionGroup* actions = G_ACTION_GROUP(m_app);
    auto checked = [&] {
        OVUpdateCommandStates();
        GVariant* state = g_action_group_get_action_state(actions, "toggleLayout");
        const int64_t tag = state && g_variant_is_of_type(state, G_VARIANT_TYPE_INT64) ? g_variant_get_int64(state) : -1;
        if (state)
            g_variant_unref(state);
        return tag;
    };
    EXPECT_NE(checked(), 2);
    // Choosing Focus Mode applies layout 2 and checks it; F11 then switches to layout 1.
    g_action_group_activate_action(actions, "toggleLayout", g_variant_new_int64(2));
    EXPECT_TRUE(SpinUntil([&] { return checked() == 2; }));
    EXPECT_FALSE(FullScreen());
    ASSERT_TRUE(Press("F11"));
    EXPECT_TRUE(SpinUntil([&] { return checked() == 1 && FullScreen(); }));
    ASSERT_TRUE(Press("F11"));
    EXPECT_TRUE(SpinUntil([&] { return !FullScreen(); }));
}

// F11 (layout 1, full screen), then Alt+F11 (layout 2, which leaves it) and Alt+F11 again:
// the window comes back at its own size. Before, layout 2 took the screen the window was still
// leaving as the frame to put back, and the window ended as large as the screen.
TEST_F(LayoutWindowTest, FromFullScreenToAnotherLayoutAndOffTheWindowKeepsItsOwnSize)
{
    struct CCase {
        const char* name;
        const char* stored;  // "OVLayouts" (null: the default layouts, Full Screen and Focus Mode)
        int width;           // the width layout 2 gives (0: none)
    } const cases[] = {
        {"Focus Mode", nullptr, 0},
        {"a layout with a frame", R"([{"checked": ["StatusBar", "FullScreen"]},
                                      {"checked": ["StatusBar", "WindowSize"],
                                       "frame": "{{0, 0}, {500, 400}}"}])",
         500},
    };
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) > 0; })) << "the window has its size";
    const int width = gtk_widget_get_width(GTK_WIDGET(m_window)), height = gtk_widget_get_height(GTK_WIDGET(m_window));
    ASSERT_FALSE(CoversTheScreen());
    ASSERT_NE(width, 500);
    auto own = [&] {
        return !FullScreen() && gtk_widget_get_width(GTK_WIDGET(m_window)) == width &&
               gtk_widget_get_height(GTK_WIDGET(m_window)) == height;
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVLayouts", c.stored));
        } else {
            OVUserDefaults::Standard().Remove("OVLayouts");
        }
        ASSERT_TRUE(Press("F11"));
        ASSERT_TRUE(SpinUntil([&] { return FullScreen() && CoversTheScreen(); }));
        ASSERT_TRUE(Press("alt+F11"));
        ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 2 && !FullScreen(); }));
        if (c.width) {
            EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) == c.width; }))
                << "its frame";
        } else {
            EXPECT_TRUE(SpinUntil(own)) << "out of full screen at its own size";
        }
        ASSERT_TRUE(Press("alt+F11"));
        ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 0; }));
        EXPECT_TRUE(SpinUntil(own)) << "its own size " << width << "x" << height << ", not the screen's: "
                                    << gtk_widget_get_width(GTK_WIDGET(m_window)) << "x"
                                    << gtk_widget_get_height(GTK_WIDGET(m_window));
    }
}

// Keys pressed at once, before the window manager answers the request to enter full screen:
// F11 F11 ends out of full screen with no layout, F11 Alt+F11 in Focus Mode out of full screen,
// both at the window's own size. Before, the second key found the window not yet in full screen
// and never left it: the window went full screen and stayed so. The keys reach the program
// before any answer of the window manager can (both are queued when it reads them); a state
// asked of the manager after them shows when it has answered every request before.
TEST_F(LayoutWindowTest, KeysPressedBeforeTheWindowManagerAnswersLeaveFullScreen)
{
    struct CCase {
        const char* name;
        std::vector<std::string> keys;
        int64_t current;  // the layout applied after the keys
    } const cases[] = {
        {"F11 F11", {"F11", "F11"}, 0},
        {"F11 Alt+F11", {"F11", "alt+F11"}, 2},
    };
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) > 0; })) << "the window has its size";
    const int width = gtk_widget_get_width(GTK_WIDGET(m_window)), height = gtk_widget_get_height(GTK_WIDGET(m_window));
    ASSERT_FALSE(CoversTheScreen());
    const unsigned long xid = std::stoul(m_xid);
    auto holds = [&](const char* state) {
        const std::vector<std::string> states = GtkTestServerWindowStates(xid);
        return std::find(states.begin(), states.end(), state) != states.end();
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVUserDefaults::Standard().Remove("OVLayouts");
        GtkTestXDo(m_xid, {"windowactivate", "--sync", "WID"});
        ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
        std::vector<std::string> keys = {"key", "--delay", "0"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        ASSERT_TRUE(GtkTestXDoHandled(m_xid, keys));
        EXPECT_EQ(OVLayouts::Shared().Current(), c.current);
        GtkTestAskWindowState(xid, "_NET_WM_STATE_ABOVE", true);
        ASSERT_TRUE(SpinUntil([&] { return holds("_NET_WM_STATE_ABOVE"); })) << "the window manager answered";
        EXPECT_FALSE(holds("_NET_WM_STATE_FULLSCREEN")) << "out of full screen";
        EXPECT_TRUE(SpinUntil([&] {
            return !FullScreen() && gtk_widget_get_width(GTK_WIDGET(m_window)) == width &&
                   gtk_widget_get_height(GTK_WIDGET(m_window)) == height;
        })) << "its own size " << width << "x" << height << ", not " << gtk_widget_get_width(GTK_WIDGET(m_window))
            << "x" << gtk_widget_get_height(GTK_WIDGET(m_window));
        GtkTestAskWindowState(xid, "_NET_WM_STATE_ABOVE", false);
        ASSERT_TRUE(SpinUntil([&] { return !holds("_NET_WM_STATE_ABOVE"); }));
        OVLayouts::Shared().Restore();
        ASSERT_TRUE(SpinUntil([&] { return !FullScreen() && !CoversTheScreen(); }));
    }
}

TEST_F(LayoutWindowTest, AStoredLayoutWithoutTheStatusBarHidesItAndGivesItBack)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVLayouts", R"([{"title": "Bare", "checked": []}])"));
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return !OVStatusBarVisible(m_doc); }));
    EXPECT_FALSE(FullScreen());
    ASSERT_TRUE(Press("F11"));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusBarVisible(m_doc); }));
}

// The find bar is a bar a layout keeps or not: shown by Ctrl+D, a layout that does not keep
// it hides it, undoing the layout shows it again (before, layouts never saw it shown).
TEST_F(LayoutWindowTest, AStoredLayoutWithoutTheFindBarHidesItAndGivesItBack)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVLayouts", R"([{"title": "Bare", "checked": ["StatusBar"]}])"));
    ASSERT_TRUE(Press("ctrl+d"));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(m_doc); }));
    // F11 in the find box is the box's key: the keys go to the text.
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(m_doc).front()));
    gtk_widget_grab_focus(text);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text); }));
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 1; })) << "the layout applied";
    EXPECT_TRUE(SpinUntil([&] { return !OVFindBarShown(m_doc); })) << "the layout does not keep the find bar";
    EXPECT_TRUE(OVStatusBarVisible(m_doc));
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return OVLayouts::Shared().Current() == 0; })) << "the layout undone";
    EXPECT_TRUE(SpinUntil([&] { return OVFindBarShown(m_doc); })) << "the find bar comes back";
}

TEST_F(LayoutWindowTest, AWindowClosedUnderALayoutAndReplacedIsNotPutBack)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson(
        "OVLayouts", R"([{"title": "Small", "checked": ["StatusBar", "WindowSize"], "frame": "{{0, 0}, {500, 400}}"}])"));
    const int width = gtk_widget_get_width(GTK_WIDGET(m_window));
    ASSERT_NE(width, 500);
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) == 500; })) << "the layout's size";
    // The window goes with its document and another comes (often where it was in memory).
    OVCloseDocument(m_doc);
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().empty() && OVDocumentWindows().empty(); }));
    const std::filesystem::path file = GtkTestRoot() / "layout-next.txt";
    std::ofstream(file) << "next";
    std::string message;
    m_doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), message);
    ASSERT_NE(m_doc, 0u) << message;
    m_window = OVDocumentWindow(m_doc);
    gtk_window_present(m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); }));
    m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
    OVPlaceWindow(m_window, {0, 0, 640, 480});
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) == 640; }));
    // F11 switches the layout off; the closed window's old size is not given to the new one.
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([] { return OVLayouts::Shared().Current() == 0; }));
    // A frame given to the window asks its size at once (the window system follows later).
    int w = 0, h = 0;
    gtk_window_get_default_size(m_window, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(LayoutWindowTest, ARetainedLayoutComesBackAfterARestart)
{
    ASSERT_TRUE(OVUserDefaults::Standard().SetJson("OVLayouts",
                                                   R"([{"title": "Kept", "checked": ["FullScreen", "Retain"]}])"));
    ASSERT_TRUE(Press("F11"));
    ASSERT_TRUE(SpinUntil([&] { return FullScreen() && !OVStatusBarVisible(m_doc); }));
    EXPECT_EQ(OVUserDefaults::Standard().Int("OVLayoutRetained"), 1);
    // The bars it hid: the Main and Sort bands (shown while nothing is stored), the cell bar
    // and the status bar.
    EXPECT_EQ(OVUserDefaults::Standard().Strings("OVLayoutSaved"),
              (std::vector<std::string> {"Cell", "Sort", "StatusBar", "Toolbar"}));
    OVUserDefaults::Standard().Synchronize();

    // The program again, in folders of its own holding the settings this run wrote.
    const std::filesystem::path home = GtkTestRoot() / "restart";
    const std::filesystem::path config = home / "config" / "orvane";
    std::filesystem::create_directories(config);
    std::filesystem::copy_file(OVSettingsFileURL(OVUserDefaultsFileName), config / OVUserDefaultsFileName,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(home / "state");
    const char* orvane = std::getenv("OV_ORVANE");
    ASSERT_NE(orvane, nullptr) << "OV_ORVANE names the program";
    CChild next({orvane, "-OVLaunchTrace", "1"},
                {"XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_STATE_HOME=" + (home / "state").string()});
    ASSERT_GT(next.Pid(), 0);
    ASSERT_TRUE(next.WaitForLine("step launch done")) << next.Text();
    std::string window;
    ASSERT_TRUE(SpinUntil([&] {
        window = Output({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(next.Pid())});
        return !window.empty();
    }));
    window = window.substr(0, window.find('\n'));
    EXPECT_TRUE(SpinUntil([&] {
        return Output({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    })) << "the retained layout made the new window full screen";
}

}  // namespace
