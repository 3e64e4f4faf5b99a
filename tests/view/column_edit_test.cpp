// Column editing from the view over a real document object in comma, tab and quoted modes,
// in memory and read from a file: every command's text against a model table of rows of
// cells, its widths and saved widths against a model of the columns, the selection or caret
// it leaves, and one Undo giving text, widths and saved widths back; the heading check, the
// split permission, the removal of empty columns, and deletions that fail.

#include "core/document/convert/convert_data.h"
#include "core/document/cells/column_refusals.h"
#include "core/document/csv/column_entries.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/test_filter.h"
#include "tests/support/document/edit_driver.h"
#include "tests/view/alloc_failure.h"
#include "tests/view/column_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The saved widths of n columns (entries past the end count as none saved).
std::vector<int32_t> Saved(const CDocCore& doc, size_t n)
{
    // A copy is padded with zeros and never shortened: the size becomes the larger of n and what
    // is there. Entries the document holds past n therefore stay in the result and make a
    // comparison with an n-entry list fail, so leftovers of removed columns show up.
    std::vector<int32_t> saved = doc.m_anSavedSepWidth;
    saved.resize(std::max(n, saved.size()), 0);
    return saved;
}

/// The saved widths of a model layout, n entries.
std::vector<int32_t> Saved(const Layout& layout, size_t n)
{
    // The model side is padded by the same rule as the document side, so two lists that differ
    // only in trailing zeros become equal once both are taken for the same n.
    std::vector<int32_t> saved = SavedOf(layout);
    saved.resize(std::max(n, saved.size()), 0);
    return saved;
}

// Both kinds of storage go through the same cases with the same expected results, so a command may
// not depend on whether its lines lie in memory or come from a file.
constexpr EDocStorage Storages[] = {EDocStorage::Memory, EDocStorage::Utf8File};

// One command with its expected outcome. The test calls setup, then run, whose result is compared
// with expected, then model on its own table and layout, and check last, when text and widths have
// been compared. The document must match what model made of the start state.
struct CEditCase {
    const char* name;
    std::function<void(CColumnPane&)> setup;
    std::function<int(CColumnPane&)> run;
    // The plain return value of run. Its sense depends on the command: the insert, move, copy and
    // delete calls give 0 when done and 1 when refused, while the left/right calls give a bool
    // cast to int, where 1 means done.
    int expected;
    /// The model's change of the table and of the layout.
    std::function<void(Table&, Layout&)> model;
    // Looks only at the selection or caret the command leaves, which the model of table and layout
    // does not cover. It has to run before Undo, because it describes the state right after the
    // command.
    std::function<void(CColumnPane&)> check;
};

constexpr int32_t InsertedWidth = 1 + 10;  // the separator and the default width

/// The widths, text and saved widths a user sees, to compare after undo and redo.
struct CSeen {
    std::vector<std::u16string> text;
    std::vector<int32_t> positions;
    std::vector<int32_t> saved;
    // The defaulted comparison takes text, positions and saved widths together, so one EXPECT_EQ
    // on two snapshots fails if any of the three differs.
    bool operator==(const CSeen&) const = default;
};

// The column count only sets the padding of the saved widths. Two snapshots that are to be
// compared need the same count, otherwise equal states could differ by trailing zeros.
CSeen Seen(CDocCore& doc, size_t columns)
{
    return {TextLines(doc), doc.m_anSepPos, Saved(doc, columns)};
}

