#pragma once
// The find-in-files advanced options dialog without a toolkit ("IDD_GREP_ADVANCED"): the
// advanced bits of the find flags (embedded newlines, CR and LF separately, dot matches
// newline, ignore files, ignore binary files, show the list of ignored files, output
// encoding, the expression engine), the patterns of files to ignore and the oldest and
// newest modification dates, each a check box and a day. Embedded newlines force CR and LF
// to be treated separately; the patterns field is enabled only while files are ignored;
// Reset restores the defaults (nothing stored until OK); OK is refused while the newest day
// is before the oldest. The panel opens it from its Advanced button and takes back the
// advanced bits, the patterns and the days (OVGrepTakeAdvanced). The GTK sheet is
// app/find/gtk/grep_advanced_dialog.h. Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "app/find/grep_panel_model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class OVGrepAdvancedDialog : public COVDialogModel {
public:
    /// One date row: its check box, the day its picker shows (a local date and time) and
    /// whether the picker is enabled.
    struct CDateRow {
        bool on = false;
        OVGrepDate day = 0;
        bool enabled = false;
    };
    /// The check boxes and their bits, in the dialog's order.
    static const std::array<std::pair<const char*, uint64_t>, 7>& Boxes();
    /// The patterns Reset puts back.
    static constexpr std::string_view DefaultIgnore = "_*;*.bak";

    /// initWithFlags:filesToIgnore:dateMin:dateMax: over the template's controls; today is the
    /// day an unset picker starts at.
    OVGrepAdvancedDialog(const OVDialogTemplate& dialog, uint64_t flags, std::optional<std::string> filesToIgnore,
                         std::optional<OVGrepDate> dateMin, std::optional<OVGrepDate> dateMax, OVGrepDate today);
    /// Over the localized template; null when it cannot be loaded.
    static std::shared_ptr<OVGrepAdvancedDialog> Make(uint64_t flags, std::optional<std::string> filesToIgnore,
                                                      std::optional<OVGrepDate> dateMin, std::optional<OVGrepDate> dateMax,
                                                      OVGrepDate today);

    /// fill:ignore: the check boxes and the engine from the flags, the patterns field.
    void Fill(uint64_t flags, const std::optional<std::string>& patterns);
    /// showHide.
    void ShowHide();
    /// setDate:check:picker: on the oldest (max false) or newest row.
    void SetDate(bool max, std::optional<OVGrepDate> date);
    /// What the user does to a row: ticks its check box or picks a day; then dateChanged:.
    void SetRowCheck(bool max, bool on);
    void SetRowDay(bool max, OVGrepDate day);
    const CDateRow& Row(bool max) const { return max ? m_maxRow : m_minRow; }
    /// dateOf:picker: none when the row is off, else the start of its day.
    std::optional<OVGrepDate> DateOf(bool max) const;
    /// dateChanged: the pickers enabled by their check boxes, OK unless the range is reversed.
    void DateChanged();

    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    uint64_t Flags() const { return m_flags; }
    const std::string& FilesToIgnore() const { return m_filesToIgnore; }
    std::optional<OVGrepDate> DateMin() const { return m_dateMin; }
    std::optional<OVGrepDate> DateMax() const { return m_dateMax; }

private:
    uint64_t m_flags = 0;
    std::string m_filesToIgnore;
    std::optional<OVGrepDate> m_dateMin, m_dateMax;
    CDateRow m_minRow, m_maxRow;
    OVGrepDate m_today = 0;
};

/// showAdvanced's OK: the panel's advanced bits become the dialog's, the patterns and the
/// days are taken (each the start of its day), "OVGrepFilesToIgnore" and "OVGrepFlags" are
/// written.
void OVGrepTakeAdvanced(OVGrepPanelModel& panel, const OVGrepAdvancedDialog& dialog);
