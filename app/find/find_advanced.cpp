/*
 * Moves the advanced find options between a flag word, the host settings and a set of dialog
 * controls. Both constructors end in Init, which fills the controls from the flags and the stored
 * line count; DialogOK reads them back. Edits stay in the controls until then, so Reset alone
 * stores nothing. The free functions work on any dialog model and tolerate controls it lacks. The
 * line count lives in the shared g_HostSettings, not in the dialog.
 */
#include "app/find/find_advanced.h"

#include "app/dialogs/model/dialog_template.h"
#include "app/dialogs/model/dialog_text.h"
#include "app/find/find_panel.h"
#include "app/settings/app_settings.h"
#include "app/shell/strings.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace {

constexpr uint64_t ovExFindEOL = uint64_t(1) << 58;
// Bounds both the spin control and the value stored on OK, so the two agree.
constexpr int64_t MaxLines = 10'000'000;

/// The check boxes and their bits ("IDC_SEL_ONLY_BOL" stands for two).
constexpr std::array<std::pair<const char*, uint64_t>, 6> Boxes = {{
    {"IDC_EMBEDDED_NL", ovFindReplaceEmbeddedNL},
    {"IDC_SEPARATE_CRLF", ovExFindSeparateCRLF},
    {"IDC_MATCH_DOT_NL", ovFindMatchDotNL},
    {"IDC_SEL_ONLY_BOL", ovExFindBOL | ovExFindEOL},
    {"IDC_USE_LOOKAROUND", ovExFindLookaround},
    {"IDC_NO_OVERLAP", ovExFindNoOverlap},
}};

COVControlValue Kind(OVControlKind kind)
{
    COVControlValue value;
    value.kind = kind;
    return value;
}

}  // namespace

uint64_t OVAdvancedFlagsOf(const COVDialogModel& dialog, uint64_t flags,
                           std::span<const std::pair<const char*, uint64_t>> boxes)
{
    // A missing or hidden box leaves its bits as they came in. For a box standing for two bits,
    // both are set or cleared together.
    for (const auto& [id, bit] : boxes)
        if (dialog.Value(id) && dialog.Visible(id))
            flags = dialog.Check(id) == 1 ? flags | bit : flags & ~bit;
    if (dialog.Value("IDC_COMBO_REGEX_ENGINE") && dialog.Visible("IDC_COMBO_REGEX_ENGINE")) {
        const int32_t item = dialog.Selected("IDC_COMBO_REGEX_ENGINE");
        // The old engine is cleared first, so index 0, or any index other than 1 and 2, leaves the
        // default.
        flags &= ~RegexEngineMask;
        if (item == 2)
            flags |= ovExFindRegexOnigmoPerl;
        else if (item == 1)
            flags |= ovExFindRegexOnigmo;
    }
    return flags;
}

void OVEmbeddedForcesSeparateCRLF(COVDialogModel& dialog)
{
    if (!dialog.Value("IDC_SEPARATE_CRLF"))
        return;
    const bool embedded = dialog.Check("IDC_EMBEDDED_NL") == 1;
    if (embedded)
        dialog.SetCheck("IDC_SEPARATE_CRLF", 1);
    // Turning embedded newlines off again only re-enables the box; the check forced on above
    // stays.
    dialog.SetEnabled("IDC_SEPARATE_CRLF", !embedded);
}

int32_t OVAdvancedEngineIndex(uint64_t flags)
{
    // Engine values 3 and 2 map to indexes 2 and 1, the reverse of OVAdvancedFlagsOf. A value of 1
    // shows as the default and is stored as 0 on OK.
    const uint64_t engine = (flags & RegexEngineMask) >> RegexEngineShift;
    return engine == 3 ? 2 : engine == 2 ? 1 : 0;
}

OVFindAdvancedDialog::OVFindAdvancedDialog(const OVDialogTemplate& dialog, uint64_t flags) : COVDialogModel(dialog), m_flags(flags)
{
    Init();
}

