// Column widths from the view: hiding, unhiding, resetting, the separator under the pointer
// and separator drags as one table of edge cases; a seeded model check of hide, unhide,
// reset, drag and column insert, delete and move steps against a vector of widths and one
// of saved widths; layouts whose sum passes 2^31; drags with indexes that no longer name
// separators.

#include "core/document/csv/column_entries.h"
#include "tests/support/document/edit_driver.h"
#include "tests/view/column_pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds rows identical lines of cells va, vb, vc and so on, with the letter starting again after
// z. No cell is empty or holds a comma, so a line has exactly columns - 1 separators.
Table RowsOf(int32_t columns, int rows = 2)
{
    Table t;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::u16string> row;
        for (int32_t c = 0; c < columns; ++c)
            row.push_back(u"v" + std::u16string(1, char16_t(u'a' + c % 26)));
        t.push_back(row);
    }
    return t;
}

// Pairs each width with its saved width, taking 0 where saved is shorter. The pane turns the
// widths into running sums: {4, 0, 6, 0} is laid out at positions 4, 4, 10, 10, so a hidden column
// shares its position with the one before it.
Layout WidthsOf(const std::vector<int32_t>& widths, const std::vector<int32_t>& saved = {})
{
    Layout l;
    for (size_t i = 0; i < widths.size(); ++i)
        l.push_back({widths[i], i < saved.size() ? saved[i] : 0});
    return l;
}

// One case: run acts on a new pane laid out with widths, then the right edges of the columns are
// compared with wantPositions. These are running sums, not widths.
struct CWidthCase {
    const char* name;
    std::vector<int32_t> widths;
    std::function<void(CColumnPane&)> run;
    std::vector<int32_t> wantPositions;
    std::vector<int32_t> wantSaved;  // empty: not checked
};

