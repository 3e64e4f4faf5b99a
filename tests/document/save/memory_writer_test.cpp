// The writer of documents held in memory: the line-end rules, bookmarks, ranges, the
// parallel UTF-8 path against the line-by-line writer, failures and cancellation, and the
// newline mode applied to the records after an adopted save.

#include "core/document/save/memory_writer.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/files.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets the knobs of the parallel path for one test and restores them after.
class CTuning {
public:
    CTuning(int64_t minLines, int threads, int64_t failAt = -1)
        : m_saved(Utf8SaveTuning()), m_nSavedMax(g_nMaxThread)
    {
        Utf8SaveTuning() = {minLines, threads, failAt};
        g_nMaxThread = std::max(g_nMaxThread, 2);
    }
    ~CTuning()
    {
        Utf8SaveTuning() = m_saved;
        g_nMaxThread = m_nSavedMax;
    }

private:
    CUtf8SaveTuning m_saved;
    int m_nSavedMax;
};

struct CRun {
    bool ok = false;
    std::string bytes;
};

CRun Save(CDocCore& doc, uint32_t codePage, uint8_t newlineMode, bool bookmarkedOnly = false, int64_t first = 0,
          int64_t end = -1, CDocProgress* progress = nullptr, CMyFileWrite* writerIn = nullptr)
{
    CTempTestFile out("");
    CMyFileWrite ownWriter;
    CMyFileWrite& writer = writerIn ? *writerIn : ownWriter;
    CRun run;
    if (writer.Open(out.Path(), true, false) != 0)
        return run;
    CSaveBuf buf;
    const CNewlineTable& table = NewlineTableOf(codePage);
    run.ok = OnSaveDocument_Memory(&doc, first, end < 0 ? doc.GetLineCount() : end, false, newlineMode,
                                   bookmarkedOnly, buf, writer, codePage, nullptr, table.m_apBytes, table.m_anLen,
                                   progress, false, true);
    writer.Close();
    run.bytes = ReadAll(out.m_path);
    return run;
}

std::vector<uint8_t> LineEnds(CDocCore& doc)
{
    std::vector<uint8_t> kinds;
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        kinds.push_back(doc.RecordAt(y)->GetLineEnd());
    return kinds;
}

// "ab" CRLF, "" CRLF, "c" none, "d" CR, "" (last, none): a line without an end in the
// middle and an empty last line.
void FillMixed(CTestDoc& doc)
{
    doc.AppendLines({u"ab", u"", u"c", u"d", u""}, LineEndCrLf);
    doc.RecordAt(2)->SetLineEnd(LineEndNone);
    doc.RecordAt(3)->SetLineEnd(LineEndCr);
}

TEST(MemoryWriter, LineEndRulesByNewlineMode)
{
    const struct {
        uint8_t mode;
        const char* bytes;
    } cases[] = {
        {0, "ab\r\n\r\ncd\r"},
        {1, "ab\r\n\r\ncd\r\n"},
        {2, "ab\r\rcd\r"},
        {3, "ab\n\ncd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        CTestDoc doc;
        FillMixed(doc);
        const std::vector<uint8_t> before = LineEnds(doc);
        const CRun run = Save(doc, 65001, c.mode);
        ASSERT_TRUE(run.ok);
        EXPECT_EQ(run.bytes, c.bytes);
        EXPECT_EQ(LineEnds(doc), before);  // the writer never changes a record
    }
}

TEST(MemoryWriter, RangesBookmarksAndTargets)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back(u"L" + std::u16string(1, char16_t(u'a' + i)));
    doc.AppendLines(lines, LineEndLf);
    // Lines 5 to 9 end with line 9's line end.
    EXPECT_EQ(Save(doc, 65001, 0, false, 5, 10).bytes, "Lf\nLg\nLh\nLi\nLj\n");
    // Bookmarked lines only.
    doc.RecordAt(1)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(19)->m_byFlags |= LINE_BOOKMARK;
    EXPECT_EQ(Save(doc, 65001, 1, true).bytes, "Lb\r\nLt");
    // UTF-16BE with its own line-end bytes; hexadecimal rows get none.
    CTestDoc wide;
    wide.AppendLines({u"A", u"B"}, LineEndCrLf);
    EXPECT_EQ(Save(wide, 65538, 0).bytes, std::string("\0A\0\r\0\n\0B", 8));
    CTestDoc hex;
    hex.AppendLines({u"41 42", u"43"}, LineEndCrLf);
    EXPECT_EQ(Save(hex, 65540, 0).bytes, "ABC");
}

