// The menu editor's edge cases: copy and paste as text, the paste's checks, inserting, moving
// out of and into popups, deleting, replacing, the commands' states, drops, and names cut at a
// whole character.

#include "app/commands/menus/menu_editor.h"

#include "tests/app/commands/menus/menus_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace ov::menustest;
using Entries = std::vector<ov::CMenuEntry>;

// Runs named cases against one menu editor: each loads a flat list of entries, performs commands
// or calls editing methods, and compares the list and the selected index with the expected ones.
// Nesting lives in the entries' levels, so a popup's contents are the deeper entries that follow
// it. The fixture plays the host's clipboard through two callbacks, so what one step copies is
// what the next paste reads. The editor is shared by the cases, so each calls Load before using
// it.
class MenuEditorTest : public CMenusTest {
protected:
    MenuEditorTest()
    {
        m_editor.OnCopyText = [this](const std::u16string& text) { m_clipboard = text; };
        m_editor.OnClipboardText = [this]() -> std::optional<std::u16string> { return m_clipboard; };
    }
    void Load(Entries entries, int64_t selected)
    {
        // The list goes in before the selection, because the selection is an index into it. An
        // index of -1 stands for no selection.
        m_editor.SetEntries(std::move(entries), OVCustomMenuContext);
        m_editor.SetSelectedIndex(selected);
    }
    OVMenuEditor m_editor;
    // Without a value the clipboard holds no text at all, which the paste state must cope with as
    // well as with text that has too few parts.
    std::optional<std::u16string> m_clipboard;
};

// A line of clipboard text.
std::u16string Line(std::u16string name, int level, int kind = ov::MenuCommand, std::u16string command = u"4127")
{
    // The five fields are name, an empty one, command, level and kind, so Line(u"a", 0) gives a,
    // two tabs, 4127, tab, 0, tab, 2. The name is not escaped here, so it must not contain a tab,
    // line break or backslash.
    return name + u"\t\t" + command + u"\t" + Utf8ToU16(std::to_string(level)) + u"\t" + Utf8ToU16(std::to_string(kind)) + u"\r\n";
}

