/*
 * Checks two tables keyed by registry names: the sorted option defaults with their masks, and the
 * host rows whose set and get reach into CHostSettings. The defaults are tested for order first,
 * because lookup by name goes with the ordering of CompareRegNames, then for lookups, sample
 * values and group sizes. The host rows are tested by setting a value and reading it back, alone
 * and against all the other rows. One test joins the tables by looking up the host names among the
 * defaults. Row counts are fixed here, so adding or removing a row means updating them, and for a
 * host row KindCases too.
 */
#include "core/settings/reg_settings.h"

#include "core/runtime/host/host_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so each char goes through
    // unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// ---- The defaults table ----

TEST(RegEntryDefaultsTest, NamesAreStrictlyAscendingWithoutRepeats)
{
    ASSERT_EQ(std::size(ov::g_aRegEntryDefaults), 429u);
    // Strictly below zero also rules out two names that differ only in letter case, which a lookup
    // ignoring case could not tell apart.
    for (size_t i = 1; i < std::size(ov::g_aRegEntryDefaults); ++i) {
        const char* previous = ov::g_aRegEntryDefaults[i - 1].name;
        const char* current = ov::g_aRegEntryDefaults[i].name;
        EXPECT_LT(ov::CompareRegNames(previous, current), 0)
            << "row " << i - 1 << " \"" << previous << "\" must sort before row " << i << " \"" << current << "\"";
    }
}

TEST(RegEntryDefaultsTest, ComparisonFoldsLettersOnlyAndPutsPrefixesFirst)
{
    struct CCase {
        const char* a;
        const char* b;
        int nExpected;
    };
    const CCase cases[] = {
        {"abc", "ABC", 0},
        {"Abc", "abd", -1},
        {"Delay-UserMenu1", "DelayCaretMoved", -1},  // '-' sorts below any letter
        {"Tab", "TabWidth", -1},                      // a prefix first
        {"TabWidth", "Tab", 1},
        {"a_", "A[", 1},     // '_' (0x5F) above '[' (0x5B), also when 'A' folds
        {"[", "a", -1},      // not folded: '[' keeps its byte value
        {"Z", "_", 1},       // 'Z' folds to 'z' (0x7A), above '_' (0x5F)
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = ov::CompareRegNames(c.a, c.b);
        // Only the sign counts, so CompareRegNames may return any negative or positive number.
        EXPECT_EQ((result > 0) - (result < 0), c.nExpected);
    }
}

TEST(RegEntryDefaultsTest, OnlyAskRateCountAndMCPEnabledStayLocal)
{
    std::set<std::string> local;
    for (const ov::CRegEntryDefault& row : ov::g_aRegEntryDefaults) {
        if (row.flags != 0) {
            EXPECT_EQ(row.flags, ov::RegEntryLocalOnly) << row.name;
            local.insert(row.name);
        }
    }
    // Comparing whole sets fails both when one of the two names loses the flag and when another
    // row gains it.
    EXPECT_EQ(local, (std::set<std::string>{"AskRateCount", "MCPEnabled"}));
}

TEST(RegEntryDefaultsTest, FindsEveryRowInAnyCaseButNotAShorterName)
{
    for (const ov::CRegEntryDefault& row : ov::g_aRegEntryDefaults) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        // Addresses are compared, so the lookup must return the row in the table itself, not a
        // copy or a neighbour.
        EXPECT_EQ(ov::FindRegEntryDefault(name), &row);
        EXPECT_EQ(ov::FindRegEntryDefault(Lower(name)), &row);
        EXPECT_EQ(ov::FindRegEntryDefault(Upper(name)), &row);
        const ov::CRegEntryDefault* shorter = ov::FindRegEntryDefault(name.substr(0, name.size() - 1));
        // A shorter name may be an option of its own (AttrPurgeDays beside AttrPurgeDaysB), never this row.
        EXPECT_NE(shorter, &row);
        if (shorter) {
            // If the shortened name does find a row, it must match that name in full and not just
            // its beginning.
            EXPECT_EQ(ov::CompareRegNames(shorter->name, name.substr(0, name.size() - 1)), 0);
        }
    }
    EXPECT_EQ(ov::FindRegEntryDefault(""), nullptr);
    EXPECT_EQ(ov::FindRegEntryDefault("NoSuchOption"), nullptr);
    EXPECT_EQ(ov::FindRegEntryDefault("WSMaxLinesX"), nullptr);  // past the last row
    EXPECT_EQ(ov::FindRegEntryDefault("A"), nullptr);            // before the first row
    // The length 5 makes std::string keep the NUL; built from the literal alone it would be plain
    // "Beep".
    EXPECT_EQ(ov::FindRegEntryDefault(std::string("Beep\0", 5)), nullptr);  // a NUL is a byte of the name
    EXPECT_EQ(ov::FindRegEntryDefault("Bee"), nullptr);
    EXPECT_EQ(ov::FindRegEntryDefault("BeepLevel")->nDefault, 2);
}

