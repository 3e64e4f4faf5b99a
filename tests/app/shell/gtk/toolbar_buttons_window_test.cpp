// The toolbar buttons at work in the running application under Xvfb with real input
// (xdotool): clicking Save saves and the button greys, typing lights it again; clicking Undo
// undoes and Ctrl+Shift+G repeats it; the Open button's drop-down arrow opens its menu and a
// recent file chosen there opens; a right click on the Main band shows the toolbars menu,
// whose Sort item hides the Sort band in every window; a right click on Save shows "Assign
// Keyboard Shortcut…" first with a separator after it; files dropped on the area open, a
// document tab is refused; the Tab Columns drop-down sets the configuration's columns and
// leaves a damaged or unwritable configuration file alone, saying so; a button shows the
// picture of its icon file; the area's menu moves the find bar into the area and back; the
// grip's dots sit on whole pixels.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/gtk/rebar_actions.h"
#include "app/commands/gtk/tab_bar.h"
#include "app/commands/gtk/toolbar_images.h"
#include "app/commands/last_command.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/find/find_bar_model.h"
#include "app/find/find_state.h"
#include "app/find/gtk/document_find.h"
#include "app/find/gtk/find_bar.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/settings/config/config_files.h"
#include "app/settings/gtk/settings_toolkit.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/gtk/window_frame.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/find_flags.h"
#include "core/view/basic_view.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ToolbarButtonsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "ToolbarButtons", &serial));
        m_folder = GtkTestCaseFolder("toolbar-buttons-", serial);
        ASSERT_EQ(OVOpenDocuments().size(), 1u);
        m_doc = OVOpenDocuments().front().id;
        m_window = OVDocumentWindow(m_doc);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        OVSetToolbarLayout({});
        OVSetToolbarIconSize(16);
        OVSetToolbarBandShown(OVToolbarBandSort, true);
        ASSERT_TRUE(Settled(m_window));
    }
    void TearDown() override
    {
        if (m_source)
            gtk_window_destroy(m_source);
        if (!m_app)
            return;
        // The windows open now: the case's window may have gone (its only document replaced
        // by a file that opened in a window of its own).
        for (GtkWindow* window : OVDocumentWindows())
            if (GtkWidget* open = GtkTestOpenPopover(GTK_WIDGET(window)))
                gtk_popover_popdown(GTK_POPOVER(open));
        OVSetToolbarBandShown(OVToolbarBandSort, true);
        OVSetToolbarLayout({});
        GtkTestQuitAndEnd(m_app);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    static std::string XidOf(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    static bool Settled(GtkWindow* window)
    {
        return SpinUntil([&] {
            OvRebar* rebar = OVToolbarAreaOfWindow(window);
            if (!rebar || !gtk_widget_get_mapped(GTK_WIDGET(rebar)) || OVToolbarRebuildPending())
                return false;
            const COVRebar& model = OVRebarModel(rebar);
            if (model.Bands().empty() || model.Bands()[0].empty())
                return false;
            GtkWidget* first = OVRebarWidgetOf(rebar, model.Bands()[0][0].get());
            return first && gtk_widget_get_height(first) > 0 &&
                   gtk_widget_get_height(GTK_WIDGET(rebar)) == int(model.RowsHeight());
        });
    }
    OvRebar* Rebar(GtkWindow* window = nullptr) { return OVToolbarAreaOfWindow(window ? window : m_window); }
    const COVRebarView* Button(const std::string& id, GtkWindow* window = nullptr)
    {
        for (const COVRebarViewPtr& v : OVRebarModel(Rebar(window)).Bands()[0])
            if (v->identifier == id)
                return v.get();
        return nullptr;
    }
    GtkWidget* WidgetOf(const std::string& id) { return OVRebarWidgetOf(Rebar(), Button(id)); }
    // Whether the widget tells assistive technologies it is disabled (what its drawing follows).
    static bool ShownDisabled(GtkWidget* widget)
    {
        char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_DISABLED, TRUE);
        const bool disabled = mismatch == nullptr;
        g_free(mismatch);
        return disabled;
    }
    // The current document's find bar shown above the panes with Ctrl+D (the find band taken
    // out of the toolbar area first); null when it does not show.
    OvFindBar* ShowFindBarAbovePanes()
    {
        OVSetToolbarBandShown(OVToolbarBandFind, false);
        if (!Settled(m_window))
            return nullptr;
        FocusPane(m_doc);
        if (!Key("ctrl+d") || !SpinUntil([&] { return OVFindBarShown(m_doc); }))
            return nullptr;
        return OVFindBarOf(m_doc);
    }
    // The widget as it is drawn, rendered offscreen: unpremultiplied RGBA rows (what the pixels
    // show, whatever the accessibility context; GUI groups run without one).
    static std::vector<uint8_t> Rendered(GtkWidget* widget)
    {
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        const int w = gtk_widget_get_width(widget), h = gtk_widget_get_height(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, w, h);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        std::vector<uint8_t> px(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
        if (node) {
            GskRenderer* renderer = gsk_cairo_renderer_new();
            if (gsk_renderer_realize(renderer, nullptr, nullptr)) {
                const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
                GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
                gdk_texture_download(texture, px.data(), size_t(w) * 4);
                g_object_unref(texture);
                gsk_renderer_unrealize(renderer);
            }
            g_object_unref(renderer);
            gsk_render_node_unref(node);
        }
        for (size_t i = 0; i < px.size(); i += 4)  // cairo's BGRA
            std::swap(px[i], px[i + 2]);
        return px;
    }
    static int MostOpaque(const std::vector<uint8_t>& px)
    {
        int most = 0;
        for (size_t i = 3; i < px.size(); i += 4)
            most = std::max(most, int(px[i]));
        return most;
    }
    // A real click of the button at (x, y) of widget, handled by the time it returns.
    static bool ClickAt(GtkWidget* widget, double x, double y, int button = 1)
    {
        return GtkTestClickAt(widget, x, y, {"click", std::to_string(button)});
    }
    static bool ClickMiddle(GtkWidget* widget, int button = 1)
    {
        return ClickAt(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0, button);
    }
    bool Type(const std::string& text)
    {
        return GtkTestXDo(XidOf(m_window), {"type", "--window", "WID", "--delay", "20", text});
    }
    bool Key(const std::string& key) { return GtkTestXDo(XidOf(m_window), {"key", "--window", "WID", key}); }
    void FocusPane(uint64_t doc)
    {
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(doc).front())));
    }
    std::u16string Line0(uint64_t doc) { return OVDocumentOf(doc)->CoreDocument()->GetLineText(0); }
    // After a drop-down chose: the keys are back in the text of the case's document, the buttons
    // that ask for a text are lit, and a letter typed reaches the text.
    void ExpectKeysInText(const std::string& what)
    {
        GtkWidget* text = GTK_WIDGET(OVTextViewOf(OVDocumentPanes(m_doc).front()));
        EXPECT_TRUE(SpinUntil([&] { return gtk_root_get_focus(GTK_ROOT(m_window)) == text; }))
            << what << ": the keys went to "
            << (gtk_root_get_focus(GTK_ROOT(m_window)) ? G_OBJECT_TYPE_NAME(gtk_root_get_focus(GTK_ROOT(m_window))) : "nothing");
        if (Button("ID_TAB_COLUMN_POPUP")) {
            EXPECT_TRUE(SpinUntil([&] { return Button("ID_TAB_COLUMN_POPUP")->enabled; })) << what << ": Tab Columns lit";
        }
        const std::u16string before = Line0(m_doc);
        ASSERT_TRUE(Type("q"));
        EXPECT_TRUE(SpinUntil([&] { return Line0(m_doc) == u"q" + before || Line0(m_doc) == before + u"q"; }))
            << what << ": typing reaches the text";
    }
    // A file of the test's folder opened in the window; its document.
    uint64_t OpenFile(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        const size_t before = OVOpenDocuments().size();
        if (!OVOpenDroppedFiles(GTK_APPLICATION(m_app), {path.string()}, m_window))
            return 0;
        uint64_t id = 0;
        SpinUntil([&] {
            for (const COVQuitDocument& d : OVOpenDocuments())
                if (auto doc = OVDocumentOf(d.id); doc && doc->Path() == path.string() && !d.reading)
                    id = d.id;
            return id != 0 && OVOpenDocuments().size() > before - 1;
        });
        return id;
    }
    // Two files opened as two tabs of one window (the first may take the place of the empty
    // untitled document), which becomes the test's window; false when they did not.
    bool OpenTwoTabs(const std::string& first, const std::string& second, uint64_t& one, uint64_t& two)
    {
        one = OpenFile(first, "one\n");
        if (one == 0)
            return false;
        m_window = OVDocumentWindow(one);
        two = OpenFile(second, "two\n");
        return two != 0 && OVDocumentWindow(two) == m_window;
    }
    // The toolbars menu under root lists the filter and find bars' placement items right after
    // the Cell Bar item.
    static ::testing::AssertionResult PlacementsFollowTheCellBar(GtkWidget* root)
    {
        const std::vector<std::string> entries = Entries(root);
        const auto cell = std::find(entries.begin(), entries.end(), "Cell Bar");
        if (entries.end() - cell < 3 || cell[1] != "Filter Bar in Toolbar Area" || cell[2] != "Find Bar in Toolbar Area")
            return ::testing::AssertionFailure() << "no Cell Bar item followed by the two placement items";
        return ::testing::AssertionSuccess();
    }
    // The mapped labels of a menu under root, in order, with a "-" where a separator shows: a
    // menu draws one where a section of items begins after other items.
    static std::vector<std::string> Entries(GtkWidget* root)
    {
        std::vector<std::string> out;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
                if (!gtk_widget_get_mapped(c))
                    continue;
                const bool section = std::string(G_OBJECT_TYPE_NAME(c)) == "GtkMenuSectionBox";
                if (GTK_IS_SEPARATOR(c) || (section && !out.empty() && out.back() != "-"))
                    out.push_back("-");
                else if (GTK_IS_LABEL(c) && *gtk_label_get_text(GTK_LABEL(c)))
                    out.push_back(gtk_label_get_text(GTK_LABEL(c)));
                walk(c);
            }
        };
        walk(root);
        return out;
    }
    static GtkWidget* LabelContaining(GtkWidget* root, const std::string& text)
    {
        for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c)) {
            if (GTK_IS_LABEL(c) && gtk_widget_get_mapped(c) && gtk_widget_get_width(c) > 0 &&
                std::string(gtk_label_get_text(GTK_LABEL(c))).find(text) != std::string::npos)
                return c;
            if (GtkWidget* found = LabelContaining(c, text))
                return found;
        }
        return nullptr;
    }
    // A point of widget on the screen.
    static bool ScreenPoint(GtkWidget* widget, double x, double y, int& sx, int& sy)
    {
        GtkWindow* window = GTK_WINDOW(gtk_widget_get_root(widget));
        graphene_point_t at;
        const graphene_point_t point = GRAPHENE_POINT_INIT(float(x), float(y));
        if (!gtk_widget_compute_point(widget, GTK_WIDGET(window), &point, &at))
            return false;
        double tx = 0, ty = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
        const COVRect frame = OVWindowFrame(window);
        if (frame.Empty())
            return false;
        sx = int(frame.x + at.x + tx);
        sy = int(frame.y + at.y + ty);
        return true;
    }
    // The events the X server has sent are handled.
    static void Pump()
    {
        for (int i = 0; i < 2; ++i) {
            gdk_display_sync(gdk_display_get_default());
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
        }
    }
    bool MoveTo(int x, int y)
    {
        const bool moved = GtkTestXDo(XidOf(m_window), {"mousemove", std::to_string(x), std::to_string(y)});
        Pump();
        return moved;
    }
    bool Press(bool down)
    {
        const bool pressed = GtkTestXDo(XidOf(m_window), {down ? "mousedown" : "mouseup", "1"});
        Pump();
        return pressed;
    }
    // Drags from (x, y) of from to the middle of the Sort band's grip of the area, waiting at
    // each step until started() holds and then until the area was offered an operation.
    bool DragToArea(GtkWidget* from, double x, double y, const std::function<bool()>& started)
    {
        OvRebar* rebar = Rebar();
        GtkWidget* target = OVRebarGripOf(rebar, OVToolbarBandSort);
        int sx = 0, sy = 0, tx = 0, ty = 0;
        if (!target || !ScreenPoint(from, x, y, sx, sy) ||
            !ScreenPoint(target, gtk_widget_get_width(target) / 2.0 + 40, gtk_widget_get_height(target) / 2.0, tx, ty)) {
            ADD_FAILURE() << "no points on the screen";
            return false;
        }
        if (!MoveTo(sx, sy) || !Press(true))
            return false;
        // Upwards until the drag begins (a tab's drag begins once the pointer leaves its bar).
        int at = sy;
        for (int d : {3, 8, 20, 40, 50}) {
            at = sy - d;
            if (!MoveTo(sx, at))
                return false;
            if (started())
                break;
        }
        sy = at;
        if (!SpinUntil(started)) {
            ADD_FAILURE() << "no drag began at " << sx << "," << sy;
            Press(false);
            return false;
        }
        for (int i = 1; i <= 4; ++i)
            if (!MoveTo(sx + (tx - sx) * i / 4, sy + (ty - sy) * i / 4))
                return false;
        const bool offered = SpinUntil([&] {
            MoveTo(tx + int(g_random_int_range(0, 2)), ty);
            return OVRebarLastDragOperation(rebar) >= 0;
        });
        return Press(false) && offered;
    }

    // Chooses label from the drop-down of the stored button id (clicked on its arrow); false with a
    // failure when a step does not happen. The menu is closed when it returns.
    bool ChooseFromArrow(const char* id, const char* label)
    {
        if (!Settled(m_window) || !SpinUntil([&] { return Button(id) && Button(id)->enabled && WidgetOf(id); })) {
            ADD_FAILURE() << id << " is not shown";
            return false;
        }
        GtkWidget* button = WidgetOf(id);
        if (!Button(id)->arrow || !ClickAt(button, gtk_widget_get_width(button) - 5, gtk_widget_get_height(button) / 2.0))
            return false;
        GtkWidget* popover = nullptr;
        GtkWidget* item = nullptr;
        if (!SpinUntil([&] { return (popover = GtkTestOpenPopover(GTK_WIDGET(Rebar()))) != nullptr; }) ||
            !SpinUntil([&] { return (item = GtkTestLabelShowing(popover, label)) != nullptr; }) || !ClickMiddle(item)) {
            ADD_FAILURE() << id << ": " << label << " was not chosen";
            if (popover)
                gtk_popover_popdown(GTK_POPOVER(popover));
            return false;
        }
        return SpinUntil([&] { return !GtkTestOpenPopover(GTK_WIDGET(Rebar())); });
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    GtkWindow* m_source = nullptr;
    uint64_t m_doc = 0;
    std::filesystem::path m_folder;
};

