// Separated values in a document window under Xvfb: a CSV or TSV file opens in the first mode
// its configuration's detection lets fit, with its columns drawn and cell mode on (read at
// once or on a worker); with detection off a CSV file opens as plain text and CSV ▸ CSV puts
// it in comma mode with the item checked and cell selection on; Cell Selection Mode turns it
// off and on, a click and a Shift+click select a block of cells that the pane draws; a press
// on a column boundary dragged to the right widens the column; hide and unhide give a
// column's width back; a heading line stays at the top while the rest scrolls; a column
// narrowed under the caret leaves the caret's cell showing its text past the edge.
// The column heading band selects whole columns with clicks and drags; the mode and cell
// mode items chosen with Shift act on every document of the window; sideways scrolling
// keeps the heading columns in place.

#include "app/commands/gtk/command_actions.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/documents/main_queue.h"
#include "app/find/gtk/document_find.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/pane_colours.h"
#include "app/pane/pane_geometry.h"
#include "app/settings/config/config_files.h"
#include "app/settings/gtk/appearance.h"
#include "app/shell/options.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/view/basic_view.h"
#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/app/documents/gtk/held_csv_switch.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/latch.h"
#include "tests/app/shell/gtk/application_end.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

/// What a switch started with OVStartDocumentCsvMode answered when it ended.
struct CSwitchEnd {
    bool done = false, ok = true, stopped = false;
    std::function<void(bool, bool)> Callback()
    {
        return [this](bool okNow, bool stoppedNow) {
            done = true;
            ok = okNow;
            stopped = stoppedNow;
        };
    }
};

/// While one lives, work in place started waits as long as the test likes before its reading
/// row shows (OVElapseDocumentWorkRowDelayForTest ends the wait): no race with the clock.
class CRowWaitsForTheTest {
public:
    CRowWaitsForTheTest() { OVSetDocumentWorkRowDelayForTest(G_MAXUINT); }
    ~CRowWaitsForTheTest() { OVSetDocumentWorkRowDelayForTest(OVDocumentWorkRowDelayMs); }
    CRowWaitsForTheTest(const CRowWaitsForTheTest&) = delete;
    CRowWaitsForTheTest& operator=(const CRowWaitsForTheTest&) = delete;
};

class CsvWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OV_REQUIRE_DISPLAY();
        int serial = 0;
        ASSERT_TRUE(GtkTestStartApplication(m_app, "Csv", &serial));
        m_folder = GtkTestCaseFolder("csv", serial);
    }
    void TearDown() override
    {
        if (m_bMaskChanged)
            SetTextMask(1);
        if (!m_app)
            return;
        for (const COVQuitDocument& doc : OVOpenDocuments())
            OVMarkDocumentUnchanged(doc.id);
        GtkTestQuitAndEnd(m_app);
    }
    /// Opens the file in its window, in front with the pane focused.
    uint64_t Open(const std::string& name, const std::string& bytes)
    {
        const uint64_t id = GtkTestOpenInFront(m_app, m_folder / name, bytes);
        if (id == 0)
            return 0;
        SpinUntil([&] { return !OVDocumentPanes(id).empty() && Pane(id)->layout.Width() > 100; });
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
        m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(id)))));
        return id;
    }
    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// Stores the Text configuration with the detection mask (bit i: mode i + 1); the
    /// fixture puts the built-in 1 back.
    void SetTextMask(uint8_t mask)
    {
        CConfigCore config;
        bool own = false;
        OVLoadConfiguration(u"Text", config, own);
        config.m_CustomizeInfo.m_byteDetectSV = mask;
        ASSERT_TRUE(OVSaveConfiguration(config, own));
        m_bMaskChanged = true;
    }
    /// Whether the action is enabled, its state brought up to date first.
    bool Enabled(const char* action)
    {
        OVUpdateCommandStates();
        return ShownEnabled(action);
    }
    /// Whether the action is enabled as the menus and toolbars show it now (nothing updated).
    bool ShownEnabled(const char* action) const
    {
        return g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action);
    }
    /// Activates the action as its menu item does (a toggle takes no tag).
    bool Activate(const char* action, int64_t tag)
    {
        if (!Enabled(action))
            return false;
        const GVariantType* type = g_action_group_get_action_parameter_type(G_ACTION_GROUP(m_app), action);
        g_action_group_activate_action(G_ACTION_GROUP(m_app), action, type ? g_variant_new_int64(tag) : nullptr);
        OVUpdateCommandStates();
        return true;
    }
    /// The action's state as an int64 (a family's checked tag) or a bool (a toggle), brought
    /// up to date first.
    int64_t State(const char* action)
    {
        OVUpdateCommandStates();
        return ShownState(action);
    }
    /// The action's state as the menus and toolbars show it now (nothing updated); -2 when it
    /// has none.
    int64_t ShownState(const char* action) const
    {
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), action);
        if (!state)
            return -2;
        const int64_t value = g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(state)
                                                                                   : g_variant_get_int64(state);
        g_variant_unref(state);
        return value;
    }
    /// Runs what the main loop has pending, without waiting for more.
    static void SpinIdle()
    {
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }
    /// Lets the desktop appearance's first delayed check run (once a process, a moment after
    /// the first launch): the configurations it loads again refill every page's status fields,
    /// which a test that counts the fills must not see.
    static void SettleAppearance()
    {
        SpinUntil([] { return OVSystemThemeSourceNow() != OVSystemThemeSource::None; });
        SpinUntil([] { return OVSystemThemeChecks() > 0; });
        SpinIdle();
    }
    /// Window coordinates (as xdotool takes them) of a widget point of the pane's text.
    std::pair<int, int> WindowPoint(uint64_t id, double x, double y)
    {
        COVPane* p = Pane(id);
        GtkWindow* window = OVDocumentWindow(id);
        graphene_point_t in = GRAPHENE_POINT_INIT(float(x), float(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(p->text), GTK_WIDGET(window), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
        return {int(std::lround(out.x + sx)), int(std::lround(out.y + sy))};
    }
    /// The pane's widget point inside the character at a logical position.
    static std::pair<double, double> CharPoint(uint64_t id, int64_t x, int64_t line)
    {
        COVPane* p = Pane(id);
        const double dev = OVPaneDevX(*p->view, CPointU{x, line}, false, nullptr);
        return {p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.5), p->layout.RowY(line) + p->layout.RowHeight() / 2.0};
    }
    bool XDo(std::vector<std::string> args) { return GtkTestXDo(m_xid, std::move(args)); }
    /// Two comma files opened as plain text (nothing detected) as two tabs of one window.
    void OpenTwoInOneWindow(uint64_t& first, uint64_t& second)
    {
        SetTextMask(0);
        first = Open("one.csv", "a,b\n1,2\n");
        ASSERT_NE(first, 0u);
        second = Open("two.csv", "c,d\n3,4\n");
        ASSERT_NE(second, 0u);
        GtkWindow* window = OVDocumentWindow(first);
        if (OVDocumentWindow(second) != window) {
            ASSERT_NE(OVMoveDocumentToWindow(second, window), nullptr);
        }
        ASSERT_TRUE(SpinUntil([&] { return OVDocumentsIn(window).size() == 2; }));
    }
    /// Window coordinates of the middle of a column's label in the heading band.
    std::pair<int, int> HeadingPoint(uint64_t id, int32_t column)
    {
        COVPane* p = Pane(id);
        const CDocCore& doc = *p->doc;
        const double cw = p->layout.ColumnWidth();
        const double left = column == 0 ? 0 : double(doc.m_anSepPos[size_t(column) - 1]) * cw;
        const double right = double(doc.m_anSepPos[size_t(column)]) * cw;
        const double mid = (left + right) / 2;
        // A heading column's label stays unscrolled.
        const double x = mid < p->layout.FrozenWidth() ? p->layout.TextLeft() + mid : p->layout.WidgetX(mid);
        return WindowPoint(id, x, CPaneLayout::Inset + p->layout.HeaderHeight() / 2.0);
    }
    /// The whole columns selected, (-1, -1) for none.
    static std::pair<int32_t, int32_t> SelectedColumns(uint64_t id)
    {
        const CViewData& d = Pane(id)->view->m_ViewData;
        return {d.m_nSelColFirst, d.m_nSelColLast};
    }
    /// A real click at window point (px, py), with Shift held when shift.
    bool ClickAt(std::pair<int, int> at, bool shift)
    {
        std::vector<std::string> args = {"mousemove", "--window", "WID", std::to_string(at.first),
                                         std::to_string(at.second)};
        const std::vector<std::string> click = GtkTestClickSteps(shift);
        args.insert(args.end(), click.begin(), click.end());
        return GtkTestXDoHandled(m_xid, args);
    }
    /// The window's menu bar row of path (its menu's title, the submenus' rows on the way, then
    /// its own label), each menu opened by a real click on the title or row before it and the
    /// row settled; null when one of them does not show.
    static GtkWidget* OpenMenuRow(GtkWidget* bar, const std::vector<std::string>& path)
    {
        GtkWidget* title = nullptr;
        if (path.size() < 2 || !SpinUntil([&] { return (title = GtkTestLabelShowing(bar, path[0])) != nullptr; }) ||
            !GtkTestClickMiddle(title))
            return nullptr;
        GtkWidget* row = nullptr;
        for (size_t i = 1; i < path.size(); ++i) {
            const bool shown = SpinUntil([&] {
                GtkWidget* menu = GtkTestOpenPopover(bar);
                return menu && (row = GtkTestLabelShowing(menu, path[i])) && gtk_widget_is_sensitive(row);
            });
            if (!shown || !GtkTestWaitUntilStill(row))
                return nullptr;
            if (i + 1 < path.size() && !GtkTestClickMiddle(row))
                return nullptr;
        }
        return row;
    }
    /// Chooses the action's item (of the tag) in the window's menu bar as a user does: the
    /// menus opened and the item's row clicked; whether the click was made and the menu closed.
    bool ChooseFromMenu(uint64_t id, const char* action, std::optional<int64_t> tag)
    {
        std::vector<std::string> path;
        EXPECT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), action, path, tag));
        GtkWidget* bar = GtkTestMenuBar(OVDocumentWindow(id));
        GtkWidget* row = bar ? OpenMenuRow(bar, path) : nullptr;
        if (!row)
            return false;
        const bool clicked = ClickMenuRow(row, false);
        const bool closed = SpinUntil([&] { return GtkTestOpenPopover(bar) == nullptr; });
        if (!closed)
            GtkTestXDo(MenuWindowOf(row), {"key", "Escape"});  // never leave the menu open
        return clicked && closed;
    }
    /// The X window of the menu that shows row.
    static std::string MenuWindowOf(GtkWidget* row)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(gtk_widget_get_native(row))));
    }
    /// A real click in the middle of a menu's row, with Shift held when shift, once the row
    /// stays where it is (a menu slides in).
    static bool ClickMenuRow(GtkWidget* row, bool shift)
    {
        return GtkTestWaitUntilStill(row) && GtkTestClickMiddle(row, GtkTestClickSteps(shift));
    }
    bool ClickChar(uint64_t id, int64_t x, int64_t line, bool shift)
    {
        const auto [wx, wy] = CharPoint(id, x, line);
        return ClickAt(WindowPoint(id, wx, wy), shift);
    }
    /// The pane's picture: B, G, R, A bytes in memory on little-endian machines.
    struct CPicture {
        int width = 0;
        int height = 0;
        std::vector<guchar> pixels;
        /// The colour (R, G, B) of a pixel; empty outside.
        std::vector<int> At(int px, int py) const
        {
            if (px < 0 || py < 0 || px >= width || py >= height)
                return {};
            const guchar* p = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 4];
            return {p[2], p[1], p[0]};
        }
    };
    static CPicture Picture(uint64_t id)
    {
        CPicture out;
        GBytes* png = OVSnapshotPNG(OVDocumentPanes(id).front());
        if (!png)
            return out;
        GdkTexture* texture = gdk_texture_new_from_bytes(png, nullptr);
        g_bytes_unref(png);
        if (!texture)
            return out;
        out.width = gdk_texture_get_width(texture);
        out.height = gdk_texture_get_height(texture);
        out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
        gdk_texture_download(texture, out.pixels.data(), size_t(out.width) * 4);
        g_object_unref(texture);
        return out;
    }
    /// The colour (R, G, B) of a widget pixel of the pane's picture.
    static std::vector<int> PixelAt(uint64_t id, double x, double y) { return Picture(id).At(int(x), int(y)); }

    OvApplication* m_app = nullptr;
    bool m_bMaskChanged = false;
    std::filesystem::path m_folder;
    std::string m_xid;
};

