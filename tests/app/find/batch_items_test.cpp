// Batch items without a display: defaults, flags, counts and dictionaries; the batch-list
// text written and read, with strings holding TAB, CR and LF written as escaped equivalents
// or refused; over-long fields; linked files in several encodings and line ends; and a
// seeded round trip of random items through the text and the dictionary form.

#include "app/find/batch_items.h"
#include "app/find/batch_panel.h"
#include "app/find/list_file_fields.h"
#include "app/shell/diagnostics.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/search/find_flags.h"
#include "tests/app/find/batch_test_print.h"
#include "tests/app/settings/settings_test_home.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Checks batch find-and-replace items and their two stored forms, the TAB-separated list text and
// the JSON dictionary, without opening a window. Small helpers wrap the writer and the reader so
// that table tests can compare plain values, while the linked-file tests write files of chosen
// bytes and read pairs back from them. The random test sends items through both forms and judges
// rewritten strings by the text they stand for. The last test judges by effect instead: it runs an
// item and its read-back twin on equal documents and compares the results.
rapidjson::Document Parsed(const char* json)
{
    rapidjson::Document doc;
    doc.Parse(json);
    return doc;
}

// Gathers the member names in a set, so a test compares which keys exist without depending on
// their order. The value must be a JSON object, because GetObject asserts that.
std::set<std::string> KeysOf(const rapidjson::Value& object)
{
    std::set<std::string> keys;
    for (const auto& member : object.GetObject())
        keys.insert(member.name.GetString());
    return keys;
}

// Returns the text for records that are expected to be writable. A refusal fails the running test
// with its words but does not stop it, so the caller still gets whatever the text holds.
std::u16string Written(const std::vector<CFindReplacePair>& records)
{
    std::u16string text;
    std::string refusal;
    EXPECT_TRUE(OVWriteBatchItems(records, text, refusal)) << refusal;
    return text;
}

// Reads records from list text and fails the test without stopping it when the reader reports
// failure. Callers that index the result directly rely on their text giving at least one record.
std::vector<CFindReplacePair> Read(std::u16string_view text)
{
    std::vector<CFindReplacePair> records;
    EXPECT_TRUE(OVReadBatchItems(text, records));
    return records;
}

TEST(BatchItemTest, DefaultsFlagsTakeFlagsAndCounts)
{
    const OVBatchItem fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_TRUE(fresh.find.empty() && fresh.replace.empty() && fresh.title.empty());
    EXPECT_EQ(fresh.Flags(), 0u);
    EXPECT_EQ(fresh.otherFlags, 0u);
    EXPECT_EQ(fresh.Count(), -1);

    OVBatchItem every = OVBatchItem::ItemWithFind(u"a", u"b");
    every.matchCase = every.matchWord = every.regularExpression = every.escapeSequence = every.numberRange = every.fuzzy = true;
    // Six options are on and the sum holds their bits. Setting linkFile next leaves those fields
    // true, yet Flags then gives just the case and link bits: the narrowing happens when the flags
    // are computed, not in the fields.
    EXPECT_EQ(every.Flags(), 0x1100000000146ull);
    every.linkFile = true;
    EXPECT_EQ(every.Flags(), ovFindReplaceCase | ovExFindLinkFile) << "a linked file keeps only its case and link bits";
    every.otherFlags = 0x400;
    EXPECT_EQ(every.Flags() & 0x401, 0u) << "never bit 0 nor otherFlags";

    OVBatchItem taken;
    taken.enabled = false;
    taken.linkFile = true;
    taken.matchWord = taken.fuzzy = true;
    // TakeFlags replaces the options instead of adding to them: matchWord and fuzzy start true and
    // must end false because their bits are absent here. Bit 0, which marks an enabled record in
    // the list text, is passed too and must not switch enabled back on.
    taken.TakeFlags(1 | ovFindReplaceCase | ovFindReplaceRegExp | ovExFindLinkFile);
    EXPECT_TRUE(taken.matchCase && taken.regularExpression);
    EXPECT_FALSE(taken.matchWord || taken.escapeSequence || taken.numberRange || taken.fuzzy);
    EXPECT_FALSE(taken.enabled) << "enabled unchanged";
    EXPECT_TRUE(taken.linkFile) << "linkFile unchanged";

    // Each change that invalidates a count, in a table.
    struct CChange {
        const char* what;
        void (*change)(OVBatchItem&);
        int64_t after;
    };
    // Every case starts from a count of 5 set for the find string "x". Changing the find string or
    // an option makes Count answer -1, since the stored number belongs to another search; changing
    // the replacement leaves 5. Zero is a real count, distinct from the -1 that means none.
    const CChange changes[] = {
        {"nothing", [](OVBatchItem&) {}, 5},
        {"the find string", [](OVBatchItem& i) { i.find = u"other"; }, -1},
        {"whole word", [](OVBatchItem& i) { i.matchWord = true; }, -1},
        {"the replace string (no part of the key)", [](OVBatchItem& i) { i.replace = u"r"; }, 5},
        {"a negative count", [](OVBatchItem& i) { i.SetCount(-1); }, -1},
        {"a zero count", [](OVBatchItem& i) { i.SetCount(0); }, 0},
    };
    for (const CChange& c : changes) {
        OVBatchItem item = OVBatchItem::ItemWithFind(u"x", u"");
        item.SetCount(5);
        c.change(item);
        EXPECT_EQ(item.Count(), c.after) << c.what;
        // The copy must carry the key along with the number. If it took a new key from its current
        // fields, an outdated 5 would look valid again in the copy while the original answers -1.
        EXPECT_EQ(OVBatchItem(item).Count(), c.after) << "a copy keeps the count and its key: " << c.what;
    }
    // The key is the flags as a number, a TAB and the find string, so matching case alone gives 2
    // before the TAB.
    OVBatchItem keyed = OVBatchItem::ItemWithFind(u"é", u"");
    keyed.matchCase = true;
    EXPECT_EQ(keyed.CountKey(), "2\t\u00e9");
}

