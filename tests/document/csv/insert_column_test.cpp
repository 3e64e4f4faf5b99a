// Inserting an empty column: the edge cases of the cell rules as one table on every line
// storage (stray and open quotes included), a model check of the cells as the scanners
// read them with undo and redo, parallel against serial runs, and failures injected at a
// random line of a random worker that leave the document as it was. Writing a column
// through the entry: a model check of values, pieces, quoting kinds, hidden lines and
// typed cells with undo and redo; reading a column back on every storage.

#include "core/csv/cell_text.h"
#include "core/csv/scan.h"
#include "core/document/csv/column_entries.h"
#include "core/document/csv/insert_column.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/csv/test_modes.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr ov::HRESULT E_CELL_NOT_HELD = ov::HRESULT(0xA0000013u);

using Lines = std::vector<std::u16string>;
using Row = std::vector<std::u16string>;

enum class EStore { Memory, LineFile, Utf8File, Utf16LeFile, Utf16BeFile };
constexpr EStore AllStores[] = {EStore::Memory, EStore::LineFile, EStore::Utf8File, EStore::Utf16LeFile,
                                EStore::Utf16BeFile};

std::string StoreName(EStore s)
{
    switch (s) {
    case EStore::Memory: return "Memory";
    case EStore::LineFile: return "LineFile";
    case EStore::Utf8File: return "Utf8File";
    case EStore::Utf16LeFile: return "Utf16LeFile";
    case EStore::Utf16BeFile: return "Utf16BeFile";
    }
    return "?";
}

