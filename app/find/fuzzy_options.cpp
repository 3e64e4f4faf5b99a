/*
 * Edits the fuzzy settings in a sheet and decides when that sheet opens. A new sheet copies
 * g_HostFuzzy into m_fuzzy and fills its controls from the copy; DialogOK writes the result back,
 * so a cancelled sheet has nothing to undo. The rule list is edited directly in the copy, while
 * the ticks and the two combos are read from the controls at OK. Opening goes through the
 * installed presenter and one shared slot, OpenOne, which StillOpen clears once the presenter no
 * longer shows that sheet.
 */
#include "app/find/fuzzy_options.h"

#include "app/find/detail/sheet_controls.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/settings/app_settings.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/runtime/config/host_fuzzy.h"

#include <algorithm>

namespace {

/// The option bits of the six rows, the "match similar" bit, and every bit the sheet sets.
constexpr uint32_t OptionBits = 0x3f;
constexpr uint32_t MatchSimilar = 0x4000;
// 0x403f. Reset and OK both clear these bits and set them afresh, so the others survive: of
// 0x4123, 0x100 is left after the clearing.
constexpr uint32_t SheetBits = OptionBits | MatchSimilar;
// Row i stands for bit 1 << i, so six rows cover exactly 0x3f; a new row needs OptionBits and
// OptionRows() changed with it.
constexpr int OptionRowCount = 6;
/// The values of Reset (and of a new record).
constexpr uint32_t ResetFlags = 0x4000;
constexpr int ResetPercent = 75;
constexpr int ResetDistance = 2;
constexpr int RefusedBeep = 2;
constexpr const char* SkipOption = "SkipFuzzyOptions";

constexpr CSheetControl Controls[] = {
    {"IDC_LIST_OPTION", OVControlKind::ListView}, {"IDC_MATCH_SIMILAR", OVControlKind::Check},
    {"IDC_COMBO_LEVEL", OVControlKind::Combo},    {"IDC_COMBO_MAX", OVControlKind::Combo},
    {"IDC_LIST", OVControlKind::ListView},        {"IDC_ADD", OVControlKind::Button},
    {"IDC_DELETE", OVControlKind::Button},        {"IDC_RESET", OVControlKind::Button},
    {"IDC_DONT_SHOW_AGAIN", OVControlKind::Check}, {"IDOK", OVControlKind::Button},
    {"IDCANCEL", OVControlKind::Button},
};

std::string EntryOr(uint32_t entry, const char* fallback)
{
    const std::string text = OVResourceString(entry);
    return text.empty() ? std::string(fallback) : OVDialogText(text);
}

/// A rule's display text (CStrCharRange::GetText) as UTF-8.
std::string DisplayText(const CStrCharRange& item)
{
    // The first call, without a buffer, asks for the size. At least one unit is allocated even for
    // 0, and the result is then cut at the first NUL, so padding or a terminator inside the buffer
    // does not reach the row.
    const int needed = item.GetText(nullptr, 0);
    std::u16string text(size_t(std::max(needed, 1)), u'\0');
    item.GetText(text.data(), int(text.size()));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return U16ToUtf8(text);
}

/// The one sheet open through OVFuzzyOptions, held until its completion ran.
std::shared_ptr<OVFuzzyOptionsDialog>& OpenOne()
{
    static std::shared_ptr<OVFuzzyOptionsDialog> open;
    return open;
}

OVFuzzyOptions::CPresenter& Presenter()
{
    static OVFuzzyOptions::CPresenter presenter;
    return presenter;
}

/// The open sheet, or null: one the presenter no longer shows stops being the open one.
std::shared_ptr<OVFuzzyOptionsDialog> StillOpen()
{
    std::shared_ptr<OVFuzzyOptionsDialog>& open = OpenOne();
    if (open && Presenter().shown && !Presenter().shown(open))
        open.reset();
    return open;
}

}  // namespace

OVFuzzyOptionsDialog::OVFuzzyOptionsDialog(const OVDialogTemplate& dialog) : COVDialogModel(dialog)
{
    Init();
}

OVFuzzyOptionsDialog::OVFuzzyOptionsDialog()
{
    Init();
}

std::shared_ptr<OVFuzzyOptionsDialog> OVFuzzyOptionsDialog::Make()
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_FUZZY_OPTIONS");
    if (!dialog)
        return nullptr;
    // Shared ownership is needed: EditRange calls weak_from_this(), which is empty for a sheet
    // that no shared_ptr owns, and the edited rule would then be dropped.
    return std::make_shared<OVFuzzyOptionsDialog>(*dialog);
}

