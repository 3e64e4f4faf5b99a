#pragma once
// The Import and Export wizard's window (File or Tools > Import and Export..., `importExport:`):
// the wizard base over the three pages, the action list, the save, open and folder panels and
// the alerts the model asks for, one wizard at a time; and the application's side of the import
// and restart that follow it (close every document, the restart question, the relaunch).

#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/wizard.h"
#include "app/settings/import_export_wizard.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ov::gtk {

class OVImportExportWizard final : public OVWizard, public IOVImportExportWizardView {
public:
    OVImportExportWizard() = default;
    ~OVImportExportWizard() override;
    /// Wraps "IDC_LIST" in the list of the three actions, the first selected; a double click
    /// on a row of the first page selects it and presses Next.
    void FillActions();
    COVImportExportWizard& Model() { return m_model; }
    OVDialogList* Actions() const { return m_actions.get(); }
    /// The alert the wizard shows now, null when none (tests).
    GtkWindow* Alert() const { return m_alert; }
    /// Whether a file panel of the wizard is open (tests).
    bool PanelOpen() const { return bool(m_panel); }
    /// Ends the alert or panel the wizard shows, without an answer.
    void EndQuestions();

    void WizardCommand(const std::string& id, GtkWidget* sender) override;
    bool WizardLeavePage(int32_t page) override { return m_model.WizardLeavePage(page); }
    bool WizardFinish() override { return m_model.WizardFinish(); }

    int64_t SelectedAction() const override;
    std::string FieldText() const override;
    void SetFieldText(const std::string& text) override;
    void SetTitleText(const std::string& text) override;
    std::string TemplateTitleText() const override;
    std::string DoneText() const override;
    void ShowDoneText(const std::string& text) override;
    void FocusFieldLater() override;
    void PressNextLater() override;
    void Beep(int level) override;
    void ShowWarning(const std::string& message) override;
    void AskReplace(const std::string& message, const std::string& path, std::function<void(bool)> done) override;
    void ChooseExportFile(const std::string& folder, const std::string& name, std::function<void(const std::string&)> done) override;
    void ChooseImportSource(const std::vector<std::string>& extensions, bool allowFolders,
                            std::function<void(const std::string&)> done) override;
    void RequestFolder(const std::string& folder, const std::string& reason, std::function<void(bool)> done) override;

private:
    // Runs a file panel as a sheet of the wizard; done(path) when the user confirmed one.
    void RunPanel(GtkFileChooserNative* chooser, std::function<void(const std::string&)> done);
    // Shows alert over the wizard, kept as Alert() until it answers.
    void ShowAlert(GtkWidget* alert, std::function<void(int response)> answered);
    // Runs work from the main loop while this wizard lives.
    void Later(std::function<void(OVImportExportWizard&)> work);

    COVImportExportWizard m_model {*this};
    std::shared_ptr<OVDialogList> m_actions;
    GObjectPtr<GtkNativeDialog> m_panel;
    GtkWindow* m_alert = nullptr;
};

/// `showWizardForWindow:`: the wizard over window; a beep when one is shown already.
void OVShowImportExportWizard(GtkWindow* window);
/// The wizard on screen, null when none.
std::shared_ptr<OVImportExportWizard> OVImportExportWizardShown();
/// Installs the performer of `importExport:` and the application's side of the import and the
/// restart: app is held while the documents close and a question or warning follows; quit runs
/// the application's quit path.
void OVInstallImportExport(GtkApplication* app, std::function<void()> quit);
/// The application's side of the import and the restart (tests drive its roads).
IOVImportExportHost& OVImportExportHost();
/// The application holds it took and did not let go yet (tests).
int OVImportExportHoldsForTests();
/// Replaces the quit path a restart runs; the one before (tests).
std::function<void()> OVSetImportExportQuitForTests(std::function<void()> quit);

}  // namespace ov::gtk
