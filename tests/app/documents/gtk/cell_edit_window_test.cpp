// Cell editing and dragging in a document window under Xvfb, with real clicks, keys and
// pointer drags: in comma mode with cell selection on, Return on a cell edits it in place,
// Return commits and Escape cancels, Ctrl+Z takes a committed edit back; the cells of a row
// dragged with Shift onto the row above move that row up, and Ctrl+Z puts it back; Edit
// Cell begins an edit as Return does; and in a plain document selected text dragged after
// a word moves there in one step that one Ctrl+Z takes back. View > Toolbars > Cell Bar,
// clicked through the menu bar, takes the cell bar away and brings it back, its check mark
// and the stored setting following.

#include "app/documents/gtk/cell_bar.h"
#include "app/pane/pane_geometry.h"
#include "app/settings/user_defaults.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class CellEditWindowTest : public test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("CellEdit", "celledit"); }

    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// Pane coordinates of the middle of the character at x of a line, or of the place a
    /// character would have there past the line's end.
    static graphene_point_t PanePoint(uint64_t id, int64_t x, int64_t line)
    {
        COVPane* p = Pane(id);
        const int64_t length = p->doc->GetLineLength(line, false);
        double dev = OVPaneDevX(*p->view, CPointU{std::min(x, length), line}, false, nullptr);
        if (x > length)
            dev += double(x - length) * p->layout.ColumnWidth();
        return GRAPHENE_POINT_INIT(float(p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.5)),
                                   float(p->layout.RowY(line) + p->layout.RowHeight() / 2.0));
    }
    /// The same point in window coordinates (as xdotool takes them).
    static std::pair<int, int> RawPoint(uint64_t id, int64_t x, int64_t line)
    {
        const graphene_point_t in = PanePoint(id, x, line);
        graphene_point_t out;
        GtkWindow* window = OVDocumentWindow(id);
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(Pane(id)->text), GTK_WIDGET(window), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
        return {int(std::lround(out.x + sx)), int(std::lround(out.y + sy))};
    }
    /// The point once the window drew frames after every event so far was handled: a bar
    /// that an earlier click showed over the pane is laid out by then.
    static std::pair<int, int> CharWindowPoint(uint64_t id, int64_t x, int64_t line)
    {
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        EXPECT_NE(clock, nullptr);
        if (clock) {
            const int64_t start = gdk_frame_clock_get_frame_counter(clock);
            EXPECT_TRUE(SpinUntil([&] {
                if (gdk_frame_clock_get_frame_counter(clock) >= start + 3)
                    return true;
                gtk_widget_queue_draw(window);
                return false;
            })) << "the window drew frames";
        }
        return RawPoint(id, x, line);
    }
    static std::string Xid(uint64_t id)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(id)))));
    }
    static bool XDo(uint64_t id, std::vector<std::string> args) { return GtkTestXDo(Xid(id), std::move(args)); }
    static bool ClickChar(uint64_t id, int64_t x, int64_t line, bool shift)
    {
        const auto [px, py] = CharWindowPoint(id, x, line);
        std::vector<std::string> args = {"mousemove", "--window", "WID", std::to_string(px), std::to_string(py)};
        const std::vector<std::string> click = GtkTestClickSteps(shift);
        args.insert(args.end(), click.begin(), click.end());
        return GtkTestXDoHandled(Xid(id), args);
    }
    /// The pointer to window point (x, y), its events handled.
    static bool MoveTo(uint64_t id, int x, int y)
    {
        if (!XDo(id, {"mousemove", "--window", "WID", std::to_string(x), std::to_string(y)}))
            return false;
        GtkTestSettle(1);
        return true;
    }
    /// Presses on the character at (x, line), drags in steps to the character place at
    /// (toX, toLine) and releases there, holding key (may be empty) from the press on.
    static bool Drag(uint64_t id, int64_t x, int64_t line, int64_t toX, int64_t toLine, const std::string& key,
                     const std::function<bool()>& dragging)
    {
        const auto [fx, fy] = CharWindowPoint(id, x, line);
        const auto [tx, ty] = CharWindowPoint(id, toX, toLine);
        if (!MoveTo(id, fx, fy) || !XDo(id, {"mousedown", "1"}))
            return false;
        if (!key.empty() && !XDo(id, {"keydown", key}))
            return false;
        for (int step = 1; step <= 8; ++step)
            if (!MoveTo(id, fx + (tx - fx) * step / 8, fy + (ty - fy) * step / 8))
                return false;
        const bool began = SpinUntil(dragging);
        EXPECT_TRUE(began) << "the drag began";
        if (!MoveTo(id, tx, ty))
            return false;
        // Released only once the pane saw the pointer at the target: a drop target hears of
        // a new position only after it answered the one before.
        COVPane* p = Pane(id);
        const graphene_point_t at = PanePoint(id, toX, toLine);
        const bool seen = SpinUntil([&] {
            const double sx = p->textDragging ? p->dropSeenX : p->dragX;
            const double sy = p->textDragging ? p->dropSeenY : p->dragY;
            return std::abs(sx - at.x) < p->layout.ColumnWidth() / 2 && std::abs(sy - at.y) < p->layout.RowHeight() / 2.0;
        });
        EXPECT_TRUE(seen) << "the pane saw the pointer at the target";
        if (!XDo(id, {"mouseup", "1"}))
            return false;
        return key.empty() || XDo(id, {"keyup", key});
    }
    /// Opens text in its window with the pane laid out.
    uint64_t OpenShown(const std::string& name, const std::string& text)
    {
        const uint64_t id = Open(name, text);
        if (id != 0) {
            EXPECT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100 && Pane(id)->layout.RowHeight() > 0; }));
        }
        return id;
    }
    /// Opens text as a comma-separated document with cell selection mode on.
    uint64_t OpenCells(const std::string& text)
    {
        const uint64_t id = OpenShown("cells.csv", text);
        if (id == 0)
            return 0;
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        if (doc.m_nCsvMode != 1) {
            EXPECT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
        }
        if (!OVCellMode(OVDocumentPanes(id).front())) {
            EXPECT_TRUE(Activate("toggleCellMode", 0)) << "CSV > Cell Selection Mode";
        }
        EXPECT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 1 && OVCellMode(OVDocumentPanes(id).front()); }));
        return id;
    }
    static std::string CellText(uint64_t id)
    {
        const CViewData& d = Pane(id)->view->m_ViewData;
        return "cells " + std::to_string(d.m_ptCellAnchor.x) + "," + std::to_string(d.m_ptCellAnchor.y) + " " +
               std::to_string(d.m_ptCell.x) + "," + std::to_string(d.m_ptCell.y) + " caret " +
               std::to_string(d.m_ptLogicalCaret.x) + "," + std::to_string(d.m_ptLogicalCaret.y) + " pending " +
               std::to_string(Pane(id)->movePending) + " dragging " + std::to_string(Pane(id)->dragging);
    }
    static bool Editing(uint64_t id) { return Pane(id)->view->m_ViewData.m_bCellEdit != 0; }
    static bool CellsAre(uint64_t id, CPointU topLeft, CPointU bottomRight)
    {
        CPointU a, b;
        return Pane(id)->view->GetCellSelection(a, b) && PosEqual(a, topLeft) && PosEqual(b, bottomRight);
    }
};

