/*
 * Reads and writes the extract output settings in the user defaults and runs the sheet that edits
 * them. The static getters check each stored value and fall back to a default, and the flag
 * functions translate between an output mode and search flag bits. The sheet is filled from those
 * settings, adjusts which controls are enabled after each command, and stores its state only in
 * DialogOK. A shared slot holds the open sheet until its completion runs or showing it fails. The
 * last functions serve the replace-all menu, the split button's arrow and the result message.
 */
#include "app/find/extract_options.h"

#include "app/dialogs/model/dialog_text.h"
#include "app/find/detail/sheet_controls.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "core/settings/cut_units.h"

#include <array>

namespace {

// Find and grep each have their own output mode and output bar setting; the line counts and the
// separator are shared by both.
constexpr const char* DisplayKey = "OVExtractOutputDisplay";
constexpr const char* GrepDisplayKey = "OVGrepExtractOutputDisplay";
constexpr const char* BarKey = "OVExtractOutputBar";
constexpr const char* GrepBarKey = "OVGrepExtractOutputBar";
constexpr const char* AboveKey = "OVExtractLinesAbove";
constexpr const char* BelowKey = "OVExtractLinesBelow";
constexpr const char* SeparatorKey = "OVExtractSeparator";
constexpr const char* InsertColumnKey = "OVReplaceExtractInsertColumn";
constexpr const char* DefaultSeparator = "-----";
// Find offers modes 0 to 3 and grep 0 to 6. The first four mean the same in both, so one table of
// flags and one list of titles serve them.
constexpr int32_t FindModes = 4;
constexpr int32_t GrepModes = 7;
constexpr int32_t LinesOnly = 2;
constexpr int32_t GrepDefault = 5;
constexpr int32_t MaxLines = 20;
/// A press this close to a split button's right edge is on its arrow.
constexpr double ArrowWidth = 16;
constexpr int RefusedBeep = 2;

// Indexed by mode, in the order of OutputDisplayTitlesForGrep; change both together. Mode 3 joins
// the bits of modes 1 and 2: 0x800 | 0x2000000 = 0x2000800.
constexpr std::array<uint64_t, GrepModes> ModeFlags = {0, 0x800, 0x2000000, 0x2000800, 0x800000, 0x800800, 0x8000};

constexpr CSheetControl Controls[] = {
    {"IDC_OUTPUT_DISPLAY", OVControlKind::Combo},    {"IDC_OUTPUT_BAR", OVControlKind::Check},
    {"IDC_COMBO_LINES_ABOVE", OVControlKind::Combo}, {"IDC_COMBO_LINES_BELOW", OVControlKind::Combo},
    {"IDC_EXTRACT_SEPARATOR", OVControlKind::Edit},  {"IDC_RESET", OVControlKind::Button},
    {"IDOK", OVControlKind::Button},                 {"IDCANCEL", OVControlKind::Button},
};

std::string EntryOr(uint32_t entry, const char* fallback)
{
    const std::string text = OVResourceString(entry);
    return text.empty() ? std::string(fallback) : OVDialogText(text);
}

/// A stored whole number inside [low, high], else fallback.
int32_t StoredInt(const char* key, int32_t low, int32_t high, int32_t fallback)
{
    const std::optional<int64_t> value = OVUserDefaults::Standard().Int(key);
    // The range is checked on the 64-bit value before narrowing; cast first, 4294967298 would pass
    // as 2. An out-of-range value is replaced, not clamped: a stored find mode of 5 gives 2, not
    // 3.
    return value && *value >= low && *value <= high ? int32_t(*value) : fallback;
}

bool StoredBool(const char* key)
{
    return OVUserDefaults::Standard().Bool(key).value_or(false);
}

// The modes whose output has whole lines, the only ones where lines above and below apply. No
// selection (-1) counts as none of them.
bool ShowsWholeLines(int64_t mode)
{
    return mode == 0 || mode == 2 || mode == 6;
}

std::shared_ptr<OVExtractOptionsDialog>& Slot()
{
    static std::shared_ptr<OVExtractOptionsDialog> slot;
    return slot;
}

OVExtractOptions::CPresenter& Presenter()
{
    static OVExtractOptions::CPresenter presenter;
    return presenter;
}

}  // namespace

int32_t OVExtractOptions::OutputDisplayForGrep(bool grep)
{
    return grep ? StoredInt(GrepDisplayKey, 0, GrepModes - 1, GrepDefault) : StoredInt(DisplayKey, 0, FindModes - 1, LinesOnly);
}

