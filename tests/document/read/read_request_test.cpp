// The read request through a harness that plays the document object's open: a read into
// the heaps gives back the bytes it held, a stop asked before the start, serial retries,
// and paths that do not fit the request.

#include "tests/document/read/source_file_fixture.h"
#include "tests/support/document/open_file_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ov;

std::string Lines(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// After a read whose text went to the heaps, the source file holds no copy, no mapping and
// no read buffer, and the memory it charged is back.
TEST_F(CSourceFileTest, HeapReadGivesBackWhatTheFileHeld)
{
    struct CCase {
        const char* name;
        int refuseMaps;
        uint8_t textStore;
        uint8_t storageBefore;  // how the range was held during the read
        // True when the text stays in the source file after the read, so its storage and memory
        // charge must outlast OpenFile.
        bool stillHeld;
    };
    const CCase cases[] = {
        {"mapped_whole", 0, 0, StorageMappedWhole, false},
        {"copied_whole", -1, 0, StorageReadWhole, false},
        {"copied_temporary_store", -1, 2, StorageReadWhole, false},
        {"text_left_in_the_file", 0, 1, StorageMappedWhole, true},
    };
    const std::string bytes = Lines(5000);
    CTempTestFile path(bytes);
    g_HostSettings.m_nMemoryThreshold = 101;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMapSeam seam(c.refuseMaps);
        // The counter is global, so each row compares against its own starting value rather than
        // zero.
        const int64_t before = g_nMemoryUsed.load();
        CTestDoc doc;
        COpenFileHarness harness(doc);
        CHeapDriverOptions options;
        options.m_nTextStore = c.textStore;
        // The result is the byte count: 5000 lines of 6 fixed characters plus 18890 digits make
        // 48890.
        EXPECT_EQ(harness.OpenFile(path.Path(), 1252, 0, -1, &ReadLinesToHeap, &options), int64_t(bytes.size()));
        EXPECT_EQ(doc.GetLineCount(), 5001);
        EXPECT_EQ(doc.TextOf(4999), u"line 4999");
        EXPECT_FALSE(doc.IsReading());
        const CMyFile& file = doc.m_File;
        // This checks both directions: a row that still holds the text must keep its storage kind,
        // and any other row must have left it.
        EXPECT_EQ(file.m_nStorage == c.storageBefore, c.stillHeld);
        EXPECT_EQ(file.m_pDataBuf != nullptr, c.stillHeld && c.storageBefore == StorageReadWhole);
        if (!c.stillHeld) {
            EXPECT_EQ(file.m_pReadBuf, nullptr);
            EXPECT_EQ(file.m_nMemoryCharged, 0u);
        }
        EXPECT_EQ(g_nMemoryUsed.load() - before, c.stillHeld ? int64_t(bytes.size()) : 0);
        // In the row that keeps its text, this close gives back the 48890 bytes still charged;
        // without it the next check would fail.
        CloseMyFile(doc.m_File);
        EXPECT_EQ(g_nMemoryUsed.load(), before);
    }
}

TEST_F(CSourceFileTest, EndOfReadReturnsReservedWorkers)
{
    CTempTestFile path(Lines(3));
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 1252, cp), S_OK);
    const int32_t before = g_nThreadsUsed.load();
    // The reservation is set up by hand, so the file's count and the global count must rise by the
    // same 3. Raising only one would leave the global count off after EndRead.
    file.m_nThreadsReserved = 3;
    g_nThreadsUsed += 3;
    file.EndRead(1);
    EXPECT_EQ(g_nThreadsUsed.load(), before);
    EXPECT_EQ(file.m_nThreadsReserved, 0);
    EXPECT_EQ(file.m_nStorage, StorageMappedWhole) << "text left in the file keeps its bytes";
}

