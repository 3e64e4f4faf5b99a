/*
 * Turns a plain entry into one with a drop-down list, keeping the items, the callback and the
 * built buttons in a state object attached to the entry itself. OVMakeComboEntry has to run first,
 * since the other functions find that state by key and do nothing without it. Buttons are built
 * lazily when the list pops up and reused until different items arrive.
 */
#include "app/find/gtk/combo_entry.h"

#include "app/find/gtk/bar_widgets.h"
#include "app/shell/strings.h"
#include "app/shell/gtk/popover_hold.h"

#include <memory>

namespace ov::gtk {

namespace {

constexpr const char* PopoverKey = "ov-combo-items";
constexpr const char* StateKey = "ov-combo-state";

struct CComboState {
    std::vector<std::string> items;
    std::function<void(size_t)> chosen;
    // Borrowed pointers to the widgets in the popover's box; an empty vector means the list has to
    // be built before it shows.
    std::vector<GtkWidget*> buttons;
};

CComboState* StateOf(GtkWidget* entry)
{
    return static_cast<CComboState*>(g_object_get_data(G_OBJECT(entry), StateKey));
}

void Fill(GtkWidget* entry)
{
    CComboState* state = StateOf(entry);
    GtkPopover* popover = OVOwnedPopover(entry, PopoverKey);
    // Buttons still present match the current items, so reopening the list costs nothing.
    if (!state || !state->buttons.empty())
        return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (size_t i = 0; i < state->items.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(state->items[i].c_str());
        gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(button)), GTK_ALIGN_START);
        // The position travels in the pointer value itself, so nothing is allocated; the third
        // item carries 2 and hands 2 to chosen.
        g_object_set_data(G_OBJECT(button), "ov-combo-index", GSIZE_TO_POINTER(i));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer data) {
                             auto* owner = static_cast<GtkWidget*>(data);
                             const size_t index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(self), "ov-combo-index"));
                             gtk_popover_popdown(OVOwnedPopover(owner, PopoverKey));
                             // The state is looked up at click time rather than captured, and an
                             // empty callback is skipped.
                             if (CComboState* s = StateOf(owner); s && s->chosen)
                                 s->chosen(index);
                         }),
                         entry);
        gtk_box_append(GTK_BOX(box), button);
        state->buttons.push_back(button);
    }
    gtk_popover_set_child(popover, box);
}

}  // namespace

void OVMakeComboEntry(GtkWidget* entry, std::vector<std::string> items, std::function<void(size_t index)> chosen)
{
    if (!GTK_IS_ENTRY(entry))
        return;
    auto* state = new CComboState {std::move(items), std::move(chosen), {}};
    // The entry owns the state from here: GLib runs the deleter when the entry is finalized or the
    // key is set again.
    g_object_set_data_full(G_OBJECT(entry), StateKey, state, [](gpointer data) { delete static_cast<CComboState*>(data); });
    gtk_entry_set_icon_from_icon_name(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, "pan-down-symbolic");
    gtk_entry_set_icon_tooltip_text(GTK_ENTRY(entry), GTK_ENTRY_ICON_SECONDARY, OVLocalized("Choose").c_str());
    g_signal_connect(entry, "icon-press", G_CALLBACK(+[](GtkEntry* self, GtkEntryIconPosition position, gpointer) {
                         if (position == GTK_ENTRY_ICON_SECONDARY)
                             OVPopUpComboEntry(GTK_WIDGET(self));
                     }),
                     nullptr);
}

void OVSetComboEntryItems(GtkWidget* entry, std::vector<std::string> items)
{
    CComboState* state = StateOf(entry);
    // Equal items keep the built buttons, so a repeated update leaves an open list alone.
    if (!state || state->items == items)
        return;
    state->items = std::move(items);
    // The pointers go before the box they point into is dropped; the empty vector makes the next
    // Fill rebuild.
    state->buttons.clear();
    gtk_popover_set_child(OVOwnedPopover(entry, PopoverKey), nullptr);
}

std::vector<GtkWidget*> OVComboEntryItems(GtkWidget* entry)
{
    CComboState* state = StateOf(entry);
    return state ? state->buttons : std::vector<GtkWidget*>();
}

void OVPopUpComboEntry(GtkWidget* entry)
{
    if (!StateOf(entry) || !gtk_widget_get_sensitive(entry))
        return;
    Fill(entry);
    ov::gtk::PopUpHeld(OVOwnedPopover(entry, PopoverKey));
}

}  // namespace ov::gtk
