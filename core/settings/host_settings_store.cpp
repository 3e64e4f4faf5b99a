/*
 * Moves settings between a key-value store, the in-memory record and the globals that running code
 * reads. One table pairs each store key with a member pointer, and saving, loading and the check
 * for values of the wrong kind all walk it, so a new row reaches all three. The fuzzy-search
 * settings travel beside it as three numbers and six parallel arrays. Loading changes the record
 * and the fuzzy object but not those globals; they follow when `ApplyHostSettings` is called with
 * the record. Most ranges are enforced there too, so an out-of-range number stays in the record
 * and is saved again unchanged.
 */
#include "core/settings/host_settings_store.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/unicode/unicode_data.h"
#include "core/settings/char_ranges_store.h"
#include "core/settings/settings_store.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>
#include <variant>

namespace ov {
namespace {

// The record's fields by kind: flag, byte, u32, i32, owned string, and the
// alphanumeric-characters reference (a string the record does not own).
using CField = std::variant<bool CHostSettings::*, uint8_t CHostSettings::*, unsigned CHostSettings::*,
                            int CHostSettings::*, std::u16string CHostSettings::*,
                            const char16_t* CHostSettings::*>;

// One row of the table. The type of the member pointer selects the variant alternative, and with
// it how the value is stored and converted. A field of a new type needs an alternative in `CField`
// and a lambda in both `SaveKey` and `LoadKey`; a new text type must also be added to the `text`
// test in `HostSettingsNotTaken`.
struct CHostKey {
    const char* key;
    CField field;
};

// Save and load walk the keys in this order.
const CHostKey HostKeys[] = {
    {"host.showOutline", &CHostSettings::m_bShowOutline},
    {"host.treatAmbiguousFull", &CHostSettings::m_bTreatAmbiguousFull},
    {"host.useDirectWrite", &CHostSettings::m_bUseDirectWrite},
    {"host.noEditHeadings", &CHostSettings::m_bNoEditHeadings},
    {"host.adjustColumnAuto", &CHostSettings::m_bAdjustColumnAuto},
    {"host.adjustColumnVisible", &CHostSettings::m_bAdjustColumnVisible},
    {"host.filterLimit", &CHostSettings::m_bFilterLimit},
    {"host.promptFilterLimit", &CHostSettings::m_bPromptFilterLimit},
    {"host.discardLengthyUndo", &CHostSettings::m_bDiscardLengthyUndo},
    {"host.enableMultiSel", &CHostSettings::m_bEnableMultiSel},
    {"host.enableAutoFill", &CHostSettings::m_bEnableAutoFill},
    {"host.enableAutoRepeat", &CHostSettings::m_bEnableAutoRepeat},
    {"host.multiselKeepSel", &CHostSettings::m_bMultiselKeepSel},
    {"host.overwrite", &CHostSettings::m_bOverwrite},
    {"host.showHeader", &CHostSettings::m_bShowHeader},
    {"host.headerType", &CHostSettings::m_byteHeaderType},
    {"host.alphanumericChars", &CHostSettings::m_pszAlphanumericChars},
    {"host.csvKeepNumOfColSame", &CHostSettings::m_bCsvKeepNumOfColSame},
    {"host.csvTabCreateCell", &CHostSettings::m_bCsvTabCreateCell},
    {"host.ignoreLastCharSJ", &CHostSettings::m_bIgnoreLastCharSJ},
    {"host.maxUndoLines", &CHostSettings::m_nMaxUndoLines},
    {"host.maxUndoSize", &CHostSettings::m_nMaxUndoSize},
    {"host.maxThreads", &CHostSettings::m_nMaxThreads},
    {"host.memoryThreshold", &CHostSettings::m_nMemoryThreshold},
    {"host.stickySelBox", &CHostSettings::m_bStickySelBox},
    {"host.keepCaretXPos", &CHostSettings::m_bKeepCaretXPos},
    {"host.markersDisabled", &CHostSettings::m_bMarkersDisabled},
    {"host.autoMarkerFlags", &CHostSettings::m_nAutoMarkerFlags},
    {"host.linesSearch", &CHostSettings::m_nLinesSearch},
    {"host.defSepWidth", &CHostSettings::m_nDefSepWidth},
    {"host.maxSepWidth", &CHostSettings::m_nMaxSepWidth},
    {"host.detectUTF8Size", &CHostSettings::m_nDetectUTF8Size},
    {"host.hexPerLine", &CHostSettings::m_cbHexPerLine},
    {"host.sortDateFormat", &CHostSettings::m_sSortDateFormat},
    {"host.numberLocale", &CHostSettings::m_sNumberLocale},
    {"host.numberDigitGrouping", &CHostSettings::m_bNumberDigitGrouping},
    {"host.extractFreqCsv", &CHostSettings::m_nExtractFreqCsv},
    {"host.extractFreqLines", &CHostSettings::m_nExtractFreqLines},
    {"host.extractFreqIgnore", &CHostSettings::m_sExtractFreqIgnore},
    {"host.tagRegexp", &CHostSettings::m_bTagRegexp},
    {"host.tagFind", &CHostSettings::m_sTagFind},
    {"host.tagFile", &CHostSettings::m_sTagFile},
    {"host.tagLine", &CHostSettings::m_sTagLine},
    {"host.tagCol", &CHostSettings::m_sTagCol},
    {"host.regexEngine", &CHostSettings::m_nRegexEngine},
    {"host.promptOddSizeUtf16", &CHostSettings::m_bPromptOddSizeUtf16},
    {"host.openUsasciiSystem", &CHostSettings::m_bOpenUsasciiSystem},
    {"host.autoMarkdownView", &CHostSettings::m_bAutoMarkdownView},
    {"host.mdCharsToEscape", &CHostSettings::m_sMDCharsToEscape},
    {"host.disableCalcColor", &CHostSettings::m_nDisableCalcColor},
    {"host.assumeFixedWidth", &CHostSettings::m_bAssumeFixedWidthFont},
};

// Applied while loading, unlike the limits below that `ApplyHostSettings` enforces.
constexpr uint8_t MaxRegexEngine = 2;
constexpr int64_t FuzzyRangeCharRange = 1;  // "fuzzy.range.flags" bits
constexpr int64_t FuzzyRangeEnabled = 2;
constexpr int MaxLinesSearch = 10000000;
constexpr int MinSepWidth = 2;
// Unsigned like the field they bound, because `std::clamp` takes all three arguments as one type.
constexpr unsigned MinDetectUTF8Size = 256;
constexpr unsigned MaxDetectUTF8Size = 67108864;
// Counts UTF-16 units without the closing NUL, so the target buffer needs room for 32.
constexpr size_t MaxCharsToEscape = 31;
constexpr int MinDisableCalcColor = 10000;
constexpr int MaxDisableCalcColor = 1000000000;

// Joins several lambdas into one callable, so that `std::visit` picks the branch by the member
// pointer's type. An alternative of `CField` without a matching lambda does not compile.
template <typename... TVisitor>
struct COverload : TVisitor... {
    using TVisitor::operator()...;
};
// Lets `COverload{...}` deduce its base classes from the lambdas it is given.
template <typename... TVisitor>
COverload(TVisitor...) -> COverload<TVisitor...>;

// Writes one row. Flags become 0 or 1, the other numbers go out as they are, with no range check.
void SaveKey(ISettingsStore& store, const CHostSettings& settings, const CHostKey& row)
{
    std::visit(COverload{
                   [&](bool CHostSettings::*field) { store.SetInt(row.key, settings.*field ? 1 : 0); },
                   [&](uint8_t CHostSettings::*field) { store.SetInt(row.key, settings.*field); },
                   [&](unsigned CHostSettings::*field) { store.SetInt(row.key, settings.*field); },
                   [&](int CHostSettings::*field) { store.SetInt(row.key, settings.*field); },
                   [&](std::u16string CHostSettings::*field) { store.SetString(row.key, settings.*field); },
                   [&](const char16_t* CHostSettings::*field) {
                       // A null pointer is written as empty text, since a string view must not be
                       // built from null. The store therefore cannot tell null from empty.
                       const char16_t* chars = settings.*field;
                       store.SetString(row.key, chars ? std::u16string_view(chars) : std::u16string_view());
                   },
               },
               row.field);
}

}  // namespace

// Returns a pointer to a kept copy of `text` that stays valid until the process ends. Set nodes do
// not move when others are inserted and nothing is erased here, so earlier pointers survive later
// calls. Equal texts share one copy, so memory grows only with the number of distinct texts. The
// lock lets several threads call this at once.
const char16_t* LastingChars(const std::u16string& text)
{
    static std::mutex mutex;
    static auto* const texts = new std::set<std::u16string, std::less<>>;  // never freed
    const std::lock_guard<std::mutex> lock(mutex);
    return texts->insert(text).first->c_str();
}

namespace {

// Reads one row. When an integer key cannot be read, the field keeps the value it had, so the
// caller's defaults remain in force.
void LoadKey(const ISettingsStore& store, CHostSettings& settings, std::u16string& alphanumericChars,
             const CHostKey& row)
{
    int64_t value = 0;
    auto readInt = [&] { return store.GetInt(row.key, value); };
    std::visit(COverload{
                   [&](bool CHostSettings::*field) {
                       if (readInt())
                           settings.*field = value != 0;
                   },
                   [&](uint8_t CHostSettings::*field) {
                       // Keeps the low 8 bits: a stored 257 loads as 1.
                       if (readInt())
                           settings.*field = static_cast<uint8_t>(value);
                   },
                   [&](unsigned CHostSettings::*field) {
                       if (readInt())
                           settings.*field = static_cast<unsigned>(value);
                   },
                   [&](int CHostSettings::*field) {
                       // Takes the low 32 bits and reads them as signed, so -1 and 4294967295 both
                       // load as -1.
                       if (readInt())
                           settings.*field = static_cast<int>(static_cast<uint32_t>(value));
                   },
                   [&](std::u16string CHostSettings::*field) { store.GetString(row.key, settings.*field); },
                   [&](const char16_t* CHostSettings::*field) {
                       // The record holds only a pointer here, so it is aimed at the lasting copy
                       // and not at `alphanumericChars`. The caller may change or destroy that
                       // string afterwards without leaving the record dangling.
                       if (store.GetString(row.key, alphanumericChars))
                           settings.*field = LastingChars(alphanumericChars);
                   },
               },
               row.field);
}

// Fills the global buffer with at most 31 units and closes it with NUL. A text of 40 units keeps
// its first 31 with the NUL at index 31; an empty text leaves just the NUL at index 0.
void SetCharsToEscape(const std::u16string& chars)
{
    const size_t count = std::min(chars.size(), MaxCharsToEscape);
    std::copy_n(chars.begin(), count, g_szCharsToEscape);
    g_szCharsToEscape[count] = u'\0';
}

// Switches the shared character width table between narrow and wide ambiguous characters.
void SetAmbiguousWide(bool wide)
{
    // The table is rebuilt only on a change, which relies on the flag and the table agreeing. Code
    // that changes one must change the other.
    if (wide == g_bBasicAmbiguousWide)
        return;
    g_bBasicAmbiguousWide = wide;
    // This must come before the entry for 0x2715 is set, because the rebuild works on the whole
    // table.
    UnicodeCharacterWidthTable(g_abCharWidth, std::size(g_abCharWidth), wide);
    if (wide)
        g_abCharWidth[0x2715] = 2;  // the multiplication X counts wide with ambiguous characters
}

}  // namespace

// Stores the ranges as six arrays in which element i of each describes range i, so every pass of
// the loop must append exactly one element to all six.
void SaveFuzzySettings(ISettingsStore& store, const CFuzzyCore& fuzzy)
{
    store.SetInt("fuzzy.flags", fuzzy.m_nFlags);
    store.SetInt("fuzzy.percent", fuzzy.m_nPercent);
    store.SetInt("fuzzy.maxEditDist", fuzzy.m_nMaxEditDist);

    const size_t count = fuzzy.m_CCArray.size();
    std::vector<int64_t> mins;
    std::vector<int64_t> maxes;
    std::vector<int64_t> flags;
    std::vector<std::u16string> props;
    std::vector<std::u16string> finds;
    std::vector<std::u16string> treatAs;
    mins.reserve(count);
    maxes.reserve(count);
    flags.reserve(count);
    props.reserve(count);
    finds.reserve(count);
    treatAs.reserve(count);
    for (const CStrCharRange& range : fuzzy.m_CCArray) {
        mins.push_back(range.m_nMin);
        maxes.push_back(range.m_nMax);
        // Packs two flags into one number: 3 is an enabled character range, 2 an enabled range of
        // the other sort, 0 a disabled one of that sort.
        flags.push_back((range.m_bCharRange ? FuzzyRangeCharRange : 0) | (range.m_bEnabled ? FuzzyRangeEnabled : 0));
        // One unit per byte: 0x41 becomes 0x0041 and 0xE9 becomes 0xFFE9. The step through `signed
        // char` gives the same result on platforms where plain `char` is unsigned.
        std::u16string& wide = props.emplace_back();
        for (const char byte : range.m_sProps)  // a byte from 0x80 up is sign-extended
            wide.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(byte))));
        finds.push_back(range.m_sFind);
        treatAs.push_back(range.m_sTreatAs);
    }
    store.SetIntArray("fuzzy.range.min", mins);
    store.SetIntArray("fuzzy.range.max", maxes);
    store.SetIntArray("fuzzy.range.flags", flags);
    store.SetStringArray("fuzzy.range.props", props);
    store.SetStringArray("fuzzy.range.find", finds);
    store.SetStringArray("fuzzy.range.treatAs", treatAs);
}

