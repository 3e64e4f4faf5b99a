// Separated-values column kernels: column positions with and without quoting, the not-found
// and malformed results, column widths and quoted separator counts.

#include "core/runtime/kernels/avx2/avx2_kernels.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/runtime/kernels/sse2/sse2_kernels.h"
#include "tests/runtime/kernels/kernel_test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One line and column with the results expected from both lookups, so that each case shows how the
// two differ when the column is not there.
struct CColumnCase {
    const char* name;
    std::u16string line;
    int column;
    // A position of -1 with length 0 means the line has too few columns; -1 for both means the
    // quoting is malformed.
    int pos, cellLen;            // GetOneColumnPos
    // The adjusting lookup reports no error. For a column it cannot reach it gives the line's
    // length as position, 0 as cell length and the separators passed so far: column 3 of "a,b,c"
    // gives 5, 0 and 2.
    int adjPos, adjLen, passed;  // GetOneColumnPosAdjust
};

void CheckColumns(const CColumnCase* cases, size_t n, bool quoted)
{
    for (size_t i = 0; i < n; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const int len = int(c.line.size());
        // No case expects 99, so an output the kernel leaves unwritten fails the comparison. The
        // cell length is set again before the second lookup for the same reason.
        int cellLen = 99, passed = 99;
        const int pos = quoted ? ov::scalar::GetOneColumnPos_TAD(c.line.data(), len, c.column, &cellLen, u',', u'"')
                               : ov::scalar::GetOneColumnPos_TN(c.line.data(), len, c.column, &cellLen, u',');
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(cellLen, c.cellLen);
        cellLen = 99;
        const int adj = quoted
            ? ov::scalar::GetOneColumnPosAdjust_TAD(c.line.data(), len, c.column, &cellLen, &passed, u',', u'"')
            : ov::scalar::GetOneColumnPosAdjust_TN(c.line.data(), len, c.column, &cellLen, &passed, u',');
        EXPECT_EQ(adj, c.adjPos);
        EXPECT_EQ(cellLen, c.adjLen);
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(GetOneColumnPos, PlainSeparators)
{
    // Without a quote character, every comma splits. In the last case the comma at 2 ends the
    // first cell, and column 1 is the two units from 3 on, closing quote included.
    const CColumnCase cases[] = {
        {"middle", u"a,b,c", 1, 2, 1, 2, 1, 1},
        {"last_runs_to_end", u"a,b,c", 2, 4, 1, 4, 1, 2},
        {"missing", u"a,b,c", 3, -1, 0, 5, 0, 2},
        {"empty_line", u"", 0, 0, 0, 0, 0, 0},
        {"adjust_missing", u"a,b", 3, -1, 0, 3, 0, 1},
        {"empty_cells", u",,", 1, 1, 0, 1, 0, 1},
        {"quote_is_text", u"\"x,y\",z", 1, 3, 2, 3, 2, 1},
    };
    CheckColumns(cases, std::size(cases), false);
}

TEST(GetOneColumnPos, QuotedCells)
{
    // Positions and lengths count the quotes: the cell "b,c" is 5 units long. A quote inside a
    // cell that did not start with one makes the rest of the line part of that cell, so the comma
    // at 5 in a,b"c,d does not split and column 2 is missing rather than malformed.
    const CColumnCase cases[] = {
        {"separator_inside_quotes", u"\"x,y\",z", 1, 6, 1, 6, 1, 1},
        {"doubled_quote", u"\"x\"\"y\",z", 1, 7, 1, 7, 1, 1},
        {"quoted_cell_itself", u"a,\"b,c\",d", 1, 2, 5, 2, 5, 1},
        {"quoted_last_cell", u"a,\"b\"", 1, 2, 3, 2, 3, 1},
        {"malformed_after_quote", u"\"x\"y", 1, -1, -1, 4, 0, 0},
        {"unclosed", u"a,\"bc", 2, -1, -1, 5, 0, 1},
        {"stray_quote_target_runs_to_end", u"a,b\"c,d", 1, 2, 5, 2, 5, 1},
        {"stray_quote_later_column_missing", u"a,b\"c,d", 2, -1, 0, 7, 0, 1},
    };
    CheckColumns(cases, std::size(cases), true);
}

TEST(AdjustSepPosSimple, WidensColumnsAndMovesCursor)
{
    std::vector<int> widths{1, 1};
    const std::u16string line = u"x,yyy,z";
    const char16_t* cursor = line.data();
    // The two widths are used up by the cells x and yyy while text remains, hence -1. The cursor
    // stops at 6, the start of the third cell, which is not measured.
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, line.data() + line.size(), &widths), -1);
    EXPECT_EQ(widths, (std::vector<int>{1, 3}));
    EXPECT_EQ(cursor, line.data() + 6);

    const std::u16string single = u"xx";
    cursor = single.data();
    // Here the line ends inside column 0, so the result is that column's index. Its width grows
    // from the 1 left by the first call to 2, and the cursor is at the line's end.
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, single.data() + 2, &widths), 0);
    EXPECT_EQ(cursor, single.data() + 2);
    EXPECT_EQ(widths[0], 2);

    // With no columns to widen, the call gives -1 and leaves the cursor where it was.
    std::vector<int> none;
    cursor = line.data();
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, line.data() + line.size(), &none), -1);
    EXPECT_EQ(cursor, line.data());
}

