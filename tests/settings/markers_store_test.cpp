/*
 * Checks how a list of markers travels to and from a settings store as four parallel arrays, and
 * how text is cut to a number of UTF-16 units. MarkerLoad puts one raw marker straight into an
 * in-memory store with PutOne, loads it, compares the stored fields through ValuesOf, then saves
 * the result again. The plain marker tests start from Marker and SaveMarkers instead, and one of
 * them damages the saved arrays before loading. Where a load may refuse or must empty the list,
 * the target already holds an "old" marker, so an untouched list can be told from a replaced one.
 */
#include "core/settings/markers_store.h"

#include "core/settings/cut_units.h"
#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ov::CMarkerCore;
using ov::CMemorySettings;
using ov::test::IsEmptyStore;
using ov::test::Units;

// Leaves out m_pRegex and m_bRegexFailed, so markers compare by what is stored and not by their
// compiled state.
struct CMarkerValues {
    std::u16string word;
    std::u16string title;
    uint8_t color;
    uint8_t flags;

    bool operator==(const CMarkerValues&) const = default;
};

std::vector<CMarkerValues> ValuesOf(const std::vector<CMarkerCore>& markers)
{
    std::vector<CMarkerValues> values;
    for (const CMarkerCore& m : markers)
        values.push_back({m.m_strWord, m.m_strTitle, m.m_nColor, m.m_nFlags});
    return values;
}

// The defaults make a marker the saver accepts ('3' lies in '0' to '9'), so each refusal case
// spoils a single field.
CMarkerCore Marker(std::u16string word, uint8_t color = '3', uint8_t flags = 0, std::u16string title = {})
{
    CMarkerCore m;
    m.m_strWord = std::move(word);
    m.m_strTitle = std::move(title);
    m.m_nColor = color;
    m.m_nFlags = flags;
    return m;
}

// Writes the arrays without SaveMarkers, which would refuse the bad values. The int64_t parameters
// let a color such as 0x100 + '5' arrive uncut.
void PutOne(CMemorySettings& store, const std::u16string& word, const std::u16string& title, int64_t color,
            int64_t flags)
{
    store.SetStringArray("markers.word", {word});
    store.SetStringArray("markers.title", {title});
    store.SetIntArray("markers.color", {color});
    store.SetIntArray("markers.flags", {flags});
}

// One stored marker and what the load makes of it (nothing: refused).
struct CLoadCase {
    const char* name;
    std::u16string word;
    std::u16string title;
    int64_t color;
    int64_t flags;
    std::optional<CMarkerValues> loaded;
};

class MarkerLoad : public testing::TestWithParam<CLoadCase> {};

TEST_P(MarkerLoad, TakesOrRefusesOneMarker)
{
    const CLoadCase& c = GetParam();
    CMemorySettings store;
    PutOne(store, c.word, c.title, c.color, c.flags);
    // A successful load must replace this entry, not add to it, hence the size of 1 checked below.
    std::vector<CMarkerCore> markers{Marker(u"old")};
    const bool ok = ov::LoadMarkers(store, markers);
    ASSERT_EQ(ok, c.loaded.has_value());
    if (!ok) {
        EXPECT_EQ(ValuesOf(markers), ValuesOf({Marker(u"old")}));
        return;
    }
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(ValuesOf(markers)[0], *c.loaded);
    EXPECT_EQ(markers[0].m_pRegex, nullptr);

    // Saving the loaded marker gives back what a load takes again unchanged.
    CMemorySettings again;
    // Flags are masked on load: for Flags255 the first store holds 255, the marker gets 31, and
    // the second store must hold 31.
    ASSERT_TRUE(ov::SaveMarkers(again, markers));
    std::vector<int64_t> flags;
    ASSERT_TRUE(again.GetIntArray("markers.flags", flags));
    EXPECT_EQ(flags, std::vector<int64_t>{c.loaded->flags});
}

const std::u16string Pair = u"\U0001F600";

// A bad word or color refuses the marker, while flags are masked and a long title is cut to 79
// units. 0x100 + '5' is 309, whose low byte 53 would pass if narrowed before the check. In
// TitlePairAcrossCut the pair takes units 79 and 80, so a cut at 79 would split it and only the 78
// before it stay; with 77 in front the pair ends at 79 and is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkerLoad,
    testing::Values(
        CLoadCase{"Plain", u"w", u"t", '0', 8, CMarkerValues{u"w", u"t", '0', 8}},
        CLoadCase{"Word10000", Units(10000), u"", '9', 0, CMarkerValues{Units(10000), u"", '9', 0}},
        CLoadCase{"Word10001", Units(10001), u"", '5', 0, std::nullopt},
        CLoadCase{"EmptyWord", u"", u"", '5', 0, std::nullopt},
        CLoadCase{"Color47", u"w", u"", 47, 0, std::nullopt},
        CLoadCase{"Color58", u"w", u"", 58, 0, std::nullopt},
        CLoadCase{"Color48", u"w", u"", 48, 0, CMarkerValues{u"w", u"", 48, 0}},
        CLoadCase{"Color57", u"w", u"", 57, 0, CMarkerValues{u"w", u"", 57, 0}},
        CLoadCase{"ColorHighBitsNotCut", u"w", u"", 0x100 + '5', 0, std::nullopt},
        CLoadCase{"Flags255", u"w", u"", '1', 255, CMarkerValues{u"w", u"", '1', 31}},
        CLoadCase{"Title100", u"w", Units(100, u'b'), '1', 16, CMarkerValues{u"w", Units(79, u'b'), '1', 16}},
        CLoadCase{"TitlePairAcrossCut", u"w", Units(78, u'b') + Pair + u"c", '1', 16,
                  CMarkerValues{u"w", Units(78, u'b'), '1', 16}},
        CLoadCase{"TitlePairBeforeCut", u"w", Units(77, u'b') + Pair + u"c", '1', 16,
                  CMarkerValues{u"w", Units(77, u'b') + Pair, '1', 16}}),
    [](const testing::TestParamInfo<CLoadCase>& info) { return std::string(info.param.name); });

