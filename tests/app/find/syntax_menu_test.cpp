// The syntax menus of the find and replace boxes over small fixture templates: which option
// items and syntax entries a box's menu holds for the find flags and menu flags, the
// initial-text checks, the argument entries, the item of an entry text; the shipped templates
// parse and carry every code with behaviour; the date code's range kept whole.

#include "app/find/syntax_menu.h"

#include "app/shell/help/help_pages.h"
#include "core/search/find_flags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The code goes into the id as decimal text and the title keeps its TAB, the form in which the
// shipped templates are read further down, so Entry("\\d\tA digit", 1) has the id "1".
COVMenuEntry Entry(const char* text, int code)
{
    COVMenuEntry entry;
    entry.kind = COVMenuEntry::Kind::Item;
    entry.title = text;
    entry.id = std::to_string(code);
    return entry;
}
// A default-constructed entry serves as the separator. The fixtures rely on that default: the date
// menu's shape "yyyy - dd" would change with it.
COVMenuEntry Line()
{
    return COVMenuEntry();
}

using CMenus = std::map<std::string, std::vector<COVMenuEntry>, std::less<>>;

// Built once and handed out by reference, so a lookup made by From can refer to it for as long as
// the tests run. The codes sit on both sides of the menu's rules: 3 and 10 are the ends of one
// range and 11 lies just outside it, while argument 6 appears in no expected shape.
const CMenus& Fixture()
{
    static const CMenus menus = {
        {"IDR_REGEXP_FIND_POPUP", {Entry("\\d\tA digit", 1), Line(), Entry("Help", 99)}},
        {"IDR_REGEXP_REPLACE_POPUP",
         {Entry("\\0\tWhole", 1), Entry("\\1", 3), Entry("\\k<n>", 10), Entry("\\J", 19), Entry("\\r", 21),
          Entry("x", 11), Entry("Help", 99)}},
        {"IDR_ESCSEQ_POPUP", {Entry("\\t\tTab", 1)}},
        {"IDR_ARG_POPUP", {Entry("a0", 0), Entry("a5", 5), Entry("a6", 6), Entry("a24", 24), Entry("a26", 26)}},
        {"IDR_NUMBER_RANGE", {Entry("Range...", 1)}},
        {"IDR_DATE_FORMAT_POPUP", {Entry("yyyy\tYear", 1), Line(), Entry("dd", 2)}},
    };
    return menus;
}

// The returned function holds a reference to the map, not a copy, so the map must outlive it: pass
// the static fixture or a named local. The map's std::less<> lets find take the string_view
// without building a string.
OVSyntaxTemplates From(const CMenus& menus)
{
    return [&menus](std::string_view name) -> std::optional<std::vector<COVMenuEntry>> {
        auto it = menus.find(name);
        // A name that is not there gives nullopt, while a menu that is there without entries gives
        // an empty list. The menu code has to cope with both, and a later test passes it each of
        // them.
        if (it == menus.end())
            return std::nullopt;
        return it->second;
    };
}

// The menu as one line: a tag or an entry's insert text, "*" checked, "!" disabled, "-" a
// separator, "?" a help entry, "[...]" a submenu.
std::string Shape(const std::vector<COVSyntaxItem>& menu)
{
    std::ostringstream out;
    for (const COVSyntaxItem& item : menu) {
        // The blank goes before every item but the first. A submenu is written by a recursive call
        // with a stream of its own, so its text starts without a blank, as in "[1003 1003]".
        if (out.tellp() > 0)
            out << ' ';
        switch (item.kind) {
        // This continue goes on with the next item of the loop, past the marks below, so
        // separators and submenus show neither "*" nor "!" whatever their fields hold.
        case COVSyntaxItem::EKind::Separator: out << '-'; continue;
        case COVSyntaxItem::EKind::Help: out << '?'; break;
        case COVSyntaxItem::EKind::Submenu: out << '[' << Shape(item.submenu) << ']'; continue;
        // A nonzero tag marks one of the menu's own options and is printed as its number; with tag
        // 0 the item came from a template and is shown by its insert text.
        case COVSyntaxItem::EKind::Item: out << (item.tag ? std::to_string(item.tag) : item.insert); break;
        }
        // The check mark comes before the disabled mark, so an item with both reads "1007*!"; the
        // expected strings are built in the same order.
        if (item.checked)
            out << '*';
        if (!item.enabled)
            out << '!';
    }
    return out.str();
}

