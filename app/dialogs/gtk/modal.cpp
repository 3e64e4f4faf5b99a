#include "app/dialogs/gtk/modal.h"

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/gtk/build_content.h"
#include "app/shell/options.h"
#include "app/shell/pending/stand_ins.h"

#include <algorithm>
#include <memory>

namespace ov::gtk {
namespace {

struct CListed {
    GtkWindow* window;
    GtkWindow* parent;
    std::function<void()> cancel;
    gulong closeHandler = 0;
    gulong hideHandler = 0;
    gulong parentHandler = 0;
};

std::vector<std::unique_ptr<CListed>>& Listed()
{
    static std::vector<std::unique_ptr<CListed>> listed;
    return listed;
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
    g_signal_handler_disconnect(window, entry->closeHandler);
    g_signal_handler_disconnect(window, entry->hideHandler);
    if (entry->parent) {
        if (entry->parentHandler)
            g_signal_handler_disconnect(entry->parent, entry->parentHandler);
        g_object_unref(entry->parent);
    }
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

/// The parent closes or hides: the dialogs above it end first.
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

}  // namespace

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
    if (parent)
        entry->parentHandler = g_signal_connect(parent, "hide", G_CALLBACK(OnParentGone), nullptr);
    Listed().push_back(std::move(entry));
    gtk_window_present(window);
}

void OVCloseWindowModal(GtkWindow* window)
{
    EndDialogsAbove(window);
    if (CListed* entry = Find(window)) {
        entry->cancel = nullptr;
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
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
