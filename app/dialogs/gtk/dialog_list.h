#pragma once
// OVDialogList: the list control of the template dialogs, a plain object over the scrolled
// window the template puts in place of a list. It fills the window with a GtkColumnView
// (OvDialogTableView) over a list model whose item count is the row count and whose items are
// made for bound rows only, so ten million rows cost the owner's data and one check byte a row.
// Its owner hands it rows (strings, or a row source) and reacts through callbacks; the list
// never changes its own rows. The rules live in COVDialogListModel
// (app/dialogs/model/list_model.h); this side draws them and turns input into them.
//
//     auto list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(scroll, {"Name", "Value"}, {60, 40}, true);
//     list->Model().changed = [weak = std::weak_ptr(self)] { ... };
//     list->SetRows({{"a", "1"}, {"b", "2"}});
//
// The widgets refer back to the list weakly: a list let go leaves a plain, empty table. Main
// thread only.

#include "app/dialogs/gtk/list_menus.h"
#include "app/dialogs/model/list_model.h"
#include "app/shell/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

G_BEGIN_DECLS
#define OV_TYPE_LIST_CHECK_BOX (ov_list_check_box_get_type())
G_DECLARE_FINAL_TYPE(OvListCheckBox, ov_list_check_box, OV, LIST_CHECK_BOX, GtkCheckButton)
G_END_DECLS

namespace ov::gtk {

/// The private type of a row drag within a list.
inline constexpr const char* OVDialogListRowMime = "application/x-orvane-dialog-list-row";

// OvListCheckBox: a check button that takes no click more than 3 points right of its box: such
// a click (on the title beside it) selects the row instead of toggling.

struct CListCell;
struct CListFactory;

class OVDialogList : public std::enable_shared_from_this<OVDialogList> {
public:
    /// initWithScrollView:titles:widths:checkable: over scroll (its child is replaced by the
    /// table); widths in per cent (missing: equal shares); no titles: one column, no header.
    static std::shared_ptr<OVDialogList> InitWithScrollViewTitlesWidthsCheckable(GtkScrolledWindow* scroll, std::vector<std::string> titles,
                                                                                 std::vector<double> widths, bool checkable);
    ~OVDialogList();
    OVDialogList(const OVDialogList&) = delete;
    OVDialogList& operator=(const OVDialogList&) = delete;

    /// The state and the owner's callbacks (changed, clicked, edited, rowsMoved ...). Set
    /// rowsMoved and filesDropped through SetRowsMoved and SetFilesDropped.
    COVDialogListModel& Model() { return m_model; }
    /// table: the column view (OvDialogTableView).
    GtkColumnView* Table() const { return m_table; }
    GtkScrolledWindow* ScrollView() const { return m_scroll; }

    void SetRows(OVListRowTexts rows);
    void SetRowSource(std::shared_ptr<const IOVListRows> rows);
    void SetChecks(std::vector<int8_t> checks) { m_model.SetChecks(std::move(checks)); }
    const std::vector<int8_t>& Checks() const { return m_model.Checks(); }
    int64_t SelectedRow() const { return m_model.SelectedRow(); }
    /// setSelectedRow: / setSelectedRows: select and scroll the (first) row into view.
    void SetSelectedRow(int64_t row);
    void SetSelectedRows(COVIndexSet rows);
    const COVIndexSet& SelectedRows() const { return m_model.SelectedRows(); }
    /// Lets several rows be selected without check boxes (a check list always may).
    void SetMultipleSelection(bool multiple);
    void EditRow(int64_t row) { m_model.EditRow(row); }
    void EditRowColumn(int64_t row, int64_t column) { m_model.EditRowColumn(row, column); }
    void SetSortColumn(int64_t column) { m_model.SetSortColumn(column); }
    void SetHotColumns(COVIndexSet columns);
    void SetCueText(std::string text) { m_model.SetCueText(std::move(text)); }
    /// setRowsMoved: / setFilesDropped: the callbacks; row drags and file drops follow them.
    void SetRowsMoved(std::function<void(const COVIndexSet&, int64_t)> moved);
    void SetFilesDropped(std::function<void(const std::vector<std::string>&)> dropped);
    /// textColor (none: the theme's), images (icon names per row; empty: none). Owners set
    /// display properties before rows.
    void SetTextColor(std::optional<GdkRGBA> color) { m_textColor = color; }
    void SetImages(std::vector<std::string> iconNames) { m_images = std::move(iconNames); }
    /// Scrolls row into view.
    void ScrollToRow(int64_t row);

