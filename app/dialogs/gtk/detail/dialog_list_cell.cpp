/*
 * Builds and refills the cells of a dialog list, with one GtkSignalListItemFactory per column.
 * Setup makes a box and attaches a CListCell to it as object data; bind stores the item's position
 * as the row and fills the widgets from the list's model; unbind puts the row back to -1. The list
 * tracks its cells in m_cells and those on show in m_bound, and OVBindListCell refills one without
 * GTK's asking. Toggles, edits and drags travel the other way, from the widgets through CListParts
 * to the list. The handlers test the list pointer first, since widgets can outlive the list.
 */
#include "app/dialogs/gtk/detail/dialog_list_cell.h"

#include "app/dialogs/gtk/dialog_list.h"

namespace ov::gtk {

/// The list's insides that its cells use.
struct CListParts {
    static void Setup(OVDialogList* list, GtkListItem* item, size_t column);
    static void Bind(CListCell* cell);
    static void Toggled(GtkCheckButton* button, CListCell* cell);
    static GdkContentProvider* DragPrepare(CListCell* cell);
    static void DragBegin(CListCell* cell, GdkDrag* drag);
    static void DragEnd(CListCell* cell);
    static void Forget(CListCell* cell);
    static void Bound(CListCell* cell, bool bound);
    static void EditingChanged(CListCell* cell) { cell->list->EditingChanged(cell); }
    static void KeepFactory(OVDialogList* list, CListFactory* factory) { list->m_factories.push_back(factory); }
};

namespace {

// Setup stores the cell under this key, and both lookups, from a list item and from a widget,
// depend on it.
constexpr const char* CellKey = "ov-list-cell";

// Null when the item has no child, as happens when OnSetup found the list gone.
CListCell* CellOfItem(GtkListItem* item)
{
    GtkWidget* box = gtk_list_item_get_child(item);
    return box ? static_cast<CListCell*>(g_object_get_data(G_OBJECT(box), CellKey)) : nullptr;
}

/// GTK 4.8's editable label answers a focus-out by a timer (a tenth of a second) that reads the
/// label's focus controller without holding it: a label destroyed meanwhile (its row removed,
/// the rows set, the window closed) would be read after it is freed. The cell holds its
/// editable label and lets it go a second after it is done with it.
void ReleaseLater(GtkWidget* label)
{
    // The caller's reference passes to the timer, which drops it on its single run. 1000 ms is ten
    // times the label's own delay, and the low priority lets default-priority timers that are due
    // go first.
    g_timeout_add_full(G_PRIORITY_LOW, 1000, [](gpointer data) -> gboolean {
        g_object_unref(data);
        return G_SOURCE_REMOVE;
    }, label, nullptr);
}

// Connected swapped, so the cell comes first. It runs when editing starts and when it ends; an
// unbound cell has no row to report.
void OnEditing(CListCell* cell)
{
    if (cell->list && cell->row >= 0)
        CListParts::EditingChanged(cell);
}

/// The cell lets its label go (it is removed or its cell destroyed).
void LetLabelGo(CListCell* cell)
{
    // Makes a second call harmless: Clear may have let the label go before Forget asks again.
    if (!cell->editHeld)
        return;
    // The label lives on for a second while the cell may be deleted at once, so its handler must
    // not keep pointing at the cell.
    g_signal_handlers_disconnect_by_data(cell->label, cell);
    cell->editHeld = false;
    ReleaseLater(cell->label);
}

// Empties the box for another kind of cell. The label is let go first, so that nothing its removal
// sets off reaches the cell.
void Clear(CListCell* cell)
{
    LetLabelGo(cell);
    while (GtkWidget* child = gtk_widget_get_first_child(cell->box))
        gtk_box_remove(GTK_BOX(cell->box), child);
    cell->check = cell->image = cell->label = nullptr;
    // A new check box has no accessible name yet; a name left here would make Bind skip setting it
    // when the text is the same.
    cell->checkName.clear();
}

// "toggled" is also emitted when code changes the state, which is why Bind and Toggled block this
// handler around their own changes.
void MakeCheck(CListCell* cell)
{
    cell->check = GTK_WIDGET(g_object_new(OV_TYPE_LIST_CHECK_BOX, nullptr));
    gtk_widget_set_focus_on_click(cell->check, FALSE);
    g_signal_connect(cell->check, "toggled", G_CALLBACK(CListParts::Toggled), cell);
    gtk_box_append(GTK_BOX(cell->box), cell->check);
}

// Each kind gets an image, hidden until Bind finds an icon name for the row.
void MakeLabel(CListCell* cell, bool editable)
{
    cell->image = gtk_image_new();
    gtk_image_set_pixel_size(GTK_IMAGE(cell->image), 16);
    gtk_widget_set_visible(cell->image, FALSE);
    gtk_box_append(GTK_BOX(cell->box), cell->image);
    if (editable) {
        cell->label = gtk_editable_label_new("");
        g_signal_connect_swapped(cell->label, "notify::editing", G_CALLBACK(OnEditing), cell);
        // The label is still floating here: this reference is the cell's own, and the append below
        // turns the floating one into the box's.
        g_object_ref(cell->label);
        cell->editHeld = true;
    } else {
        cell->label = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(cell->label), 0);
        gtk_label_set_single_line_mode(GTK_LABEL(cell->label), TRUE);
    }
    gtk_widget_set_hexpand(cell->label, TRUE);
    gtk_box_append(GTK_BOX(cell->box), cell->label);
}

// Rebinding a cell of the same kind keeps its widgets, so scrolling only refills them. A new cell
// has kind None, so its first Bind always builds.
void MakeKind(CListCell* cell, CListCell::Kind kind)
{
    if (cell->kind == kind)
        return;
    Clear(cell);
    cell->kind = kind;
    if (kind == CListCell::Kind::Check || kind == CListCell::Kind::CheckEdit)
        MakeCheck(cell);
    MakeLabel(cell, kind == CListCell::Kind::Edit || kind == CListCell::Kind::CheckEdit);
}

void OnSetup(GtkSignalListItemFactory*, GtkListItem* item, gpointer data)
{
    auto* factory = static_cast<CListFactory*>(data);
    if (factory->list)
        CListParts::Setup(factory->list, item, factory->column);
}

void OnBind(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    if (CListCell* cell = CellOfItem(item); cell && cell->list) {
        cell->row = gtk_list_item_get_position(item);
        CListParts::Bound(cell, true);
        CListParts::Bind(cell);
    }
}

// The widgets stay for the next bind. The row is reset even when the list is gone, so late toggles
// and drags of this cell are ignored.
void OnUnbind(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    if (CListCell* cell = CellOfItem(item)) {
        if (cell->list)
            CListParts::Bound(cell, false);
        cell->row = -1;
    }
}

}  // namespace

