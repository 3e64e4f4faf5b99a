// Writing one cell: the stored form of a value read back by the cell scanners in every mode
// (and by Python's csv reader for the comma mode), the cell checks with a scripted prompt,
// writes below the last line on both roads, making a cell exist, evening out the column
// counts, and a model check of the three edits with undo and redo.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/basic_doc.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_files.h"
#include "tests/support/removed_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;
using Row = std::vector<std::u16string>;

/// Modes given by every quoting part.
struct CModes : CModeScope {
    // The returned number is what a test stores in m_nCsvMode. With all three flags false the
    // result is what the tests below call a plain mode: no quoting rule for separators or line
    // breaks and no backslash escape.
    uint8_t Add(const char16_t* sep, bool quoteSep, bool quoteNl, bool escape, char16_t quote = u'"')
    {
        return AddMode(TestMode(sep, quoteSep, quoteNl, escape, quote));
    }
};

/// Answers the cell warnings with m_nAnswer and records them.
class CWarningPrompt : public CScriptedPrompt {
public:
    int WarningId(uint32_t id, const char16_t* text) override
    {
        // The text is copied during the call, so the record does not depend on how long the caller
        // keeps its buffer.
        m_warnings.emplace_back(id, std::u16string(text));
        return m_nAnswer;
    }
    // 2 keeps the user in the cell and 1 goes on with the text as it is. Tests also set other
    // values to see how they are taken.
    int m_nAnswer = 2;
    std::vector<std::pair<uint32_t, std::u16string>> m_warnings;
};

class CCellDoc : public CTestDoc {
public:
    IDocPrompt* GetPrompt() override { return &m_warn; }
    bool IsCellEditVetoed() override { return m_bVeto; }
    CWarningPrompt m_warn;
    // Read on every IsCellEditVetoed call, so a test can switch the veto on and off between two
    // edits of the same document.
    bool m_bVeto = false;
};

Lines AllLines(CDocCore& doc)
{
    // The lines come without their breaks. A test that cares about the breaks has to compare
    // LineEnds as well.
    Lines out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.GetStrLine(y)->GetCString(&doc));
    return out;
}

std::vector<uint8_t> LineEnds(CDocCore& doc)
{
    std::vector<uint8_t> out;
    for (int64_t y = 0; y < doc.GetLogicalLines(); ++y)
        out.push_back(doc.RecordAt(y)->GetLineEnd());
    return out;
}

/// The cell values of a line as the scanners and the parser read them.
Row ReadCells(const CSV& mode, const std::u16string& line)
{
    // This scan only decides how many cells there are; the values come from CsvGetCellText, asked
    // by index. If the two disagree about where a cell starts, the row comes out wrong and the
    // comparing test fails. An empty line gives one empty cell, not an empty row.
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0, nullptr, false, &cells, nullptr, nullptr);
    Row row;
    CCellTextBuf buf;
    for (size_t c = 0; c < cells.size(); ++c) {
        CsvGetCellText(&mode, line.data(), int32_t(line.size()), nullptr, nullptr, int32_t(c), -1, 0, buf);
        // Copied out here because the next round reuses buf.
        row.emplace_back(buf.m_p);
    }
    return row;
}

// Four hex digits per UTF-16 unit and nothing between them, so "a," gives 0061002c. Quotes, line
// breaks and blanks stay readable in a failure message, and the Python script further down prints
// the same form.
std::string Hex(const std::u16string& text)
{
    std::string out;
    char unit[8];
    for (char16_t ch : text) {
        std::snprintf(unit, sizeof unit, "%04x", unsigned(ch));
        out += unit;
    }
    return out;
}

/// The file of a file storage goes into file, kept beside the document while it reads it
/// (and removed with it: nothing stays in the temporary folder).
bool Fill(CDocCore& doc, const std::u16string& text, std::unique_ptr<CTempTestFile>& file,
          EDocStorage storage = EDocStorage::Memory)
{
    return FillDocument(doc, storage, text, file);
}

// ---- The stored form of a value ---------------------------------------------------------

