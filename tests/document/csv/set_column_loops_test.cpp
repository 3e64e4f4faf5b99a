// Column setting workers: the edge cases of every cell kind and variant on every line
// storage; a model check of rows of cells; pieces over several workers in line order;
// the refusals; failures part-way leaving every line old or new; the typed cells; and
// pieces written into a comma mode read back by Python's csv module.

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/document/csv/set_column_loops.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/python/python_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::test::PythonPath;
using ov::test::RunOutput;
using ov::test::UnderCi;
using ov::test::Utf16;
using ov::test::Utf8;

constexpr ov::HRESULT E_BAD_ARGUMENT = ov::HRESULT(0x80070057u);

/// Modes whose quotes allow separators and line breaks alike; a cell may span 10000 lines.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* delimiter, bool quote, bool escape, char16_t quoteChar = u'"')
    {
        return AddMode(TestMode(delimiter, quote, quote, escape, quoteChar, 10000));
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

std::u16string JoinLines(const std::vector<std::u16string>& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

std::vector<std::u16string> LinesOf(CTestDoc& doc)
{
    std::vector<std::u16string> out;
    for (int64_t i = 0; i < doc.GetLineCount(); ++i)
        out.push_back(doc.TextOf(i));
    return out;
}

/// A document of lines in one storage with a mode.
struct CDoc {
    CDoc(EDocStorage storage, const std::vector<std::u16string>& lines, uint8_t mode)
    {
        ok = FillDocument(doc, storage, JoinLines(lines), file);
        doc.m_nCsvMode = mode;
    }
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    bool ok = false;
};

struct CSetCase {
    const char* name;
    const char16_t* delimiter;
    char kind;  // 'p' plain, 'q' quoted, 'e' escaped
    std::vector<std::u16string> lines;
    int32_t column;
    int32_t lastColumn;
    uint32_t flags;
    const char16_t* text;           // the one cell text, or the pieces
    const char16_t* lineDelimiter;  // null: one cell text
    int32_t status;
    std::vector<std::u16string> expected;
};

const CSetCase SetCases[] = {
    // Plain, one-unit separator.
    {"PlainFillsUpToTheColumn", u"|", 'p', {u"a|b", u"a|"}, 3, -1, 0, u"x", nullptr, 0, {u"a|b||x", u"a|||x"}},
    {"PlainEmptyLastCellExists", u"|", 'p', {u"a|"}, 1, -1, 0, u"x", nullptr, 0, {u"a|x"}},
    {"PlainEmptyLineColumn0", u"|", 'p', {u""}, 0, -1, 0, u"x", nullptr, 0, {u"x"}},
    {"PlainEmptyLineColumn2", u"|", 'p', {u""}, 2, -1, 0, u"x", nullptr, 0, {u"||x"}},
    {"PlainInsertAtZero", u"|", 'p', {u"a|b"}, 0, -1, 0x10, u"x", nullptr, 0, {u"x|a|b"}},
    {"PlainInsertPastTheEnd", u"|", 'p', {u"a"}, 3, -1, 0x10, u"x", nullptr, 0, {u"a|||x"}},
    {"PlainSameLengthInPlace", u"|", 'p', {u"1|ab|2"}, 1, -1, 0, u"xy", nullptr, 0, {u"1|xy|2"}},
    {"PlainPiecesSet", u"|", 'p', {u"a|b", u"a|b", u"a|b"}, 1, -1, 0, u"p1\np2", u"\n", 0,
     {u"a|p1", u"a|p2", u"a|b"}},
    {"PlainPiecesInsert", u"|", 'p', {u"a|b", u"a|b", u"a|b"}, 1, -1, 0x10, u"p1\np2", u"\n", 0,
     {u"a|p1|b", u"a|p2|b", u"a||b"}},
    {"PlainPiecesRunOutInsertMissing", u"|", 'p', {u"z", u"a"}, 3, -1, 0x10, u"p", u"\n", 0, {u"z|||p", u"a|||"}},
    {"PlainTrailingDelimiterIsAnEmptyPiece", u"|", 'p', {u"a|b", u"a|b", u"a|b"}, 1, -1, 0, u"p1\np2\n", u"\n", 0,
     {u"a|p1", u"a|p2", u"a|"}},
    {"PlainTooManyPieces", u"|", 'p', {u"a|b", u"a|b"}, 1, -1, 0, u"a\nb\n", u"\n", int32_t(E_MORE_PIECES_THAN_LINES),
     {u"a|b", u"a|b"}},
    {"PlainTooManyPiecesUnchecked", u"|", 'p', {u"a|b", u"a|b"}, 1, -1, 0x20, u"a\nb\n", u"\n", 0, {u"a|a", u"a|b"}},
    // A plain mode reads a cell without one enclosing pair: nothing inside is doubled.
    {"PlainAlwaysQuote", u"|", 'p', {u"a|b", u"a|b"}, 1, -1, 2, u"q\"r\n", u"\n", 0, {u"a|\"q\"r\"", u"a|\"\""}},
    {"PlainAutoQuoteNeverQuotes", u"|", 'p', {u"a|b"}, 1, -1, 0, u"b|c", u"\n", 0, {u"a|b|c"}},
    // ":" padded with "::" would read as ":::x" = "" and ":x": the line cannot be padded,
    // the run fails there (the line before it is written; the entry puts it back).
    {"PlainStringSeparatorCells", u"::", 'p', {u"a:::b", u":"}, 1, -1, 0, u"x", nullptr, int32_t(0xA0000013u),
     {u"a::x", u":"}},
    {"PlainStringSeparatorPads", u"::", 'p', {u"a:::b", u"c"}, 1, -1, 0, u"x", nullptr, 0, {u"a::x", u"c::x"}},
    {"EscapedBackslashLineCannotPad", u",", 'e', {u"a,b", u"c\\"}, 1, -1, 0, u"x", nullptr, int32_t(0xA0000013u),
     {u"a,x", u"c\\"}},
    {"PlainRangeBlock", u"|", 'p', {u"a|b|c", u"a", u""}, 0, 1, 0, u"x", nullptr, 0, {u"x|x|c", u"x", u""}},
    {"PlainRangeMissingColumns", u"|", 'p', {u"a|b"}, 2, 3, 0, u"x", nullptr, 1, {u"a|b"}},
    {"PlainRangeStringSeparator", u"::", 'p', {u"a::b::c"}, 1, 2, 0, u"x", nullptr, 0, {u"a::x::x"}},
    // Quoted.
    {"QuotedReplacesWithItsQuotes", u",", 'q', {u"\"a,b\",c"}, 0, -1, 0, u"x", nullptr, 0, {u"x,c"}},
    {"QuotedInsertBeforeQuotedCell", u",", 'q', {u"\"a,b\",c"}, 0, -1, 0x10, u"x", nullptr, 0, {u"x,\"a,b\",c"}},
    {"QuotedStrayQuoteKeepsLaterCells", u",", 'q', {u"a,b\"c,d"}, 2, -1, 0, u"x", nullptr, 0, {u"a,b\"c,x"}},
    {"QuotedStrayQuoteTargetCell", u",", 'q', {u"a,b\"c,d"}, 1, -1, 0, u"x", nullptr, 0, {u"a,x,d"}},
    // A quote that never closes does not hold the separator (the cells the layout shows).
    {"QuotedOpenQuoteIsTheTarget", u",", 'q', {u"a,\"b,c"}, 1, -1, 0, u"x", nullptr, 0, {u"a,x,c"}},
    {"QuotedOpenQuoteBeforeTarget", u",", 'q', {u"a,\"b,c"}, 0, -1, 0, u"x", nullptr, 0, {u"x,\"b,c"}},
    {"QuotedClosedThenText", u",", 'q', {u"\"a\"b,c"}, 1, -1, 0, u"x", nullptr, 0, {u"\"a\"b,x"}},
    {"QuotedAutoQuotePieces", u",", 'q', {u"a,b", u"a,b", u"a,b"}, 1, -1, 0, u"p,q\nr\"s\nt", u"\n", 0,
     {u"a,\"p,q\"", u"a,\"r\"\"s\"", u"a,t"}},
    {"QuotedLineBreakInPiece", u",", 'q', {u"a,b"}, 1, -1, 0, u"p\rq", u"\n", 0, {u"a,\"p\rq\""}},
    {"QuotedStringSeparator", u"::", 'q', {u"\"a::b\"::c"}, 1, -1, 0, u"x", nullptr, 0, {u"\"a::b\"::x"}},
    {"QuotedRange", u",", 'q', {u"\"a,b\",c,d"}, 0, 1, 0, u"x", nullptr, 0, {u"x,x,d"}},
    // A stray quote of an old cell and a quote of the new one would read as one quoted
    // section: the cells that would read otherwise are written quoted.
    {"QuotedStrayQuoteClosedByPiece", u",", 'q', {u"\"a,b"}, 1, -1, 0, u"c\"", u"\n", 0, {u"\"\"\"a\",\"c\"\"\""}},
    {"QuotedStoredOpenQuoteBeforeQuotedCell", u",", 'q', {u"x,\"y\""}, 0, -1, 0, u"\"p", nullptr, 0,
     {u"\"\"\"p\",\"y\""}},
    {"QuotedInsertClosesStrayQuote", u",", 'q', {u"\"a,b"}, 1, -1, 0x10, u"c\"", nullptr, 0,
     {u"\"\"\"a\",\"c\"\"\",b"}},
    {"QuotedRangeClosesStrayQuote", u",", 'q', {u"\"a,b,c"}, 1, 2, 0, u"x\"", nullptr, 0,
     {u"\"\"\"a\",\"x\"\"\",\"x\"\"\""}},
    // A new cell ending in the start of a longer separator would take part of it: a
    // plain mode cannot write the line, which stays.
    {"PlainStringSeparatorTextEndsInItsStart", u"::", 'p', {u"a::b"}, 0, -1, 0, u"a:", nullptr,
     int32_t(0xA0000013u), {u"a::b"}},
    {"PlainStringSeparatorRangeEndsInItsStart", u"::", 'p', {u"a::b::c"}, 0, 1, 0, u"a:", nullptr,
     int32_t(0xA0000013u), {u"a::b::c"}},
    // Escaped.
    {"EscapedSeparatorInCell", u",", 'e', {u"a\\,b,c"}, 1, -1, 0, u"x", nullptr, 0, {u"a\\,b,x"}},
    {"EscapedLeadingSeparator", u",", 'e', {u",a"}, 0, -1, 0, u"x", nullptr, 0, {u"x,a"}},
    {"EscapedDoubledBackslash", u",", 'e', {u"a\\\\,b"}, 1, -1, 0, u"x", nullptr, 0, {u"a\\\\,b,x"}},
    {"EscapedFill", u",", 'e', {u"a\\,b"}, 3, -1, 0, u"x", nullptr, 0, {u"a\\,b,,,x"}},
    {"EscapedInsert", u",", 'e', {u"a\\,b"}, 0, -1, 0x10, u"x", nullptr, 0, {u"x,a\\,b"}},
    {"EscapedAlwaysQuotePieces", u",", 'e', {u"a,b", u"a,b"}, 1, -1, 2, u"p,q\nc:\\d", u"\n", 0,
     {u"a,p\\,q", u"a,c:\\\\d"}},
    {"EscapedAutoQuoteLeavesPieces", u",", 'e', {u"a,b"}, 1, -1, 0, u"c:\\d", u"\n", 0, {u"a,c:\\d"}},
    {"EscapedStringSeparator", u"::", 'e', {u"a\\:::b"}, 1, -1, 0, u"x", nullptr, 0, {u"a\\:::x"}},
    {"EscapedRange", u",", 'e', {u"a\\,b,c"}, 0, 1, 0, u"x", nullptr, 0, {u"x,x"}},
    {"EscapedTextEndingInBackslash", u",", 'e', {u"a,b,c"}, 1, -1, 0, u"c:\\", nullptr,
     int32_t(E_CELL_NOT_HELD), {u"a,b,c"}},
    // A piece ending in a backslash is held as a line's last cell, not before a separator.
    {"EscapedPieceEndingInBackslash", u",", 'e', {u"a,b", u"a,b"}, 1, -1, 2, u"p\nc:\\", u"\n", 0,
     {u"a,p", u"a,c:\\\\"}},
    {"EscapedPieceEndingInBackslashBeforeACell", u",", 'e', {u"a,b", u"a,b"}, 0, -1, 2, u"p\nc:\\", u"\n",
     int32_t(E_CELL_NOT_HELD), {u"a,b", u"a,b"}},
};

std::string SetName(const ::testing::TestParamInfo<CSetCase>& info)
{
    return info.param.name;
}

uint8_t AddMode(CModes& modes, const CSetCase& c)
{
    return modes.Add(c.delimiter, c.kind == 'q', c.kind == 'e');
}

int32_t RunCase(CTestDoc& doc, const CSetCase& c, CTypedCells* typed = nullptr)
{
    const int64_t lines = doc.GetLineCount();
    return doc.SetColumnLoop1(c.column, 0, lines, c.lineDelimiter ? c.text : nullptr, nullptr, c.lineDelimiter,
                              c.flags, c.lineDelimiter ? u"" : c.text, nullptr, c.lastColumn, typed);
}

class SetColumnEdgeTest : public ::testing::TestWithParam<CSetCase> {};

TEST_P(SetColumnEdgeTest, SameLinesOnEveryStorage)
{
    const CSetCase& c = GetParam();
    CModes modes;
    const uint8_t mode = AddMode(modes, c);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CDoc d(storage, c.lines, mode);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(RunCase(d.doc, c), c.status);
        const std::vector<std::u16string> got = LinesOf(d.doc);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Show(got[i]), Show(c.expected[i])) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetColumnEdgeTest, ::testing::ValuesIn(SetCases), SetName);

// The refusals change nothing: per-line texts with hidden lines left alone, always quoting
// in a mode without a quote character.
TEST(SetColumnTest, RefusedRequests)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    g_SVArray.push_back(g_SVArray.back());
    g_SVArray.back().m_chQ = 0;
    const uint8_t noQuote = uint8_t(g_SVArray.size());
    CTestDoc doc;
    doc.AppendLines({u"a,b", u"c,d"});
    doc.m_nCsvMode = plain;
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, u"p\nq", nullptr, u"\n", 0x80, u"", nullptr, -1, nullptr), E_BAD_ARGUMENT);
    // An end before the text, an end without a text and a cell length without a cell text.
    const char16_t* pieces = u"p\nq";
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, pieces + 2, pieces + 1, u"\n", 0, u"", nullptr, -1, nullptr), E_BAD_ARGUMENT);
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, nullptr, pieces + 1, u"\n", 0, u"", nullptr, -1, nullptr), E_BAD_ARGUMENT);
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 0, nullptr, nullptr, -1, nullptr, nullptr, nullptr,
                                 3),
              E_BAD_ARGUMENT);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,b", u"c,d"}));
    doc.m_nCsvMode = noQuote;
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, u"p\nq", nullptr, u"\n", 2, u"", nullptr, -1, nullptr), E_BAD_ARGUMENT);
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, u"p\nq", nullptr, u"\n", 0, u"", nullptr, -1, nullptr), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,p", u"c,q"}));
    doc.m_nCsvMode = 0;
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 0, u"x", nullptr, -1, nullptr), ov::E_FAIL);
}

