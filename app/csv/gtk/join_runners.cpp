// The Join CSV runners: the command's dialog over the pane's window, the join into a new
// document, the replay of a recorded join and the dialog's macro export (see csv_dialogs.h).

#include "app/csv/gtk/csv_dialogs.h"

#include "app/csv/join_dialog.h"
#include "app/csv/join_macro.h"
#include "app/dialogs/gtk/dialog_popup.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/documents/argument_refusals.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/fuzzy_options.h"
#include "app/find/gtk/document_find.h"
#include "app/shell/beep.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/pending/stand_ins.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/join/join_core.h"
#include "core/runtime/platform/files.h"
#include "core/runtime/platform/safe_replace.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace ov::gtk {

namespace {

// Joins two open CSV documents into a new one, from the dialog's choices or from a recorded
// statement's texts, and writes those choices out as a macro file. JoinCsvOf gathers the
// candidates, builds and binds the sheet, and in its completion records the step, makes the target
// and fills it through JoinCsv. PlayJoinInWindow finds its documents by name instead and runs the
// core's JoinMacro. Both release the target on a negative status and show it otherwise. The export
// is a chain of answers, from ExportMacro through ExportAnswered to WriteExport, and one static
// slot admits a single chooser at a time.
constexpr int CheckBeep = 2;
constexpr uint32_t NoDocumentsEntry = 389;
constexpr uint32_t ExportKindsEntry = 1258;
// The top bit is set in this and the two values below, so as signed numbers they are negative and
// pass the same status < 0 test as the core's failures.
constexpr int32_t Failure = int32_t(0x80004005u);
constexpr int32_t FirstNotFound = int32_t(0xA0000001u);
constexpr int32_t SecondNotFound = int32_t(0xA0000002u);

// The slot owns the export chooser while it is up, and an empty slot means none is open.
// ExportMacro tests it before it opens one, and the chooser's response handler empties it again.
GObjectPtr<GtkNativeDialog>& ExportPanel()
{
    static GObjectPtr<GtkNativeDialog> panel;
    return panel;
}

// The document must not be null, as it is dereferenced at once; JoinCsvDialogWithDocuments drops
// null entries before it calls this.
COVJoinCandidate CandidateOf(const std::shared_ptr<COVDocument>& doc)
{
    COVJoinCandidate candidate;
    candidate.id = doc->Id();
    candidate.displayName = doc->DisplayName();
    candidate.path = doc->Path();
    candidate.core = doc->CoreDocument();
    candidate.owner = doc;
    return candidate;
}

/// The documents of the active panes of the window's tabs, from the document's tab on;
/// withMode keeps those in a separated-values mode only.
std::vector<std::shared_ptr<COVDocument>> Candidates(uint64_t document, bool withMode)
{
    std::vector<std::shared_ptr<COVDocument>> documents = OVCsvDialogs::GroupDocuments(document);
    // The command passes true and the replay false, so a macro can name a tab that is in no
    // separated-values mode. The filter keeps the order of the rest, and JoinCsvOf depends on
    // which candidate comes first.
    if (withMode)
        std::erase_if(documents, [](const std::shared_ptr<COVDocument>& d) { return d->CoreDocument()->m_nCsvMode == 0; });
    return documents;
}

std::string FileNameOf(const std::string& path)
{
    return path.empty() ? std::string() : std::filesystem::path(path).filename().string();
}

/// The replay's rule: an empty name is the window's document; any other the first
/// candidate whose file path, display name or file name is the name.
std::shared_ptr<COVDocument> Resolve(const std::u16string& name, const std::shared_ptr<COVDocument>& own,
                                     const std::vector<std::shared_ptr<COVDocument>>& candidates)
{
    // The window may have no current document, and then this result is null too, so callers test
    // it even for an empty name.
    if (name.empty())
        return own;
    // The names are compared as UTF-8, exactly and with case. Each document is tried on all three
    // names before the next one, so an earlier tab wins: with /a/x.csv before /b/x.csv, the name
    // x.csv gives the first, and only the full path reaches the second.
    const std::string wanted = U16ToUtf8(name);
    for (const std::shared_ptr<COVDocument>& doc : candidates)
        if ((!doc->Path().empty() && doc->Path() == wanted) || doc->DisplayName() == wanted || FileNameOf(doc->Path()) == wanted)
            return doc;
    return nullptr;
}

/// A message over the dialog's window, not waited for.
void AlertOver(GtkWindow* parent, const std::string& message, const std::string& detail = {})
{
    // The message goes through "%s" because it can hold a document or file name, and a percent
    // sign in that would otherwise be read as a format.
    GtkWidget* alert = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", message.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", detail.c_str());
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. Since
    // nobody waits for the alert, it has to destroy itself, on whatever response it gets.
    g_signal_connect(alert, "response", G_CALLBACK(+[](GtkDialog* self, int, gpointer) { OVDestroyGivingKeysToParent(GTK_WINDOW(self)); }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(alert));
}

/// The file's bytes: the UTF-16 little-endian byte-order mark, then the text.
std::string MacroFileBytes(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + text.size() * 2);
    // The low byte goes first whatever the machine's own byte order: U+0041 becomes 41 00. A
    // surrogate pair is simply two units, so it needs no special case.
    for (const char16_t unit : text) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

/// Writes the file in place of any old one; 0 or the failure's status.
ov::HRESULT WriteMacroFile(const std::string& path, const std::string& bytes)
{
    ov::CSafeReplace replace;
    const std::u16string target = ov::posix::PathFromUtf8(path);
    ov::HRESULT status = replace.Begin(target.c_str());
    if (ov::Failed(status))
        return status;
    // Commit is reached only after all the bytes were written to the temporary descriptor. If the
    // write fails, the replacement is aborted and the caller gets Failure.
    if (!ov::WriteAllTo(replace.TempFd(), bytes)) {
        replace.Abort();
        return Failure;
    }
    status = replace.Commit();
    // Any status that is not a failure is folded to 0, so the caller sees either 0 or a failure.
    return ov::Failed(status) ? status : 0;
}

/// The two kind titles of the chooser's choice.
std::pair<std::string, std::string> ExportKindTitles()
{
    const std::string entry = OVResourceString(ExportKindsEntry);
    std::vector<std::string> parts;
    // Splits at every bar and keeps empty parts: "A|B|C|D" gives four parts, and an entry without
    // a bar gives itself as the only one. The last part is added before the loop ends.
    for (size_t from = 0;;) {
        const size_t bar = entry.find('|', from);
        parts.push_back(entry.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    // The titles are parts 0 and 2 of the entry. An entry with fewer than four parts, an empty one
    // included, falls back to the built-in titles, so the chooser has two labels in either case.
    if (parts.size() >= 4)
        return {parts[0], parts[2]};
    return {"JavaScript Files (*.jsov)", "VBScript Files (*.vbov)"};
}

/// A question over the dialog's window: done(true) once its Replace button answers, else
/// done(false); not waited for.
void AskReplaceOver(GtkWindow* parent, const std::string& message, const std::string& detail, std::function<void(bool)> done)
{
    GtkWidget* alert = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(alert), "%s", detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(alert), OVLocalized("Replace").c_str(), GTK_RESPONSE_ACCEPT);
    // Cancel is the default, so pressing Return at once does not replace the file.
    gtk_dialog_set_default_response(GTK_DIALOG(alert), GTK_RESPONSE_CANCEL);
    using CDone = std::function<void(bool)>;
    g_signal_connect_data(alert, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                              // The callback is taken out before the window is destroyed, so the
                              // answer does not depend on data that goes with the signal handler.
                              // Clearing the stored one makes a second response call nothing. The
                              // answer runs last, so an alert it raises does not meet this
                              // question still on the screen.
                              CDone answer = std::move(*static_cast<CDone*>(data));
                              *static_cast<CDone*>(data) = nullptr;
                              OVDestroyGivingKeysToParent(GTK_WINDOW(self));
                              if (answer)
                                  answer(response == GTK_RESPONSE_ACCEPT);
                          }),
                          new CDone(std::move(done)), [](gpointer data, GClosure*) { delete static_cast<CDone*>(data); },
                          GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(alert));
}

