// The pane object's fill commands over a real document object with a recording window:
// the gestures' edge cases as one table (a release where the drag began, the direction a
// drag keeps, what Shift and Option choose, an option changing the last fill, the
// refusals, the two settings that hide the handle), each keeping the redo list unless it
// fills; a failure injected into the column writer during a drag and during an option; the drag target held near the document; and a seeded model of the
// drag and option states, each fill at most one undo step that takes it back.

#include "core/document/csv/auto_fill.h"
#include "core/document/history/history_list.h"
#include "core/document/replace/filter_line_change.h"
#include "core/view/fill_command.h"
#include "core/view/fill_series.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;
constexpr int32_t NotApplicable = int32_t(0x80004005u);
constexpr int32_t InvalidArg = int32_t(0x80070057u);
constexpr int32_t Refused = int32_t(0x80004005u);

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

/// "1", "2" and ten empty rows below: the rows a fill of column 0 grows into.
Lines SeriesRows()
{
    Lines lines{u"1", u"2"};
    lines.resize(12);
    return lines;
}

/// A document of lines, comma-separated in cell selection mode (csv) or plain text, with a
/// pane over it.
class CFillPane {
public:
    CFillPane(const Lines& lines, bool csv)
    {
        g_HostSettings.m_bEnableMultiSel = false;
        m_doc.Load(lines);
        if (csv)
            m_doc.AdjustColumns(1, 0, nullptr);
        m_doc.ClearStrLineModifiedFlag();
        m_doc.m_bModified = 0;
        m_pane = std::make_unique<CTestPaneView>(m_doc);
        if (csv) {
            EXPECT_TRUE(View().SetCellMode(true));
        }
    }
    ov::CBasicView& View() { return m_pane->view; }
    CViewData& Data() { return m_pane->data(); }
    CTestViewWindow& Window() { return m_pane->window; }
    /// Selects the cells from anchor to active (columns and lines).
    void Cells(CPointU anchor, CPointU active)
    {
        Data().m_ptCellAnchor = anchor;
        Data().m_ptCell = active;
    }
    std::string Text()
    {
        std::string out;
        for (int64_t y = 0; y < m_doc.GetLineCount(); ++y)
            out += (y ? "|" : "") + Narrow(m_doc.Line(y));
        return out;
    }
    /// The steps of the undo (or redo) list: records that begin a group.
    int64_t Steps(bool redo)
    {
        const CHistoryList& list = redo ? m_doc.m_RedoList : m_doc.m_UndoList;
        int64_t steps = 0;
        for (size_t i = 0; i < list.Size(); ++i)
            steps += list[i].ContinuesGroup() ? 0 : 1;
        return steps;
    }
    /// A whole drag: pressed on the handle, moved to to, released with the keys.
    int32_t Drag(CPointU to, bool vertical, bool option, bool shift)
    {
        EXPECT_TRUE(View().AutoFillDragBegin());
        View().AutoFillDragTo(to, vertical);
        return View().AutoFillDragEnd(option, shift);
    }

    CPaneSettingsGuard m_settings;
    CPaneDoc m_doc;
    std::unique_ptr<CTestPaneView> m_pane;
};

// ---- the gestures' edge cases ---------------------------------------------------------

struct CFillCase {
    const char* name;
    bool csv;
    Lines lines;
    /// Runs the gesture and checks what the text does not show; returns its result.
    std::function<int32_t(CFillPane&)> run;
    /// The text afterwards, lines joined by "|" (empty: unchanged).
    std::string text;
    /// The result: exact, or any fill (> 0) when 0x7FFFFFFF.
    int32_t result;
    /// Undo steps the gesture leaves.
    int64_t steps;
};

constexpr int32_t AnyFill = 0x7FFFFFFF;

/// The text of the twelve series rows that begin with the given ones.
std::string SeriesText(std::string first)
{
    const auto lines = std::count(first.begin(), first.end(), '|') + 1;
    return first + std::string(size_t(12 - lines), '|');
}