TEST(BatchItemTest, TheDictionaryForm)
{
    rapidjson::Document doc;
    // These ten keys are present even for a default item. The title and otherFlags are added once
    // they hold something, which is why the titled item below has twelve.
    const std::set<std::string> ten{"find", "replace", "enabled", "case", "word", "regex", "escape", "numberRange", "fuzzy", "link"};
    EXPECT_EQ(KeysOf(OVBatchItem().Dictionary(doc.GetAllocator())), ten);
    OVBatchItem titled = OVBatchItem::ItemWithFind(u"f", u"r");
    titled.title = u"T";
    titled.otherFlags = 0x400;
    titled.SetCount(7);
    // The value is built with doc's allocator, so doc has to outlive it.
    const rapidjson::Value dict = titled.Dictionary(doc.GetAllocator());
    std::set<std::string> twelve = ten;
    twelve.insert({"title", "otherFlags"});
    EXPECT_EQ(KeysOf(dict), twelve);
    std::optional<OVBatchItem> back = OVBatchItem::ItemWithDictionary(dict);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, u"T");
    EXPECT_EQ(back->otherFlags, 0x400u);
    EXPECT_EQ(back->Count(), -1) << "the count is no part of the dictionary";

    struct CCase {
        const char* json;
        bool item;
        bool enabled;
        const char16_t* replace;
    };
    // Just a string under "find" is required. A missing "enabled" reads as false, unlike the true
    // of a fresh item, and the number 1 reads as true. A replacement of the wrong type becomes
    // empty rather than spoiling the item.
    const CCase cases[] = {
        {R"({"find": "a"})", true, false, u""},
        {R"({"find": "a", "replace": 3, "enabled": true})", true, true, u""},
        {R"({"find": "a", "replace": "b", "enabled": 1})", true, true, u"b"},
        {R"({"find": 3})", false, false, u""},
        {R"({"replace": "b"})", false, false, u""},
        {R"(["find", "a"])", false, false, u""},
        {R"("find")", false, false, u""},
    };
    for (const CCase& c : cases) {
        const rapidjson::Document value = Parsed(c.json);
        const std::optional<OVBatchItem> item = OVBatchItem::ItemWithDictionary(value);
        // This has to stop the test on a mismatch, because the checks below dereference the
        // optional.
        ASSERT_EQ(item.has_value(), c.item) << c.json;
        if (item) {
            EXPECT_EQ(item->enabled, c.enabled) << c.json;
            EXPECT_EQ(item->replace, c.replace) << c.json;
        }
    }
}

TEST(BatchListTextTest, WritingAndReadingByTable)
{
    // Bit 0 is left clear, so the record is written as "off". The letters field is seven
    // characters wide with a fixed place for each option: C is second, R third, E fourth and @
    // seventh, with spaces for options that are off.
    CFindReplacePair linked(u"/p", u"", 0 | ovFindReplaceCase | ovExFindLinkFile);
    EXPECT_EQ(Written({CFindReplacePair(u"a", u"b", 1)}), u"on\ta\tb\t       \t\r\n");
    EXPECT_EQ(Written({linked}), u"off\t/p\t\t C    @\t\r\n");
    EXPECT_EQ(Written({CFindReplacePair(u"a", u"b", 1 | ovFindReplaceCase | ovFindReplaceRegExp)}), u"on\ta\tb\t CR    \t\r\n");
    EXPECT_EQ(Written({}), u"");

    struct CRead {
        const char16_t* text;
        std::vector<CFindReplacePair> records;
    };
    const auto pair = [](const char16_t* f, const char16_t* r, uint64_t flags) { return CFindReplacePair(f, r, flags); };
    // The state word is optional and defaults to on, and just the first field can be one: "on",
    // TAB, "on" finds the text "on". Letters count in upper case only. CR LF, LF and CR each end a
    // record; a break at the very end adds no further record, but an empty line between others
    // gives an empty one. Fields after the title are dropped.
    const CRead cases[] = {
        {u"foo\tbar", {pair(u"foo", u"bar", 1)}},
        {u"foo", {pair(u"foo", u"", 1)}},
        {u"off\tx\ty\tCW", {pair(u"x", u"y", ovFindReplaceCase | ovFindReplaceOnlyWord)}},
        {u"off\tx\ty\tcw", {pair(u"x", u"y", 0)}},
        {u"on\ton\t", {pair(u"on", u"", 1)}},
        {u"on", {pair(u"", u"", 1)}},
        {u"\r\n", {pair(u"", u"", 1)}},
        {u"a\r\nb\nc\rd", {pair(u"a", u"", 1), pair(u"b", u"", 1), pair(u"c", u"", 1), pair(u"d", u"", 1)}},
        {u"a\r\n", {pair(u"a", u"", 1)}},
        {u"on\ta\tb\t#@F\tT\textra\tmore\r\nz", {pair(u"a", u"b", 1 | ovExFindNumberRange | ovExFindLinkFile | ovExFindFuzzy), pair(u"z", u"", 1)}},
        {u"a\tb\n\nc", {pair(u"a", u"b", 1), pair(u"", u"", 1), pair(u"c", u"", 1)}},
    };
    for (const CRead& c : cases) {
        std::vector<CFindReplacePair> records = Read(c.text);
        // Titles are cleared before comparing because the expected records carry none; the title
        // field has its own check after the loop.
        for (CFindReplacePair& r : records) {
            EXPECT_EQ(r.m_nWork, -1);
            r.m_strTitle.clear();
        }
        EXPECT_EQ(records, c.records) << U16ToUtf8(c.text);
    }
    EXPECT_EQ(Read(u"on\ta\tb\t\tTitle")[0].m_strTitle, u"Title");
}