// Once with the widths kept as they are and once with the default setting, which fits the
// widths to the cells after every change: the saved widths follow their columns either way.
TEST(ColumnEdit, EveryCommandMatchesTheModelAndOneUndoGivesEverythingBack)
{
    for (const bool autoFit : {false, true}) {
        CHostOptionsGuard options;
        g_HostSettings.m_bAdjustColumnAuto = autoFit;
        const CEditCase cases[] = {
            {"insert_right_of_the_last_column_appends_and_selects_it",
             [](CColumnPane& p) { p.WholeColumns(6, 6); },
             [](CColumnPane& p) { return p.core.InsertColumnCore(p.hooks, true, nullptr); }, 0,
             [](Table& t, Layout& l) {
                 for (auto& row : t)
                     row.push_back(u"");
                 l.push_back({InsertedWidth, 0});
             },
             [](CColumnPane& p) {
                 // The start table has columns 0 to 6, so a column put to the right of 6 gets
                 // index 7, and the selection moves from the old last column to the new one.
                 EXPECT_EQ(p.data.m_nSelColFirst, 7);
                 EXPECT_EQ(p.data.m_nSelColLast, 7);
             }},
            {"insert_left_of_the_caret_column",
             [](CColumnPane& p) { p.CaretInCell(2, 1); },
             [](CColumnPane& p) { return p.core.InsertColumnCore(p.hooks, false, nullptr); }, 0,
             [](Table& t, Layout& l) {
                 // The new empty cell takes index 2 and the old column 2 becomes column 3. The
                 // check then wants the caret in column 2 still, which means in the inserted
                 // column and not in the cell it was in before.
                 for (auto& row : t)
                     row.insert(row.begin() + 2, u"");
                 l.insert(l.begin() + 2, {InsertedWidth, 0});
             },
             [](CColumnPane& p) {
                 EXPECT_EQ(p.CaretColumn(), 2);
                 EXPECT_EQ(p.data.m_ptLogicalCaret.y, 1);
             }},
            {"moving_2_3_to_6_leaves_them_at_4_5",
             [](CColumnPane& p) { p.WholeColumns(2, 3); },
             [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 2, 3, 6, ovColumnMove); }, 0,
             [](Table& t, Layout& l) {
                 // The target 6 is counted before anything moves. Taking 2 and 3 out leaves 0 1 4
                 // 5 6, the gap before the old column 6 is then at index 4, and the block lands at
                 // 4 and 5.
                 for (auto& row : t)
                     ModelMove(row, 2, 3, 6, false);
                 ModelMove(l, 2, 3, 6, false);
             },
             [](CColumnPane& p) {
                 EXPECT_EQ(p.data.m_nSelColFirst, 4);
                 EXPECT_EQ(p.data.m_nSelColLast, 5);
             }},
            {"copying_2_3_to_6_leaves_the_copies_at_6_7",
             [](CColumnPane& p) { p.WholeColumns(2, 3); },
             [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 2, 3, 6, ovColumnCopy); }, 0,
             [](Table& t, Layout& l) {
                 // A copy leaves its originals in place, so the target needs no correction: the
                 // order becomes 0 1 2 3 4 5 2 3 6, with the copies at 6 and 7 and the old column
                 // 6 pushed to 8.
                 for (auto& row : t)
                     ModelMove(row, 2, 3, 6, true);
                 ModelMove(l, 2, 3, 6, true);
             },
             [](CColumnPane& p) {
                 EXPECT_EQ(p.data.m_nSelColFirst, 6);
                 EXPECT_EQ(p.data.m_nSelColLast, 7);
             }},
            {"moving_the_caret_column_left_puts_the_caret_there",
             [](CColumnPane& p) { p.CaretInCell(4, 2); },
             [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 4, 4, 1, ovColumnMove); }, 0,
             [](Table& t, Layout& l) {
                 // With the target left of the moved column nothing before the target is taken
                 // out, so column 4 arrives at exactly index 1 and the old columns 1 to 3 each go
                 // one to the right.
                 for (auto& row : t)
                     ModelMove(row, 4, 4, 1, false);
                 ModelMove(l, 4, 4, 1, false);
             },
             [](CColumnPane& p) {
                 EXPECT_EQ(p.CaretColumn(), 1);
                 EXPECT_EQ(p.data.m_ptLogicalCaret.y, 2);
             }},
            {"deleting_the_last_columns_puts_the_caret_in_the_new_last_column",
             [](CColumnPane& p) { p.CaretInCell(6, 1); },
             [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 5, 6, 0, ovColumnDelete); }, 0,
             [](Table& t, Layout& l) {
                 for (auto& row : t)
                     row.erase(row.begin() + 5, row.end());
                 l.erase(l.begin() + 5, l.end());
             },
             [](CColumnPane& p) {
                 // Deleting 5 and 6 of seven columns leaves 0 to 4. The caret stood in column 6,
                 // which is gone, so it is expected in column 4, on the same line.
                 EXPECT_EQ(p.CaretColumn(), 4);
                 EXPECT_EQ(p.data.m_ptLogicalCaret.y, 1);
             }},
            {"a_refused_move_returns_1_and_keeps_selection_and_caret",
             [](CColumnPane& p) { p.WholeColumns(2, 3); },
             [](CColumnPane& p) {
                 // The state is taken inside run because it has to be read after setup and right
                 // before the command. The target 3 lies inside the moved block 2 to 3, so there
                 // is no place to move to and the call answers 1.
                 const std::string before = p.State();
                 const int r = p.core.MoveColumnCore(p.hooks, 2, 3, 3, ovColumnMove);
                 EXPECT_EQ(p.State(), before);
                 return r;
             },
             1, [](Table&, Layout&) {}, [](CColumnPane&) {}},
            {"one_place_right_from_the_caret",
             [](CColumnPane& p) { p.CaretInCell(1, 0); },
             [](CColumnPane& p) { return int(p.core.MoveColumnLeftRightCore(p.hooks, true)); }, 1,
             [](Table& t, Layout& l) {
                 // The target is 3 and not 2, since a target names the gap before a column: the
                 // gap before 2 is the right edge of column 1 itself. Passing the old column 2
                 // puts the moved one at index 2.
                 for (auto& row : t)
                     ModelMove(row, 1, 1, 3, false);
                 ModelMove(l, 1, 1, 3, false);
             },
             [](CColumnPane& p) { EXPECT_EQ(p.CaretColumn(), 2); }},
            {"whole_columns_one_place_left",
             [](CColumnPane& p) { p.WholeColumns(3, 4); },
             [](CColumnPane& p) { return int(p.core.MoveColumnLeftRightCore(p.hooks, false)); }, 1,
             [](Table& t, Layout& l) {
                 // Going left, the gap before the neighbour is the neighbour's own index: the
                 // block 3 to 4 is put before column 2 and ends at 2 and 3, while the old column 2
                 // becomes column 4.
                 for (auto& row : t)
                     ModelMove(row, 3, 4, 2, false);
                 ModelMove(l, 3, 4, 2, false);
             },
             [](CColumnPane& p) {
                 EXPECT_EQ(p.data.m_nSelColFirst, 2);
                 EXPECT_EQ(p.data.m_nSelColLast, 3);
             }},
            {"cells_moved_in_cell_mode_stay_selected",
             [](CColumnPane& p) {
                 // In cell mode the selection runs from an anchor cell to a current cell, with x
                 // as the column and y as the row. Here it covers columns 1 to 2 of rows 0 to 1,
                 // and the command moves whole columns although only two rows are selected.
                 p.doc.m_bCsvCellMode = 1;
                 p.data.m_ptCellAnchor = {1, 0};
                 p.data.m_ptCell = {2, 1};
             },
             [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 1, 2, 5, ovColumnMove); }, 0,
             [](Table& t, Layout& l) {
                 for (auto& row : t)
                     ModelMove(row, 1, 2, 5, false);
                 ModelMove(l, 1, 2, 5, false);
             },
             [](CColumnPane& p) {
                 // Moving 1 and 2 before 5 gives the order 0 3 4 1 2 5 6, so the block stands at 3
                 // and 4. Reading the corners through GetCellTopBottom leaves open which end the
                 // anchor is at; the rows must still be 0 to 1.
                 CPointU topLeft, bottomRight;
                 p.core.GetCellTopBottom(topLeft, bottomRight);
                 EXPECT_EQ(topLeft.x, 3);
                 EXPECT_EQ(topLeft.y, 0);
                 EXPECT_EQ(bottomRight.x, 4);
                 EXPECT_EQ(bottomRight.y, 1);
             }},
        };
        for (const EMode mode : AllModes) {
            for (const EDocStorage storage : Storages) {
                for (const CEditCase& c : cases) {
                    SCOPED_TRACE(std::string(c.name) + " " + ModeName(mode) + " " + DocStorageName(storage));
                    // The table and layout first describe the document as it is built, and later,
                    // once the case's model has changed them, as it should be after the command.
                    // The start state is then asked for again with StartLayout.
                    Table table = StartTable(mode);
                    Layout layout = StartLayout();
                    CColumnPane p(table, mode, storage, layout);
                    ASSERT_TRUE(p.ok);
                    const std::vector<std::u16string> before = TextLines(p.doc);
                    // Text and model have to agree before the command runs, otherwise a later
                    // difference could come from building the document and say nothing about the
                    // command.
                    ASSERT_EQ(before, TextOf(table, mode));
                    c.setup(p);
                    EXPECT_EQ(c.run(p), c.expected);
                    c.model(table, layout);
                    EXPECT_EQ(TextLines(p.doc), TextOf(table, mode));
                    // Positions are compared only with fitting off. With fitting on they follow
                    // from the cell contents, which the layout model does not work out, while the
                    // saved widths below are compared under both settings.
                    if (!autoFit) {
                        EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(layout));
                    }
                    EXPECT_EQ(Saved(p.doc, layout.size()), SavedOf(layout));
                    c.check(p);
                    if (TextLines(p.doc) == before)
                        continue;  // refused: nothing to undo
                    // Both sides of the later comparisons need one padding length. An insert
                    // leaves eight columns and the start has seven, so the larger count is used
                    // before and after Undo.
                    const size_t columns = std::max<size_t>(layout.size(), 7);
                    // Redo is compared with what the document really showed after the command, not
                    // with the model, so with fitting on the fitted positions are covered as well.
                    const CSeen after = Seen(p.doc, columns);
                    ASSERT_TRUE(UndoOnce(p.doc, false));
                    EXPECT_EQ(TextLines(p.doc), before);
                    // Fitting the widths fits them to the old text again after the undo.
                    if (!autoFit) {
                        EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(StartLayout()));
                    }
                    EXPECT_EQ(Saved(p.doc, 7), SavedOf(StartLayout()));
                    // A second snapshot is taken instead of reusing the start layout, because with
                    // fitting on the positions after Undo may differ from those the pane was built
                    // with.
                    const CSeen undone = Seen(p.doc, columns);
                    // Redo gives the command's text and widths again, and a second Undo the start.
                    ASSERT_TRUE(UndoOnce(p.doc, true));
                    EXPECT_EQ(Seen(p.doc, columns), after) << "redo";
                    ASSERT_TRUE(UndoOnce(p.doc, false));
                    EXPECT_EQ(Seen(p.doc, columns), undone) << "undo after redo";
                }
            }
        }
    }
}

