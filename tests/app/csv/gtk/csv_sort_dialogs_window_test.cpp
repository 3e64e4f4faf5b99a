// Sort Columns, Sort Split Strings, Manage Columns and Combine Lines in real windows under
// Xvfb, each opened by clicks through its menu or its menu item's action and answered with
// xdotool clicks and keys: the cells of every line sorted by the current line; the split strings of the
// selection sorted (the separator detected) and rid of repeats; columns deleted and pasted from the clipboard, and
// sorted in the Sort Columns sheet over the dialog without touching the document; lines with
// an equal key combined. Every edit is undone by one Ctrl+Z. The runners with a pane that
// stands for a large-file window: the merged sort options, the refusals that beep. The
// whole-document column rewrites refused in words.

#include "app/csv/gtk/csv_pane.h"
#include "app/dialogs/gtk/dialog_view.h"
#include "app/pane/gtk/pane_commands.h"
#include "core/runtime/host/locale/number_locale.h"
#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"
#include "tests/support/text/said_in_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ov::gtk;
using ov::gtk::csvtest::CLargeFilePane;
using ov::gtk::csvtest::CsvDialogsWindowTest;
using ov::gtk::csvtest::CStatusCatcher;

/// The title a control of the sheet shows on screen.
std::string ShownTitle(OVCsvSheet& sheet, const char* id)
{
    GtkLabel* label = TextLabelOf(sheet.Control(id));
    return label ? gtk_label_get_text(label) : "";
}

/// The menu actions' tags of the CSV menu's dialogs.
constexpr int64_t CombineLinesTag = 15;
constexpr int64_t ManageColumnsTag = 16;

TEST_F(CsvDialogsWindowTest, SortColumnsByTheCurrentLine)
{
    const std::string bytes = "c,a,b\n3,1,2\n";
    const uint64_t id = Open("sortcols.csv", bytes);
    ASSERT_NE(id, 0u);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    // Columns of three widths: each width moves with its column, and Undo puts them back.
    CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
    const std::vector<int32_t> widths = {4, 12, 30};
    core.m_anSepPos = widths;
    // Sort > Sort Columns… clicked through the menu bar.
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortColumns");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVSortColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_NE(model->Text("IDC_RADIO_CURR_LINE").find("(1)"), std::string::npos) << model->Text("IDC_RADIO_CURR_LINE");
    EXPECT_EQ(ShownTitle(*sheet, "IDC_RADIO_CURR_LINE"), "The current line (1)") << "the title on screen names the line";
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_CURR_LINE")));
    ASSERT_TRUE(SpinUntil([&] { return model->Check("IDC_RADIO_CURR_LINE") > 0; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b,c\n1,2,3\n"; })) << Text(id);
    const std::vector<int32_t> sorted = core.m_anSepPos;
    EXPECT_NE(sorted, widths) << "the widths moved with their columns";
    UndoOnce(id, bytes);
    EXPECT_EQ(core.m_anSepPos, widths) << "Undo puts the widths back";
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b,c\n1,2,3\n"; })) << Text(id);
    EXPECT_EQ(core.m_anSepPos, sorted) << "Redo moves them again";
    UndoOnce(id, bytes);
    EXPECT_EQ(core.m_anSepPos, widths);
    EXPECT_EQ(m_beeps, 0);

    // A typed line of no number keeps OK disabled; the typed 2 sorts by the second line.
    sheet = Activate("sortColumns");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_SPECIFIED_LINE")));
    GtkWidget* line = sheet->Control("IDC_LINE");
    ASSERT_TRUE(Click(line));
    ASSERT_TRUE(Keys(line, {"ctrl+a", "x"}));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Keys(line, {"ctrl+a", "2"}));
    EXPECT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a,b,c\n1,2,3\n"; })) << Text(id);
    UndoOnce(id, bytes);

    // The caret on line 1,234: the title groups the number and shows it whole.
    std::string many;
    for (int line = 0; line < 1300; ++line)
        many += "b,a\n";
    const uint64_t far = Open("sortfar.csv", many);
    ASSERT_NE(far, 0u);
    OVSetCaretLogical(OVDocumentPanes(far).front(), 0, 1233, false);
    SetBasicNumberLocale(u"en-US", true);
    sheet = Choose(far, "sortColumns");
    SetBasicNumberLocale(u"", false);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(ShownTitle(*sheet, "IDC_RADIO_CURR_LINE"), "The current line (1,234)");
    GtkLabel* title = TextLabelOf(sheet->Control("IDC_RADIO_CURR_LINE"));
    ASSERT_TRUE(title);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_width(GTK_WIDGET(title)) > 0; }) && GtkTestWaitUntilStill(GTK_WIDGET(title)));
    int natural = 0;
    gtk_widget_measure(GTK_WIDGET(title), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    EXPECT_LE(natural, gtk_widget_get_width(GTK_WIDGET(title))) << "the whole title fits its radio";
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(title))) << "the number is not cut off";
    ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_EQ(Text(far), many);
}