constexpr uint64_t Regex = ovFindReplaceRegExp, Escapes = ovFindReplaceEscSeq, Range = ovExFindNumberRange,
                   Fuzzy = ovExFindFuzzy;
// What a default state gives: 1004 checked is initial-text policy 3 and 1009 checked is auto-save
// on, as the test of the initial-text checks spells out.
const char* const BarInits = "1004* 1005 1006 1007 1008 - 1009*";

TEST(SyntaxMenu, TheBoxesMenusFollowTheFlags)
{
    struct CCase {
        const char* name;
        uint64_t flags;
        uint32_t menuFlags;
        std::string shape;
        std::vector<std::string> batch = {};
    };
    const std::string inits = BarInits;
    // Shapes are compared whole, so a row also fixes the order and the separators: Range alone
    // under OVSyntaxMenuBarInit must end at the options with no trailing "-". In the replace rows
    // \1 (3) and \k<n> (10) turn on with the expression flag, \J (19) and \r (21) stay off either
    // way, and x (11) stays on. The help entries are expected off ("?!"), so these rows count on
    // no help opener being set when they run.
    const CCase cases[] = {
        {"expression and escapes: the expression entries", Regex | Escapes, OVSyntaxMenuBarFind, inits + " - \\d - ?!"},
        {"escapes alone: the escape sequences", Escapes, OVSyntaxMenuBarFind, inits + " - \\t"},
        {"no syntax flag: options only", 0, OVSyntaxMenuBarFind, inits},
        {"replace box with number range, no expression: 3 to 10 off, 19 and 21 off", Range, OVSyntaxMenuBarReplace,
         "1001 1012* - \\0 \\1! \\k<n>! \\J! \\r! x a0 a5 a24 a26! - ?!"},
        {"replace box with an expression: arguments before help", Regex, OVSyntaxMenuBarReplace,
         "1001 1012* - \\0 \\1 \\k<n> \\J! \\r! x a0 a5 a24 a26! - ?!"},
        {"replace box in files: no argument above 23", Regex, OVSyntaxMenuReplaceBox | OVSyntaxMenuInFiles,
         "1001 - \\0 \\1 \\k<n> \\J! \\r! x a0 a5 - ?!"},
        {"replace box with escapes only", Escapes, OVSyntaxMenuBarReplace, "1001 1012* - \\t"},
        {"number range with bit 7: the range item, no syntax", Range | Escapes, OVSyntaxMenuBarFind, inits + " - 1013"},
        {"number range without bit 7 and no escapes: nothing", Range, OVSyntaxMenuBarInit, inits},
        {"number range without bit 7, escapes on", Range | Escapes, OVSyntaxMenuBarInit, inits + " - \\t"},
        {"number range and expression: the expression entries", Range | Regex, OVSyntaxMenuBarFind,
         inits + " - \\d - ?!"},
        {"fuzzy alone: its options", Fuzzy, OVSyntaxMenuBarFind, inits + " - 1002"},
        {"fuzzy with an expression: no fuzzy item", Fuzzy | Regex, OVSyntaxMenuBarFind, inits + " - \\d - ?!"},
        {"the find dialog's box: multiline, font and highlight", 0,
         OVSyntaxMenuDialogInit | OVSyntaxMenuMultilineOn, "1004* 1005 1006 1007 1008 - 1009* - 1000* 1010 1011"},
        {"in files: no highlight", 0, OVSyntaxMenuDialogInit | OVSyntaxMenuInFiles,
         "1004* 1005 1006 1007 1008 - 1009* - 1000 1010"},
        {"a plain find box: multiline only", 0, 0, "1000"},
        {"batch items with empty find texts: an empty submenu", 0, OVSyntaxMenuBarFind | OVSyntaxMenuBatchList,
         inits + " - []", {"", ""}},
        {"batch items: the non-empty ones", 0, OVSyntaxMenuBarFind | OVSyntaxMenuBatchList, inits + " - [1003 1003]",
         {"a", "", "b"}},
        {"no batch items: no submenu", 0, OVSyntaxMenuBarFind | OVSyntaxMenuBatchList, inits},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        COVSyntaxMenuState state;
        state.batchFinds = c.batch;
        const std::vector<COVSyntaxItem> menu = OVSyntaxMenu(c.flags, c.menuFlags, state, From(Fixture()));
        EXPECT_EQ(Shape(menu), c.shape);
        // Only the row with the texts "a", "", "b" gets in here. Its submenu has two items, and
        // "b" is the second of them but carries index 2, since the skipped empty text still counts
        // in the batch list.
        for (const COVSyntaxItem& item : menu)
            if (item.kind == COVSyntaxItem::EKind::Submenu && c.batch.size() == 3) {
                // An ASSERT, since the lines below index the second item.
                ASSERT_EQ(item.submenu.size(), 2u);
                EXPECT_EQ(item.submenu[1].title, "b");
                EXPECT_EQ(item.submenu[1].batchIndex, 2) << "the item's place in the batch list";
            }
    }
}

