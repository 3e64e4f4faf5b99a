// A check of the view tests' replaced operator new (alloc_failure.cpp): only what it is armed
// for fails.
#include "tests/view/alloc_failure.h"

#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

namespace {
/// Where each block is shown: the compiler may leave out a block no one sees, as the replaced
/// operator new is defined in another file.
char* volatile g_pSeen = nullptr;
/// Allocates a block of size bytes through operator new and lets it go.
void Allocate(size_t size)
{
    auto block = std::make_unique<char[]>(size);
    g_pSeen = block.get();
}
}  // namespace

TEST(AllocFailure, OnlyLargeAllocationsFailWhileArmed)
{
    CFailLargeAllocations fail(1 << 20);
    auto large = [] { Allocate(2 << 20); };
    auto small = [] { Allocate(64); };
    EXPECT_FALSE(ov::CallCatchNoMemory(large));
    EXPECT_TRUE(ov::CallCatchNoMemory(small));
}

TEST(AllocFailure, TheCountedAllocationAloneFails)
{
    auto small = [] { Allocate(8); };
    CFailOneAllocation fail(2);
    EXPECT_TRUE(ov::CallCatchNoMemory(small));
    EXPECT_FALSE(CFailOneAllocation::Spent());
    EXPECT_FALSE(ov::CallCatchNoMemory(small));
    EXPECT_TRUE(CFailOneAllocation::Spent());
    EXPECT_TRUE(ov::CallCatchNoMemory(small)) << "one allocation fails, not the ones after it";
}
