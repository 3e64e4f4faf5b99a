// The main menu in a document window under Xvfb with real clicks (xdotool): the Edit title
// opens its menu and Select All runs, items of commands without performers are greyed, the
// bar folds Insert and Convert into Edit when the window is narrow and gives them back when
// it is wide, Insert > Emoji & Symbols opens the chooser at the caret and types its choice,
// the recent files list the file just opened first, and choosing one deleted meanwhile asks
// whether to remove it.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/last_command.h"
#include "app/commands/menu/menu_lists.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/recent_files.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/user_defaults.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/support/text/said_in_words.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ov::gtk;

std::string Label(GMenuModel* model, int i)
{
    gchar* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    std::string text = label ? label : "";
    g_free(label);
    return text;
}

// The labels of the bar's menus.
std::vector<std::string> BarTitles(GtkApplication* app)
{
    GMenuModel* bar = gtk_application_get_menubar(app);
    std::vector<std::string> titles;
    for (int i = 0; i < g_menu_model_get_n_items(bar); ++i)
        titles.push_back(Label(bar, i));
    return titles;
}

// The submenu named label of model (in its sections too); null for none. The caller unrefs it.
GMenuModel* SubmenuNamed(GMenuModel* model, const std::string& label)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* sub = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
            if (Label(model, i) == label)
                return sub;
            g_object_unref(sub);
        }
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            GMenuModel* found = SubmenuNamed(section, label);
            g_object_unref(section);
            if (found)
                return found;
        }
    }
    return nullptr;
}

// Every item of model (sections flattened): label and action.
std::vector<std::pair<std::string, std::string>> Items(GMenuModel* model)
{
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            for (auto& item : Items(section))
                items.push_back(std::move(item));
            g_object_unref(section);
            continue;
        }
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        items.emplace_back(Label(model, i), action ? action : "");
        g_free(action);
    }
    return items;
}

GtkWidget* LabelShowing(GtkWidget* root, const std::string& text)
{
    return GtkTestLabelShowing(root, text);
}

GtkWidget* OpenPopover(GtkWidget* root)
{
    return GtkTestOpenPopover(root);
}

// The open document of the file at path; 0 for none.
uint64_t OpenDocumentAt(const std::string& path)
{
    for (const COVQuitDocument& d : OVOpenDocuments())
        if (const auto document = OVDocumentOf(d.id); document && document->Path() == path)
            return d.id;
    return 0;
}

class MainMenuWindowTest : public ::testing::Test {
protected:
    // Opens the file, reads it to its end and closes it: it heads the recent files.
    void OpenReadAndClose(const std::filesystem::path& path)
    {
        std::string error;
        const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        ASSERT_NE(doc, 0u) << error;
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(doc)->Reading(); }));
        OVCloseDocument(doc);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(doc); }));
    }
    // Chooses the recent file at tag as File > Recent Files does, waits until path opened from
    // it has been read and is the last command, and closes it again.
    void ChooseRecentAndClose(const std::filesystem::path& path, int64_t tag)
    {
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "openRecentURL", g_variant_new_int64(tag));
        uint64_t opened = 0;
        ASSERT_TRUE(SpinUntil([&] { return (opened = OpenDocumentAt(path.string())) != 0; }));
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened)->Reading(); }));
        ASSERT_NE(OVLastCommand(), nullptr);
        ASSERT_EQ(OVLastCommand()->action, "openRecentURL:");
        OVCloseDocument(opened);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened); }));
    }
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "MainMenu", &serial));
        m_file = GtkTestRoot() / ("menu-" + std::to_string(serial) + ".txt");
        ASSERT_TRUE(GtkTestOpenWritten(m_app, m_file, "one two three", m_doc));
        m_window = OVDocumentWindow(m_doc);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane())));
        Resize(1400);
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        for (GtkWidget* w = OVOpenPopoverOrNull(); w; w = OVOpenPopoverOrNull())
            gtk_popover_popdown(GTK_POPOVER(w));
        OVUserDefaults::Standard().Remove("OVMenuBarLimit");
        GtkTestQuitAndEnd(m_app);
    }
    GtkWidget* OVOpenPopoverOrNull() { return m_window ? OpenPopover(GTK_WIDGET(m_window)) : nullptr; }

    OvEditorView* Pane() { return OVDocumentPanes(m_doc).front(); }
    GtkWidget* MenuBar() { return GtkTestMenuBar(m_window); }
    // The window's width in pixels; waits until the bar has been fitted to it.
    void Resize(int width)
    {
        ASSERT_TRUE(GtkTestXDo(m_xid, {"windowsize", "WID", std::to_string(width), "600"}));
        ASSERT_TRUE(SpinUntil([&] { return std::abs(gtk_widget_get_width(GTK_WIDGET(m_window)) - width) <= 2; }))
            << gtk_widget_get_width(GTK_WIDGET(m_window));
        GtkTestSettle();
    }
    // A real click in the middle of widget, in the surface (window or popover) that shows it.
    bool Click(GtkWidget* widget) { return GtkTestClickMiddle(widget); }
    // Clicks the bar's title and waits for its menu to open; the menu's popover.
    GtkWidget* OpenMenu(const std::string& title)
    {
        GtkWidget* label = LabelShowing(MenuBar(), title);
        EXPECT_NE(label, nullptr) << title;
        if (!label || !Click(label))
            return nullptr;
        GtkWidget* popover = nullptr;
        SpinUntil([&] { return (popover = OpenPopover(MenuBar())) != nullptr; });
        return popover;
    }
    std::string Text() { return U16ToUtf8(OVDocumentOf(m_doc)->CoreDocument()->GetText()); }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    std::filesystem::path m_file;
    uint64_t m_doc = 0;
    std::string m_xid;
};

