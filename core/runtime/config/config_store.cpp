/*
 * Moves a configuration between the settings store and the core's record. Loading first resets the
 * record to defaults, then reads the properties, because they decide which slot receives the
 * highlight words and how the words are chosen. Delimiter copies and bracket lists are derived at
 * the end from the properties just read. Saving writes the same keys back, and a second loader
 * fills one slot with another configuration's words and delimiters. Values that do not fit are
 * skipped and reported while the rest still loads.
 */
#include "core/runtime/config/config_core.h"

#include "core/runtime/config/hilite_store.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr const char* ColorKeys[4] = {"color.text", "color.back", "color.attr", "color.line"};

// Loading and saving both pick the slot here, so the words are written from the lists they were
// read into: slot 6 for syntax 2, otherwise slot 0.
uint8_t OwnSlot(const CCustomizeInfo& ci)
{
    return ci.m_nSpecialSyntax == 2 ? CConfigCore::SpecialSlot : 0;
}

// Where loading records what it left out: the caller's list, or one line
// each on standard error when the caller gave none.
class CDropReport {
public:
    explicit CDropReport(std::vector<ov::CConfigLoadDrop>* list) : m_list(list) {}
    void Add(const char* key, size_t first, size_t count, const char* reason) const
    {
        // Callers pass a plain difference of sizes, so zero means that nothing was left out.
        if (count == 0)
            return;
        if (m_list) {
            m_list->push_back(ov::CConfigLoadDrop{key, first, count, reason});
            return;
        }
        std::fprintf(stderr, "Orvane core: configuration key \"%s\": %zu value(s) from index %zu left out (%s)\n",
                     key, count, first, reason);
    }

private:
    std::vector<ov::CConfigLoadDrop>* m_list;
};

// A stored colour entry is a 32-bit value, written unsigned; negative
// markers written as signed values are read as well.
bool IsColorValue(int64_t v)
{
    return v >= INT32_MIN && v <= int64_t(UINT32_MAX);
}

// Expects `entries` to have its final length already; it overwrites values but adds none. The cast
// through 32 bits gives both spellings of a marker the same bits: a stored 4294967294 and a stored
// -2 both become -2 in the attribute array and 0xFFFFFFFE in a colour array.
template <typename T>
void LoadColorArray(const std::vector<int64_t>& values, const char* key, std::vector<T>& entries,
                    const CDropReport& report)
{
    const size_t n = std::min(values.size(), entries.size());
    for (size_t i = 0; i < n; ++i) {
        if (IsColorValue(values[i]))
            entries[i] = static_cast<T>(static_cast<uint32_t>(values[i]));
        else
            report.Add(key, i, 1, "not a 32-bit colour value; the default is kept");
    }
    // n is at most values.size(), so the subtraction cannot wrap; a short stored array gives 0 and
    // no report.
    report.Add(key, n, values.size() - n, "beyond the colour items");
}

// The four arrays keep one length: the longest stored array, within 105 base
// items plus at most 29 extra ones; items an array does not store keep their
// defaults.
void LoadColors(const ov::ISettingsStore& store, CColorInfo& colors, const CDropReport& report)
{
    // All four arrays are read before any is applied, because the common length depends on the
    // longest one.
    std::vector<int64_t> stored[4];
    bool present[4];
    size_t longest = 0;
    for (int k = 0; k < 4; ++k) {
        present[k] = store.GetIntArray(ColorKeys[k], stored[k]);
        longest = std::max(longest, stored[k].size());
    }
    // The comparison guards an unsigned subtraction. With 110 stored text colours and 105 of the
    // others, extra is 5 and every array gets 110 entries. With 140 stored, extra is 35, cut to
    // 29, so there are 134 items and the last 6 values are reported.
    const size_t extra = longest > size_t(ColorItemCount) ? longest - size_t(ColorItemCount) : 0;
    // Must come before the copying below, which stops at the current array length.
    colors.SetExtraItems(static_cast<int>(std::min(extra, size_t(MaxExtraColorItems))));
    if (present[0])
        LoadColorArray(stored[0], ColorKeys[0], colors.m_adwTextColor, report);
    if (present[1])
        LoadColorArray(stored[1], ColorKeys[1], colors.m_adwBackColor, report);
    if (present[2])
        LoadColorArray(stored[2], ColorKeys[2], colors.m_anAttr, report);
    if (present[3])
        LoadColorArray(stored[3], ColorKeys[3], colors.m_adwLineColor, report);
}

