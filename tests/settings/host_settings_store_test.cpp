/*
 * Checks that host and fuzzy-find settings survive being written to an in-memory key/value store
 * and read back, and that applying a settings record puts bounded values into process-wide
 * globals. Most store tests build or fill a CMemorySettings, load it into a CHostSettings and
 * CFuzzyCore, save those again and compare the contents, so loading and saving check each other.
 * The fuzzy-range tests feed six parallel arrays through table-driven and random cases. The apply
 * tests write shared globals, so their fixture applies a default record after each test to keep
 * later tests independent.
 */
#include "core/settings/host_settings_store.h"

#include "core/runtime/config/char_range.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Number of keys starting with "host." that one save writes as integers or strings. A host key
// added to or dropped from saving must change this number too.
constexpr size_t HostKeyCount = 51;

// Saving is also how tests read fields back generically: a field can be checked through its key
// without naming the member. When no fuzzy settings are given, the defaults are saved beside the
// host values.
ov::CMemorySettings Saved(const CHostSettings& settings, const CFuzzyCore& fuzzy = CFuzzyCore())
{
    ov::CMemorySettings store;
    ov::SaveHostSettings(store, settings, fuzzy);
    return store;
}

bool SameContents(const ov::CMemorySettings& a, const ov::CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays()
        && a.StringArrays() == b.StringArrays();
}

// Tests for the prefix with rfind at position 0, which matches only at the start, and adds the
// bool as 0 or 1. The array maps are not searched, so a host key stored as an array would not be
// counted.
size_t HostKeysIn(const ov::CMemorySettings& store)
{
    size_t count = 0;
    for (const auto& entry : store.Ints())
        count += entry.first.rfind("host.", 0) == 0;
    for (const auto& entry : store.Strings())
        count += entry.first.rfind("host.", 0) == 0;
    return count;
}

// A store in which every saved value differs from the defaults.
ov::CMemorySettings ChangedStore()
{
    ov::CMemorySettings changed;
    const ov::CMemorySettings defaults = Saved(CHostSettings());
    for (const auto& [key, value] : defaults.Ints()) {
        // Loading caps this field at 2, so it gets 1, a value that saves back unchanged.
        // Subtracting 3 from a default of 2 would give -1, which loads as 0xFF and is capped, and
        // the round trip would fail.
        if (key == "host.regexEngine")
            changed.SetInt(key, 1);
        else if (value == 0 || value == 1)
            changed.SetInt(key, 1 - value);  // flags flip; 0/1 numbers change too
        else
            changed.SetInt(key, value - 3);
    }
    // Appending keeps each text non-empty and different from its default; the alphanumeric
    // characters, for example, go from "_" to "_x".
    for (const auto& [key, text] : defaults.Strings()) {
        std::u16string longer = text;
        longer.push_back(u'x');
        changed.SetString(key, longer);
    }
    // The default fuzzy settings have no ranges, so these arrays are empty. They are copied as
    // they are because a save writes their keys, and the comparison of whole stores would
    // otherwise find them missing.
    for (const auto& [key, values] : defaults.IntArrays())
        changed.SetIntArray(key, values);
    for (const auto& [key, values] : defaults.StringArrays())
        changed.SetStringArray(key, values);
    return changed;
}

TEST(HostSettingsStoreTest, SavesEveryKeyAndRoundTripsChangedValues)
{
    const ov::CMemorySettings changed = ChangedStore();
    // Guards the comparison below: a key that saving forgot would be absent from both stores and
    // so go unnoticed there.
    ASSERT_EQ(HostKeysIn(changed), HostKeyCount);

    CHostSettings settings;
    CFuzzyCore fuzzy;
    std::u16string alphanumeric;
    ov::LoadHostSettings(changed, settings, alphanumeric, fuzzy);
    ov::CMemorySettings resaved;
    ov::SaveHostSettings(resaved, settings, fuzzy);
    // A key that loading ignores leaves its field at the default, which differs from the changed
    // value, so the resaved store gives it away.
    EXPECT_TRUE(SameContents(changed, resaved));
    EXPECT_EQ(alphanumeric, u"_x");
    EXPECT_EQ(std::u16string(settings.m_pszAlphanumericChars), u"_x");
    // Compares addresses, not text: the record must point at its own copy and not into the string
    // handed to the caller.
    EXPECT_NE(settings.m_pszAlphanumericChars, alphanumeric.c_str());
}

