#pragma once
// Test helpers of the sort tests: a scope that sets the team size, the worker
// pool and the memory load, and pools that refuse, count or hold submissions.

#include "core/document/workpool/work_pool.h"
#include "core/runtime/psort/team.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace psort_test {

inline bool RefusingPool(void (*)(void*), void*)
{
    return false;
}

inline std::atomic<int> g_nSubmissions{0};

inline bool CountingPool(void (*fn)(void*), void* arg)
{
    g_nSubmissions.fetch_add(1);
    return ov::SubmitWork(fn, arg);
}

/// Team members handed to the pool are kept here and run by the test when it chooses.
inline std::mutex g_heldMutex;
inline std::vector<std::pair<void (*)(void*), void*>> g_held;

inline bool HoldMembers(void (*fn)(void*), void* arg)
{
    std::lock_guard<std::mutex> hold(g_heldMutex);
    g_held.emplace_back(fn, arg);
    return true;
}

inline unsigned LowLoad() { return 10; }
inline unsigned HighLoad() { return 90; }

/// Sets the team size, pool and memory load for its lifetime.
class CTeamScope {
public:
    CTeamScope(int threads, ParallelSortDetail::PFN_Submit submit = nullptr,
               ParallelSortDetail::PFN_MemoryLoad load = nullptr)
        : m_nThreads(ParallelSortDetail::SetTeamThreadsForTest(threads)),
          m_pfnSubmit(ParallelSortDetail::SetTeamSubmitForTest(submit)),
          m_pfnLoad(ParallelSortDetail::SetMemoryLoadForTest(load))
    {
    }
    ~CTeamScope()
    {
        ParallelSortDetail::SetTeamThreadsForTest(m_nThreads);
        ParallelSortDetail::SetTeamSubmitForTest(m_pfnSubmit);
        ParallelSortDetail::SetMemoryLoadForTest(m_pfnLoad);
    }
    CTeamScope(const CTeamScope&) = delete;
    CTeamScope& operator=(const CTeamScope&) = delete;

private:
    int m_nThreads;
    ParallelSortDetail::PFN_Submit m_pfnSubmit;
    ParallelSortDetail::PFN_MemoryLoad m_pfnLoad;
};

/// Refuses every team and buffer allocation for its lifetime.
class CRefuseAllocations {
public:
    CRefuseAllocations() : m_bPrevious(ParallelSortDetail::SetRefuseAllocationsForTest(true)) {}
    ~CRefuseAllocations() { ParallelSortDetail::SetRefuseAllocationsForTest(m_bPrevious); }

private:
    bool m_bPrevious;
};

}  // namespace psort_test