void WriteExport(GtkWindow* parent, const std::string& path, const std::u16string& text)
{
    const ov::HRESULT status = WriteMacroFile(path, MacroFileBytes(text));
    if (status < 0)
        AlertOver(parent, OVLocalizedWith("The file “%s” cannot be written.", OVDisplayText(path)), OVErrorCodeText(status));
}

/// The chooser's answer: the proposed name follows the chosen kind, then the statement of
/// the kind the name and the choice give is written.
void ExportAnswered(const std::weak_ptr<OVCsvSheet>& weak, const std::shared_ptr<OVJoinCsvDialog>& dialog, const std::string& chosen,
                    int32_t item)
{
    // The chooser was not waited for, so the sheet may have closed by now; then nothing is
    // written.
    const std::shared_ptr<OVCsvSheet> sheet = weak.lock();
    if (!sheet || !sheet->Shown())
        return;
    // The path has to be settled first, because the script language is chosen from the adjusted
    // path together with the chosen item.
    const std::string path = OVJoinCsvDialog::ExportNameForKind(chosen, item);
    const std::optional<std::u16string> text = dialog->MacroText(OVJoinCsvDialog::ExportIsJavaScript(path, item));
    // This stands before the test of the text, so the sheet is refreshed whether or not the dialog
    // gave a statement.
    sheet->Refresh();
    if (!text)
        return;
    // The chooser confirmed replacing the file it answered, not the one the kind's extension
    // names: that one is replaced only when the user says so.
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is missing still counts as an
    // existing file and is asked about. When the path is the one the chooser returned, the
    // question is skipped.
    if (path != chosen && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        AskReplaceOver(sheet->Window(),
                       OVLocalizedWith("A file named “%s” already exists. Do you want to replace it?",
                                       OVDisplayName(path)),
                       OVLocalizedWith("The macro would be written in its place in “%s”.",
                                       OVDisplayText(std::filesystem::path(path).parent_path().string())),
                       [weak, path, text = *text](bool replace) {
                           // The answer comes after this function has returned, so the sheet is
                           // looked up and tested again. Path and text are held as copies, and
                           // what is written is the statement as it stood when the question was
                           // put.
                           const std::shared_ptr<OVCsvSheet> shown = weak.lock();
                           if (replace && shown && shown->Shown())
                               WriteExport(shown->Window(), path, text);
                       });
        return;
    }
    WriteExport(sheet->Window(), path, *text);
}

