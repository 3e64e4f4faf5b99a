// The heap count, the reserve, the heap limit with its 10-second re-examination,
// VerifyHeapLimit and the owning classes. The clock and the number of heap
// records the "system" can hold are injected.

#include "core/runtime/memory/private_heap.h"

#include "core/runtime/memory/private_heap_internal.h"
#include "core/runtime/memory/verify_heap_limit.h"
#include "core/runtime/platform/no_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ov::detail::LivePrivateHeaps;

// The time in milliseconds that the heap code sees. Tests move it by hand, so the ten-second
// window passes without any waiting.
uint64_t g_nowMs = 0;
uint64_t FakeClock() { return g_nowMs; }

// True only when every slot holds a heap. A partly filled reserve fails both this check and
// ReserveEmpty, so neither is simply the negation of the other.
bool ReserveHeld()
{
    for (auto& slot : g_ahHeapReserve) {
        if (slot.load() == nullptr)
            return false;
    }
    return true;
}

bool ReserveEmpty()
{
    for (auto& slot : g_ahHeapReserve) {
        if (slot.load() != nullptr)
            return false;
    }
    return true;
}

// The count, limit, proof and reserve are process-wide, so each test must hand them back clean.
// SetUp saves the count, and TearDown destroys the collected heaps and resets the rest to fixed
// values.
class HeapLimitTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_nowMs = 1000000;
        ov::detail::SetHeapClock(FakeClock);
        m_nCountBefore = g_lHeapCount.load();
    }
    void TearDown() override
    {
        for (void* h : m_heaps) {
            ov::DestroyPrivateHeap(h);
            // NewPrivateHeap raised the count but DestroyPrivateHeap works below it, so the count
            // is lowered by hand.
            g_lHeapCount.fetch_sub(1);
        }
        ov::detail::SetHeapRecordCap(-1);
        SetHeapLimit(1); // releases the reserve
        // Must follow SetHeapLimit(1), or the next test would start with a limit in force.
        g_lHeapLimit.store(0);
        g_lHeapVerified.store(0);
        g_bHeapReserveMade.store(false);
        // Tests that store a count directly, such as 300, never made those heaps, so the
        // subtraction above cannot restore the value.
        g_lHeapCount.store(m_nCountBefore);
        ov::detail::SetHeapClock(nullptr);
    }
    // Makes heaps through NewPrivateHeap until the count reaches n.
    void GrowHeapCountTo(int64_t n)
    {
        while (g_lHeapCount.load() < n) {
            void* h = NewPrivateHeap(0);
            // A failed creation does not raise the count, so without this stop the loop would
            // never end.
            ASSERT_NE(h, nullptr);
            m_heaps.push_back(h);
        }
    }
    // The injected system holds only `more` heap records beyond the live ones.
    void AllowMoreRecords(int64_t more) { ov::detail::SetHeapRecordCap(LivePrivateHeaps() + more); }
    bool Make()
    {
        void* h = NewPrivateHeap(0);
        if (h)
            m_heaps.push_back(h);
        return h != nullptr;
    }

    int64_t m_nCountBefore = 0;
    std::vector<void*> m_heaps;
};

TEST_F(HeapLimitTest, BelowTheReserveThresholdFailuresSetNoLimit)
{
    int64_t count = g_lHeapCount.load();
    ASSERT_TRUE(Make());
    EXPECT_EQ(g_lHeapCount.load(), count + 1);
    // No record is left, so the next creation fails. With the count below 256 that failure leaves
    // no limit behind.
    AllowMoreRecords(0);
    EXPECT_FALSE(Make());
    EXPECT_EQ(g_lHeapCount.load(), count + 1);
    EXPECT_EQ(g_lHeapLimit.load(), 0);
    EXPECT_FALSE(g_bHeapReserveMade.load());
}