TEST(SyntaxMenu, TheRangeItemAndTheHelpEntries)
{
    const std::vector<COVSyntaxItem> range = OVSyntaxMenu(Range, OVSyntaxMenuNumberRange, {}, From(Fixture()));
    ASSERT_EQ(Shape(range), "1000 - 1013");
    EXPECT_EQ(range.back().title, "Range...") << "titled by the range menu's first entry";
    // A copy, so that the erase leaves the shared fixture as it is for the other tests.
    CMenus without = Fixture();
    without.erase("IDR_NUMBER_RANGE");
    // Without its template the range item stays and takes a built-in title, unlike the syntax
    // entries, which vanish together with theirs.
    EXPECT_EQ(OVSyntaxMenu(Range, OVSyntaxMenuNumberRange, {}, From(without)).back().title, "Enter Number Range...");

    // Help entries name their syntax's page and are on only while help can open.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        // Declared inside the loop, so each turn starts with an empty topic and the turn without
        // an opener can show that nothing was opened.
        std::string opened;
        OVSyntaxHelp::SetOpener(installed ? std::function<void(const std::string&)>(
                                                [&](const std::string& topic) { opened = topic; })
                                          : nullptr);
        // Returns the first help item by value, because the menu it is found in is a temporary
        // that ends with the loop. A menu without one gives a default item, whose topic then fails
        // the comparisons below.
        const auto help = [&](uint32_t menuFlags) {
            for (const COVSyntaxItem& item : OVSyntaxMenu(Regex, menuFlags, {}, From(Fixture())))
                if (item.kind == COVSyntaxItem::EKind::Help)
                    return item;
            return COVSyntaxItem();
        };
        EXPECT_EQ(help(0).helpTopic, OVRegexHelpTopic);
        EXPECT_EQ(help(OVSyntaxMenuReplaceBox).helpTopic, OVReplaceHelpTopic);
        EXPECT_EQ(help(0).enabled, installed);
        // OpenHelp reports whether help was opened, and that must agree with the entry's enabled
        // state: an entry that is on has to lead somewhere.
        EXPECT_EQ(OVSyntaxHelp::OpenHelp(help(0).helpTopic), installed);
        EXPECT_EQ(opened, installed ? std::string(OVRegexHelpTopic) : "");
    }
    // The opener refers to the loop's local string, which is gone by now, so it has to be cleared
    // before anything opens help again. The second half also needs it cleared to reach the help
    // site.
    OVSyntaxHelp::SetOpener(nullptr);

    // Without an opener of their own the entries go to the help site: on only while the build
    // has one, each opening its syntax's page in the user's language.
    std::vector<std::string> urls;
    OVHelpSetOpenerForTests([&](const std::string& url) { urls.push_back(url); });
    // The empty base plays a build without a help site.
    for (const char* base : {"", "https://help.example/manual/"}) {
        SCOPED_TRACE(base);
        OVHelpSetBaseForTests(std::string(base));
        const bool site = *base != 0;
        for (const uint32_t menuFlags : {0u, uint32_t(OVSyntaxMenuReplaceBox)}) {
            const std::vector<COVSyntaxItem> menu = OVSyntaxMenu(Regex, menuFlags, {}, From(Fixture()));
            const auto help = std::find_if(menu.begin(), menu.end(),
                                           [](const COVSyntaxItem& item) { return item.kind == COVSyntaxItem::EKind::Help; });
            ASSERT_NE(help, menu.end());
            EXPECT_EQ(help->enabled, site);
            EXPECT_EQ(OVSyntaxHelp::OpenHelp(help->helpTopic), site);
        }
    }
    // Four calls of OpenHelp, but two addresses: the turn with the empty base adds none. The find
    // page comes first because menu flags 0 are tried before the replace box.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://help.example/manual/en/howto/search/search_regexp_syntax.html",
                                              "https://help.example/manual/en/howto/search/replacement_expression_syntax.html"}));
    // Base and opener outlive the test unless they are set back, and this opener refers to the
    // local list of addresses.
    OVHelpSetBaseForTests(std::nullopt);
    OVHelpSetOpenerForTests(nullptr);
}

