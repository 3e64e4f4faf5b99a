// The block of cells as a multi-selection: the cells and their order on every storage
// against a reference built from the line scanners, the edge cases as one table, clamped
// offsets, the parallel driver against one slot, its status combination and merge, and
// the failures that must leave no partial selection.

#include "core/csv/scan.h"
#include "core/document/csv/sel_array_csv.h"
#include "core/document/doc_core.h"
#include "core/runtime/host/codepage/code_page.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// One entry of the result: the cell and its selection.
struct CEntry {
    int64_t line;
    // The cell is the half-open range [start, end) in UTF-16 units of the line's text, so an empty
    // cell has start equal to end. For "cc,d" column 1 is [3,4).
    int32_t column, start, end;
    int32_t selStart, selEnd, caret;
    // The defaulted comparison covers all seven fields, so comparing two vectors of entries checks
    // the cells, the selection ends, the caret and the order at once.
    friend bool operator==(const CEntry&, const CEntry&) = default;
};

std::string Show(const std::vector<CEntry>& entries)
{
    std::ostringstream out;
    for (const CEntry& e : entries)
        out << "{" << e.line << "," << e.column << " [" << e.start << "," << e.end << ") sel " << e.selStart << ","
            << e.selEnd << "," << e.caret << "} ";
    return out.str();
}

struct CRequest {
    int32_t firstCol, lastCol;
    int64_t firstLine, lastLine;
    uint32_t kind = 2;
    // Only cellFrom decides whether offsets are in use; -1 there means whole cells. A cellTo of -1
    // beside a real cellFrom is an ordinary offset one unit before the cell, as the
    // end_before_start case uses it.
    int64_t cellFrom = -1, cellTo = -1;
};

/// The simple reference: every cell of every line by the scanner's vector form, the
/// block's columns taken from the last line to the first and from the right to the left.
std::vector<CEntry> Reference(const CSV& mode, const std::vector<std::u16string>& lines,
                              const std::vector<bool>& hidden, const CRequest& r)
{
    std::vector<CEntry> out;
    // The last line is cut to the document, so a request reaching past the end gives the entries
    // of the lines that exist. An empty list of lines gives -1 here and the loop never runs.
    for (int64_t y = std::min<int64_t>(r.lastLine, int64_t(lines.size()) - 1); y >= r.firstLine; --y) {
        const std::u16string& text = lines[size_t(y)];
        // An empty hidden vector stands for no filter. An empty line yields no entry, unlike an
        // empty cell in a line that has text: ",xy" does give [0,0) for column 0.
        if ((!hidden.empty() && hidden[size_t(y)]) || text.empty())
            continue;
        std::vector<CBeginEnd> cells;
        // The scanner is asked for all columns from 0, and the block is cut out afterwards in the
        // loop below. The reference therefore doesn't depend on how the scanner limits a column
        // range.
        CsvColumnRangeOf(&mode, text.data(), int32_t(text.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr,
                         nullptr);
        // A line with fewer cells than the block's left edge gives nothing: "a" with firstCol 1
        // starts at c = 0, already below the bound. When firstCol is 0 the counter ends at -1, so
        // it has to be signed.
        for (int64_t c = std::min<int64_t>(r.lastCol, int64_t(cells.size()) - 1); c >= r.firstCol; --c) {
            const int32_t s = cells[size_t(c)].m_nBegin, e = cells[size_t(c)].m_nEnd;
            CEntry entry{y, int32_t(c), s, e, s, e, e};
            if (r.cellFrom != -1) {
                // The sum is made in 64 bits before clamping, so an offset of INT32_MAX can't
                // overflow. For the cell [5,6) and an offset of 2 the sum is 7, clamped to 6.
                entry.selStart = int32_t(std::clamp<int64_t>(s + r.cellFrom, s, e));
                entry.selEnd = entry.caret = int32_t(std::clamp<int64_t>(s + r.cellTo, s, e));
            } else if (r.kind == 1) {
                // Kind 1 collapses the selection to a caret at the cell's end. This branch is
                // reached only without offsets, so when cellFrom is set the kind has no effect on
                // the expected entries.
                entry.selStart = e;
            }
            out.push_back(entry);
        }
    }
    return out;
}

/// Runs the block request and joins the two arrays entry by entry (a line or a count that
/// differs between them is a failure of its own).
ov::HRESULT RunBlock(CDocCore& doc, const CRequest& r, std::vector<CEntry>& out)
{
    std::vector<CSel> sels;
    const ov::HRESULT hr =
        doc.SetSelArrayCsv1(sels, CPointU{r.firstCol, r.firstLine}, CPointU{r.lastCol, r.lastLine}, r.kind,
                            r.cellFrom, r.cellTo);
    out.clear();
    // A size mismatch is recorded without stopping, because a fatal gtest assertion can't be used
    // in a function that returns a value. The loop then runs to the shorter size so that neither
    // array is read past its end.
    EXPECT_EQ(sels.size(), doc.m_aCellEnd.size());
    for (size_t k = 0; k < std::min(sels.size(), doc.m_aCellEnd.size()); ++k) {
        const CCellPos& c = doc.m_aCellEnd[k];
        const CSel& s = sels[k];
        EXPECT_EQ(s.m_nStartLine, c.m_nLine) << k;
        EXPECT_EQ(s.m_nEndLine, c.m_nLine) << k;
        EXPECT_EQ(s.m_nCaretLine, c.m_nLine) << k;
        EXPECT_EQ(s.m_nExtra, -1) << k;
        out.push_back(CEntry{c.m_nLine, c.m_nColumn, c.m_nStart, c.m_nEnd, s.m_nStartPos, s.m_nEndPos, s.m_nCaretPos});
    }
    return hr;
}

/// A document in one storage, the CSV 1 storages plus a UTF-16 big-endian file.
enum class EStore { Memory, TempFile, Utf16File, Utf8File, Utf16BeFile };
// The parameterized suite runs once for each of these, and the test names come from StoreId.
const EStore AllStores[] = {EStore::Memory, EStore::TempFile, EStore::Utf16File, EStore::Utf8File,
                            EStore::Utf16BeFile};

std::string StoreId(EStore store)
{
    // The cast relies on the first four enumerators having the same values, in the same order, as
    // those of EDocStorage. The big-endian store has no counterpart there and must be handled
    // before the cast; Fill depends on the same rule.
    return store == EStore::Utf16BeFile ? "UTF_16_BE_file" : DocStorageId(EDocStorage(int(store)));
}

// The newline goes between lines and not after the last one, so n lines give n - 1 newlines. An
// empty last line leaves the text ending in a newline.
std::u16string Join(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? u"\n" : u"") + lines[i];
    return text;
}