TEST(MarkersStore, EmptyArraysLoadAsEmptyList)
{
    CMemorySettings store;
    // An empty list still counts as stored: the load after it succeeds, whereas a missing key is
    // refused.
    ASSERT_TRUE(ov::SaveMarkers(store, {}));
    std::vector<CMarkerCore> markers{Marker(u"old")};
    ASSERT_TRUE(ov::LoadMarkers(store, markers));
    EXPECT_TRUE(markers.empty());
}

TEST(MarkersStore, MissingKeyOrUnequalArraysRefuse)
{
    const char* const keys[] = {"markers.word", "markers.title", "markers.color", "markers.flags"};
    for (const char* dropped : keys) {
        for (const bool shorten : {false, true}) {
            CMemorySettings full;
            ASSERT_TRUE(ov::SaveMarkers(full, {Marker(u"a"), Marker(u"b")}));
            CMemorySettings store;
            for (const char* key : keys) {
                std::vector<std::u16string> texts;
                std::vector<int64_t> ints;
                if (key == dropped && !shorten)
                    continue;
                // Two markers keep the arrays non-empty, and the getter that succeeds tells
                // whether the key holds texts or integers.
                if (full.GetStringArray(key, texts)) {
                    if (key == dropped)
                        texts.pop_back();
                    store.SetStringArray(key, texts);
                } else {
                    ASSERT_TRUE(full.GetIntArray(key, ints));
                    if (key == dropped)
                        ints.pop_back();
                    store.SetIntArray(key, ints);
                }
            }
            std::vector<CMarkerCore> markers{Marker(u"old")};
            EXPECT_FALSE(ov::LoadMarkers(store, markers)) << dropped << " shorten " << shorten;
            EXPECT_EQ(markers.size(), 1u);
        }
    }
}

TEST(MarkersStore, SaverRefusesWhatTheLoaderRefuses)
{
    const std::vector<std::vector<CMarkerCore>> refused = {
        {Marker(u"a"), Marker(u"")},
        {Marker(u"a", '0' - 1)},
        {Marker(u"a", '9' + 1)},
        {Marker(Units(10001))},
    };
    for (const auto& list : refused) {
        CMemorySettings store;
        EXPECT_FALSE(ov::SaveMarkers(store, list));
        // A refusal must leave no partial arrays, even in the first case, where a good marker
        // comes before the bad one.
        EXPECT_TRUE(IsEmptyStore(store));
    }
}

TEST(MarkersStore, CompiledPatternIsNeverStored)
{
    CMarkerCore marker = Marker(u"a+", '2', ov::MarkerRegex | ov::MarkerEnabled, u"title");
    marker.m_pRegex = reinterpret_cast<CRegex*>(&marker);  // never dereferenced
    marker.m_bRegexFailed = true;
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveMarkers(store, {marker}));
    EXPECT_EQ(store.StringArrays().size() + store.IntArrays().size(), 4u);
    EXPECT_TRUE(store.Ints().empty() && store.Strings().empty());
    std::vector<CMarkerCore> loaded;
    ASSERT_TRUE(ov::LoadMarkers(store, loaded));
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].m_pRegex, nullptr);
    EXPECT_FALSE(loaded[0].m_bRegexFailed);
    EXPECT_EQ(ValuesOf(loaded), ValuesOf({marker}));
}

// The cut steps back one unit when it would part a pair: "a" + Pair has 3 units, so 2 gives "a"
// and 3 the whole text. A count above the length returns the text unchanged.
TEST(CutUnits, NeverLeavesAHalfPair)
{
    struct CCase {
        std::u16string text;
        size_t n;
        std::u16string cut;
    };
    const CCase cases[] = {
        {u"abc", 5, u"abc"},
        {u"abc", 3, u"abc"},
        {u"abc", 2, u"ab"},
        {u"abc", 0, u""},
        {u"a" + Pair, 2, u"a"},
        {u"a" + Pair, 3, u"a" + Pair},
        {Pair + Pair, 3, Pair},
        {Pair, 1, u""},
        // A lone low surrogate at the cut is the user's own text and stays.
        {u"a\xDC00" u"b", 2, u"a\xDC00"},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(ov::CutUnits(c.text, c.n), c.cut) << c.n;
}

}  // namespace