// The initial-text items for each policy with auto-save on and off: one checked, the last-used
// and fixed values only with auto-save, "Auto Save" checked by it.
TEST(SyntaxMenu, TheInitialTextChecksFollowThePolicyAndAutoSave)
{
    // Indexed by policy, which is not the menu's order: policy 0 checks 1007 and policy 3 checks
    // 1004.
    const char* const checked[] = {"1007", "1005", "1006", "1004", "1008"};
    for (int policy = 0; policy <= 4; ++policy)
        for (const bool autoSave : {true, false}) {
            SCOPED_TRACE(std::to_string(policy) + (autoSave ? " auto-save" : ""));
            COVSyntaxMenuState state;
            state.initPolicy = policy;
            state.initAutoSave = autoSave;
            std::string want;
            for (const char* tag : {"1004", "1005", "1006", "1007", "1008"}) {
                want += std::string(tag) + (std::string(tag) == checked[policy] ? "*" : "");
                // Being off does not take the check away. Policy 0 without auto-save gives "1004
                // 1005 1006 1007*! 1008! - 1009".
                if (!autoSave && (std::string(tag) == "1007" || std::string(tag) == "1008"))
                    want += "!";
                want += " ";
            }
            want += autoSave ? "- 1009*" : "- 1009";
            EXPECT_EQ(Shape(OVSyntaxMenu(0, OVSyntaxMenuBarFind, state, From(Fixture()))), want);
        }
}

