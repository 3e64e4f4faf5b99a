#include "app/dialogs/gtk/modal.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/shell/gtk/gobject_ptr.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"

#include <algorithm>
#include <cmath>
#include <memory>

struct _OvModalWindow {
    GtkWindow parent_instance;
};

G_DEFINE_TYPE(OvModalWindow, ov_modal_window, GTK_TYPE_WINDOW)

static gboolean ModalWindowCloseRequest(GtkWindow* window)
{
    const std::vector<GtkWindow*> listed = ov::gtk::OVModalDialogWindows();
    if (std::find(listed.begin(), listed.end(), window) != listed.end()) {
        ov::gtk::OVModalCloseTarget::CloseDialog(window);
        return TRUE;
    }
    return GTK_WINDOW_CLASS(ov_modal_window_parent_class)->close_request(window);
}

static void ov_modal_window_class_init(OvModalWindowClass* klass)
{
    GTK_WINDOW_CLASS(klass)->close_request = ModalWindowCloseRequest;
}

static void ov_modal_window_init(OvModalWindow* window)
{
    gtk_window_set_hide_on_close(GTK_WINDOW(window), TRUE);
}

namespace ov::gtk {
namespace {

struct CListed {
    GtkWindow* window;
    GtkWindow* parent;
    std::function<void()> cancel;
    gulong closeHandler = 0;
    gulong hideHandler = 0;
    gulong destroyHandler = 0;
    gulong unrealizeHandler = 0;
    gulong parentHandler = 0;
    gulong parentDestroyHandler = 0;
    gulong parentUnrealizeHandler = 0;
};

/// The placing waiting for a window's first size: the parent is held weakly (a parent may end
/// first, and nothing keeps a window that is being destroyed).
struct CPlacing {
    explicit CPlacing(GtkWindow* over) { g_weak_ref_init(&parent, over); }
    ~CPlacing() { g_weak_ref_clear(&parent); }
    CPlacing(const CPlacing&) = delete;
    CPlacing& operator=(const CPlacing&) = delete;
    GWeakRef parent;
};

std::vector<std::unique_ptr<CListed>>& Listed()
{
    static std::vector<std::unique_ptr<CListed>> listed;
    return listed;
}

std::vector<GtkWindow*>& RunningList()
{
    static std::vector<GtkWindow*> running;
    return running;
}

CListed* Find(GtkWindow* window)
{
    for (auto& entry : Listed())
        if (entry->window == window)
            return entry.get();
    return nullptr;
}

guint DidCloseSignal()
{
    static const guint signal = g_signal_new(OVModalDialogDidCloseSignal(), GTK_TYPE_APPLICATION, G_SIGNAL_RUN_LAST, 0, nullptr,
                                             nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_WINDOW);
    return signal;
}

/// Removes a window from the list (once) and tells the application.
void Unlist(GtkWindow* window)
{
    auto& listed = Listed();
    const auto it = std::find_if(listed.begin(), listed.end(), [window](const auto& e) { return e->window == window; });
    if (it == listed.end())
        return;
    std::unique_ptr<CListed> entry = std::move(*it);
    listed.erase(it);
    OVModalLoop::Stop(window);
    g_signal_handler_disconnect(window, entry->closeHandler);
    g_signal_handler_disconnect(window, entry->hideHandler);
    g_signal_handler_disconnect(window, entry->destroyHandler);
    g_signal_handler_disconnect(window, entry->unrealizeHandler);
    if (entry->parent) {
        if (entry->parentHandler)
            g_signal_handler_disconnect(entry->parent, entry->parentHandler);
        if (entry->parentDestroyHandler)
            g_signal_handler_disconnect(entry->parent, entry->parentDestroyHandler);
        if (entry->parentUnrealizeHandler)
            g_signal_handler_disconnect(entry->parent, entry->parentUnrealizeHandler);
        g_object_unref(entry->parent);
    }
    // A panel still shown over it hands the keys on past it to the window it was shown over.
    OVRememberShownOver(window, gtk_window_get_transient_for(window));
    gtk_window_set_transient_for(window, nullptr);
    if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
        g_signal_emit(app, DidCloseSignal(), 0, window);
    // The commands that a modal dialog held back may run again.
    OVInvalidateCommandStates();
    g_object_unref(window);
}

/// Ends the dialogs shown over window as Cancel, innermost first.
void EndDialogsAbove(GtkWindow* window)
{
    for (;;) {
        CListed* inner = nullptr;
        for (auto& entry : Listed())
            if (entry->parent == window)
                inner = entry.get();
        if (!inner)
            return;
        GtkWindow* child = inner->window;
        EndDialogsAbove(child);
        if (CListed* still = Find(child)) {
            std::function<void()> cancel = std::exchange(still->cancel, nullptr);
            if (cancel)
                cancel();
            if (Find(child))
                OVCloseWindowModal(child);
        }
    }
}

gboolean OnCloseRequest(GtkWindow* window, gpointer)
{
    OVModalCloseTarget::CloseDialog(window);
    return TRUE;
}

void OnHidden(GtkWidget* widget, gpointer)
{
    GtkWindow* window = GTK_WINDOW(widget);
    EndDialogsAbove(window);
    // Hidden by something else than its own end (destroyed with its parent, hidden directly):
    // it ends as Cancel, so that its completion still runs once.
    if (CListed* entry = Find(window))
        if (std::function<void()> cancel = std::exchange(entry->cancel, nullptr))
            cancel();
    Unlist(window);
}

/// The parent closes, hides or is destroyed: the dialogs above it end first. gtk_window_destroy
/// emits no "hide", and no "destroy" while others hold the window; it always unrealizes it.
void OnParentGone(GtkWidget* parent, gpointer)
{
    EndDialogsAbove(GTK_WINDOW(parent));
}

bool ModalLoopsOff()
{
    return OVMacroIsRunning() || !OVArgumentValue("OVMacro").value_or("").empty() || !OVArgumentValue("OVScreenshot").value_or("").empty();
}

/// The first enabled, visible Escape button of a window's content, depth first.
GtkWidget* EscapeButtonIn(GtkWidget* widget)
{
    if (OV_IS_DIALOG_VIEW(widget))
        if (GtkWidget* cancel = CancelButtonOf(OV_DIALOG_VIEW(widget)); cancel && gtk_widget_is_visible(cancel) && gtk_widget_is_sensitive(cancel))
            return cancel;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = EscapeButtonIn(child))
            return found;
    return nullptr;
}

/// Moves a window of width × height over the parent (or centred in the work area), within
/// the work area.
void PlaceOver(GtkWindow* window, GtkWindow* parent, double width, double height)
{
    const COVRect area = OVVisibleFrameOf(parent ? parent : window);
    const COVRect over = parent && gtk_widget_get_visible(GTK_WIDGET(parent)) ? OVWindowFrame(parent) : COVRect {};
    const COVRect under = over.Empty() ? area : over;
    if (under.Empty())
        return;
    double x = 0, y = 0;
    if (over.Empty()) {
        x = under.x + (under.width - width) / 2;
        y = under.y + (under.height - height) / 2;
    } else {
        OVModalFrameOver(under.x, under.y, under.width, under.height, width, height, x, y);
    }
    if (!area.Empty()) {
        x = std::max(area.x, std::min(x, area.x + area.width - width));
        y = std::max(area.y, std::min(y, area.y + area.height - height));
    }
    OVMoveWindow(window, std::round(x), std::round(y));
}

/// The surface has its size for the first time: the window goes to its place once.
void OnFirstLayout(GdkSurface* surface, int width, int height, gpointer data)
{
    g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(OnFirstLayout), data);
    GtkWindow* window = GTK_WINDOW(data);
    auto* placing = static_cast<CPlacing*>(g_object_get_data(G_OBJECT(window), "ov-placing"));
    if (!placing)
        return;
    GObjectPtr<GtkWindow> parent = GObjectPtr<GtkWindow>::Take(static_cast<GtkWindow*>(g_weak_ref_get(&placing->parent)));
    g_object_set_data(G_OBJECT(window), "ov-placing", nullptr);
    PlaceOver(window, parent.Get(), width, height);
}

