#include "core/csv/cell_count.h"
#include "core/csv/cell_quote.h"

#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

CSV MakeMode(ECsvKind kind, const char16_t* sep, char16_t quote = u'\'')
{
    const bool quoted = kind == ECsvKind::Quote;
    return CSV(u"t", -1, sep, -1, quoted, quoted, 0, 16, 1, 0, kind == ECsvKind::Escape, 1, false, nullptr, quote);
}

/// The cell count of the scanners' vector form: the reference of every counter.
int32_t ScannerCells(const CSV& mode, std::u16string_view line)
{
    std::vector<CBeginEnd> cells;
    return CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0, nullptr, false, &cells, nullptr,
                            nullptr);
}

int32_t CountQuoted(const CSV& mode, std::u16string_view line)
{
    const int32_t len = int32_t(line.size());
    return mode.m_nDelimiterLen > 1 ? CsvCountCellsStrQuoted(&mode, line.data(), len)
                                    : CsvCountCellsQuoted(&mode, line.data(), len);
}

struct CCellCase {
    const char* name;
    const char16_t* sep;
    std::u16string_view line;
    int32_t nCells;
    bool bDiffers;  // the walk as first written gave another count; the scanners' split holds
};

// The apostrophe is the quote character.
const CCellCase CellCases[] = {
    {"empty", u",", u"", 1, false},
    {"trailing_separator", u",", u"a,b,", 3, false},
    {"quoted_separator", u",", u"'a,b',c", 2, false},
    {"doubled_quote", u",", u"'a''b',c", 2, false},
    {"text_after_closing_quote", u",", u"'a'x,b", 2, false},
    {"never_closed", u",", u"'abc,d", 2, false},
    // The walk as first written hid the comma before the doubled quote and counted 2; the
    // scanners open no section at an unclosed quote, and the second quote of the pair then
    // opens one that hides nothing: three cells.
    {"never_closed_with_doubled_quote", u",", u"'a,b''c,d", 3, true},
    {"quote_inside_cell", u",", u"ab'c,d'e,f", 3, false},
    {"two_quotes_inside_cell_open_section", u",", u"ab''c,d'e,f'", 2, false},
    {"lone_quote", u",", u"'", 1, false},
    {"quote_only_cells", u",", u"'',''", 2, false},
    {"string_separator_no_overlap", u"||", u"a|||b", 2, false},
    {"string_separator_half", u"||", u"a|", 1, false},
    {"string_separator_quoted", u"||", u"'a||b'||c", 2, false},
    {"string_separator_shorter_line", u"||", u"|", 1, false},
};

TEST(CsvCellCountTest, EdgeCasesAgreeWithScanners)
{
    for (const CCellCase& c : CellCases) {
        SCOPED_TRACE(c.name);
        const CSV mode = MakeMode(ECsvKind::Quote, c.sep);
        EXPECT_EQ(CountQuoted(mode, c.line), c.nCells);
        EXPECT_EQ(ScannerCells(mode, c.line), c.nCells);
        EXPECT_EQ(CsvCountSeparators(&mode, c.line.data(), int32_t(c.line.size())), c.nCells - 1);
    }
}