TEST_F(CsvWindowTest, CommaModeCellSelectionBoundaryDragAndHiddenColumns)
{
    SetTextMask(0);  // nothing detected: the file opens as plain text
    const uint64_t id = Open("table.csv", "a,b,c\n1,2,3\n4,5,6\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    EXPECT_EQ(doc.m_nCsvMode, 0) << "opens as plain text";
    EXPECT_FALSE(Enabled("toggleCellMode")) << "no cells outside separated values";

    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_EQ(State("setCsvMode"), 1) << "the CSV item carries the check mark";
    ASSERT_EQ(doc.m_anSepPos.size(), 3u);
    EXPECT_TRUE(OVCellMode(OVDocumentPanes(id).front())) << "AutoCsvCell is on";

    ASSERT_TRUE(Activate("toggleCellMode", 0)) << "CSV > Cell Selection Mode";
    EXPECT_FALSE(OVCellMode(OVDocumentPanes(id).front()));
    EXPECT_EQ(State("toggleCellMode"), 0);
    ASSERT_TRUE(Activate("toggleCellMode", 0));
    EXPECT_TRUE(OVCellMode(OVDocumentPanes(id).front()));
    EXPECT_EQ(State("toggleCellMode"), 1);

    // "2" is unit 2 of line 1, "6" unit 4 of line 2.
    ASSERT_TRUE(ClickChar(id, 2, 1, false));
    ASSERT_TRUE(ClickChar(id, 4, 2, true));
    CPointU topLeft, bottomRight;
    ASSERT_TRUE(SpinUntil([&] {
        return Pane(id)->view->GetCellSelection(topLeft, bottomRight) && bottomRight.y == 2 && bottomRight.x == 2;
    })) << "Shift+click extends the cells: " << topLeft.x << "," << topLeft.y << " to " << bottomRight.x << ","
         << bottomRight.y << ", caret " << Pane(id)->view->m_ViewData.m_ptLogicalCaret.x << ","
         << Pane(id)->view->m_ViewData.m_ptLogicalCaret.y;
    EXPECT_EQ(topLeft.x, 1);
    EXPECT_EQ(topLeft.y, 1);
    // Both corner cells are filled with the selection colour (near their top-right corners,
    // past their text), and each cell's text is drawn from its column's left edge: its
    // first character's cell holds dark pixels of the glyph.
    const std::vector<int> selection = {181, 214, 255};
    COVPane* p = Pane(id);
    const double cw = p->layout.ColumnWidth();
    for (const auto& [column, line] : {std::pair<int, int>{1, 1}, std::pair<int, int>{2, 2}}) {
        const double left = p->layout.WidgetX(double(doc.m_anSepPos[size_t(column) - 1]) * cw);
        const double right = p->layout.WidgetX(double(doc.m_anSepPos[size_t(column)]) * cw);
        const std::vector<int> pixel = PixelAt(id, right - 3, p->layout.RowY(line) + 3);
        ASSERT_EQ(pixel.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], selection[k], 3) << "cell " << column << "," << line << " channel " << k;
        const CPicture picture = Picture(id);
        int darkest = 255 * 3;
        for (double x = left; x < left + cw; x += 1)
            for (double y = p->layout.RowY(line) + 1; y < p->layout.RowY(line) + p->layout.RowHeight() - 1; y += 1) {
                const std::vector<int> at = picture.At(x, y);
                if (at.size() == 3)
                    darkest = std::min(darkest, at[0] + at[1] + at[2]);
            }
        EXPECT_LT(darkest, 3 * 128) << "the text of cell " << column << "," << line << " starts at its column";
    }

    // The boundary after column 0, pressed and dragged 40 pixels right.
    const int32_t before = doc.m_anSepPos[0];
    const double boundary = p->layout.WidgetX(double(before) * cw);
    const double y = p->layout.RowY(0) + p->layout.RowHeight() / 2.0;
    const auto [bx, by] = WindowPoint(id, boundary, y);
    ASSERT_TRUE(XDo({"mousemove", "--window", "WID", std::to_string(bx), std::to_string(by), "mousedown", "1",
                     "mousemove", "--window", "WID", std::to_string(bx + 5), std::to_string(by), "mousemove",
                     "--window", "WID", std::to_string(bx + 40), std::to_string(by), "mouseup", "1"}));
    const int32_t expected = int32_t(std::lround((double(before) * cw + 40) / cw));
    EXPECT_TRUE(SpinUntil([&] { return doc.m_anSepPos[0] >= expected - 1; })) << doc.m_anSepPos[0];
    EXPECT_NEAR(doc.m_anSepPos[0], expected, 1) << "widened by about 40 pixels of columns";
    EXPECT_GT(doc.m_anSepPos[0], before);

    // Column 1 alone: hidden, then its width back.
    ASSERT_TRUE(ClickChar(id, 2, 1, false));
    ASSERT_TRUE(SpinUntil([&] {
        return Pane(id)->view->GetCellSelection(topLeft, bottomRight) && bottomRight.y == 1 && topLeft.y == 1;
    }));
    const std::vector<int32_t> widths = doc.m_anSepPos;
    ASSERT_TRUE(Activate("csvMenuCommand", 2)) << "ID_HIDE_COLUMN";
    EXPECT_EQ(doc.m_anSepPos[1], doc.m_anSepPos[0]) << "column 1 has no width";
    ASSERT_TRUE(Activate("csvMenuCommand", 3)) << "ID_UNHIDE_COLUMN";
    EXPECT_EQ(doc.m_anSepPos, widths);

    ASSERT_TRUE(Activate("setCsvMode", 0)) << "CSV > Normal Mode";
    EXPECT_EQ(doc.m_nCsvMode, 0);
    EXPECT_EQ(State("setCsvMode"), 0);
    EXPECT_FALSE(OVCellMode(OVDocumentPanes(id).front()));
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "a,b,c\n1,2,3\n4,5,6\n");
}

// A column narrowed under the caret: the caret's cell draws all its text past its column's
// edge (the caret stands on its text), while the same cell on a row without the caret is
// cut at the edge.
// The status bar through a mode switch and back, from the CSV menu's items: in the mode the
// cell selection mode's first cell shows its count in the second field and every other field
// keeps its text; back in plain text every field has its text, its place and its width of
// before, and at each step the fields shown are the non-empty ones, left to right in bar order.
TEST_F(CsvWindowTest, TheStatusFieldsAfterASwitchAndBackAreWhatTheyWere)
{
    SetTextMask(0);  // nothing detected: the file opens as plain text
    const uint64_t id = Open("fields.csv", "name,b,c\nxy,2,3\nz,33,4\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    GtkWindow* window = OVDocumentWindow(id);
    // Runs the main loop until the window has painted a frame after everything queued.
    const auto painted = [&] {
        bool done = false;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
        const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                    *static_cast<bool*>(data) = true;
                                                }),
                                                &done);
        gtk_widget_queue_draw(GTK_WIDGET(window));
        const bool ok = SpinUntil([&] { return done; });
        g_signal_handler_disconnect(clock, handler);
        return ok;
    };
    // The fields shown are those with a text, each laid out right of the one before it in
    // the bar (the bar's order is the item settings' order).
    const auto inOrder = [](const std::vector<COVStatusFieldPlace>& places) {
        std::string trouble;
        int right = -1;
        std::vector<size_t> barOrder(places.size());
        for (size_t i = 0; i < places.size(); ++i)
            barOrder[i] = i;
        std::stable_sort(barOrder.begin(), barOrder.end(), [&](size_t a, size_t b) { return places[a].x < places[b].x; });
        for (size_t i : barOrder) {
            const COVStatusFieldPlace& f = places[i];
            if (f.shown != !f.text.empty())
                trouble += "field " + std::to_string(i) + " \"" + f.text + "\" shown " + std::to_string(f.shown) + "; ";
            if (!f.shown)
                continue;
            if (f.x < 0 || f.width <= 0 || f.x < right)
                trouble += "field " + std::to_string(i) + " at " + std::to_string(f.x) + " width " +
                           std::to_string(f.width) + " after " + std::to_string(right) + "; ";
            right = f.x + f.width;
        }
        return trouble;
    };
    const auto texts = [](const std::vector<COVStatusFieldPlace>& places) {
        std::string all;
        for (const COVStatusFieldPlace& f : places)
            all += "[" + f.text + "]";
        return all;
    };
    struct CCase {
        int64_t mode;       // the CSV menu's item: 1 CSV, 2 TSV
        int64_t line, x;    // the caret, at a cell's start
        int64_t selected;   // the units of the cell cell selection mode selects
    };
    const CCase cases[] = {
        {1, 0, 0, 4},  // "name"
        {1, 1, 3, 1},  // "2"
        {2, 2, 0, 6},  // the whole line is one cell of tab-separated values
        {1, 2, 2, 2},  // "33"
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " caret " + std::to_string(c.line) + ":" + std::to_string(c.x));
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVSetCaretLogical(pane, c.x, c.line, false);
        ASSERT_TRUE(painted());
        const std::vector<COVStatusFieldPlace> before = OVStatusFieldPlaces(id);
        ASSERT_EQ(before.size(), 8u);
        EXPECT_EQ(before[0].text, "Ln " + std::to_string(c.line + 1) + ", Col " + std::to_string(c.x + 1));
        EXPECT_EQ(before[1].text, "Characters: 0") << "nothing selected in plain text";
        EXPECT_EQ(inOrder(before), "");

        ASSERT_TRUE(Activate("setCsvMode", c.mode)) << "CSV > the mode";
        ASSERT_EQ(doc.m_nCsvMode, c.mode);
        EXPECT_EQ(State("setCsvMode"), c.mode);
        ASSERT_TRUE(painted());
        const std::vector<COVStatusFieldPlace> inMode = OVStatusFieldPlaces(id);
        ASSERT_EQ(inMode.size(), 8u);
        std::vector<COVStatusFieldPlace> expected = before;
        expected[1].text = "Characters: " + std::to_string(c.selected);
        // The cell's line is the one selected line of all lines.
        expected[2].text = "Lines: 1 of " + before[2].text.substr(before[2].text.rfind(' ') + 1);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(inMode[i].text, expected[i].text) << "field " << i << ": " << texts(inMode);
        EXPECT_EQ(inOrder(inMode), "");

        ASSERT_TRUE(Activate("setCsvMode", 0)) << "CSV > Normal Mode";
        ASSERT_EQ(doc.m_nCsvMode, 0);
        ASSERT_TRUE(painted());
        const std::vector<COVStatusFieldPlace> after = OVStatusFieldPlaces(id);
        EXPECT_EQ(texts(after), texts(before));
        EXPECT_TRUE(after == before) << "every field in its place and width of before";
        EXPECT_EQ(inOrder(after), "");
    }
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "name,b,c\nxy,2,3\nz,33,4\n") << "no switch touched the text";
}

TEST_F(CsvWindowTest, TheCaretsCellShowsItsTextPastANarrowedColumn)
{
    SetTextMask(0);
    const uint64_t id = Open("narrow.csv", "h,k\nlongtextlong,\nlongtextlong,\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    if (OVCellMode(OVDocumentPanes(id).front())) {
        ASSERT_TRUE(Activate("toggleCellMode", 0)) << "the caret moves in the text";
    }
    COVPane* p = Pane(id);
    const double cw = p->layout.ColumnWidth();
    // The caret near the end of the first cell of line 1.
    ASSERT_TRUE(ClickChar(id, 9, 1, false));
    const CPointU& caret = p->view->m_ViewData.m_ptLogicalCaret;
    ASSERT_TRUE(SpinUntil([&] { return caret.y == 1 && caret.x >= 9 && caret.x <= 10; }))
        << caret.x << "," << caret.y;
    const CPointU at = caret;
    // The boundary after column 0 dragged left to about four columns.
    const int32_t before = doc.m_anSepPos[0];
    ASSERT_GE(before, 12);
    const double boundary = p->layout.WidgetX(double(before) * cw);
    const double y = p->layout.RowY(0) + p->layout.RowHeight() / 2.0;
    const auto [bx, by] = WindowPoint(id, boundary, y);
    const int to = bx - int(std::lround(double(before - 4) * cw));
    ASSERT_TRUE(XDo({"mousemove", "--window", "WID", std::to_string(bx), std::to_string(by), "mousedown", "1",
                     "mousemove", "--window", "WID", std::to_string(bx - 5), std::to_string(by), "mousemove",
                     "--window", "WID", std::to_string(to), std::to_string(by), "mouseup", "1"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_anSepPos[0] <= 5; })) << doc.m_anSepPos[0];
    const int32_t edge = doc.m_anSepPos[0];
    ASSERT_TRUE(PosEqual(caret, at)) << "the drag leaves the caret";
    // Dark pixels of text between the column's edge and the caret, on each row.
    const double caretX = OVPaneDevX(*p->view, at, false, nullptr);
    ASSERT_GT(caretX, double(edge + 3) * cw);
    const auto inked = [&](int64_t line) {
        const CPicture picture = Picture(id);
        const int x0 = int(p->layout.WidgetX(double(edge) * cw)) + 3;
        const int x1 = int(p->layout.WidgetX(caretX)) - 2;
        const int y0 = int(p->layout.RowY(line)) + 2, y1 = int(p->layout.RowY(line) + p->layout.RowHeight()) - 2;
        int count = 0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                const std::vector<int> c = picture.At(px, py);
                count += c.size() == 3 && c[0] < 128 && c[1] < 128 && c[2] < 128;
            }
        return count;
    };
    EXPECT_GT(inked(1), 10) << "the caret's cell shows its text past the column's edge";
    EXPECT_EQ(inked(2), 0) << "the same cell without the caret is cut at the edge";
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "h,k\nlongtextlong,\nlongtextlong,\n");
}

// A file opens in the first mode its configuration's detection lets fit: the mode item is
// checked, the pane draws a line at each column's right edge, cell mode is on, and the
// document is unedited with its text as in the file. Files read on a worker (every file when
// "AsyncFileSize" is 0) take their mode before their pane is shown.
TEST_F(CsvWindowTest, AFileOpensInItsModeWithItsColumnsDrawn)
{
    struct CCase {
        const char* name;
        const char* file;
        std::string bytes;
        int mask;  // -1: the Text configuration as it comes (comma-separated only)
        bool worker;
        int64_t mode;
        size_t columns;
        int64_t lines;
    };
    const CCase cases[] = {
        {"comma-separated", "six.csv", "h1,h2,h3\n1,2,3\n4,5,6\n7,8,9\n", -1, false, 1, 3, 5},
        {"read on a worker", "worker.csv", "h1,h2,h3\n1,2,3\n4,5,6\n7,8,9\n", -1, true, 1, 3, 5},
        {"a quoted line break joins its record", "quoted.csv", "a,b\n\"x\ny\",2\n3,4\n5,6\n", -1, false, 1, 2, 5},
        {"tab-separated under Text stays text", "under-text.tsv", "a\tb\n1\t2\n3\t4\n", -1, false, 0, 0, 4},
        {"tab-separated with the tab bit", "tabs.tsv", "a\tb\tc\n1\t2\t3\n4\t5\t6\n", 3, false, 2, 3, 4},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mask >= 0)
            SetTextMask(uint8_t(c.mask));
        OVSetOptionInt("AsyncFileSize", c.worker ? 0 : 10);
        const uint64_t id = Open(c.file, c.bytes);
        OVSetOptionInt("AsyncFileSize", 10);
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        EXPECT_EQ(State("setCsvMode"), c.mode) << "the mode's item carries the check";
        EXPECT_EQ(int64_t(doc.m_nCsvMode), c.mode);
        EXPECT_EQ(doc.GetLogicalLines(), c.lines);
        EXPECT_EQ(OVCellMode(OVDocumentPanes(id).front()), c.mode != 0) << "AutoCsvCell";
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
        EXPECT_EQ(U16ToUtf8(doc.GetText()), c.bytes);
        COVPane* p = Pane(id);
        const std::vector<double> boundaries = OVColumnBoundaries(*p->view);
        EXPECT_EQ(boundaries.size(), c.columns);
        // The column line is drawn one pixel left of each boundary, down the rows (here in
        // the third row, clear of the active cell's outline).
        const std::vector<int> grey = {0xC0, 0xC0, 0xC0};
        const double y = p->layout.RowY(2) + p->layout.RowHeight() * 0.5;
        for (const double x : boundaries) {
            const std::vector<int> pixel = PixelAt(id, p->layout.WidgetX(x) - 1, y);
            ASSERT_EQ(pixel.size(), 3u);
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(pixel[k], grey[k], 8) << "boundary " << x << " channel " << k;
        }
        OVCloseDocument(id);
        if (c.mask >= 0)
            SetTextMask(1);
    }
}

