// The main menu from the menu template: small shell menus and templates whose results are
// worked out by hand from the build's steps (claims, copies, lists, the separated-values
// modes, the encodings, merging beside old neighbours, tidying, empty menus), the limits on
// what a template may nest, and the English template with the base menu.

#include "app/commands/menu/windows_main_menu.h"

#include "app/commands/base_menu.h"
#include "app/commands/command_numbers.h"
#include "app/commands/command_table.h"
#include "app/commands/menu/menu_lists.h"
#include "app/documents/encodings.h"
#include "tests/app/commands/menu/menu_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace {

using namespace ov::menutest;

// Runs the main menu build on pairs of a shell menu and a template and compares the finished bar
// as text. A case makes its shell menu anew, the build places shell items, registry items and
// lists where the template names their commands, and what is left of the shell is merged beside
// its old neighbours. The commands that were not found and the items that were merged are read
// through two functions that answer for the last build, so they must be read before the next one.
// Further tests cover the registry, the encoding list, an unused template, the reading limits and
// the full English template.
struct CBuildCase {
    const char* name;
    std::function<COVMenu()> shell;
    std::vector<COVMenuEntry> entries;
    const char* shape;  // the top-level menus, without the application item
    std::vector<std::string> missing;
    std::vector<std::string> merged;
};

// The shape of the menu without its first (application) item.
std::string Bar(const COVMenu& menu)
{
    // The item is erased from a copy, so the caller can still look through the whole menu.
    COVMenu rest = menu;
    EXPECT_FALSE(rest.items.empty());
    // EXPECT_FALSE reports an empty menu but does not stop, and front() and erase() on an empty
    // list would be undefined.
    if (!rest.items.empty()) {
        EXPECT_EQ(rest.items.front().identifier, "Orvane") << "the application item stays first";
        rest.items.erase(rest.items.begin());
    }
    return Shape(rest);
}

