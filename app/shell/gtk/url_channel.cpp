#include "app/shell/gtk/url_channel.h"

#include "app/documents/document_list.h"
#include "app/documents/encodings.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/documents/recent_files.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/grep_panel.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_entry_support.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/strings.h"
#include "app/shell/url_channel/pending_options.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/csv_modes.h"
#include "core/search/find_flags.h"
#include "services/ffi/strings.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace ov::gtk {

namespace {

std::string g_message;
GtkWidget* g_errorDialog = nullptr;  // held weakly: its parent's end destroys it
GtkApplication* g_app = nullptr;  // held weakly
int g_nRetries = 0;

// A status message in the given document, else in the front one, and on standard error.
void ShowMessage(const std::string& text, uint64_t id = 0)
{
    g_message = text;
    std::fprintf(stderr, "Orvane: %s\n", text.c_str());
    if (id == 0)
        if (auto current = CDocumentList::Shared().Current())
            id = current->Id();
    if (id != 0)
        OVShowStatusMessage(id, text, 2);
}

// What waits for its owner answers as other unbuilt features do.
void ShowUnavailable(const char* what, uint64_t id = 0)
{
    std::string text = OVLocalized("%s is not available in this build");
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, OVLocalized(what));
    ShowMessage(text, id);
}

void Activate()
{
    if (!g_app)
        return;
    if (GtkWindow* window = gtk_application_get_active_window(g_app))
        gtk_window_present(window);
}

// Runs work once after ms milliseconds on the main loop.
void Later(guint ms, std::function<void()> work)
{
    auto* held = new std::function<void()>(std::move(work));
    ++g_nRetries;
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            auto& work = *static_cast<std::function<void()>*>(data);
            // A retry that comes due while an operation pumps the main loop waits for its end.
            if (OVCoreOperationRunning())
                OVRunWhenIdleOfOperations(std::move(work));
            else
                work();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) {
            --g_nRetries;
            delete static_cast<std::function<void()>*>(data);
        });
}

std::vector<std::string> CsvModeNames()
{
    std::vector<std::string> names;
    for (const CSV& mode : g_SVArray)
        names.push_back(U16ToUtf8(mode.m_szName));
    return names;
}

// A find the request brings becomes the find bar's string and joins its history; the pane
// finds it forward without escape sequences. With a replacement the pane replaces every
// match instead, escape sequences resolved unless the find is a regular expression, and
// the status bar says how many strings were replaced.
void FindFromRequest(OVCommandLineOptions& options, uint64_t id, OvEditorView* pane)
{
    // Bytes that are not UTF-8 would be read as U+FFFD, another text than the one sent: refused
    // before the find bar, its history or the document change.
    const bool replaces = options.replace.has_value();
    if (!api::IsUtf8(options.find) || (replaces && !api::IsUtf8(*options.replace))) {
        options.find.clear();
        options.replace.reset();
        ShowMessage(replaces ? OVLocalized("The request's find or replacement text is not valid UTF-8, so nothing was "
                                           "replaced.")
                             : OVLocalized("The request's find text is not valid UTF-8, so nothing was searched."),
                    id);
        return;
    }
    const std::u16string find = Utf8ToU16(std::exchange(options.find, std::string()));
    if (options.replace) {
        const std::u16string replace = Utf8ToU16(*std::exchange(options.replace, std::nullopt));
        uint64_t flags = options.findFlags | ovFindNext;
        if (!(flags & ovFindReplaceRegExp))
            flags |= ovFindReplaceEscSeq;
        int64_t count = 0;
        const int32_t status = OVReplaceAllString(pane, find, replace, flags, &count);
        if (status == 0)
            ShowMessage(count == 1 ? OVLocalized("1 string was replaced.")
                                   : OVLocalizedWith("%lld strings were replaced.", count),
                        id);
        else if (status != int32_t(0xA0000012u))
            OVShowReplaceError(id, status);
        return;
    }
    // A find the engine would cut short at a U+0000 is refused before the find bar takes it.
    if (ov::gtk::entry::HoldsNul(find)) {
        ShowMessage(OVLocalized("The find text holds a character that cannot be used (U+0000)."), id);
        return;
    }
    OVFindBar::SetFindString(find);
    OVFindBar::AddRecentFindString(find);
    const int32_t status = OVFindString(pane, find, (options.findFlags & ~ovFindReplaceEscSeq) | ovFindNext);
    if (status != 0)
        OVShowFindError(id, status);
    else
        OVShowFoundWords(id);  // clears earlier words, or says the highlight cannot show a line
}

