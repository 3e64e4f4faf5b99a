// Column rearrangement and sort: a model check against rows of cells over every line
// storage, with undo and redo; parallel against serial runs; failures injected in the
// store step of a random worker; the edge cases of the order, the cell kinds and the key
// line sort.

#include "core/document/cells/rearrange.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/test_doc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace {

// Tests the column rewrite RearrangeColumns, the key-line sort PreSortColumns and SortColumns,
// which joins the two. CStoredDoc puts the same lines into any of five storages, so one expected
// result serves them all. The model test works out the new rows from cells, then goes through undo
// and redo; other tests compare one worker with fifteen, or make a worker fail and check what is
// left of the document. Small tables of cases cover cell kinds, odd orders and key lines. Hooks on
// the test document set the worker count, the smallest block and the failing line, and these must
// be set before the run starts.
constexpr ov::HRESULT E_MISSING_CELLS = ov::HRESULT(0xA0000044u);

// Memory and LineFile documents are built by appending lines. The three file kinds write the
// encoded bytes to a temporary file and load it in place.
enum class EStore { Memory, LineFile, Utf8File, Utf16LeFile, Utf16BeFile };
constexpr EStore AllStores[] = {EStore::Memory, EStore::LineFile, EStore::Utf8File, EStore::Utf16LeFile,
                                EStore::Utf16BeFile};

const char* StoreName(EStore s)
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

