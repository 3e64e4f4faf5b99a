#pragma once
// A popover that is still shown when the widget it hangs on goes (its document or window closed
// by an agent or a menu while the user has it open) is popped down: one left shown kept the
// toolkit's hold on the keys, and no window of the editor got a key after it.

#include <gtk/gtk.h>

#include <vector>

namespace ov::gtk {

namespace popover_hold_detail {

inline constexpr const char* HeldKey = "ov-popdown-held";
inline constexpr const char* ParentKey = "ov-popdown-parent";
inline constexpr const char* RefKey = "ov-popdown-ref";

inline constexpr const char* FocusKey = "ov-popdown-focus";

/// Whether widget is popover or inside it.
inline bool InsidePopover(GtkWidget* widget, GtkWidget* popover)
{
    return widget && (widget == popover || gtk_widget_is_ancestor(widget, popover));
}

/// Remembers on popover the widget that has the keys in the window of anchor now (the text the
/// user is in): OnHide gives the keys back to it. A press inside the popover's own list keeps
/// what was remembered at its opening; nothing with the keys forgets any earlier widget, so a
/// reused popover never gives them to one from an earlier opening.
inline void RememberFocus(GtkWidget* popover, GtkWidget* anchor)
{
    GtkRoot* root = anchor ? gtk_widget_get_root(anchor) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (focus && InsidePopover(focus, popover))
        return;
    if (!focus) {
        g_object_set_data(G_OBJECT(popover), FocusKey, nullptr);
        return;
    }
    auto* ref = g_new0(GWeakRef, 1);
    g_weak_ref_init(ref, focus);
    g_object_set_data_full(G_OBJECT(popover), FocusKey, ref, [](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
    });
}

/// The keys go back to the widget remembered for popover when they were in the popover (or
/// nowhere) as it closed: the toolkit would move them on to the first widget of the window
/// that takes them (a scrolled list of a side panel), where typing reaches nothing. A widget
/// the chosen item gave the keys to keeps them. The remembered widget is used once, and only
/// while it is still in the popover's window, shown and sensitive.
inline void GiveFocusBack(GtkWidget* popover)
{
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(popover), FocusKey));
    GtkWidget* back = ref ? GTK_WIDGET(g_weak_ref_get(ref)) : nullptr;
    if (ref)
        g_object_set_data(G_OBJECT(popover), FocusKey, nullptr);
    if (!back)
        return;
    GtkRoot* root = gtk_widget_get_root(back);
    GtkWidget* now = root ? gtk_root_get_focus(root) : nullptr;
    if (root && root == gtk_widget_get_root(popover) && (!now || InsidePopover(now, popover)) &&
        gtk_widget_get_mapped(back) && gtk_widget_is_sensitive(back)) {
        // A text field gets the keys back with its selection and caret as they were.
        if (GTK_IS_TEXT(back))
            gtk_text_grab_focus_without_selecting(GTK_TEXT(back));
        else if (GTK_IS_ENTRY(back))
            gtk_entry_grab_focus_without_selecting(GTK_ENTRY(back));
        else
            gtk_widget_grab_focus(back);
    }
    g_object_unref(back);
}

inline void PopDownIfShown(GtkWidget* popover)
{
    if (gtk_widget_get_visible(popover))
        gtk_popover_popdown(GTK_POPOVER(popover));
}

inline void OnShow(GtkWidget* popover, gpointer)
{
    // Kept alive while shown, so that it is still there to be popped down when the widget it
    // hangs on takes it off first.
    if (!g_object_get_data(G_OBJECT(popover), RefKey)) {
        g_object_ref(popover);
        g_object_set_data(G_OBJECT(popover), RefKey, GINT_TO_POINTER(1));
    }
    GtkWidget* parent = gtk_widget_get_parent(popover);
    if (parent && g_object_get_data(G_OBJECT(popover), ParentKey) != parent) {
        g_object_set_data(G_OBJECT(popover), ParentKey, parent);
        // Taken off the screen (unrealized) comes before destroyed, while the popover is still
        // its child: a drop-down's own list, say, is unparented before the drop-down's destroy.
        g_signal_connect_object(parent, "unrealize", G_CALLBACK(PopDownIfShown), popover, G_CONNECT_SWAPPED);
        g_signal_connect_object(parent, "destroy", G_CALLBACK(PopDownIfShown), popover, G_CONNECT_SWAPPED);
    }
}

inline void OnHide(GtkWidget* popover, gpointer)
{
    GiveFocusBack(popover);
    if (!g_object_get_data(G_OBJECT(popover), RefKey))
        return;
    g_object_set_data(G_OBJECT(popover), RefKey, nullptr);
    // Let go once the handlers of the close queued so far (unparenting it) have run.
    g_idle_add_once([](gpointer data) { g_object_unref(data); }, popover);
}

}  // namespace popover_hold_detail

