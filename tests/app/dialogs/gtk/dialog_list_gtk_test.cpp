// Dialog lists in real windows under Xvfb, driven by xdotool: check boxes that leave clicks on
// their titles to the row, Escape and Tab in edited cells, rows set during an edit, the hot
// underline under the pointer and the wheel, the context menu's selection, Copy only with the
// focus, files dropped from a drag source, the list menus, and golden pictures.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_list.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/list_menus.h"
#include "app/dialogs/model/dialog_template.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// From GDK's X11 header, whose macros clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

/// A borderless window: a field on top, then an overlay holding the list's scrolled window.
class DialogListGtkTest : public ::testing::Test {
protected:
    // The font and the cursor blink are pinned because the golden pictures compare pixels and the
    // clicks aim at fixed offsets inside widgets. Nothing is presented here: a test builds its
    // list first and then calls Show, so the window maps with its contents in place.
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, "gtk-font-name", "DejaVu Sans 10", nullptr);
        OVInstallDialogToolkit();
        m_window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(m_window, FALSE);
        gtk_window_set_default_size(m_window, 420, 320);
        m_box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_set_size_request(left, 60, -1);
        m_field = gtk_entry_new();
        gtk_editable_set_width_chars(GTK_EDITABLE(m_field), 3);
        gtk_box_append(GTK_BOX(left), m_field);
        m_source = gtk_label_new("file");
        gtk_widget_set_size_request(m_source, 60, 60);
        gtk_box_append(GTK_BOX(left), m_source);
        gtk_box_append(GTK_BOX(m_box), left);
        m_overlay = gtk_overlay_new();
        m_scroll = GTK_SCROLLED_WINDOW(gtk_scrolled_window_new());
        // The 60 of the left column and these 346 make 406, which fits the window's default width
        // of 420, so neither side has to give way. The overlay around the scrolled window is what
        // the golden test renders.
        gtk_widget_set_size_request(GTK_WIDGET(m_scroll), 346, 300);
        gtk_overlay_set_child(GTK_OVERLAY(m_overlay), GTK_WIDGET(m_scroll));
        gtk_box_append(GTK_BOX(m_box), m_overlay);
        gtk_window_set_child(m_window, m_box);
    }
    // The list goes before the window, while the widgets it was built on still exist. Its
    // callbacks hold the fixture's address, so it must not outlive the fixture either. A test that
    // made no list leaves m_list empty, and the reset then does nothing.
    void TearDown() override
    {
        m_list.reset();
        // Null when SetUp ended before it created the window; gtk_window_destroy needs a real one.
        if (m_window)
            gtk_window_destroy(m_window);
        GtkTestSettle();
    }

    // Builds the list in the fixture's scrolled window, connects the two reports the tests read,
    // and only then fills it through Rows. The titles and the column count are independent
    // arguments, so a test that passes other than three titles has to pass columns too.
    void Make(std::vector<std::string> titles, bool checkable, int rows, int columns = 3)
    {
        m_list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(m_scroll, std::move(titles), {}, checkable);
        m_list->Model().changed = [this] { ++m_changed; };
        m_list->Model().editedCell = [this](int64_t r, int64_t c, const std::string& t) {
            m_log.push_back(std::to_string(r) + "," + std::to_string(c) + " " + t);
        };
        Rows(rows, columns);
    }
    // Each text is the column's letter followed by the row's number: row 2 of three columns reads
    // a2, b2, c2. The tests rely on this when they expect "b0" after a discarded edit or "a2" in a
    // copy. Zero rows gives an empty list.
    void Rows(int rows, int columns = 3)
    {
        OVListRowTexts texts;
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < columns; ++c)
                row.push_back(std::string(1, char('a' + c)) + std::to_string(r));
            texts.push_back(std::move(row));
        }
        m_list->SetRows(std::move(texts));
    }
    // Waits for the label of cell (0, 0), so the list needs at least one row by now. The X id is
    // read last because the window has a surface only once it is realized. A failed ASSERT here
    // leaves this helper, not the test that called it.
    void Show()
    {
        gtk_window_present(m_window);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(m_list->Table())) && m_list->LabelOfCell({0, 0}); }));
        GtkTestSettle();
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
    }
    // The arguments name the window as WID and m_xid goes along beside them, so Show, or the test
    // itself, must have filled m_xid first.
    void XDo(std::vector<std::string> args) { ASSERT_TRUE(GtkTestXDo(m_xid, std::move(args))); }
    /// Runs xdotool while the main loop keeps running: a drag and drop between windows of
    /// this process needs the loop to answer the drop protocol between pointer moves.
    void XDoLive(std::vector<std::string> args)
    {
        ASSERT_TRUE(GtkTestXDoLive(m_xid, args));
    }
    /// Window coordinates of (x, y) in widget.
    std::pair<std::string, std::string> At(GtkWidget* widget, double x, double y)
    {
        // xdotool takes whole pixels, so the result is rounded to the nearest one: 12.6 becomes
        // "13". The window is undecorated, so no title bar or shadow shifts its coordinates
        // against those of the X window.
        graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(m_window), &in, &out));
        return {std::to_string(int(std::lround(out.x))), std::to_string(int(std::lround(out.y)))};
    }
    // Only moves the pointer. It does not wait for the list to react, so callers spin on the state
    // they expect.
    void MoveTo(GtkWidget* widget, double x, double y)
    {
        const auto [px, py] = At(widget, x, y);
        XDo({"mousemove", "--window", "WID", px, py});
    }
    /// A real click of button at (x, y) of widget, handled by the time it returns.
    void ClickAt(GtkWidget* widget, double x, double y, const char* button = "1")
    {
        ASSERT_TRUE(GtkTestClickAt(widget, x, y, {"click", button}));
    }
    /// xdotool's steps where the pointer is, handled by the time it returns (a click there).
    void ClickHere(std::vector<std::string> click) { ASSERT_TRUE(GtkTestXDoHandled(m_xid, std::move(click))); }
    // A row that is not bound to a widget yet, or is scrolled far out of view, has no label, hence
    // the wait. If the time runs out, the expectation fails and the caller gets null.
    GtkWidget* Label(int64_t row, int64_t column)
    {
        GtkWidget* label = nullptr;
        EXPECT_TRUE(SpinUntil([&] { return (label = m_list->LabelOfCell({row, column})) != nullptr; }));
        return label;
    }
    // Looks through every cell of the first three columns for a label in editing mode and gives
    // null when there is none. It asks the widgets, not the model, so a test can check the two
    // against each other. The tests call it inside SpinUntil, where the answer can change between
    // two rounds.
    GtkEditableLabel* Editing()
    {
        for (int64_t r = 0; r < m_list->Model().RowCount(); ++r)
            for (int64_t c = 0; c < 3; ++c)
                if (GtkWidget* l = m_list->LabelOfCell({r, c}); l && GTK_IS_EDITABLE_LABEL(l) && gtk_editable_label_get_editing(GTK_EDITABLE_LABEL(l)))
                    return GTK_EDITABLE_LABEL(l);
        return nullptr;
    }
    // Waits until what the edits queued has run, the editable label's timer too: the toolkit's
    // editable label answers the focus it lost with a timer (a tenth of a second) that stops
    // the edit with a commit, the road to a second report. A timer of as long queued after the
    // settle (the label's was queued before it) runs after the label's, however late a loaded
    // machine runs both. Whether it ran.
    static bool WaitPastTheLabelsFocusTimer()
    {
        constexpr guint LabelFocusOutMilliseconds = 100;
        GtkTestSettle();
        bool ran = false;
        g_timeout_add_full(G_PRIORITY_DEFAULT, LabelFocusOutMilliseconds, [](gpointer data) {
            *static_cast<bool*>(data) = true;
            // The timer must fire once only: its data is the address of a local variable of this
            // function.
            return gboolean(G_SOURCE_REMOVE);
        }, &ran, nullptr);
        const bool done = SpinUntil([&] { return ran; });
        // Runs whatever the label's own timer queued, so that a second report would already be in
        // m_log when the caller looks.
        GtkTestSettle();
        return done;
    }
    // The text widget of an edited cell is itself inside the table, so without the GTK_IS_TEXT
    // test a running edit would count as focus in the table. True therefore means that the focus
    // is in the table and no cell text has it.
    bool FocusInTable() const
    {
        GtkWidget* focus = gtk_window_get_focus(m_window);
        return focus && !GTK_IS_TEXT(focus) && (focus == GTK_WIDGET(m_list->Table()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(m_list->Table())));
    }
    // Turns the asynchronous read into a plain call by running the main loop until the callback
    // has filled the struct on this stack. The loop must run in any case, since this process may
    // own the clipboard and have to serve the read itself.
    std::string ClipboardText()
    {
        struct CRead {
            bool done = false;
            std::string text;
        } read;
        gdk_clipboard_read_text_async(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<CRead*>(data);
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            // A read that yields no text comes back as null; the marker keeps that apart from a
            // clipboard that holds an empty text.
            r->text = text ? text : "<none>";
            g_free(text);
            r->done = true;
        }, &read);
        EXPECT_TRUE(SpinUntil([&] { return read.done; }));
        return read.text;
    }

    // The widget pointers below are borrowed: the window keeps its children alive, and GTK keeps
    // the window until gtk_window_destroy. Only m_list is owned here.
    GtkWindow* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_field = nullptr;
    GtkWidget* m_source = nullptr;
    GtkWidget* m_overlay = nullptr;
    GtkScrolledWindow* m_scroll = nullptr;
    std::shared_ptr<OVDialogList> m_list;
    std::string m_xid;
    // Counts the model's change reports. Tests compare it with an earlier reading, because setting
    // up a list may already have counted.
    int m_changed = 0;
    // One entry for each reported edit, as "row,column text": "1,1 new" is the text new in row 1,
    // column 1.
    std::vector<std::string> m_log;
};

