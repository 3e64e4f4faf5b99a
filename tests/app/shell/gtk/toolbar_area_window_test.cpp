// The toolbar area of the running application under Xvfb with real input (xdotool): every
// document window shows the Main and Sort bands below its menu bar; with two windows a new
// icon size rebuilds both areas in one pass that tells its listeners once, and so do many
// requests from workers, on the main thread; every widget stays the widget of its own view
// over rebuilds; dragging the Sort band's grip into the Main row of one window rearranges the
// other when the drag ends; a narrow window puts buttons behind "»", whose menu lists them
// with their keys, and Undo chosen there undoes in the pane; tool tips follow a new key map
// without a rebuild; a click on a greyed button runs nothing; View > Toolbars shows a band in
// every window; the Markdown band's title follows the current document.

#include "app/commands/gtk/command_actions.h"
#include "app/commands/last_command.h"
#include "app/commands/menu/editor_menu.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/commands/gtk/keyboard_service.h"
#include "app/commands/keyboard/keyboard.h"
#include "app/commands/gtk/rebar.h"
#include "app/commands/toolbar/toolbar_areas.h"
#include "app/commands/toolbar/toolbar_layout.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/pending/stand_ins.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/gtk/ov_application.h"
#include "app/settings/user_defaults.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/app/shell/gtk/application_end.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::gtk;

// The key map with Undo taken from its keys and put on Ctrl+U alone.
COVKeyMap WithUndoOnCtrlU(const COVKeyMap& map)
{
    COVKeyMap keys;
    for (const auto& [key, command] : map)
        if (command != "ID_EDIT_UNDO")
            keys.emplace(key, command);
    keys[u"@u"] = "ID_EDIT_UNDO";
    return keys;
}

class ToolbarAreaWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        ASSERT_TRUE(GtkTestStartApplication(m_app, "ToolbarArea"));
        ASSERT_EQ(OVOpenDocuments().size(), 1u);
        m_doc = OVOpenDocuments().front().id;
        m_window = OVDocumentWindow(m_doc);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(GtkTestFocusWindow(m_window));
        // Each case starts from the default arrangement and icon size.
        OVSetToolbarLayout({});
        OVSetToolbarIconSize(16);
        ASSERT_TRUE(Settled(m_window));
    }
    void TearDown() override
    {
        if (!m_app)
            return;
        if (GtkWidget* open = m_window ? GtkTestOpenPopover(GTK_WIDGET(m_window)) : nullptr)
            gtk_popover_popdown(GTK_POPOVER(open));
        OVSetToolbarLayout({});
        OVSetToolbarIconSize(16);
        SpinUntil([] { return OVToolbarAreas().empty() || !OVToolbarAreas().front(); }, 0.2);
        GtkTestQuitAndEnd(m_app);
    }
    static std::string XidOf(GtkWindow* window)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    }
    // The area of window once it is built, laid out over its width and its first button has
    // the height of the icon size now.
    static bool Settled(GtkWindow* window)
    {
        return SpinUntil([&] {
            OvRebar* rebar = OVToolbarAreaOfWindow(window);
            if (!rebar || !gtk_widget_get_mapped(GTK_WIDGET(rebar)))
                return false;
            const COVRebar& model = OVRebarModel(rebar);
            if (model.Bands().empty() || model.Bands()[0].empty())
                return false;
            if (OVToolbarRebuildPending())
                return false;
            for (OVToolbarBand band : model.BandKinds()) {
                GtkWidget* grip = OVRebarGripOf(rebar, band);
                if (!grip || gtk_widget_get_height(grip) <= 0)
                    return false;  // laid out since the last rebuild
            }
            GtkWidget* first = OVRebarWidgetOf(rebar, model.Bands()[0][0].get());
            return first && gtk_widget_get_height(first) == int(OVToolbarIconSize() + 6) &&
                   gtk_widget_get_height(GTK_WIDGET(rebar)) == int(model.RowsHeight()) &&
                   std::abs(model.Width() - gtk_widget_get_width(GTK_WIDGET(rebar))) < 1;
        });
    }
    // A real click in the middle of widget, handled by the time it returns.
    static bool Click(GtkWidget* widget) { return GtkTestClickMiddle(widget); }
    // A second document window (a new document moved out of the first).
    GtkWindow* SecondWindow()
    {
        // The pointer off both windows: without a window manager the window under it may count
        // as the focused one.
        if (!GtkTestXDo(XidOf(m_window), {"mousemove", "--screen", "0", "4000", "4000"}))
            return nullptr;
        const uint64_t id = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
        GtkWindow* window = OVDocumentWindow(id);
        if (window == m_window)
            window = OVMoveDocumentToWindow(id, nullptr);
        if (!window || window == m_window)
            return nullptr;
        gtk_window_present(window);
        return Settled(window) ? window : nullptr;
    }

    // Every view of the area has a widget of its own kind, a button's widget shows that very
    // view, and the area's children are its views' widgets and its grips; "" when so.
    static std::string WidgetsMatchViews(OvRebar* rebar)
    {
        COVRebar& model = OVRebarModel(rebar);
        const std::vector<COVRebarViewPtr> views = model.AllViews();
        size_t made = 0;
        for (const COVRebarViewPtr& v : views) {
            GtkWidget* w = OVRebarWidgetOf(rebar, v.get());
            const std::string which = v->identifier + " (" + std::to_string(int(v->kind)) + ")";
            if (!w)
                return which + " has no widget";
            ++made;
            if ((v->kind == OVRebarViewKind::Button) != bool(OV_IS_REBAR_BUTTON(w)))
                return which + " is drawn by a " + G_OBJECT_TYPE_NAME(w);
            if (OV_IS_REBAR_BUTTON(w) && &OVRebarButtonView(OV_REBAR_BUTTON(w)) != v.get())
                return which + " is drawn by the button of another view";
            if ((v->kind == OVRebarViewKind::Separator) != bool(OV_IS_REBAR_SEPARATOR(w)))
                return which + " is drawn by a " + G_OBJECT_TYPE_NAME(w);
            if ((v->kind == OVRebarViewKind::Title) != bool(GTK_IS_LABEL(w)))
                return which + " is drawn by a " + G_OBJECT_TYPE_NAME(w);
            if (v->kind == OVRebarViewKind::Title && v->title != gtk_label_get_text(GTK_LABEL(w)))
                return which + " shows \"" + gtk_label_get_text(GTK_LABEL(w)) + "\"";
            if ((v->kind == OVRebarViewKind::Combo) != bool(GTK_IS_DROP_DOWN(w)))
                return which + " is drawn by a " + G_OBJECT_TYPE_NAME(w);
        }
        size_t children = 0;
        for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(rebar)); c; c = gtk_widget_get_next_sibling(c))
            ++children;
        if (children != made + model.Grips().size())
            return std::to_string(children) + " children for " + std::to_string(made) + " views and " +
                   std::to_string(model.Grips().size()) + " grips";
        return "";
    }
    static GtkWidget* MenuBarOf(GtkWindow* window)
    {
        for (GtkWidget* w = gtk_widget_get_first_child(gtk_window_get_child(window)); w; w = gtk_widget_get_next_sibling(w))
            if (GTK_IS_SCROLLED_WINDOW(w))
                for (GtkWidget* bar = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(w)); bar;)
                    return GTK_IS_VIEWPORT(bar) ? gtk_viewport_get_child(GTK_VIEWPORT(bar)) : bar;
        return nullptr;
    }
    static std::string MarkdownTitleOf(OvRebar* rebar)
    {
        for (const COVRebarViewPtr& v : OVRebarModel(rebar).AllViews())
            if (v->identifier == "OVMarkdownTitle")
                if (GtkWidget* w = OVRebarWidgetOf(rebar, v.get()); w && GTK_IS_LABEL(w))
                    return gtk_label_get_text(GTK_LABEL(w));
        return "";
    }

    OvApplication* m_app = nullptr;
    GtkWindow* m_window = nullptr;
    uint64_t m_doc = 0;
};

