// The CSV menu's column commands in a document window under Xvfb: a comma table in cell
// selection mode, a real click on a cell, CSV ▸ Columns ▸ Insert Column Left through its
// item's action with the new cell selected, "ID_TRANSPOSE" turning rows into columns, two
// real Ctrl+Z giving the start back, "ID_COPY_COLUMN" putting a column's cells on the
// clipboard (read back as text/plain) and "ID_CUT_COLUMN" removing the column after copying
// it, also with a cell edit open on it, and nothing cut when the copy runs out of memory;
// the same items disabled on a read-only document; Clear Contents over cells chosen by a
// click and Shift+Right leaving the caret in the current cell; CSV > Transpose refused in
// words over a ragged table and under a filter; Move Column Right taking a record over two
// lines whole, and Ctrl+Z giving it back; Insert Column Left failing part-way saying in the
// status line that the changed lines stay (as one step a real Ctrl+Z takes back, or, without
// undo, changed for good), never that nothing was changed.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/find/gtk/document_filter.h"
#include "app/find/gtk/filter_bar.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/pane_geometry.h"
#include "core/document/basic_doc.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/view/alloc_failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;

class ColumnCommandsWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("ColumnCommands", "columns"); }
    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// A real click (xdotool) in the middle of the character at a logical position.
    static bool ClickChar(uint64_t id, int64_t x, int64_t line) { return ClickCharAt(id, x, line, 0.5); }
    /// The clipboard's text as another program reads it: the "text/plain" form, read
    /// without blocking the main loop that writes it.
    static std::string ClipboardPlainText(uint64_t id)
    {
        struct CRead {
            bool done = false;
            std::string text = "<none>";
            GOutputStream* sink = nullptr;
        } read;
        GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id)));
        static const char* mimes[] = {"text/plain", nullptr};
        gdk_clipboard_read_async(
            clipboard, mimes, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* r = static_cast<CRead*>(data);
                GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
                if (!stream) {
                    r->done = true;
                    return;
                }
                r->sink = g_memory_output_stream_new_resizable();
                g_output_stream_splice_async(
                    r->sink, stream,
                    GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                    G_PRIORITY_DEFAULT, nullptr,
                    [](GObject* sink, GAsyncResult* spliced, gpointer data) {
                        auto* r = static_cast<CRead*>(data);
                        if (g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), spliced, nullptr) >= 0) {
                            auto* memory = G_MEMORY_OUTPUT_STREAM(sink);
                            r->text.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                                           g_memory_output_stream_get_data_size(memory));
                        }
                        r->done = true;
                    },
                    r);
                g_object_unref(stream);
            },
            &read);
        EXPECT_TRUE(SpinUntil([&] { return read.done; }));
        if (read.sink)
            g_object_unref(read.sink);
        return read.text;
    }
    /// Opens `name` holding `text` as a comma table (CSV > CSV when its lines are too few to
    /// detect).
    void OpenTable(const char* name, const std::string& text, uint64_t& id)
    {
        id = Open(name, text);
        ASSERT_NE(id, 0u);
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        if (doc.m_nCsvMode == 0) {
            ASSERT_TRUE(ActivateItem("setCsvMode", 1));
        }
        ASSERT_EQ(doc.m_nCsvMode, 1);
    }
    /// The same in cell mode (CSV > Cell Mode), its columns laid out.
    void OpenTableInCellMode(const char* name, const std::string& text, uint64_t& id)
    {
        ASSERT_NO_FATAL_FAILURE(OpenTable(name, text, id));
        OvEditorView* editor = OVDocumentPanes(id).front();
        if (!OVCellMode(editor)) {
            ASSERT_TRUE(ActivateItem("toggleCellMode", 0));
        }
        ASSERT_TRUE(OVCellMode(editor));
        ASSERT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100; }));
    }
    /// The line end between copied rows: the document's own when its configuration keeps
    /// line ends on the clipboard, else CR LF.
    static std::string CopiedLineEnd(uint64_t id)
    {
        const CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        return doc.m_pConfig && doc.m_pConfig->m_CustomizeInfo.m_bNoChangeCrLf ? "\n" : "\r\n";
    }
};

