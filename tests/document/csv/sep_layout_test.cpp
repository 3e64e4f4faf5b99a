// The separator layout of a document: AdjustSepPos2's result bits, positions and messages,
// the small operations on the positions, cancelling, the joins of records that run over
// lines and their undo step, and the column commands that lay the document out first.

#include "core/document/csv/validate_run.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint8_t CsvMode = 1;  // quoted cells that may hold line breaks
constexpr uint8_t TsvMode = 2;  // plain cells
// These are input flags. The results compared below use a separate set of bits: 0x1 a width
// changed, 0x2 records were joined, 0x4 the run stopped, 0x8 a problem was found, 0x10 a separator
// count differs, 0x20 there was nothing to lay out. So 0x08 passed in asks for something else than
// 0x8 handed back.
constexpr uint32_t Measure = 0x01, KeepSize = 0x40, DetectNL = 0x08;

/// A document with the layout's hooks: a default column width and a progress object.
class CSepDoc : public CTestDoc {
public:
    // Columns that have no position yet get this width, which is why untouched layouts below read
    // 8, 16, 24.
    int32_t GetDefaultSepWidth() const override { return m_nDefault; }
    CDocProgress* GetProgress() override { return &m_progress; }
    int32_t m_nDefault = 8;
    CDocProgress m_progress;
};

/// A progress object whose clock is always due and that cancels at its k-th report.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int k) : m_nCancelAt(k)
    {
        // An interval of -1 and a last report far in the past make a report due whenever the clock
        // is asked. Half of INT64_MIN leaves room to subtract it from the current time without
        // overflow.
        m_nInterval = -1;
        m_nLastTime = INT64_MIN / 2;
    }
    // Returning false asks for the cancel. With k = 4, reports 1 to 3 return true and the fourth
    // returns false.
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports < m_nCancelAt; }
    int m_nCancelAt;
    int m_nReports = 0;
};

/// Sets the maximum column width for a test's life.
class CMaxWidth {
public:
    // The limit is a global, so the destructor must put the old value back even when an ASSERT
    // leaves the test early; otherwise later tests would measure with this limit.
    explicit CMaxWidth(int w) : m_saved(g_nMaxSepWidth) { g_nMaxSepWidth = w; }
    ~CMaxWidth() { g_nMaxSepWidth = m_saved; }

private:
    int m_saved;
};

// The parts of a validator message that the tests compare. In the cases below, id 404 reports a
// separator count that differs from the first line's and has column 0; id 449 reports bad quoting
// and its column is the unit of the offending quote, for example 4 in x,"y"z.
struct CMsg {
    uint32_t id;
    int64_t line;
    int32_t column;
    friend bool operator==(const CMsg&, const CMsg&) = default;
};

// Keeps the order of the list, so comparing the result also checks the order in which messages are
// delivered.
std::vector<CMsg> Simple(const std::vector<CDocValidatorMsg>& list)
{
    std::vector<CMsg> out;
    for (const CDocValidatorMsg& m : list)
        out.push_back({m.m_nId, m.m_nLine, m.m_nColumn});
    return out;
}

// The last line gets no line ending, so expected texts below end without CR LF.
void Fill(CSepDoc& doc, const std::vector<std::u16string>& lines, uint8_t mode)
{
    doc.AppendLines(lines, LineEndCrLf);
    doc.m_nCsvMode = mode;
}

// Checks and measures the whole document, with -1 for no single column. Joining is off unless
// multi is set, so by default each physical line is judged by itself.
uint32_t Layout(CSepDoc& doc, uint32_t flags, std::vector<CDocValidatorMsg>* msgs = nullptr, bool multi = false)
{
    const int64_t n = doc.GetLogicalLines();
    return doc.AdjustSepPos2(0, n, 0, n, multi, flags, -1, &doc.m_progress, msgs);
}

// ---- AdjustSepPos2 edge cases -------------------------------------------------------