// Covers the border between the check box and its title: the same widget is clicked just outside
// its indicator and then on it, and only the second click may change a check.
TEST_F(DialogListGtkTest, AClickRightOfTheBoxSelectsTheRowAndAClickOnTheBoxToggles)
{
    Make({"Name", "Value", "Note"}, true, 5);
    // One value for each row: -1 is mixed, 0 is off and 1 is on. The five rows exist already,
    // since Make filled them.
    m_list->SetChecks({-1, 0, 0, 0, 0});
    Show();
    GtkWidget* check = m_list->CheckOfRow(1);
    ASSERT_TRUE(check);
    GtkWidget* box = gtk_widget_get_first_child(check);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(box, check, &bounds));
    const double middle = bounds.origin.y + bounds.size.height / 2;
    // The check button's first child is the indicator, and its bounds are in the check button's
    // coordinates. An indicator that starts at 0 and is 14 wide is thus clicked at x 18: outside
    // the box but still within the check button.
    ClickAt(check, bounds.origin.x + bounds.size.width + 4, middle);
    ASSERT_TRUE(SpinUntil([&] { return m_list->SelectedRow() == 1; }));
    EXPECT_EQ(m_list->Checks(), (std::vector<int8_t>{-1, 0, 0, 0, 0})) << "4 points right of the box only selects";
    // A click on the mixed box of row 0 checks it and reports.
    const int before = m_changed;
    GtkWidget* mixed = m_list->CheckOfRow(0);
    ASSERT_TRUE(gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(mixed)));
    ClickAt(gtk_widget_get_first_child(mixed), 3, 3);
    // A mixed box goes from -1 to 1, not to 0. The widget is checked as well below, because its
    // inconsistent flag is separate from its active state and has to be cleared on its own.
    ASSERT_TRUE(SpinUntil([&] { return m_list->Checks()[0] == 1; }));
    EXPECT_GT(m_changed, before);
    EXPECT_FALSE(gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(mixed)));
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(mixed)));
}

