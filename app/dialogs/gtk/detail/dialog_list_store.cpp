/*
 * Puts a COVDialogListModel behind the GTK interfaces a list view needs, and serves copied rows to
 * the clipboard. The store answers GListModel from a count of its own and passes GtkSelectionModel
 * calls on to the model, which holds the real selection. Changes reach the view only when
 * OVListStoreResized or OVListStoreSelectionChanged is called. After OVListStoreDetach the store
 * is empty and its methods cope with a null model. The clip gives each reader its own walk over
 * the rows and writes one piece after another, asynchronously.
 */
#include "app/dialogs/gtk/detail/dialog_list_store.h"

#include <algorithm>
#include <memory>
#include <string>

// ---------------------------------------------------------------- rows

struct _OvListRow {
    // Carries no data of its own: a cell learns its row from the list item's position.
    GObject parent;
};
G_DEFINE_TYPE(OvListRow, ov_list_row, G_TYPE_OBJECT)
static void ov_list_row_class_init(OvListRowClass*) {}
static void ov_list_row_init(OvListRow*) {}

// ---------------------------------------------------------------- the store

struct _OvListStore {
    GObject parent;
    // Not owned, and null after OVListStoreDetach, so the selection methods test it on each call.
    COVDialogListModel* model;
    /// The count the view was told (the model's, until the list detaches).
    guint count;
};

static void ov_list_store_list_model_init(GListModelInterface* iface);
static void ov_list_store_selection_model_init(GtkSelectionModelInterface* iface);

G_DEFINE_TYPE_WITH_CODE(OvListStore, ov_list_store, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, ov_list_store_list_model_init)
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SELECTION_MODEL, ov_list_store_selection_model_init))

namespace {

// GTK counts in guint while the model counts in int64_t: -1 becomes 0, and anything above
// 4294967295 becomes 4294967295.
guint Clamp(int64_t count)
{
    return guint(std::clamp<int64_t>(count, 0, G_MAXUINT));
}

GType ItemType(GListModel*)
{
    return OV_TYPE_LIST_ROW;
}

guint NItems(GListModel* model)
{
    // The count last announced, not the model's present one, so it never runs ahead of the
    // items-changed signal.
    return OV_LIST_STORE(model)->count;
}

// The caller owns the new object. Two calls for one position give two different objects, so rows
// must not be compared by pointer.
gpointer Item(GListModel* model, guint position)
{
    if (position >= OV_LIST_STORE(model)->count)
        return nullptr;
    // Made for the rows the view binds; the row is the item's position.
    return g_object_new(OV_TYPE_LIST_ROW, nullptr);
}

COVDialogListModel* ModelOf(GtkSelectionModel* model)
{
    return OV_LIST_STORE(model)->model;
}

gboolean IsSelected(GtkSelectionModel* model, guint position)
{
    COVDialogListModel* list = ModelOf(model);
    return list && list->SelectedRows().Contains(position);
}

// Cuts each selected range to the one asked. For position 10 and n 20, a range [5, 15) gives lo 10
// and hi 15, so rows 10 to 14 are added. The sum is made in 64 bits so that it cannot wrap.
GtkBitset* SelectionInRange(GtkSelectionModel* model, guint position, guint n)
{
    GtkBitset* set = gtk_bitset_new_empty();
    if (COVDialogListModel* list = ModelOf(model)) {
        const int64_t end = int64_t(position) + n;
        for (const auto& [b, e] : list->SelectedRows().Ranges()) {
            const int64_t lo = std::max<int64_t>(b, position);
            const int64_t hi = std::min<int64_t>(e, end);
            if (lo < hi)
                gtk_bitset_add_range(set, guint(lo), guint(hi - lo));
        }
    }
    return set;
}

// TRUE tells GTK that the call is supported, not that the selection changed. No signal is emitted
// here; that is left to OVListStoreSelectionChanged.
gboolean SelectItem(GtkSelectionModel* model, guint position, gboolean unselectRest)
{
    if (COVDialogListModel* list = ModelOf(model))
        list->SelectRange(position, 1, unselectRest);
    return TRUE;
}

gboolean UnselectItem(GtkSelectionModel* model, guint position)
{
    if (COVDialogListModel* list = ModelOf(model))
        list->UnselectRange(position, 1);
    return TRUE;
}

gboolean SelectRange(GtkSelectionModel* model, guint position, guint n, gboolean unselectRest)
{
    if (COVDialogListModel* list = ModelOf(model))
        list->SelectRange(position, n, unselectRest);
    return TRUE;
}

gboolean UnselectRange(GtkSelectionModel* model, guint position, guint n)
{
    if (COVDialogListModel* list = ModelOf(model))
        list->UnselectRange(position, n);
    return TRUE;
}

// Refused in a single-selection list, where all rows cannot be selected.
gboolean SelectAll(GtkSelectionModel* model)
{
    COVDialogListModel* list = ModelOf(model);
    if (!list || !list->MultipleSelection())
        return FALSE;
    list->SelectAll();
    return TRUE;
}

gboolean UnselectAll(GtkSelectionModel* model)
{
    if (COVDialogListModel* list = ModelOf(model))
        list->SetSelectedRows({});
    return TRUE;
}

/// The bitset as ranges: one range at once when it is contiguous (the usual case).
COVIndexSet SetOf(const GtkBitset* bits)
{
    COVIndexSet set;
    // An empty bitset has no true minimum or maximum, so it must not reach the test below.
    if (gtk_bitset_is_empty(bits))
        return set;
    const guint lo = gtk_bitset_get_minimum(bits);
    const guint hi = gtk_bitset_get_maximum(bits);
    // A set without holes is as large as its span: {4, 5, 6} has 3 members and 6 - 4 + 1 is 3,
    // while {4, 6} has 2 and is walked value by value. The 64-bit sum keeps the full guint range
    // from wrapping to 0.
    if (gtk_bitset_get_size(bits) == guint64(hi) - lo + 1)
        return COVIndexSet::Range(lo, int64_t(hi) - lo + 1);
    GtkBitsetIter iter;
    guint value = 0;
    for (gboolean more = gtk_bitset_iter_init_first(&iter, bits, &value); more; more = gtk_bitset_iter_next(&iter, &value))
        set.Add(value);
    return set;
}

// With rows {1, 2, 3}, selected {2, 5} and mask {2, 3, 5}, removing the mask leaves {1}, and
// adding selected within the mask gives {1, 2, 5}.
gboolean SetSelection(GtkSelectionModel* model, GtkBitset* selected, GtkBitset* mask)
{
    COVDialogListModel* list = ModelOf(model);
    if (!list)
        return FALSE;
    // Within the mask the rows become those of selected; outside it they stay.
    COVIndexSet rows = list->SelectedRows();
    const COVIndexSet masked = SetOf(mask);
    for (const auto& [b, e] : masked.Ranges())
        rows.RemoveRange(b, e - b);
    // The bitset passed in belongs to the caller, so the intersection is made on a copy.
    GtkBitset* chosen = gtk_bitset_copy(selected);
    gtk_bitset_intersect(chosen, mask);
    const COVIndexSet added = SetOf(chosen);
    for (const auto& [b, e] : added.Ranges())
        rows.AddRange(b, e - b);
    gtk_bitset_unref(chosen);
    rows.Truncate(list->RowCount());
    // A mask can still leave several rows; a single-selection list keeps just the last of them.
    if (!list->MultipleSelection() && rows.Count() > 1)
        rows = COVIndexSet{rows.Last()};
    list->SetSelectedRows(std::move(rows));
    return TRUE;
}

}  // namespace

