#pragma once
// The column dialogs of separated-values documents without a toolkit: Extract Columns, Move
// Columns, Combine Columns, Split Column and Delete/Bookmark Duplicates, each a
// COVDialogModel over its template whose lists are held here as rows, checks and a
// selection (the GTK side draws them and hands clicks back), the sort-how table the combine
// and split dialogs share, and the rules of the enable-all boxes. The dialogs remember
// their choices in the user defaults. Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "app/dialogs/model/list_model.h"
#include "core/document/sort/sort_doc.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// ---- the sort-how table --------------------------------------------------------------------

/// The 18 row titles of the sort-how list (command titles, or the command ID when untitled).
std::vector<std::string> OVSortHowTitles();
/// The flag word of a row; 0 for a row outside 0..17.
uint32_t OVSortHowFlags(int64_t row);
/// The row of a flag word: the sort type picks a pair of rows, bit 31 the ascending one.
int64_t OVSortHowIndex(uint32_t flags);
/// The title of the how list's one column (string-table entry 846, "How to sort").
std::string OVSortHowTitle();

// ---- lists ------------------------------------------------------------------------------------

/// A list of a column dialog: its rows (one cell each), one check per row (checkable lists),
/// the selected rows and whether it takes input (drawn at half opacity when not).
struct COVCsvList {
    std::string title;
    bool checkable = false;
    std::vector<std::string> rows;
    std::vector<int8_t> checks;
    COVIndexSet selection;
    bool enabled = true;
    /// Several rows can be selected without check boxes.
    bool multiple = false;
    /// The column whose cells the user can edit (a double click, or editRequest); -1 none.
    int64_t editableColumn = -1;
    /// A row whose editable cell the view starts editing when it next draws the list (then
    /// -1 again).
    int64_t editRequest = -1;
    /// Counts every change of the rows (the view sets them again when it moved).
    uint64_t generation = 0;
    /// A list of several columns: the further titles, every column's width in per cent
    /// (empty: equal shares) and each row's further cells (empty: one column).
    std::vector<std::string> moreTitles;
    std::vector<double> widths;
    std::vector<std::vector<std::string>> moreCells;
    /// The column that shows the sort indicator (-1 none).
    int64_t sortColumn = -1;
    /// The rows whose check box takes clicks (none: every row).
    std::optional<COVIndexSet> enabledRows;
    bool AnyChecked() const;
};

/// The enable-all box of a check list: on when every row is checked, off when none is (or
/// there are no rows), mixed otherwise.
int8_t OVShowEnableAll(const std::vector<int8_t>& checks);
/// The checks after a click on the enable-all box that left it at state (mixed counts as on).
std::vector<int8_t> OVChecksOfEnableAll(int8_t state, size_t rows);
/// The how list of the dialogs that sort parts: one column titled OVSortHowTitle, no check
/// boxes, the 18 rows, the row of flags (OVSortHowIndex) selected.
COVCsvList OVMakeSortHowList(uint32_t flags);
/// An integer field as strtol reads it: blanks, a sign, digits; 0 for none.
int64_t OVFieldInteger(std::string_view text);
/// Whether a separator with its escapes resolved can be split at: not empty and without
/// U+0000 (a typed \0 or \x0), which the commands would read as the separator's end, so
/// that "a\0b" split at "a" alone and "\0" at nothing.
bool OVSeparatorUsable(std::u16string_view separator);

// ---- the reorderable column list's moves (n rows, the selected ones given) ---------------------

/// Whether the move button id ("IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM") would move
/// the selection (selected rows at or past n do not count): up and top when the first
/// selected row is not row 0, down and bottom when the last is not row n - 1.
bool OVCanMoveRows(const COVIndexSet& selected, int64_t n, std::string_view id);
/// The order after a drag of rows before row to (row i becomes old row order[i]) and the
/// moved rows' selection after it, the rows gathered into one block; empty when nothing
/// moves (no rows, a row at or past n, to outside 0..n).
std::vector<int64_t> OVOrderOfDrag(const COVIndexSet& moving, int64_t n, int64_t to, COVIndexSet& after);
/// The order after a move button and the selection after it: every selected row goes up or
/// down by the same distance (1; to row 0 or row n - 1 for the first or last selected row
/// with top and bottom), keeping the gaps between them; empty when nothing moves.
std::vector<int64_t> OVOrderOfMove(const COVIndexSet& selected, int64_t n, std::string_view id, COVIndexSet& after);
/// The items in order (item i of the result is items[order[i]]).
template <class T>
std::vector<T> OVReordered(const std::vector<T>& items, const std::vector<int64_t>& order)
{
    std::vector<T> out;
    out.reserve(order.size());
    for (int64_t from : order)
        out.push_back(items[size_t(from)]);
    return out;
}

