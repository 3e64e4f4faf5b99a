/*
 * Checks how a sync manifest is parsed, read as entries, changed and written as JSON. Parse takes
 * or refuses the text as a whole, while Entries leaves out single malformed items of an accepted
 * text. Set and SetRemoved change the same parsed tree that Entries and ToJson read, so members
 * the code doesn't know pass through a rewrite. Tables of cases fix the limits, literal texts fix
 * the layout, and a seeded random test ties parsing and writing together.
 */
#include "core/settings/sync/sync_manifest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::CSyncManifest;
using ov::CSyncValue;

// Sets the type and the one field that belongs to it; the other fields keep their defaults. Text
// and Bytes below work the same way.
CSyncValue Number(int32_t n)
{
    CSyncValue value;
    value.type = CSyncValue::Number;
    value.number = n;
    return value;
}

CSyncValue Text(std::u16string text)
{
    CSyncValue value;
    value.type = CSyncValue::Text;
    value.text = std::move(text);
    return value;
}

CSyncValue Bytes(std::string bytes)
{
    CSyncValue value;
    value.type = CSyncValue::Bytes;
    value.bytes = std::move(bytes);
    return value;
}

// Pastes the members in unescaped, so the caller must pass valid JSON members, separated by
// commas.
std::string Manifest(const std::string& items)
{
    return "{\"OrvaneSync\": 1, \"items\": {" + items + "}}";
}

