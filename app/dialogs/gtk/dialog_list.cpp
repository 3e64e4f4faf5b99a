/*
 * Shows the rows of an embedded list model in a GtkColumnView inside a scrolled window, with
 * checks, in-place editing, hot cells, a clickable header and a cue label. The model holds rows,
 * selection, sort column and edit state; it calls back through hooks that Build installs, and
 * these update the store, the bound cells and the widgets. User input travels the other way, from
 * header clicks and label edits into the model. Flags mark the changes made here, so that the GTK
 * signals they cause are not taken for the user's. Build must finish before other calls, and the
 * destructor unhooks everything before the widgets are released.
 */
#include "app/dialogs/gtk/dialog_list.h"

#include "app/dialogs/gtk/detail/dialog_list_cell.h"
#include "app/dialogs/gtk/detail/dialog_list_store.h"
#include "app/dialogs/gtk/dialog_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------- OvListCheckBox

struct _OvListCheckBox {
    GtkCheckButton parent;
};
G_DEFINE_TYPE(OvListCheckBox, ov_list_check_box, GTK_TYPE_CHECK_BUTTON)

static gboolean ov_list_check_box_contains(GtkWidget* widget, double x, double y)
{
    // The parent class decides first, so this override can only narrow the area that takes clicks.
    // GTK picks the widget under the pointer through this function, so a refused point falls
    // through to what lies beneath.
    if (!GTK_WIDGET_CLASS(ov_list_check_box_parent_class)->contains(widget, x, y))
        return FALSE;
    // The box is the button's first child; a click more than 3 points right of it is the row's.
    graphene_rect_t box;
    GtkWidget* indicator = gtk_widget_get_first_child(widget);
    // With a box at 0 that is 14 wide, x = 17 still toggles the check while x = 18 belongs to the
    // row. Without an indicator or its bounds the parent's answer stands.
    return !(indicator && gtk_widget_compute_bounds(indicator, widget, &box) && x > box.origin.x + box.size.width + 3);
}

static void ov_list_check_box_class_init(OvListCheckBoxClass* klass)
{
    GTK_WIDGET_CLASS(klass)->contains = ov_list_check_box_contains;
}

static void ov_list_check_box_init(OvListCheckBox*) {}

