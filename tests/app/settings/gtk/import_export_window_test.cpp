// The Import and Export wizard in the application of this process under Xvfb: the command
// shows one wizard over the front window and a second request while it shows only beeps; the
// action list holds the three actions with the first selected, a double click on a row moves
// to the file page with that action's field label; Cancel ends the wizard with nothing done,
// and so does the end of its parent window, taking its question with it. The application's
// side of the import lets every hold go once on each road (nothing to import, an import that
// fails, a close cancelled, the restart question cancelled or answered), and after an import
// that failed once the documents were closed the editor shows an empty document again.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/gtk/import_export_wizard.h"
#include "app/shell/beep.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/toolkit_warnings.h"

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
    // Answers the question on screen (shown, when given, within the spin) with response.
    static bool Answer(GtkWidget* (*shown)(), int response)
    {
        GtkWidget* question = nullptr;
        if (!SpinUntil([&] { return (question = shown()) != nullptr; }))
            return false;
        gtk_dialog_response(GTK_DIALOG(question), response);
        return true;
    }
    // The warning the import shows: a message dialog without a question of its own.
    static GtkWidget* Warning()
    {
        GtkWidget* found = nullptr;
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows) && !found; ++i) {
            auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
                GTK_WIDGET(window) != OVOpenResetQuestion() && GTK_WIDGET(window) != OVOpenQuestion())
                found = GTK_WIDGET(window);
            g_object_unref(window);
        }
        return found;
    }
    static void CloseEveryDocument()
    {
        for (const COVQuitDocument& document : OVOpenDocuments())
            OVCloseDocument(document.id);
    }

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

// Nothing reaches a window that ended, until the application's own end: a signal of the
// wizard's surface (its size asked for an X event still queued) used to reach its freed window.
TEST_F(ImportExportWindowTest, TheEndOfItsParentWindowEndsTheWizardAndItsQuestion)
{
    CToolkitWarnings warnings;
    const uint64_t id = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Run());
    std::weak_ptr<OVImportExportWizard> wizard = OVImportExportWizardShown();
    ASSERT_TRUE(wizard.lock());
    wizard.lock()->ShowWarning("A question left open.");
    GtkWindow* alert = wizard.lock()->Alert();
    ASSERT_TRUE(alert);
    GtkWindow** watched = &alert;
    g_object_add_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(watched));
    CloseEveryDocument();
    EXPECT_TRUE(SpinUntil([&] { return !OVImportExportWizardShown() && wizard.expired(); }));
    EXPECT_TRUE(SpinUntil([&] { return alert == nullptr; })) << "the alert went with the wizard";
    if (alert)
        g_object_remove_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(watched));
    GtkTestQuitAndEnd(m_app);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string> {});
}

TEST_F(ImportExportWindowTest, EveryRoadOfTheImportLetsItsHoldsGo)
{
    CloseEveryDocument();
    int quits = 0;
    std::function<void()> quit = OVSetImportExportQuitForTests([&] { ++quits; });
    IOVImportExportHost& host = OVImportExportHost();
    ASSERT_EQ(OVImportExportHoldsForTests(), 0);

    // Every document closed with nothing to import: nothing follows.
    host.CloseAllDocuments([&](bool allClosed) { OVDidCloseAllForImport(allClosed, 0, host); });
    EXPECT_EQ(OVImportExportHoldsForTests(), 0);
    EXPECT_EQ(quits, 0);

    // An import that fails once the documents were closed: the warning holds until answered,
    // then the editor shows an empty document, as a start without files does.
    OVImportAndRestart("not a file of settings", host);
    ASSERT_TRUE(SpinUntil([] { return Warning() != nullptr; }));
    EXPECT_EQ(OVImportExportHoldsForTests(), 1);
    EXPECT_TRUE(OVOpenDocuments().empty());
    ASSERT_TRUE(Answer(&Warning, GTK_RESPONSE_OK));
    EXPECT_EQ(OVImportExportHoldsForTests(), 0);
    ASSERT_EQ(OVOpenDocuments().size(), 1u) << "the editor keeps running with a window";
    EXPECT_FALSE(OVOpenDocuments()[0].edited);
    EXPECT_EQ(quits, 0);

    // The close cancelled at an edited document's question: no import, no restart.
    const uint64_t id = OVOpenDocuments()[0].id;
    OvEditorView* pane = OVDocumentPanes(id).empty() ? nullptr : OVDocumentPanes(id).front();
    ASSERT_TRUE(pane);
    OVSetCaretLogical(pane, 0, 0, false);
    ASSERT_TRUE(OVInsertString(pane, u"kept", false, false));
    OVImportAndRestart("any", host);
    EXPECT_EQ(OVImportExportHoldsForTests(), 1);
    ASSERT_TRUE(Answer(&OVOpenQuestion, GTK_RESPONSE_CANCEL));
    EXPECT_TRUE(SpinUntil([] { return OVImportExportHoldsForTests() == 0; }));
    EXPECT_FALSE(OVImportExportImportPending());
    EXPECT_NE(OVDocumentOf(id), nullptr);
    CloseEveryDocument();

    // The restart question: Cancel, then Restart Now (every document closed, the quit path).
    for (const int response : {GTK_RESPONSE_REJECT, GTK_RESPONSE_ACCEPT}) {
        SCOPED_TRACE(response);
        OVPromptRestart(host);
        EXPECT_EQ(OVImportExportHoldsForTests(), 1);
        ASSERT_TRUE(Answer(&OVOpenResetQuestion, response));
        EXPECT_TRUE(SpinUntil([] { return OVImportExportHoldsForTests() == 0; }));
        EXPECT_EQ(quits, response == GTK_RESPONSE_ACCEPT ? 1 : 0);
    }
    OVSetImportExportQuitForTests(std::move(quit));
}

}  // namespace
