// The customised menus in a document window under Xvfb with real input (xdotool): a context
// menu stored in the run's own settings folder shows on a right click in the pane with its
// keys, and Tools > User Menus > User Menu 1 pops the default user menu up at the caret, where
// its Copy copies the selection.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/menus/custom_menus.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/settings_lists.h"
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

// Each test gets its own application with one document holding "alpha beta gamma" in a focused
// window 1400 wide. The stored menus live outside the fixture, so TearDown has to clear them for
// the next test.
class CustomMenusWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "CustomMenus", &serial));
        ASSERT_TRUE(GtkTestOpenWritten(m_app, GtkTestRoot() / ("custom-" + std::to_string(serial) + ".txt"), "alpha beta gamma", m_doc));
        m_window = OVDocumentWindow(m_doc);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        // The X id exists only once the window has a surface, so it is read after the window was
        // shown and focused. It is kept as decimal text because it is handed to xdotool.
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        ASSERT_TRUE(GtkTestXDo(m_xid, {"windowsize", "WID", "1400", "600"}));
        // The X server resizes in its own time, so the main loop turns until the new width
        // arrives; 1398 to 1402 pass.
        ASSERT_TRUE(SpinUntil([&] { return std::abs(gtk_widget_get_width(GTK_WIDGET(m_window)) - 1400) <= 2; }));
        gtk_widget_grab_focus(Text());
        // The clicks below land at x 60 in the text, which must be laid out wider than that first.
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(Text()) > 100; }));
    }
    void TearDown() override
    {
        // Cleared before the check of m_app, so a set-up that stopped early leaves no stored menu
        // behind either.
        OVSetStoredMenu(OVCustomMenuContext, nullptr);
        OVSetStoredMenu(OVCustomMenuTab, nullptr);
        if (!m_app)
            return;
        // One popover is closed per turn and the search starts again, which also covers a menu
        // opened from another. The main loop does not turn in between: the loop ends because a
        // closed popover is no longer found.
        for (GtkWidget* open = GtkTestOpenPopover(GTK_WIDGET(m_window)); open; open = GtkTestOpenPopover(GTK_WIDGET(m_window)))
            gtk_popover_popdown(GTK_POPOVER(open));
        GtkTestQuitAndEnd(m_app);
    }
    OvEditorView* Pane() { return OVDocumentPanes(m_doc).front(); }
    GtkWidget* Text() { return GTK_WIDGET(OVTextViewOf(Pane())); }
    bool RightClickAt(GtkWidget* widget, double x, double y)
    {
        // The point is read once the widget stays where it is.
        return GtkTestWaitUntilStill(widget) && GtkTestClickAt(widget, x, y, {"click", "3"});
    }
    GtkWidget* WaitForPopover(GtkWidget* root)
    {
        // The result of the wait is dropped on purpose: on a timeout the pointer is still null,
        // and the callers assert on that.
        GtkWidget* popover = nullptr;
        SpinUntil([&] { return (popover = GtkTestOpenPopover(root)) != nullptr; });
        return popover;
    }
    GtkWidget* WaitForLabel(GtkWidget* root, const std::string& text)
    {
        GtkWidget* label = nullptr;
        SpinUntil([&] { return (label = GtkTestLabelShowing(root, text)) != nullptr; });
        return label;
    }
    // The clipboard's text, read the way another program would.
    std::string ClipboardText() { return GtkTestClipboardText(gtk_widget_get_clipboard(Text())); }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
    std::string m_xid;
};

TEST_F(CustomMenusWindowTest, AStoredContextMenuShowsOnARightClickWithItsKeys)
{
    // A failed lookup is reported with EXPECT_TRUE because gtest's fatal assertions return void
    // and cannot stand in a lambda that returns an entry.
    auto entry = [](const char* id, uint8_t level) {
        ov::CMenuEntry e;
        EXPECT_TRUE(OVMenuEntryOfCommand(id, e)) << id;
        e.m_nLevel = level;
        return e;
    };
    ov::CMenuEntry separator;
    separator.m_nKind = ov::MenuSeparator;
    ov::CMenuEntry popup;
    popup.m_nKind = ov::MenuPopup;
    popup.m_sName = u"Mine";
    // The list is flat and the level gives the nesting: Indent at level 1 comes right after the
    // popup "Mine" and so belongs inside it, while Copy at level 0 stands in the menu itself.
    const std::vector<ov::CMenuEntry> stored = {entry("ID_EDIT_COPY", 0), separator, popup, entry("ID_INDENT", 1)};
    ASSERT_TRUE(OVSetStoredMenu(OVCustomMenuContext, &stored).Ok());
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Checked before the path is built, since a std::filesystem::path must not be made from a null
    // pointer.
    ASSERT_NE(config, nullptr);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config) / "orvane" / "Settings.json"))
        << "stored in the run's own settings folder";

    ASSERT_TRUE(RightClickAt(Text(), 60, 20));
    GtkWidget* menu = WaitForPopover(Text());
    ASSERT_NE(menu, nullptr) << "the right click opens the context menu";
    // Waiting for Copy makes sure the menu is filled. The lookups after it run once without
    // waiting, and finding no Paste would prove nothing in a menu still empty.
    ASSERT_NE(WaitForLabel(menu, "Copy"), nullptr);
    EXPECT_NE(GtkTestLabelShowing(menu, "Ctrl+C"), nullptr) << "Copy shows its key";
    EXPECT_NE(GtkTestLabelShowing(menu, "Mine"), nullptr) << "the user's popup";
    EXPECT_EQ(GtkTestLabelShowing(menu, "Paste"), nullptr) << "the template's items are not there";
    gtk_popover_popdown(GTK_POPOVER(menu));
    // The old popover has to be gone first, or the next WaitForPopover would return it instead of
    // the newly opened one.
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(Text()) == nullptr; }));

    // Removed, the menu falls back to its template.
    ASSERT_TRUE(OVSetStoredMenu(OVCustomMenuContext, nullptr).Ok());
    gtk_widget_grab_focus(Text());
    ASSERT_TRUE(RightClickAt(Text(), 60, 20));
    menu = WaitForPopover(Text());
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(WaitForLabel(menu, "Paste"), nullptr);
}

