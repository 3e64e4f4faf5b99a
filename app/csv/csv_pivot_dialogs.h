#pragma once
// The Pivot Table dialog ("IDD_PIVOT_TABLE": a row field, an optional column field, a value
// field aggregated by count, sum, average, maximum or minimum, each field's sort, totals with
// their labels, decimal places and the heading lines) and the Unpivot dialog ("IDD_UNPIVOT":
// the columns turned into rows under an attribute and a value heading, heading and footer
// lines). Each fills the core's request record and remembers its choices in the user
// defaults ("OVPivotTable", "OVUnpivot") on OK. Main thread only.

#include "app/csv/csv_dialogs.h"
#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Sets a pop-up's items to titles (items, kept by the dialog) and selects index when it is
/// at least 0 and below the item count; otherwise the selection stays as it was.
void OVFillPopUp(COVDialogModel& model, std::string_view id, std::vector<std::string>& items,
                 std::vector<std::string> titles, int64_t index);
/// The decimal titles from start (0 or 1) to 4.
std::vector<std::string> OVNumberTitlesFrom(int32_t start);
/// The text as UTF-16 cut to at most most units at a code point, into a NUL-terminated array
/// of most + 1 units.
void OVCopyLabel(std::string_view text, char16_t* into, size_t most);

/// Fills the request's empty locale with locale, cut to at most 84 units at a code point.
void OVFillPivotLocale(CPivotData& data, const std::u16string& locale);

/// A dialog whose pop-ups' items it sets itself (through OVFillPopUp).
class COVPopUpDialog : public COVCsvDialog {
public:
    using COVCsvDialog::COVCsvDialog;
    std::vector<std::string> PopUpIds() const override;
    std::vector<std::string> PopUpItems(std::string_view id) const override;

protected:
    void FillPopUp(std::string_view id, std::vector<std::string> titles, int64_t index);

private:
    std::vector<std::string> m_popUpIds;
    std::map<std::string, std::vector<std::string>, std::less<>> m_items;
};

class OVPivotTableDialog final : public COVPopUpDialog {
public:
    const char* Template() const override { return "IDD_PIVOT_TABLE"; }
    /// The sort-word bit that orders a field's items by value.
    static constexpr uint32_t SortBit = 0x04000000;
    /// The sort options that join a sort word on OK.
    static constexpr uint32_t SortOptionsMask = 0xB37B740F;
    static constexpr int32_t MaxDecimals = 16;

    /// headings: the document's column headings; header: its heading lines (limited to 0-4).
    OVPivotTableDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int32_t header);
    static std::shared_ptr<OVPivotTableDialog> Make(std::vector<std::string> headings, int32_t header);

    /// The controls into the record; whether there is a column or a value field.
    bool Save();
    /// The sort word of a sort pop-up ("IDC_SORT_ROW", "IDC_SORT_COL"): 0 for "(None)", else
    /// the sort-how row's word with the sort bit.
    uint32_t SortFlagsOf(std::string_view id) const;
    void ShowHide() override;
    void DialogCommand(const std::string& id) override { (void)id; ShowHide(); }
    /// Save; on success the choices stored and the sort options joined into the sort words.
    bool DialogOK() override;

    const CPivotData& Data() const { return m_data; }
    CPivotData* DataPointer() { return &m_data; }
    const std::vector<std::string>& SortTitles() const { return m_sortTitles; }

private:
    CPivotData m_data;
    std::vector<std::string> m_sortTitles;
};

class OVUnpivotDialog final : public COVPopUpDialog {
public:
    const char* Template() const override { return "IDD_UNPIVOT"; }
    /// header: the document's heading lines (limited to 1-4).
    OVUnpivotDialog(const OVDialogTemplate* dialog, std::vector<std::string> headings, int32_t header);
    static std::shared_ptr<OVUnpivotDialog> Make(std::vector<std::string> headings, int32_t header);

    COVCsvList* List(std::string_view id) override { return id == "IDC_LIST" ? &m_list : nullptr; }
    std::vector<std::string> ListIds() const override { return {"IDC_LIST"}; }
    /// The controls into the record; whether a column is ticked.
    bool Save();
    void ShowHide() override;
    /// "IDC_ENABLE_ALL" ticks or unticks every column.
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    const CUnpivotData& Data() const { return m_data; }
    CUnpivotData* DataPointer() { return &m_data; }

private:
    CUnpivotData m_data;
    COVCsvList m_list;
};
