// The pane's numbering over a real document object: numbered lines at the caret and over a
// selection with one undo step, the refusals, the 64-bit run, out of memory and a cancel
// leaving the document as it was, box and multi-selection numbering against a model of
// the rows (skip and restart at empty lines), and the line count the dialog proposes.

#include "core/view/numbering.h"
#include "core/view/numbering_writers.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/view/pane_fixture.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <sstream>

namespace {

// The hex values lie above the int32_t maximum, so the casts make these four codes negative. That
// is why the tests check success with EXPECT_GE(..., 0) and a refusal by its exact code.
constexpr int32_t NotDone = int32_t(0x80004005u);
constexpr int32_t BadArgument = int32_t(0x80070057u);
constexpr int32_t OutOfMemory = int32_t(0x8007000Eu);
constexpr int32_t Cancelled = int32_t(0x80004004u);

// Reads by logical line, so hidden lines are part of the result and a wrapped line is one entry.
// The filter tests depend on this to see that hidden text stayed as it was.
std::vector<std::u16string> DocLines(CPaneDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.Line(y));
    return out;
}

// Widens char by char, which is right for ASCII alone; the callers pass digits, signs and letters
// from to_chars or to_string.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Works per UTF-16 unit: anything outside 0x20 to 0x7E becomes '?', so a surrogate pair shows as
// two of them.
std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c >= 0x20 && c < 0x7F ? char(c) : '?';
    return out;
}

// The bar ends a line rather than separating two, so empty lines stay visible: {"a", ""} gives
// "a||" while {"a"} gives "a|".
std::string Joined(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += Narrow(l) + "|";
    return out;
}

/// Everything a failed command must leave as it was.
struct CDocState {
    // Copies the text, so the snapshot stays as taken while the document is edited. Take it after
    // Load and any set-up, just before the command under test.
    explicit CDocState(CPaneDoc& doc)
        : lines(DocLines(doc)), history(doc.m_UndoList.Size()), modified(doc.m_bModified != 0)
    {
    }
    bool operator==(const CDocState& o) const
    {
        return lines == o.lines && history == o.history && modified == o.modified;
    }
    std::vector<std::u16string> lines;
    // Number of undo entries. It catches a refused command that left an undo step behind although
    // the text is unchanged.
    size_t history;
    bool modified;
};

class PaneNumbering : public ::testing::Test {
protected:
    void Load(const std::vector<std::u16string>& lines)
    {
        doc.Load(lines);
        pane.view.SetLogicalCaretData({0, 0}, false);
    }
    // Writes the box straight into the view data, with a and b as {column, line} in logical lines,
    // and puts the caret on the end corner b. Equal columns give a box of no width, which inserts
    // without replacing text.
    void Box(CPointU a, CPointU b)
    {
        CViewData& d = pane.data();
        d.m_bSel = 1;
        d.m_bBox = 1;
        d.m_ptSelStart = a;
        d.m_ptSelEnd = b;
        pane.view.SetLogicalCaretData(b, false);
    }
    /// One caret per listed line, at column 0 (the array ordered bottom first).
    void Carets(const std::vector<int64_t>& lines)
    {
        // The list must be ascending and not empty: the caret is placed on lines.back(), which has
        // to be the bottom line.
        CViewData& d = pane.data();
        d.m_pSelArray = new std::vector<CSel>;
        // The test k-- > 0 compares before it decrements, so the unsigned index runs from size - 1
        // down to 0 without wrapping. {0, 2, 4} is stored as 4, 2, 0.
        for (size_t k = lines.size(); k-- > 0;)
            d.m_pSelArray->push_back(MakeSel({0, lines[k]}, {0, lines[k]}, {0, lines[k]}));
        d.m_bSel = 1;
        pane.view.SetLogicalCaretData({0, lines.back()}, false);
    }
    // Passes the status through unchanged. Flags of 0 mean decimal numbers with no special
    // handling of empty lines.
    int32_t Number(const char16_t* start, const char16_t* increment, int64_t lines, uint32_t flags = 0)
    {
        return pane.view.InsertNumbering(start, increment, lines, flags);
    }
    // Members are built in this order and destroyed in reverse: the pane refers to doc, so doc
    // must come before it, and the guard outlives both.
    CPaneSettingsGuard settings;
    CPaneDoc doc;
    CTestPaneView pane{doc};
};

// ---- at the caret ---------------------------------------------------------------------

