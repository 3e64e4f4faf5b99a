#pragma once
// The error bell of every refusal (a disabled command, an edit that cannot be made): one
// road, so a test run can count the rings ("-OVLaunchTrace 1" writes "bell" on standard
// output for each), and the trace lines of the alerts the user is shown.

#include <gtk/gtk.h>

#include <string>

namespace ov::gtk {

/// Rings the display's bell for widget (the front window's when null).
void OVErrorBell(GtkWidget* widget);
/// Whether OVErrorBell(widget) rings through the widget's window (else through the display's
/// bell: a widget outside every window, such as a pane of a page behind the current one).
bool OVBellRingsOnWidget(GtkWidget* widget);
/// Whether each ring is also written as a line "bell" on standard output, and each alert as
/// its trace line.
void OVSetBellTrace(bool trace);
/// Writes line on standard output while the trace is on.
void OVTraceLine(const std::string& line);
/// Whether the launch trace is on (the trace OVSetBellTrace sets: rings and alerts written as
/// lines on standard output).
bool OVTraceOn();

}  // namespace ov::gtk
