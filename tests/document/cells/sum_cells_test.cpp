// The sum of cell numbers over a document: column and text ranges in every separated-values
// mode and line storage, the switch to reals (a real number, an integer total that would
// overflow in a worker or only when the workers' totals merge), parallel runs against one
// worker, and lines hidden by the filter.

#include "core/document/cells/sum_cells.h"

#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

/// Modes whose quotes allow separators but no line breaks.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* sep, bool quote, bool escape) { return AddMode(TestMode(sep, quote, false, escape)); }
};

struct CSum {
    int32_t status = 0;
    double real = 0;
    int64_t integer = 0;
    int64_t count = 0;
};

CSum Sum(CDocCore& doc, int32_t first, int32_t last, CPointU from, CPointU to)
{
    CSum s;
    s.status = doc.SumCellNumbers(first, last, from, to, &s.real, &s.integer, &s.count);
    return s;
}

/// The same lines of numbers written in one mode's cells: line y holds the cells
/// "y", "<y>.5"-free text, and quoted or escaped cells with the separator inside.
struct CModeText {
    const char* name;
    const char16_t* sep;
    bool quote;
    bool escape;
    std::u16string text;
};

class SumCellsStorage : public testing::TestWithParam<EDocStorage> {};

// Columns 1..2 of four lines in each mode: the separator inside a quoted or escaped cell
// keeps the cell whole, so the same numbers are summed in every mode.
TEST_P(SumCellsStorage, ColumnRangesInEveryMode)
{
    const CModeText modes[] = {
        {"plain_comma", u",", false, false, u"h,1,2,x\n9,3 and 4,5\n9\n9,6,,7"},
        {"quoted_comma", u",", true, false, u"h,1,2,x\n9,\"3,4\",5\n9\n9,6,,7"},
        {"escape_pipe", u"|", false, true, u"h|1|2|x\n9|3\\|4|5\n9\n9|6||7"},
        {"plain_pair", u"::", false, false, u"h::1::2::x\n9::3 and 4::5\n9\n9::6::::7"},
        {"quoted_pair", u"::", true, false, u"h::1::2::x\n9::\"3::4\"::5\n9\n9::6::::7"},
    };
    for (const CModeText& m : modes) {
        SCOPED_TRACE(m.name);
        CModes list;
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, GetParam(), m.text, file));
        doc.m_nCsvMode = list.Add(m.sep, m.quote, m.escape);
        CSum s = Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, 4});
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.integer, 1 + 2 + 3 + 4 + 5 + 6);
        EXPECT_EQ(s.count, 6);
        s = Sum(doc, 1, 2, CPointU{1, 0}, CPointU{0, 4});
        EXPECT_EQ(s.integer, 3 + 4 + 5 + 6) << "from.x above 0 leaves the first line out";
        s = Sum(doc, 3, 3, CPointU{0, 0}, CPointU{0, 4});
        EXPECT_EQ(s.integer, 7);
        EXPECT_EQ(s.count, 1);
    }
}

TEST_P(SumCellsStorage, TextRangesAndReals)
{
    CModes list;
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, GetParam(), u"10 20 30\n1,2\n40 50\n7 8 9", file));
    // From character 3 of line 0 to character 2 of line 3: "20 30", both middle lines, "7".
    CSum s = Sum(doc, -1, -1, CPointU{3, 0}, CPointU{2, 3});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.integer, 20 + 30 + 1 + 2 + 40 + 50 + 7);
    EXPECT_EQ(s.count, 7);
    s = Sum(doc, -1, -1, CPointU{3, 0}, CPointU{5, 0});
    EXPECT_EQ(s.integer, 20) << "one line: characters 3 and 4 only";
    s = Sum(doc, -1, -1, CPointU{0, 1}, CPointU{0, 3});
    EXPECT_EQ(s.integer, 1 + 2 + 40 + 50) << "an end at character 0 leaves its line out";
    s = Sum(doc, -1, -1, CPointU{4, 2}, CPointU{4, 2});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.count, 0) << "an empty selection";
    s = Sum(doc, -1, -1, CPointU{0, 3}, CPointU{0, 1});
    EXPECT_EQ(s.count, 0) << "an end before the start";

    CTestDoc reals;
    ASSERT_TRUE(FillDocument(reals, GetParam(), u"1,2.5\n3,x\n", file));
    reals.m_nCsvMode = list.Add(u",", true, false);
    s = Sum(reals, 0, 1, CPointU{0, 0}, CPointU{0, 3});
    EXPECT_EQ(s.status, S_SUM_IS_REAL);
    EXPECT_DOUBLE_EQ(s.real, 6.5);
    EXPECT_EQ(s.integer, 0);
    EXPECT_EQ(s.count, 3);
    s = Sum(reals, 0, 0, CPointU{0, 0}, CPointU{0, 3});
    EXPECT_EQ(s.status, 0) << "the real number lies outside the column";
    EXPECT_EQ(s.integer, 4);
}

INSTANTIATE_TEST_SUITE_P(AllStorages, SumCellsStorage, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

TEST(SumCells, BlockWithoutModeFails)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, u"1,2", file));
    EXPECT_EQ(Sum(doc, 0, 1, CPointU{0, 0}, CPointU{0, 1}).status, ov::E_FAIL);
    EXPECT_EQ(Sum(doc, -1, -1, CPointU{0, 0}, CPointU{3, 0}).integer, 3) << "a text sum needs no mode";
}