TEST(HostSettingsStoreTest, EmptyStoreLeavesEveryFieldAsItWas)
{
    CHostSettings settings;
    std::u16string dummy;
    CFuzzyCore fuzzy;
    // Starts from non-default values, so that a load which resets fields for absent keys shows up
    // as a difference. With a default record such a reset would be invisible.
    ov::LoadHostSettings(ChangedStore(), settings, dummy, fuzzy);
    const ov::CMemorySettings before = Saved(settings, fuzzy);
    const char16_t* alphanumeric = settings.m_pszAlphanumericChars;

    std::u16string untouched = u"untouched";
    ov::LoadHostSettings(ov::CMemorySettings(), settings, untouched, fuzzy);
    EXPECT_TRUE(SameContents(Saved(settings, fuzzy), before));
    // The pointer itself must be unchanged, not merely the text it points to.
    EXPECT_EQ(settings.m_pszAlphanumericChars, alphanumeric);
    EXPECT_EQ(untouched, u"untouched");
}

// A number takes the low bits of its field whatever the stored value (no range check on
// load: files written by other programs may hold -1 for all ones); it is not named as a value
// not taken, and a good value beside it is read.
TEST(HostSettingsStoreTest, LoadNarrowsStoredIntegersByFieldKind)
{
    struct CCase {
        const char* key;
        int64_t stored;
        int64_t nExpected;  // the field as it saves back
    };
    // Worked examples: 4294967297 is 2^32 + 1, so its low 32 bits are 1. INT32_MIN - 1 ends in
    // 0x7FFFFFFF, which is INT32_MAX. 257 is 0x101, so its low byte 1 is taken before the cap of 2
    // is applied; capping first would give 2.
    const CCase cases[] = {
        {"host.overwrite", 7, 1},                    // flag: any non-zero is true
        {"host.maxUndoLines", 4294967297LL, 1},      // u32: low 32 bits
        {"host.maxUndoLines", -1, 4294967295LL},     // u32 saves zero-extended
        {"host.memoryThreshold", -1, 4294967295LL},
        {"host.maxThreads", 4294967295LL, -1},       // i32: low 32 bits, sign-extended
        {"host.hexPerLine", INT64_MAX, -1},          // i32: all ones
        {"host.defSepWidth", int64_t{INT32_MIN} - 1, INT32_MAX},
        {"host.headerType", 0x1FF, 0xFF},            // byte: low 8 bits
        {"host.headerType", -1, 0xFF},
        {"host.regexEngine", 7, 2},                  // capped at 2
        {"host.regexEngine", 1, 1},
        {"host.regexEngine", 257, 1},                // low 8 bits first
        {"fuzzy.percent", int64_t{1} << 32, 0},      // low 32 bits
        {"fuzzy.maxEditDist", (int64_t{1} << 32) - 2, -2},
        {"fuzzy.flags", 4294967301LL, 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        ov::CMemorySettings store;
        store.SetInt(c.key, c.stored);
        store.SetInt("host.showHeader", 0);  // a good value beside it is taken
        CHostSettings settings;
        CFuzzyCore fuzzy;
        std::u16string alphanumeric;
        ov::LoadHostSettings(store, settings, alphanumeric, fuzzy);
        EXPECT_FALSE(settings.m_bShowHeader);
        int64_t saved = 0;
        // Reads the field through a fresh save, so the expected value includes how the field
        // widens to 64 bits: all ones come back as -1 from a signed field but as 4294967295 from
        // an unsigned one.
        ASSERT_TRUE(Saved(settings, fuzzy).GetInt(c.key, saved));
        EXPECT_EQ(saved, c.nExpected);
        EXPECT_EQ(ov::HostSettingsNotTaken(store), std::vector<std::string>());
    }
}

TEST(HostSettingsStoreTest, RegexEngineAboveTwoInTheRecordIsCappedEvenWithoutItsKey)
{
    CHostSettings settings;
    // The cap acts on the record's field after reading and not on the stored number, so 9 becomes
    // 2 although the store is empty. This is the one way an empty store can change a record.
    settings.m_nRegexEngine = 9;
    CFuzzyCore fuzzy;
    std::u16string alphanumeric;
    ov::LoadHostSettings(ov::CMemorySettings(), settings, alphanumeric, fuzzy);
    EXPECT_EQ(settings.m_nRegexEngine, 2);
}

TEST(HostSettingsStoreTest, FuzzyNumbersLoadIndependentlyAsLow32Bits)
{
    ov::CMemorySettings store;
    // Only one of the three numbers is present. The other two must keep the defaults 0x4000 and 2,
    // which shows that no number depends on another being stored.
    store.SetInt("fuzzy.percent", -1);
    CFuzzyCore fuzzy;
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nPercent, -1);
    EXPECT_EQ(fuzzy.m_nFlags, 0x4000u);
    EXPECT_EQ(fuzzy.m_nMaxEditDist, 2);

    // 4294967301 is 2^32 + 5, so the low 32 bits are 5. The same object is loaded again with
    // percent still in the store.
    store.SetInt("fuzzy.flags", 4294967301LL);
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nFlags, 5u);

    ov::CMemorySettings saved;
    ov::SaveFuzzySettings(saved, fuzzy);
    int64_t flags = 0;
    int64_t percent = 0;
    ASSERT_TRUE(saved.GetInt("fuzzy.flags", flags));
    ASSERT_TRUE(saved.GetInt("fuzzy.percent", percent));
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(percent, -1);
}