TEST_F(CsvDialogsWindowTest, SortSplitStringsOfTheSelectionWithTheDetectedSeparator)
{
    const std::string bytes = "b;a;c\n";
    const uint64_t id = Open("split.txt", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 0, 0, false);

    // Without a selection: the alert says one is needed.
    OVUpdateCommandStates();
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "sortSplitStrings", g_variant_new_int64(0));
    EXPECT_EQ(AnswerAlert(), (std::vector<std::string>{"To operate on a selection, select some text."}));
    EXPECT_FALSE(OVShownCsvSheet());

    // The line selected with real keys.
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Home", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return U16ToUtf8(OVSelectionFirstLine(pane)) == "b;a;c"; }))
        << U16ToUtf8(OVSelectionFirstLine(pane));
    CStatusCatcher status(pane);
    // Sort > Sort/Remove Duplicate Split Strings in Selection… clicked through the menu bar.
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortSplitStrings");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(dynamic_cast<OVSortSplitStringsDialog*>(sheet->CsvModel()));
    EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(sheet->Control("IDC_SEP")))), ";") << "detected";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_EQ(OVUserDefaults::Standard().String("OVSortSelSeparator"), ";");
    // The items of the selected line sorted, told in the status bar; one Ctrl+Z gives the
    // text back, and the selection with it.
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "a;b;c\n"; })) << Text(id);
    EXPECT_EQ(OVStatusMessage(id), "1 line was converted.");
    EXPECT_EQ(OVStatusMessageHighlight(id), 0) << "what a command did is not shown as a failure";
    EXPECT_EQ(status.told, "") << "no failure told";
    EXPECT_EQ(m_beeps, 0);
    UndoOnce(id, bytes);
    EXPECT_EQ(U16ToUtf8(OVSelectionFirstLine(pane)), "b;a;c");

    // Repeats removed ("a;b;a" becomes "a;b"): the selection ends where its text ends.
    const std::string repeats = "a;b;a\n";
    const uint64_t second = Open("repeats.txt", repeats);
    ASSERT_NE(second, 0u);
    OvEditorView* other = OVDocumentPanes(second).front();
    View(second).SetCellMode(false);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(other)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(second)), {"Home", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return U16ToUtf8(OVSelectionFirstLine(other)) == "a;b;a"; }));
    sheet = Activate("sortSplitStrings");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVSortSplitStringsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    // Remove Duplicates on, Sort off: the items keep their order.
    if (model->Check("IDC_REMOVE_DUPILCATES") <= 0) {
        ASSERT_TRUE(Click(sheet->Control("IDC_REMOVE_DUPILCATES")));
    }
    if (model->Check("IDC_SORT") > 0) {
        ASSERT_TRUE(Click(sheet->Control("IDC_SORT")));
    }
    ASSERT_TRUE(SpinUntil([&] { return model->Check("IDC_REMOVE_DUPILCATES") > 0 && model->Check("IDC_SORT") <= 0; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(second) == "a;b\n"; })) << Text(second);
    EXPECT_EQ(U16ToUtf8(OVSelectionFirstLine(other)), "a;b");
    UndoOnce(second, repeats);
}

// Sort Split Strings with a separator typed as x\0y by real keys: OK beeps and the dialog stays,
// as Split Column's does (the split would stop at U+0000 and split at "x" alone); ";" then sorts.
TEST_F(CsvDialogsWindowTest, SortSplitStringsRefusesASeparatorHoldingANulByItsKeys)
{
    const std::string bytes = "bxa;axc\n";
    const uint64_t id = Open("nul.txt", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(false);
    OVSetCaretLogical(pane, 0, 0, false);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Home", "shift+End"}));
    ASSERT_TRUE(SpinUntil([&] { return U16ToUtf8(OVSelectionFirstLine(pane)) == "bxa;axc"; }));
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "sortSplitStrings");
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVSortSplitStringsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    if (model->Check("IDC_SORT") <= 0) {
        ASSERT_TRUE(Click(sheet->Control("IDC_SORT")));
    }
    GtkWidget* separator = sheet->Control("IDC_SEP");
    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "x", "backslash", "0", "y"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_SEP") == "x\\0y"; })) << model->Text("IDC_SEP");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return m_beeps == 1; })) << m_beeps;
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(sheet->Window()))) << "the dialog stays";
    EXPECT_EQ(Text(id), bytes);
    EXPECT_NE(OVUserDefaults::Standard().String("OVSortSelSeparator"), std::optional<std::string>("x"));

    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "semicolon"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_SEP") == ";"; }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "axc;bxa\n"; })) << Text(id);
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 1);
}

