// Typed and pasted strings: plain insertion and insertion at the line start, box
// insertion over successive lines (padding, hidden lines, selections, pieces appended
// below), prefixes, the record-end scanners and the one-line replacement primitives.

#include "core/document/edit/csv_record_end.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every line is read through the document by its line number, hidden ones included, so one
// comparison shows both the texts and the line count.
std::vector<std::u16string> Lines(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

// A line-filtered document shows no lines when the filter hides them all.
void HideAll(CTestDoc& doc)
{
    // The filter is put in force before the lines are flagged, and the view lines are set last,
    // when every record already carries its hidden flag.
    SetFilterInForce(doc, true);
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        doc.RecordAt(i)->m_byFlags |= LINE_HIDDEN;
    doc.SetViewLines(0, doc.GetLineCount(), -1, false);
}

TEST(BoxInsertTest, ThreeLinesAtColumnFiveIntoShortLongAndEmptyLinesPadAndAppendAFourth)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"abcdefgh", u""});
    CPointU pos{5, 0};
    // Column 5 lies past "ab", so three spaces fill the gap before "X"; "abcdefgh" is split after
    // "abcde"; the empty line gets five spaces. The box ends on the last line, and the break after
    // "Z" adds the empty fourth line.
    ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"X\r\nY\r\nZ\r\n", 3, false, false, false, 0, nullptr, nullptr, false,
                                           0, true, false),
              0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"ab   X", u"abcdeYfgh", u"     Z", u""}));
    EXPECT_EQ(pos.x, 5) << "a box leaves the caret where it started";
    EXPECT_EQ(pos.y, 0);
}

// One call of the insertion and what it must leave. The kinds used here are 0 for plain, 2 for the
// line start, 3 for a box and 4 for cells; the records flag lets a box or cell insertion split the
// text into one piece per line.
struct CBoxCase {
    const char* name;
    std::vector<std::u16string> before;
    CPointU at;
    std::u16string text;
    uint32_t kind;
    bool records;
    bool prefix;
    std::vector<std::u16string> after;
    CPointU caret;
};

TEST(BoxInsertTest, EdgeCases)
{
    const CBoxCase cases[] = {
        {"one_piece_without_records", {u"abc", u"def"}, {1, 0}, u"X\nY", 3, false, false, {u"aX", u"Ybc", u"def"}, {1, 0}},
        {"fits_exactly", {u"abc", u"def", u"ghi"}, {1, 0}, u"1\n2\n3", 3, true, false, {u"a1bc", u"d2ef", u"g3hi"}, {1, 0}},
        {"line_ending_at_the_column_is_not_padded", {u"abc", u"a"}, {1, 0}, u"1\n2", 3, true, false, {u"a1bc", u"a2"}, {1, 0}},
        {"prefix_after_the_padding_only", {u"abc", u""}, {2, 0}, u"1\n2", 3, true, true, {u"ab1c", u"  > 2"}, {2, 0}},
        {"pieces_past_the_end_go_below", {u"abc"}, {1, 0}, u"1\n2\n3", 3, true, false, {u"a1bc", u" 2", u" 3"}, {1, 0}},
        {"line_start_kind", {u"abc"}, {2, 0}, u"X", 2, false, false, {u"Xabc"}, {1, 0}},
        {"cells_kind_outside_separated_values_is_plain", {u"abc", u"def"}, {1, 0}, u"1\n2", 4, true, false,
         {u"a1", u"2bc", u"def"}, {1, 1}},
        {"plain_kind", {u"abc"}, {3, 0}, u"12", 0, false, false, {u"abc12"}, {5, 0}},
    };
    for (const CBoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_strPrefix = u"> ";
        doc.AppendLines(c.before);
        CPointU pos = c.at;
        ASSERT_EQ(doc.InsertTypedStringLogical(pos, c.text.c_str(), c.kind, c.prefix, false, false, 0, nullptr,
                                               nullptr, false, 0, c.records, false),
                  0);
        // Whole documents are compared, so a piece that lands on the wrong line or an extra line
        // at the end fails the case as well.
        EXPECT_EQ(Lines(doc), c.after);
        EXPECT_EQ(pos.x, c.caret.x);
        EXPECT_EQ(pos.y, c.caret.y);
    }
}

