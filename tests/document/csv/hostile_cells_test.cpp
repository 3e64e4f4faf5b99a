// Hostile cells (open quotes, a quote at the line's end, text after a closing quote,
// separators and line breaks inside quotes, NULs, lone surrogates, a byte-order mark,
// full-width spaces, tabs) through the per-line rewrites of the cell roads, against a
// plain reference reader written here from the quote rules: after each rewrite the cells
// a user reads are the ones the command promises.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/csv/split_parts.h"
#include "core/document/csv/cell_commands.h"
#include "core/document/csv/combine_columns.h"
#include "core/document/csv/convert.h"
#include "core/document/csv/split_column.h"
#include "core/document/cells/column_walk.h"
#include "tests/support/csv/reference_cells.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Row = std::vector<std::u16string>;

using ov::test::RefBounds;
using ov::test::RefRead;
using ov::test::RefText;

std::string Show(const std::u16string& s)
{
    std::ostringstream o;
    for (char16_t u : s) {
        if (u >= 0x20 && u < 0x7F)
            o << char(u);
        else
            o << "<" << std::hex << int(u) << std::dec << ">";
    }
    return o.str();
}

std::string Show(const Row& r)
{
    std::string s = "[";
    for (size_t i = 0; i < r.size(); ++i)
        s += (i ? "|" : "") + Show(r[i]);
    return s + "]";
}

/// The hostile units lines are made of.
const char16_t* const Tokens[] = {u"a",  u"7",  u"\"", u"\"\"", u"'",     u",",      u";",      u"\t",
                                  u"::", u":",  u"\\", u"\r\n", u"\n",    u"\r",     u" ",      u"\u3000",
                                  u"\0", u"\xFEFF", u"\xD800", u"\xDC00", u"\u00e9", u"-1.5", u"|"};

std::u16string RandomLine(std::mt19937& rng)
{
    std::u16string line;
    for (int k = int(rng() % 12); k > 0; --k) {
        const char16_t* t = Tokens[rng() % std::size(Tokens)];
        // The NUL token is one unit.
        line += t[0] == 0 ? std::u16string(1, u'\0') : std::u16string(t);
    }
    return line;
}

/// A cell enclosed in the mode's quote (its quotes doubled inside) holding a NUL among
/// hostile units, then the separator and a hostile line.
std::u16string EnclosedLine(std::mt19937& rng, const CSV& m)
{
    std::u16string inner = RandomLine(rng);
    inner.insert(size_t(rng() % (inner.size() + 1)), 1, u'\0');
    std::u16string line(1, m.m_chQ);
    for (char16_t u : inner) {
        line += u;
        if (u == m.m_chQ)
            line += u;
    }
    line += m.m_chQ;
    return line + m.m_szDelimiter + RandomLine(rng);
}

struct CModeCase {
    const char* name;
    CSV mode;
};

std::vector<CModeCase> Modes()
{
    return {
        {"quoted_comma", TestMode(u",", true, true, false)},
        {"quoted_comma_apostrophe", TestMode(u",", true, true, false, u'\'')},
        {"quoted_semicolon", TestMode(u";", true, false, false)},
        {"plain_tab", TestMode(u"\t", false, false, false)},
        {"plain_comma", TestMode(u",", false, false, false)},
        {"escape_comma", TestMode(u",", false, false, true)},
        {"quoted_pair", TestMode(u"::", true, true, false)},
        {"escape_pair", TestMode(u"::", false, false, true)},
        {"plain_pipe", TestMode(u"|", false, false, false)},
    };
}

