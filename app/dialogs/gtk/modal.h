#pragma once
// Dialogs as modal windows over a parent: shown at once, the outcome reported later through a
// completion, so no nested main loop is needed (the modal state is GTK's own: transient for the
// parent and modal). The list of such windows answers whether a modal dialog is up. Closing a
// parent ends every dialog above it as Cancel, innermost first; closing a dialog with a dialog
// above it ends the inner one first.
//
// GTK 4 cannot position windows: on X11 a dialog is placed over its parent through the X
// server (OVModalFrameOver, kept within the parent's monitor); elsewhere the window manager
// places it over the parent it is transient for. Window levels have no GTK 4 counterpart: a
// dialog stays above its parent by being transient for it. While a macro runs, or with "OVMacro" or "OVScreenshot" given at
// launch, a dialog is shown and listed but not modal.

#include <gtk/gtk.h>

#include <functional>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_MODAL_WINDOW (ov_modal_window_get_type())
G_DECLARE_FINAL_TYPE(OvModalWindow, ov_modal_window, OV, MODAL_WINDOW, GtkWindow)
G_END_DECLS

namespace ov::gtk {

/// OvModalWindow: a window shown with OVShowWindowModal (the About window) whose title bar's
/// close goes to OVModalCloseTarget while it is listed, and hides it otherwise.
OvModalWindow* OVNewModalWindow();

/// OVShowWindowModal: shows window modally over parent (none: over nothing); a window already
/// listed is only presented. cancel ends the dialog as Cancel (its completion runs): the close
/// button calls it when the dialog has no enabled, visible Escape button... and closing the
/// parent calls it.
void OVShowWindowModal(GtkWindow* window, GtkWindow* parent, std::function<void()> cancel = nullptr);
/// OVCloseWindowModal: hides the colour and font panels shown over it, ends the dialogs above
/// it as Cancel (innermost first), and hides the window; it leaves the list.
void OVCloseWindowModal(GtkWindow* window);
/// OVModalParentWindow: the active window, else the newest listed dialog; may be null.
GtkWindow* OVModalParentWindow();
/// OVModalDialogWindows / OVModalDialogShown.
std::vector<GtkWindow*> OVModalDialogWindows();
bool OVModalDialogShown();
/// OVSetModalLoopInTests: kept for the callers of the other platform; no loop runs here.
void OVSetModalLoopInTests(bool allowed);
/// The frame a dialog of size width × height takes over a parent frame: centred, its top below
/// the parent's by half the height difference but by at most 60 points.
void OVModalFrameOver(double parentX, double parentY, double parentWidth, double parentHeight, double width, double height,
                      double& x, double& y);
/// Places window, once it has its first size, over parent by OVModalFrameOver (without a parent: centred
/// on its monitor), kept within the work area of the parent's monitor. X11 only: elsewhere the
/// window manager places it.
void OVPlaceWhenMapped(GtkWindow* window, GtkWindow* parent);
/// The name of the application's signal sent when a listed dialog closed (the window is its
/// argument): "ov-modal-dialog-did-close".
const char* OVModalDialogDidCloseSignal();

/// OVModalLoop: no nested main loop runs here (the outcome of a dialog arrives through its
/// completion, so nothing waits for it); Run and Stop keep the running list, the modal
/// dialogs shown while modal loops are on (no macro running, neither "OVMacro" nor
/// "OVScreenshot" given): a window runs from its showing until it closes.
class OVModalLoop {
public:
    static void Run(GtkWindow* window);
    static void Stop(GtkWindow* window);
    static std::vector<GtkWindow*> Running();
};

/// OVModalCloseTarget::CloseDialog: the title bar's close: clicks the enabled, visible Escape
/// button of the window's content, else ends the dialog as Cancel.
class OVModalCloseTarget {
public:
    static void CloseDialog(GtkWindow* window);
};

}  // namespace ov::gtk
