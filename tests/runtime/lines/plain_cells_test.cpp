// Plain separated-values cell scanners: cell ranges and spans with recorded cell ends,
// one-unit and two-unit delimiters, trailing delimiters and empty lines.

#include "core/runtime/lines/plain_cells.h"

#include "core/runtime/host/csv_modes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The modes of these tests differ only in their delimiter, whose length decides which scanner is
// called.
CSV PlainMode(const char16_t* delimiter)
{
    return CSV(u"plain", -1, delimiter, -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0);
}

// Runs the scanner that fits the delimiter's length. The recorded ends go in as a pointer range,
// which is empty for a case without entries.
std::vector<CCellRange> Cells(const CSV& mode, const std::u16string& line, bool include,
                              const std::vector<CCellPos>& entries, int32_t* count)
{
    std::vector<CCellRange> out;
    const CCellPos* first = entries.data();
    const CCellPos* last = first + entries.size();
    *count = mode.m_nDelimiterLen > 1
                 ? GetColumnRangePlainCellsN(mode, line.data(), int32_t(line.size()), include, out, first, last)
                 : GetColumnRangePlainCells1(mode, line.data(), int32_t(line.size()), include, out, first, last);
    return out;
}

// Ranges are half-open, in units. A recorded end overrides the search for the delimiter: with end
// 3 for cell 0 of "a,b,c" the comma at 1 is text, the one at 3 closes the cell, and the next cell
// starts at 4.
TEST(PlainCells, RangesWithAndWithoutRecordedEnds)
{
    const CSV comma = PlainMode(u",");
    const CSV colons = PlainMode(u"::");
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string line;
        bool include;
        std::vector<CCellPos> entries;
        std::vector<CCellRange> ranges;
    };
    // An end past the line is cut to its length, 9 to 5, and an open entry (-1) or an end before
    // the cell's start falls back to the next delimiter. A line has one cell more than delimiters,
    // so "a,b," ends with the empty cell {4, 4} and an empty line has one cell. A single colon is
    // text when the delimiter is two.
    const CCase cases[] = {
        {"entry_for_another_cell", &comma, u"a,b,c", false, {{7, 0, 0, 1}}, {{0, 1}, {2, 3}, {4, 5}}},
        {"include_delimiter", &comma, u"a,b,c", true, {{7, 0, 0, 1}}, {{0, 2}, {2, 4}, {4, 5}}},
        {"recorded_end_3", &comma, u"a,b,c", false, {{0, 0, 0, 3}}, {{0, 3}, {4, 5}}},
        {"open_entry_changes_nothing", &comma, u"a,b,c", false, {{1, 0, 2, -1}, {0, 0, 0, -1}},
         {{0, 1}, {2, 3}, {4, 5}}},
        {"recorded_end_past_the_line", &comma, u"a,b,c", false, {{1, 0, 2, 9}}, {{0, 1}, {2, 5}}},
        {"recorded_end_before_the_cell_is_ignored", &comma, u"a,b,c", false, {{1, 0, 2, 0}},
         {{0, 1}, {2, 3}, {4, 5}}},
        {"trailing_delimiter", &comma, u"a,b,", false, {}, {{0, 1}, {2, 3}, {4, 4}}},
        {"empty_line", &comma, u"", false, {}, {{0, 0}}},
        {"two_unit_delimiter", &colons, u"a::b:", false, {}, {{0, 1}, {3, 5}}},
        {"line_shorter_than_delimiter", &colons, u":", false, {}, {{0, 1}}},
        {"two_unit_include", &colons, u"a::b", true, {}, {{0, 3}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t count = 0;
        EXPECT_EQ(Cells(*c.mode, c.line, c.include, c.entries, &count), c.ranges);
        // The returned count must agree with the ranges added to the list, which starts empty
        // here.
        EXPECT_EQ(count, int32_t(c.ranges.size()));
    }
}

// A span runs from cell k1 through cell k2, both counted from 0, with the delimiters between them.
// The start is returned and the length comes back by reference.
TEST(PlainCells, Spans)
{
    const CSV comma = PlainMode(u",");
    const CSV colons = PlainMode(u"::");
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string line;
        int32_t k1, k2;
        bool include;
        int32_t start, length;
    };
    // A k2 past the last cell means the rest of the line. A k1 past it, or above k2, gives -1 with
    // length 0; an empty line still has cell 0. With include the closing delimiter is added: cell
    // 1 of "a::b::c" starts at 3 and has length 3.
    const CCase cases[] = {
        {"one_to_one", &comma, u"a,b,c", 1, 1, false, 2, 1},
        {"one_to_one_include", &comma, u"a,b,c", 1, 1, true, 2, 2},
        {"two_to_five_rest_of_line", &comma, u"a,b,c", 2, 5, false, 4, 1},
        {"three_to_four_missing", &comma, u"a,b,c", 3, 4, false, -1, 0},
        {"zero_to_one", &comma, u"a,b,c", 0, 1, false, 0, 3},
        {"empty_line_from_0", &comma, u"", 0, 3, false, 0, 0},
        {"empty_line_from_1", &comma, u"", 1, 3, false, -1, 0},
        {"first_after_last", &comma, u"a,b,c", 2, 1, false, -1, 0},
        {"first_after_last_empty_line", &comma, u"", 1, 0, true, -1, 0},
        {"two_unit_include", &colons, u"a::b::c", 1, 1, true, 3, 3},
        {"two_unit_whole", &colons, u"a::b::c", 0, 2, false, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length starts at a value no case expects, so a call that fails to set it shows, also
        // when the cell is missing.
        int32_t length = 77;
        const int32_t start =
            c.mode->m_nDelimiterLen > 1
                ? GetColumnRangePlainSpanN(*c.mode, c.line.data(), int32_t(c.line.size()), c.k1, c.k2, length,
                                           c.include, nullptr, nullptr)
                : GetColumnRangePlainSpan1(*c.mode, c.line.data(), int32_t(c.line.size()), c.k1, c.k2, length,
                                           c.include, nullptr, nullptr);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
}

// Recorded ends also move the cells after them, so a span must take them into account while it
// walks to k1, not just for the cell asked for.
TEST(PlainCells, SpanHonoursRecordedEnds)
{
    const CSV comma = PlainMode(u",");
    const std::u16string line = u"a,b,c,d";
    // Cell 1 under edit ends at 5: the comma at 3 is text of it.
    const std::vector<CCellPos> entries = {{1, 4, 2, 5}};
    int32_t length = 0;
    EXPECT_EQ(GetColumnRangePlainSpan1(comma, line.data(), 7, 1, 1, length, false, entries.data(),
                                       entries.data() + 1),
              2);
    EXPECT_EQ(length, 3);
    // The comma at 5 closes cell 1, so cell 2 is the "d" at 6; counting commas alone would give
    // the "c" at 4.
    EXPECT_EQ(GetColumnRangePlainSpan1(comma, line.data(), 7, 2, 2, length, false, entries.data(),
                                       entries.data() + 1),
              6);
    EXPECT_EQ(length, 1);
}

// Entries are listed from the highest cell down, and the lookup is tested on that order only. A
// new list has to keep it.
TEST(PlainCells, RecordedEndLookupIsDescending)
{
    const std::vector<CCellPos> entries = {{9, 0, 20, 25}, {4, 0, 8, 12}, {2, 0, 3, -1}, {0, 0, 0, 1}};
    const CCellPos* f = entries.data();
    const CCellPos* l = f + entries.size();
    EXPECT_EQ(FindRecordedCellEnd(f, l, 9), 25);
    EXPECT_EQ(FindRecordedCellEnd(f, l, 4), 12);
    // An open entry gives -1, the same as a cell with no entry (3, which falls between 4 and 2) or
    // an empty range. The scanners treat these alike and look for the next delimiter.
    EXPECT_EQ(FindRecordedCellEnd(f, l, 2), -1);
    EXPECT_EQ(FindRecordedCellEnd(f, l, 0), 1);
    EXPECT_EQ(FindRecordedCellEnd(f, l, 3), -1);
    EXPECT_EQ(FindRecordedCellEnd(f, f, 0), -1);
}

}  // namespace