// Runs two edits in one list: Escape must restore the old text and report nothing, while Tab must
// report the new text and carry the edit on to the next cell.
TEST_F(DialogListGtkTest, EscapeInAnEditedCellDiscardsAndTabReportsAndWalks)
{
    Make({"Name", "Value", "Note"}, false, 3);
    m_list->Model().SetEditableColumns({1, 2});
    // Make filled the rows before any column was editable, so they are set once more with the
    // editable columns in force.
    Rows(3);
    Show();
    m_list->EditRowColumn(0, 1);
    ASSERT_TRUE(SpinUntil([&] { return Editing() != nullptr; }));
    // The text expected next is "xyz" and not "b0xyz": typing replaces the old text, so the edit
    // has to start with all of it selected.
    XDo({"type", "--window", "WID", "xyz"});
    ASSERT_TRUE(SpinUntil([&] { return Editing() && std::string(gtk_editable_get_text(GTK_EDITABLE(Editing()))) == "xyz"; }));
    XDo({"key", "--window", "WID", "Escape"});
    ASSERT_TRUE(SpinUntil([&] { return Editing() == nullptr; }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(m_list->LabelOfCell({0, 1}))), "b0");
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty log.
    EXPECT_TRUE(m_log.empty()) << m_log.front();
    EXPECT_TRUE(SpinUntil([&] { return FocusInTable(); })) << "the table has the focus again";
    // Tab ends the edit with a report and edits the next editable column.
    m_list->EditRowColumn(1, 1);
    ASSERT_TRUE(SpinUntil([&] { return Editing() != nullptr; }));
    XDo({"type", "--window", "WID", "new"});
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(Editing()))) == "new"; }));
    XDo({"key", "--window", "WID", "Tab"});
    ASSERT_TRUE(SpinUntil([&] { return m_log.size() == 1; }));
    EXPECT_EQ(m_log[0], "1,1 new");
    // With columns 1 and 2 editable, Tab in cell (1, 1) leads to (1, 2). Both the model's cell and
    // a label in editing mode are required, since either could change without the other.
    EXPECT_TRUE(SpinUntil([&] { return m_list->Model().EditingCell() == COVListCell{1, 2} && Editing(); }));
}

TEST_F(DialogListGtkTest, RowsSetDuringAnEditEndItWithoutReporting)
{
    Make({"Name", "Value", "Note"}, false, 3);
    m_list->Model().SetEditableColumn(1);
    Rows(3);
    Show();
    m_list->EditRow(2);
    ASSERT_TRUE(SpinUntil([&] { return Editing() != nullptr; }));
    XDo({"type", "--window", "WID", "abc"});
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(Editing()))) == "abc"; }));
    // The edited label answers the focus it lost with a timer that stops the edit with a
    // commit: the road to a report of the abandoned text. The cell lets the label go a second
    // after the row went, once any of its timers ran; the check waits until it is freed.
    const GtkTestWatch edited(Editing());
    // Going from three rows to two removes row 2, the one being edited, so the typed "abc" has no
    // row left to go to. The watch had to be set before this call, while the label could still be
    // found.
    Rows(2);
    ASSERT_TRUE(SpinUntil([&] { return Editing() == nullptr; }));
    // As long as the label lives, its timer could still commit. An empty log proves something only
    // once the label is freed.
    EXPECT_TRUE(SpinUntil([&] { return edited.Get() == nullptr; })) << "the edited label is let go";
    GtkTestSettle();
    EXPECT_TRUE(m_log.empty()) << m_log.front();
    // A default cell stands for no cell: the model must have forgotten the edit too, not only the
    // widgets.
    EXPECT_EQ(m_list->Model().EditingCell(), COVListCell{});
}

