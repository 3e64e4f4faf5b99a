/*
 * Checks the text layer from raw bytes up to finished interface texts. The plain tests cover
 * conversion between UTF-8 and UTF-16, the choice of a language, the cleaning of menu titles and
 * the decoding of small files. The StringsTable fixture writes two JSON resources to a temporary
 * folder: strings.json holds numbered texts and menu titles per language, and app-strings.json
 * leads from an English text to a menu entry, a popup or a direct translation. The loaded table,
 * the resource folders and the environment are shared by the whole process, so tests must forget
 * the table before loading another and put changed values back.
 */
#include "app/shell/strings.h"

#include "app_test_home.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/platform/files.h"
#include "tests/document/workpool/late_workers.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// ---- conversions ------------------------------------------------------------------------------

TEST(StringsConvert, LoneSurrogatesBecomeReplacementCharacters)
{
    // A high surrogate followed by another high one is lone by itself, and the second can still
    // form a pair: D83D D83D DE00 gives U+FFFD and then U+1F600, not two or three replacements.
    struct {
        std::u16string utf16;
        std::string utf8;
    } const cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xDC00), u'a'}, "\xEF\xBF\xBD" "a"},
        {std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U16ToUtf8(c.utf16), c.utf8);
    // Valid UTF-8 round-trips; invalid sequences become one U+FFFD per byte.
    EXPECT_EQ(Utf8ToU16("\xF0\x9F\x98\x80\xC3\xA9"), u"\U0001F600\u00E9");
    // C0 AF is an overlong form of '/'. Both bytes are replaced, so it can never turn into a path
    // separator.
    EXPECT_EQ(Utf8ToU16("a\xC0\xAF" "b"), u"a\uFFFD\uFFFDb");
    // These three bytes would encode the surrogate U+D800, which UTF-8 does not allow, so none of
    // them belongs to a valid sequence.
    EXPECT_EQ(Utf8ToU16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
    // A euro sign without its last byte: the two bytes left are replaced one by one, not as one
    // cut sequence.
    EXPECT_EQ(Utf8ToU16("\xE2\x82"), u"\uFFFD\uFFFD");
}

