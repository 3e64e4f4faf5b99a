// The application in this process under Xvfb: the launch's untitled window and launch time,
// the command actions, a second application after the first ended, and quitting with edited
// documents by the quit action, by the last window's close and by SIGTERM.

#include "app/shell/gtk/ov_application.h"
#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/gtk/main_menu.h"
#include "app/commands/menu/menu_lists.h"
#include "app/shell/options.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "tests/support/latch.h"
#include "tests/app/shell/gtk/no_application_left.h"
#include "app/shell/strings.h"
#include "core/runtime/host/csv_modes.h"

#include "tests/app/documents/gtk/held_csv_switch.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/app/shell/gtk/toolkit_warnings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <csignal>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartApplication(m_app, "App"));
        ASSERT_EQ(OVOpenDocuments().size(), 1u);
        m_doc = OVOpenDocuments().front().id;
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* question = OVOpenQuestion())
            gtk_dialog_response(GTK_DIALOG(question), GTK_RESPONSE_REJECT);
        if (GtkWidget* message = OVOpenQuitMessage())
            gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_OK);
        GtkTestQuitAndEnd(m_app);
    }

    void Edit(uint64_t doc, const char* text)
    {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(doc);
        ASSERT_FALSE(panes.empty());
        ASSERT_TRUE(OVInsertString(panes.front(), Utf8ToU16(text), false, false));
    }
    void Activate(const char* action)
    {
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, g_variant_new_int64(0));
    }
    bool Answer(int response)
    {
        if (!SpinUntil([] { return OVOpenQuestion() != nullptr; }))
            return false;
        gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), response);
        return true;
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    OvApplication* m_app = nullptr;
    uint64_t m_doc = 0;
};

}  // namespace

TEST_F(AppWindowTest, PlainLaunchShowsTheLaunchTimeAndTheCommands)
{
    EXPECT_TRUE(SpinUntil([&] { return !OVStatusMessage(m_doc).empty(); }));
    EXPECT_EQ(OVStatusMessage(m_doc).rfind("Orvane was launched.", 0), 0u) << OVStatusMessage(m_doc);
    EXPECT_TRUE(OVCommandEnabled(GTK_APPLICATION(m_app), "ID_QUIT_ALL"));
    EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "terminate"));
    // The reset of all settings runs; workspaces come with their subsystem.
    EXPECT_TRUE(OVCommandEnabled(GTK_APPLICATION(m_app), "ID_RESET_ALL"));
    for (const char* disabled : {"ID_WORKSPACE_OPEN", "ID_SAVE_WORKSPACE", "ID_LOAD_WORKSPACE",
                                 "ID_ERASE_WORKSPACE", "ID_WORKSPACE_SAVE_CURRENT", "ID_WORKSPACE_SAVE_AS"}) {
        SCOPED_TRACE(disabled);
        const COVCommandEntry* entry = CCommandRegistry::Shared().Entry(disabled);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), OVActionNameOf(entry->action).c_str()));
        EXPECT_FALSE(OVCommandEnabled(GTK_APPLICATION(m_app), disabled));
    }
}

TEST_F(AppWindowTest, QuitWithAnEditedDocumentAsksCancelKeepsRunningDontSaveQuits)
{
    EXPECT_FALSE(OVLogoutInhibitWanted(m_app));
    Edit(m_doc, "text");
    EXPECT_TRUE(OVLogoutInhibitWanted(m_app));
    Activate("terminate");
    ASSERT_TRUE(Answer(GTK_RESPONSE_CANCEL));
    GtkTestSettle();
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    ASSERT_EQ(OVOpenDocuments().size(), 1u);
    EXPECT_TRUE(OVOpenDocuments().front().edited);

    Activate("terminate");
    ASSERT_TRUE(Answer(GTK_RESPONSE_REJECT));
    EXPECT_TRUE(OVQuitOf(m_app).Terminated());
    EXPECT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
}

// quitCheck while a quit asks about an edited document: the question is answered Cancel,
// then the application quits without saving.
TEST_F(AppWindowTest, QuitCheckEndsAQuitThatIsAskingAndSavesNothing)
{
    const std::filesystem::path file = GtkTestRoot() / "quit-check.txt";
    std::ofstream(file) << "kept\n";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(doc).empty(); }));
    Edit(doc, "typed ");
    Activate("terminate");
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; }));
    OVQuitCheck(m_app);
    EXPECT_EQ(OVOpenQuestion(), nullptr);
    EXPECT_TRUE(OVQuitOf(m_app).Terminated());
    EXPECT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    EXPECT_EQ(Read(file), "kept\n");
}

TEST_F(AppWindowTest, ClosingTheLastWindowGoesThroughTheQuitPath)
{
    Edit(m_doc, "text");
    gtk_window_close(OVDocumentWindow(m_doc));
    ASSERT_TRUE(Answer(GTK_RESPONSE_CANCEL));
    EXPECT_NE(OVDocumentWindow(m_doc), nullptr);
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
}