// Returns false when loading fails, so callers wrap it in ASSERT_TRUE. The temporary file is
// handed to the caller through the last argument and has to stay alive while the document reads
// from it.
bool Fill(CTestDoc& doc, EStore store, const std::vector<std::u16string>& lines, std::unique_ptr<CTempTestFile>& file)
{
    if (store != EStore::Utf16BeFile)
        return FillDocument(doc, EDocStorage(int(store)), Join(lines), file);
    std::string be;
    for (char16_t c : Join(lines)) {
        // The high byte is written first: 'a' (U+0061) becomes the bytes 00 61. No byte order mark
        // is added, so the encoding has to be named when the file is loaded.
        be += char(c >> 8);
        be += char(c & 0xFF);
    }
    file = std::make_unique<CTempTestFile>(be);
    return LoadLinesInPlace(doc, file->Path(), 65538) == 0;
}

// The thread limit is a global that tests here overwrite. Saving it before each test and putting
// it back afterwards keeps one test's limit from reaching the next, also when an assertion leaves
// the test early.
class SelArrayCsvTest : public ::testing::Test {
protected:
    void SetUp() override { m_nThreads = g_nMaxThread; }
    void TearDown() override { g_nMaxThread = m_nThreads; }
    int m_nThreads = 1;
    CTestModes m_modes;
};

// ---- The edge cases ----------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    const char16_t* sep;
    bool quote, escape;
    std::vector<std::u16string> lines;
    CRequest request;
    std::vector<CEntry> expected;
};

