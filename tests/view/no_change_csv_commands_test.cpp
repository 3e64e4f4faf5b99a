// Column and table commands run on separated values they leave as they were (a column
// moved to where it stands, columns kept in their order, columns sorted already, a split
// at a separator no cell holds, cells quoted already, no quotes to remove, no line break
// inside a cell, a fill over cells holding the copy, a column set to what it holds, a
// conversion into the mode the document is in, an unpivot or a pivot table that gives back
// the table it read) leave no undo step, keep what Redo offers, leave the modified flag and
// every line's changed mark as they were and keep the caret and the selection. Each row
// has a twin that changes the text and is one step that Undo takes back. The table runs
// over the four line storages and the comma, tab and quoted modes.

#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"
#include "core/view/fill_series.h"
#include "core/view/rewrite_step.h"
#include "tests/support/document/test_doc.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/no_change_parts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ov::test::nochange;

constexpr uint32_t SortAToZ = 0x80000000u;
constexpr uint8_t Quoted = CCellModes::Quoted, Tab = CCellModes::Tab, Comma = CCellModes::Comma;
constexpr uint8_t EveryMode = 1 << Quoted | 1 << Tab | 1 << Comma;
constexpr uint8_t QuotedOnly = 1 << Quoted;

enum ECaseKind : uint8_t {
    Plain = 0,
    /// The command answers 1 when it changed nothing.
    OneWhenSame = 1,
    /// The command refuses (a negative status) and changes nothing.
    Refused = 2,
    /// A paste into cells is a step even when it brings the text the cells hold (Redo is
    /// given up as after any paste), yet it stores no line: the text, the changed marks and
    /// the modified flag stay.
    PasteStep = 4,
};

struct CCase {
    const char* name;
    std::u16string text;  ///< the document, cells parted by commas (tabs in the tab mode)
    uint8_t modes;        ///< 1 << mode for each mode the row runs in
    FPane setUp;
    FCommand command;
    bool step;  ///< the command changes the text: one step
    uint8_t kind = Plain;
};

/// Cell selection mode with the caret at the start of a cell (column, line).
FPane AtCell(CPointU cell)
{
    return [cell](CTestPaneView& p) {
        ASSERT_TRUE(p.view.SetCellMode(true));
        p.view.Deselect();
        p.view.JumpTo(p.view.m_pDoc->CellToLogical(cell, nullptr));
    };
}
/// The cell clicked (column, line), as a user picks the cell a paste goes to.
FPane ClickedCell(CPointU cell)
{
    return [cell](CTestPaneView& p) {
        ASSERT_TRUE(p.view.SetCellMode(true));
        p.view.Deselect();
        p.view.ClickCell(p.view.m_pDoc->CellToLogical(cell, nullptr), false);
    };
}
/// The text pasted as cells (no status of its own).
FCommand PasteCells(std::u16string text)
{
    return [text](CTestPaneView& p) {
        p.view.Paste(text, 4, false, false, nullptr);
        return 0;
    };
}
FPane Columns(int32_t first, int32_t last)
{
    return [=](CTestPaneView& p) { ASSERT_EQ(p.view.SelectColumns(first, last, false), 0); };
}
/// A command that returns nothing.
FCommand Quiet(FPane command)
{
    return [command](CTestPaneView& p) {
        command(p);
        return 0;
    };
}
/// A whole-table rewrite of the document as the pane's dialogs run it.
FCommand AsOneStep(std::function<ov::HRESULT(CBasicDoc&)> rewrite)
{
    return [rewrite](CTestPaneView& p) { return ov::RunRewriteStep(p.view, rewrite); };
}
FCommand Unpivot(std::vector<bool> columns, const char16_t* attr, const char16_t* value)
{
    return AsOneStep([=](CBasicDoc& doc) {
        CUnpivotData data;
        data.m_vColumns = columns;
        std::char_traits<char16_t>::copy(data.m_szAttrLabel, attr, std::char_traits<char16_t>::length(attr) + 1);
        std::char_traits<char16_t>::copy(data.m_szValueLabel, value, std::char_traits<char16_t>::length(value) + 1);
        return doc.Unpivot(&data);
    });
}
/// Sums of the value column by the keys of column 0, under one heading line.
FCommand PivotSums(int32_t valueColumn)
{
    return AsOneStep([=](CBasicDoc& doc) {
        CPivotData data;
        data.m_nRowColumn = 0;
        data.m_nValueColumn = valueColumn;
        data.m_nType = PivotSum;
        data.m_nHeadingLines = 1;
        return doc.PivotTable(data);
    });
}
/// The cells of column 1 of every line set to the lines of text (one cell per line).
FCommand SetColumnOne(std::u16string text)
{
    return AsOneStep([=](CBasicDoc& doc) {
        return doc.SetColumn(1, 0, doc.GetLineCount(), text.data(), text.data() + text.size(), u"\r\n", 0x21,
                             nullptr, true, -1, nullptr);
    });
}
/// The document converted into mode (0: fixed width at the widths).
FCommand ConvertInto(int32_t mode, std::vector<int32_t> widths = {})
{
    return [=](CTestPaneView& p) {
        CBasicDoc& doc = *p.view.m_pDoc;
        doc.FinishTypedText(true);
        doc.GetEditState().m_bNewUndoGroup = true;
        const CDocCore::CCaretBefore before = p.view.LeaveForConversion(mode == 0);
        const int32_t status =
            int32_t(doc.ConvertCsv(mode, widths.empty() ? nullptr : widths.data(), int32_t(widths.size()), 0, &before));
        if (status < 0)
            p.view.BackFromFailedConversion(before);
        return status;
    };
}
FCommand FillDown(int64_t column, int64_t lastRow)
{
    return [=](CTestPaneView& p) {
        return p.view.AutoFill({column, 0}, {column, 0}, {column, 0}, {column, lastRow}, ovFillCopy, 0);
    };
}