void OVFuzzyOptionsDialog::Init()
{
    AddMissingControls(*this, Controls);
    // Sized before Show() runs, since Show writes all six entries by index without growing the
    // vector.
    m_optionChecks.assign(OptionRowCount, 0);
    SetCheck("IDC_DONT_SHOW_AGAIN", OVOptionBool(SkipOption) ? 1 : 0);
    m_fuzzy.m_nFlags = g_HostFuzzy.m_nFlags;
    m_fuzzy.m_nPercent = g_HostFuzzy.m_nPercent;
    m_fuzzy.m_nMaxEditDist = g_HostFuzzy.m_nMaxEditDist;
    m_fuzzy.m_CCArray = g_HostFuzzy.m_CCArray;
    m_rangeMaker = [](const CStrCharRange* range) { return OVStrCharRangeDialog::Make(range); };
    Show();
}

void OVFuzzyOptionsDialog::Show()
{
    SetCheck("IDC_MATCH_SIMILAR", (m_fuzzy.m_nFlags & MatchSimilar) ? 1 : 0);
    SetSelected("IDC_COMBO_LEVEL", LevelIndexOf(m_fuzzy.m_nPercent));
    SetSelected("IDC_COMBO_MAX", DistanceIndexOf(m_fuzzy.m_nMaxEditDist));
    for (int i = 0; i < OptionRowCount; ++i)
        m_optionChecks[size_t(i)] = (m_fuzzy.m_nFlags & (1u << i)) ? 1 : 0;
    ShowRanges();
    UpdateButtons();
}

// Row i shows rule i, so one index serves both lists. A selection past the new end is dropped
// here, before it can enable Delete.
void OVFuzzyOptionsDialog::ShowRanges()
{
    const std::string ignore = EntryOr(1189, "(Ignore)");
    m_rangeRows.clear();
    for (const CStrCharRange& item : m_fuzzy.m_CCArray)
        m_rangeRows.push_back({DisplayText(item), item.m_sTreatAs.empty() ? ignore : U16ToUtf8(item.m_sTreatAs)});
    if (m_selected >= int64_t(m_rangeRows.size()))
        m_selected = -1;
    // Raised even when the texts come out equal: SetSelectedRange raises it just for a moved
    // selection and would miss a rule replaced in place.
    ++m_rowsGeneration;
}

void OVFuzzyOptionsDialog::UpdateButtons()
{
    // Reads the control and not m_fuzzy.m_nFlags, which keeps its old bit until OK or Reset.
    const bool similar = Check("IDC_MATCH_SIMILAR") > 0;
    SetEnabled("IDC_COMBO_LEVEL", similar);
    SetEnabled("IDC_COMBO_MAX", similar);
    SetEnabled("IDC_DELETE", m_selected >= 0 && m_selected < int64_t(m_rangeRows.size()));
}

void OVFuzzyOptionsDialog::SetSelectedRange(int64_t row)
{
    const int64_t before = m_selected;
    m_selected = row >= 0 && row < int64_t(m_rangeRows.size()) ? row : -1;
    if (m_selected != before)
        ++m_rowsGeneration;
    UpdateButtons();
}

void OVFuzzyOptionsDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_MATCH_SIMILAR") {
        UpdateButtons();
    } else if (id == "IDC_DELETE") {
        const int64_t r = m_selected;
        if (r >= 0 && r < int64_t(m_fuzzy.m_CCArray.size())) {
            m_fuzzy.m_CCArray.erase(m_fuzzy.m_CCArray.begin() + r);
            ShowRanges();
            // Selects the rule that moved up into the gap, or else the new last one: deleting row
            // 2 of 3 gives min(2, 1) = 1, and deleting the sole rule gives −1, no selection.
            SetSelectedRange(std::min<int64_t>(r, int64_t(m_fuzzy.m_CCArray.size()) - 1));
        }
    } else if (id == "IDC_ADD") {
        EditRange(-1);
    } else if (id == "IDC_RESET") {
        // The bits the sheet does not show pass through it, Reset included.
        m_fuzzy.m_nFlags = (m_fuzzy.m_nFlags & ~SheetBits) | ResetFlags;
        // The rules in m_CCArray are left as they are. 75 and 2 each show as the second entry of
        // their combo.
        m_fuzzy.m_nPercent = ResetPercent;
        m_fuzzy.m_nMaxEditDist = ResetDistance;
        Show();
    }
}

