// Next and previous misspelling and the link at the caret in a document window under Xvfb:
// the Search menu's items and the key clicked and pressed for real, the Edit menu's Copy
// Link and Open Link (the opening recorded in place of the desktop's).

#include "app/documents/document_list.h"
#include "app/platform/spell/hunspell_speller.h"
#include "app/settings/config/config_files.h"
#include "app/settings/settings_lists.h"
#include "app/shell/app_info.h"
#include "core/runtime/config/active_items.h"
#include "core/runtime/config/config_core.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/launch_recorder.h"
#include "tests/app/shell/gtk/shown_key.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ov::gtk::test {
namespace {

// The stored active-string items back at their defaults when the scope ends, also when a
// failed assertion leaves the test early.
struct CStoredActiveItemsBack {
    ~CStoredActiveItemsBack() { EXPECT_TRUE(OVSetActiveItems(ov::CActiveItems()).Ok()); }
};

class LinksSpellingWindowTest : public CDocumentWindowTest {
protected:
    static CPointU Caret(uint64_t id)
    {
        return OVPaneOf(OVDocumentPanes(id).front())->view->m_ViewData.m_ptLogicalCaret;
    }
    static std::string ClipboardText(uint64_t id)
    {
        return GtkTestClipboardText(gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id))));
    }
    // Plain text with spelling on, saved before the document opens.
    static void SpellingOn()
    {
        CConfigCore text;
        bool own = false;
        OVLoadConfiguration(u"Text", text, own);
        text.m_CustomizeInfo.m_bSpell = true;
        ASSERT_TRUE(OVSaveConfiguration(text, own));
    }
};

TEST_F(LinksSpellingWindowTest, NextAndPreviousMisspellingThroughTheSearchMenuAndTheKey)
{
    ASSERT_TRUE(std::filesystem::exists(ov::DefaultSpellDic)) << "the en-US Hunspell dictionary is installed";
    ASSERT_NO_FATAL_FAILURE(Start("Spelling", "spelling"));
    ASSERT_NO_FATAL_FAILURE(SpellingOn());
    ASSERT_TRUE(OVInstallSpeller(ov::DefaultSpellAff, ov::DefaultSpellDic));
    // The caret starts in a word spelt right, before the first misspelling.
    const uint64_t id = OpenReady("typos.txt", "So ths is a tset\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVDocumentOf(id)->CoreDocument()->m_pConfig->m_CustomizeInfo.m_bSpell);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    const auto at = [&](int64_t x) { return Caret(id).x == x && Caret(id).y == 0; };

    // Each check holds only once the command ran (the caret starts elsewhere); a click that
    // missed the menu and landed in the text would leave the caret on the empty last line.
    ASSERT_TRUE(ClickMenu(window, {"Search", "Next Misspelling"}));
    EXPECT_TRUE(SpinUntil([&] { return at(3); })) << "on ths, the first misspelling after the caret";
    ASSERT_TRUE(ClickMenu(window, {"Search", "Next Misspelling"}));
    EXPECT_TRUE(SpinUntil([&] { return at(12); })) << "from ths on to tset";
    ASSERT_TRUE(ClickMenu(window, {"Search", "Previous Misspelling"}));
    EXPECT_TRUE(SpinUntil([&] { return at(3); })) << "back to ths";
    // The key the menu shows for Next Misspelling, once the menu gave the keys back to the
    // text (the item it closed on holds them until then, and would take the key).
    const int64_t next = 1;
    const std::string key = GtkTestShownKeyOf("spellNext:", &next);
    ASSERT_FALSE(key.empty()) << "Next Misspelling shows a key";
    GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front()));
    ASSERT_TRUE(SpinUntil([&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
        return focus && (focus == text || gtk_widget_is_ancestor(focus, text));
    })) << "the keys back in the text";
    ASSERT_TRUE(Keys(id, {key}));
    EXPECT_TRUE(SpinUntil([&] { return at(12); })) << key << " goes on to tset, the caret at " << Caret(id).x << ", "
                                                   << Caret(id).y;

    // A dictionary pair that is there but does not open marks no word: the command says so
    // in words instead of walking to the end as if the text were clean; the caret stays.
    const std::filesystem::path badAff = m_folder / "bad_encoding.aff";
    std::ofstream(badAff) << "SET X-NO-SUCH-ENCODING\n";
    ASSERT_TRUE(OVInstallSpellerAhead(badAff.string(), ov::DefaultSpellDic));
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    ASSERT_TRUE(ClickMenu(window, {"Search", "Previous Misspelling"}));
    const std::string said = "Spelling is not available: the spelling dictionary could not be opened.";
    EXPECT_TRUE(SpinUntil([&] { return pane->message == said; })) << pane->message;
    EXPECT_EQ(Caret(id).x, 12);
    ASSERT_TRUE(OVInstallSpeller(ov::DefaultSpellAff, ov::DefaultSpellDic));
}