std::vector<std::string> OVExtractOptions::OutputDisplayTitlesForGrep(bool grep)
{
    std::vector<std::string> titles = {
        EntryOr(356, "File names and lines"),
        EntryOr(357, "File names only"),
        EntryOr(358, "Lines only"),
        EntryOr(359, "Matched strings only"),
    };
    if (grep) {
        titles.push_back(EntryOr(360, "File names, lines and matched strings"));
        titles.push_back(EntryOr(361, "File names and matched strings"));
        // Mode 6 is mode 0 with long lines truncated, so its title is built from the first one:
        // "File names and lines (Truncate long lines)" with the fallback texts.
        titles.push_back(titles[0] + " (" + EntryOr(1376, "Truncate long lines") + ")");
    }
    return titles;
}

uint64_t OVExtractOptions::FlagsOfOutputDisplay(int64_t mode)
{
    return mode >= 0 && mode < GrepModes ? ModeFlags[size_t(mode)] : 0;
}

int32_t OVExtractOptions::OutputDisplayOfFlags(uint64_t flags)
{
    // Only the four find modes are tried. Display bits that match none of them give -1, so callers
    // must handle that before using the result as an index.
    for (int32_t mode = 0; mode < FindModes; ++mode)
        if ((flags & OVOutputDisplayBits) == ModeFlags[size_t(mode)])
            return mode;
    return -1;
}

bool OVExtractOptions::OutputBarForGrep(bool grep)
{
    return OVOutputBarAvailable && StoredBool(grep ? GrepBarKey : BarKey);
}

void OVExtractOptions::SetOutputBarForGrep(bool on, bool grep)
{
    // Without an output bar nothing is written, so the stored choice survives, although
    // OutputBarForGrep reports false meanwhile.
    if (OVOutputBarAvailable)
        OVUserDefaults::Standard().SetBool(grep ? GrepBarKey : BarKey, on);
}

bool OVExtractOptions::ReplaceInsertColumn()
{
    return StoredBool(InsertColumnKey);
}

void OVExtractOptions::SetReplaceInsertColumn(bool on)
{
    OVUserDefaults::Standard().SetBool(InsertColumnKey, on);
}

int32_t OVExtractOptions::LinesAboveForOutputDisplay(int64_t mode)
{
    // The stored count is untouched by the mode: with 3 stored, mode 2 gives 3 and mode 1 gives 0.
    return ShowsWholeLines(mode) ? StoredInt(AboveKey, 0, MaxLines, 0) : 0;
}

int32_t OVExtractOptions::LinesBelowForOutputDisplay(int64_t mode)
{
    return ShowsWholeLines(mode) ? StoredInt(BelowKey, 0, MaxLines, 0) : 0;
}

std::u16string OVExtractOptions::Separator()
{
    const std::optional<std::string> text = OVUserDefaults::Standard().String(SeparatorKey);
    // A stored empty string stays an empty separator; only a missing value gives the default.
    return Utf8ToU16(text ? *text : DefaultSeparator);
}

