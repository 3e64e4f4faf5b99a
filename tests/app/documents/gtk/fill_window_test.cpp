// Auto fill and flash fill in a document window under Xvfb with real pointer input
// (xdotool): in comma mode with cell selection on, the fill handle of two selected cells
// dragged down continues their series, the options button's menu turns the series into
// copies and one Ctrl+Z gives the empty cells back; a click on the handle keeps what redo
// offers; a drag over cells that hold the series already changes nothing; a Shift drag
// copies; a double click on the handle copies a cell down to the last row; Flash Fill
// fills a column from an example, in a narrowed document inside its lines; in plain text
// the handle of a box repeats its text, and a bookmark on the last line stays there when
// the drag adds a line below it.

#include "app/documents/document_record.h"
#include "app/pane/pane_geometry.h"
#include "app/shell/options.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/read/read_workers.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

using namespace ov::gtk;

class FillWindowTest : public test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Fill", "fill"); }

    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    static std::string Xid(uint64_t id)
    {
        return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(OVDocumentWindow(id)))));
    }
    static bool XDo(uint64_t id, std::vector<std::string> args) { return GtkTestXDo(Xid(id), std::move(args)); }
    /// Pane point (x, y) in window coordinates (as xdotool takes them), once the window drew
    /// frames after every event so far.
    static std::pair<int, int> WindowPoint(uint64_t id, double x, double y)
    {
        GtkWidget* window = GTK_WIDGET(OVDocumentWindow(id));
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        if (clock) {
            const int64_t start = gdk_frame_clock_get_frame_counter(clock);
            SpinUntil([&] {
                if (gdk_frame_clock_get_frame_counter(clock) >= start + 3)
                    return true;
                gtk_widget_queue_draw(window);
                return false;
            });
        }
        int wx = 0, wy = 0;
        EXPECT_TRUE(GtkTestWindowPoint(GTK_WIDGET(Pane(id)->text), x, y, wx, wy));
        return {wx, wy};
    }
    /// Pane point of the middle of the character place at x of a line.
    static std::pair<double, double> CharPoint(uint64_t id, int64_t x, int64_t line)
    {
        COVPane* p = Pane(id);
        const double dev = OVPaneDevX(*p->view, CPointU{std::min<int64_t>(x, p->doc->GetLineLength(line, false)), line}, false,
                                      nullptr);
        return {p->layout.WidgetX(dev + p->layout.ColumnWidth() * 0.5), p->layout.RowY(line) + p->layout.RowHeight() / 2.0};
    }
    static bool ClickChar(uint64_t id, int64_t x, int64_t line, bool shift)
    {
        const auto [cx, cy] = CharPoint(id, x, line);
        const auto [px, py] = WindowPoint(id, cx, cy);
        std::vector<std::string> args = {"mousemove", "--window", "WID", std::to_string(px), std::to_string(py)};
        const std::vector<std::string> click = GtkTestClickSteps(shift);
        args.insert(args.end(), click.begin(), click.end());
        return GtkTestXDoHandled(Xid(id), args);
    }
    /// Pane point of the fill handle's corner (the handle must be shown).
    static std::pair<double, double> HandlePoint(uint64_t id)
    {
        COVPane* p = Pane(id);
        const CPaneFillHandle handle = OVFillHandle(*p->view);
        EXPECT_TRUE(handle.shown) << "the fill handle is offered";
        return {p->layout.WidgetX(handle.x) - 1, p->layout.RowY(handle.viewLine) + p->layout.RowHeight() - 1};
    }
    static bool MoveTo(uint64_t id, int x, int y)
    {
        if (!XDo(id, {"mousemove", "--window", "WID", std::to_string(x), std::to_string(y)}))
            return false;
        GtkTestSettle(1);
        return true;
    }
    /// Presses on the fill handle, drags it rows down in steps and releases, holding key
    /// (may be empty) from the press on.
    static bool DragHandle(uint64_t id, int rows, const std::string& key)
    {
        COVPane* p = Pane(id);
        const auto [hx, hy] = HandlePoint(id);
        const auto [fx, fy] = WindowPoint(id, hx, hy);
        const double toY = hy + rows * p->layout.RowHeight();
        const int ty = fy + int(std::lround(rows * p->layout.RowHeight()));
        if (!MoveTo(id, fx, fy) || !XDo(id, {"mousedown", "1"}))
            return false;
        EXPECT_TRUE(SpinUntil([&] { return p->fillDrag; })) << "the press took the handle";
        if (!key.empty() && !XDo(id, {"keydown", key}))
            return false;
        for (int step = 1; step <= 6; ++step)
            if (!MoveTo(id, fx, fy + (ty - fy) * step / 6))
                return false;
        EXPECT_TRUE(SpinUntil([&] { return std::abs(p->dragY - toY) < p->layout.RowHeight() / 2.0; }))
            << "the pane saw the pointer at the target";
        if (!XDo(id, {"mouseup", "1"}))
            return false;
        EXPECT_TRUE(SpinUntil([&] { return !p->fillDrag; })) << "the release ended the drag";
        return key.empty() || XDo(id, {"keyup", key});
    }
    /// An Alt drag over the first two characters of a line makes a box of them.
    static void BoxOverTwoCharacters(uint64_t id, int64_t line)
    {
        COVPane* p = Pane(id);
        const auto [fx, fy] = CharPoint(id, 0, line);
        const auto [sx, sy] = WindowPoint(id, fx - p->layout.ColumnWidth() / 2, fy);
        const auto [ex, ey] = WindowPoint(id, fx + p->layout.ColumnWidth() * 1.5, fy);
        ASSERT_TRUE(MoveTo(id, sx, sy));
        ASSERT_TRUE(XDo(id, {"keydown", "alt", "mousedown", "1"}));
        ASSERT_TRUE(MoveTo(id, (sx + ex) / 2, ey));
        ASSERT_TRUE(MoveTo(id, ex, ey));
        ASSERT_TRUE(XDo(id, {"mouseup", "1", "keyup", "alt"}));
        ASSERT_TRUE(SpinUntil([&] {
            const CViewData& d = p->view->m_ViewData;
            return d.m_bSel && d.m_bBox && PosEqual(d.m_ptSelEnd, {2, line});
        })) << "a box over two characters";
    }
    uint64_t OpenCells(const std::string& text, const std::string& name = "cells.csv")
    {
        const uint64_t id = Open(name, text);
        if (id == 0)
            return 0;
        EXPECT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100 && Pane(id)->layout.RowHeight() > 0; }));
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
    static bool CellsAre(uint64_t id, CPointU topLeft, CPointU bottomRight)
    {
        CPointU a, b;
        return Pane(id)->view->GetCellSelection(a, b) && PosEqual(a, topLeft) && PosEqual(b, bottomRight);
    }
    /// Selects cells of column 0 from line first to line last with a click and a Shift click.
    static void SelectColumnZero(uint64_t id, int64_t first, int64_t last)
    {
        ASSERT_TRUE(ClickChar(id, 0, first, false));
        if (last != first) {
            ASSERT_TRUE(ClickChar(id, 0, last, true));
        }
        ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {0, first}, {0, last}); }));
    }
};