// A switch no menu command runs (the URL channel's csv= option, MCP, a script) leaves the
// command states following it once the main loop is idle, nobody asking for them: the new
// mode's item checked, Cell Selection Mode checked under AutoCsvCell; and so back to Normal
// Mode. The states are read as the menus and toolbars show them, not computed for the test.
TEST_F(CsvWindowTest, ASwitchNoCommandRanLeavesTheItemsOfTheNewModeChecked)
{
    SetTextMask(0);  // nothing detected: the file opens as plain text
    const uint64_t id = Open("road.csv", "a,b,c\n1,2,3\n");
    ASSERT_NE(id, 0u);
    OVUpdateCommandStates();
    SpinIdle();
    ASSERT_EQ(ShownState("setCsvMode"), 0);
    ASSERT_EQ(ShownState("toggleCellMode"), 0);
    const struct {
        int64_t mode;
        int64_t cellMode;
    } steps[] = {{1, 1}, {2, 1}, {0, 0}};
    for (const bool askedBefore : {false, true}) {
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.mode) + (askedBefore ? ", states asked for just before" : ""));
            // Asked for just before (by anything at all), the states are taken while the
            // switch runs and the document refuses commands.
            if (askedBefore)
                OVInvalidateCommandStates();
            ASSERT_TRUE(OVSetDocumentCsvMode(id, step.mode));
            EXPECT_TRUE(SpinUntil([&] {
                SpinIdle();
                return ShownState("setCsvMode") == step.mode && ShownState("toggleCellMode") == step.cellMode &&
                       ShownEnabled("setCsvMode") && ShownEnabled("toggleCellMode") == (step.mode != 0);
            })) << "mode item " << ShownState("setCsvMode") << (ShownEnabled("setCsvMode") ? "" : " disabled")
                << ", cell mode item " << ShownState("toggleCellMode")
                << (ShownEnabled("toggleCellMode") ? "" : " disabled");
        }
    }
}

// A switch that fails (here a mode the table does not hold, as a command line's csv= option
// may ask for) answers false, changes nothing and says why in the status bar in words.
TEST_F(CsvWindowTest, AFailedModeSwitchSaysWhyInWords)
{
    const std::string bytes = "a,b\n1,2\n";
    const uint64_t id = Open("words.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    for (const int64_t mode : {int64_t(-1), int64_t(999), INT64_MAX}) {
        SCOPED_TRACE(mode);
        OVShowStatusMessage(id, "");
        EXPECT_FALSE(OVSetDocumentCsvMode(id, mode));
        EXPECT_EQ(doc.m_nCsvMode, 0);
        EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes);
        const std::string message = OVStatusMessage(id);
        EXPECT_EQ(message, OVErrorCodeText(ov::E_INVALIDARG));
        EXPECT_FALSE(message.empty());
        EXPECT_FALSE(HoldsBareCode(message)) << message;
    }
}

TEST_F(CsvWindowTest, AHeadingLineStaysAtTheTopWhileTheRestScrolls)
{
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "r" + std::to_string(i) + ",x\n";
    const uint64_t id = Open("long.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Activate("setCsvMode", 1));
    ASSERT_TRUE(Activate("setHeadingLines", 1)) << "ID_HEADING_1";
    EXPECT_EQ(State("setHeadingLines"), 1);
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVScrollToViewLine(pane, 2);
    const CPaneLayout& l = Pane(id)->layout;
    EXPECT_EQ(l.TopViewLine(), 2);
    // The column heading band (one row high) lies above the rows.
    EXPECT_EQ(l.TextTop(), CPaneLayout::Inset + l.RowHeight());
    EXPECT_EQ(l.RowY(0), l.TextTop()) << "line 0 keeps the top row";
    EXPECT_EQ(l.VisibleRows().first, 3) << "the rows under it scrolled";
    EXPECT_EQ(l.RowY(3), l.TextTop() + l.RowHeight());
    EXPECT_EQ(l.RowY(1), CPaneLayout::NoRow) << "scrolled away";
    EXPECT_EQ(l.ViewLineAtY(l.TextTop() + 1), 0);
}

// The column heading band: a click on a column's label selects the whole column (its cells
// drawn selected, the label too, Copy gives the column), Shift+click extends from it, a
// drag over the labels selects the columns it passes, a press on a boundary in the band
// drags the boundary.
TEST_F(CsvWindowTest, ClicksAndDragsOnTheColumnHeadingsSelectWholeColumns)
{
    SetTextMask(0);
    const uint64_t id = Open("heads.csv", "a,bb,c,d\n1,22,3,4\n5,66,7,8\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Activate("setCsvMode", 1));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_EQ(doc.m_anSepPos.size(), 4u);
    ASSERT_TRUE(OVCellMode(OVDocumentPanes(id).front()));
    COVPane* p = Pane(id);
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() == p->layout.RowHeight(); }))
        << "the band shows in comma mode";
    EXPECT_EQ(p->layout.TextTop(), CPaneLayout::Inset + p->layout.RowHeight());

    auto click = [&](int32_t column, bool shift) { return ClickAt(HeadingPoint(id, column), shift); };
    // A click on the label of column 1 selects it over every line.
    ASSERT_TRUE(click(1, false));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id) == std::pair<int32_t, int32_t>{1, 1}; }))
        << SelectedColumns(id).first << "," << SelectedColumns(id).second;
    CPointU topLeft, bottomRight;
    ASSERT_TRUE(p->view->GetCellSelection(topLeft, bottomRight));
    EXPECT_EQ(topLeft.x, 1);
    EXPECT_EQ(topLeft.y, 0);
    EXPECT_EQ(bottomRight.x, 1);
    EXPECT_EQ(bottomRight.y, 2);
    // Drawn: the cells of line 2 and the label in the selection colour (past their text).
    const std::vector<int> selection = {181, 214, 255};
    const double cw = p->layout.ColumnWidth();
    const double right1 = p->layout.WidgetX(double(doc.m_anSepPos[1]) * cw);
    const std::vector<int> cell = PixelAt(id, right1 - 3, p->layout.RowY(2) + 3);
    const std::vector<int> label = PixelAt(id, right1 - 3, CPaneLayout::Inset + 2);
    ASSERT_EQ(cell.size(), 3u);
    ASSERT_EQ(label.size(), 3u);
    // The label in the configuration's selected heading background (the selection colour
    // where it leaves it to the system), the other labels in its heading background.
    const uint32_t selectedBgr = OVPaneItemColour(doc, ovColorRulerSel, true, 0xFFD6B5);
    const uint32_t headingBgr = OVPaneItemColour(doc, ovColorRuler, true, 0xF0F0F0);
    auto rgb = [](uint32_t bgr) { return std::vector<int>{int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)}; };
    const std::vector<int> selectedLabel = rgb(selectedBgr), heading = rgb(headingBgr);
    ASSERT_NE(selectedLabel, heading) << "the configuration tells a selected label from the others";
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(cell[k], selection[k], 3) << "channel " << k;
        EXPECT_NEAR(label[k], selectedLabel[k], 3) << "label channel " << k;
    }
    const double right2 = p->layout.WidgetX(double(doc.m_anSepPos[2]) * cw);
    const std::vector<int> other = PixelAt(id, right2 - 3, CPaneLayout::Inset + 2);
    ASSERT_EQ(other.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(other[k], heading[k], 3) << "column 2 is not selected, channel " << k;
    // Copy (its key) gives the column's cells, one line each.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id))), "other");
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+c"}));
    std::string copied;
    ASSERT_TRUE(SpinUntil([&] {
        copied = GtkTestClipboardText(gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id))));
        return copied != "other";
    })) << copied;
    std::string expected;
    for (const char* c : {"bb", "22", "66"})
        expected += std::string(c) + (doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf ? "\n" : "\r\n");
    EXPECT_EQ(copied, expected);

    // Shift+click on column 3 extends from column 1.
    ASSERT_TRUE(click(3, true));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id) == std::pair<int32_t, int32_t>{1, 3}; }))
        << SelectedColumns(id).first << "," << SelectedColumns(id).second;
    ASSERT_TRUE(p->view->GetCellSelection(topLeft, bottomRight));
    EXPECT_EQ(topLeft.x, 1);
    EXPECT_EQ(bottomRight.x, 3);
    // A plain click starts afresh.
    ASSERT_TRUE(click(2, false));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id) == std::pair<int32_t, int32_t>{2, 2}; }));

    // A drag from the label of column 0 to that of column 2 selects columns 0 to 2.
    {
        const auto [fx, fy] = HeadingPoint(id, 0);
        const auto [tx, ty] = HeadingPoint(id, 2);
        ASSERT_TRUE(XDo({"mousemove", "--window", "WID", std::to_string(fx), std::to_string(fy), "mousedown", "1",
                         "mousemove", "--window", "WID", std::to_string((fx + tx) / 2), std::to_string(fy),
                         "mousemove", "--window", "WID", std::to_string(tx), std::to_string(ty), "mouseup", "1"}));
    }
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id) == std::pair<int32_t, int32_t>{0, 2}; }))
        << SelectedColumns(id).first << "," << SelectedColumns(id).second;
    ASSERT_TRUE(p->view->GetCellSelection(topLeft, bottomRight));
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(bottomRight.x, 2);
    EXPECT_EQ(U16ToUtf8(doc.GetText()), "a,bb,c,d\n1,22,3,4\n5,66,7,8\n") << "selecting changes nothing";

    // A press on the boundary after column 0 in the band drags it: the column widens.
    const int32_t before = doc.m_anSepPos[0];
    {
        const double bx = p->layout.WidgetX(double(before) * cw);
        const auto [px, py] = WindowPoint(id, bx, CPaneLayout::Inset + p->layout.HeaderHeight() / 2.0);
        ASSERT_TRUE(XDo({"mousemove", "--window", "WID", std::to_string(px), std::to_string(py), "mousedown", "1",
                         "mousemove", "--window", "WID", std::to_string(px + 20), std::to_string(py), "mousemove",
                         "--window", "WID", std::to_string(px + 40), std::to_string(py), "mouseup", "1"}));
    }
    ASSERT_TRUE(SpinUntil([&] { return doc.m_anSepPos[0] == before + int32_t(std::lround(40 / cw)); }))
        << before << " -> " << doc.m_anSepPos[0];

    // A click in the band's corner over the line numbers selects every cell.
    ASSERT_GT(p->layout.GutterWidth(), 4) << "the line numbers are shown";
    ASSERT_TRUE(ClickAt(WindowPoint(id, p->layout.GutterWidth() / 2, CPaneLayout::Inset + p->layout.HeaderHeight() / 2.0),
                        false));
    ASSERT_TRUE(SpinUntil([&] {
        return p->view->GetCellSelection(topLeft, bottomRight) && topLeft.x == 0 && topLeft.y == 0 &&
               bottomRight.x == 3 && bottomRight.y == 2;
    })) << topLeft.x << "," << topLeft.y << " to " << bottomRight.x << "," << bottomRight.y;

    // CSV > Column Header turns the band off: the rows move up to the inset.
    ASSERT_TRUE(Activate("toggleColumnHeader", 0));
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() == 0; }));
    EXPECT_EQ(p->layout.RowY(0), CPaneLayout::Inset);
    ASSERT_TRUE(Activate("toggleColumnHeader", 0));
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() > 0; }));
}

// The band takes a row from the pane: after the switch the core counts the rows that
// still fit, and Page Down moves the view by them.
TEST_F(CsvWindowTest, AfterTheSwitchTheCoreCountsTheRowsUnderTheBandAndPageDownMovesByThem)
{
    SetTextMask(0);
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += "r" + std::to_string(i) + ",x\n";
    const uint64_t id = Open("pages.csv", bytes);
    ASSERT_NE(id, 0u);
    COVPane* p = Pane(id);
    const int64_t plain = p->layout.FullRows();
    ASSERT_EQ(p->view->m_sizeWindow.cy, plain);
    ASSERT_TRUE(Activate("setCsvMode", 1));
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() > 0; }));
    const int64_t page = p->layout.FullRows();
    EXPECT_LT(page, plain) << "the band takes a row";
    EXPECT_EQ(p->view->m_sizeWindow.cy, page) << "the core's window height counts the band";
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVMoveCaretToTop(pane, false);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "key", "--window", "WID", "Page_Down"}));
    ASSERT_TRUE(SpinUntil([&] { return OVTopViewLine(pane) > 0; }));
    EXPECT_EQ(OVTopViewLine(pane), page);
    EXPECT_LE(OVTopViewLine(pane), OVCaretViewLine(pane)) << "the caret stays in view";
    EXPECT_LT(OVCaretViewLine(pane), OVTopViewLine(pane) + page);
    // Column Header off gives the row back to the core too.
    ASSERT_TRUE(Activate("toggleColumnHeader", 0));
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() == 0; }));
    EXPECT_EQ(p->view->m_sizeWindow.cy, p->layout.FullRows());
    ASSERT_TRUE(Activate("toggleColumnHeader", 0));
}

