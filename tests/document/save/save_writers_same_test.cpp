// The same-encoding writers of byte and hexadecimal files: byte-exact copies of untouched
// lines, edited lines encoded, references, the temporary line file, line-end rules and
// cancellation.

#include "core/document/save/save_writers.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/files.h"
#include "tests/document/save/failure_inside_a_run.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct CRun {
    bool ok = false;
    std::string bytes;
};

// Sizes of the file writer (0: its defaults).
struct CWriterSizes {
    uint32_t bufferBytes = 0;
    uint64_t parallelMin = CMyFileWrite::DefaultParallelBytes;
    uint64_t chunk = 0;
};

// Saves lines [first, end) of doc in codePage through the dispatcher the driver picks for a
// file-backed document.
CRun Save(CDocCore& doc, uint32_t codePage, uint8_t newlineMode = 0, bool bookmarkedOnly = false,
          IMLangConvertCharset* conv = nullptr, int64_t first = 0, int64_t end = -1,
          CDocProgress* progress = nullptr, const CWriterSizes& sizes = {})
{
    CTempTestFile out("");
    CMyFileWrite writer;
    writer.SetBufferBytes(sizes.bufferBytes);
    writer.SetParallelBytes(sizes.parallelMin, sizes.chunk);
    CRun run;
    if (writer.Open(out.Path(), true, false) != 0)
        return run;
    CSaveBuf buf;
    const CNewlineTable& table = NewlineTableOf(codePage);
    if (end < 0)
        end = doc.GetLineCount();
    const bool same = doc.m_nFileCodePage == codePage;
    auto dispatch = codePage == 65540 ? OnSaveDocument_Hex : conv ? OnSaveDocument_Charset : OnSaveDocument_CodePage;
    run.ok = dispatch(&doc, first, end, same, newlineMode, bookmarkedOnly, buf, writer, codePage, conv,
                      table.m_apBytes, table.m_anLen, progress, false, false);
    writer.Close();
    run.bytes = ReadAll(out.m_path);
    return run;
}

// Inserts text at column x of line y, as an edit does.
void EditLine(CTestDoc& doc, int64_t y, int32_t x, const std::u16string& text)
{
    CStrLine* rec = doc.GetStrLine(y);
    ASSERT_NE(rec, nullptr);
    int32_t pos = x;
    ASSERT_EQ(rec->TryInsertString(&doc, text.data(), int32_t(text.size()), pos, y, nullptr), ov::S_OK);
    rec->MarkEdited(&doc);
}

// Unedited documents come back byte for byte in every byte code page, whatever their line
// ends, with or without a final line end, bad sequences included.
TEST(SaveWritersSame, UneditedFilesAreReproducedByteForByte)
{
    const struct {
        uint32_t codePage;
        const char* bytes;
    } cases[] = {
        {65001, "ab\r\ncd\ref\ngh"},
        {65001, "caf\xC3\xA9\r\n\xFF\xFE bad\n\n"},
        {1252, "\xE9t\xE9\r\n\r\nx\r"},
        {932, "\x82\xA0\x82\xA2\n\x5C\r\n"},
        {65539, "\x01\x02\x80\xFF\r\nz"},
        {28591, "plain\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(std::string(c.bytes)));
        CTempTestFile source(c.bytes);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), c.codePage), ov::S_OK);
        const CRun run = Save(doc, c.codePage);
        EXPECT_TRUE(run.ok);
        EXPECT_EQ(run.bytes, c.bytes);
    }
}

TEST(SaveWritersSame, EditedLineIsEncodedAndTheRestCopied)
{
    CTempTestFile source("one\r\n\xE9t\xE9\r\nthree");
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 1252), ov::S_OK);
    EditLine(doc, 1, 1, u"\u00fc");
    const CRun run = Save(doc, 1252);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, "one\r\n\xE9\xFCt\xE9\r\nthree");
    EXPECT_TRUE(doc.RecordAt(0)->InSourceFile());

    // A character the page lacks becomes a reference through the record.
    EditLine(doc, 0, 0, u"\u4e2d");
    IMLangConvertCharset record;
    InitConvertCharset(record, 1252, false);
    EXPECT_EQ(Save(doc, 1252, 0, false, &record).bytes, "&#20013;one\r\n\xE9\xFCt\xE9\r\nthree");
}

