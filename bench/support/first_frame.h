#pragma once
// Waiting for a window's first painted frame: the end of what opening a window costs.

#include <gtk/gtk.h>

namespace ov::bench {

/// Runs the main loop until window is mapped and its frame clock has painted once more.
inline void WaitForPaintedFrame(GtkWindow* window)
{
    bool painted = false;
    while (!gtk_widget_get_mapped(GTK_WIDGET(window)))
        g_main_context_iteration(nullptr, TRUE);
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window)), "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                         g_signal_handlers_disconnect_by_data(clock, data);
                         *static_cast<bool*>(data) = true;
                     }),
                     &painted);
    while (!painted)
        g_main_context_iteration(nullptr, TRUE);
}

/// Queues a redraw of widget, then runs the main loop until window's frame clock has painted:
/// the end of work whose result a frame shows.
inline void WaitForRedrawnFrame(GtkWindow* window, GtkWidget* widget)
{
    bool painted = false;
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window)), "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
                         g_signal_handlers_disconnect_by_data(clock, data);
                         *static_cast<bool*>(data) = true;
                     }),
                     &painted);
    gtk_widget_queue_draw(widget);
    while (!painted)
        g_main_context_iteration(nullptr, TRUE);
}

}  // namespace ov::bench
