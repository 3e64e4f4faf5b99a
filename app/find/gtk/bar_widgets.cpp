// Small ties between the find bar's widgets and GTK shared by the bar and its menus.

#include "app/find/gtk/bar_widgets.h"

#include "app/shell/strings.h"

#include <algorithm>
#include <string_view>

namespace ov::gtk {

bool OVFocusWithin(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

GtkPopover* OVOwnedPopover(GtkWidget* owner, const char* key)
{
    if (auto* existing = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(owner), key)))
        return GTK_POPOVER(existing);
    GtkWidget* popover = gtk_popover_new();
    gtk_widget_set_parent(popover, owner);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    g_object_set_data(G_OBJECT(owner), key, popover);
    // The key goes with the handler: the owner's destroy unparents its own popover.
    g_signal_connect_data(owner, "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
                              const char* name = static_cast<const char*>(data);
                              if (auto* p = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(self), name)))
                                  gtk_widget_unparent(p);
                              g_object_set_data(G_OBJECT(self), name, nullptr);
                          }),
                          g_strdup(key), +[](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
    return GTK_POPOVER(popover);
}

int64_t OVUtf16Offset(const char* utf8, int chars)
{
    const glong length = g_utf8_strlen(utf8, -1);
    const char* at = g_utf8_offset_to_pointer(utf8, std::clamp<glong>(chars, 0, length));
    return int64_t(Utf8ToU16(std::string_view(utf8, size_t(at - utf8))).size());
}

void OVMeasureBarHeight(const std::vector<GtkWidget*>& children, int* minimum, int* natural)
{
    *minimum = *natural = 0;
    for (GtkWidget* child : children) {
        if (!gtk_widget_get_visible(child))
            continue;
        int min = 0, nat = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &min, &nat, nullptr, nullptr);
        *minimum = std::max(*minimum, min);
        *natural = std::max(*natural, nat);
    }
    *minimum += 4;
    *natural += 4;
}

}  // namespace ov::gtk
