// Deleting text: ranges within and across lines over the arena and the line file, line
// breaks between CR and LF, the narrowed range, bookmarks, over-long joins, filtered
// documents (visible text only, cancelling before removal), word ranges and the fast
// deletion's history when memory runs out.

#include "core/document/history/history_list.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs deletions on small documents and compares the lines, the line ends, the moved start and the
// recorded history. A document is described as a list of texts with their line end kinds; Build()
// creates it, the deletion runs, and LinesOf() reads it back in the same form for comparison. One
// table of cases serves both the plain deletion test and the undo and redo test, each over two
// ways of storing the text. The start position is passed by reference and rewritten by the
// deletion, so tests set it again before the next call. Filter tests mark lines as hidden by hand
// after switching the filter on.
struct CLine {
    std::u16string text;
    uint8_t kind;
    bool operator==(const CLine& o) const { return text == o.text && kind == o.kind; }
};

void PrintTo(const CLine& line, std::ostream* os)
{
    *os << '"' << std::string(line.text.begin(), line.text.end()) << "\" " << int(line.kind);
}

std::vector<CLine> LinesOf(CTestDoc& doc)
{
    std::vector<CLine> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back({doc.TextOf(i), doc.RecordAt(i)->GetLineEnd()});
    return out;
}

// Returns nothing because ASSERT_TRUE can be used only in a void function. A failure there ends
// Build() but not the test that called it.
void Build(CTestDoc& doc, const std::vector<CLine>& lines, bool lineFile)
{
    if (lineFile) {
        ASSERT_TRUE(doc.m_TempLineFile.Open());
    }
    std::vector<std::u16string> texts;
    for (const CLine& l : lines)
        texts.push_back(l.text);
    doc.AppendLines(texts);
    // Line ends are set one by one after the texts are in, since a case may mix several kinds.
    for (size_t i = 0; i < lines.size(); ++i)
        doc.RecordAt(int64_t(i))->SetLineEnd(lines[i].kind);
    // Releasing comes last, when text and line end of each record are complete and the line file
    // is open.
    if (lineFile)
        for (size_t i = 0; i < lines.size(); ++i)
            doc.ReleaseLine(int64_t(i));
}

// An empty history gives a marker text, so a missing step cannot pass for a step that deleted
// nothing. A record without a string reads as empty text.
std::u16string LastUndoText(const CTestDoc& doc)
{
    if (doc.m_UndoList.Empty())
        return u"<none>";
    const CHistoryRecord& r = doc.m_UndoList[doc.m_UndoList.Size() - 1];
    EXPECT_EQ(r.Op(), HistoryOp::DeleteText);
    return r.string ? std::u16string(r.string) : u"";
}

// A column may lie beyond the text, inside or behind the line break. For "ab" with CR LF, column 2
// is before the CR, 3 is between CR and LF; for "ab" with LF alone, 3 is already behind the break.
struct CDeleteCase {
    const char* name;
    std::vector<CLine> before;
    CPointU from, to;
    std::vector<CLine> after;
    CPointU at;             // the start afterwards
    std::u16string undone;  // the text of the undo step
};