OVFindAdvancedDialog::OVFindAdvancedDialog(uint64_t flags) : m_flags(flags)
{
    // The controls must exist before Init runs, since it fills them.
    for (const auto& [id, bit] : Boxes)
        AddControl(id, Kind(OVControlKind::Check));
    AddControl("IDC_COMBO_REGEX_ENGINE", Kind(OVControlKind::Combo));
    AddControl("IDC_LINES_SEARCH", Kind(OVControlKind::Edit));
    AddControl("IDC_SPIN_LINES_SEARCH", Kind(OVControlKind::UpDown));
    AddControl("IDC_RESET", Kind(OVControlKind::Button));
    Init();
}

std::shared_ptr<OVFindAdvancedDialog> OVFindAdvancedDialog::Make(uint64_t flags)
{
    const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed("IDD_FIND_ADVANCED");
    if (!dialog)
        return nullptr;
    return std::make_shared<OVFindAdvancedDialog>(*dialog, flags);
}

void OVFindAdvancedDialog::Init()
{
    if (COVControlValue* spin = Value("IDC_SPIN_LINES_SEARCH")) {
        spin->rangeMin = 0;
        spin->rangeMax = MaxLines;
    }
    Fill(m_flags, g_HostSettings.m_nLinesSearch);
}

std::vector<std::string> OVFindAdvancedDialog::EngineTitles()
{
    std::string standard = OVResourceString(504);
    standard = standard.empty() ? "Default" : OVDialogText(standard);
    // The order of the titles must match the indexes of OVAdvancedEngineIndex. With no resource
    // text and a host engine other than 1, the first reads "Default (Onigmo.Perl)".
    const char* syntax = g_HostSettings.m_nRegexEngine == 1 ? "Onigmo.Ruby" : "Onigmo.Perl";
    return {standard + " (" + syntax + ")", "Onigmo.Ruby", "Onigmo.Perl"};
}

void OVFindAdvancedDialog::Fill(uint64_t flags, int64_t lines)
{
    // The two-bit box shows checked when either of its bits is set.
    for (const auto& [id, bit] : Boxes)
        SetCheck(id, (flags & bit) ? 1 : 0);
    SetSelected("IDC_COMBO_REGEX_ENGINE", OVAdvancedEngineIndex(flags));
    SetText("IDC_LINES_SEARCH", std::to_string(lines));
    // Comes last because it may override the check just set for "IDC_SEPARATE_CRLF".
    EmbeddedChanged();
}

void OVFindAdvancedDialog::EmbeddedChanged()
{
    OVEmbeddedForcesSeparateCRLF(*this);
}

void OVFindAdvancedDialog::DialogCommand(const std::string& id)
{
    if (id == "IDC_EMBEDDED_NL")
        EmbeddedChanged();
    else if (id == "IDC_RESET")
        Fill(0, 0);
}

bool OVFindAdvancedDialog::DialogOK()
{
    // Starts from the current flags, so bits without a control here pass through unchanged.
    m_flags = OVAdvancedFlagsOf(*this, m_flags, Boxes);
    if (Value("IDC_LINES_SEARCH") && Visible("IDC_LINES_SEARCH")) {
        int64_t lines = 0;
        const std::string text = Text("IDC_LINES_SEARCH");
        try {
            // Reads the leading number only, so "12abc" gives 12; text without one throws and
            // becomes 0 below.
            lines = text.empty() ? 0 : std::stoll(text);
        } catch (const std::out_of_range&) {
            lines = text.front() == '-' ? 0 : MaxLines;
        } catch (const std::invalid_argument&) {
            lines = 0;
        }
        // The clamp makes the narrowing to int lossless: -5 becomes 0 and 20000000 becomes
        // 10000000. The setting must be assigned before it is saved and applied.
        g_HostSettings.m_nLinesSearch = int(std::clamp<int64_t>(lines, 0, MaxLines));
        OVSaveHostSettings();
        OVFindPanel::ApplyLinesSearch();
    }
    return true;
}
