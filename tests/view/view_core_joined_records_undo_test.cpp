// Undo and Redo of the commands that join the records of a table whose quoted cells hold
// line breaks into one line each (the breaks kept inside the line), or that rewrite such
// lines: Delete Duplicates and the sorts after the join the Sort dialog makes first, Sort
// Items, Transpose, Unpivot and Pivot Table (whose layouts join the records too), typing a
// break over a selection and Replace All with a break. A seeded model over hostile tables
// on the four storages runs a command, then Undo, Redo, Undo and Redo, and after each
// compares everything the user sees with what was seen before and after the command: every
// line's text (a break inside a line is text, not a line end) and its end, the caret and
// the selection, the modified flag and the steps Undo and Redo offer.

#include "core/document/csv/pivot.h"
#include "core/document/csv/unpivot.h"
#include "core/document/history/piece_run.h"
#include "core/document/history/range_text.h"
#include "core/document/sort/delete_duplicates.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/view/joined_records_step.h"
#include "core/view/one_undo_group.h"
#include "tests/support/alloc/alloc_failure.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/text/units_text.h"
#include "tests/view/cell_edit_fixture.h"
#include "tests/view/hostile_model_parts.h"
#include "tests/view/undo_round.h"
#include "tests/view/view_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ov::test::CLinesSeen;
using ov::test::CSeededGen;
using ov::test::NothingToFit;
using ov::test::UndoRedoRound;

/// What the user sees, for UndoRedoRound: the lines with their ends, caret and selection
/// and modified flag in text; the steps offered apart.
struct CSeen {
    std::string text;
    int64_t undo = 0, redo = 0;
    bool operator==(const CSeen& o) const { return text == o.text && undo == o.undo && redo == o.redo; }
};

std::string Describe(const CSeen& s)
{
    return s.text + " undo " + std::to_string(s.undo) + " redo " + std::to_string(s.redo);
}

/// A pane over a table of one storage in a quoted comma mode whose cells may hold breaks.
class CRecordsPane {
public:
    CRecordsPane(const std::u16string& text, EDocStorage storage)
    {
        ok = FillDocument(m_doc, storage, text, m_file);
        m_doc.m_bModified = 0;
        m_doc.AdjustColumns(CCellModes::Quoted, 0, nullptr);
        m_pane = std::make_unique<CTestPaneView>(m_doc);
    }
    ov::CBasicView& View() { return m_pane->view; }
    CViewData& Data() { return m_pane->data(); }
    CLinesSeen Lines() { return ov::test::LinesSeenOf(m_doc, *m_pane); }
    CSeen Seen()
    {
        const CLinesSeen s = Lines();
        CSeen seen;
        seen.text = ov::test::Describe(s, 200);
        // The steps go apart (Redo writes its records anew): the description is cut there.
        seen.text = seen.text.substr(0, seen.text.find(" undo ")) + seen.text.substr(seen.text.find("\n"));
        seen.undo = s.undoSteps;
        seen.redo = s.redoSteps;
        return seen;
    }
    std::string Text() { return Seen().text; }
    /// Narrows the document to lines [top, bottom) (-1: not narrowed); the next command opens
    /// a step of its own.
    void NarrowForAStep(int64_t top, int64_t bottom)
    {
        m_doc.m_nRestrictTop = top;
        m_doc.m_nRestrictBottom = bottom;
        m_doc.GetEditState().m_bNewUndoGroup = true;
    }
    /// Room for the test window's record of calls, so that an allocation failure sweep
    /// counts the editor's allocations alone.
    void ReserveWindowCalls() { m_pane->window.m_calls.reserve(m_pane->window.m_calls.size() + 4096); }
    /// Runs command as the Sort dialog runs a sort or a duplicate removal over a table whose
    /// records may run over lines: the layout joins each record into one line, and the join
    /// and the command are one undo step.
    int32_t JoinedThen(const std::function<int32_t()>& command)
    {
        ov::CJoinedRecordsStep step(View());
        int64_t top = 0, bottom = -1;
        if (!m_doc.GetRestrictRange(top, bottom, 2))
            bottom = -1;
        step.Join(top, bottom);
        return command();
    }

    bool ok = false;
    CCellDoc m_doc;

private:
    std::unique_ptr<CTempTestFile> m_file;
    std::unique_ptr<CTestPaneView> m_pane;
};

/// The cells of the tables: plain ones, and quoted ones holding separators, doubled quotes
/// and breaks of each kind (so that records run over lines), few enough that rows repeat.
const std::u16string Cells[] = {u"a", u"b", u"", u"\"x\ny\"", u"\"p\r\nq\"", u"\"r\rs\"", u"\"a,b\"",
                                u"\"\"\"\"", u"\"t\n\nu\"", u"\"\r\n\""};

/// A table of 2 to 7 rows of 1 to 3 cells, rows ending in LF, CR LF or CR, now and then an
/// empty last line; a row is now and then a copy of an earlier one.
std::u16string MakeTable(CSeededGen& gen)
{
    std::vector<std::u16string> rows;
    for (int r = gen.Int(2, 7); r > 0; --r) {
        if (!rows.empty() && gen.Chance(35)) {
            rows.push_back(rows[size_t(gen.Int(0, int(rows.size()) - 1))]);
            continue;
        }
        std::u16string row;
        for (int c = gen.Int(1, 3); c > 0; --c)
            row += (row.empty() ? u"" : u",") + gen.Pick(Cells);
        rows.push_back(row);
    }
    static const std::u16string Ends[] = {u"\n", u"\r\n", u"\r"};
    std::u16string text;
    for (size_t r = 0; r < rows.size(); ++r)
        text += rows[r] + (r + 1 < rows.size() || gen.Chance(30) ? gen.Pick(Ends) : u"");
    return text;
}

/// A command of the model: select sets the caret and the selection it runs on (none: the
/// caret is put anywhere), run runs it.
struct CCommand {
    const char* name;
    std::function<int32_t(CRecordsPane&, CSeededGen&)> run;
    std::function<void(CRecordsPane&, CSeededGen&)> select;
};

int32_t SortBy(CRecordsPane& p, std::vector<CSortInfo> keys) { return p.View().Sort(keys, u"en-US"); }

/// Runs run as the table dialogs run their command: one step that opens with the caret and
/// selection, the caret then put on the new text as the pane shows it.
int32_t AsDialogStep(CRecordsPane& p, const std::function<int32_t()>& run)
{
    ov::CBasicView& view = p.View();
    view.BeginCommand(false);
    const ov::COneUndoGroup group(p.m_doc.GetEditState());
    const CHistoryMark mark = view.SaveHistorySel(0);
    const CHistoryMark recorded = p.m_doc.m_UndoList.Mark();
    const int32_t status = run();
    view.DropSelRecordIfUnchanged(mark, recorded);
    view.JumpLogical(p.m_doc.LimitLogical(view.m_ViewData.m_ptLogicalCaret, false), false, true, -1);
    return status;
}