TEST(OneCell, StoredFormByKind)
{
    CModes modes;
    struct CCase {
        const char* name;
        uint8_t mode;
        std::u16string text;
        // 0 puts quotes or escapes in only where the mode needs them, 1 stores the text as it is,
        // and 2 adds an enclosing pair except in an escape mode. Any other kind, such as 3 below,
        // is an invalid argument.
        uint32_t kind;
        std::u16string want;
    };
    const uint8_t quoted = modes.Add(u",", true, false, false);
    const uint8_t lines = modes.Add(u",", true, true, false);
    const uint8_t escape = modes.Add(u"|", false, false, true);
    const uint8_t plain = modes.Add(u"\t", false, false, false);
    const uint8_t pipes = modes.Add(u"||", false, false, false);
    // In quoted_quotes_doubled the value x"y" has each of its two quotes doubled and then gets one
    // enclosing pair, which makes nine units out of four plus the pair and the two doubles:
    // "x""y""" on the line.
    const CCase cases[] = {
        {"quoted_separator", quoted, u"a,b", 0, u"\"a,b\""},
        {"quoted_quotes_doubled", quoted, u"x\"y\"", 0, u"\"x\"\"y\"\"\""},
        {"quoted_plain_text_unchanged", quoted, u"ab", 0, u"ab"},
        {"quoted_line_break_not_allowed", quoted, u"a\rb", 0, u"a\rb"},
        {"line_break_allowed_quoted", lines, u"a\rb", 0, u"\"a\rb\""},
        {"never_quote", quoted, u"a,b", 1, u"a,b"},
        {"always_quote", quoted, u"ab", 2, u"\"ab\""},
        {"escape_separator_and_backslash", escape, u"a|b\\c", 0, u"a\\|b\\\\c"},
        {"escape_plain_text_unchanged", escape, u"abc", 0, u"abc"},
        {"escape_always_adds_no_quotes", escape, u"ab", 2, u"ab"},
        {"plain_mode_never_quotes", plain, u"a\"b", 0, u"a\"b"},
        {"plain_mode_always", plain, u"a", 2, u"\"a\""},
        // A plain mode reads a cell without one enclosing pair: an enclosed value gets one
        // more, and nothing inside is doubled.
        {"plain_mode_enclosed_value", plain, u"\"a\"", 0, u"\"\"a\"\""},
        {"plain_mode_always_doubles_nothing", plain, u"q\"r", 2, u"\"q\"r\""},
        // A value ending in the start of a two-unit separator goes inside one pair, as a
        // conversion into the mode writes it (the separator after it would complete it).
        {"plain_mode_separator_start_at_end", pipes, u"a|", 0, u"\"a|\""},
        {"plain_mode_separator_start_quote_inside", pipes, u"x\"|", 0, u"\"x\"|\""},
        {"plain_mode_separator_start_never_quote", pipes, u"a|", 1, u"a|"},
    };
    CCellDoc doc;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_nCsvMode = c.mode;
        // Filled beforehand, so a result that is appended or left unset shows up as a mismatch.
        std::u16string out = u"old";
        EXPECT_EQ(doc.GetSetCellText(c.text.c_str(), c.kind, out), ov::S_OK);
        EXPECT_EQ(out, c.want);
    }
    // A failing call must leave the output alone; the same string is carried through the refusals
    // below to check that.
    std::u16string out = u"kept";
    EXPECT_EQ(doc.GetSetCellText(u"a", 3, out), ov::E_INVALIDARG);
    EXPECT_EQ(out, u"kept");
    // Values the mode cannot hold as one cell are refused: a plain mode's separator, an
    // escape mode's trailing backslash (it would take the separator after the cell in).
    const struct {
        uint8_t mode;
        const char16_t* text;
        uint32_t kind;
    } refused[] = {{plain, u"a\tb", 0}, {plain, u"a\tb", 2}, {escape, u"c:\\", 0}, {escape, u"\\", 2}};
    for (const auto& r : refused) {
        doc.m_nCsvMode = r.mode;
        // A value the mode cannot hold has its own result code, apart from E_INVALIDARG for a bad
        // kind and E_FAIL for a missing mode.
        EXPECT_EQ(doc.GetSetCellText(r.text, r.kind, out), ov::HRESULT(0xA0000013u));
        EXPECT_EQ(out, u"kept");
    }
    // Kind 1 skips the refusal: the text goes through with its tab, and on the line it then reads
    // as two cells.
    doc.m_nCsvMode = plain;
    EXPECT_EQ(doc.GetSetCellText(u"a\tb", 1, out), ov::S_OK) << "as stored";
    EXPECT_EQ(out, u"a\tb");
    out = u"kept";
    doc.m_nCsvMode = 0;
    EXPECT_EQ(doc.GetSetCellText(u"a", 0, out), ov::E_FAIL);
}

