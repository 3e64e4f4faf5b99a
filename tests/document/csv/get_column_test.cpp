// Column reading: the edge cases of every cell form, check and separator kind on every
// line storage, read failures, parts joined equal to one part, and every column of tables
// written by Python's csv module read back as its reader gives them.

#include "core/document/csv/get_column.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

constexpr ov::HRESULT E_BAD_FLAGS = ov::HRESULT(0x80070057u);

/// Modes whose quotes allow separators and line breaks alike; a cell may span 10000 lines.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* delimiter, bool quote, bool escape)
    {
        return AddMode(TestMode(delimiter, quote, quote, escape, u'"', 10000));
    }
};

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

/// One read of the whole document as one part.
struct CRead {
    int32_t status;
    std::u16string text;
};

CRead ReadColumn(CDocCore& doc, int32_t column, uint32_t flags, const char16_t* separator, int64_t first = 0,
                 int64_t end = -1)
{
    CGetColumnUD part;
    part.m_yFirst = first;
    part.m_yEnd = end < 0 ? doc.GetLineCount() : end;
    const int32_t status = doc.GetColumnLoop(&part, column, flags, separator);
    return {status, part.m_text};
}

struct CEdgeCase {
    const char* name;
    const char16_t* delimiter;
    bool quote;
    bool escape;
    std::u16string text;  // the document, lines split at LF
    int32_t column;
    uint32_t flags;       // cell form and check; the separator kinds are both tried
    ov::HRESULT status;
    std::u16string cells;  // expected: each cell followed by '~' for the separator (for status 0)
};

// The separators a case is read with: one unit (the Char workers) and two (the Str ones).
// Neither occurs in the cases' texts unless a case says so through its status.
constexpr const char16_t* Separators[] = {u"|", u"||"};

std::u16string WithSeparator(const std::u16string& cells, const std::u16string& sep)
{
    std::u16string out;
    for (char16_t c : cells) {
        if (c == u'~')
            out += sep;
        else
            out += c;
    }
    return out;
}

const CEdgeCase EdgeCases[] = {
    {"MissingAndEmptyCellsLf", u",", true, false, u"a,b\nc\n\nd,e", 1, 0, 0, u"b~~~e~"},
    {"MissingAndEmptyCellsCrLf", u",", true, false, u"a,b\r\nc\r\n\r\nd,e", 1, 0, 0, u"b~~~e~"},
    {"FirstColumnRaw", u",", true, false, u"a,b\nc\n\nd,e", 0, 0x11, 0, u"a~c~~d~"},
    {"InvalidFlags", u",", true, false, u"a,b", 0, 3, E_BAD_FLAGS, u""},
    {"InvalidFlagsUnchecked", u",", true, false, u"a,b", 0, 0x13, E_BAD_FLAGS, u""},
    {"SeparatorInCellChecked", u",", true, false, u"a,b\n\"x||y\",c", 0, 0, E_CELL_HOLDS_SEPARATOR, u""},
    {"SeparatorInCellUnchecked", u",", true, false, u"a,b\n\"x||y\",c", 0, 0x10, 0, u""},  // see the test
    {"QuotedCellPlainText", u",", true, false, u"\"q\"\"r\",s", 0, 0, 0, u"q\"r~"},
    {"QuotedCellRaw", u",", true, false, u"\"q\"\"r\",s", 0, 1, 0, u"\"q\"\"r\"~"},
    {"QuotedCellRawWithDelimiter", u",", true, false, u"\"q\"\"r\",s", 0, 2, 0, u"\"q\"\"r\",~"},
    {"LastCellHasNoDelimiter", u",", true, false, u"a,b,c\nd", 2, 2, 0, u"c~~"},
    {"MiddleCellWithDelimiter", u",", true, false, u"a,b,c\nd", 1, 2, 0, u"b,~~"},
    {"QuotedDelimiterInsideCell", u",", true, false, u"\"a,b\",c", 0, 0, 0, u"a,b~"},
    {"EscapedCellText", u",", false, true, u"a\\,b,c", 0, 0, 0, u"a,b~"},
    {"EscapedCellRaw", u",", false, true, u"a\\,b,c", 0, 1, 0, u"a\\,b~"},
    {"PlainCellsStringDelimiter", u"::", false, false, u"a::b::c\nd::e", 1, 0, 0, u"b~e~"},
    {"QuotedStringDelimiter", u"::", true, false, u"\"a::b\"::c", 1, 1, 0, u"c~"},
    {"ColumnBeyondEveryLine", u",", true, false, u"a,b\nc", 5, 0, 0, u"~~"},
    // A NUL inside a cell ends nothing: the text after it is read too, raw, unquoted or
    // unescaped.
    {"NulInsidePlainCell", u",", true, false, std::u16string(u"a\0b,c", 5), 0, 0, 0, std::u16string(u"a\0b~", 4)},
    {"NulInsideQuotedCell", u",", true, false, std::u16string(u"\"a\0b\",c", 7), 0, 0, 0,
     std::u16string(u"a\0b~", 4)},
    {"NulInsideEscapedCell", u",", false, true, std::u16string(u"a\0\\,b,c", 7), 0, 0, 0,
     std::u16string(u"a\0,b~", 5)},
    {"NulInsideRawCell", u",", true, false, std::u16string(u"\"a\0b\",c", 7), 0, 1, 0,
     std::u16string(u"\"a\0b\"~", 6)},
};

