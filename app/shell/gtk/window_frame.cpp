#include "app/shell/gtk/window_frame.h"

#include "app/documents/gtk/document_window.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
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

uint64_t g_nStackingQueries = 0;

/// The X server's stacking order, asked once per hand-over: the window manager's list of its
/// client windows from the bottom up where it keeps one (the editor's own windows, whatever
/// frames hold them), else the root window's children (without a window manager, the windows
/// themselves).
class CStacking {
public:
    explicit CStacking(GdkDisplay* gdkDisplay) : m_gdkDisplay(gdkDisplay), m_display(gdk_x11_display_get_xdisplay(gdkDisplay))
    {
        ++g_nStackingQueries;
        // The server answers an error for a window destroyed meanwhile (by another client, or
        // a frame the window manager dropped): trapped, so that it never reaches the default
        // handler, which would end the editor.
        gdk_x11_display_error_trap_push(m_gdkDisplay);
        Read(gdkDisplay);
        gdk_x11_display_error_trap_pop_ignored(m_gdkDisplay);
    }
    /// The place of window (higher is nearer the top); -1 when it is no window of this
    /// display. A window the list does not hold yet (one just mapped, before the window
    /// manager lists it) is the newest: it ranks above every listed one.
    long PlaceOf(GtkWindow* window) const
    {
        const std::optional<CXWindow> x11 = XWindowOf(window);
        if (!x11 || x11->display != m_display)
            return -1;
        long place = Find(x11->xid);
        // A window manager that frames its windows and keeps no list of them: the frame, the
        // child of the root window holding the window, has the place.
        if (place < 0 && m_bRootChildren) {
            gdk_x11_display_error_trap_push(m_gdkDisplay);
            place = Find(FrameOf(x11->xid));
            gdk_x11_display_error_trap_pop_ignored(m_gdkDisplay);
        }
        return place >= 0 ? place : long(m_order.size());
    }

private:
    void Read(GdkDisplay* gdkDisplay)
    {
        Display* display = m_display;
        const Window root = DefaultRootWindow(display);
        // A list a window manager left behind when it ended would be stale: read only while
        // one says it keeps it.
        if (gdk_x11_screen_supports_net_wm_hint(gdk_x11_display_get_screen(gdkDisplay), "_NET_CLIENT_LIST_STACKING") &&
            ReadClientList(root))
            return;
        Window rootOut = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &count) && children)
            m_order.assign(children, children + count);
        if (children)
            XFree(children);
        m_bRootChildren = true;
    }
    bool ReadClientList(Window root)
    {
        const Atom list = XInternAtom(m_display, "_NET_CLIENT_LIST_STACKING", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty(m_display, root, list, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count, &after,
                                             &data) == Success &&
                          type == XA_WINDOW && format == 32 && data;
        if (read) {
            const auto* windows = reinterpret_cast<const unsigned long*>(data);
            m_order.assign(windows, windows + count);
        }
        if (data)
            XFree(data);
        return read;
    }
    long Find(Window xid) const
    {
        const auto it = std::find(m_order.begin(), m_order.end(), xid);
        return it == m_order.end() ? -1 : long(it - m_order.begin());
    }
    Window FrameOf(Window xid) const
    {
        const Window root = DefaultRootWindow(m_display);
        Window top = xid;
        for (int depth = 0; depth < 16; ++depth) {
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(m_display, top, &rootOut, &parent, &children, &count))
                return 0;
            if (children)
                XFree(children);
            if (!parent || parent == root)
                break;
            top = parent;
        }
        return top;
    }

    GdkDisplay* m_gdkDisplay;
    Display* m_display;
    std::vector<Window> m_order;
    bool m_bRootChildren = false;
};

/// The topmost of candidates other than closing that can take the keys and for which stands
/// holds, by the stacking order (asked on first need, then kept in stacking for the rest of the
/// hand-over); unknown places rank by the order the windows were made, the later above. Null
/// when there is none.
GtkWindow* Topmost(GtkWindow* closing, std::optional<CStacking>& stacking, const std::function<bool(GtkWindow*)>& stands)
{
    GtkWindow* best = nullptr;
    long bestPlace = -1;
    GListModel* toplevels = gtk_window_get_toplevels();
    const guint count = g_list_model_get_n_items(toplevels);
    for (guint i = 0; i < count; ++i) {
        auto* candidate = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, i));
        g_object_unref(candidate);  // held by the list
        if (candidate == closing || !TakesKeys(candidate) || !stands(candidate))
            continue;
        if (!stacking)
            if (const std::optional<CXWindow> x11 = XWindowOf(candidate))
                stacking.emplace(gdk_surface_get_display(x11->surface));
        const long place = stacking ? stacking->PlaceOf(candidate) : -1;
        if (!best || place >= bestPlace) {
            best = candidate;
            bestPlace = place;
        }
    }
    return best;
}