TEST(BoxInsertTest, HiddenLinesAreSkippedExceptWhileReplaying)
{
    for (bool undoing : {false, true}) {
        SCOPED_TRACE(undoing ? "undoing" : "editing");
        CTestDoc doc;
        doc.AppendLines({u"aa", u"bb", u"cc", u"dd"});
        SetFilterInForce(doc, true);
        doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        doc.SetViewLines(0, doc.GetLineCount(), -1, false);
        doc.m_state.m_bUndoing = undoing;
        CPointU pos{1, 0};
        ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"1\n2", 3, false, false, false, 0, nullptr, nullptr, false, 0,
                                               true, false),
                  0);
        const std::vector<std::u16string> expected =
            undoing ? std::vector<std::u16string>{u"a1a", u"b2b", u"cc", u"dd"}
                    : std::vector<std::u16string>{u"a1a", u"bb", u"c2c", u"dd"};
        EXPECT_EQ(Lines(doc), expected);
    }
}

TEST(BoxInsertTest, TheChangedLinesAreOfferedToTheViewsOutsideUndo)
{
    struct CRangeDoc : CTestDoc {
        void NotifyViewsLineRange(int64_t first, int64_t end) override { m_ranges.emplace_back(first, end); }
        std::vector<std::pair<int64_t, int64_t>> m_ranges;
    };
    for (bool undoing : {false, true}) {
        CRangeDoc doc;
        doc.AppendLines({u"aa", u"bb", u"cc", u"dd"});
        doc.m_state.m_bUndoing = undoing;
        CPointU pos{1, 1};
        ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"1\n2", 3, false, false, false, 0, nullptr, nullptr, false, 0,
                                               true, false),
                  0);
        EXPECT_EQ(doc.TextOf(2), u"c2c");
        if (undoing)
            EXPECT_TRUE(doc.m_ranges.empty());
        else
            EXPECT_EQ(doc.m_ranges, (std::vector<std::pair<int64_t, int64_t>>{{1, 3}}));
    }
}

TEST(BoxInsertTest, PiecesGoToTheLastSelectionsWhichBecomeEmptyAfterThem)
{
    CTestDoc doc;
    doc.AppendLines({u"abcdef", u"ghijkl", u"mnop"});
    // Bottom-first: the lowest selection first. Two selections share line 1.
    std::vector<CSel> sels = {
        {2, 2, 2, 0, 2, 2, 0},  // line 2, (0..2), caret 2
        {1, 1, 1, 4, 5, 5, 0},  // line 1, caret 5
        {1, 1, 1, 1, 2, 1, 0},  // line 1, caret 1
    };
    CPointU pos{0, 0};
    ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"XY\nZ", 3, false, false, false, 0, &sels, nullptr, false, 0, true,
                                           false),
              0);
    // The first piece goes to the top selection (caret 1 on line 1), the second to the
    // one below it (caret 5 on line 1); the lower one is filled first.
    EXPECT_EQ(doc.TextOf(1), u"gXYhijkZl");
    EXPECT_EQ(doc.TextOf(2), u"mnop");
    EXPECT_EQ(sels[2].m_nCaretPos, 3);
    EXPECT_EQ(sels[2].m_nStartPos, 3);
    EXPECT_EQ(sels[2].m_nEndPos, 3);
    // The lower caret ends at 8: it starts at 5, its own piece adds 1, and the two units inserted
    // before it on the same line add 2.
    EXPECT_EQ(sels[1].m_nCaretPos, 8) << "moved right by the piece inserted before it";
    EXPECT_EQ(sels[1].m_nStartPos, 8);
    EXPECT_EQ(sels[0].m_nCaretPos, 2) << "selections on other lines stay";
}

