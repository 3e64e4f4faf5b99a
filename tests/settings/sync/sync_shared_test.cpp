/*
 * Checks which settings are shared by a sync, how values are hashed and how item names become file
 * names. Hashes are compared with fixed digests and with each other, which pins down the bytes
 * that go into them. The entry and config tests settle which names, flags, masks and keys pass,
 * and a merge shows what received settings do to a local store. The file name tests go from fixed
 * cases over the length limit to seeded long names, where no two items may share a file, and
 * version files are held to the same rule.
 */
#include "core/settings/sync/sync_shared.h"
#include "core/settings/sync/sync_manifest.h"

#include "core/settings/reg_settings.h"
#include "core/settings/settings_json.h"
#include "core/settings/settings_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ov::CMemorySettings;
using ov::CSyncValue;

CSyncValue Value(int32_t type, int32_t number = 0, std::u16string text = {}, std::string bytes = {})
{
    CSyncValue value;
    value.type = type;
    value.number = number;
    value.text = std::move(text);
    value.bytes = std::move(bytes);
    return value;
}

TEST(SyncHash, Vectors)
{
    struct CCase {
        const char* name;
        std::string hash;
        std::string expected;
    };
    // An integer is hashed as its decimal text, a string as a quote byte followed by its UTF-8, so
    // the number 0 and the text "0" get different hashes. A surrogate without a partner becomes
    // U+FFFD first. An empty byte value still has a hash, whereas None and an unknown type give
    // the empty string.
    const CCase cases[] = {
        {"bytes_empty", ov::SyncHashOfBytes("", 0), "cbf29ce484222325"},
        {"bytes_a", ov::SyncHashOfBytes("a", 1), "af63dc4c8601ec8c"},
        {"bytes_foobar", ov::SyncHashOfBytes("foobar", 6), "85944171f73967e8"},
        {"int_zero", ov::SyncHashOfInt(0), "af63ad4c86019caf"},
        {"int_zero_is_text_0", ov::SyncHashOfBytes("0", 1), "af63ad4c86019caf"},
        {"int_negative", ov::SyncHashOfInt(-17), ov::SyncHashOfBytes("-17", 3)},
        {"int_min", ov::SyncHashOfInt(INT32_MIN), ov::SyncHashOfBytes("-2147483648", 11)},
        {"string_0", ov::SyncHashOfString(u"0"), "07cc8407b494b5ef"},
        {"string_is_quote_and_utf8", ov::SyncHashOfString(u"\u00c4"), ov::SyncHashOfBytes("\"\xC3\x84", 3)},
        {"lone_high_is_fffd", ov::SyncHashOfString(u"a\xD800z"), ov::SyncHashOfString(u"a\uFFFDz")},
        {"lone_low_is_fffd", ov::SyncHashOfString(u"\xDC00"), ov::SyncHashOfString(u"\uFFFD")},
        {"high_at_end_is_fffd", ov::SyncHashOfString(u"a\xD83D"), ov::SyncHashOfString(u"a\uFFFD")},
        {"pair_stays", ov::SyncHashOfString(u"\xD83D\xDE00"), ov::SyncHashOfBytes("\"\xF0\x9F\x98\x80", 5)},
        {"value_none", Value(CSyncValue::None).Hash(), ""},
        {"value_unknown_type", Value(7, 1).Hash(), ""},
        {"value_number", Value(CSyncValue::Number, 0).Hash(), "af63ad4c86019caf"},
        {"value_text", Value(CSyncValue::Text, 0, u"0").Hash(), "07cc8407b494b5ef"},
        {"value_bytes", Value(CSyncValue::Bytes, 0, {}, "foobar").Hash(), "85944171f73967e8"},
        {"value_bytes_empty", Value(CSyncValue::Bytes).Hash(), "cbf29ce484222325"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hash, c.expected);
    }
}