TEST_F(ColumnCommandsWindowTest, InsertTransposeUndoCopyAndCutColumns)
{
    const std::string start = "a,b,c\n1,2,3\n";
    uint64_t id = 0;
    // Two lines are too few to detect: CSV > CSV puts the table in comma mode.
    ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode("table.csv", start, id));

    ASSERT_TRUE(ClickChar(id, 2, 0)) << "a click on b";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 0; }));

    // The items the user chooses: in the CSV menu, under their own labels.
    for (const auto& [action, label] : {std::pair{"insertColumnLeft", "Insert Column Left"},
                                        std::pair{"insertColumnRight", "Insert Column Right"},
                                        std::pair{"makeColumnsSame", "Make Columns Same"}}) {
        std::vector<std::string> path;
        ASSERT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), action, path)) << action;
        EXPECT_EQ(path.front(), "CSV");
        EXPECT_EQ(path.back(), label);
    }
    ASSERT_TRUE(ActivateItem("insertColumnLeft", 0)) << "CSV > Columns > Insert Column Left";
    EXPECT_EQ(Text(id), "a,,b,c\n1,,2,3\n");
    EXPECT_EQ(d.m_ptCell.x, 1) << "the new column's cell is selected";
    EXPECT_EQ(d.m_ptCell.y, 0);
    EXPECT_EQ(d.m_ptCellAnchor.x, 1);

    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_TRANSPOSE"));
    EXPECT_EQ(Text(id), "a,1\n,\nb,2\nc,3\n");

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,,b,c\n1,,2,3\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);

    ASSERT_TRUE(ClickChar(id, 4, 0)) << "a click on c";
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 2 && d.m_ptCell.y == 0; }));
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_COPY_COLUMN"));
    // Each row keeps its line end (the last line ends with one).
    const std::string column = "c" + CopiedLineEnd(id) + "3" + CopiedLineEnd(id);
    EXPECT_EQ(ClipboardPlainText(id), column);
    EXPECT_EQ(Text(id), start) << "a copy changes nothing";

    // The clipboard emptied first, so that the cut's copy is seen to come from it.
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id))), "other");
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_CUT_COLUMN"));
    EXPECT_EQ(ClipboardPlainText(id), column);
    EXPECT_EQ(Text(id), "a,b\n1,2\n");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);

    // A cell edit open on c: the cut ends it first, so the clipboard holds what was typed, and
    // one Ctrl+Z gives the column back with it.
    ASSERT_TRUE(ClickChar(id, 4, 0)) << "a click on c";
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 2 && d.m_ptCell.y == 0; }));
    ASSERT_TRUE(Keys(id, {"Return", "z"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_bCellEdit != 0 && Text(id) == "a,b,cz\n1,2,3\n"; })) << Text(id);
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_CUT_COLUMN"));
    EXPECT_EQ(d.m_bCellEdit, 0);
    EXPECT_EQ(ClipboardPlainText(id), "cz" + CopiedLineEnd(id) + "3" + CopiedLineEnd(id));
    EXPECT_EQ(Text(id), "a,b\n1,2\n");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b,cz\n1,2,3\n"; })) << Text(id);
}

// CSV > Columns > Move Column Right over a table whose first record runs over two lines (a
// quoted cell holding a line break), in cell selection mode after a real click: the record
// moves whole, its line break inside the moved cell, the selected cell goes with its column;
// one real Ctrl+Z gives the text and the selected cell back, and the document is no longer
// modified.
TEST_F(ColumnCommandsWindowTest, MoveColumnRightTakesARecordOverTwoLinesWhole)
{
    const std::string start = "a,\"p\nq\",b\nc,d,e\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode("records.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(ClickChar(id, 2, 0)) << "a click on the quoted cell";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 0; }));
    std::vector<std::string> path;
    ASSERT_TRUE(csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "moveColumnRight", path));
    EXPECT_EQ(path.back(), "Move Column Right");
    ASSERT_TRUE(ActivateItem("moveColumnRight", 0)) << "CSV > Columns > Move Column Right";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b,\"p\nq\"\nc,e,d\n"; })) << Text(id);
    EXPECT_EQ(d.m_ptCell.x, 2) << "the selected cell goes with its column";
    EXPECT_EQ(d.m_ptCell.y, 0);
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);
    EXPECT_EQ(d.m_ptCell.x, 1) << "Undo gives the selected cell back";
    EXPECT_EQ(d.m_ptCell.y, 0);
    EXPECT_FALSE(doc.m_bModified);
}