TEST_F(ToolbarButtonsWindowTest, SaveSavesAndGreysAndTypingLightsItAgain)
{
    const uint64_t doc = OpenFile("save.txt", "one\n");
    ASSERT_NE(doc, 0u);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == doc; }));
    FocusPane(doc);
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_FILE_SAVE") && !Button("ID_FILE_SAVE")->enabled; }))
        << "nothing to save";
    ASSERT_TRUE(Type("x"));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(doc)->IsEdited() && Button("ID_FILE_SAVE")->enabled; }))
        << "an edit lights Save";
    ASSERT_TRUE(ClickMiddle(WidgetOf("ID_FILE_SAVE")));
    EXPECT_TRUE(SpinUntil([&] { return ReadFile(m_folder / "save.txt") == "xone\n"; })) << ReadFile(m_folder / "save.txt");
    EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(doc)->IsEdited() && !Button("ID_FILE_SAVE")->enabled; }))
        << "saved: Save greys";
    ASSERT_TRUE(Type("y"));
    EXPECT_TRUE(SpinUntil([&] { return Button("ID_FILE_SAVE")->enabled; })) << "typing lights it again";
}

TEST_F(ToolbarButtonsWindowTest, UndoUndoesAndRepeatLastCommandRepeatsIt)
{
    FocusPane(m_doc);
    ASSERT_TRUE(Type("abc"));
    ASSERT_TRUE(SpinUntil([&] { return Line0(m_doc) == u"abc"; }));
    ASSERT_TRUE(Key("Home"));
    ASSERT_TRUE(Type("x"));
    ASSERT_TRUE(SpinUntil([&] { return Line0(m_doc) == u"xabc"; }));
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_EDIT_UNDO")->enabled; }));
    ASSERT_TRUE(Settled(m_window));
    ASSERT_TRUE(SpinUntil([&] { return !Button("ID_EDIT_REDO")->enabled && ShownDisabled(WidgetOf("ID_EDIT_REDO")); }));
    const int greyed = MostOpaque(Rendered(WidgetOf("ID_EDIT_REDO")));
    ASSERT_GT(greyed, 0) << "Redo is drawn";
    ASSERT_TRUE(ClickAt(WidgetOf("ID_EDIT_UNDO"), 6, gtk_widget_get_height(WidgetOf("ID_EDIT_UNDO")) / 2.0))
        << "the button itself, not its drop-down arrow";
    ASSERT_TRUE(SpinUntil([&] { return Line0(m_doc) == u"abc"; })) << "Undo undid the last typing";
    ASSERT_TRUE(Settled(m_window));
    EXPECT_TRUE(Button("ID_EDIT_REDO")->enabled) << "Redo lights after the click";
    // The widget is drawn lit (its icon at full opacity), not only the model: asked of the
    // accessibility state this passed only by hand, as the GUI groups run with GTK_A11Y=none,
    // where a widget has no accessibility context and every state check answers as expected.
    EXPECT_TRUE(SpinUntil([&] { return MostOpaque(Rendered(WidgetOf("ID_EDIT_REDO"))) > greyed; }))
        << "Redo is drawn lit after the click (greyed: " << greyed << ")";
    ASSERT_TRUE(OVLastCommand());
    EXPECT_EQ(OVLastCommand()->identifier, "ID_EDIT_UNDO") << "the click counts as the last command";
    FocusPane(m_doc);
    ASSERT_TRUE(Key("ctrl+shift+g"));
    EXPECT_TRUE(SpinUntil([&] { return Line0(m_doc).empty(); })) << "Repeat undid again";
}