TEST(RegEntryDefaultsTest, SpotDefaultsAndMasksOfEveryGroup)
{
    // With every bit valid, negative defaults such as -1 and INT32_MIN fit the mask.
    constexpr uint32_t All = 0xFFFFFFFF;
    struct CCase {
        const char* name;
        int32_t nDefault;
        uint32_t nMask;
    };
    const CCase cases[] = {
        {"ActivateOnDrop", 0, 1},  // flags, default 0: first, middle and last of the group
        {"MCPEnabled", 0, 1},
        {"XmlValidate", 0, 1},
        {"AddMymacros", 1, 1},  // flags, default 1
        {"PromptOddSizeUTF16", 1, 1},
        {"WinCombine", 1, 1},
        {"ExpandCustomBar", 0, 0},  // mask 0
        {"RetryOpen", 1, 0},
        {"AdjustColumnVisible", 3, 3},  // mask 3
        {"BookmarkBarPos", 3, 3},
        {"ZozaDEBarPos", 0, 3},
        {"WebBarPos", 2, 3},
        {"AutoWorkspace", 1, 7},  // mask 7
        {"FindBInit", 3, 7},
        {"UnpivotFooter", 0, 7},
        {"CaretWidth", 11, 15},  // mask 15
        {"DefMarkerColor", 15, 15},
        {"LineNumGroupingSpaceHex", 5, 15},
        {"FileTimeout", 5, 31},  // mask 31
        {"FilterVisibleLinesBelow", 0, 31},
        {"ExtractFreqCsv", 0, 63},  // mask 63
        {"AskRateCount", 0, 127},   // mask 127
        {"MaxFindHistory", 32, 127},
        {"MorePopupCount", 8, 127},
        {"ActiveTabColor", 16744448, All},  // all bits
        {"AIAssistProvider", -1, All},
        {"Delay-UserMenu8", 1000, All},
        {"MaxSepWidth", 2147483647, All},
        {"SortColFlags", -2080374784, All},
        {"SplitColFlags", INT32_MIN, All},
        {"StatusShowBits", 2624119, All},
        {"WSMaxLines", 10000000, All},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CRegEntryDefault* row = ov::FindRegEntryDefault(c.name);
        ASSERT_NE(row, nullptr);
        // The lookup ignores case, so this checks the exact spelling in the table.
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->nDefault, c.nDefault);
        EXPECT_EQ(row->nValidMask, c.nMask);
    }
}

TEST(RegEntryDefaultsTest, GroupSizesMatchTheListsAndDefaultsFitTheirMasks)
{
    std::map<std::pair<uint32_t, bool>, size_t> groups;  // (mask, flag defaulting to 1) -> rows
    for (const ov::CRegEntryDefault& row : ov::g_aRegEntryDefaults) {
        // The second half of the key is true only for mask 1 with default 1, which splits the
        // one-bit flags into 126 that start on and 135 that start off. For every other mask it
        // stays false, whatever the default.
        ++groups[{row.nValidMask, row.nValidMask == 1 && row.nDefault == 1}];
        // Finds default bits that the mask would drop. CaretWidth has 11 and mask 15, so 11 & ~15
        // is 0 and it fits; RetryOpen has 1 and mask 0, so 1 & ~0 leaves 1, the one accepted
        // exception. The cast lets negative defaults be tested as bit patterns.
        const bool outsideMask = (static_cast<uint32_t>(row.nDefault) & ~row.nValidMask) != 0;
        EXPECT_EQ(outsideMask, std::string(row.name) == "RetryOpen") << row.name;
    }
    const std::map<std::pair<uint32_t, bool>, size_t> expected = {
        {{1, false}, 135}, {{1, true}, 126}, {{0, false}, 2},  {{3, false}, 47},   {{7, false}, 14},
        {{15, false}, 12}, {{31, false}, 6}, {{63, false}, 1}, {{127, false}, 5}, {{0xFFFFFFFF, false}, 81},
    };
    // The ten counts add up to 429, the table size checked above, so a new row changes both.
    EXPECT_EQ(groups, expected);
}

