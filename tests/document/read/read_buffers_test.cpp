// The loaders' first buffers and refills (marks skipped, NUL noted in every buffer, the
// first one included) and the allocation of a worker's buffers.

#include "tests/document/read/source_file_fixture.h"

#include "core/document/read/thread_buf.h"

#include <gtest/gtest.h>

namespace {

using namespace ov;

// For a range held whole the loader has no refill to do: the first read succeeds without
// allocating a read buffer, and the next refill request answers S_FALSE.
TEST_F(CSourceFileTest, FirstBufferOfAHeldRangeReadsNothing)
{
    CTempTestFile path("abc\n");
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    ASSERT_TRUE(file.IsHeldWhole());
    EXPECT_TRUE(file.ReadFirstBuffer());
    EXPECT_EQ(file.m_pReadBuf, nullptr) << "no read buffer for a held range";
    // The four bytes hold no NUL, yet the note is 1. For a held range, 1 therefore does not mean
    // that a NUL was found.
    EXPECT_EQ(file.m_bContainNull, 1);
    EXPECT_EQ(file.m_bCheckNull, 1);
    // All 4 bytes count as consumed, so nothing is left to bring in.
    EXPECT_EQ(file.ReadBufCheckNullA(4), S_FALSE);
    EXPECT_EQ(file.m_bContainNull, 1) << "an answer of 1 leaves the note alone";
}

TEST_F(CSourceFileTest, FirstBufferOfAnEmptyRange)
{
    CTempTestFile path("");
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65001, cp), S_OK);
    // An empty range is a success with zero bytes, not a failure; m_bAtEnd is already 1 after this
    // first call.
    EXPECT_TRUE(file.ReadFirstBuffer());
    EXPECT_EQ(file.m_bAtEnd, 1);
    EXPECT_EQ(file.m_nDataSize, 0u);
    // The consumed count is far larger than the zero bytes present, and the answer is still
    // S_FALSE.
    EXPECT_EQ(file.ReadBufCheckNullA(FileBlockBytes), S_FALSE);
}