// ---- Lifetime of the alphanumeric characters ----

TEST(HostSettingsStoreTest, RecordKeepsItsAlphanumericCharsAfterTheCallersStringsAreGone)
{
    // The record exposes a raw pointer to these characters, so the text behind it has to outlive
    // both the store's caller and later loads.
    ov::CMemorySettings first;
    first.SetString("host.alphanumericChars", u"_-first");
    ov::CMemorySettings second;
    second.SetString("host.alphanumericChars", std::u16string(300, u'$'));  // on the heap

    CHostSettings settings;
    CFuzzyCore fuzzy;
    // The output strings live on the heap so that the test can destroy them at a chosen moment,
    // while the record's pointers are still in use.
    auto firstChars = std::make_unique<std::u16string>();
    ov::LoadHostSettings(first, settings, *firstChars, fuzzy);
    EXPECT_EQ(*firstChars, u"_-first");
    const char16_t* fromFirst = settings.m_pszAlphanumericChars;
    auto secondChars = std::make_unique<std::u16string>(u"an earlier text the load replaces");
    ov::LoadHostSettings(second, settings, *secondChars, fuzzy);
    EXPECT_EQ(*secondChars, std::u16string(300, u'$'));
    // Both strings go before the reads below. A record pointing into either of them would then be
    // reading freed memory.
    firstChars.reset();
    secondChars.reset();

    EXPECT_EQ(std::u16string(settings.m_pszAlphanumericChars), std::u16string(300, u'$'));
    EXPECT_EQ(std::u16string(fromFirst), u"_-first");  // an older record copy stays readable too

    // The same text loaded again reuses its copy instead of adding one.
    std::u16string again;
    CHostSettings other;
    ov::LoadHostSettings(first, other, again, fuzzy);
    // Equal addresses show that copies are shared by text between records, so repeated loads of
    // the same characters do not pile up memory.
    EXPECT_EQ(other.m_pszAlphanumericChars, fromFirst);
}

// ---- Fuzzy-find ranges ----

struct CRangeValues {
    // These fields hold a plain copy of one range for comparing and printing. The script-exists
    // flag is left out because it is derived from the props text and is checked separately.
    int32_t nMin;
    int32_t nMax;
    std::string props;
    std::u16string find;
    std::u16string treatAs;
    bool bCharRange;
    bool bEnabled;

    // Member-wise equality lets EXPECT_EQ compare whole vectors of ranges, including their order
    // and length.
    bool operator==(const CRangeValues&) const = default;
};

// Fills each element by position, so the order of the initializers must follow the field order of
// CRangeValues.
std::vector<CRangeValues> ValuesOf(const std::vector<CStrCharRange>& ranges)
{
    std::vector<CRangeValues> values;
    for (const CStrCharRange& r : ranges)
        values.push_back({r.m_nMin, r.m_nMax, r.m_sProps, r.m_sFind, r.m_sTreatAs, r.m_bCharRange, r.m_bEnabled});
    return values;
}

// googletest finds this by argument-dependent lookup when a comparison fails. The UTF-16 texts
// appear only as lengths, since a char stream has no output operator for them.
void PrintTo(const CRangeValues& v, std::ostream* os)
{
    *os << "{" << v.nMin << ", " << v.nMax << ", \"" << v.props << "\", find " << v.find.size() << " units, treatAs "
        << v.treatAs.size() << " units, " << v.bCharRange << ", " << v.bEnabled << "}";
}

// The order carries meaning: SetRangeArrays writes positions 0 to 2 as integer arrays and 3 to 5
// as string arrays, and its lengths follow the same order.
const char* const FuzzyRangeKeys[] = {"fuzzy.range.min",   "fuzzy.range.max",  "fuzzy.range.flags",
                                      "fuzzy.range.props", "fuzzy.range.find", "fuzzy.range.treatAs"};

// Writes the six range arrays with the given lengths, element i holding
// distinct values derived from i; a length below 0 leaves that key out.
void SetRangeArrays(ov::CMemorySettings& store, const std::array<int, 6>& lengths)
{
    for (size_t k = 0; k < 6; ++k) {
        // Absent and empty are different inputs: a length of 0 still writes the key with an empty
        // array, while -1 leaves it out.
        if (lengths[k] < 0)
            continue;
        if (k < 3) {
            std::vector<int64_t> values;
            // For i = 1 the minimum is 0x41 and the maximum 0x42, while the flags are 3, which
            // sets both flag bits. Element must give the same values.
            for (int i = 0; i < lengths[k]; ++i)
                values.push_back(k == 2 ? 3 : 0x40 + i + static_cast<int>(k));
            store.SetIntArray(FuzzyRangeKeys[k], values);
        } else {
            std::vector<std::u16string> values;
            // The props text is the same for each element, while find and treatAs hold a single
            // letter that steps with i: "a", "b", "c".
            for (int i = 0; i < lengths[k]; ++i)
                values.push_back(k == 3 ? u"Latn" : std::u16string(1, static_cast<char16_t>(u'a' + i)));
            store.SetStringArray(FuzzyRangeKeys[k], values);
        }
    }
}