TEST_F(AppWindowTest, SaveAnsweredQuitsOnlyAfterTheSaveWrote)
{
    const std::filesystem::path file = GtkTestRoot() / "saved.txt";
    std::ofstream(file) << "old";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    Edit(doc, "new ");
    const std::string text = U16ToUtf8(OVDocumentOf(doc)->CoreDocument()->GetText());
    ASSERT_NE(text, "old");
    Activate("terminate");
    ASSERT_TRUE(Answer(GTK_RESPONSE_ACCEPT));
    // The save runs later: nothing has quit yet.
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    EXPECT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); }));
    EXPECT_EQ(Read(file), text);
}

TEST_F(AppWindowTest, AFailedSaveCancelsTheQuitAndKeepsTheText)
{
    // The file's folder goes away after the open: its save cannot be written.
    const std::filesystem::path folder = GtkTestRoot() / "gone";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "f.txt";
    std::ofstream(file) << "old";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    Edit(doc, "unsaved");
    std::filesystem::remove_all(folder);
    Activate("terminate");
    ASSERT_TRUE(Answer(GTK_RESPONSE_ACCEPT));
    EXPECT_TRUE(SpinUntil([] { return OVOpenQuitMessage() != nullptr; }));
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    ASSERT_EQ(OVOpenDocuments().size(), 1u);
    EXPECT_TRUE(OVOpenDocuments().front().edited);
}

TEST_F(AppWindowTest, SigtermWithAnEditedDocumentRunsTheReview)
{
    Edit(m_doc, "keep me");
    std::raise(SIGTERM);
    ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; }));
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    EXPECT_TRUE(OVQuitOf(m_app).Pending());
    gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), GTK_RESPONSE_CANCEL);
    EXPECT_FALSE(OVQuitOf(m_app).Pending());
    ASSERT_EQ(OVOpenDocuments().size(), 1u);
    EXPECT_TRUE(OVOpenDocuments().front().edited);
}

TEST_F(AppWindowTest, SigtermWithoutEditsQuits)
{
    std::raise(SIGTERM);
    EXPECT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); }));
}

TEST_F(AppWindowTest, QuitAllClosesEditedDocumentsWithoutAsking)
{
    Edit(m_doc, "gone");
    Activate("closeAllWithoutSave");
    EXPECT_EQ(OVOpenQuestion(), nullptr);
    EXPECT_TRUE(OVQuitOf(m_app).Terminated());
}

// "Save and close all": the edited documents are saved, then all close and the application
// quits; a document edited after its save (here a queued edit between the saves) is asked
// about instead of being closed with its edit lost, and a cancel keeps it and the application.
TEST_F(AppWindowTest, SaveAndCloseAllAsksAboutADocumentEditedAfterItsSave)
{
    struct CCase {
        const char* name;
        bool editAfterSave;
        int answer;  // to the question about the document edited after its save
        bool terminated;
    } cases[] = {{"edited_after_save_cancel", true, GTK_RESPONSE_CANCEL, false},
                 {"edited_after_save_dont_save", true, GTK_RESPONSE_REJECT, true}};
    int serial = 0;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(OVQuitOf(m_app).Terminated());
        const std::filesystem::path first = GtkTestRoot() / ("first" + std::to_string(++serial) + ".txt");
        const std::filesystem::path second = GtkTestRoot() / ("second" + std::to_string(serial) + ".txt");
        std::ofstream(first) << "1";
        std::ofstream(second) << "2";
        std::string error;
        const uint64_t a = OVOpenDocument(GTK_APPLICATION(m_app), first.string(), error);
        const uint64_t b = OVOpenDocument(GTK_APPLICATION(m_app), second.string(), error);
        ASSERT_TRUE(a && b) << error;
        Edit(a, "a");
        Edit(b, "b");
        Activate("saveAndCloseAll");
        if (c.editAfterSave) {
            // Types into the first document as soon as its save wrote, while the second
            // one's save is still queued.
            ASSERT_TRUE(SpinUntil([&] {
                if (Read(first) != "a1")
                    return false;
                OVInsertString(OVDocumentPanes(a).front(), u"late ", false, false);
                return true;
            }));
            ASSERT_TRUE(OVDocumentOf(b)) << "the edit came before the close";
            ASSERT_TRUE(Answer(c.answer));
        }
        EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(b) == nullptr; })) << "the unchanged one closes";
        EXPECT_EQ(Read(first), "a1");
        EXPECT_EQ(Read(second), "b2");
        if (c.terminated) {
            EXPECT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); }));
            return;  // the application has quit: the next cases need a new one
        }
        GtkTestSettle();
        EXPECT_FALSE(OVQuitOf(m_app).Terminated());
        ASSERT_NE(OVDocumentOf(a), nullptr);
        EXPECT_TRUE(OVDocumentOf(a)->IsEdited());
        EXPECT_NE(U16ToUtf8(OVDocumentOf(a)->CoreDocument()->GetText()).find("late "), std::string::npos);
        OVMarkDocumentUnchanged(a);
        OVCloseDocument(a);
    }
}

