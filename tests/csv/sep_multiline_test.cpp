/*
 * Checks how a CSV record whose quoted cell runs over several physical lines is followed, counted
 * and measured. Lines come from a vector through ILineSource; Scan starts at one line, picks a
 * scanner by the requested form and the separator's length, and gathers everything it reports into
 * a CRun. Some tests compare a CRun with written-out values, others set it against the cell
 * scanner and a reference reader, or rebuild from the joins the text that Python wrote. Walking
 * successive records relies on the reported last line, since the next record begins one line after
 * it.
 */
#include "core/csv/sep_multiline.h"

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/reference_cells.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

// Lines held in a vector; a line may be marked unreadable.
class CVectorLines : public ILineSource {
public:
    std::vector<std::u16string> m_lines;
    // The expected join texts show the codes: 0 is CR LF, 1 is CR, 2 is LF, and 3 adds no text.
    // When the vector is not empty it needs an entry for every line, since LineEnd indexes it
    // without a range check.
    std::vector<uint8_t> m_ends;  // empty: every line ends in CR LF
    int64_t m_nUnreadable = -1;

    int64_t LineCount() const override { return int64_t(m_lines.size()); }
    // A failed read returns -1 and leaves text and len as they were. On success text points into
    // m_lines and is not a copy, so the vector and its strings must stay unchanged while a scan
    // still uses the pointer.
    int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) override
    {
        if (line == m_nUnreadable || line < 0 || line >= LineCount())
            return -1;
        text = m_lines[size_t(line)].data();
        len = int32_t(m_lines[size_t(line)].size());
        return 0;
    }
    uint8_t LineEnd(int64_t line) const override { return m_ends.empty() ? 0 : m_ends[size_t(line)]; }
};

// Lets lines be written without escaped quotes: a,Qb becomes a,"b. A line that needs a real letter
// Q cannot go through here.
std::u16string Q(std::u16string text)
{
    for (char16_t& c : text)
        if (c == u'Q')
            c = u'"';
    return text;
}

// Count asks only for the number of separators; Units and Disp also measure the cells, in UTF-16
// units or in display columns. Lenient hands over the record as well but passes 0 as the last
// argument, and the scan is then expected to stay on its first line.
enum class EForm { Count, Units, Disp, Lenient };

// The rows of the table are aggregate-initialised, so the order of these members is the order of
// the values in each row.
struct CCase {
    const char* m_pszName;
    std::vector<std::u16string> m_lines;
    EForm m_form;
    const char16_t* m_pszSep;
    int64_t m_nUnreadable;
    int m_nCount;
    uint32_t m_nFlags;
    // Column of the flagged quote within line m_nLine, not within the joined record; -1 when
    // nothing is flagged.
    int m_nProblem;
    int64_t m_nLine;  // the record's last line
    std::vector<CSepJoin> m_joins;
    // Empty in Count rows, because the counting functions take no widths.
    CSepWidths m_widths;
};

struct CRun {
    uint32_t m_nFlags = 0;
    // No scan can count -7 separators, so one that fails to store its count shows up as a
    // mismatch.
    int m_nCount = -7;
    int m_nProblem = -1;
    CSepWidths m_widths;
    std::vector<CSepJoin> m_joins;
    int64_t m_nLine = 0;
};

