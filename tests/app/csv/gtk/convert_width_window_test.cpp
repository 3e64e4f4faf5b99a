// The width conversion in a real window: the Convert menu's Half-Width and Full-Width items
// clicked through the menu bar, the width dialog run from its item's action and worked with
// clicks and typing, each conversion one undo step, and the conversion without a dialog giving
// what the dialog gave.

#include "tests/app/csv/gtk/csv_dialogs_window_fixture.h"

#include "app/csv/csv_convert_dialog.h"
#include "app/csv/full_half.h"
#include "core/runtime/host/width/full_half_rows.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace ov::gtk::csvtest {
namespace {

int32_t RowOfFull(char16_t full)
{
    for (int32_t i = 0; i < 200; ++i)
        if (aFullHalf[i].wFull == full)
            return i;
    return -1;
}

class WidthWindowTest : public CsvDialogsWindowTest {
protected:
    void SetUp() override
    {
        ForgetKeys();
        CsvDialogsWindowTest::SetUp();
    }
    void TearDown() override
    {
        CsvDialogsWindowTest::TearDown();
        ForgetKeys();
    }
    static void ForgetKeys()
    {
        for (const char* key : {"OVConvertZenToHan", "OVConvertKinds", "OVConvertCustomChars", "OVConvertOptions"})
            OVUserDefaults::Standard().Remove(key);
    }
    /// A text file opened as text (no separated-values mode).
    uint64_t OpenText(const std::string& name, const std::string& bytes) { return Open(name, bytes, false); }
    /// Clicks the menu bar's title of action's item, each submenu and the item, as a user does.
    bool ClickMenu(uint64_t id, const char* action)
    {
        std::vector<std::string> path;
        if (!ClickMenuPath(id, action, std::nullopt, path))
            return false;
        GtkTestSettle();
        return true;
    }
    /// Selects the first count characters of the first line.
    static void SelectFirst(uint64_t id, int32_t count)
    {
        OvEditorView* pane = OVDocumentPanes(id).front();
        OVSetCaretLogical(pane, 0, 0, false);
        OVSetCaretLogical(pane, count, 0, true);
    }
};

TEST_F(WidthWindowTest, DialogThenHalfWidthEachOneUndoStepAndTheMacroRoadAgrees)
{
    const std::string original = "ＡＢＣ　カガ";
    const uint64_t id = OpenText("width.txt", original);
    ASSERT_NE(id, 0u);
    SelectFirst(id, 2);
    // Convert > Half-Width/Full-Width Conversion… by its item's action: to half width, OK.
    std::shared_ptr<OVCsvSheet> sheet = Activate("convertHalfFull");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVConvertDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Check("IDC_SEL"), 1) << "a selection starts the selection's scope";
    EXPECT_TRUE(dialog->Enabled("IDC_SEL"));
    GtkWidget* search = sheet->Control("IDC_SEARCH");
    ASSERT_TRUE(GTK_IS_ENTRY(search));
    EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(search)), "Search");
    EXPECT_TRUE(gtk_widget_is_ancestor(gtk_window_get_focus(sheet->Window()), search) ||
                gtk_window_get_focus(sheet->Window()) == search)
        << "the search field has the first focus";
    ASSERT_TRUE(Click(sheet->Control("IDC_ZEN_TO_HAN")));
    ASSERT_EQ(dialog->Check("IDC_ZEN_TO_HAN"), 1);
    ASSERT_TRUE(OVHasSelection(OVDocumentPanes(id).front()));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != original; }));
    EXPECT_EQ(Text(id), "ABＣ　カガ") << std::hex << dialog->Flags() << " (" << m_beeps << " beeps)";
    const uint32_t dialogFlags = dialog->Flags();
    const std::u16string dialogChars = (dialogFlags & FullHalfCustom) ? OVFullHalfCustomChars(dialog->FullHalf()) : u"";
    EXPECT_EQ(dialogFlags & FullHalfConversionMask, FullHalfToHalf);
    EXPECT_EQ(dialogFlags & FullHalfWholeDocument, 0u);
    EXPECT_EQ(OVUserDefaults::Standard().Bool("OVConvertZenToHan"), true);

    // Convert > Half-Width with nothing selected: the rest of the document.
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    ASSERT_TRUE(ClickMenu(id, "convertHalfWidth"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "ABC ｶｶﾞ"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);

    // Ctrl+Z takes back each conversion in one step.
    UndoOnce(id, "ABＣ　カガ");
    UndoOnce(id, original);

    // The conversion without a dialog, with the dialog's flags and list, gives its result.
    SelectFirst(id, 2);
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(OVEditorCsvPane(id), dialogFlags, dialogChars), 0);
    EXPECT_EQ(Text(id), "ABＣ　カガ");

    // Convert > Full-Width of the whole document brings the full forms back.
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    ASSERT_TRUE(ClickMenu(id, "convertFullWidth"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == original; })) << Text(id);
}