// The box owns the cell: the destroy function below takes it out of the list's sets and then
// deletes it, so the list must hold cells only as plain pointers.
void CListParts::Setup(OVDialogList* list, GtkListItem* item, size_t column)
{
    auto* cell = new CListCell;
    cell->list = list;
    cell->column = column;
    cell->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    g_object_set_data_full(G_OBJECT(cell->box), CellKey, cell, [](gpointer p) {
        auto* c = static_cast<CListCell*>(p);
        CListParts::Forget(c);
        delete c;
    });
    list->m_cells.insert(cell);
    // Rows are dragged from any of their cells; the drag starts only with rowsMoved.
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_MOVE);
    g_signal_connect_swapped(source, "prepare", G_CALLBACK(+[](CListCell* c, double, double) { return CListParts::DragPrepare(c); }), cell);
    g_signal_connect_swapped(source, "drag-begin", G_CALLBACK(+[](CListCell* c, GdkDrag* drag) { CListParts::DragBegin(c, drag); }), cell);
    g_signal_connect_swapped(source, "drag-end", G_CALLBACK(+[](CListCell* c) { CListParts::DragEnd(c); }), cell);
    // The box takes over the drag source, so its handlers last no longer than the widget they
    // serve.
    gtk_widget_add_controller(cell->box, GTK_EVENT_CONTROLLER(source));
    gtk_list_item_set_child(item, cell->box);
}