// The pane's entries that hand a separator or inserted text on to the core as a zero-terminated
// text refuse one holding U+0000 (and a split's empty one) with words in the status bar (the
// pane's failure road, which rings its bell), before the step is recorded or anything changes:
// a script reaches them without a dialog.
TEST_F(CsvDialogsWindowTest, TheColumnEntriesRefuseATextHoldingANulBeforeAnythingChanges)
{
    using namespace std::string_literals;
    const std::string bytes = "a,xa;y\nb,z;wab\n";
    const uint64_t id = Open("entries.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    CStatusCatcher status(pane);
    constexpr int32_t NulInText = int32_t(0xA00000BBu), NoSeparator = int32_t(0xA00000BCu);
    constexpr uint32_t SortItems = 0x04000000u;
    struct CCase {
        const char* name;
        std::function<int32_t()> run;
        int32_t status;
    };
    const CCase cases[] = {
        {"split at a\\0b", [&] { return OVSplitColumns(pane, {1}, u"a\0b"s, 4, 0, 0); }, NulInText},
        {"split at nothing", [&] { return OVSplitColumns(pane, {1}, u"", 4, 0, 0); }, NoSeparator},
        {"combine with x\\0y", [&] { return OVCombineColumnsWith(pane, u"x\0y"s, 1, 0); }, NulInText},
        {"sort split strings at a\\0b", [&] { return OVSortSplitStrings(pane, u"a\0b"s, SortItems); }, NulInText},
        {"sort split strings at nothing", [&] { return OVSortSplitStrings(pane, u"", SortItems); }, NoSeparator},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).rfind("combine", 0) == 0) {
            ASSERT_EQ(View(id).SelectColumns(0, 1, false), 0);
        } else if (std::string(c.name).rfind("sort", 0) == 0) {
            View(id).SetCellMode(false);
            OVSetCaretLogical(pane, 0, 0, false);
            View(id).SelectAll();
        } else {
            ASSERT_EQ(View(id).SelectColumns(1, 1, false), 0);
        }
        const size_t undo = OVDocumentOf(id)->CoreDocument()->m_UndoList.Size();
        status.told.clear();
        EXPECT_EQ(c.run(), c.status);
        EXPECT_EQ(Text(id), bytes);
        EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_UndoList.Size(), undo) << "nothing recorded";
        EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_bModified);
        EXPECT_EQ(status.told, OVErrorCodeText(c.status));
        View(id).SetCellMode(true);
    }
}

TEST_F(CsvDialogsWindowTest, ManageColumnsDeletesPastesAndSortsItsRows)
{
    const std::string bytes = "a,b,c\n1,2,3\n4,5,6\n";
    const uint64_t id = Open("manage.csv", bytes);
    ASSERT_NE(id, 0u);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", ManageColumnsTag);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVManageColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    // Row a clicked, Delete; the clipboard holding "3" (the label of column c: the rows are
    // the core's "number: heading" entries, so the bare heading names no column), Ctrl+V; OK.
    EXPECT_EQ(model->List("IDC_LIST")->rows, (std::vector<std::string>{"1: a", "2: b", "3: c"}));
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 0), {"Delete"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{1, 2}; }));
    gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), "3");
    ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
    ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 0), {"ctrl+v"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 1, 2}; }))
        << model->Cols().size() << " rows, " << m_beeps << " beeps, paste "
        << model->ListEnabled().count("ID_EDIT_PASTE");
    EXPECT_EQ(Text(id), bytes) << "the document changes only on OK";
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "c,b,c\n3,2,3\n6,5,6\n"; })) << Text(id);
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 0);

    // Its Sort button opens Sort Columns over it: Z to A by the first line reverses the rows
    // and leaves the document; Cancel leaves it too.
    sheet = Choose(id, "csvMenuCommand", ManageColumnsTag);
    ASSERT_TRUE(sheet);
    model = dynamic_cast<OVManageColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(gtk_widget_get_sensitive(sheet->Control("IDC_SORT")));
    ASSERT_TRUE(Click(sheet->Control("IDC_SORT")));
    std::shared_ptr<OVCsvSheet> inner;
    ASSERT_TRUE(SpinUntil([&] {
        return (inner = OVShownCsvSheet()) && inner != sheet && gtk_widget_get_mapped(GTK_WIDGET(inner->Window()));
    }));
    EXPECT_EQ(gtk_window_get_transient_for(inner->Window()), sheet->Window()) << "over the Manage Columns dialog";
    ASSERT_TRUE(dynamic_cast<OVSortColumnsDialog*>(inner->CsvModel()));
    EXPECT_EQ(ShownTitle(*inner, "IDC_RADIO_CURR_LINE"), "The current line (1)") << "the caret's line";
    ASSERT_TRUE(Click(RowLabel(*inner, "IDC_LIST_HOW", 1)));
    ASSERT_TRUE(SpinUntil([&] { return inner->CsvModel()->List("IDC_LIST_HOW")->selection == COVIndexSet{1}; }));
    ASSERT_TRUE(Click(inner->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{2, 1, 0}; }))
        << model->Cols().size();
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(sheet->Window()))) << "the inner sheet ended first";
    EXPECT_EQ(OVShownCsvSheet(), sheet) << "the dialog below is the one up again";
    EXPECT_EQ(Text(id), bytes);
    // The Edit button pops the list's menu up: Select All selects every row.
    GtkWidget* menuButton = sheet->Control("IDC_CONTEXT_MENU");
    ASSERT_TRUE(Click(menuButton));
    GtkWidget* selectAll = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (selectAll = GtkTestLabelShowing(menuButton, "Select All")) != nullptr; }));
    ASSERT_TRUE(GtkTestClickMiddle(selectAll));
    EXPECT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet::Range(0, 3); }));
    ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
    ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
    EXPECT_EQ(Text(id), bytes);
    EXPECT_EQ(m_beeps, 0);
}