TEST_F(MainMenuWindowTest, TheEditTitleOpensItsMenuAndSelectAllRuns)
{
    ASSERT_FALSE(OVHasSelection(Pane()));
    GtkWidget* edit = OpenMenu("Edit");
    ASSERT_NE(edit, nullptr);
    GtkWidget* selectAll = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (selectAll = LabelShowing(edit, "Select All")) != nullptr; }));
    // Greyed: the items of Edit whose commands have no performer yet.
    GMenuModel* editModel = SubmenuNamed(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "Edit");
    ASSERT_NE(editModel, nullptr);
    std::string greyed;
    for (const auto& [label, action] : Items(editModel))
        if (action.starts_with("app.") && !g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action.substr(4).c_str()) &&
            action != "app.menuListPlaceholder" && greyed.empty())
            greyed = label;
    g_object_unref(editModel);
    ASSERT_FALSE(greyed.empty()) << "some command of Edit has no performer yet";
    GtkWidget* greyedLabel = LabelShowing(edit, greyed);
    ASSERT_NE(greyedLabel, nullptr) << greyed;
    EXPECT_FALSE(gtk_widget_is_sensitive(greyedLabel)) << greyed << " is greyed";
    EXPECT_TRUE(gtk_widget_is_sensitive(selectAll));
    ASSERT_TRUE(Click(selectAll));
    EXPECT_TRUE(SpinUntil([&] { return OVSelectedTextLimit(Pane(), 0) == std::u16string(u"one two three"); }));
}

TEST_F(MainMenuWindowTest, ANarrowWindowFoldsInsertAndConvertIntoEdit)
{
    const std::vector<std::string> wide = BarTitles(GTK_APPLICATION(m_app));
    ASSERT_EQ(wide.size(), 16u);
    EXPECT_FALSE(OVMainMenuIsFolded());
    Resize(500);
    ASSERT_TRUE(SpinUntil([] { return OVMainMenuIsFolded(); }));
    std::vector<std::string> narrow = wide;
    std::erase(narrow, "Insert");
    std::erase(narrow, "Convert");
    EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == narrow; }));
    GMenuModel* edit = SubmenuNamed(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "Edit");
    ASSERT_NE(edit, nullptr);
    GMenuModel* insert = SubmenuNamed(edit, "Insert");
    GMenuModel* convert = SubmenuNamed(edit, "Convert");
    EXPECT_TRUE(insert && convert) << "the two menus stand at the end of Edit";
    // The folded Insert still runs its items: its Emoji & Symbols is there.
    bool emoji = false;
    for (const auto& [label, action] : Items(insert))
        emoji = emoji || action == "app.orderFrontCharacterPalette";
    EXPECT_TRUE(emoji);
    for (GMenuModel* m : {edit, insert, convert})
        if (m)
            g_object_unref(m);
    Resize(1400);
    ASSERT_TRUE(SpinUntil([] { return !OVMainMenuIsFolded(); }));
    EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == wide; }));
    // While every frame keeps the main loop busy (a source at the drawing's priority always
    // ready, as on a slow machine), a narrower window still folds the bar, and a wider one
    // unfolds it: the fold does not wait for the loop to have nothing else to do.
    {
        const guint busy = g_idle_add_full(GDK_PRIORITY_REDRAW, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
                                           nullptr, nullptr);
        Resize(500);
        EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == narrow; }))
            << "the busy loop's narrow window folds the bar";
        Resize(1400);
        EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == wide; }))
            << "the busy loop's wide window unfolds the bar";
        g_source_remove(busy);
    }
    // "OVMenuBarLimit" above 0 is the room whatever the window's width.
    ASSERT_TRUE(OVUserDefaults::Standard().SetDouble("OVMenuBarLimit", 500));
    OVFitMainMenu();
    EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == narrow; }));
    OVUserDefaults::Standard().Remove("OVMenuBarLimit");
    OVFitMainMenu();
    EXPECT_TRUE(SpinUntil([&] { return BarTitles(GTK_APPLICATION(m_app)) == wide; }));
}