// Encodes by hand, so the bytes of the test file don't depend on the code being tested. For
// example, U+00E9 gives C3 A9 and U+4E2D gives E4 B8 AD.
std::string Utf8Of(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate is joined with the unit after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. As the last unit it has no partner and is written as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Writes two bytes per unit and no byte order mark; the byte order is told to the loader by the
// code page instead.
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

/// A test document of lines in one storage kind, with a separated-values mode.
class CStoredDoc {
public:
    // Each storage must show the same lines for the same input. A break after the last line counts
    // as one more, empty line: a file gets it from its final newline, and an appended document
    // needs the empty string added by hand.
    CStoredDoc(EStore store, const std::vector<std::u16string>& lines, uint8_t mode, int32_t columns,
               bool endsWithBreak = false)
    {
        std::u16string all;
        for (size_t i = 0; i < lines.size(); ++i)
            all += lines[i] + (i + 1 < lines.size() || endsWithBreak ? u"\n" : u"");
        switch (store) {
        case EStore::Memory:
        case EStore::LineFile: {
            std::vector<std::u16string> appended = lines;
            if (endsWithBreak)
                appended.push_back(u"");
            // The line file is opened before the lines are appended, so it is ready when
            // ReleaseLine is called for each of them below.
            if (store == EStore::LineFile)
                m_bLoaded = m_doc.m_TempLineFile.Open();
            else
                m_bLoaded = true;
            m_doc.AppendLines(appended);
            if (store == EStore::LineFile)
                for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
                    m_doc.ReleaseLine(i);
            break;
        }
        case EStore::Utf8File:
            Load(Utf8Of(all), 65001);
            break;
        case EStore::Utf16LeFile:
            Load(Utf16Of(all, false), 65537);
            break;
        case EStore::Utf16BeFile:
            Load(Utf16Of(all, true), 65538);
            break;
        }
        // The mode and the layout are set after loading. Each column gets one position, 10 apart,
        // so the size of m_anSepPos is the number of columns.
        m_doc.m_nCsvMode = mode;
        m_doc.m_anSepPos.clear();
        for (int32_t i = 0; i < columns; ++i)
            m_doc.m_anSepPos.push_back(10 * (i + 1));
        // Loading may leave lines marked as changed. Clearing the marks lets a test read
        // ChangedLines as the work of the rearrangement alone.
        m_doc.ClearStrLineModifiedFlag();
    }
    std::vector<std::u16string> Lines()
    {
        std::vector<std::u16string> out;
        for (int64_t i = 0; i < m_doc.GetLineCount(); ++i)
            out.push_back(m_doc.TextOf(i));
        return out;
    }
    CCsvLayoutDoc m_doc;
    // Tests assert this before anything else, since a constructor can't return a failed load.
    bool m_bLoaded = false;

private:
    void Load(const std::string& bytes, uint32_t codePage)
    {
        // The file is kept in a member because lines loaded in place are still read from it after
        // the constructor returns.
        m_file = std::make_unique<CTempTestFile>(bytes);
        m_bLoaded = LoadLinesInPlace(m_doc, m_file->Path(), codePage) == 0;
        m_doc.m_nCodePage = codePage;
    }
    std::unique_ptr<CTempTestFile> m_file;
};

// ---- The model: rows of cells written by the rules of each cell kind.

struct CModeCase {
    const char* name;
    const char16_t* delimiter;
    bool quote;
    bool escape;
};

constexpr CModeCase ModeCases[] = {
    {"PlainComma", u",", false, false}, {"PlainColons", u"::", false, false}, {"QuotedComma", u",", true, false},
    {"QuotedColons", u"::", true, false}, {"EscapeComma", u",", false, true},  {"EscapeColons", u"::", false, true},
};

/// One random cell that the mode's scanner reads back as one cell.
std::u16string RandomCell(std::mt19937& rng, const CModeCase& mode)
{
    // Ten characters, none of them a separator, quote or backslash, so plain cells can't split or
    // join by chance. The last two take two and three bytes in UTF-8, which makes byte offsets
    // differ from character offsets in the file stores.
    static const char16_t Letters[] = u"abxyz 19\u00e9\u4e2d";
    auto letters = [&](int n) {
        std::u16string s;
        for (int i = 0; i < n; ++i)
            s += Letters[rng() % 10];
        return s;
    };
    const std::u16string delimiter = mode.delimiter;
    const int kind = int(rng() % 4);
    // For a comma this gives a cell such as "a,""b", quotes included. The model keeps the raw
    // text, so a rearrangement must carry the quotes over unchanged.
    if (mode.quote && kind == 0) {
        // A quoted cell holding the separator and a doubled quote.
        return u"\"" + letters(int(rng() % 2)) + delimiter + u"\"\"" + letters(int(rng() % 2)) + u"\"";
    }
    // At least one letter follows the escaped separator, so the cell doesn't end in it and the
    // separator written next stays apart.
    if (mode.escape && kind == 0)
        return letters(int(rng() % 2)) + u"\\" + delimiter + letters(1 + int(rng() % 2));
    return letters(int(rng() % 4));
}

// No cells and one empty cell both give an empty string, so the text alone can't tell them apart.
// The model test has to allow for this.
std::u16string Join(const std::vector<std::u16string>& cells, const std::u16string& delimiter)
{
    std::u16string out;
    for (size_t i = 0; i < cells.size(); ++i)
        out += (i ? delimiter : u"") + cells[i];
    return out;
}

struct CModelRun {
    uint32_t seed;
    EStore store;
};

std::string ModelName(const ::testing::TestParamInfo<EStore>& info)
{
    return StoreName(info.param);
}

class RearrangeModelTest : public ::testing::TestWithParam<EStore> {};

// 1,000 seeded documents and orders per storage kind (5,000 in all), each mode in turn:
// the lines must equal the model's rows in the new order, undo must give the old lines
// back and redo the new ones.
TEST_P(RearrangeModelTest, MatchesRowsOfCellsAndUndoes)
{
    const EStore store = GetParam();
    CTestModes modes;
    // The modes are registered once for the whole test, and each seed picks one in turn by seed %
    // 6.
    uint8_t modeIds[std::size(ModeCases)];
    for (size_t i = 0; i < std::size(ModeCases); ++i)
        modeIds[i] = modes.Add(ModeCases[i].delimiter, ModeCases[i].quote, ModeCases[i].escape);
    for (uint32_t seed = 0; seed < 1000; ++seed) {
        // The storage is part of the seed, so the five storages see different documents, and a
        // failing seed can still be run again on its storage.
        std::mt19937 rng(seed * 7919u + uint32_t(store));
        const size_t m = seed % std::size(ModeCases);
        const CModeCase& mode = ModeCases[m];
        const int columns = 1 + int(rng() % 5);
        const int lines = 1 + int(rng() % 12);
        std::vector<std::vector<std::u16string>> rows;
        std::vector<std::u16string> text;
        for (int y = 0; y < lines; ++y) {
            std::vector<std::u16string> row;
            // About one row in eight has no cells at all and becomes an empty line.
            if (rng() % 8 != 0)
                for (int c = 0; c < columns; ++c)
                    row.push_back(RandomCell(rng, mode));
            rows.push_back(row);
            text.push_back(Join(row, mode.delimiter));
        }
        // The order has between 0 and columns + 2 entries, so it can drop, repeat or move columns,
        // or be empty. Its entries stay below the column count, so a missing cell can't make the
        // run fail.
        std::vector<int> order(rng() % (size_t(columns) + 3));
        for (int& c : order)
            c = int(rng() % unsigned(columns));
        const bool endsWithBreak = rng() % 2 == 0;
        CStoredDoc stored(store, text, modeIds[m], columns, endsWithBreak);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.m_nColumnSlotsForTest = 1 + int(rng() % 4);
        // With a minimum of one line per block, even these documents of a few lines can be split
        // among workers.
        doc.m_nColumnMinLinesForTest = 1;
        const std::vector<std::u16string> before = stored.Lines();

        std::vector<std::u16string> expected;
        for (const auto& row : rows) {
            std::vector<std::u16string> cells;
            // A line with no text stays empty whatever the order is. With one column, an empty
            // cell and the order 0, 0, the result is an empty line and not a lone comma.
            if (!row.empty() && !Join(row, mode.delimiter).empty())
                for (int c : order)
                    cells.push_back(row[size_t(c)]);
            expected.push_back(Join(cells, mode.delimiter));
        }
        if (endsWithBreak)
            expected.push_back(u"");
        SCOPED_TRACE(testing::Message() << "seed " << seed << " mode " << mode.name);
        const ov::HRESULT status = doc.RearrangeColumns(order, nullptr);
        ASSERT_GE(status, 0);
        ASSERT_EQ(stored.Lines(), expected);
        // If the order changes no text, undo and redo would compare equal lines and prove nothing,
        // so the seed ends here.
        if (expected == before)
            continue;
        EXPECT_TRUE(doc.m_bModified);
        // Replay with false undoes and with true redoes. Redo comes second because it needs the
        // step that the undo has just taken back.
        ASSERT_TRUE(Replay(doc, false));
        ASSERT_EQ(stored.Lines(), before) << "undo";
        ASSERT_TRUE(Replay(doc, true));
        ASSERT_EQ(stored.Lines(), expected) << "redo";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStorage, RearrangeModelTest, ::testing::ValuesIn(AllStores), ModelName);

// ---- Parallel against serial.

std::vector<std::u16string> BigTable(int lines, int columns, uint32_t seed)
{
    // The fixed seed gives each run the same table, so a serial and a parallel run start from the
    // same text.
    std::mt19937 rng(seed);
    std::vector<std::u16string> out;
    for (int y = 0; y < lines; ++y) {
        std::vector<std::u16string> row;
        if (y % 97 != 5)
            for (int c = 0; c < columns; ++c)
                row.push_back(std::u16string(1 + rng() % 6, char16_t(u'a' + (y + c) % 26)));
        out.push_back(Join(row, u","));
    }
    return out;
}

struct CParallelCase {
    const char* name;
    EStore store;
    std::vector<int> order;
    bool recycle = false;
};

class RearrangeParallelTest : public ::testing::TestWithParam<CParallelCase> {};

TEST_P(RearrangeParallelTest, SameLinesMarksAndLayoutWithOneAndFifteenWorkers)
{
    const CParallelCase& c = GetParam();
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    const std::vector<std::u16string> table = BigTable(3000, 6, 11);
    // Automatic fitting is turned off so that the compared layout comes from the order and not
    // from a new measurement. The setting is global, so the old value is kept and put back after
    // both runs.
    const bool adjust = g_HostSettings.m_bAdjustColumnAuto;
    g_HostSettings.m_bAdjustColumnAuto = false;
    std::vector<std::u16string> lines[2];
    std::vector<int64_t> marks[2];
    std::vector<int32_t> layout[2];
    int used[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        CStoredDoc stored(c.store, table, plain, 6, true);
        ASSERT_TRUE(stored.m_bLoaded);
        // Recycling is used only in the run with many workers. The serial run stays the plain
        // reference for both kinds of case.
        stored.m_doc.m_bColumnRecycleForTest = c.recycle && k == 1;
        stored.m_doc.m_nColumnSlotsForTest = k == 0 ? 1 : 15;
        // With at least 16 lines per block, the 3001 lines are more than enough for 15 blocks of
        // about 200 lines.
        stored.m_doc.m_nColumnMinLinesForTest = 16;
        ASSERT_EQ(stored.m_doc.RearrangeColumns(c.order, &used[k]), 0);
        lines[k] = stored.Lines();
        marks[k] = ChangedLines(stored.m_doc);
        layout[k] = stored.m_doc.m_anSepPos;
    }
    g_HostSettings.m_bAdjustColumnAuto = adjust;
    EXPECT_EQ(used[0], 1);
    // Without this check the comparison could pass with two serial runs and say nothing about the
    // workers.
    EXPECT_GT(used[1], 1);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(marks[0], marks[1]);
    EXPECT_EQ(layout[0], layout[1]);
    // The layout has one position for each entry of the order, repeats included: 3, 3, 0, 5, 5, 1
    // gives six columns.
    EXPECT_EQ(layout[0].size(), c.order.size());
}

std::string ParallelName(const ::testing::TestParamInfo<CParallelCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RearrangeParallelTest,
    ::testing::Values(CParallelCase{"MemoryDropAndMove", EStore::Memory, {2, 0, 1, 5}},
                      CParallelCase{"MemoryRepeat", EStore::Memory, {3, 3, 0, 5, 5, 1}},
                      CParallelCase{"LineFileRepeat", EStore::LineFile, {1, 1, 4}},
                      CParallelCase{"Utf8FileMove", EStore::Utf8File, {5, 4, 3, 2, 1, 0}},
                      CParallelCase{"Utf16LeFileDrop", EStore::Utf16LeFile, {0, 2}},
                      CParallelCase{"Utf16BeFileRepeat", EStore::Utf16BeFile, {2, 2, 2}},
                      CParallelCase{"MemoryRepeatRecycled", EStore::Memory, {5, 5, 4, 4, 3, 3, 0}, true},
                      CParallelCase{"LineFileRecycled", EStore::LineFile, {3, 3, 1}, true}),
    ParallelName);

// ---- Failures injected in the store step.

struct CFaultCase {
    // One injected failure: the storage it happens in, the status the worker returns and whether
    // the document was already modified. The last one shows that a failed run puts the flag back
    // to its old value and doesn't just clear it.
    const char* name;
    EStore store;
    ov::HRESULT fault;
    bool modifiedBefore;
};

class RearrangeFaultTest : public ::testing::TestWithParam<CFaultCase> {};

// A failure at line k of some worker, after other workers rewrote their lines: with the
// old text kept the document, its marks, layout, modified flag and history are as before.
TEST_P(RearrangeFaultTest, FailurePartWayLeavesTheDocumentAsBefore)
{
    const CFaultCase& c = GetParam();
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    const std::vector<std::u16string> table = BigTable(2000, 5, 3);
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        CStoredDoc stored(c.store, table, plain, 5, true);
        ASSERT_TRUE(stored.m_bLoaded);
        CCsvLayoutDoc& doc = stored.m_doc;
        doc.RecordAt(7)->m_wFlags |= LineFlag::Changed;  // a mark from an earlier edit stays
        doc.m_bModified = c.modifiedBefore ? 1 : 0;
        // The widths 3, 6, 3, 8 and 11 are uneven, so a layout moved by the order 4, 0, 1 and not
        // put back can't look like the old one.
        doc.m_anSepPos = {3, 9, 12, 20, 31};
        doc.m_nColumnSlotsForTest = 15;
        doc.m_nColumnMinLinesForTest = 16;
        // Each round takes another line from 0 to 1999, so the failure falls into the blocks of
        // different workers.
        doc.m_nColumnFaultLine = int64_t(rng() % 2000);
        doc.m_nColumnFaultStatus = c.fault;
        const std::vector<std::u16string> before = stored.Lines();
        const std::vector<int64_t> marks = ChangedLines(doc);
        const size_t undo = doc.m_UndoList.Size(), redo = doc.m_RedoList.Size();
        SCOPED_TRACE(testing::Message() << "fault line " << doc.m_nColumnFaultLine);
        EXPECT_EQ(doc.RearrangeColumns({4, 0, 1}, nullptr), c.fault);
        EXPECT_EQ(stored.Lines(), before);
        EXPECT_EQ(ChangedLines(doc), marks);
        EXPECT_EQ(doc.m_anSepPos, (std::vector<int32_t>{3, 9, 12, 20, 31}));
        EXPECT_EQ(doc.m_bModified != 0, c.modifiedBefore);
        EXPECT_EQ(doc.m_UndoList.Size(), undo);
        EXPECT_EQ(doc.m_RedoList.Size(), redo);
        // The bulk edit state must end on the failing path too, or the document would stay in it
        // after the call.
        EXPECT_FALSE(doc.m_state.m_bBulkEdit);
    }
}

// Without the old text (the user went on without undo) the rewritten lines stay, each of
// them marked changed, and the document is modified.
TEST_P(RearrangeFaultTest, FailureWithoutOldTextMarksTheChangedLines)
{
    const CFaultCase& c = GetParam();
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    const std::vector<std::u16string> table = BigTable(2000, 5, 4);
    const unsigned maxLines = g_HostSettings.m_nMaxUndoLines;
    // The table has 2001 lines, far more than the 10 allowed, so the old text isn't kept. The
    // confirming prompt below answers that the run should go on without undo.
    g_HostSettings.m_nMaxUndoLines = 10;
    CStoredDoc stored(c.store, table, plain, 5, true);
    ASSERT_TRUE(stored.m_bLoaded);
    CCsvLayoutDoc& doc = stored.m_doc;
    doc.m_prompt.m_bConfirm = true;
    doc.m_bModified = 0;
    doc.m_nColumnSlotsForTest = 15;
    doc.m_nColumnMinLinesForTest = 16;
    doc.m_nColumnFaultLine = 1500;
    doc.m_nColumnFaultStatus = c.fault;
    const std::vector<std::u16string> before = stored.Lines();
    // Told in words that say the rewritten lines stay and cannot be undone; a cancel is the
    // user's own and keeps its status.
    const bool cancelled = uint32_t(c.fault) == 0x80004004u;
    // A cancel comes back with its own status. Any other fault is replaced by the status that
    // tells the caller that changed lines were kept.
    EXPECT_EQ(doc.RearrangeColumns({4, 0, 1}, nullptr), cancelled ? c.fault : S_REWRITE_KEPT_CHANGED);
    g_HostSettings.m_nMaxUndoLines = maxLines;
    const std::vector<std::u16string> after = stored.Lines();
    const std::vector<int64_t> marks = ChangedLines(doc);
    size_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) {
            ++differing;
            // The check goes one way: each line whose text differs must be marked. The binary
            // search relies on ChangedLines being in ascending order.
            EXPECT_TRUE(std::binary_search(marks.begin(), marks.end(), int64_t(i))) << "line " << i;
        }
    EXPECT_GT(differing, 0u) << "the workers before the fault rewrote lines";
    // The line that failed keeps its old text, so no line is left half written.
    EXPECT_EQ(after[1500], before[1500]);
    EXPECT_TRUE(doc.m_bModified);
    EXPECT_FALSE(doc.m_state.m_bBulkEdit);
}

