// The editor pane's commands run from the command table: find word, add next occurrence and
// the find highlight switched off, on the responder pane, with the shared find flags.

#include "app/pane/gtk/pane_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/find/find_state.h"
#include "app/documents/document_record.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/view/basic_view.h"

#include <functional>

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

}  // namespace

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
}

}  // namespace ov::gtk