/// What the pane shows of its selection, for comparing before and after (the selected columns
/// as the range they cover: in cell mode the step's record holds the anchor and the active
/// cell, and the order of the two column ends comes back as theirs).
std::string SelectionOf(uint64_t id)
{
    const CViewData& d = OVCoreViewOf(OVDocumentPanes(id).front())->m_ViewData;
    const auto point = [](CPointU p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; };
    std::string out = "sel " + std::to_string(d.m_bSel) + " box " + std::to_string(d.m_bBox) + " " +
                      point(d.m_ptSelStart) + "-" + point(d.m_ptSelEnd) + " caret " + point(d.m_ptLogicalCaret) +
                      " cells " + point(d.m_ptCellAnchor) + "-" + point(d.m_ptCell) + " columns " +
                      std::to_string(std::min(d.m_nSelColFirst, d.m_nSelColLast)) + ".." +
                      std::to_string(std::max(d.m_nSelColFirst, d.m_nSelColLast)) + " cell mode " +
                      std::to_string(OVDocumentOf(id)->CoreDocument()->m_bCsvCellMode);
    if (d.m_pSelArray)
        for (const CSel& s : *d.m_pSelArray)
            out += " [" + point(SelStart(s)) + "-" + point(SelEnd(s)) + " " + point(SelCaret(s)) + "]";
    return out;
}