TEST(SaveWritersSame, HexRowsAreCopiedOrDecodedWithoutLineEnds)
{
    std::string bytes;
    for (int i = 0; i < 40; ++i)
        bytes += char(i * 7);
    CTempTestFile source(bytes);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65540, 16), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), 3);
    EXPECT_EQ(Save(doc, 65540).bytes, bytes);
    // An edited row is decoded from its digits: "AB " put before row 1 adds the byte AB.
    EditLine(doc, 1, 0, u"AB ");
    std::string expected = bytes;
    expected.insert(16, "\xAB");
    EXPECT_EQ(Save(doc, 65540).bytes, expected);
}

TEST(SaveWritersSame, TemporaryLineFileTextIsEncoded)
{
    CTestDoc doc;
    std::vector<std::u16string> lines;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        lines.push_back(u"l\u00e9" + std::u16string(size_t(i % 5), u'x'));
        expected += "l\xE9" + std::string(size_t(i % 5), 'x') + (i + 1 < 300 ? "\r\n" : "");
    }
    doc.AppendLines(lines, LineEndCrLf);
    doc.m_TempLineFile.SetGeometryForTest(12, 4);
    ASSERT_EQ(doc.SetWriteTempSub(), 1);
    doc.m_nFileCodePage = 1252;
    EXPECT_EQ(Save(doc, 1252).bytes, expected);
}

TEST(SaveWritersSame, LineEndRulesRangesAndBookmarks)
{
    CTempTestFile source("a\r\nb\r\nc\r\n\r\nd\r\n");  // the last line is empty
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65001), ov::S_OK);
    ASSERT_EQ(doc.GetLineCount(), 6);
    EXPECT_EQ(Save(doc, 65001).bytes, "a\r\nb\r\nc\r\n\r\nd\r\n");
    EXPECT_EQ(Save(doc, 65001, 3).bytes, "a\nb\nc\n\nd\n");
    doc.RecordAt(1)->SetLineEnd(LineEndNone);
    EXPECT_EQ(Save(doc, 65001, 2).bytes, "a\rbc\r\rd\r");
    // A range's last line keeps its line end; the document's last line never has one.
    EXPECT_EQ(Save(doc, 65001, 0, false, nullptr, 2, 4).bytes, "c\r\n\r\n");
    doc.RecordAt(2)->m_byFlags |= LINE_BOOKMARK;
    doc.RecordAt(4)->m_byFlags |= LINE_BOOKMARK;
    EXPECT_EQ(Save(doc, 65001, 0, true).bytes, "c\r\nd\r\n");
    // A newline mode above 3 is refused.
    EXPECT_FALSE(Save(doc, 65001, 4).ok);
}

class CCancelAtFirstReport : public CDocProgress {
public:
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        return false;
    }
};

TEST(SaveWritersSame, CancelledReportStopsWithTheLinesWrittenSoFar)
{
    std::string text;
    for (int i = 0; i < 150000; ++i)
        text += "line\n";
    CTempTestFile source(text);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, source.Path(), 65001), ov::S_OK);
    CCancelAtFirstReport progress;
    progress.Start(100000, doc.GetLineCount(), 0, false);
    progress.m_nLastTime = -1000000;
    const CRun run = Save(doc, 65001, 0, false, nullptr, 0, -1, &progress);
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.bytes.size(), 100000u * 5);
}

// Untouched lines lying back to back in the source go out as runs. The source mixes line
// ends, empty lines and a line longer than a 4 KiB block of the source file.
class SaveWritersSameRuns : public testing::Test {
protected:
    void SetUp() override
    {
        m_nThreads = g_nMaxThread;
        const char* ends[] = {"\r\n", "\n", "\r", "\n"};
        // No empty line follows a CR: CR and LF would read as one CR LF.
        for (int i = 0; i < 600; ++i) {
            const bool empty = i % 7 == 3 && i % 4 != 3;
            m_lines.push_back(empty ? "" : i == 250 ? std::string(5000, 'L') : "line " + std::to_string(i));
            m_ends.push_back(ends[i % 4]);
        }
    }
    void TearDown() override { g_nMaxThread = m_nThreads; }

