// The converter's menu items clicked through the menu bar under Xvfb (a CSV menu taller than
// the screen is turned with the wheel to bring them into view): CSV > Convert to Fixed Width
// converts on the document's work queue (the item is off for a document already in fixed
// width; a Stop during its check pass keeps the old text; Ctrl+Z gives back the caret and
// selection it was made with), Add Separators Automatically gives
// a plain document column ends. Advanced Sort beeps for a document that cannot be edited and
// opens no dialog; over a large-file window it sorts that window alone, without the tab group.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include "core/document/csv/convert.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CLargeFilePane;
using ov::gtk::csvtest::CsvDialogsWindowTest;
using ov::gtk::csvtest::MenuPathOf;

bool Enabled(OvApplication* app, const char* action)
{
    OVUpdateCommandStates();
    return g_action_group_get_action_enabled(G_ACTION_GROUP(app), action);
}

/// The item's action run as its menu item runs it (tag 0).
void ActivateAsItsItem(OvApplication* app, const char* action)
{
    ASSERT_TRUE(Enabled(app, action)) << action;
    g_action_group_activate_action(G_ACTION_GROUP(app), action, g_variant_new_int64(0));
}

TEST_F(CsvDialogsWindowTest, ConvertToFixedWidthAndAutoAddSeparatorsThroughTheMenuBar)
{
    ConvertToFixedWidthThenAutoAddSeparatorsByTheMenuBar();
}

// CSV > Convert to Fixed Width clicked through the menu bar converts on the document's work
// queue, where no view is: one Ctrl+Z gives back the text, the mode, and the caret and
// selection the conversion was made with (the caret was moved after it).
TEST_F(CsvDialogsWindowTest, ConvertToFixedWidthByTheMenuBarIsUndoneWithTheCaretAndSelection)
{
    OVUserDefaults::Standard().Remove("OVCsvConverterFlags");
    const std::string bytes = "ab,c\n1,234\n";
    const uint64_t id = Open("caret.csv", bytes);
    ASSERT_NE(id, 0u);
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVCoreViewOf(pane)->SetCellMode(false);
        OVSetCaretLogical(pane, 0, 1, false);
        OVSetCaretLogical(pane, 3, 1, true);
    }
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "convertToFixedWidth", std::nullopt, path));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0;
    })) << m_beeps << " beeps";
    ASSERT_NE(Text(id), bytes);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    UndoOnce(id, bytes);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_nCsvMode, 1) << "the comma mode is back";
    const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
    EXPECT_EQ(int64_t(d.m_ptLogicalCaret.x), 3) << "the caret before the conversion";
    EXPECT_EQ(int64_t(d.m_ptLogicalCaret.y), 1);
    EXPECT_TRUE(d.m_bSel) << "the selection before the conversion";
    EXPECT_EQ(int64_t(d.m_ptSelStart.x), 0);
    EXPECT_EQ(int64_t(d.m_ptSelStart.y), 1);
    EXPECT_EQ(int64_t(d.m_ptSelEnd.x), 3);
    EXPECT_EQ(int64_t(d.m_ptSelEnd.y), 1);
    EXPECT_EQ(m_beeps, 0);
}

