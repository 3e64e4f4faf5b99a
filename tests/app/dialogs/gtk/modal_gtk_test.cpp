// Dialogs as modal windows under Xvfb: a dialog blocks clicks on its parent, closing an outer
// dialog ends the inner one first, closing the parent ends the dialogs above it as Cancel, and
// the close button clicks the Escape button.

#include "app/dialogs/gtk/modal.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Puts real GTK windows on an X display, stacks dialogs over them and checks who gets clicks,
// which completions run and in what order. The fixture creates the windows and destroys them after
// each test. Tests open dialogs with OVShowWindowModal and end them from code, through
// OVModalCloseTarget or by hiding the parent, while the completions append to a shared log. One
// test checks only the placement arithmetic and needs no windows of its own.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class ModalGtkTest : public ::testing::Test {
protected:
    void SetUp() override { OV_REQUIRE_DISPLAY(); }
    void TearDown() override
    {
        // The fixture destroys what Window() made, so a test must not destroy those windows
        // itself; closing a dialog leaves its window alive, which lets a test show it again.
        for (GtkWindow* window : m_windows)
            gtk_window_destroy(window);
        GtkTestSettle();
        // Every test must end with no dialog still listed, or it fails here.
        EXPECT_FALSE(OVModalDialogShown());
    }
    GtkWindow* Window(const char* title, int width, int height)
    {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_title(window, title);
        // Without decorations no title bar shifts the content, so click positions count from the
        // content's own corner.
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, width, height);
        m_windows.push_back(window);
        return window;
    }
    static void Shown(GtkWindow* window)
    {
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE; }));
        GtkTestSettle();
    }
    std::vector<GtkWindow*> m_windows;
    // Names pushed by the completions in the order they ran; tests compare the whole vector, so an
    // extra or repeated call fails too.
    std::vector<std::string> m_log;
};

TEST_F(ModalGtkTest, ADialogBlocksClicksOnItsParent)
{
    GtkWindow* parent = Window("parent", 300, 200);
    GtkWidget* button = gtk_button_new_with_label("Parent's button");
    gtk_window_set_child(parent, button);
    int clicks = 0;
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast; the counter therefore travels as user data.
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) { ++*static_cast<int*>(data); }), &clicks);
    gtk_window_present(parent);
    Shown(parent);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(parent))));
    // A control click at the centre of the 300 by 200 parent: it proves that the position hits the
    // button, so a missing click later means blocking.
    ASSERT_TRUE(GtkTestXDoHandled(xid, {"mousemove", "--window", "WID", "150", "100", "click", "1"}));
    EXPECT_TRUE(SpinUntil([&] { return clicks == 1; })) << "the parent takes clicks without a dialog";
    GtkWindow* dialog = Window("dialog", 100, 60);
    OVShowWindowModal(dialog, parent, [&] { m_log.push_back("cancel"); });
    Shown(dialog);
    EXPECT_TRUE(OVModalDialogShown());
    EXPECT_EQ(gtk_window_get_transient_for(dialog), parent);
    ASSERT_TRUE(GtkTestXDoHandled(xid, {"mousemove", "--window", "WID", "20", "20", "click", "1"}));
    GtkTestSettle();
    OVCloseWindowModal(dialog);
    EXPECT_FALSE(OVModalDialogShown());
    EXPECT_TRUE(m_log.empty()) << "closing from code is not a Cancel";
    // A click after the dialog closed arrives; the one while it was up never does.
    ASSERT_TRUE(GtkTestXDoHandled(xid, {"mousemove", "--window", "WID", "150", "100", "click", "1"}));
    // Waiting for at least 2 and then settling leaves time for a late click: had the blocked one
    // merely been queued, the count would reach 3.
    EXPECT_TRUE(SpinUntil([&] { return clicks >= 2; }));
    GtkTestSettle();
    EXPECT_EQ(clicks, 2) << "a modal dialog blocks its parent";
}

