// The toolbar area's small widgets: buttons, separators and grips (see rebar.h).

#include "app/commands/gtk/rebar.h"

#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/toolbar/rebar_button_look.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/gtk/document_window.h"
#include "app/commands/gtk/command_actions.h"
#include "app/pane/gtk/pane_draw.h"
#include "app/shell/strings.h"

#include <cmath>
#include <memory>

// Draws and handles the input of the three small widgets a toolbar area is made of: buttons,
// separator lines and grips. A button paints from a view object it shares with its maker, and its
// pointer handlers write the hover and highlight flags back into that view before they queue a
// redraw. Clicks and grip drags are not acted on here: they go to the area, found as the widget's
// direct parent, and are dropped when there is none. Whoever changes a view from outside has to
// call OVRebarButtonChanged afterwards, because nothing here watches it.
struct _OvRebarButton {
    GtkWidget parent_instance;
    // A pointer to a shared_ptr, because GObject hands out zeroed memory and runs no C++
    // constructor or destructor: the instance init makes it with new and finalize deletes it.
    std::shared_ptr<COVRebarView>* view;  // owned
};

G_DEFINE_FINAL_TYPE(OvRebarButton, ov_rebar_button, GTK_TYPE_WIDGET)

struct _OvRebarSeparator {
    GtkWidget parent_instance;
};

G_DEFINE_FINAL_TYPE(OvRebarSeparator, ov_rebar_separator, GTK_TYPE_WIDGET)

struct _OvRebarGrip {
    GtkWidget parent_instance;
    // Zero-filled by GObject until OVNewRebarGrip sets it; GripStep passes it on so the area knows
    // which band is dragged.
    OVToolbarBand band;
};

G_DEFINE_FINAL_TYPE(OvRebarGrip, ov_rebar_grip, GTK_TYPE_WIDGET)

namespace ov::gtk {

// Defined with the area (rebar.cpp).
void OVRebarButtonPressed(OvRebar* rebar, OvRebarButton* button, bool dropDown);
// step is 0 at the start of a drag, 1 for each move and 2 at its end; x and y are in the area's
// coordinates, and are just 0, 0 for step 2.
void OVRebarGripDrag(OvRebar* rebar, OVToolbarBand band, int step, double x, double y);
// These four are defined at the end of this file.
GtkWidget* OVNewRebarButton(std::shared_ptr<COVRebarView> view);
GtkWidget* OVNewRebarSeparator();
GtkWidget* OVNewRebarGrip(OVToolbarBand band);
void OVRebarButtonChanged(OvRebarButton* button);

namespace {

// Scales the alpha the colour already has instead of replacing it: a label of alpha 0.8 asked for
// at 0.7 comes out at 0.56.
GdkRGBA WithAlpha(GdkRGBA colour, float alpha)
{
    colour.alpha *= alpha;
    return colour;
}

// Matches part of the theme's name, so variants such as HighContrastInverse count too. Without
// default settings (no display) the answer is false.
bool HighContrastTheme()
{
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gchar* name = nullptr;
    // g_object_get hands out a copy of the string, which is freed below.
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const bool high = name && g_strstr_len(name, -1, "HighContrast");
    g_free(name);
    return high;
}

// Built anew for each drawing, so a change of theme shows at the next redraw with nothing to
// invalidate.
COVRebarButtonColours ColoursOf(GtkWidget* widget)
{
    COVRebarButtonColours c;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &c.label);
    G_GNUC_END_IGNORE_DEPRECATIONS
    c.accent = OVThemeColour(widget, "accent_bg_color", "#3584e4");
    c.secondary = WithAlpha(c.label, 0.7f);
    c.tertiary = WithAlpha(c.label, 0.4f);
    // The theme is judged by its text: a light label means a dark background. White averages 1 and
    // gives dark; a label of 0.2 in each channel does not.
    c.dark = (c.label.red + c.label.green + c.label.blue) / 3 > 0.5f;
    c.highContrast = HighContrastTheme();
    return c;
}

void RoundedRect(GskRoundedRect* out, const COVRect& r, double radius)
{
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(float(r.x), float(r.y), float(r.width), float(r.height));
    gsk_rounded_rect_init_from_rect(out, &rect, float(radius));
}

}  // namespace