    // The source: the lines with their ends, the last one's end only with finalEnd.
    std::string Source(bool finalEnd) const
    {
        std::string bytes;
        for (size_t i = 0; i < m_lines.size(); ++i)
            bytes += m_lines[i] + (i + 1 < m_lines.size() || finalEnd ? m_ends[i] : "");
        return bytes;
    }

    int m_nThreads = 1;
    std::vector<std::string> m_lines, m_ends;
};

// Each case saves the source read in place, with runs written by one positioned vector write
// each (a parallel threshold of one byte): the bytes must be the source with the change, and
// the count of those writes tells how many runs there were.
TEST_F(SaveWritersSameRuns, RunsGiveTheSourceBytesAndBreakAtEachChange)
{
    enum class EChange { None, EditMiddle, EditFirst, EditLast, CrForLf, NoneForCrLf };
    const struct {
        const char* name;
        EChange change;
        uint32_t blockShift;  // of the source file's window
        uint64_t runs;        // vector writes with whole-file chunks
    } cases[] = {
        {"unedited", EChange::None, 26, 1},
        // The edited line is encoded between two runs.
        {"edit in the middle", EChange::EditMiddle, 26, 2},
        {"edit of the first line", EChange::EditFirst, 26, 1},
        {"edit of the last line", EChange::EditLast, 26, 1},
        // Line 101 ends in LF in the source but its record now says CR (same length): the
        // run ends there and the CR comes from the table.
        {"CR for LF", EChange::CrForLf, 26, 2},
        // Line 100 lost its CR LF: the bytes no longer lie back to back.
        {"no line end for CR LF", EChange::NoneForCrLf, 26, 2},
        // 4 KiB blocks: runs stop at block ends, the long line goes line by line.
        {"small blocks", EChange::None, 12, 0},
    };
    for (const bool finalEnd : {false, true}) {
        const std::string source = Source(finalEnd);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (finalEnd ? ", final line end" : ""));
            CTempTestFile file(source);
            CTestDoc doc;
            ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
            doc.m_File.SetBlockShiftForTest(c.blockShift);
            const int64_t yLast = doc.GetLineCount() - 1;
            std::string expected = source;
            auto lineStart = [&](int64_t y) { return size_t(doc.RecordAt(y)->GetStoredPos()); };
            switch (c.change) {
            case EChange::None: break;
            case EChange::EditMiddle:
            case EChange::EditFirst:
            case EChange::EditLast: {
                const int64_t y = c.change == EChange::EditMiddle ? 300 : c.change == EChange::EditFirst ? 0 : yLast;
                EditLine(doc, y, 0, u"\u00e9");
                expected.insert(lineStart(y), "\xC3\xA9");
                break;
            }
            case EChange::CrForLf:
                ASSERT_EQ(m_ends[101], "\n");
                doc.RecordAt(101)->SetLineEnd(LineEndCr);
                expected[lineStart(102) - 1] = '\r';
                break;
            case EChange::NoneForCrLf:
                ASSERT_EQ(m_ends[100], "\r\n");
                doc.RecordAt(100)->SetLineEnd(LineEndNone);
                expected.erase(lineStart(101) - 2, 2);
                break;
            }
            g_nMaxThread = 2;
            CWriteFaultInjector counts;
            const CRun run = Save(doc, 65001, 0, false, nullptr, 0, -1, nullptr, {0, 1, 1 << 20});
            EXPECT_TRUE(run.ok);
            EXPECT_TRUE(run.bytes == expected);
            if (c.blockShift == 26)
                EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), c.runs);
            else
                EXPECT_GE(counts.Calls(EWriteCall::Pwritev), source.size() / 4096);
        }
    }
}