std::vector<CFillCase> FillCases()
{
    return {
        {"a release where the drag began fills nothing", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             const int32_t r = p.Drag({0, 1}, true, false, false);
             EXPECT_EQ(p.View().m_nFillOption, 0);
             return r;
         },
         "", 0, 0},
        {"a plain drag lets the engine continue the series", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             const int32_t r = p.Drag({0, 5}, true, false, false);
             EXPECT_EQ(p.View().m_nFillOption, ovFillSeries);
             EXPECT_NE(p.View().m_nFillOptions & ovFillCopy, 0);
             EXPECT_EQ(p.View().m_bFillVertical, 1);
             return r;
         },
         SeriesText("1|2|3|4|5|6"), AnyFill, 1},
        {"Shift copies and repeats", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 1}, {0, 0});  // the anchor below: the drag normalises it
             const int32_t r = p.Drag({0, 5}, true, false, true);
             EXPECT_EQ(p.View().m_nFillOption, ovFillCopy);
             return r;
         },
         SeriesText("1|2|1|2|1|2"), AnyFill, 1},
        {"Option fills a series", true, Lines{u"7", u"", u"", u""},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 0});
             return p.Drag({0, 3}, true, true, false);
         },
         "7|8|9|10", AnyFill, 1},
        // The gesture's step of 1 is not one the user typed: where it leaves the 64-bit
        // range the drag copies, as the dialog's typed step would be refused.
        {"Option down from the largest number copies", true, Lines{u"9223372036854775807", u"", u""},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 0});
             return p.Drag({0, 2}, true, true, false);
         },
         "9223372036854775807|9223372036854775807|9223372036854775807", AnyFill, 1},
        {"Option up from the smallest number copies", true, Lines{u"", u"", u"-9223372036854775808"},
         [](CFillPane& p) {
             p.Cells({0, 2}, {0, 2});
             return p.Drag({0, 0}, true, true, false);
         },
         "-9223372036854775808|-9223372036854775808|-9223372036854775808", AnyFill, 1},
        {"Option and Shift together let the engine choose", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             return p.Drag({0, 3}, true, true, true);
         },
         SeriesText("1|2|3|4"), AnyFill, 1},
        {"a vertical drag keeps the source's columns", true, Lines{u"1,a", u"2,b", u",", u","},
         [](CFillPane& p) {
             p.Cells({0, 0}, {1, 1});
             EXPECT_TRUE(p.View().AutoFillDragBegin());
             p.View().AutoFillDragTo({3, 3}, true);
             EXPECT_EQ(PosText(p.Data().m_ptCell), "(1,3)");
             EXPECT_EQ(PosText(p.Data().m_ptCellAnchor), "(0,0)");
             return p.View().AutoFillDragEnd(false, false);
         },
         "1,a|2,b|3,a|4,b", AnyFill, 1},
        {"a horizontal drag keeps the source's lines", true, Lines{u"1,,,", u"x,,,", u"9,,,"},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             EXPECT_TRUE(p.View().AutoFillDragBegin());
             p.View().AutoFillDragTo({2, 2}, false);
             EXPECT_EQ(PosText(p.Data().m_ptCell), "(2,1)");
             const int32_t r = p.View().AutoFillDragEnd(false, true);
             EXPECT_EQ(p.View().m_bFillVertical, 0);
             return r;
         },
         "1,1,1,|x,x,x,|9,,,", AnyFill, 1},
        {"copy from the options replaces a series by copies, the button stays", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             EXPECT_GT(p.Drag({0, 5}, true, true, false), 0);
             EXPECT_EQ(p.Text(), SeriesText("1|2|3|4|5|6"));
             const int32_t r = p.View().AutoFillOption(ovFillCopy, false);
             EXPECT_EQ(p.View().m_nFillOption, ovFillCopy) << "the button stays";
             CPointU a, b;
             EXPECT_TRUE(p.View().GetCellSelection(a, b));
             EXPECT_EQ(PosText(a) + PosText(b), "(0,0)(0,5)") << "the same range";
             return r;
         },
         SeriesText("1|2|1|2|1|2"), AnyFill, 1},
        {"after a drag the remembered source fills again with explicit settings", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             EXPECT_GT(p.Drag({0, 3}, true, false, false), 0);
             p.Window().Clear();
             const int32_t r = p.View().AutoFillAfterDrag(ovFillCopy, false, false, true, false, false);
             EXPECT_FALSE(p.Window().Called("OnCaretMoved 1")) << "no notification of its own";
             EXPECT_EQ(p.View().m_nFillOption, ovFillCopy);
             return r;
         },
         SeriesText("1|2|1|2"), AnyFill, 2},
        {"continue likewise goes on to the end of the data and the button goes", true,
         Lines{u"1,a", u"2,b", u",c", u",d", u",e"},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             EXPECT_GT(p.Drag({0, 2}, true, false, false), 0);
             const int32_t r = p.View().AutoFillOption(0, true);
             EXPECT_EQ(p.View().m_nFillOption, 0);
             return r;
         },
         "1,a|2,b|3,c|4,d|5,e", AnyFill, 2},
        {"a double click outside cell selection mode", false, Lines{u"ab", u"cd"},
         [](CFillPane& p) { return p.View().AutoFillDoubleClick(); }, "", NotApplicable, 0},
        {"a double click copies a cell down to the last row", true, Lines{u"7,a", u",b", u",c", u",d"},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 0});
             return p.View().AutoFillDoubleClick();
         },
         "7,a|7,b|7,c|7,d", AnyFill, 1},
        {"a double click leaves the empty last line of a file alone", true, Lines{u"7,a", u",b", u",c", u",d", u""},
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 0});
             return p.View().AutoFillDoubleClick();
         },
         "7,a|7,b|7,c|7,d|", AnyFill, 1},
        {"an option without a previous fill", true, SeriesRows(),
         [](CFillPane& p) {
             p.Cells({0, 0}, {0, 1});
             return p.View().AutoFillOption(ovFillCopy, false);
         },
         "", NotApplicable, 0},
        {"auto fill with flags 0x8", true, SeriesRows(),
         [](CFillPane& p) { return p.View().AutoFill({0, 0}, {0, 1}, {0, 0}, {0, 5}, 0x8, 1); }, "", InvalidArg, 0},
        {"auto fill with the copy flag", true, SeriesRows(),
         [](CFillPane& p) { return p.View().AutoFill({0, 0}, {0, 1}, {0, 0}, {0, 3}, ovFillCopy, 0); },
         SeriesText("1|2|1|2"), AnyFill, 1},
        {"flash fill outside cell selection mode", false, Lines{u"ab"},
         [](CFillPane& p) {
             EXPECT_FALSE(p.View().CanFlashFill()) << "the command is disabled where it refuses";
             return p.View().FlashFill();
         },
         "", NotApplicable, 0},
        {"flash fill of a column from one example", true, Lines{u"ann smith,ann", u"bob jones,", u"cy lee,"},
         [](CFillPane& p) {
             p.Cells({1, 0}, {1, 0});
             EXPECT_TRUE(p.View().CanFlashFill());
             return p.View().FlashFill();
         },
         "ann smith,ann|bob jones,bob|cy lee,cy", AnyFill, 1},
        {"with auto fill off no handle in cell selection mode", true, SeriesRows(),
         [](CFillPane& p) {
             g_HostSettings.m_bEnableAutoFill = false;
             EXPECT_FALSE(p.View().CanAutoFill());
             EXPECT_FALSE(p.View().AutoFillDragBegin());
             EXPECT_EQ(p.View().AutoFillDoubleClick(), NotApplicable);
             g_HostSettings.m_bEnableAutoRepeat = false;
             g_HostSettings.m_bEnableAutoFill = true;
             EXPECT_TRUE(p.View().CanAutoFill()) << "auto repeat is for plain text";
             return 0;
         },
         "", 0, 0},
        {"with auto repeat off no handle in plain text", false, Lines{u"ab", u""},
         [](CFillPane& p) {
             g_HostSettings.m_bEnableAutoRepeat = false;
             EXPECT_FALSE(p.View().CanAutoFill());
             EXPECT_FALSE(p.View().AutoFillDragBegin());
             g_HostSettings.m_bEnableAutoRepeat = true;
             g_HostSettings.m_bEnableAutoFill = false;
             EXPECT_TRUE(p.View().CanAutoFill()) << "auto fill is for cell selection mode";
             return 0;
         },
         "", 0, 0},
        {"a read-only document offers no handle", true, SeriesRows(),
         [](CFillPane& p) {
             p.m_doc.m_bReadOnly = 1;
             EXPECT_FALSE(p.View().CanAutoFill());
             EXPECT_EQ(p.View().AutoFill({0, 0}, {0, 1}, {0, 0}, {0, 3}, 0, 0), Refused);
             EXPECT_FALSE(p.View().CanFlashFill());
             return p.View().FlashFill();
         },
         "", NotApplicable, 0},
        {"a box repeated down in plain text", false, Lines{u"ab", u"", u""},
         [](CFillPane& p) {
             p.View().ClickAt({0, 0}, false, false);
             p.View().DragTo({2, 0}, false, true);
             EXPECT_TRUE(p.View().AutoFillDragBegin());
             p.View().AutoFillDragTo({1, 2}, true);
             EXPECT_EQ(p.Data().m_bBox, 1);
             return p.View().AutoFillDragEnd(false, true);
         },
         "ab|ab|ab", AnyFill, 1},
        // Outside cell selection mode a separated-values document's handle repeats text
        // over the box as in plain text: the box's columns are view columns, not cells.
        {"a box repeated down outside cell selection mode", true, Lines{u"ab,cd,1", u"ab,cd,", u"ab,cd,"},
         [](CFillPane& p) {
             EXPECT_TRUE(p.View().SetCellMode(false));
             p.View().ClickAt({6, 0}, false, false);
             p.View().DragTo({7, 0}, false, true);
             EXPECT_TRUE(p.View().CanAutoFill());
             EXPECT_TRUE(p.View().AutoFillDragBegin());
             p.View().AutoFillDragTo({7, 2}, true);
             return p.View().AutoFillDragEnd(false, true);
         },
         "ab,cd,1|ab,cd,1|ab,cd,1", AnyFill, 1},
    };
}

