// Splitting into columns and combining columns against Python's csv module: 2,000 seeded
// tables written by its writer with minimal quoting are split at ";" in one column, then a
// run of columns is combined with "-"; its reader gives from both results the rows that a
// small model computes from the reader's fields.

#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string PythonPath()
{
    std::string path;
    if (FILE* pipe = ::popen("command -v python3 2>/dev/null", "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, pipe))
            path += buf;
        ::pclose(pipe);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    return path;
}

bool UnderCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

// The generator's text holds no units beyond the BMP.
std::u16string Utf16(const std::string& s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char16_t(c);
            i += 1;
        } else if (c < 0xE0) {
            out += char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            out += char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

std::string Utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string RunOutput(const std::string& command, int& exitCode)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        exitCode = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    exitCode = ::pclose(pipe);
    return out;
}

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
    const std::string python = PythonPath();
    if (python.empty()) {
        if (UnderCi())
            FAIL() << "python3 is required under CI=true";
        GTEST_SKIP() << "python3 is not installed";
    }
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
