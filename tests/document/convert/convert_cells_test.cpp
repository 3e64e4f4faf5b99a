// The blank conversions (trimming, indent, unindent) and the two cell conversions
// (deleting columns, clearing cells) through the convert driver: their edge cases as
// tables, a seeded model check against references of their own in every storage, scope
// and cell mode, the one-line step against the workers, parallel against serial, and
// the cell deletion of the document with its undo step and its way back.

#include "core/document/cells/cell_scan.h"
#include "core/document/cells/line_text_read.h"
#include "core/document/convert/cell_walk.h"
#include "core/document/convert/column_span.h"
#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_table.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/arena_internal.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/document/join/alloc_countdown.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <unistd.h>
#include <sys/mman.h>
#include <limits>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

constexpr ov::HRESULT E_INVALIDARG_ = ov::HRESULT(0x80070057u);
constexpr ov::HRESULT E_FAIL_ = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_OUTOFMEMORY_ = ov::HRESULT(0x8007000Eu);
// A Stop of a cell deletion that changed nothing: silent, as every column command's.
constexpr ov::HRESULT E_ABORT_CELLS_ = ov::HRESULT(0x80004004u);
constexpr uint32_t DeleteId = 0x1000E;
constexpr uint32_t ClearId = 0x1000F;

CSV Comma()
{
    return TestMode(u",", false, false, false);
}

/// A line of hexadecimal text: "HH " for each of bytes bytes.
std::u16string HexLine(int bytes)
{
    std::u16string line;
    for (int i = 0; i < bytes; ++i)
        line += std::u16string{char16_t(u'A' + i % 6), char16_t(u'0' + i % 10), u' '};
    return line;
}

// ---- The cell conversions, case by case ------------------------------------------------

struct CCellCase {
    const char* name;
    CSV mode;
    bool hex;  // no mode: a document shown as hexadecimal
    uint32_t id;
    std::u16string line;
    int32_t first, last;
    ov::HRESULT result;
    std::u16string after;
};

void RunCellCases(const std::vector<CCellCase>& cases, std::initializer_list<EStore> stores)
{
    for (EStore store : stores) {
        for (const CCellCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.line, u"z"}));
            if (c.hex)
                d.doc.m_nCodePage = 65540;
            else
                d.doc.m_nCsvMode = modes.AddMode(c.mode);
            CPointU end{0, 0};
            long changed = 0;
            EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed, nullptr, c.first, c.last), c.result);
            EXPECT_EQ(d.doc.TextOf(0), c.after);
            EXPECT_EQ(d.doc.TextOf(1), u"z");
            EXPECT_EQ(changed, c.result == 0 ? 1 : 0);
        }
    }
}

TEST(ConvertCells, DeletingColumns)
{
    const CSV quoted = TestMode(u",", true, false, false);
    const CSV escaped = TestMode(u",", false, false, true);
    const std::vector<CCellCase> cases = {
        {"1_to_2", Comma(), false, DeleteId, u"a,b,c,d", 1, 2, 0, u"a,d"},
        {"0_to_1", Comma(), false, DeleteId, u"a,b,c,d", 0, 1, 0, u"c,d"},
        {"3_to_3", Comma(), false, DeleteId, u"a,b,c,d", 3, 3, 0, u"a,b,c"},
        {"0_to_3", Comma(), false, DeleteId, u"a,b,c,d", 0, 3, 0, u""},
        {"2_to_5_to_the_line_end", Comma(), false, DeleteId, u"a,b,c,d", 2, 5, 0, u"a,b"},
        {"5_missing", Comma(), false, DeleteId, u"a,b,c,d", 5, 5, 1, u"a,b,c,d"},
        {"1_to_5_of_three", Comma(), false, DeleteId, u"a,b,c", 1, 5, 0, u"a"},
        {"2_of_two_missing", Comma(), false, DeleteId, u"a,b", 2, 2, 1, u"a,b"},
        {"empty_first_cell", Comma(), false, DeleteId, u",x", 0, 0, 0, u"x"},
        {"escaped_separator_at_line_start", escaped, false, DeleteId, u",x", 0, 0, 0, u"x"},
        {"escaped_separator_stays_in_its_cell", escaped, false, DeleteId, u"a\\,b,c", 0, 0, 0, u"c"},
        {"only_cell", Comma(), false, DeleteId, u"a", 0, 0, 0, u""},
        {"two_unit_separator", TestMode(u"; ", false, false, false), false, DeleteId, u"a; b; c", 1, 1, 0, u"a; c"},
        {"double_bar", TestMode(u"||", false, false, false), false, DeleteId, u"a||b||c", 1, 1, 0, u"a||c"},
        {"quoted_separator", quoted, false, DeleteId, u"a,\"b,c\",d", 1, 1, 0, u"a,d"},
        {"hex_bytes_1_to_2", Comma(), true, DeleteId, HexLine(4), 1, 2, 0, HexLine(4).substr(0, 3) + HexLine(4).substr(9)},
        {"hex_bytes_3_to_9", Comma(), true, DeleteId, HexLine(4), 3, 9, 0, HexLine(4).substr(0, 9)},
        {"hex_bytes_past_the_line", Comma(), true, DeleteId, HexLine(4), 4, 9, 1, HexLine(4)},
    };
    RunCellCases(cases, {EStore::Memory, EStore::Utf16Le, EStore::Latin1, EStore::TempFile});
}

TEST(ConvertCells, ClearingCells)
{
    const CSV quoted = TestMode(u",", true, false, false);
    const std::vector<CCellCase> cases = {
        {"1_to_2", Comma(), false, ClearId, u"a,b,c,d", 1, 2, 0, u"a,,,d"},
        {"1", Comma(), false, ClearId, u"a,b,c", 1, 1, 0, u"a,,c"},
        {"1_already_empty", Comma(), false, ClearId, u"a,,c", 1, 1, 1, u"a,,c"},
        {"1_to_2_already_empty", Comma(), false, ClearId, u"a,,,d", 1, 2, 1, u"a,,,d"},
        {"missing_cells", Comma(), false, ClearId, u"a,b", 2, 4, 1, u"a,b"},
        {"to_the_line_end", Comma(), false, ClearId, u"a,b,c", 1, 7, 0, u"a,,"},
        {"quoted_cells_with_their_quotes", quoted, false, ClearId, u"\"x\",\"y\",z", 0, 1, 0, u",,z"},
        {"quoted_separator", quoted, false, ClearId, u"a,\"b,c\",d", 1, 1, 0, u"a,,d"},
        {"two_unit_separator", TestMode(u"; ", false, false, false), false, ClearId, u"a; b; c", 0, 1, 0, u"; ; c"},
        // Mended: clearing units of hexadecimal text would leave text that is no
        // hexadecimal; it is refused before any line changes.
        {"hex_refused_mended", Comma(), true, ClearId, HexLine(4), 1, 2, E_INVALIDARG_, HexLine(4)},
    };
    RunCellCases(cases, {EStore::Memory, EStore::Utf16Le, EStore::Latin1, EStore::TempFile});
}

TEST(ConvertCells, TheCellIdsNeedACellRange)
{
    CConvertDoc d;
    CModeScope modes;
    ASSERT_TRUE(d.Fill(EStore::Memory, {u"a,b", u"c,d"}));
    d.doc.m_nCsvMode = modes.AddMode(Comma());
    long changed = 0;
    EXPECT_EQ(d.ConvertAll(DeleteId, changed), E_INVALIDARG_);
    EXPECT_EQ(d.ConvertAll(ClearId, changed), E_INVALIDARG_);
    // A multi-selection does not turn the cell workers' items into selections.
    std::vector<CSel> sels{OneLineSel(1, 0, 1, 1)};
    CPointU end{0, 1};
    EXPECT_EQ(d.Convert(DeleteId, {0, 0}, end, changed, &sels, 0, 0), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"b", u"d"}));
    // Without a mode, outside the hexadecimal view, no cell is found.
    d.doc.m_nCsvMode = 0;
    end = {0, 1};
    EXPECT_EQ(d.Convert(DeleteId, {0, 0}, end, changed, nullptr, 0, 0), E_INVALIDARG_);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{u"b", u"d"}));
}

TEST(ConvertCells, TheWalkFindsTheModesCells)
{
    struct CCase {
        const char* name;
        CSV mode;
        std::u16string line;
        std::vector<CBeginEnd> cells;
    };
    const CCase cases[] = {
        {"plain", Comma(), u"a,,bc", {{0, 1}, {2, 2}, {3, 5}}},
        {"separator_at_line_start_escaped", TestMode(u",", false, false, true), u",x", {{0, 0}, {1, 2}}},
        {"escaped", TestMode(u",", false, false, true), u"a\\,b,c", {{0, 4}, {5, 6}}},
        {"quoted", TestMode(u",", true, false, false), u"\"a,b\",c", {{0, 5}, {6, 7}}},
        {"two_units", TestMode(u"::", false, false, false), u"a::b", {{0, 1}, {3, 4}}},
        {"empty_line", Comma(), u"", {{0, 0}}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CBeginEnd> cells;
        ov::conv1::ScanConvertCells(c.mode, c.line.data(), int32_t(c.line.size()), cells);
        EXPECT_EQ(cells, c.cells);
    }
}

// The split of lines at a one-unit separator finds the cells the scanners of the separated-
// values engine find, on seeded lines of 0 to 200 units (separators, the quote, backslashes,
// blanks, CR, LF, a surrogate pair's halves, wide units and byte 0, at every place of an
// eight-unit block) in plain, quoted (two quotes, one of them the separator's neighbour in
// the table, and byte 0 as the quote) and escaped modes, and on a mode whose quote is its
// separator. A third of the lines hold no quote, a third hold one past unit 64 alone (the
// second mask block), a third anywhere. The split's scalar and SSE2 forms, called by name,
// give the same answer, cells and units.
struct CSplitModeCase {
    const char* name;
    CSV mode;
};

/// The modes the split tests run in: plain, quoted (by '"', an apostrophe or byte 0, or by
/// the separator itself) and escaped, at a comma, a tab, wide units and two-unit separators.
std::vector<CSplitModeCase> SplitModes()
{
    return {
        {"plain comma", TestMode(u",", false, false, false)},
        {"plain tab", TestMode(u"\t", false, false, false)},
        {"quoted comma", TestMode(u",", true, false, false)},
        {"quoted tab", TestMode(u"\t", true, false, false)},
        {"quoted lines", TestMode(u";", true, true, false)},
        {"quoted by an apostrophe", TestMode(u",", true, false, false, u'\'')},
        {"quoted by byte 0", TestMode(u",", true, false, false, u'\0')},
        {"quote is the separator", TestMode(u",", true, false, false, u',')},
        {"escaped", TestMode(u",", false, false, true)},
        {"escaped and quoted", TestMode(u",", true, false, true)},
        {"wide separator", TestMode(u"\xD800", true, false, false, u'\x8000')},
        {"separator U+FFFF", TestMode(u"\uFFFF", false, false, false)},
        {"two-unit separator", TestMode(u"; ", true, false, false)},
        {"double bar", TestMode(u"||", false, false, false)},
    };
}

TEST(ConvertCells, TheSplitAtOneUnitFindsTheScannersCells)
{
    const std::vector<CSplitModeCase> modes = SplitModes();
    const char16_t alphabet[] = {u'a',  u'b',  u' ',      u',',      u';',      u'\t',     u'"', u'\'',
                                 u'\\', u'\r', u'\n',     u'\xD83D', u'\xDE00', u'\u00e9', u'\uffff', 0};
    std::mt19937 rng(38261);
    for (const CSplitModeCase& m : modes) {
        SCOPED_TRACE(m.name);
        const CSV& mode = m.mode;
        const ECsvKind kind = CsvKindOf(mode);
        const char16_t sep = mode.m_szDelimiter[0];
        const char16_t quote = kind == ECsvKind::Quote ? mode.m_chQ : sep;
        const bool splits = mode.m_nDelimiterLen == 1 && kind != ECsvKind::Escape &&
                            (kind == ECsvKind::Plain || mode.m_chQ != sep);
        const auto isQuote = [&](char16_t unit) { return unit == u'"' || unit == u'\'' || unit == mode.m_chQ; };
        for (int round = 0; round < 3000; ++round) {
            std::u16string line(rng() % 201, u'a');
            const int quotes = int(rng() % 3);
            for (char16_t& unit : line) {
                do
                    unit = alphabet[rng() % std::size(alphabet)];
                while (quotes != 2 && isQuote(unit));
            }
            if (quotes == 1 && line.size() > 64)
                line[64 + rng() % (line.size() - 64)] = mode.m_chQ;
            SCOPED_TRACE(::testing::PrintToString(std::vector<int>(line.begin(), line.end())));
            std::vector<CBeginEnd> split, scanned;
            ov::conv1::ScanConvertCells(mode, line.data(), int32_t(line.size()), split);
            int32_t unused = 0;
            CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, 0x7FFFFFFF, &unused, false, &scanned,
                             nullptr, nullptr);
            ASSERT_EQ(split, scanned);
            if (!splits)
                continue;
            std::vector<CBeginEnd> scalar, vector;
            char16_t scalarUnits = 1, vectorUnits = 2;
            const bool scalarSplit = ov::conv1::SplitCellsAtUnitScalar(line.data(), int32_t(line.size()), sep, quote,
                                                                       scalar, scalarUnits);
            const bool vectorSplit = ov::conv1::SplitCellsAtUnit(line.data(), int32_t(line.size()), sep, quote,
                                                                 vector, vectorUnits);
            ASSERT_EQ(scalarSplit, vectorSplit);
            if (!scalarSplit)
                continue;
            char16_t any = 0;
            for (char16_t unit : line)
                any |= unit;
            EXPECT_EQ(scalarUnits, any);
            EXPECT_EQ(vectorUnits, any);
            EXPECT_EQ(scalar, scanned);
            EXPECT_EQ(vector, scanned);
        }
    }
}

// The split's scalar and SSE2 forms give the same answer, cells and units on seeded lines of
// every length to 257 at every start offset to 31, with the quote absent, once anywhere or
// often, and with the separator's own unit as the quote.
TEST(ConvertCells, TheSplitsScalarAndVectorFormsAgreeOnSeededLines)
{
#if defined(__SSE2__)
    const char16_t alphabet[] = {u'a', u',', u'"', u'\n', u'\xD83D', u'\u00e9', 0};
    std::mt19937 rng(57301);
    for (int32_t n = 0; n <= 257; ++n) {
        for (int32_t offset = 0; offset < 32; ++offset) {
            const char16_t quote = rng() % 3 == 0 ? u',' : u'"';
            const int quotes = int(rng() % 3);
            std::vector<char16_t> buf(size_t(offset + n) + 1);
            for (char16_t& unit : buf) {
                do
                    unit = alphabet[rng() % std::size(alphabet)];
                while (quotes != 2 && unit == u'"');
            }
            if (quotes == 1 && n > 0)
                buf[size_t(offset) + rng() % size_t(n)] = u'"';
            SCOPED_TRACE("length " + std::to_string(n) + " offset " + std::to_string(offset));
            std::vector<CBeginEnd> scalar, vector;
            char16_t scalarUnits = 1, vectorUnits = 2;
            const char16_t* p = buf.data() + offset;
            const bool scalarSplit = ov::conv1::SplitCellsAtUnitScalar(p, n, u',', quote, scalar, scalarUnits);
            const bool vectorSplit = ov::conv1::SplitCellsAtUnitSse2(p, n, u',', quote, vector, vectorUnits);
            ASSERT_EQ(scalarSplit, vectorSplit);
            if (scalarSplit) {
                EXPECT_EQ(scalar, vector);
                EXPECT_EQ(scalarUnits, vectorUnits);
            }
        }
    }
#else
    GTEST_SKIP() << "no SSE2 form in this build";
#endif
}

// ---- The blank conversions, case by case -----------------------------------------------

TEST(ConvertBlanks, UnindentWidthsAndBlankKinds)
{
    struct CCase {
        const char* name;
        uint32_t id;
        int width;
        std::u16string text, converted;
    };
    const CCase cases[] = {
        {"trailing_tab_space_ideographic", 12, 4, u"ab \t\u3000", u"ab"},
        {"trailing_all_blanks", 12, 4, u"  \t", u""},
        {"trailing_no_break_space_stays", 12, 4, u"ab\u00a0", u"ab\u00a0"},
        {"trailing_other_space_stays", 12, 4, u"ab\u2003", u"ab\u2003"},
        {"leading_all_blanks", 13, 4, u"  \t", u""},
        {"leading_ideographic", 13, 4, u"\u3000a ", u"a "},
        {"unindent_width_1_space", 15, 1, u"  x", u" x"},
        {"unindent_width_1_ideographic", 15, 1, u"\u3000\u3000x", u"\u3000x"},
        {"unindent_width_1_tab", 15, 1, u"\t\tx", u"\tx"},
        {"unindent_width_4_space_tab", 15, 4, u" \tx", u"x"},
        {"unindent_width_4_ideographic_past_the_stop", 15, 4, u"   \u3000x", u"x"},
        {"unindent_width_4_blanks_after", 15, 4, u"x  ", u"x  "},
    };
    for (EStore store : {EStore::Memory, EStore::Utf8}) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + " " + c.name);
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.text, u"z"}));
            const CIndentSettings settings(d.doc, false, c.width);
            long changed = 0;
            CPointU end{0, 1};
            EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed), c.text != c.converted ? 0 : 1);
            EXPECT_EQ(d.doc.TextOf(0), c.converted);
            EXPECT_EQ(changed, c.text != c.converted ? 1 : 0);
        }
    }
}

TEST(ConvertBlanks, IndentInSelectionsReachesTheNextStop)
{
    // Start columns 0, 3, 6 and 8 of "abcdefghij", tab width 4, spaces.
    struct CCase {
        int32_t column;
        int spaces;
    };
    const CCase cases[] = {{0, 4}, {3, 1}, {6, 2}, {8, 4}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.column);
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, {u"abcdefghij", u""}));
        const CIndentSettings settings(d.doc, true);
        std::vector<CSel> sels{OneLineSel(1, 0, 0, 0), OneLineSel(0, c.column, 10, 10)};
        CPointU end{0, 1};
        long changed = 0;
        EXPECT_EQ(d.Convert(14, {0, 0}, end, changed, &sels), 0);
        std::u16string want = u"abcdefghij";
        want.insert(size_t(c.column), size_t(c.spaces), u' ');
        EXPECT_EQ(d.doc.TextOf(0), want);
        EXPECT_EQ(d.doc.TextOf(1), u"");  // a selection on an empty line is not indented
        EXPECT_EQ(sels[1].m_nEndPos, 10 + c.spaces);
        EXPECT_EQ(sels[1].m_nCaretPos, 10 + c.spaces);
        EXPECT_EQ(changed, 1);
    }
}