void ExportMacro(const std::weak_ptr<OVCsvSheet>& weak, const std::shared_ptr<OVJoinCsvDialog>& dialog)
{
    const std::shared_ptr<OVCsvSheet> sheet = weak.lock();
    // A filled slot means a chooser is already up, and a second request is then ignored. DialogOK
    // is asked last, and the code below relies on its yes when it dereferences both documents.
    if (!sheet || ExportPanel() || !dialog->DialogOK())
        return;
    // The select text has no escape for a double quote and reads parts of a bounded length:
    // a macro naming such a document could not be replayed, so none is written.
    if (const auto name = OVJoinUnwritableName(dialog->Columns(), dialog->Document1()->MacroName(),
                                               dialog->Document2()->MacroName())) {
        // The quote is looked for first, so a name that is too long and also holds a quote is
        // reported for the quote.
        AlertOver(sheet->Window(), OVLocalizedWith("The name of the document %s cannot be written into a macro.", U16ToUtf8(*name)),
                  name->find(u'"') != std::u16string::npos
                      ? OVLocalized("A macro cannot name a document whose name holds a double quote.")
                      : OVLocalizedWith("A macro cannot name a document whose name is longer than %lld characters.",
                                        int64_t(JoinColumnPartMost)));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(OVLocalized("Export Macro").c_str(), sheet->Window(),
                                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_current_name(fc, "Join.jsov");
    const auto [javaScript, vbScript] = ExportKindTitles();
    // The ids are what the response handler reads back: "1" gives item 1, VBScript, and anything
    // else item 0, JavaScript. GTK reads both arrays up to their closing null, and ids and labels
    // must stay in the same order.
    const char* ids[] = {"0", "1", nullptr};
    const char* labels[] = {javaScript.c_str(), vbScript.c_str(), nullptr};
    gtk_file_chooser_add_choice(fc, "kind", OVLocalized("Script kind").c_str(), ids, labels);
    gtk_file_chooser_set_choice(fc, "kind", "0");
    // A native chooser belongs to no widget tree, so this reference is what keeps it alive once
    // the function returns. It also marks the export as running.
    ExportPanel() = GObjectPtr<GtkNativeDialog>::Take(GTK_NATIVE_DIALOG(chooser));
    // The data of the response handler, freed with it. The sheet is held weakly, so an open
    // chooser does not keep a closed sheet alive, while the dialog is held strongly and stays
    // readable.
    struct CExport {
        std::weak_ptr<OVCsvSheet> sheet;
        std::shared_ptr<OVJoinCsvDialog> dialog;
    };
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
                              const auto* state = static_cast<CExport*>(data);
                              std::optional<std::string> path;
                              int32_t item = 0;
                              if (response == GTK_RESPONSE_ACCEPT) {
                                  if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native))) {
                                      // A chosen file without a local path gives null here; path
                                      // then stays unset and nothing is exported, just as after a
                                      // cancel.
                                      if (char* local = g_file_get_path(file)) {
                                          path = std::string(local);
                                          g_free(local);
                                      }
                                      g_object_unref(file);
                                  }
                                  const char* choice = gtk_file_chooser_get_choice(GTK_FILE_CHOOSER(native), "kind");
                                  item = choice && std::string_view(choice) == "1" ? 1 : 0;
                              }
                              // Both pointers are copied out before the chooser is destroyed, so
                              // the handler's own data is not needed after that.
                              const std::weak_ptr<OVCsvSheet> sheet = state->sheet;
                              const std::shared_ptr<OVJoinCsvDialog> dialog = state->dialog;
                              // Moving the reference out frees the slot for a later export, while
                              // this local keeps the object alive until the handler has finished
                              // with it.
                              GObjectPtr<GtkNativeDialog> gone = std::move(ExportPanel());
                              gtk_native_dialog_destroy(native);
                              if (path)
                                  ExportAnswered(sheet, dialog, *path, item);
                          }),
                          new CExport{sheet, dialog}, [](gpointer data, GClosure*) { delete static_cast<CExport*>(data); },
                          GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