// A button still drawn enabled whose command turned disabled since its last validation (Save of
// a document without changes) runs nothing at the click: no save, no panel, nothing for Repeat.
TEST_F(ToolbarButtonsWindowTest, AStaleEnabledButtonRunsNothingAtTheClick)
{
    const uint64_t doc = OpenFile("stale.txt", "kept\n");
    ASSERT_NE(doc, 0u);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == doc; }));
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_FILE_SAVE") && !Button("ID_FILE_SAVE")->enabled; }));
    const std::filesystem::path path = m_folder / "stale.txt";
    // Well in the past, so that a save now would show in the time.
    const auto past = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, past);
    COVMenuItem copy;
    copy.action = "copy:";
    copy.identifier = "ID_EDIT_COPY";
    OVRecordLastCommand(copy.action, &copy);
    auto* save = const_cast<COVRebarView*>(Button("ID_FILE_SAVE"));
    save->enabled = true;
    OVRebarActionsOf(Rebar()).ButtonClicked(*save);
    EXPECT_FALSE(OVModalWindowShown()) << "no save panel";
    ASSERT_TRUE(OVLastCommand());
    EXPECT_EQ(OVLastCommand()->identifier, "ID_EDIT_COPY") << "nothing recorded for Repeat";
    EXPECT_FALSE(save->enabled) << "validated at the click";
    ASSERT_TRUE(Settled(m_window));
    EXPECT_FALSE(OVModalWindowShown());
    EXPECT_EQ(std::filesystem::last_write_time(path), past) << "not saved";
    EXPECT_EQ(ReadFile(path), "kept\n");
}

// Choosing the Markdown style the pop-up shows runs it again (the toolkit tells no change of
// selection then). The style queries of the view core are stand-ins that find no style, so the
// test shows a style in the list by hand and takes the style command itself.
TEST_F(ToolbarButtonsWindowTest, ChoosingTheShownMarkdownStyleRunsIt)
{
    FocusPane(m_doc);
    std::vector<int64_t> ran;
    OVSetCommandPerformer("markdownCommand:", {[&](int64_t tag, const COVCommandObject&) { ran.push_back(tag); },
                                                [](int64_t) { return COVCommandState{true, std::nullopt}; }});
    OVSetToolbarBandShown(OVToolbarBandMarkdown, true);
    ASSERT_TRUE(Settled(m_window));
    const COVRebarView* combo = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        for (const COVRebarViewPtr& v : OVRebarModel(Rebar()).AllViews())
            if (v->identifier == "ID_MARKDOWN_STYLE")
                combo = v.get();
        return combo && OVRebarWidgetOf(Rebar(), combo) && gtk_widget_get_mapped(OVRebarWidgetOf(Rebar(), combo));
    }));
    GtkWidget* widget = OVRebarWidgetOf(Rebar(), combo);
    ASSERT_TRUE(GTK_IS_DROP_DOWN(widget));
    const guint shownRow = 1;
    ASSERT_GT(combo->items.size(), shownRow);
    gtk_widget_set_sensitive(widget, TRUE);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(widget), shownRow);
    EXPECT_TRUE(ran.empty()) << "showing a style runs nothing";
    ASSERT_TRUE(ClickMiddle(widget));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(widget)) != nullptr; }));
    // The pop-up goes whatever the test finds (an open one holds the pointer).
    std::unique_ptr<GtkWidget, void (*)(GtkWidget*)> closer(popover, [](GtkWidget* p) {
        if (gtk_widget_get_mapped(p))
            gtk_popover_popdown(GTK_POPOVER(p));
    });
    // The rows of the pop-up's list, in order (their titles come from the string table).
    GtkWidget* row = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        std::function<GtkWidget*(GtkWidget*)> listIn = [&](GtkWidget* w) -> GtkWidget* {
            if (GTK_IS_LIST_VIEW(w))
                return w;
            for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
                if (GtkWidget* found = listIn(c))
                    return found;
            return nullptr;
        };
        GtkWidget* list = listIn(popover);
        guint index = 0;
        row = nullptr;
        for (GtkWidget* c = list ? gtk_widget_get_first_child(list) : nullptr; c && !row; c = gtk_widget_get_next_sibling(c))
            if (gtk_widget_get_mapped(c) && gtk_widget_get_height(c) > 0 && index++ == shownRow)
                row = c;
        return row != nullptr;
    })) << "the pop-up lists the styles";
    ASSERT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(widget)), shownRow) << "the row chosen is the one shown";
    ASSERT_TRUE(ClickMiddle(row));
    EXPECT_TRUE(SpinUntil([&] { return !ran.empty(); })) << "the shown style ran";
    EXPECT_EQ(ran, std::vector<int64_t>{combo->items[shownRow].tag});
    ASSERT_TRUE(OVLastCommand());
    EXPECT_EQ(OVLastCommand()->action, "markdownCommand:");
    EXPECT_EQ(OVLastCommand()->tag, combo->items[shownRow].tag) << "recorded for Repeat";
    ExpectKeysInText("the Markdown style drop-down");
    OVSetToolbarBandShown(OVToolbarBandMarkdown, false);
}

