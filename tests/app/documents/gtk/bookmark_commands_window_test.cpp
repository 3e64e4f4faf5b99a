// The Bookmarks menu and the bookmark commands in a document window under Xvfb: Ctrl+F2 (a
// real key) and Toggle Bookmark clicked in the menu bar bookmark the caret's line, F2 and
// Shift+F2 (and the menu items) go to the next and previous bookmark wrapping past the end
// and the start, the within commands stop there; Delete Bookmarked Lines through its command
// removes the lines and Ctrl+Z gives them back with their bookmarks; the items are enabled
// only when they can act (no bookmark, a read-only document).

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/shell/gtk/ov_application.h"
#include "core/document/basic_doc.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

class BookmarkWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("Bookmark", "bookmark"); }

    /// '1' for each bookmarked line, '0' for the others.
    static std::string Marks(uint64_t id)
    {
        CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
        std::string out;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y)
            out += doc.IsBookmarkLine(y) ? '1' : '0';
        return out;
    }
    static int64_t CaretLine(uint64_t id)
    {
        return int64_t(OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData.m_ptLogicalCaret.y);
    }
};

TEST_F(BookmarkWindowTest, KeysAndMenuItemsToggleGoAroundAndDeleteWithUndo)
{
    const std::string original = "alpha\nbeta\ngamma\ndelta\n";
    const uint64_t id = OpenReady("marks.txt", original);
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();

    EXPECT_TRUE(Enabled("toggleBookmark"));
    EXPECT_FALSE(Enabled("groupBookmark")) << "no bookmark to go to";
    EXPECT_FALSE(Enabled("deleteBookmarkedLines")) << "no bookmark to delete";
    EXPECT_FALSE(Enabled("clearBookmarks"));

    // Ctrl+F2 on line 0, then Toggle Bookmark clicked on line 2.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "ctrl+F2"}));
    ASSERT_TRUE(SpinUntil([&] { return Marks(id) == "10000"; })) << Marks(id);
    EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    ASSERT_TRUE(Keys(id, {"Down", "Down"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 2; }));
    ASSERT_TRUE(ClickMenu(window, {"Bookmarks", "Toggle Bookmark"}));
    ASSERT_TRUE(SpinUntil([&] { return Marks(id) == "10100"; })) << Marks(id);
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; })) << "the menu closed";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    OVUpdateCommandStates();
    EXPECT_TRUE(Enabled("groupBookmark"));
    EXPECT_FALSE(doc.m_bModified) << "bookmarks change no text";

    // F2 from the last bookmark wraps to the first; Shift+F2 from the first to the last.
    ASSERT_TRUE(Keys(id, {"F2"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 0; })) << CaretLine(id);
    ASSERT_TRUE(Keys(id, {"F2"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 2; })) << CaretLine(id);
    ASSERT_TRUE(Keys(id, {"shift+F2"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 0; })) << CaretLine(id);
    ASSERT_TRUE(Keys(id, {"shift+F2"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 2; })) << CaretLine(id);
    ASSERT_TRUE(ClickMenu(window, {"Bookmarks", "Next Bookmark"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 0; })) << "Next Bookmark clicked wraps";
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; }));
    ASSERT_TRUE(ClickMenu(window, {"Bookmarks", "Previous Bookmark"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 2; })) << "Previous Bookmark clicked wraps";
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; }));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));

    // The within commands stop at the last bookmark (the caret stays, a beep).
    ASSERT_TRUE(ActivateItem("nextBookmarkWithin", 0));
    EXPECT_EQ(CaretLine(id), 2) << "no wrap past the end";
    ASSERT_TRUE(ActivateItem("previousBookmarkWithin", 0));
    EXPECT_EQ(CaretLine(id), 0);
    ASSERT_TRUE(ActivateItem("previousBookmarkWithin", 0));
    EXPECT_EQ(CaretLine(id), 0) << "no wrap past the start";

    // Delete Bookmarked Lines: lines 0 and 2 go; Ctrl+Z gives their text back (unbookmarked:
    // the bookmarks are no part of the undo history).
    ASSERT_TRUE(ActivateItem("deleteBookmarkedLines", 0));
    EXPECT_EQ(Text(id), "beta\ndelta\n");
    EXPECT_EQ(Marks(id), "000");
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(OVStatusMessage(id), "2 bookmarked lines were deleted.");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
    EXPECT_EQ(Marks(id), "00000");
    EXPECT_FALSE(doc.m_bModified);
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "beta\ndelta\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);

    // Set Bookmark on lines 0 and 2 again.
    OVGoToLine(OVDocumentPanes(id).front(), 1, 1);
    ASSERT_TRUE(ActivateItem("setResetBookmark", 1));
    ASSERT_TRUE(ActivateItem("setResetBookmark", 1)) << "a set bookmark stays set";
    OVGoToLine(OVDocumentPanes(id).front(), 3, 1);
    ASSERT_TRUE(ActivateItem("setResetBookmark", 1));
    EXPECT_EQ(Marks(id), "10100");

    // A read-only document keeps its lines: delete and cut are off, the rest on.
    doc.m_bReadOnly |= 1;
    EXPECT_FALSE(Enabled("deleteBookmarkedLines")) << "read-only";
    EXPECT_FALSE(Enabled("cutBookmarkedLines")) << "read-only";
    EXPECT_TRUE(Enabled("copyBookmarkedLines"));
    EXPECT_TRUE(Enabled("toggleBookmark"));
    doc.m_bReadOnly &= ~1;

    // Invert, select, then Clear All Bookmarks clicked.
    ASSERT_TRUE(ActivateItem("invertBookmarks", 0));
    EXPECT_EQ(Marks(id), "01010") << "the empty last line is left unmarked";
    ASSERT_TRUE(ActivateItem("selectBookmarkedLines", 0));
    const ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
    ASSERT_NE(view.m_ViewData.m_pSelArray, nullptr);
    EXPECT_EQ(view.m_ViewData.m_pSelArray->size(), 2u);
    ASSERT_TRUE(ClickMenu(window, {"Bookmarks", "Clear All Bookmarks"}));
    ASSERT_TRUE(SpinUntil([&] { return Marks(id) == "00000"; })) << Marks(id);
    ASSERT_TRUE(SpinUntil([&] { return GtkTestOpenPopover(GtkTestMenuBar(window)) == nullptr; }));
    OVUpdateCommandStates();
    EXPECT_FALSE(Enabled("clearBookmarks"));
    EXPECT_FALSE(Enabled("selectBookmarkedLines"));
}

