// Cell counters of a text's first line: plain, with the backslash escape, separators of
// several units, and where the second line starts.

#include "core/document/cells/csv_first_line.h"
#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both counters run on each row and must agree on where the second line starts; only the cell
// counts may differ, when a backslash stands before a separator.
TEST(CsvFirstLine, CellsAndNextLine)
{
    const CSV comma(u"c", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    const CSV colons(u"c2", -1, u"::", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string text;
        int64_t plain, escaped;
        int64_t next;  // -1: none
    };
    // In the first row the line end is at 6 and 7, so the next line starts at 8. The escaped comma
    // at 4 makes the counts 3 and 2.
    const CCase cases[] = {
        {"escaped_comma", &comma, u"a,b\\,c\r\nd", 3, 2, 8},
        {"comma_at_the_start_counts", &comma, u",a", 2, 2, -1},
        {"lone_cr", &comma, u"a,b\rc,d,e", 2, 2, 4},
        {"empty_first_line", &comma, u"\na,b", 1, 1, 1},
        {"empty_text", &comma, u"", 1, 1, -1},
        {"long_separator_no_overlap", &colons, u"a:::b::c\n", 3, 3, 9},
        {"long_separator_escaped", &colons, u"a\\::b::c", 3, 2, -1},
        {"shorter_than_separator", &colons, u":", 1, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t len = int32_t(c.text.size());
        // Starts as a non-null value so that only a counter which stores null itself can report
        // that no second line follows.
        const char16_t* next = reinterpret_cast<const char16_t*>(1);
        EXPECT_EQ(CsvCountFirstLineCells(c.mode, c.text.data(), len, &next, nullptr), c.plain);
        EXPECT_EQ(next ? next - c.text.data() : -1, c.next);
        next = reinterpret_cast<const char16_t*>(1);
        EXPECT_EQ(CsvCountFirstLineCellsEsc(c.mode, c.text.data(), len, &next, nullptr), c.escaped);
        EXPECT_EQ(next ? next - c.text.data() : -1, c.next);
    }
}

TEST(CsvFirstLine, WithoutNextTheWholeTextCounts)
{
    const CSV comma(u"c", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0);
    const std::u16string text = u"a,b\nc,d";
    // With no place for the next line the newline at 3 does not stop the count: two commas in the
    // whole text give 3 cells.
    EXPECT_EQ(CsvCountFirstLineCells(&comma, text.data(), int32_t(text.size()), nullptr, nullptr), 3);
    EXPECT_EQ(CsvCountFirstLineCells(&comma, text.data(), 3, nullptr, nullptr), 2) << "the given length only";
}

}  // namespace