TEST(SyncManifest, ParseAcceptsAndRefuses)
{
    struct CCase {
        const char* name;
        std::string text;
        bool ok;
    };
    // The marker must be an integer of at most 1: 0, -5 and the int64 minimum pass, while 2, 1.0,
    // 1e0 and null are refused. Empty text is accepted, but a byte order mark with nothing after
    // it isn't. Nesting may be 16 deep with the root object counted, so the root plus 15 arrays
    // passes and the root plus 16 fails. Texts with a raw NUL carry an explicit length, since a
    // plain literal would be cut short at the NUL.
    const CCase cases[] = {
        {"empty", "", true},
        {"bom_only", "\xEF\xBB\xBF", false},
        {"bom_object", "\xEF\xBB\xBF{}", true},
        {"bom_first_byte_only", "\xEF{}", true},
        {"bom_last_two_bytes", "\xBB\xBF{}", true},
        {"two_boms", "\xEF\xBB\xBF\xEF\xBB\xBF{}", false},
        {"white_space_after", "{}\r\n\t ", true},
        {"white_space_before", " \n{}", true},
        {"array_root", "[]", false},
        {"string_root", "\"x\"", false},
        {"garbage_after", "{} x", false},
        {"second_root", "{}{}", false},
        {"trailing_comma", "{\"a\": 1,}", false},
        {"comment", "{/* c */}", false},
        {"line_comment", "{}// c", false},
        {"nul_after_root", std::string("{}\0x", 4), false},
        {"nul_in_string", std::string("{\"a\": \"\0\"}", 10), false},
        {"escaped_nul_in_string", "{\"a\": \"\\u0000\"}", true},
        {"lone_high_surrogate_escape", "{\"a\": \"\\ud800\"}", false},
        {"marker_1", "{\"OrvaneSync\": 1}", true},
        {"marker_0", "{\"OrvaneSync\": 0}", true},
        {"marker_negative", "{\"OrvaneSync\": -5}", true},
        {"marker_int64_min", "{\"OrvaneSync\": -9223372036854775808}", true},
        {"marker_2", "{\"OrvaneSync\": 2}", false},
        {"marker_string", "{\"OrvaneSync\": \"1\"}", false},
        {"marker_real", "{\"OrvaneSync\": 1.0}", false},
        {"marker_exponent", "{\"OrvaneSync\": 1e0}", false},
        {"marker_beyond_int64", "{\"OrvaneSync\": 18446744073709551615}", false},
        {"marker_null", "{\"OrvaneSync\": null}", false},
        {"first_marker_counts", "{\"OrvaneSync\": 1, \"OrvaneSync\": 2}", true},
        {"first_marker_refused", "{\"OrvaneSync\": 2, \"OrvaneSync\": 1}", false},
        {"marker_case", "{\"orvanesync\": 2}", true},
        {"items_not_object", "{\"items\": 5}", true},
        {"depth_16", "{\"x\": " + std::string(15, '[') + std::string(15, ']') + "}", true},
        {"depth_17", "{\"x\": " + std::string(16, '[') + std::string(16, ']') + "}", false},
        {"depth_17_objects", "{\"x\": " + std::string(15, '[') + "{}" + std::string(15, ']') + "}", false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSyncManifest manifest;
        EXPECT_EQ(manifest.Parse(c.text), c.ok);
    }
}

// A hostile folder can hold any nesting: it is refused, never followed down the stack.
TEST(SyncManifest, DeepNestingIsRefusedWithoutRecursion)
{
    // A parser that called itself once per level would run out of stack long before a million
    // levels. The arrays and the objects are tried separately, since each could have its own path
    // through a parser.
    const std::size_t depth = 1'000'000;
    const std::string text = "{\"x\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
    CSyncManifest manifest;
    EXPECT_FALSE(manifest.Parse(text));
    const std::string objects = [&] {
        std::string t;
        for (std::size_t i = 0; i < depth; ++i)
            t += "{\"a\":";
        t += "1";
        t.append(depth, '}');
        return t;
    }();
    EXPECT_FALSE(manifest.Parse(objects));
    // The refused parse leaves no partly read items behind.
    EXPECT_TRUE(manifest.Entries().empty());
}

TEST(SyncManifest, RefusedTextEmptiesTheManifest)
{
    CSyncManifest manifest;
    // The unknown member keep is there to show, through ToJson below, that a refusal drops the
    // whole tree and not just the items.
    const std::string text = R"({"keep": 1, "items": {"r:a": {"n": 1, "h": "x", "v": 1}}})";
    ASSERT_TRUE(manifest.Parse(text));
    ASSERT_EQ(manifest.Entries().size(), 1u);
    // One stray character after a valid root refuses the text, and the content of the earlier
    // successful parse goes with it.
    ASSERT_FALSE(manifest.Parse(text + "x"));
    EXPECT_TRUE(manifest.Entries().empty());
    EXPECT_EQ(manifest.ToJson("A", "1"), "{\n\t\"OrvaneSync\": 1,\n\t\"app\": \"A\",\n\t\"version\": \"1\",\n\t\"items\": {}\n}\n");
}

// One item and the entry expected from it. The defaults let a malformed row stop after valid,
// because the fields behind it are checked only for valid rows.
struct CEntryCase {
    const char* name;
    const char* item;      // the item's name
    std::string object;    // its JSON value
    bool valid;
    int64_t version = 0;
    const char* hash = "";
    // As the rows use it: 0 is a removal, 1 a number, 2 a text and 3 an item kept in a file.
    int32_t type = 0;
    int32_t number = 0;
    std::u16string text = {};
    // For an item kept in a file this is the file's name, not the content.
    std::string bytes = {};
};

TEST(SyncManifest, Entries)
{
    // 256 characters in all: the five of the prefix and 251 more.
    const std::string long251 = "sync_" + std::string(251, 'a');
    // Numbers from -2147483648 to 4294967295 are taken, and those above the int32 range wrap, so
    // 4294967295 reads as -1. Versions run from 0 to 2^62 inclusive. An item without hash and
    // value is a removal; a value or file without a hash is malformed. An unusable or absent file
    // name doesn't spoil the entry: a name is built from the item's own, as l:a b gives sync_l_a
    // b.json.
    const CEntryCase cases[] = {
        {"number_uint_max", "r:a", R"({"n": 1, "h": "x", "v": 4294967295})", true, 1, "x", 1, -1, {}, {}},
        {"number_int_min", "r:b", R"({"n": 1, "h": "x", "v": -2147483648})", true, 1, "x", 1, INT32_MIN, {}, {}},
        {"number_too_big", "r:c", R"({"n": 1, "h": "x", "v": 4294967296})", false},
        {"number_too_small", "r:c", R"({"n": 1, "h": "x", "v": -2147483649})", false},
        {"number_real", "r:c", R"({"n": 1, "h": "x", "v": 2.5})", false},
        {"number_whole_real", "r:c", R"({"n": 1, "h": "x", "v": 2.0})", false},
        {"value_bool", "r:c", R"({"n": 1, "h": "x", "v": true})", false},
        {"text", "r:d", R"({"n": 7, "h": "x", "v": "t\u00e4\ud83d\ude00"})", true, 7, "x", 2, 0, u"t\u00e4\U0001F600", {}},
        {"text_ill_formed", "r:d", "{\"n\": 7, \"h\": \"x\", \"v\": \"a\xFF\"}", true, 7, "x", 2, 0, u"a\uFFFD", {}},
        {"no_value", "r:e", R"({"n": 1, "h": "x"})", false},
        {"removal", "r:f", R"({"n": 3})", true, 3, "", 0, 0, {}, {}},
        {"removal_empty_hash", "r:f", R"({"n": 3, "h": ""})", true, 3, "", 0, 0, {}, {}},
        {"removal_hash_not_text", "r:f", R"({"n": 3, "h": 5})", true, 3, "", 0, 0, {}, {}},
        {"no_hash_with_value", "r:g", R"({"n": 1, "v": 2})", false},
        {"empty_hash_with_value", "r:g", R"({"n": 1, "h": "", "v": 2})", false},
        {"no_hash_with_file", "c:g", R"({"n": 1, "file": "sync_c_g.json"})", false},
        {"version_negative", "r:h", R"({"n": -1, "h": "x", "v": 1})", false},
        {"version_missing", "r:h", R"({"h": "x", "v": 1})", false},
        {"version_real", "r:h", R"({"n": 1.0, "h": "x", "v": 1})", false},
        {"version_text", "r:h", R"({"n": "1", "h": "x", "v": 1})", false},
        {"version_two_to_62", "l:m", R"({"n": 4611686018427387904, "h": "x"})", true, int64_t(1) << 62, "x", 3, 0, {}, "sync_l_m.json"},
        {"version_above_two_to_62", "l:m", R"({"n": 4611686018427387905, "h": "x"})", false},
        {"version_int64_max", "l:m", R"({"n": 9223372036854775807, "h": "x"})", false},
        {"version_beyond_int64", "l:m", R"({"n": 9223372036854775808, "h": "x"})", false},
        {"first_version_counts", "r:i", R"({"n": 5, "n": 6, "h": "x", "v": 1})", true, 5, "x", 1, 1, {}, {}},
        {"file_kept", "c:a", R"({"n": 1, "h": "x", "file": "sync_c_other.json"})", true, 1, "x", 3, 0, {}, "sync_c_other.json"},
        {"file_slash", "c:a", R"({"n": 1, "h": "x", "file": "sync_c_../a.json"})", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"file_manifest", "c:a", R"({"n": 1, "h": "x", "file": "sync.json"})", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"file_other_prefix", "c:a", R"({"n": 1, "h": "x", "file": "a.json"})", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"file_too_long", "c:a", "{\"n\": 1, \"h\": \"x\", \"file\": \"" + long251 + "\"}", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"file_missing", "l:a b", R"({"n": 1, "h": "x"})", true, 1, "x", 3, 0, {}, "sync_l_a b.json"},
        {"file_not_text", "c:a", R"({"n": 1, "h": "x", "file": 5})", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"file_item_value_ignored", "c:a", R"({"n": 1, "h": "x", "v": 1})", true, 1, "x", 3, 0, {}, "sync_c_a.json"},
        {"unknown_kind", "x:a", R"({"n": 1, "h": "x", "v": 1})", false},
        {"kind_without_name", "r:", R"({"n": 1, "h": "x", "v": 1})", false},
        {"not_object", "r:a", "[1]", false},
        {"extra_member", "r:a", R"({"n": 1, "h": "x", "v": 1, "zz": [1, 2]})", true, 1, "x", 1, 1, {}, {}},
    };
    for (const CEntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSyncManifest manifest;
        // The parse must succeed for malformed rows too: a bad item costs only its own entry, not
        // the manifest.
        ASSERT_TRUE(manifest.Parse(Manifest("\"" + std::string(c.item) + "\": " + c.object)));
        const ov::CSyncManifestEntries entries = manifest.Entries();
        if (!c.valid) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        // A fatal check, because the next line dereferences begin(), which needs an entry to be
        // there.
        ASSERT_EQ(entries.size(), 1u);
        const auto& [name, entry] = *entries.begin();
        EXPECT_EQ(name, c.item);
        EXPECT_EQ(entry.version, c.version);
        EXPECT_EQ(entry.hash, c.hash);
        EXPECT_EQ(entry.value.type, c.type);
        EXPECT_EQ(entry.value.number, c.number);
        EXPECT_EQ(entry.value.text, c.text);
        EXPECT_EQ(entry.value.bytes, c.bytes);
    }
}

TEST(SyncManifest, EntriesOfTheFirstItemsObjectLaterDuplicateWins)
{
    CSyncManifest manifest;
    // Both names occur twice in the first items object. For r:a the later member wins; for r:b the
    // later one has version -2, so the earlier valid one stands. The second items object is
    // ignored, which is why r:c is missing from the two entries.
    ASSERT_TRUE(manifest.Parse(R"({"items": {
        "r:a": {"n": 1, "h": "x", "v": 1},
        "r:a": {"n": 2, "h": "y", "v": 2},
        "r:b": {"n": 1, "h": "x", "v": 1},
        "r:b": {"n": -2, "h": "y", "v": 2}
    }, "items": {"r:c": {"n": 1, "h": "x", "v": 1}}})"));
    const ov::CSyncManifestEntries entries = manifest.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("r:a").version, 2);
    EXPECT_EQ(entries.at("r:a").value.number, 2);
    EXPECT_EQ(entries.at("r:b").version, 1);  // the later member is malformed

    for (const char* text : {"{}", R"({"items": []})", R"({"items": null})"}) {
        // Parsing again into the same manifest replaces the earlier content, so the entries found
        // above must not show up here.
        ASSERT_TRUE(manifest.Parse(text));
        EXPECT_TRUE(manifest.Entries().empty());
    }
}

