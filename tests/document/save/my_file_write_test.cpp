// The file writer: buffer boundaries, the first-error rule, closed writers, runs of parts
// written sequentially and by workers, and failures injected into the system calls.

#include "core/document/save/my_file_write.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/files.h"
#include "tests/support/document/test_doc.h"
#include "tests/support/document/test_files.h"
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests write repeatable byte patterns through CMyFileWrite and compare the file with the same
// bytes held in memory. Small buffer and chunk sizes, set before Open, push the data across
// boundaries, and a size threshold decides whether WriteParts works in sequence or hands chunks to
// workers. CMaxThreads sets the thread limit for a test, and CWriteFaultInjector counts the system
// calls and makes chosen ones fail or stop short. Close ends each run with the number of bytes
// written, or -1 after an error, whose first status stays in m_hr.
std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    // Unsigned arithmetic wraps modulo 2^32, so a length and a seed give the same bytes on every
    // run.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the lowest byte of this generator repeats every 256 steps,
        // and a piece written 256 bytes off could then pass unnoticed.
        s[i] = char(x >> 24);
    }
    return s;
}

// Sets the global thread limit for one scope. The destructor restores it even when an ASSERT
// leaves the test early, so later tests do not inherit it.
struct CMaxThreads {
    explicit CMaxThreads(int n) : m_nSaved(g_nMaxThread) { g_nMaxThread = n; }
    ~CMaxThreads() { g_nMaxThread = m_nSaved; }
    int m_nSaved;
};

TEST(MyFileWrite, WritesAcrossAShrunkBufferInEveryPieceSize)
{
    const std::string data = Pattern(10000, 1);
    CTempTestFile file("");
    // Chosen around the 100-byte buffer: 100 fills it exactly, 101 is one too many, 7 leaves a
    // piece straddling its end, and 3000 is many times its size.
    for (size_t piece : {1u, 7u, 64u, 100u, 101u, 250u, 3000u}) {
        SCOPED_TRACE(piece);
        CMyFileWrite writer;
        writer.SetBufferBytes(100);
        ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
        // The last piece may be shorter: with pieces of 7, 9996 bytes go out whole and 4 remain.
        for (size_t at = 0; at < data.size(); at += piece)
            ASSERT_TRUE(writer.Write(data.data() + at, std::min(piece, data.size() - at)));
        EXPECT_EQ(writer.Close(), int64_t(data.size()));
        EXPECT_EQ(ReadAll(file.m_path), data);
    }
}

TEST(MyFileWrite, OverwritingCutsTheOldTailAndAppendingKeepsIt)
{
    CTempTestFile file("0123456789");
    {
        CMyFileWrite writer;
        ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
        ASSERT_TRUE(writer.Write("abc", 3));
        EXPECT_EQ(writer.Close(), 3);
        EXPECT_EQ(ReadAll(file.m_path), "abc");
    }
    CMyFileWrite writer;
    ASSERT_EQ(writer.Open(file.Path(), true, true), 0);
    // Appending starts at the length the first block left behind, 3.
    EXPECT_EQ(writer.m_nStartPos, 3u);
    ASSERT_TRUE(writer.Write("de", 2));
    // Close reports the bytes written by this writer, 2, not the file's length of 5.
    EXPECT_EQ(writer.Close(), 2);
    EXPECT_EQ(ReadAll(file.m_path), "abcde");
}

