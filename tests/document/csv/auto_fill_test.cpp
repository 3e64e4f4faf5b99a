// Auto fill of a column: the number formatting, one table of edge cases on every line
// storage (with undo and redo), the same fill over 1 and 15 workers and over several
// pieces, a seeded check against a reference built from the scanners' cells, the
// refusals that change nothing, and faults part-way (arena, store, out of memory, flush,
// cancel) that leave the text, the modified flag and the history as before, with and
// without the caller's copy of the old text.

#include "core/csv/scan.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/history/range_text.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);

using Lines = std::vector<std::u16string>;
using Values = std::vector<std::u16string>;

enum class EKind { Quoted, Plain, Esc };

/// Modes of one kind (quote U+0022).
struct CFillModes : CModeScope {
    uint8_t Add(const char16_t* sep, EKind kind)
    {
        const bool quote = kind == EKind::Quoted;
        return AddMode(TestMode(sep, quote, quote, kind == EKind::Esc));
    }
};

std::u16string Join(const Lines& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += lines[i] + (i + 1 < lines.size() ? u"\n" : u"");
    return out;
}

/// A document of lines (LF ends) in one storage and mode, unmodified, with no history.
struct CFillDoc {
    CFillDoc(EDocStorage storage, const Lines& lines, uint8_t mode)
    {
        m_bLoaded = FillDocument(m_doc, storage, Join(lines), m_file);
        m_doc.m_nCsvMode = mode;
        m_doc.m_anSepPos = {10, 20, 30};
        m_doc.ClearStrLineModifiedFlag();
        m_doc.m_bModified = 0;
    }
    Lines Text()
    {
        Lines out;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
            out.push_back(m_doc.TextOf(i));
        return out;
    }
    void Hide(const std::vector<int64_t>& lines)
    {
        SetFilterInForce(m_doc, true);
        for (int64_t y : lines)
            m_doc.RecordAt(y)->m_byFlags |= LINE_HIDDEN;
    }
    CCsvLayoutDoc m_doc;
    std::unique_ptr<CTempTestFile> m_file;
    bool m_bLoaded = false;
};

/// One fill request.
struct CFill {
    int32_t kind = AutoFillCopy;
    int32_t column = 0;
    Values values;
    std::u16string prefix, suffix;
    int64_t start = 0, step = 1;
    int32_t digits = 0;
};

ov::HRESULT RunFill(CDocCore& doc, const CFill& f, int64_t first, int64_t end, int32_t* threads = nullptr,
                    const char16_t* oldText = nullptr, int64_t oldLength = 0)
{
    return doc.AutoFill_SetColumn(f.kind, f.column, first, end, f.kind == AutoFillCopy ? &f.values : nullptr,
                                  f.prefix, f.suffix, f.start, f.step, f.digits, threads, oldText, oldLength);
}

CFill Copy(int32_t column, Values values)
{
    CFill f;
    f.kind = AutoFillCopy;
    f.column = column;
    f.values = std::move(values);
    return f;
}

CFill Series(int32_t column, int64_t start, int64_t step, int32_t digits, std::u16string prefix = {},
             std::u16string suffix = {})
{
    CFill f;
    f.kind = AutoFillSeries;
    f.column = column;
    f.start = start;
    f.step = step;
    f.digits = digits;
    f.prefix = std::move(prefix);
    f.suffix = std::move(suffix);
    return f;
}

std::string Narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// ---- Number formatting ---------------------------------------------------------------

TEST(AutoFillNumber, DigitsZerosAndSigns)
{
    struct Row {
        int64_t number;
        int32_t digits;
        const char16_t* text;
    };
    const Row rows[] = {
        {8, 2, u"08"},
        {10, 2, u"10"},
        {-1, 3, u"-1"},
        {0, 3, u"000"},
        {1, 3, u"001"},
        {1234, 3, u"1234"},
        {5, 0, u"5"},
        {5, 1, u"5"},
        {0, 0, u"0"},
        {-40, 5, u"-40"},
        {7, 8, u"00000007"},
        {INT64_MAX, 3, u"9223372036854775807"},
        {INT64_MIN, 3, u"-9223372036854775808"},
        {INT64_MIN + 1, 30, u"-9223372036854775807"},
        {42, 25, u"0000000000000000000000042"},
    };
    for (const Row& r : rows) {
        std::u16string out = u"<";
        AppendSeriesNumber(r.number, r.digits, out);
        EXPECT_EQ(out, std::u16string(u"<") + r.text) << r.number << " " << r.digits;
    }
}

// ---- The table of edge cases ---------------------------------------------------------

struct CEdgeRow {
    const char* name;
    const char16_t* sep;
    EKind kind;
    Lines lines;
    CFill fill;
    /// Lines the filter hides.
    std::vector<int64_t> hidden;
    Lines expected;
};

