// The format conversion: one table of cases (between modes, from and into fixed width)
// on every line storage, the display width measure, a model check of cell texts read back
// in the target mode, the check pass's earliest rejected cell over many workers, and
// failures part-way (cell count, store, memory, cancel, unreadable line, long line) that
// leave the document, its layout, its mode and its history as before.

#include "core/csv/cell_quote.h"
#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/csv/convert.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::u16string>;
using Row = std::vector<std::u16string>;

constexpr ov::HRESULT E_REFUSED = ov::HRESULT(0x80004005u);
constexpr ov::HRESULT E_CANCELLED = ov::HRESULT(0x80004004u);
constexpr ov::HRESULT E_NO_MEMORY = ov::HRESULT(0x8007000Eu);
constexpr ov::HRESULT E_TOO_LONG = ov::HRESULT(0xA0000035u);
constexpr ov::HRESULT E_LINE_BREAKS = ov::HRESULT(0xA0000048u);

/// The kinds of the modes of the cases.
enum class EMode { None, Quoted, Plain, Esc };

struct CModeSpec {
    EMode kind = EMode::None;
    const char16_t* sep = u",";
    char16_t quote = u'"';
};

CSV MakeMode(const CModeSpec& m)
{
    const bool quote = m.kind == EMode::Quoted;
    return TestMode(m.sep, quote, quote, m.kind == EMode::Esc, m.quote);
}

/// The modes the cases describe; a case without a mode gets mode 0.
struct CModes : CModeScope {
    uint8_t Add(const CModeSpec& m) { return m.kind == EMode::None ? 0 : AddMode(MakeMode(m)); }
};

/// The document of the tests: records the cell a failed conversion reports.
class CConvertDoc : public CCsvLayoutDoc {
public:
    void ReportInvalidCell(int32_t column, int64_t line) override { m_reported.emplace_back(column, line); }
    std::vector<std::pair<int32_t, int64_t>> m_reported;
};

std::u16string JoinLines(const Lines& lines)
{
    std::u16string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i ? u"\n" : u"") + lines[i];
    return out;
}