// The cases that split a CR LF are the delicate ones. Starting between the two leaves the CR as
// the line's own end, so "ab" now ends in CR. Ending between them takes the CR and leaves the LF.
// If what remains after the CR is an empty line ending in LF, the two halves meet again: "ab" gets
// its CR LF back and the document has two lines, not three. The undo text holds the exact units
// taken, such as the LF and "c".
const CDeleteCase DeleteCases[] = {
    {"inside_one_line", {{u"hello", LineEndNone}}, {1, 0}, {3, 0}, {{u"hlo", LineEndNone}}, {1, 0}, u"el"},
    {"line_break_only",
     {{u"ab", LineEndLf}, {u"cd", LineEndNone}},
     {2, 0},
     {0, 1},
     {{u"abcd", LineEndNone}},
     {2, 0},
     u"\n"},
    {"across_three_lines",
     {{u"abc", LineEndCrLf}, {u"def", LineEndLf}, {u"ghi", LineEndNone}},
     {1, 0},
     {2, 2},
     {{u"ai", LineEndNone}},
     {1, 0},
     u"bc\r\ndef\ngh"},
    {"whole_lines_keep_the_kinds_after",
     {{u"a", LineEndLf}, {u"b", LineEndCrLf}, {u"c", LineEndCr}, {u"d", LineEndNone}},
     {0, 1},
     {0, 3},
     {{u"a", LineEndLf}, {u"d", LineEndNone}},
     {0, 1},
     u"b\r\nc\r"},
    {"start_between_cr_and_lf",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndLf}, {u"ef", LineEndNone}},
     {3, 0},
     {1, 1},
     {{u"ab", LineEndCr}, {u"d", LineEndLf}, {u"ef", LineEndNone}},
     {3, 0},
     u"\nc"},
    {"end_between_cr_and_lf_takes_the_cr",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndCrLf}, {u"ef", LineEndNone}},
     {1, 0},
     {3, 1},
     {{u"a", LineEndLf}, {u"ef", LineEndNone}},
     {1, 0},
     u"b\r\ncd\r"},
    {"an_empty_lf_line_left_after_the_cr_joins_it",
     {{u"ab", LineEndCrLf}, {u"cd", LineEndLf}, {u"ef", LineEndNone}},
     {3, 0},
     {2, 1},
     {{u"ab", LineEndCrLf}, {u"ef", LineEndNone}},
     {3, 0},
     u"\ncd"},
    {"end_after_a_line_break_takes_it",
     {{u"ab", LineEndLf}, {u"cd", LineEndNone}},
     {1, 0},
     {3, 0},
     {{u"acd", LineEndNone}},
     {1, 0},
     u"b\n"},
};

TEST(DeleteStringLogicalTest, CasesInTheArenaAndTheLineFile)
{
    for (const CDeleteCase& c : DeleteCases) {
        // The same result is expected wherever the text is held, so each case runs once per
        // storage.
        for (bool lineFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lineFile ? " line file" : " arena"));
            CTestDoc doc;
            Build(doc, c.before, lineFile);
            // A copy, because the call writes the new position into it and the table is constant.
            CPointU start = c.from;
            ASSERT_EQ(doc.DeleteStringLogical(start, c.to, false, 0, false), 0);
            EXPECT_EQ(LinesOf(doc), c.after);
            EXPECT_EQ(start.x, c.at.x);
            EXPECT_EQ(start.y, c.at.y);
            EXPECT_EQ(LastUndoText(doc), c.undone);
            EXPECT_EQ(doc.m_bModified, 1);
        }
    }
}

// Takes the list by value, so the caller's lines keep their kinds. The check for an empty list is
// needed because back() on one is undefined.
std::vector<CLine> WithoutLastKind(std::vector<CLine> lines)
{
    if (!lines.empty())
        lines.back().kind = LineEndNone;
    return lines;
}

// Undo gives back every line with its own line end and redo deletes the same text again.
// The document's last line is compared by its text only: a break put before it gives it
// the reported kind of the line above, which no writer uses (it ends the document).
TEST(DeleteStringLogicalTest, UndoAndRedoRestoreTextsAndLineEnds)
{
    // Two cases that empty the document are added. In the second the last line has a CR, and the
    // range stops before it at column 2, so an empty line that still ends in CR is left.
    std::vector<CDeleteCase> cases(std::begin(DeleteCases), std::end(DeleteCases));
    cases.push_back({"everything", {{u"ab", LineEndCrLf}, {u"", LineEndLf}, {u"cd", LineEndNone}}, {0, 0}, {2, 2},
                     {{u"", LineEndNone}}, {0, 0}, u"ab\r\n\ncd"});
    cases.push_back({"everything_before_a_last_line_end",
                     {{u"ab", LineEndLf}, {u"cd", LineEndCr}},
                     {0, 0},
                     {2, 1},
                     {{u"", LineEndCr}},
                     {0, 0},
                     u"ab\ncd"});
    for (const CDeleteCase& c : cases) {
        for (bool lineFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (lineFile ? " line file" : " arena"));
            CTestDoc doc;
            Build(doc, c.before, lineFile);
            // Confirms the starting state first, so that a fault in building or in reading back
            // from the line file is not taken for a fault of undo.
            ASSERT_EQ(LinesOf(doc), c.before);
            CPointU start = c.from;
            // The deletion opens a group of its own, so one undo takes back the whole of it and
            // nothing else.
            doc.m_state.m_bNewUndoGroup = true;
            ASSERT_EQ(doc.DeleteStringLogical(start, c.to, false, 0, false), 0);
            EXPECT_EQ(LinesOf(doc), c.after);
            ASSERT_TRUE(UndoOnce(doc, false));
            EXPECT_EQ(WithoutLastKind(LinesOf(doc)), WithoutLastKind(c.before));
            ASSERT_TRUE(UndoOnce(doc, true));
            EXPECT_EQ(WithoutLastKind(LinesOf(doc)), WithoutLastKind(c.after));
        }
    }
}