template <typename T>
std::vector<int64_t> StoredColors(const std::vector<T>& entries)
{
    std::vector<int64_t> values;
    values.reserve(entries.size());
    // Going through uint32_t keeps a negative attribute from being sign-extended: -2 is stored as
    // 4294967294.
    for (T v : entries)
        values.push_back(static_cast<uint32_t>(v));  // markers are stored as unsigned 32-bit values
    return values;
}

// The stored words go to the slot's lists in stored order; the two sorted
// lists are then sorted once, equal texts keeping their order.
void LoadWords(const ov::ISettingsStore* store, const CCustomizeInfo& props, CConfigCore& config, uint8_t slot,
               const CDropReport& report)
{
    // This and the loop below only append, so the caller must have emptied the slot's lists.
    ov::AddDefaultHiliteWords(props, config, slot);
    const uint8_t def = props.m_byteDefHighlight;
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
    CHiliteSlot& s = config.m_aSlots[slot];
    // Modes 0 and 2 read the stored words, while mode 1 keeps to the built-in ones. The three
    // arrays are parallel, so if one of them is missing no stored word is read.
    if (store && (def == 0 || def == 2) && store->GetStringArray("hilite.word", words) &&
        store->GetIntArray("hilite.color", colors) && store->GetIntArray("hilite.flags", flags)) {
        s.m_bBeyond = 0;
        // A word needs its colour and flags at the same index: 10 words with 8 colours and 10
        // flags load at most 8, and the last 2 are reported.
        const size_t n = std::min({words.size(), colors.size(), flags.size()});
        for (size_t i = 0; i < n; ++i) {
            CHilite h;
            if (!ov::HiliteFromStored(words[i], colors[i], flags[i], h))
                continue;
            if (h.m_bRightAllBeyond)
                s.m_bBeyond = 1;
            // Regular expressions are tested first, so one that also matches case still goes to
            // the regex list, which stays unsorted.
            CHiliteList& list = h.m_bRegExp ? s.m_aRegex : h.m_bCase ? s.m_aCase : s.m_aNoCase;
            list.push_back(std::move(h));
        }
        report.Add("hilite.word", n, words.size() - n, "no colour or flags stored for these words");
    }
    // Sorting comes before the marking below, which works on sorted lists, and also runs when only
    // built-in words were added.
    ov::SortHiliteWords(s.m_aCase);
    ov::SortHiliteWords(s.m_aNoCase);
    config.MarkFirstChars(slot);
}

void ResetToDefaults(CConfigCore& config)
{
    config.m_ColorInfo.SetThemeDefaults(ov::IsDarkThemeHost());
    config.m_CustomizeInfo.Initialize();
    config.ResetHiliteState();
    config.m_OutlineProp = COutlineProp();
    config.m_setGuides.clear();
}

void SaveWords(ov::ISettingsStore& store, const CConfigCore& config)
{
    const CCustomizeInfo& ci = config.m_CustomizeInfo;
    const CHiliteSlot& slot = config.m_aSlots[OwnSlot(ci)];
    CHiliteList builtIn;
    // In mode 2 loading mixed the built-in words into the slot's lists. They are generated again
    // from the name of the source configuration and handed over beside the full list.
    if (ci.m_byteDefHighlight == 2) {
        CHiliteList builtCase, builtNoCase;
        // The regex words go straight into builtIn and the other two lists are appended, giving
        // the same order of kinds as `words` below.
        ov::AddDefaultHiliteWordsOfKind(ov::BuiltInConfigNumber(ci.m_szConfigCopiedFrom), builtCase, builtNoCase,
                                        builtIn);
        builtIn.insert(builtIn.end(), builtCase.begin(), builtCase.end());
        builtIn.insert(builtIn.end(), builtNoCase.begin(), builtNoCase.end());
    }
    CHiliteList words;
    words.reserve(slot.m_aRegex.size() + slot.m_aCase.size() + slot.m_aNoCase.size());
    words.insert(words.end(), slot.m_aRegex.begin(), slot.m_aRegex.end());
    words.insert(words.end(), slot.m_aCase.begin(), slot.m_aCase.end());
    words.insert(words.end(), slot.m_aNoCase.begin(), slot.m_aNoCase.end());
    ov::SaveUserHiliteWords(store, words, builtIn);
}

} // namespace

