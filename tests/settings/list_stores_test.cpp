// The associations, menu and URI scheme stores: their edge cases, and the rule
// every list saver keeps: it never writes a list its loader refuses.

#include "core/runtime/config/active_items.h"
#include "core/runtime/config/uri_schemes.h"
#include "core/runtime/host/csv_modes.h"
#include "core/settings/file_association.h"
#include "core/settings/menu_store.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include "tests/support/document/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include <unistd.h>

namespace {

using ov::CFileAssociation;
using ov::CMemorySettings;
using ov::CMenuEntry;

// Compares all four kinds of value. A kind added to CMemorySettings has to be added here and in
// EmptyStore too, or the checks would not notice a difference in it.
bool SameStore(const CMemorySettings& a, const CMemorySettings& b)
{
    return a.Ints() == b.Ints() && a.Strings() == b.Strings() && a.IntArrays() == b.IntArrays() &&
           a.StringArrays() == b.StringArrays();
}

// Shows that a refused save wrote nothing at all. A key set to an empty array still counts as
// written, since the loaders tell an empty array from a missing key.
bool EmptyStore(const CMemorySettings& s)
{
    return s.Ints().empty() && s.Strings().empty() && s.IntArrays().empty() && s.StringArrays().empty();
}

// ---- File associations --------------------------------------------------

struct CAssociationCase {
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    // Stored as separate parallel arrays, so a case can give them different lengths.
    std::vector<std::u16string> words, configs;
    // Wider than the 32-bit flags of an association, so that a case can store a value that doesn't
    // fit.
    std::vector<int64_t> flags;
    bool loads;
    std::vector<CFileAssociation> expected;  // when it loads
};

class AssociationsStoreTest : public testing::TestWithParam<CAssociationCase> {};

TEST_P(AssociationsStoreTest, Load)
{
    const CAssociationCase& c = GetParam();
    CMemorySettings store;
    store.SetStringArray("associate.word", c.words);
    store.SetStringArray("associate.config", c.configs);
    store.SetIntArray("associate.flags", c.flags);
    // A refused load has to leave this entry in place, and a successful one has to replace it,
    // even with an empty list.
    const std::vector<CFileAssociation> before = {{u"keep", u"Me", 1}};
    std::vector<CFileAssociation> list = before;
    ASSERT_EQ(ov::LoadAssociations(store, list), c.loads);
    EXPECT_EQ(list, c.loads ? c.expected : before);
}

// Arrays of unequal length refuse the whole list, but their contents are not judged: an empty word
// loads. Of a flags value only the low 32 bits count, so (1 << 32) | 5, which is 4294967301, loads
// as 5.
INSTANTIATE_TEST_SUITE_P(
    Table, AssociationsStoreTest,
    testing::Values(
        CAssociationCase{"EmptyArraysLoadEmpty", {}, {}, {}, true, {}},
        CAssociationCase{"FlagsLonger", {u"*.c"}, {u"C"}, {1, 1}, false, {}},
        CAssociationCase{"ConfigShorter", {u"*.c", u"*.h"}, {u"C"}, {1, 1}, false, {}},
        CAssociationCase{"DisabledAndRegex", {u"*.c", u"a.+"}, {u"C", u"R"}, {0, 3}, true,
                         {{u"*.c", u"C", 0}, {u"a.+", u"R", 3}}},
        CAssociationCase{"LowThirtyTwoBits", {u""}, {u"Nowhere"}, {(int64_t(1) << 32) | 5}, true,
                         {{u"", u"Nowhere", 5}}}),
    [](const testing::TestParamInfo<CAssociationCase>& info) { return std::string(info.param.name); });

// A plain TEST, so it runs in the suite AssociationsStoreTest, while the table's cases run under
// Table/AssociationsStoreTest. A test filter has to name both to run them all.
TEST(AssociationsStoreTest, BuiltInListRoundTripsInOrder)
{
    CMemorySettings store;
    const std::vector<CFileAssociation> builtIn = ov::MakeDefaultAssociations();
    ASSERT_TRUE(ov::SaveAssociations(store, builtIn));
    std::vector<CFileAssociation> loaded;
    ASSERT_TRUE(ov::LoadAssociations(store, loaded));
    EXPECT_EQ(loaded, builtIn);
    // Here associate.flags is never set, which refuses the list, whereas three empty arrays load
    // as an empty list. The earlier result must survive the refusal.
    CMemorySettings missing;
    missing.SetStringArray("associate.word", {});
    missing.SetStringArray("associate.config", {});
    EXPECT_FALSE(ov::LoadAssociations(missing, loaded));
    EXPECT_EQ(loaded, builtIn);
}

// ---- Menus --------------------------------------------------------------

CMenuEntry Entry(uint8_t level, uint8_t kind, std::u16string name = u"n", uint16_t command = 1)
{
    // The braces follow the member order of CMenuEntry, not the parameter order. Level and kind
    // have the same type, so swapping them would still compile.
    return {std::move(name), u"f", command, level, kind};
}

struct CMenuCase {
    const char* name;
    // Three numbers belong to each entry, and `names` sets how many entries are expected;
    // IntegersShort breaks that ratio on purpose.
    std::vector<int64_t> numbers;  // command, level, kind per entry
    std::vector<std::u16string> names;
    bool loads;
};

class MenuStoreTest : public testing::TestWithParam<CMenuCase> {};

// Menu number 5 is stored under the name UserMenu1. Unlike the associations loader, LoadMenu
// empties the caller's list when it refuses, so the expected size is then 0.
TEST_P(MenuStoreTest, Load)
{
    const CMenuCase& c = GetParam();
    CMemorySettings store;
    // Without a 1 here LoadMenu answers false whatever the arrays hold, and the refusal cases
    // would prove nothing.
    store.SetInt("menu.UserMenu1.custom", 1);
    store.SetIntArray("menu.UserMenu1", c.numbers);
    store.SetStringArray("menu.UserMenu1.name", c.names);
    // One empty file text per name, so that this array is never the reason for a refusal.
    store.SetStringArray("menu.UserMenu1.file", std::vector<std::u16string>(c.names.size()));
    std::vector<CMenuEntry> entries = {Entry(0, 2)};
    EXPECT_EQ(ov::LoadMenu(store, 5, entries), c.loads);
    EXPECT_EQ(entries.size(), c.loads ? c.names.size() : 0u);
}

// The longest name that loads, and one unit more, which is refused.
const std::u16string Name255(255, u'm');
const std::u16string Name256(256, u'm');

// A level may rise only by one and only right after an entry of kind 3, but may fall by any
// number: BackUpAnyLevels goes 0, 1, 2, 3 and back to 0. DeeperBelowCommand fails because level 1
// follows kind 2. Kinds 0 and 8 are refused, and -1 is read as a large unsigned value, beyond the
// 65535 allowed for a command.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuStoreTest,
    testing::Values(
        CMenuCase{"PopupTree", {0, 0, 3, 1, 1, 2, 2, 1, 2, 3, 0, 2}, {u"P", u"a", u"b", u"c"}, true},
        CMenuCase{"DeeperBelowCommand", {1, 0, 2, 1, 1, 2}, {u"a", u"b"}, false},
        CMenuCase{"DepthRisesByTwo", {0, 0, 3, 1, 2, 2}, {u"P", u"b"}, false},
        CMenuCase{"BackUpAnyLevels", {0, 0, 3, 0, 1, 3, 0, 2, 3, 1, 3, 2, 1, 0, 1}, {u"", u"", u"", u"", u""}, true},
        CMenuCase{"FirstAtLevelOne", {1, 1, 2}, {u"a"}, false},
        CMenuCase{"KindZero", {1, 0, 0}, {u"a"}, false},
        CMenuCase{"KindEight", {1, 0, 8}, {u"a"}, false},
        CMenuCase{"LevelSixtyFour", {0, 0, 3, 1, 64, 2}, {u"a", u"b"}, false},
        CMenuCase{"Command65536", {65536, 0, 2}, {u"a"}, false},
        CMenuCase{"Command65535", {65535, 0, 2}, {u"a"}, true},
        CMenuCase{"NegativeIsLargeUnsigned", {-1, 0, 2}, {u"a"}, false},
        CMenuCase{"NegativeLevel", {1, -1, 2}, {u"a"}, false},
        CMenuCase{"Name256", {1, 0, 2}, {Name256}, false},
        CMenuCase{"Name255", {1, 0, 2}, {Name255}, true},
        CMenuCase{"IntegersShort", {1, 0}, {u"a"}, false},
        CMenuCase{"NoEntries", {}, {}, true}),
    [](const testing::TestParamInfo<CMenuCase>& info) { return std::string(info.param.name); });