TEST_F(CsvDialogsWindowTest, CombineLinesWithAnEqualKey)
{
    const std::string bytes = "k,1\nk,2\n";
    const uint64_t id = Open("combine.csv", bytes);
    ASSERT_NE(id, 0u);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", CombineLinesTag);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVCombineLinesDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 0})) << "the caret's column a key";
    EXPECT_EQ(model->List("IDC_LIST2")->checks, (std::vector<int8_t>{0, 1}));
    // Column 1 ticked as a key unticks it to combine (OK off); ticked to combine again.
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST", 1)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST2")->checks == std::vector<int8_t>{0, 0}; }));
    EXPECT_TRUE(SpinUntil([&] { return !gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST2", 1)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->checks == std::vector<int8_t>{1, 0}; }));
    GtkWidget* separator = sheet->Control("IDC_SEP");
    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "semicolon"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_SEP") == ";"; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    CStatusCatcher note(OVDocumentPanes(id).front(), "status-note");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,1;2\n"; })) << Text(id);
    EXPECT_EQ(note.told, "1 line was joined to the line above it.") << "the status line says what was done";
    UndoOnce(id, bytes);
    EXPECT_EQ(m_beeps, 0);

    // Three equal keys make one line: two lines were joined.
    const std::string three = "k,1\nk,2\nk,3\n";
    const uint64_t third = Open("three.csv", three);
    ASSERT_NE(third, 0u);
    OVSetCaretLogical(OVDocumentPanes(third).front(), 0, 0, false);
    sheet = Choose(third, "csvMenuCommand", CombineLinesTag);
    ASSERT_TRUE(sheet);
    model = dynamic_cast<OVCombineLinesDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    const std::string sep = model->Text("IDC_SEP");
    CStatusCatcher joined(OVDocumentPanes(third).front(), "status-note");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(third) == "k,1" + sep + "2" + sep + "3\n"; })) << Text(third);
    EXPECT_EQ(joined.told, "2 lines were joined to the lines above them.");
    UndoOnce(third, three);

    // Equal keys on lines that are not neighbours: nothing is combined, and the status line
    // says so in words (the text and its history stay).
    const std::string apart = "k,1\nj,2\nk,3\n";
    const uint64_t other = Open("apart.csv", apart);
    ASSERT_NE(other, 0u);
    OVSetCaretLogical(OVDocumentPanes(other).front(), 0, 0, false);
    sheet = Choose(other, "csvMenuCommand", CombineLinesTag);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    CStatusCatcher nothing(OVDocumentPanes(other).front(), "status-note");
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !nothing.told.empty(); }));
    EXPECT_EQ(nothing.told, "No lines were combined: no neighbouring lines hold equal cells in the columns to inspect.");
    EXPECT_EQ(OVStatusMessage(other), nothing.told);
    EXPECT_EQ(Text(other), apart);
    EXPECT_TRUE(OVDocumentOf(other)->CoreDocument()->IsUndoEmpty()) << "nothing to undo";
    EXPECT_EQ(m_beeps, 0);
}

