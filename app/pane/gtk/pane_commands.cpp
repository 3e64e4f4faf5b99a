// The editor pane's commands run from the command table: find word, add next occurrence,
// select all occurrences and the find highlight switched off, on the responder pane, with the shared find flags; tag
// jump from the caret line; the Sort menu's sorts and duplicate removal with the user's
// sort options; the Convert menu's conversions, trailing-blank trimming and the Markdown
// formatting commands; the next and previous misspelling, and opening or copying the link
// at the caret.

#include "app/pane/gtk/pane_commands.h"
#include "app/shell/beep.h"

#include "app/commands/gtk/command_actions.h"
#include "app/csv/gtk/csv_dialogs.h"
#include "app/csv/quote_words.h"
#include "app/find/find_state.h"
#include "app/documents/document_list.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/link_open.h"
#include "app/pane/tag_jump.h"
#include "app/shell/gtk/desktop_open.h"
#include "app/shell/strings.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_geometry.h"
#include "app/pane/case_commands.h"
#include "app/pane/sort_commands.h"
#include "app/settings/app_settings.h"
#include "app/settings/settings_lists.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/csv/cell_commands.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"
#include "core/view/basic_view.h"
#include "core/view/fill_series.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ov::gtk {

COVPane* OVCommandPane()
{
    OvEditorView* editor = OVResponderPane();
    COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
    if (!pane || OVCurrentValidationFacts().currentReading)
        return nullptr;
    return pane;
}

namespace {

/// A line command's status for its performer: a failure the command told itself (memory
/// run out, told by the command's own scope) is not told a second time; it beeps.
int32_t ToldOnce(COVPane& pane, const std::function<int32_t()>& run)
{
    const uint64_t told = pane.view->m_nErrorsTold;
    const int32_t status = run();
    return status < 0 && pane.view->m_nErrorsTold != told ? 1 : status;
}

using CPaneCommandRun = std::function<int32_t(COVPane&, int64_t)>;

/// Whether pane is a pane of an open document.
bool PaneLives(const COVPane* pane)
{
    for (const auto& doc : CDocumentList::Shared().Documents())
        for (OvEditorView* editor : OVDocumentPanes(doc->Id()))
            if (OVPaneOf(editor) == pane)
                return true;
    return false;
}
using CPaneTest = std::function<bool(COVPane&, int64_t)>;

/// A pane command: run(pane, tag) answers the core's status; 1 beeps, a failure is told in
/// words. enabled(pane, tag) is the command's own test; checked(pane, tag), when given, puts
/// the check mark on the item of the tag. Afterwards the pane is laid out again and its caret
/// moves into view; a run that tells every pane of its document itself (runTells) leaves the
/// pane only its caret to bring into view.
void PaneTagPerformer(std::string_view action, CPaneCommandRun run, CPaneTest enabled, CPaneTest checked = {},
                      bool runTells = false)
{
    COVCommandPerformer performer;
    performer.checkable = bool(checked);
    performer.perform = [run = std::move(run), runTells](int64_t tag, const COVCommandObject&) {
        COVPane* pane = OVCommandPane();
        if (!pane)
            return;
        // A command that waits for work while the main loop goes on (a mode switch) may
        // outlive its pane: a pane closed meanwhile is not touched, even when a new one took
        // its address.
        // The state is named by its serial: a tab switch meanwhile gives it another widget.
        const uint64_t serial = pane->serial;
        const int32_t status = run(*pane, tag);
        auto* editor = OVRefEditorOfPane(serial);
        const bool lives = editor && OVPaneOf(editor) == pane && PaneLives(pane);
        if (editor)
            g_object_unref(editor);
        if (!lives)
            return;
        if (runTells) {
            pane->ScrollCaretIntoView();
        } else {
            pane->TextEdited();
            pane->CaretMoved(true);
        }
        if (status == 1)
            pane->Beep();
        else if (status < 0)
            pane->window->ReportError(status);
    };
    performer.validate = [enabled = std::move(enabled), checked = std::move(checked)](int64_t tag) {
        COVCommandState state;
        COVPane* pane = OVCommandPane();
        state.enabled = pane && (!enabled || enabled(*pane, tag));
        if (checked)
            state.checked = pane && checked(*pane, tag);
        return state;
    };
    OVSetCommandPerformer(action, std::move(performer));
}

/// A pane command whose own test does not depend on the tag.
void PanePerformer(std::string_view action, CPaneCommandRun run, std::function<bool(COVPane&)> enabled = {})
{
    CPaneTest test;
    if (enabled)
        test = [enabled = std::move(enabled)](COVPane& pane, int64_t) { return enabled(pane); };
    PaneTagPerformer(action, std::move(run), std::move(test));
}

// The open document whose text the pane shows (0: none).
uint64_t DocumentOfPane(const COVPane& pane)
{
    for (const auto& doc : CDocumentList::Shared().Documents())
        if (doc->CoreDocument() == pane.doc.get())
            return doc->Id();
    return 0;
}

// Puts the caret of the document's first pane on the place once the document has read and
// shows a pane; never after it closed.
void GoToPlaceWhenRead(uint64_t id, int64_t line, int64_t column)
{
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    if (!doc || doc->Closed())
        return;
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    if (doc->Reading() || panes.empty()) {
        g_timeout_add_full(G_PRIORITY_DEFAULT, 200,
                           [](gpointer data) -> gboolean {
                               const auto* place = static_cast<const std::tuple<uint64_t, int64_t, int64_t>*>(data);
                               GoToPlaceWhenRead(std::get<0>(*place), std::get<1>(*place), std::get<2>(*place));
                               return G_SOURCE_REMOVE;
                           },
                           new std::tuple<uint64_t, int64_t, int64_t>(id, line, column),
                           [](gpointer data) { delete static_cast<std::tuple<uint64_t, int64_t, int64_t>*>(data); });
        return;
    }
    OVGoToLine(panes.front(), line, column);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(panes.front())));
}

constexpr int32_t NoSelection = int32_t(0xA0000012u);
/// The conversion ids of indenting and unindenting lines.
constexpr int64_t ConvertIndent = 14;
constexpr int64_t ConvertUnindent = 15;

/// Sorting can run: the document can be edited and the view core can make a sort range.
bool CanSort(COVPane& pane)
{
    std::vector<CSortInfo> keys;
    return OVCanEdit(pane.editor) && pane.view->MakeSortSelInfo(0, 0, false, keys);
}

