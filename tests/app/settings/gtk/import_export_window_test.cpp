// The Import and Export wizard in the application of this process under Xvfb: the command
// shows one wizard over the front window and a second request while it shows only beeps; the
// action list holds the three actions with the first selected, a double click on a row moves
// to the file page with that action's field label; Cancel ends the wizard with nothing done.

#include "app/commands/gtk/command_actions.h"
#include "app/settings/gtk/import_export_wizard.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::gtk;

class ImportExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartApplication(m_app, "ImportExport"));
        OVSetBeepSound([this] { ++m_nBeeps; });
    }
    void TearDown() override
    {
        OVSetBeepSound(nullptr);
        if (auto wizard = OVImportExportWizardShown())
            wizard->Cancel();
        EXPECT_TRUE(SpinUntil([] { return !OVImportExportWizardShown(); }));
        if (m_app)
            GtkTestQuitAndEnd(m_app);
    }
    bool Run() { return OVRunCommand(GTK_APPLICATION(m_app), "ID_IMPORT_EXPORT"); }

    OvApplication* m_app = nullptr;
    int m_nBeeps = 0;
};

TEST_F(ImportExportWindowTest, OneWizardAtATimeASecondRequestBeeps)
{
    ASSERT_TRUE(Run());
    const std::shared_ptr<OVImportExportWizard> wizard = OVImportExportWizardShown();
    ASSERT_TRUE(wizard);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(wizard->Window())) != FALSE; }));
    EXPECT_STREQ(gtk_window_get_title(wizard->Window()), "Import and Export");
    EXPECT_EQ(m_nBeeps, 0);
    OVShowImportExportWizard(nullptr);
    EXPECT_EQ(OVImportExportWizardShown(), wizard);
    EXPECT_EQ(m_nBeeps, 1);
    wizard->Cancel();
    EXPECT_FALSE(OVImportExportWizardShown());
}

TEST_F(ImportExportWindowTest, ADoubleClickedActionGoesToTheFilePage)
{
    ASSERT_TRUE(Run());
    const std::shared_ptr<OVImportExportWizard> wizard = OVImportExportWizardShown();
    ASSERT_TRUE(wizard && wizard->Actions());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(wizard->Window())) != FALSE; }));
    EXPECT_EQ(wizard->Actions()->Model().RowCount(), 3);
    EXPECT_EQ(wizard->Actions()->SelectedRow(), 0);
    ASSERT_TRUE(wizard->Actions()->Model().doubleClicked);
    wizard->Actions()->Model().doubleClicked(2);
    EXPECT_EQ(wizard->Page(), 1);
    EXPECT_EQ(wizard->Model().Action(), EOVImportExportAction::ImportWindows);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(wizard->Control("IDC_STATIC_TITLE"))), "Source file:");
    // The focus goes to the path field once the click was handled.
    EXPECT_TRUE(SpinUntil([&] {
        GtkWidget* focus = gtk_window_get_focus(wizard->Window());
        GtkWidget* field = wizard->Control("IDC_EDIT");
        return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
    }));
    // A double click on the file page moves nothing.
    wizard->Actions()->Model().doubleClicked(0);
    EXPECT_EQ(wizard->Page(), 1);
    wizard->Cancel();
    EXPECT_FALSE(OVImportExportWizardShown());
}

}  // namespace
