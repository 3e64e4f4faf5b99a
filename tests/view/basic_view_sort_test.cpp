// The pane object's sort and duplicate commands over a real document object: a sort of the
// lines, duplicate removal with its count, the refusals as one table (a read-only document
// reaches no engine and records nothing; column sorts where they cannot run; several
// column-sort criteria), the key line a column sort proposes, and the caret after a filter
// changed what shows, which never stays on a hidden line.

#include "core/document/sort/sort_doc.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/test_filter.h"
#include "tests/view/pane_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int32_t Refused = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr uint32_t AToZ = 0x80000000;
constexpr uint32_t SortColumnsFlag = 0x80;

std::vector<std::u16string> Lines(CPaneDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        lines.push_back(doc.Line(y));
    return lines;
}

TEST(BasicViewSort, SortsTheLinesAndDeletesDuplicatesWithTheirCount)
{
    CPaneDoc doc;
    doc.Load({u"pear", u"apple", u"fig", u"apple", u""});
    CTestPaneView pane(doc);
    EXPECT_EQ(pane.view.Sort(AToZ, u"", 0), 0);
    // The empty line after the last line end is not a line of the sort.
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"apple", u"apple", u"fig", u"pear", u""}));
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
    int64_t removed = -1;
    EXPECT_EQ(pane.view.DeleteDuplicates(0, &removed), 0);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"apple", u"fig", u"pear", u""}));
}

// Each command on a document it cannot work on: the status, the text unchanged and no
// window call (nothing was recorded or redrawn).
TEST(BasicViewSort, RefusalsChangeNothing)
{
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc&)> setUp;
        std::function<int32_t(ov::CBasicView&)> run;
        int32_t status;
    };
    const auto readOnly = [](CPaneDoc& doc) { doc.m_bReadOnly = 1; };
    const auto filtered = [](CPaneDoc& doc) {
        SetFilterInForce(doc, true);
        doc.RecordAt(2)->m_byFlags |= LINE_HIDDEN;
    };
    const auto none = [](CPaneDoc&) {};
    const CCase cases[] = {
        {"sort_read_only", readOnly, [](ov::CBasicView& v) { return v.Sort(AToZ, u"", 0); }, Refused},
        {"sort_keys_read_only", readOnly,
         [](ov::CBasicView& v) { return v.Sort(std::vector<CSortInfo>{{-1, AToZ}}, u""); }, Refused},
        {"duplicates_read_only", readOnly,
         [](ov::CBasicView& v) {
             int64_t count = -1;
             const int32_t status = v.DeleteDuplicates(0, &count);
             return count == 0 ? status : 0;
         },
         Refused},
        {"columns_read_only", readOnly, [](ov::CBasicView& v) { return v.SortColumns(0, 0, u""); }, Refused},
        {"sort_filtered", filtered, [](ov::CBasicView& v) { return v.Sort(AToZ, u"", 0); }, Refused},
        {"columns_not_separated_values", none, [](ov::CBasicView& v) { return v.SortColumns(0, 0, u""); }, Refused},
        {"columns_filtered", filtered, [](ov::CBasicView& v) { return v.SortColumns(0, 0, u""); }, Refused},
        {"empty_criteria", none, [](ov::CBasicView& v) { return v.Sort(std::vector<CSortInfo>{}, u""); },
         BadArgument},
        {"two_column_criteria", none,
         [](ov::CBasicView& v) {
             return v.Sort(std::vector<CSortInfo>{{0, SortColumnsFlag}, {1, SortColumnsFlag}}, u"");
         },
         BadArgument},
        {"one_column_criterion_not_separated_values", none,
         [](ov::CBasicView& v) { return v.Sort(std::vector<CSortInfo>{{0, SortColumnsFlag}}, u""); }, Refused},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"b", u"c", u"a", u"b"});
        c.setUp(doc);
        CTestPaneView pane(doc);
        pane.window.Clear();
        EXPECT_EQ(c.run(pane.view), c.status);
        EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"b", u"c", u"a", u"b"}));
        EXPECT_FALSE(pane.window.Called("OnTextEdited"));
        EXPECT_TRUE(doc.IsUndoEmpty()) << "nothing recorded";
        SetFilterInForce(doc, false);
    }
}

