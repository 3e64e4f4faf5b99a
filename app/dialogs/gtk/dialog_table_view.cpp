// OvDialogTableView: what the table of a dialog list does itself: the owner's first look at
// every key, Copy and Select All while it has the focus, the context menu, clicks, the hot cell
// under the pointer (also while the wheel scrolls rows under it), row drags and file drops.

#include "app/dialogs/gtk/detail/dialog_list_cell.h"
#include "app/dialogs/gtk/detail/dialog_list_store.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/shell/strings.h"

#include <memory>

namespace ov::gtk {
namespace {

/// Runs work at the next turn of the main loop while the list lives (after the clicked row
/// is selected, after the rows scrolled are laid out).
void Later(const std::shared_ptr<OVDialogList>& list, int priority, std::function<void(OVDialogList&)> work)
{
    // The weak pointer turns the work into nothing when the list is gone by then; the destroy
    // notify deletes the call with its source, run or not.
    auto* call = new std::function<void()>([weak = std::weak_ptr(list), work = std::move(work)] {
        if (auto l = weak.lock())
            work(*l);
    });
    g_idle_add_full(priority, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, call, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool IsTab(guint keyval)
{
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

// Caps Lock and Num Lock are left out, so shortcuts work while they are on.
constexpr GdkModifierType ShortcutMods = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK);

/// A drop being read: the list (weakly) and where the rows would land.
struct CDropRead {
    std::weak_ptr<OVDialogList> list;
    // The row index to insert before, fixed at the drop because the pointer moves on while the
    // data is read.
    int64_t destination = 0;
    GdkDrop* drop = nullptr;
    // Collects the bytes of a row drag; stays null for files.
    GOutputStream* bytes = nullptr;
};

}  // namespace

void OVDialogList::BuildInput()
{
    GtkWidget* table = GTK_WIDGET(m_table);
    GtkEventController* keys = gtk_event_controller_key_new();
    // The capture phase lets the table see a key before the focused row or the label being edited
    // does.
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(keys, "key-pressed", G_CALLBACK(+[](OVDialogList* list, guint keyval, guint, GdkModifierType state) -> gboolean {
        return list->KeyPressed(keyval, state);
    }), this);
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int presses, double x, double y, OVDialogList* list) {
        const int button = int(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)));
        if (button == GDK_BUTTON_SECONDARY) {
            // The menu comes at the release: shown at the press, it would take the release
            // and leave this gesture waiting for it.
            gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
            return;
        }
        // Taken in the capture phase, so the modifiers are in place before the cell under the
        // pointer handles the same press.
        list->m_pressModifiers = GdkModifierType(gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture)) &
                                                 (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
        list->Pressed(button, presses, x, y);
    }), this);
    // The reset waits for the next turn so that handlers further down, which see this release
    // later, still find the modifiers.
    g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, OVDialogList* list) {
        if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) == GDK_BUTTON_SECONDARY)
            list->PopUpContextMenu(x, y);
        // The click's modifiers count for an edit it starts, not for a later one.
        Later(list->shared_from_this(), G_PRIORITY_DEFAULT, [](OVDialogList& l) { l.m_pressModifiers = GdkModifierType(0); });
    }), this);
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect_swapped(motion, "enter", G_CALLBACK(+[](OVDialogList* list, double x, double y) { list->PointerAt(graphene_point_t{float(x), float(y)}); }), this);
    g_signal_connect_swapped(motion, "motion", G_CALLBACK(+[](OVDialogList* list, double x, double y) { list->PointerAt(graphene_point_t{float(x), float(y)}); }), this);
    g_signal_connect_swapped(motion, "leave", G_CALLBACK(+[](OVDialogList* list) { list->PointerAt(std::nullopt); }), this);
    for (GtkEventController* controller : {keys, GTK_EVENT_CONTROLLER(click), motion}) {
        gtk_widget_add_controller(table, controller);
        m_controllers.push_back(controller);
    }
    // The rows the wheel scrolls under the pointer: the hot cell follows once they are laid out.
    g_signal_connect_swapped(gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_table)), "value-changed", G_CALLBACK(+[](OVDialogList* list) {
        // Nothing has to follow while the pointer is outside or no column is hot. The position is
        // read when the work runs, not now, since the pointer may have moved or left meanwhile.
        if (list->m_pointer && !list->m_model.HotColumns().Empty())
            Later(list->shared_from_this(), G_PRIORITY_LOW, [](OVDialogList& l) { l.PointerAt(l.m_pointer); });
    }), this);
}