/// A failed sort beeps; a selection-only sort without a selection says what it needs.
int32_t TellSortStatus(COVPane& pane, int32_t status)
{
    if (status == NoSelection) {
        pane.Beep();
        const std::string text = OVLocalized("To operate on a selection, select some text.");
        g_signal_emit_by_name(pane.editor, "status-message", text.c_str());
        return 0;
    }
    if (status < 0)
        pane.Beep();
    return status;
}

int32_t DeleteDuplicateLines(COVPane& pane)
{
    int64_t removed = 0;
    const int32_t status = pane.view->DeleteDuplicates(OVSortOptions(), &removed);
    if (status == 0) {
        const std::string text = removed == 1 ? OVLocalized("1 duplicate line was deleted.")
                                              : OVLocalizedWith("%lld duplicate lines were deleted.", removed);
        g_signal_emit_by_name(pane.editor, "status-note", text.c_str());
    }
    return TellSortStatus(pane, status);
}

/// The conversion of a Convert command, with the casing options: the converted lines go to
/// the status bar; a conversion not built yet says so. Failures are told (with their one
/// beep) by the pane object.
int32_t ConvertText(COVPane& pane, uint32_t tag)
{
    const COVCaseConversion conversion = OVCaseConversion(tag);
    long converted = 0;
    const int32_t status =
        pane.view->Convert(conversion.id, nullptr, nullptr, 0, conversion.locale.c_str(), &converted);
    if (uint32_t(status) == 0x80004001u) {
        // The pane object beeped once already; its words give way to these.
        const std::string text = OVLocalized("This conversion is not available yet.");
        g_signal_emit_by_name(pane.editor, "status-message", text.c_str());
        return 0;
    }
    if (status == 0) {
        const std::string text = converted == 1 ? OVLocalized("1 line was converted.")
                                                : OVLocalizedWith("%lld lines were converted.", int64_t(converted));
        g_signal_emit_by_name(pane.editor, "status-note", text.c_str());
    }
    // 0x80004005: nothing to convert (an empty document), which only beeps.
    if (uint32_t(status) == 0x80004005u)
        return 1;
    return status < 0 ? 0 : status;
}

/// The numbers of the Markdown menu's commands.
constexpr int64_t FirstMarkdownCommand = 23254;
constexpr int64_t LastMarkdownCommand = 23278;
bool IsMarkdownCommand(int64_t tag) { return tag >= FirstMarkdownCommand && tag <= LastMarkdownCommand; }
/// Insert Hyperlink, Insert Table and Insert Image take their text or size from a dialog.
bool NeedsMarkdownDialog(int64_t tag) { return tag == 23271 || tag == 23273 || tag == 23277; }

// ---- the CSV menu ---------------------------------------------------------------------

/// The document shows separated values (the hexadecimal view of a binary file never does).
bool InCsvMode(const COVPane& pane)
{
    return pane.doc->m_nCsvMode != 0 && pane.doc->m_nCodePage != 65540;
}

/// Tags of csvMenuCommand: the column widths, the table commands, the headings and the
/// pivot tables. Tags without an owner here (hidden quotes) stay disabled.
enum ECsvMenuTag : int64_t {
    CsvResetWidth = 1,
    CsvHideColumns = 2,
    CsvUnhideColumns = 3,
    CsvRemoveEmptyColumns = 4,
    CsvAddColumn = 5,
    CsvClearContents = 6,
    CsvRemoveUnnecessaryQuotes = 7,
    CsvAddQuotes = 8,
    CsvRemoveEmbeddedNewlines = 9,
    CsvDuplicateColumns = 10,
    CsvTranspose = 11,
    CsvHeadingSet = 13,
    CsvHeadingToggle = 14,
    CsvCombineLines = 15,
    CsvManageColumns = 16,
    CsvPivotTable = 17,
    CsvUnpivot = 18,
};

/// The document can be edited and is not narrowed: the condition of the commands that
/// rewrite every line's columns.
bool CanEditWholeTable(const COVPane& pane)
{
    return OVCanEdit(pane.editor) && !pane.doc->AnyRestrict();
}

bool CsvMenuEnabled(COVPane& pane, int64_t tag)
{
    if (!InCsvMode(pane))
        return false;
    switch (tag) {
    case CsvRemoveEmptyColumns:
    case CsvAddColumn:
    case CsvDuplicateColumns: return CanEditWholeTable(pane);
    case CsvClearContents:
        return OVCanEdit(pane.editor) && OVCellMode(pane.editor) && !pane.view->m_ViewData.m_bCellEdit;
    case CsvRemoveUnnecessaryQuotes:
    case CsvAddQuotes:
    case CsvRemoveEmbeddedNewlines:
    case CsvTranspose: return OVCanEdit(pane.editor);
    case CsvResetWidth:
    case CsvHeadingSet:
    case CsvHeadingToggle: return true;
    case CsvCombineLines:
    case CsvManageColumns:
        // They rewrite every line: never over a narrowed document or hidden lines.
        return OVCanEdit(pane.editor) && !pane.doc->AnyRestrict() && !pane.doc->MayHideLines() &&
               pane.view->CanEditColumnsCore();
    // They rewrite the whole document.
    case CsvPivotTable:
    case CsvUnpivot: return OVCanEdit(pane.editor);
    case CsvHideColumns: return pane.view->QueryHideColumnCore(false);
    case CsvUnhideColumns: return pane.view->QueryHideColumnCore(true);
    default: return false;
    }
}

int32_t RunCsvMenu(COVPane& pane, int64_t tag)
{
    ov::CBasicView& view = *pane.view;
    switch (tag) {
    case CsvResetWidth: view.ResetColumnWidth(); break;
    case CsvHideColumns: view.HideColumns(); break;
    case CsvUnhideColumns: view.UnhideColumns(); break;
    case CsvRemoveEmptyColumns: view.RemoveEmptyColumns(); break;
    case CsvAddColumn: return view.AddColumn();
    case CsvClearContents: view.ClearContents(); break;
    case CsvRemoveUnnecessaryQuotes:
    case CsvAddQuotes: {
        // The cells left are told once the command has ended: no message box over its step.
        const bool add = tag == CsvAddQuotes;
        const int64_t left = add ? view.QuoteAllCells() : view.RemoveUnnecessaryQuotes();
        if (const std::string words = OVCellsLeftWords(left, add); !words.empty())
            g_signal_emit_by_name(pane.editor, "status-note", words.c_str());
        break;
    }
    case CsvRemoveEmbeddedNewlines: view.RemoveEmbeddedNewlines(); break;
    case CsvDuplicateColumns: return view.DuplicateColumns(OVOptionInt("DuplicateExtendSel") != 0);
    case CsvTranspose: return view.Transpose();
    case CsvHeadingSet: view.HeadingOn(); break;
    case CsvHeadingToggle:
        if (pane.doc->m_nHeadingLines > 0 || pane.doc->m_nHeadingColumns > 0)
            view.HeadingReset();
        else
            view.HeadingOn();
        break;
    case CsvCombineLines:
    case CsvManageColumns: {
        // The dialog's runner checks and beeps itself; its edit comes after OK.
        std::shared_ptr<IOVCsvPane> csv = OVEditorCsvPane(DocumentOfPane(pane), pane.editor);
        if (tag == CsvCombineLines)
            OVCsvDialogs::CombineLinesOf(std::move(csv));
        else
            OVCsvDialogs::ManageColumnsOf(std::move(csv));
        break;
    }
    case CsvPivotTable:
    case CsvUnpivot:
        OVCsvDialogs::PivotOfUnpivot(OVEditorCsvPane(DocumentOfPane(pane), pane.editor), tag == CsvUnpivot);
        break;
    default: return 1;
    }
    return 0;
}

