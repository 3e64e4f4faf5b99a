#pragma once
// Placing a window at a frame: GTK 4 sets only sizes, so the position goes to the X server
// directly; on other window systems (Wayland) only the size is applied.

#include "app/shell/url_channel/command_line_options.h"

#include <gtk/gtk.h>

#include <cstdint>

namespace ov::gtk {

/// The first monitor's frame in the window system's coordinates; empty when there is none.
COVRect OVFirstMonitorFrame();
/// The visible frame (the work area, less panels and docks, where the window system tells
/// it) of the monitor that shows window, else of the first monitor; empty when there is none.
COVRect OVVisibleFrameOf(GtkWindow* window);
/// The frame of window's content in the window system's coordinates, in logical pixels: on
/// X11 once it is realized; empty elsewhere (the position is the window manager's).
COVRect OVWindowFrame(GtkWindow* window);
/// Moves window's top left to (x, y) in logical pixels, keeping its size: X11 only (false
/// elsewhere, or before it is realized).
bool OVMoveWindow(GtkWindow* window, double x, double y);
/// The pointer's place on the screen in the window system's coordinates, in logical pixels
/// (X11 only: false elsewhere, or before window is realized).
bool OVPointerOnScreen(GtkWindow* window, double& x, double& y);
/// Gives window the size of frame and, on X11, moves it to frame's origin (a maximized window
/// is restored first). The frame is in the toolkit's logical pixels; the X server gets device
/// pixels. False when the position could not be applied (not X11, or the window is not
/// realized yet). The one place that positions windows.
bool OVPlaceWindow(GtkWindow* window, const COVRect& frame);

/// A window about to hide that holds the keys gives them to the window it is transient for
/// (the first shown one up the chain of parents, past parents hidden or being destroyed; a
/// window shown over nothing, or over windows all gone, to the editor's topmost shown document
/// window), or to the topmost window still shown over that one (by the X server's stacking
/// order, asked once per hand-over). Hidden with them, it would leave them to the X server's
/// root window where no window manager hands them on, and the toolkit would go on counting it
/// active while hidden (the pointer over it): shown again, it then never became active. Without
/// a window manager, and only when the toolkit's own request was refused, the keys go over at
/// the X server's own time: that moves the server's last focus change past the last input this process saw,
/// so a window presented later with no new input (a request from a second instance or an MCP
/// client) is refused the keys until the next key or button press. A target given (shown, not
/// window itself) takes the keys instead of the parent: the window the editor made current
/// last, which may have been shown in the same turn (results opened in a window of their own).
void OVGiveKeysToParent(GtkWindow* window, GtkWindow* target = nullptr);
/// Hides window, giving the keys to target or its parent first (OVGiveKeysToParent).
void OVHideGivingKeysToParent(GtkWindow* window, GtkWindow* target = nullptr);
/// Keeps (weakly) the window window was shown over when it stops being transient for it (a
/// modal dialog that ended): a window still shown over window, hiding with the keys, hands
/// them on past it to parent.
void OVRememberShownOver(GtkWindow* window, GtkWindow* parent);
/// How many times the hand-over asked the X server for its stacking order (tests).
uint64_t OVStackingQueriesForTests();
/// Destroys window, giving the keys to target or its parent first (OVGiveKeysToParent): the
/// road of every alert and dialog destroyed from its answer.
void OVDestroyGivingKeysToParent(GtkWindow* window, GtkWindow* target = nullptr);
/// From the first call on, every window that unrealizes first takes off its surface each
/// handler connected there for it. The toolkit leaves its own size handler on the surface,
/// which outlives the window (destroyed, held by the display until the X server confirms the
/// end), so that an X event still queued for it reached the freed window: a dialog ended with
/// the window it was shown over.
void OVDropSurfaceHandlersWhenWindowsUnrealize();

}  // namespace ov::gtk
