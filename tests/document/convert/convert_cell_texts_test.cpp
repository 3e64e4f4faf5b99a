// The text conversions over selected cells (case, width, normalization, references, escapes,
// Base64) through the convert driver: each cell's text is converted on its own, and the
// separators between the cells and the quotes that delimit quoted cells stay as they are,
// in every storage; a quoted cell's text is its unquoted text, written back quoted; cases as a
// table and a seeded model check against a reference with its own cell reader and rules.

#include "core/document/convert/cell_walk.h"
#include "tests/document/convert/convert_doc.h"
#include "tests/support/csv/test_modes.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

constexpr uint32_t FullWidthId = 2, HalfWidthId = 3, UpperId = 1, CapitalizeId = 4;
constexpr uint32_t EntityRefsId = 0x10001, DecodeBase64Utf8Id = 0x1000A, EncodeBase64Utf8Id = 0x1000C;

CSV Plain(const char16_t* sep) { return TestMode(sep, false, false, false); }
CSV Quoted() { return TestMode(u",", true, false, false); }
CSV Escaped() { return TestMode(u",", false, false, true); }
/// Quoted cells that may hold line breaks, over as many lines as the built-in mode.
CSV QuotedBreaks() { return TestMode(u",", true, true, false, u'"', 10000); }

bool Latin1Only(const std::u16string& text)
{
    for (char16_t c : text)
        if (c > 0xFF)
            return false;
    return true;
}

struct CCellTextCase {
    const char* name;
    CSV mode;
    uint32_t id;
    std::u16string line;
    int32_t first, last;
    std::u16string after;  // the line itself when nothing changes
};

/// The case's conversion over the first of the lines (the case's line, then "z"): its
/// status, the lines after it and the count of changed lines.
void ConvertsTheFirstLine(CConvertDoc& d, const CCellTextCase& c)
{
    CPointU end{0, 0};
    long changed = 0;
    const ov::HRESULT status = d.Convert(c.id, {0, 0}, end, changed, nullptr, c.first, c.last);
    EXPECT_EQ(status, c.after == c.line ? 1 : 0);
    EXPECT_EQ(d.doc.TextOf(0), c.after);
    EXPECT_EQ(d.doc.TextOf(1), u"z");
    EXPECT_EQ(changed, c.after == c.line ? 0 : 1);
}