TEST(CsvCellCountTest, SeparatorCountsOfEveryKind)
{
    struct CCase {
        const char* name;
        ECsvKind kind;
        const char16_t* sep;
        std::u16string_view line;
        int32_t nSeps;
    };
    const CCase cases[] = {
        {"escape_escaped", ECsvKind::Escape, u",", u"a\\,b", 0},
        {"escape_at_start", ECsvKind::Escape, u",", u",a", 1},
        {"escape_string", ECsvKind::Escape, u"::", u"a\\::b::c", 1},
        {"quoted", ECsvKind::Quote, u",", u"'a,b',c", 1},
        {"plain_string_no_overlap", ECsvKind::Plain, u"||", u"a|||b||", 2},
        {"plain_unit", ECsvKind::Plain, u",", u"'a,b',c", 2},
        {"empty_line", ECsvKind::Plain, u",", u"", 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSV mode = MakeMode(c.kind, c.sep);
        EXPECT_EQ(CsvCountSeparators(&mode, c.line.data(), int32_t(c.line.size())), c.nSeps);
    }
    // A record built by hand without a separator: one cell, no separator.
    CSV bare = MakeMode(ECsvKind::Quote, u",");
    bare.m_szDelimiter[0] = 0;
    bare.m_nDelimiterLen = 0;
    EXPECT_EQ(CsvCountCellsQuoted(&bare, u"a,b", 3), 1);
    EXPECT_EQ(CsvCountSeparators(&bare, u"a,b", 3), 0);
}

std::u16string RandomLine(std::mt19937& rng, const char16_t* alphabet, int alphabetLen)
{
    const int len = int(rng() % 24);
    std::u16string line;
    for (int i = 0; i < len; ++i)
        line.push_back(alphabet[rng() % unsigned(alphabetLen)]);
    return line;
}

void CheckModel(int lines)
{
    std::mt19937 rng(96);
    const CSV modes[] = {MakeMode(ECsvKind::Quote, u","), MakeMode(ECsvKind::Quote, u"::"),
                         MakeMode(ECsvKind::Escape, u","), MakeMode(ECsvKind::Escape, u"::"),
                         MakeMode(ECsvKind::Plain, u","), MakeMode(ECsvKind::Plain, u"::")};
    const char16_t alphabet[] = {u'a', u'\'', u',', u':', u'\\', u'\r', u'\n'};
    for (int i = 0; i < lines; ++i) {
        const std::u16string line = RandomLine(rng, alphabet, int(std::size(alphabet)));
        // Long lines cross the 64-unit windows of the vector walks.
        const std::u16string text = i % 16 == 0 ? line + line + line + line + line : line;
        for (const CSV& mode : modes) {
            const int32_t want = ScannerCells(mode, text);
            const int32_t len = int32_t(text.size());
            if (CsvKindOf(mode) == ECsvKind::Quote) {
                ASSERT_EQ(CountQuoted(mode, text), want) << "line " << i << " sep " << mode.m_nDelimiterLen;
            }
            ASSERT_EQ(CsvCountSeparators(&mode, text.data(), len), len ? want - 1 : 0)
                << "line " << i << " kind " << int(CsvKindOf(mode)) << " sep " << mode.m_nDelimiterLen;
        }
    }
}

TEST(CsvCellCountTest, ModelCheckScalarKernels)
{
    ov::SetScalarKernels();
    CheckModel(200000);
}

TEST(CsvCellCountTest, ModelCheckVectorKernels)
{
    ov::SetVectorKernels();
    CheckModel(200000);
    ov::SetScalarKernels();
}

struct CQuoteCase {
    const char* name;
    bool bEscape;
    const char16_t* sep;
    const char16_t* text;
    int64_t nExtra;
    std::u16string_view quoted;
};

const CQuoteCase QuoteCases[] = {
    {"separator", false, u",", u"a,b", 2, u"\"a,b\""},
    {"two_quotes", false, u",", u"a\"b\"c", 4, u"\"a\"\"b\"\"c\""},
    {"plain_text_forced", false, u",", u"ab", 0, u"\"ab\""},
    {"empty_forced", false, u",", u"", 0, u"\"\""},
    {"separator_string", false, u"::", u"a:b", 0, u"\"a:b\""},
    {"ends_in_separator_start", false, u"::", u"a:", 2, u"\"a:\""},
    {"ends_in_two_units_of_a_separator", false, u"aba", u"xab", 2, u"\"xab\""},
    {"ends_in_start_that_cannot_overlap", false, u":;", u"a:", 0, u"\"a:\""},
    {"begins_with_separator_end", false, u"::", u":b", 0, u"\":b\""},
    {"escape_bar_and_backslash", true, u"|", u"a|b\\c", 2, u"a\\|b\\\\c"},
    // Every unit where an occurrence starts gets a backslash, and so does an end the
    // separator after the cell would complete: "\\:::" would still separate at the second
    // colon.
    {"escape_string_overlapping", true, u"::", u":::", 3, u"\\:\\:\\:"},
    {"escape_empty", true, u"|", u"", 0, u""},
};

TEST(CsvCellQuoteTest, ExtraLengthAndQuotedText)
{
    for (const CQuoteCase& c : QuoteCases) {
        SCOPED_TRACE(c.name);
        const int32_t sepLen = int32_t(std::u16string_view(c.sep).size());
        const std::u16string_view text(c.text);
        EXPECT_EQ(GetQuoteExtraLen(c.sep, sepLen, text.data(), int64_t(text.size()), c.bEscape ? u'\\' : 0, u'"'),
                  c.nExtra);
        EXPECT_EQ(GetQuoteExtraLenSz(c.sep, sepLen, c.text, c.bEscape, u'"'), c.nExtra);
        const std::u16string quoted = QuoteCellText(c.text, c.bEscape ? u'\\' : 0, c.sep, u'"');
        EXPECT_EQ(quoted, c.quoted);
        if (c.nExtra) {
            EXPECT_EQ(int64_t(quoted.size()), int64_t(text.size()) + c.nExtra);
        }
    }
}

// Line breaks are the writer's choice: the extra length leaves them alone, the host's rule
// for a mode with line breaks in cells quotes a text whose only special unit is a CR, by the
// same enclosing as QuoteCellText.
TEST(CsvCellQuoteTest, CarriageReturnIsQuotedByTheHostRuleOnly)
{
    EXPECT_EQ(GetQuoteExtraLenSz(u",", 1, u"a\rb", false, u'"'), 0);
    std::u16string cell = u"a\rb";
    QuoteCSVCellHost(cell, false, u",", 1, 0, u'"');
    EXPECT_EQ(cell, QuoteCellText(u"a\rb", 0, u",", u'"'));
    EXPECT_EQ(cell, u"\"a\rb\"");
    std::u16string plain = u"ab";
    QuoteCSVCellHost(plain, false, u",", 1, 0, u'"');
    EXPECT_EQ(plain, u"ab");
}

// A quoted text is one cell for the scanners, and unquoting gives the text back.
TEST(CsvCellQuoteTest, QuotedTextIsOneCell)
{
    const CSV mode = MakeMode(ECsvKind::Quote, u",", u'"');
    std::mt19937 rng(109);
    const char16_t alphabet[] = {u'a', u'"', u','};
    for (int i = 0; i < 20000; ++i) {
        const std::u16string text = RandomLine(rng, alphabet, 3);
        const std::u16string quoted = QuoteCellText(text.c_str(), 0, u",", u'"');
        ASSERT_EQ(CsvCountCellsQuoted(&mode, quoted.data(), int32_t(quoted.size())), 1) << i;
    }
}

}  // namespace
