#include "app/shell/gtk/error_bell.h"

#include <atomic>
#include <cstdio>

namespace ov::gtk {

namespace {

std::atomic<bool> g_trace {false};

}  // namespace

bool OVBellRingsOnWidget(GtkWidget* widget)
{
    return widget && gtk_widget_get_native(widget);
}

void OVErrorBell(GtkWidget* widget)
{
    // The toolkit rings only for a widget in a window: a page behind the current one, whose
    // content is out of the window, rings the display's bell.
    if (OVBellRingsOnWidget(widget))
        gtk_widget_error_bell(widget);
    else if (GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default())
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

bool OVTraceOn()
{
    return g_trace;
}

void OVSetBellTrace(bool trace)
{
    g_trace = trace;
}

}  // namespace ov::gtk