// The exact layout of a written manifest.
TEST(SyncManifest, ToJsonLayout)
{
    CSyncManifest manifest;
    // The names are set out of order on purpose; the written items come out sorted.
    manifest.Set("r:b", 2, Number(-5));
    manifest.Set("c:x", 1, Bytes("{}"));
    manifest.Set("r:a", 3, Text(u"q\"\\/\x01\t\u00e4\xD800"));
    manifest.SetRemoved("l:z", 4);
    // The hash is that of the repaired text, with U+FFFD in place of the surrogate. Hashing the
    // raw input instead would give a hash that the text read back doesn't match.
    const std::string hashText = ov::SyncHashOfString(u"q\"\\/\x01\t\u00e4\uFFFD");
    // A removal is written with its version alone. The content of c:x isn't in the manifest, only
    // its hash and file name.
    const std::string expected = "{\n"
                                 "\t\"OrvaneSync\": 1,\n"
                                 "\t\"app\": \"Orvane for Mac\",\n"
                                 "\t\"version\": \"1.2 \\\"b\\\"\",\n"
                                 "\t\"items\": {\n"
                                 "\t\t\"c:x\": {\n"
                                 "\t\t\t\"n\": 1,\n"
                                 "\t\t\t\"h\": \"" + ov::SyncHashOfBytes("{}", 2) + "\",\n"
                                 "\t\t\t\"file\": \"sync_c_x.json\"\n"
                                 "\t\t},\n"
                                 "\t\t\"l:z\": {\n"
                                 "\t\t\t\"n\": 4\n"
                                 "\t\t},\n"
                                 "\t\t\"r:a\": {\n"
                                 "\t\t\t\"n\": 3,\n"
                                 "\t\t\t\"h\": \"" + hashText + "\",\n"
                                 "\t\t\t\"v\": \"q\\\"\\\\/\\u0001\\t\xC3\xA4\xEF\xBF\xBD\"\n"
                                 "\t\t},\n"
                                 "\t\t\"r:b\": {\n"
                                 "\t\t\t\"n\": 2,\n"
                                 "\t\t\t\"h\": \"" + ov::SyncHashOfInt(-5) + "\",\n"
                                 "\t\t\t\"v\": -5\n"
                                 "\t\t}\n"
                                 "\t}\n"
                                 "}\n";
    EXPECT_EQ(manifest.ToJson("Orvane for Mac", "1.2 \"b\""), expected);
    // Null app and version are written as empty strings.
    EXPECT_EQ(CSyncManifest().ToJson(nullptr, nullptr),
              "{\n\t\"OrvaneSync\": 1,\n\t\"app\": \"\",\n\t\"version\": \"\",\n\t\"items\": {}\n}\n");

    // What Set wrote reads back with the same hashes.
    const ov::CSyncManifestEntries entries = manifest.Entries();
    // The removal counts as an entry as well, so that its version can be read.
    ASSERT_EQ(entries.size(), 4u);
    // Hashes the text that was read back and compares it with the stored hash, which ties the two
    // together after the surrogate's repair.
    EXPECT_EQ(entries.at("r:a").hash, Text(entries.at("r:a").value.text).Hash());
    EXPECT_EQ(entries.at("r:b").value.number, -5);
    EXPECT_EQ(entries.at("l:z").value.type, CSyncValue::None);
    // Set was given the bytes {} but the entry gives the file's name; the content has to come from
    // that file.
    EXPECT_EQ(entries.at("c:x").value.bytes, "sync_c_x.json");
}

