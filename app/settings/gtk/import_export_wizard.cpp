/*
 * Shows the import and export wizard as a sheet and carries out what its model asks of the
 * toolkit: lists, labels, alerts, file choosers and the work after the wizard closes. The model
 * decides the steps and calls back into OVImportExportWizard while the sheet is open; once it
 * ends, OVImportExportWizardDone continues through CImportExportHost, which outlives the wizard.
 * Answers arrive later from the main loop, so callbacks hold the wizard weakly and do nothing once
 * it is gone. At most one wizard is shown at a time, and it has at most one alert or file panel
 * open.
 */
#include "app/settings/gtk/import_export_wizard.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/documents/gtk/document_window.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/quit.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ov::gtk {

namespace {

// Owns the wizard while its sheet is open, and by being set keeps a second one from opening.
std::shared_ptr<OVImportExportWizard> g_shown;

// The application holds that are not let go yet (OVImportExportHoldsForTests).
int g_nHolds = 0;

// The application's side of the import and the restart. The application is held while the
// documents close, a question asks and a warning shows: without windows it would otherwise end
// before it imports, asks or tells. A hold is a token: it is let go once, when the last copy
// of it goes, whichever way the work that took it ends.
class CImportExportHost final : public IOVImportExportHost {
public:
    GtkApplication* app = nullptr;
    std::function<void()> quit;

    void Queue(std::function<void()> work) override
    {
        // The work moves to the heap because it runs after this call has returned; the destroy
        // notify frees it once the idle source is removed, even if it did not run.
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        }, new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    void CloseAllDocuments(std::function<void(bool)> done) override
    {
        // The import, the restart or the warning that follows runs inside done (a warning
        // takes a hold of its own).
        OVCloseAllDocuments([hold = Hold(), done = std::move(done)](bool allClosed) { done(allClosed); });
    }
    void AskRestart(const std::string& question, const std::string& restart, std::function<void(bool)> done) override
    {
        // The hold lives inside the callback, so it ends when the callback is destroyed, whether
        // or not an answer came.
        OVAskSettingsQuestion(question, restart, OVLocalized("Cancel"),
                              [hold = Hold(), done = std::move(done)](bool answer) { done(answer); });
    }
    void ShowWarning(const std::string& message) override
    {
        struct CAnswer {
            CImportExportHost* host;
            std::shared_ptr<void> hold;
        };
        // The message also goes to the error output, where it can be read without the dialog.
        std::fprintf(stderr, "Orvane: %s\n", message.c_str());
        GtkWidget* alert = gtk_message_dialog_new(OVFrontDocumentWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                                  GTK_BUTTONS_OK, "%s", message.c_str());
        g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer data) {
                                  auto* answer = static_cast<CAnswer*>(data);
                                  // GLib keeps the closure alive while its handler runs, so answer
                                  // can still be used after the dialog is destroyed.
                                  OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                                  // The editor keeps running: the documents were closed for the
                                  // import, so the window a start without files shows comes back.
                                  if (answer->host->app && OVOpenDocuments().empty())
                                      OVOpenUntitledDocument(answer->host->app);
                                  // The hold goes last, after a window may have been opened;
                                  // released earlier, the application could end with no window
                                  // left.
                                  answer->hold.reset();
                              }),
                              new CAnswer {this, Hold()}, [](gpointer data, GClosure*) { delete static_cast<CAnswer*>(data); },
                              GConnectFlags(0));
        gtk_window_present(GTK_WINDOW(alert));
    }
    void Restart() override
    {
        // The relaunch has to be on record before quitting starts. Without a quit function the
        // request alone is made.
        OVRequestRelaunch(true);
        if (quit)
            quit();
    }

private:
    // Copies of the returned token share one hold, which matters because std::function may copy
    // its captures.
    std::shared_ptr<void> Hold()
    {
        // The application is remembered in the token, so the release reaches the one that was held
        // even if app is set to another in between.
        GtkApplication* held = app;
        if (held)
            g_application_hold(G_APPLICATION(held));
        ++g_nHolds;
        // A shared_ptr built with a deleter runs it for a null pointer too, so the count also goes
        // down when there is no application.
        return std::shared_ptr<void>(held, [](void* held) {
            --g_nHolds;
            if (held)
                g_application_release(G_APPLICATION(held));
        });
    }
};

CImportExportHost& Host()
{
    static CImportExportHost host;
    return host;
}

GtkWidget* LabelChild(GtkWidget* control)
{
    return control && GTK_IS_LABEL(control) ? control : nullptr;
}

}  // namespace