/// A document of lines (LF ends) in one storage, mode and layout, unmodified.
class CStored {
public:
    CStored(EDocStorage storage, const Lines& lines, uint8_t mode, std::vector<int32_t> sepPos)
    {
        m_bLoaded = FillDocument(m_doc, storage, JoinLines(lines), m_file);
        m_doc.m_nCsvMode = mode;
        m_doc.m_anSepPos = std::move(sepPos);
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
    CConvertDoc m_doc;
    bool m_bLoaded = false;

private:
    std::unique_ptr<CTempTestFile> m_file;
};

// ---- The table of cases ------------------------------------------------------------------

struct CCase {
    const char* name;
    CModeSpec src;
    CModeSpec dst;  // kind None: fixed width
    std::vector<int32_t> positions;  // from fixed width: the column ends; into it: the layout
    uint32_t flags;
    Lines in;
    Lines out;  // empty with a failure: the lines stay
    ov::HRESULT status = 0;
    int32_t badCol = 0;
    int64_t badLine = -1;
};

constexpr CModeSpec Fixed{EMode::None};
constexpr CModeSpec QuotedComma{EMode::Quoted, u",", u'"'};
constexpr CModeSpec ApostropheComma{EMode::Quoted, u",", u'\''};
constexpr CModeSpec PlainComma{EMode::Plain, u",", u'"'};
constexpr CModeSpec EscComma{EMode::Esc, u",", u'"'};
constexpr CModeSpec QuotedSemicolon{EMode::Quoted, u";", u'"'};
constexpr CModeSpec PlainSemicolon{EMode::Plain, u";", u'"'};
constexpr CModeSpec PlainTab{EMode::Plain, u"\t", u'"'};
constexpr CModeSpec QuotedPair{EMode::Quoted, u"::", u'"'};
constexpr CModeSpec EscPair{EMode::Esc, u"::", u'"'};

const CCase Cases[] = {
    // From fixed width, counted in units.
    {"fixed_units_4_8", Fixed, ApostropheComma, {4, 8}, ovCsvHalfWidth,
     {u"ab  cd  ef", u"ab", u"    cd", u"a,b cd"}, {u"ab,cd,ef", u"ab", u"    ,cd", u"'a,b',cd"}},
    {"fixed_line_as_long_as_last_position", Fixed, ApostropheComma, {4, 8}, ovCsvHalfWidth,
     {u"abcdefgh", u"abcdefghi"}, {u"abcd,efgh", u"abcd,efgh,i"}},
    {"fixed_already_quoted", Fixed, ApostropheComma, {8}, ovCsvHalfWidth, {u"'a,b'   cd"}, {u"'a,b',cd"}},
    {"fixed_quote_inside", Fixed, ApostropheComma, {5}, ovCsvHalfWidth, {u"it's x"}, {u"'it''s',x"}},
    {"fixed_into_escape", Fixed, EscComma, {5}, ovCsvHalfWidth, {u"a,\\b x"}, {u"a\\,\\\\b,x"}},
    // The escape reader takes a separator after a backslash as text: refused, not merged.
    {"fixed_into_escape_trailing_backslash", Fixed, EscComma, {4}, ovCsvHalfWidth, {u"ab", u"a,\\ b"}, {},
     E_CONVERT_CELL_NOT_HELD, 0, 1},
    // From fixed width in display columns: a wide character before a position moves the
    // cut to an earlier unit; a character across a position belongs to the cell before.
    {"fixed_display_wide", Fixed, ApostropheComma, {4, 8}, 0, {u"\u65e5\u672ccd  ef", u"a\u65e5\u672cb"},
     {u"\u65e5\u672c,cd,ef", u"a\u65e5\u672c,b"}},
    {"fixed_display_units", Fixed, ApostropheComma, {4, 8}, ovCsvHalfWidth, {u"\u65e5\u672ccd  ef"},
     {u"\u65e5\u672ccd,  ef"}},
    // Between modes.
    {"comma_to_semicolon_quotes_the_cell", PlainComma, QuotedSemicolon, {10, 20}, 0, {u"a;b,c"}, {u"\"a;b\";c"}},
    // The check pass runs only for targets that can neither quote nor escape.
    {"check_flag_into_quoting_target", PlainComma, QuotedSemicolon, {10, 20}, ovCsvPromptInvalid, {u"a;b,c"},
     {u"\"a;b\";c"}},
    {"check_flag_into_escape_target", PlainComma, {EMode::Esc, u";", u'"'}, {10, 20}, ovCsvPromptInvalid,
     {u"a;b,c"}, {u"a\\;b;c"}},
    {"comma_to_plain_semicolon_quotes_without_check", PlainComma, PlainSemicolon, {10, 20}, 0, {u"a;b,c"},
     {u"\"a;b\";c"}},
    {"plain_semicolon_check_refuses", QuotedComma, PlainSemicolon, {10, 20}, ovCsvPromptInvalid,
     {u"x,y", u"a,b;c"}, {}, ov::HRESULT(0xA0000013u), 2, 1},
    {"tsv_check_refuses_tab", QuotedComma, PlainTab, {10, 20}, ovCsvPromptInvalid,
     {u"a,b", u"c,d", u"e,\"f\tg\""}, {}, ov::HRESULT(0xA0000013u), 2, 2},
    {"tsv_without_check_quotes_tab", QuotedComma, PlainTab, {10, 20}, 0, {u"a,b", u"e,\"f\tg\""},
     {u"a\tb", u"e\t\"f\tg\""}},
    {"quote_in_cell", PlainComma, ApostropheComma, {10}, 0, {u"it's,x"}, {u"'it''s',x"}},
    {"quote_change_keeps_inner_quotes", QuotedComma, ApostropheComma, {10}, 0,
     {u"\"it's\",\"say \"\"hi\"\"\",\"a,b\""}, {u"'it''s','say \"hi\"','a,b'"}},
    {"quoted_cell_same_quote_unchanged", QuotedComma, QuotedSemicolon, {10}, 0, {u"\"a\",\"b\"\"c\",d"},
     {u"\"a\";\"b\"\"c\";d"}},
    {"into_escape", QuotedComma, EscComma, {10}, 0, {u"\"a,b\\c\",d"}, {u"a\\,b\\\\c,d"}},
    {"from_escape", EscComma, ApostropheComma, {10}, 0, {u"a\\,b,c", u"a\\\\b,c", u"\\\\", u"\\\\\\\\,x"},
     {u"'a,b',c", u"a\\b,c", u"\\", u"'\\\\,x'"}},
    {"escape_pair_to_escape_comma", EscPair, EscComma, {10}, 0, {u"a\\::b::c,d"}, {u"a::b,c\\,d"}},
    {"partial_separator_quoted", QuotedComma, QuotedPair, {10}, 0, {u"a:,b"}, {u"\"a:\"::b"}},
    {"partial_separator_escaped", QuotedComma, EscPair, {10}, 0, {u"a:,b"}, {u"a\\:::b"}},
    {"empty_lines_stay", PlainComma, QuotedSemicolon, {10}, 0, {u"a,b", u"", u"c"}, {u"a;b", u"", u"c"}},
    // Into fixed width.
    {"fixed_5_12", PlainComma, Fixed, {5, 12}, 0, {u"ab,cdef"}, {u"ab   cdef   "}},
    {"fixed_escape_separator", EscComma, Fixed, {5, 12}, 0, {u"a\\,b,c", u",c"}, {u"a,b  c      ", u"     c      "}},
    {"fixed_escape_backslash_pair", EscComma, Fixed, {5, 12}, 0, {u"a\\\\b,c"}, {u"a\\b  c      "}},
    {"fixed_quoted_kept", QuotedComma, Fixed, {5, 12}, 0, {u"\"x,y\",z"}, {u"\"x,y\"z      "}},
    {"fixed_empty_line", PlainComma, Fixed, {5, 12}, 0, {u"a,b", u"", u"c,d"},
     {u"a    b      ", u"", u"c    d      "}},
    {"fixed_wrong_cell_count", PlainComma, Fixed, {4, 8, 12}, 0, {u"a,b,c", u"a,b"}, {}, E_CONVERT_CELL_COUNT, 0, 1},
    {"fixed_check_too_wide", PlainComma, Fixed, {5, 12}, ovCsvPromptInvalid, {u"a,b", u"x,abcdefg,", u"abcdefg,x"},
     {}, E_CONVERT_CELL_COUNT, 0, 1},
    {"fixed_check_too_wide_cell", PlainComma, Fixed, {5, 12}, ovCsvPromptInvalid, {u"a,b", u"abcdefg,x"}, {},
     E_CONVERT_CELL_TOO_WIDE, 0, 1},
    {"fixed_truncate_units", PlainComma, Fixed, {5, 12}, ovCsvTruncateUnfit | ovCsvHalfWidth, {u"abcdefg,x"},
     {u"abcdex      "}},
    {"fixed_truncate_wide_straddling", PlainComma, Fixed, {5, 12}, ovCsvTruncateUnfit, {u"abcd\u65e5,x"},
     {u"abcd x      "}},
    {"fixed_overflow_shifts", PlainComma, Fixed, {5, 12}, 0, {u"abcdefg,x"}, {u"abcdefgx    "}},
    {"fixed_wide_cell", PlainComma, Fixed, {5, 12}, 0, {u"\u65e5\u672c,x"}, {u"\u65e5\u672c x      "}},
    {"fixed_wide_cell_units", PlainComma, Fixed, {5, 12}, ovCsvHalfWidth, {u"\u65e5\u672c,x"},
     {u"\u65e5\u672c   x      "}},
    {"fixed_combining_mark", PlainComma, Fixed, {3, 6}, 0, {u"e\u0301,x"}, {u"e\u0301  x  "}},
    {"fixed_surrogate_pair", PlainComma, Fixed, {3, 6}, 0, {u"\U0001F600,x"}, {u"\U0001F600 x  "}},
    {"fixed_two_unit_separator", QuotedPair, Fixed, {3, 6}, 0, {u"a::\"b::c\""}, {u"a  \"b::c\""}},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<size_t, EDocStorage>>& info)
{
    return std::string(Cases[std::get<0>(info.param)].name) + "_" + DocStorageId(std::get<1>(info.param));
}

class ConvertTableTest : public ::testing::TestWithParam<std::tuple<size_t, EDocStorage>> {};

// Each case on each storage: the new lines, the target mode and the layout kept, one undo
// step that gives the old text back and a redo that gives the new; a failure changes
// nothing (mode, layout, history, modified flag) and reports its cell.
TEST_P(ConvertTableTest, LinesModeAndHistory)
{
    const CCase& c = Cases[std::get<0>(GetParam())];
    const EDocStorage storage = std::get<1>(GetParam());
    CModes modes;
    const uint8_t src = modes.Add(c.src);
    const uint8_t dst = modes.Add(c.dst);
    const bool fromFixed = c.src.kind == EMode::None;
    CStored stored(storage, c.in, src, fromFixed ? std::vector<int32_t>{} : c.positions);
    ASSERT_TRUE(stored.m_bLoaded);
    CConvertDoc& doc = stored.m_doc;
    const Lines before = stored.Text();
    const std::vector<int32_t> layout = doc.m_anSepPos;
    const ov::HRESULT status = doc.ConvertCsv(dst, fromFixed ? int32_t(c.positions.size()) : 0,
                                              fromFixed ? c.positions.data() : nullptr, c.flags, 0, nullptr);
    if (c.status < 0) {
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(stored.Text(), before);
        EXPECT_EQ(doc.m_nCsvMode, src);
        EXPECT_EQ(doc.m_anSepPos, layout);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), 0u);
        EXPECT_EQ(doc.m_reported, (std::vector<std::pair<int32_t, int64_t>>{{c.badCol, c.badLine}}));
        return;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(stored.Text(), c.out);
    EXPECT_EQ(doc.m_nCsvMode, dst);
    EXPECT_EQ(doc.m_anSepPos, layout);
    EXPECT_TRUE(doc.m_reported.empty());
    if (c.out == before)
        return;
    EXPECT_TRUE(doc.m_bModified);
    // One undo step gives the text and the mode back; redo both again.
    ASSERT_TRUE(Replay(doc, false));
    EXPECT_EQ(stored.Text(), before) << "undo";
    EXPECT_EQ(doc.m_nCsvMode, src) << "undo";
    EXPECT_EQ(doc.m_anSepPos, layout) << "undo";
    ASSERT_TRUE(Replay(doc, true));
    EXPECT_EQ(stored.Text(), c.out) << "redo";
    EXPECT_EQ(doc.m_nCsvMode, dst) << "redo";
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, ConvertTableTest,
                         ::testing::Combine(::testing::Range(size_t(0), std::size(Cases)),
                                            ::testing::ValuesIn(AllDocStorages)),
                         CaseName);

