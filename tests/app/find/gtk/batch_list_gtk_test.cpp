// The batch list editor in a test window under Xvfb, driven by xdotool: the two batch pages
// built from the application's templates in a notebook, with an owner over the shared find
// state. Pasted lines become items that a restart (a child process) reads back; a row dragged
// to the top, then Ctrl+A, Ctrl+X and Ctrl+V; an export to a file typed into the save panel
// and its import into an empty list; a file dropped from a drag source; the context menu's
// option items and the batch options dialog.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/find/batch_panel.h"
#include "app/find/find_state.h"
#include "app/find/gtk/batch_list.h"
#include "app/settings/settings_folder.h"
#include "app/settings/user_defaults.h"
#include "app/shell/beep.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/search/find_flags.h"
#include "tests/app/shell/gtk/child_process.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

/// The owner of the test window: the notebook's page says the mode; the strings and flags are
/// the shared find state's, as the Find panel's are.
class COwner : public OVBatchListOwner {
public:
    // Null until SetUp has built the pages; BatchListOfReplace reads a null notebook as the find
    // mode.
    GtkNotebook* notebook = nullptr;
    GtkWindow* window = nullptr;
    std::vector<std::u16string> taken;
    // Page 1 is the replace page because SetUp appends the find page first; swapping the two calls
    // there would swap the modes.
    bool BatchListOfReplace() override { return notebook && gtk_notebook_get_current_page(notebook) == 1; }
    // The window has no find or replace fields to read from, so the tests put what they need
    // straight into OVFindBar.
    void BatchListTakeFields() override {}
    std::u16string BatchListFindString() override { return OVFindBar::FindString(); }
    std::u16string BatchListReplaceString() override { return OVFindBar::ReplaceString(); }
    uint64_t BatchListFindFlags() override { return OVFindBar::FindFlags(); }
    // Writes the item's find string back into the shared state, so a later BatchListFindString
    // returns it.
    void BatchListSelectedItem(const OVBatchItem& item) override
    {
        taken.push_back(item.find);
        OVFindBar::SetFindString(item.find);
    }
    // The window that alerts are opened over; RefusalShown checks that a refusal is transient for
    // it.
    _GtkWindow* BatchListWindow() override { return window; }
};

// Reads the shared list and not the table, in list order and with disabled items included, so a
// test can wait on the stored order itself.
std::vector<std::u16string> Finds()
{
    std::vector<std::u16string> finds;
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        finds.push_back(item.find);
    return finds;
}