TEST_F(ToolbarButtonsWindowTest, TheOpenDropDownOpensARecentFile)
{
    // Two files open; the first closes and stays among the recent files.
    uint64_t doc = 0, kept = 0;
    ASSERT_TRUE(OpenTwoTabs("recent-one.txt", "recent-two.txt", doc, kept));
    OVCloseDocument(doc);
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(doc); }));
    ASSERT_TRUE(Settled(m_window));
    GtkWidget* open = WidgetOf("ID_FILE_OPEN");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_FILE_OPEN")->enabled; }));
    ASSERT_TRUE(ClickAt(open, gtk_widget_get_width(open) - 5, gtk_widget_get_height(open) / 2.0)) << "the arrow";
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GTK_WIDGET(Rebar()))) != nullptr; }));
    EXPECT_TRUE(Button("ID_FILE_OPEN")->highlighted) << "highlighted while its menu is open";
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = LabelContaining(popover, "recent-one.txt")) != nullptr; }));
    ASSERT_TRUE(ClickMiddle(item));
    EXPECT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (auto o = OVDocumentOf(d.id); o && o->Path() == (m_folder / "recent-one.txt").string())
                return true;
        return false;
    })) << "the recent file opened";
    EXPECT_TRUE(SpinUntil([&] { return !Button("ID_FILE_OPEN")->highlighted; })) << "the menu closed";
}

// The Tab Columns button says in words that the tab and indent settings are not there yet; its
// drop-down lists the template's column counts, and choosing 3 sets the tab columns of the
// document's configuration (its file written, the document following); the Indent Columns
// button's the indent columns.
TEST_F(ToolbarButtonsWindowTest, TheTabColumnsDropDownSetsTheColumnsOfTheConfiguration)
{
    FocusPane(m_doc);
    OVSetToolbarBandButtons(OVToolbarBandMain, std::vector<std::string>{"ID_FILE_SAVE", "ID_TAB_COLUMN_POPUP",
                                                                        "ID_INDENT_COLUMN_POPUP"});
    struct CRestore {
        ~CRestore() { OVSetToolbarBandButtons(OVToolbarBandMain, std::nullopt); }
    } const restore;
    const auto config = [&] { return OVDocumentOf(m_doc)->CoreDocument()->m_pConfig; };
    ASSERT_NE(config(), nullptr);
    const std::u16string name = config()->m_sName;
    const int32_t tabs = config()->m_CustomizeInfo.m_nTabSpace, indent = config()->m_CustomizeInfo.m_nIndentSpace;
    struct CPut {
        std::u16string name;
        int32_t tabs, indent;
        ~CPut()
        {
            CConfigCore back;
            bool own = false;
            OVLoadConfiguration(name, back, own);
            back.m_CustomizeInfo.m_nTabSpace = tabs;
            back.m_CustomizeInfo.m_nIndentSpace = indent;
            OVSaveConfiguration(back, own);
        }
    } const put{name, tabs, indent};
    ASSERT_NE(tabs, 3);
    ASSERT_NE(indent, 6);
    struct CCase {
        const char* button;
        const char* label;
        int32_t tabs, indent;
    } const cases[] = {{"ID_TAB_COLUMN_POPUP", "3", 3, indent}, {"ID_INDENT_COLUMN_POPUP", "6", 3, 6}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(Settled(m_window));
        ASSERT_TRUE(SpinUntil([&] { return Button(c.button) && Button(c.button)->enabled && WidgetOf(c.button); })) << c.button;
        GtkWidget* button = WidgetOf(c.button);
        ASSERT_TRUE(Button(c.button)->arrow) << c.button << " draws its drop-down arrow";
        ASSERT_TRUE(ClickAt(button, gtk_widget_get_width(button) - 5, gtk_widget_get_height(button) / 2.0)) << "the arrow";
        GtkWidget* popover = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GTK_WIDGET(Rebar()))) != nullptr; }));
        std::vector<std::string> entries;
        ASSERT_TRUE(SpinUntil([&] { return (entries = Entries(popover)).size() >= 6; }));
        EXPECT_EQ(entries, (std::vector<std::string>{"2", "3", "4", "6", "8", "16"})) << c.button;
        GtkWidget* item = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(popover, c.label)) != nullptr; }));
        ASSERT_TRUE(ClickMiddle(item));
        EXPECT_TRUE(SpinUntil([&] {
            const CConfigCore* now = config();
            return now && now->m_CustomizeInfo.m_nTabSpace == c.tabs && now->m_CustomizeInfo.m_nIndentSpace == c.indent;
        })) << c.button << ": the document follows its configuration";
        CConfigCore stored;
        bool own = false;
        OVLoadConfiguration(name, stored, own);
        EXPECT_EQ(stored.m_CustomizeInfo.m_nTabSpace, c.tabs) << "written to the configuration's file";
        EXPECT_EQ(stored.m_CustomizeInfo.m_nIndentSpace, c.indent);
        ASSERT_TRUE(SpinUntil([&] { return !GtkTestOpenPopover(GTK_WIDGET(Rebar())); })) << "the menu closed";
        ExpectKeysInText(c.button);
    }
    // The button itself would show the tab and indent settings, which are not there yet: it says so.
    ASSERT_TRUE(Settled(m_window));
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_TAB_COLUMN_POPUP") && Button("ID_TAB_COLUMN_POPUP")->enabled; }));
    ASSERT_TRUE(ClickAt(WidgetOf("ID_TAB_COLUMN_POPUP"), 6, gtk_widget_get_height(WidgetOf("ID_TAB_COLUMN_POPUP")) / 2.0));
    EXPECT_TRUE(SpinUntil([&] {
        return OVStatusMessage(m_doc).find("tab and indent settings cannot be shown yet") != std::string::npos;
    })) << OVStatusMessage(m_doc);
    EXPECT_EQ(config()->m_CustomizeInfo.m_nTabSpace, 3) << "the button changed nothing";
}

