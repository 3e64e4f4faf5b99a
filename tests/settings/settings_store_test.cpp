#include "core/settings/settings_store.h"
#include "core/settings/settings_json.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// The kinds of value a key can be given, each with what every getter then answers ("" for
// none) and what the file form of the key is.
struct CKindOfValue {
    const char* name;
    void (*set)(ov::CMemorySettings& store);
    const char* seen;  // the getters that find it, as "i s I S"
    const char* json;
};

const CKindOfValue kKinds[] = {
    {"Int", [](ov::CMemorySettings& s) { s.SetInt("k", -7); }, "i", "-7"},
    {"String", [](ov::CMemorySettings& s) { s.SetString("k", u"text"); }, "s", "\"text\""},
    {"IntArray", [](ov::CMemorySettings& s) { s.SetIntArray("k", {1, 2}); }, "I", "[1,2]"},
    {"IntArrayMoved", [](ov::CMemorySettings& s) { s.SetIntArray("k", std::vector<int64_t>{3}); }, "I", "[3]"},
    {"StringArray", [](ov::CMemorySettings& s) { s.SetStringArray("k", {u"a"}); }, "S", "[\"a\"]"},
    {"StringArrayMoved", [](ov::CMemorySettings& s) { s.SetStringArray("k", std::vector<std::u16string>{u"b"}); }, "S",
     "[\"b\"]"},
    {"EmptyIntArray", [](ov::CMemorySettings& s) { s.SetIntArray("k", std::vector<int64_t>{}); }, "IS", "[]"},
    {"EmptyStringArray", [](ov::CMemorySettings& s) { s.SetStringArray("k", std::vector<std::u16string>{}); }, "IS",
     "[]"},
    {"EmptyArray", [](ov::CMemorySettings& s) { s.SetEmptyArray("k"); }, "IS", "[]"},
};

std::string Seen(const ov::CMemorySettings& store)
{
    int64_t value = 0;
    std::u16string text;
    std::vector<int64_t> ints;
    std::vector<std::u16string> strings;
    std::string seen;
    if (store.GetInt("k", value))
        seen += "i";
    if (store.GetString("k", text))
        seen += "s";
    if (store.GetIntArray("k", ints))
        seen += "I";
    if (store.GetStringArray("k", strings))
        seen += "S";
    return seen;
}

// One value per key: whatever kind was set last is the key's only value, for every pair of
// kinds (on main the value of the earlier kind stayed beside it and won the file's write).
TEST(MemorySettingsTest, AKeyHoldsTheValueOfTheKindSetLast)
{
    for (const CKindOfValue& first : kKinds) {
        for (const CKindOfValue& last : kKinds) {
            SCOPED_TRACE(std::string(first.name) + " then " + last.name);
            ov::CMemorySettings store;
            store.SetInt("a", 1);  // a key before and one after, which stay
            store.SetInt("z", 2);
            first.set(store);
            last.set(store);
            EXPECT_EQ(Seen(store), last.seen);
            EXPECT_TRUE(store.Contains("k"));
            std::string json = ov::SettingsToJson(store);
            std::erase_if(json, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
            EXPECT_EQ(json, "{\"a\":1,\"k\":" + std::string(last.json) + ",\"z\":2}");
            // Read back, the file gives the same one value.
            ov::CMemorySettings back;
            ASSERT_TRUE(ov::SettingsFromJson(json.data(), json.size(), back));
            EXPECT_EQ(Seen(back), last.seen);
            const std::size_t kept = store.Ints().size() + store.Strings().size() + store.IntArrays().size() +
                                     store.StringArrays().size();
            EXPECT_EQ(kept, std::string(last.seen).size() + 2);
        }
    }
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