TEST(SyncHash, TextUsesTheSettingsWritersConverter)
{
    // The third text has a lone high surrogate before a valid pair. In the fourth a low comes
    // before a high, so neither finds a partner.
    const std::u16string texts[] = {u"", u"plain", u"\xD800\xD800\xDC00", u"\xDFFF\xD800", u"\u4e2d\u6587 \U0001F600"};
    for (const std::u16string& text : texts) {
        std::string written;
        ov::SettingsTextToUtf8(text, written);
        EXPECT_EQ(ov::SyncTextToUtf8(text), written);
    }
    // Fixed bytes as well, since two converters could agree on a wrong result: U+FFFD takes three
    // bytes and the pair, U+10000, takes four.
    EXPECT_EQ(ov::SyncTextToUtf8(u"\xD800\xD800\xDC00"), "\xEF\xBF\xBD\xF0\x90\x80\x80");
}

TEST(SyncSharedInt, Range)
{
    struct CCase {
        const char* name;
        int64_t value;
        bool ok;
        int32_t expected;
    };
    // Accepted values run from -2^31 to 2^32 - 1, so both the signed and the unsigned reading of
    // 32 bits get in. The upper half keeps its bits and turns negative: 4294967295 becomes -1 and
    // 2147483648 becomes INT32_MIN.
    const CCase cases[] = {
        {"below_int_min", -2'147'483'649, false, 99},
        {"int_min", -2'147'483'648, true, INT32_MIN},
        {"minus_one", -1, true, -1},
        {"zero", 0, true, 0},
        {"int_max", 2'147'483'647, true, INT32_MAX},
        {"two_to_31", 2'147'483'648, true, INT32_MIN},
        {"uint_max", 4'294'967'295, true, -1},
        {"two_to_32", 4'294'967'296, false, 99},
        {"int64_min", INT64_MIN, false, 99},
        {"int64_max", INT64_MAX, false, 99},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused value must leave the output alone, which the 99 shows.
        int32_t out = 99;
        EXPECT_EQ(ov::SyncSharedInt(c.value, &out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(SyncSharedEntry, NamesAndFlags)
{
    struct CCase {
        const char* name;
        uint8_t flags;
        bool shared;
    };
    // A name on the never-shared list stays local with no flag set, and only an exact match
    // counts. For other names the local-only bit decides, whatever is set beside it.
    const CCase cases[] = {
        {"Overwrite", 0, false},
        {"EnableAI", 0, false},
        {"FilterExtractFlags", 0, false},
        {"overwrite", 0, true},          // exact, case-sensitive names
        {"OverwriteX", 0, true},         // same length required
        {"Overwrit", 0, true},
        {"TabSize", ov::RegEntryLocalOnly, false},
        {"TabSize", ov::RegEntryLocalOnly | 1, false},
        {"TabSize", 1, true},
        {"TabSize", 0, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CRegEntryDefault entry{c.name, 0, 1, c.flags};
        EXPECT_EQ(ov::IsSyncSharedEntry(entry), c.shared);
    }
}

// Over the real defaults table: local-only rows and the never-shared names stay home.
TEST(SyncSharedEntry, DefaultsTable)
{
    const std::set<std::string> never = {
        "EnableAI",       "AIAssistProvider", "AIAssistShowStatus", "AutoMemorySizes",    "MaxReserveBits",
        "MemoryFileMB",   "MaxMemoryMB",      "MaxThreads",         "SortMemoryPercent",  "MemoryThreshold",
        "BarBackColor",   "BarTextColor",     "UseSysColorBar",     "CaretColor",         "CaretColorOvr",
        "CloseAllCombined", "RegexEngine",    "UseDirectWrite",     "AlwaysTop",          "Overwrite",
        "FavWidth",       "StartDlgSize",     "SortOptions",        "PromptRemoveMarker", "FastViewSize",
        "FilterExtractFlags"};
    // A set swallows repeats, so the size shows that no name was typed twice.
    ASSERT_EQ(never.size(), 26u);
    std::size_t shared = 0;
    for (const ov::CRegEntryDefault& entry : ov::g_aRegEntryDefaults) {
        SCOPED_TRACE(entry.name);
        const bool expected = !(entry.flags & ov::RegEntryLocalOnly) && !never.count(entry.name);
        EXPECT_EQ(ov::IsSyncSharedEntry(entry), expected);
        shared += expected;
    }
    // The loop alone would also pass on an empty table.
    EXPECT_GT(shared, 300u);
}

TEST(SyncSharedEntry, ValueWithinMask)
{
    struct CCase {
        const char* name;
        uint32_t mask;
        int32_t value;
        bool ok;
    };
    // The value is judged by its 32 bits. -1 has all of them set and fits the full mask, while
    // INT32_MIN has just the top bit, which 0x7FFFFFFF lacks. Zero fits even mask 0.
    const CCase cases[] = {
        {"two_on_mask_1", 1, 2, false},   {"three_on_mask_3", 3, 3, true}, {"minus_one_on_full", 0xFFFFFFFF, -1, true},
        {"one_on_mask_0", 0, 1, false},   {"zero_on_mask_0", 0, 0, true},  {"top_bit_on_low_mask", 0x7FFFFFFF, INT32_MIN, false},
        {"zero_on_mask_1", 1, 0, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ov::CRegEntryDefault entry{"X", 0, c.mask, 0};
        EXPECT_EQ(ov::IsSyncSharedEntryValue(entry, c.value), c.ok);
    }
}

TEST(SyncSharedConfig, Keys)
{
    struct CCase {
        const char* key;
        bool shared;
        bool list;
    };
    // Shared keys start with "cust.", "hilite." or "outline.", dot and case included, and the last
    // two are list families. Some "cust." names are held back: m_alfScreen blocks as a prefix, so
    // m_alfScreenX stays home too, while m_bDetectAll blocks just itself and m_bDetectAllX is
    // shared.
    const CCase cases[] = {
        {"cust.", true, false},
        {"cust.m_nTabSize", true, false},
        {"hilite", false, false},
        {"hilite.", true, true},
        {"hilite.words", true, true},
        {"outline.bar", true, true},
        {"outline", false, false},
        {"custom", false, false},
        {"customer.x", false, false},
        {"Cust.m_nTabSize", false, false},
        {"charCheck.ranges", false, false},
        {"version", false, false},
        {"cust.m_alfScreen", false, false},
        {"cust.m_alfScreen.0.face", false, false},
        {"cust.m_alfScreenX", false, false},
        {"cust.m_alfPrint.3.size", false, false},
        {"cust.m_szBackupPath", false, false},
        {"cust.m_bBackupFolder", false, false},
        {"cust.m_szAutoSavePath", false, false},
        {"cust.m_szInitialFolder", false, false},
        {"cust.m_szTemplateFile", false, false},
        {"cust.m_bAutoSaveFolder", false, false},
        {"cust.m_bInitialFolder", false, false},
        {"cust.m_bNewTemplate", false, false},
        {"cust.m_nCrLfNew", false, false},
        {"cust.m_byteLsp", false, false},
        {"cust.m_bDetectAll", false, false},
        {"cust.m_bDetectAllX", true, false},
        {"cust.m_bDetectAl", true, false},
        {"cust.m_alfScree", true, false},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ov::IsSyncSharedConfigKey(c.key), c.shared);
        EXPECT_EQ(ov::IsSyncSharedConfigList(c.key), c.list);
    }
}

// Every map of the store contributes its shared keys, values unchanged.
TEST(SyncSharedConfig, PartTakesSharedKeysOfEveryMap)
{
    // Shared and held-back keys are mixed over integers, strings and both array kinds, so a map
    // left unfiltered or uncopied shows up in the comparison.
    CMemorySettings store;
    store.SetInt("cust.m_nTabSize", 4);
    store.SetInt("cust.m_bDetectAll", 1);
    store.SetString("cust.m_strFont", u"Mono");
    store.SetString("cust.m_szBackupPath", u"/home/u");
    store.SetIntArray("hilite.flags", {1, 2});
    store.SetIntArray("colors", {3});
    store.SetStringArray("outline.words", {u"a", u"b"});
    store.SetStringArray("cust.m_alfPrint.0.face", {u"x"});
    store.SetInt("version", 7);

    CMemorySettings expected;
    expected.SetInt("cust.m_nTabSize", 4);
    expected.SetString("cust.m_strFont", u"Mono");
    expected.SetIntArray("hilite.flags", {1, 2});
    expected.SetStringArray("outline.words", {u"a", u"b"});
    EXPECT_EQ(ov::SettingsToJson(ov::SyncSharedConfigPart(store)), ov::SettingsToJson(expected));
}

// Plain shared keys merge one by one: a received value wins, and a local one the folder lacks
// remains. List families are replaced as a whole. Keys that are not shared keep their local state
// even when the received store carries them.
TEST(SyncSharedConfig, Merge)
{
    CMemorySettings local;
    local.SetInt("cust.m_nTabSize", 4);
    local.SetInt("cust.m_nLocalOnly", 9);          // shared key the folder lacks: stays
    local.SetString("cust.m_szBackupPath", u"/l"); // not shared: stays
    local.SetStringArray("hilite.words", {u"a", u"b", u"c"});
    local.SetIntArray("hilite.flags", {1, 2, 3});
    local.SetInt("hilite.extra", 5);               // family key the folder lacks: goes
    local.SetString("outline.kind", u"x");         // same
    local.SetInt("charCheck.mode", 1);
    local.SetString("cust.m_nKind", u"text");      // received as an integer: replaced

    CMemorySettings received;
    received.SetInt("cust.m_nTabSize", 8);
    received.SetString("cust.m_szBackupPath", u"/r");
    received.SetStringArray("hilite.words", {u"z"});
    received.SetInt("charCheck.mode", 2);
    received.SetInt("charCheck.new", 3);
    received.SetInt("cust.m_nKind", 2);
    received.SetInt("cust.m_bDetectAll", 1);

    ov::MergeSyncSharedConfig(local, received);

    // hilite.words ends as z alone, not z, b, c: an array is replaced, not merged by position.
    // charCheck.new and cust.m_bDetectAll were received but are not shared, so they are absent.
    CMemorySettings expected;
    expected.SetInt("cust.m_nTabSize", 8);
    expected.SetInt("cust.m_nLocalOnly", 9);
    expected.SetString("cust.m_szBackupPath", u"/l");
    expected.SetStringArray("hilite.words", {u"z"});
    expected.SetInt("charCheck.mode", 1);
    expected.SetInt("cust.m_nKind", 2);
    EXPECT_EQ(ov::SettingsToJson(local), ov::SettingsToJson(expected));
    std::u16string text;
    // The key went from string to integer. The old string must be gone, or one key would hold two
    // values.
    EXPECT_FALSE(local.GetString("cust.m_nKind", text));
}

TEST(SyncSharedItem, Names)
{
    struct CCase {
        const char* name;
        bool item;
        bool file;
    };
    // A name needs a lower-case kind c, l or r, a colon right after it and at least one more byte,
    // which may itself be a colon. Items of kind r are shared but have no file of their own.
    const CCase cases[] = {
        {"c:a", true, true},  {"l:markers", true, true}, {"r:TabSize", true, false}, {"c:", false, false},
        {"r:", false, false}, {"x:a", false, false},     {"C:a", false, false},      {"ca:", false, false},
        {"", false, false},   {"c", false, false},       {"c::", true, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov::IsSyncSharedItem(c.name), c.item);
        EXPECT_EQ(ov::IsSyncSharedFileItem(c.name), c.file);
    }
}

TEST(SyncSharedFileName, Escaping)
{
    struct CCase {
        const char* test;
        std::string name;
        const char* expected;
    };
    // The first byte is the kind, the second is skipped, and the rest is escaped: ASCII letters,
    // digits, space and ( ) - . _ stay, other bytes become % and two upper-case hex digits. Thus
    // c:a/b gives a%2Fb. The percent sign is escaped too, otherwise c:a%2Fb and c:a/b would share
    // a file. An empty name takes x as its kind.
    const CCase cases[] = {
        {"empty", "", "sync_x_.json"},
        {"kind_only", "c", "sync_c_.json"},
        {"kind_and_colon", "c:", "sync_c_.json"},
        {"plain", "c:My Config", "sync_c_My Config.json"},
        {"list", "l:markers", "sync_l_markers.json"},
        {"slash", "c:a/b", "sync_c_a%2Fb.json"},
        {"non_ascii", "c:\xC3\x84", "sync_c_%C3%84.json"},
        {"percent", "c:50%", "sync_c_50%25.json"},
        {"colon_and_backslash", "c:a:b\\c", "sync_c_a%3Ab%5Cc.json"},
        {"kept_punctuation", "c:(a-b)._ 9Z", "sync_c_(a-b)._ 9Z.json"},
        {"other_punctuation", "c:~*?\"", "sync_c_%7E%2A%3F%22.json"},
        {"nul_byte", std::string("c:a\0b", 5), "sync_c_a%00b.json"},
        {"second_byte_dropped_unread", "cXy", "sync_c_y.json"},
        {"sync_json_never", "r:sync.json", "sync_r_sync.json.json"},
        {"kind_byte_escaped", "/:a", "sync_%2F_a.json"},
        {"kind_dot_stays", ".:a", "sync_._a.json"},
        {"kind_nul_escaped", std::string("\0:a", 3), "sync_%00_a.json"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.test);
        EXPECT_EQ(ov::SyncSharedFileName(c.name), c.expected);
    }
}

TEST(SyncSharedFileName, Accepted)
{
    struct CCase {
        const char* test;
        std::string name;
        bool ok;
    };
    // A name must start with sync_, go on for at least one byte and end by 255 bytes: 5 + 250
    // passes, 5 + 251 does not. Slash, backslash, colon and NUL are refused. The manifest
    // sync.json lacks the underscore, so it cannot pass for an item's file.
    const CCase cases[] = {
        {"shortest", "sync_x", true},
        {"five_bytes", "sync_", false},
        {"manifest", "sync.json", false},
        {"no_prefix", "other_c_a.json", false},
        {"slash", "sync_c_a/b.json", false},
        {"colon", "sync_c_a:b.json", false},
        {"backslash", "sync_c_a\\b.json", false},
        {"nul", std::string("sync_c_a\0.json", 14), false},
        {"max_length", "sync_" + std::string(250, 'a'), true},
        {"too_long", "sync_" + std::string(251, 'a'), false},
        {"dots", "sync_..", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.test);
        EXPECT_EQ(ov::IsSyncSharedFileName(c.name), c.ok);
    }
}

// A name of 90 non-ASCII characters escapes to 540 bytes: it is cut and carries the hash,
// never split inside an escape.
TEST(SyncSharedFileName, LongNameIsCutWithHash)
{
    std::string name = "c:";
    for (int i = 0; i < 90; ++i)
        name += "\xC3\x84";
    const std::string file = ov::SyncSharedFileName(name);
    EXPECT_LE(file.size(), ov::SyncFileNameMax);
    EXPECT_TRUE(ov::IsSyncSharedFileName(file));
    // The 7 is the length of sync_c_, and each character takes 6 bytes as two escapes. With a cut
    // of 200, 33 characters fill 198, and the 2 bytes left cannot hold even one escape of 3.
    std::string head = "sync_c_";
    while (head.size() + 6 <= 7 + ov::SyncFileNameCut)
        head += "%C3%84";
    // The hash covers the whole item name with its kind, so names that share a long head still get
    // different files.
    EXPECT_EQ(file, head + "~" + ov::SyncHashOfBytes(name.data(), name.size()) + ".json");

    // One byte of the cut length left over: the next escape does not fit and is left out.
    const std::string plain = "l:" + std::string(199, 'a') + "/" + std::string(60, 'b');
    // The cut ends at the first piece that does not fit. The slash needs 3 bytes where 1 is left,
    // and the b after it, which would fit, is not pulled forward.
    EXPECT_EQ(ov::SyncSharedFileName(plain),
              "sync_l_" + std::string(199, 'a') + "~" + ov::SyncHashOfBytes(plain.data(), plain.size()) + ".json");
}

// The boundary: 255 bytes stay as they are, 256 are cut.
TEST(SyncSharedFileName, LengthBoundary)
{
    // The 12 bytes are sync_c_ with 7 and .json with 5, so 243 letters fill the limit exactly.
    const std::string fits = "c:" + std::string(255 - 12, 'a');
    EXPECT_EQ(ov::SyncSharedFileName(fits), "sync_c_" + fits.substr(2) + ".json");
    EXPECT_EQ(ov::SyncSharedFileName(fits).size(), 255u);
    const std::string over = fits + "a";
    const std::string file = ov::SyncSharedFileName(over);
    // One more letter brings the name down to 7 + 200 + 1 + 16 + 5 = 229 bytes.
    EXPECT_EQ(file, "sync_c_" + std::string(200, 'a') + "~" + ov::SyncHashOfBytes(over.data(), over.size()) + ".json");
}

// Seeded names up to 1,000 bytes: distinct file names of at most 255 bytes that pass the
// check; a name whose plain form fits keeps it.
TEST(SyncSharedFileName, SeededLongNames)
{
    std::mt19937_64 rng(2026);
    static const char* pieces[] = {"a", "Z", "9", " ", "_", "/", "%", ":", "\xC3\x84", "\xE4\xB8\xAD", "~", "."};
    std::set<std::string> names, files;
    // The set drops repeats; a repeated name would collide with itself in the uniqueness check
    // below.
    while (names.size() < 2000) {
        std::string name = rng() % 2 ? "c:" : "l:";
        const std::size_t length = rng() % 1001;
        // Long runs of one piece make names that share a long head.
        const char* common = pieces[rng() % std::size(pieces)];
        // About three pieces in four are the common one. The last piece may run past the length by
        // up to two bytes.
        while (name.size() < length)
            name += rng() % 4 ? common : pieces[rng() % std::size(pieces)];
        names.insert(name);
    }
    for (const std::string& name : names) {
        const std::string file = ov::SyncSharedFileName(name);
        ASSERT_LE(file.size(), ov::SyncFileNameMax) << name;
        ASSERT_TRUE(ov::IsSyncSharedFileName(file)) << name;
        // insert reports false for a file name already taken, so two items mapped to one file fail
        // here.
        ASSERT_TRUE(files.insert(file).second) << name;
        // The plain form, built independently.
        std::string plain = std::string("sync_") + name[0] + "_";
        for (std::size_t i = 2; i < name.size(); ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (std::isalnum(c) || std::string_view(" ()-._").find(char(c)) != std::string_view::npos) {
                plain += char(c);
            } else {
                char escape[4];
                std::snprintf(escape, sizeof escape, "%%%02X", c);
                plain += escape;
            }
        }
        plain += ".json";
        // A ~ in the item name is escaped as %7E, so a bare ~ can only come from the cut and
        // proves that it happened.
        if (plain.size() <= ov::SyncFileNameMax)
            ASSERT_EQ(file, plain);
        else
            ASSERT_NE(file.find('~'), std::string::npos);
    }
}

}  // namespace

// Version file names: the plain name with "~n", the version and the value's hash before
// ".json"; every (name, version, hash) its own name, never longer than a file name may be,
// and none equal to a plain one.
TEST(SyncSharedFileName, VersionFileNames)
{
    const std::string hash = "0123456789abcdef";
    EXPECT_EQ(ov::SyncSharedVersionFileName("c:Conf", 7, hash), "sync_c_Conf~n7~0123456789abcdef.json");
    EXPECT_EQ(ov::SyncSharedVersionFileName("l:a/b", 1, hash), "sync_l_a%2Fb~n1~0123456789abcdef.json");
    std::set<std::string> files;
    // The lengths include the c: prefix. At 230 and 240 the plain name would fit, but the 20 bytes
    // added for version 1 push it past 255: 228 + 12 + 20 is 260. From 255 on the plain form is
    // itself too long.
    for (const std::size_t length : {3, 200, 230, 240, 255, 256, 1000}) {
        const std::string name = "c:" + std::string(length - 2, 'q');
        for (const int64_t version : {int64_t(1), int64_t(2), ov::MaxSyncVersion}) {
            // Two hashes under one version must give two files, so different values with the same
            // version do not overwrite each other.
            for (const std::string& h : {hash, std::string("fedcba9876543210")}) {
                const std::string file = ov::SyncSharedVersionFileName(name, version, h);
                ASSERT_LE(file.size(), ov::SyncFileNameMax) << length;
                ASSERT_TRUE(ov::IsSyncSharedFileName(file)) << file;
                // Version and hash stay whole however long the name is; what gets cut comes from
                // the item's part.
                ASSERT_TRUE(file.ends_with("~n" + std::to_string(version) + "~" + h + ".json")) << file;
                ASSERT_TRUE(files.insert(file).second) << file;
                ASSERT_NE(file, ov::SyncSharedFileName(name));
            }
        }
    }
}