// The column sort of a separated-values document: a single column-sort criterion sorts the
// columns by the line in its column field (one undo step); every document it cannot work
// on, and every key line outside the document, is refused with nothing changed.
TEST(BasicViewSort, ColumnsSortByTheKeyLineOrAreRefused)
{
    struct CCase {
        const char* name;
        std::function<void(CPaneDoc&)> setUp;
        std::function<int32_t(ov::CBasicView&)> run;
        int32_t status;
        std::vector<std::u16string> want;
    };
    const std::vector<std::u16string> original = {u"c,a,b", u"3,1,2", u"z,x,y"};
    const auto none = [](CPaneDoc&) {};
    const auto byLine = [](int64_t line) {
        return [line](ov::CBasicView& v) { return v.SortColumns(line, AToZ, u"en-US"); };
    };
    const CCase cases[] = {
        {"one_criterion_sorts_by_its_line", none,
         [](ov::CBasicView& v) { return v.Sort(std::vector<CSortInfo>{{0, AToZ | SortColumnsFlag}}, u"en-US"); }, 0,
         {u"a,b,c", u"1,2,3", u"x,y,z"}},
        {"key_line_two", none, byLine(2), 0, {u"a,b,c", u"1,2,3", u"x,y,z"}},
        {"two_criteria", none,
         [](ov::CBasicView& v) {
             return v.Sort(std::vector<CSortInfo>{{0, AToZ | SortColumnsFlag}, {1, AToZ | SortColumnsFlag}}, u"");
         },
         BadArgument, original},
        {"narrowed",
         [](CPaneDoc& doc) {
             doc.m_nRestrictTop = 1;
             doc.m_nRestrictBottom = 2;
         },
         byLine(1), Refused, original},
        {"filtered", [](CPaneDoc& doc) { SetFilterInForce(doc, true); }, byLine(0), Refused, original},
        {"read_only", [](CPaneDoc& doc) { doc.m_bReadOnly = 1; }, byLine(0), Refused, original},
        {"not_separated_values", [](CPaneDoc& doc) { doc.m_nCsvMode = 0; }, byLine(0), Refused, original},
        {"key_line_negative", none, byLine(-1), Refused, original},
        {"key_line_past_the_end", none, byLine(3), Refused, original},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(original);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.m_anSepPos = {10, 20, 30};  // three columns laid out
        c.setUp(doc);
        CTestPaneView pane(doc);
        pane.window.Clear();
        EXPECT_EQ(c.run(pane.view), c.status);
        EXPECT_EQ(Lines(doc), c.want);
        EXPECT_EQ(doc.IsUndoEmpty(), c.status != 0);
        EXPECT_EQ(pane.window.Called("OnTextEdited"), c.status == 0);
        SetFilterInForce(doc, false);
    }
}

// What the column sort is handed: the column-sort bit taken away, the by-key-line bit added
// unless it or duplicate removal is asked already.
TEST(BasicViewSort, ColumnSortFlagsAddTheKeyLineBitOnlyWhenNeitherIsSet)
{
    constexpr uint32_t ByLine = 0x4000000;
    const struct {
        uint32_t in, out;
    } rows[] = {
        {0, ByLine},
        {AToZ, AToZ | ByLine},
        {AToZ | SortColumnsFlag, AToZ | ByLine},
        {AToZ | ByLine, AToZ | ByLine},
        {AToZ | ov::sortdoc::ovRemoveDuplicates, AToZ | ov::sortdoc::ovRemoveDuplicates},
        {SortColumnsFlag | ov::sortdoc::ovRemoveDuplicates | ByLine, ov::sortdoc::ovRemoveDuplicates | ByLine},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ov::CBasicView::ColumnSortFlags(r.in), r.out) << std::hex << r.in;
}

