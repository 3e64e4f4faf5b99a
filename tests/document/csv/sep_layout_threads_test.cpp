// The threaded separator layout: with the thread threshold lowered to a few lines, seeded
// documents give the same result word, messages, largest count, positions and joined text
// with 1, 2, 7 and 15 threads, in memory and read in place from UTF-8 (byte path) and
// UTF-16 files; the layout workers' edge cases; the byte counts against the UTF-16 scans;
// an out-of-memory end of one worker and the stop request.

#include "core/document/csv/validate_run.h"
#include "core/document/read/my_file.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/document/layout/markdown_data.h"
#include "tests/support/csv/csv_layout_double.h"
#include "tests/support/document/doc_storage.h"
#include "tests/support/document/sep_layout_doc.h"
#include "tests/support/document/edit_driver.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using CSepDoc = CSepLayoutTestDoc;
using CMaxThreads = CSepMaxThreads;

enum class EStore { Memory, Utf8, Utf16 };
enum class EMode { Csv, Tsv, Escape, QuotedString, Markdown };

using CMsg = CSepLayoutMsg;
using CAnswer = CSepLayoutAnswer;

/// A seeded document of separated lines.
struct CGenDoc {
    std::vector<std::u16string> lines;
    std::vector<bool> hidden;
    EMode mode = EMode::Csv;
    bool multiLine = false;
    uint32_t flags = 0;
    int32_t column = -1;
    std::string log;
};

std::u16string Cell(std::mt19937& rng, EMode mode)
{
    static const char16_t* const Plain[] = {u"ab", u"", u"x y", u"\u00e9t\u00e9", u"\u4e2d\u6587\u5b57", u"long cell text"};
    const int pick = int(rng() % 9);
    if (pick < 6)
        return Plain[pick];
    switch (mode) {
    case EMode::Csv: return pick == 6 ? u"\"a,b\"" : pick == 7 ? u"\"q\"\"q\"" : u"\"\u00e9,\"";
    case EMode::QuotedString: return pick == 6 ? u"\"a;;b\"" : u"\"c\"";
    case EMode::Escape: return pick == 6 ? u"a\\|b" : u"\\|";
    case EMode::Markdown: return pick == 6 ? u"a\\|b" : u"`c`";
    case EMode::Tsv: return u"t";
    }
    return u"";
}

const char16_t* SepOf(EMode mode)
{
    switch (mode) {
    case EMode::Csv: return u",";
    case EMode::Tsv: return u"\t";
    case EMode::Escape: return u"|";
    case EMode::QuotedString: return u";;";
    case EMode::Markdown: return u"|";
    }
    return u",";
}

std::u16string Row(std::mt19937& rng, EMode mode, int cells)
{
    std::u16string row = mode == EMode::Markdown && rng() % 2 ? u"|" : u"";
    for (int i = 0; i < cells; ++i) {
        if (i)
            row += SepOf(mode);
        row += Cell(rng, mode);
    }
    if (mode == EMode::Markdown && !row.empty() && row[0] == u'|')
        row += u"|";
    return row;
}

