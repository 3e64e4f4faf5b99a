// A file read in place, edited in its window, then cut by another program: with real keys the
// user types, deletes and pastes on a line whose text lay in the lost part, presses Enter in
// overwrite mode there, deletes a box over such lines, copies the whole text and presses
// Ctrl+S. Each is told in words (no number), nothing typed is lost, nothing is written, the
// clipboard keeps what it held and the window stays.

#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/options.h"
#include "app/shell/strings.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"
#include "tests/support/app/read_in_place.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class SourceChangedWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("SourceChanged", "changed"); }

    /// Opens a file of the test's folder whose lines stay in it (under the options of
    /// `CReadInPlaceOptions`, which the caller keeps for the test), with its window focused:
    /// its id, 0 (and a failure) when it could not.
    uint64_t OpenReadInPlace(const char* name)
    {
        const uint64_t id = Open(name, ov::test::ReadInPlaceText());
        EXPECT_NE(id, 0u);
        if (id == 0)
            return 0;
        EXPECT_TRUE(OVDocumentOf(id)->DiskMode());
        // No test goes on against a window that did not take the focus.
        const bool focused = GtkTestFocusWindow(OVDocumentWindow(id));
        EXPECT_TRUE(focused);
        return OVDocumentOf(id)->DiskMode() && focused ? id : 0;
    }
    /// Whether the status bar tells the file changed on disk.
    static bool ToldChanged(uint64_t id)
    {
        return OVStatusMessage(id).find("The file changed on disk after it was opened") != std::string::npos;
    }
};

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The text of a line the document holds in memory; "(in the file)" for one whose text lies
/// in the file (the test never reads the changed file through the document).
std::string HeldLine(uint64_t id, int64_t y)
{
    const CStrLine* rec = OVDocumentOf(id)->CoreDocument()->RecordAt(y);
    if (!rec || !rec->m_pText)
        return "(in the file)";
    return U16ToUtf8(std::u16string(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen)));
}