/// The row of the case box, the fuzzy box and its options button, fitted once: both labels
/// measured at the font sizes the dialogs' smaller-font classes give.
void FitCaseRowOf(OVCsvSheet& sheet)
{
    OvDialogView* view = sheet.DialogView();
    GtkWidget* caseBox = sheet.Control("IDC_CASE");
    GtkWidget* fuzzyBox = sheet.Control("IDC_FUZZY");
    GtkWidget* options = sheet.Control("IDC_FUZZY_OPTIONS");
    GtkWidget* limit = sheet.Control("IDC_ENABLE_LIMIT");
    // The fit moves the controls as one row and measures against the limit box, so a template that
    // lacks one of the five keeps its own layout.
    if (!view || !caseBox || !fuzzyBox || !options || !limit)
        return;
    // Measured from the system size: a size the template's own fitting gave is set aside,
    // and comes back when the row is left as it is.
    std::vector<std::pair<GtkWidget*, std::string>> given;
    for (GtkWidget* widget : {caseBox, fuzzyBox})
        for (int points = 1; points <= 3; ++points)
            if (const std::string css = SmallerFontClass(points); gtk_widget_has_css_class(widget, css.c_str())) {
                gtk_widget_remove_css_class(widget, css.c_str());
                given.emplace_back(widget, css);
            }
    // A label of 0 measures the case box and any other the fuzzy box, so both widths come from the
    // widgets' own text and font, shrunk by the given number of points.
    const auto width = [&](int label, int smaller) { return NaturalWidthSmaller(label ? fuzzyBox : caseBox, smaller); };
    const COVJoinCaseRow row{FrameOf(view, caseBox), FrameOf(view, fuzzyBox), FrameOf(view, options), 0};
    const std::optional<COVJoinCaseRow> fitted = OVJoinCsvDialog::FitCaseRow(row, FrameOf(view, limit), width);
    if (!fitted) {
        for (const auto& [widget, css] : given)
            gtk_widget_add_css_class(widget, css.c_str());
        return;
    }
    SetFrame(view, caseBox, fitted->caseBox);
    SetFrame(view, fuzzyBox, fitted->fuzzyBox);
    SetFrame(view, options, fitted->optionsButton);
    // Both boxes get the same size, so the two labels stay alike. An empty class name means there
    // is nothing to add.
    if (const std::string css = SmallerFontClass(fitted->smaller); !css.empty())
        for (GtkWidget* widget : {caseBox, fuzzyBox})
            gtk_widget_add_css_class(widget, css.c_str());
}