// Choosing a count never writes over a configuration file that does not read (a stray "{"): the
// bytes stay and the status bar says so, naming the file. When the "Configurations" folder
// cannot be written (a file stands in its place), the message names the file and the reason.
// Neither changes the document's columns.
TEST_F(ToolbarButtonsWindowTest, TheTabColumnsDropDownLeavesADamagedOrUnwritableConfigurationAlone)
{
    FocusPane(m_doc);
    OVSetToolbarBandButtons(OVToolbarBandMain, std::vector<std::string>{"ID_FILE_SAVE", "ID_TAB_COLUMN_POPUP"});
    const auto config = [&] { return OVDocumentOf(m_doc)->CoreDocument()->m_pConfig; };
    ASSERT_NE(config(), nullptr);
    const int32_t tabs = config()->m_CustomizeInfo.m_nTabSpace;
    ASSERT_NE(tabs, 3);
    const std::filesystem::path file = OVConfigurationFileURL(config()->m_sName);
    ASSERT_FALSE(file.empty());
    const std::filesystem::path folder = file.parent_path(), aside = folder.string() + ".aside";
    std::filesystem::create_directories(folder);
    const bool had = std::filesystem::exists(file);
    const std::string before = had ? ReadFile(file) : std::string();
    // Whatever happens, the folder and the file are put back.
    struct CRestore {
        std::filesystem::path file, folder, aside;
        bool had;
        std::string before;
        ~CRestore()
        {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(folder))
                std::filesystem::remove(folder, ignored);
            if (std::filesystem::exists(aside))
                std::filesystem::rename(aside, folder, ignored);
            if (had)
                std::ofstream(file, std::ios::binary) << before;
            else
                std::filesystem::remove(file, ignored);
            OVSetToolbarBandButtons(OVToolbarBandMain, std::nullopt);
        }
    } const restore{file, folder, aside, had, before};

    std::ofstream(file, std::ios::binary) << "{";
    ASSERT_TRUE(ChooseFromArrow("ID_TAB_COLUMN_POPUP", "3"));
    EXPECT_TRUE(SpinUntil([&] {
        const std::string message = OVStatusMessage(m_doc);
        return message.find("cannot be read or is damaged") != std::string::npos &&
               message.find(file.string()) != std::string::npos;
    })) << OVStatusMessage(m_doc);
    EXPECT_EQ(ReadFile(file), "{") << "the damaged file keeps its bytes";
    EXPECT_EQ(config()->m_CustomizeInfo.m_nTabSpace, tabs);
    // The read that found the damage tells it once in an alert naming the file; the user
    // answers it with a click on its OK, and the keys go back to the document's window.
    GtkWidget* alert = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (alert = OVOpenSettingsWriteMessage()) != nullptr; })) << "the alert";
    const std::string told = GtkTestStringProperty(alert, "text");
    EXPECT_NE(told.find("was not read whole"), std::string::npos) << told;
    EXPECT_NE(told.find(file.string()), std::string::npos) << told;
    ASSERT_TRUE(GtkTestFocusWindow(GTK_WINDOW(alert)));
    GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(ok));
    ASSERT_TRUE(SpinUntil([] { return OVOpenSettingsWriteMessage() == nullptr; })) << "the OK closed the alert";
    ASSERT_TRUE(SpinUntil([&] { return gtk_window_is_active(m_window); })) << "the keys back in the document's window";

    // The folder cannot be written: a plain file stands where it was.
    std::filesystem::rename(folder, aside);
    std::ofstream(folder, std::ios::binary) << "not a folder";
    ASSERT_TRUE(ChooseFromArrow("ID_TAB_COLUMN_POPUP", "3"));
    EXPECT_TRUE(SpinUntil([&] {
        const std::string message = OVStatusMessage(m_doc);
        return message.find("could not be saved to " + file.string()) != std::string::npos &&
               message.find(std::strerror(ENOTDIR)) != std::string::npos;
    })) << OVStatusMessage(m_doc);
    EXPECT_EQ(ReadFile(folder), "not a folder");
    EXPECT_EQ(config()->m_CustomizeInfo.m_nTabSpace, tabs) << "the document keeps its columns";
    // The damaged file was told once: no alert comes again for it.
    GtkTestHandleSentEvents();
    EXPECT_EQ(OVOpenSettingsWriteMessage(), nullptr)
        << GtkTestStringProperty(OVOpenSettingsWriteMessage(), "text");
}

// A stored button whose icon reference names a picture file shows that picture in every window
// (the Save button drawn red), and clicking it still saves.
TEST_F(ToolbarButtonsWindowTest, AButtonShowsThePictureOfItsIconFile)
{
    GdkPixbuf* red = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    gdk_pixbuf_fill(red, 0xE01010FF);
    const std::filesystem::path picture = m_folder / "red.png";
    ASSERT_TRUE(gdk_pixbuf_save(red, picture.c_str(), "png", nullptr, nullptr));
    g_object_unref(red);
    const std::string reference = picture.string() + ":0";
    OVSetToolbarBandButtons(OVToolbarBandMain, std::vector<std::string>{"ID_FILE_SAVE\t" + reference, "ID_EDIT_UNDO"});
    struct CRestore {
        ~CRestore() { OVSetToolbarBandButtons(OVToolbarBandMain, std::nullopt); }
    } const restore;
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_FILE_SAVE") && Button("ID_FILE_SAVE")->iconReference == reference; }));
    // Save lit by an edit (a disabled button draws its picture faded).
    const uint64_t doc = OpenFile("picture.txt", "one\n");
    ASSERT_NE(doc, 0u);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == doc; }));
    FocusPane(doc);
    ASSERT_TRUE(Type("x"));
    ASSERT_TRUE(SpinUntil([&] { return Button("ID_FILE_SAVE") && Button("ID_FILE_SAVE")->enabled; }));
    ASSERT_TRUE(Settled(m_window));
    GtkWidget* save = WidgetOf("ID_FILE_SAVE");
    ASSERT_NE(save, nullptr);
    const auto centre = [&] {
        const std::vector<uint8_t> px = Rendered(save);
        const int w = gtk_widget_get_width(save), h = gtk_widget_get_height(save);
        const size_t at = (size_t(h / 2) * size_t(w) + size_t(w / 2)) * 4;
        return std::vector<int>{px[at], px[at + 1], px[at + 2], px[at + 3]};
    };
    std::vector<int> pixel;
    EXPECT_TRUE(SpinUntil([&] {
        pixel = centre();
        return pixel[3] == 255 && std::abs(pixel[0] - 0xE0) <= 2 && pixel[1] <= 0x12 && pixel[2] <= 0x12;
    })) << pixel[0] << "," << pixel[1] << "," << pixel[2] << "," << pixel[3];
    // The button works as before.
    ASSERT_TRUE(ClickMiddle(WidgetOf("ID_FILE_SAVE")));
    EXPECT_TRUE(SpinUntil([&] { return ReadFile(m_folder / "picture.txt") == "xone\n"; }));
}

