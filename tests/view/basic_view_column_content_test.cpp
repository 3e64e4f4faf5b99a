// The pane object's Move, Combine and Split Column commands over a real quoted CSV document
// with whole columns, a cell selection or a caret: one Undo gives back the text, the caret and
// the selected columns of before the command, and Redo then offers the command's text again;
// a refused command leaves text, selection, undo and what Redo offers as they were.

#include "core/document/csv/column_entries.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t BadArgument = int32_t(0x80070057u);

/// What a user sees of the pane: the text, the caret (in cell selection mode the active cell
/// and the anchor cell), the selected columns and whether they are whole columns.
struct CSeen {
    std::vector<std::u16string> text;
    CPointU caret, anchor{-1, -1};
    int32_t first = -1, last = -1;
    bool whole = false;
    bool operator==(const CSeen& o) const
    {
        return text == o.text && PosText(caret) == PosText(o.caret) && PosText(anchor) == PosText(o.anchor) &&
               first == o.first && last == o.last && whole == o.whole;
    }
};

std::string Describe(const CSeen& s)
{
    std::string out;
    for (const std::u16string& line : s.text)
        out += std::string(line.begin(), line.end()) + "|";
    return out + " caret " + PosText(s.caret) + " anchor " + PosText(s.anchor) + " columns " + std::to_string(s.first) + ".." + std::to_string(s.last) +
           (s.whole ? " whole" : "");
}

struct CContentPane {
    explicit CContentPane(const std::vector<std::u16string>& lines, bool cells)
    {
        doc.Load(lines);
        doc.AdjustColumns(1, 0, nullptr);  // mode 1: the built-in quoted CSV
        pane = std::make_unique<CTestPaneView>(doc);
        EXPECT_TRUE(pane->view.SetCellMode(cells));
    }
    ov::CBasicView& View() { return pane->view; }
    CSeen Seen()
    {
        CSeen s;
        for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
            s.text.push_back(doc.Line(y));
        const CViewData& d = pane->data();
        const bool cells = doc.m_bCsvCellMode != 0;
        s.caret = cells ? d.m_ptCell : pane->Caret();
        if (cells)
            s.anchor = d.m_ptCellAnchor;
        View().GetSelectedColumns(s.first, s.last, &s.whole);
        return s;
    }
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    std::unique_ptr<CTestPaneView> pane;
};

const std::vector<std::u16string> Abc = {u"a,b,c", u"1,2,3", u"4,5,6"};
const std::vector<std::u16string> Splittable = {u"a,x;y,k", u"b,z;w,m"};

struct CCase {
    const char* name;
    std::vector<std::u16string> lines;
    bool cells;
    std::function<void(ov::CBasicView&)> select;
    std::function<int32_t(ov::CBasicView&)> run;
    std::vector<std::u16string> edited;
};

int32_t Move(ov::CBasicView& v, int32_t to, bool copy) { return v.MoveColumnsTo(to, copy); }
int32_t Combine(ov::CBasicView& v) { return v.CombineColumns(u"-", 2, 0, u""); }
int32_t Split(ov::CBasicView& v) { return v.SplitColumn({1}, u";", int32_t(ovSplitIntoColumns), 0, 0, u""); }