/// The texts of the labels under root, for a failure's message.
std::string Labels(GtkWidget* root)
{
    std::string out;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child))
            out += std::string("[") + gtk_label_get_text(GTK_LABEL(child)) + "]";
        out += Labels(child);
    }
    return out;
}

const std::string TenEmptyRows = "\n\n\n\n\n\n\n\n\n\n";

TEST_F(FillWindowTest, ADraggedHandleContinuesTheSeriesTheOptionsCopyAndOneUndoTakesItBack)
{
    const std::string original = "1\n2\n" + TenEmptyRows;
    const uint64_t id = OpenCells(original);
    ASSERT_NE(id, 0u);
    SelectColumnZero(id, 0, 1);
    COVPane* p = Pane(id);

    ASSERT_TRUE(DragHandle(id, 4, ""));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1\n2\n3\n4\n5\n6\n" + TenEmptyRows.substr(4); })) << Text(id);
    EXPECT_TRUE(CellsAre(id, {0, 0}, {0, 5})) << "the filled range stays selected";

    // The options button beside the handle opens the menu; copying replaces the series.
    ASSERT_TRUE(SpinUntil([&] { return p->view->m_nFillOption != 0; })) << "the options button is offered";
    const auto [hx, hy] = HandlePoint(id);
    const auto [bx, by] =
        WindowPoint(id, hx + 1 + FillOptionsOffset + FillOptionsWidth / 2, hy + 1 + FillOptionsOffset / 2 + FillOptionsHeight / 2);
    ASSERT_TRUE(GtkTestXDoHandled(Xid(id), {"mousemove", "--window", "WID", std::to_string(bx), std::to_string(by), "click", "1"}));
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (menu = GtkTestOpenPopover(GTK_WIDGET(p->text))) != nullptr; }))
        << "the options menu opens";
    GtkWidget* copy = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (copy = GtkTestLabelShowing(menu, "Fill by Copying")) != nullptr; }))
        << Labels(menu);
    EXPECT_NE(GtkTestLabelShowing(menu, "Continue Likewise"), nullptr);
    EXPECT_NE(GtkTestLabelShowing(menu, "Continue as New"), nullptr);
    ASSERT_TRUE(GtkTestClickMiddle(copy));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1\n2\n1\n2\n1\n2\n" + TenEmptyRows.substr(4); })) << Text(id);
    EXPECT_NE(p->view->m_nFillOption, 0) << "the button stays for a further change";

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << "one Ctrl+Z: " << Text(id);
    EXPECT_TRUE(SpinUntil([&] { return p->view->m_nFillOption == 0; })) << "the undo takes the button away";
}

