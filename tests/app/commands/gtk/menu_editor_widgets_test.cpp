// The menu editor's outline and the menu item dialog in a test window under Xvfb with real
// input (xdotool): dragging an entry onto a popup moves it inside, a subtree copied in one
// editor pastes into another, Delete deletes, Escape keeps a name being edited and Return
// takes it; the dialog from "IDD_MENU_PROP" picks a command by category and OK gives the entry.

#include "app/commands/menus/custom_menus.h"
#include "app/commands/menus/gtk/menu_item_sheet.h"
#include "app/commands/menus/gtk/menu_outline.h"
#include "app/shell/strings.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using Entries = std::vector<ov::CMenuEntry>;

ov::CMenuEntry Named(std::u16string name, uint8_t kind, uint8_t level = 0)
{
    ov::CMenuEntry entry;
    entry.m_sName = std::move(name);
    entry.m_nKind = kind;
    entry.m_nLevel = level;
    entry.m_nCommand = kind == ov::MenuPopup ? 0 : OVCommandNumberOfID("ID_EDIT_COPY");
    return entry;
}

// Runs the main loop until every event the X server has sent so far was handled.
void Pump()
{
    for (int i = 0; i < 2; ++i) {
        gdk_display_sync(gdk_display_get_default());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
}

class MenuEditorWidgetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        OVDialogTemplate::SetDialogsPath(std::string(OV_DIALOGS_FILE));
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(m_window, 420, 400);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        for (auto& side : m_sides) {
            GtkWidget* scroll = gtk_scrolled_window_new();
            gtk_widget_set_hexpand(scroll, TRUE);
            gtk_widget_set_vexpand(scroll, TRUE);
            gtk_box_append(GTK_BOX(box), scroll);
            side.editor = std::make_shared<OVMenuEditor>();
            side.outline = OVMenuOutline::InitWithScrollView(GTK_SCROLLED_WINDOW(scroll), side.editor);
        }
        gtk_window_set_child(m_window, box);
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_window)) && gtk_widget_get_width(box) > 300; }));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
    }
    void TearDown() override
    {
        OVSetCustomMenuSources({});
        if (!m_window)
            return;
        GtkTestXDo(m_xid, {"mouseup", "1"});
        for (auto& side : m_sides)
            side.outline.reset();
        // The labels that lose the focus finish in idles of their own before they go.
        gtk_window_set_focus(m_window, nullptr);
        GtkTestSettle();
        gtk_window_destroy(m_window);
        GtkTestSettle();
        OVDialogTemplate::SetDialogsPath(std::nullopt);
    }
    bool MoveTo(int x, int y)
    {
        const bool moved = GtkTestXDo(m_xid, {"mousemove", "--window", "WID", std::to_string(x), std::to_string(y)});
        Pump();
        return moved;
    }
    GtkWidget* WaitForRow(OVMenuOutline& outline, int64_t index)
    {
        GtkWidget* row = nullptr;
        SpinUntil([&] { return (row = outline.RowOf(index)) != nullptr && gtk_widget_get_height(row) > 0; });
        return row;
    }
    bool Keys(const std::string& keys)
    {
        const bool sent = GtkTestXDo(m_xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", keys});
        Pump();
        return sent;
    }

    // The label that edits the name in a row.
    static GtkEditableLabel* LabelOf(GtkWidget* widget)
    {
        if (GTK_IS_EDITABLE_LABEL(widget))
            return GTK_EDITABLE_LABEL(widget);
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            if (GtkEditableLabel* label = LabelOf(child))
                return label;
        return nullptr;
    }
    // Runs the main loop until an idle of the lowest priority queued now has run: the renames
    // and drops the outline defers have run by then.
    static bool RunLowIdles()
    {
        bool ran = false;
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        }, &ran, nullptr);
        return SpinUntil([&] { return ran; });
    }

    struct CSide {
        std::shared_ptr<OVMenuEditor> editor;
        std::shared_ptr<OVMenuOutline> outline;
    };
    GtkWindow* m_window = nullptr;
    std::string m_xid;
    CSide m_sides[2];
};

