// The worker pool with memory running out: made at first use, it allocates nothing then,
// so an entry whose first use meets no memory neither raises nor throws from the making,
// and the pool works afterwards. Each case runs in a process of its own (the pool is made
// once per process).

#include "core/document/workpool/work_pool.h"
#include "core/runtime/platform/no_memory.h"
#include "tests/support/alloc/alloc_failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

void CountRun(void* arg)
{
    auto& runs = *static_cast<std::atomic<int>*>(arg);
    runs.fetch_add(1);
    runs.notify_all();
}

/// Submits an item with the at-th allocation failing (no scope of the caller's around it):
/// the item is queued (a worker runs it) or refused (the caller runs it). Ends the process
/// with 3 when an exception left the pool.
void SubmitFailing(int64_t at, std::atomic<int>& runs)
{
    bool queued = false;
    try {
        const CFailOneAllocation fail(at);
        queued = ov::SubmitWork(&CountRun, &runs);
    } catch (...) {
        std::_Exit(3);
    }
    if (!queued)
        CountRun(&runs);
}

/// Waits until n items ran (a pool that lost one never ends: the test's timeout tells).
void WaitForRuns(const std::atomic<int>& runs, int n)
{
    for (int seen = runs.load(); seen < n; seen = runs.load())
        runs.wait(seen);
}

/// The pool's first use with each allocation failing in turn, no scope around it.
[[noreturn]] void FirstUseWithoutScope()
{
    std::atomic<int> runs{0};
    constexpr int Tries = 6;
    for (int at = 1; at <= Tries; ++at)
        SubmitFailing(at, runs);
    WaitForRuns(runs, Tries);
    std::_Exit(runs.load() == Tries ? 0 : 4);
}

/// The pool's first use under the caller's out-of-memory scope with its first allocation
/// failing, then uses with memory enough: each item runs once.
[[noreturn]] void FirstUseUnderScope()
{
    std::atomic<int> runs{0};
    bool queued = false;
    auto submit = [&] { queued = ov::SubmitWork(&CountRun, &runs); };
    bool returned = false;
    {
        const CFailOneAllocation fail(1);
        returned = ov::CallCatchNoMemory(submit);
    }
    if (!returned)
        std::_Exit(5);  // the making raised into the caller's scope
    if (!queued)
        CountRun(&runs);
    for (int k = 0; k < 3; ++k)
        if (!ov::SubmitWork(&CountRun, &runs))
            CountRun(&runs);
    WaitForRuns(runs, 4);
    std::_Exit(runs.load() == 4 ? 0 : 4);
}

TEST(WorkPoolMemory, AFirstUseOutOfMemoryLeavesNoExceptionAndThePoolWorks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstUseWithoutScope(), testing::ExitedWithCode(0), testing::HasSubstr(""));
}

TEST(WorkPoolMemory, AFirstUseOutOfMemoryUnderAScopeRaisesNothingAndThePoolWorks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstUseUnderScope(), testing::ExitedWithCode(0), testing::HasSubstr(""));
}

}  // namespace