std::string Utf16Of(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (char16_t c : text) {
        const char lo = char(c & 0xFF), hi = char(c >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

/// Modes with the quote character "; line breaks in quotes only when asked.
struct CModes : CModeScope {
    uint8_t Add(const char16_t* sep, bool quote, bool escape, bool lineBreaks = false)
    {
        return AddMode(TestMode(sep, quote, lineBreaks, escape));
    }
};

/// A document of lines in one storage, in a mode, with a layout of `columns` columns.
class CStoredDoc {
public:
    CStoredDoc(EStore store, const Lines& lines, uint8_t mode, int32_t columns, bool endsWithBreak = false)
    {
        std::u16string all;
        for (size_t i = 0; i < lines.size(); ++i)
            all += lines[i] + (i + 1 < lines.size() || endsWithBreak ? u"\n" : u"");
        if (store == EStore::Memory || store == EStore::LineFile) {
            Lines appended = lines;
            if (endsWithBreak)
                appended.push_back(u"");
            m_bLoaded = store == EStore::LineFile ? m_doc.m_TempLineFile.Open() : true;
            m_doc.AppendLines(appended);
            if (store == EStore::LineFile)
                for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
                    m_doc.ReleaseLine(i);
        } else if (store == EStore::Utf8File) {
            Load(ToUtf8Bytes(all), 65001);
        } else {
            Load(Utf16Of(all, store == EStore::Utf16BeFile), store == EStore::Utf16BeFile ? 65538 : 65537);
        }
        m_doc.m_nCsvMode = mode;
        m_doc.m_anSepPos.clear();
        for (int32_t i = 0; i < columns; ++i)
            m_doc.m_anSepPos.push_back(10 * (i + 1));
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
    void Load(const std::string& bytes, uint32_t codePage)
    {
        m_file = std::make_unique<CTempTestFile>(bytes);
        m_bLoaded = LoadLinesInPlace(m_doc, m_file->Path(), codePage) == 0;
        m_doc.m_nCodePage = codePage;
    }
    std::unique_ptr<CTempTestFile> m_file;
};

/// The cells of a line as the views read them.
Row CellsOf(const CSV& mode, const std::u16string& line)
{
    std::vector<CBeginEnd> cells;
    CsvColumnRangeOf(&mode, line.data(), int32_t(line.size()), 0, INT32_MAX, nullptr, false, &cells, nullptr, nullptr);
    Row row;
    for (const CBeginEnd& c : cells)
        row.push_back(line.substr(size_t(c.m_nBegin), size_t(c.m_nEnd - c.m_nBegin)));
    return row;
}

/// The cells after inserting an empty cell at c: a short row is padded with empty cells.
Row Inserted(Row row, size_t c)
{
    if (row.size() > c)
        row.insert(row.begin() + ptrdiff_t(c), u"");
    else
        row.resize(c + 1);
    return row;
}

ov::HRESULT InsertEmptyColumn(CDocCore& doc, int32_t column)
{
    return doc.SetColumn(column, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr);
}

// ---- The cell rules ---------------------------------------------------------------------

struct CEdgeCase {
    const char* name;
    const char16_t* sep;
    bool quote, escape;
    const char16_t* line;
    int32_t column;
    const char16_t* want;  // null: refused with 0xA0000013, the line unchanged
    bool lineBreaks = false;
    const char16_t* next = u"z";       // the second line
    const char16_t* nextWant = nullptr;  // null: the second line is outside the range
};

const CEdgeCase EdgeCases[] = {
    {"plain_c1", u",", false, false, u"a,b,c", 1, u"a,,b,c"},
    {"plain_c0", u",", false, false, u"a,b,c", 0, u",a,b,c"},
    {"plain_c3_appends_one", u",", false, false, u"a,b,c", 3, u"a,b,c,"},
    {"plain_c5_pads", u",", false, false, u"a,b,c", 5, u"a,b,c,,,"},
    {"empty_line_c0", u",", false, false, u"", 0, u","},
    {"empty_line_c3", u",", false, false, u"", 3, u",,,"},
    {"empty_line_c1", u",", false, false, u"", 1, u","},
    {"ends_in_separator_c3", u",", false, false, u"a,b,", 3, u"a,b,,"},
    {"escape_backslash_comma", u",", false, true, u"a\\,b,c", 1, u"a\\,b,,c"},
    {"escape_first_unit_splits", u",", false, true, u",x", 1, u",,x"},
    {"escape_trailing_backslash_cannot_pad", u",", false, true, u"a,c:\\", 2, nullptr},
    {"quoted_comma_inside", u",", true, false, u"\"a,b\",z", 1, u"\"a,b\",,z"},
    {"quoted_stray_quote_in_cell", u",", true, false, u"ab\"c,d,e", 2, u"ab\"c,d,,e"},
    {"quoted_quote_after_text", u",", true, false, u"x\"y\",w,v", 1, u"x\"y\",,w,v"},
    {"pair_c1", u"::", false, false, u"a::b", 1, u"a::::b"},
    {"pair_c2", u"::", false, false, u"a::b", 2, u"a::b::"},
    {"pair_c4", u"::", false, false, u"a::b", 4, u"a::b::::::"},
    {"pair_one_unit_line", u"::", false, false, u"a", 2, u"a::::"},
    {"pair_trailing_colon_cannot_pad", u"::", false, false, u"a::b:", 3, nullptr},
    {"pair_escape", u"::", false, true, u"a\\::b::c", 1, u"a\\::b::::c"},
    {"pair_quoted", u"::", true, false, u"\"a::b\"::c", 1, u"\"a::b\"::::c"},
    // A quoted cell that goes on over the line end is not followed into the next line: the
    // next line's cells are found from its own first unit.
    {"line_break_cell_not_followed", u",", true, false, u"x,\"a", 1, u"x,,\"a", true, u"b\",c", u"b\",,c"},
};

class InsertColumnEdgeTest : public ::testing::TestWithParam<EStore> {};

// Every case on every storage: the new cell lands at C as the views read the cells, and a
// line that cannot hold padding is refused as a whole with nothing changed.
TEST_P(InsertColumnEdgeTest, TableOfCases)
{
    CModes modes;
    for (const CEdgeCase& c : EdgeCases) {
        SCOPED_TRACE(c.name);
        const uint8_t mode = modes.Add(c.sep, c.quote, c.escape, c.lineBreaks);
        CStoredDoc stored(GetParam(), {c.line, c.next}, mode, 8);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        const ov::HRESULT status = doc.InsertColumnLoop1(c.column, 0, c.nextWant ? 2 : 1, nullptr);
        if (!c.want) {
            EXPECT_EQ(status, E_CELL_NOT_HELD);
            EXPECT_EQ(stored.Text(), (Lines{c.line, c.next}));
            continue;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stored.Text(), (Lines{c.want, c.nextWant ? c.nextWant : c.next}));
        const CSV& sv = *GetSVFromMode(mode);
        EXPECT_EQ(CellsOf(sv, c.want), Inserted(CellsOf(sv, c.line), size_t(c.column))) << "cells as the views read";
        EXPECT_EQ(ChangedLines(doc), c.nextWant ? (std::vector<int64_t>{0, 1}) : (std::vector<int64_t>{0}));
        EXPECT_FALSE(doc.RecordAt(0)->InSourceFile());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, InsertColumnEdgeTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

// ---- Model check -------------------------------------------------------------------------

struct CModeCase {
    const char* name;
    const char16_t* sep;
    bool quote, escape;
};
constexpr CModeCase ModeCases[] = {
    {"plain_comma", u",", false, false}, {"plain_pair", u"::", false, false}, {"quoted_comma", u",", true, false},
    {"quoted_pair", u"::", true, false}, {"escape_comma", u",", false, true}, {"escape_pair", u"::", false, true},
};

std::u16string RandomLine(std::mt19937& rng, const CModeCase& m)
{
    // Stray and open quotes, escapes and partial separators among ordinary text.
    static const char16_t* const Tokens[] = {u"a", u"bc", u"\"", u"\\", u":", u" ", u"\u00e9", u"1"};
    std::u16string line;
    const int cells = int(rng() % 5);
    for (int c = 0; c < cells; ++c) {
        if (c)
            line += m.sep;
        for (int n = int(rng() % 4); n > 0; --n)
            line += Tokens[rng() % std::size(Tokens)];
    }
    return line;
}

class InsertColumnModelTest : public ::testing::TestWithParam<EStore> {};

// 1,000 seeded steps per storage (5,000 in all) over the six modes: an insert at a random
// column (past the last included) over the document or a narrowed part of it gives every
// line of the range its cells with an empty one at C, the lines outside the range and an
// empty last line unchanged; undo gives the old lines back, redo the new ones, and the
// core's cell deletion takes the new column out again.
TEST_P(InsertColumnModelTest, CellsFollowTheModelWithUndoAndRedo)
{
    const EStore store = GetParam();
    CModes modes;
    uint8_t ids[std::size(ModeCases)];
    for (size_t i = 0; i < std::size(ModeCases); ++i)
        ids[i] = modes.Add(ModeCases[i].sep, ModeCases[i].quote, ModeCases[i].escape);
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        std::mt19937 rng(seed * 7919u + uint32_t(store));
        const size_t m = seed % std::size(ModeCases);
        const CSV& sv = *GetSVFromMode(ids[m]);
        const int lineCount = 1 + int(rng() % 10);
        Lines text;
        for (int y = 0; y < lineCount; ++y)
            text.push_back(RandomLine(rng, ModeCases[m]));
        const bool endsWithBreak = rng() % 2 == 0;
        const int32_t columns = 1 + int32_t(rng() % 5);
        CStoredDoc stored(store, text, ids[m], columns, endsWithBreak);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 4);
        doc.m_nColumnMinLinesForTest = 1;
        const Lines before = stored.Text();
        int64_t top = 0, bottom = int64_t(before.size());
        if (rng() % 4 == 0 && before.size() > 2) {
            top = 1;
            bottom = int64_t(before.size()) - 1;
            doc.m_nRestrictTop = top;
            doc.m_nRestrictBottom = bottom;
        }
        const int32_t asked = int32_t(rng() % 8) - 1;  // -1 and past the last column too
        const int32_t c = asked < 0 || asked > columns ? columns : asked;
        std::ostringstream log;
        log << "seed " << seed << " mode " << ModeCases[m].name << " column " << asked << " range " << top << ".."
            << bottom;
        SCOPED_TRACE(log.str());
        int64_t end = bottom;
        if (end > top + 1 && before[size_t(end - 1)].empty())
            --end;
        Lines want = before;
        bool held = true;
        for (int64_t y = top; y < end; ++y) {
            // The line the worker builds, and whether the scanners read it back with C.
            const Row cells = CellsOf(sv, before[size_t(y)]);
            const Row expected = Inserted(cells, size_t(c));
            std::u16string joined;
            for (size_t i = 0; i < expected.size(); ++i)
                joined += (i ? std::u16string(ModeCases[m].sep) : u"") + expected[i];
            want[size_t(y)] = joined;
            if (cells.size() <= size_t(c))
                held = held && CellsOf(sv, joined) == expected;
        }
        const ov::HRESULT status = InsertEmptyColumn(doc, asked);
        if (!held) {
            ASSERT_EQ(status, E_CELL_NOT_HELD);
            ASSERT_EQ(stored.Text(), before);
            ASSERT_EQ(doc.m_anSepPos.size(), size_t(columns)) << "no layout entry after a refusal";
            continue;
        }
        ASSERT_EQ(status, 0);
        const Lines after = stored.Text();
        for (int64_t y = 0; y < int64_t(after.size()); ++y) {
            if (y >= top && y < end)
                ASSERT_EQ(CellsOf(sv, after[size_t(y)]), Inserted(CellsOf(sv, before[size_t(y)]), size_t(c)))
                    << "line " << y;
            else
                ASSERT_EQ(after[size_t(y)], before[size_t(y)]) << "line " << y;
        }
        ASSERT_EQ(doc.m_anSepPos.size(), size_t(columns + 1));
        EXPECT_TRUE(doc.m_bModified);
        ASSERT_TRUE(Replay(doc, false));
        ASSERT_EQ(stored.Text(), before) << "undo";
        ASSERT_TRUE(Replay(doc, true));
        ASSERT_EQ(stored.Text(), after) << "redo";
        // Deleting the new column with the core's cell deletion gives every line that had
        // cell C its old text back; a padded line keeps its padding cells.
        ASSERT_EQ(doc.DeleteCell(c, c, top, end, 2), 0);
        for (int64_t y = top; y < end; ++y) {
            const Row old = CellsOf(sv, before[size_t(y)]);
            Row kept = Inserted(old, size_t(c));
            kept.erase(kept.begin() + c);
            ASSERT_EQ(CellsOf(sv, doc.TextOf(y)), kept) << "after the deletion, line " << y;
            if (old.size() > size_t(c)) {
                ASSERT_EQ(doc.TextOf(y), before[size_t(y)]) << "after the deletion, line " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, InsertColumnModelTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

// ---- Parallel against serial --------------------------------------------------------------

Lines BigTable(int lines, uint32_t seed)
{
    std::mt19937 rng(seed);
    Lines out;
    for (int y = 0; y < lines; ++y) {
        std::u16string line;
        const int cells = y % 97 == 5 ? 0 : 1 + int(rng() % 5);
        for (int c = 0; c < cells; ++c)
            line += (c ? u"," : u"") + std::u16string(1 + rng() % 6, char16_t(u'a' + (y + c) % 26));
        out.push_back(line);
    }
    return out;
}

class InsertColumnParallelTest : public ::testing::TestWithParam<EStore> {};

TEST_P(InsertColumnParallelTest, SameLinesAndMarksWithOneAndFifteenWorkers)
{
    CModes modes;
    const uint8_t plain = modes.Add(u",", true, false);
    const Lines table = BigTable(3000, 11);
    Lines results[2];
    std::vector<int64_t> marks[2];
    for (int k = 0; k < 2; ++k) {
        CStoredDoc stored(GetParam(), table, plain, 5, true);
        ASSERT_TRUE(stored.m_bLoaded);
        stored.m_doc.m_nColumnSlotsForTest = k == 0 ? 1 : 15;
        stored.m_doc.m_nColumnMinLinesForTest = 16;
        int64_t threads = 0;
        ASSERT_EQ(stored.m_doc.SetColumn(3, 0, 0, nullptr, nullptr, nullptr, 0x10, &threads, true, -1, nullptr), 0);
        if (GetParam() != EStore::LineFile)
            EXPECT_EQ(threads, k == 0 ? 1 : 15);
        else
            EXPECT_EQ(threads, 1) << "the temporary line file takes one worker's texts";
        results[k] = stored.Text();
        marks[k] = ChangedLines(stored.m_doc);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_EQ(marks[0].size(), 3000u);
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, InsertColumnParallelTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

// ---- Failures ----------------------------------------------------------------------------

struct CFaultCase {
    const char* name;
    EStore store;
    ov::HRESULT fault;
};

class InsertColumnFaultTest : public ::testing::TestWithParam<CFaultCase> {};

/// The column rewrites a fault may stop part-way: an inserted empty column, one value set
/// into a column, and one piece a line set into a column.
struct CColumnRun {
    const char* name;
    ov::HRESULT (*run)(CDocCore& doc);
};

ov::HRESULT SetOneValue(CDocCore& doc)
{
    return doc.SetColumn(1, 0, 0, u"new", nullptr, nullptr, 0, nullptr, true, -1, nullptr);
}

ov::HRESULT SetPieces(CDocCore& doc)
{
    // One piece a line; an empty last line (after the file's final line end) takes none.
    int64_t lines = doc.GetLogicalLines();
    if (lines > 1 && doc.GetLineLength(lines - 1, true) == 0)
        --lines;
    std::u16string pieces;
    for (int64_t y = 0; y < lines; ++y)
        pieces += u"p" + std::u16string(size_t(y % 5), u'q') + u"\r\n";
    return doc.SetColumn(0, 0, 0, pieces.c_str(), nullptr, u"\r\n", 0, nullptr, true, -1, nullptr);
}

const CColumnRun ColumnRuns[] = {{"insert", [](CDocCore& doc) { return InsertEmptyColumn(doc, 2); }},
                                 {"set value", SetOneValue},
                                 {"set pieces", SetPieces}};

// A failure at a random line of some worker after others rewrote theirs: the text, the
// change marks, the layout (no column entry), the modified flag and the history are as
// before.
TEST_P(InsertColumnFaultTest, FailurePartWayLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    const Lines table = BigTable(2000, 3);
    std::mt19937 rng(17);
    for (int round = 0; round < 6; ++round) {
        const CColumnRun& op = ColumnRuns[round % std::size(ColumnRuns)];
        CStoredDoc stored(c.store, table, plain, 5, true);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.RecordAt(7)->m_wFlags |= LineFlag::Changed;  // a mark of an earlier edit stays
        doc.m_anSepPos = {3, 9, 12, 20, 31};
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        doc.m_nColumnFaultLine = int64_t(rng() % 2000);
        doc.m_nColumnFaultStatus = c.fault;
        const Lines before = stored.Text();
        const std::vector<int64_t> marks = ChangedLines(doc);
        const size_t undo = doc.m_UndoList.Size();
        SCOPED_TRACE(testing::Message() << op.name << ", fault line " << doc.m_nColumnFaultLine);
        EXPECT_EQ(op.run(doc), c.fault);
        EXPECT_EQ(stored.Text(), before);
        EXPECT_EQ(ChangedLines(doc), marks);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12, 20, 31}));
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
    }
}

// Without the old text (the user went on without undo) the rewritten lines stay, marked
// changed, and the document is modified; the layout gets no entry.
TEST_P(InsertColumnFaultTest, FailureWithoutOldTextMarksTheChangedLines)
{
    const CFaultCase& c = GetParam();
    CModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    const Lines table = BigTable(2000, 4);
    for (const CColumnRun& op : ColumnRuns) {
        SCOPED_TRACE(op.name);
        const unsigned maxLines = g_HostSettings.m_nMaxUndoLines;
        g_HostSettings.m_nMaxUndoLines = 10;
        CStoredDoc stored(c.store, table, plain, 5, true);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_prompt.m_bConfirm = true;
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        doc.m_nColumnFaultLine = 1500;
        doc.m_nColumnFaultStatus = c.fault;
        const Lines before = stored.Text();
        // Told in words that say the rewritten lines stay and cannot be undone.
        EXPECT_EQ(op.run(doc), S_REWRITE_KEPT_CHANGED);
        g_HostSettings.m_nMaxUndoLines = maxLines;
        const Lines after = stored.Text();
        const std::vector<int64_t> marks = ChangedLines(doc);
        size_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] != before[i]) {
                ++changed;
                EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), int64_t(i))) << "line " << i;
            }
        }
        EXPECT_GT(changed, 0u) << "the other workers rewrote their lines";
        EXPECT_EQ(after[1500], before[1500]);
        EXPECT_TRUE(doc.m_bModified);
        EXPECT_EQ(doc.m_anSepPos.size(), 5u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, InsertColumnFaultTest,
    ::testing::Values(CFaultCase{"MemoryNoMemory", EStore::Memory, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"MemoryStoreFailed", EStore::Memory, ov::HRESULT(0x80004005u)},
                      CFaultCase{"LineFileStoreFailed", EStore::LineFile, ov::HRESULT(0x80004005u)},
                      CFaultCase{"LineFileNoMemoryEscape", EStore::LineFile, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"Utf16BeFileNoMemoryEscape", EStore::Utf16BeFile, ov::HRESULT(0x8007000Eu)},
                      CFaultCase{"Utf8FileStoreFailed", EStore::Utf8File, ov::HRESULT(0x80004005u)}),
    [](const ::testing::TestParamInfo<CFaultCase>& info) { return std::string(info.param.name); });

class CCancelAtOnce : public CDocProgress {
public:
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    std::atomic<int> m_nReports{0};
};

// The user cancels while the other workers have rewritten their blocks: the rewrite answers
// cancelled and every line, the layout, the history and the modified flag are as before.
TEST(InsertColumn, CancelPutsTheRewrittenLinesBack)
{
    CModes modes;
    Lines lines;
    for (int i = 0; i < 4000; ++i)
        lines.push_back(u"a" + std::u16string(1, char16_t(u'0' + i % 10)) + u",b,c");
    const uint8_t plain = modes.Add(u",", false, false);
    for (const CColumnRun& op : ColumnRuns) {
        SCOPED_TRACE(op.name);
        CCsvLayoutDoc doc;
        doc.AppendLines(lines);
        doc.m_nCsvMode = plain;
        doc.m_anSepPos = {10, 20, 30};
        doc.ClearStrLineModifiedFlag();
        doc.m_nColumnSlotsForTest = 4;
        doc.m_nColumnMinLinesForTest = 100;
        // The slot on the calling thread (the one that reports progress) holds until the run
        // is stopped; the others rewrite their lines.
        doc.m_threadStart = [](CParallelData* data, CParallelSlot* slot) {
            if (data && slot && slot->nBlockFirst == 0 && data->m_pProgress)
                for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        CCancelAtOnce progress;
        doc.m_pEditProgress = &progress;
        const size_t undo = doc.m_UndoList.Size();
        EXPECT_EQ(op.run(doc), ov::HRESULT(0x80004004u));
        EXPECT_GE(progress.m_nReports.load(), 1);
        for (int i = 0; i < 4000; i += 13)
            ASSERT_EQ(doc.TextOf(i), lines[size_t(i)]);
        EXPECT_TRUE(ChangedLines(doc).empty());
        EXPECT_EQ(doc.m_anSepPos.size(), 3u);
        EXPECT_FALSE(doc.m_bModified);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
    }
}

// A line whose stored text cannot be read fails the run; it is never rewritten as empty.
TEST(InsertColumn, UnreadableLineFailsTheRun)
{
    CModes modes;
    CCsvLayoutDoc doc;
    CTempTestFile file("a,b\nc,d\ne,f\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = modes.Add(u",", false, false);
    doc.m_anSepPos = {10, 20};
    doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
    EXPECT_LT(InsertEmptyColumn(doc, 1), 0);
    EXPECT_EQ(doc.TextOf(0), u"a,b");
    EXPECT_EQ(doc.TextOf(2), u"e,f");
    EXPECT_EQ(doc.m_anSepPos.size(), 2u);
    EXPECT_FALSE(doc.m_bModified);
}

// The entry: the layout entry goes in at the asked column (after the last for -1 or a
// column past it), only the narrowed range is written, an empty last line stays empty,
// and the hexadecimal view of a file is refused.
TEST(InsertColumn, EntryLayoutRangeAndRefusals)
{
    CModes modes;
    const uint8_t comma = modes.Add(u",", false, false);
    struct CCase {
        const char* name;
        int32_t column;
        std::vector<int32_t> layout;
        Lines want;
    };
    const CCase cases[] = {
        {"first", 0, {4, 14, 24}, {u",a,b", u",c", u""}},
        {"middle", 1, {10, 14, 24}, {u"a,,b", u"c,", u""}},
        {"minus_one_appends", -1, {10, 20, 24}, {u"a,b,", u"c,,", u""}},
        {"past_the_last_appends", 9, {10, 20, 24}, {u"a,b,", u"c,,", u""}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CStoredDoc stored(EStore::Memory, {u"a,b", u"c"}, comma, 2, true);
        stored.m_doc.m_nDefaultWidth = 3;
        EXPECT_EQ(InsertEmptyColumn(stored.m_doc, c.column), 0);
        EXPECT_EQ(stored.Text(), c.want);
        EXPECT_EQ(stored.m_doc.m_anSepPos, c.layout);
        EXPECT_EQ(stored.m_doc.m_observer.m_lines.back(), "Changed 0 -1");
    }
    CStoredDoc narrowed(EStore::Memory, {u"a", u"b", u"c", u"d"}, comma, 1);
    narrowed.m_doc.m_nRestrictTop = 1;
    narrowed.m_doc.m_nRestrictBottom = 3;
    EXPECT_EQ(InsertEmptyColumn(narrowed.m_doc, 0), 0);
    EXPECT_EQ(narrowed.Text(), (Lines{u"a", u",b", u",c", u"d"}));

    CStoredDoc none(EStore::Memory, {u"a"}, 0, 1);
    EXPECT_EQ(InsertEmptyColumn(none.m_doc, 0), ov::HRESULT(0x80004005u));
    EXPECT_EQ(none.m_doc.SetColumn(0, 0, -1, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr),
              ov::HRESULT(0x80004005u));
    CStoredDoc bad(EStore::Memory, {u"a"}, comma, 1);
    EXPECT_EQ(bad.m_doc.SetColumn(0, 0, -1, nullptr, nullptr, nullptr, 0x10, nullptr, true, -1, nullptr),
              ov::HRESULT(0x80070057u));
    EXPECT_EQ(bad.m_doc.SetColumn(1, 0, 0, u"x", nullptr, nullptr, 0, nullptr, true, -1, nullptr),
              ov::HRESULT(0x80070057u))
        << "overwriting a column that does not exist";

    CTempTestFile file(std::string("AB\nCD\n"));
    CCsvLayoutDoc hex;
    ASSERT_EQ(LoadLinesInPlace(hex, file.Path(), 65540, 4), 0);
    hex.m_nCsvMode = modes.Add(u" ", false, false);
    hex.m_anSepPos = {3, 6};
    EXPECT_EQ(InsertEmptyColumn(hex, 1), ov::HRESULT(0x80004001u));
    EXPECT_EQ(hex.m_anSepPos.size(), 2u);
    EXPECT_FALSE(hex.m_bModified);
}

// Without undo the insert records nothing and still marks the document modified; a
// failure part-way keeps what was written, with the change marks of the lines.
TEST(InsertColumn, WithoutUndoRecordsNothing)
{
    CModes modes;
    const uint8_t comma = modes.Add(u",", false, false);
    CStoredDoc stored(EStore::Memory, {u"a,b", u"c"}, comma, 2);
    CCsvLayoutDoc& doc = stored.m_doc;
    const size_t undo = doc.m_UndoList.Size();
    EXPECT_EQ(doc.SetColumn(1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, false, -1, nullptr), 0);
    EXPECT_EQ(stored.Text(), (Lines{u"a,,b", u"c,"}));
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
    EXPECT_TRUE(doc.m_bModified);

    const Lines table = BigTable(2000, 5);
    CStoredDoc failing(EStore::Memory, table, comma, 5);
    CCsvLayoutDoc& fdoc = failing.m_doc;
    fdoc.m_nColumnSlotsForTest = 15;
    fdoc.m_nColumnMinLinesForTest = 16;
    fdoc.m_nColumnFaultLine = 1500;
    fdoc.m_nColumnFaultStatus = ov::HRESULT(0x80004005u);
    // Told in words that say the lines changed so far stay and cannot be undone.
    EXPECT_EQ(fdoc.SetColumn(1, 0, 0, nullptr, nullptr, nullptr, 0x10, nullptr, false, -1, nullptr),
              S_REWRITE_KEPT_CHANGED);
    const Lines after = failing.Text();
    const std::vector<int64_t> marks = ChangedLines(fdoc);
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] != table[i]) {
            ++differing;
            EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), int64_t(i))) << "line " << i;
        }
    }
    EXPECT_GT(differing, 0u);
    EXPECT_EQ(after[1500], table[1500]);
    EXPECT_TRUE(fdoc.m_bModified);
    EXPECT_EQ(fdoc.m_anSepPos.size(), 5u);
}