// The held reference keeps the label valid here even if the box has already dropped its children.
// It is released whether or not the list still exists.
void CListParts::Forget(CListCell* cell)
{
    LetLabelGo(cell);
    if (cell->list) {
        cell->list->m_cells.erase(cell);
        cell->list->m_bound.erase(cell);
    }
}

void CListParts::Bound(CListCell* cell, bool bound)
{
    if (bound)
        cell->list->m_bound.insert(cell);
    else
        cell->list->m_bound.erase(cell);
}

// Needs a live list and a row of 0 or more; both callers check this first.
void CListParts::Bind(CListCell* cell)
{
    OVDialogList& list = *cell->list;
    const COVDialogListModel& model = list.m_model;
    const int64_t row = cell->row;
    const auto column = int64_t(cell->column);
    const bool editable = model.IsEditableColumn(column);
    // Only column 0 can carry the check box. In a checkable list with columns 0 and 2 editable,
    // column 0 becomes CheckEdit and column 2 Edit.
    if (column == 0 && model.Checkable())
        MakeKind(cell, editable ? CListCell::Kind::CheckEdit : CListCell::Kind::Check);
    else
        MakeKind(cell, editable ? CListCell::Kind::Edit : CListCell::Kind::Text);
    const std::string text = model.Rows()->Cell(row, cell->column);
    if (cell->check) {
        // 1 is on, -1 mixed and 0 off. A row past the stored states counts as off: with three
        // states, row 5 gives 0.
        const int8_t state = size_t(row) < model.Checks().size() ? model.Checks()[size_t(row)] : 0;
        // Without the block, filling the box would reach BoxClicked as if the user had clicked it.
        g_signal_handlers_block_by_func(cell->check, reinterpret_cast<gpointer>(CListParts::Toggled), cell);
        gtk_check_button_set_inconsistent(GTK_CHECK_BUTTON(cell->check), state == -1);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(cell->check), state == 1);
        g_signal_handlers_unblock_by_func(cell->check, reinterpret_cast<gpointer>(CListParts::Toggled), cell);
        gtk_widget_set_sensitive(cell->check, model.RowEnabled(row));
        if (cell->checkName != text) {
            cell->checkName = text;
            gtk_accessible_update_property(GTK_ACCESSIBLE(cell->check), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
        }
    }
    const bool image = column == 0 && size_t(row) < list.m_images.size() && !list.m_images[size_t(row)].empty();
    if (image != bool(gtk_widget_get_visible(cell->image)))
        gtk_widget_set_visible(cell->image, image);
    if (image)
        gtk_image_set_from_icon_name(GTK_IMAGE(cell->image), list.m_images[size_t(row)].c_str());
    const bool hot = model.HotCell() == COVListCell{row, column} && !text.empty();
    if (GTK_IS_LABEL(cell->label)) {
        // Only what differs is set: a page scrolled rebinds every visible cell.
        GtkLabel* label = GTK_LABEL(cell->label);
        if (text != gtk_label_get_text(label))
            gtk_label_set_text(label, text.c_str());
        const bool head = model.HeadTruncatedColumns().Contains(column);
        gtk_label_set_ellipsize(label, head ? PANGO_ELLIPSIZE_START : PANGO_ELLIPSIZE_END);
        if (head || gtk_widget_get_has_tooltip(cell->label))
            gtk_widget_set_tooltip_text(cell->label, head && !text.empty() ? text.c_str() : nullptr);
        // A foreground attribute wins over a colour from CSS, so the hot cell goes without it.
        const bool coloured = list.m_textColor && !hot;
        if (coloured) {
            const GdkRGBA& c = *list.m_textColor;
            PangoAttrList* attributes = pango_attr_list_new();
            // GdkRGBA holds 0 to 1 and Pango takes 0 to 65535, so 0.5 becomes 32767. The list
            // takes over the attribute.
            pango_attr_list_insert(attributes, pango_attr_foreground_new(guint16(c.red * 65535), guint16(c.green * 65535), guint16(c.blue * 65535)));
            gtk_label_set_attributes(label, attributes);
            pango_attr_list_unref(attributes);
        } else if (gtk_label_get_attributes(label)) {
            gtk_label_set_attributes(label, nullptr);
        }
    } else if (!gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(cell->label))) {
        // Skipped while the user is editing, so that a rebind does not overwrite what is being
        // typed.
        gtk_editable_set_text(GTK_EDITABLE(cell->label), text.c_str());
    }
    if (hot != bool(gtk_widget_has_css_class(cell->label, "ov-hot"))) {
        if (hot)
            gtk_widget_add_css_class(cell->label, "ov-hot");
        else
            gtk_widget_remove_css_class(cell->label, "ov-hot");
    }
}