// The registry names that have no row of defaults. The table lists the
// application's options; these six are read only through the host record.
TEST(RegEntryDefaultsTest, RegistryNamesWithoutADefaultRow)
{
    size_t count = 0;
    const ov::CHostRegSetting* rows = ov::GetHostRegSettings(count);
    std::set<std::string> missing;
    for (size_t i = 0; i < count; ++i) {
        if (!ov::FindRegEntryDefault(rows[i].name))
            missing.insert(rows[i].name);
    }
    // This works both ways: giving one of these six a default row, or adding a host row without
    // one, fails here.
    EXPECT_EQ(missing, (std::set<std::string>{"DetectUTF8Size", "DisableCalcColor", "MaxThreads", "MaxUndoSize",
                                              "SortMemoryPercent", "TreatAmbiguousFull"}));
}

// ---- The registry-name rows ----

const int64_t SetValues[] = {0, 1, 2, 255, 256, -1, (int64_t{1} << 32) + 5};

struct CKindCase {
    const char* name;
    int64_t (*expected)(int64_t value);
};

class HostRegSettingKindTest : public testing::TestWithParam<CKindCase> {};

TEST_P(HostRegSettingKindTest, SetThenGetNarrowsByKind)
{
    const ov::CHostRegSetting* row = ov::FindHostSettingByRegName(GetParam().name);
    ASSERT_NE(row, nullptr);
    // The values tell the kinds apart. 2 comes back as 1 from a flag but as 2 from a number; 256
    // gives 0 in a byte and 1 in a flag; -1 gives 255 in a byte, 4294967295 unsigned and -1
    // signed; 2^32 + 5 gives 5 in both 32-bit kinds, since the upper half is lost.
    for (const int64_t value : SetValues) {
        SCOPED_TRACE(value);
        // A new object for each value, so a set that does nothing is not hidden by the value
        // before it.
        CHostSettings settings;
        row->set(settings, value);
        EXPECT_EQ(row->get(settings), GetParam().expected(value));
    }
}

// Tests the whole 64-bit value: 256 is true although its low byte is 0.
int64_t AsFlag(int64_t value) { return value != 0; }
int64_t AsByte(int64_t value) { return value & 0xFF; }
int64_t AsU32(int64_t value) { return static_cast<uint32_t>(value); }
// Going through uint32_t first keeps the low 32 bits, which are then read as signed: 4294967295
// becomes -1.
int64_t AsI32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
// Bits above the lowest two are dropped, so 255 gives 3 and 256 gives 0.
int64_t AsTwoBits(int64_t value) { return value & 3; }

// One case per row, so a row with the wrong kind or field fails by name.
const CKindCase KindCases[] = {
    {"AdjustColumnVisible", AsTwoBits}, {"AssumeFixedWidth", AsFlag},   {"AutoMarkdownView", AsFlag},
    {"AutoMarkerFlags", AsU32},         {"CsvKeepNumOfColSame", AsFlag}, {"CsvTabCreateCell", AsFlag},
    {"DefSepWidth", AsI32},             {"DetectUTF8Size", AsU32},      {"DisableCalcColor", AsI32},
    {"DiscardLengthyUndo", AsFlag},     {"EnableAutoFill", AsFlag},     {"EnableAutoRepeat", AsFlag},
    {"EnableMultiSel", AsFlag},         {"ExtractFreqCsv", AsI32},      {"ExtractFreqLines", AsI32},
    {"FilterLimit", AsFlag},            {"HeaderType", AsByte},         {"IgnoreLastCharSJ", AsFlag},
    {"KeepCaretXPos", AsFlag},          {"LinesSearch", AsI32},         {"MaxSepWidth", AsI32},
    {"MaxThreads", AsI32},              {"MaxUndoSize", AsU32},         {"MultiselKeepSel", AsFlag},
    {"NoEditHeadings", AsFlag},         {"OpenUsasciiSystem", AsFlag},  {"Overwrite", AsFlag},
    {"PromptFilterLimit", AsFlag},      {"PromptOddSizeUTF16", AsFlag}, {"RegexEngine", AsByte},
    {"ShowHeader", AsFlag},             {"SortMemoryPercent", AsU32},   {"TagRegexp", AsFlag},
    {"TreatAmbiguousFull", AsFlag},     {"UseDirectWrite", AsFlag},
};

INSTANTIATE_TEST_SUITE_P(Rows, HostRegSettingKindTest, testing::ValuesIn(KindCases),
                         [](const testing::TestParamInfo<CKindCase>& info) { return std::string(info.param.name); });