TEST(ConvertCellTexts, SeparatorsAndTheQuotesOfQuotedCellsStay)
{
    const CCellTextCase cases[] = {
        {"full width of two cells", Plain(u","), FullWidthId, u"ab,cd,ef", 0, 1, u"\uFF41\uFF42,\uFF43\uFF44,ef"},
        {"full width to a short line's end", Plain(u","), FullWidthId, u"ab,cd", 1, 5, u"ab,\uFF43\uFF44"},
        {"full width past a line's cells", Plain(u","), FullWidthId, u"ab,cd", 2, 3, u"ab,cd"},
        {"upper case of three cells", Plain(u","), UpperId, u"a,b,c", 0, 2, u"A,B,C"},
        {"capitalize starts each cell", Plain(u","), CapitalizeId, u"ab cd,ef", 0, 1, u"Ab Cd,Ef"},
        {"a separator of two units", Plain(u"||"), FullWidthId, u"ab||cd", 0, 1, u"\uFF41\uFF42||\uFF43\uFF44"},
        {"tab-separated cells", Plain(u"\t"), FullWidthId, u"a\tb", 0, 1, u"\uFF41\t\uFF42"},
        // A cell's own text turned into the separator is the user's content.
        {"half width of a full-width comma", Plain(u","), HalfWidthId, u"\uFF41\uFF0C\uFF42,\uFF43", 0, 0,
         u"a,b,\uFF43"},
        {"quoted cells keep their quotes", Quoted(), FullWidthId, u"\"a,b\",c", 0, 1,
         u"\"\uFF41\uFF0C\uFF42\",\uFF43"},
        {"one quoted cell keeps its quotes", Quoted(), FullWidthId, u"\"a\",b", 0, 0, u"\"\uFF41\",b"},
        {"references inside quotes", Quoted(), EntityRefsId, u"\"a<b\",c", 0, 1, u"\"a&lt;b\",c"},
        {"a cell open to the next line keeps its quote", Quoted(), FullWidthId, u"x,\"ab", 1, 1,
         u"x,\"\uFF41\uFF42"},
        {"a separator after a backslash is the cell's", Escaped(), UpperId, u"a\\,b,c", 0, 1, u"A\\,B,C"},
        {"Base64 inside quotes", Quoted(), DecodeBase64Utf8Id, u"\"YSxi\",x", 0, 0, u"\"a,b\",x"},
        {"Base64 of quoted cells", Quoted(), EncodeBase64Utf8Id, u"\"a,b\",x", 0, 1, u"\"YSxi\",eA=="},
        // A doubled quote is one quote of the cell's text; a quote of the result is doubled.
        {"references of doubled quotes", Quoted(), EntityRefsId, u"\"s \"\"t\"\"\",x", 0, 0,
         u"\"s &quot;t&quot;\",x"},
        {"full width of a doubled quote", Quoted(), FullWidthId, u"\"a\"\"b\",c", 0, 1,
         u"\"\uFF41\u201D\uFF42\",\uFF43"},
        {"Base64 of a doubled quote", Quoted(), EncodeBase64Utf8Id, u"\"a\"\"b\"", 0, 0, u"\"YSJi\""},
        {"Base64 decoded to a quote", Quoted(), DecodeBase64Utf8Id, u"\"Ig==\",x", 0, 1, u"\"\"\"\",x"},
        {"an open cell's doubled quote", Quoted(), EntityRefsId, u"x,\"a\"\"b", 1, 1, u"x,\"a&quot;b"},
        // Text after a closing quote: the cell stays whole as it stands.
        {"text after a closing quote", Quoted(), FullWidthId, u"\"ab\"cd,e", 0, 1, u"\"ab\"cd,\uFF45"},
    };
    for (EStore store : AllStores) {
        for (const CCellTextCase& c : cases) {
            if (store == EStore::Latin1 && !Latin1Only(c.line))
                continue;
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {c.line, u"z"}));
            d.doc.m_nCsvMode = modes.AddMode(c.mode);
            ConvertsTheFirstLine(d, c);
        }
    }
}

// A line that holds a record's line breaks (as the layout joins a record over lines): text
// after a closing quote ends at a break, where the scan goes on, so a quoted section after
// the break holds its separator and the cell after it is the next column; the cell with
// text after its closing quote stays as it stands.
TEST(ConvertCellTexts, TextAfterAClosingQuoteEndsAtABreakHeldInTheLine)
{
    const CCellTextCase cases[] = {
        {"after a line feed", QuotedBreaks(), FullWidthId, u"\"a\"x\n\"\"b,c\",d", 1, 1,
         u"\"a\"x\n\"\"b,c\",\uFF44"},
        {"after a CR LF", QuotedBreaks(), FullWidthId, u"\"a\"x\r\n\"\"b,c\",d", 1, 1,
         u"\"a\"x\r\n\"\"b,c\",\uFF44"},
        {"the cell that holds the break stays", QuotedBreaks(), FullWidthId, u"\"a\"x\n\"\"b,c\",d", 0, 0,
         u"\"a\"x\n\"\"b,c\",d"},
        {"a separator before the break", QuotedBreaks(), FullWidthId, u"\"a\"x,y\nz", 1, 1,
         u"\"a\"x,\uFF59\n\uFF5A"},
    };
    for (const CCellTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        CModeScope modes;
        CConvertDoc d;
        // The lines as they stand, breaks held inside the first.
        ASSERT_EQ(d.doc.GetLineCount(), 0);
        AppendTestLines(d.doc, {c.line, u"z"});
        d.doc.SetViewLines(0, d.doc.GetLineCount(), -1, false);
        d.doc.m_nCsvMode = modes.AddMode(c.mode);
        ConvertsTheFirstLine(d, c);
    }
}