// Combined cells widen their columns; Ctrl+Z gives the old lines back with the old widths.
TEST_F(CsvDialogsWindowTest, CombineLinesIsUndoneWithItsWidths)
{
    const std::string bytes = "k,a,z\nk,bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,z\nm,c,z\n";
    const uint64_t id = Open("widths.csv", bytes);
    ASSERT_NE(id, 0u);
    const std::vector<int32_t> widths = OVDocumentOf(id)->CoreDocument()->m_anSepPos;
    ASSERT_EQ(widths.size(), 3u);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", CombineLinesTag);
    ASSERT_TRUE(sheet);
    auto* model = dynamic_cast<OVCombineLinesDialog*>(sheet->CsvModel());
    ASSERT_TRUE(model);
    // Column 2 given up as a column to combine by a click on its box.
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST2", 2)));
    ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST2")->checks == std::vector<int8_t>{0, 1, 0}; }));
    GtkWidget* separator = sheet->Control("IDC_SEP");
    ASSERT_TRUE(Click(separator));
    ASSERT_TRUE(Keys(separator, {"ctrl+a", "semicolon", "semicolon"}));
    ASSERT_TRUE(SpinUntil([&] { return model->Text("IDC_SEP") == ";;"; }));
    ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "k,a;;bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,z\nm,c,z\n"; })) << Text(id);
    EXPECT_NE(OVDocumentOf(id)->CoreDocument()->m_anSepPos, widths) << "the combined cells widen their column";
    UndoOnce(id, bytes);
    EXPECT_EQ(OVDocumentOf(id)->CoreDocument()->m_anSepPos, widths) << "the widths follow the text back";
    EXPECT_EQ(m_beeps, 0);
}

// The user's road: Sort > Sort Columns… and Sort > Sort/Remove Duplicate Split Strings in
// Selection… open their dialogs by clicks through the menu bar; Cancel leaves the text. The
// CSV menu holds Manage Columns and Combine Lines with their tags (the window tests above
// click them).
TEST_F(CsvDialogsWindowTest, TheSortMenuOpensTheLineDialogsByClicks)
{
    const std::string bytes = "a,b,c\n1,2,3\n";
    const uint64_t id = Open("menus.csv", bytes);
    ASSERT_NE(id, 0u);
    View(id).SetCellMode(false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 5, 0, true);
    const struct {
        const char* action;
        std::function<bool(COVCsvDialog*)> is;
    } dialogs[] = {
        {"sortColumns", [](COVCsvDialog* d) { return dynamic_cast<OVSortColumnsDialog*>(d) != nullptr; }},
        {"sortSplitStrings", [](COVCsvDialog* d) { return dynamic_cast<OVSortSplitStringsDialog*>(d) != nullptr; }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.action);
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, d.action);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(d.is(sheet->CsvModel()));
        ASSERT_TRUE(Click(sheet->Control("IDCANCEL")));
        ASSERT_TRUE(SpinUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
        EXPECT_EQ(Text(id), bytes);
    }
    for (const auto& [tag, title] : {std::pair{ManageColumnsTag, "Manage Columns"}, std::pair{CombineLinesTag, "Combine Lines"}}) {
        std::vector<std::string> path;
        ASSERT_TRUE(ov::gtk::csvtest::MenuPathOf(gtk_application_get_menubar(GTK_APPLICATION(m_app)), "csvMenuCommand", path, tag));
        EXPECT_EQ(path, (std::vector<std::string>{"CSV", title}));
    }
    EXPECT_EQ(m_beeps, 0);
}

// Manage Columns and Combine Lines rewrite every line of the document. Over a read-only,
// narrowed, filtered or plain-text document their menu items are off, and their pane entries
// refuse in words, leaving the text and its history; an open cell edit that cannot be ended
// refuses them too.
TEST_F(CsvDialogsWindowTest, TheWholeDocumentColumnRewritesRefuseInWords)
{
    const std::string bytes = "a,b\n1,2\n1,3\n";
    const struct {
        const char* name;
        std::function<void(uint64_t)> set;
        int32_t status;
        bool menuOff;
    } cases[] = {
        {"read-only", [](uint64_t id) { OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1; }, OVStatusReadOnly, true},
        {"narrowed",
         [](uint64_t id) {
             CBasicDoc& core = *OVDocumentOf(id)->CoreDocument();
             core.m_nRestrictTop = 1;
             core.m_nRestrictBottom = core.GetLogicalLines();
             ASSERT_TRUE(core.AnyRestrict());
         },
         int32_t(0xA0000019u), true},
        {"filtered",
         [](uint64_t id) {
             long count = 0;
             ASSERT_EQ(View(id).Filter(u"1", 0, 0, 0, &count), 0);
             ASSERT_EQ(count, 2);
             ASSERT_TRUE(OVDocumentOf(id)->CoreDocument()->MayHideLines());
         },
         OVStatusLinesHidden, true},
        {"plain text",
         [](uint64_t id) {
             ASSERT_TRUE(OVSetDocumentCsvMode(id, 0));
             ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0; }));
         },
         OVStatusNotColumns, true},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t id = Open("refused" + std::to_string(++serial) + ".csv", bytes);
        ASSERT_NE(id, 0u);
        OvEditorView* editor = OVDocumentPanes(id).front();
        ASSERT_TRUE(OVQueryCsvCommand(editor, ManageColumnsTag));
        ASSERT_TRUE(OVQueryCsvCommand(editor, CombineLinesTag));
        c.set(id);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(OVQueryCsvCommand(editor, ManageColumnsTag), !c.menuOff);
        EXPECT_EQ(OVQueryCsvCommand(editor, CombineLinesTag), !c.menuOff);
        std::string told;
        const gulong handler = g_signal_connect(editor, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                                                    *static_cast<std::string*>(data) = text ? text : "";
                                                }),
                                                &told);
        const std::shared_ptr<IOVCsvPane> pane = OVEditorCsvPane(id, editor);
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->ManageColumns({1, 0}), c.status);
        EXPECT_EQ(told, OVErrorCodeText(c.status));
        told.clear();
        int64_t found = -1;
        const std::vector<CSortInfo> info = {{0, 0x04000000u}, {1, 0x80000000u}};
        EXPECT_EQ(pane->CombineLinesSeparatorFlagsFound(info, u";", 0, &found), c.status);
        EXPECT_EQ(told, OVErrorCodeText(c.status));
        EXPECT_EQ(found, 0);
        EXPECT_EQ(Text(id), bytes);
        EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty());
        EXPECT_FALSE(HoldsBareCode(told)) << "words, not a code: " << told;
        g_signal_handler_disconnect(editor, handler);
        View(id).m_ViewData.m_bCellEdit = false;
    }
}