// In an editable list whose owner lets several rows be selected, a plain click on a cell
// edits it; Control and Shift clicks select rows instead and edit nothing; the edit a dialog's
// OK ends is reported at once.
TEST_F(DialogListGtkTest, ControlAndShiftClicksOnEditableCellsSelectRowsAndCommitEditingReports)
{
    Make({"Name", "Value", "Note"}, false, 6);
    m_list->Model().SetEditableColumn(1);
    m_list->SetMultipleSelection(true);
    Rows(6);
    Show();
    // The modifier is held down on the X server around the click, as a hand on the keyboard would
    // hold it. It has to be released before the lambda returns, or the next plain click would
    // count as a modified one.
    const auto click = [&](int64_t row, const char* modifier) {
        if (modifier)
            XDo({"keydown", modifier});
        ClickAt(Label(row, 1), 3, 4);
        if (modifier)
            XDo({"keyup", modifier});
    };
    click(1, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return m_list->Model().EditingCell() == COVListCell{1, 1} && Editing(); }));
    click(3, "shift");
    // Range takes a first row and a count: Range(1, 3) is rows 1, 2 and 3, from the plain click on
    // row 1 to the Shift click on row 3.
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == COVIndexSet::Range(1, 3); }));
    click(2, "ctrl");
    // A Control click on a selected row takes it out again: 1 to 3 without 2 leaves 1 and 3. The
    // click on row 5 below then adds an unselected row.
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == (COVIndexSet{1, 3}); }));
    click(5, "ctrl");
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == (COVIndexSet{1, 3, 5}); }));
    GtkTestSettle();
    EXPECT_EQ(Editing(), nullptr) << "a modified click edits nothing";
    // Shift selects from the row clicked last without it (a Control click, then a plain
    // one), never from the first selected row.
    click(2, "shift");
    // The Control click on row 5 was the last click without Shift, so the selection runs from 5 up
    // to 2: four rows from row 2. Counting from the first selected row would have given rows 1 and
    // 2 instead.
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == COVIndexSet::Range(2, 4); })) << "from row 5 up";
    click(0, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return m_list->Model().EditingCell() == COVListCell{0, 1} && Editing(); }));
    click(3, "shift");
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == COVIndexSet::Range(0, 4); })) << "from row 0 down";
    click(4, "shift");
    // Rows 0 to 4 are selected, so the anchor is still row 0. Had the Shift click on row 3 moved
    // it, only rows 3 and 4 would be selected.
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == COVIndexSet::Range(0, 5); })) << "a Shift click moves no anchor";
    GtkTestSettle();
    EXPECT_EQ(Editing(), nullptr);

    // The plain clicks above started edits of their own; whatever they reported must not mix with
    // the one report expected from here on.
    m_log.clear();
    m_list->EditRow(4);
    ASSERT_TRUE(SpinUntil([&] { return Editing() != nullptr; }));
    XDo({"type", "--window", "WID", "new"});
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(Editing()))) == "new"; }));
    // The log is compared right after this call with no main loop run in between, so a report that
    // was merely queued would fail the test.
    m_list->CommitEditing();
    EXPECT_EQ(m_log, (std::vector<std::string>{"4,1 new"})) << "reported before the call returns";
    EXPECT_EQ(Editing(), nullptr);
    ASSERT_TRUE(WaitPastTheLabelsFocusTimer());
    EXPECT_EQ(m_log.size(), 1u) << "and only once";
}

TEST_F(DialogListGtkTest, TheHotUnderlineFollowsThePointerAndTheWheel)
{
    // 300 rows are far more than fit into the scrolled window's 300 pixels, so the wheel has room
    // to scroll.
    Make({"Name", "Value", "Link"}, false, 300);
    m_list->SetHotColumns({2});
    Show();
    GtkWidget* name = Label(4, 0);
    MoveTo(name, 3, 4);
    // The pointer is over column 0, yet the hot cell is in column 2: hovering anywhere in a row
    // lights up that row's hot column.
    ASSERT_TRUE(SpinUntil([&] { return m_list->Model().HotCell() == COVListCell{4, 2}; }));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_css_class(Label(4, 2), "ov-hot"); }));
    EXPECT_FALSE(gtk_widget_has_css_class(Label(3, 2), "ov-hot"));
    // The wheel scrolls other rows under the pointer: the link goes with them.
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(m_list->Table()));
    // Button 5 is the wheel turned down, here by three notches. The pointer itself does not move,
    // so a hot cell that follows only motion events would stay on row 4.
    ClickHere({"click", "--repeat", "3", "5"});
    // The scroll position and the hot row may change at different moments, so both are awaited.
    // The row reached is then read from the model, because how far a notch scrolls is not fixed
    // here.
    ASSERT_TRUE(SpinUntil([&] { return gtk_adjustment_get_value(adjustment) > 0 && m_list->Model().HotRow() > 4; }));
    const int64_t row = m_list->Model().HotRow();
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_has_css_class(Label(row, 2), "ov-hot"); }));
    // Away from the list, no link.
    MoveTo(m_field, 3, 3);
    EXPECT_TRUE(SpinUntil([&] { return m_list->Model().HotCell() == COVListCell{}; }));
}