// Each test gets a fresh window, but OVFindBar, OVBatchPanel and the beep sound belong to the
// process, so SetUp and TearDown both put them back. Tests fill the shared list, call Show, and
// then send input; the input helpers need the X window id that Show stores.
class BatchListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        // A blinking caret would keep redrawing, and another font would change the row heights
        // that the fixed click and drag offsets in the tests count on.
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
        OVSetResourceFolders({std::string(OV_SHARE_DIR) + "/"});
        OVDialogTemplate::SetDialogsPath(std::nullopt);
        OVInstallDialogToolkit();
        OVFindBar::ForgetForTests();
        OVBatchPanel::Shared().SetItems({});
        // Beeps are counted instead of heard. The function captures this, so TearDown has to take
        // it away before the fixture is gone.
        OVSetBeepSound([this] { ++m_beeps; });
        m_window = GTK_WINDOW(gtk_window_new());
        // Without a frame or a shadow drawn by GTK, positions within the window widget match
        // positions in its X window, which At and xdotool rely on.
        gtk_window_set_decorated(m_window, FALSE);
        gtk_window_set_default_size(m_window, 760, 520);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        // Stands in for a file manager's icon: DragSourceOfFiles makes it a drag source, and one
        // test also hangs the pop-up menu from it.
        m_source = gtk_label_new("file");
        gtk_widget_set_size_request(m_source, 60, 60);
        gtk_widget_set_valign(m_source, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(box), m_source);
        m_notebook = GTK_NOTEBOOK(gtk_notebook_new());
        gtk_widget_set_hexpand(GTK_WIDGET(m_notebook), TRUE);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_notebook));
        gtk_window_set_child(m_window, box);
        // Builds one page from a named template and appends it. The call order fixes the page
        // numbers that COwner compares with.
        const auto page = [this](const char* name, const char* title) {
            const std::optional<OVDialogTemplate> dialog = OVDialogTemplate::TemplateNamed(name);
            EXPECT_TRUE(dialog) << name;
            // The views are made before the list that handles their clicks, so m_list is looked up
            // at click time. It is null until the end of SetUp and again once TearDown has reset
            // it, and a click is then dropped.
            OvDialogView* view = MakeViewWithTarget(*dialog, [this](const COVControlClick& click) {
                if (m_list)
                    m_list->Command(click.id, click.control);
            });
            gtk_notebook_append_page(m_notebook, GTK_WIDGET(view), gtk_label_new(title));
            return view;
        };
        m_findView = page("IDD_BATCH_FIND", "Batch Find");
        m_replaceView = page("IDD_BATCH_REPLACE", "Batch Replace");
        m_owner->notebook = m_notebook;
        m_owner->window = m_window;
        // Comes last because the list is given both finished views and an owner whose notebook and
        // window are already set.
        m_list = ov::gtk::OVBatchList::InitWithFindViewReplaceViewOwner(m_findView, m_replaceView, m_owner);
    }
    void TearDown() override
    {
        // The list goes before the window that holds its views, so it is released while those
        // widgets still exist.
        m_list.reset();
        for (GtkWindow* w : m_extra)
            gtk_window_destroy(w);
        // googletest runs TearDown even when SetUp stopped early, and m_window is then still null.
        if (m_window)
            gtk_window_destroy(m_window);
        // Lets the events left over from closing run while the counting beep sound and the shared
        // state are still in place.
        GtkTestSettle();
        OVSetBeepSound(nullptr);
        OVBatchPanel::Shared().SetItems({});
        OVFindBar::ForgetForTests();
    }
    // Presents the window and waits for the find page's table to be mapped. The X id is read last,
    // since the surface it belongs to exists only after the window is realized. A failed assertion
    // here returns from Show alone, and the calling test goes on.
    void Show()
    {
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_list->FindList().Table())); }));
        GtkTestSettle();
        m_xid = Xid(m_window);
    }
    // The id in decimal, as xdotool takes it. The window must be realized, which is why the
    // callers wait for it to be mapped first.
    static std::string Xid(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // The word WID in the arguments stands for the window id passed beside them. Use XDoLive where
    // the main loop has to answer during the script.
    void XDo(std::vector<std::string> args) { ASSERT_TRUE(GtkTestXDo(m_xid, std::move(args))); }
    /// xdotool while the main loop runs (drags between widgets of this process).
    void XDoLive(std::vector<std::string> args, const std::string& xid = "")
    {
        // An empty xid means the test window; TypeInto passes the file chooser's id instead.
        ASSERT_TRUE(GtkTestXDoLive(xid.empty() ? m_xid : xid, args));
    }
    // Converts a point in a widget to whole pixels in the test window, rounded to the nearest,
    // because xdotool is given positions relative to that window.
    std::pair<int, int> At(GtkWidget* widget, double x, double y)
    {
        graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(m_window), &in, &out));
        return {int(std::lround(out.x)), int(std::lround(out.y))};
    }
    void ClickAt(GtkWidget* widget, double x, double y) { ASSERT_TRUE(GtkTestClickAt(widget, x, y)); }
    /// A key to the test window with the X focus on it.
    void Key(const std::string& key)
    {
        // The key goes to whichever widget has the focus inside the window, so tests focus the
        // table before a list shortcut. Settling afterwards lets GTK handle the key before the
        // next check.
        XDo({"key", "--window", "WID", key});
        GtkTestSettle();
    }
    // Waits because a row's cell widgets may not exist yet just after the list changed. Gives
    // null, with a failure recorded, if the cell does not appear in time.
    GtkWidget* Label(int64_t row, int64_t column)
    {
        GtkWidget* label = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (label = m_list->FindList().LabelOfCell({row, column})) != nullptr; }));
        return label;
    }
    // Presses at one point, moves in eight steps and releases at the other, all in one xdotool
    // script. Both ends are worked out before the press, so the path does not follow later layout
    // changes. The pauses add up to 1.1 seconds.
    void Drag(GtkWidget* from, double fx, double fy, GtkWidget* to, double tx, double ty)
    {
        const auto [ax, ay] = At(from, fx, fy);
        const auto [bx, by] = At(to, tx, ty);
        std::vector<std::string> script{"mousemove", "--window", "WID", std::to_string(ax), std::to_string(ay), "mousedown", "1"};
        for (int step = 1; step <= 8; ++step) {
            // Multiplying before dividing keeps the integer steps even: from 20 to 100 gives 30,
            // 40 and so on up to 100. With step / 8 first, the pointer would stay put until the
            // last step. Step 8 lands exactly on the target.
            const int x = ax + (bx - ax) * step / 8, y = ay + (by - ay) * step / 8;
            for (const std::string& word : {std::string("sleep"), std::string("0.1"), std::string("mousemove"), std::string("--window"),
                                            std::string("WID"), std::to_string(x), std::to_string(y)})
                script.push_back(word);
        }
        // The pause before the release gives the drop target time to answer the last move; a drop
        // it has not yet accepted would be lost.
        for (const char* word : {"sleep", "0.3", "mouseup", "1"})
            script.push_back(word);
        XDoLive(script);
    }
    /// The file chooser dialog this process shows, once it is mapped.
    GtkWindow* FileChooser()
    {
        // Filled by the waiting lambda, which runs repeatedly until a mapped chooser turns up. It
        // stays null on a timeout, so callers assert on the result.
        GtkWindow* found = nullptr;
        EXPECT_TRUE(SpinUntil([&] {
            GListModel* tops = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(tops) && !found; ++i) {
                auto* w = GTK_WINDOW(g_list_model_get_item(tops, i));
                // A chooser can be among the toplevels before it is on screen, and keys can be
                // sent to it only once it is mapped.
                if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_mapped(GTK_WIDGET(w)))
                    found = w;
                // The list model hands out a new reference for each item. The pointer kept in
                // found is therefore borrowed, and stays good while GTK keeps the dialog open.
                g_object_unref(w);
            }
            return found != nullptr;
        }));
        GtkTestSettle();
        return found;
    }
    /// Types text and Return into a file chooser with the X focus on it.
    void TypeInto(GtkWindow* chooser, const std::string& text, bool selectAllFirst)
    {
        const std::string xid = Xid(chooser);
        // The save panel's name field may already hold a suggestion, which the typed path must
        // replace. In the open panel there is no name to replace: typing a path that starts with a
        // slash brings up its location field.
        if (selectAllFirst) {
            ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "ctrl+a"}));
        }
        GtkTestSettle();
        XDoLive({"type", "--window", "WID", "--delay", "20", text}, xid);
        // Return must not be sent before the whole path has arrived, or a shortened name would be
        // accepted. The test is for a prefix and not for equality, as the chooser may complete the
        // text beyond what was typed.
        ASSERT_TRUE(SpinUntil([&] {
            GtkWidget* focus = gtk_window_get_focus(chooser);
            return focus && GTK_IS_EDITABLE(focus) && std::string(gtk_editable_get_text(GTK_EDITABLE(focus))).rfind(text, 0) == 0;
        })) << "the chooser's text field holds what was typed";
        GtkTestSettle();
        ASSERT_TRUE(GtkTestXDo(xid, {"key", "--window", "WID", "Return"}));
    }

    /// m_source starts a drag of the files at paths (a file list, as a file manager gives).
    void DragSourceOfFiles(std::vector<std::string> paths)
    {
        GtkDragSource* source = gtk_drag_source_new();
        // The handler runs when a drag begins, after DragSourceOfFiles has returned, so the paths
        // live on the heap as the signal's data. The closure's destroy function deletes them when
        // the handler is disconnected with its source.
        g_signal_connect_data(source, "prepare", G_CALLBACK(+[](GtkDragSource*, double, double, gpointer data) -> GdkContentProvider* {
            const auto* paths = static_cast<std::vector<std::string>*>(data);
            std::vector<GFile*> files;
            for (const std::string& p : *paths)
                files.push_back(g_file_new_for_path(p.c_str()));
            // The list takes its own references to the files, and the provider its own copy of the
            // list, so both are released here before returning.
            GdkFileList* list = gdk_file_list_new_from_array(files.data(), files.size());
            GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
            g_boxed_free(GDK_TYPE_FILE_LIST, list);
            for (GFile* f : files)
                g_object_unref(f);
            return provider;
        }), new std::vector<std::string>(std::move(paths)),
           [](gpointer data, GClosure*) { delete static_cast<std::vector<std::string>*>(data); }, GConnectFlags(0));
        // The widget takes ownership of the controller, so the source needs no release of its own.
        gtk_widget_add_controller(m_source, GTK_EVENT_CONTROLLER(source));
    }

    /// Whether a refusal's alert is among the windows.
    static bool RefusalOpen()
    {
        // Looks at windows by name whether mapped or not, so false means that the alert is gone
        // and not merely hidden.
        GListModel* tops = gtk_window_get_toplevels();
        bool any = false;
        for (guint i = 0; i < g_list_model_get_n_items(tops); ++i) {
            auto* w = GTK_WIDGET(g_list_model_get_item(tops, i));
            any |= g_strcmp0(gtk_widget_get_name(w), "batch-list-refusal") == 0;
            g_object_unref(w);
        }
        return any;
    }

    /// The words of the refusal alert shown over the test window, once it is mapped.
    std::string RefusalShown(GtkWindow** alert)
    {
        // Stays null if no alert appears in time. The function then returns an empty string and
        // leaves *alert alone, so callers start theirs at null and assert on it after comparing
        // the words.
        GtkWindow* found = nullptr;
        EXPECT_TRUE(SpinUntil([&] {
            GListModel* tops = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(tops) && !found; ++i) {
                auto* w = GTK_WINDOW(g_list_model_get_item(tops, i));
                // Being mapped matters as well as the name: callers go on to send Escape to the
                // alert's own X window.
                if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_mapped(GTK_WIDGET(w)) &&
                    g_strcmp0(gtk_widget_get_name(GTK_WIDGET(w)), "batch-list-refusal") == 0)
                    found = w;
                g_object_unref(w);
            }
            return found != nullptr;
        }));
        if (!found)
            return "";
        EXPECT_EQ(gtk_window_get_transient_for(found), m_window) << "over the list's window";
        gchar* text = nullptr;
        // Reading a string property gives a copy that the caller frees, hence the move into words
        // before g_free.
        g_object_get(found, "text", &text, nullptr);
        std::string words = text ? text : "";
        g_free(text);
        *alert = found;
        return words;
    }

    GtkWindow* m_window = nullptr;
    GtkNotebook* m_notebook = nullptr;
    GtkWidget* m_source = nullptr;
    OvDialogView* m_findView = nullptr;
    OvDialogView* m_replaceView = nullptr;
    std::shared_ptr<COwner> m_owner = std::make_shared<COwner>();
    std::shared_ptr<ov::gtk::OVBatchList> m_list;
    std::vector<GtkWindow*> m_extra;
    // Empty until Show has run; XDo, Key and Drag use it to reach the test window.
    std::string m_xid;
    // Counts from zero in each test, since googletest makes a new fixture object for every one.
    int m_beeps = 0;
};

