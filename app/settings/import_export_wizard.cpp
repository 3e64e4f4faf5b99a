/*
 * Drives a paged import and export of settings, from the choice of an action to the restart that
 * follows an import. WizardLeavePage takes the action from page 0, and on page 1 LeaveFilePage
 * settles the path in m_url and does that action's work: it writes an export, applies Windows
 * settings, or just checks and holds an import file. Questions are answered through callbacks that
 * press Next again, so the same code runs a second time with the answer remembered. A held import
 * file passes through OVImportExportWizardDone and OVImportAndRestart into g_pendingImport, and
 * OVDidCloseAllForImport imports it once the documents are closed.
 */
#include "app/settings/import_export_wizard.h"

#include "app/settings/import_export.h"
#include "app/settings/reset_all.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/folder_access.h"
#include "app/shell/strings.h"
#include "core/runtime/platform/files.h"
#include "core/settings/settings_json.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// The export waiting for every document to close (`OVImportExportPendingImport`).
std::optional<std::string> g_pendingImport;

std::string CorruptText()
{
    return OVLocalized("The file is not a file of Orvane's settings.");
}

std::string OutOfMemoryText()
{
    return OVLocalized("There is not enough memory to read the file.");
}

// Follows symbolic links, so a link to a folder counts as a folder; a path that cannot be examined
// counts as none.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a symbolic link whose target is gone still counts as existing and still brings up
// the replace question.
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Tries the real access: stat can succeed on a folder whose listing the system refuses.
bool CanList(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// The folder that holds path ("/" for a file at the root), and the last part of path.
std::string ParentOf(const std::string& path)
{
    std::string trimmed = path;
    // Trailing slashes go first, so "/a/b/" gives "/a", as "/a/b" does; the size check keeps a
    // lone "/" from becoming empty. A bare "b.json" gives ".".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

// Gives "b" for "/a/b/" and an empty string for "/".
std::string LastPartOf(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// Whether the last part of path has an extension: a dot neither first nor last.
bool HasExtension(const std::string& path)
{
    const std::string name = LastPartOf(path);
    const size_t dot = name.rfind('.');
    // "a.json" passes; ".json" (dot at 0) and "a." (dot at the end) do not.
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

// An errorNumber of 0 means no system reason is known, and the sentence stands alone.
std::string WithReason(std::string_view sentence, int errorNumber)
{
    std::string text = OVLocalized(sentence);
    if (errorNumber != 0)
        text += " " + std::string(std::strerror(errorNumber)) + ".";
    return text;
}

// first, then each of lines, separated by line feeds.
std::string JoinedLines(std::string first, const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        first += "\n" + line;
    return first;
}

}  // namespace

COVImportExportWizard::COVImportExportWizard(IOVImportExportWizardView& view, COVWindowsSettingsReader reader)
    : m_view(view), m_reader(std::move(reader))
{
}

const std::vector<std::string>& COVImportExportWizard::Pages()
{
    static const std::vector<std::string> pages = {"IDD_IMPORT_EXPORT", "IDD_IMPORT_EXPORT_1", "IDD_IMPORT_EXPORT_3"};
    return pages;
}

std::string COVImportExportWizard::Title()
{
    std::string title = OVCommandTitle("ID_IMPORT_EXPORT").value_or("");
    // Sizes count bytes: the single-character ellipsis takes three in UTF-8, as three dots do. A
    // title that is nothing but dots ends up empty and gets the fallback below.
    for (std::string_view dots : {std::string_view("..."), std::string_view("\u2026")})
        if (title.size() >= dots.size() && title.compare(title.size() - dots.size(), dots.size(), dots) == 0)
            title.erase(title.size() - dots.size());
    return title.empty() ? OVLocalized("Import and Export") : title;
}

// The index of a row is cast to EOVImportExportAction in WizardLeavePage, so the order here must
// stay that of the enum's values.
std::vector<std::string> COVImportExportWizard::ActionRows()
{
    return {OVLocalized("Export all settings to a file."), OVLocalized("Import all settings from a file."),
            OVLocalized("Import settings from Orvane for Windows (a .reg file or INI files).")};
}

std::string COVImportExportWizard::TitleText() const
{
    if (m_action == EOVImportExportAction::Export)
        return OVLocalized("Destination file:");
    const std::string text = m_view.TemplateTitleText();
    // The template text holds the export and import titles around exactly one bar: "To:|From:"
    // gives "From:". With no bar or more than one, the built-in text is used.
    const size_t bar = text.find('|');
    if (bar != std::string::npos && text.find('|', bar + 1) == std::string::npos)
        return text.substr(bar + 1);
    return OVLocalized("Source file:");
}

void COVImportExportWizard::WizardCommand(const std::string& id)
{
    if (id == "IDC_BROWSE" && m_action == EOVImportExportAction::Export) {
        // A path chosen earlier opens the dialog at its folder and name; otherwise the folder is
        // empty and the default name is offered.
        const std::string folder = m_url ? ParentOf(*m_url) : std::string();
        const std::string name = m_url ? LastPartOf(*m_url) : std::string(OVImportExportFileName);
        m_view.ChooseExportFile(folder, name, [this](const std::string& path) {
            m_url = path;
            // A path picked in this dialog counts as already confirmed, so LeaveFilePage does not
            // ask about replacing it.
            m_replaceAsked = path;
            m_view.SetFieldText(path);
        });
    } else if (id == "IDC_BROWSE") {
        const bool windows = m_action == EOVImportExportAction::ImportWindows;
        m_view.ChooseImportSource(windows ? std::vector<std::string> {"reg", "ini"} : std::vector<std::string> {"json"},
                                  windows, [this](const std::string& path) {
                                      m_url = path;
                                      m_view.SetFieldText(path);
                                  });
    } else if (id == "IDC_EDIT") {
        const std::string path = OVFolderAccess::WithHomeExpanded(m_view.FieldText());
        m_url = path.empty() ? std::nullopt : std::optional<std::string>(path);
    }
}

bool COVImportExportWizard::WizardLeavePage(int32_t page)
{
    if (page == 1)
        return LeaveFilePage();
    if (page != 0)
        return true;
    int64_t row = m_view.SelectedAction();
    // No selection, or a row out of range, falls back to row 0, the export.
    if (row < 0 || row > 2)
        row = 0;
    // A path belongs to the action it was chosen for. Kept across a change, the source of an
    // import could become the destination of an export and be overwritten.
    if (EOVImportExportAction(row) != m_action) {
        m_view.SetFieldText("");
        m_url.reset();
    }
    // Set before TitleText is called, which reads m_action.
    m_action = EOVImportExportAction(row);
    m_view.SetTitleText(TitleText());
    m_view.FocusFieldLater();
    return true;
}

// Returns true when the page may be left. Each false either follows a beep or a warning, or waits
// for an answer or a further press of Next.
bool COVImportExportWizard::LeaveFilePage()
{
    const std::string typed = OVFolderAccess::WithHomeExpanded(m_view.FieldText());
    // The field wins over m_url when the two differ; an empty field leaves m_url as it is.
    if (!typed.empty() && (!m_url || typed != *m_url))
        m_url = typed;
    if (m_url && m_action == EOVImportExportAction::Export) {
        // For an export, the folder "/tmp" becomes "/tmp/Orvane Settings.json" and "/tmp/mine"
        // becomes "/tmp/mine.json", while "/tmp/mine.txt" stays. The field is not rewritten, so a
        // repeated press derives the same path again and it can match m_replaceAsked.
        if (IsFolder(*m_url))
            m_url = (m_url->back() == '/' ? *m_url : *m_url + "/") + std::string(OVImportExportFileName);
        else if (!HasExtension(*m_url))
            *m_url += ".json";
    }
    if (!m_url) {
        m_view.Beep(2);
        return false;
    }
    // Bytes held from an earlier pass are dropped, so that a read that fails now, or another
    // action, cannot leave them to be imported at the end.
    m_importing.reset();
    if (m_action == EOVImportExportAction::ImportWindows && !HaveFolderOfSource())
        return false;

    std::optional<std::string> error;
    std::vector<std::string> notes;
    if (m_action == EOVImportExportAction::ImportWindows) {
        std::string reason;
        // A null result means the source could not be read, with the reason possibly empty.
        // Otherwise the settings are applied here and now, unlike those of an import file, which
        // wait for the wizard to finish.
        if (std::unique_ptr<IOVWindowsSettings> settings = m_reader(*m_url, reason)) {
            notes = settings->Notes();
            if (settings->HasChanges()) {
                const std::vector<std::string> failures = settings->Apply();
                // Set even when some settings failed, since others may have been saved; it makes
                // OVImportExportWizardDone offer a restart even if the wizard is then cancelled.
                m_bWindowsChanged = true;
                // Applied as far as it could be: the page goes on, and the user reads what was
                // not saved.
                if (!failures.empty())
                    m_view.ShowWarning(JoinedLines(OVLocalized("Some imported settings could not be saved."), failures));
            } else if (notes.empty()) {
                notes.push_back(OVLocalized("The settings of Orvane for Windows hold nothing that differs from this program's."));
            }
        } else {
            error = reason.empty() ? CorruptText() : reason;
        }
    } else if (m_action == EOVImportExportAction::ImportFile) {
        error = ReadImportFile(*m_url);
    } else {
        if (m_replaceAsked != m_url && Exists(*m_url)) {
            // The answer comes later: OK presses Next again, now without the question.
            std::string message = OVResourceString(407);
            if (message.empty())
                message = OVLocalized("The destination file already exists. Do you want to replace it?");
            // The path is captured by value because m_url can change before the answer arrives;
            // the consent holds for this path alone, and another one is asked about anew.
            m_view.AskReplace(message, *m_url, [this, asked = *m_url](bool ok) {
                if (!ok)
                    return;
                m_replaceAsked = asked;
                m_view.PressNextLater();
            });
            return false;
        }
        error = WriteExport(*m_url);
    }
    if (error) {
        m_view.ShowWarning(*error);
        return false;
    }
    // Read once, before the first ShowDoneText, so that going back and coming here again does not
    // append notes to a text that already carries some.
    if (!m_doneText) {
        const std::string text = m_view.DoneText();
        m_doneText = text.empty() ? OVLocalized("The import/export process is complete.") : text;
    }
    if (m_action == EOVImportExportAction::ImportFile)
        m_view.ShowDoneText(OVLocalized("Click Finish to import the settings. Orvane closes its documents and restarts."));
    else if (m_action == EOVImportExportAction::ImportWindows && !notes.empty())
        m_view.ShowDoneText(JoinedLines(*m_doneText, notes));
    else
        m_view.ShowDoneText(*m_doneText);
    return true;
}

// Reads and checks the file without changing any setting. Returns the message to show, or nullopt
// once the bytes are held in m_importing.
std::optional<std::string> COVImportExportWizard::ReadImportFile(const std::string& path)
{
    // Never waits on a special file (a FIFO opens at once and is refused as no settings file).
    using EFailure = OVFolderAccess::EReadFailure;
    OVFolderAccess::CLocalRead read = OVFolderAccess::ReadLocalFile(path.c_str(), size_t(OVImportExportMaxImportBytes), true);
    switch (read.failure) {
    case EFailure::None:
        break;
    case EFailure::CannotOpen:
    case EFailure::CannotRead:
        return WithReason("The file cannot be read.", read.errorNumber);
    case EFailure::NotRegular:
        return CorruptText();
    case EFailure::TooLarge:
        return OVLocalized("The file is larger than a file of Orvane's settings can be.");
    case EFailure::OutOfMemory:
        return OutOfMemoryText();
    }
    // Checking the content can itself run out of memory on a large file; that is reported as such
    // and not as a damaged file.
    try {
        if (!OVIsSettingsData(*read.bytes))
            return CorruptText();
    } catch (const std::bad_alloc&) {
        return OutOfMemoryText();
    }
    m_importing = std::move(read.bytes);
    return std::nullopt;
}

std::optional<std::string> COVImportExportWizard::WriteExport(const std::string& path)
{
    // Atomically only: a write that fails leaves the file that was there as it was.
    const ov::CReplaceOutcome outcome =
        ov::ReplaceFileBytesOutcome(ov::posix::PathFromUtf8(path).c_str(), OVExportSettingsData(), false);
    if (outcome.Replaced())
        return std::nullopt;
    return WithReason("The file cannot be saved.", outcome.errorNumber);
}

// Makes sure the folder around a chosen source file can be listed before the reader runs. A source
// that is itself a folder needs no question. When access must be asked for, this returns false and
// a grant presses Next again.
bool COVImportExportWizard::HaveFolderOfSource()
{
    if (!m_url || IsFolder(*m_url))
        return true;
    const std::string parent = ParentOf(*m_url);
    if (CanList(parent))
        return true;
    if (m_askedFolder == parent) {
        // Refused just now: this press stays without asking, the next one asks again.
        m_askedFolder.reset();
        return false;
    }
    m_askedFolder = parent;
    const std::string reason = OVLocalizedWith(
        "Choose \u201c%s\u201d to let Orvane import all settings, including those in its AppData folder.", LastPartOf(parent));
    m_view.RequestFolder(parent, reason, [this](bool granted) {
        if (!granted)
            return;
        // Cleared before Next is pressed again, or that press would be taken for the one that
        // follows a refusal.
        m_askedFolder.reset();
        m_view.PressNextLater();
    });
    return false;
}

// The work is queued rather than run here, and host is captured by reference, so it must outlive
// the queued call. Held import data takes precedence over the restart question, as a successful
// import restarts anyway.
void OVImportExportWizardDone(bool finished, COVImportExportWizard& wizard, IOVImportExportHost& host)
{
    std::optional<std::string> data;
    if (finished && wizard.Action() == EOVImportExportAction::ImportFile)
        data = wizard.TakeImporting();
    if (data)
        host.Queue([&host, data = std::move(*data)]() mutable { OVImportAndRestart(std::move(data), host); });
    else if (wizard.WindowsChanged())
        host.Queue([&host] { OVPromptRestart(host); });
}

void OVImportAndRestart(std::string data, IOVImportExportHost& host)
{
    // Stored before the documents are asked to close, because the callback finds the import here
    // and may have nothing else to go by.
    g_pendingImport = std::move(data);
    host.CloseAllDocuments([&host](bool allClosed) { OVDidCloseAllForImport(allClosed, 0, host); });
}

void OVPromptRestart(IOVImportExportHost& host)
{
    host.AskRestart(OVRestartQuestion(), OVRestartNowTitle(), [&host](bool restart) {
        if (!restart)
            return;
        // This path restarts without importing, so a leftover import must not be picked up by the
        // callback.
        g_pendingImport.reset();
        host.CloseAllDocuments([&host](bool allClosed) { OVDidCloseAllForImport(allClosed, 1, host); });
    });
}

// Context 0 comes from an import and does nothing without pending data; context 1 is a plain
// restart and needs none.
void OVDidCloseAllForImport(bool allClosed, int context, IOVImportExportHost& host)
{
    // Emptied whatever the outcome: if a document stays open, the import is dropped and does not
    // run at a later close.
    const std::optional<std::string> pending = std::exchange(g_pendingImport, std::nullopt);
    if (!allClosed || (!pending && context == 0))
        return;
    if (pending) {
        std::string error;
        if (!OVImportSettingsData(*pending, error)) {
            // After a failed import the program keeps running, with its documents closed and no
            // restart.
            host.ShowWarning(error.empty() ? CorruptText() : error);
            return;
        }
        // The imported values are written out first and saving is stopped after that, so that the
        // program on its way out does not put its old settings over them.
        OVUserDefaults::Standard().Synchronize();
        OVStopSavingSettings();
    }
    host.Restart();
}

// True from OVImportAndRestart until the closing of the documents is answered.
bool OVImportExportImportPending()
{
    return g_pendingImport.has_value();
}