std::string FaultName(const ::testing::TestParamInfo<CFaultCase>& info)
{
    return info.param.name;
}

// 0x8007000E is out of memory, 0x80004005 a general failure and 0x80004004 an abort. Each storage
// appears at least once, and the flag starts out both set and clear.
INSTANTIATE_TEST_SUITE_P(
    Stores, RearrangeFaultTest,
    ::testing::Values(CFaultCase{"MemoryNoMemory", EStore::Memory, ov::HRESULT(0x8007000Eu), false},
                      CFaultCase{"MemoryStoreFailedModified", EStore::Memory, ov::HRESULT(0x80004005u), true},
                      CFaultCase{"LineFileStoreFailed", EStore::LineFile, ov::HRESULT(0x80004005u), false},
                      CFaultCase{"LineFileNoMemoryEscape", EStore::LineFile, ov::HRESULT(0x8007000Eu), true},
                      CFaultCase{"Utf16BeFileNoMemoryEscape", EStore::Utf16BeFile, ov::HRESULT(0x8007000Eu), false},
                      CFaultCase{"Utf8FileStoreFailed", EStore::Utf8File, ov::HRESULT(0x80004005u), true},
                      CFaultCase{"Utf16LeFileCancelled", EStore::Utf16LeFile, ov::HRESULT(0x80004004u), false}),
    FaultName);