TEST(ColumnWidth, EdgeCases)
{
    // Clears m_bAdjustColumnAuto for the whole test and puts the host settings back when the scope
    // ends, also when an ASSERT returns early.
    CHostOptionsGuard options;
    const CWidthCase cases[] = {
        {"hiding_2_3_of_five_saves_their_widths", {5, 5, 5, 5, 5},
         [](CColumnPane& p) {
             p.WholeColumns(2, 3);
             // The argument picks the question: false asks whether the selected columns can be
             // hidden, true whether they can be unhidden. Both columns are visible here, so only
             // hiding is offered.
             EXPECT_TRUE(p.core.QueryHideColumnCore(false));
             EXPECT_FALSE(p.core.QueryHideColumnCore(true));
             p.core.ResetColumnWidthCore(0, false, 0);
         },
         {5, 10, 10, 10, 15}, {0, 0, 5, 5, 0}},
        {"unhiding_them_with_default_8_gives_5_and_5_back", {5, 5, 5, 5, 5},
         [](CColumnPane& p) {
             // The selection made here serves both the hiding and the unhiding. The saved widths
             // of 5 win over the default of 8, so the layout returns to 5, 10, 15, 20, 25.
             p.WholeColumns(2, 3);
             p.core.ResetColumnWidthCore(0, false, 0);
             EXPECT_FALSE(p.core.QueryHideColumnCore(false)) << "hidden columns only";
             EXPECT_TRUE(p.core.QueryHideColumnCore(true));
             p.core.ResetColumnWidthCore(-1, true, 8);
         },
         {5, 10, 15, 20, 25}, {}},
        {"unhiding_a_never_saved_column_takes_the_default", {5, 0, 5},
         [](CColumnPane& p) {
             // An empty array, not one of zeros: column 1 has no saved entry at all and must still
             // get the default, 5 + 8 = 13.
             p.doc.m_anSavedSepWidth.clear();
             p.WholeColumns(1, 1);
             p.core.ResetColumnWidthCore(-1, true, 8);
         },
         {5, 13, 18}, {}},
        {"unhiding_keeps_visible_columns_and_moves_them", {4, 0, 6, 0},
         [](CColumnPane& p) {
             // Column 1 takes its saved 3. Column 3 has -2, which is no usable width, and takes
             // the default 7. The visible 4 and 6 stay, giving 4, 7, 13, 20.
             p.doc.m_anSavedSepWidth = {0, 3, 0, -2};
             p.core.ResetColumnWidthSubCore(0, 3, -1, true, 7);
         },
         {4, 7, 13, 20}, {}},
        {"a_reset_spreads_over_hidden_edge_columns", {5, 5, 0, 0, 0},
         [](CColumnPane& p) {
             // Only columns 0 and 1 are selected, yet the hidden columns 2 to 4 up to the right
             // edge get width 8 as well.
             p.WholeColumns(0, 1);
             p.core.ResetColumnWidthCore(-1, false, 8);
         },
         {8, 16, 24, 32, 40}, {}},
        {"a_reset_spreads_over_hidden_columns_on_the_left", {0, 0, 5, 5},
         [](CColumnPane& p) {
             // The same towards the left: the hidden columns 0 and 1 take width 3 with the
             // selected column 2, while column 3 keeps its 5 and ends at 14.
             p.WholeColumns(2, 2);
             p.core.ResetColumnWidthCore(-1, false, 3);
         },
         {3, 6, 9, 14}, {}},
        {"a_drag_stops_at_its_neighbour", {5, 5, 5, 5},
         [](CColumnPane& p) {
             int32_t last = 0;
             EXPECT_EQ(p.core.SepIndexAtCore(15, &last), 2);
             EXPECT_EQ(last, 2);
             // Column 2 starts at 10, so a drag to 3 leaves it width 0 rather than a negative one.
             // Column 3 keeps its width of 5 and ends at 15.
             EXPECT_TRUE(p.core.MoveSepCore(2, 2, 3));
         },
         {5, 10, 10, 15}, {}},
        {"three_hidden_columns_dragged_9_columns_get_width_3", {5, 0, 0, 0, 5},
         [](CColumnPane& p) {
             int32_t last = 0;
             // Separators 0 to 3 all stand at 5. The call returns the first of them and puts the
             // last in its out parameter, and the drag needs both: the span 14 - 5 = 9 is shared
             // by columns 1 to 3.
             EXPECT_EQ(p.core.SepIndexAtCore(5, &last), 0);
             EXPECT_EQ(last, 3);
             EXPECT_TRUE(p.core.MoveSepCore(0, 3, 14));
         },
         {5, 8, 11, 14, 19}, {}},
        {"the_left_edge_is_a_separator_only_before_hidden_columns", {0, 0, 5},
         [](CColumnPane& p) {
             int32_t last = 0;
             // Here -1 names the left edge of the layout, a valid first index for MoveSepCore. The
             // drag to 4 gives columns 0 and 1 width 2 each.
             EXPECT_EQ(p.core.SepIndexAtCore(0, &last), -1);
             EXPECT_EQ(last, 1);
             EXPECT_TRUE(p.core.MoveSepCore(-1, 1, 4));
         },
         {2, 4, 9}, {}},
        {"sep_index_at_0_with_a_visible_column_0_finds_nothing", {5, 5},
         [](CColumnPane& p) {
             // Starts at a value no separator here has, so the check proves that the call writes
             // it. A result of -1 alone is ambiguous; last tells the left edge (0 or more) from
             // nothing found (-1).
             int32_t last = 7;
             EXPECT_EQ(p.core.SepIndexAtCore(0, &last), -1);
             EXPECT_EQ(last, -1);
             EXPECT_EQ(p.core.SepIndexAtCore(7, &last), -1) << "no separator there";
             EXPECT_EQ(last, -1);
             // Scrolling hides the separator at 5 but not the one at 10. The position passed in
             // counts from the start of the layout, not from the scrolled edge.
             p.data.m_ptScroll.x = 6;
             EXPECT_EQ(p.core.SepIndexAtCore(5, &last), -1) << "left of the first visible column";
             EXPECT_EQ(p.core.SepIndexAtCore(10, &last), 1);
         },
         {5, 10}, {}},
        {"a_drag_with_indexes_past_the_array_changes_nothing", {5, 5, 5},
         [](CColumnPane& p) {
             // Valid indexes are -1 to 2 for first and up to 2 for last. The calls try a last
             // index past the end, both past it, a first below -1, last before first, and a
             // negative target.
             EXPECT_FALSE(p.core.MoveSepCore(1, 3, 40));
             EXPECT_FALSE(p.core.MoveSepCore(5, 9, 40));
             EXPECT_FALSE(p.core.MoveSepCore(-2, 1, 40));
             EXPECT_FALSE(p.core.MoveSepCore(2, 1, 40));
             EXPECT_FALSE(p.core.MoveSepCore(0, 1, -1));
         },
         {5, 10, 15}, {}},
        {"nothing_outside_separated_values", {5, 5, 5},
         [](CColumnPane& p) {
             p.doc.m_nCsvMode = 0;
             // The selected columns are set directly, so that the refusal comes from the mode and
             // not from a lack of selected columns.
             p.data.m_nSelColFirst = p.data.m_nSelColLast = 1;
             EXPECT_FALSE(p.core.QueryHideColumnCore(false));
             p.core.ResetColumnWidthCore(0, false, 0);
         },
         {5, 10, 15}, {}},
    };
    for (const CWidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColumnPane p(RowsOf(int32_t(c.widths.size())), EMode::Comma, EDocStorage::Memory, WidthsOf(c.widths));
        ASSERT_TRUE(p.ok);
        c.run(p);
        EXPECT_EQ(p.doc.m_anSepPos, c.wantPositions);
        // Since an empty list skips the check, a case cannot use it to demand that no widths are
        // saved.
        if (!c.wantSaved.empty()) {
            std::vector<int32_t> saved = p.doc.m_anSavedSepWidth;
            EXPECT_EQ(saved, c.wantSaved);
        }
    }
}

