// Small ties between the find bar's widgets and GTK shared by the bar and its menus.

#include "app/find/gtk/bar_widgets.h"

#include "app/shell/gtk/popover_hold.h"
#include "app/shell/strings.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace ov::gtk {

// Places a bar's row of widgets and looks after those that do not fit. OVPlaceBarRow allocates
// grip, items and chevron from a finished layout and collects the clipped items;
// OVShowClippedButtons lists such items in a popover whose rows act on the real buttons, and
// OVUnparentBarRow takes the row apart. The measuring functions supply the sizes the row asks for.
// Popovers and the last stated accessibility state are kept as object data on the widgets
// themselves. Two helpers answer questions about focus and text offsets.
bool OVFocusWithin(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

GtkPopover* OVOwnedPopover(GtkWidget* owner, const char* key)
{
    // The popover is made once for each owner and key; later calls return the same one.
    if (auto* existing = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(owner), key)))
        return GTK_POPOVER(existing);
    GtkWidget* popover = gtk_popover_new();
    gtk_widget_set_parent(popover, owner);
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    g_object_set_data(G_OBJECT(owner), key, popover);
    // The key goes with the handler: the owner's destroy unparents its own popover.
    g_signal_connect_data(owner, "destroy", G_CALLBACK(+[](GtkWidget* self, gpointer data) {
                              // This is the handler's own copy of the key, freed with the closure,
                              // so the caller's string need not outlive the call.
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
    // Characters go in and UTF-16 units come out: for "a", U+1F600, "b" and chars = 2 the result
    // is 3, as the middle character takes two units. The clamp is needed because
    // g_utf8_offset_to_pointer does not check its range.
    const char* at = g_utf8_offset_to_pointer(utf8, std::clamp<glong>(chars, 0, length));
    return int64_t(Utf8ToU16(std::string_view(utf8, size_t(at - utf8))).size());
}

void OVMeasureBarHeight(const std::vector<GtkWidget*>& children, int* minimum, int* natural)
{
    *minimum = *natural = 0;
    // The children stand side by side, so the tallest one counts, not the sum: 30 and 34 give 38
    // with the 4 added below. With no visible child the result is 4.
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

// The minimum ignores the buttons' natural width, so the bar can become narrower than its row and
// clip some of them. A chevron of 20 and a grip of 10 give 200 + 16 + 20 + 10 = 246. A natural
// width of 180 is raised to 246, since GTK wants natural to be at least minimum.
void OVMeasureBarRowWidth(GtkWidget* chevron, int grip, int naturalWidth, int* minimum, int* natural)
{
    *minimum = 200 + 16 + OVChevronWidth(chevron) + grip;
    *natural = std::max(*minimum, naturalWidth);
}

int OVChevronWidth(GtkWidget* chevron)
{
    int width = 0;
    gtk_widget_measure(chevron, GTK_ORIENTATION_HORIZONTAL, -1, &width, nullptr, nullptr, nullptr);
    return width;
}

namespace {

constexpr const char* kOffBar = "ov-off-bar";

// The toolkit marks a widget shown again as not hidden to the accessibility tree: what was
// kept of its state is forgotten, so the next placing states it again.
void ForgetOffBar(GObject* child, GParamSpec*, gpointer)
{
    g_object_set_data(child, kOffBar, nullptr);
}

// A button without room is not on the bar (the chevron's menu lists it): its accessible would
// still give the place it had before, where another button stands now. The state is set only
// when it changes (kept on the widget), and forgotten whenever the widget is shown or hidden.
void MarkOffBar(GtkWidget* child, bool clipped)
{
    // The values are 1 and 2 because missing object data reads as null. With 0 for "not clipped",
    // the first such state would look already known and never be stated.
    const gpointer offBar = GINT_TO_POINTER(clipped ? 2 : 1);
    const gpointer known = g_object_get_data(G_OBJECT(child), kOffBar);
    if (known == offBar)
        return;
    // The second key makes sure the handler is connected once per widget and not again at each
    // change.
    if (!g_object_get_data(G_OBJECT(child), "ov-off-bar-watched")) {
        g_object_set_data(G_OBJECT(child), "ov-off-bar-watched", GINT_TO_POINTER(1));
        g_signal_connect(child, "notify::visible", G_CALLBACK(ForgetOffBar), nullptr);
    }
    g_object_set_data(G_OBJECT(child), kOffBar, offBar);
    gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, clipped ? TRUE : FALSE, -1);
}

}  // namespace

void OVPlaceBarRow(const CBarRow& row, const CFindBarLayout& layout, int width, int height,
                   const std::function<bool(size_t)>& hidden, const std::function<bool(size_t)>& listed,
                   std::vector<GtkWidget*>& clipped)
{
    gtk_widget_set_child_visible(row.grip, row.gripWidth > 0);
    if (row.gripWidth > 0) {
        const GtkAllocation box = {0, 0, row.gripWidth, height};
        gtk_widget_size_allocate(row.grip, &box, -1);
    }
    clipped.clear();
    const std::vector<GtkWidget*>& items = *row.items;
    for (size_t i = 0; i < items.size() && i < layout.places.size(); ++i) {
        if (hidden(i))
            continue;
        GtkWidget* child = items[i];
        const CFindBarPlace& place = layout.places[i];
        // This leaves the widget's own "visible" property alone, so clipping does not fire
        // notify::visible and wipe the state MarkOffBar keeps.
        gtk_widget_set_child_visible(child, !place.clipped);
        MarkOffBar(child, place.clipped);
        if (place.clipped) {
            if (listed(i))
                clipped.push_back(child);
            continue;
        }
        int childHeight = 0;
        // The height is asked for at the width the item will get. A child of 24 in a bar of 40
        // lands at y = 8; a taller one is cut to the bar, so y never goes negative.
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, place.width, nullptr, &childHeight, nullptr, nullptr);
        childHeight = std::min(childHeight, height);
        const GtkAllocation box = {place.x, (height - childHeight) / 2, std::max(place.width, 1), childHeight};
        gtk_widget_size_allocate(child, &box, -1);
    }
    gtk_widget_set_child_visible(row.chevron, layout.chevronShown);
    if (layout.chevronShown) {
        // The chevron is pulled back inside the bar: at width 300 and chevron width 20, an x of
        // 290 becomes 280.
        const GtkAllocation box = {std::min(layout.chevronX, width - row.chevronWidth), 0, row.chevronWidth, height};
        gtk_widget_size_allocate(row.chevron, &box, -1);
    }
}

namespace {

// A clipped button chosen in the chevron's popover: the button's own click.
void OnClippedRow(GtkButton* item, gpointer data)
{
    GtkWidget* button = GTK_WIDGET(data);
    gtk_popover_popdown(GTK_POPOVER(gtk_widget_get_ancestor(GTK_WIDGET(item), GTK_TYPE_POPOVER)));
    // The button may have become insensitive after its row was made, so this is checked again at
    // the click.
    if (!gtk_widget_is_sensitive(button))
        return;
    if (GTK_IS_TOGGLE_BUTTON(button))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button),
                                     !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)));
    else
        g_signal_emit_by_name(button, "clicked");
}

}  // namespace