// The reference splits as the editor's scanner does on every hostile line (a guard of
// the reference itself: the roads below are judged by it).
TEST(HostileCells, ReferenceFindsTheScannersCells)
{
    for (const CModeCase& mc : Modes()) {
        for (uint32_t seed = 0; seed < 4000; ++seed) {
            std::mt19937 rng(seed);
            const std::u16string line = RandomLine(rng);
            std::vector<CBeginEnd> cells;
            CsvColumnRangeOf(&mc.mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells,
                             nullptr, nullptr);
            const auto ref = RefBounds(mc.mode, line);
            ASSERT_EQ(cells.size(), ref.size()) << mc.name << " " << Show(line);
            for (size_t i = 0; i < ref.size(); ++i) {
                ASSERT_EQ(size_t(cells[i].m_nBegin), ref[i].first) << mc.name << " " << Show(line) << " cell " << i;
                ASSERT_EQ(size_t(cells[i].m_nEnd), ref[i].second) << mc.name << " " << Show(line) << " cell " << i;
            }
            CCellTextBuf buf;
            for (size_t i = 0; i < ref.size(); ++i) {
                CsvGetCellText(&mc.mode, line.data(), int32_t(line.size()), nullptr, nullptr, int32_t(i), -1, 0, buf);
                const std::u16string raw = line.substr(ref[i].first, ref[i].second - ref[i].first);
                const std::u16string want = RefText(mc.mode, raw);
                // The buffer is NUL-terminated: a cell's text up to its first NUL.
                ASSERT_EQ(std::u16string(buf.m_p), want.substr(0, want.find(u'\0')))
                    << mc.name << " " << Show(line) << " cell " << i;
            }
        }
    }
}

// The conversions every caret move by cell and cell selection goes through, against the
// reference on hostile lines in every mode: a column starts and ends where the reference's
// cell does, and a position belongs to the cell whose separators it lies after.
TEST(HostileCells, ColumnPlacesFollowTheCells)
{
    for (const CModeCase& mc : Modes()) {
        CModeScope scope;
        CTestDoc doc;
        doc.m_nCsvMode = scope.AddMode(mc.mode);
        for (uint32_t seed = 0; seed < 3000; ++seed) {
            std::mt19937 rng(seed + 7);
            const std::u16string line = seed % 3 == 0 ? EnclosedLine(rng, mc.mode) : RandomLine(rng);
            const auto ref = RefBounds(mc.mode, line);
            const std::string where = std::string(mc.name) + " seed " + std::to_string(seed) + ": " + Show(line);
            const char16_t* first = line.data();
            const char16_t* last = first + line.size();
            for (size_t k = 0; k < ref.size() && !line.empty(); ++k) {
                int32_t end = -1, reached = -1;
                const int32_t start = ColumnToLogical(first, last, &doc, CPointU{int64_t(k), 0}, &end, false, &reached);
                ASSERT_EQ(size_t(start), ref[k].first) << where << " column " << k;
                ASSERT_EQ(size_t(end), ref[k].second) << where << " column " << k;
            }
            for (size_t x = 0; x <= line.size() && !line.empty(); ++x) {
                int32_t want = 0;
                for (size_t k = 1; k < ref.size(); ++k)
                    want += ref[k].first <= x ? 1 : 0;
                ASSERT_EQ(LogicalToColumn(&doc, first, int32_t(line.size()), CPointU{int64_t(x), 0}, false), want)
                    << where << " at " << x;
            }
        }
    }
}

// Between every pair of modes, hostile lines convert so that the target reads every cell
// as the source did, unless the target cannot hold a cell (a plain target its separator,
// found by the check pass; an escape target a backslash before a separator).
TEST(HostileCells, ConversionKeepsEveryCellsText)
{
    const std::vector<CModeCase> modes = Modes();
    for (const CModeCase& from : modes)
        for (const CModeCase& to : modes) {
            if (&from == &to)
                continue;
            for (uint32_t seed = 0; seed < 3000; ++seed) {
                std::mt19937 rng(seed * 7919u + 13);
                // Every other line starts with an enclosed cell that holds a NUL.
                const std::u16string line = seed % 2 ? EnclosedLine(rng, from.mode) : RandomLine(rng);
                CConvertScratch scratch;
                std::u16string out;
                int32_t col = -1;
                if (ConvertLineToMode(&from.mode, to.mode, nullptr, 0, 0, 8, line.data(), int32_t(line.size()),
                                      EConvertPass::Check, scratch, out, &col) != 0)
                    continue;
                if (ConvertLineToMode(&from.mode, to.mode, nullptr, 0, 0, 8, line.data(), int32_t(line.size()),
                                      EConvertPass::Write, scratch, out, &col) != 0)
                    continue;
                const Row want = RefRead(from.mode, line);
                ASSERT_EQ(Show(RefRead(to.mode, out)), Show(want))
                    << from.name << " -> " << to.name << " seed " << seed << ": " << Show(line) << " => " << Show(out);
            }
        }
}