TEST(BasicViewFill, GestureEdgeCases)
{
    for (const CFillCase& c : FillCases()) {
        SCOPED_TRACE(c.name);
        CFillPane p(c.lines, c.csv);
        const std::string before = p.Text();
        // A step on the redo list: a gesture that fills nothing keeps it, a fill replaces it.
        p.View().TypeString(u"q", false);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        ASSERT_EQ(p.Text(), before);
        const int64_t redo = p.Steps(true);
        ASSERT_EQ(redo, 1);
        const int64_t undo = p.Steps(false);
        const int32_t result = c.run(p);
        if (c.result == AnyFill)
            EXPECT_GT(result, 0);
        else
            EXPECT_EQ(result, c.result);
        EXPECT_EQ(p.Text(), c.text.empty() ? before : c.text);
        EXPECT_EQ(p.Steps(false) - undo, c.steps) << "undo steps left";
        EXPECT_EQ(p.Steps(true), c.steps > 0 ? 0 : redo) << "what redo offers";
        EXPECT_EQ(p.View().m_bFillDrag, 0);
        EXPECT_EQ(p.View().FillHistoryIndex(), -1);
        if (c.steps > 0) {
            // One undo takes the last step back; for a changed fill, the whole fill.
            EXPECT_EQ(p.View().UndoRedo(false), 1);
            if (c.steps == 1) {
                EXPECT_EQ(p.Text(), before) << "one undo restores the text";
            }
        }
    }
}

