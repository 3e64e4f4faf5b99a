// Deleting the visible whole lines of a range in a filtered document: the undo text of
// every run of visible lines first (cancellable), then one compaction of the line array.

#include "core/document/doc_core.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int64_t ProgressLines = 20000;
constexpr int64_t ProgressMs = 500;
constexpr ov::HRESULT E_ABORT_STATUS = static_cast<ov::HRESULT>(0x80004004u);

}  // namespace

// Records each run of visible lines, bottom-up, as one deletion. 0 to go on, 0x80004004
// when the user cancelled, or the failure of a record.
ov::HRESULT CDocCore::RecordVisibleRuns(int64_t first, int64_t end)
{
    CDocProgress* progress = m_pEditProgress;
    int64_t lastReport = SteadyMilliseconds();
    std::unique_ptr<char16_t[]> scratch;
    int64_t runEnd = -1;  // last line of the open run
    const int64_t last = end - 1;
    for (int64_t y = last; y >= first - 1; --y) {
        const bool visible = y >= first && !IsHiddenLine(y);
        if (visible && runEnd < 0)
            runEnd = y;
        if (!visible && runEnd >= 0) {
            const CPointU to = runEnd == last ? CPointU{GetLineLength(last, true), last} : CPointU{0, runEnd + 1};
            const ov::HRESULT status = DeleteRangeText(this, CPointU{0, y + 1}, to, &scratch);
            if (status < 0 && status != S_TOO_LARGE_TO_UNDO)
                return status;
            runEnd = -1;
        }
        const int64_t walked = last - y + 1;
        if (progress && walked % ProgressLines == 0 && SteadyMilliseconds() - lastReport >= ProgressMs) {
            lastReport = SteadyMilliseconds();
            if (!progress->SetPos(walked, end - first))
                return E_ABORT_STATUS;
        }
    }
    // The last chance to cancel: nothing was removed yet.
    if (progress && !progress->SetPos(end - first, end - first))
        return E_ABORT_STATUS;
    return ov::S_OK;
}

ov::HRESULT CDocCore::DeleteNotHiddenString(CPointU start, CPointU end, bool defer)
{
    const int64_t first = std::max<int64_t>(start.y, 0);
    const int64_t stop = std::min(end.y, GetLineCount());
    if (first >= stop)
        return ov::S_OK;
    if (m_pEditProgress)
        m_pEditProgress->Start(ProgressLines, stop - first, 534, false);
    if (!GetEditState().m_bHistoryOff) {
        // Nothing deleted takes this call's steps back (they would insert the text again)
        // and keeps what Redo offers.
        CHistoryCheckpoint checkpoint(*this);
        const ov::HRESULT status = RecordVisibleRuns(first, stop);
        if (status < 0) {
            checkpoint.Restore();
            return status;
        }
    }

    if (UsesTempFile())
        ReleasePendingLines();
    const int64_t last = stop - 1;
    std::vector<int64_t> removed;
    {
        ov::CCriticalSectionLock lock(m_aLines.m_cs);
        int64_t write = first;
        int64_t y = first;
        while (y < last) {
            int64_t keep = y;
            while (keep < last && IsHiddenLine(keep))
                ++keep;
            if (keep > y) {
                m_aLines.MoveLineSlots(write, y, keep - y);
                write += keep - y;
            }
            y = keep;
            while (y < last && !IsHiddenLine(y)) {
                CStrLine* rec = RecordAt(y);
                if (rec->m_byFlags & LINE_BOOKMARK) {
                    int64_t marks = m_nBookmarks.load(std::memory_order_relaxed);
                    while (marks > 0 && !m_nBookmarks.compare_exchange_weak(marks, marks - 1)) {
                    }
                }
                ReleaseLineStorage(rec);
                removed.push_back(y);
                ++y;
            }
        }
        const int64_t count = GetLineCount();
        if (!removed.empty()) {
            m_aLines.MoveLineSlots(write, last, count - last);
            m_aLines.DeleteRange(count - int64_t(removed.size()), count);
        }
    }
    const int64_t gone = int64_t(removed.size());
    RemapLoadedForRemoved(removed);
    if (!m_aDiffInfo.empty())
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            DeleteDiffLines(*it, *it + 1);
    if (m_nRestrictBottom >= 0)
        m_nRestrictBottom = stop - gone;
    m_bFileOrderIntact = 0;
    if (UsesTempFile())
        ReleasePendingLines();

    const int64_t newLast = last - gone;
    if (!IsHiddenLine(newLast)) {
        if (CStrLine* rec = GetStrLine(newLast))
            rec->DeleteString(this, 0, rec->GetLength(), newLast, nullptr, 0, nullptr, 0);
        if (newLast + 1 < GetLineCount()) {
            CPointU from{0, newLast};
            DeleteStringLogicalSub(from, CPointU{0, newLast + 1}, true, 0);
        }
    }
    if (!defer)
        SetViewLines(0, GetLineCount(), -1, false);
    SetModifiedFlagInternal(true);
    NotifyViews(13);
    GetObserver()->OnDocumentChanged();
    return ov::S_OK;
}