TEST_F(CellEditWindowTest, ReturnEditsEscapeCancelsAndDraggedCellsMoveTheirRow)
{
    const uint64_t id = OpenCells("a,b\n1,2\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ClickChar(id, 2, 1, false)) << "a click on 2";
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {1, 1}, {1, 1}); })) << CellText(id);

    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Editing(id); })) << "Return edits the cell";
    ASSERT_TRUE(Keys(id, {"x", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return !Editing(id) && Text(id) == "a,b\n1,2x\n"; })) << Text(id);

    ASSERT_TRUE(Keys(id, {"Return", "y"}));
    ASSERT_TRUE(SpinUntil([&] { return Editing(id) && Text(id) == "a,b\n1,2xy\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return !Editing(id) && Text(id) == "a,b\n1,2x\n"; })) << "Escape: " << Text(id);

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b\n1,2\n"; })) << "Ctrl+Z: " << Text(id);
    EXPECT_TRUE(CellsAre(id, {1, 1}, {1, 1})) << "the undone edit's cell is selected again";

    // Edit Cell begins an edit as Return does; Return commits it unchanged.
    ASSERT_TRUE(Activate("editCell", 0)) << "CSV > Edit Cell";
    ASSERT_TRUE(SpinUntil([&] { return Editing(id); }));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return !Editing(id); }));
    EXPECT_EQ(Text(id), "a,b\n1,2\n");

    // Both cells of row 1, dragged with Shift onto row 0: the row moves up, selected there.
    ASSERT_TRUE(ClickChar(id, 0, 1, false));
    ASSERT_TRUE(ClickChar(id, 2, 1, true));
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {0, 1}, {1, 1}); }));
    ASSERT_TRUE(Drag(id, 0, 1, 0, 0, "shift", [&] { return Pane(id)->cellMoving; }));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1,2\na,b\n"; })) << "the dragged row: " << Text(id);
    EXPECT_TRUE(CellsAre(id, {0, 0}, {1, 0})) << "the moved row is selected";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b\n1,2\n"; })) << "one Ctrl+Z: " << Text(id);
}