TEST(DeleteStringLogicalTest, NarrowedRangeKeepsTheBreakAfterItAndRefusesOutside)
{
    CTestDoc doc;
    Build(doc, {{u"a", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}}, false);
    doc.m_nRestrictTop = 0;
    doc.m_nRestrictBottom = 2;
    CPointU start{0, 1};
    ASSERT_EQ(doc.DeleteStringLogical(start, {0, 2}, false, 0, false), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<CLine>{{u"a", LineEndLf}, {u"", LineEndLf}, {u"c", LineEndNone}}));
    start = {0, 2};
    EXPECT_EQ(doc.DeleteStringLogical(start, {1, 2}, false, 0, false), ov::E_FAIL);
    doc.m_nRestrictTop = 1;
    start = {0, 0};
    EXPECT_EQ(doc.DeleteStringLogical(start, {0, 1}, false, 0, false), ov::E_FAIL);
    EXPECT_EQ(doc.TextOf(0), u"a");
}

TEST(DeleteStringLogicalTest, BookmarkOfTheNextLineMovesOntoTheJoinedLine)
{
    CTestDoc doc;
    Build(doc, {{u"a", LineEndLf}, {u"b", LineEndLf}, {u"c", LineEndNone}}, false);
    doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
    // The flag was set directly on the record, so the document's count has to be set to match it.
    doc.m_nBookmarks = 1;
    CPointU start{0, 0};
    ASSERT_EQ(doc.DeleteStringLogical(start, {0, 1}, false, 0, false), 0);
    EXPECT_EQ(doc.TextOf(0), u"b");
    EXPECT_TRUE(doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK);
    EXPECT_EQ(doc.m_nBookmarks.load(), 1);
    // A bookmarked whole line that goes takes its bookmark with it.
    start = {0, 0};
    ASSERT_EQ(doc.DeleteStringLogical(start, {0, 1}, false, 0, false), 0);
    EXPECT_EQ(doc.TextOf(0), u"c");
    EXPECT_FALSE(doc.RecordAt(0)->m_byFlags & LINE_BOOKMARK);
    EXPECT_EQ(doc.m_nBookmarks.load(), 0);
}

TEST(DeleteStringLogicalTest, OverLongJoinStaysApart)
{
    CTestDoc doc;
    // Joined, the two would make one line of 69,999,998 units. One unit goes from each side and
    // the break goes too, but the texts stay in separate records, the first of them with no line
    // end.
    const std::u16string first(40000000, u'a'), second(30000000, u'b');
    Build(doc, {{first, LineEndLf}, {second, LineEndNone}}, false);
    CPointU start{int64_t(first.size()) - 1, 0};
    ASSERT_EQ(doc.DeleteStringLogical(start, {1, 1}, false, 0, false), 0);
    ASSERT_EQ(doc.GetLineCount(), 2);
    EXPECT_EQ(doc.GetLineLength(0, true), int32_t(first.size()) - 1);
    EXPECT_EQ(doc.RecordAt(0)->GetLineEnd(), LineEndNone);
    EXPECT_EQ(doc.GetLineLength(1, true), int32_t(second.size()) - 1);
}

