#pragma once
// The start of the window tests that work through a document window's menu bar: a registered
// and activated application, its empty document's window holding the keys in the text and
// made wide enough for every title of the menu bar.

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/ov_application.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ov::gtk::test {

/// Starts the application "org.orvane.Test.<name><n>" (GtkTestStartApplication), fills app, doc
/// and window, and sizes the window to width by 600 through the X server (as a user's resize).
/// Fails the test where a step does not come.
inline void StartWithMenuBarWindow(const std::string& name, int width, OvApplication*& app, uint64_t& doc,
                                   GtkWindow*& window)
{
    ASSERT_TRUE(GtkTestStartApplication(app, name));
    ASSERT_TRUE(SpinUntil([] { return !OVOpenDocuments().empty(); }));
    doc = OVOpenDocuments().front().id;
    const uint64_t id0 = doc;
    ASSERT_TRUE(SpinUntil([id0] { return !OVDocumentPanes(id0).empty(); }));
    window = OVDocumentWindow(doc);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(doc).front())));
    const std::string xid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(GTK_WIDGET(window)))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowsize", "WID", std::to_string(width), "600"}));
    GtkWidget* const shown = GTK_WIDGET(window);
    ASSERT_TRUE(SpinUntil([shown, width] { return std::abs(gtk_widget_get_width(shown) - width) <= 2; }));
}

}  // namespace ov::gtk::test