TEST_F(SelArrayCsvTest, EdgeCases)
{
    const CEdgeCase cases[] = {
        {"block_3x2_order", u",", false, false, {u"a,b", u"cc,d", u"e,ff"}, {0, 1, 0, 2},
         {{2, 1, 2, 4, 2, 4, 4}, {2, 0, 0, 1, 0, 1, 1}, {1, 1, 3, 4, 3, 4, 4}, {1, 0, 0, 2, 0, 2, 2},
          {0, 1, 2, 3, 2, 3, 3}, {0, 0, 0, 1, 0, 1, 1}}},
        {"empty_line_gives_nothing", u",", false, false, {u"a,b", u"", u"c"}, {0, 1, 0, 2},
         {{2, 0, 0, 1, 0, 1, 1}, {0, 1, 2, 3, 2, 3, 3}, {0, 0, 0, 1, 0, 1, 1}}},
        {"short_lines", u",", false, false, {u"a,b,c", u"a,b", u"a"}, {1, 2, 0, 2},
         {{1, 1, 2, 3, 2, 3, 3}, {0, 2, 4, 5, 4, 5, 5}, {0, 1, 2, 3, 2, 3, 3}}},
        {"edit_kind_1_caret_at_cell_end", u",", false, false, {u"ab,c"}, {0, 1, 0, 0, 1},
         {{0, 1, 3, 4, 4, 4, 4}, {0, 0, 0, 2, 2, 2, 2}}},
        {"edit_kind_3_selects_cells", u",", false, false, {u"ab,,c"}, {0, 2, 0, 0, 3},
         {{0, 2, 4, 5, 4, 5, 5}, {0, 1, 3, 3, 3, 3, 3}, {0, 0, 0, 2, 0, 2, 2}}},
        {"escape_backslash_comma", u",", false, true, {u"a\\,b,c", u",x"}, {0, 1, 0, 1},
         {{1, 1, 1, 2, 1, 2, 2}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 5, 6, 5, 6, 6}, {0, 0, 0, 4, 0, 4, 4}}},
        {"quoted_separator_does_not_split", u",", true, false, {u"\"a,b\",c"}, {0, 1, 0, 0},
         {{0, 1, 6, 7, 6, 7, 7}, {0, 0, 0, 5, 0, 5, 5}}},
        {"plain_trailing_separator", u",", false, false, {u"a,b,"}, {0, 5, 0, 0},
         {{0, 2, 4, 4, 4, 4, 4}, {0, 1, 2, 3, 2, 3, 3}, {0, 0, 0, 1, 0, 1, 1}}},
        {"trailing_empty_cell_alone", u",", false, false, {u"a,b,"}, {2, 3, 0, 0}, {{0, 2, 4, 4, 4, 4, 4}}},
        {"separator_longer_than_line", u";;;", false, false, {u"ab"}, {0, 2, 0, 0}, {{0, 0, 0, 2, 0, 2, 2}}},
        {"separator_string_escape", u";;", false, true, {u"a\\;;b;;c"}, {0, 1, 0, 0},
         {{0, 1, 7, 8, 7, 8, 8}, {0, 0, 0, 5, 0, 5, 5}}},
        {"left_edge_past_short_line", u",", false, false, {u"a,b", u"a,b,c,d"}, {2, 3, 0, 1},
         {{1, 3, 6, 7, 6, 7, 7}, {1, 2, 4, 5, 4, 5, 5}}},
        {"whole_row_block", u",", false, false, {u"a,b"}, {0, INT32_MAX, 0, 0},
         {{0, 1, 2, 3, 2, 3, 3}, {0, 0, 0, 1, 0, 1, 1}}},
        {"lines_past_the_end", u",", false, false, {u"a"}, {0, 0, 0, 50}, {{0, 0, 0, 1, 0, 1, 1}}},
    };
    for (const CEdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        doc.AppendLines(c.lines);
        doc.m_nCsvMode = m_modes.Add(c.sep, c.quote, c.escape);
        std::vector<CEntry> got;
        EXPECT_GE(RunBlock(doc, c.request, got), 0);
        EXPECT_EQ(got, c.expected) << Show(got);
        // The selections are rebuilt from the joined entries and compared with the cell array the
        // document kept from the same request. The expected answer is false for an empty result,
        // but each row of the table yields at least one entry.
        EXPECT_EQ(doc.CellEndArrayMatchesSelArray([&] {
            std::vector<CSel> sels;
            for (const CEntry& e : got)
                sels.push_back(CSel{e.line, e.line, e.line, e.selStart, e.selEnd, e.caret, -1});
            return sels;
        }()),
                  !got.empty());
    }
}