void OVFuzzyOptionsDialog::EditRange(int64_t index)
{
    const bool existing = index >= 0 && index < int64_t(m_fuzzy.m_CCArray.size());
    // The maker gets a pointer to this local, which ends with EditRange, so a maker has to copy
    // the rule to keep it.
    const CStrCharRange copy = existing ? m_fuzzy.m_CCArray[size_t(index)] : CStrCharRange();
    std::shared_ptr<OVStrCharRangeDialog> dialog = m_rangeMaker ? m_rangeMaker(existing ? &copy : nullptr) : nullptr;
    if (!dialog || !m_rangeSheet) {
        OVBeep(RefusedBeep);
        return;
    }
    // The callback keeps neither sheet alive. If either has gone by the time it runs, or the user
    // cancelled, the list stays unchanged.
    const std::weak_ptr<OVFuzzyOptionsDialog> weak = weak_from_this();
    const std::weak_ptr<OVStrCharRangeDialog> edited = dialog;
    const int64_t at = existing ? index : -1;
    m_rangeSheet(dialog, [weak, edited, at](bool ok) {
        const std::shared_ptr<OVFuzzyOptionsDialog> self = weak.lock();
        const std::shared_ptr<OVStrCharRangeDialog> sheet = edited.lock();
        if (ok && self && sheet)
            self->SetRange(sheet->Range(), at);
    });
}

void OVFuzzyOptionsDialog::SetRange(const CStrCharRange& item, int64_t index)
{
    std::vector<CStrCharRange>& items = m_fuzzy.m_CCArray;
    if (index < 0) {
        items.push_back(item);
        index = int64_t(items.size()) - 1;
    } else if (index < int64_t(items.size())) {
        items[size_t(index)] = item;
    }
    ShowRanges();
    SetSelectedRange(index);
}

bool OVFuzzyOptionsDialog::DialogOK()
{
    // Starts from the bits the sheet does not set. With 0x4105 stored, "match similar" unticked
    // and row 1 the sole ticked row, this gives 0x100 and the loop makes it 0x102.
    uint32_t flags = m_fuzzy.m_nFlags & ~SheetBits;
    if (Check("IDC_MATCH_SIMILAR") > 0)
        flags |= MatchSimilar;
    for (size_t i = 0; i < m_optionChecks.size() && i < size_t(OptionRowCount); ++i)
        if (m_optionChecks[i] > 0)
            flags |= 1u << i;
    m_fuzzy.m_nFlags = flags;
    m_fuzzy.m_nPercent = PercentOfLevel(Selected("IDC_COMBO_LEVEL"));
    m_fuzzy.m_nMaxEditDist = DistanceOfIndex(Selected("IDC_COMBO_MAX"));
    // OVSaveHostSettings() takes no argument, so the new values must be in g_HostFuzzy before it
    // runs.
    g_HostFuzzy.m_nFlags = m_fuzzy.m_nFlags;
    g_HostFuzzy.m_nPercent = m_fuzzy.m_nPercent;
    g_HostFuzzy.m_nMaxEditDist = m_fuzzy.m_nMaxEditDist;
    g_HostFuzzy.m_CCArray = m_fuzzy.m_CCArray;
    OVSaveHostSettings();
    OVSetOptionInt(SkipOption, Check("IDC_DONT_SHOW_AGAIN") > 0 ? 1 : 0);
    return true;
}

std::vector<std::string> OVFuzzyOptionsDialog::LevelTitles()
{
    return {"2/3 (67%)", "3/4 (75%)", "4/5 (80%)", "5/6 (84%)"};
}

std::vector<std::string> OVFuzzyOptionsDialog::DistanceTitles()
{
    return {"1", "2", "3", "4", "5"};
}

std::vector<std::string> OVFuzzyOptionsDialog::OptionRows()
{
    std::vector<std::string> rows;
    // Listed in bit order, from 0x1 to 0x20. A missing text still gives an empty row, since
    // dropping it would shift the later labels onto the wrong ticks.
    for (uint32_t entry : {378u, 380u, 377u, 1192u, 1193u, 1194u}) {
        const std::string text = OVResourceString(entry);
        rows.push_back(text.empty() ? std::string() : OVDialogText(text));
    }
    return rows;
}

std::string OVFuzzyOptionsDialog::OptionsTitle()
{
    return EntryOr(720, "Options");
}

