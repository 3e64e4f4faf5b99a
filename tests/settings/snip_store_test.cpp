/*
 * Checks saving and loading of two record lists, a flat one and one nested by level, against an
 * in-memory settings store that keeps each field as a parallel array under its own key. Small
 * builders make valid records, so a case changes just the property it is about. Some tests go
 * through the saver and read the store back, while others write the arrays directly to give the
 * loader lists that the saver would refuse. The output vector of a load is also an input: fields
 * that are not stored are carried over from its old contents by serial, and a refused load must
 * leave it as it was.
 */
#include "core/settings/snip_store.h"

#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using ov::CMemorySettings;
using ov::CSnipData;
using ov::CSnippetData;
using ov::test::IsEmptyStore;
using ov::test::Units;

// Only the serial has no default, because serials must differ within a list; the other defaults
// form a record that both saver and loader accept.
CSnipData Snip(int64_t serial, std::u16string text = u"t", std::u16string title = u"s", std::u16string iconPath = {})
{
    CSnipData snip;
    snip.m_strTitle = std::move(title);
    snip.m_strText = std::move(text);
    snip.m_strIconPath = std::move(iconPath);
    snip.m_nSerial = serial;
    return snip;
}

CSnippetData Node(uint8_t level, uint32_t serial = 0, std::string title = "n")
{
    CSnippetData node;
    node.m_strTitle = std::move(title);
    node.m_nLevel = level;
    node.m_nSerial = serial;
    return node;
}

// Serials run from 1 to n without repeats, so the count alone can make such a list fail.
std::vector<CSnipData> Snips(size_t n)
{
    std::vector<CSnipData> snips;
    for (size_t i = 0; i < n; ++i)
        snips.push_back(Snip(int64_t(i) + 1));
    return snips;
}

// Bypasses the saver, so the loader can be given repeated serials, overlong texts and arrays of
// unequal length. Titles and flags take their length from texts, while serials and icons are
// stored as passed; a case with two texts and one serial thus yields a mismatch in the serial
// array only.
void PutSnips(CMemorySettings& store, const std::vector<std::u16string>& texts, const std::vector<int64_t>& serials,
              const std::vector<int64_t>& icons)
{
    store.SetStringArray("snip.title", std::vector<std::u16string>(texts.size(), u"s"));
    store.SetStringArray("snip.text", texts);
    store.SetIntArray("snip.serial", serials);
    store.SetIntArray("snip.icon", icons);
    store.SetIntArray("snip.flags", std::vector<int64_t>(texts.size(), 0));
}

TEST(SnipStore, LineEndsNormaliseOnSaveAndFollowTheSwitchOnLoad)
{
    const std::u16string text = u"a\r\nb\rc\n";
    EXPECT_EQ(ov::NormalizeLineEnds(text, false), u"a\nb\nc\n");
    EXPECT_EQ(ov::NormalizeLineEnds(text, true), u"a\r\nb\r\nc\r\n");
    // CR LF is matched as a pair before a lone CR or LF: the input splits into CR, CR LF, LF, CR,
    // which gives four line ends rather than five.
    EXPECT_EQ(ov::NormalizeLineEnds(u"\r\r\n\n\r", false), u"\n\n\n\n");

    CMemorySettings store;
    ASSERT_TRUE(ov::SaveSnipList(store, {Snip(1, text)}));
    std::vector<std::u16string> texts;
    ASSERT_TRUE(store.GetStringArray("snip.text", texts));
    EXPECT_EQ(texts, std::vector<std::u16string>{u"a\nb\nc\n"});
    // Both passes read the same stored LF text, so the switch affects only what the caller
    // receives.
    for (const bool crLf : {false, true}) {
        std::vector<CSnipData> snips;
        ASSERT_TRUE(ov::LoadSnipList(store, snips, crLf));
        ASSERT_EQ(snips.size(), 1u);
        EXPECT_EQ(snips[0].m_strText, crLf ? u"a\r\nb\r\nc\r\n" : u"a\nb\nc\n");
    }
}

