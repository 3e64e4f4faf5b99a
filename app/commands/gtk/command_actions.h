#pragma once
// The registry's commands as GTK actions: one GSimpleAction "app.<action>" per action name of
// the registry (the name without its colon), taking the tag as an int64 parameter and
// activating through the command hook with the command's ID. Actions whose owners have not
// come yet are there and always disabled, so keys and later menus find them. Enabled and
// check states come from the validation rules (command_validation.h) over a snapshot taken
// once at idle after any change that can alter them (focus, documents, edits, modal windows).
// An action with a check mark whose items and rows all have tag 0 (a toggle) takes no
// parameter and has a boolean state, which menus show as a check mark; a family with check
// marks keeps the int64 parameter and its state is the tag of the item that carries the mark
// (menus show the item whose target equals it as the chosen one), or OVNoCheckedTag. An
// action has one enabled state for all its tags: it is enabled when the item of any of its
// tags is; activating it checks the tag given.

#include "app/commands/command_registry.h"
#include "app/commands/command_validation.h"
#include "app/commands/window_layout.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _OvEditorView OvEditorView;

namespace ov::gtk {

/// The state of a checked action none of whose items carries the mark.
inline constexpr int64_t OVNoCheckedTag = INT64_MIN;

/// An action's owner: what it does with the sender's tag and object, and a validation of its
/// own (null: the validation rules of command_validation.h). checkable gives a check mark to
/// an action the rules do not know.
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
/// Replaces the tags the items of a family give action (a list filled at run time: the
/// configurations); set before its checkable owner, they make it a family. States are
/// recomputed at idle.
void OVSetCommandTags(std::string_view action, const std::vector<int64_t>& tags);
/// Gives each of the tags of a checkable action an action of its own without a parameter
/// and with a boolean state, named by OVPerTagActionName, so that menus show its items' check
/// marks independently of each other (bands shown, option bits); menu items of those tags use
/// it. The tags become the action's tags too.
void OVSetCommandChecksPerTag(std::string_view action, const std::vector<int64_t>& tags);
/// The name of the action of one tag: the action's name, "-" and the tag ("m" and its digits
/// for a negative tag).
std::string OVPerTagActionName(std::string_view action, int64_t tag);
/// Whether the tag of action has an action of its own.
bool OVHasPerTagAction(std::string_view action, int64_t tag);
/// Marks the states stale; they are recomputed once at idle.
void OVInvalidateCommandStates();
/// Recomputes every action's state now (what the idle does).
void OVUpdateCommandStates();
/// Runs a command by its ID as a key or a menu would: its registry entry's action with the
/// entry's tag, when the action is enabled. False when it has no entry or is disabled.
bool OVRunCommand(GtkApplication* app, std::string_view id);
/// Arranges the document windows on screen and not minimized (one per tab group, front to
/// back) in the visible frame of the active window's monitor by kind (0 cascade, 1 tile
/// horizontally, 2 tile vertically). The frames go through OVPlaceWindow in whole pixels:
/// whole frames on X11, sizes only elsewhere (Wayland). The frames in the window system's
/// form (origin at the top left), front window first; none (and a beep) without windows.
std::vector<COVFrame> OVArrangeDocumentWindows(GtkApplication* app, int64_t kind);
/// New group (`newGroup:`): the selected tab of the window commands act on (a tab's window for
/// a command run on that tab, else the active window) goes into a window of its own when the
/// window has others; tag 4 minimizes it; tags 3 (side by side) and 2 (stacked) give every
/// group (window) its share of the visible frame of that window's monitor, 1 cascades
/// the groups from its top-left corner keeping their sizes, 0 leaves them. Frames are placed
/// as the arrangement's are. The groups' frames in creation order, in the window system's
/// form (for tag 0, the sizes only); none (and a beep) without a document window.
std::vector<COVFrame> OVNewGroup(int64_t tag);
/// Moves the selected tab of the window commands act on to the next group (window, in creation order) for
/// a positive tag, the previous for a negative one, wrapping (`moveToGroup:`); false (and a
/// beep) with fewer than two groups.
bool OVMoveToGroup(int64_t tag);
/// Runs a menu item's action with its tag and object when its validation enables it (also a
/// hidden item), as sent by the item: it becomes the last command. command is its ID (may be
/// empty). False when it has no performer or is disabled.
bool OVRunMenuItem(const COVMenuItem& item, std::string_view command);
/// While a command runs: whether it is meant for every document of the tab group (the
/// window): its menu item was clicked with Shift held (not chosen with a key, Shift+Enter in an
/// open menu included; not run by a key or from another process). For a menu item the
/// keyboard is asked at the command's first call (a round trip to the display server, which a
/// command that never asks does not make) and that answer holds for the rest of the command.
/// A command asks before it runs the main loop (a dialog, a wait): by then the user may have
/// let go of Shift.
bool OVCommandIsForGroup();
/// Whether an owner performs the action (it has a target).
bool OVCommandHasPerformer(std::string_view action);
/// The state of the action's item with tag from facts, as its menu item shows it.
COVCommandState OVCommandStateOf(std::string_view action, int64_t tag, const COVValidationFacts& facts);
/// Calls listener after every recomputation of the states (the toolbar areas validate their
/// buttons then); answers its token.
uint64_t OVAddCommandStatesListener(std::function<void()> listener);
void OVRemoveCommandStatesListener(uint64_t token);
/// Whether a modal window is on screen (a dialog of the application among them).
bool OVModalWindowShown();
/// Set while the application emits an activation that came from another process (D-Bus):
/// its sender is no menu item.
void OVSetRemoteActivation(bool remote);
/// Whether the command's action is enabled now (after a pending revalidation).
bool OVCommandEnabled(GtkApplication* app, std::string_view id);
/// The state the validation rules read, taken now from the windows, documents and settings.
COVValidationFacts OVCurrentValidationFacts();
/// While one lives, the document commands act on its document and that document's window,
/// whichever window is active: a command run on a tab (a click, the tab menu) acts on the
/// tab's window even before the window manager has made it the active one. The one made last
/// of those living wins; targets may end in any order, and once none lives the commands act
/// on the active window again. The command states are worked out again when one comes and
/// goes.
class COVCommandTarget {
public:
    explicit COVCommandTarget(uint64_t id);
    ~COVCommandTarget();
    COVCommandTarget(const COVCommandTarget&) = delete;
    COVCommandTarget& operator=(const COVCommandTarget&) = delete;
    /// The document of the living target that is still open; 0 for none.
    static uint64_t Document();

private:
    uint64_t m_nId;
};
/// The front document window: the window of a living `COVCommandTarget`, else the active
/// window when it shows documents, else the most recently focused document window; null for
/// none.
GtkWindow* OVFrontDocumentWindow();
/// The pane the edit commands go to: the one holding the focus of the active window, else
/// (nothing focused there) the current document's; null when a widget other than a pane has
/// the focus, or without an active window.
OvEditorView* OVResponderPane();
/// The current document: the living `COVCommandTarget`'s, else the selected one of the front
/// document window, else the document list's current one; 0 for none.
uint64_t OVCurrentDocumentId();
/// The pane the edit commands of the active window go to: the focused pane, else (nothing
/// focused) the current document's first pane; null when a widget other than a pane has the
/// focus or there is no window.
OvEditorView* OVResponderPane();
/// The widget other than a pane that holds the keys of the active window (outside its menus);
/// null when a pane or nothing holds them, or without an active window.
GtkWidget* OVResponderWidget();
/// Saves the host settings and tells every pane to reread the view settings
/// (`hostViewSettingsChanged`).
void OVHostViewSettingsChanged();

}  // namespace ov::gtk
