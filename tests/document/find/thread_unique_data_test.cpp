// The worker record of finds and replaces: what Initialize prepares for each kind of zone
// and storage.

#include "core/document/find/find_multi.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/read/thread_buf.h"
#include "tests/support/document/doc_storage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

// Each test fills a document with a known storage, sets a few fields of a replace record, calls
// Initialize on a fresh CThreadUniqueData and checks which buffers and pointers it then holds. The
// outcome follows from three inputs: whether the document reads its lines in place, which
// operation and flags the record carries, and how many lines it expects. Workers are never reused,
// so an empty buffer or a null pointer shows what that one call left out.
std::u16string Text()
{
    std::u16string text;
    // Line lengths cycle from 17 units (i % 7 is 0) to 23 (i % 7 is 6), so the longest line is not
    // the first.
    for (int i = 0; i < 50; ++i)
        text += u"alpha beta gamma " + std::u16string(size_t(i % 7), u'x') + u"\n";
    return text;
}

TEST(ThreadUniqueDataTest, LinesInMemoryGetNoReadBuffers)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, Text(), file));
    for (const uint8_t op : {ReplacePass::Collect, ReplacePass::Rewrite, ReplacePass::Extract}) {
        CThreadReplaceData data;
        data.m_nOperation = op;
        data.m_bThreaded = 1;
        data.m_bRewrite = op == ReplacePass::Rewrite;
        // 310 is far below the 65536 bound checked in the large-zone test, so even the rewrite
        // leaves m_nUndoToReserve at 0.
        data.m_nExpectedLines = 310;
        CThreadUniqueData worker;
        EXPECT_EQ(worker.Initialize(&doc, &data), 0);
        EXPECT_EQ(worker.m_bufLine.m_n, 0) << int(op);
        EXPECT_EQ(worker.m_bufLineA.m_n, 0);
        EXPECT_EQ(worker.m_bufExtract.m_n, 0);
        EXPECT_EQ(worker.m_pThreadBuf2, nullptr);
        // Only a rewrite gets the rebuilt-line buffer.
        EXPECT_EQ(worker.m_bufRebuilt.m_n > 0, op == ReplacePass::Rewrite);
        EXPECT_EQ(worker.m_nUndoToReserve, 0);
    }
    CFindMultiData multi;
    CThreadUniqueData worker;
    EXPECT_EQ(worker.Initialize(&doc, &multi), 0);
    EXPECT_EQ(worker.pThreadContext, nullptr);
}

TEST(ThreadUniqueDataTest, FileBackedLinesGetBuffersForTheLongestLine)
{
    for (const bool bytes : {false, true}) {
        CTestDoc doc;
        std::unique_ptr<CTempTestFile> file;
        ASSERT_TRUE(FillDocument(doc, EDocStorage::Utf8File, Text(), file));
        // The size checks below hold only for lines read in place; with lines in memory these
        // buffers stay empty.
        ASSERT_TRUE(doc.ReadsLinesInPlace());
        CThreadReplaceData data;
        data.m_nOperation = ReplacePass::Extract;
        data.m_bThreaded = 1;
        data.m_bByteSearch = bytes;
        CThreadUniqueData worker;
        EXPECT_EQ(worker.Initialize(&doc, &data), 0);
        ASSERT_NE(worker.pThreadContext, nullptr);
        // The larger field sets the minimum: a value of 23 would ask for at least 151 in the byte
        // buffers or 119 in the wide ones. The checks use GE, so a larger allocation also passes.
        const int64_t longest = std::max<int64_t>(doc.m_nLongestLine, doc.m_nMaxLineLength);
        if (bytes) {
            EXPECT_GE(worker.m_bufLineA.m_n, longest + 128);
            EXPECT_GE(worker.m_bufExtractA.m_n, longest + 128);
            EXPECT_EQ(worker.m_bufLine.m_n, 0);
        } else {
            EXPECT_GE(worker.m_bufLine.m_n, longest + 96);
            EXPECT_GE(worker.m_bufExtract.m_n, longest + 96);
            EXPECT_EQ(worker.m_bufLineA.m_n, 0);
        }
        CFindMultiData multi;
        CThreadUniqueData finder;
        EXPECT_EQ(finder.Initialize(&doc, &multi), 0);
        EXPECT_NE(finder.pThreadContext, nullptr);
    }
}

TEST(ThreadUniqueDataTest, ACellReplaceWithoutASeparatedValuesModeFails)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, Text(), file));
    // The failure depends on this: the cell operation is requested while the document has no
    // separated-values mode.
    doc.m_nCsvMode = 0;
    CThreadReplaceData data;
    data.m_nOperation = ReplacePass::Cells;
    data.m_bRewrite = 1;
    CThreadUniqueData worker;
    EXPECT_EQ(worker.Initialize(&doc, &data), ov::E_FAIL);
    EXPECT_EQ(worker.m_pCellBuf, nullptr);
}

TEST(ThreadUniqueDataTest, LargeZonesRecordTheUndoEntriesStillToReserve)
{
    CTestDoc doc;
    std::unique_ptr<CTempTestFile> file;
    ASSERT_TRUE(FillDocument(doc, EDocStorage::Memory, Text(), file));
    // 65536 still records nothing; 65537 records the whole count, not the excess of 1; 0x9000000
    // is capped at 0x8000000.
    const struct {
        int64_t expected, want;
    } cases[] = {{65536, 0}, {65537, 65537}, {0x9000000, 0x8000000}};
    for (const auto& c : cases) {
        CThreadReplaceData data;
        data.m_nOperation = ReplacePass::Rewrite;
        data.m_bRewrite = 1;
        data.m_nExpectedLines = c.expected;
        CThreadUniqueData worker;
        EXPECT_EQ(worker.Initialize(&doc, &data), 0);
        EXPECT_EQ(worker.m_nUndoToReserve, c.want) << c.expected;
    }
}

TEST(ThreadUniqueDataTest, HexadecimalDocumentsGetASecondBufferSetWhenAsked)
{
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += char('A' + i % 26);
    CTempTestFile file(bytes);
    CTestDoc doc;
    ASSERT_EQ(LoadLinesInPlace(doc, file.Path(), 65540), 0);
    // The thread context is expected in both rounds, while m_pThreadBuf2 and m_bufLine2 must
    // appear only when m_bSecondBuffer is set.
    for (const bool second : {false, true}) {
        CThreadReplaceData data;
        data.m_nOperation = ReplacePass::Rewrite;
        data.m_bThreaded = 1;
        data.m_bSecondBuffer = second;
        CThreadUniqueData worker;
        EXPECT_EQ(worker.Initialize(&doc, &data), 0);
        EXPECT_NE(worker.pThreadContext, nullptr);
        EXPECT_EQ(worker.m_pThreadBuf2 != nullptr, second);
        EXPECT_EQ(worker.m_bufLine2.m_n > 0, second);
    }
}

}  // namespace
