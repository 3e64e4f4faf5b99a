// Separated-values column kernels: column positions with and without quoting, the not-found
// and malformed results, column widths and quoted separator counts.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CColumnCase {
    const char* name;
    std::u16string line;
    int column;
    int pos, cellLen;            // GetOneColumnPos
    int adjPos, adjLen, passed;  // GetOneColumnPosAdjust
};

void CheckColumns(const CColumnCase* cases, size_t n, bool quoted)
{
    for (size_t i = 0; i < n; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const int len = int(c.line.size());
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
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, line.data() + line.size(), &widths), -1);
    EXPECT_EQ(widths, (std::vector<int>{1, 3}));
    EXPECT_EQ(cursor, line.data() + 6);

    const std::u16string single = u"xx";
    cursor = single.data();
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, single.data() + 2, &widths), 0);
    EXPECT_EQ(cursor, single.data() + 2);
    EXPECT_EQ(widths[0], 2);

    std::vector<int> none;
    cursor = line.data();
    EXPECT_EQ(ov::scalar::AdjustSepPosSimple(u',', cursor, line.data() + line.size(), &none), -1);
    EXPECT_EQ(cursor, line.data());
}

TEST(CountCharQuotedA, SeparatorsOutsideQuotes)
{
    struct C { std::string line; int n; };
    const C cases[] = {
        {"a,\"b,c\",d", 2}, {"a,b\"c", -1}, {"\"a", -1}, {"\"a\"", 0}, {"", 0},
        {"\"a\"\"b\",c", 1}, {"\"a\"x,c", -1}, {"a,", 1}, {"\"a\"\"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ov::scalar::CountCharQuotedA(c.line.data(), c.line.data() + c.line.size(), ',', '"'), c.n);
    }
}

} // namespace