COVListCell OVDialogList::CellAt(double x, double y) const
{
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(m_table), x, y, GTK_PICK_DEFAULT);
    CListCell* cell = OVListCellOf(picked, GTK_WIDGET(m_table));
    // Any miss, a cell bound to no row included, comes back as the default COVListCell, which
    // callers recognize by its negative row.
    if (!cell || cell->row < 0)
        return {};
    return {cell->row, int64_t(cell->column)};
}

// Keys are offered in a fixed order: to the edit in progress, then to the owner's keyPressed, then
// to Copy and Select All. While a label is edited the owner is not asked. True stops the key here;
// false lets it travel on to the focused widget.
bool OVDialogList::KeyPressed(guint keyval, GdkModifierType state)
{
    // Both parts are needed: with an editing cell in the model but no label showing it, keys take
    // the ordinary path.
    if (m_model.EditingCell().row >= 0 && EditingLabel()) {
        if (keyval == GDK_KEY_Escape) {
            m_model.CancelEdit();
            StopEditing(false);
            return true;
        }
        if (IsTab(keyval) && !m_model.EditableColumns().Empty()) {
            GtkEditableLabel* label = EditingLabel();
            // Copied before the edit ends, because the label owns the text it returns and ending
            // the edit may change it.
            const std::string text = gtk_editable_get_text(GTK_EDITABLE(label));
            StopEditing(true);
            // Shift+Tab arrives as ISO_Left_Tab or as Tab with Shift held, depending on the
            // keyboard layout.
            const bool backward = keyval == GDK_KEY_ISO_Left_Tab || (state & GDK_SHIFT_MASK);
            m_model.Tab(text, backward);
            return true;
        }
        // Every other key is the field's (Ctrl+C copies its text).
        return false;
    }
    if (keyPressed && keyPressed(keyval, state))
        return true;
    // Control has to be the only one of these modifiers: Ctrl+Shift+C is passed on, as is a plain
    // C.
    if ((state & ShortcutMods) != GDK_CONTROL_MASK)
        return false;
    const guint lower = gdk_keyval_to_lower(keyval);
    if (lower == GDK_KEY_c && !m_model.SelectedRows().Empty()) {
        Copy();
        return true;
    }
    if (lower == GDK_KEY_a && m_model.MultipleSelection()) {
        m_model.SelectAll();
        return true;
    }
    return false;
}

// Reports clicks and places the focus; it selects nothing itself. A press on a row is reported one
// main loop turn later, with the row and column found at the press.
void OVDialogList::Pressed(int button, int presses, double x, double y)
{
    if (button != GDK_BUTTON_PRIMARY)
        return;
    const COVListCell cell = CellAt(x, y);
    if (cell.row < 0) {
        // A click below the rows (or into an empty list, whose cue says to paste there)
        // gives the list the keys, as a click on a row does: Ctrl+V then pastes into it.
        GtkWidget* table = GTK_WIDGET(m_table);
        GtkRoot* root = gtk_widget_get_root(table);
        GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
        // A focus already inside the table is left where it is, so a row or label holding it does
        // not lose it.
        if (!focus || (focus != table && !gtk_widget_is_ancestor(focus, table)))
            gtk_widget_grab_focus(table);
        return;
    }
    // The owner hears of the click after the row under it is selected.
    Later(shared_from_this(), G_PRIORITY_DEFAULT, [cell, presses](OVDialogList& list) {
        // A double click arrives as presses 1 and 2, so its first press calls clicked and its
        // second doubleClicked; a third press calls neither.
        if (presses == 2 && list.m_model.doubleClicked)
            list.m_model.doubleClicked(cell.row);
        else if (presses == 1 && list.m_model.clicked)
            list.m_model.clicked(cell.row, cell.column);
    });
}

// ---------------------------------------------------------------- context menu and Copy

