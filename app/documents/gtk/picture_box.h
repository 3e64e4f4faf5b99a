#pragma once
// A box whose chosen children the window draws as one picture each (GTK 4). With the cairo
// renderer the toolkit draws every node of a window in every frame, clipped to what changed
// but never skipped, so a part of the window with hundreds of nodes that seldom changes (the
// toolbar area's buttons and icons) costs every frame, a switch of tabs among them, about as
// much as drawing it. The box draws such a child into an image only when the child's own
// drawing changed, and gives the frame that image as one node. Other renderers, and the other
// children, get the nodes as they are. The cost: any change inside a marked child (a hover,
// a pressed button, a greyed command, a band dragged) draws the whole child into a new picture
// and the frame repaints all of it, where its nodes would have repainted only what changed.

#include <gtk/gtk.h>

#include <cstdint>

G_BEGIN_DECLS
#define OV_TYPE_PICTURE_BOX (ov_picture_box_get_type())
G_DECLARE_FINAL_TYPE(OvPictureBox, ov_picture_box, OV, PICTURE_BOX, GtkBox)
G_END_DECLS

namespace ov::gtk {

/// A box (as gtk_box_new) drawing the children marked by OVDrawChildAsPicture as pictures.
GtkWidget* OVNewPictureBox(GtkOrientation orientation, int spacing);
/// Marks a child of any picture box to be drawn as one picture (or not).
void OVDrawChildAsPicture(GtkWidget* child, bool asPicture);
/// Whether child is marked to be drawn as one picture.
bool OVDrawsChildAsPicture(GtkWidget* child);
/// How many pictures the box drew of its children (tests).
uint64_t OVPictureBoxPicturesMade(OvPictureBox* box);
/// Whether widget's window draws with the cairo renderer.
bool OVDrawsWithCairo(GtkWidget* widget);
/// node drawn once into an image at scale (whole device pixels over the node's bounds) and
/// given as one node painting it; null when the picture cannot be made (too large, no memory).
GskRenderNode* OVPictureOfNode(GskRenderNode* node, int scale);

}  // namespace ov::gtk
