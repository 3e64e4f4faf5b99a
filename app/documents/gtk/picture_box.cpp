// A box drawing chosen children as pictures (see picture_box.h).

#include "app/documents/gtk/picture_box.h"

#include <cmath>
#include <vector>

namespace {

// What a child was drawn from and the picture it gave: the child's own node (held, so that no
// other drawing takes its address), where it stood and the scale.
struct CKeptPicture {
    GtkWidget* child;
    GskRenderNode* drawn;
    float dx, dy;
    int scale;
    GskRenderNode* picture;  // held
};

GQuark PictureQuark()
{
    static const GQuark quark = g_quark_from_static_string("ov-draw-as-picture");
    return quark;
}

void Release(CKeptPicture& kept)
{
    g_clear_pointer(&kept.drawn, gsk_render_node_unref);
    g_clear_pointer(&kept.picture, gsk_render_node_unref);
}

}  // namespace

struct _OvPictureBox {
    GtkBox parent_instance;
    std::vector<CKeptPicture>* kept;
    uint64_t made;
};

G_DEFINE_TYPE(OvPictureBox, ov_picture_box, GTK_TYPE_BOX)

namespace {

// The child's node as the box's snapshot gets it: the child's own node kept by the toolkit
// until the child asks to be drawn again, moved to where the child stands.
GskRenderNode* OwnNode(GskRenderNode* node, float& dx, float& dy)
{
    dx = dy = 0;
    if (gsk_render_node_get_node_type(node) == GSK_TRANSFORM_NODE) {
        GskTransform* transform = gsk_transform_node_get_transform(node);
        if (gsk_transform_get_category(transform) >= GSK_TRANSFORM_CATEGORY_2D_TRANSLATE) {
            gsk_transform_to_translate(transform, &dx, &dy);
            return gsk_transform_node_get_child(node);
        }
    }
    return node;
}

// The toolkit calls this only when a child asked to be drawn again (otherwise the frame takes
// the box's node of the last frame). A child marked as a picture whose own node is the one it
// was drawn from last time appends the picture kept; otherwise its nodes are drawn into a new
// picture.
void ov_picture_box_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    OvPictureBox* self = OV_PICTURE_BOX(widget);
    const bool cairo = ov::gtk::OVDrawsWithCairo(widget);
    const int scale = gtk_widget_get_scale_factor(widget);
    std::vector<CKeptPicture> kept;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!cairo || !g_object_get_qdata(G_OBJECT(child), PictureQuark())) {
            gtk_widget_snapshot_child(widget, child, snapshot);
            continue;
        }
        GtkSnapshot* own = gtk_snapshot_new();
        gtk_widget_snapshot_child(widget, child, own);
        GskRenderNode* node = gtk_snapshot_free_to_node(own);
        if (!node)
            continue;
        float dx = 0, dy = 0;
        GskRenderNode* drawn = OwnNode(node, dx, dy);
        CKeptPicture next{child, gsk_render_node_ref(drawn), dx, dy, scale, nullptr};
        for (CKeptPicture& was : *self->kept)
            if (was.child == child && was.drawn == drawn && was.dx == dx && was.dy == dy && was.scale == scale &&
                was.picture)
                next.picture = gsk_render_node_ref(was.picture);
        if (!next.picture && (next.picture = ov::gtk::OVPictureOfNode(node, scale)))
            ++self->made;
        gtk_snapshot_append_node(snapshot, next.picture ? next.picture : node);
        gsk_render_node_unref(node);
        kept.push_back(next);
    }
    for (CKeptPicture& was : *self->kept)
        Release(was);
    *self->kept = std::move(kept);
}

void ov_picture_box_dispose(GObject* object)
{
    OvPictureBox* self = OV_PICTURE_BOX(object);
    for (CKeptPicture& was : *self->kept)
        Release(was);
    self->kept->clear();
    G_OBJECT_CLASS(ov_picture_box_parent_class)->dispose(object);
}

void ov_picture_box_finalize(GObject* object)
{
    delete OV_PICTURE_BOX(object)->kept;
    G_OBJECT_CLASS(ov_picture_box_parent_class)->finalize(object);
}

}  // namespace

static void ov_picture_box_init(OvPictureBox* self)
{
    self->kept = new std::vector<CKeptPicture>();
    // The pictures are drawn at the box's scale: a new scale (the window on another monitor)
    // draws the marked children again, their icons at that scale too, even when nothing else
    // asks for a frame.
    g_signal_connect(self, "notify::scale-factor", G_CALLBACK(+[](GObject* box, GParamSpec*, gpointer) {
                         for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(box)); child;
                              child = gtk_widget_get_next_sibling(child))
                             if (g_object_get_qdata(G_OBJECT(child), PictureQuark()))
                                 gtk_widget_queue_draw(child);
                     }),
                     nullptr);
}

static void ov_picture_box_class_init(OvPictureBoxClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->dispose = ov_picture_box_dispose;
    object->finalize = ov_picture_box_finalize;
    GTK_WIDGET_CLASS(klass)->snapshot = ov_picture_box_snapshot;
}

namespace ov::gtk {

GtkWidget* OVNewPictureBox(GtkOrientation orientation, int spacing)
{
    return GTK_WIDGET(g_object_new(OV_TYPE_PICTURE_BOX, "orientation", orientation, "spacing", spacing, nullptr));
}

void OVDrawChildAsPicture(GtkWidget* child, bool asPicture)
{
    g_object_set_qdata(G_OBJECT(child), PictureQuark(), asPicture ? GINT_TO_POINTER(1) : nullptr);
    gtk_widget_queue_draw(child);
}

bool OVDrawsChildAsPicture(GtkWidget* child)
{
    return g_object_get_qdata(G_OBJECT(child), PictureQuark()) != nullptr;
}

uint64_t OVPictureBoxPicturesMade(OvPictureBox* box)
{
    return box->made;
}

bool OVDrawsWithCairo(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

GskRenderNode* OVPictureOfNode(GskRenderNode* node, int scale)
{
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    const double x0 = std::floor(bounds.origin.x), y0 = std::floor(bounds.origin.y);
    const double x1 = std::ceil(bounds.origin.x + bounds.size.width), y1 = std::ceil(bounds.origin.y + bounds.size.height);
    const double width = (x1 - x0) * scale, height = (y1 - y0) * scale;
    if (!(width > 0 && height > 0 && width <= 32767 && height <= 32767))
        return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    cairo_translate(cr, -x0, -y0);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    const graphene_rect_t area = GRAPHENE_RECT_INIT(float(x0), float(y0), float(x1 - x0), float(y1 - y0));
    GskRenderNode* picture = gsk_cairo_node_new(&area);
    cairo_t* out = gsk_cairo_node_get_draw_context(picture);
    cairo_set_source_surface(out, image, x0, y0);
    cairo_paint(out);
    cairo_destroy(out);
    cairo_surface_destroy(image);
    return picture;
}

}  // namespace ov::gtk
