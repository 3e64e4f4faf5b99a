// Right alignment of number columns: which columns lines 1 to 99 decide as numbers, and the
// documents that keep their alignment array.

#include "core/runtime/host/csv_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts a tab-separated mode into the global mode table for one test. The destructor puts back the
// whole saved table, so an entry added meanwhile goes too. Declare it before the documents that
// use its number, so that it is destroyed after them.
class CTabMode {
public:
    CTabMode() : m_saved(g_SVArray)
    {
        g_SVArray.push_back(CSV(u"tab", -1, u"\t", -1, true, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
        // Mode numbers count from 1: the entry just pushed at index n has number n + 1, which
        // leaves 0 for a document without a mode.
        m_nMode = uint8_t(g_SVArray.size());
    }
    ~CTabMode() { g_SVArray = m_saved; }
    uint8_t m_nMode = 0;

private:
    std::vector<CSV> m_saved;
};

struct CAlignCase {
    const char* name;
    std::vector<std::u16string> lines;  // cells separated by tabs; line 0 is the heading
    size_t columns;                     // entries of the separator positions
    bool result;
    // Empty where the result is false: with no number column found, the array is cleared rather
    // than filled with zeros.
    std::vector<uint8_t> align;
};

const CAlignCase AlignCases[] = {
    {"numbers_under_a_text_heading", {u"name\tvalue", u"a\t12", u"b\t-3.5", u"c\t1,000"}, 2, true, {0, 1}},
    {"one_text_value_spoils_the_column", {u"h\th", u"a\t12", u"b\tn/a", u"c\t1,000"}, 2, false, {}},
    {"ipv4_is_no_number", {u"h\th", u"10.0.0.1\t10.5", u"10.0.0.2\t7"}, 2, true, {0, 1}},
    {"empty_column_stays_left", {u"h\th", u"\t5", u"\t6"}, 2, true, {0, 1}},
    {"lone_minus_is_a_number", {u"h", u"-", u"3"}, 1, true, {1}},
    {"quoted_number_counts_by_its_inside", {u"h", u"\"42\"", u"7"}, 1, true, {1}},
    {"plus_exponent_hex_are_text", {u"h\th\th\th", u"+5\t1e3\t0x1F\t9"}, 4, true, {0, 0, 0, 1}},
    {"columns_beyond_the_positions", {u"h\th", u"1\t2"}, 1, true, {1}},
    {"short_line_stops_the_line", {u"h\th", u"1", u"2\t3"}, 2, true, {1, 1}},
};

TEST(AlignNumbersTest, Cases)
{
    CTabMode mode;
    for (const CAlignCase& c : AlignCases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = mode.m_nMode;
        doc.m_anSepPos.assign(c.columns, 8);
        // Five stale entries of 2, a value and a length that no case expects, so anything left
        // over from before fails the comparison.
        doc.m_abColumnAlign = {2, 2, 2, 2, 2};
        EXPECT_EQ(doc.AlignNumbersRight(), c.result);
        EXPECT_EQ(doc.m_abColumnAlign, c.align);
    }
}

TEST(AlignNumbersTest, OnlyLinesOneTo99Decide)
{
    CTabMode mode;
    std::vector<std::u16string> lines = {u"heading"};
    for (int i = 1; i < 160; ++i)
        lines.push_back(i == 150 ? u"text" : std::u16string(u"1") + char16_t(u'0' + i % 10));
    CTestDoc doc;
    doc.AppendLines(lines);
    doc.m_nCsvMode = mode.m_nMode;
    doc.m_anSepPos = {8};
    EXPECT_TRUE(doc.AlignNumbersRight());
    EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{1}));
    lines[99] = u"text";
    CTestDoc late;
    late.AppendLines(lines);
    late.m_nCsvMode = mode.m_nMode;
    late.m_anSepPos = {8};
    EXPECT_FALSE(late.AlignNumbersRight()) << "line 99 is the last that decides";
}

TEST(AlignNumbersTest, DocumentsThatKeepTheirArray)
{
    CTabMode mode;
    struct CKeep {
        const char* name;
        std::vector<std::u16string> lines;
        bool withMode;
        size_t columns;
    };
    // Each case lacks just one thing: a line below the heading, a mode, or the separator
    // positions.
    const CKeep cases[] = {
        {"one_line", {u"12\t13"}, true, 2},
        {"no_mode", {u"h", u"12"}, false, 2},
        {"no_positions", {u"h", u"12"}, true, 0},
    };
    for (const CKeep& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = c.withMode ? mode.m_nMode : 0;
        doc.m_anSepPos.assign(c.columns, 8);
        // Three entries against at most two columns, so an array rebuilt to the column count would
        // differ.
        doc.m_abColumnAlign = {1, 0, 1};
        EXPECT_FALSE(doc.AlignNumbersRight());
        EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{1, 0, 1}));
    }
}

}  // namespace
