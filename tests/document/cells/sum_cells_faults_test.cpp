// The sum of cell numbers where a plausible wrong answer could come out: malformed quoted
// lines (the cells summed are the cells the scanners show), lines that cannot be read,
// modes without a separator, a document still being read, and totals that overflow in
// one worker or over 15; and the counts and sums of generated tables against a Python
// reference of the token rules.

#include "core/csv/cell_numbers.h"
#include "core/csv/scan.h"
#include "core/document/cells/sum_cells.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

/// Modes whose quotes allow separators but no line breaks.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* sep, bool quote, char16_t quoteChar = u'"')
    {
        return AddMode(TestMode(sep, quote, false, false, quoteChar));
    }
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

// On malformed quoted lines the block sum covers exactly the cells the scanners show: each
// cell of the block scanned on its own, as the vector form splits the line.
TEST(SumCellsFaults, QuotedLinesSplitAsTheScannersShow)
{
    CModes modes;
    const uint8_t number = modes.Add(u",", true, u'\'');
    const CSV& mode = *GetSVFromMode(number);
    const CNumberLocale locale{};
    const std::u16string lines[] = {
        u"ab''c,5,7", u"'a,b'x,7,8", u"1,'2,3", u"'4'5,6,9", u"'1,2',3,4", u"9,'x''y',11", u"',12,13", u"5''6,7",
    };
    for (const std::u16string& line : lines) {
        std::vector<CBeginEnd> cells;
        CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0, nullptr, false, &cells, nullptr, nullptr);
        for (int32_t first = 0; first < 3; ++first) {
            for (int32_t last = first; last < 4; ++last) {
                SCOPED_TRACE(std::string(line.begin(), line.end()) + " columns " + std::to_string(first) + ".." +
                             std::to_string(last));
                int64_t want = 0, wantCount = 0;
                for (int32_t j = first; j <= last && size_t(j) < cells.size(); ++j) {
                    int64_t cell = 0;
                    ParseCellInteger(line.data() + cells[size_t(j)].m_nBegin, line.data() + cells[size_t(j)].m_nEnd,
                                     &cell, &wantCount, locale);
                    want += cell;
                }
                int64_t got = 0, gotCount = 0;
                EXPECT_GE(SumLineCells<int64_t>(mode, line.data(), int32_t(line.size()), first, last, &got, &gotCount,
                                                locale),
                          0);
                EXPECT_EQ(got, want);
                EXPECT_EQ(gotCount, wantCount);
            }
        }
    }
}

// A line whose stored text cannot be read ends the pass with 0x80004005 and no outputs; it
// is never summed as an empty line.
TEST(SumCellsFaults, UnreadableLineFailsThePass)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false);
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        for (const int64_t bad : {int64_t(0), int64_t(57), int64_t(199)}) {
            SCOPED_TRACE(std::string(DocStorageName(storage)) + " line " + std::to_string(bad));
            std::u16string text;
            for (int i = 0; i < 200; ++i)
                text += u"x," + std::u16string(1, char16_t(u'1' + i % 9)) + u"\n";
            CTestDoc doc;
            std::unique_ptr<CTempTestFile> file;
            ASSERT_TRUE(FillDocument(doc, storage, text, file));
            doc.m_nCsvMode = plain;
            doc.m_nSumForceSlots = 4;
            doc.m_nSumMinLines = 10;
            doc.RecordAt(bad)->SetStoredPos(uint64_t(1) << 40);
            for (const int32_t column : {1, -1}) {
                const CSum s = Sum(doc, column, column, CPointU{0, 0}, CPointU{0, 200});
                EXPECT_EQ(s.status, ov::E_FAIL) << "column " << column;
                EXPECT_EQ(s.count, 0);
                EXPECT_EQ(s.integer, 0);
            }
        }
    }
}