TEST(WindowsMainMenu, BuildsTheTemplateOverTheShellMenu)
{
    // In each case the two last fields are the commands nobody could supply and the titles of
    // shell items merged back. About shows that the two are independent: the template names its
    // command, it is not missing, and yet it counts as merged. A command that is missing leaves no
    // gap: separators that end up doubled or at an edge go with it, and a menu left with nothing
    // is dropped.
    const CBuildCase cases[] = {
        {"a_command_twice_the_second_a_copy_without_key",
         [] { return Shell({Sub("Edit", "Edit", {Item("Copy", "ID_EDIT_COPY", "copy:", 0, "@c")})}); },
         {TS("&Edit", {T("&Copy\tCtrl+C", "ID_EDIT_COPY"), TSep(), T("Copy &Again", "ID_EDIT_COPY"), T("&Undo", "ID_EDIT_UNDO")})},
         "Edit{Copy(@c) - Copy Again}",
         {"ID_EDIT_UNDO"},
         {}},
        {"a_submenu_of_nothing_adds_nothing",
         [] { return Shell({Sub("Edit", "Edit", {Item("Copy", "ID_EDIT_COPY")})}); },
         {TS("&Edit", {T("&Copy", "ID_EDIT_COPY"), TSep(), TS("&Gone", {TSep(), T("&A", "ID_NONE_A"), TSep(), T("&B", "ID_NONE_B")}), TSep()})},
         "Edit{Copy}",
         {"ID_NONE_A", "ID_NONE_B"},
         {}},
        {"a_whole_submenu_is_claimed_once",
         [] {
             // The identifier "MENU:ID_FILE_NEW_CONFIG" lets the shell's whole submenu stand for
             // the list that the template names in New Document. Once it is placed, the second
             // submenu with that command gets nothing and disappears, without its command counting
             // as missing. ID_FILE_NEW sits inside the placed submenu, so New Here is a copy and
             // Text stays where it is.
             return Shell({Sub("File", "File",
                               {Sub("New", "MENU:ID_FILE_NEW_CONFIG", {Item("Text", "ID_FILE_NEW", "newDocument:")}),
                                Item("Open", "ID_FILE_OPEN")})});
         },
         {TS("&File", {TS("&New Document", {T("x", "ID_FILE_NEW_CONFIG")}), T("&Open...", "ID_FILE_OPEN"),
                       TS("New &Again", {T("x", "ID_FILE_NEW_CONFIG")}), T("New &Here", "ID_FILE_NEW")})},
         // The claimed submenu keeps its items: a later command naming one gets a copy.
         "File{New Document{Text} Open\u2026 New Here}",
         {},
         {}},
        {"a_menu_without_characteristic_command_gets_no_merge",
         [] { return Shell({Sub("Tools", "Tools", {Item("Copy", "ID_EDIT_COPY")}), Sub("Edit", "Edit", {Item("Mac Only", "", "macOnly:")})}); },
         {TS("&Misc", {T("&Copy", "ID_EDIT_COPY")})},
         "Misc{Copy}",
         {},
         {}},
        {"an_item_merges_after_its_old_neighbour_behind_its_separator",
         [] {
             // Special is not in the template. Its nearest earlier neighbour that was placed is
             // Redo, so it goes right after Redo and takes along the separator that stood between
             // them. Cut follows directly, since the separator after Special is not brought.
             return Shell({Sub("Edit", "Edit",
                               {Item("Undo", "ID_EDIT_UNDO"), Item("Redo", "ID_EDIT_REDO"), Sep(), Item("Special", "", "special:"),
                                Sep(), Item("Cut", "ID_EDIT_CUT")})});
         },
         {TS("&Edit", {T("&Undo", "ID_EDIT_UNDO"), T("&Redo", "ID_EDIT_REDO"), T("Cu&t", "ID_EDIT_CUT")})},
         "Edit{Undo Redo - Special Cut}",
         {},
         {"Special"}},
        {"an_item_without_previous_neighbour_goes_before_the_next_with_its_separator",
         [] { return Shell({Sub("Edit", "Edit", {Item("Special", "", "special:"), Sep(), Item("Undo", "ID_EDIT_UNDO")})}); },
         {TS("&Edit", {T("&Undo", "ID_EDIT_UNDO"), T("&Paste", "ID_EDIT_PASTE")})},
         "Edit{Special - Undo}",
         {"ID_EDIT_PASTE"},
         {"Special"}},
        {"an_item_with_no_neighbour_placed_ends_the_menu_after_a_separator",
         [] { return Shell({Sub("Edit", "Edit", {Item("Special", "", "special:")}), Sub("Help", "Help", {Item("About", "ID_APP_ABOUT", "showAbout:")})}); },
         {TS("&Edit", {T("&Undo", "ID_EDIT_UNDO")}), TS("&Help", {T("&About", "ID_APP_ABOUT"), T("&Topics", "ID_HELP_FINDER")})},
         "Edit{Special} Help{About}",
         {"ID_EDIT_UNDO", "ID_HELP_FINDER"},
         {"Special", "About"}},
        {"a_menu_of_separators_and_nothing_is_removed",
         [] { return Shell({Sub("Edit", "Edit", {Item("Copy", "ID_EDIT_COPY")})}); },
         {TS("&Empty", {TSep(), TSep()}), TS("&Edit", {TSep(), T("&Copy", "ID_EDIT_COPY"), TSep(), TSep()}), TS("&None", {T("&X", "ID_NONE_X")})},
         "Edit{Copy}",
         {"ID_NONE_X"},
         {}},
        {"titles_lose_accelerators_and_access_keys_and_end_in_one_ellipsis",
         [] { return Shell({Sub("File", "File", {Item("Save As", "ID_FILE_SAVE_AS", "saveDocumentAs:", 0, "$@s")})}); },
         {TS("&File", {T("Save &As...\tCtrl+Shift+S", "ID_FILE_SAVE_AS"), TS("R&&D", {T("x", "ID_FILE_SAVE_AS")})})},
         "File{Save As\u2026($@s) R&D{x}}",
         {},
         {}},
        {"the_help_link_submenu_is_left_out",
         [] { return Shell({Sub("Help", "Help", {Item("Home", "ID_HELP_INTERNET", "showHomePage:")})}); },
         {TS("&Help", {TS("&Web", {T("&Home", "ID_HELP_INTERNET")}), T("&Home Page", "ID_HELP_INTERNET")})},
         "Help{Home Page}",
         {},
         {}},
        {"the_mode_items_follow_their_starting_order",
         [] {
             // Has the same action as the visible mode items but is hidden; it must not turn up in
             // the built menu.
             COVMenuItem hidden = Item("Hidden", "", "setCsvMode:", 3);
             hidden.hidden = true;
             // TSV with tag 2 stands before CSV with tag 1, and the result keeps that order, so
             // the modes are not sorted by tag. Normal shares their action but is named by a
             // command of its own, and is placed once, not again among the modes.
             return Shell({Sub("CSV", "CSV",
                               {Item("Normal", "ID_MODE_NORMAL", "setCsvMode:", 0), Item("TSV", "", "setCsvMode:", 2),
                                Item("CSV", "", "setCsvMode:", 1), hidden, Item("Cells", "ID_CSV_CELL_MODE", "toggleCellMode:")})});
         },
         {TS("CS&V", {T("&Normal", "ID_MODE_NORMAL"), T("modes", "ID_SV_MODE"), TSep(), T("&Cells", "ID_CSV_CELL_MODE")})},
         "CSV{Normal TSV CSV - Cells}",
         {},
         {}},
    };
    for (const CBuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry is empty, so a command can be met only by an item of the case's shell menu.
        CCommandRegistry registry;
        // Both pointers start out set: a null afterwards shows that the build wrote to them, not
        // that they were never touched.
        std::shared_ptr<COVMenu> window = std::make_shared<COVMenu>(), help = std::make_shared<COVMenu>();
        const COVMenu menu = OVWindowsMainMenu(c.shell(), {c.entries, {}}, registry, &window, &help);
        EXPECT_EQ(Bar(menu), c.shape);
        // Order matters in this comparison and the next: both lists are expected in the order in
        // which the build meets the commands and items.
        EXPECT_EQ(OVMainMenuMissingCommands(), c.missing);
        EXPECT_EQ(OVMainMenuMacItems(), c.merged);
        EXPECT_FALSE(window) << "no template menu is identified Window";
        // Stays null when the finished bar has no Help menu, and the out-parameter must then be
        // null as well.
        const COVMenu* shownHelp = nullptr;
        for (const COVMenuItem& top : menu.items)
            if (top.identifier == "Help")
                shownHelp = top.submenu.get();
        EXPECT_EQ(help.get(), shownHelp) << "the Help out-parameter is the menu in the bar, or null";
    }
}

