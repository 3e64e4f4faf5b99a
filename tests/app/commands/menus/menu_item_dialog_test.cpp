// The menu item dialog without a display: categories, commands, the name and OK's state as
// the user chooses, and the entry it gives.

#include "app/commands/menus/menu_item_dialog.h"

#include "app/commands/command_numbers.h"
#include "app/commands/keyboard/catalogue.h"
#include "tests/app/commands/menus/menus_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ov::menustest;

// Opens a menu item dialog for an entry, plays the user's choices by calling its handlers
// directly, and checks the controls and the entry it gives back. Open builds the dialog against
// the default menu of the same kind, and Type imitates typing in the name field. The commands set
// in m_actions decide what the lists can offer, so they are set before a dialog is opened. Each
// case opens its own dialogs, so no choice carries over to the next.
class MenuItemDialogTest : public CMenusTest {
protected:
    std::shared_ptr<OVMenuItemDialog> Open(ov::CMenuEntry entry, int kind = OVCustomMenuContext, bool hasChildren = false)
    {
        auto dialog = OVMenuItemDialog::Make(std::move(entry), kind, hasChildren, OVDefaultMenu(kind, true));
        // An ASSERT cannot be used in a function that returns a value, so this only records the
        // failure and the pointer may still be null. Callers therefore check it before use.
        EXPECT_TRUE(dialog) << "the template IDD_MENU_PROP";
        return dialog;
    }
    static void Type(OVMenuItemDialog& dialog, const std::string& text)
    {
        // The text is set before the change is reported, so that the handler finds the new text in
        // the field.
        dialog.SetText("IDC_NAME", text);
        dialog.ControlTextDidChange("IDC_NAME");
    }
};