// The vectors are independent so that their lengths can disagree. loadedIcons is compared only
// when ok is true, and refused cases leave it empty.
struct CSnipLoadCase {
    const char* name;
    std::vector<std::u16string> texts;
    std::vector<int64_t> serials;
    std::vector<int64_t> icons;
    bool crLf;
    bool ok;
    std::vector<int32_t> loadedIcons;
};

class SnipLoad : public testing::TestWithParam<CSnipLoadCase> {};

TEST_P(SnipLoad, TakesOrRefusesTheList)
{
    const CSnipLoadCase& c = GetParam();
    CMemorySettings store;
    PutSnips(store, c.texts, c.serials, c.icons);
    // Serial 99 appears in no case, so a loader that cleared or partly filled the vector before
    // refusing would show up in the comparison.
    const std::vector<CSnipData> before = {Snip(99, u"old")};
    std::vector<CSnipData> snips = before;
    ASSERT_EQ(ov::LoadSnipList(store, snips, c.crLf), c.ok);
    if (!c.ok) {
        EXPECT_EQ(snips, before);
        return;
    }
    std::vector<int32_t> icons;
    for (const CSnipData& snip : snips)
        icons.push_back(snip.m_nIcon);
    EXPECT_EQ(icons, c.loadedIcons);
}

// The text limit applies after line ends are expanded: 9,998 units plus LF make 9,999 and pass,
// but the same text loaded with CR LF makes 10,000 and is refused. Icons out of range are clamped
// instead of refused, so -5 becomes -1 and 3000000000 becomes the largest int32_t.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnipLoad,
    testing::Values(CSnipLoadCase{"Empty", {}, {}, {}, false, true, {}},
                    CSnipLoadCase{"RepeatedSerial", {u"a", u"b"}, {7, 7}, {0, 0}, false, false, {}},
                    CSnipLoadCase{"RepeatedNegativeSerial", {u"a", u"b"}, {-1, -1}, {0, 0}, false, false, {}},
                    CSnipLoadCase{"Text9999", {Units(9999)}, {1}, {0}, false, true, {0}},
                    CSnipLoadCase{"Text10000", {Units(10000)}, {1}, {0}, false, false, {}},
                    CSnipLoadCase{"GrowsPastLimitWithCrLf", {Units(9998) + u"\n"}, {1}, {0}, true, false, {}},
                    CSnipLoadCase{"StaysUnderLimitWithLf", {Units(9998) + u"\n"}, {1}, {0}, false, true, {0}},
                    CSnipLoadCase{"IconsClamped", {u"a", u"b", u"c"}, {1, 2, 3}, {-5, 3000000000, 7}, false, true,
                                  {-1, 2147483647, 7}},
                    CSnipLoadCase{"SerialArrayShort", {u"a", u"b"}, {1}, {0, 0}, false, false, {}}),
    [](const testing::TestParamInfo<CSnipLoadCase>& info) { return std::string(info.param.name); });

TEST(SnipStore, CountLimit)
{
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveSnipList(store, Snips(1024)));
    std::vector<CSnipData> snips;
    ASSERT_TRUE(ov::LoadSnipList(store, snips, false));
    EXPECT_EQ(snips, Snips(1024));

    std::vector<std::u16string> texts(1025, u"t");
    std::vector<int64_t> serials;
    // Distinct serials leave the count of 1,025 as the one reason to refuse.
    for (int64_t i = 0; i < 1025; ++i)
        serials.push_back(i);
    PutSnips(store, texts, serials, std::vector<int64_t>(1025, 0));
    EXPECT_FALSE(ov::LoadSnipList(store, snips, false));
    // The 1,024 records from the earlier successful load must still be there.
    EXPECT_EQ(snips.size(), 1024u);
}