TEST(WindowsMainMenu, RegistryItemsTakeTheShellItemOfTheirActionAndListsStandForTheirCommand)
{
    CCommandRegistry registry;
    registry.SetCommandAction("ID_SORT_Z", "sortLines:", 2);
    registry.SetCommandAction("ID_SORT_NEW", "sortLines:", 9);
    // The same action and tag as ID_SORT_Z, so both commands lead to one shell item. The first
    // takes the item itself and the second gets a copy.
    registry.SetCommandAction("ID_AGAIN", "sortLines:", 2);
    // A list with a single item; the template names its command like any other, and the list's
    // items take its place.
    registry.SetMenuList("ID_RECENT", [] {
        COVMenuItem one;
        one.title = "one.txt";
        one.action = "openRecentURL:";
        return std::vector<COVMenuItem> {one};
    });
    // Neither item has an identifier, so the build can find them only by their action and tag.
    COVMenu shell = Shell({Sub("Sort", "Sort", {Item("Sort A to Z", "", "sortLines:", 1), Item("Sort Z to A", "", "sortLines:", 2)})});
    const COVMenu menu = OVWindowsMainMenu(
        shell,
        {{TS("S&ort", {T("&Up", "ID_SORT_TEXT_A"), T("&Down", "ID_SORT_Z"), T("&New", "ID_SORT_NEW"), T("&Again", "ID_AGAIN"),
                       TSep(), T("Recent", "ID_RECENT")})},
         {}},
        registry, nullptr, nullptr);
    // "sortLines:" is the action of ID_SORT_TEXT_A: the first shell item with it answers that
    // command; the registry's items of the others find their shell item by action and tag.
    EXPECT_EQ(Bar(menu), "Sort{Up Down New Again - one.txt}");
    // Index 0 is the application item. In Sort, four commands take 0 to 3, the separator 4, and
    // the list's item 5.
    const COVMenu& sort = *menu.items[1].submenu;
    EXPECT_EQ(sort.items[1].identifier, "ID_SORT_Z");
    EXPECT_EQ(sort.items[2].tag, 9) << "made from the registry";
    EXPECT_EQ(sort.items[3].identifier, "ID_AGAIN") << "a copy of the placed shell item";
    EXPECT_EQ(sort.items[5].identifier, "OVList:ID_RECENT");
    // The menu that holds the list's items is marked, as their number can change after the build.
    EXPECT_TRUE(sort.refreshesLists);
    EXPECT_TRUE(OVMainMenuMissingCommands().empty());
}