TEST_F(AppWindowTest, SaveAndCloseAllSavesClosesAndQuits)
{
    const std::filesystem::path file = GtkTestRoot() / "all.txt";
    std::ofstream(file) << "1";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    Edit(doc, "x");
    Activate("saveAndCloseAll");
    EXPECT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); }));
    EXPECT_EQ(OVOpenQuestion(), nullptr);
    EXPECT_EQ(Read(file), "x1");
    EXPECT_TRUE(OVOpenDocuments().empty());
}

namespace {

bool ActionEnabled(OvApplication* app, const char* name)
{
    OVUpdateCommandStates();
    return g_action_group_get_action_enabled(G_ACTION_GROUP(app), name);
}

}  // namespace

// The registry's commands as actions: live enabled states, commands run by ID with their
// tags, owners that have not come yet, and a modal window disabling everything.
TEST_F(AppWindowTest, SaveIsEnabledOnlyOnceTheDocumentIsEdited)
{
    const std::filesystem::path file = GtkTestRoot() / "enabled.txt";
    std::ofstream(file) << "text";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    EXPECT_FALSE(ActionEnabled(m_app, "saveDocument")) << "nothing to save";
    Edit(doc, "x");
    EXPECT_TRUE(ActionEnabled(m_app, "saveDocument"));
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "saveDocument", g_variant_new_int64(0));
    EXPECT_TRUE(SpinUntil([&] { return Read(file) == "xtext"; }));
    EXPECT_FALSE(ActionEnabled(m_app, "saveDocument")) << "saved";
}

// The states follow a change of the current document at idle, with no one asking: Save is
// enabled on the edited tab and disabled on the unchanged one.
TEST_F(AppWindowTest, SaveFollowsTheSelectedTab)
{
    std::string error;
    std::vector<uint64_t> docs;
    for (const char* name : {"tab-edited.txt", "tab-plain.txt"}) {
        const std::filesystem::path file = GtkTestRoot() / name;
        std::ofstream(file) << name;
        docs.push_back(OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error));
        ASSERT_NE(docs.back(), 0u) << error;
    }
    ASSERT_EQ(OVDocumentWindow(docs[0]), OVDocumentWindow(docs[1]));
    ASSERT_TRUE(OVSelectDocument(docs[0]));
    Edit(docs[0], "x");
    auto saveEnabled = [&] { return bool(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "saveDocument")); };
    EXPECT_TRUE(SpinUntil(saveEnabled));
    ASSERT_TRUE(OVSelectDocument(docs[1]));
    EXPECT_TRUE(SpinUntil([&] { return !saveEnabled(); })) << "the unchanged tab has nothing to save";
    ASSERT_TRUE(OVSelectDocument(docs[0]));
    EXPECT_TRUE(SpinUntil(saveEnabled));
    OVMarkDocumentUnchanged(docs[0]);
}

TEST_F(AppWindowTest, CommandsRunByIdWithTheirTags)
{
    std::string error;
    std::vector<uint64_t> docs;
    for (const char* name : {"cmd-a.txt", "cmd-b.txt", "cmd-c.txt"}) {
        const std::filesystem::path file = GtkTestRoot() / name;
        std::ofstream(file) << name;
        docs.push_back(OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error));
        ASSERT_NE(docs.back(), 0u) << error;
    }
    GtkWindow* window = OVDocumentWindow(docs[0]);
    // The first tab selected.
    ASSERT_TRUE(OVSelectDocument(docs[0]));
    ASSERT_EQ(OVCurrentDocumentIn(window), docs[0]);
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_LEFT_DOC"));
    EXPECT_EQ(OVCurrentDocumentIn(window), docs[2]) << "left of the first tab is the last";
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_RIGHT_DOC"));
    EXPECT_EQ(OVCurrentDocumentIn(window), docs[0]);

    // Closed a, then b; b open again: the most recently closed file that is not open is a.
    const std::string a = OVDocumentPath(docs[0]), b = OVDocumentPath(docs[1]);
    OVCloseDocument(docs[0]);
    OVCloseDocument(docs[1]);
    ASSERT_NE(OVOpenDocument(GTK_APPLICATION(m_app), b, error), 0u);
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_MOST_RECENT_CLOSED_FILE"));
    bool reopened = false;
    for (const COVQuitDocument& doc : OVOpenDocuments())
        reopened = reopened || OVDocumentPath(doc.id) == a;
    EXPECT_TRUE(reopened);

    // Commands whose owners have not come are there and disabled.
    for (const char* id : {"ID_RESTORE_DELETED", "ID_FILE_SAVE_EXIT", "ID_MARKDOWN_BOLD"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(OVCommandEnabled(GTK_APPLICATION(m_app), id));
        EXPECT_FALSE(OVRunCommand(GTK_APPLICATION(m_app), id));
    }
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "sortLines"));
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "barButtonCommand"));
}