TEST_F(PaneNumbering, LinesBeforeTheCaretLineAreOneUndoStep)
{
    Load({u"abc"});
    // Drops the calls recorded during loading, so the Called checks below can be met by the
    // numbering alone.
    pane.window.Clear();
    EXPECT_GE(Number(u"1", u"1", 3), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"1", u"2", u"3", u"abc"}));
    EXPECT_TRUE(pane.window.Called("OnTextEdited"));
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));
    // UndoRedo(false) undoes and UndoRedo(true) redoes. One undo that brings back the bare "abc"
    // shows that the three inserted lines form a single step.
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), std::vector<std::u16string>{u"abc"});
    EXPECT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"1", u"2", u"3", u"abc"}));
}

// Numbering from a caret after a line's text writes the numbers as a column and adds the lines
// it needs below the end: the view's rows follow (before, the pane kept one row and drew only
// the first line of the eleven).
TEST_F(PaneNumbering, LinesAddedBelowTheEndAreViewRows)
{
    Load({u"x"});
    pane.view.SetLogicalCaretData({1, 0}, false);
    EXPECT_GE(Number(u"1", u"1", 10), 0);
    const std::vector<std::u16string> lines = DocLines(doc);
    // With no wrapping and no filter, logical lines, lines and view rows must all agree; a row
    // count left behind by the insertion shows up in the next check.
    ASSERT_EQ(lines.size(), doc.GetLineCount());
    EXPECT_EQ(doc.GetViewLineCount(), doc.GetLineCount()) << Joined(lines);
    EXPECT_EQ(lines.front(), u"x1");
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), std::vector<std::u16string>{u"x"});
    EXPECT_EQ(doc.GetViewLineCount(), 1);
    EXPECT_EQ(pane.view.UndoRedo(true), 1);
    EXPECT_EQ(DocLines(doc), lines);
    EXPECT_EQ(doc.GetViewLineCount(), doc.GetLineCount());
    // Over a stream selection of the middle line of three, the lines after it renumber too.
    CPaneDoc three;
    three.Load({u"a", u"b", u"c"});
    CTestPaneView p(three);
    CViewData& d = p.data();
    d.m_bSel = 1;
    // The selection covers the text "b" but not its line break. The numbers replace "b", each
    // followed by a break, and the break that belonged to "b" then leaves the empty line between
    // "3" and "c".
    d.m_ptSelStart = {0, 1};
    d.m_ptSelEnd = {1, 1};
    p.view.SetLogicalCaretData({1, 1}, false);
    EXPECT_GE(p.view.InsertNumbering(u"1", u"1", 3, 0), 0);
    EXPECT_EQ(Joined(DocLines(three)), Joined({u"a", u"1", u"2", u"3", u"", u"c"}));
    EXPECT_EQ(three.GetViewLineCount(), three.GetLineCount());
}

TEST_F(PaneNumbering, RunsAtTheCaret)
{
    // Expectations follow from how the start text is split. Digits are the number and the rest is
    // kept around it, so "-5" is the prefix "-" with 5 counting up to 6 and 7. Leading zeros set a
    // width: "007" pads to three digits, giving "010" after "009". Negative results are not
    // padded, so "03" with step -2 goes 03, 01, -1. An empty increment counts as 0, and a start
    // too large for 64 bits is held at 9223372036854775807.
    struct CCase {
        const char* name;
        std::u16string start, increment;
        int64_t lines;
        uint32_t flags;
        std::vector<std::u16string> expect;
    } cases[] = {
        {"padded", u"007", u"1", 5, 0, {u"007", u"008", u"009", u"010", u"011"}},
        {"lone_zero_not_padded", u"0", u"1", 2, 0, {u"0", u"1"}},
        {"words_around", u"Item 9.", u"1", 3, 0, {u"Item 9.", u"Item 10.", u"Item 11."}},
        {"minus_is_prefix", u"-5", u"1", 3, 0, {u"-5", u"-6", u"-7"}},
        {"negative_step", u"3", u"-2", 4, 0, {u"3", u"1", u"-1", u"-3"}},
        {"negatives_not_padded", u"03", u"-2", 4, 0, {u"03", u"01", u"-1", u"-3"}},
        {"empty_increment", u"4", u"", 2, 0, {u"4", u"4"}},
        {"hex", u"ff", u"1", 3, ovNumHexadecimal, {u"ff", u"100", u"101"}},
        {"hex_capitals", u"ff", u"1", 3, ovNumHexadecimal | ovNumCapitalLetters, {u"FF", u"100", u"101"}},
        {"hex_padded", u"0F", u"1", 3, ovNumHexadecimal, {u"0f", u"10", u"11"}},
        {"binary", u"1", u"1", 4, ovNumBinary, {u"1", u"10", u"11", u"100"}},
        {"octal", u"7", u"1", 2, ovNumOctal, {u"7", u"10"}},
        {"characters", u"A", u"1", 3, ovNumOther, {u"A", u"B", u"C"}},
        {"supplementary_characters", u"\xD83D\xDE00", u"1", 2, ovNumOther, {u"\xD83D\xDE00", u"\xD83D\xDE01"}},
        {"past_32_bits", u"2147483646", u"1", 2, 0, {u"2147483646", u"2147483647"}},
        // The 32-bit writer would wrap the second value to -2147483648.
        {"past_32_bits_at_once", u"2147483647", u"1", 2, 0, {u"2147483647", u"2147483648"}},
        {"below_32_bits", u"0", u"-2147483648", 3, 0, {u"0", u"-2147483648", u"-4294967296"}},
        {"most_negative_step", u"0", u"-9223372036854775808", 2, 0, {u"0", u"-9223372036854775808"}},
        {"saturated_start", u"99999999999999999999", u"0", 1, 0, {u"9223372036854775807"}},
    };
    // Each case gets its own document and view, so no caret or undo entry carries over. The line
    // "end" must follow the run untouched, which shows that the last number has its own line break
    // too.
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CPaneDoc d;
        d.Load({u"end"});
        CTestPaneView p(d);
        EXPECT_GE(p.view.InsertNumbering(c.start.c_str(), c.increment.c_str(), c.lines, c.flags), 0);
        std::vector<std::u16string> expect = c.expect;
        expect.push_back(u"end");
        EXPECT_EQ(Joined(DocLines(d)), Joined(expect));
    }
}