// Gives a load something to keep or replace. Its values must match Previous, which the cases use
// to recognise that the old range is still there.
CFuzzyCore FuzzyWithOneRange()
{
    CFuzzyCore fuzzy;
    fuzzy.m_CCArray.emplace_back();
    fuzzy.m_CCArray.back().Set(1, 2, "Grek", u"previous", u"p", true, false);
    return fuzzy;
}

// One row of the load table: fill writes the store, and the rest is the expected state afterwards.
// Because fill is a plain function pointer, the lambdas in the table cannot capture anything.
struct CFuzzyLoadCase {
    const char* name;
    void (*fill)(ov::CMemorySettings& store);
    uint32_t nFlags;
    int nPercent;
    int nMaxEditDist;
    std::vector<CRangeValues> ranges;
};

void PrintTo(const CFuzzyLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class FuzzyLoadTest : public testing::TestWithParam<CFuzzyLoadCase> {};

TEST_P(FuzzyLoadTest, LoadsNumbersAndReplacesRangesOnlyWithAllSixKeys)
{
    const CFuzzyLoadCase& c = GetParam();
    ov::CMemorySettings store;
    c.fill(store);
    // Begins with one existing range, so keeping, replacing and clearing the list give three
    // different results.
    CFuzzyCore fuzzy = FuzzyWithOneRange();
    ov::LoadFuzzySettings(store, fuzzy);
    EXPECT_EQ(fuzzy.m_nFlags, c.nFlags);
    EXPECT_EQ(fuzzy.m_nPercent, c.nPercent);
    EXPECT_EQ(fuzzy.m_nMaxEditDist, c.nMaxEditDist);
    EXPECT_EQ(ValuesOf(fuzzy.m_CCArray), c.ranges);
    // The flag is not stored, so loading must work it out again from the props text. Among the
    // texts used here it is expected for "Grek" and for those starting with "Latn", but not for
    // "L", "?" or an empty text.
    for (const CStrCharRange& range : fuzzy.m_CCArray)  // matching data follows the names
        EXPECT_EQ(range.m_bScriptExist, range.m_sProps.rfind("Latn", 0) == 0 || range.m_sProps == "Grek") << range.m_sProps;
}

const CRangeValues Previous = {1, 2, "Grek", u"previous", u"p", true, false};

// The expected range for index i when all six arrays reach that far. Flags value 3 makes both
// booleans true.
CRangeValues Element(int i)  // as SetRangeArrays writes element i
{
    return {0x40 + i, 0x41 + i, "Latn", std::u16string(1, static_cast<char16_t>(u'a' + i)),
            std::u16string(1, static_cast<char16_t>(u'a' + i)), true, true};
}

// 0x4000, 75 and 2 are the defaults, expected where a row stores no number. One missing array
// keeps the old ranges, yet numbers in the same store still load, as in NoMin. Six empty arrays
// count as present and clear the list. With unequal lengths the shortest decides, so 3, 3, 3, 3,
// 3, 1 gives one range.
const CFuzzyLoadCase FuzzyLoadCases[] = {
    {"OnlyPercent", [](ov::CMemorySettings& s) { s.SetInt("fuzzy.percent", 42); }, 0x4000, 42, 2, {Previous}},
    {"SixEmptyArrays", [](ov::CMemorySettings& s) { SetRangeArrays(s, {0, 0, 0, 0, 0, 0}); }, 0x4000, 75, 2, {}},
    {"NoMin", [](ov::CMemorySettings& s) { SetRangeArrays(s, {-1, 2, 2, 2, 2, 2}); s.SetInt("fuzzy.percent", 7); },
     0x4000, 7, 2, {Previous}},
    {"NoMax", [](ov::CMemorySettings& s) { SetRangeArrays(s, {2, -1, 2, 2, 2, 2}); }, 0x4000, 75, 2, {Previous}},
    {"NoFlags", [](ov::CMemorySettings& s) { SetRangeArrays(s, {2, 2, -1, 2, 2, 2}); }, 0x4000, 75, 2, {Previous}},
    {"NoProps", [](ov::CMemorySettings& s) { SetRangeArrays(s, {2, 2, 2, -1, 2, 2}); }, 0x4000, 75, 2, {Previous}},
    {"NoFind", [](ov::CMemorySettings& s) { SetRangeArrays(s, {2, 2, 2, 2, -1, 2}); }, 0x4000, 75, 2, {Previous}},
    {"NoTreatAs",
     [](ov::CMemorySettings& s) {
         SetRangeArrays(s, {2, 2, 2, 2, 2, -1});
         s.SetInt("fuzzy.maxEditDist", 4);
     },
     0x4000, 75, 4, {Previous}},
    {"MinLongerThanTheRest", [](ov::CMemorySettings& s) { SetRangeArrays(s, {3, 2, 2, 2, 2, 2}); }, 0x4000, 75, 2,
     {Element(0), Element(1)}},
    {"TreatAsShortest", [](ov::CMemorySettings& s) { SetRangeArrays(s, {3, 3, 3, 3, 3, 1}); }, 0x4000, 75, 2,
     {Element(0)}},
    {"FlagsPercentAndDistanceLow32Bits",
     [](ov::CMemorySettings& s) {
         s.SetInt("fuzzy.flags", 4294967301LL);
         s.SetInt("fuzzy.percent", -1);
         s.SetInt("fuzzy.maxEditDist", (int64_t{1} << 32) - 2);
     },
     5, -1, -2, {Previous}},
    {"RangeFlagBitsAndWideMinimum",
     [](ov::CMemorySettings& s) {
         // 2^32 + 65 narrows to 65. In the flags, bit 0 is the char-range flag and bit 1 the
         // enabled flag: 2 gives false and true, 4 gives neither, and 1 + 2^32 gives true and
         // false.
         s.SetIntArray("fuzzy.range.min", {(int64_t{1} << 32) + 65, -1, 0, 0});
         s.SetIntArray("fuzzy.range.max", {90, -1, 0, 0});
         s.SetIntArray("fuzzy.range.flags", {2, 3, 4, 1 + (int64_t{1} << 32)});
         s.SetStringArray("fuzzy.range.props", {u"", u"", u"", u""});
         s.SetStringArray("fuzzy.range.find", {u"ff", u"", u"x", u"y"});
         s.SetStringArray("fuzzy.range.treatAs", {u"f", u"", u"", u""});
     },
     0x4000, 75, 2,
     {{65, 90, "", u"ff", u"f", false, true},
      {-1, -1, "", u"", u"", true, true},
      {0, 0, "", u"x", u"", false, false},  // only bits 0 and 1 count
      {0, 0, "", u"y", u"", true, false}}},
    {"PropsNarrowed",
     [](ov::CMemorySettings& s) {
         s.SetIntArray("fuzzy.range.min", {-1, -1, -1});
         s.SetIntArray("fuzzy.range.max", {-1, -1, -1});
         s.SetIntArray("fuzzy.range.flags", {1, 1, 1});
         s.SetStringArray("fuzzy.range.props", {u"L", u"Latn,L\u00E9", std::u16string(1, char16_t(0xFF80))});
         s.SetStringArray("fuzzy.range.find", {u"", u"", u""});
         s.SetStringArray("fuzzy.range.treatAs", {u"", u"", u""});
     },
     0x4000, 75, 2,
     {{-1, -1, "L", u"", u"", true, false},
      {-1, -1, "Latn,L?", u"", u"", true, false},
      {-1, -1, "?", u"", u"", true, false}}},
};

// The row name becomes part of the test name, so it must be unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FuzzyLoadTest, testing::ValuesIn(FuzzyLoadCases),
                         [](const testing::TestParamInfo<CFuzzyLoadCase>& info) { return std::string(info.param.name); });

