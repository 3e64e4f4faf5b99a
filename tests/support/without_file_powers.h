#pragma once
// Checks of what a user meets at a file the modes keep closed, run as the modes decide for
// any user even when the tests run as root (root reads and writes past modes).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ov::test {

/// Takes from this process the power to read, write and search past file modes that root
/// holds, so the modes decide for it as for any user (its own owner bits still apply).
/// False when the process cannot give it up.
inline bool GiveUpReadingPastModes()
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

/// Runs checks where the file modes decide: at once for a user other than root, else in a
/// forked child that gave up root's power over them, whose failures fail the test (the
/// child's own messages are its output).
inline void RunWhereModesDecide(const std::function<void()>& checks)
{
    if (::geteuid() != 0) {
        checks();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!GiveUpReadingPastModes())
            std::_Exit(2);
        checks();
        std::_Exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status << " (1: a check failed, 2: the power stays)";
}

}  // namespace ov::test
