#pragma once
// The fuzzy options sheet without a toolkit ("IDD_FUZZY_OPTIONS"): OVFuzzyOptionsDialog edits
// a copy of the process-wide fuzzy settings (g_HostFuzzy: what fuzzy find ignores, the
// similarity level, the largest edit distance and the string and character range rules) and
// writes it back and into Settings.json on OK; OVFuzzyOptions opens it, at most one at a time,
// and is the step after the user turns fuzzy find on (the sheet unless "SkipFuzzyOptions" is
// set). The toolkit side installs a presenter that shows the sheets; headless, a test's
// presenter drives them. Main thread only.
//
//     OVFuzzyOptions::TurnOnForWindow(window, [weak](int result) {
//         if (result == 0) ...  // cancelled: untick the fuzzy box
//     });

#include "app/dialogs/model/dialog_model.h"
#include "app/find/str_char_range_dialog.h"
#include "core/runtime/host/core_globals.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class OVFuzzyOptionsDialog : public COVDialogModel, public std::enable_shared_from_this<OVFuzzyOptionsDialog> {
public:
    /// init: the template's controls, the copy of g_HostFuzzy and the "SkipFuzzyOptions" tick.
    explicit OVFuzzyOptionsDialog(const OVDialogTemplate& dialog);
    /// The same without a template: the controls the sheet reads are made by the model.
    OVFuzzyOptionsDialog();
    /// Over the localized template; null when it cannot be loaded.
    static std::shared_ptr<OVFuzzyOptionsDialog> Make();

    /// show: the controls from the copy; showRanges: the rule rows; updateButtons.
    void Show();
    void ShowRanges();
    void UpdateButtons();
    void DialogCommand(const std::string& id) override;
    /// editRange: opens the character range sheet on a copy of rule index (a new rule for an
    /// index outside the list); its OK stores the rule back (setRange:at:).
    void EditRange(int64_t index);
    /// setRange:at: replaces rule index, appends for a negative index (a larger one changes
    /// nothing), then shows the rows and selects index.
    void SetRange(const CStrCharRange& item, int64_t index);
    /// dialogOK: the flags, level and distance from the controls into the copy, the copy into
    /// g_HostFuzzy and Settings.json, "SkipFuzzyOptions" from "Don't show again". Always YES.
    bool DialogOK() override;

    /// The copy being edited.
    CFuzzyCore& Fuzzy() { return m_fuzzy; }
    /// The option list's ticks (rows 0 to 5: bits 0x1 to 0x20).
    std::vector<int8_t>& OptionChecks() { return m_optionChecks; }
    /// The rule rows (display text, treat-as text or "(Ignore)") and the selected one (−1).
    const std::vector<std::vector<std::string>>& RangeRows() const { return m_rangeRows; }
    int64_t SelectedRange() const { return m_selected; }
    /// A selection made in the list: updateButtons follows.
    void SetSelectedRange(int64_t row);
    /// Changes whenever the rows or the selection change, so the toolkit knows to redraw them.
    uint64_t RowsGeneration() const { return m_rowsGeneration; }

    /// How the character range sheet is shown: the dialog, and done(ok) to call when it ends.
    using CRangeSheet = std::function<void(std::shared_ptr<OVStrCharRangeDialog> dialog, std::function<void(bool ok)> done)>;
    void SetRangeSheet(CRangeSheet sheet) { m_rangeSheet = std::move(sheet); }
    /// How a character range sheet is made (OVStrCharRangeDialog::Make unless a test sets one).
    using CRangeMaker = std::function<std::shared_ptr<OVStrCharRangeDialog>(const CStrCharRange* range)>;
    void SetRangeMaker(CRangeMaker maker) { m_rangeMaker = std::move(maker); }

    /// The titles of the two pop-ups, the option rows and the list columns.
    static std::vector<std::string> LevelTitles();
    static std::vector<std::string> DistanceTitles();
    static std::vector<std::string> OptionRows();
    static std::string OptionsTitle();
    static std::vector<std::string> RangeTitles();
    /// The level pop-up's index of a stored percent, and the percent of an index.
    static int32_t LevelIndexOf(int percent);
    static int PercentOfLevel(int32_t index);
    /// The distance pop-up's index of a stored distance, and the distance of an index.
    static int32_t DistanceIndexOf(int distance);
    static int DistanceOfIndex(int32_t index);

private:
    void Init();

    CFuzzyCore m_fuzzy;
    std::vector<int8_t> m_optionChecks;
    std::vector<std::vector<std::string>> m_rangeRows;
    int64_t m_selected = -1;
    uint64_t m_rowsGeneration = 0;
    CRangeSheet m_rangeSheet;
    CRangeMaker m_rangeMaker;
};

/// The class methods of the fuzzy options (`OVFuzzyOptions`).
class OVFuzzyOptions {
public:
    /// The completion of a sheet: 1 when fuzzy find stays on (OK, or no sheet was needed), 0
    /// when the user cancelled.
    using CCompletion = std::function<void(int result)>;
    /// The toolkit's side: make a sheet, show it over a window (done(ok) when it ends; false
    /// when it cannot be shown), bring a shown one to the front.
    struct CPresenter {
        std::function<std::shared_ptr<OVFuzzyOptionsDialog>()> make;
        std::function<bool(void* window, std::shared_ptr<OVFuzzyOptionsDialog> dialog, std::function<void(bool ok)> done)> begin;
        std::function<void(const std::shared_ptr<OVFuzzyOptionsDialog>& dialog)> raise;
        /// Whether the sheet shown for dialog is still up. One ended without its completion (its
        /// window closed from under it) is no longer the open one, so the next call shows a new
        /// sheet. Unset: a sheet stays open until its completion ran.
        std::function<bool(const std::shared_ptr<OVFuzzyOptionsDialog>& dialog)> shown;
    };
    static void SetPresenter(CPresenter presenter);

    /// beginSheetForWindow:completion: the one open sheet is brought to the front (the new
    /// completion is never called); otherwise a new sheet is shown over window, held until its
    /// completion ran. A sheet that cannot be made beeps.
    static void BeginSheetForWindow(void* window, CCompletion completion);
    /// turnOnForWindow:completion: completes with 1 at once without a window, while a sheet is
    /// open (bringing it forward) or with "SkipFuzzyOptions" set; otherwise shows the sheet.
    static void TurnOnForWindow(void* window, CCompletion completion);
    /// strCharRangeDialog: a new character range sheet for a new rule, not shown.
    static std::shared_ptr<OVStrCharRangeDialog> StrCharRangeDialog();
    /// rangeOfDialog:min:max:props:find:treatAs:charRange: the rule of a character range sheet
    /// into the out values; false, filling nothing, for any other object.
    static bool RangeOfDialog(const COVDialogModel* object, uint32_t* min, uint32_t* max, std::string* props,
                              std::u16string* find, std::u16string* treatAs, bool* charRange);
    /// The sheet open now, or null.
    static std::shared_ptr<OVFuzzyOptionsDialog> OpenSheet();
};