constexpr int32_t CellEditOpen = int32_t(0x80004004u);
/// The failure was told in words already.
constexpr int32_t Told = 2;

/// Columns > Copy Column: the text of the selected columns on the clipboard with its kind
/// (box or cells, kept by the pane's private form). An open cell edit ends first, so that
/// its text is copied. 1 (a beep) for columns without text; 0 only once the clipboard took
/// the text; nothing reaches the clipboard on a failure.
int32_t CopyColumnsToClipboard(COVPane& pane, bool cut)
{
    if (pane.view->m_ViewData.m_bCellEdit && !pane.view->EndCellEdit(false))
        return CellEditOpen;
    uint32_t kind = 1;
    GdkContentProvider* content = nullptr;
    int32_t status = 0;
    // The clipboard takes the text over: a column of several GiB is never held twice.
    if (const int32_t memory = RunNoMemoryScope([&] {
            auto text = std::make_unique<std::u16string>();
            status = pane.view->CopyColumns(*text, kind);
            if (status == 0 && !text->empty())
                content = OVNewPaneTextContent(std::move(text), kind);
        }))
        return memory;
    if (status != 0)
        return status;
    if (!content)
        return 1;
    const bool taken = gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(pane.text)), content);
    g_object_unref(content);
    if (!taken) {
        pane.window->ReportText(cut ? OVLocalized("The clipboard did not take the columns' text: nothing was cut.")
                                    : OVLocalized("The clipboard did not take the columns' text."));
        return Told;
    }
    return 0;
}

/// The selected columns may be deleted: the document editable, in a separated-values mode
/// (or the hexadecimal view) where column editing is allowed.
bool CanDeleteColumns(COVPane& pane)
{
    return OVCanEdit(pane.editor) && (pane.doc->m_nCsvMode != 0 || pane.doc->m_nCodePage == 65540) &&
           pane.view->CanEditColumnsCore();
}

int32_t AutoAddSeparatorsOf(COVPane& pane)
{
    if (pane.doc->m_nCsvMode != 0) {
        OVBeep(2);
        return 1;
    }
    // A file changed on disk leaves the layout as it was, told in words by the performer.
    const int32_t status = pane.doc->AutoAddSeparators();
    if (status < 0)
        return status;
    pane.TextEdited();
    return 0;
}

/// The documents of the pane's tab group (its window), the pane's own first.
std::vector<uint64_t> GroupDocuments(COVPane& pane)
{
    const uint64_t own = DocumentOfPane(pane);
    std::vector<uint64_t> ids;
    if (own != 0)
        ids.push_back(own);
    if (GtkWindow* window = own != 0 ? OVDocumentWindow(own) : nullptr)
        for (const uint64_t id : OVDocumentsIn(window))
            if (id != own)
                ids.push_back(id);
    return ids;
}

/// What a mode item does to one document: it has the mode already, keeps its own (shown as
/// hexadecimal; read-only when behind the pane's own, whose item it was not), or switches.
enum class EModeTake { Has, Hexadecimal, ReadOnly, Switches };

EModeTake TakesMode(const CBasicDoc& doc, int64_t tag, bool behind)
{
    if (int64_t(doc.m_nCsvMode) == tag)
        return EModeTake::Has;
    if (doc.m_nCodePage == 65540)
        return EModeTake::Hexadecimal;
    // Leaving a mode may rewrite line breaks inside cells: a read-only document behind is not
    // changed by a command given elsewhere.
    if (behind && (doc.m_bReadOnly & 1) != 0)
        return EModeTake::ReadOnly;
    return EModeTake::Switches;
}

/// A mode item chosen with Shift: every document of the group that can switch takes the
/// mode. One still reading, shown as hexadecimal, or read-only behind the pane's own keeps
/// its own, told in its status bar; Stop on one switch ends the group's. 1 when none took it.
/// ids: the group's documents (GroupDocuments); from: those before it (the pane's own first)
/// were switched already, any when one of them took the mode.
int32_t SetCsvModeOfGroup(const std::vector<uint64_t>& ids, int64_t tag, size_t from = 0, bool any = false)
{
    for (size_t i = from; i < ids.size(); ++i) {
        const uint64_t id = ids[i];
        // A switch pumps the main loop: a document closed meanwhile is passed over.
        const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
        CBasicDoc* doc = record ? record->CoreDocument() : nullptr;
        const EModeTake take = doc ? TakesMode(*doc, tag, id != ids.front()) : EModeTake::Has;
        if (take == EModeTake::Has) {
            any |= doc != nullptr;
            continue;
        }
        if (take == EModeTake::Hexadecimal) {
            OVShowStatusMessage(id, OVLocalized("A document shown as hexadecimal keeps its mode."), 2);
            continue;
        }
        if (take == EModeTake::ReadOnly) {
            OVShowStatusMessage(id, OVLocalized("A read-only document keeps its mode."), 2);
            continue;
        }
        bool stopped = false;
        any |= OVSetDocumentCsvMode(id, tag, &stopped);  // one still reading says so itself
        if (stopped)
            break;
    }
    return any ? 0 : 1;
}

/// Cell Selection Mode chosen with Shift: each document of the group in a separated-values
/// mode turns its own cell mode the other way. 1 when none could.
int32_t ToggleCellModeOfGroup(COVPane& pane)
{
    bool any = false;
    for (const uint64_t id : GroupDocuments(pane)) {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        COVPane* each = panes.empty() ? nullptr : OVPaneOf(panes.front());
        if (!each || each->doc->m_nCsvMode == 0 || each->doc->m_nCodePage == 65540)
            continue;
        any |= each->view->SetCellMode(!OVCellMode(each->editor));
    }
    return any ? 0 : 1;
}

