// Default colours and highlight words (see config_colours.h).

#include "app/settings/config/config_colours.h"

#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace {

// These four are markers, not colours. Their low 24 bits would read as nearly white, so they must
// be resolved or excluded before a brightness test.
constexpr uint32_t Automatic = 0xFFFFFFFEu;  // -2
constexpr uint32_t SameAsFirst = 0xFFFFFFFDu;  // -3
constexpr uint32_t SystemWhite = 0xFFFFFFFCu;  // -4
constexpr uint32_t SystemAccent = 0xFFFFFFFBu;  // -5
// Colours hold red in the lowest byte, then green, then blue: Accent 0xD77800 is red 0, green 120,
// blue 215.
constexpr uint32_t White = 0xFFFFFF, Black = 0, DarkBackground = 0x262D30, Accent = 0xD77800;

// Turns the two system markers into fixed colours; Automatic and SameAsFirst pass through for the
// caller to handle.
uint32_t Resolved(uint32_t colour)
{
    return colour == SystemWhite ? White : colour == SystemAccent ? Accent : colour;
}

// Weighted brightness on a scale of 0 to 255000, dark below 128000. DarkBackground gives 48 * 299
// + 45 * 587 + 38 * 114 = 45099, so it is dark; White gives 255000.
bool IsDark(uint32_t colour)
{
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return r * 299 + g * 587 + b * 114 < 128000;
}

// The background of entry i as the text on it sees it.
uint32_t BackOf(const CColorInfo& c, size_t i)
{
    uint32_t back = c.m_adwBackColor[i] == SameAsFirst ? c.m_adwBackColor[0] : c.m_adwBackColor[i];
    back = Resolved(back);
    return back == Automatic ? White : back;
}

uint8_t OwnSlot(const CConfigCore& config)
{
    return config.m_CustomizeInfo.m_nSpecialSyntax == 2 ? CConfigCore::SpecialSlot : 0;
}

using CCompiled = std::array<std::vector<CRegex*>, CConfigCore::SlotCount>;

// Compiled expressions keyed by the address of their configuration, which owns none of them
// itself. OVFreeHighlightRegex must run before a configuration goes away, or a later one at the
// same address would find its entry. A copied configuration has no entry until it is compiled.
struct CCompiledTable {
    std::mutex lock;
    std::map<const CConfigCore*, CCompiled> table;
};

CCompiledTable& Compiled()
{
    static CCompiledTable compiled;
    return compiled;
}

// CompareHilite looks at the word alone, so the binary search only narrows to entries with that
// word and the full comparison decides. Passing sorted for an unsorted list breaks the search.
bool HasEqual(const CHiliteList& list, const CHilite& word, bool sorted)
{
    if (!sorted)
        return std::find(list.begin(), list.end(), word) != list.end();
    auto [first, last] = std::equal_range(list.begin(), list.end(), word, CompareHilite);
    return std::find(first, last, word) != last;
}

// Mode 1 (the defaults only) becomes 2 once the user's list is the record's; a list that
// lost a default word keeps all its words itself (mode 0).
void KeepDefaultMode(CConfigCore& config, const CHiliteSlot& slot)
{
    CCustomizeInfo& ci = config.m_CustomizeInfo;
    if (ci.m_byteDefHighlight == 1)
        ci.m_byteDefHighlight = 2;
    else if (ci.m_byteDefHighlight != 2)
        return;
    // Without the name of a built-in there are no default words to compare with, so mode 2 stands.
    if (!ci.m_szConfigCopiedFrom[0])
        return;
    CHiliteList caseList, plainList, regexList;
    ov::AddDefaultHiliteWordsOfKind(ov::BuiltInConfigNumber(ci.m_szConfigCopiedFrom), caseList, plainList, regexList);
    // Regex words keep the user's order and are searched one by one; the other two lists must
    // already be sorted. One default word removed or altered is enough to make this false.
    const bool all = std::all_of(regexList.begin(), regexList.end(),
                                 [&](const CHilite& w) { return HasEqual(slot.m_aRegex, w, false); }) &&
                     std::all_of(caseList.begin(), caseList.end(),
                                 [&](const CHilite& w) { return HasEqual(slot.m_aCase, w, true); }) &&
                     std::all_of(plainList.begin(), plainList.end(),
                                 [&](const CHilite& w) { return HasEqual(slot.m_aNoCase, w, true); });
    if (!all)
        ci.m_byteDefHighlight = 0;
}

}  // namespace

void OVResolveDefaultColors(CColorInfo& c)
{
    // Entries are matched by index across the three arrays, so differing lengths leave everything
    // unchanged.
    const size_t n = c.m_anAttr.size();
    if (n == 0 || c.m_adwTextColor.size() != n || c.m_adwBackColor.size() != n)
        return;
    std::vector<uint32_t>& text = c.m_adwTextColor;
    // A light explicit first text colour with an automatic background asks for a dark page: text
    // 0xFFFFFF over -2 turns every automatic background into 0x262D30. This comes first because
    // the text choices below depend on the backgrounds.
    if (c.m_adwBackColor[0] == Automatic && text[0] != SameAsFirst && text[0] != Automatic && !IsDark(Resolved(text[0])))
        for (uint32_t& back : c.m_adwBackColor)
            if (back == Automatic)
                back = DarkBackground;
    if (text[0] == Automatic && IsDark(BackOf(c, 0))) {
        text[0] = White;
        for (size_t i = 1; i < n; ++i) {
            // Entries that follow the first text colour would now turn white, so those on a light
            // background are fixed to black; on a dark one they go on following it.
            if (text[i] == SameAsFirst && !IsDark(BackOf(c, i)))
                text[i] = Black;
            else if (text[i] == Automatic && IsDark(BackOf(c, i)))
                text[i] = White;
        }
        return;
    }
    // Here the first text colour is explicit, follows its marker, or is automatic on a light
    // background. Only automatic text on dark becomes white; on light it stays automatic.
    for (size_t i = 0; i < n; ++i)
        if (text[i] == Automatic && IsDark(BackOf(c, i)))
            text[i] = White;
}