// A line whose padding would pass 2^31 - 1 units is refused before anything is stored:
// such a column lies past every line's margin and is refused as out of range.
TEST(InsertColumn, TooLongALineIsRefused)
{
    CModes modes;
    CStoredDoc stored(EStore::Memory, {u"a::b", u"c"}, modes.Add(u"::", false, false), 2);
    EXPECT_EQ(stored.m_doc.InsertColumnLoop1(1500000000, 0, 2, nullptr), ov::HRESULT(0x80070057u));
    EXPECT_EQ(stored.Text(), (Lines{u"a::b", u"c"}));
    EXPECT_TRUE(ChangedLines(stored.m_doc).empty());
}

// A text block grows in place when it is its heap's last allocation, else moves with its text.
TEST(InsertColumn, EnsureLineCapacityInHeapGrowsInPlaceOrMoves)
{
    CTestDoc doc;
    doc.AppendLines({u"abc", u"de"});
    CTextHeap* heap = doc.FirstHeap();
    ASSERT_NE(heap, nullptr);
    CStrLine* line = doc.RecordAt(1);
    ASSERT_NE(EnsureLineCapacityInHeap(line, heap, 2), nullptr);  // a block of its own, last in the heap
    StrStruct* own = line->m_pText;
    char16_t* p = EnsureLineCapacityInHeap(line, heap, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(line->m_pText, own) << "the heap's last allocation grows in place";
    EXPECT_EQ(std::u16string(p, 2), u"de");
    EXPECT_EQ(line->m_pText->m_nLen, 40);
    CStrLine* first = doc.RecordAt(0);
    StrStruct* old = first->m_pText;
    p = EnsureLineCapacityInHeap(first, heap, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(first->m_pText, old) << "a block that is not the last moves";
    EXPECT_EQ(std::u16string(p, 3), u"abc");
    EXPECT_EQ(EnsureLineCapacityInHeap(first, heap, 0), EmptyStrStruct.Text());
    EXPECT_EQ(first->m_pText, &EmptyStrStruct);
}


// ---- Writing a column: model check over the entry ----------------------------------------

/// A text with line breaks and units above ASCII spelled out, for messages.
std::string Show(const std::u16string& t)
{
    std::string out;
    for (char16_t ch : t)
        out += ch == u'\r' ? std::string("\\r") : ch == u'\n' ? std::string("\\n")
               : ch < 128      ? std::string(1, char(ch))
                               : "\\u" + std::to_string(int(ch));
    return out;
}

/// The readable text of a raw cell (the cell parser's conversion; the raw text when none
/// applies).
std::u16string ReadableOf(const CSV& mode, const std::u16string& raw)
{
    std::vector<char16_t> out(raw.size() + 2);
    const int32_t n = CsvConvertCell(mode, raw.data(), int32_t(raw.size()), out.data(), int32_t(out.size()));
    return n < 0 ? raw : std::u16string(out.data(), size_t(n));
}

std::u16string RandomValue(std::mt19937& rng, const CModeCase& m, bool special, bool breaks = true)
{
    // Quotes, separators and backslashes only where the quoting kind is meant to hold
    // them; otherwise letters.
    static const char16_t* const Plain[] = {u"a", u"bc", u" ", u"\u00e9", u"1"};
    static const char16_t* const Special[] = {u"\"", u"\\x", u",", u"a::b", u"x:", u"x\r\ny"};
    std::u16string v;
    for (int n = int(rng() % 4); n > 0; --n) {
        if (special && rng() % 3 == 0) {
            // A backslash of an escape mode's value reads back only as the cell text
            // conversion of the later cell commands gives it; left out here.
            const char16_t* const t = Special[rng() % (std::size(Special) - (breaks ? 0 : 1))];
            v += m.escape && t[0] == u'\\' ? u"y" : t;
        }
        else
            v += Plain[rng() % 5];
    }
    return v;
}

struct CWriteStep {
    std::string what;
    int32_t column = 0, lastColumn = -1;
    int64_t line = 0, lines = 0;
    uint32_t flags = 0;
    bool pieces = false, trailing = false, typed = false, hide = false;
    std::u16string value;
    std::vector<std::u16string> texts;
};

class SetColumnEntryModelTest : public ::testing::TestWithParam<EStore> {};

// 1,000 seeded steps per storage (5,000 in all) over the six modes, ten steps on each of
// 100 documents: one value (quoting kinds 0, 1, 2; a block of columns; hidden lines left
// alone with 0x80; typed cells), one value per line joined by CR LF (a trailing CR LF, too
// many pieces with and without 0x20, pieces with 0x80 refused), inserts at 0, inside, -1
// and beyond with a value, pieces or nothing (then taken out again by the core's cell
// deletion), undo and redo. After each write every cell outside the target equals the
// model, the target cell reads back as the value written, and the history replays the
// states in order.
TEST_P(SetColumnEntryModelTest, CellsFollowTheModelWithUndoAndRedo)
{
    const EStore store = GetParam();
    CModes modes;
    uint8_t ids[std::size(ModeCases)];
    for (size_t i = 0; i < std::size(ModeCases); ++i)
        ids[i] = modes.Add(ModeCases[i].sep, ModeCases[i].quote, ModeCases[i].escape);
    int written = 0, refusedHeld = 0;
    for (uint32_t seed = 0; seed < 100; ++seed) {
        std::mt19937 rng(seed * 104729u + 17u * uint32_t(store));
        const size_t m = seed % std::size(ModeCases);
        const CModeCase& mc = ModeCases[m];
        const CSV& sv = *GetSVFromMode(ids[m]);
        const int lineCount = 1 + int(rng() % 8);
        Lines text;
        for (int y = 0; y < lineCount; ++y)
            text.push_back(RandomLine(rng, mc));
        CStoredDoc stored(store, text, ids[m], 1 + int32_t(rng() % 5), rng() % 2 == 0);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 4);
        doc.m_nColumnMinLinesForTest = 1;
        int64_t top = 0, bottom = doc.GetLineCount();
        if (rng() % 4 == 0 && bottom > 2) {
            top = 1;
            bottom -= 1;
            doc.m_nRestrictTop = top;
            doc.m_nRestrictBottom = bottom;
        }
        std::vector<Lines> states{stored.Text()};
        size_t cur = 0;
        std::string log = "seed " + std::to_string(seed) + " mode " + mc.name + " range " + std::to_string(top) +
                          ".." + std::to_string(bottom) + "\n";
        for (int stepNo = 0; stepNo < 10; ++stepNo) {
            const Lines before = stored.Text();
            const unsigned kind = rng() % 10;
            if (kind == 8 || kind == 9) {
                const bool redo = kind == 9;
                log += redo ? "redo\n" : "undo\n";
                if (!redo && cur > 0) {
                    ASSERT_TRUE(Replay(doc, false)) << log;
                    ASSERT_EQ(stored.Text(), states[--cur]) << log;
                } else if (redo && cur + 1 < states.size()) {
                    ASSERT_TRUE(Replay(doc, true)) << log;
                    ASSERT_EQ(stored.Text(), states[++cur]) << log;
                }
                continue;
            }
            const int32_t columns = int32_t(doc.m_anSepPos.size());
            CWriteStep s;
            const bool insert = kind == 6 || kind == 7;
            s.pieces = kind == 4 || kind == 5 || (insert && rng() % 3 == 0);
            const bool empty = insert && !s.pieces && rng() % 2 == 0;
            const uint32_t quoting = rng() % 3;
            s.flags = quoting | (insert ? 0x10u : 0u);
            s.column = insert ? int32_t(rng() % uint32_t(columns + 3)) - 1 : int32_t(rng() % uint32_t(columns + 1));
            s.line = int64_t(rng() % uint64_t(doc.GetLineCount() + 1)) - (rng() % 8 == 0 ? 1 : 0);
            s.lines = rng() % 3 == 0 ? 0 : int64_t(rng() % 5);
            // Which texts the quoting kind holds: never quoting (and the piece quoting of an
            // escape mode, which escapes only with kind 2) keeps to letters.
            const bool special =
                mc.quote ? quoting != 1 : mc.escape ? quoting == 2 || (!s.pieces && quoting == 0) : false;
            if (!s.pieces && !empty) {
                s.value = RandomValue(rng, mc, special);
                if (!insert && rng() % 4 == 0 && s.column + 1 < columns)
                    s.lastColumn = s.column + 1 + int32_t(rng() % 2);
                s.typed = !insert && s.lastColumn < 0 && rng() % 2 == 0;
                s.hide = !insert && rng() % 4 == 0;
            } else if (s.pieces) {
                const int n = 1 + int(rng() % 6);
                for (int k = 0; k < n; ++k)
                    s.texts.push_back(RandomValue(rng, mc, special && !mc.escape, false) + u"p");
                s.trailing = rng() % 2 == 0;
                if (rng() % 4 == 0)
                    s.flags |= 0x20;
                if (rng() % 8 == 0) {
                    s.hide = true;  // refused: a hidden line would take no piece
                }
            }
            if (s.hide)
                s.flags |= 0x80;
            std::u16string joined = s.value;
            if (s.pieces) {
                joined.clear();
                for (size_t k = 0; k < s.texts.size(); ++k)
                    joined += (k ? u"\r\n" : u"") + s.texts[k];
                if (s.trailing)
                    joined += u"\r\n";
            }
            std::vector<bool> hidden(size_t(doc.GetLineCount()), false);
            if (s.hide)
                for (size_t y = 0; y < hidden.size(); ++y)
                    if (rng() % 3 == 0) {
                        hidden[y] = true;
                        doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
                    }
            CTypedCells typed;
            if (s.typed) {
                typed.m_sels.resize(size_t(doc.GetLineCount() + 2));
                typed.m_cellEnds.assign(typed.m_sels.size(), CCellPos{-1, -1, 0, 0});
            }
            std::ostringstream line;
            line << "step " << stepNo << (insert ? " insert" : " set") << " column " << s.column << ".."
                 << s.lastColumn << " line " << s.line << " lines " << s.lines << " flags " << s.flags
                 << (s.typed ? " typed" : "") << " text ";
            line << Show(joined);
            log += line.str() + "\n";
            doc.m_state.m_bNewUndoGroup = true;  // each command is an undo step of its own
            const ov::HRESULT status =
                doc.SetColumn(s.column, s.line, s.lines, empty ? nullptr : joined.c_str(),
                              empty ? nullptr : joined.c_str() + joined.size(), s.pieces ? u"\r\n" : nullptr, s.flags,
                              nullptr, true, s.lastColumn, s.typed ? &typed : nullptr);
            for (size_t y = 0; y < hidden.size(); ++y)
                doc.RecordAt(int64_t(y))->m_byFlags &= uint8_t(~LINE_HIDDEN);
            const Lines after = stored.Text();

            // The range, as the entry's rules give it.
            int64_t start = top, end = std::min<int64_t>(bottom, int64_t(before.size()));
            const int64_t from0 = std::max<int64_t>(s.line, 0);
            auto refusedUnchanged = [&](ov::HRESULT want) {
                ASSERT_EQ(status, want) << log;
                ASSERT_EQ(after, before) << log;
            };
            if (!insert && s.column >= columns) {
                refusedUnchanged(ov::HRESULT(0x80070057u));
                continue;
            }
            int64_t from = from0;
            if (!insert) {
                if (from0 < start) {
                    refusedUnchanged(ov::HRESULT(0x80070057u));
                    continue;
                }
                start = from0;
            } else {
                from = std::max(from0, start);
            }
            // An empty last line of a range of several is left out.
            if (end > start + 1 && before[size_t(end - 1)].empty())
                --end;
            if (start >= end) {
                refusedUnchanged(1);
                continue;
            }
            from = std::min(from, end);
            const int64_t stop = s.lines == 0 || s.lines >= end - from ? end : from + s.lines;
            const int64_t pieceCount = int64_t(s.texts.size());
            if (s.pieces && !(s.flags & 0x20) && pieceCount > stop - from) {
                refusedUnchanged(ov::HRESULT(0xA0000014u));
                continue;
            }
            if (s.pieces && s.hide && stop > from) {
                refusedUnchanged(ov::HRESULT(0x80070057u));
                continue;
            }
            if (s.value.find_first_of(u"\r\n") != std::u16string::npos) {
                // A line break cannot be held by a cell of a line.
                refusedUnchanged(E_CELL_NOT_HELD);
                continue;
            }
            if (status == E_CELL_NOT_HELD) {
                // Only a mode with a backslash rule or a longer separator has texts or
                // lines it cannot hold; the refusal changes nothing.
                ASSERT_TRUE(mc.escape || std::u16string_view(mc.sep).size() > 1) << log;
                ASSERT_EQ(after, before) << log;
                ++refusedHeld;
                continue;
            }
            const int32_t c = !insert ? s.column : s.column < 0 ? columns : std::min(s.column, columns);
            // Every line of the range against the model; target cells read back as written.
            for (int64_t y = 0; y < int64_t(before.size()); ++y) {
                const bool inRange = y >= start && y < end && !(s.hide && hidden[size_t(y)]);
                const bool textLine = y >= from && y < stop;
                if (!inRange || (!insert && !textLine)) {
                    ASSERT_EQ(after[size_t(y)], before[size_t(y)]) << "line " << y << "\n" << log;
                    continue;
                }
                const Row old = CellsOf(sv, before[size_t(y)]);
                const Row now = CellsOf(sv, after[size_t(y)]);
                // A quoted cell left open runs over every separator after it, so a quote
                // written later closes it and the cells after it are read anew.
                bool open = false;
                for (const std::u16string& cellText : old)
                    open = open || (mc.quote && !cellText.empty() && cellText[0] == u'"' &&
                                    (cellText.size() < 2 || cellText.back() != u'"'));
                if (open)
                    continue;
                if (s.lastColumn > s.column) {
                    if (before[size_t(y)].empty()) {
                        ASSERT_EQ(after[size_t(y)], before[size_t(y)]) << log;
                        continue;
                    }
                    ASSERT_EQ(now.size(), old.size()) << "line " << y << "\n" << log;
                    for (size_t j = 0; j < now.size(); ++j) {
                        if (int32_t(j) >= s.column && int32_t(j) <= s.lastColumn) {
                            ASSERT_EQ(Show(ReadableOf(sv, now[j])), Show(s.value)) << "line " << y << "\n" << log;
                        } else {
                            ASSERT_EQ(now[j], old[j]) << "line " << y << "\n" << log;
                        }
                    }
                    continue;
                }
                // The cell written into the line: the value, the line's piece, or (an insert
                // outside the text's lines, or past the last piece) an empty cell.
                const size_t k = size_t(y - from);
                std::u16string cell;
                bool target = true;
                if (!textLine || empty) {
                    target = false;
                } else if (s.pieces) {
                    if (k >= s.texts.size()) {
                        if (!insert) {
                            ASSERT_EQ(after[size_t(y)], before[size_t(y)]) << "line " << y << "\n" << log;
                            continue;
                        }
                        target = false;
                    } else {
                        cell = s.texts[k];
                    }
                } else {
                    cell = s.value;
                }
                Row want = old;
                if (insert && size_t(c) < want.size()) {
                    want.insert(want.begin() + c, u"");
                } else {
                    while (want.size() < size_t(c))
                        want.push_back(u"");
                    if (size_t(c) < want.size())
                        want[size_t(c)] = u"";
                    else
                        want.push_back(u"");
                }
                ASSERT_EQ(now.size(), want.size()) << "line " << y << " is " << Show(after[size_t(y)]) << "\n" << log;
                for (size_t j = 0; j < now.size(); ++j) {
                    if (j == size_t(c) && target) {
                        ASSERT_EQ(Show(ReadableOf(sv, now[j])), Show(cell)) << "line " << y << "\n" << log;
                    } else {
                        ASSERT_EQ(Show(now[j]), Show(want[j])) << "line " << y << " cell " << j << "\n" << log;
                    }
                }
                if (s.typed && stop > from) {
                    const size_t i = size_t(stop - 1 - y);
                    ASSERT_LT(i, typed.m_cellEnds.size()) << log;
                    const CCellPos& pos = typed.m_cellEnds[i];
                    ASSERT_EQ(pos.m_nLine, y) << log;
                    ASSERT_EQ(after[size_t(y)].substr(size_t(pos.m_nStart), size_t(pos.m_nEnd - pos.m_nStart)),
                              now[size_t(c)])
                        << log;
                    ASSERT_EQ(typed.m_sels[i].m_nCaretPos, pos.m_nEnd) << log;
                }
            }
            bool noneHidden = true;
            for (int64_t y = from; y < stop; ++y)
                noneHidden = noneHidden && !(s.hide && hidden[size_t(y)]);
            if (s.typed && stop > from) {
                ASSERT_EQ(typed.m_bDone, noneHidden) << log;
            }
            if (s.typed && stop > from && noneHidden) {
                ASSERT_EQ(typed.m_cellEnds.size(), size_t(stop - from)) << log;
                ASSERT_EQ(typed.m_yFirst, from) << log;
                ASSERT_EQ(typed.m_nColumn, c) << log;
            }
            ASSERT_EQ(status, after == before ? 1 : 0) << log;
            if (after != before) {
                ++written;
                states.resize(cur + 1);
                states.push_back(after);
                ++cur;
                ASSERT_EQ(int32_t(doc.m_anSepPos.size()), columns + (insert ? 1 : 0)) << log;
            }
            if (insert && empty && status == 0) {
                // The core's cell deletion takes the empty column out again.
                ASSERT_EQ(doc.DeleteCell(c, c, start, end, 2), 0) << log;
                for (int64_t y = start; y < end; ++y) {
                    if (CellsOf(sv, before[size_t(y)]).size() > size_t(c)) {
                        ASSERT_EQ(doc.TextOf(y), before[size_t(y)]) << "after the deletion, line " << y << "\n" << log;
                    }
                }
                log += "deleted column " + std::to_string(c) + "\n";
                states = {stored.Text()};
                cur = 0;
            }
        }
    }
    EXPECT_GT(written, 300) << "refused as not held: " << refusedHeld;
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, SetColumnEntryModelTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

// ---- Reading a column back ---------------------------------------------------------------

class GetColumnRoundTripTest : public ::testing::TestWithParam<EStore> {};

// On every storage and in the six modes: pieces written always quoted into a column come
// back from GetColumn as the same text (measured first, then read into a buffer of that
// length); the raw form equals the cells the scanners show, an empty cell for a line
// without the column; a buffer one unit short is cut and terminated.
TEST_P(GetColumnRoundTripTest, WrittenPiecesReadBackOnEveryStorage)
{
    const EStore store = GetParam();
    CModes modes;
    for (size_t m = 0; m < std::size(ModeCases); ++m) {
        const CModeCase& mc = ModeCases[m];
        const uint8_t id = modes.Add(mc.sep, mc.quote, mc.escape);
        const CSV& sv = *GetSVFromMode(id);
        for (uint32_t seed = 0; seed < 20; ++seed) {
            std::mt19937 rng(seed * 31u + uint32_t(m) * 1009u + uint32_t(store));
            Lines text;
            const int lineCount = 1 + int(rng() % 12);
            for (int y = 0; y < lineCount; ++y)
                text.push_back(RandomLine(rng, mc) + u"z");  // no empty line: every line is read
            CStoredDoc stored(store, text, id, 4);
            ASSERT_TRUE(stored.m_bLoaded);
            CCsvLayoutDoc& doc = stored.m_doc;
            doc.m_nColumnSlotsForTest = 1 + int(rng() % 4);
            doc.m_nColumnMinLinesForTest = 1;
            const int32_t c = int32_t(rng() % 4);
            SCOPED_TRACE(std::string(mc.name) + " seed " + std::to_string(seed) + " column " + std::to_string(c));
            // Raw cells (flags 1) are the scanners' cells.
            std::u16string raw;
            for (int y = 0; y < lineCount; ++y) {
                const Row cells = CellsOf(sv, text[size_t(y)]);
                raw += (y ? u"\n" : u"") + (size_t(c) < cells.size() ? cells[size_t(c)] : u"");
            }
            const int64_t rawNeeded = doc.GetColumn(c, 0, 0, nullptr, 0, u"\n", 1 | 0x10, nullptr);
            ASSERT_EQ(rawNeeded, int64_t(raw.size()) + 1);
            std::vector<char16_t> buffer(static_cast<size_t>(rawNeeded));
            ASSERT_EQ(doc.GetColumn(c, 0, 0, buffer.data(), buffer.size(), u"\n", 1 | 0x10, nullptr), rawNeeded);
            EXPECT_EQ(Show(std::u16string(buffer.data())), Show(raw));
            // Pieces written always quoted read back as themselves, on lines without quotes
            // or backslashes (an open quote before the column would take the cells after
            // it, and the cell text conversion drops backslashes).
            Lines clean = text;
            for (std::u16string& l : clean)
                std::replace_if(l.begin(), l.end(), [](char16_t ch) { return ch == u'"' || ch == u'\\'; }, u'q');
            CStoredDoc cleaned(store, clean, id, 4);
            ASSERT_TRUE(cleaned.m_bLoaded);
            CCsvLayoutDoc& doc2 = cleaned.m_doc;
            doc2.m_nColumnSlotsForTest = doc.m_nColumnSlotsForTest;
            doc2.m_nColumnMinLinesForTest = 1;
            std::u16string pieces;
            for (int y = 0; y < lineCount; ++y)
                pieces += (y ? u"\r\n" : u"") + RandomValue(rng, mc, mc.quote, false) + u"v";
            const uint32_t quoting = mc.quote || mc.escape ? 2 : 1;
            ASSERT_EQ(doc2.SetColumn(c, 0, 0, pieces.c_str(), nullptr, u"\r\n", quoting, nullptr, true, -1, nullptr), 0);
            SCOPED_TRACE("pieces " + Show(pieces) + " now " + Show(doc2.TextOf(0)));
            const int64_t needed = doc2.GetColumn(c, 0, 0, nullptr, 0, u"\r\n", 0x10, nullptr);
            ASSERT_EQ(needed, int64_t(pieces.size()) + 1);
            buffer.assign(size_t(needed), u'#');
            ASSERT_EQ(doc2.GetColumn(c, 0, 0, buffer.data(), buffer.size(), u"\r\n", 0x10, nullptr), needed);
            EXPECT_EQ(Show(std::u16string(buffer.data())), Show(pieces));
            buffer.assign(size_t(needed), u'#');
            ASSERT_EQ(doc2.GetColumn(c, 0, 0, buffer.data(), buffer.size() - 1, u"\r\n", 0x10, nullptr), needed);
            EXPECT_EQ(Show(std::u16string(buffer.data())), Show(pieces.substr(0, pieces.size() - 1)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, GetColumnRoundTripTest, ::testing::ValuesIn(AllStores),
                         [](const ::testing::TestParamInfo<EStore>& info) { return StoreName(info.param); });

}  // namespace
