#include "core/settings/settings_read.h"
#include "core/settings/settings_json.h"
#include "tests/settings/settings_failing_calls.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ov::CMemorySettings;
using ov::CSettingsRead;
using EResult = CSettingsRead::EResult;

// Every key and value of a store in one comparable text, keys in order.
std::string Dump(const CMemorySettings& store)
{
    std::string out;
    auto text = [](const std::u16string& s) {
        std::string t;
        for (char16_t c : s)
            t += c < 0x80 ? char(c) : '?';
        return t;
    };
    for (const auto& [k, v] : store.Ints())
        out += k + "=" + std::to_string(v) + ";";
    for (const auto& [k, v] : store.Strings())
        out += k + "='" + text(v) + "';";
    for (const auto& [k, v] : store.IntArrays()) {
        out += k + "=[";
        for (int64_t n : v)
            out += std::to_string(n) + ",";
        out += "];";
    }
    for (const auto& [k, v] : store.StringArrays()) {
        out += k + "=['";
        for (const auto& s : v)
            out += text(s) + "',";
        out += "];";
    }
    return out;
}

std::string Keys(const std::vector<std::string>& keys)
{
    std::string out;
    for (const std::string& key : keys)
        out += key + ",";
    return out;
}

struct CHostileCase {
    const char* name;
    std::string text;
    EResult result;
    const char* kept;      // Dump of the store read (an unusable read leaves the store as it was: "was=1;")
    const char* refused;   // Keys of the refused members
    bool stopped;          // whether the read stopped before the end
};

std::string Deep(size_t depth)
{
    return "{\"a\": 1, \"k\": " + std::string(depth, '[') + std::string(depth, ']') + ", \"b\": 2}";
}