namespace ov::gtk {
namespace {

// The rules are scoped to the ov-dialog-list class so other column views keep their look. The cue
// label sits outside the table and needs a selector of its own. The 0.92em font size is repeated
// as a factor in FitLastColumn, and both must change together or texts are measured at the wrong
// size.
constexpr const char* ListCss =
    "columnview.ov-dialog-list > listview > row { min-height: 18px; padding: 0; }"
    "columnview.ov-dialog-list > listview > row > cell { padding: 0 2px; min-height: 18px; }"
    "columnview.ov-dialog-list label, columnview.ov-dialog-list editablelabel { font-size: 0.92em; }"
    "columnview.ov-dialog-list checkbutton { padding: 0; min-height: 0; }"
    "columnview.ov-dialog-list checkbutton check { margin: 0; padding: 0; min-width: 14px; min-height: 14px; }"
    "columnview.ov-dialog-list editablelabel { padding: 0; min-height: 0; }"
    "columnview.ov-dialog-list label.ov-hot { text-decoration-line: underline; color: #1b6acb; }"
    "columnview.ov-dialog-list row:selected label.ov-hot { color: inherit; }"
    "label.ov-list-cue { font-size: 0.92em; }";

// Adds the style sheet once per process, on the first call that finds a default display. Without a
// display the flag stays false, so a later list tries again.
void InstallCss()
{
    static bool installed = false;
    GdkDisplay* display = gdk_display_get_default();
    if (installed || !display)
        return;
    installed = true;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, ListCss, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

/// The column view's child with the CSS name, or the first list view.
GtkWidget* ChildOf(GtkWidget* table, const char* cssName)
{
    for (GtkWidget* child = gtk_widget_get_first_child(table); child; child = gtk_widget_get_next_sibling(child))
        if (cssName ? g_strcmp0(gtk_widget_get_css_name(child), cssName) == 0 : GTK_IS_LIST_VIEW(child))
            return child;
    return nullptr;
}

/// The width the columns are made from: the allocated one, else the frame in a dialog view,
/// else the asked size, else 300 points (a list not placed yet).
double ScrollWidth(GtkScrolledWindow* scroll)
{
    GtkWidget* widget = GTK_WIDGET(scroll);
    if (const int width = gtk_widget_get_width(widget); width > 0)
        return width;
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && OV_IS_DIALOG_VIEW(parent))
        return FrameOf(OV_DIALOG_VIEW(parent), widget).width;
    // A size request that was not set reads as -1, which also ends in the 300 fallback; so does a
    // request of 6, while 7 is used as it is.
    int width = -1;
    gtk_widget_get_size_request(widget, &width, nullptr);
    return width > 6 ? width : 300;
}

/// What a column's sorter knows: where to say that it was asked, and its column.
struct CSorterColumn {
    // Shared with the list, so a sorter that outlives the list still writes to valid memory.
    std::shared_ptr<int64_t> asked;
    int64_t column;
};

int SorterColumn(gconstpointer, gconstpointer, gpointer data)
{
    // Records which column's sorter the column view's sorter asked first (its primary).
    const auto* sorter = static_cast<const CSorterColumn*>(data);
    *sorter->asked = sorter->column;
    // Any answer but equal makes the column view's sorter stop here. Equal would send it on to the
    // next column's sorter, which would overwrite the recorded column.
    return GTK_ORDERING_SMALLER;
}

}  // namespace

// ---------------------------------------------------------------- construction

OVDialogList::OVDialogList(size_t columns, bool checkable) : m_model(columns, checkable) {}

// The list has to be held by a shared_ptr because delayed editing takes a weak pointer to it. The
// model gets at least one column even when there are no titles.
std::shared_ptr<OVDialogList> OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GtkScrolledWindow* scroll, std::vector<std::string> titles,
                                                                                    std::vector<double> widths, bool checkable)
{
    std::shared_ptr<OVDialogList> list(new OVDialogList(std::max<size_t>(titles.size(), 1), checkable));
    list->Build(scroll, titles, widths);
    return list;
}