struct CLayoutCase {
    const char* name;
    std::vector<std::u16string> lines;
    uint8_t mode;
    uint32_t flags;
    int maxWidth;                   // 0: no limit
    std::vector<int32_t> before;    // positions before the pass
    // The exact result word, so an unexpected extra bit fails the case too.
    uint32_t result;
    std::vector<int32_t> after;
    std::vector<CMsg> messages;
};

const CLayoutCase LayoutCases[] = {
    {"more_separators_later", {u"a,b,c,d", u"a,b,c,d,e,f", u"a,b,c,d"}, CsvMode, Measure, 0, {},
     0x18, {8, 16, 24, 32, 40, 48}, {{404, 1, 0}}},
    {"fewer_separators_later", {u"a,b,c", u"a"}, CsvMode, 0, 0, {}, 0x18, {8, 16, 24}, {{404, 1, 0}}},
    {"short_cells_keep_default", {u"ab\tc", u"d\te"}, TsvMode, Measure, 0, {}, 0, {8, 16}, {}},
    {"wide_cell_capped", {u"aaaaaaaaaaaaaaaaaaaa\tb"}, TsvMode, Measure, 10, {}, 0x1, {10, 18}, {}},
    {"wide_cell_widens", {u"aaaaaaaaaaaa\tb"}, TsvMode, Measure, 0, {}, 0x1, {14, 22}, {}},
    {"unchanged_text_second_run", {u"a\tb"}, TsvMode, Measure, 0, {8, 16}, 0, {8, 16}, {}},
    {"keep_size_keeps_longer_array", {u"a\tb"}, TsvMode, Measure | KeepSize, 0, {8, 16, 24, 32, 40}, 0,
     {8, 16, 24, 32, 40}, {}},
    {"shrinks_without_keep_size", {u"a\tb"}, TsvMode, Measure, 0, {8, 16, 24, 32, 40}, 0, {8, 16}, {}},
    {"bad_quotes", {u"a,b", u"x,\"y\"z"}, CsvMode, 0, 0, {}, 0x8, {8, 16}, {{449, 1, 4}}},
    {"bad_first_record", {u"\"a\"b,c", u"d,e"}, CsvMode, 0, 0, {}, 0x8, {8, 16}, {{449, 0, 2}}},
    {"edges_saturate_instead_of_wrapping", {u"a\tabcdefghijklmnop"}, TsvMode, Measure, 0, {2147483640}, 0x1,
     {2147483640, 2147483647}, {}},
    {"wide_characters_measured_in_columns", {u"\u4e00\u4e00\u4e00\u4e00\t\u4e00"}, TsvMode, Measure, 0, {}, 0x1,
     {10, 18}, {}},
};

class LayoutCaseTest : public ::testing::TestWithParam<CLayoutCase> {};

TEST_P(LayoutCaseTest, ResultPositionsAndMessages)
{
    const CLayoutCase& c = GetParam();
    // A limit of 0 in the table becomes the largest int, so the case does not depend on the value
    // the global had before.
    CMaxWidth limit(c.maxWidth ? c.maxWidth : 2147483647);
    CSepDoc doc;
    Fill(doc, c.lines, c.mode);
    // An empty list makes the pass create the columns itself; a filled one shows whether old
    // positions are kept, cut or widened.
    doc.m_anSepPos = c.before;
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(Layout(doc, c.flags, &msgs), c.result);
    EXPECT_EQ(doc.m_anSepPos, c.after);
    EXPECT_EQ(Simple(msgs), c.messages);
}

// The case names become parts of the test names, so they must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutCaseTest, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SepLayoutTest, SecondRunOnUnchangedTextReportsNoChange)
{
    CSepDoc doc;
    Fill(doc, {u"abcdefghijkl,b", u"c,defghijklmnop"}, CsvMode);
    EXPECT_EQ(Layout(doc, Measure), 0x1u);
    const std::vector<int32_t> laid = doc.m_anSepPos;
    EXPECT_EQ(Layout(doc, Measure), 0u);
    EXPECT_EQ(doc.m_anSepPos, laid);
}

