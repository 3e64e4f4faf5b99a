#pragma once
// Real clicks on the filter bar's buttons as a person reaches them at any window width: on the
// bar where a button has room, else through the chevron's popover, which lists the buttons
// without room. A window is no wider than its screen: on a small one the bar's last buttons
// are behind the chevron, and a button's menu pops up under the chevron.

#include "app/find/gtk/filter_bar.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ov::gtk::test {

/// The descendant of root named name (a row of the chevron's popover, a menu's row), or null.
inline GtkWidget* GtkTestNamedWithin(GtkWidget* root, const std::string& name)
{
    if (!root)
        return nullptr;
    if (gtk_widget_get_name(root) == name)
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = GtkTestNamedWithin(child, name))
            return found;
    return nullptr;
}

/// Whether widget is on screen in its parent's layout (mapped, not left out of it).
inline bool GtkTestLaidOut(GtkWidget* widget)
{
    return widget && gtk_widget_get_mapped(widget) && gtk_widget_get_child_visible(widget);
}

/// Where button shows on screen: the button where it has room on the bar, else the chevron
/// (its menu pops up under the chevron then); null when neither is.
inline GtkWidget* FilterBarButtonShownAt(OvFilterBar* bar, GtkWidget* button)
{
    GtkWidget* chevron = OVFilterBarChevron(bar);
    return GtkTestLaidOut(button) ? button : GtkTestLaidOut(chevron) ? chevron : nullptr;
}

/// A real click on the bar's button of id once the bar's layout stays as it is: on the button,
/// or on the chevron and then the button's row of its popover; whether the clicks were made
/// (a failure names what was missing).
inline bool ClickFilterBarButton(OvFilterBar* bar, const char* id)
{
    GtkWidget* button = OVFilterBarButtonOf(bar, id);
    if (!button) {
        ADD_FAILURE() << id << " is no button of the bar";
        return false;
    }
    // A window shown is laid out again once it has its size (the screen may make it narrower
    // than it asked for): the bar's row is placed for the width it keeps.
    if (!SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(bar)) && gtk_widget_get_width(GTK_WIDGET(bar)) > 0; }) ||
        !GtkTestWaitUntilStill(GTK_WIDGET(bar))) {
        ADD_FAILURE() << "the bar is not laid out";
        return false;
    }
    GtkWidget* chevron = OVFilterBarChevron(bar);
    GtkWidget* shown = nullptr;
    if (!SpinUntil([&] { return gtk_widget_is_sensitive(button) && (shown = FilterBarButtonShownAt(bar, button)); })) {
        ADD_FAILURE() << id << " enabled and on screen, or the chevron; the bar is " << gtk_widget_get_width(GTK_WIDGET(bar))
                      << " wide, " << OVFilterBarClippedButtons(bar).size() << " clipped";
        return false;
    }
    if (!GtkTestWaitUntilStill(shown) || !GtkTestClickMiddle(shown))
        return false;
    if (shown == button)
        return true;
    // The row of the button in the chevron's open popover, once it is laid out.
    GtkWidget* popover = nullptr;
    GtkWidget* row = nullptr;
    const bool listed = SpinUntil([&] {
        popover = GtkTestOpenPopover(chevron);
        row = GtkTestNamedWithin(popover, id);
        return row && gtk_widget_get_mapped(row) && gtk_widget_get_width(row) > 0;
    });
    EXPECT_TRUE(listed) << "the chevron's popover lists " << id;
    if (!listed || !GtkTestWaitUntilStill(row) || !GtkTestClickMiddle(row))
        return false;
    // The row's click closes the popover before the button acts (a menu of the button then
    // pops up under the chevron in its place).
    const GtkTestWatch watch(popover);
    const bool closed = SpinUntil([&] { return !watch.Get() || !gtk_widget_get_mapped(GTK_WIDGET(watch.Get())); });
    EXPECT_TRUE(closed) << "the row's click closed the chevron's popover";
    return closed;
}

/// Whether the screen that shows the bar is at least as wide as the whole bar asks for (every
/// button and box with room of its own, no chevron).
inline bool FilterBarScreenFitsWholeBar(OvFilterBar* bar)
{
    GtkWidget* widget = GTK_WIDGET(bar);
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(gtk_widget_get_display(widget), surface) : nullptr;
    if (!monitor)
        return false;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    return area.width >= natural;
}

/// The bar's natural width (all of it with room).
inline int FilterBarNaturalWidth(OvFilterBar* bar)
{
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(bar), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    return natural;
}

}  // namespace ov::gtk::test
