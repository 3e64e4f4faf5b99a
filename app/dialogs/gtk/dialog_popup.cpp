/*
 * Shrinks the font of a GtkDropDown to suit the width the widget is given. SetItems refits at
 * once; a new width queues RefitLater, which refits after the allocation. Both go through FitFont,
 * which turns the chosen size into a CSS class on the drop-down and records it in smaller, and
 * then through UpdateTip. The tip is measured at the recorded size, so the fit has to come first.
 * A new selection refreshes the tip alone.
 */
#include "app/dialogs/gtk/dialog_popup.h"

#include "app/dialogs/model/dialog_view_model.h"
#include "app/dialogs/model/text_measure.h"
#include "app/shell/gtk/popover_hold.h"

#include <cmath>

struct _OvDialogPopUp {
    GtkWidget parent_instance;
    GtkWidget* dropDown;
    GtkStringList* items;
    // Points below the dialog font now in force, matching the CSS class on dropDown; 0 means no
    // class is set.
    int smaller;
    // The last width a refit was queued for; it starts at 0, so the first real allocation queues
    // one.
    int fittedWidth;
};

G_DEFINE_TYPE(OvDialogPopUp, ov_dialog_pop_up, GTK_TYPE_WIDGET)

namespace {

// Gives 0 for an empty list. Nothing is cached: each call measures the titles again at the given
// size.
double WidestTitle(OvDialogPopUp* popUp, double size)
{
    const IOVTextMeasure& measure = OVDialogTextMeasure();
    double widest = 0;
    const guint count = g_list_model_get_n_items(G_LIST_MODEL(popUp->items));
    for (guint i = 0; i < count; ++i)
        widest = std::max(widest, measure.TextWidth(gtk_string_list_get_string(popUp->items, i), size));
    return widest;
}

void UpdateTip(OvDialogPopUp* popUp)
{
    const std::string cut = ov::gtk::CutTitle(popUp);
    gtk_widget_set_tooltip_text(GTK_WIDGET(popUp), cut.empty() ? nullptr : cut.c_str());
}

// The font depends on the widest title, not on the selected one, so a selection needs a new tip
// but no refit.
void OnSelected(GObject*, GParamSpec*, gpointer data)
{
    UpdateTip(OV_DIALOG_POP_UP(data));
}

/// The selected title in the button: one line, cut off with an ellipsis where it does not fit.
void SetUpTitle(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_list_item_set_child(item, label);
}

void BindTitle(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    GtkStringObject* title = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), title ? gtk_string_object_get_string(title) : "");
}

// Takes over the reference size_allocate added for it, so the widget outlives the wait, and
// releases it after its single run.
gboolean RefitLater(gpointer data)
{
    OvDialogPopUp* popUp = OV_DIALOG_POP_UP(data);
    ov::gtk::FitFont(popUp);
    UpdateTip(popUp);
    g_object_unref(popUp);
    return G_SOURCE_REMOVE;
}

}  // namespace

// No layout manager: GTK calls size_allocate only for widgets without one.
static void ov_dialog_pop_up_measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                                     int* minimumBaseline, int* naturalBaseline)
{
    // The template gives the width: the list asks for no more than it must have.
    gtk_widget_measure(OV_DIALOG_POP_UP(widget)->dropDown, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // A minimum of 30 and a natural width of 180 are reported as 30 and 30.
    if (orientation == GTK_ORIENTATION_HORIZONTAL)
        *natural = *minimum;
}

static void ov_dialog_pop_up_size_allocate(GtkWidget* widget, int width, int height, int baseline)
{
    OvDialogPopUp* popUp = OV_DIALOG_POP_UP(widget);
    const GtkAllocation all{0, 0, width, height};
    gtk_widget_size_allocate(popUp->dropDown, &all, baseline);
    // A new width refits the font, after this allocation (a font change lays out again).
    if (width != popUp->fittedWidth) {
        // Recorded before the refit runs, so the layout that a font change causes at the same
        // width queues nothing more: 120 to 90 queues one refit, 90 to 90 none.
        popUp->fittedWidth = width;
        g_idle_add(RefitLater, g_object_ref(popUp));
    }
}

static void ov_dialog_pop_up_dispose(GObject* object)
{
    OvDialogPopUp* popUp = OV_DIALOG_POP_UP(object);
    // Dispose can run more than once; clearing the pointer makes the unparenting happen once, and
    // GTK expects children gone before the widget is finalized.
    g_clear_pointer(&popUp->dropDown, gtk_widget_unparent);
    G_OBJECT_CLASS(ov_dialog_pop_up_parent_class)->dispose(object);
}

static void ov_dialog_pop_up_class_init(OvDialogPopUpClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = ov_dialog_pop_up_dispose;
    GTK_WIDGET_CLASS(klass)->measure = ov_dialog_pop_up_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = ov_dialog_pop_up_size_allocate;
}

static void ov_dialog_pop_up_init(OvDialogPopUp* popUp)
{
    popUp->items = gtk_string_list_new(nullptr);
    // The drop-down takes over the reference to the string list, so items is a borrowed pointer
    // and dispose does not release it.
    popUp->dropDown = gtk_drop_down_new(G_LIST_MODEL(popUp->items), nullptr);
    ov::gtk::PopDownListWhenGone(popUp->dropDown);
    GtkListItemFactory* button = gtk_signal_list_item_factory_new();
    g_signal_connect(button, "setup", G_CALLBACK(SetUpTitle), nullptr);
    g_signal_connect(button, "bind", G_CALLBACK(BindTitle), nullptr);
    gtk_drop_down_set_factory(GTK_DROP_DOWN(popUp->dropDown), button);
    g_object_unref(button);
    // The open list shows whole titles.
    GtkListItemFactory* list = gtk_signal_list_item_factory_new();
    g_signal_connect(list, "setup", G_CALLBACK(SetUpTitle), nullptr);
    g_signal_connect(list, "bind", G_CALLBACK(BindTitle), nullptr);
    // Handlers run in the order they were connected: this one needs the label SetUpTitle has just
    // made.
    g_signal_connect(list, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
                         gtk_label_set_ellipsize(GTK_LABEL(gtk_list_item_get_child(item)), PANGO_ELLIPSIZE_NONE);
                     }), nullptr);
    gtk_drop_down_set_list_factory(GTK_DROP_DOWN(popUp->dropDown), list);
    g_object_unref(list);
    gtk_widget_set_parent(popUp->dropDown, GTK_WIDGET(popUp));
    g_signal_connect(popUp->dropDown, "notify::selected", G_CALLBACK(OnSelected), popUp);
}