const CHostileCase kHostile[] = {
    {"Whole", "{\"a\": 1, \"s\": \"x\", \"n\": [1, true], \"t\": [\"u\"]}", EResult::Whole, "a=1;s='x';n=[1,1,];t=['u',];", "", false},
    {"Empty", "", EResult::Missing, "was=1;", "", false},
    {"OnlyWhiteSpace", " \n\t\r\n", EResult::Missing, "was=1;", "", false},
    {"Bom", "\xEF\xBB\xBF{\"a\": 1}", EResult::Whole, "a=1;", "", false},
    {"OnlyABom", "\xEF\xBB\xBF\n", EResult::Missing, "was=1;", "", false},
    {"NotUtf8Value", "{\"a\": 1, \"s\": \"\xC3\x28\", \"b\": 2}", EResult::Partly, "a=1;b=2;", "s,", false},
    {"NotUtf8Key", "{\"\xFF\": 1, \"b\": 2}", EResult::Partly, "b=2;", "\xFF,", false},
    {"NulInsideAString", std::string("{\"a\": 1, \"s\": \"x\0y\", \"b\": 2}", 27), EResult::Partly, "a=1;", "", true},
    {"NulAfterTheObject", std::string("{\"a\": 1}\0{\"b\"", 13), EResult::Partly, "a=1;", "", true},
    {"Null", "{\"a\": null, \"b\": 2}", EResult::Partly, "b=2;", "a,", false},
    {"Fraction", "{\"a\": 1.5, \"b\": 2}", EResult::Partly, "b=2;", "a,", false},
    {"BeyondDoubleRange", "{\"g\": 1, \"a\": 1e400, \"b\": 2}", EResult::Partly, "b=2;g=1;", "a,", false},
    {"BeyondDoubleRangeInArraysStringsAndComments",
     "{\"a\": [1, -1e400], \"s\": \"1e400\", /* 1e400 */ \"b\": 2.5e999, // 1e999\n \"c\": 3, \"d\": 1e400}",
     EResult::Partly, "c=3;s='1e400';", "a,b,d,", false},
    {"BeyondDoubleRangeThenCut", "{\"a\": 1e400, \"b\": 2, \"c\": 1e4", EResult::Partly, "b=2;", "a,", true},
    {"Beyond64Bits", "{\"a\": 9223372036854775808, \"m\": -9223372036854775809, \"b\": -9223372036854775808}",
     EResult::Partly, "b=-9223372036854775808;", "a,m,", false},
    {"HugeDigitString", "{\"g\": 1, \"a\": " + std::string(100'000, '9') + ", \"b\": 2}", EResult::Partly, "b=2;g=1;", "a,", false},
    {"TwentyDigits", "{\"a\": 99999999999999999999, \"b\": 2}", EResult::Partly, "b=2;", "a,", false},
    {"Object", "{\"a\": {\"x\": [1, {\"y\": 2}]}, \"b\": 2}", EResult::Partly, "b=2;", "a,", false},
    {"MixedArray", "{\"a\": [1, \"x\"], \"s\": [\"x\", 1], \"b\": 2}", EResult::Partly, "b=2;", "a,s,", false},
    {"ArrayOfArrays", "{\"a\": [[1]], \"b\": [null], \"c\": 3}", EResult::Partly, "c=3;", "a,b,", false},
    {"RepeatedKeyLastWins", "{\"a\": 1, \"a\": \"two\", \"b\": 2}", EResult::Partly, "b=2;a='two';", "", false},
    {"RepeatedKeyLastRefused", "{\"a\": 1, \"b\": 2, \"a\": null}", EResult::Partly, "b=2;", "a,", false},
    {"NestingWithinTheBound", Deep(ov::MaxSettingsNesting - 2), EResult::Partly, "a=1;b=2;", "k,", false},
    {"NestingBeyondTheBound", Deep(10'000'000), EResult::Partly, "a=1;", "", true},
    {"CutInsideANumber", "{\"a\": 1, \"b\": 23", EResult::Partly, "a=1;", "", true},
    {"CutAfterAComma", "{\"a\": 1, \"b\": 23,", EResult::Partly, "a=1;b=23;", "", true},
    {"CutInsideAString", "{\"a\": 1, \"s\": \"abc", EResult::Partly, "a=1;", "", true},
    {"CutInsideAnArray", "{\"a\": 1, \"n\": [1, 2", EResult::Partly, "a=1;", "", true},
    {"BadSyntaxPartWay", "{\"a\": 1,\n\"b\" 2,\n\"c\": 3}", EResult::Partly, "a=1;", "", true},
    {"TrailingGarbage", "{\"a\": 1} x", EResult::Partly, "a=1;", "", true},
    {"OnlyAnOpeningBrace", "{", EResult::Partly, "", "", true},
    {"RootArray", "[1, 2]", EResult::NotSettings, "was=1;", "", true},
    {"RootNumber", "12", EResult::NotSettings, "was=1;", "", true},
    {"RootString", "\"a\"", EResult::NotSettings, "was=1;", "", true},
    {"NotJson", "host.overwrite = 1\n", EResult::NotSettings, "was=1;", "", true},
    {"Utf16Text", std::string("\xFF\xFE{\0\"\0a\0\"\0:\0 \x31\0}\0", 18), EResult::NotSettings, "was=1;", "", true},
};

class SettingsReadHostile : public ::testing::TestWithParam<CHostileCase> {};

// The good members are kept, each bad one is left out and named, a damaged text keeps what
// ended before the damage, and the words say what was not read.
TEST_P(SettingsReadHostile, KeepsTheGoodMembersAndNamesTheRest)
{
    const CHostileCase& c = GetParam();
    CMemorySettings store;
    store.SetInt("was", 1);
    const CSettingsRead read = ov::ReadSettingsJson(c.text.data(), c.text.size(), store);
    EXPECT_EQ(int(read.result), int(c.result));
    EXPECT_EQ(Dump(store), c.kept);
    EXPECT_EQ(Keys(read.refusedKeys), c.refused);
    EXPECT_EQ(read.stopLine != 0, c.stopped) << read.stopWhy;
    EXPECT_EQ(read.stopWhy.empty(), !c.stopped) << read.stopWhy;
    const std::string words = ov::SettingsReadWords(read);
    EXPECT_EQ(words.empty(), c.result == EResult::Whole || c.result == EResult::Missing) << words;
    EXPECT_FALSE(HoldsBareCode(words)) << words;
    // The strict read takes only a whole text.
    CMemorySettings strict;
    EXPECT_EQ(ov::SettingsFromJson(c.text.data(), c.text.size(), strict), c.result == EResult::Whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadHostile, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsReadWords, SayWhereTheReadStoppedAndWhichValuesWereLeftOut)
{
    const std::string text = "{\"a\": null,\n\"b\": 1.5,\n\"a\": null,\n\"c\" 3}";
    CMemorySettings store;
    const CSettingsRead read = ov::ReadSettingsJson(text.data(), text.size(), store);
    EXPECT_EQ(ov::SettingsReadWords(read),
              "it is cut or damaged at line 4 (Missing a colon after a name of object member.), so nothing after it "
              "was read; the values of \xE2\x80\x9C" "b\xE2\x80\x9D, \xE2\x80\x9C" "a\xE2\x80\x9D are of a kind the "
              "settings do not hold; \xE2\x80\x9C" "a\xE2\x80\x9D is given more than once (the last one is used)");
}

// A valid file cut at every byte keeps exactly the members whose comma (or the closing
// brace) lies inside the cut, each with its own value: a cut never gives a wrong value.
TEST(SettingsReadCut, EveryCutOfAValidFileKeepsTheMembersThatEndedBeforeIt)
{
    CMemorySettings full;
    full.SetInt("host.overwrite", 1);
    full.SetInt("host.maxUndoLines", 123456);
    full.SetInt("negative", -77);
    full.SetString("host.tagFind", u"^(\\S+)\t\"q\"");
    full.SetIntArray("ints", {1, -2, 300});
    full.SetStringArray("texts", {u"x,y", u"}", u""});
    full.SetStringArray("empty", {});
    const std::string text = ov::SettingsToJson(full);
    // Where each member ends: the comma after it, the last one the closing brace.
    std::vector<std::pair<size_t, std::string>> ends;
    {
        CMemorySettings probe;
        for (size_t at = 0; at < text.size(); ++at) {
            if (text[at] != ',' && text[at] != '}')
                continue;
            const std::string cut = text.substr(0, at + 1) + (text[at] == ',' ? "}" : "");
            if (ov::SettingsFromJson(cut.data(), cut.size(), probe))
                ends.emplace_back(at, Dump(probe));
        }
    }
    ASSERT_EQ(ends.size(), 7u);
    for (size_t n = 0; n <= text.size(); ++n) {
        CMemorySettings store;
        const CSettingsRead read = ov::ReadSettingsJson(text.data(), n, store);
        std::string expected;
        for (const auto& [end, dump] : ends)
            if (end < n)
                expected = dump;
        if (n == 0) {
            EXPECT_EQ(int(read.result), int(EResult::Missing));
            continue;
        }
        ASSERT_TRUE(read.Usable()) << n;
        EXPECT_EQ(Dump(store), expected) << "cut at " << n;
        EXPECT_EQ(read.result == EResult::Whole, n + 1 >= text.size()) << n;  // the last byte is a line feed
        EXPECT_TRUE(read.refusedKeys.empty()) << n;
    }
}

// Seeded damage (a byte replaced, dropped or doubled) never crashes or hangs the read, and
// what it keeps reads back whole after a write.
TEST(SettingsReadDamage, SeededDamageKeepsAStoreThatWritesAndReadsBack)
{
    CMemorySettings full;
    for (int i = 0; i < 40; ++i) {
        full.SetInt("i" + std::to_string(i), i * 1000003 - 7);
        full.SetString("s" + std::to_string(i), u"t\u00e9xt" + std::u16string(size_t(i), u'\\'));
        full.SetIntArray("n" + std::to_string(i), {i, -i});
    }
    const std::string text = ov::SettingsToJson(full);
    std::mt19937 rng(4001);
    static const char bytes[] = {'{', '}', '[', ']', '"', ',', ':', '\\', '\0', '\xFF', '\xC3', '1', 'e', '.', '/'};
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = text;
        for (int k = 1 + int(rng() % 3); k > 0; --k) {
            const size_t at = rng() % damaged.size();
            switch (rng() % 3) {
            case 0: damaged[at] = bytes[rng() % sizeof bytes]; break;
            case 1: damaged.erase(at, 1); break;
            default: damaged.insert(at, 1, damaged[at]); break;
            }
        }
        CMemorySettings store;
        const CSettingsRead read = ov::ReadSettingsJson(damaged.data(), damaged.size(), store);
        if (!read.Usable())
            continue;
        const std::string again = ov::SettingsToJson(store);
        CMemorySettings back;
        ASSERT_TRUE(ov::SettingsFromJson(again.data(), again.size(), back)) << round;
        EXPECT_EQ(Dump(back), Dump(store)) << round;
        // The damage adds no member: at most the 120 there were (a key's own bytes may change).
        EXPECT_LE(store.Ints().size() + store.Strings().size() + store.IntArrays().size() +
                      store.StringArrays().size(), 120u) << round;
    }
}

// A private folder for one test, removed with everything in it.
class CScratch {
public:
    CScratch()
    {
        std::string pattern = (fs::temp_directory_path() / "ov-settings-read-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
    }
    ~CScratch()
    {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(m_path, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

std::u16string U16(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

struct CEntryCase {
    const char* name;
    void (*make)(const CScratch&, const std::string& path);
    EResult result;
    const char* words;
};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const CEntryCase kEntries[] = {
    {"Missing", [](const CScratch&, const std::string&) {}, EResult::Missing, ""},
    {"Folder", [](const CScratch&, const std::string& path) { fs::create_directory(path); }, EResult::NotAFile,
     "it is a folder"},
    {"NamedPipe", [](const CScratch&, const std::string& path) { ::mkfifo(path.c_str(), 0600); }, EResult::NotAFile,
     "it is not a regular file"},
    {"LinkToNothing", [](const CScratch& s, const std::string& path) { fs::create_symlink(s / "gone", path); },
     EResult::Missing, ""},
    {"LinkLoop",
     [](const CScratch& s, const std::string& path) {
         fs::create_symlink(s / "loop", path);
         fs::create_symlink(path, s / "loop");
     },
     EResult::Unreadable, "Too many levels of symbolic links"},
    {"LinkOutsideTheFolder",
     [](const CScratch& s, const std::string& path) {
         fs::create_directory(s / "elsewhere");
         Write(s / "elsewhere/real.json", "{\"a\": 1}");
         fs::create_symlink(s / "elsewhere/real.json", path);
     },
     EResult::Whole, ""},
    {"TooLarge",
     [](const CScratch&, const std::string& path) {
         Write(path, "{\"a\": \"" + std::string(ov::MaxSettingsFileBytes, 'x') + "\"}");
     },
     EResult::TooLarge, "it is larger than 16777216 bytes"},
    {"Damaged", [](const CScratch&, const std::string& path) { Write(path, "{\"a\": 1, \"b\": nul"); },
     EResult::Partly, "it is cut or damaged at line 1 (Invalid value.), so nothing after it was read"},
};

class SettingsReadEntry : public ::testing::TestWithParam<CEntryCase> {};

// Whatever stands at the file's place, the read answers at once with what it found, in words.
TEST_P(SettingsReadEntry, AnswersAtOnceWithWhatStandsThere)
{
    CScratch scratch;
    const std::string path = scratch / "Settings.json";
    GetParam().make(scratch, path);
    CMemorySettings store;
    const CSettingsRead read = ov::ReadSettingsFile(U16(path).c_str(), store);
    EXPECT_EQ(int(read.result), int(GetParam().result));
    EXPECT_EQ(ov::SettingsReadWords(read), GetParam().words);
    EXPECT_EQ(read.Damaged(), GetParam().result != EResult::Whole && GetParam().result != EResult::Missing);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsReadEntry, ::testing::ValuesIn(kEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a call that fails ------------------------------------------------------------------------

using settings_test::g_failAt;
using settings_test::g_failErrno;

struct CFailingCall {
    const char* name;
    int at;
    int errorNumber;
};

const CFailingCall kFailingCalls[] = {
    {"PermissionDeniedAtOpen", 1, EACCES},
    {"InputOutputErrorMidRead", 2, EIO},
};

class SettingsReadFailingCall : public ::testing::TestWithParam<CFailingCall> {};

// A file the user cannot read, or whose disk fails part-way, is Unreadable in words (the
// failing calls are injected, so the case holds for root too) and leaves the store as it was.
TEST_P(SettingsReadFailingCall, IsUnreadableInWordsAndLeavesTheStore)
{
    CScratch scratch;
    const std::string path = scratch / "Settings.json";
    Write(path, "{\"a\": 1}");
    const ov::CSettingsFileCalls calls = settings_test::FailingSettingsCalls();
    ov::CScopedSettingsFileCalls scoped(calls);
    g_failAt = GetParam().at;
    g_failErrno = GetParam().errorNumber;
    CMemorySettings store;
    store.SetInt("before", 7);
    const CSettingsRead read = ov::ReadSettingsFile(U16(path).c_str(), store);
    g_failAt = 0;
    EXPECT_EQ(int(read.result), int(EResult::Unreadable));
    EXPECT_EQ(read.errorNumber, GetParam().errorNumber);
    EXPECT_EQ(ov::SettingsReadWords(read), std::strerror(GetParam().errorNumber));
    EXPECT_TRUE(read.Damaged());
    EXPECT_EQ(Dump(store), "before=7;");
}

INSTANTIATE_TEST_SUITE_P(Calls, SettingsReadFailingCall, ::testing::ValuesIn(kFailingCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- two editors keeping copies at once --------------------------------------------------------

// Another editor takes the first name this one chose, just before this one's move or link:
// the call makes that name first (holding g_taken), then runs the real call.
std::string g_taken;
bool g_raced = false;

void TakeTheNameOnce(const char* to)
{
    if (!g_raced) {
        g_raced = true;
        Write(to, g_taken);
    }
}

int MoveAfterAnotherTookTheName(const char* from, const char* to)
{
    TakeTheNameOnce(to);
    return ov::DefaultSettingsFileCalls().pfnRenameNoReplace(from, to);
}

int LinkAfterAnotherTookTheName(const char* from, const char* to)
{
    TakeTheNameOnce(to);
    return ov::DefaultSettingsFileCalls().pfnLink(from, to);
}

struct CRaceCase {
    const char* name;
    bool move;          // the move aside of an unreadable file, else the copy of a damaged one
    const char* taken;  // what the other editor put under the name
    const char* keptAs; // where the user's file ends up
};

const CRaceCase kRaces[] = {
    {"MoveAside", true, "the other editor's file", "Settings.json.bad.2"},
    {"CopyOfOtherBytes", false, "the other editor's copy", "Settings.json.bad.2"},
    {"CopyOfTheSameBytes", false, "{\"a\": 1, cut", "Settings.json.bad"},
};

class SettingsCopyRace : public ::testing::TestWithParam<CRaceCase> {};

// Whatever another editor put under the chosen name stays as it was; the user's file goes to
// the next name (or, holding the same bytes, the other's copy is the copy).
TEST_P(SettingsCopyRace, NeverReplacesTheNameAnotherEditorTook)
{
    const CRaceCase& race = GetParam();
    CScratch scratch;
    const std::string path = scratch / "Settings.json";
    const std::string text = "{\"a\": 1, cut";
    Write(path, text);
    g_taken = race.taken;
    g_raced = false;
    ov::CSettingsFileCalls calls = ov::DefaultSettingsFileCalls();
    calls.pfnRenameNoReplace = MoveAfterAnotherTookTheName;
    calls.pfnLink = LinkAfterAnotherTookTheName;
    std::string kept;
    int errorNumber = -1;
    {
        ov::CScopedSettingsFileCalls scoped(calls);
        kept = race.move ? ov::MoveSettingsFileAside(path, errorNumber) : ov::KeepSettingsCopy(path, text, errorNumber);
    }
    EXPECT_EQ(errorNumber, 0);
    EXPECT_EQ(kept, scratch / race.keptAs);
    EXPECT_EQ(Read(scratch / "Settings.json.bad"), race.taken) << "the other editor's file is whole";
    EXPECT_EQ(Read(kept), text);
    EXPECT_EQ(fs::exists(path), !race.move);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch / ""))
        ++entries;
    EXPECT_EQ(entries, race.move || std::string(race.keptAs) == "Settings.json.bad" ? 2u : 3u)
        << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Races, SettingsCopyRace, ::testing::ValuesIn(kRaces),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a file system without a rename that cannot replace ---------------------------------------

// The rename answers EINVAL, as where the file system has no such rename; the link runs for
// real, then does g_afterLink's deed (another editor's) or fails with g_linkErrno.
int RenameUnsupported(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

enum class EAfterLink { Nothing, AnotherRenamesInAFile, AnotherRemovesTheFile };
EAfterLink g_afterLink = EAfterLink::Nothing;
int g_linkErrno = 0;

int LinkThenAnotherEditor(const char* from, const char* to)
{
    if (g_linkErrno) {
        errno = g_linkErrno;
        return -1;
    }
    const int linked = ov::DefaultSettingsFileCalls().pfnLink(from, to);
    if (linked == 0 && g_afterLink == EAfterLink::AnotherRenamesInAFile) {
        const std::string other = std::string(from) + ".other";
        Write(other, "the other editor's file");
        std::rename(other.c_str(), from);
    } else if (linked == 0 && g_afterLink == EAfterLink::AnotherRemovesTheFile) {
        ::unlink(from);
    }
    return linked;
}

struct CLinkMoveCase {
    const char* name;
    EAfterLink after;
    int linkErrno;
    const char* keptAs;   // where the user's file ends up (empty: not moved)
    const char* leftAt;   // what the file's own name holds afterwards (null: nothing)
    int errorNumber;
};

const CLinkMoveCase kLinkMoves[] = {
    {"Moved", EAfterLink::Nothing, 0, "Settings.json.bad", nullptr, 0},
    {"AnotherEditorsFileRenamedInStays", EAfterLink::AnotherRenamesInAFile, 0, "Settings.json.bad",
     "the other editor's file", 0},
    {"RemovedByAnotherMeanwhile", EAfterLink::AnotherRemovesTheFile, 0, "Settings.json.bad", nullptr, 0},
    {"NoHardLinks", EAfterLink::Nothing, EPERM, "", "{\"a\": 1, cut", EPERM},
};

class SettingsMoveByLink : public ::testing::TestWithParam<CLinkMoveCase> {};

// The move aside by a link and the removal of the old name: the user's file is under the
// copy name, a file another editor renamed in meanwhile stays under the file's name, and a
// link that cannot be made leaves the file as it was with the reason.
TEST_P(SettingsMoveByLink, KeepsTheFileAndNeverRemovesAnotherEditorsFile)
{
    const CLinkMoveCase& move = GetParam();
    CScratch scratch;
    const std::string path = scratch / "Settings.json";
    const std::string text = "{\"a\": 1, cut";
    Write(path, text);
    g_afterLink = move.after;
    g_linkErrno = move.linkErrno;
    ov::CSettingsFileCalls calls = ov::DefaultSettingsFileCalls();
    calls.pfnRenameNoReplace = RenameUnsupported;
    calls.pfnLink = LinkThenAnotherEditor;
    std::string kept;
    int errorNumber = -1;
    {
        ov::CScopedSettingsFileCalls scoped(calls);
        kept = ov::MoveSettingsFileAside(path, errorNumber);
    }
    g_afterLink = EAfterLink::Nothing;
    g_linkErrno = 0;
    EXPECT_EQ(errorNumber, move.errorNumber);
    if (*move.keptAs) {
        EXPECT_EQ(kept, scratch / move.keptAs);
        EXPECT_EQ(Read(kept), text);
    } else {
        EXPECT_EQ(kept, "");
    }
    if (move.leftAt) {
        EXPECT_EQ(Read(path), move.leftAt);
    } else {
        EXPECT_FALSE(fs::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsMoveByLink, ::testing::ValuesIn(kLinkMoves),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy of a damaged file's bytes, where the file system has no rename that cannot
// replace: kept through a link, or, without links either, not kept with the reason; never a
// temporary file left, the file itself untouched.
TEST(SettingsMoveByLink, ACopyIsKeptThroughALinkOrNotAtAllAndLeavesNoTemporaryFile)
{
    for (const int linkErrno : {0, EPERM}) {
        CScratch scratch;
        const std::string path = scratch / "Settings.json";
        const std::string text = "{\"a\": 1, cut";
        Write(path, text);
        g_linkErrno = linkErrno;
        ov::CSettingsFileCalls calls = ov::DefaultSettingsFileCalls();
        calls.pfnRenameNoReplace = RenameUnsupported;
        calls.pfnLink = LinkThenAnotherEditor;
        std::string kept;
        int errorNumber = -1;
        {
            ov::CScopedSettingsFileCalls scoped(calls);
            kept = ov::KeepSettingsCopy(path, text, errorNumber);
        }
        g_linkErrno = 0;
        EXPECT_EQ(errorNumber, linkErrno);
        EXPECT_EQ(kept, linkErrno ? std::string() : scratch / "Settings.json.bad");
        if (!linkErrno) {
            EXPECT_EQ(Read(kept), text);
        }
        EXPECT_EQ(Read(path), text);
        size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch / ""))
            ++entries;
        EXPECT_EQ(entries, linkErrno ? 1u : 2u) << "no temporary file is left";
    }
}

// A file already moved away by another editor: nothing is there to move.
TEST(SettingsMoveByLink, AFileAlreadyGoneSaysSo)
{
    CScratch scratch;
    int errorNumber = 0;
    EXPECT_EQ(ov::MoveSettingsFileAside(scratch / "Settings.json", errorNumber), "");
    EXPECT_EQ(errorNumber, ENOENT);
}

// ---- the whole read and the member-by-member read agree ----------------------------------------

// A store of every kind of value the format holds, seeded: the extremes of 64 bits, escapes,
// text beyond the BMP, empty texts and arrays.
CMemorySettings RandomStore(std::mt19937& random)
{
    static const std::u16string texts[] = {u"", u"plain", u"\"quoted\" \\ back", u"tab\tnew\nline\x01",
                                           u"\U0001F600 beyond", u"\u00E9t\u00E9", u"/slash"};
    static const int64_t numbers[] = {0, 1, -1, INT64_MIN, INT64_MAX, 4294967296, -4294967297};
    CMemorySettings store;
    const int count = 1 + int(random() % 12);
    for (int i = 0; i < count; ++i) {
        std::string key = "k" + std::to_string(random() % 1000);
        if (random() % 5 == 0)
            key += "\xC3\xA9.\"q\"";
        const auto pick = [&random](const auto& table) { return table[random() % std::size(table)]; };
        switch (random() % 4) {
        case 0: store.SetInt(key, pick(numbers)); break;
        case 1: store.SetString(key, pick(texts)); break;
        case 2: {
            std::vector<int64_t> values(random() % 4 + 1);
            for (int64_t& v : values)
                v = pick(numbers);
            store.SetIntArray(key, std::move(values));
            break;
        }
        default: {
            std::vector<std::u16string> values(random() % 4 + 1);
            for (std::u16string& v : values)
                v = pick(texts);
            store.SetStringArray(key, std::move(values));
            break;
        }
        }
    }
    return store;
}

// The text with its members in reverse order (so never in key order when it has two).
std::string Reversed(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_TRUE(document.IsObject()) << text;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    const auto object = document.GetObject();
    for (auto member = object.end(); member != object.begin();) {
        --member;
        writer.Key(member->name.GetString(), member->name.GetStringLength());
        member->value.Accept(writer);
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The fast read (a text in key order, as the writer writes it) and the member-by-member one
// (its members out of order) give the same store, with and without a byte-order mark.
TEST(SettingsReadAgreement, TheWholeReadAndTheMemberByMemberReadGiveTheSameStore)
{
    std::mt19937 random(20270102);
    for (int round = 0; round < 300; ++round) {
        const CMemorySettings written = RandomStore(random);
        const std::string inOrder = ov::SettingsToJson(written);
        const std::string outOfOrder = Reversed(inOrder);
        // A member the format refuses sends the text the member-by-member way.
        std::string refusing = outOfOrder;
        refusing.replace(refusing.find('{'), 1, "{\"~refused\": null,");
        for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
            CMemorySettings fast, reversed, slow;
            const std::string a = bom + inOrder, b = bom + outOfOrder, c = bom + refusing;
            ASSERT_EQ(int(ov::ReadSettingsJson(a.data(), a.size(), fast).result), int(EResult::Whole)) << a;
            ASSERT_EQ(int(ov::ReadSettingsJson(b.data(), b.size(), reversed).result), int(EResult::Whole)) << b;
            const CSettingsRead read = ov::ReadSettingsJson(c.data(), c.size(), slow);
            ASSERT_EQ(int(read.result), int(EResult::Partly)) << c;
            ASSERT_EQ(Keys(read.refusedKeys), "~refused,");
            ASSERT_EQ(ov::SettingsToJson(fast), ov::SettingsToJson(reversed)) << "round " << round << ": " << a;
            ASSERT_EQ(ov::SettingsToJson(fast), ov::SettingsToJson(slow)) << "round " << round << ": " << a;
            ASSERT_EQ(ov::SettingsToJson(fast), inOrder) << "round " << round;
        }
    }
}

}  // namespace

namespace {

struct CPrefixCase {
    const char* name;
    std::string text;
    const char* kept;  // the members the prefix keeps, compact
};

const CPrefixCase kPrefixes[] = {
    {"CutInAValue", R"({"a": [1, {"b": 2}], "c": {"d": [3]}, "e": 12)", R"({"a":[1,{"b":2}],"c":{"d":[3]}})"},
    {"CutAfterAComma", R"({"a": [1], "c": {"d": 3},)", R"({"a":[1],"c":{"d":3}})"},
    {"CutAfterAnArray", R"({"a": 1, "c": [2])", R"({"a":1})"},
    {"CutAfterAnObject", R"({"a": 1, "c": {"x": 2})", R"({"a":1})"},
    {"CutInTheFirstKey", R"({"ab)", "{}"},
    {"BadSyntax", "{\"a\": \"x\",\n\"b\" 2}", R"({"a":"x"})"},
    {"NulInAString", std::string("{\"a\": 1, \"b\": \"x\0\"}", 18), R"({"a":1})"},
    {"TooDeep", "{\"a\": true, \"b\": " + std::string(100, '[') + std::string(100, ']') + "}", R"({"a":true})"},
    {"WholeWithTrailingGarbage", R"({"a": 1, "b": [2]} x)", R"({"a":1,"b":[2]})"},
};

class SettingsMembersBeforeTable : public ::testing::TestWithParam<CPrefixCase> {};

// The prefix before the damage holds the members that ended there and parses whole with "}".
TEST_P(SettingsMembersBeforeTable, KeepsTheMembersThatEndedBeforeTheDamage)
{
    const std::string& text = GetParam().text;
    rapidjson::Document document;
    size_t errorAt = 0;
    std::string why;
    ASSERT_FALSE(ov::ParseSettingsValue(text, document, &errorAt, &why));
    EXPECT_FALSE(why.empty());
    const size_t end = ov::SettingsMembersBefore(text, errorAt);
    const std::string prefix = end ? text.substr(0, end) + "}" : std::string("{}");
    ASSERT_TRUE(ov::ParseSettingsValue(prefix, document)) << prefix;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    EXPECT_EQ(std::string(buffer.GetString(), buffer.GetSize()), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsMembersBeforeTable, ::testing::ValuesIn(kPrefixes),
                         [](const auto& info) { return std::string(info.param.name); });

// Nesting beyond the bound fails the parse instead of the stack; within it the value parses.
TEST(ParseSettingsValue, NestingIsBoundedWithoutRecursion)
{
    rapidjson::Document document;
    const std::string within = std::string(ov::MaxSettingsNesting, '[') + std::string(ov::MaxSettingsNesting, ']');
    EXPECT_TRUE(ov::ParseSettingsValue(within, document));
    std::string why;
    const std::string deep = std::string(10'000'000, '[');
    EXPECT_FALSE(ov::ParseSettingsValue(deep, document, nullptr, &why));
    EXPECT_EQ(why, "values nested deeper than 64 levels");
    EXPECT_TRUE(document.IsNull());
}

}  // namespace

namespace {

// ---- temporary files a crash left ---------------------------------------------------------------

TEST(SettingsCopyTemporary, TheNameOfAKeptCopysTemporaryFileIsKnown)
{
    struct CName {
        std::string name;
        bool temporary;
        long pid;
    };
    const std::string here = ".bad-" + ov::SettingsCopyPlace() + "-";
    const CName names[] = {
        {"Settings.json" + here + "1234-0.tmp", true, 1234},
        {"a.json" + here + "7-12.tmp", true, 7},
        {"Settings.json.bad-1234-0.tmp", false, 0},  // no place: not this one's
        {"Settings.json.bad-other.host_4026531836-1234-0.tmp", false, 0},
        {"Settings.json.bad-" + ov::SettingsCopyPlace() + "x-1234-0.tmp", false, 0},
        {"Settings.json.bad", false, 0},
        {"Settings.json.bad.2", false, 0},
        {"Settings.json" + here + "1234.tmp", false, 0},
        {"Settings.json" + here + "-0.tmp", false, 0},
        {"Settings.json" + here + "12x-0.tmp", false, 0},
        {"Settings.json" + here + "1234-.tmp", false, 0},
        {"Settings.json" + here + "1234-0.tmpx", false, 0},
        {here + "1-0.tmp", false, 0},
        {"Settings.json" + here + "12345678901-0.tmp", false, 0},
        {"Settings.json.tmp", false, 0},
    };
    for (const CName& n : names) {
        long pid = 0;
        EXPECT_EQ(ov::IsSettingsCopyTemporary(n.name, &pid), n.temporary) << n.name;
        EXPECT_EQ(pid, n.pid) << n.name;
    }
}

// A process that has ended (its id waited for, so no process has it unless the system gave it
// anew meanwhile).
pid_t DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// The temporary files of copies whose writer is gone are removed; those of live processes
// (this one, its parent) and every other name stay (on main nothing removed them).
TEST(SettingsCopyTemporary, OnlyThoseOfProcessesThatAreGoneAreRemoved)
{
    CScratch scratch;
    const pid_t dead = DeadPid();
    ASSERT_NE(::kill(dead, 0), 0);
    const auto temporary = [](pid_t pid, int n) {
        return "Settings.json.bad-" + ov::SettingsCopyPlace() + "-" + std::to_string(pid) + "-" +
               std::to_string(n) + ".tmp";
    };
    const std::vector<std::string> gone = {temporary(dead, 0), temporary(dead, 3)};
    const std::vector<std::string> kept = {temporary(::getpid(), 0), temporary(::getppid(), 1), "Settings.json.bad",
                                           "Settings.json", "Settings.json.bad-" + std::to_string(dead) + ".tmp",
                                           // another host's or name space's: its process ids mean nothing here
                                           "Settings.json.bad-" + std::to_string(dead) + "-0.tmp",
                                           "Settings.json.bad-elsewhere_1-" + std::to_string(dead) + "-0.tmp"};
    for (const std::string& name : gone)
        Write(scratch / name, "gone");
    for (const std::string& name : kept)
        Write(scratch / name, "kept");
    // A folder of the name is not a file the editor wrote.
    const std::string folderNamed = temporary(dead, 9);
    ASSERT_EQ(::mkdir((scratch / folderNamed).c_str(), 0700), 0);
    EXPECT_EQ(ov::RemoveDeadSettingsCopyTemporaries(scratch / ""), 2);
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(scratch / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(scratch / name)) << name;
    EXPECT_TRUE(fs::is_directory(scratch / folderNamed));
    ::rmdir((scratch / folderNamed).c_str());
    EXPECT_EQ(ov::RemoveDeadSettingsCopyTemporaries(scratch / "missing/"), 0);
}

// A left-over of a gone process is removed only when the owner given (this user by default)
// owns it: one another user owns stays.
TEST(SettingsCopyTemporary, OneOwnedByAnotherUserStays)
{
    struct COwner {
        const char* who;
        uid_t owner;
        int removed;
    };
    const COwner owners[] = {
        {"this user", ::getuid(), 1},
        {"another user", uid_t(::getuid() + 1), 0},
        {"the superuser", uid_t(0), ::getuid() == 0 ? 1 : 0},
    };
    for (const COwner& o : owners) {
        SCOPED_TRACE(o.who);
        CScratch scratch;
        const pid_t dead = DeadPid();
        const std::string name =
            "Settings.json.bad-" + ov::SettingsCopyPlace() + "-" + std::to_string(dead) + "-0.tmp";
        Write(scratch / name, "theirs");
        EXPECT_EQ(ov::RemoveDeadSettingsCopyTemporaries(scratch / "", o.owner), o.removed);
        EXPECT_EQ(fs::exists(scratch / name), o.removed == 0);
    }
}

}  // namespace

namespace {

// The members of a value text that hold a number beyond double range (anywhere inside them)
// are named and left out; the rest, strings that look like such numbers among them, are kept.
TEST(SettingsMembersBeyondDouble, NamesAndLeavesOutOnlyTheMembersHoldingOne)
{
    struct CCase {
        const char* text;
        const char* keys;  // the members named
        const char* kept;  // the document left, compact; "" for none
    };
    const CCase cases[] = {
        {R"({"a": 1, "b": {"c": [1e400]}, "d": "1e400", /* 1e400 */ "e": -2.5e999, "f": 1.5})", "b,e,",
         R"({"a":1,"d":"1e400","f":1.5})"},
        {R"({"a": 1e400})", "a,", "{}"},
        // Numbers the parser reads (fractions and exponents of any length) stay as they are.
        {R"({"x": 1e400, "f": 12.75, "g": 612.0, "o": {"w": 1234.5}, "t": 0.125, "z": 1e-400, "n": -12345678901234567890123})",
         "x,", R"({"f":12.75,"g":612.0,"o":{"w":1234.5},"t":0.125,"z":0.0,"n":-1.2345678901234568e22})"},
        // A key given twice inside a member is that member's own: it is kept.
        {R"({"x": [1e400], "o": {"k": 1, "k": 2}})", "x,", R"({"o":{"k":1,"k":2}})"},
        {R"({"a": 1e400, "b": )", "", ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document;
        ASSERT_FALSE(ov::ParseSettingsValue(c.text, document));
        EXPECT_EQ(Keys(ov::SettingsMembersBeyondDouble(c.text, document)), c.keys);
        std::string kept;
        if (document.IsObject()) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            kept.assign(buffer.GetString(), buffer.GetSize());
        }
        EXPECT_EQ(kept, c.kept);
    }
}

}  // namespace