// A counting writer takes every road of a file writer (appends across the buffer, reserved
// tails, runs of parts in sequence and by workers) and keeps only the count of bytes and of
// default characters noted; no file is opened.
TEST(MyFileWrite, ACountingWriterCountsEveryRoadAndOpensNoFile)
{
    CMaxThreads threads(4);
    const std::string data = Pattern(1000, 3);
    std::vector<CMyFileWrite::CPart> parts;
    // Eleven parts of 90 bytes and a last one of 10.
    for (size_t at = 0; at < data.size(); at += 90)
        parts.push_back({data.data() + at, std::min<uint64_t>(90, data.size() - at), 0});
    // No fault is set; it is here only to count system calls.
    const CWriteFaultInjector calls;
    // 1000 bytes stay far below a threshold of 2^40, which keeps the parts in sequence, while a
    // threshold of 1 sends them to the workers.
    for (uint64_t threshold : {uint64_t(1) << 40, uint64_t(1)}) {
        SCOPED_TRACE(threshold);
        CMyFileWrite writer;
        writer.SetBufferBytes(64);
        writer.SetParallelBytes(threshold, 100);
        ASSERT_EQ(writer.OpenCounting(), 0);
        EXPECT_TRUE(writer.IsOpen());
        ASSERT_TRUE(writer.Write(data.data(), data.size()));
        // ReserveTail hands out room for the caller to fill, and only Commit makes it count.
        // Nothing is stored there, since this writer keeps the number alone.
        char* tail = writer.ReserveTail(10);
        ASSERT_NE(tail, nullptr);
        writer.Commit(10);
        ASSERT_TRUE(writer.WriteParts(parts.data(), parts.size()));
        writer.m_yLine = 4;
        // The first argument is how many were lost and the second the column; the line comes from
        // m_yLine. The next call raises the total to 3 but leaves the first place at column 7.
        writer.NoteLossy(2, 7);
        writer.NoteLossy(1, 9);
        ASSERT_TRUE(writer.Sync());
        EXPECT_EQ(writer.m_nLossyChars, 3u);
        EXPECT_EQ(writer.m_yFirstLossy, 4);
        EXPECT_EQ(writer.m_xFirstLossy, 7);
        // 1000 bytes from Write, 10 committed and 1000 from the parts: 2010.
        EXPECT_EQ(writer.Close(), int64_t(2 * data.size() + 10));
        EXPECT_FALSE(writer.IsOpen());
    }
    for (int kind = 0; kind < int(EWriteCall::Count); ++kind)
        EXPECT_EQ(calls.Calls(EWriteCall(kind)), 0u) << "call kind " << kind;
}

TEST(MyFileWrite, ClosedWriterFailsAndNeverOpenedCloseGivesMinusOne)
{
    CMyFileWrite writer;
    EXPECT_EQ(writer.Close(), -1);
    EXPECT_FALSE(writer.Write("x", 1));
    // A write without an open file is an error with a status, so the bytes do not disappear
    // silently.
    EXPECT_EQ(writer.m_hr, ov::E_FAIL);
    CMyFileWrite::CPart part{"x", 1, 0};
    EXPECT_FALSE(writer.WriteParts(&part, 1));
}

TEST(MyFileWrite, OpenFailureIsReportedAndLeavesTheWriterClosed)
{
    CMyFileWrite writer;
    EXPECT_EQ(writer.Open(u"/nonexistent-orvane-dir/x.txt", false, false), ov::StatusFromErrno(ENOENT));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(writer.Close(), -1);
}

TEST(MyFileWrite, PartsSequentialAndParallelGiveTheSameBytes)
{
    CMaxThreads threads(4);
    // Parts of uneven sizes, empty ones among them, crossing chunk boundaries.
    std::vector<std::string> texts;
    // The sizes follow from the index: 0 gives an empty part, 1 gives 37 + 50 = 87 bytes and 7
    // gives 59.
    for (size_t i = 0; i < 60; ++i)
        texts.push_back(Pattern((i * 37) % 200 + (i % 7 == 0 ? 0 : 1) * (i % 3) * 50, unsigned(i)));
    texts[5].clear();
    std::string expected = "head";
    // The parts point into texts, so the strings must stay unchanged until the last WriteParts.
    std::vector<CMyFileWrite::CPart> parts;
    for (const auto& t : texts) {
        parts.push_back({t.data(), t.size(), 0});
        expected += t;
    }
    expected += "tail";
    CTempTestFile file("");
    for (uint64_t threshold : {uint64_t(1) << 40, uint64_t(1)}) {
        SCOPED_TRACE(threshold);
        CMyFileWrite writer;
        writer.SetBufferBytes(64);
        writer.SetParallelBytes(threshold, 100);
        ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
        // These four bytes still fit in the buffer when the parts arrive, so they must be placed
        // ahead of the parts on both paths.
        ASSERT_TRUE(writer.Write("head", 4));
        ASSERT_TRUE(writer.WriteParts(parts.data(), parts.size()));
        // WriteParts fills in the offsets, counted from the start of the run and not of the file:
        // part 0 is empty, so part 1 is at 0 although "head" comes before it.
        EXPECT_EQ(parts[1].m_nOffset, parts[0].m_nLength);
        ASSERT_TRUE(writer.Write("tail", 4));
        EXPECT_EQ(writer.Close(), int64_t(expected.size()));
        EXPECT_EQ(ReadAll(file.m_path), expected);
    }
}