std::vector<std::string> OVFuzzyOptionsDialog::RangeTitles()
{
    return {EntryOr(1218, "String/Character Ranges"), EntryOr(1190, "Treat as")};
}

int32_t OVFuzzyOptionsDialog::LevelIndexOf(int percent)
{
    // Rounds down to a listed level, and anything under 75 shows as 67%. A stored 78 shows as 75%,
    // and OK then stores 75.
    return percent >= 84 ? 3 : percent >= 80 ? 2 : percent >= 75 ? 1 : 0;
}

int OVFuzzyOptionsDialog::PercentOfLevel(int32_t index)
{
    switch (index) {
    case 0: return 67;
    case 1: return 75;
    case 2: return 80;
    default: return 84;
    }
}

int32_t OVFuzzyOptionsDialog::DistanceIndexOf(int distance)
{
    // Values outside 1 to 5 go to the nearest end: 0 shows as "1" and 9 as "5".
    return distance < 1 ? 0 : distance >= 5 ? 4 : distance - 1;
}

int OVFuzzyOptionsDialog::DistanceOfIndex(int32_t index)
{
    // Clamped before 1 is added, so −1 gives 1 and 7 gives 5.
    return std::clamp<int32_t>(index, 0, 4) + 1;
}

// ---- OVFuzzyOptions ------------------------------------------------------------------------------

void OVFuzzyOptions::SetPresenter(CPresenter presenter)
{
    Presenter() = std::move(presenter);
}

std::shared_ptr<OVFuzzyOptionsDialog> OVFuzzyOptions::OpenSheet()
{
    return StillOpen();
}

void OVFuzzyOptions::BeginSheetForWindow(void* window, CCompletion completion)
{
    const CPresenter& presenter = Presenter();
    if (const std::shared_ptr<OVFuzzyOptionsDialog> open = StillOpen()) {
        if (presenter.raise)
            presenter.raise(open);
        return;
    }
    std::shared_ptr<OVFuzzyOptionsDialog> dialog = presenter.make ? presenter.make() : OVFuzzyOptionsDialog::Make();
    if (!dialog || !presenter.begin) {
        OVBeep(RefusedBeep);
        return;
    }
    // Stored before begin, because a presenter may call done before begin returns; stored
    // afterwards, a sheet that has already ended would stay in the slot.
    OpenOne() = dialog;
    const std::weak_ptr<OVFuzzyOptionsDialog> weakDialog = dialog;
    const bool shown = presenter.begin(window, dialog, [weakDialog, completion = std::move(completion)](bool ok) {
        // A sheet that stopped being the open one leaves the newer one open.
        if (OpenOne() == weakDialog.lock())
            OpenOne().reset();
        if (completion)
            completion(ok ? 1 : 0);
    });
    if (!shown) {
        // Frees the slot, so the next call tries a new sheet and does not raise one that was not
        // shown.
        OpenOne().reset();
        OVBeep(RefusedBeep);
    }
}

void OVFuzzyOptions::TurnOnForWindow(void* window, CCompletion completion)
{
    const std::shared_ptr<OVFuzzyOptionsDialog> open = StillOpen();
    // The cases that need no new sheet. Past this test there is a window and the slot is empty, so
    // BeginSheetForWindow goes on to make one.
    if (!window || open || OVOptionBool(SkipOption)) {
        if (open && Presenter().raise)
            Presenter().raise(open);
        if (completion)
            completion(1);
        return;
    }
    BeginSheetForWindow(window, std::move(completion));
}

std::shared_ptr<OVStrCharRangeDialog> OVFuzzyOptions::StrCharRangeDialog()
{
    return OVStrCharRangeDialog::Make(nullptr);
}

bool OVFuzzyOptions::RangeOfDialog(const COVDialogModel* object, uint32_t* min, uint32_t* max, std::string* props,
                                   std::u16string* find, std::u16string* treatAs, bool* charRange)
{
    // A null object also gives null here and returns false. Each out pointer below may be null to
    // skip that value.
    const auto* dialog = dynamic_cast<const OVStrCharRangeDialog*>(object);
    if (!dialog)
        return false;
    const CStrCharRange& range = dialog->Range();
    if (min)
        *min = uint32_t(range.m_nMin);
    if (max)
        *max = uint32_t(range.m_nMax);
    if (props)
        *props = range.m_sProps;
    if (find)
        *find = range.m_sFind;
    if (treatAs)
        *treatAs = range.m_sTreatAs;
    if (charRange)
        *charRange = range.m_bCharRange;
    return true;
}