// A path's bytes shown as text: U+FFFD for each byte that starts no valid shortest sequence,
// valid UTF-8 as it is, and the same bytes as find in files' result lines show for that path
// (the tag jump finds a file by comparing the two).
TEST(StringsConvert, ShownPathsAreTheResultLinesNames)
{
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct {
        const char* name;
        std::string bytes;
        std::string shown;
    } const cases[] = {
        {"overlong three bytes", "\xE0\x80\x80", r + r + r},
        {"a surrogate's form", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"a lead byte no sequence has", "a\xF5" "b", "a" + r + "b"},
        {"a sequence cut short", "caf\xC3", "caf" + r},
        {"a lone continuation byte", "\x80x", r + "x"},
        {"Latin-1", "caf\xE9.txt", "caf" + r + ".txt"},
        {"valid four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"valid two bytes beside a bad one", "\xC3\xA9\xE9", "\xC3\xA9" + r},
        {"a NUL is kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVDisplayText(c.bytes), c.shown);
        // The same bytes now go the way find in files takes: to a UTF-16 path, then through the
        // result line's own formatter.
        const std::u16string path = ov::posix::PathFromUtf8(c.bytes);
        // The buffer is sized for this path and a one-character line, and is then cut to the
        // length the formatter returns, so no unused NULs reach the comparison.
        std::u16string line(size_t(GetGrepOutLineBufSize(int64_t(path.size()), 1, 0, 0, 0)), u'\0');
        line.resize(size_t(FormatGrepResultPrefix(line.data(), int64_t(line.size()), 0, path.data(),
                                                  int64_t(path.size()), u"x", 1, 0, 0)));
        // Result lines put the line number and text after the path; for "caf\xE9.txt" the path
        // part must equal the shown name, replacement character included.
        EXPECT_EQ(U16ToUtf8(line), c.shown + "(1): x");
    }
}

// ---- languages --------------------------------------------------------------------------------

struct CLanguageCase {
    const char* name;
    std::optional<std::string> chosen;
    std::vector<std::string> preferred;
    const char* expected;
};

// The first preferred language with a resource wins, so pt-BR is passed over and de-CH gives "de".
// For Chinese a script in the tag outweighs the region: zh-Hans-HK is Simplified although zh-HK is
// Traditional. Australia and Ireland map to en-GB, India to en-US. A chosen language beats the
// preferred ones only if it is a supported code.
const CLanguageCase LanguageCases[] = {
    {"PortugueseThenSwissGerman", std::nullopt, {"pt-BR", "de-CH"}, "de"},
    {"HongKong", std::nullopt, {"zh-HK"}, "zh-Hant"},
    {"Taiwan", std::nullopt, {"zh-TW"}, "zh-Hant"},
    {"Mainland", std::nullopt, {"zh-CN"}, "zh-Hans"},
    {"Singapore", std::nullopt, {"zh-SG"}, "zh-Hans"},
    {"SimplifiedScript", std::nullopt, {"zh-Hans-HK"}, "zh-Hans"},
    {"Australia", std::nullopt, {"en-AU"}, "en-GB"},
    {"Ireland", std::nullopt, {"en-IE"}, "en-GB"},
    {"India", std::nullopt, {"en-IN"}, "en-US"},
    {"Japanese", std::nullopt, {"ja-JP"}, "ja"},
    {"OnlyUnsupported", std::nullopt, {"pt-BR", "ru"}, "en-US"},
    {"NothingPreferred", std::nullopt, {}, "en-US"},
    {"ChosenWins", std::string("fr"), {"de-DE"}, "fr"},
    {"UnknownChosenIgnored", std::string("pt"), {"it-IT"}, "it"},
};

class StringsLanguage : public ::testing::TestWithParam<CLanguageCase> {};

TEST_P(StringsLanguage, PicksTheResourceLanguage)
{
    EXPECT_EQ(OVResourceLanguageFor(GetParam().chosen, GetParam().preferred), GetParam().expected);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StringsLanguage, ::testing::ValuesIn(LanguageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets or clears one environment variable for the life of the object.
class CEnvValue {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; the tests pass
    // literals.
    CEnvValue(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the variable is changed, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        m_old = old ? old : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~CEnvValue()
    {
        // A variable that was unset is unset again instead of being left empty. Objects in one
        // scope are destroyed in reverse order, so nested changes of the same variable unwind
        // correctly.
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had;
};

TEST(StringsLanguageEnvironment, ReadsTheVariablesInOrder)
{
    CAppTestHome home;
    CEnvValue language("LANGUAGE", "pt_BR:de_CH");
    CEnvValue all("LC_ALL", "C.UTF-8");
    CEnvValue messages("LC_MESSAGES", "fr_FR.UTF-8@euro");
    CEnvValue lang("LANG", "ja_JP.UTF-8");
    // LANGUAGE gives its two entries first. "C.UTF-8" names no language and adds nothing.
    // LC_MESSAGES and LANG follow, with the code set and the "@euro" modifier cut off and '_'
    // turned into '-'.
    EXPECT_EQ(OVPreferredLanguages(), (std::vector<std::string>{"pt-BR", "de-CH", "fr-FR", "ja-JP"}));
    EXPECT_EQ(OVResourceLanguage(), "de");
    OVSetChosenLanguage("ko");
    EXPECT_EQ(OVChosenLanguage(), "ko");
    EXPECT_EQ(OVResourceLanguage(), "ko");
    // An unsupported code is not stored, and the earlier "ko" does not survive it either:
    // afterwards nothing is chosen.
    OVSetChosenLanguage("xx");
    EXPECT_EQ(OVChosenLanguage(), std::nullopt);
    // A language given in the argument domain decides even though LANGUAGE still prefers German.
    ASSERT_TRUE(OVSetArgumentDomain({{"OVLanguage", "nl"}}));
    EXPECT_EQ(OVResourceLanguage(), "nl");
}

// ---- menu titles ------------------------------------------------------------------------------

TEST(StringsTitles, CleansWindowsMenuTitles)
{
    // The access key mark, the shortcut after the tab and a closing ellipsis are removed. In
    // "A&&&B" the first two become one '&' and the third marks the B, giving "A&B". A reference
    // that ends in an ellipsis puts one back, as the single character. Outer spaces go, but a line
    // break at the end stays.
    struct {
        const char* title;
        const char* reference;
        const char* expected;
    } const cases[] = {
        {"&Open...\tCtrl+O", "", "Open"},
        {"&Open...\tCtrl+O", "Open\xE2\x80\xA6", "Open\xE2\x80\xA6"},
        {"Save &As\xE2\x80\xA6", "", "Save As"},
        {"Find && Replace", "", "Find & Replace"},
        {"A&&&B", "", "A&B"},
        {"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB (&F)", "", "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},
        {"\xE9\x96\x8B\xE3\x81\x8F(&O)...\tCtrl+O", "", "\xE9\x96\x8B\xE3\x81\x8F"},
        {"x (&\n)", "", "x (\n)"},
        {"  Plain  ", "", "Plain"},
        {"Line\n", "", "Line\n"},
        {"Wait ...", "", "Wait"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVCleanMenuTitle(c.title, c.reference), c.expected) << c.title;
    // The space or tab before the parenthesis goes with it, which is why "Open and Save" has no
    // double space.
    EXPECT_EQ(OVRemoveAccessKeyInParentheses("Open (&O) and Save\t(&S)"), "Open and Save");
    // Text that ends inside the pattern must be left as it is, without reading past its end.
    EXPECT_EQ(OVRemoveAccessKeyInParentheses("(&"), "(&");
    // Only a single character after '&' counts as an access key, so two letters keep their
    // parentheses.
    EXPECT_EQ(OVRemoveAccessKeyInParentheses("(&AB)"), "(&AB)");
}

// ---- the table and the application texts -------------------------------------------------------

const char* StringsFile = R"({
    "name.100": "ID_FILE_NEW",
    "name.101": "ID_FILE_OPEN",
    "name.102": "ID_NO_BREAK",
    "name.103": "NOT_A_COMMAND",
    "name.104": "ID_ENDS_IN_BREAK",
    "en-US.100": "Create a new document\nNew",
    "en-US.101": "Open a document\nOpen",
    "en-US.102": "No line break",
    "en-US.104": "Status\n",
    "en-US.436": "seconds",
    "en-US.menu.ID_FILE_NEW": "&New\tCtrl+N",
    "en-US.menu.ID_FILE_OPEN": "&Open...\tCtrl+O",
    "en-US.menu.ID_EMPTY": "",
    "en-US.popup.File": "&File",
    "de.101": "Ein Dokument \u00F6ffnen\n\u00D6ffnen",
    "de.436": "Sekunden",
    "de.menu.ID_FILE_OPEN": "\u00D6&ffnen...\tStrg+O",
    "de.popup.File": "&Datei"
})";

// The keys are English texts. A "menu" or "popup" member borrows the title from strings.json, and
// "menu" wins where both are present; otherwise the language members hold the translation. The
// last entries are deliberately odd: an empty translation, extra or different placeholders, and a
// value that is not an object.
const char* AppTexts = R"({
    "New": {"menu": "ID_FILE_NEW"},
    "Open\u2026": {"menu": "ID_FILE_OPEN", "popup": "Ignored"},
    "File": {"popup": "File"},
    "Empty": {"menu": "ID_EMPTY"},
    "Missing": {"menu": "ID_MISSING"},
    "Grant Access": {"de": "Zugriff gew\u00E4hren", "fr": ""},
    "%lld matches were found.": {"de": "%n%x %s 100% %lld Treffer %lld"},
    "Open %s?": {"de": "%s %d \u00F6ffnen?"},
    "%lld lines": {"de": "Zeilen %d"},
    "Not an object": 3
})";

// Gives each test its own resource folder and an unloaded string table.
class StringsTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        CAppTestHome::Write(m_home.Root() / "res" / "strings.json", StringsFile);
        CAppTestHome::Write(m_home.Root() / "res" / "app-strings.json", AppTexts);
        OVSetResourceFolders({(m_home.Root() / "res").string()});
        // The table loads only once per process, so one left by an earlier test would otherwise
        // hide the files just written.
        OVForgetStringsForTest();
    }
    void TearDown() override
    {
        // Forgets the table and the folder list while the temporary folder still exists.
        OVForgetStringsForTest();
        OVSetResourceFolders({});
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the files are there
    // for the whole test.
    CAppTestHome m_home;
};

TEST_F(StringsTable, LoadsTheUsersLanguageOnce)
{
    CEnvValue language("LANGUAGE", "de_DE");
    EXPECT_STREQ(OVStringLanguage(), "en-US");  // before the load
    EXPECT_EQ(OVLocalized("Grant Access"), "Grant Access");
    OVLoadStringTable();
    EXPECT_STREQ(OVStringLanguage(), "de");
    // Taken from "de.436"; number 100 has no German text and comes from "en-US.100".
    EXPECT_EQ(OVResourceString(436), "Sekunden");
    EXPECT_EQ(OVResourceString(100), "Create a new document\nNew");  // English fills in
    EXPECT_EQ(OVResourceString(999), "");
    {
        CEnvValue other("LANGUAGE", "fr");
        OVLoadStringTable();  // once: the language stays
        EXPECT_STREQ(OVStringLanguage(), "de");
    }
    EXPECT_EQ(OVLocalized("Grant Access"), "Zugriff gew\xC3\xA4hren");
    EXPECT_EQ(OVLocalized("Open\xE2\x80\xA6"), "\xC3\x96" "ffnen\xE2\x80\xA6");
    EXPECT_EQ(OVLocalized("File"), "Datei");
    EXPECT_EQ(OVLocalized("New"), "New");  // German table falls back to the English title
    EXPECT_EQ(OVLocalized("Empty"), "Empty");
    EXPECT_EQ(OVLocalized("Missing"), "Missing");
    EXPECT_EQ(OVLocalized("Not an object"), "Not an object");
    EXPECT_EQ(OVLocalized("Unknown text"), "Unknown text");
    EXPECT_EQ(OVCommandTitle("ID_FILE_OPEN"), "\xC3\x96" "ffnen");
    // An empty title counts as no title, the same as an unknown command.
    EXPECT_EQ(OVCommandTitle("ID_EMPTY"), std::nullopt);
    EXPECT_EQ(OVCommandTitle("ID_NONE"), std::nullopt);
    // The way back from text to command works on the English key, not on the German title. "File"
    // is only a popup and has no command.
    EXPECT_EQ(OVCommandOfTitle("Open\xE2\x80\xA6"), "ID_FILE_OPEN");
    EXPECT_EQ(OVCommandOfTitle("File"), std::nullopt);
    // The tooltip is the part after the line break in the command's numbered text: "name.101"
    // leads to "de.101".
    EXPECT_EQ(OVCommandToolTip("ID_FILE_OPEN"), "\xC3\x96" "ffnen");
}

TEST_F(StringsTable, EnglishKeepsEveryText)
{
    for (const char* code : {"en-GB", "en-US"}) {
        const std::string path = (m_home.Root() / "res" / "strings.json").string();
        OVSetStringLanguage(code, &path);
        EXPECT_EQ(OVLocalized("Grant Access"), "Grant Access");
        EXPECT_EQ(OVLocalized("Open\xE2\x80\xA6"), "Open\xE2\x80\xA6");
        EXPECT_EQ(OVCommandTitle("ID_FILE_OPEN"), "Open");
    }
    OVSetStringLanguage(nullptr, nullptr);
}

TEST_F(StringsTable, LocalizedWithFillsThePlaceholderAndFormatsNothing)
{
    const std::string path = (m_home.Root() / "res" / "strings.json").string();
    OVSetStringLanguage("de", &path);
    // Only the English text's own placeholder is filled, once; "%n", "%x", "%s" and a lone '%'
    // of the translation come out as they are.
    EXPECT_EQ(OVLocalizedWith("%lld matches were found.", int64_t(1234567890123)),
              "%n%x %s 100% 1,234,567,890,123 Treffer %lld");
    // The inserted text is not searched again, so its "%lld" stays, and so does the "%d" that the
    // English text does not have.
    EXPECT_EQ(OVLocalizedWith("Open %s?", "a%lld.txt"), "a%lld.txt %d \xC3\xB6" "ffnen?");
    // A translation without the placeholder gives way to the English text.
    EXPECT_EQ(OVLocalizedWith("%lld lines", int64_t(-3)), "-3 lines");
    // Untranslated and placeholder-free texts.
    EXPECT_EQ(OVLocalizedWith("Unknown %s here", "%n"), "Unknown %n here");
    // "%%" is not shortened to one '%', because this is a replacement and not a printf format.
    EXPECT_EQ(OVLocalizedWith("100%% of %s", "x"), "100%% of x");
    // With no placeholder to fill, the argument is dropped and the translation is used as it is.
    EXPECT_EQ(OVLocalizedWith("Grant Access", "x"), "Zugriff gew\xC3\xA4hren");
    OVSetStringLanguage("en-US", &path);
    EXPECT_EQ(OVLocalizedWith("%lld matches were found.", int64_t(2)), "2 matches were found.");
    // A number is grouped by thousands, as the status bar shows its numbers.
    EXPECT_EQ(OVLocalizedWith("%lld lines were converted.", int64_t(200000)), "200,000 lines were converted.");
    EXPECT_EQ(OVLocalizedWith("%lld lines", int64_t(999)), "999 lines");
    // The sign does not count as a digit when the groups are formed.
    EXPECT_EQ(OVLocalizedWith("%lld lines", int64_t(-1000)), "-1,000 lines");
    // The magnitude of INT64_MIN does not fit in int64_t, so grouping must not depend on negating
    // the number.
    EXPECT_EQ(OVLocalizedWith("%lld lines", INT64_MIN), "-9,223,372,036,854,775,808 lines");
    OVSetStringLanguage(nullptr, nullptr);
}

TEST_F(StringsTable, ToolTips)
{
    const std::string path = (m_home.Root() / "res" / "strings.json").string();
    OVSetStringLanguage("fr", &path);
    EXPECT_EQ(OVLocalized("Grant Access"), "Grant Access");  // empty translation
    // The table has no French texts at all, so the tooltip falls back to the English "Create a new
    // document\nNew".
    EXPECT_EQ(OVCommandToolTip("ID_FILE_NEW"), "New");
    // No tooltip exists without something after the line break: here the text has no break, and in
    // the next case "Status\n" ends with it. Number 103 has a name but no text.
    EXPECT_EQ(OVCommandToolTip("ID_NO_BREAK"), std::nullopt);
    EXPECT_EQ(OVCommandToolTip("ID_ENDS_IN_BREAK"), std::nullopt);
    EXPECT_EQ(OVCommandToolTip("NOT_A_COMMAND"), std::nullopt);
    EXPECT_EQ(OVCommandToolTip("ID_UNKNOWN"), std::nullopt);
    OVSetStringLanguage(nullptr, nullptr);
}

TEST_F(StringsTable, NoStringsFileLeavesEnglish)
{
    fs::remove(m_home.Root() / "res" / "strings.json");
    CEnvValue language("LANGUAGE", "de");
    OVLoadStringTable();
    // Without strings.json the German setting has no effect, and even the translation present in
    // app-strings.json is not used.
    EXPECT_STREQ(OVStringLanguage(), "en-US");
    EXPECT_EQ(OVLocalized("Grant Access"), "Grant Access");
    EXPECT_EQ(OVCommandTitle("ID_FILE_NEW"), std::nullopt);
    EXPECT_EQ(OVCommandToolTip("ID_FILE_NEW"), std::nullopt);
    EXPECT_EQ(OVResourceString(436), "");
}

// A string table in a folder whose name is not UTF-8 (Latin-1) is read from the folder's bytes.
TEST_F(StringsTable, ATableInAFolderNamedInBytesThatAreNotUtf8IsRead)
{
    // The byte E9 alone is not valid UTF-8. A path turned into text and back with a replacement
    // character would name another folder, and the file would not be found.
    const fs::path folder = m_home.Root() / "r\xE9s";
    CAppTestHome::Write(folder / "strings.json", StringsFile);
    const std::string path = (folder / "strings.json").string();
    OVSetStringLanguage("de", &path);
    EXPECT_EQ(OVCommandTitle("ID_FILE_OPEN"), "\xC3\x96" "ffnen");
    OVSetStringLanguage(nullptr, nullptr);
    // The first half passed the file's path directly; this half finds the same file by searching
    // the folders. The table is forgotten in between, so the text must come from the new load.
    OVSetResourceFolders({folder.string()});
    OVForgetStringsForTest();
    CEnvValue language("LANGUAGE", "de");
    OVLoadStringTable();
    EXPECT_EQ(OVResourceString(436), "Sekunden");
}

TEST_F(StringsTable, LanguageFileComesFirst)
{
    // The language's own file overrides the same key in strings.json, which says "Sekunden".
    CAppTestHome::Write(m_home.Root() / "res" / "strings-de.json", R"({"de.436": "Sek."})");
    CEnvValue language("LANGUAGE", "de");
    OVLoadStringTable();
    EXPECT_EQ(OVResourceString(436), "Sek.");
}

TEST_F(StringsTable, PreloadedReadIsHandedOutOnce)
{
    const std::string path = (m_home.Root() / "res" / "data.json").string();
    CAppTestHome::Write(path, R"({"v": 1})");
    OVPreloadJSONFile(path);
    OVPreloadJSONFile(path);  // already pending
    // Replaced in one step: the preloaded read sees the old file or the new one, never a
    // part; the second read certainly reads the new one.
    CAppTestHome::Write(path + ".new", R"({"v": 2})");
    fs::rename(path + ".new", path);
    // Takes the preloaded result, whichever version it saw, so only its being an object is checked
    // and not its value.
    const OVJson first = OVReadJSONFile(path);
    ASSERT_TRUE(first && first->IsObject());
    const OVJson second = OVReadJSONFile(path);
    ASSERT_TRUE(second && second->IsObject());
    EXPECT_EQ((*second)["v"].GetInt(), 2);
    // Two reads must give two documents; the same pointer would mean that the preloaded result was
    // kept and handed out again.
    EXPECT_NE(first.get(), second.get());

    CAppTestHome::Write(path, "{broken");
    EXPECT_EQ(OVReadJSONFile(path), nullptr);
    EXPECT_EQ(OVReadJSONFile(path + ".missing"), nullptr);
    // A byte order mark before the JSON is skipped, and an array is accepted at the top level.
    CAppTestHome::Write(path, "\xEF\xBB\xBF[1]");
    ASSERT_TRUE(OVReadJSONFile(path));
}

TEST_F(StringsTable, PreloadedResultIsTheOneRead)
{
    const std::string path = (m_home.Root() / "res" / "data.json").string();
    CAppTestHome::Write(path, R"({"v": 1})");
    OVPreloadJSONFile(path);
    const OVJson first = OVReadJSONFile(path);  // waits for the background read
    // The file is gone before the value is checked, so the result has to stand on its own without
    // the file.
    fs::remove(path);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["v"].GetInt(), 1);
    EXPECT_EQ(OVReadJSONFile(path), nullptr);  // handed out: the second read finds no file
}

// A preloaded read that no pool worker has taken (every worker busy and the thread started
// for it not yet run, as on a loaded machine) is read on the reading thread: the reader
// waited for a worker that did not come (only the harness's time limit ended that run).
TEST_F(StringsTable, APreloadedReadNoWorkerTookIsReadByTheReader)
{
    const std::string path = (m_home.Root() / "res" / "late.json").string();
    CAppTestHome::Write(path, R"({"v": 3})");
    // Declared outside the block, so the result is checked after the late workers' scope has
    // ended.
    OVJson read;
    {
        ov::test::CLateWorkers late;
        OVPreloadJSONFile(path);
        read = OVReadJSONFile(path);
        // Shows that the preload did ask for a worker, so the read really went through the case
        // being tested.
        EXPECT_GE(ov::test::CLateWorkers::LateStarts(), 1u) << "no worker was asked for";
    }
    ASSERT_TRUE(read && read->IsObject());
    EXPECT_EQ((*read)["v"].GetInt(), 3);
}

TEST_F(StringsTable, ResourcePathSearchesTheFoldersInOrder)
{
    CAppTestHome::Write(m_home.Root() / "second" / "only.json", "{}");
    CAppTestHome::Write(m_home.Root() / "second" / "strings.json", "{}");
    OVSetResourceFolders({(m_home.Root() / "res").string(), (m_home.Root() / "second").string()});
    // Both folders have a strings.json and the first folder wins; only.json shows that the search
    // goes on to the second. A file found nowhere gives an empty path.
    EXPECT_EQ(OVResourcePath("strings.json"), (m_home.Root() / "res" / "strings.json").string());
    EXPECT_EQ(OVResourcePath("only.json"), (m_home.Root() / "second" / "only.json").string());
    EXPECT_EQ(OVResourcePath("none.json"), "");
}

TEST_F(StringsTable, PreloadReadsTheThreeResources)
{
    const fs::path res = m_home.Root() / "res";
    // Written because the fixture makes no dialogs file; the preload chooses this one by the
    // language, here "de".
    CAppTestHome::Write(res / "dialogs-de.json", R"({"IDD_ABOUT": {}})");
    CEnvValue language("LANGUAGE", "de");
    OVPreloadResources();
    for (const char* name : {"app-strings.json", "strings.json", "dialogs-de.json"}) {
        const OVJson json = OVReadJSONFile((res / name).string());  // waits for its read
        ASSERT_TRUE(json) << name;
        EXPECT_TRUE(json->IsObject()) << name;
        fs::remove(res / name);
        // With the file removed, a second read can succeed only if the preloaded result was still
        // held, so null shows that it was given up.
        EXPECT_EQ(OVReadJSONFile((res / name).string()), nullptr) << name;  // handed out once
    }
}

TEST(StringsLanguageList, TwelveCodesInOrder)
{
    const auto codes = OVStringLanguages();
    // Copied into strings so the comparison is by text. The order is part of the expectation: it
    // is not alphabetical, as Japanese and Korean come after Chinese.
    const std::vector<std::string> list(codes.begin(), codes.end());
    EXPECT_EQ(list, (std::vector<std::string>{"cs", "de", "en-GB", "en-US", "es", "fr", "it", "nl", "zh-Hans",
                                              "zh-Hant", "ja", "ko"}));
}

// Uses no fixture and sets no folders. The empty list that StringsTable sets in TearDown must
// bring the default folders back for this to hold after those tests.
TEST(StringsResources, DefaultFoldersIncludeTheBuildTree)
{
    const std::vector<std::string> folders = OVResourceFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_NE(folders[0].find("share/orvane/"), std::string::npos);
}

// ---- small files ------------------------------------------------------------------------------

TEST(StringsSmallFile, DecodesByMarkAndCodePage)
{
    struct {
        const char* name;
        std::string bytes;
        uint32_t codePage;
        std::optional<std::string> text;
    } const cases[] = {
        {"Empty", "", 0, ""},
        {"Utf16LittleEndian", std::string("\xFF\xFE" "A\0", 4), 0, "A"},
        {"Utf16BigEndian", std::string("\xFE\xFF\0A\0", 5), 0, "A"},
        {"Utf16LoneSurrogate", std::string("\xFF\xFE\x00\xD8" "B\0", 6), 0, "\xEF\xBF\xBD" "B"},
        {"Utf8MarkAlone", "\xEF\xBB\xBF", 0, ""},
        {"Utf8Mark", "\xEF\xBB\xBF\xC3\xA9", 0, "\xC3\xA9"},
        {"Utf8MarkLenient", "\xEF\xBB\xBF" "a\xFF", 0, "a\xEF\xBF\xBD"},
        {"PlainUtf8", "caf\xC3\xA9", 1252, "caf\xC3\xA9"},
        {"InvalidWithoutCodePage", "caf\xE9", 0, std::nullopt},
        {"InvalidWith1252", "caf\xE9 \x80", 1252, "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OVTextOfSmallFile(c.bytes, c.codePage), c.text) << c.name;
}

}  // namespace
