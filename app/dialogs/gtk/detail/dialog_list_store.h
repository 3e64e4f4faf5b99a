#pragma once
// The GObjects under a dialog list: the store (a GListModel whose items are made for the rows
// asked, and the GtkSelectionModel over the list's own selection) and the content provider of
// a Copy, which writes the rows as the reader takes them.

#include "app/dialogs/model/list_model.h"

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define OV_TYPE_LIST_STORE (ov_list_store_get_type())
G_DECLARE_FINAL_TYPE(OvListStore, ov_list_store, OV, LIST_STORE, GObject)
#define OV_TYPE_LIST_ROW (ov_list_row_get_type())
G_DECLARE_FINAL_TYPE(OvListRow, ov_list_row, OV, LIST_ROW, GObject)
#define OV_TYPE_LIST_CLIP (ov_list_clip_get_type())
G_DECLARE_FINAL_TYPE(OvListClip, ov_list_clip, OV, LIST_CLIP, GdkContentProvider)
G_END_DECLS

namespace ov::gtk {

/// A store over model (not owned; Detach before the model goes), count rows now.
OvListStore* OVNewListStore(COVDialogListModel* model);
/// The row count changed from before to after: the rows past the shorter count are replaced.
void OVListStoreResized(OvListStore* store, int64_t before, int64_t after);
/// The selection changed within [first, first + count).
void OVListStoreSelectionChanged(OvListStore* store, int64_t first, int64_t count);
/// The list is gone: the store empties and forgets it.
void OVListStoreDetach(OvListStore* store);

/// A content provider serving copy's text as "text/plain;charset=utf-8" and "text/plain",
/// produced piece by piece while it is written.
GdkContentProvider* OVNewListClip(COVListCopy copy);

}  // namespace ov::gtk