// Convert > Full-Width through the menu bar over selected columns converts the text of each
// selected cell: the separators between the cells and the quotes of a quoted cell stay, so
// the table keeps its columns; Ctrl+Z gives the text back with exactly the selection of
// before (whole columns over a short first line, a multi-selection of the cells of columns B
// and D but not C, carets in cells), and Ctrl+Y the conversion again.
TEST_F(WidthWindowTest, FullWidthOfSelectedColumnsKeepsTheSeparatorsAndUndoGivesTheSelectionBack)
{
    const std::string original = "ab\ncd,ef,gh,ij\n\"k,l\",mn,op,qr\n";
    const uint64_t id = Open("columns.csv", original);
    ASSERT_NE(id, 0u);
    struct CShape {
        const char* name;
        std::function<void(ov::CBasicView&)> select;
        std::string converted;
    };
    const CShape shapes[] = {
        {"whole columns B to C", [](ov::CBasicView& v) { ASSERT_GE(v.SelectColumns(1, 2, false), 0); },
         "ab\ncd,\uFF45\uFF46,\uFF47\uFF48,ij\n\"k,l\",\uFF4D\uFF4E,\uFF4F\uFF50,qr\n"},
        {"whole columns A to B", [](ov::CBasicView& v) { ASSERT_GE(v.SelectColumns(0, 1, false), 0); },
         "\uFF41\uFF42\n\uFF43\uFF44,\uFF45\uFF46,gh,ij\n\"\uFF4B\uFF0C\uFF4C\",\uFF4D\uFF4E,op,qr\n"},
        {"a rectangle of cells",
         [](ov::CBasicView& v) {
             v.ClickCell(CPointU{9, 2}, false);
             v.ClickCell(CPointU{3, 1}, true);
         },
         "ab\ncd,\uFF45\uFF46,\uFF47\uFF48,ij\n\"k,l\",\uFF4D\uFF4E,\uFF4F\uFF50,qr\n"},
        {"cells of columns B and D",
         [](ov::CBasicView& v) {
             CViewData& d = v.m_ViewData;
             delete d.m_pSelArray;
             d.m_pSelArray = new std::vector<CSel>{MakeSel({12, 2}, {14, 2}, {14, 2}), MakeSel({6, 2}, {8, 2}, {8, 2}),
                                                   MakeSel({9, 1}, {11, 1}, {11, 1}), MakeSel({3, 1}, {5, 1}, {5, 1})};
             d.m_bSel = 1;
             d.m_iCurSel = -1;
             d.m_ptSelStart = d.m_ptSelEnd = CPointU{14, 2};
             v.SetLogicalCaretData(CPointU{14, 2}, false);
         },
         "ab\ncd,\uFF45\uFF46,gh,\uFF49\uFF4A\n\"k,l\",\uFF4D\uFF4E,op,\uFF51\uFF52\n"},
    };
    for (const bool cellMode : {true, false}) {
        for (const CShape& shape : shapes) {
            // A multi-selection is text's (cell mode has one only while it edits cells); cells
            // are cell mode's.
            const std::string name = shape.name;
            if ((name == "cells of columns B and D" && cellMode) || (name == "a rectangle of cells" && !cellMode))
                continue;
            SCOPED_TRACE(name + (cellMode ? " in cell mode" : " as text"));
            ASSERT_TRUE(View(id).SetCellMode(cellMode));
            shape.select(View(id));
            OVCaretMoved(OVDocumentPanes(id).front());
            const std::string before = SelectionOf(id);
            ASSERT_TRUE(ClickMenu(id, "convertFullWidth"));
            ASSERT_TRUE(SpinUntil([&] { return Text(id) != original; }));
            EXPECT_EQ(Text(id), U16ToUtf8(Utf8ToU16(shape.converted)));
            const std::string after = SelectionOf(id);
            UndoOnce(id, original);
            EXPECT_EQ(SelectionOf(id), before) << "undo gives the selection of before";
            OvEditorView* pane = OVDocumentPanes(id).front();
            gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
            ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
            EXPECT_TRUE(SpinUntil([&] { return Text(id) == U16ToUtf8(Utf8ToU16(shape.converted)); })) << Text(id);
            EXPECT_EQ(SelectionOf(id), after) << "redo gives the selection the conversion left";
            UndoOnce(id, original);
            OVSetCaretLogical(pane, 0, 0, false);
        }
    }
    EXPECT_EQ(m_beeps, 0);
}

// A conversion the pane refuses is heard: the document turned read-only while the dialog was
// up, and the width commands' road; nothing changes.
TEST_F(WidthWindowTest, RefusedConversionsBeep)
{
    const uint64_t id = OpenText("locked.txt", "ＡＢ");
    ASSERT_NE(id, 0u);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    std::shared_ptr<OVCsvSheet> sheet = Activate("convertHalfFull");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->CsvModel()->Check("IDC_ALL"), 1) << "no selection: the whole document";
    EXPECT_FALSE(sheet->CsvModel()->Enabled("IDC_SEL"));
    ASSERT_TRUE(Click(sheet->Control("IDC_ZEN_TO_HAN")));
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly |= 1;
    const int before = m_beeps;
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    EXPECT_TRUE(SpinUntil([&] { return m_beeps > before; })) << "the refusal beeps";
    EXPECT_EQ(Text(id), "ＡＢ");
    EXPECT_LT(OVCsvDialogs::ConvertWidthOf(OVEditorCsvPane(id), FullHalfToHalf | FullHalfAllKinds, std::nullopt), 0);
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(nullptr, FullHalfToHalf, std::nullopt), int32_t(0x80004005u));
    EXPECT_EQ(Text(id), "ＡＢ");
    OVDocumentOf(id)->CoreDocument()->m_bReadOnly = 0;
}