// The emoji chooser shown among the descendants of widget; null for none.
GtkWidget* ChooserUnder(GtkWidget* widget)
{
    for (GtkWidget* w = gtk_widget_get_first_child(widget); w; w = gtk_widget_get_next_sibling(w)) {
        if (GTK_IS_EMOJI_CHOOSER(w) && gtk_widget_get_mapped(w))
            return w;
        if (GtkWidget* found = ChooserUnder(w))
            return found;
    }
    return nullptr;
}

// Insert > Emoji & Symbols clicked types where the keys are: with the pane holding them, the
// toolkit's chooser at the pane's caret types the choice into the document; with the find
// bar's box holding them (Ctrl+D), the box's own chooser types it into the box, and the
// document stays as it was, unmodified.
TEST_F(MainMenuWindowTest, EmojiAndSymbolsOpensTheChooserAndTypesTheChoice)
{
    struct CCase {
        const char* name;
        bool findBar;
        const char* emoji;
    } cases[] = {{"the keys in the pane", false, "\U0001F600"}, {"the keys in the find bar", true, "\U0001F601"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OvFindBar* bar = nullptr;
        std::string findText;
        if (c.findBar) {
            OVDocumentOf(m_doc)->CoreDocument()->SetModifiedFlag(false);
            ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "ctrl+d"}));
            ASSERT_TRUE(SpinUntil([&] { return (bar = OVFindBarOf(m_doc)) && gtk_widget_get_mapped(OVFindBarFindField(bar)) && OVFindBarHasFocus(bar); }))
                << "View > Find Bar took the keys";
            findText = gtk_editable_get_text(GTK_EDITABLE(OVFindBarFindField(bar)));
            OVUpdateCommandStates();
        }
        const std::string before = Text();
        GtkWidget* insert = OpenMenu("Insert");
        ASSERT_NE(insert, nullptr);
        GtkWidget* item = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (item = LabelShowing(insert, "Emoji & Symbols")) != nullptr && gtk_widget_is_sensitive(item); }));
        ASSERT_TRUE(GtkTestWaitUntilStill(item) && Click(item));
        GtkWidget* holder = c.findBar ? OVFindBarFindField(bar) : GTK_WIDGET(OVTextViewOf(Pane()));
        GtkWidget* chooser = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (chooser = ChooserUnder(holder)) != nullptr; }))
            << (c.findBar ? "the chooser opens at the box's caret" : "the chooser opens at the pane's caret");
        g_signal_emit_by_name(chooser, "emoji-picked", c.emoji);
        if (c.findBar) {
            EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(holder))).find(c.emoji) != std::string::npos; }))
                << gtk_editable_get_text(GTK_EDITABLE(holder));
            EXPECT_EQ(Text(), before) << "nothing typed into the document";
            EXPECT_FALSE(OVDocumentOf(m_doc)->CoreDocument()->m_bModified) << "the document is not modified";
        } else {
            EXPECT_TRUE(SpinUntil([&] { return Text().find(c.emoji) != std::string::npos; })) << Text();
        }
        gtk_popover_popdown(GTK_POPOVER(chooser));
        if (c.findBar)
            EXPECT_TRUE(SpinUntil([&] { return OVFindBarHasFocus(bar); })) << "the box holds the keys";
        else
            EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(Pane()))); })) << "the pane holds the keys";
    }
}