void InstallCsvCommands()
{
    PanePerformer("autoAddSeparators:", [](COVPane& pane, int64_t) {
        const int32_t status = AutoAddSeparatorsOf(pane);
        return status == 1 ? 0 : status;  // the beep is its own
    });
    // Tag 0 is Normal Mode, j the j-th mode of the mode table; the switch's end lays out every
    // pane of each document it switched and fills the status fields.
    PaneTagPerformer(
        "setCsvMode:",
        [](COVPane& pane, int64_t tag) {
            const uint64_t id = DocumentOfPane(pane);
            const std::shared_ptr<COVDocument> record = id != 0 ? OVDocumentOf(id) : nullptr;
            const CBasicDoc* doc = record ? record->CoreDocument() : nullptr;
            if (!doc || TakesMode(*doc, tag, false) != EModeTake::Switches) {
                if (OVCommandIsForGroup())
                    return SetCsvModeOfGroup(GroupDocuments(pane), tag);
                return id != 0 && OVSetDocumentCsvMode(id, tag) ? 0 : 1;
            }
            // The pane's own document switches first with Shift as without it (it heads its
            // group): its switch is handed to its work queue before the keyboard is asked
            // whether the item was chosen for the whole group, so that round trip to the
            // display server runs beside the layout instead of ahead of it. The group is
            // listed then too, before the main loop runs (the pane may be gone after it).
            std::vector<uint64_t> group;
            bool stopped = false;
            const bool switched = OVSetDocumentCsvMode(id, tag, &stopped, [&] {
                if (OVCommandIsForGroup())
                    group = GroupDocuments(pane);
            });
            if (group.empty() || stopped)
                return switched ? 0 : 1;
            return SetCsvModeOfGroup(group, tag, 1, switched);
        },
        [](COVPane& pane, int64_t tag) {
            // A document still reading keeps its mode; a gap in the mode table is no mode.
            return tag >= 0 && tag <= int64_t(g_SVArray.size()) && (tag == 0 || GetSVFromMode(uint8_t(tag))) &&
                   pane.doc->m_nCodePage != 65540 && !pane.doc->IsReading();
        },
        [](COVPane& pane, int64_t tag) { return int64_t(pane.doc->m_nCsvMode) == tag; }, true);
    PaneTagPerformer(
        "toggleCellMode:",
        [](COVPane& pane, int64_t) {
            if (OVCommandIsForGroup())
                return ToggleCellModeOfGroup(pane);
            return pane.view->SetCellMode(!OVCellMode(pane.editor)) ? 0 : 1;
        },
        [](COVPane& pane, int64_t) { return InCsvMode(pane); },
        [](COVPane& pane, int64_t) { return OVCellMode(pane.editor); });
    // Tag 1 takes the heading lines with the column.
    PanePerformer(
        "selectColumn:", [](COVPane& pane, int64_t tag) { return pane.view->SelectColumn(tag == 0); }, InCsvMode);
    PanePerformer(
        "selectCell:",
        [](COVPane& pane, int64_t) { pane.view->SelectCell();
            return 0; }, InCsvMode);
    // Tag 1 goes to the next cell, 0 to the previous one.
    PanePerformer(
        "goToNextCell:",
        [](COVPane& pane, int64_t tag) { pane.view->GoToNextCell(tag == 0);
            return 0; },
        InCsvMode);
    // The selected cell or cells are edited in place (Return or Escape ends the edit).
    PanePerformer(
        "editCell:", [](COVPane& pane, int64_t) { return pane.view->BeginCellEdit(1) ? 0 : 1; },
        [](COVPane& pane) { return pane.view->CanFlashFill(); });
    PaneTagPerformer("csvMenuCommand:", RunCsvMenu, CsvMenuEnabled);
    // Columns > Insert Column Left and Right: an empty column beside the selected ones.
    for (const bool right : {false, true})
        PanePerformer(
            right ? "insertColumnRight:" : "insertColumnLeft:",
            [right](COVPane& pane, int64_t) { return pane.view->InsertColumn(right); },
            [](COVPane& pane) { return InCsvMode(pane) && CanEditWholeTable(pane); });
    PanePerformer(
        "deleteColumn:", [](COVPane& pane, int64_t) { return pane.view->DeleteColumns(); }, CanDeleteColumns);
    for (const bool right : {false, true})
        PanePerformer(
            right ? "moveColumnRight:" : "moveColumnLeft:",
            [right](COVPane& pane, int64_t) { return pane.view->MoveColumns(right); },
            [](COVPane& pane) { return OVCanEdit(pane.editor) && pane.view->CanMoveColumnLeftRightCore(); });
    PanePerformer(
        "makeColumnsSame:", [](COVPane& pane, int64_t) { return pane.view->MakeColumnsSame(); },
        [](COVPane& pane) { return OVCanEdit(pane.editor) && InCsvMode(pane); });
    PanePerformer(
        "copyColumn:", [](COVPane& pane, int64_t) { return CopyColumnsToClipboard(pane, false); },
        [](COVPane& pane) { return pane.doc->m_nCsvMode != 0 || pane.doc->m_nCodePage == 65540; });
    // The columns go only once their text is on the clipboard; a deletion that would be
    // refused leaves the clipboard as it was.
    PanePerformer(
        "cutColumn:",
        [](COVPane& pane, int64_t) {
            if (const int32_t refused = pane.view->DeleteColumnsRefusal())
                return refused;
            const int32_t copied = CopyColumnsToClipboard(pane, true);
            return copied != 0 ? copied : pane.view->DeleteColumns();
        },
        CanDeleteColumns);
    // Tags 0 to 4: that many heading lines (columns); the item of the current count is checked.
    PaneTagPerformer(
        "setHeadingLines:",
        [](COVPane& pane, int64_t tag) { pane.view->SetHeadingLines(tag);
            return 0; },
        [](COVPane& pane, int64_t tag) { return InCsvMode(pane) && tag >= 0 && tag <= 4; },
        [](COVPane& pane, int64_t tag) { return pane.doc->m_nHeadingLines == tag; });
    PaneTagPerformer(
        "setHeadingColumns:",
        [](COVPane& pane, int64_t tag) {
            pane.view->SetHeadingColumns(int32_t(tag));
            return 0;
        },
        [](COVPane& pane, int64_t tag) { return InCsvMode(pane) && tag >= 0 && tag <= 4; },
        [](COVPane& pane, int64_t tag) { return std::max<int64_t>(pane.doc->m_nHeadingColumns, 0) == tag; });
}