TEST_F(BatchListWindowTest, PastedLinesBecomeItemsThatARestartReadsBack)
{
    Show();
    ASSERT_TRUE(gtk_widget_get_visible(m_list->FindList().CueLabel())) << "the empty list shows its cue";
    EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(m_list->FindList().CueLabel()))).find("Drop a file from the file manager"),
              std::string::npos);
    EXPECT_FALSE(gtk_widget_get_sensitive(Control(m_findView, "IDC_MULTI_FIND_DOWN"))) << "nothing to find";
    // A tab divides find from replace and a line break divides items. The first line gives "first"
    // and "one"; the second has no tab, so its replace string is empty.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), "first\tone\nsecond");
    gtk_widget_grab_focus(GTK_WIDGET(m_list->FindList().Table()));
    Key("ctrl+v");
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 2; }));
    EXPECT_EQ(Finds(), (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(OVBatchPanel::Shared().Items()[0].replace, u"one");
    ASSERT_TRUE(SpinUntil([&] { return m_list->FindList().LabelOfCell({1, 0}) != nullptr; }));
    GtkWidget* cell = m_list->FindList().LabelOfCell({1, 0});
    // The cell may be an editable field or a plain label, and the text is read from whichever it
    // is.
    EXPECT_EQ(std::string(GTK_IS_EDITABLE(cell) ? gtk_editable_get_text(GTK_EDITABLE(cell)) : gtk_label_get_text(GTK_LABEL(cell))), "second");
    EXPECT_TRUE(gtk_widget_get_sensitive(Control(m_findView, "IDC_MULTI_FIND_DOWN")));
    // The replace page is not the one on show, yet its check box follows the same list: both
    // pasted items are enabled, so the box for all is on.
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(Control(m_replaceView, "IDC_ENABLE_ALL"))));

    // A restart: another process over the same settings reads "OVBatchItems".
    ASSERT_TRUE(OVUserDefaults::Standard().Synchronize().Ok());
    // The child shares nothing with this process but the settings on disk, so the defaults have to
    // be written out before it starts.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config);
    // Starts this same test program with a filter for the one case that prints the list. The extra
    // variable both switches that case on and tells it which settings to read.
    CChild child({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=BatchListRestart.PrintsTheStoredList"},
                 {std::string("OV_BATCH_RESTART_CONFIG=") + config});
    ASSERT_TRUE(child.WaitForText("[  PASSED  ]"));
    EXPECT_EQ(child.Wait(), 0);
    std::vector<std::string> lines;
    std::istringstream text(child.Text());
    // Picks the printed items out of googletest's own output by their prefix, "item: ", whose six
    // characters are cut off. A skipped child would also exit with 0, so these lines are what
    // proves that the list was read.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("item: ", 0) == 0)
            lines.push_back(line.substr(6));
    EXPECT_EQ(lines, (std::vector<std::string>{"first -> one", "second -> "}));
}