// Add Quotes and Remove Unnecessary Quotes change how cells are stored, never what they
// read; Duplicate Columns reads as the cells with the run copied after it.
TEST(HostileCells, CellCommandsKeepWhatCellsRead)
{
    for (const CModeCase& mc : Modes()) {
        for (uint32_t seed = 0; seed < 4000; ++seed) {
            std::mt19937 rng(seed + 101);
            const std::u16string line = RandomLine(rng);
            if (line.empty())
                continue;
            const Row want = RefRead(mc.mode, line);
            std::vector<CBeginEnd> cells;
            std::u16string out;
            const std::string where = std::string(mc.name) + " seed " + std::to_string(seed) + ": " + Show(line);
            // An escape mode reads quotes as text: Add Quotes encloses its cells and Remove
            // Unnecessary Quotes takes enclosing pairs off all the same.
            if (!mc.mode.m_bEscape && AddQuotesLine(mc.mode, line.data(), int32_t(line.size()), cells, out)) {
                ASSERT_EQ(Show(RefRead(mc.mode, out)), Show(want)) << "add quotes " << where << " => " << Show(out);
            }
            out.clear();
            if (!mc.mode.m_bEscape &&
                RemoveUnnecessaryQuotesLine(mc.mode, line.data(), int32_t(line.size()), cells, out)) {
                ASSERT_EQ(Show(RefRead(mc.mode, out)), Show(want)) << "remove quotes " << where << " => " << Show(out);
            }
            const int32_t first = int32_t(rng() % 3);
            const int32_t last = first + int32_t(rng() % 2);
            std::u16string extended;
            out.clear();
            if (DuplicateColumnsLine(mc.mode, line.data(), int32_t(line.size()), first, last, false, extended, out)) {
                Row dup = want;
                while (dup.size() <= size_t(last))
                    dup.push_back(u"");
                const Row run(dup.begin() + first, dup.begin() + last + 1);
                dup.insert(dup.begin() + last + 1, run.begin(), run.end());
                ASSERT_EQ(Show(RefRead(mc.mode, out)), Show(dup))
                    << "duplicate " << first << ".." << last << " " << where << " => " << Show(out);
            }
        }
    }
}

// Combining a run joins what its cells read with the joining text into one cell that
// reads so; the cells around it stay.
TEST(HostileCells, CombineReadsAsTheJoinedCells)
{
    const char16_t* const Joins[] = {u"", u"-", u",", u"\"", u"::", u"\\"};
    for (const CModeCase& mc : Modes()) {
        for (uint32_t seed = 0; seed < 3000; ++seed) {
            std::mt19937 rng(seed + 5);
            const std::u16string line = RandomLine(rng);
            const Row row = RefRead(mc.mode, line);
            CCombineArgs args;
            args.m_nFirstCol = int32_t(rng() % 3);
            args.m_nLastCol = args.m_nFirstCol + 1 + int32_t(rng() % 2);
            args.m_insert = Joins[rng() % std::size(Joins)];
            args.m_bQuoteInsert = SplitTextForcesQuotes(mc.mode, args.m_insert);
            CCombineScratch scratch;
            std::u16string out;
            const ECombineLine r = CombineColumnsLine(mc.mode, line.data(), int32_t(line.size()), args, scratch, out);
            if (r != ECombineLine::Rewritten)
                continue;
            Row want(row.begin(), row.begin() + args.m_nFirstCol);
            std::u16string joined;
            const size_t end = std::min(row.size(), size_t(args.m_nLastCol) + 1);
            for (size_t i = size_t(args.m_nFirstCol); i < end; ++i)
                joined += (i > size_t(args.m_nFirstCol) ? std::u16string(args.m_insert) : u"") + row[i];
            want.push_back(joined);
            want.insert(want.end(), row.begin() + long(end), row.end());
            ASSERT_EQ(Show(RefRead(mc.mode, out)), Show(want))
                << mc.name << " seed " << seed << " " << args.m_nFirstCol << ".." << args.m_nLastCol << " join "
                << Show(std::u16string(args.m_insert)) << ": " << Show(line) << " => " << Show(out);
        }
    }
}