TEST_F(SourceChangedWindowTest, TypingCopyingAndSavingAfterTheFileWasCutAreToldAndLoseNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("inplace.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "inplace.txt";
    OvEditorView* editor = OVDocumentPanes(id).front();
    GtkWindow* window = OVDocumentWindow(id);
    const auto said = [&] { return OVStatusMessage(id); };
    const auto told = [&] { return ToldChanged(id); };

    // A letter typed on the first line, which the document then holds.
    ASSERT_TRUE(Keys(id, {"x"}));
    ASSERT_TRUE(SpinUntil([&] { return HeldLine(id, 0) == "xa line read in place 0"; })) << HeldLine(id, 0);
    // Another program cuts the file to its first few lines.
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
    const std::string cut = ReadBytes(path);

    // A letter typed far down, on a line whose text lay in the part cut away.
    OVSetCaretLogical(editor, 0, 30000, false);
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"z"}));
    ASSERT_TRUE(SpinUntil(told)) << said();
    EXPECT_FALSE(HoldsBareCode(said())) << said();
    EXPECT_EQ(HeldLine(id, 30000), "(in the file)") << "nothing typed into zeros";
    const CPointU caret = OVPaneOf(editor)->view->m_ViewData.m_ptLogicalCaret;
    EXPECT_EQ(caret.y, 30000) << "the caret stays";
    EXPECT_EQ(caret.x, 0);

    // Delete and BackSpace there take nothing either: the caret stays, the modified flag is
    // as it was, and what Undo offers is the typed letter's step (its record goes to the
    // list with the next key): no deletion step, the same count after both keys.
    std::vector<size_t> undoSizes;
    for (const char* key : {"Delete", "BackSpace"}) {
        SCOPED_TRACE(key);
        OVSetCaretLogical(editor, 1, 30000, false);
        const bool edited = OVDocumentOf(id)->IsEdited();
        OVShowStatusMessage(id, "", 0);
        ASSERT_TRUE(Keys(id, {key}));
        EXPECT_TRUE(SpinUntil(told)) << said();
        EXPECT_EQ(HeldLine(id, 30000), "(in the file)");
        const CPointU at = OVPaneOf(editor)->view->m_ViewData.m_ptLogicalCaret;
        EXPECT_EQ(at.y, 30000);
        EXPECT_EQ(at.x, 1);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), edited);
        CHistoryList& undo = OVDocumentOf(id)->CoreDocument()->m_UndoList;
        ASSERT_FALSE(undo.Empty());
        const uint32_t op = undo.Back().Op();
        EXPECT_TRUE(op != HistoryOp::DeleteChar && op != HistoryOp::BackspaceChar && op != HistoryOp::DeleteText)
            << op;
        undoSizes.push_back(undo.Size());
    }
    EXPECT_EQ(undoSizes.front(), undoSizes.back());

    // Select all and copy: the clipboard keeps what it held.
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(editor)));
    gdk_clipboard_set_text(clipboard, "held before");
    ASSERT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == "held before"; }));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"ctrl+a", "ctrl+c"}));
    ASSERT_TRUE(SpinUntil(told)) << said();
    EXPECT_EQ(GtkTestClipboardText(clipboard), "held before");

    // Pasting onto the lost line takes nothing either.
    OVSetCaretLogical(editor, 1, 30000, false);
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"ctrl+v"}));
    EXPECT_TRUE(SpinUntil(told)) << said();
    EXPECT_EQ(HeldLine(id, 30000), "(in the file)");

    // Enter in overwrite mode (Insert turns it on) there: the caret stays, nothing changes.
    const int64_t lines = OVDocumentOf(id)->CoreDocument()->GetLineCount();
    const size_t undoSize = OVDocumentOf(id)->CoreDocument()->m_UndoList.Size();
    const bool edited = OVDocumentOf(id)->IsEdited();
    const auto stillAsItWas = [&](const char* step, CPointU want, size_t undoSize, bool edited) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(SpinUntil(told)) << said();
        EXPECT_FALSE(HoldsBareCode(said())) << said();
        const CPointU at = OVPaneOf(editor)->view->m_ViewData.m_ptLogicalCaret;
        EXPECT_EQ(at.y, want.y);
        EXPECT_EQ(at.x, want.x);
        EXPECT_EQ(HeldLine(id, 29995), "(in the file)");
        EXPECT_EQ(HeldLine(id, 30000), "(in the file)");
        EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_UndoList.Size(), undoSize);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), edited);
        EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->GetLineCount(), lines);
    };
    const bool overwriting = g_HostSettings.m_bOverwrite;
    ASSERT_TRUE(Keys(id, {"Insert"}));
    ASSERT_TRUE(SpinUntil([&] { return g_HostSettings.m_bOverwrite != overwriting; }));
    OVSetCaretLogical(editor, 2, 30000, false);
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"Return"}));
    stillAsItWas("Enter in overwrite mode", CPointU{2, 30000}, undoSize, edited);
    ASSERT_TRUE(Keys(id, {"Insert"}));
    ASSERT_TRUE(SpinUntil([&] { return g_HostSettings.m_bOverwrite == overwriting; }));

    // Delete of a box from column 1 of line 29995 to column 3 of line 30000: nothing goes,
    // the caret stays.
    OVSetCaretLogical(editor, 3, 30000, false);
    CViewData& d = OVPaneOf(editor)->view->m_ViewData;
    d.m_ptSelStart = {1, 29995};
    d.m_ptSelEnd = {3, 30000};
    d.m_bSel = 1;
    d.m_bBox = 1;
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"Delete"}));
    stillAsItWas("Delete of a box", CPointU{3, 30000}, undoSize, edited);

    // Ctrl+S writes nothing and says so.
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"ctrl+s"}));
    ASSERT_TRUE(SpinUntil([&] { return said().find("could not be saved") != std::string::npos; })) << said();
    EXPECT_NE(said().find("Nothing was written."), std::string::npos) << said();
    EXPECT_FALSE(HoldsBareCode(said())) << said();
    EXPECT_TRUE(ReadBytes(path) == cut) << "the file keeps the other program's bytes";

    // Nothing the user typed is lost, and the window stays.
    EXPECT_EQ(HeldLine(id, 0), "xa line read in place 0");
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    EXPECT_EQ(OVDocumentWindow(id), window);
    OVCloseDocument(id);
}