// Random values stored with kind 0 and joined into lines read back as the same values in
// every mode, over an alphabet of what the mode's cells can hold.
TEST(OneCell, GeneratedRoundTripInEveryMode)
{
    CModes modes;
    struct CModeCase {
        const char* name;
        uint8_t mode;
        // Each alphabet leaves out what its mode would refuse or cannot give back: no backslash in
        // the escape modes, no separator in the plain ones, and line breaks only where the mode
        // allows them inside quotes.
        std::u16string alphabet;
    };
    const CModeCase cases[] = {
        {"comma_quoted_lines", modes.Add(u",", true, true, false), u"ab ,\"\r\n1é"},
        {"semicolon_quoted", modes.Add(u";", true, false, false), u"ab ;\"x'"},
        {"pair_quoted", modes.Add(u"::", true, false, false), u"a:b\" "},
        {"pipe_escape", modes.Add(u"|", false, false, true), u"ab|\" x"},
        {"pair_escape", modes.Add(u"::", false, false, true), u"a:b \""},
        {"tab_plain", modes.Add(u"\t", false, false, false), u"ab ,x"},
        {"pair_plain", modes.Add(u"::", false, false, false), u"ab ,x"},
    };
    // A fixed seed makes a failure repeatable. The numbers are taken with a plain remainder
    // because the standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 rng(100);
    CCellDoc doc;
    for (const CModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_nCsvMode = c.mode;
        const CSV& mode = *GetSVFromMode(c.mode);
        for (int round = 0; round < 300; ++round) {
            // One to five cells of zero to six units each, so empty cells turn up at the start, in
            // the middle and at the end of a line.
            Row values(1 + rng() % 5);
            std::u16string line;
            for (size_t i = 0; i < values.size(); ++i) {
                for (unsigned n = rng() % 7; n > 0; --n)
                    values[i] += c.alphabet[rng() % c.alphabet.size()];
                std::u16string stored;
                ASSERT_EQ(doc.GetSetCellText(values[i].c_str(), 0, stored), ov::S_OK);
                // The separator is written between cells only. With the two-unit "::" this is
                // where a value ending in ":" matters: left bare, "a:" would give "a:::" and split
                // one unit too early, so the stored form has to prevent that.
                if (i)
                    line.append(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
                line += stored;
            }
            ASSERT_EQ(ReadCells(mode, line), values) << "line " << Hex(line);
        }
    }
}

// Python's csv reader reads the comma mode's stored values as the same values.
TEST(OneCell, PythonCsvReaderAgreesForTheCommaMode)
{
    // A missing interpreter skips the test on a developer's machine but fails it where CI is
    // "true", so the comparison cannot drop out there unnoticed.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "python3 is needed under CI";
        GTEST_SKIP() << "python3 is not installed";
    }
    CModes modes;
    CCellDoc doc;
    doc.m_nCsvMode = modes.Add(u",", true, true, false);
    // ASCII only, because the stored text is narrowed to one byte per unit when the file is built.
    const std::u16string alphabet = u"ab ,\"\r\n1";
    std::mt19937 rng(7);
    std::string csv, want;
    for (int r = 0; r < 200; ++r) {
        const size_t n = 1 + rng() % 4;
        for (size_t i = 0; i < n; ++i) {
            std::u16string value;
            for (unsigned k = rng() % 6; k > 0; --k)
                value += alphabet[rng() % alphabet.size()];
            // A row of one empty cell is an empty line, which the reader skips.
            if (n == 1 && value.empty())
                value = u"e";
            std::u16string stored;
            ASSERT_EQ(doc.GetSetCellText(value.c_str(), 0, stored), ov::S_OK);
            csv += (i ? "," : "") + std::string(stored.begin(), stored.end());
            // The "-" closes each value, which keeps empty cells visible: the row "a", "" becomes
            // "0061- -". The script prints the same pattern, so the two outputs can be compared as
            // whole strings.
            want += (i ? " " : "") + Hex(value) + "-";
        }
        csv += "\n";
        want += "\n";
    }
    CTempTestFile file(csv);
    const std::string path(file.m_path.begin(), file.m_path.end());
    // newline="" stops Python from translating line breaks while reading. Without it a "\r\n"
    // inside a quoted cell would arrive as "\n" and the comparison would fail.
    const std::string cmd = "python3 -c 'import csv,sys\n"
                            "for row in csv.reader(open(sys.argv[1], newline=\"\")):\n"
                            "    print(\" \".join(\"\".join(\"%04x\" % ord(ch) for ch in c) + \"-\" for c in row))' '" +
                            path + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string got;
    char chunk[4096];
    // Read to the end before pclose, which waits for the child: a child still writing into a full
    // pipe would not finish.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        got.append(chunk, n);
    // A script that stopped with an exception shows up here as a non-zero status, not only as
    // shorter output.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(got, want);
}

// ---- Checks of an edited cell --------------------------------------------------------------

TEST(OneCell, CheckCellTextWarnsWithTheRuleBroken)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false, false);
    const uint8_t quoted = modes.Add(u",", true, false, false);
    const uint8_t lines = modes.Add(u",", true, true, false);
    const uint8_t escape = modes.Add(u"|", false, false, true);
    const uint8_t pair = modes.Add(u"::", true, false, false);
    struct CCase {
        const char* name;
        uint8_t mode;
        std::u16string text;
        // The id of the warning expected, or 0 for a text that passes without a question.
        uint32_t code;
    };
    // Two pairs of cases lie close together. In "ab"x the second quote closes the cell and text
    // follows it, which gives 505. In "a"" the last two quotes count as one doubled quote, so the
    // cell is never closed and 406 results. For the separator "::" the text a:b: contains only
    // single colons and passes.
    const CCase cases[] = {
        {"empty", quoted, u"", 0},
        {"plain_ok", plain, u"abc", 0},
        {"plain_open_quote", plain, u"\"abc", 406},
        {"plain_lone_quote", plain, u"\"", 406},
        {"plain_wholly_quoted", plain, u"\"abc\"", 0},
        {"plain_separator", plain, u"a,b", 506},
        {"plain_line_break", plain, u"a\nb", 508},
        {"quoted_doubled_inside", quoted, u"\"a\"\"b\"", 0},
        {"quoted_text_after_close", quoted, u"\"ab\"x", 505},
        {"quoted_quote_in_middle", quoted, u"a\"b", 510},
        {"quoted_quote_at_end", quoted, u"ab\"", 406},
        {"quoted_never_closed", quoted, u"\"ab", 406},
        {"quoted_closed_by_doubled_only", quoted, u"\"a\"\"", 406},
        {"quoted_separator_outside", quoted, u"a,b", 507},
        {"quoted_separator_inside", quoted, u"\"a,b\"", 0},
        {"quoted_line_break_not_allowed", quoted, u"\"a\nb\"", 508},
        {"lines_break_inside", lines, u"\"a\r\nb\"", 0},
        {"lines_break_outside", lines, u"a\nb", 509},
        {"escape_line_break", escape, u"a\rb", 508},
        {"escape_separator_not_tested", escape, u"a|b", 0},
        {"escape_open_quote", escape, u"\"ab", 406},
        {"pair_separator", pair, u"a::b", 507},
        {"pair_half_separator", pair, u"a:b:", 0},
    };
    CCellDoc doc;
    for (const CCase& c : cases) {
        // Run with both answers to show that the result is the user's answer passed through, and
        // that a sound text gives 0 whichever answer is set.
        for (int answer : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " answer " + std::to_string(answer));
            doc.m_nCsvMode = c.mode;
            doc.m_warn.m_nAnswer = answer;
            doc.m_warn.m_warnings.clear();
            const int32_t got = doc.CheckCellText(c.text.data(), int32_t(c.text.size()));
            if (c.code == 0) {
                EXPECT_EQ(got, 0);
                EXPECT_TRUE(doc.m_warn.m_warnings.empty());
                continue;
            }
            EXPECT_EQ(got, answer);
            ASSERT_EQ(doc.m_warn.m_warnings.size(), 1u);
            EXPECT_EQ(doc.m_warn.m_warnings[0].first, c.code);
            EXPECT_EQ(doc.m_warn.m_warnings[0].second, c.text);
        }
    }
    // An answer that is neither button keeps the user in the cell; no mode refuses.
    doc.m_nCsvMode = plain;
    doc.m_warn.m_nAnswer = 0;
    // Anything but 1 and 2 is turned into 2, so a prompt closed in some other way does not let the
    // bad text through.
    EXPECT_EQ(doc.CheckCellText(u"a,b", 3), 2);
    doc.m_nCsvMode = 0;
    EXPECT_EQ(doc.CheckCellText(u"a", 1), 2);
}