TEST(FuzzySaveTest, WritesSixParallelArraysWithPackedFlagsAndWidenedProps)
{
    CFuzzyCore fuzzy;
    fuzzy.m_CCArray.resize(4);
    // The four ranges cover each combination of the two booleans, and null texts, which are
    // expected to save as empty strings.
    fuzzy.m_CCArray[0].Set(-1, -1, "L", nullptr, nullptr, false, false);
    fuzzy.m_CCArray[1].Set(65, 90, nullptr, u"abc", u"A", false, true);
    fuzzy.m_CCArray[2].Set(INT32_MIN, INT32_MAX, "Latn", nullptr, u"", true, true);
    fuzzy.m_CCArray[3].Set(0, 0, nullptr, nullptr, nullptr, true, false);
    // With a signed char the byte 0xE9 is -23, and converting that to a 16-bit unit gives 0xFFE9,
    // not 0x00E9.
    fuzzy.m_CCArray[3].m_sProps = "a\xE9";  // a byte above 0x7F widens with its sign

    ov::CMemorySettings store;
    ov::SaveFuzzySettings(store, fuzzy);
    std::vector<int64_t> mins, maxes, flags;
    std::vector<std::u16string> props, finds, treatAs;
    ASSERT_TRUE(store.GetIntArray("fuzzy.range.min", mins));
    ASSERT_TRUE(store.GetIntArray("fuzzy.range.max", maxes));
    ASSERT_TRUE(store.GetIntArray("fuzzy.range.flags", flags));
    ASSERT_TRUE(store.GetStringArray("fuzzy.range.props", props));
    ASSERT_TRUE(store.GetStringArray("fuzzy.range.find", finds));
    ASSERT_TRUE(store.GetStringArray("fuzzy.range.treatAs", treatAs));
    EXPECT_EQ(mins, (std::vector<int64_t>{-1, 65, INT32_MIN, 0}));
    EXPECT_EQ(maxes, (std::vector<int64_t>{-1, 90, INT32_MAX, 0}));
    // Char-range adds 1 and enabled adds 2, so the ranges above pack to 0, 2, 3 and 1.
    EXPECT_EQ(flags, (std::vector<int64_t>{0, 2, 3, 1}));
    EXPECT_EQ(props, (std::vector<std::u16string>{u"L", u"", u"Latn", std::u16string{u'a', char16_t(0xFFE9)}}));
    EXPECT_EQ(finds, (std::vector<std::u16string>{u"", u"abc", u"", u""}));
    EXPECT_EQ(treatAs, (std::vector<std::u16string>{u"", u"A", u"", u""}));

    // Having no ranges must still write all six keys. Leaving them out would make a later load
    // keep its old ranges instead of clearing them.
    ov::CMemorySettings empty;
    ov::SaveFuzzySettings(empty, CFuzzyCore());
    for (const char* key : FuzzyRangeKeys) {
        SCOPED_TRACE(key);
        // An empty array is of both array kinds, as "[]" in the file is, and of no other.
        EXPECT_EQ(empty.IntArrays().count(key), 1u);
        EXPECT_EQ(empty.StringArrays().count(key), 1u);
        EXPECT_EQ(empty.Ints().count(key) + empty.Strings().count(key), 0u);
    }

    CFuzzyCore loaded;
    ov::LoadFuzzySettings(store, loaded);
    ASSERT_EQ(loaded.m_CCArray.size(), 4u);
    // Props outside ASCII do not round-trip: the saved unit 0xFFE9 loads as a question mark.
    EXPECT_EQ(loaded.m_CCArray[3].m_sProps, "a?");
}

