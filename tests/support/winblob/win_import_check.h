/*
 * Picks the check by the type of the list: CheckImported is overloaded on it, while a menu goes to
 * CheckImportedMenu because it also needs its number. Lists that have a store are saved into a
 * fresh CMemorySettings, passed through ThroughJson into a second one, loaded from there and
 * compared with what the input should have become. Find highlights and code pages touch no store
 * and only have their values inspected. The state the checks share is g_bCheckThroughJson, which
 * ThroughJson and WellFormed both read, so it has to keep one value for the whole of a check.
 */
#pragma once
// Test support: checks that a list the Windows import gave passes its store's checker and
// comes back unchanged through save, the settings JSON text and load. Each check answers
// the empty string, or what went wrong. The store's own documented changes are applied to
// the expected list first: lone surrogates become U+FFFD in the JSON text, snip texts take
// LF line ends, URI schemes are stored sorted, linked-file batch items stay behind.

#include "core/runtime/config/char_range.h"
#include "core/runtime/config/uri_schemes.h"
#include "core/runtime/host/core_globals.h"
#include "core/settings/ai_prompts_store.h"
#include "core/settings/batch_list_store.h"
#include "core/settings/host_settings_store.h"
#include "core/settings/import/win_lists.h"
#include "core/settings/markers_store.h"
#include "core/settings/menu_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/snip_store.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ov::test {

/// Whether the checks take the store through its JSON text (else they load from the store
/// as saved). The fuzz target turns it off: clang's UndefinedBehaviorSanitizer reports the
/// pointer arithmetic RapidJSON's writer does on its still empty stack.
inline bool g_bCheckThroughJson = true;

/// `text` as the store gives it back: through the JSON text every unpaired surrogate
/// becomes U+FFFD.
inline std::u16string WellFormed(std::u16string text)
{
    // Without the JSON trip no lone surrogate is replaced, so the expected text has to stay as it
    // is, or an unchanged list would be reported as changed.
    if (!g_bCheckThroughJson)
        return text;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // The extra step passes over the low half of a pair, which the next turn would otherwise
        // take for a lone surrogate. D83D DE00 D83D keeps its first two units, and the last, with
        // nothing after it, becomes FFFD. One unit replaces one unit, so the length never changes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            text[i] = 0xFFFD;
    }
    return text;
}

/// The store after a trip through its JSON text; false when the text is not read back.
inline bool ThroughJson(const CMemorySettings& store, CMemorySettings& back)
{
    if (!g_bCheckThroughJson) {
        back = store;
        return true;
    }
    const std::string json = SettingsToJson(store);
    // An empty text counts as a failed trip and is not handed to the reader.
    return !json.empty() && SettingsFromJson(json.data(), json.size(), back);
}

// Modes are compared by position, so the same modes in another order count as a change. The first
// difference ends the check and is reported by its index from 0.
inline std::string CheckImported(const std::vector<CSV>& modes)
{
    if (modes.empty())
        return "";  // nothing imported: the application keeps its modes
    if (!CheckCsvModes(modes))
        return "modes refused by CheckCsvModes";
    CMemorySettings store, back;
    if (!SaveCsvModes(store, modes) || !ThroughJson(store, back))
        return "modes not saved";
    std::vector<CSV> loaded;
    // The sizes have to agree before the loop below, which indexes both lists with the same i.
    if (!LoadCsvModes(back, loaded) || loaded.size() != modes.size())
        return "modes not loaded";
    for (size_t i = 0; i < modes.size(); ++i) {
        const CSV& a = modes[i];
        const CSV& b = loaded[i];
        // Building the string from a pointer stops at the first NUL, so units left behind the
        // terminator do not count as a change. Applying this to the loaded side as well is
        // harmless, since text that is already well formed passes through unaltered.
        auto text = [](const char16_t* t) { return WellFormed(std::u16string(t)); };
        if (text(a.m_szName) != text(b.m_szName) || text(a.m_szToolbarTitle) != text(b.m_szToolbarTitle)
            || text(a.m_szDelimiter) != text(b.m_szDelimiter) || a.GetFlags() != b.GetFlags()
            || a.m_nMinDetectLines != b.m_nMinDetectLines || a.m_nMaxDetectLines != b.m_nMaxDetectLines
            || a.m_nLinesCell != b.m_nLinesCell || a.m_nDelimiterLen != b.m_nDelimiterLen || a.m_chQ != b.m_chQ
            || a.m_nHeading != b.m_nHeading || a.m_nRowHeading != b.m_nRowHeading
            || a.m_byteMinDetectDelimiter != b.m_byteMinDetectDelimiter
            || a.m_byteFirstDetectLine != b.m_byteFirstDetectLine)
            return "mode " + std::to_string(i) + " changed";
    }
    return "";
}

