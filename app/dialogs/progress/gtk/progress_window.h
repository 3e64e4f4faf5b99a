#pragma once
// The progress window of long core operations: CProgressWindow, the one IProgressWindow of the
// process behind every CProgressDlg. An operation on the main thread that reports more than
// 500 ms after its start shows a panel from "IDD_SEARCHING" over the main window (the action,
// the message line, a bar and the percentage, Cancel and the two discard-undo boxes); the
// rules are COVProgressModel's (progress_model.h).
//
// While a report pumps the main loop, the operation guard (OVCoreOperationRunning) is up and a
// capture handler on every toplevel window takes the input: a press on a visible, enabled
// button of the panel and Escape or Control+period act; a key that types a character is kept
// and typed into the widget that had the keys once no operation runs; everything else is
// dropped. The pump only dispatches what is ready and never waits; work that reads documents
// waits for the end of the operation (OVRunWhenIdleOfOperations), which holds it back from its
// first report until the loop that called it turns again. A question the operation asks in
// between (an alert's loop, modal) takes its own input.
//
// Reports from other threads touch no widget: they answer by the cancelled flag, and a
// document that reads in the background keeps its page's reading row (the document window's
// progress area), which they still feed.

#include "core/runtime/host/progress_hooks.h"

#include <gtk/gtk.h>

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

/// Types text kept for a widget while an operation ran (the keys a capture took that type
/// characters); true when it took the text. Widgets that are no editable text set one (the
/// editor's text view); an editable takes the text at its cursor without one.
using OVHeldTextTyper = bool (*)(GtkWidget* widget, const char* utf8);
void OVSetHeldTextTyper(OVHeldTextTyper typer);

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
