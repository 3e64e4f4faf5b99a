// Use Selection for Find takes the selection (else the word at the caret) as the shared find
// string; Find Next and Find Previous find it with the shared flags in the responder pane. A
// failed find beeps and says why in the window's status line.

#include "app/find/gtk/find_commands.h"

#include "app/commands/gtk/command_actions.h"
#include "app/find/find_errors.h"
#include "app/find/find_init.h"
#include "app/find/find_state.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

namespace ov::gtk {

namespace {

/// Policy of the initial find text: the selection, else the word at the caret.
constexpr int64_t SelectionOrWord = 3;

/// The text the pane offers for a policy: bit 0 the selection, bit 1 the word at the caret.
std::u16string TextForFindInit(COVPane& pane, int64_t policy)
{
    if (policy & 1) {
        if (std::optional<std::u16string> selected = OVSelectedTextLimit(pane.editor, int64_t(OVMaxFindTextUnits) + 1))
            if (!selected->empty())
                return *selected;
    }
    if (policy & 2) {
        if (std::optional<std::u16string> word = OVWordAtCaretForFind(pane.editor))
            return *word;
    }
    return {};
}

void FindAgain(bool forward)
{
    COVPane* pane = OVCommandPane();
    if (!pane)
        return;
    const std::u16string text = OVFindBar::FindString();
    if (text.empty()) {
        pane->Beep();
        return;
    }
    uint64_t flags = OVFindBar::FindFlags() & ~ovFindReplaceSelOnly;
    flags = forward ? flags | ovFindNext : flags & ~ovFindNext;
    const int32_t status = OVFindString(pane->editor, text, flags);
    if (status == 0) {
        OVFindBar::AddRecentFindString(text);
        return;
    }
    if (status == 1)
        pane->Beep();  // negative statuses were told by the pane already
    const std::string message = OVFindErrorText(status);
    if (status == 1 && !message.empty())
        g_signal_emit_by_name(pane->editor, "status-message", message.c_str());
}

COVCommandPerformer Performer(std::function<void()> run)
{
    COVCommandPerformer performer;
    performer.perform = [run = std::move(run)](int64_t, const COVCommandObject&) { run(); };
    performer.validate = [](int64_t) {
        COVCommandState state;
        state.enabled = OVCommandPane() != nullptr;
        return state;
    };
    return performer;
}

}  // namespace

void OVInstallFindCommands()
{
    OVSetCommandPerformer("useSelectionForFind:", Performer([] {
                              COVPane* pane = OVCommandPane();
                              if (!pane)
                                  return;
                              const std::u16string before = OVFindBar::FindString();
                              OVTakeFindBarInitialText(
                                  [pane](int64_t policy) { return TextForFindInit(*pane, policy); }, SelectionOrWord);
                              if (OVFindBar::FindString() == before && TextForFindInit(*pane, SelectionOrWord).empty())
                                  pane->Beep();
                          }));
    OVSetCommandPerformer("findNext:", Performer([] { FindAgain(true); }));
    OVSetCommandPerformer("findPrevious:", Performer([] { FindAgain(false); }));
}

}  // namespace ov::gtk