// ---- Edge cases.

struct CEdgeCase {
    // The status is compared exactly. For a failing case the expected lines are the input lines
    // again, so the same comparison also shows that nothing was changed.
    const char* name;
    const char16_t* delimiter;
    bool quote;
    bool escape;
    std::vector<std::u16string> lines;
    int32_t columns;
    std::vector<int> order;
    ov::HRESULT status;
    std::vector<std::u16string> expected;
};

class RearrangeEdgeTest : public ::testing::TestWithParam<CEdgeCase> {};

// One storage holds the text in memory and the other reads it from a file, so each case goes
// through both ways of fetching a line.
TEST_P(RearrangeEdgeTest, RewritesEveryLine)
{
    const CEdgeCase& c = GetParam();
    CTestModes modes;
    const uint8_t mode = modes.Add(c.delimiter, c.quote, c.escape);
    for (EStore store : {EStore::Memory, EStore::Utf8File}) {
        SCOPED_TRACE(StoreName(store));
        CStoredDoc stored(store, c.lines, mode, c.columns);
        ASSERT_TRUE(stored.m_bLoaded);
        const size_t undo = stored.m_doc.m_UndoList.Size();
        EXPECT_EQ(stored.m_doc.RearrangeColumns(c.order, nullptr), c.status);
        EXPECT_EQ(stored.Lines(), c.expected);
        if (c.status < 0) {
            EXPECT_EQ(stored.m_doc.m_UndoList.Size(), undo) << "a failure records nothing";
        }
    }
}