// Has to run on a wizard already owned by a shared_ptr, since the double-click handler takes a
// weak reference to it.
void OVImportExportWizard::FillActions()
{
    GtkWidget* scroll = Control("IDC_LIST");
    if (!scroll || !GTK_IS_SCROLLED_WINDOW(scroll))
        return;
    m_actions = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(scroll), {}, {}, false);
    OVListRowTexts rows;
    for (std::string& row : COVImportExportWizard::ActionRows())
        rows.push_back({std::move(row)});
    m_actions->SetRows(std::move(rows));
    // The first action is selected from the start, so Next has a choice to act on without a click.
    m_actions->SetSelectedRow(0);
    std::weak_ptr<OVWizard> weak = weak_from_this();
    // A strong reference here could let the list's handler keep its own wizard alive.
    m_actions->Model().doubleClicked = [weak](int64_t row) {
        auto self = std::static_pointer_cast<OVImportExportWizard>(weak.lock());
        // A double-click counts on the first page and on a real row; a negative row means none was
        // hit.
        if (!self || self->Page() != 0 || row < 0)
            return;
        // The row is selected before the step, so that SelectedAction gives the row that was
        // double-clicked.
        self->m_actions->SetSelectedRow(row);
        self->Next();
    };
}

void OVImportExportWizard::WizardCommand(const std::string& id, GtkWidget*)
{
    m_model.WizardCommand(id);
}

// Gives -1 while there is no list, that is before FillActions or when the page had no scrolled
// window for it.
int64_t OVImportExportWizard::SelectedAction() const
{
    return m_actions ? m_actions->SelectedRow() : -1;
}

std::string OVImportExportWizard::FieldText() const
{
    GtkWidget* field = Control("IDC_EDIT");
    return field && GTK_IS_EDITABLE(field) ? gtk_editable_get_text(GTK_EDITABLE(field)) : "";
}

void OVImportExportWizard::SetFieldText(const std::string& text)
{
    // The field tells the wizard of its change, as typing does.
    if (GtkWidget* field = Control("IDC_EDIT"); field && GTK_IS_EDITABLE(field))
        gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
}

void OVImportExportWizard::SetTitleText(const std::string& text)
{
    if (GtkWidget* label = LabelChild(Control("IDC_STATIC_TITLE")))
        gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// Reads the title from the template and not from the label, because SetTitleText may have changed
// the label by then. Gives an empty text if the template or the control is missing.
std::string OVImportExportWizard::TemplateTitleText() const
{
    const std::optional<OVDialogTemplate> page = OVDialogTemplate::TemplateNamed("IDD_IMPORT_EXPORT_1");
    if (!page)
        return {};
    for (const COVControlSpec& control : page->Controls())
        if (control.id == "IDC_STATIC_TITLE")
            return control.text;
    return {};
}

std::string OVImportExportWizard::DoneText() const
{
    GtkWidget* label = LabelChild(Control("IDC_STATIC_TEXT"));
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

void OVImportExportWizard::ShowDoneText(const std::string& text)
{
    GtkWidget* label = LabelChild(Control("IDC_STATIC_TEXT"));
    if (!label)
        return;
    int width = -1, height = -1;
    gtk_widget_get_size_request(label, &width, &height);
    // Keeps the requested width and raises the height to at least 60: an unset height of -1 or one
    // of 20 becomes 60, one of 90 stays.
    gtk_widget_set_size_request(label, width, std::max(height, 60));
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    // Ellipsizing is turned off so that a long message wraps onto further lines and is not cut
    // short.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_NONE);
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// Runs work from the main loop after the current call has returned. It is dropped without notice
// if the wizard or its window is gone by then.
void OVImportExportWizard::Later(std::function<void(OVImportExportWizard&)> work)
{
    struct CLater {
        std::weak_ptr<OVWizard> wizard;
        std::function<void(OVImportExportWizard&)> work;
    };
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        auto* later = static_cast<CLater*>(data);
        // The locked pointer keeps the wizard alive until work returns, even if work closes it.
        if (auto self = std::static_pointer_cast<OVImportExportWizard>(later->wizard.lock()); self && self->Window())
            later->work(*self);
        return G_SOURCE_REMOVE;
    }, new CLater {weak_from_this(), std::move(work)}, [](gpointer data) { delete static_cast<CLater*>(data); });
}

void OVImportExportWizard::FocusFieldLater()
{
    Later([](OVImportExportWizard& self) {
        // The field is looked up when the work runs, not when it is queued, so a page change in
        // between is respected.
        if (GtkWidget* field = self.Control("IDC_EDIT"))
            gtk_widget_grab_focus(field);
    });
}

void OVImportExportWizard::PressNextLater()
{
    Later([](OVImportExportWizard& self) {
        // The sheet may have been hidden since the press was queued; then the step is not taken.
        if (gtk_widget_get_visible(GTK_WIDGET(self.Window())))
            self.Next();
    });
}

void OVImportExportWizard::Beep(int level)
{
    OVBeep(level);
}

// Shows alert as the wizard's one open question and calls answered with the response after the
// alert is gone. A null answered means that nothing follows.
void OVImportExportWizard::ShowAlert(GtkWidget* alert, std::function<void(int)> answered)
{
    struct CAnswer {
        std::weak_ptr<OVWizard> wizard;
        std::function<void(int)> answered;
    };
    // An earlier question is closed first, since m_alert can track a single window.
    EndQuestions();
    m_alert = GTK_WINDOW(alert);
    // Clears m_alert by itself if the alert is destroyed by something other than the handler
    // below.
    g_object_add_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(&m_alert));
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              auto* answer = static_cast<CAnswer*>(data);
                              // The callback is taken out first, so a second response from the
                              // same alert would find nothing to call.
                              std::function<void(int)> answered = std::exchange(answer->answered, nullptr);
                              auto wizard = std::static_pointer_cast<OVImportExportWizard>(answer->wizard.lock());
                              // The alert may have been replaced meanwhile; just the one still
                              // tracked may clear m_alert.
                              if (wizard && wizard->m_alert == GTK_WINDOW(self)) {
                                  g_object_remove_weak_pointer(G_OBJECT(self), reinterpret_cast<gpointer*>(&wizard->m_alert));
                                  wizard->m_alert = nullptr;
                              }
                              // The alert goes before the answer is handled, so the callback is
                              // free to show the next question. The local strong pointer keeps the
                              // wizard alive meanwhile.
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (wizard && answered)
                                  answered(response);
                          }),
                          new CAnswer {weak_from_this(), std::move(answered)},
                          [](gpointer data, GClosure*) { delete static_cast<CAnswer*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(alert));
}