// A failure the column writer meets during a drag is told once: its words in the status
// bar once (each telling also rings the bell), the text as before.
TEST_F(FillWindowTest, AFillTheWriterRefusesIsToldOnce)
{
    const std::string original = "1\n2\n" + TenEmptyRows;
    const uint64_t id = OpenCells(original);
    ASSERT_NE(id, 0u);
    SelectColumnZero(id, 0, 1);
    COVPane* p = Pane(id);
    int messages = 0;
    const gulong told = g_signal_connect_swapped(p->editor, "status-message", G_CALLBACK(+[](int* n) { ++*n; }),
                                                 &messages);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
    doc.m_nColumnFaultLine = 3;
    doc.m_nColumnFaultStatus = ov::HRESULT(0x80004005u);

    ASSERT_TRUE(DragHandle(id, 4, ""));
    EXPECT_TRUE(SpinUntil([&] { return messages > 0; })) << "the refusal is told";
    GtkTestSettle();
    EXPECT_EQ(messages, 1) << "told once";
    EXPECT_EQ(p->message, OVErrorCodeText(int32_t(0x80004005u)));
    EXPECT_EQ(Text(id), original);
    g_signal_handler_disconnect(p->editor, told);
    doc.m_nAutoFillFaultForTest = 0;
    doc.m_nColumnFaultLine = -1;
}

// A drag of the fill handle over a file read in place that another program cut after the
// open is refused in the file-changed words, told once, and changes nothing (on main the
// fill's own refusal was told only by the window, and its script form told nothing).
TEST_F(FillWindowTest, ADragOverAFileCutOnDiskIsToldOnceInTheFileChangedWords)
{
    const bool tempRead = g_bUseTempFileRead;
    g_bUseTempFileRead = true;
    OVSetOptionInt("TempFileSize", 1);
    // Large enough to be read in place (from 1.5 MiB with the smallest temporary-file size).
    std::string original = "1\n2\n" + TenEmptyRows;
    while (original.size() < (3u << 20) / 2)
        original += "x,y\n";
    const uint64_t id = OpenCells(original, "large.csv");
    if (id != 0) {
        EXPECT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60));
    }
    OVRemoveOption("TempFileSize");
    g_bUseTempFileRead = tempRead;
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(doc.ReadsLinesInPlace()) << OVDocumentOf(id)->DiskMode();
    SelectColumnZero(id, 0, 1);
    COVPane* p = Pane(id);
    int messages = 0;
    const gulong told = g_signal_connect_swapped(p->editor, "status-message", G_CALLBACK(+[](int* n) { ++*n; }),
                                                 &messages);
    ASSERT_EQ(::truncate(OVDocumentOf(id)->Path().c_str(), 2), 0);
    const size_t undo = doc.m_UndoList.Size();

    ASSERT_TRUE(DragHandle(id, 4, ""));
    EXPECT_TRUE(SpinUntil([&] { return messages > 0; })) << "the refusal is told";
    GtkTestSettle();
    EXPECT_EQ(messages, 1) << "told once";
    EXPECT_EQ(p->message, OVErrorCodeText(int32_t(0x8007001Eu)));
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_FALSE(doc.m_bModified);
    g_signal_handler_disconnect(p->editor, told);
}

