// Cell texts through every writer and back through every reader, in every built-in
// separated-values mode (and the escape modes): one cell, set column (one value, and one
// piece a line), insert column, the three splits, combine, auto fill, flash fill,
// conversion into every mode and the cell commands write cells holding separators, quotes,
// backslashes, trailing backslashes, line breaks, blanks, lone quotes and surrogate pairs;
// the cell text, the sort key's cell reading, column reading
// and the headings read them. What was written reads back the same, or the writer refused
// and changed nothing.

#include "core/csv/cell_text.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/csv/convert.h"
#include "core/document/csv/split_column.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/replace_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;

constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);
constexpr ov::HRESULT E_VALUE_HOLDS_SEPARATOR = ov::HRESULT(0xA00000B8u);

struct CNamedMode {
    std::string name;
    CSV mode;
};

/// The built-in modes, the markdown table mode and two escape modes of their own.
std::vector<CNamedMode> AllModes()
{
    std::vector<CSV> builtIn;
    ov::MakeDefaultCsvModes(builtIn);
    std::vector<CNamedMode> out;
    const char* names[] = {"comma", "tab", "semicolon", "comparison", "pipe", "dat"};
    for (size_t i = 0; i < builtIn.size(); ++i)
        out.push_back({i < std::size(names) ? names[i] : "built_in", builtIn[i]});
    out.push_back({"markdown", CSVMarkdown});
    out.push_back({"escape_comma", TestMode(u",", false, false, true)});
    out.push_back({"escape_pair", TestMode(u"::", false, false, true)});
    return out;
}

/// The cell texts of the table.
const std::u16string Values[] = {
    u"plain",      u"a,b",         u"a;b",        u"a|b",          u"a\tb",         u"a\u2502b",
    u"a\u0014b",   u"say \"hi\"",  u"\"",         u"\u00FEx\u00FE", u"c:\\d",       u"c:\\",
    u"\\",         u"\\\\",        u"a\\,b",      u"a:",           u":",            u"::x::",
    u"line\nbreak", u"cr\r\nlf",   u"\U0001F600", u"x\U0001F600y", u"",
    u" a ",         u"\t",          u"cr\ronly",   u",a",           u"a,",           u"\"a,\"b",
    u"\"\"",        u"a\"",         u":::",        u"a::",          u"\\:",          u"a\\\\",
    u"\r",          u"\n",          u"\"x\"",       u"\\\"",
};

std::u16string Join(const Lines& cells, const CSV& mode)
{
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i)
            out.append(mode.m_szDelimiter, size_t(SepLength(mode)));
        out += cells[i];
    }
    return out;
}

/// One document in memory in one mode.
class CDoc {
public:
    CDoc(uint8_t id, const Lines& lines)
    {
        std::u16string text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? u"\n" : u"") + lines[i];
        m_bLoaded = FillDocument(m_doc, EDocStorage::Memory, text, m_file);
        m_doc.m_nCsvMode = id;
        m_doc.m_anSepPos = {10, 20, 30, 40};
        m_doc.ClearStrLineModifiedFlag();
    }
    Lines Text()
    {
        Lines out;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
            out.push_back(m_doc.TextOf(i));
        return out;
    }
    CCsvLayoutDoc m_doc;
    bool m_bLoaded = false;

private:
    std::unique_ptr<CTempTestFile> m_file;
};

/// What every reader gives for cell (column, line): problems in words, none when each reads
/// want.
std::string ReadersDisagree(CDoc& d, const CSV& mode, int32_t column, int64_t line, const std::u16string& want)
{
    std::string problems;
    auto check = [&](const char* reader, const std::u16string& got) {
        if (got != want)
            problems += std::string(" ") + reader + " read " + Printable(got) + ";";
    };
    CDocCore& doc = d.m_doc;
    check("cell text", doc.GetCellTextString(CPointU{column, line}, 0));
    const std::u16string text = d.Text()[size_t(line)];
    CCellTextBuf buf;
    CsvGetCellText(&mode, text.data(), int32_t(text.size()), nullptr, nullptr, column, -1, 0, buf);
    check("sort key", buf.m_p ? std::u16string(buf.m_p) : std::u16string());
    std::vector<char16_t> out(text.size() + 64, u'\0');
    const int64_t need = doc.GetColumn(column, line, 1, out.data(), out.size(), u"\u0001", 0x10, nullptr);
    std::u16string got = need > 0 ? std::u16string(out.data()) : u"<failed>";
    if (!got.empty() && got.back() == u'\u0001')
        got.pop_back();
    check("column get", got);
    if (line == 0) {
        std::vector<std::u16string> headings;
        doc.GetCsvHeadings(headings, -1);
        // An entry is the column's heading name, ": " and the text.
        std::u16string entry = size_t(column) < headings.size() ? headings[size_t(column)] : u"<none>";
        const size_t colon = entry.find(u": ");
        check("headings", colon == entry.npos ? entry : entry.substr(colon + 2));
    }
    return problems;
}

