// The icon grid (see toolbar_images.h).

#include "app/commands/gtk/toolbar_images.h"

#include <cmath>

namespace {

// Holds the state of one grid widget, attached to it as object data rather than kept in its
// instance struct. The model decides geometry, selection and the enabled state: the handlers feed
// it clicks, arrows and heights, and the snapshot reads it back. With an empty icons list the
// cells show the built-in toolbar images, otherwise cell i shows icons[i].
struct CGrid {
    COVToolbarIconGrid model;
    std::vector<ov::gtk::GObjectPtr<GdkTexture>> icons;
    std::function<void(int64_t)> chosen;
};

// Null until OVNewToolbarIconGrid has attached the state, which is why the widget's virtual
// methods test the result. The handlers and the setters below dereference it directly, so they
// need a widget made by that function.
CGrid* GridOf(GtkWidget* widget)
{
    return static_cast<CGrid*>(g_object_get_data(G_OBJECT(widget), "ov-icon-grid"));
}

// Runs once the model has accepted a click or an arrow: the redraw is queued first, then the
// callback gets the new index. A selection made straight through OVToolbarIconGridModel does not
// pass here, so it neither redraws nor calls back.
void Chose(GtkWidget* widget, CGrid& grid)
{
    gtk_widget_queue_draw(widget);
    if (grid.chosen)
        grid.chosen(grid.model.Selected());
}

}  // namespace

G_BEGIN_DECLS
#define OV_TYPE_ICON_GRID (ov_icon_grid_get_type())
G_DECLARE_FINAL_TYPE(OvIconGrid, ov_icon_grid, OV, ICON_GRID, GtkWidget)
G_END_DECLS

struct _OvIconGrid {
    GtkWidget parent_instance;
};

G_DEFINE_TYPE(OvIconGrid, ov_icon_grid, GTK_TYPE_WIDGET)

// The selected cell filled, every icon 16 × 16 in its cell inset by 3.
static void ov_icon_grid_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    CGrid* grid = GridOf(widget);
    if (!grid)
        return;
    const COVToolbarIconGrid& model = grid->model;
    const GdkRGBA label = ov::gtk::OVThemeColour(widget, "window_fg_color", "#2e3436");
    const GdkRGBA selectedText = ov::gtk::OVThemeColour(widget, "accent_fg_color", "#ffffff");
    const GdkRGBA selectedFill = ov::gtk::OVThemeColour(widget, "accent_bg_color", "#3584e4");
    GdkDisplay* display = gtk_widget_get_display(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    // A light label colour stands for a dark theme. The fallback #2e3436 has a luminance of about
    // 0.2, so it counts as a light theme.
    const bool dark = 0.2126 * label.red + 0.7152 * label.green + 0.0722 * label.blue > 0.5;
    for (int64_t i = 0; i < model.IconCount(); ++i) {
        const COVRect cell = model.RectOfIcon(i);
        const bool highlighted = i == model.Selected() && model.Enabled();
        if (highlighted) {
            // The fill lies one unit inside the cell on each side. The clip is what rounds its
            // corners, since a colour node is a plain rectangle, and each push needs its pop.
            GskRoundedRect rounded;
            const graphene_rect_t inset = GRAPHENE_RECT_INIT(float(cell.x + 1), float(cell.y + 1), float(cell.width - 2),
                                                             float(cell.height - 2));
            gsk_rounded_rect_init_from_rect(&rounded, &inset, 3);
            gtk_snapshot_push_rounded_clip(snapshot, &rounded);
            gtk_snapshot_append_color(snapshot, &selectedFill, &inset);
            gtk_snapshot_pop(snapshot);
        }
        // The index is checked against the list because the model keeps its own count. A cell
        // without a picture is skipped, though its selection fill is already drawn.
        GdkPaintable* icon = grid->icons.empty()
                                 ? ov::gtk::OVToolbarImage(display, OVToolbarGridIconNumber(i), 16, scale)
                                 : (size_t(i) < grid->icons.size() ? GDK_PAINTABLE(grid->icons[size_t(i)].Get()) : nullptr);
        if (!icon)
            continue;
        gtk_snapshot_save(snapshot);
        const graphene_point_t at = GRAPHENE_POINT_INIT(float(cell.x + 3), float(cell.y + 3));
        gtk_snapshot_translate(snapshot, &at);
        // The selected icon is drawn with its accents off, in the text colour that belongs to the
        // fill, so that no accent shade lands on the accent background.
        ov::gtk::OVDrawToolbarImageAccent(snapshot, icon, 16, highlighted ? selectedText : label, model.IconOpacity(),
                                          model.Enabled() && !highlighted, dark);
        gtk_snapshot_restore(snapshot);
    }
}

