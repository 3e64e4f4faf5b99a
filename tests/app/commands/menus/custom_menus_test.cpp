// The customisable menus without the toolkit: numbers and IDs, entries of commands, which
// commands are available, default lists from named menus, display names, and the menus built
// from lists, over sources the test gives.

#include "app/commands/menus/custom_menus.h"

#include "tests/app/commands/menus/menus_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ov::menustest;

// The tests fill the inherited m_exists, m_lists, m_actions, m_templates, m_stored and m_titles
// first and then call the menu functions, whose answers depend on them; commands that get run are
// read back from m_performed.
class CustomMenusTest : public CMenusTest {};

TEST_F(CustomMenusTest, NumbersAndIDsBothWays)
{
    // The first row takes its number from the lookup itself, so it proves only that the way there
    // and back agree; the other rows pin fixed numbers.
    const struct {
        std::string_view id;
        uint16_t number;
    } rows[] = {
        {"ID_EDIT_COPY", OVCommandNumberOfID("ID_EDIT_COPY")},  // the command table
        {"ID_FILE_NEW_CONFIG", 7168},                            // the list commands
        {"ID_WINDOW_MENU", 5376},
        {"ID_MARKER_FILTER", 92},                                // the extra IDs
        {"ID_LIST_ASSIGN_KEY", 4076},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Zero is the answer for an unknown ID. Without this check a failed lookup in the first
        // row would give 0 on both sides of the next comparison and pass.
        ASSERT_NE(row.number, 0);
        EXPECT_EQ(OVCommandNumberOfID(row.id), row.number);
        EXPECT_EQ(OVCommandIDOfNumber(row.number), row.id);
    }
    EXPECT_EQ(OVCommandIDOfNumber(0), "");
    EXPECT_EQ(OVCommandIDOfNumber(1), "");
    EXPECT_EQ(OVCommandNumberOfID("ID_NO_SUCH"), 0);
    EXPECT_EQ(OVCommandNumberOfID(""), 0);
    // Kind titles: the string table's, else the key name; nothing outside 0 to 13.
    for (int kind = 0; kind < 14; ++kind)
        EXPECT_FALSE(OVMenuKindTitle(kind).empty()) << kind;
    EXPECT_EQ(OVMenuKindTitle(14), "");
    EXPECT_EQ(OVMenuKindTitle(-1), "");
    // The user menus are numbered from 0, so + 7 is the eighth and last with a template and + 8 is
    // already outside, the same bound OVUserMenu keeps in EdgeCases.
    EXPECT_EQ(OVMenuKindTemplate(OVCustomMenuUser1 + 7), "IDR_USER_MENU_TEMPLATE");
    EXPECT_EQ(OVMenuKindTemplate(OVCustomMenuUser1 + 8), "");
}

TEST_F(CustomMenusTest, EntriesOfCommandsAndTheCommandsTheyRun)
{
    // Only the plug-in is listed. The tool, macro and snippet rows must convert without being
    // listed here, while a plug-in must exist to convert.
    m_exists = {"ID_PLUG_IN1:Sorter"};
    const struct {
        std::string_view id;
        uint8_t kind;
        std::u16string file;
        uint16_t command;
    } rows[] = {
        {"ID_TOOL1:Format", ov::MenuTool, u"Format", 0},
        {"ID_MACRO1:a/b.js", ov::MenuMacro, u"a/b.js", 0},
        {"ID_INSERT_SNIPPET1:42", ov::MenuSnippet, u"42", 0},
        {"ID_PLUG_IN1:Sorter", ov::MenuPlugin, u"Sorter", 0},
        {"ID_EDIT_COPY", ov::MenuCommand, u"", Copy()},
        {"ID_SV_MODE", ov::MenuCommand, u"", 22528},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The entry starts with a name, another kind and a level, so the checks show which fields
        // the conversion overwrites: the name is cleared, the kind, file and number are set, the
        // level is kept.
        ov::CMenuEntry entry = Named(u"old", 3);
        entry.m_nLevel = 5;
        ASSERT_TRUE(OVMenuEntryOfCommand(row.id, entry));
        EXPECT_EQ(entry.m_nKind, row.kind);
        EXPECT_EQ(entry.m_sFile, row.file);
        EXPECT_EQ(entry.m_nCommand, row.command);
        EXPECT_EQ(entry.m_nLevel, 5) << "the level stays";
        EXPECT_TRUE(entry.m_sName.empty());
        EXPECT_EQ(OVMenuEntryCommand(entry), row.id) << "the entry runs its command again";
    }
    // A plug-in that is not there is no command, and its entry runs nothing.
    ov::CMenuEntry gone = Named(u"keep", ov::MenuPopup);
    // The copy lets the refused conversion be checked on the whole entry, not only on the fields
    // it would have set.
    const ov::CMenuEntry before = gone;
    EXPECT_FALSE(OVMenuEntryOfCommand("ID_PLUG_IN1:Gone", gone));
    EXPECT_EQ(gone, before);
    // This entry is filled by hand because OVMenuEntryOfCommand refuses to make one for a missing
    // plug-in; a list may still hold such an entry, and it must give an empty ID.
    ov::CMenuEntry plugIn;
    plugIn.m_nKind = ov::MenuPlugin;
    plugIn.m_sFile = u"Gone";
    EXPECT_EQ(OVMenuEntryCommand(plugIn), "");
}