/// Filters the pane's document by the selected text or the word at the caret: in the whole
/// line, or (tags 2 and 3) in the caret's cell; tags 1 and 3 hide the lines that match. An
/// empty text on an empty caret line, or in a cell, matches the empty line or cell; an
/// empty text otherwise removes the filter. The document's condition list becomes this one
/// condition. 1 (a beep) when no line passed, or when the text holds a U+0000 unit (the
/// filter's text would end there); a failure is told in words by the caller.
int32_t FilterByWord(COVPane& pane, int64_t tag)
{
    const bool cell = tag == 2 || tag == 3;
    if (cell && !InCsvMode(pane))
        return 1;
    const CPointU caret = pane.view->m_ViewData.m_ptLogicalCaret;
    const bool emptyLine = pane.doc->GetLineLength(caret.y, false) == 0;
    // An empty line has no word at its caret (the word search would reach the next line).
    const std::u16string text =
        emptyLine && !pane.view->HasSelection() ? std::u16string() : OVSelectedTextOrWord(pane.editor);
    if (text.find(u'\0') != std::u16string::npos)
        return 1;
    CFilterDlgItem item;
    item.m_strFind = text;
    item.m_nFlags = FilterItemEnabled;
    if (tag == 1 || tag == 3)
        item.m_nFlags |= ovFindNegative;
    if (text.empty() && (cell || emptyLine))
        item.m_nFlags |= ovFindWholeString;
    item.m_nColumn = cell ? std::max(pane.doc->LogicalToCell(caret, false, true), 0) : -1;
    long count = 0;
    return pane.view->Filter({item}, 0, 0, &count, nullptr);
}

/// Bookmarks > Extract Bookmarked Lines: the bookmarked lines of the pane's document into a
/// new document, shown when something was written. 1 (a beep) when none is bookmarked,
/// before any document is made (no untitled number is used up); a failure is told in words
/// by the caller and the new document, with any lines written before the failure, is
/// dropped unshown.
int32_t ExtractBookmarkedLines(COVPane& pane)
{
    const CBookmarkSet* set = pane.doc->GetFastViewBookmarks();
    const int64_t marked = set ? int64_t(set->m_anLines.size()) : pane.doc->m_nBookmarks.load(std::memory_order_relaxed);
    if (marked < 1)
        return 1;
    const std::shared_ptr<COVDocument> into = OVNewExtractDocument(DocumentOfPane(pane));
    if (!into)
        return 0;  // the user was told
    int64_t lines = 0;
    const int32_t status = pane.doc->ExtractBookmarkedLines(*into->CoreDocument(), &lines);
    if (status != 0) {
        OVReleaseExtracted(into->Id());
        return status;
    }
    OVShowExtracted(into->Id());
    return 0;
}

/// The document's bookmarked lines (the large-file model's list, or the line records').
int64_t BookmarkCount(COVPane& pane)
{
    const CBookmarkSet* set = pane.doc->GetFastViewBookmarks();
    return set ? int64_t(set->m_anLines.size()) : pane.doc->m_nBookmarks.load(std::memory_order_relaxed);
}

bool HasBookmarks(COVPane& pane) { return !pane.doc->IsReading() && BookmarkCount(pane) > 0; }

/// Bookmarks > Copy or Cut Bookmarked Lines: the bookmarked lines' text to the clipboard; a
/// cut deletes them too (a read-only document only copies). 1 (a beep) when there is none; a
/// text that could not be built, or a cut whose deletion failed (the lines stay), leaves the
/// clipboard as it was and is told in words by the caller.
int32_t CopyBookmarkedLinesOf(COVPane& pane, bool cut)
{
    auto text = std::make_unique<std::u16string>();
    uint32_t kind = 1;
    const int32_t status = pane.view->CopyBookmarkedLines(cut, *text, kind);
    if (status == 0 && !text->empty()) {
        GdkContentProvider* content = OVNewPaneTextContent(std::move(text), kind);
        gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(pane.text)), content);
        g_object_unref(content);
    }
    return status;
}

/// Bookmarks > Delete Bookmarked Lines, with the count in the status bar.
int32_t DeleteBookmarkedLinesOf(COVPane& pane)
{
    int64_t count = 0;
    const int32_t status = pane.view->DeleteBookmarkedLines(&count);
    if (status == 0) {
        const std::string text = count == 1 ? OVLocalized("1 bookmarked line was deleted.")
                                            : OVLocalizedWith("%lld bookmarked lines were deleted.", count);
        g_signal_emit_by_name(pane.editor, "status-note", text.c_str());
    }
    return status;
}

/// The Bookmarks menu and the command table's bookmark commands on the pane.
void InstallBookmarkCommands()
{
    const auto readable = [](COVPane& pane) { return !pane.doc->IsReading(); };
    const auto editable = [](COVPane& pane) { return HasBookmarks(pane) && OVCanEdit(pane.editor); };
    // Toggles the bookmark of the caret line or of the selected lines.
    PanePerformer(
        "toggleBookmark:",
        [](COVPane& pane, int64_t) {
            pane.view->ToggleBookmark(2);
            return 0;
        },
        readable);
    // Tag 1 sets, 0 clears the bookmarks of the caret line or of the selected lines.
    PaneTagPerformer(
        "setResetBookmark:",
        [](COVPane& pane, int64_t tag) {
            pane.view->ToggleBookmark(tag == 1 ? 1 : 0);
            return 0;
        },
        [](COVPane& pane, int64_t tag) { return (tag == 0 || tag == 1) && !pane.doc->IsReading(); });
    // Next (tag 1) or previous (-1) bookmark, wrapping past the end of the document; none
    // other than the caret's beeps.
    PaneTagPerformer(
        "groupBookmark:", [](COVPane& pane, int64_t tag) { return pane.view->NextBookmark(tag >= 0) ? 0 : 1; },
        [](COVPane& pane, int64_t tag) { return (tag == 1 || tag == -1) && HasBookmarks(pane); });
    PanePerformer(
        "nextBookmark:", [](COVPane& pane, int64_t) { return pane.view->NextBookmark(true) ? 0 : 1; }, HasBookmarks);
    PanePerformer(
        "previousBookmark:", [](COVPane& pane, int64_t) { return pane.view->NextBookmark(false) ? 0 : 1; },
        HasBookmarks);
    // Within the document: no wrap at its end or start (a beep there).
    PanePerformer(
        "nextBookmarkWithin:", [](COVPane& pane, int64_t) { return pane.view->NextBookmark(true, false) ? 0 : 1; },
        HasBookmarks);
    PanePerformer(
        "previousBookmarkWithin:",
        [](COVPane& pane, int64_t) { return pane.view->NextBookmark(false, false) ? 0 : 1; }, HasBookmarks);
    PanePerformer(
        "clearBookmarks:",
        [](COVPane& pane, int64_t) {
            pane.view->ClearBookmarks();
            return 0;
        },
        HasBookmarks);
    PanePerformer(
        "invertBookmarks:",
        [](COVPane& pane, int64_t) {
            pane.view->InvertBookmarks();
            return 0;
        },
        [](COVPane& pane) { return !pane.doc->IsReading() && !pane.doc->GetFastViewBookmarks(); });
    PanePerformer(
        "copyBookmarkedLines:", [](COVPane& pane, int64_t) { return CopyBookmarkedLinesOf(pane, false); },
        HasBookmarks);
    PanePerformer(
        "cutBookmarkedLines:", [](COVPane& pane, int64_t) { return CopyBookmarkedLinesOf(pane, true); }, editable);
    PanePerformer(
        "deleteBookmarkedLines:", [](COVPane& pane, int64_t) { return DeleteBookmarkedLinesOf(pane); }, editable);
    PanePerformer(
        "selectBookmarkedLines:", [](COVPane& pane, int64_t) { return pane.view->SelectBookmarkedLines(); },
        HasBookmarks);
}

}  // namespace