TEST_F(SelArrayCsvTest, OffsetsAreClampedToTheCell)
{
    // In end_before_start the offsets 2 and -1 turn the selection round: "abcd" gives start 2 and
    // end 0. For "e" at [5,6) the sums are 7 and 4, clamped to 6 and 5. The ends are clamped
    // separately and not swapped into order.
    struct CCase {
        const char* name;
        int64_t from, to;
        std::vector<CEntry> expected;
    };
    // Cells: line 0 "abcd" [0,4) and "e" [5,6); line 1 "" [0,0) and "xy" [1,3).
    const CCase cases[] = {
        {"inside", 1, 2, {{1, 1, 1, 3, 2, 3, 3}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 5, 6, 6, 6, 6}, {0, 0, 0, 4, 1, 2, 2}}},
        {"past_the_cell", 3, 9, {{1, 1, 1, 3, 3, 3, 3}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 5, 6, 6, 6, 6}, {0, 0, 0, 4, 3, 4, 4}}},
        {"far_past_the_line", 2000000000, INT32_MAX,
         {{1, 1, 1, 3, 3, 3, 3}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 5, 6, 6, 6, 6}, {0, 0, 0, 4, 4, 4, 4}}},
        {"end_before_start", 2, -1, {{1, 1, 1, 3, 3, 1, 1}, {1, 0, 0, 0, 0, 0, 0}, {0, 1, 5, 6, 6, 5, 5}, {0, 0, 0, 4, 2, 0, 0}}},
    };
    CTestDoc doc;
    doc.AppendLines({u"abcd,e", u",xy"});
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CEntry> got;
        EXPECT_GE(RunBlock(doc, {0, 1, 0, 1, 2, c.from, c.to}, got), 0);
        EXPECT_EQ(got, c.expected) << Show(got);
        // Checks the bound apart from the table, so a wrongly typed expected row can't hide a
        // position outside its cell.
        for (const CEntry& e : got) {
            EXPECT_TRUE(e.selStart >= e.start && e.selStart <= e.end && e.selEnd >= e.start && e.selEnd <= e.end);
        }
    }
}

TEST_F(SelArrayCsvTest, FilterSkipsHiddenLinesOnlyWhileInEffect)
{
    CTestDoc doc;
    doc.AppendLines({u"a,b", u"c,d", u"e,f"});
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    // The flag stays on the record for the whole test. What changes between the three requests is
    // only whether the filter is in effect, so the differing results come from that state alone.
    doc.RecordAt(1)->m_byFlags |= LINE_HIDDEN;
    const CRequest r{0, 1, 0, 2};
    const std::vector<std::u16string> lines = {u"a,b", u"c,d", u"e,f"};
    const CSV& mode = *GetSVFromMode(doc.m_nCsvMode);
    std::vector<CEntry> got;
    SetFilterInForce(doc, true);
    ASSERT_TRUE(doc.IsFilterApplied());
    EXPECT_GE(RunBlock(doc, r, got), 0);
    EXPECT_EQ(got, Reference(mode, lines, {false, true, false}, r)) << Show(got);
    doc.m_bFilterOff = 1;
    EXPECT_GE(RunBlock(doc, r, got), 0);
    EXPECT_EQ(got, Reference(mode, lines, {}, r)) << "switched off: the hidden flag is not read";
    doc.m_bFilterOff = 0;
    SetFilterInForce(doc, false);
    EXPECT_GE(RunBlock(doc, r, got), 0);
    EXPECT_EQ(got.size(), 6u) << "no filter conditions";
}

// ---- Model check on every storage -----------------------------------------------------

std::vector<std::u16string> RandomLines(std::mt19937& rng, int count)
{
    // The comma stands twice to make separators more frequent: 2 of 10 tokens. The others mix in
    // the two-unit separator, quotes, escapes, an accented letter and a surrogate pair that takes
    // two units. No token holds a newline, so the joined text keeps the line count.
    static const char16_t* const Tokens[] = {u"a", u"bc", u",", u",", u";;", u"\"", u"\\", u"\u00e9", u"\U0001F600", u" "};
    std::vector<std::u16string> lines;
    for (int i = 0; i < count; ++i) {
        std::u16string line;
        // Zero to eleven tokens: about one line in twelve comes out empty, which covers the rule
        // that empty lines give no entries.
        const int n = int(rng() % 12);
        for (int k = 0; k < n; ++k)
            line += Tokens[rng() % std::size(Tokens)];
        lines.push_back(line);
    }
    return lines;
}

struct CModeCase {
    const char16_t* sep;
    bool quote, escape;
};
// One-unit and two-unit separators, each plain, with quotes and with escapes. Quotes and escapes
// are not switched on together in any row.
const CModeCase ModeCases[] = {{u",", false, false}, {u";;", false, false}, {u",", true, false},
                               {u";;", true, false}, {u",", false, true},  {u";;", false, true}};

class SelArrayCsvStoreTest : public SelArrayCsvTest, public ::testing::WithParamInterface<EStore> {};