// A block in a mode without a separator has no cells: an invalid argument, not a sum of 0.
// A document still being read answers 0x80004004 before any pass, also for a text sum
// within one line (which needs no worker).
TEST(SumCellsFaults, RefusedSums)
{
    CModes modes;
    g_SVArray.push_back(CSV(u"t", -1, u"", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, u'"'));
    const uint8_t empty = uint8_t(g_SVArray.size());
    const uint8_t plain = modes.Add(u",", false);
    CTestDoc doc;
    doc.AppendLines({u"1,2", u"3,4"});
    doc.m_nCsvMode = empty;
    EXPECT_EQ(Sum(doc, 0, 1, CPointU{0, 0}, CPointU{0, 2}).status, ov::HRESULT(0x80070057u));
    doc.m_nCsvMode = plain;
    EXPECT_EQ(Sum(doc, 0, 1, CPointU{0, 0}, CPointU{0, 2}).integer, 10);
    doc.m_bReading = 1;
    EXPECT_EQ(Sum(doc, -1, -1, CPointU{0, 0}, CPointU{2, 0}).status, E_PASS_ABORTED);
    EXPECT_EQ(Sum(doc, 0, 1, CPointU{0, 0}, CPointU{0, 2}).status, E_PASS_ABORTED);
    doc.m_bReading = 0;
    const CSum part = Sum(doc, -1, -1, CPointU{0, 0}, CPointU{2, 0});
    EXPECT_EQ(part.status, 0);
    EXPECT_EQ(part.integer, 1);
}

// A code page 65540 document read in place sums the numbers of its hexadecimal text; a
// block beyond every line's last cell sums nothing.
TEST(SumCellsFaults, HexadecimalTextAndMissingColumns)
{
    CModes modes;
    const uint8_t space = modes.Add(u" ", false);
    CTestDoc doc;
    CTempTestFile file("abc\x10");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 16), 0);
    doc.m_nCsvMode = space;
    const CSum text = Sum(doc, -1, -1, CPointU{0, 0}, CPointU{0, doc.GetLineCount()});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.integer, 61 + 62 + 63 + 10);
    EXPECT_EQ(text.count, 4);
    const CSum column = Sum(doc, 1, 2, CPointU{0, 0}, CPointU{0, doc.GetLineCount()});
    EXPECT_EQ(column.integer, 62 + 63);
    EXPECT_EQ(column.count, 2);
    const CSum beyond = Sum(doc, 7, 9, CPointU{0, 0}, CPointU{0, doc.GetLineCount()});
    EXPECT_GE(beyond.status, 0);
    EXPECT_NE(beyond.status, S_SUM_IS_REAL);
    EXPECT_EQ(beyond.integer, 0);
    EXPECT_EQ(beyond.count, 0);
}

// Totals that leave the 64-bit range give the real total with 0x20000008 and the exact
// count, in one worker and split over 15 (threshold lowered), never a wrapped integer.
TEST(SumCellsFaults, OverflowingTotalsGiveTheRealSum)
{
    struct CCase {
        const char* name;
        std::vector<std::u16string> lines;
        double real;
        int64_t count;
    };
    const CCase cases[] = {
        {"NineLargestAndOneE18", {u"x,999999999999999999", u"x,999999999999999999", u"x,999999999999999999",
                                  u"x,999999999999999999", u"x,999999999999999999", u"x,999999999999999999",
                                  u"x,999999999999999999", u"x,999999999999999999", u"x,999999999999999999",
                                  u"x,-1000000000000000", u"x,400000000000000000"},
         8999999999999999991.0 - 1e15 + 4e17, 11},
        {"TenLargest18Digits", std::vector<std::u16string>(10, u"x,999999999999999999"), 9.99999999999999999e18, 10},
    };
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    CModes modes;
    const uint8_t plain = modes.Add(u",", false);
    for (const CCase& c : cases) {
        for (const int32_t slots : {1, 15}) {
            SCOPED_TRACE(std::string(c.name) + " slots " + std::to_string(slots));
            CTestDoc doc;
            doc.AppendLines(c.lines);
            doc.m_nCsvMode = plain;
            doc.m_nSumForceSlots = slots;
            doc.m_nSumMinLines = 1;
            const int64_t n = int64_t(c.lines.size());
            const CSum block = Sum(doc, 1, 1, CPointU{0, 0}, CPointU{0, n});
            EXPECT_EQ(block.status, S_SUM_IS_REAL);
            EXPECT_DOUBLE_EQ(block.real, c.real);
            EXPECT_EQ(block.count, c.count);
            const CSum text = Sum(doc, -1, -1, CPointU{0, 0}, CPointU{0, n});
            EXPECT_EQ(text.status, S_SUM_IS_REAL);
            EXPECT_DOUBLE_EQ(text.real, c.real);
            EXPECT_EQ(text.count, c.count);
        }
    }
    // INT64_MAX is 19 digits: by the 18-unit rule of whole tokens it is not a number in
    // either pass, so it cannot take part in an overflow.
    CTestDoc doc;
    doc.AppendLines({u"x,9223372036854775807", u"x,1"});
    doc.m_nCsvMode = plain;
    const CSum ignored = Sum(doc, 1, 1, CPointU{0, 0}, CPointU{0, 2});
    EXPECT_EQ(ignored.status, 0);
    EXPECT_EQ(ignored.integer, 1);
    EXPECT_EQ(ignored.count, 1);
    g_nMaxThread = saved;
}

}  // namespace