TEST_F(CellEditWindowTest, SelectedTextDraggedAfterAWordMovesThereInOneStep)
{
    const uint64_t id = OpenShown("plain.txt", "abc def");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "shift+Right", "shift+Right", "shift+Right"}));
    COVPane* p = Pane(id);
    ASSERT_TRUE(SpinUntil([&] {
        return p->view->m_ViewData.m_bSel == 1 && PosEqual(p->view->m_ViewData.m_ptSelEnd, {3, 0});
    })) << "abc selected";
    // From inside "abc" to the place after "def" (the end of the line).
    ASSERT_TRUE(Drag(id, 1, 0, 8, 0, "", [&] { return p->textDragging; }));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == " defabc"; })) << "one drop moves it: " << Text(id);
    EXPECT_TRUE(SpinUntil([&] { return !p->textDragging; }));
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "abc def"; })) << "one Ctrl+Z: " << Text(id);
}

// The cell bar is on while nothing is stored; its menu item turns it off and on again.
TEST_F(CellEditWindowTest, TheCellBarItemOfTheToolbarsMenuHidesAndShowsTheBar)
{
    OVUserDefaults::Standard().Remove("OVShowCellBar");
    // The setting is taken away however the case ends (an ASSERT too): later cases see the
    // bar on.
    struct CRemoveSetting {
        ~CRemoveSetting() { OVUserDefaults::Standard().Remove("OVShowCellBar"); }
    } removeSetting;
    const uint64_t id = OpenCells("a,b\n1,2\n");
    ASSERT_NE(id, 0u);
    const auto checked = [this] {
        OVUpdateCommandStates();
        GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(m_app), "showCellBar");
        const bool on = state && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(state);
        if (state)
            g_variant_unref(state);
        return on;
    };
    const auto barShown = [id] {
        auto* bar = static_cast<GtkWidget*>(OVDocumentCellBar(id));
        return bar && gtk_widget_get_visible(bar);
    };
    ASSERT_TRUE(Enabled("showCellBar")) << "the item is not greyed";
    EXPECT_TRUE(checked());
    EXPECT_TRUE(barShown());
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Cell Bar"}));
    ASSERT_TRUE(SpinUntil([&] { return !barShown(); })) << "the bar goes";
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVShowCellBar"), std::optional<bool>(false));
    EXPECT_FALSE(checked());
    ASSERT_TRUE(ClickMenu(window, {"View", "Toolbars", "Cell Bar"}));
    ASSERT_TRUE(SpinUntil([&] { return barShown(); })) << "the bar comes back";
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVShowCellBar"), std::optional<bool>(true));
    EXPECT_TRUE(checked());
}

// A cell dragged with Alt (the Option key) held at the drop is copied: the source keeps its
// text; one Ctrl+Z takes the copy back.
TEST_F(CellEditWindowTest, ACellDraggedWithAltIsCopied)
{
    const std::string before = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = OpenCells(before);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ClickChar(id, 0, 0, false));
    ASSERT_TRUE(ClickChar(id, 2, 0, true));
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {0, 0}, {1, 0}); })) << CellText(id);
    ASSERT_TRUE(Drag(id, 0, 0, 2, 2, "alt", [&] { return Pane(id)->cellMoving; }));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != before; })) << Text(id);
    EXPECT_EQ(Text(id).substr(0, 6), "a,b,c\n") << "the source keeps its text: " << Text(id);
    EXPECT_NE(Text(id).find("a", 6), std::string::npos) << "copied: " << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == before; })) << "one Ctrl+Z: " << Text(id);
}

}  // namespace