TEST(MenuStoreTest, NamesCustomFlagAndNumberRange)
{
    // The index is the menu number, and the name is part of the stored keys, so reordering or
    // renaming would lose saved menus. MenuCount must not exceed the names listed here.
    const char* names[] = {"MainMenu",  "ContextMenu", "TrayMenu1", "TrayMenu2", "TabMenu",
                           "UserMenu1", "UserMenu2",   "UserMenu3", "UserMenu4", "UserMenu5",
                           "UserMenu6", "UserMenu7",   "UserMenu8", "JumpListMenu"};
    for (int i = 0; i < ov::MenuCount; ++i)
        EXPECT_EQ(ov::MenuKeyName(i), names[i]);

    CMemorySettings store;
    // A null list stands for a menu that is not customised: the saver writes custom 0 and an empty
    // number array. Loading that answers false and empties the caller's list.
    ASSERT_TRUE(ov::SaveMenu(store, 0, nullptr));
    int64_t custom = -1;
    // Filled beforehand, so the empty result below shows that the array really was read.
    std::vector<int64_t> numbers{9};
    ASSERT_TRUE(store.GetInt("menu.MainMenu.custom", custom));
    EXPECT_EQ(custom, 0);
    ASSERT_TRUE(store.GetIntArray("menu.MainMenu", numbers));
    EXPECT_TRUE(numbers.empty());
    std::vector<CMenuEntry> entries = {Entry(0, 2)};
    EXPECT_FALSE(ov::LoadMenu(store, 0, entries));
    EXPECT_TRUE(entries.empty());

    // An empty list is not the same as a null one: it is saved with custom 1 and loads
    // successfully as a menu without entries.
    const std::vector<CMenuEntry> none;
    ASSERT_TRUE(ov::SaveMenu(store, 13, &none));
    ASSERT_TRUE(store.GetInt("menu.JumpListMenu.custom", custom));
    EXPECT_EQ(custom, 1);
    entries = {Entry(0, 2)};
    EXPECT_TRUE(ov::LoadMenu(store, 13, entries));
    EXPECT_TRUE(entries.empty());

    // Number 14 neither saves nor loads.
    CMemorySettings untouched;
    const std::vector<CMenuEntry> one = {Entry(0, 2)};
    EXPECT_FALSE(ov::SaveMenu(untouched, 14, &one));
    EXPECT_TRUE(EmptyStore(untouched));
    // A complete, valid menu under the keys that an empty menu name would give, so LoadMenu has to
    // refuse because of the number and not because of a missing key.
    untouched.SetInt("menu..custom", 1);
    untouched.SetIntArray("menu.", {1, 0, 2});
    untouched.SetStringArray("menu..name", {u"a"});
    untouched.SetStringArray("menu..file", {u""});
    entries = one;
    EXPECT_FALSE(ov::LoadMenu(untouched, 14, entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ov::LoadMenu(store, -1, entries));
}

// ---- URI schemes -------------------------------------------------------

TEST(UriSchemesStoreTest, SavedSortedWithMissingSwitchesOff)
{
    // `on` may be shorter than `names`; `stored` and `storedOn` are the arrays expected in the
    // store, after sorting.
    struct CCase {
        const char* name;
        std::vector<std::u16string> names;
        std::vector<bool> on;
        std::vector<std::u16string> stored;
        std::vector<int64_t> storedOn;
    };
    // Switches travel with their names, and a name without a switch is off: b, c, a with only b
    // switched on is stored as a, b, c with 0, 1, 0. Equal names keep their order, so the first
    // "ab" stays ahead with its 1. Units compare as unsigned: U+FF01 sorts last, where a signed
    // 16-bit compare would put it first.
    const CCase cases[] = {
        {"Sorted", {u"news", u"ftp", u"file"}, {true, false, true}, {u"file", u"ftp", u"news"}, {1, 0, 1}},
        {"ShortSwitchList", {u"b", u"c", u"a"}, {true}, {u"a", u"b", u"c"}, {0, 1, 0}},
        {"PrefixFirstStable", {u"ab", u"a", u"ab"}, {true, false, false}, {u"a", u"ab", u"ab"}, {0, 1, 0}},
        {"UnitsUnsigned", {u"\uFF01", u"\u00E9", u"z"}, {true, true, false}, {u"z", u"\u00E9", u"\uFF01"},
         {0, 1, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemorySettings store;
        ASSERT_TRUE(ov::SaveUriSchemes(store, c.names, c.on));
        // Read straight from the store, because a round trip through the loader alone would not
        // show which side did the sorting.
        std::vector<std::u16string> stored;
        std::vector<int64_t> storedOn;
        ASSERT_TRUE(store.GetStringArray("app.UriSchemes", stored));
        ASSERT_TRUE(store.GetIntArray("app.UriSchemesOn", storedOn));
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(storedOn, c.storedOn);
        std::vector<std::u16string> names;
        std::vector<bool> on;
        ASSERT_TRUE(ov::LoadUriSchemes(store, names, on));
        EXPECT_EQ(names, c.stored);
        EXPECT_EQ(on.size(), c.storedOn.size());
    }
}

TEST(UriSchemesStoreTest, LoadRefusals)
{
    // `names` and `switches` tell which of the two keys is written at all, so a missing key can be
    // tested apart from an empty array.
    struct CCase {
        const char* name;
        bool names, switches;
        std::vector<std::u16string> stored;
        std::vector<int64_t> storedOn;
    };
    // An empty scheme list is refused, although empty association arrays load. Both keys are
    // needed, with arrays of equal length.
    const CCase cases[] = {
        {"EmptyList", true, true, {}, {}},
        {"MissingNames", false, true, {u"a"}, {1}},
        {"MissingSwitches", true, false, {u"a"}, {1}},
        {"UnequalLengths", true, true, {u"a", u"b"}, {1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemorySettings store;
        if (c.names)
            store.SetStringArray("app.UriSchemes", c.stored);
        if (c.switches)
            store.SetIntArray("app.UriSchemesOn", c.storedOn);
        // Two lists of different lengths; a refusal must leave both alone, so the loader may not
        // fill one before it has checked the other.
        std::vector<std::u16string> names = {u"keep"};
        std::vector<bool> on = {true, false};
        EXPECT_FALSE(ov::LoadUriSchemes(store, names, on));
        EXPECT_EQ(names, std::vector<std::u16string>{u"keep"});
        EXPECT_EQ(on, (std::vector<bool>{true, false}));
    }
    // Any stored number other than 0 means on, negative ones included: 0 and -7 load as false and
    // true.
    CMemorySettings store;
    store.SetStringArray("app.UriSchemes", {u"a", u"b"});
    store.SetIntArray("app.UriSchemesOn", {0, -7});
    std::vector<std::u16string> names;
    std::vector<bool> on;
    ASSERT_TRUE(ov::LoadUriSchemes(store, names, on));
    EXPECT_EQ(on, (std::vector<bool>{false, true}));
    // An empty list would be refused on the next load: it is not written.
    CMemorySettings empty;
    EXPECT_FALSE(ov::SaveUriSchemes(empty, {}, {}));
    EXPECT_TRUE(EmptyStore(empty));
}

// ---- Savers against their loaders --------------------------------------

std::u16string RandomText(std::mt19937& rng, size_t most)
{
    // The surrogate halves are drawn one by one, so texts hold lone and reversed halves as well as
    // whole pairs. The zero unit tests texts that carry on after a terminator.
    static const char16_t Units[] = {u'a', u'Z', u' ', u';', u'\t', u'\0', 0xD83D, 0xDE00, 0xFF01, u'|'};
    // The length runs from 0 to `most` inclusive; the filler is overwritten below.
    std::u16string text(std::uniform_int_distribution<size_t>(0, most)(rng), u'a');
    for (char16_t& unit : text)
        unit = Units[std::uniform_int_distribution<size_t>(0, std::size(Units) - 1)(rng)];
    return text;
}

// Each field is drawn without regard to the others, so the smallest line count can exceed the
// largest, and the delimiter length need not match the delimiter text.
CSV RandomMode(std::mt19937& rng)
{
    const auto any = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    CSV mode;
    // Takes a reference to the whole array, so only buffers of MaxText + 1 units fit. `most` must
    // not exceed MaxText, or the closing zero is lost and a longer text would run past the buffer.
    const auto fill = [&](char16_t (&buffer)[CSV::MaxText + 1], size_t most) {
        const std::u16string text = RandomText(rng, most);
        std::fill(std::begin(buffer), std::end(buffer), u'\0');
        std::copy(text.begin(), text.end(), buffer);
    };
    fill(mode.m_szName, 40);
    fill(mode.m_szToolbarTitle, 40);
    // Mostly 0 to 3 units, one time in four up to 40. A text that is empty or starts with a zero
    // unit makes an empty delimiter, which the saver refuses.
    fill(mode.m_szDelimiter, any(0, 3) == 0 ? 40 : 3);
    mode.m_bAllowDelimiter = any(0, 1);
    mode.m_bAllowNL = any(0, 1);
    mode.m_bEscape = any(0, 1);
    mode.m_bEnableTitle = any(0, 1);
    mode.m_nMinDetectLines = static_cast<int32_t>(any(-5, 20));
    mode.m_nMaxDetectLines = static_cast<int32_t>(any(-5, 20));
    mode.m_nLinesCell = static_cast<int32_t>(any(-5, 20000000));
    mode.m_nDelimiterLen = static_cast<int32_t>(any(-1, 50));
    // One draw in five is zero, a quote character for which the saver refuses the whole list.
    mode.m_chQ = static_cast<char16_t>(any(0, 4) == 0 ? 0 : any(1, 65535));
    mode.m_nHeading = static_cast<uint8_t>(any(0, 255));
    mode.m_nRowHeading = static_cast<uint8_t>(any(0, 255));
    mode.m_byteMinDetectDelimiter = static_cast<uint8_t>(any(0, 255));
    mode.m_byteFirstDetectLine = static_cast<uint8_t>(any(0, 255));
    return mode;
}

// Draws a list of 0 to 12 entries whose levels follow from the entry before, since independent
// levels would rarely form a tree that the saver accepts.
std::vector<CMenuEntry> RandomMenu(std::mt19937& rng)
{
    const auto any = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    std::vector<CMenuEntry> entries(static_cast<size_t>(any(0, 12)));
    uint8_t level = 0;
    // Holds the kind of the previous entry. Starting at 3 lets the first entry move to level 1,
    // which is refused, so invalid lists come up often.
    uint8_t kind = 3;
    for (CMenuEntry& entry : entries) {
        // Mostly well-formed trees, with a bad value now and then.
        const int64_t roll = any(0, 40);
        // Of 41 rolls, 0 sets any level up to 70. Right after a kind 3 entry, rolls 1 to 19 go one
        // deeper. Otherwise a roll below 30 picks a level from 0 to the current one, and the
        // remaining rolls keep it.
        if (roll == 0)
            level = static_cast<uint8_t>(any(0, 70));
        else if (kind == 3 && roll < 20)
            ++level;
        else if (level > 0 && roll < 30)
            level = static_cast<uint8_t>(any(0, level));
        // Must come after the level is chosen, which still needs the previous kind. One draw in 61
        // is any byte, the others are 1 to 7.
        kind = static_cast<uint8_t>(any(0, 60) == 0 ? any(0, 255) : any(1, 7));
        // One name in 51 may grow to 300 units, past the 255 that load.
        entry = {RandomText(rng, any(0, 50) == 0 ? 300 : 8), RandomText(rng, 4),
                 static_cast<uint16_t>(any(0, 65535)), level, kind};
    }
    return entries;
}

// Either the saver refused and wrote nothing, or the list loads and saving what
// loaded writes the same store again.
void ExpectFixedPoint(const std::function<bool(CMemorySettings&)>& save,
                      const std::function<bool(const CMemorySettings&, CMemorySettings&)>& loadAndSave,
                      size_t& saved)
{
    CMemorySettings first;
    // A refusal is not counted in `saved`, so the callers can bound how many lists got through and
    // notice a saver that refuses everything.
    if (!save(first)) {
        EXPECT_TRUE(EmptyStore(first));
        return;
    }
    ++saved;
    CMemorySettings second;
    // `loadAndSave` folds several steps into one answer: the load, in some tests a comparison with
    // the original list, and the second save. A failure here can come from any of them.
    ASSERT_TRUE(loadAndSave(first, second)) << "a saved list the loader refuses";
    // Stores are compared because a saver may sort or complete a list; what counts is that a
    // second pass changes nothing more.
    EXPECT_TRUE(SameStore(first, second));
}

// The CSV and menu tests want more than Rounds / 10, that is 500, lists saved and at least one
// refused.
constexpr int Rounds = 5000;

TEST(ListSaverTest, CsvModesSaverWritesOnlyWhatLoads)
{
    std::mt19937 rng(20261218);
    size_t saved = 0;
    for (int round = 0; round < Rounds; ++round) {
        // Mostly short lists; now and then none, the most (64) or one too many.
        static const size_t Counts[] = {0, 64, 65, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
        std::vector<CSV> modes(Counts[std::uniform_int_distribution<size_t>(0, std::size(Counts) - 1)(rng)]);
        for (CSV& mode : modes)
            mode = RandomMode(rng);
        // The loaded modes are not compared with the originals, only the two stores with each
        // other.
        ExpectFixedPoint([&](CMemorySettings& s) { return ov::SaveCsvModes(s, modes); },
                         [](const CMemorySettings& s, CMemorySettings& out) {
                             std::vector<CSV> loaded;
                             return ov::LoadCsvModes(s, loaded) && ov::SaveCsvModes(out, loaded);
                         },
                         saved);
    }
    EXPECT_GT(saved, size_t(Rounds / 10));
    EXPECT_LT(saved, size_t(Rounds));
}

TEST(ListSaverTest, MenuSaverWritesOnlyWhatLoads)
{
    std::mt19937 rng(1812);
    size_t saved = 0;
    for (int round = 0; round < Rounds; ++round) {
        const std::vector<CMenuEntry> entries = RandomMenu(rng);
        // Numbers 14 and 15 lie past the last menu, so about one list in eight must be refused
        // whatever it holds.
        const int number = std::uniform_int_distribution<int>(0, 15)(rng);
        ExpectFixedPoint([&](CMemorySettings& s) { return ov::SaveMenu(s, number, &entries); },
                         [&](const CMemorySettings& s, CMemorySettings& out) {
                             std::vector<CMenuEntry> loaded;
                             // Stricter than the store comparison: a menu that is accepted has to
                             // come back exactly as it was given.
                             return ov::LoadMenu(s, number, loaded) && loaded == entries &&
                                    ov::SaveMenu(out, number, &loaded);
                         },
                         saved);
    }
    EXPECT_GT(saved, size_t(Rounds / 10));
    EXPECT_LT(saved, size_t(Rounds));
}

TEST(ListSaverTest, AssociationAndUriSaversWriteOnlyWhatLoads)
{
    std::mt19937 rng(7);
    size_t saved = 0;
    for (int round = 0; round < Rounds; ++round) {
        const size_t n = std::uniform_int_distribution<size_t>(0, 5)(rng);
        std::vector<CFileAssociation> associations(n);
        std::vector<std::u16string> names(n);
        // Its length is drawn apart from `n`, so there can be fewer switches than names, as many,
        // or more.
        std::vector<bool> on(std::uniform_int_distribution<size_t>(0, 6)(rng));
        for (size_t i = 0; i < n; ++i) {
            associations[i] = {RandomText(rng, 6), RandomText(rng, 6), static_cast<uint32_t>(rng())};
            names[i] = RandomText(rng, 4);
        }
        for (size_t i = 0; i < on.size(); ++i)
            on[i] = rng() % 2;
        // Associations must load back equal to the input, in the same order.
        ExpectFixedPoint([&](CMemorySettings& s) { return ov::SaveAssociations(s, associations); },
                         [&](const CMemorySettings& s, CMemorySettings& out) {
                             std::vector<CFileAssociation> loaded;
                             return ov::LoadAssociations(s, loaded) && loaded == associations &&
                                    ov::SaveAssociations(out, loaded);
                         },
                         saved);
        // No comparison with the input here: the saver sorts the names and fills in missing
        // switches, so the loaded lists may rightly differ from `names` and `on`.
        ExpectFixedPoint([&](CMemorySettings& s) { return ov::SaveUriSchemes(s, names, on); },
                         [](const CMemorySettings& s, CMemorySettings& out) {
                             std::vector<std::u16string> loadedNames;
                             std::vector<bool> loadedOn;
                             return ov::LoadUriSchemes(s, loadedNames, loadedOn) &&
                                    ov::SaveUriSchemes(out, loadedNames, loadedOn);
                         },
                         saved);
    }
    // Each round counts up to two saves, so 10000 is the most. More than 5000 can be reached only
    // if both savers accept lists; empty URI lists, about one round in six, are always refused.
    EXPECT_GT(saved, size_t(Rounds));
}

TEST(ListSaverTest, ActiveItemsSaverWritesOnlyWhatLoads)
{
    std::mt19937 rng(99);
    // No refusal is tested here, so ExpectFixedPoint is not used: what is saved must load in every
    // round.
    for (int round = 0; round < 500; ++round) {
        ov::CActiveItems items;
        for (int k = 0; k < 6; ++k) {
            // Six draws may hit the same cell twice; the later one then overwrites the earlier,
            // and the other cells keep their defaults.
            ov::CActiveItem& item = items.m_item[rng() % ov::CActiveItems::Rows][rng() % ov::CActiveItems::Actions];
            item.m_nAction = static_cast<uint8_t>(rng() % 14);
            item.m_nFlags = static_cast<uint8_t>(rng() % 3);
            item.m_nID = static_cast<uint16_t>(rng());
            // Half of the draws leave the path as it is, so cells with and without a path are both
            // saved.
            item.m_sPath = rng() % 2 ? item.m_sPath : RandomText(rng, 5);
        }
        CMemorySettings first;
        ov::SaveActiveItems(first, items);
        ov::CActiveItems loaded;
        ASSERT_TRUE(ov::LoadActiveItems(first, loaded));
        CMemorySettings second;
        ov::SaveActiveItems(second, loaded);
        EXPECT_TRUE(SameStore(first, second));
    }
}

TEST(ListSaverTest, RefusedCsvListsWriteNothing)
{
    // Each bad mode below differs from this one in a single field, so a refusal can have only that
    // cause.
    const CSV good(u"Good", -1, u",", 1, true, true, 0, 0, 0, 0, false, 10, true, u"G", u'"');
    CSV noQuote = good;
    noQuote.m_chQ = 0;
    CSV noDelimiter = good;
    noDelimiter.m_szDelimiter[0] = 0;
    // QuoteZero puts the bad mode after a good one: the saver has to check the whole list before
    // it writes, or keys of the first mode would stay behind.
    const std::pair<const char*, std::vector<CSV>> cases[] = {
        {"Empty", {}},
        {"SixtyFive", std::vector<CSV>(65, good)},
        {"QuoteZero", {good, noQuote}},
        {"EmptyDelimiter", {noDelimiter}},
    };
    for (const auto& [name, modes] : cases) {
        SCOPED_TRACE(name);
        CMemorySettings store;
        EXPECT_FALSE(ov::SaveCsvModes(store, modes));
        EXPECT_TRUE(EmptyStore(store));
    }
    // The counterpart to the refusals: it proves that `good` itself is valid and that 64 modes are
    // still allowed.
    CMemorySettings store;
    EXPECT_TRUE(ov::SaveCsvModes(store, std::vector<CSV>(64, good)));
}

// ---- The file route -----------------------------------------------------

TEST(ListSaverTest, AllListsThroughASettingsFile)
{
    namespace fs = std::filesystem;
    // mkdtemp overwrites the six X in place, so the string has to end with them and be writable;
    // afterwards it holds the real folder name.
    std::string folder = (fs::temp_directory_path() / "ov-lists-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::u16string path = U16(folder + "/settings.json");

    std::vector<CSV> modes;
    ov::MakeDefaultCsvModes(modes);
    // Adds a surrogate pair, an accented letter, a two-unit delimiter and an empty title to the
    // built-in modes, to take them through the file as well.
    modes.emplace_back(u"Caf\u00E9 \U0001F600", -1, u"::", 2, false, false, 2, 40, 3, 1, true, 7, false, u"",
                       u'\'');
    const std::vector<CFileAssociation> associations = {{u"*.c; *.h", u"C++", 1}, {u"^a.+$", u"Rx", 3},
                                                        {u"", u"Empty", 0}};
    // Out of order on purpose: they come back as ftp, https, with the switches moved along to
    // false, true.
    const std::vector<std::u16string> schemes = {u"https", u"ftp"};
    const std::vector<bool> on = {true, false};
    const std::vector<CMenuEntry> menu = {Entry(0, 3, u"Popup"), Entry(1, 2, u"", 512), Entry(1, 1, u""),
                                          Entry(0, 6, u"Macro \u00E9")};
    ov::CActiveItems items;
    items.m_item[2][3] = {11, 1, 500, u"/home/u/Tool"};

    // All five lists share one store and one file, so this also shows that their keys do not
    // overwrite each other.
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveCsvModes(store, modes));
    ASSERT_TRUE(ov::SaveAssociations(store, associations));
    ASSERT_TRUE(ov::SaveUriSchemes(store, schemes, on));
    ASSERT_TRUE(ov::SaveMenu(store, 7, &menu));
    ov::SaveActiveItems(store, items);
    ASSERT_TRUE(ov::SaveSettingsFile(path.c_str(), store));

    CMemorySettings read;
    ASSERT_TRUE(ov::LoadSettingsFile(path.c_str(), read));
    std::error_code ec;
    // Removed before the lists are checked, since a failing ASSERT below would leave the function
    // and skip the cleanup; the data is already in `read`. With the error code, a failed removal
    // does not throw.
    fs::remove_all(folder, ec);

    std::vector<CSV> loadedModes;
    std::vector<CFileAssociation> loadedAssociations;
    std::vector<std::u16string> loadedSchemes;
    std::vector<bool> loadedOn;
    std::vector<CMenuEntry> loadedMenu;
    ov::CActiveItems loadedItems;
    ASSERT_TRUE(ov::LoadCsvModes(read, loadedModes));
    ASSERT_TRUE(ov::LoadAssociations(read, loadedAssociations));
    ASSERT_TRUE(ov::LoadUriSchemes(read, loadedSchemes, loadedOn));
    ASSERT_TRUE(ov::LoadMenu(read, 7, loadedMenu));
    ASSERT_TRUE(ov::LoadActiveItems(read, loadedItems));
    // An ASSERT, because the loop indexes both lists by the size of `modes`.
    ASSERT_EQ(loadedModes.size(), modes.size());
    for (size_t i = 0; i < modes.size(); ++i) {
        // One side is made a string so that the texts are compared; two plain arrays would compare
        // by address.
        EXPECT_EQ(std::u16string(loadedModes[i].m_szName), modes[i].m_szName);
        EXPECT_EQ(std::u16string(loadedModes[i].m_szDelimiter), modes[i].m_szDelimiter);
        EXPECT_EQ(loadedModes[i].GetFlags(), modes[i].GetFlags());
        EXPECT_EQ(loadedModes[i].m_chQ, modes[i].m_chQ);
        EXPECT_EQ(loadedModes[i].m_nHeading, modes[i].m_nHeading);
        EXPECT_EQ(loadedModes[i].m_nLinesCell, modes[i].m_nLinesCell);
    }
    EXPECT_EQ(loadedAssociations, associations);
    EXPECT_EQ(loadedSchemes, (std::vector<std::u16string>{u"ftp", u"https"}));
    EXPECT_EQ(loadedOn, (std::vector<bool>{false, true}));
    EXPECT_EQ(loadedMenu, menu);
    EXPECT_TRUE(loadedItems == items);
    // What came from the file must be acceptable to the savers again; only their answers are
    // checked here, not the keys they write.
    CMemorySettings again;
    ASSERT_TRUE(ov::SaveCsvModes(again, loadedModes));
    ASSERT_TRUE(ov::SaveMenu(again, 7, &loadedMenu));
}

}  // namespace