// Runs one scanner on the record that begins at line, which must be a valid index. The scan moves
// record.m_nLine forward as it follows a cell, so that field is copied only after the call, while
// the joins go straight into the result through the pointer. linesCell limits how many lines past
// its opening line a quoted cell may reach.
CRun Scan(CVectorLines& source, int64_t line, EForm form, const char16_t* sep, int linesCell)
{
    CRun r;
    CSepRecord record{&source, line, linesCell, &r.m_joins};
    const std::u16string& text = source.m_lines[size_t(line)];
    const char16_t* b = text.data();
    const char16_t* e = b + text.size();
    const int len = int(std::char_traits<char16_t>::length(sep));
    // One-unit separators go to the functions that take a char16_t, longer ones to the Str
    // functions that take a pointer and a length. A new form needs a call in both switches, or
    // CRun keeps its starting values for one kind of separator.
    if (len == 1) {
        switch (form) {
        case EForm::Count:
            r.m_nFlags = CountSepQuotedMultiLine(record, b, e, &r.m_nCount, sep[0], &r.m_nProblem, u'"');
            break;
        case EForm::Units:
            r.m_nFlags = AdjustSepPosQuotedMultiLine(record, b, e, -1, &r.m_nCount, sep[0], r.m_widths, &r.m_nProblem,
                                                     u'"', false);
            break;
        case EForm::Disp:
            r.m_nFlags = AdjustSepPosQuotedMultiLineDisp(record, b, e, -1, &r.m_nCount, sep[0], r.m_widths,
                                                         &r.m_nProblem, u'"', false);
            break;
        case EForm::Lenient:
            r.m_nFlags = AdjustSepPosQuotedAny(&record, b, e, -1, &r.m_nCount, sep[0], r.m_widths, &r.m_nProblem,
                                               u'"', false, 0);
            break;
        }
    } else {
        switch (form) {
        case EForm::Count:
            r.m_nFlags = CountSepQuotedMultiLineStr(record, b, e, &r.m_nCount, sep, len, &r.m_nProblem, u'"');
            break;
        case EForm::Units:
            r.m_nFlags = AdjustSepPosQuotedMultiLineStr(record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                        &r.m_nProblem, u'"');
            break;
        case EForm::Disp:
            r.m_nFlags = AdjustSepPosQuotedMultiLineStrDisp(record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                            &r.m_nProblem, u'"');
            break;
        case EForm::Lenient:
            r.m_nFlags = AdjustSepPosQuotedStrAny(&record, b, e, -1, &r.m_nCount, sep, len, r.m_widths,
                                                  &r.m_nProblem, u'"', 0);
            break;
        }
    }
    r.m_nLine = record.m_nLine;
    return r;
}

std::vector<std::u16string> Lines(std::initializer_list<std::u16string> lines)
{
    std::vector<std::u16string> out;
    for (const std::u16string& l : lines)
        out.push_back(Q(l));
    return out;
}