TEST_P(SelArrayCsvStoreTest, MatchesTheReferenceForEveryModeKindAndSlotCount)
{
    // The fixed seed makes the lines and requests the same on each run, since the standard defines
    // the output of mt19937. Adding or moving an rng() call changes all the data that follows it.
    std::mt19937 rng(20261218);
    const std::vector<std::u16string> lines = RandomLines(rng, 300);
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Fill(doc, GetParam(), lines, file));
    // The reference and the hidden vector are indexed by line number, so the test can't go on if
    // loading split the text differently.
    ASSERT_EQ(doc.GetLineCount(), int64_t(lines.size()));
    CSetSelArraySeams seams;
    doc.m_pSetSelArraySeams = &seams;
    std::vector<bool> hidden(lines.size());
    for (size_t y = 0; y < lines.size(); y += 7) {
        hidden[y] = true;
        doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
    }
    for (const CModeCase& m : ModeCases) {
        doc.m_nCsvMode = m_modes.Add(m.sep, m.quote, m.escape);
        const CSV& mode = *GetSVFromMode(doc.m_nCsvMode);
        for (int round = 0; round < 12; ++round) {
            // The zeros are filled in by the next two lines. The first line is at most 49 and the
            // last at most 49 + 259 = 308, beyond the last index 299, so some requests can run
            // past the end. Braces evaluate the rng() calls from left to right, which keeps the
            // request reproducible.
            CRequest r{int32_t(rng() % 4), 0, int64_t(rng() % 50), 0, uint32_t(1 + rng() % 3)};
            r.lastCol = r.firstCol + int32_t(rng() % 5);
            r.lastLine = r.firstLine + int64_t(rng() % 260);
            if (round % 3 == 2) {
                r.cellFrom = rng() % 4;
                r.cellTo = r.cellFrom + rng() % 4;
            }
            // Odd rounds apply the filter and every third round uses offsets, so rounds 5 and 11
            // combine both.
            const bool filter = round % 2 == 1;
            SetFilterInForce(doc, filter);
            const std::vector<CEntry> want = Reference(mode, lines, filter ? hidden : std::vector<bool>{}, r);
            // The same request is repeated with different slot counts and scan windows. Neither
            // may change the result, so all four runs are held against one reference.
            for (auto [slots, window] : {std::pair{1, 0}, {7, 0}, {1, 1}, {3, 5}}) {
                seams.nForceSlots = slots;
                seams.nScanWindow = window;
                std::vector<CEntry> got;
                EXPECT_GE(RunBlock(doc, r, got), 0);
                // A mismatch stops the test at once, as the message prints both full lists along
                // with the settings needed to repeat the case.
                ASSERT_EQ(got, want) << "sep " << (m.sep[1] ? "string" : "unit") << " quote " << m.quote << " escape "
                                     << m.escape << " round " << round << " slots " << slots << " window " << window << "\n got  "
                                     << Show(got) << "\n want " << Show(want);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, SelArrayCsvStoreTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreId(info.param); });

TEST_F(SelArrayCsvTest, HexadecimalViewCountsThreeUnitsPerByte)
{
    CTempTestFile file(std::string("AB C\nxyz\n", 9));
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540, 4), 0);
    doc.m_nCsvMode = m_modes.Add(u" ", false, false);
    std::vector<std::u16string> lines;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        lines.push_back(doc.TextOf(y));
    // Each byte shows as two digits and a space, so byte k starts at unit 3k. With the space as
    // separator column 1 is [3,5) and column 2 is [6,8). This check makes sure the view is in that
    // form before the positions are judged.
    ASSERT_EQ(lines[0].substr(0, 6), u"41 42 ");
    std::vector<CEntry> got;
    const CRequest r{1, 2, 0, 0};
    EXPECT_GE(RunBlock(doc, r, got), 0);
    ASSERT_EQ(got.size(), 2u) << Show(got);
    EXPECT_EQ(got[0], (CEntry{0, 2, 6, 8, 6, 8, 8})) << "the third byte's two digits";
    EXPECT_EQ(got[1], (CEntry{0, 1, 3, 5, 3, 5, 5}));
}