// A click on a label while a cell is being edited commits the edit first; Shift+click on a
// label extends from the columns selected last, also when a command selected them.
TEST_F(CsvWindowTest, ALabelClickEndsACellEditAndShiftExtendsFromTheColumnsSelectedLast)
{
    SetTextMask(0);
    const uint64_t id = Open("edit.csv", "a,b,c,d,e,f,g\n1,2,3,4,5,6,7\n8,9,0,1,2,3,4\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Activate("setCsvMode", 1));
    COVPane* p = Pane(id);
    ASSERT_TRUE(SpinUntil([&] { return p->layout.HeaderHeight() > 0; }));
    ASSERT_TRUE(OVCellMode(OVDocumentPanes(id).front()));
    // Return on a cell begins its edit.
    ASSERT_TRUE(ClickChar(id, 2, 1, false));
    ASSERT_TRUE(SpinUntil([&] { return p->view->m_ViewData.m_ptLogicalCaret.y == 1; }));
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "key", "--window", "WID", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return p->view->m_ViewData.m_bCellEdit; })) << "the cell is being edited";
    ASSERT_TRUE(ClickAt(HeadingPoint(id, 1), false));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id) == std::pair<int32_t, int32_t>{1, 1}; }))
        << SelectedColumns(id).first << "," << SelectedColumns(id).second;
    EXPECT_FALSE(p->view->m_ViewData.m_bCellEdit) << "the edit ended before the columns were selected";

    // CSV > Select Column on column 4, then Shift on the label of column 6: columns 4 to 6.
    ASSERT_TRUE(ClickChar(id, 8, 1, false));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id).first < 0; }));
    ASSERT_TRUE(Activate("selectColumn", 0));
    ASSERT_EQ(SelectedColumns(id), (std::pair<int32_t, int32_t>{4, 4}));
    ASSERT_TRUE(ClickAt(HeadingPoint(id, 6), true));
    ASSERT_TRUE(SpinUntil([&] { return SelectedColumns(id).second == 6; }));
    EXPECT_EQ(SelectedColumns(id), (std::pair<int32_t, int32_t>{4, 6})) << "not from the label clicked before";
    EXPECT_EQ(U16ToUtf8(OVDocumentOf(id)->CoreDocument()->GetText()), "a,b,c,d,e,f,g\n1,2,3,4,5,6,7\n8,9,0,1,2,3,4\n");
}

// The group commands: CSV > CSV chosen with Shift held puts every document of the window
// (its tab group) in comma mode, without Shift only the front one; Cell Selection Mode
// chosen with Shift turns each document's cell mode the other way.
TEST_F(CsvWindowTest, ModeAndCellModeItemsChosenWithShiftActOnEveryDocumentOfTheWindow)
{
    uint64_t first = 0, second = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTwoInOneWindow(first, second));
    GtkWindow* window = OVDocumentWindow(first);
    const uint64_t third = Open("three.csv", "e,f\n5,6\n");
    ASSERT_NE(third, 0u);
    GtkWindow* other = OVDocumentWindow(third);
    if (other == window) {
        other = OVNewGroup(0).empty() ? nullptr : OVDocumentWindow(third);
    }
    ASSERT_NE(other, window) << "the third document stands in a group of its own";
    // The window of the first two in front, its front document the first.
    gtk_window_present(window);
    m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    XDo({"windowfocus", "--sync", "WID"});
    ASSERT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }))
        << "the first window is active";
    CBasicDoc& one = *OVDocumentOf(first)->CoreDocument();
    CBasicDoc& two = *OVDocumentOf(second)->CoreDocument();
    CBasicDoc& three = *OVDocumentOf(third)->CoreDocument();
    const uint64_t front = OVCurrentDocumentIn(window);
    CBasicDoc& shown = front == first ? one : two;
    CBasicDoc& behind = front == first ? two : one;

    // Without Shift: the front document alone.
    ASSERT_TRUE(Activate("setCsvMode", 1));
    EXPECT_EQ(shown.m_nCsvMode, 1);
    EXPECT_EQ(behind.m_nCsvMode, 0);
    ASSERT_TRUE(Activate("setCsvMode", 0)) << "Normal Mode";
    ASSERT_EQ(shown.m_nCsvMode, 0);

    // Shift held as the keyboard reports it, and released before the next plain command.
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    auto shiftDown = [&] { return (gdk_device_get_modifier_state(gdk_seat_get_keyboard(seat)) & GDK_SHIFT_MASK) != 0; };
    auto withShift = [&](const char* action, int64_t tag) {
        EXPECT_TRUE(XDo({"keydown", "shift"}));
        const bool held = SpinUntil(shiftDown);
        const bool ran = held && Activate(action, tag);
        EXPECT_TRUE(XDo({"keyup", "shift"}));
        EXPECT_TRUE(SpinUntil([&] { return !shiftDown(); })) << "Shift released";
        return held && ran;
    };
    ASSERT_TRUE(withShift("setCsvMode", 1)) << "CSV > CSV with Shift";
    EXPECT_EQ(one.m_nCsvMode, 1);
    EXPECT_EQ(two.m_nCsvMode, 1) << "the document behind takes the mode too";
    EXPECT_EQ(three.m_nCsvMode, 0) << "another window's document keeps its own";
    EXPECT_EQ(U16ToUtf8(one.GetText()), "a,b\n1,2\n");
    EXPECT_EQ(U16ToUtf8(two.GetText()), "c,d\n3,4\n");
    ASSERT_EQ(one.m_anSepPos.size(), 2u);
    ASSERT_EQ(two.m_anSepPos.size(), 2u);

    // Cell mode: both on (AutoCsvCell); behind's turned off alone, then Shift turns each over.
    const bool on = one.m_bCsvCellMode != 0;
    ASSERT_EQ(two.m_bCsvCellMode != 0, on);
    ASSERT_TRUE(Activate("toggleCellMode", 0));
    EXPECT_EQ(shown.m_bCsvCellMode != 0, !on);
    EXPECT_EQ(behind.m_bCsvCellMode != 0, on) << "without Shift the front document alone";
    ASSERT_TRUE(withShift("toggleCellMode", 0)) << "Cell Selection Mode with Shift";
    EXPECT_EQ(shown.m_bCsvCellMode != 0, on);
    EXPECT_EQ(behind.m_bCsvCellMode != 0, !on) << "each document turns its own the other way";

    ASSERT_TRUE(withShift("setCsvMode", 0)) << "Normal Mode with Shift";
    EXPECT_EQ(one.m_nCsvMode, 0);
    EXPECT_EQ(two.m_nCsvMode, 0);

    // A read-only document behind keeps its mode and says so; the front one switches.
    const uint64_t behindId = front == first ? second : first;
    behind.m_bReadOnly |= 1;
    ASSERT_TRUE(withShift("setCsvMode", 1)) << "CSV > CSV with Shift, a read-only document behind";
    EXPECT_EQ(shown.m_nCsvMode, 1);
    EXPECT_EQ(behind.m_nCsvMode, 0) << "the read-only document keeps its mode";
    EXPECT_EQ(OVStatusMessage(behindId), OVLocalized("A read-only document keeps its mode."));
    behind.m_bReadOnly &= ~1;
}

// CSV > CSV chosen with Shift: the front document's switch is on its work queue before the
// keyboard is asked, and the answer holds for the whole command. With the front document's
// worker held, Shift is released (the keyboard reports it up) and the document behind still
// takes the mode; Stop on the front document's switch ends the group's there: both keep
// their mode.
TEST_F(CsvWindowTest, AShiftSwitchKeepsItsAnswerWhileTheFrontDocumentLaysOutAndItsStopEndsTheGroup)
{
    uint64_t first = 0, second = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTwoInOneWindow(first, second));
    GtkWindow* window = OVDocumentWindow(first);
    gtk_window_present(window);
    m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    XDo({"windowfocus", "--sync", "WID"});
    ASSERT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }));
    const uint64_t front = OVCurrentDocumentIn(window);
    CBasicDoc& shown = *OVDocumentOf(front)->CoreDocument();
    CBasicDoc& behind = *OVDocumentOf(front == first ? second : first)->CoreDocument();
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    auto shiftDown = [seat] {
        return (gdk_device_get_modifier_state(gdk_seat_get_keyboard(seat)) & GDK_SHIFT_MASK) != 0;
    };

    struct CCase {
        const char* name;
        int64_t mode;   // the item chosen
        bool stop;      // Stop on the front document's switch
        int64_t after;  // the mode of both documents afterwards
    };
    const CCase cases[] = {
        {"Shift released while the front document lays out", 1, false, 1},
        {"Stop on the front document's switch", 2, true, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ov::test::CHeldCsvSwitch hold;
        // Inside the command's own wait, once the front document's worker is held: Shift up
        // (and seen up), Stop when the case says so, then the worker goes on.
        struct CStep {
            ov::test::CHeldCsvSwitch* hold;
            std::function<bool()> shiftDown;
            std::function<bool(std::vector<std::string>)> xdo;
            uint64_t front;
            bool stop;
            int phase = 0;
            bool released = false;
        } step{&hold, shiftDown, [this](std::vector<std::string> args) { return XDo(std::move(args)); }, front,
               c.stop};
        ASSERT_TRUE(XDo({"keydown", "shift"}));
        ASSERT_TRUE(SpinUntil(shiftDown)) << "Shift held";
        const guint source = g_timeout_add(
            2,
            [](gpointer data) -> gboolean {
                auto& s = *static_cast<CStep*>(data);
                if (s.phase == 0 && s.hold->Entered()) {
                    s.xdo({"keyup", "shift"});
                    s.phase = 1;
                } else if (s.phase == 1 && !s.shiftDown()) {
                    s.released = true;
                    if (s.stop)
                        OVStopReading(s.front);
                    s.hold->Release();
                    s.phase = 2;
                }
                return G_SOURCE_CONTINUE;
            },
            &step);
        const bool activated = Activate("setCsvMode", c.mode);
        g_source_remove(source);
        if (shiftDown())
            XDo({"keyup", "shift"});  // never leave Shift down for later cases
        ASSERT_TRUE(activated);
        EXPECT_TRUE(step.released) << "Shift went up while the front document's worker was held";
        EXPECT_EQ(shown.m_nCsvMode, c.after) << "the front document";
        EXPECT_EQ(behind.m_nCsvMode, c.after) << "the document behind";
        EXPECT_EQ(U16ToUtf8(shown.GetText()) + U16ToUtf8(behind.GetText()),
                  front == first ? "a,b\n1,2\nc,d\n3,4\n" : "c,d\n3,4\na,b\n1,2\n");
    }
}

// The group commands by real input through the menu bar: CSV > Cell Selection Mode clicked
// with Shift held turns each document of the window the other way; keys in the open menu
// never make a group command: Shift+Enter chooses nothing, Enter the front document alone.
TEST_F(CsvWindowTest, AShiftClickOnAMenuItemActsOnTheGroupAndKeysInTheMenuOnTheFrontDocument)
{
    uint64_t first = 0, second = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTwoInOneWindow(first, second));
    GtkWindow* window = OVDocumentWindow(first);
    ASSERT_TRUE(OVSetDocumentCsvMode(first, 1));
    ASSERT_TRUE(OVSetDocumentCsvMode(second, 1));
    gtk_window_present(window);
    m_xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    XDo({"windowfocus", "--sync", "WID"});
    ASSERT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }));
    const uint64_t front = OVCurrentDocumentIn(window);
    CBasicDoc& shown = *OVDocumentOf(front)->CoreDocument();
    CBasicDoc& behind = *OVDocumentOf(front == first ? second : first)->CoreDocument();
    ASSERT_EQ(shown.m_nCsvMode, 1);
    ASSERT_EQ(behind.m_nCsvMode, 1);

    // The item's row in its menu, opened by a real click on the menu's title.
    std::vector<std::string> path;
    ASSERT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "toggleCellMode", path));
    ASSERT_EQ(path.size(), 2u) << "Cell Selection Mode stands in the CSV menu itself";
    GtkWidget* bar = GtkTestMenuBar(window);
    ASSERT_TRUE(bar);
    const auto openRow = [&] { return OpenMenuRow(bar, path); };
    const auto menuClosed = [&] { return GtkTestOpenPopover(bar) == nullptr; };
    const bool on = shown.m_bCsvCellMode != 0;
    ASSERT_EQ(behind.m_bCsvCellMode != 0, on);

    // Shift+click on the item: both documents.
    GtkWidget* row = openRow();
    ASSERT_TRUE(row) << path[0] << " > " << path[1];
    const std::string menu = MenuWindowOf(row);
    ASSERT_TRUE(ClickMenuRow(row, true));
    ASSERT_TRUE(SpinUntil([&] { return (shown.m_bCsvCellMode != 0) != on; })) << "the front document turned";
    EXPECT_TRUE(SpinUntil([&] { return (behind.m_bCsvCellMode != 0) != on; }))
        << "a Shift+click acts on every document of the window";
    ASSERT_TRUE(SpinUntil(menuClosed));

    // Keys in the open menu: Shift+Enter chooses nothing (the toolkit's menus take Enter
    // without modifiers only), so it is never a group command; Enter then chooses the item
    // for the front document alone. The pointer over the row makes it the menu's current item.
    row = openRow();
    ASSERT_TRUE(row);
    ASSERT_TRUE(GtkTestWaitUntilStill(row));
    int x = 0, y = 0;
    ASSERT_TRUE(GtkTestWindowPoint(row, gtk_widget_get_width(row) / 2.0, gtk_widget_get_height(row) / 2.0, x, y));
    ASSERT_TRUE(GtkTestXDo(menu, {"mousemove", "--window", "WID", std::to_string(x + 1), std::to_string(y)}));
    GtkWidget* item = row;
    while (item && !gtk_widget_get_focusable(item))
        item = gtk_widget_get_parent(item);
    ASSERT_TRUE(item) << "the row's item takes the focus";
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(item); })) << "the pointer made the row current";
    // Had Shift+Enter chosen the item, the menu would be gone and Enter would type a line
    // break: the keys arrive in order, so once Enter acted, Shift+Enter was handled.
    const bool keyed = GtkTestXDo(menu, {"key", "--clearmodifiers", "shift+Return", "Return"});
    const bool turned = keyed && SpinUntil([&] { return (shown.m_bCsvCellMode != 0) == on; });
    if (!SpinUntil(menuClosed))
        GtkTestXDo(menu, {"key", "Escape"});  // never leave the menu open for later cases
    ASSERT_TRUE(keyed);
    EXPECT_TRUE(turned) << "Enter chose the item for the front document";
    EXPECT_TRUE(SpinUntil(menuClosed));
    EXPECT_EQ(behind.m_bCsvCellMode != 0, !on) << "neither key acted on the document behind";
    EXPECT_EQ(U16ToUtf8(shown.GetText()) + U16ToUtf8(behind.GetText()),
              front == first ? "a,b\n1,2\nc,d\n3,4\n" : "c,d\n3,4\na,b\n1,2\n")
        << "no key reached the text";
}

