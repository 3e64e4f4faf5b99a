#pragma once
// The advanced find options dialog without a toolkit ("IDD_FIND_ADVANCED"): it edits the
// advanced bits of the find flags (dot matches newline, embedded newlines, CR and LF treated
// separately, line start and end, lookaround, no overlap, the expression engine) and the
// lines-to-search host setting. Embedded newlines force CR and LF to be treated separately;
// Reset clears the controls; OK writes the flags back and stores the lines to search
// (clamped to 0 to 10,000,000), saving and applying the host settings. The Find panel shows
// it as a sheet and stores the flags on OK. Main thread only.

#include "app/dialogs/model/dialog_model.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

/// An advanced options dialog's choices in the flags: each check box that exists and is shown
/// sets or clears its bit, and the engine pop-up "IDC_COMBO_REGEX_ENGINE", when shown, gives
/// the engine bits (0 the default, 1 Ruby syntax, 2 Perl syntax).
uint64_t OVAdvancedFlagsOf(const COVDialogModel& dialog, uint64_t flags,
                           std::span<const std::pair<const char*, uint64_t>> boxes);
/// Embedded newlines ("IDC_EMBEDDED_NL" on) turn "IDC_SEPARATE_CRLF" on and disable it;
/// otherwise it is enabled and keeps its state.
void OVEmbeddedForcesSeparateCRLF(COVDialogModel& dialog);
/// The engine pop-up's index of the engine bits of flags (bits read as 1 give the default).
int32_t OVAdvancedEngineIndex(uint64_t flags);

class OVFindAdvancedDialog : public COVDialogModel {
public:
    /// initWithFlags: over the template's controls.
    OVFindAdvancedDialog(const OVDialogTemplate& dialog, uint64_t flags);
    /// The same with the controls made by the model (tests).
    explicit OVFindAdvancedDialog(uint64_t flags);
    /// Over the localized template; null when it cannot be loaded.
    static std::shared_ptr<OVFindAdvancedDialog> Make(uint64_t flags);

    /// The engine pop-up's three titles: the default (with the host's default syntax), then
    /// the two syntaxes.
    static std::vector<std::string> EngineTitles();
    /// fill:lines: every control from the flags and the number.
    void Fill(uint64_t flags, int64_t lines);
    /// embeddedChanged: embedded newlines check and disable "IDC_SEPARATE_CRLF".
    void EmbeddedChanged();
    void DialogCommand(const std::string& id) override;
    /// dialogOK: the controls into Flags() and the lines-to-search host setting. Always YES.
    bool DialogOK() override;

    uint64_t Flags() const { return m_flags; }
    void SetFlags(uint64_t flags) { m_flags = flags; }

private:
    void Init();
    uint64_t m_flags = 0;
};