// Named cases of the faults the seeded checks found: each road's new line reads as the
// cells the command promises.
enum class ERoad { Convert, Duplicate, Combine, AddQuotes, RemoveQuotes, Split };

struct CNamedCase {
    const char* name;
    ERoad road;
    CSV mode;
    std::u16string line;
    Row want;  // what the new line reads
    CSV target = TestMode(u",", true, true, false);  // Convert: the target mode
    int32_t first = 0, last = 0;                     // Duplicate, Combine: the run
    const char16_t* join = u"";                      // Combine: the joining text; Split: the separator
};

TEST(HostileCells, NamedRoadsKeepWhatCellsRead)
{
    const CSV comma = TestMode(u",", true, true, false);
    const CSV apostrophe = TestMode(u",", true, true, false, u'\'');
    const CSV semicolon = TestMode(u";", true, false, false);
    const CSV tab = TestMode(u"\t", false, false, false);
    const CSV pair = TestMode(u"::", true, true, false);
    const std::u16string nul(u"b\0c", 3);
    const CNamedCase cases[] = {
        // A lone quote, and an open quote, read as text: they stay what they are, and a
        // target separator in them is protected.
        {"convert_lone_quote_to_other_quote", ERoad::Convert, comma, u"\"", {u"\""}, apostrophe},
        {"convert_open_quote_to_other_quote", ERoad::Convert, comma, u"\"ab,c", {u"\"ab", u"c"}, apostrophe},
        {"convert_open_quote_holding_target_separator", ERoad::Convert, comma, u"\"a;b,c", {u"\"a;b", u"c"},
         semicolon},
        // The units after a NUL inside a quoted cell.
        {"convert_quoted_cell_with_nul", ERoad::Convert, comma, u"\"a" + nul + u"\",c", {u"a" + nul, u"c"},
         apostrophe},
        {"convert_text_after_closing_quote_to_tab", ERoad::Convert, comma, u"\"a\"b\",c", {u"\"a\"b\"", u"c"}, tab},
        // An open quote closed by a quote of its copy.
        {"duplicate_open_quote", ERoad::Duplicate, comma, u"\"a", {u"\"a", u"\"a"}, comma, 0, 0},
        // A stray quote before the run closed by the quotes of the combined cell.
        {"combine_after_stray_quote", ERoad::Combine, comma, u"a\"\"b,c,:", {u"a\"\"b", u"c\":"}, comma, 1, 2,
         u"\""},
        // A plain mode reads a combined text enclosed in quotes without its pair.
        {"combine_plain_enclosed_result", ERoad::Combine, tab, u"\"a\tb\"", {u"\"a-b\""}, comma, 0, 1, u"-"},
        {"combine_plain_enclosed_in_place", ERoad::Combine, tab, u"\tb\"", {u"\"b\""}, comma, 0, 1, u"\""},
        // Units after a NUL, and after a lone quote inside a quoted cell, are text.
        {"combine_keeps_units_after_nul", ERoad::Combine, comma, u"\"a\"," + nul, {u"a-" + nul}, comma, 0, 1, u"-"},
        {"combine_keeps_text_after_lone_quote", ERoad::Combine, comma, u"\"a\"b\",c", {u"\"a\"b\"-c"}, comma, 0, 1,
         u"-"},
        // Add Quotes next to an enclosed cell with a stray quote.
        {"add_quotes_after_stray_quote", ERoad::AddQuotes, pair, u"\"\"\"::x", {u"\"\"\"", u"x"}},
        // A split column's quoted parts after a cell with an open quote.
        {"split_after_open_quote", ERoad::Split, semicolon, u"\"x;a\"\"b", {u"\"x", u"a", u"", u"b"}, comma, 1, 1,
         u"\""},
        // Remove Unnecessary Quotes: an inside ending in the start of the separator.
        {"remove_quotes_partial_separator", ERoad::RemoveQuotes, pair, u"\"b:\"::c", {u"b:", u"c"}},
    };
    for (const CNamedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Conversion and the quote commands keep what the cells read.
        if (c.road == ERoad::Convert || c.road == ERoad::AddQuotes || c.road == ERoad::RemoveQuotes) {
            ASSERT_EQ(Show(RefRead(c.mode, c.line)), Show(c.want)) << "the source reads the cells";
        }
        std::u16string out;
        std::vector<CBeginEnd> cells;
        const CSV* reader = &c.mode;
        switch (c.road) {
        case ERoad::Convert: {
            CConvertScratch scratch;
            int32_t col = -1;
            ASSERT_EQ(ConvertLineToMode(&c.mode, c.target, nullptr, 0, 0, 8, c.line.data(), int32_t(c.line.size()),
                                        EConvertPass::Write, scratch, out, &col),
                      0);
            reader = &c.target;
            break;
        }
        case ERoad::Duplicate: {
            std::u16string extended;
            ASSERT_TRUE(DuplicateColumnsLine(c.mode, c.line.data(), int32_t(c.line.size()), c.first, c.last, false,
                                             extended, out));
            break;
        }
        case ERoad::Combine: {
            CCombineArgs args;
            args.m_nFirstCol = c.first;
            args.m_nLastCol = c.last;
            args.m_insert = c.join;
            args.m_bQuoteInsert = SplitTextForcesQuotes(c.mode, args.m_insert);
            CCombineScratch scratch;
            ASSERT_EQ(CombineColumnsLine(c.mode, c.line.data(), int32_t(c.line.size()), args, scratch, out),
                      ECombineLine::Rewritten);
            break;
        }
        case ERoad::Split: {
            CSplitColumnRequest req;
            req.m_pColumns = &c.first;
            req.m_nColumns = 1;
            req.m_pszSeparator = c.join;
            req.m_nSeparatorLen = int32_t(std::char_traits<char16_t>::length(c.join));
            req.m_bQuoteParts = SplitTextForcesQuotes(c.mode, c.join);
            ASSERT_EQ(CsvKindOf(c.mode), ECsvKind::Quote);
            CColumnSplitter<ECsvKind::Quote> splitter(c.mode, req);
            std::vector<int32_t> widths(1, 0);
            splitter.CountLine(c.line.data(), int32_t(c.line.size()), widths);
            ASSERT_TRUE(splitter.SplitLine(c.line.data(), int32_t(c.line.size()), widths, out));
            break;
        }
        case ERoad::AddQuotes:
            ASSERT_TRUE(AddQuotesLine(c.mode, c.line.data(), int32_t(c.line.size()), cells, out));
            break;
        case ERoad::RemoveQuotes:
            // Unchanged (false) is right when the quotes protect the cell.
            if (!RemoveUnnecessaryQuotesLine(c.mode, c.line.data(), int32_t(c.line.size()), cells, out))
                out = c.line;
            break;
        }
        EXPECT_EQ(Show(RefRead(*reader, out)), Show(c.want)) << Show(c.line) << " => " << Show(out);
    }
}