// Returns a reference into this object, so the colours must outlive its use. A value without a
// case of its own gets the label colour.
const GdkRGBA& COVRebarButtonColours::Of(OVRebarColour colour) const
{
    switch (colour) {
    case OVRebarColour::Accent:
        return accent;
    case OVRebarColour::SecondaryLabel:
        return secondary;
    case OVRebarColour::TertiaryLabel:
        return tertiary;
    default:
        return label;
    }
}

// Gathers the view's state and the measured text into a COVRebarButtonState, lets
// OVRebarButtonLookOf decide places and colours, then paints background, image, arrow and text in
// that order. It needs no widget, so the PNG rendering shares it. A null image leaves the picture
// out, a null font keeps the context's own.
void OVDrawRebarButton(GtkSnapshot* snapshot, PangoContext* context, const COVRebarView& view,
                       const COVRebarButtonColours& colours, GdkPaintable* image, const PangoFontDescription* font)
{
    const double s = double(OVToolbarIconSize());
    PangoLayout* layout = pango_layout_new(context);
    if (font)
        pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, view.title.c_str(), -1);
    int textWidth = 0, textHeight = 0;
    // An empty layout still reports the height of a line; skipping the measure keeps both sizes 0
    // for a button without a title.
    if (!view.title.empty())
        pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    COVRebarButtonState state;
    state.width = view.width;
    state.height = view.height;
    state.enabled = view.enabled;
    // Only 1 counts as on; any other state, a mixed one included, is drawn as off.
    state.on = view.state == 1;
    state.highlighted = view.highlighted;
    state.hover = view.hover;
    state.highContrast = colours.highContrast;
    state.imagePosition = view.imagePosition;
    // Asks the view and not the image pointer, so the room for a picture is the same when none
    // could be loaded. With an icon size of 24 and an arrow the room is 36 by 24.
    if (view.HasImage()) {
        state.imageWidth = s + (view.arrow ? 12 : 0);
        state.imageHeight = s;
    }
    // A missing image counts as a template too, which gives an arrow drawn alone the tint.
    state.templateImage = !image || GTK_IS_SYMBOLIC_PAINTABLE(image) || OVToolbarImageHasAccent(image);
    state.textWidth = textWidth;
    state.textHeight = textHeight;
    const COVRebarButtonLook look = OVRebarButtonLookOf(state);
    if (look.background) {
        GskRoundedRect shape;
        RoundedRect(&shape, look.shape, look.radius);
        // The colour fills the whole bounding rectangle and the clip rounds it. The clip is popped
        // before the border is drawn, so the stroke is not cut by the background's shape.
        gtk_snapshot_push_rounded_clip(snapshot, &shape);
        const GdkRGBA fill = WithAlpha(colours.Of(look.fill), float(look.alpha));
        gtk_snapshot_append_color(snapshot, &fill, &shape.bounds);
        gtk_snapshot_pop(snapshot);
        if (look.stroke) {
            GskRoundedRect edge;
            RoundedRect(&edge, look.strokeShape, look.radius);
            const float widths[4] = {1, 1, 1, 1};
            const GdkRGBA c = colours.Of(look.strokeColour);
            const GdkRGBA colors[4] = {c, c, c, c};
            gtk_snapshot_append_border(snapshot, &edge, widths, colors);
        }
    }
    if (look.image) {
        const GdkRGBA& tint = colours.Of(look.tint);
        if (image) {
            gtk_snapshot_save(snapshot);
            const graphene_point_t at = GRAPHENE_POINT_INIT(float(look.imageRect.x), float(look.imageRect.y));
            gtk_snapshot_translate(snapshot, &at);
            OVDrawToolbarImageAccent(snapshot, image, s, tint, look.opacity, view.enabled, colours.dark);
            gtk_snapshot_restore(snapshot);
        }
        if (view.arrow) {
            // In the tint for a template image, else in the secondary label colour.
            gtk_snapshot_save(snapshot);
            // The same origin as the image: the arrow's place is worked out from the icon size s,
            // in the extra 12 units reserved above.
            const graphene_point_t at = GRAPHENE_POINT_INIT(float(look.imageRect.x), float(look.imageRect.y));
            gtk_snapshot_translate(snapshot, &at);
            OVDrawToolbarDropDownArrow(snapshot, s, state.templateImage ? tint : colours.secondary);
            gtk_snapshot_restore(snapshot);
        }
    }
    if (look.text) {
        gtk_snapshot_save(snapshot);
        const graphene_point_t at = GRAPHENE_POINT_INIT(float(look.textX), float(look.textY));
        gtk_snapshot_translate(snapshot, &at);
        gtk_snapshot_append_layout(snapshot, layout, &colours.Of(look.textColour));
        gtk_snapshot_restore(snapshot);
    }
    g_object_unref(layout);
}