struct CWriter {
    const char* name;
    /// Writes value into the document (its lines: "x", "old", "z"); the cell it should read
    /// back from and the text it should hold there.
    /// The lines just before its own step go into before (the cells the value is read
    /// from are put in first by one cell).
    std::function<ov::HRESULT(CDoc&, const std::u16string& value, int32_t& column, int64_t& line,
                              std::u16string& want, Lines& before)>
        write;
};

/// Stores value as one cell does (the writers that split, combine, fill or copy read it).
ov::HRESULT Put(CDoc& d, int32_t column, int64_t line, const std::u16string& value)
{
    return d.m_doc.SetCellText(CPointU{column, line}, value.c_str(), 0, true);
}

/// Whether the text is enclosed in a pair of the quote character.
bool Enclosed(const std::u16string& s, char16_t quote)
{
    return s.size() >= 2 && s.front() == quote && s.back() == quote;
}

/// The upper case of the table's letters (ASCII and the thorn).
std::u16string AsciiUpper(std::u16string s)
{
    for (char16_t& c : s) {
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        else if (c == u'\u00FE')
            c = u'\u00DE';
    }
    return s;
}

std::vector<CWriter> Writers(const CSV& mode)
{
    const std::u16string sep(mode.m_szDelimiter, size_t(SepLength(mode)));
    std::vector<CWriter> out = {
        {"one_cell", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             before = d.Text();
             return Put(d, 1, 0, v);
         }},
        {"set_column", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             before = d.Text();
             return d.m_doc.SetColumn(1, 0, 1, v.c_str(), nullptr, nullptr, 0, nullptr, true, -1, nullptr);
         }},
        {"set_column_pieces", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string& want,
                                 Lines& before) {
             // One piece a line, cut at CR LF: a value holding a line break is two pieces.
             // Always stored in the mode's form (under quoting when needed an escape mode
             // takes pieces as stored cells).
             if (v.find_first_of(u"\r\n") != v.npos) {
                 want = d.m_doc.GetCellTextString(CPointU{1, 0}, 0);
                 return ov::HRESULT(0);
             }
             before = d.Text();
             const std::u16string pieces = v + u"\r\np";
             return d.m_doc.SetColumn(1, 0, 2, pieces.data(), pieces.data() + pieces.size(), u"\r\n", 0x22,
                                      nullptr, true, -1, nullptr);
         }},
        {"insert_column", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             before = d.Text();
             return d.m_doc.SetColumn(1, 0, 1, v.c_str(), nullptr, nullptr, 0x10, nullptr, true, -1, nullptr);
         }},
        {"split_into_columns", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             if (const ov::HRESULT put = Put(d, 1, 0, v + u"#w"); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             const int32_t column = 1;
             int32_t added = 0;
             return d.m_doc.SplitColumn(&column, 1, SplitIntoColumns, u"#", 0, &added, 0, nullptr);
         }},
        {"split_into_lines", [](CDoc& d, const std::u16string& v, int32_t&, int64_t& line, std::u16string& want,
                                Lines& before) {
             // The new lines are lines of the document: a part's line break makes two.
             if (v.find_first_of(u"\r\n") != v.npos) {
                 want = d.m_doc.GetCellTextString(CPointU{1, 0}, 0);
                 return ov::HRESULT(0);
             }
             if (const ov::HRESULT put = Put(d, 1, 0, u"w#" + v); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             const int32_t column = 1;
             int32_t added = 0;
             line = 1;
             return d.m_doc.SplitColumn(&column, 1, SplitIntoLines, u"#", 0, &added, 0, nullptr);
         }},
        {"split_in_place", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             if (const ov::HRESULT put = Put(d, 1, 0, v + u"#" + v); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             const int32_t column = 1;
             int32_t added = 0;
             return d.m_doc.SplitColumn(&column, 1, SplitIntoNone, u"#", 0, &added, SplitRemoveDuplicates, nullptr);
         }},
        {"auto_fill", [](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string&, Lines& before) {
             // The values are written as given: the caller stores them as one cell would.
             before = d.Text();
             std::u16string stored;
             if (const ov::HRESULT made = d.m_doc.GetSetCellText(v.c_str(), 0, stored); made < 0)
                 return made;
             const std::vector<std::u16string> values{stored};
             return d.m_doc.AutoFill_SetColumn(AutoFillCopy, 1, 0, 1, &values, u"", u"", 0, 0, 0, nullptr);
         }},
        {"flash_fill", [](CDoc& d, const std::u16string& v, int32_t&, int64_t& line, std::u16string& want, Lines& before) {
             // Three examples of an upper-cased copy, then the value's line.
             for (int64_t y = 0; y < 3; ++y) {
                 const std::u16string e(1, char16_t(u'a' + y));
                 if (Put(d, 0, y, e) < 0 || Put(d, 1, y, AsciiUpper(e)) < 0 || Put(d, 2, y, u"z") < 0)
                     return ov::E_FAIL;
             }
             if (Put(d, 2, 3, u"z") < 0)
                 return ov::E_FAIL;
             if (const ov::HRESULT put = Put(d, 0, 3, v); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             line = 3;
             want = AsciiUpper(v);
             const ov::HRESULT status = d.m_doc.CopyColumnToColumn(0, 1, 2, false, 0, 2, 3, 3, nullptr);
             return status == 4 ? 0 : status;
         }},
        {"add_quotes", [&mode](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string& want, Lines& before) {
             if (const ov::HRESULT put = Put(d, 1, 0, v); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             // An escape mode reads the quotes as text; a cell already enclosed in quotes is
             // left as it is.
             if (mode.m_bEscape && !Enclosed(v, mode.m_chQ))
                 want = std::u16string(1, mode.m_chQ) + v + std::u16string(1, mode.m_chQ);
             return d.m_doc.OnAddQuotes(0);
         }},
        {"remove_quotes", [&mode](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string& want,
                                  Lines& before) {
             if (const ov::HRESULT put = d.m_doc.SetCellText(CPointU{1, 0}, v.c_str(), 2, true); put < 0)
                 return put;
             // An escape mode reads quotes as text and takes every enclosing pair off, also
             // one that is the cell's own text (a plain mode keeps what its cells read).
             if (mode.m_bEscape && Enclosed(v, mode.m_chQ))
                 want = v.substr(1, v.size() - 2);
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             const ov::HRESULT status = d.m_doc.OnRemoveUnnecessaryQuotes(0);
             return status == 1 ? 0 : status;
         }},
        {"duplicate_columns", [](CDoc& d, const std::u16string& v, int32_t& column, int64_t&, std::u16string&, Lines& before) {
             if (const ov::HRESULT put = Put(d, 1, 0, v); put < 0)
                 return put;
             d.m_doc.ClearUndoHistory();
             before = d.Text();
             column = 2;
             return d.m_doc.DuplicateColumns(1, 1, 0, nullptr);
         }},
    };
    for (const std::u16string& join : {std::u16string(u"-"), sep, std::u16string(u"\\"), std::u16string()}) {
        out.push_back({"combine", [join](CDoc& d, const std::u16string& v, int32_t&, int64_t&, std::u16string& want, Lines& before) {
                           if (const ov::HRESULT put = Put(d, 1, 0, v); put < 0)
                               return put;
                           if (const ov::HRESULT put = Put(d, 2, 0, u"q"); put < 0)
                               return put;
                           d.m_doc.ClearUndoHistory();
                           before = d.Text();
             before = d.Text();
                           want = v + join + u"q";
                           return d.m_doc.CombineColumns(1, 2, 2, join.c_str(), 0, u"");
                       }});
    }
    return out;
}

class CellRoundTrip : public ::testing::TestWithParam<size_t> {};

// Every writer, every value: the readers give back what was written, or the writer refused
// with a failure and the lines are as before its own step.
TEST_P(CellRoundTrip, EveryWriterThroughEveryReader)
{
    const CNamedMode named = AllModes()[GetParam()];
    const CSV& mode = named.mode;
    CModeScope scope;
    const uint8_t id = scope.AddMode(mode);
    int refused = 0, held = 0;
    for (const CWriter& writer : Writers(mode)) {
        for (const std::u16string& value : Values) {
            SCOPED_TRACE(std::string(writer.name) + " value " + Printable(value));
            CDoc d(id, {Join({u"x", u"old", u"z"}, mode), Join({u"x", u"old", u"z"}, mode)});
            ASSERT_TRUE(d.m_bLoaded);
            int32_t column = 1;
            int64_t line = 0;
            std::u16string want = value;
            Lines before;
            const ov::HRESULT status = writer.write(d, value, column, line, want, before);
            if (status < 0) {
                ++refused;
                // A refusal says so in its code and changes nothing of what its own step
                // found (a value one cell cannot hold is refused before that step).
                EXPECT_TRUE(status == E_CELL_NOT_HELD || status == E_VALUE_HOLDS_SEPARATOR) << std::hex << status;
                if (!before.empty()) {
                    EXPECT_EQ(d.Text(), before);
                }
                continue;
            }
            ++held;
            const std::string problems = ReadersDisagree(d, mode, column, line, want);
            EXPECT_TRUE(problems.empty()) << "want " << Printable(want) << ":" << problems << " line "
                                          << Printable(d.Text()[size_t(line)]);
        }
    }
    EXPECT_GT(held, refused) << "most values are held";
}

// Conversion into every mode: the cells the source mode holds read the same in the target,
// or the conversion refused a cell the target cannot hold and changed nothing.
TEST_P(CellRoundTrip, ConversionIntoEveryMode)
{
    const std::vector<CNamedMode> modes = AllModes();
    const CSV& source = modes[GetParam()].mode;
    CModeScope scope;
    std::vector<uint8_t> ids;
    for (const CNamedMode& m : modes)
        ids.push_back(scope.AddMode(m.mode));
    const uint8_t sourceId = ids[GetParam()];
    for (size_t t = 0; t < modes.size(); ++t) {
        const CSV& target = modes[t].mode;
        for (const std::u16string& value : Values) {
            SCOPED_TRACE("into " + modes[t].name + " value " + Printable(value));
            CDoc d(sourceId, {Join({u"x", u"old", u"z"}, source)});
            ASSERT_TRUE(d.m_bLoaded);
            if (Put(d, 1, 0, value) < 0)
                continue;  // the source mode cannot hold it (the table above checks that)
            d.m_doc.ClearUndoHistory();
            const Lines before = d.Text();
            const ov::HRESULT status = d.m_doc.ConvertCsv(ids[t], 0, nullptr, ovCsvPromptInvalid, 0, nullptr);
            if (status < 0) {
                EXPECT_EQ(status, E_CELL_NOT_HELD);
                EXPECT_EQ(d.Text(), before);
                EXPECT_EQ(d.m_doc.m_nCsvMode, sourceId);
                continue;
            }
            EXPECT_EQ(d.m_doc.m_nCsvMode, ids[t]);
            for (int32_t column = 0; column < 3; ++column) {
                const std::u16string want = column == 0 ? u"x" : column == 1 ? value : u"z";
                const std::string problems = ReadersDisagree(d, target, column, 0, want);
                EXPECT_TRUE(problems.empty()) << "column " << column << ":" << problems << " line "
                                              << Printable(d.Text()[0]);
            }
        }
    }
}

// Set Column with one piece a line in a mode that keeps no separator inside a cell: a piece
// holding the separator is refused in its own words, in the middle column and in the
// line's last column alike, and no line changes.
TEST(SetColumnPieces, APieceHoldingTheSeparatorIsRefusedInEveryColumn)
{
    struct CCase {
        const char* name;
        const char16_t* separator;
        int32_t column;
        std::u16string pieces;
    };
    const CCase cases[] = {
        {"middle_column_first_piece", u",", 1, u"a,b\r\np"},
        {"middle_column_second_piece", u",", 1, u"p\r\na,b"},
        {"last_column_first_piece", u",", 2, u"a,b\r\np"},
        {"last_column_second_piece", u",", 2, u"p\r\n,"},
        {"last_column_two_unit_separator", u"::", 2, u"p\r\na::b"},
        {"tab_last_column", u"\t", 2, u"a\tb\r\np"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CSV mode = TestMode(c.separator, false, false, false, 0);
        CModeScope scope;
        const uint8_t id = scope.AddMode(mode);
        CDoc d(id, {Join({u"x", u"old", u"z"}, mode), Join({u"x", u"old", u"z"}, mode)});
        ASSERT_TRUE(d.m_bLoaded);
        const Lines before = d.Text();
        const ov::HRESULT status = d.m_doc.SetColumn(c.column, 0, 2, c.pieces.data(), c.pieces.data() + c.pieces.size(),
                                                     u"\r\n", 0, nullptr, true, -1, nullptr);
        EXPECT_EQ(status, E_VALUE_HOLDS_SEPARATOR) << std::hex << status;
        EXPECT_EQ(d.Text(), before);
        EXPECT_TRUE(d.m_doc.IsUndoEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CellRoundTrip, ::testing::Range(size_t(0), AllModes().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return AllModes()[info.param].name; });

}  // namespace