// An open alert holds a weak pointer to the member m_alert, so it must be detached before the
// member's memory goes.
OVImportExportWizard::~OVImportExportWizard()
{
    EndQuestions();
}

// Closes the open alert or panel without an answer: destroying them sends no response, so their
// callbacks are freed uncalled. With nothing open it does nothing, so it can be called repeatedly.
void OVImportExportWizard::EndQuestions()
{
    // The member is emptied before the window is destroyed, so code that runs during the
    // destruction finds no open alert.
    if (GtkWindow* alert = std::exchange(m_alert, nullptr)) {
        g_object_remove_weak_pointer(G_OBJECT(alert), reinterpret_cast<gpointer*>(&m_alert));
        gtk_window_destroy(alert);
    }
    // The local pointer holds the panel's reference until the destroy call has returned.
    if (GObjectPtr<GtkNativeDialog> panel = std::move(m_panel))
        gtk_native_dialog_destroy(panel.Get());
}

void OVImportExportWizard::ShowWarning(const std::string& message)
{
    GtkWidget* alert = gtk_message_dialog_new(Window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s",
                                              message.c_str());
    ShowAlert(alert, nullptr);
}

void OVImportExportWizard::AskReplace(const std::string& message, const std::string& path, std::function<void(bool)> done)
{
    GtkWidget* alert = gtk_message_dialog_new(Window(), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                              message.c_str());
    // The path is passed as an argument to "%s", so a percent sign in it is not taken as a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", path.c_str());
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("OK").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(alert), GTK_RESPONSE_ACCEPT);
    // Just the OK button means yes; Cancel and closing the dialog both reach done as false.
    ShowAlert(alert, [done = std::move(done)](int response) { done(response == GTK_RESPONSE_ACCEPT); });
}

// Takes over the caller's reference to chooser. done is called with a local path after a choice;
// on cancel it is not called at all.
void OVImportExportWizard::RunPanel(GtkFileChooserNative* chooser, std::function<void(const std::string&)> done)
{
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    EndQuestions();
    // GTK does not own a native dialog, so this reference is what keeps it alive while it is
    // shown.
    m_panel = GObjectPtr<GtkNativeDialog>::Take(GTK_NATIVE_DIALOG(chooser));
    struct CAnswer {
        std::weak_ptr<OVWizard> wizard;
        std::function<void(const std::string&)> done;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                              auto* answer = static_cast<CAnswer*>(data);
                              std::string path;
                              if (response == GTK_RESPONSE_ACCEPT)
                                  if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native))) {
                                      // A file without a local path gives null here; path then
                                      // stays empty and counts like a cancel.
                                      if (char* local = g_file_get_path(file)) {
                                          path = local;
                                          g_free(local);
                                      }
                                      g_object_unref(file);
                                  }
                              std::function<void(const std::string&)> done = std::exchange(answer->done, nullptr);
                              auto wizard = std::static_pointer_cast<OVImportExportWizard>(answer->wizard.lock());
                              // Takes the reference out of the wizard but keeps it to the end of
                              // the handler: done may open another panel in m_panel, while native
                              // stays valid here.
                              GObjectPtr<GtkNativeDialog> gone;
                              if (wizard)
                                  gone = std::move(wizard->m_panel);
                              gtk_native_dialog_destroy(native);
                              if (wizard && done && !path.empty())
                                  done(path);
                          }),
                          new CAnswer {weak_from_this(), std::move(done)},
                          [](gpointer data, GClosure*) { delete static_cast<CAnswer*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void OVImportExportWizard::ChooseExportFile(const std::string& folder, const std::string& name,
                                            std::function<void(const std::string&)> done)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Export").c_str(), Window(),
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, OVLocalized("JSON files").c_str());
    gtk_file_filter_add_suffix(filter, "json");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    g_object_unref(filter);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
    // Without a folder the chooser starts wherever GTK chooses.
    if (!folder.empty()) {
        GFile* start = g_file_new_for_path(folder.c_str());
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
        g_object_unref(start);
    }
    RunPanel(chooser, std::move(done));
}