// Tab and Shift+Tab over a selection of lines whose text lay in the part another program
// cut away: each is told in words (no number), and the lines, the caret, the undo list and
// the modified flag stay as they were. (A guard: the indent's road told this on main too.
// Matching Bracket and the tab conversions, whose roads changed, are not offered for a file
// read in place in the window; the view and document rows drive them.)
TEST_F(SourceChangedWindowTest, TabAndShiftTabOverLinesOfTheCutFileAreToldAndChangeNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("indent.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "indent.txt";
    OvEditorView* editor = OVDocumentPanes(id).front();
    const auto said = [&] { return OVStatusMessage(id); };
    const auto told = [&] { return ToldChanged(id); };
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
    CDocCore& doc = *OVDocumentOf(id)->CoreDocument();
    const int64_t lines = doc.GetLineCount();
    for (const char* key : {"Tab", "shift+Tab"}) {
        SCOPED_TRACE(key);
        OVSetCaretLogical(editor, 3, 30000, false);
        CViewData& d = OVPaneOf(editor)->view->m_ViewData;
        d.m_ptSelStart = {0, 29995};
        d.m_ptSelEnd = {3, 30000};
        d.m_bSel = 1;
        d.m_bBox = 0;
        const size_t undo = doc.m_UndoList.Size();
        const bool edited = OVDocumentOf(id)->IsEdited();
        OVShowStatusMessage(id, "", 0);
        ASSERT_TRUE(Keys(id, {key}));
        ASSERT_TRUE(SpinUntil(told)) << said();
        EXPECT_FALSE(HoldsBareCode(said())) << said();
        const CPointU at = OVPaneOf(editor)->view->m_ViewData.m_ptLogicalCaret;
        EXPECT_EQ(at.y, 30000);
        EXPECT_EQ(at.x, 3);
        EXPECT_EQ(HeldLine(id, 29995), "(in the file)");
        EXPECT_EQ(HeldLine(id, 30000), "(in the file)");
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), edited);
        EXPECT_EQ(doc.GetLineCount(), lines);
    }
    OVCloseDocument(id);
}

// A double click on a word of a line whose text lay in the part another program cut away:
// told in words, the caret stays on that line and nothing is selected (on main the line read
// as empty and the caret went to the document's start).
TEST_F(SourceChangedWindowTest, ADoubleClickOnALineOfTheCutFileIsToldAndKeepsTheCaret)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("words.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "words.txt";
    OvEditorView* editor = OVDocumentPanes(id).front();
    const auto said = [&] { return OVStatusMessage(id); };
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
    // The line scrolled into view after the cut: its text lies in the lost part.
    constexpr int64_t Line = 30000;
    COVPane* pane = OVPaneOf(editor);
    pane->view->JumpLogical({0, Line}, true, true, -1);
    pane->Redraw();
    ASSERT_TRUE(WaitUntilStill(GTK_WIDGET(pane->text)));
    ASSERT_EQ(HeldLine(id, Line), "(in the file)");
    OVShowStatusMessage(id, "", 0);
    const double dev = OVPaneDevX(*pane->view, CPointU{3, Line}, false, nullptr);
    const double wx = pane->layout.WidgetX(dev + pane->layout.ColumnWidth() * 0.5);
    const double wy = pane->layout.RowY(Line) + pane->layout.RowHeight() / 2.0;
    ASSERT_TRUE(GtkTestClickAt(GTK_WIDGET(pane->text), wx, wy, {"click", "--repeat", "2", "--delay", "40", "1"}));
    ASSERT_TRUE(SpinUntil([&] { return ToldChanged(id); })) << said();
    EXPECT_FALSE(HoldsBareCode(said())) << said();
    const CViewData& d = pane->view->m_ViewData;
    EXPECT_EQ(d.m_ptLogicalCaret.y, Line) << "the caret stays on the clicked line";
    EXPECT_EQ(d.m_bSel, 0) << "nothing selected";
    EXPECT_EQ(HeldLine(id, Line), "(in the file)");
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    OVCloseDocument(id);
}