/// Clean, one bad line, many bad lines, records over lines, Markdown, hidden lines.
CGenDoc Generate(uint32_t seed)
{
    std::mt19937 rng(seed);
    CGenDoc d;
    const int kind = int(seed % 6);
    static const EMode Modes[] = {EMode::Csv, EMode::Tsv, EMode::Escape, EMode::QuotedString};
    d.mode = kind == 4 ? EMode::Markdown : Modes[rng() % 4];
    if (kind == 3)
        d.mode = EMode::Csv;
    d.multiLine = kind == 3 || (d.mode == EMode::Csv && rng() % 3 == 0);
    static const uint32_t Flags[] = {0, 0x01, 0x01, 0x05};
    d.flags = Flags[rng() % 4];
    if (kind == 5)
        d.flags = 0x05;
    d.column = rng() % 5 == 0 ? 1 : -1;
    const int cells = 2 + int(rng() % 4);
    const int n = 20 + int(rng() % 60);
    const int badEvery = kind == 0 ? 0 : kind == 1 ? 0 : kind == 2 ? 5 : 9;
    const int oneBad = kind == 1 ? 1 + int(rng() % (n - 1)) : -1;
    for (int y = 0; y < n; ++y) {
        const bool bad = y == oneBad || (badEvery && y > 0 && int(rng() % badEvery) == 0);
        std::u16string row = Row(rng, d.mode, bad ? cells + (rng() % 2 ? 1 : -1) : cells);
        if (bad && rng() % 3 == 0 && d.mode != EMode::Tsv)
            row += u"x\"y";  // a quote inside an unquoted cell
        if (d.mode == EMode::Markdown && rng() % 7 == 0)
            row = u"text without pipes";
        if (kind == 3 && y > 0 && y + 1 < n && rng() % 6 == 0) {
            d.lines.push_back(row + u",\"open");
            d.lines.push_back(u"closed\"" + std::u16string(size_t(std::max(cells - 2, 0)), u','));
            ++y;
            continue;
        }
        d.lines.push_back(row);
    }
    for (size_t y = 0; y < d.lines.size(); ++y)
        d.hidden.push_back(y > 0 && d.flags == 0x05 && rng() % 4 == 0);
    std::ostringstream log;
    log << "seed " << seed << " mode " << int(d.mode) << " multi " << d.multiLine << " flags " << d.flags
        << " column " << d.column << " lines " << d.lines.size();
    d.log = log.str();
    return d;
}

std::string Bytes(const std::vector<std::u16string>& lines, EStore store)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += lines[i] + (i + 1 < lines.size() ? u"\r\n" : u"");
    return store == EStore::Utf8 ? ToUtf8Bytes(text) : ToUtf16LeBytes(text);
}

/// The test modes of a test: an escape mode "|" and a quoted mode ";;", added once.
struct CModes {
    CTestModes list;
    uint8_t escape = list.Add(u"|", false, true);
    uint8_t quotedString = list.Add(u";;", true, false);
};

/// Lays out d in the storage with the threads given, threshold 4 lines; bytePath false
/// decodes every line of a byte-encoding file.
CAnswer LayOut(const CGenDoc& d, EStore store, int threads, const CModes& modes, int64_t noMemoryLine = -1,
               bool bytePath = true)
{
    CMaxThreads maxThreads(threads);
    CSepDoc doc;
    CMarkdownData markdown;
    std::unique_ptr<CTempTestFile> file;
    if (store == EStore::Memory) {
        doc.AppendLines(d.lines, LineEndCrLf);
    } else {
        file = std::make_unique<CTempTestFile>(Bytes(d.lines, store));
        EXPECT_EQ(LoadLinesInPlace(doc, file->Path(), store == EStore::Utf8 ? 65001 : 65537), 0);
    }
    doc.m_nSepThreadLines = 4;
    doc.m_bSepBytePath = bytePath;
    switch (d.mode) {
    case EMode::Csv: doc.m_nCsvMode = 1; break;
    case EMode::Tsv: doc.m_nCsvMode = 2; break;
    case EMode::Escape: doc.m_nCsvMode = modes.escape; break;
    case EMode::QuotedString: doc.m_nCsvMode = modes.quotedString; break;
    case EMode::Markdown:
        doc.m_nCsvMode = 0;
        doc.m_pMarkdown = &markdown;
        break;
    }
    for (size_t y = 0; y < d.hidden.size(); ++y)
        if (d.hidden[y])
            doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
    if (d.flags & 0x04)
        SetFilterInForce(doc, true);
    SetSepLayoutNoMemoryLineForTest(noMemoryLine);
    const int64_t n = doc.GetLineCount();
    std::vector<CDocValidatorMsg> msgs;
    CAnswer a;
    a.result = doc.AdjustSepPos2(0, n, 0, n, d.multiLine, d.flags, d.column, &doc.m_progress, &msgs);
    SetSepLayoutNoMemoryLineForTest(-1);
    for (const CDocValidatorMsg& m : msgs)
        a.messages.push_back({m.m_nId, m.m_nLine, m.m_nColumn});
    a.maxCount = doc.m_nMaxSepCount;
    a.positions = doc.m_anSepPos;
    // Line texts without their line ends, of lines in memory (the text helper names an
    // empty line read in place differently).
    for (std::u16string line : store == EStore::Memory ? TextLines(doc) : std::vector<std::u16string>{}) {
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
            line.pop_back();
        a.text.push_back(line);
    }
    doc.m_pMarkdown = nullptr;
    return a;
}