TEST(MyFileWrite, ParallelPartsUsePositionedVectorWritesWithoutTheBuffer)
{
    CMaxThreads threads(8);
    const std::string big = Pattern(1000, 3);
    // With chunks of 128 the fourth covers bytes 384 to 511 and so takes data from both filled
    // parts; the empty part must add no write.
    CMyFileWrite::CPart parts[3] = {{big.data(), 400, 0}, {big.data() + 400, 600, 0}, {"", 0, 0}};
    CTempTestFile file("");
    CWriteFaultInjector faults;
    CMyFileWrite writer;
    writer.SetParallelBytes(1, 128);
    ASSERT_EQ(writer.Open(file.Path(), false, false), 0);
    ASSERT_TRUE(writer.WriteParts(parts, 3));
    EXPECT_EQ(faults.Calls(EWriteCall::Pwritev), 8u);  // ceil(1000 / 128) chunks
    // Nothing was written before the parts, so there is no buffer to flush, and the parts
    // themselves do not pass through it.
    EXPECT_EQ(faults.Calls(EWriteCall::Pwrite), 0u);
    EXPECT_EQ(writer.Close(), 1000);
    EXPECT_EQ(ReadAll(file.m_path), big);
}

TEST(MyFileWrite, ShortWritesAreContinued)
{
    CMaxThreads threads(2);
    const std::string data = Pattern(500, 4);
    CTempTestFile file("");
    CWriteFaultInjector faults;
    // The first plain write stops after 7 bytes and the second vector write after 3. The writer
    // must go on from that point: starting over or skipping the rest would change the file.
    faults.ShortAt(EWriteCall::Pwrite, 1, 7);
    faults.ShortAt(EWriteCall::Pwritev, 2, 3);
    CMyFileWrite writer;
    writer.SetBufferBytes(100);
    // The 350 bytes of the part exceed the threshold of 200, so they go out in seven chunks of 50.
    writer.SetParallelBytes(200, 50);
    ASSERT_EQ(writer.Open(file.Path(), false, false), 0);
    // 150 bytes overflow the 100-byte buffer, which brings the plain write, and its short count,
    // into play.
    ASSERT_TRUE(writer.Write(data.data(), 150));
    CMyFileWrite::CPart part{data.data() + 150, 350, 0};
    ASSERT_TRUE(writer.WriteParts(&part, 1));
    EXPECT_EQ(writer.Close(), 500);
    EXPECT_EQ(ReadAll(file.m_path), data);
}

struct CFaultCase {
    const char* name;
    EWriteCall kind;
    // Which call of that kind fails, counted from 1.
    uint32_t k;
    int error;
    ov::HRESULT status;
};

// A full disk at any step of a save is a status, never a signal, and the first one wins.
TEST(MyFileWrite, InjectedFailuresGiveTheFirstStatus)
{
    CMaxThreads threads(4);
    const std::string data = Pattern(4000, 5);
    // The first three faults strike while data is written; the last two strike only when the
    // writer is closed.
    const CFaultCase cases[] = {
        {"buffer_flush", EWriteCall::Pwrite, 1, ENOSPC, ov::E_DISK_FULL},
        {"direct_write", EWriteCall::Pwrite, 2, EDQUOT, ov::E_DISK_FULL},
        {"positioned_parts", EWriteCall::Pwritev, 3, ENOSPC, ov::E_DISK_FULL},
        {"set_end", EWriteCall::Ftruncate, 1, EIO, ov::StatusFromErrno(EIO)},
        {"close", EWriteCall::Close, 1, EIO, ov::StatusFromErrno(EIO)},
    };
    CTempTestFile file("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWriteFaultInjector faults;
        faults.FailAt(c.kind, c.k, c.error, true);
        CMyFileWrite writer;
        writer.SetBufferBytes(256);
        writer.SetParallelBytes(1000, 256);
        ASSERT_EQ(writer.Open(file.Path(), false, false), 0);
        // 1000 bytes through a 256-byte buffer bring about the plain writes, and && stops at the
        // first failure.
        bool ok = writer.Write(data.data(), 300) && writer.Write(data.data() + 300, 700);
        // 3000 bytes exceed the threshold of 1000 and make 12 chunks of 256 or less, so a third
        // vector write exists to fail.
        CMyFileWrite::CPart part{data.data() + 1000, 3000, 0};
        ok = ok && writer.WriteParts(&part, 1);
        // The faults in setting the end and closing leave every write successful, so a caller
        // learns of them only from Close.
        EXPECT_EQ(ok, c.kind != EWriteCall::Pwrite && c.kind != EWriteCall::Pwritev);
        EXPECT_EQ(writer.Close(), -1);
        EXPECT_EQ(writer.m_hr, c.status);
        // A failed Close still leaves the writer closed.
        EXPECT_FALSE(writer.IsOpen());
    }
}