// Flash fill of a document narrowed to some of its lines fills the column inside them only:
// the rows above and below keep their cells. One Undo gives the old cells back with the
// caret, the selection and the cells selected as they were, Redo the fill again.
TEST(BasicViewFill, FlashFillOfANarrowedDocumentStaysInsideItsLines)
{
    struct CCase {
        const char* name;
        int64_t top, bottom;
        std::string text;
    };
    const Lines lines{u"Ada,Lee,", u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,", u"Poe,Edgar,"};
    const std::vector<CCase> cases = {
        {"lines 1 to 3", 1, 4, "Ada,Lee,|Smith,John,John Smith|Doe,Jane,Jane Doe|Roe,Rick,Rick Roe|Poe,Edgar,"},
        {"from line 1 to the end", 1, -1,
         "Ada,Lee,|Smith,John,John Smith|Doe,Jane,Jane Doe|Roe,Rick,Rick Roe|Poe,Edgar,Edgar Poe"},
        {"the example's line and the one below", 1, 3,
         "Ada,Lee,|Smith,John,John Smith|Doe,Jane,Jane Doe|Roe,Rick,|Poe,Edgar,"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFillPane p(lines, true);
        p.m_doc.m_nRestrictTop = c.top;
        p.m_doc.m_nRestrictBottom = c.bottom;
        p.Cells({2, 1}, {2, 1});
        p.Data().m_ptLogicalCaret = p.m_doc.CellToLogical({2, 1}, nullptr);
        const std::string before = p.Text();
        const CViewData d0 = p.Data();
        ASSERT_TRUE(p.View().CanFlashFill()) << "the command applies in a narrowed document";
        EXPECT_EQ(p.View().FlashFill(), 4);
        EXPECT_EQ(p.Text(), c.text);
        EXPECT_EQ(p.Steps(false), 1) << "one step";
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.Text(), before) << "one Undo gives the old cells back";
        const CViewData& d = p.Data();
        EXPECT_EQ(PosText(d.m_ptLogicalCaret), PosText(d0.m_ptLogicalCaret)) << "the caret";
        EXPECT_EQ(PosText(d.m_ptCellAnchor) + PosText(d.m_ptCell), PosText(d0.m_ptCellAnchor) + PosText(d0.m_ptCell))
            << "the cells selected";
        EXPECT_EQ(d.m_bSel, d0.m_bSel) << "the selection";
        EXPECT_EQ(p.m_doc.m_bModified, 0) << "the document as it was";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.Text(), c.text) << "Redo fills again";
    }
}

// The fill dialog's OK over a document that changed while the dialog was shown (made
// read-only, or read again from its file) fills nothing and says why in words.
TEST(BasicViewFill, TheDialogsOkOverADocumentThatCanNoLongerBeEditedFillsNothing)
{
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc&, bool)> change;  // on, then off again
        int32_t status;
    };
    const std::vector<CCase> cases = {
        {"made read-only", [](CPaneDoc& d, bool on) { d.m_bReadOnly = on ? 1 : 0; }, int32_t(0xA00000F1u)},
        {"being read", [](CPaneDoc& d, bool on) { d.m_bReading.store(on ? 1 : 0); }, int32_t(0xA00000F0u)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFillPane p(SeriesRows(), true);
        p.Cells({0, 0}, {0, 1});
        const std::string before = p.Text();
        CAutoFillDialog dialog;
        ASSERT_TRUE(p.View().AutoFillDialogBegin(dialog));
        dialog.lines = 6;
        c.change(p.m_doc, true);
        EXPECT_EQ(p.View().AutoFillDialogEnd(dialog), c.status);
        c.change(p.m_doc, false);
        EXPECT_EQ(p.Text(), before) << "nothing filled";
        EXPECT_EQ(p.Steps(false), 0);
        EXPECT_EQ(p.m_doc.m_bModified, 0);
    }
}