TEST_F(DialogListGtkTest, ARightClickKeepsASelectionItHitsAndSelectsAnUnselectedRowAlone)
{
    Make({"Name", "Value", "Note"}, true, 6);
    Show();
    // Shown: mapped; gone: no longer the table's child.
    const auto menu = [&](bool mapped) {
        // With mapped false, a popover that is closed but still a child of the table counts as
        // well. The wait for a menu to go thus ends only after it has been detached, not as soon
        // as it is hidden.
        for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(m_list->Table())); c; c = gtk_widget_get_next_sibling(c))
            if (GTK_IS_POPOVER(c) && (!mapped || gtk_widget_get_mapped(c)))
                return true;
        return false;
    };
    const auto menuShown = [&] { return menu(true); };
    const auto menuGone = [&] { return !menu(false); };
    // A right click on an unselected row of a multi-selection selects it alone; one on a
    // selected row keeps the selection.
    m_list->SetSelectedRows({1, 3});
    // Button 3 is the right one. Row 4 lies outside the selected rows 1 and 3, so the click must
    // replace the selection.
    ClickAt(Label(4, 1), 3, 4, "3");
    ASSERT_TRUE(SpinUntil(menuShown));
    EXPECT_EQ(m_list->SelectedRows(), COVIndexSet{4});
    XDo({"key", "--window", "WID", "Escape"});
    ASSERT_TRUE(SpinUntil(menuGone));
    m_list->SetSelectedRows({1, 3});
    // Xvfb without a window manager hands the first click after a closed menu to no window.
    MoveTo(m_field, 3, 3);
    // If this click does get delivered, it lands in the field and leaves the selection of rows 1
    // and 3 alone.
    ClickHere({"click", "1"});
    GtkTestSettle();
    ClickAt(Label(3, 1), 3, 4, "3");
    ASSERT_TRUE(SpinUntil(menuShown));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in {1, 3} would split the macro's arguments.
    EXPECT_EQ(m_list->SelectedRows(), (COVIndexSet{1, 3}));
    XDo({"key", "--window", "WID", "Escape"});
    ASSERT_TRUE(SpinUntil(menuGone));
}

TEST_F(DialogListGtkTest, CtrlCCopiesTheSelectedRowsOnlyWhileTheTableHasTheFocus)
{
    Make({"Name", "Value", "Note"}, true, 6);
    m_list->SetChecks({0, 0, 1, 0, 0, 0});
    Show();
    m_list->SetSelectedRows({2, 5});
    // A known text in the clipboard makes a copy that should not happen visible: "before" would be
    // overwritten.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), "before");
    // The field is empty, so its own Ctrl+C has nothing to copy either and cannot disturb the
    // marker text.
    gtk_widget_grab_focus(m_field);
    XDo({"key", "--window", "WID", "ctrl+c"});
    GtkTestSettle();
    EXPECT_EQ(ClipboardText(), "before") << "the field had the focus";
    gtk_widget_grab_focus(GTK_WIDGET(m_list->Table()));
    ASSERT_TRUE(SpinUntil([&] { return FocusInTable(); }));
    XDo({"key", "--window", "WID", "ctrl+shift+c"});
    GtkTestSettle();
    EXPECT_EQ(ClipboardText(), "before") << "Ctrl+Shift+C does not copy";
    XDo({"key", "--window", "WID", "ctrl+c"});
    // In a check list each line begins with the state of the box, then the cells follow, separated
    // by tabs. Row 2 is checked and row 5 is not, hence "on" and "off". The last row ends with a
    // newline too.
    EXPECT_TRUE(SpinUntil([&] { return ClipboardText() == "on\ta2\tb2\tc2\noff\ta5\tb5\tc5\n"; }));
    // Ctrl+A selects all rows of a check list.
    XDo({"key", "--window", "WID", "ctrl+a"});
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRows() == COVIndexSet::Range(0, 6); }));
}