/// The toolkit's side of the dialog: the fuzzy options over its window, the export, and the
/// key pop-ups refilled when the model changed their items.
void Bind(const std::shared_ptr<OVCsvSheet>& sheet, const std::shared_ptr<OVJoinCsvDialog>& dialog)
{
    // The callbacks are stored in the dialog itself, so a strong pointer to it in one of them
    // would keep it alive for good. Each callback locks what it needs when it is called.
    const std::weak_ptr<OVCsvSheet> weak = sheet;
    const std::weak_ptr<OVJoinCsvDialog> model = dialog;
    dialog->turnOnFuzzy = [weak](std::function<void(bool)> done) {
        const std::shared_ptr<OVCsvSheet> self = weak.lock();
        // With the sheet gone the call is still made, with a null window, so that done is not
        // dropped here. Any result but 0 counts as yes.
        OVFuzzyOptions::TurnOnForWindow(self ? self->Window() : nullptr, [done = std::move(done)](int result) { done(result != 0); });
    };
    dialog->fuzzyOptions = [weak] {
        if (const std::shared_ptr<OVCsvSheet> self = weak.lock())
            OVFuzzyOptions::BeginSheetForWindow(self->Window(), nullptr);
    };
    dialog->exportMacro = [weak, model] {
        if (const std::shared_ptr<OVJoinCsvDialog> d = model.lock())
            ExportMacro(weak, d);
    };
    dialog->popUpItemsChanged = [weak, model](const std::string& id) {
        const std::shared_ptr<OVCsvSheet> self = weak.lock();
        const std::shared_ptr<OVJoinCsvDialog> d = model.lock();
        // A missing sheet, model or control leaves popUp null, which fails the type check below,
        // so the refill is simply passed over.
        GtkWidget* popUp = self && d ? self->Control(id) : nullptr;
        if (OV_IS_DIALOG_POP_UP(popUp))
            SetItems(OV_DIALOG_POP_UP(popUp), d->PopUpItems(id));
    };
}

/// The refusal of the texts a join hands the core as zero-terminated ones (which it reads up
/// to their first U+0000): a key or column text holding U+0000, or for a kind that splits its
/// key cells a separator holding it or empty; else 0.
int32_t JoinTextRefusal(uint32_t flags, std::initializer_list<std::u16string_view> texts, std::u16string_view separator)
{
    // The texts are tried in the order given and the first refusal is returned, before the
    // separator is looked at.
    for (const std::u16string_view text : texts)
        if (const int32_t refused = OVNulRefusal(text))
            return refused;
    // The kind is a value within a field of the flags and not a bit of its own, so it is masked
    // out and compared whole. For the other kinds the separator is not checked, and an empty one
    // passes.
    const uint32_t kind = flags & JoinKindField;
    return kind == ovJoinMatchSplitBoth || kind == ovJoinMatchSplitOne ? OVSplitSeparatorRefusal(separator) : 0;
}

}  // namespace