// Also the grip class's snapshot handler, so its signature has to stay that of GtkWidgetClass.
void OVSnapshotToolbarGrip(GtkWidget* widget, GtkSnapshot* snapshot)
{
    const GdkRGBA colour = ColoursOf(widget).tertiary;
    const COVRect bounds{0, 0, double(gtk_widget_get_width(widget)), double(gtk_widget_get_height(widget))};
    // At scale 1 a dot between two device pixels is moved onto the right one (not blurred over both).
    const bool snap = gtk_widget_get_scale_factor(widget) == 1;
    for (const COVRect& d : OVToolbarGripDots(bounds)) {
        const double x = snap ? std::floor(d.x + 0.5) : d.x, y = snap ? std::floor(d.y + 0.5) : d.y;
        const graphene_rect_t dot = GRAPHENE_RECT_INIT(float(x), float(y), float(d.width), float(d.height));
        gtk_snapshot_append_color(snapshot, &colour, &dot);
    }
}

GBytes* OVRenderRebarButtonPNG(PangoContext* context, const COVRebarView& view, const COVRebarButtonColours& colours,
                               GdkPaintable* image, const PangoFontDescription* font)
{
    return OVRenderSnapshotPNG([&](GtkSnapshot* snapshot) { OVDrawRebarButton(snapshot, context, view, colours, image, font); },
                               view.width, view.height);
}

}  // namespace ov::gtk

using namespace ov::gtk;

namespace {

// Looks at the direct parent only: a widget put inside another container within the area would no
// longer reach it.
OvRebar* RebarOf(GtkWidget* widget)
{
    GtkWidget* parent = gtk_widget_get_parent(widget);
    return parent && OV_IS_REBAR(parent) ? OV_REBAR(parent) : nullptr;
}

// Never null after the instance init, which installs a default view. The reference holds until the
// button is given another view or is finalized.
COVRebarView& ViewOf(OvRebarButton* self)
{
    return **self->view;
}

void ButtonSnapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    OvRebarButton* self = OV_REBAR_BUTTON(widget);
    COVRebarView& view = ViewOf(self);
    GdkPaintable* image = nullptr;
    if (view.HasImage() && view.imagePosition != 0 && OVRebarImagesShown()) {
        const int s = int(OVToolbarIconSize());
        GdkDisplay* display = gtk_widget_get_display(widget);
        const int scale = gtk_widget_get_scale_factor(widget);
        // An icon reference wins over the numbered image, and a negative number means no image.
        // The size is in logical units; the scale is passed beside it for dense displays.
        image = !view.iconReference.empty() ? OVToolbarIconImage(display, view.iconReference, s, scale)
                : view.image >= 0           ? OVToolbarImage(display, view.image, s, scale)
                                            : nullptr;
    }
    // The description belongs to this call and is freed once the drawing is done.
    PangoFontDescription* font = OVToolbarFontOf(widget, view.font);
    OVDrawRebarButton(snapshot, gtk_widget_get_pango_context(widget), view, ColoursOf(widget), image, font);
    pango_font_description_free(font);
}