// ---- the model check ------------------------------------------------------------------------

/// The reference: widths (64-bit) and saved widths, one per column.
struct CWidthModel {
    // A width of 0 means the column is hidden.
    std::vector<int64_t> widths;
    // A value of 0 or less means there is no width to give back.
    std::vector<int64_t> saved;

    // The sum itself stays in 64 bits and only the stored position is held at INT32_MAX, so widths
    // {2147483640, 10} give 2147483640 and 2147483647.
    std::vector<int32_t> Positions() const
    {
        std::vector<int32_t> pos;
        int64_t sum = 0;
        for (const int64_t w : widths)
            pos.push_back(int32_t(std::min<int64_t>(sum += w, INT32_MAX)));
        return pos;
    }
    int64_t LeftEdge(int32_t i) const
    {
        int64_t sum = 0;
        for (int32_t k = 0; k < i; ++k)
            sum += widths[size_t(k)];
        return sum;
    }
    void Hide(int32_t a, int32_t b)
    {
        for (int32_t i = a; i <= b; ++i) {
            // Saved before the width is cleared, and also for a column already hidden: hiding a
            // column of width 5 twice leaves 0 saved, and unhiding it then gives the default.
            saved[size_t(i)] = widths[size_t(i)];
            widths[size_t(i)] = 0;
        }
    }
    void Unhide(int32_t a, int32_t b, int64_t def)
    {
        // Visible columns in the range are left alone, and the saved width stays after use, as the
        // comparison of saved widths expects.
        for (int32_t i = a; i <= b; ++i)
            if (widths[size_t(i)] == 0)
                widths[size_t(i)] = saved[size_t(i)] > 0 ? saved[size_t(i)] : def;
    }
    // Hidden columns in the range become visible too; the saved widths are not touched.
    void Reset(int32_t a, int32_t b, int64_t w)
    {
        for (int32_t i = a; i <= b; ++i)
            widths[size_t(i)] = w;
    }
    /// The separators first..last (at one place) dragged to x, in widths: the columns
    /// after first share the new span, the last one taking the rest.
    void Drag(int32_t first, int32_t last, int64_t x)
    {
        // The number of hidden columns between the separators, first + 1 to last. With none, this
        // is a plain drag that changes one column's width.
        const int32_t e = last - first;
        if (e == 0) {
            widths[size_t(last)] = std::max<int64_t>(x - LeftEdge(last), 0);
            return;
        }
        // With first at -1 this measures from the left edge, 0.
        const int64_t span = std::max<int64_t>(x - LeftEdge(first + 1), 0);
        const int64_t step = span / e;
        for (int32_t k = 1; k < e; ++k)
            widths[size_t(first + k)] = step;
        // The remainder goes to the last column: a span of 10 over three columns gives 3, 3 and 4.
        widths[size_t(last)] = span - (e - 1) * step;
    }
};