namespace ov {

bool LoadConfig(const ISettingsStore& store, CConfigCore& config, std::vector<CConfigLoadDrop>* dropped)
{
    const CDropReport report(dropped);
    // Runs before the version check, so a store without a version leaves defaults and not the
    // record's earlier colours and words.
    ResetToDefaults(config);
    int64_t version = 0;
    if (!store.GetInt("version", version))
        return false;
    store.GetString("name", config.m_sName);
    CCustomizeInfo& ci = config.m_CustomizeInfo;
    LoadCustomizeInfoStore(store, ci);
    // Counts the units before the terminator, so it has to follow the loading of the properties.
    config.m_nPrefixLen = static_cast<int>(std::u16string_view(ci.m_szPrefix).size());
    LoadColors(store, config.m_ColorInfo, report);
    LoadOutlineStore(store, config.m_OutlineProp);
    std::vector<int64_t> guides;
    if (store.GetIntArray("guides", guides)) {
        // The set drops duplicates and sorts: stored 80, 40, 80 becomes 40, 80.
        for (int64_t g : guides)
            config.m_setGuides.insert(static_cast<int32_t>(g));
    }
    const uint8_t slot = OwnSlot(ci);
    if (slot == CConfigCore::SpecialSlot)
        config.m_aSlots[slot].m_bUsed = 1;
    LoadWords(&store, ci, config, slot, report);
    std::vector<std::u16string> faces;
    if (store.GetStringArray("faces", faces)) {
        for (auto& face : faces) {
            if (!face.empty())
                config.m_asFaces.push_back(std::move(face));
        }
    }
    // Both calls derive their data from m_CustomizeInfo and would work on the defaults if they ran
    // before it was loaded.
    config.MakeLowerDelimiters(slot);
    config.MakeParenPairs();
    return true;
}

void SaveConfig(ISettingsStore& store, const CConfigCore& config)
{
    // The loaders test only that this key is present; without it a saved store would be ignored.
    store.SetInt("version", 1);
    store.SetString("name", config.m_sName);
    SaveCustomizeInfoStore(store, config.m_CustomizeInfo);
    const CColorInfo& colors = config.m_ColorInfo;
    store.SetIntArray(ColorKeys[0], StoredColors(colors.m_adwTextColor));
    store.SetIntArray(ColorKeys[1], StoredColors(colors.m_adwBackColor));
    store.SetIntArray(ColorKeys[2], StoredColors(colors.m_anAttr));
    store.SetIntArray(ColorKeys[3], StoredColors(colors.m_adwLineColor));
    SaveOutlineStore(store, config.m_OutlineProp);
    store.SetIntArray("guides", std::vector<int64_t>(config.m_setGuides.begin(), config.m_setGuides.end()));
    // In mode 1 the hilite keys are left untouched, and loading in that mode does not read them.
    const uint8_t def = config.m_CustomizeInfo.m_byteDefHighlight;
    if (def == 0 || def == 2)
        SaveWords(store, config);
    store.SetStringArray("faces", config.m_asFaces);
}

bool LoadConfigAttrFromStore(const ISettingsStore* store, CConfigCore& config, uint8_t slot, int builtInRow)
{
    if (slot >= CConfigCore::SlotCount)
        return false;
    CCustomizeInfo props{};
    // Built-in defaults come first and the stored properties are read over them. A row of -1
    // leaves just the initial values.
    MakeDefaultCustomizeInfo(builtInRow, props);
    int64_t version = 0;
    if (store && store->GetInt("version", version))
        LoadCustomizeInfoStore(*store, props);
    else
        store = nullptr;
    CHiliteSlot& s = config.m_aSlots[slot];
    s.m_aCase.clear();
    s.m_aNoCase.clear();
    s.m_aRegex.clear();
    s.m_bBeyond = 0;
    // There is no caller's list here, so anything left out is written to standard error.
    LoadWords(store, props, config, slot, CDropReport(nullptr));
    return config.FillSlotFromProps(slot, props);
}

} // namespace ov