TEST(MyFileWrite, SyncWritesOutTheBufferAndReportsAFailedFsync)
{
    CTempTestFile file("");
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Fsync, 2, EIO);
    CMyFileWrite writer;
    // Refused before any system call: the count of 2 at the end leaves no room for an fsync here.
    EXPECT_FALSE(writer.Sync());
    ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
    ASSERT_TRUE(writer.Write("abc", 3));
    EXPECT_TRUE(writer.Sync());
    // The file is read while the writer is still open, so the bytes must have left the buffer.
    EXPECT_EQ(ReadAll(file.m_path), "abc");
    ASSERT_TRUE(writer.Write("de", 2));
    EXPECT_FALSE(writer.Sync());
    EXPECT_EQ(writer.m_hr, ov::StatusFromErrno(EIO));
    // After a failed sync the writer takes no more data, even though the file is still open.
    EXPECT_FALSE(writer.Write("f", 1));
    EXPECT_EQ(writer.Close(), -1);
    EXPECT_EQ(faults.Calls(EWriteCall::Fsync), 2u);
}

TEST(MyFileWrite, OpenFailuresComeFromTheCalls)
{
    CTempTestFile file("");
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Open, 1, EACCES);
    // The first Open below fails before it reaches Fstat, so this fault waits for the second.
    faults.FailAt(EWriteCall::Fstat, 1, EIO);
    CMyFileWrite writer;
    EXPECT_EQ(writer.Open(file.Path(), true, false), ov::E_ACCESSDENIED);
    EXPECT_EQ(writer.Open(file.Path(), true, false), ov::StatusFromErrno(EIO));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(faults.Calls(EWriteCall::Close), 1u);  // the descriptor of the failed open was closed
    // The same writer opens normally after two failures, and closing it unwritten gives 0, not the
    // -1 of an error.
    EXPECT_EQ(writer.Open(file.Path(), true, false), 0);
    EXPECT_EQ(writer.Close(), 0);
}

}  // namespace

namespace {

// Random appends of every kind against a plain string, with buffers and chunks small
// enough to cross every boundary; the operation log is printed on a mismatch.
TEST(MyFileWrite, RandomAppendsMatchAPlainString)
{
    CMaxThreads threads(4);
    CTempTestFile file("");
    // The fixed seed repeats the same sequence of draws on each run.
    std::mt19937 random(20261218);
    for (int round = 0; round < 40; ++round) {
        // Adding 1 keeps the buffer, threshold and chunk sizes from being 0; the buffer ranges
        // from 1 to 300 bytes.
        const uint32_t bufferBytes = 1 + random() % 300;
        const uint64_t threshold = 1 + random() % 2000;
        const uint64_t chunk = 1 + random() % 500;
        CMyFileWrite writer;
        writer.SetBufferBytes(bufferBytes);
        writer.SetParallelBytes(threshold, chunk);
        ASSERT_EQ(writer.Open(file.Path(), true, false), 0);
        std::string expected, log = "buffer " + std::to_string(bufferBytes) + " threshold " +
                                    std::to_string(threshold) + " chunk " + std::to_string(chunk) + ":";
        std::deque<std::string> keep;  // elements never move, so part pointers stay valid
        for (int op = 0; op < 30; ++op) {
            if (random() % 3 == 0) {
                // From 0 to 5 parts, so a run with no parts is tried too and must succeed.
                std::vector<CMyFileWrite::CPart> parts(random() % 6);
                for (auto& part : parts) {
                    keep.push_back(Pattern(random() % 700, random()));
                    part = {keep.back().data(), keep.back().size(), 0};
                    expected += keep.back();
                    log += " p" + std::to_string(keep.back().size());
                }
                ASSERT_TRUE(writer.WriteParts(parts.data(), parts.size())) << log;
            } else {
                const std::string bytes = Pattern(random() % 900, random());
                expected += bytes;
                log += " w" + std::to_string(bytes.size());
                ASSERT_TRUE(writer.Write(bytes.data(), bytes.size())) << log;
            }
        }
        // Checked before the contents, so a wrong count is reported with the log of the round that
        // caused it.
        ASSERT_EQ(writer.Close(), int64_t(expected.size())) << log;
        ASSERT_EQ(ReadAll(file.m_path), expected) << log;
    }
}

}  // namespace