bool CompareHilite(const CHilite& a, const CHilite& b)
{
    return a.m_sWord < b.m_sWord;
}

// Regex words come first in their own order, then the others merged by word. Regex z+, case b and
// caseless a, b give z+, a, b, b, where the stable sort puts the case-sensitive b first.
CHiliteList OVHighlightWords(const CConfigCore& config)
{
    const CHiliteSlot& slot = config.m_aSlots[OwnSlot(config)];
    CHiliteList words = slot.m_aRegex;
    CHiliteList sorted = slot.m_aCase;
    sorted.insert(sorted.end(), slot.m_aNoCase.begin(), slot.m_aNoCase.end());
    std::stable_sort(sorted.begin(), sorted.end(), CompareHilite);
    words.insert(words.end(), sorted.begin(), sorted.end());
    return words;
}

// Splits one list back into the three of the slot, a regex word going to the regex list whatever
// its case flag. The compiled expressions are brought in line by OVCompileHighlightRegex.
void OVSetHighlightWords(CConfigCore& config, const CHiliteList& words)
{
    CHiliteSlot& slot = config.m_aSlots[OwnSlot(config)];
    slot.m_aRegex.clear();
    slot.m_aCase.clear();
    slot.m_aNoCase.clear();
    bool beyond = false;
    for (const CHilite& word : words) {
        if (!ov::IsUsableHiliteText(word.m_sWord))
            continue;
        beyond = beyond || word.m_bRightAllBeyond;
        CHilite entry = word;
        // Folded before the sorts below, since folding can change the text they order by.
        ov::FoldHiliteCase(entry);
        (entry.m_bRegExp ? slot.m_aRegex : entry.m_bCase ? slot.m_aCase : slot.m_aNoCase).push_back(std::move(entry));
    }
    std::stable_sort(slot.m_aCase.begin(), slot.m_aCase.end(), CompareHilite);
    std::stable_sort(slot.m_aNoCase.begin(), slot.m_aNoCase.end(), CompareHilite);
    slot.m_bBeyond = beyond ? 1 : 0;
    // The first-character tables describe the old words, so they are zeroed before being marked
    // from the finished lists.
    std::fill(std::begin(slot.m_awFirstCase), std::end(slot.m_awFirstCase), uint16_t(0));
    std::fill(std::begin(slot.m_awFirstNoCase), std::end(slot.m_awFirstNoCase), uint16_t(0));
    config.MarkFirstChars(OwnSlot(config));
    // Must follow the sorts, because it searches the case and caseless lists by halves.
    KeepDefaultMode(config, slot);
}

CHiliteList OVCompileHighlightRegex(CConfigCore& config)
{
    OVFreeHighlightRegex(config);
    CCompiled compiled;
    CHiliteList failed;
    for (int s = 0; s < CConfigCore::SlotCount; ++s)
        for (const CHilite& word : config.m_aSlots[s].m_aRegex) {
            const uint64_t flags = (word.m_bCase ? ovFindReplaceCase : 0) | (word.m_bWord ? ovFindReplaceOnlyWord : 0);
            CRegex* regex = NewHiliteRegexHost(flags, word.m_sWord.c_str());
            if (!regex)
                failed.push_back(word);
            // A failed expression is stored as null so that index i here still belongs to word i
            // of the slot's m_aRegex.
            compiled[size_t(s)].push_back(regex);
        }
    // The lock is taken only to store the result, so compiling does not hold up readers of other
    // configurations.
    CCompiledTable& t = Compiled();
    std::lock_guard guard(t.lock);
    t.table[&config] = std::move(compiled);
    return failed;
}

// The vector is a copy but the expressions still belong to the table: the pointers end with the
// next compile or free of config. Empty when config was never compiled or slot is out of range;
// null entries mark words that failed.
std::vector<CRegex*> OVCompiledHighlightRegex(const CConfigCore& config, unsigned slot)
{
    CCompiledTable& t = Compiled();
    std::lock_guard guard(t.lock);
    auto it = t.table.find(&config);
    if (it == t.table.end() || slot >= unsigned(CConfigCore::SlotCount))
        return {};
    return it->second[slot];
}

void OVFreeHighlightRegex(CConfigCore& config)
{
    CCompiled compiled;
    {
        CCompiledTable& t = Compiled();
        std::lock_guard guard(t.lock);
        auto it = t.table.find(&config);
        if (it == t.table.end())
            return;
        // Moved out under the lock and deleted after it, so the table is never held during the
        // deletions.
        compiled = std::move(it->second);
        t.table.erase(it);
    }
    for (std::vector<CRegex*>& list : compiled)
        for (CRegex* regex : list)
            DeleteRegexHost(regex);
}