TEST(BasicViewSort, TheKeyLineIsTheCaretsLineWhenItHoldsText)
{
    CPaneDoc doc;
    doc.Load({u"a,b", u"", u"c,d"});
    CTestPaneView pane(doc);
    pane.view.SetLogicalCaretData({1, 2}, false);
    EXPECT_EQ(pane.view.SortColumnsLine(), 2);
    pane.view.SetLogicalCaretData({0, 1}, false);
    EXPECT_EQ(pane.view.SortColumnsLine(), -1) << "an empty line";
}

// After a filter: the caret's hidden line gives way to the next visible line below, else
// the nearest above, else the top; a visible line keeps it; without a filter nothing moves.
TEST(BasicViewSort, AfterAFilterTheCaretIsNeverOnAHiddenLine)
{
    struct CCase {
        const char* name;
        std::vector<int> hidden;
        CPointU caret;
        CPointU expected;
    };
    const CCase cases[] = {
        {"below", {1, 2}, {2, 1}, {0, 3}},
        {"above", {2, 3, 4}, {1, 3}, {0, 1}},
        {"visible_keeps_column", {1}, {2, 3}, {2, 3}},
        {"every_line_hidden", {0, 1, 2, 3, 4}, {1, 2}, {0, 0}},
        {"limited_to_the_document", {}, {9, 9}, {4, 4}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc doc;
        doc.Load({u"zero", u"one", u"two", u"three", u"four"});
        SetFilterInForce(doc, true);
        CTestPaneView pane(doc);
        pane.view.SetLogicalCaretData(c.caret, false);
        for (int line : c.hidden)
            doc.RecordAt(line)->m_byFlags |= LINE_HIDDEN;
        pane.window.Clear();
        pane.view.AfterFilter();
        EXPECT_EQ(pane.Caret().x, c.expected.x);
        EXPECT_EQ(pane.Caret().y, c.expected.y);
        EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));
        if (!c.hidden.empty() && c.hidden.size() < 5) {
            EXPECT_FALSE(doc.IsHiddenLine(pane.Caret().y));
        }
        for (int line : c.hidden)
            doc.RecordAt(line)->m_byFlags &= ~LINE_HIDDEN;
        SetFilterInForce(doc, false);
    }
}

// A filter shows a line that a collapsed fold hides; the caret goes there. Taking the
// filter off (an empty filter) lets the fold hide the line again: the caret goes to the end
// of the shown line above, the fold's own line, and the fold stays collapsed.
TEST(BasicViewSort, TakingAFilterOffMovesTheCaretOffALineACollapsedFoldHides)
{
    CPaneSettingsGuard settings;
    g_HostSettings.m_bShowOutline = true;
    CPaneDoc doc;
    doc.Load({u"top", u"  hidden one", u"  hidden two", u"end"});
    ASSERT_FALSE(doc.IsSmall());
    CTestPaneView pane(doc);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.SetOutlineLevel(y, y == 1 || y == 2 ? 2 : 1);
    doc.ReCalcOutline();
    pane.view.SetLogicalCaretData({0, 0}, false);
    pane.view.OutlineLine(-1);
    ASSERT_TRUE(doc.IsHiddenLine(1));
    ASSERT_TRUE(doc.IsHiddenLine(2));
    ASSERT_EQ(pane.view.Filter(u"two", 0, 0, 0, nullptr), 0);
    ASSERT_TRUE(doc.MayHideLines());
    ASSERT_FALSE(doc.IsHiddenLine(2));
    pane.view.SetLogicalCaretData({4, 2}, false);
    ASSERT_EQ(pane.view.Filter(u"", 0, 0, 0, nullptr), 0);
    ASSERT_FALSE(doc.MayHideLines());
    EXPECT_TRUE(doc.IsHiddenLine(2)) << "the fold hides the line again";
    EXPECT_EQ(pane.Caret().y, 0);
    EXPECT_EQ(pane.Caret().x, 3);
}

}  // namespace

