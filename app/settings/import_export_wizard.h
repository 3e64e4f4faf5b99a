#pragma once
// The Import and Export wizard ("ID_IMPORT_EXPORT", `importExport:`) without the toolkit: three
// pages, "IDD_IMPORT_EXPORT" (the action list), "IDD_IMPORT_EXPORT_1" (the file) and
// "IDD_IMPORT_EXPORT_3" (done). The user exports all settings to a file, imports all settings
// from a file, or imports the settings of the Windows edition. An export is written when the
// file page is left; an import file is checked whole there and imported only after Finish,
// once every document was closed, and the editor then restarts; Windows settings are applied
// when the file page is left and a restart is offered afterwards.
//
//     COVImportExportWizard wizard(view);          // the view: the wizard's window
//     wizard.WizardLeavePage(0);                   // the action chosen
//     wizard.WizardLeavePage(1);                   // export written, or import file checked
//     OVImportExportWizardDone(finished, wizard, host);
//
// The window's questions (replace a file, grant access to a folder) answer later: the page
// stays, and an answer that lets it go on presses Next again. Main thread only.

#include "app/settings/windows_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// The wizard's actions, the rows of its first page.
enum class EOVImportExportAction : int32_t { Export = 0, ImportFile = 1, ImportWindows = 2 };

/// An import file larger than this is refused before it is read.
inline constexpr uint64_t OVImportExportMaxImportBytes = uint64_t(1) << 30;

/// What the wizard asks of its window.
class IOVImportExportWizardView {
public:
    virtual ~IOVImportExportWizardView() = default;
    /// The selected row of "IDC_LIST", -1 when none.
    virtual int64_t SelectedAction() const = 0;
    /// The text of "IDC_EDIT", and setting it without telling the wizard.
    virtual std::string FieldText() const = 0;
    virtual void SetFieldText(const std::string& text) = 0;
    /// "IDC_STATIC_TITLE": setting its text; its text as the template "IDD_IMPORT_EXPORT_1" has it.
    virtual void SetTitleText(const std::string& text) = 0;
    virtual std::string TemplateTitleText() const = 0;
    /// "IDC_STATIC_TEXT" of the last page: its text now, and showing text wrapped in at least
    /// 60 points of height.
    virtual std::string DoneText() const = 0;
    virtual void ShowDoneText(const std::string& text) = 0;
    /// Makes "IDC_EDIT" the focus once the current event was handled.
    virtual void FocusFieldLater() = 0;
    /// Presses Next once the current event was handled.
    virtual void PressNextLater() = 0;
    virtual void Beep(int level) = 0;
    /// A warning over the wizard.
    virtual void ShowWarning(const std::string& message) = 0;
    /// Asks message (path as its informative text) with "OK" and "Cancel"; done(true) for OK.
    virtual void AskReplace(const std::string& message, const std::string& path, std::function<void(bool ok)> done) = 0;
    /// A save panel for JSON files starting in folder (empty: the panel's own) with name;
    /// done(path) when the user confirmed one.
    virtual void ChooseExportFile(const std::string& folder, const std::string& name,
                                  std::function<void(const std::string& path)> done) = 0;
    /// An open panel for files with one of extensions (and folders when allowFolders);
    /// done(path) when the user confirmed one.
    virtual void ChooseImportSource(const std::vector<std::string>& extensions, bool allowFolders,
                                    std::function<void(const std::string& path)> done) = 0;
    /// A folder panel starting in folder with reason as its message; done(true) when the user
    /// confirmed a folder and folder's contents can now be listed.
    virtual void RequestFolder(const std::string& folder, const std::string& reason, std::function<void(bool granted)> done) = 0;
};

/// `settingsWithURL:error:` of the Windows edition's settings.
using COVWindowsSettingsReader = std::function<std::unique_ptr<IOVWindowsSettings>(const std::string& path, std::string& error)>;

class COVImportExportWizard {
public:
    explicit COVImportExportWizard(IOVImportExportWizardView& view, COVWindowsSettingsReader reader = OVWindowsSettingsWithPath);

