// Position to column and column to position on one line: plain, quote and escape modes,
// several-unit separators, recorded cell ends, and seeded round trips against a
// reference splitter.

#include "core/document/cells/column_walk.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Installs test modes at the end of the mode list for the test's life.
class ColumnWalkTest : public ::testing::Test {
protected:
    // Puts a copy of the global list aside, then appends one mode for each kind of scan: plain,
    // quoted, escaped and two-unit separator. Existing modes keep their numbers because the new
    // ones go at the end.
    void SetUp() override
    {
        m_saved = g_SVArray;
        g_SVArray.push_back(CSV(u"plain", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        // A mode's number is its place counted from 1, so the size right after push_back is the
        // number of the mode just added; 0 is left to mean no mode.
        m_nPlain = uint8_t(g_SVArray.size());
        g_SVArray.push_back(CSV(u"quote", -1, u",", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        m_nQuote = uint8_t(g_SVArray.size());
        g_SVArray.push_back(CSV(u"escape", -1, u"|", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, 0));
        m_nEscape = uint8_t(g_SVArray.size());
        g_SVArray.push_back(CSV(u"two", -1, u"::", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        m_nTwo = uint8_t(g_SVArray.size());
    }
    void TearDown() override { g_SVArray = m_saved; }

    // y matters only for recorded cell ends, which belong to one line; the other tests leave it at
    // 0.
    int32_t Col(const std::u16string& line, int64_t x, bool pastEnd = false, int64_t y = 0)
    {
        return LogicalToColumn(&m_doc, line.data(), int32_t(line.size()), CPointU{x, y}, pastEnd);
    }
    // Returns the column's start; end receives where it stops, with or without its separator, and
    // reached, which may be null, the column the walk really got to.
    int32_t Start(const std::u16string& line, int64_t column, int32_t* end, bool withSep, int32_t* reached,
                  int64_t y = 0)
    {
        return ColumnToLogical(line.data(), line.data() + line.size(), &m_doc, CPointU{column, y}, end, withSep,
                               reached);
    }

    std::vector<CSV> m_saved;
    uint8_t m_nPlain = 0, m_nQuote = 0, m_nEscape = 0, m_nTwo = 0;
    CTestDoc m_doc;
};

TEST_F(ColumnWalkTest, PlainPositionsToColumns)
{
    m_doc.m_nCsvMode = m_nPlain;
    const std::u16string line = u"a,b,c";
    // A separator counts for the cell before it and the next cell begins right after: in a,b,c
    // position 1 is still column 0 and position 2 is column 1.
    const int32_t expected[] = {0, 0, 1, 1, 2, 2};
    for (int x = 0; x <= 5; ++x)
        EXPECT_EQ(Col(line, x), expected[x]) << x;
    EXPECT_EQ(Col(line, 5, true), 3) << "the line end with the flag is a new column";
    EXPECT_EQ(Col(line, 9, true), 3);
    EXPECT_EQ(Col(line, -4), 0);
    EXPECT_EQ(Col(u"", 0, true), 0) << "an empty line answers 0";
}

TEST_F(ColumnWalkTest, PlainColumnsToPositions)
{
    m_doc.m_nCsvMode = m_nPlain;
    const std::u16string line = u"a,b,c";
    int32_t end = -9, reached = -9;
    EXPECT_EQ(Start(line, 1, &end, false, &reached), 2);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(Start(line, 1, &end, true, nullptr), 2);
    EXPECT_EQ(end, 4);
    // Column 5 does not exist: start and end both stop at the text end, 5, and reached tells the
    // caller that column 2 was the last one.
    EXPECT_EQ(Start(line, 5, &end, false, &reached), 5);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(Start(line, 0, &end, false, &reached), 0);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(Start(line, -1, &end, false, &reached), 0);
    EXPECT_EQ(end, 5) << "a negative column ends at the text end";
    EXPECT_EQ(Start(line, 2, &end, false, nullptr), 4);
    EXPECT_EQ(end, 5) << "the last column ends at the text end";
    EXPECT_EQ(Start(u"", 3, &end, false, &reached), 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(reached, 0);
}

TEST_F(ColumnWalkTest, QuotesEscapesAndLongSeparators)
{
    m_doc.m_nCsvMode = m_nQuote;
    const std::u16string quoted = u"\"a,b\",c";
    EXPECT_EQ(Col(quoted, 7, true), 2) << "the comma inside quotes does not count";
    // The comma that separates is at 5, after the closing quote at 4, so column 1 begins at 6.
    EXPECT_EQ(Col(quoted, 5), 0);
    EXPECT_EQ(Col(quoted, 6), 1);
    const std::u16string doubled = u"\"a\"\",b\",c";
    EXPECT_EQ(Col(doubled, 9, true), 2) << "a doubled quote leaves the cell quoted";
    // Both commas, at 3 and 6, separate here, which gives columns 0 to 2 and the new column 3 at
    // the line end.
    EXPECT_EQ(Col(u"a\"b,c\",d", 8, true), 3) << "a quote inside a cell opens nothing";

    m_doc.m_nCsvMode = m_nEscape;
    EXPECT_EQ(Col(u"a\\|b|c", 6, true), 2) << "an escaped separator is text";
    EXPECT_EQ(Col(u"a\\\\|b", 5, true), 1) << "only the unit before a separator counts: two backslashes escape it too";

    m_doc.m_nCsvMode = m_nTwo;
    EXPECT_EQ(Col(u"a::b", 2), 0) << "between the two units: the cell before";
    EXPECT_EQ(Col(u"a::b", 3), 1);
    int32_t end = 0, reached = 0;
    // Separators are matched from the left without overlap: units 1 and 2 separate, and the third
    // colon, at 3, is the first unit of column 1.
    EXPECT_EQ(Start(u"a:::b", 1, &end, false, &reached), 3) << "three units: one separator and text";
    EXPECT_EQ(end, 5);
    EXPECT_EQ(reached, 1);

    m_doc.m_nCsvMode = 0;
    EXPECT_EQ(Col(u"a,b", 3, true), 0);
    end = 7;
    EXPECT_EQ(Start(u"a,b", 1, &end, false, nullptr), 0);
    EXPECT_EQ(end, 7) << "no mode writes no output";
}

TEST_F(ColumnWalkTest, RecordedCellEnds)
{
    m_doc.m_nCsvMode = m_nPlain;
    m_doc.m_bCsvCellMode = 1;
    m_doc.m_aCellEnd = {{0, 4, 0, 3}};
    const std::u16string line = u"a,b,c";
    EXPECT_EQ(Col(line, 2, false, 4), 0) << "the separator at 1 is text of the edited cell";
    EXPECT_EQ(Col(line, 4, false, 4), 1);
    EXPECT_EQ(Col(line, 2, false, 3), 1) << "another line keeps its separators";
    int32_t end = 0;
    EXPECT_EQ(Start(line, 0, &end, false, nullptr, 4), 0);
    EXPECT_EQ(end, 3);
    m_doc.m_bCsvCellMode = 0;
    EXPECT_EQ(Col(line, 2, false, 4), 1) << "recorded ends count only in cell mode";
}

// Reference: splits a generated line whose cells are known, so that every position's
// column and every column's extent are known.
struct CGenLine {
    std::u16string text;
    std::vector<std::pair<int32_t, int32_t>> cells;  // start, end
};

CGenLine MakeLine(std::mt19937& rng, const CSV& mode, int kind)
{
    // No quote, backslash or separator is in the pool, so those units appear only where the code
    // below puts them and the recorded extents stay right.
    const char16_t* pool = u"ab xyz";
    std::uniform_int_distribution<int> cellCount(1, 6), cellLen(0, 5), pick(0, 5), coin(0, 3);
    CGenLine g;
    // At least one cell, possibly of no text, so cells is never empty and its size can serve as a
    // divisor in the test.
    const int n = cellCount(rng);
    const std::u16string sep = mode.m_szDelimiter;
    for (int c = 0; c < n; ++c) {
        if (c)
            g.text += sep;
        const int32_t start = int32_t(g.text.size());
        std::u16string cell;
        const int len = cellLen(rng);
        for (int k = 0; k < len; ++k) {
            const int r = coin(rng);
            if (kind == 1 && r == 0)
                cell += sep;  // quoted below
            else if (kind == 2 && r == 0)
                cell += u"\\" + sep;
            else
                cell += pool[pick(rng)];
        }
        // A cell holding a separator must be quoted, or a correct splitter would see two cells;
        // others are quoted now and then as well.
        if (kind == 1 && (coin(rng) == 0 || cell.find(sep) != std::u16string::npos)) {
            std::u16string q = u"\"";
            for (char16_t ch : cell)
                q += ch;
            // The doubled quote sits right before the closing one, so the cell ends in three
            // quotes, of which only the last closes it.
            if (coin(rng) == 0)
                q += u"\"\"";
            q += u"\"";
            cell = q;
        }
        g.text += cell;
        g.cells.push_back({start, int32_t(g.text.size())});
    }
    return g;
}

TEST_F(ColumnWalkTest, SeededRoundTripsAgainstAReferenceSplitter)
{
    // The fixed seed repeats the same lines on each run with the same standard library, so a
    // failing line can be produced again.
    std::mt19937 rng(20261218);
    const uint8_t modes[] = {m_nPlain, m_nQuote, m_nEscape, m_nTwo};
    const int kinds[] = {0, 1, 2, 0};
    for (int m = 0; m < 4; ++m) {
        m_doc.m_nCsvMode = modes[m];
        const CSV& mode = *GetSVFromMode(modes[m]);
        for (int round = 0; round < 300; ++round) {
            const CGenLine g = MakeLine(rng, mode, kinds[m]);
            // Now and then a cell is under edit with its recorded end.
            m_doc.m_bCsvCellMode = round % 3 == 0;
            m_doc.m_aCellEnd.clear();
            if (m_doc.m_bCsvCellMode) {
                const size_t c = size_t(round) % g.cells.size();
                // The recorded extent equals the generated one, so a line must give the same
                // answers with the entry as without it.
                m_doc.m_aCellEnd.push_back({int32_t(c), 0, g.cells[c].first, g.cells[c].second});
            }
            SCOPED_TRACE(testing::Message() << "mode " << m << " line " << std::string(g.text.begin(), g.text.end()));
            for (size_t c = 0; c < g.cells.size(); ++c) {
                int32_t end = -1, reached = -1;
                const int32_t start = Start(g.text, int64_t(c), &end, false, &reached);
                EXPECT_EQ(start, g.cells[c].first) << c;
                EXPECT_EQ(end, g.cells[c].second) << c;
                EXPECT_EQ(reached, int32_t(c));
                // A cell's start belongs to the column before it (its separator ends there).
                for (int32_t x = c ? g.cells[c].first + 1 : 0; x <= g.cells[c].second; ++x)
                    EXPECT_EQ(Col(g.text, x), int32_t(c)) << "x " << x;
            }
        }
    }
}

}  // namespace