// A U+0000 inside a text of known end is text: the pieces are counted and written with it
// (nothing after it is lost), and a text of more pieces than lines is refused whole.
TEST(SetColumnTest, NulInsideTheTextIsText)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CTestDoc doc;
    doc.AppendLines({u"a,b", u"c,d"});
    doc.m_nCsvMode = plain;
    const char16_t text[] = u"p\nq\0r";
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, text, text + 5, u"\n", 0, u"", nullptr, -1, nullptr), 0);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,p", std::u16string(u"c,q\0r", 5)}));
    const char16_t more[] = u"x\ny\0z\nw";
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, more, more + 7, u"\n", 0, u"", nullptr, -1, nullptr),
              E_MORE_PIECES_THAN_LINES);
    EXPECT_EQ(LinesOf(doc), (std::vector<std::u16string>{u"a,p", std::u16string(u"c,q\0r", 5)}));
    // A cell text of known length keeps its U+0000 too.
    const char16_t cell[] = u"u\0v";
    EXPECT_EQ(
        doc.SetColumnLoop1(0, 0, 2, nullptr, nullptr, nullptr, 0, cell, nullptr, -1, nullptr, nullptr, nullptr, 3), 0);
    const std::vector<std::u16string> written{std::u16string(u"u\0v,p", 5), std::u16string(u"u\0v,q\0r", 7)};
    EXPECT_EQ(LinesOf(doc), written);
}