TEST(BasicViewFill, DragTellsTheWindowAndStepsReachTheCaret)
{
    CFillPane p(SeriesRows(), true);
    p.Cells({0, 0}, {0, 1});
    ASSERT_TRUE(p.View().AutoFillDragBegin());
    p.Window().Clear();
    p.View().AutoFillDragTo({0, 4}, true);
    EXPECT_TRUE(p.Window().Called("OnCaretMoved 0"));
    EXPECT_TRUE(p.Window().Called("OnTextEdited"));
    EXPECT_TRUE(p.Window().Called("InvalidateText"));
    EXPECT_EQ(PosText(p.Data().m_ptLogicalCaret), "(0,4)") << "the caret at the reached cell";
    p.Window().Clear();
    EXPECT_GT(p.View().AutoFillDragEnd(false, false), 0);
    EXPECT_TRUE(p.Window().Called("OnCaretMoved 1"));
    EXPECT_TRUE(p.Window().Called("OnTextEdited"));
    // After the drag a step of it changes nothing.
    p.View().AutoFillDragTo({0, 9}, true);
    EXPECT_EQ(PosText(p.Data().m_ptCell), "(0,4)");
    EXPECT_EQ(p.View().AutoFillDragEnd(false, false), 0);
}

TEST(BasicViewFill, OptionForgottenOnceTheDocumentChanged)
{
    CFillPane p(SeriesRows(), true);
    p.Cells({0, 0}, {0, 1});
    ASSERT_GT(p.Drag({0, 3}, true, false, false), 0);
    ASSERT_NE(p.View().m_nFillOption, 0);
    p.View().DropStaleFillOption();
    EXPECT_NE(p.View().m_nFillOption, 0) << "nothing changed since the fill";
    EXPECT_FALSE(p.View().FillOptionStale());
    // Another selection: the option would fill over it, so it goes. Asking changes nothing.
    p.Cells({0, 8}, {0, 8});
    EXPECT_TRUE(p.View().FillOptionStale());
    EXPECT_NE(p.View().m_nFillOption, 0) << "the query leaves the option";
    p.View().DropStaleFillOption();
    EXPECT_EQ(p.View().m_nFillOption, 0) << "the selection moved off the filled range";
    // (Past the rows the drag filled: a fill that writes what the cells hold does nothing.)
    p.Cells({0, 0}, {0, 5});
    ASSERT_GT(p.View().AutoFill({0, 0}, {0, 1}, {0, 0}, {0, 5}, 0, 0), 0);
    EXPECT_EQ(p.View().m_nFillOption, 0) << "the macro form remembers no option";
    p.Cells({0, 0}, {0, 1});
    ASSERT_GT(p.Drag({0, 7}, true, false, false), 0);
    ASSERT_NE(p.View().m_nFillOption, 0);
    p.View().TypeString(u"x", false);
    EXPECT_EQ(p.View().AutoFillOption(ovFillCopy, false), NotApplicable) << "an edit came after the fill";
    EXPECT_EQ(p.View().m_nFillOption, 0);
}

TEST(BasicViewFill, AFillThatChangesNothingOffersNoOptionAndJoinsNoOlderStep)
{
    // A drag over cells that hold the series already is nothing done (0): no option is
    // offered, so no option can take back or join the step before it (the typing).
    CFillPane p(Lines{u"1", u"2", u"3", u"4", u"", u""}, true);
    p.Cells({0, 5}, {0, 5});
    p.View().TypeString(u"x", false);
    const int64_t steps = p.Steps(false);
    ASSERT_GT(steps, 0);
    const std::string typed = p.Text();
    p.Cells({0, 0}, {0, 1});
    EXPECT_EQ(p.Drag({0, 3}, true, false, false), 0);
    EXPECT_EQ(p.View().m_nFillOption, 0) << "nothing done offers no option";
    EXPECT_EQ(p.View().AutoFillOption(ovFillCopy, false), NotApplicable);
    EXPECT_EQ(p.Text(), typed);
    EXPECT_EQ(p.Steps(false), steps);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.Text(), "1|2|3|4||") << "one undo takes the typing back alone";
}

TEST(BasicViewFill, OptionResultMapping)
{
    const std::vector<std::pair<int32_t, uint8_t>> cases = {{0, 1}, {1, 1}, {2, 2},  {3, 2},
                                                             {4, 4}, {5, 1}, {0x12, 2}, {0xF, 1}};
    for (const auto& [result, option] : cases)
        EXPECT_EQ(ov::CBasicView::FillOptionOfResult(result), option) << result;
}

// ---- faults ------------------------------------------------------------------------------