// ---- The display width and the per-line forms ----------------------------------------------

// Tabs go to the next stop from where they stand; wide characters count two, a surrogate
// pair once by its code point, marks and selectors after a base nothing.
TEST(ConvertDisplayWidth, TabsWideCharactersAndClusters)
{
    struct {
        const char16_t* text;
        int32_t tab;
        int64_t from;
        int64_t width;
    } rows[] = {
        {u"", 4, 0, 0},
        {u"abc", 4, 0, 3},
        {u"\t", 4, 0, 4},
        {u"a\t", 4, 0, 4},
        {u"a\tb", 4, 0, 5},
        {u"\t", 4, 3, 1},
        {u"\t", 4, 4, 4},
        {u"\t", 8, 5, 3},
        {u"\u65e5\u672c", 4, 0, 4},
        {u"\U0001F600", 4, 0, 2},
        {u"e\u0301", 4, 0, 1},
        {u"\u65e5\uFE0F", 4, 0, 2},
        {u"a\u0301\u0302b", 4, 0, 2},
        {u"\xD83D", 4, 0, 1},
    };
    for (const auto& r : rows) {
        const std::u16string text = r.text;
        SCOPED_TRACE(testing::Message() << "length " << text.size() << " tab " << r.tab << " from " << r.from);
        EXPECT_EQ(TextDisplayWidthFrom(text.data(), int32_t(text.size()), r.tab, r.from), r.from + r.width);
    }
    CConvertDoc doc;
    const int32_t tab = doc.GetConfigTabSpace();
    EXPECT_EQ(GetTextDisplayWidth(&doc, u"a\tb", 3), tab + 1);
    EXPECT_EQ(GetTextDisplayWidth(&doc, u"abc", 0), 0);
    EXPECT_EQ(GetTextDisplayWidth(&doc, u"abc", -1), 0);
}

// A tab inside a cell takes its width from the column where it lands after the earlier
// cells and their padding; from fixed width a tab across a position goes with the cell
// before it.
TEST(ConvertLines, TabsInFixedWidth)
{
    const CSV comma = MakeMode(PlainComma);
    const CSV quote = MakeMode(ApostropheComma);
    CConvertScratch scratch;
    std::u16string out;
    int32_t col = -1;
    const int32_t ends[] = {3, 10};
    // "ab" pads to 3; the tab at column 4 goes to 8, "c" ends at 9, one space to 10.
    ASSERT_EQ(ConvertLineToFixedWidth(comma, ends, 2, 0, 8, u"ab,x\tc", 6, EConvertPass::Write, false, scratch, out,
                                      &col),
              0);
    EXPECT_EQ(out, u"ab x\tc ");
    // Counted in units the tab is one column.
    ASSERT_EQ(ConvertLineToFixedWidth(comma, ends, 2, ovCsvHalfWidth, 8, u"ab,x\tc", 6, EConvertPass::Write, false,
                                      scratch, out, &col),
              0);
    EXPECT_EQ(out, u"ab x\tc    ");
    // The tab spans columns 1 to 8 across position 4: it ends the first cell, position 6
    // gives an empty cell.
    const int32_t positions[] = {4, 6};
    ASSERT_EQ(ConvertLineToMode(nullptr, quote, positions, 2, 0, 8, u"a\tbc", 4, EConvertPass::Write, scratch, out,
                                &col),
              0);
    EXPECT_EQ(out, u"a,,bc");
}

/// The escape writing rule with no separator after the cell.
std::u16string Escaped(const char16_t* text, int32_t n, const char16_t* sep, int32_t sepLen)
{
    std::u16string out;
    EXPECT_TRUE(AppendEscapedCell(sep, sepLen, text, n, false, out));
    return out;
}

TEST(ConvertLines, EscapedCell)
{
    EXPECT_EQ(Escaped(u"a,b\\c", 5, u",", 1), u"a\\,b\\\\c");
    // Overlapping occurrences each get a backslash: "\\:::" would still separate at the
    // second colon.
    EXPECT_EQ(Escaped(u":::", 3, u"::", 2), u"\\:\\::");
    EXPECT_EQ(Escaped(u"::::", 4, u"::", 2), u"\\:\\:\\::");
    EXPECT_EQ(Escaped(u"", 0, u",", 1), u"");
    // Before a separator: an end the separator would complete is escaped unit by unit,
    // and a text ending in a backslash is refused with nothing written.
    std::u16string out;
    EXPECT_TRUE(AppendEscapedCell(u"::", 2, u"a:", 2, true, out));
    EXPECT_EQ(out, u"a\\:");
    out = u"x";
    EXPECT_FALSE(AppendEscapedCell(u",", 1, u"c:\\", 3, true, out));
    EXPECT_EQ(out, u"x");
    EXPECT_TRUE(AppendEscapedCell(u",", 1, u"c:\\", 3, false, out));
    EXPECT_EQ(out, u"xc:\\\\");
}

// Into a plain mode of a longer separator, a cell ending in the start of the separator
// after it is enclosed so that it keeps its end; its quote characters stay single (the
// plain mode reads the cell by taking the pair off, nothing else), with the check pass and
// without it.
TEST(ConvertLines, PlainTargetHoldsACellEndingInTheSeparatorsStart)
{
    const CSV src = TestMode(u",", true, true, false);
    const CSV dst = TestMode(u"||", false, false, false);
    struct CCase {
        const char16_t* line;
        const char16_t* want;
    };
    const CCase cases[] = {
        {u"\"x\"\"|\",b", u"\"x\"|\"||b"},
        {u"a|,b", u"\"a|\"||b"},
        {u"\"\"\"|\",b|", u"\"\"|\"||b|"},
    };
    for (const CCase& c : cases) {
        const std::u16string line = c.line;
        CConvertScratch scratch;
        std::u16string out;
        int32_t col = -1;
        EXPECT_EQ(ConvertLineToMode(&src, dst, nullptr, 0, 0, 8, line.data(), int32_t(line.size()), EConvertPass::Check,
                                    scratch, out, &col),
                  0);
        ASSERT_EQ(ConvertLineToMode(&src, dst, nullptr, 0, 0, 8, line.data(), int32_t(line.size()), EConvertPass::Write,
                                    scratch, out, &col),
                  0);
        EXPECT_EQ(out, c.want);
    }
}

}  // namespace