namespace {

// In cell mode the caret stands in the current cell after a sort (the sorted line under it
// holds other text, so its old character index would lie in another cell or past the line),
// with one cell or a range of cells selected, on a line that grows or shrinks; Undo gives back the caret
// and cells of before, Redo those the sort left.
TEST(BasicViewSort, InCellModeTheCaretStaysInTheCurrentCellThroughUndoAndRedo)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        CPointU anchor, cell;
        std::vector<std::u16string> sorted;
    };
    const CCase cases[] = {
        {"one_cell_line_grows", {u"a,1,x", u"bb,2,y", u"aaaaaaaa,0,w", u""}, {1, 1}, {1, 1},
         {u"a,1,x", u"aaaaaaaa,0,w", u"bb,2,y", u""}},
        {"one_cell_line_shrinks", {u"bb,2,y", u"a,1,x", u"cccccccc,3,z", u""}, {2, 0}, {2, 0},
         {u"a,1,x", u"bb,2,y", u"cccccccc,3,z", u""}},
        {"cell_range", {u"a,1,x", u"bb,2,y", u"aaaaaaaa,0,w", u""}, {2, 2}, {1, 1},
         {u"a,1,x", u"aaaaaaaa,0,w", u"bb,2,y", u""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_bUntitled = 0;
        doc.m_nCsvMode = modes.Add(u",", true, false);
        doc.m_anSepPos = {10, 20, 30};
        doc.m_bCsvCellMode = 1;
        doc.m_bModified = 0;
        CTestPaneView pane(doc);
        CViewData& d = pane.data();
        d.m_ptCellAnchor = c.anchor;
        d.m_ptCell = c.cell;
        d.m_ptLogicalCaret = doc.CellToLogical(c.cell, nullptr);
        const CPointU caretBefore = d.m_ptLogicalCaret;
        ASSERT_EQ(pane.view.Sort(std::vector<CSortInfo>{{0, AToZ}}, u""), 0);
        ASSERT_EQ(Lines(doc), c.sorted);
        const auto inCell = [&] {
            const CPointU at = doc.CellToLogical(d.m_ptCell, nullptr);
            return at.x == d.m_ptLogicalCaret.x && at.y == d.m_ptLogicalCaret.y;
        };
        EXPECT_TRUE(inCell()) << "caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
        EXPECT_TRUE(PosEqual(d.m_ptCell, c.cell));
        EXPECT_TRUE(PosEqual(d.m_ptCellAnchor, c.anchor));
        const CPointU caretAfter = d.m_ptLogicalCaret;
        ASSERT_EQ(pane.view.UndoRedo(false), 1);
        EXPECT_TRUE(PosEqual(d.m_ptLogicalCaret, caretBefore))
            << "undo caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
        EXPECT_TRUE(PosEqual(d.m_ptCell, c.cell));
        EXPECT_TRUE(PosEqual(d.m_ptCellAnchor, c.anchor));
        EXPECT_FALSE(doc.m_bModified);
        ASSERT_EQ(pane.view.UndoRedo(true), 1);
        EXPECT_EQ(Lines(doc), c.sorted);
        EXPECT_TRUE(PosEqual(d.m_ptLogicalCaret, caretAfter))
            << "redo caret " << d.m_ptLogicalCaret.x << "," << d.m_ptLogicalCaret.y;
        EXPECT_TRUE(inCell());
        EXPECT_TRUE(PosEqual(d.m_ptCell, c.cell));
    }
}

}  // namespace

/// What a line shows: its text, line end, bookmark and change marks.
struct CShownLine {
    std::u16string text;
    uint8_t end = 0;
    bool bookmark = false, changedBefore = false, changed = false;
    bool operator==(const CShownLine&) const = default;
};

std::vector<CShownLine> Shown(CPaneDoc& doc)
{
    std::vector<CShownLine> lines;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y) {
        const CStrLine* r = doc.RecordAt(y);
        lines.push_back({doc.Line(y), r->GetLineEnd(), (r->m_byFlags & LINE_BOOKMARK) != 0,
                         (r->m_byFlags & LINE_CHANGED_BEFORE) != 0, (r->m_wFlags & LineFlag::Changed) != 0});
    }
    return lines;
}