TEST(BatchListTextTest, LongFieldsReadWholeAndTheTitleIsCutAtACodePoint)
{
    // Both strings are far longer than an ordinary field. A reader that cut them at a fixed size
    // could take the remainder for further records, so the number of records is checked before the
    // contents.
    const std::u16string find(60000, u'f'), replace(51000, u'r');
    const std::vector<CFindReplacePair> back = Read(Written({CFindReplacePair(find, replace, 1 | ovFindReplaceCase)}));
    ASSERT_EQ(back.size(), 1u) << "no stray records from the rest of a long field";
    EXPECT_EQ(back[0].m_strFind, find);
    EXPECT_EQ(back[0].m_strReplace, replace);
    EXPECT_EQ(back[0].m_nFlags, 1 | ovFindReplaceCase);

    // The C stands after 300 spaces, far outside its written column, so the reader must look for
    // letters anywhere in the field.
    const std::u16string letters = u"on\ta\tb\t" + std::u16string(300, u' ') + u"C\t";
    EXPECT_EQ(Read(letters)[0].m_nFlags, 1 | ovFindReplaceCase) << "a long letters field is read whole";

    // A title keeps at most 79 UTF-16 units. Here 78 letters are followed by a surrogate pair, and
    // cutting at 79 would keep half of it, so the result stops at 78. The second check has single
    // units throughout and does reach 79.
    std::u16string title(78, u't');
    title += u"\U0001F600xyz";  // the pair would be units 79 and 80
    EXPECT_EQ(Read(u"on\ta\tb\t\t" + title)[0].m_strTitle, std::u16string(78, u't'));
    EXPECT_EQ(Read(u"on\ta\tb\t\t" + std::u16string(100, u't'))[0].m_strTitle, std::u16string(79, u't'));
}