// Proves that a copy is lazy by counting the cells read: none during Copy, and all of them once a
// reader drains the stream.
TEST_F(DialogListGtkTest, ACopyOfAMillionRowsReadsNoRowUntilTheClipboardIsRead)
{
    // Rows made from their number, counting the cells read.
    class CCountedRows final : public IOVListRows {
    public:
        int64_t Count() const override { return 1000000; }
        size_t CellCount(int64_t) const override { return 3; }
        void AppendCell(int64_t row, size_t column, std::string& out) const override
        {
            ++reads;
            // The numbers run through the list, three to a row: row 0 holds 0, 1, 2 and row 999999
            // holds 2999997, 2999998, 2999999. The start and the end of the text can so be checked
            // without storing a million rows.
            out += std::to_string(row * 3 + int64_t(column));
        }
        // Mutable because AppendCell is const and still has to count.
        mutable int64_t reads = 0;
    };
    Make({"Name", "Value", "Note"}, true, 0);
    auto rows = std::make_shared<CCountedRows>();
    m_list->SetRowSource(rows);
    Show();
    m_list->SetSelectedRows(COVIndexSet::Range(0, 1000000));
    // Showing the list has already read the cells in view, so only the difference from this value
    // says anything about the copy.
    const int64_t before = rows->reads;
    m_list->Copy();
    EXPECT_EQ(rows->reads, before) << "the Copy itself reads no row";
    // The reader takes it as a stream; the rows are read as it goes.
    struct CRead {
        bool done = false;
        GInputStream* stream = nullptr;
    } read;
    const char* mimes[] = {"text/plain;charset=utf-8", nullptr};
    gdk_clipboard_read_async(gtk_widget_get_clipboard(GTK_WIDGET(m_window)), mimes, G_PRIORITY_DEFAULT, nullptr,
                             [](GObject* source, GAsyncResult* result, gpointer data) {
                                 auto* r = static_cast<CRead*>(data);
                                 r->stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
                                 r->done = true;
                             }, &read);
    ASSERT_TRUE(SpinUntil([&] { return read.done; }));
    ASSERT_TRUE(read.stream);
    std::string text;
    char buffer[65536];
    for (;;) {
        struct CChunk {
            bool done = false;
            gssize size = -1;
        } chunk;
        // The buffer and the chunk belong to the running read until its callback has come, so the
        // loop waits for each read to finish before it starts the next.
        g_input_stream_read_async(read.stream, buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr, [](GObject* s, GAsyncResult* r, gpointer d) {
            auto* c = static_cast<CChunk*>(d);
            c->size = g_input_stream_read_finish(G_INPUT_STREAM(s), r, nullptr);
            c->done = true;
        }, &chunk);
        ASSERT_TRUE(SpinUntil([&] { return chunk.done; }));
        // A failed read gives -1 and stops the test here, while 0 is the regular end of the stream
        // and leaves the loop.
        ASSERT_GE(chunk.size, 0);
        if (chunk.size == 0)
            break;
        text.append(buffer, size_t(chunk.size));
    }
    g_object_unref(read.stream);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1000000);
    EXPECT_EQ(text.substr(0, 10), "off\t0\t1\t2\n");
    // The last line is 28 characters long: 3 for "off", three times a tab and 7 digits, which
    // makes 24, and the newline.
    EXPECT_EQ(text.substr(text.size() - 28), "off\t2999997\t2999998\t2999999\n");
    // A lower bound only, 3 cells for each of 1000000 rows: painting the window meanwhile may read
    // some cells again.
    EXPECT_GE(rows->reads - before, 3000000);
}