TEST_F(ToolbarButtonsWindowTest, TheToolbarsMenuOfTheMainBandHidesSortInEveryWindow)
{
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"mousemove", "--screen", "0", "4000", "4000"}));
    const uint64_t second = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    GtkWindow* other = OVDocumentWindow(second);
    if (other == m_window)
        other = OVMoveDocumentToWindow(second, nullptr);
    ASSERT_TRUE(other && other != m_window);
    ASSERT_TRUE(GtkTestFocusWindow(other));
    ASSERT_TRUE(Settled(other));
    ASSERT_GE(OVRebarModel(Rebar()).IndexOfBand(OVToolbarBandSort), 0);

    // A right click on the Main band's grip of the second window.
    GtkWidget* grip = OVRebarGripOf(Rebar(other), OVToolbarBandMain);
    ASSERT_NE(grip, nullptr);
    ASSERT_TRUE(ClickMiddle(grip, 3));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GTK_WIDGET(Rebar(other)))) != nullptr; }));
    GtkWidget* sort = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (sort = GtkTestLabelShowing(popover, "Sort")) != nullptr; }));
    const std::vector<std::string> entries = Entries(popover);
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "Assign Keyboard Shortcut…"), entries.end())
        << "the band's own menu";
    ASSERT_TRUE(ClickMiddle(sort));
    EXPECT_TRUE(SpinUntil([&] {
        return OVRebarModel(Rebar()).IndexOfBand(OVToolbarBandSort) < 0 &&
               OVRebarModel(Rebar(other)).IndexOfBand(OVToolbarBandSort) < 0;
    })) << "Sort is hidden in both windows";
    EXPECT_FALSE(OVToolbarBandShown(OVToolbarBandSort));
}

// The area's right-click menu lists where the filter and find bars stand right after the bars;
// choosing "Find Bar in Toolbar Area" there puts the find bar's band on (its check mark shows
// the next time) and the find bar, shown by Ctrl+D, moves into the area; choosing it again
// takes the band off and the bar goes back above the panes.
TEST_F(ToolbarButtonsWindowTest, TheAreasMenuPlacesTheFilterAndFindBars)
{
    const bool before = OVToolbarBandShown(OVToolbarBandFind);
    struct CRestore {
        bool shown;
        ~CRestore() { OVSetToolbarBandShown(OVToolbarBandFind, shown); }
    } const restore{before};
    OVSetToolbarBandShown(OVToolbarBandFind, false);
    ASSERT_TRUE(Settled(m_window));
    FocusPane(m_doc);
    ASSERT_TRUE(Key("ctrl+d"));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(m_doc); })) << "Ctrl+D shows the find bar";
    GtkWidget* bar = GTK_WIDGET(OVFindBarOf(m_doc));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_parent(bar) == GTK_WIDGET(OVDocumentBarSlot(m_doc)); }))
        << "above the panes";
    for (const bool expected : {true, false}) {
        GtkWidget* grip = OVRebarGripOf(Rebar(), OVToolbarBandMain);
        ASSERT_NE(grip, nullptr);
        ASSERT_TRUE(ClickMiddle(grip, 3));
        GtkWidget* popover = nullptr;
        GtkWidget* item = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            popover = GtkTestOpenPopover(GTK_WIDGET(Rebar()));
            return popover && (item = GtkTestLabelShowing(popover, "Find Bar in Toolbar Area")) != nullptr;
        }));
        EXPECT_TRUE(PlacementsFollowTheCellBar(popover));
        ASSERT_TRUE(ClickMiddle(item));
        EXPECT_TRUE(SpinUntil([&] { return OVToolbarBandShown(OVToolbarBandFind) == expected; })) << expected;
        ASSERT_TRUE(SpinUntil([&] { return !GtkTestOpenPopover(GTK_WIDGET(Rebar())); })) << "the menu closed";
        ASSERT_TRUE(Settled(m_window));
        EXPECT_TRUE(SpinUntil([&] {
            return expected ? OVRebarBarOf(Rebar(), OVToolbarBandFind) == bar &&
                                  gtk_widget_is_ancestor(bar, GTK_WIDGET(Rebar()))
                            : OVRebarBarOf(Rebar(), OVToolbarBandFind) == nullptr &&
                                  gtk_widget_get_parent(bar) == GTK_WIDGET(OVDocumentBarSlot(m_doc));
        })) << (expected ? "the find bar stands in the area" : "the find bar went back above the panes");
        EXPECT_TRUE(OVFindBarShown(m_doc));
    }
}

// The find bar's own right click, on one of its buttons (not a click of the button), shows the toolbars menu wherever the
// bar stands: above the panes (with its grip) its "Find Bar in Toolbar Area" moves the bar into
// the area (no grip of its own there: the band has one), and from the area back again.
TEST_F(ToolbarButtonsWindowTest, TheFindBarsRightClickShowsTheToolbarsMenuAndItsGripFollowsItsPlace)
{
    struct CRestore {
        bool shown;
        uint32_t options;
        ~CRestore()
        {
            OVSetToolbarOptions(options);
            OVSetToolbarBandShown(OVToolbarBandFind, shown);
        }
    } const restore{OVToolbarBandShown(OVToolbarBandFind), OVToolbarOptions()};
    OvFindBar* bar = ShowFindBarAbovePanes();
    ASSERT_NE(bar, nullptr);
    GtkWidget* grip = OVFindBarGrip(bar);
    ASSERT_TRUE(SpinUntil([&] {
        return gtk_widget_get_parent(GTK_WIDGET(bar)) == GTK_WIDGET(OVDocumentBarSlot(m_doc)) &&
               gtk_widget_get_mapped(grip) && gtk_widget_get_width(grip) == int(OVToolbarGripWidth());
    })) << "above the panes with its grip, " << gtk_widget_get_width(grip) << " wide";
    EXPECT_FALSE(OVFindBarInRebar(bar));
    // Locked bands have no grip, above the panes too; unlocked, it is back.
    for (const bool locked : {true, false}) {
        OVSetToolbarOptions(locked ? restore.options | OVToolbarOptionLocked : restore.options & ~OVToolbarOptionLocked);
        EXPECT_TRUE(SpinUntil([&] {
            return !OVToolbarRebuildPending() &&
                   (locked ? !gtk_widget_get_child_visible(grip)
                           : gtk_widget_get_child_visible(grip) && gtk_widget_get_width(grip) == int(OVToolbarGripWidth()));
        })) << (locked ? "no grip while the bands are locked" : "the grip again, unlocked");
        ASSERT_TRUE(Settled(m_window));
    }
    for (const bool inArea : {true, false}) {
        GtkWidget* button = OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_NEXT");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_width(button) > 0; }));
        ASSERT_TRUE(ClickMiddle(button, 3));
        GtkWidget* popover = nullptr;
        GtkWidget* item = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            popover = GtkTestOpenPopover(GTK_WIDGET(bar));
            return popover && (item = GtkTestLabelShowing(popover, "Find Bar in Toolbar Area")) != nullptr;
        })) << "the bar's own menu, " << (inArea ? "above the panes" : "in the area");
        EXPECT_EQ(gtk_widget_get_parent(popover), GTK_WIDGET(bar)) << "the bar's menu, not the area's";
        EXPECT_TRUE(PlacementsFollowTheCellBar(popover));
        ASSERT_TRUE(ClickMiddle(item));
        EXPECT_TRUE(SpinUntil([&] { return OVToolbarBandShown(OVToolbarBandFind) == inArea; }));
        ASSERT_TRUE(SpinUntil([&] { return !GtkTestOpenPopover(GTK_WIDGET(bar)); })) << "the menu closed";
        ASSERT_TRUE(Settled(m_window));
        EXPECT_TRUE(SpinUntil([&] {
            return inArea ? OVRebarBarOf(Rebar(), OVToolbarBandFind) == GTK_WIDGET(bar)
                          : gtk_widget_get_parent(GTK_WIDGET(bar)) == GTK_WIDGET(OVDocumentBarSlot(m_doc));
        }));
        EXPECT_EQ(OVFindBarInRebar(bar), inArea);
        EXPECT_TRUE(SpinUntil([&] {
            return inArea ? !gtk_widget_get_child_visible(grip)
                          : gtk_widget_get_child_visible(grip) && gtk_widget_get_width(grip) == int(OVToolbarGripWidth());
        })) << (inArea ? "no grip of its own in the area" : "its grip again above the panes");
        EXPECT_TRUE(OVFindBarShown(m_doc));
    }
}