TEST(BasicViewColumnContent, UndoGivesBackTheTextCaretAndSelectedColumnsAndRedoTheEdit)
{
    const auto wholeC = [](ov::CBasicView& v) { ASSERT_EQ(v.SelectColumns(2, 2, false), 0); };
    const auto wholeBC = [](ov::CBasicView& v) { ASSERT_EQ(v.SelectColumns(1, 2, false), 0); };
    const auto wholeB = [](ov::CBasicView& v) { ASSERT_EQ(v.SelectColumns(1, 1, false), 0); };
    const CCase cases[] = {
        {"move_whole_column_c_to_the_front", Abc, true, wholeC, [](ov::CBasicView& v) { return Move(v, 0, false); },
         {u"c,a,b", u"3,1,2", u"6,4,5"}},
        {"copy_whole_column_c_to_the_front", Abc, true, wholeC, [](ov::CBasicView& v) { return Move(v, 0, true); },
         {u"c,a,b,c", u"3,1,2,3", u"6,4,5,6"}},
        {"move_cells_of_column_c_to_the_front", Abc, true,
         [](ov::CBasicView& v) {
             v.ClickCell({4, 1}, false);
             v.ClickCell({4, 2}, true);
         },
         [](ov::CBasicView& v) { return Move(v, 0, false); }, {u"c,a,b", u"3,1,2", u"6,4,5"}},
        {"move_the_caret_column_to_the_front", Abc, false, [](ov::CBasicView& v) { v.JumpTo({4, 1}); },
         [](ov::CBasicView& v) { return Move(v, 0, false); }, {u"c,a,b", u"3,1,2", u"6,4,5"}},
        {"combine_whole_columns_b_and_c", Abc, true, wholeBC, Combine, {u"a,b-c", u"1,2-3", u"4,5-6"}},
        {"combine_cells_of_b_and_c", Abc, true,
         [](ov::CBasicView& v) {
             v.ClickCell({2, 0}, false);
             v.ClickCell({4, 2}, true);
         },
         Combine, {u"a,b-c", u"1,2-3", u"4,5-6"}},
        {"split_whole_column_b", Splittable, true, wholeB, Split, {u"a,x,y,k", u"b,z,w,m"}},
        {"split_with_the_caret_in_column_b", Splittable, false, [](ov::CBasicView& v) { v.JumpTo({3, 1}); }, Split,
         {u"a,x,y,k", u"b,z,w,m"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CContentPane p(c.lines, c.cells);
        c.select(p.View());
        const CSeen before = p.Seen();
        ASSERT_EQ(c.run(p.View()), 0);
        const CSeen after = p.Seen();
        EXPECT_EQ(after.text, c.edited);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.Seen(), before) << Describe(p.Seen()) << " wanted " << Describe(before);
        ASSERT_FALSE(p.doc.m_RedoList.Empty()) << "Redo offers the command";
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.Seen().text, c.edited);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        EXPECT_EQ(p.Seen(), before) << Describe(p.Seen()) << " wanted " << Describe(before);
    }
}

// A refused command changes nothing the user sees and leaves undo and redo as they were:
// a move into its own columns, a split of a column the document does not have or of a kind
// or limit that does not exist.
TEST(BasicViewColumnContent, ARefusedCommandLeavesSelectionUndoAndRedoAlone)
{
    struct CRefusal {
        const char* name;
        std::function<int32_t(ov::CBasicView&)> run;
        int32_t status;
    } cases[] = {
        {"move_into_its_own_columns", [](ov::CBasicView& v) { return Move(v, 2, false); }, 1},
        {"split_of_a_column_past_the_last",
         [](ov::CBasicView& v) { return v.SplitColumn({1, 3}, u";", int32_t(ovSplitIntoColumns), 0, 0, u""); },
         BadArgument},
        {"split_of_a_negative_column",
         [](ov::CBasicView& v) { return v.SplitColumn({-1}, u";", int32_t(ovSplitIntoColumns), 0, 0, u""); },
         BadArgument},
        {"split_of_an_unknown_kind", [](ov::CBasicView& v) { return v.SplitColumn({1}, u";", 3, 0, 0, u""); },
         BadArgument},
        {"split_with_a_negative_limit",
         [](ov::CBasicView& v) { return v.SplitColumn({1}, u";", int32_t(ovSplitIntoColumns), -1, 0, u""); },
         BadArgument},
    };
    for (const CRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        CContentPane p(Splittable, true);
        // An edit undone, so that Redo offers it.
        ASSERT_EQ(p.View().SelectColumns(0, 0, false), 0);
        ASSERT_EQ(Move(p.View(), 3, false), 0);
        ASSERT_EQ(p.View().UndoRedo(false), 1);
        ASSERT_EQ(p.View().SelectColumns(2, 2, false), 0);
        const CSeen before = p.Seen();
        const size_t undo = p.doc.m_UndoList.Size(), redo = p.doc.m_RedoList.Size();
        EXPECT_EQ(c.run(p.View()), c.status);
        EXPECT_EQ(p.Seen(), before) << Describe(p.Seen()) << " wanted " << Describe(before);
        EXPECT_EQ(p.doc.m_UndoList.Size(), undo);
        EXPECT_EQ(p.doc.m_RedoList.Size(), redo);
        ASSERT_EQ(p.View().UndoRedo(true), 1);
        EXPECT_EQ(p.Seen().text, (std::vector<std::u16string>{u"x;y,k,a", u"z;w,m,b"}));
    }
}

}  // namespace