TEST(SnipStore, IconPathCarriedOverBySerial)
{
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveSnipList(store, {Snip(12, u"new", u"s", u"/ignored"), Snip(13)}));
    std::vector<std::u16string> allTexts;
    for (const auto& [key, texts] : store.StringArrays())
        allTexts.insert(allTexts.end(), texts.begin(), texts.end());
    EXPECT_EQ(std::count(allTexts.begin(), allTexts.end(), u"/ignored"), 0);

    // These are the paths held before the load. Serial 12 occurs twice and its first entry
    // supplies the path, serial 5 is not stored and drops out, and the stored serial 13 has no
    // match here, so its path ends up empty.
    std::vector<CSnipData> snips = {Snip(5, u"x", u"s", u"/five"), Snip(12, u"old", u"s", u"/twelve"),
                                    Snip(12, u"dup", u"s", u"/second")};
    ASSERT_TRUE(ov::LoadSnipList(store, snips, false));
    ASSERT_EQ(snips.size(), 2u);
    EXPECT_EQ(snips[0].m_strText, u"new");
    EXPECT_EQ(snips[0].m_strIconPath, u"/twelve");
    EXPECT_EQ(snips[1].m_strIconPath, u"");
}

TEST(SnipStore, SaverRefusesWhatTheLoaderRefuses)
{
    // In the last entry 9,999 units and a CR LF normalise to 10,000, one too many.
    const std::vector<std::vector<CSnipData>> refused = {
        Snips(1025),
        {Snip(1), Snip(2), Snip(1)},
        {Snip(1, Units(10000))},
        {Snip(1, Units(9999) + u"\r\n")},
    };
    for (const auto& list : refused) {
        CMemorySettings store;
        EXPECT_FALSE(ov::SaveSnipList(store, list));
        // A refusal must come before the first write, otherwise half a list would be left in the
        // store.
        EXPECT_TRUE(IsEmptyStore(store));
    }
    // CR LF pairs count once after normalisation: 9,998 units and one line end fit.
    CMemorySettings store;
    EXPECT_TRUE(ov::SaveSnipList(store, {Snip(1, Units(9998) + u"\r\n")}));
}

TEST(SnipStore, SaverWritesIconsAsTheLoaderTakesThem)
{
    CSnipData snip = Snip(1);
    snip.m_nIcon = -5;
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveSnipList(store, {snip}));
    std::vector<int64_t> icons;
    ASSERT_TRUE(store.GetIntArray("snip.icon", icons));
    EXPECT_EQ(icons, std::vector<int64_t>{-1});
}

// Levels are 64-bit like the stored integers, so a case can hold values that a node's byte field
// cannot.
struct CTreeCase {
    const char* name;
    std::vector<int64_t> levels;
    bool ok;
};

class SnippetsTreeLevels : public testing::TestWithParam<CTreeCase> {};

TEST_P(SnippetsTreeLevels, LoaderAndSaverAgree)
{
    const CTreeCase& c = GetParam();
    const size_t n = c.levels.size();
    CMemorySettings store;
    // Every array gets n entries, leaving the levels to decide the outcome. The serials are all 0,
    // so the accepted cases also show that this loader, unlike the flat list's, takes repeated
    // serials.
    for (const char* key : {"pisnip.title", "pisnip.text", "pisnip.trigger", "pisnip.tip", "pisnip.configs",
                            "pisnip.configEdit", "pisnip.configMacro"})
        store.SetStringArray(key, std::vector<std::u16string>(n, u"x"));
    store.SetIntArray("pisnip.flags", std::vector<int64_t>(n, 0));
    store.SetIntArray("pisnip.serial", std::vector<int64_t>(n, 0));
    store.SetIntArray("pisnip.level", c.levels);
    const std::vector<CSnippetData> before = {Node(1, 1, "old")};
    std::vector<CSnippetData> nodes = before;
    ASSERT_EQ(ov::LoadSnippetsTree(store, nodes), c.ok);
    if (!c.ok)
        EXPECT_EQ(nodes, before);
    else
        EXPECT_EQ(nodes.size(), n);

    // The saver takes the same levels as the loader (those that fit its byte field).
    bool fitsByte = true;
    std::vector<CSnippetData> tree;
    for (const int64_t level : c.levels) {
        // The cast below wraps: 0x100000002 would become 2 and turn a refused case into the valid
        // levels 1, 2. Such cases therefore stop before the saver is tried.
        fitsByte = fitsByte && level >= 0 && level <= 255;
        tree.push_back(Node(uint8_t(level)));
    }
    if (!fitsByte)
        return;
    CMemorySettings saved;
    EXPECT_EQ(ov::SaveSnippetsTree(saved, tree), c.ok);
    // For the empty tree this also requires that a successful save writes its keys, so the store
    // is not empty even with no nodes.
    EXPECT_EQ(IsEmptyStore(saved), !c.ok);
}