const CCommand Commands[] = {
    {"join, delete duplicate lines",
     [](CRecordsPane& p, CSeededGen&) { return p.JoinedThen([&] { return p.View().DeleteDuplicates(0, nullptr); }); },
     nullptr},
    {"join, delete duplicates by a column",
     [](CRecordsPane& p, CSeededGen&) {
         return p.JoinedThen([&] { return SortBy(p, {{0, ov::sortdoc::ovRemoveDuplicates}}); });
     },
     nullptr},
    {"join, sort by a column",
     [](CRecordsPane& p, CSeededGen&) {
         return p.JoinedThen([&] { return SortBy(p, {{0, ov::sortdoc::KindText | ov::SortAscendingBit}}); });
     },
     nullptr},
    {"join, reverse order",
     [](CRecordsPane& p, CSeededGen&) {
         return p.JoinedThen([&] { return SortBy(p, {{-1, ov::sortdoc::KindReverse}}); });
     },
     nullptr},
    {"narrowed, join, delete duplicate lines",
     [](CRecordsPane& p, CSeededGen&) { return p.JoinedThen([&] { return p.View().DeleteDuplicates(0, nullptr); }); },
     [](CRecordsPane& p, CSeededGen& gen) {
         // Narrowed to lines no record runs past (every line holds whole quotes), the caret
         // inside them; left as it is when a record runs over lines.
         const int64_t lines = p.m_doc.GetLineCount();
         for (int64_t y = 0; y < lines; ++y) {
             const std::u16string text = p.m_doc.GetLineText(y);
             if (std::count(text.begin(), text.end(), u'"') % 2 != 0)
                 return;
         }
         if (lines < 3)
             return;
         const int64_t top = gen.Int64(0, lines - 2), bottom = gen.Int64(top + 1, lines);
         p.m_doc.m_nRestrictTop = top;
         p.m_doc.m_nRestrictBottom = bottom;
         p.View().JumpLogical({0, gen.Int64(top, bottom - 1)}, false, true, -1);
     }},
    {"Sort Items of a column",
     [](CRecordsPane& p, CSeededGen&) {
         // The items of the column's cells in reverse order at the separator, repeats gone.
         constexpr uint32_t SortItems = 0x1000Du, ReverseUnique = 0x04006000u | 0x08000000u;
         long count = 0;
         return p.View().Convert(SortItems, nullptr, u",", ReverseUnique, nullptr, &count);
     },
     [](CRecordsPane& p, CSeededGen& gen) {
         const int32_t column = gen.Int(0, std::max(p.m_doc.GetSepPosCount() - 1, 0));
         p.View().SelectColumns(column, column, false);
     }},
    {"typing a break over a selection",
     [](CRecordsPane& p, CSeededGen& gen) {
         static const std::u16string Typed[] = {u"k\nl", u"\"m\r\nn\"", u"\r"};
         return p.View().TypeString(gen.Pick(Typed), false);
     },
     [](CRecordsPane& p, CSeededGen& gen) {
         const int64_t lines = p.m_doc.GetLineCount();
         const int64_t a = gen.Int64(0, lines - 1), b = gen.Int64(a, lines - 1);
         const CPointU from{ov::test::RandomColumn(gen, p.m_doc.GetLineText(a)), a};
         CPointU to{ov::test::RandomColumn(gen, p.m_doc.GetLineText(b)), b};
         if (b == a)
             to.x = std::max(to.x, from.x);
         p.View().JumpLogical(from, false, true, -1);
         p.View().JumpLogical(to, false, false, -1);
     }},
    {"Replace All with a break",
     [](CRecordsPane& p, CSeededGen& gen) {
         static const std::u16string Found[] = {u"a", u"y", u"\""};
         int64_t count = 0;
         return p.View().ReplaceAll(gen.Pick(Found).c_str(), u"k\r\nl", 0, &count);
     },
     nullptr},
    {"Transpose", [](CRecordsPane& p, CSeededGen&) { return p.View().Transpose(); }, nullptr},
    {"Unpivot",
     [](CRecordsPane& p, CSeededGen& gen) {
         CUnpivotData data;
         data.m_vColumns.assign(size_t(std::max(p.m_doc.GetSepPosCount(), 2)), true);
         data.m_vColumns[size_t(gen.Int(0, int(data.m_vColumns.size()) - 1))] = false;
         std::copy_n(u"k", 1, data.m_szAttrLabel);
         std::copy_n(u"v", 1, data.m_szValueLabel);
         return AsDialogStep(p, [&] { return p.m_doc.Unpivot(&data); });
     },
     nullptr},
};

/// The commands the second model runs besides Transpose and Unpivot: Pivot Table.
const CCommand MoreCommands[] = {
    {"Pivot Table",
     [](CRecordsPane& p, CSeededGen& gen) {
         CPivotData data;
         data.m_nRowColumn = gen.Int(-1, 0);
         data.m_nColColumn = p.m_doc.GetSepPosCount() > 1 && gen.Chance(50) ? 1 : -1;
         data.m_nHeadingLines = gen.Int(0, 1);
         return AsDialogStep(p, [&] { return int32_t(p.m_doc.PivotTable(data)); });
     },
     nullptr},
};

/// Whether command rewrites the cells or the table whole, as a step even when the text
/// comes out as it was (Sort Items giving the items back in their order, a transposed or
/// unpivoted table that reads the same): a conversion counts as one.
bool RewritesWhole(const CCommand& command)
{
    const std::string name = command.name;
    return name == "Sort Items of a column" || name == "Transpose" || name == "Unpivot" || name == "Pivot Table";
}

/// Whether the lines hold a line twice (an empty last line aside).
bool HoldsALineTwice(const CLinesSeen& s)
{
    std::set<std::u16string> seen;
    for (size_t y = 0; y < s.lines.size(); ++y)
        if (!(y + 1 == s.lines.size() && s.lines[y].text.empty()) && !seen.insert(s.lines[y].text).second)
            return true;
    return false;
}

