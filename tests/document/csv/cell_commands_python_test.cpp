// Add Quotes and Remove Unnecessary Quotes against Python's csv module: 2,000 seeded
// tables written by its writer with minimal quoting go through Add Quotes, then Remove
// Unnecessary Quotes; its reader gives the same rows from both results, and the second
// is the writer's own minimal text again.

#include "tests/support/csv/python_tables.h"

#include <gtest/gtest.h>

using ov::test::LinesOf;

TEST(QuoteCommandsAgainstPython, AddThenRemoveGivesTheRowsAndTheMinimalText)
{
    OV_REQUIRE_PYTHON(python);
    ov::test::CAddedQuotedModes modes;
    const uint8_t comma = modes.Add(u"csv", u",");
    ov::test::CheckTablesWithPython(
        python, OV_TEST_DATA_DIR "/../document/csv/differential/quote_tables.py", 2000,
        [&](nlohmann::json& table, int number) {
            CCsvLayoutDoc doc;
            ov::test::FillFromTable(doc, table, "minimal", comma);
            ASSERT_GE(doc.OnAddQuotes(0), 0) << "table " << number;
            table["added"] = LinesOf(doc);
            ASSERT_GE(doc.OnRemoveUnnecessaryQuotes(0), 0) << "table " << number;
            table["removed"] = LinesOf(doc);
        });
}
