#pragma once
// CReplaceTuningScope: the threaded replacement's tuning for one scope (the workers a test
// asks for and the size of their pieces); the tuning before it comes back at the end.

#include "core/document/replace/mt_mem/dispatch.h"

#include <cstdint>

/// The pieces the workers take: at least zoneLines lines each, first-match blocks of
/// blockLines, the waiting runner's progress every pollMs milliseconds (0: the tuning's own).
struct CReplacePieces {
    int64_t zoneLines = ThreadedZoneLeastLines;
    int64_t blockLines = FirstMatchBlockLines;
    int pollMs = 0;
};

/// `workers` threads (1 runs the single-threaded path) over the pieces given, one line a
/// worker at the least. m_tuning may be changed while the scope lives (fault injection).
class CReplaceTuningScope {
public:
    CReplaceTuningScope(int workers, const CReplacePieces& pieces)
    {
        m_tuning.m_nWorkers = workers;
        m_tuning.m_nZoneLines = pieces.zoneLines;
        m_tuning.m_nBlockLines = pieces.blockLines;
        m_tuning.m_nLinesPerWorker = 1;
        if (pieces.pollMs > 0)
            m_tuning.m_nPollMs = pieces.pollMs;
        m_pBefore = SetThreadedReplaceTuningForTest(&m_tuning);
    }
    ~CReplaceTuningScope() { SetThreadedReplaceTuningForTest(m_pBefore); }
    CReplaceTuningScope(const CReplaceTuningScope&) = delete;
    CReplaceTuningScope& operator=(const CReplaceTuningScope&) = delete;

    CThreadedReplaceTuning m_tuning;

private:
    const CThreadedReplaceTuning* m_pBefore = nullptr;
};
