// Undo over cells through the real window under Xvfb: a one-column table in cell selection
// mode, real clicks on cells, CSV ▸ Delete Column, Delete Duplicate Lines and Insert Column
// Left started through the application's action group (g_action_group_activate_action, the
// action their menu items activate; the menus are not opened), then real Ctrl+Z until the
// table is back and Ctrl+Y until the last step is done again.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"
#include "tests/app/documents/gtk/document_window_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov::gtk;

class CellUndoWindowTest : public ov::gtk::test::CDocumentWindowTest {
protected:
    void SetUp() override { Start("CellUndo", "cellundo"); }
    static COVPane* Pane(uint64_t id) { return OVPaneOf(OVDocumentPanes(id).front()); }
    /// A real click on the cell of line y (the table has one column).
    bool ClickLine(uint64_t id, int64_t y)
    {
        const CViewData& d = Pane(id)->view->m_ViewData;
        return ClickCharAt(id, 0, y, 0.25) && SpinUntil([&] { return d.m_ptCell.y == y; });
    }
};

// Delete Duplicate Lines shortened the table below the current cell; after a click, Insert
// Column and its Ctrl+Z, the next Ctrl+Z was refused (the step kept the cell past the last
// line): every step undoes and redoes now.
TEST_F(CellUndoWindowTest, DeleteDuplicatesAfterAnInsertedColumnIsUndoneUndoesAndRedoes)
{
    const std::string start = "a\na\na\n";
    const uint64_t id = Open("dups.csv", start);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    if (doc.m_nCsvMode == 0) {
        ASSERT_TRUE(ActivateItem("setCsvMode", 1)) << "CSV > CSV";
    }
    ASSERT_EQ(doc.m_nCsvMode, 1);
    OvEditorView* editor = OVDocumentPanes(id).front();
    if (!OVCellMode(editor)) {
        ASSERT_TRUE(ActivateItem("toggleCellMode", 0));
    }
    ASSERT_TRUE(OVCellMode(editor));
    ASSERT_TRUE(SpinUntil([&] { return Pane(id)->layout.Width() > 100; }));

    ASSERT_TRUE(ClickLine(id, 0));
    ASSERT_TRUE(OVRunCommand(GTK_APPLICATION(m_app), "ID_DELETE_COLUMN"));
    ASSERT_EQ(Text(id), "\n\n\n");
    ASSERT_TRUE(ClickLine(id, 3));
    ASSERT_TRUE(ActivateItem("deleteDuplicateLines", 0)) << "Edit > Delete Duplicate Lines";
    ASSERT_EQ(Text(id), "\n");
    const CViewData& d = Pane(id)->view->m_ViewData;
    EXPECT_LT(d.m_ptCell.y, doc.GetLineCount()) << "the current cell stays on a line";
    ASSERT_TRUE(ClickLine(id, 0));
    ASSERT_TRUE(ActivateItem("insertColumnLeft", 0)) << "CSV > Columns > Insert Column Left";
    ASSERT_EQ(Text(id), ",\n");

    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\n"; })) << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "\n\n\n"; })) << "the duplicates come back: " << Text(id);
    ASSERT_TRUE(Keys(id, {"ctrl+z"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == start; })) << Text(id);
    EXPECT_TRUE(doc.IsUndoEmpty());
    EXPECT_EQ(doc.m_bModified, 0);
    ASSERT_TRUE(Keys(id, {"ctrl+y", "ctrl+y", "ctrl+y"}));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == ",\n"; })) << Text(id);
    EXPECT_TRUE(doc.IsRedoEmpty());
}

}  // namespace