TEST(ConvertBlanks, CellRanges)
{
    struct CCase {
        const char* name;
        uint32_t id;
        bool spaces;
        std::u16string line;
        int32_t first, last;
        std::u16string converted;
    };
    const CCase cases[] = {
        {"trim_right_0_to_2", 12, false, u" a , b ,c ", 0, 2, u" a, b,c"},
        {"trim_left_0_to_2", 13, false, u" a , b ,c ", 0, 2, u"a ,b ,c "},
        {"trim_right_1", 12, false, u" a , b ,c ", 1, 1, u" a , b,c "},
        {"unindent_1_to_2_first_cell_only", 15, false, u"x,  y,  z", 1, 2, u"x,y,  z"},
        {"indent_tab_1_to_2", 14, false, u"x,y,z", 1, 2, u"x,\ty,z"},
        {"indent_spaces_at_the_first_cell", 14, true, u"x,y,z", 2, 5, u"x,y,    z"},
        {"indent_missing_column", 14, false, u"x,y", 2, 2, u"x,y"},
        // An empty cell takes the indentation in its place, also at the line's end.
        {"indent_empty_last_cell", 14, false, u"B,,", 2, 2, u"B,,\t"},
        {"indent_empty_last_cells", 14, false, u"B,,", 1, 2, u"B,\t,"},
        {"indent_empty_middle_cell", 14, false, u"a,,b", 1, 1, u"a,\t,b"},
        {"indent_empty_first_cell", 14, true, u",b", 0, 0, u"    ,b"},
        {"unindent_missing_column", 15, false, u"x,  y", 2, 3, u"x,  y"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, {c.line}));
        const CIndentSettings settings(d.doc, c.spaces);
        d.doc.m_nCsvMode = modes.AddMode(Comma());
        CPointU end{0, 0};
        long changed = 0;
        EXPECT_EQ(d.Convert(c.id, {0, 0}, end, changed, nullptr, c.first, c.last), c.line != c.converted ? 0 : 1);
        EXPECT_EQ(d.doc.TextOf(0), c.converted);
    }
}

// ---- The reference -----------------------------------------------------------------------

bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u' ' || c == u'\u3000';
}

std::u16string RefTrimRight(std::u16string s)
{
    while (!s.empty() && IsBlank(s.back()))
        s.pop_back();
    return s;
}

std::u16string RefTrimLeft(const std::u16string& s)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::u16string RefUnindent(const std::u16string& s, int width)
{
    int column = 0;
    size_t i = 0;
    for (; i < s.size() && column < width; ++i) {
        if (s[i] == u'\t')
            column = (column / width + 1) * width;
        else if (s[i] == u'\u3000')
            column += 2;
        else if (s[i] == u' ')
            column += 1;
        else
            break;
    }
    return s.substr(i);
}

/// The blank conversion of a piece (not indentation).
std::u16string RefBlanks(uint32_t id, const std::u16string& piece, int width)
{
    return id == 12 ? RefTrimRight(piece) : id == 13 ? RefTrimLeft(piece) : RefUnindent(piece, width);
}

/// The cells of a line by the document's own cell scanner (not the convert walk's).
std::vector<CCellRange> RefCells(const CSV& mode, const std::u16string& line)
{
    std::vector<CCellRange> cells;
    ScanCellRanges(mode, line.data(), int32_t(line.size()), false, cells, nullptr, nullptr);
    return cells;
}

/// The cell deletion of the document before it ran on the workers (mode 2: the cells go
/// with their separators and the cells to their right move left; otherwise they are
/// emptied). False when the line keeps its text.
bool DeleteCellsOfLine(const CSV& sv, const std::u16string& line, int32_t lo, int32_t hi, int mode,
                       std::u16string& text)
{
    if (line.empty())
        return false;
    const std::vector<CCellRange> cells = RefCells(sv, line);
    const int32_t count = int32_t(cells.size());
    if (lo >= count)
        return false;
    const int32_t top = std::min(hi, count - 1);
    text = line;
    if (mode == 2) {
        const int32_t from = top + 1 < count ? cells[size_t(lo)].first : lo > 0 ? cells[size_t(lo - 1)].second : 0;
        const int32_t to = top + 1 < count ? cells[size_t(top + 1)].first : int32_t(text.size());
        text.erase(size_t(from), size_t(to - from));
    } else {
        for (int32_t i = top; i >= lo; --i)
            text.erase(size_t(cells[size_t(i)].first), size_t(cells[size_t(i)].second - cells[size_t(i)].first));
    }
    return text.size() != line.size();
}

/// One line under a cell-range conversion by the rules of its id; false when unchanged.
bool RefCellLine(uint32_t id, const CSV& mode, std::u16string& line, int32_t first, int32_t last, bool spaces,
                 int width)
{
    if (line.empty())
        return false;
    std::u16string text;
    if (id == DeleteId || id == ClearId) {
        if (!DeleteCellsOfLine(mode, line, first, last, id == DeleteId ? 2 : 1, text))
            return false;
        line = text;
        return true;
    }
    const std::vector<CCellRange> cells = RefCells(mode, line);
    const int32_t count = int32_t(cells.size());
    if (first >= count)
        return false;
    const int32_t top = std::min(last, count - 1);
    if (id == 14) {
        line.insert(size_t(cells[size_t(first)].first), spaces ? std::u16string(size_t(width), u' ') : u"\t");
        return true;
    }
    if ((id == 12 || id == 13) && first < last) {
        bool changed = false;
        for (int32_t c = top; c >= first; --c) {
            const size_t s = size_t(cells[size_t(c)].first), k = size_t(cells[size_t(c)].second) - s;
            const std::u16string cell = line.substr(s, k), out = RefBlanks(id, cell, width);
            if (out != cell) {
                line.replace(s, k, out);
                changed = true;
            }
        }
        return changed;
    }
    const size_t s = size_t(cells[size_t(first)].first), k = size_t(cells[size_t(top)].second) - s;
    const std::u16string span = line.substr(s, k), out = RefBlanks(id, span, width);
    if (k == 0 || out == span)
        return false;
    line.replace(s, k, out);
    return true;
}

/// The seeded lines of a cell mode: words, blanks of the three kinds at the edges (no
/// ideographic space in Latin-1), empty cells, separators inside quotes (quoted mode) or
/// after a backslash (escape mode).
std::vector<std::u16string> SeededCells(std::mt19937& rng, int count, const std::u16string& sep, int kind,
                                        bool latin1 = false)
{
    static const char16_t* const Words[] = {u"alpha", u"be ta", u"", u"x", u"\u00e9t\u00e9", u"zz"};
    static const char16_t* const AllBlanks[] = {u"", u" ", u"\t", u"\u3000", u"  ", u" \t"};
    static const char16_t* const LatinBlanks[] = {u"", u" ", u"\t", u"\t ", u"  ", u" \t"};
    // The table is taken as a pointer first (g++ 12 with the undefined-behaviour sanitizer
    // misreads a conditional between two arrays).
    const char16_t* const* Blanks = latin1 ? LatinBlanks : AllBlanks;
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        const int cells = int(rng() % 6);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += sep;
            line += Blanks[rng() % 6];
            const int pick = int(rng() % 8);
            if (kind == 1 && pick == 6)
                line += u"\"q" + sep + u"q\"";
            else if (kind == 2 && pick == 6)
                line += u"e\\" + sep + u"e";
            else
                line += Words[size_t(pick) % 6];
            line += Blanks[rng() % 6];
        }
        lines.push_back(line);
    }
    return lines;
}

struct CCellMode {
    const char* name;
    CSV mode;
    std::u16string sep;
    int kind;  // 0 plain, 1 quoted, 2 escape
};

std::vector<CCellMode> CellModes()
{
    return {{"comma", Comma(), u",", 0},
            {"tab", TestMode(u"\t", false, false, false), u"\t", 0},
            {"quoted", TestMode(u",", true, false, false), u",", 1},
            {"escape", TestMode(u",", false, false, true), u",", 2}};
}

// ---- Model check -------------------------------------------------------------------------

TEST(ConvertCellsModel, EveryIdStorageScopeAndModeAgainstTheReference)
{
    const uint32_t ids[] = {12, 13, 14, 15, DeleteId, ClearId};
    std::mt19937 rng(20261229);
    for (EStore store : AllStores) {
        for (const CCellMode& m : CellModes()) {
            for (uint32_t id : ids) {
                const bool cellId = id == DeleteId || id == ClearId;
                for (int scope = cellId ? 2 : 0; scope < 3; ++scope) {
                    SCOPED_TRACE(std::string(StoreName(store)) + " " + m.name + " scope " + std::to_string(scope) +
                                 " id " + std::to_string(id));
                    std::vector<std::u16string> ref = SeededCells(rng, 50, m.sep, m.kind, store == EStore::Latin1);
                    CModeScope modes;
                    CConvertDoc d;
                    ASSERT_TRUE(d.Fill(store, ref));
                    const std::string bytes = FileBytes(d);
                    d.doc.m_nCsvMode = modes.AddMode(m.mode);
                    const bool spaces = rng() % 2 != 0;
                    const CIndentSettings settings(d.doc, spaces);
                    d.doc.m_nConvertSlotsForTest = 3;
                    d.doc.m_nConvertMinItemsForTest = 2;
                    const int64_t last = int64_t(ref.size()) - 1;
                    long changed = 0, refChanged = 0;
                    std::vector<CSel> sels, refSels;
                    ov::HRESULT status = 0;
                    if (scope == 0) {
                        for (int64_t y = last; y >= 0; y -= 2) {
                            const int32_t n = int32_t(ref[size_t(y)].size());
                            const int32_t a = n ? int32_t(rng() % uint32_t(n + 1)) : 0;
                            const int32_t b = a + (n - a ? int32_t(rng() % uint32_t(n - a + 1)) : 0);
                            sels.push_back(OneLineSel(y, a, b, rng() % 2 ? b : a));
                        }
                        refSels = sels;
                        for (CSel& sel : refSels) {
                            std::u16string& line = ref[size_t(sel.m_nStartLine)];
                            const size_t s = size_t(sel.m_nStartPos), k = size_t(sel.m_nEndPos - sel.m_nStartPos);
                            std::u16string out;
                            if (id == 14) {
                                if (line.empty())
                                    continue;
                                out = (spaces ? std::u16string(size_t(4 - int(s) % 4), u' ') : u"\t") + line.substr(s, k);
                            } else {
                                if (k == 0)
                                    continue;
                                out = RefBlanks(id, line.substr(s, k), 4);
                                if (out == line.substr(s, k))
                                    continue;
                            }
                            line.replace(s, k, out);
                            const int32_t oldEnd = sel.m_nEndPos;
                            sel.m_nEndPos += int32_t(out.size()) - int32_t(k);
                            if (sel.m_nCaretPos == oldEnd)
                                sel.m_nCaretPos = sel.m_nEndPos;
                            ++refChanged;
                        }
                        CPointU end{0, last};
                        status = d.Convert(id, {0, 0}, end, changed, &sels);
                    } else if (scope == 1) {
                        for (std::u16string& line : ref) {
                            if (line.empty())
                                continue;
                            const std::u16string out =
                                id == 14 ? (spaces ? u"    " : u"\t") + line : RefBlanks(id, line, 4);
                            refChanged += out != line;
                            line = out;
                        }
                        status = d.ConvertAll(id, changed);
                    } else {
                        const int32_t first = int32_t(rng() % 3), lastCell = first + int32_t(rng() % 3);
                        for (std::u16string& line : ref)
                            refChanged += RefCellLine(id, m.mode, line, first, lastCell, spaces, 4);
                        CPointU end{0, last};
                        status = d.Convert(id, {0, 0}, end, changed, nullptr, first, lastCell);
                    }
                    EXPECT_EQ(status, refChanged ? 0 : 1);
                    EXPECT_EQ(changed, refChanged);
                    ASSERT_EQ(d.Lines(), ref);
                    for (size_t k = 0; k < sels.size(); ++k) {
                        EXPECT_EQ(sels[k].m_nEndPos, refSels[k].m_nEndPos);
                        EXPECT_EQ(sels[k].m_nCaretPos, refSels[k].m_nCaretPos);
                    }
                    EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                    EXPECT_EQ(FileBytes(d), bytes);  // the source file is never written
                }
            }
        }
    }
}

TEST(ConvertCellsModel, TheOneLineStepEqualsTheWorkers)
{
    // The same part of every line, once as a plain selection starting inside the line (the
    // one-line step) and once as a multi-selection (the workers).
    std::mt19937 rng(31);
    const std::vector<std::u16string> lines = SeededCells(rng, 80, u" ", 0);
    for (uint32_t id : {12u, 13u, 14u, 15u}) {
        for (size_t y = 0; y < lines.size(); ++y) {
            const std::u16string& line = lines[y];
            const int32_t n = int32_t(line.size());
            if (n < 2)
                continue;
            const int32_t a = 1 + int32_t(rng() % uint32_t(n - 1)), b = a + 1 + int32_t(rng() % uint32_t(n - a));
            SCOPED_TRACE("id " + std::to_string(id) + " line " + std::to_string(y));
            CConvertDoc one, workers;
            ASSERT_TRUE(one.Fill(EStore::Memory, {line}));
            ASSERT_TRUE(workers.Fill(EStore::Memory, {line}));
            // A tab as the indent unit: the one-line step puts the whole unit in front.
            const CIndentSettings s1(one.doc, false), s2(workers.doc, false);
            CPointU end{b, 0};
            long changed = 0;
            const ov::HRESULT r1 = one.Convert(id, {a, 0}, end, changed);
            std::vector<CSel> sels{OneLineSel(0, a, b, b)};
            CPointU selEnd{0, 0};
            const ov::HRESULT r2 = workers.Convert(id, {0, 0}, selEnd, changed, &sels);
            EXPECT_EQ(r1, r2);
            EXPECT_EQ(one.doc.TextOf(0), workers.doc.TextOf(0));
            if (r1 == 0) {
                EXPECT_EQ(end.x, sels[0].m_nEndPos);
            }
        }
    }
}

TEST(ConvertCellsModel, ParallelEqualsSerial)
{
    std::mt19937 rng(11);
    const std::vector<std::u16string> lines = SeededCells(rng, 500, u",", 1, true);
    for (EStore store : {EStore::Memory, EStore::TempFile, EStore::Latin1}) {
        for (uint32_t id : {12u, 15u, DeleteId, ClearId}) {
            std::vector<std::u16string> serial;
            long serialChanged = 0;
            for (int workers : {1, 2, 4, 15}) {
                SCOPED_TRACE(std::string(StoreName(store)) + " id " + std::to_string(id) + " workers " +
                             std::to_string(workers));
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, lines));
                d.doc.m_nCsvMode = modes.AddMode(TestMode(u",", true, false, false));
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                d.doc.SetStagingBytesForTest(256);
                const int64_t last = d.doc.GetLineCount() - 1;
                CPointU end{0, last};
                long changed = 0;
                int threads = 0;
                EXPECT_EQ(d.doc.DoConvert1(nullptr, {0, 0}, end, id, &threads, nullptr, &changed, {1, 0}, {2, last},
                                           nullptr, nullptr, 0, nullptr),
                          0);
                EXPECT_EQ(threads, workers);
                if (workers == 1) {
                    serial = d.Lines();
                    serialChanged = changed;
                } else {
                    EXPECT_EQ(d.Lines(), serial);
                    EXPECT_EQ(changed, serialChanged);
                }
            }
        }
    }
}

// The split that stops after a column gives the first cells of the full one, on seeded lines
// built cell by cell (plain cells, quoted cells holding separators and doubled quotes, a
// quote or a backslash inside a cell, empty cells, wide units, byte 0) of 0 to 14 cells, half
// of them cut or lengthened to the edges of the 8-, 16- and 64-unit steps and each ending at
// a page that cannot be read, in every mode of the split tests (two-unit separators taking
// the scanners), for 0, 1, a few, all, one more than all, 2^31 and the most cells a size
// holds: the first min(max(asked, 1), all) cells are the scanners', the SSE2 split answers
// false only where the full split does, and the cells of clearing columns first..last (or
// to the line's end), taken out of the line, leave the reference's text.
/// A seeded line of up to 14 cells in the mode: plain cells, quoted ones holding the
/// separator and a doubled quote, quotes inside, a backslash at a cell's end, empty cells;
/// half of them cut or lengthened to an edge of the 8-, 16- and 64-unit steps.
std::u16string SeededCellLine(std::mt19937& rng, const CSV& mode)
{
    const char16_t plain[] = {u'a', u'b', u' ', u'\xD83D', u'\xDE00', u'\u00e9', u';', u'\uFFFF', 0, u'\''};
    const int32_t edges[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 127, 128, 129};
    const std::u16string separator(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
    const char16_t sep = mode.m_szDelimiter[0];
    std::u16string line;
    const int cellCount = int(rng() % 15);
    for (int c = 0; c < cellCount; ++c) {
        if (c)
            line += separator;
        const int shape = int(rng() % 8);
        const int length = int(rng() % 12);
        std::u16string cell;
        for (int k = 0; k < length; ++k)
            cell += plain[rng() % std::size(plain)];
        if (shape == 0) {  // quoted, with separators and a doubled quote inside
            const std::u16string q(1, mode.m_chQ);
            cell = q + cell.substr(0, cell.size() / 2) + separator + q + q + cell.substr(cell.size() / 2) +
                   separator + q;
        } else if (shape == 1 && !cell.empty()) {  // a quote inside
            cell.insert(rng() % cell.size(), 1, rng() % 2 ? u'"' : mode.m_chQ);
        } else if (shape == 2) {  // a backslash, perhaps before the separator
            cell += u'\\';
        } else if (shape == 3) {
            cell.clear();
        }
        line += cell;
    }
    if (rng() % 2) {  // cut or lengthen to a step edge
        const size_t edge = size_t(edges[rng() % std::size(edges)]);
        while (line.size() < edge)
            line += rng() % 4 ? u'a' : sep;
        line.resize(edge);
    }
    return line;
}

/// Two pages, the second unreadable: text copied to the end of the first faults when read
/// past its end.
class CGuardedEnd {
public:
    CGuardedEnd() : m_page(size_t(sysconf(_SC_PAGESIZE)))
    {
        m_pages = mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_pages != MAP_FAILED && mprotect(static_cast<char*>(m_pages) + m_page, m_page, PROT_NONE) != 0) {
            munmap(m_pages, 2 * m_page);
            m_pages = MAP_FAILED;
        }
    }
    ~CGuardedEnd()
    {
        if (m_pages != MAP_FAILED)
            munmap(m_pages, 2 * m_page);
    }
    CGuardedEnd(const CGuardedEnd&) = delete;
    CGuardedEnd& operator=(const CGuardedEnd&) = delete;
    bool Ready() const { return m_pages != MAP_FAILED; }
    size_t PageBytes() const { return m_page; }
    /// The units of text at the end of the readable page (text shorter than half a page).
    char16_t* Put(const std::u16string& text)
    {
        char16_t* const at = reinterpret_cast<char16_t*>(static_cast<char*>(m_pages) + m_page) - text.size();
        std::copy(text.begin(), text.end(), at);
        return at;
    }

private:
    size_t m_page;
    void* m_pages = MAP_FAILED;
};