// A sort whose lines differ in anything a line shows besides its text (a change mark, the
// line end, a bookmark), or whose equal keys hold different text, moves them: one undo step,
// the document modified, each line of the range showing its mirror's text and marks, and the
// Undo giving back every line's text, line end and bookmark.
TEST(BasicViewSort, LinesReadingTheSameTextButShowingOtherMarksStillMove)
{
    constexpr uint32_t Reverse = 0x6000;
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;  // the empty line after the last end included
        std::function<void(CPaneDoc&, ov::CBasicView&)> setUp;
        std::function<int32_t(ov::CBasicView&)> run;
        std::vector<std::u16string> want;
    };
    const auto reverse = [](ov::CBasicView& v) {
        v.SelectAll();
        return v.Sort(Reverse, u"en-US", 0);
    };
    const CCase cases[] = {
        {"an edited line against an unedited one", {u"a", u"a", u""},
         [](CPaneDoc&, ov::CBasicView& v) {
             v.ClickAt({1, 0}, false, false);
             v.TypeString(u"b", false);
             v.ClickAt({1, 0}, false, false);
             v.DeleteSideOfLine(true);
         },
         reverse, {u"a", u"a", u""}},
        {"a line changed before the save against one never changed", {u"a", u"a", u""},
         [](CPaneDoc& doc, ov::CBasicView&) { doc.RecordAt(1)->m_byFlags &= uint8_t(~LINE_CHANGED_BEFORE); }, reverse,
         {u"a", u"a", u""}},
        {"a line ending in CR LF against one ending in LF", {u"a", u"a", u""},
         [](CPaneDoc& doc, ov::CBasicView&) { doc.RecordAt(0)->SetLineEnd(LineEndCrLf); }, reverse,
         {u"a", u"a", u""}},
        {"a bookmarked line against a plain one", {u"a", u"a", u""},
         [](CPaneDoc&, ov::CBasicView& v) {
             v.SetLogicalCaretData({0, 0}, false);
             v.ToggleBookmark(2);
         },
         reverse, {u"a", u"a", u""}},
        {"equal keys that differ elsewhere sorted with a reverse", {u"x,1", u"y,1", u""},
         [](CPaneDoc&, ov::CBasicView&) {},
         [](ov::CBasicView& v) {
             v.SelectAll();
             return v.Sort(std::vector<CSortInfo>{{1, AToZ}, {-1, Reverse}}, u"en-US");
         },
         {u"y,1", u"x,1", u""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestModes modes;
        CPaneDoc doc;
        doc.Load(c.lines);
        doc.m_nCsvMode = modes.Add(u",", false, false);
        doc.SetModifiedFlag(false);  // the loaded lines' marks become marks of lines changed before
        CTestPaneView pane(doc);
        c.setUp(doc, pane.view);
        ASSERT_EQ(Lines(doc), c.lines);
        const std::vector<CShownLine> before = Shown(doc);
        const int64_t undo = doc.GetUndoGroupCount(false, 100);
        EXPECT_EQ(c.run(pane.view), 0);
        EXPECT_EQ(Lines(doc), c.want);
        EXPECT_EQ(doc.GetUndoGroupCount(false, 100), undo + 1) << "one undo step";
        EXPECT_TRUE(doc.m_bModified);
        const std::vector<CShownLine> after = Shown(doc);
        ASSERT_EQ(after.size(), before.size());
        // The two lines of the range changed places, marks and line ends with them, and both
        // are marked edited now.
        for (int k = 0; k < 2; ++k) {
            CShownLine moved = before[size_t(1 - k)];
            moved.changed = true;
            EXPECT_TRUE(after[size_t(k)] == moved) << "line " << k;
        }
        EXPECT_TRUE(after[2] == before[2]);
        // The Undo gives every line back with its text, line end and bookmark.
        EXPECT_EQ(pane.view.UndoRedo(false), 1);
        const std::vector<CShownLine> undone = Shown(doc);
        ASSERT_EQ(undone.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k) {
            EXPECT_EQ(undone[k].text, before[k].text) << "line " << k;
            EXPECT_EQ(undone[k].end, before[k].end) << "line " << k;
            EXPECT_EQ(undone[k].bookmark, before[k].bookmark) << "line " << k;
        }
    }
}