std::string EdgeName(const ::testing::TestParamInfo<CEdgeCase>& info)
{
    return info.param.name;
}

// In FramedPipes the outer bars make empty cells at both ends, so the line has four cells and 0,
// 2, 1, 3 swaps the inner two. In EscapeAtOffsetZero the line begins with its separator, so there
// is no character before it to look at for a backslash. In TooFewCellsFailsAndKeepsText only the
// second line lacks cell 2, yet the first and third keep their text as well.
const CEdgeCase EdgeCases[] = {
    {"DropsAndSeparatorBeforeCellZero", u",", false, false, {u"a,b,c,d"}, 4, {2, 0, 1}, 0, {u"c,a,b"}},
    {"RepeatCarriesItsSeparator", u",", false, false, {u"x,y"}, 2, {1, 1}, 0, {u"y,y"}},
    {"RepeatOfThreeCells", u",", false, false, {u"a,b,c"}, 3, {2, 0, 2}, 0, {u"c,a,c"}},
    {"FramedPipes", u"|", false, false, {u"| a | b |"}, 4, {0, 2, 1, 3}, 0, {u"| b | a |"}},
    {"EscapedComma", u",", false, true, {u"a\\,b,c"}, 2, {1, 0}, 0, {u"c,a\\,b"}},
    {"EscapeAtOffsetZero", u",", false, true, {u",x"}, 2, {1, 0}, 0, {u"x,"}},
    {"EscapedColons", u"::", false, true, {u"a::b\\::c::d"}, 3, {2, 1, 0}, 0, {u"d::b\\::c::a"}},
    {"QuotedCellWithSeparator", u",", true, false, {u"\"p,q\",r"}, 2, {1, 0}, 0, {u"r,\"p,q\""}},
    {"EmptyLineStays", u",", false, false, {u"a,b,c", u"", u"d,e,f"}, 3, {2}, 0, {u"c", u"", u"f"}},
    {"MoreCellsThanTheOrderCovers", u",", false, false, {u"a,b,c,d,e"}, 5, {1}, 0, {u"b"}},
    {"EmptyOrderEmptiesLines", u",", false, false, {u"a,b", u"c,d"}, 2, {}, 0, {u"", u""}},
    {"TooFewCellsFailsAndKeepsText", u",", false, false, {u"a,b,c", u"d,e", u"f,g,h"}, 3, {2, 0}, E_MISSING_CELLS,
     {u"a,b,c", u"d,e", u"f,g,h"}},
    {"OrderBeyondTheColumnCount", u",", false, false, {u"a,b"}, 2, {2}, E_MISSING_CELLS, {u"a,b"}},
    {"NegativeEntryRefused", u",", false, false, {u"a,b"}, 2, {1, -1}, ov::HRESULT(0x80070057u), {u"a,b"}},
};

INSTANTIATE_TEST_SUITE_P(Orders, RearrangeEdgeTest, ::testing::ValuesIn(EdgeCases), EdgeName);

