#include "app/shell/gtk/window_frame.h"

#include <algorithm>
#include <optional>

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

namespace {

/// A window's X11 side: the display, the window and the scale (device pixels per logical
/// pixel); nothing off X11 or before the window is realized.
struct CXWindow {
    Display* display = nullptr;
    Window xid = 0;
    int scale = 1;
    GdkSurface* surface = nullptr;
};

std::optional<CXWindow> XWindowOf(GtkWindow* window)
{
    GdkSurface* surface = window ? gtk_native_get_surface(GTK_NATIVE(window)) : nullptr;
    GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : nullptr;
    if (!surface || !GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    const Window xid = gdk_x11_surface_get_xid(surface);
    if (!xid)
        return std::nullopt;
    return CXWindow {gdk_x11_display_get_xdisplay(display), xid, std::max(gdk_surface_get_scale_factor(surface), 1), surface};
}

/// Whether window, shown, holds the keys: the toolkit counts it active, or (on X11) the X
/// server has given it the input focus (a window presented in this turn of the main loop,
/// before the toolkit read the server's events).
bool OVHoldsKeys(GtkWindow* window)
{
    if (!window || !gtk_widget_get_visible(GTK_WIDGET(window)))
        return false;
    if (gtk_window_is_active(window))
        return true;
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x11->display, &focus, &revert);
    return focus == x11->xid;
}

}  // namespace

COVRect OVWindowFrame(GtkWindow* window)
{
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return {};
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x11->display, x11->xid, DefaultRootWindow(x11->display), 0, 0, &x, &y, &child))
        return {};
    return {double(x / x11->scale), double(y / x11->scale), double(gdk_surface_get_width(x11->surface)),
            double(gdk_surface_get_height(x11->surface))};
}

bool OVMoveWindow(GtkWindow* window, double x, double y)
{
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return false;
    XMoveWindow(x11->display, x11->xid, int(x) * x11->scale, int(y) * x11->scale);
    XFlush(x11->display);
    return true;
}

bool OVPointerOnScreen(GtkWindow* window, double& x, double& y)
{
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(x11->display, x11->xid, &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = double(rootX / x11->scale);
    y = double(rootY / x11->scale);
    return true;
}

bool OVPlaceWindow(GtkWindow* window, const COVRect& frame)
{
    if (frame.Empty())
        return false;
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    gtk_window_set_default_size(window, int(frame.width), int(frame.height));
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return false;
    // The toolkit counts logical pixels, the X server device pixels.
    const int scale = x11->scale;
    XMoveResizeWindow(x11->display, x11->xid, int(frame.x) * scale, int(frame.y) * scale, unsigned(frame.width) * unsigned(scale),
                      unsigned(frame.height) * unsigned(scale));
    XFlush(x11->display);
    return true;
}

namespace {

/// A window that can take the keys: shown and not being destroyed (gtk_window_destroy hides a
/// window before it unrealizes it).
bool TakesKeys(GtkWindow* window)
{
    return window && gtk_widget_get_visible(GTK_WIDGET(window)) && !gtk_widget_in_destruction(GTK_WIDGET(window));
}

constexpr const char* FormerParentKey = "ov-keys-former-parent";

/// The window window is shown over, else the one it was shown over last (OVRememberShownOver).
GtkWindow* ShownOver(GtkWindow* window)
{
    if (GtkWindow* parent = gtk_window_get_transient_for(window))
        return parent;
    auto* former = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(window), FormerParentKey));
    GObject* parent = former ? G_OBJECT(g_weak_ref_get(former)) : nullptr;
    if (parent)
        g_object_unref(parent);  // alive while its window lives
    return parent ? GTK_WINDOW(parent) : nullptr;
}

/// Whether window is shown over parent: parent is up its chain of windows shown over
/// (hidden ones between count, a window over a hidden dialog still stands over the dialog's
/// parent), not passing through skip (the window that closes: what stands over it goes with it).
bool StandsOver(GtkWindow* window, GtkWindow* parent, GtkWindow* skip)
{
    GtkWindow* over = ShownOver(window);
    for (int depth = 0; over && depth < 64; ++depth, over = ShownOver(over)) {
        if (over == skip)
            return false;
        if (over == parent)
            return true;
    }
    return false;
}

