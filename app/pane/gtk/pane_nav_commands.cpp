// The editor pane's navigation and line-range commands run from the command table: Go to
// Line (its dialog prefilled from the caret), the matching bracket and the selection to it,
// the tag that matches the one at the caret and the element around it, narrowing to the
// selection or the caret line and widening again, the longest, shortest and
// empty-or-shortest line, the next and previous warning character and its highlight off,
// carets at the starts or ends of the selected lines, and removing the empty lines of the
// selection or the document.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/documents/document.h"
#include "app/documents/document_list.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/jump_dialog.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/shell/strings.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/status_text.h"
#include "core/view/basic_view.h"
#include "core/view/basic_view_status.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ov::gtk {

namespace {

using CNavRun = std::function<int32_t(COVPane&, int64_t)>;
using CNavTest = std::function<bool(COVPane&, int64_t)>;

/// A status a command answers when it told the user itself that it found nothing: no beep.
constexpr int32_t StatusToldNotFound = 2;

/// A command on the responder pane: run(pane, tag) answers the core's status; 1 beeps, a
/// failure is told in words. Afterwards the pane is laid out again and its caret brought
/// into view, unless the command only opened a dialog (`opensDialog`) or was refused with
/// the caret and selection where they were. enabled(pane, tag) is the command's own test
/// beside a pane to run on.
void NavPerformer(std::string_view action, CNavRun run, CNavTest enabled, bool opensDialog = false)
{
    COVCommandPerformer performer;
    performer.perform = [run = std::move(run), opensDialog](int64_t tag, const COVCommandObject&) {
        COVPane* pane = OVCommandPane();
        if (!pane)
            return;
        const CViewData& d = pane->view->m_ViewData;
        const CPointU caret = d.m_ptLogicalCaret, selStart = d.m_ptSelStart, selEnd = d.m_ptSelEnd;
        const uint8_t sel = d.m_bSel;
        const int32_t status = run(*pane, tag);
        const bool unmoved = PosEqual(caret, d.m_ptLogicalCaret) && sel == d.m_bSel &&
                             (!sel || (PosEqual(selStart, d.m_ptSelStart) && PosEqual(selEnd, d.m_ptSelEnd)));
        if (!opensDialog && !(status != 0 && unmoved)) {
            pane->TextEdited();
            pane->CaretMoved(true);
        }
        if (status == 1)
            pane->Beep();
        else if (status < 0)
            pane->window->ReportError(status);
    };
    performer.validate = [enabled = std::move(enabled)](int64_t tag) {
        COVCommandState state;
        COVPane* pane = OVCommandPane();
        state.enabled = pane && enabled(*pane, tag);
        return state;
    };
    OVSetCommandPerformer(action, std::move(performer));
}

void Note(COVPane& pane, const std::string& text)
{
    g_signal_emit_by_name(pane.editor, "status-note", text.c_str());
}

bool Narrowed(const COVPane& pane)
{
    return pane.doc->m_nRestrictTop != -1 || pane.doc->m_nRestrictBottom != -1;
}

/// The status bar's words for a number of characters.
constexpr unsigned CharacterCountString = 153;

/// Search > Find Longest Line (tag 0), Shortest Line (1), Empty or Shortest Line (2): the
/// caret goes to the start of the line found and the status bar tells its length in the
/// words and units of the status bar's character count.
int32_t FindLongestOf(COVPane& pane, int64_t tag)
{
    if (tag < 0 || tag > 2)
        return 1;
    int32_t length = 0;
    const int32_t status = pane.view->FindLongest(uint8_t(tag), &length);
    if (status == 0)
        Note(pane, U16ToUtf8(FormatStatusStringId(CharacterCountString,
                                                  {FormatNumberGrouped(length, pane.doc->FrameNumberLocale())})));
    return status;
}

/// Search > Next (tag 1) or Previous (-1) Warning Character: nothing found says so.
int32_t FindWarningCharOf(COVPane& pane, int64_t tag)
{
    if (tag != 1 && tag != -1)
        return 1;
    const int32_t status = pane.view->FindWarningChar(int32_t(tag), OVWarningCodePage(pane.doc->m_nCodePage));
    if (status != 1)
        return status;
    Note(pane, OVLocalized("No warning character was found."));
    return StatusToldNotFound;
}

/// Edit > Matching Tag (tag 0) and Select to Matching Tag (1) by the view's tag moves; a
/// tag or element not found leaves the caret and selection and says so (a search stopped
/// at a line of a file changed on disk was told by the view already).
int32_t MatchingTagOf(COVPane& pane, int64_t tag)
{
    if (tag != 0 && tag != 1)
        return 1;
    const uint64_t toldBefore = pane.view->m_nErrorsTold;
    pane.view->m_bTagFound = false;
    pane.view->Key(tag == 1 ? ID_SHIFT_NEXT_TAG : ID_NEXT_TAG);
    // Found is the view's answer: the element found may be the one already selected.
    if (pane.view->m_bTagFound || pane.view->m_nErrorsTold != toldBefore)
        return 0;
    Note(pane, OVLocalized(tag == 1 ? "No element was found around the caret." : "No matching tag was found."));
    return StatusToldNotFound;
}

/// The open document whose text the pane shows (0: none).
uint64_t DocumentOf(const COVPane& pane)
{
    for (const auto& doc : CDocumentList::Shared().Documents())
        if (doc->CoreDocument() == pane.doc.get())
            return doc->Id();
    return 0;
}

/// Edit > Go to Line: the dialog over the pane's window, prefilled with the caret's line and
/// column. OK goes there (a column past the line's end to its end); a line the document does
/// not have is told in the status bar with a beep. The pane is named by its serial: one
/// closed while the dialog is up is not touched.
int32_t ShowJumpDialog(COVPane& pane)
{
    const CViewData& d = pane.view->m_ViewData;
    auto model = OVJumpDialog::Make(d.m_ptLogicalCaret.y + 1, d.m_ptLogicalCaret.x + 1, false);
    auto sheet = model ? OVDialogController::Make("IDD_JUMP") : nullptr;
    if (!sheet)
        return 1;
    sheet->BindModel(model);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane.editor));
    const uint64_t serial = pane.serial;
    sheet->BeginSheetForWindow(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, [model, serial](bool ok) {
        OvEditorView* editor = ok ? OVRefEditorOfPane(serial) : nullptr;
        if (!editor)
            return;
        if (COVPane* target = OVPaneOf(editor)) {
            const int64_t line = model->Line();
            if (line >= 1 && line <= std::max<int64_t>(target->doc->GetLogicalLines(), 1)) {
                OVGoToLine(editor, line, model->Column());
            } else {
                if (const uint64_t id = DocumentOf(*target))
                    OVShowStatusMessage(id, OVJumpOutOfRangeText(model->TypedLine()), 2);
                target->Beep();
            }
        }
        g_object_unref(editor);
    });
    return 0;
}

}  // namespace