TEST_F(PaneNumbering, AWidthPastTheMostDigitsIsRefusedBeforeAnyBuffer)
{
    // The start's zeros ask for the width every number is padded to: past 1024 digits the
    // run is refused at once, and nothing is inserted.
    Load({u"abc"});
    // 1100 zeros and a 1 ask for a width of 1101 digits, past the limit of 1024. The count of a
    // million would make the text very large if the width were checked late.
    const std::u16string zeros = std::u16string(1100, u'0') + u"1";
    EXPECT_EQ(uint32_t(Number(zeros.c_str(), u"1", 1000000)), 0x80070057u);
    EXPECT_EQ(DocLines(doc), std::vector<std::u16string>{u"abc"});
    // 1023 zeros and a 1 make exactly 1024 digits, the largest width still accepted. Two numbers
    // and "abc" then give three lines.
    const std::u16string most = std::u16string(1023, u'0') + u"1";
    EXPECT_GE(Number(most.c_str(), u"1", 2), 0);
    EXPECT_EQ(DocLines(doc).size(), 3u);
}

TEST_F(PaneNumbering, ReplacesAPlainSelection)
{
    Load({u"hello world"});
    CViewData& d = pane.data();
    // Columns 6 to 11 are "world", with the end exclusive. The first number joins "hello " and the
    // break after the second leaves the empty last line.
    d.m_ptSelStart = {6, 0};
    d.m_ptSelEnd = {11, 0};
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData({11, 0}, false);
    EXPECT_GE(Number(u"1", u"1", 2), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"hello 1", u"2", u""}));
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), std::vector<std::u16string>{u"hello world"});
}

TEST_F(PaneNumbering, RefusalsChangeNothing)
{
    Load({u"abc", u"def"});
    // One snapshot serves all the refusals in this test, since none of them may alter text,
    // history or the modified flag.
    const CDocState before(doc);
    // A null pointer is refused, unlike an empty increment, which counts as 0. The calls after it
    // cover a decimal start without a digit, an increment with a plus sign, a leading space or
    // trailing letters, and a character run that starts with more than one character.
    EXPECT_EQ(Number(nullptr, u"1", 3), BadArgument);
    EXPECT_EQ(Number(u"1", nullptr, 3), BadArgument);
    EXPECT_EQ(Number(u"abc", u"1", 3), BadArgument);
    EXPECT_EQ(Number(u"1", u"+1", 3), BadArgument);
    EXPECT_EQ(Number(u"1", u" 1", 3), BadArgument);
    EXPECT_EQ(Number(u"1", u"1a", 3), BadArgument);
    EXPECT_EQ(Number(u"AB", u"1", 3, ovNumOther), BadArgument);
    EXPECT_TRUE(CDocState(doc) == before);

    pane.window.Clear();
    EXPECT_EQ(Number(u"1", u"1", 0), 0) << "no lines is no error";
    EXPECT_EQ(Number(u"1", u"1", -3), 0);
    EXPECT_TRUE(CDocState(doc) == before);
    EXPECT_TRUE(pane.window.Called("OnTextEdited")) << "the window is told all the same";
    EXPECT_TRUE(pane.window.Called("OnCaretMoved 1"));

    // The dialog's upper limit is one more than the insertion accepts.
    int64_t lines = 1, limit = 0;
    uint32_t flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    // With two lines loaded the limit is 0xFFFFFFFFFF - 2, about 1.1 trillion. The call can return
    // in reasonable time just because the count is refused before any number is written.
    EXPECT_EQ(Number(u"1", u"1", limit), NotDone);
    EXPECT_TRUE(CDocState(doc) == before);

    doc.m_bReadOnly = 1;
    pane.window.Clear();
    EXPECT_EQ(Number(u"1", u"1", 3), NotDone);
    EXPECT_TRUE(CDocState(doc) == before);
    doc.m_bReadOnly = 0;
}