TEST_F(CSourceFileTest, StopAskedBeforeTheReadTakesEffectAtOnce)
{
    CTempTestFile path(Lines(10));
    CTestDoc doc;
    COpenFileHarness harness(doc);
    harness.RequestStopReading();
    EXPECT_EQ(harness.OpenFile(path.Path(), 1252, 0, -1, &ReadLinesToHeap), -1);
    // The driver is still entered once, so the early stop ends the read from -1 inside the normal
    // path rather than skipping the call.
    EXPECT_EQ(harness.m_nDriverCalls, 1);
    EXPECT_FALSE(doc.m_File.IsOpen());
    // The same harness and document are reused on purpose: a stop request that lingered would make
    // this -1 instead of 70 bytes.
    EXPECT_EQ(harness.OpenFile(path.Path(), 1252, 0, -1, &ReadLinesToHeap), int64_t(Lines(10).size()))
        << "the stop was for one read only";
}

// Passed to the driver through its context pointer, so the counts survive from one attempt to the
// next.
struct CRetryScript {
    int failures;  // calls that ask for a serial retry
    int calls = 0;
    bool serialOnRetry = true;
};

int64_t RetryingDriver(CTestDoc& doc, CThreadReadData& data, void* context)
{
    auto& script = *static_cast<CRetryScript*>(context);
    // The first call skips this check, since only retries must be serial. The flag can only fall
    // to false, so one non-serial retry is remembered.
    if (script.calls++ > 0)
        script.serialOnRetry = script.serialOnRetry && doc.m_File.m_bSerialScan;
    // calls already includes the current attempt. With failures at 1, call 1 fails (1 <= 1) and
    // call 2 succeeds.
    if (script.calls <= script.failures) {
        // The leftover line makes a retry that does not clear the document show up in the line
        // count.
        doc.AppendLines({u"half read"});
        data.m_bRetrySerial = 1;
        data.m_nTotalBytes.store(~uint64_t(0));
        return -1;
    }
    doc.AppendLines({u"whole"});
    return 42;
}

TEST_F(CSourceFileTest, SerialRetryAtMostTwice)
{
    struct CCase {
        const char* name;
        int failures;
        int64_t result;
        int calls;
    };
    // Calls are the first attempt plus at most two retries. With three failures the third call's
    // -1 becomes the result.
    const CCase cases[] = {
        {"no_retry", 0, 42, 1},
        {"one_retry", 1, 42, 2},
        {"two_retries", 2, 42, 3},
        {"gives_up_after_two", 3, -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestDoc doc;
        COpenFileHarness harness(doc);
        CRetryScript script{c.failures};
        EXPECT_EQ(harness.OpenFile(u"/unused", 65001, 0, -1, &RetryingDriver, &script), c.result);
        EXPECT_EQ(harness.m_nDriverCalls, c.calls);
        EXPECT_TRUE(script.serialOnRetry);
        // In the last row the single line is the "half read" of the third call.
        EXPECT_EQ(doc.GetLineCount(), 1) << "each retry starts from an empty document";
    }
}

TEST_F(CSourceFileTest, RequestPathLimits)
{
    CThreadReadData* data = NewReadData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_nTotalBytes.load(), 0u);
    EXPECT_FALSE(data->IsStopRequested());
    // One unit is kept for the terminating zero, so the longest path that fits is MaxPathUnits -
    // 1.
    const std::u16string longest(CThreadReadData::MaxPathUnits - 1, u'a');
    EXPECT_TRUE(SetReadPath(*data, longest.c_str()));
    EXPECT_EQ(std::u16string(data->m_szPath), longest);
    const std::u16string tooLong(CThreadReadData::MaxPathUnits, u'a');
    EXPECT_FALSE(SetReadPath(*data, tooLong.c_str()));
    FreeReadData(data);

    CTestDoc doc;
    COpenFileHarness harness(doc);
    EXPECT_EQ(harness.OpenFile(tooLong.c_str(), 65001, 0, -1, &ReadLinesToHeap), -1);
    // A path that does not fit is refused before the driver runs, unlike an early stop, which
    // reaches it once.
    EXPECT_EQ(harness.m_nDriverCalls, 0);
}

}  // namespace