/// The place of window in the X server's stacking order (higher is nearer the top), through
/// the child of the root window holding it (a window manager's frame); -1 when unknown.
long StackPlace(GtkWindow* window)
{
    const std::optional<CXWindow> x11 = XWindowOf(window);
    if (!x11)
        return -1;
    Window top = x11->xid;
    const Window root = DefaultRootWindow(x11->display);
    for (int depth = 0; depth < 16; ++depth) {
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x11->display, top, &rootOut, &parent, &children, &count))
            return -1;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            break;
        top = parent;
    }
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x11->display, root, &rootOut, &parent, &children, &count))
        return -1;
    long place = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == top)
            place = long(i);
    if (children)
        XFree(children);
    return place;
}

/// The topmost window of the editor other than closing that can take the keys and stands over
/// parent (an alert, a dialog, a window over those): what a window manager keeps on top of
/// parent. Null when there is none.
GtkWindow* TopmostOver(GtkWindow* parent, GtkWindow* closing)
{
    GtkWindow* best = nullptr;
    long bestPlace = -1;
    GListModel* toplevels = gtk_window_get_toplevels();
    const guint count = g_list_model_get_n_items(toplevels);
    for (guint i = 0; i < count; ++i) {
        auto* candidate = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        g_object_unref(candidate);  // held by the list
        if (candidate == closing || candidate == parent || !TakesKeys(candidate) || !StandsOver(candidate, parent, closing))
            continue;
        // Unknown places rank by the order the windows were made, the later above.
        const long place = StackPlace(candidate);
        if (!best || place >= bestPlace) {
            best = candidate;
            bestPlace = place;
        }
    }
    return best;
}

}  // namespace

void OVGiveKeysToParent(GtkWindow* window, GtkWindow* target)
{
    if (!window || !OVHoldsKeys(window))
        return;
    GtkWindow* parent = target != window && TakesKeys(target) ? target : gtk_window_get_transient_for(window);
    // A parent hidden first (a dialog over a dialog that was ended, a panel over a window that
    // was hidden) hands on to the first shown window it is transient for.
    for (int depth = 0; parent && !TakesKeys(parent) && depth < 64; ++depth)
        parent = ShownOver(parent);
    if (!TakesKeys(parent) || parent == window)
        return;
    // A window still shown over the parent (a second alert) takes the keys before it: the
    // parent raised would stand over that window with no window manager to put it back.
    if (GtkWindow* over = TopmostOver(parent, window))
        parent = over;
    gtk_window_present(parent);
    // Without a window manager the toolkit asks the X server at the time of the last input
    // this process saw, and the server refuses a request older than its last change of the
    // focus (the window may have taken the focus after that input): the focus it holds goes
    // over at the server's own time.
    const std::optional<CXWindow> from = XWindowOf(window), to = XWindowOf(parent);
    if (!from || !to || gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(gdk_surface_get_display(from->surface)),
                                                            "_NET_ACTIVE_WINDOW"))
        return;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(from->display, &focus, &revert);
    if (focus == from->xid) {
        XSetInputFocus(to->display, to->xid, RevertToParent, CurrentTime);
        XFlush(to->display);
    }
}

void OVRememberShownOver(GtkWindow* window, GtkWindow* parent)
{
    if (!window)
        return;
    auto* former = g_new0(GWeakRef, 1);
    g_weak_ref_init(former, parent);
    g_object_set_data_full(G_OBJECT(window), FormerParentKey, former, +[](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
    });
}

void OVHideGivingKeysToParent(GtkWindow* window, GtkWindow* target)
{
    OVGiveKeysToParent(window, target);
    gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

void OVDestroyGivingKeysToParent(GtkWindow* window, GtkWindow* target)
{
    if (!window)
        return;
    OVGiveKeysToParent(window, target);
    gtk_window_destroy(window);
}

}  // namespace ov::gtk