TEST(ConvertCells, TheSplitUpToAColumnGivesTheFullSplitsFirstCells)
{
    // Each line ends at a page that cannot be read, so a read past its end faults.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* const pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    const std::unique_ptr<void, std::function<void(void*)>> unmap(pages, [page](void* at) { munmap(at, 2 * page); });
    char16_t* const pageEnd = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page);
    const std::vector<CSplitModeCase> modes = SplitModes();
    std::mt19937 rng(17517);
    for (const CSplitModeCase& m : modes) {
        SCOPED_TRACE(m.name);
        const CSV& mode = m.mode;
        const char16_t sep = mode.m_szDelimiter[0];
        for (int round = 0; round < 4000; ++round) {
            const std::u16string line = SeededCellLine(rng, mode);
            const int32_t n = int32_t(line.size());
            ASSERT_LT(size_t(n), page / 2);
            char16_t* const at = pageEnd - n;
            std::copy(line.begin(), line.end(), at);
            SCOPED_TRACE(::testing::PrintToString(std::vector<int>(line.begin(), line.end())));
            std::vector<CBeginEnd> full, scanned;
            ov::conv1::ScanConvertCells(mode, at, n, full);
            int32_t unused = 0;
            CsvColumnRangeOf(&mode, at, n, 0, 0x7FFFFFFF, &unused, false, &scanned, nullptr, nullptr);
            ASSERT_EQ(full, scanned);
            const size_t choices[] = {0, 1, 1 + rng() % 16, full.size(), full.size() + 1, size_t(1) << 31,
                                      std::numeric_limits<size_t>::max()};
            const size_t asked = choices[rng() % std::size(choices)];
            SCOPED_TRACE(testing::Message() << asked << " cells asked");
            std::vector<CBeginEnd> first{{7, 9}};
            ov::conv1::ScanConvertCellsTo(mode, at, n, asked, first);
            const size_t want = std::min(std::max<size_t>(asked, 1), full.size());
            ASSERT_GE(first.size(), want);
            first.resize(want);
            EXPECT_EQ(first, std::vector<CBeginEnd>(full.begin(), full.begin() + std::ptrdiff_t(want)));
#if defined(__SSE2__)
            const ECsvKind kind = CsvKindOf(mode);
            const char16_t quote = kind == ECsvKind::Quote ? mode.m_chQ : sep;
            const bool splits = mode.m_nDelimiterLen == 1 && kind != ECsvKind::Escape &&
                                (kind == ECsvKind::Plain || mode.m_chQ != sep);
            const size_t most = std::max<size_t>(asked, 1);
            std::vector<CBeginEnd> all, some;
            char16_t units = 0;
            const bool allSplit = ov::conv1::SplitCellsAtUnitScalar(line.data(), n, sep, quote, all, units);
            const bool someSplit = ov::conv1::SplitCellsAtUnitToSse2(at, n, sep, quote, most, some);
            if (allSplit) {
                ASSERT_TRUE(someSplit);
                const auto until = all.begin() + std::ptrdiff_t(std::min(most, all.size()));
                EXPECT_EQ(some, std::vector<CBeginEnd>(all.begin(), until));
            }
            if (someSplit && splits) {
                ASSERT_GE(some.size(), want);
                some.resize(want);
                EXPECT_EQ(some, first);
            }
#endif
            // Clearing columns lo..hi by its cuts against the reference.
            const int32_t lo = int32_t(rng() % 8), hi = rng() % 8 ? lo + 1 + int32_t(rng() % 6) : 0x7FFFFFFF;
            ov::conv1::CCellWalkBufs bufs;
            const int32_t cuts = ov::conv1::ClearCellsCuts(mode, at, n, lo, hi, bufs);
            std::u16string cleared = line;
            for (int32_t c = cuts; c-- > 0;)
                cleared.erase(size_t(bufs.cells[size_t(c)].m_nBegin),
                              size_t(bufs.cells[size_t(c)].m_nEnd - bufs.cells[size_t(c)].m_nBegin));
            std::u16string text;
            EXPECT_EQ(cleared, DeleteCellsOfLine(mode, line, lo, hi, 1, text) ? text : line) << lo << ".." << hi;
        }
    }
}

// The short moves of a cut line equal memmove for every length up to 80 units and every
// shift between -40 and 40 units (overlapping both ways) and for ranges apart: nothing
// outside the target changes, and a source that ends at an unreadable page is read no
// further than its end.
TEST(ConvertCells, MovingUnitsIsMemmoveForEveryLengthAndOverlap)
{
    CGuardedEnd guard;
    ASSERT_TRUE(guard.Ready());
    std::mt19937 rng(17519);
    for (int32_t n = 0; n <= 80; ++n) {
        for (int32_t shift = -40; shift <= 40; ++shift) {
            SCOPED_TRACE(testing::Message() << n << " units shifted by " << shift);
            std::u16string buffer(200, u'\0');
            for (char16_t& unit : buffer)
                unit = char16_t(rng());
            std::u16string want = buffer;
            const int32_t from = 60, to = from + shift;
            std::memmove(want.data() + to, want.data() + from, size_t(n) * 2);
            ov::conv1::MoveUnits(buffer.data() + to, buffer.data() + from, n);
            ASSERT_EQ(buffer, want);
        }
        // Apart, from a source against an unreadable page.
        std::u16string source(size_t(n), u'\0');
        for (char16_t& unit : source)
            unit = char16_t(rng());
        const char16_t* const at = guard.Put(source);
        std::u16string target(size_t(n) + 16, u'#');
        ov::conv1::MoveUnits(target.data() + 8, at, n);
        EXPECT_EQ(target, std::u16string(8, u'#') + source + std::u16string(8, u'#')) << n;
    }
}

// Deleting one column range and clearing one column find their span by the split at a
// one-unit separator, the separators counted 64 units a step up to the one that ends the
// range's last cell, where no quote comes before it: the same answer as the scanners' span
// (GetColumnSpan), for seeded lines of every mode and the same lines with a quoted cell or a
// lone quote put in at a cell's edge (just past the range, inside it or before it), each
// line ending against an unreadable page, with ranges before, inside, at the end of and
// past the line's cells; the split gives the answer exactly where no quote comes before the
// range's end (quotes behind it leave it to the split), and the product's split of the
// first cells gives the full split's first ones on lines without the quote. Clearing a
// range of cells takes its cuts from the same split: the scanners' cells of the range that
// hold text, answered exactly where the span's split answers.
TEST(ConvertCells, TheSpanOfColumnsBySplitIsTheScannersSpan)
{
    CGuardedEnd guard;
    ASSERT_TRUE(guard.Ready());
    std::mt19937 rng(17518);
    int64_t splitAnswers = 0, behindQuote = 0, clearAnswers = 0, clearBehindQuote = 0;
    for (const CSplitModeCase& m : SplitModes()) {
        SCOPED_TRACE(m.name);
        const CSV& mode = m.mode;
        const char16_t sep = mode.m_szDelimiter[0];
        const ECsvKind kind = CsvKindOf(mode);
        const bool splits = mode.m_nDelimiterLen == 1 && kind != ECsvKind::Escape &&
                            (kind == ECsvKind::Plain || mode.m_chQ != sep);
        const bool quoted = kind == ECsvKind::Quote;  // a quote unit sends a line to the scanners
        const auto checkSpans = [&](const std::u16string& line) {
            const int32_t n = int32_t(line.size());
            ASSERT_LT(size_t(n), guard.PageBytes() / 2);
            const char16_t* const at = guard.Put(line);
            SCOPED_TRACE(::testing::PrintToString(std::vector<int>(line.begin(), line.end())));
            for (int pick = 0; pick < 6; ++pick) {
                const int32_t first = pick == 0 ? 0 : int32_t(rng() % 16);
                const int32_t last = pick == 1 ? 0x7FFFFFFF : first + int32_t(rng() % 4);
                SCOPED_TRACE(testing::Message() << "columns " << first << ".." << last);
                // Where the split must answer: no quote before the separator that ends cell
                // last (or anywhere, when the line has no such separator).
                int32_t stop = 0, seps = 0;
                while (stop < n && !(line[size_t(stop)] == sep && seps++ == last))
                    ++stop;
                const bool quoteBefore =
                    quoted && std::find(line.begin(), line.begin() + stop, mode.m_chQ) != line.begin() + stop;
                const bool quoteBehind =
                    quoted && std::find(line.begin() + stop, line.end(), mode.m_chQ) != line.end();
                for (const bool allowEmpty : {false, true}) {
                    int32_t s0 = -5, k0 = -5, s1 = -5, k1 = -5;
                    bool bySplit = true;
                    const bool scanned = ov::conv1::GetColumnSpan(mode, at, n, first, last, s0, k0, allowEmpty);
                    const bool split =
                        ov::conv1::GetColumnSpanBySplit(mode, at, n, first, last, s1, k1, allowEmpty, &bySplit);
                    ASSERT_EQ(split, scanned) << allowEmpty;
                    if (scanned) {
                        EXPECT_EQ(std::make_pair(s1, k1), std::make_pair(s0, k0)) << allowEmpty;
                    }
#if defined(__SSE2__)
                    EXPECT_EQ(bySplit, splits && n > 0 && !quoteBefore) << allowEmpty;
#endif
                    splitAnswers += bySplit;
                    behindQuote += bySplit && quoteBehind;
                }
                int32_t f0 = -5, t0 = -5, f1 = -5, t1 = -5;
                const bool cut = ov::conv1::DeleteColumnsCut(&mode, at, n, first, last, f0, t0);
                ASSERT_EQ(ov::conv1::DeleteColumnsCut(&mode, at, n, first, last, f1, t1, true), cut);
                if (cut) {
                    EXPECT_EQ(std::make_pair(f1, t1), std::make_pair(f0, t0));
                }
                const bool clear = ov::conv1::ClearColumnCut(mode, at, n, first, f0, t0);
                ASSERT_EQ(ov::conv1::ClearColumnCut(mode, at, n, first, f1, t1, true), clear);
                if (clear) {
                    EXPECT_EQ(std::make_pair(f1, t1), std::make_pair(f0, t0));
                }
                // The cuts of clearing the range straight from the split: the scanners'
                // cells of the range that hold text, wherever the split answers.
                std::vector<CBeginEnd> scannedCells, wantCuts, cuts{{7, 9}};
                ov::conv1::ScanConvertCells(mode, at, n, scannedCells);
                for (size_t c = size_t(first); c < scannedCells.size() && c <= size_t(last); ++c)
                    if (scannedCells[c].m_nEnd > scannedCells[c].m_nBegin)
                        wantCuts.push_back(scannedCells[c]);
                const int32_t answered = ov::conv1::ClearCutsBySplit(mode, at, n, first, last, cuts);
#if defined(__SSE2__)
                EXPECT_EQ(answered >= 0, splits && n > 0 && !quoteBefore);
#endif
                if (answered >= 0) {
                    EXPECT_EQ(cuts, wantCuts);
                    EXPECT_EQ(size_t(answered), cuts.size());
                } else {
                    EXPECT_TRUE(cuts.empty());
                }
                clearAnswers += answered >= 0;
                clearBehindQuote += answered >= 0 && quoteBehind && !wantCuts.empty();
                ov::conv1::CCellWalkBufs bufs;
                const int32_t count = ov::conv1::ClearCellsCuts(mode, at, n, first, last, bufs);
                ASSERT_GE(count, 0);
                EXPECT_EQ(std::vector<CBeginEnd>(bufs.cells.begin(), bufs.cells.begin() + count), wantCuts);
            }
        };
        for (int round = 0; round < 4000; ++round) {
            const std::u16string line = SeededCellLine(rng, mode);
            const int32_t n = int32_t(line.size());
            std::vector<CBeginEnd> all;
            char16_t units = 0;
            const bool plainLine = ov::conv1::SplitCellsAtUnitScalar(line.data(), n, sep, mode.m_chQ, all, units);
#if defined(__SSE2__)
            // The split of the first cells that the cell walks take, against the full split of
            // a line without the quote.
            if (plainLine) {
                const char16_t* const at = guard.Put(line);
                std::vector<CBeginEnd> cells{{7, 9}};
                for (const size_t most : {size_t(1), size_t(2), size_t(1 + rng() % 16), all.size(), all.size() + 1}) {
                    ASSERT_TRUE(ov::conv1::SplitCellsAtUnitToSse2(at, n, sep, mode.m_chQ, most, cells)) << most;
                    EXPECT_EQ(cells, std::vector<CBeginEnd>(all.begin(), all.begin() + std::ptrdiff_t(std::min(
                                                                                           most, all.size()))))
                        << most;
                }
            }
#endif
            checkSpans(line);
            if (plainLine) {
                // A quoted cell (with a separator inside) or a lone quote at the start or the
                // end of one of the line's cells.
                const CBeginEnd cell = all[rng() % all.size()];
                const std::u16string q(1, mode.m_chQ);
                const std::u16string put = rng() % 2 ? q + u"x" + sep + u"y" + q + sep : q;
                std::u16string changed = line;
                changed.insert(size_t(rng() % 2 ? cell.m_nBegin : cell.m_nEnd), put);
                checkSpans(changed);
            }
        }
    }
    // The seeded lines reach the split road, also with quotes behind the range.
    EXPECT_GT(splitAnswers, 1000);
    EXPECT_GT(behindQuote, 1000);
#if defined(__SSE2__)
    EXPECT_GT(clearAnswers, 1000);
    EXPECT_GT(clearBehindQuote, 500);
#endif
}

// ---- The document's cell deletion ----------------------------------------------------------

struct CCellPlan {
    int64_t stopAt = -1;
    int64_t faultLine = -1;
    ov::HRESULT faultStatus = 0;
    int64_t logFaultLine = -1;  // the line whose note in the cut logs finds no memory
};
CCellPlan g_cellPlan;
void ApplyCellPlan(CThreadConvert1Data& data)
{
    data.m_nStopAtItem = g_cellPlan.stopAt;
    data.m_nLogFaultLine = g_cellPlan.logFaultLine;
    data.m_nFaultLine = g_cellPlan.faultLine;
    data.m_nFaultStatus = g_cellPlan.faultStatus;
}

/// What the user sees of a document: its lines with their ends, the change marks, the
/// separator positions, what undo and redo offer and the modified flag.
struct CSeen {
    std::vector<std::u16string> lines;
    std::vector<bool> changed;
    std::vector<int32_t> sepPos;
    size_t undo = 0, redo = 0;
    bool modified = false;
    bool operator==(const CSeen&) const = default;
};

CSeen SeenOf(CTestDoc& doc)
{
    CSeen seen;
    seen.lines = SavedLines(doc);
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        seen.changed.push_back((doc.RecordAt(y)->m_wFlags & LineFlag::Changed) != 0);
    seen.sepPos = doc.m_anSepPos;
    seen.undo = doc.m_UndoList.Size();
    seen.redo = doc.m_RedoList.Size();
    seen.modified = doc.m_bModified != 0;
    return seen;
}

/// What the way back of a deletion over lines in memory gives each record: its block, its
/// stored bytes and marks, and the block's character flags.
struct CRecordSeen {
    const StrStruct* text;
    uint32_t cbStored;
    uint16_t wFlags;
    uint8_t byFlags;
    uint8_t charFlags;
    bool operator==(const CRecordSeen&) const = default;
};

std::vector<CRecordSeen> RecordsOf(CDocCore& doc)
{
    std::vector<CRecordSeen> records;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const StrStruct* block = rec->m_pText;
        records.push_back({block, rec->m_cbStored, rec->m_wFlags, rec->m_byFlags,
                           block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0)});
    }
    return records;
}

/// Character flags (not zero) on every block of the lines in memory, so that a way back
/// that forgets them shows.
void MarkCharFlags(CDocCore& doc, int64_t every = 1)
{
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        if (StrStruct* block = doc.RecordAt(y)->m_pText; block && block != &EmptyStrStruct)
            block->m_byCharFlags = uint8_t(1 + y / every % 7);
}

class DeleteCellTest : public ::testing::TestWithParam<EStore> {
protected:
    void Open(int lines)
    {
        std::vector<std::u16string> text;
        for (int i = 0; i < lines; ++i)
            text.push_back(u"a" + std::u16string(size_t(i % 5 + 1), u'x') + u",b" + std::u16string(size_t(i % 3), u'y') +
                           u",c,d");
        m_doc = std::make_unique<CConvertDoc>();
        ASSERT_TRUE(m_doc->Fill(GetParam(), text));
        m_doc->doc.m_nCsvMode = m_modes.AddMode(Comma());
        m_doc->doc.m_anSepPos = {10, 20, 30, 40};
        m_doc->doc.m_nConvertSlotsForTest = 4;
        m_doc->doc.m_nConvertMinItemsForTest = 2;
    }
    CModeScope m_modes;
    std::unique_ptr<CConvertDoc> m_doc;
};

TEST_P(DeleteCellTest, ACancelOrAFailurePartWayPutsEveryLineBack)
{
    struct CCase {
        const char* name;
        int mode;
        CCellPlan plan;
        ov::HRESULT result;
    };
    const CCase cases[] = {
        {"cancel_delete", 2, {40, -1, 0}, E_ABORT_CELLS_},
        {"cancel_clear", 1, {7, -1, 0}, E_ABORT_CELLS_},
        {"store_fails_delete", 2, {-1, 55, E_FAIL_}, E_FAIL_},
        {"out_of_memory_clear", 1, {-1, 30, E_OUTOFMEMORY_}, E_OUTOFMEMORY_},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(100);
        const CSeen before = SeenOf(m_doc->doc);
        g_cellPlan = c.plan;
        m_doc->doc.m_pConvertSeamForTest = &ApplyCellPlan;
        EXPECT_EQ(m_doc->doc.DeleteCell(1, 2, 0, 100, c.mode), c.result);
        m_doc->doc.m_pConvertSeamForTest = nullptr;
        EXPECT_EQ(SeenOf(m_doc->doc), before);
        EXPECT_TRUE(m_doc->doc.VerifyAllValidPtr());
    }
}