void OVDialogList::Build(GtkScrolledWindow* scroll, const std::vector<std::string>& titles, const std::vector<double>& widths)
{
    InstallCss();
    m_scroll = scroll;
    // The store is given the address of the member model, so it has to be detached before the
    // model goes.
    m_store = GObjectPtr<GObject>::Take(G_OBJECT(OVNewListStore(&m_model)));
    // The column view takes over the reference it is passed, so an extra one is added and the list
    // keeps its own.
    m_table = GTK_COLUMN_VIEW(gtk_column_view_new(GTK_SELECTION_MODEL(g_object_ref(m_store.Get()))));
    gtk_widget_add_css_class(GTK_WIDGET(m_table), "ov-dialog-list");
    gtk_column_view_set_show_column_separators(m_table, FALSE);
    gtk_column_view_set_show_row_separators(m_table, FALSE);
    gtk_column_view_set_reorderable(m_table, FALSE);
    m_widths = OVListColumnWidths(ScrollWidth(scroll), titles.size(), widths);
    for (size_t i = 0; i < m_widths.size(); ++i) {
        GtkListItemFactory* factory = OVNewListCellFactory(this, i);
        const std::string title = i < titles.size() ? titles[i] : std::string();
        // The column takes ownership of the factory, so it is not released here. The sorter and
        // the column below are referenced by their receivers, and the local references are
        // dropped.
        GtkColumnViewColumn* column = gtk_column_view_column_new(title.c_str(), factory);
        gtk_column_view_column_set_fixed_width(column, int(m_widths[i]));
        gtk_column_view_column_set_resizable(column, TRUE);
        // Every column sorts so that its header shows the indicator and reports clicks; the
        // list never sorts its rows itself.
        GtkSorter* sorter = GTK_SORTER(gtk_custom_sorter_new(SorterColumn, new CSorterColumn{m_askedColumn, int64_t(i)},
                                                             [](gpointer p) { delete static_cast<CSorterColumn*>(p); }));
        gtk_column_view_column_set_sorter(column, sorter);
        g_object_unref(sorter);
        gtk_column_view_append_column(m_table, column);
        // These are plain pointers; the table's reference to its columns keeps them valid, and the
        // list holds the table until its destructor ends.
        m_columns.push_back(column);
        g_object_unref(column);
    }
    g_signal_connect_swapped(gtk_column_view_get_sorter(m_table), "changed", G_CALLBACK(+[](OVDialogList* list) { list->HeaderSorted(); }), this);
    if (titles.empty())
        if (GtkWidget* header = ChildOf(GTK_WIDGET(m_table), "header"))
            gtk_widget_set_visible(header, FALSE);
    // The inner list view is the widget that owns the scroll and select-all actions used below;
    // the column view itself is only its container.
    m_innerList = ChildOf(GTK_WIDGET(m_table), nullptr);
    gtk_scrolled_window_set_child(scroll, GTK_WIDGET(m_table));
    // The list may outlive its dialog's widgets: it keeps them until it goes.
    g_object_ref(m_table);
    g_object_ref(m_scroll);
    // Horizontal scrolling starts switched off; FitLastColumn turns it on when the last column's
    // text needs it.
    gtk_scrolled_window_set_policy(scroll, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_overflow(GTK_WIDGET(scroll), GTK_OVERFLOW_HIDDEN);

    // The hooks capture a bare this, so the destructor clears them. They are installed only now
    // because they reach for the table, the store and the scrolled window.
    COVListViewHooks hooks;
    hooks.reload = [this](int64_t before, int64_t after) { Reload(before, after); };
    hooks.redrawCell = [this](COVListCell cell) { RedrawCell(cell); };
    hooks.selectionChanged = [this](int64_t first, int64_t count) { OVListStoreSelectionChanged(OV_LIST_STORE(m_store.Get()), first, count); };
    hooks.beginEdit = [this](COVListCell cell) { BeginEdit(cell); };
    hooks.abandonEdit = [this] { AbandonEdit(); };
    hooks.sortColumnChanged = [this](int64_t) { UpdateSortIndicator(); };
    hooks.cueChanged = [this] { UpdateCue(); };
    m_model.SetViewHooks(std::move(hooks));
    UpdateSelectAllAction();
    BuildInput();
    BuildDragAndDrop();
}

// The widgets may live on in the dialog, so every route back to this object is cut first: model
// hooks, cells, factories, signal handlers, controllers and the store. The list's own references
// to the table and the scrolled window are dropped last.
OVDialogList::~OVDialogList()
{
    // GTK 4.8 cannot destroy a label while it edits.
    m_model.CancelEdit();
    // Runs while the cells are still linked, because the editing label is found by searching the
    // bound cells.
    if (m_table && EditingLabel())
        StopEditing(false);
    m_model.SetViewHooks({});
    for (CListCell* cell : m_cells)
        cell->list = nullptr;
    for (CListFactory* factory : m_factories)
        factory->list = nullptr;
    if (m_table) {
        // Its menu goes with the list.
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(m_table)); child;) {
            // The next sibling is read first, since unparenting takes the child out of the chain
            // being walked.
            GtkWidget* next = gtk_widget_get_next_sibling(child);
            if (GTK_IS_POPOVER(child))
                gtk_widget_unparent(child);
            child = next;
        }
        g_signal_handlers_disconnect_by_data(gtk_column_view_get_sorter(m_table), this);
        for (GtkEventController* controller : m_controllers)
            gtk_widget_remove_controller(GTK_WIDGET(m_table), controller);
    }
    if (GtkAdjustment* adjustment = m_table ? gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_table)) : nullptr)
        g_signal_handlers_disconnect_by_data(adjustment, this);
    if (m_store)
        OVListStoreDetach(OV_LIST_STORE(m_store.Get()));
    if (m_cue) {
        if (GtkWidget* holder = gtk_widget_get_parent(m_cue); holder && GTK_IS_OVERLAY(holder))
            gtk_overlay_remove_overlay(GTK_OVERLAY(holder), m_cue);
        else
            gtk_widget_set_visible(m_cue, FALSE);
    }
    if (m_table)
        g_object_unref(m_table);
    if (m_scroll)
        g_object_unref(m_scroll);
}

