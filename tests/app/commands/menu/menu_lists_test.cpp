// The menu lists: recent files with "MorePopupCount" and "StripCurPath", recent folders, file
// names that are not UTF-8, clipboard titles cut at character boundaries (reading only the
// head of a long text), the undo and redo steps, and the eleven lists bound to their sources.

#include "app/commands/menu/menu_lists.h"

#include "app/shell/options.h"
#include "tests/app/commands/menu/menu_test_support.h"

#include "app/shell/strings.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace ov::menutest;

// Checks the items that the menu lists make from their data: titles, tags, tool tips and the
// object that an action later uses. The fixture saves two options before each of its tests and
// puts them back afterwards, since the lists read them at the time they are built. Title tests
// that need no options call the title functions directly. The last test binds lists to small
// sources through a command registry, fills menus from it and then looks items up again by tag,
// which works only after the lists have been built.
class MenuLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_more = OVOptionInt("MorePopupCount");
        m_strip = OVOptionInt("StripCurPath");
    }
    // The options outlive a single test, so a value left behind would change the lists that later
    // tests build.
    void TearDown() override
    {
        OVSetOptionInt("MorePopupCount", m_more);
        OVSetOptionInt("StripCurPath", m_strip);
    }
    int64_t m_more = 0, m_strip = 0;
};

// File n is named after its index, so a test can work out the expected title, object and tag from
// the position alone.
std::vector<std::string> Paths(int n)
{
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i)
        paths.push_back("/data/f" + std::to_string(i) + ".txt");
    return paths;
}

TEST_F(MenuLists, MorePopupCountDecidesHowManyFilesStandAtTheTop)
{
    struct CMoreCase {
        const char* name;
        int64_t more;
        int files;
        size_t top;     // files at the top level
        size_t inMore;  // files in the More submenu (0: no More item)
    };
    // The count is held between 1 and 64, and the rest go into the More submenu. With 100 asked
    // for and 70 files, 64 stand at the top and 6 under More; with -4 and two files there is one
    // in each place.
    const CMoreCase cases[] = {
        {"three_of_five", 3, 5, 3, 2}, {"exactly_three", 3, 3, 3, 0}, {"zero_shows_one", 0, 5, 1, 4},
        {"below_zero_shows_one", -4, 2, 1, 1}, {"a_hundred_keeps_sixty_four", 100, 70, 64, 6},
    };
    OVSetOptionInt("StripCurPath", 0);
    for (const CMoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVSetOptionInt("MorePopupCount", c.more);
        // No tag base is given here, so the tags start at 0. With an empty current folder there is
        // nothing to strip either.
        const std::vector<COVMenuItem> items = OVRecentFileItems(Paths(c.files), "openRecentURL:", "");
        // The More item itself takes one place after the files at the top.
        ASSERT_EQ(items.size(), c.top + (c.inMore ? 1 : 0));
        for (size_t i = 0; i < c.top; ++i) {
            EXPECT_EQ(items[i].title, "/data/f" + std::to_string(i) + ".txt");
            EXPECT_EQ(items[i].tag, int64_t(i));
            EXPECT_EQ(std::get<std::string>(items[i].object), "/data/f" + std::to_string(i) + ".txt");
        }
        if (!c.inMore)
            continue;
        const COVMenuItem& more = items.back();
        ASSERT_TRUE(more.submenu);
        EXPECT_TRUE(more.action.empty());
        EXPECT_EQ(more.title, "More");
        ASSERT_EQ(more.submenu->items.size(), c.inMore);
        // Tags run on through the submenu without starting again: of five files with three at the
        // top, the last one under More has tag 4.
        EXPECT_EQ(more.submenu->items.back().tag, int64_t(c.files - 1));
    }
}