uint32_t OVWarningCodePage(uint32_t page)
{
    if (page == 65000 || page == 65001 || page == 54936 || !HasConverter(page))
        return 0;
    return page;
}

void OVInstallPaneNavigationCommands()
{
    const auto always = [](COVPane&, int64_t) { return true; };
    NavPerformer(
        "goToLine:", [](COVPane& pane, int64_t) { return ShowJumpDialog(pane); },
        [](COVPane& pane, int64_t) { return !pane.doc->HeldByLargeFileModel(); }, true);
    // The bracket that matches the one at the caret (or before it, or the pair around it);
    // the select form extends the selection to it. Nothing found stays silent, as the keys.
    NavPerformer(
        "goToMatchingBracket:",
        [](COVPane& pane, int64_t) {
            pane.view->Key(ID_NEXT_PAREN);
            return 0;
        },
        always);
    NavPerformer(
        "selectToMatchingBracket:",
        [](COVPane& pane, int64_t) {
            pane.view->Key(ID_SHIFT_NEXT_PAREN);
            return 0;
        },
        always);
    // Edit > Matching Tag (tag 0): the caret goes to the HTML or XML tag that corresponds
    // to the one at the caret; Select to Matching Tag (1) selects the element around the
    // caret (its content between its tags, the whole element on one of its tags). Nothing
    // found is told in the status bar, the caret and selection where they were.
    NavPerformer("matchingTag:", MatchingTagOf, [](COVPane&, int64_t tag) { return tag == 0 || tag == 1; });
    // Tag 0 toggles, 1 narrows to the selected lines (or the caret line), 2 widens.
    NavPerformer(
        "narrowing:",
        [](COVPane& pane, int64_t tag) {
            if (tag == 2 || (tag == 0 && Narrowed(pane)))
                pane.view->NarrowingOff();
            else if (tag == 0 || tag == 1)
                pane.view->NarrowingOn();
            else
                return 1;
            return 0;
        },
        [](COVPane& pane, int64_t tag) {
            if (tag == 2)
                return Narrowed(pane);
            return (tag == 0 || tag == 1) && !pane.doc->HeldByLargeFileModel();
        });
    NavPerformer("findLongest:", FindLongestOf,
                 [](COVPane& pane, int64_t tag) { return tag >= 0 && tag <= 2 && !pane.doc->IsEmpty(); });
    NavPerformer("findWarningCharacter:", FindWarningCharOf,
                 [](COVPane&, int64_t tag) { return tag == 1 || tag == -1; });
    NavPerformer(
        "eraseUnicodeHilite:",
        [](COVPane& pane, int64_t) {
            pane.view->EraseWarningHighlight();
            return 0;
        },
        [](COVPane& pane, int64_t) { return pane.doc->m_bCheckEncoding == 1; });
    // Tag 1 puts a caret at the start of every selected line, 0 at the end.
    NavPerformer(
        "selectBeginEndLines:",
        [](COVPane& pane, int64_t tag) {
            pane.view->SelectBeginEndLines(tag == 1 ? 1 : 0);
            return 0;
        },
        [](COVPane& pane, int64_t tag) {
            const CViewData& d = pane.view->m_ViewData;
            return (tag == 0 || tag == 1) && g_HostSettings.m_bEnableMultiSel && d.m_bSel == 1 && !d.m_pSelArray &&
                   !pane.doc->HeldByLargeFileModel();
        });
    NavPerformer(
        "removeEmptyLines:", [](COVPane& pane, int64_t) { return pane.view->RemoveEmptyLines(nullptr); },
        [](COVPane& pane, int64_t) { return OVCanEdit(pane.editor) && !pane.doc->HeldByLargeFileModel(); });
}

}  // namespace ov::gtk