namespace {

// ---- Model check: cells read back in the target ------------------------------------------

const CModeSpec ModelModes[] = {
    QuotedComma, ApostropheComma, PlainComma, EscComma, QuotedPair, EscPair, PlainTab, {EMode::Plain, u"::", u'\''},
};

/// The text of a cell as a mode reads it: quoted cells unquoted, a plain mode's enclosing
/// pair taken off, escapes decoded (a backslash stands for the unit after it).
Row ModelRead(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    Row row;
    for (const CBeginEnd& c : cells) {
        std::u16string raw = line.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin));
        std::u16string text;
        if (mode.m_bEscape) {
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == u'\\' && i + 1 < raw.size())
                    ++i;
                text += raw[i];
            }
        } else if (raw.size() >= 2 && raw.front() == mode.m_chQ && raw.back() == mode.m_chQ) {
            if (mode.m_bAllowDelimiter) {
                std::vector<char16_t> buf(raw.size() + 1);
                EXPECT_TRUE(CsvUnquoteCell(raw.data(), int32_t(raw.size()), buf.data(), int32_t(buf.size()),
                                           mode.m_chQ));
                text = buf.data();
            } else {
                text = raw.substr(1, raw.size() - 2);
            }
        } else {
            text = raw;
        }
        row.push_back(text);
    }
    return row;
}

bool EndsInPartOf(const std::u16string& text, const std::u16string& sep)
{
    for (size_t k = 1; k < sep.size() && k <= text.size(); ++k)
        if (text.compare(text.size() - k, k, sep, 0, k) == 0 && sep.compare(0, sep.size() - k, sep, k) == 0)
            return true;
    return false;
}

/// Whether a plain mode can hold the cell: no separator inside (a text ending in part of
/// the separator after it is held by quotes).
bool PlainHolds(const std::u16string& text, const std::u16string& sep)
{
    return text.find(sep) == text.npos;
}

/// Whether a mode can hold the cell: a plain mode no separator, an escape mode no
/// backslash before the separator that follows the cell.
bool Holds(const CSV& mode, const std::u16string& text, bool last)
{
    if (mode.m_bEscape)
        return last || text.empty() || text.back() != u'\\';
    return mode.m_bAllowDelimiter || PlainHolds(text, mode.m_szDelimiter);
}

/// The model's escaping: a backslash before every backslash and before every unit where a
/// separator occurrence starts, overlapping ones too.
std::u16string ModelEscape(const std::u16string& t, const std::u16string& sep)
{
    std::u16string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\\' || t.compare(i, sep.size(), sep) == 0)
            out += u'\\';
        out += t[i];
    }
    return out;
}

/// The line a user would write in the mode for the cells (each reads back as it is).
std::u16string ModelWrite(const CSV& mode, const Row& row)
{
    const std::u16string sep = mode.m_szDelimiter;
    const char16_t q = mode.m_chQ;
    std::u16string out;
    for (size_t i = 0; i < row.size(); ++i) {
        const std::u16string& t = row[i];
        const bool last = i + 1 == row.size();
        if (i)
            out += sep;
        if (mode.m_bEscape) {
            out += ModelEscape(t, sep);
            // The separators of the model are one or two units: a partial one is one unit.
            if (!last && EndsInPartOf(t, sep))
                out.insert(out.size() - 1, 1, u'\\');
        } else if (mode.m_bAllowDelimiter) {
            if (t.find(q) != t.npos || t.find(sep) != t.npos || (!last && EndsInPartOf(t, sep))) {
                out += q;
                for (char16_t u : t)
                    out += u == q ? std::u16string(2, q) : std::u16string(1, u);
                out += q;
            } else {
                out += t;
            }
        } else {
            // Enclosed: a text that is itself enclosed, or that ends in part of the
            // separator after it.
            const bool enclose = (t.size() >= 2 && t.front() == q && t.back() == q) || (!last && EndsInPartOf(t, sep));
            out += enclose ? q + t + q : t;
        }
    }
    return out;
}

Row RandomRow(std::mt19937& rng, const CSV& src, size_t cells)
{
    static const char16_t* const Tokens[] = {u"a", u"bc", u"\"", u"'", u"\\", u",", u":", u"::", u"\t", u" ",
                                             u"\u00e9", u"\"\""};
    const std::u16string sep = src.m_szDelimiter;
    Row row;
    for (size_t c = 0; c < cells; ++c) {
        std::u16string t;
        for (;;) {
            t.clear();
            for (int n = int(rng() % 4); n > 0; --n)
                t += Tokens[rng() % std::size(Tokens)];
            if (Holds(src, t, c + 1 == cells))
                break;
        }
        row.push_back(t);
    }
    // A line of one empty cell is an empty line, which no conversion touches.
    if (row.size() == 1 && row[0].empty())
        row[0] = u"a";
    return row;
}

// 3,000 seeded tables between every pair of the modes (quoted, plain and escaped; one- and
// two-unit separators; both quote characters): the target reads every cell as the source
// did; where the target cannot hold a cell (a plain target its separator, found by the
// check pass; an escape target a backslash before a separator, found by the writing pass)
// the earliest is refused and nothing changes.
TEST(ConvertModel, TargetReadsTheSourceCells)
{
    CModes modes;
    uint8_t ids[std::size(ModelModes)];
    std::vector<CSV> specs;
    for (size_t i = 0; i < std::size(ModelModes); ++i) {
        ids[i] = modes.Add(ModelModes[i]);
        specs.push_back(MakeMode(ModelModes[i]));
    }
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        std::mt19937 rng(seed * 2654435761u + 7);
        const size_t s = rng() % std::size(ModelModes);
        size_t d = rng() % std::size(ModelModes);
        if (d == s)
            d = (d + 1) % std::size(ModelModes);
        const CSV& src = specs[s];
        const CSV& dst = specs[d];
        const size_t columns = 1 + rng() % 4;
        std::vector<Row> rows;
        Lines lines;
        for (int y = int(rng() % 6) + 1; y > 0; --y) {
            rows.push_back(RandomRow(rng, src, columns));
            lines.push_back(ModelWrite(src, rows.back()));
        }
        std::ostringstream log;
        log << "seed " << seed << " from mode " << s << " to " << d;
        for (const std::u16string& l : lines) {
            log << "\n  ";
            for (char16_t u : l)
                log << (u < 0x80 ? char(u) : '?');
        }
        SCOPED_TRACE(log.str());
        // The source reads the rows it was written from.
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(ModelRead(src, lines[y]), rows[y]) << "model writer, line " << y;
        std::optional<std::pair<int32_t, int64_t>> refused;
        {
            for (size_t y = 0; y < rows.size() && !refused; ++y)
                for (size_t c = 0; c < rows[y].size() && !refused; ++c)
                    if (!Holds(dst, rows[y][c], c + 1 == rows[y].size())) {
                        std::vector<CBeginEnd> cells;
                        CsvColumnRangeOf(&src, lines[y].data(), int32_t(lines[y].size()), 0, INT32_MAX, nullptr,
                                         false, &cells, nullptr, nullptr);
                        refused = std::make_pair(cells[c].m_nBegin, int64_t(y));
                    }
        }
        CConvertDoc doc;
        doc.AppendLines(lines);
        doc.m_nCsvMode = ids[s];
        doc.m_anSepPos = {10};
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 3);
        doc.m_nColumnMinLinesForTest = 1;
        const ov::HRESULT status = doc.ConvertCsv(ids[d], 0, nullptr, ovCsvPromptInvalid, 0, nullptr);
        if (refused) {
            ASSERT_EQ(status, E_CONVERT_CELL_NOT_HELD);
            ASSERT_EQ(doc.m_reported, (std::vector<std::pair<int32_t, int64_t>>{*refused}));
            ASSERT_EQ(doc.m_nCsvMode, ids[s]);
            for (size_t y = 0; y < lines.size(); ++y)
                ASSERT_EQ(doc.TextOf(int64_t(y)), lines[y]);
            continue;
        }
        ASSERT_EQ(status, 0);
        ASSERT_EQ(doc.m_nCsvMode, ids[d]);
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(ModelRead(dst, doc.TextOf(int64_t(y))), rows[y]) << "line " << y;
    }
}