TEST(MemoryWriter, NewlineModeAppliedAfterTheSave)
{
    CTestDoc doc;
    FillMixed(doc);
    ApplyNewlineMode(&doc, 0);
    EXPECT_EQ(LineEnds(doc), (std::vector<uint8_t>{0, 0, 3, 1, 3}));
    ApplyNewlineMode(&doc, 3);
    EXPECT_EQ(LineEnds(doc), (std::vector<uint8_t>{2, 2, 3, 2, 3}));

    // From 262,144 lines the pass runs on all cores with the same result.
    CTuning tuning(4096, 4);
    CTestDoc big;
    big.AppendLines(std::vector<std::u16string>(300000, u"x"), LineEndCrLf);
    big.RecordAt(150000)->SetLineEnd(LineEndNone);
    // The threads that change ends tell of it together (under ThreadSanitizer a plain flag
    // they all wrote was a race): one change of the text, and none when no end changes.
    const uint64_t modified = big.m_nModifyCount.load();
    ApplyNewlineMode(&big, 2);
    EXPECT_EQ(big.m_nModifyCount.load(), modified + 1) << "the ends changed on the threads count once";
    int64_t cr = 0, none = 0;
    for (int64_t y = 0; y < big.GetLineCount(); ++y)
        (big.RecordAt(y)->GetLineEnd() == LineEndCr ? cr : none) += 1;
    EXPECT_EQ(cr, 299998);
    EXPECT_EQ(none, 2);
    ApplyNewlineMode(&big, 2);
    EXPECT_EQ(big.m_nModifyCount.load(), modified + 1) << "the same ends again are no change";
}

// Seeded lines of every shape: ASCII, accented, CJK, surrogate pairs, empty ones, mixed
// line ends, a few without an end.
std::vector<std::u16string> SeededLines(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::u16string pieces[] = {u"abc", u"\u00e9t\u00e9", u"\u4e2d\u6587", u"\xd83d\xde00", u" ", u"x"};
    std::vector<std::u16string> lines(count);
    for (auto& line : lines) {
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i)
            line += pieces[rng() % 6];
    }
    return lines;
}

void SeedLineEnds(CTestDoc& doc, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int64_t y = 0; y + 1 < doc.GetLineCount(); ++y)
        doc.RecordAt(y)->SetLineEnd(uint8_t(rng() % 4));
}

struct CParallelCase {
    const char* name;
    std::vector<std::u16string> lines;
    int64_t failAt;
};

// The parallel path writes exactly what the line-by-line writer writes, in every newline
// mode: below and at the 4096-line gate, a line longer than a part's planned buffer, all
// empty lines (parts of 262,144 lines), and a part buffer that cannot be had.
TEST(MemoryWriter, ParallelUtf8EqualsSequential)
{
    std::vector<CParallelCase> cases;
    cases.push_back({"4095 lines", SeededLines(4095, 1), -1});
    cases.push_back({"4096 lines", SeededLines(4096, 2), -1});
    {
        auto lines = SeededLines(5000, 3);
        lines[2500] = std::u16string(700000, u'\u00e9');  // 1.4 MB of UTF-8 in one line
        cases.push_back({"one line longer than a part", lines, -1});
    }
    cases.push_back({"all empty", std::vector<std::u16string>(600000), -1});
    cases.push_back({"part buffer fails", SeededLines(20000, 4), 0});
    cases.push_back({"later part buffer fails", SeededLines(600000, 5), 262144});
    for (auto& c : cases) {
        CTestDoc doc;
        doc.AppendLines(c.lines, LineEndCrLf);
        SeedLineEnds(doc, 7);
        const std::vector<uint8_t> kinds = LineEnds(doc);
        for (uint8_t mode = 0; mode <= 3; ++mode) {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << int(mode));
            CRun sequential, parallel;
            {
                CTuning tuning(INT64_MAX, 4);
                sequential = Save(doc, 65001, mode);
            }
            uint32_t vectorWrites = 0;
            {
                // Every run of parts goes out as positioned vector writes, which the
                // line-by-line writer never makes: their count shows the path taken.
                CTuning tuning(4096, 4, c.failAt);
                CWriteFaultInjector counter;
                CMyFileWrite writer;
                writer.SetParallelBytes(1, 65536);
                parallel = Save(doc, 65001, mode, false, 0, -1, nullptr, &writer);
                vectorWrites = counter.Calls(EWriteCall::Pwritev);
            }
            EXPECT_EQ(vectorWrites > 0, c.lines.size() >= 4096 && c.failAt != 0);
            ASSERT_TRUE(sequential.ok);
            ASSERT_TRUE(parallel.ok);
            EXPECT_EQ(parallel.bytes.size(), sequential.bytes.size());
            EXPECT_TRUE(parallel.bytes == sequential.bytes);
            EXPECT_EQ(LineEnds(doc), kinds);
        }
    }
}