// One failure, one report: a conversion the core refuses in words (one not built yet) is told
// once by the pane object (one message with its bell, no alert), and neither the editor entry,
// the runner without a dialog nor the performers add a beep; a refusal nobody told (0x80004005)
// is beeped once by the performers.
TEST_F(WidthWindowTest, AFailureIsReportedOnce)
{
    const uint64_t id = OpenText("told.txt", "ＡＢ");
    ASSERT_NE(id, 0u);
    OvEditorView* editor = OVDocumentPanes(id).front();
    int messages = 0;
    const gulong handler = g_signal_connect_swapped(
        editor, "status-message", G_CALLBACK(+[](int* count, const char*) { ++*count; }), &messages);
    constexpr uint32_t NotBuilt = 0x20000;  // a whole-text conversion, not built yet
    const CFullHalfCore table = OVDefaultFullHalfTable(FullHalfToHalf | FullHalfAllKinds);
    struct Road {
        const char* name;
        std::function<int32_t()> run;
    };
    const Road roads[] = {
        {"editor entry", [&] { return OVConvertFullHalf(editor, NotBuilt, &table); }},
        {"runner", [&] { return OVCsvDialogs::ConvertWidthOf(OVEditorCsvPane(id), NotBuilt, std::nullopt); }},
    };
    for (const Road& road : roads) {
        messages = 0;
        const int beeps = m_beeps;
        EXPECT_EQ(road.run(), int32_t(0x80004001u)) << road.name;
        EXPECT_EQ(messages, 1) << road.name << ": the failure told once";
        EXPECT_EQ(m_beeps, beeps) << road.name << ": no beep on top";
        EXPECT_EQ(OVOpenAlert(), nullptr) << road.name;
        EXPECT_EQ(Text(id), "ＡＢ") << road.name;
    }
    g_signal_handler_disconnect(editor, handler);
    // The performers' own beep: only for the refusal nobody told.
    const struct {
        int32_t status;
        int beeps;
    } cases[] = {{0, 0}, {int32_t(0x80004005u), 1}, {int32_t(0x80004001u), 0}, {int32_t(0x8007000Eu), 0}};
    for (const auto& c : cases)
        for (const bool toHalf : {true, false}) {
            auto pane = std::make_shared<CLargeFilePane>(nullptr);
            pane->convertStatus = c.status;
            const int beeps = m_beeps;
            OVCsvDialogs::ConvertAllKindsOf(pane, toHalf);
            ASSERT_EQ(pane->convertedWith.size(), 1u);
            EXPECT_EQ(pane->convertedWith[0], (toHalf ? FullHalfToHalf : FullHalfToFull) | FullHalfAllKinds |
                                                  OVFullHalfOptionFlags());
            EXPECT_EQ(m_beeps - beeps, c.beeps) << std::hex << c.status << " toHalf " << toHalf;
        }
}