TEST_F(PaneNumbering, CharacterRunPastUnicodeWritesNothing)
{
    Load({u"abc"});
    const CDocState before(doc);
    // The pair is U+10FFFF, the last code point. The first value is valid and the second is not,
    // and the whole run is refused instead of stopping halfway.
    EXPECT_EQ(Number(u"\xDBFF\xDFFF", u"1", 2, ovNumOther), BadArgument);
    EXPECT_TRUE(CDocState(doc) == before);
    // From U+0001 with step -1 the values are 1, 0 and -1, so the third one causes the refusal.
    EXPECT_EQ(Number(u"\x0001", u"-1", 3, ovNumOther), BadArgument) << "below U+0000";
    EXPECT_TRUE(CDocState(doc) == before);
    EXPECT_GE(Number(u"B", u"-1", 2, ovNumOther), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"B", u"A", u"abc"}));
}

// ---- out of memory and cancel ------------------------------------------------------------

int g_nAllocCalls = 0;
// One-based number of the allocation that fails. Because the counter is raised before the
// comparison, 0 never matches and lets all requests through.
int g_nFailAt = 0;
// Fails a single chosen request and hands the others to the normal allocator. Reset g_nAllocCalls
// before use, as the count runs on between calls.
void* FailingAlloc(uint64_t bytes, uint64_t alignment)
{
    return ++g_nAllocCalls == g_nFailAt ? nullptr : ov::AlignedAllocNoThrow(bytes, alignment);
}

TEST_F(PaneNumbering, OutOfMemoryAtAGrowthLeavesTheDocument)
{
    Load({u"abc"});
    const CDocState before(doc);
    // Numbers of 16 digits outgrow the first estimate of 10 units a line.
    g_nAllocCalls = 0;
    g_nFailAt = 1;
    // The hook is global, so it is in place just for this one call and is set back to null before
    // the checks. The second run below then allocates normally.
    g_pfnNumberingAlloc = FailingAlloc;
    const int32_t status = Number(u"1000000000000000", u"1", 20000);
    g_pfnNumberingAlloc = nullptr;
    EXPECT_EQ(status, OutOfMemory);
    // One call in total: the run gives up at the failed request and neither retries nor asks for a
    // smaller block.
    EXPECT_EQ(g_nAllocCalls, 1);
    EXPECT_TRUE(CDocState(doc) == before);
    EXPECT_GE(Number(u"1000000000000000", u"1", 20000), 0) << "with memory it goes through";
    EXPECT_EQ(doc.GetLogicalLines(), 20001);
    // 1000000000000000 + 19999, the last of the 20000 numbers, with "abc" on the line after it.
    EXPECT_EQ(doc.Line(19999), u"1000000000019999");
}

/// Counts its reports and answers "cancelled" at the n-th.
class CCancelAtReport : public CProgressDlg {
public:
    // n is one-based: with 2, the first report continues and the second cancels.
    explicit CCancelAtReport(int n) : m_nAt(n) {}
    // Returning false asks the running command to stop. The answer is false at the n-th report
    // alone, so a command that ignored it would go on reporting and m_nReports would end above n.
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        return ++m_nReports != m_nAt;
    }
    int m_nAt, m_nReports = 0;
};

int64_t g_nClockSteps = 0;
// The k-th read adds k seconds to the real clock, so two reads always lie at least a second apart
// and the test does not depend on the speed of the machine. The counter is not reset, which keeps
// the time from running backwards.
int64_t SecondPerRead() { return SteadyMilliseconds() + 1000 * ++g_nClockSteps; }