// Steps 4 to 10 need the document's pane.
void ApplyToPane(OVCommandLineOptions& options, const COVDocument& doc, OvEditorView* pane)
{
    const uint64_t id = doc.Id();
    if (options.line != 0 || options.column != 0)
        OVGoToLine(pane, OVTargetLine(options.line, doc.LineCount()), std::max<int64_t>(options.column, 1));
    if (options.newWindow)
        ShowUnavailable("Moving a tab to a new window", id);
    if (!options.position.Empty())
        if (GtkWindow* window = OVDocumentWindow(id)) {
            const COVRect screen = OVFirstMonitorFrame();
            if (!OVPlaceWindow(window, OVFrameOfPosition(options.position, screen)))
                ShowMessage(OVLocalized("This window system does not let applications place windows."), id);
        }
    if (!options.csvMode.empty())
        if (auto mode = OVCsvModeNumber(options.csvMode, CsvModeNames()))
            if (*mode != doc.CoreDocument()->m_nCsvMode) {
                OVSetDocumentCsvMode(id, *mode);  // a failure is told in the status bar
                // The switch ran the main loop: the document may have closed, its pane gone
                // or changed. The rest of the request goes to the pane it has now, if any.
                const std::shared_ptr<COVDocument> now = OVDocumentOf(id);
                const std::vector<OvEditorView*> panes = now && !now->Closed() ? OVDocumentPanes(id)
                                                                                : std::vector<OvEditorView*>();
                if (panes.empty())
                    return;
                pane = panes.front();
            }
    if (options.paste == 1)
        OVPaste(pane);
    else if (options.paste > 1)
        ShowUnavailable("Paste with quote prefix", id);
    options.paste = 0;
    // The highlight shows the find bar's string from before this request's find.
    if (options.highlightFind && !OVFindBar::FindString().empty())
        OVAutoFindHighlight(id, OVFindBar::FindString(), OVFindBar::FindFlags());
    if (!options.find.empty())
        FindFromRequest(options, id, pane);
}

void ApplyNow(std::shared_ptr<OVCommandLineOptions> options, uint64_t id)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (!doc || doc->Closed())
        return;
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    if (doc->Reading() || panes.empty()) {
        Later(200, [options, id] { ApplyNow(options, id); });
        return;
    }
    if (options->temporaryFile && !doc->Path().empty())
        OVUntitleDocument(id);
    if (!options->configuration.empty() && options->configuration != doc->ConfigurationName() &&
        !OVSetDocumentConfiguration(id, options->configuration)) {
        std::string text = OVLocalized("There is no configuration named \u201c%s\u201d.");
        if (size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, options->configuration);
        ShowMessage(text, id);
    }
    if (options->readOnly && !(doc->CoreDocument()->m_bReadOnly & 1)) {
        doc->CoreDocument()->m_bReadOnly |= 1;
        OVUpdateStatus(id);
    }
    ApplyToPane(*options, *doc, panes.front());
    if (options->print) {
        options->print = false;
        ShowUnavailable("Printing", id);
    }
    if (!options->compareWith.empty()) {
        options->compareWith.clear();
        ShowUnavailable("Compare", id);
    }
}

// The words of a copy written with some characters as the code page's default character.
std::string CopyLossWords(const std::string& path, uint32_t codePage, uint64_t lost)
{
    std::string encoding = OVEncodingTitle(codePage);
    if (encoding.empty())
        encoding = OVLocalizedWith("code page %s", std::to_string(codePage));
    const std::string count =
        lost == 1 ? OVLocalized("one character") : OVLocalizedWith("%s characters", std::to_string(lost));
    return OVLocalizedWith("The copy \u201c%s\u201d was written", OVDisplayText(path)) + " " +
           OVCopyLostCharacters(codePage, count) + ": " + OVLocalizedWith("%s cannot hold them.", encoding);
}

void ShowCopyError(const std::string& path)
{
    std::string text = OVLocalized("The file \u201c%s\u201d could not be saved.");
    if (size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, OVDisplayText(path));
    ShowMessage(text);
    GtkWindow* parent = g_app ? gtk_application_get_active_window(g_app) : nullptr;
    if (g_errorDialog)
        gtk_window_destroy(GTK_WINDOW(g_errorDialog));
    PointWeakly(g_errorDialog, gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                                      GTK_BUTTONS_OK, "%s", text.c_str()));
    g_signal_connect(g_errorDialog, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) {
                         if (g_errorDialog == GTK_WIDGET(self))
                             PointWeakly(g_errorDialog, static_cast<GtkWidget*>(nullptr));
                         OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(g_errorDialog));
}

void RunOpen(std::shared_ptr<OVCommandLineOptions> options)
{
    COVPendingOptions::Shared().Store(options);
    // A file open already gets the options at once; the open that follows applies them again.
    if (auto open = CDocumentList::Shared().FindByPath(options->path))
        OVApplyOptionsToDocument(options, open->Id());
}

}  // namespace

