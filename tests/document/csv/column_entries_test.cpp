// The column entries: reading a column in parts (measure, then read; cut buffers; the
// range limited to the lines; parts split by the longest line), the piece count of a text
// of per-line values, and the refusals of the column writer that come before any change.

#include "core/document/csv/column_entries.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

/// The line whose part fails to read (-1: none).
int64_t g_nFailLine = -1;

/// The part reader of the tests: each line's cell text (the raw cell) and the separator.
int32_t ReadPart(CDocCore* doc, CGetColumnUD* part, int32_t column, uint32_t, const char16_t* separator)
{
    for (int64_t y = part->m_yFirst; y < part->m_yEnd; ++y) {
        part->m_text += doc->GetCellTextString(CPointU{column, y}, 0);
        part->m_text += separator;
    }
    return part->m_yFirst <= g_nFailLine && g_nFailLine < part->m_yEnd ? -5 : 0;
}

class GetColumnTest : public ::testing::Test {
protected:
    void Fill(const Lines& lines)
    {
        m_doc.AppendLines(lines);
        m_doc.m_nCsvMode = m_modes.Add(u",", false, false);
        m_doc.m_anSepPos = {10, 20};
        m_doc.m_pfnGetColumnPartForTest = ReadPart;
    }
    std::u16string Read(int32_t column, int64_t first, int64_t count, const char16_t* sep, int64_t* length = nullptr)
    {
        const int64_t need = m_doc.GetColumn(column, first, count, nullptr, 0, sep, 0, nullptr);
        if (length)
            *length = need;
        if (need < 1)
            return u"<failed>";
        std::u16string buf(size_t(need), u'#');
        EXPECT_EQ(m_doc.GetColumn(column, first, count, buf.data(), uint64_t(need), sep, 0, nullptr), need);
        EXPECT_EQ(buf.back(), u'\0') << "the buffer of the measured length is filled to its NUL";
        buf.pop_back();
        return buf;
    }
    CTestModes m_modes;
    CCsvLayoutDoc m_doc;
};

TEST_F(GetColumnTest, MeasureThenReadFillsTheBuffer)
{
    Fill({u"a,1", u"bb,2", u"c", u"d,4", u""});
    int64_t need = 0;
    EXPECT_EQ(Read(1, 0, 0, u"\n", &need), u"1\n2\n\n4") << "a line without the column gives an empty cell";
    EXPECT_EQ(need, 7) << "the empty last line is left out";
    EXPECT_EQ(Read(0, 0, 0, u""), u"abbcd") << "an empty separator joins the cells";
    EXPECT_EQ(Read(0, 1, 2, u";"), u"bb;c");
    EXPECT_EQ(Read(0, 3, 1000, u";"), u"d") << "a count past the end reads to the last line";
    EXPECT_EQ(Read(0, 9, 2, u";", &need), u"");
    EXPECT_EQ(need, 1) << "an empty range needs the NUL alone";
    EXPECT_EQ(m_doc.GetColumn(2, 0, 0, nullptr, 0, u";", 0, nullptr), ov::HRESULT(0x80070057u));
    EXPECT_EQ(m_doc.GetColumn(-1, 0, 0, nullptr, 0, u";", 0, nullptr), ov::HRESULT(0x80070057u));
    m_doc.m_nCsvMode = 0;
    EXPECT_EQ(m_doc.GetColumn(0, 0, 0, nullptr, 0, u";", 0, nullptr), ov::HRESULT(0x80004005u));
}

TEST_F(GetColumnTest, SmallBufferIsCutAndTerminated)
{
    Fill({u"abc", u"def", u"ghi"});
    for (int32_t slots : {1, 3}) {
        SCOPED_TRACE(slots);
        m_doc.m_nColumnSlotsForTest = slots;
        char16_t buf[6];
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(m_doc.GetColumn(0, 0, 0, buf, 5, u",", 0, nullptr), 12) << "the full length is still told";
        EXPECT_EQ(std::u16string(buf), u"abc,");
        EXPECT_EQ(buf[5], u'#') << "nothing written past the capacity";
        EXPECT_EQ(m_doc.GetColumn(0, 0, 0, buf, 1, u",", 0, nullptr), 12);
        EXPECT_EQ(buf[0], u'\0');
    }
}

TEST_F(GetColumnTest, PartsGiveTheTextOfOnePart)
{
    Lines lines;
    for (int y = 0; y < 500; ++y)
        lines.push_back(std::u16string(1 + y % 7, char16_t(u'a' + y % 26)) + u",x");
    Fill(lines);
    m_doc.m_nColumnSlotsForTest = 1;
    const std::u16string serial = Read(0, 0, 0, u"\r\n");
    for (int32_t slots : {2, 7, 15}) {
        m_doc.m_nColumnSlotsForTest = slots;
        EXPECT_EQ(Read(0, 0, 0, u"\r\n"), serial) << slots;
    }
    // A part that fails fails the read, whichever part it is.
    for (int64_t line : {3, 499}) {
        g_nFailLine = line;
        for (int32_t slots : {1, 7}) {
            m_doc.m_nColumnSlotsForTest = slots;
            EXPECT_EQ(m_doc.GetColumn(0, 0, 0, nullptr, 0, u",", 0, nullptr), -5) << slots << " line " << line;
        }
    }
    g_nFailLine = -1;
}

