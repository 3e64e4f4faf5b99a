// Hard line breaks at wrap points (with and without trimming the blanks before them),
// the join of line runs that takes line breaks out, and the clearing of found marks.

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the edits that put line breaks in at wrap points or take them out, and compares the
// resulting texts, the moved end position and the returned status. Lines() reads a document back
// as plain texts, so whole documents can be compared at once. The wrap tests need rows computed
// before the edit, which Build() takes care of; the join tests work on unwrapped documents made on
// the spot. The end position is passed by reference and rewritten to follow the text it stood at,
// so the table tests hand over a copy. Status 0 means the text changed, and 1 that there was
// nothing to do.
std::vector<std::u16string> Lines(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

// A document that wraps every line at a fixed number of columns, character by character.
class WrapDocTest : public ::testing::Test {
protected:
    void Build(const std::vector<std::u16string>& lines, int32_t width)
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        // Word wrap and kinsoku would move a break away from the fixed column; with both off, ten
        // letters at width 4 make rows of 4, 4 and 2.
        m_config.m_CustomizeInfo.m_bWordWrap = false;
        m_config.m_CustomizeInfo.m_bKinsokuWrap = false;
        m_doc.m_pConfig = &m_config;
        m_doc.AppendLines(lines);
        // A width of 0 builds a document that does not wrap. Mode and width must be in place
        // before ReCalcPos, which lays out the rows from them.
        m_doc.m_byWrapMode = width > 0 ? 2 : 0;
        m_doc.m_nFixedWrapWidth = width;
        m_doc.ReCalcPos(true, 0, -1, false);
    }
    CConfigCore m_config;
    CTestDoc m_doc;
};

TEST_F(WrapDocTest, WrapPointsBecomeLineBreaksAndTheEndFollowsItsText)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> before;
        int32_t width;
        CPointU start, end;
        bool trim;
        ov::HRESULT status;
        std::vector<std::u16string> after;
        CPointU endAfter;
    };
    // Breaks go in at row starts that lie after the start and before the end. With a start at
    // column 5, which is in the second row, the break at 4 is left out and the one at 8 is made.
    // With an end at column 6 the break at 4 is made, the one at 8 is not, and the end lands at 6
    // - 4 = 2 on the next line. With trimming, an end at 12 behind the final blanks falls back to
    // 2, right after "ef".
    const CCase cases[] = {
        {"three_rows", {u"abcdefghij", u"z"}, 4, {0, 0}, {10, 0}, false, 0, {u"abcd", u"efgh", u"ij", u"z"}, {2, 2}},
        {"the_start_row_is_not_broken", {u"abcdefghij"}, 4, {5, 0}, {10, 0}, false, 0, {u"abcdefgh", u"ij"}, {2, 1}},
        {"end_inside_the_text", {u"abcdefghij"}, 4, {0, 0}, {6, 0}, false, 0, {u"abcd", u"efghij"}, {2, 1}},
        {"two_lines", {u"abcdef", u"ghijkl"}, 4, {0, 0}, {6, 1}, false, 0, {u"abcd", u"ef", u"ghij", u"kl"}, {2, 3}},
        {"trim_drops_blanks_before_breaks_and_at_the_end",
         {u"ab  cd  ef  "}, 4, {0, 0}, {12, 0}, true, 0, {u"ab", u"cd", u"ef"}, {2, 2}},
        {"without_trim_the_blanks_stay", {u"ab  cd  "}, 4, {0, 0}, {8, 0}, false, 0, {u"ab  ", u"cd  "}, {4, 1}},
        {"no_wrapped_rows", {u"abc", u"def"}, 4, {0, 0}, {3, 1}, true, 1, {u"abc", u"def"}, {3, 1}},
        {"not_wrapping", {u"abcdefghij"}, 0, {0, 0}, {10, 0}, false, 1, {u"abcdefghij"}, {10, 0}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's document, so the lines of the case before must go first.
        m_doc.RemoveAll(true);
        Build(c.before, c.width);
        // Read after Build, so that filling the document does not count as a change made by the
        // call under test.
        const uint32_t modified = m_doc.m_nModifyCount;
        CPointU end = c.end;
        EXPECT_EQ(m_doc.InsertCrWrapLogical(c.start, end, c.trim), c.status);
        EXPECT_EQ(Lines(m_doc), c.after);
        EXPECT_EQ(end.x, c.endAfter.x);
        EXPECT_EQ(end.y, c.endAfter.y);
        EXPECT_EQ(m_doc.m_nModifyCount != modified, c.status == 0);
    }
}