std::vector<CEdgeRow> EdgeRows()
{
    return {
        {"column_0_of_an_empty_line", u",", EKind::Quoted, {u"a,b", u""}, Copy(0, {u"v"}), {}, {u"v,b", u"v"}},
        {"column_2_of_an_empty_line", u",", EKind::Quoted, {u"", u"x"}, Copy(2, {u"v"}), {}, {u",,v", u"x,,v"}},
        {"column_3_of_a_two_cell_plain_line", u",", EKind::Plain, {u"a,b"}, Copy(3, {u"v"}), {}, {u"a,b,,v"}},
        {"column_3_of_a_one_cell_line", u",", EKind::Quoted, {u"a"}, Copy(3, {u"v"}), {}, {u"a,,,v"}},
        {"escaped_comma_before_column_1", u",", EKind::Esc, {u"a\\,b,c,d"}, Copy(1, {u"v"}), {}, {u"a\\,b,v,d"}},
        {"escaped_separator_string", u"::", EKind::Esc, {u"a\\::b::c::d"}, Copy(1, {u"v"}), {}, {u"a\\::b::v::d"}},
        {"quoted_first_cell_holding_the_separator", u",", EKind::Quoted, {u"\"a,b\",c,d"}, Copy(0, {u"v"}), {},
         {u"v,c,d"}},
        {"quoted_cell_with_doubled_quotes", u",", EKind::Quoted, {u"\"a\"\",b\",c"}, Copy(1, {u"v"}), {},
         {u"\"a\"\",b\",v"}},
        {"quoted_string_separator_cell", u"::", EKind::Quoted, {u"\"a::b\"::c::d"}, Copy(1, {u"v"}), {},
         {u"\"a::b\"::v::d"}},
        {"stray_quote_inside_a_cell", u",", EKind::Quoted, {u"a\"b,c,d"}, Copy(1, {u"v"}), {}, {u"a\"b,v,d"}},
        {"open_quote_before_the_column", u",", EKind::Quoted, {u"\"ab,c,d"}, Copy(1, {u"v"}), {}, {u"\"ab,v,d"}},
        {"open_quote_in_the_last_cell", u",", EKind::Quoted, {u"a,\"b"}, Copy(3, {u"v"}), {}, {u"a,\"b,,v"}},
        {"plain_string_separator_pads", u"::", EKind::Plain, {u"a", u"a::b::c"}, Copy(2, {u"v"}), {},
         {u"a::::v", u"a::b::v"}},
        {"plain_quotes_mean_nothing", u",", EKind::Plain, {u"\"a,b\",c"}, Copy(1, {u"v"}), {}, {u"\"a,v,c"}},
        {"series_8_step_1_two_digits", u",", EKind::Quoted, {u"p,q", u"p,q", u"p,q", u"p,q"}, Series(0, 8, 1, 2), {},
         {u"08,q", u"09,q", u"10,q", u"11,q"}},
        {"series_minus_1_three_digits", u",", EKind::Quoted, {u"x", u"x", u"x"}, Series(0, -1, 1, 3), {},
         {u"-1", u"000", u"001"}},
        {"series_minus_2_three_digits", u",", EKind::Quoted, {u"x", u"x", u"x", u"x"}, Series(0, -2, 1, 3), {},
         {u"-2", u"-1", u"000", u"001"}},
        {"series_8_three_digits", u",", EKind::Quoted, {u"x", u"x", u"x", u"x"}, Series(0, 8, 1, 3), {},
         {u"008", u"009", u"010", u"011"}},
        {"three_digits_reaching_1234", u",", EKind::Quoted, {u"x", u"x"}, Series(0, 999, 235, 3), {},
         {u"999", u"1234"}},
        {"negative_step_with_prefix_and_suffix", u",", EKind::Plain, {u"a,b", u"a,b", u"a,b"},
         Series(1, 2, -2, 2, u"ID", u"-x"), {}, {u"a,ID02-x", u"a,ID00-x", u"a,ID-2-x"}},
        {"three_values_over_seven_lines", u",", EKind::Quoted, Lines(7, u"r,s"), Copy(1, {u"a", u"b", u"c"}), {},
         {u"r,a", u"r,b", u"r,c", u"r,a", u"r,b", u"r,c", u"r,a"}},
        {"filter_hides_every_second_line", u",", EKind::Quoted, {u"a,1", u"b,1", u"c,1", u"d,1", u"e,1", u"f,1"},
         Series(1, 1, 1, 0), {1, 3, 5}, {u"a,1", u"b,1", u"c,2", u"d,1", u"e,3", u"f,1"}},
        {"filter_and_copies", u",", EKind::Plain, {u"a", u"b", u"c", u"d", u"e"}, Copy(0, {u"x", u"y"}), {0, 2},
         {u"a", u"x", u"c", u"y", u"x"}},
        {"value_with_the_separator_written_unquoted", u",", EKind::Quoted, {u"a,b,c"}, Copy(1, {u"x,y"}), {},
         {u"a,x,y,c"}},
        {"value_with_the_quote_written_unquoted", u",", EKind::Quoted, {u"a,b"}, Copy(0, {u"x\"y"}), {},
         {u"x\"y,b"}},
        {"raw_quoted_example_kept_as_given", u",", EKind::Quoted, {u"a,b"}, Copy(1, {u"\"p,q\""}), {},
         {u"a,\"p,q\""}},
        {"equal_length_in_place", u",", EKind::Quoted, {u"aa,bb,cc", u"aa,bb,cc"}, Copy(1, {u"XY"}), {},
         {u"aa,XY,cc", u"aa,XY,cc"}},
        {"cell_already_holding_the_value", u",", EKind::Quoted, {u"a,v", u"a,w"}, Copy(1, {u"v"}), {},
         {u"a,v", u"a,v"}},
        {"shorter_and_longer_values", u"\t", EKind::Plain, {u"a\tlong cell\tz", u"a\tb\tz"},
         Copy(1, {u"s", u"a much longer value"}), {}, {u"a\ts\tz", u"a\ta much longer value\tz"}},
    };
}

class AutoFillEdgeTest : public testing::TestWithParam<EDocStorage> {};

// Each row on every storage: the filled text, the changed lines marked, the document
// modified; undo gives the old text back and redo the filled one.
TEST_P(AutoFillEdgeTest, TableOfCases)
{
    for (const CEdgeRow& row : EdgeRows()) {
        SCOPED_TRACE(row.name);
        CFillModes modes;
        CFillDoc d(GetParam(), row.lines, modes.Add(row.sep, row.kind));
        ASSERT_TRUE(d.m_bLoaded);
        if (!row.hidden.empty())
            d.Hide(row.hidden);
        d.m_doc.m_state.m_bNewUndoGroup = true;
        const bool changes = row.expected != row.lines;
        EXPECT_EQ(RunFill(d.m_doc, row.fill, 0, int64_t(row.lines.size())), changes ? 0 : 1);
        EXPECT_EQ(d.Text(), row.expected);
        EXPECT_EQ(d.m_doc.m_bModified != 0, changes);
        std::vector<int64_t> differing;
        for (size_t i = 0; i < row.lines.size(); ++i)
            if (row.lines[i] != row.expected[i])
                differing.push_back(int64_t(i));
        EXPECT_EQ(ChangedLines(d.m_doc), differing);
        if (!changes)
            continue;
        ASSERT_TRUE(Replay(d.m_doc, false));
        EXPECT_EQ(d.Text(), row.lines);
        ASSERT_TRUE(Replay(d.m_doc, true));
        EXPECT_EQ(d.Text(), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Storages, AutoFillEdgeTest, testing::ValuesIn(AllDocStorages),
                         [](const testing::TestParamInfo<EDocStorage>& info) { return DocStorageId(info.param); });

// A line held in memory whose cell keeps its length is written in its own block: no
// arena block is taken, the block stays; a growing cell takes one.
TEST(AutoFillInPlace, SameLengthTakesNoArenaBlock)
{
    CFillModes modes;
    CFillDoc d(EDocStorage::Memory, Lines(50, u"aa,bb,cc"), modes.Add(u",", EKind::Quoted));
    ASSERT_TRUE(d.m_bLoaded);
    std::vector<const StrStruct*> blocks;
    for (int64_t y = 0; y < 50; ++y)
        blocks.push_back(d.m_doc.RecordAt(y)->m_pText);
    EXPECT_EQ(RunFill(d.m_doc, Series(1, 0, 1, 2), 0, 50), 0);
    EXPECT_EQ(d.m_doc.m_nAutoFillArenaBlocks, 0);
    for (int64_t y = 0; y < 50; ++y)
        EXPECT_EQ(d.m_doc.RecordAt(y)->m_pText, blocks[size_t(y)]) << y;
    EXPECT_EQ(d.m_doc.TextOf(49), u"aa,49,cc");
    EXPECT_EQ(RunFill(d.m_doc, Series(1, 0, 1, 3), 0, 50), 0);
    EXPECT_EQ(d.m_doc.m_nAutoFillArenaBlocks, 50);
    EXPECT_EQ(d.m_doc.TextOf(7), u"aa,007,cc");
}

// ---- Split independence and the reference --------------------------------------------

// The index of hidden lines taken before a run gives, for every line, the shown lines
// before it as a plain count does: word edges, a range not starting at 0, no hidden line,
// every line hidden.
TEST(AutoFillShownIndex, CountsAsAPlainWalk)
{
    CFillModes modes;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed);
        CFillDoc d(EDocStorage::Memory, Lines(300, u"x"), modes.Add(u",", EKind::Quoted));
        std::vector<int64_t> hidden;
        for (int64_t y = 0; y < 300; ++y)
            if (seed == 3 || (seed != 1 && rng() % 3 == 0))
                hidden.push_back(y);
        d.Hide(hidden);
        for (const int64_t first : {int64_t(0), int64_t(37), int64_t(64)}) {
            const int64_t end = 300 - first / 2;
            CAutoFillData data;
            data.m_nWholeFirst = first;
            IndexShownLines(&d.m_doc, data, first, end);
            int64_t shown = 0;
            for (int64_t line = first; line <= end; ++line) {
                ASSERT_EQ(ShownLinesBefore(data, line), shown) << "seed " << seed << " first " << first << " line " << line;
                if (line < end && !(d.m_doc.RecordAt(line)->m_byFlags & LINE_HIDDEN))
                    ++shown;
            }
        }
    }
}



