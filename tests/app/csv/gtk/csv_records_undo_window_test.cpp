// Undo and Redo of a duplicate removal over a file whose quoted cells hold line breaks, in
// the running editor by real input: a record the user made run over two lines with Return
// inside its quoted cell, then the Advanced dialog opened by clicks through the menu bar and
// accepted with Return joins that record into one line and removes a repeated record, in one
// step. Ctrl+Z gives back every line as it was (the breaks kept inside their lines where the
// file was read so, the record over its two lines again), the caret, and no message stands
// in the way; Ctrl+Y removes the record again. The Edit menu's Undo and Redo follow each key.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CsvDialogsWindowTest;

/// The document's lines, each with its own text (a break inside a line is text).
std::vector<std::string> LinesOf(uint64_t id)
{
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    std::vector<std::string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(U16ToUtf8(doc.GetLineText(y)));
    return lines;
}

TEST_F(CsvDialogsWindowTest, DuplicatesOverRecordsWithLineBreaksAreUndoneAndRedoneByKeys)
{
    const std::string bytes = "k,v\n1,\"two\nlines\"\n2,c\n1,\"two\nlines\"\n3,\"x\"\n";
    const uint64_t id = Open("records.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::vector<std::string> read{"k,v", "1,\"two\nlines\"", "2,c", "1,\"two\nlines\"", "3,\"x\"", ""};
    ASSERT_EQ(LinesOf(id), read) << "each record read as one line, its break inside it";
    const std::string broken = "k,v\n1,\"two\nlines\"\n2,c\n1,\"two\nlines\"\n3,\"\nx\"\n";
    ASSERT_TRUE(BreakQuotedCellByReturn(id, 3, 4, broken)) << Text(id);
    const std::vector<std::string> before{"k,v", "1,\"two\nlines\"", "2,c", "1,\"two\nlines\"", "3,\"", "x\"", ""};
    ASSERT_EQ(LinesOf(id), before) << "the last record over two lines";
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 1, 3, false);
    const auto offered = [this](const char* action) {
        OVUpdateCommandStates();
        return bool(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), action));
    };

    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "deleteDuplicatesAdvanced");
    ASSERT_TRUE(sheet);
    // Tab moves the focus on until OK has it, as a user does (a check box holds it first),
    // then Return.
    ASSERT_TRUE(TabTo(*sheet, "IDOK")) << "Tab reaches OK";
    ASSERT_TRUE(Keys(GTK_WIDGET(sheet->Window()), {"Return"}));
    const std::string removed = "k,v\n1,\"two\nlines\"\n2,c\n3,\"\nx\"\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == removed; })) << Text(id) << " (" << m_beeps << " beeps)";
    const std::vector<std::string> after{"k,v", "1,\"two\nlines\"", "2,c", "3,\"\nx\"", ""};
    EXPECT_EQ(LinesOf(id), after) << "the record joined into one line, the repeat gone";
    EXPECT_TRUE(offered("undo"));
    EXPECT_FALSE(offered("redo"));

    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == broken; })) << Text(id);
    EXPECT_EQ(LinesOf(id), before) << "every line as it was";
    EXPECT_FALSE(OVOpenAlert()) << "no message";
    const CViewData& d = View(id).m_ViewData;
    EXPECT_EQ(d.m_ptLogicalCaret.x, 1);
    EXPECT_EQ(d.m_ptLogicalCaret.y, 3);
    EXPECT_TRUE(offered("undo")) << "the Return before";
    EXPECT_TRUE(offered("redo"));

    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == removed; })) << Text(id);
    EXPECT_EQ(LinesOf(id), after);
    EXPECT_FALSE(OVOpenAlert()) << "no message";
    EXPECT_TRUE(offered("undo"));
    EXPECT_FALSE(offered("redo"));

    // Back to the file as read: the removal, then the Return.
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+z", "ctrl+z"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == bytes; })) << Text(id);
    EXPECT_EQ(LinesOf(id), read);
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited()) << "back to the text as opened";
    EXPECT_FALSE(offered("undo"));
    EXPECT_EQ(m_beeps, 0);
}

}  // namespace