// A line whose stored text cannot be read fails the run (it is not an empty line that
// keeps its old cell order among rewritten lines); the document stays as it was.
TEST(RearrangeTest, UnreadableLineFailsTheRun)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    CTempTestFile file("a,b\nc,d\ne,f\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20};
    doc.RecordAt(1)->SetStoredPos(uint64_t(1) << 40);
    const ov::HRESULT status = doc.RearrangeColumns({1, 0}, nullptr);
    EXPECT_LT(status, 0);
    EXPECT_EQ(doc.TextOf(0), u"a,b");
    EXPECT_EQ(doc.TextOf(2), u"e,f");
    EXPECT_FALSE(doc.m_bModified);
}

class CCancelAtOnce : public CDocProgress {
public:
    // Returning false asks the run to stop, so the very first report cancels it. The counter is
    // atomic because the report may come from a worker thread.
    bool ReportPos(int64_t, int64_t, bool) override
    {
        ++m_nReports;
        return false;
    }
    std::atomic<int> m_nReports{0};
};

// The user cancels while the other workers have rewritten their blocks: the run returns
// cancelled and every line is as before, with the history and modified flag.
TEST(RearrangeTest, CancelPutsTheRewrittenLinesBack)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    std::vector<std::u16string> lines;
    // The digit follows the line number, so a line put back in the wrong place among its
    // neighbours would show.
    for (int i = 0; i < 4000; ++i)
        lines.push_back(u"a" + std::u16string(1, char16_t(u'0' + i % 10)) + u",b,c");
    doc.AppendLines(lines);
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20, 30};
    doc.ClearStrLineModifiedFlag();
    doc.m_nColumnSlotsForTest = 4;
    doc.m_nColumnMinLinesForTest = 100;
    // The first slot of the rewrite (the one pass that reports progress) holds until the
    // run is stopped; the others rewrite their lines.
    doc.m_threadStart = [](CParallelData* data, CParallelSlot* slot) {
        // The wait ends as soon as the run is aborted. It is limited to 10000 steps of a
        // millisecond, about ten seconds, so a run that is never stopped still ends and fails the
        // test instead of hanging.
        if (data && slot && slot->nBlockFirst == 0 && data->m_pProgress)
            for (int i = 0; i < 10000 && !data->Aborted(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    CCancelAtOnce progress;
    doc.m_pEditProgress = &progress;
    const size_t undo = doc.m_UndoList.Size();
    EXPECT_EQ(doc.RearrangeColumns({2, 1, 0}, nullptr), ov::HRESULT(0x80004004u));
    EXPECT_GE(progress.m_nReports.load(), 1);
    // Every 13th line is enough to touch the blocks of all four workers, each of them being far
    // longer than 13 lines.
    for (int i = 0; i < 4000; i += 13)
        ASSERT_EQ(doc.TextOf(i), lines[size_t(i)]);
    EXPECT_TRUE(ChangedLines(doc).empty());
    EXPECT_FALSE(doc.m_bModified);
    EXPECT_EQ(doc.m_UndoList.Size(), undo);
}

/// A large-file view: the key line comes from the view, the rearrangement goes to it.
class CFastViewDoc : public CCsvLayoutDoc {
public:
    bool FastViewGetFullLine(int64_t line, std::u16string& text) override
    {
        text = line == 0 ? u"b,c,a" : u"";
        return line == 0;
    }
    // Keeps the order it receives and changes no text, so the test can see exactly what
    // SortColumns hands to the view.
    ov::HRESULT FastViewRearrangeColumns(const std::vector<int>& order, int*) override
    {
        m_order = order;
        return 0;
    }
    std::vector<int> m_order;
};

TEST(RearrangeTest, LargeFileViewTakesTheKeyLineAndTheRewrite)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CFastViewDoc doc;
    doc.m_bFastView = true;
    doc.m_nCsvMode = plain;
    std::vector<int> order;
    // The order goes in empty, which stands for all columns. The cells b, c, a sort to a, b, c,
    // found at 2, 0 and 1.
    EXPECT_EQ(doc.PreSortColumns(order, 0x80000000u, 0, u"en-US"), 0);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    order.clear();
    EXPECT_EQ(doc.PreSortColumns(order, 0x80000000u, 1, u"en-US"), ov::HRESULT(0x80004005u)) << "an empty line";
    // Sorting uses the same key line and must pass the same order on to the view.
    EXPECT_EQ(doc.SortColumns(0x80000000u, 0, u"en-US"), 0);
    EXPECT_EQ(doc.m_order, (std::vector<int>{2, 0, 1}));
}

TEST(RearrangeTest, LineEndsStay)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,b", u"c,d", u"e,f", u"g,h"});
    // Four different line ends, one of them none, so an end that is reset to a default or taken
    // from a neighbour is noticed.
    const uint8_t ends[] = {LineEndCrLf, LineEndLf, LineEndCr, LineEndNone};
    for (int i = 0; i < 4; ++i)
        doc.RecordAt(i)->SetLineEnd(ends[i]);
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20};
    ASSERT_EQ(doc.RearrangeColumns({1, 0}, nullptr), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doc.RecordAt(i)->GetLineEnd(), ends[i]);
    // Shows that the lines were really rewritten; otherwise unchanged line ends would prove
    // little.
    EXPECT_EQ(doc.TextOf(2), u"f,e");
}

