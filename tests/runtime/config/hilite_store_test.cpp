/*
 * Checks how user highlight words are written to a settings store and read back. A list becomes
 * three parallel arrays under "hilite.word", "hilite.color" and "hilite.flags", where equal
 * indexes belong together. Saving does the filtering, case folding and sorting and leaves out
 * words that are built in; loading keeps the stored order and replaces the list only if all three
 * keys exist. Two tables drive the single directions, and the tests at the end run both in turn to
 * show that a saved list stays stable.
 */
#include "core/runtime/config/hilite_store.h"

#include "core/runtime/host/locale/locale.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct CStored {
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
};

CStored Read(const ov::CMemorySettings& store)
{
    CStored s;
    store.GetStringArray("hilite.word", s.words);
    store.GetIntArray("hilite.color", s.colors);
    store.GetIntArray("hilite.flags", s.flags);
    return s;
}

// The colour is a signed byte, so the colour called 255 in the case names is passed as -1.
CHilite Entry(std::u16string text, int8_t color, uint64_t flags = 0)
{
    return ov::MakeHiliteEntry(std::move(text), color, flags);
}

// The first two lists go into the save; the three vectors are the arrays expected in the store.
struct CSaveCase {
    const char* name;
    CHiliteList list;
    CHiliteList builtIn;
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
};

class HiliteStoreSave : public ::testing::TestWithParam<CSaveCase> {};

TEST_P(HiliteStoreSave, WritesTheThreeArrays)
{
    const CSaveCase& c = GetParam();
    ov::CMemorySettings store;
    ov::SaveUserHiliteWords(store, c.list, c.builtIn);
    const CStored s = Read(store);
    EXPECT_EQ(s.words, c.words);
    EXPECT_EQ(s.colors, c.colors);
    EXPECT_EQ(s.flags, c.flags);
}

// Regular expressions come first in arrival order, then case-sensitive words, then the others, the
// last two groups sorted by text. Thus "Zx", "Yb", "aa" is right although "aa" arrived first. The
// flags add up: 2 for a regular expression and 16 for case give 18. A word counts as built in only
// if folded text, colour and options agree: "Word" with colour 1 matches "WORD" and goes, while
// colour 2 or the whole-word option keeps "word". Texts of 10000 units are written, 10001 are not.
const CSaveCase SaveCases[] = {
    {"SortedByText", {Entry(u"Beta", 1), Entry(u"alpha", 1)}, {}, {u"alpha", u"beta"}, {1, 1}, {0, 0}},
    {"GroupOrderWins",
     {Entry(u"aa", 1), Entry(u"Yb", 1, HiliteCase), Entry(u"Zx", 1, HiliteRegExp)},
     {},
     {u"Zx", u"Yb", u"aa"},
     {1, 1, 1},
     {2, 16, 0}},
    {"RegexKeepsArrivalOrder",
     {Entry(u"b+", 1, HiliteRegExp), Entry(u"a+", 2, HiliteRegExp | HiliteCase)},
     {},
     {u"b+", u"a+"},
     {1, 2},
     {2, 18}},
    {"EqualTextsKeepArrivalOrder",
     {Entry(u"same", 1), Entry(u"other", 3), Entry(u"SAME", 2)},
     {},
     {u"other", u"same", u"same"},
     {3, 1, 2},
     {0, 0, 0}},
    {"BuiltInDuplicateAfterFoldingIsLeftOut",
     {Entry(u"Word", 1), Entry(u"word", 2), Entry(u"word", 1, HiliteWholeWord)},
     {Entry(u"WORD", 1)},
     {u"word", u"word"},
     {2, 1},
     {0, 1}},
    {"Colour255NeitherWrittenNorBuiltIn",
     {Entry(u"x", -1), Entry(u"y", 4)},
     {Entry(u"y", -1)},
     {u"y"},
     {4},
     {0}},
    {"UnusableTextsDropped",
     {Entry(u"", 1), Entry(std::u16string(10001, u'a'), 1), Entry(std::u16string(10000, u'b'), 1)},
     {},
     {std::u16string(10000, u'b')},
     {1},
     {0}},
    {"NegativeColourSignExtended", {Entry(u"n", -2, HiliteInsideTag)}, {}, {u"n"}, {-2}, {32}},
    {"EmptyListsWriteEmptyArrays", {}, {}, {}, {}, {}},
};

// The name of a row becomes part of the test name, so it must be unique and contain no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, HiliteStoreSave, ::testing::ValuesIn(SaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CLoadCase {
    const char* name;
    std::vector<std::u16string> words;
    std::vector<int64_t> colors, flags;
    std::vector<std::u16string> texts;  // loaded texts in order
    std::vector<uint64_t> options;      // loaded options in order
};

class HiliteStoreLoad : public ::testing::TestWithParam<CLoadCase> {};

TEST_P(HiliteStoreLoad, ReadsInStoredOrder)
{
    const CLoadCase& c = GetParam();
    ov::CMemorySettings store;
    store.SetStringArray("hilite.word", c.words);
    store.SetIntArray("hilite.color", c.colors);
    store.SetIntArray("hilite.flags", c.flags);
    // The list starts with an entry so that a load which appended instead of replacing would fail
    // the size check.
    CHiliteList list{Entry(u"old", 1)};
    ASSERT_TRUE(ov::LoadUserHiliteWords(store, list));
    // Stops here on a wrong size, because the loop indexes the expected vectors by the size of the
    // list.
    ASSERT_EQ(list.size(), c.texts.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].m_sWord, c.texts[i]) << i;
        EXPECT_EQ(list[i].GetFlags(), c.options[i]) << i;
    }
}