TEST_F(AppWindowTest, AModalWindowDisablesEveryCommand)
{
    const char* enabled[] = {"exitAll", "toggleOverwrite", "openMostRecentlyClosed", "closeAllWithoutSave",
                             "performMiniaturize", "performZoom", "arrangeInFront", "toggleStatusBar"};
    for (const char* name : enabled)
        EXPECT_TRUE(ActionEnabled(m_app, name)) << name;
    GtkWindow* modal = GTK_WINDOW(gtk_window_new());
    gtk_window_set_modal(modal, TRUE);
    gtk_window_set_transient_for(modal, OVDocumentWindow(m_doc));
    gtk_window_present(modal);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(modal)); }));
    // The idle revalidation runs (later on a loaded machine).
    auto allEnabledAre = [&](bool state) {
        for (const char* name : enabled)
            if (bool(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), name)) != state)
                return false;
        return true;
    };
    SpinUntil([&] { return allEnabledAre(false); });
    for (const char* name : enabled)
        EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), name)) << name;
    EXPECT_FALSE(OVRunCommand(GTK_APPLICATION(m_app), "ID_EXIT_ALL"));
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
    gtk_window_destroy(modal);
    SpinUntil([&] { return allEnabledAre(true); });
    for (const char* name : enabled)
        EXPECT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), name)) << name;
}

// The menu bar from the base menu: its menus in order, items on their actions and tags,
// and the keys the keyboard service shows (the Windows style).
TEST_F(AppWindowTest, TheMenuBarShowsTheBaseMenuWithItsKeys)
{
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(m_app));
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> titles;
    GMenuModel* file = nullptr;
    for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        titles.push_back(label ? label : "");
        if (titles.back() == "File")
            file = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        g_free(label);
    }
    // The sixteen menus of the menu template, built over the base menu.
    EXPECT_EQ(titles, (std::vector<std::string> {"File", "Edit", "Insert", "Convert", "Bookmarks", "Search", "View",
                                                 "CSV", "Sort", "Compare", "Macros", "Tools", "AI", "Plug-ins", "Window",
                                                 "Help"}));
    ASSERT_NE(file, nullptr);
    // Find "Save" in File's sections.
    std::string saveAction;
    for (int s = 0; s < g_menu_model_get_n_items(file); ++s) {
        GMenuModel* section = g_menu_model_get_item_link(file, s, G_MENU_LINK_SECTION);
        for (int i = 0; section && i < g_menu_model_get_n_items(section); ++i) {
            gchar* label = nullptr;
            gchar* action = nullptr;
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            if (label && std::string(label) == "Save" && action)
                saveAction = action;
            g_free(label);
            g_free(action);
        }
        if (section)
            g_object_unref(section);
    }
    g_object_unref(file);
    EXPECT_EQ(saveAction, "app.saveDocument");
    struct CKey {
        const char* action;
        const char* accel;
    } keys[] = {{"app.showGrepPanel(int64 0)", "<Control><Shift>f"},
                {"app.groupBookmark(int64 -1)", "<Shift>F2"},
                // Function and punctuation keys read from the menu data as key strings.
                {"app.toggleBookmark(int64 0)", "<Control>F2"},
                {"app.tagJump(int64 0)", "F10"},
                // Ctrl+? only when no other key qualifies: Ctrl+F1.
                {"app.showHelpTopics(int64 0)", "<Control>F1"},
                // The document keys are the commands' (the windows have no actions of their own).
                {"app.saveDocument(int64 0)", "<Control>s"},
                {"app.saveDocumentAs(int64 0)", "<Control><Shift>s"},
                {"app.performClose(int64 0)", "<Control>w"},
                {"app.openDocument(int64 0)", "<Control>o"},
                {"app.newDocument(int64 0)", "<Control>n"},
                {"app.terminate(int64 0)", "<Control>q"}};
    // The keys the keyboard service shows on the items (the menu bar sets no accelerators).
    std::function<const COVMenuItem*(const COVMenu&, std::string_view, int64_t)> find =
        [&](const COVMenu& menu, std::string_view action, int64_t tag) -> const COVMenuItem* {
        for (const COVMenuItem& item : menu.items) {
            if (item.submenu) {
                if (const COVMenuItem* found = find(*item.submenu, action, tag))
                    return found;
            } else if (item.action == action && item.tag == tag) {
                return &item;
            }
        }
        return nullptr;
    };
    for (const CKey& key : keys) {
        SCOPED_TRACE(key.action);
        const std::string detailed = key.action;
        const std::string action = detailed.substr(4, detailed.find('(') - 4) + ":";
        const int64_t tag = std::stoll(detailed.substr(detailed.find("int64 ") + 6));
        const COVMenuItem* item = find(OVKeyboardService().Menu(), action, tag);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(OVAcceleratorOfKey(OVKeyboardService().ShownKeyOf(*item)), key.accel);
        gchar** accels = gtk_application_get_accels_for_action(GTK_APPLICATION(m_app), key.action);
        EXPECT_FALSE(accels && accels[0]) << "one table decides: no accelerator of the toolkit";
        g_strfreev(accels);
    }
    // The hidden "Use Selection for Find" of the base menu stands for no template command, and
    // hidden items are not merged back: it is gone from the menu, its action stays.
    EXPECT_EQ(find(OVKeyboardService().Menu(), "useSelectionForFind:", 0), nullptr);
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "useSelectionForFind"));
    EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(m_app), "undo"));
}