TEST(RearrangeTest, HexadecimalFileIsRefusedUntouched)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    CTempTestFile file("a,b\nc,d\n");
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540), 0);
    // The code page is set on the document as well as given to the loader. The run must return
    // 0x80004001, not implemented, before it marks any line.
    doc.m_nCodePage = 65540;
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20};
    EXPECT_EQ(doc.RearrangeColumns({1, 0}, nullptr), ov::HRESULT(0x80004001u));
    EXPECT_TRUE(ChangedLines(doc).empty());
}

// Each output column takes its input column's alignment, with automatic fitting on too
// (the widths are then fitted again; without it they are the moved widths).
TEST(RearrangeTest, LayoutFollowsTheOrderWithoutRemeasuring)
{
    struct CRow {
        const char* name;
        bool adjust;
        std::vector<int32_t> pos;  // empty: fitted, only their count checked
    };
    const CRow rows[] = {
        {"taken", false, {7, 12, 19}},  // widths 7, 5, 7
        {"fitted", true, {}},
    };
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    // The global setting is saved before the loop changes it and put back by the destructor, so an
    // ASSERT that leaves the test early restores it too.
    struct CAdjustBack {
        bool saved = g_HostSettings.m_bAdjustColumnAuto;
        ~CAdjustBack() { g_HostSettings.m_bAdjustColumnAuto = saved; }
    } back;
    for (const CRow& r : rows) {
        SCOPED_TRACE(r.name);
        g_HostSettings.m_bAdjustColumnAuto = r.adjust;
        CCsvLayoutDoc doc;
        doc.AppendLines({u"a,b,c,d"});
        doc.m_nCsvMode = plain;
        // Positions are running totals of the widths. The order 2, 0, 2 takes the widths 7, 5 and
        // 7, which gives 7, 7 + 5 = 12 and 12 + 7 = 19.
        doc.m_anSepPos = {5, 11, 18, 26};  // widths 5, 6, 7, 8
        // Each alignment equals its column number, so the expected list is the order itself. The
        // fourth column has no entry and isn't used by the order.
        doc.m_abColumnAlign = {0, 1, 2};
        ASSERT_EQ(doc.RearrangeColumns({2, 0, 2}, nullptr), 0);
        if (r.pos.empty())
            EXPECT_EQ(doc.m_anSepPos.size(), 3u);
        else
            EXPECT_EQ(doc.m_anSepPos, r.pos);
        EXPECT_EQ(doc.m_abColumnAlign, (std::vector<uint8_t>{2, 0, 2}));
    }
}

TEST(RearrangeTest, BulkEditIsSetWhileTheWorkersRun)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    doc.AppendLines({u"a,b", u"c,d"});
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20};
    // The hook can run on several worker threads at once, so the counter is atomic. It only has to
    // be above zero, as the number of workers isn't fixed here.
    std::atomic<int> seen{0};
    doc.m_threadStart = [&](CParallelData*, CParallelSlot*) {
        if (doc.m_state.m_bBulkEdit)
            ++seen;
    };
    ASSERT_EQ(doc.RearrangeColumns({1, 0}, nullptr), 0);
    EXPECT_GT(seen.load(), 0);
    EXPECT_FALSE(doc.m_state.m_bBulkEdit);
}

// ---- The key line sort.

struct CSortCase {
    // One key line with its sort. Status 0 means a new order was made and 1 that there is nothing
    // to change; orderOut is compared only for 0.
    const char* name;
    std::u16string keyLine;
    int32_t columns;
    uint32_t flags;
    std::vector<int> orderIn;
    ov::HRESULT status;
    std::vector<int> orderOut;
};

class PreSortColumnsTest : public ::testing::TestWithParam<CSortCase> {};

TEST_P(PreSortColumnsTest, OrdersTheKeyCells)
{
    const CSortCase& c = GetParam();
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    doc.AppendLines({c.keyLine, u"x"});
    doc.m_nCsvMode = plain;
    doc.m_anSepPos.clear();
    // The layout takes its column count from the case and not from the key line, so a case can
    // have fewer cells than columns.
    for (int i = 0; i < c.columns; ++i)
        doc.m_anSepPos.push_back(10 * (i + 1));
    // A copy, because the sort changes the list in place. An empty list stands for all columns,
    // and a filled one limits the sort to those columns.
    std::vector<int> order = c.orderIn;
    EXPECT_EQ(doc.PreSortColumns(order, c.flags, 0, u"en-US"), c.status);
    if (c.status == 0) {
        EXPECT_EQ(order, c.orderOut);
    }
}

constexpr uint32_t Ascending = 0x80000000u;

std::string SortName(const ::testing::TestParamInfo<CSortCase>& info)
{
    return info.param.name;
}