// Lines 0 to 6 with the filter showing lines 1, 3 and 5.
void BuildFiltered(CTestDoc& doc)
{
    Build(doc,
          {{u"a0", LineEndLf}, {u"a1", LineEndLf}, {u"a2", LineEndLf}, {u"a3", LineEndLf}, {u"a4", LineEndLf},
           {u"a5", LineEndLf}, {u"a6", LineEndNone}},
          false);
    // The filter must be in force for the hidden flags set next to have an effect.
    SetFilterInForce(doc, true);
    for (int64_t y : {0, 2, 4, 6})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
}

// Texts without line ends, for the tests that ask just which lines are left.
std::vector<std::u16string> TextsOf(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

TEST(DeleteStringLogicalTest, FilteredDocumentLosesTheVisibleLinesOnly)
{
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        CTestDoc doc;
        BuildFiltered(doc);
        CPointU start{0, 0};
        ASSERT_EQ(doc.DeleteStringLogical(start, {0, 6}, false, 0, filter), 0);
        EXPECT_EQ(TextsOf(doc), (std::vector<std::u16string>{u"a0", u"a2", u"a4", u"a6"}));
        for (int64_t y = 0; y < 4; ++y)
            EXPECT_TRUE(doc.IsHiddenLine(y)) << y;
    }
    CTestDoc doc;
    BuildFiltered(doc);
    // The range runs from inside a1 to inside a5. Their remains "a" and "5" are not joined,
    // because the hidden a2 and a4 still lie between them; a3 goes as a whole.
    CPointU start{1, 1};
    ASSERT_EQ(doc.DeleteStringLogical(start, {1, 5}, false, 0, false), 0);
    // The head of the first line never takes the hidden line after it in: both stay lines.
    EXPECT_EQ(TextsOf(doc), (std::vector<std::u16string>{u"a0", u"a", u"a2", u"a4", u"5", u"a6"}));
    for (const int64_t y : {0, 2, 3, 5})
        EXPECT_TRUE(doc.IsHiddenLine(y)) << y;
}

TEST(FilterTopBottomTest, EndsMoveOffHiddenLines)
{
    CTestDoc doc;
    BuildFiltered(doc);
    CPointU start{1, 0}, end{1, 6};
    EXPECT_TRUE(doc.FilterTopBottom(start, end));
    EXPECT_EQ(start.y, 1);
    EXPECT_EQ(start.x, 0);
    EXPECT_EQ(end.y, 6);
    EXPECT_EQ(end.x, 0);
    // The whole range lies in one hidden line, so nothing shown is left and the answer is false.
    start = {0, 2};
    end = {1, 2};
    EXPECT_FALSE(doc.FilterTopBottom(start, end));
    // From inside a shown line, an end on the hidden line after it stops at that line's
    // text: through its line break the hidden line would join the shown one.
    start = {1, 1};
    end = {1, 2};
    EXPECT_TRUE(doc.FilterTopBottom(start, end));
    EXPECT_EQ(end.y, 1);
    EXPECT_EQ(end.x, 2);
    start = {0, 1};
    end = {1, 4};
    EXPECT_TRUE(doc.FilterTopBottom(start, end));
    EXPECT_EQ(end.y, 4);
    EXPECT_EQ(end.x, 0);
    doc.m_bFilterOff = 1;
    start = {0, 2};
    end = {1, 2};
    EXPECT_TRUE(doc.FilterTopBottom(start, end));
    EXPECT_EQ(start.y, 2);
}

// Answers false, meaning stop, on the first call and notes each position it is asked about, so a
// test can count how often the work went on after the refusal.
class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        (void)usePart;
        m_asked.push_back(pos);
        (void)total;
        return false;
    }
    std::vector<int64_t> m_asked;
};

