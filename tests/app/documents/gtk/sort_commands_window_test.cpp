// The Sort menu in a document window under Xvfb: Sort A to Z through the menu item's action,
// Ctrl+Z (a real key) restoring the text in one step, the line ends of a file read in place
// kept (Sort A to Z clicked in the menu bar), Delete Duplicate Lines naming the removed
// line in the status bar, a two-line selection made with Shift+Down sorted alone, and both
// items disabled on a read-only document and while a document reads; in cell selection
// mode the caret stays in the current cell through the sort, Undo and Redo.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/document/read/read_workers.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace {

using namespace ov::gtk;

class SortWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Sort", "sort"); }

    /// A file of the folder written with bytes and opened, its window the active one and its
    /// pane made: the document's id, 0 with error set.
    uint64_t OpenInFront(const char* name, const std::string& bytes, std::string& error)
    {
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
        if (!id)
            return 0;
        GtkWindow* window = OVDocumentWindow(id);
        EXPECT_TRUE(GtkTestFocusWindow(window)) << "the document's window became active";
        if (!SpinUntil([&] { return !OVDocumentPanes(id).empty(); })) {
            error = "no pane";
            return 0;
        }
        return id;
    }
};

TEST_F(SortWindowTest, TheSortMenuSortsUndoesInOneStepAndDeletesDuplicates)
{
    const std::string original = "pear\napple\nfig\napple\n";
    const std::filesystem::path path = m_folder / "fruit.txt";
    std::ofstream(path, std::ios::binary) << original;
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
    ASSERT_NE(id, 0u) << error;
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(GtkTestFocusWindow(window)) << "the document's window became active";
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));

    ASSERT_TRUE(Activate("sortLines", 1)) << "Sort > Sort A to Z";
    EXPECT_EQ(Text(id), "apple\napple\nfig\npear\n");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);

    ASSERT_TRUE(Activate("deleteDuplicateLines", 0)) << "Sort > Delete Duplicate Lines";
    EXPECT_EQ(Text(id), "pear\napple\nfig\n");
    EXPECT_EQ(OVStatusMessage(id), "1 duplicate line was deleted.");
    EXPECT_EQ(OVStatusMessageHighlight(id), 0) << "shown plain, not as a failure";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);

    // Two lines selected from the top with Shift+Down: only they are sorted.
    OVGoToLine(pane, 1, 1);
    ASSERT_TRUE(Keys(id, {"shift+Down", "shift+Down"}));
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    ASSERT_TRUE(SpinUntil([&] { return d.m_bSel && d.m_ptSelEnd.y == 2; })) << "both keys arrived";
    ASSERT_TRUE(Activate("sortLines", 1));
    EXPECT_EQ(Text(id), "apple\npear\nfig\napple\n");

    OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1;
    EXPECT_FALSE(Enabled("sortLines")) << "read-only";
    EXPECT_FALSE(Enabled("deleteDuplicateLines")) << "read-only";
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly &= ~1;
    EXPECT_TRUE(Enabled("sortLines"));
}

/// Files opened while it lives have their lines read in place (every file counts as large);
/// the settings are given back however the test ends.
class CReadInPlace {
public:
    CReadInPlace()
    {
        g_bUseTempFileRead = true;
        OVSetOptionInt("TempFileSize", 1);
    }
    ~CReadInPlace()
    {
        OVRemoveOption("TempFileSize");
        g_bUseTempFileRead = m_was;
    }
    CReadInPlace(const CReadInPlace&) = delete;
    CReadInPlace& operator=(const CReadInPlace&) = delete;

private:
    bool m_was = g_bUseTempFileRead;
};