TEST(SepMultiLine, EdgeCases)
{
    std::vector<std::u16string> beyond = Lines({u"a,Qb"});
    std::vector<std::u16string> atBound = Lines({u"a,Qb"});
    for (int i = 0; i < 10; ++i) {
        beyond.push_back(u"x");
        if (i < 9)
            atBound.push_back(u"x");
    }
    beyond.push_back(Q(u"cQ,d"));
    atBound.push_back(Q(u"cQ,d"));
    std::u16string nineLines;
    for (int i = 0; i < 9; ++i)
        nineLines += u"\r\n";
    // Widths include quotes and breaks. In two_lines the second cell is "b (2) + CR LF (2) + c"
    // (2) = 6, and an empty line inside adds just its own CR LF, giving 8. With the doubled quote,
    // x""y,z stays in the cell whole: 2 + 2 + 6 + 2 + 2 = 14. In display_widths the wide character
    // takes two columns, so 3 + 2 + 3 = 8 where units would give 7, while the join's column 4
    // still counts units.
    const CCase cases[] = {
        {"two_lines", Lines({u"a,Qb", u"cQ,d"}), EForm::Units, u",", -1, 2, 0, -1, 1, {{0, 4, 1, u"\r\n"}}, {1, 6, 1}},
        {"two_lines_count", Lines({u"a,Qb", u"cQ,d"}), EForm::Count, u",", -1, 2, 0, -1, 1, {{0, 4, 1, u"\r\n"}}, {}},
        {"empty_line_inside", Lines({u"a,Qb", u"", u"cQ,d"}), EForm::Units, u",", -1, 2, 0, -1, 2,
         {{0, 4, 2, u"\r\n\r\n"}}, {1, 8, 1}},
        {"closing_beyond_bound", beyond, EForm::Units, u",", -1, 1, 8, 2, 0, {}, {1, 2}},
        {"closing_at_bound", atBound, EForm::Count, u",", -1, 2, 0, -1, 10,
         {{0, 4, 1, u"\r\n"}, {1, 1, 2, u"\r\n"}, {2, 1, 3, u"\r\n"}, {3, 1, 4, u"\r\n"}, {4, 1, 5, u"\r\n"},
          {5, 1, 6, u"\r\n"}, {6, 1, 7, u"\r\n"}, {7, 1, 8, u"\r\n"}, {8, 1, 9, u"\r\n"}, {9, 1, 10, u"\r\n"}},
         {}},
        // A quote before other text closes the cell as the cell scanners close it (the text
        // after it belongs to the cell up to the separator): the record is two lines.
        {"middle_line_xQy", Lines({u"a,Qb", u"xQy,z", u"cQ,d"}), EForm::Units, u",", -1, 2, 8, 1, 1,
         {{0, 4, 1, u"\r\n"}}, {1, 7, 1}},
        {"middle_line_doubled_quote_stays_inside", Lines({u"a,Qb", u"xQQy,z", u"cQ,d"}), EForm::Units, u",", -1, 2,
         0, -1, 2, {{0, 4, 1, u"\r\n"}, {1, 6, 2, u"\r\n"}}, {1, 14, 1}},
        {"multiline_flag_0", Lines({u"a,Qb", u"cQ,d"}), EForm::Lenient, u",", -1, 1, 8, 2, 0, {}, {1, 2}},
        {"doubled_quote_first_in_next_line", Lines({u"Qa", u"QQbQ,c"}), EForm::Units, u",", -1, 1, 0, -1, 1,
         {{0, 2, 1, u"\r\n"}}, {8, 1}},
        {"text_after_closing_in_next_line", Lines({u"Qa", u"bQx,c"}), EForm::Count, u",", -1, 1, 8, 1, 1,
         {{0, 2, 1, u"\r\n"}}, {}},
        {"doubled_quote_then_text_in_next_line", Lines({u",Q7,", u"QQ,Qa,bQ,a7"}), EForm::Units, u",", -1, 3, 8, 3,
         1, {{0, 4, 1, u"\r\n"}}, {0, 10, 2, 2}},
        {"string_separator", Lines({u"a::Qb", u"cQ::d"}), EForm::Units, u"::", -1, 2, 0, -1, 1,
         {{0, 5, 1, u"\r\n"}}, {1, 6, 1}},
        {"display_widths", Lines({u"a,Q\u4e2d", u"\u00e9 Q,d"}), EForm::Disp, u",", -1, 2, 0, -1, 1,
         {{0, 4, 1, u"\r\n"}}, {1, 8, 1}},
        {"unreadable_line", Lines({u"a,Qb", u"x", u"cQ,d"}), EForm::Units, u",", 1, 1, 8 | SepLineReadFailed, 2, 0,
         {}, {1, 2}},
        {"no_quote", Lines({u"a,b,c"}), EForm::Units, u",", -1, 2, 0, -1, 0, {}, {1, 1, 1}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        CVectorLines source;
        source.m_lines = c.m_lines;
        source.m_nUnreadable = c.m_nUnreadable;
        const CRun r = Scan(source, 0, c.m_form, c.m_pszSep, 10);
        EXPECT_EQ(r.m_nCount, c.m_nCount);
        EXPECT_EQ(r.m_nFlags, c.m_nFlags);
        EXPECT_EQ(r.m_nProblem, c.m_nProblem);
        EXPECT_EQ(r.m_nLine, c.m_nLine);
        EXPECT_EQ(r.m_joins, c.m_joins);
        EXPECT_EQ(r.m_widths, c.m_widths);
    }
}

// What a record over several lines holds, read three ways that must agree: the layout's
// multi-line scan (the record's last line, its separator count, the widths of its cells),
// the cell scanner and the cell texts over the record's lines joined with their breaks,
// and the tests' plain reader (the record ends at the first line break outside a quoted
// section; the cells and their texts by the quote rules). A quoted section closes at the
// first quote that is not doubled, also on a later line and also before other text, which
// then belongs to the cell up to the separator.
struct CRecordReading {
    int64_t last = 0;       // the record's last line
    int count = 0;          // separators that end a cell
    CSepWidths widths;      // of every cell measured, in units
    std::vector<std::u16string> texts;  // the cells' texts
};

std::string Shown(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& l : lines) {
        out += out.empty() ? "" : " / ";
        for (char16_t c : l)
            out += c < 0x80 ? char(c) : '?';
    }
    return out;
}

