// One cell's position by mode: plain, escaped and quoted cells, short lines.

#include "core/document/cells/column_pos.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs one table through two scanners, each returning the cell's start and writing its length,
// then checks the lookup by mode number apart, since it answers a missing cell differently.
TEST(ColumnPosTest, CellsOfALine)
{
    const CSV comma(u"C", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"');
    const CSV escape(u"E", -1, u",", -1, false, false, 0, 16, 1, 0, true, 1, false, nullptr, u'"');
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string text;
        int32_t column;
        int32_t start;
        int32_t length;
    };
    const CCase cases[] = {
        {"no_delimiter_column_0", &comma, u"abc", 0, 0, 3},
        {"past_the_last_cell", &comma, u"a,b", 2, -1, 0},
        {"second_cell", &comma, u"a,bc,d", 1, 2, 2},
        {"a_trailing_delimiter_makes_an_empty_cell", &comma, u"a,", 1, 2, 0},
        {"empty_line", &comma, u"", 0, 0, 0},
        {"escaped_delimiter", &escape, u"a\\,b,c", 0, 0, 4},
        {"cell_after_escaped", &escape, u"a\\,b,c", 1, 5, 1},
        {"delimiter_at_the_start", &escape, u",x", 1, 1, 1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -7, so a call that leaves the length unwritten fails the check below.
        int32_t length = -7;
        // The mode's escape flag picks the scanner. With it, the comma at 2 in a\,b,c is text, so
        // cell 0 has length 4 and cell 1 starts at 5.
        const int32_t start = c.mode->m_bEscape
                                  ? GetColumnPosEscaped(*c.mode, c.text.data(), int32_t(c.text.size()), c.column,
                                                        length, false)
                                  : GetColumnPosPlain(*c.mode, c.text.data(), int32_t(c.text.size()), c.column, length,
                                                      false);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
    // This form takes the mode number and answers 0, not -1, for a missing cell, so only the
    // length of 0 hints at it.
    int32_t length = -1;
    EXPECT_EQ(GetColumnPosFast(u"a,b", 3, 1, 5, length), 0) << "past the last cell under mode 1 (CSV)";
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetColumnPosFast(u"abc", 3, 1, 0, length), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(GetColumnPosFast(u"abc", 3, 200, 0, length), 0) << "no such mode";
    EXPECT_EQ(length, 0);
}

}  // namespace