TEST(BatchListTextTest, StringsWithTabsOrBreaksAreWrittenEscapedOrRefused)
{
    struct CCase {
        const char* what;
        CFindReplacePair record;
        bool written;
        const char16_t* line;  // the written line, or a word of the refusal
    };
    const CCase cases[] = {
        {"plain", CFindReplacePair(u"a\tb", u"c\\\nd", 1), true, u"on\ta\\tb\tc\\\\\\nd\t   E   \t\r\n"},
        {"plain, a control before a hex digit", CFindReplacePair(u"\x1f" u"a\t", u"", 1), true, u"on\t\x1f" u"a\\t\t\t   E   \t\r\n"},
        {"plain CR", CFindReplacePair(u"x\ry", u"", 1), true, u"on\tx\\u000dy\t\t   E   \t\r\n"},
        {"expression, CR in the replacement", CFindReplacePair(u"a\r", u"b\r", 1 | ovFindReplaceRegExp), true,
         u"on\ta\\r\tb\\x{0D}\t  R    \t\r\n"},
        {"escape sequences, CR", CFindReplacePair(u"\r1", u"\r2", 1 | ovFindReplaceEscSeq), true,
         u"on\t\\u000d1\t\\u000d2\t   E   \t\r\n"},
        {"expression", CFindReplacePair(u"a\tb\r\n", u"\n", 1 | ovFindReplaceRegExp), true, u"on\ta\\tb\\r\\n\t\\n\t  R    \t\r\n"},
        {"expression, escaped TAB", CFindReplacePair(u"a\\\tb", u"", 1 | ovFindReplaceRegExp), true, u"on\ta\\tb\t\t  R    \t\r\n"},
        {"escape sequences", CFindReplacePair(u"\\\\\tz", u"", 1 | ovFindReplaceEscSeq), true, u"on\t\\\\\\tz\t\t   E   \t\r\n"},
        {"number range", CFindReplacePair(u"1-2\t", u"", 1 | ovExFindNumberRange), false, u"number range"},
        {"linked file", CFindReplacePair(u"/a\nb", u"", 1 | ovExFindLinkFile), false, u"linked file"},
        {"extended expression", CFindReplacePair(u"(?x)a\tb", u"", 1 | ovFindReplaceRegExp), false, u"extended-mode"},
        {"quoted expression", CFindReplacePair(u"\\Qa\tb", u"", 1 | ovFindReplaceRegExp), false, u"quoted"},
    };
    for (const CCase& c : cases) {
        std::u16string text = u"untouched";
        std::string refusal;
        // A writable record goes first to show that writing is all or nothing: when the second
        // record is refused, the output must still hold its old text and not the first line.
        EXPECT_EQ(OVWriteBatchItems({CFindReplacePair(u"ok", u"", 1), c.record}, text, refusal), c.written) << c.what;
        if (c.written) {
            EXPECT_EQ(text, u"on\tok\t\t       \t\r\n" + std::u16string(c.line)) << c.what;
            EXPECT_EQ(Read(text).size(), 2u) << "each item reads back as one record: " << c.what;
        } else {
            EXPECT_EQ(text, u"untouched") << "nothing written: " << c.what;
            EXPECT_NE(refusal.find(U16ToUtf8(c.line)), std::string::npos) << refusal;
        }
    }
    // A title's TAB and breaks become spaces.
    CFindReplacePair titled(u"a", u"", 1);
    // Each character becomes one space, so the CR LF pair leaves two between u and v.
    titled.m_strTitle = u"t\tu\r\nv";
    EXPECT_EQ(Written({titled}), u"on\ta\t\t       \tt u  v\r\n");
}