TEST_F(SelArrayCsvTest, Utf8PositionsAreUtf16Units)
{
    // The accented letter is two bytes but one unit, so "x" lies at [2,3). The emoji is four bytes
    // and two units, so "y" lies at [3,4). Byte offsets would give 3 and 5 as the starts.
    CTempTestFile file("\xc3\xa9,x\n\xf0\x9f\x98\x80,y");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    std::vector<CEntry> got;
    EXPECT_GE(RunBlock(doc, {1, 1, 0, 1}, got), 0);
    EXPECT_EQ(got, (std::vector<CEntry>{{1, 1, 3, 4, 3, 4, 4}, {0, 1, 2, 3, 2, 3, 3}})) << Show(got);
}

TEST_F(SelArrayCsvTest, DoubleByteTrailBytesNeitherSplitNorEscape)
{
    // Shift-JIS: 0x83 0x5C is one katakana whose trail byte is a backslash; 0x83 0x7C one
    // whose trail byte is the separator '|'.
    const std::string bytes = "\x83\x5C|x\n\x83\x7C|y";
    char16_t probe[8] = {};
    ASSERT_EQ(ov::MultiByteToUtf16(932, 0, "\x83\x5C\x83\x7C", 4, probe, 8), 2) << "code page 932 available";
    // Both modes must give the same cells. A scan of single bytes would split the second line at
    // its trail byte in either mode, and with escapes on it would also take the first line's trail
    // byte as escaping the real separator.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "plain");
        CTempTestFile file(bytes);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 932), 0);
        doc.m_nCsvMode = m_modes.Add(u"|", false, escape);
        std::vector<CEntry> got;
        EXPECT_GE(RunBlock(doc, {0, 1, 0, 1}, got), 0);
        EXPECT_EQ(got, (std::vector<CEntry>{{1, 1, 2, 3, 2, 3, 3},
                                            {1, 0, 0, 1, 0, 1, 1},
                                            {0, 1, 2, 3, 2, 3, 3},
                                            {0, 0, 0, 1, 0, 1, 1}}))
            << Show(got);
    }
}

TEST_F(SelArrayCsvTest, PagesOfTheLineArrayAreCrossed)
{
    CTestDoc doc;
    // Set before the lines are appended, because the layout is chosen as the records are stored;
    // the assertion on lines per chunk confirms that pages are in use.
    doc.m_aLines.m_nMaxSingle = 4096;
    std::vector<std::u16string> lines;
    for (int y = 0; y < 10000; ++y)
        lines.push_back(y % 5 == 0 ? u"" : u"a" + std::u16string(size_t(y % 3), u'b') + u",c");
    doc.AppendLines(lines);
    ASSERT_GT(doc.m_aLines.m_nLinesPerChunk, 0) << "the records lie in pages";
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    const int64_t per = doc.m_aLines.m_nLinesPerChunk;
    CSetSelArraySeams seams;
    doc.m_pSetSelArraySeams = &seams;
    // The block starts three lines before the first page border and ends just past the third, so
    // it crosses the borders at per, 2 * per and 3 * per. It also begins and ends inside a page.
    const CRequest r{0, 1, per - 3, 3 * per + 2};
    const std::vector<CEntry> want = Reference(*GetSVFromMode(doc.m_nCsvMode), lines, {}, r);
    for (int slots : {1, 2, 3}) {
        seams.nForceSlots = slots;
        std::vector<CEntry> got;
        EXPECT_GE(RunBlock(doc, r, got), 0);
        EXPECT_EQ(got, want) << slots;
    }
}

// ---- The parallel driver -----------------------------------------------------------

TEST_F(SelArrayCsvTest, ParallelEqualsSerial)
{
    std::mt19937 rng(7);
    const std::vector<std::u16string> lines = RandomLines(rng, 2000);
    for (EStore store : {EStore::Memory, EStore::Utf8File, EStore::TempFile}) {
        SCOPED_TRACE(StoreId(store));
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, store, lines, file));
        doc.m_nCsvMode = m_modes.Add(u",", true, false);
        CSetSelArraySeams seams;
        doc.m_pSetSelArraySeams = &seams;
        const CRequest r{1, 3, 0, 1999, 3};
        // The single-slot run is the yardstick for the runs below. It must not be empty, or two
        // empty results would compare as equal and prove nothing.
        seams.nForceSlots = 1;
        std::vector<CEntry> serial, got;
        ASSERT_GE(RunBlock(doc, r, serial), 0);
        ASSERT_FALSE(serial.empty());
        for (int slots : {2, 7, 15}) {
            seams.nForceSlots = slots;
            // The counter keeps the largest slot number seen, so it is cleared before each run;
            // otherwise an earlier, larger value would remain.
            seams.nMaxSlotsSeen = 0;
            EXPECT_GE(RunBlock(doc, r, got), 0);
            EXPECT_EQ(seams.nMaxSlotsSeen, slots);
            EXPECT_EQ(got, serial) << slots;
        }
        // The slot count from the thresholds, lowered: 2,000 lines at 100 a slot.
        seams.nForceSlots = 0;
        seams.nMinLines = 100;
        seams.nMaxSlotsSeen = 0;
        // 2,000 lines at 100 a slot would allow 20 slots, so the thread limit of 15 is what
        // decides the count here.
        g_nMaxThread = 15;
        EXPECT_GE(RunBlock(doc, r, got), 0);
        EXPECT_EQ(seams.nMaxSlotsSeen, 15);
        EXPECT_EQ(got, serial);
        g_nMaxThread = 1;
        seams.nMaxSlotsSeen = 0;
        EXPECT_GE(RunBlock(doc, r, got), 0);
        EXPECT_EQ(seams.nMaxSlotsSeen, 1) << "one thread allowed";
        EXPECT_EQ(got, serial);
    }
}

