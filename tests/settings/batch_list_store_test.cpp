/*
 * Exercises saving and loading of the batch list through an in-memory settings store, where it
 * lives as four parallel arrays with one index per item. Some tests write raw arrays with Put and
 * load them, which reaches states the saver does not produce. Others save and read the raw arrays
 * back. Linked-file items stay out of the store: the saver skips them, and the loader keeps those
 * already in the caller's list, after the loaded ones.
 */
#include "core/settings/batch_list_store.h"

#include "tests/settings/list_store_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ov::CMemorySettings;
using ov::test::Units;

constexpr uint64_t Linked = FindFlagLinkedFile;

CFindReplacePair Item(std::u16string find, std::u16string replace, uint64_t flags, std::u16string title = {})
{
    CFindReplacePair item(std::move(find), std::move(replace), flags);
    item.m_strTitle = std::move(title);
    return item;
}

// Stores the arrays as given, without comparing their lengths, so a case can set up lists that do
// not line up.
void Put(CMemorySettings& store, const std::vector<std::u16string>& finds, const std::vector<std::u16string>& replaces,
         const std::vector<std::u16string>& titles, const std::vector<int64_t>& flags)
{
    store.SetStringArray("batch.find", finds);
    store.SetStringArray("batch.replace", replaces);
    store.SetStringArray("batch.title", titles);
    store.SetIntArray("batch.flags", flags);
}

TEST(BatchListStore, LinkedFileItemsAreNeverWritten)
{
    CMemorySettings store;
    // The linked item sits in the middle, so skipping it must close the gap in finds and flags
    // alike: {2, 0} still lines up with "1" and "3".
    ASSERT_TRUE(ov::SaveBatchList(store, {Item(u"1", u"r1", 2), Item(u"/pairs", u"", Linked | 2), Item(u"3", u"r3", 0)}));
    std::vector<std::u16string> finds;
    std::vector<int64_t> flags;
    ASSERT_TRUE(store.GetStringArray("batch.find", finds));
    ASSERT_TRUE(store.GetIntArray("batch.flags", flags));
    EXPECT_EQ(finds, (std::vector<std::u16string>{u"1", u"3"}));
    EXPECT_EQ(flags, (std::vector<int64_t>{2, 0}));
}

TEST(BatchListStore, LoadKeepsTheLocalLinkedFileItemsLast)
{
    CMemorySettings store;
    // Four empty arrays are a valid empty list, unlike missing keys, so the load succeeds and
    // drops x, y and z.
    Put(store, {}, {}, {}, {});
    const CFindReplacePair l1 = Item(u"/a", u"", Linked);
    const CFindReplacePair l2 = Item(u"/b", u"", Linked | 2);
    std::vector<CFindReplacePair> items = {Item(u"x", u"", 0), l1, Item(u"y", u"", 0), l2, Item(u"z", u"", 0)};
    ASSERT_TRUE(ov::LoadBatchList(store, items));
    EXPECT_EQ(items, (std::vector<CFindReplacePair>{l1, l2}));

    // Bit 63 makes the stored int64_t negative, yet the same 64 bits must come back as unsigned
    // flags. The list still holds l1 and l2 from the load above, hence 1 + 2 = 3 items.
    Put(store, {u"s"}, {u"t"}, {u"T"}, {int64_t(uint64_t(1) << 63 | 0x100)});
    ASSERT_TRUE(ov::LoadBatchList(store, items));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], Item(u"s", u"t", uint64_t(1) << 63 | 0x100, u"T"));
    EXPECT_EQ(items[0].m_nWork, -1);
    EXPECT_EQ(items[1], l1);
    EXPECT_EQ(items[2], l2);
}

// For a case that loads, "loaded" holds the stored items alone; the test appends the local linked
// item itself.
struct CLoadCase {
    const char* name;
    std::vector<std::u16string> finds, replaces, titles;
    std::vector<int64_t> flags;
    bool ok;
    std::vector<CFindReplacePair> loaded;
};

class BatchLoad : public testing::TestWithParam<CLoadCase> {};