// The three numbers load independently of each other, while the ranges are replaced as a whole or
// not at all. The numbers read before a missing array stay applied.
void LoadFuzzySettings(const ISettingsStore& store, CFuzzyCore& fuzzy)
{
    int64_t value = 0;
    if (store.GetInt("fuzzy.flags", value))
        fuzzy.m_nFlags = static_cast<uint32_t>(value);
    if (store.GetInt("fuzzy.percent", value))
        fuzzy.m_nPercent = static_cast<int>(static_cast<uint32_t>(value));
    if (store.GetInt("fuzzy.maxEditDist", value))
        fuzzy.m_nMaxEditDist = static_cast<int>(static_cast<uint32_t>(value));

    std::vector<int64_t> mins;
    std::vector<int64_t> maxes;
    std::vector<int64_t> flags;
    std::vector<std::u16string> props;
    std::vector<std::u16string> finds;
    std::vector<std::u16string> treatAs;
    if (!store.GetIntArray("fuzzy.range.min", mins) || !store.GetIntArray("fuzzy.range.max", maxes)
        || !store.GetIntArray("fuzzy.range.flags", flags) || !store.GetStringArray("fuzzy.range.props", props)
        || !store.GetStringArray("fuzzy.range.find", finds)
        || !store.GetStringArray("fuzzy.range.treatAs", treatAs))
        return;
    // Unequal arrays give as many ranges as the shortest one has elements.
    const size_t count = std::min({mins.size(), maxes.size(), flags.size(), props.size(), finds.size(),
                                   treatAs.size()});
    // Built aside and moved in at the end, so the old list stays whole until all new ranges exist.
    // With lengths 3, 3, 2, 3, 3, 3 two ranges result; a count of 0 empties the list.
    std::vector<CStrCharRange> ranges(count);
    for (size_t i = 0; i < count; ++i) {
        // The texts are passed as NUL-terminated pointers, so their lengths are not handed over.
        // The bounds keep their low 32 bits, read as signed.
        MakeStrCharRange(ranges[i], static_cast<int32_t>(static_cast<uint32_t>(mins[i])),
                         static_cast<int32_t>(static_cast<uint32_t>(maxes[i])), props[i].c_str(),
                         finds[i].c_str(), treatAs[i].c_str(), (flags[i] & FuzzyRangeCharRange) != 0,
                         (flags[i] & FuzzyRangeEnabled) != 0);
    }
    fuzzy.m_CCArray = std::move(ranges);
}