TEST(WindowsMainMenu, TheReloadListReplacesTheShellsEncodingItems)
{
    CCommandRegistry registry;
    // The tag 65537 is also that of the shell's UTF-16 item, which therefore answers this command.
    registry.SetCommandAction("ID_FILE_RELOAD_UNICODE", "reopenWithEncoding:", 65537);
    COVMenu shell = Shell({Sub("File", "File",
                               {Sub("Reload", "", {Item("Auto", "", "reopenWithEncoding:", 2031081), Item("UTF-8", "", "reopenWithEncoding:", 65001),
                                                   Item("UTF-16", "", "reopenWithEncoding:", 65537), Item("Western", "", "reopenWithEncoding:", 1252),
                                                   Item("Japanese", "", "reopenWithEncoding:", 932)}),
                                Item("Open", "ID_FILE_OPEN")})});
    const COVMenu menu = OVWindowsMainMenu(
        shell, {{TS("&File", {T("&Open", "ID_FILE_OPEN"), TS("&Reload", {T("UTF-&16", "ID_FILE_RELOAD_UNICODE"), T("&Other", "ID_FILE_RELOAD_DEFINED")})})}, {}},
        registry, nullptr, nullptr);
    // The expected titles come from the same function that makes the list, so the test holds
    // whatever encodings the list contains. It checks where the list stands and which shell items
    // it replaces.
    std::string list;
    for (const COVMenuItem& item : OVEncodingItems("reopenWithEncoding:"))
        list += " " + item.title;
    // With an empty list the comparison below would pass without showing that a list was put in at
    // all.
    ASSERT_FALSE(list.empty());
    // The shell's Auto and UTF-8 are merged back beside UTF-16, their old neighbour; the
    // Western and Japanese items gave way to the list.
    EXPECT_EQ(Bar(menu), "File{Open Reload{Auto UTF-8 UTF-16" + list + "}}");
    EXPECT_EQ(OVMainMenuMacItems(), (std::vector<std::string> {"Auto", "UTF-8"}));
    // The build tells encoding items from others by their code page, so the tag of each item in
    // the list has to be recognised as one.
    for (const COVMenuItem& item : OVEncodingItems("reopenWithEncoding:"))
        EXPECT_TRUE(OVIsEncodingItemCodePage(uint32_t(item.tag))) << item.title;
}

TEST(WindowsMainMenu, NoTemplateOrAnEmptyShellLeavesTheShellAsItIs)
{
    CCommandRegistry registry;
    const COVMenu shell = Shell({Sub("Edit", "Edit", {Item("Copy", "ID_EDIT_COPY")})});
    // Holds a menu beforehand, so the test can see whether the build replaces or clears it.
    auto window = std::make_shared<COVMenu>();
    // A second owner keeps the first menu alive, so its address cannot be reused by a new one and
    // the comparison of pointers means something.
    const auto before = window;
    EXPECT_EQ(Shape(OVWindowsMainMenu(shell, {}, registry, &window, nullptr)), Shape(shell));
    EXPECT_EQ(window, before) << "the out-parameters are left as they were";
    // The registry was empty at the start of the test: the reload list is registered even when
    // there is no template to build from.
    EXPECT_TRUE(registry.IsMenuList("ID_FILE_RELOAD_DEFINED"));
    // The opposite case: there is a template, but without a shell menu not even the template's
    // Edit menu is made.
    EXPECT_TRUE(OVWindowsMainMenu(COVMenu {}, {{TS("&Edit", {T("&Copy", "ID_EDIT_COPY")})}, {}}, registry, nullptr, nullptr).items.empty());
}

TEST(WindowsMainMenu, TidyingRemovesLeadingTrailingAndDoubledSeparatorsEverywhere)
{
    CCommandRegistry registry;
    COVMenu shell = Shell({Sub("Edit", "Edit", {Item("A", "ID_A"), Item("B", "ID_B"), Item("C", "ID_C")})});
    // ID_NONE has no item, so the separators on both sides of it meet and become one. Inside Sub
    // the same rule turns the doubled separator between B and C into one and drops those at its
    // ends. The separator after Sub is the last entry of Edit and goes too.
    const COVMenu menu = OVWindowsMainMenu(
        shell, {{TS("&Edit", {TSep(), T("A", "ID_A"), TSep(), T("x", "ID_NONE"), TSep(), TS("Sub", {TSep(), T("B", "ID_B"), TSep(), TSep(), T("C", "ID_C"), TSep()}), TSep()})}, {}},
        registry, nullptr, nullptr);
    EXPECT_EQ(Bar(menu), "Edit{A - Sub{B - C}}");
}