TEST(SyntaxMenu, AnEntryInsertsTheTextBeforeItsTabAndMissingTemplatesAddNothing)
{
    // Title and description lose the blanks around them, but the insert text keeps its leading
    // ones, since blanks can be part of what is typed into the box.
    const COVSyntaxItem item = OVSyntaxItemOf("  \\d\tA digit  ", 7);
    EXPECT_EQ(item.insert, "  \\d") << "the text before the TAB, as it is";
    EXPECT_EQ(item.title, "\\d\tA digit");
    EXPECT_EQ(item.description, "A digit");
    EXPECT_EQ(item.code, 7);
    EXPECT_EQ(OVSyntaxItemOf("(?:", 1).insert, "(?:") << "no TAB: the whole text";

    CMenus missing = Fixture();
    missing.erase("IDR_REGEXP_FIND_POPUP");
    CMenus empty = Fixture();
    empty["IDR_REGEXP_FIND_POPUP"].clear();
    // One list lacks the menu and the other has it without entries; both must give the options
    // alone.
    for (const CMenus* menus : {&missing, &empty}) {
        EXPECT_EQ(Shape(OVSyntaxMenu(Regex, OVSyntaxMenuBarFind, {}, From(*menus))), BarInits)
            << "no separator for a syntax part that is not there";
        EXPECT_EQ(Shape(OVSyntaxMenu(Regex, 0, {}, From(*menus))), "1000");
    }
    EXPECT_EQ(Shape(OVDateFormatMenu(From(Fixture()))), "yyyy - dd");
    // Named rather than passed as a temporary, because From keeps a reference to it.
    const CMenus none;
    EXPECT_TRUE(OVDateFormatMenu(From(none)).empty());
}