// Undo and redo of a column command put back only the columns the command replaced: a
// width the user changed afterwards in another column (column 0 hidden here) stays.
TEST(ColumnEdit, UndoAndRedoKeepWidthsChangedSinceInOtherColumns)
{
    CHostOptionsGuard options;
    struct CCase {
        const char* name;
        std::function<void(CColumnPane&)> setup;
        std::function<int(CColumnPane&)> run;
        std::function<void(Layout&)> model;
    };
    // Each command works to the right of column 0, so column 0 keeps its index through command,
    // Undo and Redo, and one hidden layout rule fits all states.
    const CCase cases[] = {
        {"deleting_4_5", [](CColumnPane& p) { p.CaretInCell(4, 1); },
         [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 4, 5, 0, ovColumnDelete); },
         [](Layout& l) { l.erase(l.begin() + 4, l.begin() + 6); }},
        {"inserting_left_of_3", [](CColumnPane& p) { p.CaretInCell(3, 0); },
         [](CColumnPane& p) { return p.core.InsertColumnCore(p.hooks, false, nullptr); },
         [](Layout& l) { l.insert(l.begin() + 3, {InsertedWidth, 0}); }},
        {"copying_2_3_to_6", [](CColumnPane& p) { p.WholeColumns(2, 3); },
         [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 2, 3, 6, ovColumnCopy); },
         [](Layout& l) { ModelMove(l, 2, 3, 6, true); }},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = StartTable(EMode::Comma);
        CColumnPane p(table, EMode::Comma, EDocStorage::Memory, StartLayout());
        ASSERT_TRUE(p.ok);
        const std::vector<std::u16string> before = TextLines(p.doc);
        c.setup(p);
        ASSERT_EQ(c.run(p), 0);
        const std::vector<std::u16string> changed = TextLines(p.doc);
        ASSERT_NE(changed, before);
        // The user hides column 0 (its width 5 remembered) after the command.
        p.core.ResetColumnWidthSubCore(0, 0, 0, false, 0);
        // Takes the layout by value, so the caller's copy stays as it was. Column 0 gets width 0
        // and the saved width 5 in place of its saved 20, and every later position falls by 5.
        const auto hidden = [](Layout l) {
            l[0] = {0, 5};
            return l;
        };
        Layout after = StartLayout();
        c.model(after);
        ASSERT_EQ(p.doc.m_anSepPos, PositionsOf(hidden(after)));
        const size_t columns = std::max<size_t>(after.size(), 7);
        // Undo, Redo, Undo, one step each. The first step must already take back the command, so
        // hiding the column may not stand in the history as a step of its own.
        for (const bool redo : {false, true, false}) {
            ASSERT_TRUE(UndoOnce(p.doc, redo));
            const Layout& expected = redo ? after : StartLayout();
            EXPECT_EQ(TextLines(p.doc), redo ? changed : before) << (redo ? "redo" : "undo");
            EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(hidden(expected))) << (redo ? "redo" : "undo");
            EXPECT_EQ(Saved(p.doc, columns), Saved(hidden(expected), columns)) << (redo ? "redo" : "undo");
        }
    }
}