// Minimum and natural are equal, so the button asks for exactly its view's size, rounded up: a
// width of 22.5 asks for 23. The baselines of -1 say it has none.
void ButtonMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minBaseline,
                   int* natBaseline)
{
    const COVRebarView& view = ViewOf(OV_REBAR_BUTTON(widget));
    *minimum = *natural = int(std::ceil(orientation == GTK_ORIENTATION_HORIZONTAL ? view.width : view.height));
    *minBaseline = *natBaseline = -1;
}

void ButtonFinalize(GObject* object)
{
    // Drops only this button's share; the view lives on while someone else holds it.
    delete OV_REBAR_BUTTON(object)->view;
    G_OBJECT_CLASS(ov_rebar_button_parent_class)->finalize(object);
}

// The right and bottom edges are outside: in a width of 24, x = 23.9 is inside and x = 24 is not.
bool Inside(GtkWidget* widget, double x, double y)
{
    return x >= 0 && y >= 0 && x < gtk_widget_get_width(widget) && y < gtk_widget_get_height(widget);
}

void OnButtonPressed(GtkGestureClick* gesture, int, double x, double, gpointer data)
{
    OvRebarButton* self = OV_REBAR_BUTTON(data);
    COVRebarView& view = ViewOf(self);
    if (!view.enabled) {
        // Denying lets other gestures, such as the area's, still have a press on a disabled
        // button.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    // A drop-down opens at the press, not the release. The highlight is never set on this path, so
    // a release that still arrives finds nothing to do and does not click as well.
    if (OVRebarPressOpensDropDown(x, double(gtk_widget_get_width(GTK_WIDGET(self))), !view.dropDownMenu.empty(), true)) {
        if (OvRebar* rebar = RebarOf(GTK_WIDGET(self)))
            OVRebarButtonPressed(rebar, self, true);
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    view.highlighted = true;
    gtk_widget_queue_draw(GTK_WIDGET(self));
}

void OnButtonReleased(GtkGestureClick*, int, double x, double y, gpointer data)
{
    OvRebarButton* self = OV_REBAR_BUTTON(data);
    COVRebarView& view = ViewOf(self);
    // The highlight doubles as the mark of a press in progress: without it the release belongs to
    // a press that was denied, cancelled or spent on a drop-down.
    if (!view.highlighted)
        return;
    view.highlighted = false;
    gtk_widget_queue_draw(GTK_WIDGET(self));
    // Releasing outside the button gives the click up. The call stays last, so nothing here reads
    // the button after its command ran.
    if (Inside(GTK_WIDGET(self), x, y))
        if (OvRebar* rebar = RebarOf(GTK_WIDGET(self)))
            OVRebarButtonPressed(rebar, self, false);
}

// When the press is taken away no release follows; without this the button would stay drawn as
// pressed.
void OnButtonCancelled(GtkGesture*, GdkEventSequence*, gpointer data)
{
    OvRebarButton* self = OV_REBAR_BUTTON(data);
    ViewOf(self).highlighted = false;
    gtk_widget_queue_draw(GTK_WIDGET(self));
}

// While pressed the highlight follows whether the pointer is inside.
void OnButtonMotion(GtkEventControllerMotion*, double x, double y, gpointer data)
{
    OvRebarButton* self = OV_REBAR_BUTTON(data);
    COVRebarView& view = ViewOf(self);
    // A held button keeps the pointer grabbed, so motion still arrives from outside the widget;
    // the position is tested instead of taking each event as hover.
    const bool hover = Inside(GTK_WIDGET(self), x, y);
    if (hover != view.hover) {
        view.hover = hover;
        gtk_widget_queue_draw(GTK_WIDGET(self));
    }
}

void OnButtonLeave(GtkEventControllerMotion*, gpointer data)
{
    OvRebarButton* self = OV_REBAR_BUTTON(data);
    ViewOf(self).hover = false;
    gtk_widget_queue_draw(GTK_WIDGET(self));
}

}  // namespace

static void ov_rebar_button_class_init(OvRebarButtonClass* klass)
{
    GTK_WIDGET_CLASS(klass)->snapshot = ButtonSnapshot;
    GTK_WIDGET_CLASS(klass)->measure = ButtonMeasure;
    G_OBJECT_CLASS(klass)->finalize = ButtonFinalize;
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_BUTTON);
    gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "rebarbutton");
}