/// The raw cells of a line as the scanners show them (an empty line: one empty cell).
std::vector<std::u16string> RawCells(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    std::vector<std::u16string> row;
    for (const CBeginEnd& c : cells)
        row.push_back(line.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    if (row.empty())
        row.emplace_back();
    return row;
}

/// The reference fill: cell `column` of each shown line by the scanners' cells, padded
/// with empty cells, k counting the shown lines.
Lines ReferenceFill(const CSV& mode, const Lines& lines, const std::vector<bool>& hidden, const CFill& f,
                    int64_t first, int64_t end)
{
    Lines out = lines;
    const std::u16string sep(mode.m_szDelimiter, size_t(mode.m_nDelimiterLen));
    int64_t k = 0;
    for (int64_t y = first; y < end; ++y) {
        if (hidden[size_t(y)])
            continue;
        std::u16string value;
        if (f.kind == AutoFillSeries) {
            value = f.prefix;
            AppendSeriesNumber(f.start + k * f.step, f.digits, value);
            value += f.suffix;
        } else {
            value = f.values[size_t(k % int64_t(f.values.size()))];
        }
        ++k;
        std::vector<std::u16string> cells = RawCells(mode, lines[size_t(y)]);
        while (cells.size() <= size_t(f.column))
            cells.emplace_back();
        cells[size_t(f.column)] = value;
        std::u16string line;
        for (size_t c = 0; c < cells.size(); ++c)
            line += (c ? sep : u"") + cells[c];
        out[size_t(y)] = line;
    }
    return out;
}

/// A random line of the mode's cells: letters, quoted cells holding the separator and
/// quotes, stray quotes inside cells and open quotes (quoted modes), escaped separators
/// (escape modes).
std::u16string RandomLine(std::mt19937& rng, const std::u16string& sep, EKind kind)
{
    const int cells = int(rng() % 6);
    std::u16string line;
    for (int c = 0; c < cells; ++c) {
        if (c)
            line += sep;
        const int shape = int(rng() % 6);
        const int n = int(rng() % 4);
        std::u16string text;
        for (int i = 0; i < n; ++i)
            text += char16_t(u'a' + rng() % 4);
        if (kind == EKind::Quoted && shape == 0)
            text = u"\"" + text + sep + u"\"\"" + u"\"";
        else if (kind == EKind::Quoted && shape == 1 && !text.empty())
            text.insert(text.size() / 2 + 1, u"\"");
        else if (kind == EKind::Quoted && shape == 2)
            text = u"\"" + text;  // a quote that never closes
        else if (kind == EKind::Esc && shape == 0)
            text += u"\\" + sep + u"x";
        line += text;
    }
    return line;
}

// The same fill on 1 and 15 workers with the thresholds lowered, and through the driver
// over several pieces, equals the reference on every storage and mode.
TEST(AutoFillSplit, WorkersAndPiecesGiveTheReferenceText)
{
    struct Mode {
        const char16_t* sep;
        EKind kind;
    };
    const Mode modesUsed[] = {{u",", EKind::Quoted}, {u"::", EKind::Quoted}, {u",", EKind::Plain},
                              {u"::", EKind::Plain}, {u",", EKind::Esc},     {u"::", EKind::Esc}};
    for (EDocStorage storage : AllDocStorages) {
        for (const Mode& m : modesUsed) {
            for (uint32_t seed = 1; seed <= 3; ++seed) {
                std::mt19937 rng(seed * 7919u + uint32_t(storage) * 31u);
                CFillModes modes;
                const uint8_t modeNumber = modes.Add(m.sep, m.kind);
                const CSV& mode = *GetSVFromMode(modeNumber);
                Lines lines;
                for (int i = 0; i < 600; ++i)
                    lines.push_back(RandomLine(rng, m.sep, m.kind));
                lines.push_back(u"last");
                std::vector<bool> hidden(lines.size(), false);
                std::vector<int64_t> hiddenLines;
                const bool filter = seed == 2;
                if (filter)
                    for (size_t y = 0; y < lines.size(); ++y)
                        if (rng() % 3 == 0) {
                            hidden[y] = true;
                            hiddenLines.push_back(int64_t(y));
                        }
                CFill f = seed == 3 ? Copy(int32_t(rng() % 5), {u"x", u"", u"yy", u"q,r"})
                                    : Series(int32_t(rng() % 5), int64_t(rng() % 200) - 100, int64_t(rng() % 7) - 3,
                                             int32_t(rng() % 5), u"P", u"s");
                const int64_t first = int64_t(rng() % 50), end = int64_t(lines.size()) - int64_t(rng() % 50);
                const Lines expected = ReferenceFill(mode, lines, hidden, f, first, end);
                std::ostringstream log;
                log << DocStorageId(storage) << " sep " << Narrow(m.sep) << " kind " << int(m.kind) << " seed "
                    << seed << " column " << f.column << " range " << first << ".." << end;
                SCOPED_TRACE(log.str());
                Lines results[3];
                for (int run = 0; run < 3; ++run) {
                    CFillDoc d(storage, lines, modeNumber);
                    ASSERT_TRUE(d.m_bLoaded);
                    if (filter)
                        d.Hide(hiddenLines);
                    d.m_doc.m_nColumnMinLinesForTest = 7;
                    if (run < 2) {
                        d.m_doc.m_nColumnSlotsForTest = run == 0 ? 1 : 15;
                        int32_t threads = 0;
                        EXPECT_GE(RunFill(d.m_doc, f, first, end, &threads), 0);
                        if (run == 1) {
                            EXPECT_GT(threads, 1);
                        }
                    } else {
                        // The driver over three pieces of one request, the index counted
                        // from the request's first line.
                        CAutoFillData data;
                        data.m_nWholeFirst = first;
                        data.m_bUseArena = 1;
                        data.bFlushTempFile = 1;
                        data.nForceSlots = 4;
                        data.nMinLinesForTest = 5;
                        data.m_pValues = f.kind == AutoFillCopy ? &f.values : nullptr;
                        data.m_strPrefix = f.prefix;
                        data.m_strSuffix = f.suffix;
                        for (int32_t c = 0; c < f.column; ++c)
                            data.m_strSeparators += m.sep;
                        data.m_llStart = f.start;
                        data.m_llStep = f.step;
                        data.m_nDigits = f.digits;
                        data.m_nColumn = f.column;
                        data.m_nMode = f.kind;
                        data.m_bSkipHidden = filter;
                        if (filter)
                            IndexShownLines(&d.m_doc, data, first, end);
                        data.m_pMode = &mode;
                        // As the entry does: the workers' stores find the mark clear.
                        d.m_doc.m_bFileOrderIntact = 0;
                        const int64_t cuts[] = {first, first + 97, first + 311, end};
                        for (int p = 0; p < 3; ++p) {
                            data.m_nFirst = cuts[p];
                            data.m_nEnd = cuts[p + 1];
                            data.nNextLine.store(cuts[p]);
                            EXPECT_GE((DoParallel<CAutoFillData, CAutoFillUniqData, &CDocCore::AutoFill_SetColumn1>(
                                          &d.m_doc, data, nullptr, 0, false)),
                                      0);
                        }
                    }
                    results[run] = d.Text();
                }
                for (int run = 0; run < 3; ++run) {
                    SCOPED_TRACE(run);
                    for (size_t y = 0; y < lines.size(); ++y)
                        ASSERT_EQ(results[run][y], expected[y])
                            << "line " << y << " was " << Narrow(lines[y]) << (hidden[y] ? " (hidden)" : "");
                }
            }
        }
    }
}

// Seeded sequences of fills, undos and redos on every storage against a model of the
// document's states: each fill equals the reference, a fill that changes nothing records
// no step, undo and redo walk the model's states. The log of the steps is printed on
// failure.
TEST(AutoFillModel, FillsUndoAndRedoFollowTheModel)
{
    struct Mode {
        const char16_t* sep;
        EKind kind;
    };
    const Mode modesUsed[] = {{u",", EKind::Quoted}, {u"::", EKind::Quoted}, {u"\t", EKind::Plain},
                              {u"::", EKind::Plain}, {u",", EKind::Esc},     {u"::", EKind::Esc}};
    for (EDocStorage storage : AllDocStorages) {
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            std::mt19937 rng(seed * 104729u + uint32_t(storage));
            const Mode& m = modesUsed[seed % 6];
            CFillModes modes;
            const uint8_t modeNumber = modes.Add(m.sep, m.kind);
            const CSV& mode = *GetSVFromMode(modeNumber);
            Lines lines;
            const int count = 1 + int(rng() % 40);
            for (int i = 0; i < count; ++i)
                lines.push_back(RandomLine(rng, m.sep, m.kind));
            CFillDoc d(storage, lines, modeNumber);
            ASSERT_TRUE(d.m_bLoaded);
            std::vector<bool> hidden(lines.size(), false);
            if (seed % 4 == 0) {
                std::vector<int64_t> hiddenLines;
                for (size_t y = 0; y < lines.size(); ++y)
                    if (rng() % 3 == 0) {
                        hidden[y] = true;
                        hiddenLines.push_back(int64_t(y));
                    }
                d.Hide(hiddenLines);
            }
            d.m_doc.m_nColumnSlotsForTest = 1 + int32_t(rng() % 4);
            d.m_doc.m_nColumnMinLinesForTest = 3;
            std::vector<Lines> states = {lines};
            size_t at = 0;
            std::ostringstream log;
            log << DocStorageId(storage) << " seed " << seed << " sep " << Narrow(m.sep) << " kind " << int(m.kind)
                << " lines " << count << "\n";
            for (int step = 0; step < 10; ++step) {
                const int what = int(rng() % 5);
                if (what == 0 && at > 0) {
                    log << "undo\n";
                    ASSERT_TRUE(Replay(d.m_doc, false)) << log.str();
                    --at;
                } else if (what == 1 && at + 1 < states.size()) {
                    log << "redo\n";
                    ASSERT_TRUE(Replay(d.m_doc, true)) << log.str();
                    ++at;
                } else {
                    const int32_t column = int32_t(rng() % 5);
                    CFill f = rng() % 2 ? Copy(column, {u"x", u"yy", u"", u"z" + std::u16string(m.sep) + u"w"})
                                        : Series(column, int64_t(rng() % 40) - 20, int64_t(rng() % 5) - 2,
                                                 int32_t(rng() % 4), rng() % 2 ? u"N" : u"", rng() % 2 ? u"." : u"");
                    if (f.kind == AutoFillCopy)
                        f.values.resize(1 + rng() % f.values.size());
                    const int64_t first = int64_t(rng() % lines.size());
                    const int64_t end = first + int64_t(rng() % (lines.size() - size_t(first) + 1));
                    log << (f.kind == AutoFillSeries ? "series" : "copy") << " column " << column << " lines "
                        << first << ".." << end << " start " << f.start << " step " << f.step << " digits "
                        << f.digits << " values " << f.values.size() << "\n";
                    const Lines expected = ReferenceFill(mode, states[at], hidden, f, first, end);
                    d.m_doc.m_state.m_bNewUndoGroup = true;
                    const ov::HRESULT status = RunFill(d.m_doc, f, first, end);
                    ASSERT_EQ(status, expected == states[at] ? 1 : 0) << log.str();
                    if (expected != states[at]) {
                        states.resize(at + 1);
                        states.push_back(expected);
                        ++at;
                    }
                }
                ASSERT_EQ(d.Text(), states[at]) << log.str();
            }
        }
    }
}