// Mixes lower-case letters, printable ASCII, units from 0x3040 to 0x309F and arbitrary units. No
// branch yields 0, which matters because RandomFuzzy passes the text on as a pointer without a
// length, and a zero unit would end it early.
std::u16string RandomText(std::mt19937& random, size_t maxLength)
{
    std::u16string text(random() % (maxLength + 1), u'\0');
    for (char16_t& unit : text) {
        const uint32_t pick = random() % 4;
        unit = static_cast<char16_t>(pick == 0 ? u'a' + random() % 26 : pick == 1 ? 0x20 + random() % 0x5F
                                     : pick == 2 ? 0x3040 + random() % 0x60
                                                 : 1 + random() % 0xFFFF);  // lone surrogates too
    }
    return text;
}

CFuzzyCore RandomFuzzy(std::mt19937& random)
{
    // ASCII only, so that loading returns the text exactly. A byte above 0x7F would come back as a
    // question mark and fail the round-trip tests.
    static const char* const Props[] = {"", "L", "Latn", "Latn,Grek,Lu", "Hira,Kana", "Nd,Zs", "Zzzz,Cc"};
    CFuzzyCore fuzzy;
    fuzzy.m_nFlags = static_cast<uint32_t>(random());
    fuzzy.m_nPercent = static_cast<int>(random());
    fuzzy.m_nMaxEditDist = static_cast<int>(random());
    // Gives 0 to 5 ranges, so the empty list is among the sizes that can be drawn.
    fuzzy.m_CCArray.resize(random() % 6);
    for (CStrCharRange& range : fuzzy.m_CCArray) {
        const std::u16string find = RandomText(random, 8);
        const std::u16string treatAs = RandomText(random, 3);
        range.Set(static_cast<int32_t>(random()), static_cast<int32_t>(random()), Props[random() % std::size(Props)],
                  find.c_str(), treatAs.c_str(), random() % 2, random() % 2);
    }
    return fuzzy;
}

TEST(FuzzySaveTest, RandomSettingsSaveLoadSaveGivesTheSameStore)
{
    // A fixed seed repeats the same sequence on each run, and the traced round number tells which
    // draw failed.
    std::mt19937 random(20261218);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const CFuzzyCore fuzzy = RandomFuzzy(random);
        ov::CMemorySettings first;
        ov::SaveFuzzySettings(first, fuzzy);
        // The target already holds a range, so a round that draws no ranges also checks that
        // loading empties the list.
        CFuzzyCore loaded = FuzzyWithOneRange();
        ov::LoadFuzzySettings(first, loaded);
        EXPECT_EQ(ValuesOf(loaded.m_CCArray), ValuesOf(fuzzy.m_CCArray));
        ov::CMemorySettings second;
        ov::SaveFuzzySettings(second, loaded);
        EXPECT_TRUE(SameContents(first, second));
    }
}