TEST(BasicViewFill, WriterFailureDuringADragLeavesTextAndHistory)
{
    CFillPane p(Lines{u"1,a", u"2,b", u",", u",", u",", u","}, true);
    // A step before, and one on the redo list, that the failed drag must keep.
    p.Cells({1, 5}, {1, 5});
    p.View().TypeString(u"z", false);
    p.View().TypeString(u"q", false);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    const std::string before = p.Text();
    const size_t undo = p.m_doc.m_UndoList.Size();
    const int64_t steps = p.Steps(false);
    const bool modified = p.m_doc.m_bModified != 0;
    const size_t redoBefore = p.m_doc.m_RedoList.Size();
    ASSERT_GT(redoBefore, 0u);

    p.Cells({0, 0}, {1, 1});
    p.m_doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
    p.m_doc.m_nColumnFaultLine = 4;
    p.m_doc.m_nColumnFaultStatus = Refused;
    const int32_t result = p.Drag({1, 5}, true, false, false);
    EXPECT_LT(result, 0);
    EXPECT_EQ(p.Text(), before);
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo) << "no record of the drag stays";
    EXPECT_EQ(p.Steps(false), steps);
    EXPECT_EQ(p.m_doc.m_bModified != 0, modified);
    EXPECT_EQ(p.m_doc.m_RedoList.Size(), redoBefore) << "the redo list as before the drag";
    EXPECT_EQ(p.Steps(true), 1);
    EXPECT_EQ(p.View().m_nFillOption, 0);
    EXPECT_EQ(p.m_doc.GetLineCount(), 6);
    // A press and release on the handle in place, as the first click of a double click.
    p.Cells({0, 0}, {1, 1});
    ASSERT_TRUE(p.View().AutoFillDragBegin());
    EXPECT_EQ(p.View().AutoFillDragEnd(false, false), 0);
    EXPECT_EQ(p.m_doc.m_RedoList.Size(), redoBefore) << "a click on the handle keeps redo";
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo);
    // An undo during a drag: the release keeps the text the undo left, and redo offers
    // nothing that no longer fits it.
    {
        CFillPane q(Lines{u"1,a", u"2,b", u",", u","}, true);
        q.Cells({1, 3}, {1, 3});
        q.View().TypeString(u"z", false);
        q.View().TypeString(u"q", false);
        ASSERT_EQ(q.View().UndoRedo(false), 1);
        q.Cells({0, 0}, {0, 1});
        ASSERT_TRUE(q.View().AutoFillDragBegin());
        ASSERT_EQ(q.View().UndoRedo(false), 1);
        const std::string undone = q.Text();
        EXPECT_EQ(q.View().AutoFillDragEnd(false, false), 0);
        EXPECT_EQ(q.Text(), undone);
        if (q.Steps(true) > 0) {
            ASSERT_EQ(q.View().UndoRedo(true), 1);
            EXPECT_EQ(q.Text(), "1,a|2,b|,|,z") << "redo gives back what the undo took";
        }
    }
    // The redo step still gives its text back, and is undone again for what follows.
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_NE(p.Text(), before);
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.Text(), before);

    // The same drag without the fault fills, and one undo takes it back.
    p.m_doc.m_nAutoFillFaultForTest = 0;
    p.Cells({0, 0}, {1, 1});
    EXPECT_GT(p.Drag({1, 5}, true, false, false), 0);
    EXPECT_NE(p.Text(), before);
    EXPECT_EQ(p.Steps(true), 0) << "a fill that stands replaces the redo list";
    EXPECT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.Text(), before);
}

TEST(BasicViewFill, WriterFailureDuringAnOptionLeavesTheFillsStep)
{
    CFillPane p(SeriesRows(), true);
    const std::string empty = p.Text();
    p.Cells({0, 0}, {0, 1});
    ASSERT_GT(p.Drag({0, 5}, true, true, false), 0);
    const std::string series = p.Text();
    ASSERT_EQ(series, SeriesText("1|2|3|4|5|6"));
    const size_t undo = p.m_doc.m_UndoList.Size();
    const int64_t steps = p.Steps(false);
    const bool modified = p.m_doc.m_bModified != 0;
    ASSERT_NE(p.View().m_nFillOption, 0);

    // Copies instead of the series, the writer failing part-way.
    p.m_doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
    p.m_doc.m_nColumnFaultLine = 4;
    p.m_doc.m_nColumnFaultStatus = Refused;
    EXPECT_LT(p.View().AutoFillOption(ovFillCopy, false), 0);
    EXPECT_EQ(p.Text(), series) << "the series stays";
    EXPECT_EQ(p.m_doc.m_UndoList.Size(), undo) << "the fill's step as it was";
    EXPECT_EQ(p.Steps(false), steps);
    EXPECT_EQ(p.Steps(true), 0);
    EXPECT_EQ(p.m_doc.m_bModified != 0, modified);
    EXPECT_EQ(p.m_doc.GetLineCount(), 12);
    // One undo still gives back the empty cells, and redo the series.
    p.m_doc.m_nAutoFillFaultForTest = 0;
    ASSERT_EQ(p.View().UndoRedo(false), 1);
    EXPECT_EQ(p.Text(), empty);
    ASSERT_EQ(p.View().UndoRedo(true), 1);
    EXPECT_EQ(p.Text(), series);
}

