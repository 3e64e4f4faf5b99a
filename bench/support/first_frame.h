#pragma once
// Waiting for a window's first painted frame: the end of what opening a window costs.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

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


/// The moments (g_get_monotonic_time, microseconds) of one frame's phases, each taken after
/// the toolkit's own handler of that phase (connected first, when the window was realized):
/// before-paint, the end of the layout phase (0 when the frame had no layout to do), the end
/// of the paint phase (snapshot and render) and after-paint.
struct CFramePhases {
    gint64 before = 0, layout = 0, paint = 0, after = 0;
    /// Microseconds the main loop spent dispatching sources ahead of the frame's own
    /// dispatch, without its waits (on X11 the toolkit's size computation for the whole
    /// window: an idle above the frame's priority that any new layout request queues).
    gint64 leadIn = 0;
    /// Milliseconds of the layout phase, of the paint phase, and from the paint's end to
    /// after-paint.
    double LayoutMs() const { return layout ? double(layout - before) / 1000 : 0.0; }
    double PaintMs() const { return double(paint - (layout ? layout : before)) / 1000; }
    double AfterPaintMs() const { return double(after - paint) / 1000; }
    /// From before-paint to after-paint: the frame's own work (as RedrawnFrameOwnMs).
    double OwnMs() const { return double(after - std::min(before, after)) / 1000; }
    /// Milliseconds of work dispatched ahead of the frame.
    double LeadInMs() const { return double(leadIn) / 1000; }
};

/// One iteration of the default main loop as g_main_context_iteration(nullptr, TRUE) runs
/// it; returns the microseconds spent dispatching (the poll's wait left out).
inline gint64 TimedMainIteration()
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) {
        g_main_context_iteration(context, TRUE);  // another thread owns the loop: not timed
        return 0;
    }
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), gint(fds.size()))) > gint(fds.size()))
        fds.resize(size_t(count));
    g_main_context_get_poll_func(context)(fds.data(), guint(count), timeout);
    gint64 spent = 0;
    if (g_main_context_check(context, priority, fds.data(), count)) {
        const gint64 begin = g_get_monotonic_time();
        g_main_context_dispatch(context);
        spent = g_get_monotonic_time() - begin;
    }
    g_main_context_release(context);
    return spent;
}

/// Queues a redraw of widget, then runs the main loop until window's frame clock has painted:
/// the moments of that frame's phases.
inline CFramePhases RedrawnFramePhases(GtkWindow* window, GtkWidget* widget)
{
    CFramePhases phases;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    using Stamp = void (*)(GdkFrameClock*, gpointer);
    const std::pair<const char*, Stamp> slots[] = {
        {"before-paint", +[](GdkFrameClock*, gpointer d) { static_cast<CFramePhases*>(d)->before = g_get_monotonic_time(); }},
        {"layout", +[](GdkFrameClock*, gpointer d) { static_cast<CFramePhases*>(d)->layout = g_get_monotonic_time(); }},
        {"paint", +[](GdkFrameClock*, gpointer d) { static_cast<CFramePhases*>(d)->paint = g_get_monotonic_time(); }},
        {"after-paint", +[](GdkFrameClock*, gpointer d) { static_cast<CFramePhases*>(d)->after = g_get_monotonic_time(); }},
    };
    gulong ids[std::size(slots)] = {};
    for (size_t i = 0; i < std::size(slots); ++i)
        ids[i] = g_signal_connect(clock, slots[i].first, G_CALLBACK(slots[i].second), &phases);
    gtk_widget_queue_draw(widget);
    while (phases.after == 0) {
        const gint64 spent = TimedMainIteration();
        if (phases.before == 0)
            phases.leadIn += spent;
    }
    for (const gulong id : ids)
        g_signal_handler_disconnect(clock, id);
    return phases;
}

/// Render nodes of a drawing, all of them and the text ones.
struct CNodeCount {
    int64_t all = 0, text = 0;
};

inline void CountNodes(GskRenderNode* node, CNodeCount& count)
{
    if (!node)
        return;
    ++count.all;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_TEXT_NODE: ++count.text; break;
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            CountNodes(gsk_container_node_get_child(node, i), count);
        break;
    case GSK_TRANSFORM_NODE: CountNodes(gsk_transform_node_get_child(node), count); break;
    case GSK_OPACITY_NODE: CountNodes(gsk_opacity_node_get_child(node), count); break;
    case GSK_CLIP_NODE: CountNodes(gsk_clip_node_get_child(node), count); break;
    case GSK_ROUNDED_CLIP_NODE: CountNodes(gsk_rounded_clip_node_get_child(node), count); break;
    case GSK_COLOR_MATRIX_NODE: CountNodes(gsk_color_matrix_node_get_child(node), count); break;
    case GSK_SHADOW_NODE: CountNodes(gsk_shadow_node_get_child(node), count); break;
    case GSK_DEBUG_NODE: CountNodes(gsk_debug_node_get_child(node), count); break;
    case GSK_REPEAT_NODE: CountNodes(gsk_repeat_node_get_child(node), count); break;
    case GSK_BLEND_NODE:
        CountNodes(gsk_blend_node_get_bottom_child(node), count);
        CountNodes(gsk_blend_node_get_top_child(node), count);
        break;
    case GSK_CROSS_FADE_NODE:
        CountNodes(gsk_cross_fade_node_get_start_child(node), count);
        CountNodes(gsk_cross_fade_node_get_end_child(node), count);
        break;
    default: break;
    }
}

/// The render nodes of what widget draws now (a fresh snapshot of it and its children).
inline CNodeCount WidgetNodes(GtkWidget* widget)
{
    CNodeCount count;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    CountNodes(node, count);
    if (node)
        gsk_render_node_unref(node);
    g_object_unref(paintable);
    return count;
}

}  // namespace ov::bench