TEST_F(PaneNumbering, CancelAtTheSecondReportInsertsNothing)
{
    Load({u"abc"});
    const CDocState before(doc);
    CCancelAtReport progress(2);
    doc.m_pProgress = &progress;
    pane.view.m_tuning.m_pfnClock = SecondPerRead;
    EXPECT_EQ(Number(u"1", u"1", 100000), Cancelled);
    // Exactly two reports show that the run stopped at the cancel and did not just discard its
    // result at the end.
    EXPECT_EQ(progress.m_nReports, 2);
    EXPECT_EQ(progress.m_wTitle, 541);
    EXPECT_EQ(progress.m_wMessage, 534);
    EXPECT_TRUE(CDocState(doc) == before);
    // A cancel at the report after the text (the 100,000th line is one) inserts nothing.
    CCancelAtReport last(5);
    doc.m_pProgress = &last;
    EXPECT_EQ(Number(u"1", u"1", 99999), Cancelled);
    EXPECT_TRUE(CDocState(doc) == before);
    // The progress objects are locals while doc belongs to the fixture and outlives them, so the
    // pointer must be cleared before the test body ends.
    doc.m_pProgress = nullptr;
}

// ---- box and multi-selection ---------------------------------------------------------------

/// The rows' numbers as box numbering writes them: the counter moves on every numbered
/// row; an empty line restarts it (0x8) and gets no number (0x4).
std::vector<std::u16string> ModelRows(const std::vector<std::u16string>& lines, const std::vector<int64_t>& rows,
                                      int64_t first, int64_t step, int base, int32_t width, uint32_t flags,
                                      const std::u16string& prefix, const std::u16string& suffix)
{
    std::vector<std::u16string> out = lines;
    // Starts one step before the first value, because the loop adds the step before it writes:
    // first 5 with step -3 starts at 8 and yields 5, 2, -1. Unsigned arithmetic keeps any wrap
    // defined.
    uint64_t counter = uint64_t(first) - uint64_t(step);
    for (int64_t y : rows) {
        const bool empty = lines[size_t(y)].empty();
        // The restart must come before the skip, since with both flags an empty row does both. For
        // rows "a", "", "b" from 3 by 1: both flags give 3, none, 3; restart alone gives 3, 3, 4;
        // skip alone gives 3, none, 4.
        if ((flags & ovNumRestartNumEmpty) && empty)
            counter = uint64_t(first) - uint64_t(step);
        if ((flags & ovNumSkipEmptyLines) && empty)
            continue;
        counter += uint64_t(step);
        const int64_t v = int64_t(counter);
        // Negating in unsigned arithmetic also gives the right magnitude for the most negative
        // 64-bit value, which has no positive counterpart as int64_t.
        const uint64_t mag = v < 0 ? 0 - counter : counter;
        // A 64-bit magnitude needs at most 64 digits, in base 2, so to_chars cannot run out of
        // room and its error code is not checked.
        char digits[80];
        std::string text(digits, std::to_chars(digits, digits + sizeof digits, mag, base).ptr);
        if (flags & ovNumCapitalLetters)
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        // Zeros go in front of non-negative values alone, and a value wider than the width is kept
        // whole: with width 3, "a" becomes "00a" and "1000" stays.
        if (v >= 0 && int32_t(text.size()) < width)
            text.insert(0, size_t(width) - text.size(), '0');
        // The sign stands between prefix and digits, and the whole text goes in front of the row
        // because boxes and carets in the random test sit at column 0.
        out[size_t(y)] = prefix + (v < 0 ? u"-" : u"") + Widen(text) + suffix + out[size_t(y)];
    }
    return out;
}