TEST(BatchListRestart, PrintsTheStoredList)
{
    const char* config = std::getenv("OV_BATCH_RESTART_CONFIG");
    // In an ordinary run the variable is unset and the case skips, as it has no stored list to
    // read.
    if (!config)
        GTEST_SKIP() << "run by the paste case as its restart";
    ::setenv("XDG_CONFIG_HOME", config, 1);
    // The order matters: the environment is set first, then the folder and the cached defaults are
    // reset, and the list is reloaded last from what they now give.
    OVSetSettingsFolder("");
    OVUserDefaults::Standard().Forget();
    OVBatchPanel::Shared().ReloadFromDefaults();
    for (const OVBatchItem& item : OVBatchPanel::Shared().Items())
        std::printf("item: %s -> %s\n", U16ToUtf8(item.find).c_str(), U16ToUtf8(item.replace).c_str());
    std::fflush(stdout);
}

TEST_F(BatchListWindowTest, ARowDraggedToTheTopThenCutAndPastedBack)
{
    std::vector<OVBatchItem> items;
    for (const char16_t* f : {u"a", u"b", u"c"})
        items.push_back(OVBatchItem::ItemWithFind(f, u"r"));
    // The item to be dragged has an option set and another is disabled, so the checks below can
    // tell whether these travel with their rows.
    items[2].matchWord = true;
    items[1].enabled = false;
    OVBatchPanel::Shared().SetItems(items);
    Show();
    GtkWidget* top = Label(0, 0);
    // The drop point is 2 pixels below the top edge of row 0, so the row goes in above it.
    // Dragging c there turns a, b, c into c, a, b.
    Drag(Label(2, 0), 5, 4, top, 5, 2);
    ASSERT_TRUE(SpinUntil([] { return Finds() == std::vector<std::u16string>{u"c", u"a", u"b"}; }));
    EXPECT_EQ(m_list->FindList().SelectedRows(), (COVIndexSet{0})) << "the moved row is selected";
    // Kept whole as the state that the paste must restore.
    const std::vector<OVBatchItem> dragged = OVBatchPanel::Shared().Items();
    EXPECT_EQ(m_list->FindList().Checks(), (std::vector<int8_t>{1, 1, 0}));

    gtk_widget_grab_focus(GTK_WIDGET(m_list->FindList().Table()));
    Key("ctrl+a");
    ASSERT_TRUE(SpinUntil([&] { return m_list->FindList().SelectedRows().Count() == 3; }));
    Key("ctrl+x");
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 0; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_visible(m_list->FindList().CueLabel()); }));
    gtk_widget_grab_focus(GTK_WIDGET(m_list->FindList().Table()));
    Key("ctrl+v");
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 3; }));
    // Comparing whole items shows that the clipboard carries more than the find and replace
    // strings: the match word option of c and the cleared check of b must return too.
    EXPECT_EQ(OVBatchPanel::Shared().Items(), dragged) << "the items, their checks and options come back";
    Key("ctrl+q");
    // The count covers the whole test, so the drag, the cut and the paste must have been silent as
    // well.
    EXPECT_EQ(m_beeps, 0) << "a key that is not the list's does nothing";
}

