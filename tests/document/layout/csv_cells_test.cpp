// Separated-values cells in the width measures and the column kernels: column positions,
// alignment, quotes, recorded cell ends and the x where an aligned cell's text begins.

#include "core/document/layout/column_measure.h"
#include "core/document/layout/markdown_data.h"
#include "core/document/layout/text_measure.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class CsvCellsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCharsetInfo& info = m_doc.m_CharsetInfo;
        for (uint32_t c = 0; c < 65536; ++c)
            info.SetUnitWidth(char16_t(c), 1);
        info.m_bProportional = 1;
        m_doc.m_nCsvMode = 1;  // "CSV": comma, quotes may hold delimiters
        m_doc.m_anSepPos = {10, 20};
    }
    double X(const std::u16string& text, int32_t target, int64_t line = 0)
    {
        return m_doc.m_CharsetInfo.GetStringWidth(text.c_str(), int32_t(text.size()), target, 0, &m_doc, line);
    }
    CTestDoc m_doc;
};

TEST_F(CsvCellsTest, AlignedCellsInTheStringMeasure)
{
    struct CCase {
        const char* name;
        std::u16string text;
        std::vector<uint8_t> align;
        int32_t target;
        double x;
    };
    const CCase cases[] = {
        {"left", u"a,bc,d", {0, 0}, 3, 10 + 1},
        {"right_edge_less_the_text_after", u"a,bc,d", {0, 1}, 3, 20 - 1},
        {"centred", u"a,bc,d", {0, 2}, 3, 10 + (10 - 2) / 2.0 + 1},
        {"first_column_right", u"abc,d", {1}, 1, 10 - 2},
        {"third_column_past_the_list", u"a,b,cd", {}, 5, 20 + 1},
        {"quoted_delimiter_is_text", u"\"x,y\",b", {}, 7, 10 + 1},
        {"doubled_quote_stays_quoted", u"\"x\"\",y\",b", {}, 9, 10 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_doc.m_abColumnAlign = c.align;
        EXPECT_DOUBLE_EQ(X(c.text, c.target), c.x);
        EXPECT_EQ(m_doc.m_CharsetInfo.GetStringWidthInt(c.text.c_str(), int32_t(c.text.size()), c.target, 0, &m_doc, 0),
                  int64_t(c.x));
    }
}

TEST_F(CsvCellsTest, RecordedCellEndsCountFromTheLineStart)
{
    const std::u16string line = u"a,bc,d";
    const char16_t* p = line.c_str();
    const CSV& mode = *GetSVFromMode(1);
    m_doc.m_abColumnAlign = {0, 1};
    EXPECT_DOUBLE_EQ(GetCellTextOffset(&m_doc, mode, p, p + 2, p + 6, 0, 0), 20 - 2);
    EXPECT_DOUBLE_EQ(GetCellTextOffset(&m_doc, mode, p, p, p + 6, 0, -1), 0) << "first column is left-aligned";
    EXPECT_DOUBLE_EQ(GetCellTextOffset(&m_doc, mode, p, p + 5, p + 6, 0, 1), 20) << "third column: left";

    // Cell 1 is under edit and its recorded end (offset 4 from the line start) is the only
    // delimiter that ends it.
    m_doc.m_bCsvCellMode = 1;
    m_doc.m_aCellEnd = {{1, 0, 2, 4}};
    EXPECT_DOUBLE_EQ(GetCellTextOffset(&m_doc, mode, p, p + 2, p + 6, 0, 0), 20 - 2);
    EXPECT_EQ(GetCellTextOffsetInt(&m_doc, mode, p, p + 2, p + 6, 0, 0), 20 - 2);
    m_doc.m_aCellEnd = {{1, 0, 2, 5}};
    EXPECT_DOUBLE_EQ(GetCellTextOffset(&m_doc, mode, p, p + 2, p + 6, 0, 0), 20 - 4)
        << "the comma at 4 is text while the cell's end is recorded at 5";
}

TEST_F(CsvCellsTest, ColumnKernelsJumpToCellStarts)
{
    struct CCase {
        const char* name;
        std::u16string text;
        int32_t limit;
        uint32_t flags;
        int64_t units;
    };
    const CCase cases[] = {
        {"stops_in_the_second_cell", u"abc,defghijk", 15, 0, 9},
        {"overflowing_first_cell_is_passed", u"abcdefghijklmn,xyzw", 12, 0, 17},
        {"flag_1_stops_at_the_limit", u"abcdefghijklmn,xyzw", 12, 1, 12},
        {"quoted_comma_does_not_end_the_cell", u"\"a,b\",cdefghijklmn", 12, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextRetPosFixed(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, nullptr, 0, 0), c.units);
        EXPECT_EQ(NextRetPosUnicode(&m_doc, c.text.data(), c.text.data() + c.text.size(), c.limit, c.flags, nullptr, 0, 0), c.units);
    }
    EXPECT_EQ(GetTextWidth<true>(&m_doc, u"a,b", 3, 3, 0), 11);
    EXPECT_EQ(GetTextWidth<false>(&m_doc, u"\"x,y\",b", 7, 7, 0), 11);
}

/// The column of a prefix of a line of cells walked unit by unit: each separator outside
/// quotes (or at a recorded cell end) jumps to its column's start (a Markdown table's own
/// column starts for a line of table).
int64_t UnitByUnitColumns(CDocCore& doc, const CSV& mode, const std::u16string& text, int32_t column, int64_t line,
                          const CMarkdownRange* table = nullptr)
{
    if (column <= 0)
        return 0;
    const int32_t length = int32_t(text.size());
    const int32_t index = std::min(length, column);
    const bool quoting = mode.m_bAllowDelimiter || mode.m_bAllowNL;
    const char16_t escape = mode.m_bEscape ? u'\\' : char16_t(0);
    const int32_t dl = std::max(mode.m_nDelimiterLen, 0);
    int32_t cell = 0;
    int32_t cellEnd = doc.m_bCsvCellMode ? doc.GetCellPosRight(line, 0) : -1;
    bool inQuotes = false, atStart = true, escaped = false;
    int64_t width = 0;
    for (int32_t i = 0; i < index;) {
        const bool delimiter = dl <= 0 || (length - i >= dl && text.compare(size_t(i), size_t(dl), mode.m_szDelimiter) == 0);
        if (delimiter && ((cellEnd >= 0 && i == cellEnd) || (cellEnd < 0 && !inQuotes && !escaped))) {
            width = table ? GetCellPosAt(*table, cell++) : doc.GetSepPos(cell++);
            cellEnd = doc.m_bCsvCellMode ? doc.GetCellPosRight(line, cell) : -1;
            inQuotes = escaped = false;
            atStart = true;
            i += std::max(dl, 1);
            continue;
        }
        const char16_t c = text[size_t(i)];
        if (inQuotes || escaped) {
            if (!escaped && c == mode.m_chQ) {
                inQuotes = false;
                atStart = true;
            }
        } else {
            if (atStart && quoting && c == mode.m_chQ)
                inQuotes = true;
            atStart = false;
        }
        width += c <= 0xA0 ? 1 : g_abCharWidth[c];
        ++i;
        escaped = escape != 0 && c == escape;
    }
    return width + (column > length ? column - length : 0);
}

// The measure of a line of cells (the widest-row measure of every row the pane shows) equals
// the unit-by-unit walk on seeded lines: quotes, doubled quotes, escapes, a two-unit separator,
// wide characters, tabs, surrogate pairs, NUL units, recorded cell ends, prefixes, columns past
// the end, and a line of a Markdown table (mode 0: the table's own column starts).
TEST_F(CsvCellsTest, SeededLinesMeasureAsTheUnitByUnitWalk)
{
    const std::vector<CSV> saved = g_SVArray;
    g_SVArray.push_back(CSV(u"esc", -1, u";", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"'));
    g_SVArray.push_back(CSV(u"two", -1, u"||", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, u'\''));
    const std::u16string fragments[] = {u"a",      u"bc",      u"\"",         u"\"\"", u",",
                                        u";",      u"|",       u"||",         u"\\",     u"\u65E5",
                                        u"'",      u" ",       u"x\u0301",    u"\t",     u"\U0001F600",
                                        std::u16string(1, u'\0')};
    CMarkdownData markdown;
    markdown.m_aTables.push_back({0, 1, {3, 9, 10, 30}, {}});
    std::mt19937 rng(20261231u);
    int checked = 0;
    for (uint8_t mode = 0; mode <= uint8_t(g_SVArray.size()); ++mode) {
        SCOPED_TRACE(int(mode));
        m_doc.m_nCsvMode = mode;
        // Mode 0: line 0 lies in a Markdown table.
        m_doc.m_pMarkdown = mode == 0 ? &markdown : nullptr;
        const CMarkdownRange* table = mode == 0 ? &markdown.m_aTables[0] : nullptr;
        const CSV& sv = mode == 0 ? CSVMarkdown : *GetSVFromMode(mode);
        m_doc.m_anSepPos = {3, 9, 10, 30};
        for (int round = 0; round < 300; ++round) {
            std::u16string text;
            for (int k = int(rng() % 24); k > 0; --k)
                text += fragments[rng() % std::size(fragments)];
            // Now and then a cell under edit whose recorded end lies somewhere in the line.
            m_doc.m_bCsvCellMode = round % 5 == 0 ? 1 : 0;
            m_doc.m_aCellEnd.clear();
            if (m_doc.m_bCsvCellMode && !text.empty())
                m_doc.m_aCellEnd = {{int32_t(rng() % 3), 0, 0, int32_t(rng() % text.size())}};
            for (int32_t column = 0; column <= int32_t(text.size()) + 2; ++column) {
                EXPECT_EQ(GetTextWidth<false>(&m_doc, text.c_str(), int32_t(text.size()), column, 0),
                          UnitByUnitColumns(m_doc, sv, text, column, 0, table))
                    << "column " << column << " of \"" << std::string(text.begin(), text.end()) << "\"";
                ++checked;
            }
        }
    }
    m_doc.m_bCsvCellMode = 0;
    m_doc.m_aCellEnd.clear();
    m_doc.m_pMarkdown = nullptr;
    g_SVArray = saved;
    EXPECT_GT(checked, 5000);
}

}  // namespace
