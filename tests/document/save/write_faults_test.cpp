/*
 * Drives the fault injector through the table of file calls, on real files in the temporary
 * folder. A rule picks a kind of call and its position in that kind's count; return values, errno
 * and the counts show which calls it hit.
 */
#include "tests/support/document/write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(WriteFaults, FailsTheKthCallOfAKindOnly)
{
    std::string path = testing::TempDir() + "write_faults_test.bin";
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Pwrite, 2, ENOSPC);
    const auto& calls = ov::WriteFileCalls();
    int fd = calls.pfnOpen(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(calls.pfnPwrite(fd, "ab", 2, 0), 2);
    // Cleared so that ENOSPC below can only come from the failing call.
    errno = 0;
    EXPECT_EQ(calls.pfnPwrite(fd, "cd", 2, 2), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(calls.pfnPwrite(fd, "ef", 2, 2), 2);
    // The failed call is counted too.
    EXPECT_EQ(faults.Calls(EWriteCall::Pwrite), 3u);
    EXPECT_EQ(faults.Calls(EWriteCall::Pwritev), 0u);
    EXPECT_EQ(calls.pfnClose(fd), 0);
    EXPECT_EQ(calls.pfnUnlink(path.c_str()), 0);
}

TEST(WriteFaults, StickyAndShortRules)
{
    std::string path = testing::TempDir() + "write_faults_test2.bin";
    CWriteFaultInjector faults;
    faults.FailAt(EWriteCall::Fsync, 1, EIO, true);
    faults.ShortAt(EWriteCall::Pwritev, 1, 3);
    const auto& calls = ov::WriteFileCalls();
    int fd = calls.pfnOpen(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    iovec parts[2] = {{const_cast<char*>("ab"), 2}, {const_cast<char*>("cd"), 2}};
    // The parts hold 2 + 2 = 4 bytes; the rule cuts only the first call, to 3.
    EXPECT_EQ(calls.pfnPwritev(fd, parts, 2, 0), 3);
    EXPECT_EQ(calls.pfnPwritev(fd, parts, 2, 0), 4);
    EXPECT_EQ(calls.pfnFsync(fd), -1);
    // The sticky rule still fails the call after the first.
    EXPECT_EQ(calls.pfnFsync(fd), -1);
    EXPECT_EQ(calls.pfnClose(fd), 0);
    EXPECT_EQ(calls.pfnUnlink(path.c_str()), 0);
}

}  // namespace