namespace {

/// Restores the basic number locale the tests run with.
struct CLocaleScope {
    ~CLocaleScope() { SetBasicNumberLocale(u"", false); }
};

// 20,000 seeded tables of numbers and text (thousands separator on and off, reals in none,
// some or every cell): the block sums of two column ranges and the text sum of every line
// give the count and integer sum of an independent reference of the token rules, and real
// totals within 1e-12 relative of math.fsum.
TEST(SumCellsAgainstPython, CountsAndSumsOfGeneratedTables)
{
    OV_REQUIRE_PYTHON(python);
    const std::string command =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../csv/differential/number_tables.py' 20261219 20000";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    CLocaleScope restore;
    CModes modes;
    const uint8_t semicolon = modes.Add(u";", false);
    const uint8_t tab = modes.Add(u"\t", false);
    int tables = 0, failures = 0;
    std::string text;
    char buf[65536];
    while (std::fgets(buf, sizeof buf, pipe)) {
        text += buf;
        if (text.empty() || text.back() != '\n')
            continue;
        const nlohmann::json table = nlohmann::json::parse(text);
        text.clear();
        ++tables;
        SetBasicNumberLocale(u"en-US", table["grouping"].get<bool>());
        CTestDoc doc;
        std::vector<std::u16string> lines;
        for (const auto& line : table["lines"])
            lines.push_back(Utf16(line.get<std::string>()));
        doc.AppendLines(lines);
        doc.m_nCsvMode = table["sep"].get<std::string>() == ";" ? semicolon : tab;
        const int64_t n = int64_t(lines.size());
        auto check = [&](const nlohmann::json& want, int32_t first, int32_t last, const char* what) {
            const CSum got = Sum(doc, first, last, CPointU{0, 0}, CPointU{0, n});
            const bool real = want[0].get<bool>();
            const int64_t count = want[1].get<int64_t>();
            bool ok = got.count == count;
            if (real) {
                const double expected = want[3].get<double>();
                ok = ok && got.status == S_SUM_IS_REAL &&
                     std::abs(got.real - expected) <= 1e-12 * std::abs(expected) + 1e-9;
            } else {
                ok = ok && got.status >= 0 && got.status != S_SUM_IS_REAL && got.integer == want[2].get<int64_t>();
            }
            if (!ok && ++failures <= 5) {
                std::string all;
                for (const auto& line : table["lines"])
                    all += "[" + line.get<std::string>() + "]";
                ADD_FAILURE() << what << " columns " << first << ".." << last << " grouping "
                              << table["grouping"].get<bool>() << " lines " << all << "\n got status " << got.status
                              << " count " << got.count << " integer " << got.integer << " real " << got.real
                              << "\n want " << want.dump();
            }
        };
        for (const auto& block : table["blocks"])
            check(nlohmann::json::array({block[2], block[3], block[4], block[5]}), block[0].get<int32_t>(),
                  block[1].get<int32_t>(), "block");
        check(table["text"], -1, -1, "text");
    }
    EXPECT_EQ(::pclose(pipe), 0) << "the generator failed";
    EXPECT_EQ(tables, 20000);
    EXPECT_EQ(failures, 0);
}

}  // namespace