/// The answer without the document's text, for runs over files.
CAnswer WithoutText(CAnswer a)
{
    a.text.clear();
    return a;
}

// 2,000 seeds in shards that CTest runs side by side.
constexpr uint32_t SeedShards = 8, SeedsPerShard = 250;

class SepLayoutThreadsSeeds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SepLayoutThreadsSeeds, ParallelEqualsSerialOverSeededDocuments)
{
    const CModes modes;
    const uint32_t first = 1 + GetParam() * SeedsPerShard;
    for (uint32_t seed = first; seed < first + SeedsPerShard; ++seed) {
        const CGenDoc d = Generate(seed);
        SCOPED_TRACE(d.log);
        const CAnswer serial = LayOut(d, EStore::Memory, 1, modes);
        for (const int threads : {2, 7, 15})
            ASSERT_EQ(LayOut(d, EStore::Memory, threads, modes), serial) << threads << " threads";
        // Read in place: UTF-8 takes the byte path of the count check (or decodes every
        // line with it off), UTF-16 never does.
        if (seed % 4 == 0) {
            const CAnswer serialNoText = WithoutText(serial);
            ASSERT_EQ(LayOut(d, EStore::Utf8, 7, modes), serialNoText) << "UTF-8, 7 threads";
            ASSERT_EQ(LayOut(d, EStore::Utf8, 1, modes), serialNoText) << "UTF-8, 1 thread";
            ASSERT_EQ(LayOut(d, EStore::Utf8, 15, modes, -1, false), serialNoText) << "UTF-8 decoded, 15 threads";
            ASSERT_EQ(LayOut(d, EStore::Utf16, 15, modes), serialNoText) << "UTF-16, 15 threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, SepLayoutThreadsSeeds, ::testing::Range(uint32_t(0), SeedShards),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             const uint32_t first = 1 + info.param * SeedsPerShard;
                             return "seeds_" + std::to_string(first) + "_" + std::to_string(first + SeedsPerShard - 1);
                         });

TEST(SepLayoutThreadsTest, OutOfMemoryInOneWorkerGivesTheOneThreadAnswer)
{
    const CModes modes;
    for (uint32_t seed = 3; seed <= 60; seed += 7) {
        const CGenDoc d = Generate(seed);
        SCOPED_TRACE(d.log);
        const CAnswer serial = LayOut(d, EStore::Memory, 1, modes);
        const int64_t line = int64_t(d.lines.size()) / 2;
        EXPECT_EQ(LayOut(d, EStore::Memory, 7, modes, line), serial);
        EXPECT_EQ(LayOut(d, EStore::Utf8, 7, modes, line), WithoutText(serial));
    }
}

// ---- The layout workers on their own ----

struct CWorkerCase {
    const char* name;
    std::vector<std::u16string> lines;
    uint8_t op;
    int32_t column;
    int64_t chunkFirst, chunkEnd;
    bool stopBefore;
    std::vector<bool> hidden;
    uint32_t result;
    int64_t stopLine;  // -1: not written
    std::vector<int> widths;  // of the first chunk entry; empty: none kept
};

const CWorkerCase WorkerCases[] = {
    {"stop_at_chunk_first_line", {u"a,b", u"c", u"d,e"}, 0, -1, 1, 3, false, {}, 0x8000000, 1, {}},
    {"empty_first_chunk_claims", {u"a,b", u"c,d", u"e,f"}, 0, -1, 0, 0, false, {}, 0, -1, {}},
    {"stop_set_right_after_a_claim", {u"a,b", u"c,d", u"e,f"}, 0, -1, 0, 0, true, {}, 0x8000000, 0, {}},
    {"op_2_reads_nothing", {u"a,b"}, 2, -1, 0, 1, false, {}, 0x4, -1, {}},
    {"hidden_wider_line_op_5", {u"a,b", u"wider than all,b", u"cc,d"}, 5, -1, 0, 3, false, {false, true, false}, 0,
     -1, {2, 1}},
    {"one_column_widths", {u"a,b,ccc,d"}, 1, 2, 0, 1, false, {}, 0, -1, {0, 0, 3}},
    {"three_cells_fit_two_stop", {u"a,b,c", u"d,e"}, 0, -1, 0, 2, false, {}, 0x8000000, 1, {}},
};

class SepLayoutWorkerTest : public ::testing::TestWithParam<size_t> {};

TEST_P(SepLayoutWorkerTest, ChunkAndStopRules)
{
    const CWorkerCase& c = WorkerCases[GetParam()];
    CSepDoc doc;
    doc.AppendLines(c.lines, LineEndCrLf);
    doc.m_nCsvMode = 2;  // plain cells
    static const char16_t Comma[] = u",";
    CTestModes modes;
    doc.m_nCsvMode = modes.Add(Comma, false, false);
    for (size_t y = 0; y < c.hidden.size(); ++y)
        if (c.hidden[y])
            doc.RecordAt(int64_t(y))->m_byFlags |= LINE_HIDDEN;
    const int64_t n = int64_t(c.lines.size());
    CThreadAdjustSepPosData run;
    run.m_nFirstLine = run.m_nStartLine = 0;
    run.m_nEndLine = run.m_nThreadEnd = run.m_nLineBound = n;
    run.m_nNextLine.store(std::max(c.chunkEnd, int64_t(0)));
    run.m_nChunkLines = 1;
    run.m_pDelimiter = Comma;
    run.m_nDelimiterLength = 1;
    run.m_nThreadCount = 1;
    run.m_nExpectedCount = int32_t(std::count(c.lines[0].begin(), c.lines[0].end(), u','));  // the first line's
    run.m_nColumn = c.column;
    run.m_nOp = c.op;
    run.m_bStop.store(c.stopBefore ? 1 : 0);
    CThreadAdjustSepPosUniqueData slot;
    slot.m_nChunkFirst = c.chunkFirst;
    slot.m_nChunkEnd = c.chunkEnd;
    slot.m_nStopLine = -1;
    EXPECT_EQ(doc.ThreadAdjustSepPos_LoopSub(&run, &slot), c.result);
    EXPECT_EQ(slot.m_nStopLine, c.stopLine);
    if (!c.widths.empty()) {
        ASSERT_FALSE(slot.m_aChunkWidths.empty());
        EXPECT_EQ(slot.m_aChunkWidths[0].m_widths, c.widths);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SepLayoutWorkerTest, ::testing::Range(size_t(0), std::size(WorkerCases)),
                         [](const auto& info) { return std::string(WorkerCases[info.param].name); });

TEST(SepLayoutWorkerStopTest, StopRequestEndsEveryWorkerWithoutStopLine)
{
    CSepDoc doc;
    std::vector<std::u16string> lines(64, u"a,b");
    doc.AppendLines(lines, LineEndCrLf);
    doc.m_nCsvMode = 1;
    doc.m_bLayoutStop.store(1);
    static const char16_t Comma[] = u",";
    CThreadAdjustSepPosData run;
    run.m_nEndLine = run.m_nThreadEnd = run.m_nLineBound = 64;
    run.m_nNextLine.store(32);
    run.m_nChunkLines = 8;
    run.m_pDelimiter = Comma;
    run.m_nDelimiterLength = 1;
    run.m_nThreadCount = 2;
    run.m_nExpectedCount = 1;
    run.m_bNoProgress = 1;
    for (const int64_t first : {0, 16}) {
        CThreadAdjustSepPosUniqueData slot;
        slot.m_nChunkFirst = first;
        slot.m_nChunkEnd = first + 16;
        slot.m_nStopLine = -1;
        EXPECT_EQ(doc.ThreadAdjustSepPos_LoopSub(&run, &slot), 0x4u);
        EXPECT_EQ(slot.m_nStopLine, -1);
    }
    EXPECT_EQ(run.m_bStop.load(), 1);

    // Through the driver: the run stops and says so.
    doc.m_nSepThreadLines = 4;
    CMaxThreads threads(4);
    EXPECT_EQ(doc.AdjustSepPos2(0, 64, 0, 64, false, 0, -1, nullptr, nullptr) & 0x4u, 0x4u);
}

// ---- Byte counts against the UTF-16 scans ----

struct CByteCase {
    const char* name;
    std::u16string line;
    const char16_t* sep;
    bool escape, quoted;
    int32_t bytes;  // the byte path's answer; -1: read as UTF-16
};

const CByteCase ByteCases[] = {
    {"quoted_cell_with_comma", u"a,\"b,c\",d", u",", false, true, 2},
    {"doubled_quote", u"\"a\"\"b\",c", u",", false, true, 1},
    {"quote_inside_cell_goes_to_utf16", u"a,b\"c,d", u",", false, true, -1},
    {"closing_quote_then_text_goes_to_utf16", u"\"ab\"x,c", u",", false, true, -1},
    {"open_cell_goes_to_utf16", u"\"ab", u",", false, true, -1},
    // The problem position is taken by the UTF-16 scan, in units, not bytes.
    {"position_after_non_ascii_goes_to_utf16", u"\u00e9\u00e9,x\"y", u",", false, true, -1},
    {"escaped_comma", u"a\\,b,c", u",", true, false, 1},
    {"leading_comma", u",a", u",", true, false, 1},
    {"backslash_comma_at_start", u"\\,a", u",", true, false, 0},
    {"two_backslashes", u"a\\\\,b", u",", true, false, 0},
    {"plain_two_byte", u"a::b::c", u"::", false, false, 2},
    {"plain_three_colons", u"a:::b", u"::", false, false, 1},
    {"plain_one_colon", u":", u"::", false, false, 0},
    {"escape_string", u"a\\::b::c", u"::", true, false, 1},
    {"quoted_string_with_quote", u"\"a;;b\";;c", u";;", false, true, 1},
    {"quoted_string_problem_goes_to_utf16", u"a;;b\"c", u";;", false, true, -1},
    {"quoted_string_without_quote", u"a;;b;;c", u";;", false, true, 2},
    {"empty", u"", u",", false, true, 0},
};

class SepLayoutBytesTest : public ::testing::TestWithParam<size_t> {};

TEST_P(SepLayoutBytesTest, SameCountAsUtf16)
{
    const CByteCase& c = ByteCases[GetParam()];
    const std::u16string sep = c.sep;
    std::string sepBytes(sep.begin(), sep.end());
    CThreadAdjustSepPosData run;
    run.m_pDelimiter = c.sep;
    run.m_pDelimiterBytes = reinterpret_cast<const uint8_t*>(sepBytes.c_str());
    run.m_nDelimiterLength = uint32_t(sep.size());
    run.m_byQuote = '"';
    const std::string bytes = ToUtf8Bytes(c.line);
    const EKindBytes kind = c.quoted ? EKindBytes::Quoted : c.escape ? EKindBytes::Escape : EKindBytes::Plain;
    const CSepByteCount r = CountSepBytes(bytes.data(), bytes.data() + bytes.size(), run, kind, false, false);
    EXPECT_TRUE(r.m_bUtf16 || r.m_nFlags == 0u) << "the count check takes clean lines only";
    const int32_t got = r.m_bUtf16 ? -1 : r.m_nCount;
    EXPECT_EQ(got, c.bytes);
    if (got < 0)
        return;
    const char16_t* first = c.line.data();
    const char16_t* last = first + c.line.size();
    int count = -1, problem = -1;
    if (c.quoted && sep.size() == 1)
        EXPECT_EQ(CountSepQuotedLenient(first, last, &count, sep[0], &problem, u'"'), 0u);
    else if (c.quoted)
        EXPECT_EQ(CountSepQuotedLenientStr(first, last, &count, c.sep, int(sep.size()), &problem, u'"'), 0u);
    else if (c.escape)
        count = sep.size() == 1 ? CountSepEsc(sep[0], first, last) : CountSepEscStr(c.sep, int(sep.size()), first, last);
    else
        count = CountSepStr(c.sep, int(sep.size()), first, last);
    EXPECT_EQ(got, count);
}

INSTANTIATE_TEST_SUITE_P(Cases, SepLayoutBytesTest, ::testing::Range(size_t(0), std::size(ByteCases)),
                         [](const auto& info) { return std::string(ByteCases[info.param].name); });

// Validation keeps a problem the bytes decide (every quoted cell closes on the line) with
// its byte position; a cell left open goes to the UTF-16 scan, which may follow it.
TEST(SepLayoutBytesTest, ValidationTakesProblemsOfOneLineRecords)
{
    const struct {
        const char* name;
        const char* line;
        const char* sep;
        bool utf16;
        int32_t count;
        int32_t problem;
    } cases[] = {
        {"quote_inside_cell", "ab\"c\",d", ",", false, 1, 2},
        {"text_after_closing_quote", "\"ab\"x,c", ",", false, 1, 3},
        {"open_cell", "\"ab", ",", true, 0, -1},
        {"problem_then_open_cell", "a\",\"b", ",", true, 1, 1},
        {"string_separator_problem", "a;;b\"c", ";;", false, 1, 4},
        {"clean", "a,\"b,c\"", ",", false, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CThreadAdjustSepPosData run;
        run.m_pDelimiterBytes = reinterpret_cast<const uint8_t*>(c.sep);
        run.m_nDelimiterLength = uint32_t(std::strlen(c.sep));
        run.m_byQuote = '"';
        const CSepByteCount r = CountSepBytes(c.line, c.line + std::strlen(c.line), run, EKindBytes::Quoted, false, true);
        EXPECT_EQ(r.m_bUtf16, c.utf16);
        if (c.utf16)
            continue;
        EXPECT_EQ(r.m_nCount, c.count);
        EXPECT_EQ(r.m_nProblem, c.problem);
        EXPECT_EQ(r.m_nFlags, c.problem < 0 ? 0u : SepQuoteProblem);
    }
}

// Markdown rows on bytes: a line without a pipe keeps the count before it, the border
// pipes of an escape row are completed, as the UTF-16 scan does without a markup hook.
TEST(SepLayoutBytesTest, MarkdownRowsAsTheTextScanCountsThem)
{
    CThreadAdjustSepPosData run;
    run.m_pDelimiterBytes = reinterpret_cast<const uint8_t*>("|");
    run.m_nDelimiterLength = 1;
    run.m_byQuote = '"';
    const auto count = [&](const char* line) {
        return CountSepBytes(line, line + std::strlen(line), run, EKindBytes::Escape, true, false);
    };
    EXPECT_TRUE(count("no table row").m_bKeepCount);
    EXPECT_TRUE(count("").m_bKeepCount);
    EXPECT_EQ(count("| a | b |").m_nCount, 3);
    EXPECT_EQ(count("a | b").m_nCount, 3);
}

TEST(SepLayoutBytesTest, BytePositionsAreUnitsOnlyWhereTheyAgree)
{
    const std::string ascii = "abc,\"d";
    const std::string accented = "\xc3\xa9,\"d";
    EXPECT_TRUE(SepBytesAreUnits(65001, false, ascii.data(), ascii.data() + ascii.size()));
    EXPECT_FALSE(SepBytesAreUnits(65001, false, accented.data(), accented.data() + accented.size()));
    EXPECT_TRUE(SepBytesAreUnits(1252, true, accented.data(), accented.data() + accented.size()));
    EXPECT_FALSE(SepBytesAreUnits(65000, false, ascii.data(), ascii.data() + ascii.size())) << "UTF-7 shifts";
    EXPECT_TRUE(SepBytesAreUnits(65000, false, ascii.data(), ascii.data()));
}

// A source file mapped one part at a time: a line whose bytes run past the current view
// stops the worker as a cancel does (0x4, no stop line); the lines before it were counted.
TEST(SepLayoutBytesTest, LinePastThePartialViewStopsTheWorker)
{
    const std::vector<std::u16string> lines(64, u"a,b");
    CTempTestFile file(Bytes(lines, EStore::Utf8));
    CSepDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), 0);
    doc.m_nCsvMode = 1;
    const uint64_t viewEnd = doc.RecordAt(31)->GetStoredPos() + doc.RecordAt(31)->m_cbStored;
    ASSERT_TRUE(doc.m_File.SetPartialMapView(0, viewEnd + 1));
    ASSERT_EQ(doc.m_File.m_nStorage, StoragePartialViews);
    ASSERT_LT(doc.m_File.m_nDataEnd, doc.RecordAt(32)->GetStoredPos() + doc.RecordAt(32)->m_cbStored);
    static const char16_t Comma[] = u",";
    static const uint8_t CommaBytes[] = ",";
    CThreadAdjustSepPosData run;
    run.m_nEndLine = run.m_nThreadEnd = run.m_nLineBound = 64;
    run.m_nNextLine.store(64);
    run.m_nChunkLines = 64;
    run.m_pDelimiter = Comma;
    run.m_pDelimiterBytes = CommaBytes;
    run.m_nDelimiterLength = 1;
    run.m_chQuote = u'"';
    run.m_byQuote = '"';
    run.m_bMappedView = 1;
    run.m_nThreadCount = 1;
    run.m_nExpectedCount = 1;
    CThreadAdjustSepPosUniqueData slot;
    slot.m_nChunkFirst = 0;
    slot.m_nChunkEnd = 64;
    slot.m_nStopLine = -1;
    EXPECT_EQ(doc.ThreadAdjustSepPos_LoopSub(&run, &slot), 0x4u);
    EXPECT_EQ(slot.m_nStopLine, -1);
    EXPECT_EQ(run.m_bStop.load(), 1);
}

TEST(SepLayoutBytesTest, UnsafeBytesOfCodePagesAreRefused)
{
    EXPECT_TRUE(SepByteSafe(65001, ','));
    EXPECT_TRUE(SepByteSafe(932, ','));
    EXPECT_FALSE(SepByteSafe(932, '|')) << "a trail byte of a double-byte character";
    EXPECT_FALSE(SepByteSafe(932, '\\'));
    EXPECT_FALSE(SepByteSafe(65000, 'a')) << "inside a shifted sequence";
    EXPECT_FALSE(SepByteSafe(65001, 0));
    EXPECT_FALSE(SepByteSafe(1252, 0xA7));
}

// A Markdown line without a pipe keeps the count of the line before it on every path, and
// a bad line's position is a UTF-16 column after non-ASCII text, read in place or not.
TEST(SepLayoutBytesTest, MarkedRowsAgreeOnEveryStorage)
{
    const CModes modes;
    CGenDoc d;
    d.mode = EMode::Csv;
    for (int y = 0; y < 40; ++y)
        d.lines.push_back(y == 30 ? u"\u00e9\u00e9\u00e9,x\"y" : u"\u00e9\u00e9,b");
    const CAnswer serial = LayOut(d, EStore::Memory, 1, modes);
    ASSERT_EQ(serial.messages.size(), 1u);
    EXPECT_EQ(serial.messages[0], (CMsg{449, 30, 5}));
    EXPECT_EQ(LayOut(d, EStore::Utf8, 7, modes), WithoutText(serial));
    EXPECT_EQ(LayOut(d, EStore::Utf8, 1, modes), WithoutText(serial));

    d.mode = EMode::Markdown;
    d.lines.assign(40, u"|a|b|");
    d.lines[20] = u"no pipes here";
    const CAnswer markdown = LayOut(d, EStore::Memory, 1, modes);
    EXPECT_TRUE(markdown.messages.empty());
    EXPECT_EQ(LayOut(d, EStore::Utf8, 7, modes), WithoutText(markdown));
    EXPECT_EQ(LayOut(d, EStore::Memory, 15, modes), markdown);
}

// Widths of lines below a restart line reach the columns: one bad line near the end.
// The document remembers the most threads a layout ran; one allowed thread runs none.
TEST(SepLayoutThreadsTest, MostThreadsUsedIsRecorded)
{
    for (const int threads : {1, 3, 7}) {
        CSepDoc doc;
        doc.AppendLines(std::vector<std::u16string>(256, u"a,b"), LineEndCrLf);
        doc.m_nCsvMode = 1;
        doc.m_nSepThreadLines = 4;
        CMaxThreads maxThreads(threads);
        EXPECT_EQ(doc.AdjustSepPos2(0, 256, 0, 256, false, 0, -1, nullptr, nullptr) & 0x4u, 0u);
        EXPECT_EQ(doc.m_nSepMostThreads, threads > 1 ? threads : 0) << threads << " threads";
    }
}

TEST(SepLayoutThreadsTest, WidthsOfLinesAboveTheRestartLineAreKept)
{
    const CModes modes;
    CGenDoc d;
    d.mode = EMode::Tsv;
    d.flags = 0x01;
    d.lines.assign(200, u"a\tb");
    d.lines[5] = u"a very wide first cell\tb";
    d.lines[190] = u"a";
    const CAnswer serial = LayOut(d, EStore::Memory, 1, modes);
    EXPECT_EQ(LayOut(d, EStore::Memory, 15, modes), serial);
    ASSERT_FALSE(serial.positions.empty());
    EXPECT_GT(serial.positions[0], 20);
}

}  // namespace