// With the document's pane frozen (work on another thread changing its document), Insert >
// Emoji & Symbols clicked opens no chooser and the status line says why.
TEST_F(MainMenuWindowTest, EmojiAndSymbolsOnAFrozenPaneSaysWhy)
{
    const std::string before = Text();
    OVFreezePane(Pane(), true);
    GtkWidget* insert = OpenMenu("Insert");
    ASSERT_NE(insert, nullptr);
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = LabelShowing(insert, "Emoji & Symbols")) != nullptr && gtk_widget_is_sensitive(item); }));
    ASSERT_TRUE(GtkTestWaitUntilStill(item) && Click(item));
    EXPECT_TRUE(SpinUntil([&] { return OVStatusMessage(m_doc).find("Emoji & Symbols cannot type") != std::string::npos; }))
        << OVStatusMessage(m_doc);
    EXPECT_EQ(ChooserUnder(GTK_WIDGET(OVTextViewOf(Pane()))), nullptr) << "no chooser";
    OVFreezePane(Pane(), false);
    EXPECT_EQ(Text(), before);
}

/// The titles of File > Recent Files as the menu model holds them.
std::vector<std::string> RecentTitles(GApplication* app)
{
    std::vector<std::string> titles;
    OVUpdateCommandStates();
    GMenuModel* file = SubmenuNamed(gtk_application_get_menubar(GTK_APPLICATION(app)), "File");
    GMenuModel* list = file ? SubmenuNamed(file, "Recent Files") : nullptr;
    for (const auto& [label, action] : list ? Items(list) : std::vector<std::pair<std::string, std::string>> {})
        titles.push_back(label);
    if (list)
        g_object_unref(list);
    if (file)
        g_object_unref(file);
    return titles;
}

TEST_F(MainMenuWindowTest, AFileNameWithAnUnderscoreIsShownAsItIs)
{
    // Menus take "_" as the mark of an access key; the list doubles it, which the menu
    // shows as one underscore.
    const std::filesystem::path named = GtkTestRoot() / "my_notes.txt";
    std::ofstream(named) << "notes";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), named.string(), error);
    ASSERT_NE(doc, 0u) << error;
    const std::vector<std::string> titles = RecentTitles(G_APPLICATION(m_app));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0], "my__notes.txt");
    OVCloseDocument(doc);
}

TEST_F(MainMenuWindowTest, RecentFilesListTheFileJustOpenedAndOfferToRemoveAGoneOne)
{
    auto recent = [&] {
        std::vector<std::string> titles;
        OVUpdateCommandStates();
        GMenuModel* file = SubmenuNamed(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "File");
        GMenuModel* list = file ? SubmenuNamed(file, "Recent Files") : nullptr;
        for (const auto& [label, action] : list ? Items(list) : std::vector<std::pair<std::string, std::string>> {})
            titles.push_back(label);
        if (list)
            g_object_unref(list);
        if (file)
            g_object_unref(file);
        return titles;
    };
    const std::filesystem::path other = GtkTestRoot() / "opened-last.txt";
    std::ofstream(other) << "later";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), other.string(), error);
    ASSERT_NE(doc, 0u) << error;
    std::vector<std::string> titles = recent();
    ASSERT_GE(titles.size(), 2u);
    // The current document lies in the same folder: names only.
    EXPECT_EQ(titles[0], "opened-last.txt");
    EXPECT_EQ(titles[1], m_file.filename().string());
    // Gone meanwhile: choosing it asks; "No" keeps it, "Yes" removes it.
    OVCloseDocument(doc);
    std::filesystem::remove(other);
    titles = recent();
    ASSERT_FALSE(titles.empty());
    const std::string gone = OVDisplayPath(other.string());
    EXPECT_EQ(titles[0], other.filename().string());
    for (int response : {GTK_RESPONSE_NO, GTK_RESPONSE_YES}) {
        g_action_group_activate_action(G_ACTION_GROUP(m_app), "openRecentURL", g_variant_new_int64(OVRecentFilesTagBase));
        GtkWidget* question = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (question = GtkTestMessageShowing()) != nullptr; }));
        const std::string text = GtkTestStringProperty(question, "text");
        EXPECT_NE((text + GtkTestStringProperty(question, "secondary-text")).find(gone), std::string::npos) << text;
        gtk_dialog_response(GTK_DIALOG(question), response);  // answered and closed at once
        const std::vector<std::string> paths = CRecentFiles::Shared().RecentDocuments();
        const bool listed = std::find(paths.begin(), paths.end(), other.string()) != paths.end();
        EXPECT_EQ(listed, response == GTK_RESPONSE_NO);
    }
}

