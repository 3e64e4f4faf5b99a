// The editor pane's context menu under Xvfb with real input (xdotool): a right click in the
// pane shows it with the keys of the key map ("Ctrl+C" beside Copy), its Select All selects
// the text, and Shift+F10 and the Menu key open it at the caret.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/popup_menu.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ov::gtk;

class ContextMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "ContextMenu", &serial));
        ASSERT_TRUE(GtkTestOpenWritten(m_app, GtkTestRoot() / ("context-" + std::to_string(serial) + ".txt"), "alpha beta gamma", m_doc));
        m_window = OVDocumentWindow(m_doc);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        gtk_widget_grab_focus(Text());
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(Text()) > 100; }));
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* open = m_window ? GtkTestOpenPopover(GTK_WIDGET(m_window)) : nullptr)
            gtk_popover_popdown(GTK_POPOVER(open));
        GtkTestQuitAndEnd(m_app);
    }
    OvEditorView* Pane() { return OVDocumentPanes(m_doc).front(); }
    GtkWidget* Text() { return GTK_WIDGET(OVTextViewOf(Pane())); }
    // A real click of button at (x, y) of widget, in the surface that shows it.
    bool ClickAt(GtkWidget* widget, double x, double y, int button)
    {
        return GtkTestClickAt(widget, x, y, {"click", std::to_string(button)});
    }
    bool Click(GtkWidget* widget) { return GtkTestClickMiddle(widget); }
    GtkWidget* WaitForMenu()
    {
        GtkWidget* popover = nullptr;
        SpinUntil([&] { return (popover = GtkTestOpenPopover(Text())) != nullptr; });
        return popover;
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
    std::string m_xid;
};

TEST_F(ContextMenuWindowTest, ARightClickShowsTheMenuWithKeysAndSelectAllRuns)
{
    ASSERT_FALSE(OVHasSelection(Pane()));
    ASSERT_TRUE(ClickAt(Text(), 60, 20, 3));
    GtkWidget* menu = WaitForMenu();
    ASSERT_NE(menu, nullptr) << "the right click opens the context menu";
    GtkWidget* copy = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (copy = GtkTestLabelShowing(menu, "Copy")) != nullptr; }));
    EXPECT_NE(GtkTestLabelShowing(menu, "Ctrl+C"), nullptr) << "Copy shows its key";
    EXPECT_NE(GtkTestLabelShowing(menu, "Convert"), nullptr) << "the selection's commands are there";
    GtkWidget* selectAll = GtkTestLabelShowing(menu, "Select All");
    ASSERT_NE(selectAll, nullptr);
    ASSERT_TRUE(Click(selectAll));
    EXPECT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(Pane(), 0) == std::u16string(u"alpha beta gamma"); }));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(Text()) == nullptr; })) << "the menu closes";
}

TEST_F(ContextMenuWindowTest, ShiftF10AndTheMenuKeyOpenItAtTheCaret)
{
    for (const char* key : {"shift+F10", "Menu"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", key}));
        GtkWidget* menu = WaitForMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(menu, "Paste") != nullptr; }));
        gtk_popover_popdown(GTK_POPOVER(menu));
        ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(Text()) == nullptr; }));
        gtk_widget_grab_focus(Text());
    }
    // The command of the View menu does the same.
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_CONTEXT_MENU"));
    EXPECT_NE(WaitForMenu(), nullptr);
}

TEST_F(ContextMenuWindowTest, AListItemShowsTheUnderscoresOfItsTitle)
{
    // A file name is shown as it is: its "_" is no access key's mark.
    COVMenu menu;
    COVMenuItem item;
    item.title = "my_notes.txt";
    item.identifier = std::string(OVListPrefix) + "ID_FILE_MRU_FILE1";
    item.action = "openRecentURL:";
    menu.items.push_back(item);
    ASSERT_NE(OVPopUpCommandMenu(Text(), menu, 20, 20), nullptr);
    GtkWidget* open = WaitForMenu();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(open, "my_notes.txt") != nullptr; }));
    EXPECT_EQ(GtkTestLabelShowing(open, "mynotes.txt"), nullptr);
}

}  // namespace