/// Answers the next alert, once it shows, with a real click on its button of response
/// (1 OK, 2 Cancel); what it said in message. The alert's nested main loop runs the answer.
/// The watch ends with this object, so a case that fails before its alert comes leaves no
/// watch behind to click a later test's alert.
class CAlertAnswer {
public:
    explicit CAlertAnswer(int response) : response(response) { m_source = g_timeout_add(50, &CAlertAnswer::Poll, this); }
    ~CAlertAnswer()
    {
        if (m_source)
            g_source_remove(m_source);
    }
    CAlertAnswer(const CAlertAnswer&) = delete;
    CAlertAnswer& operator=(const CAlertAnswer&) = delete;

    const int response;
    std::string message;
    bool clicked = false;

private:
    static gboolean Poll(gpointer data)
    {
        auto* a = static_cast<CAlertAnswer*>(data);
        GtkWidget* alert = OVOpenAlert();
        GtkWidget* button = alert && gtk_widget_get_mapped(alert) ? gtk_dialog_get_widget_for_response(GTK_DIALOG(alert), a->response) : nullptr;
        if (!button || !gtk_widget_get_mapped(button) || gtk_widget_get_width(button) <= 0)
            return G_SOURCE_CONTINUE;
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(alert));
        for (GtkWidget* child = gtk_widget_get_first_child(area); child && a->message.empty(); child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_LABEL(child))
                a->message = gtk_label_get_text(GTK_LABEL(child));
        a->m_source = 0;
        a->clicked = GtkTestClickMiddle(button);
        return G_SOURCE_REMOVE;
    }
    guint m_source = 0;
};

