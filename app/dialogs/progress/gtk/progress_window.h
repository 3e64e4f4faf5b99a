#pragma once
// The progress window of long core operations: CProgressWindow, the one IProgressWindow of the
// process behind every CProgressDlg. An operation on the main thread that reports more than
// 500 ms after its start shows a panel from "IDD_SEARCHING" over the main window (the action,
// the message line, a bar and the percentage, Cancel and the two discard-undo boxes); the
// rules are COVProgressModel's (progress_model.h).
//
// While a report pumps the main loop, the operation guard (OVCoreOperationRunning) is up and a
// capture handler on every toplevel window takes the input: a press on a visible, enabled
// button of the panel and Escape or Control+period act (Space, Return or Enter press the
// panel's focused button); the other keys are kept, in one queue in the order they came, for
// the widget that had the keys and typed there once no operation runs, before any later key
// or click. A key the widget does not take (a command, a dead key) ends what is kept for it,
// and the status bar names that key. Everything else is dropped. The pump only dispatches
// what is ready and never waits; work that reads documents waits for the end of the operation
// (OVRunWhenIdleOfOperations), which holds it back from its first report until the loop that
// called it turns again. A question the operation asks in between (an alert's loop, modal)
// takes its own input.
//
// Reports from other threads touch no widget: they answer by the cancelled flag, and a
// document that reads in the background keeps its page's reading row (the document window's
// progress area), which they still feed.

#include "app/commands/keys/key_strings.h"
#include "core/runtime/host/progress_hooks.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ov::gtk {

/// Makes the one CProgressWindow the core's progress window (CProgressDlg::s_pWindow), with
/// background as the area that shows operations of other threads (null: none). Calling it
/// again only changes that area. The calling thread is the main thread.
void OVInstallProgressWindow(IProgressWindow* background = nullptr);
/// The progress panel while one is shown, else null.
GtkWindow* OVProgressPanel();
/// The shown bar's fraction, 0 when none is shown.
double OVProgressBarFraction();
/// Test seam: the progress window opens ms milliseconds into an operation from now on (0: at
/// its first report), as "-OVProgressDelay" sets it at the start.
void OVSetProgressShowDelayForTest(int64_t ms);

/// The event pump of a report: with the operation guard up, dispatches what the main loop has
/// ready (input goes to the capture handlers) without waiting.
void OVPumpOperationEvents();

/// A key held for a widget while an operation ran: text it types (utf8), or a key of the
/// widget's key road (key: Return, Tab, BackSpace, a move). Held keys skip the input method.
struct COVHeldInput {
    std::string utf8;
    std::optional<OVKeyString> key;
};
/// What a typer did with a held key: typed it, or not now (its pane is frozen: the key and
/// those after it wait for OVTypeHeldInput).
enum class OVHeldTyped : uint8_t { Typed, Later };
/// The typer of widgets that are no editable text (the editor's text view): `takes` says
/// whether the widget takes the key (false for other widgets), `type` types it. An editable
/// takes text at its cursor without one, and no other key.
struct COVHeldInputTyper {
    bool (*takes)(GtkWidget* widget, const COVHeldInput& input) = nullptr;
    OVHeldTyped (*type)(GtkWidget* widget, const COVHeldInput& input) = nullptr;
};
void OVSetHeldInputTyper(COVHeldInputTyper typer);
/// Types the keys still held once no operation runs (a pane's thaw calls it).
void OVTypeHeldInput();

/// OvProgressBar: the bar of the panel, a 6-point rounded track and its fill.
GtkWidget* OVNewProgressBar();
void OVSetProgressBarFraction(GtkWidget* bar, double fraction);
/// Draws the bar of width × height at fraction (shared by the widget and offscreen tests).
void OVDrawProgressBar(GtkSnapshot* snapshot, double width, double height, double fraction, const GdkRGBA& track,
                       const GdkRGBA& fill);

/// OVProgressTarget: the action of every control of the panel; acts only while an object is
/// shown.
struct OVProgressTarget {
    static void ControlClicked(std::string_view id);
};

}  // namespace ov::gtk