/// A list's context-menu actions by command id and the ids enabled now.
struct COVCsvListMenu {
    std::map<std::string, std::function<void()>, std::less<>> actions;
    std::set<std::string> enabled;
};

class OVColumnList;

/// A column dialog: its lists by control id.
class COVCsvDialog : public COVDialogModel {
public:
    using COVDialogModel::COVDialogModel;
    /// The list of a control, null for another id.
    virtual COVCsvList* List(std::string_view id) { (void)id; return nullptr; }
    /// The ids of the lists, in template order.
    virtual std::vector<std::string> ListIds() const { return {}; }
    /// The user changed a list's checks or selection (the model's list already holds them).
    virtual void ListChanged(std::string_view id) { (void)id; ShowHide(); }
    /// A field's text changed as the user typed.
    virtual void TextChanged(std::string_view id) { (void)id; ShowHide(); }
    /// The user ended editing the editable cell of a list's row with text.
    virtual void ListEdited(std::string_view id, int64_t row, const std::string& text) { (void)id, (void)row, (void)text; }
    /// The pop-up lists ("combo" controls) and their titles, filled before the model's values
    /// are drawn.
    virtual std::vector<std::string> PopUpIds() const { return {}; }
    virtual std::vector<std::string> PopUpItems(std::string_view id) const { (void)id; return {}; }
    /// A key in a list: true when the dialog took it (Ctrl+U, D, T, B move the rows).
    virtual bool ListKey(std::string_view id, char key) { (void)id; (void)key; return false; }
    /// BackSpace or Delete without Ctrl in a list: true when the dialog took it.
    virtual bool ListDeleteKey(std::string_view id) { (void)id; return false; }
    /// Whether the list's rows can be dragged, and the drag of rows before row to.
    virtual bool ListMovable(std::string_view id) const { (void)id; return false; }
    virtual void ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to) { (void)id, (void)rows, (void)to; }
    /// The reorderable column list of a list control, null for none.
    virtual OVColumnList* ColumnListOf(std::string_view id) { (void)id; return nullptr; }
    /// The list's context menu (also the one "IDC_CONTEXT_MENU" pops up): a column list's
    /// (Copy, Select All and the moves, enabled as they can run); none for the toolkit's own.
    virtual std::optional<COVCsvListMenu> ListMenu(std::string_view id);
    /// The toolkit's copy of a list's selected rows, for the Copy of a column list's menu.
    void SetListCopy(std::string_view id, std::function<void()> copy);
    /// A click on a column's header (the column counted from 0).
    virtual void ListHeaderClicked(std::string_view id, int64_t column) { (void)id; (void)column; }
    /// Called when the model changed by itself later (an answer read asynchronously); the
    /// sheet sets it to draw the change.
    std::function<void()> changedLater;
    virtual void ShowHide() {}
    /// The template's name.
    virtual const char* Template() const = 0;
};

// ---- Extract Columns ("IDD_EXTRACT_COLUMNS") -------------------------------------------------

class OVExtractColumnsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_EXTRACT_COLUMNS"; }
    /// Flag bits of a row: combined into the previous included column, coalesced, extracted.
    static constexpr uint32_t Combine = 0x4;
    static constexpr uint32_t Coalesce = 0x8;
    static constexpr uint32_t Extracted = 0x2;

    OVExtractColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings);
    ~OVExtractColumnsDialog() override;
    static std::shared_ptr<OVExtractColumnsDialog> Make(std::vector<std::string> headings);

    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    bool ListKey(std::string_view id, char key) override;
    bool ListMovable(std::string_view id) const override { return id == "IDC_LIST"; }
    void ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to) override;
    OVColumnList* ColumnListOf(std::string_view id) override;
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    /// The selected rows (`selectedCols`).
    std::vector<int64_t> SelectedCols() const;
    /// canMove: whether the move button id ("IDC_UP", "IDC_DOWN", "IDC_TOP", "IDC_BOTTOM")
    /// would move the selection.
    bool CanMove(std::string_view id) const;
    /// moveSelected: the selected rows one up or down, or to the top or the bottom.
    void MoveSelected(std::string_view id);
    /// moveRows:to: the rows before row to (a drag), selected after the move.
    void MoveRowsTo(const COVIndexSet& rows, int64_t to);
    /// setFlag:on: the bits of mask in every selected row's flag word.
    void SetFlag(uint32_t mask, bool on);

    /// The column number and flag word of each row, in list order.
    const std::vector<int32_t>& Cols() const;
    const std::vector<uint32_t>& Flags() const;
    /// The result after OK: (column, flags) per row, in list order; none before.
    const std::optional<std::vector<CSortInfo>>& Columns() const { return m_columns; }