TEST(SelArrayDriverStatus, SlotStatusesCombine)
{
    struct CCase {
        const char* name;
        std::vector<int32_t> status;  // slot 0 first
        int32_t expected;
    };
    // A failure beats any success, and among several failures the one in the highest slot wins:
    // {-3, -5, 0} gives -5. Without a failure, one 0 is enough for 0, and 1 is left only when all
    // slots report 1.
    const CCase cases[] = {
        {"one_zero_one", {1, 0, 1}, 0},
        {"failure_between_zeros", {0, -5, 0}, -5},
        {"all_one", {1, 1, 1}, 1},
        {"later_failure_wins", {-3, -5, 0}, -5},
        {"slot_zero_failure", {-3, 0, 1}, -3},
        {"single", {0}, 0},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TPTaskSlot> slots(c.status.size());
        for (size_t k = 0; k < slots.size(); ++k)
            slots[k].m_nResult = c.status[k];
        EXPECT_EQ(ov::detail::MergeSlotResults(slots.data(), int(slots.size())), c.expected);
    }
}

TEST_F(SelArrayCsvTest, TwoPiecesPutTheLaterPieceFirst)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    for (int y = 0; y < 40; ++y)
        lines.push_back(u"x" + std::u16string(size_t(y % 4), u'y') + u",z");
    doc.AppendLines(lines);
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    std::vector<CSel> sels;
    CSetSelArraySeams seams;
    seams.nForceSlots = 3;
    CSetSelArrayData data;
    data.m_pSelArray = &sels;
    data.m_pCellEndArray = &doc.m_aCellEnd;
    data.m_nFirstCol = 0;
    data.m_nLastCol = 1;
    data.m_nReserveLastCol = 1;
    data.m_nEditKind = 2;
    data.m_pSeams = &seams;
    // The piece is half-open, so first equal to end holds no line. The driver answers 1 and must
    // leave the selection untouched.
    data.m_nPieceFirst = data.m_nPieceEnd = 5;
    EXPECT_EQ(DoParallelSetSelArray(&doc, data), 1) << "an empty piece";
    EXPECT_TRUE(sels.empty());
    for (auto [a, b] : {std::pair<int64_t, int64_t>{0, 17}, {17, 40}}) {
        data.m_nPieceFirst = a;
        data.m_nPieceEnd = b;
        EXPECT_EQ(DoParallelSetSelArray(&doc, data), 0);
    }
    std::vector<CEntry> got;
    for (size_t k = 0; k < sels.size(); ++k) {
        const CCellPos& c = doc.m_aCellEnd[k];
        got.push_back(CEntry{c.m_nLine, c.m_nColumn, c.m_nStart, c.m_nEnd, sels[k].m_nStartPos, sels[k].m_nEndPos,
                             sels[k].m_nCaretPos});
    }
    EXPECT_EQ(got, Reference(*GetSVFromMode(doc.m_nCsvMode), lines, {}, {0, 1, 0, 39}));
    doc.m_bCsvCellMode = 1;
    EXPECT_EQ(doc.GetCellPosRight(CPointU{1, 20}, doc.m_aCellEnd.data(), doc.m_aCellEnd.data() + doc.m_aCellEnd.size()),
              int32_t(lines[20].size()));
    EXPECT_EQ(doc.GetCellPosRight(CPointU{0, 3}, doc.m_aCellEnd.data(), doc.m_aCellEnd.data() + doc.m_aCellEnd.size()),
              4);
}