TEST(HostRegSettingsTest, ThirtyFiveRowsInNameOrderEachOnItsOwnKeyAndField)
{
    size_t count = 0;
    const ov::CHostRegSetting* rows = ov::GetHostRegSettings(count);
    ASSERT_EQ(count, 35u);
    // KindCases is compared with the rows index by index below, so a new row needs its entry at
    // the same position, not just somewhere in the list.
    ASSERT_EQ(std::size(KindCases), count);
    std::set<std::string> keys;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(rows[i].name, KindCases[i].name);
        // insert reports false in second when the key is already there, which catches two rows
        // stored under one key.
        EXPECT_TRUE(keys.insert(rows[i].key).second) << "key used twice: " << rows[i].key;
        // Setting one row leaves every other row as it was.
        const CHostSettings defaults;
        CHostSettings changed;
        // Picks a value that surely differs from the default: 0 where the default is non-zero,
        // otherwise 2, which a flag reads back as 1. Without a real change the loop below would
        // prove nothing.
        rows[i].set(changed, rows[i].get(defaults) == 0 ? 2 : 0);
        EXPECT_NE(rows[i].get(changed), rows[i].get(defaults));
        // Two rows bound to the same field would show up here, because setting one would move the
        // other away from its default.
        for (size_t j = 0; j < count; ++j) {
            if (j != i) {
                EXPECT_EQ(rows[j].get(changed), rows[j].get(defaults)) << "also changed " << rows[j].name;
            }
        }
    }
}

TEST(HostRegSettingsTest, RowsReadTheirFields)
{
    // Three fields are set directly, so get is checked without relying on set. The last three
    // cases read fields left alone and so fix the defaults of CHostSettings.
    CHostSettings settings;
    settings.m_nMemoryThreshold = 77;
    settings.m_nMaxThreads = -4;
    settings.m_nRegexEngine = 1;
    struct CCase {
        const char* name;
        int64_t nExpected;
    };
    const CCase cases[] = {
        {"SortMemoryPercent", 77},
        {"MaxThreads", -4},
        {"RegexEngine", 1},
        {"MaxSepWidth", 2147483647},
        {"DetectUTF8Size", 524288},
        {"MaxUndoSize", 200000000},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CHostRegSetting* row = ov::FindHostSettingByRegName(c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->get(settings), c.nExpected);
    }
    const ov::CHostRegSetting* regex = ov::FindHostSettingByRegName("RegexEngine");
    regex->set(settings, 7);  // no range check here, unlike loading
    EXPECT_EQ(settings.m_nRegexEngine, 7);
}

// Bit 0 is m_bAdjustColumnVisible and bit 1 is m_bAdjustColumnAuto: 2 turns on only the second, 1
// only the first, and the default 3 means both. A set writes both fields, so the bit that is 0
// clears its flag.
TEST(HostRegSettingsTest, AdjustColumnVisiblePacksTwoFlags)
{
    const ov::CHostRegSetting* row = ov::FindHostSettingByRegName("AdjustColumnVisible");
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->key, "host.adjustColumnVisible");
    CHostSettings settings;
    EXPECT_EQ(row->get(settings), 3);
    row->set(settings, 2);
    EXPECT_FALSE(settings.m_bAdjustColumnVisible);
    EXPECT_TRUE(settings.m_bAdjustColumnAuto);
    row->set(settings, 1);
    EXPECT_TRUE(settings.m_bAdjustColumnVisible);
    EXPECT_FALSE(settings.m_bAdjustColumnAuto);
}

TEST(HostRegSettingsTest, FindsByNameIgnoringCaseOfLettersOnly)
{
    size_t count = 0;
    const ov::CHostRegSetting* rows = ov::GetHostRegSettings(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string name = rows[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(ov::FindHostSettingByRegName(name), &rows[i]);
        EXPECT_EQ(ov::FindHostSettingByRegName(Lower(name)), &rows[i]);
        EXPECT_EQ(ov::FindHostSettingByRegName(Upper(name)), &rows[i]);
        // Here a shortened name must find nothing at all, unlike in the defaults table, where it
        // may be another option. A host row whose name is another's without its last letter would
        // break this.
        EXPECT_EQ(ov::FindHostSettingByRegName(name.substr(0, name.size() - 1)), nullptr);
        EXPECT_EQ(ov::FindHostSettingByRegName(name + "x"), nullptr);
    }
    EXPECT_EQ(ov::FindHostSettingByRegName(""), nullptr);
    // Nine letters and a NUL make 10 bytes; the lookup must use the length and not stop at the
    // NUL.
    EXPECT_EQ(ov::FindHostSettingByRegName(std::string("Overwrite\0", 10)), nullptr);
    // The store key of a row is not accepted in place of its registry name.
    EXPECT_EQ(ov::FindHostSettingByRegName("host.overwrite"), nullptr);
}

}  // namespace