// A file whose name is not UTF-8 ("caf\xE9.txt", Latin-1) in File > Recent Files: listed by a
// readable title (U+FFFD for the byte), and chosen there after it was closed it opens again by
// its own bytes.
TEST_F(MainMenuWindowTest, ARecentFileNamedInBytesThatAreNotUtf8IsListedReadablyAndOpensByItsBytes)
{
    const std::filesystem::path named = GtkTestRoot() / "recent-bytes" / "caf\xE9.txt";
    std::filesystem::create_directories(named.parent_path());
    std::ofstream(named) << "bytes\n";
    ASSERT_NO_FATAL_FAILURE(OpenReadAndClose(named));
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    const std::vector<std::string> titles = RecentTitles(G_APPLICATION(m_app));
    ASSERT_FALSE(titles.empty());
    const std::string shown = OVDisplayPath(named.string());
    EXPECT_EQ(titles[0], shown);
    EXPECT_NE(shown.find("caf\xEF\xBF\xBD.txt"), std::string::npos) << shown;
    EXPECT_TRUE(g_utf8_validate(titles[0].data(), gssize(titles[0].size()), nullptr));

    // Its menu item's action (the popover's submenu of recent files is not reached by a click
    // here), as the recent list's other case chooses an entry.
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "openRecentURL", g_variant_new_int64(OVRecentFilesTagBase));
    uint64_t opened = 0;
    ASSERT_TRUE(SpinUntil([&] { return (opened = OpenDocumentAt(named.string())) != 0; })) << "the raw-named file opens again";
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened)->Reading(); }));
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(opened)->CoreDocument()->GetText()), "bytes\n");
    OVCloseDocument(opened);
}

// File > Recent Files chosen, then Repeat Last Command after the list changed (the file chosen
// moved to the top, another took its place): the same file opens again, not the one now at
// its place in the list.
TEST_F(MainMenuWindowTest, RepeatingARecentFileOpensThatFileAfterTheListChanged)
{
    const std::filesystem::path first = GtkTestRoot() / "repeat-first.txt", second = GtkTestRoot() / "repeat-second.txt";
    for (const std::filesystem::path& path : {first, second}) {
        std::ofstream(path) << path.filename().string();
        ASSERT_NO_FATAL_FAILURE(OpenReadAndClose(path));
    }
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    std::vector<std::string> titles = RecentTitles(G_APPLICATION(m_app));
    ASSERT_GE(titles.size(), 2u);
    ASSERT_EQ(titles[1], first.filename().string());
    ASSERT_NO_FATAL_FAILURE(ChooseRecentAndClose(first, OVRecentFilesTagBase + 1));
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    titles = RecentTitles(G_APPLICATION(m_app));
    ASSERT_GE(titles.size(), 2u);
    ASSERT_EQ(titles[1], second.filename().string()) << "the list changed";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane())));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "shift+ctrl+g"}));  // Repeat Last Command
    EXPECT_TRUE(SpinUntil([&] { return OpenDocumentAt(first.string()) != 0; })) << "the file chosen opens again";
    EXPECT_EQ(OpenDocumentAt(second.string()), 0u);
    for (const std::filesystem::path& path : {first, second})
        if (const uint64_t doc = OpenDocumentAt(path.string())) {
            ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(doc)->Reading(); }));
            OVCloseDocument(doc);
        }
}