TEST_F(MenuEditorWidgetsTest, DraggingAnEntryOntoAPopupMovesItInside)
{
    OVMenuEditor& editor = *m_sides[0].editor;
    editor.SetEntries({Named(u"First", ov::MenuCommand), Named(u"Box", ov::MenuPopup), Named(u"Last", ov::MenuCommand)},
                      OVCustomMenuContext);
    GtkWidget* first = WaitForRow(*m_sides[0].outline, 0);
    GtkWidget* box = WaitForRow(*m_sides[0].outline, 1);
    ASSERT_TRUE(first && box);
    // The points of the drag are read once the list's rows stay where they are.
    ASSERT_TRUE(GtkTestWaitUntilStill(first) && GtkTestWaitUntilStill(box));
    int x = 0, y = 0, tx = 0, ty = 0;
    ASSERT_TRUE(GtkTestWindowPoint(first, 40, gtk_widget_get_height(first) / 2.0, x, y));
    ASSERT_TRUE(GtkTestWindowPoint(box, 40, gtk_widget_get_height(box) / 2.0, tx, ty));
    // Where the drag over the list was last seen by the list's drop side: the button goes up
    // only once the drop side has the pointer at the last move's point over the popup's row
    // (the drag's messages between source and target take turns of the main loop; a release
    // before them drops where the pointer was one move earlier, and the move before the last
    // one is over that row too).
    GtkWidget* list = GTK_WIDGET(m_sides[0].outline->ListView());
    struct CSeen {
        bool over = false;
        double x = -1, y = -1;
    } seen;
    GtkEventController* watch = gtk_drop_controller_motion_new();
    const auto note = +[](GtkDropControllerMotion*, double px, double py, gpointer data) {
        auto* s = static_cast<CSeen*>(data);
        s->over = true;
        s->x = px;
        s->y = py;
    };
    g_signal_connect(watch, "enter", G_CALLBACK(note), &seen);
    g_signal_connect(watch, "motion", G_CALLBACK(note), &seen);
    g_signal_connect_swapped(watch, "leave", G_CALLBACK(+[](CSeen* s) { s->over = false; }), &seen);
    gtk_widget_add_controller(list, watch);
    // The watch goes with the case's end on every road (it writes to seen, which goes then).
    struct CRemoveWatch {
        GtkWidget* list;
        GtkEventController* watch;
        ~CRemoveWatch() { gtk_widget_remove_controller(list, watch); }
    } removeWatch {list, watch};
    // The last move's point (the box's point the drag goes to) in the list's coordinates.
    graphene_point_t target;
    const graphene_point_t inBox = GRAPHENE_POINT_INIT(40.f, float(gtk_widget_get_height(box) / 2.0));
    ASSERT_TRUE(gtk_widget_compute_point(box, list, &inBox, &target));
    const auto atTheTarget = [&] {
        return seen.over && std::abs(seen.x - target.x) < 2 && std::abs(seen.y - target.y) < 2;
    };
    ASSERT_TRUE(MoveTo(x, y));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"mousedown", "1"}));
    Pump();
    for (int step = 1; step <= 6; ++step)
        ASSERT_TRUE(MoveTo(x + (tx - x) * step / 6 + 3, y + (ty - y) * step / 6));
    ASSERT_TRUE(MoveTo(tx, ty));
    const bool reached = SpinUntil(atTheTarget);
    ASSERT_TRUE(GtkTestXDo(m_xid, {"mouseup", "1"}));
    ASSERT_TRUE(reached) << "the drag at the popup's row, last seen at " << seen.x << ", " << seen.y << " for "
                         << target.x << ", " << target.y << (seen.over ? "" : " (not over the list)");
    const Entries moved = {Named(u"Box", ov::MenuPopup), Named(u"First", ov::MenuCommand, 1), Named(u"Last", ov::MenuCommand)};
    EXPECT_TRUE(SpinUntil([&] { return editor.Entries() == moved; })) << U16ToUtf8(editor.TextOfItemAt(-1));
    EXPECT_EQ(editor.SelectedIndex(), 1) << "the moved entry is selected";
    EXPECT_NE(WaitForRow(*m_sides[0].outline, 1), nullptr) << "its popup is expanded to show it";
}