// The source tree's English named menus as the process's dialog resources, in a scratch folder
// of this process; the folder and the resource path go however the test ends.
class CShippedMenus {
public:
    // The process id keeps test programs running side by side out of each other's folder. Two
    // objects in one process would share the folder, so only one may live at a time.
    CShippedMenus() : m_folder(fs::temp_directory_path() / ("ov-syntax-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder);
        std::ifstream in(fs::path(OV_SOURCE_DIR) / "resources/dialogs/en-US/_menus.json", std::ios::binary);
        std::stringstream menus;
        menus << in.rdbuf();
        // The menus file is wrapped as the "$menus" member of the language "en-US". The stream is
        // a temporary, closed at the end of this statement, so the file is fully written before
        // the resource path is pointed at it.
        std::ofstream(m_folder / "dialogs.json", std::ios::binary) << "{\"en-US\": {\"$menus\": " << menus.str() << "}}";
        OVDialogTemplate::SetDialogsPath((m_folder / "dialogs.json").string());
    }
    ~CShippedMenus()
    {
        // The resource path lets go of the file before the folder is removed, so it never names a
        // deleted file.
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        // With an error code remove_all reports a failed removal instead of throwing a filesystem
        // error, which would end the process from a destructor.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    const fs::path& Folder() const { return m_folder; }
    // A copy would remove the folder and reset the resource path a second time, while the other
    // object still needs them.
    CShippedMenus(const CShippedMenus&) = delete;
    CShippedMenus& operator=(const CShippedMenus&) = delete;

private:
    fs::path m_folder;
};

// The scratch resources go with their scope, folder and resource path both, so a test that
// stops early at a failed ASSERT (a return) leaves nothing behind.
TEST(SyntaxMenu, TheShippedMenusGoWithTheirScope)
{
    fs::path folder;
    uint64_t during = 0;
    // A failed ASSERT returns only from this lambda, so the checks after it run in either case,
    // and by then the object has been destroyed.
    [&] {
        const CShippedMenus shipped;
        // Copied, since the reference from Folder() ends with the object.
        folder = shipped.Folder();
        during = OVDialogTemplate::ResourceGeneration();
        ASSERT_TRUE(fs::exists(folder / "dialogs.json"));
        ASSERT_TRUE(OVDialogTemplate::MenuNamed("IDR_ESCSEQ_POPUP").has_value());
    }();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NE(OVDialogTemplate::ResourceGeneration(), during) << "the resource path went back";
}

// The shipped English templates parse through the resource reader, and every code with a
// behaviour appears: 99 in both syntax menus, 19, 21 and 3 to 10 in the replacement menu,
// argument codes below 6 and 24, 25.
TEST(SyntaxMenu, TheShippedTemplatesParseAndCarryEveryCodeWithBehaviour)
{
    // Has to live to the end of the loop, as each template is looked up through the resource path
    // it sets.
    const CShippedMenus shipped;
    std::map<std::string, std::set<int64_t>> codes;
    for (const char* name : {"IDR_REGEXP_FIND_POPUP", "IDR_REGEXP_REPLACE_POPUP", "IDR_ESCSEQ_POPUP", "IDR_ARG_POPUP",
                             "IDR_NUMBER_RANGE", "IDR_DATE_FORMAT_POPUP"}) {
        SCOPED_TRACE(name);
        const std::optional<std::vector<COVMenuEntry>> entries = OVSyntaxResourceTemplates()(name);
        ASSERT_TRUE(entries && !entries->empty());
        for (const COVMenuEntry& entry : *entries) {
            if (entry.kind == COVMenuEntry::Kind::Separator)
                continue;
            ASSERT_EQ(entry.kind, COVMenuEntry::Kind::Item) << entry.title;
            EXPECT_FALSE(OVSyntaxItemOf(entry.title, 0).insert.empty()) << entry.title;
            char* end = nullptr;
            const long long code = std::strtoll(entry.id.c_str(), &end, 10);
            // The whole id must be a number: "12x" stops at the x and fails. An empty id would
            // also leave end at the closing zero, hence the separate check.
            ASSERT_TRUE(end && *end == 0 && !entry.id.empty()) << entry.title << " has no number code";
            codes[name].insert(code);
        }
    }
    EXPECT_TRUE(codes["IDR_REGEXP_FIND_POPUP"].count(99));
    EXPECT_TRUE(codes["IDR_REGEXP_REPLACE_POPUP"].count(99));
    for (int64_t code : {19, 21, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_TRUE(codes["IDR_REGEXP_REPLACE_POPUP"].count(code)) << code;
    for (int64_t code : {24, 25})
        EXPECT_TRUE(codes["IDR_ARG_POPUP"].count(code)) << code;
    // The set is ordered, so its first element is the smallest argument code.
    EXPECT_LT(*codes["IDR_ARG_POPUP"].begin(), 6);
}

// The range a date code replaces: past the end it becomes the end; a location or an end
// inside a surrogate pair moves to the pair's start; the caret goes after the code.
TEST(SyntaxMenu, ADateCodeReplacesAWholeRange)
{
    struct CCase {
        const char* name;
        std::u16string text;
        // Location, then length, counted in UTF-16 units like the caret.
        COVTextRange range;
        const char16_t* code;
        std::u16string result;
        int64_t caret;
    };
    // A range that reaches past the end is not shortened but becomes an empty one at the end: {1,
    // 9} on "dd" gives "ddx", not "dx", with the caret at 2 + 1 = 3. In the pair rows the emoji
    // takes units 1 and 2, so location 2 moves back to 1 and the code lands before it, and the end
    // 2 of {0, 2} moves back to 1, so only the "a" is replaced.
    const CCase cases[] = {
        {"appending after yyyy", u"yyyy", {4, 0}, u"-MM", u"yyyy-MM", 7},
        {"replacing the selection", u"yy/MM", {0, 2}, u"yyyy", u"yyyy/MM", 4},
        {"a stored range past the end", u"dd", {5, 3}, u"/M", u"dd/M", 4},
        {"a length past the end", u"dd", {1, 9}, u"x", u"ddx", 3},
        {"a location inside a pair", u"a\U0001F600b", {2, 0}, u"d", u"ad\U0001F600b", 2},
        {"an end inside a pair", u"a\U0001F600b", {0, 2}, u"d", u"d\U0001F600b", 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no row expects, so a caret that was not written shows up as a failure.
        int64_t caret = -1;
        EXPECT_EQ(OVReplaceTextRange(c.text, c.range, c.code, &caret), c.result);
        EXPECT_EQ(caret, c.caret);
    }
}

}  // namespace