// A file of CR and LF line ends read in place, one-byte lines among them: Sort > Sort A to Z,
// clicked in the menu bar, keeps every line's end; Ctrl+Z (a real key) gives back the text, the caret placed by the
// keys and the unmodified state, Ctrl+Y the sorted text. (The core's fault, a one-byte line
// taken for an empty one so that the CR line above it took CR LF, needs records without a
// held text; the lines of this file hold theirs, so this case passes on main's code too: it
// guards the road, line ends, caret and modified flag, not that fault.)
TEST_F(SortWindowTest, SortingAFileReadInPlaceKeepsItsCrLineEnds)
{
    // Lines of two bytes around the six make the file large enough to be read in place.
    std::string filler;
    while (filler.size() < (3u << 20) / 4)
        filler += "zz\n";
    const std::string original = filler + "x\r2001\rA\nb\r2002\rc\n" + filler;
    const std::string sorted = "2001\r2002\rA\nb\rc\nx\r" + filler + filler;
    // The ends of the text (where the six lines stand) and its size, not 1.5 MB in a message.
    const auto head = [](const std::string& text) {
        return text.substr(0, 24) + " ... " + text.substr(text.size() - 24) + " " + std::to_string(text.size());
    };
    std::optional<CReadInPlace> reading(std::in_place);
    std::string error;
    const uint64_t id = OpenInFront("ends.txt", original, error);
    ASSERT_NE(id, 0u) << error;
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60));
    reading.reset();
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(doc.ReadsLinesInPlace()) << "the lines are read in place";
    ASSERT_EQ(head(Text(id)), head(original));
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "End"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptLogicalCaret.y == 1 && d.m_ptLogicalCaret.x == 2; }))
        << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;

    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(ClickMenu(window, {"Sort", "Sort A to Z"})) << "Sort > Sort A to Z, clicked";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == sorted; })) << head(Text(id));
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; })) << "the menu closed";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    EXPECT_TRUE(doc.m_bModified);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << head(Text(id));
    EXPECT_FALSE(doc.m_bModified) << "Undo gives back the unmodified document";
    EXPECT_TRUE(d.m_ptLogicalCaret.y == 1 && d.m_ptLogicalCaret.x == 2)
        << "undo caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == sorted; })) << head(Text(id));
}

// Sort > Sort A to Z on lines already in order changes nothing: the document stays
// unmodified, Undo offers nothing (Ctrl+Z leaves the text) and what Redo offered stays.
TEST_F(SortWindowTest, SortingLinesAlreadyInOrderRecordsNothing)
{
    const std::string original = "apple\nfig\npear\n";
    std::string error;
    const uint64_t id = OpenInFront("ordered.txt", original, error);
    ASSERT_NE(id, 0u) << error;
    OvEditorView* pane = OVDocumentPanes(id).front();
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();

    ASSERT_TRUE(Activate("sortLines", 1)) << "Sort > Sort A to Z";
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.m_bModified) << "nothing changed";
    EXPECT_TRUE(doc.IsUndoEmpty()) << "no step to undo";
    // After a real edit undone, a sort of the lines in order keeps what Redo offers.
    ASSERT_TRUE(Keys(id, {"ctrl+End", "x"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original + "x"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    ASSERT_FALSE(doc.IsRedoEmpty());
    ASSERT_TRUE(Activate("sortLines", 1));
    EXPECT_EQ(Text(id), original);
    EXPECT_FALSE(doc.IsRedoEmpty()) << "Redo still offers the typed letter";
    EXPECT_TRUE(doc.IsUndoEmpty());
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == original + "x"; })) << Text(id);
}

// A CSV file in cell selection mode, the cell moved by the arrow keys, Sort > Sort A to Z (by
// the current cell's column): the caret stands in the current cell on the sorted line (not at
// its old character index, which now lies in another cell); Ctrl+Z gives the caret of before
// back, Ctrl+Y the one the sort left.
TEST_F(SortWindowTest, InCellModeTheCaretStaysInTheCurrentCellThroughUndoAndRedo)
{
    const std::string original = "a,1,x\nbb,2,y\naaaaaaaa,0,w\n";
    std::string error;
    const uint64_t id = OpenInFront("rows.csv", original, error);
    ASSERT_NE(id, 0u) << error;
    OvEditorView* pane = OVDocumentPanes(id).front();
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    ASSERT_TRUE(SpinUntil([&] { return doc.m_nCsvMode == 1; })) << "a CSV file opens in comma mode";
    if (!OVCellMode(pane)) {
        ASSERT_TRUE(Activate("toggleCellMode", 0)) << "CSV > Cell Selection Mode";
    }
    ASSERT_TRUE(SpinUntil([&] { return OVCellMode(pane); }));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    const CViewData& d = OVCoreViewOf(pane)->m_ViewData;
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Down", "Right"}));
    ASSERT_TRUE(SpinUntil([&] { return d.m_ptCell.x == 1 && d.m_ptCell.y == 1; }))
        << "cell " << d.m_ptCell.x << "," << d.m_ptCell.y;
    const auto inCell = [&] {
        const CPointU at = doc.CellToLogical(d.m_ptCell, nullptr);
        return at.x == d.m_ptLogicalCaret.x && at.y == d.m_ptLogicalCaret.y;
    };
    ASSERT_TRUE(inCell());
    const CPointU before = d.m_ptLogicalCaret;

    ASSERT_TRUE(Activate("sortLines", 1)) << "Sort > Sort A to Z";
    ASSERT_EQ(Text(id), "aaaaaaaa,0,w\na,1,x\nbb,2,y\n") << "sorted by the current cell's column";
    EXPECT_TRUE(d.m_ptCell.x == 1 && d.m_ptCell.y == 1);
    EXPECT_TRUE(inCell()) << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    const CPointU after = d.m_ptLogicalCaret;

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_TRUE(d.m_ptLogicalCaret.x == before.x && d.m_ptLogicalCaret.y == before.y)
        << "undo caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    EXPECT_TRUE(inCell());
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != original; })) << Text(id);
    EXPECT_TRUE(d.m_ptLogicalCaret.x == after.x && d.m_ptLogicalCaret.y == after.y)
        << "redo caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
    EXPECT_TRUE(inCell());
}