// The find bar places the find band's buttons: a stored list (what the customize sheet stores)
// rearranges the shown bar at once, both boxes kept, unknown names and doubled, leading and
// trailing separators left out, a button's own icon reference shown; the keys stay in the find
// box, where typing and Return still find; the icon size follows; the defaults come back.
TEST_F(ToolbarButtonsWindowTest, TheFindBandsButtonsArrangeTheShownFindBar)
{
    struct CRestore {
        ~CRestore()
        {
            OVSetToolbarBandButtons(OVToolbarBandFind, std::nullopt);
            OVSetToolbarIconSize(16);
            OVFindBar::SetIncremental(incremental);
            OVFindBar::SetFindFlags(flags);
        }
        bool incremental;
        uint64_t flags;
    } const restore{OVFindBar::Incremental(), OVFindBar::FindFlags()};
    OVFindBar::SetIncremental(true);  // typing selects the first match, Return the next
    OVFindBar::SetFindFlags(ovFindNext);
    const uint64_t doc = OpenFile("band.txt", "alpha\nbeta\nalpha\n");
    ASSERT_NE(doc, 0u);
    m_window = OVDocumentWindow(doc);
    ASSERT_TRUE(Settled(m_window));
    FocusPane(doc);
    ASSERT_TRUE(Key("ctrl+d"));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarShown(doc); }));
    OvFindBar* bar = OVFindBarOf(doc);
    const std::vector<std::string> defaults = OVArrangeFindBarItems(OVFindBarDefaultButtons());
    EXPECT_EQ(OVFindBarPlacedItems(bar), defaults);
    GtkWidget* field = OVFindBarFindField(bar);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(field) && gtk_widget_get_width(field) > 0; }));
    ASSERT_TRUE(ClickMiddle(field));
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarHasFocus(bar); }));

    OVSetToolbarBandButtons(OVToolbarBandFind, std::vector<std::string>{
        "|", "ID_FINDBAR_FIND_NEXT", "|", "|", OVToolbarButtonOf("ID_FINDBAR_CASE", ":5"), "ID_NOT_A_FIND_BUTTON", "|"});
    // The boxes go first, before the list's own first separator.
    const std::vector<std::string> placed = {"ID_FIND", "ID_FINDBAR_REPLACE", "|", "ID_FINDBAR_FIND_NEXT", "|",
                                             "ID_FINDBAR_CASE"};
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarPlacedItems(bar) == placed; })) << [&] {
        std::string ids;
        for (const std::string& id : OVFindBarPlacedItems(bar))
            ids += id + " ";
        return ids;
    }();
    EXPECT_EQ(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"), nullptr) << "not placed";
    GtkWidget* match = OVFindBarButtonOf(bar, "ID_FINDBAR_CASE");
    ASSERT_NE(match, nullptr);
    // Whether the match-case button shows the icon of reference.
    const auto showsIcon = [&](const char* reference) {
        GdkPaintable* icon = OVToolbarIconImage(gtk_widget_get_display(match), reference, 16);
        GtkWidget* image = gtk_button_get_child(GTK_BUTTON(match));
        return icon && GTK_IS_IMAGE(image) && gtk_image_get_paintable(GTK_IMAGE(image)) == icon;
    };
    ASSERT_NE(OVToolbarIconImage(gtk_widget_get_display(match), ":5", 16), nullptr) << "the strip has image 5";
    EXPECT_TRUE(showsIcon(":5")) << "the entry's own icon";
    EXPECT_TRUE(OVFindBarHasFocus(bar)) << "the keys stayed in the find box";

    // Typing goes into the box (over the word at the caret it showed with). Lists that place
    // the same items in the same order (another icon reference only; an unknown name and more
    // separators) move nothing: the keys stay in the box and typing goes on into it.
    ASSERT_TRUE(Key("ctrl+a"));
    ASSERT_TRUE(Type("al"));
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))) == "al"; }))
        << gtk_editable_get_text(GTK_EDITABLE(field));
    const struct {
        std::vector<std::string> buttons;
        const char* icon;
        const char* typed;
        const char* text;
    } samePlaces[] = {
        {{"|", "ID_FINDBAR_FIND_NEXT", "|", "|", OVToolbarButtonOf("ID_FINDBAR_CASE", ":6"), "ID_NOT_A_FIND_BUTTON", "|"},
         ":6", "p", "alp"},
        {{"|", "ID_FINDBAR_FIND_NEXT", "ID_ALSO_NOT_ONE", "|", "|", "|", OVToolbarButtonOf("ID_FINDBAR_CASE", ":5"), "|",
          "|"},
         ":5", "ha", "alpha"},
    };
    for (const auto& row : samePlaces) {
        OVSetToolbarBandButtons(OVToolbarBandFind, row.buttons);
        ASSERT_NE(OVToolbarIconImage(gtk_widget_get_display(match), row.icon, 16), nullptr) << row.icon;
        ASSERT_TRUE(SpinUntil([&] { return !OVToolbarRebuildPending() && showsIcon(row.icon); })) << row.icon;
        EXPECT_EQ(OVFindBarPlacedItems(bar), placed) << row.icon;
        EXPECT_EQ(OVFindBarButtonOf(bar, "ID_FINDBAR_CASE"), match) << "the same button, not made again";
        EXPECT_TRUE(OVFindBarHasFocus(bar)) << "the keys stayed in the find box, " << row.icon;
        ASSERT_TRUE(Type(row.typed));
        EXPECT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))) == row.text; }))
            << gtk_editable_get_text(GTK_EDITABLE(field));
    }

    // Return finds, the match-case button clicked turns its flag.
    ASSERT_TRUE(Key("Return"));
    EXPECT_TRUE(SpinUntil([&] {
        const auto& caret = OVCoreViewOf(OVDocumentPanes(doc).front())->m_ViewData.m_ptLogicalCaret;
        return caret.y == 2;
    })) << "Return found the second alpha; the caret is on line "
        << OVCoreViewOf(OVDocumentPanes(doc).front())->m_ViewData.m_ptLogicalCaret.y << ", the bar says \""
        << OVFindBarMessage(bar) << "\", its box has the keys: " << OVFindBarHasFocus(bar) << ", flags "
        << OVFindBar::FindFlags() << ", the find string " << std::string(gtk_editable_get_text(GTK_EDITABLE(field)));
    const bool caseOn = (OVFindBar::FindFlags() & ovFindReplaceCase) != 0;
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(match) && gtk_widget_get_width(match) > 0; }));
    ASSERT_TRUE(ClickMiddle(match));
    EXPECT_TRUE(SpinUntil([&] { return ((OVFindBar::FindFlags() & ovFindReplaceCase) != 0) == !caseOn; }));

    // A larger icon size: the buttons' images follow.
    OVSetToolbarIconSize(24);
    GtkWidget* next = OVFindBarButtonOf(bar, "ID_FINDBAR_FIND_NEXT");
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(SpinUntil([&] {
        GtkWidget* image = gtk_button_get_child(GTK_BUTTON(next));
        return GTK_IS_IMAGE(image) && gtk_image_get_pixel_size(GTK_IMAGE(image)) == 24;
    })) << "the strip's image of Find Next at 24";
    OVSetToolbarIconSize(16);

    // The defaults again.
    OVSetToolbarBandButtons(OVToolbarBandFind, std::nullopt);
    ASSERT_TRUE(SpinUntil([&] { return OVFindBarPlacedItems(bar) == defaults; }));
    EXPECT_NE(OVFindBarButtonOf(bar, "ID_FINDBAR_REG_EXP"), nullptr);
    EXPECT_EQ(Line0(doc), u"alpha") << "nothing typed into the document";
    EXPECT_EQ(OVDocumentOf(doc)->CoreDocument()->GetLineText(1), u"beta");
}

