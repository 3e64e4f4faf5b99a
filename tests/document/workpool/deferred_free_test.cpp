// The release holder: its destruction returns at once while a detached thread frees the
// page block and deletes the objects in order, skipping null entries.

#include "core/document/workpool/deferred_free.h"
#include "core/runtime/memory/arena.h"
#include "core/runtime/memory/blocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

/// Shared by the test and the objects the release thread deletes.
struct CReleaseLog {
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bMayGo = false;
    std::vector<int> m_anDeleted;
};

/// An arena whose deletion waits until the test lets it go, then logs its number.
class CLoggedHeap : public CMyHeap2Base {
public:
    CLoggedHeap(CReleaseLog& log, int number) : m_log(log), m_nNumber(number) {}
    ~CLoggedHeap() override
    {
        std::unique_lock<std::mutex> lock(m_log.m_mutex);
        m_log.m_changed.wait(lock, [this] { return m_log.m_bMayGo; });
        m_log.m_anDeleted.push_back(m_nNumber);
        m_log.m_changed.notify_all();
    }

private:
    CReleaseLog& m_log;
    int m_nNumber;
};

TEST(DeferredFree, FreesOnADetachedThreadInOrder)
{
    // Static: the release thread may still be leaving the log's lock when the test ends.
    static CReleaseLog log;
    {
        // A repeat of the case in the same process starts from a closed, empty log.
        const std::lock_guard<std::mutex> reset(log.m_mutex);
        log.m_bMayGo = false;
        log.m_anDeleted.clear();
    }
    {
        ov::CFvDeferredFree holder;
        holder.m_pPages = ov::AllocPages(1 << 20);
        ASSERT_NE(holder.m_pPages, nullptr);
        holder.m_apObjects = {new CLoggedHeap(log, 0), nullptr, new CLoggedHeap(log, 1), new CLoggedHeap(log, 2)};
    }
    // The holder is gone while the first deletion still waits: the caller did not wait.
    std::unique_lock<std::mutex> lock(log.m_mutex);
    EXPECT_TRUE(log.m_anDeleted.empty());
    log.m_bMayGo = true;
    log.m_changed.notify_all();
    ASSERT_TRUE(log.m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return log.m_anDeleted.size() == 3; }));
    EXPECT_EQ(log.m_anDeleted, (std::vector<int>{0, 1, 2}));
}

TEST(DeferredFree, EmptyHolderAndForeignPages)
{
    { ov::CFvDeferredFree empty; }
    int notPages = 0;
    ov::CFvDeferredFree foreign;
    foreign.m_pPages = &notPages;  // not from AllocPages: ignored by the release
}

}  // namespace