TEST_F(ToolbarAreaWindowTest, EveryWindowShowsMainAndSortBelowTheMenuBar)
{
    GtkWindow* second = SecondWindow();
    ASSERT_NE(second, nullptr);
    for (GtkWindow* window : {m_window, second}) {
        OvRebar* rebar = OVToolbarAreaOfWindow(window);
        ASSERT_NE(rebar, nullptr);
        const COVRebar& model = OVRebarModel(rebar);
        EXPECT_EQ(model.RowsOfBands(), (std::vector<std::vector<OVToolbarBand>>{{0}, {1}}));
        EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(rebar)), 60) << "two rows of 30";
        // Below the menu bar, above the documents.
        GtkWidget* above = gtk_widget_get_prev_sibling(GTK_WIDGET(rebar));
        GtkWidget* below = gtk_widget_get_next_sibling(GTK_WIDGET(rebar));
        ASSERT_TRUE(above && below);
        graphene_point_t top;
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(rebar), GTK_WIDGET(window), &origin, &top));
        EXPECT_GE(top.y, float(gtk_widget_get_height(above)) - 0.5f) << "below the menu bar";
        EXPECT_TRUE(GTK_IS_SCROLLED_WINDOW(above)) << "the menu bar's holder";
        // Save stands on the Main band, mapped and drawn as a button with its tool tip.
        const COVRebarView* save = nullptr;
        for (const COVRebarViewPtr& v : model.Bands()[0])
            if (v->identifier == "ID_FILE_SAVE")
                save = v.get();
        ASSERT_NE(save, nullptr);
        GtkWidget* widget = OVRebarWidgetOf(rebar, save);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(gtk_widget_get_mapped(widget));
        EXPECT_TRUE(GTK_IS_ACCESSIBLE(widget));
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)), GTK_ACCESSIBLE_ROLE_BUTTON);
        EXPECT_NE(gtk_widget_get_tooltip_text(widget), nullptr);
        EXPECT_NE(OVRebarGripOf(rebar, 1), nullptr);
        EXPECT_FALSE(model.CommandsOfBand(1).empty()) << "the Sort band's buttons";
    }
    EXPECT_TRUE(SpinUntil([] { return OVRebarImagesShown(); })) << "the images come after the first frame";
}

// A button whose command is disabled (Save of a document without changes) is greyed, and a
// real click on it runs nothing.
TEST_F(ToolbarAreaWindowTest, AClickOnAGreyedButtonRunsNothing)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    const COVRebar& model = OVRebarModel(rebar);
    const COVRebarView* save = nullptr;
    for (const COVRebarViewPtr& v : model.Bands()[0])
        if (v->identifier == "ID_FILE_SAVE")
            save = v.get();
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !save->enabled; })) << "nothing to save: greyed";
    COVMenuItem copy;
    copy.action = "copy:";
    copy.identifier = "ID_EDIT_COPY";
    OVRecordLastCommand(copy.action, &copy);
    ASSERT_TRUE(Click(OVRebarWidgetOf(rebar, save)));
    ASSERT_TRUE(Settled(m_window));
    EXPECT_EQ(save->state, 0) << "the button stays off";
    EXPECT_FALSE(save->highlighted);
    EXPECT_FALSE(OVDocumentOf(m_doc)->IsEdited());
    EXPECT_FALSE(OVModalWindowShown()) << "no save panel";
    EXPECT_EQ(OVOpenDocuments().size(), 1u) << "no new document";
    ASSERT_TRUE(OVLastCommand());
    EXPECT_EQ(OVLastCommand()->identifier, "ID_EDIT_COPY") << "nothing recorded for Repeat";
}

