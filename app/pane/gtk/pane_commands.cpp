// The editor pane's commands run from the command table: find word, add next occurrence and
// the find highlight switched off, on the responder pane, with the shared find flags; tag
// jump from the caret line; the Sort menu's sorts and duplicate removal with the user's
// sort options.

#include "app/pane/gtk/pane_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/find/find_state.h"
#include "app/documents/document_list.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/tag_jump.h"
#include "app/shell/strings.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/settings/app_settings.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"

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

/// A pane command: run(pane, tag) answers the core's status; 1 beeps, a failure is told in
/// words. enabled(pane) is the command's own test.
void PanePerformer(std::string_view action, std::function<int32_t(COVPane&, int64_t)> run,
                   std::function<bool(COVPane&)> enabled = {})
{
    COVCommandPerformer performer;
    performer.perform = [run = std::move(run)](int64_t tag, const COVCommandObject&) {
        COVPane* pane = OVCommandPane();
        if (!pane)
            return;
        const int32_t status = run(*pane, tag);
        pane->TextEdited();
        pane->CaretMoved(true);
        if (status == 1)
            pane->Beep();
        else if (status < 0)
            pane->window->ReportError(status);
    };
    performer.validate = [enabled = std::move(enabled)](int64_t) {
        COVCommandState state;
        COVPane* pane = OVCommandPane();
        state.enabled = pane && (!enabled || enabled(*pane));
        return state;
    };
    OVSetCommandPerformer(action, std::move(performer));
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
        g_signal_emit_by_name(pane.editor, "status-message", text.c_str());
    }
    return TellSortStatus(pane, status);
}

}  // namespace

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

void OVInstallPaneCommands()
{
    // Tag 1 finds the next occurrence of the word, 0 the previous one.
    PanePerformer("findWord:",
                  [](COVPane& pane, int64_t tag) { return pane.view->FindWord(tag == 1, OVFindBar::FindFlags(), nullptr); });
    // Tag 1 skips the next occurrence and adds the one after it.
    PanePerformer("addNextOccurrence:", [](COVPane& pane, int64_t tag) {
        return pane.view->AddNextOccurrence(tag == 1, OVFindBar::FindFlags(), nullptr);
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
}

}  // namespace ov::gtk