std::u16string NumberLines(int64_t lines, unsigned seed, bool withReals)
{
    std::mt19937_64 rng(seed);
    std::u16string text;
    for (int64_t y = 0; y < lines; ++y) {
        for (int c = 0; c < 4; ++c) {
            if (c)
                text += u',';
            const int64_t v = int64_t(rng() % 2000000) - 1000000;
            std::string cell = std::to_string(v);
            if (withReals && rng() % 20 == 0)
                cell += "." + std::to_string(rng() % 1000);
            text.append(cell.begin(), cell.end());
        }
        text += u'\n';
    }
    return text;
}

// Many workers with small blocks give the count and integer sum of one worker exactly, and
// the real sum within rounding; with the filter on, hidden lines add nothing.
TEST(SumCells, ParallelEqualsSerial)
{
    for (bool withReals : {false, true}) {
        SCOPED_TRACE(withReals ? "reals" : "integers");
        CModes list;
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, NumberLines(5000, 36, withReals), file));
        doc.m_nCsvMode = list.Add(u",", true, false);
        doc.m_nSumForceSlots = 1;
        const CSum serial = Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, 5000});
        doc.m_nSumForceSlots = 8;
        doc.m_nSumMinLines = 16;
        const CSum parallel = Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, 5000});
        EXPECT_EQ(parallel.status, serial.status);
        EXPECT_EQ(parallel.status, withReals ? S_SUM_IS_REAL : 0);
        EXPECT_EQ(parallel.count, 10000);
        EXPECT_EQ(parallel.count, serial.count);
        EXPECT_EQ(parallel.integer, serial.integer);
        EXPECT_NEAR(parallel.real, serial.real, std::abs(serial.real) * 1e-9 + 1e-6);

        // Hide every third line: the sum is that of the visible lines alone.
        int64_t hiddenCount = 0;
        for (int64_t y = 0; y < 5000; y += 3) {
            doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            hiddenCount += 2;
        }
        SetFilterInForce(doc, true);
        const CSum filtered = Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, 5000});
        EXPECT_EQ(filtered.count, 10000 - hiddenCount);
        doc.m_bFilterOff = 1;
        EXPECT_EQ(Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, 5000}).count, 10000) << "the filter switched off";
        int64_t visible = 0;
        double visibleReal = 0;
        for (int64_t y = 0; y < 5000; ++y) {
            if (y % 3 == 0)
                continue;
            const CSum line = Sum(doc, 1, 2, CPointU{0, y}, CPointU{0, y + 1});
            visible += line.integer;
            visibleReal += line.status == S_SUM_IS_REAL ? line.real : double(line.integer);
        }
        if (withReals)
            EXPECT_NEAR(filtered.real, visibleReal, std::abs(visibleReal) * 1e-9 + 1e-6);
        else
            EXPECT_EQ(filtered.integer, visible);
    }
}

// Each worker's total fits, but their merge leaves the 64-bit range: the sum is made again
// with reals and the count stays exact. The same in one worker, where its own total overflows.
TEST(SumCells, OverflowGoesToTheRealPass)
{
    std::u16string text;
    for (int i = 0; i < 20; ++i)
        text += u"x,500000000000000000\n";
    for (int32_t slots : {1, 4}) {
        SCOPED_TRACE(slots);
        CModes list;
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        doc.m_nCsvMode = list.Add(u",", false, false);
        doc.m_nSumForceSlots = slots;
        doc.m_nSumMinLines = 5;
        const CSum s = Sum(doc, 1, 1, CPointU{0, 0}, CPointU{0, 21});
        EXPECT_EQ(s.status, S_SUM_IS_REAL);
        EXPECT_DOUBLE_EQ(s.real, 1e19);
        EXPECT_EQ(s.count, 20);
        const CSum text9 = Sum(doc, -1, -1, CPointU{0, 0}, CPointU{0, 18});
        EXPECT_EQ(text9.status, 0) << "18 lines: 9e18 fits";
        EXPECT_EQ(text9.integer, int64_t(9000000000000000000));
    }
}

// A text range summed by many workers equals one worker, its partial first and last lines
// included; an integer total that overflows in the whole-line worker of a text range goes
// to the real pass with an exact count.
TEST(SumCells, TextRangeParallelEqualsSerial)
{
    for (bool withReals : {false, true}) {
        SCOPED_TRACE(withReals ? "reals" : "integers");
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, NumberLines(4000, 52, withReals), file));
        doc.m_nSumForceSlots = 1;
        const CSum serial = Sum(doc, -1, -1, CPointU{3, 10}, CPointU{5, 3990});
        doc.m_nSumForceSlots = 8;
        doc.m_nSumMinLines = 8;
        const CSum parallel = Sum(doc, -1, -1, CPointU{3, 10}, CPointU{5, 3990});
        EXPECT_EQ(parallel.status, withReals ? S_SUM_IS_REAL : 0);
        EXPECT_EQ(parallel.status, serial.status);
        EXPECT_EQ(parallel.count, serial.count);
        EXPECT_EQ(parallel.integer, serial.integer);
        EXPECT_NEAR(parallel.real, serial.real, std::abs(serial.real) * 1e-9 + 1e-6);
        EXPECT_GT(parallel.count, 3979 * 4 - 8);
    }
    std::u16string text;
    for (int i = 0; i < 12; ++i)
        text += u"999999999999999999 and\n";
    for (int32_t slots : {1, 4}) {
        SCOPED_TRACE(slots);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, text, file));
        doc.m_nSumForceSlots = slots;
        doc.m_nSumMinLines = 2;
        const CSum s = Sum(doc, -1, -1, CPointU{0, 1}, CPointU{0, 11});
        EXPECT_EQ(s.status, S_SUM_IS_REAL);
        EXPECT_EQ(s.real, 9999999999999999990.0);
        EXPECT_EQ(s.count, 10);
    }
}

}  // namespace