// Ctrl+C and Ctrl+X of a box and of a multi-selection over lines whose text lay in the part
// another program cut away: each is told in words (no number), the clipboard keeps what it
// held and the Cut deletes nothing (on main the box and the multi-selection copied the
// cut part's zeros, and the Cut of a multi-selection deleted its pieces).
TEST_F(SourceChangedWindowTest, CopyAndCutOfABoxOrPiecesOverTheCutFileAreToldAndChangeNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("copies.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "copies.txt";
    OvEditorView* editor = OVDocumentPanes(id).front();
    const auto said = [&] { return OVStatusMessage(id); };
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
    CDocCore& doc = *OVDocumentOf(id)->CoreDocument();
    const int64_t lines = doc.GetLineCount();
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(editor)));
    struct CShape {
        const char* name;
        bool box;
    };
    for (const CShape shape : {CShape{"a box", true}, CShape{"pieces on two lines", false}}) {
        for (const char* key : {"ctrl+c", "ctrl+x"}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + key);
            gdk_clipboard_set_text(clipboard, "held before");
            ASSERT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == "held before"; }));
            OVSetCaretLogical(editor, 3, 30000, false);
            CViewData& d = OVPaneOf(editor)->view->m_ViewData;
            if (shape.box) {
                d.m_ptSelStart = {1, 29995};
                d.m_ptSelEnd = {3, 30000};
                d.m_bSel = 1;
                d.m_bBox = 1;
            } else {
                d.m_pSelArray = new std::vector<CSel>{MakeSel({1, 30000}, {5, 30000}, {5, 30000}),
                                                      MakeSel({1, 29990}, {5, 29990}, {5, 29990})};
                d.m_bSel = 1;
            }
            const size_t undo = doc.m_UndoList.Size();
            OVShowStatusMessage(id, "", 0);
            ASSERT_TRUE(Keys(id, {key}));
            ASSERT_TRUE(SpinUntil([&] { return ToldChanged(id); })) << said();
            EXPECT_FALSE(HoldsBareCode(said())) << said();
            EXPECT_EQ(GtkTestClipboardText(clipboard), "held before");
            EXPECT_EQ(HeldLine(id, 29990), "(in the file)");
            EXPECT_EQ(HeldLine(id, 30000), "(in the file)");
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
            EXPECT_EQ(doc.GetLineCount(), lines);
            OVPaneOf(editor)->view->EditDeselect();
        }
    }
    OVCloseDocument(id);
}

// Another program only touches the file (its time moves on, its bytes stay): Ctrl+C of a line
// the user typed on (held in memory) copies it, and nothing is told; Ctrl+C of a line whose
// text still lies in the file is refused in the file-changed words, and the clipboard keeps
// what it held.
TEST_F(SourceChangedWindowTest, CtrlCOfAnEditedLineOverATouchedFileCopiesAndOfALineInTheFileIsTold)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("touched.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "touched.txt";
    OvEditorView* editor = OVDocumentPanes(id).front();
    const auto said = [&] { return OVStatusMessage(id); };
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(OVTextViewOf(editor)));
    OVSetCaretLogical(editor, 0, 2, false);
    ASSERT_TRUE(Keys(id, {"q", "End", "shift+Home"}));
    ASSERT_TRUE(SpinUntil([&] { return HeldLine(id, 2).rfind("qa line", 0) == 0; })) << HeldLine(id, 2);
    const std::string edited = HeldLine(id, 2);
    const auto before = std::filesystem::last_write_time(path);
    std::filesystem::last_write_time(path, before + std::chrono::seconds(2));

    gdk_clipboard_set_text(clipboard, "held before");
    ASSERT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == "held before"; }));
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"ctrl+c"}));
    EXPECT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == edited; }))
        << GtkTestClipboardText(clipboard);
    EXPECT_FALSE(ToldChanged(id)) << said();

    gdk_clipboard_set_text(clipboard, "held before");
    ASSERT_TRUE(SpinUntil([&] { return GtkTestClipboardText(clipboard) == "held before"; }));
    OVSetCaretLogical(editor, 0, 30000, false);
    ASSERT_TRUE(Keys(id, {"shift+End"}));
    ASSERT_EQ(HeldLine(id, 30000), "(in the file)");
    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(Keys(id, {"ctrl+c"}));
    ASSERT_TRUE(SpinUntil([&] { return ToldChanged(id); })) << said();
    EXPECT_EQ(GtkTestClipboardText(clipboard), "held before");
    OVCloseDocument(id);
}