// Accepted levels start at 1, rise by at most one per node, may fall back, and go no deeper than
// 64. HighBitsSet has 2 in its low 32 bits, so it would pass if the level were narrowed before
// being checked.
INSTANTIATE_TEST_SUITE_P(Cases, SnippetsTreeLevels,
                         testing::Values(CTreeCase{"Empty", {}, true},
                                         CTreeCase{"Rising", {1, 2, 3, 2, 1, 2}, true},
                                         CTreeCase{"StartsAt2", {2}, false},
                                         CTreeCase{"StartsAt0", {0}, false},
                                         CTreeCase{"Jump1To3", {1, 3}, false},
                                         CTreeCase{"Deep64", [] {
                                             std::vector<int64_t> v;
                                             for (int64_t i = 1; i <= 64; ++i)
                                                 v.push_back(i);
                                             return v;
                                         }(), true},
                                         CTreeCase{"Level65", [] {
                                             std::vector<int64_t> v;
                                             for (int64_t i = 1; i <= 65; ++i)
                                                 v.push_back(i);
                                             return v;
                                         }(), false},
                                         CTreeCase{"Negative", {1, -1}, false},
                                         CTreeCase{"HighBitsSet", {1, int64_t(0x100000002)}, false}),
                         [](const testing::TestParamInfo<CTreeCase>& info) { return std::string(info.param.name); });

TEST(SnippetsTree, RoundTripCarriesShortcutsBySerial)
{
    // The largest 32-bit serial must be stored as 4294967295, not as -1. The title mixes a
    // four-byte and a two-byte UTF-8 sequence; the store holds UTF-16, where the first needs a
    // surrogate pair.
    CSnippetData a = Node(1, 0xFFFFFFFFu, "t\xF0\x9F\x98\x80 \xC3\xA9");
    a.m_strText = "line1\nline2";
    a.m_strTrigger = "tr";
    a.m_strTip = "tip";
    a.m_strConfigs = "C;Python";
    a.m_strConfigEdit = "e";
    a.m_strConfigMacro = "m";
    // With the top bit set, the flags survive only if they are widened to 64 bits and narrowed
    // back as unsigned.
    a.m_nFlags = 0x80000001u;
    a.m_nShortcutKey = 0x41;
    a.m_nShortcutModifiers = 3;
    CSnippetData b = Node(2, 7, "b");
    b.m_nShortcutKey = 9;
    CMemorySettings store;
    ASSERT_TRUE(ov::SaveSnippetsTree(store, {a, b}));
    std::vector<int64_t> serials;
    ASSERT_TRUE(store.GetIntArray("pisnip.serial", serials));
    EXPECT_EQ(serials, (std::vector<int64_t>{0xFFFFFFFFll, 7}));

    // The current tree holds serial 0xFFFFFFFF twice (the first counts) and no 7.
    CSnippetData current1 = Node(1, 0xFFFFFFFFu);
    current1.m_nShortcutKey = 0x42;
    current1.m_nShortcutModifiers = 5;
    CSnippetData current2 = Node(1, 0xFFFFFFFFu);
    current2.m_nShortcutKey = 0x43;
    std::vector<CSnippetData> nodes = {current1, current2};
    ASSERT_TRUE(ov::LoadSnippetsTree(store, nodes));
    ASSERT_EQ(nodes.size(), 2u);
    // All fields come back from the store except the shortcut: the first node gets 0x42 with
    // modifiers 5 from the current tree instead of its own 0x41 and 3, and the second, without a
    // match, loses its 9 and gets 0.
    CSnippetData expectedA = a;
    expectedA.m_nShortcutKey = 0x42;
    expectedA.m_nShortcutModifiers = 5;
    CSnippetData expectedB = b;
    expectedB.m_nShortcutKey = 0;
    EXPECT_EQ(nodes[0], expectedA);
    EXPECT_EQ(nodes[1], expectedB);
}

}  // namespace