// The old text of a block of many lines is measured and copied in parts (on every core for
// lines in memory) when there is no undo copy to share: a failure or a cancel far down
// still puts every line back as it was.
TEST_P(DeleteCellTest, AWayBackOfManyPartsPutsEveryLineBack)
{
    constexpr int Lines = 140000;
    const struct {
        const char* name;
        int mode;
        CCellPlan plan;
        ov::HRESULT result;
    } cases[] = {
        {"store_fails_delete", 2, {-1, 131000, E_FAIL_}, E_FAIL_},
        {"cancel_clear", 1, {70000, -1, 0}, E_ABORT_CELLS_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Lines);
        m_doc->doc.GetEditState().m_bHistoryOff = true;  // no undo copy: the way back copies
        const CSeen before = SeenOf(m_doc->doc);
        g_cellPlan = c.plan;
        m_doc->doc.m_pConvertSeamForTest = &ApplyCellPlan;
        EXPECT_EQ(m_doc->doc.DeleteCell(1, 2, 0, Lines, c.mode), c.result);
        m_doc->doc.m_pConvertSeamForTest = nullptr;
        EXPECT_TRUE(SeenOf(m_doc->doc) == before);
        m_doc->doc.GetEditState().m_bHistoryOff = false;
    }
}

TEST_P(DeleteCellTest, UndoRestoresTheBlockInOneStep)
{
    // A block inside the document, one ending at its last line (which has no line end) and
    // the whole document: undo gives every line back as a save writes it, redo the deletion.
    const struct {
        int64_t top, bottom;
    } blocks[] = {{10, 30}, {30, 60}, {0, 60}};
    for (const auto& block : blocks) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << block.top << ".." << block.bottom << " mode " << mode);
            Open(60);
            const CSeen before = SeenOf(m_doc->doc);
            std::vector<std::u16string> want = m_doc->Lines();
            for (int64_t y = block.top; y < block.bottom; ++y) {
                std::u16string text;
                if (DeleteCellsOfLine(Comma(), want[size_t(y)], 1, 2, mode, text))
                    want[size_t(y)] = text;
            }
            EXPECT_EQ(m_doc->doc.DeleteCell(2, 1, block.top, block.bottom, mode), 0);
            EXPECT_EQ(m_doc->Lines(), want);
            const std::vector<std::u16string> deleted = SavedLines(m_doc->doc);
            EXPECT_TRUE(m_doc->doc.m_bModified);
            EXPECT_TRUE(UndoOnce(m_doc->doc, false));
            const CSeen undone = SeenOf(m_doc->doc);
            EXPECT_EQ(undone.lines, before.lines);
            EXPECT_EQ(undone.undo, before.undo);
            EXPECT_TRUE(UndoOnce(m_doc->doc, true));
            EXPECT_EQ(SavedLines(m_doc->doc), deleted);
        }
    }
}

TEST_P(DeleteCellTest, MissingCellsRecordNoStep)
{
    Open(20);
    const CSeen before = SeenOf(m_doc->doc);
    EXPECT_EQ(m_doc->doc.DeleteCell(7, 9, 0, 20, 2), 0);
    EXPECT_EQ(m_doc->doc.DeleteCell(7, 9, 0, 20, 1), 0);
    EXPECT_EQ(SeenOf(m_doc->doc), before);
}

TEST_P(DeleteCellTest, OutOfMemoryAgainOnTheWayBackKeepsOneUndoOfTheBlock)
{
    // The run runs out of memory at line 30, and putting line 10 back finds none either:
    // line 10 keeps its new text, marked changed, and one Undo gives the block back. With
    // the history off the line is still marked and the document modified, except in
    // memory, where the way back needs no memory.
    struct CCase {
        const char* name;
        int mode;
        bool history;
    };
    const CCase cases[] = {{"delete", 2, true}, {"clear", 1, true}, {"clear_history_off", 1, false}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        Open(41);
        m_doc->doc.m_nConvertSlotsForTest = 1;  // one worker: the lines before 30 are the converted ones
        m_doc->doc.GetEditState().m_bHistoryOff = !c.history;
        const CSeen before = SeenOf(m_doc->doc);
        g_cellPlan = {-1, 30, E_OUTOFMEMORY_};
        m_doc->doc.m_pConvertSeamForTest = &ApplyCellPlan;
        m_doc->doc.m_nLineRestoreFaultForTest = 10;
        EXPECT_EQ(m_doc->doc.DeleteCell(1, 2, 0, 40, c.mode), E_OUTOFMEMORY_);
        m_doc->doc.m_pConvertSeamForTest = nullptr;
        m_doc->doc.m_nLineRestoreFaultForTest = -1;
        const CSeen after = SeenOf(m_doc->doc);
        if (!c.history && GetParam() == EStore::Memory) {
            // With no undo copy, lines in memory are rebuilt in their own blocks, which
            // needs no memory: every line is back, line 10 too.
            EXPECT_EQ(after, before);
            EXPECT_TRUE(m_doc->doc.VerifyAllValidPtr());
            continue;
        }
        std::vector<std::u16string> want = before.lines;
        std::u16string text;
        ASSERT_TRUE(DeleteCellsOfLine(Comma(), want[10], 1, 2, c.mode, text));
        want[10] = text;
        EXPECT_EQ(after.lines, want);
        for (size_t y = 0; y < after.changed.size(); ++y)
            EXPECT_EQ(after.changed[y], y == 10 || before.changed[y]) << y;
        EXPECT_TRUE(after.modified);
        EXPECT_TRUE(m_doc->doc.VerifyAllValidPtr());
        if (c.history) {
            EXPECT_GT(after.undo, before.undo);
            EXPECT_TRUE(UndoOnce(m_doc->doc, false));
            EXPECT_EQ(TextLines(m_doc->doc), before.lines);
            EXPECT_EQ(m_doc->doc.m_UndoList.Size(), before.undo);
        } else {
            EXPECT_EQ(after.undo, 0u);
        }
    }
}

TEST_P(DeleteCellTest, LinesHiddenByTheFilterStayAsTheyAre)
{
    // As every conversion: with the filter on its hidden lines are left alone, with the
    // filter switched off they change too; Undo gives the block back either way.
    for (const int mode : {1, 2}) {
        for (const bool filterOff : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (filterOff ? " filter off" : " filter on"));
            Open(20);
            SetFilterInForce(m_doc->doc, true);
            m_doc->doc.m_bFilterOff = filterOff ? 1 : 0;
            const int64_t hidden[] = {2, 7, 8, 14};
            for (const int64_t y : hidden)
                m_doc->doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
            const std::vector<std::u16string> before = m_doc->Lines();
            std::vector<std::u16string> want = before;
            for (int64_t y = 2; y < 15; ++y) {
                std::u16string text;
                const bool isHidden = std::find(std::begin(hidden), std::end(hidden), y) != std::end(hidden);
                if ((filterOff || !isHidden) && DeleteCellsOfLine(Comma(), want[size_t(y)], 1, 2, mode, text))
                    want[size_t(y)] = text;
            }
            EXPECT_EQ(m_doc->doc.DeleteCell(1, 2, 2, 15, mode), 0);
            EXPECT_EQ(m_doc->Lines(), want);
            EXPECT_TRUE(UndoOnce(m_doc->doc, false));
            EXPECT_EQ(m_doc->Lines(), before);
        }
    }
}

// With the history off, or a block too large to undo (the user goes on without undo), a
// deletion records no step: the lines lose their cells, exactly the changed lines are
// marked, the document is modified and undo and redo offer nothing; a stop part-way puts
// every line, its mark and the modified flag back (the way back copies the block itself).
TEST_P(DeleteCellTest, WithoutAnUndoCopyTheDeletionAndItsWayBack)
{
    const unsigned savedLimit = g_HostSettings.m_nMaxUndoLines;
    for (const bool tooLarge : {false, true}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(std::string(tooLarge ? "too large to undo" : "history off") + (stop ? " stopped" : " done"));
            Open(100);
            if (tooLarge)
                g_HostSettings.m_nMaxUndoLines = 10;
            else
                m_doc->doc.GetEditState().m_bHistoryOff = true;
            const CSeen before = SeenOf(m_doc->doc);
            std::vector<std::u16string> want = before.lines;
            for (std::u16string& line : want) {
                std::u16string text;
                if (DeleteCellsOfLine(Comma(), line, 1, 1, 2, text))
                    line = text;
            }
            const bool memory = GetParam() == EStore::Memory;
            if (memory)
                MarkCharFlags(m_doc->doc);
            const std::vector<CRecordSeen> records = RecordsOf(m_doc->doc);
            g_cellPlan = stop ? CCellPlan{60, -1, 0} : CCellPlan{};
            m_doc->doc.m_pConvertSeamForTest = &ApplyCellPlan;
            const ov::HRESULT r = m_doc->doc.DeleteCell(1, 1, 0, 100, 2);
            m_doc->doc.m_pConvertSeamForTest = nullptr;
            g_HostSettings.m_nMaxUndoLines = savedLimit;
            m_doc->doc.GetEditState().m_bHistoryOff = false;
            const CSeen after = SeenOf(m_doc->doc);
            EXPECT_TRUE(m_doc->doc.VerifyAllValidPtr());
            if (stop) {
                EXPECT_EQ(r, E_ABORT_CELLS_);
                EXPECT_EQ(after, before);
                if (memory) {
                    EXPECT_EQ(RecordsOf(m_doc->doc), records);
                }
                continue;
            }
            EXPECT_EQ(r, 0);
            EXPECT_EQ(after.lines, want);
            for (size_t y = 0; y < want.size(); ++y)
                EXPECT_EQ(after.changed[y], before.changed[y] || want[y] != before.lines[y]) << y;
            EXPECT_TRUE(after.modified);
            EXPECT_EQ(after.undo, 0u);
            EXPECT_EQ(after.redo, 0u);
            EXPECT_FALSE(UndoOnce(m_doc->doc, false));
            EXPECT_EQ(SeenOf(m_doc->doc), after);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, DeleteCellTest,
                         ::testing::Values(EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le),
                         [](const ::testing::TestParamInfo<EStore>& info) {
                             std::string name = StoreName(info.param);
                             std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
                             return name;
                         });

TEST(DeleteCellHex, BytesGoThreeUnitsEachAndClearingIsRefused)
{
    CConvertDoc d;
    ASSERT_TRUE(d.Fill(EStore::Memory, {HexLine(4), HexLine(2), HexLine(4)}));
    d.doc.m_nCodePage = 65540;
    d.doc.m_nCsvMode = 0;
    const std::vector<std::u16string> before = d.Lines();
    EXPECT_EQ(d.doc.DeleteCell(1, 1, 0, 3, 1), E_INVALIDARG_);
    EXPECT_EQ(d.Lines(), before);
    EXPECT_EQ(d.doc.DeleteCell(2, 1, 0, 3, 2), 0);
    EXPECT_EQ(d.Lines(), (std::vector<std::u16string>{HexLine(4).substr(0, 3) + HexLine(4).substr(9),
                                                      HexLine(2).substr(0, 3),
                                                      HexLine(4).substr(0, 3) + HexLine(4).substr(9)}));
    EXPECT_TRUE(UndoOnce(d.doc, false));
    EXPECT_EQ(d.Lines(), before);
}

// ---- Seeded cell deletions and the line heaps -------------------------------------------

/// Seeded cells of the mode joined by LF or CR LF line ends (empty and short rows among
/// them), a few lines marked changed already.
struct CSeededCells {
    std::vector<std::u16string> lines;
    std::u16string text;
    std::vector<int64_t> marked;
};

CSeededCells SeedCellText(std::mt19937& rng, int count, const CCellMode& m)
{
    CSeededCells seeded;
    seeded.lines = SeededCells(rng, count, m.sep, m.kind);
    for (size_t y = 0; y < seeded.lines.size(); ++y) {
        seeded.text += seeded.lines[y];
        if (y + 1 < seeded.lines.size())
            seeded.text += rng() % 3 == 0 ? u"\r\n" : u"\n";
        if (rng() % 7 == 0)
            seeded.marked.push_back(int64_t(y));
    }
    return seeded;
}

bool FillSeeded(CTestDoc& doc, std::unique_ptr<CTempTestFile>& file, EDocStorage storage, const CSeededCells& seeded,
                CModeScope& modes, const CSV& mode, int workers)
{
    if (!FillDocument(doc, storage, seeded.text, file))
        return false;
    doc.m_nCsvMode = modes.AddMode(mode);
    doc.m_nConvertSlotsForTest = workers;
    doc.m_nConvertMinItemsForTest = 2;
    for (const int64_t y : seeded.marked)
        doc.RecordAt(y)->m_wFlags |= LineFlag::Changed;
    return true;
}

std::vector<uint8_t> LineEndsOf(CDocCore& doc)
{
    std::vector<uint8_t> ends;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        ends.push_back(uint8_t(doc.GetReturnType(y)));
    return ends;
}

// The document's cell deletion on seeded documents in memory and in UTF-16 and UTF-8 files
// read in place, with the history on and off: the lines equal the serial deletion's, the
// changed lines are marked, one Undo gives them back and Redo the deletion; a stop or a
// failure at a seeded line leaves every line, its end, its change mark, the modified flag
// and the history as they were.
TEST(DeleteCellSeeded, TheDocumentsDeletionAndItsWayBackOnSeededDocuments)
{
    std::mt19937 rng(1231);
    const EDocStorage storages[] = {EDocStorage::Memory, EDocStorage::Utf16File, EDocStorage::Utf8File};
    for (const CCellMode& m : CellModes()) {
        for (const EDocStorage storage : storages) {
            for (const int workers : {1, 2, 4, 15}) {
                const CSeededCells seeded = SeedCellText(rng, 300, m);
                const int mode = rng() % 2 ? 2 : 1;
                const int32_t lo = int32_t(rng() % 3), hi = lo + int32_t(rng() % 3);
                const int64_t top = int64_t(rng() % 20), bottom = int64_t(seeded.lines.size()) - int64_t(rng() % 20);
                SCOPED_TRACE(std::string(m.name) + " storage " + std::to_string(int(storage)) + " workers " +
                             std::to_string(workers) + " mode " + std::to_string(mode) + " cells " +
                             std::to_string(lo) + ".." + std::to_string(hi));
                std::vector<std::u16string> want = seeded.lines;
                for (int64_t y = top; y < bottom; ++y) {
                    std::u16string text;
                    if (DeleteCellsOfLine(m.mode, want[size_t(y)], lo, hi, mode, text))
                        want[size_t(y)] = text;
                }
                for (int step = 0; step < 6; ++step) {
                    const int fault = step % 3;
                    const bool history = step < 3;
                    SCOPED_TRACE(std::string(fault == 0 ? "done" : fault == 1 ? "stopped" : "failed") +
                                 (history ? "" : ", history off"));
                    CModeScope modes;
                    CConvertDoc d;
                    CTestDoc& doc = d.doc;
                    ASSERT_TRUE(FillSeeded(doc, d.file, storage, seeded, modes, m.mode, workers));
                    doc.GetEditState().m_bHistoryOff = !history;
                    // The cut logs' way back (lines in memory, the history off) rebuilds
                    // each line in its own block: its record comes back field by field.
                    const bool memory = storage == EDocStorage::Memory && !history;
                    // Flags that change at every line, in runs of lines (which the notes
                    // keep once a run) or nowhere.
                    const int64_t every[] = {1, 2 + int64_t(rng() % 40), int64_t(1) << 40};
                    if (memory)
                        MarkCharFlags(doc, every[rng() % 3]);
                    const CSeen before = SeenOf(doc);
                    const std::vector<uint8_t> ends = LineEndsOf(doc);
                    const std::vector<CRecordSeen> records = RecordsOf(doc);
                    const int64_t at = top + 1 + int64_t(rng() % uint64_t(bottom - top - 1));
                    g_cellPlan = fault == 1 ? CCellPlan{at, -1, 0}
                                 : fault == 2 ? CCellPlan{-1, at, rng() % 2 ? E_FAIL_ : E_OUTOFMEMORY_}
                                              : CCellPlan{};
                    doc.m_pConvertSeamForTest = &ApplyCellPlan;
                    const ov::HRESULT r = doc.DeleteCell(hi, lo, top, bottom, mode);
                    doc.m_pConvertSeamForTest = nullptr;
                    if (fault == 0) {
                        EXPECT_EQ(r, 0);
                        EXPECT_EQ(d.Lines(), want);
                        EXPECT_EQ(LineEndsOf(doc), ends);
                        if (want != seeded.lines) {
                            // One step: the changed lines marked, the document modified;
                            // Undo gives the lines back, Redo the deletion as it was.
                            const CSeen done = SeenOf(doc);
                            for (size_t y = 0; y < want.size(); ++y)
                                EXPECT_EQ(done.changed[y], before.changed[y] || want[y] != seeded.lines[y]) << y;
                            EXPECT_TRUE(done.modified);
                            if (!history) {
                                EXPECT_EQ(done.undo, 0u);
                                EXPECT_EQ(done.redo, 0u);
                                continue;
                            }
                            EXPECT_GT(done.undo, before.undo);
                            EXPECT_EQ(done.redo, 0u);
                            EXPECT_TRUE(UndoOnce(doc, false));
                            const CSeen undone = SeenOf(doc);
                            EXPECT_EQ(d.Lines(), seeded.lines);
                            EXPECT_EQ(LineEndsOf(doc), ends);
                            EXPECT_EQ(undone.undo, before.undo);
                            EXPECT_GT(undone.redo, 0u);
                            EXPECT_TRUE(UndoOnce(doc, true));
                            EXPECT_EQ(SeenOf(doc), done);
                            EXPECT_EQ(LineEndsOf(doc), ends);
                        }
                        continue;
                    }
                    // A failing store fails only on a line that changes: elsewhere the
                    // deletion is done.
                    if (r == 0) {
                        EXPECT_EQ(fault, 2);
                        EXPECT_EQ(d.Lines(), want);
                    } else {
                        EXPECT_EQ(r, fault == 1 ? E_ABORT_CELLS_ : g_cellPlan.faultStatus);
                        EXPECT_EQ(SeenOf(doc), before);
                        EXPECT_EQ(LineEndsOf(doc), ends);
                        if (memory) {
                            EXPECT_EQ(RecordsOf(doc), records);
                        }
                    }
                    EXPECT_TRUE(doc.VerifyAllValidPtr());
                }
            }
        }
    }
}

/// Counts the pages taken from the arena platform and given back (the cut logs' chunks),
/// and the bytes live at most, while it lives.
class CPageCount {
public:
    CPageCount()
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_live.clear();
        s_made = s_freed = 0;
        s_bytes = s_peak = 0;
        s_calls = s_failAt = 0;
        ov::detail::ArenaPlatform().pfnAllocPages = &Alloc;
        ov::detail::ArenaPlatform().pfnFreePages = &Free;
    }
    ~CPageCount() { ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform(); }
    CPageCount(const CPageCount&) = delete;
    CPageCount& operator=(const CPageCount&) = delete;

    /// The k-th page request from now on fails (null, or raised as no memory); 0 for none.
    void FailAt(int64_t k, bool raise)
    {
        std::lock_guard<std::mutex> hold(s_lock);
        s_calls = 0;
        s_failAt = k;
        s_raise = raise;
    }
    int64_t Calls() const { return s_calls; }
    int64_t Made() const { return s_made; }
    int64_t Freed() const { return s_freed; }
    uint64_t LiveBytes() const { return s_bytes; }
    uint64_t PeakBytes() const { return s_peak; }
    /// Starts the peak again from the bytes live now.
    void ResetPeak() { s_peak = s_bytes; }

private:
    static void* Alloc(uint64_t n)
    {
        bool fail = false, raise = false;
        {
            std::lock_guard<std::mutex> hold(s_lock);
            fail = ++s_calls == s_failAt;
            raise = s_raise;
        }
        if (fail && raise)
            ov::RaiseNoMemory();
        if (fail)
            return nullptr;
        void* p = ov::detail::DefaultArenaPlatform().pfnAllocPages(n);
        if (p) {
            std::lock_guard<std::mutex> hold(s_lock);
            s_live[p] = n;
            ++s_made;
            s_bytes += n;
            s_peak = std::max(s_peak, s_bytes);
        }
        return p;
    }
    static void Free(void* p)
    {
        {
            std::lock_guard<std::mutex> hold(s_lock);
            if (const auto it = s_live.find(p); it != s_live.end()) {
                s_bytes -= it->second;
                s_live.erase(it);
                ++s_freed;
            }
        }
        ov::detail::DefaultArenaPlatform().pfnFreePages(p);
    }
    static inline std::mutex s_lock;
    static inline std::map<void*, uint64_t> s_live;
    static inline int64_t s_made = 0, s_freed = 0, s_calls = 0, s_failAt = 0;
    static inline bool s_raise = false;
    static inline uint64_t s_bytes = 0, s_peak = 0;
};