// Fixed-width lines made from rows of cells (no trailing blanks, each narrower than its
// column) read back as the rows in the target; into fixed width again, the lines are the
// padded cells.
TEST(ConvertModel, FixedWidthThereAndBack)
{
    CModes modes;
    const uint8_t quoted = modes.Add(QuotedComma);
    const CSV mode = MakeMode(QuotedComma);
    static const char16_t* const Tokens[] = {u"a", u"bc", u",", u"\"", u" x", u"\u65e5", u"\u00e9"};
    for (uint32_t seed = 0; seed < 500; ++seed) {
        std::mt19937 rng(seed + 99);
        const bool units = seed % 2 == 0;
        const size_t columns = 1 + rng() % 4;
        std::vector<int32_t> ends;
        int32_t at = 0;
        for (size_t c = 0; c < columns; ++c)
            ends.push_back(at += 9);
        std::vector<Row> rows;
        Lines lines;
        for (int y = int(rng() % 5) + 1; y > 0; --y) {
            Row row;
            std::u16string line;
            for (size_t c = 0; c < columns; ++c) {
                std::u16string t = Tokens[rng() % 2];  // a letter first: never all blank
                for (int n = int(rng() % 3); n > 0; --n)
                    t += Tokens[rng() % std::size(Tokens)];
                row.push_back(t);
                line += t;
                const int32_t w = units ? int32_t(line.size()) : GetTextDisplayWidth(nullptr, line.data(),
                                                                                     int32_t(line.size()));
                line.append(size_t(ends[c] - w), u' ');
            }
            rows.push_back(row);
            lines.push_back(line);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << (units ? " units" : " display"));
        CConvertDoc doc;
        doc.AppendLines(lines);
        ASSERT_EQ(doc.ConvertCsv(quoted, int32_t(ends.size()), ends.data(), units ? ovCsvHalfWidth : 0, 0, nullptr),
                  0);
        ASSERT_EQ(doc.m_nCsvMode, quoted);
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(ModelRead(mode, doc.TextOf(int64_t(y))), rows[y]) << "line " << y;
        // Back into fixed width: a quoted cell keeps its quotes, so only rows without
        // quoted cells give the lines again.
        doc.m_anSepPos = ends;
        bool plain = true;
        for (const Row& r : rows)
            for (const std::u16string& t : r)
                plain = plain && t.find(u',') == t.npos && t.find(u'"') == t.npos;
        if (!plain)
            continue;
        ASSERT_EQ(doc.ConvertCsv(0, 0, nullptr, units ? ovCsvHalfWidth : 0, 0, nullptr), 0);
        ASSERT_EQ(doc.m_nCsvMode, 0);
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(doc.TextOf(int64_t(y)), lines[y]) << "line " << y;
    }
}

// The same round with full-width spaces and tabs inside cells, in display columns (a tab
// reaches the next tab stop of the whole line, as the document lays it out): every cell
// reads back, and back in fixed width the lines are the padded cells again.
TEST(ConvertModel, FixedWidthWithTabsAndFullWidthSpacesThereAndBack)
{
    CModes modes;
    const uint8_t quoted = modes.Add(QuotedComma);
    const CSV mode = MakeMode(QuotedComma);
    static const char16_t* const Tokens[] = {u"a", u"bc", u"\u3000", u"\t", u"x\u3000y", u"\u65e5", u" z"};
    for (uint32_t seed = 0; seed < 400; ++seed) {
        std::mt19937 rng(seed + 5);
        const size_t columns = 1 + rng() % 3;
        std::vector<int32_t> ends;
        int32_t at = 0;
        for (size_t c = 0; c < columns; ++c)
            ends.push_back(at += 40);
        CConvertDoc doc;
        std::vector<Row> rows;
        Lines lines;
        for (int y = int(rng() % 4) + 1; y > 0; --y) {
            Row row;
            std::u16string line;
            for (size_t c = 0; c < columns; ++c) {
                std::u16string t = Tokens[rng() % 2];
                for (int n = int(rng() % 3); n > 0; --n)
                    t += Tokens[rng() % std::size(Tokens)];
                t += u"q";  // no cell ends in a blank
                row.push_back(t);
                line += t;
                const int32_t w = GetTextDisplayWidth(&doc, line.data(), int32_t(line.size()));
                ASSERT_LT(w, ends[c]);
                line.append(size_t(ends[c] - w), u' ');
            }
            rows.push_back(row);
            lines.push_back(line);
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        doc.AppendLines(lines);
        ASSERT_EQ(doc.ConvertCsv(quoted, int32_t(ends.size()), ends.data(), 0, 0, nullptr), 0);
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(ModelRead(mode, doc.TextOf(int64_t(y))), rows[y]) << "line " << y;
        doc.m_anSepPos = ends;
        ASSERT_EQ(doc.ConvertCsv(0, 0, nullptr, 0, 0, nullptr), 0);
        for (size_t y = 0; y < rows.size(); ++y)
            ASSERT_EQ(doc.TextOf(int64_t(y)), lines[y]) << "line " << y;
    }
}

}  // namespace