// The application ends as a run of it ends (its documents closed, its shutdown, its last
// reference let go); a second one started after it in the same process gets the menu bar, its
// commands and its keyboard, and nothing of the editor still points at the first one (a
// pointer to it would be used while the second starts: the toolkit's warnings say so).
TEST_F(AppWindowTest, AnApplicationStartedAfterOneThatEndedHasTheMenuBarAndNoWarnings)
{
    OVQuitCheck(m_app);
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    GtkTestEndApplication(G_APPLICATION(std::exchange(m_app, nullptr)));
    ASSERT_FALSE(HasFailure()) << "nothing else holds the application that ended";

    CToolkitWarnings warnings({"GLib-GObject", "GLib-GIO", "GLib", "Gtk", "Gdk"});
    const ::testing::AssertionResult started = GtkTestStartApplication(m_app, "AppAfterAnEnd");
    const bool opened =
        started && SpinUntil([] { return OVOpenDocuments().size() == 1 && OVDocumentWindow(OVOpenDocuments().front().id); });
    warnings.Stop();
    ASSERT_TRUE(started);
    ASSERT_TRUE(opened);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string> {});
    m_doc = OVOpenDocuments().front().id;
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(m_app));
    ASSERT_NE(bar, nullptr) << "the menu bar is the second application's";
    EXPECT_GT(g_menu_model_get_n_items(bar), 10);
    EXPECT_TRUE(OVCommandEnabled(GTK_APPLICATION(m_app), "ID_QUIT_ALL"));
    // A key typed into its window runs through the keyboard service to the document.
    GtkWindow* window = OVDocumentWindow(m_doc);
    ASSERT_TRUE(GtkTestFocusWindow(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(m_doc).front())));
    ASSERT_TRUE(GtkTestXDo("", {"type", "--delay", "40", "ab"}));
    EXPECT_TRUE(SpinUntil([&] { return U16ToUtf8(OVDocumentOf(m_doc)->CoreDocument()->GetText()) == "ab"; }));
    OVMarkDocumentUnchanged(m_doc);
}

// A second application started while the first still runs takes the command actions; the end
// of the first afterwards leaves them the second's (it used to clear them: no front window,
// no command states), whatever address either has.
TEST_F(AppWindowTest, TheEndOfAnEarlierApplicationLeavesTheLaterOneItsCommands)
{
    OvApplication* second = OVNewApplication("org.orvane.Test.AppBesideAnother", {});
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(G_APPLICATION(second), nullptr, &error)) << (error ? error->message : "");
    OVQuitCheck(m_app);
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().empty(); }));
    GtkTestEndApplication(G_APPLICATION(std::exchange(m_app, second)));
    ASSERT_FALSE(HasFailure()) << "nothing else holds the application that ended";
    g_application_activate(G_APPLICATION(m_app));
    ASSERT_TRUE(SpinUntil([] { return OVOpenDocuments().size() == 1 && OVDocumentWindow(OVOpenDocuments().front().id); }));
    m_doc = OVOpenDocuments().front().id;
    EXPECT_EQ(OVFrontDocumentWindow(), OVDocumentWindow(m_doc)) << "the commands serve the second application";
    EXPECT_TRUE(OVCommandEnabled(GTK_APPLICATION(m_app), "ID_QUIT_ALL"));
    OVMarkDocumentUnchanged(m_doc);
}

// A menu change posted from a worker runs on the main thread.
TEST_F(AppWindowTest, MenuChangesFromAWorkerRunOnTheMainThread)
{
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<bool> ran {false};
    std::thread::id where;
    std::thread worker([&] {
        OVOnMenuThread([&] {
            where = std::this_thread::get_id();
            ran = true;
        });
    });
    worker.join();
    ASSERT_TRUE(SpinUntil([&] { return ran.load(); }));
    EXPECT_EQ(where, main);
}