/// The topmost window of the editor other than closing that can take the keys and stands over
/// parent (an alert, a dialog, a window over those): what a window manager keeps on top of
/// parent. Null when there is none.
GtkWindow* TopmostOver(GtkWindow* parent, GtkWindow* closing, std::optional<CStacking>& stacking)
{
    return Topmost(closing, stacking, [parent, closing](GtkWindow* candidate) {
        return candidate != parent && StandsOver(candidate, parent, closing);
    });
}

/// The editor's topmost shown document window other than closing: where the keys go from a
/// window shown over nothing (the crash report dialog at the start). Null when there is none.
GtkWindow* TopmostDocumentWindow(GtkWindow* closing, std::optional<CStacking>& stacking)
{
    const std::vector<GtkWindow*> documents = OVDocumentWindows();
    return Topmost(closing, stacking, [&documents](GtkWindow* candidate) {
        return std::find(documents.begin(), documents.end(), candidate) != documents.end();
    });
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
    // A window shown over nothing (or over windows all gone) gives them to the document window
    // on top, as a window manager would.
    std::optional<CStacking> stacking;
    if (!TakesKeys(parent))
        parent = TopmostDocumentWindow(window, stacking);
    if (!TakesKeys(parent) || parent == window)
        return;
    // A window still shown over the parent (a second alert) takes the keys before it: the
    // parent raised would stand over that window with no window manager to put it back.
    if (GtkWindow* over = TopmostOver(parent, window, stacking))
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

uint64_t OVStackingQueriesForTests()
{
    return g_nStackingQueries;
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

void OVDropSurfaceHandlersWhenWindowsUnrealize()
{
    // Emission hooks run before the class handlers: at "realize" a window gets its sweep (once),
    // at "unrealize" it keeps its surface for it; the sweep runs after the class handler of
    // "unrealize", so that only what the toolkit left is taken off.
    static constexpr const char* SurfaceKey = "ov-unrealized-surface";
    static const auto sweep = +[](GtkWidget* window, gpointer) {
        auto* surface = static_cast<GdkSurface*>(g_object_steal_data(G_OBJECT(window), SurfaceKey));
        if (!surface)
            return;
        g_signal_handlers_disconnect_matched(surface, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, window);
        g_object_unref(surface);
    };
    static const auto windowOf = [](guint count, const GValue* values) -> GtkWindow* {
        GObject* instance = count > 0 ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
        return GTK_IS_WINDOW(instance) ? GTK_WINDOW(instance) : nullptr;
    };
    // The signals exist once the widget class is made (held for the process).
    static const gpointer widgetClass = g_type_class_ref(GTK_TYPE_WIDGET);
    static const gulong realizeHook = g_signal_add_emission_hook(
        g_signal_lookup("realize", G_TYPE_FROM_CLASS(widgetClass)), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
            if (GtkWindow* window = windowOf(count, values); window && !g_object_get_data(G_OBJECT(window), "ov-surface-sweep")) {
                g_object_set_data(G_OBJECT(window), "ov-surface-sweep", GINT_TO_POINTER(1));
                g_signal_connect_after(window, "unrealize", G_CALLBACK(sweep), nullptr);
            }
            return TRUE;
        },
        nullptr, nullptr);
    static const gulong unrealizeHook = g_signal_add_emission_hook(
        g_signal_lookup("unrealize", G_TYPE_FROM_CLASS(widgetClass)), 0,
        +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
            if (GtkWindow* window = windowOf(count, values); window && g_object_get_data(G_OBJECT(window), "ov-surface-sweep"))
                if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
                    g_object_set_data_full(G_OBJECT(window), SurfaceKey, g_object_ref(surface), g_object_unref);
            return TRUE;
        },
        nullptr, nullptr);
    (void)realizeHook;
    (void)unrealizeHook;
}

}  // namespace ov::gtk
