// The conversion between the comma and the tab mode against Python's csv module: 2,000
// seeded tables written by its writer with minimal quoting are converted to the tab mode
// (quoting on) and back; its reader with the tab delimiter gives the same rows from the
// first result, and with the comma from the second.

#include "core/document/csv/convert.h"
#include "tests/support/csv/python_tables.h"

#include <gtest/gtest.h>

using ov::test::LinesOf;

TEST(ConvertAgainstPython, CommaToTabAndBackGivesTheRows)
{
    OV_REQUIRE_PYTHON(python);
    ov::test::CAddedQuotedModes modes;
    const uint8_t comma = modes.Add(u"csv", u",");
    const uint8_t tab = modes.Add(u"tsv", u"\t");
    ov::test::CheckTablesWithPython(
        python, OV_TEST_DATA_DIR "/../document/csv/differential/convert_tables.py", 2000,
        [&](nlohmann::json& table, int number) {
            CCsvLayoutDoc doc;
            ov::test::FillFromTable(doc, table, "csv", comma);
            doc.m_nColumnSlotsForTest = 1 + number % 3;
            doc.m_nColumnMinLinesForTest = 1;
            ASSERT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), 0) << "table " << number;
            ASSERT_EQ(doc.m_nCsvMode, tab);
            table["tsv"] = LinesOf(doc);
            ASSERT_EQ(doc.ConvertCsv(comma, 0, nullptr, 0, 0, nullptr), 0) << "table " << number;
            ASSERT_EQ(doc.m_nCsvMode, comma);
            table["back"] = LinesOf(doc);
        });
}
