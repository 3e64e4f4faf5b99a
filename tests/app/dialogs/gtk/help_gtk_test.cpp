// The Help button and F1 of dialogs and sheets in real windows under Xvfb, keys and clicks
// through xdotool: F1 in a dialog with a page opens that page's address in the user's language,
// Shift+F1 passes on, the title bar's button opens the same page, a sheet's page missing from
// the table opens the start page, and with no help site set nothing is installed.

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/dialogs/gtk/property_sheet.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/documents/document_record.h"
#include "app/shell/gtk/help_install.h"
#include "app/shell/help/help_pages.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

std::string XidOf(GtkWidget* widget)
{
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(widget))));
}

class HelpGtkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVInstallDialogToolkit();
        OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/sheet_dialogs.json");
        OVSetStringLanguage("ja", nullptr);
        OVHelpSetBaseForTests("https://help.example");
        OVHelpSetOpenerForTests([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override
    {
        for (const auto& shown : OVShownDialogControllers())
            shown->Finish(false);
        if (m_sheet)
            OVCloseWindowModal(m_sheet->Window());
        m_sheet.reset();
        EXPECT_TRUE(SpinUntil([] { return !OVModalDialogShown(); }));
        OVHelpSetOpenerForTests(nullptr);
        OVHelpSetBaseForTests(std::nullopt);
        OVSetStringLanguage(nullptr, nullptr);
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }
    std::shared_ptr<OVDialogController> ShowDialog(const char* name)
    {
        auto dialog = OVDialogController::Make(name);
        EXPECT_TRUE(dialog);
        if (!dialog)
            return nullptr;
        dialog->BeginSheetForWindow(nullptr, [](bool) {});
        EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog->Window())); }));
        GtkTestSettle();
        return dialog;
    }
    bool Key(GtkWindow* window, const char* key) { return GtkTestXDo(XidOf(GTK_WIDGET(window)), {"key", "--window", "WID", key}); }
    /// Presses key, then a key that reaches the window's field, so that the first has surely
    /// been handled when the second shows.
    bool KeyThenMark(GtkWindow* window, GtkWidget* field, const char* key)
    {
        gtk_widget_grab_focus(field);
        gtk_editable_set_text(GTK_EDITABLE(field), "");
        return Key(window, key) && Key(window, "x") && SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))) == "x"; });
    }

    std::vector<std::string> opened;
    COVMemorySheetDefaults m_defaults;
    std::shared_ptr<OVPropertySheet> m_sheet;
};

TEST_F(HelpGtkTest, F1AndTheHelpButtonOpenTheDialogsPageButShiftF1PassesOn)
{
    auto dialog = ShowDialog("IDD_JUMP");
    ASSERT_TRUE(dialog);
    GtkWindow* window = dialog->Window();
    GtkWidget* button = OVHelpButtonOf(window);
    ASSERT_TRUE(button);
    EXPECT_STREQ(gtk_widget_get_name(button), "OVHelpButton");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button), "Help");
    GtkWidget* field = dialog->Control("IDC_LINE");
    ASSERT_TRUE(KeyThenMark(window, field, "shift+F1"));
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(Key(window, "F1"));
    ASSERT_TRUE(SpinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string> {"https://help.example/ja/dlg/jump/index.html"});
    // The title bar's button, clicked through the X server.
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(button); }));
    ASSERT_TRUE(GtkTestClickMiddle(button));
    ASSERT_TRUE(SpinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened[1], opened[0]);
    // A template without a page gets no button; a window without a provider keeps F1.
    auto other = OVDialogController::Make("IDD_SHEET_TAB");
    ASSERT_TRUE(other);
    EXPECT_EQ(OVHelpButtonOf(other->Window()), nullptr);
    EXPECT_FALSE(OVHelpHandleKey(other->Window(), GDK_KEY_F1, GdkModifierType(0)));
    GtkWindow* plain = GTK_WINDOW(gtk_window_new());
    EXPECT_FALSE(OVHelpHandleKey(plain, GDK_KEY_F1, GdkModifierType(0)));
    gtk_window_destroy(plain);
}

TEST_F(HelpGtkTest, ASheetsPageWithoutAnEntryOpensTheStartPage)
{
    m_sheet = OVPropertySheet::Make(std::make_unique<COVSheetModel>(OVSheetKind::MacroProperties,
                                                                    std::vector<std::string> {"IDD_SHEET_EDIT", "IDD_SHEET_TAB"}, "Sheet",
                                                                    m_defaults));
    m_sheet->ShowSheet();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(m_sheet->OkButton()); }));
    ASSERT_TRUE(SpinUntil([&] { return OVHelpButtonOf(m_sheet->Window()) != nullptr; }));
    // Keys sent before the window has the keyboard focus are lost.
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_sheet->Window()); })) << "the sheet takes the keys";
    ASSERT_TRUE(Key(m_sheet->Window(), "F1"));
    ASSERT_TRUE(SpinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string> {"https://help.example/ja/index.html"});
}

TEST_F(HelpGtkTest, WithoutAHelpSiteNothingIsInstalledAndF1PassesOn)
{
    OVHelpSetBaseForTests("");
    auto dialog = ShowDialog("IDD_JUMP");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(OVHelpButtonOf(dialog->Window()), nullptr);
    EXPECT_FALSE(OVHelpHandleKey(dialog->Window(), GDK_KEY_F1, GdkModifierType(0)));
    ASSERT_TRUE(KeyThenMark(dialog->Window(), dialog->Control("IDC_LINE"), "F1"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(HelpGtkTest, AHelpPageThatCannotBeOpenedSaysWhyInAnAlert)
{
    // No test opener: the page goes to the system's handler, and no application handles this
    // made-up scheme, so the open fails as on a machine without a web browser.
    OVHelpSetOpenerForTests(nullptr);
    std::vector<COVAlert> alerts;
    OVSetAlertRunner([&](const COVAlert& alert) {
        alerts.push_back(alert);
        return 1;
    });
    OVHelpOpenURL("orvane-no-such-scheme:help/index.html");
    ASSERT_TRUE(SpinUntil([&] { return !alerts.empty(); }));
    OVSetAlertRunner(nullptr);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message.rfind("The help page could not be opened: ", 0), 0u) << alerts[0].message;
    EXPECT_GT(alerts[0].message.size(), std::string("The help page could not be opened: ").size());
    EXPECT_EQ(alerts[0].style, 0x30u);
}

}  // namespace

namespace {

TEST_F(HelpGtkTest, TheButtonsTargetHoldsItsWindowWeakly)
{
    auto dialog = ShowDialog("IDD_JUMP");
    ASSERT_TRUE(dialog);
    OVHelpButtonTarget* target = OVHelpButtonTargetOf(dialog->Window());
    ASSERT_NE(target, nullptr);
    GtkWindow* held = target->Window();
    EXPECT_EQ(held, dialog->Window());
    if (held)
        g_object_unref(held);
    EXPECT_TRUE(target->HelpClicked());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://help.example/ja/dlg/jump/index.html");
    // A target whose window is gone does nothing.
    OVHelpButtonTarget loose(nullptr);
    EXPECT_EQ(loose.Window(), nullptr);
    EXPECT_FALSE(loose.HelpClicked());
    GtkWindow* plain = GTK_WINDOW(gtk_window_new());
    loose.SetWindow(plain);
    EXPECT_FALSE(loose.HelpClicked());  // a window without a page provider
    gtk_window_destroy(plain);
    EXPECT_TRUE(SpinUntil([&] { return loose.Window() == nullptr; }));
    EXPECT_FALSE(loose.HelpClicked());
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