// Columns 0 and 1 both hold 12 letters, but just column 1 is asked for: it grows from 8 to 14 and
// ends at 8 + 14 = 22. Column 2 keeps its width of 8 and moves from 24 to 30.
TEST(SepLayoutTest, OneColumnIsMeasuredFromItsIndex)
{
    CSepDoc doc;
    Fill(doc, {u"abcdefghijkl\tabcdefghijkl\tb"}, TsvMode);
    doc.m_anSepPos = {8, 16, 24};
    EXPECT_EQ(doc.AdjustSepPos2(0, 1, 0, 1, false, Measure, 1, &doc.m_progress, nullptr), 0x1u);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{8, 22, 30})) << "column 0 is not widened, column 2 shifts";
}

TEST(SepLayoutTest, HiddenLinesAreCheckedButNotMeasured)
{
    CSepDoc doc;
    Fill(doc, {u"a\tb", u"abcdefghijklmnopqrstuvwxyz\tb\tc", u"abcdefghijkl\tb"}, TsvMode);
    SetFilterInForce(doc, true);  // a filter is in force and hides line 1
    // The flag is set by hand, since turning the filter on does not choose the hidden lines here.
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(Layout(doc, Measure | 0x04, &msgs), 0x19u);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{14, 22, 30})) << "line 2 widens column 0, line 1 does not";
    EXPECT_EQ(Simple(msgs), (std::vector<CMsg>{{404, 1, 0}}));
    SetFilterInForce(doc, false);
}

TEST(SepLayoutTest, MessagesAreCappedAndOrderedByLineThenCell)
{
    CSepDoc doc;
    std::vector<std::u16string> lines = {u"x,y"};
    for (int i = 0; i < 150; ++i)
        lines.push_back(u"\"a\"b,c,d");  // a quote problem at unit 2 and one separator too many
    Fill(doc, lines, CsvMode);
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(Layout(doc, 0, &msgs), 0x18u);
    ASSERT_EQ(msgs.size(), 100u);
    for (size_t i = 0; i < msgs.size(); ++i) {
        const int64_t line = int64_t(i / 2) + 1;
        const CMsg want = i % 2 == 0 ? CMsg{404, line, 0} : CMsg{449, line, 2};
        EXPECT_EQ(Simple({msgs[i]}).front(), want) << i;
    }
}

TEST(SepLayoutTest, DroppedCountMessagesStillSetTheirBits)
{
    CSepDoc doc;
    std::vector<std::u16string> lines = {u"x,y"};
    for (int i = 0; i < 120; ++i)
        lines.push_back(u"\"a\"b,c");
    // The one line with a wrong count comes after 120 quoting problems have used up the limit of
    // 100. Bit 0x10 and the largest count of 2 can come from no other line, so they show that
    // checking goes on once the list is full.
    lines.push_back(u"a,b,c");
    Fill(doc, lines, CsvMode);
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(Layout(doc, 0, &msgs), 0x18u) << "the 404 was dropped; its bits stay";
    EXPECT_EQ(msgs.size(), 100u);
    for (const CDocValidatorMsg& m : msgs)
        EXPECT_EQ(m.m_nId, 449u);
    EXPECT_EQ(doc.m_nMaxSepCount, 2);
}

TEST(SepLayoutTest, InjectedMessageLimit)
{
    CSepDoc doc;
    Fill(doc, {u"a,b", u"a", u"a", u"a"}, CsvMode);
    // Three lines are short, but the limit keeps the first two by line order.
    doc.m_nValidatorMsgLimit = 2;
    std::vector<CDocValidatorMsg> msgs;
    Layout(doc, 0, &msgs);
    EXPECT_EQ(Simple(msgs), (std::vector<CMsg>{{404, 1, 0}, {404, 2, 0}}));
}