// Tiling gives every document window its share of the screen (the sizes here; the positions
// on X11 are read back in window_frame_test.cpp).
TEST_F(AppWindowTest, ArrangingSizesTheDocumentWindows)
{
    ASSERT_TRUE(OVSetArgumentDomain({{"OVOpenIn", "0"}}));
    std::string error;
    for (const char* name : {"win-a.txt", "win-b.txt"}) {
        const std::filesystem::path file = GtkTestRoot() / name;
        std::ofstream(file) << name;
        ASSERT_NE(OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error), 0u) << error;
    }
    OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    GtkTestSettle();
    GdkMonitor* monitor =
        GDK_MONITOR(g_list_model_get_item(gdk_display_get_monitors(gdk_display_get_default()), 0));
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    struct CCase {
        const char* name;
        int64_t kind;
        int width, height;
    } cases[] = {{"tile_vertically", 2, area.width / 3, area.height},
                 {"tile_horizontally", 1, area.width, area.height / 3}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<COVFrame> frames = OVArrangeDocumentWindows(GTK_APPLICATION(m_app), c.kind);
        ASSERT_EQ(frames.size(), 3u) << "the empty untitled document gave way to the first file";
        for (GList* item = gtk_application_get_windows(GTK_APPLICATION(m_app)); item; item = item->next) {
            int width = 0, height = 0;
            gtk_window_get_default_size(GTK_WINDOW(item->data), &width, &height);
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
    OVSetArgumentDomain({});
}

namespace {

// The items of File's "Recently Closed" submenu as their rows show them (an access key's "_"
// dropped, a doubled one shown once), placeholders in brackets.
std::vector<std::string> RecentlyClosedItems(OvApplication* app)
{
    std::vector<std::string> items;
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(app));
    GMenuModel* file = g_menu_model_get_item_link(bar, 0, G_MENU_LINK_SUBMENU);
    std::function<void(GMenuModel*, bool)> walk = [&](GMenuModel* menu, bool inside) {
        for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
            gchar* label = nullptr;
            gchar* action = nullptr;
            g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            if (inside && label)
                items.push_back(action && std::string(action) == "app.menuListPlaceholder" ? "[" + GtkTestMenuLabelShown(label) + "]"
                                                                                          : GtkTestMenuLabelShown(label));
            if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
                walk(section, inside);
                g_object_unref(section);
            }
            if (GMenuModel* sub = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU)) {
                if (label && std::string(label) == "Recently Closed")
                    walk(sub, true);
                g_object_unref(sub);
            }
            g_free(label);
            g_free(action);
        }
    };
    walk(file, false);
    g_object_unref(file);
    return items;
}

// The label under root (shown or not: a submenu's rows are made with its menu) whose text,
// as it shows it, is text; null for none.
GtkWidget* LabelReading(GtkWidget* root, const std::string& text)
{
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child) && gtk_label_get_text(GTK_LABEL(child)) == text)
            return child;
        if (GtkWidget* found = LabelReading(child, text))
            return found;
    }
    return nullptr;
}

}  // namespace

// The recently closed list follows closes and reopens; its items open their files. A path
// holding "_" (the file's name here, the test folder too when TMPDIR holds one) reads as it
// is in the row a user sees, where the menu takes "_" for the mark of an access key; the row
// clicked opens the file.
TEST_F(AppWindowTest, TheRecentlyClosedListIsRebuiltWhenItChanges)
{
    const std::filesystem::path file = GtkTestRoot() / "listed_file.txt";
    std::ofstream(file) << "listed";
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    OVUpdateCommandStates();
    const std::vector<std::string> before = RecentlyClosedItems(m_app);
    OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    OVCloseDocument(doc);
    OVUpdateCommandStates();
    const std::vector<std::string> after = RecentlyClosedItems(m_app);
    ASSERT_FALSE(after.empty());
    // The current document is untitled: no current folder, so the path shows with "~".
    const std::string shown = OVDisplayPath(file.string());
    EXPECT_EQ(after.front(), shown);
    EXPECT_NE(after, before);
    // The row the window's menu bar makes of it reads the path: its label (which takes "_"
    // for the mark of an access key) shows one "_" where the path has one.
    GtkWindow* window = OVDocumentWindow(OVCurrentDocumentId());
    ASSERT_NE(window, nullptr);
    GtkWidget* bar = GtkTestMenuBar(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(SpinUntil([&] { return LabelReading(bar, shown) != nullptr; })) << "a row reading " << shown;
    // File > Recently Closed > the row, clicked (the wheel brings the submenu's row past the
    // end of the File menu, which is taller than the screen, into view).
    ASSERT_TRUE(GtkTestFocusWindow(window));
    ASSERT_TRUE(GtkTestClickMenu(window, {"File", "Recently Closed", shown}));
    EXPECT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (OVDocumentPath(d.id) == file.string())
                return true;
        return false;
    })) << "the row opens the file";
}