// CSV > Columns > Move Column Right over cells selected by a real click on a record's first
// line and a real Shift+click on its later line (a quoted cell holds the line break
// between them): the records move whole, and the selected cells go one column over on both
// lines, although the later line read by itself lacks that column now (its cells end before
// it). One real Ctrl+Z gives the text and the cells back.
TEST_F(ColumnCommandsWindowTest, MoveColumnRightKeepsCellsSelectedWhereARecordsLineLacksTheColumn)
{
    const std::string start = "a,\"p\nq\",b\nc,d,e\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode("records.csv", start, id));
    ASSERT_TRUE(ClickChar(id, 2, 0)) << "a click on the quoted cell";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 0; }));
    ASSERT_TRUE(ClickCharAt(id, 3, 1, 0.5, GtkTestClickSteps(true))) << "a Shift+click on b, the record's later line";
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 1; }))
        << d.m_ptCell.x << "," << d.m_ptCell.y;
    const auto block = [&] {
        return std::to_string(std::min(d.m_ptCellAnchor.x, d.m_ptCell.x)) + ".." +
               std::to_string(std::max(d.m_ptCellAnchor.x, d.m_ptCell.x)) + " lines " +
               std::to_string(std::min(d.m_ptCellAnchor.y, d.m_ptCell.y)) + ".." +
               std::to_string(std::max(d.m_ptCellAnchor.y, d.m_ptCell.y));
    };
    ASSERT_EQ(block(), "1..1 lines 0..1");
    ASSERT_TRUE(ActivateItem("moveColumnRight", 0)) << "CSV > Columns > Move Column Right";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b,\"p\nq\"\nc,e,d\n"; })) << Text(id);
    EXPECT_EQ(block(), "2..2 lines 0..1") << "the cells go one column over on both lines";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);
    EXPECT_EQ(block(), "1..1 lines 0..1") << "Undo gives the cells back";
}

// The column dialogs' entries check their arguments before they end an open cell edit: a
// wrong order or a list with nothing marked leaves the edit open and the text as typed; a
// move target past the columns is refused alike however far it is.
TEST_F(ColumnCommandsWindowTest, DialogEntriesCheckTheirArgumentsFirst)
{
    const std::string start = "a,b,c\n1,2,3\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode("entries.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    OvEditorView* editor = OVDocumentPanes(id).front();
    ASSERT_TRUE(ClickChar(id, 2, 0)) << "a click on b";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 0; }));
    ASSERT_TRUE(Keys(id, {"Return", "z"}));
    const std::string typed = "a,bz,c\n1,2,3\n";
    ASSERT_TRUE(SpinUntil([&] { return d.m_bCellEdit != 0 && Text(id) == typed; })) << Text(id);
    const size_t undo = doc.m_UndoList.Size();

    constexpr int32_t BadArgument = int32_t(0x80070057u);
    EXPECT_EQ(OVManageColumns(editor, {0, 9}), BadArgument);
    EXPECT_EQ(OVManageColumns(editor, {}), BadArgument);
    EXPECT_EQ(OVCombineLines(editor, {{0, 0}, {1, 0}}, u";", 0, nullptr), BadArgument);
    EXPECT_NE(d.m_bCellEdit, 0) << "the edit stays open";
    EXPECT_EQ(Text(id), typed);
    EXPECT_EQ(doc.m_UndoList.Size(), undo);

    ASSERT_TRUE(Keys(id, {"Escape"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_bCellEdit == 0 && Text(id) == start; })) << Text(id);
    // A place past the one just after the last column is refused in words of why.
    constexpr int32_t MovePastColumns = int32_t(0xA000009Bu);
    for (const int64_t to : {int64_t(4), int64_t(INT32_MAX), int64_t(1) << 40}) {
        EXPECT_EQ(OVMoveColumnsTo(editor, to, false), MovePastColumns) << to;
        EXPECT_EQ(Text(id), start);
    }
}

// Cut Column on a tall table whose column text does not fit in memory: the user is told so in
// words, the clipboard keeps what it held and nothing is deleted or recorded.
TEST_F(ColumnCommandsWindowTest, CutColumnThatCannotBeCopiedDeletesNothing)
{
    std::string start;
    for (int i = 0; i < 2000; ++i)
        start += "a,bbbb,c\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTable("tall.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100; }));
    ASSERT_TRUE(ClickChar(id, 3, 0)) << "a click on bbbb";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.y == 0 && d.m_ptLogicalCaret.x >= 2; }));
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(OVDocumentWindow(id))), "other");
    std::vector<std::string> told;
    OVSetAlertRunner([&](const COVAlert& alert) {
        told.push_back(alert.message);
        return 1;
    });
    const size_t undo = doc.m_UndoList.Size();
    {
        // The column's text needs some 20 KB, more than any other allocation of the cut.
        CFailLargeAllocations fail(16 * 1024);
        EXPECT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_CUT_COLUMN"));
    }
    OVSetAlertRunner(nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"There is not enough memory."});
    EXPECT_EQ(Text(id), start);
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_EQ(ClipboardPlainText(id), "other");
}