    /// The page templates, in order.
    static const std::vector<std::string>& Pages();
    /// The window title: the command title of "ID_IMPORT_EXPORT" without "...", or "Import
    /// and Export".
    static std::string Title();
    /// The three rows of the action list, in words.
    static std::vector<std::string> ActionRows();

    /// The hooks of the wizard base: a button or a text change; leaving page forwards (false:
    /// the page stays); finishing (always true).
    void WizardCommand(const std::string& id);
    bool WizardLeavePage(int32_t page);
    bool WizardFinish() { return true; }

    /// The label of the path field for the chosen action.
    std::string TitleText() const;
    /// Whether the Windows source's folder can be read; asks for access (once in a row) when not.
    bool HaveFolderOfSource();

    EOVImportExportAction Action() const { return m_action; }
    /// The chosen file or folder, none before one was chosen or typed.
    const std::optional<std::string>& Url() const { return m_url; }
    const std::optional<std::string>& ReplaceAsked() const { return m_replaceAsked; }
    const std::optional<std::string>& AskedFolder() const { return m_askedFolder; }
    bool WindowsChanged() const { return m_bWindowsChanged; }
    /// An export file that passed the check and waits to be imported.
    const std::optional<std::string>& Importing() const { return m_importing; }
    std::optional<std::string> TakeImporting() { return std::exchange(m_importing, std::nullopt); }

private:
    bool LeaveFilePage();
    std::optional<std::string> ReadImportFile(const std::string& path);
    std::optional<std::string> WriteExport(const std::string& path);

    IOVImportExportWizardView& m_view;
    COVWindowsSettingsReader m_reader;
    EOVImportExportAction m_action = EOVImportExportAction::Export;
    std::optional<std::string> m_askedFolder;
    bool m_bWindowsChanged = false;
    std::optional<std::string> m_url;
    std::optional<std::string> m_replaceAsked;
    std::optional<std::string> m_doneText;
    std::optional<std::string> m_importing;
};

/// What the import and the restart ask of the application.
class IOVImportExportHost {
public:
    virtual ~IOVImportExportHost() = default;
    /// Runs work once the current event was handled.
    virtual void Queue(std::function<void()> work) = 0;
    /// Closes every document with its usual questions (save, discard or cancel); done(true)
    /// when all were closed.
    virtual void CloseAllDocuments(std::function<void(bool allClosed)> done) = 0;
    /// Asks question with the buttons restart (the first, the default) and "Cancel".
    virtual void AskRestart(const std::string& question, const std::string& restart, std::function<void(bool restart)> done) = 0;
    /// A modal warning: an import that failed once the documents were closed. The editor keeps
    /// running: once it is answered, the window a start without files shows comes back when no
    /// document is open.
    virtual void ShowWarning(const std::string& message) = 0;
    /// Starts a new instance of the editor (the same executable and environment, no files)
    /// and ends this one.
    virtual void Restart() = 0;
};

/// The end of the wizard: after Finish with the import action the checked file is imported
/// (queued OVImportAndRestart); otherwise, when Windows settings were applied (also when the
/// wizard was cancelled), the restart is offered (queued OVPromptRestart).
void OVImportExportWizardDone(bool finished, COVImportExportWizard& wizard, IOVImportExportHost& host);
/// `importAndRestart:`: keeps data as the pending import and closes every document.
void OVImportAndRestart(std::string data, IOVImportExportHost& host);
/// `promptRestart`: asks to restart; "Restart Now" drops any pending import and closes every
/// document for a restart without import.
void OVPromptRestart(IOVImportExportHost& host);
/// `documentController:didCloseAllForImport:contextInfo:`: once all documents closed, the
/// pending import (a failure told, no restart), the user defaults written and every further
/// saving of settings stopped, then the restart; context 1 restarts without import. A cancelled
/// close drops the pending import and changes nothing.
void OVDidCloseAllForImport(bool allClosed, int context, IOVImportExportHost& host);
/// Whether an import waits for the documents to close (tests).
bool OVImportExportImportPending();