TEST(BasicViewFill, DragTargetHeldNearTheDocument)
{
    struct CCase {
        const char* name;
        bool csv;
        CPointU to;
        bool vertical;
        std::string cell;
    };
    const std::vector<CCase> cases = {
        {"far below, cells", true, {0, 10000}, true, "(0,10)"},
        {"far right, cells", true, {50000, 0}, false, "(2,0)"},
        {"far below, plain text", false, {1, 10000}, true, "(1,10)"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lines lines;
        for (int i = 0; i < 10; ++i)
            lines.push_back(c.csv ? u"1,2" : u"ab");
        CFillPane p(lines, c.csv);
        if (c.csv) {
            p.Cells({0, 0}, {0, 0});
        } else {
            p.View().ClickAt({0, 0}, false, false);
            p.View().DragTo({1, 0}, false, true);
        }
        ASSERT_TRUE(p.View().AutoFillDragBegin());
        p.View().AutoFillDragTo(c.to, c.vertical);
        EXPECT_EQ(PosText(c.csv ? p.Data().m_ptCell : p.Data().m_ptSelEnd), c.cell);
        EXPECT_LT(p.Data().m_ptLogicalCaret.y, 10) << "the caret on a line that exists";
        EXPECT_GE(p.View().AutoFillDragEnd(false, true), 0);
        EXPECT_LE(p.m_doc.GetLineCount(), 11) << "the fill added one line at most";
    }
}

// ---- the drag and option states against a model -------------------------------------------

TEST(BasicViewFill, DragAndOptionStatesModel)
{
    std::mt19937 rng(0xF111u);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int sequence = 0; sequence < 1000; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        Lines lines = {u"1,a,x", u"2,b,", u",c,", u"5,,y", u",,", u"mon,,", u",,", u",,"};
        CFillPane p(lines, true);
        ov::CBasicView& v = p.View();
        // The model: the drag flag, the saved history position and the remembered option;
        // the text before the fill whose step is last, for its undo.
        bool drag = false;
        int64_t history = -1;
        uint8_t option = 0;
        std::string beforeGesture = p.Text();
        int64_t stepsBeforeGesture = 0;
        std::string beforeTopStep;
        bool topIsFill = false;
        // The steps redo offers; while a drag runs they are held aside and none is offered.
        int64_t redo = 0;
        for (int op = 0; op < 8; ++op) {
            SCOPED_TRACE("op " + std::to_string(op));
            const int64_t steps = p.Steps(false);
            const std::string text = p.Text();
            switch (pick(6)) {
            case 0: {  // a press on the handle, over a fresh cell selection when idle
                if (!drag) {
                    const CPointU a{pick(3), pick(6)};
                    const CPointU b{std::min<int64_t>(a.x + pick(2), 2), std::min<int64_t>(a.y + pick(2), 7)};
                    p.Cells(a, b);
                    beforeGesture = text;
                    stepsBeforeGesture = steps;
                }
                // The saved position: at or after the records before the press (a note of
                // the last edit's caret may go first), before the selection's record.
                const int64_t mark = drag ? history : int64_t(p.m_doc.m_UndoList.Size());
                ASSERT_TRUE(v.AutoFillDragBegin());
                EXPECT_GE(v.FillHistoryIndex(), mark);
                EXPECT_LT(v.FillHistoryIndex(), int64_t(p.m_doc.m_UndoList.Size()));
                EXPECT_EQ(p.Steps(false) - steps, drag ? 0 : 1) << "the press's own step";
                drag = true;
                option = 0;
                history = v.FillHistoryIndex();
                break;
            }
            case 1:  // a step of the drag
                v.AutoFillDragTo({pick(5), pick(11)}, pick(2) == 0);
                break;
            case 2: {  // the release
                const bool wasDrag = drag;
                const int32_t r = v.AutoFillDragEnd(pick(2) == 0, pick(2) == 0);
                if (!wasDrag) {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(p.Text(), text);
                    EXPECT_EQ(p.Steps(false), steps);
                    break;
                }
                drag = false;
                history = -1;
                if (r > 0)
                    redo = 0;
                option = r > 0 && v.m_nFillOptions != 0 ? ov::CBasicView::FillOptionOfResult(r) : 0;
                // At most one step per fill (the press's, which the fill joined), none for
                // a fill that wrote nothing.
                EXPECT_EQ(p.Steps(false) - stepsBeforeGesture, r > 0 ? 1 : 0);
                if (r <= 0) {
                    EXPECT_EQ(p.Text(), beforeGesture);
                }
                topIsFill = r > 0;
                if (r > 0)
                    beforeTopStep = beforeGesture;
                break;
            }
            case 3: {  // an item of the options menu
                const int item = pick(5);
                const uint32_t tags[] = {ovFillCopy, ovFillSeries, ovFlashFill, 0, ovFillRepeat};
                const bool cont = item >= 3;
                const uint8_t had = option;
                const int32_t r = v.AutoFillOption(tags[item], cont);
                if (had == 0) {
                    EXPECT_EQ(r, NotApplicable);
                    EXPECT_EQ(p.Text(), text);
                    EXPECT_EQ(p.Steps(false), steps);
                    break;
                }
                option = !cont && r > 0 && v.m_nFillOptions != 0 ? ov::CBasicView::FillOptionOfResult(r) : 0;
                if (cont) {
                    // Going on past the end of the data writes nothing (the kind comes back
                    // without a step); what writes is one step.
                    const bool changed = p.Text() != text;
                    EXPECT_LE(p.Steps(false) - steps, r > 0 ? 1 : 0);
                    if (changed) {
                        EXPECT_EQ(p.Steps(false) - steps, 1);
                    }
                    if (p.Steps(false) > steps) {
                        beforeTopStep = text;
                        topIsFill = true;
                    }
                } else {
                    EXPECT_EQ(p.Steps(false), steps) << "a changed fill keeps its one step";
                }
                if (r <= 0) {
                    EXPECT_EQ(p.Text(), text);
                }
                if (p.Steps(false) != steps || p.Text() != text)
                    redo = 0;
                break;
            }
            case 4:  // undo of the last fill takes the whole of it back
                if (!drag && topIsFill && pick(2) == 0) {
                    EXPECT_EQ(v.UndoRedo(false), 1);
                    EXPECT_EQ(p.Text(), beforeTopStep);
                    option = 0;
                    v.DropStaleFillOption();
                    topIsFill = false;
                    EXPECT_EQ(v.UndoRedo(true), 1);
                    EXPECT_EQ(p.Text(), text) << "redo gives the fill back";
                    v.DropStaleFillOption();
                }
                break;
            case 5:  // an undo of whatever step is last, which redo then offers
                if (!drag && steps > 0 && pick(2) == 0) {
                    EXPECT_EQ(v.UndoRedo(false), 1);
                    ++redo;
                    option = 0;
                    v.DropStaleFillOption();
                    topIsFill = false;
                }
                break;
            }
            EXPECT_EQ(p.Steps(true), drag ? 0 : redo) << "what redo offers";
            EXPECT_EQ(v.m_bFillDrag != 0, drag);
            EXPECT_EQ(v.FillHistoryIndex(), history);
            EXPECT_EQ(v.m_nFillOption, option);
            if (::testing::Test::HasFailure())
                return;
        }
        if (drag)
            v.AutoFillDragEnd(false, false);
    }
}

}  // namespace