// A record whose quoted cell holds a line break: the lines after the one that opens the cell
// continue it up to its closing quote, so their text there is that column's (separators and
// doubled quotes inside it are its text), the closing quote stays, and the cells after it
// are the next columns. A mode whose quotes hold no line break reads each line on its own.
TEST(ConvertCellTexts, ALineContinuingAQuotedCellConvertsItAsThatColumn)
{
    struct CCase {
        const char* name;
        CSV mode;
        std::vector<std::u16string> lines;
        int32_t first, last;
        std::vector<std::u16string> after;
    };
    const CCase cases[] = {
        {"the continued cell", QuotedBreaks(), {u"a,\"p", u"q\",b"}, 1, 1, {u"a,\"\uFF50", u"\uFF51\",b"}},
        {"the cell after the closing quote is the next column", QuotedBreaks(), {u"a,\"p", u"q\",b"}, 2, 2,
         {u"a,\"p", u"q\",\uFF42"}},
        {"a separator inside the continued cell is its text", QuotedBreaks(), {u"a,\"p", u"q,r", u"s\",b"}, 1, 1,
         {u"a,\"\uFF50", u"\uFF51\uFF0C\uFF52", u"\uFF53\",b"}},
        {"a doubled quote is one quote of the cell", QuotedBreaks(), {u"a,\"p", u"q\"\"r\",b"}, 1, 2,
         {u"a,\"\uFF50", u"\uFF51\u201D\uFF52\",\uFF42"}},
        // The quote before other text closes the cell (a record over both lines), whose
        // text after the closing quote keeps it as it stands.
        {"text after the closing quote keeps the cell", QuotedBreaks(), {u"a,\"p", u"q\"x,b"}, 1, 2,
         {u"a,\"p", u"q\"x,\uFF42"}},
        {"the record after the closing line starts again", QuotedBreaks(), {u"a,\"p", u"q\",b", u"c,d"}, 0, 0,
         {u"\uFF41,\"p", u"q\",b", u"\uFF43,d"}},
        {"a quoted cell opened on the continuing line", QuotedBreaks(), {u"a,\"p", u"q\",\"r", u"s\",t"}, 2, 2,
         {u"a,\"p", u"q\",\"\uFF52", u"\uFF53\",t"}},
        {"a separator before the break is the quoted cell's text", QuotedBreaks(), {u"x,\"a,b", u"c\",d"}, 1, 1,
         {u"x,\"\uFF41\uFF0C\uFF42", u"\uFF43\",d"}},
        {"the cell after the record's cell is the next column", QuotedBreaks(), {u"x,\"a,b", u"c\",d"}, 2, 2,
         {u"x,\"a,b", u"c\",\uFF44"}},
        {"no line breaks in quotes: each line on its own", Quoted(), {u"a,\"p", u"q\",b"}, 1, 1,
         {u"a,\"\uFF50", u"q\",\uFF42"}},
    };
    for (EStore store : AllStores) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, c.lines));
            d.doc.m_nCsvMode = modes.AddMode(c.mode);
            d.doc.m_nConvertSlotsForTest = 2;
            d.doc.m_nConvertMinItemsForTest = 1;
            CPointU end{0, int64_t(c.lines.size()) - 1};
            long changed = 0;
            const ov::HRESULT status = d.Convert(FullWidthId, {0, 0}, end, changed, nullptr, c.first, c.last);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(d.Lines(), c.after);
        }
    }
}