// What a menu item's action is told, by real input through the menu bar: a Shift+click
// chooses it for the tab group, a plain click for the front document only; an activation
// from a timer with no Shift held is for the front document.
TEST_F(CsvWindowTest, AShiftClickChoosesAMenuItemForTheGroupAndAPlainClickOrATimerDoNot)
{
    const uint64_t id = Open("one.csv", "a,b\n1,2\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    GtkWindow* window = OVDocumentWindow(id);
    XDo({"windowfocus", "--sync", "WID"});
    ASSERT_TRUE(SpinUntil([&] { return gtk_application_get_active_window(GTK_APPLICATION(m_app)) == window; }));
    std::vector<bool> seen;
    // The recording performer keeps the action's own validation (enabled in CSV mode).
    OVSetCommandPerformer("toggleCellMode:", {[&](int64_t, const COVCommandObject&) {
                                                  seen.push_back(OVCommandIsForGroup());
                                              },
                                              {}});
    std::vector<std::string> path;
    ASSERT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "toggleCellMode", path));
    ASSERT_EQ(path.size(), 2u);
    GtkWidget* bar = GtkTestMenuBar(window);
    ASSERT_TRUE(bar);
    const auto menuClosed = [&] { return GtkTestOpenPopover(bar) == nullptr; };

    for (const bool shift : {true, false}) {
        SCOPED_TRACE(shift ? "Shift+click" : "click");
        const size_t before = seen.size();
        GtkWidget* row = OpenMenuRow(bar, path);
        ASSERT_TRUE(row) << path[0] << " > " << path[1];
        const bool clicked = ClickMenuRow(row, shift);
        const bool ran = clicked && SpinUntil([&] { return seen.size() > before; });
        if (!SpinUntil(menuClosed))
            GtkTestXDo(MenuWindowOf(row), {"key", "Escape"});  // never leave the menu open
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(ran) << "the click chose the item";
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), shift);
        ASSERT_TRUE(SpinUntil(menuClosed));
    }

    const size_t before = seen.size();
    g_timeout_add(0, +[](gpointer app) {
        const GVariantType* type = g_action_group_get_action_parameter_type(G_ACTION_GROUP(app), "toggleCellMode");
        g_action_group_activate_action(G_ACTION_GROUP(app), "toggleCellMode", type ? g_variant_new_int64(0) : nullptr);
        return G_SOURCE_REMOVE;
    }, m_app);
    ASSERT_TRUE(SpinUntil([&] { return seen.size() > before; }));
    EXPECT_FALSE(seen.back()) << "the keyboard holds no Shift";
}

// Sideways scrolling with a heading column, by the wheel's sideways clicks: the heading
// column and its label stay at the left, the other cells and their labels move left by the
// scroll, and what scrolls under the heading column is not drawn there.
TEST_F(CsvWindowTest, SidewaysScrollingKeepsTheHeadingColumnsWhileTheCellsMove)
{
    SetTextMask(0);
    std::string bytes;
    for (int line = 0; line < 6; ++line) {
        bytes += line == 0 ? "key_name" : "k" + std::to_string(line);
        for (int column = 1; column < 30; ++column)
            bytes += ",v" + std::to_string(column) + "_" + std::to_string(line) + "xxxxx";
        bytes += "\n";
    }
    const uint64_t id = Open("wide.csv", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Activate("setCsvMode", 1));
    ASSERT_TRUE(Activate("setHeadingColumns", 1));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    COVPane* p = Pane(id);
    ASSERT_TRUE(SpinUntil([&] { return p->layout.FrozenWidth() > 0; })) << "column 0 is a heading column";
    const double cw = p->layout.ColumnWidth();
    const double frozen = p->layout.FrozenWidth();
    EXPECT_EQ(frozen, double(doc.m_anSepPos[0]) * cw);
    ASSERT_EQ(p->layout.ScrollX(), 0);

    // The darkest pixel (sum of R, G and B) in a widget rectangle of the pane's picture.
    auto darkest = [&](const CPicture& picture, double x0, double x1, double y0, double y1) {
        int dark = 255 * 3;
        for (double x = std::floor(x0); x < x1; x += 1)
            for (double y = std::floor(y0); y < y1; y += 1) {
                const std::vector<int> at = picture.At(int(x), int(y));
                if (at.size() == 3)
                    dark = std::min(dark, at[0] + at[1] + at[2]);
            }
        return dark;
    };
    const double rowY = p->layout.RowY(2), rowH = p->layout.RowHeight();
    // The wheel's sideways clicks (buttons 6 and 7) over the text.
    const auto [px, py] = WindowPoint(id, p->layout.TextLeft() + frozen + 40, rowY + rowH / 2);
    ASSERT_TRUE(GtkTestXDoHandled(m_xid, {"mousemove", "--window", "WID", std::to_string(px), std::to_string(py), "click",
                                          "--repeat", "4", "--delay", "30", "7"}));
    // Four clicks, three columns each (the picture is drawn from the pane's state).
    ASSERT_TRUE(SpinUntil([&] { return p->layout.ScrollX() >= 12 * cw; })) << p->layout.ScrollX();
    const double scroll = p->layout.ScrollX();
    const CPicture picture = Picture(id);
    const double left = p->layout.TextLeft();
    // The heading column's text and label stand where they stood: "k2" from the text's left.
    EXPECT_LT(darkest(picture, left, left + cw, rowY + 1, rowY + rowH - 1), 3 * 128) << "k2 stays";
    // The label's text is darker than the band's background.
    const uint32_t bandBgr = OVPaneItemColour(doc, ovColorRuler, true, 0xF0F0F0);
    const int band = int(bandBgr & 0xFF) + int(bandBgr >> 8 & 0xFF) + int(bandBgr >> 16 & 0xFF);
    EXPECT_LT(darkest(picture, left, left + frozen, CPaneLayout::Inset, p->layout.TextTop() - 1), band - 3 * 60)
        << "the heading column's label stays";
    // Right of "k2" up to the heading column's edge nothing is drawn, though cells scrolled there.
    EXPECT_GT(darkest(picture, left + 3 * cw, left + frozen - 2, rowY + 1, rowY + rowH - 1), 3 * 200)
        << "nothing scrolled under the heading column shows";
    // The first cell of a scrolled column that is still in view moved left by the scroll.
    int32_t column = 1;
    while (column < 29 && double(doc.m_anSepPos[size_t(column) - 1]) * cw < scroll + frozen + cw)
        ++column;
    const double start = double(doc.m_anSepPos[size_t(column) - 1]) * cw;
    const double shown = p->layout.WidgetX(start);
    EXPECT_EQ(shown, left + start - scroll);
    EXPECT_LT(darkest(picture, shown, shown + cw, rowY + 1, rowY + rowH - 1), 3 * 128)
        << "the text of column " << column << " starts at its scrolled place";
    // The line at that column's left edge moved with it: drawn at its scrolled place.
    const std::vector<int> edge = picture.At(int(shown) - 1, int(rowY + rowH / 2));
    ASSERT_EQ(edge.size(), 3u);
    EXPECT_LT(edge[0] + edge[1] + edge[2], 3 * 230) << "the column's edge line";
}

// The switch's layout runs on the document's work queue while the main loop goes on. Held at
// a barrier in the worker: through the menu item, the switch cannot end until a timeout
// source of the main loop has ticked; held again, real typed keys reach the frozen pane and
// change nothing while it is frozen (the pane keeps all five for its thaw), the reading row
// shows with its Stop, and a real click on Stop leaves the document in its old mode with its
// old layout. Once thawed, the kept keys are typed ("xyz" over the selected first cell,
// Return, BackSpace), then a later key comes after them.
TEST_F(CsvWindowTest, ALongSwitchKeepsTypingForTheThawAndStopKeepsTheOldMode)
{
    SetTextMask(0);
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("long.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    struct CHookReset {
        ~CHookReset() { OVSetCsvModeSwitchWorkHookForTest({}); }
    } reset;

    // The menu item's road: the worker waits for five ticks of a main-loop timeout source.
    struct CTicks {
        std::atomic<int> count {0};
        ov::test::CLatch five;
    };
    auto ticks = std::make_shared<CTicks>();
    const guint source = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<CTicks*>(data);
            if (++t->count == 5)
                t->five.Open();
            return G_SOURCE_CONTINUE;
        },
        ticks.get());
    auto sawTicks = std::make_shared<std::atomic<bool>>(false);
    auto onMain = std::make_shared<std::atomic<bool>>(true);
    OVSetCsvModeSwitchWorkHookForTest([ticks, sawTicks, onMain] {
        onMain->store(OVIsMainThread());
        sawTicks->store(ticks->five.Wait());
    });
    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    g_source_remove(source);
    EXPECT_FALSE(onMain->load()) << "the layout runs off the main thread";
    EXPECT_TRUE(sawTicks->load()) << "the main loop ran while the worker laid the columns out";
    EXPECT_GE(ticks->count.load(), 5);
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_EQ(State("setCsvMode"), 1);
    ASSERT_EQ(doc.m_anSepPos.size(), 3u);
    EXPECT_FALSE(record->Reading());
    EXPECT_FALSE(OVPaneFrozen(OVDocumentPanes(id).front())) << "the pane thawed";
    if (OVCellMode(OVDocumentPanes(id).front())) {
        ASSERT_TRUE(Activate("toggleCellMode", 0)) << "typing goes into the text";
    }
    const std::vector<int32_t> layout = doc.m_anSepPos;

    // Held until the test lets it go: a switch to TSV, started as the menu item starts it.
    ov::test::CHeldCsvSwitch hold;
    struct CEnd {
        bool done = false, ok = true, stopped = false;
    };
    auto end = std::make_shared<CEnd>();
    OvEditorView* pane = OVDocumentPanes(id).front();
    ASSERT_TRUE(OVStartDocumentCsvMode(id, 2, [end](bool ok, bool stopped) {
        end->done = true;
        end->ok = ok;
        end->stopped = stopped;
    }));
    ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
    EXPECT_TRUE(record->Reading()) << "the document is busy, as while it reads";
    EXPECT_TRUE(OVPaneFrozen(pane));
    EXPECT_TRUE(OVDocumentPanes(id).empty()) << "a busy document offers its frozen pane to no road";
    EXPECT_EQ(OVDocumentActivePane(id), nullptr);
    EXPECT_FALSE(Enabled("setCsvMode")) << "the mode items wait for the switch";
    // Real keys, counted as the window takes them, reach the pane and change nothing.
    GtkWindow* window = OVDocumentWindow(id);
    // The first cell's "a" is still selected from the cell mode: typing replaces it.
    ASSERT_TRUE(OVCoreViewOf(pane)->HasSelection());
    const std::string typed = "xyz" + bytes.substr(1);
    auto keys = std::make_shared<int>(0);
    GtkEventController* counter = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
    g_signal_connect(counter, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer data) -> gboolean {
                         ++*static_cast<int*>(data);
                         return FALSE;
                     }),
                     keys.get());
    gtk_widget_add_controller(GTK_WIDGET(window), counter);
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", "xyz"}));
    ASSERT_TRUE(XDo({"key", "--window", "WID", "Return", "BackSpace"}));
    EXPECT_TRUE(SpinUntil([&] { return *keys >= 5; })) << *keys << " keys reached the window";
    EXPECT_FALSE(end->done) << "the worker is still held";
    EXPECT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 5; })) << OVHeldKeyCount() << " keys kept for the thaw";
    EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes) << "the frozen pane typed nothing";
    // The reading row shows once the switch runs long; a real click on its Stop.
    ASSERT_TRUE(SpinUntil([&] { return OVReadingRowShown(id); }));
    GtkWidget* stop = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (stop = GtkTestLabelShowing(GTK_WIDGET(window), "Stop")) != nullptr; }));
    ASSERT_TRUE(GtkTestWaitUntilStill(stop) && GtkTestClickMiddle(stop)) << "the row laid out where it stays";
    ASSERT_TRUE(SpinUntil([&] { return record->WorkStopped(); })) << "the click reached the Stop";
    hold.Release();
    ASSERT_TRUE(SpinUntil([&] { return end->done; }));
    gtk_widget_remove_controller(GTK_WIDGET(window), counter);
    EXPECT_FALSE(end->ok);
    EXPECT_TRUE(end->stopped);
    EXPECT_EQ(doc.m_nCsvMode, 1) << "the old mode";
    EXPECT_EQ(doc.m_anSepPos, layout) << "the old layout";
    // The kept keys are typed once the pane has thawed, as typing does: "xyz" over the
    // selected "a", and Return's line break goes with the BackSpace after it.
    EXPECT_TRUE(SpinUntil([&] { return OVHeldKeyCount() == 0 && U16ToUtf8(doc.GetText()) == typed; }))
        << OVHeldKeyCount() << " held, text " << U16ToUtf8(doc.GetText());
    EXPECT_TRUE(record->IsEdited());
    EXPECT_FALSE(record->Reading());
    EXPECT_FALSE(OVReadingRowShown(id));
    EXPECT_FALSE(OVPaneFrozen(pane));
    EXPECT_EQ(State("setCsvMode"), 1);

    // The pane takes typing again.
    hold.Unhook();
    *keys = 0;
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", "q"}));
    EXPECT_TRUE(SpinUntil([&] { return U16ToUtf8(doc.GetText()) == "xyzq" + bytes.substr(1); }))
        << U16ToUtf8(doc.GetText());
    EXPECT_TRUE(record->IsEdited());
}

}  // namespace

