// A check of the calling thread's allocation countdown (the replaced operator new is
// tests/support/alloc/replaced_new.cpp).
#include "tests/support/alloc/alloc_countdown.h"

#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <memory>

TEST(AllocationCountdown, OnlyTheKthAllocationOfTheArmedThreadFails)
{
    CAllocationCountdown fail(3);
    int made = 0;
    auto allocate = [&] {
        for (int i = 0; i < 5; ++i) {
            (void)std::make_unique<char[]>(16);
            ++made;
        }
    };
    EXPECT_FALSE(ov::CallCatchNoMemory(allocate));
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(fail.Fired());
    EXPECT_TRUE(ov::CallCatchNoMemory(allocate)) << "it fails once";
}