// In Unsorted the cells c, a, b give a at 1, b at 2 and c at 0. In GivenColumns only d and b take
// part, so the result is 2, 0. In RemovesOnlyTheFirstEmpty the empty cells 1 and 3 sort first, and
// one of them is dropped: 1, 3, 2, 0 becomes 3, 2, 0. OneCellRemoveEmpty drops its only cell, so
// it succeeds with an empty order where OneCell has nothing to change.
INSTANTIATE_TEST_SUITE_P(
    KeyLines, PreSortColumnsTest,
    ::testing::Values(CSortCase{"Unsorted", u"c,a,b", 3, Ascending, {}, 0, {1, 2, 0}},
                      CSortCase{"AlreadySorted", u"a,b,c", 3, Ascending, {}, 1, {}},
                      CSortCase{"OneCell", u"a", 1, Ascending, {}, 1, {}},
                      CSortCase{"OneCellRemoveEmpty", u"", 1, Ascending | ov::ovSortRemoveEmpty, {}, 0, {}},
                      CSortCase{"GivenColumns", u"d,c,b,a", 4, Ascending, {0, 2}, 0, {2, 0}},
                      CSortCase{"RemovesOnlyTheFirstEmpty", u"b,,a,", 4, Ascending | ov::ovSortRemoveEmpty, {}, 0,
                                {3, 2, 0}},
                      CSortCase{"KeyLineShorterThanTheLayout", u"a,b", 3, Ascending, {}, E_MISSING_CELLS, {}}),
    SortName);

TEST(SortColumnsTest, RewritesEveryLineByTheKeyLine)
{
    CTestModes modes;
    const uint8_t plain = modes.Add(u",", false, false);
    CCsvLayoutDoc doc;
    doc.AppendLines({u"3,1,2", u"c,a,b", u""});
    doc.m_nCsvMode = plain;
    doc.m_anSepPos = {10, 20, 30};
    EXPECT_EQ(doc.SortColumns(Ascending, 0, u"en-US"), 0);
    EXPECT_EQ(doc.TextOf(0), u"1,2,3");
    EXPECT_EQ(doc.TextOf(1), u"a,b,c");
    EXPECT_EQ(doc.SortColumns(Ascending, 0, u"en-US"), 1) << "sorted already: nothing to change";
}

TEST(CopyStringBoundedTest, StopsAtNulCountAndCapacity)
{
    char16_t out[8];
    CopyStringBoundedW(out, 8, u"abcdef", 3);
    EXPECT_EQ(std::u16string(out), u"abc");
    CopyStringBoundedW(out, 8, u"ab\0cd", 5);
    EXPECT_EQ(std::u16string(out), u"ab");
    // The capacity includes the terminating zero, so a capacity of 4 leaves room for three
    // characters even though the count asks for six.
    CopyStringBoundedW(out, 4, u"abcdef", 6);
    EXPECT_EQ(std::u16string(out), u"abc");
}

}  // namespace

namespace {

// Cells whose new order would read as other cells: a quoting mode writes them quoted so
// that each line reads as its cells in the new order; a mode that cannot (an escaping
// one: a backslash at a cell's end would escape the separator after it) refuses the run
// with every line as it was.
TEST(RearrangeTest, CellsThatWouldReadOtherwiseAreQuotedOrRefused)
{
    CTestModes modes;
    // One table of lines with an order, run on all five storages. An empty list of resulting lines
    // stands for the input, which suits the refused cases.
    struct CCase {
        const char* name;
        const char16_t* delimiter;
        bool quote, escape;
        std::vector<std::u16string> lines;
        std::vector<int> order;
        ov::HRESULT status;
        std::vector<std::u16string> after;  // empty: as before
    };
    const CCase cases[] = {
        {"quoted reversed", u",", true, false, {u"b\",c,\"a"}, {2, 1, 0}, 0, {u"\"\"\"a\",c,\"b\"\"\""}},
        {"quoted colons", u"::", true, false, {u"b\"::\"a", u"1::2"}, {1, 0}, 0, {u"\"\"\"a\"::\"b\"\"\"", u"2::1"}},
        {"escaped backslash at the end", u",", false, true, {u"1,2", u"x,a\\"}, {1, 0}, ov::HRESULT(0xA0000013u), {}},
        {"escaped colons", u"::", false, true, {u"x::a\\"}, {1, 0, 1}, ov::HRESULT(0xA0000013u), {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t id = modes.Add(c.delimiter, c.quote, c.escape);
        for (const EStore store : AllStores) {
            SCOPED_TRACE(StoreName(store));
            // The layout has three columns although some lines have two cells. The orders used for
            // those lines name only cells 0 and 1, so no cell is missing.
            CStoredDoc stored(store, c.lines, id, 3, false);
            ASSERT_TRUE(stored.m_bLoaded);
            const std::vector<std::u16string> before = stored.Lines();
            ASSERT_EQ(stored.m_doc.RearrangeColumns(c.order, nullptr), c.status);
            ASSERT_EQ(stored.Lines(), c.after.empty() ? before : c.after);
            // Only a successful run leaves a step to undo. The undo must bring back the raw text,
            // without the quotes that the rewrite added.
            if (c.status == 0) {
                ASSERT_TRUE(Replay(stored.m_doc, false));
                ASSERT_EQ(stored.Lines(), before) << "undo";
            }
        }
    }
}

}  // namespace