void OVInstallUrlChannel(GtkApplication* app)
{
    PointWeakly(g_app, app);
    // Files a request asked to keep out of the recent files (`isNoRecentURL:`).
    CRecentFiles::Shared().SetNoRecentHook(
        [](const std::string& path) { return COVPendingOptions::Shared().IsNoRecent(path); });
    OVSetOpenOptionsApplier([](uint64_t id, std::shared_ptr<OVCommandLineOptions> options) {
        OVApplyOptionsToDocument(options, id);
        OVSaveCopyForRequest(options, id, OVSaveAsTries);
    });
}

bool OVHandleUrl(GtkApplication* app, const std::string& url, OVUrlSender sender)
{
    PointWeakly(g_app, app);
    COVUrlRequest request = OVRequestOfUrl(url);
    if (sender == OVUrlSender::Untrusted) {
        const bool replaces = request.kind == OVUrlRequestKind::Open && request.options && request.options->replace;
        if (const std::string refused = OVLimitUntrustedRequest(request); !refused.empty()) {
            ShowMessage(refused);
            return false;
        }
        // The file still opens; the user is told why nothing was replaced.
        if (replaces)
            ShowMessage(OVLocalized("A request from outside the terminal may not replace: the file was opened "
                                    "without replacing."));
    }
    switch (request.kind) {
    case OVUrlRequestKind::Invalid:
        return false;
    case OVUrlRequestKind::Grep:
        // With "dialog" the filled panel stays up and nothing runs; a find runs and the panel
        // hides after a successful one; replace in files comes later.
        if (request.grep.dialog) {
            Activate();
            OVGrepPanel::Shared().FillFromRequest(request.grep);
        } else if (request.grep.replace) {
            ShowUnavailable("Replace in files");
        } else {
            Activate();
            OVGrepPanel::Shared().FindFromRequest(request.grep);
        }
        return true;
    case OVUrlRequestKind::Workspace:
        // Workspace writes go through ov::CSafeReplace when workspaces come.
        ShowUnavailable("Workspaces");
        return true;
    case OVUrlRequestKind::CloseAll:
        Activate();
        if (request.closeAllSave)
            g_action_group_activate_action(G_ACTION_GROUP(app), "save-and-close-all-without-question", nullptr);
        else
            OVCloseAllDocuments([](bool) {});
        return true;
    case OVUrlRequestKind::New:
        Activate();
        OVOpenUntitledDocument(app);
        return true;
    case OVUrlRequestKind::OpenDialog:
        Activate();
        OVShowOpenPanel(app, gtk_application_get_active_window(app));
        return true;
    case OVUrlRequestKind::Open:
        RunOpen(std::move(request.options));
        return true;
    }
    return false;
}

void OVApplyOptionsToDocument(std::shared_ptr<OVCommandLineOptions> options, uint64_t id)
{
    ApplyNow(std::move(options), id);
}

void OVSaveCopyForRequest(std::shared_ptr<OVCommandLineOptions> options, uint64_t id, int tries)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (options->saveAs.empty() || !doc || doc->Closed())
        return;
    if (!doc->Reading()) {
        const uint32_t codePage = options->saveCodePage ? options->saveCodePage : doc->CodePage();
        if (options->saveCodePage != 0 && OVEncodingTitle(options->saveCodePage).empty()) {
            tries = 0;
        } else {
            const bool signature = OVCopySignature(codePage, options->saveSignature, doc->Signature());
            std::string error;
            if (doc->SaveCopy(options->saveAs, codePage, signature, options->saveNewline, error)) {
                // The copy is written in the code page asked for; characters it cannot hold
                // went as its default character, and the words say how many.
                if (const uint64_t lost = doc->CoreDocument()->m_nSaveLossyChars; lost != 0)
                    ShowMessage(CopyLossWords(options->saveAs, codePage, lost), id);
                options->saveAs.clear();
                if (options->openedByCommand)
                    OVCloseDocuments({id}, [](bool) {});
                return;
            }
        }
    }
    if (tries > 0) {
        Later(100, [options, id, tries] { OVSaveCopyForRequest(options, id, tries - 1); });
        return;
    }
    const std::string target = std::exchange(options->saveAs, {});
    ShowCopyError(target);
}

const std::string& OVUrlChannelMessage()
{
    return g_message;
}

GtkWidget* OVUrlChannelErrorDialog()
{
    return g_errorDialog;
}

int OVUrlChannelRetriesWaiting()
{
    return g_nRetries;
}

}  // namespace ov::gtk