// Streamed files (views refused): the first buffer of each family, with a mark and from an
// offset, and whether a NUL in the first buffer is noted.
TEST_F(CSourceFileTest, StreamedFirstBufferSkipsMarkAndNotesNul)
{
    struct CCase {
        const char* name;
        std::string bytes;
        uint64_t start;
        uint32_t codePage;
        uint32_t detectFlags;
        int64_t readOffset;
        uint8_t containNull;
    };
    // In the UTF-16 rows a NUL is a whole zero unit: "z\0" leaves the note at 0, while the final
    // "\0\0" sets it. Starting at 6 lands past the mark, on "y\0", so nothing is skipped and the
    // read offset is 0. The last two rows hold the same bytes as bytes_with_nul but expect no
    // note, so the code page decides whether a NUL counts.
    const CCase cases[] = {
        {"utf16_mark_whole", std::string("\xFF\xFEz\0\n\0", 6), 0, 0, 3, 2, 0},
        {"utf16_mark_from_offset", std::string("\xFF\xFEz\0\n\0y\0", 8), 6, 0, 3, 0, 0},
        {"utf16_nul_unit", std::string("\xFF\xFEz\0\0\0", 6), 0, 0, 3, 2, 1},
        {"utf8_mark", "\xEF\xBB\xBFok", 0, 0, 3, 3, 0},
        {"bytes_with_nul", std::string("a\0b", 3), 0, 1252, 0, 0, 1},
        {"binary_ascii_never_nul", std::string("a\0b", 3), 0, 65539, 0, 0, 0},
        {"hex_view_never_nul", std::string("a\0b", 3), 0, 65540, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempTestFile path(c.bytes);
        // The seam must be in place before Open, which is where the way of holding the range is
        // chosen.
        CMapSeam seam(-1);
        g_HostSettings.m_nMemoryThreshold = 101;
        g_nMaxMemoryFile = 0;  // nothing fits: the range is streamed
        CMyFile file;
        uint64_t start = c.start, end = ~uint64_t(0);
        uint32_t cp = 0;
        ASSERT_EQ(Open(file, path.Path(), start, end, c.codePage, cp, 0, 2, nullptr, c.detectFlags), S_OK);
        // The reader is picked from the flags set by Open, not from the row's code page: the
        // UTF-16 rows pass 0 and are recognised by detection.
        const bool ok = file.m_bUnicode ? file.ReadFirstBufferW()
                        : file.m_bBinaryHex ? file.ReadFirstBufferHex()
                                            : file.ReadFirstBuffer();
        ASSERT_TRUE(ok);
        EXPECT_EQ(file.m_nStorage, StorageStreamed);
        EXPECT_EQ(file.m_pRead - file.m_pData, c.readOffset);
        EXPECT_EQ(file.m_bContainNull, c.containNull);
        // The mark stays in the data and only m_pRead moves past it, by 2 bytes for UTF-16 and 3
        // for UTF-8.
        EXPECT_EQ(std::string(file.m_pData, file.m_pDataEnd), c.bytes.substr(c.start));
    }
}

// A streamed file larger than one buffer: the kept tail moves to the front, each refill
// notes NUL in its data, and the last refill answers 1.
TEST_F(CSourceFileTest, RefillsKeepTheTailAndNoteNulPerBuffer)
{
    const uint64_t Mi = 1048576;
    // This must be a copy, because NULs are written into it below.
    std::string bytes = BigBytes();
    bytes[1000] = '\0';
    // The NULs sit near the two ends, so the middle buffer holds neither and its note has to drop
    // back to 0.
    bytes[100 * Mi - 10] = '\0';
    CTempTestFile path(bytes);
    CMapSeam seam(-1);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 1252, cp, 0, 2, nullptr, 0), S_OK);
    ASSERT_TRUE(file.ReadFirstBuffer());
    EXPECT_EQ(file.m_bContainNull, 1) << "the first buffer is examined too";
    EXPECT_EQ(file.m_nDataSize, FileBlockBytes);

    struct CStep {
        // Counted from the start of the current buffer, not of the file.
        uint64_t consumed;
        uint64_t dataStart, dataSize;
        uint8_t atEnd, containNull;
    };
    // Step one drops 32 Mi, so the data covers 32 Mi to 96 Mi. Step two drops all but 4096 bytes
    // of that, so the data starts at 96 Mi - 4096 and takes in the last 4 Mi of the file, which
    // gives 4 Mi + 4096 bytes. Each step relies on the state left by the one before.
    const CStep steps[] = {
        {32 * Mi, 32 * Mi, 64 * Mi, 0, 0},
        {64 * Mi - 4096, 96 * Mi - 4096, 4 * Mi + 4096, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.consumed);
        ASSERT_EQ(file.ReadBufCheckNullA(s.consumed), S_OK);
        EXPECT_EQ(file.m_nDataStart, s.dataStart);
        EXPECT_EQ(file.m_nDataSize, s.dataSize);
        EXPECT_EQ(file.m_pRead, file.m_pData);
        EXPECT_EQ(file.m_bAtEnd, s.atEnd);
        EXPECT_EQ(file.m_bContainNull, s.containNull);
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of data.
        EXPECT_TRUE(std::string(file.m_pData, file.m_nDataSize) == bytes.substr(s.dataStart, s.dataSize));
    }
    EXPECT_EQ(file.ReadBufCheckNullA(file.m_nDataSize), S_FALSE);
    EXPECT_EQ(file.m_bContainNull, 1) << "an answer of 1 leaves the note alone";
}

// A NUL unit of a streamed UTF-16 file that stays in the kept tail is noted again.
TEST_F(CSourceFileTest, Utf16RefillsNoteNulInTheKeptTail)
{
    const uint64_t Mi = 1048576;
    std::string bytes = BigBytes();
    // At an odd offset the two zero bytes would fall into two neighbouring units, and neither need
    // be zero.
    const uint64_t nul = 64 * Mi - 1000;  // even: one whole unit
    bytes[nul] = bytes[nul + 1] = '\0';
    CTempTestFile path(bytes);
    CMapSeam seam(-1);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 65537, cp, 0, 2, nullptr, 0), S_OK);
    ASSERT_TRUE(file.ReadFirstBufferW());
    EXPECT_EQ(file.m_bContainNull, 1);
    struct CStep {
        uint64_t consumed;
        uint64_t dataStart;
        uint8_t containNull;
    };
    // After the first step the buffer starts at 32 Mi, so the NUL at 64 Mi - 1000 is in the tail
    // that was kept, not in newly read bytes. The second step starts at 96 Mi - 4096, past it, and
    // the note clears.
    const CStep steps[] = {{32 * Mi, 32 * Mi, 1}, {64 * Mi - 4096, 96 * Mi - 4096, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.consumed);
        ASSERT_EQ(file.ReadBufCheckNullW(s.consumed), S_OK);
        EXPECT_EQ(file.m_nDataStart, s.dataStart);
        EXPECT_EQ(file.m_bContainNull, s.containNull);
        EXPECT_TRUE(std::string(file.m_pData, file.m_nDataSize) == bytes.substr(s.dataStart, file.m_nDataSize));
    }
}