// ---- Refusals ------------------------------------------------------------------------

// Each refusal answers its status before anything runs: text, marks, modified flag and
// history stay as they were.
TEST(AutoFillRefusals, NothingChanges)
{
    CFillModes modes;
    const uint8_t quoted = modes.Add(u",", EKind::Quoted);
    const uint8_t escaped = modes.Add(u",", EKind::Esc);
    const uint8_t plainStr = modes.Add(u"::", EKind::Plain);
    const Lines lines = {u"a,b", u"c,d", u"e,f"};
    struct Row {
        const char* name;
        uint8_t mode;
        Lines lines;
        CFill fill;
        int64_t first, end;
        ov::HRESULT status;
        bool nullValues = false;
    };
    const Row rows[] = {
        {"empty_list", quoted, lines, Copy(1, {}), 0, 3, E_FILL_BAD_ARGUMENT},
        {"no_list", quoted, lines, Copy(1, {u"x"}), 0, 3, E_FILL_BAD_ARGUMENT, true},
        {"series_overflow_at_the_last_line", quoted, lines, Series(0, INT64_MAX - 1, 1, 0), 0, 3,
         E_FILL_BAD_ARGUMENT},
        {"series_overflow_downward", quoted, lines, Series(0, INT64_MIN + 1, -1, 0), 0, 3, E_FILL_BAD_ARGUMENT},
        {"series_step_overflow", quoted, lines, Series(0, 0, INT64_MAX / 2 + 1, 0), 0, 3, E_FILL_BAD_ARGUMENT},
        {"kind_2", quoted, lines, [] {
             CFill f = Copy(0, {u"x"});
             f.kind = 2;
             return f;
         }(), 0, 3, E_FILL_UNEXPECTED},
        {"no_mode", 0, lines, Copy(0, {u"x"}), 0, 3, E_FILL_UNEXPECTED},
        {"negative_column", quoted, lines, Copy(-1, {u"x"}), 0, 3, E_FILL_BAD_ARGUMENT},
        {"range_beyond_the_lines", quoted, lines, Copy(0, {u"x"}), 0, 4, E_FILL_BAD_ARGUMENT},
        {"range_reversed", quoted, lines, Copy(0, {u"x"}), 2, 1, E_FILL_BAD_ARGUMENT},
        // A column no line has, past the one a fill adds: refused before its filler is made.
        {"column_too_large", plainStr, lines, Copy(INT32_MAX / 2 + 1, {u"x"}), 0, 3, E_FILL_BAD_ARGUMENT},
        {"value_with_a_line_break", quoted, lines, Copy(0, {u"x", u"y\nz"}), 0, 3, E_FILL_CELL_NOT_HELD},
        {"prefix_with_a_line_break", quoted, lines, Series(0, 1, 1, 0, u"a\r"), 0, 3, E_FILL_CELL_NOT_HELD},
        // A short line whose last cell ends in a backslash would take the filler's first
        // separator in; refused at that line, the lines before put back.
        {"escaped_line_cannot_pad", escaped, {u"a,b", u"c\\"}, Copy(3, {u"x"}), 0, 2, E_FILL_CELL_NOT_HELD},
        {"string_separator_line_cannot_pad", plainStr, {u"a::b", u"c:"}, Copy(3, {u"x"}), 0, 2,
         E_FILL_CELL_NOT_HELD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (EDocStorage storage : AllDocStorages) {
            SCOPED_TRACE(DocStorageId(storage));
            CFillDoc d(storage, row.lines, row.mode);
            ASSERT_TRUE(d.m_bLoaded);
            d.m_doc.m_state.m_bNewUndoGroup = true;
            const ov::HRESULT status =
                row.nullValues ? d.m_doc.AutoFill_SetColumn(AutoFillCopy, row.fill.column, row.first, row.end, nullptr,
                                                            u"", u"", 0, 0, 0, nullptr)
                               : RunFill(d.m_doc, row.fill, row.first, row.end);
            EXPECT_EQ(status, row.status);
            EXPECT_EQ(d.Text(), row.lines);
            EXPECT_TRUE(ChangedLines(d.m_doc).empty());
            EXPECT_FALSE(d.m_doc.m_bModified);
            EXPECT_EQ(d.m_doc.m_UndoList.Size(), 0u);
        }
    }
}

// The series' ends are checked, not its middle: the most negative and the largest number
// are written as they are.
TEST(AutoFillRefusals, SeriesUpToTheRangeEndsIsWritten)
{
    CFillModes modes;
    CFillDoc d(EDocStorage::Memory, {u"a", u"b", u"c"}, modes.Add(u",", EKind::Quoted));
    EXPECT_EQ(RunFill(d.m_doc, Series(0, INT64_MIN + 2, -1, 0), 0, 3), 0);
    EXPECT_EQ(d.Text(), (Lines{u"-9223372036854775806", u"-9223372036854775807", u"-9223372036854775808"}));
    EXPECT_EQ(RunFill(d.m_doc, Series(0, INT64_MAX - 2, 1, 0), 0, 3), 0);
    EXPECT_EQ(d.Text(), (Lines{u"9223372036854775805", u"9223372036854775806", u"9223372036854775807"}));
    // One line: only k = 0 is written, whatever the step.
    EXPECT_EQ(RunFill(d.m_doc, Series(0, INT64_MAX, INT64_MAX, 0), 1, 2), 0);
    EXPECT_EQ(d.m_doc.TextOf(1), u"9223372036854775807");
    // With the filter, only the shown lines count: three lines, one shown.
    d.Hide({0, 2});
    EXPECT_EQ(RunFill(d.m_doc, Series(0, INT64_MIN, -5, 0), 0, 3), 0);
    EXPECT_EQ(d.m_doc.TextOf(1), u"-9223372036854775808");
}

// A file-backed document shown as hexadecimal bytes: 0x80004001, nothing changed.
TEST(AutoFillRefusals, HexadecimalFileIsNotFilled)
{
    CFillModes modes;
    CCsvLayoutDoc doc;
    CTempTestFile file("a,b\nc,d\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 4), 0);
    doc.m_nCsvMode = modes.Add(u",", EKind::Quoted);
    const std::u16string before = doc.TextOf(0);
    EXPECT_EQ(RunFill(doc, Copy(0, {u"x"}), 0, doc.GetLineCount()), E_FILL_NOT_FOR_STORAGE);
    EXPECT_EQ(doc.TextOf(0), before);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
}

// The per-worker body on its own (as the driver runs it): a mode other than 0 and 1 gives
// 0x8000FFFF and a file-backed document in code page 65540 0x80004001, each before any
// line is touched.
TEST(AutoFillRefusals, WorkerBodyRefusesBeforeAnyLine)
{
    CFillModes modes;
    const uint8_t mode = modes.Add(u",", EKind::Quoted);
    auto run = [&](CDocCore& doc, int32_t fillMode) {
        const std::vector<std::u16string> values = {u"x"};
        CAutoFillData data;
        data.m_nFirst = 0;
        data.m_nEnd = doc.GetLineCount();
        data.nForceSlots = 2;
        data.nMinLinesForTest = 1;
        data.m_pValues = &values;
        data.m_nMode = fillMode;
        data.m_pMode = GetSVFromMode(mode);
        return DoParallel<CAutoFillData, CAutoFillUniqData, &CDocCore::AutoFill_SetColumn1>(&doc, data, nullptr, 0,
                                                                                            false);
    };
    CFillDoc d(EDocStorage::Memory, {u"a,b", u"c,d"}, mode);
    EXPECT_EQ(run(d.m_doc, 2), E_FILL_UNEXPECTED);
    EXPECT_EQ(run(d.m_doc, -1), E_FILL_UNEXPECTED);
    {
        // Skipping hidden lines without their index taken before the run.
        const std::vector<std::u16string> values = {u"x"};
        CAutoFillData data;
        data.m_nFirst = 0;
        data.m_nEnd = 2;
        data.m_pValues = &values;
        data.m_bSkipHidden = true;
        data.m_pMode = GetSVFromMode(mode);
        EXPECT_EQ((DoParallel<CAutoFillData, CAutoFillUniqData, &CDocCore::AutoFill_SetColumn1>(&d.m_doc, data,
                                                                                              nullptr, 0, false)),
                  E_FILL_UNEXPECTED);
    }
    EXPECT_EQ(d.Text(), (Lines{u"a,b", u"c,d"}));
    EXPECT_TRUE(ChangedLines(d.m_doc).empty());
    CCsvLayoutDoc hex;
    CTempTestFile file("a,b\nc,d\n");
    ASSERT_EQ(LoadLinesInPlace(hex, file.Path(), 65540, 4), 0);
    hex.m_nCsvMode = mode;
    const std::u16string before = hex.TextOf(0);
    EXPECT_EQ(run(hex, AutoFillCopy), E_FILL_NOT_FOR_STORAGE);
    EXPECT_EQ(run(hex, AutoFillSeries), E_FILL_NOT_FOR_STORAGE);
    EXPECT_EQ(hex.TextOf(0), before);
    EXPECT_EQ(run(d.m_doc, AutoFillCopy), 0);
    EXPECT_EQ(d.Text(), (Lines{u"x,b", u"x,d"}));
}

// A line whose stored text cannot be read stops the fill: it is never rewritten as if
// empty, and the lines filled before it are put back.
TEST(AutoFillRefusals, UnreadableLineStopsTheFill)
{
    CFillModes modes;
    for (uint32_t page : {65001u, 65537u}) {
        SCOPED_TRACE(page);
        CCsvLayoutDoc doc;
        const std::u16string text = u"a,b\nc,d\ne,f\n";
        CTempTestFile file(page == 65537 ? ToUtf16LeBytes(text) : ToUtf8Bytes(text));
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), page), 0);
        doc.m_nCsvMode = modes.Add(u",", EKind::Quoted);
        doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        EXPECT_EQ(RunFill(doc, Copy(1, {u"x"}), 0, 3), E_REFUSED);
        EXPECT_EQ(doc.TextOf(0), u"a,b");
        EXPECT_EQ(doc.TextOf(2), u"e,f");
        EXPECT_TRUE(ChangedLines(doc).empty());
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    }
}

