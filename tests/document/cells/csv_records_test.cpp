// Record scanners of quote modes: line breaks inside quoted cells, doubled quotes, quotes
// inside a cell and separators of several units.

#include "core/document/cells/csv_records.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A record ends at the first line break outside quotes, so next can lie several text lines further
// on; it is null when the text ends first.
TEST(CsvRecords, CellsOfTheFirstRecord)
{
    const CSV comma(u"q", -1, u",", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    const CSV colons(u"q2", -1, u"::", -1, true, true, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string text;
        int64_t cells;
        int64_t next;  // -1: none
    };
    // For line_break_in_quotes the break at 2 is cell text; the one at 7 ends the record, so next
    // is 8 and the cells are 2.
    const CCase cases[] = {
        {"plain", &comma, u"a,b\nc", 2, 4},
        {"crlf", &comma, u"a\r\nb", 1, 3},
        {"line_break_in_quotes", &comma, u"\"a\nb\",c\nd", 2, 8},
        {"doubled_quote", &comma, u"\"a\"\",\nb\",c", 2, -1},
        {"quote_inside_a_cell_opens_nothing", &comma, u"a\"b,c\nd", 2, 6},
        {"empty", &comma, u"", 1, -1},
        {"long_separator", &colons, u"a::\"b::c\"::d\n", 3, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char16_t* next = nullptr;
        const int64_t len = int64_t(c.text.size());
        // The separator's length picks the scanner: one matches a string of several units, the
        // other a single unit. Both take the mode, text, length and next.
        const int64_t cells = c.mode->m_nDelimiterLen > 1
                                  ? CsvCountLineCellsStrQuoted(c.mode, c.text.data(), len, &next)
                                  : CsvCountLineCellsQuoted(c.mode, c.text.data(), len, &next);
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(next ? next - c.text.data() : -1, c.next);
    }
}

}  // namespace