TEST(SepLayoutTest, NoFirstLineAndNoMode)
{
    // An empty document with a mode, and then a line without a mode, both end with 0x20. Progress
    // and message list may both be null here.
    CSepDoc doc;
    doc.m_nCsvMode = CsvMode;
    EXPECT_EQ(doc.AdjustSepPos2(0, 1, 0, 1, false, 0, -1, nullptr, nullptr), 0x20u);
    doc.m_nCsvMode = 0;
    doc.AppendLines({u"a"});
    EXPECT_EQ(doc.AdjustSepPos2(0, 1, 0, 1, false, 0, -1, nullptr, nullptr), 0x20u);
}

// ---- Operations on the separator positions -------------------------------------------

TEST(SepPosOpsTest, ViewToColumn)
{
    CSepDoc doc;
    doc.m_anSepPos = {10, 20};
    struct {
        int32_t x;
        bool beyond;
        // At an edge, beyond picks the column on the left and its absence the one on the right: x
        // = 20 gives 1 or 2. Past the last position, beyond goes on in default widths, so column 2
        // spans 20 to 28 and 29 falls in column 3. Without beyond the answer stays at column 2
        // however large x is.
        int32_t column;
    } const cases[] = {{5, false, 0},  {10, false, 1}, {20, true, 1},  {20, false, 2}, {21, true, 2},
                       {28, true, 2},  {29, true, 3},  {-3, false, 0}, {100, false, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(doc.ViewToColumn(c.x, c.beyond), c.column) << c.x << " beyond " << c.beyond;
}

TEST(SepPosOpsTest, AddRemoveSepPos)
{
    CSepDoc doc;
    doc.m_anSepPos = {10, 20};
    // Mode 2 toggles: 20 exists and is removed, while 5 is absent and is inserted in sorted order.
    doc.AddRemoveSepPos(20, 2);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10}));
    doc.AddRemoveSepPos(5, 2);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{5, 10}));
    // Both calls must change nothing: 7 is not there to be removed, and 10 must not be added
    // twice.
    doc.AddRemoveSepPos(7, 0);
    doc.AddRemoveSepPos(10, 1);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{5, 10})) << "0 only removes, 1 only adds";
    doc.AddRemoveSepPos(7, 1);
    doc.AddRemoveSepPos(5, 0);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{7, 10}));
}

TEST(SepPosOpsTest, ShrinkAndReadWithoutGrowing)
{
    CSepDoc doc;
    doc.m_anSepPos = {10, 30, 35};
    // Column 1 was 20 wide and falls back to the default 8, so it ends at 10 + 8 = 18. Column 2
    // keeps its width of 5 and ends at 23.
    doc.ShrinkSepPos(1);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 18, 23})) << "later columns keep their widths";
    // An index past the last column leaves the positions alone.
    doc.ShrinkSepPos(7);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 18, 23}));
    EXPECT_EQ(doc.GetSepPosDontAdd(-1), 0);
    EXPECT_EQ(doc.GetSepPosDontAdd(2), 23);
    // Index 4 is two columns past the end, so the answer is 23 + 2 * 8 = 39, worked out without
    // storing new positions.
    EXPECT_EQ(doc.GetSepPosDontAdd(4), 39);
    EXPECT_EQ(doc.m_anSepPos.size(), 3u);
    // -1 resets every column to the default width.
    doc.ShrinkSepPos(-1);
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{8, 16, 24}));
    doc.ReallocNumWidth(4);
    EXPECT_GE(doc.m_CharsetInfo.m_anLayout.size(), 20u);
}

// ---- Cancelling ---------------------------------------------------------------------

TEST(SepLayoutTest, CancelKeepsWhatWasDoneAndJoinsNothing)
{
    CSepDoc doc;
    Fill(doc, {u"a,b", u"\"x", u"y\",b", u"a", u"abcdefghijklmnopq,b", u"a", u"a"}, CsvMode);
    CCancelAt progress(4);
    std::vector<CDocValidatorMsg> msgs;
    const uint32_t result = doc.AdjustSepPos2(0, 7, 0, 7, true, Measure, -1, &progress, &msgs);
    EXPECT_EQ(result & 0x4u, 0x4u);
    EXPECT_EQ(result & 0x2u, 0u) << "no join is applied";
    EXPECT_EQ(doc.GetLineCount(), 7);
    // Reports come per record after the first one: lines 1-2 (one record), 3, 4, and the
    // fourth report, after line 5, cancels; line 6 is not checked.
    EXPECT_EQ(Simple(msgs), (std::vector<CMsg>{{404, 3, 0}, {404, 5, 0}}));
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{19, 27})) << "widths measured before the cancel stay";
}

