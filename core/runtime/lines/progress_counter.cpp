// The counting protocol of long loops.

#include "core/runtime/lines/progress_counter.h"

#include <limits>

namespace ov {

CProgressCounter::CProgressCounter(CDocProgress& progress, ProgressClock clock)
    : m_progress(progress), m_clock(clock)
{
    int64_t interval = progress.m_nInterval;
    if (interval == 0) {
        // Never reaches 0: the clock is never read.
        m_nCheckEvery = m_nUntilCheck = std::numeric_limits<int64_t>::max();
    } else if (interval < 0) {
        m_nCheckEvery = m_nUntilCheck = 1;
    } else {
        // The next check falls on the next multiple of the interval of the item count.
        m_nCheckEvery = interval;
        m_nUntilCheck = interval - progress.m_nItems % interval;
    }
}

bool CProgressCounter::Check(int64_t pos, int64_t total)
{
    if (m_clock() - m_progress.m_nLastTime < ProgressReportMs)
        return true;
    return m_progress.SetPos(pos, total);
}

} // namespace ov
