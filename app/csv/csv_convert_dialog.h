#pragma once
// OVConvertDialog ("IDD_CONVERT"): the width conversion's choices without a toolkit: the
// direction and the scope, the five kinds of characters (boxes that show a mixed state), the
// pairs of the built-in rows one by one in a searchable list sorted by either partner, and the
// four pairing options. The dialog keeps its own table, which the runner hands to the pane
// after OK together with the flags word OK builds. Main thread only.

#include "app/csv/csv_dialogs.h"
#include "app/csv/full_half.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OVConvertDialog final : public COVCsvDialog {
public:
    const char* Template() const override { return "IDD_CONVERT"; }
    /// The kind boxes in the order of the kind bits' table, with their bits.
    static constexpr const char* KindBoxes[] = {"IDC_KATA", "IDC_KANA_MARK", "IDC_ALPHANUMERIC", "IDC_MARK", "IDC_SPACE"};
    static constexpr uint32_t KindBits[] = {FullHalfKatakana, FullHalfKanaPunctuation, FullHalfAlphanumeric, FullHalfSymbol,
                                            FullHalfSpace};

    /// initWithSelection: (whether the pane has a selection), from the user defaults.
    OVConvertDialog(const OVDialogTemplate* dialog, bool selection);
    static std::shared_ptr<OVConvertDialog> Make(bool selection);

    COVCsvList* List(std::string_view id) override;
    std::vector<std::string> ListIds() const override { return {"IDC_LIST_CHAR", "IDC_LIST_OPTION"}; }
    void ListChanged(std::string_view id) override;
    void TextChanged(std::string_view id) override;
    void ListHeaderClicked(std::string_view id, int64_t column) override;
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    /// sortRowsByColumn: 0 by the half-width partner (then its mark), 1 by the full-width one.
    void SortRowsByColumn(int64_t column);
    /// showChars, showKinds, showOptions.
    void ShowChars();
    void ShowKinds();
    void ShowOptions();
    /// headerClicked:, charsChanged, optionsChanged.
    void HeaderClicked(int64_t column);
    void CharsChanged();
    void OptionsChanged();

    /// The two cells of a row as the list shows them, under the current options.
    std::string HalfCell(int row) const;
    std::string FullCell(int row) const;
    /// The search field's placeholder.
    const std::string& Placeholder() const { return m_placeholder; }
    /// The rows the list shows, in list order.
    const std::vector<int32_t>& Shown() const { return m_shown; }
    const std::vector<int32_t>& Order() const { return m_order; }
    int64_t SortColumn() const { return m_sortColumn; }
    const uint32_t* Options() const { return m_options; }

    /// After OK: the flags word and the dialog's table (`flags`, `fullHalf`).
    uint32_t Flags() const { return m_flags; }
    CFullHalfCore& FullHalf() { return *m_table; }

private:
    static std::string CodePointCell(char16_t c);
    std::string HalfCellOf(char16_t half, char16_t mark, bool note) const;
    const std::string& NameOf(char16_t c) const;
    std::string NamesOf(char16_t a, char16_t b) const;

    std::unique_ptr<CFullHalfCore> m_table;
    uint32_t m_options[4] = {};
    COVCsvList m_chars;
    COVCsvList m_optionList;
    std::vector<int32_t> m_order;
    std::vector<int32_t> m_shown;
    std::string m_halfToFullOnly;
    std::string m_placeholder;
    bool m_bFilling = false;
    int64_t m_sortColumn = 0;
    uint32_t m_flags = 0;
    /// The Unicode names, looked up once per dialog.
    mutable std::unordered_map<char16_t, std::string> m_names;
};
