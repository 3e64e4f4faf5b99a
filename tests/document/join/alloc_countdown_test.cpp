// The replaced global operator new of the document tests (see alloc_countdown.h), and a
// check of it. It lives in a file of its own so that no caller inlines it next to a
// deallocation.
#include "tests/document/join/alloc_countdown.h"

#include "core/runtime/platform/no_memory.h"

#include <cstdlib>

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <new>

namespace {
/// Allocations left before the failing one (0: not armed), and whether it came.
thread_local int64_t t_nLeft = 0;
thread_local bool t_bFired = false;

/// True when this allocation is the one to fail.
bool FailNow()
{
    if (t_nLeft <= 0 || --t_nLeft != 0)
        return false;
    t_bFired = true;
    return true;
}
}  // namespace

CAllocationCountdown::CAllocationCountdown(int64_t k)
{
    t_bFired = false;
    t_nLeft = k;
}

CAllocationCountdown::~CAllocationCountdown()
{
    t_nLeft = 0;
}

bool CAllocationCountdown::Fired() const
{
    return t_bFired;
}

void* operator new(size_t size)
{
    if (FailNow()) {
        // As the core's new-handler does: escape to the innermost scope that can give up.
        if (ov::GetNoMemoryScope())
            ov::RaiseNoMemory();
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new[](size_t size) { return operator new(size); }
// The non-throwing forms too: left to the runtime (a sanitizer's among them), their blocks
// would reach the free below from another allocator.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (FailNow())
        return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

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