const std::vector<CCase>& Cases()
{
    static const std::vector<CCase> cases = {
        {"move_a_column_before_itself", u"a,b,c\n1,2,3", EveryMode, Columns(1, 1),
         [](CTestPaneView& p) { return p.view.MoveColumnsTo(1, false); }, false},
        {"move_a_column_before_the_next", u"a,b,c\n1,2,3", EveryMode, Columns(1, 1),
         [](CTestPaneView& p) { return p.view.MoveColumnsTo(2, false); }, false},
        {"move_a_column_before_the_first", u"a,b,c\n1,2,3", EveryMode, Columns(1, 1),
         [](CTestPaneView& p) { return p.view.MoveColumnsTo(0, false); }, true},
        {"move_columns_onto_themselves", u"a,b,c\n1,2,3", EveryMode, AtCell({0, 1}),
         [](CTestPaneView& p) { return p.view.EditColumns(1, 1, 1, 0); }, false},
        {"move_columns_to_the_start", u"a,b,c\n1,2,3", EveryMode, AtCell({0, 1}),
         [](CTestPaneView& p) { return p.view.EditColumns(1, 1, 0, 0); }, true},
        {"move_the_first_column_left", u"a,b,c\n1,2,3", EveryMode, AtCell({0, 1}),
         [](CTestPaneView& p) { return p.view.MoveColumns(false); }, false, OneWhenSame},
        {"move_the_first_column_right", u"a,b,c\n1,2,3", EveryMode, AtCell({0, 1}),
         [](CTestPaneView& p) { return p.view.MoveColumns(true); }, true},
        // A refusal changes nothing: one column combined with itself.
        {"combine_a_column_with_itself", u"a,b,c\n1,2,3", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.CombineColumnsAt(1, 1, 2, u"-", 0, u""); }, false, Refused},
        {"combine_two_columns", u"a,b,c\n1,2,3", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.CombineColumnsAt(1, 2, 2, u"-", 0, u""); }, true},
        {"manage_columns_in_their_order", u"a,b,c\n1,2,3", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.ManageColumns({0, 1, 2}); }, false},
        {"manage_columns_in_another_order", u"a,b,c\n1,2,3", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.ManageColumns({1, 0, 2}); }, true},
        {"sort_columns_sorted_by_the_line", u"a,b,c\n3,1,2", EveryMode, AtCell({1, 0}),
         [](CTestPaneView& p) { return p.view.SortColumns(0, SortAToZ, u"en-US"); }, false},
        {"sort_columns_by_the_line", u"c,a,b\n3,1,2", EveryMode, AtCell({1, 0}),
         [](CTestPaneView& p) { return p.view.SortColumns(0, SortAToZ, u"en-US"); }, true},
        {"make_columns_the_same_where_they_are", u"a,b\n1,2", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.MakeColumnsSame(); }, false},
        {"make_columns_the_same", u"a,b\n1", EveryMode, AtCell({1, 0}),
         [](CTestPaneView& p) { return p.view.MakeColumnsSame(); }, true},
        {"split_a_column_at_a_separator_no_cell_holds", u"a,x,k\nb,z,m", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.SplitColumn(u";", 4, 0, 0, u""); }, false, OneWhenSame},
        {"split_a_column", u"a,x;y,k\nb,z,m", EveryMode, AtCell({1, 1}),
         [](CTestPaneView& p) { return p.view.SplitColumn(u";", 4, 0, 0, u""); }, true},
        {"fill_over_cells_that_hold_the_copy", u"a,x\na,y\na,z", EveryMode, AtCell({0, 0}), FillDown(0, 2), false},
        {"fill_over_other_cells", u"a,x\nb,y\na,z", EveryMode, AtCell({0, 0}), FillDown(0, 2), true},
        {"set_a_column_to_what_it_holds", u"a,b\n1,2", EveryMode, AtCell({0, 0}), SetColumnOne(u"b\r\n2"), false},
        {"set_a_column", u"a,b\n1,2", EveryMode, AtCell({0, 0}), SetColumnOne(u"b\r\n3"), true},
        // The user's road to it: a column pasted down to the last line from a cell.
        {"paste_into_a_column_what_it_holds", u"a,b\n1,2", EveryMode, ClickedCell({1, 0}), PasteCells(u"b\n2"),
         false, PasteStep},
        {"paste_into_a_column", u"a,b\n1,2", EveryMode, ClickedCell({1, 0}), PasteCells(u"b\n3"), true},
        {"quote_cells_quoted_already", u"\"a\",\"b\"\n\"1\",\"2\"", QuotedOnly, AtCell({1, 1}),
         Quiet([](CTestPaneView& p) { p.view.QuoteAllCells(); }), false},
        {"quote_cells", u"\"a\",b\n\"1\",\"2\"", QuotedOnly, AtCell({1, 1}),
         Quiet([](CTestPaneView& p) { p.view.QuoteAllCells(); }), true},
        {"remove_unnecessary_quotes_without_any", u"a,b\n1,2", EveryMode, AtCell({1, 1}),
         Quiet([](CTestPaneView& p) { p.view.RemoveUnnecessaryQuotes(); }), false},
        {"remove_unnecessary_quotes", u"\"a\",b\n1,2", QuotedOnly, AtCell({1, 1}),
         Quiet([](CTestPaneView& p) { p.view.RemoveUnnecessaryQuotes(); }), true},
        {"remove_line_breaks_in_cells_without_any", u"a,\"x\",c\n1,2,3", QuotedOnly, AtCell({1, 1}),
         Quiet([](CTestPaneView& p) { p.view.RemoveEmbeddedNewlines(); }), false},
        // (Its twin needs a record that holds a line break, which only lines loaded in memory
        // can hold: the column commands' table has it.)
        {"convert_into_the_quoted_mode_it_is_in", u"a,b\n1,2", QuotedOnly, AtCell({1, 1}), ConvertInto(Quoted),
         false},
        {"convert_into_the_tab_mode_it_is_in", u"a\tb\n1\t2", 1 << Tab, AtCell({1, 1}), ConvertInto(Tab), false},
        {"convert_into_another_mode", u"a,b\n1,2", QuotedOnly, AtCell({1, 1}), ConvertInto(Tab), true},
        {"unpivot_a_heading_line_into_itself", u"id,q1,q2", EveryMode, AtCell({1, 0}),
         Unpivot({false, true, true}, u"q1", u"q2"), false},
        {"unpivot_a_table_into_itself", u"id,name,attr,value\n1,a,attr,attr", EveryMode, AtCell({1, 1}),
         Unpivot({false, false, true}, u"attr", u"value"), false},
        {"unpivot_a_table_into_itself_before_an_empty_line", u"id,name,attr,value\n1,a,attr,attr\n", EveryMode,
         AtCell({1, 1}), Unpivot({false, false, true}, u"attr", u"value"), false},
        {"unpivot_a_table", u"id,q1,q2\n7,10,20", EveryMode, AtCell({1, 1}),
         Unpivot({false, true, true}, u"q1", u"q2"), true},
        {"pivot_a_table_of_sums_into_itself", u"k,v\na,1\nb,1", EveryMode, AtCell({1, 1}), PivotSums(1), false},
        {"pivot_a_table", u"k,v\na,1\na,1", EveryMode, AtCell({1, 1}), PivotSums(1), true},
    };
    return cases;
}