TEST(SepLayoutTest, StopRequestWithoutProgressStopsTheRun)
{
    CSepDoc doc;
    Fill(doc, {u"a,b", u"a", u"a"}, CsvMode);
    doc.m_bLayoutStop = 1;
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(doc.AdjustSepPos2(0, 3, 0, 3, false, 0, -1, nullptr, &msgs) & 0x4u, 0x4u);
    EXPECT_TRUE(msgs.empty());
}

// ---- Joins of records that run over lines -------------------------------------------

TEST(SepLayoutTest, MultiLineRecordIsJoinedAndLaterMessagesFollow)
{
    CSepDoc doc;
    Fill(doc, {u"h1,h2", u"a,\"b", u"c\"", u"d", u"e,f"}, CsvMode);
    std::vector<CDocValidatorMsg> msgs;
    const uint32_t result = Layout(doc, Measure | DetectNL, &msgs, true);
    EXPECT_EQ(result & 0x2u, 0x2u);
    EXPECT_EQ(TextLines(doc), (std::vector<std::u16string>{u"h1,h2\r\n", u"a,\"b\r\nc\"\r\n", u"d\r\n", u"e,f"}));
    EXPECT_EQ(Simple(msgs), (std::vector<CMsg>{{404, 2, 0}})) << "the message names the line after the join";
    EXPECT_TRUE(doc.IsUndoEmpty()) << "a layout on an empty history records nothing";
}

TEST(SepLayoutTest, RecordOverAPassEndIsNotCheckedAgain)
{
    CSepDoc doc;
    Fill(doc, {u"h1,h2", u"a,\"b", u"c\"", u"d,e"}, CsvMode);
    std::vector<CDocValidatorMsg> msgs;
    // The count pass ends at line 2, inside the record of lines 1-2; the measure pass goes
    // on after the record's last line.
    const uint32_t result = doc.AdjustSepPos2(0, 4, 2, 4, true, Measure | DetectNL, -1, &doc.m_progress, &msgs);
    EXPECT_EQ(result & 0x18u, 0u);
    EXPECT_TRUE(msgs.empty());
    EXPECT_EQ(doc.GetLineCount(), 3);
}

TEST(SepLayoutTest, RecordsApartWithoutMultiLine)
{
    CSepDoc doc;
    Fill(doc, {u"h1,h2", u"a,\"b", u"c\""}, CsvMode);
    std::vector<CDocValidatorMsg> msgs;
    EXPECT_EQ(Layout(doc, 0, &msgs, false), 0x18u);
    EXPECT_EQ(Simple(msgs), (std::vector<CMsg>{{449, 1, 2}, {404, 2, 0}, {449, 2, 1}}));
    EXPECT_EQ(doc.GetLineCount(), 3);
}

TEST(SepLayoutTest, JoinsAfterAnEditAreOneUndoStep)
{
    CSepDoc doc;
    Fill(doc, {u"h1,h2", u"a,b", u"c\"", u"e,f"}, CsvMode);
    const std::vector<std::u16string> original = TextLines(doc);
    CPointU pos{2, 1};
    TypeText(doc, pos, u"\"");
    const std::vector<std::u16string> edited = TextLines(doc);
    ASSERT_EQ(edited[1], u"a,\"b\r\n");

    std::vector<CDocValidatorMsg> msgs;
    const uint32_t result = Layout(doc, DetectNL, &msgs, true);
    EXPECT_EQ(result & 0x2u, 0x2u);
    const std::vector<std::u16string> joined = TextLines(doc);
    EXPECT_EQ(joined, (std::vector<std::u16string>{u"h1,h2\r\n", u"a,\"b\r\nc\"\r\n", u"e,f"}));
    EXPECT_TRUE(msgs.empty());

    // The second argument picks the direction: false undoes, true redoes. Two steps exist, the
    // join and the typing, so a third undo must fail.
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(TextLines(doc), edited) << "undo splits the joined record again";
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(TextLines(doc), original);
    EXPECT_FALSE(UndoOnce(doc, false));

    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(TextLines(doc), edited);
    ASSERT_TRUE(UndoOnce(doc, true));
    EXPECT_EQ(TextLines(doc), joined) << "redo joins the record again";
    ASSERT_TRUE(UndoOnce(doc, false));
    EXPECT_EQ(TextLines(doc), edited);
}

