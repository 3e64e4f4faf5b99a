// Splitting into columns and combining columns against Python's csv module: 2,000 seeded
// tables written by its writer with minimal quoting are split at ";" in one column, then a
// run of columns is combined with "-"; its reader gives from both results the rows that a
// small model computes from the reader's fields.

#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

nlohmann::json LinesOf(CTestDoc& doc)
{
    nlohmann::json out = nlohmann::json::array();
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(Utf8(doc.TextOf(i)));
    return out;
}

}  // namespace

TEST(SplitCombineAgainstPython, SplitThenCombineGiveTheModelsRows)
{
    OV_REQUIRE_PYTHON(python);
    const std::string script = "'" + python + "' '" OV_TEST_DATA_DIR "/../document/csv/differential/split_tables.py'";
    int exitCode = 0;
    const std::string tables = RunOutput(script + " gen 20261219 2000", exitCode);
    ASSERT_EQ(exitCode, 0) << "the generator failed";

    const std::vector<CSV> saved = g_SVArray;
    g_SVArray.push_back(CSV(u"csv", -1, u",", -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"'));
    const uint8_t mode = uint8_t(g_SVArray.size());
    std::string results;
    int count = 0;
    size_t at = 0;
    while (at < tables.size()) {
        const size_t end = tables.find('\n', at);
        nlohmann::json table = nlohmann::json::parse(tables.substr(at, end - at));
        at = end == std::string::npos ? tables.size() : end + 1;
        std::vector<std::u16string> lines;
        for (const auto& line : table["minimal"])
            lines.push_back(Utf16(line.get<std::string>()));
        CCsvLayoutDoc doc;
        doc.AppendLines(lines);
        doc.m_nCsvMode = mode;
        doc.m_anSepPos = {10};
        const int32_t column = table["column"].get<int32_t>();
        int32_t added = 0;
        ASSERT_EQ(doc.SplitColumn(&column, 1, 4, u";", 0, &added, 0, nullptr), 0) << "table " << count;
        table["split"] = LinesOf(doc);
        ASSERT_GE(doc.CombineColumns(table["first"].get<int32_t>(), table["last"].get<int32_t>(), 2, u"-", 0, u""), 0)
            << "table " << count;
        table["combined"] = LinesOf(doc);
        results += table.dump() + "\n";
        ++count;
    }
    g_SVArray = saved;
    EXPECT_EQ(count, 2000);
    CTempTestFile file(results);
    const std::string report = RunOutput(script + " check '" + Utf8(file.Path()) + "'", exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    EXPECT_EQ(report, "");
}