// A new key map shows in the buttons' tool tips at once, without a rebuild.
TEST_F(ToolbarAreaWindowTest, ToolTipsFollowANewKeyMapWithoutARebuild)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    const COVRebar& model = OVRebarModel(rebar);
    const COVRebarView* undo = nullptr;
    for (const COVRebarViewPtr& v : model.Bands()[0])
        if (v->identifier == "ID_EDIT_UNDO")
            undo = v.get();
    ASSERT_NE(undo, nullptr);
    GtkWidget* widget = OVRebarWidgetOf(rebar, undo);
    ASSERT_NE(widget, nullptr);
    const auto tip = [&] {
        const char* text = gtk_widget_get_tooltip_text(widget);
        return std::string(text ? text : "");
    };
    EXPECT_NE(tip().find("Ctrl+Z"), std::string::npos) << tip();
    COVKeyboard& keyboard = OVKeyboardService();
    const std::optional<std::string> name = keyboard.AppliedConfiguration();
    ASSERT_TRUE(name);
    const COVKeyMap old = keyboard.AppliedMap();
    const COVKeyMap keys = WithUndoOnCtrlU(old);
    const uint64_t builds = model.Rebuilds();
    keyboard.SetKeysOfConfiguration(keys, *name);
    EXPECT_TRUE(SpinUntil([&] { return tip().find("Ctrl+U") != std::string::npos; })) << tip();
    EXPECT_EQ(tip().find("Ctrl+Z"), std::string::npos) << tip();
    EXPECT_EQ(model.Rebuilds(), builds) << "no rebuild";
    keyboard.SetKeysOfConfiguration(old, *name);
}

// A button whose state changes but whose tool tip text stays the same is not given its tool
// tip again (each setting asks the display where the pointer is); a new text still shows.
TEST_F(ToolbarAreaWindowTest, AStateChangeLeavesTheSameToolTipAloneAndANewTextStillShows)
{
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    const COVRebar& model = OVRebarModel(rebar);
    const COVRebarView* save = nullptr;
    const COVRebarView* undo = nullptr;
    for (const COVRebarViewPtr& v : model.Bands()[0]) {
        if (v->identifier == "ID_FILE_SAVE")
            save = v.get();
        if (v->identifier == "ID_EDIT_UNDO")
            undo = v.get();
    }
    ASSERT_TRUE(save && undo);
    ASSERT_TRUE(SpinUntil([&] { return !save->enabled && !undo->enabled; })) << "nothing to save or undo yet";
    GtkWidget* saveWidget = OVRebarWidgetOf(rebar, save);
    GtkWidget* undoWidget = OVRebarWidgetOf(rebar, undo);
    ASSERT_TRUE(saveWidget && undoWidget);
    const auto tip = [](GtkWidget* w) {
        const char* text = gtk_widget_get_tooltip_text(w);
        return std::string(text ? text : "");
    };
    const std::string saveTip = tip(saveWidget), undoTip = tip(undoWidget);
    ASSERT_FALSE(saveTip.empty());
    int saveSets = 0, undoSets = 0;
    const auto count = +[](GObject*, GParamSpec*, gpointer n) { ++*static_cast<int*>(n); };
    const gulong saveHandler = g_signal_connect(saveWidget, "notify::tooltip-text", G_CALLBACK(count), &saveSets);
    const gulong undoHandler = g_signal_connect(undoWidget, "notify::tooltip-text", G_CALLBACK(count), &undoSets);
    // Typing enables Save and Undo: both buttons change, their tool tips do not.
    OvEditorView* pane = OVDocumentPanes(m_doc).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"type", "--window", "WID", "--delay", "20", "ab"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(m_doc)->CoreDocument()->GetLineText(0) == u"ab"; }));
    EXPECT_TRUE(SpinUntil([&] { return save->enabled && undo->enabled; })) << "the buttons follow the edit";
    EXPECT_EQ(saveSets, 0) << "the same tool tip is not set again";
    EXPECT_EQ(undoSets, 0);
    EXPECT_EQ(tip(saveWidget), saveTip);
    EXPECT_EQ(tip(undoWidget), undoTip);
    // A new key for Undo changes its text: that one is set and shows.
    COVKeyboard& keyboard = OVKeyboardService();
    const std::optional<std::string> name = keyboard.AppliedConfiguration();
    ASSERT_TRUE(name);
    const COVKeyMap old = keyboard.AppliedMap();
    const COVKeyMap keys = WithUndoOnCtrlU(old);
    keyboard.SetKeysOfConfiguration(keys, *name);
    EXPECT_TRUE(SpinUntil([&] { return tip(undoWidget).find("Ctrl+U") != std::string::npos; })) << tip(undoWidget);
    EXPECT_GE(undoSets, 1);
    EXPECT_EQ(tip(saveWidget), saveTip) << "Save's keys did not change";
    keyboard.SetKeysOfConfiguration(old, *name);
    EXPECT_TRUE(SpinUntil([&] { return tip(undoWidget) == undoTip; })) << tip(undoWidget);
    g_signal_handler_disconnect(saveWidget, saveHandler);
    g_signal_handler_disconnect(undoWidget, undoHandler);
    // Undone, so that quitting asks nothing: each Ctrl+Z awaited until the text it undoes goes
    // (a key still on its way would undo nothing the next check sees).
    for (int i = 0; i < 4 && OVDocumentOf(m_doc)->IsEdited(); ++i) {
        const std::u16string before = OVDocumentOf(m_doc)->CoreDocument()->GetLineText(0);
        ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"key", "--window", "WID", "ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(m_doc)->CoreDocument()->GetLineText(0) != before; }))
            << "Ctrl+Z undid a step of the typing";
    }
    EXPECT_FALSE(OVDocumentOf(m_doc)->IsEdited());
}