TEST(ColumnWidth, SeededStepsMatchAModelOfWidthsAndSavedWidths)
{
    CHostOptionsGuard options;
    // The fixed seed repeats the same steps from run to run with one standard library; the
    // distribution's results may differ between libraries.
    std::mt19937 rng(20261229);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    constexpr int32_t Columns = 10;
    CWidthModel model;
    std::vector<int32_t> widths;
    for (int32_t i = 0; i < Columns; ++i)
        widths.push_back(pick(0, 9));
    for (const int32_t w : widths)
        model.widths.push_back(w);
    model.saved.assign(Columns, 0);
    CColumnPane p(RowsOf(Columns), EMode::Comma, EDocStorage::Memory, WidthsOf(widths));
    ASSERT_TRUE(p.ok);
    // The pane starts without saved widths while the model holds zeros; the comparison below
    // treats the two as equal.
    p.doc.m_anSavedSepWidth.clear();
    constexpr int64_t Default = 8;
    for (int step = 0; step < 5000; ++step) {
        const int32_t n = int32_t(model.widths.size());
        ASSERT_GT(n, 0);
        int32_t a = pick(0, n - 1), b = pick(0, n - 1);
        if (a > b)
            std::swap(a, b);
        const int kind = pick(0, 8);
        std::string what;
        switch (kind) {
        case 0:
        case 1:
            what = "hide";
            p.core.ResetColumnWidthSubCore(a, b, 0, false, 0);
            model.Hide(a, b);
            break;
        case 2:
            what = "unhide";
            p.core.ResetColumnWidthSubCore(a, b, -1, true, int32_t(Default));
            model.Unhide(a, b, Default);
            break;
        case 3:
            what = "reset";
            p.core.ResetColumnWidthSubCore(a, b, -1, false, int32_t(Default + b % 3));
            model.Reset(a, b, Default + b % 3);
            break;
        case 4:
        case 5: {
            what = "drag";
            // Taking the position of an existing separator means the lookup must find one. Several
            // may share it, so first can be lower than a and last higher.
            const int32_t x = p.doc.m_anSepPos[size_t(a)];
            int32_t last = -2;
            const int32_t first = p.core.SepIndexAtCore(x, &last);
            // Checks last and not first, because first is rightly -1 when hidden columns stand at
            // the left edge.
            ASSERT_NE(last, -1) << "a separator stands at every position";
            // Held at 0 because MoveSepCore refuses a negative target.
            const int32_t to = std::max(0, x + pick(-12, 12));
            ASSERT_TRUE(p.core.MoveSepCore(first, last, to));
            model.Drag(first, last, to);
            break;
        }
        case 6:
            if (n >= 14)
                continue;
            what = "insert";
            p.CaretInCell(a, 0);
            ASSERT_EQ(p.core.InsertColumnCore(p.hooks, false, nullptr), 0);
            // Inserts one element of value 11, not eleven elements: the new column stands before
            // the caret's column, with nothing saved.
            model.widths.insert(model.widths.begin() + a, 1 + 10);
            model.saved.insert(model.saved.begin() + a, 0);
            break;
        case 7:
            // Never deletes every column, so at least one is left for the next step's picks.
            if (n <= 3 || (b == n - 1 && a == 0))
                continue;
            what = "delete";
            p.Caret({0, 0});
            ASSERT_EQ(p.core.MoveColumnCore(p.hooks, a, b, 0, ovColumnDelete), 0);
            model.widths.erase(model.widths.begin() + a, model.widths.begin() + b + 1);
            model.saved.erase(model.saved.begin() + a, model.saved.begin() + b + 1);
            break;
        default: {
            int32_t to = pick(0, n);
            // Targets from a to b + 1 would put the run back where it is. The target is an
            // insertion index, so n means after the last column.
            if (to >= a && to <= b + 1)
                continue;
            const bool copy = pick(0, 3) == 0 && n < 14;
            what = copy ? "copy" : "move";
            p.Caret({0, 0});
            const std::vector<std::u16string> before = TextLines(p.doc);
            const int moved = p.core.MoveColumnCore(p.hooks, a, b, to, copy ? ovColumnCopy : ovColumnMove);
            // A move that changes no text (empty columns among empty ones) is no step: nothing
            // done (1), the layout as it was.
            if (TextLines(p.doc) == before) {
                ASSERT_EQ(moved, 1);
                break;
            }
            ASSERT_EQ(moved, 0);
            // Both vectors move alike, so a saved width stays with its column. Moving 1..2 before
            // 4 in {a, b, c, d} gives {a, d, b, c}.
            ModelMove(model.widths, a, b, to, copy);
            ModelMove(model.saved, a, b, to, copy);
            break;
        }
        }
        SCOPED_TRACE("step " + std::to_string(step) + " " + what + " " + std::to_string(a) + ".." +
                     std::to_string(b));
        ASSERT_EQ(p.doc.m_anSepPos, model.Positions());
        std::vector<int32_t> saved = p.doc.m_anSavedSepWidth;
        // The pane's array may be shorter than the number of columns; a missing entry counts as 0.
        saved.resize(model.saved.size(), 0);
        ASSERT_TRUE(std::equal(saved.begin(), saved.end(), model.saved.begin())) << what;
        std::u16string line = TextLines(p.doc)[0];
        line.pop_back();  // its line end
        ASSERT_EQ(int64_t(std::count(line.begin(), line.end(), u',')) + 1, int64_t(model.widths.size()))
            << "the text has the columns of the layout";
    }
}

