#include "app/shell/gtk/window_frame.h"

#include <algorithm>

#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

namespace ov::gtk {

COVRect OVFirstMonitorFrame()
{
    GdkDisplay* display = gdk_display_get_default();
    GListModel* monitors = display ? gdk_display_get_monitors(display) : nullptr;
    if (!monitors || g_list_model_get_n_items(monitors) == 0)
        return {};
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    return {double(area.x), double(area.y), double(area.width), double(area.height)};
}

COVRect OVVisibleFrameOf(GtkWindow* window)
{
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
    if (!display)
        return {};
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (monitor)
        g_object_ref(monitor);
    else if (GListModel* monitors = gdk_display_get_monitors(display); g_list_model_get_n_items(monitors) > 0)
        monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    if (!monitor)
        return {};
    GdkRectangle area {};
    if (GDK_IS_X11_MONITOR(monitor))
        gdk_x11_monitor_get_workarea(monitor, &area);
    else
        gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    return {double(area.x), double(area.y), double(area.width), double(area.height)};
}

COVRect OVWindowFrame(GtkWindow* window)
{
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : nullptr;
    if (!surface || !GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface))
        return {};
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window xid = gdk_x11_surface_get_xid(surface);
    if (!xid)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(xdisplay, xid, DefaultRootWindow(xdisplay), 0, 0, &x, &y, &child))
        return {};
    const int scale = std::max(gdk_surface_get_scale_factor(surface), 1);
    return {double(x / scale), double(y / scale), double(gdk_surface_get_width(surface)), double(gdk_surface_get_height(surface))};
}

bool OVMoveWindow(GtkWindow* window, double x, double y)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!surface || !GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface))
        return false;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window xid = gdk_x11_surface_get_xid(surface);
    if (!xid)
        return false;
    const int scale = std::max(gdk_surface_get_scale_factor(surface), 1);
    XMoveWindow(xdisplay, xid, int(x) * scale, int(y) * scale);
    XFlush(xdisplay);
    return true;
}

bool OVPlaceWindow(GtkWindow* window, const COVRect& frame)
{
    if (frame.Empty())
        return false;
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    gtk_window_set_default_size(window, int(frame.width), int(frame.height));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!surface || !GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface))
        return false;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window xid = gdk_x11_surface_get_xid(surface);
    if (!xid)
        return false;
    // The toolkit counts logical pixels, the X server device pixels.
    const int scale = std::max(gdk_surface_get_scale_factor(surface), 1);
    XMoveResizeWindow(xdisplay, xid, int(frame.x) * scale, int(frame.y) * scale, unsigned(frame.width) * unsigned(scale),
                      unsigned(frame.height) * unsigned(scale));
    XFlush(xdisplay);
    return true;
}

}  // namespace ov::gtk