namespace {

// "label=tag" of the CSV menu's first section (Normal Mode and the modes).
std::vector<std::string> CsvModeSection(OvApplication* app)
{
    std::vector<std::string> items;
    GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(app));
    for (int i = 0; i < g_menu_model_get_n_items(bar); ++i) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        const bool csv = label && std::string(label) == "CSV";
        g_free(label);
        if (!csv)
            continue;
        GMenuModel* menu = g_menu_model_get_item_link(bar, i, G_MENU_LINK_SUBMENU);
        GMenuModel* section = g_menu_model_get_item_link(menu, 0, G_MENU_LINK_SECTION);
        for (int k = 0; k < g_menu_model_get_n_items(section); ++k) {
            gchar* title = nullptr;
            g_menu_model_get_item_attribute(section, k, G_MENU_ATTRIBUTE_LABEL, "s", &title);
            GVariant* target = g_menu_model_get_item_attribute_value(section, k, G_MENU_ATTRIBUTE_TARGET,
                                                                     G_VARIANT_TYPE_INT64);
            items.push_back(std::string(title ? title : "") + "=" +
                            (target ? std::to_string(g_variant_get_int64(target)) : "none"));
            g_free(title);
            if (target)
                g_variant_unref(target);
        }
        g_object_unref(section);
        g_object_unref(menu);
    }
    return items;
}

}  // namespace

// A change of the separated-values modes, posted from a worker, rebuilds the CSV menu's mode
// items on the main thread.
TEST_F(AppWindowTest, TheCsvMenuFollowsTheModesFromAnyThread)
{
    const std::vector<CSV> saved = g_SVArray;
    // The settings load of the core start gives the built-in modes.
    std::vector<std::string> initial {"Normal Mode=0"};
    for (size_t i = 0; i < saved.size(); ++i)
        initial.push_back(U16ToUtf8(saved[i].m_szName) + "=" + std::to_string(i + 1));
    EXPECT_EQ(saved.size(), 6u);
    EXPECT_EQ(CsvModeSection(m_app), initial);
    std::vector<CSV> modes;
    ov::MakeDefaultCsvModes(modes);
    g_SVArray.assign(modes.begin(), modes.begin() + 3);
    const std::string third = U16ToUtf8(g_SVArray[2].m_szName);
    std::thread worker([] { OVCsvModesChanged(); });
    worker.join();
    const std::vector<std::string> want {"Normal Mode=0", U16ToUtf8(modes[0].m_szName) + "=1",
                                         U16ToUtf8(modes[1].m_szName) + "=2", third + "=3"};
    EXPECT_TRUE(SpinUntil([&] { return CsvModeSection(m_app) == want; })) << CsvModeSection(m_app).size();
    g_SVArray = saved;
    OVCsvModesChanged();
    EXPECT_EQ(CsvModeSection(m_app), initial);
}

// Closing all documents (the URL channel's close-all without saving) asks about an edited
// one; a cancel keeps it with its text and the application running.
TEST_F(AppWindowTest, CloseAllDocumentsAsksAboutEditedOnes)
{
    const std::filesystem::path file = GtkTestRoot() / "close-all.txt";
    std::ofstream(file) << "kept";
    std::string error;
    const uint64_t edited = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(edited, 0u) << error;
    Edit(edited, "new ");
    OVUpdateCommandStates();
    Activate("closeAllDocuments");
    ASSERT_TRUE(Answer(GTK_RESPONSE_CANCEL));
    GtkTestSettle();
    ASSERT_NE(OVDocumentOf(edited), nullptr);
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(edited)->CoreDocument()->GetText()), "new kept");
    EXPECT_FALSE(OVQuitOf(m_app).Terminated());
}

namespace {

// What Ctrl+Q meets during a held switch and what the user answers.
struct CHeldSwitchQuit {
    const char* name;
    bool edited;
    int answer;  // the save question's answer (0: no question)
};

class HeldSwitchQuitTest : public AppWindowTest, public ::testing::WithParamInterface<CHeldSwitchQuit> {};

}  // namespace

