/*
 * Looks up settings by name in two constant tables, one that reaches the fields of a host settings
 * object and one that holds numeric defaults. Rows of the first carry a getter and a setter made
 * for their field, so a caller can move a value as int64_t without knowing the field's type; this
 * table is scanned from the start. The second is sorted and searched by halving, mostly on a
 * parallel array of eight-byte name prefixes built at compile time. Names match without regard to
 * ASCII case, and CompareRegNames, CompareRowName and FoldedPrefix have to agree on one order, or
 * the halving search misses rows.
 */
#include "core/settings/reg_settings.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <iterator>

namespace ov {
namespace {

// The field is a template argument, so each instantiation is an ordinary function with its own
// address. That lets a table row hold it as a plain pointer, with no object to carry the choice of
// field.
template <bool CHostSettings::*Field>
int64_t GetFlag(const CHostSettings& settings)
{
    return settings.*Field ? 1 : 0;
}
// Any non-zero value sets the flag, so a written 2 or -1 reads back as 1.
template <bool CHostSettings::*Field>
void SetFlag(CHostSettings& settings, int64_t value)
{
    settings.*Field = value != 0;
}

// The byte is unsigned, so the result lies between 0 and 255.
template <uint8_t CHostSettings::*Field>
int64_t GetByte(const CHostSettings& settings)
{
    return settings.*Field;
}
// Keeps the low eight bits and does no range check: 257 is stored as 1 and -1 as 255.
template <uint8_t CHostSettings::*Field>
void SetByte(CHostSettings& settings, int64_t value)
{
    settings.*Field = static_cast<uint8_t>(value);
}

// Widens without a sign: a field with all bits set reads as 4294967295, where GetI32 would give
// -1.
template <unsigned CHostSettings::*Field>
int64_t GetU32(const CHostSettings& settings)
{
    return settings.*Field;
}
// Takes the value modulo 2^32, so -1 and 4294967295 both store 0xFFFFFFFF.
template <unsigned CHostSettings::*Field>
void SetU32(CHostSettings& settings, int64_t value)
{
    settings.*Field = static_cast<uint32_t>(value);
}

// Widens with the sign, so a negative field stays negative in the int64_t.
template <int CHostSettings::*Field>
int64_t GetI32(const CHostSettings& settings)
{
    return settings.*Field;
}
template <int CHostSettings::*Field>
void SetI32(CHostSettings& settings, int64_t value)
{
    // Going through uint32_t lets a negative number arrive in either form: -1 and 4294967295 both
    // become 0xFFFFFFFF first and then the int -1.
    settings.*Field = static_cast<int>(static_cast<uint32_t>(value));
}

// Takes getter and setter from one template argument, so the two cannot refer to different fields.
// The type in the parameter list also guards the choice of builder: passing an int member here
// does not compile. The same holds for the three builders below, each for its own field type.
template <bool CHostSettings::*Field>
constexpr CHostRegSetting Flag(const char* name, const char* key)
{
    return {name, key, &GetFlag<Field>, &SetFlag<Field>};
}
template <uint8_t CHostSettings::*Field>
constexpr CHostRegSetting Byte(const char* name, const char* key)
{
    return {name, key, &GetByte<Field>, &SetByte<Field>};
}
template <unsigned CHostSettings::*Field>
constexpr CHostRegSetting U32(const char* name, const char* key)
{
    return {name, key, &GetU32<Field>, &SetU32<Field>};
}
template <int CHostSettings::*Field>
constexpr CHostRegSetting I32(const char* name, const char* key)
{
    return {name, key, &GetI32<Field>, &SetI32<Field>};
}

// Bit 0 the visible flag, bit 1 the auto flag.
int64_t GetAdjustColumn(const CHostSettings& settings)
{
    // Both flags set give 3, and the auto flag alone gives 2.
    return (settings.m_bAdjustColumnVisible ? 1 : 0) | (settings.m_bAdjustColumnAuto ? 2 : 0);
}
// Assigns both fields on every call, so writing 1 also clears the auto flag. Bits above the lowest
// two are dropped: 6 acts as 2, and 7 reads back as 3.
void SetAdjustColumn(CHostSettings& settings, int64_t value)
{
    settings.m_bAdjustColumnVisible = (value & 1) != 0;
    settings.m_bAdjustColumnAuto = (value & 2) != 0;
}

using S = CHostSettings;

// Each row joins a name and a key to the accessors of its field. The three need not be spelled
// alike: "SortMemoryPercent" goes with "host.memoryThreshold" and m_nMemoryThreshold, so neither
// text can be derived from the other. The first row is written out by hand because its accessors
// cover two fields, which the builders cannot express. FindHostSettingByRegName returns the first
// match, so a repeated name would hide the later row.
const CHostRegSetting HostRegSettings[] = {
    {"AdjustColumnVisible", "host.adjustColumnVisible", &GetAdjustColumn, &SetAdjustColumn},
    Flag<&S::m_bAssumeFixedWidthFont>("AssumeFixedWidth", "host.assumeFixedWidth"),
    Flag<&S::m_bAutoMarkdownView>("AutoMarkdownView", "host.autoMarkdownView"),
    U32<&S::m_nAutoMarkerFlags>("AutoMarkerFlags", "host.autoMarkerFlags"),
    Flag<&S::m_bCsvKeepNumOfColSame>("CsvKeepNumOfColSame", "host.csvKeepNumOfColSame"),
    Flag<&S::m_bCsvTabCreateCell>("CsvTabCreateCell", "host.csvTabCreateCell"),
    I32<&S::m_nDefSepWidth>("DefSepWidth", "host.defSepWidth"),
    U32<&S::m_nDetectUTF8Size>("DetectUTF8Size", "host.detectUTF8Size"),
    I32<&S::m_nDisableCalcColor>("DisableCalcColor", "host.disableCalcColor"),
    Flag<&S::m_bDiscardLengthyUndo>("DiscardLengthyUndo", "host.discardLengthyUndo"),
    Flag<&S::m_bEnableAutoFill>("EnableAutoFill", "host.enableAutoFill"),
    Flag<&S::m_bEnableAutoRepeat>("EnableAutoRepeat", "host.enableAutoRepeat"),
    Flag<&S::m_bEnableMultiSel>("EnableMultiSel", "host.enableMultiSel"),
    I32<&S::m_nExtractFreqCsv>("ExtractFreqCsv", "host.extractFreqCsv"),
    I32<&S::m_nExtractFreqLines>("ExtractFreqLines", "host.extractFreqLines"),
    Flag<&S::m_bFilterLimit>("FilterLimit", "host.filterLimit"),
    Byte<&S::m_byteHeaderType>("HeaderType", "host.headerType"),
    Flag<&S::m_bIgnoreLastCharSJ>("IgnoreLastCharSJ", "host.ignoreLastCharSJ"),
    Flag<&S::m_bKeepCaretXPos>("KeepCaretXPos", "host.keepCaretXPos"),
    I32<&S::m_nLinesSearch>("LinesSearch", "host.linesSearch"),
    I32<&S::m_nMaxSepWidth>("MaxSepWidth", "host.maxSepWidth"),
    I32<&S::m_nMaxThreads>("MaxThreads", "host.maxThreads"),
    U32<&S::m_nMaxUndoSize>("MaxUndoSize", "host.maxUndoSize"),
    Flag<&S::m_bMultiselKeepSel>("MultiselKeepSel", "host.multiselKeepSel"),
    Flag<&S::m_bNoEditHeadings>("NoEditHeadings", "host.noEditHeadings"),
    Flag<&S::m_bOpenUsasciiSystem>("OpenUsasciiSystem", "host.openUsasciiSystem"),
    Flag<&S::m_bOverwrite>("Overwrite", "host.overwrite"),
    Flag<&S::m_bPromptFilterLimit>("PromptFilterLimit", "host.promptFilterLimit"),
    Flag<&S::m_bPromptOddSizeUtf16>("PromptOddSizeUTF16", "host.promptOddSizeUtf16"),
    Byte<&S::m_nRegexEngine>("RegexEngine", "host.regexEngine"),
    Flag<&S::m_bShowHeader>("ShowHeader", "host.showHeader"),
    U32<&S::m_nMemoryThreshold>("SortMemoryPercent", "host.memoryThreshold"),
    Flag<&S::m_bTagRegexp>("TagRegexp", "host.tagRegexp"),
    Flag<&S::m_bTreatAmbiguousFull>("TreatAmbiguousFull", "host.treatAmbiguousFull"),
    Flag<&S::m_bUseDirectWrite>("UseDirectWrite", "host.useDirectWrite"),
};
// A row added or removed without changing HostRegSettingCount stops the build here, which keeps
// the declared count and the table in step.
static_assert(std::size(HostRegSettings) == HostRegSettingCount);

// Folds A to Z only and ignores the locale, so the order of names is the same on every machine.
// Bytes from 0x80 up pass unchanged. The parameter is unsigned because plain char may be signed,
// which would sort those bytes below the letters.
constexpr unsigned char FoldAsciiLetter(unsigned char c)
{
    // 'A' is 65 and 'a' - 'A' is 32, giving 97. Folding down rather than up also fixes where other
    // characters fall: '_' (95) sorts before every letter, but would sort after them if letters
    // were folded to upper case.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// CompareRegNames for a NUL-terminated table name, without measuring it first.
int CompareRowName(const char* row, std::string_view key)
{
    for (size_t i = 0; i < key.size(); ++i) {
        // Testing for the terminator first keeps the loop from reading beyond a row that is
        // shorter than the key. It also settles a key with a NUL byte inside: the row "Beep"
        // against "Beep" followed by a NUL ends here with -1, the answer CompareRegNames gives for
        // the shorter name.
        if (row[i] == '\0')
            return -1;  // the row's name is a prefix of the key
        const unsigned char r = FoldAsciiLetter(static_cast<unsigned char>(row[i]));
        const unsigned char k = FoldAsciiLetter(static_cast<unsigned char>(key[i]));
        // The first differing byte decides, whatever the lengths: "AOSetDefMacroEntry" comes
        // before "ApplyToAll" because 'o' is less than 'p'.
        if (r != k)
            return r < k ? -1 : 1;
    }
    // The whole key has matched, and none of the row's bytes so far was the terminator, so this
    // index is at most the terminator's own. A row that goes on is the greater one: the row
    // "BeepLevel" against the key "Beep" gives 1. An empty key reaches this line at once and
    // compares as less than any row with a name.
    return row[key.size()] == '\0' ? 0 : 1;
}

}  // namespace

// Hands out the table itself, not a copy: the pointer stays valid for the whole run and the caller
// must not free it. The count is the number of rows; no end marker follows the last one.
const CHostRegSetting* GetHostRegSettings(size_t& count)
{
    count = std::size(HostRegSettings);
    return HostRegSettings;
}

// Compares each row in turn, so it does not depend on the order of the table. ASCII case is
// ignored: "overwrite" finds the "Overwrite" row. Only the name is matched, so a key such as
// "host.overwrite" finds nothing. Answers null when no row matches, and otherwise a pointer into
// the constant table.
const CHostRegSetting* FindHostSettingByRegName(std::string_view name)
{
    for (const CHostRegSetting& row : HostRegSettings) {
        if (CompareRegNames(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

// Gives the order in which the table of defaults must be sorted and answers exactly -1, 0 or 1.
// Zero means equal apart from ASCII case, not identical bytes. A change to this order calls for
// sorting the table again and for the same change in CompareRowName and FoldedPrefix.
int CompareRegNames(std::string_view a, std::string_view b)
{
    // Only the shared length is compared byte by byte. With an empty name it is 0, and the lengths
    // alone decide.
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const unsigned char ca = FoldAsciiLetter(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldAsciiLetter(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // Reached only when one name is a prefix of the other or both are equal, so the shorter sorts
    // first: "Beep" comes before "BeepLevel".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Sorted by CompareRegNames; the tests check the order and that no name repeats.
constexpr CRegEntryDefault g_aRegEntryDefaults[RegEntryDefaultCount] = {
    {"ActivateOnDrop", 0, 1, 0},
    {"ActiveTabColor", 16744448, 0xFFFFFFFF, 0},
    {"AddMymacros", 1, 1, 0},
    {"AddOccurrenceFlags", 66, 0xFFFFFFFF, 0},
    {"AddRecentDocs", 1, 1, 0},
    {"AdjustAIWidth", 2, 3, 0},
    {"AdjustColumnVisible", 3, 3, 0},
    {"AdjustFavWidth", 2, 3, 0},
    {"AdjustTabWidth", 2, 3, 0},
    {"AdvancedFilterFont", 0, 1, 0},
    {"AIAssistProvider", -1, 0xFFFFFFFF, 0},
    {"AIAssistShowStatus", 0, 1, 0},
    {"AIButtonWidth", 160, 0xFFFFFFFF, 0},
    {"AIResponseMarkdown", 1, 1, 0},
    {"AIWidthMode", 0, 3, 0},
    {"AlignNumbersRight", 0, 1, 0},
    {"AlwaysTop", 0, 1, 0},
    {"AlwaysUTF8Batch", 0, 1, 0},
    {"AlwaysUTF8Hilite", 0, 1, 0},
    {"AlwaysUTF8Macro", 0, 1, 0},
    {"AntialiasingMode", 0, 3, 0},
    {"AOFlags", 2048, 0xFFFFFFFF, 0},
    {"AOInsertNL", 0, 1, 0},
    {"AORunMacro", 0, 1, 0},
    {"AOSetDefMacroEntry", 0, 1, 0},
    {"ApplyToAll", 0, 1, 0},
    {"AppTheme", 0, 3, 0},
    {"AskMacroLang", 1, 1, 0},
    {"AskRateCount", 0, 127, 2},
    {"AssumeFixedWidth", 0, 1, 0},
    {"AsyncFileSize", 10, 0xFFFFFFFF, 0},
    {"AttrDontDeleteBookmarked", 0, 1, 0},
    {"AttrPurgeDays", 30, 0xFFFFFFFF, 0},
    {"AttrPurgeDaysB", 30, 0xFFFFFFFF, 0},
    {"AutoCopy", 0, 1, 0},
    {"AutoCsvCell", 1, 1, 0},
    {"AutodetectDWSettings", 1, 1, 0},
    {"AutoDisableMarkers", 1, 1, 0},
    {"AutoFindHighlight", 0, 1, 0},
    {"AutoLargeFileBar", 0, 1, 0},
    {"AutoMarkdownBar", 1, 1, 0},
    {"AutoMarkdownView", 1, 1, 0},
    {"AutoMarkerFlags", 0, 31, 0},
    {"AutoSelectMacro", 0, 1, 0},
    {"AutoShowFavBar", 1, 1, 0},
    {"AutoShowMarkersBar", 1, 1, 0},
    {"AutoSort", 0, 1, 0},
    {"AutoWorkspace", 1, 7, 0},
    {"AvoidPrinterAccess", 1, 1, 0},
    {"AvoidSlowFindMarker", 1, 1, 0},
    {"AWSCrashed", 1, 1, 0},
    {"AWSPeriodic", 0, 1, 0},
    {"AWSTime", 10, 0xFFFFFFFF, 0},
    {"BackslashJapanese", 0, 1, 0},
    {"BackslashKorean", 0, 1, 0},
    {"BarBackColor", 0, 0xFFFFFFFF, 0},
    {"BarTextColor", 0, 0xFFFFFFFF, 0},
    {"BatchFindMarker", 0, 1, 0},
    {"BatchGrepOpen", 0, 1, 0},
    {"BatchListFont", 0, 1, 0},
    {"BatchOpen", 0, 1, 0},
    {"BatchShowTitle", 0, 1, 0},
    {"Beep", 1, 1, 0},
    {"BeepLevel", 2, 3, 0},
    {"BondNewGroup", 1, 1, 0},
    {"BookmarkBarPos", 3, 3, 0},
    {"CaretColor", 16776960, 0xFFFFFFFF, 0},
    {"CaretColorOvr", 16776960, 0xFFFFFFFF, 0},
    {"CaretHeight", 0, 15, 0},
    {"CaretHeightOvr", 0, 15, 0},
    {"CaretWidth", 11, 15, 0},
    {"CaretWidthOvr", 0, 15, 0},
    {"CellBarAutoHeight", 0, 1, 0},
    {"CellBarFocus", 0, 1, 0},
    {"ChangeFindFont", 1, 3, 0},
    {"CharsCategory", 0, 0xFFFFFFFF, 0},
    {"CharsPerLine", 1000, 0xFFFFFFFF, 0},
    {"CheckFileActiveOnly", 1, 1, 0},
    {"ClearHistoryExit", 0, 1, 0},
    {"ClearHistoryExitFlags", 127, 0xFFFFFFFF, 0},
    {"ClearHistoryFlags", 127, 0xFFFFFFFF, 0},
    {"CleartypeLevel", 1000, 0xFFFFFFFF, 0},
    {"ClipHist", 0, 1, 0},
    {"ClipListFont", 1, 1, 0},
    {"CloseAllCombined", 1, 1, 0},
    {"CnvtAction", 0, 1, 0},
    {"CnvtAlphaNum", 1, 1, 0},
    {"CnvtKanaMark", 1, 1, 0},
    {"CnvtKata", 1, 1, 0},
    {"CnvtMark", 1, 1, 0},
    {"CnvtSpace", 1, 1, 0},
    {"ColorToolbar", 1, 1, 0},
    {"CombineColFlags", 2, 0xFFFFFFFF, 0},
    {"CombineLinesFlags", 0, 0xFFFFFFFF, 0},
    {"CombineOptions", 0, 7, 0},
    {"ComboZoom", 100000, 0xFFFFFFFF, 0},
    {"CompareOptions", 50405120, 0xFFFFFFFF, 0},
    {"ContextMenuModern", 1, 1, 0},
    {"Contrast", 500, 0xFFFFFFFF, 0},
    {"CountMarkerMatches", 0, 1, 0},
    {"CsvAllSingleWidth", 0, 1, 0},
    {"CsvConverterFlags", 8, 15, 0},
    {"CsvConverterPos", 2, 3, 0},
    {"CsvDblclkCreateCell", 1, 1, 0},
    {"CsvDblclkHeaderCreate", 1, 1, 0},
    {"CsvDiscardUndo", 0, 1, 0},
    {"CsvKeepNumOfColSame", 0, 1, 0},
    {"CsvNewMode", 0, 15, 0},
    {"CsvTabCreateCell", 1, 1, 0},
    {"CurrDirGrep", 1, 7, 0},
    {"CustomMarkBits", 0, 0xFFFFFFFF, 0},
    {"CustViewOvr", 0, 1, 0},
    {"DblclkSelectCell", 0, 1, 0},
    {"DefMacroLang", 0, 1, 0},
    {"DefMarkerColor", 15, 15, 0},
    {"DefSepWidth", 10, 0xFFFFFFFF, 0},
    {"Delay-UserMenu1", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu2", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu3", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu4", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu5", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu6", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu7", 1000, 0xFFFFFFFF, 0},
    {"Delay-UserMenu8", 1000, 0xFFFFFFFF, 0},
    {"DelayCaretMoved", 1000, 0xFFFFFFFF, 0},
    {"DelayChange", 1000, 0xFFFFFFFF, 0},
    {"DelayChar", 1000, 0xFFFFFFFF, 0},
    {"DelayScroll", 1000, 0xFFFFFFFF, 0},
    {"DelaySelChanged", 1000, 0xFFFFFFFF, 0},
    {"DeleteDuplicateAdjacentOnly", 0, 1, 0},
    {"DeleteDuplicateEntireGroup", 0, 1, 0},
    {"DeleteDuplicateIgnoreCase", 0, 1, 0},
    {"DeleteDuplicateIgnoreEmptyCells", 0, 1, 0},
    {"DeleteDuplicateIgnoreEmptyLines", 0, 1, 0},
    {"DeleteDuplicateIncludeAll", 0, 1, 0},
    {"DeleteDuplicateSelOnly", 0, 1, 0},
    {"DFIExpBatch", 1, 7, 0},
    {"DFIExpCheck", 1, 3, 0},
    {"DFIExpHilite", 1, 3, 0},
    {"DFIImpBatch", 1, 3, 0},
    {"DFIImpCheck", 1, 3, 0},
    {"DFIImpHilite", 1, 3, 0},
    {"DisableShortcuts", 0, 1, 0},
    {"DiscardLengthyUndo", 0, 1, 0},
    {"DontSaveWSLines", 1, 1, 0},
    {"DontSaveWSUseTemp", 1, 1, 0},
    {"DragSelBorder", 1, 1, 0},
    {"DragSepOnlyHeadings", 1, 1, 0},
    {"DuplicateExtendSel", 1, 1, 0},
    {"EditHotKey", 0, 0xFFFFFFFF, 0},
    {"EnableAI", 0, 1, 0},
    {"EnableAutoFill", 1, 1, 0},
    {"EnableAutoRepeat", 1, 1, 0},
    {"EnableBatchSep", 1, 1, 0},
    {"EnableCsvDragDrop", 1, 1, 0},
    {"EnableMaxMatches", 0, 1, 0},
    {"EnableMultiSel", 1, 1, 0},
    {"EnableWordSelByCtrl", 1, 1, 0},
    {"EscCloseBar", 0, 1, 0},
    {"ExcludeInternetCache", 1, 1, 0},
    {"ExpandCustomBar", 0, 0, 0},
    {"ExtractFreqCsv", 0, 63, 0},
    {"ExtractFreqLines", 100, 0xFFFFFFFF, 0},
    {"ExtractFreqType", 0, 7, 0},
    {"ExtractVisibleLinesAbove", 0, 31, 0},
    {"ExtractVisibleLinesBelow", 0, 31, 0},
    {"ExtraShortcut", 0, 3, 0},
    {"FastDraw", 0, 1, 0},
    {"FastViewSaveDiff", 0, 1, 0},
    {"FastViewSaveIndex", 1, 1, 0},
    {"FastViewSize", 4096, 0xFFFFFFFF, 0},
    {"FavIcon", 1, 3, 0},
    {"FavWidth", 160, 0xFFFFFFFF, 0},
    {"FavWidthMode", 0, 3, 0},
    {"FileMappingSave", 1, 1, 0},
    {"FileTimeout", 5, 31, 0},
    {"FilterClose", 0, 1, 0},
    {"FilterExtractFlags", 0, 0xFFFFFFFF, 0},
    {"FilterIndex", 2, 0xFFFFFFFF, 0},
    {"FilterLimit", 1, 1, 0},
    {"FilterVisibleLinesAbove", 0, 31, 0},
    {"FilterVisibleLinesBelow", 0, 31, 0},
    {"FindBarEscClose", 0, 1, 0},
    {"FindBarFocusView", 1, 1, 0},
    {"FindBarReplace", 0, 1, 0},
    {"FindBInit", 3, 7, 0},
    {"FindBInitSave", 1, 1, 0},
    {"FindInit", 3, 7, 0},
    {"FindInitSave", 1, 1, 0},
    {"FindMultiline", 0, 1, 0},
    {"FocusBar", 0, 1, 0},
    {"FSMon", 1, 1, 0},
    {"FunctionBar", 0, 1, 0},
    {"Gamma", 1700, 0xFFFFFFFF, 0},
    {"GetWinClipHist", 0, 1, 0},
    {"GoCloseBar", 0, 1, 0},
    {"GrepFileInit", 1, 7, 0},
    {"GrepFileInitSave", 1, 1, 0},
    {"GrepFileRegex", 0, 1, 0},
    {"GrepFlag", 33280, 0xFFFFFFFF, 0},
    {"GrepMultiline", 0, 1, 0},
    {"GrepPathInitSave", 1, 1, 0},
    {"HangulJamo", 0, 1, 0},
    {"HeaderType", 0, 3, 0},
    {"HexBytesPerLine", 4096, 0xFFFFFFFF, 0},
    {"HexFormat", 1, 7, 0},
    {"HighlightActiveTab", 1, 1, 0},
    {"HighlightRF", 1, 1, 0},
    {"HTMLReadOnly", 1, 1, 0},
    {"HyperlinksOmitExt", 0, 1, 0},
    {"IgnoreLastCharSJ", 0, 1, 0},
    {"InfoUndoHistory", 0, 1, 0},
    {"InsertSpecialBarPos", 2, 3, 0},
    {"InsertSpecialCode", 0, 0xFFFFFFFF, 0},
    {"InsertSpecialRecent", 0, 1, 0},
    {"InspectSelOnlyDD", 0, 1, 0},
    {"JoinCsvFlags", 192, 0xFFFFFFFF, 0},
    {"JumpInvalidChar", 1, 1, 0},
    {"JumpSetFilePos", 0, 1, 0},
    {"KeepCaretXPos", 0, 1, 0},
    {"KeymapAllConfig", 0, 1, 0},
    {"KeymapModeless", 0, 1, 0},
    {"KeymapType", 0, 3, 0},
    {"LargeFileBarPos", 2, 3, 0},
    {"LargeFileBarUnit", 0, 3, 0},
    {"LargeToolbar", 0, 1, 0},
    {"LineNumGroupingDec", 0, 15, 0},
    {"LineNumGroupingHex", 0, 7, 0},
    {"LineNumGroupingSpaceDec", 5, 15, 0},
    {"LineNumGroupingSpaceHex", 5, 15, 0},
    {"LinesSearch", 0, 0xFFFFFFFF, 0},
    {"LocaleDependentCasing", 0, 1, 0},
    {"LockToolbar", 0, 1, 0},
    {"MacroRepeat", 1, 0xFFFFFFFF, 0},
    {"MaxFindHistory", 32, 127, 0},
    {"MaxMatches", 10000, 0xFFFFFFFF, 0},
    {"MaxRecentFile", 16, 127, 0},
    {"MaxRecentFont", 16, 127, 0},
    {"MaxSepWidth", 2147483647, 0xFFFFFFFF, 0},
    {"MClickPaste", 0, 1, 0},
    {"MCPEnabled", 0, 1, 2},
    {"MDEscapeChars", 1, 1, 0},
    {"ModifiedMarkLeft", 0, 1, 0},
    {"MorePopupCount", 8, 127, 0},
    {"MouseToggleBookmark", 1, 1, 0},
    {"MoveColCopy", 0, 1, 0},
    {"MultipleProcesses", 0, 1, 0},
    {"MultiselCopyNL", 1, 1, 0},
    {"MultiselKeepSel", 0, 1, 0},
    {"MultiSortEntireGroup", 0, 1, 0},
    {"MultiSortSelOnly", 0, 1, 0},
    {"NLEOF", 0, 1, 0},
    {"NoCloseLast", 1, 1, 0},
    {"NoEditHeadings", 0, 1, 0},
    {"NoPromptExitApp", 1, 1, 0},
    {"NoSaveWorkspace", 0, 1, 0},
    {"NotificationBarPos", 2, 3, 0},
    {"NtfBalloonTip", 1, 1, 0},
    {"NumFlags", 0, 15, 0},
    {"NumType", 1, 7, 0},
    {"OpenIn", 1, 3, 0},
    {"OpenUsasciiSystem", 1, 1, 0},
    {"OpenWebType", 2, 3, 0},
    {"OutlineBarConfig", 0, 1, 0},
    {"OutlineBarGuide", 0, 1, 0},
    {"OutlineBarPos", 2, 3, 0},
    {"OutlineSync", 0, 1, 0},
    {"OutputBarPos", 3, 3, 0},
    {"OutputShortcuts", 1, 1, 0},
    {"OutputWrap", 1, 1, 0},
    {"Overwrite", 0, 1, 0},
    {"PromptBackupFailed", 1, 1, 0},
    {"PromptCsvSyntax", 1, 1, 0},
    {"PromptFastViewSave", 1, 1, 0},
    {"PromptFilterLimit", 1, 1, 0},
    {"PromptGrepFolder", 1, 1, 0},
    {"PromptHotKeyFailed", 1, 1, 0},
    {"PromptNetworkNew", 1, 1, 0},
    {"PromptNewFile", 1, 1, 0},
    {"PromptNoClipboard", 1, 1, 0},
    {"PromptNoUndo", 1, 1, 0},
    {"PromptOddSizeUTF16", 1, 1, 0},
    {"PromptOpenFilter", 1, 1, 0},
    {"PromptPortionOpened", 1, 1, 0},
    {"PromptRemoveMarker", 1, 1, 0},
    {"PromptSearchedEnd", 1, 1, 0},
    {"PromptSeparateCRLF", 1, 1, 0},
    {"PromptSetWorkspace", 1, 1, 0},
    {"PromptTerminateJob", 1, 1, 0},
    {"QuickStart", 0, 1, 0},
    {"ReadOnlyIcon", 1, 1, 0},
    {"RecentClipHist", 1, 1, 0},
    {"RegexEngine", 0, 3, 0},
    {"RenderingMode", 0, 7, 0},
    {"RepeatCount", 10, 0xFFFFFFFF, 0},
    {"RepeatedOnly", 1, 1, 0},
    {"RestoreCWS", 2, 3, 0},
    {"RestoreWindowSize", 0, 3, 0},
    {"RetryOpen", 1, 0, 0},
    {"RetrySave", 0, 7, 0},
    {"RightDoubleQuotation", 1, 1, 0},
    {"RightSingleQuotation", 1, 1, 0},
    {"RunAsync", 0, 1, 0},
    {"SaveAlwaysTop", 0, 1, 0},
    {"SaveOpenDir", 0, 1, 0},
    {"SaveOverwrite", 0, 1, 0},
    {"SDRWNameVisible", 0, 1, 0},
    {"SetCaretFocused", 1, 1, 0},
    {"ShowBarTitle", 1, 1, 0},
    {"ShowBookmarks", 0, 1, 0},
    {"ShowCellBarCsv", 1, 1, 0},
    {"ShowClipHist", 1, 1, 0},
    {"ShowCsvConverter", 0, 1, 0},
    {"ShowDetect", 1, 3, 0},
    {"ShowDetectGrep", 0, 3, 0},
    {"ShowHeader", 1, 1, 0},
    {"ShowInsertSpecial", 0, 1, 0},
    {"ShowOutlineBar", 0, 1, 0},
    {"ShowOutlineGuide", 0, 1, 0},
    {"ShowStartDlg", 1, 1, 0},
    {"ShowStatusBar", 1, 1, 0},
    {"ShowTime", 1, 1, 0},
    {"ShowUndoHistory", 0, 1, 0},
    {"ShowZozaDE", 0, 1, 0},
    {"SkipFuzzyOptions", 0, 1, 0},
    {"SkipNumRange", 0, 1, 0},
    {"SortColFlags", -2080374784, 0xFFFFFFFF, 0},
    {"SortColumnsCurrLine", 0, 1, 0},
    {"SortDescending", 0, 1, 0},
    {"SortOptions", 553649152, 0xFFFFFFFF, 0},
    {"SortSelAutoDetect", 1, 1, 0},
    {"SortSelFlags", -2080374784, 0xFFFFFFFF, 0},
    {"SplitColFlags", -2147483648, 0xFFFFFFFF, 0},
    {"SplitColInto", 0, 3, 0},
    {"SplitColLimit", 1, 0xFFFFFFFF, 0},
    {"SplitEnableLimit", 0, 1, 0},
    {"SplitLines", 10000, 0xFFFFFFFF, 0},
    {"SplitOptions", 1, 0xFFFFFFFF, 0},
    {"StartDlgAddBtn", 0, 1, 0},
    {"StartDlgDate", 0, 1, 0},
    {"StartDlgLargeIcon", 0, 1, 0},
    {"StartDlgNewOption", 1, 1, 0},
    {"StartDlgOnlyAvailable", 0, 1, 0},
    {"StartDlgShowLang", 1, 1, 0},
    {"StartDlgSize", 0, 1, 0},
    {"StartDlgSnap", 0, 1, 0},
    {"StartDlgType", 0, 1, 0},
    {"StartDlgUpdateChecker", 1, 1, 0},
    {"StartDownKey", 1, 1, 0},
    {"StartOldVer", 264, 0xFFFFFFFF, 0},
    {"StatusShowBits", 2624119, 0xFFFFFFFF, 0},
    {"StopSearchFail", 0, 1, 0},
    {"StripCurPath", 1, 1, 0},
    {"SwitchLastWindow", 1, 1, 0},
    {"SymbolSort", 1, 3, 0},
    {"SyncFindHistory", 1, 1, 0},
    {"SyncFindReplace", 1, 1, 0},
    {"SyncHSS", 0, 1, 0},
    {"SyncOptions", 50404096, 0xFFFFFFFF, 0},
    {"SyncVSS", 0, 1, 0},
    {"SyncWrap", 1, 1, 0},
    {"SystemLang", 1, 1, 0},
    {"TabCloseBtn", 2, 3, 0},
    {"TabDblClkCmd", 4391, 0xFFFFFFFF, 0},
    {"TabDblClkOutCmd", 4096, 0xFFFFFFFF, 0},
    {"TabIcon", 1, 3, 0},
    {"TabInsertPos", 1, 3, 0},
    {"TabMClickCmd", 23246, 0xFFFFFFFF, 0},
    {"TabMClickOutCmd", 23246, 0xFFFFFFFF, 0},
    {"TabSort", 0, 3, 0},
    {"TabStyle", 0, 1, 0},
    {"TabWheel", 1, 1, 0},
    {"TabWheelRightClick", 1, 1, 0},
    {"TabWhenClosed", 0, 3, 0},
    {"TabWidth", 160, 0xFFFFFFFF, 0},
    {"TabWidthMode", 0, 3, 0},
    {"TagRegexp", 0, 1, 0},
    {"TempFileLock", 1, 1, 0},
    {"TempFileRead", 1, 1, 0},
    {"TempFileSize", 300, 0xFFFFFFFF, 0},
    {"TempFileWrite", 0, 1, 0},
    {"TextDragDrop", 1, 1, 0},
    {"ToolbarIconStyle", 1, 1, 0},
    {"ToolbarText", 0, 1, 0},
    {"ToolsReset", 0, 1, 0},
    {"TrayHotKey", 0, 0xFFFFFFFF, 0},
    {"TrayIconAppLaunch", 0, 1, 0},
    {"TrayLClick", 1, 0xFFFFFFFF, 0},
    {"TrayLDblClk", 4096, 0xFFFFFFFF, 0},
    {"TrayMClick", 4462, 0xFFFFFFFF, 0},
    {"TrayRClick", 2, 0xFFFFFFFF, 0},
    {"TripleClickSelect", 1, 1, 0},
    {"UndoCharByChar", 0, 1, 0},
    {"UndoHistoryBarPos", 2, 3, 0},
    {"UnpivotFooter", 0, 7, 0},
    {"UseAttrTypes", 0, 3, 0},
    {"UseColorFonts", 1, 1, 0},
    {"UseDirectWrite", 1, 1, 0},
    {"UseEditorconfig", 1, 1, 0},
    {"UseFileBased", 1, 1, 0},
    {"UseSysColorBar", 1, 1, 0},
    {"UseSysColorCaret", 1, 1, 0},
    {"UseSysColorCaretOvr", 1, 1, 0},
    {"UseSystemDate", 1, 1, 0},
    {"UseSystemTime", 1, 1, 0},
    {"UseUchardet", 1, 1, 0},
    {"UseV8", 0, 1, 0},
    {"ValidatorAutoMaxLines", 10000, 0xFFFFFFFF, 0},
    {"ValidatorAutoRefresh", 1, 1, 0},
    {"ValidatorLineLen", 100000, 0xFFFFFFFF, 0},
    {"ValidatorMaxLines", 100000, 0xFFFFFFFF, 0},
    {"ValidatorMode", 0, 15, 0},
    {"ValidatorPos", 3, 3, 0},
    {"ValidatorShowComments", 1, 1, 0},
    {"VerifyOpen", 0, 1, 0},
    {"VerifyResultFailureOnly", 0, 1, 0},
    {"VeryDark", 0, 1, 0},
    {"WebBarHelp", 0, 1, 0},
    {"WebBarPos", 2, 3, 0},
    {"WheelFont", 1, 1, 0},
    {"WinCombine", 1, 1, 0},
    {"WordLeftType", 0, 1, 0},
    {"WordRightType", 0, 1, 0},
    {"WSMaxLines", 10000000, 0xFFFFFFFF, 0},
    {"XmlResolveExternals", 0, 1, 0},
    {"XmlValidate", 0, 1, 0},
    {"ZozaDEBarPos", 0, 3, 0},
    {"ZozaDEMaxTokens", 4096, 0xFFFFFFFF, 0},
    {"ZozaDETemperature", 500, 0xFFFFFFFF, 0},
};

namespace {

// The first eight folded bytes of a name, the first byte highest, padded with
// zeros: ordering these agrees with CompareRegNames wherever they differ.
constexpr uint64_t FoldedPrefix(std::string_view name)
{
    // "Beep" becomes 0x6265657000000000 and "BeepLevel" becomes 0x626565706C657665, cut after
    // "BeepLeve". Compared as integers the first is smaller, just as the shorter name sorts first
    // in CompareRegNames.
    uint64_t prefix = 0;
    // Always makes eight shifts, however short the name is, so that the first byte ends up
    // highest. With one shift per character "Beep" would stay at 0x62656570 and sort below every
    // longer name, whatever its first letter.
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < name.size() ? FoldAsciiLetter(static_cast<unsigned char>(name[i])) : 0);
    return prefix;
}

// The array is wrapped in a struct because a function cannot return a built-in array by value, and
// MakePrefixIndex has to return the finished index.
struct CPrefixIndex {
    // Element i belongs to row i of g_aRegEntryDefaults; the search uses one index for both.
    uint64_t prefixes[RegEntryDefaultCount];
};

// Its result initialises a constexpr object, so it runs during compilation and costs nothing at
// start-up. Because the prefixes are derived from the table, an edited, added or moved row needs
// no second change here.
constexpr CPrefixIndex MakePrefixIndex()
{
    CPrefixIndex index{};
    for (size_t i = 0; i < RegEntryDefaultCount; ++i)
        index.prefixes[i] = FoldedPrefix(g_aRegEntryDefaults[i].name);
    return index;
}

// The prefixes sit together in 3.4 KB, so most steps of a search touch no name.
constexpr CPrefixIndex PrefixIndex = MakePrefixIndex();

}  // namespace

// Finds the first row that is not less than the name, then checks whether that row is the name
// itself. ASCII case is ignored. Answers null for an unknown name, and otherwise a pointer into
// the constant table that the caller must not free. The search relies on the table being sorted by
// CompareRegNames: a row out of place can be missed without any sign of an error.
const CRegEntryDefault* FindRegEntryDefault(std::string_view name)
{
    // Computed once, so that a step of the search is usually a single integer comparison.
    const uint64_t prefix = FoldedPrefix(name);
    size_t first = 0;
    size_t count = RegEntryDefaultCount;
    // On each pass, the rows before first are known to be less than the name, and those from first
    // + count on are known not to be. half is always less than count, so the range shrinks every
    // time and the loop ends; with fewer than 512 rows that takes at most nine passes.
    while (count > 0) {  // lower bound by (prefix, then the whole name)
        const size_t half = count / 2;
        const size_t middle = first + half;
        const uint64_t other = PrefixIndex.prefixes[middle];
        // Equal prefixes do not mean equal names: "PromptNetworkNew" and "PromptNewFile" both fold
        // to "promptne". Only in such a tie is the row's full name read. Zero padding causes ties
        // as well, as "Beep" and "Beep" followed by a NUL share a prefix, and CompareRowName tells
        // them apart by length.
        const bool before =
            other < prefix || (other == prefix && CompareRowName(g_aRegEntryDefaults[middle].name, name) < 0);
        // When the middle row is less than the name, it is dropped together with the rows before
        // it. Otherwise the range now ends just before it, and it stays a candidate, because first
        // arrives there if no earlier row qualifies. With count 5, half is 2, and two rows remain
        // either way: 5 - 2 - 1 above the middle, or 2 below it.
        first = before ? middle + 1 : first;
        count = before ? count - half - 1 : half;
    }
    // The order of these tests matters. When every row is less than the name, first equals the row
    // count, and using it as an index would read past both arrays. The prefix test then refuses
    // many unknown names cheaply: "Beeper" lands on "BeepLevel", whose prefix differs. The full
    // comparison is still needed: "PromptNew" lands on "PromptNewFile" with an equal prefix, and
    // only the longer row name shows that it is no match.
    if (first == RegEntryDefaultCount || PrefixIndex.prefixes[first] != prefix
        || CompareRowName(g_aRegEntryDefaults[first].name, name) != 0)
        return nullptr;
    return &g_aRegEntryDefaults[first];
}

}  // namespace ov
