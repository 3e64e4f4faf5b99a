// Window placement in this process under Xvfb (1024 x 768, no window manager): the window
// arrangement and new groups give the document windows whole frames on X11, read back from
// the X server. The run with GDK_SCALE=2 on a screen twice as large (the same 1024 x 768
// logical pixels) checks that frames reach the X server in device pixels.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

// Xlib last: its macros (None, Status) would clash with the headers above.
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

// Frames print as x,y widthxheight.
void PrintTo(const COVFrame& f, std::ostream* out)
{
    *out << f.x << "," << f.y << " " << f.width << "x" << f.height;
}
void PrintTo(const COVRect& f, std::ostream* out)
{
    *out << f.x << "," << f.y << " " << f.width << "x" << f.height;
}

namespace {

using namespace ov::gtk;

class WindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "windows are placed only on X11";
        ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "0"}}));  // a window per document
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Frame", &serial));
        m_folder = GtkTestCaseFolder("frame", serial);
        m_xdisplay = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        const char* scale = std::getenv("GDK_SCALE");
        m_scale = scale && std::string(scale) == "2" ? 2 : 1;
    }
    void TearDown() override
    {
        OVSetArgumentDomain({});
        if (!m_app)
            return;
        if (GtkWidget* question = OVOpenQuestion())
            gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
        GtkTestQuitAndEnd(m_app);
    }

    // Windows of their own for count new files (the launch's untitled window gives way to
    // the first), in the order they were made.
    std::vector<GtkWindow*> OpenWindows(int count)
    {
        std::vector<GtkWindow*> windows;
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path file = m_folder / ("w" + std::to_string(i) + ".txt");
            std::ofstream(file) << i << "\n";
            std::string error;
            const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
            EXPECT_NE(id, 0u) << error;
            windows.push_back(OVDocumentWindow(id));
        }
        GtkTestSettle();
        return windows;
    }
    // Makes window the active one, as a click on it does: the toolkit's own request
    // (gtk_window_present) is refused without a window manager once the X server's focus
    // changed after the last input this process saw (a case before this one closing a
    // focused window, or the keys handed back as a panel hid), and the windows then stayed
    // in the order they were made: GtkTestFocusWindow asks at the server's time.
    void Activate(GtkWindow* window)
    {
        EXPECT_TRUE(GtkTestFocusWindow(window));
        EXPECT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }));
    }
    Window Xid(GtkWindow* window) { return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))); }
    // The window's frame as the X server has it: origin on the root window, size.
    COVFrame XFrame(GtkWindow* window)
    {
        int x = 0, y = 0;
        Window child = 0, root = 0;
        XTranslateCoordinates(m_xdisplay, Xid(window), DefaultRootWindow(m_xdisplay), 0, 0, &x, &y, &child);
        int gx = 0, gy = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(m_xdisplay, Xid(window), &root, &gx, &gy, &width, &height, &border, &depth);
        return {double(x), double(y), double(width), double(height)};
    }
    // Waits until every window has its frame (logical pixels, want) in device pixels, then a
    // little longer: the toolkit must not move or size them back.
    void ExpectXFrames(const std::vector<GtkWindow*>& windows, std::vector<COVFrame> want)
    {
        ASSERT_EQ(windows.size(), want.size());
        const double s = m_scale;
        for (COVFrame& frame : want)
            frame = {frame.x * s, frame.y * s, frame.width * s, frame.height * s};
        auto placed = [&] {
            for (size_t i = 0; i < windows.size(); ++i)
                if (!(XFrame(windows[i]) == want[i]))
                    return false;
            return true;
        };
        SpinUntil(placed);
        GtkTestSettle();
        for (size_t i = 0; i < windows.size(); ++i) {
            EXPECT_EQ(XFrame(windows[i]), want[i]) << "window " << i;
        }
    }
    // The windows' places in the X stacking order, bottom first.
    size_t StackIndex(GtkWindow* window)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(m_xdisplay, DefaultRootWindow(m_xdisplay), &root, &parent, &children, &count);
        const size_t index = size_t(std::find(children, children + count, Xid(window)) - children);
        XFree(children);
        return index;
    }

    OvApplication* m_app = nullptr;
    Display* m_xdisplay = nullptr;
    int m_scale = 1;  // device pixels per logical pixel
    std::filesystem::path m_folder;
};

