// Use Selection for Find takes the selection (else the word at the caret) as the shared find
// string; with nothing to take it beeps.

#include "app/find/gtk/find_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/pane_commands.h"

namespace ov::gtk {

namespace {

/// Policy of the initial find text: the selection, else the word at the caret.
constexpr int64_t SelectionOrWord = 3;

}  // namespace

void OVInstallFindCommands()
{
    COVCommandPerformer performer;
    performer.perform = [](int64_t, const COVCommandObject&) {
        COVPane* pane = OVCommandPane();
        const uint64_t id = OVCurrentDocumentId();
        if (!pane || !id)
            return;
        const auto text = [id](int64_t policy) { return OVTextForFindInit(id, policy); };
        if (text(SelectionOrWord).empty()) {
            pane->Beep();
            return;
        }
        OVTakeFindBarInitialText(text, SelectionOrWord);
    };
    performer.validate = [](int64_t) {
        COVCommandState state;
        state.enabled = OVCommandPane() != nullptr;
        return state;
    };
    OVSetCommandPerformer("useSelectionForFind:", std::move(performer));
}

}  // namespace ov::gtk
