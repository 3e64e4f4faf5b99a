/*
 * Saves lists of CSV modes into an in-memory settings store, alters the stored arrays by hand and
 * checks what the loader accepts, refuses or clamps. The store holds a list as parallel arrays
 * under "csv." keys, one element per mode, so a test can spoil one value by replacing one array.
 * SampleModes makes the lists and SameModes compares them after loading. A test has to save before
 * it overwrites a key, so that the other arrays are present and valid and only the altered one can
 * decide the result.
 */
#include "core/runtime/host/csv_modes.h"

#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every value stays in a range the loader keeps, or a loaded list could not equal the saved one:
// the heading runs from 0 to 8 through i % 9 and the longest detection limit is 10 + 63 = 73
// lines. Names repeat after 26 modes, so modes 0 and 26 are both "ModeA" and a list with duplicate
// names must load.
std::vector<CSV> SampleModes(size_t count)
{
    std::vector<CSV> modes;
    for (size_t i = 0; i < count; ++i) {
        const std::u16string name = u"Mode" + std::u16string(1, char16_t(u'A' + i % 26));
        modes.emplace_back(name.c_str(), -1, u";;", 2, i % 2 == 0, true, uint8_t(i % 9), int(10 + i), 2, 3, true,
                           500, true, u"M", u'\'');
    }
    return modes;
}

// Compares the sizes first, so that b[i] exists for each index of a. One side of each text
// comparison is turned into a string, because comparing the two char16_t arrays directly would
// compare addresses.
bool SameModes(const std::vector<CSV>& a, const std::vector<CSV>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::u16string(a[i].m_szName) != b[i].m_szName || std::u16string(a[i].m_szDelimiter) != b[i].m_szDelimiter ||
            a[i].GetFlags() != b[i].GetFlags() || a[i].m_nMaxDetectLines != b[i].m_nMaxDetectLines ||
            a[i].m_nHeading != b[i].m_nHeading || a[i].m_chQ != b[i].m_chQ || a[i].m_nLinesCell != b[i].m_nLinesCell)
            return false;
    }
    return true;
}

TEST(CsvModesStoreTest, RoundTripAndListLimits)
{
    // 1 and 64 are the smallest and largest list sizes that can be saved; 0 and 65 are refused at
    // the end of this test.
    for (size_t count : {1u, 64u}) {
        ov::CMemorySettings store;
        const std::vector<CSV> saved = SampleModes(count);
        ov::SaveCsvModes(store, saved);
        std::vector<CSV> loaded;
        ASSERT_TRUE(ov::LoadCsvModes(store, loaded)) << count;
        EXPECT_TRUE(SameModes(saved, loaded)) << count;
    }
    // The saver refuses both lists below; the stores are made by hand.
    std::vector<CSV> modes = SampleModes(2);
    ov::CMemorySettings store;
    ASSERT_TRUE(ov::SaveCsvModes(store, SampleModes(64)));
    // This copy is what the loops walk. Walking the store's own maps while SetIntArray and
    // SetStringArray change them would mix reading and writing.
    const ov::CMemorySettings saved64 = store;
    for (const auto& entry : saved64.IntArrays()) {
        std::vector<int64_t> values = entry.second;
        // Repeating the last element makes each array 65 long with valid values, so only the
        // length can make the load fail.
        values.push_back(values.back());
        store.SetIntArray(entry.first, values);
    }
    for (const auto& entry : saved64.StringArrays()) {
        std::vector<std::u16string> values = entry.second;
        values.push_back(values.back());
        store.SetStringArray(entry.first, values);
    }
    EXPECT_FALSE(ov::LoadCsvModes(store, modes));
    // Now all arrays are present and of equal length, but that length is 0, which is refused as
    // well.
    for (const auto& entry : saved64.IntArrays())
        store.SetIntArray(entry.first, {});
    for (const auto& entry : saved64.StringArrays())
        store.SetStringArray(entry.first, {});
    EXPECT_FALSE(ov::LoadCsvModes(store, modes));
    // Neither refused load may touch the caller's list: it still holds the two modes it had
    // before.
    EXPECT_TRUE(SameModes(modes, SampleModes(2)));
    EXPECT_FALSE(ov::SaveCsvModes(store, SampleModes(65)));
    EXPECT_FALSE(ov::SaveCsvModes(store, {}));
}