// A range whose first line continues a record opened above it reads that line as the
// record does: its cells are counted from the record's start.
TEST(ConvertCellTexts, ARangeStartingInsideARecordReadsFromTheRecordsStart)
{
    struct CCase {
        const char* name;
        int32_t first, last;
        std::vector<std::u16string> after;
    };
    const CCase cases[] = {
        {"the first column is not on the line", 0, 0, {u"x,\"a,b", u"c\",d"}},
        {"the continued cell", 1, 1, {u"x,\"a,b", u"\uFF43\",d"}},
        {"the cell after it", 2, 2, {u"x,\"a,b", u"c\",\uFF44"}},
    };
    for (EStore store : AllStores) {
        for (const CCase& c : cases) {
            SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.name);
            CModeScope modes;
            CConvertDoc d;
            ASSERT_TRUE(d.Fill(store, {u"x,\"a,b", u"c\",d"}));
            d.doc.m_nCsvMode = modes.AddMode(QuotedBreaks());
            CPointU end{0, 1};
            long changed = 0;
            d.Convert(FullWidthId, {0, 1}, end, changed, nullptr, c.first, c.last);
            EXPECT_EQ(d.Lines(), c.after);
        }
    }
}

// The cells of each line of a record read as one text, as the layout joins it: the cell
// running over a line's start is continued there, the cells after it the next columns.
TEST(ConvertCellTexts, TheLinesOfARecordHaveTheRecordsCells)
{
    struct CCase {
        std::vector<std::u16string> lines;
        // per line: first column, continues, cells as begin-end pairs
        std::vector<std::tuple<int32_t, bool, std::vector<std::pair<int32_t, int32_t>>>> want;
    };
    const CCase cases[] = {
        {{u"a,\"p", u"q\",b"}, {{0, false, {{0, 1}, {2, 4}}}, {1, true, {{0, 2}, {3, 4}}}}},
        // A separator before the line break is the quoted cell's text.
        {{u"x,\"a,b", u"c\",d"}, {{0, false, {{0, 1}, {2, 6}}}, {1, true, {{0, 2}, {3, 4}}}}},
        {{u"a,\"p", u"q,r", u"s\","}, {{0, false, {{0, 1}, {2, 4}}}, {1, true, {{0, 3}}}, {1, true, {{0, 2}, {3, 3}}}}},
        {{u"a,\"p", u"q\",\"r", u"s\",t"}, {{0, false, {{0, 1}, {2, 4}}}, {1, true, {{0, 2}, {3, 5}}}, {2, true, {{0, 2}, {3, 4}}}}},
        {{u"\"", u"", u"\""}, {{0, false, {{0, 1}}}, {0, true, {{0, 0}}}, {0, true, {{0, 1}}}}},
    };
    const CSV mode = QuotedBreaks();
    for (const CCase& c : cases) {
        std::u16string joined;
        std::vector<int32_t> starts, lens;
        for (size_t k = 0; k < c.lines.size(); ++k) {
            if (k)
                joined += u"\r\n";
            starts.push_back(int32_t(joined.size()));
            lens.push_back(int32_t(c.lines[k].size()));
            joined += c.lines[k];
        }
        std::vector<ov::conv1::CLineCells> got;
        ov::conv1::PlanRecordCells(mode, joined, starts, lens, 7, got);
        SCOPED_TRACE(std::string(joined.begin(), joined.end()));
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].line, 7 + int64_t(k));
            EXPECT_EQ(got[k].firstColumn, std::get<0>(c.want[k])) << "line " << k;
            EXPECT_EQ(got[k].continues, std::get<1>(c.want[k])) << "line " << k;
            std::vector<std::pair<int32_t, int32_t>> cells;
            for (const CBeginEnd& cell : got[k].cells)
                cells.emplace_back(cell.m_nBegin, cell.m_nEnd);
            EXPECT_EQ(cells, std::get<2>(c.want[k])) << "line " << k;
        }
    }
}

// ---- Model check -------------------------------------------------------------------------

// The reference reads cells with a splitter of its own and converts with its own rules for a
// few ids over the words the model writes: nothing of it is the engine's.