TEST_F(MenuEditorTest, EdgeCases)
{
    const uint16_t copy = Copy(), cut = Cut();
    struct CCase {
        const char* name;
        std::function<void()> check;
    };
    const CCase cases[] = {
        {"a separator copies as hyphens and pastes back without a name",
         [&] {
             // The hyphens exist only in the text. The pasted entry equals Sep() again, lands
             // after the selected one and becomes the selection, hence index 1.
             Load({Sep()}, 0);
             ASSERT_TRUE(m_editor.Perform("ID_EDIT_COPY"));
             EXPECT_EQ(*m_clipboard, u"--------------------\t\t0\t0\t1\r\n");
             ASSERT_TRUE(m_editor.Perform("ID_EDIT_PASTE"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Sep(), Sep()}));
             EXPECT_EQ(m_editor.SelectedIndex(), 1);
         }},
        {"a name equal to the default name pastes back without a name",
         [&] {
             // The loaded entry stores the name itself, while the pasted one leaves it empty and
             // shows the command's own. Clearing the selection makes the paste append at the end,
             // at index 1.
             Load({Named(u"Copy", ov::MenuCommand, copy)}, 0);
             m_editor.Perform("ID_EDIT_COPY");
             m_editor.SetSelectedIndex(-1);
             ASSERT_TRUE(m_editor.Perform("ID_EDIT_PASTE"));
             EXPECT_EQ(m_editor.Entries()[1], Cmd(copy));
         }},
        {"a tab, a line feed and a backslash survive, a carriage return is lost",
         [&] {
             // Tab, line feed and backslash are written as two-character escapes, since a raw tab
             // or line feed in a name would split it into extra fields or lines. The carriage
             // return has no escape and is dropped, so "d\re" comes back as "de".
             Load({Named(u"a\tb\nc\\d\re", ov::MenuCommand, copy)}, 0);
             m_editor.Perform("ID_EDIT_COPY");
             EXPECT_EQ(*m_clipboard, u"a\\tb\\nc\\\\de\t\t4127\t0\t2\r\n");
             ASSERT_TRUE(m_editor.PasteText(*m_clipboard));
             EXPECT_EQ(m_editor.Entries()[1].m_sName, u"a\tb\nc\\de");
         }},
        {"pasting is offered for text of more than four tab-separated parts",
         [&] {
             Load({Cmd(copy)}, 0);
             m_clipboard = u"a\tb\tc\td";
             EXPECT_FALSE(m_editor.CanPerform("ID_EDIT_PASTE"));
             // The state counts tabs over the whole text: one in the first line and three in the
             // second make five parts. The paste itself needs five fields in the first line, which
             // has two, so an offered paste can still fail and must then leave the list alone.
             m_clipboard = u"a\tb\nc\td\te\tf";
             EXPECT_TRUE(m_editor.CanPerform("ID_EDIT_PASTE"));
             EXPECT_FALSE(m_editor.Perform("ID_EDIT_PASTE")) << "its first line has fewer than five fields";
             m_clipboard.reset();
             EXPECT_FALSE(m_editor.CanPerform("ID_EDIT_PASTE"));
             EXPECT_EQ(m_editor.Entries().size(), 1u);
         }},
        {"the paste is offered from four tabs of UTF-8 text without reading further, or by the view's answer",
         [&] {
             // Each text is asked both as UTF-8 and as UTF-16, and the two overloads must agree.
             // Line breaks do not count as separators: the last text has three tabs on two lines
             // and is refused.
             const struct {
                 std::string_view text;
                 bool mayPaste;
             } texts[] = {{"", false}, {"a\tb\tc\td", false}, {"\t\t\t\t", true}, {"\xc3\xa9\t\xe2\x82\xac\t\t\te", true},
                          {"a\tb\nc\td", false}};
             for (const auto& t : texts) {
                 EXPECT_EQ(OVMenuTextMayPaste(t.text), t.mayPaste) << t.text;
                 EXPECT_EQ(OVMenuTextMayPaste(std::u16string_view(Utf8ToU16(std::string(t.text)))), t.mayPaste) << t.text;
             }
             // What follows the fourth tab is not read (here bytes that are no UTF-8).
             EXPECT_TRUE(OVMenuTextMayPaste(std::string_view("\t\t\t\t" + std::string(64, '\xff'))));
             Load({Cmd(copy)}, 0);
             m_clipboard = u"a";
             bool answer = true;
             // With this callback set, the clipboard text no longer decides: a text of one part is
             // offered, and one of five parts is refused.
             m_editor.OnClipboardMayPaste = [&] { return answer; };
             EXPECT_TRUE(m_editor.CanPerform("ID_EDIT_PASTE")) << "the view's answer wins";
             answer = false;
             m_clipboard = u"a\tb\tc\td\te";
             EXPECT_FALSE(m_editor.CanPerform("ID_EDIT_PASTE"));
             // The callback refers to the local variable answer, and the editor outlives this
             // case, so it has to be removed before the case returns.
             m_editor.OnClipboardMayPaste = nullptr;
         }},
        {"a short fifth line ends the paste after four entries; a level 64 there pastes nothing",
         [&] {
             Load({}, -1);
             const std::u16string four = Line(u"a", 0) + Line(u"b", 0) + Line(u"c", 0) + Line(u"d", 0);
             // Four valid lines come first, yet nothing of them may be kept: the paste fails as a
             // whole when the fifth line has a level out of range.
             EXPECT_FALSE(m_editor.PasteText(four + Line(u"e", 64)));
             EXPECT_TRUE(m_editor.Entries().empty());
             // The fifth line has four fields and ends the reading there without an error, so the
             // valid line f behind it is not pasted either.
             ASSERT_TRUE(m_editor.PasteText(four + u"e\t\t4127\t0\r\n" + Line(u"f", 0)));
             EXPECT_EQ(m_editor.Entries().size(), 4u);
             EXPECT_EQ(m_editor.Entries()[3].m_sName, u"d");
         }},
        {"numbers read with saturation: a huge level fails, a huge command is none",
         [&] {
             Load({}, -1);
             EXPECT_FALSE(m_editor.PasteText(u"a\t\t4127\t99999999999999999999\t2\r\n"));
             EXPECT_FALSE(m_editor.PasteText(u"a\t\t4127\t18446744073709551616\t2\r\n")) << "2^64 wraps to 0 when not saturated";
             // The number is 2^32 + 2, and 2 is the kind of a command. Cut down to 32 bits it
             // would pass as a valid kind.
             EXPECT_FALSE(m_editor.PasteText(u"a\t\t4127\t0\t4294967298\r\n")) << "a kind that wraps to 2";
             ASSERT_TRUE(m_editor.PasteText(u"a\t\t99999999999999999999\t0\t0\r\n"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Sep()})) << "command 0 and kind 0 make a separator";
             // An out-of-range command does not fail the paste as a level or kind does: the entry
             // is taken with command 0. Cut to its low bits the number would have become 4127, the
             // number of Copy.
             ASSERT_TRUE(m_editor.PasteText(u"b\t\t4294971423\t0\t2\r\n"));
             EXPECT_EQ(m_editor.Entries()[1].m_nCommand, 0) << "2^32 + 4127 is no command number";
             ASSERT_TRUE(m_editor.PasteText(u"P\t\t-1\t0\t9\r\n"));
             EXPECT_EQ(m_editor.Entries()[2], Popup(u"P")) << "command -1 makes a popup, its kind unread";
         }},
        {"onto a popup at level 62 a single entry pastes and an entry with contents does not",
         [&] {
             Entries deep;
             // This builds 63 nested popups whose index equals their level, so selecting index 62
             // selects the deepest one.
             for (uint8_t level = 0; level <= 62; ++level)
                 deep.push_back(Popup(u"p", level));
             Load(deep, 62);
             // Pasted levels are relative to the first line's. Inside the popup at level 62, q
             // would get 63 and r 64, one more than the deepest level allowed, so neither is
             // pasted.
             EXPECT_FALSE(m_editor.PasteText(Line(u"q", 5, ov::MenuPopup, u"0") + Line(u"r", 6)));
             // A single entry at level 5 is moved to 63, one below the selected popup, whatever
             // its own level says.
             ASSERT_TRUE(m_editor.PasteText(Line(u"r", 5)));
             EXPECT_EQ(m_editor.Entries().back().m_nLevel, 63);
             EXPECT_FALSE(m_editor.PasteText(Line(u"r", 5) + Line(u"s", 3))) << "below the first entry's level";
             EXPECT_FALSE(m_editor.PasteText(Line(u"r", 0) + Line(u"s", 1))) << "deeper below no popup";
         }},
        {"insert inside without a selection appends at level 0",
         [&] {
             Load({Popup(u"P"), Cmd(copy, 1)}, -1);
             EXPECT_TRUE(m_editor.CanPerform("IDC_INSERT_RIGHT"));
             // The second argument picks the place relative to the selection: 0 before it, 1 after
             // it, 2 inside it. With nothing selected the entry goes to the end, and its own level
             // 7 is replaced by 0.
             ASSERT_TRUE(m_editor.InsertEntry(Cmd(cut, 7), 2));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(copy, 1), Cmd(cut)}));
             EXPECT_EQ(m_editor.SelectedIndex(), 2);
             EXPECT_FALSE(m_editor.CanPerform("IDC_INSERT_RIGHT")) << "a command is selected now";
             ASSERT_TRUE(m_editor.InsertEntry(Sep(), 0));
             EXPECT_EQ(m_editor.Entries()[2], Sep());
             // The index names an entry in a list of four by now. Index 1 is a command, which can
             // hold nothing, and index 9 is past the end.
             EXPECT_FALSE(m_editor.InsertEntryAt(Cmd(cut), 1, 2)) << "into a command";
             EXPECT_FALSE(m_editor.InsertEntryAt(Cmd(cut), 9, 0)) << "before nothing";
         }},
        {"the first child moves up out before its popup, the last child down after the contents",
         [&] {
             // Moving up from the first place in a popup leaves the popup: the entry goes from
             // index 2 to 1 and from level 1 to 0.
             Load({Cmd(cut), Popup(u"P"), Cmd(copy, 1), Cmd(cut, 1), Cmd(copy)}, 2);
             ASSERT_TRUE(m_editor.Perform("IDC_UP"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Cmd(cut), Cmd(copy), Popup(u"P"), Cmd(cut, 1), Cmd(copy)}));
             EXPECT_EQ(m_editor.SelectedIndex(), 1);
             // The remaining child stays at index 3 when moved down. Only its level changes, from
             // 1 to 0, which puts it after the popup instead of inside.
             m_editor.SetSelectedIndex(3);
             ASSERT_TRUE(m_editor.Perform("IDC_DOWN"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Cmd(cut), Cmd(copy), Popup(u"P"), Cmd(cut), Cmd(copy)}));
             m_editor.SetSelectedIndex(0);
             EXPECT_FALSE(m_editor.CanPerform("IDC_UP")) << "the first top-level entry";
             EXPECT_FALSE(m_editor.CanPerform("IDC_TOP"));
             EXPECT_TRUE(m_editor.CanPerform("IDC_BOTTOM"));
         }},
        {"down onto an expanded empty popup goes inside, onto a collapsed one after it",
         [&] {
             Load({Cmd(cut), Popup(u"P"), Cmd(copy)}, 0);
             ASSERT_TRUE(m_editor.Perform("IDC_DOWN"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(cut), Cmd(copy)}));
             Load({Cmd(cut), Popup(u"P"), Cmd(copy)}, 0);
             // Expansion alone decides whether a move enters a popup or steps over it. The state
             // must follow the popup as it shifts from index 1 to 0, because the later move up
             // enters it again.
             m_editor.SetExpanded(1, true);
             ASSERT_TRUE(m_editor.Perform("IDC_DOWN"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(cut, 1), Cmd(copy)}));
             m_editor.SetSelectedIndex(2);
             ASSERT_TRUE(m_editor.Perform("IDC_UP"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(cut, 1), Cmd(copy, 1)})) << "up into the expanded popup";
         }},
        {"deleting the last entry selects the new last; deleting the only one leaves none",
         [&] {
             // Deleting a popup takes its contents along, so three entries become one. The old
             // index 1 is then past the end, and the selection falls back to 0.
             Load({Cmd(cut), Popup(u"P"), Cmd(copy, 1)}, 1);
             ASSERT_TRUE(m_editor.Perform("IDC_DELETE"));
             EXPECT_EQ(m_editor.Entries(), (Entries {Cmd(cut)}));
             EXPECT_EQ(m_editor.SelectedIndex(), 0);
             ASSERT_TRUE(m_editor.Perform("IDC_DELETE"));
             EXPECT_EQ(m_editor.SelectedIndex(), -1);
             EXPECT_FALSE(m_editor.CanPerform("IDC_DELETE"));
             EXPECT_FALSE(m_editor.CanPerform("ID_DELETE_ALL"));
         }},
        {"a popup with contents is not replaced by a command",
         [&] {
             // The replacement is refused because the child at level 1 would be left below a
             // command. Another popup is accepted, and then the given level 9 is ignored in favour
             // of the old level 0.
             Load({Popup(u"P"), Cmd(copy, 1)}, 0);
             EXPECT_FALSE(m_editor.SetSelectedEntry(Cmd(cut)));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(copy, 1)}));
             ASSERT_TRUE(m_editor.SetSelectedEntry(Popup(u"Q", 9)));
             EXPECT_EQ(m_editor.Entries()[0], Popup(u"Q")) << "the level stays";
             m_editor.SetSelectedIndex(1);
             ASSERT_TRUE(m_editor.SetSelectedEntry(Sep()));
             EXPECT_EQ(m_editor.Entries()[1], Sep(1));
         }},
        {"renaming trims, clears a default name, keeps a separator nameless",
         [&] {
             Load({Cmd(copy), Sep()}, 0);
             m_editor.RenameSelected(u"  Mine\n");
             EXPECT_EQ(m_editor.Entries()[0].m_sName, u"Mine");
             // The default name is stored as an empty one, so the entry equals one that was never
             // renamed.
             m_editor.RenameSelected(u"Copy");
             EXPECT_EQ(m_editor.Entries()[0].m_sName, u"") << "the default name";
             m_editor.SetSelectedIndex(1);
             m_editor.RenameSelected(u"x");
             EXPECT_EQ(m_editor.Entries()[1], Sep());
             EXPECT_FALSE(m_editor.CanPerform("IDC_RENAME"));
         }},
        {"a name is cut at 255 units without splitting a surrogate pair",
         [&] {
             Load({Cmd(copy)}, 0);
             const std::u16string emoji = u"\U0001F600";
             // The emoji takes two UTF-16 units. After 254 letters it would fill units 255 and
             // 256, so the cut drops it whole and leaves 254. After 253 letters it ends exactly at
             // 255 and stays.
             m_editor.RenameSelected(std::u16string(254, u'a') + emoji + u"b");
             EXPECT_EQ(m_editor.Entries()[0].m_sName, std::u16string(254, u'a')) << "the pair would have been split";
             m_editor.RenameSelected(std::u16string(253, u'a') + emoji + u"b");
             EXPECT_EQ(m_editor.Entries()[0].m_sName, std::u16string(253, u'a') + emoji);
             // Unlike a rename, a paste does not shorten: at 256 units the whole name is dropped,
             // while the entry itself is still added.
             ASSERT_TRUE(m_editor.PasteText(Line(std::u16string(256, u'n'), 0)));
             EXPECT_EQ(m_editor.Entries().back().m_sName, u"") << "a pasted name longer than 255 is not taken";
         }},
        {"drops: onto a popup, between rows, onto itself, into its own subtree",
         [&] {
             // PlaceOfDrop takes the dragged entry's index, the target popup's index or -1 for the
             // top level, and a row among that parent's children, where -1 means onto the popup
             // itself. It gives an entry index and a place as in InsertEntry, so {1, 2} is inside
             // entry 1.
             Load({Cmd(cut), Popup(u"P"), Cmd(copy, 1), Cmd(copy)}, -1);
             EXPECT_EQ(m_editor.PlaceOfDrop(0, 1, -1), (COVMenuPlace {1, 2}));
             EXPECT_EQ(m_editor.PlaceOfDrop(0, -1, 9), (COVMenuPlace {3, 1})) << "past the end: after the last";
             EXPECT_EQ(m_editor.PlaceOfDrop(0, 0, 0), std::nullopt) << "onto a command's children";
             EXPECT_EQ(m_editor.PlaceOfDrop(1, 1, 0), std::nullopt) << "into its own subtree";
             EXPECT_EQ(m_editor.PlaceOfDrop(1, -1, 1), (COVMenuPlace {1, 0})) << "onto itself";
             // Dropping an entry where it already stands succeeds without changing the list, which
             // the next comparison relies on.
             EXPECT_TRUE(m_editor.AcceptDrop(1, -1, 1));
             // An entry dropped onto a popup becomes its last child, here behind Copy and at level
             // 1.
             ASSERT_TRUE(m_editor.AcceptDrop(0, 1, -1));
             EXPECT_EQ(m_editor.Entries(), (Entries {Popup(u"P"), Cmd(copy, 1), Cmd(cut, 1), Cmd(copy)}));
             Load({Popup(u"P")}, -1);
             EXPECT_EQ(m_editor.PlaceOfDrop(0, 0, 0), std::nullopt) << "into itself, though empty";
         }},
        {"cut and copy all; delete all",
         [&] {
             // Cutting the popup takes its child with it, on a second line with level 1. The
             // nameless child is written with its default name, so the text is readable by itself.
             Load({Popup(u"P"), Cmd(copy, 1), Cmd(cut)}, 0);
             ASSERT_TRUE(m_editor.Perform("ID_EDIT_CUT"));
             EXPECT_EQ(*m_clipboard, u"P\t\t0\t0\t3\r\nCopy\t\t4127\t1\t2\r\n");
             EXPECT_EQ(m_editor.Entries(), (Entries {Cmd(cut)}));
             ASSERT_TRUE(m_editor.Perform("ID_COPY_ALL"));
             EXPECT_EQ(*m_clipboard, u"Cut\t\t" + Utf8ToU16(std::to_string(cut)) + u"\t0\t2\r\n");
             ASSERT_TRUE(m_editor.Perform("ID_DELETE_ALL"));
             EXPECT_TRUE(m_editor.Entries().empty());
             // This command returns false from Perform even though inserting is possible, as the
             // editor has no entry of its own to insert.
             EXPECT_FALSE(m_editor.Perform("IDC_INSERT_BELOW")) << "the host inserts";
             EXPECT_FALSE(m_editor.Perform("ID_NO_SUCH"));
         }},
    };
    // A failed ASSERT returns only from its own case's function, so the remaining cases still run.
    // The clipboard is emptied so that no case pastes what an earlier one copied.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_clipboard.reset();
        c.check();
    }
}

}  // namespace