// Lone surrogates, which UTF-8 cannot hold, are counted by the parallel writer as by the
// line-by-line one, with the same first place: in the first part, in a later part only, and
// in the lines a failed part buffer leaves to the line-by-line writer.
TEST(MemoryWriter, ParallelUtf8CountsLoneSurrogatesAsTheSequentialWriterDoes)
{
    struct CCase {
        const char* name;
        std::vector<int64_t> lines;  // lines given a lone surrogate at column 3
        int64_t failAt;
    };
    const CCase cases[] = {
        {"first part", {10, 11, 300000}, -1},
        {"a later part only", {400000, 500000}, -1},
        {"after a failed part", {5, 300000}, 262144},
        {"none", {}, -1},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> lines = SeededLines(600000, 9);
        for (const int64_t y : c.lines)
            lines[size_t(y)] = u"abc\xD800" u"def";
        CTestDoc doc;
        doc.AppendLines(lines, LineEndLf);
        CMyFileWrite sequentialWriter, parallelWriter;
        {
            CTuning tuning(INT64_MAX, 4);
            ASSERT_TRUE(Save(doc, 65001, 0, false, 0, -1, nullptr, &sequentialWriter).ok);
        }
        {
            CTuning tuning(4096, 4, c.failAt);
            ASSERT_TRUE(Save(doc, 65001, 0, false, 0, -1, nullptr, &parallelWriter).ok);
        }
        EXPECT_EQ(sequentialWriter.m_nLossyChars, c.lines.size());
        EXPECT_EQ(parallelWriter.m_nLossyChars, c.lines.size());
        const int64_t first = c.lines.empty() ? -1 : c.lines.front();
        EXPECT_EQ(sequentialWriter.m_yFirstLossy, first);
        EXPECT_EQ(parallelWriter.m_yFirstLossy, first);
        EXPECT_EQ(parallelWriter.m_xFirstLossy, c.lines.empty() ? -1 : 3);
    }
}

class CCancellingProgress : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        ++m_nReports;
        CDocProgress::ReportPos(pos, total, usePart);
        return false;
    }
    int m_nReports = 0;
};

TEST(MemoryWriter, CancelAndWriteFailureStopTheSave)
{
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "sequential");
        CTuning tuning(parallel ? 4096 : INT64_MAX, 4);
        CTestDoc doc;
        doc.AppendLines(SeededLines(250000, 11), LineEndLf);
        {
            CCancellingProgress progress;
            progress.Start(100000, doc.GetLineCount(), 0, false);
            progress.m_nLastTime = -1000000;  // the last report lies far back
            const CRun run = Save(doc, 65001, 0, false, 0, -1, &progress);
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(progress.m_nReports, 1);
            EXPECT_FALSE(run.bytes.empty());  // what was written before stays
        }
        {
            CWriteFaultInjector faults;
            faults.FailAt(parallel ? EWriteCall::Pwritev : EWriteCall::Pwrite, 1, ENOSPC, true);
            CMyFileWrite writer;
            writer.SetBufferBytes(4096);
            EXPECT_FALSE(Save(doc, 65001, 0, false, 0, -1, nullptr, &writer).ok);
        }
    }
}

}  // namespace