// An open cell edit whose text the cell check refuses (an opening quote without its end):
// OK of Manage Columns and of Combine Lines asks first whether to keep that text. Kept in the
// cell (Cancel), the edit stays open, the columns stay and the pane says why in words; the
// text is the edit's. Answered OK, the edit ends and Manage Columns rearranges the columns or
// Combine Lines joins the two lines; one Ctrl+Z takes the rewrite back and leaves the ended
// edit.
TEST_F(CsvDialogsWindowTest, AnOpenCellEditThatCannotEndRefusesTheRewriteInWords)
{
    const std::string bytes = "a,k\n,k\n";
    const uint64_t id = Open("editing.csv", bytes);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    View(id).SetCellMode(true);
    ASSERT_TRUE(SpinUntil([&] { return OVCellMode(pane); }));
    CStatusCatcher status(pane);
    const std::string editing = "a,k\n\"x,k\n";
    // The empty cell of line 2 edited with real keys: Ctrl+Home and Down select it, Return
    // edits it, then an opening quote and x are typed.
    const auto beginEdit = [&] {
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+Home", "Down"}));
        CPointU topLeft, bottomRight;
        ASSERT_TRUE(SpinUntil([&] { return View(id).GetCellSelection(topLeft, bottomRight) && topLeft.y == 1 && topLeft.x == 0; }));
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Return"}));
        ASSERT_TRUE(SpinUntil([&] { return View(id).m_ViewData.m_bCellEdit != 0; })) << "Return edits the cell";
        ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"quotedbl", "x"}));
        ASSERT_TRUE(SpinUntil([&] { return Text(id) == editing; })) << Text(id);
    };
    struct CCase {
        const char* name;
        int64_t tag;
        int response;
        const char* after;  // the text after OK, when the edit's text is taken
    };
    const CCase cases[] = {
        {"Manage Columns, the text kept in the cell", ManageColumnsTag, 2, ""},
        {"Combine Lines, the text kept in the cell", CombineLinesTag, 2, ""},
        {"Manage Columns, the text taken", ManageColumnsTag, 1, "k\nk\n"},
        {"Combine Lines, the text taken", CombineLinesTag, 1, "\"a;\"\"x\",k\n"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        beginEdit();
        if (HasFatalFailure())
            return;
        status.told.clear();
        std::shared_ptr<OVCsvSheet> sheet = Choose(id, "csvMenuCommand", c.tag);
        ASSERT_TRUE(sheet) << "the item stays on while a cell is edited";
        if (c.tag == ManageColumnsTag) {
            // Row a clicked and deleted: OK keeps column b alone.
            auto* model = dynamic_cast<OVManageColumnsDialog*>(sheet->CsvModel());
            ASSERT_TRUE(model);
            ASSERT_TRUE(Click(RowLabel(*sheet, "IDC_LIST", 0)));
            ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->selection == COVIndexSet{0}; }));
            ASSERT_TRUE(Keys(RowLabel(*sheet, "IDC_LIST", 0), {"Delete"}));
            ASSERT_TRUE(SpinUntil([&] { return model->Cols() == std::vector<int32_t>{1}; }));
        }
        if (c.tag == CombineLinesTag && c.response == 1) {
            // Column b the key and column a combined, ticked by clicks: the two lines hold k.
            auto* model = dynamic_cast<OVCombineLinesDialog*>(sheet->CsvModel());
            ASSERT_TRUE(model);
            ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST", 1)));
            ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->checks == std::vector<int8_t>{1, 1}; }));
            ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST", 0)));
            ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST")->checks == std::vector<int8_t>{0, 1}; }));
            ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST2", 0)));
            ASSERT_TRUE(SpinUntil([&] { return model->List("IDC_LIST2")->checks == std::vector<int8_t>{1, 0}; }));
        }
        CAlertAnswer answer(c.response);
        ASSERT_TRUE(SpinUntil([&] { return gtk_widget_get_sensitive(sheet->Control("IDOK")); }));
        ASSERT_TRUE(Click(sheet->Control("IDOK")));
        ASSERT_TRUE(SpinUntil([&] { return answer.clicked; })) << "the cell check asks";
        EXPECT_EQ(answer.message, "The cell starts with the quote character but does not end with it, or its quotes are not closed.")
            << "the cell check says what is wrong";
        if (c.response == 2) {
            EXPECT_TRUE(SpinUntil([&] { return !status.told.empty(); }));
            EXPECT_EQ(status.told, OVErrorCodeText(OVStatusCellEditOpen));
            EXPECT_FALSE(HoldsBareCode(status.told)) << "words, not a code: " << status.told;
            EXPECT_EQ(Text(id), editing) << "the columns stay";
            EXPECT_NE(View(id).m_ViewData.m_bCellEdit, 0) << "the edit stays open";
            // Escape ends the edit without its text.
            ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"Escape"}));
            ASSERT_TRUE(SpinUntil([&] { return View(id).m_ViewData.m_bCellEdit == 0 && Text(id) == bytes; })) << Text(id);
            continue;
        }
        EXPECT_TRUE(SpinUntil([&] { return Text(id) == c.after; })) << Text(id);
        EXPECT_EQ(View(id).m_ViewData.m_bCellEdit, 0);
        EXPECT_EQ(status.told, "");
        UndoOnce(id, editing);
        UndoOnce(id, bytes);  // and a second the ended edit, for the next case
    }
}

// Sort > Sort Columns… on a document not shown as columns opens no dialog: the pane says why
// in words and the text stays.
TEST_F(CsvDialogsWindowTest, SortColumnsOnPlainTextSaysWhy)
{
    const std::string bytes = "b a c\n";
    const uint64_t id = Open("plain.txt", bytes);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(OVSetDocumentCsvMode(id, 0));
    ASSERT_TRUE(SpinUntil([&] { return OVDocumentOf(id)->CoreDocument()->m_nCsvMode == 0; }));
    OvEditorView* editor = OVDocumentPanes(id).front();
    std::string told;
    const gulong handler = g_signal_connect(editor, "status-message", G_CALLBACK(+[](OvEditorView*, const char* text, gpointer data) {
                                                *static_cast<std::string*>(data) = text ? text : "";
                                            }),
                                            &told);
    OVUpdateCommandStates();
    ASSERT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(m_app), "sortColumns"));
    g_action_group_activate_action(G_ACTION_GROUP(m_app), "sortColumns", g_variant_new_int64(0));
    EXPECT_TRUE(SpinUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, OVErrorCodeText(OVStatusNotColumns));
    EXPECT_EQ(OVStatusMessage(id), told);
    EXPECT_EQ(OVStatusMessageHighlight(id), 3) << "a failure is shown in red";
    EXPECT_FALSE(OVShownCsvSheet());
    EXPECT_EQ(Text(id), bytes);
    g_signal_handler_disconnect(editor, handler);
}

