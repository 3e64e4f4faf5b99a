#include "core/runtime/host/core_globals.h"

#include <gtest/gtest.h>

namespace {

// The find loops' two scratch buffers start empty and are separate.
TEST(CoreGlobalsTest, SharedScratchBuffersStartEmptyAndAreSeparate)
{
    EXPECT_EQ(g_buf3.m_p, nullptr);
    EXPECT_EQ(g_buf3.m_n, 0);
    EXPECT_EQ(g_buf4.m_p, nullptr);
    EXPECT_EQ(g_buf4.m_n, 0);
    char16_t* line = g_buf4.GetBuf(100);
    char16_t* lower = g_buf3.GetBuf(10);
    EXPECT_NE(line, lower);
    EXPECT_EQ(g_buf4.m_n, 356);
    EXPECT_EQ(g_buf3.m_n, 266);
    line[355] = u'x';  // within the slack
    lower[265] = u'y';
    EXPECT_EQ(line[355], u'x');
    g_buf3.Free();
    g_buf4.Free();
    EXPECT_EQ(g_buf4.m_p, nullptr);
}

}  // namespace