void WhenLaidOut(GtkWindow* window)
{
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window))) {
        g_signal_handlers_disconnect_by_func(surface, reinterpret_cast<gpointer>(OnFirstLayout), window);
        g_signal_connect(surface, "layout", G_CALLBACK(OnFirstLayout), window);
    }
}

void OnRealized(GtkWidget* widget, gpointer)
{
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(OnRealized), nullptr);
    WhenLaidOut(GTK_WINDOW(widget));
}

}  // namespace

void OVPlaceWhenMapped(GtkWindow* window, GtkWindow* parent)
{
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
        PlaceOver(window, parent, gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window)));
        return;
    }
    // One placing waits per window: a later call replaces the parent.
    g_object_set_data_full(G_OBJECT(window), "ov-placing", new CPlacing(parent), [](gpointer p) { delete static_cast<CPlacing*>(p); });
    if (gtk_widget_get_realized(GTK_WIDGET(window))) {
        WhenLaidOut(window);
    } else {
        g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnRealized), nullptr);
        g_signal_connect(window, "realize", G_CALLBACK(OnRealized), nullptr);
    }
}

OvModalWindow* OVNewModalWindow()
{
    return static_cast<OvModalWindow*>(g_object_new(OV_TYPE_MODAL_WINDOW, nullptr));
}

