// The conversion between the comma and the tab mode against Python's csv module: 2,000
// seeded tables written by its writer with minimal quoting are converted to the tab mode
// (quoting on) and back; its reader with the tab delimiter gives the same rows from the
// first result, and with the comma from the second.

#include "core/document/csv/convert.h"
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

TEST(ConvertAgainstPython, CommaToTabAndBackGivesTheRows)
{
    OV_REQUIRE_PYTHON(python);
    const std::string script =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../document/csv/differential/convert_tables.py'";
    int exitCode = 0;
    const std::string tables = RunOutput(script + " gen 20261219 2000", exitCode);
    ASSERT_EQ(exitCode, 0) << "the generator failed";

    const std::vector<CSV> saved = g_SVArray;
    g_SVArray.push_back(CSV(u"csv", -1, u",", -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"'));
    const uint8_t comma = uint8_t(g_SVArray.size());
    g_SVArray.push_back(CSV(u"tsv", -1, u"\t", -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"'));
    const uint8_t tab = uint8_t(g_SVArray.size());
    std::string results;
    int count = 0;
    size_t at = 0;
    while (at < tables.size()) {
        const size_t end = tables.find('\n', at);
        nlohmann::json table = nlohmann::json::parse(tables.substr(at, end - at));
        at = end == std::string::npos ? tables.size() : end + 1;
        std::vector<std::u16string> lines;
        for (const auto& line : table["csv"])
            lines.push_back(Utf16(line.get<std::string>()));
        CCsvLayoutDoc doc;
        doc.AppendLines(lines);
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10};
        doc.m_nColumnSlotsForTest = 1 + count % 3;
        doc.m_nColumnMinLinesForTest = 1;
        ASSERT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), 0) << "table " << count;
        ASSERT_EQ(doc.m_nCsvMode, tab);
        table["tsv"] = LinesOf(doc);
        ASSERT_EQ(doc.ConvertCsv(comma, 0, nullptr, 0, 0, nullptr), 0) << "table " << count;
        ASSERT_EQ(doc.m_nCsvMode, comma);
        table["back"] = LinesOf(doc);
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