TEST(SyncManifest, UnknownMembersSurviveAndItemsAreSorted)
{
    CSyncManifest manifest;
    // Mixes what a rewrite must keep with what it must replace: unknown members at three levels,
    // old values for marker, app and version, a name used twice and an item that is no object.
    ASSERT_TRUE(manifest.Parse(R"({
        "zeta": [1, {"a": null, "b": 2.5}],
        "OrvaneSync": 0,
        "version": "old",
        "items": {
            "r:b": {"h": "x", "n": 1, "v": 1, "other": {"k": [true]}},
            "r:a": {"n": 1, "h": "x", "v": 1},
            "l:x": {"n": 1, "h": "x"},
            "c:b": {"n": 1, "h": "x"},
            "c:B": {"n": 1, "h": "x"},
            "c:\u00e4": {"n": 1, "h": "x"},
            "c:Ba": {"n": 1, "h": "x"},
            "r:a": {"n": 9, "h": "y", "v": 9},
            "?:junk": 5
        },
        "alpha": "kept",
        "app": "old"
    })"));
    manifest.Set("r:c", 1, Number(1));
    // Marker, app and version come first with fresh values, then the unknown members in their old
    // order, then items. Items are sorted by their UTF-8 bytes: B (0x42) before b (0x62) before ä
    // (0xC3), and ? before c. Members inside an item keep their own order, so r:b still has h
    // before n. Of the two r:a members only the last, with version 9, is written, and the
    // malformed ?:junk is kept as it was.
    const std::string expected = "{\n"
                                 "\t\"OrvaneSync\": 1,\n"
                                 "\t\"app\": \"A\",\n"
                                 "\t\"version\": \"V\",\n"
                                 "\t\"zeta\": [\n\t\t1,\n\t\t{\n\t\t\t\"a\": null,\n\t\t\t\"b\": 2.5\n\t\t}\n\t],\n"
                                 "\t\"alpha\": \"kept\",\n"
                                 "\t\"items\": {\n"
                                 "\t\t\"?:junk\": 5,\n"
                                 "\t\t\"c:B\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"x\"\n\t\t},\n"
                                 "\t\t\"c:Ba\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"x\"\n\t\t},\n"
                                 "\t\t\"c:b\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"x\"\n\t\t},\n"
                                 "\t\t\"c:\xC3\xA4\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"x\"\n\t\t},\n"
                                 "\t\t\"l:x\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"x\"\n\t\t},\n"
                                 "\t\t\"r:a\": {\n\t\t\t\"n\": 9,\n\t\t\t\"h\": \"y\",\n\t\t\t\"v\": 9\n\t\t},\n"
                                 "\t\t\"r:b\": {\n\t\t\t\"h\": \"x\",\n\t\t\t\"n\": 1,\n\t\t\t\"v\": 1,\n"
                                 "\t\t\t\"other\": {\n\t\t\t\t\"k\": [\n\t\t\t\t\ttrue\n\t\t\t\t]\n\t\t\t}\n\t\t},\n"
                                 "\t\t\"r:c\": {\n\t\t\t\"n\": 1,\n\t\t\t\"h\": \"" + ov::SyncHashOfInt(1) + "\",\n"
                                 "\t\t\t\"v\": 1\n\t\t}\n"
                                 "\t}\n"
                                 "}\n";
    EXPECT_EQ(manifest.ToJson("A", "V"), expected);
}