// A line written again so that it reads as its cells (a stray quote before the new cell)
// gives the typed cell's places in the new text: the caret lands after the stored cell.
TEST(SetColumnTest, TypedCellOfALineWrittenAgain)
{
    CModes modes;
    const uint8_t quoted = modes.Add(u",", true, false);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CDoc d(storage, {u"\"a,b", u"c,d"}, quoted);
        ASSERT_TRUE(d.ok);
        CTypedCells typed;
        typed.m_yFirst = 0;
        typed.m_yEnd = 2;
        typed.m_cellEnds.resize(2);
        typed.m_sels.resize(2);
        ASSERT_EQ(d.doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 1, u"x\"", nullptr, -1, &typed), 0);
        EXPECT_TRUE(typed.m_bDone);
        const std::u16string want[] = {u"\"\"\"a\",\"x\"\"\"", u"c,x\""};
        const int32_t starts[] = {6, 2};
        const int32_t ends[] = {11, 4};
        for (int64_t y = 0; y < 2; ++y) {
            EXPECT_EQ(Show(d.doc.TextOf(y)), Show(want[y]));
            const CCellPos& cell = typed.m_cellEnds[size_t(1 - y)];
            EXPECT_EQ(cell.m_nLine, y);
            EXPECT_EQ(cell.m_nStart, starts[y]);
            EXPECT_EQ(cell.m_nEnd, ends[y]);
            EXPECT_EQ(typed.m_sels[size_t(1 - y)].m_nCaretPos, ends[y]);
        }
    }
}