// A quoting mode whose quoted cells hold line breaks, ten lines a cell at most.
CSV RecordsMode(const char16_t* sep)
{
    // The limit of ten has to match the 10 that LayoutReading gives to Scan and ExpectRecordsAgree
    // gives to RefRecordLast; otherwise the readers could end a long record on different lines.
    return CSV(u"csv", -1, sep, -1, true, true, 0, 16, 1, 0, false, 10, false, nullptr, u'"');
}

// The layout's reading of the record that begins at line y.
CRecordReading LayoutReading(CVectorLines& source, int64_t y, const char16_t* sep)
{
    // Counting and measuring are separate functions, so the record is scanned twice from the same
    // line, and both must report the same last line, count and joins. The texts stay empty, as the
    // layout yields none.
    const CRun counted = Scan(source, y, EForm::Count, sep, 10);
    const CRun measured = Scan(source, y, EForm::Units, sep, 10);
    EXPECT_EQ(counted.m_nLine, measured.m_nLine);
    EXPECT_EQ(counted.m_nCount, measured.m_nCount);
    EXPECT_EQ(counted.m_joins, measured.m_joins);
    return {measured.m_nLine, measured.m_nCount, measured.m_widths, {}};
}

// The record's lines joined with CR LF, as the joins make them one line.
std::u16string JoinedRecord(const CVectorLines& source, int64_t y, int64_t last)
{
    // The break goes between lines only, never after the last. CR LF fits sources with an empty
    // m_ends; other line ends would make the joined cells differ in width from the measured ones.
    std::u16string text;
    for (int64_t k = y; k <= last; ++k)
        text += (k > y ? u"\r\n" : u"") + source.m_lines[size_t(k)];
    return text;
}

// The cell scanner's and the cell texts' reading of the joined record, checked against the
// plain reader's.
CRecordReading CellReading(const CSV& mode, const std::u16string& joined, int64_t last)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, joined.data(), int32_t(joined.size()), 0, 0, nullptr, false, &cells, nullptr, nullptr);
    const auto bounds = ov::test::RefBounds(mode, joined);
    EXPECT_EQ(cells.size(), bounds.size()) << "the scanner and the plain reader split alike";
    CRecordReading out;
    out.last = last;
    // Cells are one more than the separators between them, so a,b gives 2 cells and a count of 1.
    out.count = int(cells.size()) - 1;
    CCellTextBuf buf;
    for (size_t i = 0; i < cells.size(); ++i) {
        const int32_t b = cells[i].m_nBegin, e = cells[i].m_nEnd;
        // The size check above is not fatal, so there may be more cells than reference bounds
        // here.
        if (i < bounds.size()) {
            EXPECT_EQ(size_t(b), bounds[i].first) << "cell " << i;
            EXPECT_EQ(size_t(e), bounds[i].second) << "cell " << i;
        }
        out.widths.push_back(e - b);
        CsvGetCellText(&mode, joined.data(), int32_t(joined.size()), nullptr, nullptr, int32_t(i), -1, 0, buf);
        // The text is copied into a string of its own before the next pass fills buf again.
        out.texts.emplace_back(buf.m_p);
        EXPECT_TRUE(out.texts.back() == ov::test::RefText(mode, joined.substr(size_t(b), size_t(e - b))))
            << "the text of cell " << i;
    }
    return out;
}