TEST_F(MenuEditorWidgetsTest, ASubtreeCopiedInOneEditorPastesIntoAnother)
{
    OVMenuEditor& from = *m_sides[0].editor;
    OVMenuEditor& into = *m_sides[1].editor;
    from.SetEntries({Named(u"Box", ov::MenuPopup), Named(u"Inner", ov::MenuCommand, 1), Named(u"Other", ov::MenuCommand)},
                    OVCustomMenuContext);
    into.SetEntries({Named(u"Mine", ov::MenuCommand)}, OVCustomMenuContext);
    ASSERT_NE(WaitForRow(*m_sides[0].outline, 0), nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(m_sides[0].outline->ListView()));
    from.SetSelectedIndex(0);
    ASSERT_TRUE(Keys("ctrl+c"));
    ASSERT_NE(WaitForRow(*m_sides[1].outline, 0), nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(m_sides[1].outline->ListView()));
    into.SetSelectedIndex(0);
    ASSERT_TRUE(Keys("ctrl+v"));
    const Entries pasted = {Named(u"Mine", ov::MenuCommand), Named(u"Box", ov::MenuPopup), Named(u"Inner", ov::MenuCommand, 1)};
    EXPECT_TRUE(SpinUntil([&] { return into.Entries() == pasted; })) << U16ToUtf8(into.TextOfItemAt(-1));
    EXPECT_EQ(from.Entries().size(), 3u) << "a copy leaves the first editor as it was";
    // Delete takes the selected entry with its contents.
    into.SetSelectedIndex(1);
    ASSERT_TRUE(Keys("Delete"));
    EXPECT_TRUE(SpinUntil([&] { return into.Entries() == Entries {Named(u"Mine", ov::MenuCommand)}; }));
}

TEST_F(MenuEditorWidgetsTest, ARightClickShowsTheTreeMenuAndShiftDeleteDeletesAll)
{
    OVMenuEditor& editor = *m_sides[0].editor;
    editor.SetEntries({Named(u"One", ov::MenuCommand), Named(u"Two", ov::MenuCommand), Named(u"Three", ov::MenuCommand)},
                      OVCustomMenuContext);
    GtkWidget* two = WaitForRow(*m_sides[0].outline, 1);
    ASSERT_NE(two, nullptr);
    // Each point is read once its row stays where it is.
    ASSERT_TRUE(GtkTestWaitUntilStill(two));
    ASSERT_TRUE(GtkTestClickAt(two, 30, gtk_widget_get_height(two) / 2.0, {"click", "3"}));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(m_sides[0].outline->ListView()))) != nullptr; }));
    EXPECT_EQ(editor.SelectedIndex(), 1) << "the row under the pointer is selected";
    GtkWidget* up = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (up = GtkTestLabelShowing(menu, "Move Up")) != nullptr; }));
    EXPECT_NE(GtkTestLabelShowing(menu, "Delete"), nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(up));
    EXPECT_TRUE(SpinUntil([&] { return editor.Entries()[0].m_sName == u"Two"; }));
    // A double click on a row that is not a popup is the host's (it opens the entry's properties).
    int doubleClicks = 0;
    editor.doubleClicked = [&] { ++doubleClicks; };
    GtkWidget* row = WaitForRow(*m_sides[0].outline, 0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(GtkTestWaitUntilStill(row));
    ASSERT_TRUE(GtkTestClickAt(row, gtk_widget_get_width(row) - 4, gtk_widget_get_height(row) / 2.0,
                               {"click", "--repeat", "2", "--delay", "50", "1"}));
    EXPECT_TRUE(SpinUntil([&] { return doubleClicks == 1; }));
    gtk_widget_grab_focus(GTK_WIDGET(m_sides[0].outline->ListView()));
    ASSERT_TRUE(Keys("shift+Delete"));
    EXPECT_TRUE(SpinUntil([&] { return editor.Entries().empty(); }));
}

TEST_F(MenuEditorWidgetsTest, EscapeKeepsTheOldNameAndReturnTakesTheNew)
{
    OVMenuEditor& editor = *m_sides[0].editor;
    editor.SetEntries({Named(u"Old", ov::MenuCommand), Named(u"Other", ov::MenuCommand)}, OVCustomMenuContext);
    ASSERT_NE(WaitForRow(*m_sides[0].outline, 0), nullptr);
    editor.SetSelectedIndex(0);
    ASSERT_TRUE(editor.Perform("IDC_RENAME"));
    ASSERT_TRUE(Keys("ctrl+a"));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "zzz"}));
    ASSERT_TRUE(Keys("Escape"));
    GtkEditableLabel* label = LabelOf(m_sides[0].outline->RowOf(0));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !gtk_editable_label_get_editing(label); }));
    ASSERT_TRUE(RunLowIdles());
    EXPECT_EQ(editor.Entries()[0].m_sName, u"Old");
    ASSERT_TRUE(editor.Perform("IDC_RENAME"));
    ASSERT_TRUE(Keys("ctrl+a"));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "New"}));
    ASSERT_TRUE(Keys("Return"));
    EXPECT_TRUE(SpinUntil([&] { return editor.Entries()[0].m_sName == u"New"; }));
}