// Hidden lines with 0x80 keep their text and get no typed cell; the typed cells of the
// others give the new text's place, at index (end - 1 - line).
TEST(SetColumnTest, TypedCellsAndHiddenLines)
{
    CModes modes;
    const uint8_t quoted = modes.Add(u",", true, false);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        CDoc d(storage, {u"a,b", u"c", u"\"q,r\",s", u"e,f"}, quoted);
        ASSERT_TRUE(d.ok);
        CTypedCells typed;
        typed.m_yFirst = 0;
        typed.m_yEnd = 4;
        typed.m_cellEnds.resize(4);
        typed.m_sels.resize(4);
        const char16_t* text = u"\"x,y\"";
        ASSERT_EQ(d.doc.SetColumnLoop1(1, 0, 4, nullptr, nullptr, nullptr, 1, text, nullptr, -1, &typed), 0);
        EXPECT_TRUE(typed.m_bDone);
        for (int64_t y = 0; y < 4; ++y) {
            const CCellPos& cell = typed.m_cellEnds[size_t(3 - y)];
            EXPECT_EQ(cell.m_nLine, y);
            const std::u16string line = d.doc.TextOf(y);
            EXPECT_EQ(Show(line.substr(size_t(cell.m_nStart), size_t(cell.m_nEnd - cell.m_nStart))), Show(text));
            EXPECT_EQ(typed.m_sels[size_t(3 - y)].m_nCaretPos, cell.m_nEnd);
        }
        CDoc h(storage, {u"a,b", u"c,d"}, quoted);
        ASSERT_TRUE(h.ok);
        h.doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
        CTypedCells second;
        second.m_yEnd = 2;
        second.m_cellEnds.resize(2);
        second.m_sels.resize(2);
        ASSERT_EQ(h.doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 0x81, u"x", nullptr, -1, &second), 0);
        EXPECT_EQ(LinesOf(h.doc), (std::vector<std::u16string>{u"a,x", u"c,d"}));
        EXPECT_FALSE(second.m_bDone);
    }
}

// ---- The model: rows of raw cells.

struct CModelMode {
    const char* name;
    const char16_t* delimiter;
    char kind;
};

