#pragma once
// OVStrCharRangeDialog: the character range sheet's rules without a toolkit ("IDD_STR_CHAR_RANGE").
// It edits one rule of fuzzy find: a string to find, or a character range (a code-point
// interval with Unicode scripts and general categories), and whether what it matches is
// ignored or counts as a given string. The fuzzy options sheet opens it for a new rule or a
// copy of one and reads Range() after OK; the GTK side binds its controls and draws the two
// check lists from ScriptChecks() and CategoryChecks(). Main thread only.

#include "app/dialogs/model/dialog_model.h"
#include "core/runtime/config/char_range.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// codeOf:'s answer for a text that names no code point.
inline constexpr uint32_t OVNoCodePoint = 0xFFFFFFFFu;

class OVStrCharRangeDialog : public COVDialogModel {
public:
    /// initWithRange: over the template's controls; range null for a new rule (enabled).
    OVStrCharRangeDialog(const OVDialogTemplate& dialog, const CStrCharRange* range);
    /// The same without a template: the controls the sheet reads are made by the model.
    explicit OVStrCharRangeDialog(const CStrCharRange* range);

    /// The dialog over the localized template; null when the template cannot be loaded.
    static std::shared_ptr<OVStrCharRangeDialog> Make(const CStrCharRange* range);

    /// range: the rule; the edited one after OK, the one opened before.
    const CStrCharRange& Range() const { return m_range; }
    /// codeOf: the code point typed in a field: empty none; one unit itself; a surrogate pair
    /// its code point; else hexadecimal after an optional "U+" (as strtoul, low 32 bits). A
    /// lone surrogate (high without its low, or a low alone) is none.
    uint32_t CodeOf(std::string_view id) const;
    /// showHide: refreshes the controls; whether OK is allowed.
    bool ShowHide();
    /// controlTextDidChange: and a tick changed in a list.
    void ControlTextDidChange() { ShowHide(); }
    void DialogCommand(const std::string& id) override;
    bool DialogOK() override;

    /// The lists' ticks (one per script of the script table, one per general category).
    std::vector<int8_t>& ScriptChecks() { return m_scriptChecks; }
    std::vector<int8_t>& CategoryChecks() { return m_categoryChecks; }
    /// Whether the lists take input (a character range is chosen): drawn at full opacity then.
    bool ListsEnabled() const { return m_bListsEnabled; }
    /// The rows of the lists: "Latn (Latin)" ...
    static std::vector<std::string> ScriptRows();
    static std::vector<std::string> CategoryRows();
    /// The lists' column titles (string-table entries 1171 and 1172).
    static std::string ScriptTitle();
    static std::string CategoryTitle();
    /// The labels the model writes (their text is the model's, not the template's).
    static const std::vector<std::string>& ModelLabels();

private:
    void Init(const CStrCharRange* range);
    bool CharRangeChosen() const { return Check("IDC_RADIO_CHAR_RANGE") > 0; }

    bool m_bEnabled = true;
    CStrCharRange m_range;
    std::vector<int8_t> m_scriptChecks;
    std::vector<int8_t> m_categoryChecks;
    /// Codes of the opened rule's property list that no table names, in their stored order:
    /// kept through a save (a rule made with a later table keeps its scripts).
    std::vector<std::string> m_unknownProps;
    bool m_bListsEnabled = false;
};

/// codeOf: of a field's text (UTF-16, so a lone surrogate can be told).
uint32_t OVCodeOfText(std::u16string_view text);
/// The character a code point stands for as UTF-8: empty above U+10FFFF and for code points
/// that cannot stand alone (surrogates, non-characters).
std::string OVCodePointDisplay(uint32_t code);