TEST_F(WrapDocTest, ABoxOnAWrappedRowTargetsTheColumnPlusTheRowsAbove)
{
    // The middle line is shorter than the target column 5, so it is filled with three blanks
    // before its part of the box goes in. The last line has three rows, yet its part goes in once,
    // at column 5 of the whole line.
    Build({u"abcdefgh", u"xy", u"abcdefghijkl"}, 4);
    CPointU pos{5, 0};  // row 1, column 1: target 1 + 4
    ASSERT_EQ(m_doc.InsertTypedStringLogical(pos, u"1\n2\n3", 3, false, false, false, 0, nullptr, nullptr, false, 0,
                                             true, false),
              0);
    EXPECT_EQ(Lines(m_doc), (std::vector<std::u16string>{u"abcde1fgh", u"xy   2", u"abcde3fghijkl"}));
}

// One join from the start of the document to the given end. The separator matters in mode 2; modes
// 0 and 1 leave it empty.
struct CJoinCase {
    const char* name;
    uint32_t mode;
    std::u16string separator;
    CPointU end;
    ov::HRESULT status;
    std::vector<std::u16string> after;
    CPointU endAfter;
};

TEST(JoinLinesTest, RunsOfNonEmptyLinesBecomeOneLine)
{
    const std::vector<std::u16string> before = {u"ab", u"  cd", u"", u"ef", u"gh"};
    // In modes 0 and 1 the empty line ends a run, so two joined lines remain with the empty one
    // between them. The end moves by what now stands before it on its line: "ef" makes column 2
    // into 4, and the added space makes it 5. In mode 2 the four separators and the other texts
    // add 16 units, hence 18. An end inside the last line still joins that whole line. An unknown
    // mode is refused with text and end untouched.
    const CJoinCase cases[] = {
        {"directly", 0, u"", {2, 4}, 0, {u"ab  cd", u"", u"efgh"}, {4, 2}},
        {"one_space_for_the_leading_blanks", 1, u"", {2, 4}, 0, {u"ab cd", u"", u"ef gh"}, {5, 2}},
        // Every line, the empty one too, with the separator between two lines.
        {"with_a_separator", 2, u", ", {2, 4}, 0, {u"ab,   cd, , ef, gh"}, {18, 0}},
        {"end_inside_the_last_line", 0, u"", {1, 4}, 0, {u"ab  cd", u"", u"efgh"}, {3, 2}},
        {"one_line", 0, u"", {2, 0}, 1, before, {2, 0}},
        {"unknown_mode", 3, u"", {2, 4}, ov::E_NOTIMPL, before, {2, 4}},
    };
    for (const CJoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(before);
        CPointU end = c.end;
        EXPECT_EQ(doc.DeleteCrWrapLogical({0, 0}, end, c.mode, c.separator), c.status);
        EXPECT_EQ(Lines(doc), c.after);
        EXPECT_EQ(end.x, c.endAfter.x);
        EXPECT_EQ(end.y, c.endAfter.y);
    }
}

TEST(JoinLinesTest, RecordsTheOldTextAheadOfTheNewRange)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cd", u"ef"});
    CPointU end{2, 2};
    ASSERT_EQ(doc.DeleteCrWrapLogical({0, 0}, end, 2, u"-"), 0);
    EXPECT_EQ(doc.TextOf(0), u"ab-cd-ef");
    // Other kinds of record are passed over, so the test depends on the order of these two alone.
    // The pointers stay good because nothing edits the document after this.
    std::vector<const CHistoryRecord*> steps;
    for (const CHistoryRecord& r : doc.m_UndoList.m_aRecords)
        if (r.Op() == HistoryOp::DeleteText || r.Op() == HistoryOp::InsertRange)
            steps.push_back(&r);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->Op(), HistoryOp::DeleteText);
    EXPECT_TRUE(steps[0]->flag & 0x4000000u);
    EXPECT_EQ(std::u16string(steps[0]->string), u"ab\ncd\nef");
    EXPECT_EQ(steps[0]->bottomY, 2);
    EXPECT_EQ(steps[1]->Op(), HistoryOp::InsertRange);
    EXPECT_EQ(steps[1]->bottomY, 0);
    EXPECT_EQ(steps[1]->bottomX, 8u);
}

