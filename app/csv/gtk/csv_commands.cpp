// The separated-values tools' commands (see csv_commands.h).

#include "app/csv/gtk/csv_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/csv/gtk/csv_converter_bar.h"
#include "app/csv/gtk/csv_dialogs.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "core/document/basic_doc.h"

namespace ov::gtk {

namespace {

// The current document when it has been read and shows a pane that can edit it.
uint64_t EditableCurrent()
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    if (!doc || doc->Reading() || doc->Closed())
        return 0;
    OvEditorView* pane = OVDocumentActivePane(id);
    if (!pane) {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        pane = panes.empty() ? nullptr : panes.front();
    }
    return pane && OVCanEdit(pane) ? id : 0;
}

/// The current document's pane for a column dialog: a document with a separated-values
/// mode and no read running, and (edit) a pane that can edit it; null otherwise.
std::shared_ptr<IOVCsvPane> CsvPane(bool edit)
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    if (!doc || doc->Reading() || doc->Closed() || doc->CoreDocument()->m_nCsvMode == 0)
        return nullptr;
    std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id);
    return pane && (!edit || pane->CanEdit()) ? pane : nullptr;
}

/// The current document's pane once the document has been read (any pane will do for a
/// command that only reads); null otherwise.
std::shared_ptr<IOVCsvPane> ReadCurrentPane()
{
    const uint64_t id = OVCurrentDocumentId();
    const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
    return doc && !doc->Reading() && !doc->Closed() ? OVEditorCsvPane(id) : nullptr;
}

/// A column dialog's command: its runner on the pane (needsMode: of a document in a
/// separated-values mode, that can be edited with edit; else with edit a pane that can
/// edit, without one any pane of a document read), else a beep.
void SetDialogPerformer(const char* action, bool edit, bool needsMode, void (*runner)(std::shared_ptr<IOVCsvPane>))
{
    OVSetCommandPerformer(action, {[edit, needsMode, runner](int64_t, const COVCommandObject&) {
                                       std::shared_ptr<IOVCsvPane> pane;
                                       if (needsMode) {
                                           pane = CsvPane(edit);
                                       } else if (!edit) {
                                           pane = ReadCurrentPane();
                                       } else if (const uint64_t id = EditableCurrent()) {
                                           pane = OVEditorCsvPane(id);
                                       }
                                       if (!pane) {
                                           OVBeep(2);
                                           return;
                                       }
                                       runner(std::move(pane));
                                   },
                                   [](int64_t) {
                                       COVCommandState state;
                                       state.enabled = OVCurrentDocumentId() != 0;
                                       return state;
                                   }});
}

}  // namespace

void OVInstallCsvCommands()
{
    SetDialogPerformer("extractColumns:", false, true, OVCsvDialogs::ExtractColumnsOf);
    SetDialogPerformer("moveColumnsDialog:", true, true, OVCsvDialogs::MoveColumnsOf);
    SetDialogPerformer("combineColumns:", true, true, OVCsvDialogs::CombineColumnsOf);
    SetDialogPerformer("splitColumn:", true, true, OVCsvDialogs::SplitColumnsOf);
    SetDialogPerformer("deleteDuplicatesAdvanced:", true, false, OVCsvDialogs::DeleteDuplicatesOf);
    // Sort > Advanced Sort…: on a pane that can edit (whole lines without columns), else a beep.
    SetDialogPerformer("sortMulti:", true, false, OVCsvDialogs::SortMultiOf);
    // The cells of a line are sorted only in a document shown as columns; elsewhere the pane
    // says so in words and no dialog opens.
    SetDialogPerformer("sortColumns:", true, false, [](std::shared_ptr<IOVCsvPane> pane) {
        const uint64_t id = pane->Document();
        const std::shared_ptr<COVDocument> doc = id ? OVDocumentOf(id) : nullptr;
        if (doc && doc->CoreDocument()->m_nCsvMode == 0) {
            OvEditorView* editor = OVDocumentActivePane(id);
            const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
            if (!editor && !panes.empty())
                editor = panes.front();
            if (editor)
                OVReportError(editor, OVStatusNotColumns);
            else
                OVBeep(2);
            return;
        }
        OVCsvDialogs::SortColumnsOf(std::move(pane));
    });
    // With a selection the dialog; without one the alert saying a selection is needed.
    SetDialogPerformer("sortSplitStrings:", true, false, [](std::shared_ptr<IOVCsvPane> pane) {
        if (pane->HasSelection())
            OVCsvDialogs::SortSplitStringsOf(std::move(pane));
        else
            OVShowSelectionNeeded();
    });
    // Counting changes nothing: any pane of a document that has been read will do.
    SetDialogPerformer("extractFrequent:", false, false, OVCsvDialogs::ExtractFrequentOf);
    // Join reads both documents only: the current one's pane will do, the runner finds the
    // documents to join.
    SetDialogPerformer("joinCsv:", false, false, OVCsvDialogs::JoinCsvOf);
    // Convert: the width dialog; Half-Width and Full-Width with every kind and the saved
    // options, a refusal beeped.
    SetDialogPerformer("convertHalfFull:", true, false, OVCsvDialogs::ConvertOf);
    SetDialogPerformer("convertHalfWidth:", true, false,
                       [](std::shared_ptr<IOVCsvPane> pane) { OVCsvDialogs::ConvertAllKindsOf(pane, true); });
    SetDialogPerformer("convertFullWidth:", true, false,
                       [](std::shared_ptr<IOVCsvPane> pane) { OVCsvDialogs::ConvertAllKindsOf(pane, false); });
    // Insert > Numbering… and the fill dialog, over a pane that can edit.
    SetDialogPerformer("insertNumbering:", true, false, OVCsvDialogs::NumberingOf);
    SetDialogPerformer("autoFill:", true, false, OVCsvDialogs::AutoFillOf);
    // Checked while the bar is shown; enabled while it is shown or the current document can
    // be edited.
    OVSetCommandPerformer("csvConverter:",
                          {[](int64_t, const COVCommandObject&) { OVCsvConverter::Toggle(); },
                           [](int64_t) {
                               COVCommandState state;
                               state.checked = OVCsvConverter::IsShown();
                               state.enabled = *state.checked || EditableCurrent() != 0;
                               return state;
                           },
                           true});
    // The conversion of the bar into fixed-width columns with the bar's remembered flags.
    OVSetCommandPerformer("convertToFixedWidth:",
                          {[](int64_t, const COVCommandObject&) {
                               const uint64_t id = EditableCurrent();
                               const uint32_t flags =
                                   uint32_t(OVUserDefaults::Standard().Int("OVCsvConverterFlags").value_or(0)) & 0xF;
                               if (!id) {
                                   OVBeep(2);
                                   return;
                               }
                               // A Stop ends it quietly; any other failure is heard, and a
                               // changed file or memory running out is told in words.
                               OVCsvConverter::Convert(id, 0, flags, std::nullopt, [id](ov::HRESULT status) {
                                   OVCsvConverter::TellFailure(status);
                                   if (auto bar = OVCsvConverter::BarOf(id); bar && OVDocumentOf(id))
                                       bar->Refresh();
                               });
                           },
                           [](int64_t) {
                               COVCommandState state;
                               const uint64_t id = EditableCurrent();
                               state.enabled = id && OVDocumentOf(id)->CoreDocument()->m_nCsvMode != 0;
                               return state;
                           }});
    OVInstallCsvConverterBars();
}

}  // namespace ov::gtk