TEST_F(CSourceFileTest, PartialViewsStepThroughTheRange)
{
    const std::string& bytes = BigBytes();
    CTempTestFile path(bytes);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 1252, cp, 0, 2, nullptr, 0), S_OK);
    // No seam here: views can be mapped, so the same large file is stepped through by views
    // instead of being streamed.
    ASSERT_EQ(file.m_nStorage, StoragePartialViews);
    EXPECT_EQ(file.m_bFirstView, 1);
    EXPECT_EQ(ReadAllThroughRefills(file) == bytes, true);
    EXPECT_EQ(file.m_bFirstView, 0);
    EXPECT_EQ(file.m_nMemoryCharged, FileBlockBytes) << "views are charged once, at set-up";
}

TEST_F(CSourceFileTest, NextViewThatCannotBeMappedEndsTheViews)
{
    const std::string& bytes = BigBytes();
    CTempTestFile path(bytes);
    g_HostSettings.m_nMemoryThreshold = 0;
    CMyFile file;
    uint64_t start = 0, end = ~uint64_t(0);
    uint32_t cp = 0;
    ASSERT_EQ(Open(file, path.Path(), start, end, 1252, cp, 0, 2, nullptr, 0), S_OK);
    ASSERT_TRUE(file.ReadFirstBuffer());
    // Created only after the first view is mapped, so that the refusal hits the refill and not
    // Open.
    CMapSeam seam(-1);
    EXPECT_EQ(file.ReadBufCheckNullA(file.m_nDataSize), E_NEXT_VIEW);
    // The failure also drops the storage kind, the mapping and the read pointer, so a caller
    // cannot go on reading from the old view.
    EXPECT_EQ(file.m_nStorage, StorageNone);
    EXPECT_EQ(file.m_hMap, nullptr);
    EXPECT_EQ(file.m_pRead, nullptr);
}

TEST_F(CSourceFileTest, WorkerBuffersFollowHowTheFileIsHeld)
{
    struct CCase {
        const char* name;
        bool heldWhole;
        bool tempFile;
        bool staging;
        bool noRead;
        bool window;
        bool stagingBuf;
    };
    // A staging buffer needs both the staging request and a temporary line file. A window needs a
    // file that is not held whole, and either reading allowed or a staging buffer: the fifth row
    // gets one despite noRead, the third row does not.
    const CCase cases[] = {
        {"held_whole_reads_in_place", true, false, false, false, false, false},
        {"streamed_gets_a_window", false, false, false, false, true, false},
        {"no_read_no_staging", false, false, false, true, false, false},
        {"staging_without_line_file", false, false, true, false, true, false},
        {"staging_with_line_file", false, true, true, true, true, true},
        {"held_whole_staging", true, true, true, false, false, true},
    };
    CTempTestFile path("one\ntwo\n");
    g_HostSettings.m_nMemoryThreshold = 101;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document per row keeps one row's temporary line file from reaching the next.
        CTestDoc doc;
        uint64_t start = 0, end = ~uint64_t(0);
        uint32_t cp = 0;
        CMapSeam seam(c.heldWhole ? 0 : -1);
        g_nMaxMemoryFile = c.heldWhole ? g_nMaxMemoryFile : 0;
        ASSERT_EQ(Open(doc.m_File, path.Path(), start, end, 65001, cp), S_OK);
        ASSERT_EQ(doc.m_File.IsHeldWhole(), c.heldWhole);
        if (c.tempFile) {
            doc.AppendLines({u"x"});
            doc.m_TempLineFile.SetGeometryForTest(12, 4);
            ASSERT_EQ(doc.SetWriteTempSub(), 1);
        }
        // Set before the buffers are constructed, since the constructor does the allocating.
        doc.SetStagingBytesForTest(4096);
        CThreadBuf buffers(&doc, c.staging, c.noRead);
        EXPECT_EQ(buffers.m_window.m_pBuf != nullptr, c.window);
        // Holds for every row: even an allocated window starts with no block in it.
        EXPECT_EQ(buffers.m_window.m_nBlock, -1);
        EXPECT_EQ(buffers.m_pStaging != nullptr, c.stagingBuf);
        // Rows that are not held set the limit to 0, and a held row keeps whatever value it finds.
        // Without this reset the last row would inherit 0 and fail to be held whole.
        g_nMaxMemoryFile = m_nMaxFile;
    }
}

}  // namespace