// The shortest array limits the result: two colours for three words give two entries. Only the low
// byte of a number counts, so 0x110 means 16, and 255, -1 and 0x1FF all mean the colour that is
// dropped. The words with a zero unit need an explicit length, since a plain literal would end at
// that unit; "ab" remains of the first, and the second becomes empty and is dropped.
const CLoadCase LoadCases[] = {
    {"StoredOrderNoSorting", {u"b", u"A"}, {1, 1}, {0, 0}, {u"b", u"a"}, {0, 0}},
    {"ShortColourArrayLimits", {u"a", u"b", u"c"}, {1, 1}, {0, 0, 0}, {u"a", u"b"}, {0, 0}},
    {"Flag64GivesNoOption", {u"Ab"}, {1}, {64}, {u"ab"}, {0}},
    {"Flag18IsRegexAndCaseUnfolded", {u"Ab"}, {1}, {18}, {u"Ab"}, {18}},
    {"HighBitsOfFlagsIgnored", {u"Ab"}, {1}, {0x110}, {u"Ab"}, {16}},
    {"NulCutsTheWord", {std::u16string(u"ab\0cd", 5), std::u16string(u"\0x", 2)}, {1, 1}, {0, 0}, {u"ab"}, {0}},
    {"EmptyWordDropped", {u"", u"z"}, {1, 1}, {0, 0}, {u"z"}, {0}},
    {"Colour255Dropped", {u"a", u"b", u"c"}, {255, -1, 0x1FF}, {0, 0, 0}, {}, {}},
    {"EmptyArraysEmptyTheList", {}, {}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HiliteStoreLoad, ::testing::ValuesIn(LoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the folding of single units with MapCase, because stored words are found again only if
// both agree on lower case.
TEST(HiliteStoreTest, FoldingMatchesTheCaseMapping)
{
    for (char32_t unit = 1; unit < 0x3100; ++unit) {
        // Surrogates are skipped: alone they are not characters and have no case.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue;
        const char16_t ch = static_cast<char16_t>(unit);
        char16_t lower = ch;
        ASSERT_EQ(ov::MapCase(nullptr, ov::MapCaseLower, &ch, 1, &lower, 1), 1);
        CHilite entry = Entry(std::u16string(1, ch), 1);
        ov::FoldHiliteCase(entry);
        ASSERT_EQ(entry.m_sWord, std::u16string(1, lower)) << unsigned(unit);
    }
}

// Removes one key at a time. The two arrays that remain are valid, so only the missing one can
// cause the refusal.
TEST(HiliteStoreTest, MissingKeyKeepsTheList)
{
    for (const char* missing : {"hilite.word", "hilite.color", "hilite.flags"}) {
        ov::CMemorySettings store;
        if (std::string(missing) != "hilite.word")
            store.SetStringArray("hilite.word", {u"a"});
        if (std::string(missing) != "hilite.color")
            store.SetIntArray("hilite.color", {1});
        if (std::string(missing) != "hilite.flags")
            store.SetIntArray("hilite.flags", {0});
        CHiliteList list{Entry(u"kept", 3)};
        EXPECT_FALSE(ov::LoadUserHiliteWords(store, list)) << missing;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].m_sWord, u"kept");
    }
}

TEST(HiliteStoreTest, SaveLoadSaveWritesTheSameArrays)
{
    uint32_t seed = 77;
    // The shift drops the lowest bits, which repeat after a short period in a generator of this
    // kind and would make the small remainders below regular.
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    const uint64_t flagChoices[] = {0, HiliteCase, HiliteRegExp, HiliteWholeWord | HiliteInsideTag, 64 | HiliteCase};
    CHiliteList list;
    for (int i = 0; i < 3000; ++i) {
        std::u16string text;
        // One to four units from eight letters in both cases produce many texts that are equal
        // after folding, which puts the order of equal entries to the test.
        for (uint32_t n = 1 + next() % 4; n > 0; --n)
            text.push_back(u"aAbBzZ\u00C4\u00E4"[next() % 8]);
        list.push_back(Entry(text, static_cast<int8_t>(next() % 6), flagChoices[next() % 5]));
    }
    ov::CMemorySettings first, second;
    ov::SaveUserHiliteWords(first, list, {Entry(u"ab", 1)});
    CHiliteList loaded;
    ASSERT_TRUE(ov::LoadUserHiliteWords(first, loaded));
    // The second save gets the loaded list. Equal arrays mean that the first save already wrote
    // everything in final order and stored no option that a load would not bring back.
    ov::SaveUserHiliteWords(second, loaded, {Entry(u"ab", 1)});
    const CStored a = Read(first), b = Read(second);
    EXPECT_EQ(a.words, b.words);
    EXPECT_EQ(a.colors, b.colors);
    EXPECT_EQ(a.flags, b.flags);
}

// Each cycle saves the list that the previous one loaded, so a sort that swapped equal texts would
// show up as colours 2, 1.
TEST(HiliteStoreTest, EqualTextsKeepTheirColoursThroughCycles)
{
    CHiliteList list{Entry(u"same", 1), Entry(u"same", 2)};
    for (int cycle = 0; cycle < 3; ++cycle) {
        ov::CMemorySettings store;
        ov::SaveUserHiliteWords(store, list, {});
        EXPECT_EQ(Read(store).colors, (std::vector<int64_t>{1, 2})) << cycle;
        ASSERT_TRUE(ov::LoadUserHiliteWords(store, list));
    }
}

} // namespace
