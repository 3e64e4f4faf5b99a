#pragma once
// The dialogs that sort inside lines: Sort Columns ("IDD_SORT_COLUMNS") chooses the key line
// (the current line or a typed one), how to sort and whether to remove empty cells or
// duplicates; Sort Split Strings ("IDD_SORT_SEL") chooses the separator (typed, or detected
// from the first selected line by OVDetectSplitSeparator), how to sort and whether to remove
// duplicate strings. Both remember their choices in the user defaults on OK. Main thread only.

#include "app/csv/csv_dialogs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// The separator of the items of a line: the run of units that are neither letters nor
/// digits (each UTF-16 unit classified alone) the line's runs agree on, at most 39 units and
/// never cut inside a character; runs of blanks give way to another run. Empty when the
/// line has no such run or two different ones.
std::u16string OVDetectSplitSeparator(std::u16string_view line);

/// A number with the user's digit grouping character (`BasicNumberLocale`) every three digits.
std::string OVGroupedLineNumber(int64_t number);

// ---- Sort Columns ("IDD_SORT_COLUMNS") -------------------------------------------------------

class OVSortColumnsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_SORT_COLUMNS"; }
    /// current: the pane's current line, 0-based; negative for none.
    OVSortColumnsDialog(const OVDialogTemplate* dialog, int64_t current);
    static std::shared_ptr<OVSortColumnsDialog> Make(int64_t current);

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST_HOW" ? &m_how : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST_HOW"}; }
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    bool DialogOK() override;
    /// The flag word and the key line from the controls; true when the line is valid and
    /// one of the three boxes is on.
    bool TakeValues();

    uint32_t Flags() const { return m_flags; }
    int64_t Line() const { return m_line; }

private:
    int64_t m_yCurrent;
    COVCsvList m_how;
    uint32_t m_flags = 0;
    int64_t m_line = -1;
};

// ---- Sort Split Strings ("IDD_SORT_SEL") -----------------------------------------------------

class OVSortSplitStringsDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_SORT_SEL"; }
    /// firstLine: the selected text before its first line break.
    OVSortSplitStringsDialog(const OVDialogTemplate* dialog, std::u16string firstLine);
    static std::shared_ptr<OVSortSplitStringsDialog> Make(std::u16string firstLine);

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST_HOW" ? &m_how : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST_HOW"}; }
    /// The detected or stored separator into "IDC_SEP", escaped.
    void ShowSeparator();
    void ShowHide() override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    uint32_t Flags() const { return m_flags; }
    /// The separator with its escapes resolved.
    const std::u16string& Separator() const { return m_separator; }

private:
    std::u16string m_sFirstLine;
    COVCsvList m_how;
    uint32_t m_flags = 0;
    std::u16string m_separator;
};