// The same with cells selected (a CSV pane's default): the pane leaves cell mode for the
// fixed-width text; the step is opened with the cells read before that, and Ctrl+Z gives
// back the text, the comma mode, cell mode and the cells selected; Ctrl+Y the fixed-width
// text without cell mode again, and Ctrl+Z once more the cells.
TEST_F(CsvDialogsWindowTest, ConvertToFixedWidthByTheMenuBarIsUndoneWithTheCellsSelected)
{
    OVUserDefaults::Standard().Remove("OVCsvConverterFlags");
    const std::string bytes = "ab,c\n1,234\n";
    const uint64_t id = Open("cells.csv", bytes);
    ASSERT_NE(id, 0u);
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        ov::CBasicView& view = *OVCoreViewOf(pane);
        view.SetCellMode(true);
        view.ClickCell(CPointU{0, 0}, false);
        view.ClickCell(CPointU{3, 1}, true);
        CPointU a, b;
        ASSERT_TRUE(view.GetCellSelection(a, b));
        ASSERT_EQ(int64_t(a.x), 0);
        ASSERT_EQ(int64_t(b.x), 1);
        ASSERT_EQ(int64_t(b.y), 1);
    }
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "convertToFixedWidth", std::nullopt, path));
    ASSERT_TRUE(SpinUntil([&] {
        return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty() &&
               OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0;
    })) << m_beeps << " beeps";
    const std::string fixed = Text(id);
    ASSERT_NE(fixed, bytes);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    EXPECT_FALSE(core.m_bCsvCellMode) << "fixed-width text has no cells";
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    const auto expectCells = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(core.m_nCsvMode, 1) << "the comma mode is back";
        EXPECT_TRUE(core.m_bCsvCellMode) << "cell mode is back";
        ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
        CPointU a{-1, -1}, b{-1, -1};
        ASSERT_TRUE(view.GetCellSelection(a, b));
        EXPECT_EQ(int64_t(a.x), 0);
        EXPECT_EQ(int64_t(a.y), 0);
        EXPECT_EQ(int64_t(b.x), 1);
        EXPECT_EQ(int64_t(b.y), 1);
        EXPECT_EQ(int64_t(view.m_ViewData.m_ptLogicalCaret.y), 1);
    };
    UndoOnce(id, bytes);
    expectCells("undo");
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == fixed; })) << Text(id);
    EXPECT_EQ(core.m_nCsvMode, 0) << "redo gives the fixed width";
    EXPECT_FALSE(core.m_bCsvCellMode) << "redo leaves cell mode again";
    UndoOnce(id, bytes);
    expectCells("undo after the redo");
    EXPECT_EQ(m_beeps, 0);
}

/// The conversion's check pass, slow: at its end it holds until the test lets it go, once
/// the user's Stop reached the conversion's progress.
struct CCheckPassHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    void Hold()
    {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool Held()
    {
        std::lock_guard lock(mutex);
        return held;
    }
};
CCheckPassHold* g_pCheckPassHold = nullptr;

// CSV > Convert to Fixed Width clicked through the menu bar runs a check pass before its
// writing pass; a Stop (a real click in the reading row) given while the check pass runs
// ends the conversion: the old text and mode, the cells selected before, no beep.
TEST_F(CsvDialogsWindowTest, StopDuringTheCheckPassOfConvertToFixedWidthKeepsTheOldTextAndMode)
{
    OVUserDefaults::Standard().Remove("OVCsvConverterFlags");
    const std::string bytes = "ab,c\n1,234\n";
    const uint64_t id = Open("held.csv", bytes);
    ASSERT_NE(id, 0u);
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    CCheckPassHold hold;
    // The seam of this document alone; on every way out the held pass is let go, and the
    // seam is taken away once no work runs on the document.
    struct CSeam {
        uint64_t id;
        CCheckPassHold& hold;
        CSeam(uint64_t i, CCheckPassHold& h) : id(i), hold(h)
        {
            g_pCheckPassHold = &hold;
            OVDocumentOf(id)->CoreDocument()->m_pfnConvertCheckedForTest = [](CDocCore&) { g_pCheckPassHold->Hold(); };
        }
        ~CSeam()
        {
            hold.Release();
            SpinUntil([this] { return !OVDocumentOf(id) || !OVDocumentOf(id)->Working(); });
            if (OVDocumentOf(id))
                OVDocumentOf(id)->CoreDocument()->m_pfnConvertCheckedForTest = nullptr;
        }
    } seam(id, hold);
    // Cells selected: the pane leaves cell mode for the conversion and shows them again
    // after the Stop.
    {
        ov::CBasicView& view = *OVCoreViewOf(OVDocumentPanes(id).front());
        ASSERT_TRUE(view.SetCellMode(true));
        view.ClickCell(CPointU{0, 0}, false);
        view.ClickCell(CPointU{3, 1}, true);
    }
    std::vector<std::string> path;
    ASSERT_TRUE(ClickMenuPath(id, "convertToFixedWidth", std::nullopt, path));
    ASSERT_TRUE(SpinUntil([&] { return hold.Held(); })) << m_beeps << " beeps";
    GtkProgressBar* progress = OVReadingProgress(id);
    ASSERT_TRUE(progress);
    EXPECT_TRUE(OVDocumentPanes(id).empty());
    GtkWidget* stop = gtk_widget_get_next_sibling(GTK_WIDGET(progress));
    ASSERT_TRUE(stop && GTK_IS_BUTTON(stop));
    ASSERT_TRUE(Click(stop));
    ASSERT_TRUE(SpinUntil([&] { return core.m_pEditProgress && core.m_pEditProgress->m_bCancel.load(); }))
        << "the Stop reached the conversion";
    hold.Release();
    ASSERT_TRUE(SpinUntil([&] { return !OVDocumentOf(id)->Reading() && !OVDocumentPanes(id).empty(); }));
    EXPECT_EQ(Text(id), bytes) << "the old text";
    EXPECT_EQ(core.m_nCsvMode, 1) << "the old mode";
    EXPECT_TRUE(core.m_bCsvCellMode) << "cell mode again";
    {
        CPointU a{-1, -1}, b{-1, -1};
        ASSERT_TRUE(OVCoreViewOf(OVDocumentPanes(id).front())->GetCellSelection(a, b));
        EXPECT_EQ(int64_t(a.x), 0);
        EXPECT_EQ(int64_t(a.y), 0);
        EXPECT_EQ(int64_t(b.x), 1);
        EXPECT_EQ(int64_t(b.y), 1);
    }
    EXPECT_FALSE(OVDocumentOf(id)->IsEdited());
    GtkTestSettle();
    EXPECT_EQ(m_beeps, 0) << "a Stop is no failure";
}

