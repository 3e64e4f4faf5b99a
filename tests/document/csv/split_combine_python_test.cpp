// Splitting into columns and combining columns against Python's csv module: 2,000 seeded
// tables written by its writer with minimal quoting are split at ";" in one column, then a
// run of columns is combined with "-"; its reader gives from both results the rows that a
// small model computes from the reader's fields.

#include "tests/support/csv/python_tables.h"

#include <gtest/gtest.h>

using ov::test::LinesOf;

TEST(SplitCombineAgainstPython, SplitThenCombineGiveTheModelsRows)
{
    OV_REQUIRE_PYTHON(python);
    ov::test::CAddedQuotedModes modes;
    const uint8_t comma = modes.Add(u"csv", u",");
    ov::test::CheckTablesWithPython(
        python, OV_TEST_DATA_DIR "/../document/csv/differential/split_tables.py", 2000,
        [&](nlohmann::json& table, int number) {
            CCsvLayoutDoc doc;
            ov::test::FillFromTable(doc, table, "minimal", comma);
            const int32_t column = table["column"].get<int32_t>();
            int32_t added = 0;
            const auto before = LinesOf(doc);
            // A split that changes no line answers 1 and leaves the lines.
            const ov::HRESULT split = doc.SplitColumn(&column, 1, 4, u";", 0, &added, 0, nullptr);
            ASSERT_GE(split, 0) << "table " << number;
            table["split"] = LinesOf(doc);
            if (split == 1) {
                ASSERT_EQ(table["split"], before) << "table " << number;
            }
            ASSERT_GE(doc.CombineColumns(table["first"].get<int32_t>(), table["last"].get<int32_t>(), 2, u"-", 0, u""), 0)
                << "table " << number;
            table["combined"] = LinesOf(doc);
        });
}