static void ov_rebar_button_init(OvRebarButton* self)
{
    // A default view, so that a measure or a drawing before OVNewRebarButton sets the real one has
    // something to read.
    self->view = new std::shared_ptr<COVRebarView>(std::make_shared<COVRebarView>());
    GtkGesture* click = gtk_gesture_click_new();
    // Other buttons are left alone, so a right click goes on to whoever handles it above.
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    g_signal_connect(click, "pressed", G_CALLBACK(OnButtonPressed), self);
    g_signal_connect(click, "released", G_CALLBACK(OnButtonReleased), self);
    g_signal_connect(click, "cancel", G_CALLBACK(OnButtonCancelled), self);
    gtk_widget_add_controller(GTK_WIDGET(self), GTK_EVENT_CONTROLLER(click));
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter", G_CALLBACK(OnButtonMotion), self);
    g_signal_connect(motion, "motion", G_CALLBACK(OnButtonMotion), self);
    g_signal_connect(motion, "leave", G_CALLBACK(OnButtonLeave), self);
    gtk_widget_add_controller(GTK_WIDGET(self), motion);
}

// ---- separators ----

namespace {

// Fills the whole allocation in the label colour at a fifth of its alpha, so 0.8 becomes 0.16. The
// class has no measure of its own and asks for no size: the line is as thick as the area makes it.
void SeparatorSnapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    GdkRGBA colour;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_color(gtk_widget_get_style_context(widget), &colour);
    G_GNUC_END_IGNORE_DEPRECATIONS
    colour.alpha *= 0.2f;
    const graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, float(gtk_widget_get_width(widget)), float(gtk_widget_get_height(widget)));
    gtk_snapshot_append_color(snapshot, &colour, &rect);
}

}  // namespace

static void ov_rebar_separator_class_init(OvRebarSeparatorClass* klass)
{
    GTK_WIDGET_CLASS(klass)->snapshot = SeparatorSnapshot;
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_SEPARATOR);
}

static void ov_rebar_separator_init(OvRebarSeparator*) {}

// ---- grips ----

namespace {

void SetCursor(GtkWidget* widget, const char* name)
{
    // The widget takes its own reference to the cursor, so the one made here is released; an
    // unknown name may give null.
    GdkCursor* cursor = gdk_cursor_new_from_name(name, nullptr);
    gtk_widget_set_cursor(widget, cursor);
    if (cursor)
        g_object_unref(cursor);
}

// The pointer now, in the area's coordinates (the grip moves with its band while dragged:
// its own coordinates would drift).
void GripStep(GtkGestureDrag* gesture, OvRebarGrip* self, int step)
{
    OvRebar* rebar = RebarOf(GTK_WIDGET(self));
    if (!rebar)
        return;
    // The end is sent before any position is looked up. Were it to depend on the lookups below, a
    // failed one would swallow it and the area would never learn that the drag is over.
    if (step == 2) {
        OVRebarGripDrag(rebar, self->band, step, 0, 0);
        return;
    }
    double x = 0, y = 0;
    if (!gtk_gesture_get_point(GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)), &x, &y))
        return;
    graphene_point_t at;
    const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
    // A grip standing at 100, 30 with the pointer at 3, 5 inside it reports 103, 35. If the point
    // can't be converted the step is skipped, and the next move reports the place again.
    if (gtk_widget_compute_point(GTK_WIDGET(self), GTK_WIDGET(rebar), &point, &at))
        OVRebarGripDrag(rebar, self->band, step, at.x, at.y);
}