TEST_F(CsvDialogsWindowTest, AdvancedSortOnADocumentThatCannotBeEditedBeepsWithoutADialog)
{
    const std::string bytes = "b,1\na,2\n";
    const uint64_t id = Open("locked.csv", bytes);
    ASSERT_NE(id, 0u);
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 1;
    // The item stays enabled while a document is current; its run beeps for one that cannot
    // be edited.
    ActivateAsItsItem(m_app, "sortMulti");
    EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; })) << m_beeps;
    GtkTestSettle();
    EXPECT_FALSE(OVShownCsvSheet()) << "no dialog";
    EXPECT_EQ(Text(id), bytes);
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 0;
}

TEST_F(CsvDialogsWindowTest, AdvancedSortOverALargeFileWindowSortsThatWindowAlone)
{
    OVUserDefaults::Standard().SetInt("OVOpenIn", 1);  // the files open as tabs of one window
    OVUserDefaults::Standard().SetJson("OVSortMultiKeys", "[[1, 1140850688]]");
    const uint64_t id = Open("large.csv", "k,v\n");
    const std::string other = "y,1\nx,2\n";
    const uint64_t second = Open("beside.csv", other);
    ASSERT_TRUE(id && second);
    ASSERT_EQ(OVDocumentWindow(second), OVDocumentWindow(id));
    auto large = std::make_shared<CLargeFilePane>(OVDocumentWindow(id), id);
    OVCsvDialogs::SortMultiOf(large);
    std::shared_ptr<OVCsvSheet> sheet;
    ASSERT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_FALSE(gtk_widget_get_sensitive(sheet->Control("IDC_ENTIRE_GROUP"))) << "a large-file window has no tab group";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !large->given.empty(); }));
    ASSERT_EQ(large->given.size(), 1u);
    EXPECT_EQ(large->given[0].first, 1);
    EXPECT_EQ(large->given[0].second & 0xC0000000u, 0x40000000u) << "numbers descending";
    EXPECT_FALSE(large->givenSelectionOnly);
    EXPECT_EQ(Text(second), other) << "the other tab is left";
    OVUserDefaults::Standard().Remove("OVSortMultiKeys");
}

}  // namespace