// Set writes over the member that Entries and ToJson read: with a name twice, the last one.
TEST(SyncManifest, SetReplacesTheMemberThatIsRead)
{
    CSyncManifest manifest;
    // The two r:a members have another one between them. If Set changed the first, Entries would
    // still give version 2 from the last.
    ASSERT_TRUE(manifest.Parse(Manifest(R"("r:a": {"n": 1, "h": "x", "v": 1}, "r:b": 1, "r:a": {"n": 2, "h": "y", "v": 2})")));
    manifest.Set("r:a", 3, Number(3));
    EXPECT_EQ(manifest.Entries().at("r:a").version, 3);
    // Goes through the written text as well, since ToJson picks among the duplicates on its own.
    CSyncManifest reread;
    ASSERT_TRUE(reread.Parse(manifest.ToJson("A", "V")));
    EXPECT_EQ(reread.Entries().at("r:a").version, 3);
    EXPECT_EQ(reread.Entries().at("r:a").value.number, 3);

    // The removal has to take the value of the earlier Set with it; a value left behind without a
    // hash would make the item malformed.
    manifest.SetRemoved("r:a", 4);
    manifest.Set("r:b", 5, Bytes("ignored for r"));
    const ov::CSyncManifestEntries entries = manifest.Entries();
    EXPECT_EQ(entries.at("r:a").version, 4);
    EXPECT_EQ(entries.at("r:a").value.type, CSyncValue::None);
    EXPECT_EQ(entries.count("r:b"), 0u);  // a bytes value of kind "r" names a file: malformed
}