/// The seeded model over commands (their draw seeded with salt added), its faults reported;
/// at least minChanged of the commands run changed the table.
void RunSeededModel(const std::vector<const CCommand*>& commands, uint32_t salt, int minChanged)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    std::vector<std::string> faults;
    int changed = 0, overLines = 0;
    std::vector<int> changedBy(commands.size(), 0);
    for (const EDocStorage storage : AllDocStorages) {
        for (uint32_t seed = 1; seed <= 60; ++seed) {
            CSeededGen gen(seed * 7907u + uint32_t(storage) + salt);
            std::u16string text = MakeTable(gen);
            CRecordsPane p(text, storage);
            const std::string where = std::string(DocStorageName(storage)) + " seed " + std::to_string(seed);
            if (!p.ok) {
                faults.push_back(where + ": could not open");
                continue;
            }
            if (seed % 2 == 0) {
                // As an open in the mode does: records joined with no step (the read's text).
                p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
            } else {
                // An earlier step: the join then goes into the command's step.
                p.m_doc.GetEditState().m_bNewUndoGroup = true;
                CPointU at{0, 0};
                if (p.m_doc.InsertStringLogical(at, u"c,", false, false, false, 0, 0, {}) != ov::S_OK) {
                    faults.push_back(where + ": the first edit failed");
                    continue;
                }
            }
            for (int step = 0; step < 5 && faults.size() < 8; ++step) {
                const size_t which = size_t(gen.Int(0, int(commands.size()) - 1));
                const CCommand& command = *commands[which];
                const std::string at = where + " step " + std::to_string(step) + " " + command.name;
                // Not narrowed, unless the command's selection narrows.
                p.m_doc.m_nRestrictTop = p.m_doc.m_nRestrictBottom = -1;
                p.m_doc.GetEditState().m_bNewUndoGroup = true;
                p.View().EditDeselect();
                p.Data().m_bSel = 0;
                if (command.select) {
                    command.select(p, gen);
                } else {
                    const int64_t y = gen.Int64(0, p.m_doc.GetLineCount() - 1);
                    p.View().JumpLogical({ov::test::RandomColumn(gen, p.m_doc.GetLineText(y)), y}, false, true, -1);
                }
                for (int64_t k = 0; k + 1 < p.m_doc.GetLineCount(); ++k)
                    overLines += p.m_doc.GetLineText(k).find_first_of(u"\r\n") == std::u16string::npos ? 0 : 1;
                const CSeen before = p.Seen();
                const int32_t status = command.run(p, gen);
                const CSeen after = p.Seen();
                // A command that changed nothing (one refused, or with nothing to do) leaves
                // no step; one refused after the join leaves the join's step, taken back the
                // same way.
                if (after == before)
                    continue;
                // A whole rewrite that gives the text back as it was is a step all the same:
                // the round below takes it back.
                if (after.text == before.text && !RewritesWhole(command)) {
                    faults.push_back(at + ": a step that changed nothing: " + Describe(after));
                    continue;
                }
                if (after.text == before.text) {
                    const std::string round = UndoRedoRound(p, before, after, true, NothingToFit);
                    if (!round.empty())
                        faults.push_back(at + round);
                    continue;
                }
                changed += status >= 0 ? 1 : 0;
                changedBy[which] += status >= 0 ? 1 : 0;
                if (std::string(command.name) == Commands[0].name && status >= 0 && HoldsALineTwice(p.Lines()))
                    faults.push_back(at + ": a line stays twice: " + after.text);
                const std::string round = UndoRedoRound(p, before, after, true, NothingToFit);
                if (!round.empty())
                    faults.push_back(at + round);
            }
        }
    }
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    EXPECT_GE(changed, minChanged) << "commands that changed the table";
    for (size_t k = 0; k < commands.size(); ++k)
        EXPECT_GE(changedBy[k], 5) << commands[k]->name;
    EXPECT_GE(overLines, 100) << "lines holding a break of their own before a command";
}

// Every command over seeded hostile tables on every storage: Undo gives back everything
// seen before (the records over their lines again, each break a line end as read),
// Redo everything seen after, twice. Whole-line duplicate removal leaves no line twice.
TEST(JoinedRecordsUndo, SeededCommandsOverRecordsComeBackWithUndoAndRedo)
{
    std::vector<const CCommand*> commands;
    for (const CCommand& command : Commands)
        commands.push_back(&command);
    RunSeededModel(commands, 0, 150);
}

// A second draw of the same model: among its steps, Delete Duplicates in a document narrowed
// to end before its last line, after earlier steps (the step took that last line into its
// old text and Undo refused it).
TEST(JoinedRecordsUndo, SeededCommandsOfASecondDrawComeBackWithUndoAndRedo)
{
    std::vector<const CCommand*> commands;
    for (const CCommand& command : Commands)
        commands.push_back(&command);
    RunSeededModel(commands, 7919u, 150);
}

// A third draw: among its steps, Delete Duplicates that finds no repeat in a document narrowed
// to a record over three lines, the caret on its second line (the join made the narrowed
// range shorter and left the caret below it).
TEST(JoinedRecordsUndo, SeededCommandsOfAThirdDrawComeBackWithUndoAndRedo)
{
    std::vector<const CCommand*> commands;
    for (const CCommand& command : Commands)
        commands.push_back(&command);
    RunSeededModel(commands, 22u * 7919u, 150);
}

// Pivot Table (whose last line before an empty last line takes the old last line's end),
// beside Transpose and Unpivot, the same way.
TEST(JoinedRecordsUndo, SeededTableRewritesComeBackWithUndoAndRedo)
{
    std::vector<const CCommand*> commands;
    for (const CCommand& command : Commands)
        if (std::string(command.name) == "Transpose" || std::string(command.name) == "Unpivot")
            commands.push_back(&command);
    for (const CCommand& command : MoreCommands)
        commands.push_back(&command);
    RunSeededModel(commands, 104729u, 80);
}

}  // namespace

namespace {

// A deletion on one line that ends between the CR and the LF of its CR LF (its end takes the
// CR): Undo gives the line back with its CR LF (not a CR inside the line), Redo takes the
// text and the CR again, Undo once more gives the line back; in the quoted comma mode on a
// line holding a break of its own and on one without, and outside the mode.
TEST(JoinedRecordsUndo, DeletionEndingInsideCrLfComesBackWithUndoAndRedo)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        std::u16string text;
        bool csv;
    };
    const CCase cases[] = {
        {"a line holding a break of its own", u"\"p\r\nq\",a\r\nb,c\r\n", true},
        {"a line without one", u"a,b\r\nc,d\r\n", true},
        {"outside the mode", u"a,b\r\nc,d\r\n", false},
    };
    for (const CCase& c : cases) {
        for (const EDocStorage storage : AllDocStorages) {
            CRecordsPane p(c.text, storage);
            const std::string where = std::string(c.name) + " " + DocStorageName(storage);
            ASSERT_TRUE(p.ok) << where;
            if (c.csv)
                p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
            else
                p.m_doc.AdjustColumns(0, 0, nullptr);
            ASSERT_EQ(p.m_doc.m_nCsvMode != 0, c.csv) << where;
            ASSERT_EQ(p.m_doc.GetReturnType(0), LineEndCrLf) << where;
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            p.View().JumpLogical({1, 0}, false, true, -1);
            const CSeen before = p.Seen();
            const int64_t len = int64_t(p.m_doc.GetLineText(0).size());
            const int32_t status = AsDialogStep(p, [&] {
                CPointU from{1, 0};
                return int32_t(p.m_doc.DeleteStringLogical(from, {len + 1, 0}, false, 0, false));
            });
            ASSERT_EQ(status, 0) << where;
            const CSeen after = p.Seen();
            EXPECT_NE(after.text, before.text) << where;
            EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
        }
    }
}