TEST_F(MenuEditorWidgetsTest, ClosingTheOutlineWhileANameIsEditedRenamesNothingAndHarmsNothing)
{
    OVMenuEditor& editor = *m_sides[0].editor;
    editor.SetEntries({Named(u"Old", ov::MenuCommand), Named(u"Other", ov::MenuCommand)}, OVCustomMenuContext);
    ASSERT_NE(WaitForRow(*m_sides[0].outline, 0), nullptr);
    editor.SetSelectedIndex(0);
    ASSERT_TRUE(editor.Perform("IDC_RENAME"));
    ASSERT_TRUE(Keys("ctrl+a"));
    ASSERT_TRUE(GtkTestXDo(m_xid, {"type", "--window", "WID", "zzz"}));
    Pump();
    GtkEditableLabel* label = LabelOf(m_sides[0].outline->RowOf(0));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(gtk_editable_label_get_editing(label));
    g_object_ref(label);
    // The page closes while the name is still being edited: the outline goes with its scroll
    // view, the label a moment later; its editing then ends and would rename.
    const std::weak_ptr<OVMenuOutline> outline = m_sides[0].outline;
    GtkWidget* scroll = gtk_widget_get_ancestor(GTK_WIDGET(m_sides[0].outline->ListView()), GTK_TYPE_SCROLLED_WINDOW);
    m_sides[0].outline.reset();
    gtk_box_remove(GTK_BOX(gtk_widget_get_parent(scroll)), scroll);
    ASSERT_TRUE(SpinUntil([&] { return outline.expired(); })) << "the outline goes with its scroll view";
    if (gtk_editable_label_get_editing(label))
        gtk_editable_label_stop_editing(label, TRUE);
    EXPECT_TRUE(RunLowIdles());
    g_object_unref(label);
    EXPECT_EQ(editor.Entries()[0].m_sName, u"Old") << "nothing renames an editor whose outline is gone";
    EXPECT_FALSE(editor.OnReload) << "the outline let go of the editor's hooks";
}

TEST_F(MenuEditorWidgetsTest, TheDialogPicksACommandByCategoryAndOKGivesTheEntry)
{
    COVCustomMenuSources sources;
    const std::set<std::string> available = {"ID_FILE_NEW", "ID_EDIT_CUT", "ID_EDIT_COPY"};
    sources.hasAction = [available](std::string_view id) { return available.count(std::string(id)) != 0; };
    sources.isMenuList = [](std::string_view) { return false; };
    OVSetCustomMenuSources(sources);
    ov::CMenuEntry entry;
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_FILE_NEW", entry));
    entry.m_nLevel = 1;
    auto sheet = OVMenuItemSheet::Make(entry, OVCustomMenuContext, false, {});
    ASSERT_NE(sheet, nullptr);
    std::optional<bool> outcome;
    sheet->ShowDialogWithCompletion([&](bool ok) { outcome = ok; });
    GtkWindow* dialog = sheet->Window();
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    OVMenuItemDialog& model = sheet->Dialog();
    EXPECT_EQ(model.Command(), "ID_FILE_NEW") << "the entry's command is chosen";
    // The Edit category, then Copy, with real clicks.
    const auto& categories = model.CategoryList();
    const auto edit = std::find(categories.begin(), categories.end(), 1);
    ASSERT_NE(edit, categories.end());
    const int64_t editRow = edit - categories.begin();
    GtkWidget* editLabel = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (editLabel = sheet->CategoryList()->LabelOfCell({editRow, 0})) && gtk_widget_get_mapped(editLabel) && gtk_widget_get_width(editLabel) > 0; }));
    Pump();
    ASSERT_TRUE(GtkTestClickMiddle(editLabel));
    ASSERT_TRUE(SpinUntil([&] { return model.Commands() == std::vector<std::string> {"ID_EDIT_CUT", "ID_EDIT_COPY"}; }));
    GtkWidget* copyLabel = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (copyLabel = sheet->CommandList()->LabelOfCell({1, 0})) && gtk_widget_get_mapped(copyLabel); }));
    ASSERT_TRUE(GtkTestClickMiddle(copyLabel));
    ASSERT_TRUE(SpinUntil([&] { return model.Command() == "ID_EDIT_COPY"; }));
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(sheet->Control("IDC_NAME"))), model.CommandRows()[1]) << "the name follows";
    ASSERT_TRUE(GtkTestClickMiddle(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    ov::CMenuEntry expected;
    ASSERT_TRUE(OVMenuEntryOfCommand("ID_EDIT_COPY", expected));
    expected.m_nLevel = 1;
    EXPECT_EQ(model.Entry(), expected);
    OVSetCustomMenuSources({});
}

}  // namespace