constexpr CModelMode ModelModes[] = {
    {"PlainComma", u",", 'p'},   {"PlainColons", u"::", 'p'},   {"QuotedComma", u",", 'q'},
    {"QuotedColons", u"::", 'q'}, {"EscapedComma", u",", 'e'}, {"EscapedColons", u"::", 'e'},
};

/// The raw cells of a line as the scanners read it.
std::vector<std::u16string> RawCells(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0, nullptr, false, &cells, nullptr, nullptr);
    std::vector<std::u16string> out;
    for (const CBeginEnd& c : cells)
        out.push_back(line.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    return out;
}

/// The written form of a text by the rules of the mode (a reference of its own).
std::u16string Written(const CModelMode& m, const std::u16string& t, uint32_t quoteMode)
{
    const std::u16string sep = m.delimiter;
    bool quote = false;
    if ((quoteMode & 3) == 2)
        quote = true;
    else if ((quoteMode & 3) == 0 && m.kind == 'q')
        quote = t.find(u'"') != std::u16string::npos || t.find(sep) != std::u16string::npos ||
                t.find_first_of(u"\r\n") != std::u16string::npos;
    else if ((quoteMode & 3) == 0 && m.kind == 'p')
        quote = t.size() >= 2 && t.front() == u'"' && t.back() == u'"';  // read without one pair
    if (!quote)
        return t;
    std::u16string out;
    if (m.kind == 'e') {
        // A backslash before every backslash, every unit where a separator starts
        // (overlapping ones too) and each unit of an end the separator after the cell
        // would complete.
        size_t endStart = 0;
        for (size_t k = 1; k < sep.size() && k <= t.size(); ++k)
            if (t.compare(t.size() - k, k, sep, 0, k) == 0 && sep.compare(0, sep.size() - k, sep, k) == 0)
                endStart = k;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == u'\\' || i >= t.size() - endStart || t.compare(i, sep.size(), sep) == 0)
                out += u'\\';
            out += t[i];
        }
        return out;
    }
    if (m.kind == 'p')
        return u"\"" + t + u"\"";  // the pair alone: nothing inside is doubled
    out = u"\"";
    for (char16_t ch : t) {
        out += ch;
        if (ch == u'"')
            out += u'"';
    }
    return out + u"\"";
}

std::u16string RandomText(std::mt19937& rng, const CModelMode& m, bool special)
{
    static const char16_t Letters[] = u"abxyz 19\u00e9";
    std::u16string s;
    const int n = int(rng() % 4);
    for (int i = 0; i < n; ++i) {
        const unsigned r = rng() % 10;
        if (special && r == 0)
            s += m.delimiter;
        else if (special && r == 1 && m.kind == 'q')
            s += u'"';
        else if (special && r == 2 && m.kind == 'e')
            s += u"\\x";
        else
            s += Letters[rng() % 9];
    }
    return s;
}

/// A line with a stray quote inside an unquoted cell (quoted modes), or ordinary cells.
std::u16string RandomCell(std::mt19937& rng, const CModelMode& m)
{
    const unsigned r = rng() % 6;
    if (m.kind == 'q' && r == 0)
        return u"b\"c";
    if (m.kind == 'q' && r == 1)
        return Written(m, RandomText(rng, m, true), 2);
    if (m.kind == 'e' && r == 0)
        return u"a\\" + std::u16string(m.delimiter) + u"b";
    return RandomText(rng, m, false);
}

std::u16string Join(const std::vector<std::u16string>& cells, const std::u16string& sep)
{
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? sep : u"") + cells[i];
    return out;
}

struct CModelParam {
    EDocStorage storage;
    int mode;
};

std::string ModelName(const ::testing::TestParamInfo<CModelParam>& info)
{
    return DocStorageId(info.param.storage) + "_" + ModelModes[info.param.mode].name;
}

class SetColumnModelTest : public ::testing::TestWithParam<CModelParam> {};

