// Column commands over a record whose quoted cell Return broke over two lines, by real
// input: separators typed on the record's later line count that line by itself; Indent of a
// column clicked in the menu bar goes in front of each row's cell (the record's on its
// first line), one over the quoted cell holding the line break is refused in words, and
// Ctrl+Z and Ctrl+Y give back text and columns; Ctrl+X over whole rows in cell mode takes
// the record whole and leaves the columns of the rows left, one Ctrl+Z gives rows and
// columns back.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

constexpr int64_t IndentTag = 14;
constexpr uint32_t ChangesRecord = 0xA00000C9u;

TEST_F(CsvDialogsWindowTest, SeparatorsTypedOnARecordsLaterLineCountThatLine)
{
    const uint64_t id = Open("records.csv", "a,\"pq,r\",b\nc,d,e\n");
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    const std::string broken = "a,\"p\nq,r\",b\nc,d,e\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 0, broken)) << Text(id);
    ASSERT_EQ(doc.GetSepPosCount(), 3);
    // Three commas at the start of the record's later line, inside its quoted cell: the
    // line read by itself holds six cells.
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 0, 1, false);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "comma", "comma", "comma"}));
    const std::string typed = "a,\"p\n,,,q,r\",b\nc,d,e\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == typed; })) << Text(id);
    EXPECT_EQ(doc.GetLogicalLines(), 4) << "the record's lines stay apart";
    EXPECT_EQ(doc.GetSepPosCount(), 6);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == broken; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, IndentByTheMenuOverARecordOverTwoLinesAndItsRefusal)
{
    const uint64_t id = Open("records.csv", "a,\"pq,r\",b\nc,d,e\n");
    ASSERT_NE(id, 0u);
    ov::CBasicView& view = View(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    const std::string broken = "a,\"p\nq,r\",b\nc,d,e\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 0, broken)) << Text(id);
    const std::vector<int32_t> widthsBefore = doc.m_anSepPos;
    // Column 0 selected: the indentation goes in front of each row's first cell.
    ASSERT_GE(view.SelectColumns(0, 0, false), 0);
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "convertText", IndentTag, path));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != broken; })) << Text(id);
    const std::string indented = Text(id);
    const std::string prefix = indented.substr(0, indented.find('a'));
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.find_first_not_of(" \t"), std::string::npos) << prefix;
    EXPECT_EQ(indented, prefix + "a,\"p\nq,r\",b\n" + prefix + "c,d,e\n");
    const std::vector<int32_t> widthsIndented = doc.m_anSepPos;
    // Column 1, the quoted cell holding the line break: refused in words, nothing changed.
    std::string told;
    const gulong handler =
        g_signal_connect(pane, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                             *static_cast<std::string*>(data) = text ? text : "";
                         }),
                         &told);
    const size_t undo = doc.m_UndoList.Size();
    ASSERT_GE(view.SelectColumns(1, 1, false), 0);
    ASSERT_TRUE(ClickMenuPath(id, "convertText", IndentTag, path));
    EXPECT_TRUE(SpinUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, OVErrorCodeText(int32_t(ChangesRecord)));
    EXPECT_EQ(Text(id), indented);
    EXPECT_EQ(doc.m_UndoList.Size(), undo) << "no undo step";
    g_signal_handler_disconnect(pane, handler);
    // Ctrl+Z gives back the text and the columns; Ctrl+Y indents again.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == broken; })) << Text(id);
    EXPECT_EQ(doc.m_anSepPos, widthsBefore);
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == indented; })) << Text(id);
    EXPECT_EQ(doc.m_anSepPos, widthsIndented);
}

TEST_F(CsvDialogsWindowTest, CtrlXOverWholeRowsOfTheWidestRecordLeavesTheColumnsOfTheRowsLeft)
{
    const uint64_t id = Open("records.csv", "a,\"pq\",b,x,y\nc,d\n");
    ASSERT_NE(id, 0u);
    ov::CBasicView& view = View(id);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* pane = OVDocumentPanes(id).front();
    const std::string xid = Xid(GTK_WIDGET(OVDocumentWindow(id)));
    const std::string before = "a,\"p\nq\",b,x,y\nc,d\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 4, 0, before)) << Text(id);
    ASSERT_EQ(doc.GetSepPosCount(), 5);
    const std::vector<int32_t> widths = doc.m_anSepPos;
    ASSERT_TRUE(view.SetCellMode(true));
    // Every cell of the record's row.
    view.ClickCell(doc.CellToLogical(CPointU{0, 0}, nullptr), false);
    view.ClickCell(doc.CellToLogical(CPointU{4, 0}, nullptr), true);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+x"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "c,d\n"; })) << Text(id);
    EXPECT_EQ(doc.GetSepPosCount(), 2) << "the columns of the rows left";
    ASSERT_TRUE(GtkTestXDo(xid, {"windowfocus", "--sync", "WID", "key", "--window", "WID", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == before; })) << Text(id);
    EXPECT_EQ(doc.m_anSepPos, widths) << "one Ctrl+Z gives the columns back with the rows";
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