// GTK has already flipped the button; the model decides what the click means and the button then
// follows it. If the model answers 0 to a click that turned the box on, it goes off again.
void CListParts::Toggled(GtkCheckButton* button, CListCell* cell)
{
    if (!cell->list || cell->row < 0)
        return;
    const int8_t state = cell->list->m_model.BoxClicked(cell->row, gtk_check_button_get_active(button) != FALSE);
    g_signal_handlers_block_by_func(button, reinterpret_cast<gpointer>(CListParts::Toggled), cell);
    gtk_check_button_set_inconsistent(button, FALSE);
    gtk_check_button_set_active(button, state == 1);
    g_signal_handlers_unblock_by_func(button, reinterpret_cast<gpointer>(CListParts::Toggled), cell);
}

// Returning null keeps the drag from starting. Otherwise the payload is copied into the bytes, and
// the provider passes to the drag source.
GdkContentProvider* CListParts::DragPrepare(CListCell* cell)
{
    if (!cell->list || cell->row < 0 || !cell->list->m_model.rowsMoved)
        return nullptr;
    const std::string payload = cell->list->m_model.DragPayload(cell->row);
    GBytes* bytes = g_bytes_new(payload.data(), payload.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(OVDialogListRowMime, bytes);
    g_bytes_unref(bytes);
    return provider;
}

void CListParts::DragBegin(CListCell* cell, GdkDrag* drag)
{
    if (cell->list)
        cell->list->m_drag = drag;
}

void CListParts::DragEnd(CListCell* cell)
{
    if (cell->list)
        cell->list->m_drag = nullptr;
}

GtkListItemFactory* OVNewListCellFactory(OVDialogList* list, size_t column)
{
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    // The setup handler owns this data and deletes it when it is disconnected, at the latest with
    // the factory. Bind and unbind need none, as they find the cell through the item.
    auto* data = new CListFactory{list, column};
    g_signal_connect_data(factory, "setup", G_CALLBACK(OnSetup), data, [](gpointer p, GClosure*) { delete static_cast<CListFactory*>(p); },
                          GConnectFlags(0));
    g_signal_connect(factory, "bind", G_CALLBACK(OnBind), nullptr);
    g_signal_connect(factory, "unbind", G_CALLBACK(OnUnbind), nullptr);
    CListParts::KeepFactory(list, data);
    return factory;
}

void OVBindListCell(CListCell* cell)
{
    if (cell->list && cell->row >= 0)
        CListParts::Bind(cell);
}

// Walks up from the widget and stops before looking at the table itself; null when no cell is met.
CListCell* OVListCellOf(GtkWidget* widget, GtkWidget* table)
{
    for (; widget && widget != table; widget = gtk_widget_get_parent(widget))
        if (auto* cell = static_cast<CListCell*>(g_object_get_data(G_OBJECT(widget), CellKey)))
            return cell;
    return nullptr;
}

}  // namespace ov::gtk