void OVShowClippedButtons(GtkPopover* popover, const std::vector<GtkWidget*>& clipped,
                          const std::function<std::string(GtkWidget*)>& commandId,
                          const std::function<std::string(GtkWidget*)>& title)
{
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (GtkWidget* button : clipped) {
        const bool on = GTK_IS_TOGGLE_BUTTON(button) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button));
        const std::string shown = (on ? "\u2713 " : "    ") + title(button);
        GtkWidget* item = gtk_button_new_with_label(shown.c_str());
        gtk_button_set_has_frame(GTK_BUTTON(item), FALSE);
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(item)), GTK_ALIGN_START);
        gtk_widget_set_name(item, commandId(button).c_str());
        gtk_widget_set_sensitive(item, gtk_widget_is_sensitive(button));
        g_signal_connect(item, "clicked", G_CALLBACK(OnClippedRow), button);
        gtk_box_append(GTK_BOX(list), item);
    }
    // Setting the child replaces the list of an earlier opening, so the rows always match the
    // present clipped buttons.
    gtk_popover_set_child(popover, list);
    PopUpHeld(popover);
}

void OVUnparentBarRow(GtkWidget* bar, std::vector<GtkWidget*>& items,
                      std::map<std::string, GtkWidget*, std::less<>>& views, GtkWidget*& grip, GtkWidget*& chevron)
{
    for (GtkWidget* child : items)
        if (gtk_widget_get_parent(child) == bar)
            gtk_widget_unparent(child);
    items.clear();
    // The map holds a reference of its own on each view, dropped only after the unparenting above.
    // Both containers are emptied and both pointers set to null, so a second call finds nothing to
    // do.
    for (auto& [id, view] : views)
        g_object_unref(view);
    views.clear();
    if (grip)
        gtk_widget_unparent(std::exchange(grip, nullptr));
    if (chevron)
        gtk_widget_unparent(std::exchange(chevron, nullptr));
}

}  // namespace ov::gtk