TEST(OneCell, VerifyCellsGivesTheCellToGoBackTo)
{
    CModes modes;
    CCellDoc doc;
    doc.m_nCsvMode = modes.Add(u",", true, false, false);
    std::unique_ptr<CTempTestFile> docFile;
    ASSERT_TRUE(Fill(doc, u"a,b\nok,\"x\"y,\"z\nlast", docFile));
    CPointU out{-1, -1};
    EXPECT_EQ(doc.VerifyCells(CPointU{0, 5}, CPointU{9, 5}, out), 0);
    EXPECT_EQ(doc.VerifyCells(CPointU{0, -1}, CPointU{9, 0}, out), 0);
    EXPECT_TRUE(doc.m_warn.m_warnings.empty()) << "a line out of range asks nothing";

    doc.m_warn.m_nAnswer = 2;
    EXPECT_EQ(doc.VerifyCells(CPointU{0, 1}, CPointU{9, 1}, out), 2);
    EXPECT_EQ(out.x, 1);
    EXPECT_EQ(out.y, 1);
    EXPECT_EQ(doc.m_warn.m_warnings.back().first, 505u);

    doc.m_warn.m_warnings.clear();
    // The rectangle ends at column 0, which holds the sound value ok.
    EXPECT_EQ(doc.VerifyCells(CPointU{0, 1}, CPointU{0, 1}, out), 0) << "the bad cell lies past the last column";
    EXPECT_TRUE(doc.m_warn.m_warnings.empty());

    doc.m_warn.m_nAnswer = 1;
    // Reset so that the last check can tell that out is not written when the result is 0.
    out = CPointU{-1, -1};
    EXPECT_EQ(doc.VerifyCells(CPointU{0, 1}, CPointU{9, 1}, out), 0) << "going on passes the line";
    EXPECT_EQ(out.x, -1);
}

TEST(OneCell, VerifyCellsChecksEveryLineOfTheRectangle)
{
    CModes modes;
    CCellDoc doc;
    doc.m_nCsvMode = modes.Add(u",", true, false, false);
    std::unique_ptr<CTempTestFile> docFile;
    // Lines 0 and 1 are sound; line 2 has a bad second cell, line 3 a bad first cell.
    ASSERT_TRUE(Fill(doc, u"a,b\nc,d\ne,\"x\"y\n\"p\"q,r\nlast", docFile));
    struct CCase {
        const char* name;
        // x is the column and y the line, both zero-based, and both corners belong to the
        // rectangle.
        CPointU first, last;
        int result;
        CPointU bad;
        size_t asked;
    };
    const CCase cases[] = {
        {"sound lines only", {0, 0}, {9, 1}, 0, {-1, -1}, 0},
        {"the bad cell on the last line of the block", {0, 0}, {9, 2}, 2, {1, 2}, 1},
        {"the first bad line, top to bottom", {0, 1}, {9, 3}, 2, {1, 2}, 1},
        {"the columns of the rectangle on every line", {1, 2}, {1, 3}, 2, {1, 2}, 1},
        {"past the second column of line 3 nothing is bad", {1, 3}, {9, 3}, 0, {-1, -1}, 0},
        {"a block reaching past the last line", {0, 3}, {9, 99}, 2, {0, 3}, 1},
        {"given bottom to top", {0, 3}, {9, 0}, 2, {1, 2}, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_warn.m_nAnswer = 2;
        doc.m_warn.m_warnings.clear();
        CPointU out{-1, -1};
        EXPECT_EQ(doc.VerifyCells(c.first, c.last, out), c.result);
        EXPECT_EQ(out.x, c.bad.x);
        EXPECT_EQ(out.y, c.bad.y);
        EXPECT_EQ(doc.m_warn.m_warnings.size(), c.asked) << "the user is asked once, about the cell shown";
    }
    // Going on past one bad cell still checks the lines below it.
    doc.m_warn.m_nAnswer = 1;
    doc.m_warn.m_warnings.clear();
    CPointU out{-1, -1};
    EXPECT_EQ(doc.VerifyCells(CPointU{0, 2}, CPointU{9, 3}, out), 0);
    EXPECT_EQ(doc.m_warn.m_warnings.size(), 2u) << "both bad lines were asked about";
}

// ---- Writing a cell ----------------------------------------------------------------------

class OneCellWrite : public testing::TestWithParam<EDocStorage> {};

// Writing a cell below the last line: with undo one recorded line feed per new line, without
// undo empty lines; both give the same lines and line ends.
TEST_P(OneCellWrite, BelowTheLastLineBothRoadsAgree)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false, false);
    struct CCase {
        const char* name;
        std::u16string text;
    };
    const CCase cases[] = {
        {"crlf_no_final_break", u"h1,h2\r\na,b\r\nc"},
        {"lf_final_break", u"a\nb\n"},
        {"one_line", u"x"},
        {"eight_lines", u"0\n1\n2\n3\n4\n5\n6\n7"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellDoc withUndo, without;
        withUndo.m_nCsvMode = without.m_nCsvMode = mode;
        std::unique_ptr<CTempTestFile> withUndoFile;
        ASSERT_TRUE(Fill(withUndo, c.text, withUndoFile, GetParam()));
        std::unique_ptr<CTempTestFile> withoutFile;
        ASSERT_TRUE(Fill(without, c.text, withoutFile, GetParam()));
        const int64_t count = withUndo.GetLogicalLines();
        const CPointU cell{2, count + 2};
        // Taken before the write, so that the check below counts only the steps this write adds.
        const size_t steps = withUndo.m_UndoList.Size();
        ASSERT_EQ(withUndo.SetCellText(cell, u"v,w", 0, true), ov::S_OK);
        ASSERT_EQ(without.SetCellText(cell, u"v,w", 0, false), ov::S_OK);
        EXPECT_EQ(AllLines(withUndo), AllLines(without));
        // Compared apart from the text because AllLines does not show the breaks. A road that made
        // lines with the wrong kind of break would pass the check before this one.
        EXPECT_EQ(LineEnds(withUndo), LineEnds(without));
        ASSERT_EQ(withUndo.GetLogicalLines(), count + 3);
        // A new line starts with one empty cell. Column 2 therefore needs two separators in front
        // of the value, and the value itself is quoted for its comma.
        EXPECT_EQ(AllLines(withUndo).back(), u",,\"v,w\"");
        EXPECT_EQ(withUndo.m_UndoList.Size(), steps + 4) << "three line feeds and the cell";
        EXPECT_TRUE(without.m_UndoList.Empty());
        // Without history the document still has to be marked as changed.
        EXPECT_TRUE(without.m_bModified);
    }
}