TEST_F(BatchListWindowTest, AnExportTypedIntoTheSavePanelImportsIntoAnEmptyList)
{
    // The first item holds a tab, the character that divides the columns of the file; the second
    // has an option set and its check cleared.
    std::vector<OVBatchItem> items{OVBatchItem::ItemWithFind(u"x\ty", u"z"), OVBatchItem::ItemWithFind(u"plain", u"")};
    items[1].matchCase = true;
    items[1].enabled = false;
    OVBatchPanel::Shared().SetItems(items);
    Show();
    const std::filesystem::path file = GtkTestRoot() / "exported.tsv";
    ASSERT_TRUE(GtkTestClickMiddle(Control(m_findView, "IDC_EXPORT")));
    GtkWindow* save = FileChooser();
    ASSERT_TRUE(save);
    TypeInto(save, file.string(), true);
    ASSERT_TRUE(SpinUntil([&] { return std::filesystem::exists(file); }));
    // Lets the save panel close, since FileChooser takes the first mapped chooser and could
    // otherwise find this one again.
    GtkTestSettle();

    OVBatchPanel::Shared().SetItems({});
    ASSERT_TRUE(GtkTestClickMiddle(Control(m_findView, "IDC_IMPORT")));
    GtkWindow* open = FileChooser();
    ASSERT_TRUE(open);
    TypeInto(open, file.string(), false);
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 2; }));
    const std::vector<OVBatchItem> back = OVBatchPanel::Shared().Items();
    // An item without special characters comes back equal in full, with its match case option and
    // its cleared check.
    EXPECT_EQ(back[1], items[1]);
    EXPECT_TRUE(back[0].escapeSequence) << "the tab was written as its escape sequence";
    // The string is four characters long: x, a backslash, t and y. A bare tab in the file would
    // have split the find string in two.
    EXPECT_EQ(back[0].find, u"x\\ty");
    EXPECT_EQ(back[0].replace, u"z");
}