/// The records of the list of a kind.
int64_t RecordsOf(const CHistoryList& list, uint32_t op)
{
    int64_t n = 0;
    for (size_t k = 0; k < list.Size(); ++k)
        n += list[k].Op() == op ? 1 : 0;
    return n;
}

// A step whose old text holds lines with breaks of their own is recorded in pieces, and Undo
// puts each run of them back by one insertion: its way back is one inserted range a run
// (beside one for each plain record of the step), and Undo, Redo, Undo and Redo give back
// everything seen before and after the step. A piece at the first and at the last line, CR
// LF ends, a start inside a line holding breaks, a step of a run beside a plain record.
TEST(JoinedRecordsUndo, PiecesOfAStepGoBackByOneInsertionEach)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CRange {
        CPointU from, to;  // to.y -1: the end of the document
    };
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<CRange> deletions;  // bottom-up, each its own record or run
        int64_t insertions;             // inserted ranges the way back holds
    };
    const CCase cases[] = {
        {"pieces at the first and the last line", u"\"x\ny\",a\nb,c\n\"p\r\nq\",d", {{{0, 0}, {0, -1}}}, 1},
        {"CR LF ends", u"\"x\r\ny\",a\r\nb,c\r\n\"p\nq\",d\r\ne,f\r\n", {{{0, 0}, {0, 3}}}, 1},
        {"a start inside a line with breaks", u"a,b\n\"x\ny\",c\nd,e\n\"p\rq\",f\ng,h\n", {{{2, 1}, {2, 3}}}, 1},
        {"an empty last line", u"\"x\ny\",a\n\"p\r\nq\",b\n", {{{0, 0}, {0, -1}}}, 1},
        {"a run beside a plain record", u"a,b\nc,d\n\"x\ny\",e\nf,g\n\"p\nq\",h\n",
         {{{0, 2}, {0, 5}}, {{1, 0}, {2, 1}}}, 2},
    };
    for (const CCase& c : cases) {
        for (const EDocStorage storage : AllDocStorages) {
            const std::string where = std::string(c.name) + " " + DocStorageName(storage);
            CRecordsPane p(c.text, storage);
            ASSERT_TRUE(p.ok) << where;
            p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            p.View().JumpLogical({0, 0}, false, true, -1);
            const CSeen before = p.Seen();
            const int32_t status = AsDialogStep(p, [&] {
                for (const CRange& range : c.deletions) {
                    CPointU from = range.from, to = range.to;
                    if (to.y < 0)
                        to = {p.m_doc.GetLineLength(p.m_doc.GetLineCount() - 1, true), p.m_doc.GetLineCount() - 1};
                    if (const ov::HRESULT hr = p.m_doc.DeleteStringLogical(from, to, false, 0, false); hr != 0)
                        return int32_t(hr);
                }
                return int32_t(0);
            });
            ASSERT_EQ(status, 0) << where;
            const CSeen after = p.Seen();
            ASSERT_NE(after.text, before.text) << where;
            EXPECT_GT(RecordsOf(p.m_doc.m_UndoList, HistoryOp::DeleteText), int64_t(c.deletions.size())) << where;
            ASSERT_EQ(p.View().UndoRedo(false), 1) << where;
            EXPECT_EQ(RecordsOf(p.m_doc.m_RedoList, HistoryOp::InsertRange), c.insertions) << where;
            ASSERT_EQ(p.View().UndoRedo(true), 1) << where;
            EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
        }
    }
}

// Piece records as a saved history holds them, an empty one among them, go back by one
// insertion: the kept line with its breaks inside it, the others' breaks line ends; Redo
// takes the text away again and Undo gives it back once more. Also where kept pieces meet
// the plain ones inside a line (the pieces of several deletions at one place may), and where
// all are plain: the chain is still one insertion, each kept piece's breaks inside its line.
TEST(JoinedRecordsUndo, PieceRecordsOfASavedHistoryReplay)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CPiece {
        const char16_t* text;
        bool inLine;
    };
    struct CCase {
        const char* name;
        std::vector<CPiece> pieces;
        std::vector<std::u16string> lines;  // after Undo
        int64_t crLfLine;                   // a line ended by CR LF
    };
    const CCase cases[] = {
        {"pieces at line boundaries",
         {{u"a,b\n", false}, {u"\"x\r\ny\",c", true}, {u"", false}, {u"\r\n", false}, {u"\"p\nq\",d", true},
          {u"\n", false}},
         {u"a,b", u"\"x\r\ny\",c", u"\"p\nq\",d", u"z,w", u""},
         1},
        {"pieces meeting inside lines",
         {{u"a,", false}, {u"\"x\r\ny\"", true}, {u",c\r\n", false}, {u"\"p\nq\"", true}, {u"", false},
          {u",d\n", false}},
         {u"a,\"x\r\ny\",c", u"\"p\nq\",d", u"z,w", u""},
         0},
        {"plain pieces only (the old texts of deletions at one place)",
         {{u"a,b\n", false}, {u"c", false}, {u"d\r\n", false}, {u"", false}, {u"e\n", false}},
         {u"a,b", u"cd", u"e", u"z,w", u""},
         1},
    };
    for (const CCase& c : cases)
        for (const EDocStorage storage : AllDocStorages) {
            const std::string where = std::string(c.name) + " " + DocStorageName(storage);
            CRecordsPane p(u"z,w\n", storage);
            ASSERT_TRUE(p.ok) << where;
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            for (const CPiece& piece : c.pieces) {
                const uint32_t flag = HistoryOp::DeleteText | HistoryFlag::ByCommand |
                                      (piece.inLine ? HistoryFlag::LineBreak : 0);
                p.m_doc.SaveHistory({0, 0}, {0, 0}, flag, 0, piece.text, 0, 0, false, RevisionModified);
            }
            ASSERT_EQ(p.View().UndoRedo(false), 1) << where;
            ASSERT_EQ(p.m_doc.GetLineCount(), int64_t(c.lines.size())) << where << "\n" << p.Text();
            for (size_t y = 0; y < c.lines.size(); ++y)
                EXPECT_EQ(p.m_doc.GetLineText(int64_t(y)), c.lines[y]) << where << " line " << y;
            EXPECT_EQ(p.m_doc.GetReturnType(c.crLfLine), LineEndCrLf) << where;
            EXPECT_EQ(RecordsOf(p.m_doc.m_RedoList, HistoryOp::InsertRange), 1) << where;
            const std::string undone = p.Text();
            ASSERT_EQ(p.View().UndoRedo(true), 1) << where;
            EXPECT_EQ(p.m_doc.GetLineText(0), u"z,w") << where;
            EXPECT_EQ(p.m_doc.GetLineCount(), 2) << where;
            ASSERT_EQ(p.View().UndoRedo(false), 1) << where;
            EXPECT_EQ(p.Text(), undone) << where;
        }
}