TEST(DeleteNotHiddenStringTest, CancelAtTheFirstCheckLeavesTextAndUndoListAsTheyWere)
{
    CTestDoc doc;
    BuildFiltered(doc);
    CPointU start{0, 0};
    // Gives the history a step of its own. Without it, a history wrongly emptied by the cancel
    // would look the same as one left alone.
    ASSERT_EQ(doc.DeleteStringLogical(start, {2, 0}, false, 0, false), 0);  // one step to keep
    const size_t undoBefore = doc.m_UndoList.Size();
    ASSERT_GT(undoBefore, 0u);
    const std::vector<std::u16string> before = TextsOf(doc);
    CCancellingProgress progress;
    doc.m_pEditProgress = &progress;
    // The range holds three shown lines, so there is something to delete; the cancel comes back as
    // this status.
    EXPECT_EQ(doc.DeleteNotHiddenString({0, 0}, {0, 6}, false), ov::HRESULT(0x80004004u));
    // One question means that the work stopped at the first refusal.
    EXPECT_EQ(progress.m_asked.size(), 1u);
    EXPECT_EQ(TextsOf(doc), before);
    EXPECT_EQ(doc.m_UndoList.Size(), undoBefore);
    EXPECT_EQ(LastUndoText(doc), u"a0");
}

TEST(DeleteStringFastTest, OutOfMemoryDropsThisGroupOnly)
{
    CTestDoc doc;
    Build(doc, {{u"abcdef", LineEndNone}}, false);
    // The first two deletions belong to one group, so the failure of the second hits a group that
    // already holds a record.
    doc.m_state.m_bNewUndoGroup = true;
    doc.DeleteStringFast(doc.GetStrLine(0), 0, 1, 0);
    ASSERT_FALSE(doc.m_UndoList.Empty());
    // Stands in for a failed allocation while the second deletion is being recorded.
    doc.m_pfnBeforeFastDeleteRecord = [](CDocCore*) { ov::RaiseNoMemory(); };
    doc.DeleteStringFast(doc.GetStrLine(0), 0, 1, 0);
    // The text is deleted all the same. The first deletion's record is dropped too, because
    // undoing half a group would put "a" back without the "b" that followed it.
    EXPECT_EQ(doc.TextOf(0), u"cdef");
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_TRUE(doc.m_state.m_bHistoryLost);
    // The history is lost for this group but not switched off, which is what lets a later group
    // record again.
    EXPECT_FALSE(doc.m_state.m_bHistoryOff);
    EXPECT_EQ(doc.m_prompt.m_asked, (std::vector<std::string>{"ConfirmNoUndo"}));
    doc.m_pfnBeforeFastDeleteRecord = nullptr;
    // The rest of the group goes unrecorded; the next group is recorded again.
    doc.DeleteStringFast(doc.GetStrLine(0), 0, 1, 0);
    EXPECT_TRUE(doc.m_UndoList.Empty());
    // A new group ends the loss: "d" is deleted and becomes the first record, and the lost flag is
    // cleared.
    doc.m_state.m_bNewUndoGroup = true;
    doc.DeleteStringFast(doc.GetStrLine(0), 0, 1, 0);
    EXPECT_EQ(doc.TextOf(0), u"ef");
    ASSERT_FALSE(doc.m_UndoList.Empty());
    EXPECT_FALSE(doc.m_state.m_bHistoryLost);
    EXPECT_EQ(std::u16string(doc.m_UndoList[0].string), u"d");
}

TEST(DeleteWordSubTest, KindsGiveTheWordItsRestAndItsStart)
{
    CTestDoc doc;
    Build(doc, {{u"one hello two", LineEndNone}}, false);
    struct CCase {
        int kind;
        int64_t startX, endX;
    };
    // Moving right by a word stops at the start of the next word.
    const CCase cases[] = {{1, 6, 10}, {2, 4, 6}, {0, 4, 10}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CPointU start, end;
        doc.DeleteWordSub(doc.GetStrLine(0), {6, 0}, start, end, c.kind);
        EXPECT_EQ(start.x, c.startX);
        EXPECT_EQ(end.x, c.endX);
        EXPECT_EQ(start.y, 0);
        EXPECT_EQ(end.y, 0);
    }
}