// The three readings of every record of the lines agree; the records over several lines
// are counted into overLines.
void ExpectRecordsAgree(const CSV& mode, const std::vector<std::u16string>& lines, int* overLines = nullptr)
{
    SCOPED_TRACE(Shown(lines));
    CVectorLines source;
    source.m_lines = lines;
    for (int64_t y = 0; y < int64_t(lines.size());) {
        SCOPED_TRACE("record from line " + std::to_string(y));
        const CRecordReading layout = LayoutReading(source, y, mode.m_szDelimiter);
        const int64_t want = int64_t(ov::test::RefRecordLast(mode, lines, size_t(y), 10));
        // This check is fatal because the joined text is built from layout.last and the loop steps
        // on from it. It leaves this function only, not the calling test, which is why the seeded
        // test asks HasFailure afterwards.
        ASSERT_EQ(layout.last, want) << "the record's last line";
        const CRecordReading cells = CellReading(mode, JoinedRecord(source, y, layout.last), layout.last);
        EXPECT_EQ(layout.count, cells.count) << "separators that end a cell";
        // A quoted scan that ends at a final separator does not measure the empty cell
        // after it; every cell it measured is as wide as the scanner's cell.
        EXPECT_GE(layout.widths.size() + 1, cells.widths.size());
        for (size_t i = 0; i < layout.widths.size() && i < cells.widths.size(); ++i)
            EXPECT_EQ(layout.widths[i], cells.widths[i]) << "the width of cell " << i;
        if (overLines && layout.last > y)
            ++*overLines;
        y = layout.last + 1;
    }
}

TEST(SepMultiLine, RecordsReadAsTheCellsOfTheirJoinedText)
{
    const CSV comma = RecordsMode(u","), colons = RecordsMode(u"::");
    struct CCase {
        const char* name;
        const CSV* mode;
        std::vector<std::u16string> lines;
    };
    const CCase cases[] = {
        {"closed_before_the_separator", &comma, Lines({u"a,Qb", u"cQ,d"})},
        {"closed_before_other_text", &comma, Lines({u"a,Qb", u"xQy,z", u"cQ,d"})},
        {"closed_before_other_text_on_one_line", &comma, Lines({u"QabQcd,e"})},
        {"text_after_a_close_on_the_next_line", &comma, Lines({u"Qa", u"bQx,c"})},
        {"doubled_quote_then_text", &comma, Lines({u",Q7,", u"QQ,Qa,bQ,a7"})},
        {"doubled_quote_stays_inside", &comma, Lines({u"a,Qb", u"xQQy,z", u"cQ,d"})},
        {"never_closed", &comma, Lines({u"a,Qb", u"c,d", u"e"})},
        {"closed_at_the_line_end", &comma, Lines({u"Qa", u"bQ", u"c,d"})},
        {"empty_line_inside", &comma, Lines({u"Qa", u"", u"bQc,d"})},
        {"ordinary_quote_then_a_section", &comma, Lines({u"abQQcd", u"e,fQ,g"})},
        {"two_unit_separator", &colons, Lines({u"a::Qb", u"xQy::z", u"cQ::d"})},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRecordsAgree(*c.mode, c.lines);
    }
}

// Seeded lines of letters, separators, quotes and doubled quotes: every record reads alike
// the three ways.
TEST(SepMultiLine, SeededRecordsReadAsTheCellsOfTheirJoinedText)
{
    const CSV comma = RecordsMode(u","), colons = RecordsMode(u"::");
    // Half the pieces hold a quote, so sections open and close often. Both separators are drawn in
    // both modes: under :: a comma is ordinary text, and a single colon must not split unless
    // another lands beside it.
    static const char16_t* const Pieces[] = {u"a", u"x", u",", u"::", u":", u"Q", u"Q", u"QQ", u"Qa", u"aQ"};
    // The C++ standard fixes what mt19937 yields for a given seed, and taking remainders instead
    // of using a distribution object keeps the lines the same with every standard library.
    std::mt19937 rng(20270104u);
    int overLines = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::u16string> lines(1 + rng() % 5);
        for (std::u16string& line : lines) {
            const int n = int(rng() % 7);
            for (int i = 0; i < n; ++i)
                line += Q(Pieces[rng() % std::size(Pieces)]);
        }
        ExpectRecordsAgree(round % 3 ? comma : colons, lines, &overLines);
        // Stopping at the first failing round keeps the report to one set of lines.
        if (HasFailure())
            return;
    }
    // Without this check the test could pass on one-line records alone and prove nothing about
    // joins.
    EXPECT_GT(overLines, 500) << "records over several lines were read";
}

