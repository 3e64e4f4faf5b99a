#pragma once
// Outline and AI-assist properties of a configuration and their keys
// ("outline.") in the settings store.

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
class ISettingsStore;
}

/// One custom outline pattern.
struct COutlineRule {
    std::u16string m_sMatch;
    std::u16string m_sReplace;
    uint8_t m_bRegex = 0;

    bool operator==(const COutlineRule&) const = default;
};

/// The outline record of a configuration; the member initialisers are the
/// start values `ov::LoadConfig` resets to.
struct COutlineProp {
    static constexpr size_t MaxLoadedRules = 64;

    std::vector<COutlineRule> m_aRules;
    std::u16string m_sAiAssistExtraInstruction;
    std::u16string m_sAiAssistDontShowAfter = u".\u3002";
    int32_t m_nGuideMaxLevel = 32;
    int32_t m_nBarMaxLevel = 6;
    int32_t m_nGuideInit = -1;
    int32_t m_nBarInit = 0;
    uint32_t m_nAiAssistDelay = 0;
    uint8_t m_bGuide = 0;
    uint8_t m_byteIndentType = 1;
    uint8_t m_bComments = 1;
    uint8_t m_bHideMatchedString = 0;
    uint8_t m_bBar = 0;

    bool operator==(const COutlineProp&) const = default;
};

namespace ov {

/// Writes the fifteen "outline." keys.
void SaveOutlineStore(ISettingsStore& store, const COutlineProp& prop);
/// Reads the "outline." keys; missing keys leave their fields, loaded
/// patterns (at most 64) are appended to the list.
void LoadOutlineStore(const ISettingsStore& store, COutlineProp& prop);

} // namespace ov