// The runners with a pane standing for a large-file window: what OK hands the pane, with the
// sort options merged as each command does, and the checks that beep before any sheet.
TEST_F(CsvDialogsWindowTest, TheRunnersMergeTheSortOptionsAndCheckTheirInputs)
{
    const uint64_t id = Open("runners.csv", "k,v\n");
    ASSERT_NE(id, 0u);
    OVUserDefaults::Standard().SetInt("OVSortOptions", int64_t(0x21000600u));
    auto large = std::make_shared<CLargeFilePane>(OVDocumentWindow(id));
    large->sortLine = 3;
    auto shown = [] {
        std::shared_ptr<OVCsvSheet> sheet;
        EXPECT_TRUE(SpinUntil([&] { return (sheet = OVShownCsvSheet()) && gtk_widget_get_mapped(GTK_WIDGET(sheet->Window())); }));
        return sheet;
    };

    // Sort Columns: the current line, the options without bit 9.
    OVCsvDialogs::SortColumnsOf(large);
    std::shared_ptr<OVCsvSheet> sheet = shown();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDC_RADIO_CURR_LINE")));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !large->sortedBy.empty(); }));
    EXPECT_EQ(large->sortedBy.front(), (std::pair<int64_t, uint32_t>{3, 0x84000000u | 0x21000400u}));

    // Sort Split Strings: the options whole.
    large->firstLine = u"x|y|z";
    OVCsvDialogs::SortSplitStringsOf(large);
    sheet = shown();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !large->splitBy.empty(); }));
    EXPECT_EQ(large->splitBy.front(), (std::pair<std::u16string, uint32_t>{u"|", 0x84000000u | 0x21000600u}));

    // Manage Columns: the pane's pre-sort gives the rows; OK hands the list over.
    OVCsvDialogs::ManageColumnsOf(large);
    sheet = shown();
    ASSERT_TRUE(sheet);
    auto* manage = dynamic_cast<OVManageColumnsDialog*>(sheet->CsvModel());
    ASSERT_TRUE(manage);
    manage->SortRowsByLine(0, 0x04000000u);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return large->managed.has_value(); }));
    EXPECT_EQ(*large->managed, (std::vector<int32_t>{1, 0}));

    // Combine Lines: no info beeps; with info, the options whole.
    EXPECT_EQ(m_beeps, 0);
    OVCsvDialogs::CombineLinesOf(large);
    EXPECT_EQ(m_beeps, 1);
    EXPECT_FALSE(OVShownCsvSheet());
    large->combineInfo = {{0, 0x04000000u}, {1, 0x80000000u}};
    OVCsvDialogs::CombineLinesOf(large);
    sheet = shown();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return !large->combinedBy.empty(); }));
    EXPECT_EQ(large->combinedBy, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0x04000000u}, {1, 0x80000000u}}));
    EXPECT_EQ(large->combineSeparator, u";");
    EXPECT_EQ(large->combineFlags, 0x21000600u);
    EXPECT_EQ(m_beeps, 1);
}

TEST_F(CsvDialogsWindowTest, TheLineDialogsMakersGiveTheirFixedChoices)
{
    auto sortColumns = OVCsvDialogs::SortColumnsDialogWithLine(0);
    ASSERT_TRUE(sortColumns);
    EXPECT_NE(sortColumns->Text("IDC_RADIO_CURR_LINE").find("(1)"), std::string::npos);
    auto sortSplit = OVCsvDialogs::SortSplitStringsDialogWithFirstLine(u"b;a;c");
    ASSERT_TRUE(sortSplit);
    EXPECT_EQ(sortSplit->Text("IDC_SEP"), ";");
    auto manage = OVCsvDialogs::ManageColumnsDialogWithHeadings({"a", "b", "c"});
    ASSERT_TRUE(manage);
    EXPECT_EQ(manage->Cols(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(manage->Enabled("IDC_SORT")) << "no pane";
    auto combine = OVCsvDialogs::CombineLinesDialogWithHeadings({"a", "b", "c"});
    ASSERT_TRUE(combine);
    EXPECT_EQ(combine->List("IDC_LIST")->checks, (std::vector<int8_t>{1, 0, 0}));
    EXPECT_EQ(combine->List("IDC_LIST2")->checks, (std::vector<int8_t>{0, 1, 1}));
    auto empty = OVCsvDialogs::CombineLinesDialogWithHeadings({});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->List("IDC_LIST")->rows.empty());
}

}  // namespace