std::string EdgeName(const ::testing::TestParamInfo<CEdgeCase>& info)
{
    return info.param.name;
}

class GetColumnEdgeTest : public ::testing::TestWithParam<CEdgeCase> {};

// Each case on every storage, with both separator kinds, through the dispatcher of the
// document's storage: the same cells everywhere.
TEST_P(GetColumnEdgeTest, SameCellsOnEveryStorage)
{
    const CEdgeCase& c = GetParam();
    CModes modes;
    const uint8_t mode = modes.Add(c.delimiter, c.quote, c.escape);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, c.text, file));
        doc.m_nCsvMode = mode;
        for (const char16_t* sep : Separators) {
            SCOPED_TRACE(Show(sep));
            const CRead read = ReadColumn(doc, c.column, c.flags, sep);
            EXPECT_EQ(read.status, c.status);
            if (c.status == E_BAD_FLAGS) {
                EXPECT_EQ(read.text, u"") << "nothing is appended";
            }
            if (c.status != 0)
                continue;
            std::u16string expected = WithSeparator(c.cells, sep);
            if (std::string(c.name) == "SeparatorInCellUnchecked")
                expected = u"a" + std::u16string(sep) + u"x||y" + sep;
            EXPECT_EQ(Show(read.text), Show(expected));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GetColumnEdgeTest, ::testing::ValuesIn(EdgeCases), EdgeName);

// The twelve workers of each storage kind agree where their forms agree: on cells without
// quotes, escapes or the separator, every form gives the same text, checked or not; the
// delimiter form differs only by the delimiter behind every cell but a line's last.
TEST(GetColumnLoopTest, AllInstancesAgreeOnSimpleCells)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    const std::u16string text = u"a1,b1,c1\na2,b2\n\na4,b4,c4,d4\na5";
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_nCsvMode = mode;
        for (int32_t column = 0; column < 4; ++column) {
            for (const char16_t* sep : Separators) {
                const CRead plain = ReadColumn(doc, column, 0, sep);
                ASSERT_EQ(plain.status, 0);
                for (const uint32_t flags : {0x10u, 1u, 0x11u}) {
                    const CRead other = ReadColumn(doc, column, flags, sep);
                    EXPECT_EQ(other.status, 0);
                    EXPECT_EQ(Show(other.text), Show(plain.text)) << "column " << column << " flags " << flags;
                }
                const CRead delim = ReadColumn(doc, column, 0x12, sep);
                ASSERT_EQ(delim.status, 0);
                std::u16string stripped = delim.text;
                for (size_t at; (at = stripped.find(u',')) != std::u16string::npos;)
                    stripped.erase(at, 1);
                EXPECT_EQ(Show(stripped), Show(plain.text));
            }
        }
    }
}

// With the check, a separator equal to the delimiter fails the delimiter form on every
// cell followed by a delimiter; a line's last cell has none.
TEST(GetColumnLoopTest, DelimiterFormWithTheDelimiterAsSeparator)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    CTestDoc doc;
    doc.AppendLines({u"a", u"b,c"});
    doc.m_nCsvMode = mode;
    EXPECT_EQ(ReadColumn(doc, 0, 2, u",", 0, 1).status, 0);
    CGetColumnUD part;
    part.m_yEnd = 2;
    EXPECT_EQ(doc.GetColumnLoop(&part, 0, 2, u","), E_CELL_HOLDS_SEPARATOR);
    EXPECT_EQ(part.m_yRejected, 1) << "the line of the rejected cell";
    EXPECT_EQ(ReadColumn(doc, 1, 2, u",").status, 0);
    const CRead unchecked = ReadColumn(doc, 0, 0x12, u",");
    EXPECT_EQ(Show(unchecked.text), Show(u"a,b,,"));
}