/// From now on the popover is popped down when the widget it hangs on (its parent when it is
/// shown) is taken off the screen or destroyed while it is shown. Once per popover is enough; more calls do nothing.
inline void PopDownWhenParentGoes(GtkPopover* popover)
{
    using namespace popover_hold_detail;
    if (!popover || g_object_get_data(G_OBJECT(popover), HeldKey))
        return;
    g_object_set_data(G_OBJECT(popover), HeldKey, GINT_TO_POINTER(1));
    g_signal_connect(popover, "show", G_CALLBACK(OnShow), nullptr);
    g_signal_connect(popover, "hide", G_CALLBACK(OnHide), nullptr);
    if (gtk_widget_get_visible(GTK_WIDGET(popover)))
        OnShow(GTK_WIDGET(popover), nullptr);
}

/// Pops the popover up, popped down again when the widget it hangs on goes while it is shown.
inline void PopUpHeld(GtkPopover* popover)
{
    PopDownWhenParentGoes(popover);
    popover_hold_detail::RememberFocus(GTK_WIDGET(popover), GTK_WIDGET(popover));
    gtk_popover_popup(popover);
}

/// The same for the list of a toolkit drop-down (the popover it keeps among its children).
inline void PopDownListWhenGone(GtkWidget* dropDown)
{
    for (GtkWidget* child = gtk_widget_get_first_child(dropDown); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child))
            PopDownWhenParentGoes(GTK_POPOVER(child));
}

/// A toolbar's drop-down: a click on it leaves the keys where they were (its button does not
/// take them), and when its list closes they go back there (the text the user was in).
inline void KeysStayWhenDropDownChooses(GtkWidget* dropDown)
{
    for (GtkWidget* child = gtk_widget_get_first_child(dropDown); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_BUTTON(child)) {
            gtk_widget_set_focus_on_click(child, FALSE);
            gtk_widget_set_focusable(child, FALSE);
        }
    GtkGesture* press = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double, gpointer) {
                         GtkWidget* owner = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                         for (GtkWidget* c = gtk_widget_get_first_child(owner); c; c = gtk_widget_get_next_sibling(c))
                             if (GTK_IS_POPOVER(c))
                                 popover_hold_detail::RememberFocus(c, owner);
                     }),
                     nullptr);
    gtk_widget_add_controller(dropDown, GTK_EVENT_CONTROLLER(press));
    PopDownListWhenGone(dropDown);
}

/// The same for the popover of a menu button, the one it has now and any it is given later
/// (a menu model gives it one the toolkit makes). Once per button.
inline void PopDownMenuButtonPopoverWhenGone(GtkWidget* menuButton)
{
    constexpr const char* ButtonKey = "ov-popdown-button";
    if (!menuButton || !GTK_IS_MENU_BUTTON(menuButton) || g_object_get_data(G_OBJECT(menuButton), ButtonKey))
        return;
    g_object_set_data(G_OBJECT(menuButton), ButtonKey, GINT_TO_POINTER(1));
    auto watch = +[](GtkMenuButton* button, GParamSpec*, gpointer) {
        if (GtkPopover* popover = gtk_menu_button_get_popover(button))
            PopDownWhenParentGoes(popover);
    };
    g_signal_connect(menuButton, "notify::popover", G_CALLBACK(watch), nullptr);
    watch(GTK_MENU_BUTTON(menuButton), nullptr, nullptr);
}

namespace popover_hold_detail {

// Deepest first: a submenu hangs on a row of the menu that opened it. The children are
// taken, each held by a reference, before any pops down: a handler of a popover's closing
// may rebuild or remove its siblings, and the walk never reads a freed one.
inline void PopDownShownUnder(GtkWidget* widget)
{
    std::vector<GtkWidget*> children;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        children.push_back(GTK_WIDGET(g_object_ref(child)));
    for (GtkWidget* child : children) {
        PopDownShownUnder(child);
        if (GTK_IS_POPOVER(child))
            PopDownIfShown(child);
        g_object_unref(child);
    }
}

}  // namespace popover_hold_detail

/// Every popover under owner still shown when owner is taken off the screen or destroyed is
/// popped down, submenus before the menus they hang on: for popovers the toolkit makes and
/// makes again inside a widget (a menu bar's menus, made anew when its model's items change),
/// which no call of ours pops up. Once per owner.
inline void PopDownMenusUnderWhenGone(GtkWidget* owner)
{
    using namespace popover_hold_detail;
    constexpr const char* OwnerKey = "ov-popdown-owner";
    if (!owner || g_object_get_data(G_OBJECT(owner), OwnerKey))
        return;
    g_object_set_data(G_OBJECT(owner), OwnerKey, GINT_TO_POINTER(1));
    g_signal_connect(owner, "unrealize", G_CALLBACK(PopDownShownUnder), nullptr);
    g_signal_connect(owner, "destroy", G_CALLBACK(PopDownShownUnder), nullptr);
}

}  // namespace ov::gtk