TEST_F(HeapLimitTest, FailureAtTheThresholdSetsTheLimitAndReleasesTheReserve)
{
    GrowHeapCountTo(256);
    // Room for exactly the reserve and one more heap: the first Make uses it up and the second
    // fails. The reserve is not part of the heap count, so the limit becomes 256 + 1 = 257.
    AllowMoreRecords(HeapReserveCount + 1);
    ASSERT_TRUE(Make()); // makes the reserve, then the heap
    EXPECT_TRUE(g_bHeapReserveMade.load());
    EXPECT_TRUE(ReserveHeld());
    EXPECT_FALSE(Make());
    EXPECT_EQ(g_lHeapLimit.load(), 257);
    EXPECT_EQ(g_qwHeapLimitChecked.load(), g_nowMs);
    EXPECT_TRUE(ReserveEmpty());
    EXPECT_EQ(g_lHeapCount.load(), 257);
}

TEST_F(HeapLimitTest, LimitIsReexaminedOnlyAfterTenSeconds)
{
    GrowHeapCountTo(256);
    SetHeapLimit(256);
    uint64_t setAt = g_nowMs;
    // Records are plentiful, so any re-examination would lift the limit at once.
    g_nowMs = setAt + 9999;
    int64_t live = LivePrivateHeaps();
    EXPECT_FALSE(Make());
    EXPECT_EQ(LivePrivateHeaps(), live);
    EXPECT_EQ(g_lHeapLimit.load(), 256);

    // Exactly 10000 ms is enough, while 9999 was not.
    g_nowMs = setAt + 10000;
    EXPECT_TRUE(Make());
    EXPECT_EQ(g_lHeapLimit.load(), 0);
    EXPECT_EQ(g_qwHeapLimitChecked.load(), setAt + 10000);
    EXPECT_TRUE(g_bHeapReserveMade.load()); // cleared by the lift, made again at once
}

TEST_F(HeapLimitTest, FailedReexaminationKeepsTheLimitForAnotherWindow)
{
    GrowHeapCountTo(256);
    SetHeapLimit(256);
    // 32 test heaps are needed; only 20 can be made.
    AllowMoreRecords(20);
    g_nowMs += 10000;
    int64_t live = LivePrivateHeaps();
    EXPECT_FALSE(Make());
    EXPECT_EQ(g_lHeapLimit.load(), 256);
    EXPECT_EQ(g_qwHeapLimitChecked.load(), g_nowMs);
    EXPECT_EQ(LivePrivateHeaps(), live); // the test heaps are gone again

    // Heaps are plentiful again, so only the window can refuse now. It restarted at the failed
    // examination: 5000 ms after that is too early, although 15000 ms have passed since the limit
    // was set.
    ov::detail::SetHeapRecordCap(-1);
    g_nowMs += 5000;
    EXPECT_FALSE(CheckHeapLimit());
    g_nowMs += 5000;
    EXPECT_TRUE(CheckHeapLimit());
    EXPECT_EQ(g_lHeapLimit.load(), 0);
}

TEST_F(HeapLimitTest, FewerHeapsThanTheLimitCreateNormally)
{
    GrowHeapCountTo(256);
    SetHeapLimit(300);
    EXPECT_TRUE(Make());
    EXPECT_EQ(g_lHeapLimit.load(), 300);
}

TEST_F(HeapLimitTest, AnExistingLimitIsNeverReplaced)
{
    SetHeapLimit(400);
    g_nowMs += 50;
    SetHeapLimit(300);
    EXPECT_EQ(g_lHeapLimit.load(), 400);
    // The second call leaves the time alone too, so repeated failures cannot push the next
    // examination further away.
    EXPECT_EQ(g_qwHeapLimitChecked.load(), g_nowMs - 50);
}

