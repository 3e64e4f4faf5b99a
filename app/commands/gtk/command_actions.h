#pragma once
// The registry's commands as GTK actions: one GSimpleAction "app.<action>" per action name of
// the registry (the name without its colon), taking the tag as an int64 parameter and
// activating through the command hook with the command's ID; stateful where the action has a
// check mark. Actions whose owners have not come yet are there and always disabled, so keys
// and later menus find them. Enabled and check states are recomputed once at idle after any
// change that can alter them (focus, documents, edits, modal windows); while a modal window
// is up every action is disabled.

#include "app/commands/command_registry.h"
#include "app/commands/window_layout.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::gtk {

/// What the validation of an action answers.
struct COVCommandState {
    bool enabled = false;
    std::optional<bool> checked;  ///< set for actions with a check mark
};

/// An action's owner: what it does with the sender's tag and object, and its validation
/// (null validation: always enabled).
struct COVCommandPerformer {
    std::function<void(int64_t tag, const COVCommandObject& object)> perform;
    std::function<COVCommandState(int64_t tag)> validate;
    bool checkable = false;
};

/// The GAction name of an action name ("saveDocument:" -> "saveDocument").
std::string OVActionNameOf(std::string_view action);

/// Registers the command table (once) and makes the actions in app; the application's own
/// performers are installed.
void OVInstallCommandActions(GtkApplication* app);
/// Sets (replaces) the performer of an action name; its action is enabled by its validation.
void OVSetCommandPerformer(std::string_view action, COVCommandPerformer performer);
/// Marks the states stale; they are recomputed once at idle.
void OVInvalidateCommandStates();
/// Recomputes every action's state now (what the idle does).
void OVUpdateCommandStates();
/// Runs a command by its ID as a key or a menu would: its registry entry's action with the
/// entry's tag, when the action is enabled. False when it has no entry or is disabled.
bool OVRunCommand(GtkApplication* app, std::string_view id);
/// Arranges the visible document windows (one per tab group) on the first monitor by kind
/// (0 cascade, 1 tile horizontally, 2 tile vertically): GTK 4 applies the sizes; positions
/// are left to the window system. The frames, front window first; none (and a beep) without
/// windows.
std::vector<COVFrame> OVArrangeDocumentWindows(GtkApplication* app, int64_t kind);
/// Whether the command's action is enabled now (after a pending revalidation).
bool OVCommandEnabled(GtkApplication* app, std::string_view id);

}  // namespace ov::gtk