// Lines read in place from a UTF-16 BE file take the wide path too: filled, undone and
// put back after a failure like the other storages.
TEST(AutoFillBigEndian, FillUndoAndFailure)
{
    CFillModes modes;
    CCsvLayoutDoc doc;
    std::string bytes;
    for (char16_t c : std::u16string(u"a,b\nc\nd,e,f\n")) {
        bytes += char(c >> 8);
        bytes += char(c & 0xFF);
    }
    CTempTestFile file(bytes);
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65538), 0);
    doc.m_nCsvMode = modes.Add(u",", EKind::Quoted);
    doc.m_anSepPos = {10, 20, 30};
    const Lines before = {u"a,b", u"c", u"d,e,f"};
    auto text = [&] {
        Lines out;
        for (int64_t y = 0; y < 3; ++y)
            out.push_back(doc.TextOf(y));
        return out;
    };
    ASSERT_EQ(text(), before);
    doc.m_nColumnFaultLine = 2;
    doc.m_nColumnFaultStatus = E_REFUSED;
    doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
    doc.m_state.m_bNewUndoGroup = true;
    EXPECT_EQ(RunFill(doc, Series(1, 7, 1, 2), 0, 3), E_REFUSED);
    EXPECT_EQ(text(), before);
    EXPECT_FALSE(doc.m_bModified);
    doc.m_nColumnFaultLine = -1;
    EXPECT_EQ(RunFill(doc, Series(1, 7, 1, 2), 0, 3), 0);
    EXPECT_EQ(text(), (Lines{u"a,07", u"c,08", u"d,09,f"}));
    ASSERT_TRUE(Replay(doc, false));
    EXPECT_EQ(text(), before);
}