// File > Save clicked in the menu bar after another program cut the file behind the editor:
// the save says in words that the file changed on disk and that nothing was written, the
// file keeps the other program's bytes, and the document keeps what was typed and stays
// modified.
TEST_F(SourceChangedWindowTest, FileSaveFromTheMenuAfterTheFileWasCutSaysSoAndHarmsNothing)
{
    const ov::test::CReadInPlaceOptions options;
    const uint64_t id = OpenReadInPlace("saved.txt");
    ASSERT_NE(id, 0u);
    const std::filesystem::path path = m_folder / "saved.txt";
    const auto said = [&] { return OVStatusMessage(id); };
    ASSERT_TRUE(Keys(id, {"x"}));
    ASSERT_TRUE(SpinUntil([&] { return HeldLine(id, 0) == "xa line read in place 0"; })) << HeldLine(id, 0);
    ASSERT_TRUE(OVDocumentOf(id)->IsEdited());
    ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
    const std::string cut = ReadBytes(path);

    OVShowStatusMessage(id, "", 0);
    ASSERT_TRUE(GtkTestClickMenu(OVDocumentWindow(id), {"File", "Save"}));
    ASSERT_TRUE(SpinUntil([&] { return said().find("could not be saved") != std::string::npos; })) << said();
    EXPECT_NE(said().find("changed on disk"), std::string::npos) << said();
    EXPECT_NE(said().find("Nothing was written."), std::string::npos) << said();
    EXPECT_FALSE(HoldsBareCode(said())) << said();
    EXPECT_TRUE(ReadBytes(path) == cut) << "the file keeps the other program's bytes";
    EXPECT_EQ(HeldLine(id, 0), "xa line read in place 0");
    EXPECT_TRUE(OVDocumentOf(id)->IsEdited());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        if (entry.path().filename().string().find("saved.txt") != std::string::npos && entry.path() != path)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << "a temporary file of the save was left: " << left.front();
    OVCloseDocument(id);
}

}  // namespace

// Rows painted over lines read in place: a file another program only appended to (a log)
// keeps the bytes it had, so its rows paint with no words; a file cut behind the editor
// shows its lost rows empty and the status bar tells the file changed on disk in words,
// once: rows painted after the words were cleared tell nothing again.
TEST_F(SourceChangedWindowTest, RowsPaintedOverAGrownFileSayNothingAndOverACutFileAreToldOnce)
{
    const ov::test::CReadInPlaceOptions options;
    constexpr int64_t Line = 30000;
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "grown");
        const char* name = cut ? "painted_cut.txt" : "painted_grown.txt";
        const uint64_t id = OpenReadInPlace(name);
        ASSERT_NE(id, 0u);
        const std::filesystem::path path = m_folder / name;
        COVPane* pane = OVPaneOf(OVDocumentPanes(id).front());
        const auto paintAt = [&](int64_t line) {
            pane->view->JumpLogical({0, line}, true, true, -1);
            pane->Redraw();
            return WaitUntilStill(GTK_WIDGET(pane->text));
        };
        if (cut) {
            ASSERT_TRUE(ov::test::CutFileUnderTheEditor(path, 100));
        } else {
            std::ofstream(path, std::ios::binary | std::ios::app) << "a line appended by another program\n";
        }
        OVShowStatusMessage(id, "", 0);
        ASSERT_TRUE(paintAt(Line));
        if (cut) {
            ASSERT_TRUE(SpinUntil([&] { return ToldChanged(id); })) << OVStatusMessage(id);
            EXPECT_FALSE(HoldsBareCode(OVStatusMessage(id))) << OVStatusMessage(id);
            OVShowStatusMessage(id, "", 0);
            ASSERT_TRUE(paintAt(Line + 1000));
        }
        EXPECT_EQ(OVStatusMessage(id), "") << "told again, or told over a file that only grew";
        EXPECT_EQ(HeldLine(id, Line), "(in the file)") << "painting takes no line into memory";
        EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
        OVCloseDocument(id);
    }
}
