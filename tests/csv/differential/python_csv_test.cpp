// The cells of quoted records against Python's csv module: tables written by its writer
// (minimal and all quoting, several separators, CR LF and LF, a leading BOM) and read by
// its reader give the same fields as the vector form and the unquoted cell text. A second
// table holds the malformed lines where the rules of this editor and RFC 4180 differ.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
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

std::string Show(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += "\\u" + std::to_string(unsigned(c));
    }
    return out;
}

// The fields of one line: the vector form, then the text of every cell (kind 0).
std::vector<std::u16string> Fields(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0, nullptr, false, &cells, nullptr, nullptr);
    std::vector<std::u16string> out;
    CCellTextBuf buf;
    for (size_t i = 0; i < cells.size(); ++i) {
        CsvGetCellText(&mode, line.data(), int32_t(line.size()), nullptr, nullptr, int32_t(i), -1, 0, buf);
        out.emplace_back(buf.m_p);
    }
    return out;
}

}  // namespace

TEST(CsvAgainstPython, WrittenTablesReadTheSame)
{
    OV_REQUIRE_PYTHON(python);
    const std::string command =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../csv/differential/csv_tables.py' 20261218 20000";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string line;
    int tables = 0, records = 0, failures = 0;
    char buf[65536];
    const auto oneTable = [&](const std::string& text) {
        const nlohmann::json table = nlohmann::json::parse(text);
        const std::u16string sep = Utf16(table["sep"].get<std::string>());
        const CSV mode(u"csv", -1, sep.c_str(), -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"');
        for (const auto& record : table["records"]) {
            const std::u16string recordLine = Utf16(record[0].get<std::string>());
            std::vector<std::u16string> expected;
            for (const auto& f : record[1])
                expected.push_back(Utf16(f.get<std::string>()));
            ++records;
            if (Fields(mode, recordLine) != expected && ++failures <= 5) {
                std::string got;
                for (const auto& f : Fields(mode, recordLine))
                    got += "[" + Show(f) + "]";
                std::string want;
                for (const auto& f : expected)
                    want += "[" + Show(f) + "]";
                ADD_FAILURE() << "separator " << Show(sep) << " line " << Show(recordLine) << "\n got  " << got
                              << "\n want " << want;
            }
        }
        ++tables;
    };
    while (std::fgets(buf, sizeof buf, pipe)) {
        line += buf;
        if (line.empty() || line.back() != '\n')
            continue;
        oneTable(line);
        line.clear();
    }
    EXPECT_EQ(::pclose(pipe), 0) << "the generator failed";
    EXPECT_EQ(tables, 20000);
    EXPECT_EQ(failures, 0) << "of " << records << " records";
}

// Where the editor's rules and RFC 4180 (and Python's reader) part, the editor's rules hold.
TEST(CsvAgainstPython, MalformedLinesFollowTheEditorsRules)
{
    const CSV comma(u"csv", -1, u",", -1, true, true, 0, 16, 1, 0, false, 10000, false, nullptr, u'"');
    const CSV tab(u"tsv", -1, u"\t", -1, false, false, 0, 16, 1, 0, false, 10000, false, nullptr, u'"');
    struct CCase {
        const char* name;
        const CSV* mode;
        std::u16string line;
        std::vector<std::u16string> fields;  // Python's reader in the comment
    };
    const CCase cases[] = {
        // Python: one field a,b (the quote runs to the end).
        {"unterminated_quote_ends_at_once", &comma, u"\"a,b", {u"\"a", u"b"}},
        // Python: two fields.
        {"quote_after_ordinary_quote_opens", &comma, u"ab\"\"cd,ef\"", {u"ab\"\"cd,ef\""}},
        // Python: abx; the cell's unquoting would drop x, so the raw text is read.
        {"text_after_closing_quote_kept_raw", &comma, u"\"ab\"x,c", {u"\"ab\"x", u"c"}},
        // Python: no field at all.
        {"empty_line_is_one_empty_cell", &comma, u"", {u""}},
        // Python with QUOTE_NONE keeps the quotes.
        {"tsv_strips_one_pair", &tab, u"\"a\"\t\"b\"\"c\"", {u"a", u"b\"\"c"}},
        // A line never continues a record: the open quote ends at the line's end.
        {"line_never_continues_a_record", &comma, u"\"a,b\nc", {u"\"a", u"b\nc"}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fields(*c.mode, c.line), c.fields);
    }
}