// ---------------------------------------------------------------- rows

void OVDialogList::SetRows(OVListRowTexts rows)
{
    SetRowSource(OVListRowsOf(std::move(rows)));
}

void OVDialogList::SetRowSource(std::shared_ptr<const IOVListRows> rows)
{
    // The model must hold the new rows before the fit, which measures their texts.
    m_model.SetRowSource(std::move(rows));
    FitLastColumn();
}

// Sizes the last column from the measured texts and the room left by the others, and decides
// whether a horizontal scroll bar is needed. Called after each change of the row source.
void OVDialogList::FitLastColumn()
{
    if (m_columns.empty())
        return;
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(m_table), nullptr);
    PangoFontDescription* font = pango_font_description_copy(pango_context_get_font_description(pango_layout_get_context(layout)));
    // Measuring uses the same reduced size as the style sheet: a 10 point font is measured at 9.2
    // points.
    pango_font_description_set_size(font, gint(pango_font_description_get_size(font) * 0.92));
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const auto measure = [layout](std::string_view text) {
        // The length is passed because a string_view need not end in a null character.
        pango_layout_set_text(layout, text.data(), int(text.size()));
        int width = 0;
        pango_layout_get_pixel_size(layout, &width, nullptr);
        return double(width);
    };
    const bool images = std::any_of(m_images.begin(), m_images.end(), [](const std::string& name) { return !name.empty(); });
    const double needed = m_model.NeededLastWidth(measure, images);
    g_object_unref(layout);
    // There is one width per column, so the early return for no columns also guarantees that end()
    // - 1 is valid here.
    const std::vector<double> others(m_widths.begin(), m_widths.end() - 1);
    const COVLastColumnFit fit = OVFitLastColumn(ScrollWidth(m_scroll) - 2, others, 4, needed);
    // Rounded up so that a fraction of a pixel does not cut the text: 120.3 becomes 121.
    gtk_column_view_column_set_fixed_width(m_columns.back(), int(std::ceil(fit.width)));
    gtk_scrolled_window_set_policy(m_scroll, fit.horizontalScroller ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
}

void OVDialogList::Reload(int64_t before, int64_t after)
{
    // The store announces the new row count before any cell is bound again. Going from 10 rows to
    // 6, cells on rows 0 to 5 are then refreshed and cells on later rows are skipped.
    OVListStoreResized(OV_LIST_STORE(m_store.Get()), before, after);
    // The rows that stayed are rebound in place: the view keeps its scroll position.
    for (CListCell* cell : std::vector<CListCell*>(m_bound.begin(), m_bound.end()))
        if (cell->row >= 0 && cell->row < after)
            OVBindListCell(cell);
}

void OVDialogList::RedrawCell(COVListCell cell)
{
    if (CListCell* bound = BoundCell(cell))
        OVBindListCell(bound);
}

// Searches only the cells the view has bound at the moment, so a row scrolled far out of view
// gives null even though it exists in the model. Callers must expect that.
CListCell* OVDialogList::BoundCell(COVListCell cell) const
{
    for (CListCell* bound : m_bound)
        if (bound->row == cell.row && int64_t(bound->column) == cell.column)
            return bound;
    return nullptr;
}

GtkWidget* OVDialogList::LabelOfCell(COVListCell cell) const
{
    CListCell* bound = BoundCell(cell);
    return bound ? bound->label : nullptr;
}

GtkWidget* OVDialogList::CheckOfRow(int64_t row) const
{
    CListCell* bound = BoundCell({row, 0});
    return bound ? bound->check : nullptr;
}

// ---------------------------------------------------------------- selection and scrolling

void OVDialogList::SetSelectedRow(int64_t row)
{
    m_model.SetSelectedRow(row);
    // Scrolls only if the model holds a selection afterwards, so clearing it leaves the view where
    // it is.
    if (m_model.SelectedRow() >= 0)
        ScrollToRow(row);
}

