#pragma once
// The Extract Frequent dialog ("IDD_EXTRACT_FREQUENT"): what to count (whole lines, words,
// cells, IPv4 or IPv6 addresses, URIs or e-mail addresses), whether case matters, where
// (the selection, or every document of the window), how many of the most frequent items to
// list, the separated-values mode the list is written in, and a list of strings to ignore
// whose rows the user adds, types and deletes. Every choice is remembered in the user-defaults
// dictionary "OVExtractFrequent" on OK. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVExtractFrequentDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_EXTRACT_FREQUENT"; }
    /// The extraction flags the dialog sets: match case, the selection only, every document
    /// of the window's tabs.
    static constexpr uint64_t MatchCase = 0x2;
    static constexpr uint64_t SelectionOnly = 0x8;
    static constexpr uint64_t OpenDocuments = 0x8000;
    /// The item type of the cells button (only in a separated-values document).
    static constexpr int32_t CellsType = 2;

    /// selected: the pane has a selection; csvIndex: the document's separated-values mode,
    /// 0-based, or -1 for none.
    OVExtractFrequentDialog(const OVDialogTemplate* dialog, bool selected, int32_t csvIndex);
    /// The dialog of the template; null when the template is unknown.
    static std::shared_ptr<OVExtractFrequentDialog> Make(bool selected, int32_t csvIndex);
    /// The radio buttons of the item types; a type is its button's position.
    static const std::array<const char*, 7>& TypeButtons();

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST" ? &m_list : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    /// The edited text into the ignore strings at row (a row past them is dropped).
    void ListEdited(std::string_view id, int64_t row, const std::string& text) override;
    std::vector<std::string> PopUpIds() const override { return {"IDC_COMBO_CSV"}; }
    /// The names of the separated-values modes, in table order.
    std::vector<std::string> PopUpItems(std::string_view id) const override;

    /// The list's rows from the ignore strings, one row each.
    void ShowList();
    void ShowHide() override;
    /// "IDC_ADD" appends an empty row and starts editing it; "IDC_DELETE" removes the
    /// selected rows.
    void DialogCommand(const std::string& id) override;
    /// Refuses (a beep) a line count of 0 or less, text that is no number, or no chosen mode;
    /// else takes the results and stores the choices. A string to ignore holding U+0000
    /// closes the dialog with nothing taken or stored: `NulIgnored` names it for the runner.
    bool DialogOK() override;
    /// After OK, the shown part (up to the U+0000) of the first string to ignore that holds
    /// U+0000, which the count cannot use; empty when none does.
    const std::optional<std::string>& NulIgnored() const { return m_nulIgnored; }

    /// The results after OK: the flags, the type (0 to 6), how many items to list (a count
    /// above 2,147,483,647 taken as that), the mode (1-based) and the non-empty strings to
    /// ignore, in order.
    uint64_t Flags() const { return m_flags; }
    int32_t Type() const { return m_type; }
    int32_t Lines() const { return m_lines; }
    int32_t CsvMode() const { return m_csvMode; }
    const std::vector<std::string>& Ignore() const { return m_ignore; }
    /// The list's strings while the dialog is open (empty rows among them).
    const std::vector<std::string>& IgnoreRows() const { return m_aIgnore; }

private:
    void ReadStored(int32_t csvIndex);
    void Store() const;

    COVCsvList m_list;
    std::vector<std::string> m_aIgnore;
    std::optional<std::string> m_nulIgnored;
    std::vector<std::string> m_modes;
    bool m_bSelected = false;
    bool m_bCsv = false;
    uint64_t m_flags = 0;
    int32_t m_type = 0;
    int32_t m_lines = 0;
    int32_t m_csvMode = 0;
    std::vector<std::string> m_ignore;
};