// ---- Failures leave no partial selection ---------------------------------------------

TEST_F(SelArrayCsvTest, AFailureInOneSlotLeavesNoSelection)
{
    struct CCase {
        const char* name;
        EStore store;
        bool readFailure;
        ov::HRESULT expected;
    };
    // The two codes are the standard E_FAIL and E_OUTOFMEMORY values. A failing slot's own code
    // has to reach the caller and not be replaced by a general one.
    const CCase cases[] = {
        {"read_failure_memory", EStore::Memory, true, ov::HRESULT(0x80004005u)},
        {"read_failure_utf8_file", EStore::Utf8File, true, ov::HRESULT(0x80004005u)},
        {"read_failure_temp_file", EStore::TempFile, true, ov::HRESULT(0x80004005u)},
        {"no_memory_memory", EStore::Memory, false, ov::HRESULT(0x8007000Eu)},
        {"no_memory_utf16_file", EStore::Utf16File, false, ov::HRESULT(0x8007000Eu)},
    };
    std::vector<std::u16string> lines(400, u"a,b,c");
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(Fill(doc, c.store, lines, file));
        doc.m_nCsvMode = m_modes.Add(u",", false, false);
        CSetSelArraySeams seams;
        seams.nForceSlots = 4;
        (c.readFailure ? seams.nReadFailLine : seams.nNoMemoryLine) = 250;  // in slot 2
        doc.m_pSetSelArraySeams = &seams;
        // One old selection is put in first, so the emptiness check below also proves that a
        // failed request clears what the caller had.
        std::vector<CSel> sels = {CSel{0, 0, 0, 0, 0, 0, 0}};
        EXPECT_EQ(doc.SetSelArrayCsv1(sels, CPointU{0, 0}, CPointU{2, 399}, 2, -1, -1), c.expected);
        EXPECT_TRUE(sels.empty());
        EXPECT_TRUE(doc.m_aCellEnd.empty());
        EXPECT_EQ(seams.nMaxSlotsSeen, 4) << "the other slots ran and were dropped";
    }
}

TEST_F(SelArrayCsvTest, AnUnreadableSourceFileIsAFailureNotEmptyLines)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(Fill(doc, EStore::Utf8File, {u"a,b", u"c,d"}, file));
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    // The lines are already indexed, but their text is still read from the file, so closing it
    // makes the next read fail. Only the sign of the result is checked, not a particular code.
    doc.m_File.Close();
    std::vector<CSel> sels;
    EXPECT_LT(doc.SetSelArrayCsv1(sels, CPointU{0, 0}, CPointU{1, 1}, 1, -1, -1), 0);
    EXPECT_TRUE(sels.empty());
    EXPECT_TRUE(doc.m_aCellEnd.empty());
}

TEST(SelArrayReserve, CountIsCheckedAndBounded)
{
    struct CCase {
        const char* name;
        int64_t lines;
        int32_t first, last;
        int64_t expected;
    };
    // Both columns are inclusive: 10 lines by columns 0 to 9 give 100, and a last column below the
    // first gives 0. Ten million lines by 10,000 columns would be 10^11 entries and is held to the
    // budget; in the overflow row the product doesn't even fit in 64 bits.
    const CCase cases[] = {
        {"small", 10, 0, 9, 100},
        {"empty_block", 10, 5, 4, 0},
        {"no_lines", 0, 0, 9, 0},
        {"whole_row", 1000000, 0, INT32_MAX, SelArrayReserveBudget},
        {"overflow", INT64_MAX / 2, 0, INT32_MAX, SelArrayReserveBudget},
        {"ten_million_by_ten_thousand", 10000000, 0, 9999, SelArrayReserveBudget},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelArrayReserveCount(c.lines, c.first, c.last), c.expected);
    }
}

TEST_F(SelArrayCsvTest, WhileReadingNothingIsBuilt)
{
    CTestDoc doc;
    doc.AppendLines({u"a,b"});
    doc.m_nCsvMode = m_modes.Add(u",", false, false);
    // Makes the document refuse the start of the work. The request must then return the standard
    // E_ABORT value and still empty the old selection placed in sels.
    doc.m_nParallelStartAnswer = -1;
    std::vector<CSel> sels = {CSel{0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(doc.SetSelArrayCsv1(sels, CPointU{0, 0}, CPointU{1, 0}, 2, -1, -1), ov::HRESULT(0x80004004u));
    EXPECT_TRUE(sels.empty());
}

}  // namespace