TEST_F(ToolbarAreaWindowTest, ANewIconSizeRebuildsBothWindowsAndSignalsOnce)
{
    GtkWindow* second = SecondWindow();
    ASSERT_NE(second, nullptr);
    int heard = 0;
    const uint64_t listener = OVAddToolbarsRebuiltListener([&] { ++heard; });
    const uint64_t passes = OVToolbarRebuildPasses();
    const uint64_t firstBuilds = OVRebarModel(OVToolbarAreaOfWindow(m_window)).Rebuilds();
    const uint64_t secondBuilds = OVRebarModel(OVToolbarAreaOfWindow(second)).Rebuilds();
    OVSetToolbarIconSize(24);
    EXPECT_TRUE(Settled(m_window));
    EXPECT_TRUE(Settled(second));
    GtkTestSettle();  // a second pass, if any, would have run by now
    OVRemoveToolbarsRebuiltListener(listener);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(OVToolbarRebuildPasses(), passes + 1);
    EXPECT_EQ(OVRebarModel(OVToolbarAreaOfWindow(m_window)).Rebuilds(), firstBuilds + 1);
    EXPECT_EQ(OVRebarModel(OVToolbarAreaOfWindow(second)).Rebuilds(), secondBuilds + 1);
    for (GtkWindow* window : {m_window, second})
        EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(OVToolbarAreaOfWindow(window))), 2 * (30 + 8));
}

// Full rebuilds make new views: each gets a widget of its own kind, never the widget of a
// view let go before it (titles, separators and the Markdown style list among them).
TEST_F(ToolbarAreaWindowTest, EveryWidgetStaysTheWidgetOfItsOwnViewOverRebuilds)
{
    OVSetToolbarBandShown(OVToolbarBandMarkdown, true);
    OVSetToolbarBandShown(OVToolbarBandCsv, true);
    const uint32_t options = OVToolbarOptions();
    OVSetToolbarOptions(options | OVToolbarOptionTitles);
    ASSERT_TRUE(Settled(m_window));
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    EXPECT_EQ(WidgetsMatchViews(rebar), "");
    for (const int size : {24, 16}) {
        SCOPED_TRACE(size);
        OVSetToolbarIconSize(size);
        ASSERT_TRUE(Settled(m_window));
        EXPECT_EQ(WidgetsMatchViews(rebar), "");
    }
    OVSetToolbarOptions(options);
    OVSetToolbarBandShown(OVToolbarBandMarkdown, false);
    OVSetToolbarBandShown(OVToolbarBandCsv, false);
    EXPECT_TRUE(Settled(m_window));
    EXPECT_EQ(WidgetsMatchViews(rebar), "");
}