std::shared_ptr<OVJoinCsvDialog> OVCsvDialogs::JoinCsvDialogWithDocuments(const std::vector<std::shared_ptr<COVDocument>>& documents)
{
    std::vector<COVJoinCandidate> candidates;
    for (const std::shared_ptr<COVDocument>& doc : documents)
        if (doc)
            candidates.push_back(CandidateOf(doc));
    // The result can hold fewer candidates than there were documents, since null entries were
    // skipped. JoinCsvOf tests the returned dialog for null before it uses it.
    return OVJoinCsvDialog::Make(std::move(candidates));
}

GtkNativeDialog* OVCsvDialogs::JoinExportPanel()
{
    // The pointer is borrowed from the slot: null while no chooser is open, and not to be kept
    // past the chooser's answer.
    return ExportPanel().Get();
}

int32_t OVCsvDialogs::JoinCsv(COVDocument& document1, int64_t key1, COVDocument& document2, int64_t key2,
                              const std::vector<CSortInfo>& columns, uint32_t flags, const std::u16string& separator,
                              int32_t limit, COVDocument& into)
{
    // The list of texts is empty because the keys come as column numbers and the columns as
    // structures, which leaves the separator as the one text to check.
    if (const int32_t refused = JoinTextRefusal(flags, {}, separator))
        return refused;
    int64_t lines = 0;
    return document1.CoreDocument()->JoinCsv(*document2.CoreDocument(), int32_t(key1), int32_t(key2), columns,
                                             *into.CoreDocument(), flags, separator.c_str(), limit, &lines);
}

void OVCsvDialogs::JoinCsvOf(std::shared_ptr<IOVCsvPane> pane)
{
    const uint64_t id = pane ? pane->Document() : 0;
    const std::vector<std::shared_ptr<COVDocument>> candidates = id ? Candidates(id, true) : std::vector<std::shared_ptr<COVDocument>>{};
    GtkWindow* window = pane ? pane->Window() : nullptr;
    // Without candidates, a pane with a window gets the alert, but one without a window, or no
    // pane at all, only the beep.
    if (candidates.empty()) {
        if (!window) {
            OVBeep(CheckBeep);
            return;
        }
        const std::string text = OVResourceString(NoDocumentsEntry);
        COVAlert alert(text.empty() ? "No CSV documents exist." : OVDialogText(text), {}, 0, 0x10);
        alert.overDocument = id;
        OVRunAlert(alert);
        return;
    }
    const std::shared_ptr<OVJoinCsvDialog> dialog = window ? JoinCsvDialogWithDocuments(candidates) : nullptr;
    if (!dialog) {
        OVBeep(CheckBeep);
        return;
    }
    // Document 2 is the most recently active other candidate.
    for (uint64_t recent : OVDocumentsByActivation()) {
        const bool candidate = std::any_of(candidates.begin(), candidates.end(), [recent](const auto& d) { return d->Id() == recent; });
        // The first candidate is passed over, and so is a recent document that is not in the list.
        // With candidates 7, 9, 4 and the activation order 7, 12, 4, 9, document 4 is selected.
        // With a single candidate nothing is selected here.
        if (candidate && recent != candidates.front()->Id()) {
            dialog->SelectSecondDocument(recent);
            break;
        }
    }
    auto sheet = OVDialogController::Make<OVCsvSheet>(dialog->Template());
    if (!sheet) {
        OVBeep(CheckBeep);
        return;
    }
    // The callbacks are set before SetUp takes the dialog, so they are in place for whatever it
    // calls. The row is fitted after that, to measure the controls as SetUp left them, and before
    // the sheet is shown.
    Bind(sheet, dialog);
    sheet->SetUp(dialog);
    FitCaseRowOf(*sheet);
    OVSetShownCsvSheet(sheet);
    sheet->BeginSheetForWindow(window, [dialog](bool ok) {
        const COVJoinCandidate* one = dialog->Document1();
        const COVJoinCandidate* two = dialog->Document2();
        if (!ok || !one || !two)
            return;
        // The documents are looked up again by id, since either may have been closed while the
        // sheet was up; the join then ends without a record.
        const std::shared_ptr<COVDocument> doc1 = OVDocumentOf(one->id);
        const std::shared_ptr<COVDocument> doc2 = OVDocumentOf(two->id);
        if (!doc1 || !doc2)
            return;
        // This text serves the recorded step only; the join below takes the dialog's columns
        // directly.
        const std::u16string select = OVJoinSelectText(dialog->Columns(), one->MacroName(), two->MacroName(),
                                                       doc1->CoreDocument()->JoinGetColumnCount(),
                                                       doc2->CoreDocument()->JoinGetColumnCount());
        // A separator the join cannot split at is refused before the step is recorded.
        if (const int32_t refused = JoinTextRefusal(dialog->Flags(), {}, dialog->Separator())) {
            OVShowCsvFailure(doc1->Id(), {}, refused);
            return;
        }
        // The step is recorded before the join, whatever its outcome.
        OVMacroRecordJoin(dialog->Flags(), one->MacroName(), dialog->Key1(), two->MacroName(), dialog->Key2(), select,
                          dialog->Limit(), dialog->Separator());
        const std::shared_ptr<COVDocument> into = OVNewExtractDocument(doc1->Id());
        if (!into)
            return;
        const int32_t status = JoinCsv(*doc1, dialog->Key1(), *doc2, dialog->Key2(), dialog->Columns(), dialog->Flags(),
                                       dialog->Separator(), dialog->Limit(), *into);
        if (status < 0) {
            // The target is released before the failure is shown, so a failed join leaves no
            // partly filled document behind. Only a negative status counts as failure.
            OVReleaseExtracted(into->Id());
            OVShowCsvFailure(doc1->Id(), OVJoinFailureText(status), status);
            return;
        }
        OVShowExtracted(into->Id());
    });
}