TEST_F(MenuLists, FilesOfTheCurrentFolderShowTheirNameWithThePathAsToolTip)
{
    OVSetOptionInt("MorePopupCount", 8);
    OVSetOptionInt("StripCurPath", 1);
    // 100 is the tag base, so the third file, at index 2, gets tag 102.
    const std::vector<COVMenuItem> items = OVRecentFileItems({"/a/x.txt", "/b/y.txt", "/a/sub/z.txt"}, "openRecentURL:", "/a", 100);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "x.txt");
    EXPECT_EQ(items[0].toolTip, "/a/x.txt");
    EXPECT_EQ(items[1].title, "/b/y.txt");
    EXPECT_TRUE(items[1].toolTip.empty());
    EXPECT_EQ(items[2].title, "/a/sub/z.txt") << "only files directly in the folder";
    EXPECT_EQ(items[2].tag, 102);
    OVSetOptionInt("StripCurPath", 0);
    // The same folder with the option off: the full path stays in the title.
    EXPECT_EQ(OVRecentFileItems({"/a/x.txt"}, "openRecentURL:", "/a").front().title, "/a/x.txt");
}

TEST_F(MenuLists, PathsShowAsUtf8WithTheHomeFolderAsTildeAndKeepTheirBytes)
{
    const std::string home = g_get_home_dir();
    // A home of just "/" would make the checks below meaningless, since every absolute path would
    // then lie inside it.
    ASSERT_GT(home.size(), 1u);
    // Latin-1 bytes in a name: not UTF-8, legal on this system.
    const std::string raw = home + "/caf\xE9.txt";
    OVSetOptionInt("StripCurPath", 0);
    const std::vector<COVMenuItem> items = OVRecentFileItems({raw}, "openRecentURL:", "");
    ASSERT_EQ(items.size(), 1u);
    // The title is for display and must be valid UTF-8 even though the byte E9 in the name is not;
    // the object below keeps that byte, or the file could not be opened.
    EXPECT_TRUE(g_utf8_validate(items[0].title.c_str(), -1, nullptr)) << items[0].title;
    EXPECT_TRUE(items[0].title.starts_with("~/caf")) << items[0].title;
    EXPECT_EQ(std::get<std::string>(items[0].object), raw) << "opening uses the original bytes";
    EXPECT_TRUE(g_utf8_validate(OVDisplayFileName(raw).c_str(), -1, nullptr));
    EXPECT_EQ(OVDisplayPath(home + "x/y"), home + "x/y") << "a folder that only begins like home";
    EXPECT_EQ(OVDisplayPath(home), "~");
}

TEST(MenuListTitles, ClipboardTitlesAreOneLineAndCutAtACharacterBoundary)
{
    // With 63 units in front, the next character takes the last of the 64 places, so anything
    // longer than one unit straddles the cut.
    const std::u16string sixtyThree(63, u'a');
    struct CClipCase {
        const char* name;
        std::u16string text;
        std::string title;
    };
    // The limit is 64 UTF-16 units and the ellipsis comes on top of it. 63 letters and a surrogate
    // pair make 65, so the whole pair is dropped; 62 and a pair make exactly 64 and the pair
    // stays. An "e" whose accent falls behind the cut goes too, as it would otherwise change into
    // another letter. Each break character turns into one space, so "\r\n" gives two.
    const CClipCase cases[] = {
        {"three_lines", u"one\ntwo\r\nthree\tend", "one two  three end"},
        {"a_hundred_characters", std::u16string(100, u'x'), std::string(64, 'x') + "\u2026"},
        {"exactly_sixty_four", std::u16string(64, u'y'), std::string(64, 'y')},
        {"a_pair_across_the_cut", sixtyThree + u"\U0001F600" + u"tail", std::string(63, 'a') + "\u2026"},
        {"a_pair_ending_at_the_cut", std::u16string(62, u'a') + u"\U0001F600" + u"tail", std::string(62, 'a') + "\U0001F600\u2026"},
        {"a_combining_mark_after_the_cut", sixtyThree + u"e\u0301" + u"tail", std::string(63, 'a') + "\u2026"},
        {"other_line_breaks", u"a\u2028b\u0085c", "a b c"},
    };
    for (const CClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OVClipboardTitle(c.text), c.title);
    }
}