// A real Ctrl+Q pressed in the window while a CSV mode switch is held in its worker: the
// document counts as busy, as for any long work. Unedited, the editor quits at once, the
// layout already running is told to stop and the tab is gone; edited, the save question
// comes: Save is refused in words (the document is busy) and the quit is cancelled with the
// text kept, Don't Save quits. Once the worker is let go the switch ends without a crash;
// the file keeps its bytes on every road.
TEST_P(HeldSwitchQuitTest, CtrlQDuringAHeldSwitchQuitsOrAsksAndWritesNothing)
{
    const CHeldSwitchQuit& c = GetParam();
    const std::string bytes = "a,\"x\ny\",c\n1,2,3\n4,5,6\n";
    const std::filesystem::path file = GtkTestRoot() / (std::string("held-") + c.name + ".csv");
    std::ofstream(file, std::ios::binary) << bytes;
    std::string error;
    const uint64_t doc = OVOpenDocument(GTK_APPLICATION(m_app), file.string(), error);
    ASSERT_NE(doc, 0u) << error;
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentPanes(doc).empty(); }));
    std::shared_ptr<COVDocument> record = OVDocumentOf(doc);
    const std::shared_ptr<CDocumentRecord> owner = record->CoreOwner();
    if (c.edited)
        Edit(doc, "typed ");
    const std::string text = U16ToUtf8(owner->Doc().GetText());
    auto cancelSeen = std::make_shared<std::atomic<bool>>(false);
    const std::weak_ptr<CDocumentRecord> weak = owner;
    ov::test::CHeldCsvSwitch hold({}, [cancelSeen, weak] {
        if (const std::shared_ptr<CDocumentRecord> core = weak.lock())
            *cancelSeen = core->m_progress.m_bCancel.load();
    });
    auto end = std::make_shared<std::optional<bool>>();
    // The file may have opened in a mode already: the switch goes to another.
    const uint8_t mode = owner->Doc().m_nCsvMode == 2 ? 1 : 2;
    ASSERT_TRUE(OVStartDocumentCsvMode(doc, mode, [end](bool ok, bool) { *end = ok; }));
    hold.Unhook();
    ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
    ASSERT_TRUE(record->Reading()) << "busy with the switch";

    const std::string xid =
        std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(doc)))));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+q"}));
    if (c.answer != 0) {
        ASSERT_TRUE(SpinUntil([] { return OVOpenQuestion() != nullptr; })) << "the save question";
        gtk_dialog_response(GTK_DIALOG(OVOpenQuestion()), c.answer);
    }
    if (c.answer == GTK_RESPONSE_ACCEPT) {
        // The save of a busy document is refused: the quit is cancelled and says why.
        ASSERT_TRUE(SpinUntil([] { return OVOpenQuitMessage() != nullptr; }));
        const std::string message = GtkTestStringProperty(OVOpenQuitMessage(), "text");
        EXPECT_NE(message.find(OVLocalized("The document is busy with a long operation.")), std::string::npos)
            << message;
        gtk_dialog_response(GTK_DIALOG(OVOpenQuitMessage()), GTK_RESPONSE_OK);
        EXPECT_FALSE(OVQuitOf(m_app).Terminated());
        ASSERT_NE(OVDocumentOf(doc), nullptr) << "the document stays open";
        EXPECT_TRUE(record->IsEdited());
        EXPECT_FALSE(end->has_value()) << "the worker is still held";
        hold.Release();
        ASSERT_TRUE(SpinUntil([&] { return end->has_value(); }));
        EXPECT_TRUE(end->value()) << "the switch, not stopped, ends in its mode";
        EXPECT_EQ(owner->Doc().m_nCsvMode, mode);
        EXPECT_FALSE(*cancelSeen);
        EXPECT_EQ(U16ToUtf8(owner->Doc().GetText()), text) << "the text is kept";
        EXPECT_TRUE(record->IsEdited());
    } else {
        ASSERT_TRUE(SpinUntil([&] { return OVQuitOf(m_app).Terminated(); })) << "the editor quits";
        EXPECT_EQ(OVDocumentOf(doc), nullptr) << "the tab is gone";
        EXPECT_FALSE(end->has_value()) << "the worker is still held";
        // The process's end (after the application is released) would not wait past its
        // bound for the held worker; let go, the worker sees its stop and its drain ends.
        EXPECT_FALSE(OVWaitForCoreWork(std::chrono::milliseconds(0))) << "the worker is still held";
        hold.Release();
        EXPECT_TRUE(OVWaitForCoreWork(std::chrono::minutes(1))) << "the process's end finds no work running";
        ASSERT_TRUE(SpinUntil([&] { return end->has_value(); })) << "the worker's end still reaches the main loop";
        EXPECT_FALSE(end->value());
        EXPECT_TRUE(*cancelSeen) << "a layout already running is told to stop";
        std::weak_ptr<COVDocument> gone = record;
        record.reset();
        EXPECT_TRUE(SpinUntil([&] { return gone.expired() && owner.use_count() == 1; }))
            << "nothing else holds the document or its core any longer";
    }
    EXPECT_EQ(Read(file), bytes) << "nothing was written to the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldSwitchQuitTest,
                         ::testing::Values(CHeldSwitchQuit {"unedited", false, 0},
                                           CHeldSwitchQuit {"edited_dont_save", true, GTK_RESPONSE_REJECT},
                                           CHeldSwitchQuit {"edited_save", true, GTK_RESPONSE_ACCEPT}),
                         [](const ::testing::TestParamInfo<CHeldSwitchQuit>& info) { return info.param.name; });