TEST_F(FillWindowTest, AClickOnTheHandleKeepsWhatRedoOffers)
{
    const std::string original = "1\n2\n" + TenEmptyRows;
    const std::string filled = "1\n2\n3\n4\n" + TenEmptyRows.substr(2);
    const uint64_t id = OpenCells(original);
    ASSERT_NE(id, 0u);
    SelectColumnZero(id, 0, 1);
    ASSERT_TRUE(DragHandle(id, 2, ""));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == filled; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_FALSE(doc.m_RedoList.Empty()) << "redo offers the fill";

    // A press and release on the handle where it is fills nothing and keeps the redo step.
    SelectColumnZero(id, 0, 1);
    COVPane* p = Pane(id);
    const auto [hx, hy] = HandlePoint(id);
    const auto [fx, fy] = WindowPoint(id, hx, hy);
    ASSERT_TRUE(MoveTo(id, fx, fy));
    ASSERT_TRUE(XDo(id, {"mousedown", "1"}));
    ASSERT_TRUE(SpinUntil([&] { return p->fillDrag; })) << "the press took the handle";
    ASSERT_TRUE(XDo(id, {"mouseup", "1"}));
    ASSERT_TRUE(SpinUntil([&] { return !p->fillDrag; }));
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.m_RedoList.Empty()) << "the click kept what redo offers";
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == filled; })) << "redo gives the fill back: " << Text(id);
}

// A drag of the handle over cells that already hold the series writes what they hold:
// nothing is done, so the title keeps no change mark and Undo offers no step for it.
TEST_F(FillWindowTest, ADragOverCellsThatHoldTheSeriesAlreadyChangesNothing)
{
    const std::string original = "1\n2\n3\n4\n" + TenEmptyRows;
    const uint64_t id = OpenCells(original);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    SelectColumnZero(id, 0, 1);
    ASSERT_FALSE(doc.m_bModified);
    const size_t undo = doc.m_UndoList.Size();
    ASSERT_TRUE(DragHandle(id, 2, ""));
    // The release ended the drag; the events it queued have run once an idle call has.
    bool idle = false;
    g_idle_add(
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return gboolean(G_SOURCE_REMOVE);
        },
        &idle);
    ASSERT_TRUE(SpinUntil([&] { return idle; }));
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.m_bModified) << "a fill that changed nothing marks nothing";
    EXPECT_EQ(doc.m_UndoList.Size(), undo) << "no undo step";
}

TEST_F(FillWindowTest, AShiftDragCopiesAndADoubleClickFillsToTheLastRow)
{
    const uint64_t id = OpenCells("1\n2\n" + TenEmptyRows);
    ASSERT_NE(id, 0u);
    SelectColumnZero(id, 0, 1);
    ASSERT_TRUE(DragHandle(id, 4, "shift"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1\n2\n1\n2\n1\n2\n" + TenEmptyRows.substr(4); })) << Text(id);

    const uint64_t other = OpenCells("7,a\n,b\n,c\n,d\n", "seven.csv");
    ASSERT_NE(other, 0u);
    SelectColumnZero(other, 0, 0);
    const auto [hx, hy] = HandlePoint(other);
    const auto [px, py] = WindowPoint(other, hx, hy);
    ASSERT_TRUE(GtkTestXDoHandled(Xid(other), {"mousemove", "--window", "WID", std::to_string(px), std::to_string(py),
                                               "click", "--repeat", "2", "--delay", "60", "1"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(other) == "7,a\n7,b\n7,c\n7,d\n"; })) << Text(other);
    ASSERT_TRUE(Keys(other, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(other) == "7,a\n,b\n,c\n,d\n"; })) << "one Ctrl+Z: " << Text(other);
}

TEST_F(FillWindowTest, FlashFillFillsTheColumnFromAnExample)
{
    const uint64_t id = OpenCells("ann smith,ann\nbob jones,\ncy lee,\n");
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(ClickChar(id, 10, 0, false)) << "a click on the example";
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {1, 0}, {1, 0}); }));
    ASSERT_TRUE(Activate("flashFill", 0)) << "CSV > Fill > Flash Fill";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "ann smith,ann\nbob jones,bob\ncy lee,cy\n"; })) << Text(id);
    EXPECT_EQ(Pane(id)->message.rfind("The column was flash-filled.", 0), 0u) << "the status bar: " << Pane(id)->message;
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "ann smith,ann\nbob jones,\ncy lee,\n"; })) << Text(id);

    // Outside cell selection mode the command does not apply.
    const uint64_t plain = Open("plain.txt", "ann smith\n");
    ASSERT_NE(plain, 0u);
    ASSERT_FALSE(OVCellMode(OVDocumentPanes(plain).front()));
    EXPECT_FALSE(Enabled("flashFill"));
}