namespace {

// ---- The check pass over many workers ---------------------------------------------------

// Cells the target cannot hold at seeded places of 3,000 lines: the pass over 15 workers
// with small blocks reports the same cell as the pass on one worker, the earliest of the
// document, and changes nothing.
TEST(ConvertCheckPass, EarliestRejectedCellOverWorkersIsTheSerialOne)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add(PlainTab);
    for (uint32_t seed = 0; seed < 12; ++seed) {
        std::mt19937 rng(seed * 31 + 5);
        const bool fixed = seed % 2 == 1;
        Lines lines;
        for (int y = 0; y < 3000; ++y)
            lines.push_back(u"aa,bb,cc");
        std::map<int64_t, int32_t> bad;
        for (int k = 0; k < 4; ++k)
            bad[int64_t(rng() % 3000)] = int32_t(rng() % 3);
        for (const auto& [y, cell] : bad) {
            // Into TSV a tab in a cell; into fixed width a cell wider than its column.
            Row row{u"aa", u"bb", u"cc"};
            row[size_t(cell)] = fixed ? u"wide-cell" : u"\"t\tu\"";
            lines[size_t(y)] = row[0] + u"," + row[1] + u"," + row[2];
        }
        const std::pair<int32_t, int64_t> first{bad.begin()->second * 3, bad.begin()->first};
        SCOPED_TRACE(testing::Message() << "seed " << seed << (fixed ? " fixed" : " tsv"));
        for (int slots : {1, 15}) {
            CConvertDoc doc;
            doc.AppendLines(lines);
            doc.m_nCsvMode = comma;
            doc.m_anSepPos = {4, 8, 12};
            doc.m_nColumnSlotsForTest = slots;
            doc.m_nColumnMinLinesForTest = 16;
            const ov::HRESULT status = doc.ConvertCsv(fixed ? 0 : tab, 0, nullptr, ovCsvPromptInvalid, 0, nullptr);
            EXPECT_EQ(status, fixed ? E_CONVERT_CELL_TOO_WIDE : E_CONVERT_CELL_NOT_HELD);
            EXPECT_EQ(doc.m_reported, (std::vector<std::pair<int32_t, int64_t>>{first})) << slots << " workers";
            EXPECT_EQ(doc.m_nCsvMode, comma);
            EXPECT_FALSE(doc.m_bModified);
            for (int64_t y : {int64_t(0), first.second, int64_t(2999)})
                EXPECT_EQ(doc.TextOf(y), lines[size_t(y)]);
        }
    }
}

// ---- Failures ----------------------------------------------------------------------------

struct CFaultCase {
    const char* name;
    EDocStorage storage;
    bool fixed;  // into fixed width, else into the tab mode
    ov::HRESULT fault;
    bool discard;
};

class ConvertFaultTest : public ::testing::TestWithParam<CFaultCase> {};

// A failure at a seeded line of some worker after others rewrote theirs (a line the
// writing pass cannot lay out, a store, the arena): the text, the change marks, the layout,
// the mode, the modified flag and the history are as before, the failure is answered;
// with ovCsvDiscardUndo the histories are empty and the text is back all the same.
TEST_P(ConvertFaultTest, FailurePartWayLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add({EMode::Quoted, u"\t", u'"'});
    Lines table;
    for (int y = 0; y < 2000; ++y)
        table.push_back(u"a" + std::u16string(1, char16_t(u'0' + y % 10)) + u",\"b,c\",d");
    std::mt19937 rng(17 + uint32_t(c.fault) + uint32_t(c.storage));
    for (int round = 0; round < 3; ++round) {
        CStored stored(c.storage, table, comma, {3, 9, 12});
        ASSERT_TRUE(stored.m_bLoaded);
        CConvertDoc& doc = stored.m_doc;
        // Earlier edits: their marks and their undo and redo steps stay.
        doc.RecordAt(7)->m_wFlags |= LineFlag::Changed;
        ASSERT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), 0);
        ASSERT_EQ(doc.ConvertCsv(comma, 0, nullptr, 0, 0, nullptr), 0);
        ASSERT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), 0);
        ASSERT_TRUE(Replay(doc, false));
        ASSERT_EQ(doc.m_nCsvMode, comma);
        ASSERT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12}));
        ASSERT_EQ(stored.Text(), table);
        const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
        ASSERT_GT(undo, 0u);
        ASSERT_GT(redo, 0u);
        doc.m_bModified = 0;
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        doc.m_nColumnFaultLine = int64_t(rng() % 2000);
        doc.m_nColumnFaultStatus = c.fault;
        const Lines before = stored.Text();
        const std::vector<int64_t> marks = ChangedLines(doc);
        SCOPED_TRACE(testing::Message() << "fault line " << doc.m_nColumnFaultLine);
        const ov::HRESULT status =
            doc.ConvertCsv(c.fixed ? 0 : tab, 0, nullptr, c.discard ? ovCsvDiscardUndo : 0, 0, nullptr);
        EXPECT_EQ(status, c.fault);
        EXPECT_EQ(stored.Text(), before);
        EXPECT_EQ(ChangedLines(doc), marks);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12}));
        EXPECT_EQ(doc.m_nCsvMode, comma);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
        if (c.discard) {
            EXPECT_EQ(doc.m_UndoList.Size(), 0u);
            EXPECT_EQ(doc.m_RedoList.Size(), 0u);
        } else {
            EXPECT_EQ(doc.m_UndoList.Size(), undo);
            EXPECT_EQ(doc.m_RedoList.Size(), redo);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ConvertFaultTest,
    ::testing::Values(
        CFaultCase{"MemoryCellCount", EDocStorage::Memory, false, E_CONVERT_CELL_COUNT, false},
        CFaultCase{"MemoryNoMemory", EDocStorage::Memory, false, E_NO_MEMORY, false},
        CFaultCase{"MemoryStoreDiscard", EDocStorage::Memory, false, E_REFUSED, true},
        CFaultCase{"TempFileStore", EDocStorage::TempFile, false, E_REFUSED, false},
        CFaultCase{"TempFileNoMemoryDiscard", EDocStorage::TempFile, true, E_NO_MEMORY, true},
        CFaultCase{"Utf8CellCount", EDocStorage::Utf8File, true, E_CONVERT_CELL_COUNT, false},
        CFaultCase{"Utf8NoMemory", EDocStorage::Utf8File, false, E_NO_MEMORY, false},
        CFaultCase{"Utf16Store", EDocStorage::Utf16File, true, E_REFUSED, false},
        CFaultCase{"Utf16CellCountDiscard", EDocStorage::Utf16File, false, E_CONVERT_CELL_COUNT, true}),
    [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.name); });

/// Where the user's Stop comes: while the check pass runs, once it ended before the writing
/// pass began, or while the writing pass runs after the other workers rewrote their blocks.
enum class EStopAt { CheckPass, AfterCheckPass, WritingPass };

/// The user's Stop: the reports of the pass it is given in answer cancelled (those of an
/// earlier pass go on), and the held worker waits for it.
class CStopInPass : public CDocProgress {
public:
    explicit CStopInPass(EStopAt at) : m_at(at) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        ++m_nReports;
        const int pass = m_nPass.load();
        if ((m_at == EStopAt::CheckPass && pass == CheckPass) || (m_at == EStopAt::WritingPass && pass == WritingPass))
            Stop();
        return CDocProgress::ReportPos(pos, total, usePart);
    }
    void Stop()
    {
        m_bCancel = true;
        m_bCancel.notify_all();
    }
    /// The pass the first slot of the run began (NoPass before any).
    static constexpr int NoPass = 0, CheckPass = 1, WritingPass = 2;
    const EStopAt m_at;
    std::atomic<int> m_nPass{NoPass};
    std::atomic<int> m_nReports{0};
};