// A join that records no step (the undo list was empty, or the history is off) leaves no
// redo behind: its records name lines the join moved.
TEST(SepLayoutTest, AJoinWithoutAStepLeavesNoRedoThatNamesMovedLines)
{
    for (const bool historyOff : {false, true}) {
        SCOPED_TRACE(historyOff ? "history_off" : "empty_undo_list");
        CSepDoc doc;
        Fill(doc, {u"h1,h2", u"a,\"b", u"c\"", u"x,y", u"p,q"}, CsvMode);
        CPointU pos{0, 3};
        TypeText(doc, pos, u"Z");
        if (historyOff) {
            CPointU more{0, 4};
            TypeText(doc, more, u"W");  // an older step stays in the undo list
        }
        // With the history on, this empties the undo list. In the other round it takes back W and
        // leaves the Z step, so there the switched-off history is what keeps the join from being
        // recorded.
        ASSERT_TRUE(UndoOnce(doc, false));
        ASSERT_FALSE(doc.IsRedoEmpty());
        // Off for the layout alone, so the redo tried below runs with the history on.
        doc.m_state.m_bHistoryOff = historyOff;
        const uint32_t result = Layout(doc, DetectNL, nullptr, true);
        doc.m_state.m_bHistoryOff = false;
        ASSERT_EQ(result & 0x2u, 0x2u);
        const std::vector<std::u16string> joined = TextLines(doc);
        EXPECT_EQ(joined[1], u"a,\"b\r\nc\"\r\n");
        EXPECT_TRUE(doc.IsRedoEmpty());
        // The older Z step names a moved line as well, so it must go along with the redo.
        EXPECT_TRUE(doc.IsUndoEmpty());
        EXPECT_FALSE(UndoOnce(doc, true));
        EXPECT_EQ(TextLines(doc), joined);
    }
}

// ---- Column commands on the real layout ----------------------------------------------

TEST(SepLayoutCommandsTest, QuotedTableTransposes)
{
    CSepDoc doc;
    Fill(doc, {u"\"a,1\",b,c,d", u"e,\"f\"\"\",g,h", u"i,j,k,\"l\""}, CsvMode);
    ASSERT_EQ(doc.TransposeCore(), 0);
    EXPECT_EQ(TextLines(doc).size(), 4u);
    // Quotes and doubled quotes move with their cell unchanged, so the result can be read as CSV
    // again.
    EXPECT_EQ(doc.TextOf(0), u"\"a,1\",e,i");
    EXPECT_EQ(doc.TextOf(1), u"b,\"f\"\"\",j");
    EXPECT_EQ(doc.TextOf(3), u"d,h,\"l\"");
}

TEST(SepLayoutCommandsTest, CoreWithoutProgressObjectLaysOut)
{
    // Uses the plain test document, without the progress object that CSepDoc supplies.
    CTestDoc doc;
    doc.AppendLines({u"a,b,c", u"d,e,f"}, LineEndCrLf);
    doc.m_nCsvMode = CsvMode;
    EXPECT_EQ(doc.ValidateCsv(-1, 0, -1, Measure), 0x1);
    EXPECT_EQ(doc.m_anSepPos.size(), 3u);
}