TEST(HostSettingsStoreTest, RecordSurvivesTheSettingsFileText)
{
    CHostSettings original;
    std::u16string originalChars;
    CFuzzyCore fuzzy;
    ov::LoadHostSettings(ChangedStore(), original, originalChars, fuzzy);
    // Quotes, a backslash, non-ASCII characters and one outside the basic plane exercise the
    // escaping and encoding of the file text. The numbers below add a negative value and an
    // unsigned one above INT32_MAX.
    original.m_sTagFind = u"\u65E5\u672C \"quoted\" \\ \U0001F600";
    original.m_nMaxThreads = -7;
    original.m_nMemoryThreshold = 0xFFFFFFF0;
    std::mt19937 random(7);
    fuzzy = RandomFuzzy(random);
    for (CStrCharRange& range : fuzzy.m_CCArray) {  // the file form keeps no lone surrogates
        // Random text may contain half a surrogate pair, so it is replaced by valid text; the pair
        // in U+1F600 stays whole and must survive.
        range.m_sFind = u"find \U0001F600";
        range.m_sTreatAs = u"t";
    }
    // The draw may give no ranges. Keeping at least one makes sure that filled arrays pass through
    // the file text too.
    fuzzy.m_CCArray.resize(std::max<size_t>(fuzzy.m_CCArray.size(), 1));

    const ov::CMemorySettings saved = Saved(original, fuzzy);
    const std::string json = ov::SettingsToJson(saved);
    ASSERT_FALSE(json.empty());
    ov::CMemorySettings reread;
    ASSERT_TRUE(ov::SettingsFromJson(json.data(), json.size(), reread));

    CHostSettings loaded;
    std::u16string loadedChars;
    CFuzzyCore loadedFuzzy;
    ov::LoadHostSettings(reread, loaded, loadedChars, loadedFuzzy);
    EXPECT_TRUE(SameContents(Saved(loaded, loadedFuzzy), saved));
    EXPECT_EQ(std::u16string(loaded.m_pszAlphanumericChars), std::u16string(original.m_pszAlphanumericChars));
    EXPECT_EQ(loaded.m_sTagFind, original.m_sTagFind);
    EXPECT_EQ(loaded.m_nMaxThreads, -7);
    EXPECT_EQ(loaded.m_nMemoryThreshold, 0xFFFFFFF0u);
    EXPECT_EQ(loadedFuzzy.m_nFlags, fuzzy.m_nFlags);
    EXPECT_EQ(ValuesOf(loadedFuzzy.m_CCArray), ValuesOf(fuzzy.m_CCArray));
}

// Restores the option globals that ApplyHostSettings writes.
class ApplyHostSettingsTest : public testing::Test {
protected:
    // The globals outlast a test, so values left behind would leak into the next one. The
    // width-table test, for instance, requires the ambiguous rule to be off when it starts.
    void TearDown() override { ov::ApplyHostSettings(CHostSettings()); }
};

TEST_F(ApplyHostSettingsTest, BringsValuesIntoRange)
{
    // The automatic thread count depends on the machine, so the expected value is computed from a
    // request of 0 instead of being written as a number.
    const int hardware = ov::ThreadCountFor(0, ov::HardwareThreadCount());
    struct CCase {
        const char* name;
        void (*set)(CHostSettings&);
        const int* global;
        int nExpected;
    };
    // Values are pulled to the nearest bound: -5 becomes 0 and 20000000 becomes 10000000.
    // 0xFFFFFFFF must be compared as unsigned; converted to int first it would be -1 and land on
    // the lower bound 256 instead of 67108864. Thread counts of 0 or below mean automatic, not the
    // minimum.
    const CCase cases[] = {
        {"linesSearch -5", [](CHostSettings& s) { s.m_nLinesSearch = -5; }, &g_nLinesSearch, 0},
        {"linesSearch 20M", [](CHostSettings& s) { s.m_nLinesSearch = 20000000; }, &g_nLinesSearch, 10000000},
        {"maxSepWidth 0", [](CHostSettings& s) { s.m_nMaxSepWidth = 0; }, &g_nMaxSepWidth, 2},
        {"detectUTF8Size 0", [](CHostSettings& s) { s.m_nDetectUTF8Size = 0; }, &g_nDetectUTF8Size, 256},
        {"detectUTF8Size 100M", [](CHostSettings& s) { s.m_nDetectUTF8Size = 100000000; }, &g_nDetectUTF8Size,
         67108864},
        {"detectUTF8Size max", [](CHostSettings& s) { s.m_nDetectUTF8Size = 0xFFFFFFFF; }, &g_nDetectUTF8Size,
         67108864},
        {"disableCalcColor 5", [](CHostSettings& s) { s.m_nDisableCalcColor = 5; }, &g_nDisableCalcColor, 10000},
        {"disableCalcColor 2e9", [](CHostSettings& s) { s.m_nDisableCalcColor = 2000000000; },
         &g_nDisableCalcColor, 1000000000},
        {"maxThreads 5000", [](CHostSettings& s) { s.m_nMaxThreads = 5000; }, &g_nMaxThread, 1024},
        {"maxThreads 3", [](CHostSettings& s) { s.m_nMaxThreads = 3; }, &g_nMaxThread, 3},
        {"maxThreads 0", [](CHostSettings& s) { s.m_nMaxThreads = 0; }, &g_nMaxThread, hardware},
        {"maxThreads -3", [](CHostSettings& s) { s.m_nMaxThreads = -3; }, &g_nMaxThread, hardware},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each row, so that a value set by one case cannot affect the next.
        CHostSettings settings;
        c.set(settings);
        ov::ApplyHostSettings(settings);
        EXPECT_EQ(*c.global, c.nExpected);
    }
}

