// The multi-selection check, serial and on the floor's parallel loop.

#include "core/view/sel_check.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>

// Answers as early as it can for the first two selections, then walks neighbouring pairs, on the
// calling thread or through ParallelFor, into one shared status.
template <bool TOneLine, bool TSameLineAllowed>
int32_t CheckSelArray(const std::vector<CSel>& sels, int64_t parallelFrom)
{
    const int64_t n = int64_t(sels.size());
    if (n == 0)
        return 0;
    if (TOneLine && sels[0].m_nStartLine != sels[0].m_nEndLine)
        return SelSpansLines;
    if (n == 1)
        return 0;
    if (!TSameLineAllowed && sels[1].m_nStartLine == sels[0].m_nStartLine)
        return SelSameLine;
    // Atomic because pool threads may store at the same time. No store ends the loop, so a later
    // one replaces an earlier code.
    std::atomic<int32_t> status{0};
    auto check = [&](int64_t i) {
        const CSel& s = sels[size_t(i + 1)];
        if (TOneLine && s.m_nStartLine != s.m_nEndLine)
            status.store(SelSpansLines, std::memory_order_release);
        if (!TSameLineAllowed && s.m_nStartLine == sels[size_t(i)].m_nStartLine)
            status.store(SelSameLine, std::memory_order_release);
    };
    const int64_t m = n - 1;
    if (m >= parallelFrom && g_nMaxThread >= 2) {
        // hardware_concurrency may answer 0, and the clamp keeps the divisor at 16 or more. With 8
        // threads, 262144 iterations give 262144 / 128 = 2048.
        const int64_t threads = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1, 1024);
        ParallelSortDetail::ParallelFor<int64_t>(m, m / (16 * threads), check);
    } else {
        for (int64_t i = 0; i < m; ++i)
            check(i);
    }
    return status.load(std::memory_order_acquire);
}

template int32_t CheckSelArray<true, false>(const std::vector<CSel>&, int64_t);