std::shared_ptr<OVExtractOptionsDialog> OVExtractOptions::DialogForGrep(bool grep)
{
    if (const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_EXTRACT_OPTIONS"))
        return std::make_shared<OVExtractOptionsDialog>(*dialog, grep);
    return std::make_shared<OVExtractOptionsDialog>(grep);
}

bool OVExtractOptions::OkDialog(COVDialogModel* object)
{
    // A null pointer or a model of another type fails the cast and gives false, with nothing
    // stored.
    auto* dialog = dynamic_cast<OVExtractOptionsDialog*>(object);
    return dialog && dialog->DialogOK();
}

void OVExtractOptions::SetPresenter(CPresenter presenter)
{
    Presenter() = std::move(presenter);
}

void OVExtractOptions::BeginSheetForWindow(void* window, bool grep, std::function<void(bool ok)> completion)
{
    // A refused sheet only beeps: completion is not called, so a caller must not wait for it.
    if (!window || !Presenter()) {
        OVBeep(RefusedBeep);
        return;
    }
    std::shared_ptr<OVExtractOptionsDialog> dialog = DialogForGrep(grep);
    // Filled before the presenter runs, so OpenSheet finds the dialog while it is being shown, and
    // a completion that runs at once still has a slot to clear.
    Slot() = dialog;
    const bool shown = Presenter()(window, dialog, [dialog, completion = std::move(completion)](bool ok) {
        // A newer sheet may have taken the slot, so only this dialog's own entry is cleared. That
        // happens before completion runs, so a sheet opened from completion keeps its place.
        if (Slot() == dialog)
            Slot().reset();
        if (completion)
            completion(ok);
    });
    if (!shown) {
        if (Slot() == dialog)
            Slot().reset();
        OVBeep(RefusedBeep);
    }
}

std::shared_ptr<OVExtractOptionsDialog> OVExtractOptions::OpenSheet()
{
    return Slot();
}

// ---- the sheet -----------------------------------------------------------------------------

OVExtractOptionsDialog::OVExtractOptionsDialog(const OVDialogTemplate& dialog, bool grep)
    : COVDialogModel(dialog), m_bGrep(grep)
{
    HideCountFrequent(dialog);
    Init();
}

OVExtractOptionsDialog::OVExtractOptionsDialog(bool grep) : m_bGrep(grep)
{
    Init();
}

std::vector<std::string> OVExtractOptionsDialog::LineTitles()
{
    std::vector<std::string> titles;
    // Entry n is the text of n, "0" to "20", which lets the selected index be stored directly as
    // the line count.
    for (int32_t n = 0; n <= MaxLines; ++n)
        titles.push_back(std::to_string(n));
    return titles;
}

void OVExtractOptionsDialog::Init()
{
    // Must come before FillDisplay, which sets these controls by id.
    AddMissingControls(*this, Controls);
    const int32_t mode = OVExtractOptions::OutputDisplayForGrep(m_bGrep);
    // The line counts are read directly, not through LinesAboveForOutputDisplay, which gives 0 in
    // modes without whole lines. The disabled boxes thus still show the stored numbers, and OK
    // does not overwrite them with 0.
    FillDisplay(mode, OVExtractOptions::OutputBarForGrep(m_bGrep), StoredInt(AboveKey, 0, MaxLines, 0),
                StoredInt(BelowKey, 0, MaxLines, 0), OVExtractOptions::Separator());
}

// Hides the frequency section by position: every control with an id from the top of
// "IDC_COUNT_FREQ" down, apart from OK, Cancel and Reset. Does nothing when the template lacks
// either that control or Reset.
void OVExtractOptionsDialog::HideCountFrequent(const OVDialogTemplate& dialog)
{
    const COVControlSpec* frequency = nullptr;
    const COVControlSpec* reset = nullptr;
    for (const COVControlSpec& spec : dialog.Controls()) {
        if (spec.id == "IDC_COUNT_FREQ")
            frequency = &spec;
        else if (spec.id == "IDC_RESET")
            reset = &spec;
    }
    if (!frequency || !reset)
        return;
    const double y = frequency->rect.y;
    // The margin of 1 also catches controls placed slightly higher in the same row. Controls
    // without an id are skipped, as SetVisible finds its control by id.
    for (const COVControlSpec& spec : dialog.Controls())
        if (!spec.id.empty() && spec.rect.y >= y - 1 && spec.id != "IDOK" && spec.id != "IDCANCEL" &&
            spec.id != "IDC_RESET")
            SetVisible(spec.id, false);
    const double d = reset->rect.y - y;
    // Records where the hidden band starts and its height down to the Reset button: a section at y
    // 120 with Reset at 160 gives 120 and 40.
    if (d > 0)
        m_cut = CFrequencyCut{int32_t(y), int32_t(d)};
}

void OVExtractOptionsDialog::FillDisplay(int32_t mode, bool outputBar, int32_t above, int32_t below,
                                         const std::u16string& separator)
{
    const int32_t modes = m_bGrep ? GrepModes : FindModes;
    SetSelected("IDC_OUTPUT_DISPLAY", mode >= 0 && mode < modes ? mode : LinesOnly);
    SetCheck("IDC_OUTPUT_BAR", OVOutputBarAvailable && outputBar ? 1 : 0);
    SetSelected("IDC_COMBO_LINES_ABOVE", above);
    SetSelected("IDC_COMBO_LINES_BELOW", below);
    SetText("IDC_EXTRACT_SEPARATOR", U16ToUtf8(separator));
    // Last, because it reads the selections made above.
    ShowHide();
}

void OVExtractOptionsDialog::ShowHide()
{
    const bool lines = ShowsWholeLines(Selected("IDC_OUTPUT_DISPLAY"));
    SetEnabled("IDC_COMBO_LINES_ABOVE", lines);
    SetEnabled("IDC_COMBO_LINES_BELOW", lines);
    // The separator needs whole lines and at least one line of context, so with both counts 0 it
    // is disabled even in mode 2.
    SetEnabled("IDC_EXTRACT_SEPARATOR",
               lines && (Selected("IDC_COMBO_LINES_ABOVE") > 0 || Selected("IDC_COMBO_LINES_BELOW") > 0));
    SetEnabled("IDC_OUTPUT_BAR", OVOutputBarAvailable);
}

void OVExtractOptionsDialog::DialogCommand(const std::string& id)
{
    // Reset changes only the controls; the defaults keep the old values until DialogOK. Any other
    // command may have changed a selection, so the enabling is worked out again.
    if (id == "IDC_RESET")
        FillDisplay(LinesOnly, false, 0, 0, Utf8ToU16(DefaultSeparator));
    else
        ShowHide();
}

bool OVExtractOptionsDialog::DialogOK()
{
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    // With nothing selected the index is -1, stored as 0 to stay within the range the getters
    // accept.
    defaults.SetInt(m_bGrep ? GrepDisplayKey : DisplayKey, std::max(Selected("IDC_OUTPUT_DISPLAY"), 0));
    OVExtractOptions::SetOutputBarForGrep(Check("IDC_OUTPUT_BAR") == 1, m_bGrep);
    defaults.SetInt(AboveKey, std::max(Selected("IDC_COMBO_LINES_ABOVE"), 0));
    defaults.SetInt(BelowKey, std::max(Selected("IDC_COMBO_LINES_BELOW"), 0));
    // The limit counts UTF-16 units, so the text is converted before the cut and back to UTF-8 for
    // storing.
    const std::u16string separator = ov::CutUnits(Utf8ToU16(Text("IDC_EXTRACT_SEPARATOR")), OVExtractSeparatorMaxUnits);
    defaults.SetString(SeparatorKey, U16ToUtf8(separator));
    return true;
}

// ---- the replace-all menu and the split arrow ----------------------------------------------

std::string OVReplaceExtractMenuChecked()
{
    // The insert-column setting wins over the output bar, so exactly one of "9", "10" and "11" is
    // checked even when both settings are on.
    if (OVExtractOptions::ReplaceInsertColumn())
        return "11";
    return OVExtractOptions::OutputBarForGrep(false) ? "10" : "9";
}

bool OVReplaceExtractMenuEnabled(std::string_view id)
{
    return id == "9" || id == "11" || (id == "10" && OVOutputBarAvailable);
}

void OVReplaceExtractMenuChoose(std::string_view id)
{
    if (!OVReplaceExtractMenuEnabled(id))
        return;
    if (id == "11") {
        // The output bar setting is left as it was, because this choice already overrides it.
        OVExtractOptions::SetReplaceInsertColumn(true);
        return;
    }
    OVExtractOptions::SetOutputBarForGrep(id == "10", false);
    // Cleared for "9" and "10"; otherwise "11" would stay the checked item.
    OVExtractOptions::SetReplaceInsertColumn(false);
}

bool OVSplitArrowAt(bool hasImage, std::optional<double> pressX, double width)
{
    // In a button 100 wide the arrow starts at 84: a press at 84 counts, one at 83 does not. No
    // press position means no arrow.
    return hasImage && pressX && *pressX >= width - ArrowWidth;
}

// ---- the words of an extract ---------------------------------------------------------------

// The words are the project's own for the document panel's extract (the batch extract keeps
// "0 matches were found." for its file-names output): after an extract of file names that wrote
// names, "0 matches were found." would be untrue, as that output counts no match.
std::string OVExtractedText(uint64_t flags, bool templated, int64_t count, int64_t names)
{
    // Both bits must be examined: the file-names bit together with the line bit is a different
    // output, which counts matches.
    const bool fileNames = !templated && (flags & (ovFindFileNamesOnly | ovFindLineOnly)) == ovFindFileNamesOnly;
    if (fileNames)
        return names == 1 ? OVLocalized("1 file name was extracted.")
                          : OVLocalizedWith("%lld file names were extracted.", names);
    // Zero takes the plural: "0 matches were found."
    return count == 1 ? OVLocalized("1 match was found.") : OVLocalizedWith("%lld matches were found.", count);
}
