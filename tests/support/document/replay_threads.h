#pragma once
// The host's thread setting, the parallel team's size and the replay's batch size for the
// length of a scope, put back however the scope ends.

#include "core/document/history/replace_history.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/team.h"

#include <cstdint>

class CReplayThreads {
public:
    explicit CReplayThreads(int threads, int64_t batch = 0)
        : m_nSaved(g_nMaxThread),
          m_nTeam(ParallelSortDetail::SetTeamThreadsForTest(threads)),
          m_nBatch(SetReplayBatchForTest(batch))
    {
        g_nMaxThread = threads;
    }
    ~CReplayThreads()
    {
        g_nMaxThread = m_nSaved;
        ParallelSortDetail::SetTeamThreadsForTest(m_nTeam);
        SetReplayBatchForTest(m_nBatch);
    }
    CReplayThreads(const CReplayThreads&) = delete;
    CReplayThreads& operator=(const CReplayThreads&) = delete;

private:
    int m_nSaved, m_nTeam;
    int64_t m_nBatch;
};