TEST_F(LinksSpellingWindowTest, CopyLinkAndOpenLinkTakeTheUrlAtTheCaret)
{
    ASSERT_NO_FATAL_FAILURE(Start("Links", "links"));
    const uint64_t id = OpenReady("links.txt", "see https://example.org/a here\nrun javascript:x now\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    const CLaunchRecorder launches;
    const std::vector<std::string>& opened = launches.Opened();

    // A real click in the URL, then Edit > Copy Link.
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(OVDocumentPanes(id).front())->layout.Width() > 100; }));
    ASSERT_TRUE(ClickCharAt(id, 10, 0, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).x == 10 && Caret(id).y == 0; }))
        << Caret(id).x << "," << Caret(id).y;
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Copy Link"}));
    EXPECT_TRUE(SpinUntil([&] { return ClipboardText(id) == "https://example.org/a"; })) << ClipboardText(id);
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Open Link"}));
    EXPECT_TRUE(SpinUntil([&] { return opened.size() == 1; }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/a");

    // Not a link at all at the start of the second line: both commands are off.
    ASSERT_TRUE(Focus(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    ASSERT_TRUE(Keys(id, {"Down", "Home"}));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).y == 1 && Caret(id).x == 0; }))
        << Caret(id).x << "," << Caret(id).y;
    EXPECT_FALSE(Enabled("linkOpen"));
    EXPECT_FALSE(Enabled("editCopyLink"));
}

TEST_F(LinksSpellingWindowTest, OpenLinkTakesTheActionStoredForTheKindAndTellsARefusalOrAFailure)
{
    ASSERT_NO_FATAL_FAILURE(Start("LinkActions", "link_actions"));
    // Open Link on a URL searches for it through an address template; the second line's
    // link fails to open on the desktop's side.
    const CLaunchRecorder launches("fails.example", "no application shows it");
    const std::vector<std::string>& opened = launches.Opened();
    const std::vector<std::vector<std::string>>& started = launches.Started();
    const CStoredActiveItemsBack back;
    ov::CActiveItems items;
    items.m_item[0][1].m_nAction = 4;
    items.m_item[0][1].m_sPath = u"https://s.example/find?q=$(ActiveString)&x=1";
    ASSERT_TRUE(OVSetActiveItems(items).Ok());
    const uint64_t id = OpenReady("link_actions.txt", "see https://example.org/a?b=1&c here\ngo https://fails.example/ now\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(OVDocumentPanes(id).front())->layout.Width() > 100; }));
    ASSERT_TRUE(ClickCharAt(id, 10, 0, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).x == 10 && Caret(id).y == 0; }));
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Open Link"}));
    ASSERT_TRUE(SpinUntil([&] { return opened.size() == 1; }));
    // The link is one value of the template: its "?", "&" and "=" add no parameter.
    EXPECT_EQ(opened[0], "https://s.example/find?q=https%3A%2F%2Fexample.org%2Fa%3Fb%3D1%26c&x=1");

    ASSERT_TRUE(ClickCharAt(id, 8, 1, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return Caret(id).x == 8 && Caret(id).y == 1; }));
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Open Link"}));
    ASSERT_TRUE(SpinUntil([&] { return opened.size() == 2; }));
    const std::string failed = "The link could not be opened: no application shows it";
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(id) == failed; })) << OVStatusMessage(id);

    // A stored program named by the link itself is refused in words and never started.
    items.m_item[0][1].m_sPath = u"$(ActiveString) --open";
    ASSERT_TRUE(OVSetActiveItems(items).Ok());
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Open Link"}));
    const std::string refused = "The program set for this kind of link is named by the link itself.";
    COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
    EXPECT_TRUE(SpinUntil([&] { return pane->message == refused; })) << pane->message;
    // A program of the user's own gets the link as one argument.
    items.m_item[0][1].m_sPath = u"viewer --url $(ActiveString)";
    ASSERT_TRUE(OVSetActiveItems(items).Ok());
    ASSERT_TRUE(ClickMenu(window, {"Edit", "Open Link"}));
    ASSERT_TRUE(SpinUntil([&] { return started.size() == 1; }));
    EXPECT_EQ(started[0], (std::vector<std::string>{"viewer", "--url", "https://fails.example/"}));
    EXPECT_EQ(opened.size(), 2u);

    // A file address opened in the editor: the file it names, once resolved.
    const std::filesystem::path other = m_folder / "linked other.txt";
    std::ofstream(other) << "the linked file\n";
    items.m_item[0][1] = {2, 0, 0, u""};
    ASSERT_TRUE(OVSetActiveItems(items).Ok());
    gchar* address = g_filename_to_uri(other.c_str(), nullptr, nullptr);
    const uint64_t linking = OpenReady("file_link.txt", std::string("open ") + address + " now\n");
    g_free(address);
    ASSERT_NE(linking, 0u);
    ASSERT_TRUE(Focus(OVDocumentWindow(linking)));
    ASSERT_TRUE(SpinUntil([&] { return OVPaneOf(OVDocumentPanes(linking).front())->layout.Width() > 100; }));
    ASSERT_TRUE(ClickCharAt(linking, 8, 0, 0.25));
    ASSERT_TRUE(SpinUntil([&] { return Caret(linking).x == 8 && Caret(linking).y == 0; }));
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(linking), {"Edit", "Open Link"}));
    EXPECT_TRUE(SpinUntil([&] { return CDocumentList::Shared().FindByPath(other.string()) != nullptr; }));
    EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace ov::gtk::test