/// Bytes taken from the blocks of the document's line heaps.
int64_t HeapBytesInUse(const CDocCore& doc)
{
    int64_t used = 0;
    for (const CTextHeap* heap : doc.m_aHeaps)
        for (const CVirtualMap* block : heap->m_apBlocks)
            used += block->m_pCur - block->m_pBase;
    return used;
}

/// A document in memory of the lines in the comma mode, run on workers workers.
bool FillCommaInMemory(CConvertDoc& d, CModeScope& modes, const std::vector<std::u16string>& lines, int workers)
{
    if (!d.Fill(EStore::Memory, lines))
        return false;
    d.doc.m_nCsvMode = modes.AddMode(Comma());
    d.doc.m_nConvertSlotsForTest = workers;
    d.doc.m_nConvertMinItemsForTest = 2;
    return true;
}

// A deletion or a clear of cells never makes a line longer: lines held in memory keep
// their text in their own blocks, so that repeated deletions, with the history off or on,
// take nothing more from the line heaps than the workers' own buffers of the first run.
TEST(DeleteCellSeeded, RepeatedDeletionsInMemoryKeepTheLineHeapsFlat)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 20000; ++i) {
        std::u16string line;
        for (int c = 0; c < 8; ++c)
            line += (c ? u"," : u"") + std::u16string(size_t(3 + (i + c) % 5), char16_t(u'a' + c));
        lines.push_back(line);
    }
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "history on" : "history off");
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(FillCommaInMemory(d, modes, lines, 4));
        d.doc.GetEditState().m_bHistoryOff = !history;
        std::vector<std::u16string> want = lines;
        auto deleteInWant = [&](int mode) {
            for (std::u16string& line : want) {
                std::u16string text;
                if (DeleteCellsOfLine(Comma(), line, 1, 1, mode, text))
                    line = text;
            }
        };
        ASSERT_EQ(d.doc.DeleteCell(1, 1, 0, 20000, 1), 0);  // the workers' buffers are made
        deleteInWant(1);
        const int64_t start = HeapBytesInUse(d.doc);
        for (int run = 0; run < 5; ++run) {
            SCOPED_TRACE(run);
            const int mode = run % 2 ? 1 : 2;
            deleteInWant(mode);
            CPageCount pages;
            ASSERT_EQ(d.doc.DeleteCell(1, 1, 0, 20000, mode), 0);
            EXPECT_EQ(HeapBytesInUse(d.doc), start);
            // The cut logs' chunks (with the history off) are all given back.
            EXPECT_EQ(pages.Made(), pages.Freed());
            EXPECT_EQ(pages.LiveBytes(), 0u);
        }
        EXPECT_EQ(d.Lines(), want);
        d.doc.GetEditState().m_bHistoryOff = false;
    }
}

/// Makes every new block of the line heaps fail (no pages, no disk) and takes the room left
/// in the current ones; puts both back when it goes.
struct CHeapsFull {
    explicit CHeapsFull(CDocCore& doc) : m_doc(doc)
    {
        for (CTextHeap* heap : doc.m_aHeaps) {
            m_ends.push_back(heap->m_pBlockEnd);
            if (heap->m_pBlock)
                heap->m_pBlockEnd = heap->m_pBlock->m_pCur;
        }
        ov::detail::CArenaPlatform& platform = ov::detail::ArenaPlatform();
        platform.pfnAllocPages = [](uint64_t) -> void* { return nullptr; };
        platform.pfnReserveFileSpace = [](ov::FileHandle, uint64_t) { return 28; };  // no room on the disk
        platform.pfnGetFreeDiskSpace = [](const char16_t*, uint64_t& bytes) {
            bytes = 0;
            return true;
        };
    }
    ~CHeapsFull()
    {
        ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
        for (size_t i = 0; i < m_ends.size() && i < m_doc.m_aHeaps.size(); ++i)
            m_doc.m_aHeaps[i]->m_pBlockEnd = m_ends[i];
    }
    CDocCore& m_doc;
    std::vector<char*> m_ends;
};

// With the line heaps out of room and no block to be had, a deletion in memory with the
// history on still works (its lines shrink in their own blocks), and one that stops
// part-way puts every line back without the heaps (the old lines are longer, so each finds
// its own block too small: it keeps its new text, marked changed, and the deletion's step
// stands) or fails cleanly. With the history off there are no pages for the cut logs
// either: the deletion fails as out of memory before any line changes.
TEST(DeleteCellSeeded, FullLineHeapsNeitherLoseTextNorReportAWrongSuccess)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 200; ++i)
        lines.push_back(u"a" + std::u16string(size_t(i % 5 + 1), u'x') + u",bb,c" + std::u16string(size_t(i % 3), u'y'));
    for (int step = 0; step < 4; ++step) {
        const bool stop = step % 2 != 0, history = step < 2;
        SCOPED_TRACE(std::string(stop ? "stopped" : "done") + (history ? "" : ", history off"));
        CModeScope modes;
        CConvertDoc d;
        ASSERT_TRUE(FillCommaInMemory(d, modes, lines, 1));
        ASSERT_EQ(d.doc.DeleteCell(0, 0, 0, 1, 1), 0);  // the worker's buffers are made
        ASSERT_TRUE(UndoOnce(d.doc, false));
        d.doc.GetEditState().m_bHistoryOff = !history;
        const CSeen before = SeenOf(d.doc);
        std::vector<std::u16string> want = lines;
        for (std::u16string& line : want) {
            std::u16string text;
            if (DeleteCellsOfLine(Comma(), line, 1, 1, 2, text))
                line = text;
        }
        g_cellPlan = stop ? CCellPlan{120, -1, 0} : CCellPlan{};
        d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
        ov::HRESULT r = 0;
        {
            CHeapsFull full(d.doc);
            r = d.doc.DeleteCell(1, 1, 0, 200, 2);
        }
        d.doc.m_pConvertSeamForTest = nullptr;
        const CSeen after = SeenOf(d.doc);
        const std::vector<std::u16string> now = d.Lines();
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
        if (r == 0) {
            EXPECT_FALSE(stop);
            EXPECT_EQ(now, want);
            EXPECT_TRUE(after.modified);
            if (!history)
                continue;
            EXPECT_GT(after.undo, before.undo);
            EXPECT_TRUE(UndoOnce(d.doc, false));
            EXPECT_EQ(d.Lines(), lines);
            continue;
        }
        if (!history) {
            // No pages for the cut logs: nothing changed.
            EXPECT_EQ(r, E_OUTOFMEMORY_);
            EXPECT_EQ(after, before);
            continue;
        }
        // A Stop whose lines are all put back is silent; one after which lines keep their new
        // text says it stopped part-way with them kept as one step Undo takes back, never that
        // nothing was changed (nor that they cannot be undone).
        if (stop)
            EXPECT_EQ(r, after.lines == before.lines ? E_ABORT_CELLS_ : ov::HRESULT(0xA00000A7u));
        else
            EXPECT_EQ(r, E_OUTOFMEMORY_);
        if (after.lines == before.lines) {
            EXPECT_EQ(after, before);
            continue;
        }
        // Some lines kept their new text: each of them is marked changed, the others are
        // as they were, and one Undo gives the whole block back.
        for (size_t y = 0; y < lines.size(); ++y) {
            if (now[y] != lines[y]) {
                EXPECT_EQ(now[y], want[y]) << y;
                EXPECT_TRUE(after.changed[y]) << y;
            }
        }
        EXPECT_TRUE(after.modified);
        EXPECT_GT(after.undo, before.undo);
        EXPECT_TRUE(UndoOnce(d.doc, false));
        EXPECT_EQ(d.Lines(), lines);
    }
}

// ---- The cut logs of a deletion over lines in memory with no undo copy ----------------

// The edge rows of the cut logs, with the history off: lines cut to nothing, cuts at the
// start and at the end of a line, cells of surrogate pairs beside the separators, quoted
// and escaped separators, several cuts in a line. The deletion gives the serial reference's
// lines; a failing store, a note that finds no memory and a stop, each after the other
// lines were stored, give every line, mark, separator position and record back (its block,
// stored bytes, marks and the block's character flags), and every chunk of the logs goes.
TEST(DeleteCellCutLogs, EdgeRowsComeBackRecordByRecord)
{
    struct CRow {
        const char* name;
        int modeIndex;  // into CellModes(): 0 comma, 2 quoted, 3 escape
        std::vector<std::u16string> lines;
        int32_t first, last;
        int mode;
        bool stored = false;  // stored bytes (not zero) on every other record
    };
    // A line of 70,000 cells (more cuts than the short head counts); a 600,000-unit cell (a
    // note larger than a chunk, with short notes after it) among many short lines.
    std::u16string manyCells = u"a";
    for (int c = 1; c < 70000; ++c)
        manyCells += u",a";
    std::vector<std::u16string> bigCell;
    for (int i = 0; i < 6000; ++i)
        bigCell.push_back(i == 100 || i == 3000 ? u"a," + std::u16string(size_t(600000 - i), u'b') + u",c"
                                                : u"a,b" + std::u16string(size_t(i % 4), u'b') + u",c");
    const std::u16string smile = u"\U0001F600", grin = u"\U0001F601";
    const CRow rows[] = {
        {"cut_to_nothing_delete", 0, {u"x", u"y,z", u",", u"q"}, 0, 0, 2},
        {"cut_to_nothing_clear", 0, {u"abc", u"ab,c", u"q"}, 0, 0, 1},
        {"cut_to_nothing_clear_range", 0, {u"abc", u"a,b", u"q"}, 0, 3, 1},
        {"line_start_delete", 0, {u"a,b,c", u"aa,bb", u"aaa"}, 0, 0, 2},
        {"line_end_delete", 0, {u"a,b,c", u"a,b", u"aaa,b"}, 1, 5, 2},
        {"both_edges_clear", 0, {u"ab,c,de", u"a,,b", u"ab,c"}, 0, 2, 1},
        {"surrogates_delete", 0, {smile + u"," + grin + u",x", u"x," + smile + grin, smile + u"," + grin}, 1, 1, 2},
        {"surrogates_clear", 0, {smile + u"," + grin + u",x", grin + u"," + smile, smile}, 0, 1, 1},
        {"surrogates_first_delete", 0, {smile + u"," + grin, smile + smile + u",x"}, 0, 0, 2},
        {"quoted_delete", 2, {u"\"" + smile + u",\"," + grin + u",a", u"\"a,b\",c"}, 0, 0, 2},
        {"quoted_clear", 2, {u"\"" + smile + u",\"," + grin + u",a", u"\"a,b\",c,\"d\""}, 0, 2, 1},
        {"escape_clear", 3, {u"a\\,b,c," + smile, u"x,y\\,z," + grin}, 1, 2, 1},
        {"many_cuts_clear", 0, {u"a,b", manyCells, u"a,b,c"}, 0, 69999, 1},
        {"big_note_delete", 0, bigCell, 1, 1, 2},
        {"stored_bytes_delete", 0, {u"a,b,c", u"aa,bb", u"a,bbb,c", u"a,b"}, 1, 1, 2, true},
    };
    for (const CRow& row : rows) {
        const CCellMode m = CellModes()[size_t(row.modeIndex)];
        std::vector<std::u16string> lines = row.lines;
        lines.push_back(row.lines[0]);  // the last line, where a failure comes
        std::vector<std::u16string> want = lines;
        for (std::u16string& line : want) {
            std::u16string text;
            if (DeleteCellsOfLine(m.mode, line, row.first, row.last, row.mode, text))
                line = text;
        }
        ASSERT_NE(want.back(), lines.back()) << row.name;
        const int64_t last = int64_t(lines.size()) - 1;
        for (const int workers : {1, 3}) {
            for (const int end : {0, 1, 2, 3}) {
                SCOPED_TRACE(std::string(row.name) + " workers " + std::to_string(workers) + " end " +
                             std::to_string(end));
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(EStore::Memory, lines));
                d.doc.m_nCsvMode = modes.AddMode(m.mode);
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 1;
                // The workers' own heaps are made (and kept) by a first run.
                ASSERT_EQ(d.doc.DeleteCell(row.first, row.last, 0, last + 1, row.mode), 0);
                ASSERT_TRUE(UndoOnce(d.doc, false));
                d.doc.GetEditState().m_bHistoryOff = true;
                MarkCharFlags(d.doc);
                if (row.stored)
                    for (int64_t y = 0; y <= last; y += 2)
                        d.doc.RecordAt(y)->m_cbStored = uint32_t(3 + y);
                const CSeen before = SeenOf(d.doc);
                const std::vector<CRecordSeen> records = RecordsOf(d.doc);
                g_cellPlan = end == 1   ? CCellPlan{-1, last, E_FAIL_}
                             : end == 2 ? CCellPlan{-1, -1, 0, last}
                             : end == 3 ? CCellPlan{last, -1, 0}
                                        : CCellPlan{};
                d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
                ov::HRESULT r = 0;
                {
                    CPageCount pages;
                    r = d.doc.DeleteCell(row.first, row.last, 0, last + 1, row.mode);
                    EXPECT_EQ(pages.Made(), pages.Freed());
                    EXPECT_EQ(pages.LiveBytes(), 0u);
                }
                d.doc.m_pConvertSeamForTest = nullptr;
                d.doc.GetEditState().m_bHistoryOff = false;
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                if (end == 0) {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(d.Lines(), want);
                    continue;
                }
                EXPECT_EQ(r, end == 1 ? E_FAIL_ : end == 2 ? E_OUTOFMEMORY_ : E_ABORT_CELLS_);
                EXPECT_EQ(SeenOf(d.doc), before);
                EXPECT_EQ(RecordsOf(d.doc), records);
            }
        }
    }
}

// A note that finds no memory at a seeded line, on seeded documents of every cell mode and
// on one and on several workers: the deletion answers out of memory and every line, mark,
// record and character flag is as before (the line whose note failed was never stored).
TEST(DeleteCellCutLogs, AFailingNoteLeavesEveryLineAsItWas)
{
    std::mt19937 rng(175);
    for (const CCellMode& m : CellModes()) {
        for (const int workers : {1, 4}) {
            const CSeededCells seeded = SeedCellText(rng, 300, m);
            const int mode = rng() % 2 ? 2 : 1;
            const int32_t lo = int32_t(rng() % 3), hi = lo + int32_t(rng() % 3);
            std::vector<int64_t> changing;
            for (size_t y = 0; y < seeded.lines.size(); ++y) {
                std::u16string text;
                if (DeleteCellsOfLine(m.mode, seeded.lines[y], lo, hi, mode, text))
                    changing.push_back(int64_t(y));
            }
            ASSERT_FALSE(changing.empty());
            for (const int64_t at : {changing.front(), changing[changing.size() / 2], changing.back()}) {
                SCOPED_TRACE(std::string(m.name) + " workers " + std::to_string(workers) + " line " +
                             std::to_string(at));
                CModeScope modes;
                CConvertDoc d;
                ASSERT_TRUE(FillSeeded(d.doc, d.file, EDocStorage::Memory, seeded, modes, m.mode, workers));
                d.doc.GetEditState().m_bHistoryOff = true;
                MarkCharFlags(d.doc);
                const CSeen before = SeenOf(d.doc);
                const std::vector<CRecordSeen> records = RecordsOf(d.doc);
                g_cellPlan = CCellPlan{-1, -1, 0, at};
                d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
                EXPECT_EQ(d.doc.DeleteCell(lo, hi, 0, d.doc.GetLineCount(), mode), E_OUTOFMEMORY_);
                d.doc.m_pConvertSeamForTest = nullptr;
                d.doc.GetEditState().m_bHistoryOff = false;
                EXPECT_EQ(SeenOf(d.doc), before);
                EXPECT_EQ(RecordsOf(d.doc), records);
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
            }
        }
    }
}