TEST_F(PaneNumbering, BoxAndCaretsMatchTheRowModel)
{
    // The fixed seed gives the same 60 rounds on each run. Results are taken with % rather than a
    // distribution, whose output differs between libraries. An added or moved rng() call changes
    // all the draws after it.
    std::mt19937_64 rng(7);
    const std::u16string texts[] = {u"", u"a", u"bc", u"xyz"};
    const std::u16string prefixes[] = {u"", u"No. ", u"#"};
    const std::u16string suffixes[] = {u"", u":", u")"};
    // bases and formats are parallel: index f picks the base for the model and the matching flag
    // for the view, so keep their order in step.
    const int bases[] = {10, 16, 8, 2};
    const uint32_t formats[] = {0, ovNumHexadecimal, ovNumOctal, ovNumBinary};
    for (int round = 0; round < 60; ++round) {
        CPaneDoc d;
        std::vector<std::u16string> lines;
        for (int i = 0; i < 12; ++i)
            lines.push_back(texts[rng() % 4]);
        d.Load(lines);
        CTestPaneView p(d);
        const int f = int(rng() % 4);
        const int64_t first = int64_t(rng() % 40);
        // The cast comes before the subtraction so that the range is -3 to 3; 0 repeats one number
        // and negative steps take the run below zero.
        const int64_t step = int64_t(rng() % 7) - 3;
        const bool padded = rng() % 3 == 0;
        char digits[80];
        std::string number(digits, std::to_chars(digits, digits + sizeof digits, first, bases[f]).ptr);
        // Two leading zeros ask for padding: 10 becomes "0010" with width 4, and 0 becomes "000"
        // with width 3. Without them the model uses width 1, which never pads.
        if (padded)
            number = "00" + number;
        const int32_t width = padded ? int32_t(number.size()) : 1;
        const std::u16string prefix = prefixes[rng() % 3], suffix = suffixes[rng() % 3];
        const std::u16string start = prefix + Widen(number) + suffix;
        const std::u16string increment = Widen(std::to_string(step));
        uint32_t flags = formats[f];
        if (rng() % 2)
            flags |= ovNumSkipEmptyLines;
        if (rng() % 2)
            flags |= ovNumRestartNumEmpty;
        if (f == 1 && rng() % 2)
            flags |= ovNumCapitalLetters;
        std::vector<int64_t> rows;
        const bool box = rng() % 2 == 0;
        if (box) {
            // top is 0 to 5 and bottom at most 10, so the box always lies inside the 12 lines.
            const int64_t top = int64_t(rng() % 6), bottom = top + int64_t(rng() % 6);
            for (int64_t y = top; y <= bottom; ++y)
                rows.push_back(y);
            CViewData& v = p.view.m_ViewData;
            v.m_bSel = 1;
            v.m_bBox = 1;
            v.m_ptSelStart = {0, top};
            v.m_ptSelEnd = {0, bottom};
            p.view.SetLogicalCaretData({0, bottom}, false);
        } else {
            for (int64_t y = 0; y < 12; ++y)
                if (rng() % 2)
                    rows.push_back(y);
            // At least one row is needed, because rows.back() below places the caret.
            if (rows.empty())
                rows.push_back(3);
            CViewData& v = p.view.m_ViewData;
            v.m_pSelArray = new std::vector<CSel>;
            for (size_t k = rows.size(); k-- > 0;)
                v.m_pSelArray->push_back(MakeSel({0, rows[k]}, {0, rows[k]}, {0, rows[k]}));
            v.m_bSel = 1;
            p.view.SetLogicalCaretData({0, rows.back()}, false);
        }
        std::ostringstream log;
        log << "round " << round << (box ? " box" : " carets") << " start '" << Narrow(start) << "' step " << step
            << " flags " << std::hex << flags << std::dec << " lines " << Joined(lines);
        const std::vector<std::u16string> expect =
            ModelRows(lines, rows, first, step, bases[f], width, flags, prefix, suffix);
        // The count of 1 plays no part here: the rows of the box or the carets decide how many
        // numbers are written, and the model takes no count either.
        const int32_t status = p.view.InsertNumbering(start.c_str(), increment.c_str(), 1, flags);
        // A numbered row gains at least one digit, so equal text can only mean that all the chosen
        // rows were empty and skipped.
        if (expect == lines) {
            // Every row skipped: nothing numbered.
            EXPECT_EQ(status, NotDone) << log.str();
        } else {
            ASSERT_EQ(status, 0) << log.str();
        }
        ASSERT_EQ(Joined(DocLines(d)), Joined(expect)) << log.str();
        // A round that numbered nothing must not be undone, as it added no step to the history.
        if (expect != lines) {
            ASSERT_EQ(p.view.UndoRedo(false), 1) << log.str();
            ASSERT_EQ(Joined(DocLines(d)), Joined(lines)) << "one undo step; " << log.str();
        }
    }
}

TEST_F(PaneNumbering, BoxNumbersInTheBoxColumn)
{
    Load({u"ab", u"cd", u"ef"});
    // Column 1 at both corners: a box without width, so the text goes between the two letters of
    // each line and nothing is replaced.
    Box({1, 0}, {1, 2});
    EXPECT_EQ(Number(u"No. 1:", u"1", 99), 0) << "the count is not used";
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"aNo. 1:b", u"cNo. 2:d", u"eNo. 3:f"}));
}