TEST(MenuListTitles, AHugeClipboardTextCostsOnlyItsHead)
{
    // A gigabyte of text of which only the first page can be read: a title that looked past
    // its head (splitting or copying the whole text) would fault.
    const size_t bytes = size_t(1) << 30;
    // This reserves addresses only: no page can be read yet, and no memory is set aside for the
    // gigabyte.
    void* region = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // Opens the first page alone; a read one unit past it ends the test program with a fault.
    ASSERT_EQ(::mprotect(region, page, PROT_READ | PROT_WRITE), 0);
    auto* units = static_cast<char16_t*>(region);
    // Fills just the readable page, with a line break as every tenth unit, so the head of the text
    // also has breaks to replace.
    for (size_t i = 0; i < page / sizeof(char16_t); ++i)
        units[i] = i % 10 == 9 ? u'\n' : u'w';
    // The view claims the whole region, so its length is no hint that most of it cannot be read.
    const std::string title = OVClipboardTitle(std::u16string_view(units, bytes / sizeof(char16_t)));
    ::munmap(region, bytes);
    // 64 one-byte characters and the ellipsis, which takes three bytes in UTF-8.
    EXPECT_EQ(title.size(), 64 + 3u);
    EXPECT_EQ(title.substr(0, 10), "wwwwwwwww ");
}

TEST(MenuListTitles, UndoStepsAreTitledByTheirKind)
{
    struct CStepCase {
        uint32_t code;
        const char* text;
        uint32_t string;  // the string-table entry of the title
        bool notModified;
    };
    // Several codes share a title: 2, 5 and 17 (0x10 with 1) all give entry 631. Steps marked not
    // modified keep the title of their kind and get "# " in front.
    const CStepCase cases[] = {{0, "abc", 630, false}, {3, "", 630, true}, {2, "x", 631, false}, {5, "", 631, false},
                               {8, "", 632, false},    {14, "", 633, false}, {9, "", 633, true}, {11, "", 634, false},
                               {256, "", 629, false}, {512, "", 635, false}, {0x10 | 1, "", 631, false}};
    // Both the function and the expected titles read the string table, so it has to be loaded
    // first. The assertion after it stops the test if the table was not found, as two empty
    // strings would compare equal.
    OVLoadStringTable();
    ASSERT_EQ(OVResourceString(630), "Typing") << "the string table beside the tests";
    for (const CStepCase& c : cases) {
        SCOPED_TRACE(c.code);
        CUndoInfo info {Utf8ToU16(c.text), c.code | (c.notModified ? UndoInfoNotModified : 0u), false};
        // Code 0 with "abc" gives "Typing: abc"; code 3 without text but not modified gives "#
        // Typing".
        std::string expected = (c.notModified ? "# " : "") + OVResourceString(c.string);
        if (*c.text)
            expected += std::string(": ") + c.text;
        EXPECT_EQ(OVUndoStepTitle(info), expected);
    }
    EXPECT_EQ(OVUndoStepTitle({u"", 7, false}), "") << "an unknown kind has no title";
}