// A template nested without end or of very many entries, read from a resource file the user
// can edit: reading stops at 16 levels and 10,000 entries, and what lies beyond counts as
// missing commands.
TEST(WindowsMainMenu, TemplatesBeyondTheReadingLimitsCountAsMissing)
{
    // Lives until the end of the test, as the dialogs file is in it; its destructor then removes
    // both.
    CTempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const fs::path file = folder.Path() / "dialogs.json";
    struct CLimitCase {
        const char* name;
        std::string menu;
        size_t missing;  // how many commands are missing
        std::string firstMissing;
    };
    // Leaves three arrays open: the list of menus, the Edit entry and the entries of Edit.
    std::string deep = R"([["&Edit", [["&Copy", "ID_EDIT_COPY"])";
    const int levels = 200000;  // would spend the stack if anything recursed per level
    // Each level adds an Item and opens two arrays, the Deeper entry and its list, which the loop
    // after it closes again in pairs.
    for (int i = 0; i < levels; ++i)
        deep += R"(, ["Deeper", [["Item", "ID_DEEP"])";
    for (int i = 0; i < levels; ++i)
        deep += "]]";
    // Closes the three arrays left open at the start, after those of all levels.
    deep += "]]]";
    std::string wide = R"([["&Edit", [["&Copy", "ID_EDIT_COPY"])";
    // Here each command has a number of its own, so the first missing one shows that the order of
    // the template is kept.
    for (int i = 0; i < 20000; ++i)
        wide += R"(, ["Item", "ID_WIDE_)" + std::to_string(i) + "\"]";
    wide += "]]]";
    // The counts cover what was read as well as what was cut off. In the deep menu every level
    // names the same command, so 200,000 is a count of entries and not of different commands.
    const CLimitCase cases[] = {
        {"deep", deep, size_t(levels), "ID_DEEP"},
        {"wide", wide, 20000, "ID_WIDE_0"},
    };
    for (const CLimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseMenus(file, "{\"IDR_MAINFRAME\": " + c.menu + "}");
        COVMainMenuTemplate menuTemplate;
        // The reader puts the commands beyond its limits into cutCommands. They have to travel
        // with the entries, because the build sees only what was read and could not report the
        // rest.
        auto entries = OVDialogTemplate::MenuNamed("IDR_MAINFRAME", &menuTemplate.cutCommands);
        ASSERT_TRUE(entries);
        // A list without submenus counts as 1, and each level of submenus adds one. The function
        // calls itself, which is why it needs a named std::function; it goes no deeper than the
        // template that was read.
        std::function<size_t(const std::vector<COVMenuEntry>&)> depth = [&](const std::vector<COVMenuEntry>& list) {
            size_t most = 0;
            for (const COVMenuEntry& entry : list)
                most = std::max(most, entry.children.empty() ? 0 : depth(entry.children));
            return most + 1;
        };
        EXPECT_LE(depth(*entries), OVMenuEntriesMaxDepth);
        // Comes after the depth was measured, since moving empties the list that was read.
        menuTemplate.entries = std::move(*entries);
        CCommandRegistry registry;
        const COVMenu menu = OVWindowsMainMenu(Shell({Sub("Edit", "Edit", {Item("Copy", "ID_EDIT_COPY")})}), menuTemplate, registry,
                                               nullptr, nullptr);
        // Stops before items[1] is touched if the Edit menu did not make it into the bar.
        ASSERT_GE(menu.items.size(), 2u);
        // The command in front of the nested or numerous entries is still placed: passing a limit
        // does not cost the whole menu.
        EXPECT_EQ(menu.items[1].submenu->items.front().title, "Copy");
        const std::vector<std::string>& missing = OVMainMenuMissingCommands();
        EXPECT_EQ(missing.size(), c.missing);
        ASSERT_FALSE(missing.empty());
        EXPECT_EQ(missing.front(), c.firstMissing);
    }
    // The path is kept outside the test, and the folder is removed when the test ends; without the
    // reset later tests would be pointed at a file that is gone.
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