/// One cell of a line as the reference reads it: [begin, end), and for a quoted cell its
/// unquoted text (a doubled quote one quote), where the closing quote lies (npos: open to
/// the next line) and whether text follows the closing quote.
struct CRefCell {
    size_t begin = 0, end = 0;
    bool quoted = false, textAfterClose = false;
    size_t close = std::u16string::npos;
    std::u16string text;
};

std::vector<CRefCell> RefCells(int kind, const std::u16string& sep, const std::u16string& line)
{
    std::vector<CRefCell> cells;
    const auto sepAt = [&](size_t i) { return line.compare(i, sep.size(), sep) == 0; };
    size_t i = 0;
    for (;;) {
        CRefCell cell;
        cell.begin = i;
        if (kind == 1 && i < line.size() && line[i] == u'"') {
            cell.quoted = true;
            size_t j = i + 1;
            for (; j < line.size(); ++j) {
                if (line[j] != u'"') {
                    cell.text += line[j];
                } else if (j + 1 < line.size() && line[j + 1] == u'"') {
                    cell.text += u'"';
                    ++j;
                } else {
                    cell.close = j;
                    break;
                }
            }
            i = cell.close == std::u16string::npos ? i + 1 : cell.close + 1;
            cell.textAfterClose = cell.close != std::u16string::npos && i < line.size() && !sepAt(i);
        }
        while (i < line.size() && !sepAt(i))
            i += kind == 2 && line[i] == u'\\' && i + 1 < line.size() ? 2 : 1;
        cell.end = i;
        cells.push_back(cell);
        if (i >= line.size())
            return cells;
        i += sep.size();
    }
}

std::u16string RefBase64(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        if (c < 0x80) {
            bytes += char(c);
        } else if (c < 0x800) {
            bytes += char(0xC0 | (c >> 6));
            bytes += char(0x80 | (c & 0x3F));
        } else {
            bytes += char(0xE0 | (c >> 12));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
        }
    }
    static const char* const Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | (left > 1 ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                           (left > 2 ? uint32_t(uint8_t(bytes[i + 2])) : 0);
        out += char16_t(Digits[v >> 18]);
        out += char16_t(Digits[(v >> 12) & 63]);
        out += left > 1 ? char16_t(Digits[(v >> 6) & 63]) : u'=';
        out += left > 2 ? char16_t(Digits[v & 63]) : u'=';
    }
    return out;
}

/// The id's conversion of a cell's text by the reference's rules.
std::u16string RefConvertText(uint32_t id, const std::u16string& text)
{
    std::u16string out;
    if (id == EncodeBase64Utf8Id)
        return text.empty() ? text : RefBase64(text);
    for (char16_t c : text) {
        if (id == UpperId && ((c >= u'a' && c <= u'z') || (c >= 0xFF41 && c <= 0xFF5A)))
            out += char16_t(c - 0x20);
        else if (id == FullWidthId && c == u'"')
            out += u'\u201D';  // the width table's full-width quote
        else if (id == FullWidthId && c == u' ')
            out += u'\u3000';
        else if (id == FullWidthId && c >= 0x21 && c <= 0x7E)
            out += char16_t(c + 0xFEE0);
        else if (id == HalfWidthId && c >= 0xFF01 && c <= 0xFF5E)
            out += char16_t(c - 0xFEE0);
        else if (id == EntityRefsId && (c == u'&' || c == u'<' || c == u'>' || c == u'"'))
            out += c == u'&' ? u"&amp;" : c == u'<' ? u"&lt;" : c == u'>' ? u"&gt;" : u"&quot;";
        else
            out += c;
    }
    return out;
}

bool RefCellTextsLine(uint32_t id, int kind, const std::u16string& sep, std::u16string& line, int32_t first,
                      int32_t last);

