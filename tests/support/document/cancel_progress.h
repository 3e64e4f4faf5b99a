// A progress for tests whose reports answer "stop" from a given one on: from the first, a
// user's cancel at once; from a later one, a cancel that comes while the work is under way.
// It counts the reports it was given.
#pragma once

#include "core/runtime/host/progress_hooks.h"

#include <cstdint>

namespace ov::test {

class CCancelFromReport : public CDocProgress {
public:
    /// Answers "stop" at report number from (1 for the first) and every one after it.
    explicit CCancelFromReport(int from = 1) : m_nFrom(from) {}
    bool ReportPos(int64_t pos, int64_t total, bool usePart) override
    {
        CDocProgress::ReportPos(pos, total, usePart);
        return ++m_nReports < m_nFrom;
    }
    int m_nReports = 0;

private:
    int m_nFrom;
};

}  // namespace ov::test
