/*
 * Holds the advanced find-in-files options while their sheet is open and hands them to the panel
 * afterwards. The controls and the two date rows carry the user's edits; DialogOK copies them into
 * the members that the getters return, so OVGrepTakeAdvanced belongs after a DialogOK that
 * returned true. One table, Boxes(), ties each check box to its flag bit for both filling and
 * reading.
 */
#include "app/find/grep_advanced.h"

#include "app/dialogs/model/dialog_template.h"
#include "app/find/find_advanced.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "core/search/find_flags.h"

#include <utility>

namespace {

/// Ignore binary files and show the list of ignored files: bits 7 and 9 of the find flags.
constexpr uint64_t IgnoreBinaryBit = uint64_t(1) << 7;
constexpr uint64_t ShowIgnoredBit = uint64_t(1) << 9;

}  // namespace

const std::array<std::pair<const char*, uint64_t>, 7>& OVGrepAdvancedDialog::Boxes()
{
    static constexpr std::array<std::pair<const char*, uint64_t>, 7> boxes = {{
        {"IDC_EMBEDDED_NL", ovFindReplaceEmbeddedNL},
        {"IDC_SEPARATE_CRLF", ovExFindSeparateCRLF},
        {"IDC_MATCH_DOT_NL", ovFindMatchDotNL},
        {"IDC_IGNORE_FILES", ovFindReplaceIgnoreFiles},
        {"IDC_IGNORE_BINARY", IgnoreBinaryBit},
        {"IDC_SHOW_IGNORED", ShowIgnoredBit},
        {"IDC_OUTPUT_ENCODING", ovExFindOutputEncoding},
    }};
    return boxes;
}

OVGrepAdvancedDialog::OVGrepAdvancedDialog(const OVDialogTemplate& dialog, uint64_t flags,
                                           std::optional<std::string> filesToIgnore, std::optional<OVGrepDate> dateMin,
                                           std::optional<OVGrepDate> dateMax, OVGrepDate today)
    : COVDialogModel(dialog), m_flags(flags), m_filesToIgnore(filesToIgnore.value_or("")),
      m_today(OVGrepPanelModel::StartOfDay(today))
{
    SetVisible("IDC_PROMPT_GREP_FOLDER", false);
    // Set before SetDate, which leaves the day alone when there is no date, so a row that starts
    // unticked has today ready for when it is ticked.
    m_minRow.day = m_maxRow.day = m_today;
    SetDate(false, dateMin);
    SetDate(true, dateMax);
    Fill(flags, filesToIgnore);
    // A reversed range handed in starts with OK disabled.
    DateChanged();
}

std::shared_ptr<OVGrepAdvancedDialog> OVGrepAdvancedDialog::Make(uint64_t flags, std::optional<std::string> filesToIgnore,
                                                                 std::optional<OVGrepDate> dateMin,
                                                                 std::optional<OVGrepDate> dateMax, OVGrepDate today)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_GREP_ADVANCED");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVGrepAdvancedDialog>(*dialog, flags, std::move(filesToIgnore), dateMin, dateMax, today);
}

void OVGrepAdvancedDialog::Fill(uint64_t flags, const std::optional<std::string>& patterns)
{
    for (const auto& [id, bit] : Boxes())
        SetCheck(id, (flags & bit) ? 1 : 0);
    SetSelected("IDC_COMBO_REGEX_ENGINE", OVAdvancedEngineIndex(flags));
    SetText("IDC_FILES_TO_IGNORE", patterns.value_or(""));
    // Comes last because it reads the ignore-files tick set above.
    ShowHide();
}

void OVGrepAdvancedDialog::ShowHide()
{
    SetEnabled("IDC_FILES_TO_IGNORE", Check("IDC_IGNORE_FILES") == 1);
    OVEmbeddedForcesSeparateCRLF(*this);
}

void OVGrepAdvancedDialog::SetDate(bool max, std::optional<OVGrepDate> date)
{
    CDateRow& row = max ? m_maxRow : m_minRow;
    // Without a date the row goes off but keeps its day. OK is not updated here, so callers run
    // DateChanged() once both rows are set.
    row.on = date.has_value();
    if (date)
        row.day = *date;
    row.enabled = row.on;
}

void OVGrepAdvancedDialog::SetRowCheck(bool max, bool on)
{
    (max ? m_maxRow : m_minRow).on = on;
    DateChanged();
}

void OVGrepAdvancedDialog::SetRowDay(bool max, OVGrepDate day)
{
    (max ? m_maxRow : m_minRow).day = day;
    DateChanged();
}

std::optional<OVGrepDate> OVGrepAdvancedDialog::DateOf(bool max) const
{
    const CDateRow& row = Row(max);
    if (!row.on)
        return std::nullopt;
    // The time of day is dropped, so 18:00 as the oldest and 09:00 as the newest on one day
    // compare equal and are accepted.
    return OVGrepPanelModel::StartOfDay(row.day);
}

void OVGrepAdvancedDialog::DateChanged()
{
    m_minRow.enabled = m_minRow.on;
    m_maxRow.enabled = m_maxRow.on;
    const std::optional<OVGrepDate> oldest = DateOf(false), newest = DateOf(true);
    // With either row off the range is open on that side and cannot be reversed.
    SetEnabled("IDOK", !(oldest && newest && *newest < *oldest));
}

void OVGrepAdvancedDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_RESET") {
        // Changes the controls but not m_flags or m_filesToIgnore, so a cancel after Reset leaves
        // both as they were.
        Fill(ShowIgnoredBit, std::string(DefaultIgnore));
        SetDate(false, std::nullopt);
        SetDate(true, std::nullopt);
        // Both rows are off by now, so this enables OK again if a reversed range had disabled it.
        DateChanged();
        return;
    }
    ShowHide();
}

bool OVGrepAdvancedDialog::DialogOK()
{
    m_flags = OVAdvancedFlagsOf(*this, m_flags, Boxes());
    m_filesToIgnore = Text("IDC_FILES_TO_IGNORE");
    m_dateMin = DateOf(false);
    m_dateMax = DateOf(true);
    // DialogOK does not look at whether IDOK is enabled, so the range is tested again.
    if (m_dateMin && m_dateMax && *m_dateMax < *m_dateMin) {
        OVBeep(2);
        return false;
    }
    return true;
}

void OVGrepTakeAdvanced(OVGrepPanelModel& panel, const OVGrepAdvancedDialog& dialog)
{
    constexpr uint64_t Advanced = OVGrepPanelModel::AdvancedMask;
    // Bits outside the mask stay the panel's own. With a mask of 0xF0, say, panel 0x13 and dialog
    // 0x25 give 0x23.
    panel.SetFindFlags((panel.FindFlags() & ~Advanced) | (dialog.Flags() & Advanced));
    panel.SetFilesToIgnoreText(dialog.FilesToIgnore());
    panel.SetDateMin(dialog.DateMin());
    panel.SetDateMax(dialog.DateMax());
    OVUserDefaults& defaults = OVUserDefaults::Standard();
    defaults.SetString("OVGrepFilesToIgnore", dialog.FilesToIgnore());
    // Read back from the panel, so the stored value is the merged set and not just the advanced
    // bits.
    defaults.SetInt("OVGrepFlags", int64_t(panel.FindFlags()));
}