std::u16string InMode(std::u16string text, uint8_t mode)
{
    if (mode == Tab)
        for (char16_t& c : text)
            if (c == u',')
                c = u'\t';
    return text;
}

/// A case's table: its settings, modes and document opened as saved in a storage and laid
/// out in a mode (AdjustColumnAuto off), and its pane.
struct CTableCase {
    CPaneSettingsGuard settings;
    CCellModes modes;
    CModeScope scope;
    CPaneDoc doc;
    std::unique_ptr<CTempTestFile> file;
    std::optional<CTestPaneView> pane;

    void Open(EDocStorage storage, const std::u16string& text, uint8_t mode)
    {
        g_HostSettings.m_bAdjustColumnAuto = false;
        ASSERT_NO_FATAL_FAILURE(OpenCase(doc, storage, text, nullptr, scope, file));
        doc.AdjustColumns(mode, 0, nullptr);
        doc.m_bModified = 0;
        pane.emplace(doc);
    }
};

class NoChangeCsvCommands : public ::testing::TestWithParam<EDocStorage> {};

TEST_P(NoChangeCsvCommands, ATableCommandThatLeavesTheTextAsItWasLeavesNothingBehind)
{
    for (const CCase& c : Cases())
        for (const uint8_t mode : {Quoted, Tab, Comma}) {
            if (!(c.modes & (1 << mode)))
                continue;
            SCOPED_TRACE(std::string(c.name) + " in the " + CCellModes::Name(mode) + " mode");
            CTableCase t;
            ASSERT_NO_FATAL_FAILURE(t.Open(GetParam(), InMode(c.text, mode), mode));
            CPaneDoc& doc = t.doc;
            CTestPaneView& pane = *t.pane;
            ASSERT_NO_FATAL_FAILURE(TakeBackAnEdit(doc, pane));
            c.setUp(pane);
            const CSeen before = SeenOf(doc, pane);
            const int32_t status = c.command(pane);
            const CSeen after = SeenOf(doc, pane);
            if (!c.step) {
                if (c.kind & PasteStep) {
                    CSeen want = before;
                    want.undo = before.undo + 1;
                    want.redo = 0;
                    EXPECT_TRUE(after == want) << "after:  " << Shown(after) << "\nwanted: " << Shown(want);
                    continue;
                }
                if (c.kind & OneWhenSame) {
                    EXPECT_EQ(status, 1);
                } else if (c.kind & Refused) {
                    EXPECT_LT(status, 0);
                } else {
                    EXPECT_GE(status, 0) << std::hex << status;
                }
                EXPECT_EQ(doc.m_nCsvMode, mode);
                ExpectNothingLeft(doc, pane, before, after);
                continue;
            }
            EXPECT_GE(status, 0) << std::hex << status;
            ExpectOneStep(doc, pane, before, after);
        }
}