// The tab closed while a switch is held in its worker: the main thread leaves the document
// alone (the panes' core views, which note the caret as they go, wait for the work's end),
// and the layout already running is told to stop (its steps read the progress's cancel).
TEST_F(CsvWindowTest, ClosingTheTabDuringAHeldSwitchLeavesTheDocumentToTheWorkerAndStopsIt)
{
    struct CCase {
        const char* name;
        bool typeFirst;    // typing whose caret the pane has not noted yet
        bool afterReview;  // the page destroyed at once, as after the close's review
    };
    const CCase cases[] = {
        {"typed, then the page destroyed", true, false},
        {"the tab's close with its review", false, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetTextMask(0);
        const uint64_t id = Open("close.csv", "a,b,c\n1,2,3\n4,5,6\n");
        ASSERT_NE(id, 0u);
        const std::shared_ptr<CDocumentRecord> owner = OVDocumentOf(id)->CoreOwner();
        CBasicDoc& doc = owner->Doc();
        if (c.typeFirst) {
            ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", "q"}));
            ASSERT_TRUE(SpinUntil([&] { return U16ToUtf8(doc.GetText()).find('q') != std::string::npos; }));
        }
        struct CSeen {
            const void* noteBefore = nullptr;
            const void* noteAfter = nullptr;
            CHistoryMark noteEndBefore, noteEndAfter;
            bool cancelSeen = false;
        };
        auto seen = std::make_shared<CSeen>();
        ov::test::CHeldCsvSwitch hold(
            [seen, owner] {
                seen->noteBefore = owner->Doc().m_pNoteView;
                seen->noteEndBefore = owner->Doc().m_CaretNote.m_undoEnd;
            },
            [seen, owner] {
                seen->noteAfter = owner->Doc().m_pNoteView;
                seen->noteEndAfter = owner->Doc().m_CaretNote.m_undoEnd;
                seen->cancelSeen = owner->m_progress.m_bCancel.load();
            });
        struct CEnd {
            bool done = false, ok = true;
        };
        auto end = std::make_shared<CEnd>();
        ASSERT_TRUE(OVStartDocumentCsvMode(id, 2, [end](bool ok, bool) {
            end->done = true;
            end->ok = ok;
        }));
        ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
        auto closed = std::make_shared<bool>(false);
        if (c.afterReview)
            OVCloseDocuments({id}, [closed](bool) { *closed = true; });
        else
            OVCloseDocument(id);
        ASSERT_TRUE(!c.afterReview || SpinUntil([&] { return *closed; }));
        EXPECT_EQ(OVDocumentOf(id), nullptr) << "the tab closed at once";
        EXPECT_FALSE(end->done) << "the worker is still held";
        hold.Release();
        ASSERT_TRUE(SpinUntil([&] { return end->done; }));
        EXPECT_FALSE(end->ok);
        EXPECT_EQ(seen->noteAfter, seen->noteBefore) << "the main thread changed the caret note's view meanwhile";
        EXPECT_TRUE(seen->noteEndAfter == seen->noteEndBefore) << "the main thread noted the caret (read the history)";
        EXPECT_TRUE(seen->cancelSeen) << "a layout already running is told to stop";
    }
}

// The keys' pane of a document busy with a held switch: the commands find no responder pane
// (their states read nothing of the document the worker changes, and Join Lines, enabled
// before, is disabled), and the pane answers them again once the switch ended.
TEST_F(CsvWindowTest, TheFocusedPaneOfABusyDocumentIsNoCommandsResponderWhileItsSwitchRuns)
{
    SetTextMask(0);
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("responder.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_window_present(OVDocumentWindow(id));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(SpinUntil([&] { return OVResponderPane() == pane; })) << "the keys' pane answers the commands";
    ASSERT_TRUE(Enabled("joinLines"));
    ov::test::CHeldCsvSwitch hold;
    auto done = std::make_shared<bool>(false);
    ASSERT_TRUE(OVStartDocumentCsvMode(id, 1, [done](bool, bool) { *done = true; }));
    hold.Unhook();
    ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
    ASSERT_TRUE(OVPaneFrozen(pane));
    EXPECT_EQ(OVResponderPane(), nullptr) << "a frozen pane answers no command";
    EXPECT_FALSE(Enabled("joinLines")) << "Join Lines read the busy document";
    hold.Release();
    ASSERT_TRUE(SpinUntil([&] { return *done; }));
    EXPECT_EQ(doc.m_nCsvMode, 1);
    EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes);
    EXPECT_TRUE(SpinUntil([&] { return OVResponderPane() == pane; })) << "the thawed pane answers again";
}

// The find bar's automatic highlight (its text changed under "OVAutoFindHighlight") while a
// switch is held in its worker: the busy document offers no pane, so nothing of it changes.
TEST_F(CsvWindowTest, TheAutomaticFindHighlightLeavesADocumentBusyWithASwitchAlone)
{
    SetTextMask(0);
    const uint64_t id = Open("hilite.csv", "a,b,c\n1,2,3\n4,5,6\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    struct CSeen {
        int before = -1, after = -1;
    };
    auto seen = std::make_shared<CSeen>();
    ov::test::CHeldCsvSwitch hold([seen, &doc] { seen->before = doc.m_bFindHiliteOn; },
                                  [seen, &doc] { seen->after = doc.m_bFindHiliteOn; });
    auto done = std::make_shared<bool>(false);
    ASSERT_TRUE(OVStartDocumentCsvMode(id, 1, [done](bool, bool) { *done = true; }));
    ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
    EXPECT_EQ(OVFindTargetPane(id), nullptr) << "no pane of a busy document is a find target";
    OVAutoFindHighlight(id, u"b", 0);
    hold.Release();
    ASSERT_TRUE(SpinUntil([&] { return *done; }));
    hold.Unhook();
    EXPECT_EQ(seen->after, seen->before) << "the main thread set the find highlight while the worker owned the document";
    // Once the switch ended the same road highlights.
    OVAutoFindHighlight(id, u"b", 0);
    EXPECT_TRUE(doc.m_bFindHiliteOn);
}

// Typing not yet recorded when a switch begins is closed first: its record comes before the
// switch's own (leaving the mode joins the quoted line break), so Ctrl+Z takes back the
// switch's change, then the typing, each with its caret.
TEST_F(CsvWindowTest, TypingBeforeASwitchIsItsOwnStepBeforeTheSwitchsRecord)
{
    SetTextMask(0);
    const std::string bytes = "a,\"x\ny\",c\n1,2,3\n";
    const uint64_t id = Open("typed.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
    if (OVCellMode(OVDocumentPanes(id).front())) {
        ASSERT_TRUE(Activate("toggleCellMode", 0)) << "typing goes into the text";
    }
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(XDo({"windowfocus", "--sync", "WID", "type", "--window", "WID", "--delay", "60", "q"}));
    ASSERT_TRUE(SpinUntil([&] { return U16ToUtf8(doc.GetText()).find('q') != std::string::npos; }));
    const std::string typed = U16ToUtf8(doc.GetText());
    ASSERT_TRUE(Activate("setCsvMode", 0)) << "CSV > Normal Mode";
    const std::string switched = U16ToUtf8(doc.GetText());
    ASSERT_EQ(doc.m_nCsvMode, 0);
    const int64_t linesTyped = 3;
    ASSERT_EQ(doc.GetLogicalLines(), linesTyped + 1) << "leaving the mode split the record at its quoted break";
    ASSERT_EQ(switched, typed) << "the same text";
    const auto undo = [&] { return XDo({"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}); };
    ASSERT_TRUE(undo());
    EXPECT_TRUE(SpinUntil([&] { return doc.GetLogicalLines() == linesTyped; })) << "the first Undo joins the record";
    EXPECT_EQ(U16ToUtf8(doc.GetText()), typed) << "and keeps the typing";
    ASSERT_TRUE(undo());
    EXPECT_TRUE(SpinUntil([&] { return U16ToUtf8(doc.GetText()) == bytes; })) << U16ToUtf8(doc.GetText());
    EXPECT_EQ(d.m_ptLogicalCaret.y, 0) << "the typing's Undo puts the caret back on its line";
}

// A switch chosen in the CSV menu with real clicks ends in one go: the status fields are filled
// once and each pane is laid out once, whatever the switch's end tells them in turn (the new
// mode, cell mode turned on or off, records joined or split, the command's own tail), and
// they show the state after it; a switch that ends before its reading row shows gives its bar
// nothing, and its progress posts the main loop no begin or end (the row waits for the test,
// whatever the machine's speed). Cell Selection Mode from the menu afterwards leaves the
// fields of the state then (the cell's text selected), and Normal Mode keeps them. A case
// whose quoted line break joins two lines into one record moves a caret on the last line to
// the new last line.
TEST_F(CsvWindowTest, AMenuSwitchFillsTheStatusAndLaysThePaneOutOnceShowingTheStateAfterIt)
{
    SetTextMask(0);
    SettleAppearance();
    const CRowWaitsForTheTest rowWaits;
    ASSERT_TRUE(OVOptionBool("AutoCsvCell")) << "a switch into a mode turns cell mode on";
    struct CCase {
        const char* name;
        const char* bytes;
        int64_t x, line;          // the caret before the switch
        const char* field0;       // the caret's field in comma mode
        const char* selected;     // the selection's field in comma mode
    };
    const CCase cases[] = {
        {"cells.csv", "name,b,c\nxy,2,3\nz,33,4\n", 3, 1, "Ln 2, Col 4", "Characters: 1"},
        {"first.csv", "name,b,c\nxy,2,3\nz,33,4\n", 0, 0, "Ln 1, Col 1", "Characters: 4"},
        // The caret's line went: it takes the last line's first cell.
        {"joined.csv", "a,\"x\ny\",c\n1,2,3\nq,r,s", 2, 3, "Ln 3, Col 1", "Characters: 1"},
    };
    // The fields shown are those a fill gives now: the last state won.
    const auto filledNow = [](uint64_t id) {
        const std::vector<std::string> shown = OVStatusFields(id);
        OVUpdateStatus(id);
        return shown == OVStatusFields(id);
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(c.name, c.bytes);
        ASSERT_NE(id, 0u);
        const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
        CBasicDoc& doc = *record->CoreDocument();
        const int64_t lines = doc.GetLogicalLines();
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVSetCaretLogical(pane, c.x, c.line, false);
        SpinIdle();
        const std::vector<std::string> before = OVStatusFields(id);
        ASSERT_EQ(before.size(), 8u);
        EXPECT_EQ(before[0], "Ln " + std::to_string(c.line + 1) + ", Col " + std::to_string(c.x + 1));
        const uint64_t fills = OVStatusFills(id), laidOut = OVPaneEditsFollowed(pane);
        const uint64_t rowSets = OVReadingRowProgressSets(id), reports = OVProgressReportsPosted(id);

        ASSERT_TRUE(ChooseFromMenu(id, "setCsvMode", 1)) << "CSV > CSV";
        ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 1 && !record->Reading(); }));
        SpinIdle();
        EXPECT_EQ(OVStatusFills(id) - fills, 1u) << "the status fields were filled once";
        EXPECT_EQ(OVPaneEditsFollowed(pane) - laidOut, 1u) << "the pane was laid out once";
        EXPECT_EQ(OVReadingRowProgressSets(id), rowSets) << "the hidden row's bar was given nothing";
        EXPECT_EQ(OVProgressReportsPosted(id), reports) << "nor told the main loop of its begin and end";
        EXPECT_FALSE(OVReadingRowShown(id));
        EXPECT_TRUE(OVCellMode(pane));
        const std::vector<std::string> inMode = OVStatusFields(id);
        ASSERT_EQ(inMode.size(), 8u);
        EXPECT_EQ(inMode[0], c.field0);
        EXPECT_EQ(inMode[1], c.selected);
        for (size_t i = std::string(c.name) == "joined.csv" ? 3 : 2; i < inMode.size(); ++i) {
            // A join changes the line count; the selected cell's line is the one selected.
            const std::string expected =
                i == 2 ? "Lines: 1 of " + before[2].substr(before[2].rfind(' ') + 1) : before[i];
            EXPECT_EQ(inMode[i], expected) << "field " << i;
        }
        EXPECT_TRUE(filledNow(id));
        if (std::string(c.name) == "joined.csv") {
            EXPECT_EQ(doc.GetLogicalLines(), lines - 1) << "the quoted break joined two lines";
        }

        ASSERT_TRUE(ChooseFromMenu(id, "toggleCellMode", std::nullopt)) << "CSV > Cell Selection Mode";
        ASSERT_TRUE(SpinUntil([&] { return !OVCellMode(pane); }));
        SpinIdle();
        EXPECT_TRUE(filledNow(id));
        const std::vector<std::string> inText = OVStatusFields(id);
        EXPECT_EQ(inText[1], c.selected) << "the cell's text stays selected";

        const uint64_t fillsBack = OVStatusFills(id), laidOutBack = OVPaneEditsFollowed(pane);
        ASSERT_TRUE(ChooseFromMenu(id, "setCsvMode", 0)) << "CSV > Normal Mode";
        ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 0 && !record->Reading(); }));
        SpinIdle();
        EXPECT_EQ(OVStatusFills(id) - fillsBack, 1u);
        EXPECT_EQ(OVPaneEditsFollowed(pane) - laidOutBack, 1u);
        EXPECT_TRUE(filledNow(id));
        EXPECT_EQ(doc.GetLogicalLines(), lines);
        EXPECT_EQ(U16ToUtf8(doc.GetText()), c.bytes);
        if (std::string(c.name) != "joined.csv") {
            EXPECT_EQ(OVStatusFields(id), inText) << "the caret and selection stayed";
        }
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([&] { return !OVDocumentOf(id); });
    }
}