// The height asked for is a single cell, whatever the number of icons, while the width is what the
// model needs with its present rows.
static void ov_icon_grid_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int*,
                                 int*)
{
    CGrid* grid = GridOf(widget);
    const int size = !grid ? 0
                     : orientation == GTK_ORIENTATION_HORIZONTAL ? int(grid->model.Width())
                                                                 : int(COVToolbarIconGrid::Cell);
    *minimum = *natural = size;
}

static void ov_icon_grid_size_allocate(GtkWidget* widget, int, int height, int)
{
    // An allocation at a height the model already has changes nothing, and that ends the cycle of
    // refit, queued resize and new allocation. The idle callback holds its own reference to the
    // widget, dropped by the destroy notify, so the widget cannot be freed while it waits.
    if (CGrid* grid = GridOf(widget); grid && std::abs(grid->model.Height() - height) > 0.5) {
        grid->model.FitHeight(height);
        // The width follows the rows: measured again once this allocation is over.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) {
            gtk_widget_queue_resize(GTK_WIDGET(data));
            return G_SOURCE_REMOVE;
        }, g_object_ref(widget), g_object_unref);
    }
}

static void ov_icon_grid_class_init(OvIconGridClass* klass)
{
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->snapshot = ov_icon_grid_snapshot;
    widget->measure = ov_icon_grid_measure;
    widget->size_allocate = ov_icon_grid_size_allocate;
    gtk_widget_class_set_css_name(widget, "ovicongrid");
}

static void ov_icon_grid_init(OvIconGrid*) {}

namespace ov::gtk {

// The name is looked up in the widget's style context, so the theme in use decides. The fallback
// must be a text that gdk_rgba_parse understands, because its result is not checked.
GdkRGBA OVThemeColour(GtkWidget* widget, const char* name, const char* fallback)
{
    GdkRGBA colour;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), name, &colour))
        return colour;
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_rgba_parse(&colour, fallback);
    return colour;
}

GtkWidget* OVNewToolbarIconGrid(std::function<void(int64_t index)> chosen)
{
    GtkWidget* widget = GTK_WIDGET(g_object_new(OV_TYPE_ICON_GRID, nullptr));
    auto* grid = new CGrid;
    grid->chosen = std::move(chosen);
    // The widget owns the state from here on and deletes it with itself.
    g_object_set_data_full(G_OBJECT(widget), "ov-icon-grid", grid, [](gpointer data) { delete static_cast<CGrid*>(data); });
    // Key events reach the controller below through the keyboard focus, so the widget has to be
    // able to take it.
    gtk_widget_set_focusable(widget, TRUE);
    gtk_widget_set_can_focus(widget, TRUE);
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer) {
                         GtkWidget* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                         CGrid& g = *GridOf(self);
                         if (!g.model.Enabled())
                             return;
                         // The focus is taken even when the click hits no icon, so the arrows work
                         // afterwards. The callback runs only if the model reports a change.
                         gtk_widget_grab_focus(self);
                         if (g.model.Click(x, y))
                             Chose(self, g);
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* controller, guint key, guint, GdkModifierType,
                                                         gpointer) -> gboolean {
                         GtkWidget* self = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                         CGrid& g = *GridOf(self);
                         // The model's direction codes are 0 up, 1 down, 2 left and 3 right; the
                         // keypad arrows count as the plain ones.
                         int direction = -1;
                         switch (key) {
                         case GDK_KEY_Up:
                         case GDK_KEY_KP_Up:
                             direction = 0;
                             break;
                         case GDK_KEY_Down:
                         case GDK_KEY_KP_Down:
                             direction = 1;
                             break;
                         case GDK_KEY_Left:
                         case GDK_KEY_KP_Left:
                             direction = 2;
                             break;
                         case GDK_KEY_Right:
                         case GDK_KEY_KP_Right:
                             direction = 3;
                             break;
                         default:
                             return FALSE;
                         }
                         // An arrow that moved nothing (at an edge) is left to focus navigation.
                         if (!g.model.Arrow(direction))
                             return FALSE;
                         Chose(self, g);
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, keys);
    return widget;
}

// The reference lives as long as the widget. Nothing here queues a redraw or a resize, so a caller
// that changes the model must do that itself.
COVToolbarIconGrid& OVToolbarIconGridModel(GtkWidget* grid)
{
    return GridOf(grid)->model;
}

void OVSetToolbarIconGridEnabled(GtkWidget* widget, bool enabled)
{
    GridOf(widget)->model.SetEnabled(enabled);
    gtk_widget_queue_draw(widget);
}

// The list and the model's count are set together, which keeps cell i and icons[i] in step. A
// resize is queued rather than a mere redraw, because the width depends on the count.
void OVSetToolbarIconGridIcons(GtkWidget* widget, std::vector<GObjectPtr<GdkTexture>> icons)
{
    CGrid& grid = *GridOf(widget);
    grid.icons = std::move(icons);
    grid.model.SetIconCount(int64_t(grid.icons.size()));
    gtk_widget_queue_resize(widget);
}

}  // namespace ov::gtk