void OVImportExportWizard::ChooseImportSource(const std::vector<std::string>& extensions, bool allowFolders,
                                              std::function<void(const std::string&)> done)
{
    // A file chooser takes files or folders, not both: a source that may be a folder is a folder.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        OVLocalized("Import").c_str(), Window(),
        allowFolders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    if (!allowFolders) {
        GtkFileFilter* filter = gtk_file_filter_new();
        // GTK expects each suffix without its leading dot, as in "json".
        for (const std::string& extension : extensions)
            gtk_file_filter_add_suffix(filter, extension.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
    }
    RunPanel(chooser, std::move(done));
}

// Asks the user to confirm access to folder, with reason as the panel's title, and starts in that
// folder.
void OVImportExportWizard::RequestFolder(const std::string& folder, const std::string& reason, std::function<void(bool)> done)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(reason.c_str(), Window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                                OVLocalized("Grant Access").c_str(), nullptr);
    GFile* start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
    g_object_unref(start);
    // The chosen path is ignored and the requested folder itself is tested, so picking another one
    // does not count as a grant. After a cancel done is not called.
    RunPanel(chooser, [folder, done = std::move(done)](const std::string&) {
        // A grant here is whether the folder can be read now.
        GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
        if (dir)
            g_dir_close(dir);
        done(dir != nullptr);
    });
}

void OVShowImportExportWizard(GtkWindow* window)
{
    std::shared_ptr<OVImportExportWizard> wizard;
    // A wizard already shown leaves this pointer empty, so a second request ends in the same beep
    // as a failed creation.
    if (!g_shown)
        wizard = OVWizard::Make<OVImportExportWizard>(COVImportExportWizard::Pages(), COVImportExportWizard::Title());
    if (!wizard) {
        OVBeep(2);
        return;
    }
    wizard->FillActions();
    // Ownership passes to g_shown before the sheet begins, as the local pointer ends with this
    // function and the sheet's callback holds the wizard weakly.
    g_shown = wizard;
    std::weak_ptr<OVImportExportWizard> weak = wizard;
    wizard->BeginSheetForWindow(window, [weak](bool finished) {
        std::shared_ptr<OVImportExportWizard> self = weak.lock();
        // Cleared before the follow-up work runs, so a new wizard may be opened from then on.
        if (g_shown == self)
            g_shown.reset();
        if (!self)
            return;
        // A question or panel still open ends with the wizard: its answer would reach nothing.
        self->EndQuestions();
        // The model belongs to the wizard, which self still holds during this call.
        OVImportExportWizardDone(finished, self->Model(), Host());
        // Let go once the wizard's own finish has returned.
        Host().Queue([keep = std::move(self)] {});
    });
}

std::shared_ptr<OVImportExportWizard> OVImportExportWizardShown()
{
    return g_shown;
}

IOVImportExportHost& OVImportExportHost()
{
    return Host();
}

int OVImportExportHoldsForTests()
{
    // Counts tokens, not applications: a hold taken without an application is included.
    return g_nHolds;
}

std::function<void()> OVSetImportExportQuitForTests(std::function<void()> quit)
{
    // Returns the former function, so a test can put it back afterwards.
    return std::exchange(Host().quit, std::move(quit));
}

void OVInstallImportExport(GtkApplication* app, std::function<void()> quit)
{
    // The host is given its application and quit function before the command that leads to it is
    // registered.
    Host().app = app;
    Host().quit = std::move(quit);
    // The front window is looked up each time the command runs, so the sheet goes to the window in
    // front at that moment.
    OVSetCommandPerformer("importExport:",
                          {[](int64_t, const COVCommandObject&) { OVShowImportExportWizard(OVFrontDocumentWindow()); }, {}});
}

}  // namespace ov::gtk