struct CStopCase {
    const char* name;
    bool fixed;         // into fixed width, else into a plain tab mode
    bool promptInvalid;  // ovCsvPromptInvalid: a plain target gets the check pass too
    EStopAt at;
    EDocStorage storage = EDocStorage::Memory;
};

class ConvertStopTest : public testing::TestWithParam<CStopCase> {};

// The user's Stop during the conversion (in its check pass, between the passes, or in its
// writing pass while the other workers have rewritten their blocks) ends it as cancelled:
// every line, the change marks, the mode, the layout, the history and the modified flag are
// as before; a Stop given before the writing pass is not forgotten by it.
TEST_P(ConvertStopTest, StopChangesNothing)
{
    const CStopCase& c = GetParam();
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add(PlainTab);
    Lines lines(4000, u"a,b,c");
    CStored stored(c.storage, lines, comma, {10, 20, 30});
    CConvertDoc& doc = stored.m_doc;
    doc.m_nColumnSlotsForTest = 4;
    doc.m_nColumnMinLinesForTest = 100;
    CStopInPass progress(c.at);
    // The first slot of each pass tells the progress the pass; in the pass of the Stop it
    // holds until the Stop was given and the run is stopped (the calling thread reports
    // meanwhile, the other slots run their blocks).
    // A slot the pool could not take runs on the reporting thread and is never held there
    // (the case fails then instead of waiting for ever).
    const std::thread::id reporting = std::this_thread::get_id();
    doc.m_threadStart = [&progress, reporting](CParallelData* data, CParallelSlot* slot) {
        if (!data || !slot || slot->nBlockFirst != 0 || !data->m_pProgress)
            return;
        const bool check = static_cast<CConvertCsvData*>(data)->m_bCheckOnly != 0;
        progress.m_nPass = check ? CStopInPass::CheckPass : CStopInPass::WritingPass;
        if (std::this_thread::get_id() == reporting)
            return;
        if ((progress.m_at == EStopAt::CheckPass && check) || (progress.m_at == EStopAt::WritingPass && !check)) {
            progress.m_bCancel.wait(false);
            // The reporting thread marks the run stopped right after its report answered.
            while (!data->Aborted())
                std::this_thread::yield();
        }
    };
    if (c.at == EStopAt::AfterCheckPass)
        doc.m_pfnConvertCheckedForTest = [](CDocCore& core) { static_cast<CStopInPass*>(core.m_pEditProgress)->Stop(); };
    doc.m_pEditProgress = &progress;
    const uint32_t flags = c.promptInvalid ? ovCsvPromptInvalid : 0;
    EXPECT_EQ(doc.ConvertCsv(c.fixed ? 0 : tab, 0, nullptr, flags, 0, nullptr), E_CANCELLED);
    if (c.at != EStopAt::AfterCheckPass) {
        EXPECT_GE(progress.m_nReports.load(), 1) << "the pass reported";
    }
    EXPECT_EQ(progress.m_nPass.load(), c.at == EStopAt::WritingPass ? CStopInPass::WritingPass : CStopInPass::CheckPass)
        << "the pass the Stop came in was the last";
    EXPECT_EQ(stored.Text(), lines);
    EXPECT_TRUE(ChangedLines(doc).empty());
    EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(doc.m_nCsvMode, comma);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    doc.m_pEditProgress = nullptr;
    doc.m_threadStart = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Passes, ConvertStopTest,
    ::testing::Values(CStopCase{"TabWritingPass", false, false, EStopAt::WritingPass},
                      CStopCase{"FixedWritingPass", true, false, EStopAt::WritingPass},
                      CStopCase{"FixedCheckPass", true, false, EStopAt::CheckPass},
                      CStopCase{"FixedAfterCheckPass", true, false, EStopAt::AfterCheckPass},
                      CStopCase{"PlainTabCheckPass", false, true, EStopAt::CheckPass},
                      CStopCase{"PlainTabAfterCheckPass", false, true, EStopAt::AfterCheckPass},
                      CStopCase{"PlainTabWritingPass", false, true, EStopAt::WritingPass},
                      CStopCase{"TabWritingPassUtf8InPlace", false, false, EStopAt::WritingPass, EDocStorage::Utf8File},
                      CStopCase{"TabWritingPassUtf16InPlace", false, false, EStopAt::WritingPass,
                                EDocStorage::Utf16File},
                      CStopCase{"PlainTabCheckPassUtf8InPlace", false, true, EStopAt::CheckPass,
                                EDocStorage::Utf8File}),
    [](const ::testing::TestParamInfo<CStopCase>& info) { return std::string(info.param.name); });

// Without the old text (the user went on without undo) a failure keeps the rewritten
// lines, marked changed, the document modified, and the mode is not switched.
TEST(ConvertFailures, FailureWithoutOldTextMarksTheChangedLines)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add(PlainTab);
    const unsigned maxLines = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoLines = 10;
    const Lines before(2000, u"a,b");
    CStored stored(EDocStorage::Memory, before, comma, {10, 20});
    CConvertDoc& doc = stored.m_doc;
    doc.m_nColumnSlotsForTest = 15;
    doc.m_nColumnMinLinesForTest = 16;
    doc.m_nColumnFaultLine = 1500;
    doc.m_nColumnFaultStatus = E_REFUSED;
    // Told in words that say the rewritten lines stay and cannot be undone.
    EXPECT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), S_REWRITE_KEPT_CHANGED);
    g_HostSettings.m_nMaxUndoLines = maxLines;
    const Lines after = stored.Text();
    const std::vector<int64_t> marks = ChangedLines(doc);
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), int64_t(i))) << "line " << i;
        }
    EXPECT_EQ(after[1500], before[1500]);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_EQ(doc.m_nCsvMode, comma);
}

// A line whose stored text cannot be read fails the pass; it is never converted as empty.
TEST(ConvertFailures, UnreadableLineFailsThePass)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add(PlainTab);
    for (bool fixed : {false, true}) {
        CConvertDoc doc;
        CTempTestFile file("a,b\nc,d\ne,f\n");
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
        doc.m_nCsvMode = comma;
        doc.m_anSepPos = {10, 20};
        doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
        EXPECT_EQ(doc.ConvertCsv(fixed ? 0 : tab, 0, nullptr, 0, 0, nullptr), E_REFUSED);
        EXPECT_EQ(doc.TextOf(0), u"a,b");
        EXPECT_EQ(doc.TextOf(2), u"e,f");
        EXPECT_EQ(doc.m_nCsvMode, comma);
    }
}