// File > Recent Files chosen, then the file changes on disk or in the list, then Repeat Last
// Command by its key (Shift+Ctrl+G): a file still on disk opens, taken off the list or not;
// a deleted one still listed is offered for removal; a deleted one no longer listed is said
// to be missing, naming it (there is nothing to remove). Nothing else opens.
TEST_F(MainMenuWindowTest, RepeatingARecentFileThatChangedSinceOpensItOrSaysWhyNot)
{
    enum class EThen { Opens, AsksToRemove, SaysMissing };
    struct CRow {
        const char* name;
        bool deleted;
        bool unlisted;
        EThen then;
    } const rows[] = {
        {"repeat-kept.txt", false, false, EThen::Opens},
        {"repeat-unlisted.txt", false, true, EThen::Opens},
        {"repeat-deleted.txt", true, false, EThen::AsksToRemove},
        {"repeat-deleted-unlisted.txt", true, true, EThen::SaysMissing},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::filesystem::path path = GtkTestRoot() / row.name;
        std::ofstream(path) << row.name;
        ASSERT_NO_FATAL_FAILURE(OpenReadAndClose(path));
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        ASSERT_FALSE(RecentTitles(G_APPLICATION(m_app)).empty());
        ASSERT_NO_FATAL_FAILURE(ChooseRecentAndClose(path, OVRecentFilesTagBase));
        uint64_t opened = 0;
        if (row.deleted)
            std::filesystem::remove(path);
        if (row.unlisted)
            CRecentFiles::Shared().RemoveRecentDocument(path.string());
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(Pane())));
        ASSERT_TRUE(GtkTestXDo(m_xid, {"key", "--window", "WID", "shift+ctrl+g"}));
        if (row.then == EThen::Opens) {
            ASSERT_TRUE(SpinUntil([&] { return (opened = OpenDocumentAt(path.string())) != 0; })) << "the file opens again";
            ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened)->Reading(); }));
            EXPECT_EQ(U16ToUtf8(OVDocumentOf(opened)->CoreDocument()->GetText()), row.name);
            OVCloseDocument(opened);
            ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(opened); }));
            continue;
        }
        GtkWidget* message = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (message = GtkTestMessageShowing()) != nullptr; }));
        const std::string text = GtkTestStringProperty(message, "text");
        const std::string said = text + " " + GtkTestStringProperty(message, "secondary-text");
        EXPECT_NE(said.find(OVDisplayPath(path.string())), std::string::npos) << said;
        EXPECT_EQ(said.find("recent file/folder list?") != std::string::npos, row.then == EThen::AsksToRemove) << said;
        EXPECT_NE(text.find("cannot be found"), std::string::npos) << text;
        EXPECT_FALSE(HoldsBareCode(said)) << said;
        EXPECT_EQ(OpenDocumentAt(path.string()), 0u);
        gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_NO);
        ASSERT_TRUE(SpinUntil([&] { return GtkTestMessageShowing() == nullptr; }));
    }
}

// View > Toolbars > CSV Bar chosen with the mouse shows the band: its check mark (of its own,
// beside the other bands') turns on and "OVToolbarCsv" is stored; chosen again, both turn off.
TEST_F(MainMenuWindowTest, ViewToolbarsCsvBarFlipsItsCheckMarkAndStoresTheBand)
{
    OVUserDefaults::Standard().Remove("OVToolbarCsv");
    const std::string csv = OVPerTagActionName("toggleToolbarBand:", 2);
    const std::string main = OVPerTagActionName("toggleToolbarBand:", 0);
    const auto checked = [&](const std::string& action) {
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), action.c_str());
        const bool on = state && g_variant_get_boolean(state);
        if (state)
            g_variant_unref(state);
        return on;
    };
    ASSERT_TRUE(SpinUntil([&] { return checked(main); })) << "the main band is shown by default";
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        ASSERT_EQ(checked(csv), !shown);
        GtkWidget* view = OpenMenu("View");
        ASSERT_NE(view, nullptr);
        GtkWidget* toolbars = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (toolbars = LabelShowing(view, "Toolbars")) != nullptr; }));
        ASSERT_TRUE(Click(toolbars));
        GtkWidget* item = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (item = LabelShowing(view, "CSV Bar")) != nullptr; }));
        ASSERT_TRUE(Click(item));
        ASSERT_TRUE(SpinUntil([&] { return checked(csv) == shown; }));
        EXPECT_EQ(OVUserDefaults::Standard().Json("OVToolbarCsv"), std::optional<std::string>(shown ? "true" : "false"));
        EXPECT_TRUE(checked(main)) << "the other bands keep their marks";
        SpinUntil([&] { return OpenPopover(MenuBar()) == nullptr; });
    }
    OVUserDefaults::Standard().Remove("OVToolbarCsv");
}