// Splitting a column into columns: the new line reads as the cells before the split
// column, the parts of what it read cut at the split separator (empty cells up to the
// widest line's count), and the cells after it; into lines, line i reads as the cells
// with part i; in place (no sort), as the cells with what the split cell read. What a cell
// reads is the reference's reading (every unit kept); each road makes lines in every mode.
TEST(HostileCells, SplitIntoColumnsReadsAsTheParts)
{
    const char16_t* const Seps[] = {u"-", u",", u"\"", u"::", u"a"};
    for (const CModeCase& mc : Modes()) {
        int madeCount = 0, madeLinesCount = 0, madeInPlaceCount = 0;
        for (uint32_t seed = 0; seed < 3000; ++seed) {
            std::mt19937 rng(seed + 77);
            const std::u16string line = RandomLine(rng);
            const Row row = RefRead(mc.mode, line);
            const int32_t column = int32_t(rng() % 3);
            CSplitColumnRequest req;
            req.m_pColumns = &column;
            req.m_nColumns = 1;
            const std::u16string sep = Seps[rng() % std::size(Seps)];
            req.m_pszSeparator = sep.data();
            req.m_nSeparatorLen = int32_t(sep.size());
            req.m_bQuoteParts = SplitTextForcesQuotes(mc.mode, sep);
            std::u16string out, lines, inPlace;
            std::vector<int32_t> widths(1, 0);
            bool made = false, madeLines = false, madeInPlace = false;
            int32_t added = 0;
            auto run = [&](auto kind) {
                CColumnSplitter<decltype(kind)::value> splitter(mc.mode, req);
                splitter.CountLine(line.data(), int32_t(line.size()), widths);
                made = splitter.SplitLine(line.data(), int32_t(line.size()), widths, out);
                madeLines = splitter.IntoLines(line.data(), int32_t(line.size()), u"\x2028", lines, added);
                madeInPlace = splitter.SortCells(line.data(), int32_t(line.size()), inPlace);
            };
            switch (CsvKindOf(mc.mode)) {
            case ECsvKind::Escape: run(std::integral_constant<ECsvKind, ECsvKind::Escape>()); break;
            case ECsvKind::Quote: run(std::integral_constant<ECsvKind, ECsvKind::Quote>()); break;
            case ECsvKind::Plain: run(std::integral_constant<ECsvKind, ECsvKind::Plain>()); break;
            }
            const std::vector<std::pair<size_t, size_t>> cellsOf = RefBounds(mc.mode, line);
            madeCount += made;
            madeLinesCount += madeLines && added > 0;
            madeInPlaceCount += madeInPlace;
            if (madeInPlace && size_t(column) < cellsOf.size()) {
                // Joined back in place (no sort): the cell reads as split's reader read it.
                Row want = row;
                want[size_t(column)] = RefText(mc.mode, line.substr(cellsOf[size_t(column)].first,
                                                                      cellsOf[size_t(column)].second -
                                                                          cellsOf[size_t(column)].first));
                ASSERT_EQ(Show(RefRead(mc.mode, inPlace)), Show(want))
                    << "in place " << mc.name << " seed " << seed << ": " << Show(line) << " => " << Show(inPlace);
            }
            if (madeLines) {
                // Line i: the cells with part i of the split cell.
                const std::u16string raw = line.substr(cellsOf[size_t(column)].first,
                                                       cellsOf[size_t(column)].second - cellsOf[size_t(column)].first);
                const std::u16string t = RefText(mc.mode, raw);
                Row parts;
                size_t from = 0;
                for (size_t at; (at = t.find(sep, from)) != t.npos; from = at + sep.size())
                    parts.push_back(t.substr(from, at - from));
                parts.push_back(t.substr(from));
                ASSERT_EQ(size_t(added) + 1, parts.size());
                size_t start = 0;
                for (size_t i = 0; i < parts.size(); ++i) {
                    const size_t end = i + 1 < parts.size() ? lines.find(u'\x2028', start) : lines.size();
                    ASSERT_NE(end, lines.npos);
                    Row want = row;
                    want[size_t(column)] = parts[i];
                    ASSERT_EQ(Show(RefRead(mc.mode, lines.substr(start, end - start))), Show(want))
                        << "into lines " << mc.name << " seed " << seed << " line " << i << ": " << Show(line)
                        << " => " << Show(lines);
                    start = end + 1;
                }
            }
            if (!made)
                continue;
            // The reading of the split cell, by split's reader (every unit kept).
            Row want;
            const std::vector<std::pair<size_t, size_t>>& bounds = cellsOf;
            for (size_t i = 0; i < bounds.size(); ++i) {
                const std::u16string raw = line.substr(bounds[i].first, bounds[i].second - bounds[i].first);
                if (int32_t(i) != column) {
                    want.push_back(RefText(mc.mode, raw));
                    continue;
                }
                const std::u16string t = RefText(mc.mode, raw);
                size_t from = 0, parts = 0;
                for (size_t at; (at = t.find(sep, from)) != t.npos; from = at + sep.size(), ++parts)
                    want.push_back(t.substr(from, at - from));
                want.push_back(t.substr(from));
                for (; parts < size_t(widths[0]); ++parts)
                    want.push_back(u"");
            }
            while (want.size() < size_t(column) + 1 + size_t(widths[0]))
                want.push_back(u"");
            ASSERT_EQ(Show(RefRead(mc.mode, out)), Show(want))
                << mc.name << " seed " << seed << " column " << column << " at " << Show(sep) << ": " << Show(line)
                << " => " << Show(out);
        }
        // A road that refused every line would pass the checks above.
        EXPECT_GT(madeCount, 300) << mc.name;
        EXPECT_GT(madeLinesCount, 100) << mc.name;
        EXPECT_GT(madeInPlaceCount, 300) << mc.name;
    }
}

}  // namespace
