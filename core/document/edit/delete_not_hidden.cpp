// Deleting the visible whole lines of a range in a filtered document: the undo text of
// every run of visible lines first (cancellable), then one compaction of the line array.

#include "core/document/doc_core.h"
#include "core/document/edit/text_marks.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/line_pins.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/progress_hooks.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int64_t ProgressLines = 20000;
constexpr int64_t ProgressMs = 500;
constexpr ov::HRESULT E_ABORT_STATUS = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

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
    // A range whose lines the filter all hides has nothing to delete: nothing is recorded
    // and the document is not marked changed.
    bool anyShown = false;
    for (int64_t y = first; y < stop && !anyShown; ++y)
        anyShown = !IsHiddenLine(y);
    if (!anyShown)
        return ov::S_OK;
    // The compare lines follow each removed line: their list has its room before anything
    // is recorded or moved (memory that runs out changes nothing).
    const int64_t last = stop - 1;
    std::vector<int64_t> removed;
    if (!m_aDiffInfo.empty()) {
        int64_t visible = 0;
        for (int64_t y = first; y < last; ++y)
            visible += IsHiddenLine(y) ? 0 : 1;
        try {
            removed.reserve(size_t(visible));
        } catch (const std::bad_alloc&) {
            return E_NO_MEMORY;
        }
    }
    if (m_pEditProgress)
        m_pEditProgress->Start(ProgressLines, stop - first, 534, false);
    if (!GetEditState().m_bHistoryOff) {
        // Nothing deleted takes this call's steps back (they would insert the text again)
        // and keeps what Redo offers.
        CHistoryCheckpoint checkpoint(*this);
        // Recording changes no text: memory that runs out there fails the deletion whole.
        ov::HRESULT status = ov::S_OK;
        try {
            status = RecordVisibleRuns(first, stop);
        } catch (const std::bad_alloc&) {
            status = E_NO_MEMORY;
        }
        if (status < 0) {
            checkpoint.Restore();
            return status;
        }
    }

    if (UsesTempFile())
        ReleasePendingLines();
    // The loaded lines' list, the pending releases and the pins are renumbered as the
    // lines are found (never failing: without memory for its table it works in place).
    CRemovedLines renumber(*this);
    int64_t gone = 0;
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
                if (rec->m_byFlags & LINE_BOOKMARK)
                    LowerBookmarks(*this);
                ReleaseLineStorage(rec);
                renumber.Remove(y);
                if (!m_aDiffInfo.empty())
                    removed.push_back(y);  // room reserved above
                ++gone;
                ++y;
            }
        }
        const int64_t count = GetLineCount();
        if (gone > 0) {
            m_aLines.MoveLineSlots(write, last, count - last);
            m_aLines.DeleteRange(count - gone, count);
        }
    }
    renumber.Finish();
    if (!m_aDiffInfo.empty())
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            DeleteDiffLines(*it, *it + 1);
    if (m_nRestrictBottom >= 0)
        m_nRestrictBottom = stop - gone;
    m_bFileOrderIntact = 0;
    if (UsesTempFile())
        ReleasePendingLines();

    // The range's last line is emptied and joined with the line after it: a step of that
    // which fails is told (the lines removed stay removed, with their undo steps).
    const int64_t newLast = last - gone;
    ov::HRESULT tail = ov::S_OK;
    try {
        if (!IsHiddenLine(newLast)) {
            if (CStrLine* rec = GetStrLine(newLast))
                rec->DeleteString(this, 0, rec->GetLength(), newLast, nullptr, 0, nullptr, 0);
            else
                tail = LineUnreadStatus(*this);
            if (tail >= 0 && newLast + 1 < GetLineCount()) {
                CPointU from{0, newLast};
                tail = DeleteStringLogicalSub(from, CPointU{0, newLast + 1}, true, 0);
            }
        }
    } catch (const std::bad_alloc&) {
        tail = E_NO_MEMORY;
    }
    if (!defer)
        SetViewLines(0, GetLineCount(), -1, false);
    SetModifiedFlagInternal(true);
    NotifyViews(13);
    GetObserver()->OnDocumentChanged();
    return tail < 0 ? tail : ov::S_OK;
}