TEST(LinkedFileTest, PairsInThreeEncodingsAndEveryLineBreak)
{
    CSettingsTestHome home;
    // One text covers six line ends: CR LF, LF, CR, U+0085, U+2028 and U+2029. The line starting
    // with a TAB has an empty find string and gives no pair, and a third field is ignored. The
    // literal is split before the f because a hex escape would otherwise swallow that letter as
    // another digit.
    const std::string utf8 = "a\tb\r\nc\n\tskipped\rd\te\tignored\xc2\x85" "f\xe2\x80\xa8g\xe2\x80\xa9h";
    const std::u16string text = Utf8ToU16(utf8);
    std::string be = "\xFE\xFF", le = "\xFF\xFE";
    // Each UTF-16 unit is written as two bytes, high byte first for one file and low byte first
    // for the other. The byte order marks are already at the front of both strings.
    for (char16_t c : text) {
        be += char(c >> 8), be += char(c & 0xFF);
        le += char(c & 0xFF), le += char(c >> 8);
    }
    struct CFile {
        const char* name;
        std::string bytes;
    };
    const CFile files[] = {
        {"utf16be.txt", be},
        {"utf16le.txt", le},
        {"utf8bom.txt", "\xEF\xBB\xBF" + utf8},
        {"utf8.txt", utf8},
    };
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"a", u"b"}, {u"c", u""}, {u"d", u"e"}, {u"f", u""}, {u"g", u""}, {u"h", u""}};
    for (const CFile& f : files) {
        const std::filesystem::path path = home.Root() / f.name;
        CAppTestHome::Write(path, f.bytes);
        const OVBatchItem linked = OVBatchItem::ItemWithLinkedFile(Utf8ToU16(path.string()), true);
        EXPECT_TRUE(linked.linkFile && linked.matchCase && linked.replace.empty());
        COVBatchError error;
        const std::optional<std::vector<OVBatchItem>> pairs = linked.LinkedItemsWithError(&error);
        ASSERT_TRUE(pairs) << f.name;
        std::vector<std::pair<std::u16string, std::u16string>> got;
        for (const OVBatchItem& p : *pairs) {
            got.emplace_back(p.find, p.replace);
            // The pairs take the case option from the linking item but not its link, so a pair is
            // never itself read as a path.
            EXPECT_TRUE(p.enabled && p.matchCase && !p.linkFile && !p.regularExpression && !p.matchWord) << f.name;
        }
        EXPECT_EQ(got, expected) << f.name;
    }
    // Not UTF-8: the core's detection reads Latin-1 bytes as their characters.
    const std::string latin = "caf\xE9\tna\xEF" "ve\r\n\xFC" "ber\tover\r\n";
    const std::u16string decoded = OVLinkedFileText(latin);
    EXPECT_NE(decoded.find(u"caf\u00e9"), std::u16string::npos) << U16ToUtf8(decoded);
    EXPECT_EQ(OVLinkedFileText("\xEF\xBB\xBFx"), u"x");
    // The explicit length of 6 is needed because the last byte, the high half of the little-endian
    // x, is zero and would otherwise end the string early.
    EXPECT_EQ(OVLinkedFileText(std::string("\xFF\xFE\xFF\xFEx\0", 6)), u"x") << "a second mark goes too";

    // A line of a find string longer than the limit is skipped.
    const std::u16string longLine = std::u16string(OVLinkedFindMaxUnits + 1, u'x') + u"\ty\nok";
    // The find string is one unit over the limit. The whole line goes, including its replacement,
    // and reading carries on with the next line.
    const std::vector<OVBatchItem> pairs = OVLinkedPairsOfText(longLine, false);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].find, u"ok");

    // A missing file: no items and the error in words with the expanded path.
    const OVBatchItem missing = OVBatchItem::ItemWithLinkedFile(Utf8ToU16((home.Root() / "none.txt").string()), false);
    COVBatchError error;
    EXPECT_FALSE(missing.LinkedItemsWithError(&error));
    EXPECT_EQ(error.kind, COVBatchError::EKind::Missing);
    EXPECT_EQ(error.path, (home.Root() / "none.txt").string());
    EXPECT_EQ(error.description, "The file \u201c" + error.path + "\u201d does not exist.");

    // What is not a list file of a readable size is refused in words before anything is read:
    // a folder, a FIFO (no read blocks), a sparse file past the limit.
    const std::string fifo = (home.Root() / "fifo").string(), large = (home.Root() / "large.txt").string();
    // Opening a FIFO for reading normally waits for a writer, and none exists here. A reader that
    // opened it without first checking the kind of file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CAppTestHome::Write(large, "a\tb\n");
    // Extending the file by truncate sets its size one byte past the limit without writing that
    // much data.
    ASSERT_EQ(::truncate(large.c_str(), off_t(OVListFileMaxBytes) + 1), 0);
    const std::pair<std::string, const char*> refusals[] = {
        {home.Root().string(), "\u201c%s\u201d is not a regular file; it cannot be read as a list."},
        {fifo, "\u201c%s\u201d is not a regular file; it cannot be read as a list."},
        {large, "The file \u201c%s\u201d is too large to be read as a list."},
    };
    for (const auto& [path, words] : refusals) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(OVBatchItem::ItemWithLinkedFile(Utf8ToU16(path), false).LinkedItemsWithError(&error));
        EXPECT_EQ(error.kind, COVBatchError::EKind::Unreadable);
        EXPECT_EQ(error.path, path);
        EXPECT_EQ(error.description, OVLocalizedWith(words, path));
        // The lower-level reader hands its refusal back through the same argument that is meant
        // for words, and they must equal those the item reports, so both routes tell the user the
        // same thing.
        std::string read;
        EXPECT_FALSE(OVReadListFile(path, &read));
        EXPECT_EQ(read, error.description);
    }
    // At the limit it is read.
    ASSERT_EQ(::truncate(large.c_str(), off_t(OVListFileMaxBytes)), 0);
    // The limit itself is allowed: the same file, one byte shorter, is read to its full size.
    const std::optional<std::string> whole = OVReadListFile(large, nullptr);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), OVListFileMaxBytes);
    ::unlink(large.c_str());

    // A linked file that is not UTF-8 is read through the core's detection.
    const std::string latinPath = (home.Root() / "latin.txt").string();
    CAppTestHome::Write(latinPath, latin);
    const std::optional<std::vector<OVBatchItem>> latinItems =
        OVBatchItem::ItemWithLinkedFile(Utf8ToU16(latinPath), true).LinkedItemsWithError(&error);
    ASSERT_TRUE(latinItems);
    ASSERT_EQ(latinItems->size(), 2u);
    EXPECT_EQ((*latinItems)[0].find, u"caf\u00e9");
    EXPECT_EQ((*latinItems)[0].replace, u"na\u00efve");
    EXPECT_EQ((*latinItems)[1].find, u"\u00fcber");
    EXPECT_TRUE((*latinItems)[1].matchCase);
    // A leading "~/" is replaced by the home folder, while "~x" stays as it is and is not looked
    // up as another user's home.
    EXPECT_EQ(OVExpandLinkedPath(u"~/x.txt"), OVHomeFolder() + "/x.txt");
    EXPECT_EQ(OVExpandLinkedPath(u"~x"), "~x");
}