// A caller's copy that is not the range's text is refused before anything changes.
TEST(AutoFillRefusals, CallerTextOfAnotherLengthIsRefused)
{
    CFillModes modes;
    CFillDoc d(EDocStorage::Memory, {u"a,b", u"c,d"}, modes.Add(u",", EKind::Quoted));
    // A fill undone: the redo list holds it.
    d.m_doc.m_state.m_bNewUndoGroup = true;
    ASSERT_EQ(RunFill(d.m_doc, Copy(1, {u"r"}), 0, 2), 0);
    ASSERT_TRUE(Replay(d.m_doc, false));
    d.m_doc.m_bModified = 0;
    const std::u16string wrong = u"a,b\nc,";
    EXPECT_EQ(RunFill(d.m_doc, Copy(0, {u"x"}), 0, 2, nullptr, wrong.c_str(), int64_t(wrong.size())),
              E_FILL_BAD_ARGUMENT);
    EXPECT_EQ(d.Text(), (Lines{u"a,b", u"c,d"}));
    EXPECT_FALSE(d.m_doc.m_bModified);
    // The redo list is as it was.
    ASSERT_TRUE(Replay(d.m_doc, true));
    EXPECT_EQ(d.Text(), (Lines{u"a,r", u"c,r"}));
}

// ---- Faults part-way -----------------------------------------------------------------

class CCancelAtOnce : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    std::atomic<int> m_nReports{0};
};

enum class ERoad { SelfTaken, CallerText };

struct CFaultCase {
    EAutoFillFault fault;
    bool cancel;
    EDocStorage storage;
    ERoad road;
};

std::string FaultCaseName(const CFaultCase& c)
{
    static const char* const Faults[] = {"none", "store", "arena", "out_of_memory", "flush"};
    return std::string(c.cancel ? "cancel" : Faults[int(c.fault)]) + "_" + DocStorageId(c.storage) + "_" +
           (c.road == ERoad::SelfTaken ? "self_taken" : "caller_text");
}

std::vector<CFaultCase> FaultCases()
{
    std::vector<CFaultCase> out;
    for (ERoad road : {ERoad::SelfTaken, ERoad::CallerText}) {
        for (EDocStorage s : AllDocStorages) {
            for (EAutoFillFault f : {EAutoFillFault::Store, EAutoFillFault::Arena, EAutoFillFault::OutOfMemory})
                out.push_back({f, false, s, road});
            // Only a temporary line file is flushed.
            if (s == EDocStorage::TempFile)
                out.push_back({EAutoFillFault::Flush, false, s, road});
            out.push_back({EAutoFillFault::None, true, s, road});
        }
    }
    return out;
}

class AutoFillFaultTest : public testing::TestWithParam<CFaultCase> {};