bool OVQueryCsvCommand(OvEditorView* editor, int64_t tag)
{
    COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
    return pane && !pane->doc->IsReading() && CsvMenuEnabled(*pane, tag);
}

int32_t OVRunCsvCommand(OvEditorView* editor, int64_t tag)
{
    COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
    if (!pane || !OVQueryCsvCommand(editor, tag))
        return 1;
    const int32_t status = RunCsvMenu(*pane, tag);
    pane->TextEdited();
    pane->CaretMoved(true);
    return status;
}

int32_t OVAutoAddSeparators(OvEditorView* editor)
{
    COVPane* pane = editor ? OVPaneOf(editor) : nullptr;
    return pane && !pane->doc->IsReading() ? AutoAddSeparatorsOf(*pane) : ov::E_FAIL;
}

bool OVTagJumpText(const std::u16string& text, uint64_t document, std::string& reason)
{
    const std::shared_ptr<COVDocument> doc = document ? OVDocumentOf(document) : nullptr;
    const bool results = doc && doc->CoreDocument()->m_bGrepOutput;
    COVTagPlace place;
    if (!OVTagPlaceOfLine(text, document ? OVDocumentPath(document) : std::string(), results, place, reason))
        return false;
    auto* app = GTK_APPLICATION(g_application_get_default());
    std::string error;
    const uint64_t opened = app ? OVOpenDocument(app, place.path, error) : 0;
    if (opened == 0) {
        reason = error.empty() ? OVLocalized("The file named by the line could not be opened.") : error;
        return false;
    }
    GoToPlaceWhenRead(opened, place.line, place.column);
    return true;
}

void OVTellFillResult(COVPane& pane, int32_t result, double start, uint64_t toldBefore)
{
    if (result < 0) {
        // A failure the fill told itself (out of memory, a refused cell, the column
        // writer's failure) is not told a second time.
        if (pane.view->m_nErrorsTold == toldBefore && uint32_t(result) != 0x8007000Eu)
            pane.window->ReportError(result);
        return;
    }
    std::string text;
    if (result == 0) {
        text = OVLocalized("Nothing was filled.");
        pane.Beep();
        pane.message = text;
        g_signal_emit_by_name(pane.editor, "status-message", text.c_str());
        return;
    }
    if ((result & 4) != 0) {
        text = OVTimed(OVLocalized("The column was flash-filled."), start);
    } else if ((result & 2) != 0) {
        text = OVTimed(OVLocalized("The series was filled."), start);
    } else {
        text = OVTimed(OVLocalized("The cells were filled by copying."), start);
    }
    pane.message = text;
    g_signal_emit_by_name(pane.editor, "status-note", text.c_str());
}

namespace {

/// How the last fill was done (tags 1 copy, 2 series, 4 flash fill) or going on with it (16
/// likewise, 32 as a new cycle), from the options button or the Fill menu.
int32_t FillOptionOf(COVPane& pane, int64_t tag)
{
    if (tag != ovFillCopy && tag != ovFillSeries && tag != ovFlashFill && tag != 16 && tag != 32)
        return 1;
    const double start = OVTimeNow();
    const uint64_t told = pane.view->m_nErrorsTold;
    const bool continueFill = tag >= 16;
    const uint32_t option = tag == 16 ? 0 : tag == 32 ? ovFillRepeat : uint32_t(tag);
    const int32_t result = pane.view->AutoFillOption(option, continueFill);
    pane.TextEdited();
    pane.CaretMoved(true);
    if (uint32_t(result) == 0x80004005u)
        return 1;
    OVTellFillResult(pane, result, start, told);
    return 0;
}

bool FillOptionEnabled(COVPane& pane, int64_t tag)
{
    // A query only: a stale option reads as disabled, and goes with the next edit or caret move.
    const uint8_t remembered = pane.view->m_nFillOption;
    if (remembered == 0 || pane.view->FillOptionStale() || !pane.view->CanAutoFill())
        return false;
    if (tag == 16 || tag == 32)
        return true;
    return (tag == ovFillCopy || tag == ovFillSeries || tag == ovFlashFill) && (pane.view->m_nFillOptions & tag) != 0;
}

/// Flash Fill: the selected cells' column from the examples typed into them.
int32_t FlashFillOf(COVPane& pane)
{
    const double start = OVTimeNow();
    const uint64_t told = pane.view->m_nErrorsTold;
    const int32_t result = pane.view->FlashFill();
    pane.TextEdited();
    pane.CaretMoved(true);
    std::string text;
    if (uint32_t(result) == 0x80004005u) {
        text = OVLocalized("Flash fill needs cell selection mode in a document that can be edited.");
    } else if (result == 1) {
        text = OVLocalized("To flash-fill, select the example cells of one column.");
    } else if (result == 0) {
        text = OVLocalized("No way of making the examples from their rows was found.");
    } else {
        OVTellFillResult(pane, result, start, told);
        return 0;
    }
    pane.message = text;
    g_signal_emit_by_name(pane.editor, "status-message", text.c_str());
    return 1;
}

}  // namespace

/// The longest link the pane asks for.
constexpr int32_t MaxLinkLength = 10000;