// Page requests of the cut logs failing at the k-th request, for every k, returning null
// or raising no memory, on one and on four workers: the deletion answers out of memory and
// every line, mark and record is as before, and every chunk made is given back; past the
// last request the deletion succeeds.
TEST(DeleteCellCutLogs, APageRequestFailingAtAnyChunkPutsEveryLineBack)
{
    // Enough lines that one worker's notes of 16 bytes a line take several chunks.
    constexpr int Lines = 300000;
    std::vector<std::u16string> lines;
    for (int i = 0; i < Lines; ++i)
        lines.push_back(u"ab,c" + std::u16string(size_t(8 + i % 5), u'x') + u",d" + std::u16string(size_t(i % 3), u'y'));
    std::vector<std::u16string> want = lines;
    for (std::u16string& line : want) {
        std::u16string text;
        ASSERT_TRUE(DeleteCellsOfLine(Comma(), line, 1, 1, 2, text));
        line = text;
    }
    for (const int workers : {1, 4}) {
        for (const bool raise : {false, true}) {
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(FillCommaInMemory(d, modes, lines, workers));
            ASSERT_EQ(d.doc.DeleteCell(1, 1, 0, Lines, 2), 0);  // the workers' buffers are made
            ASSERT_TRUE(UndoOnce(d.doc, false));
            d.doc.GetEditState().m_bHistoryOff = true;
            MarkCharFlags(d.doc);
            const CSeen before = SeenOf(d.doc);
            const std::vector<CRecordSeen> records = RecordsOf(d.doc);
            bool done = false;
            int64_t k = 1;
            for (; !done && k < 100; ++k) {
                SCOPED_TRACE("workers " + std::to_string(workers) + (raise ? " raised" : " null") + " request " +
                             std::to_string(k));
                CPageCount pages;
                pages.FailAt(k, raise);
                const ov::HRESULT r = d.doc.DeleteCell(1, 1, 0, Lines, 2);
                EXPECT_EQ(pages.Made(), pages.Freed());
                EXPECT_EQ(pages.LiveBytes(), 0u);
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                if (pages.Calls() < k) {
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(d.Lines(), want);
                    done = true;
                    continue;
                }
                EXPECT_EQ(r, E_OUTOFMEMORY_);
                EXPECT_EQ(SeenOf(d.doc), before);
                EXPECT_EQ(RecordsOf(d.doc), records);
            }
            EXPECT_TRUE(done);
            EXPECT_GT(k, 4);  // several chunks were asked for
            d.doc.GetEditState().m_bHistoryOff = false;
        }
    }
}

// A note read back against the logs' first line: far before it (the wide form), at the
// last offset the short form holds and at the first it does not, and after it.
TEST(DeleteCellCutLogs, NotesFarFromTheFirstLineComeBackExactly)
{
    const std::vector<std::u16string> lines = {u"ab,cd,e", u"xy,z,w", u"pq,rs,t"};
    constexpr int64_t Short = int64_t(UINT32_MAX) - 1;  // the last offset of the short form
    for (const int64_t first : {int64_t(0), -(int64_t(1) << 33), -Short, -Short - 1, int64_t(5)}) {
        SCOPED_TRACE(first);
        CConvertDoc d;
        ASSERT_TRUE(d.Fill(EStore::Memory, lines));
        MarkCharFlags(d.doc);
        const CSeen before = SeenOf(d.doc);
        const std::vector<CRecordSeen> records = RecordsOf(d.doc);
        {
            CPageCount pages;
            {
                CConvertCutLogs logs(first);
                CConvertCutChain* chain = logs.Take();
                ASSERT_NE(chain, nullptr);
                for (int64_t y = 0; y < d.doc.GetLineCount(); ++y) {
                    CStrLine* rec = d.doc.RecordAt(y);
                    const std::u16string text(rec->m_pText->Text(), size_t(rec->m_pText->m_nLen));
                    CBeginEnd cuts[2];
                    cuts[0].m_nBegin = 0;
                    cuts[0].m_nEnd = 1;
                    cuts[1].m_nBegin = 3;
                    cuts[1].m_nEnd = 4;
                    ASSERT_TRUE(logs.Note(*chain, y, rec, text.data(), int32_t(text.size()), cuts, 2));
                    const std::u16string kept = text.substr(1, 2) + text.substr(4);
                    ASSERT_TRUE(StoreLineInMemory(rec, kept, nullptr));
                }
                EXPECT_NE(SeenOf(d.doc).lines, before.lines);
                logs.PutBack(&d.doc);
            }
            EXPECT_EQ(pages.Made(), 1);
            EXPECT_EQ(pages.Made(), pages.Freed());
            EXPECT_EQ(pages.LiveBytes(), 0u);
        }
        EXPECT_EQ(SeenOf(d.doc), before);
        EXPECT_EQ(RecordsOf(d.doc), records);
        EXPECT_TRUE(d.doc.VerifyAllValidPtr());
    }
}

// The form of a note whose cut units stay in the line's block, as written and as read back,
// at the line lengths where the forms change: one or two cuts of a line shorter than 2^30
// units take their own 16- and 24-byte notes, a longer line (up to the longest a conversion
// makes) the head's form with its cuts; the length read back is the line's.
TEST(DeleteCellCutLogs, TheFormOfANoteHoldsTheLinesLengthUpToTheLongestLine)
{
    constexpr int32_t Long = int32_t(CutTwoMark), Longest = 0x7FFFFFFF - 64;
    struct CCase {
        int32_t n, count;
        ECutNoteForm form;
        size_t bytes;
    };
    const CCase cases[] = {
        {9, 1, ECutNoteForm::One, sizeof(CConvertCutOne)},
        {Long - 1, 1, ECutNoteForm::One, sizeof(CConvertCutOne)},
        {Long, 1, ECutNoteForm::Line, sizeof(CConvertCutLine) + sizeof(CBeginEnd)},
        {Longest, 1, ECutNoteForm::Line, sizeof(CConvertCutLine) + sizeof(CBeginEnd)},
        {9, 2, ECutNoteForm::Two, sizeof(CConvertCutTwo)},
        {Long - 1, 2, ECutNoteForm::Two, sizeof(CConvertCutTwo)},
        {Long, 2, ECutNoteForm::Line, sizeof(CConvertCutLine) + 2 * sizeof(CBeginEnd)},
        {Longest, 2, ECutNoteForm::Line, sizeof(CConvertCutLine) + 2 * sizeof(CBeginEnd)},
        {Long - 1, 3, ECutNoteForm::Line, sizeof(CConvertCutLine) + 3 * sizeof(CBeginEnd)},
        {Long, 4, ECutNoteForm::Line, sizeof(CConvertCutLine) + 4 * sizeof(CBeginEnd)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " units, " << c.count << " cuts");
        EXPECT_EQ(CConvertCutLogs::NoteForm(c.n, c.count, true), c.form);
        EXPECT_EQ(CConvertCutLogs::NoteForm(c.n, c.count, false), ECutNoteForm::Line);
        // The units stay in the block, so the note reads none of the line's text.
        CStrLine rec{};
        rec.m_pText = &EmptyStrStruct;
        rec.m_wFlags = 0x0123;
        rec.m_byFlags = 0x45;
        CBeginEnd cuts[4];
        for (int32_t k = 0; k < c.count; ++k) {
            cuts[k].m_nBegin = 2 + 3 * k;
            cuts[k].m_nEnd = 3 + 3 * k;
        }
        CConvertCutLogs logs(100);
        CConvertCutChain* chain = logs.Take();
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(logs.Note(*chain, 107, &rec, nullptr, c.n, cuts, c.count, false, true));
        ASSERT_NE(chain->m_pFirst, nullptr);
        const auto* note = reinterpret_cast<const std::byte*>(chain->m_pFirst + 1);
        EXPECT_EQ(chain->m_pFirst->m_cbUsed - sizeof(CConvertCutChunk), c.bytes);
        ASSERT_EQ(CConvertCutLogs::FormAt(note), c.form);
        uint32_t line = 0, length = 0;
        std::memcpy(&line, note, sizeof line);
        std::memcpy(&length, note + sizeof line, sizeof length);
        EXPECT_EQ(line, 7u);
        EXPECT_EQ(int32_t(length & ~(c.form == ECutNoteForm::Line ? 0u : CutOneMark | CutTwoMark)), c.n);
        if (c.form == ECutNoteForm::Line) {
            CConvertCutLine head;
            std::memcpy(&head, note, sizeof head);
            EXPECT_EQ(head.m_nCuts, c.count);
            EXPECT_EQ(head.m_byUnitsInBlock, 1);
            EXPECT_EQ(head.m_byWide, 0);
            EXPECT_EQ(head.m_wFlags, 0x0123);
            EXPECT_EQ(head.m_byFlags, 0x45);
        }
    }
}

// One worker's notes of lines of one or two cuts, line after line: the second line in a row
// with as many cuts turns the first one's note into a run (16 bytes and 8 a line of one
// cut, 12 of two), the run grows by an entry a line, and a line out of the row, a line or
// a cut start past 16 bits, or another count of cuts ends it; the way back reads every
// form. The bytes of the chain after each note, case by case.
TEST(DeleteCellCutLogs, NotesOfLinesInARowBecomeARunOfEightBytesALine)
{
    struct CStep {
        int64_t y;
        int32_t n, begin, count;
        size_t bytes;  // the chain's bytes after the note
    };
    constexpr size_t One = sizeof(CConvertCutOne), Two = sizeof(CConvertCutTwo), Run = sizeof(CConvertCutRun),
                     Entry = sizeof(CConvertCutEntry), EntryTwo = sizeof(CConvertCutEntryTwo);
    const CStep steps[] = {
        {100, 9, 2, 1, One},                                        // a one-cut note
        {101, 9, 2, 1, Run + 2 * Entry},                            // the run of 100 and 101
        {102, 65535, 65535, 1, Run + 3 * Entry},                    // at the edge of 16 bits
        {104, 9, 2, 1, Run + 3 * Entry + One},                      // out of the row
        {105, 65536, 2, 1, Run + 3 * Entry + 2 * One},              // too long for an entry
        {106, 9, 2, 1, Run + 3 * Entry + 3 * One},                  // after a note no run takes
        {107, 9, 65536, 1, Run + 3 * Entry + 4 * One},              // a cut past 16 bits
        {108, 9, 2, 1, Run + 3 * Entry + 5 * One},                  // after a note no run takes
        {109, 9, 2, 2, Run + 3 * Entry + 5 * One + Two},            // two cuts
        {110, 9, 2, 1, Run + 3 * Entry + 5 * One + Two + One},      // after a two-cut note
        {111, 9, 3, 1, 2 * Run + 5 * Entry + 5 * One + Two},        // the run of 110 and 111
        {112, 9, 2, 2, 2 * Run + 5 * Entry + 5 * One + 2 * Two},    // two cuts after a run of one
        {113, 9, 2, 2, 3 * Run + 5 * Entry + 2 * EntryTwo + 5 * One + Two},  // a run of two cuts
        {114, 9, 2, 2, 3 * Run + 5 * Entry + 3 * EntryTwo + 5 * One + Two},
        {115, 9, 2, 1, 3 * Run + 5 * Entry + 3 * EntryTwo + 6 * One + Two},  // one cut after it
    };
    CConvertCutLogs logs(100);
    CConvertCutChain* chain = logs.Take();
    ASSERT_NE(chain, nullptr);
    for (const CStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "line " << step.y);
        CStrLine rec{};
        rec.m_pText = &EmptyStrStruct;
        rec.m_wFlags = uint16_t(0x0100 + step.y);
        rec.m_byFlags = 0x45;
        CBeginEnd cuts[2] = {{step.begin, step.begin + 1}, {step.begin + 3, step.begin + 4}};
        ASSERT_TRUE(logs.Note(*chain, step.y, &rec, nullptr, step.n, cuts, step.count, false, true));
        ASSERT_NE(chain->m_pFirst, nullptr);
        EXPECT_EQ(chain->m_pFirst, chain->m_pLast);
        EXPECT_EQ(chain->m_pFirst->m_cbUsed - sizeof(CConvertCutChunk), step.bytes);
    }
    // The forms as the way back reads them, in order, with the lines each holds.
    const std::byte* at = reinterpret_cast<const std::byte*>(chain->m_pFirst + 1);
    const std::byte* const end = reinterpret_cast<const std::byte*>(chain->m_pFirst) + chain->m_pFirst->m_cbUsed;
    std::vector<std::pair<ECutNoteForm, uint32_t>> forms;
    std::vector<CConvertCutEntryTwo> entries;  // one-cut entries with a first length of 0
    while (at < end) {
        const ECutNoteForm form = CConvertCutLogs::FormAt(at);
        uint32_t line = 0;
        std::memcpy(&line, at, sizeof line);
        forms.emplace_back(form, line);
        if (form == ECutNoteForm::Run) {
            CConvertCutRun run;
            std::memcpy(&run, at, sizeof run);
            at += sizeof run;
            for (uint32_t k = 0; k < run.m_nCount; ++k) {
                CConvertCutEntryTwo entry{};
                if (run.m_nCuts == 2) {
                    std::memcpy(&entry, at, sizeof entry);
                    at += sizeof entry;
                } else {
                    CConvertCutEntry one;
                    std::memcpy(&one, at, sizeof one);
                    at += sizeof one;
                    entry = {one.m_nBegin, 0, 0, one.m_nOldLength, one.m_wFlags, one.m_byFlags, one.m_byCharFlags};
                }
                entries.push_back(entry);
            }
        } else {
            at += form == ECutNoteForm::One ? One : Two;
        }
    }
    const std::vector<std::pair<ECutNoteForm, uint32_t>> wantForms = {
        {ECutNoteForm::Run, 0}, {ECutNoteForm::One, 4}, {ECutNoteForm::One, 5}, {ECutNoteForm::One, 6},
        {ECutNoteForm::One, 7}, {ECutNoteForm::One, 8}, {ECutNoteForm::Two, 9}, {ECutNoteForm::Run, 10},
        {ECutNoteForm::Run, 12}, {ECutNoteForm::One, 15}};
    EXPECT_EQ(forms, wantForms);
    ASSERT_EQ(entries.size(), 8u);
    const int64_t entryLines[] = {100, 101, 102, 110, 111, 112, 113, 114};
    const int32_t entryN[] = {9, 9, 65535, 9, 9, 9, 9, 9}, entryBegin[] = {2, 2, 65535, 2, 3, 2, 2, 2};
    for (size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].m_nOldLength, entryN[k]) << k;
        EXPECT_EQ(entries[k].m_nBegin, entryBegin[k]) << k;
        EXPECT_EQ(entries[k].m_nLength, k < 5 ? 0 : 1) << k;
        EXPECT_EQ(entries[k].m_nSecondBegin, k < 5 ? 0 : 5) << k;
        EXPECT_EQ(entries[k].m_wFlags, 0x0100 + entryLines[k]) << k;
        EXPECT_EQ(entries[k].m_byFlags, 0x45) << k;
    }
    // The workers' road, the entry of a run's next line written without the call and Note
    // for every other line, writes the same bytes; and it writes only the entries of runs.
    CConvertCutLogs quick(100);
    CConvertCutChain* other = quick.Take();
    ASSERT_NE(other, nullptr);
    std::vector<int64_t> inline_;
    StrStruct own{};  // a block of the line's own, for its character flags
    own.m_byCharFlags = 0x21;
    StrStruct* const block = &own;
    for (const CStep& step : steps) {
        CStrLine rec{};
        rec.m_pText = step.y % 2 ? block : &EmptyStrStruct;
        rec.m_wFlags = uint16_t(0x0100 + step.y);
        rec.m_byFlags = 0x45;
        CBeginEnd cuts[2] = {{step.begin, step.begin + 1}, {step.begin + 3, step.begin + 4}};
        if (CConvertCutLogs::NoteInRunInline(*other, step.y, &rec, step.n, cuts, step.count))
            inline_.push_back(step.y);
        else
            ASSERT_TRUE(quick.Note(*other, step.y, &rec, nullptr, step.n, cuts, step.count, false, true));
    }
    EXPECT_EQ(inline_, (std::vector<int64_t>{102, 114}));
    CConvertCutLogs slow(100);
    CConvertCutChain* noted = slow.Take();
    ASSERT_NE(noted, nullptr);
    for (const CStep& step : steps) {
        CStrLine rec{};
        rec.m_pText = step.y % 2 ? block : &EmptyStrStruct;
        rec.m_wFlags = uint16_t(0x0100 + step.y);
        rec.m_byFlags = 0x45;
        CBeginEnd cuts[2] = {{step.begin, step.begin + 1}, {step.begin + 3, step.begin + 4}};
        ASSERT_TRUE(slow.Note(*noted, step.y, &rec, nullptr, step.n, cuts, step.count, false, true));
    }
    ASSERT_EQ(other->m_pFirst->m_cbUsed, noted->m_pFirst->m_cbUsed);
    EXPECT_EQ(std::memcmp(other->m_pFirst + 1, noted->m_pFirst + 1, noted->m_pFirst->m_cbUsed - sizeof(CConvertCutChunk)),
              0);
}

// Turns the seam that keeps the marks in each entry of a run on or off for a scope, and off
// again at its end however the test ends.
struct CMarksEachLineSeam {
    explicit CMarksEachLineSeam(bool on) { g_bCutRunMarksEachLineForTest = on; }
    ~CMarksEachLineSeam() { g_bCutRunMarksEachLineForTest = false; }
    CMarksEachLineSeam(const CMarksEachLineSeam&) = delete;
    CMarksEachLineSeam& operator=(const CMarksEachLineSeam&) = delete;
};

