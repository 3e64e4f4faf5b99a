// Cell editing and dragging in a document window under Xvfb, with real clicks, keys and
// pointer drags: in comma mode with cell selection on, Return on a cell edits it in place,
// Return commits and Escape cancels, Ctrl+Z takes a committed edit back; the cells of a row
// dragged with Shift onto the row above move that row up, and Ctrl+Z puts it back; Edit
// Cell begins an edit as Return does; and in a plain document selected text dragged after
// a word moves there in one step that one Ctrl+Z takes back.

#include "app/pane/pane_geometry.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class CellEditWindowTest : public test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("CellEdit", "celledit"); }

    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// Window coordinates (as xdotool takes them) of the middle of the character at x of a
    /// line, or of the place a character would have there past the line's end.
    static std::pair<int, int> RawPoint(uint64_t id, int64_t x, int64_t line)
    {
        COVPane* p = Pane(id);
        const int64_t length = p->doc->GetLineLength(line, false);
        double dev = OVPaneDevX(*p->view, CPointU{std::min(x, length), line}, false, nullptr);
        if (x > length)
            dev += double(x - length) * p->layout.ColumnWidth();
        graphene_point_t in = GRAPHENE_POINT_INIT(float(p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.5)),
                                                  float(p->layout.RowY(line) + p->layout.RowHeight() / 2.0)),
                         out;
        GtkWindow* window = OVDocumentWindow(id);
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(p->text), GTK_WIDGET(window), &in, &out));
        double sx = 0, sy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &sx, &sy);
        return {int(std::lround(out.x + sx)), int(std::lround(out.y + sy))};
    }
    /// The point once the window's layout settled (a bar shown over the pane moves it).
    static std::pair<int, int> CharWindowPoint(uint64_t id, int64_t x, int64_t line)
    {
        std::pair<int, int> point = RawPoint(id, x, line);
        for (int tries = 0; tries < 20; ++tries) {
            SpinUntil([] { return false; }, 0.1);
            const std::pair<int, int> again = RawPoint(id, x, line);
            if (again == point)
                break;
            point = again;
        }
        return point;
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
        if (shift)
            args.insert(args.end(), {"keydown", "shift", "click", "1", "keyup", "shift"});
        else
            args.insert(args.end(), {"click", "1"});
        return XDo(id, args);
    }
    /// The pointer to window point (x, y), its events handled.
    static bool MoveTo(uint64_t id, int x, int y)
    {
        if (!XDo(id, {"mousemove", "--window", "WID", std::to_string(x), std::to_string(y)}))
            return false;
        SpinUntil([] { return false; }, 0.05);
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
        const bool began = SpinUntil(dragging, 5);
        EXPECT_TRUE(began) << "the drag began";
        if (!MoveTo(id, tx, ty) || !XDo(id, {"mouseup", "1"}))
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
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {1, 1}, {1, 1}); }, 10)) << CellText(id);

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

}  // namespace
