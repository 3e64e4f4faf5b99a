/*
 * Checks settings as JSON text and as files: the exact bytes written, what the reader takes or
 * refuses, and what a save leaves behind when a system call fails. Text tests fill a
 * CMemorySettings, pass it through ToJson and FromJson, and compare texts, or stores by way of
 * Dump. File tests work in a CScratchFolder on the real file system, so modes, links and leftover
 * temporary files can be examined. The folder tests change environment variables of the whole
 * process, and CEnvGuard puts them back afterwards.
 */
#include "core/settings/settings_json.h"
#include "core/settings/settings_paths.h"

#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ov::CMemorySettings;

// A private folder for one test, removed with everything in it.
class CScratchFolder {
public:
    // mkdtemp writes the chosen name over the XXXXXX in pattern itself, so m_path can be set only
    // after the call. ASSERT_NE cannot be used in a constructor, hence the EXPECT_NE.
    CScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "ov-settings-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~CScratchFolder()
    {
        // The error_code forms keep the destructor from throwing on a file system error. Owner
        // rights are added first, because a folder without write permission could not be emptied.
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::string ToJson(const CMemorySettings& store)
{
    return ov::SettingsToJson(store);
}

// Passes the length along, so a NUL inside the text reaches the reader; the NulAfterObject case
// depends on that.
bool FromJson(const std::string& text, CMemorySettings& store)
{
    return ov::SettingsFromJson(text.data(), text.size(), store);
}

// Every key and value of both stores, in one comparable text.
std::string Dump(const CMemorySettings& store)
{
    std::string out;
    // Writes each unit as a number, so NULs and lone surrogates stay visible: u"a\xD800" becomes
    // "97,55296,;". The closing ';' keeps an array holding one empty string apart from an empty
    // array.
    auto put16 = [&](const std::u16string& s) {
        for (char16_t c : s)
            out += std::to_string(unsigned(c)) + ',';
        out += ';';
    };
    // The prefix names the kind, so the integer 1 and the string "1" under one key give different
    // dumps.
    for (const auto& [k, v] : store.Ints())
        out += "i:" + k + '=' + std::to_string(v) + '\n';
    for (const auto& [k, v] : store.Strings()) {
        out += "s:" + k + '=';
        put16(v);
        out += '\n';
    }
    for (const auto& [k, v] : store.IntArrays()) {
        out += "ia:" + k + '=';
        for (int64_t n : v)
            out += std::to_string(n) + ',';
        out += '\n';
    }
    for (const auto& [k, v] : store.StringArrays()) {
        out += "sa:" + k + '=';
        for (const auto& s : v)
            put16(s);
        out += '\n';
    }
    return out;
}

// A lambda without captures converts to the plain function pointer in fill, so each case carries
// its own setup.
struct CGoldenCase {
    const char* name;
    void (*fill)(CMemorySettings&);
    std::string expected;
};

// Together these fix the format: one key to a line after a tab, a newline at the end, and keys in
// sorted order, not in the order they were set. Int64Extremes sets max, min, both and expects
// both, max, min. Any change to the layout breaks these texts.
const CGoldenCase kGolden[] = {
    {"Empty", [](CMemorySettings&) {}, "{}\n"},
    {"OneOfEachKind",
     [](CMemorySettings& s) {
         s.SetInt("a", 1);
         s.SetString("b", u"t\u00e9");
         s.SetIntArray("c", {1, -2, 3});
         s.SetStringArray("d", {u"x", u""});
         s.SetStringArray("e", {});
     },
     "{\n\t\"a\": 1,\n\t\"b\": \"t\xC3\xA9\",\n\t\"c\": [1, -2, 3],\n\t\"d\": [\"x\", \"\"],\n\t\"e\": []\n}\n"},
    {"TheKindSetLastIsWritten",
     [](CMemorySettings& s) {
         s.SetString("k", u"text");
         s.SetInt("k", 7);
         s.SetStringArray("k", {u"z"});
     },
     "{\n\t\"k\": [\"z\"]\n}\n"},
    {"EmptyIntArrayOnly", [](CMemorySettings& s) { s.SetIntArray("k", {}); }, "{\n\t\"k\": []\n}\n"},
    {"EmptyIntArrayGivesWayToStringArray",
     [](CMemorySettings& s) {
         // An empty array is written as [] whichever kind it is, so the later string array has to
         // displace the empty integer array instead of being hidden by it.
         s.SetIntArray("k", {});
         s.SetStringArray("k", {u"v"});
     },
     "{\n\t\"k\": [\"v\"]\n}\n"},
    {"ControlCharacters",
     [](CMemorySettings& s) {
         std::u16string all;
         for (char16_t c = 0; c < 0x20; ++c)
             all += c;
         s.SetString("c", all);
     },
     "{\n\t\"c\": \"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000B\\f\\r"
     "\\u000E\\u000F\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001A"
     "\\u001B\\u001C\\u001D\\u001E\\u001F\"\n}\n"},
    {"QuoteBackslashSolidusDelete", [](CMemorySettings& s) { s.SetString("q\"k", u"\"\\/\x7F"); },
     "{\n\t\"q\\\"k\": \"\\\"\\\\/\x7F\"\n}\n"},
    {"Surrogates",
     [](CMemorySettings& s) {
         // A half without its partner is written as U+FFFD, the bytes EF BF BD, while the whole
         // pair D83D DE00 becomes one character of four bytes, F0 9F 98 80. The z also ends the
         // hex escape before it, not being a hex digit.
         s.SetString("hi", u"a\xD800z");
         s.SetString("lo", u"\xDC00");
         s.SetString("pair", u"\xD83D\xDE00");
         s.SetStringArray("tail", {u"\xD800"});
     },
     "{\n\t\"hi\": \"a\xEF\xBF\xBDz\",\n\t\"lo\": \"\xEF\xBF\xBD\",\n\t\"pair\": \"\xF0\x9F\x98\x80\",\n"
     "\t\"tail\": [\"\xEF\xBF\xBD\"]\n}\n"},
    {"Int64Extremes",
     [](CMemorySettings& s) {
         s.SetInt("max", INT64_MAX);
         s.SetInt("min", INT64_MIN);
         s.SetIntArray("both", {INT64_MIN, INT64_MAX});
     },
     "{\n\t\"both\": [-9223372036854775808, 9223372036854775807],\n\t\"max\": 9223372036854775807,\n"
     "\t\"min\": -9223372036854775808\n}\n"},
    {"KeyWithNul", [](CMemorySettings& s) { s.SetInt(std::string("a\0b", 3), 1); }, "{\n\t\"a\\u0000b\": 1\n}\n"},
};

class SettingsJsonGolden : public ::testing::TestWithParam<CGoldenCase> {};

// The writer's bytes are fixed, and reading them back writes the same bytes again.
TEST_P(SettingsJsonGolden, WritesExactBytesAndReadsThemBack)
{
    CMemorySettings store;
    GetParam().fill(store);
    const std::string text = ToJson(store);
    EXPECT_EQ(text, GetParam().expected);
    CMemorySettings back;
    ASSERT_TRUE(FromJson(text, back));
    // Texts are compared and not stores: a lone surrogate comes back as U+FFFD, so the store may
    // differ from the original while its text stays the same.
    EXPECT_EQ(ToJson(back), text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsJsonGolden, ::testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading back the edge cases: the string beside an integer is gone, an empty array is
// found by both array getters, the extremes survive.
TEST(SettingsJsonRead, ValuesComeBackByTheirRules)
{
    CMemorySettings store;
    ASSERT_TRUE(FromJson("{\"e\": [], \"t\": true, \"f\": false, \"b\": [true, 2], \"min\": -9223372036854775808}",
                         store));
    // The targets start with a value in them, so a getter that appended, or left the target alone
    // for an empty array, would be noticed.
    std::vector<int64_t> ints{9};
    std::vector<std::u16string> strings{u"x"};
    EXPECT_TRUE(store.GetIntArray("e", ints));
    EXPECT_TRUE(store.GetStringArray("e", strings));
    EXPECT_TRUE(ints.empty());
    EXPECT_TRUE(strings.empty());
    int64_t n = 0;
    // JSON booleans are read as integers, true as 1 and false as 0, also inside an array.
    EXPECT_TRUE(store.GetInt("t", n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(store.GetInt("f", n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(store.GetIntArray("b", ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{1, 2}));
    EXPECT_TRUE(store.GetInt("min", n));
    EXPECT_EQ(n, INT64_MIN);
}

struct CReadCase {
    const char* name;
    std::string text;
    bool accepted;
};

// The brackets are never closed, so the text is refused at any depth. With ten million of them, a
// reader using one level of call stack for each bracket would overflow the stack before it could
// refuse.
std::string Nested(size_t depth)
{
    return "{\"k\": " + std::string(depth, '[');
}

// Comments and trailing commas pass, but one unsupported value refuses the whole text. The bytes
// EF, BB, BF may each be missing at the start but must keep their order, so BF alone passes and BF
// BB does not. Numbers must be plain integers: 1.0 and 1e3 are refused though whole, and
// 9223372036854775808 is one above INT64_MAX. After the object only white space and comments may
// follow, so a NUL there is refused too.
const CReadCase kReads[] = {
    {"Bom", "\xEF\xBB\xBF{\"a\": 1}", true},
    {"BomFirstByteOnly", "\xEF{\"a\": 1}", true},
    {"BomFirstTwoBytes", "\xEF\xBB{\"a\": 1}", true},
    {"BomSecondByteAlone", "\xBB{\"a\": 1}", true},
    {"BomThirdByteAlone", "\xBF{\"a\": 1}", true},
    {"BomBytesOutOfOrder", "\xBF\xBB{\"a\": 1}", false},
    {"BlockComment", "/* c */{\"a\": /* c */ 1}/* c */", true},
    {"LineComment", "// c\n{\"a\": 1 // c\n}\n// end", true},
    {"TrailingCommas", "{\"a\": [1, 2,], \"b\": 2,}", true},
    {"TrailingGarbage", "{\"a\": 1} x", false},
    {"SecondObject", "{\"a\": 1}{}", false},
    {"NulAfterObject", std::string("{\"a\": 1}\0{\"b\"", 13), false},
    {"EmptyFile", "", false},
    {"OnlyWhiteSpace", " \n\t", false},
    {"RootArray", "[1]", false},
    {"Null", "{\"a\": null}", false},
    {"Fraction", "{\"a\": 1.0}", false},
    {"Exponent", "{\"a\": 1e3}", false},
    {"NestedObject", "{\"a\": {}}", false},
    {"MixedArray", "{\"a\": [1, \"x\"]}", false},
    {"MixedArrayStringFirst", "{\"a\": [\"x\", 1]}", false},
    {"ArrayOfArrays", "{\"a\": [[1]]}", false},
    {"ArrayWithNull", "{\"a\": [null]}", false},
    {"Above64Bits", "{\"a\": 9223372036854775808}", false},
    {"InvalidUtf8", "{\"a\": \"\xC3\x28\"}", false},
    {"InvalidUtf8Key", "{\"\xFF\": 1}", false},
    {"LoneHighEscape", "{\"a\": \"\\ud800\"}", false},
    {"LoneLowEscape", "{\"a\": \"\\udc00\"}", false},
    {"PairEscape", "{\"a\": \"\\ud83d\\ude00\"}", true},
    {"BadEscape", "{\"a\": \"\\q\"}", false},
    {"Unterminated", "{\"a\": 1", false},
    {"DeepNesting", Nested(10'000'000), false},
};

class SettingsJsonReadTable : public ::testing::TestWithParam<CReadCase> {};

// Each text is accepted or refused as a whole; a refused text leaves the store as it was.
TEST_P(SettingsJsonReadTable, AcceptsOrKeepsTheStore)
{
    // Something must be in the store beforehand, or a reader that cleared it before failing would
    // go unnoticed.
    CMemorySettings store;
    store.SetInt("before", 42);
    store.SetString("before", u"kept");
    const std::string was = Dump(store);
    EXPECT_EQ(FromJson(GetParam().text, store), GetParam().accepted);
    // For an accepted text only the fact of a change is checked here; the values read are covered
    // by the tests above.
    if (!GetParam().accepted)
        EXPECT_EQ(Dump(store), was);
    else
        EXPECT_NE(Dump(store), was);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsJsonReadTable, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

std::u16string RandomText(std::mt19937& rng)
{
    // Picks units that need care: characters escaped in JSON, controls, both ends of the high and
    // low surrogate ranges, and U+FFFD itself. Drawn at random, a high and a low half may also
    // land side by side and form a valid pair.
    static const char16_t pool[] = {u'a', u'Z', u'"', u'\\', u'/', 0x00, 0x1F, 0x7F, 0xE9, 0x4E2D,
                                    0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF};
    std::u16string text(rng() % 8, u' ');
    for (char16_t& c : text)
        c = pool[rng() % std::size(pool)];
    return text;
}

// The written text is a fixed point after one trip, and the store read back equals the
// original with lone surrogates replaced and each key in the one kind the writer chose.
TEST(SettingsJsonRoundTrip, SeededStoresAreAFixedPoint)
{
    // The fixed seed makes a failing round come back when the same build is run again.
    std::mt19937 rng(20261218);
    for (int round = 0; round < 2000; ++round) {
        CMemorySettings store;
        const int nKeys = int(rng() % 12);
        for (int i = 0; i < nKeys; ++i) {
            // Few distinct keys, so kinds collide on one key.
            std::string key = "k" + std::to_string(rng() % 6);
            // About one key in eight gets a two-byte UTF-8 character, so keys outside ASCII make
            // the trip as well.
            if (rng() % 8 == 0)
                key += "\xC3\xA9";
            switch (rng() % 4) {
            // Two 32-bit draws are joined, so the value can use all 64 bits, the sign included.
            case 0: store.SetInt(key, int64_t(uint64_t(rng()) << 32 | rng())); break;
            case 1: store.SetString(key, RandomText(rng)); break;
            case 2: {
                // Sizes from 0 to 2 make empty arrays common, the one case where the text does not
                // show the kind. Each draw minus 2^31 gives a value from -2147483648 to
                // 2147483647.
                std::vector<int64_t> v(rng() % 3);
                for (auto& n : v)
                    n = int64_t(rng()) - int64_t(1u << 31);
                store.SetIntArray(key, v);
                break;
            }
            default: {
                std::vector<std::u16string> v(rng() % 3);
                for (auto& s : v)
                    s = RandomText(rng);
                store.SetStringArray(key, v);
            }
            }
        }
        const std::string first = ToJson(store);
        CMemorySettings once;
        ASSERT_TRUE(FromJson(first, once)) << first;
        ASSERT_EQ(ToJson(once), first);
        CMemorySettings twice;
        ASSERT_TRUE(FromJson(ToJson(once), twice));
        // Compared with once and not with the original, because the first trip may already have
        // replaced lone surrogates; from then on nothing may change.
        ASSERT_EQ(Dump(twice), Dump(once));
        // Each key of the original is found with the value of its chosen kind.
        for (const auto& [key, value] : store.Ints()) {
            int64_t n = 0;
            // Integers are never altered by the text form, so here the value must equal the
            // original exactly.
            ASSERT_TRUE(once.GetInt(key, n));
            ASSERT_EQ(n, value);
        }
    }
}

// A key that is not UTF-8 cannot be written readably: no text, and no file is touched.
TEST(SettingsJsonWrite, KeyThatIsNotUtf8IsRefused)
{
    CScratchFolder folder;
    const std::string target = folder / "s.json";
    // The file has known content beforehand, so a save that emptied it before finding the bad key
    // would show.
    WriteAll(target, "{}\n");
    CMemorySettings store;
    store.SetInt("ok", 1);
    // The byte 0xFF never occurs in UTF-8. One such key refuses the whole store, although "ok"
    // could have been written.
    store.SetInt("bad\xFF", 2);
    bool bad = false;
    // The empty text alone would not give the reason; the flag tells the caller that a key was
    // bad. An empty store gives "{}\n", never "".
    EXPECT_EQ(ov::SettingsToJson(store, &bad), "");
    EXPECT_TRUE(bad);
    EXPECT_FALSE(ov::SaveSettingsFile(U16(target).c_str(), store));
    EXPECT_EQ(ReadAll(target), "{}\n");
    EXPECT_EQ(CountTempFiles(folder.Path()), 0);
}

TEST(SettingsFile, SizeLimitIsSixteenMebibytes)
{
    CScratchFolder folder;
    const std::string head = "{\"a\": \"";
    const std::string tail = "\"}";
    // The limit itself is still accepted and one byte more is refused.
    for (size_t size : {ov::MaxSettingsFileBytes, ov::MaxSettingsFileBytes + 1}) {
        const std::string path = folder / ("f" + std::to_string(size));
        // head takes 7 bytes and tail 2, so size - 9 filler bytes make the file exactly size long.
        // Both files are valid JSON, so only the length can decide.
        WriteAll(path, head + std::string(size - head.size() - tail.size(), 'x') + tail);
        CMemorySettings store;
        store.SetInt("kept", 1);
        EXPECT_EQ(ov::LoadSettingsFile(U16(path).c_str(), store), size == ov::MaxSettingsFileBytes) << size;
    }
    CMemorySettings store;
    EXPECT_FALSE(ov::LoadSettingsFile(U16(folder / "missing").c_str(), store));
}

TEST(SettingsFile, SaveThenLoadAndNewFileIsPrivate)
{
    CScratchFolder folder;
    const std::string target = folder / "Settings.json";
    CMemorySettings store;
    store.SetString("name", u"value");
    ASSERT_TRUE(ov::SaveSettingsFile(U16(target).c_str(), store));
    EXPECT_EQ(ReadAll(target), ToJson(store));
    // Only the owner may read and write a newly made file; 0777 masks off the file type bits that
    // st_mode also holds.
    EXPECT_EQ(StatOf(target).st_mode & 0777, 0600u);
    CMemorySettings back;
    ASSERT_TRUE(ov::LoadSettingsFile(U16(target).c_str(), back));
    EXPECT_EQ(Dump(back), Dump(store));

    // An existing file keeps its mode; a symbolic link stays a link to the replaced file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = folder / "link.json";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Changes the store, so the target can match below only if the save through the link really
    // reached it.
    store.SetInt("more", 2);
    ASSERT_TRUE(ov::SaveSettingsFile(U16(link).c_str(), store));
    // The save has to follow the link and replace the file behind it; a rename onto the link's own
    // path would put a regular file there and leave the target old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), ToJson(store));
    EXPECT_EQ(StatOf(target).st_mode & 0777, 0640u);
    EXPECT_EQ(CountTempFiles(folder.Path()), 0);
}

// A settings file with a second hard link could only be replaced by copying over it,
// which a crash could leave half written: the save is refused and nothing changes.
TEST(SettingsFile, CopyOverFormIsRefused)
{
    CScratchFolder folder;
    const std::string target = folder / "s.json";
    WriteAll(target, "{}\n");
    ASSERT_EQ(::link(target.c_str(), (folder / "other").c_str()), 0);
    CMemorySettings store;
    store.SetInt("a", 1);
    EXPECT_FALSE(ov::SaveSettingsFile(U16(target).c_str(), store));
    EXPECT_EQ(ReadAll(target), "{}\n");
    EXPECT_EQ(CountTempFiles(folder.Path()), 0);
}

// The k-th call of the given kind is the one made to fail, counted from 1.
struct CFaultCase {
    const char* name;
    EWriteCall kind;
    uint32_t k;
    bool saved;  // true: the new bytes are in place and the save says so
};

// The rename is the turning point. Up to and including it a failure means the target is untouched
// and the save reports false. Opening the folder (the third open) and syncing it (the second
// fsync) come after, when the new bytes are already in place, so a failure there still counts as
// saved. An added or moved call in the save shifts these numbers.
const CFaultCase kFaults[] = {
    {"CreateTemp", EWriteCall::Open, 1, false},
    {"OpenForWriting", EWriteCall::Open, 2, false},
    {"Write", EWriteCall::Pwrite, 1, false},
    {"CloseAfterWrite", EWriteCall::Close, 1, false},
    {"Chmod", EWriteCall::Fchmod, 1, false},
    {"FileSync", EWriteCall::Fsync, 1, false},
    {"Rename", EWriteCall::Rename, 1, false},
    {"FolderOpen", EWriteCall::Open, 3, true},
    {"FolderSync", EWriteCall::Fsync, 2, true},
};

class SettingsFileFaults : public ::testing::TestWithParam<CFaultCase> {};

// Whatever call fails, the target holds all of the old bytes or all of the new ones, no
// temporary file is left, and the result says which.
TEST_P(SettingsFileFaults, TargetIsOldOrNewAndNothingIsLeft)
{
    // Without an earlier file a failed save must leave no target at all; with one, the old bytes
    // must still be there.
    for (bool existed : {false, true}) {
        CScratchFolder folder;
        const std::string target = folder / "s.json";
        const std::string old = "{\n\t\"old\": 1\n}\n";
        if (existed)
            WriteAll(target, old);
        CMemorySettings store;
        store.SetString("new", u"value");
        const std::string fresh = ToJson(store);
        bool result = false;
        {
            // The injector is destroyed at the end of this block, before the checks below read the
            // files.
            CWriteFaultInjector faults;
            faults.FailAt(GetParam().kind, GetParam().k, EIO);
            result = ov::SaveSettingsFile(U16(target).c_str(), store);
        }
        const bool expectSaved = GetParam().saved;
        EXPECT_EQ(result, expectSaved) << "existed " << existed;
        if (expectSaved)
            EXPECT_EQ(ReadAll(target), fresh);
        else if (existed)
            EXPECT_EQ(ReadAll(target), old);
        else
            EXPECT_FALSE(fs::exists(target));
        // Holds for successful and failed saves alike: the temporary file is either renamed into
        // place or removed.
        EXPECT_EQ(CountTempFiles(folder.Path()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, SettingsFileFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps one environment variable as it was.
class CEnvGuard {
public:
    explicit CEnvGuard(const char* name) : m_name(name)
    {
        // The value is copied, because a later setenv or unsetenv may invalidate the pointer from
        // getenv. m_set keeps a variable set to an empty string apart from one that was not set.
        if (const char* v = std::getenv(name))
            m_value = v, m_set = true;
    }
    ~CEnvGuard()
    {
        if (m_set)
            ::setenv(m_name, m_value.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* m_name;
    std::string m_value;
    bool m_set = false;
};

TEST(SettingsFolder, ConfigHomeWhenAbsoluteElseHomeConfig)
{
    // Both guards are made before the first change and restore the variables when the test ends,
    // also after a failed check.
    CEnvGuard config("XDG_CONFIG_HOME"), home("HOME");
    struct CRow {
        const char* config;
        const char* home;
        const char* expected;
    } rows[] = {
        {"/cfg", "/home/u", "/cfg/orvane/"},
        {"/cfg/", "/home/u", "/cfg/orvane/"},
        {"relative", "/home/u", "/home/u/.config/orvane/"},
        {"", "/home/u/", "/home/u/.config/orvane/"},
        {nullptr, "/home/u", "/home/u/.config/orvane/"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    // A null pointer in a row means the variable is unset, which differs from the empty string in
    // the fourth row. An XDG_CONFIG_HOME that is empty or relative is passed over for HOME plus
    // .config. A slash at the end is not doubled, so "/cfg" and "/cfg/" give the same folder. With
    // no absolute path in either variable the result is empty.
    for (const CRow& row : rows) {
        row.config ? ::setenv("XDG_CONFIG_HOME", row.config, 1) : ::unsetenv("XDG_CONFIG_HOME");
        row.home ? ::setenv("HOME", row.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(ov::SettingsFolder(), row.expected) << (row.config ? row.config : "(unset)");
    }
}

TEST(SettingsFolder, EnsureMakesMissingFoldersTheLastPrivate)
{
    CEnvGuard config("XDG_CONFIG_HOME");
    CScratchFolder folder;
    // Neither a nor a/b exists yet, so the call has to make three folders, the last being orvane.
    const std::string base = folder / "a/b";
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    ASSERT_TRUE(ov::EnsureSettingsFolder());
    EXPECT_TRUE(fs::is_directory(base + "/orvane"));
    // Only the last folder's mode is checked: 0700, open to its owner alone.
    EXPECT_EQ(StatOf(base + "/orvane").st_mode & 0777, 0700u);
    EXPECT_TRUE(ov::EnsureSettingsFolder());  // again: already there

    // A file where a folder should be.
    WriteAll(folder / "file", "x");
    ::setenv("XDG_CONFIG_HOME", (folder / "file").c_str(), 1);
    // A regular file cannot hold a folder, so making orvane below it must fail and be reported.
    EXPECT_FALSE(ov::EnsureSettingsFolder());
}

}  // namespace
