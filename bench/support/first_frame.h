#pragma once
// Waiting for a window's first painted frame: the end of what opening a window costs.

#include <gtk/gtk.h>

#include <algorithm>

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

/// Queues a redraw of widget, then runs the main loop until window's frame clock has painted:
/// the milliseconds the frame itself took (from its before-paint to its after-paint: update,
/// layout and paint, without the wait for the clock's tick); endSeconds receives the
/// CLOCK_MONOTONIC seconds of its after-paint.
inline double RedrawnFrameOwnMs(GtkWindow* window, GtkWidget* widget, double& endSeconds)
{
    struct CFrame {
        gint64 begin = 0, end = 0;
    } frame;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    const gulong before = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                               static_cast<CFrame*>(data)->begin = g_get_monotonic_time();
                                           }),
                                           &frame);
    const gulong after = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                              static_cast<CFrame*>(data)->end = g_get_monotonic_time();
                                          }),
                                          &frame);
    gtk_widget_queue_draw(widget);
    while (frame.end == 0)
        g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, before);
    g_signal_handler_disconnect(clock, after);
    endSeconds = double(frame.end) / 1e6;
    return double(frame.end - std::min(frame.begin, frame.end)) / 1000;
}

}  // namespace ov::bench