void OVDialogList::SetSelectedRows(COVIndexSet rows)
{
    m_model.SetSelectedRows(std::move(rows));
    if (!m_model.SelectedRows().Empty())
        ScrollToRow(m_model.SelectedRows().First());
}

void OVDialogList::ScrollToRow(int64_t row)
{
    // The range check comes before the cast to unsigned, where -1 would turn into 4294967295.
    if (m_innerList && row >= 0 && row < m_model.RowCount())
        gtk_widget_activate_action(m_innerList, "list.scroll-to-item", "u", guint(row));
}

void OVDialogList::SetMultipleSelection(bool multiple)
{
    m_model.SetMultipleSelection(multiple);
    UpdateSelectAllAction();
}

void OVDialogList::UpdateSelectAllAction()
{
    // Ctrl+A of a single-selection list passes on to the dialog.
    if (m_innerList)
        gtk_widget_action_set_enabled(m_innerList, "list.select-all", m_model.MultipleSelection());
}

// ---------------------------------------------------------------- sorting

void OVDialogList::UpdateSortIndicator()
{
    // Changing the sort makes the sorter emit "changed", which calls HeaderSorted. The flag stops
    // that from being read as a click and from calling back into this method endlessly.
    m_bSorting = true;
    const int64_t column = m_model.SortColumn();
    // A sort column that is negative or beyond the last column passes null, which clears the
    // indicator.
    gtk_column_view_sort_by_column(m_table, column >= 0 && size_t(column) < m_columns.size() ? m_columns[size_t(column)] : nullptr,
                                   GTK_SORT_ASCENDING);
    m_bSorting = false;
}

void OVDialogList::HeaderSorted()
{
    if (m_bSorting)
        return;
    // A header was clicked: ask the column view's sorter which column is first now.
    *m_askedColumn = -1;
    // The comparison needs two objects, but SorterColumn ignores them, so empty rows serve. The
    // answer is the column recorded in m_askedColumn, not the comparison's result.
    GObject* a = G_OBJECT(g_object_new(OV_TYPE_LIST_ROW, nullptr));
    GObject* b = G_OBJECT(g_object_new(OV_TYPE_LIST_ROW, nullptr));
    gtk_sorter_compare(GTK_SORTER(gtk_column_view_get_sorter(m_table)), a, b);
    g_object_unref(a);
    g_object_unref(b);
    // Copied before the indicator is restored, since that changes the sort and may ask a sorter
    // again.
    const int64_t clicked = *m_askedColumn;
    // Only the owner's sort column shows the indicator, and only ascending.
    UpdateSortIndicator();
    // Called last, so if the owner sets a new sort column in response, its indicator is not undone
    // by the restore above.
    if (clicked >= 0 && m_model.headerClicked)
        m_model.headerClicked(clicked);
}

// ---------------------------------------------------------------- hot cells and the cue

void OVDialogList::SetHotColumns(COVIndexSet columns)
{
    m_model.SetHotColumns(std::move(columns));
    // PointerAt returns early without hot columns, so a hand cursor left from before has to be
    // reset here.
    if (m_model.HotColumns().Empty())
        gtk_widget_set_cursor(GTK_WIDGET(m_table), nullptr);
}

void OVDialogList::PointerAt(std::optional<graphene_point_t> at)
{
    // Kept even when there are no hot columns, so the last position is always current. No value
    // means that the pointer has left the list.
    m_pointer = at;
    if (m_model.HotColumns().Empty())
        return;
    bool hand = false;
    if (at)
        hand = m_model.MouseMovedTo(CellAt(at->x, at->y));
    else
        m_model.MouseLeft();
    gtk_widget_set_cursor_from_name(GTK_WIDGET(m_table), hand ? "pointer" : nullptr);
}

