#pragma once
// The differential tests of separated-values commands against Python's csv module: its
// script writes seeded tables (one JSON object a line), the test puts each into a document,
// runs the commands and adds the lines they gave to the table, and the script checks every
// table; whatever it reports fails the test.

#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ov::test {

/// Quoted separated-values modes added to the mode table for the guard's life.
class CAddedQuotedModes {
public:
    CAddedQuotedModes() : m_saved(g_SVArray) {}
    ~CAddedQuotedModes() { g_SVArray = m_saved; }
    CAddedQuotedModes(const CAddedQuotedModes&) = delete;
    CAddedQuotedModes& operator=(const CAddedQuotedModes&) = delete;

    /// Adds a mode named `name` that separates by `sep` and quotes with '"'; its number.
    uint8_t Add(const char16_t* name, const char16_t* sep)
    {
        g_SVArray.push_back(CSV(name, -1, sep, -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"'));
        return uint8_t(g_SVArray.size());
    }

private:
    std::vector<CSV> m_saved;
};

/// The lines of a document, as JSON strings of UTF-8.
inline nlohmann::json LinesOf(CTestDoc& doc)
{
    nlohmann::json out = nlohmann::json::array();
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(Utf8(doc.TextOf(i)));
    return out;
}

/// Puts the table's lines under `key` into `doc`, laid out in `mode` with one separator
/// position.
inline void FillFromTable(CCsvLayoutDoc& doc, const nlohmann::json& table, const char* key, uint8_t mode)
{
    std::vector<std::u16string> lines;
    for (const auto& line : table[key])
        lines.push_back(Utf16(line.get<std::string>()));
    doc.AppendLines(lines);
    doc.m_nCsvMode = mode;
    doc.m_anSepPos = {10};
}

/// Runs `python script gen 20261219 count`, hands each table and its number to `edit`, and
/// has `python script check file` judge the tables as `edit` left them. A fatal failure in
/// `edit` ends the run.
inline void CheckTablesWithPython(const std::string& python, const std::string& scriptPath, int count,
                                  const std::function<void(nlohmann::json& table, int number)>& edit)
{
    const std::string script = "'" + python + "' '" + scriptPath + "'";
    int exitCode = 0;
    const std::string tables = RunOutput(script + " gen 20261219 " + std::to_string(count), exitCode);
    ASSERT_EQ(exitCode, 0) << "the generator failed";
    std::string results;
    int number = 0;
    size_t at = 0;
    while (at < tables.size()) {
        const size_t end = tables.find('\n', at);
        nlohmann::json table = nlohmann::json::parse(tables.substr(at, end - at));
        at = end == std::string::npos ? tables.size() : end + 1;
        edit(table, number);
        if (::testing::Test::HasFatalFailure())
            return;
        results += table.dump() + "\n";
        ++number;
    }
    EXPECT_EQ(number, count);
    CTempTestFile file(results);
    const std::string report = RunOutput(script + " check '" + Utf8(file.Path()) + "'", exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    EXPECT_EQ(report, "");
}

}  // namespace ov::test