void OnGripBegin(GtkGestureDrag* gesture, double, double, gpointer data)
{
    SetCursor(GTK_WIDGET(data), "grabbing");
    // Claimed at the press, before the area hears of it, so no other gesture acts on the same
    // pointer.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    GripStep(gesture, OV_REBAR_GRIP(data), 0);
}

void OnGripUpdate(GtkGestureDrag* gesture, double, double, gpointer data)
{
    GripStep(gesture, OV_REBAR_GRIP(data), 1);
}

void OnGripEnd(GtkGestureDrag* gesture, double, double, gpointer data)
{
    SetCursor(GTK_WIDGET(data), "grab");
    GripStep(gesture, OV_REBAR_GRIP(data), 2);
}

}  // namespace

static void ov_rebar_grip_class_init(OvRebarGripClass* klass)
{
    GTK_WIDGET_CLASS(klass)->snapshot = OVSnapshotToolbarGrip;
}

static void ov_rebar_grip_init(OvRebarGrip* self)
{
    SetCursor(GTK_WIDGET(self), "grab");
    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(OnGripBegin), self);
    g_signal_connect(drag, "drag-update", G_CALLBACK(OnGripUpdate), self);
    g_signal_connect(drag, "drag-end", G_CALLBACK(OnGripEnd), self);
    gtk_widget_add_controller(GTK_WIDGET(self), GTK_EVENT_CONTROLLER(drag));
}

namespace ov::gtk {

// view must not be null: it is read at once to set the tool tip and the accessible name. It
// replaces the default view, and the caller's later changes to the same object are what the button
// draws. The widget returned has a floating reference, which its parent takes.
GtkWidget* OVNewRebarButton(std::shared_ptr<COVRebarView> view)
{
    GtkWidget* widget = GTK_WIDGET(g_object_new(OV_TYPE_REBAR_BUTTON, nullptr));
    *OV_REBAR_BUTTON(widget)->view = std::move(view);
    OVRebarButtonChanged(OV_REBAR_BUTTON(widget));
    return widget;
}

// Brings the tool tip, the accessible properties and the drawing in line with the view. It queues
// a redraw but no resize, so a new width or height in the view does not by itself get the button
// laid out again.
void OVRebarButtonChanged(OvRebarButton* button)
{
    const COVRebarView& view = ViewOf(button);
    GtkWidget* widget = GTK_WIDGET(button);
    // Setting a tool tip asks the display where the pointer is (round trips to the X server):
    // only when its text changed, not on every state change of the button.
    const char* tip = view.toolTip.empty() ? nullptr : view.toolTip.c_str();
    // g_strcmp0 takes null on either side, so a button without a tip before and after is left
    // alone.
    if (g_strcmp0(gtk_widget_get_tooltip_text(widget), tip) != 0)
        gtk_widget_set_tooltip_text(widget, tip);
    const std::string& label = view.accessibilityLabel.empty() ? view.title : view.accessibilityLabel;
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_DISABLED, !view.enabled, -1);
    // Only this button type tells assistive tools a pressed state; the others are announced as
    // plain buttons.
    if (view.buttonType == 1)
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_PRESSED,
                                    view.state == 1 ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    gtk_widget_queue_draw(widget);
}

// Read-only view of the button's state; don't keep the reference beyond the button.
const COVRebarView& OVRebarButtonView(OvRebarButton* button)
{
    return ViewOf(button);
}

GtkWidget* OVNewRebarSeparator()
{
    return GTK_WIDGET(g_object_new(OV_TYPE_REBAR_SEPARATOR, nullptr));
}

GtkWidget* OVNewRebarGrip(OVToolbarBand band)
{
    GtkWidget* widget = GTK_WIDGET(g_object_new(OV_TYPE_REBAR_GRIP, nullptr));
    // Set before the grip can be in an area, so no drag is reported with the zero band.
    OV_REBAR_GRIP(widget)->band = band;
    return widget;
}

}  // namespace ov::gtk