// Runs through a writer buffer of 64 bytes (copied in part, written straight in part) and
// through parallel writes of 100-byte chunks give the same bytes, in hex rows too.
TEST_F(SaveWritersSameRuns, RunsCrossTheWriterBufferAndParallelChunks)
{
    const std::string source = Source(true);
    const CWriterSizes sizes[] = {{64, CMyFileWrite::DefaultParallelBytes, 0}, {64, 1, 100}, {4096, 1, 100}};
    for (const CWriterSizes& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.bufferBytes << " " << size.parallelMin << " " << size.chunk);
        g_nMaxThread = 4;
        CTempTestFile file(source);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
        EditLine(doc, 400, 2, u"x");
        std::string expected = source;
        expected.insert(size_t(doc.RecordAt(400)->GetStoredPos()) + 2, "x");
        const CRun run = Save(doc, 65001, 0, false, nullptr, 0, -1, nullptr, size);
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.bytes == expected);
        // A range that ends before the document's last line keeps its last line end.
        const CRun part = Save(doc, 65001, 0, false, nullptr, 10, 20, nullptr, size);
        const size_t from = size_t(doc.RecordAt(10)->GetStoredPos()), to = size_t(doc.RecordAt(20)->GetStoredPos());
        EXPECT_TRUE(part.bytes == source.substr(from, to - from));

        CTestDoc hex;
        ASSERT_EQ(LoadLinesInPlace(hex, file.Path(), 65540, 16), ov::S_OK);
        EXPECT_TRUE(Save(hex, 65540, 0, false, nullptr, 0, -1, nullptr, size).bytes == source);
    }
}

// Newline mode 3, the bookmark filter and a target code page other than the file's take no
// runs (no vector writes) and write what they did line by line.
TEST_F(SaveWritersSameRuns, NewlineModeBookmarksAndOtherCodePageWriteLineByLine)
{
    const std::string source = Source(true);
    CTempTestFile file(source);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
    std::string lf;
    for (size_t i = 0; i < m_lines.size(); ++i)
        lf += m_lines[i] + "\n";
    g_nMaxThread = 2;
    {
        CWriteFaultInjector counts;
        const CRun run = Save(doc, 65001, 3, false, nullptr, 0, -1, nullptr, {0, 1, 1 << 20});
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.bytes == lf);
        EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 0u);
    }
    {
        // ASCII text: the converting writer gives the same bytes in 1252.
        CWriteFaultInjector counts;
        const CRun run = Save(doc, 1252, 0, false, nullptr, 0, -1, nullptr, {0, 1, 1 << 20});
        EXPECT_TRUE(run.ok);
        EXPECT_TRUE(run.bytes == source);
        EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 0u);
    }
    for (int64_t y = 0; y < doc.GetLineCount(); ++y)
        doc.RecordAt(y)->m_byFlags |= LINE_BOOKMARK;
    CWriteFaultInjector counts;
    const CRun run = Save(doc, 65001, 0, true, nullptr, 0, -1, nullptr, {0, 1, 1 << 20});
    EXPECT_TRUE(run.bytes == source);
    EXPECT_EQ(counts.Calls(EWriteCall::Pwritev), 0u);
}

// A write failing inside a run ends the walk at once with the failure kept by the writer;
// nothing after the gap reaches the file.
TEST_F(SaveWritersSameRuns, FailureInsideARunStopsTheWalk)
{
    const std::string source = Source(true);
    for (const bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel chunks" : "buffered");
        g_nMaxThread = parallel ? 2 : 1;
        CTempTestFile file(source);
        CTestDoc doc;
        ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65001), ov::S_OK);
        ExpectAFailureInsideARunStopsTheWalk(parallel, source.size(), [&](CMyFileWrite& writer) {
            CSaveBuf buf;
            const CNewlineTable& table = NewlineTableOf(65001);
            return WriteLinesCodePage(&doc, 0, doc.GetLineCount(), buf, writer, 65001, nullptr, table.m_apBytes,
                                      table.m_anLen, nullptr, false, 0);
        });
    }
}

}  // namespace
