#pragma once
// The input event the toolkit is dispatching now: a menu item's action runs inside the
// dispatch of the event that chose it (a button's release or a key's press), but GTK 4 hands
// the action neither that event nor its modifiers. An emission hook on every surface's
// "event" signal notes each key, button and touch event as its dispatch begins with the main
// loop's source dispatching it; the note holds only while that source is still dispatching,
// and is dropped once the main loop is back (a high-priority idle), so an action run later,
// from a timer or from code outside any dispatch, finds no event.

#include <gdk/gdk.h>

namespace ov::gtk {

/// What kind of input event is being dispatched.
enum class EOVInputKind {
    None,     ///< no key, button or touch event is being dispatched
    Key,      ///< a key press or release
    Pointer,  ///< a button press or release, a touch
};

struct COVInputEvent {
    EOVInputKind kind = EOVInputKind::None;
    /// The modifier keys and buttons the event reports as held.
    GdkModifierType modifiers = GdkModifierType(0);
};

/// Starts noting the input events of every surface (once per process; later calls do
/// nothing). Call on the main thread after gtk_init.
void OVWatchInputEvents();

/// The key, button or touch event whose dispatch is running now (kind None when none is).
COVInputEvent OVCurrentInputEvent();

/// Whether a menu item activated now was chosen with Shift held: by the event that chose it
/// (a key event never counts: Shift+Enter in a menu is no Shift+click), or, when no input
/// event is being dispatched, by the keyboard's state now.
bool OVMenuChoiceWithShift();

}  // namespace ov::gtk