// The results of the save and load calls are not tested here, so a value that got lost on the way
// shows only in the comparison.
inline std::string CheckImported(const CFuzzyCore& fuzzy)
{
    CMemorySettings store, back;
    SaveFuzzySettings(store, fuzzy);
    if (!ThroughJson(store, back))
        return "fuzzy settings not saved";
    CFuzzyCore loaded;
    // Starts with every flag bit the opposite of the expected one, so a load that leaves the flags
    // or some of their bits alone is noticed. With expected flags 5, bits 0 and 2 start clear and
    // the others set.
    loaded.m_nFlags = ~fuzzy.m_nFlags;
    LoadFuzzySettings(back, loaded);
    if (loaded.m_nFlags != fuzzy.m_nFlags || loaded.m_nPercent != fuzzy.m_nPercent
        || loaded.m_nMaxEditDist != fuzzy.m_nMaxEditDist || loaded.m_CCArray.size() != fuzzy.m_CCArray.size())
        return "fuzzy settings changed";
    for (size_t i = 0; i < fuzzy.m_CCArray.size(); ++i) {
        const CStrCharRange& a = fuzzy.m_CCArray[i];
        const CStrCharRange& b = loaded.m_CCArray[i];
        // Only the find and treat-as texts are expected to have lone surrogates replaced; m_sProps
        // has to come back exactly as it was.
        if (a.m_nMin != b.m_nMin || a.m_nMax != b.m_nMax || a.m_sProps != b.m_sProps
            || WellFormed(a.m_sFind) != b.m_sFind || WellFormed(a.m_sTreatAs) != b.m_sTreatAs
            || a.m_bCharRange != b.m_bCharRange || a.m_bEnabled != b.m_bEnabled)
            return "fuzzy range " + std::to_string(i) + " changed";
    }
    return "";
}

inline std::string CheckImported(const std::vector<CWindowsUriScheme>& schemes)
{
    if (schemes.empty())
        return "";  // nothing imported: the application keeps its schemes
    std::vector<std::u16string> names;
    std::vector<bool> on;
    for (const CWindowsUriScheme& s : schemes) {
        if (s.m_sScheme.empty())
            return "empty scheme";
        names.push_back(s.m_sScheme);
        on.push_back(s.m_bEnabled);
    }
    CMemorySettings store, back;
    std::vector<std::u16string> loadedNames;
    std::vector<bool> loadedOn;
    if (!CheckUriSchemes(names) || !SaveUriSchemes(store, names, on) || !ThroughJson(store, back)
        || !LoadUriSchemes(back, loadedNames, loadedOn))
        return "schemes not saved or loaded";
    std::vector<std::pair<std::u16string, bool>> expected, loaded;
    for (size_t i = 0; i < names.size(); ++i)
        expected.emplace_back(WellFormed(names[i]), on[i]);
    for (size_t i = 0; i < loadedNames.size(); ++i)
        loaded.emplace_back(loadedNames[i], loadedOn[i]);
    // Sorting both sides makes the order irrelevant, while a lost or doubled scheme still shows,
    // as does a switch that moved to another name. WellFormed has to run before the sort because
    // it can change the order: D800 sorts before E000, but its replacement FFFD sorts after it.
    std::sort(expected.begin(), expected.end());
    std::sort(loaded.begin(), loaded.end());
    return expected == loaded ? "" : "schemes changed";
}

inline std::string CheckImported(const CActiveItems& items)
{
    CActiveItems expected = items;
    for (auto& row : expected.m_item) {
        for (CActiveItem& item : row) {
            // Tested on the imported value itself, before anything is saved; 11 still passes.
            if (item.m_nAction > 11)
                return "action above 11";
            item.m_sPath = WellFormed(item.m_sPath);
        }
    }
    CMemorySettings store, back;
    // The untouched items are saved, not the expected copy, so that the replacement of surrogates
    // is really done by the trip.
    SaveActiveItems(store, items);
    CActiveItems loaded;
    if (!ThroughJson(store, back) || !LoadActiveItems(back, loaded))
        return "active items not saved or loaded";
    // An item equal to its default but for the case of its path is stored as the default.
    for (int r = 0; r < CActiveItems::Rows; ++r) {
        for (int c = 0; c < CActiveItems::Actions; ++c) {
            if (!(loaded.m_item[r][c] == expected.m_item[r][c]))
                return "active item " + std::to_string(r) + "," + std::to_string(c) + " changed";
        }
    }
    return "";
}

// Saving and loading have to use the same `number`, which tells the store which menu is meant. An
// empty menu gets no early exit and goes through the whole trip.
inline std::string CheckImportedMenu(const std::vector<CMenuEntry>& entries, int number)
{
    if (!CheckMenu(entries))
        return "menu refused by CheckMenu";
    CMemorySettings store, back;
    std::vector<CMenuEntry> loaded;
    if (!SaveMenu(store, number, &entries) || !ThroughJson(store, back) || !LoadMenu(back, number, loaded))
        return "menu not saved or loaded";
    std::vector<CMenuEntry> expected = entries;
    for (CMenuEntry& e : expected) {
        e.m_sName = WellFormed(e.m_sName);
        e.m_sFile = WellFormed(e.m_sFile);
    }
    return loaded == expected ? "" : "menu changed";
}