// View > Toolbars > CSV Bar, clicked in the menu bar of one window, shows the CSV band in both.
TEST_F(ToolbarAreaWindowTest, TheCsvBandTurnedOnFromTheMenuShowsInBothWindows)
{
    GtkWindow* second = SecondWindow();
    ASSERT_NE(second, nullptr);
    OVToolbarDefaults().Remove("OVToolbarCsv");
    ASSERT_TRUE(Settled(m_window));
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"windowsize", "WID", "1400", "640"}));
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"windowraise", "WID"}));
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) >= 1390; }))
        << "the window took its new width";
    const auto shows = [](GtkWindow* window) {
        const std::vector<OVToolbarBand> kinds = OVRebarModel(OVToolbarAreaOfWindow(window)).BandKinds();
        return std::find(kinds.begin(), kinds.end(), OVToolbarBandCsv) != kinds.end();
    };
    ASSERT_FALSE(shows(m_window));
    ASSERT_FALSE(shows(second));
    GtkWidget* bar = MenuBarOf(m_window);
    ASSERT_NE(bar, nullptr);
    GtkWidget* view = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (view = GtkTestLabelShowing(bar, "View")) != nullptr; }));
    ASSERT_TRUE(Click(view));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(bar)) != nullptr; }));
    GtkWidget* toolbars = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (toolbars = GtkTestLabelShowing(menu, "Toolbars")) != nullptr; }));
    ASSERT_TRUE(Click(toolbars));
    GtkWidget* item = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (item = GtkTestLabelShowing(menu, "CSV Bar")) != nullptr; }));
    ASSERT_TRUE(Click(item));
    EXPECT_TRUE(SpinUntil([&] { return shows(m_window) && shows(second); }));
    EXPECT_TRUE(Settled(m_window));
    EXPECT_TRUE(Settled(second));
    for (GtkWindow* window : {m_window, second}) {
        OvRebar* rebar = OVToolbarAreaOfWindow(window);
        EXPECT_NE(OVRebarGripOf(rebar, OVToolbarBandCsv), nullptr);
        EXPECT_EQ(WidgetsMatchViews(rebar), "");
    }
    EXPECT_EQ(OVToolbarDefaults().Json("OVToolbarCsv"), std::optional<std::string>("true"));
    OVToolbarDefaults().Remove("OVToolbarCsv");
    OVRebuildAllToolbars();
}

// The Markdown band's title names the current document's kind: switching to an HTML document
// in the same window shows "HTML", back to a plain one "Markdown".
TEST_F(ToolbarAreaWindowTest, TheMarkdownTitleFollowsTheCurrentDocument)
{
    const uint64_t html = OVOpenUntitledDocument(GTK_APPLICATION(m_app));
    ASSERT_EQ(OVDocumentWindow(html), m_window) << "a second tab of the same window";
    OVSetDocumentMarkdownBarKind(html, 2);
    OVSetToolbarBandShown(OVToolbarBandMarkdown, true);
    const uint32_t options = OVToolbarOptions();
    OVSetToolbarOptions(options | OVToolbarOptionTitles);
    ASSERT_TRUE(Settled(m_window));
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == html; }));
    EXPECT_TRUE(SpinUntil([&] { return MarkdownTitleOf(rebar) == "HTML"; })) << MarkdownTitleOf(rebar);
    for (const auto& [doc, title] : std::vector<std::pair<uint64_t, std::string>>{{m_doc, "Markdown"}, {html, "HTML"}}) {
        SCOPED_TRACE(title);
        ASSERT_TRUE(OVSelectSideDocument(m_window, doc == m_doc ? -1 : 1));
        ASSERT_TRUE(SpinUntil([&] { return OVCurrentDocumentIn(m_window) == doc; }));
        EXPECT_TRUE(SpinUntil([&] { return MarkdownTitleOf(rebar) == title; })) << MarkdownTitleOf(rebar);
        EXPECT_EQ(WidgetsMatchViews(rebar), "");
    }
    OVSetDocumentMarkdownBarKind(html, 0);
    OVSetToolbarOptions(options);
    OVSetToolbarBandShown(OVToolbarBandMarkdown, false);
}