// A new text beyond 67,108,864 units is refused before it is stored, with its line.
TEST(ConvertFailures, TooLongNewLineIsRefused)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t esc = modes.Add(EscComma);
    // 33,554,433 commas in a quoted cell: escaped, 67,108,866 units.
    const std::u16string commas = u"\"" + std::u16string(33554433, u',') + u"\"";
    CStored stored(EDocStorage::Memory, {u"b,c", commas}, comma, {4, 8});
    CConvertDoc& doc = stored.m_doc;
    EXPECT_EQ(doc.ConvertCsv(esc, 0, nullptr, 0, 0, nullptr), E_TOO_LONG);
    EXPECT_EQ(doc.TextOf(0), u"b,c");
    EXPECT_EQ(doc.GetLineLength(1, true), 33554435);
    EXPECT_EQ(doc.m_nCsvMode, comma);
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    EXPECT_EQ(doc.m_reported, (std::vector<std::pair<int32_t, int64_t>>{{0, 1}}));
}

// Into fixed width every record must be one line: lines holding line breaks refuse the
// conversion before anything changes.
TEST(ConvertFailures, LineBreaksInsideLinesRefuseFixedWidth)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    CConvertDoc doc;
    doc.AppendLines({u"a,b", u"\"c\r\nd\",e"});
    doc.m_nCsvMode = comma;
    doc.m_anSepPos = {5, 10};
    EXPECT_EQ(doc.ConvertCsv(0, 0, nullptr, 0, 0, nullptr), E_LINE_BREAKS);
    EXPECT_EQ(doc.TextOf(1), u"\"c\r\nd\",e");
    EXPECT_EQ(doc.m_nCsvMode, comma);
}

// Refusals before any change.
TEST(ConvertFailures, RefusedRequests)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const int32_t bad[] = {4, 4};
    const int32_t good[] = {4, 8};
    struct {
        const char* name;
        uint8_t mode;
        std::vector<int32_t> layout;
        int32_t target;
        const int32_t* positions;
        int32_t count;
        bool readOnly;
        ov::HRESULT status;
    } rows[] = {
        {"read_only", comma, {5}, 0, nullptr, 0, true, E_REFUSED},
        {"no_mode_into_fixed", 0, {5}, 0, good, 2, false, ov::HRESULT(0x80070057u)},
        {"no_mode_no_positions", 0, {5}, comma, nullptr, 0, false, ov::HRESULT(0x80070057u)},
        {"positions_not_ascending", 0, {}, comma, bad, 2, false, ov::HRESULT(0x80070057u)},
        {"unknown_target", comma, {5}, 200, nullptr, 0, false, ov::HRESULT(0x80070057u)},
        {"into_fixed_without_layout", comma, {}, 0, nullptr, 0, false, E_REFUSED},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CConvertDoc doc;
        doc.AppendLines({u"a,b", u"c"});
        doc.m_nCsvMode = r.mode;
        doc.m_anSepPos = r.layout;
        doc.m_bReadOnly = r.readOnly;
        EXPECT_EQ(doc.ConvertCsv(r.target, r.count, r.positions, 0, 0, nullptr), r.status);
        EXPECT_EQ(doc.TextOf(0), u"a,b");
        EXPECT_EQ(doc.m_nCsvMode, r.mode);
        EXPECT_FALSE(doc.m_bModified);
    }
}

// A file shown as hexadecimal (code page 65540) is never converted.
TEST(ConvertFailures, HexadecimalFileIsRefused)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t tab = modes.Add(PlainTab);
    CConvertDoc doc;
    CTempTestFile file("a,b\nc,d\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 4), 0);
    doc.m_nCsvMode = comma;
    doc.m_anSepPos = {4, 8};
    const std::u16string first = doc.TextOf(0);
    EXPECT_EQ(doc.ConvertCsv(tab, 0, nullptr, 0, 0, nullptr), ov::HRESULT(0x80004001u));
    EXPECT_EQ(doc.ConvertCsv(0, 0, nullptr, 0, 0, nullptr), ov::HRESULT(0x80004001u));
    EXPECT_EQ(doc.TextOf(0), first);
    EXPECT_EQ(doc.m_nCsvMode, comma);
}

// The cell commands go through the same entry.
TEST(ConvertCommands, CellCommandsRunThroughConvertCsv)
{
    CModes modes;
    CConvertDoc doc;
    doc.AppendLines({u"a,b"});
    doc.m_nCsvMode = modes.Add(QuotedComma);
    doc.m_anSepPos = {4, 8};
    EXPECT_EQ(doc.ConvertCsv(0, 0, nullptr, 0, 3966, nullptr), 0);
    EXPECT_EQ(doc.TextOf(0), u"\"a\",\"b\"");
    const int32_t columns[] = {0, 0};
    EXPECT_EQ(doc.ConvertCsv(0, 2, columns, 0, 3998, nullptr), 0);
    EXPECT_EQ(doc.TextOf(0), u"\"a\",\"a\",\"b\"");
}

// The discard flag leaves both histories empty after a conversion that succeeded.
TEST(ConvertHistory, DiscardUndoLeavesBothHistoriesEmpty)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t semi = modes.Add(QuotedSemicolon);
    CConvertDoc doc;
    doc.AppendLines({u"a,b", u"c,d"});
    doc.m_nCsvMode = comma;
    doc.m_anSepPos = {4, 8};
    ASSERT_EQ(doc.ConvertCsv(semi, 0, nullptr, 0, 0, nullptr), 0);
    ASSERT_GT(doc.m_UndoList.Size(), 0u);
    ASSERT_EQ(doc.ConvertCsv(comma, 0, nullptr, ovCsvDiscardUndo, 0, nullptr), 0);
    EXPECT_EQ(doc.TextOf(0), u"a,b");
    EXPECT_EQ(doc.m_UndoList.Size(), 0u);
    EXPECT_EQ(doc.m_RedoList.Size(), 0u);
    EXPECT_TRUE(doc.m_bModified);
}

}  // namespace

namespace {

// With heading lines kept from edits, the headings are not converted; an empty last line
// is not converted either.
TEST(ConvertHistory, HeadingLinesAndEmptyLastLineStay)
{
    CModes modes;
    const uint8_t comma = modes.Add(QuotedComma);
    const uint8_t semi = modes.Add(QuotedSemicolon);
    const bool saved = g_HostSettings.m_bNoEditHeadings;
    g_HostSettings.m_bNoEditHeadings = true;
    CConvertDoc doc;
    doc.AppendLines({u"h,1", u"h,2", u"a,b", u""});
    doc.m_nCsvMode = comma;
    doc.m_nHeadingLines = 2;
    doc.m_anSepPos = {4, 8};
    EXPECT_EQ(doc.ConvertCsv(semi, 0, nullptr, 0, 0, nullptr), 0);
    g_HostSettings.m_bNoEditHeadings = saved;
    EXPECT_EQ(doc.TextOf(0), u"h,1");
    EXPECT_EQ(doc.TextOf(1), u"h,2");
    EXPECT_EQ(doc.TextOf(2), u"a;b");
    EXPECT_EQ(doc.TextOf(3), u"");
    EXPECT_EQ(doc.m_nCsvMode, semi);
}

}  // namespace