// The sort dialogs' entries on the pane: the selection's kind, a sort by keys (duplicates
// removed by their flag), the proposed key line, and the refusal without keys.
TEST_F(SortWindowTest, TheSortDialogsEntriesSortThroughThePane)
{
    const std::filesystem::path path = m_folder / "keys.txt";
    std::ofstream(path, std::ios::binary) << "b\na\nb\n\nc\n";
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
    ASSERT_NE(id, 0u) << error;
    OvEditorView* pane = OVDocumentPanes(id).front();
    EXPECT_EQ(OVSortSelectionKind(pane), 0) << "no selection";
    OVSetCaretLogical(pane, 0, 0, false);
    OVSetCaretLogical(pane, 0, 1, true);
    EXPECT_EQ(OVSortSelectionKind(pane), 0) << "up to the start of the next line is one line";
    OVSetCaretLogical(pane, 1, 1, true);
    EXPECT_EQ(OVSortSelectionKind(pane), 1);
    OVSetCaretLogical(pane, 0, 3, false);
    EXPECT_EQ(OVSortColumnsLine(pane), -1) << "an empty line";
    OVSetCaretLogical(pane, 0, 4, false);
    EXPECT_EQ(OVSortColumnsLine(pane), 4);
    EXPECT_EQ(OVSortByKeys(pane, {}, false), int32_t(0x80004005u));
    EXPECT_EQ(OVSortByKeys(pane, {{-1, 0x80000000u}}, false), 0);
    EXPECT_EQ(Text(id), "\na\nb\nb\nc\n");
    EXPECT_EQ(OVSortByKeys(pane, {{-1, 0x08000000u}}, false), 0);
    EXPECT_EQ(Text(id), "\na\nb\nc\n") << "duplicates removed";
    EXPECT_EQ(OVSortColumnsByLine(pane, 0, 0), OVStatusNotColumns) << "not separated values";
}

// While a document reads, its Sort items are off.
TEST_F(SortWindowTest, TheSortItemsAreOffWhileADocumentReads)
{
    OVSetOptionInt("AsyncFileSize", 1);
    std::string big;
    const std::string row = "a line of a generated file for reading in the background\n";
    while (big.size() < (64u << 20))
        big += row;
    const std::filesystem::path path = m_folder / "reading.txt";
    std::ofstream(path, std::ios::binary) << big;
    big.clear();
    std::string error;
    const uint64_t id = OVOpenDocument(GTK_APPLICATION(m_app), path.string(), error);
    ASSERT_NE(id, 0u) << error;
    ASSERT_TRUE(OVDocumentOf(id)->Reading());
    OVSelectDocument(id);
    const bool sortEnabled = Enabled("sortLines"), duplicatesEnabled = Enabled("deleteDuplicateLines");
    const bool stillReading = OVDocumentOf(id)->Reading();
    if (stillReading) {
        EXPECT_FALSE(sortEnabled);
        EXPECT_FALSE(duplicatesEnabled);
    }
    SpinUntil([&] { return !OVDocumentOf(id)->Reading(); }, 60);
    OVRemoveOption("AsyncFileSize");
}

}  // namespace
