// The editor pane's entries for the fill dialog: the fill prepared from the selection and
// kept in the pane while the dialog is shown, then applied with the user's choices through
// the pane object as one undo step, the pane following it and a failure told.

#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "app/shell/options.h"
#include "core/view/basic_view.h"
#include "core/view/fill_command.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace ov::gtk {

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);

}  // namespace

bool OVAutoFillBegin(OvEditorView* pane, int64_t* diff, int64_t* lines, int32_t* dir, int32_t* type, bool* multiple,
                     bool* cells)
{
    COVPane* p = OVPaneOf(pane);
    if (!p)
        return false;
    auto dialog = std::make_unique<CAutoFillDialog>();
    if (!p->view->AutoFillDialogBegin(*dialog)) {
        p->fillDialog.reset();
        return false;
    }
    if (diff)
        *diff = dialog->diff;
    // The dialog's count is the new cells or lines only; the engine's counts the examples
    // too. A selection already at the document's end still proposes one.
    if (lines)
        *lines = std::max<int64_t>(dialog->lines - dialog->count, 1);
    if (dir)
        *dir = dialog->dir;
    // The detection found no examples (-1) or none that make a series (0): copy only.
    if (type)
        *type = dialog->type < 0 ? 0 : dialog->type;
    if (multiple)
        *multiple = dialog->multiple != 0;
    if (cells)
        *cells = dialog->cells != 0;
    p->fillDialog = std::move(dialog);
    return true;
}

int32_t OVAutoFillEnd(OvEditorView* pane, int64_t diff, int64_t lines, int32_t dir, int32_t type)
{
    COVPane* p = OVPaneOf(pane);
    if (!p || !p->fillDialog)
        return Refused;
    if (dir < 0 || dir > 3 || lines < 1 || lines > INT64_MAX - p->fillDialog->count)
        return BadArgument;
    const std::unique_ptr<CAutoFillDialog> dialog = std::move(p->fillDialog);
    dialog->diff = diff;
    dialog->lines = lines + dialog->count;
    dialog->dir = dir;
    dialog->type = type;
    const double start = OVTimeNow();
    const uint64_t told = p->view->m_nErrorsTold;
    const uint64_t changes = p->doc->m_nModifyCount.load(std::memory_order_relaxed);
    const int32_t result = p->view->AutoFillDialogEnd(*dialog);
    p->TextEdited();
    p->CaretMoved(true);
    // 1 is both "copied" and "nothing to fill" (no cell beyond the examples): only a
    // change of the document tells them apart.
    const bool nothing = result == 1 && p->doc->m_nModifyCount.load(std::memory_order_relaxed) == changes;
    OVTellFillResult(*p, nothing ? 0 : result, start, told);
    return result;
}

}  // namespace ov::gtk
