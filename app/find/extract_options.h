#pragma once
// The extract options without a toolkit: how an extract of matches is written (the output
// display mode, lines above and below each extracted line, the separator between blocks, the
// output bar, the new column of replace and extract), separately for finding in documents and
// for finding in files, read from the user defaults with their defaults and ranges; the
// Extract Options sheet's model ("IDD_EXTRACT_OPTIONS"); the replace-all menu's checks and
// choices; and the split button's arrow rule. Main thread only.

#include "app/dialogs/model/dialog_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Whether the output bar exists. Until it does, its check box shows disabled and unchecked,
/// the replace-all menu's output bar item is disabled, the option reads false and its stored
/// value is left as it is.
inline constexpr bool OVOutputBarAvailable = false;
/// The output display bits of a find flag word.
inline constexpr uint64_t OVOutputDisplayBits = 0x2808800;
/// The longest separator the sheet saves, in UTF-16 units.
inline constexpr size_t OVExtractSeparatorMaxUnits = 9999;

class OVExtractOptionsDialog;

/// The class methods of the extract options (`OVExtractOptions`); grep is true for find in
/// files. A stored value of the wrong type or out of range reads as the default.
class OVExtractOptions {
public:
    /// The mode: 0 to 3 for find (default 2, lines only), 0 to 6 for find in files (default
    /// 5, file names and matched strings).
    static int32_t OutputDisplayForGrep(bool grep);
    /// The titles of the modes: 4 for find, 7 for find in files.
    static std::vector<std::string> OutputDisplayTitlesForGrep(bool grep);
    /// The find flag bits of a mode; 0 for any other.
    static uint64_t FlagsOfOutputDisplay(int64_t mode);
    /// The find mode (0 to 3) whose bits a find flag word holds; -1 for bits of no find mode.
    static int32_t OutputDisplayOfFlags(uint64_t flags);
    /// Whether the output goes to the output bar (false while there is none).
    static bool OutputBarForGrep(bool grep);
    static void SetOutputBarForGrep(bool on, bool grep);
    /// Whether replace and extract puts the strings into a new column.
    static bool ReplaceInsertColumn();
    static void SetReplaceInsertColumn(bool on);
    /// The stored lines above (below) each extracted line, 0 to 20, for modes 0, 2 and 6
    /// (whole lines); 0 for the other modes.
    static int32_t LinesAboveForOutputDisplay(int64_t mode);
    static int32_t LinesBelowForOutputDisplay(int64_t mode);
    /// The separator between blocks of lines ("-----" when none is stored as text).
    static std::u16string Separator();

    /// `dialogForGrep:`: a new sheet model over the localized template (headless controls
    /// when it cannot be loaded).
    static std::shared_ptr<OVExtractOptionsDialog> DialogForGrep(bool grep);
    /// `okDialog:`: the sheet's DialogOK when object is one, false otherwise.
    static bool OkDialog(COVDialogModel* object);

    /// The toolkit's side: shows a sheet over a window and calls done(ok) when it ends; false
    /// when it cannot be shown.
    using CPresenter =
        std::function<bool(void* window, std::shared_ptr<OVExtractOptionsDialog> dialog, std::function<void(bool ok)> done)>;
    static void SetPresenter(CPresenter presenter);
    /// `beginSheetForWindow:grep:completion:`: a new sheet for grep held in the one
    /// process-wide slot (replacing an earlier one) while it is shown over window; when it
    /// ends the slot is emptied and completion (may be empty) runs with its OK. Without a
    /// window, or when it cannot be shown, a beep at level 2.
    static void BeginSheetForWindow(void* window, bool grep, std::function<void(bool ok)> completion);
    /// The sheet in the slot, or null.
    static std::shared_ptr<OVExtractOptionsDialog> OpenSheet();
};

/// The Extract Options sheet (`OVExtractOptionsDialog`): "IDC_OUTPUT_DISPLAY" (the modes),
/// "IDC_OUTPUT_BAR", "IDC_COMBO_LINES_ABOVE" and "IDC_COMBO_LINES_BELOW" ("0" to "20"),
/// "IDC_EXTRACT_SEPARATOR", "IDC_RESET"; the frequency part from "IDC_COUNT_FREQ" down is
/// hidden.
class OVExtractOptionsDialog : public COVDialogModel {
public:
    /// `initForGrep:` over a template: hides the frequency part, fills from the stored options.
    OVExtractOptionsDialog(const OVDialogTemplate& dialog, bool grep);
    /// The same with the controls made by the model (no frequency part to hide).
    explicit OVExtractOptionsDialog(bool grep);

    bool Grep() const { return m_bGrep; }
    /// The items of the two line pop-ups ("0" to "20").
    static std::vector<std::string> LineTitles();
    /// What hiding the frequency part asks of the view: "IDC_RESET" moves up to resetTop and
    /// the content loses heightLoss points; none when nothing moves.
    struct CFrequencyCut {
        int32_t resetTop = 0;
        int32_t heightLoss = 0;
    };
    const std::optional<CFrequencyCut>& FrequencyCut() const { return m_cut; }

    /// `fillDisplay:outputBar:above:below:separator:`: the mode (item 2 when it is not one of
    /// the items), the output bar box, the line pop-ups by index and the separator; then ShowHide.
    void FillDisplay(int32_t mode, bool outputBar, int32_t above, int32_t below, const std::u16string& separator);
    /// `showHide`: the line pop-ups are enabled exactly for modes 0, 2 and 6; the separator
    /// when they are and either selects more than 0 lines; the output bar box only while the
    /// output bar exists.
    void ShowHide();
    /// "IDC_RESET" fills mode 2 (for find in files too), no output bar, 0 and 0 lines and
    /// "-----"; any other control runs ShowHide.
    void DialogCommand(const std::string& id) override;
    /// Stores the mode, the output bar (while there is one), the lines (0 when none is
    /// selected) and the separator, cut to 9,999 units at a character boundary. Always true.
    bool DialogOK() override;

private:
    void Init();
    /// `hideCountFrequent` over the template's control tops.
    void HideCountFrequent(const OVDialogTemplate& dialog);

    bool m_bGrep = false;
    std::optional<CFrequencyCut> m_cut;
};

/// The replace-all menu ("IDR_REPLACE_ALL_POPUP"): "9" a new document, "10" the output bar,
/// "11" a new column. The item checked now ("11" with insert column, else "10" with the
/// output bar, else "9"), whether an item is enabled (the three, "10" only while the output
/// bar exists), and choosing one.
std::string OVReplaceExtractMenuChecked();
bool OVReplaceExtractMenuEnabled(std::string_view id);
void OVReplaceExtractMenuChoose(std::string_view id);

/// The words of an extract that wrote something, by the find flags it ran with: "1 match was
/// found." or "N matches were found." (count grouped), or, for the file-names output (which
/// writes one name for each document with a match and counts no match), "1 file name was
/// extracted." or "N file names were extracted." for names written.
std::string OVExtractedText(uint64_t flags, bool templated, int64_t count, int64_t names);

/// The split button's arrow rule: a press on a button with an image at x of at least its
/// width less 16 points; a key activation (no press) never is.
bool OVSplitArrowAt(bool hasImage, std::optional<double> pressX, double width);