// Equal neighbouring widths: the command's own columns go back on Undo, never a neighbour
// of the same width, so a column the user hid after the command (right of the command's
// columns) is the one still hidden after Undo, Redo and Undo.
TEST(ColumnEdit, UndoPutsBackTheCommandsColumnsAmongEqualWidths)
{
    CHostOptionsGuard options;
    // Like the case type of the test above, with the hidden column given under two indices, since
    // the commands here shift it.
    struct CCase {
        const char* name;
        std::function<void(CColumnPane&)> setup;
        std::function<int(CColumnPane&)> run;
        std::function<void(Layout&)> model;
        size_t hiddenAfter;   // the column hidden after the command
        size_t hiddenBefore;  // the same column before the command
    };
    // The two indices name one column. After deleting 2 and 3 the old column 4 is column 2, so the
    // pair is 2 and 4; after inserting left of 1 the old column 1 is column 2, so the pair is 2
    // and 1.
    const CCase cases[] = {
        {"deleting_1", [](CColumnPane& p) { p.CaretInCell(1, 1); },
         [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 1, 1, 0, ovColumnDelete); },
         [](Layout& l) { l.erase(l.begin() + 1); }, 1, 2},
        {"deleting_2_3", [](CColumnPane& p) { p.CaretInCell(2, 1); },
         [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 2, 3, 0, ovColumnDelete); },
         [](Layout& l) { l.erase(l.begin() + 2, l.begin() + 4); }, 2, 4},
        {"inserting_left_of_1", [](CColumnPane& p) { p.CaretInCell(1, 0); },
         [](CColumnPane& p) { return p.core.InsertColumnCore(p.hooks, false, nullptr); },
         [](Layout& l) { l.insert(l.begin() + 1, {InsertedWidth, 0}); }, 2, 1},
        {"copying_1_to_3", [](CColumnPane& p) { p.WholeColumns(1, 1); },
         [](CColumnPane& p) { return p.core.MoveColumnCore(p.hooks, 1, 1, 3, ovColumnCopy); },
         [](Layout& l) { ModelMove(l, 1, 1, 3, true); }, 4, 3},
    };
    // Seven columns of width 6 end at 6, 12, 18 and so on. Whichever one is deleted, the remaining
    // positions read 6 to 36, so the widths alone cannot tell which column went; Undo has to know
    // the command's own index.
    const Layout equal(7, CModelColumn{6, 20});
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table table = StartTable(EMode::Comma);
        CColumnPane p(table, EMode::Comma, EDocStorage::Memory, equal);
        ASSERT_TRUE(p.ok);
        const std::vector<std::u16string> before = TextLines(p.doc);
        c.setup(p);
        ASSERT_EQ(c.run(p), 0);
        const std::vector<std::u16string> changed = TextLines(p.doc);
        ASSERT_NE(changed, before);
        Layout after = equal;
        c.model(after);
        ASSERT_EQ(p.doc.m_anSepPos, PositionsOf(after));
        p.core.ResetColumnWidthSubCore(int32_t(c.hiddenAfter), int32_t(c.hiddenAfter), 0, false, 0);
        // The old width is read before the element is overwritten, so the hidden column holds
        // width 0 and its former width as the saved one. For a column of width 6 that replaces the
        // saved 20 with 6.
        const auto hide = [](Layout l, size_t column) {
            l[column] = {0, l[column].width};
            return l;
        };
        // The same column is hidden in both layouts, each time under the index it has there. A
        // restore that put back a neighbour would leave the zero width at another index and fail
        // the comparison.
        const Layout afterSeen = hide(after, c.hiddenAfter), beforeSeen = hide(equal, c.hiddenBefore);
        ASSERT_EQ(p.doc.m_anSepPos, PositionsOf(afterSeen));
        const size_t columns = std::max<size_t>(after.size(), 7);
        for (const bool redo : {false, true, false}) {
            ASSERT_TRUE(UndoOnce(p.doc, redo));
            const Layout& expected = redo ? afterSeen : beforeSeen;
            EXPECT_EQ(TextLines(p.doc), redo ? changed : before) << (redo ? "redo" : "undo");
            EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(expected)) << (redo ? "redo" : "undo");
            EXPECT_EQ(Saved(p.doc, columns), Saved(expected, columns)) << (redo ? "redo" : "undo");
        }
    }
}

// ---- combining and splitting ---------------------------------------------------------------

TEST(ColumnEdit, CombiningAndSplittingWholeColumnsMatchTheModelAndUndoGivesEverythingBack)
{
    for (const bool autoFit : {false, true}) {
        // Made anew for each setting and before the setting is written, as in the first test, so
        // that the change falls within the guard's scope.
        CHostOptionsGuard options;
        g_HostSettings.m_bAdjustColumnAuto = autoFit;
        SCOPED_TRACE(autoFit ? "widths fitted" : "widths kept");
        for (const EMode mode : {EMode::Comma, EMode::Tab}) {
            for (const EDocStorage storage : Storages) {
                SCOPED_TRACE(std::string(ModeName(mode)) + " " + DocStorageName(storage));
                {
                    SCOPED_TRACE("combine 1-2");
                    Table table = StartTable(mode);
                    Layout layout = StartLayout();
                    CColumnPane p(table, mode, storage, layout);
                    ASSERT_TRUE(p.ok);
                    const std::vector<std::u16string> before = TextLines(p.doc);
                    p.WholeColumns(1, 2);
                    EXPECT_EQ(p.core.CombineColumnsCore(p.hooks, 1, 2, ovColumnConcat, u"+", 0, nullptr), 0);
                    for (auto& row : table) {
                        // The cell to the right is read before the erase takes it away. Cells ab
                        // and cd become ab+cd in column 1, and the columns after them move one to
                        // the left.
                        row[1] += u"+" + row[2];
                        row.erase(row.begin() + 2);
                    }
                    // The combined column ends where the last one did and remembers what it did.
                    layout[1] = {layout[1].width + layout[2].width, layout[2].saved};
                    // Column 2 may go only now, since its width and saved value were read just
                    // above. Because the two widths were added, the columns to the right keep
                    // their end positions; of the saved 21 and 22 the combined column keeps 22.
                    layout.erase(layout.begin() + 2);
                    EXPECT_EQ(TextLines(p.doc), TextOf(table, mode));
                    if (!autoFit) {
                        EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(layout));
                    }
                    EXPECT_EQ(Saved(p.doc, layout.size()), SavedOf(layout));
                    EXPECT_EQ(p.data.m_nSelColFirst, 1);
                    EXPECT_EQ(p.data.m_nSelColLast, 1);
                    ASSERT_TRUE(UndoOnce(p.doc, false));
                    EXPECT_EQ(TextLines(p.doc), before);
                    // Unlike in the first test this comparison also runs with fitting on, so Undo
                    // of a combine must bring the starting positions themselves back.
                    EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(StartLayout()));
                    EXPECT_EQ(Saved(p.doc, 7), SavedOf(StartLayout()));
                }
                {
                    SCOPED_TRACE("split 1 at its c");
                    Table table = StartTable(mode);
                    CColumnPane p(table, mode, storage, StartLayout());
                    ASSERT_TRUE(p.ok);
                    const std::vector<std::u16string> before = TextLines(p.doc);
                    p.WholeColumns(1, 1);
                    // The columns to split are passed as an array with its count, here the single
                    // column 1.
                    const int32_t columns[] = {1};
                    EXPECT_EQ(
                        p.core.SplitColumnCore(p.hooks, columns, 1, int(ovSplitIntoColumns), u"c", 0, 0, nullptr), 0);
                    for (auto& row : table) {
                        // The cell is copied because row[1] is overwritten while its tail is still
                        // needed. A cell abcde becomes ab and de, without the c. The model needs a
                        // c in every cell: without one, find gives npos, npos + 1 wraps to 0, and
                        // both parts would be the whole cell.
                        const std::u16string cell = row[1];
                        const size_t at = cell.find(u'c');
                        row[1] = cell.substr(0, at);
                        row.insert(row.begin() + 2, cell.substr(at + 1));
                    }
                    EXPECT_EQ(TextLines(p.doc), TextOf(table, mode));
                    EXPECT_EQ(p.data.m_nSelColFirst, 1);
                    EXPECT_EQ(p.data.m_nSelColLast, 2);
                    // As Saved does not shorten, this also demands that the document holds no
                    // entry at all past index 1. Columns 0 and 1 keep their 20 and 21.
                    EXPECT_EQ(Saved(p.doc, 2), (std::vector<int32_t>{20, 21}))
                        << "later columns moved: theirs are gone";
                    ASSERT_TRUE(UndoOnce(p.doc, false));
                    EXPECT_EQ(TextLines(p.doc), before);
                    EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(StartLayout()));
                    // The saved widths the split dropped for the later columns have to come back
                    // with Undo, so all seven are compared.
                    EXPECT_EQ(Saved(p.doc, 7), SavedOf(StartLayout()));
                }
            }
        }
    }
}