// The fault strikes at a seeded line of a seeded worker while the other workers fill
// their lines: the fill answers the failure and the text, the change marks, the layout,
// the modified flag and the history are as before. A later fill and its undo still work.
TEST_P(AutoFillFaultTest, DocumentHistoryAndModifiedFlagAsBefore)
{
    const CFaultCase c = GetParam();
    CFillModes modes;
    const uint8_t mode = modes.Add(u",", EKind::Quoted);
    // A cancel waits for the first progress turn (half a second): one seed.
    for (uint32_t seed = 1; seed <= (c.cancel ? 1u : 3u); ++seed) {
        std::mt19937 rng(seed);
        Lines lines;
        for (int i = 0; i < 3000; ++i)
            lines.push_back(u"r" + std::u16string(size_t(rng() % 3), u'x') + u",c" + char16_t(u'0' + i % 10) + u",z");
        const int64_t faultLine = int64_t(rng() % 3000);
        std::ostringstream log;
        log << "seed " << seed << " fault line " << faultLine;
        SCOPED_TRACE(log.str());
        CFillDoc d(c.storage, lines, mode);
        ASSERT_TRUE(d.m_bLoaded);
        CCsvLayoutDoc& doc = d.m_doc;
        // One step in the history before the fill, which must stay the only one.
        doc.m_state.m_bNewUndoGroup = true;
        ASSERT_EQ(RunFill(doc, Copy(2, {u"q"}), 0, 1), 0);
        const Lines before = d.Text();
        const size_t undoBefore = doc.m_UndoList.Size();
        doc.m_bModified = 0;
        const std::vector<int64_t> marksBefore = ChangedLines(doc);
        doc.m_nColumnSlotsForTest = 4;
        doc.m_nColumnMinLinesForTest = 100;
        doc.m_nColumnFaultLine = c.cancel ? -1 : faultLine;
        doc.m_nColumnFaultStatus = E_REFUSED;
        doc.m_nAutoFillFaultForTest = uint8_t(c.fault);
        CCancelAtOnce progress;
        if (c.cancel) {
            // The slot on the calling thread (the one that reports progress) holds until
            // the run is stopped; the others fill their lines.
            doc.m_threadStart = [](CParallelData* data, CParallelSlot* slot) {
                if (data && slot && slot->nBlockFirst == data->m_nWholeFirst && data->m_pProgress)
                    for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            doc.m_pEditProgress = &progress;
        }
        std::unique_ptr<char16_t[]> oldText;
        int64_t oldLength = 0;
        if (c.road == ERoad::CallerText) {
            ASSERT_EQ(GetRangeText(&doc, CPointU{0, 0}, CPointU{doc.GetLineLength(2999, true), 2999}, &oldText,
                                   &oldLength),
                      0);
            ASSERT_GT(oldLength, 0);
        }
        doc.m_state.m_bNewUndoGroup = true;
        // A series that grows every cell, so that the arena is asked at every line.
        const ov::HRESULT status = RunFill(doc, Series(1, 100, 1, 4, u"value "), 0, 3000, nullptr, oldText.get(),
                                           oldLength);
        const ov::HRESULT expected = c.cancel ? E_CANCELLED
                                     : c.fault == EAutoFillFault::Store ? E_REFUSED
                                     : c.fault == EAutoFillFault::Flush ? E_REFUSED
                                                                        : ov::E_OUTOFMEMORY;
        EXPECT_EQ(status, expected);
        if (c.cancel) {
            EXPECT_GE(progress.m_nReports.load(), 1);
        }
        doc.m_threadStart = nullptr;
        doc.m_pEditProgress = nullptr;
        doc.m_nColumnFaultLine = -1;
        doc.m_nAutoFillFaultForTest = 0;
        EXPECT_EQ(d.Text(), before);
        EXPECT_EQ(ChangedLines(doc), marksBefore);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20, 30}));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), undoBefore);
        // The document still fills, and its undo gives the text of before.
        doc.m_state.m_bNewUndoGroup = true;
        ASSERT_EQ(RunFill(doc, Copy(0, {u"k"}), 0, 3000), 0);
        EXPECT_EQ(doc.TextOf(2999), u"k,c9,z");
        ASSERT_TRUE(Replay(doc, false));
        EXPECT_EQ(d.Text(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, AutoFillFaultTest, testing::ValuesIn(FaultCases()),
                         [](const testing::TestParamInfo<CFaultCase>& info) { return FaultCaseName(info.param); });

// A UTF-8 file read in place with characters of two, three and four bytes and ill-formed
// sequences: a failure part-way puts every line back unit for unit (the old lengths of a
// large range are counted on the pool), and undo of a fill gives the old text.
TEST(AutoFillUtf8, IllFormedAndLongCharactersComeBack)
{
    CFillModes modes;
    std::string bytes;
    const char* const pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC3(", "\xE2\x82", "\xFF", "\xED\xA0\x80", "z"};
    std::mt19937 rng(5);
    for (int i = 0; i < 6000; ++i) {
        std::string line = "k" + std::to_string(i) + ",";
        for (int j = 0; j < 1 + int(rng() % 4); ++j)
            line += pieces[rng() % 8];
        line += ",";
        line += pieces[rng() % 8];
        bytes += line + (i % 7 == 0 ? "\r\n" : "\n");
    }
    for (ERoad road : {ERoad::SelfTaken, ERoad::CallerText}) {
        SCOPED_TRACE(road == ERoad::SelfTaken ? "self taken" : "caller text");
        CCsvLayoutDoc doc;
        CTempTestFile file(bytes);
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nCsvMode = modes.Add(u",", EKind::Quoted);
        doc.m_anSepPos = {10, 20, 30};
        const int64_t lines = doc.GetLineCount();
        ASSERT_GE(lines, 6000);
        Lines before;
        for (int64_t y = 0; y < lines; ++y)
            before.push_back(doc.TextOf(y));
        std::unique_ptr<char16_t[]> oldText;
        int64_t oldLength = 0;
        if (road == ERoad::CallerText) {
            ASSERT_EQ(GetRangeText(&doc, CPointU{0, 0}, CPointU{doc.GetLineLength(lines - 1, true), lines - 1},
                                   &oldText, &oldLength),
                      0);
        }
        doc.m_nColumnSlotsForTest = 4;
        doc.m_nColumnMinLinesForTest = 100;
        doc.m_nColumnFaultLine = 5000;
        doc.m_nColumnFaultStatus = E_REFUSED;
        doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
        doc.m_state.m_bNewUndoGroup = true;
        EXPECT_EQ(RunFill(doc, Copy(1, {u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}), 0, lines, nullptr, oldText.get(), oldLength),
                  E_REFUSED);
        for (int64_t y = 0; y < lines; ++y)
            ASSERT_EQ(doc.TextOf(y), before[size_t(y)]) << "line " << y;
        EXPECT_FALSE(doc.m_bModified);
        doc.m_nColumnFaultLine = -1;
        if (road == ERoad::SelfTaken) {
            doc.m_state.m_bNewUndoGroup = true;
            ASSERT_EQ(RunFill(doc, Series(2, 0, 1, 5), 0, lines), 0);
            EXPECT_EQ(doc.TextOf(3).substr(doc.TextOf(3).size() - 5), u"00003");
            ASSERT_TRUE(Replay(doc, false));
            for (int64_t y = 0; y < lines; ++y)
                ASSERT_EQ(doc.TextOf(y), before[size_t(y)]) << "line " << y;
        }
    }
}

// Without a copy of the old text (the user went on without undo: the history is cleared)
// a failure keeps the lines filled before it, marked changed, and the document modified.
TEST(AutoFillNoUndo, FailureKeepsTheFilledLinesMarked)
{
    CFillModes modes;
    const unsigned savedLines = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoLines = 2;
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageId(storage));
        CFillDoc d(storage, Lines(10, u"a,b"), modes.Add(u",", EKind::Quoted));
        ASSERT_TRUE(d.m_bLoaded);
        d.m_doc.m_nColumnSlotsForTest = 1;
        d.m_doc.m_nColumnFaultLine = 6;
        d.m_doc.m_nColumnFaultStatus = E_REFUSED;
        d.m_doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
        // Told in words that say the filled lines stay and cannot be undone.
        EXPECT_EQ(RunFill(d.m_doc, Copy(1, {u"x"}), 0, 10), S_REWRITE_KEPT_CHANGED);
        Lines expected(10, u"a,b");
        for (int y = 0; y < 6; ++y)
            expected[size_t(y)] = u"a,x";
        EXPECT_EQ(d.Text(), expected);
        EXPECT_EQ(ChangedLines(d.m_doc), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
        EXPECT_TRUE(d.m_doc.m_bModified);
        EXPECT_EQ(d.m_doc.m_UndoList.Size(), 0u);
    }
    g_HostSettings.m_nMaxUndoLines = savedLines;
}

// Without old text to put back (too large to undo, or an enclosing frame that keeps none)
// a refusal that only a later line shows is found before any line changes: nothing is
// written or marked changed, the document stays unmodified.
TEST(AutoFillNoUndo, ARefusalIsFoundBeforeAnyLineChanges)
{
    CFillModes modes;
    const unsigned savedLines = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoLines = 2;
    struct CCase {
        const char* name;
        const char16_t* sep;
        EKind kind;
        Lines lines;
        CFill fill;
    };
    Lines tail(10, u"a");
    tail[7] = u"a,b";
    Lines dashes(10, u"x");
    const std::vector<CCase> cases = {
        {"a value ending in a backslash before a cell", u",", EKind::Esc, tail, Copy(0, {u"q\\\\"})},
        {"a number making the separator in a plain mode", u"-", EKind::Plain, dashes, Series(0, 3, -1, 0, u"n")},
    };
    for (EDocStorage storage : AllDocStorages) {
        for (const CCase& c : cases) {
            for (const bool enclosed : {false, true}) {
                SCOPED_TRACE(std::string(DocStorageId(storage)) + ": " + c.name + (enclosed ? ", enclosed" : ""));
                CFillDoc d(storage, c.lines, modes.Add(c.sep, c.kind));
                ASSERT_TRUE(d.m_bLoaded);
                d.m_doc.m_nColumnSlotsForTest = 1;
                const ov::HRESULT status =
                    enclosed ? RunFill(d.m_doc, c.fill, 0, 10, nullptr, CRangeRewrite::EnclosingFrameText(),
                                       AutoFillFrameKeepsNoText)
                             : RunFill(d.m_doc, c.fill, 0, 10);
                EXPECT_EQ(status, E_FILL_CELL_NOT_HELD);
                EXPECT_EQ(d.Text(), c.lines);
                EXPECT_TRUE(ChangedLines(d.m_doc).empty()) << "no line only marked changed";
                EXPECT_FALSE(d.m_doc.m_bModified);
            }
        }
    }
    g_HostSettings.m_nMaxUndoLines = savedLines;
}

// The caller's copy of a range with hidden lines is the range's text: a failure puts it
// back, hidden lines included.
TEST(AutoFillCallerText, HiddenLinesComeBackAfterAFailure)
{
    CFillModes modes;
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageId(storage));
        const Lines lines = {u"a,b", u"c,d", u"e,f", u"g,h", u"i,j"};
        CFillDoc d(storage, lines, modes.Add(u",", EKind::Quoted));
        ASSERT_TRUE(d.m_bLoaded);
        d.Hide({1, 3});
        std::unique_ptr<char16_t[]> oldText;
        int64_t oldLength = 0;
        ASSERT_EQ(GetRangeText(&d.m_doc, CPointU{0, 0}, CPointU{3, 4}, &oldText, &oldLength), 0);
        d.m_doc.m_nColumnFaultLine = 4;
        d.m_doc.m_nColumnFaultStatus = E_REFUSED;
        d.m_doc.m_nAutoFillFaultForTest = uint8_t(EAutoFillFault::Store);
        EXPECT_EQ(RunFill(d.m_doc, Series(1, 1, 1, 0), 0, 5, nullptr, oldText.get(), oldLength), E_REFUSED);
        EXPECT_EQ(d.Text(), lines);
        EXPECT_TRUE(ChangedLines(d.m_doc).empty());
        EXPECT_FALSE(d.m_doc.m_bModified);
        d.m_doc.m_nColumnFaultLine = -1;
        EXPECT_EQ(RunFill(d.m_doc, Series(1, 1, 1, 0), 0, 5, nullptr, oldText.get(), oldLength), 0);
        EXPECT_EQ(d.Text(), (Lines{u"a,1", u"c,d", u"e,2", u"g,h", u"i,3"}));
    }
}

// The caller's road on success: the text is filled and the document modified, but the
// fill records no step (the caller records its own with its copy).
TEST(AutoFillCallerText, SuccessRecordsNoStep)
{
    CFillModes modes;
    for (EDocStorage storage : AllDocStorages) {
        SCOPED_TRACE(DocStorageId(storage));
        CFillDoc d(storage, {u"a,b", u"c,d", u""}, modes.Add(u",", EKind::Quoted));
        ASSERT_TRUE(d.m_bLoaded);
        std::unique_ptr<char16_t[]> oldText;
        int64_t oldLength = 0;
        ASSERT_EQ(GetRangeText(&d.m_doc, CPointU{0, 0}, CPointU{0, 2}, &oldText, &oldLength), 0);
        EXPECT_EQ(RunFill(d.m_doc, Copy(1, {u"x", u"y"}), 0, 3, nullptr, oldText.get(), oldLength), 0);
        EXPECT_EQ(d.Text(), (Lines{u"a,x", u"c,y", u",x"}));
        EXPECT_TRUE(d.m_doc.m_bModified);
        EXPECT_EQ(d.m_doc.m_UndoList.Size(), 0u);
    }
}

}  // namespace