// In a split window the status fields show the pane that has the keys, before and after a
// switch chosen in the CSV menu: the other pane's caret, told of the switch too, does not take
// them over. Each pane is laid out once.
TEST_F(CsvWindowTest, AMenuSwitchInASplitWindowLeavesTheStatusOnThePaneWithTheKeys)
{
    SetTextMask(0);
    SettleAppearance();
    const CRowWaitsForTheTest rowWaits;
    const uint64_t id = Open("split.csv", "name,b,c\nxy,2,3\nz,33,4\n");
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    OVToggleSplit(id);
    ASSERT_TRUE(SpinUntil([&] {
        const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
        return panes.size() == 2 && OVPaneOf(panes[1])->layout.Width() > 100 && OVPaneOf(panes[1])->layout.Height() > 40;
    }));
    const std::vector<OvEditorView*> panes = OVDocumentPanes(id);
    OvEditorView* const keys = panes[0];
    OVSetCaretLogical(panes[1], 1, 2, false);
    SpinIdle();
    // The user clicks into the first pane: it takes the keys and its caret shows.
    ASSERT_TRUE(ClickChar(id, 3, 1, false));
    const auto caretOf = [](OvEditorView* pane) { return OVCoreViewOf(pane)->m_ViewData.m_ptLogicalCaret; };
    ASSERT_TRUE(SpinUntil([&] { return caretOf(keys).y == 1 && caretOf(keys).x > 0; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(OVTextViewOf(keys))); }));
    SpinIdle();
    ASSERT_EQ(caretOf(panes[1]).y, 2) << "the other pane's caret stays on its own line";
    // The caret field of a pane (in cell mode the caret stands at its cell's start).
    const auto fieldOf = [&](OvEditorView* pane) {
        return "Ln " + std::to_string(caretOf(pane).y + 1) + ", Col " + std::to_string(caretOf(pane).x + 1);
    };
    ASSERT_EQ(OVStatusFields(id).at(0), fieldOf(keys));
    ASSERT_EQ(OVDocumentActivePane(id), keys);

    for (const int64_t mode : {int64_t(1), int64_t(0)}) {
        SCOPED_TRACE(mode == 1 ? "CSV > CSV" : "CSV > Normal Mode");
        const uint64_t fills = OVStatusFills(id);
        const uint64_t laidOut0 = OVPaneEditsFollowed(panes[0]), laidOut1 = OVPaneEditsFollowed(panes[1]);
        ASSERT_TRUE(ChooseFromMenu(id, "setCsvMode", mode));
        ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == mode && !record->Reading(); }));
        SpinIdle();
        ASSERT_NE(fieldOf(keys), fieldOf(panes[1]));
        EXPECT_EQ(OVStatusFields(id).at(0), fieldOf(keys)) << "the fields show the pane with the keys";
        EXPECT_EQ(OVDocumentActivePane(id), keys);
        EXPECT_EQ(OVStatusFills(id) - fills, 1u);
        EXPECT_EQ(OVPaneEditsFollowed(panes[0]) - laidOut0, 1u) << "the first pane was laid out once";
        EXPECT_EQ(OVPaneEditsFollowed(panes[1]) - laidOut1, 1u) << "the second pane was laid out once";
        EXPECT_EQ(caretOf(panes[1]).y, 2);
    }
}

// Whatever the switch changes (cell mode turned off inside its end, cell mode staying on, the
// heading lines of before), chosen in the CSV menu it lays each pane out once and fills the
// status once, and the pane freezes the heading rows of the state after it: none out of a
// mode, the new mode's own count in one.
TEST_F(CsvWindowTest, AMenuSwitchLaysThePaneOutOnceWhateverItChanges)
{
    SetTextMask(0);
    SettleAppearance();
    ASSERT_TRUE(OVOptionBool("AutoCsvCell"));
    const CRowWaitsForTheTest rowWaits;
    struct CCase {
        const char* name;
        bool cellMode;         // cell mode before, in comma mode
        int64_t headingLines;  // heading lines before, in comma mode
        int64_t mode;          // the mode chosen
    };
    const CCase cases[] = {
        {"cell-normal.csv", true, 0, 0},  // cell mode goes off in the switch's end
        {"cell-tsv.csv", true, 0, 2},     // cell mode stays on: nothing else lays the pane out
        {"text-tsv.csv", false, 0, 2},    // cell mode comes on
        {"heading-normal.csv", false, 1, 0},
        {"heading-cell-normal.csv", true, 2, 0},
        {"heading-tsv.csv", true, 1, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(c.name, "name,b,c\nxy,2,3\nz,33,4\n");
        ASSERT_NE(id, 0u);
        const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
        CBasicDoc& doc = *record->CoreDocument();
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
        OvEditorView* pane = OVDocumentPanes(id).front();
        if (OVCellMode(pane) != c.cellMode) {
            ASSERT_TRUE(Activate("toggleCellMode", 0));
        }
        if (c.headingLines > 0) {
            ASSERT_TRUE(Activate("setHeadingLines", c.headingLines));
        }
        SpinIdle();
        ASSERT_EQ(OVCellMode(pane), c.cellMode);
        ASSERT_EQ(doc.m_nHeadingLines, c.headingLines);
        ASSERT_EQ(Pane(id)->layout.FrozenRows(), c.headingLines);
        const uint64_t fills = OVStatusFills(id), laidOut = OVPaneEditsFollowed(pane);

        ASSERT_TRUE(ChooseFromMenu(id, "setCsvMode", c.mode));
        ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == c.mode && !record->Reading(); }));
        SpinIdle();
        EXPECT_EQ(OVStatusFills(id) - fills, 1u) << "the status fields were filled once";
        EXPECT_EQ(OVPaneEditsFollowed(pane) - laidOut, 1u) << "the pane was laid out once";
        EXPECT_EQ(OVCellMode(pane), c.mode != 0);
        const CSV* modeRecord = c.mode != 0 ? GetSVFromMode(uint8_t(c.mode)) : nullptr;
        const int64_t frozen =
            modeRecord ? std::clamp<int64_t>(modeRecord->m_nHeading, 0, doc.GetLogicalLines()) : 0;
        EXPECT_EQ(doc.m_nHeadingLines, frozen);
        EXPECT_EQ(Pane(id)->layout.FrozenRows(), frozen) << "the heading rows of the state after it";
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([&] { return !OVDocumentOf(id); });
    }
}

// The pane's scroll bars, the status fields and the text's accessible label and description
// hold what the state after each step gives them, though a layout or a fill gives a widget only
// the values that changed: switches chosen in the menu (into comma mode, cell mode off, tab
// mode, back to text), a typed character that changes the caret's line where the caret stays
// on it, a page down, a switch whose join moves the caret to another line, and quotes typed
// on two lines with no switch. The accessible texts are read from the text's accessible
// object, as assistive technology receives them.
TEST_F(CsvWindowTest, AfterEachSwitchAndEditTheScrollBarsStatusAndAccessibleTextsShowTheStateNow)
{
    SetTextMask(0);
    SettleAppearance();
    const CRowWaitsForTheTest rowWaits;
    const auto expectShown = [&](uint64_t id, const std::string& step) {
        SCOPED_TRACE(step);
        COVPane* p = Pane(id);
        const CPaneRange v = p->layout.VerticalRange(), h = p->layout.HorizontalRange();
        const struct {
            GtkAdjustment* adj;
            CPaneRange range;
            double pageStep;
            const char* name;
        } bars[] = {{p->vadj, v, std::max(v.page - 1, 1.0), "vertical"}, {p->hadj, h, h.page * 0.9, "horizontal"}};
        for (const auto& b : bars) {
            EXPECT_EQ(gtk_adjustment_get_value(b.adj), b.range.value) << b.name;
            EXPECT_EQ(gtk_adjustment_get_lower(b.adj), b.range.lower) << b.name;
            EXPECT_EQ(gtk_adjustment_get_upper(b.adj), b.range.upper) << b.name;
            EXPECT_EQ(gtk_adjustment_get_step_increment(b.adj), b.range.step) << b.name;
            EXPECT_EQ(gtk_adjustment_get_page_increment(b.adj), b.pageStep) << b.name;
            EXPECT_EQ(gtk_adjustment_get_page_size(b.adj), b.range.page) << b.name;
        }
        const CPointU caret = p->view->m_ViewData.m_ptLogicalCaret;
        const std::vector<COVStatusFieldPlace> places = OVStatusFieldPlaces(id);
        ASSERT_EQ(places.size(), 8u);
        EXPECT_EQ(places[0].text, "Ln " + std::to_string(caret.y + 1) + ", Col " + std::to_string(caret.x + 1));
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].shown, !places[i].text.empty()) << "field " << i << " '" << places[i].text << "'";
        }
        OVUpdateStatus(id);
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(OVStatusFieldPlaces(id).at(i).text, places[i].text) << "a fill now gives field " << i;
        }
        const std::string label = p->name + ", line " + std::to_string(caret.y + 1) + ", column " +
                                  std::to_string(OVCaretColumn(OVDocumentPanes(id).front()) + 1);
        std::u16string line(1000, u'\0');
        const CLineTextSegment seg = p->doc->GetLineTextSegment(caret.y, 0, line.data(), int64_t(line.size()));
        ASSERT_EQ(seg.m_nStatus, 0);
        line.resize(size_t(seg.m_cch));
        EXPECT_EQ(p->accessibleLabel, label);
        EXPECT_EQ(p->accessibleDescription, U16ToUtf8(line));
        EXPECT_EQ(p->accessibleReadOnly, 0);
        // What assistive technology receives: the values the text's accessible object holds.
        const auto held = [&](GtkAccessibleProperty property, const std::string& value) {
            char* mismatch = gtk_test_accessible_check_property(
                GTK_ACCESSIBLE(OVTextViewOf(OVDocumentPanes(id).front())), property, value.c_str());
            const std::string out = mismatch ? mismatch : "";
            g_free(mismatch);
            return out;
        };
        EXPECT_EQ(held(GTK_ACCESSIBLE_PROPERTY_LABEL, label), "") << "the accessible label";
        EXPECT_EQ(held(GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, U16ToUtf8(line)), "") << "the accessible description";
    };
    std::string bytes = "name,b,c\n";
    for (int i = 0; i < 120; ++i)
        bytes += "xy" + std::to_string(i) + "," + std::string(size_t(i % 7), 'w') + ",3\n";
    const uint64_t id = Open("steps.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 3, 1, false);
    SpinIdle();
    expectShown(id, "opened");
    const auto choose = [&](const char* action, std::optional<int64_t> tag, int64_t mode, const char* step) {
        ASSERT_TRUE(ChooseFromMenu(id, action, tag)) << step;
        ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == mode && !record->Reading(); })) << step;
        SpinIdle();
        expectShown(id, step);
    };
    choose("setCsvMode", 1, 1, "CSV > CSV");
    const uint64_t changes = doc.m_nModifyCount;
    const int64_t caretLine = Pane(id)->view->m_ViewData.m_ptLogicalCaret.y;
    ASSERT_TRUE(XDo({"type", "--window", "WID", "--delay", "5", "Q"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nModifyCount != changes; }));
    SpinIdle();
    EXPECT_EQ(Pane(id)->view->m_ViewData.m_ptLogicalCaret.y, caretLine) << "typed on the caret's line";
    expectShown(id, "a character typed into the cell");
    ASSERT_TRUE(XDo({"key", "--window", "WID", "Escape", "Next"}));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id)->layout.TopViewLine() > 0; }));
    SpinIdle();
    expectShown(id, "a page down");
    choose("toggleCellMode", std::nullopt, 1, "CSV > Cell Selection Mode (off)");
    choose("setCsvMode", 2, 2, "CSV > TSV");
    choose("setCsvMode", 0, 0, "CSV > Normal Mode");
    OVMarkDocumentUnchanged(id);
    OVCloseDocument(id);
    SpinUntil([&] { return !OVDocumentOf(id); });

    // The quoted break joins the caret's line with the one before it: the caret's line changes.
    const uint64_t joined = Open("joined.csv", "a,\"x\ny\",c\n1,2,3\nq,r,s");
    ASSERT_NE(joined, 0u);
    OVSetCaretLogical(OVDocumentPanes(joined).front(), 2, 3, false);
    SpinIdle();
    expectShown(joined, "joined: opened");
    const std::shared_ptr<COVDocument> joinedRecord = OVDocumentOf(joined);
    CBasicDoc& joinedDoc = *joinedRecord->CoreDocument();
    ASSERT_TRUE(ChooseFromMenu(joined, "setCsvMode", 1));
    ASSERT_TRUE(SpinUntil([&] { return joinedDoc.m_nCsvMode == 1 && !joinedRecord->Reading(); }));
    SpinIdle();
    expectShown(joined, "joined: CSV > CSV");

    // Quotes typed with cell mode off, around the break between the caret's line and the next,
    // change the caret's line with no switch (the records stay apart as typed: only a layout
    // that joins, such as a switch's, joins them).
    ASSERT_TRUE(ChooseFromMenu(joined, "toggleCellMode", std::nullopt));
    ASSERT_TRUE(SpinUntil([&] { return !OVCellMode(OVDocumentPanes(joined).front()); }));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(joined).front())));
    SpinIdle();
    const int64_t joinedLines = joinedDoc.GetLineCount();
    ASSERT_TRUE(XDo({"key", "--window", "WID", "Up", "Home"}));
    ASSERT_TRUE(SpinUntil([&] { return Pane(joined)->view->m_ViewData.m_ptLogicalCaret.y == 1; }));
    const uint64_t typedFrom = joinedDoc.m_nModifyCount;
    ASSERT_TRUE(XDo({"type", "--window", "WID", "--delay", "5", "\""}));
    ASSERT_TRUE(SpinUntil([&] { return joinedDoc.m_nModifyCount != typedFrom; }));
    SpinIdle();
    expectShown(joined, "joined: a quote typed at the start of the caret's line");
    ASSERT_TRUE(XDo({"key", "--window", "WID", "Down", "Home", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return Pane(joined)->view->m_ViewData.m_ptLogicalCaret.y == 2; }));
    const uint64_t closedFrom = joinedDoc.m_nModifyCount;
    ASSERT_TRUE(XDo({"type", "--window", "WID", "--delay", "5", "\""}));
    ASSERT_TRUE(SpinUntil([&] { return joinedDoc.m_nModifyCount != closedFrom; }));
    SpinIdle();
    EXPECT_EQ(joinedDoc.m_nCsvMode, 1) << "no switch";
    EXPECT_EQ(joinedDoc.GetLineCount(), joinedLines);
    expectShown(joined, "joined: the closing quote typed on the next line");
    OVMarkDocumentUnchanged(joined);
    OVCloseDocument(joined);
    SpinUntil([&] { return !OVDocumentOf(joined); });
}