GtkPopover* OVDialogList::PopUpContextMenu(double x, double y)
{
    const COVListCell cell = CellAt(x, y);
    // Done before the menu is built, since Copy is enabled by the selection. With rows 2 to 5
    // selected, a click on 3 keeps all four and a click on 8 selects 8 alone.
    if (cell.row >= 0 && !m_model.SelectedRows().Contains(cell.row))
        m_model.SetSelectedRow(cell.row);
    gtk_widget_grab_focus(GTK_WIDGET(m_table));
    OVMenu menu;
    if (contextMenu) {
        menu = contextMenu();
    } else {
        menu = {GObjectPtr<GMenu>::Take(g_menu_new()), GObjectPtr<GSimpleActionGroup>::Take(g_simple_action_group_new())};
        const auto add = [&](const char* name, const char* title, bool enabled, void (*run)(OVDialogList&)) {
            GSimpleAction* action = g_simple_action_new(name, nullptr);
            g_simple_action_set_enabled(action, enabled);
            // The action may outlive the list, so it holds the list weakly; the closure's destroy
            // notify deletes the call.
            auto* call = new std::function<void()>([weak = weak_from_this(), run] {
                if (auto list = weak.lock())
                    run(*list);
            });
            g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
            }), call, [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
            g_action_map_add_action(G_ACTION_MAP(menu.actions.Get()), G_ACTION(action));
            g_object_unref(action);
            const std::string detailed = std::string(OVListMenuPrefix) + "." + name;
            g_menu_append(menu.model.Get(), OVLocalized(title).c_str(), detailed.c_str());
        };
        add("copy", "Copy", !m_model.SelectedRows().Empty(), [](OVDialogList& list) { list.Copy(); });
        add("select-all", "Select All", m_model.MultipleSelection() && m_model.RowCount() > 0,
            [](OVDialogList& list) { list.m_model.SelectAll(); });
    }
    if (!menu)
        return nullptr;
    return OVPopUpMenuAt(std::move(menu), GTK_WIDGET(m_table), GdkRectangle{int(x), int(y), 1, 1});
}

void OVDialogList::Copy()
{
    if (m_model.SelectedRows().Empty())
        return;
    // Served as the reader takes it: ten million rows are never one text here.
    GdkContentProvider* clip = OVNewListClip(m_model.Copy());
    gdk_clipboard_set_content(gtk_widget_get_clipboard(GTK_WIDGET(m_table)), clip);
    g_object_unref(clip);
}

// ---------------------------------------------------------------- drag and drop

void OVDialogList::SetRowsMoved(std::function<void(const COVIndexSet&, int64_t)> moved)
{
    // Stored first, because UpdateDropFormats reads the callback to decide what to accept; an
    // empty one takes row drops away again.
    m_model.rowsMoved = std::move(moved);
    UpdateSelectAllAction();
    UpdateDropFormats();
}

void OVDialogList::SetFilesDropped(std::function<void(const std::vector<std::string>&)> dropped)
{
    m_model.filesDropped = std::move(dropped);
    UpdateDropFormats();
}

// Rebuilds the whole set from the two callbacks, matching the tests in DropAction; with neither
// set it is empty.
void OVDialogList::UpdateDropFormats()
{
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    if (m_model.rowsMoved)
        gdk_content_formats_builder_add_mime_type(builder, OVDialogListRowMime);
    if (m_model.filesDropped)
        gdk_content_formats_builder_add_gtype(builder, GDK_TYPE_FILE_LIST);
    GdkContentFormats* formats = gdk_content_formats_builder_free_to_formats(builder);
    gtk_drop_target_async_set_formats(m_drop, formats);
    gdk_content_formats_unref(formats);
}

/// Whether a drop is this list's own row drag.
bool OVDialogList::OwnDrop(GdkDrop* drop) const
{
    // gdk_drop_get_drag returns null for a drag from another application, so without the test of
    // m_drag such a drop would match a null m_drag and pass as the list's own.
    return m_drag && gdk_drop_get_drag(drop) == m_drag;
}

// The result is an insertion index from 0 to the row count. A point over no row gives the row
// count, which appends, and in an empty list that is 0.
int64_t OVDialogList::DropRowAt(double x, double y) const
{
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(m_table), x, y, GTK_PICK_DEFAULT);
    CListCell* cell = OVListCellOf(picked, GTK_WIDGET(m_table));
    if (!cell || cell->row < 0)
        return m_model.RowCount();
    // Above the row in its upper half, below it in the lower.
    graphene_point_t at;
    const graphene_point_t point{float(x), float(y)};
    if (!gtk_widget_compute_point(GTK_WIDGET(m_table), cell->box, &point, &at))
        return cell->row;
    // In a cell 24 high, y 11 gives 22 < 24 and lands above the row; y 12 gives 24 and lands below
    // it, at row + 1.
    return at.y * 2 < gtk_widget_get_height(cell->box) ? cell->row : cell->row + 1;
}