TEST_F(CustomMenusWindowTest, AStoredTabMenuShowsOnARightClickOnATabAndItsItemsRun)
{
    const std::filesystem::path second = GtkTestRoot() / "custom-second.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // document is opened.
    std::ofstream(second) << "second";
    std::string message;
    const uint64_t other = OVOpenDocument(GTK_APPLICATION(m_app), second.string(), message);
    ASSERT_NE(other, 0u) << message;
    OvTabBar* bar = OVTabBarOf(m_window);
    ASSERT_NE(bar, nullptr);
    // The model may list both tabs before the bar is laid out; a click needs the bar to have a
    // height as well.
    ASSERT_TRUE(SpinUntil([&] { return OVTabBarModel(bar).Tabs().size() == 2 && gtk_widget_get_height(GTK_WIDGET(bar)) > 0; }));
    ov::CMenuEntry close;
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_CLOSE_TAB", close));
    // A name of its own shows that the label comes from the stored entry and not from the
    // command's usual text.
    close.m_sName = u"Shut This Tab";
    ov::CMenuEntry others;
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_GROUP_CLOSE_OTHERS", others));
    const std::vector<ov::CMenuEntry> stored = {close, others};
    ASSERT_TRUE(OVSetStoredMenu(OVCustomMenuTab, &stored).Ok());

    // Tabs count from 0, so this is the second one. The click goes 12 in from its left edge at
    // half its height: a tab at x 150, y 0 and 30 high is clicked at 162, 15.
    const COVRect tab = OVTabBarModel(bar).RectOfTab(1);
    ASSERT_TRUE(RightClickAt(GTK_WIDGET(bar), tab.x + 12, tab.y + tab.height / 2));
    GtkWidget* menu = WaitForPopover(GTK_WIDGET(bar));
    ASSERT_NE(menu, nullptr) << "the right click opens the tab menu";
    GtkWidget* shut = WaitForLabel(menu, "Shut This Tab");
    ASSERT_NE(shut, nullptr) << "the stored entry with its own name";
    EXPECT_EQ(GtkTestLabelShowing(menu, "Arrange by Name"), nullptr) << "the template's items are not there";
    ASSERT_TRUE(GtkTestClickMiddle(shut));
    EXPECT_TRUE(SpinUntil([&] { return OVTabBarModel(bar).Tabs().size() == 1; })) << "its command ran on the tab";
}

TEST_F(CustomMenusWindowTest, ToolsUserMenuOnePopsTheDefaultMenuAtTheCaretAndItsCopyCopies)
{
    // With everything selected, Copy must deliver all 16 characters of the document, which the
    // last check compares.
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_EDIT_SELECT_ALL"));
    ASSERT_TRUE(SpinUntil([&] { return OVHasSelection(Pane()); }));
    GtkWidget* bar = GtkTestMenuBar(m_window);
    ASSERT_NE(bar, nullptr);
    GtkWidget* tools = GtkTestLabelShowing(bar, "Tools");
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(tools));
    GtkWidget* menu = WaitForPopover(bar);
    ASSERT_NE(menu, nullptr);
    GtkWidget* userMenus = WaitForLabel(menu, "User Menus");
    ASSERT_NE(userMenus, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(userMenus));
    // Searched from the same popover as before, because the submenu's items show up beneath it in
    // the widget tree.
    GtkWidget* first = WaitForLabel(menu, "User Menu 1");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(first));

    // The search starts at the text view and not at the menu bar, so the Tools menu cannot be
    // mistaken for the user menu.
    GtkWidget* user = WaitForPopover(Text());
    ASSERT_NE(user, nullptr) << "the user menu pops up on the pane";
    GdkRectangle at {};
    // GTK returns true here only when a rectangle was set on the popover, so this also proves that
    // the menu was given a point of its own.
    ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(user), &at));
    const graphene_rect_t caret = OVCaretRectInTextView(Pane());
    EXPECT_NEAR(at.x, caret.origin.x, 2) << "at the caret";
    // The menu hangs from the caret's lower edge: a caret at y 4 and 18 high gives 22, and 20 to
    // 24 pass. The margin absorbs rounding, as the popover's rectangle holds whole numbers and the
    // caret's holds floats.
    EXPECT_NEAR(at.y, caret.origin.y + caret.size.height, 2);
    GtkWidget* copy = WaitForLabel(user, "Copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(GtkTestLabelShowing(user, "Ctrl+C"), nullptr);
    EXPECT_NE(GtkTestLabelShowing(user, "Convert"), nullptr) << "the default's popup";
    ASSERT_TRUE(GtkTestClickMiddle(copy));
    // The click is handled as the main loop turns, so the clipboard is read again until the text
    // is there.
    EXPECT_TRUE(SpinUntil([&] { return ClipboardText() == "alpha beta gamma"; }));
}

}  // namespace