// The dialog worked as a user does: the menu bar's item, words typed into the search field,
// one row unticked (its kind box turns mixed), the other column's header clicked, OK: the
// whole document converted to full width but for the unticked pair, one undo step.
TEST_F(WidthWindowTest, DialogSearchUntickSortAndOk)
{
    const std::string original = "ｶｶﾞｷﾞ AB";
    const uint64_t id = OpenText("dialog.txt", original);
    ASSERT_NE(id, 0u);
    OVSetCaretLogical(OVDocumentPanes(id).front(), 0, 0, false);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "convertHalfFull");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVConvertDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Check("IDC_HAN_TO_ZEN"), 1);
    GtkWidget* search = sheet->Control("IDC_SEARCH");
    // Typed where the focus is when the dialog opens.
    ASSERT_TRUE(Keys(GTK_WIDGET(sheet->Window()), {"--delay", "20", "k", "a", "t", "a", "k", "a", "n", "a", "space", "l", "e",
                                                    "t", "t", "e", "r", "space", "k", "a"}));
    ASSERT_TRUE(SpinUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(search))) == "katakana letter ka"; }))
        << gtk_editable_get_text(GTK_EDITABLE(search));
    std::shared_ptr<OVDialogList> list = sheet->ListOf("IDC_LIST_CHAR");
    ASSERT_TRUE(list);
    ASSERT_TRUE(SpinUntil([&] { return dialog->Shown().size() == 2; })) << dialog->Shown().size();
    const int32_t ka = RowOfFull(0x30AB), ga = RowOfFull(0x30AC);
    EXPECT_EQ(dialog->Shown(), (std::vector<int32_t>{ka, ga})) << "KA, then GA";
    // KA unticked by its box.
    ASSERT_TRUE(Click(RowCheck(*sheet, "IDC_LIST_CHAR", 0), 6));
    ASSERT_TRUE(SpinUntil([&] { return dialog->FullHalf().m_abRow[ka] == 0; }));
    GtkWidget* kata = sheet->Control("IDC_KATA");
    EXPECT_TRUE(SpinUntil([&] { return gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(kata)); })) << "the box shows mixed";
    GtkWidget* all = sheet->Control("IDC_ENABLE_ALL");
    EXPECT_TRUE(gtk_check_button_get_inconsistent(GTK_CHECK_BUTTON(all)));
    // The full-width column's header sorts by it and takes the indicator.
    GtkWidget* header = gtk_widget_get_first_child(GTK_WIDGET(list->Table()));
    GtkWidget* cell = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (cell = list->LabelOfCell({0, 1})) && gtk_widget_get_mapped(cell); }));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(cell, header, &bounds));
    ASSERT_TRUE(Click(header, bounds.origin.x + 10));
    ASSERT_TRUE(SpinUntil([&] { return dialog->SortColumn() == 1; }));
    EXPECT_EQ(list->Model().SortColumn(), 1);
    EXPECT_EQ(dialog->Shown(), (std::vector<int32_t>{ka, ga}));
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) != original; }));
    EXPECT_EQ(Text(id), "ｶガギ　ＡＢ") << std::hex << dialog->Flags();
    EXPECT_TRUE(dialog->Flags() & FullHalfCustom);
    EXPECT_TRUE(dialog->Flags() & FullHalfWholeDocument);
    EXPECT_TRUE(OVUserDefaults::Standard().Contains("OVConvertCustomChars"));
    UndoOnce(id, original);
    // The road without a dialog, with the custom list the dialog saved, gives the same text.
    const std::optional<std::string> saved = OVUserDefaults::Standard().String("OVConvertCustomChars");
    ASSERT_TRUE(saved && !saved->empty());
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(OVEditorCsvPane(id), dialog->Flags(), Utf8ToU16(*saved)), 0);
    EXPECT_EQ(Text(id), "ｶガギ　ＡＢ");
    UndoOnce(id, original);
}

// The dialog opened from the menu bar over text selected with Shift+Right: half width
// chosen by its radio button and OK; the voiced katakana splits into a letter and its mark,
// so the selection ends one unit further on; Ctrl+Z gives the text and the selection back in
// one step, Ctrl+Y the conversion with its selection again.
TEST_F(WidthWindowTest, TheMenusDialogHalvesASelectionThatGrowsAndOneUndoGivesItBack)
{
    const std::string original = "ガＡＢ　パ x";
    const uint64_t id = OpenText("grow.txt", original);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 0, 0, false);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"shift+Right", "shift+Right", "shift+Right", "shift+Right"}));
    ASSERT_TRUE(SpinUntil([&] { return SelectionOf(id).rfind("sel 1 box 0 (0,0)-(4,0) caret (4,0)", 0) == 0; }))
        << SelectionOf(id);
    const std::string selected = SelectionOf(id);
    std::shared_ptr<OVCsvSheet> sheet = Choose(id, "convertHalfFull");
    ASSERT_TRUE(sheet);
    auto* dialog = dynamic_cast<OVConvertDialog*>(sheet->CsvModel());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->Check("IDC_SEL"), 1) << "the selection's scope";
    EXPECT_EQ(dialog->Check("IDC_HAN_TO_ZEN"), 1) << "full width unless a run chose half width";
    ASSERT_TRUE(Click(sheet->Control("IDC_ZEN_TO_HAN")));
    ASSERT_EQ(dialog->Check("IDC_ZEN_TO_HAN"), 1);
    ASSERT_TRUE(Click(sheet->Control("IDOK")));
    const std::string converted = "ｶﾞAB パ x";
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
    EXPECT_EQ(SelectionOf(id).substr(0, 35), "sel 1 box 0 (0,0)-(5,0) caret (5,0)")
        << "the selection covers the split letter";
    const std::string after = SelectionOf(id);
    UndoOnce(id, original);
    EXPECT_EQ(SelectionOf(id), selected) << "Undo gives the selection of before";
    EXPECT_TRUE(OVDocumentOf(id)->CoreDocument()->IsUndoEmpty()) << "one step";
    EXPECT_FALSE(OVDocumentOf(id)->CoreDocument()->m_bModified);
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"ctrl+y"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == converted; })) << Text(id);
    EXPECT_EQ(SelectionOf(id), after) << "Redo gives the selection the conversion left";
    EXPECT_EQ(m_beeps, 0);
}