TEST(JoinLinesTest, HistoryOffTakesNoTextAndClearsTheFoundMarks)
{
    CTestDoc doc;
    doc.AppendLines({u"ab", u"cd", u"ef", u"gh"});
    for (int64_t i = 0; i < 4; ++i)
        doc.RecordAt(i)->m_byFlags |= LINE_FIND_MARK;
    doc.m_bFoundLines = 1;
    doc.m_state.m_bHistoryOff = true;
    CPointU end{2, 1};
    ASSERT_EQ(doc.DeleteCrWrapLogical({0, 0}, end, 0, u""), 0);
    EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"abcd", u"ef", u"gh"}));
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_EQ(doc.m_bFoundLines.load(), 0);
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        EXPECT_FALSE(doc.RecordAt(i)->m_byFlags & LINE_FIND_MARK) << i;
}

TEST(JoinLinesTest, AnEndAtColumnZeroLeavesItsLineOutWhenTheHostSaysSo)
{
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "left out" : "joined");
        const bool saved = g_HostSettings.m_bIgnoreLastCharSJ;
        g_HostSettings.m_bIgnoreLastCharSJ = ignore;
        CTestDoc doc;
        doc.AppendLines({u"ab", u"cd", u"ef"});
        CPointU end{0, 2};
        const ov::HRESULT hr = doc.DeleteCrWrapLogical({0, 0}, end, 0, u"");
        // Put back before the assertion, because a failing ASSERT leaves the function and the
        // setting would stay changed for later tests.
        g_HostSettings.m_bIgnoreLastCharSJ = saved;
        ASSERT_EQ(hr, 0);
        if (ignore) {
            EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"abcd", u"ef"}));
            EXPECT_EQ(end.x, 0);
            EXPECT_EQ(end.y, 1);
        } else {
            EXPECT_EQ(Lines(doc), (std::vector<std::u16string>{u"abcdef"}));
            EXPECT_EQ(end.x, 4);
            EXPECT_EQ(end.y, 0);
        }
    }
}

TEST(FoundFlagsTest, ClearsOnlyTheRange)
{
    struct CCase {
        int64_t first, end;
        std::string kept;  // 1 where the mark stays
    };
    const CCase cases[] = {{1, 3, "100111"}, {4, -1, "111100"}, {5, 99, "111110"}, {3, 2, "111111"}, {0, -1, "000000"}};
    for (const CCase& c : cases) {
        CTestDoc doc;
        doc.AppendLines({u"a", u"b", u"c", u"d", u"e", u"f"});
        // The bookmark shares the flag byte with the found mark, so it shows whether the clearing
        // touches other bits.
        for (int64_t i = 0; i < 6; ++i)
            doc.RecordAt(i)->m_byFlags |= LINE_FIND_MARK | LINE_BOOKMARK;
        ResetFoundFlags(&doc, c.first, c.end);
        std::string kept;
        for (int64_t i = 0; i < 6; ++i) {
            kept += (doc.RecordAt(i)->m_byFlags & LINE_FIND_MARK) ? '1' : '0';
            EXPECT_TRUE(doc.RecordAt(i)->m_byFlags & LINE_BOOKMARK);
        }
        EXPECT_EQ(kept, c.kept) << c.first << " " << c.end;
    }
}

TEST(FoundFlagsTest, LargeRangesOnTheLoopTeam)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 4;
    CTestDoc doc;
    // Far more records than the small cases use, with an uneven remainder, so that the split among
    // the threads also has to cover the tail.
    const int64_t n = 0x40000 + 777;
    ASSERT_TRUE(doc.m_aLines.InsertRange(0, n));
    for (int64_t i = 0; i < n; ++i)
        doc.RecordAt(i)->m_byFlags = LINE_FIND_MARK | LineEndLf;
    // Starting at 1 leaves record 0 as a witness that the work does not reach below the range.
    ResetFoundFlags(&doc, 1, -1);
    g_nMaxThread = saved;
    EXPECT_EQ(doc.RecordAt(0)->m_byFlags, LINE_FIND_MARK | LineEndLf);
    // Totals are compared once at the end instead of making an assertion for each of some 262,000
    // records.
    int64_t marked = 0, ends = 0;
    for (int64_t i = 1; i < n; ++i) {
        marked += (doc.RecordAt(i)->m_byFlags & LINE_FIND_MARK) != 0;
        ends += doc.RecordAt(i)->GetLineEnd() == LineEndLf;
    }
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(ends, n - 1);
}

}  // namespace
