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

// The growth rule's sizes: room for the used length, the line and 67 units, times 16 below
// 2^20 units and times 2 above, plus 256 units of slack.
TEST(FindBuffersTest, AppendGrowthSizes)
{
    struct CCase {
        const char* name;
        int64_t n;
        int64_t capacity;
    };
    const CCase cases[] = {
        {"ten_units_into_empty", 10, (10 + 67) * 16 + 256},
        {"just_below_2_20", 1048576 - 68, (1048576 - 1) * 16 + 256},
        {"at_2_20", 1048576 - 67, 1048576 * 2 + 256},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFindWideBuf buf;
        const std::u16string text(size_t(c.n), u'x');
        AppendWideBuf(buf, text.data(), c.n);
        EXPECT_EQ(buf.m_n, c.capacity);
        EXPECT_EQ(buf.m_nUsed, c.n);
        // Room for the next append of the same size without growing when it fits.
        char16_t* before = buf.m_p;
        AppendWideBuf(buf, u"", 0);
        EXPECT_EQ(buf.m_p, before);
    }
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

// A buffer whose room passes what is kept between finds is freed, one at the kept room or
// below keeps its storage; nested holds give the room back only as the outermost one ends.
TEST(FindBuffersTest, RoomPastTheKeptSizeIsGivenBackAtTheOutermostHoldsEnd)
{
    std::thread([] {
        CFindBuffers& b = ov::ThreadFindBuffers();
        const int64_t keptUnits = FindBufferKeptBytes / 2;
        auto fill = [&] {
            ResizeWideBuf(b.m_buf4, keptUnits - 256);  // exactly the kept room with its slack
            ResizeWideBuf(b.m_buf3, keptUnits);        // past it
            ResizeQwordBuf(b.m_table, FindBufferKeptBytes / 8);
        };
        fill();
        GiveBackGrownFindBuffers(b);
        EXPECT_NE(b.m_buf4.m_p, nullptr);
        EXPECT_EQ(b.m_buf4.m_n, keptUnits);
        EXPECT_EQ(b.m_buf3.m_p, nullptr);
        EXPECT_EQ(b.m_buf3.m_n, 0);
        EXPECT_EQ(b.m_table.m_p, nullptr);
        {
            const ov::CFindBuffersHold outer;
            {
                const ov::CFindBuffersHold inner;
                fill();
            }
            EXPECT_NE(b.m_buf3.m_p, nullptr) << "an inner hold's end keeps the room";
        }
        EXPECT_EQ(b.m_buf3.m_p, nullptr) << "the outermost hold's end gives it back";
        EXPECT_NE(b.m_buf4.m_p, nullptr);
    }).join();
}

}  // namespace
