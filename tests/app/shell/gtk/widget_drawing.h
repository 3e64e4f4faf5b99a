#pragma once
// What a widget draws, as the window's frame draws it with cairo, for GUI tests that compare
// a widget drawn as a picture with its nodes.

#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

// node (or nothing, when null) drawn by cairo into a new image of w x h device pixels at
// scale; the caller destroys the image.
inline cairo_surface_t* GtkTestDrawnNodes(GskRenderNode* node, int w, int h, int scale)
{
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(image, scale, scale);
    cairo_t* cr = cairo_create(image);
    if (node)
        gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    return image;
}

// What widget draws over white, at its scale (device pixels): the nodes of its drawing drawn
// by cairo into an image as large as the window's pixels for it.
struct CGtkTestDrawn {
    explicit CGtkTestDrawn(GtkWidget* widget)
    {
        const int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
        const int scale = gtk_widget_get_scale_factor(widget);
        GskRenderNode* node = GtkTestNodesOnWhite(widget);
        image = GtkTestDrawnNodes(node, w * scale, h * scale, scale);
        if (node)
            gsk_render_node_unref(node);
    }
    CGtkTestDrawn(const CGtkTestDrawn&) = delete;
    CGtkTestDrawn& operator=(const CGtkTestDrawn&) = delete;
    ~CGtkTestDrawn() { cairo_surface_destroy(image); }
    cairo_surface_t* image;
};

// The largest difference of a channel between two pictures of one size (256 when they differ in size).
inline int GtkTestLargestDifference(const CGtkTestDrawn& a, const CGtkTestDrawn& b)
{
    const int w = cairo_image_surface_get_width(a.image), h = cairo_image_surface_get_height(a.image);
    if (cairo_surface_status(a.image) != CAIRO_STATUS_SUCCESS || w != cairo_image_surface_get_width(b.image) ||
        h != cairo_image_surface_get_height(b.image))
        return 256;
    const int strideA = cairo_image_surface_get_stride(a.image), strideB = cairo_image_surface_get_stride(b.image);
    const unsigned char *pa = cairo_image_surface_get_data(a.image), *pb = cairo_image_surface_get_data(b.image);
    int largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            largest = std::max(largest, std::abs(int(pa[y * strideA + x]) - int(pb[y * strideB + x])));
    return largest;
}
