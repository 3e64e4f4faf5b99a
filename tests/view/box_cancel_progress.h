#pragma once
// A box write's progress for tests: it cancels at its n-th report, and a clock that moves
// a second at each reading so that every check of the progress reports.

#include "core/runtime/host/progress_hooks.h"

#include <cstdint>

/// A progress object that cancels at its n-th report.
class CCancelAt : public CDocProgress {
public:
    explicit CCancelAt(int n) : m_nAt(n) {}
    bool ReportPos(int64_t, int64_t, bool) override { return ++m_nReports != m_nAt; }
    int m_nAt, m_nReports = 0;
};

/// A clock a second further at each reading.
inline int64_t FakeClock()
{
    static int64_t ms = 0;
    return ms += 1000;
}