inline std::string CheckImported(const std::vector<CFileAssociation>& associations)
{
    CMemorySettings store, back;
    std::vector<CFileAssociation> loaded;
    if (!SaveAssociations(store, associations) || !ThroughJson(store, back) || !LoadAssociations(back, loaded))
        return "associations not saved or loaded";
    std::vector<CFileAssociation> expected = associations;
    for (CFileAssociation& a : expected) {
        a.m_sPattern = WellFormed(a.m_sPattern);
        a.m_sConfig = WellFormed(a.m_sConfig);
    }
    return loaded == expected ? "" : "associations changed";
}

// A differing count gets its own message and ends the check before the loop indexes the loaded
// markers.
inline std::string CheckImported(const std::vector<CMarkerCore>& markers)
{
    CMemorySettings store, back;
    std::vector<CMarkerCore> loaded;
    if (!SaveMarkers(store, markers) || !ThroughJson(store, back) || !LoadMarkers(back, loaded))
        return "markers refused";
    if (loaded.size() != markers.size())
        return "marker count changed";
    for (size_t i = 0; i < markers.size(); ++i) {
        if (loaded[i].m_strWord != WellFormed(markers[i].m_strWord)
            || loaded[i].m_strTitle != WellFormed(markers[i].m_strTitle)
            || loaded[i].m_nColor != markers[i].m_nColor || loaded[i].m_nFlags != markers[i].m_nFlags)
            return "marker " + std::to_string(i) + " changed";
    }
    return "";
}

inline std::string CheckImported(const std::vector<CFindReplacePair>& items)
{
    CMemorySettings store, back;
    std::vector<CFindReplacePair> loaded = items;  // the list a load replaces keeps its linked-file items
    if (!SaveBatchList(store, items) || !ThroughJson(store, back) || !LoadBatchList(back, loaded))
        return "batch list not saved or loaded";
    std::vector<CFindReplacePair> expected;
    // Two passes build the expected order: first the items without FindFlagLinkedFile, then those
    // with it, each group in its imported order. With L for linked, the items A, L1, B, L2 are
    // expected back as A, B, L1, L2.
    for (int linked = 0; linked < 2; ++linked) {
        for (const CFindReplacePair& item : items) {
            if (((item.m_nFlags & FindFlagLinkedFile) != 0) != (linked == 1))
                continue;
            CFindReplacePair e = item;
            // Linked items come back from the list `loaded` started with and not from the JSON
            // text, so their texts keep lone surrogates.
            if (!linked) {
                e.m_strFind = WellFormed(e.m_strFind);
                e.m_strReplace = WellFormed(e.m_strReplace);
                e.m_strTitle = WellFormed(e.m_strTitle);
            }
            expected.push_back(e);
        }
    }
    return loaded == expected ? "" : "batch list changed";
}

inline std::string CheckImported(const std::vector<CAIItemCore>& prompts)
{
    CMemorySettings store, back;
    std::vector<CAIItemCore> loaded;
    if (!SaveAIPrompts(store, prompts) || !ThroughJson(store, back) || !LoadAIPrompts(back, loaded))
        return "prompts refused";
    std::vector<CAIItemCore> expected = prompts;
    for (CAIItemCore& p : expected) {
        // The loop runs over pointers so that the assignment changes the members of the expected
        // prompt and not copies of them.
        for (std::u16string* s : {&p.m_strName, &p.m_strPrompt, &p.m_strModel, &p.m_strModel2})
            *s = WellFormed(*s);
    }
    return loaded == expected ? "" : "prompts changed";
}

inline std::string CheckImported(const std::vector<CSnipData>& snips)
{
    CMemorySettings store, back;
    std::vector<CSnipData> loaded = snips;  // icon paths come back from the list a load replaces
    if (!SaveSnipList(store, snips) || !ThroughJson(store, back) || !LoadSnipList(back, loaded, false))
        return "snips refused";
    std::vector<CSnipData> expected = snips;
    for (CSnipData& s : expected) {
        s.m_strTitle = WellFormed(s.m_strTitle);
        s.m_strText = NormalizeLineEnds(WellFormed(s.m_strText), false);
    }
    return loaded == expected ? "" : "snips changed";
}

// An empty find text passes, and so does one of exactly 50000 units. Any flag bit outside the mask
// is refused: flags 0x146 pass, while 0x1 fails.
inline std::string CheckImported(const std::vector<CFindHilite>& hilites)
{
    for (const CFindHilite& h : hilites) {
        if (h.m_strFind.size() > 50000 || (h.m_nFlags & ~uint64_t(0x21100000000146)) != 0)
            return "find highlight out of bounds";
    }
    return "";
}

// Zero is the one value refused; an empty list, repeated code pages and any order pass.
inline std::string CheckImported(const std::vector<uint16_t>& codePages)
{
    return std::count(codePages.begin(), codePages.end(), 0) ? "code page 0" : "";
}

}  // namespace ov::test