// The grip's dots at scale 1 each cover one whole device pixel: one column, every dot pixel as
// opaque as the most opaque (none blurred over two pixels), in the tertiary label colour; the
// find bar's own grip above the panes is drawn as the bands' grips are.
TEST_F(ToolbarButtonsWindowTest, TheGripDotsSitOnWholePixels)
{
    const auto expectDots = [](GtkWidget* grip, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(gtk_widget_get_scale_factor(grip), 1);
        const int w = gtk_widget_get_width(grip), h = gtk_widget_get_height(grip);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 6);
        const std::vector<uint8_t> px = Rendered(grip);
        std::vector<int> columns;
        int most = 0, dots = 0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (int a = px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; a > 0) {
                    if (columns.empty() || columns.back() != x)
                        columns.push_back(x);
                    most = std::max(most, a);
                }
        ASSERT_EQ(columns.size(), 1u) << "the dots stand in one column";
        for (int y = 0; y < h; ++y)
            if (int a = px[(size_t(y) * size_t(w) + size_t(columns[0])) * 4 + 3]; a > 0) {
                ++dots;
                EXPECT_EQ(a, most) << "row " << y << " is only partly covered";
            }
        EXPECT_GE(dots, 2);
        EXPECT_NEAR(most, 0.4 * 255, 0.4 * 255 * 0.35) << "the tertiary label colour (the label at 0.4)";
    };
    ASSERT_TRUE(Settled(m_window));
    GtkWidget* grip = OVRebarGripOf(Rebar(), OVToolbarBandMain);
    ASSERT_NE(grip, nullptr);
    expectDots(grip, "the main band's grip");

    struct CRestore {
        bool shown;
        ~CRestore() { OVSetToolbarBandShown(OVToolbarBandFind, shown); }
    } const restore{OVToolbarBandShown(OVToolbarBandFind)};
    OvFindBar* bar = ShowFindBarAbovePanes();
    ASSERT_NE(bar, nullptr);
    GtkWidget* barGrip = OVFindBarGrip(bar);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(barGrip) && gtk_widget_get_width(barGrip) > 0; }));
    expectDots(barGrip, "the find bar's grip above the panes");
}

TEST_F(ToolbarButtonsWindowTest, TheMenuOfSaveBeginsWithAssignKeyboardShortcut)
{
    GtkWidget* save = WidgetOf("ID_FILE_SAVE");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(ClickMiddle(save, 3));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        popover = GtkTestOpenPopover(GTK_WIDGET(Rebar()));
        return popover && LabelContaining(popover, "Assign Keyboard Shortcut") != nullptr;
    }));
    const std::vector<std::string> entries = Entries(popover);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0].substr(0, std::string("Assign Keyboard Shortcut").size()), "Assign Keyboard Shortcut");
    EXPECT_EQ(entries[1], "-") << "a separator after it";
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Sort"), entries.end()) << "then the toolbars menu";
    // The keyboard page does not exist yet: choosing it says so.
    ASSERT_TRUE(ClickMiddle(LabelContaining(popover, "Assign Keyboard Shortcut")));
    EXPECT_TRUE(SpinUntil([&] {
        return OVStatusMessage(OVCurrentDocumentIn(m_window)).find("Keyboard shortcuts cannot be assigned") !=
               std::string::npos;
    })) << OVStatusMessage(OVCurrentDocumentIn(m_window));
}

TEST_F(ToolbarButtonsWindowTest, FilesDroppedOnTheAreaOpen)
{
    const std::filesystem::path path = m_folder / "dropped.txt";
    std::ofstream(path) << "dropped\n";
    // A window of this test offers the file for dragging, below the document window.
    m_source = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(m_source, 160, 60);
    GtkWidget* label = gtk_label_new("drag me");
    gtk_widget_set_size_request(label, 160, 60);
    gtk_window_set_child(m_source, label);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect_data(source, "prepare", G_CALLBACK(+[](GtkDragSource*, double, double, gpointer data) {
                         GFile* file = g_file_new_for_path(static_cast<const char*>(data));
                         GSList* files = g_slist_append(nullptr, file);
                         GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
                         g_slist_free_full(files, g_object_unref);
                         return provider;
                     }),
                     g_strdup(path.c_str()), [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags(0));
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    gtk_window_present(m_source);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(label) && gtk_widget_get_width(label) > 0; }));
    const COVRect frame = OVWindowFrame(m_window);
    ASSERT_TRUE(OVMoveWindow(m_source, frame.x, frame.y + frame.height + 20));
    ASSERT_TRUE(SpinUntil([&] { return OVWindowFrame(m_source).y >= frame.y + frame.height; }));
    const size_t before = OVOpenDocuments().size();
    bool began = false;
    g_signal_connect(source, "drag-begin", G_CALLBACK(+[](GtkDragSource*, GdkDrag*, gpointer data) {
                         *static_cast<bool*>(data) = true;
                     }),
                     &began);
    ASSERT_TRUE(DragToArea(label, 80, 30, [&] { return began; }));
    EXPECT_EQ(OVRebarLastDragOperation(Rebar()), 1) << "files are offered a copy";
    EXPECT_TRUE(SpinUntil([&] {
        for (const COVQuitDocument& d : OVOpenDocuments())
            if (auto o = OVDocumentOf(d.id); o && o->Path() == path.string())
                return true;
        return false;
    })) << "the dropped file opened";
    EXPECT_GE(OVOpenDocuments().size(), before) << "in place of the empty untitled document, or beside it";
}

// A document tab dragged out of the tab bar (a window with two tabs) onto the area is offered
// nothing there: the area refuses it, the documents stay open and the drag ends.
TEST_F(ToolbarButtonsWindowTest, ADocumentTabDroppedOnTheAreaIsRefused)
{
    uint64_t one = 0, two = 0;
    ASSERT_TRUE(OpenTwoTabs("tab-one.txt", "tab-two.txt", one, two));
    ASSERT_TRUE(Settled(m_window));
    OvTabBar* tabs = OVTabBarOf(m_window);
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(SpinUntil([&] {
        return gtk_widget_get_mapped(GTK_WIDGET(tabs)) && OVTabBarModel(tabs).RectOfTab(1).width > 0;
    })) << "two tabs show";
    const size_t open = OVOpenDocuments().size();
    const COVRect tab = OVTabBarModel(tabs).RectOfTab(1);
    ASSERT_TRUE(DragToArea(GTK_WIDGET(tabs), tab.x + tab.width / 2, tab.y + tab.height / 2, [] { return OVDraggedTab() != 0; }));
    EXPECT_EQ(OVRebarLastDragOperation(Rebar()), 0) << "a tab is offered no operation";
    EXPECT_TRUE(SpinUntil([] { return OVDraggedTab() == 0; })) << "the drag ended";
    EXPECT_TRUE(OVDocumentOf(one) && OVDocumentOf(two)) << "nothing closed";
    EXPECT_EQ(OVOpenDocuments().size(), open);
}

}  // namespace