TEST(SepMultiLine, LineEndKindsGiveJoinTexts)
{
    CVectorLines source;
    source.m_lines = Lines({u"Qa", u"b", u"", u"cQ"});
    source.m_ends = {2, 1, 3, 0};
    const CRun r = Scan(source, 0, EForm::Units, u",", 10);
    EXPECT_EQ(r.m_nFlags, 0u);
    EXPECT_EQ(r.m_joins, (std::vector<CSepJoin>{{0, 2, 1, u"\n"}, {1, 1, 3, u"\r"}}));
    // In order: "a, LF, b, CR, the empty line, its end without text, and c", which makes 7.
    EXPECT_EQ(r.m_widths, (CSepWidths{2 + 1 + 1 + 1 + 0 + 0 + 2}));
    EXPECT_EQ(r.m_nLine, 3);
}

TEST(SepMultiLine, FollowersMoveTheScanOrFlag)
{
    CVectorLines source;
    source.m_lines = Lines({u"a,Qb", u"xQQy,z", u"cQQdQ,e", u"Qf"});
    std::vector<CSepJoin> joins;
    CSepRecord record{&source, 0, 10, &joins};
    const char16_t* lineStart = source.m_lines[0].data();
    const char16_t* lineEnd = lineStart + source.m_lines[0].size();
    const char16_t* cellStart = lineStart + 2;
    uint32_t flags = 0;
    // carried starts at 3, not 0, to show that the follower adds to the width it is given.
    int problem = -1, carried = 3;
    const char16_t* next = FollowQuotedCellWidth(record, lineStart, lineEnd, lineStart + 2, flags, &problem, u'"', u",",
                                                 1, cellStart, carried, false);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(record.m_nLine, 2);
    EXPECT_EQ(lineStart, source.m_lines[2].data());
    EXPECT_EQ(next, lineStart + 1);
    EXPECT_EQ(cellStart, lineStart);
    EXPECT_EQ(carried, 3 + 2 + 2 + 6 + 2);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(joins.size(), 2u);

    // From the last line nothing follows: flagged at the quote before the cursor.
    record.m_nLine = 3;
    lineStart = source.m_lines[3].data();
    lineEnd = lineStart + source.m_lines[3].size();
    EXPECT_EQ(FollowQuotedCell(record, lineStart, lineEnd, lineStart, flags, &problem, u'"', u",", 1), nullptr);
    EXPECT_EQ(flags, SepQuoteProblem);
    EXPECT_EQ(problem, 0);
    // A failed follow leaves the line number and the joins gathered by the earlier call as they
    // were.
    EXPECT_EQ(record.m_nLine, 3);
    EXPECT_EQ(joins.size(), 2u);
}

// The width carried over the lines of a cell saturates instead of wrapping.
TEST(SepMultiLine, CarriedWidthSaturates)
{
    CVectorLines source;
    source.m_lines = Lines({u"Q\u4e2d", u"bQ"});
    std::vector<CSepJoin> joins;
    CSepRecord record{&source, 0, 10, &joins};
    const char16_t* lineStart = source.m_lines[0].data();
    const char16_t* lineEnd = lineStart + source.m_lines[0].size();
    const char16_t* cellStart = lineStart;
    uint32_t flags = 0;
    // The first line adds 3 display columns and its break 2, so a plain sum would pass INT32_MAX
    // by 2, and signed overflow is undefined behaviour in C++.
    int problem = -1, carried = INT32_MAX - 3;
    ASSERT_NE(FollowQuotedCellWidth(record, lineStart, lineEnd, lineStart, flags, &problem, u'"', u",", 1, cellStart,
                                    carried, true),
              nullptr);
    EXPECT_EQ(carried, INT32_MAX);
}