// A column set to what it holds stores no line, so a document read in place whose lines
// all lie where the file has them keeps knowing so (finding a line's place in the file
// stays quick), through the column writer and the paste of a column alike; the twin that
// writes a line gives that up.
TEST(NoChangeCsvCommandsInFileOrder, AColumnSetToWhatItHoldsKeepsTheLinesInFileOrder)
{
    const struct {
        const char* name;
        FPane setUp;
        FCommand command;
        bool changes;
    } cases[] = {
        {"a column set to what it holds", AtCell({0, 0}), SetColumnOne(u"b\r\n2"), false},
        {"a column pasted that it holds", ClickedCell({1, 0}), PasteCells(u"b\n2"), false},
        {"a column set", AtCell({0, 0}), SetColumnOne(u"b\r\n3"), true},
    };
    for (const EDocStorage storage : {EDocStorage::Utf8File, EDocStorage::Utf16File})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + DocStorageId(storage));
            CTableCase t;
            ASSERT_NO_FATAL_FAILURE(t.Open(storage, u"a,b\n1,2", Comma));
            CPaneDoc& doc = t.doc;
            CTestPaneView& pane = *t.pane;
            c.setUp(pane);
            ASSERT_EQ(doc.m_bFileOrderIntact.load(), 1);
            c.command(pane);
            EXPECT_EQ(LinesJoined(doc), c.changes ? u"a,b|1,3" : u"a,b|1,2");
            EXPECT_EQ(doc.m_bFileOrderIntact.load(), c.changes ? 0 : 1);
        }
}

