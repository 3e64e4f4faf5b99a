// The bars other owners lend a window's toolbar area (see rebar.h): which bar a band holds
// now, how large it asks to be, and moving it into the area and back to its own place.

#include "app/commands/gtk/rebar.h"

#include "app/commands/gtk/tab_bar.h"
#include "app/commands/pending/bars.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/cell_bar.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/filter_bar.h"
#include "app/find/gtk/find_bar.h"
#include "app/shell/gtk/keys_back.h"

#include <algorithm>

namespace ov::gtk {

namespace {

// Moves widget under parent (a box: after `after`, or first with after null, or last with
// last set; a plain widget: as its child), keeping the keyboard focus inside it (a text box
// with its caret and selection as they were).
void Reparent(GtkWidget* widget, GtkWidget* parent, GtkWidget* after, bool last)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    const bool focused = focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    if (focused) {
        g_object_ref(focus);
        // The focus leaves before the move (its widget told so), and comes back after it.
        gtk_root_set_focus(root, nullptr);
    }
    g_object_ref(widget);
    const COVTextCarets carets(widget);  // the boxes' carets stay where the user left them
    if (GtkWidget* old = gtk_widget_get_parent(widget)) {
        if (GTK_IS_BOX(old))
            gtk_box_remove(GTK_BOX(old), widget);
        else
            gtk_widget_unparent(widget);
    }
    if (GTK_IS_BOX(parent)) {
        if (last)
            gtk_box_append(GTK_BOX(parent), widget);
        else
            gtk_box_insert_child_after(GTK_BOX(parent), widget, after);
    } else {
        gtk_widget_set_parent(widget, parent);
    }
    g_object_unref(widget);
    if (focused) {
        if (gtk_widget_get_root(focus) && gtk_widget_is_visible(focus))
            OVGiveKeysBack(focus);  // a box keeps its caret and selection
        g_object_unref(focus);
    }
}

}  // namespace

void OVToolbarFollowBar(GtkWidget* bar, uint64_t document)
{
    g_signal_connect(bar, "notify::visible", G_CALLBACK(+[](GtkWidget*, GParamSpec*, gpointer data) {
                         OVToolbarBarsChanged(OVDocumentWindow(uint64_t(GPOINTER_TO_SIZE(data))));
                     }),
                     GSIZE_TO_POINTER(document));
    OVToolbarBarsChanged(OVDocumentWindow(document));
}

std::optional<COVLentBar> OVLentBarOf(GtkWindow* window, OVToolbarBand band)
{
    if (!window)
        return std::nullopt;
    const uint64_t doc = OVCurrentDocumentIn(window);
    GtkWidget* widget = nullptr;
    uint64_t owner = 0;
    switch (band) {
    case OVToolbarBandMarkers:
        widget = static_cast<GtkWidget*>(OVMarkersBarOf(window));
        break;
    case OVToolbarBandFilter:
        // The bar while it is on, and its band placed in the area.
        if (doc && OVToolbarBandShown(band) && OVFilterBarShown(doc))
            widget = GTK_WIDGET(OVFilterBarOf(doc));
        owner = doc;
        break;
    case OVToolbarBandFind:
        if (doc && OVToolbarBandShown(band) && OVFindBarShown(doc))
            widget = GTK_WIDGET(OVFindBarOf(doc));
        owner = doc;
        break;
    case OVToolbarBandCell:
        widget = doc ? static_cast<GtkWidget*>(OVDocumentCellBar(doc)) : nullptr;
        owner = doc;
        break;
    case OVToolbarBandTabs:
        if (OvTabBar* tabs = OVTabBarOf(window)) {
            const bool wants = OVTabBarModel(tabs).WantsBand();
            if (!wants)
                OVTabBarSetInRebar(tabs, false);
            else
                widget = GTK_WIDGET(tabs);
        }
        break;
    default:
        break;
    }
    if (!widget)
        return std::nullopt;
    return COVLentBar{widget, owner, band};
}

void OVMeasureLentBar(const COVLentBar& bar, double& naturalWidth, double& barHeight, double& minimumWidth)
{
    // The area places a widget at no less than its minimum width (the toolkit gives no less):
    // the band holding it is made at least that wide.
    int minimum = 0, natural = 0;
    gtk_widget_measure(bar.widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    minimumWidth = double(std::max(minimum, 0));
    if (bar.band == OVToolbarBandTabs && OV_IS_TAB_BAR(bar.widget)) {
        const COVTabBar& model = OVTabBarModel(OV_TAB_BAR(bar.widget));
        naturalWidth = model.NaturalWidth();
        barHeight = model.BarHeight();
        return;
    }
    naturalWidth = double(std::max(minimum, natural));
    gtk_widget_measure(bar.widget, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
    barHeight = double(std::max(minimum, natural));
}

void OVTakeLentBar(OvRebar* rebar, const COVLentBar& bar)
{
    if (gtk_widget_get_parent(bar.widget) == GTK_WIDGET(rebar))
        return;
    Reparent(bar.widget, GTK_WIDGET(rebar), nullptr, false);
    // In the area a bar draws no grip and no background of its own.
    if (OV_IS_FILTER_BAR(bar.widget))
        OVFilterBarSetInRebar(OV_FILTER_BAR(bar.widget), true);
    else if (OV_IS_FIND_BAR(bar.widget))
        OVFindBarSetInRebar(OV_FIND_BAR(bar.widget), true);
    else if (OV_IS_TAB_BAR(bar.widget))
        OVTabBarSetInRebar(OV_TAB_BAR(bar.widget), true);
}

void OVReturnLentBar(OvRebar* rebar, const COVLentBar& bar)
{
    GtkWidget* widget = bar.widget;
    if (gtk_widget_get_parent(widget) != GTK_WIDGET(rebar))
        return;  // its owner placed it elsewhere already
    gtk_widget_set_child_visible(widget, TRUE);
    if (OV_IS_TAB_BAR(widget)) {
        OVTabBarSetInRebar(OV_TAB_BAR(widget), false);
        // Between the area and the current page, where the window put it.
        if (GtkWidget* box = gtk_widget_get_parent(GTK_WIDGET(rebar)); box && GTK_IS_BOX(box)) {
            Reparent(widget, box, GTK_WIDGET(rebar), false);
            return;
        }
    } else if (bar.document) {
        if (GtkBox* slot = OVDocumentBarSlot(bar.document)) {
            if (OV_IS_FILTER_BAR(widget))
                OVFilterBarSetInRebar(OV_FILTER_BAR(widget), false);
            else if (OV_IS_FIND_BAR(widget))
                OVFindBarSetInRebar(OV_FIND_BAR(widget), false);
            // The find bar above the filter bar, as their owners place them.
            Reparent(widget, GTK_WIDGET(slot), nullptr, !OV_IS_FIND_BAR(widget));
            return;
        }
    }
    // No place of its own any more (its document closed): it goes, and its owner forgets it
    // (a reference still held elsewhere, such as a pending callback's, does not keep it).
    gpointer alive = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), &alive);
    gtk_widget_unparent(widget);
    if (alive) {
        g_object_remove_weak_pointer(G_OBJECT(widget), &alive);
        g_object_run_dispose(G_OBJECT(widget));
    }
}

}  // namespace ov::gtk