using PfnCountQuotedA = int (*)(const char*, const char*, char, char);
auto CountQuotedKernels()
{
    return ov::test::Variants<PfnCountQuotedA>(ov::scalar::CountCharQuotedA, OV_VECTOR_KERNEL(sse2, CountCharQuotedA),
                                               OV_VECTOR_KERNEL(avx2, CountCharQuotedA));
}

TEST(CountCharQuotedA, SeparatorsOutsideQuotes)
{
    struct C { std::string line; int n; };
    const std::string cells32(32, 'a');
    // The result is the number of separators outside quotes, or -1 for bad quoting. A quote in the
    // middle of a plain cell is an error here, unlike in GetOneColumnPos_TAD, which reads on to
    // the end of the line. The case with 31 commas opens its quote on the last byte of a 32-byte
    // block, so the open state must carry into the next one.
    const C cases[] = {
        {"a,\"b,c\",d", 2}, {"a,b\"c", -1}, {"\"a", -1}, {"\"a\"", 0}, {"", 0},
        {"\"a\"\"b\",c", 1}, {"\"a\"x,c", -1}, {"a,", 1}, {"\"a\"\"", -1},
        // Lines longer than a vector block: quotes at, before and after block edges.
        {cells32 + ",\"x,y\"," + cells32, 2}, {std::string(15, 'a') + ",\"q\"", 1},
        {std::string(16, 'a') + "\"", -1}, {std::string(15, 'a') + "," + std::string(31, 'b') + ",\"z\"\"\"", 2},
        {std::string(31, ',') + "\"" + std::string(40, 'c') + "\"", 31}, {std::string(64, 'a') + "\"b", -1},
    };
    for (const auto& k : CountQuotedKernels()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " " << c.line);
            EXPECT_EQ(k.fn(c.line.data(), c.line.data() + c.line.size(), ',', '"'), c.n);
        }
    }
}

// The vector kernels against the scalar one over seeded lines of separators, quotes and
// text of every length up to a few blocks (the lines printed on a failure).
TEST(CountCharQuotedA, VectorKernelsEqualScalar)
{
    std::mt19937 rng(41);
    static const char Units[] = {'a', 'b', ',', '"', ',', 'a'};
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        const int n = int(rng() % 150);
        // Mostly well-formed cells, so that long lines reach past their first blocks.
        while (int(line.size()) < n) {
            // One pick in eight adds a single random character, which may break the quoting; two
            // add a quoted cell, with a doubled quote in a quarter of them, and five add a plain
            // cell.
            const unsigned pick = rng() % 8;
            if (pick == 0)
                line += Units[rng() % std::size(Units)];
            else if (pick < 3)
                line += "\"" + std::string(rng() % 20, 'q') + (rng() % 4 ? "" : "\"\"") + "\",";
            else
                line += std::string(rng() % 20, 'c') + ",";
        }
        // The loop ends with at least n characters, so this can only shorten the line. The cut may
        // fall inside a quoted cell, which gives the kernels unclosed quotes to agree on.
        if (rng() % 2)
            line.resize(size_t(n));
        const int expected = ov::scalar::CountCharQuotedA(line.data(), line.data() + line.size(), ',', '"');
        for (const auto& k : CountQuotedKernels())
            ASSERT_EQ(k.fn(line.data(), line.data() + line.size(), ',', '"'), expected) << k.name << " [" << line << "]";
    }
}

} // namespace