/// The link under the caret (links only, not a quoted string around it) and its kind.
bool LinkAtCaret(COVPane& pane, std::u16string& link, int32_t& kind)
{
    if (pane.doc->IsReading())
        return false;
    return pane.view->GetLinkAt(pane.view->m_ViewData.m_ptLogicalCaret, link, &kind, nullptr, nullptr, true,
                                MaxLinkLength);
}

bool HasLinkAtCaret(COVPane& pane)
{
    std::u16string link;
    int32_t kind = -1;
    return LinkAtCaret(pane, link, kind);
}

/// Tells a failed opening of a link in the status bar of the document it came from, with a
/// beep; nothing when that document closed meanwhile.
void TellLinkNotOpened(uint64_t document, const std::string& reason)
{
    if (document == 0 || !OVDocumentOf(document))
        return;
    OVBeep(1);
    OVShowStatusMessage(document, OVLocalizedWith("The link could not be opened: %s", reason), 2);
}

/// The desktop opens uri (or the tests' recorder does); a failure is told in words.
void OpenAddressOfLink(COVPane& pane, const std::string& uri)
{
    const uint64_t document = DocumentOfPane(pane);
    OVOpenOnDesktop(GTK_WIDGET(pane.editor), uri,
                    [document](const std::string& failure) { TellLinkNotOpened(document, failure); });
}

/// The program of an active-string item starts with its arguments as they are (no shell);
/// a failure to start it is told in words.
void RunProgramOfLink(COVPane& pane, const std::vector<std::string>& argv)
{
    const uint64_t document = DocumentOfPane(pane);
    if (const COVLaunchHook& hook = OVRunProgramHook()) {
        const std::string failed = hook(argv);  // the tests' recorder: its failure is told alike
        if (!failed.empty())
            TellLinkNotOpened(document, failed);
        return;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH), nullptr, nullptr, nullptr,
                       &error))
        TellLinkNotOpened(document, error ? error->message : OVLocalized("The program did not start."));
    g_clear_error(&error);
}

/// Opens the link at the caret by the action the user set for its kind of active string
/// (the second way of activating one is Open Link's); what cannot be done, or is refused,
/// is told in the status bar with a beep.
int32_t OpenLinkAtCaret(COVPane& pane)
{
    std::u16string link;
    int32_t kind = -1;
    if (!LinkAtCaret(pane, link, kind))
        return 1;
    std::vector<std::string> on;
    for (const COVUriScheme& scheme : OVUriSchemes())
        if (scheme.on)
            on.push_back(scheme.scheme);
    const ov::CActiveItems& items = OVActiveItems();
    const ov::CActiveItem none;
    const ov::CActiveItem& item = kind >= 0 && kind < ov::CActiveItems::Rows ? items.m_item[kind][1] : none;
    const uint64_t document = DocumentOfPane(pane);
    const COVLinkDeed deed = OVLinkDeedOf(item, link, kind, on, document ? OVDocumentPath(document) : std::string());
    std::string reason = deed.reason;
    switch (deed.kind) {
    case COVLinkDeedKind::OpenAddress:
        OpenAddressOfLink(pane, deed.uri);
        return 0;
    case COVLinkDeedKind::RunProgram:
        RunProgramOfLink(pane, deed.argv);
        return 0;
    case COVLinkDeedKind::OpenInEditor: {
        auto* app = GTK_APPLICATION(g_application_get_default());
        std::string error;
        if (app && OVOpenDocument(app, deed.path, error) != 0)
            return 0;
        reason = error.empty() ? OVLocalized("The file named by the link could not be opened.") : error;
        break;
    }
    case COVLinkDeedKind::TagJump:
        if (OVTagJumpText(deed.text, document, reason))
            return 0;
        break;
    case COVLinkDeedKind::Refuse:
        break;
    }
    pane.window->ReportText(reason);
    return 0;
}

int32_t CopyLinkAtCaret(COVPane& pane)
{
    std::u16string link;
    int32_t kind = -1;
    if (!LinkAtCaret(pane, link, kind))
        return 1;
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(pane.editor)), U16ToUtf8(link).c_str());
    return 0;
}

/// Tag 1 the next misspelt word, -1 the previous one. Without a speller the pane says so.
int32_t SpellNextOf(COVPane& pane, int64_t tag)
{
    // A dictionary that failed to open marks nothing: walking would claim a clean text.
    switch (OVSpellerStateNow()) {
    case OVSpellerState::None:
        pane.window->ReportText(OVLocalized("Spelling is not available."));
        return 0;
    case OVSpellerState::Failed:
        pane.window->ReportText(
            OVLocalized("Spelling is not available: the spelling dictionary could not be opened."));
        return 0;
    case OVSpellerState::Ready:
        break;
    }
    // The pane object beeps when there is none.
    pane.view->SpellNext(tag == 1 ? 1 : -1);
    return 0;
}

bool SpellingOn(COVPane& pane)
{
    return pane.doc->m_pConfig && pane.doc->m_pConfig->m_CustomizeInfo.m_bSpell;
}