TEST_F(MenuLists, TheListsAreBoundToTheirSources)
{
    OVSetOptionInt("MorePopupCount", 8);
    OVSetOptionInt("StripCurPath", 1);
    COVMenuListSources sources;
    sources.configurationNames = [] { return std::vector<std::string> {"Text", "CSV"}; };
    sources.recentDocuments = [] { return std::vector<std::string> {"/a/one.txt", "/a/two.txt", "/b/three.txt"}; };
    sources.recentlyClosed = [] { return std::vector<std::string> {"/a/gone.txt"}; };
    sources.currentFolder = [] { return std::string("/a"); };
    sources.recentFonts = [] { return std::vector<std::string> {"DejaVu Sans Mono 12"}; };
    sources.clipboardHistory = [] { return std::vector<std::u16string> {u"first\nline"}; };
    int asked = 0;
    // Hands back twelve steps although it is asked for at most eight, so the list has to do the
    // cutting itself. For redo it returns none.
    sources.undoSteps = [&asked](bool redo, int64_t maximum) {
        ++asked;
        EXPECT_EQ(maximum, 8);
        std::vector<CUndoInfo> steps;
        for (int i = 0; i < (redo ? 0 : 12); ++i)
            steps.push_back({u"step", 3, false});
        return steps;
    };
    CCommandRegistry registry;
    OVBindMenuLists(registry, sources);
    // Builds a list into a new menu and joins its titles with "|". A disabled item is put in
    // brackets, which tells the placeholder of an empty list from a real entry. AddMenuList
    // answers true for an empty list as well.
    auto titles = [&](const char* id) {
        COVMenu menu;
        EXPECT_TRUE(registry.AddMenuList(menu, id, "(empty)"));
        std::string out;
        for (const COVMenuItem& item : menu.items)
            out += (out.empty() ? "" : "|") + (item.enabled ? item.title : "[" + item.title + "]");
        return out;
    };
    EXPECT_EQ(titles("ID_SELECT_CONFIG"), "Text|CSV");
    EXPECT_EQ(titles("ID_FILE_NEW_CONFIG"), "Text|CSV");
    EXPECT_EQ(titles("ID_FILE_MRU_FILE1"), "one.txt|two.txt|/b/three.txt");
    EXPECT_EQ(titles("ID_FILE_MRU_FOLDER1"), "/a|/b") << "one folder item for two files";
    EXPECT_EQ(titles("ID_RECENT_CLOSED_FILE1"), "gone.txt");
    EXPECT_EQ(titles("ID_MRU_FONT1"), "DejaVu Sans Mono 12");
    // No source was set for this list or the next one; an unset source must count as an empty
    // list.
    EXPECT_EQ(titles("ID_FILE_MRU_INSERT1"), "[(empty)]");
    EXPECT_EQ(titles("ID_FAVORITE_FILE1"), "[(empty)]");
    EXPECT_EQ(titles("ID_PASTE_RECENT"), "first line");
    EXPECT_EQ(titles("ID_REDO_RECENT"), "[(empty)]") << "nothing to redo";
    const std::string undo = titles("ID_UNDO_RECENT");
    // Seven bars between the titles mean eight titles.
    EXPECT_EQ(std::count(undo.begin(), undo.end(), '|'), 7) << "twelve steps show eight: " << undo;
    // One call for redo and one for undo: each list asks its source once per build.
    EXPECT_EQ(asked, 2);
    // The items the lists made last answer their tags (the two recent lists apart).
    const std::optional<COVMenuItem> second = OVMenuListItemAt("ID_FILE_MRU_FILE1", OVRecentFilesTagBase + 1);
    // This lookup relies on the list having been built above; the base plus 1 is the second file.
    ASSERT_TRUE(second);
    EXPECT_EQ(std::get<std::string>(second->object), "/a/two.txt");
    const std::optional<COVMenuItem> closed = OVMenuListItemAt("ID_RECENT_CLOSED_FILE1", OVRecentlyClosedTagBase);
    ASSERT_TRUE(closed);
    EXPECT_EQ(std::get<std::string>(closed->object), "/a/gone.txt");
    // No item of the list has tag 99, so the answer is empty and not some nearby item.
    EXPECT_FALSE(OVMenuListItemAt("ID_FILE_MRU_FILE1", 99));
    // The menus made inside the helper are gone, so the list is built once more to look at its
    // items. This comes after the count of calls was checked, since it asks the source again.
    COVMenu undoMenu;
    registry.AddMenuList(undoMenu, "ID_UNDO_RECENT", "");
    EXPECT_EQ(undoMenu.items.front().tag, 1) << "steps count from 1";
    EXPECT_EQ(undoMenu.items.front().action, "undoSteps:");
}

}  // namespace