// Memory running out at any allocation of the Undo of a step whose old text is in pieces
// (the one insertion, its lines and the record of its way back among them): the text stays
// as the step left it and Undo is offered again and then gives back the text before the
// step, or the history is given up (nothing offered) with that text; never a half text.
TEST(JoinedRecordsUndo, OutOfMemoryInsideThePiecesUndoLeavesTheText)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    const std::u16string table = u"\"x\ny\",a\r\nb,c\n\"p\r\nq\",d\n\"x\ny\",a\r\n\"t\rs\",e\n";
    for (const EDocStorage storage : AllDocStorages) {
        int failures = 0;
        for (int64_t at = 1; at < 400; ++at) {
            const std::string where = std::string(DocStorageName(storage)) + " allocation " + std::to_string(at);
            CRecordsPane p(table, storage);
            ASSERT_TRUE(p.ok) << where;
            p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            const CSeen before = p.Seen();
            ASSERT_EQ(p.JoinedThen([&] { return p.View().DeleteDuplicates(0, nullptr); }), 0) << where;
            const CSeen after = p.Seen();
            ASSERT_NE(after.text, before.text) << where;
            CScriptedPrompt prompt;
            prompt.m_asked.reserve(64);
            p.m_doc.m_pPrompt = &prompt;
            p.ReserveWindowCalls();
            int32_t undone = 0;
            bool spent = false;
            {
                const CCountHistoryTexts texts;
                const CFailOneAllocation fail(at);
                try {
                    undone = p.View().UndoRedo(false);
                } catch (...) {
                    ADD_FAILURE() << where << ": memory running out left the Undo";
                }
                spent = CFailOneAllocation::Spent();
            }
            p.m_doc.m_pPrompt = nullptr;
            if (!spent) {
                EXPECT_EQ(undone, 1) << where;
                EXPECT_EQ(p.Text(), before.text) << where;
                break;
            }
            ++failures;
            if (undone == 1) {
                EXPECT_EQ(p.Text(), before.text) << where;
                continue;
            }
            const CSeen failed = p.Seen();
            // Refused before the text changed, or after all of it came back (a later record
            // of the step found no memory): never a text half put back.
            EXPECT_TRUE(failed.text == after.text || failed.text == before.text)
                << where << ": a failed Undo left " << failed.text;
            if (failed.text == before.text || failed.undo == 0) {
                EXPECT_EQ(failed.redo, 0) << where;
                continue;
            }
            EXPECT_EQ(p.View().UndoRedo(false), 1) << where;
            EXPECT_EQ(p.Text(), before.text) << where << ": Undo after the failure";
        }
        EXPECT_GT(failures, 10) << DocStorageName(storage);
    }
}

/// The mode a table is edited in: the quoted comma mode its records were joined in, or no
/// mode after it (the lines keep the breaks the join left inside them).
void JoinThenMode(CRecordsPane& p, bool inMode)
{
    p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
    if (!inMode)
        p.m_doc.AdjustColumns(0, 0, nullptr);
}

/// What the model compares after each replay: everything the pane shows (with the caret),
/// and each line's modified mark.
std::string SeenWithMarks(CRecordsPane& p)
{
    std::string out = ov::test::Describe(p.Lines(), 200) + "\n    marks";
    for (int64_t y = 0; y < p.m_doc.GetLineCount(); ++y)
        out += " " + std::to_string(y) + ":" + std::to_string(p.m_doc.GetLineRevisionColor(y));
    return out;
}

/// The bookmarked lines.
std::vector<int64_t> BookmarksOf(CRecordsPane& p)
{
    std::vector<int64_t> lines;
    for (int64_t y = 0; y < p.m_doc.GetLineCount(); ++y)
        if (p.m_doc.IsBookmarkLine(y))
            lines.push_back(y);
    return lines;
}

std::string Listed(const std::vector<int64_t>& lines)
{
    std::string out;
    for (const int64_t y : lines)
        out += " " + std::to_string(y);
    return out;
}

/// One replay with every piece record by itself (the reference the one insertion is held to).
int32_t UndoRedoRecordByRecord(CRecordsPane& p, bool redo)
{
    struct CScope {
        CScope() { g_bPieceRunsRecordByRecord = true; }
        ~CScope() { g_bPieceRunsRecordByRecord = false; }
    } scope;
    return p.View().UndoRedo(redo);
}