TEST_F(DialogListGtkTest, AFileDroppedFromADragSourceCallsFilesDroppedOnceAndOwnRowsAreNoFiles)
{
    Make({"Name", "Value", "Note"}, false, 5);
    std::vector<std::vector<std::string>> dropped;
    std::vector<std::string> moved;
    m_list->SetRowsMoved([&](const COVIndexSet& rows, int64_t to) { moved.push_back(std::to_string(rows.First()) + " to " + std::to_string(to)); });
    m_list->SetFilesDropped([&](const std::vector<std::string>& uris) { dropped.push_back(uris); });
    GtkDragSource* source = gtk_drag_source_new();
    // The callback hands its provider over to the drag source. The provider keeps its own copy of
    // the file list, so the list and the file are released here. The file need not exist, as only
    // its URI is compared.
    g_signal_connect(source, "prepare", G_CALLBACK(+[](GtkDragSource*, double, double, gpointer) -> GdkContentProvider* {
        GFile* file = g_file_new_for_path("/nowhere/dropped.txt");
        GdkFileList* files = gdk_file_list_new_from_array(&file, 1);
        GdkContentProvider* provider = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
        g_boxed_free(GDK_TYPE_FILE_LIST, files);
        g_object_unref(file);
        return provider;
    }), nullptr);
    gtk_widget_add_controller(m_source, GTK_EVENT_CONTROLLER(source));
    Show();
    const auto drag = [&](GtkWidget* from, double fx, double fy, GtkWidget* to, double tx, double ty) {
        const auto [ax, ay] = At(from, fx, fy);
        const auto [bx, by] = At(to, tx, ty);
        std::vector<std::string> script{"mousemove", "--window", "WID", ax, ay, "mousedown", "1"};
        // Moves in eight steps, since a drag starts only after the pointer has travelled some
        // distance and the target needs further motion to take notice. Multiplying before dividing
        // makes the last step land exactly on the target: from 20 to 100, step 1 is at 30 and step
        // 8 at 100.
        for (int step = 1; step <= 8; ++step) {
            const int x = std::stoi(ax) + (std::stoi(bx) - std::stoi(ax)) * step / 8;
            const int y = std::stoi(ay) + (std::stoi(by) - std::stoi(ay)) * step / 8;
            for (const std::string& word : {std::string("sleep"), std::string("0.1"), std::string("mousemove"), std::string("--window"),
                                            std::string("WID"), std::to_string(x), std::to_string(y)})
                script.push_back(word);
        }
        // The pause before the release gives the main loop time to answer the last move, so that
        // the target has accepted the drag by the time the button goes up.
        for (const char* word : {"sleep", "0.3", "mouseup", "1"})
            script.push_back(word);
        XDoLive(script);
    };
    drag(m_source, 20, 20, Label(2, 1), 5, 4);
    ASSERT_TRUE(SpinUntil([&] { return !dropped.empty(); }));
    GtkTestSettle();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0], (std::vector<std::string>{"file:///nowhere/dropped.txt"}));
    // The list's own row dragged to the lower half of row 3 moves; it is never taken as files.
    GtkWidget* target = Label(3, 0);
    // Two pixels above the label's lower edge is in the lower half of row 3, which means below
    // that row. The position reported is the gap between rows, counted before the moved row is
    // taken out, hence 4.
    drag(Label(1, 0), 5, 4, target, 5, gtk_widget_get_height(target) - 2);
    ASSERT_TRUE(SpinUntil([&] { return !moved.empty(); }));
    EXPECT_EQ(moved, (std::vector<std::string>{"1 to 4"}));
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(DialogListGtkTest, ListMenusRunTheNewestActionsAndPopUpBelowTheButton)
{
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/list_menus.json");
    std::vector<std::string> ran;
    // Both menus are made from the same template and stay alive together, so their actions have
    // the same names; only the targets differ.
    OVMenu older = OVListMenuNamed("IDR_CHECKS", {{"ID_EDIT_CUT", [&] { ran.push_back("old cut"); }}}, std::nullopt);
    OVMenu newer = OVListMenuNamed("IDR_CHECKS", {{"ID_EDIT_CUT", [&] { ran.push_back("new cut"); }}, {"1203", [&] { ran.push_back("all"); }}}, std::nullopt);
    // The first item's action in the older menu runs the newer target's action.
    g_action_group_activate_action(G_ACTION_GROUP(older.actions.Get()), "item0", nullptr);
    g_action_group_activate_action(G_ACTION_GROUP(newer.actions.Get()), "item2", nullptr);
    EXPECT_EQ(ran, (std::vector<std::string>{"new cut", "all"}));
    EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(newer.actions.Get()), "item1")) << "Copy has no action";
    // Sections stand for separators: none first, one for the two in a row, one kept at the end.
    EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(newer.model.Get())), 4);
    // An unknown name still gives a usable menu: one section without items, not a null menu that
    // callers would have to test for.
    OVMenu none = OVListMenuNamed("IDR_NOT_THERE", {}, std::nullopt);
    ASSERT_TRUE(none);
    GMenuModel* section = g_menu_model_get_item_link(G_MENU_MODEL(none.model.Get()), 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(section);
    EXPECT_EQ(g_menu_model_get_n_items(section), 0);
    // g_menu_model_get_item_link returned a reference of its own, which is given back here.
    g_object_unref(section);

    GtkWidget* button = gtk_button_new_with_label("Menu");
    gtk_box_append(GTK_BOX(m_box), button);
    gtk_window_present(m_window);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(button) && gtk_widget_get_height(button) > 0; }));
    GtkPopover* popover = OVPopUpListMenuNamed("IDR_CHECKS", button, {{"IDC_DELETE", [&] { ran.push_back("delete"); }}}, std::nullopt);
    ASSERT_TRUE(popover);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
    GdkRectangle at;
    ASSERT_TRUE(gtk_popover_get_pointing_to(popover, &at));
    // The rectangle the popover points to ends 2 pixels below the button: for a button 34 high its
    // lower edge is at 36.
    EXPECT_EQ(at.y + at.height, gtk_widget_get_height(button) + 2);
    // Closing takes the popover off its parent, which may drop the last reference. This one keeps
    // the pointer valid for the check of the parent.
    g_object_ref(popover);
    gtk_popover_popdown(popover);
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_parent(GTK_WIDGET(popover)) == nullptr; })) << "a closed menu goes";
    g_object_unref(popover);
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

TEST_F(DialogListGtkTest, HeaderClicksAndRowClicksReachTheOwnerAndTheIndicatorStays)
{
    Make({"Name", "Value", "Note"}, false, 4);
    std::vector<std::string> heard;
    m_list->Model().headerClicked = [&](int64_t column) { heard.push_back("header " + std::to_string(column)); };
    m_list->Model().clicked = [&](int64_t row, int64_t column) { heard.push_back("click " + std::to_string(row) + "," + std::to_string(column)); };
    m_list->Model().doubleClicked = [&](int64_t row) { heard.push_back("double " + std::to_string(row)); };
    m_list->SetSortColumn(0);
    Show();
    // The header is the table's first child; column 2 begins after the first two widths.
    GtkWidget* header = gtk_widget_get_first_child(GTK_WIDGET(m_list->Table()));
    graphene_rect_t third;
    // The bounds of a cell in column 2 are taken in the header's coordinates. Only their x is
    // used, since it shows where the column starts whatever widths the columns were given.
    ASSERT_TRUE(gtk_widget_compute_bounds(Label(0, 2), header, &third));
    ClickAt(header, third.origin.x + 10, gtk_widget_get_height(header) / 2.0);
    ASSERT_TRUE(SpinUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"header 2"}));
    // The list reports the header click but does not sort by itself, so the indicator stays on
    // column 0 until the owner sets another.
    EXPECT_EQ(m_list->Model().SortColumn(), 0) << "the owner decides the sort column";
    heard.clear();
    GtkWidget* cell = Label(2, 1);
    ClickAt(cell, 3, 4);
    ASSERT_TRUE(SpinUntil([&] { return heard.size() == 1; }));
    EXPECT_EQ(heard[0], "click 2,1");
    EXPECT_EQ(m_list->SelectedRow(), 2);
    // Without this wait the single click above could count as the first half of the double click
    // below.
    GtkTestWaitPastDoubleClick();
    heard.clear();
    ClickHere({"click", "--repeat", "2", "--delay", "40", "1"});
    // Searches the log for the entry, because the single clicks of the pair may be reported beside
    // it and their number is not tested.
    ASSERT_TRUE(SpinUntil([&] { return std::find(heard.begin(), heard.end(), "double 2") != heard.end(); }));
}