void OVInstallPaneCommands()
{
    PaneTagPerformer("fillOption:", FillOptionOf, FillOptionEnabled,
                     [](COVPane& pane, int64_t tag) { return pane.view->m_nFillOption == tag; });
    PanePerformer(
        "flashFill:", [](COVPane& pane, int64_t) { return FlashFillOf(pane); },
        [](COVPane& pane) { return pane.view->CanFlashFill(); });
    // Tag 1 finds the next occurrence of the word, 0 the previous one.
    PanePerformer("findWord:",
                  [](COVPane& pane, int64_t tag) { return pane.view->FindWord(tag == 1, OVFindBar::FindFlags(), nullptr); });
    // Tag 1 skips the next occurrence and adds the one after it.
    PanePerformer("addNextOccurrence:", [](COVPane& pane, int64_t tag) {
        return pane.view->AddNextOccurrence(tag == 1, OVFindBar::FindFlags(), nullptr);
    });
    // Every occurrence of the selected word (or the word at the caret) becomes the
    // multi-selection; nothing found beeps. Off under the large-file model, which has no
    // multi-selection. A cell edit that cannot end is known only by trying: it beeps.
    PanePerformer(
        "selectAllOccurrences:",
        [](COVPane& pane, int64_t) { return pane.view->SelectAllOccurrences(OVFindBar::FindFlags(), nullptr, nullptr); },
        [](COVPane& pane) {
            return g_HostSettings.m_bEnableMultiSel && !pane.doc->IsEmpty() && !pane.doc->HeldByLargeFileModel();
        });
    PanePerformer(
        "eraseFindHilite:",
        [](COVPane& pane, int64_t) {
            pane.view->HideFindHilite();
            return 0;
        },
        [](COVPane& pane) { return pane.doc->m_bFindHiliteOn != 0; });
    // The caret line names the place; no tag, or a file that cannot be opened, beeps and
    // says why in the status bar.
    PanePerformer("tagJump:", [](COVPane& pane, int64_t) {
        const uint64_t document = DocumentOfPane(pane);
        const int64_t line = int64_t(pane.view->m_ViewData.m_ptLogicalCaret.y);
        std::string reason;
        std::u16string text;
        if (OVTagScanTextOfLine(*pane.doc, line, text, reason) && OVTagJumpText(text, document, reason))
            return 0;
        if (document != 0)
            OVShowStatusMessage(document, reason, 2);
        return 1;
    });
    // Tags 1 to 19: the sort kinds of the Sort menu and of the command table.
    PanePerformer(
        "sortLines:",
        [](COVPane& pane, int64_t tag) {
            const std::optional<uint32_t> kind = OVSortLinesFlags(tag, OVSortOptions());
            if (!kind)
                return 1;
            return TellSortStatus(pane, pane.view->Sort(*kind, OVSortLocale().c_str(), 0));
        },
        CanSort);
    PanePerformer(
        "deleteDuplicateLines:", [](COVPane& pane, int64_t) { return DeleteDuplicateLines(pane); }, CanSort);
    // Move Line Up (tag 1) and Move Line Down (tag 0): the selected lines (or the caret
    // line, or every block of several selections) trade places with the line above or
    // below; a move that cannot happen beeps.
    PanePerformer(
        "moveLines:",
        [](COVPane& pane, int64_t tag) {
            const int32_t status = pane.view->MoveLines(tag == 1);
            return status < 0 ? 1 : status;
        },
        [](COVPane& pane) { return OVCanEdit(pane.editor) && !pane.doc->IsFilterApplied(); });
    // Duplicate Line: the caret line (or the selected lines) copied below itself; the
    // selection takes the lines and their copy with the option to extend it.
    PanePerformer(
        "duplicateLine:",
        [](COVPane& pane, int64_t) {
            return ToldOnce(pane, [&] { return pane.view->DuplicateLine(OVOptionInt("DuplicateExtendSel") != 0); });
        },
        [](COVPane& pane) { return OVCanEdit(pane.editor); });
    // Delete Lines: the selected lines (or the caret line) go whole.
    PanePerformer(
        "deleteLines:",
        [](COVPane& pane, int64_t) {
            return ToldOnce(pane, [&] { return pane.view->DeleteLines(false, nullptr, nullptr); });
        },
        [](COVPane& pane) { return OVCanEdit(pane.editor); });
    // Delete to the end and from the start of the line.
    PanePerformer(
        "deleteRightLine:",
        [](COVPane& pane, int64_t) { return ToldOnce(pane, [&] { return pane.view->DeleteSideOfLine(true); }); },
        [](COVPane& pane) { return OVCanEdit(pane.editor); });
    PanePerformer(
        "deleteLeftLine:",
        [](COVPane& pane, int64_t) { return ToldOnce(pane, [&] { return pane.view->DeleteSideOfLine(false); }); },
        [](COVPane& pane) { return OVCanEdit(pane.editor); });
    // The Convert menu's items and the command table's conversions, indenting (tag 14) and
    // unindenting (15) among them: the selection, the caret's line for indenting, else the
    // whole document. The conversion tells its own failures; nothing changed beeps.
    PaneTagPerformer(
        "convertText:",
        [](COVPane& pane, int64_t tag) {
            if (tag < 0 || tag > int64_t(UINT32_MAX))
                return 1;
            if (tag == ConvertIndent || tag == ConvertUnindent) {
                if (!pane.view->SelOrCaretInsideRestrict())
                    return 1;
                pane.view->IndentLines(tag == ConvertUnindent);
                return 0;
            }
            return ConvertText(pane, uint32_t(tag));
        },
        [](COVPane& pane, int64_t) { return OVCanEdit(pane.editor) && pane.doc->m_nCodePage != 65540; });
    // Removes the trailing blanks of every line, those before the caret on its line spared.
    PanePerformer(
        "trimRight:",
        [](COVPane& pane, int64_t) {
            if (!OVCanEdit(pane.editor))
                return 1;
            return ToldOnce(pane, [&] { return pane.view->TrimTrailingBlanks(); });
        },
        [](COVPane& pane) { return OVCanEdit(pane.editor) && pane.doc->m_nCodePage != 65540; });
    // The Markdown commands of the command table at the caret or selection; those that take
    // a link target, an image or a table size run from their dialogs.
    PaneTagPerformer(
        "markdownCommand:",
        [](COVPane& pane, int64_t tag) {
            if (!IsMarkdownCommand(tag) || NeedsMarkdownDialog(tag))
                return 1;
            const int32_t status = pane.view->MarkdownCommand(uint16_t(tag), false, nullptr, 0, 0);
            // A failure was told by the pane object.
            return status < 0 ? 0 : status;
        },
        [](COVPane& pane, int64_t tag) {
            return IsMarkdownCommand(tag) && !NeedsMarkdownDialog(tag) && OVCanEdit(pane.editor) &&
                   (pane.view->IsMarkdownQueryEnabled() || pane.view->IsHtmlQueryEnabled());
        });
    // Search > Filter: tags 0 Filter by Word, 1 Filter out Word, 2 Filter by Cell, 3 Filter
    // out Cell.
    PaneTagPerformer(
        "filterWord:", [](COVPane& pane, int64_t tag) { return FilterByWord(pane, tag); },
        [](COVPane& pane, int64_t tag) { return tag >= 0 && tag <= 3 && (tag < 2 || InCsvMode(pane)); });
    PanePerformer(
        "extractBookmarkedLines:", [](COVPane& pane, int64_t) { return ExtractBookmarkedLines(pane); },
        [](COVPane& pane) { return !pane.doc->IsReading(); });
    InstallBookmarkCommands();
    // Tag 1 goes to the next misspelt word, -1 to the previous one; while spelling is on.
    PanePerformer("spellNext:", SpellNextOf, SpellingOn);
    PanePerformer(
        "linkOpen:", [](COVPane& pane, int64_t) { return OpenLinkAtCaret(pane); }, HasLinkAtCaret);
    PanePerformer(
        "editCopyLink:", [](COVPane& pane, int64_t) { return CopyLinkAtCaret(pane); }, HasLinkAtCaret);
    InstallCsvCommands();
    OVInstallPaneNavigationCommands();
}

}  // namespace ov::gtk
