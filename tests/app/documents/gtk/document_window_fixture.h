// The fixture of the document-window tests under Xvfb: an application of its own per test
// (registered and activated), a folder of its own for the files it opens, the commands'
// states and actions as the menu items see them, the document's text and the lines it
// shows, real keys sent to a document's window, the X focus and real clicks through the
// menu bar. Every document is marked unchanged at the end, so the quit asks nothing and
// the test leaves no window behind.
#pragma once

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_geometry.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace ov::gtk::test {

class CDocumentWindowTest : public ::testing::Test {
protected:
    // Starts the application "org.orvane.Test.<name><n>" and makes the folder "<folder><n>".
    void Start(const std::string& name, const std::string& folder)
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, name, &serial));
        m_folder = GtkTestCaseFolder(folder, serial);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
    }
    /// A real click (xdotool) in the character at a logical position of the document's first
    /// pane, at `across` of its width (0.25: the caret goes before it; 0.5: its middle),
    /// handled by the time it returns (GtkTestClickAt); click is what xdotool does there.
    static bool ClickCharAt(uint64_t id, int64_t x, int64_t line, double across,
                            const std::vector<std::string>& click = {"click", "1"})
    {
        COVPane* p = OVPaneOf(OVDocumentPanes(id).front());
        const double dev = OVPaneDevX(*p->view, CPointU{x, line}, false, nullptr);
        const double wx = p->layout.WidgetX(dev + p->layout.ColumnWidth() * across);
        const double wy = p->layout.RowY(line) + p->layout.RowHeight() / 2.0;
        return GtkTestClickAt(GTK_WIDGET(p->text), wx, wy, click);
    }
    bool Enabled(const char* action)
    {
        OVUpdateCommandStates();
        return g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action);
    }
    // Activates the action with the menu item's tag, as the item does.
    bool Activate(const char* action, int64_t tag)
    {
        if (!Enabled(action))
            return false;
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(tag));
        return true;
    }
    // Activates the action through the action group, as its menu item does (a toggle takes
    // no tag; no menu is opened), then brings the command states up to date.
    bool ActivateItem(const char* action, int64_t tag)
    {
        if (!Enabled(action))
            return false;
        const GVariantType* type = g_action_group_get_action_parameter_type(G_ACTION_GROUP(m_app), action);
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, type ? g_variant_new_int64(tag) : nullptr);
        OVUpdateCommandStates();
        return true;
    }
    // Writes text to name in the test's folder and opens it: its window active, its read
    // ended and its pane focused.
    uint64_t Open(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        std::string error;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        EXPECT_NE(id, 0u) << error;
        if (id == 0)
            return 0;
        GtkWindow* window = OVDocumentWindow(id);
        // Not the X server's focus awaited (GtkTestFocusWindow): the size OpenReady gives the
        // window takes only before its first layout, which that wait lets happen. The
        // application puts a window it was just given first in its list, so the active window
        // is this one at once; the check says so if that ever changes.
        gtk_window_present(window);
        EXPECT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }))
            << "the opened document's window is the application's active window";
        EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); })) << "the read of " << name << " ends";
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        EXPECT_FALSE(panes.empty()) << "the document shows in a pane";
        if (!panes.empty())
            gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(panes.front())));
        return id;
    }
    static std::string Text(uint64_t id) { return U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()); }
    // Real keys to the document's window (it has the X focus first).
    static bool Keys(uint64_t id, const std::vector<std::string>& keys)
    {
        GtkWindow* window = OVDocumentWindow(id);
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
        std::vector<std::string> args = {"windowfocus", "--sync", "WID", "key", "--window", "WID", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        return GtkTestXDo(xid, args);
    }

    // Opens the file with its commands' states brought up to date, as the window's idle
    // update does before a person's first key.
    uint64_t OpenReady(const std::string& name, const std::string& text)
    {
        const uint64_t id = Open(name, text);
        // Wide enough for every item of a filter bar in one row (the screen is made wider).
        if (id)
            gtk_window_set_default_size(OVDocumentWindow(id), 1800, 600);
        OVUpdateCommandStates();
        return id;
    }
    // Lets the windows handle what is queued, over a few of their frames (GtkTestSettle).
    static void SpinFrames() { GtkTestSettle(3); }
    // Which lines the document shows: '1' for a shown line, '0' for a hidden one.
    static std::string Shown(uint64_t id)
    {
        const CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.IsHiddenLine(y) ? '0' : '1';
        return out;
    }
    // Waits until widget stays where it is on its surface (a submenu slides in), over
    // framesStill frames of its surface too when asked (GtkTestWaitUntilStill).
    static bool WaitUntilStill(GtkWidget* widget, int framesStill = 0) { return GtkTestWaitUntilStill(widget, framesStill); }
    // Clicks through the menu bar (GtkTestClickMenu).
    static bool ClickMenu(GtkWindow* window, const std::vector<std::string>& path) { return GtkTestClickMenu(window, path); }
    // Gives window the X focus.
    static bool Focus(GtkWindow* window) { return GtkTestFocusWindow(window); }
    // A real click into the text box `field` (an entry of a bar of id's window), its text
    // cleared with Ctrl+A and BackSpace and keys typed; whether it then holds `want`.
    static bool TypeIntoField(uint64_t id, GtkWidget* field, const std::vector<std::string>& keys, const char* want)
    {
        // The entry's focus is on its inner text widget.
        const auto focused = [&] { return gtk_widget_get_focus_child(field) != nullptr; };
        if (!GtkTestClickMiddle(field) || !SpinUntil(focused))
            return false;
        std::vector<std::string> all = {"ctrl+a", "BackSpace"};
        all.insert(all.end(), keys.begin(), keys.end());
        const auto typed = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))) == want; };
        return Keys(id, all) && SpinUntil(typed);
    }

    // Sets the stored find flags, shows the find bar of id's window (View > Find Bar) in its
    // replace mode and returns its Replace All button once it is shown (null when it is not).
    GtkWidget* ShowReplaceRow(uint64_t id, uint64_t findFlags)
    {
        OVFindBar::SetFindFlags(findFlags);
        OvFindBar* bar = Activate("focusFindBar", 0) ? OVFindBarOf(id) : nullptr;
        if (bar == nullptr || !OVFindBarPerformCommand(bar, "ID_FINDBAR_REPLACE_DLG"))
            return nullptr;
        GtkWidget* replaceAll = OVFindBarButtonOf(bar, "ID_FINDBAR_REPLACE_ALL");
        const auto shown = [&] { return gtk_widget_get_mapped(replaceAll) && gtk_widget_get_width(replaceAll) > 0; };
        return replaceAll != nullptr && SpinUntil(shown) ? replaceAll : nullptr;
    }

    OvApplication* m_app = nullptr;
    std::filesystem::path m_folder;
};

}  // namespace ov::gtk::test