TEST_F(BatchListWindowTest, RefusalsAreShownInWordsOverTheListsWindow)
{
    // A file of blank lines typed into the open panel: the list stays, the alert says why.
    const std::filesystem::path file = GtkTestRoot() / "blank.tsv";
    std::ofstream(file, std::ios::binary) << "\r\n\r\n";
    OVBatchPanel::Shared().SetItems({OVBatchItem::ItemWithFind(u"kept", u"")});
    Show();
    ASSERT_TRUE(GtkTestClickMiddle(Control(m_findView, "IDC_IMPORT")));
    GtkWindow* open = FileChooser();
    ASSERT_TRUE(open);
    TypeInto(open, file.string(), false);
    GtkWindow* alert = nullptr;
    EXPECT_EQ(RefusalShown(&alert), "The file has no batch items.");
    ASSERT_TRUE(alert);
    EXPECT_EQ(Finds(), std::vector<std::u16string>{u"kept"}) << "nothing changed";
    // Sent to the alert's own X window, since a key to the test window would not reach it.
    ASSERT_TRUE(GtkTestXDo(Xid(alert), {"key", "--window", "WID", "Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !RefusalOpen(); })) << "the alert closes with Escape";
    std::filesystem::remove(file);
}

TEST_F(BatchListWindowTest, AFileDroppedFromADragSourceBecomesALinkedFileItemWithTheOwnersMatchCase)
{
    const std::filesystem::path pairs = GtkTestRoot() / "pairs.txt";
    {
        std::FILE* f = std::fopen(pairs.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("a\tb\n", f);
        std::fclose(f);
    }
    // Goes into the shared flags that COwner hands to the list, which is where the linked item
    // gets its match case from.
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    // The folder comes first, so if it were accepted it would take index 1, where the linked file
    // is expected below.
    DragSourceOfFiles({GtkTestRoot().string(), pairs.string()});
    OVBatchPanel::Shared().SetItems({OVBatchItem::ItemWithFind(u"x", u"y")});
    Show();
    Drag(m_source, 20, 20, Label(0, 1), 5, 4);
    // Waits for more than one item and not for exactly two: a wrongly accepted folder would make
    // three, and the check after settling then names the fault.
    ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() > 1; }));
    GtkTestSettle();
    ASSERT_EQ(OVBatchPanel::Shared().Count(), 2u) << "the folder is skipped";
    const OVBatchItem linked = OVBatchPanel::Shared().Items()[1];
    EXPECT_TRUE(linked.linkFile);
    EXPECT_TRUE(linked.matchCase);
    EXPECT_EQ(U16ToUtf8(linked.find), pairs.string());
    // A linked file counts as one item in the list but is replaced by its lines here: x with y,
    // then a with b read from the file.
    const std::optional<std::vector<OVBatchItem>> expanded = OVBatchPanel::Shared().EnabledItems();
    ASSERT_TRUE(expanded);
    ASSERT_EQ(expanded->size(), 2u);
    EXPECT_EQ((*expanded)[1].find, u"a");
    EXPECT_EQ((*expanded)[1].replace, u"b");
}

// A file whose name is not UTF-8 (Latin-1 "caf\xE9") dropped beside one in UTF-8: only the
// second is linked, and an alert over the list's window says why the first is not (kept as
// the item's text it would name a file that does not exist).
TEST_F(BatchListWindowTest, AFileDroppedWhosePathIsNotUtf8IsNotLinkedAndTheAlertSaysWhy)
{
    // The byte E9 opens a three-byte sequence in UTF-8, and the full stop after it cannot continue
    // one, so the path is invalid as UTF-8 though Linux accepts it as a file name.
    const std::filesystem::path raw = GtkTestRoot() / "caf\xE9.txt", pairs = GtkTestRoot() / "pairs-utf8.txt";
    std::ofstream(raw, std::ios::binary) << "a\tb\n";
    std::ofstream(pairs, std::ios::binary) << "c\td\n";
    DragSourceOfFiles({raw.string(), pairs.string()});
    OVBatchPanel::Shared().SetItems({OVBatchItem::ItemWithFind(u"x", u"y")});
    Show();
    Drag(m_source, 20, 20, Label(0, 1), 5, 4);
    GtkWindow* alert = nullptr;
    const std::string words = RefusalShown(&alert);
    EXPECT_EQ(words, "The file \u201c" + OVDisplayText(raw.string()) +
                         "\u201d cannot be linked: its path holds bytes that are not UTF-8, and a linked file is kept "
                         "by its path as text. Rename the file or a folder above it to link it.");
    // The bytes EF BF BD are the replacement character U+FFFD, shown in place of the single byte
    // E9.
    EXPECT_NE(words.find("caf\xEF\xBF\xBD.txt"), std::string::npos) << words;
    ASSERT_TRUE(alert);
    // The refused file does not hold back the other: the item already there and the one good link
    // make two.
    ASSERT_EQ(OVBatchPanel::Shared().Count(), 2u);
    const OVBatchItem linked = OVBatchPanel::Shared().Items()[1];
    EXPECT_TRUE(linked.linkFile);
    EXPECT_EQ(U16ToUtf8(linked.find), pairs.string());
    ASSERT_TRUE(GtkTestXDo(Xid(alert), {"key", "--window", "WID", "Escape"}));
    EXPECT_TRUE(SpinUntil([&] { return !RefusalOpen(); }));
    std::filesystem::remove(raw);
    std::filesystem::remove(pairs);
}

// Add a Linked File from the list's context menu and from the find and grep panels' pop-up:
// the item opens a file panel, and the file typed into it becomes a linked-file item with the
// owner's (or the panel's) match case; the pop-up then tells its panel (its completion).
TEST_F(BatchListWindowTest, AddALinkedFileLinksTheFileTypedIntoItsFilePanel)
{
    const std::filesystem::path pairs = GtkTestRoot() / "chosen-pairs.txt";
    std::ofstream(pairs, std::ios::binary) << "a\tb\n";
    Show();
    OVFindBar::SetFindFlags(ovFindReplaceCase);
    for (const bool popUp : {false, true}) {
        SCOPED_TRACE(popUp ? "the panels' pop-up" : "the list's context menu");
        // Both rounds start from one item, so a count of two means that exactly one link was
        // added.
        OVBatchPanel::Shared().SetItems({OVBatchItem::ItemWithFind(u"x", u"y")});
        int completed = 0;
        if (popUp) {
            GtkPopover* popover = OVPopUpAddBatchMenu(m_source, true, [&completed] { ++completed; });
            ASSERT_TRUE(popover);
            // The item is chosen by its action name and not by a click, and the action must still
            // be there on the widget after the popover has closed.
            gtk_popover_popdown(popover);
            ASSERT_TRUE(gtk_widget_activate_action(m_source, "ovlistmenu.batch-add-linked", nullptr));
        } else {
            OVMenu menu = m_list->Menu();
            ASSERT_TRUE(menu);
            // The menu is never shown; its action is run directly. It goes out of scope before the
            // file panel is used, so the panel must not depend on it.
            g_action_group_activate_action(G_ACTION_GROUP(menu.actions.Get()), "batch-add-linked", nullptr);
        }
        GtkWindow* open = FileChooser();
        ASSERT_TRUE(open);
        TypeInto(open, pairs.string(), false);
        ASSERT_TRUE(SpinUntil([] { return OVBatchPanel::Shared().Count() == 2; }));
        // The completion must have run once by the time the item is in the list. The context menu
        // takes no such function, so the count stays 0 there.
        EXPECT_EQ(completed, popUp ? 1 : 0);
        const OVBatchItem linked = OVBatchPanel::Shared().Items()[1];
        EXPECT_TRUE(linked.linkFile);
        EXPECT_TRUE(linked.matchCase);
        EXPECT_EQ(U16ToUtf8(linked.find), pairs.string());
        const std::optional<std::vector<OVBatchItem>> expanded = OVBatchPanel::Shared().EnabledItems();
        ASSERT_TRUE(expanded);
        ASSERT_EQ(expanded->size(), 2u);
        EXPECT_EQ((*expanded)[1].find, u"a");
        // Lets this round's panel close before the next round looks for a mapped chooser.
        GtkTestSettle();
    }
    std::filesystem::remove(pairs);
}

TEST_F(BatchListWindowTest, TheContextMenusOptionItemsAndTheBatchOptionsDialog)
{
    OVBatchItem fuzzy = OVBatchItem::ItemWithFind(u"f", u"");
    fuzzy.fuzzy = true;
    OVBatchPanel::Shared().SetItems({fuzzy});
    Show();
    // The option items act on the selected rows, so a row has to be selected before the menu is
    // asked for.
    m_list->FindList().SetSelectedRows({0});
    OVMenu menu = m_list->Menu();
    ASSERT_TRUE(menu);
    GActionGroup* group = G_ACTION_GROUP(menu.actions.Get());
    EXPECT_TRUE(g_action_group_get_action_enabled(group, "batch-IDC_FUZZY"));
    g_action_group_activate_action(group, "batch-IDC_REG_EXP", nullptr);
    // Regular expression and fuzzy exclude each other: turning on the first clears the second in
    // the same item.
    EXPECT_TRUE(OVBatchPanel::Shared().Items()[0].regularExpression);
    EXPECT_FALSE(OVBatchPanel::Shared().Items()[0].fuzzy);
    // The new states are read from a menu made after the change, in which fuzzy is disabled
    // because the item is now a regular expression.
    OVMenu again = m_list->Menu();
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(again.actions.Get()), "batch-IDC_FUZZY"));
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(again.actions.Get()), "batch-IDC_REG_EXP");
    ASSERT_TRUE(state);
    EXPECT_TRUE(g_variant_get_boolean(state));
    // The state comes with a reference that the caller has to give back.
    g_variant_unref(state);

    // The batch options dialog: "$(Find)" at the end when the field is not edited; OK stores.
    OVBeginBatchOptionsSheet(m_window, nullptr);
    GtkWindow* sheet = OVBatchOptionsSheetWindow();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(sheet)); }));
    OVBeginBatchOptionsSheet(m_window, nullptr);
    EXPECT_EQ(OVBatchOptionsSheetWindow(), sheet) << "one sheet at a time";
    OvDialogView* view = nullptr;
    // Goes down through first children only, which is enough as long as the view is the first
    // child at each level of the sheet.
    for (GtkWidget* w = gtk_window_get_child(sheet); w && !view; w = gtk_widget_get_first_child(w))
        if (OV_IS_DIALOG_VIEW(w))
            view = OV_DIALOG_VIEW(w);
    ASSERT_TRUE(view);
    // The sheet's buttons are clicked through their signal: a modal sheet without a window
    // manager takes no pointer input from xdotool here.
    GtkWidget* field = Control(view, "IDC_SEP");
    const auto click = [&](const char* id) { g_signal_emit_by_name(Control(view, id), "clicked"); };
    gtk_editable_set_text(GTK_EDITABLE(field), "x");
    click("IDC_RESET");
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), "===== $(Find) =====");
    GtkWidget* browse = Control(view, "IDC_BROWSE");
    // Emitting the signal leaves the focus where it was, and the focus decides whether the text
    // goes in at the caret or at the end.
    const auto chooseFind = [&] {
        click("IDC_BROWSE");
        // The menu under the button, and its one item chosen.
        ASSERT_TRUE(gtk_widget_activate_action(browse, "ovlistmenu.batch-insert-find", nullptr));
    };
    gtk_editable_set_text(GTK_EDITABLE(field), "ab");
    // Moves the focus off the field so that it does not count as being edited.
    gtk_widget_grab_focus(Control(view, "IDOK"));
    chooseFind();
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), "ab$(Find)") << "not edited: at the end";
    gtk_widget_grab_focus(field);
    // Set after the focus, because focusing an entry selects its text; placing the caret drops
    // that selection. At position 1, "ab$(Find)" becomes "a", the inserted "$(Find)" and then
    // "b$(Find)".
    gtk_editable_set_position(GTK_EDITABLE(field), 1);
    chooseFind();
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), "a$(Find)b$(Find)") << "edited: at the caret";
    gtk_check_button_set_active(GTK_CHECK_BUTTON(Control(view, "IDC_ENABLE_SEP")), FALSE);
    EXPECT_FALSE(gtk_widget_get_sensitive(field)) << "the separator follows its check box";
    click("IDOK");
    ASSERT_TRUE(SpinUntil([] { return OVBatchOptionsSheetWindow() == nullptr; }));
    EXPECT_FALSE(OVBatchOptions::SeparatorEnabled());
    // Switching the separator off does not discard it: OK stores the text of the greyed field
    // along with the cleared check.
    EXPECT_EQ(OVBatchOptions::Separator(), u"a$(Find)b$(Find)");
}

}  // namespace
