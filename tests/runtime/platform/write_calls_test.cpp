/*
 * Swaps the active table of write calls for one whose fsync fails and checks that scopes nest: the
 * end of a scope brings back the table that was active before it. Tables are compared by address,
 * so a scope uses the caller's table in place and that table must outlive it. A last test calls
 * the default table with arguments the system must refuse.
 */
#include "core/runtime/platform/write_calls.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

int g_nFsyncCalls = 0;

int FailingFsync(int)
{
    ++g_nFsyncCalls;
    errno = EIO;
    return -1;
}

TEST(WriteCalls, ScopedTableIsActiveForItsLifetimeOnly)
{
    const ov::CWriteFileCalls& real = ov::DefaultWriteFileCalls();
    EXPECT_EQ(&ov::WriteFileCalls(), &real);
    ov::CWriteFileCalls failing = real;
    failing.pfnFsync = FailingFsync;
    {
        ov::CScopedWriteFileCalls scope(failing);
        EXPECT_EQ(&ov::WriteFileCalls(), &failing);
        errno = 0;
        EXPECT_EQ(ov::WriteFileCalls().pfnFsync(-1), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(g_nFsyncCalls, 1);
        {
            ov::CScopedWriteFileCalls inner(real);
            EXPECT_EQ(&ov::WriteFileCalls(), &real);
        }
        EXPECT_EQ(&ov::WriteFileCalls(), &failing);
    }
    EXPECT_EQ(&ov::WriteFileCalls(), &real);
}

TEST(WriteCalls, DefaultTableReachesTheSystem)
{
    const auto& calls = ov::DefaultWriteFileCalls();
    errno = 0;
    EXPECT_EQ(calls.pfnFsync(-1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(calls.pfnUnlink("/nonexistent-dir-orvane/x"), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
