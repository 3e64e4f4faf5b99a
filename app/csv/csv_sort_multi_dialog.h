#pragma once
// The multi-key Sort dialog ("IDD_SORT_MULTI") without a toolkit: a list of keys, each a
// column (or the whole line) with a way of comparing and a check box saying whether it is
// used, counted in list order; the how list and the column pop-up edit the selected keys;
// keys are added, deleted and reordered by dragging. Opposite Order closes as OK with the
// order of every key turned round. The keys and the two options are remembered under
// "OVSortMultiKeys", "OVSortMultiEntireGroup" and "OVSortMultiSelOnly" whenever the dialog
// closes, by OK, Cancel or Opposite Order. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class OVSortMultiDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_SORT_MULTI"; }
    /// The bit of a stored or resulting key's flag word that marks it used (ticked).
    static constexpr uint32_t KeyUsed = 0x04000000;
    /// The flag word of a new key: whole-line text, ascending.
    static constexpr uint32_t DefaultKeyFlags = 0x80000000;

    /// group: the window's tab group holds more than one document; selection: the pane has
    /// a selection the sort can take.
    OVSortMultiDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, bool group, bool selection);
    static std::shared_ptr<OVSortMultiDialog> Make(std::vector<std::string> headings, bool group, bool selection);

    /// flagsOfHow: the flag word of a how row; 0 outside 0..17.
    static uint32_t FlagsOfHow(int64_t row);
    /// howOfFlags: the how row of a flag word (0x6000 and 0xA000 give 17, 0x8000 gives 16).
    static int64_t HowOfFlags(uint32_t flags);

    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST", "IDC_LIST_HOW"}; }
    void ListChanged(std::string_view id) override;
    bool ListMovable(std::string_view id) const override { return id == "IDC_LIST"; }
    void ListRowsMoved(std::string_view id, const COVIndexSet& rows, int64_t to) override
    {
        if (id == "IDC_LIST")
            MoveRowsTo(rows, to);
    }
    std::vector<std::string> PopUpIds() const override { return {"IDC_COMBO_COL"}; }
    std::vector<std::string> PopUpItems(std::string_view id) const override;
    void ShowHide() override { ShowItem(); }
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;
    void DialogCancel() override { TakeKeys(); }

    /// selectedKeys: the selected rows below the key count.
    COVIndexSet SelectedKeys() const;
    /// showRows: the key list's rows from the keys, the checks and selection kept.
    void ShowRows();
    /// showItem: the pop-up, the how list and the buttons for the selected keys.
    void ShowItem();
    /// howChanged: the selected how row becomes the flag word of every selected key.
    void HowChanged();
    /// moveRows:to: the drag of rows before row to; the moved block selected after it.
    void MoveRowsTo(const COVIndexSet& rows, int64_t to);
    /// takeKeys: the result and the stored choices.
    void TakeKeys();

    const std::vector<int32_t>& Cols() const { return m_cols; }
    const std::vector<uint32_t>& Flags() const { return m_flags; }
    const std::vector<std::string>& HowTitles() const { return m_howTitles; }
    /// The result: (column, flag word with KeyUsed for a ticked key) per key, in list order.
    const std::vector<CSortInfo>& Keys() const { return m_keys; }
    bool Opposite() const { return m_bOpposite; }
    bool EntireGroup() const { return m_bEntireGroup; }
    bool SelectionOnly() const { return m_bSelectionOnly; }

    /// The sort page of the Customize dialog: whether it can be opened now and opening it
    /// (the window side gives them; without them "IDC_OPTIONS" stays disabled).
    std::function<bool()> optionsEnabled;
    std::function<void()> showOptions;

private:
    std::string ColumnText(int32_t column) const;

    std::vector<std::string> m_headings;
    std::vector<std::string> m_howTitles;
    std::vector<int32_t> m_cols;
    std::vector<uint32_t> m_flags;
    COVCsvList m_list;
    COVCsvList m_how;
    bool m_bGroup = false;
    bool m_bSelection = false;
    bool m_bShowing = false;
    bool m_bOpposite = false;
    bool m_bEntireGroup = false;
    bool m_bSelectionOnly = false;
    std::vector<CSortInfo> m_keys;
};

/// The stored keys of "OVSortMultiKeys" that name a column of headings (−1 the whole line):
/// entries that are not two integers, whose column is out of range or whose flag word is
/// negative or above 2^32 − 1 are dropped, never cut into another key.
std::vector<CSortInfo> OVStoredSortMultiKeys(size_t headings);
/// The keys a run sorts by: each used key with KeyUsed cleared, bit 31 turned round when
/// opposite, the sort options or-ed in; empty when no key is used.
std::vector<CSortInfo> OVSortMultiRunKeys(const std::vector<CSortInfo>& keys, bool opposite, uint32_t sortOptions);