TEST_F(PaneNumbering, BoxFormatsFiveToSevenAreDecimalNotCharacters)
{
    Load({u"", u""});
    Box({0, 0}, {0, 1});
    // 0x500 puts the value 5 in the bits from 8 up, the first of the formats named by the test.
    EXPECT_EQ(Number(u"7", u"1", 2, 0x500), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"7", u"8"}));
}

TEST_F(PaneNumbering, BoxPadsBeyondSixtyFourDigits)
{
    Load({u"", u""});
    Box({0, 0}, {0, 1});
    // Seventy digits, more than the 64 that any 64-bit value needs even in binary, so the zeros
    // must come from the width and not from the converted number.
    const std::u16string start = std::u16string(69, u'0') + u"9";
    EXPECT_EQ(Number(start.c_str(), u"1", 1), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{start, std::u16string(68, u'0') + u"10"}))
        << "the width is the start's 70 digits";
}

TEST_F(PaneNumbering, BoxCharacterRunPastUnicodeWritesNothing)
{
    Load({u"a", u"b", u"c"});
    Box({0, 0}, {0, 2});
    const CDocState before(doc);
    // The start is U+10FFFE: rows 0 and 1 would still get valid characters and row 2 would pass
    // U+10FFFF. The first two rows must stay unnumbered as well.
    EXPECT_EQ(Number(u"\xDBFF\xDFFE", u"1", 1, ovNumOther), BadArgument);
    EXPECT_TRUE(CDocState(doc) == before);
    // The box stays the box the user made, not a selection per row.
    const CViewData& d = pane.data();
    EXPECT_TRUE(d.m_bSel && d.m_bBox && !d.m_pSelArray);
    EXPECT_TRUE(PosEqual(d.m_ptSelStart, {0, 0}) && PosEqual(d.m_ptSelEnd, {0, 2}) &&
                PosEqual(d.m_ptLogicalCaret, {0, 2}));
    // Runs on the same box without setting it again, so it also depends on the refused call having
    // left the selection alone.
    EXPECT_EQ(Number(u"x", u"1", 1, ovNumOther), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"xa", u"yb", u"zc"}));
}

// ---- the proposed number of lines ----------------------------------------------------------

TEST_F(PaneNumbering, ProposedLines)
{
    Load(NumberedLines(10));
    int64_t lines = 7, limit = 0;
    // Bit 0 is set on entry along with two other bits, so the check can tell clearing that one bit
    // from overwriting the whole value.
    uint32_t flags = 0x13;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 7) << "without a selection the caller's count stays";
    EXPECT_EQ(flags, 0x12u) << "bit 0 cleared, the rest kept";
    // The limit shrinks by the number of lines already in the document, ten here.
    EXPECT_EQ(limit, 0xFFFFFFFFFF - 10);

    CViewData& d = pane.data();
    d.m_ptSelStart = {2, 3};
    d.m_ptSelEnd = {1, 5};
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData({1, 5}, false);
    flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(flags, uint32_t(NumLinesFixed));
    // Ends the plain selection before the carets are set up, so the next count comes from the
    // array of five.
    d.m_bSel = 0;

    Carets({0, 2, 4, 6, 8});
    flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(flags, uint32_t(NumLinesFixed));
}

TEST_F(PaneNumbering, ProposedLinesCountWrappedRows)
{
    // The wrap settings come before Load, so the rows are laid out with them; this test makes no
    // ReCalcPos call of its own.
    doc.m_byWrapMode = 2;
    doc.m_nFixedWrapWidth = 10;
    Load({u"0123456789abcdefghij", u"short", u"x"});
    // Makes sure wrapping took effect. At width 10 the first line fills two rows, and with "short"
    // the selection spans 3 rows; unwrapped it would be 2.
    ASSERT_GT(doc.GetViewLineCount(), doc.GetLogicalLines());
    CViewData& d = pane.data();
    d.m_ptSelStart = {0, 0};
    d.m_ptSelEnd = {1, 1};
    d.m_bSel = 1;
    pane.view.SetLogicalCaretData({1, 1}, false);
    int64_t lines = 1, limit = 0;
    uint32_t flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 3) << "the wrapped line counts once per row";
}