// One bad quote or separator, or one array of a different length, makes the load fail as a whole;
// the good mode beside it is not loaded alone.
TEST(CsvModesStoreTest, BadElementsRefuseTheWholeList)
{
    struct CCase { const char* name; const char* key; int64_t value; std::u16string delimiter; bool loads; };
    // A quote of 70000 does not fit in 16 bits: cut down it would become 4464, a valid-looking
    // unit, so the range has to be checked before the value is narrowed. A separator may have 39
    // units but not 40. The strings with a NUL are built with an explicit length, as a plain
    // literal would end at the NUL.
    const CCase cases[] = {
        {"quote_zero", "csv.quote", 0, u",", false},
        {"quote_too_big", "csv.quote", 70000, u",", false},
        {"apostrophe", "csv.quote", 39, u",", true},
        {"delimiter_40", "csv.quote", 34, std::u16string(40, u'-'), false},
        {"delimiter_39", "csv.quote", 34, std::u16string(39, u'-'), true},
        {"delimiter_empty", "csv.quote", 34, u"", false},
        {"delimiter_nul", "csv.quote", 34, std::u16string(1, u'\0'), false},
        {"delimiter_inner_nul", "csv.quote", 34, std::u16string(u"a\0b", 3), false},
        {"tab", "csv.quote", 34, u"\t", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ov::CMemorySettings store;
        ov::SaveCsvModes(store, SampleModes(2));
        // The first mode gets a valid quote and, below, a valid separator; the tested value sits
        // in the second, so the loader has to check beyond the first element.
        store.SetIntArray(c.key, {34, c.value});
        store.SetStringArray("csv.delimiter", {u",", c.delimiter});
        std::vector<CSV> modes = g_SVArray;
        EXPECT_EQ(ov::LoadCsvModes(store, modes), c.loads);
        // The built-in list and the saved one both have two modes, so the size is 2 after a load
        // and after a refusal alike.
        EXPECT_EQ(modes.size(), 2u);
    }
    // Two modes are saved and then one array is cut to a single element, once among the numbers
    // and once among the texts. Mode 1 would have no value there.
    for (const char* shortKey : {"csv.heading", "csv.title"}) {
        SCOPED_TRACE(shortKey);
        ov::CMemorySettings store;
        ov::SaveCsvModes(store, SampleModes(2));
        if (std::string(shortKey) == "csv.title")
            store.SetStringArray(shortKey, {u"T"});
        else
            store.SetIntArray(shortKey, {1});
        std::vector<CSV> modes;
        EXPECT_FALSE(ov::LoadCsvModes(store, modes));
    }
}

// One stored value each, and the field it loads as.
TEST(CsvModesStoreTest, StoredValuesLoadClampedTable)
{
    struct CCase {
        const char* name;
        const char* key;
        int64_t value;
        // Returns the field widened to int64_t, so one table can check fields of different types.
        // The lambdas below capture nothing and therefore convert to this plain function pointer.
        int64_t (*field)(const CSV&);
        int64_t expected;
    };
    const auto flags = [](const CSV& m) -> int64_t { return m.GetFlags(); };
    const auto maxLines = [](const CSV& m) -> int64_t { return m.m_nMaxDetectLines; };
    const auto linesCell = [](const CSV& m) -> int64_t { return m.m_nLinesCell; };
    const auto minDelimiter = [](const CSV& m) -> int64_t { return m.m_byteMinDetectDelimiter; };
    const auto firstLine = [](const CSV& m) -> int64_t { return m.m_byteFirstDetectLine; };
    const auto heading = [](const CSV& m) -> int64_t { return m.m_nHeading; };
    const auto rowHeading = [](const CSV& m) -> int64_t { return m.m_nRowHeading; };
    const auto minLines = [](const CSV& m) -> int64_t { return m.m_nMinDetectLines; };
    // Flags 6 has bits 1 and 2: newline falls away without bit 0, and escape falls away because
    // bit 1 was set, which leaves 0. Flags 7 keeps bits 0 and 1 and loses escape, which leaves 3.
    // A detection limit of 0 or less becomes 16, while other fields go to the nearest bound: 300
    // becomes 255, not the 44 that a cast to a byte would give.
    const CCase cases[] = {
        {"flags6_none", "csv.flags", 6, flags, 0},
        {"flags7_delimiter_newline", "csv.flags", 7, flags, 3},
        {"flags4_escape", "csv.flags", 4, flags, 4},
        {"flags8_title", "csv.flags", 8, flags, 8},
        {"maxLines0", "csv.maxDetectLines", 0, maxLines, 16},
        {"maxLinesNegative", "csv.maxDetectLines", -5, maxLines, 16},
        {"linesCell0", "csv.linesCell", 0, linesCell, 1},
        {"linesCellNegative", "csv.linesCell", -5, linesCell, 1},
        {"linesCellHuge", "csv.linesCell", 20000000, linesCell, 10000000},
        {"minDelimiter0", "csv.minDetectDelimiter", 0, minDelimiter, 1},
        {"minDelimiter1", "csv.minDetectDelimiter", 1, minDelimiter, 1},
        {"minDelimiter300", "csv.minDetectDelimiter", 300, minDelimiter, 255},
        {"firstLine150", "csv.firstDetectLine", 150, firstLine, 99},
        {"heading9", "csv.heading", 9, heading, 8},
        {"headingNegative", "csv.heading", -1, heading, 0},
        {"rowHeading300", "csv.rowHeading", 300, rowHeading, 255},
        {"minLinesNegative", "csv.minDetectLines", -1, minLines, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ov::CMemorySettings store;
        ASSERT_TRUE(ov::SaveCsvModes(store, SampleModes(1)));
        store.SetIntArray(c.key, {c.value});
        std::vector<CSV> modes;
        // Unlike a bad quote or separator, a number out of range does not refuse the list. The
        // assertion also guards modes[0] below.
        ASSERT_TRUE(ov::LoadCsvModes(store, modes));
        EXPECT_EQ(c.field(modes[0]), c.expected);
    }
}

TEST(CsvModesStoreTest, LongTextsAreCutAtACodePoint)
{
    ov::CMemorySettings store;
    ASSERT_TRUE(ov::SaveCsvModes(store, SampleModes(1)));
    // The emoji takes units 39 and 40 of the name. A plain cut at 39 units would keep half of its
    // surrogate pair, so the name ends after 38.
    store.SetStringArray("csv.name", {std::u16string(38, u'n') + u"\U0001F600tail"});
    // The length of 6 keeps the inner NUL in the stored text; the loaded title ends there.
    store.SetStringArray("csv.title", {std::u16string(u"ti\0tle", 6)});
    std::vector<CSV> modes;
    ASSERT_TRUE(ov::LoadCsvModes(store, modes));
    EXPECT_EQ(std::u16string(modes[0].m_szName), std::u16string(38, u'n'));
    EXPECT_EQ(std::u16string(modes[0].m_szToolbarTitle), u"ti");
}

TEST(CsvModesStoreTest, NumbersAreClampedAndTextsCut)
{
    ov::CMemorySettings store;
    ov::SaveCsvModes(store, SampleModes(1));
    // Here the 39th unit is a whole character, so the cut keeps all 39 units.
    store.SetStringArray("csv.name", {std::u16string(50, u'n')});
    store.SetIntArray("csv.heading", {20});
    store.SetIntArray("csv.maxDetectLines", {0});
    store.SetIntArray("csv.minDetectDelimiter", {0});
    store.SetIntArray("csv.firstDetectLine", {500});
    store.SetIntArray("csv.linesCell", {-4});
    store.SetIntArray("csv.rowHeading", {300});
    store.SetIntArray("csv.minDetectLines", {-1});
    store.SetIntArray("csv.flags", {6});  // allow-newline without allow-delimiter, escape with it
    std::vector<CSV> modes;
    ASSERT_TRUE(ov::LoadCsvModes(store, modes));
    const CSV& m = modes[0];
    EXPECT_EQ(std::u16string(m.m_szName).size(), 39u);
    EXPECT_EQ(m.m_nHeading, 8);
    EXPECT_EQ(m.m_nMaxDetectLines, 16);
    EXPECT_EQ(m.m_byteMinDetectDelimiter, 1);
    EXPECT_EQ(m.m_byteFirstDetectLine, 99);
    EXPECT_EQ(m.m_nLinesCell, 1);
    EXPECT_EQ(m.m_nRowHeading, 255);
    EXPECT_EQ(m.m_nMinDetectLines, 0);
    EXPECT_EQ(m.GetFlags(), 0u);  // bit 1 needs bit 0; escape needs bits 0 and 1 clear
}

} // namespace