// Convert > Full-Width from the menu bar with the caret after "a", just before an emoji: the
// voiced letter before it joins, so the caret's column would fall inside the emoji's pair;
// the caret stands before the emoji instead and a letter typed goes there, the emoji whole.
TEST_F(WidthWindowTest, AfterFullWidthOfTheWholeTextTypingKeepsAnEmojiWhole)
{
    const std::string original = "ｶﾞa😀b";
    const uint64_t id = OpenText("emoji.txt", original);
    ASSERT_NE(id, 0u);
    OvEditorView* pane = OVDocumentPanes(id).front();
    OVSetCaretLogical(pane, 3, 0, false);
    ASSERT_TRUE(ClickMenu(id, "convertFullWidth"));
    ASSERT_TRUE(SpinUntil([&] { return Text(id) == "ガａ😀ｂ"; })) << Text(id);
    gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
    ASSERT_TRUE(Keys(GTK_WIDGET(OVDocumentWindow(id)), {"x"}));
    EXPECT_TRUE(SpinUntil([&] { return Text(id) == "ガａx😀ｂ"; })) << Text(id);
    EXPECT_EQ(m_beeps, 0);
}

// The road without a dialog: the custom bit with no list (or an empty one) takes every row
// of the default table; without a pane the answer is a refusal.
TEST(WidthRunnerTest, CustomWithoutAListTakesTheDefaultRows)
{
    std::u16string expected;
    for (int r = 0; r < 200; ++r)
        if (r != 100 && r != 105)  // the options' full-width ASCII pairs give way to the curly ones
            expected.push_back(aFullHalf[r].wFull);
    for (const std::optional<std::u16string>& list : {std::optional<std::u16string>(), std::optional<std::u16string>(u"")}) {
        auto pane = std::make_shared<CLargeFilePane>(nullptr);
        EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(pane, FullHalfToFull | FullHalfCustom | 0xC0, list), 0);
        ASSERT_EQ(pane->convertedWith, std::vector<uint32_t>{FullHalfToFull | FullHalfCustom | 0xC0});
        EXPECT_EQ(pane->convertedRows, expected);
    }
    auto pane = std::make_shared<CLargeFilePane>(nullptr);
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(pane, FullHalfToFull | FullHalfCustom, u"\uFF21\u30AB"), 0);
    EXPECT_EQ(pane->convertedRows, u"\u30AB\uFF21");
    pane->convertStatus = int32_t(0x80004005u);
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(pane, FullHalfToHalf, std::nullopt), int32_t(0x80004005u)) << "the pane's status";
    EXPECT_EQ(OVCsvDialogs::ConvertWidthOf(nullptr, FullHalfToHalf | FullHalfCustom, std::nullopt), int32_t(0x80004005u));
}

}  // namespace
}  // namespace ov::gtk::csvtest
