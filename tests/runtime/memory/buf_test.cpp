// Tests of the scratch buffer.

#include "core/runtime/memory/buf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

namespace {

using CWideBuf = CBuf<char16_t, int, false, false>;
using CByteBuf = CBuf<char, unsigned long, false, false>;
// The find-in-files workers' decode buffer.
using CDecodeBuf = CBuf<char16_t, unsigned long, true, true>;

TEST(BufTest, GetBufAddsSlackAndReplaces)
{
    CWideBuf buf;
    EXPECT_EQ(buf.m_p, nullptr);
    EXPECT_EQ(buf.m_n, 0);
    char16_t* p = buf.GetBuf(0);
    EXPECT_EQ(buf.m_n, 256);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    p[255] = u'x';
    p = buf.GetBuf(1000000);  // a mapping now
    EXPECT_EQ(buf.m_n, 1000256);
    p[1000255] = u'y';
    EXPECT_TRUE(buf.GetBufNoThrow(10));
    EXPECT_EQ(buf.m_n, 266);
    buf.Free();
    EXPECT_EQ(buf.m_p, nullptr);
    EXPECT_EQ(buf.m_n, 0);
}

// A heap that cannot give the block: false and an empty buffer, then the next request works.
template <class TBuf>
void ExpectNoThrowFailureLeavesItEmpty()
{
    TBuf buf;
    buf.GetBuf(10);
    EXPECT_FALSE(buf.GetBufNoThrow(1ul << 61));
    EXPECT_EQ(buf.m_p, nullptr);
    EXPECT_EQ(buf.m_n, 0u);
    EXPECT_TRUE(buf.GetBufNoThrow(5));
    EXPECT_EQ(buf.m_n, 261u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buf.m_p) % 64, 0u);
    buf.m_p[260] = 0;
}

TEST(BufTest, NoThrowReportsFailureAndLeavesTheBufferEmpty)
{
    ExpectNoThrowFailureLeavesItEmpty<CByteBuf>();
    ExpectNoThrowFailureLeavesItEmpty<CDecodeBuf>();
}

TEST(BufDeathTest, ImpossibleCountsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* message = "Orvane core: a size or a position that cannot be right";
    EXPECT_DEATH(CWideBuf().GetBuf(-1), testing::HasSubstr(message));
    // n + 256 would not fit the 32-bit count.
    EXPECT_DEATH(CWideBuf().GetBuf(INT_MAX - 100), testing::HasSubstr(message));
    EXPECT_DEATH(CByteBuf().GetBuf(0x7FFFFFFFFFFFFFFFul), testing::HasSubstr(message));
    // Scopes do not catch it.
    EXPECT_DEATH(CByteBuf().GetBufNoThrow(~0ul), testing::HasSubstr(message));
}

}  // namespace