TEST_P(BatchLoad, TakesOrRefusesTheList)
{
    const CLoadCase& c = GetParam();
    CMemorySettings store;
    Put(store, c.finds, c.replaces, c.titles, c.flags);
    // One ordinary and one linked item: a successful load must drop the first and keep the second,
    // a refused one must leave both.
    const std::vector<CFindReplacePair> before = {Item(u"old", u"", 0), Item(u"/f", u"", Linked)};
    std::vector<CFindReplacePair> items = before;
    ASSERT_EQ(ov::LoadBatchList(store, items), c.ok);
    if (!c.ok) {
        EXPECT_EQ(items, before);
        return;
    }
    std::vector<CFindReplacePair> expected = c.loaded;
    expected.push_back(before[1]);
    EXPECT_EQ(items, expected);

    // The linked item is not saved, so loading into an empty list gives just the stored items. It
    // also shows that texts already cut are not cut again.
    CMemorySettings again;
    ASSERT_TRUE(ov::SaveBatchList(again, items));
    std::vector<CFindReplacePair> reloaded;
    ASSERT_TRUE(ov::LoadBatchList(again, reloaded));
    EXPECT_EQ(reloaded, c.loaded);
}

const std::u16string Pair = u"\U0001F600";

// Find and replace keep 50000 units, the title 79. A cut never splits a surrogate pair: 49999
// units plus a pair make 50001, and a cut at 50000 would leave half the pair, so 49999 remain. Bit
// 53 is the linked flag, which refuses the whole list when stored; the last case sets all the
// other 63 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchLoad,
    testing::Values(
        CLoadCase{"Empty", {}, {}, {}, {}, true, {}},
        CLoadCase{"Bit53Refuses", {u"a", u"b"}, {u"", u""}, {u"", u""}, {0, int64_t(Linked)}, false, {}},
        CLoadCase{"TitleShort", {u"a", u"b"}, {u"", u""}, {u""}, {0, 0}, false, {}},
        CLoadCase{"FlagsShort", {u"a"}, {u""}, {u""}, {}, false, {}},
        CLoadCase{"FindCut", {Units(60000)}, {Units(50001)}, {Units(100)}, {0}, true,
                  {Item(Units(50000), Units(50000), 0, Units(79))}},
        CLoadCase{"PairAcrossCuts", {Units(49999) + Pair}, {u"r"}, {Units(78) + Pair}, {0}, true,
                  {Item(Units(49999), u"r", 0, Units(78))}},
        CLoadCase{"OtherBitsAsStored", {u"a"}, {u"b"}, {u""}, {int64_t(0xFFDFFFFFFFFFFFFFull)}, true,
                  {Item(u"a", u"b", 0xFFDFFFFFFFFFFFFFull)}}),
    [](const testing::TestParamInfo<CLoadCase>& info) { return std::string(info.param.name); });

TEST(BatchListStore, MissingKeyRefuses)
{
    for (const char* key : {"batch.find", "batch.replace", "batch.title", "batch.flags"}) {
        CMemorySettings full;
        ASSERT_TRUE(ov::SaveBatchList(full, {Item(u"a", u"b", 0)}));
        CMemorySettings store;
        // Copies a valid saved list except for one key, so the missing key is the sole reason for
        // a refusal.
        for (const auto& [name, texts] : full.StringArrays())
            if (name != key)
                store.SetStringArray(name, texts);
        for (const auto& [name, ints] : full.IntArrays())
            if (name != key)
                store.SetIntArray(name, ints);
        std::vector<CFindReplacePair> items;
        EXPECT_FALSE(ov::LoadBatchList(store, items)) << key;
    }
}

TEST(BatchListStore, SaverCutsAsTheLoaderCuts)
{
    CMemorySettings store;
    // The raw arrays are read because a load would cut too and hide an uncut save. The title has
    // 78 + 2 + 1 = 81 units; the cut at 79 falls inside the pair, so 78 remain.
    ASSERT_TRUE(ov::SaveBatchList(store, {Item(Units(49999) + Pair, Units(60000), 0, Units(78) + Pair + u"x")}));
    std::vector<std::u16string> finds, replaces, titles;
    ASSERT_TRUE(store.GetStringArray("batch.find", finds));
    ASSERT_TRUE(store.GetStringArray("batch.replace", replaces));
    ASSERT_TRUE(store.GetStringArray("batch.title", titles));
    EXPECT_EQ(finds, std::vector<std::u16string>{Units(49999)});
    EXPECT_EQ(replaces, std::vector<std::u16string>{Units(50000)});
    EXPECT_EQ(titles, std::vector<std::u16string>{Units(78)});
}

}  // namespace
