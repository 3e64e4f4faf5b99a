// The keys after a window over a document closes, without a window manager, in this process
// under Xvfb with real keys and clicks (xdotool): About (Help > About Orvane) and a template
// dialog shown over the document's window (the fuzzy options sheet), each closed with Escape
// or with its button while the pointer rests over it; the letters typed next land in the
// document, whose window is active again.

#include "app/dialogs/gtk/dialog_view.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/range_sheets.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace ov::gtk;

class DialogKeysWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        static int serial = 0;
        const std::string id = "org.orvane.Test.DialogKeys" + std::to_string(++serial);
        m_app = OVNewApplication(id.c_str(), {});
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(m_app), nullptr, &error)) << (error ? error->message : "");
        g_application_activate(G_APPLICATION(m_app));
        ASSERT_TRUE(SpinUntil([] { return !OVOpenDocuments().empty(); }));
        m_doc = OVOpenDocuments().front().id;
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(m_doc).empty(); }));
        m_window = OVDocumentWindow(m_doc);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(m_doc).front())));
        // Wide enough for every title of the menu bar.
        ASSERT_TRUE(GtkTestXDo(Xid(GTK_WIDGET(m_window)), {"windowsize", "WID", "1000", "600"}));
        ASSERT_TRUE(SpinUntil([&] { return std::abs(gtk_widget_get_width(GTK_WIDGET(m_window)) - 1000) <= 2; }));
    }
    void TearDown() override
    {
        OVAboutWindowController::Shared().Close();
        if (GtkWindow* sheet = OVFuzzyOptionsWindow(); sheet && gtk_widget_get_visible(GTK_WIDGET(sheet)))
            if (GtkWidget* cancel = Control(OV_DIALOG_VIEW(gtk_window_get_child(sheet)), "IDCANCEL"))
                gtk_widget_activate(cancel);
        if (!m_app)
            return;
        if (!OVQuitOf(m_app).Terminated())
            OVQuitCheck(m_app);
        SpinUntil([] { return OVOpenDocuments().empty(); });
        g_object_unref(m_app);
    }
    static std::string Xid(GtkWidget* widget)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
    }
    std::string Text() const { return U16ToUtf8(OVDocumentOf(m_doc)->CoreDocument()->GetText()); }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
};

// Each window opened over the document, a real click inside it (the pointer stays over it),
// closed with Escape or its button; then a letter typed to whatever holds the X server's focus.
TEST_F(DialogKeysWindowTest, ClosingAWindowOverTheDocumentGivesTheKeysBack)
{
    struct CCase {
        const char* name;
        std::function<GtkWindow*()> open;
        const char* button;  // the button clicked to close it; null: Escape
    };
    const auto about = [this]() -> GtkWindow* {
        if (!GtkTestClickMenu(m_window, {"Help", "About Orvane"}))
            return nullptr;
        return OVAboutWindowController::Shared().Window();
    };
    const auto fuzzy = [this]() -> GtkWindow* {
        OVFuzzyOptions::BeginSheetForWindow(m_window, nullptr);
        return OVFuzzyOptionsWindow();
    };
    const CCase cases[] = {
        {"About, Escape", about, nullptr},
        {"About, OK", about, "IDOK"},
        {"the fuzzy options sheet, Escape", fuzzy, nullptr},
        {"the fuzzy options sheet, Cancel", fuzzy, "IDCANCEL"},
    };
    std::string text;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWindow* window = c.open();
        ASSERT_NE(window, nullptr);
        // A sheet's window goes with its controller once it closed: held for the checks.
        const GObjectPtr<GtkWindow> held = GObjectPtr<GtkWindow>::Ref(window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
        ASSERT_TRUE(GtkTestWaitUntilStill(gtk_window_get_child(window)));
        ASSERT_TRUE(GtkTestFocusWindow(window));
        OvDialogView* view = OV_DIALOG_VIEW(gtk_window_get_child(window));
        if (c.button) {
            GtkWidget* button = Control(view, c.button);
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(GtkTestClickMiddle(button));
        } else {
            // The pointer over the window, then Escape.
            ASSERT_TRUE(GtkTestClickMiddle(GTK_WIDGET(view)));
            ASSERT_TRUE(GtkTestXDo(Xid(GTK_WIDGET(window)), {"key", "--window", "WID", "Escape"}));
        }
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); }));
        EXPECT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); })) << "the document's window took the keys back";
        // Typed to the window that holds the X focus, as a person types on.
        ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "x"}));
        text += "x";
        EXPECT_TRUE(SpinUntil([&] { return Text() == text; })) << Text();
        text = Text();
    }
}

}  // namespace
