#pragma once
// The number range sheet without a toolkit ("IDD_NUMBER_RANGE"): OVNumberRangeDialog builds a
// range expression such as "[1 , 100]" from its fields (kind of values, bounds and their
// inclusion, a CIDR address, a multiple, a custom decimal point or date formats, texts before
// and after the number) through NumRangeFromParts, and starts from the find text read back
// through NumRangeToParts. OVNumberRange opens it for a caller that turned number ranges on
// and keeps "OVSkipNumRange" (the sheet is not shown when set). The toolkit side installs a
// presenter that shows the sheet. Main thread only.
//
//     if (OVNumberRange::ShowsDialog())
//         OVNumberRange::BeginSheetForWindow(window, findText, [weak](std::optional<std::u16string> range) {
//             if (!range) ...  // cancelled: number range off again
//         });

#include "app/dialogs/model/dialog_model.h"
#include "app/find/num_range_parts.h"
#include "core/runtime/host/locale/number_locale.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVNumberRangeDialog : public COVDialogModel {
public:
    /// initWithRange: over the template's controls, started from range (a text that is no
    /// range is ignored: the defaults).
    OVNumberRangeDialog(const OVDialogTemplate& dialog, const std::u16string& range);
    /// The same without a template: the controls the sheet reads are made by the model.
    explicit OVNumberRangeDialog(const std::u16string& range);
    /// Over the localized template; null when it cannot be loaded.
    static std::shared_ptr<OVNumberRangeDialog> Make(const std::u16string& range);

    /// range: the expression the controls describe, or none (the invalid-point and
    /// invalid-date labels show why, when that is why).
    std::optional<std::u16string> Range();
    /// mode: 1 decimals, 2 addresses, 3 dates, else 0.
    int32_t Mode() const;
    /// showHide: the controls' enabled states, OK, the date example.
    void ShowHide();
    /// addressChanged: the bounds from the CIDR address.
    void AddressChanged();
    /// controlTextDidChange: (addressChanged first for the address field), then showHide.
    void ControlTextDidChange(std::string_view id);
    /// comboBoxSelectionDidChange: the chosen item becomes the field's text, then showHide.
    void ComboSelectionDidChange(std::string_view id, size_t item);
    void DialogCommand(const std::string& id) override;
    /// dialogOK: refuses an invalid range with a beep; otherwise keeps "Don't show again".
    bool DialogOK() override;

    /// The items of "IDC_COMBO_DATE" and "IDC_COMBO_POINT".
    static const std::vector<std::string>& DateItems();
    static const std::vector<std::string>& PointItems();
    /// The labels the model writes (their text is the model's, not the template's).
    static const std::vector<std::string>& ModelLabels();
    /// The number locale the sheet reads and writes with.
    const CNumberLocale& Locale() const { return m_loc; }

private:
    void Init(const std::u16string& range);
    NumRangeParts PartsOfControls() const;
    std::string DateExample() const;

    CNumberLocale m_loc;
    /// The date example label's text from the template; the example date follows it.
    std::string m_sExampleLabel;
    bool m_bInsideChange = false;
};

/// The class methods of the number range sheet (`OVNumberRange`).
class OVNumberRange {
public:
    /// showsDialog: not "OVSkipNumRange"; setShowsDialog: stores its negation.
    static bool ShowsDialog();
    static void SetShowsDialog(bool shows);
    /// dialogWithRange: a new sheet (not shown), or null without its template.
    static std::shared_ptr<OVNumberRangeDialog> DialogWithRange(const std::u16string& range);
    /// rangeOfDialog: the range of a number range sheet; none for any other object.
    static std::optional<std::u16string> RangeOfDialog(COVDialogModel* object);

    using CCompletion = std::function<void(std::optional<std::u16string> range)>;
    /// The toolkit's side: make a sheet and show it over a window (done(ok) when it ends;
    /// false when it cannot be shown).
    struct CPresenter {
        std::function<std::shared_ptr<OVNumberRangeDialog>(const std::u16string& range)> make;
        std::function<bool(void* window, std::shared_ptr<OVNumberRangeDialog> dialog, std::function<void(bool ok)> done)> begin;
    };
    static void SetPresenter(CPresenter presenter);
    /// beginSheetForWindow:range:completion: the sheet for range over window; the completion
    /// receives the new range after OK and none after Cancel, or at once when no sheet can be
    /// made.
    static void BeginSheetForWindow(void* window, const std::u16string& range, CCompletion completion);
};
