// Whether the cells under edit are those of the multi-selection, entry by entry: on the
// loop team for large arrays.

#include "core/document/doc_core.h"

#include "core/runtime/host/core_globals.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr size_t ParallelFrom = 262144;

bool Differs(const CCellPos& cell, const CSel& sel)
{
    return cell.m_nLine != sel.m_nStartLine || sel.m_nEndLine != sel.m_nStartLine;
}

}  // namespace

bool CDocCore::CellEndArrayMatchesSelArray(const std::vector<CSel>& sels) const
{
    const size_t n = m_aCellEnd.size();
    // An empty array matches nothing, not even an empty selection array.
    if (n == 0 || n != sels.size())
        return false;
    const CCellPos* cells = m_aCellEnd.data();
    const CSel* sel = sels.data();
    const int threads = std::min(ParallelSortDetail::TeamThreads(), 1024);
    if (n >= ParallelFrom && g_nMaxThread > 1 && threads > 1) {
        std::atomic<bool> mismatch{false};
        // About sixteen blocks a thread: 262144 entries on 8 threads make blocks of 2048.
        const size_t block = std::max<size_t>(n / (16 * size_t(threads)), 1);
        ParallelSortDetail::ParallelFor<size_t>(n, block, [&](size_t i) {
            // The flag only ever goes from false to true, so relaxed stores from several threads
            // are enough.
            if (Differs(cells[i], sel[i]))
                mismatch.store(true, std::memory_order_relaxed);
        });
        return !mismatch.load();
    }
    // Eight entries a step: one branch per step.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        bool any = false;
        for (size_t k = 0; k < 8; ++k)
            any |= Differs(cells[i + k], sel[i + k]);
        if (any)
            return false;
    }
    // The last entries, at most seven, one by one.
    for (; i < n; ++i)
        if (Differs(cells[i], sel[i]))
            return false;
    return true;
}