// Creates, moves, fills, shows or hides the cue label to match the model. The label goes into the
// scrolled window's parent, so a parent that is neither an overlay nor a dialog view shows no cue.
void OVDialogList::UpdateCue()
{
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(m_scroll));
    const bool placeable = parent && (GTK_IS_OVERLAY(parent) || OV_IS_DIALOG_VIEW(parent));
    if (m_model.CueText().empty() || !placeable) {
        if (m_cue) {
            // An overlay lets the label go; a dialog view has no way to remove a control, so
            // its label stays hidden for the next cue.
            if (GtkWidget* holder = gtk_widget_get_parent(m_cue); holder && GTK_IS_OVERLAY(holder)) {
                gtk_overlay_remove_overlay(GTK_OVERLAY(holder), m_cue);
                // The overlay held the label, so the pointer is dropped with it and the next cue
                // makes a new label.
                m_cue = nullptr;
            } else {
                gtk_widget_set_visible(m_cue, FALSE);
            }
        }
        return;
    }
    if (!m_cue) {
        m_cue = gtk_label_new(nullptr);
        gtk_widget_add_css_class(m_cue, "ov-list-cue");
        gtk_widget_add_css_class(m_cue, "dim-label");
        gtk_label_set_wrap(GTK_LABEL(m_cue), TRUE);
        gtk_label_set_justify(GTK_LABEL(m_cue), GTK_JUSTIFY_CENTER);
        gtk_widget_set_margin_start(m_cue, 8);
        gtk_widget_set_margin_end(m_cue, 8);
        // The cue never takes the list's clicks.
        gtk_widget_set_can_target(m_cue, FALSE);
        if (GTK_IS_OVERLAY(parent)) {
            gtk_widget_set_halign(m_cue, GTK_ALIGN_CENTER);
            gtk_widget_set_valign(m_cue, GTK_ALIGN_CENTER);
            gtk_overlay_add_overlay(GTK_OVERLAY(parent), m_cue);
        } else {
            OvDialogView* view = OV_DIALOG_VIEW(parent);
            AddControl(view, m_cue, "", FrameOf(view, GTK_WIDGET(m_scroll)));
        }
    }
    // The frame is copied on every update because the list may have been moved or resized since
    // the label was added.
    if (OV_IS_DIALOG_VIEW(parent))
        SetFrame(OV_DIALOG_VIEW(parent), m_cue, FrameOf(OV_DIALOG_VIEW(parent), GTK_WIDGET(m_scroll)));
    gtk_label_set_text(GTK_LABEL(m_cue), m_model.CueText().c_str());
    gtk_widget_set_visible(m_cue, m_model.CueShown());
}

// ---------------------------------------------------------------- editing

void OVDialogList::BeginEdit(COVListCell cell)
{
    // A row outside the view has no bound cell and therefore no label to edit, so it is scrolled
    // in before the first attempt.
    ScrollToRow(cell.row);
    StartEditingWhenBound(cell, 0);
}

void OVDialogList::StartEditingWhenBound(COVListCell cell, int attempts)
{
    // Ends the chain of retries when the edit was cancelled or moved to another cell in the
    // meantime.
    if (m_model.EditingCell() != cell)
        return;
    CListCell* bound = BoundCell(cell);
    if (bound && bound->label && GTK_IS_EDITABLE_LABEL(bound->label)) {
        GtkEditableLabel* label = GTK_EDITABLE_LABEL(bound->label);
        // Starting the edit reports back through EditingChanged. The flag tells it that the
        // program began this edit, so held modifier keys and the click anchor are left out of it.
        m_bStarting = true;
        gtk_editable_label_start_editing(label);
        m_bStarting = false;
        // Selects the whole text, so typing replaces it.
        gtk_editable_select_region(GTK_EDITABLE(label), 0, -1);
        return;
    }
    // The row comes into view with the next layout.
    if (attempts > 20)
        return;
    // A weak pointer, so a waiting retry neither keeps the list alive nor touches it after it is
    // gone.
    std::weak_ptr<OVDialogList> weak = weak_from_this();
    auto* later = new std::function<void()>([weak, cell, attempts] {
        if (auto list = weak.lock())
            list->StartEditingWhenBound(cell, attempts + 1);
    });
    // The low priority lets GTK's layout run before the next look. The destroy callback frees the
    // function even if the source is removed without running.
    g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, later, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GtkEditableLabel* OVDialogList::EditingLabel() const
{
    for (CListCell* cell : m_bound)
        if (cell->label && GTK_IS_EDITABLE_LABEL(cell->label) && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(cell->label)))
            return GTK_EDITABLE_LABEL(cell->label);
    return nullptr;
}