// 5,000 seeded requests in all (about 210 per storage and mode): set and insert, one text
// and per-line pieces (with a trailing delimiter at times), the three quote modes, the
// block form, hidden lines left alone (one text only) and typed cells; after each, every
// line's raw cells read back by the scanners equal the model's rows, and a typed cell
// gives the written text's place.
TEST_P(SetColumnModelTest, RowsOfCellsAgree)
{
    const CModelParam p = GetParam();
    const CModelMode& m = ModelModes[p.mode];
    CModes modes;
    const uint8_t modeNumber = modes.Add(m.delimiter, m.kind == 'q', m.kind == 'e');
    const CSV& mode = *GetSVFromMode(modeNumber);
    const std::u16string sep = m.delimiter;
    std::mt19937 rng(20261219u + 977u * uint32_t(p.mode) + 31u * uint32_t(p.storage));
    std::vector<std::vector<std::u16string>> rows(12);
    for (auto& row : rows) {
        const int n = int(rng() % 4);
        for (int i = 0; i < n; ++i)
            row.push_back(RandomCell(rng, m));
        if (n == 1 && row[0].empty())
            row.clear();
    }
    std::vector<std::u16string> lines;
    for (const auto& row : rows)
        lines.push_back(Join(row, sep));
    CDoc d(p.storage, lines, modeNumber);
    ASSERT_TRUE(d.ok);
    // The model holds the cells the scanners show.
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = lines[y].empty() ? std::vector<std::u16string>{} : RawCells(mode, lines[y]);
    std::string log;
    int refused = 0;
    for (int step = 0; step < 210; ++step) {
        const int64_t first = int64_t(rng() % 12);
        const int64_t end = first + 1 + int64_t(rng() % (12 - first));
        const int32_t column = int32_t(rng() % 5);
        const uint32_t quoteMode = rng() % 3;
        const unsigned shape = rng() % 4;  // 0 one text, 1 pieces, 2 pieces + trailing, 3 block
        const bool insert = shape != 3 && rng() % 3 == 0;
        // One text (or a block) may leave hidden lines alone; pieces never do.
        const bool skipHidden = (shape == 0 || shape == 3) && rng() % 3 == 0;
        if (skipHidden)
            for (int64_t y = 0; y < 12; ++y) {
                CStrLine* rec = d.doc.RecordAt(y);
                rec->m_byFlags = uint8_t(rng() % 4 == 0 ? rec->m_byFlags | LINE_HIDDEN : rec->m_byFlags & ~LINE_HIDDEN);
            }
        const uint32_t flags = quoteMode | (insert ? SetColumnInsert : 0) | (skipHidden ? SetColumnSkipHidden : 0);
        std::u16string text;
        std::vector<std::u16string> pieces;
        int32_t lastColumn = -1;
        // Texts that are written unquoted (never quoting; escape modes with auto quoting)
        // keep free of separators and quotes, which would make other cells.
        const bool special = m.kind != 'p' && quoteMode != 1 && !(m.kind == 'e' && quoteMode == 0);
        if (shape == 0 || shape == 3) {
            text = Written(m, RandomText(rng, m, special), quoteMode);
            if (shape == 3)
                lastColumn = column + 1 + int32_t(rng() % 2);
        } else {
            const int64_t count = 1 + int64_t(rng() % uint64_t(end - first));
            for (int64_t k = 0; k < count; ++k) {
                pieces.push_back(RandomText(rng, m, special));
                text += (k ? u"\n" : u"") + pieces.back();
            }
            if (shape == 2 && count < end - first) {
                text += u"\n";
                pieces.push_back(u"");
            }
        }
        log += "step " + std::to_string(step) + ": lines [" + std::to_string(first) + "," + std::to_string(end) +
               ") column " + std::to_string(column) + " shape " + std::to_string(shape) + " flags " +
               std::to_string(flags) + " text " + Show(text) + "\n";
        const bool withPieces = shape == 1 || shape == 2;
        // An escape mode refuses a text its reading rule would not give back whole.
        bool held = true;
        if (m.kind == 'e') {
            auto heldText = [&](const std::u16string& t) {
                const std::u16string probe = t + sep + u"end";
                const std::vector<std::u16string> cells = RawCells(mode, probe);
                return cells.size() == 2 && cells[0] == t;
            };
            if (withPieces) {
                for (size_t k = 0; k < pieces.size() && k < size_t(end - first); ++k)
                    held = held && heldText(Written(m, pieces[k], quoteMode));
            } else {
                held = heldText(text);
            }
        }
        CTypedCells typed;
        typed.m_yFirst = first;
        typed.m_yEnd = end;
        typed.m_cellEnds.assign(size_t(end - first), CCellPos{-1, -1, 0, 0});
        typed.m_sels.resize(size_t(end - first));
        const int32_t status = d.doc.SetColumnLoop1(column, first, end, withPieces ? text.c_str() : nullptr, nullptr,
                                                    withPieces ? u"\n" : nullptr, flags,
                                                    withPieces ? u"" : text.c_str(), nullptr, lastColumn, &typed);
        if (!held) {
            ASSERT_EQ(status, int32_t(E_CELL_NOT_HELD)) << log;
            ++refused;
            continue;
        }
        ASSERT_GE(status, 0) << log;
        bool everyLine = true;
        for (int64_t y = first; y < end; ++y) {
            auto& row = rows[size_t(y)];
            const size_t k = size_t(y - first);
            if (skipHidden && (d.doc.RecordAt(y)->m_byFlags & LINE_HIDDEN)) {
                everyLine = false;
                continue;
            }
            if (shape == 0 && !insert) {
                // The typed cell of the line gives the written text's place.
                const CCellPos& cell = typed.m_cellEnds[size_t(end - 1 - y)];
                const std::u16string now = d.doc.TextOf(y);
                EXPECT_EQ(cell.m_nLine, y) << log;
                if (cell.m_nLine == y) {
                    EXPECT_EQ(Show(now.substr(size_t(cell.m_nStart), size_t(cell.m_nEnd - cell.m_nStart))), Show(text))
                        << log;
                }
            }
            if (shape == 3) {
                if (row.empty())
                    continue;
                for (int32_t j = column; j <= lastColumn && size_t(j) < row.size(); ++j)
                    row[size_t(j)] = text;
                continue;
            }
            std::u16string cell;
            if (withPieces) {
                if (k >= pieces.size()) {
                    if (!insert)
                        continue;
                    cell = u"";
                } else {
                    cell = Written(m, pieces[k], quoteMode);
                }
            } else {
                cell = text;
            }
            if (row.empty())
                row.push_back(u"");
            if (insert && size_t(column) < row.size()) {
                row.insert(row.begin() + column, cell);
            } else {
                while (row.size() < size_t(column))
                    row.push_back(u"");
                if (size_t(column) < row.size())
                    row[size_t(column)] = cell;
                else
                    row.push_back(cell);
            }
        }
        if (shape == 0 && !insert) {
            EXPECT_EQ(typed.m_bDone, everyLine) << log;
        }
        for (int64_t y = 0; y < 12; ++y) {
            const std::u16string now = d.doc.TextOf(y);
            const std::vector<std::u16string> got = now.empty() ? std::vector<std::u16string>{} : RawCells(mode, now);
            std::vector<std::u16string> want = rows[size_t(y)];
            if (want.size() == 1 && want[0].empty())
                want.clear();
            ASSERT_EQ(got, want) << "line " << y << " is " << Show(now) << "\n" << log;
        }
    }
}