// CSV > Columns > Insert Column Left over a table whose run fails at line 20 (one worker:
// the lines above it have their new column): with undo and the way back failing too, the
// status line says the lines changed so far stay as one step Undo takes back, and one real
// Ctrl+Z gives every line back; without undo (the range longer than the undo limit, the
// host set to go on without asking) it says they stay and cannot be undone, the document
// modified. Neither time the failure's own words, which say nothing was changed.
TEST_F(ColumnCommandsWindowTest, InsertColumnFailingPartWaySaysTheChangedLinesStay)
{
    std::string start;
    for (int i = 0; i < 40; ++i)
        start += "a" + std::to_string(i) + ",b\n";
    struct CCase {
        const char* name;
        bool withoutUndo;
        ov::HRESULT told;
    };
    const CCase cases[] = {
        {"with undo, the way back failing", false, ov::HRESULT(0xA00000A7u)},
        {"without undo", true, ov::HRESULT(0xA00000ADu)},
    };
    const unsigned undoLines = g_HostSettings.m_nMaxUndoLines;
    const bool discard = g_HostSettings.m_bDiscardLengthyUndo;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t id = 0;
        ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode((std::string(c.withoutUndo ? "no_undo" : "undo") + ".csv").c_str(),
                                                    start, id));
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        COVPane* pane = Pane(id);
        ASSERT_TRUE(ClickChar(id, 3, 0)) << "a click on b";
        const CViewData& d = pane->view->m_ViewData;
        ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 0; }));
        doc.m_nColumnSlotsForTest = 1;
        doc.m_nColumnFaultLine = 20;
        doc.m_nColumnFaultStatus = ov::HRESULT(0x80004005u);
        doc.m_bRewriteWayBackFailsForTest = !c.withoutUndo;
        if (c.withoutUndo) {
            g_HostSettings.m_nMaxUndoLines = 10;
            g_HostSettings.m_bDiscardLengthyUndo = true;
        }
        pane->message.clear();
        const bool ran = ActivateItem("insertColumnLeft", 0);
        doc.m_nColumnFaultLine = -1;
        doc.m_nColumnSlotsForTest = 0;
        doc.m_bRewriteWayBackFailsForTest = false;
        g_HostSettings.m_nMaxUndoLines = undoLines;
        g_HostSettings.m_bDiscardLengthyUndo = discard;
        ASSERT_TRUE(ran) << "CSV > Columns > Insert Column Left";
        EXPECT_TRUE(SpinUntil([&] { return !pane->message.empty(); })) << "the failure is told";
        EXPECT_EQ(pane->message, OVErrorCodeText(c.told));
        EXPECT_EQ(pane->message.find("Nothing was changed"), std::string::npos) << pane->message;
        const std::string text = Text(id);
        EXPECT_EQ(text.substr(0, 7), "a0,,b\na") << "the lines above the failure have their new column";
        EXPECT_NE(text.find("a20,b\n"), std::string::npos) << "the failed line is as it was";
        EXPECT_TRUE(doc.m_bModified);
        if (c.withoutUndo) {
            EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing to undo";
            continue;
        }
        ASSERT_TRUE(Keys(id, {"ctrl+z"}));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << "one Ctrl+Z: " << Text(id).substr(0, 40);
    }
}

// CSV > Clear Contents, clicked in the menu bar, over two cells of a row chosen by a real
// click and Shift+Right: the row becomes shorter, and the caret goes to the current cell,
// never past the row's end; Ctrl+Z gives the cells back. Clear Contents over a cell already
// empty then changes nothing and keeps what Redo offers: Ctrl+Y clears the two cells again.
TEST_F(ColumnCommandsWindowTest, ClearContentsLeavesTheCaretInTheCurrentCell)
{
    const std::string start = "aa,bbbb,\ncc,dd,\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTableInCellMode("clear.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(ClickChar(id, 0, 1)) << "a click on cc";
    const CViewData& d = Pane(id)->view->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 0 && d.m_ptCell.y == 1; }));
    ASSERT_TRUE(Keys(id, {"shift+Right"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 1; })) << "the cells cc and dd";

    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"CSV", "Clear Contents"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "aa,bbbb,\n,,\n"; })) << Text(id);
    EXPECT_EQ(d.m_ptLogicalCaret.y, 1);
    EXPECT_LE(d.m_ptLogicalCaret.x, doc.GetLineLength(1, false)) << "the caret lies inside its row";
    const CPointU cell = doc.CellToLogical(d.m_ptCell, nullptr);
    EXPECT_EQ(d.m_ptLogicalCaret.x, cell.x) << "at the current cell";

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);
    ASSERT_FALSE(doc.IsRedoEmpty());
    ASSERT_TRUE(ClickChar(id, 8, 0)) << "a click in the empty last cell of the first row";
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 2 && d.m_ptCell.y == 0; }));
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"CSV", "Clear Contents"}));
    EXPECT_EQ(Text(id), start);
    EXPECT_FALSE(doc.IsRedoEmpty()) << "Redo still offered";
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "aa,bbbb,\n,,\n"; })) << Text(id);
}