namespace ov::gtk {

std::string SmallerFontClass(int points)
{
    return points <= 0 ? std::string() : "ov-dialog-font-smaller-" + std::to_string(points);
}

double NaturalWidthSmaller(GtkWidget* widget, int points)
{
    const std::string css = SmallerFontClass(points);
    if (!css.empty())
        gtk_widget_add_css_class(widget, css.c_str());
    int minimum = 0, natural = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    if (!css.empty())
        gtk_widget_remove_css_class(widget, css.c_str());
    return double(natural);
}

OvDialogPopUp* OVNewDialogPopUp()
{
    return OV_DIALOG_POP_UP(g_object_new(OV_TYPE_DIALOG_POP_UP, nullptr));
}

GtkDropDown* DropDownOf(OvDialogPopUp* popUp)
{
    return GTK_DROP_DOWN(popUp->dropDown);
}

void SetItems(OvDialogPopUp* popUp, const std::vector<std::string>& titles)
{
    const guint count = g_list_model_get_n_items(G_LIST_MODEL(popUp->items));
    std::vector<const char*> strings;
    for (const std::string& title : titles)
        strings.push_back(title.c_str());
    // The splice reads up to a null entry and copies the strings, so titles need to live only for
    // this call.
    strings.push_back(nullptr);
    gtk_string_list_splice(popUp->items, 0, count, strings.data());
    // While the width is still 0 this changes nothing; the first allocation brings the fit.
    FitFont(popUp);
    UpdateTip(popUp);
}

void FitFont(OvDialogPopUp* popUp)
{
    const double base = OVDialogTextMeasure().FontSize();
    const int width = gtk_widget_get_width(GTK_WIDGET(popUp));
    const bool hasItems = g_list_model_get_n_items(G_LIST_MODEL(popUp->items)) > 0;
    if (width <= 0)
        return;
    const double size = OVPopUpFontSize(base, width, hasItems, [popUp](double s) { return WidestTitle(popUp, s); });
    // From a base of 13, a chosen size of 11 gives 2, and one of 11.4 also gives 2, since the
    // classes go by whole points.
    const int smaller = int(std::lround(base - size));
    if (smaller == popUp->smaller)
        return;
    // The old class goes before the new one comes, so the drop-down carries at most one of them.
    if (popUp->smaller > 0)
        gtk_widget_remove_css_class(popUp->dropDown, SmallerFontClass(popUp->smaller).c_str());
    popUp->smaller = smaller;
    if (smaller > 0)
        gtk_widget_add_css_class(popUp->dropDown, SmallerFontClass(smaller).c_str());
}

double FontSizeOf(OvDialogPopUp* popUp)
{
    return OVDialogTextMeasure().FontSize() - popUp->smaller;
}

std::string CutTitle(OvDialogPopUp* popUp)
{
    const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(popUp->dropDown));
    // Also keeps a null string out of the std::string below: GTK returns null for a position past
    // the end.
    if (selected == GTK_INVALID_LIST_POSITION || selected >= g_list_model_get_n_items(G_LIST_MODEL(popUp->items)))
        return {};
    const std::string title = gtk_string_list_get_string(popUp->items, selected);
    if (title.empty())
        return {};
    const double width = OVDialogTextMeasure().TextWidth(title, FontSizeOf(popUp));
    return OVPopUpTitleCut(width, gtk_widget_get_width(GTK_WIDGET(popUp))) ? title : std::string();
}

}  // namespace ov::gtk