std::vector<CModelParam> ModelParams()
{
    std::vector<CModelParam> out;
    for (const EDocStorage s : AllDocStorages)
        for (int m = 0; m < int(std::size(ModelModes)); ++m)
            out.push_back({s, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Requests, SetColumnModelTest, ::testing::ValuesIn(ModelParams()), ModelName);

// ---- Threads and failures.

class SetColumnThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_nSaved = g_nMaxThread;
        g_nMaxThread = 15;
    }
    void TearDown() override { g_nMaxThread = m_nSaved; }
    int m_nSaved = 1;
};

// Pieces written by 1 and by 15 workers with a low threshold land in line order: line k
// gets piece k.
TEST_F(SetColumnThreadsTest, PiecesLandInLineOrder)
{
    CModes modes;
    const uint8_t quoted = modes.Add(u",", true, false);
    std::vector<std::u16string> lines(3000, u"a,b,c");
    std::u16string text;
    for (int k = 0; k < 2990; ++k)
        text += (k ? u"\n" : u"") + std::u16string(u"p") + std::u16string(1, char16_t(u'0' + k % 10)) +
                char16_t(u'a' + (k / 10) % 26) + char16_t(u'a' + (k / 260) % 26);
    for (const EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageName(storage));
        std::vector<std::u16string> results[2];
        for (const int slots : {1, 15}) {
            CDoc d(storage, lines, quoted);
            ASSERT_TRUE(d.ok);
            d.doc.m_nColumnSlotsForTest = slots;
            d.doc.m_nColumnMinLinesForTest = 7;
            int32_t used = 0;
            ASSERT_EQ(d.doc.SetColumnLoop1(1, 0, 3000, text.c_str(), nullptr, u"\n", 0x10, u"", &used, -1, nullptr),
                      0);
            EXPECT_EQ(used, slots);
            results[slots == 1 ? 0 : 1] = LinesOf(d.doc);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(Show(results[1][1234]), Show(u"a,p4te,b,c")) << "piece 1234";
        EXPECT_EQ(Show(results[1][2995]), Show(u"a,,b,c")) << "past the pieces: an empty cell";
    }
}

// A store failure, an exhausted arena or the out-of-memory escape at a random line: every
// line holds its old or its new text, nothing is left in a staging buffer, the run answers
// the failure and the first line not written.
TEST_F(SetColumnThreadsTest, FailuresPartWayLeaveOldOrNewLines)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    std::vector<std::u16string> lines;
    for (int y = 0; y < 600; ++y)
        lines.push_back(u"k" + std::u16string(size_t(y % 7), u'z') + u",v");
    std::mt19937 rng(1219);
    for (const EDocStorage storage : AllDocStorages) {
        for (const ov::HRESULT fault : {ov::E_FAIL, ov::E_OUTOFMEMORY}) {
            for (const int slots : {1, 4}) {
                const int64_t at = int64_t(rng() % 600);
                SCOPED_TRACE(std::string(DocStorageName(storage)) + " fault " + std::to_string(fault) + " slots " +
                             std::to_string(slots) + " at " + std::to_string(at));
                CDoc d(storage, lines, plain);
                ASSERT_TRUE(d.ok);
                d.doc.m_nColumnSlotsForTest = slots;
                d.doc.m_nColumnMinLinesForTest = 10;
                d.doc.SetStagingBytesForTest(128);
                d.doc.m_nColumnFaultLine = at;
                d.doc.m_nColumnFaultStatus = fault;
                int64_t failed = -2;
                const int32_t status = d.doc.SetColumnLoop1(1, 0, 600, nullptr, nullptr, nullptr, 0, u"new-cell",
                                                            nullptr, -1, nullptr, &failed);
                EXPECT_EQ(status, fault);
                EXPECT_EQ(failed, at);
                for (int64_t y = 0; y < 600; ++y) {
                    ASSERT_FALSE(d.doc.RecordAt(y)->m_wFlags & LineFlag::Staged) << "line " << y;
                    const std::u16string now = d.doc.TextOf(y);
                    const std::u16string old = lines[size_t(y)];
                    EXPECT_TRUE(now == old || now == old.substr(0, old.find(u',')) + u",new-cell") << y;
                    if (y == at) {
                        EXPECT_EQ(now, old) << "the failing line keeps its text";
                    }
                }
            }
        }
    }
}

