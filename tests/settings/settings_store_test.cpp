#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

TEST(MemorySettingsTest, KindsAreSeparateNameSpaces)
{
    ov::CMemorySettings store;
    store.SetInt("k", 5);
    store.SetString("k", u"text");
    store.SetIntArray("k", {1, 2});
    store.SetStringArray("k", {u"a"});
    store.SetInt("k", -7);  // overwrites only the integer

    int64_t value = 0;
    std::u16string text;
    std::vector<int64_t> ints;
    std::vector<std::u16string> strings;
    ASSERT_TRUE(store.GetInt("k", value));
    ASSERT_TRUE(store.GetString("k", text));
    ASSERT_TRUE(store.GetIntArray("k", ints));
    ASSERT_TRUE(store.GetStringArray("k", strings));
    EXPECT_EQ(value, -7);
    EXPECT_EQ(text, u"text");
    EXPECT_EQ(ints, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(strings, (std::vector<std::u16string>{u"a"}));
}

TEST(MemorySettingsTest, MissingKeyLeavesEveryOutValueUntouched)
{
    ov::CMemorySettings store;
    store.SetString("int", u"a string, not an integer");
    store.SetInt("Key", 1);

    int64_t value = 42;
    std::u16string text = u"keep";
    std::vector<int64_t> ints{9};
    std::vector<std::u16string> strings{u"keep"};
    EXPECT_FALSE(store.GetInt("int", value));
    EXPECT_FALSE(store.GetInt("key", value));  // keys are case-sensitive
    EXPECT_FALSE(store.GetString("missing", text));
    EXPECT_FALSE(store.GetIntArray("missing", ints));
    EXPECT_FALSE(store.GetStringArray("missing", strings));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, u"keep");
    EXPECT_EQ(ints, std::vector<int64_t>{9});
    EXPECT_EQ(strings, std::vector<std::u16string>{u"keep"});
}

TEST(MemorySettingsTest, PresentEmptyArrayReplacesCallerSequence)
{
    ov::CMemorySettings store;
    store.SetIntArray("a", {});
    store.SetStringArray("s", {});
    std::vector<int64_t> ints{1, 2, 3};
    std::vector<std::u16string> strings{u"x"};
    EXPECT_TRUE(store.GetIntArray("a", ints));
    EXPECT_TRUE(store.GetStringArray("s", strings));
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(strings.empty());
}

TEST(MemorySettingsTest, KeysOrderByteWiseWithPrefixFirstAndEmptyKeyValid)
{
    ov::CMemorySettings store;
    for (const char* key : {"host.b", "host", "Host", "", "host.a", "\xC3\xA9"})
        store.SetInt(key, 1);
    std::vector<std::string> keys;
    for (const auto& [key, value] : store.Ints())
        keys.push_back(key);
    // Bytes compare unsigned, so a UTF-8 lead byte sorts after ASCII.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Host", "host", "host.a", "host.b", "\xC3\xA9"}));
    int64_t value = 0;
    EXPECT_TRUE(store.GetInt("", value));
}

TEST(MemorySettingsTest, AssignmentReplacesAllMapsAtOnce)
{
    ov::CMemorySettings target;
    target.SetInt("old", 1);
    target.SetString("old", u"x");
    ov::CMemorySettings source;
    source.SetIntArray("new", {3});
    target = std::move(source);
    int64_t value = 0;
    std::u16string text;
    std::vector<int64_t> ints;
    EXPECT_FALSE(target.GetInt("old", value));
    EXPECT_FALSE(target.GetString("old", text));
    EXPECT_TRUE(target.GetIntArray("new", ints));
}

}  // namespace