// A code page 65540 document read in place gives the columns of its hexadecimal text.
TEST(GetColumnLoopTest, HexadecimalTextOfALineReadInPlace)
{
    CModes modes;
    const uint8_t mode = modes.Add(u" ", false, false);
    CTestDoc doc;
    CTempTestFile file("abc");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 16), 0);
    doc.m_nCsvMode = mode;
    ASSERT_EQ(GetColumnStorageOf(&doc), EColStorage::W);
    const CRead read = ReadColumn(doc, 1, 0, u"\n");
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(Show(read.text), Show(u"62\n"));
}

// A line whose stored text cannot be read fails the read with 0x80004005; its cell is not
// read as empty.
TEST(GetColumnLoopTest, UnreadableLineFailsTheRead)
{
    CModes modes;
    const uint8_t mode = modes.Add(u",", true, false);
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, u"a,b\nc,d\ne,f", file));
        doc.m_nCsvMode = mode;
        doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        for (const uint32_t flags : {0u, 1u, 2u, 0x10u})
            EXPECT_EQ(ReadColumn(doc, 1, flags, u"\n").status, ov::E_FAIL) << "flags " << flags;
    }
}

// The parts of a split range, joined in line order, give the text of one part over the
// whole range, on every storage.
TEST(GetColumnLoopTest, PartsJoinedEqualOnePart)
{
    CModes modes;
    const uint8_t mode = modes.Add(u";", true, false);
    std::u16string text;
    for (int i = 0; i < 500; ++i)
        text += u"r" + std::u16string(1, char16_t(u'a' + i % 26)) + u";\"x;" + char16_t(u'0' + i % 10) +
                u"\";" + (i % 7 ? u"z" : u"") + u"\n";
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, storage, text, file));
        doc.m_nCsvMode = mode;
        const int64_t lines = doc.GetLineCount();
        for (const uint32_t flags : {0u, 1u, 2u}) {
            const CRead whole = ReadColumn(doc, 1, flags, u"\r\n");
            ASSERT_EQ(whole.status, 0);
            std::u16string joined;
            const int64_t cuts[] = {0, 1, 77, 250, 251, lines};
            for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
                const CRead part = ReadColumn(doc, 1, flags, u"\r\n", cuts[k], cuts[k + 1]);
                ASSERT_EQ(part.status, 0);
                joined += part.text;
            }
            EXPECT_EQ(joined, whole.text) << "flags " << flags;
        }
    }
}

// ---- Against Python's csv module.

// 2,000 seeded tables written by Python's csv writer (quotes, separators and line breaks
// inside fields, CR LF and LF): every column read with flags 0 is the reader's fields of
// that column, each followed by the separator. A record that spans lines is one line of
// the document here (as the layout joins it).
TEST(GetColumnAgainstPython, EveryColumnOfWrittenTables)
{
    OV_REQUIRE_PYTHON(python);
    const std::string command =
        "'" + python + "' '" OV_TEST_DATA_DIR "/../csv/differential/csv_tables.py' 20261219 2000";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    CModes modes;
    const char16_t* sep = u"\u0001";
    int tables = 0, columns = 0, failures = 0;
    std::string line;
    char buf[65536];
    while (std::fgets(buf, sizeof buf, pipe)) {
        line += buf;
        if (line.empty() || line.back() != '\n')
            continue;
        const nlohmann::json table = nlohmann::json::parse(line);
        line.clear();
        const std::u16string delimiter = Utf16(table["sep"].get<std::string>());
        const uint8_t mode = modes.Add(delimiter.c_str(), true, false);
        CTestDoc doc;
        std::vector<std::u16string> lines;
        std::vector<std::vector<std::u16string>> rows;
        size_t width = 0;
        for (const auto& record : table["records"]) {
            lines.push_back(Utf16(record[0].get<std::string>()));
            rows.emplace_back();
            for (const auto& f : record[1])
                rows.back().push_back(Utf16(f.get<std::string>()));
            width = std::max(width, rows.back().size());
        }
        doc.AppendLines(lines);
        doc.m_nCsvMode = mode;
        for (size_t c = 0; c < width; ++c) {
            std::u16string expected;
            for (const auto& row : rows)
                expected += (c < row.size() ? row[c] : u"") + sep;
            const CRead read = ReadColumn(doc, int32_t(c), 0, sep);
            ++columns;
            if ((read.status != 0 || read.text != expected) && ++failures <= 5)
                ADD_FAILURE() << "separator " << Show(delimiter) << " column " << c << " status " << read.status
                              << "\n got  " << Show(read.text) << "\n want " << Show(expected);
        }
        g_SVArray.pop_back();
        ++tables;
    }
    EXPECT_EQ(::pclose(pipe), 0) << "the generator failed";
    EXPECT_EQ(tables, 2000);
    EXPECT_EQ(failures, 0) << "of " << columns << " columns";
}

}  // namespace
