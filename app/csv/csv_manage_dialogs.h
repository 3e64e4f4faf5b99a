#pragma once
// Manage Columns ("IDD_MANAGE_COLUMNS"): the document's columns as rows that the user
// deletes, reorders, cuts, copies and pastes (by heading or column label, so a column may
// come twice) and sorts by the cells of one line; OK gives the column list. Combine Lines
// ("IDD_COMBINE_LINES"): every column once as a key to inspect and once as a column to
// combine, never both, with the separator and the combining options. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVColumnList;

/// The clipboard a dialog list copies to and pastes from: plain text.
class IOVCsvClipboard {
public:
    virtual ~IOVCsvClipboard() = default;
    /// Whether it offers text now.
    virtual bool OffersText() const = 0;
    virtual void SetText(const std::string& text) = 0;
    /// Reads its text and calls done with it (empty when none), maybe later.
    virtual void ReadText(std::function<void(std::string)> done) = 0;
};

// ---- Manage Columns ("IDD_MANAGE_COLUMNS") -------------------------------------------------

class OVManageColumnsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_MANAGE_COLUMNS"; }
    /// The column of a label that names none.
    static constexpr int64_t NotFound = INT64_MAX;
    /// What the dialog asks of its pane: the column numbers reordered by the cells of a
    /// line (none when refused), and whether the pane still exists.
    using CPreSort = std::function<std::optional<std::vector<int32_t>>(const std::vector<int32_t>& columns,
                                                                       int64_t line, uint32_t flags)>;

    OVManageColumnsDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings);
    static std::shared_ptr<OVManageColumnsDialog> Make(std::vector<std::string> headings);

    /// setPane: the pane's answers (none: the dialog has no pane).
    void SetPane(CPreSort preSort, std::function<bool()> paneExists);
    bool PaneExists() const { return m_paneExists && m_paneExists(); }
    void SetClipboard(std::shared_ptr<IOVCsvClipboard> clipboard) { m_clipboard = std::move(clipboard); }
    /// Opens the Sort Columns sheet over this dialog (the toolkit side sets it).
    std::function<void()> sortRows;

    ~OVManageColumnsDialog() override;
    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    bool ListKey(std::string_view id, char key) override;
    bool ListDeleteKey(std::string_view id) override;
    bool ListMovable(std::string_view id) const override { return id == "IDC_LIST"; }
    void ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to) override;
    std::optional<COVCsvListMenu> ListMenu(std::string_view id) override;
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    bool CanMove(std::string_view id) const;
    void MoveSelected(std::string_view id);
    void DeleteRows();
    /// The selected rows' headings on the clipboard, a line each; false with none selected.
    bool CopyRows();
    /// The clipboard's text read, then PasteText.
    void PasteRows();
    /// The columns the text names inserted before the first selected row (after the last
    /// row without a selection) and selected; a beep when it names none.
    void PasteText(const std::string& text);
    /// The columns of the lines of text (the part before a tab: a heading, else a label),
    /// up to the first line that names none; none when the first names none.
    std::optional<std::vector<int32_t>> ColumnsOfText(std::string_view text) const;
    /// A label's column: letters A, B ... AA (at most three) when the first heading begins
    /// with A, else a number counted from 1 (from 0 when the first heading begins with 0).
    int64_t ColumnOfLabel(std::string_view label) const;
    /// The rows reordered by the cells of line through the pane; a beep when refused.
    void SortRowsByLine(int64_t line, uint32_t flags);
    /// A command of the list's menu and keys: run when enabled, else a beep.
    void RunListCommand(std::string_view id);
    std::set<std::string> ListEnabled() const;

    /// The column of each row, in order; the result after OK.
    const std::vector<int32_t>& Cols() const;
    const std::vector<int32_t>& Columns() const { return Cols(); }

private:
    /// The rows of the columns, then the rows given selected.
    void SetRows(std::vector<int32_t> cols, const COVIndexSet& select);

    std::vector<std::string> m_headings;
    /// The rows, without check boxes.
    std::unique_ptr<OVColumnList> m_columns;
    CPreSort m_preSort;
    std::function<bool()> m_paneExists;
    std::shared_ptr<IOVCsvClipboard> m_clipboard;
    /// Held while the dialog lives: an answer read later finds it gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// ---- Combine Lines ("IDD_COMBINE_LINES") ---------------------------------------------------

class OVCombineLinesDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_COMBINE_LINES"; }
    /// The flag words of an info pair.
    static constexpr uint32_t Key = 0x04000000;
    static constexpr uint32_t Combined = 0x80000000;

    /// info: one (column, flag word) pair per column, as the pane proposes it.
    OVCombineLinesDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, std::vector<CSortInfo> info);
    static std::shared_ptr<OVCombineLinesDialog> Make(std::vector<std::string> headings, std::vector<CSortInfo> info);

    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST", "IDC_LIST2", "IDC_LIST_HOW"}; }
    void ListChanged(std::string_view id) override;
    /// A tick in one list unticks the same row in the other (fromKeys: the key list changed).
    void ChecksChanged(bool fromKeys);
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    bool DialogOK() override;

    const std::vector<CSortInfo>& Info() const { return m_info; }
    const std::string& Separator() const { return m_separator; }
    uint32_t Flags() const { return m_flags; }

private:
    std::vector<CSortInfo> m_orgInfo;
    COVCsvList m_keys;
    COVCsvList m_combined;
    COVCsvList m_how;
    uint32_t m_flags = 0;
    std::vector<CSortInfo> m_info;
    std::string m_separator;
};