// Seeded chains of piece records at one place, as a saved history holds them (kept pieces
// read with their breaks inside their line, plain and empty ones, pieces ending in CR or
// starting with LF, the CR kept apart on the last now and then, chains of kept pieces only),
// at the first line, inside the table or at its end, narrowed or not, in the quoted comma
// mode and once the document left it, on every storage: the one insertion Undo puts them
// back by shows everything the replay record by record shows (lines and their ends, caret,
// selection, modified flag, the steps offered, bookmarks and modified marks), after Undo,
// Redo, Undo and Redo. For a place at its line's end the bookmarks are held to the lines the
// deletions left them on instead: there the replay record by record splits the line inside
// the text its first insertion put back, and so moves the line's bookmark to the line that
// text ends; the one insertion leaves it on the line at the place (the lines below move down
// with theirs).
TEST(JoinedRecordsUndo, SeededPieceChainsReplayAsRecordByRecord)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    static const std::u16string KeptPieces[] = {u"\"x\r\ny\",c", u"\"p\nq\"", u"a\rb", u"\n", u"\r",
                                                u"\r\n", u"x\n\ny", u"z", u"t\r", u"\nu"};
    static const std::u16string PlainPieces[] = {u"a,b\n", u"c", u"d\r\n", u"\r", u"\nq", u"\n",
                                                 u"e,f", u"\r\nx\r", u"g\r", u"\n\n"};
    std::vector<std::string> faults;
    int runs = 0, keptOnly = 0, narrowed = 0;
    for (uint32_t seed = 1; seed <= 400 && faults.size() < 8; ++seed) {
        CSeededGen gen(seed * 104729u);
        const EDocStorage storage = AllDocStorages[seed % std::size(AllDocStorages)];
        const std::u16string table = MakeTable(gen);
        const bool inMode = gen.Chance(50);
        struct CPiece {
            std::u16string text;
            uint32_t flag;
        };
        std::vector<CPiece> chain;
        const bool onlyKept = gen.Chance(25);
        for (int k = gen.Int(2, 6); k > 0; --k) {
            const int kind = onlyKept ? 0 : gen.Int(0, 4);
            if (kind == 0 || kind == 1)
                chain.push_back({gen.Pick(KeptPieces), HistoryFlag::LineBreak});
            else if (kind == 4)
                chain.push_back({u"", 0});
            else
                chain.push_back({gen.Pick(PlainPieces), 0});
        }
        if (gen.Chance(30))
            chain.back().flag |= HistoryFlag::CrApart;
        const int where = gen.Int(0, 2);
        const int64_t narrowTop = gen.Chance(30) ? 0 : -1;
        std::vector<int64_t> marked;
        for (int k = gen.Int(0, 3); k > 0; --k)
            marked.push_back(gen.Int64(0, 7));
        const uint32_t drawSeed = gen.Int(0, 1 << 30);
        std::string say = std::string(DocStorageName(storage)) + " seed " + std::to_string(seed) +
                          (inMode ? " in the mode" : " outside the mode") + " at " +
                          (where == 0 ? "line 0" : where == 1 ? "a middle line" : "the end") +
                          (narrowTop >= 0 ? " narrowed" : "") + ", pieces";
        for (const CPiece& piece : chain)
            say += std::string(" [") + PrintableUnits(piece.text, 40) + "]" +
                   ((piece.flag & HistoryFlag::LineBreak) ? "k" : "") + ((piece.flag & HistoryFlag::CrApart) ? "a" : "");
        // The same pane twice: the one insertion, and the replay record by record.
        bool atLineEnd = false;
        int64_t placeLine = 0;
        const auto make = [&](std::unique_ptr<CRecordsPane>& p) {
            p = std::make_unique<CRecordsPane>(table, storage);
            if (!p->ok)
                return false;
            JoinThenMode(*p, inMode);
            CCellDoc& doc = p->m_doc;
            const int64_t lines = doc.GetLineCount();
            for (const int64_t y : marked)
                if (y < lines)
                    doc.BookmarkToggle(y, 1);
            CSeededGen draw(drawSeed);
            const int64_t y = where == 0 ? 0 : where == 1 ? draw.Int64(0, lines - 1) : lines - 1;
            const std::u16string line = doc.GetLineText(y);
            const int64_t x = where == 2 ? int64_t(line.size()) : draw.Chance(40) ? 0 : ov::test::RandomColumn(draw, line);
            if (narrowTop >= 0)
                p->NarrowForAStep(y, std::min(lines, y + 2));
            atLineEnd = x > 0 && x == int64_t(line.size());
            placeLine = y;
            // The line at the place is changed, as the deletions the records stand for left it
            // (a step of its own before theirs).
            doc.GetEditState().m_bNewUndoGroup = true;
            CPointU at{x, y};
            if (doc.InsertStringLogical(at, u"#", false, false, false, 0, 0, {}) != ov::S_OK)
                return false;
            CPointU from{x, y};
            if (doc.DeleteStringLogical(from, at, false, 0, false) != ov::S_OK)
                return false;
            doc.m_bModified = 0;
            doc.GetEditState().m_bNewUndoGroup = true;
            p->View().JumpLogical({x, y}, false, true, -1);
            for (const CPiece& piece : chain)
                doc.SaveHistory({x, y}, {x, y}, HistoryOp::DeleteText | HistoryFlag::ByCommand | piece.flag, 0,
                                piece.text.c_str(), int64_t(piece.text.size()), 0, false, RevisionModified);
            doc.m_bModified = 1;
            return true;
        };
        std::unique_ptr<CRecordsPane> one, each;
        if (!make(one) || !make(each)) {
            faults.push_back(say + ": could not open");
            continue;
        }
        runs += PieceRunStart(one->m_doc.m_UndoList, one->m_doc.m_UndoList.Size() - 1) <
                        one->m_doc.m_UndoList.Size() - 1
                    ? 1
                    : 0;
        keptOnly += onlyKept ? 1 : 0;
        narrowed += narrowTop >= 0 ? 1 : 0;
        std::string fault;
        const std::vector<int64_t> bookmarksBefore = BookmarksOf(*one);
        const int64_t linesBefore = one->m_doc.GetLineCount();
        for (const bool redo : {false, true, false, true}) {
            const int32_t a = one->View().UndoRedo(redo);
            const int32_t b = UndoRedoRecordByRecord(*each, redo);
            std::string seenOne = SeenWithMarks(*one), seenEach = SeenWithMarks(*each);
            std::vector<int64_t> bookmarks = BookmarksOf(*each);
            if (atLineEnd) {
                bookmarks = bookmarksBefore;
                if (!redo)
                    for (int64_t& y : bookmarks)
                        y += y > placeLine ? one->m_doc.GetLineCount() - linesBefore : 0;
            }
            seenOne += "\n    bookmarks" + Listed(BookmarksOf(*one));
            seenEach += "\n    bookmarks" + Listed(bookmarks);
            if (a != b || seenOne != seenEach) {
                fault = std::string(redo ? " after Redo" : " after Undo") + " (" + std::to_string(a) + " against " +
                        std::to_string(b) + "): one insertion\n" + seenOne + "\n  record by record\n" + seenEach;
                break;
            }
        }
        if (!fault.empty())
            faults.push_back(say + fault);
    }
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    EXPECT_GE(runs, 150) << "chains replayed as one insertion";
    EXPECT_GE(keptOnly, 50) << "chains of kept pieces only";
    EXPECT_GE(narrowed, 50) << "narrowed chains";
}

// The join of lines over records joined into one line each, in the quoted comma mode and
// once the document left it (the lines keep their breaks): Undo gives back every record
// whole in its line, not split at its breaks; Redo joins them again into one line, its
// breaks inside it.
TEST(JoinedRecordsUndo, LineJoinOverJoinedRecordsComesBackWhole)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    const std::u16string table = u"\"x\ny\",a\n\"p\r\nq\",b\nc,d\n\"t\n\nu\",e\n\nf,g\n";
    for (const bool inMode : {true, false}) {
        for (const uint32_t mode : {0u, 2u}) {
            for (const EDocStorage storage : AllDocStorages) {
                const std::string where = std::string(inMode ? "in the mode " : "outside the mode ") +
                                          std::to_string(mode) + " " + DocStorageName(storage);
                CRecordsPane p(table, storage);
                ASSERT_TRUE(p.ok) << where;
                JoinThenMode(p, inMode);
                const CSeen before = p.Seen();
                const int32_t status = AsDialogStep(p, [&] {
                    const int64_t last = p.m_doc.GetLineCount() - 1;
                    CPointU end{p.m_doc.GetLineLength(last, true), last};
                    return int32_t(p.m_doc.DeleteCrWrapLogical({0, 0}, end, mode, u"|"));
                });
                ASSERT_EQ(status, 0) << where;
                const CSeen after = p.Seen();
                ASSERT_NE(after.text, before.text) << where;
                EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
            }
        }
    }
}

/// Runs step over table as one step, in the quoted comma mode and once the document left it
/// and on every storage: the first line reads firstBefore before the step and firstAfter
/// after it, and Undo, Redo, Undo and Redo give back everything seen before and after.
void StepRoundInEachMode(const std::u16string& table, CPointU caret, const std::u16string& firstBefore,
                         const std::function<int32_t(CRecordsPane&)>& step, const std::u16string& firstAfter)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    for (const bool inMode : {true, false}) {
        for (const EDocStorage storage : AllDocStorages) {
            const std::string where = std::string(inMode ? "in the mode " : "outside the mode ") + DocStorageName(storage);
            CRecordsPane p(table, storage);
            ASSERT_TRUE(p.ok) << where;
            JoinThenMode(p, inMode);
            ASSERT_EQ(p.m_doc.GetLineText(0), firstBefore) << where;
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            p.View().JumpLogical(caret, false, true, -1);
            const CSeen before = p.Seen();
            ASSERT_EQ(AsDialogStep(p, [&] { return step(p); }), 0) << where;
            const CSeen after = p.Seen();
            ASSERT_EQ(p.m_doc.GetLineText(0), firstAfter) << where;
            ASSERT_EQ(after.undo, before.undo + 1) << where << ": one step";
            EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
        }
    }
}

