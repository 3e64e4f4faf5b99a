// CSV > Clear Contents clicked in the menu bar over two cells of a record whose quoted cell
// Return broke over two lines: the record is read over both lines, the cells go whole (the
// line break too), the record's other cells stay; one Ctrl+Z gives the two lines back and
// Ctrl+Y clears them again. Remove Empty Columns over such a record reads it the same way.
// Ctrl+X over whole rows takes such a record whole, from whichever of its lines the rows were
// selected; Clear Contents over one that runs out of the narrowed lines is refused in words.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

constexpr int64_t RemoveEmptyColumnsTag = 4;
constexpr int64_t ClearContentsTag = 6;

TEST_F(CsvDialogsWindowTest, ClearContentsByTheMenuClearsACellOverTwoLinesWhole)
{
    const uint64_t id = Open("records.csv", "a,\"pq,r\",b\nc,d\n");
    ASSERT_NE(id, 0u);
    ov::CBasicView& view = View(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    // Return typed inside the quoted cell breaks its line: the record runs over two lines.
    const std::string broken = "a,\"p\nq,r\",b\nc,d\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 0, broken)) << Text(id);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    ASSERT_EQ(doc.GetLogicalLines(), 4) << "a line of its own";
    // Cells 0 and 1 of the record, the second running on to the next line.
    ASSERT_TRUE(view.SetCellMode(true));
    view.ClickCell(doc.CellToLogical(CPointU{0, 0}, nullptr), false);
    view.ClickCell(doc.CellToLogical(CPointU{1, 0}, nullptr), true);
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "csvMenuCommand", ClearContentsTag, path));
    EXPECT_EQ(path, (std::vector<std::string>{"CSV", "Clear Contents"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == ",,b\nc,d\n"; })) << Text(id);
    // One undo step gives the record's two lines back, by the keys; redo clears again.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == broken; })) << Text(id);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == ",,b\nc,d\n"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// CSV > Remove Empty Columns clicked in the menu bar judges a record whose quoted cell holds
// a line break by its own cells: the empty column goes, the column whose text stands only on
// the record's later line stays; one Ctrl+Z gives the column back.
TEST_F(CsvDialogsWindowTest, RemoveEmptyColumnsByTheMenuKeepsACellOnARecordsLaterLine)
{
    const std::string before = "a,,\"p\nq\",x\nb,,c,\n";
    const uint64_t id = Open("records.csv", before);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "csvMenuCommand", RemoveEmptyColumnsTag, path));
    EXPECT_EQ(path, (std::vector<std::string>{"CSV", "Remove Empty Columns"}));
    const std::string after = "a,\"p\nq\",x\nb,c,\n";
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == after; })) << Text(id);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == before; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// Ctrl+X over the whole row of a record whose quoted cell Return broke over two lines cuts
// the record whole, never its first line alone; one Ctrl+Z gives the record back.
TEST_F(CsvDialogsWindowTest, CtrlXOverWholeRowsCutsARecordOverTwoLinesWhole)
{
    const uint64_t id = Open("records.csv", "a,\"pq\",b\nc,d\n");
    ASSERT_NE(id, 0u);
    ov::CBasicView& view = View(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    // Return typed inside the quoted cell breaks its line: the record runs over two lines.
    const std::string before = "a,\"p\nq\",b\nc,d\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 0, before)) << Text(id);
    OvEditorView* pane = OVDocumentPanes(id).front();
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    ASSERT_EQ(doc.GetLogicalLines(), 4) << "a line of its own";
    ASSERT_TRUE(view.SetCellMode(true));
    // Every cell of the record's row.
    view.ClickCell(doc.CellToLogical(CPointU{0, 0}, nullptr), false);
    view.ClickCell(doc.CellToLogical(CPointU{2, 0}, nullptr), true);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+x"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "c,d\n"; })) << Text(id);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == before; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// CSV > Clear Contents clicked in the menu bar over cells of a record that runs out of the
// narrowed lines (its second line, broken off by Return, below them): refused in words,
// nothing changed, no undo step.
TEST_F(CsvDialogsWindowTest, ClearContentsByTheMenuOverARecordRunningOutOfTheNarrowedLinesIsRefused)
{
    const uint64_t id = Open("records.csv", "x,y\nc,d\na,\"pq\",b\n");
    ASSERT_NE(id, 0u);
    ov::CBasicView& view = View(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    // Return typed inside the quoted cell breaks its line: the record runs over two lines.
    const std::string before = "x,y\nc,d\na,\"p\nq\",b\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 2, before)) << Text(id);
    OvEditorView* pane = OVDocumentPanes(id).front();
    ASSERT_EQ(doc.GetLogicalLines(), 5) << "a line of its own";
    ASSERT_TRUE(view.SetCellMode(true));
    const size_t undo = doc.m_UndoList.Size();
    std::string told;
    const gulong handler =
        g_signal_connect(pane, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                             *static_cast<std::string*>(data) = text ? text : "";
                         }),
                         &told);
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    ASSERT_TRUE(doc.AnyRestrict());
    view.ClickCell(doc.CellToLogical(CPointU{1, 1}, nullptr), false);
    view.ClickCell(doc.CellToLogical(CPointU{1, 2}, nullptr), true);
    ASSERT_TRUE(view.HasSelection());
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "csvMenuCommand", ClearContentsTag, path));
    EXPECT_EQ(path, (std::vector<std::string>{"CSV", "Clear Contents"}));
    EXPECT_TRUE(SpinUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, OVErrorCodeText(int32_t(0xA00000A5u)));
    EXPECT_EQ(Text(id), before);
    EXPECT_EQ(doc.m_UndoList.Size(), undo) << "no undo step";
    g_signal_handler_disconnect(pane, handler);
    doc.m_nRestrictTop = doc.m_nRestrictBottom = -1;
}

}  // namespace