void OVDialogList::StopEditing(bool commit)
{
    if (GtkEditableLabel* label = EditingLabel()) {
        // Keeps EditingChanged from reporting this end to the model; the caller decides what is
        // reported. The flag covers only the notification that arrives during the call.
        m_bEnding = true;
        gtk_editable_label_stop_editing(label, commit);
        m_bEnding = false;
    }
    // Focus returns to the table even when no label was being edited, so the keyboard goes on
    // working in the list.
    gtk_widget_grab_focus(GTK_WIDGET(m_table));
}

void OVDialogList::CommitEditing()
{
    GtkEditableLabel* label = EditingLabel();
    if (!label || m_model.EditingCell().row < 0)
        return;
    // The text is read before the label stops editing, and the model is told afterwards, so the
    // edit is reported once and from here.
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(label));
    StopEditing(true);
    m_model.EndEdit(text);
}

void OVDialogList::AbandonEdit()
{
    // The rows were set during the edit: the typed text goes, nothing is reported.
    StopEditing(false);
}

// Handles a label that entered or left editing, whether through the user or through this class.
// Entering is either a modified click, which is turned into a selection change, or a real edit
// announced to the model; leaving hands the text to the model unless this class ended the edit
// itself.
void OVDialogList::EditingChanged(CListCell* cell)
{
    auto* label = GTK_EDITABLE_LABEL(cell->label);
    const COVListCell at{cell->row, int64_t(cell->column)};
    if (gtk_editable_label_get_editing(label)) {
        // A Control click adds the row to a selection of several rows or takes it out, a
        // Shift click selects the rows from the row clicked last without Shift to it; neither
        // edits (the label took the click from the table).
        if (!m_bStarting && m_model.MultipleSelection() && m_pressModifiers) {
            // The label already entered editing on the click, so it is taken out again without
            // keeping text, and the flag hides that end from the model.
            m_bEnding = true;
            gtk_editable_label_stop_editing(label, FALSE);
            m_bEnding = false;
            if (m_pressModifiers & GDK_SHIFT_MASK) {
                // The remembered row may be unset or beyond the end after the rows changed; then
                // the selected row serves, and without a selection the clicked row itself.
                const int64_t anchor = m_anchorRow >= 0 && m_anchorRow < m_model.RowCount() ? m_anchorRow
                                       : m_model.SelectedRow() < 0                          ? at.row
                                                                                           : m_model.SelectedRow();
                // Works in both directions: anchor 2 with a click on 5, or anchor 5 with a click
                // on 2, both give first row 2 and count 4. The anchor is not moved, so a further
                // Shift click measures from the same row.
                m_model.SelectRange(std::min(anchor, at.row), std::abs(at.row - anchor) + 1, true);
                return;
            }
            if (m_model.SelectedRows().Contains(at.row))
                m_model.UnselectRange(at.row, 1);
            else
                m_model.SelectRange(at.row, 1, false);
            m_anchorRow = at.row;
            return;
        }
        if (!m_bStarting)
            m_anchorRow = at.row;
        // A click on an editable cell began the edit.
        if (!m_bStarting && m_model.EditingCell() != at) {
            // Selects through the model and not through SetSelectedRow of the list, so the row
            // under the pointer is not scrolled. An edit begun by the model already matches its
            // editing cell and skips this.
            m_model.SetSelectedRow(at.row);
            m_model.EditBegan(at);
        }
        return;
    }
    // Past this check the user ended the edit in the label. An end caused by StopEditing, or one
    // for a cell the model is not editing, is ignored so that no edit is reported twice.
    if (m_bEnding || m_model.EditingCell() != at)
        return;
    m_model.EndEdit(gtk_editable_get_text(GTK_EDITABLE(label)));
}

}  // namespace ov::gtk