TEST_F(GetColumnTest, TextHandleHoldsTheText)
{
    Fill({u"a,1", u"b,2"});
    void* handle = nullptr;
    EXPECT_EQ(m_doc.GetColumn(1, 0, 0, nullptr, 0, u"|", 0, &handle), 4);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::u16string(static_cast<char16_t*>(handle)), u"1|2");
    std::free(handle);
}

// A range of 25 lines of a document whose longest line has 100,000 units: 10 lines a
// part, so 25 / 10 + 1 = 3 parts of 8, 8 and 9 lines.
TEST(ColumnReadParts, SplitByTheLongestLine)
{
    CTestDoc doc;
    doc.m_nMaxLineLength = 100000;
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    std::vector<int64_t> sizes;
    for (const CGetColumnUD& part : ColumnReadParts(&doc, 100, 125, 0))
        sizes.push_back(part.m_yEnd - part.m_yFirst);
    EXPECT_EQ(sizes, (std::vector<int64_t>{8, 8, 9}));
    g_nMaxThread = 1;
    EXPECT_EQ(ColumnReadParts(&doc, 100, 125, 0).size(), 1u) << "one thread allowed";
    g_nMaxThread = saved;
}

// The pieces of a text of per-line values: a separator at the very end adds no piece.
TEST(CountColumnPieces, Table)
{
    struct CCase {
        const char* name;
        std::u16string text;
        const char16_t* sep;
        int64_t pieces;
    };
    const CCase cases[] = {
        {"empty", u"", u"\r\n", 0},
        {"one", u"a", u"\r\n", 1},
        {"two", u"a\r\nb", u"\r\n", 2},
        {"trailing_separator", u"a\r\nb\r\n", u"\r\n", 2},
        {"only_separator", u"\r\n", u"\r\n", 1},
        {"empty_middle_piece", u"a\r\n\r\nb", u"\r\n", 3},
        {"lone_cr_is_text", u"a\rb", u"\r\n", 1},
        {"no_overlap", u"a|||b", u"||", 2},
        {"one_unit", u"a,b,", u",", 2},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t k = int64_t(std::char_traits<char16_t>::length(c.sep));
        EXPECT_EQ(CountColumnPieces(c.text.data(), c.text.data() + c.text.size(), c.sep, k), c.pieces);
    }
}

// Refusals of the writer come before anything changes: more pieces than lines (a text of
// n pieces ending with the piece separator fits n lines), a count that would overflow the
// range is taken to the end rather than wrapping to nothing.
TEST(SetColumnEntry, RefusalsBeforeAnyChange)
{
    CTestModes modes;
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,b", u"c,d", u"e,f"});
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20};
    doc.ClearStrLineModifiedFlag();
    const std::u16string four = u"1\r\n2\r\n3\r\n4";
    EXPECT_EQ(doc.SetColumn(1, 0, 0, four.data(), four.data() + four.size(), u"\r\n", 0x1, nullptr, true, -1, nullptr),
              ov::HRESULT(0xA0000014u));
    EXPECT_EQ(doc.SetColumn(1, 1, 2, four.data(), four.data() + four.size(), u"\r\n", 0x1, nullptr, true, -1, nullptr),
              ov::HRESULT(0xA0000014u))
        << "the pieces are counted against the lines written";
    EXPECT_EQ(doc.SetColumn(1, 0, -1, u"x", nullptr, nullptr, 0x1, nullptr, true, -1, nullptr),
              ov::HRESULT(0x80070057u));
    doc.m_nRestrictTop = 1;
    doc.m_nRestrictBottom = 3;
    EXPECT_EQ(doc.SetColumn(1, 0, 0, u"x", nullptr, nullptr, 0x1, nullptr, true, -1, nullptr), ov::HRESULT(0x80070057u))
        << "a first line above the narrowed range";
    EXPECT_EQ(doc.TextOf(0), u"a,b");
    EXPECT_EQ(doc.TextOf(2), u"e,f");
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_anSepPos.size(), 2u);
    doc.m_nRestrictTop = -1;
    doc.m_nRestrictBottom = -1;
    // What is not refused is written.
    const std::u16string three = u"1\r\n2\r\n3\r\n";
    EXPECT_EQ(doc.SetColumn(1, 0, 0, three.data(), three.data() + three.size(), u"\r\n", 0x1, nullptr, true, -1,
                            nullptr),
              0)
        << "three pieces and a final separator fit three lines";
    EXPECT_EQ(doc.TextOf(0) + doc.TextOf(1) + doc.TextOf(2), u"a,1c,2e,3");
    EXPECT_EQ(doc.SetColumn(1, 1, INT64_MAX, u"x", nullptr, nullptr, 0x1, nullptr, true, -1, nullptr), 0)
        << "a count up to the largest one reaches the last line";
    EXPECT_EQ(doc.TextOf(0) + doc.TextOf(1) + doc.TextOf(2), u"a,1c,xe,x");
}

}  // namespace