// A table too large for Undo to take (an undo room of one line): a pivot table or an
// unpivot that gives back the table it read is told from the lines in the document, not
// from the undo text, so it leaves the text, the changed marks and the modified flag as
// they were; its twin changes the table and marks the document modified.
TEST(NoChangeCsvCommandsAtASmallUndoRoom, ATableRewriteThatGivesBackItsTableLeavesTheDocumentUnmodified)
{
    const struct {
        const char* name;
        std::u16string text;
        FCommand command;
        bool changes;
    } cases[] = {
        {"unpivot a table into itself", u"id,name,attr,value\n1,a,attr,attr",
         Unpivot({false, false, true}, u"attr", u"value"), false},
        {"pivot a table of sums into itself", u"k,v\na,1\nb,1", PivotSums(1), false},
        {"unpivot a table", u"id,q1,q2\n7,10,20", Unpivot({false, true, true}, u"q1", u"q2"), true},
    };
    for (const EDocStorage storage : AllDocStorages)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + DocStorageId(storage));
            CScriptedPrompt prompt;
            CTableCase t;
            t.doc.m_pPrompt = &prompt;
            ASSERT_NO_FATAL_FAILURE(t.Open(storage, c.text, Comma));
            g_HostSettings.m_nMaxUndoLines = 1;
            CPaneDoc& doc = t.doc;
            CTestPaneView& pane = *t.pane;
            ASSERT_NO_FATAL_FAILURE(AtCell({1, 1})(pane));
            const CSeen before = SeenOf(doc, pane);
            EXPECT_GE(c.command(pane), 0);
            const CSeen after = SeenOf(doc, pane);
            if (c.changes) {
                EXPECT_NE(after.lines, before.lines);
                EXPECT_TRUE(after.modified);
                continue;
            }
            EXPECT_EQ(after.lines, before.lines);
            EXPECT_EQ(after.marks, before.marks);
            EXPECT_FALSE(after.modified);
        }
}

// With the history switched off or given up a rewrite may change the text and record
// nothing: the step around it keeps the modified flag the rewrite set (it puts the history
// back only over a text that was left as it was), so closing still asks to save.
TEST(RewriteStep, ARewriteWhileTheHistoryIsOffKeepsTheModifiedFlag)
{
    const struct {
        const char* name;
        bool CEditState::*off;
    } offs[] = {{"history switched off", &CEditState::m_bHistoryOff}, {"history given up", &CEditState::m_bHistoryLost}};
    const struct {
        const char* name;
        std::function<ov::HRESULT(CBasicDoc&)> rewrite;
        std::u16string lines;
    } rewrites[] = {
        {"columns made the same", [](CBasicDoc& d) { return d.MakeColumnsSame(-1); }, u"a,b|1,"},
        // A rewrite that calls on no history record at all.
        {"a line end set in place",
         [](CBasicDoc& d) {
             d.SetReturnType(0, LineEndCr);
             d.SetModifiedFlag(true);
             return ov::S_OK;
         },
         u"a,b|1"},
    };
    for (const auto& off : offs)
        for (const auto& r : rewrites) {
            SCOPED_TRACE(std::string(off.name) + ", " + r.name);
            CTableCase t;
            ASSERT_NO_FATAL_FAILURE(t.Open(EDocStorage::Memory, u"a,b\n1", Comma));
            CPaneDoc& doc = t.doc;
            CTestPaneView& pane = *t.pane;
            ASSERT_NO_FATAL_FAILURE(AtCell({0, 0})(pane));
            // (A step's start gives a history given up a new chance: it goes as the rewrite runs.)
            EXPECT_GE(AsOneStep([&](CBasicDoc& d) {
                          d.GetEditState().*off.off = true;
                          return r.rewrite(d);
                      })(pane),
                      0);
            doc.GetEditState().*off.off = false;
            EXPECT_EQ(LinesJoined(doc), r.lines);
            EXPECT_TRUE(doc.m_bModified);
        }
}

INSTANTIATE_TEST_SUITE_P(Storages, NoChangeCsvCommands, ::testing::ValuesIn(AllDocStorages),
                         [](const auto& info) { return DocStorageId(info.param); });

}  // namespace