TEST(SepLayoutCommandsTest, TransposeRefusesInconsistentLines)
{
    CSepDoc doc;
    Fill(doc, {u"a,b,c", u"d,e"}, CsvMode);
    // A negative code means refusal, and the check has to come before any edit: the text must stay
    // as it was.
    EXPECT_LT(doc.TransposeCore(), 0);
    EXPECT_EQ(doc.TextOf(0), u"a,b,c");
}

TEST(SepLayoutCommandsTest, SixteenLineCsvIsDetected)
{
    CSepDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 16; ++i)
        lines.push_back(u"\"n" + std::u16string(1, char16_t(u'a' + i)) + u"\",2,x y");
    // The empty last line gives the sixteenth row a line ending.
    lines.push_back(u"");
    doc.AppendLines(lines, LineEndCrLf);
    EXPECT_EQ(doc.DetectSep(CsvMode), 1);
    EXPECT_EQ(doc.DetectSep(TsvMode), 0) << "one column is not above the threshold";
    EXPECT_EQ(doc.m_nCsvMode, 0) << "detection keeps the document's mode";
    doc.m_nCsvMode = 0;
    CSepDoc bad;
    // One row with two cells instead of three is enough to reject the format.
    lines[5] = u"a,b";
    bad.AppendLines(lines, LineEndCrLf);
    EXPECT_EQ(bad.DetectSep(CsvMode), 0);
}

TEST(SepLayoutCommandsTest, CheckSepCountJoinsRecords)
{
    CSepDoc doc;
    Fill(doc, {u"a,b", u"\"x", u"y\",z"}, CsvMode);
    // The return value tells whether something was joined: 1 when three lines become two, and 0 on
    // the repeat.
    EXPECT_EQ(doc.CheckSepCount(0, -1, nullptr, true, false), 1);
    EXPECT_EQ(doc.GetLineCount(), 2);
    EXPECT_EQ(doc.CheckSepCount(0, -1, nullptr, true, false), 0) << "nothing left to join";
}

// The separator count check of a command that checks a range once reads rows: a record
// whose quoted cell holds line breaks is one row, never its later lines rows of their own
// (whose separators inside the cell would widen the layout), also when the range starts on
// such a later line; its lines stay apart. The check of a typed line reads that line by
// itself: a later line of a record counts its own separators.
TEST(SepLayoutCommandsTest, CheckSepCountOfRowsReadsRecordsOverLinesAsRows)
{
    struct CCase {
        const char* name;
        // The end is exclusive, and -1 stands for the end of the document.
        int64_t first, end;
        bool rows;
        size_t columns;
    };
    const CCase cases[] = {
        {"whole document by rows", 0, -1, true, 2},
        {"the record's first line by rows", 1, 2, true, 2},
        {"the record's later line by rows", 2, 3, true, 2},
        {"its last line by rows", 3, 4, true, 2},
        {"after it by rows", 4, 5, true, 2},
        {"the range from the later line to the end by rows", 2, -1, true, 2},
        {"the record's later line by itself", 2, 3, false, 5},
        {"a line after it by itself", 4, 5, false, 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSepDoc doc;
        Fill(doc, {u"a,b", u"\"p", u",,,,", u"q,,,\",c", u"d,e"}, CsvMode);
        doc.m_anSepPos = {4, 8};
        if (c.rows) {
            doc.CheckSepCountOfRows(c.first, c.end, nullptr);
        } else {
            doc.CheckSepCount(c.first, c.end, nullptr, false, true);
        }
        EXPECT_EQ(doc.m_anSepPos.size(), c.columns);
        EXPECT_EQ(doc.GetLineCount(), 5) << "the record's lines stay apart";
        EXPECT_EQ(doc.TextOf(2), u",,,,");
    }
    // A row with more cells than the layout widens it.
    CSepDoc doc;
    Fill(doc, {u"a,b", u"\"p", u"q\",c,d"}, CsvMode);
    doc.m_anSepPos = {4, 8};
    doc.CheckSepCountOfRows(2, 3, nullptr);
    EXPECT_EQ(doc.m_anSepPos.size(), 3u);
}

}  // namespace