// ---- removing empty columns ------------------------------------------------------------

/// Stops the n-th cell deletion run (counted from 0) at its first item, as a cancel does.
int g_nStopRun = -1;
// Counts the deletion runs since the last CStopRunScope was made. It grows on every call, so the
// chosen number is met once at most, and a g_nStopRun of -1 matches no run.
int g_nRuns = 0;
// The document calls this through m_pConvertSeamForTest. The count is compared before it is
// raised: with g_nStopRun at 1 the first run sees 0 and goes through, the second sees 1 and is
// stopped before its first item.
void StopChosenRun(CThreadConvert1Data& data)
{
    if (g_nRuns++ == g_nStopRun)
        data.m_nStopAtItem = 0;
}
/// Installs StopChosenRun for a test's scope.
struct CStopRunScope {
    // Sets the chosen run and zeroes the count before the hook goes in, so a count left by an
    // earlier scope cannot shift which run is stopped.
    CStopRunScope(CDocCore& doc, int run) : m_doc(doc)
    {
        g_nStopRun = run;
        g_nRuns = 0;
        doc.m_pConvertSeamForTest = &StopChosenRun;
    }
    ~CStopRunScope() { m_doc.m_pConvertSeamForTest = nullptr; }
    // Held by reference and used in the destructor, so the scope has to end before the document
    // does. The tests declare it in an inner block after the pane.
    CDocCore& m_doc;
};

// Going from the right keeps the indices of the empty columns still to be removed valid: taking
// out 2 and 3 does not move column 0, whereas removing 0 first would shift the others.
TEST(ColumnEdit, EmptyColumnsGoRightToLeftInOneUndoStep)
{
    CHostOptionsGuard options;
    for (const EMode mode : AllModes) {
        SCOPED_TRACE(ModeName(mode));
        const Table table{{u"", u"x", u"", u""}, {u"", u"y", u"", u""}, {u"", u"z", u"", u""}};
        const Layout layout{{3, 0}, {4, 0}, {5, 0}, {6, 0}};
        CColumnPane p(table, mode, EDocStorage::Memory, layout);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.core.RemoveEmptyColumnsCore(), 0);
        // Only the column with x, y and z is left, so its lines hold no separator any more. The
        // last, empty entry is the text after the final line break.
        EXPECT_EQ(TextLines(p.doc), (std::vector<std::u16string>{u"x\n", u"y\n", u"z\n", u""}));
        // The remaining column keeps its width 4 and now starts at 0, so the four positions 3, 7,
        // 12, 18 shrink to the single 4.
        EXPECT_EQ(p.doc.m_anSepPos, std::vector<int32_t>{4});
        ASSERT_TRUE(UndoOnce(p.doc, false));
        EXPECT_EQ(TextLines(p.doc), TextOf(table, mode));
        EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(layout));
    }
}

TEST(ColumnEdit, AFailingRunStopsTheRemovalWithItsStatusAndTheRunsBeforeItStay)
{
    CHostOptionsGuard options;
    const Table table{{u"", u"x", u"", u""}, {u"", u"y", u"", u""}, {u"", u"z", u"", u""}};
    const Layout layout{{3, 0}, {4, 0}, {5, 0}, {6, 0}};
    CColumnPane p(table, EMode::Comma, EDocStorage::Memory, layout);
    ASSERT_TRUE(p.ok);
    int r = 0;
    {
        // The inner block takes the hook away again before the checks and the Undo, so nothing but
        // the removal itself can be stopped.
        CStopRunScope stop(p.doc, 1);  // the second deletion (column 0) is cancelled
        r = p.core.RemoveEmptyColumnsCore();
    }
    // Columns 2 and 3 went first and stay, as the command's one undo step; column 0 stays
    // with its width, and the Stop is told as stopped part-way with the runs kept as one
    // step that Undo takes back.
    EXPECT_EQ(uint32_t(r), 0xA00000A7u);
    EXPECT_EQ(TextLines(p.doc), (std::vector<std::u16string>{u",x\n", u",y\n", u",z\n", u""}));
    // Columns 0 and 1 remain with widths 3 and 4, which end at 3 and 3 + 4 = 7. The width of the
    // column that was not removed must not go although the command had planned its removal.
    EXPECT_EQ(p.doc.m_anSepPos, (std::vector<int32_t>{3, 7}));
    ASSERT_TRUE(UndoOnce(p.doc, false));
    EXPECT_EQ(TextLines(p.doc), TextOf(table, EMode::Comma));
    EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(layout));
}

// ---- deletions that fail -----------------------------------------------------------------

TEST(ColumnEdit, AFailedDeletionKeepsWidthsHistoryCaretAndReportsItsStatus)
{
    CHostOptionsGuard options;
    for (const EDocStorage storage : Storages) {
        SCOPED_TRACE(DocStorageName(storage));
        const Table table = StartTable(EMode::Comma);
        CColumnPane p(table, EMode::Comma, storage, StartLayout());
        ASSERT_TRUE(p.ok);
        p.CaretInCell(6, 1);
        const std::string state = p.State();
        // The size of the history is noted before the command, as a deletion that did nothing may
        // not leave a step that Undo would then take back without effect.
        const size_t undo = p.doc.m_UndoList.Size();
        int r = 0;
        {
            // Run 0 is the first one, stopped at its first item, so unlike the removal of empty
            // columns above no earlier run has changed anything.
            CStopRunScope stop(p.doc, 0);
            r = p.core.MoveColumnCore(p.hooks, 5, 6, 0, ovColumnDelete);
        }
        EXPECT_EQ(uint32_t(r), 0x80004004u) << "a Stop that changed nothing is silent";
        EXPECT_EQ(TextLines(p.doc), TextOf(table, EMode::Comma));
        EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(StartLayout()));
        // Compared directly and not through Saved, so the list must be exactly as before, length
        // included.
        EXPECT_EQ(p.doc.m_anSavedSepWidth, SavedOf(StartLayout()));
        EXPECT_EQ(p.doc.m_UndoList.Size(), undo);
        EXPECT_EQ(p.State(), state);
        // The hooks keep a record of the calls made to them; a deletion that changed nothing must
        // not have reported an edit.
        EXPECT_FALSE(p.hooks.Called("TextEdited 2"));
    }
}