TEST_F(MenuItemDialogTest, EdgeCases)
{
    // ID_FILE_SAVE is left out on purpose, as a later case needs a command that is not available.
    // ID_ESCAPE is included, so its absence from the lists comes from its category and not from
    // availability.
    m_actions = {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE", "ID_CLOSE_TAB", "ID_ESCAPE"};
    struct CCase {
        const char* name;
        std::function<void()> check;
    };
    const CCase cases[] = {
        {"OK is disabled while the command button is on and no command is selected",
         [&] {
             auto d = Open(Cmd(Copy()));
             ASSERT_TRUE(d);
             EXPECT_TRUE(d->Enabled("IDOK"));
             EXPECT_EQ(d->Command(), "ID_EDIT_COPY") << "the entry's command is selected";
             EXPECT_EQ(d->Text("IDC_EXPLANATION"), OVKeyboard::DescriptionOfCommand("ID_EDIT_COPY"));
             // Row -1 means that no command is selected. It clears the explanation and disables
             // OK, but Entry falls back to the entry the dialog was opened with.
             d->CommandSelected(-1);
             EXPECT_FALSE(d->Enabled("IDOK"));
             EXPECT_EQ(d->Text("IDC_EXPLANATION"), "");
             EXPECT_EQ(d->Entry(), Cmd(Copy())) << "without a command the entry stays as it was";
         }},
        {"the name follows the chosen command; a typed name counts only when it differs",
         [&] {
             auto d = Open(Named(u"Mine", ov::MenuCommand, Copy()));
             ASSERT_TRUE(d);
             EXPECT_EQ(d->Text("IDC_NAME"), "Mine");
             // Choosing another command replaces even an own name: the field shows the new
             // command's title and the entry is stored nameless.
             ASSERT_TRUE(d->ChooseCommand("ID_EDIT_CUT"));
             EXPECT_EQ(d->Text("IDC_NAME"), OVKeyboard::TitleOfCommand("ID_EDIT_CUT"));
             EXPECT_FALSE(d->NameChanged());
             EXPECT_EQ(d->Entry(), Cmd(Cut()));
             Type(*d, "Cut");  // the display name the entry has anyway
             EXPECT_EQ(d->Entry(), Cmd(Cut()));
             // The text is trimmed before it is compared with the title, so only "Snip" is stored.
             Type(*d, "  Snip\n");
             EXPECT_EQ(d->Entry(), Named(u"Snip", ov::MenuCommand, Cut()));
             EXPECT_FALSE(d->ChooseCommand("ID_NO_SUCH"));
         }},
        {"an own name is kept by OK",
         [&] {
             // Nothing is chosen or typed here, so name and level 3 must come back untouched.
             auto d = Open(Named(u"Mine", ov::MenuCommand, Copy(), 3));
             ASSERT_TRUE(d);
             EXPECT_EQ(d->Entry(), Named(u"Mine", ov::MenuCommand, Copy(), 3));
         }},
        {"a popup keeps its name and command until its name is typed or its button clicked",
         [&] {
             const ov::CMenuEntry popup = Popup(u"", 2, Copy());  // a template popup: named by the reference
             // With children present the popup cannot become a command or separator, as its
             // contents would have nothing to belong to. Both buttons and the command list are
             // therefore disabled.
             auto d = Open(popup, OVCustomMenuContext, true);
             ASSERT_TRUE(d);
             EXPECT_TRUE(d->IsOn("IDC_RADIO_POPUP"));
             EXPECT_FALSE(d->Enabled("IDC_RADIO_COMMAND"));
             EXPECT_FALSE(d->Enabled("IDC_RADIO_SEPARATOR"));
             EXPECT_FALSE(d->Enabled("IDC_LIST_COMMAND"));
             EXPECT_EQ(d->Entry(), popup);
             // Reporting a change counts as typing even when the text is empty. The popup then
             // loses its command 4127 along with the name that command gave it.
             Type(*d, "");
             EXPECT_EQ(d->Entry(), Popup(u"", 2)) << "a typed name, empty too, and no command";
             auto e = Open(popup);
             ASSERT_TRUE(e);
             // The popup button is already on, yet clicking it counts as a choice: the shown name
             // "Copy" is stored as text and the command is dropped.
             e->ControlClicked("IDC_RADIO_POPUP");
             EXPECT_EQ(e->Entry(), Popup(u"Copy", 2)) << "the button makes the name shown the user's";
         }},
        {"a command becomes a separator or a popup by its buttons",
         [&] {
             // The dialog remembers the chosen command while the separator and popup buttons are
             // on, so Copy is back when the command button is clicked. Level 1 is kept through all
             // three kinds.
             auto d = Open(Cmd(Copy(), 1));
             ASSERT_TRUE(d);
             d->ControlClicked("IDC_RADIO_SEPARATOR");
             EXPECT_EQ(d->Text("IDC_NAME"), "");
             EXPECT_FALSE(d->Enabled("IDC_NAME"));
             EXPECT_FALSE(d->Enabled("IDC_LIST_CATEGORY"));
             EXPECT_EQ(d->Entry(), Sep(1));
             d->ControlClicked("IDC_RADIO_POPUP");
             Type(*d, "Sub");
             EXPECT_EQ(d->Entry(), Popup(u"Sub", 1));
             d->ControlClicked("IDC_RADIO_COMMAND");
             EXPECT_EQ(d->Entry(), Named(u"Sub", ov::MenuCommand, Copy(), 1)) << "a typed name survives the command button";
         }},
        {"re-choosing the command of a template entry keeps it kind 1",
         [&] {
             // A template entry has a command number but the separator's kind. The number decides,
             // so the dialog shows it as a command. Choosing the same command keeps that kind, and
             // only a different one sets the command kind.
             auto d = Open(Cmd(Copy(), 0, ov::MenuSeparator));
             ASSERT_TRUE(d);
             EXPECT_TRUE(d->IsOn("IDC_RADIO_COMMAND"));
             ASSERT_TRUE(d->ChooseCommand("ID_EDIT_COPY"));
             EXPECT_EQ(d->Entry(), Cmd(Copy(), 0, ov::MenuSeparator));
             ASSERT_TRUE(d->ChooseCommand("ID_EDIT_PASTE"));
             EXPECT_EQ(d->Entry(), Cmd(Paste())) << "another command is the user's choice";
         }},
        {"the tab menu lists only its category, titled with the tab menu's title",
         [&] {
             auto d = Open(Cmd(OVCommandNumberOfID("ID_CLOSE_TAB")), OVCustomMenuTab);
             ASSERT_TRUE(d);
             EXPECT_EQ(d->CategoryList(), std::vector<int64_t> {ov::category::TabMenu});
             ASSERT_EQ(d->CategoryRows().size(), 1u);
             const std::string name = OVKeyboard::NameOfCategory(ov::category::TabMenu);
             // A category without a name would give a blank row, so the row then shows the menu's
             // own title.
             EXPECT_EQ(d->CategoryRows()[0], name.empty() ? OVMenuKindTitle(OVCustomMenuTab) : name);
             EXPECT_EQ(d->Commands(), std::vector<std::string> {"ID_CLOSE_TAB"});
         }},
        {"commands of categories 20 and 21 are offered by none",
         [&] {
             // Asking for each category from -1 to 21, including 20 and 21 themselves, shows that
             // the command cannot be reached by naming its category directly.
             for (int64_t category = -1; category <= 21; ++category) {
                 const std::vector<std::string> commands = OVMenuItemDialog::CommandsOfCategory(category);
                 EXPECT_EQ(std::count(commands.begin(), commands.end(), "ID_ESCAPE"), 0) << category;
             }
             auto d = Open(Cmd(OVCommandNumberOfID("ID_ESCAPE")));
             ASSERT_TRUE(d);
             EXPECT_EQ(std::count(d->CategoryList().begin(), d->CategoryList().end(), 20), 0);
             EXPECT_EQ(std::count(d->CategoryList().begin(), d->CategoryList().end(), 21), 0);
             const std::vector<std::string> edit = OVMenuItemDialog::CommandsOfCategory(1);
             EXPECT_EQ(edit, (std::vector<std::string> {"ID_EDIT_CUT", "ID_EDIT_COPY", "ID_EDIT_PASTE"}))
                 << "available commands only, in table order, each once";
         }},
        {"an entry whose command no category offers selects none, and OK changes nothing",
         [&] {
             ov::CMenuEntry unknown = Cmd(0);
             unknown.m_nCommand = 0xFFFE;  // a number no table knows (a newer edition's)
             // The four entries differ in why no category offers their command, but must behave
             // alike: nothing is preselected, OK is disabled, and the entry keeps its command,
             // name and level.
             for (const ov::CMenuEntry& entry : {Cmd(OVCommandNumberOfID("ID_FILE_SAVE"), 2),  // not available
                                                 Cmd(OVCommandNumberOfID("ID_ESCAPE")),        // of category 21
                                                 Named(u"Mine", ov::MenuCommand, OVCommandNumberOfID("ID_FILE_SAVE")),
                                                 unknown}) {
                 SCOPED_TRACE(entry.m_nCommand);
                 auto d = Open(entry);
                 ASSERT_TRUE(d);
                 EXPECT_TRUE(d->IsOn("IDC_RADIO_COMMAND"));
                 EXPECT_EQ(d->Command(), "") << "no command chosen for the user";
                 EXPECT_FALSE(d->Enabled("IDOK"));
                 EXPECT_EQ(d->Entry(), entry);
                 // An explicit choice replaces command and own name, so "Mine" is gone, while the
                 // level stays the entry's.
                 ASSERT_TRUE(d->ChooseCommand("ID_EDIT_PASTE"));
                 EXPECT_TRUE(d->Enabled("IDOK"));
                 EXPECT_EQ(d->Entry(), Cmd(Paste(), entry.m_nLevel)) << "a command the user chose";
             }
         }},
        {"a name is trimmed and cut to 255 units at a whole character",
         [&] {
             auto d = Open(Cmd(Copy()));
             ASSERT_TRUE(d);
             // After trimming, 254 letters and an emoji of two UTF-16 units make 256, so the cut
             // at 255 drops the emoji whole. The final b is a separate literal because it is a hex
             // digit and would otherwise be read as part of the escape before it.
             Type(*d, " \n" + std::string(254, 'a') + "\xF0\x9F\x98\x80" + "b");
             EXPECT_EQ(d->Entry().m_sName, std::u16string(254, u'a'));
         }},
    };
    // The trace adds the case's name to a failure, and a case that stops early does not keep the
    // following ones from running.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

}  // namespace
