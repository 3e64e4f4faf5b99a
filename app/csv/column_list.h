#pragma once
// OVColumnList: the reorderable column list of the column dialogs (Extract Columns, Join CSV)
// without a toolkit. Each row stands for one column of a document: the row's column number,
// a flag word that travels with the row and, in a check list, its tick; every change of order
// applies to all three. The rows move by the move buttons, by Ctrl+U, D, T and B, by the
// context menu and by dragging; the selected rows move as one block and keep the gaps
// between them. The context menu offers Copy, Select All and the four moves, each enabled
// only when it can run. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class OVColumnList {
public:
    /// The cells of a row (column number, flag word): its first cell and the further ones.
    using CCellsOf = std::function<std::vector<std::string>(int32_t column, uint32_t flags)>;

    /// An empty list titled title, with check boxes when checkable.
    OVColumnList(std::string title, bool checkable);
    /// The list over the headings: one row per heading in document order, flags 0, every row
    /// ticked, row 0 selected when there is one.
    OVColumnList(std::string title, const std::vector<std::string>& headings, bool checkable);
    OVColumnList(const OVColumnList&) = delete;
    OVColumnList& operator=(const OVColumnList&) = delete;

    /// The rows' cells: by default the heading of the column (empty for a column past the
    /// headings).
    void SetCellsOf(CCellsOf cellsOf) { m_cellsOf = std::move(cellsOf); }
    /// New rows: the columns and their flag words (one per column), every row ticked, row 0
    /// selected when there is one.
    void SetColumns(std::vector<int32_t> cols, std::vector<uint32_t> flags);

    COVCsvList& List() { return m_list; }
    const COVCsvList& List() const { return m_list; }
    const std::vector<int32_t>& Cols() const { return m_cols; }
    const std::vector<uint32_t>& Flags() const { return m_flags; }

    /// showRows: the rows' cells from the columns.
    void ShowRows();
    /// selectedCols: the selected rows below the row count, ascending.
    std::vector<int64_t> SelectedCols() const;
    /// canMove: whether the move id ("IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM") can move
    /// the selection (up and top: the first selected row is not row 0; down and bottom: the
    /// last is not the last row).
    bool CanMove(std::string_view id) const;
    /// moveSelected: the selected rows one place or to the end, as one block keeping their
    /// gaps; false (nothing done) when canMove says no.
    bool MoveSelected(std::string_view id);
    /// moveRows:to: the dropped rows gathered into one block before row to, then selected.
    void MoveRowsTo(const COVIndexSet& rows, int64_t to);
    /// reorderRows:select: row i becomes old row order[i] (its column, flag word and tick);
    /// then the rows given are selected. An order that is not each row once (0 to the row
    /// count - 1 in some order) changes nothing and gives false.
    bool ReorderRowsSelect(const std::vector<int64_t>& order, const COVIndexSet& select);
    /// Sets (on) or clears mask in the flag word of every selected row.
    void SetFlag(uint32_t mask, bool on);

    /// listActions and listEnabled: the context menu's commands ("ID_EDIT_COPY",
    /// "IDC_SELECT_ALL" and the four moves), each followed by the owner's changed, and the
    /// ids that can run now.
    COVCsvListMenu Menu();
    std::set<std::string> Enabled() const;
    /// A command of the menu: run when enabled (true), else nothing (false).
    bool Run(std::string_view id);
    /// keyPressed: a Ctrl key (lower case): u, d, t and b move the selection, or beep when it
    /// cannot move; true for those four, false for any other key (the table's).
    bool KeyPressed(char key);

    /// The toolkit's copy of the selected rows (each row's cells joined by tabs, a check
    /// row beginning with "on" or "off"); none: Copy does nothing.
    std::function<void()> copyRows;
    /// The owner's refresh after a command of the menu or a key changed the list.
    std::function<void()> changed;

private:
    void Reorder(const std::vector<int64_t>& order, const COVIndexSet& select);

    COVCsvList m_list;
    std::vector<int32_t> m_cols;
    std::vector<uint32_t> m_flags;
    std::vector<std::string> m_headings;
    CCellsOf m_cellsOf;
    /// Held while the list lives: a menu chosen after it is gone does nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