int32_t OVCsvDialogs::PlayJoinInWindow(GtkWindow* window, uint32_t flags, const std::u16string& document1,
                                       const std::u16string& column1, const std::u16string& document2,
                                       const std::u16string& column2, const std::u16string& select,
                                       const std::u16string& separator, int32_t limit)
{
    // A script's texts are checked before any document is looked for or made.
    if (const int32_t refused = JoinTextRefusal(flags, {column1, column2, select}, separator))
        return refused;
    const uint64_t current = window ? OVCurrentDocumentIn(window) : 0;
    const std::shared_ptr<COVDocument> own = current ? OVDocumentOf(current) : nullptr;
    const std::vector<std::shared_ptr<COVDocument>> candidates = current ? Candidates(current, false) : std::vector<std::shared_ptr<COVDocument>>{};
    const std::shared_ptr<COVDocument> doc1 = Resolve(document1, own, candidates);
    // Document 1 is settled first, so when neither name is found the caller gets the status for
    // the first.
    if (!doc1)
        return FirstNotFound;
    // The same rule serves both names, so two empty ones give the window's document twice, and it
    // is joined with itself.
    const std::shared_ptr<COVDocument> doc2 = Resolve(document2, own, candidates);
    if (!doc2)
        return SecondNotFound;
    // The target is made only after both names were found, so the earlier returns have nothing to
    // release.
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(doc1->Id());
    if (!into)
        return Failure;
    // The finder holds the candidates for as long as the core may ask it.
    const auto finder = [own, candidates](const std::u16string& name) -> CBasicDoc* {
        // The local pointer ends with this call; the raw one returned stays valid because the
        // captured list and own still hold the document. A name that matches nothing gives null.
        const std::shared_ptr<COVDocument> doc = Resolve(name, own, candidates);
        return doc ? doc->CoreDocument() : nullptr;
    };
    int64_t lines = 0;
    // Keys and columns go to the core as the script's texts, where JoinCsv passes numbers and a
    // list, and the finder lets the core turn a name it reads into a document by the rule used
    // above.
    const int32_t status = doc1->CoreDocument()->JoinMacro(doc2->CoreDocument(), flags, column1.c_str(), column2.c_str(),
                                                           select.c_str(), separator.c_str(), limit, finder,
                                                           *into->CoreDocument(), &lines);
    if (status < 0) {
        OVReleaseExtracted(into->Id());
        return status;
    }
    OVShowExtracted(into->Id());
    // The core's own status is passed on, so callers should test its sign and not compare it with
    // 0.
    return status;
}

}  // namespace ov::gtk