// Lines in a row whose records carry the same marks and whose blocks the same character
// flags keep them once, behind the run's head: a run of one cut takes 2 bytes a line while
// its values fit 8 bits and 4 while they fit 16, a run of two cuts 4 and 8. The form is
// chosen when a short note and the next line start the run; a line whose marks, values or
// count of cuts the run's form cannot take ends it, and lines of differing marks start a
// run with the marks in each entry. Byte by byte as Note writes them, read back as the way
// back reads them, and the same bytes by the workers' inline road.
TEST(DeleteCellCutLogs, LinesOfTheSameMarksKeepThemOnceInARunOfTwoToEightBytesALine)
{
    constexpr size_t One = sizeof(CConvertCutOne), Two = sizeof(CConvertCutTwo), Run = sizeof(CConvertCutRun),
                     Marks = sizeof(CConvertCutRunFlags), Entry = sizeof(CConvertCutEntry),
                     E8 = sizeof(CConvertCutSlim<uint8_t>), E16 = sizeof(CConvertCutSlim<uint16_t>),
                     T8 = sizeof(CConvertCutSlimTwo<uint8_t>), T16 = sizeof(CConvertCutSlimTwo<uint16_t>);
    static_assert(E8 == 2 && E16 == 4 && T8 == 4 && T16 == 8 && Marks == 4);
    StrStruct blockF{}, blockG{};
    blockF.m_byCharFlags = 0x21;
    blockG.m_byCharFlags = 0x22;
    struct CMarks {
        uint16_t w;
        uint8_t by;
        StrStruct* block;
    };
    const CMarks F{0x8100, 0x45, &blockF}, G{0x8100, 0x45, &blockG}, H{0x0100, 0x46, &blockF};
    struct CStep {
        int64_t y;
        int32_t n, begin, count;
        CMarks marks;
        size_t bytes;  // the chain's bytes after the note
    };
    // The first run: lines 100-102 of one byte a value.
    constexpr size_t R1 = Run + Marks + 3 * E8;
    // The second: 103 (a short note first) to 105, 16 bits a value.
    constexpr size_t R2 = R1 + Run + Marks + 3 * E16;
    // The third: 106 (a short note first) to 108, of differing marks.
    constexpr size_t R3 = R2 + Run + 3 * Entry;
    const CStep steps[] = {
        {100, 9, 2, 1, F, One},                             // a short note
        {101, 9, 2, 1, F, Run + Marks + 2 * E8},            // a run of one byte a value
        {102, 255, 255, 1, F, R1},                          // at the edge of 8 bits
        {103, 256, 2, 1, F, R1 + One},                      // too long for the run: a short note
        {104, 9, 2, 1, F, R1 + Run + Marks + 2 * E16},      // with it, a run of 16 bits a value
        {105, 65535, 65535, 1, F, R2},                      // at the edge of 16 bits
        {106, 9, 2, 1, G, R2 + One},                        // other character flags end the run
        {107, 9, 2, 1, H, R2 + Run + 2 * Entry},            // other marks: each entry keeps its own
        {108, 9, 2, 1, F, R3},                              // such a run takes any marks
        {109, 9, 2, 2, F, R3 + Two},                        // two cuts: a short note
        {110, 9, 2, 2, F, R3 + Run + Marks + 2 * T8},       // a run of two cuts, one byte a value
        {111, 300, 2, 2, F, R3 + Run + Marks + 2 * T8 + Two},              // too long for it
        {112, 300, 297, 2, F, R3 + 2 * (Run + Marks) + 2 * T8 + 2 * T16},  // a run of 16 bits
        {113, 9, 2, 2, F, R3 + 2 * (Run + Marks) + 2 * T8 + 3 * T16},      // short values join it
        {114, 9, 2, 1, F, R3 + 2 * (Run + Marks) + 2 * T8 + 3 * T16 + One},  // one cut ends it
        {116, 9, 2, 1, F, R3 + 2 * (Run + Marks) + 2 * T8 + 3 * T16 + 2 * One},  // out of the row
    };
    const auto recordOf = [](const CStep& step) {
        CStrLine rec{};
        rec.m_pText = step.marks.block;
        rec.m_wFlags = step.marks.w;
        rec.m_byFlags = step.marks.by;
        return rec;
    };
    const auto cutsOf = [](const CStep& step) {
        return std::array<CBeginEnd, 2>{CBeginEnd{step.begin, step.begin + 1}, CBeginEnd{step.begin + 3, step.begin + 4}};
    };
    CConvertCutLogs logs(100);
    CConvertCutChain* chain = logs.Take();
    ASSERT_NE(chain, nullptr);
    for (const CStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "line " << step.y);
        const CStrLine rec = recordOf(step);
        const auto cuts = cutsOf(step);
        ASSERT_TRUE(logs.Note(*chain, step.y, &rec, nullptr, step.n, cuts.data(), step.count, false, true));
        ASSERT_NE(chain->m_pFirst, nullptr);
        EXPECT_EQ(chain->m_pFirst, chain->m_pLast);
        EXPECT_EQ(chain->m_pFirst->m_cbUsed - sizeof(CConvertCutChunk), step.bytes);
    }
    // The notes as the way back reads them: each run's form and every line's values.
    struct CRead {
        ECutNoteForm form;
        uint32_t line, runForm, count;
        bool operator==(const CRead&) const = default;
    };
    std::vector<CRead> read;
    std::vector<CConvertCutRunLine> lines;
    const std::byte* at = reinterpret_cast<const std::byte*>(chain->m_pFirst + 1);
    const std::byte* const end = reinterpret_cast<const std::byte*>(chain->m_pFirst) + chain->m_pFirst->m_cbUsed;
    while (at < end) {
        const ECutNoteForm form = CConvertCutLogs::FormAt(at);
        if (form != ECutNoteForm::Run) {
            uint32_t line = 0;
            std::memcpy(&line, at, sizeof line);
            read.push_back({form, line, 0, 1});
            at += form == ECutNoteForm::One ? One : Two;
            continue;
        }
        CConvertCutRun run;
        std::memcpy(&run, at, sizeof run);
        at += sizeof run;
        CConvertCutRunFlags marks{};
        if (run.m_nCuts & CutRunFlagsOnce) {
            std::memcpy(&marks, at, sizeof marks);
            at += sizeof marks;
        }
        read.push_back({form, run.m_nLine, run.m_nCuts, run.m_nCount});
        for (uint32_t k = 0; k < run.m_nCount; ++k)
            lines.push_back(CConvertCutLogs::ReadRunLine(at, run.m_nCuts, marks));
    }
    EXPECT_EQ(at, end);
    constexpr uint32_t Once = CutRunFlagsOnce, Bytes = CutRunBytes;
    const std::vector<CRead> wantRead = {
        {ECutNoteForm::Run, 0, 1 | Once | Bytes, 3}, {ECutNoteForm::Run, 3, 1 | Once, 3},
        {ECutNoteForm::Run, 6, 1, 3},
        {ECutNoteForm::Run, 9, 2 | Once | Bytes, 2}, {ECutNoteForm::Run, 11, 2 | Once, 3},
        {ECutNoteForm::One, 14, 0, 1},               {ECutNoteForm::One, 16, 0, 1}};
    EXPECT_EQ(read, wantRead);
    // Every line of a run, in order, with its own values and marks.
    const int64_t runLines[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    ASSERT_EQ(lines.size(), std::size(runLines));
    for (size_t k = 0; k < lines.size(); ++k) {
        const CStep& step = *std::find_if(std::begin(steps), std::end(steps),
                                          [&](const CStep& s) { return s.y == runLines[k]; });
        SCOPED_TRACE(testing::Message() << "line " << step.y);
        EXPECT_EQ(lines[k].m_nOldLength, step.n);
        EXPECT_EQ(lines[k].m_nBegin, step.begin);
        if (step.count == 2) {
            EXPECT_EQ(lines[k].m_nLength, 1);
            EXPECT_EQ(lines[k].m_nSecondBegin, step.begin + 3);
        }
        EXPECT_EQ(lines[k].m_wFlags, step.marks.w);
        EXPECT_EQ(lines[k].m_byFlags, step.marks.by);
        EXPECT_EQ(lines[k].m_byCharFlags, step.marks.block->m_byCharFlags);
    }
    // The workers' road writes the same bytes, taking only lines that continue a run.
    CConvertCutLogs quick(100);
    CConvertCutChain* other = quick.Take();
    ASSERT_NE(other, nullptr);
    std::vector<int64_t> inlined;
    for (const CStep& step : steps) {
        const CStrLine rec = recordOf(step);
        const auto cuts = cutsOf(step);
        if (CConvertCutLogs::NoteInRunInline(*other, step.y, &rec, step.n, cuts.data(), step.count))
            inlined.push_back(step.y);
        else
            ASSERT_TRUE(quick.Note(*other, step.y, &rec, nullptr, step.n, cuts.data(), step.count, false, true));
    }
    EXPECT_EQ(inlined, (std::vector<int64_t>{102, 105, 108, 113}));
    ASSERT_EQ(other->m_pFirst->m_cbUsed, chain->m_pFirst->m_cbUsed);
    EXPECT_EQ(std::memcmp(other->m_pFirst + 1, chain->m_pFirst + 1, chain->m_pFirst->m_cbUsed - sizeof(CConvertCutChunk)),
              0);
    // With the test seam, the same lines take the runs with marks in each entry (the seam is
    // off again however the test ends).
    const CMarksEachLineSeam seam(true);
    CConvertCutLogs marked(100);
    CConvertCutChain* each = marked.Take();
    ASSERT_NE(each, nullptr);
    for (const CStep& step : steps) {
        const CStrLine rec = recordOf(step);
        const auto cuts = cutsOf(step);
        ASSERT_TRUE(marked.Note(*each, step.y, &rec, nullptr, step.n, cuts.data(), step.count, false, true));
    }
    const std::byte* const first = reinterpret_cast<const std::byte*>(each->m_pFirst + 1);
    CConvertCutRun head;
    std::memcpy(&head, first, sizeof head);
    // Lines 100-108: one run of 8 bytes a line whatever the marks.
    EXPECT_EQ(head.m_nCuts, 1u);
    EXPECT_EQ(head.m_nCount, 9u);
}

// The memory of the cut logs, in bytes: over a deletion and a clear that succeed, one that
// stops and one that fails, every chunk taken is given back when the call returns (nothing
// kept), and the chunks live at once hold no more than the notes of the changed lines (a
// 16-byte head, 8 bytes a cut and the cut units) and a chunk a worker, which is less than
// a copy of the block's text.
TEST(DeleteCellCutLogs, EveryChunkGoesBackAndThePeakStaysUnderTheBlockCopy)
{
    constexpr int Lines = 300000, Workers = 4;
    std::vector<std::u16string> lines;
    for (int i = 0; i < Lines; ++i) {
        std::u16string line;
        for (int c = 0; c < 8; ++c)
            line += (c ? u"," : u"") + std::u16string(size_t(3 + (i + c) % 5), char16_t(u'a' + c));
        lines.push_back(line);
    }
    CModeScope modes;
    CConvertDoc d;
    ASSERT_TRUE(FillCommaInMemory(d, modes, lines, Workers));
    d.doc.GetEditState().m_bHistoryOff = true;
    ASSERT_EQ(d.doc.DeleteCell(7, 7, 0, Lines, 1), 0);  // the workers' buffers are made
    struct CRun {
        const char* name;
        int32_t first, last;
        int mode;
        CCellPlan plan;
        ov::HRESULT result;
    };
    const CRun runs[] = {
        {"delete", 1, 1, 2, {}, 0},
        {"stopped_clear", 1, 2, 1, {Lines - 10, -1, 0}, E_ABORT_CELLS_},
        {"failed_delete", 2, 2, 2, {-1, Lines - 5, E_FAIL_}, E_FAIL_},
        {"clear", 1, 2, 1, {}, 0},
    };
    for (const CRun& run : runs) {
        SCOPED_TRACE(run.name);
        const std::vector<std::u16string> now = d.Lines();
        uint64_t notes = 0, copy = 0;
        std::vector<std::u16string> want = now;
        for (std::u16string& line : want) {
            copy += 2 * (line.size() + 1);
            std::u16string text;
            if (!DeleteCellsOfLine(Comma(), line, run.first, run.last, run.mode, text))
                continue;
            const uint64_t cuts = run.mode == 2 ? 1 : uint64_t(run.last - run.first + 1);
            notes += sizeof(CConvertCutLine) + cuts * sizeof(CBeginEnd) + 2 * (line.size() - text.size());
            line = text;
        }
        g_cellPlan = run.plan;
        d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
        ov::HRESULT r = 0;
        {
            CPageCount pages;
            r = d.doc.DeleteCell(run.first, run.last, 0, Lines, run.mode);
            EXPECT_GT(pages.Made(), 0);
            EXPECT_EQ(pages.Made(), pages.Freed());
            EXPECT_EQ(pages.LiveBytes(), 0u);
            EXPECT_LE(pages.PeakBytes(), notes + Workers * CConvertCutLogs::ChunkBytes);
            EXPECT_LT(pages.PeakBytes(), copy);
        }
        d.doc.m_pConvertSeamForTest = nullptr;
        EXPECT_EQ(r, run.result);
        EXPECT_EQ(d.Lines(), r == 0 ? want : now);
    }
    d.doc.GetEditState().m_bHistoryOff = false;
}

// A line of a few cuts keeps its cut units in its own block behind the new text (the notes
// hold only the heads and the cuts); more cuts keep them in the notes. Both on one document:
// the peak of the notes shows where the units went, and a stop near the end puts every
// line back, record by record, whichever form its note took.
TEST(DeleteCellCutLogs, TheUnitsOfAFewCutsStayInTheLinesOwnBlocks)
{
    constexpr int Lines = 200000, Workers = 4;
    // Up to this many cuts a line, its note holds no units.
    constexpr uint64_t FewCuts = 4;
    static_assert(FewCuts == uint64_t(CutUnitsInBlockMost));
    std::vector<std::u16string> lines;
    for (int i = 0; i < Lines; ++i) {
        std::u16string line;
        for (int c = 0; c < 9; ++c) {
            if (c)
                line += u",";
            // Now and then an empty cell, so that lines of one run differ in their cuts.
            if (!(c == 3 && i % 7 == 0))
                line += std::u16string(size_t(5 + (i + c) % 3), char16_t(u'a' + c));
        }
        lines.push_back(line);
    }
    CModeScope modes;
    CConvertDoc d;
    ASSERT_TRUE(FillCommaInMemory(d, modes, lines, Workers));
    d.doc.GetEditState().m_bHistoryOff = true;
    ASSERT_EQ(d.doc.DeleteCell(8, 8, 0, Lines, 1), 0);  // the workers' buffers are made
    struct CRun {
        const char* name;
        int32_t first, last;
        int mode;
    };
    const CRun runs[] = {
        {"clear_four", 1, 4, 1},  // four cuts, three on every seventh line
        {"clear_five", 1, 5, 1},  // five cuts, four on every seventh line
        {"delete_two", 2, 3, 2},  // one cut
        {"clear_two", 2, 3, 1},   // two cuts, one on every seventh line
        // Seven columns are left.
        {"delete_first", 0, 0, 2},    // one cut at the line's start
        {"delete_last", 5, 5, 2},     // one cut to the line's end
        {"clear_last_two", 3, 4, 1},  // two cuts, the second to the line's end
    };
    std::mt19937 rng(175);
    for (const CRun& run : runs) {
        SCOPED_TRACE(run.name);
        MarkCharFlags(d.doc);
        const std::vector<std::u16string> now = d.Lines();
        const CSeen before = SeenOf(d.doc);
        const std::vector<CRecordSeen> records = RecordsOf(d.doc);
        uint64_t heads = 0;
        std::vector<std::u16string> want = now;
        for (std::u16string& line : want) {
            std::u16string text;
            if (!DeleteCellsOfLine(Comma(), line, run.first, run.last, run.mode, text))
                continue;
            uint64_t cuts = 1;
            if (run.mode == 1) {
                std::vector<CBeginEnd> cells;
                ov::conv1::ScanConvertCells(Comma(), line.data(), int32_t(line.size()), cells);
                cuts = 0;
                for (int32_t c = run.first; c <= run.last && size_t(c) < cells.size(); ++c)
                    cuts += cells[size_t(c)].m_nEnd > cells[size_t(c)].m_nBegin ? 1 : 0;
            }
            // One cut of a line is a note of 16 bytes in all, two cuts of 24.
            heads += cuts == 1   ? sizeof(CConvertCutOne)
                     : cuts == 2 ? sizeof(CConvertCutTwo)
                                 : sizeof(CConvertCutLine) + cuts * sizeof(CBeginEnd) +
                                       (cuts > FewCuts ? 2 * (line.size() - text.size()) : 0);
            line = text;
        }
        // A stop near the end and one at a seeded line: every line as it was, whatever its
        // note held.
        for (const int64_t stop : {int64_t(Lines - 10), int64_t(rng() % Lines)}) {
            SCOPED_TRACE(testing::Message() << "stop at " << stop);
            g_cellPlan = CCellPlan{stop, -1, 0};
            d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
            EXPECT_EQ(d.doc.DeleteCell(run.first, run.last, 0, Lines, run.mode), E_ABORT_CELLS_);
            d.doc.m_pConvertSeamForTest = nullptr;
            EXPECT_EQ(SeenOf(d.doc), before);
            EXPECT_EQ(RecordsOf(d.doc), records);
            EXPECT_EQ(d.Lines(), now);
        }
        {
            CPageCount pages;
            EXPECT_EQ(d.doc.DeleteCell(run.first, run.last, 0, Lines, run.mode), 0);
            EXPECT_EQ(pages.Made(), pages.Freed());
            EXPECT_LE(pages.PeakBytes(), heads + Workers * CConvertCutLogs::ChunkBytes);
        }
        EXPECT_EQ(d.Lines(), want);
    }
    d.doc.GetEditState().m_bHistoryOff = false;
}