// The same for a line that cannot be read: a failure, never an empty line.
TEST(SetColumnTest, UnreadableLineFails)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    for (const EDocStorage storage : {EDocStorage::Utf16File, EDocStorage::Utf8File}) {
        SCOPED_TRACE(DocStorageName(storage));
        CDoc d(storage, {u"a,b", u"c,d", u"e,f"}, plain);
        ASSERT_TRUE(d.ok);
        d.doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        int64_t failed = -2;
        EXPECT_EQ(d.doc.SetColumnLoop1(1, 0, 3, nullptr, nullptr, nullptr, 0, u"x", nullptr, -1, nullptr, &failed),
                  ov::E_FAIL);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(d.doc.TextOf(0), u"a,x");
    }
}

// The block form stores a line again when none of its columns changed, but such lines
// are not a change: a run that changed nothing answers 1.
TEST(SetColumnTest, BlockFormUnchangedIsNoChange)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CTestDoc doc;
    doc.AppendLines({u"a,x,x", u"b"});
    doc.m_nCsvMode = plain;
    int64_t changed = -1;
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 0, u"x", nullptr, 2, nullptr, nullptr, &changed),
              1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(doc.SetColumnLoop1(1, 0, 2, nullptr, nullptr, nullptr, 0, u"y", nullptr, 2, nullptr, nullptr, &changed),
              0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(doc.TextOf(0), u"a,y,y");
}

// The quote step of pieces and QuoteCellText write the same text.
TEST(SetColumnTest, PieceQuotingMatchesQuoteCellText)
{
    CModes modes;
    for (const char kind : {'q', 'e'}) {
        const uint8_t number = modes.Add(u"::", kind == 'q', kind == 'e');
        const CSV& mode = *GetSVFromMode(number);
        std::mt19937 rng(7);
        for (int i = 0; i < 500; ++i) {
            std::u16string t;
            for (int n = int(rng() % 8); n > 0; --n)
                t += u"a:\"\\b"[rng() % 5];
            std::u16string mine;
            AppendQuotedCell(mode, t.data(), int64_t(t.size()), mine);
            EXPECT_EQ(Show(mine), Show(QuoteCellText(t.c_str(), kind == 'e' ? u'\\' : 0, u"::", u'"'))) << Show(t);
        }
    }
}

// SetStrLineModifiedFlag marks every line of the range, on the pool for large ranges.
TEST(SetColumnTest, ModifiedFlagOverARange)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 8;
    CTestDoc doc;
    std::vector<std::u16string> lines(300000, u"abc");
    lines[5] = u"";
    doc.AppendLines(lines);
    doc.ClearStrLineModifiedFlag();
    doc.RecordAt(7)->m_pText->m_byCharFlags = 3;
    doc.SetStrLineModifiedFlag<true>(3, -1);
    g_nMaxThread = saved;
    int64_t wrong = 0;
    for (int64_t y = 0; y < 300000; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const bool marked = (rec->m_wFlags & LineFlag::Changed) && (rec->m_wFlags & LineFlag::Held) &&
                            !(rec->m_wFlags & LineFlag::LayoutMark);
        wrong += marked != (y >= 3);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(doc.RecordAt(7)->m_pText->m_byCharFlags, 0);
}

// ---- Against Python's csv module.

// Pieces of random texts (quotes, commas, CR LF; joined by U+001E) written with quote mode
// 0 into column 1 of a comma mode come back from csv.reader as the pieces.
TEST(SetColumnAgainstPython, PiecesRoundTrip)
{
    OV_REQUIRE_PYTHON(python);
    CModes modes;
    const uint8_t quoted = modes.Add(u",", true, false);
    std::mt19937 rng(4180);
    static const char* Bits[] = {"a", "b", ",", "\"", "\r\n", " ", "x\"y"};
    std::vector<std::string> pieces;
    std::u16string text;
    for (int k = 0; k < 300; ++k) {
        std::string piece;
        for (int n = int(rng() % 5); n > 0; --n)
            piece += Bits[rng() % 7];
        pieces.push_back(piece);
        text += (k ? u"\u001e" : u"") + std::u16string(piece.begin(), piece.end());
    }
    CTestDoc doc;
    doc.AppendLines(std::vector<std::u16string>(300, u"id,old"));
    doc.m_nCsvMode = quoted;
    ASSERT_EQ(doc.SetColumnLoop1(1, 0, 300, text.c_str(), nullptr, u"\u001e", 0, u"", nullptr, -1, nullptr), 0);
    std::string file;
    for (int64_t y = 0; y < 300; ++y) {
        const std::u16string line = doc.TextOf(y);
        file += std::string(line.begin(), line.end()) + "\r\n";
    }
    CTempTestFile csvFile(file);
    const std::string command = "'" + python +
                                "' -c 'import csv,json,sys; print(json.dumps([r[1] for r in "
                                "csv.reader(open(sys.argv[1], newline=\"\"))]))' '" +
                                std::string(csvFile.m_path.begin(), csvFile.m_path.end()) + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[65536];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    ASSERT_EQ(::pclose(pipe), 0);
    const std::vector<std::string> back = nlohmann::json::parse(out).get<std::vector<std::string>>();
    EXPECT_EQ(back, pieces);
}

}  // namespace