const char* OVModalDialogDidCloseSignal()
{
    return "ov-modal-dialog-did-close";
}

void OVModalFrameOver(double parentX, double parentY, double parentWidth, double parentHeight, double width, double height,
                      double& x, double& y)
{
    x = parentX + (parentWidth - width) / 2;
    y = parentY + std::min(60.0, std::max(0.0, parentHeight - height) / 2);
}

void OVShowWindowModal(GtkWindow* window, GtkWindow* parent, std::function<void()> cancel)
{
    DidCloseSignal();
    OVDropSurfaceHandlersWhenWindowsUnrealize();
    if (Find(window)) {
        gtk_window_present(window);
        return;
    }
    if (parent == window)
        parent = nullptr;
    auto entry = std::make_unique<CListed>();
    entry->window = GTK_WINDOW(g_object_ref(window));
    // The parent is held while the dialog is listed: its handler is undone on it later.
    entry->parent = parent ? GTK_WINDOW(g_object_ref(parent)) : nullptr;
    entry->cancel = std::move(cancel);
    gtk_window_set_hide_on_close(window, TRUE);
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_modal(window, !ModalLoopsOff());
    if (parent)
        gtk_window_set_destroy_with_parent(window, TRUE);
    entry->closeHandler = g_signal_connect(window, "close-request", G_CALLBACK(OnCloseRequest), nullptr);
    entry->hideHandler = g_signal_connect(window, "hide", G_CALLBACK(OnHidden), nullptr);
    entry->destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(OnHidden), nullptr);
    entry->unrealizeHandler = g_signal_connect(window, "unrealize", G_CALLBACK(OnHidden), nullptr);
    if (parent) {
        entry->parentHandler = g_signal_connect(parent, "hide", G_CALLBACK(OnParentGone), nullptr);
        entry->parentDestroyHandler = g_signal_connect(parent, "destroy", G_CALLBACK(OnParentGone), nullptr);
        entry->parentUnrealizeHandler = g_signal_connect(parent, "unrealize", G_CALLBACK(OnParentGone), nullptr);
    }
    Listed().push_back(std::move(entry));
    if (gtk_window_get_modal(window))
        OVModalLoop::Run(window);
    OVPlaceWhenMapped(window, parent);
    gtk_window_present(window);
}

void OVCloseWindowModal(GtkWindow* window)
{
    EndDialogsAbove(window);
    if (CListed* entry = Find(window)) {
        entry->cancel = nullptr;
        // Holding the keys, it gives them to the window it is shown over first.
        OVHideGivingKeysToParent(window);
    }
}

GtkWindow* OVModalParentWindow()
{
    if (GApplication* app = g_application_get_default(); app && GTK_IS_APPLICATION(app))
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(app)))
            return active;
    return Listed().empty() ? nullptr : Listed().back()->window;
}

std::vector<GtkWindow*> OVModalDialogWindows()
{
    std::vector<GtkWindow*> windows;
    for (const auto& entry : Listed())
        windows.push_back(entry->window);
    return windows;
}

bool OVModalDialogShown()
{
    return !Listed().empty();
}

void OVSetModalLoopInTests(bool) {}

void OVModalLoop::Run(GtkWindow* window)
{
    if (Find(window) && std::find(RunningList().begin(), RunningList().end(), window) == RunningList().end())
        RunningList().push_back(window);
}

void OVModalLoop::Stop(GtkWindow* window)
{
    std::erase(RunningList(), window);
}

std::vector<GtkWindow*> OVModalLoop::Running()
{
    return RunningList();
}

void OVModalCloseTarget::CloseDialog(GtkWindow* window)
{
    // Never an outer completion while an inner dialog still works on its values.
    EndDialogsAbove(window);
    if (GtkWidget* cancel = EscapeButtonIn(GTK_WIDGET(window))) {
        gtk_widget_activate(cancel);
        return;
    }
    if (CListed* entry = Find(window))
        if (std::function<void()> cancelIt = std::exchange(entry->cancel, nullptr)) {
            cancelIt();
            if (!Find(window))
                return;
        }
    OVCloseWindowModal(window);
}

}  // namespace ov::gtk