/// The reference's records of quoted cells that may hold line breaks (kind 3): a record
/// whose last cell is a quoted cell without its closing quote goes on to the first later
/// line that holds a quote which is not doubled (it closes the cell as the cell scanners
/// close a quoted section, before the line's end, the separator or other text); with none
/// the line is a record of its own. The
/// record's cells are read over its lines joined by a break; a quoted cell's text is
/// converted line by line. The lines under the conversion; the number of lines changed.
long RefRecordLines(uint32_t id, const std::u16string& sep, std::vector<std::u16string>& lines, int32_t first,
                    int32_t last)
{
    const auto closes = [&](const std::u16string& line) {
        for (size_t p = 0; p < line.size();) {
            const size_t q = line.find(u'"', p);
            if (q == std::u16string::npos)
                return false;
            if (q + 1 == line.size() || line.compare(q + 1, sep.size(), sep) == 0 || line[q + 1] != u'"')
                return true;
            p = q + 2;  // a doubled quote stays inside the cell
        }
        return false;
    };
    long changed = 0;
    for (size_t y = 0; y < lines.size();) {
        std::u16string joined = lines[y];
        size_t z = y;
        for (;;) {
            const std::vector<CRefCell> cells = RefCells(1, sep, joined);
            const CRefCell& tail = cells.back();
            if (!tail.quoted || tail.close != std::u16string::npos)
                break;
            size_t next = z + 1;
            while (next < lines.size() && !closes(lines[next]))
                ++next;
            if (next >= lines.size())
                break;
            for (size_t k = z + 1; k <= next; ++k)
                joined += u"\n" + lines[k];
            z = next;
        }
        std::vector<CRefCell> cells = RefCells(1, sep, joined);
        std::u16string made = joined;
        const int32_t top = std::min<int32_t>(last, int32_t(cells.size()) - 1);
        for (int32_t c = top; c >= first; --c) {
            const CRefCell& cell = cells[size_t(c)];
            if (cell.textAfterClose)
                continue;
            const std::u16string text = cell.quoted ? cell.text : joined.substr(cell.begin, cell.end - cell.begin);
            std::u16string conv;
            for (size_t p = 0;;) {
                const size_t br = text.find(u'\n', p);
                conv += RefConvertText(id, text.substr(p, br == std::u16string::npos ? std::u16string::npos : br - p));
                if (br == std::u16string::npos)
                    break;
                conv += u'\n';
                p = br + 1;
            }
            if (conv == text)
                continue;
            std::u16string written = conv;
            if (cell.quoted) {
                written = u"\"";
                for (char16_t ch : conv)
                    written += ch == u'"' ? std::u16string(u"\"\"") : std::u16string(1, ch);
                if (cell.close != std::u16string::npos)
                    written += u'"';
            }
            made.replace(cell.begin, cell.end - cell.begin, written);
        }
        for (size_t k = y, p = 0; k <= z; ++k) {
            const size_t br = made.find(u'\n', p);
            const std::u16string line = made.substr(p, br == std::u16string::npos ? std::u16string::npos : br - p);
            if (line != lines[k]) {
                lines[k] = line;
                ++changed;
            }
            p = br + 1;
        }
        y = z + 1;
    }
    return changed;
}

/// One line under a conversion of cells first..last; false when unchanged.
bool RefCellTextsLine(uint32_t id, int kind, const std::u16string& sep, std::u16string& line, int32_t first,
                      int32_t last)
{
    const std::vector<CRefCell> cells = RefCells(kind, sep, line);
    if (line.empty() || first >= int32_t(cells.size()))
        return false;
    const int32_t top = std::min<int32_t>(last, int32_t(cells.size()) - 1);
    bool changed = false;
    for (int32_t c = top; c >= first; --c) {
        const CRefCell& cell = cells[size_t(c)];
        if (cell.textAfterClose)
            continue;
        const std::u16string text = cell.quoted ? cell.text : line.substr(cell.begin, cell.end - cell.begin);
        const std::u16string made = RefConvertText(id, text);
        if (made == text)
            continue;
        std::u16string written = made;
        if (cell.quoted) {
            written = u"\"";
            for (char16_t ch : made)
                written += ch == u'"' ? std::u16string(u"\"\"") : std::u16string(1, ch);
            if (cell.close != std::u16string::npos)
                written += u'"';
        }
        line.replace(cell.begin, cell.end - cell.begin, written);
        changed = true;
    }
    return changed;
}

