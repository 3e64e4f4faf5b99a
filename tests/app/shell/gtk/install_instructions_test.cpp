// The install alert under Xvfb: the application's install action shows it modal, and
// "Copy Command" puts the install command on the clipboard and closes it.

#include "app/shell/gtk/install_instructions.h"

#include "app/documents/gtk/document_window.h"
#include "app/shell/cmdline/install_instructions.h"
#include "app/shell/gtk/ov_application.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;

// Gives the first visible message dialog among the toolkit's toplevels, or null when none shows,
// so the test can wait on it both for the alert to appear and for it to close.
GtkWidget* FindAlert()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        // The list hands out a reference of its own; it is dropped at once because GTK holds one
        // on each toplevel until it is destroyed, so the pointer returned is borrowed.
        g_object_unref(window);
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(window))
            return window;
    }
    return nullptr;
}

}  // namespace

TEST(InstallInstructionsAlert, ActionShowsItAndCopyPutsTheCommandOnTheClipboard)
{
    OV_REQUIRE_DISPLAY();
    CCaseApplication made;
    ASSERT_TRUE(GtkTestStartApplication(made.app, "Install"));
    OvApplication* app = made.app;
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(app), "installCommandLineTool"));
    g_action_group_activate_action(G_ACTION_GROUP(app), "installCommandLineTool", g_variant_new_int64(0));

    GtkWidget* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (alert = FindAlert()) != nullptr; }));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(alert)));
    // Taken while the alert still stands, since the response closes it; the clipboard belongs to
    // the display and outlives the widget.
    GdkClipboard* clipboard = gtk_widget_get_clipboard(alert);
    gtk_dialog_response(GTK_DIALOG(alert), OVInstallCopyResponse);
    EXPECT_TRUE(SpinUntil([] { return FindAlert() == nullptr; }));

    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    // The content is non-null only while this process owns the clipboard, so the text is read
    // directly, with no asynchronous read.
    GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(gdk_content_provider_get_value(content, &value, nullptr));
    EXPECT_EQ(std::string(g_value_get_string(&value)), OVInstallCommand(OVWrapperPath()));
    g_value_unset(&value);
}