static void ov_list_store_list_model_init(GListModelInterface* iface)
{
    iface->get_item_type = ItemType;
    iface->get_n_items = NItems;
    iface->get_item = Item;
}

static void ov_list_store_selection_model_init(GtkSelectionModelInterface* iface)
{
    iface->is_selected = IsSelected;
    iface->get_selection_in_range = SelectionInRange;
    iface->select_item = SelectItem;
    iface->unselect_item = UnselectItem;
    iface->select_range = SelectRange;
    iface->unselect_range = UnselectRange;
    iface->select_all = SelectAll;
    iface->unselect_all = UnselectAll;
    iface->set_selection = SetSelection;
}

static void ov_list_store_class_init(OvListStoreClass*) {}
static void ov_list_store_init(OvListStore* self)
{
    self->model = nullptr;
    self->count = 0;
}

// ---------------------------------------------------------------- the copy

struct _OvListClip {
    GdkContentProvider parent;
    // Owned, and deleted in finalize. It is a pointer because GObject allocates the instance
    // without running C++ constructors.
    COVListCopy* copy;
};
G_DEFINE_TYPE(OvListClip, ov_list_clip, GDK_TYPE_CONTENT_PROVIDER)

namespace {

constexpr size_t ClipPiece = size_t(1) << 16;

/// One reader's write: its own walk over the rows and the piece being written.
struct CClipWrite {
    // A copy, so that two readers of one clip do not move each other's place.
    COVListCopy copy;
    // The asynchronous write reads straight from this buffer, so it must stay unchanged until
    // OnPieceWritten runs.
    std::string piece;
    GOutputStream* stream = nullptr;
    int priority = G_PRIORITY_DEFAULT;
    GCancellable* cancellable = nullptr;
};

void WriteNext(GTask* task);

void OnPieceWritten(GObject* stream, GAsyncResult* result, gpointer data)
{
    GTask* task = G_TASK(data);
    GError* error = nullptr;
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error)) {
        // The task takes over the error; the reference made by g_task_new is then dropped, which
        // ends this write.
        g_task_return_error(task, error);
        g_object_unref(task);
        return;
    }
    WriteNext(task);
}