TEST(BoxInsertTest, CellsGoToTheSameCellAndShortLinesGetTheirSeparators)
{
    CTestDoc doc;
    doc.AppendLines({u"a,b,c", u"d", u"e,ff,g", u"h,i"});
    doc.m_nCsvMode = 1;
    // The separated values mode has to exist, because outside such a mode the cells kind inserts
    // as plain text and the results below would not hold.
    ASSERT_NE(GetSVFromMode(1), nullptr);
    CPointU pos{3, 0};  // cell 1, one unit in
    // Column 3 of "a,b,c" is cell 1, one unit in, and every piece aims for that cell and offset
    // rather than for column 3. "d" has no cell 1, so it gets a comma and one space before the
    // "2". In "e,ff,g" the offset falls between the two letters f.
    ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"1\n2\n3", 4, false, false, false, 0, nullptr, nullptr, false, 0,
                                           true, false),
              0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"a,b1,c", u"d, 2", u"e,f3f,g", u"h,i"}));
    EXPECT_EQ(pos.x, 3) << "after two or more pieces the caret stands below the box at its column";
    EXPECT_EQ(pos.y, 3);
    doc.m_bCsvCellMode = 1;
    pos = {0, 3};
    ASSERT_EQ(doc.InsertTypedStringLogical(pos, u"X\nY", 4, false, false, false, 0, nullptr, nullptr, false, 0, true,
                                           false),
              0);
    EXPECT_EQ(doc.TextOf(3), u"Xh,i");
    EXPECT_EQ(doc.TextOf(4), u"Y");
    EXPECT_EQ(pos.x, 0) << "in cell mode the caret returns to where the box started";
    EXPECT_EQ(pos.y, 3);
}

TEST(TypedStringTest, RefusalsAndConversions)
{
    {
        CTestDoc doc;
        doc.AppendLines({u"abc", u"def"});
        HideAll(doc);
        CPointU pos{0, 0};
        // The refusal has to come before any change, which is why the text is read again after the
        // call.
        EXPECT_EQ(doc.InsertTypedStringLogical(pos, u"x", 0, false, false, false, 0, nullptr, nullptr, false, 0, false,
                                               false),
                  ov::E_FAIL)
            << "a filter that shows no lines refuses";
        EXPECT_EQ(doc.TextOf(0), u"abc");
    }
    {
        // The prompt's answer is fixed to a refusal and the calls are counted, so the test can
        // tell a text that was never asked about from one that was asked about and turned down.
        struct CRefusingDoc : CTestDoc {
            bool IsFilterLimitPrompt() override
            {
                ++m_nAsked;
                return true;
            }
            int m_nAsked = 0;
        } doc;
        doc.AppendLines({u"abc", u"def"});
        SetFilterInForce(doc, true);
        doc.SetViewLines(0, 2, -1, false);
        CPointU pos{0, 0};
        EXPECT_EQ(doc.InsertTypedStringLogical(pos, u"x", 0, false, false, false, 0, nullptr, nullptr, false, 0, false,
                                               false),
                  0)
            << "a text without line breaks is not asked about";
        EXPECT_EQ(doc.m_nAsked, 0);
        EXPECT_EQ(doc.InsertTypedStringLogical(pos, u"y\nz", 0, false, false, false, 0, nullptr, nullptr, false, 0,
                                               false, false),
                  ov::E_FAIL);
        EXPECT_EQ(doc.m_nAsked, 1);
        // The first insertion stands and the refused second one has left nothing behind, not even
        // its first line.
        EXPECT_EQ(doc.TextOf(0), u"xabc");
    }
    {
        CTestDoc doc;
        doc.AppendLines({u"abc"});
        doc.m_nCodePage = 65001;
        CPointU pos{1, 0};
        // Here the text is passed as bytes, with the flag after the prefix flag set, and is
        // converted by the document's code page. Three UTF-8 bytes become two units, so the caret
        // moves from 1 to 3.
        EXPECT_EQ(doc.InsertTypedStringLogical(pos, "\xC3\xA9z", 0, false, true, false, 0, nullptr, nullptr, false, 0,
                                               false, false),
                  0);
        EXPECT_EQ(doc.TextOf(0), u"a\u00E9zbc");
        EXPECT_EQ(pos.x, 3);
    }
    {
        CTestDoc doc;
        doc.AppendLines({u"abc", u"def"});
        doc.m_strPrefix = u"> ";
        CPointU pos{0, 1};
        // Plain insertion with a prefix at the start of "def": both pasted lines get "> ". The
        // text ends in a break, so "def" moves down as it was and gets no prefix.
        EXPECT_EQ(doc.InsertTypedStringLogical(pos, u"1\n2\n", 0, true, false, false, 0, nullptr, nullptr, false, 0,
                                               false, false),
                  0);
        EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"abc", u"> 1", u"> 2", u"def"}))
            << "a quoted paste puts the prefix before every line it makes";
    }
}