TEST(ColumnEdit, ADeletionOutOfMemoryKeepsTheWidths)
{
    CHostOptionsGuard options;
    Table table = StartTable(EMode::Comma);
    // A cell too long for the allocations allowed: the rewrite of its line runs out of memory.
    table[0][0] = std::u16string(60000, u'w');
    // The document with the long cell is built before any allocation is limited, so that only the
    // deletion meets the limit.
    CColumnPane p(table, EMode::Comma, EDocStorage::Memory, StartLayout());
    ASSERT_TRUE(p.ok);
    p.CaretInCell(3, 1);
    bool returned = true;
    int status = 0;
    {
        // The way back that copies the block's old text first (a large allocation here); the
        // cut-log way back of lines in memory takes no large allocation and is tried below.
        struct CBlockCopy {
            // Set and cleared by an object, so the flag is also reset if the block is left by an
            // exception, and the second attempt below runs the other way back.
            CBlockCopy() { g_bCellBlockCopyForTest = true; }
            ~CBlockCopy() { g_bCellBlockCopyForTest = false; }
        } const blockCopy;
        // The cell has 60000 characters of two bytes, 120000 bytes in all, which is more than the
        // 100000 given here; the short lines of the table stay far below it.
        CFailLargeAllocations fail(100000);
        // The status is assigned only if the command returns. If it leaves through the
        // out-of-memory escape, status keeps its 0, which is why the check has to look at returned
        // as well.
        auto run = [&] { status = p.core.MoveColumnCore(p.hooks, 2, 3, 0, ovColumnDelete); };
        returned = ov::CallCatchNoMemory(run);
    }
    // The deletion gives up through the out-of-memory escape, or answers it as a failure
    // (the cell deletion's workers catch it in their own scopes); either way nothing is done.
    EXPECT_TRUE(!returned || status != 0) << status;
    EXPECT_EQ(p.doc.m_anSepPos, PositionsOf(StartLayout()));
    EXPECT_EQ(p.doc.m_anSavedSepWidth, SavedOf(StartLayout()));
    // With the cut logs the same deletion needs no large allocation: it is done, two columns fewer.
    {
        CFailLargeAllocations fail(100000);
        auto run = [&] { status = p.core.MoveColumnCore(p.hooks, 2, 3, 0, ovColumnDelete); };
        returned = ov::CallCatchNoMemory(run);
    }
    EXPECT_TRUE(returned && status == 0) << status;
    // The start has seven positions and the deletion of 2 and 3 leaves five. This also shows that
    // the failed attempt before it left a document that can still be edited.
    EXPECT_EQ(p.doc.m_anSepPos.size() + 2, PositionsOf(StartLayout()).size());
}

TEST(ColumnEdit, AnInsertFailingPartWayKeepsTheUndoOfTheLinesItChanged)
{
    CHostOptionsGuard options;
    Table table;
    // Two thousand short rows give the insert enough lines to be shared out, with the first cells
    // running from a0 to a9 and over again.
    for (int r = 0; r < 2000; ++r)
        table.push_back({u"a" + std::u16string(1, char16_t(u'0' + r % 10)), u"b", u"c", u"d"});
    const Layout layout{{5, 0}, {5, 0}, {5, 0}, {5, 0}};
    CColumnPane p(table, EMode::Comma, EDocStorage::Memory, layout);
    ASSERT_TRUE(p.ok);
    p.doc.m_nColumnSlotsForTest = 15;
    p.doc.m_nColumnMinLinesForTest = 16;
    p.doc.m_nColumnFaultLine = 1500;
    p.doc.m_nColumnFaultStatus = ov::HRESULT(0x80004005u);
    // The way back fails too: the lines other workers changed stay changed.
    p.doc.m_bRewriteWayBackFailsForTest = true;
    const std::vector<std::u16string> before = TextLines(p.doc);
    p.CaretInCell(1, 0);
    // Told as kept in one step that Undo takes back, not in the failure's words.
    EXPECT_EQ(p.core.InsertColumnCore(p.hooks, false, nullptr), S_COLUMNS_STOPPED_KEPT_AS_STEP);
    // The faults are switched off before Undo, which has to rewrite the changed lines and would
    // otherwise run under the same settings.
    p.doc.m_nColumnFaultLine = -1;
    p.doc.m_bRewriteWayBackFailsForTest = false;
    // At least one line must have stayed changed. If none had, the comparison after Undo would
    // hold without Undo having done anything.
    ASSERT_NE(TextLines(p.doc), before) << "no line changed: the fault path was not taken";
    ASSERT_TRUE(UndoOnce(p.doc, false));
    EXPECT_EQ(TextLines(p.doc), before);
}

// The old text too large to keep, the user goes on without undo: the history is cleared and
// the command leaves no record that would put the old widths over its new text.
TEST(ColumnEdit, ACommandWithoutUndoLeavesNoWidthsToUndo)
{
    struct CNoUndoCase {
        const char* name;
        std::function<void(CColumnPane&)> run;
    };
    const CNoUndoCase cases[] = {
        {"insert", [](CColumnPane& p) { p.core.InsertColumnCore(p.hooks, false, nullptr); }},
        {"delete", [](CColumnPane& p) { p.core.MoveColumnCore(p.hooks, 1, 2, 0, ovColumnDelete); }},
        {"combine",
         [](CColumnPane& p) {
             p.WholeColumns(1, 2);
             p.core.CombineColumnsCore(p.hooks, 1, 2, ovColumnConcat, u"+", 0, nullptr);
         }},
        {"split",
         [](CColumnPane& p) {
             p.WholeColumns(1, 1);
             const int32_t columns[] = {1};
             p.core.SplitColumnCore(p.hooks, columns, 1, int(ovSplitIntoColumns), u"c", 0, 0, nullptr);
         }},
    };
    for (const CNoUndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHostOptionsGuard options;
        // One line is fewer than any of these commands changes in the start table, so its old text
        // is over the limit and the command goes on without undo.
        g_HostSettings.m_nMaxUndoLines = 1;
        const Table table = StartTable(EMode::Comma);
        CColumnPane p(table, EMode::Comma, EDocStorage::Memory, StartLayout());
        ASSERT_TRUE(p.ok);
        p.CaretInCell(1, 1);
        c.run(p);
        // Eight is the largest number of columns a case leaves: insert and split each make eight
        // of seven. The same count is used after the Undo.
        const CSeen after = Seen(p.doc, 8);
        ASSERT_NE(after.text, TextOf(table, EMode::Comma)) << "the command changed nothing";
        // The result is not looked at, since there may be nothing to undo. What counts is that the
        // call alters neither text nor widths.
        UndoOnce(p.doc, false);
        EXPECT_EQ(Seen(p.doc, 8), after);
    }
}

