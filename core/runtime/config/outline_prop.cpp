/*
 * Moves an outline record between memory and a settings store, one key for each plain field. The
 * custom patterns are split over three parallel arrays in which index i describes one rule, and
 * they are put together again on loading. Loading works on the record as it stands, so a second
 * load into the same record adds its patterns once more; a caller who wants only the stored ones
 * starts with an empty list.
 */
#include "core/runtime/config/outline_prop.h"

#include "core/settings/settings_store.h"

namespace {

// A failed read returns before `field` is touched, which is how the start values of the record
// survive a missing key.
template <typename T>
void ReadInt(const ov::ISettingsStore& store, const char* key, T& field, bool zeroOrOne = false)
{
    int64_t value = 0;
    if (!store.GetInt(key, value))
        return;
    // Without `zeroOrOne` the low bits are kept: a stored 258 becomes 2 in a one-byte field, and
    // -1 stays -1 in a signed one. With it, 256 gives 1, where cutting to a byte would give 0.
    field = zeroOrOne ? static_cast<T>(value != 0) : static_cast<T>(static_cast<uint64_t>(value));
}

// The match array alone decides how many rules there are; a rule beyond the end of either other
// array keeps an empty replacement or a clear regex flag.
void LoadRules(const ov::ISettingsStore& store, COutlineProp& prop)
{
    std::vector<std::u16string> match, replace;
    if (!store.GetStringArray("outline.match", match))
        return;
    std::vector<int64_t> regex;
    store.GetStringArray("outline.replace", replace);
    store.GetIntArray("outline.regex", regex);
    // The limit counts the entries read in this call, not the rules already in the list.
    for (size_t i = 0; i < match.size() && i < COutlineProp::MaxLoadedRules; ++i) {
        COutlineRule rule;
        rule.m_sMatch = match[i];
        if (i < replace.size())
            rule.m_sReplace = replace[i];
        if (i < regex.size())
            rule.m_bRegex = static_cast<uint8_t>(regex[i]);
        prop.m_aRules.push_back(std::move(rule));
    }
}

} // namespace

namespace ov {

void SaveOutlineStore(ISettingsStore& store, const COutlineProp& prop)
{
    store.SetInt("outline.guideMaxLevel", prop.m_nGuideMaxLevel);
    store.SetInt("outline.barMaxLevel", prop.m_nBarMaxLevel);
    store.SetInt("outline.guideInit", prop.m_nGuideInit);
    store.SetInt("outline.barInit", prop.m_nBarInit);
    store.SetInt("outline.aiAssistDelay", prop.m_nAiAssistDelay);
    store.SetInt("outline.guide", prop.m_bGuide);
    store.SetInt("outline.indentType", prop.m_byteIndentType);
    store.SetInt("outline.comments", prop.m_bComments);
    store.SetInt("outline.hideMatchedString", prop.m_bHideMatchedString);
    store.SetInt("outline.bar", prop.m_bBar);
    store.SetString("outline.aiAssistExtraInstruction", prop.m_sAiAssistExtraInstruction);
    store.SetString("outline.aiAssistDontShowAfter", prop.m_sAiAssistDontShowAfter);
    std::vector<std::u16string> match, replace;
    std::vector<int64_t> regex;
    for (const auto& rule : prop.m_aRules) {
        match.push_back(rule.m_sMatch);
        replace.push_back(rule.m_sReplace);
        regex.push_back(rule.m_bRegex);
    }
    store.SetStringArray("outline.match", match);
    store.SetStringArray("outline.replace", replace);
    store.SetIntArray("outline.regex", regex);
}

void LoadOutlineStore(const ISettingsStore& store, COutlineProp& prop)
{
    ReadInt(store, "outline.guideMaxLevel", prop.m_nGuideMaxLevel);
    ReadInt(store, "outline.barMaxLevel", prop.m_nBarMaxLevel);
    ReadInt(store, "outline.guideInit", prop.m_nGuideInit);
    ReadInt(store, "outline.barInit", prop.m_nBarInit);
    ReadInt(store, "outline.aiAssistDelay", prop.m_nAiAssistDelay);
    // The flags are reduced to 0 or 1 because the record's equality compares the bytes, so two
    // different non-zero values would make equal settings differ. The indent type is a number and
    // is read unreduced.
    ReadInt(store, "outline.guide", prop.m_bGuide, true);
    ReadInt(store, "outline.indentType", prop.m_byteIndentType);
    ReadInt(store, "outline.comments", prop.m_bComments, true);
    ReadInt(store, "outline.hideMatchedString", prop.m_bHideMatchedString, true);
    ReadInt(store, "outline.bar", prop.m_bBar, true);
    store.GetString("outline.aiAssistExtraInstruction", prop.m_sAiAssistExtraInstruction);
    store.GetString("outline.aiAssistDontShowAfter", prop.m_sAiAssistDontShowAfter);
    LoadRules(store, prop);
}

} // namespace ov