TEST_F(PaneNumbering, ProposedLinesOfACellSelection)
{
    CTestModes modes;
    Load({u"a,b", u"c,d", u"e,f", u"g,h", u"i,j"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    // The mode changed after loading, so the layout has to be computed again before cells are
    // used.
    doc.ReCalcPos(true, 0, -1, false);
    doc.m_bCsvCellMode = 1;
    CViewData& d = pane.data();
    // Cells are {column, row}. Anchor and cell share row 1, which is taken as a starting point:
    // rows 1 to 4 make 4 lines. Moving the cell to row 2 below makes a real range of two rows.
    d.m_ptCellAnchor = {0, 1};
    d.m_ptCell = {1, 1};
    int64_t lines = 1, limit = 0;
    // Set on entry so that the check for 0 shows the call clearing it, not just leaving it unset.
    uint32_t flags = NumLinesFixed;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 4) << "one row numbers from there to the last row";
    EXPECT_EQ(flags, 0u);
    d.m_ptCell = {1, 2};
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 2);
    doc.m_bCsvCellMode = 0;
}

TEST_F(PaneNumbering, ProposedLinesOfACellSelectionCountOnlyShownRows)
{
    CTestModes modes;
    Load({u"a,b", u"c,d", u"e,f", u"g,h", u"i,j", u"k,l"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    // Order matters: mark the records hidden, put the filter in force, then recalculate. The
    // assertion on 4 view rows confirms that the two lines dropped out before anything is counted.
    for (int64_t y : {2, 3})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    SetFilterInForce(doc, true);
    doc.ReCalcPos(true, 0, -1, false);
    ASSERT_EQ(doc.GetViewLineCount(), 4);
    doc.m_bCsvCellMode = 1;
    CViewData& d = pane.data();
    d.m_ptCellAnchor = {0, 1};
    d.m_ptCell = {1, 4};
    int64_t lines = 1, limit = 0;
    uint32_t flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 2) << "rows 1 and 4; 2 and 3 are hidden";
    doc.m_bCsvCellMode = 0;
    SetFilterInForce(doc, false);
}

}  // namespace

namespace {

// A filter hides lines 1 and 2: the box from the first to the last shown row numbers the
// rows the user sees, one series, as many as the dialog proposes; the hidden lines keep
// their text, and one Undo gives all back.
TEST_F(PaneNumbering, BoxOverHiddenLinesNumbersOnlyTheShownRows)
{
    Load({u"a", u"b", u"c", u"d", u"e"});
    for (int64_t y : {1, 2})
        doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    SetFilterInForce(doc, true);
    doc.ReCalcPos(true, 0, -1, false);
    ASSERT_EQ(doc.GetViewLineCount(), 3);
    Box({0, 0}, {0, 4});
    int64_t lines = 1, limit = 0;
    uint32_t flags = 0;
    pane.view.GetNumberingLines(lines, flags, limit);
    EXPECT_EQ(lines, 3) << "rows 0, 3 and 4 are shown";
    // Passes the proposed count and flags straight on, as a caller of the dialog values would. The
    // counter does not move on hidden lines, so "d" gets 2 and not 4.
    EXPECT_EQ(Number(u"1", u"1", lines, flags), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"1a", u"b", u"c", u"2d", u"3e"}));
    EXPECT_EQ(pane.view.UndoRedo(false), 1);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    SetFilterInForce(doc, false);
}

// Narrowed to lines 1 to 3: a box reaching line 0 is refused whole (0x80004005, nothing
// changed), a box inside the part is numbered, and numbering at a caret inside the part
// adds its lines there.
TEST_F(PaneNumbering, ANarrowedPartTakesOnlyBoxesInsideIt)
{
    Load({u"a", u"b", u"c", u"d", u"e", u"f"});
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 4;
    Box({0, 0}, {0, 2});
    const CDocState before(doc);
    EXPECT_EQ(Number(u"1", u"1", 3), NotDone);
    EXPECT_TRUE(CDocState(doc) == before);
    Box({0, 1}, {0, 3});
    EXPECT_EQ(Number(u"1", u"1", 3), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", u"1b", u"2c", u"3d", u"e", u"f"}));
    // The box left a caret per row; one caret now.
    CViewData& d = pane.data();
    // The array is released and its pointer cleared together, so the view data holds no stale
    // pointer; both selection flags go too, or the next call would not number at a plain caret.
    delete d.m_pSelArray;
    d.m_pSelArray = nullptr;
    d.m_bSel = 0;
    d.m_bBox = 0;
    // The caret stands before "2c", so 7 and 8 become lines of their own between "1b" and "2c".
    pane.view.SetLogicalCaretData({0, 2}, false);
    EXPECT_GE(Number(u"7", u"1", 2), 0);
    EXPECT_EQ(DocLines(doc), (std::vector<std::u16string>{u"a", u"1b", u"7", u"8", u"2c", u"3d", u"e", u"f"}));
}

}  // namespace