TEST_P(OneCellWrite, RefusedWritesChangeNothing)
{
    CModes modes;
    CCellDoc doc;
    std::unique_ptr<CTempTestFile> docFile;
    ASSERT_TRUE(Fill(doc, u"a,b\nc", docFile, GetParam()));
    doc.m_nCsvMode = modes.Add(u",", true, false, false);
    // The target line lies far below the text on purpose: the kind, the column and the mode have
    // to be checked before any line is added, or a refused write would leave empty lines behind.
    EXPECT_EQ(doc.SetCellText(CPointU{0, 9}, u"x", 3, true), ov::E_INVALIDARG);
    EXPECT_EQ(doc.ReplaceCellText(CPointU{-1, 9}, u"x", false, false), ov::E_FAIL);
    doc.m_nCsvMode = 0;
    EXPECT_EQ(doc.ReplaceCellText(CPointU{0, 9}, u"x", false, false), ov::E_FAIL);
    EXPECT_EQ(AllLines(doc), (Lines{u"a,b", u"c"}));
    EXPECT_TRUE(doc.m_UndoList.Empty());
    EXPECT_FALSE(doc.m_bModified);
}

// A file opened by the reader and a cell written below its last line without history: the
// last line's record carries the kind the reader gives it, which is not the file's line end,
// so the new breaks follow the line before or the document's default, as a typed line feed
// does. The saved file holds only the file's own line ends.
TEST(OneCell, WriteBelowTheLastLineOfAnOpenedFileKeepsItsLineEnds)
{
    class CSilentPrompt : public IDocPrompt {
    public:
        int MessageId(uint32_t, uint32_t) override { return 1; }
        int MessageIdText(uint32_t, const char16_t*, uint32_t) override { return 7; }
        void ShowMessage(const char16_t*, uint32_t) override {}
    };
    class COpened : public CBasicDoc {
    public:
        COpened() : CBasicDoc(nullptr, nullptr)
        {
            NewDocument(2);
            m_pPrompt = &m_prompt;
        }
        CSilentPrompt m_prompt;
    };
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false, false);
    struct CCase {
        const char* name;
        std::string bytes;
        std::string saved;
    };
    // The first two cases save the same bytes, since the empty last line left by a final break is
    // simply one of the lines in front of the new cell.
    const CCase cases[] = {
        {"lf_no_final_break", "a,b\nc,d", "a,b\nc,d\n\n,x"},
        {"lf_final_break", "a,b\nc,d\n", "a,b\nc,d\n\n,x"},
        {"crlf_no_final_break", "a,b\r\nc,d", "a,b\r\nc,d\r\n\r\n,x"},
    };
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("one_cell_opened_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const CRemovedPath removed(dir);
    for (const CCase& c : cases) {
        for (const bool undo : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (undo ? " with history" : " without history"));
            const std::string path = (dir / "f.csv").string();
            // Written anew in every round, because the round before saved its result over the same
            // path.
            WriteAll(path, c.bytes);
            COpened doc;
            const std::u16string path16(path.begin(), path.end());
            ASSERT_GT(doc.OpenFile(path16.c_str(), 65001, 2, 0, ~uint64_t(0)), 0);
            doc.m_nCsvMode = mode;
            const int64_t count = doc.GetLogicalLines();
            const int64_t line = c.bytes.back() == '\n' ? count : count + 1;
            ASSERT_EQ(doc.SetCellText(CPointU{1, line}, u"x", 0, undo), ov::S_OK);
            ASSERT_GT(doc.SaveFile(path16.c_str(), 65001, false, 0, false), 0);
            // Compares raw bytes, so a lone "\n" among the breaks of the "\r\n" case is caught.
            EXPECT_EQ(ReadAll(path), c.saved);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllStorages, OneCellWrite, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Making a cell exist -------------------------------------------------------------------

TEST(OneCell, EnsureCellExistAppendsWhatTheScannersCount)
{
    CModes modes;
    const uint8_t quoted = modes.Add(u",", true, false, false);
    const uint8_t escape = modes.Add(u"|", false, false, true);
    const uint8_t pair = modes.Add(u"::", false, false, false);
    struct CCase {
        const char* name;
        uint8_t mode;
        std::u16string line;
        // Zero-based, so column 4 asks for five cells: "a,b" has two and gets three more
        // separators.
        int64_t column;
        std::u16string want;
    };
    // A quote that is never closed does not hide the separators behind it. The line "a,b with its
    // single opening quote counts as two cells, and column 2 adds just one separator. An empty
    // line already has one cell, so column 2 adds "::" twice.
    const CCase cases[] = {
        {"two_cells_column_four", quoted, u"a,b", 4, u"a,b,,,"},
        {"quoted_separator_not_counted", quoted, u"\"a,b\",c", 3, u"\"a,b\",c,,"},
        {"quote_never_closed_counts_after_it", quoted, u"\"a,b", 2, u"\"a,b,"},
        {"escaped_separator_not_counted", escape, u"a\\|b", 1, u"a\\|b|"},
        {"empty_line", pair, u"", 2, u"::::"},
        {"cell_exists", quoted, u"a,b,c", 1, u"a,b,c"},
        {"column_zero", quoted, u"", 0, u""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellDoc doc;
        doc.m_nCsvMode = c.mode;
        std::unique_ptr<CTempTestFile> docFile;
        ASSERT_TRUE(Fill(doc, c.line + u"\nnext", docFile));
        doc.EnsureCellExist(CPointU{c.column, 0});
        EXPECT_EQ(AllLines(doc)[0], c.want);
        const CSV& mode = *GetSVFromMode(c.mode);
        // Counted again with the scanners. More cells than asked for are fine, as in cell_exists,
        // where the line already has three.
        EXPECT_GE(int64_t(ReadCells(mode, AllLines(doc)[0]).size()), c.column + 1);
        // A line that already has the cell must leave no trace: no modified mark and no undo step.
        EXPECT_EQ(doc.m_bModified != 0, c.want != c.line);
        EXPECT_EQ(doc.m_UndoList.Size(), c.want != c.line ? 1u : 0u);
    }
}

TEST(OneCell, EnsureCellExistRefusals)
{
    CModes modes;
    const uint8_t comma = modes.Add(u",", true, false, false);
    CCellDoc doc;
    doc.m_nCsvMode = comma;
    std::unique_ptr<CTempTestFile> docFile;
    ASSERT_TRUE(Fill(doc, u"a\nb", docFile));
    // Read-only and veto are switched on one at a time, so each has to stop the edit by itself.
    doc.m_bReadOnly = 1;
    doc.EnsureCellExist(CPointU{3, 0});
    doc.m_bReadOnly = 0;
    doc.m_bVeto = true;
    doc.EnsureCellExist(CPointU{3, 0});
    doc.m_bVeto = false;
    doc.EnsureCellExist(CPointU{3, 2});
    doc.EnsureCellExist(CPointU{3, -1});
    // A column of 2 to the power of 40 has to be turned down, not filled up with separators.
    doc.EnsureCellExist(CPointU{int64_t(1) << 40, 0});
    EXPECT_EQ(AllLines(doc), (Lines{u"a", u"b"}));
    EXPECT_FALSE(doc.m_bModified);

    // Inside a bulk operation the appended separators record nothing of their own.
    doc.m_state.m_bBulkEdit = true;
    doc.EnsureCellExist(CPointU{2, 1});
    EXPECT_EQ(AllLines(doc), (Lines{u"a", u"b,,"}));
    EXPECT_TRUE(doc.m_UndoList.Empty());
    doc.m_state.m_bBulkEdit = false;

    // Keeping the column count the same evens out every line afterwards.
    const bool keep = g_HostSettings.m_bCsvKeepNumOfColSame;
    // The setting is global and shared with the other tests of the process, so the old value is
    // put back right after the call.
    g_HostSettings.m_bCsvKeepNumOfColSame = true;
    doc.EnsureCellExist(CPointU{3, 1});
    g_HostSettings.m_bCsvKeepNumOfColSame = keep;
    EXPECT_EQ(AllLines(doc), (Lines{u"a,,,", u"b,,,"}));
}

// ---- Same column count ---------------------------------------------------------------------

class MakeColumnsSameTest : public testing::TestWithParam<EDocStorage> {};

TEST_P(MakeColumnsSameTest, EdgeCases)
{
    CModes modes;
    const uint8_t comma = modes.Add(u",", true, false, false);
    const uint8_t escape = modes.Add(u"|", false, false, true);
    struct CCase {
        const char* name;
        uint8_t mode;
        // Counts separators, not cells: 3 fills "a,b" up to "a,b,,", which is four cells. A line
        // that already has more keeps them, and -1 takes the number from the widest line.
        int32_t count;
        std::u16string text;
        Lines want;
    };
    // In one_one_three the first two lines agree, and only the third shows that three separators
    // are needed, so the earlier lines must be visited again. Fewer than two lines are left alone
    // even with a given count, and an empty last line is neither counted nor filled.
    const CCase cases[] = {
        {"one_one_three", comma, -1, u"a,b\nc,d\ne,f,g,h", {u"a,b,,", u"c,d,,", u"e,f,g,h"}},
        {"two_one_three_one", comma, -1, u"a,,\nb,\nc,,,\nd,", {u"a,,,", u"b,,,", u"c,,,", u"d,,,"}},
        {"given_three", comma, 3, u"a,b\nc,d,e,f,g,h", {u"a,b,,", u"c,d,e,f,g,h"}},
        {"empty_last_line_kept", comma, -1, u"a,b,c\nd\n", {u"a,b,c", u"d,,", u""}},
        {"one_line", comma, -1, u"a", {u"a"}},
        {"one_line_given_count", comma, 3, u"a", {u"a"}},
        {"one_line_and_empty_last", comma, 3, u"a\n", {u"a", u""}},
        {"quoted_separator", comma, -1, u"\"a,b\"\nc,d", {u"\"a,b\",", u"c,d"}},
        {"escaped_separator", escape, -1, u"a\\|b\nc|d", {u"a\\|b|", u"c|d"}},
        {"no_change", comma, -1, u"a,b\nc,d", {u"a,b", u"c,d"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCellDoc doc;
        doc.m_nCsvMode = c.mode;
        std::unique_ptr<CTempTestFile> docFile;
        ASSERT_TRUE(Fill(doc, c.text, docFile, GetParam()));
        // Worked out before the call, while the document still holds the original text, so the
        // cases need no flag of their own for "nothing to do".
        const bool changed = AllLines(doc) != c.want;
        EXPECT_EQ(doc.MakeColumnsSame(c.count), ov::S_OK);
        EXPECT_EQ(AllLines(doc), c.want);
        EXPECT_EQ(doc.m_UndoList.Empty(), !changed);
        // With -1 a change marks the document and tells the views, also when only the
        // second pass changed lines (1, 1, 3).
        if (c.count < 0) {
            EXPECT_EQ(doc.m_bModified != 0, changed);
            const auto& events = doc.m_observer.m_lines;
            EXPECT_EQ(std::count(events.begin(), events.end(), "Changed 0 -1"), changed ? 1 : 0);
        }
    }
    // This document is never given a mode, so the call has to fail.
    CCellDoc none;
    std::unique_ptr<CTempTestFile> noneFile;
    ASSERT_TRUE(Fill(none, u"a\nb", noneFile, GetParam()));
    EXPECT_EQ(none.MakeColumnsSame(-1), ov::E_FAIL);
}

TEST_P(MakeColumnsSameTest, NarrowedRangeOnly)
{
    CModes modes;
    CCellDoc doc;
    doc.m_nCsvMode = modes.Add(u",", true, false, false);
    std::unique_ptr<CTempTestFile> docFile;
    ASSERT_TRUE(Fill(doc, u"a\nb,c,d\ne\nf,g,h,i\nj", docFile, GetParam()));
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    EXPECT_EQ(doc.MakeColumnsSame(-1), ov::S_OK);
    EXPECT_EQ(AllLines(doc), (Lines{u"a", u"b,c,d", u"e,,", u"f,g,h,i", u"j"}));
}

// Inside a bulk operation (a split into lines gives its last column) the appended
// separators record nothing: the operation's old text covers them.
TEST_P(MakeColumnsSameTest, BulkEditRecordsNothing)
{
    CModes modes;
    for (int32_t count : {-1, 3}) {
        SCOPED_TRACE(count);
        CCellDoc doc;
        doc.m_nCsvMode = modes.Add(u",", true, false, false);
        std::unique_ptr<CTempTestFile> docFile;
        ASSERT_TRUE(Fill(doc, u"a\nb,c,d\ne", docFile, GetParam()));
        doc.m_state.m_bBulkEdit = true;
        EXPECT_EQ(doc.MakeColumnsSame(count), ov::S_OK);
        // With -1 the widest line, "b,c,d", sets two separators and stays as it is. With 3 it gets
        // one more itself.
        EXPECT_EQ(AllLines(doc), count < 0 ? (Lines{u"a,,", u"b,c,d", u"e,,"}) : (Lines{u"a,,,", u"b,c,d,", u"e,,,"}));
        EXPECT_TRUE(doc.m_UndoList.Empty());
    }
}

INSTANTIATE_TEST_SUITE_P(AllStorages, MakeColumnsSameTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// ---- Model check ---------------------------------------------------------------------------

/// Rows of cell values as the document should read; a line is the values joined.
using Model = std::vector<Row>;

Model ReadModel(CDocCore& doc, const CSV& mode)
{
    // Parses the whole text again on each call, so the result depends on nothing but the stored
    // lines.
    Model out;
    for (const std::u16string& line : AllLines(doc))
        out.push_back(ReadCells(mode, line));
    return out;
}

bool UndoRedo(CCellDoc& doc, bool redo)
{
    CPointU caret, selStart, selEnd;
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    // Set before the call, as the model test does before each edit.
    doc.m_state.m_bNewUndoGroup = true;
    // The result tells whether there was anything to undo or redo. The model test compares it with
    // its own stacks; the other output values are not used.
    const bool done = doc.UndoRedo(caret, redo, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30,
                                   f31, cell);
    // The list handed back through the pointer belongs to the caller. Deleting is also right when
    // it stayed null.
    delete sels;
    return done;
}

// Grows the row with empty cells until column x exists and never shortens it. A line below the
// last one is ignored, as EnsureCellExist does; for a cell write the caller has to add the missing
// lines first.
void ModelEnsure(Model& m, int64_t x, int64_t y)
{
    if (y < int64_t(m.size()) && int64_t(m[size_t(y)].size()) <= x)
        m[size_t(y)].resize(size_t(x + 1));
}

// Follows MakeColumnsSame(-1). For the rows {a, b}, {c} and a last row of one empty cell, end is 2
// and most is 2: c gets a second cell and the last row stays as it is.
void ModelSame(Model& m)
{
    size_t end = m.size();
    if (end > 0 && m.back().size() == 1 && m.back()[0].empty())
        --end;
    if (end < 2)
        return;
    size_t most = 0;
    for (size_t y = 0; y < end; ++y)
        most = std::max(most, m[y].size());
    // most is the largest size among these rows, so resize only adds cells and never cuts one off.
    for (size_t y = 0; y < end; ++y)
        m[y].resize(most);
}

class OneCellModel : public testing::TestWithParam<int> {};

TEST_P(OneCellModel, EditsUndoAndRedoFollowTheModel)
{
    CModes modes;
    const bool escapeMode = GetParam() == 1;
    const uint8_t modeNumber = escapeMode ? modes.Add(u"|", false, false, true) : modes.Add(u",", true, false, false);
    const CSV& mode = *GetSVFromMode(modeNumber);
    // Neither alphabet has a line break, so a value cannot split its line, and the escape one has
    // no backslash, which would be refused at the end of a value. Every SetCellText below can
    // therefore be expected to succeed.
    const std::u16string alphabet = escapeMode ? u"ab|\" " : u"ab,\" ";
    CCellDoc doc;
    doc.m_nCsvMode = modeNumber;
    std::unique_ptr<CTempTestFile> docFile;
    ASSERT_TRUE(Fill(doc, u"a\nb", docFile));
    // Read from the document only this once. From here on the model is worked out by itself and
    // merely compared with the document.
    Model model = ReadModel(doc, mode);
    // Stacks of whole models. An entry is the complete state to go back or forward to, so no edit
    // has to be reversed in the model.
    std::vector<Model> undo, redo;
    std::mt19937 rng(100 + unsigned(GetParam()));
    // Collects every step so far and is printed on failure, which gives the full sequence that led
    // to the mismatch.
    std::ostringstream log;
    for (int step = 0; step < 5000; ++step) {
        // Half of the steps write a cell (0 to 4), one in ten makes a cell exist (5), one evens
        // out the columns (6), two undo (7 and 8) and one redoes (9).
        const unsigned op = rng() % 10;
        // Reaches up to three lines past the end, so some writes have to add lines first.
        const int64_t y = int64_t(rng() % (model.size() + 3));
        const int64_t x = int64_t(rng() % 5);
        // A copy to work on: model keeps the state before the step, which is what goes onto the
        // undo or redo stack.
        Model next = model;
        // Starts a new group for each step. A write below the last line records several steps, one
        // per line feed and one for the cell, while the model keeps a single entry for it, so one
        // undo has to take back the whole group.
        doc.m_state.m_bNewUndoGroup = true;
        if (op < 5) {
            std::u16string value;
            for (unsigned n = rng() % 5; n > 0; --n)
                value += alphabet[rng() % alphabet.size()];
            log << step << " set " << x << "," << y << " " << Hex(value) << "\n";
            ASSERT_EQ(doc.SetCellText(CPointU{x, y}, value.c_str(), 0, true), ov::S_OK) << log.str();
            // New lines start with one empty cell, the same as an empty line read by ReadCells.
            // They must exist before ModelEnsure, which does nothing for a line out of range.
            while (int64_t(next.size()) <= y)
                next.push_back(Row{u""});
            ModelEnsure(next, x, y);
            next[size_t(y)][size_t(x)] = value;
        } else if (op < 6) {
            log << step << " ensure " << x << "," << y << "\n";
            doc.EnsureCellExist(CPointU{x, y});
            ModelEnsure(next, x, y);
        } else if (op < 7) {
            log << step << " same\n";
            ASSERT_EQ(doc.MakeColumnsSame(-1), ov::S_OK) << log.str();
            ModelSame(next);
        } else if (op < 9) {
            log << step << " undo\n";
            // Must report false exactly when the model has nothing to undo. That catches steps
            // recorded for edits that changed nothing as well as steps that are missing.
            ASSERT_EQ(UndoRedo(doc, false), !undo.empty()) << log.str();
            if (!undo.empty()) {
                redo.push_back(model);
                next = undo.back();
                undo.pop_back();
            }
        } else {
            log << step << " redo\n";
            ASSERT_EQ(UndoRedo(doc, true), !redo.empty()) << log.str();
            if (!redo.empty()) {
                undo.push_back(model);
                next = redo.back();
                redo.pop_back();
            }
        }
        // An edit without effect, such as writing "a" over "a", adds no entry and leaves the redo
        // stack usable. Any real change clears it, since the undone states no longer follow from
        // the current one.
        if (op < 7 && next != model) {
            undo.push_back(model);
            redo.clear();
        }
        model = next;
        // Compares all lines after each step, so damage to a line other than the edited one shows
        // at the step that caused it.
        ASSERT_EQ(ReadModel(doc, mode), model) << log.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, OneCellModel, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param ? "escape" : "quoted");
                         });

}  // namespace