// A layout made again from scratch (another mode, new separators, columns transposed) or
// columns put in another order forgets or moves the saved widths with the columns: a column
// unhidden later never takes a width saved for another one.
TEST(ColumnEdit, SavedWidthsGoWithTheLayoutTheyWereSavedFor)
{
    struct CResetCase {
        const char* name;
        bool autoFit;
        std::function<void(CColumnPane&)> run;
        // The saved widths expected afterwards, without trailing zeros; an empty list means that
        // none may be left.
        std::vector<int32_t> saved;
    };
    // The start layout saves 20 plus the column's index. The order {3, 0, 0} puts column 3 first
    // and column 0 twice, so the list is 23, 20, 20 and the rest are gone. It runs under both
    // settings because fitting must not affect the saved widths.
    const CResetCase cases[] = {
        {"raw_mode_switch", true, [](CColumnPane& p) { p.doc.SetCsvModeRaw(p.doc.m_nCsvMode); }, {}},
        {"mode_change", true, [](CColumnPane& p) { p.doc.ChangeCsvMode(p.doc.m_nCsvMode); }, {}},
        {"mode_change_keeping_positions", true, [](CColumnPane& p) { p.doc.ChangeCsvMode(p.doc.m_nCsvMode, true); },
         SavedOf(StartLayout())},
        {"positions_cleared", true, [](CColumnPane& p) { p.doc.ClearSepPosArray(false); }, {}},
        {"separators_added", true, [](CColumnPane& p) { p.doc.AutoAddSeparators(); }, {}},
        {"transposed", true, [](CColumnPane& p) { EXPECT_EQ(p.doc.TransposeCore(), 0); }, {}},
        {"reordered_fitted", true, [](CColumnPane& p) { EXPECT_EQ(p.doc.RearrangeColumns({3, 0, 0}, nullptr), 0); },
         {23, 20, 20}},
        {"reordered_kept", false, [](CColumnPane& p) { EXPECT_EQ(p.doc.RearrangeColumns({3, 0, 0}, nullptr), 0); },
         {23, 20, 20}},
    };
    for (const CResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CHostOptionsGuard options;
        g_HostSettings.m_bAdjustColumnAuto = c.autoFit;
        CColumnPane p(StartTable(EMode::Comma), EMode::Comma, EDocStorage::Memory, StartLayout());
        ASSERT_TRUE(p.ok);
        c.run(p);
        std::vector<int32_t> saved = p.doc.m_anSavedSepWidth;
        // A zero at the end means the same as no entry, so trailing zeros are cut off before the
        // comparison. Zeros between other entries stay, because they hold the place of their
        // column.
        while (!saved.empty() && saved.back() == 0)
            saved.pop_back();
        EXPECT_EQ(saved, c.saved);
    }
}

TEST(ColumnEdit, ARestrictedDocumentRefusesDeletionAndMoves)
{
    CHostOptionsGuard options;
    const Table table = StartTable(EMode::Comma);
    CColumnPane p(table, EMode::Comma, EDocStorage::Memory, StartLayout());
    ASSERT_TRUE(p.ok);
    p.doc.m_nRestrictTop = 1;
    p.doc.m_nRestrictBottom = 2;
    EXPECT_FALSE(p.core.CanEditColumnsCore());
    EXPECT_FALSE(p.core.CanMoveColumnLeftRightCore());
    EXPECT_EQ(p.core.MoveColumnCore(p.hooks, 1, 1, 0, ovColumnDelete), 1);
    EXPECT_EQ(p.core.MoveColumnCore(p.hooks, 1, 1, 4, ovColumnMove), 1);
    int32_t first = 0, last = 0;
    EXPECT_FALSE(p.core.GetDeleteColumnRangeCore(p.hooks, first, last));
    EXPECT_EQ(TextLines(p.doc), TextOf(table, EMode::Comma));
}

// ---- split permission ----------------------------------------------------------------------

TEST(ColumnEdit, SplitPermissionForNarrowedFilteredAndUnverifiedDocuments)
{
    CHostOptionsGuard options;
    struct CSplitCase {
        const char* name;
        std::function<void(CColumnPane&)> setup;
        // What the split is to make. The answer depends on it: a narrowed document refuses a split
        // into columns but allows one into lines.
        int kind;
        uint32_t expected;
    };
    // Each setup changes one condition of an otherwise plain document. The two filter cases differ
    // only in the filter limit, and the prompt is turned off where the limit holds, so the refusal
    // comes back as a status.
    const CSplitCase cases[] = {
        {"plain", [](CColumnPane&) {}, int(ovSplitIntoColumns), 0},
        {"narrowed_into_columns",
         [](CColumnPane& p) {
             p.doc.m_nRestrictTop = 1;
             p.doc.m_nRestrictBottom = 2;
         },
         int(ovSplitIntoColumns), 0xA0000019u},
        {"narrowed_into_lines",
         [](CColumnPane& p) {
             p.doc.m_nRestrictTop = 1;
             p.doc.m_nRestrictBottom = 2;
         },
         int(ovSplitIntoLines), 0},
        {"filtered_with_the_filter_limit",
         [](CColumnPane& p) {
             SetFilterInForce(p.doc, true);
             g_HostSettings.m_bFilterLimit = true;
             g_HostSettings.m_bPromptFilterLimit = false;
         },
         int(ovSplitIntoNone), 0xA0000076u},
        {"filtered_without_the_limit",
         [](CColumnPane& p) {
             SetFilterInForce(p.doc, true);
             g_HostSettings.m_bFilterLimit = false;
         },
         int(ovSplitIntoNone), 0},
        {"not_separated_values", [](CColumnPane& p) { p.doc.m_nCsvMode = 0; }, int(ovSplitIntoLines), 0x80004005u},
        {"a_cell_edit_fails_verification", [](CColumnPane& p) { p.hooks.m_bCellFailsVerification = true; },
         int(ovSplitIntoColumns), 0x80004004u},
    };
    for (const CSplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A guard for each case, because the filter cases write to g_HostSettings and their values
        // must not decide the answer of the case after them.
        CHostOptionsGuard inner;
        CColumnPane p(StartTable(EMode::Comma), EMode::Comma, EDocStorage::Memory, StartLayout());
        ASSERT_TRUE(p.ok);
        c.setup(p);
        EXPECT_EQ(uint32_t(p.core.CanSplitColumnCore(p.hooks, c.kind)), c.expected);
        // The filter is taken off while the pane still exists, for every case, including those
        // whose setup set none.
        SetFilterInForce(p.doc, false);
    }
}

