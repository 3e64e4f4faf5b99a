#include "app/shell/gtk/error_bell.h"

#include <atomic>
#include <cstdio>

namespace ov::gtk {

namespace {

std::atomic<bool> g_trace {false};

}  // namespace

void OVErrorBell(GtkWidget* widget)
{
    if (widget)
        gtk_widget_error_bell(widget);
    else if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_beep(display);
    OVTraceLine("bell");
}

void OVTraceLine(const std::string& line)
{
    if (g_trace) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
}

void OVSetBellTrace(bool trace)
{
    g_trace = trace;
}

}  // namespace ov::gtk