// View > Split > Split Window chosen by real clicks splits the window, then joins its panes
// again, and closes the menu each time as its key does: no menu of the bar stays open (the
// first item of a submenu lies where the Edit title would be in the window, and the toolkit
// made the pointer enter the bar there as the menus closed), and the keys are in a pane.
TEST_F(MainMenuWindowTest, SplitWindowClickedInTheViewMenuSplitsAndClosesTheMenu)
{
    for (const size_t panes : {size_t(2), size_t(1)}) {
        SCOPED_TRACE(panes);
        ASSERT_TRUE(GtkTestClickMenu(m_window, {"View", "Split", "Split Window"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(m_doc).size() == panes; }));
        ASSERT_TRUE(GtkTestSettle(4));
        EXPECT_EQ(OpenPopover(MenuBar()), nullptr) << "the menu closed";
        EXPECT_EQ(OVOpenPopoverOrNull(), nullptr) << "no popover of the window is open";
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(m_window));
        bool inPane = false;
        for (OvEditorView* pane : OVDocumentPanes(m_doc))
            inPane = inPane || (focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(pane)));
        EXPECT_TRUE(inPane) << "the focus is in a pane, not in the menu";
    }
}

// One document in two panes (View > Split > Split Window by real clicks): Move Line Down by
// its key (Shift+Ctrl+Down) in the first pane, then Ctrl+Z and Ctrl+Y, keep the second pane's
// caret on its word as its line trades places (it went a line off before: the move was told
// the other pane as a copy put in and the line taken out).
TEST_F(MainMenuWindowTest, MoveLineInOnePaneKeepsTheOtherPanesCaretOnItsWord)
{
    const std::filesystem::path file = GtkTestRoot() / "moved-lines-two-panes.txt";
    const uint64_t doc = GtkTestOpenInFront(m_app, file, "alpha\nbeta\ngamma\ndelta\n");
    ASSERT_NE(doc, 0u);
    GtkWindow* window = OVDocumentWindow(doc);
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(doc).front())));
    ASSERT_TRUE(GtkTestClickMenu(window, {"View", "Split", "Split Window"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentPanes(doc).size() == 2; }));
    ASSERT_TRUE(GtkTestSettle(4));
    const auto keys = [&](std::vector<std::string> names) {
        std::vector<std::string> args{"key", "--window", "WID", "--delay", "40"};
        args.insert(args.end(), names.begin(), names.end());
        return GtkTestXDo(xid, args) && GtkTestSettle();
    };
    const auto text = [&](size_t pane) { return GTK_WIDGET(OVTextViewOf(OVDocumentPanes(doc)[pane])); };
    const auto caret = [&](size_t pane) { return OVCoreViewOf(OVDocumentPanes(doc)[pane])->m_ViewData.m_ptLogicalCaret; };
    const auto line = [&](int64_t y) { return U16ToUtf8(OVDocumentOf(doc)->CoreDocument()->GetLineText(y)); };
    // The second pane's caret after "ga" of "gamma".
    ASSERT_TRUE(GtkTestClickMiddle(text(1)));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text(1)); }));
    ASSERT_TRUE(keys({"ctrl+Home", "Down", "Down", "Right", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return caret(1).y == 2 && caret(1).x == 2; })) << caret(1).y << "," << caret(1).x;
    // "beta" goes down past "gamma" in the first pane.
    ASSERT_TRUE(GtkTestClickMiddle(text(0)));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(text(0)); }));
    ASSERT_TRUE(keys({"ctrl+Home", "Down"}));
    struct CStep {
        const char* name;
        std::vector<std::string> keys;
        int64_t gammaLine;
    };
    const CStep steps[] = {{"move line down", {"shift+ctrl+Down"}, 1}, {"undo", {"ctrl+z"}, 2}, {"redo", {"ctrl+y"}, 1}};
    for (const CStep& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(keys(step.keys));
        ASSERT_TRUE(SpinUntil([&] { return line(step.gammaLine) == "gamma"; })) << line(1) << "|" << line(2);
        ASSERT_TRUE(GtkTestSettle());
        EXPECT_EQ(caret(1).y, step.gammaLine) << "the second pane's caret on its line";
        EXPECT_EQ(caret(1).x, 2);
    }
    // Back as the file was, so that the quit asks nothing.
    ASSERT_TRUE(keys({"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return line(1) == "beta" && !OVDocumentOf(doc)->CoreDocument()->m_bModified; }));
}

}  // namespace