TEST_F(WindowFrameTest, ArrangingPlacesWholeFramesOnX11)
{
    const COVRect screen = OVVisibleFrameOf(nullptr);
    ASSERT_EQ(screen, (COVRect {0, 0, 1024, 768})) << "Xvfb's screen in logical pixels, no panels";
    const std::vector<GtkWindow*> made = OpenWindows(3);
    // Front to back: the one activated last is in front.
    const std::vector<GtkWindow*> order = {made[0], made[2], made[1]};
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        Activate(*it);
    struct CCase {
        const char* name;
        int64_t kind;
        std::vector<COVFrame> want;  // front to back
    } cases[] = {
        {"tile_horizontally", 1, {{0, 0, 1024, 256}, {0, 256, 1024, 256}, {0, 512, 1024, 256}}},
        {"tile_vertically", 2, {{0, 0, 341, 768}, {341, 0, 341, 768}, {682, 0, 341, 768}}},
        // 976 x 720, the back window at the top-left corner, 24 pixels a step.
        {"cascade", 0, {{48, 48, 976, 720}, {24, 24, 976, 720}, {0, 0, 976, 720}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COVFrame> frames = OVArrangeDocumentWindows(GTK_APPLICATION(m_app), c.kind);
        ASSERT_EQ(frames.size(), 3u);
        ExpectXFrames(order, c.want);
        for (GtkWindow* window : order) {
            int width = 0, height = 0;
            gtk_window_get_default_size(window, &width, &height);
            EXPECT_EQ(width, int(c.want.front().width)) << "the toolkit has the size too";
        }
    }
    // After the cascade the front window is still in front and on top of the others.
    EXPECT_EQ(gtk_application_get_active_window(GTK_APPLICATION(m_app)), order[0]);
    EXPECT_GT(StackIndex(order[0]), StackIndex(order[1]));
    EXPECT_GT(StackIndex(order[1]), StackIndex(order[2]));

    // A minimized window is left where it is (without a window manager, a window unmapped
    // behind the toolkit's back counts as minimized).
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(order[1]));
    XUnmapWindow(m_xdisplay, Xid(order[1]));
    XFlush(m_xdisplay);
    ASSERT_TRUE(SpinUntil([&] { return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0; }));
    const COVFrame before = XFrame(order[1]);
    ASSERT_EQ(OVArrangeDocumentWindows(GTK_APPLICATION(m_app), 1).size(), 2u);
    ExpectXFrames({order[0], order[2]}, {{0, 0, 1024, 384}, {0, 384, 1024, 384}});
    EXPECT_EQ(XFrame(order[1]), before);
    XMapWindow(m_xdisplay, Xid(order[1]));
    XFlush(m_xdisplay);
    SpinUntil([&] { return !(gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED); }, 3);
}

TEST_F(WindowFrameTest, NewGroupsPlaceWholeFramesOnX11)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "1"}}));  // tabs
    const std::vector<GtkWindow*> made = OpenWindows(3);
    GtkWindow* window = made[0];
    ASSERT_EQ(made[1], window);
    ASSERT_EQ(OVDocumentsIn(window).size(), 3u);
    Activate(window);
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_NEW_GROUP"));  // the second group
    std::vector<GtkWindow*> groups = OVDocumentWindows();
    ASSERT_EQ(groups.size(), 2u);
    // New Vertical Group: the third group; every group a third of the width, the whole height.
    Activate(window);
    ASSERT_EQ(OVNewGroup(3).size(), 3u);
    groups = OVDocumentWindows();
    ASSERT_EQ(groups.size(), 3u);
    ExpectXFrames(groups, {{0, 0, 341, 768}, {341, 0, 341, 768}, {682, 0, 341, 768}});
    // Cascade: the groups keep their sizes, their corners step 24 pixels from the top left in
    // the order they were made.
    gtk_window_set_default_size(groups[0], 300, 200);
    Activate(groups[0]);
    ASSERT_EQ(OVNewGroup(1).size(), 3u);
    ExpectXFrames(groups, {{0, 0, 300, 200}, {24, 24, 341, 768}, {48, 48, 341, 768}});
}

}  // namespace