// Flash fill under the filter limit is refused like every other refused edit: by the limit's
// notice while it is on, else in words (it was silent with the notice off); nothing changes.
TEST(BasicViewFill, FlashFillUnderTheFilterLimitIsRefusedInWords)
{
    struct CNotices : IDocPrompt {
        bool MultilineChangeInFilter() override
        {
            ++count;
            return false;
        }
        int count = 0;
    };
    for (const bool notice : {false, true}) {
        SCOPED_TRACE(notice ? "notice on" : "notice off");
        CPaneSettingsGuard settings;
        g_HostSettings.m_bFilterLimit = true;
        g_HostSettings.m_bPromptFilterLimit = notice;
        CNotices prompt;
        CFillPane p({u"Smith,John,John Smith", u"Doe,Jane,", u"Roe,Rick,"}, true);
        p.m_doc.m_pPrompt = &prompt;
        SetFilterInForce(p.m_doc, true);
        p.m_doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        p.m_doc.SetViewLines(0, p.m_doc.GetLineCount(), -1, false);
        p.Cells({2, 0}, {2, 0});
        p.Data().m_ptLogicalCaret = p.m_doc.CellToLogical({2, 0}, nullptr);
        const std::string before = p.Text();
        p.Window().Clear();
        EXPECT_NE(p.View().FlashFill(), 4);
        EXPECT_EQ(p.Text(), before);
        EXPECT_FALSE(p.m_doc.m_bModified);
        EXPECT_EQ(p.Steps(false), 0);
        const std::string words = "ReportError " + std::to_string(uint32_t(ov::E_FILTER_LIMITS_LINES));
        EXPECT_EQ(p.Window().Count(words), notice ? 0 : 1);
        EXPECT_EQ(prompt.count, notice ? 1 : 0);
    }
}
