// Sort > Sort A to Z clicked in the menu bar of a CSV document whose record a typed Return
// broke over two lines: the sort would cut the record apart, so it is refused in words (an
// alert), the text stays as it was and leaves no undo step: one Ctrl+Z takes back the typed
// Return, the record is one line again.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::AnswerMessage;
using ov::gtk::csvtest::CsvDialogsWindowTest;

constexpr int64_t SortTextAscendingTag = 1;

/// Answers the first alert that opens with OK, keeping its first label's text: the sort's
/// alert runs while the menu row's click is still being handled.
struct CAlertAnswer {
    std::string text;
    bool answered = false;
    guint timer = 0;
    CAlertAnswer()
    {
        timer = g_timeout_add(50, +[](gpointer data) -> gboolean {
            auto& self = *static_cast<CAlertAnswer*>(data);
            GtkWidget* alert = OVOpenAlert();
            if (!alert || !gtk_widget_get_mapped(alert))
                return G_SOURCE_CONTINUE;
            const std::vector<std::string> texts = AnswerMessage(alert);
            self.text = texts.empty() ? "" : texts.front();
            self.answered = true;
            self.timer = 0;
            return G_SOURCE_REMOVE;
        }, this);
    }
    ~CAlertAnswer()
    {
        if (timer)
            g_source_remove(timer);
    }
    CAlertAnswer(const CAlertAnswer&) = delete;
    CAlertAnswer& operator=(const CAlertAnswer&) = delete;
};

TEST_F(CsvDialogsWindowTest, SortAToZByTheMenuRefusesToCutARecordOverTwoLinesAndCtrlZUndoesTheReturn)
{
    const std::string bytes = "b,1\n\"az\",2\nc,3\n";
    const uint64_t id = Open("rows.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& doc = *OVDocumentOf(id)->CoreDocument();
    const int64_t lines = doc.GetLogicalLines();
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 2, 1, false);  // between a and z
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Return"}));
    const std::string split = "b,1\n\"a\nz\",2\nc,3\n";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == split; })) << Text(id);
    ASSERT_EQ(doc.GetLogicalLines(), lines + 1) << "the typed line break splits the record";

    std::vector<std::string> path;
    {
        CAlertAnswer answer;
        ASSERT_TRUE(ClickMenuPath(id, "sortLines", SortTextAscendingTag, path));
        EXPECT_EQ(path.back(), "Sort A to Z");
        ASSERT_TRUE(SpinUntil([&] { return answer.answered; })) << "the refusal is told";
        EXPECT_NE(answer.text.find("would cut them apart"), std::string::npos) << answer.text;
        EXPECT_NE(answer.text.find("Sort > Advanced Sort… and Sort > Delete/Bookmark Duplicate Lines (Advanced)… keep "
                                   "such rows whole"),
                  std::string::npos)
            << "the words name the road that works: " << answer.text;
    }
    EXPECT_EQ(Text(id), split) << "nothing sorted";
    EXPECT_TRUE(doc.m_bModified) << "the typed Return is still a change";

    // The sort left no step: Ctrl+Z takes back the Return.
    UndoOnce(id, bytes);
    EXPECT_EQ(doc.GetLogicalLines(), lines);
}

}  // namespace