// CSV > Transpose, clicked in the menu bar, over a table it cannot transpose says why in the
// status line and changes nothing: lines of unequal cell counts, then (the lines made even)
// a filter hiding lines the transpose would change unseen.
TEST_F(ColumnCommandsWindowTest, TransposeRefusedSaysWhyInTheStatusLine)
{
    const std::string start = "a,b,c\n1,2\n3,4,5\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTable("ragged.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    COVPane* pane = Pane(id);
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"CSV", "Transpose"}));
    const std::string ragged = "The table cannot be transposed: its lines do not all have the same number of cells. "
                               "Make Columns Same gives them the same number. Nothing was changed.";
    EXPECT_TRUE(SpinUntil([&] { return pane->message == ragged; })) << pane->message;
    EXPECT_EQ(Text(id), start);
    EXPECT_TRUE(doc.IsUndoEmpty()) << "no step";

    ASSERT_TRUE(ActivateItem("makeColumnsSame", 0));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "a,b,c\n1,2,\n3,4,5\n"; })) << Text(id);
    // The filter applied by real input: Ctrl+Shift+D puts the keys into the filter bar, "3"
    // typed there and Return filter the lines.
    ASSERT_TRUE(Keys(id, {"ctrl+shift+d"}));
    ASSERT_TRUE(SpinUntil([&] { return OVFilterBarShown(id) && OVFilterBarHasFocus(OVFilterBarOf(id)); }));
    ASSERT_TRUE(Keys(id, {"3"}));
    ASSERT_TRUE(SpinUntil([&] {
        return gtk_editable_get_text(GTK_EDITABLE(OVFilterBarField(OVFilterBarOf(id)))) == std::string("3");
    }));
    ASSERT_TRUE(Keys(id, {"Return"}));
    ASSERT_TRUE(SpinUntil([&] { return doc.IsFilterApplied() && doc.IsHiddenLine(1); }));
    // The keys back in the pane, whose commands the menu then offers.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    OVUpdateCommandStates();
    pane->message.clear();
    ASSERT_TRUE(ClickMenu(OVDocumentWindow(id), {"CSV", "Transpose"}));
    const std::string hidden =
        "The columns cannot be changed this way while the filter hides lines. Show every line first. Nothing was "
        "changed.";
    EXPECT_TRUE(SpinUntil([&] { return pane->message == hidden; })) << pane->message;
    EXPECT_EQ(Text(id), "a,b,c\n1,2,\n3,4,5\n");
}

// The table commands of the CSV menu and the command table over a read-only table: every
// item disabled, nothing changed.
TEST_F(ColumnCommandsWindowTest, ReadOnlyTableDisablesTheChangingItems)
{
    const std::string start = "a,b,c\n1,2,3\n";
    uint64_t id = 0;
    ASSERT_NO_FATAL_FAILURE(OpenTable("locked.csv", start, id));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    EXPECT_TRUE(Enabled("insertColumnLeft"));
    EXPECT_TRUE(OVCommandEnabled(GTK_APPLICATION(m_app), "ID_TRANSPOSE"));
    doc.m_bReadOnly = 1;
    OVInvalidateCommandStates();
    for (const char* action : {"insertColumnLeft", "insertColumnRight", "deleteColumn", "moveColumnLeft",
                               "moveColumnRight", "makeColumnsSame", "cutColumn"})
        EXPECT_FALSE(Enabled(action)) << action;
    for (const char* command : {"ID_REMOVE_EMPTY_COLUMNS", "ID_ADD_COLUMN", "ID_REMOVE_UNNECESSARY_QUOTES",
                                "ID_ADD_QUOTES", "ID_REMOVE_EMBEDDED_NL", "ID_DUPLICATE_COLUMN", "ID_TRANSPOSE"}) {
        EXPECT_FALSE(OVCommandEnabled(GTK_APPLICATION(m_app), command)) << command;
        EXPECT_FALSE(OVRunCommand(GTK_APPLICATION(m_app), command)) << command;
    }
    EXPECT_TRUE(Enabled("copyColumn")) << "a copy changes nothing";
    EXPECT_EQ(Text(id), start);
    doc.m_bReadOnly = 0;
}

}  // namespace
