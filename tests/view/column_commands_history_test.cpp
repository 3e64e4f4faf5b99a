// What the column commands leave selected after Undo and Redo: the columns selected before
// the step after Undo, those the step left after Redo, also over a table of one row (whose
// whole columns are a stream of text, not a box); and a Delete Column that changes no line
// (a table of empty lines) is nothing done: no step, the layout, the caret and what Redo
// offers stay.

#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct CHistoryPane {
    CHistoryPane(const std::vector<std::u16string>& lines, std::vector<int32_t> widths)
    {
        doc.Load(lines);
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_anSepPos = std::move(widths);
    }
    /// What the user sees: the lines, the caret, the selection and its columns, what Undo
    /// and Redo offer.
    std::string Seen()
    {
        const CViewData& d = pane.view.m_ViewData;
        std::string s;
        for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
            const std::u16string l = doc.GetLineText(y);
            s += "[" + std::string(l.begin(), l.end()) + "]";
        }
        s += " caret " + PosText(d.m_ptLogicalCaret) + " sel " + std::to_string(d.m_bSel) + " box " +
             std::to_string(d.m_bBox);
        if (d.m_bSel)
            s += " " + PosText(d.m_ptSelStart) + "-" + PosText(d.m_ptSelEnd);
        // The columns as the user sees them selected (either way round).
        s += " columns " + std::to_string(std::min(d.m_nSelColFirst, d.m_nSelColLast)) + ".." +
             std::to_string(std::max(d.m_nSelColFirst, d.m_nSelColLast)) + " widths";
        for (const int32_t p : doc.m_anSepPos)
            s += " " + std::to_string(p);
        return s + " undo " + std::to_string(!doc.IsUndoEmpty()) + " redo " + std::to_string(!doc.IsRedoEmpty());
    }

    CTestModes modes;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

struct CStepCase {
    const char* name;
    int32_t first, last;
    std::function<int32_t(ov::CBasicView&)> run;
};

TEST(ColumnCommandsHistory, UndoAndRedoOnATableOfOneRowSelectTheColumnsSelectedBeforeAndAfter)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    const CStepCase cases[] = {
        {"move right", 1, 1, [](ov::CBasicView& v) { return v.MoveColumns(true); }},
        {"move left", 2, 2, [](ov::CBasicView& v) { return v.MoveColumns(false); }},
        {"move two right, selected right to left", 1, 0, [](ov::CBasicView& v) { return v.MoveColumns(true); }},
        {"move two left", 1, 2, [](ov::CBasicView& v) { return v.MoveColumns(false); }},
        {"duplicate", 0, 1, [](ov::CBasicView& v) { return v.DuplicateColumns(false); }},
        {"move the last right to left", 2, 1, [](ov::CBasicView& v) { return v.MoveColumns(false); }},
    };
    for (const CStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryPane p({u"aa,b,cccc", u""}, {6, 12, 18});
        ov::CBasicView& v = p.pane.view;
        ASSERT_EQ(v.SelectColumns(c.first, c.last, false), 0);
        const std::string before = p.Seen();
        ASSERT_EQ(c.run(v), 0);
        const std::string after = p.Seen();
        ASSERT_EQ(v.UndoRedo(false), 1);
        // Undo offers Redo now, and Redo Undo.
        std::string want = before;
        want.replace(want.size() - 1, 1, "1");
        EXPECT_EQ(p.Seen(), want);
        ASSERT_EQ(v.UndoRedo(true), 1);
        EXPECT_EQ(p.Seen(), after);
    }
}

TEST(ColumnCommandsHistory, DeleteColumnOverATableOfEmptyLinesIsNothingAndKeepsRedoLayoutAndCaret)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bAdjustColumnAuto = false;
    for (const bool cellMode : {false, true}) {
        SCOPED_TRACE(cellMode ? "cell mode" : "text");
        CHistoryPane p({u"", u"", u""}, {6, 12});
        ov::CBasicView& v = p.pane.view;
        v.SetCellMode(cellMode);
        // A Redo standing: a column inserted, then undone.
        ASSERT_EQ(v.SelectColumns(1, 1, false), 0);
        ASSERT_EQ(v.InsertColumn(false), 0);
        ASSERT_EQ(v.UndoRedo(false), 1);
        ASSERT_FALSE(p.doc.IsRedoEmpty());
        ASSERT_EQ(v.SelectColumns(1, 1, false), 0);
        const std::string before = p.Seen();
        const uint8_t modified = p.doc.m_bModified;
        EXPECT_EQ(v.DeleteColumns(), 1) << "nothing to delete";
        EXPECT_EQ(p.Seen(), before);
        EXPECT_EQ(p.doc.m_bModified, modified);
        // The Redo left standing still gives the inserted column.
        ASSERT_EQ(v.UndoRedo(true), 1);
        EXPECT_EQ(p.doc.GetLineText(0), u",");
    }
}

}  // namespace
