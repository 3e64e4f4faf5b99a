#include "core/search/find_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

// Each thread has its own pair of line buffers, empty at first and separate.
TEST(FindBuffersTest, EachThreadHasItsOwnEmptyPair)
{
    CFindBuffers* mine = &ov::ThreadFindBuffers();
    CFindBuffers* other = nullptr;
    bool otherEmpty = false;
    std::thread([&] {
        other = &ov::ThreadFindBuffers();
        otherEmpty = other->m_buf4.m_p == nullptr && other->m_buf3.m_p == nullptr;
    }).join();
    EXPECT_NE(mine, other);
    EXPECT_TRUE(otherEmpty);
    EXPECT_NE(&mine->m_buf3, &mine->m_buf4);
}

TEST(FindBuffersTest, ResizeGivesAlignedRoomWithSlack)
{
    CFindWideBuf wide;
    char16_t* p = ResizeWideBuf(wide, 100);
    EXPECT_EQ(wide.m_n, 356);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    p[355] = u'x';
    CFindQwordBuf table;
    int64_t* q = ResizeQwordBuf(table, 9);
    EXPECT_EQ(table.m_n, 265);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    FreeAlignedBuf(wide);
    FreeAlignedBuf(table);
    EXPECT_EQ(wide.m_p, nullptr);
    EXPECT_EQ(wide.m_n, 0);
    EXPECT_EQ(table.m_p, nullptr);
}

// Appending keeps what was appended before across growth steps (x16 small, x2 large).
TEST(FindBuffersTest, AppendKeepsContentsAcrossGrowth)
{
    CFindWideBuf buf;
    std::u16string expected;
    const std::u16string piece(1000, u'a');
    for (int i = 0; i < 3000; ++i) {
        std::u16string p = piece;
        p[0] = char16_t(u'A' + i % 26);
        AppendWideBuf(buf, p.data(), int64_t(p.size()));
        expected += p;
    }
    ASSERT_EQ(buf.m_nUsed, int64_t(expected.size()));
    EXPECT_GE(buf.m_n, buf.m_nUsed + 32);
    EXPECT_EQ(std::u16string(buf.m_p, size_t(buf.m_nUsed)), expected);
}

TEST(FindBuffersTest, LineCopyGrowsOnlyWhenNeeded)
{
    CFindWideBuf buf;
    ReserveLineCopy(buf, 10);
    EXPECT_EQ(buf.m_n, 10 + 99 + 256);
    const char16_t* before = buf.m_p;
    ReserveLineCopy(buf, 200);
    EXPECT_EQ(buf.m_p, before);
    ReserveLineCopy(buf, 300);
    EXPECT_EQ(buf.m_n, 300 + 99 + 256);
}

}  // namespace