// Return (a real key) at the end of a bookmarked line leaves the bookmark on that line;
// Ctrl+Z, Ctrl+Y and Ctrl+Z again keep it there (Undo and Redo give back the marks each
// step left). Return inside a bookmarked line takes the bookmark down with the text after
// the caret, and Ctrl+Z gives it back to the joined line. Delete, a move and Ctrl+Z then
// Ctrl+Y give back the caret the Delete left.
TEST_F(BookmarkWindowTest, ReturnAndItsUndoAndRedoMoveTheBookmarkByTheLineEndRules)
{
    const uint64_t id = OpenReady("enter.txt", "alpha\nbeta\ngamma\n");
    ASSERT_NE(id, 0u);
    GtkWindow* window = OVDocumentWindow(id);
    ASSERT_TRUE(Focus(window));
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));

    ASSERT_TRUE(Keys(id, {"ctrl+Home", "ctrl+F2"}));
    ASSERT_TRUE(SpinUntil([&] { return Marks(id) == "1000"; })) << Marks(id);
    ASSERT_TRUE(Keys(id, {"End", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\n\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "10000") << "the bookmark stays on the line with its text";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "1000") << "Undo keeps the bookmark";
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\n\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "10000") << "Redo leaves the bookmark where Return left it";
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "1000") << "Undo again keeps the bookmark";

    // Inside the line: the bookmark goes down with "pha"; Ctrl+Z joins and gives it back.
    ASSERT_TRUE(Keys(id, {"ctrl+Home", "Right", "Right", "Return"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "al\npha\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "01000");
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbeta\ngamma\n"; })) << Text(id);
    EXPECT_EQ(Marks(id), "1000") << "Undo gives the bookmark back to the joined line";

    // Delete on line 1, a move away, Ctrl+Z and Ctrl+Y: the caret the Delete left.
    ASSERT_TRUE(Keys(id, {"Down", "Home", "Right", "Delete"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbta\ngamma\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+End"}));
    ASSERT_TRUE(SpinUntil([&] { return CaretLine(id) == 3; })) << CaretLine(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbeta\ngamma\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "alpha\nbta\ngamma\n"; })) << Text(id);
    const CPointU caret = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData.m_ptLogicalCaret;
    EXPECT_EQ(caret.x, 1);
    EXPECT_EQ(caret.y, 1);
}

}  // namespace