/// Positions never decrease, never pass 2^31 - 1 and never go negative.
void ExpectSoundPositions(const std::vector<int32_t>& pos)
{
    // Starting at 0 makes a negative first position fail, and a sum that wrapped would show as a
    // decrease. A failing ASSERT leaves only this helper, and the calling test goes on.
    int32_t before = 0;
    for (size_t i = 0; i < pos.size(); ++i) {
        ASSERT_GE(pos[i], before) << "at " << i;
        before = pos[i];
    }
}

TEST(ColumnWidth, LayoutsPastTwoToThe31NeverWrap)
{
    CHostOptionsGuard options;
    // 200,000 columns of width 10,000 end just below 2^31; 220,000 pass it.
    constexpr int32_t Columns = 220000;
    CColumnPane p(RowsOf(3, 1), EMode::Comma, EDocStorage::Memory, WidthsOf({1, 1, 1}));
    ASSERT_TRUE(p.ok);
    // Replaces the three positions with 220,000 zeros, all hidden, so the layout is far wider than
    // the text and no huge table has to be built.
    p.doc.m_anSepPos.assign(Columns, 0);
    p.core.ResetColumnWidthSubCore(0, Columns - 1, -1, false, 10000);
    ExpectSoundPositions(p.doc.m_anSepPos);
    EXPECT_EQ(p.doc.m_anSepPos[0], 10000);
    EXPECT_EQ(p.doc.m_anSepPos[199999], 2000000000);
    // 214,748 columns of 10,000 end at 2,147,480,000; one more would reach 2,147,490,000, past the
    // limit of 2,147,483,647.
    EXPECT_EQ(p.doc.m_anSepPos[214747], 2147480000);
    EXPECT_EQ(p.doc.m_anSepPos[214748], INT32_MAX) << "past 2^31 - 1 they are held there";
    EXPECT_EQ(p.doc.m_anSepPos.back(), INT32_MAX);
    // Hide a run in the middle and unhide it; drag a separator far right.
    p.core.ResetColumnWidthSubCore(1000, 1999, 0, false, 0);
    ExpectSoundPositions(p.doc.m_anSepPos);
    // Columns 0 to 999 keep 1000 * 10,000, and the hidden run adds nothing.
    EXPECT_EQ(p.doc.m_anSepPos[1999], 10000000);
    p.core.ResetColumnWidthSubCore(1000, 1999, -1, true, 8);
    ExpectSoundPositions(p.doc.m_anSepPos);
    EXPECT_EQ(p.doc.m_anSepPos[1999], 20000000) << "the saved widths came back";
    ASSERT_TRUE(p.core.MoveSepCore(5, 5, INT32_MAX - 5));
    ExpectSoundPositions(p.doc.m_anSepPos);
    EXPECT_EQ(p.doc.m_anSepPos[5], INT32_MAX - 5);
    // Column 6 would end 10,000 further on, but only 5 are left before the limit.
    EXPECT_EQ(p.doc.m_anSepPos[6], INT32_MAX);
    // Moving and copying columns of such a layout keeps it sound.
    p.doc.ReorderSepPos(0, 9, 199000, true);
    ExpectSoundPositions(p.doc.m_anSepPos);
    // The run 0..9 includes both ends, so the copy adds ten positions.
    EXPECT_EQ(p.doc.m_anSepPos.size(), size_t(Columns + 10));
}

}  // namespace
