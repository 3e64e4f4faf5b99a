// The source file's block reads with 4 KiB blocks: ranges inside one block, across
// blocks, direct reads, the whole-file view, and a file that shrank under us.

#include "tests/support/document/test_doc.h"

#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The letters repeat every 26 bytes, and 4096 is no multiple of 26, so the same offset in the next
// block holds another letter and a read from the wrong block shows.
std::string Bytes(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + (i * 7) % 26);
    return s;
}

TEST(MyFile, RangesThroughWindowsAndTheWholeView)
{
    const std::string bytes = Bytes(10000);
    CTempTestFile path(bytes);
    for (int mapped = 0; mapped < 2; ++mapped) {
        SCOPED_TRACE(mapped ? "mapped whole" : "block windows");
        CMyFile file;
        file.SetBlockShiftForTest(12);
        ASSERT_EQ(file.Open(path.Path()), ov::S_OK);
        file.SetBlockShiftForTest(12);
        // 10000 bytes fill blocks 0 and 1 and leave 1808 bytes in block 2.
        EXPECT_EQ(file.m_nLastBlock, 2);
        EXPECT_EQ(file.m_nLastBlockLen, 10000u - 8192u);
        if (mapped) {
            ASSERT_TRUE(file.MapWhole());
        }
        struct CCase {
            const char* name;
            uint64_t pos, n;
            bool direct;
        };
        // The range across blocks takes 96 bytes of block 0 and 204 of block 1.
        const CCase cases[] = {
            {"inside_block", 100, 200, false},
            {"across_blocks", 4000, 300, false},
            {"direct", 5000, 50, true},
            {"last_block_tail", 9990, 10, false},
        };
        CReadWindow window;
        window.m_pBuf = file.AllocWindow();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Even that range has to come back as one contiguous run, since it is shorter than a
            // block.
            const char* p = file.MapRange(c.pos, c.n, c.direct, window);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(p, c.n), bytes.substr(c.pos, c.n));
            std::string copy(c.n, '\0');
            ASSERT_TRUE(file.ReadRange(copy.data(), c.pos, c.n, c.direct, window));
            EXPECT_EQ(copy, bytes.substr(c.pos, c.n));
        }
        std::string all(bytes.size(), '\0');
        ASSERT_TRUE(file.ReadRangeUnlocked(all.data(), 0, all.size(), false, window));
        EXPECT_EQ(all, bytes);
        // 5000 bytes are more than the 4096 of a block, so a window cannot hold them, while the
        // whole view can point at any range.
        EXPECT_EQ(file.MapRange(0, 5000, false, window) == nullptr, !mapped) << "at most one block unless mapped";
        ov::AlignedFree(window.m_pBuf);
    }
}

TEST(MyFile, AShortBlockReadFails)
{
    const std::string bytes = Bytes(10000);
    CTempTestFile path(bytes);
    CMyFile file;
    file.SetBlockShiftForTest(12);
    ASSERT_EQ(file.Open(path.Path()), ov::S_OK);
    file.SetBlockShiftForTest(12);
    // A second handle cuts the file to 5000 bytes after the first one has taken its size as 10000.
    ov::FileHandle shrink = ov::InvalidFileHandle();
    ASSERT_EQ(ov::OpenFileWrite(path.Path(), 1, shrink), ov::S_OK);
    ASSERT_TRUE(ov::SeekFile(shrink, 5000));
    ASSERT_TRUE(ov::SetFileEnd(shrink));
    ov::CloseFile(shrink);
    // Block 0 lies wholly before the cut and still reads.
    EXPECT_NE(file.GetBytes(100, 10), nullptr);
    // Block 1 has 904 of its 4096 bytes left, and the range starts at 5096, past the cut.
    EXPECT_EQ(file.GetBytes(4096 + 1000, 10), nullptr) << "block 1 now ends early";
    std::string copy(10, '\0');
    EXPECT_FALSE(ReadBackingFile(file, copy.data(), 9000, 10, true, nullptr));
}

}  // namespace