// Rebuild requests from workers (a macro, a tool call changing a list) are posted to the main
// context and coalesced: one pass, on the main thread, heard once.
TEST_F(ToolbarAreaWindowTest, RebuildRequestsFromWorkersRunOnceOnTheMainThread)
{
    const std::thread::id main = std::this_thread::get_id();
    std::atomic<int> heard{0}, offMain{0};
    const uint64_t listener = OVAddToolbarsRebuiltListener([&] {
        ++heard;
        if (std::this_thread::get_id() != main)
            ++offMain;
    });
    const uint64_t passes = OVToolbarRebuildPasses();
    const uint64_t builds = OVRebarModel(OVToolbarAreaOfWindow(m_window)).Rebuilds();
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                OVRebuildAllToolbars();
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(heard, 0) << "nothing ran on the workers";
    EXPECT_TRUE(SpinUntil([&] { return heard > 0; }));
    GtkTestSettle();
    OVRemoveToolbarsRebuiltListener(listener);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(OVToolbarRebuildPasses(), passes + 1);
    EXPECT_EQ(OVRebarModel(OVToolbarAreaOfWindow(m_window)).Rebuilds(), builds + 1);

    // A list changed on workers: the stored toolbars are read on the main thread, where the
    // decision is taken; nothing is asked before the main context runs.
    OVSetToolbarBandShown(OVToolbarBandMacros, true);
    ASSERT_TRUE(Settled(m_window));
    heard = 0;
    offMain = 0;
    const uint64_t listening = OVAddToolbarsRebuiltListener([&] {
        ++heard;
        if (std::this_thread::get_id() != main)
            ++offMain;
    });
    const uint64_t listPasses = OVToolbarRebuildPasses();
    workers.clear();
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([] {
            for (int j = 0; j < 50; ++j)
                OVToolbarListChanged(OVToolbarBandMacros);
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_FALSE(OVToolbarRebuildPending()) << "the workers decided nothing";
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(SpinUntil([&] { return heard > 0; }));
    GtkTestSettle();
    OVRemoveToolbarsRebuiltListener(listening);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(OVToolbarRebuildPasses(), listPasses + 1);
    OVSetToolbarBandShown(OVToolbarBandMacros, false);
}

TEST_F(ToolbarAreaWindowTest, DraggingTheSortGripIntoTheMainRowRearrangesTheOtherWindow)
{
    GtkWindow* second = SecondWindow();
    ASSERT_NE(second, nullptr);
    // The first window above the second (where the pointer goes), and the active one.
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), {"windowraise", "WID"}));
    ASSERT_TRUE(GtkTestFocusWindow(m_window));
    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    GtkWidget* grip = OVRebarGripOf(rebar, 1);
    ASSERT_NE(grip, nullptr);
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    ASSERT_TRUE(GtkTestWindowPoint(grip, 3, gtk_widget_get_height(grip) / 2.0, fromX, fromY));
    // Into the first row, right of the Main band's middle.
    ASSERT_TRUE(GtkTestWindowPoint(GTK_WIDGET(rebar), gtk_widget_get_width(GTK_WIDGET(rebar)) * 0.8, 15, toX, toY));
    ASSERT_TRUE(GtkTestXDo(XidOf(m_window), GtkTestDragSteps(fromX, fromY, toX, toY)));
    const std::vector<std::vector<OVToolbarBand>> oneRow = {{0, 1}};
    EXPECT_TRUE(SpinUntil([&] { return OVRebarModel(OVToolbarAreaOfWindow(second)).RowsOfBands() == oneRow; }))
        << "the other window shows the new arrangement";
    EXPECT_EQ(OVRebarModel(rebar).RowsOfBands(), oneRow);
    const COVToolbarLayout stored = OVToolbarLayout();
    ASSERT_GE(stored.size(), 2u);
    EXPECT_EQ(stored[0].band, 0u);
    EXPECT_EQ(stored[1], (COVToolbarLayoutEntry{1, false, 0})) << "Sort follows Main in its row";
    EXPECT_TRUE(Settled(second));
    EXPECT_EQ(gtk_widget_get_height(GTK_WIDGET(OVToolbarAreaOfWindow(second))), 30);
}

