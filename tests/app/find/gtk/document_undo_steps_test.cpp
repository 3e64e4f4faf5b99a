// Edit > Recent Undo Steps by real input, in this process under Xvfb with xdotool: four steps
// made with keys (text typed at the start and saved, text typed at the end, three letters
// selected and deleted, text typed at the end), then clicks on the menu bar's Edit, on
// Recent Undo Steps and on its second or third row. The steps down to the row are undone:
// the text, the caret, the selection and the title's modified mark are those as many Ctrl+Z
// give (the deleted letters selected again; the saved text unmarked), the Undo list offers
// the older steps and the Redo list the undone ones, the last undone first, by the names the
// Undo list gave them (less the mark of a step back to the saved text, which redoing it is
// not); Edit > Recent Redo Steps, the same row, brings all back.

#include "app/commands/menu/menu_lists.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "core/document/basic_doc.h"
#include "tests/app/find/gtk/document_find_fixture.h"
#include "tests/app/shell/gtk/gtk_test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// The X headers of the test support name a type Bool.
#ifdef Bool
#undef Bool
#endif

namespace {

using namespace ov::gtk;

class UndoStepsWindowTest : public ov::gtk::findtest::CDocumentFindFixture {
protected:
    void SetUp() override { SetUpApplication("UndoSteps", 0); }
    GtkWidget* TextWidget(uint64_t id) { return GTK_WIDGET(OVTextViewOf(Pane(id))); }
    static bool Marked(uint64_t id)
    {
        return std::string(gtk_window_get_title(OVDocumentWindow(id))).find("\u2022") != std::string::npos;
    }
    /// What the user sees: the text, the caret, the selection and the title's mark.
    static std::string Seen(uint64_t id)
    {
        const CViewData& d = View(id);
        std::ostringstream out;
        out << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y << " sel " << Selections(id)
            << (Marked(id) ? " marked" : "") << " [" << Text(id) << "]";
        return out.str();
    }
    /// The rows the Recent Undo Steps (or Redo Steps) menu shows, newest first: the titles its
    /// list makes of the document's steps.
    static std::vector<std::string> Offered(uint64_t id, bool redo)
    {
        std::vector<CUndoInfo> steps;
        OVDocumentOf(id)->CoreDocument()->GetUndoInfoArrayCore(steps, 8, redo, false);
        std::vector<std::string> titles;
        for (const CUndoInfo& step : steps)
            titles.push_back(OVUndoStepTitle(step));
        return titles;
    }
    /// The titles without the mark of a step whose other side is the saved text ("# ").
    static std::vector<std::string> Bare(std::vector<std::string> titles)
    {
        for (std::string& title : titles)
            if (title.rfind("# ", 0) == 0)
                title.erase(0, 2);
        return titles;
    }
};

TEST_F(UndoStepsWindowTest, ARecentUndoStepUndoesDownToItAsCtrlZDoes)
{
    const uint64_t id = Open("undo-steps.txt", "one");
    ASSERT_TRUE(ReadWithAPane(id));
    Focus(id);
    GtkWindow* window = OVDocumentWindow(id);
    const auto step = [&](const std::vector<std::string>& keys, const std::string& typed, const std::string& text) {
        if (!keys.empty()) {
            ASSERT_TRUE(Press(TextWidget(id), keys));
        }
        if (!typed.empty()) {
            ASSERT_TRUE(Type(TextWidget(id), typed));
        }
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == text && Marked(id); })) << Seen(id);
    };
    // The first step is saved: undoing down to it leaves the document as the file holds it.
    step({"ctrl+Home"}, "red", "redone");
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+s"}));
    ASSERT_TRUE(SpinUntil([&] { return !Marked(id); })) << Seen(id);
    step({"ctrl+End"}, "green", "redonegreen");
    ASSERT_TRUE(Press(TextWidget(id), {"ctrl+Home", "shift+Right", "shift+Right", "shift+Right"}));
    ASSERT_TRUE(SpinUntil([&] { return Selections(id) == "0:0-0:3"; })) << Seen(id);
    const std::string selected = Seen(id);
    step({"Delete"}, "", "onegreen");
    step({"ctrl+End"}, "gold", "onegreengold");
    const std::string last = Seen(id);
    const std::vector<std::string> made = Offered(id, false);
    ASSERT_EQ(made.size(), 4u) << "four steps, each its own";
    EXPECT_TRUE(Offered(id, true).empty());

    struct CRow {
        size_t row;        // the row of Recent Undo Steps chosen, from 1
        std::string seen;  // what the user sees then
    } rows[] = {
        // Down to the deletion: its text and the selection it deleted come back.
        {2, selected},
        // Down to the text typed at the end: the caret where it began; the saved text, unmarked.
        {3, "caret 6,0 sel none [redone]"},
    };
    for (const CRow& r : rows) {
        SCOPED_TRACE("row " + std::to_string(r.row));
        // Edit > Recent Undo Steps > the row.
        Focus(id);
        ASSERT_TRUE(GtkTestFocusWindow(window));
        ASSERT_TRUE(GtkTestClickMenu(window, {"Edit", "Recent Undo Steps"}));
        // The submenu shows every step the Undo list offers, by its name, in its order (the
        // latest on top).
        GtkWidget* bar = GtkTestMenuBar(window);
        GtkWidget* above = nullptr;
        for (const std::string& title : made) {
            EXPECT_TRUE(SpinUntil([&] { return GtkTestLabelShowing(bar, title) != nullptr; })) << "shown: " << title;
            GtkWidget* label = GtkTestLabelShowing(bar, title);
            double x = 0, y = 0;
            if (above && label) {
                EXPECT_TRUE(gtk_widget_translate_coordinates(above, label, 0, 0, &x, &y));
                EXPECT_LT(y, 0) << title << " is shown below the step before it";
            }
            above = label;
        }
        ASSERT_TRUE(GtkTestClickMenu(window, {made[r.row - 1]}));
        ASSERT_TRUE(SpinUntil([&] { return Offered(id, false).size() == 4 - r.row; })) << Seen(id);
        // The caret, the selection and the title follow the step: waited for, not paused for.
        SpinUntil([&] { return Seen(id) == r.seen; });
        const std::string chosen = Seen(id);
        EXPECT_EQ(chosen, r.seen);
        EXPECT_EQ(OVDocumentOf(id)->IsEdited(), r.row != 3) << "modified unless the text is the saved one";
        EXPECT_EQ(Offered(id, false), std::vector<std::string>(made.begin() + long(r.row), made.end()))
            << "Undo offers the older steps";
        // "# " marks a step that goes back to the saved text: none of the redo steps does.
        EXPECT_EQ(Offered(id, true), Bare(std::vector<std::string>(made.rend() - long(r.row), made.rend())))
            << "Redo offers the undone steps by the names they had, the last undone first";

        // Edit > Recent Redo Steps > the same row: all back as the last step left it.
        Focus(id);
        ASSERT_TRUE(GtkTestFocusWindow(window));
        ASSERT_TRUE(GtkTestClickMenu(window, {"Edit", "Recent Redo Steps", made[0]}));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == "onegreengold"; })) << "redone: " << Seen(id);
        SpinUntil([&] { return Seen(id) == last; });
        EXPECT_EQ(Seen(id), last);
        EXPECT_EQ(Offered(id, false), made);
        EXPECT_TRUE(Offered(id, true).empty());

        // As many Ctrl+Z: what the menu row gave; as many Ctrl+Y: back again.
        Focus(id);
        ASSERT_TRUE(Press(TextWidget(id), std::vector<std::string>(r.row, "ctrl+z")));
        ASSERT_TRUE(SpinUntil([&] { return Offered(id, false).size() == 4 - r.row; })) << Seen(id);
        SpinUntil([&] { return Seen(id) == chosen; });
        EXPECT_EQ(Seen(id), chosen);
        ASSERT_TRUE(Press(TextWidget(id), std::vector<std::string>(r.row, "ctrl+y")));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == "onegreengold"; })) << Seen(id);
        SpinUntil([&] { return Seen(id) == last; });
        EXPECT_EQ(Seen(id), last);
    }
}

}  // namespace