// The English template over the base menu, as the editor builds it: the base items keep
// their keys, nothing goes missing but commands no owner has made yet, the application item
// stays first, sixteen menus, Window and Help answered.
TEST(WindowsMainMenu, TheEnglishTemplateOverTheBaseMenu)
{
    CTempFolder folder;
    UseMenus(folder.Path() / "dialogs.json", SourceMenus());
    COVMainMenuTemplate menuTemplate;
    auto entries = OVDialogTemplate::MenuNamed("IDR_MAINFRAME", &menuTemplate.cutCommands);
    ASSERT_TRUE(entries);
    menuTemplate.entries = std::move(*entries);
    // Nothing was cut, so the English template stays within both reading limits and the missing
    // commands below have other reasons.
    EXPECT_TRUE(menuTemplate.cutCommands.empty());
    CCommandRegistry registry;
    // Commands and lists must be in the registry before the build, which looks up the template's
    // commands there.
    OVRegisterEditorCommands(registry);
    // No sources are given, so the lists have nothing to show, but their commands are still known
    // as lists and do not count as missing.
    OVBindMenuLists(registry, {});
    std::shared_ptr<COVMenu> window, help;
    const COVMenu menu = OVWindowsMainMenu(OVBaseMenu(), menuTemplate, registry, &window, &help);
    // The entries were copied out of the file above, so the path can be reset as soon as the menu
    // is built.
    OVDialogTemplate::SetDialogsPath(std::nullopt);
    std::vector<std::string> tops;
    // Starts at 1 to leave out the application item. Identifiers are compared and not titles,
    // since they stay the same when a title is worded differently.
    for (size_t i = 1; i < menu.items.size(); ++i)
        tops.push_back(menu.items[i].identifier);
    EXPECT_EQ(tops, (std::vector<std::string> {"File", "Edit", "Insert", "Convert", "Bookmarks", "Search", "View", "CSV", "Sort",
                                               "Compare", "Macros", "Tools", "AI", "Plug-ins", "Window", "Help"}));
    ASSERT_TRUE(window && help);
    // Every item of a table command with a key in the base menu keeps it, once.
    std::map<std::string, std::vector<std::string>> keys;
    // Collects the keys of each item in a list, so a key that was kept on a copy as well shows up
    // as a second element. An item without an identifier, such as Quit, is filed under its action.
    std::function<void(const COVMenu&)> walk = [&](const COVMenu& m) {
        for (const COVMenuItem& item : m.items) {
            if (item.submenu)
                walk(*item.submenu);
            else if (!item.keyEquivalent.empty())
                keys[item.identifier.empty() ? item.action : item.identifier].push_back(item.keyEquivalent);
        }
    };
    walk(menu);
    // A list of exactly one key checks two things at once: the key was not lost, and no second
    // item has it. A command that is absent gives an empty list and fails the comparison.
    EXPECT_EQ(keys["ID_FILE_SAVE"], (std::vector<std::string> {"@s"}));
    EXPECT_EQ(keys["ID_EDIT_UNDO"], (std::vector<std::string> {"@z"}));
    EXPECT_EQ(keys["terminate:"], (std::vector<std::string> {"@q"})) << "Quit is merged into File";
    // Only commands of no registry entry, no list and no base item are missing (the pane's
    // own keyboard commands are named by the pane when the application starts).
    std::set<std::string> base;
    // Gathers the commands that the base menu can answer, by identifier and also by action,
    // because the build accepts an item without an identifier if its action belongs to a command.
    std::function<void(const COVMenu&)> names = [&](const COVMenu& m) {
        for (const COVMenuItem& item : m.items) {
            base.insert(item.identifier);
            if (std::optional<std::string_view> command = OVCommandOfAction(item.action))
                base.insert(std::string(*command));
            if (item.submenu)
                names(*item.submenu);
        }
    };
    // The base menu is made afresh here and not taken from the built one, which already lacks
    // whatever the build left out.
    names(OVBaseMenu());
    // With no missing commands the loop below would check nothing and still pass.
    EXPECT_FALSE(OVMainMenuMissingCommands().empty());
    for (const std::string& id : OVMainMenuMissingCommands()) {
        // Any one of the three would have been enough for the build to place the command, so a
        // missing one must have none of them.
        EXPECT_FALSE(registry.Entry(id) || registry.IsMenuList(id) || base.count(id)) << id;
        // Guards against misspelt commands in the template: a missing command must still have a
        // row in the table. ID_PLUG_IN1 is the one name accepted without a row.
        EXPECT_TRUE(ov::CommandRowOfID(id) || id == "ID_PLUG_IN1") << id << " is a command of the table";
    }
}

}  // namespace