TEST_F(HeapLimitTest, VerifyHeapLimit)
{
    struct CCase {
        const char* name;
        int64_t nCount;       // heap count
        int64_t nLimit;       // limit before the call
        int64_t nVerified;    // g_lHeapVerified before the call
        int64_t nMoreRecords; // test heaps the system can still hold (-1: any number)
        bool bExpected;
        int64_t nLimitAfter;
        int64_t nVerifiedAfter;
    };
    // The rows put the needed margin at 64 heaps: with a count of 300, a proof or limit of 364
    // passes and 363 does not. All 128 test heaps give a proof of 300 + 128 = 428. Fewer set a
    // limit at the count plus those made: 100 give 400, which passes, and 10 give 310, which
    // fails.
    const CCase cases[] = {
        {"few_heaps", 255, 0, 0, 0, true, 0, 0},
        {"proved_by_128_test_heaps", 300, 0, 0, -1, true, 0, 428},
        {"already_proved", 300, 0, 364, 0, true, 0, 364},
        {"proof_too_old", 300, 0, 363, -1, true, 0, 428},
        {"no_test_heap", 300, 0, 0, 0, false, 300, 0},
        {"enough_test_heaps_for_the_margin", 300, 0, 0, 100, true, 400, 0},
        {"too_few_test_heaps", 300, 0, 0, 10, false, 310, 0},
        {"limit_far_enough", 300, 364, 0, 0, true, 364, 0},
        {"limit_too_close_within_window", 300, 363, 0, -1, false, 363, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_lHeapCount.store(c.nCount);
        g_lHeapLimit.store(c.nLimit);
        // Every limit in the table counts as just checked, so none is old enough to be lifted.
        g_qwHeapLimitChecked.store(g_nowMs);
        g_lHeapVerified.store(c.nVerified);
        ov::detail::SetHeapRecordCap(c.nMoreRecords < 0 ? -1 : LivePrivateHeaps() + c.nMoreRecords);
        int64_t live = LivePrivateHeaps();
        EXPECT_EQ(VerifyHeapLimit(), c.bExpected);
        EXPECT_EQ(g_lHeapLimit.load(), c.nLimitAfter);
        EXPECT_EQ(g_lHeapVerified.load(), c.nVerifiedAfter);
        EXPECT_EQ(LivePrivateHeaps(), live);
        ov::detail::SetHeapRecordCap(-1);
    }
}

TEST_F(HeapLimitTest, VerifyLiftsAnOldLimitWhenHeapsCanBeMade)
{
    g_lHeapCount.store(300);
    // Only 20 above the count, too close to pass by margin; the call succeeds because the limit
    // has aged 10000 ms.
    SetHeapLimit(320);
    g_nowMs += 10000;
    EXPECT_TRUE(VerifyHeapLimit());
    EXPECT_EQ(g_lHeapLimit.load(), 0);
    EXPECT_EQ(g_lHeapVerified.load(), 428);
}

TEST_F(HeapLimitTest, OwnersCountTheirHeapAndDestroyIt)
{
    int64_t count = g_lHeapCount.load();
    int64_t live = LivePrivateHeaps();
    {
        CMyHeap<char16_t, 4u, 16ul> text;
        EXPECT_EQ(text.m_hHeap, nullptr);
        void* p = text.Alloc(100);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(g_lHeapCount.load(), count + 1);
        void* heap = text.m_hHeap;
        text.Alloc(10);
        EXPECT_EQ(text.m_hHeap, heap);
        EXPECT_EQ(ov::PrivateHeapSize(heap, p), 100u);

        // Destroyed before text, as the later declaration. The borrowed flag keeps it from
        // destroying a heap that text still owns and will destroy itself.
        CMyHeap<char, 0u, 16ul> borrowed;
        borrowed.m_hHeap = heap;
        borrowed.m_bBorrowed = true;
    }
    EXPECT_EQ(g_lHeapCount.load(), count);
    EXPECT_EQ(LivePrivateHeaps(), live);
}

TEST_F(HeapLimitTest, OwnersThatCannotMakeTheirHeap)
{
    AllowMoreRecords(0);
    CMyHeap<int, 4u, 16ul> raising;
    auto alloc = [&] { raising.Alloc(4); };
    EXPECT_FALSE(ov::CallCatchNoMemory(alloc));
    EXPECT_EQ(raising.m_hHeap, nullptr);

    // With 0u in place of 4u the failure comes back as null instead of being raised.
    CMyHeap<char, 0u, 16ul> quiet;
    EXPECT_EQ(quiet.Alloc(4), nullptr);
    EXPECT_FALSE(quiet.EnsureHeap());
}

} // namespace