TEST_F(DialogListGtkTest, AListInABuiltDialogTakesItsTemplatesScrolledWindowAndCue)
{
    OVDialogTemplate::SetDialogsPath(std::string(OV_TEST_DATA_DIR) + "/app/dialogs/gtk/dialogs.json");
    const auto dialog = OVDialogTemplate::TemplateNamed("IDD_GOLDEN_KINDS");
    ASSERT_TRUE(dialog);
    OvDialogView* view = MakeViewWithTarget(*dialog, nullptr);
    GtkWidget* control = Control(view, "IDC_LIST");
    ASSERT_TRUE(control && GTK_IS_SCROLLED_WINDOW(control));
    // This replaces the fixture's box, which only the window kept alive, so m_field, m_scroll and
    // the other widgets made in SetUp must not be used from here on.
    gtk_window_set_child(m_window, GTK_WIDGET(view));
    m_list = OVDialogList::InitWithScrollViewTitlesWidthsCheckable(GTK_SCROLLED_WINDOW(control), {}, {}, false);
    m_list->SetCueText("Nothing yet");
    gtk_window_present(m_window);
    ASSERT_TRUE(m_list->CueLabel());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(m_list->CueLabel()); }));
    // The cue is a child of the dialog view, laid over the list, and not a child of the scrolled
    // window. The scrolled window can so keep its place and its identifier.
    EXPECT_EQ(gtk_widget_get_parent(m_list->CueLabel()), GTK_WIDGET(view));
    EXPECT_EQ(FrameOf(view, m_list->CueLabel()), FrameOf(view, control)) << "centred on the list";
    EXPECT_EQ(Control(view, "IDC_LIST"), control) << "the list keeps its identifier";
    m_list->SetRows({{"one"}, {"two"}});
    EXPECT_FALSE(gtk_widget_get_visible(m_list->CueLabel()));
    ASSERT_TRUE(SpinUntil([&] { return m_list->LabelOfCell({0, 0}) && gtk_widget_get_mapped(m_list->LabelOfCell({0, 0})); }));
    GtkTestSettle();
    // Show is not used in this test, as it waits for a first cell that the list did not have while
    // its cue was showing. The X id is therefore read here, before the click.
    m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(m_window))));
    ClickAt(m_list->LabelOfCell({0, 0}), 3, 3);
    EXPECT_TRUE(SpinUntil([&] { return m_list->SelectedRow() == 0; }));
    OVDialogTemplate::SetDialogsPath(std::nullopt);
}

TEST_F(DialogListGtkTest, GoldenPicturesOfACheckListWithAMixedRowAHotCellAndACue)
{
    Make({"Name", "Value", "Link"}, true, 4);
    m_list->SetChecks({1, -1, 0, 0});
    m_list->SetHotColumns({2});
    m_list->SetSortColumn(0);
    Show();
    // The hot cell is set through the model and not with the pointer, so the picture does not
    // depend on where the pointer happens to be.
    m_list->Model().SetHotRowColumn(2, 2);
    m_list->SetSelectedRow(3);
    GtkTestSettle();
    // Renders the overlay alone: the left column stays out of the picture, while the cue shown
    // over the list in the second picture is part of it.
    GBytes* png = GtkTestRenderPNG(m_overlay);
    ASSERT_TRUE(png);
    GtkTestExpectGolden(png, std::filesystem::path(OV_TEST_DATA_DIR) / "app/dialogs/gtk/check_list.png");
    g_bytes_unref(png);

    m_list->SetCueText("Drop files here to add them");
    m_list->SetRows({});
    ASSERT_TRUE(m_list->CueLabel());
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_mapped(m_list->CueLabel()); }));
    GtkTestSettle();
    GBytes* cue = GtkTestRenderPNG(m_overlay);
    ASSERT_TRUE(cue);
    GtkTestExpectGolden(cue, std::filesystem::path(OV_TEST_DATA_DIR) / "app/dialogs/gtk/list_cue.png");
    g_bytes_unref(cue);
    m_list->SetCueText("");
    EXPECT_EQ(m_list->CueLabel(), nullptr);
}

}  // namespace