// The notes of lines in a row, one or two cuts each, kept as runs (8 or 12 bytes a line): a
// run takes consecutive lines with as many cuts only while each line and its cuts fit 16
// bits and its chunk has room; lines lacking the column, lines of 65,535 to 65,537 units,
// cuts starting at 65,534 to 65,536 and lines of another count of cuts end a run or never
// join one; a run of lines of the same marks keeps them once, and lines of 255 to 257
// units and cuts from 255 and 256 end a run of 8 bits a value or never join one, with the
// blocks' flags changing at every line, in seeded runs of lines or nowhere. Deleting
// column 2, clearing it and clearing columns 2-3 on one worker (a
// single chain, the notes in line order): a stop and a note failing at seeded changed
// lines put every line, record and mark back; the call that runs through gives each line
// its reference text, with every chunk given back.
TEST(DeleteCellCutLogs, ARunOfNotesTakesConsecutiveShortLinesAndComesBackWhole)
{
    const std::u16string wide65535(65535, u'w'), wide65536(65536, u'w');
    struct CShape {
        const char* name;
        std::u16string line;
    };
    const CShape shapes[] = {
        // Cells behind the range, so that putting back moves them.
        {"short", u"ab,cd,ef,gh"},
        {"short empty cell", u"ab,,ef,gh"},  // clearing column 2 changes nothing
        {"one cell", u"abcdef"},            // no column 2: not noted
        {"cut from 65534", std::u16string(65534, u'x') + u",c,d,e"},
        {"cut from 65535", std::u16string(65535, u'x') + u",c,d,e"},
        {"cut from 65536", std::u16string(65536, u'x') + u",c,d,e"},
        {"65535 units", u"a,b,c," + std::u16string(65529, u'z')},
        {"65536 units", u"a,b,c," + std::u16string(65530, u'z')},
        {"65537 units", u"a,b,c," + std::u16string(65531, u'z')},
        // The edge of the runs of 8 bits a value.
        {"cut from 255", std::u16string(255, u'x') + u",c,d,e"},
        {"cut from 256", std::u16string(256, u'x') + u",c,d,e"},
        {"255 units", u"a,b,c," + std::u16string(249, u'z')},
        {"256 units", u"a,b,c," + std::u16string(250, u'z')},
    };
    std::mt19937 rng(1755);
    for (int round = 0; round < 12; ++round) {
        std::vector<std::u16string> lines;
        std::vector<std::string> names;
        for (int i = 0; i < 600; ++i) {
            // Mostly short lines, in runs, the other shapes now and then.
            const size_t k = rng() % 5 ? 0 : rng() % std::size(shapes);
            lines.push_back(shapes[k].line);
            names.push_back(shapes[k].name);
        }
        struct COp {
            const char* name;
            int32_t first, last;
            int mode;
        };
        // The blocks' flags change at every line (runs keep the marks in each entry), in
        // seeded runs of lines or nowhere (runs keep them once).
        const int64_t every = round < 6 ? 1 : round % 2 ? 2 + int64_t(rng() % 30) : int64_t(1) << 40;
        for (const COp& op : {COp{"delete column 2", 1, 1, 2}, COp{"clear column 2", 1, 1, 1},
                              COp{"clear columns 2-3", 1, 2, 1}}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " " << op.name << ", flags in runs of " << every);
            const int mode = op.mode;
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(FillCommaInMemory(d, modes, lines, 1));
            d.doc.GetEditState().m_bHistoryOff = true;
            MarkCharFlags(d.doc, every);
            const CSeen before = SeenOf(d.doc);
            const std::vector<CRecordSeen> records = RecordsOf(d.doc);
            std::vector<std::u16string> want = lines;
            uint64_t changedLines = 0;
            for (std::u16string& line : want) {
                std::u16string text;
                if (DeleteCellsOfLine(Comma(), line, op.first, op.last, mode, text)) {
                    line = text;
                    ++changedLines;
                }
            }
            std::vector<int64_t> changing;
            for (size_t y = 0; y < lines.size(); ++y)
                if (want[y] != lines[y])
                    changing.push_back(int64_t(y));
            ASSERT_FALSE(changing.empty());
            for (int k = 0; k < 8; ++k) {
                const int64_t at = changing[rng() % changing.size()];
                for (const bool stop : {true, false}) {
                    SCOPED_TRACE(testing::Message() << (stop ? "stop at " : "note failing at ") << at << " ("
                                                    << names[size_t(at)] << ")");
                    g_cellPlan = stop ? CCellPlan{at, -1, 0, -1} : CCellPlan{-1, -1, 0, at};
                    d.doc.m_pConvertSeamForTest = &ApplyCellPlan;
                    EXPECT_EQ(d.doc.DeleteCell(op.first, op.last, 0, d.doc.GetLineCount(), mode),
                              stop ? E_ABORT_CELLS_ : E_OUTOFMEMORY_);
                    d.doc.m_pConvertSeamForTest = nullptr;
                    EXPECT_EQ(SeenOf(d.doc), before);
                    EXPECT_EQ(RecordsOf(d.doc), records);
                    ASSERT_EQ(d.Lines(), lines);
                    EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                }
            }
            CPageCount pages;
            EXPECT_EQ(d.doc.DeleteCell(op.first, op.last, 0, d.doc.GetLineCount(), mode), 0);
            EXPECT_EQ(pages.Made(), pages.Freed());
            EXPECT_LE(pages.PeakBytes(),
                      std::max<uint64_t>(changedLines * sizeof(CConvertCutTwo), CConvertCutLogs::ChunkBytes));
            EXPECT_EQ(d.Lines(), want);
            d.doc.GetEditState().m_bHistoryOff = false;
        }
    }
}

/// A record as the user's text and the way back see it, its block's address left out.
struct CLineSeen {
    std::u16string text;
    uint32_t cbStored;
    uint16_t wFlags;
    uint8_t byFlags;
    uint8_t charFlags;
    bool operator==(const CLineSeen&) const = default;
};

/// The lines' texts without their ends.
std::vector<std::u16string> TextsOf(CTestDoc& doc)
{
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.TextOf(y));
    return lines;
}

std::vector<CLineSeen> LinesSeenOf(CTestDoc& doc)
{
    std::vector<CLineSeen> seen;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        const StrStruct* block = rec->m_pText;
        seen.push_back({doc.TextOf(y), rec->m_cbStored, rec->m_wFlags,
                        rec->m_byFlags, block && block != &EmptyStrStruct ? block->m_byCharFlags : uint8_t(0)});
    }
    return seen;
}

// Seeded steps on one document in memory, each a deletion or a clear of a seeded cell range
// over seeded lines: with the history on (the block's old text kept for undo), on with an
// undo limit below the block (the history cleared, the cut notes the way back) or off; a
// step may stop, or fail in a store or in a note, at a seeded line. After every step what
// the user sees (the text, the change marks, the separators, the modified flag, what undo
// and redo offer) is the reference's: the lines the one-line reference gives when the step
// ran through, else everything as before the step, record by record where the notes were
// the way back; a step kept with its undo goes back with Undo and comes again with Redo.
// The same steps on a twin document whose runs of notes keep each line's marks in its
// entry (the form before the marks were stored once) leave the same text, records and
// offers after every step. Lines of 250-260 units and blocks whose flags change in seeded
// runs make the runs change form on the way.
TEST(DeleteCellSeeded, SeededStepsMatchTheReferenceAndTheRunsWithMarksInEachEntry)
{
    const unsigned savedLimit = g_HostSettings.m_nMaxUndoSize;
    int reached[3][3] = {};  // road by failed, changed, unchanged
    for (const uint32_t seed : {1751u, 1752u, 1753u, 1754u}) {
        std::mt19937 rng(seed);
        std::vector<std::u16string> lines;
        for (int i = 0; i < 700; ++i) {
            std::u16string line;
            const int cells = rng() % 9 ? 2 + int(rng() % 7) : 1;
            for (int c = 0; c < cells; ++c) {
                if (c)
                    line += u',';
                const size_t length = rng() % 40 == 0 ? 240 + rng() % 20 : rng() % 5 ? rng() % 7 : 0;
                line += std::u16string(length, char16_t(u'a' + (i + c) % 26));
            }
            lines.push_back(line);
        }
        const int workers = 1 + int(rng() % 4);
        const int64_t every = rng() % 2 ? 1 + int64_t(rng() % 50) : int64_t(1) << 40;
        CModeScope modes;
        CConvertDoc slim, marked;
        ASSERT_TRUE(FillCommaInMemory(slim, modes, lines, workers));
        ASSERT_TRUE(FillCommaInMemory(marked, modes, lines, workers));
        MarkCharFlags(slim.doc, every);
        MarkCharFlags(marked.doc, every);
        std::vector<std::u16string> model = lines;
        for (int step = 0; step < 40; ++step) {
            const int mode = rng() % 2 ? 2 : 1;
            const int32_t lo = int32_t(rng() % 4), hi = lo + int32_t(rng() % 3);
            const int64_t count = int64_t(model.size());
            const int64_t top = int64_t(rng() % uint64_t(count)),
                          bottom = std::min(count, top + 1 + int64_t(rng() % uint64_t(count)));
            const int road = int(rng() % 3);  // 0 undo kept, 1 over the undo limit, 2 history off
            const int fault = rng() % 3 ? 0 : 1 + int(rng() % 3);  // stop, store, note
            const int64_t at = top + int64_t(rng() % uint64_t(bottom - top));
            SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step << " mode " << mode << " cells "
                                            << lo << ".." << hi << " lines " << top << ".." << bottom << " road "
                                            << road << " fault " << fault << " at " << at);
            std::vector<std::u16string> want = model;
            for (int64_t y = top; y < bottom; ++y) {
                std::u16string text;
                if (DeleteCellsOfLine(Comma(), want[size_t(y)], lo, hi, mode, text))
                    want[size_t(y)] = text;
            }
            ov::HRESULT answers[2] = {};
            CSeen seen[2];
            for (const bool eachMarks : {false, true}) {
                CTestDoc& doc = (eachMarks ? marked : slim).doc;
                doc.GetEditState().m_bHistoryOff = road == 2;
                g_HostSettings.m_nMaxUndoSize = road == 1 ? 10u : savedLimit;
                const CSeen before = SeenOf(doc);
                const std::vector<CLineSeen> records = LinesSeenOf(doc);
                g_cellPlan = fault == 1   ? CCellPlan{at, -1, 0, -1}
                             : fault == 2 ? CCellPlan{-1, at, E_OUTOFMEMORY_, -1}
                             : fault == 3 ? CCellPlan{-1, -1, 0, at}
                                          : CCellPlan{};
                doc.m_pConvertSeamForTest = &ApplyCellPlan;
                ov::HRESULT r;
                {
                    const CMarksEachLineSeam seam(eachMarks);
                    doc.GetEditState().m_bNewUndoGroup = true;  // as the view starts each command
                    r = doc.DeleteCell(lo, hi, top, bottom, mode);
                }
                doc.m_pConvertSeamForTest = nullptr;
                g_HostSettings.m_nMaxUndoSize = savedLimit;
                answers[eachMarks] = r;
                if (r < 0) {
                    // A stop or a failure part-way: everything as before (over the undo
                    // limit, the history the user gave up before the lines were read).
                    EXPECT_TRUE(fault != 0) << r;
                    CSeen expected = before;
                    if (road == 1)
                        expected.undo = expected.redo = 0;
                    EXPECT_EQ(SeenOf(doc), expected);
                    if (road != 0) {
                        EXPECT_EQ(LinesSeenOf(doc), records);
                    }
                } else {
                    // A failing store or note fails only on a line that changes.
                    EXPECT_EQ(r, 0);
                    EXPECT_EQ(TextsOf(doc), want);
                    const CSeen done = SeenOf(doc);
                    if (want != model) {
                        EXPECT_TRUE(done.modified);
                        for (size_t y = 0; y < want.size(); ++y)
                            EXPECT_EQ(done.changed[y], before.changed[y] || want[y] != model[y]) << y;
                        if (road == 0) {
                            // One step of the block's records: Undo gives the lines back and
                            // offers Redo, which gives the deletion again.
                            EXPECT_GT(done.undo, before.undo);
                            EXPECT_EQ(done.redo, 0u);
                            ASSERT_TRUE(UndoOnce(doc, false));
                            const CSeen undone = SeenOf(doc);
                            EXPECT_EQ(undone.lines, before.lines);
                            EXPECT_EQ(undone.undo, before.undo);
                            EXPECT_GT(undone.redo, 0u);
                            ASSERT_TRUE(UndoOnce(doc, true));
                            EXPECT_EQ(SeenOf(doc), done);
                        } else if (road == 1) {
                            // Confirmed to go on without undo: the history is gone.
                            EXPECT_EQ(done.undo, 0u);
                            EXPECT_EQ(done.redo, 0u);
                        } else {
                            EXPECT_EQ(done.undo, before.undo);
                        }
                    } else {
                        // Nothing changed; over the undo limit the history was given up
                        // before the lines were read.
                        CSeen expected = before;
                        if (road == 1)
                            expected.undo = expected.redo = 0;
                        EXPECT_EQ(done, expected);
                    }
                }
                EXPECT_TRUE(doc.VerifyAllValidPtr());
                seen[eachMarks] = SeenOf(doc);
            }
            EXPECT_EQ(answers[0], answers[1]);
            ++reached[road][answers[0] < 0 ? 0 : want != model ? 1 : 2];
            EXPECT_EQ(seen[0], seen[1]);
            EXPECT_EQ(LinesSeenOf(slim.doc), LinesSeenOf(marked.doc));
            if (answers[0] >= 0)
                model = want;
            ASSERT_EQ(TextsOf(slim.doc), model);
        }
    }
    g_HostSettings.m_nMaxUndoSize = savedLimit;
    // Every road ends every way.
    for (int road = 0; road < 3; ++road)
        for (int end = 0; end < 3; ++end)
            EXPECT_GT(reached[road][end], 0) << road << " " << end;
}

// Memory running out in a deletion of columns, every allocation of the call failing in
// turn: while the widths are fitted to the cells afterwards, the deletion and its undo
// step stand and the call answers success (one Undo gives the lines back); a failure
// before any line changed (the revision steps among them) leaves the text, the widths,
// the history and the modified flag as they were.
TEST(DeleteCellCutLogs, MemoryRunningOutWhileFittingTheWidthsKeepsTheDeletion)
{
    std::vector<std::u16string> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(u"a" + std::u16string(size_t(i % 5 + 1), u'x') + u",bb,c" +
                        std::u16string(size_t(i % 3), u'y') + u",d");
    std::vector<std::u16string> want = lines;
    for (std::u16string& line : want) {
        std::u16string text;
        ASSERT_TRUE(DeleteCellsOfLine(Comma(), line, 1, 1, 2, text));
        line = text;
    }
    const bool savedFit = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = true;
    for (const bool historyOff : {false, true}) {
        SCOPED_TRACE(historyOff ? "history off" : "history on");
        int fitFailed = 0;
        bool fired = true;
        for (int64_t k = 1; fired && k < 5000; ++k) {
            SCOPED_TRACE(k);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(FillCommaInMemory(d, modes, lines, 1));
            d.doc.m_anSepPos = {10, 20, 30, 40};
            d.doc.GetEditState().m_bHistoryOff = historyOff;
            const CSeen before = SeenOf(d.doc);
            ov::HRESULT r = 0;
            bool escaped = false;
            {
                CAllocationCountdown countdown(k);
                try {
                    r = d.doc.DeleteColumns(1, 1, 2);
                } catch (const std::bad_alloc&) {
                    escaped = true;
                }
                fired = countdown.Fired();
            }
            const CSeen after = SeenOf(d.doc);
            EXPECT_FALSE(escaped);
            if (escaped || r != 0) {
                // Nothing changed.
                EXPECT_TRUE(fired);
                EXPECT_EQ(after.lines, before.lines) << escaped << " " << r;
                EXPECT_EQ(after.changed, before.changed) << escaped << " " << r;
                EXPECT_EQ(after.sepPos, before.sepPos) << escaped << " " << r;
                EXPECT_EQ(after.undo, before.undo) << escaped << " " << r;
                EXPECT_EQ(after.redo, before.redo) << escaped << " " << r;
                EXPECT_EQ(after.modified, before.modified) << escaped << " " << r;
                continue;
            }
            EXPECT_EQ(d.Lines(), want);
            EXPECT_TRUE(after.modified);
            if (after.undo == 0) {
                // No memory for the step itself: no undo at all rather than one that no
                // longer matches the text.
                EXPECT_EQ(after.redo, 0u);
            } else {
                EXPECT_TRUE(UndoOnce(d.doc, false));
                EXPECT_EQ(d.Lines(), lines);
            }
            // The widths that a fit would give: a difference shows the fit that ran out.
            CModeScope modes2;
            CConvertDoc fitted;
            ASSERT_TRUE(FillCommaInMemory(fitted, modes2, lines, 1));
            fitted.doc.m_anSepPos = {10, 20, 30, 40};
            ASSERT_EQ(fitted.doc.DeleteColumns(1, 1, 2), 0);
            if (after.sepPos != fitted.doc.m_anSepPos) {
                // The unfitted widths are marked for the next layout.
                EXPECT_EQ(d.doc.m_nLayoutStatus, int32_t(E_OUTOFMEMORY_));
                ++fitFailed;
            }
            d.doc.GetEditState().m_bHistoryOff = false;
        }
        EXPECT_FALSE(fired);  // the countdown ran past the call's last allocation
        EXPECT_GT(fitFailed, 0);
    }
    g_HostSettings.m_bAdjustColumnAuto = savedFit;
}

}  // namespace

// ---- A line array in pages ---------------------------------------------------------------

// The workers find the line records a chunk of the line array at a time: here the array is
// forced into pages of a few thousand lines, and every line differs, so a record taken from
// the wrong place gives other text.
TEST(ConvertCells, CellDeletionAndSelectionsOverALineArrayInPages)
{
    std::vector<std::u16string> lines;
    for (int y = 0; y < 10000; ++y)
        lines.push_back(u"r" + std::u16string(size_t(y % 7), u'x') + u"," + std::u16string(size_t(y % 5), u' ') + u"c" +
                        std::u16string(size_t(y % 3), u'y') + std::u16string(size_t(y % 4), u' ') + u",d" +
                        std::u16string(size_t(y % 11), u'z') + std::u16string(size_t(y % 2), u' '));
    const int64_t last = int64_t(lines.size()) - 1;
    for (const EStore store : {EStore::Memory, EStore::TempFile, EStore::Utf8, EStore::Utf16Le}) {
        for (const int workers : {1, 3}) {
            for (const int scope : {1, 2, 0}) {  // delete cells (mode 1, 2), trim selections
                SCOPED_TRACE(std::string(StoreName(store)) + " workers " + std::to_string(workers) + " scope " +
                             std::to_string(scope));
                CModeScope modes;
                CConvertDoc d;
                d.doc.m_aLines.m_nMaxSingle = 1024;
                ASSERT_TRUE(d.Fill(store, lines));
                ASSERT_GT(d.doc.m_aLines.m_nLinesPerChunk, 0);
                ASSERT_LT(d.doc.m_aLines.m_nLinesPerChunk, 5000);  // three chunks at least
                d.doc.m_nCsvMode = modes.AddMode(Comma());
                d.doc.m_nConvertSlotsForTest = workers;
                d.doc.m_nConvertMinItemsForTest = 2;
                std::vector<std::u16string> want = lines;
                if (scope != 0) {
                    for (std::u16string& line : want) {
                        std::u16string text;
                        if (DeleteCellsOfLine(Comma(), line, 1, 1, scope, text))
                            line = text;
                    }
                    ASSERT_EQ(d.doc.DeleteCell(1, 1, 0, d.doc.GetLineCount(), scope), 0);
                } else {
                    // Trailing blanks trimmed in a selection on every third line and on the first
                    // and last line of each chunk, each from the line's second cell to its end.
                    std::vector<CSel> sels;
                    long refChanged = 0;
                    const int64_t per = d.doc.m_aLines.m_nLinesPerChunk;
                    for (int64_t y = last; y >= 0; --y) {
                        if (y % 3 != 0 && y % per != 0 && y % per != per - 1)
                            continue;
                        const std::u16string& line = lines[size_t(y)];
                        const int32_t a = int32_t(line.find(u',')) + 1, b = int32_t(line.size());
                        sels.push_back(OneLineSel(y, a, b, b));
                        std::u16string& out = want[size_t(y)];
                        const std::u16string trimmed = RefBlanks(12, out.substr(size_t(a)), 4);
                        refChanged += trimmed != out.substr(size_t(a));
                        out = out.substr(0, size_t(a)) + trimmed;
                    }
                    long changed = 0;
                    CPointU end{0, last};
                    ASSERT_EQ(d.Convert(12, {0, 0}, end, changed, &sels), 0);
                    EXPECT_EQ(changed, refChanged);
                    for (const CSel& sel : sels)
                        EXPECT_EQ(sel.m_nEndPos, int32_t(want[size_t(sel.m_nStartLine)].size()));
                }
                std::vector<std::u16string> got = d.Lines();
                got.resize(want.size());
                EXPECT_EQ(got, want);
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
            }
        }
    }
}
