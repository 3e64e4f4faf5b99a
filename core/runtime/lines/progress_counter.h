#pragma once
// CProgressCounter: the counting protocol of long loops. Items are counted on
// the progress object, the clock is read once per interval, reports go out at
// most every 500 ms.

#include "core/runtime/host/progress_hooks.h"

#include <cstdint>

namespace ov {

/// Milliseconds of a steady clock.
using ProgressClock = int64_t (*)();

/// Least time between two reports, in milliseconds.
constexpr int64_t ProgressReportMs = 500;

/// Counts the items of one loop on a progress object started with
/// CDocProgress::Start. Make it after Start; while it lives it does the
/// counting of that object. One thread at a time.
class CProgressCounter {
public:
    /// The progress object's interval decides when the clock is read: every
    /// interval-th item (counting from the object's item count), every item
    /// for a negative interval, never for 0.
    explicit CProgressCounter(CDocProgress& progress, ProgressClock clock = SteadyMilliseconds);

    /// Counts one item. At a check, when at least 500 ms have passed since the
    /// object's last report, reports (pos, total) through CDocProgress::SetPos.
    /// False when that report answered that the user cancelled; a loop that
    /// honours cancellation then stops with the aborted status 0x80004004.
    bool Step(int64_t pos, int64_t total)
    {
        ++m_progress.m_nItems;
        if (--m_nUntilCheck != 0)
            return true;
        m_nUntilCheck = m_nCheckEvery;
        return Check(pos, total);
    }

    /// Counts count items (at least one) at once: one check when Step would have made one
    /// or more among them (the later ones would find the report just made).
    bool StepMany(int64_t count, int64_t pos, int64_t total)
    {
        m_progress.m_nItems += count;
        if (count < m_nUntilCheck) {
            m_nUntilCheck -= count;
            return true;
        }
        m_nUntilCheck = m_nCheckEvery - (count - m_nUntilCheck) % m_nCheckEvery;
        return Check(pos, total);
    }

    /// Items that can be counted before the one whose Step makes the next check (that
    /// item included); a loop that handles items in batches ends a batch there.
    int64_t ItemsBeforeCheck() const { return m_nUntilCheck; }

private:
    bool Check(int64_t pos, int64_t total);

    CDocProgress& m_progress;
    ProgressClock m_clock;
    int64_t m_nCheckEvery; // items between two checks
    int64_t m_nUntilCheck; // items left before the next check
};

} // namespace ov