// A document narrowed to its lines 1 to 3 (Edit > Narrowing > Narrow to Selection): Flash
// Fill clicked in the CSV menu fills the column inside the narrowed lines only, the lines
// above and below keep their cells; one Ctrl+Z gives the old cells back, the example's cell
// still selected.
TEST_F(FillWindowTest, FlashFillOfANarrowedDocumentFillsItsLinesOnly)
{
    const std::string before = "ada lee,\nann smith,ann\nbob jones,\ncy lee,\ndee poe,\n";
    const uint64_t id = OpenCells(before);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    SelectColumnZero(id, 1, 3);
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"Edit", "Narrowing", "Narrow to Selection"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nRestrictTop == 1 && doc.m_nRestrictBottom == 4; }))
        << doc.m_nRestrictTop << ".." << doc.m_nRestrictBottom;
    ASSERT_TRUE(ClickChar(id, 10, 1, false)) << "a click on the example";
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {1, 1}, {1, 1}); }));
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"CSV", "Fill", "Flash Fill"}));
    const std::string filled = "ada lee,\nann smith,ann\nbob jones,bob\ncy lee,cy\ndee poe,\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == filled; })) << Text(id);
    EXPECT_EQ(Pane(id)->message.rfind("The column was flash-filled.", 0), 0u) << "the status bar: " << Pane(id)->message;
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == before; })) << "one Ctrl+Z: " << Text(id);
    EXPECT_TRUE(CellsAre(id, {1, 1}, {1, 1})) << "the example's cell selected as before";
    EXPECT_FALSE(doc.m_bModified);
}

// A flash fill whose cells are wider than their column fits the column to them; one Ctrl+Z
// gives the text back with the widths of before, Ctrl+Y the fitted ones again.
TEST_F(FillWindowTest, FlashFillIsUndoneWithItsWidths)
{
    const std::string before = "ann,ann\nbartholomew-jones,\ncy,\n";
    const uint64_t id = OpenCells(before);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const std::vector<int32_t> widths = doc.m_anSepPos;
    ASSERT_TRUE(ClickChar(id, 5, 0, false)) << "a click on the example";
    ASSERT_TRUE(SpinUntil([&] { return CellsAre(id, {1, 0}, {1, 0}); }));
    ASSERT_TRUE(Activate("flashFill", 0)) << "CSV > Fill > Flash Fill";
    const std::string filled = "ann,ann\nbartholomew-jones,bartholomew-jones\ncy,cy\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == filled; })) << Text(id);
    const std::vector<int32_t> fitted = doc.m_anSepPos;
    ASSERT_NE(fitted, widths) << "the filled cells widen their column";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == before; })) << Text(id);
    EXPECT_EQ(doc.m_anSepPos, widths) << "the widths follow the text back";
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == filled; })) << Text(id);
    EXPECT_EQ(doc.m_anSepPos, fitted);
}