TEST_F(ModalGtkTest, ClosingTheOuterDialogEndsTheInnerOneFirst)
{
    GtkWindow* parent = Window("parent", 300, 200);
    gtk_window_present(parent);
    Shown(parent);
    GtkWindow* outer = Window("outer", 200, 150);
    GtkWindow* inner = Window("inner", 100, 60);
    OVShowWindowModal(outer, parent, [&] {
        m_log.push_back("outer");
        OVCloseWindowModal(outer);
    });
    Shown(outer);
    OVShowWindowModal(inner, outer, [&] {
        m_log.push_back("inner");
        OVCloseWindowModal(inner);
    });
    Shown(inner);
    // The list runs from the outermost dialog to the innermost.
    EXPECT_EQ(OVModalDialogWindows(), (std::vector<GtkWindow*>{outer, inner}));
    // Closing the inner one returns to the outer one, still modal.
    OVModalCloseTarget::CloseDialog(inner);
    EXPECT_EQ(m_log, (std::vector<std::string>{"inner"}));
    EXPECT_EQ(OVModalDialogWindows(), (std::vector<GtkWindow*>{outer}));
    // Showing it again, then closing the outer one: two completions, the inner one first.
    m_log.clear();
    // The first close took the inner dialog off the list, so it has to be shown again with a new
    // completion.
    OVShowWindowModal(inner, outer, [&] {
        m_log.push_back("inner");
        OVCloseWindowModal(inner);
    });
    Shown(inner);
    OVModalCloseTarget::CloseDialog(outer);
    EXPECT_EQ(m_log, (std::vector<std::string>{"inner", "outer"}));
    EXPECT_FALSE(OVModalDialogShown());
}

TEST_F(ModalGtkTest, ClosingTheParentEndsTheDialogsAboveItAsCancel)
{
    GtkWindow* parent = Window("parent", 300, 200);
    gtk_window_present(parent);
    Shown(parent);
    GtkWindow* dialog = Window("dialog", 100, 60);
    int closed = 0;
    // This completion does not call OVCloseWindowModal, so the dialog can leave the list only
    // through the parent's closing.
    OVShowWindowModal(dialog, parent, [&] {
        m_log.push_back("cancel");
        ++closed;
    });
    Shown(dialog);
    // Hiding stands in for closing and keeps the window alive for TearDown. The checks follow
    // without running the loop, so the dialog must end within this call.
    gtk_widget_set_visible(GTK_WIDGET(parent), FALSE);
    EXPECT_EQ(m_log, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(OVModalDialogShown()) << "the dialog is closed with its parent even when its cancel does not close it";
}

TEST_F(ModalGtkTest, TheFrameOverAParent)
{
    double x = 0, y = 0;
    // Centred across: 100 + (800 - 400) / 2 = 300. Down, half the difference is (700 - 300) / 2 =
    // 200, capped at 60, so 50 + 60 = 110.
    OVModalFrameOver(100, 50, 800, 700, 400, 300, x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 110) << "at most 60 points below the parent's top";
    // Here (360 - 300) / 2 = 30 is under the cap, giving 50 + 30 = 80.
    OVModalFrameOver(100, 50, 800, 360, 400, 300, x, y);
    EXPECT_EQ(y, 80) << "half the difference";
    // Here (200 - 300) / 2 = -50 is raised to 0, so y stays at the parent's 50.
    OVModalFrameOver(100, 50, 800, 200, 400, 300, x, y);
    EXPECT_EQ(y, 50) << "a lower parent: the tops meet";
}

TEST_F(ModalGtkTest, WhileAScreenshotOrMacroRunsADialogIsListedButNotModal)
{
    GtkWindow* parent = Window("parent", 300, 200);
    gtk_window_present(parent);
    Shown(parent);
    struct CLoopCase {
        const char* name;
        std::map<std::string, std::string> arguments;
        bool modal;
    };
    const CLoopCase cases[] = {{"plain", {}, true}, {"screenshot_run", {{"OVScreenshot", "shots"}}, false},
                               {"macro_at_launch", {{"OVMacro", "m.js"}}, false}};
    for (const CLoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the dialog is shown, because the modal state is checked right after showing.
        OVSetArgumentDomain(c.arguments);
        GtkWindow* dialog = Window(c.name, 100, 60);
        OVShowWindowModal(dialog, parent, [&] { OVCloseWindowModal(dialog); });
        EXPECT_EQ(OVModalDialogWindows(), (std::vector<GtkWindow*>{dialog}));
        EXPECT_EQ(gtk_window_get_modal(dialog) != FALSE, c.modal);
        // Two lists are compared: each case has its dialog in OVModalDialogWindows, but only the
        // plain one also has a running modal loop.
        EXPECT_EQ(OVModalLoop::Running(), c.modal ? std::vector<GtkWindow*>{dialog} : std::vector<GtkWindow*>{});
        OVCloseWindowModal(dialog);
        EXPECT_TRUE(OVModalLoop::Running().empty());
    }
    // Clears the last case's macro argument so that dialogs in later tests are modal again.
    OVSetArgumentDomain({});
}

}  // namespace