TEST(DeleteCharTest, UnitsPairsAndLongerClusters)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t pos;
        int result;
        uint32_t ch;
        int32_t clusterEnd;
        std::u16string after;
    };
    // A surrogate pair is deleted as one character of two units, so its end is 1 + 2 = 3. A letter
    // with a combining mark is not deleted: the call returns -1 and reports the cluster's end at
    // 2. Past the end the call returns 0 and leaves the cluster end alone.
    const CCase cases[] = {
        {"letter", u"abc", 1, 4, u'b', 2, u"ac"},
        {"surrogate_pair", u"a\U0001F600b", 1, 4, 0x1F600, 3, u"ab"},
        {"letter_and_combining_mark", u"e\u0301x", 0, -1, 0, 2, u"e\u0301x"},
        {"past_the_end", u"ab", 2, 0, 0, -7, u"ab"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines({c.text});
        // Values that no case expects as a character or a real position, so it shows which outputs
        // the call writes: the character becomes 0 even when nothing is deleted, while -7 survives
        // past the end.
        uint32_t ch = 99;
        int32_t clusterEnd = -7;
        EXPECT_EQ(doc.RecordAt(0)->DeleteChar(&doc, ch, c.pos, clusterEnd, 0), c.result);
        EXPECT_EQ(ch, c.ch);
        EXPECT_EQ(clusterEnd, c.clusterEnd);
        EXPECT_EQ(doc.TextOf(0), c.after);
    }
    // At the end of a cell under edit, cell mode refuses.
    CTestDoc cells;
    cells.AppendLines({u"ab,cd"});
    cells.m_bCsvCellMode = 1;
    // The last number is the column where the cell "ab" ends. Deleting at column 2 would take the
    // comma and merge two cells.
    cells.m_aCellEnd.push_back({0, 0, 0, 2});
    uint32_t ch = 0;
    int32_t clusterEnd = 0;
    EXPECT_EQ(cells.RecordAt(0)->DeleteChar(&cells, ch, 2, clusterEnd, 0), -2);
    EXPECT_EQ(cells.TextOf(0), u"ab,cd");
}

TEST(DeleteCharTest, BackSpaceFastRecordsTheCharacter)
{
    CTestDoc doc;
    doc.AppendLines({u"x\U0001F600y"});
    // Column 3 is behind the pair, so going back one character removes both units and ends at
    // column 1.
    const CPointU at = doc.RecordAt(0)->BackSpaceFast(&doc, {3, 0});
    EXPECT_EQ(at.x, 1);
    EXPECT_EQ(doc.TextOf(0), u"xy");
    ASSERT_FALSE(doc.m_UndoList.Empty());
    const CHistoryRecord& r = doc.m_UndoList[doc.m_UndoList.Size() - 1];
    EXPECT_EQ(r.Op(), HistoryOp::DeleteChar);  // recorded as a deletion at the new position
    // The record holds the whole code point, not one half of the pair.
    EXPECT_EQ(r.Char(), 0x1F600u);
    // At the very start of the line there is nothing before the position, and it stays where it
    // is.
    EXPECT_EQ(doc.RecordAt(0)->BackSpaceFast(&doc, {0, 0}).x, 0);
}

TEST(DeleteTabTest, BlanksUpToOneTabWidth)
{
    CConfigCore config;
    config.m_CustomizeInfo.m_nTabSpace = 4;
    struct CCase {
        std::u16string text;
        int32_t pos;
        int32_t removed;
        std::u16string after;
    };
    // Width is counted from the given position up to 4 columns. Two blanks use 2 and the tab fills
    // the rest, so 3 units go. An ideographic space counts as two columns, so two of them are
    // enough and the blank after them stays. Removal also stops at the first other character or at
    // the end of the line.
    const CCase cases[] = {{u"a  \tb", 1, 3, u"ab"},   {u"a\u3000\u3000 b", 1, 2, u"a b"},
                           {u"a    b", 1, 4, u"ab"},     {u"a  ", 1, 2, u"a"},
                           {u"ab", 1, 0, u"ab"}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CTestDoc doc;
        doc.m_pConfig = &config;
        doc.AppendLines({c.text});
        char16_t buffer[16];
        EXPECT_EQ(doc.RecordAt(0)->DeleteTab(&doc, buffer, 16, c.pos), c.removed);
        EXPECT_EQ(doc.TextOf(0), c.after);
        // The removed units are handed back in the buffer, ended by a zero even when nothing was
        // removed, as in the last case.
        EXPECT_EQ(std::u16string(buffer), c.text.substr(size_t(c.pos), size_t(c.removed)));
    }
}