void SaveHostSettings(ISettingsStore& store, const CHostSettings& settings, const CFuzzyCore& fuzzy)
{
    for (const CHostKey& row : HostKeys)
        SaveKey(store, settings, row);
    SaveFuzzySettings(store, fuzzy);
}

// Overlays the stored values on `settings` and `fuzzy`, which should hold the defaults beforehand.
// `alphanumericChars` receives the text of that one key.
void LoadHostSettings(const ISettingsStore& store, CHostSettings& settings, std::u16string& alphanumericChars,
                      CFuzzyCore& fuzzy)
{
    for (const CHostKey& row : HostKeys)
        LoadKey(store, settings, alphanumericChars, row);
    // Runs after the 8-bit conversion in `LoadKey`: a stored 7 becomes 2, but 256 has already
    // become 0.
    settings.m_nRegexEngine = std::min(settings.m_nRegexEngine, MaxRegexEngine);
    LoadFuzzySettings(store, fuzzy);
}

// Lists, in sorted order, the keys that are present but hold another kind of value than loading
// asks for. Absent keys are not reported, nor are numbers out of range or range arrays of unequal
// length.
std::vector<std::string> HostSettingsNotTaken(const CMemorySettings& store)
{
    std::vector<std::string> wrong;
    const auto present = [&store](const std::string& key) { return store.Contains(key); };
    // `text` selects the kind expected: strings when true, integers when false.
    const auto check = [&](const std::string& key, bool text) {
        if (present(key) && !(text ? store.Strings().count(key) : store.Ints().count(key)))
            wrong.push_back(key);
    };
    for (const CHostKey& row : HostKeys) {
        // Both string alternatives are stored as text; flags and all number types share the
        // integer kind.
        const bool text = std::holds_alternative<std::u16string CHostSettings::*>(row.field) ||
                          std::holds_alternative<const char16_t* CHostSettings::*>(row.field);
        check(row.key, text);
    }
    for (const char* key : {"fuzzy.flags", "fuzzy.percent", "fuzzy.maxEditDist"})
        check(key, false);
    // The range arrays: an empty array is of both kinds.
    for (const char* key : {"fuzzy.range.min", "fuzzy.range.max", "fuzzy.range.flags"})
        if (present(key) && !store.IntArrays().count(key))
            wrong.push_back(key);
    for (const char* key : {"fuzzy.range.props", "fuzzy.range.find", "fuzzy.range.treatAs"})
        if (present(key) && !store.StringArrays().count(key))
            wrong.push_back(key);
    std::sort(wrong.begin(), wrong.end());
    return wrong;
}