    /// keyPressed: sees every key press in the table first; true: handled.
    std::function<bool(guint keyval, GdkModifierType state)> keyPressed;
    /// contextMenu: the context menu (an empty OVMenu: none); without it "Copy" and "Select All".
    std::function<OVMenu()> contextMenu;

    /// copy: the selected rows on the clipboard, served as it is read; nothing without a
    /// selection.
    void Copy();
    /// The context menu for a right click at (x, y) of the table: the row below selected
    /// alone unless it is selected, the table focused, the menu popped up (tests: answered).
    GtkPopover* PopUpContextMenu(double x, double y);
    /// The cell of the table at (x, y) in the table's coordinates (row −1 over no row).
    COVListCell CellAt(double x, double y) const;
    /// The label that shows a bound cell now, or null (tests).
    GtkWidget* LabelOfCell(COVListCell cell) const;
    GtkWidget* CheckOfRow(int64_t row) const;
    GtkWidget* CueLabel() const { return m_cue; }

    /// The cell being edited ends: its text reported, or dropped (commit false).
    void StopEditing(bool commit);
    /// The cell being edited ends now with its text reported through the model (a focus
    /// leaving it would report it only after GTK's own delay); nothing when none is edited.
    void CommitEditing();

private:
    OVDialogList(size_t columns, bool checkable);
    void Build(GtkScrolledWindow* scroll, const std::vector<std::string>& titles, const std::vector<double>& widths);
    void BuildInput();
    void BuildDragAndDrop();
    void UpdateDropFormats();
    void UpdateSelectAllAction();
    void FitLastColumn();
    void UpdateCue();
    void Reload(int64_t before, int64_t after);
    void RedrawCell(COVListCell cell);
    void UpdateSortIndicator();
    void HeaderSorted();
    void BeginEdit(COVListCell cell);
    void StartEditingWhenBound(COVListCell cell, int attempts);
    GtkEditableLabel* EditingLabel() const;
    void AbandonEdit();
    void EditingChanged(CListCell* cell);
    bool KeyPressed(guint keyval, GdkModifierType state);
    void Pressed(int button, int presses, double x, double y);
    void PointerAt(std::optional<graphene_point_t> at);
    bool OwnDrop(GdkDrop* drop) const;
    GdkDragAction DropAction(GdkDrop* drop) const;
    bool Drop(GdkDrop* drop, double x, double y);
    int64_t DropRowAt(double x, double y) const;
    CListCell* BoundCell(COVListCell cell) const;
    friend struct CListParts;

    COVDialogListModel m_model;
    GtkScrolledWindow* m_scroll = nullptr;
    GtkColumnView* m_table = nullptr;
    GObjectPtr<GObject> m_store;
    std::vector<GtkColumnViewColumn*> m_columns;
    std::vector<CListFactory*> m_factories;
    std::vector<GtkEventController*> m_controllers;
    std::vector<double> m_widths;
    GtkWidget* m_cue = nullptr;
    GtkWidget* m_innerList = nullptr;
    GtkDropTargetAsync* m_drop = nullptr;
    GdkDrag* m_drag = nullptr;
    std::optional<GdkRGBA> m_textColor;
    std::vector<std::string> m_images;
    std::unordered_set<CListCell*> m_cells;
    std::unordered_set<CListCell*> m_bound;
    std::optional<graphene_point_t> m_pointer;
    /// The column the sorters were asked for first (shared with them: they may outlive the list).
    std::shared_ptr<int64_t> m_askedColumn = std::make_shared<int64_t>(-1);
    bool m_bSorting = false;
    /// Control and Shift as the last click on the table pressed them.
    GdkModifierType m_pressModifiers = GdkModifierType(0);
    /// The row a Shift click selects from: the row of the last plain or Control click on an
    /// editable cell (-1 before one).
    int64_t m_anchorRow = -1;
    bool m_bStarting = false;
    bool m_bEnding = false;
};

}  // namespace ov::gtk