namespace {

// A line that cannot be read stops a thread there; the single-threaded pass then stops with
// the read failure (bit 4 and the status) instead of reporting a count mismatch.
TEST(SepLayoutThreadsTest, UnreadableLineStopsWithReadFailure)
{
    for (const EStore store : {EStore::Utf8, EStore::Utf16}) {
        SCOPED_TRACE(store == EStore::Utf8 ? "UTF-8" : "UTF-16");
        CMaxThreads threads(7);
        CSepDoc doc;
        const std::vector<std::u16string> lines(60, u"a,b");
        const CTempTestFile file(Bytes(lines, store));
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), store == EStore::Utf8 ? 65001 : 65537), 0);
        doc.m_nCsvMode = 1;
        doc.m_nSepThreadLines = 4;
        doc.RecordAt(41)->SetStoredPos(uint64_t(1) << 40);
        std::vector<CDocValidatorMsg> msgs;
        const uint32_t result = doc.AdjustSepPos2(0, 60, 0, 60, false, 0, -1, &doc.m_progress, &msgs);
        EXPECT_EQ(result & 0x4u, 0x4u);
        EXPECT_EQ(result & 0x10u, 0u);
        EXPECT_TRUE(msgs.empty());
        EXPECT_LT(doc.m_nLayoutStatus, 0);
    }
}

}  // namespace