// Copies the record into the globals, limiting values on the way. The record itself is not
// changed, so it may differ from what is in force.
void ApplyHostSettings(const CHostSettings& settings)
{
    // -5 becomes 0 and 20000000 becomes 10000000.
    g_nLinesSearch = std::clamp(settings.m_nLinesSearch, 0, MaxLinesSearch);
    // Has a lower bound only: 0 becomes 2, and large widths pass through.
    g_nMaxSepWidth = std::max(settings.m_nMaxSepWidth, MinSepWidth);
    // Clamped while still unsigned, so 4294967295 becomes 67108864 and then fits `int`; casting
    // first would turn it negative.
    g_nDetectUTF8Size =
        static_cast<int>(std::clamp(settings.m_nDetectUTF8Size, MinDetectUTF8Size, MaxDetectUTF8Size));
    SetCharsToEscape(settings.m_sMDCharsToEscape);
    g_nDisableCalcColor = std::clamp(settings.m_nDisableCalcColor, MinDisableCalcColor, MaxDisableCalcColor);
    g_bAssumeFixedWidthFont = settings.m_bAssumeFixedWidthFont;
    SetBasicNumberLocale(settings.m_sNumberLocale, settings.m_bNumberDigitGrouping);
    // The system answers the processor count from a file; it does not change while we run.
    static const int hardwareThreads = HardwareThreadCount();
    // Computed again on each call, so a changed thread setting takes effect although the processor
    // count is asked for once.
    g_nMaxThread = ThreadCountFor(settings.m_nMaxThreads, hardwareThreads);
    SetAmbiguousWide(settings.m_bTreatAmbiguousFull);
}

}  // namespace ov