void OVDialogList::BuildDragAndDrop()
{
    m_drop = gtk_drop_target_async_new(nullptr, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect_swapped(m_drop, "accept", G_CALLBACK(+[](OVDialogList* list, GdkDrop* drop) -> gboolean {
        return list->DropAction(drop) != 0;
    }), this);
    const auto motion = +[](OVDialogList* list, GdkDrop* drop, double, double) -> GdkDragAction { return list->DropAction(drop); };
    g_signal_connect_swapped(m_drop, "drag-enter", G_CALLBACK(motion), this);
    g_signal_connect_swapped(m_drop, "drag-motion", G_CALLBACK(motion), this);
    g_signal_connect_swapped(m_drop, "drop", G_CALLBACK(+[](OVDialogList* list, GdkDrop* drop, double x, double y) -> gboolean {
        return list->Drop(drop, x, y);
    }), this);
    gtk_widget_add_controller(GTK_WIDGET(m_table), GTK_EVENT_CONTROLLER(m_drop));
    m_controllers.push_back(GTK_EVENT_CONTROLLER(m_drop));
    UpdateDropFormats();
}

// An action of 0 means refused, which accept, motion and Drop all rely on. Rows dragged from
// another list count as foreign and are taken only if they come with a file list and filesDropped
// is set.
GdkDragAction OVDialogList::DropAction(GdkDrop* drop) const
{
    GdkContentFormats* formats = gdk_drop_get_formats(drop);
    if (OwnDrop(drop))
        return m_model.rowsMoved && gdk_content_formats_contain_mime_type(formats, OVDialogListRowMime) ? GDK_ACTION_MOVE : GdkDragAction(0);
    // The list's own rows are never taken as files.
    return m_model.filesDropped && gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST) ? GDK_ACTION_COPY : GdkDragAction(0);
}

bool OVDialogList::Drop(GdkDrop* drop, double x, double y)
{
    const GdkDragAction action = DropAction(drop);
    if (!action) {
        gdk_drop_finish(drop, GdkDragAction(0));
        return false;
    }
    // Both reads finish after this method returns, so what they need is gathered here: a weak list
    // that may be gone by then, the landing row, and a reference that keeps the drop alive.
    auto* read = new CDropRead{weak_from_this(), DropRowAt(x, y), GDK_DROP(g_object_ref(drop)), nullptr};
    if (action == GDK_ACTION_COPY) {
        gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<CDropRead> read(static_cast<CDropRead*>(data));
            // The value belongs to the drop and is not freed here; a failed read gives null and
            // leaves uris empty.
            const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, nullptr);
            std::vector<std::string> uris;
            if (value && G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
                for (auto* files = static_cast<GSList*>(g_value_get_boxed(value)); files; files = files->next) {
                    char* uri = g_file_get_uri(G_FILE(files->data));
                    uris.emplace_back(uri);
                    g_free(uri);
                }
            bool taken = false;
            // With the list gone, taken stays false and the source is told that nothing was
            // accepted.
            if (auto list = read->list.lock())
                taken = list->m_model.DropFiles(uris);
            gdk_drop_finish(read->drop, taken ? GDK_ACTION_COPY : GdkDragAction(0));
            g_object_unref(read->drop);
        }, read);
        return true;
    }
    const char* mimes[] = {OVDialogListRowMime, nullptr};
    gdk_drop_read_async(drop, mimes, G_PRIORITY_DEFAULT, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        // Kept as a raw pointer because the record passes on to the splice callback; the failure
        // path below is the one place that frees it here.
        auto* read = static_cast<CDropRead*>(data);
        GInputStream* stream = gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr);
        if (!stream) {
            gdk_drop_finish(read->drop, GdkDragAction(0));
            g_object_unref(read->drop);
            delete read;
            return;
        }
        read->bytes = g_memory_output_stream_new_resizable();
        g_output_stream_splice_async(read->bytes, stream, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                                     G_PRIORITY_DEFAULT, nullptr, [](GObject* out, GAsyncResult* spliced, gpointer d) {
            std::unique_ptr<CDropRead> r(static_cast<CDropRead*>(d));
            bool taken = false;
            // The finish call returns the byte count, or -1 on failure, so an empty payload still
            // reaches DropRows.
            if (g_output_stream_splice_finish(G_OUTPUT_STREAM(out), spliced, nullptr) >= 0)
                if (auto list = r->list.lock()) {
                    auto* memory = G_MEMORY_OUTPUT_STREAM(out);
                    // A view into the stream's own buffer: DropRows has to be done with it before
                    // bytes is released below. The data size counts the bytes written, not the
                    // possibly larger buffer.
                    const std::string_view payload(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                                                   g_memory_output_stream_get_data_size(memory));
                    taken = list->m_model.DropRows(payload, r->destination);
                }
            gdk_drop_finish(r->drop, taken ? GDK_ACTION_MOVE : GdkDragAction(0));
            g_object_unref(r->drop);
            g_object_unref(r->bytes);
        }, read);
        // The running splice holds its own reference to the input stream.
        g_object_unref(stream);
    }, read);
    return true;
}

}  // namespace ov::gtk