TEST_F(ToolbarAreaWindowTest, ANarrowWindowPutsButtonsBehindTheChevronWhoseUndoUndoes)
{
    OvEditorView* pane = OVDocumentPanes(m_doc).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    const std::string xid = XidOf(m_window);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowsize", "WID", "240", "500"}));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(m_window)) <= 300; }));
    ASSERT_TRUE(Settled(m_window));
    ASSERT_TRUE(GtkTestXDo(xid, {"type", "--window", "WID", "--delay", "20", "abc"}));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(m_doc)->CoreDocument()->GetLineText(0) == u"abc"; }));

    OvRebar* rebar = OVToolbarAreaOfWindow(m_window);
    const COVRebar& model = OVRebarModel(rebar);
    const std::vector<std::string> hidden = model.ChevronCommandsOfBand(0);
    ASSERT_NE(std::find(hidden.begin(), hidden.end(), "ID_EDIT_UNDO"), hidden.end()) << "Undo stands behind »";
    ASSERT_NE(std::find(hidden.begin(), hidden.end(), "ID_EDIT_COPY"), hidden.end()) << "Copy stands behind »";
    const COVRebarViewPtr chevron = const_cast<COVRebar&>(model).ChevronAt(0, false);
    ASSERT_TRUE(chevron);
    GtkWidget* chevronWidget = OVRebarWidgetOf(rebar, chevron.get());
    ASSERT_NE(chevronWidget, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(chevronWidget); }));
    // The menu lists the hidden buttons with their keys.
    // The drop-down buttons' items open their menus (as the area shows it).
    const std::optional<COVMenu> menu =
        model.ChevronMenuOfBand(0, [](const std::string& name) { return OVEditorMenu(name); });
    ASSERT_TRUE(menu);
    const COVMenuItem* undoItem = nullptr;
    for (const COVMenuItem& item : menu->items)
        if (item.identifier == "ID_EDIT_UNDO" || (item.submenu && !item.submenu->items.empty() &&
                                                  item.submenu->items.front().identifier == "ID_EDIT_UNDO"))
            undoItem = &item;
    ASSERT_NE(undoItem, nullptr);
    ASSERT_TRUE(Click(chevronWidget));
    GtkWidget* popover = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (popover = GtkTestOpenPopover(GTK_WIDGET(rebar))) != nullptr; }));
    // Undo opens its drop-down menu from there; Copy shows its key.
    EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(popover, "Ctrl+C") != nullptr; })) << "Copy shows its key";
    // Without the string table the titles are the command IDs, whose underscores the menu
    // reads as mnemonics.
    const auto shown = [](std::string title) {
        title.erase(std::remove(title.begin(), title.end(), '_'), title.end());
        return title;
    };
    GtkWidget* undo = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (undo = GtkTestLabelShowing(popover, shown(undoItem->title))) != nullptr; }))
        << undoItem->title;
    ASSERT_TRUE(Click(undo));
    if (undoItem->submenu) {
        // The drop-down button's item opens its menu, led by the button's own command.
        // The submenu's own item, once the parent's item has gone from view; the submenu's
        // header (its way back) shows the same title first.
        GtkWidget* first = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            GtkWidget* open = GtkTestOpenPopover(GTK_WIDGET(rebar));
            if (!open || gtk_widget_get_mapped(undo))
                return false;
            std::vector<GtkWidget*> labels;
            std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
                for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c)) {
                    if (GTK_IS_LABEL(c) && gtk_widget_get_mapped(c) &&
                        gtk_label_get_text(GTK_LABEL(c)) == shown(undoItem->submenu->items.front().title))
                        labels.push_back(c);
                    collect(c);
                }
            };
            collect(open);
            first = labels.size() >= 2 ? labels.back() : nullptr;
            return first != nullptr;
        }));
        ASSERT_TRUE(Click(first));
    }
    EXPECT_TRUE(SpinUntil([&] { return OVDocumentOf(m_doc)->CoreDocument()->GetLineText(0).empty(); }))
        << "Undo ran in the pane";
}

}  // namespace
