// The box that draws chosen children as pictures, in a window under Xvfb (the cairo renderer):
// a child drawn as a picture looks as its nodes do, is one node of the frame, and is drawn into
// a new picture only when its own drawing changed.

#include "app/documents/gtk/picture_box.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/widget_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ov::gtk::test {
namespace {

void WaitForFrame(GtkWidget* widget)
{
    bool painted = false;
    const gulong handler = g_signal_connect(gtk_widget_get_frame_clock(widget), "after-paint",
                                            G_CALLBACK(+[](GdkFrameClock*, bool* done) { *done = true; }), &painted);
    gtk_widget_queue_draw(widget);
    SpinUntil([&] { return painted; });
    g_signal_handler_disconnect(gtk_widget_get_frame_clock(widget), handler);
}

// The nodes of widget's drawing, counted whole.
size_t CountNodes(GskRenderNode* node)
{
    if (!node)
        return 0;
    size_t n = 1;
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            n += CountNodes(gsk_container_node_get_child(node, i));
        break;
    case GSK_TRANSFORM_NODE: n += CountNodes(gsk_transform_node_get_child(node)); break;
    case GSK_CLIP_NODE: n += CountNodes(gsk_clip_node_get_child(node)); break;
    case GSK_ROUNDED_CLIP_NODE: n += CountNodes(gsk_rounded_clip_node_get_child(node)); break;
    case GSK_OPACITY_NODE: n += CountNodes(gsk_opacity_node_get_child(node)); break;
    case GSK_COLOR_MATRIX_NODE: n += CountNodes(gsk_color_matrix_node_get_child(node)); break;
    case GSK_DEBUG_NODE: n += CountNodes(gsk_debug_node_get_child(node)); break;
    default: break;
    }
    return n;
}

size_t NodesOf(GtkWidget* widget)
{
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const size_t n = CountNodes(node);
    if (node)
        gsk_render_node_unref(node);
    g_object_unref(paintable);
    return n;
}

TEST(PictureBoxWindowTest, AChildDrawnAsAPictureLooksAsItsNodesAndIsDrawnAgainOnlyWhenItChanged)
{
    OV_REQUIRE_DISPLAY();
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 420, 200);
    GtkWidget* box = OVNewPictureBox(GTK_ORIENTATION_VERTICAL, 0);
    // A row of buttons with symbolic icons and a label, as the toolbar area has.
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    for (const char* icon : {"document-open-symbolic", "document-save-symbolic", "edit-undo-symbolic", "edit-find-symbolic"})
        gtk_box_append(GTK_BOX(row), gtk_button_new_from_icon_name(icon));
    GtkWidget* inRow = gtk_label_new("In the row");
    gtk_box_append(GTK_BOX(row), inRow);
    GtkWidget* below = gtk_label_new("Below the row");
    gtk_box_append(GTK_BOX(box), row);
    gtk_box_append(GTK_BOX(box), below);
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(row) && gtk_widget_get_height(row) > 0; }));
    WaitForFrame(GTK_WIDGET(window));
    ASSERT_TRUE(OVDrawsWithCairo(box)) << "the tests draw with the cairo renderer";
    OvPictureBox* pictures = OV_PICTURE_BOX(box);

    // At the window's scale (twice under GDK_SCALE=2): the pictures are compared in its pixels.
    const char* scaleVariable = std::getenv("GDK_SCALE");
    EXPECT_EQ(gtk_widget_get_scale_factor(box), scaleVariable ? std::atoi(scaleVariable) : 1);
    // As nodes first: what the row looks like and how many nodes it gives.
    const CGtkTestDrawn asNodes(box);
    const size_t nodesOfRow = NodesOf(row);
    const size_t nodesAsNodes = NodesOf(box);
    EXPECT_EQ(OVPictureBoxPicturesMade(pictures), 0u) << "no child is drawn as a picture unless marked";
    OVDrawChildAsPicture(row, true);
    WaitForFrame(GTK_WIDGET(window));
    EXPECT_EQ(OVPictureBoxPicturesMade(pictures), 1u);
    const CGtkTestDrawn asPicture(box);
    EXPECT_LE(GtkTestLargestDifference(asNodes, asPicture), 1) << "the picture looks as the nodes do";
    EXPECT_GT(nodesOfRow, 20u);
    EXPECT_LE(NodesOf(box) + nodesOfRow, nodesAsNodes + 2) << "the row is one node of the frame";

    // Steps, each with whether the row's own drawing changed: only those make a new picture,
    // and after each the picture looks as the nodes do.
    struct CStep {
        const char* name;
        std::function<void()> step;
        bool rowChanged;
    } steps[] = {
        {"a frame where nothing changed", [] {}, false},
        {"the label below the row", [&] { gtk_label_set_text(GTK_LABEL(below), "Another text below"); }, false},
        {"the label in the row", [&] { gtk_label_set_text(GTK_LABEL(inRow), "Another text"); }, true},
        {"a button of the row greyed", [&] { gtk_widget_set_sensitive(gtk_widget_get_first_child(row), FALSE); }, true},
        {"the window narrower (the row with it)", [&] { gtk_window_set_default_size(window, 380, 200); }, true},
        {"the label below again", [&] { gtk_label_set_text(GTK_LABEL(below), "Below"); }, false},
        // The toolkit tells every widget of a window whose scale changed (moved to another
        // monitor), with nothing else to draw: the picture is drawn again at the new scale.
        {"the scale told changed", [&] { g_object_notify(G_OBJECT(box), "scale-factor"); }, true},
    };
    for (const CStep& s : steps) {
        SCOPED_TRACE(s.name);
        const uint64_t made = OVPictureBoxPicturesMade(pictures);
        s.step();
        WaitForFrame(GTK_WIDGET(window));
        WaitForFrame(GTK_WIDGET(window));
        EXPECT_EQ(OVPictureBoxPicturesMade(pictures) - made, s.rowChanged ? 1u : 0u);
        const CGtkTestDrawn shown(box);
        OVDrawChildAsPicture(row, false);
        WaitForFrame(GTK_WIDGET(window));
        const CGtkTestDrawn nodes(box);
        EXPECT_LE(GtkTestLargestDifference(shown, nodes), 1) << "the picture looks as the nodes do";
        OVDrawChildAsPicture(row, true);
        WaitForFrame(GTK_WIDGET(window));
    }
    gtk_window_destroy(window);
}

}  // namespace
}  // namespace ov::gtk::test