// Writes one piece and returns; OnPieceWritten calls it again until Next has no more. The task's
// reference travels along this chain and is dropped once, at the end or on an error.
void WriteNext(GTask* task)
{
    auto* write = static_cast<CClipWrite*>(g_task_get_task_data(task));
    write->piece.clear();
    if (!write->copy.Next(write->piece, ClipPiece)) {
        g_task_return_boolean(task, TRUE);
        g_object_unref(task);
        return;
    }
    g_output_stream_write_all_async(write->stream, write->piece.data(), write->piece.size(), write->priority, write->cancellable,
                                    OnPieceWritten, task);
}

GdkContentFormats* RefFormats(GdkContentProvider*)
{
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_mime_type(builder, "text/plain;charset=utf-8");
    gdk_content_formats_builder_add_mime_type(builder, "text/plain");
    return gdk_content_formats_builder_free_to_formats(builder);
}

// The type asked for is ignored, since both offered types get the same bytes. The clip's own copy
// is never advanced, so each paste starts from the first row.
void WriteMimeTypeAsync(GdkContentProvider* provider, const char*, GOutputStream* stream, int priority, GCancellable* cancellable,
                        GAsyncReadyCallback callback, gpointer data)
{
    GTask* task = g_task_new(provider, cancellable, callback, data);
    auto* write = new CClipWrite{*OV_LIST_CLIP(provider)->copy, {}, stream, priority, cancellable};
    // The task owns the write state and deletes it when the task itself goes.
    g_task_set_task_data(task, write, [](gpointer p) { delete static_cast<CClipWrite*>(p); });
    WriteNext(task);
}

gboolean WriteMimeTypeFinish(GdkContentProvider*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_boolean(G_TASK(result), error);
}

}  // namespace

static void ov_list_clip_finalize(GObject* object)
{
    delete OV_LIST_CLIP(object)->copy;
    G_OBJECT_CLASS(ov_list_clip_parent_class)->finalize(object);
}

static void ov_list_clip_class_init(OvListClipClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = ov_list_clip_finalize;
    GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
    provider->ref_formats = RefFormats;
    provider->ref_storable_formats = RefFormats;
    provider->write_mime_type_async = WriteMimeTypeAsync;
    provider->write_mime_type_finish = WriteMimeTypeFinish;
}

static void ov_list_clip_init(OvListClip* self)
{
    self->copy = nullptr;
}

namespace ov::gtk {

OvListStore* OVNewListStore(COVDialogListModel* model)
{
    auto* store = OV_LIST_STORE(g_object_new(OV_TYPE_LIST_STORE, nullptr));
    store->model = model;
    store->count = Clamp(model->RowCount());
    return store;
}

// The count is set before the signal because the view asks for it while handling it. From 5 rows
// to 3, common is 3 with 2 removed and 0 added; from 3 to 5, 0 removed and 2 added. Equal counts
// signal nothing.
void OVListStoreResized(OvListStore* store, int64_t before, int64_t after)
{
    const guint b = Clamp(before);
    const guint a = Clamp(after);
    store->count = a;
    const guint common = std::min(a, b);
    if (a != b)
        g_list_model_items_changed(G_LIST_MODEL(store), common, b - common, a - common);
}

// The range is cut to the rows the view knows: with 10 rows, first 8 and count 5 announce 2 rows.
// A range wholly past the end announces none.
void OVListStoreSelectionChanged(OvListStore* store, int64_t first, int64_t count)
{
    const guint f = Clamp(first);
    const guint n = std::min(Clamp(count), store->count > f ? store->count - f : 0);
    if (n > 0)
        gtk_selection_model_selection_changed(GTK_SELECTION_MODEL(store), f, n);
}

void OVListStoreDetach(OvListStore* store)
{
    // Cleared before the signal, so that calls the view makes while handling it no longer reach
    // the model.
    store->model = nullptr;
    OVListStoreResized(store, store->count, 0);
}

GdkContentProvider* OVNewListClip(COVListCopy copy)
{
    auto* clip = OV_LIST_CLIP(g_object_new(OV_TYPE_LIST_CLIP, nullptr));
    clip->copy = new COVListCopy(std::move(copy));
    return GDK_CONTENT_PROVIDER(clip);
}

}  // namespace ov::gtk