// A linked file is kept by its path as text (the find string, Settings.json, the list files):
// a path whose bytes are not UTF-8 is refused in words naming it readably; a text path gives
// its text, the one the item is built of.
TEST(LinkedFileTest, APathWhoseBytesAreNotUtf8IsRefusedInWordsAndTextPathsGiveTheirText)
{
    // Valid UTF-8 must pass whatever characters it holds. A name that really contains U+FFFD is
    // accepted, so finding that character after decoding is no proof of bad bytes; nor is a low
    // surrogate of U+DC80, which U+10080 has as half of a valid pair.
    const std::pair<std::string, std::u16string> passed[] = {
        {"/tmp/pairs.txt", u"/tmp/pairs.txt"},
        {"/tmp/caf\xC3\xA9/na\xC3\xAFve.txt", u"/tmp/caf\u00e9/na\u00efve.txt"},
        {"/tmp/\xF0\x9F\x98\x80.txt", u"/tmp/\U0001F600.txt"},
        {"/tmp/\xF0\x90\x82\x80.txt", u"/tmp/\U00010080.txt"},  // its low half is U+DC80
        {"/tmp/\xEF\xBF\xBD.txt", u"/tmp/\uFFFD.txt"},
        {"~/pairs.txt", u"~/pairs.txt"},
    };
    for (const auto& [path, text] : passed) {
        SCOPED_TRACE(path);
        // The preset word shows that success leaves the refusal argument alone.
        std::string refusal = "unchanged";
        EXPECT_EQ(OVLinkedPathText(path, refusal), text);
        EXPECT_EQ(refusal, "unchanged");
        const OVBatchItem item = OVBatchItem::ItemWithLinkedFile(*OVLinkedPathText(path, refusal), true);
        EXPECT_EQ(U16ToUtf8(item.find), path) << "the item names the file chosen";
    }
    // The second string is the path as shown to the user, with U+FFFD in place of the bad bytes. A
    // stray or cut byte gives one mark, while each of the three bytes of an encoded surrogate
    // gives its own.
    const std::pair<std::string, std::string> refused[] = {
        {"/tmp/caf\xE9.txt", "/tmp/caf\xEF\xBF\xBD.txt"},               // Latin-1 name
        {"/tmp/caf\xE9/pairs.txt", "/tmp/caf\xEF\xBF\xBD/pairs.txt"},   // Latin-1 folder
        {"/tmp/\xED\xA0\x80.txt", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"},  // an encoded surrogate
        {"/tmp/\xED\xB2\x80.txt", "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"},  // an encoded U+DC80
        {"/tmp/cut\xC3", "/tmp/cut\xEF\xBF\xBD"},                        // a cut sequence
    };
    for (const auto& [path, shown] : refused) {
        SCOPED_TRACE(shown);
        std::string words;
        EXPECT_EQ(OVLinkedPathText(path, words), std::nullopt);
        EXPECT_EQ(words, "The file \u201c" + shown + "\u201d cannot be linked: its path holds bytes that are not UTF-8, "
                         "and a linked file is kept by its path as text. Rename the file or a folder above it to "
                         "link it.");
        EXPECT_EQ(OVDisplayText(words), words) << "valid UTF-8";
    }
}

TEST(BatchListTextTest, ItemOfPairTakesTheEnabledBitTheOptionsAndTheLink)
{
    // The pair carries a title and the ovFindCount bit besides the options, to show that neither
    // reaches the item: otherFlags stays 0 instead of collecting bits the item has no field for.
    CFindReplacePair pair(u"f", u"r", 1 | ovFindReplaceCase | ovExFindLinkFile | ovFindCount);
    pair.m_strTitle = u"T";
    const OVBatchItem item = OVBatchList::ItemOfPair(pair);
    EXPECT_TRUE(item.enabled && item.matchCase && item.linkFile);
    EXPECT_TRUE(item.title.empty()) << "the title is not taken over";
    EXPECT_EQ(item.otherFlags, 0u) << "nor the other bits";
    EXPECT_EQ(item.find, u"f");
    EXPECT_EQ(item.replace, u"r");
}

// ---- the seeded round trip ------------------------------------------------------------------

/// A random string of every kind of unit: letters, TAB, CR, LF, backslashes, controls,
/// surrogate pairs, the U+200B that the escaper names, "on", long runs.
std::u16string RandomString(std::mt19937& rng)
{
    // The backslash is listed twice to come up more often, and t, n and r are there so that it can
    // form sequences such as "\t" by chance, right beside the real TAB, LF and CR.
    static const char16_t pool[] = {u'a', u'Z', u'\t', u'\r', u'\n', u'\\', u'\\', u' ', u'\x01', u'\x1f', 0x200B,
                                    0xE9,  u'$', u'(', u'?', u't', u'n', u'r', u'o'};
    std::u16string s;
    // One string in eight is "on", which must not be mistaken for the state field, and one in
    // eight is a run of up to 300 letters. The rest are built from up to 11 draws, and no draws at
    // all gives an empty string.
    const int kind = int(rng() % 8);
    if (kind == 0)
        return u"on";
    if (kind == 1)
        return std::u16string(size_t(1 + rng() % 300), u'x');
    const size_t n = rng() % 12;
    for (size_t i = 0; i < n; ++i) {
        // The emoji is two units long and is appended whole, so no string holds half a pair.
        if (rng() % 10 == 0) {
            s += u"\U0001F600";
            continue;
        }
        s += pool[rng() % std::size(pool)];
    }
    return s;
}

// Builds an item from random strings and options. It has no title and no otherFlags, and its
// linked form has no replacement.
OVBatchItem RandomItem(std::mt19937& rng)
{
    OVBatchItem item = OVBatchItem::ItemWithFind(RandomString(rng), RandomString(rng));
    item.enabled = rng() % 2;
    item.matchCase = rng() % 2;
    item.matchWord = rng() % 2;
    item.fuzzy = rng() % 2;
    // At most one of these three modes is set, and two draws in five leave the item plain. The
    // round trip relies on this when it picks how to compare a rewritten item.
    switch (rng() % 5) {
    case 0: item.regularExpression = true; break;
    case 1: item.escapeSequence = true; break;
    case 2: item.numberRange = true; break;
    default: break;
    }
    item.linkFile = rng() % 8 == 0;
    if (item.linkFile)
        item.replace.clear();
    return item;
}

bool HasRaw(const std::u16string& s) { return s.find_first_of(u"\t\r\n") != std::u16string::npos; }

/// The text an escaped string stands for, as a find or replace of a batch item reads it
/// (which drops a "\r").
std::u16string Unescaped(const std::u16string& s) { return UnescapeString(s.c_str(), false); }

/// The text an expression written with "\t", "\r" and "\n" stands for: those three only,
/// and in a replacement (replace) CR written as "\x{0D}".
std::u16string SequencesUndone(const std::u16string& s, bool replace = false)
{
    // Both sides of a comparison go through this function, so a backslash followed by a raw TAB
    // and a backslash followed by t come out as the same TAB.
    std::u16string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The sequence is six units long: five are skipped here and the loop steps over the sixth.
        if (replace && s.compare(i, 6, u"\\x{0D}") == 0) {
            out += u'\r';
            i += 5;
            continue;
        }
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const char16_t next = s[i + 1];
            if (next == u'\t' || next == u'\r' || next == u'\n') {
                out += next;  // an escaped raw character is the character
                ++i;
                continue;
            }
            if (next == u't' || next == u'r' || next == u'n') {
                out += next == u't' ? u'\t' : next == u'r' ? u'\r' : u'\n';
                ++i;
                continue;
            }
            // Any other pair is copied whole. Of two backslashes and a t, the second backslash is
            // used up here and cannot join the t to become a TAB. A single backslash at the end of
            // the string is copied by the line after this block.
            out += s[i];
            out += next;
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

TEST(BatchListTextTest, RandomItemsComeBackEqualOrAsEscapedEquivalentsOrAreRefused)
{
    // The seed is fixed, so a round named in a failure message can be run again.
    std::mt19937 rng(20241230);
    int refused = 0, escaped = 0, equal = 0;
    for (int round = 0; round < 3000; ++round) {
        const OVBatchItem item = RandomItem(rng);
        // Decides which promise applies: without a raw TAB or break the text must give back the
        // same item, and with one it may be rewritten or refused.
        const bool raw = HasRaw(item.find) || HasRaw(item.replace);

        // The dictionary form keeps every item exactly.
        rapidjson::Document doc;
        const std::optional<OVBatchItem> viaDictionary = OVBatchItem::ItemWithDictionary(item.Dictionary(doc.GetAllocator()));
        ASSERT_TRUE(viaDictionary);
        EXPECT_EQ(*viaDictionary, item) << "round " << round;

        // The text keeps it, writes an equivalent, or refuses it in words.
        std::u16string text;
        std::string refusal;
        const bool written = OVBatchTextOfItems({item}, text, refusal);
        // This is a permission, not a prediction. "(?" or "\Q" may stand in an expression that can
        // still be written, so a refusal outside these cases is an error but a success inside them
        // is not. For ranges and links the check after the refusal branch is stricter.
        const bool refusable = raw && (item.linkFile || item.numberRange ||
                                       (item.regularExpression && (item.find.find(u"(?") != std::u16string::npos ||
                                                                   item.find.find(u"\\Q") != std::u16string::npos ||
                                                                   item.replace.find(u"(?") != std::u16string::npos ||
                                                                   item.replace.find(u"\\Q") != std::u16string::npos)));
        if (!written) {
            EXPECT_TRUE(refusable) << "refused without cause: " << refusal;
            EXPECT_FALSE(refusal.empty());
            ++refused;
            continue;
        }
        EXPECT_FALSE(raw && (item.linkFile || item.numberRange)) << "a range or path with a break must be refused";
        const std::vector<OVBatchItem> back = OVBatchItemsOfText(text);
        // OVReadBatchItems keeps an empty record, but the item-level reader drops it, so this case
        // must be handled before exactly one item is demanded.
        if (item.find.empty() && item.replace.empty()) {
            EXPECT_TRUE(back.empty()) << "a blank item is dropped: round " << round;
            continue;
        }
        ASSERT_EQ(back.size(), 1u) << "round " << round << ": " << U16ToUtf8(text);
        const OVBatchItem& b = back[0];
        EXPECT_EQ(b.enabled, item.enabled);
        EXPECT_EQ(b.linkFile, item.linkFile);
        EXPECT_EQ(b.matchCase, item.matchCase);
        if (item.linkFile) {
            EXPECT_EQ(b.find, item.find);
        }
        if (!raw) {
            // The expected item is reduced to what the text can hold. For a link, Flags yields
            // just the case and link bits, and taking them back clears the remaining options, such
            // as a random fuzzy.
            OVBatchItem same = item;
            same.title.clear();
            if (same.linkFile)  // a linked file keeps only its match case
                same.TakeFlags(same.Flags());
            EXPECT_EQ(b, same) << "round " << round;
            ++equal;
            continue;
        }
        // From here on the item holds a raw TAB or break and was written all the same, so it is
        // neither a link nor a number range.
        ++escaped;
        EXPECT_EQ(b.matchWord, item.matchWord);
        EXPECT_EQ(b.fuzzy, item.fuzzy);
        EXPECT_EQ(b.regularExpression, item.regularExpression);
        EXPECT_EQ(b.numberRange, item.numberRange);
        // The mode decides the comparison. With escape sequences both sides are unescaped, since
        // the original may already contain sequences of its own. With an expression just the TAB,
        // CR and LF spellings are undone, and the rest must match as text.
        if (item.regularExpression || item.escapeSequence) {
            EXPECT_EQ(b.escapeSequence, item.escapeSequence);
            if (item.escapeSequence && !item.regularExpression) {
                EXPECT_EQ(Unescaped(b.find), Unescaped(item.find)) << "round " << round;
                EXPECT_EQ(Unescaped(b.replace), Unescaped(item.replace)) << "round " << round;
            } else {
                EXPECT_EQ(SequencesUndone(b.find), SequencesUndone(item.find)) << "round " << round;
                EXPECT_EQ(SequencesUndone(b.replace, true), SequencesUndone(item.replace, true)) << "round " << round;
            }
        } else {
            EXPECT_TRUE(b.escapeSequence) << "a plain item with a break gets escape sequences";
            // The original was plain, so its string is already the meant text, and just the side
            // read back is unescaped.
            EXPECT_EQ(Unescaped(b.find), item.find) << "round " << round;
            EXPECT_EQ(Unescaped(b.replace), item.replace) << "round " << round;
        }
    }
    // These floors keep the test from passing emptily: if a change to the generator stopped
    // producing one of the outcomes, its checks above would no longer run and nothing else would
    // tell.
    EXPECT_GT(refused, 50);
    EXPECT_GT(escaped, 300);
    EXPECT_GT(equal, 300);
}

}  // namespace

namespace {

/// The text of a document holding text after item's find and replace were replaced all, and
/// the count of replacements.
std::pair<std::u16string, long long> ReplacedAll(const std::u16string& text, const OVBatchItem& item)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(2);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, text.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    long long count = 0;
    // Bit 0 is masked off, so that what reaches the document is the search options alone.
    const ov::HRESULT status = doc.ReplaceAll(item.find.c_str(), item.replace.c_str(), item.Flags() & ~uint64_t(1), &count, nullptr);
    // The status is appended to the text after a bar, so that one comparison of the returned pair
    // covers the text, the status and the count.
    return {doc.GetText() + u"|" + Utf8ToU16(std::to_string(status)), count};
}

TEST(BatchListTextTest, AnEscapedItemFindsAndReplacesWhatTheItemDid)
{
    CSettingsTestHome home;
    // A document with TABs, CR LF breaks and a backslash before an r.
    const std::u16string text = u"a\tb x\ty\r\nab\\r z\r\nend";
    struct CCase {
        const char* what;
        OVBatchItem item;
    };
    const auto make = [](std::u16string find, std::u16string replace, bool regex, bool escapes) {
        OVBatchItem item = OVBatchItem::ItemWithFind(std::move(find), std::move(replace));
        item.regularExpression = regex;
        item.escapeSequence = escapes;
        return item;
    };
    // Together the cases cover each mode that can be rewritten. In the second, the raw CR is in
    // the replacement alone, yet the find string must be escaped too because the mode belongs to
    // the whole item: b\r has to become b\\r, or it would no longer match the backslash in the
    // document.
    const CCase cases[] = {
        {"plain: TAB found, CR and LF put in", make(u"a\tb", u"1\r2\n3\t4", false, false)},
        {"plain: a backslash before r stays text", make(u"b\\r", u"\\r\r", false, false)},
        {"expression: TAB found, CR put in", make(u"(\\w)\t(\\w)", u"$2\r$1\t", true, false)},
        {"expression: an escaped raw TAB", make(u"x\\\ty", u"\r", true, false)},
        {"escape sequences: TAB found, CR put in", make(u"x\ty", u"\\x41\r\n", false, true)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string list;
        std::string refusal;
        ASSERT_TRUE(OVBatchTextOfItems({c.item}, list, refusal)) << refusal;
        // The first break found must be the CR of the closing CR LF. An earlier one would mean
        // that a raw break had slipped into a field.
        EXPECT_EQ(list.find_first_of(u"\r\n"), list.size() - 2) << "one record: " << U16ToUtf8(list);
        const std::vector<OVBatchItem> back = OVBatchItemsOfText(list);
        ASSERT_EQ(back.size(), 1u);
        const auto expected = ReplacedAll(text, c.item);
        // Without at least one replacement, two items that both find nothing would compare equal
        // and prove nothing.
        EXPECT_GT(expected.second, 0) << "the case replaces something";
        EXPECT_EQ(ReplacedAll(text, back[0]), expected) << U16ToUtf8(list);
    }
}

}  // namespace