// Keeps a copy of each notice to the views in place of delivering it, so that the test can read
// the notices in order after the edits.
class CUpdateDoc : public CTestDoc {
public:
    void NotifyViewsEdit(const CDocUpdateInfo& info) override { m_updates.push_back(info); }
    std::vector<CDocUpdateInfo> m_updates;
};

TEST(DeleteStringLogicalTest, ViewsHearTheKindAndTheLineCountChange)
{
    CUpdateDoc doc;
    doc.AppendLines({u"abc", u"def", u"ghi", u"jkl"});
    CPointU start{1, 0};
    ASSERT_EQ(doc.DeleteStringLogical(start, {2, 0}, false, 0, false), 0);
    start = {1, 1};
    ASSERT_EQ(doc.DeleteStringLogical(start, {1, 3}, true, 0, false), 0);
    ASSERT_EQ(doc.m_updates.size(), 2u);
    EXPECT_EQ(doc.m_updates[0].m_nKind, 4);
    EXPECT_EQ(doc.m_updates[0].m_nLineDelta, 0);
    EXPECT_EQ(doc.m_updates[1].m_nKind, 3);
    EXPECT_EQ(doc.m_updates[1].m_nFirst, 1);
    EXPECT_EQ(doc.m_updates[1].m_nLineDelta, -2);
    EXPECT_FALSE(doc.m_bViewLinesSet);  // deferred: the caller recomputes the view lines
    EXPECT_EQ(doc.GetLineCount(), 2);
    EXPECT_EQ(doc.TextOf(1), u"dkl");
    const std::vector<std::string>& events = doc.m_observer.m_events;
    // The search asks just whether both events were reported, not in which order or how often.
    EXPECT_NE(std::find(events.begin(), events.end(), "EditEvent 64"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "EditEvent 8"), events.end());
    // The mark that lines are being deleted must not outlast the call.
    EXPECT_FALSE(doc.m_bDeletingLines);
}

TEST(DeleteStringLogicalTest, WrappedRowsThatGoMoveTheViewLinesAfter)
{
    CConfigCore config;
    ov::MakeDefaultCustomizeInfo(-1, config.m_CustomizeInfo);
    config.m_CustomizeInfo.m_bWordWrap = false;
    config.m_CustomizeInfo.m_bKinsokuWrap = false;
    CTestDoc doc;
    doc.m_pConfig = &config;
    doc.AppendLines({u"abcdefghij", u"x", u"klmnopqrst", u"y"});
    doc.m_byWrapMode = 2;
    doc.m_nFixedWrapWidth = 4;
    doc.ReCalcPos(true, 0, -1, false);
    ASSERT_EQ(doc.RecordAt(1)->GetViewLine(), 3u);
    CPointU start{0, 0};
    ASSERT_EQ(doc.DeleteStringLogical(start, {8, 0}, false, 0, false), 0);  // three rows to one
    EXPECT_EQ(doc.RecordAt(1)->GetViewLine(), 1u);
    // With "ij" left in one row, the lines after it move up by two: "x" from 3 to 1 and "y" from 7
    // to 5.
    EXPECT_EQ(doc.RecordAt(3)->GetViewLine(), 5u);
    // Takes the rest of the wrapped line, its break and the whole of "y". What remains is "kl" in
    // one row, so the three lines make three view lines.
    start = {2, 2};
    ASSERT_EQ(doc.DeleteStringLogical(start, {1, 3}, false, 0, false), 0);  // join: "kl" rows 1
    EXPECT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(doc.TextOf(2), u"kl");
    EXPECT_EQ(doc.m_nViewLines.load(), 3);
}

}  // namespace