TEST(PrefixTest, EveryLineOfTheRangeGetsThePrefixAndOneUndoStep)
{
    struct CCase {
        const char* name;
        CPointU first, last;
        std::vector<std::u16string> after;
        CPointU result;
    };
    const CCase cases[] = {
        {"end_at_column_0_leaves_its_line", {1, 0}, {0, 2}, {u"# a", u"# b", u"c"}, {0, 2}},
        {"end_inside_a_line_takes_it", {0, 1}, {1, 2}, {u"a", u"# b", u"# c"}, {3, 2}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.m_strPrefix = u"# ";
        doc.AppendLines({u"a", u"b", u"c"});
        const CPointU r = doc.InsertPrefixLogical(c.first, c.last);
        EXPECT_EQ(Lines(doc), c.after);
        EXPECT_EQ(r.x, c.result.x);
        EXPECT_EQ(r.y, c.result.y);
        size_t steps = 0;
        for (const CHistoryRecord& rec : doc.m_UndoList.m_aRecords) {
            // Only the insertion records count here. There is one for each changed line, and each
            // spans columns 0 to 2, the length of "# ", so that undo takes off just the prefix.
            if (rec.Op() != HistoryOp::InsertRange)
                continue;
            ++steps;
            EXPECT_EQ(rec.topX, 0u);
            EXPECT_EQ(rec.bottomX, 2u);
            EXPECT_EQ(rec.revision, 0x7FFFFFFFu);
        }
        EXPECT_EQ(steps, 2u);
    }
    CTestDoc doc;
    doc.AppendLines({u"a"});
    const CPointU missing = doc.InsertPrefixLogical({0, 0}, {1, 3});
    EXPECT_EQ(missing.x, 0);
    EXPECT_EQ(missing.y, 0);
}

TEST(PrefixTest, TheViewsHearOfTheTextThenOfTheRowsFromTheFirstLine)
{
    // Both notifications write into the same log, so the comparison checks their order as well as
    // their values. The numbers after "edit" are the first line, the current line, the line delta
    // and the kind; the delta is 0 because a prefix adds no lines.
    struct CUpdateDoc : CTestDoc {
        void NotifyViews(uint32_t code) override { m_log.push_back("code " + std::to_string(code)); }
        void NotifyViewsEdit(const CDocUpdateInfo& info) override
        {
            m_log.push_back("edit " + std::to_string(info.m_nFirst) + " " + std::to_string(info.m_nCurrent) + " " +
                            std::to_string(info.m_nLineDelta) + " " + std::to_string(info.m_nKind));
        }
        std::vector<std::string> m_log;
    } doc;
    doc.m_strPrefix = u"> ";
    doc.AppendLines({u"a", u"b", u"c"});
    doc.InsertPrefixLogical({0, 1}, {1, 2});
    EXPECT_EQ(doc.m_log, (std::vector<std::string>{"code 4", "edit 1 0 0 3"}));
}

TEST(CsvRecordEndTest, CellsAndNextRecord)
{
    // One mode separates by a single character and the other by a string of two, so that both
    // forms of separator are scanned.
    CSV comma(u"C", -1, u",", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"');
    CSV colons(u"D", -1, u"::", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    struct CCase {
        const char* name;
        const CSV* mode;
        bool escaped;
        std::u16string text;
        int32_t cells;
        int64_t next;  // -1: no next record
    };
    // The offset is that of the first unit after the break. In "a\\,b,c\nx" the break is unit 6,
    // so the next record starts at 7; the escaping scanner counts 2 cells, as the first comma
    // follows a backslash, and the plain one counts 3. In "a::b:c::\n" the single colon is text,
    // and the closing "::" opens an empty third cell.
    const CCase cases[] = {
        {"empty", &comma, true, u"", 1, -1},
        {"no_break", &comma, false, u"a,b,c", 3, -1},
        {"lf", &comma, false, u"a,b\nc,d", 2, 4},
        {"crlf", &comma, false, u"a\r\nb", 1, 3},
        {"lone_cr", &comma, false, u"a,\rb", 2, 3},
        {"escaped_separator_does_not_count", &comma, true, u"a\\,b,c\nx", 2, 7},
        {"plain_counts_every_separator", &comma, false, u"a\\,b,c\nx", 3, 7},
        {"string_separator", &colons, false, u"a::b:c::\n", 3, 9},
        {"separators_after_the_break_are_not_counted", &comma, false, u"a\n,,,", 1, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer starts out with a value that is not null. A scanner that forgot to write it
        // when there is no next record would then fail the check for null.
        const char16_t* next = reinterpret_cast<const char16_t*>(1);
        const int32_t cells = c.escaped ? NextCsvRecordEnd(c.mode, c.text.data(), int64_t(c.text.size()), &next)
                                        : NextCsvRecordEnd2(c.mode, c.text.data(), int64_t(c.text.size()), &next);
        EXPECT_EQ(cells, c.cells);
        if (c.next < 0)
            EXPECT_EQ(next, nullptr);
        else
            EXPECT_EQ(next, c.text.data() + c.next);
    }
}

TEST(CsvRecordEndTest, BoxByRecordsKeepsQuotedLineBreaksInOnePiece)
{
    g_SVArray.push_back(CSV(u"Q", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'"'));
    // Mode numbers count from 1, so the size of the table after the push is the number of the new
    // mode.
    const uint8_t mode = uint8_t(g_SVArray.size());
    CTestDoc doc;
    doc.AppendLines({u"a,b", u"c,d", u"e,f"});
    doc.m_nCsvMode = mode;
    CPointU pos{0, 0};
    const ov::HRESULT hr = doc.InsertTypedStringLogical(pos, u"\"1\n2\",\n3\n", 3, false, false, false, 0, nullptr,
                                                        nullptr, false, 0, true, false);
    // The shared table is restored before the first assertion, because a failing ASSERT returns at
    // once and would leave the extra mode in place for later tests.
    g_SVArray.pop_back();
    ASSERT_EQ(hr, 0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"\"1", u"2\",a,b", u"3c,d", u"e,f"}));
}

class LinePrimitivesTest : public ::testing::Test {
protected:
    // Record 0 is returned, so the helper fits a test that calls it once on its fresh document.
    CStrLine* Line(const std::u16string& text)
    {
        m_doc.AppendLines({text, u""});
        return m_doc.RecordAt(0);
    }
    CTestDoc m_doc;
};

TEST_F(LinePrimitivesTest, InsertStringFastPadsPastTheEndAndRecordsTheStep)
{
    CStrLine* rec = Line(u"ab");
    CPointU pos{4, 0};
    // Column 4 is two past the end of "ab", so two spaces go in before "XY". The undo step covers
    // 2 to 6, padding included; a step that began at 4 would leave the spaces behind after an
    // undo.
    rec->InsertStringFast(&m_doc, pos, u"XY", 0x100, false);
    EXPECT_EQ(m_doc.TextOf(0), u"ab  XY");
    EXPECT_EQ(pos.x, 6);
    ASSERT_EQ(m_doc.m_UndoList.Size(), 1u);
    const CHistoryRecord& r = m_doc.m_UndoList[0];
    EXPECT_EQ(r.Op(), HistoryOp::InsertRange);
    EXPECT_EQ(r.topX, 2u) << "the step starts at the old end";
    EXPECT_EQ(r.bottomX, 6u);
    EXPECT_TRUE(rec->m_wFlags & LineFlag::Changed);
}

TEST_F(LinePrimitivesTest, ReplaceLineStringClampsAndReturnsTheOldText)
{
    struct CCase {
        int32_t from, to;
        std::u16string text, oldText, after;
        int32_t end;
    };
    // Both bounds are cut to the length 5. From 9 to 12 that gives an empty range at the end, so
    // "!" is appended and the end is 6. From 3 to 99 "de" is removed and the end is 3, as nothing
    // replaces it.
    const CCase cases[] = {
        {1, 3, u"XYZ", u"bc", u"aXYZde", 4},
        {3, 99, u"", u"de", u"abc", 3},
        {9, 12, u"!", u"", u"abcde!", 6},
        {0, 0, u"<", u"", u"<abcde", 1},
    };
    for (const CCase& c : cases) {
        CTestDoc doc;
        doc.AppendLines({u"abcde", u""});
        int32_t end = -1;
        EXPECT_EQ(doc.RecordAt(0)->ReplaceLineString(&doc, end, c.text.c_str(), c.from, c.to), c.oldText);
        EXPECT_EQ(doc.TextOf(0), c.after);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(LinePrimitivesTest, ReplaceSubRecordsUnlessTheHistoryIsOffOrLost)
{
    struct CCase {
        bool newGroup, off, lost, record;
        size_t steps;
    };
    // A step is recorded when the caller asks for one, the history is on, and it is either not
    // lost or a new group starts. The fourth case shows that a new group records again after a
    // loss.
    const CCase cases[] = {
        {false, false, false, true, 1}, {false, true, false, true, 0}, {false, false, true, true, 0},
        {true, false, true, true, 1},   {false, false, false, false, 0},
    };
    for (const CCase& c : cases) {
        CTestDoc doc;
        doc.AppendLines({u"abcdef", u""});
        doc.m_state.m_bNewUndoGroup = c.newGroup;
        doc.m_state.m_bHistoryOff = c.off;
        doc.m_state.m_bHistoryLost = c.lost;
        CStrLine* rec = doc.RecordAt(0);
        // The old text is handed from the line's own block.
        rec->ReplaceSub(&doc, 1, rec->GetText() + 1, 3, u"XY", 2, 0, 0, c.record);
        EXPECT_EQ(doc.TextOf(0), u"aXYef");
        ASSERT_EQ(doc.m_UndoList.Size(), c.steps);
        if (c.steps) {
            const CHistoryRecord& r = doc.m_UndoList[0];
            EXPECT_EQ(r.Op(), HistoryOp::ReplaceText);
            // The old text was passed as a pointer into the block that the replacement rewrites.
            // The record must therefore hold the units as they were before, "bcd", and not what
            // stands there afterwards. Its columns run from 1 to 3, the extent of the new "XY".
            EXPECT_EQ(std::u16string(r.string), u"bcd");
            EXPECT_EQ(r.topX, 1u);
            EXPECT_EQ(r.bottomX, 3u);
        }
    }
}

}  // namespace