TEST_F(CustomMenusTest, Availability)
{
    // One argument exists for each of the four prefixes, and each has a row with another argument
    // after the colon, so a match on the prefix alone would fail. ID_SV_MODE is in none of the
    // three sets and is available all the same.
    m_exists = {"ID_MACRO1:m.js", "ID_TOOL1:t", "ID_INSERT_SNIPPET1:7", "ID_PLUG_IN1:p"};
    m_lists = {"ID_FILE_MRU_FILE1"};
    m_actions = {"ID_EDIT_COPY"};
    const struct {
        std::string_view id;
        bool available;
    } rows[] = {
        {"ID_MACRO1:m.js", true}, {"ID_MACRO1:n.js", false}, {"ID_TOOL1:t", true},       {"ID_TOOL1:u", false},
        {"ID_INSERT_SNIPPET1:7", true}, {"ID_INSERT_SNIPPET1:8", false}, {"ID_PLUG_IN1:p", true},
        {"ID_PLUG_IN1:q", false}, {"ID_FILE_MRU_FILE1", true}, {"ID_SV_MODE", true},   {"ID_EDIT_COPY", true},
        {"ID_EDIT_CUT", false},   {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OVMenuCommandAvailable(row.id), row.available) << row.id;
}

TEST_F(CustomMenusTest, EdgeCases)
{
    // The case lambdas capture these by reference, so they have to be declared before the table
    // and live until the loop has run.
    const uint16_t cut = Cut(), copy = Copy(), paste = Paste();
    struct CCase {
        const char* name;
        std::function<void()> check;
    };
    const CCase cases[] = {
        {"an empty stored list falls back to the default",
         [&] {
             // An empty stored list counts as no list. The context menu then gives nothing, while
             // a user menu is built from its default; the shape expected below comes from the
             // state Reset leaves, as this case sets no template or action.
             m_stored[OVCustomMenuContext] = {};
             m_stored[OVCustomMenuUser1] = {};
             EXPECT_FALSE(OVCustomMenu(OVCustomMenuContext)) << "the named menu builder makes the template menu";
             const std::optional<COVMenu> user = OVUserMenu(0);
             ASSERT_TRUE(user);
             EXPECT_EQ(Shape(*user), "Cut Copy | Paste");
         }},
        {"a user menu of unavailable commands is none",
         [&] {
             m_actions = {};
             EXPECT_FALSE(OVUserMenu(0));
             m_actions = {"ID_EDIT_CUT"};
             // The stored list holds only Copy and Paste while only Cut is available, so nothing
             // is left to show, and a stored list that is not empty is not replaced by the
             // default.
             m_stored[OVCustomMenuUser1 + 2] = {Cmd(copy), Cmd(paste)};
             EXPECT_FALSE(OVUserMenu(2)) << "the stored menu, not the default";
             EXPECT_FALSE(OVUserMenu(-1));
             EXPECT_FALSE(OVUserMenu(8));
         }},
        {"a popup of unavailable commands is hidden, an empty popup stays but shows nothing",
         [&] {
             m_actions = {"ID_EDIT_COPY"};
             // An entry belongs to the popup before it when its level is one deeper, so Cut is
             // inside Gone and Empty has nothing under it. Removing Cut empties Gone, which makes
             // 2; Empty was empty from the start and stays in the list.
             std::vector<ov::CMenuEntry> list = {Popup(u"Gone"), Cmd(cut, 1), Popup(u"Empty"), Cmd(copy)};
             // The menu is built from the list before anything is removed, so building has to hide
             // unavailable entries by itself.
             EXPECT_EQ(Shape(OVMenuOfEntries(list, {})), "Copy");
             EXPECT_EQ(OVMenuRemoveUnavailable(list), 2u);
             EXPECT_EQ(list, (std::vector<ov::CMenuEntry> {Popup(u"Empty"), Cmd(copy)}));
         }},
        {"separators collapse between items",
         [&] {
             // The leading separator goes, the two after Cut become one, and those at both ends
             // inside P go. The last one at the top level has nothing after it and goes too.
             const std::vector<ov::CMenuEntry> list = {Sep(), Cmd(cut), Sep(), Sep(), Cmd(copy), Sep(), Popup(u"P"), Sep(1),
                                                       Cmd(paste, 1), Sep(1), Sep(1), Sep()};
             EXPECT_EQ(Shape(OVMenuOfEntries(list, {})), "Cut | Copy | P[Paste]");
         }},
        {"a macro path beginning $( runs with forward slashes",
         [&] {
             ov::CMenuEntry macro;
             macro.m_nKind = ov::MenuMacro;
             // The slashes change only because the path begins with $(; the second path, with a
             // drive letter, keeps its backslashes.
             macro.m_sFile = u"$(Macros)\\tools\\x.js";
             EXPECT_EQ(OVMenuEntryCommand(macro), "ID_MACRO1:$(Macros)/tools/x.js");
             macro.m_sFile = u"C:\\tools\\x.js";
             EXPECT_EQ(OVMenuEntryCommand(macro), "ID_MACRO1:C:\\tools\\x.js");
         }},
        {"an ID without a number or list leaves the entry as it was",
         [&] {
             ov::CMenuEntry entry = Named(u"Mine", ov::MenuCommand);
             entry.m_nCommand = copy;
             entry.m_nLevel = 2;
             const ov::CMenuEntry before = entry;
             EXPECT_FALSE(OVMenuEntryOfCommand("ID_NO_SUCH_COMMAND", entry));
             EXPECT_EQ(entry, before);
         }},
        {"a popup in a popup of one unavailable command goes with it: 3 removed",
         [&] {
             m_actions = {"ID_EDIT_COPY"};
             // Removal works from the inside out: Cut goes, which empties Inner, which in turn
             // empties Outer, so one unavailable command takes 3 entries away.
             std::vector<ov::CMenuEntry> list = {Cmd(copy), Popup(u"Outer"), Popup(u"Inner", 1), Cmd(cut, 2), Cmd(copy)};
             EXPECT_EQ(OVMenuRemoveUnavailable(list), 3u);
             EXPECT_EQ(list, (std::vector<ov::CMenuEntry> {Cmd(copy), Cmd(copy)}));
             // Outer keeps Copy and so stays. The closing separator also stays, since removal
             // leaves separators alone and only building a menu drops the stray ones.
             std::vector<ov::CMenuEntry> kept = {Popup(u"Outer"), Cmd(cut, 1), Cmd(copy, 1), Sep()};
             EXPECT_EQ(OVMenuRemoveUnavailable(kept), 1u) << "a popup that keeps an entry stays; separators stay";
             EXPECT_EQ(kept, (std::vector<ov::CMenuEntry> {Popup(u"Outer"), Cmd(copy, 1), Sep()}));
         }},
        {"a stored list shows as the custom menu with the reference's names",
         [&] {
             // The first entry has no name of its own and still shows as Paste. The second runs
             // Cut but shows its own name, with the & gone and the three dots turned into one
             // ellipsis character.
             m_stored[OVCustomMenuContext] = {Cmd(paste), Named(u"&Mine...", ov::MenuCommand, cut)};
             const std::optional<COVMenu> menu = OVCustomMenu(OVCustomMenuContext);
             ASSERT_TRUE(menu);
             EXPECT_EQ(Shape(*menu), "Paste Mine…");
         }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes the shared sources, for instance by emptying m_actions, so the state
        // is put back before the next one. A failing ASSERT inside a case leaves only its lambda,
        // and the remaining cases still run.
        Reset();
        c.check();
    }
}

TEST_F(CustomMenusTest, DefaultListsCleanAndNamed)
{
    // The template has separators at both ends and two in a row, an ID without a number, a popup
    // whose only command is unavailable and a popup with nothing in it, one for each rule of the
    // two lists below.
    m_templates["IDR_CONTEXT_MENU"] = {Sepn(), Item("Cu&t", "ID_EDIT_CUT"), Sepn(), Sepn(), Item("Gone", "ID_NO_SUCH"),
                                       Sub("&Edit", {Item("&Copy", "ID_EDIT_COPY"), Sepn(), Item("&Paste", "ID_EDIT_PASTE")}),
                                       Sub("&Dead", {Item("Cut", "ID_EDIT_CUT")}), Sub("&Bare", {}), Sepn()};
    // Cut is left out on purpose of the check: the list with names must keep it, the one without
    // names must drop it.
    m_actions = {"ID_EDIT_COPY", "ID_EDIT_PASTE"};
    const std::vector<ov::CMenuEntry> named = OVDefaultMenu(OVCustomMenuContext, true);
    // Children follow their popup one level deeper. A popup carries the number of its first
    // command, so Edit has Copy's and Dead has Cut's, while Bare has none.
    const std::vector<ov::CMenuEntry> expectedNamed = {
        Sep(), Named(u"Cu&t", 1, Cut()), Sep(), Sep(), Named(u"&Edit", 3, Copy()), Named(u"&Copy", 1, Copy(), 1), Sep(1),
        Named(u"&Paste", 1, Paste(), 1), Named(u"&Dead", 3, Cut()), Named(u"Cut", 1, Cut(), 1),
        Named(u"&Bare", 3), Sep()};
    EXPECT_EQ(named, expectedNamed) << "every node with its title; an ID without a number is dropped";
    // Without names: unavailable commands, the popups they empty and stray separators go; a
    // popup with a first command takes its name from the reference.
    const std::vector<ov::CMenuEntry> clean = OVDefaultMenu(OVCustomMenuContext, false);
    // Cut goes, Dead goes with its only command, Bare goes as empty, and then no separator at the
    // top level has anything to divide. What remains is Edit with Copy, a separator and Paste.
    const std::vector<ov::CMenuEntry> expectedClean = {Popup(u"", 0, Copy()), Cmd(Copy(), 1, ov::MenuSeparator), Sep(1),
                                                       Cmd(Paste(), 1, ov::MenuSeparator)};
    EXPECT_EQ(clean, expectedClean);
    // The popup and its first child carry the same number, Copy's, yet must find different names
    // in the reference: a popup looks for a popup, a command for a command.
    EXPECT_EQ(OVMenuEntryName(clean[0], named), u"Edit");
    EXPECT_EQ(OVMenuEntryName(clean[1], named), u"Copy");
    EXPECT_TRUE(OVDefaultMenu(0, true).empty()) << "the main menu has no list here";
    EXPECT_TRUE(OVDefaultMenu(OVCustomMenuTab, true).empty()) << "no template, no list";
}

TEST_F(CustomMenusTest, DisplayNames)
{
    m_exists = {"ID_TOOL1:fmt"};
    // Both names share Copy's number and both need cleaning for display: the & goes, the text from
    // the tab on goes, and three dots become an ellipsis.
    const std::vector<ov::CMenuEntry> reference = {Named(u"&Edit\tCtrl+E", 3, Copy()), Named(u"Co&py...", 1, Copy(), 1)};
    ov::CMenuEntry tool;
    tool.m_nKind = ov::MenuTool;
    tool.m_sFile = u"dir/fmt";
    ov::CMenuEntry file;
    file.m_nKind = ov::MenuMacro;
    file.m_sFile = u"macros/sort.js";
    // An empty title counts as none, which forces the macro down to its file name, the last part
    // of the path.
    m_titles["ID_MACRO1:macros/sort.js"] = "";
    // The rows go down the sources of a name: its own, the reference, the title of its command,
    // its file, and last the word Popup. Kind 1 and kind 2 differ for the same number: the first
    // reads "Copy…" from the reference, the second "Copy" from the command's title.
    const struct {
        const char* what;
        ov::CMenuEntry entry;
        std::u16string name;
    } rows[] = {
        {"a separator", Sep(), std::u16string(OVMenuSeparatorName)},
        {"an own name's shown form", Named(u"A&b...\tmore", ov::MenuCommand, Copy()), u"Ab…"},
        {"a kind-1 entry from the reference", Cmd(Copy(), 0, ov::MenuSeparator), u"Copy…"},
        {"a popup from the reference's parent", Popup(u"", 0, Copy()), u"Edit"},
        {"a kind-2 entry by its command's title", Cmd(Copy()), u"Copy"},
        {"an entry by the title of its list command", tool, u"T:ID_TOOL1:dir/fmt"},
        {"an entry without a title by its file", file, u"sort.js"},
        {"a popup without anything", Popup(u""), u"Popup"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OVMenuEntryName(row.entry, reference), row.name) << row.what;
}

TEST_F(CustomMenusTest, ListItemsRunThroughTheTargetAndRandomLevelsNeverRunPastTheList)
{
    m_exists = {"ID_TOOL1:fmt"};
    ov::CMenuEntry tool;
    tool.m_nKind = ov::MenuTool;
    tool.m_sFile = u"fmt";
    const COVMenu menu = OVMenuOfEntries({tool}, {});
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].action, "runMenuCommand:");
    // The tag is the only link from a menu item to its command, so the test reads it from the item
    // and asks the shared target which ID it stands for.
    EXPECT_EQ(OVMenuCommandTarget::Shared().CommandOfTag(menu.items[0].tag), "ID_TOOL1:fmt");
    EXPECT_TRUE(OVMenuCommandTarget::Shared().RunMenuCommand(menu.items[0].tag));
    EXPECT_EQ(m_performed, std::vector<std::string> {"ID_TOOL1:fmt"});
    EXPECT_FALSE(OVMenuCommandTarget::Shared().RunMenuCommand(-5)) << "an unknown tag runs nothing";

    // A fixed seed makes a failing round repeatable. The loop tests no exact menu, only bounds
    // that must hold for any list.
    std::mt19937 random(20261230);
    for (int round = 0; round < 2000; ++round) {
        std::vector<ov::CMenuEntry> list(random() % 12);
        for (ov::CMenuEntry& entry : list) {
            // One entry in four takes any level from 0 to 255, the others 0 to 2, so lists contain
            // levels that skip a parent or follow an entry that is no popup.
            entry.m_nLevel = uint8_t(random() % 4 == 0 ? random() % 256 : random() % 3);
            entry.m_nKind = uint8_t(random() % 9);
            entry.m_nCommand = random() % 2 ? Copy() : 0;
        }
        // A std::function is used because the lambda has to call itself for each submenu.
        std::function<size_t(const COVMenu&)> count = [&](const COVMenu& m) {
            size_t n = 0;
            for (const COVMenuItem& item : m.items)
                n += 1 + (item.submenu ? count(*item.submenu) : 0);
            return n;
        };
        const COVMenu built = OVMenuOfEntries(list, {});
        // An entry may be hidden or dropped but must not appear twice, so the items of all
        // submenus together cannot outnumber the entries.
        EXPECT_LE(count(built), list.size());
        std::vector<ov::CMenuEntry> cleaned = list;
        const size_t removed = OVMenuRemoveUnavailable(cleaned);
        // The returned count includes popups that went because they were emptied, so it must equal
        // the whole loss in size.
        EXPECT_EQ(removed, list.size() - cleaned.size());
    }
}

}  // namespace