// Two Delete Bookmarked Lines at one place in one step: the first over a line holding breaks
// of its own and a plain line (its old text in pieces), the second over plain lines only
// (their breaks line ends). Undo gives back every line as it was, the second deletion's
// lines apart, not joined into one line with the first's pieces; Redo takes them again; in
// the quoted comma mode and once the document left it.
TEST(JoinedRecordsUndo, SeparateDeletionsAtOnePlaceComeBackAsTheyWere)
{
    StepRoundInEachMode(u"\"x\ny\",a\nb,c\nm,n\no,p\nz,w\n", {0, 4}, u"\"x\ny\",a",
                        [](CRecordsPane& p) {
                            for (int pass = 0; pass < 2; ++pass) {
                                p.m_doc.BookmarkToggle(0, 1);
                                p.m_doc.BookmarkToggle(1, 1);
                                int64_t count = 0;
                                if (const int32_t hr = p.View().DeleteBookmarkedLines(&count); hr != 0 || count != 2)
                                    return hr != 0 ? hr : int32_t(-1);
                            }
                            return int32_t(0);
                        },
                        u"z,w");
}

// Part of one line holding a break of its own (the break among it) deleted as the Delete
// key deletes a selection, in the quoted comma mode and once the document left it: Undo
// gives the line back whole, its break inside it, Redo takes the part again.
TEST(JoinedRecordsUndo, PartOfAJoinedLineComesBackWhole)
{
    StepRoundInEachMode(u"\"x\ny\",a\r\nb,c\r\n", {0, 1}, u"\"x\ny\",a",
                        [](CRecordsPane& p) {
                            CPointU from{1, 0};
                            return int32_t(p.m_doc.DeleteStringLogical(from, {4, 0}, false, 0, false));
                        },
                        u"\"\",a");
}

// Seeded steps of one to four deletions at one place, each by the Delete key over a
// selection or (at a line's start) by Delete Bookmarked Lines, over tables of records joined
// into one line each, in the quoted comma mode and once the document left it: whatever
// pieces and plain records they leave side by side, Undo, Redo, Undo and Redo give back
// everything seen before and after the step.
TEST(JoinedRecordsUndo, SeededDeletionsAtOnePlaceComeBackWithUndoAndRedo)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    std::vector<std::string> faults;
    int kept = 0, byCommand = 0;
    for (const EDocStorage storage : AllDocStorages) {
        for (uint32_t seed = 1; seed <= 60 && faults.size() < 8; ++seed) {
            CSeededGen gen(seed * 7927u + uint32_t(storage));
            CRecordsPane p(MakeTable(gen), storage);
            const bool inMode = gen.Chance(50);
            const std::string where = std::string(DocStorageName(storage)) + " seed " + std::to_string(seed) +
                                      (inMode ? " in the mode" : " outside the mode");
            if (!p.ok) {
                faults.push_back(where + ": could not open");
                continue;
            }
            JoinThenMode(p, inMode);
            p.m_doc.GetEditState().m_bNewUndoGroup = true;
            const int64_t y = gen.Int64(0, p.m_doc.GetLineCount() - 1);
            const CPointU at{gen.Chance(50) ? 0 : ov::test::RandomColumn(gen, p.m_doc.GetLineText(y)), y};
            p.View().JumpLogical(at, false, true, -1);
            const CSeen before = p.Seen();
            const int deletions = gen.Int(1, 4);
            const int32_t status = AsDialogStep(p, [&] {
                for (int k = 0; k < deletions; ++k) {
                    const int64_t lines = p.m_doc.GetLineCount();
                    if (at.y >= lines)
                        break;
                    const int64_t b = gen.Int64(at.y, std::min(lines - 1, at.y + 3));
                    if (at.x == 0 && gen.Chance(50)) {
                        for (int64_t m = at.y; m <= b; ++m)
                            p.m_doc.BookmarkToggle(m, 1);
                        int64_t count = 0;
                        if (const int32_t hr = p.View().DeleteBookmarkedLines(&count); hr != 0)
                            return hr;
                        ++byCommand;
                        continue;
                    }
                    CPointU to{ov::test::RandomColumn(gen, p.m_doc.GetLineText(b)), b};
                    if (b == at.y)
                        to.x = std::max(to.x, at.x);
                    CPointU from = at;
                    if (const ov::HRESULT hr = p.m_doc.DeleteStringLogical(from, to, false, 0, false); hr != 0)
                        return int32_t(hr);
                }
                return int32_t(0);
            });
            const CSeen after = p.Seen();
            if (status != 0) {
                faults.push_back(where + ": the deletions failed");
                continue;
            }
            if (after == before)
                continue;
            for (size_t k = 0; k < p.m_doc.m_UndoList.Size(); ++k)
                kept += (p.m_doc.m_UndoList[k].flag & HistoryFlag::LineBreak) != 0 ? 1 : 0;
            const std::string round = UndoRedoRound(p, before, after, true, NothingToFit);
            if (!round.empty())
                faults.push_back(where + round);
        }
    }
    for (const std::string& f : faults)
        ADD_FAILURE() << f;
    EXPECT_GE(kept, 40) << "records of text kept in its line";
    EXPECT_GE(byCommand, 40) << "deletions of bookmarked lines";
}

// Delete Duplicates over joined records in a document narrowed to end just before its last
// line (a line of text): the step keeps that line out, so Undo gives back the lines as they
// were, Redo takes the repeat again.
TEST(JoinedRecordsUndo, NarrowedDeleteDuplicatesBeforeTheLastLineComesBack)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    const std::u16string table = u"\"x\ny\",a\nb,c\n\"x\ny\",a\nd,e\nf,g";
    for (const EDocStorage storage : AllDocStorages) {
        const std::string where = DocStorageName(storage);
        CRecordsPane p(table, storage);
        ASSERT_TRUE(p.ok) << where;
        p.m_doc.ValidateCsv(-1, 0, -1, 0x28);
        ASSERT_EQ(p.m_doc.GetLineCount(), 5) << where;
        p.m_doc.m_nRestrictTop = 0;
        p.m_doc.m_nRestrictBottom = 4;
        p.m_doc.GetEditState().m_bNewUndoGroup = true;
        p.View().JumpLogical({0, 1}, false, true, -1);
        const CSeen before = p.Seen();
        ASSERT_GE(p.JoinedThen([&] { return p.View().DeleteDuplicates(0, nullptr); }), 0) << where;
        const CSeen after = p.Seen();
        ASSERT_EQ(p.m_doc.GetLineCount(), 4) << where << "\n" << after.text;
        EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
    }
}