TEST(ColumnEdit, AnInsertStoppedByAnUnverifiedCellChangesNothing)
{
    CHostOptionsGuard options;
    CColumnPane p(StartTable(EMode::Comma), EMode::Comma, EDocStorage::Memory, StartLayout());
    ASSERT_TRUE(p.ok);
    p.hooks.m_bCellFailsVerification = true;
    const size_t undo = p.doc.m_UndoList.Size();
    // A cell edit that fails its check stops the insert before any line is touched, and the answer
    // is 1, the same as for a refused move. Text and history are then compared with the start.
    EXPECT_EQ(p.core.InsertColumnCore(p.hooks, true, nullptr), 1);
    EXPECT_EQ(TextLines(p.doc), TextOf(StartTable(EMode::Comma), EMode::Comma));
    EXPECT_EQ(p.doc.m_UndoList.Size(), undo);
}

// ---- the text of columns ---------------------------------------------------------------------

TEST(ColumnEdit, ColumnTextCountsThenFillsWithinItsBuffer)
{
    CHostOptionsGuard options;
    for (const EMode mode : AllModes) {
        SCOPED_TRACE(ModeName(mode));
        const Table table = StartTable(mode);
        CColumnPane p(table, mode, EDocStorage::Memory, StartLayout());
        ASSERT_TRUE(p.ok);
        // Rows of columns that stop before the last one end with CR LF, as cell blocks do.
        std::u16string expected;
        // Builds the text of columns 2 to 4 row by row, with delimiters only between the cells;
        // each row, the last one included, ends with CR LF.
        for (const auto& row : table)
            expected += row[2] + Delimiter(mode) + row[3] + Delimiter(mode) + row[4] + u"\r\n";
        // Without a buffer the call only counts. The result includes the closing zero, hence one
        // more than the length of the text. This is an ASSERT because the buffer below is sized
        // from it.
        const int64_t needed = p.core.GetColumnStringCore(nullptr, 0, 1, 2, 4);
        ASSERT_EQ(needed, int64_t(expected.size()) + 1);
        std::u16string buf(size_t(needed), u'#');
        // The columns are given as 4 and 2 this time: the order of the two ends must not matter
        // for the text or for the count.
        EXPECT_EQ(p.core.GetColumnStringCore(buf.data(), uint64_t(needed), 1, 4, 2), needed);
        EXPECT_EQ(buf.substr(0, expected.size()), expected);
        EXPECT_EQ(buf[expected.size()], u'\0');
        // A short buffer is never overrun and always terminated.
        std::u16string small(8, u'#');
        // The call is told of 5 places in a buffer of 8. It may write four characters and the
        // closing zero at index 4, and the # at index 5 shows that nothing was written past the
        // limit.
        p.core.GetColumnStringCore(small.data(), 5, 1, 2, 4);
        EXPECT_EQ(small.substr(0, 4), expected.substr(0, 4));
        EXPECT_EQ(small[4], u'\0');
        EXPECT_EQ(small[5], u'#');
    }
}

// ---- headings ----------------------------------------------------------------------------------

TEST(ColumnEdit, TheSelectionLeavesReadOnlyHeadingLines)
{
    CHostOptionsGuard options;
    struct CHeadingCase {
        const char* name;
        bool noEditHeadings;
        CPointU start, end, caret;
        // Of wantCaretLine only y is compared. Its x is a filler, as in the last case, where the
        // caret stays at x 3 and the value here is 0.
        CPointU wantStart, wantEnd, wantCaretLine;
        bool wantSel;
    };
    const CHeadingCase cases[] = {
        {"on_a_selection_into_the_headings", true, {3, 0}, {2, 5}, {2, 5}, {0, 2}, {2, 5}, {0, 5}, true},
        {"on_a_selection_inside_the_headings", true, {1, 0}, {3, 1}, {3, 1}, {0, 2}, {0, 2}, {0, 2}, false},
        {"off_leaves_it_alone", false, {1, 0}, {3, 1}, {3, 1}, {1, 0}, {3, 1}, {0, 1}, true},
    };
    for (const CHeadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        for (int r = 0; r < 6; ++r)
            table.push_back({u"aa" + std::u16string(1, char16_t(u'0' + r)), u"bb"});
        CColumnPane p(table, EMode::Comma, EDocStorage::Memory, {{5, 0}, {5, 0}});
        ASSERT_TRUE(p.ok);
        p.doc.m_nHeadingLines = 2;
        g_HostSettings.m_bNoEditHeadings = c.noEditHeadings;
        // The selection is written straight into the view's data, with start, end and caret as the
        // case gives them, so the check is tried on a state that already reaches into the
        // headings.
        p.data.m_bSel = 1;
        p.data.m_ptSelStart = c.start;
        p.data.m_ptSelEnd = c.end;
        p.data.m_ptLogicalCaret = c.caret;
        p.core.CheckHeadingNotSelectedCore(p.hooks);
        EXPECT_EQ(p.data.m_bSel != 0, c.wantSel);
        EXPECT_EQ(p.data.m_ptSelStart.x, c.wantStart.x);
        EXPECT_EQ(p.data.m_ptSelStart.y, c.wantStart.y);
        EXPECT_EQ(p.data.m_ptSelEnd.x, c.wantEnd.x);
        EXPECT_EQ(p.data.m_ptSelEnd.y, c.wantEnd.y);
        EXPECT_EQ(p.data.m_ptLogicalCaret.y, c.wantCaretLine.y);
    }
}

}  // namespace