// While work in place waits to show its reading row, its progress tells the main loop only
// what the row must show once it shows: the fractions, and a begin that follows a fraction
// (the bar starts again from none), no end. The row that shows then has the bar where the
// work's progress last stood; its Stop still stops the switch.
TEST_F(CsvWindowTest, AWaitingRowShowsWhereTheWorksProgressStoodAndItsStopStops)
{
    SetTextMask(0);
    enum class EStep { Begin, Half, Quarter, End };
    struct CCase {
        const char* name;
        std::vector<EStep> steps;  // the document's progress on the worker, before the switch
        double shown;              // the bar once the row shows
        uint64_t posted;           // the reports posted to the main loop meanwhile
    };
    const CCase cases[] = {
        {"begin-again", {EStep::Begin, EStep::Half, EStep::End, EStep::Begin}, 0.0, 2},
        {"quarter", {EStep::Begin, EStep::Half, EStep::End, EStep::Begin, EStep::Quarter}, 0.25, 3},
        {"half", {EStep::Begin, EStep::Half, EStep::End}, 0.5, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRowWaitsForTheTest rowWaits;
        const uint64_t id = Open(std::string(c.name) + ".csv", "name,b,c\nxy,2,3\nz,33,4\n");
        ASSERT_NE(id, 0u);
        const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
        CBasicDoc& doc = *record->CoreDocument();
        ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
        SpinIdle();
        const std::vector<int32_t> layout = doc.m_anSepPos;
        const uint64_t rowSets = OVReadingRowProgressSets(id), posted = OVProgressReportsPosted(id);

        CDocProgress* const progress = doc.GetProgress();
        ov::test::CHeldCsvSwitch hold([&c, progress] {
            progress->Start(0, 100, 0, false);
            for (const EStep step : c.steps) {
                if (step == EStep::Begin)
                    progress->Begin(0, u"Working", false, false, false);
                else if (step == EStep::End)
                    progress->End();
                else
                    progress->SetPos(step == EStep::Half ? 50 : 25, 100);
            }
        });
        CSwitchEnd end;
        ASSERT_TRUE(OVStartDocumentCsvMode(id, 2, end.Callback()));
        ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
        EXPECT_EQ(OVProgressReportsPosted(id) - posted, c.posted);
        SpinIdle();
        EXPECT_FALSE(OVReadingRowShown(id)) << "the row waits";
        EXPECT_EQ(OVReadingRowProgressSets(id), rowSets) << "the hidden row's bar was given nothing";

        ASSERT_TRUE(OVElapseDocumentWorkRowDelayForTest(id));
        ASSERT_TRUE(OVReadingRowShown(id));
        GtkProgressBar* bar = OVReadingProgress(id);
        ASSERT_TRUE(bar);
        EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), c.shown);
        EXPECT_EQ(OVReadingRowProgressSets(id) - rowSets, 1u);
        GtkWidget* stop = nullptr;
        ASSERT_TRUE(SpinUntil([&] {
            return (stop = GtkTestLabelShowing(GTK_WIDGET(OVDocumentWindow(id)), "Stop")) != nullptr;
        }));
        ASSERT_TRUE(GtkTestWaitUntilStill(stop) && GtkTestClickMiddle(stop)) << "the row laid out where it stays";
        ASSERT_TRUE(SpinUntil([&] { return record->WorkStopped(); })) << "the click reached the Stop";
        hold.Release();
        ASSERT_TRUE(SpinUntil([&] { return end.done; }));
        SpinIdle();
        EXPECT_FALSE(end.ok);
        EXPECT_TRUE(end.stopped);
        EXPECT_EQ(doc.m_nCsvMode, 1) << "the old mode";
        EXPECT_EQ(doc.m_anSepPos, layout) << "the old layout";
        EXPECT_FALSE(OVReadingRowShown(id));
        OVMarkDocumentUnchanged(id);
        OVCloseDocument(id);
        SpinUntil([&] { return !OVDocumentOf(id); });
    }
}

// A stopped switch leaves everything as before: the mode, the layout, the text, the caret's
// status fields; its end fills them once. The reading row that shows once the switch runs long
// shows the progress it had (none yet) although its bar was given nothing while hidden.
TEST_F(CsvWindowTest, AStoppedSwitchLeavesTheStatusAsBeforeAndItsRowShowsTheProgressItHad)
{
    SetTextMask(0);
    SettleAppearance();
    const std::string bytes = "name,b,c\nxy,2,3\nz,33,4\n";
    const uint64_t id = Open("stopped.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    ASSERT_TRUE(OVSetDocumentCsvMode(id, 1));
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 3, 1, false);
    SpinIdle();
    const std::vector<std::string> before = OVStatusFields(id);
    const std::vector<int32_t> layout = doc.m_anSepPos;
    const bool cellMode = OVCellMode(pane);
    const uint64_t rowSets = OVReadingRowProgressSets(id);

    ov::test::CHeldCsvSwitch hold;
    CSwitchEnd end;
    ASSERT_TRUE(OVStartDocumentCsvMode(id, 2, end.Callback()));
    ASSERT_TRUE(SpinUntil([&] { return hold.Entered(); }));
    ASSERT_TRUE(SpinUntil([&] { return OVReadingRowShown(id); }));
    GtkProgressBar* bar = OVReadingProgress(id);
    ASSERT_TRUE(bar);
    EXPECT_EQ(gtk_progress_bar_get_fraction(bar), 0.0);
    EXPECT_GT(OVReadingRowProgressSets(id), rowSets) << "the row shown was given its progress";
    GtkWidget* stop = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        return (stop = GtkTestLabelShowing(GTK_WIDGET(OVDocumentWindow(id)), "Stop")) != nullptr;
    }));
    ASSERT_TRUE(GtkTestWaitUntilStill(stop) && GtkTestClickMiddle(stop)) << "the row laid out where it stays";
    ASSERT_TRUE(SpinUntil([&] { return record->WorkStopped(); })) << "the click reached the Stop";
    const uint64_t fills = OVStatusFills(id);
    hold.Release();
    ASSERT_TRUE(SpinUntil([&] { return end.done; }));
    SpinIdle();
    EXPECT_FALSE(end.ok);
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(OVStatusFills(id) - fills, 1u) << "the end filled the fields once";
    EXPECT_EQ(doc.m_nCsvMode, 1) << "the old mode";
    EXPECT_EQ(doc.m_anSepPos, layout) << "the old layout";
    EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes);
    EXPECT_EQ(OVCellMode(pane), cellMode);
    EXPECT_FALSE(OVReadingRowShown(id));
    EXPECT_EQ(OVStatusFields(id), before) << "the fields of before";
}

// A switch is work of the document's serial queue like any other, whatever drains the queue
// (a worker of the core's pool, a thread of the queue's own, or the caller when no thread can
// be made): work queued before it runs first and ends first, work queued after it runs after
// it, each off the main thread while there is a thread, and each completion comes back to
// the main loop in that order. A Stop given while the switch still waits
// behind earlier work stops it when its turn comes: the old mode, layout and text stay.
TEST_F(CsvWindowTest, ASwitchKeepsItsPlaceInTheDocumentsQueueAndAStopBeforeItsTurnKeepsTheOldMode)
{
    SetTextMask(0);
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("queued.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();
    struct CReset {
        ~CReset()
        {
            OVSetCoreWorkStartRefusedForTest(0);
            OVSetCsvModeSwitchWorkHookForTest({});
        }
    } reset;

    struct CCase {
        const char* name;
        int refused;  // how the queue's drain starts (OVSetCoreWorkStartRefusedForTest)
        bool ahead;   // work queued before the switch holds the queue until the test lets it go
        bool stop;    // Stop while the switch waits behind that work
        int64_t mode; // the mode asked for
        int64_t after;
    };
    const CCase cases[] = {
        {"behind held work, on the pool's worker", 0, true, false, 1, 1},
        {"stopped before its turn", 0, true, true, 2, 1},
        {"behind held work, on a thread of the queue's own", 1, true, false, 2, 2},
        {"no thread: drained by the caller", 2, false, false, 0, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        OVSetCoreWorkStartRefusedForTest(c.refused);
        const std::vector<int32_t> layout = doc.m_anSepPos;
        struct CLog {
            std::mutex mutex;
            std::vector<std::string> worker, main;
            std::atomic<bool> offMain {true};
            ov::test::CLatch entered, release;
            void Worker(const char* what)
            {
                std::lock_guard lock(mutex);
                worker.emplace_back(what);
            }
        };
        auto log = std::make_shared<CLog>();
        // Without a thread the caller drains the queue: its work runs on the main thread then.
        const auto queue = [&](const char* what, bool hold) {
            record->CoreOwner()->RunCoreWork(
                [log, what, hold, refused = c.refused](CDocumentRecord&) {
                    if (refused < 2 && OVIsMainThread())
                        log->offMain = false;
                    log->Worker(what);
                    if (hold) {
                        log->entered.Open();
                        log->release.Wait();
                    }
                },
                [log, what](bool ran) { log->main.push_back(std::string(what) + (ran ? "" : " skipped")); });
        };
        OVSetCsvModeSwitchWorkHookForTest([log, refused = c.refused] {
            if (refused < 2 && OVIsMainThread())
                log->offMain = false;
            log->Worker("switch");
        });
        if (c.ahead) {
            queue("ahead", true);
            ASSERT_TRUE(SpinUntil([&] { return log->entered.IsOpen(); }));
        }
        CSwitchEnd end;
        auto endCallback = end.Callback();
        ASSERT_TRUE(OVStartDocumentCsvMode(id, c.mode, [log, endCallback](bool ok, bool stopped) {
            log->main.emplace_back("switch");
            endCallback(ok, stopped);
        }));
        queue("after", false);
        if (c.stop)
            OVStopReading(id);
        EXPECT_TRUE(record->Reading()) << "the document is busy from the switch's start";
        log->release.Open();
        ASSERT_TRUE(SpinUntil([&] { return end.done && log->main.size() == (c.ahead ? 3u : 2u); }));
        SpinIdle();
        EXPECT_TRUE(log->offMain.load()) << "the queue's work ran off the main thread";
        std::vector<std::string> order {"switch", "after"};
        if (c.ahead)
            order.insert(order.begin(), "ahead");
        {
            std::lock_guard lock(log->mutex);
            EXPECT_EQ(log->worker, order) << "the order the queue ran its work in";
        }
        EXPECT_EQ(log->main, order) << "the order the completions came back in";
        EXPECT_EQ(end.ok, !c.stop);
        EXPECT_EQ(end.stopped, c.stop);
        EXPECT_EQ(doc.m_nCsvMode, c.after);
        EXPECT_EQ(State("setCsvMode"), c.after) << "the item of the mode is checked";
        if (c.stop) {
            EXPECT_EQ(doc.m_anSepPos, layout) << "the old layout";
        }
        EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes);
        EXPECT_FALSE(record->Reading());
        EXPECT_FALSE(OVPaneFrozen(OVDocumentPanes(id).front()));
    }
}

// A caller's meanwhile runs exactly once, on the main thread, on every road of the waiting
// switch: once the switch is queued and before the wait for its end (the worker is still held
// then: the switch has not ended), when it is refused (the document is busy with an earlier
// switch: false), when there is nothing to lay out (the mode it has), and inside an
// operation's pump, where the switch runs in place.
TEST_F(CsvWindowTest, TheWaitingSwitchRunsItsMeanwhileOnceOnTheMainThreadOnEveryRoad)
{
    SetTextMask(0);
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("meanwhile.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::shared_ptr<COVDocument> record = OVDocumentOf(id);
    CBasicDoc& doc = *record->CoreDocument();

    enum class ERoad { Queued, Busy, SameMode, InOperation };
    struct CCase {
        const char* name;
        ERoad road;
        int64_t before;  // the mode the document is in first
        int64_t mode;    // the mode asked for
        bool result;
        int64_t after;
    };
    const CCase cases[] = {
        {"queued, its worker held", ERoad::Queued, 0, 1, true, 1},
        {"refused: busy with an earlier switch (to TSV)", ERoad::Busy, 0, 1, false, 2},
        {"nothing to lay out", ERoad::SameMode, 1, 1, true, 1},
        {"inside an operation's pump", ERoad::InOperation, 0, 2, true, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (doc.m_nCsvMode != c.before) {
            ASSERT_TRUE(OVSetDocumentCsvMode(id, c.before));
        }
        ASSERT_TRUE(SpinUntil([&] { return !record->Reading() && !OVDocumentPanes(id).empty(); }));
        ov::test::CHeldCsvSwitch hold;
        CSwitchEnd earlier;
        if (c.road == ERoad::Busy) {
            ASSERT_TRUE(OVStartDocumentCsvMode(id, 2, earlier.Callback()));
            ASSERT_TRUE(record->Reading());
        }
        int count = 0;
        bool onMain = false, pending = false, inOperation = false;
        const auto meanwhile = [&] {
            ++count;
            onMain = OVIsMainThread();
            inOperation = OVCoreOperationRunning();
            // Not ended: the worker waits for this release, the document is busy and keeps
            // its old mode.
            pending = !hold.Released() && record->Reading() && doc.m_nCsvMode == c.before;
            if (c.road == ERoad::Queued)
                hold.Release();
        };
        bool stopped = true, result = false;
        if (c.road == ERoad::InOperation) {
            COVCoreOperationGuard guard;
            result = OVSetDocumentCsvMode(id, c.mode, &stopped, meanwhile);
        } else {
            result = OVSetDocumentCsvMode(id, c.mode, &stopped, meanwhile);
        }
        EXPECT_EQ(count, 1) << "meanwhile ran once";
        EXPECT_TRUE(onMain) << "on the main thread";
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(stopped);
        EXPECT_EQ(pending, c.road == ERoad::Queued || c.road == ERoad::Busy)
            << "the switch (the earlier one when refused) had not ended when meanwhile ran";
        EXPECT_EQ(inOperation, c.road == ERoad::InOperation);
        if (c.road == ERoad::Busy) {
            hold.Release();
            ASSERT_TRUE(SpinUntil([&] { return earlier.done; }));
            EXPECT_TRUE(earlier.ok) << "the earlier switch ends as it would have";
        }
        EXPECT_EQ(doc.m_nCsvMode, c.after);
        EXPECT_EQ(U16ToUtf8(doc.GetText()), bytes);
        ASSERT_TRUE(SpinUntil([&] { return !record->Reading(); }));
        EXPECT_FALSE(OVPaneFrozen(OVDocumentPanes(id).front()));
    }
}