private:
    std::unique_ptr<OVColumnList> m_list;
    std::optional<std::vector<CSortInfo>> m_columns;
};

/// The words of a failed extraction: its own for too little memory, a document showing a
/// filter's lines, one opened as a large file and its file changed on disk meanwhile; for any
/// other failure (the pane gone, no mode or no columns, a value out of range) "The columns
/// could not be extracted." and the status's own words.
std::string OVExtractFailureText(int32_t status);

// ---- Move Columns ("IDD_MOVE_COLUMN") ---------------------------------------------------------

class OVMoveColumnsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_MOVE_COLUMN"; }
    OVMoveColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int64_t selected);
    static std::shared_ptr<OVMoveColumnsDialog> Make(std::vector<std::string> headings, int64_t selected);

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST" ? &m_columns : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    bool DialogOK() override;

    int64_t DropColumn() const { return m_dropColumn; }
    bool Copy() const { return m_bCopy; }

private:
    COVCsvList m_columns;
    uint64_t m_nColumns = 0;
    bool m_bCopy = false;
    int64_t m_dropColumn = -1;
};

// ---- Combine Columns ("IDD_COMBINE_COLUMNS") --------------------------------------------------

class OVCombineColumnsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_COMBINE_COLUMNS"; }
    explicit OVCombineColumnsDialog(const OVDialogTemplate* dialog);
    static std::shared_ptr<OVCombineColumnsDialog> Make();

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST_HOW" ? &m_how : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST_HOW"}; }
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    bool DialogOK() override;

    uint32_t Flags() const { return m_flags; }
    const std::string& Insert() const { return m_insert; }

private:
    COVCsvList m_how;
    uint32_t m_flags = 0;
    std::string m_insert;
};

// ---- Split Column ("IDD_SPLIT_COLUMN") ----------------------------------------------------------

class OVSplitColumnDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_SPLIT_COLUMN"; }
    /// The stepper's range; a limit outside it is refused at OK and read back clamped.
    static constexpr int64_t MaxLimit = 1000000;

    OVSplitColumnDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int64_t first, int64_t last);
    static std::shared_ptr<OVSplitColumnDialog> Make(std::vector<std::string> headings, int64_t first, int64_t last);

    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST", "IDC_LIST_HOW"}; }
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    /// The separator with its escapes resolved (UTF-16), the type (4 columns, 5 lines, 6
    /// neither), the limit (0 none), the flags and the checked columns, after OK.
    const std::u16string& Separator() const { return m_separator; }
    int32_t Type() const { return m_type; }
    int32_t Limit() const { return m_limit; }
    uint32_t Flags() const { return m_flags; }
    const std::vector<int32_t>& CheckedColumns() const { return m_checkedColumns; }

private:
    COVCsvList m_columns;
    COVCsvList m_how;
    int32_t m_type = 4;
    int32_t m_limit = 0;
    uint32_t m_flags = 0;
    std::u16string m_separator;
    std::vector<int32_t> m_checkedColumns;
};

// ---- Delete/Bookmark Duplicates ("IDD_DELETE_DUPLICATE_ADVANCED") -----------------------------

class OVDeleteDuplicatesDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_DELETE_DUPLICATE_ADVANCED"; }
    /// selection: 0 none, 1 a usable selection, 2 a box or several ranges.
    OVDeleteDuplicatesDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, bool group,
                             int32_t selection, bool bookmarkOnly);
    static std::shared_ptr<OVDeleteDuplicatesDialog> Make(std::vector<std::string> headings, bool group,
                                                          int32_t selection, bool bookmarkOnly);

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST" ? &m_columns : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;
    /// takeKeys: the result and the stored options; bookmark adds 0x00200000.
    void TakeKeys(bool bookmark);

    const std::vector<CSortInfo>& Keys() const { return m_keys; }
    bool EntireGroup() const { return m_bEntireGroup; }
    bool SelectionOnly() const { return m_bSelectionOnly; }

private:
    COVCsvList m_columns;
    bool m_bGroup = false;
    int32_t m_nSelection = 0;
    bool m_bEntireGroup = false;
    bool m_bSelectionOnly = false;
    std::vector<CSortInfo> m_keys;
};