TEST(SyncManifest, SetMakesItemsWhenMissingOrNotAnObject)
{
    struct CCase {
        const char* name;
        const char* text;
    };
    // An items member that is a number or an array can't hold named items, so Set has to put an
    // object in its place.
    const CCase cases[] = {
        {"missing", R"({"a": 1})"},
        {"number", R"({"items": 5, "a": 1})"},
        {"array", R"({"items": [1], "a": 1})"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSyncManifest manifest;
        ASSERT_TRUE(manifest.Parse(c.text));
        manifest.Set("r:x", 1, Number(1));
        manifest.Set("r:y", 2, Number(2));
        // Sets r:x a second time: the object made by the first call must be found again and its
        // member replaced, giving two entries and not three.
        manifest.Set("r:x", 3, Number(3));
        const ov::CSyncManifestEntries entries = manifest.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.at("r:x").version, 3);
        EXPECT_EQ(entries.at("r:y").version, 2);
        // Replacing items must leave its neighbour alone; the tab and the line break in the
        // pattern also place it at the top level.
        EXPECT_NE(manifest.ToJson("A", "V").find("\t\"a\": 1,\n"), std::string::npos);
    }
}

// Seeded manifests with unknown members and duplicate names: the written text reads back
// to the same text and the same entries.
TEST(SyncManifest, RoundTrip)
{
    // A fixed seed makes mt19937_64 give the same numbers on each run, so a failing round can be
    // repeated.
    std::mt19937_64 rng(151);
    // The size is the modulus, so the lists passed in must not be empty.
    auto pick = [&rng](std::initializer_list<const char*> list) { return *(list.begin() + rng() % list.size()); };
    for (int round = 0; round < 200; ++round) {
        std::string items;
        // Zero items is a possible count, which gives an empty items object.
        const int count = int(rng() % 40);
        for (int i = 0; i < count; ++i) {
            if (i)
                items += ", ";
            // Five prefixes, five middles and eight digits make 200 possible names, so up to 39
            // items often repeat one. The prefixes x: and r without a colon give names of no known
            // kind.
            items += "\"" + std::string(pick({"r:", "c:", "l:", "x:", "r"})) + pick({"a", "B", "\\u00e4", "a b", "\\t"}) +
                     std::to_string(rng() % 8) + "\": ";
            // In order: a removal, a number, a text with an extra member, a file item whose name
            // may be unusable, a value that is no proper item, and one with a negative version.
            // All of them are valid JSON, so the parse itself must succeed.
            switch (rng() % 6) {
            case 0: items += "{\"n\": " + std::to_string(rng() % 100) + "}"; break;
            case 1: items += "{\"n\": " + std::to_string(rng() % 100) + ", \"h\": \"h\", \"v\": " + std::to_string(int32_t(rng())) + "}"; break;
            case 2: items += "{\"h\": \"h\", \"n\": 1, \"v\": \"t\\\"\\u0001\", \"x\": [1, 2.5, null]}"; break;
            case 3: items += "{\"n\": 2, \"h\": \"h\", \"file\": \"" + std::string(pick({"sync_c_a.json", "sync.json", "a/b"})) + "\"}"; break;
            case 4: items += pick({"1", "null", "[]", "{}", "\"s\""}); break;
            default: items += "{\"n\": -1, \"h\": \"h\", \"v\": 1}";
            }
        }
        std::string text = "{";
        if (rng() % 2)
            text += "\"u1\": {\"deep\": [[1], {\"k\": false}]}, ";
        // Only markers that Parse accepts, or none at all.
        if (rng() % 2)
            text += "\"OrvaneSync\": " + std::string(pick({"0", "1", "-3"})) + ", ";
        text += "\"items\": {" + items + "}";
        // Adds a second items object behind the first, which is the one that counts.
        if (rng() % 2)
            text += ", \"u2\": \"\\u00e9\", \"items\": {\"r:z\": {\"n\": 1}}";
        text += "}";

        CSyncManifest first;
        ASSERT_TRUE(first.Parse(text)) << text;
        // The name r:a0 can also come up among the generated ones, so this either adds an item or
        // replaces one.
        if (rng() % 2)
            first.Set("r:a0", int64_t(rng() % 1000), Number(int32_t(rng())));
        const std::string written = first.ToJson("App", "1.0");
        CSyncManifest second;
        ASSERT_TRUE(second.Parse(written)) << written;
        // One write settles the text: sorting, dropped duplicates and escapes are final, and
        // writing again changes nothing.
        EXPECT_EQ(second.ToJson("App", "1.0"), written) << text;
        // The written text keeps the last member of a name; when that one is valid it is
        // also the entry the first manifest gave.
        const ov::CSyncManifestEntries a = first.Entries(), b = second.Entries();
        // Walks the second manifest's entries only, as the first may have more. With r:a1 valid at
        // version 5 and then r:a1 again as null, the first gives version 5, but the written text
        // keeps just the null, so the second has no such entry.
        for (const auto& [name, entry] : b) {
            // A fatal check, because at() below throws for a name that isn't there.
            ASSERT_TRUE(a.count(name)) << name;
            EXPECT_EQ(a.at(name).version, entry.version);
            EXPECT_EQ(a.at(name).hash, entry.hash);
            EXPECT_EQ(a.at(name).value.Hash(), entry.value.Hash());
        }
    }
}

}  // namespace