// The join before a sort or a duplicate removal keeps the caret on its text: on a later line
// of a record it goes to the same character of the joined line, below the joined lines it
// moves up with its line; so it stays inside a narrowed range the join made shorter, and
// Redo gives it back there. Line ends of each kind count by their own length, on every
// storage; the command finds nothing to remove (the join alone is the step) or removes a
// repeat.
TEST(JoinedRecordsUndo, TheJoinKeepsTheCaretOnItsText)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        std::u16string table;
        int64_t top, bottom;  // the narrowed lines (-1: not narrowed)
        CPointU caret, joined;
    };
    const CCase cases[] = {
        {"second line of a record, LF", u"a,b\n\"x\ny\",c\nd,e\n", 1, 3, {1, 2}, {4, 1}},
        {"third line of a record, CR LF", u"a,b\r\n\"x\r\ny\r\nz\",c\r\nd,e\r\n", 1, 4, {2, 3}, {9, 1}},
        {"second line of a record, CR", u"a,b\r\"x\ry\",c\rd,e\r", 1, 3, {0, 2}, {3, 1}},
        {"below the joined lines", u"\"x\ny\",c\nd,e\nd,e\nf,g\n", -1, -1, {2, 3}, {2, 2}},
        {"narrowed below the record", u"\"x\ny\",c\nd,e\nf,g\n", 0, 4, {1, 3}, {1, 2}},
        {"past the end of a record's first line", u"a,b\n\"x\ny\",c\nd,e\n", 1, 3, {7, 1}, {2, 1}},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const CCase& c : cases) {
            const std::string where = std::string(DocStorageName(storage)) + " " + c.name;
            CRecordsPane p(c.table, storage);
            ASSERT_TRUE(p.ok) << where;
            p.NarrowForAStep(c.top, c.bottom);
            p.View().JumpLogical(c.caret, false, true, -1);
            // Undo gives a caret past its line's end back at the end of its text, where the
            // caret record keeps it.
            const CSeen before = p.Seen();
            // A caret past its line's end (in the space beyond the text).
            p.Data().m_ptLogicalCaret = c.caret;
            ASSERT_GE(p.JoinedThen([&] { return p.View().DeleteDuplicates(0, nullptr); }), 0) << where;
            const CSeen after = p.Seen();
            const CPointU caret = p.View().m_ViewData.m_ptLogicalCaret;
            EXPECT_TRUE(caret.x == c.joined.x && caret.y == c.joined.y)
                << where << ": caret (" << caret.x << "," << caret.y << ")\n" << after.text;
            EXPECT_TRUE(p.m_doc.InsideRestrictOrDoc(caret)) << where;
            EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
        }
    }
}

/// The pane's positions: the caret, the selection's two ends (and whether it is a box), each of
/// several selections' start, end and caret.
std::string PositionsOf(const CViewData& d)
{
    const auto at = [](int64_t x, int64_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
    std::string out = "caret " + at(d.m_ptLogicalCaret.x, d.m_ptLogicalCaret.y) + (d.m_bBox ? " box " : " sel ") +
                      at(d.m_ptSelStart.x, d.m_ptSelStart.y) + "-" + at(d.m_ptSelEnd.x, d.m_ptSelEnd.y);
    if (d.m_pSelArray)
        for (const CSel& sel : *d.m_pSelArray)
            out += " [" + at(sel.m_nStartPos, sel.m_nStartLine) + at(sel.m_nEndPos, sel.m_nEndLine) +
                   at(sel.m_nCaretPos, sel.m_nCaretLine) + "]";
    return out;
}

// The join moves the selections with the caret, each end on its text by the same rule (a
// stream or line selection, a box's corners, every position of several selections), not
// narrowed and inside a narrowed range, so that a command on the selection finds it on the
// joined lines; Undo and Redo give them back. The command after the join changes nothing
// (a duplicate removal deselects).
TEST(JoinedRecordsUndo, TheJoinKeepsTheSelectionsOnTheirText)
{
    CCellModes modes;
    CPaneSettingsGuard settings;
    struct CCase {
        const char* name;
        std::u16string table;
        int64_t top, bottom;  // the narrowed lines (-1: not narrowed)
        std::function<void(CRecordsPane&)> select;
        const char* shown;
    };
    const auto stream = [](CPointU from, CPointU to, bool box) {
        return [=](CRecordsPane& p) {
            p.View().JumpLogical(to, false, true, -1);
            p.Data().m_ptSelStart = from;
            p.Data().m_ptSelEnd = to;
            p.Data().m_bSel = 1;
            p.Data().m_bBox = box ? 1 : 0;
        };
    };
    const std::u16string table = u"a,b\n\"x\ny\",c\nd,e\nf,g\n";
    const CCase cases[] = {
        {"a stream over a record and below", table, -1, -1, stream({1, 1}, {2, 3}, false),
         "caret (2,2) sel (1,1)-(2,2)"},
        {"a box over a record", table, -1, -1, stream({1, 0}, {1, 2}, true), "caret (4,1) box (1,0)-(4,1)"},
        {"a stream inside a narrowed range", table, 1, 3, stream({0, 1}, {2, 2}, false),
         "caret (5,1) sel (0,1)-(5,1)"},
        {"several selections",
         table,
         -1,
         -1,
         [](CRecordsPane& p) {
             p.View().JumpLogical({3, 3}, false, true, -1);
             p.Data().m_pSelArray = new std::vector<CSel>{MakeSel({0, 3}, {3, 3}, {3, 3}),
                                                          MakeSel({0, 2}, {2, 2}, {2, 2})};
             p.Data().m_bSel = 1;
         },
         "caret (3,2) sel (0,0)-(0,0) [(0,2)(3,2)(3,2)] [(3,1)(5,1)(5,1)]"},
    };
    for (const EDocStorage storage : AllDocStorages) {
        for (const CCase& c : cases) {
            const std::string where = std::string(DocStorageName(storage)) + " " + c.name;
            CRecordsPane p(c.table, storage);
            ASSERT_TRUE(p.ok) << where;
            p.NarrowForAStep(c.top, c.bottom);
            c.select(p);
            const CSeen before = p.Seen();
            ASSERT_GE(p.JoinedThen([] { return 0; }), 0) << where;
            const CSeen after = p.Seen();
            EXPECT_EQ(PositionsOf(p.Data()), c.shown) << where << "\n" << after.text;
            EXPECT_TRUE(p.m_doc.InsideRestrictOrDoc(p.Data().m_ptSelStart)) << where;
            EXPECT_TRUE(p.m_doc.InsideRestrictOrDoc(p.Data().m_ptSelEnd)) << where;
            EXPECT_EQ(UndoRedoRound(p, before, after, true, NothingToFit), "") << where;
        }
    }
}

}  // namespace