std::vector<std::u16string> SeededLines(std::mt19937& rng, int count, const std::u16string& sep, int kind,
                                        bool latin1)
{
    static const char16_t* const Words[] = {u"alpha", u"Be", u"", u"x<y", u"a&b", u"42", u"\uFF21\uFF42",
                                            u"\uFF0C"};
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        const int cells = int(rng() % 6);
        for (int c = 0; c < cells; ++c) {
            if (c)
                line += sep;
            const int pick = int(rng() % 12);
            const bool quotes = kind == 1 || kind == 3;
            if (kind == 3 && pick == 7 && c == 0)
                line += u"cl,ose\"";  // closes a cell left open by a line before
            else if (quotes && pick == 8)
                line += u"\"q" + sep + u"q\"";
            else if (quotes && pick == 9)
                line += u"\"s \"\"t\"\"\"";
            else if (quotes && pick == 10)
                line += u"\"ab\"cd";
            else if (quotes && pick == 11 && c == cells - 1)
                line += u"\"open \"\"end";  // open to the next line
            else if (kind == 2 && pick >= 8)
                line += u"e\\" + sep + u"e";
            else
                line += Words[size_t(pick) % (latin1 ? 6 : 8)];
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ConvertCellTextsModel, EveryStorageAndModeAgainstTheReference)
{
    struct CMode {
        const char* name;
        CSV mode;
        std::u16string sep;
        int kind;  // 0 plain, 1 quoted, 2 escape
    };
    const CMode modes[] = {{"comma", Plain(u","), u",", 0},
                           {"two units", Plain(u";;"), u";;", 0},
                           {"quoted", Quoted(), u",", 1},
                           {"quoted cells holding line breaks", QuotedBreaks(), u",", 3},
                           {"escape", Escaped(), u",", 2}};
    const uint32_t ids[] = {UpperId, FullWidthId, HalfWidthId, EntityRefsId, EncodeBase64Utf8Id};
    std::mt19937 rng(20270103);
    for (EStore store : AllStores) {
        for (const CMode& m : modes) {
            for (uint32_t id : ids) {
                SCOPED_TRACE(std::string(StoreName(store)) + " " + m.name + " id " + std::to_string(id));
                std::vector<std::u16string> ref = SeededLines(rng, 40, m.sep, m.kind, store == EStore::Latin1);
                CModeScope scope;
                CConvertDoc d;
                ASSERT_TRUE(d.Fill(store, ref));
                const std::string bytes = FileBytes(d);
                d.doc.m_nCsvMode = scope.AddMode(m.mode);
                d.doc.m_nConvertSlotsForTest = 3;
                d.doc.m_nConvertMinItemsForTest = 2;
                const int32_t first = int32_t(rng() % 3), last = first + int32_t(rng() % 3);
                long refChanged = 0;
                if (m.kind == 3)
                    refChanged = RefRecordLines(id, m.sep, ref, first, last);
                else
                    for (std::u16string& line : ref)
                        refChanged += RefCellTextsLine(id, m.kind, m.sep, line, first, last);
                CPointU end{0, int64_t(ref.size()) - 1};
                long changed = 0;
                const ov::HRESULT status = d.Convert(id, {0, 0}, end, changed, nullptr, first, last);
                EXPECT_EQ(status, refChanged ? 0 : 1);
                EXPECT_EQ(changed, refChanged);
                ASSERT_EQ(d.Lines(), ref) << "columns " << first << " to " << last;
                EXPECT_TRUE(d.doc.VerifyAllValidPtr());
                EXPECT_EQ(FileBytes(d), bytes);  // the source file is never written
            }
        }
    }
}

}  // namespace