TEST_F(FillWindowTest, TheFillDialogsEntriesPrepareAndApplyOneFill)
{
    const uint64_t id = OpenCells("1\n2\n\n\n\n\n");
    ASSERT_NE(id, 0u);
    SelectColumnZero(id, 0, 1);
    OvEditorView* pane = OVDocumentPanes(id).front();
    EXPECT_EQ(OVAutoFillEnd(pane, 1, 5, 1, 1), int32_t(0x80004005u)) << "nothing prepared";

    int64_t diff = 0, lines = 0;
    int32_t dir = -1, type = -1;
    bool multiple = false, cells = false;
    ASSERT_TRUE(OVAutoFillBegin(pane, &diff, &lines, &dir, &type, &multiple, &cells));
    EXPECT_EQ(diff, 1);
    EXPECT_GT(lines, 2);
    EXPECT_EQ(dir, 1) << "down";
    EXPECT_EQ(type, 1) << "a series";
    EXPECT_TRUE(multiple);
    EXPECT_TRUE(cells);
    CAutoFillDialog engine;
    ASSERT_TRUE(Pane(id)->view->AutoFillDialogBegin(engine));
    EXPECT_EQ(lines, engine.lines - 2) << "the count proposed leaves the two examples out";
    ASSERT_TRUE(OVAutoFillBegin(pane, &diff, &lines, &dir, &type, &multiple, &cells));
    EXPECT_EQ(OVAutoFillEnd(pane, 1, 5, 7, 1), int32_t(0x80070057u)) << "no such direction";
    EXPECT_EQ(OVAutoFillEnd(pane, 1, INT64_MAX, 1, 1), int32_t(0x80070057u)) << "no room for the examples in the count";
    EXPECT_GT(OVAutoFillEnd(pane, 1, 3, 1, 1), 0);
    EXPECT_EQ(Text(id), "1\n2\n3\n4\n5\n\n") << "three new cells after the two examples";
    EXPECT_EQ(OVAutoFillEnd(pane, 1, 3, 1, 1), int32_t(0x80004005u)) << "the prepared fill was used up";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "1\n2\n\n\n\n\n"; })) << "one Ctrl+Z: " << Text(id);

    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 1;
    EXPECT_FALSE(OVAutoFillBegin(pane, &diff, &lines, &dir, &type, &multiple, &cells)) << "a read-only document";
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 0;
}

// In plain text, and in a comma-separated document outside cell selection mode, the handle
// of a box repeats the box's text down the lines (not the cells).
TEST_F(FillWindowTest, InPlainTextTheHandleOfABoxRepeatsItsText)
{
    struct CCase {
        const char* name;
        const char* file;
        std::string text, filled;
        bool csv;
    };
    const CCase cases[] = {
        {"plain text", "box.txt", "ab\n\n\n", "ab\nab\nab\n", false},
        {"comma-separated outside cell selection mode", "box.csv", "ab,cd\n\n\n", "ab,cd\nab\nab\n", true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open(c.file, c.text);
        ASSERT_NE(id, 0u);
        COVPane* p = Pane(id);
        ASSERT_TRUE(SpinUntil([&] { return p->layout.Width() > 100 && p->layout.RowHeight() > 0; }));
        if (c.csv) {
            CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
            if (doc.m_nCsvMode != 1) {
                EXPECT_TRUE(Activate("setCsvMode", 1)) << "CSV > CSV";
            }
            if (OVCellMode(OVDocumentPanes(id).front())) {
                EXPECT_TRUE(ActivateItem("toggleCellMode", 0)) << "CSV > Cell Selection Mode off";
            }
            ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 1 && !OVCellMode(OVDocumentPanes(id).front()); }));
        }
        BoxOverTwoCharacters(id, 0);
        ASSERT_TRUE(DragHandle(id, 2, "shift"));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == c.filled; })) << Text(id);
        ASSERT_TRUE(Keys(id, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == c.text; })) << "one Ctrl+Z: " << Text(id);
    }
}

// A bookmark on the last line stays on it when the handle of a box on that line, dragged
// below it, adds a line for the fill; one Ctrl+Z takes the line away again.
TEST_F(FillWindowTest, ABookmarkOnTheLastLineStaysThereWhenADragAddsALine)
{
    const uint64_t id = Open("marked.txt", "x\nab");
    ASSERT_NE(id, 0u);
    COVPane* p = Pane(id);
    ASSERT_TRUE(SpinUntil([&] { return p->layout.Width() > 100 && p->layout.RowHeight() > 0; }));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_EQ(doc.BookmarkToggle(1, 1), 1);
    BoxOverTwoCharacters(id, 1);
    ASSERT_TRUE(DragHandle(id, 1, "shift"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "x\nab\nab"; })) << Text(id);
    EXPECT_TRUE(doc.IsBookmarkLine(1)) << "the bookmark stays on its line";
    EXPECT_FALSE(doc.IsBookmarkLine(2)) << "the added line takes no bookmark";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "x\nab"; })) << "one Ctrl+Z: " << Text(id);
}

}  // namespace