TEST_F(ApplyHostSettingsTest, CharsToEscapeKeepAtMost31)
{
    CHostSettings settings;
    settings.m_sMDCharsToEscape = std::u16string(40, u'*');
    // Index 30 is the last character kept out of 40. The different character there reveals a cut
    // that comes one too early, which a run of equal stars would show only by its length.
    settings.m_sMDCharsToEscape[30] = u'[';
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(std::u16string(g_szCharsToEscape), settings.m_sMDCharsToEscape.substr(0, 31));

    // A shorter text after a longer one must end right after its own characters, with nothing of
    // the previous 31 still readable.
    settings.m_sMDCharsToEscape.assign(1, u'#');
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(std::u16string(g_szCharsToEscape), u"#");
}

TEST_F(ApplyHostSettingsTest, CopiesFlagsAndAmbiguousRule)
{
    CHostSettings settings;
    settings.m_bAssumeFixedWidthFont = true;
    settings.m_bTreatAmbiguousFull = true;
    ov::ApplyHostSettings(settings);
    EXPECT_TRUE(g_bAssumeFixedWidthFont);
    EXPECT_TRUE(g_bBasicAmbiguousWide);
    // Applying defaults must also clear flags, not only set them.
    ov::ApplyHostSettings(CHostSettings());
    EXPECT_FALSE(g_bAssumeFixedWidthFont);
    EXPECT_FALSE(g_bBasicAmbiguousWide);
}

TEST_F(ApplyHostSettingsTest, WidthTableFollowsTheAmbiguousRuleOnlyWhenItChanges)
{
    constexpr char16_t Section = 0x00A7;   // ambiguous width
    constexpr char16_t MultiplyX = 0x2715; // wide only with the ambiguous rule
    // The table is rebuilt only on a change of rule, so the rule has to be off here for the first
    // apply below to count as a change.
    ASSERT_FALSE(g_bBasicAmbiguousWide);
    EXPECT_EQ(g_abCharWidth[u'A'], 1);
    EXPECT_EQ(g_abCharWidth[0x4E00], 2);
    EXPECT_EQ(g_abCharWidth[Section], 1);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 1);

    CHostSettings settings;
    settings.m_bTreatAmbiguousFull = true;
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(g_abCharWidth[Section], 2);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 2);
    EXPECT_EQ(g_abCharWidth[u'A'], 1);

    // 9 is a marker that a rebuild would overwrite with 1. It survives the second apply of the
    // same rule and disappears once the rule is switched back.
    g_abCharWidth[u'A'] = 9;  // an unchanged rule must not rebuild the table
    ov::ApplyHostSettings(settings);
    EXPECT_EQ(g_abCharWidth[u'A'], 9);

    ov::ApplyHostSettings(CHostSettings());
    EXPECT_EQ(g_abCharWidth[u'A'], 1);
    EXPECT_EQ(g_abCharWidth[Section], 1);
    EXPECT_EQ(g_abCharWidth[MultiplyX], 1);
}

TEST_F(ApplyHostSettingsTest, SetsTheBasicNumberLocale)
{
    CHostSettings settings;
    // German writes a decimal comma and groups digits with a full stop, the reverse of English, so
    // both separators show that the locale took effect.
    settings.m_sNumberLocale = u"de-DE";
    settings.m_bNumberDigitGrouping = true;
    ov::ApplyHostSettings(settings);
    const CNumberLocale locale = BasicNumberLocale();
    EXPECT_EQ(locale.m_wchDec, u',');
    EXPECT_EQ(locale.m_wchThousand, u'.');
}

TEST(CharTablesTest, WordTypesAreFilledAtLoad)
{
    // Nothing is applied first, so the table must already be filled when the program starts. The
    // samples are a Latin letter, a CJK ideograph, a Hiragana letter and a Katakana letter, each
    // with its own type.
    EXPECT_EQ(g_abBasicWordType[u'a'], 0);
    EXPECT_EQ(g_abBasicWordType[0x4E00], 2);
    EXPECT_EQ(g_abBasicWordType[0x3042], 3);
    EXPECT_EQ(g_abBasicWordType[0x30A2], 4);
}

}  // namespace