// The selectors pick the scanner of the mode's kind, separator form and line width.
TEST(SepMultiLine, SelectorsByMode)
{
    struct CModeCase {
        const char* m_pszName;
        bool m_bQuoted, m_bEscape;
        const char16_t* m_pszSep;
        bool m_bMarkdown;
        uint8_t m_nMultiLine;
        std::u16string m_text;
        int m_nCount;
        uint32_t m_nFlags;
        CSepWidths m_widths;
    };
    // The single bar of escape_markdown counts as 3 separators, with an empty cell at either end
    // of the widths. In plain_unit the quote has no effect, so the semicolon after it splits. The
    // rows with a wide character expect 2 columns for it, so the selectors must measure such lines
    // by display width.
    const CModeCase cases[] = {
        {"escape_unit", false, true, u",", false, 0, u"a\\,b,c", 1, 0, {4, 1}},
        {"escape_markdown", false, true, u"|", true, 0, u"a | b", 3, 0, {0, 2, 2, 0}},
        {"escape_string_wide", false, true, u"::", false, 0, u"中::b", 1, 0, {2, 1}},
        {"plain_unit", false, false, u";", false, 0, Q(u"a;Qb;c"), 2, 0, {1, 2, 1}},
        {"plain_string", false, false, u"::", false, 0, u"a::b:c", 1, 0, {1, 3}},
        {"plain_wide", false, false, u",", false, 0, u"中,b", 1, 0, {2, 1}},
        {"quoted_lenient", true, false, u",", false, 0, Q(u"aQb,c"), 1, 8, {3, 1}},
        {"quoted_multiline_open", true, false, u",", false, 1, Q(u"a,Qb"), 2, 0, {1, 6, 1}},
        {"quoted_string_lenient", true, false, u"::", false, 0, Q(u"Qa::bQ::c"), 1, 0, {6, 1}},
        {"quoted_wide", true, false, u",", false, 0, Q(u"Q中Q,c"), 1, 0, {4, 1}},
    };
    for (const CModeCase& c : cases) {
        SCOPED_TRACE(c.m_pszName);
        const CSV mode(u"t", -1, c.m_pszSep, -1, c.m_bQuoted, c.m_bQuoted, 0, 16, 1, 0, c.m_bEscape, 10, false,
                       nullptr, u'"');
        CVectorLines source;
        // The second line closes the quote left open in quoted_multiline_open, whose second cell
        // is therefore 2 + 2 + 2 = 6 wide.
        source.m_lines = {c.m_text, Q(u"cQ,d")};
        std::vector<CSepJoin> joins;
        CSepRecord record{&source, 0, 10, &joins};
        const char16_t* b = c.m_text.data();
        const char16_t* e = b + c.m_text.size();
        int count = -7, problem = -1;
        CSepWidths widths;
        EXPECT_EQ(AdjustSepPosLine(mode, c.m_bMarkdown, &record, b, e, -1, &count, widths, &problem, c.m_nMultiLine),
                  c.m_nFlags);
        EXPECT_EQ(count, c.m_nCount);
        EXPECT_EQ(widths, c.m_widths);
        record.m_nLine = 0;
        joins.clear();
        count = -7;
        problem = -1;
        EXPECT_EQ(CountSepLine(mode, c.m_bMarkdown, &record, b, e, &count, &problem, c.m_nMultiLine), c.m_nFlags);
        EXPECT_EQ(count, c.m_nCount);
    }
    // A mode without a separator counts nothing.
    CSV empty;
    const std::u16string text = u"a,b";
    int count = -7, problem = -1;
    CSepWidths widths;
    EXPECT_EQ(CountSepLine(empty, false, nullptr, text.data(), text.data() + 3, &count, &problem, 0), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(AdjustSepPosLine(empty, false, nullptr, text.data(), text.data() + 3, -1, &count, widths, &problem, 0),
              0u);
    EXPECT_TRUE(widths.empty());
}

// Records written by Python's csv writer, split into physical lines at their line
// breaks, are followed to their last line; the joins make each record's text again and
// the count is the record's field count minus one.
TEST(SepMultiLine, PythonWrittenRecordsAreJoined)
{
    OV_REQUIRE_PYTHON(python);
    const std::string command =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../csv/differential/csv_tables.py' 91 3000";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buf[65536];
    int tables = 0, records = 0, multi = 0;
    while (std::fgets(buf, sizeof buf, pipe)) {
        text += buf;
        // fgets returns at most one buffer of text, so a longer table arrives in pieces. They are
        // gathered until the newline that ends the JSON document, and only then parsed.
        if (text.empty() || text.back() != '\n')
            continue;
        const nlohmann::json table = nlohmann::json::parse(text);
        text.clear();
        ++tables;
        const std::u16string sep = Utf16(table["sep"].get<std::string>());
        CVectorLines source;
        std::vector<std::u16string> expected;
        std::vector<size_t> fields;
        for (const auto& record : table["records"]) {
            const std::u16string line = Utf16(record[0].get<std::string>());
            expected.push_back(line);
            fields.push_back(record[1].size());
            size_t from = 0;
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] != u'\r' && line[i] != u'\n')
                    continue;
                // CR LF is one break, while a lone CR or LF also ends a physical line. The kind is
                // stored so that the joins can give back exactly the characters that were cut out.
                const bool crlf = line[i] == u'\r' && i + 1 < line.size() && line[i + 1] == u'\n';
                source.m_lines.push_back(line.substr(from, i - from));
                source.m_ends.push_back(crlf ? 0 : line[i] == u'\r' ? 1 : 2);
                if (crlf)
                    ++i;
                from = i + 1;
            }
            // What follows the last break is the record's last line, even when it is empty. Its
            // end code lies between two records and so belongs to no join.
            source.m_lines.push_back(line.substr(from));
            source.m_ends.push_back(0);
        }
        int64_t y = 0;
        for (size_t k = 0; k < expected.size(); ++k, ++records) {
            ASSERT_LT(y, source.LineCount());
            // Units has to come last: y moves on only after it, so both forms scan the same
            // record.
            for (EForm form : {EForm::Count, EForm::Units}) {
                const CRun r = Scan(source, y, form, sep.c_str(), 10000);
                ASSERT_EQ(r.m_nFlags, 0u) << "table " << tables << " record " << k;
                ASSERT_EQ(r.m_nCount, int(fields[k]) - 1) << "table " << tables << " record " << k;
                std::u16string joined = source.m_lines[size_t(y)];
                int64_t at = y;
                // Each join must start at the end of the line reached so far and may skip empty
                // lines only. Adding its text and the line it leads to rebuilds the record piece
                // by piece, so a lost or misplaced break shows in the comparison with expected.
                for (const CSepJoin& j : r.m_joins) {
                    ASSERT_EQ(j.m_nStartLine, at);
                    ASSERT_EQ(size_t(j.m_nStartColumn), source.m_lines[size_t(at)].size());
                    for (int64_t skipped = at + 1; skipped < j.m_nEndLine; ++skipped)
                        ASSERT_TRUE(source.m_lines[size_t(skipped)].empty());
                    joined += j.m_text;
                    at = j.m_nEndLine;
                    joined += source.m_lines[size_t(at)];
                }
                ASSERT_EQ(at, r.m_nLine);
                ASSERT_TRUE(joined == expected[k]) << "table " << tables << " record " << k;
                if (form == EForm::Units) {
                    multi += r.m_nLine > y;
                    y = r.m_nLine + 1;
                }
            }
        }
        EXPECT_EQ(y, source.LineCount());
    }
    // popen can succeed even when the shell cannot run the command, so a generator that fails is
    // noticed here, by its exit status, and by the number of tables.
    EXPECT_EQ(::pclose(pipe), 0) << "the generator failed";
    EXPECT_EQ(tables, 3000);
    EXPECT_GT(multi, 100) << "of " << records << " records";
}

}  // namespace
