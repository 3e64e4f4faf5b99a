// Removing whole line records: the edit form with bookmarks, the release queue and the
// views (DeleteLines), the bare form (DeleteLinesCore), and the release of a record's
// storage before it goes or is flagged for deletion.

#include "core/document/doc_core.h"
#include "core/document/edit/text_marks.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <algorithm>

namespace {

// Takes line records out of the document in two ways: DeleteLines and DeleteLinesCore remove them
// from m_aLines at once, while ReleaseLines empties them and marks them with LINE_FIND_MARK but
// leaves them in place. Both ways give up a record's text before it goes or is marked. Ranges are
// half-open and clamped to the existing lines, and ShiftLoadedForDelete runs before records are
// removed, while the line numbers still hold.
constexpr int64_t ParallelReleaseLines = 10;

// Block size of a record pass on the loop team: the lines over 16 blocks per thread.
int64_t ReleaseBlock(int64_t n)
{
    const int threads = std::clamp(ParallelSortDetail::TeamThreads(), 1, 1024);
    // Blocks never fall below one line: 1000 lines on 4 threads give 1000 / 64 = 15, and 10 lines
    // give 1.
    return std::max<int64_t>(n / (16 * int64_t(threads)), 1);
}

}  // namespace

void CDocCore::ReleaseLineStorage(CStrLine* rec)
{
    if (!IsSmall())
        rec->FreeRetPos(this);
    // Records without text of their own share EmptyStrStruct and keep pointing to it; other text
    // pointers become null.
    if (rec->m_pText != &EmptyStrStruct)
        rec->m_pText = nullptr;
    rec->m_wFlags &= uint16_t(~LineFlag::Held);
}

int64_t CDocCore::DeleteLines(int64_t first, int64_t end, bool defer)
{
    IDocObserver* observer = GetObserver();
    observer->OnEditEvent(64);
    if (defer)
        m_bViewLinesSet = false;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    m_bDeletingLines = true;
    if (first < end) {
        ShiftLoadedForDelete(first, end);
        const int64_t batch = std::max<int64_t>(m_nDeleteBatchLines, 1);
        int64_t batchEnd = end;
        // Runs from the bottom up, so removing a batch leaves the numbers of the lines still to
        // visit unchanged.
        for (int64_t line = end - 1; line >= first; --line) {
            CStrLine* rec = RecordAt(line);
            if (rec->m_byFlags & LINE_BOOKMARK)
                LowerBookmarks(*this);
            ReleaseLineStorage(rec);
            // Removing in batches keeps each move of the records' tail bounded.
            if (line % batch == 0 && line < batchEnd) {
                m_aLines.DeleteRange(line, batchEnd);
                batchEnd = line;
            }
        }
        if (first < batchEnd)
            m_aLines.DeleteRange(first, batchEnd);
        m_aLines.UpdateEnd();
        m_bFileOrderIntact = 0;
    }
    int64_t result = 0;
    // When deferred or in a compare, the view lines are not rebuilt here and the result stays 0.
    if (!defer && !IsInCompare())
        result = SetViewLines(std::max<int64_t>(first - 1, 0), 1, -1, false);
    m_bDeletingLines = false;
    observer->OnEditEvent(8);
    observer->OnRedrawLines(0, -1, 0x100000000ull);
    observer->OnLinesChanged(0, -1);
    return result;
}

void CDocCore::DeleteLine(int64_t line)
{
    // DeleteLines does not adjust the diff lines or the restrict bounds itself, so that is done
    // here first, with the numbers from before the removal.
    OnDeleteLines(line, line + 1);
    DeleteLines(line, line + 1, false);
}

void CDocCore::OnDeleteLines(int64_t first, int64_t end)
{
    DeleteDiffLines(first, end);
    const int64_t n = end - first;
    if (n <= 0)
        return;
    // A bound inside the removed lines moves to where they were.
    if (m_nRestrictTop > first)
        m_nRestrictTop = std::max(m_nRestrictTop - n, first);
    if (m_nRestrictBottom > first)
        m_nRestrictBottom = std::max(m_nRestrictBottom - n, first);
}

void CDocCore::DeleteLinesCore(int64_t first, int64_t end)
{
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    if (first >= end)
        return;
    ShiftLoadedForDelete(first, end);
    if (!IsSmall()) {
        const int64_t n = end - first;
        if (g_nMaxThread > 1 && n > ParallelReleaseLines) {
            // Each step touches only its own record, and m_aLines keeps its size until the
            // releases are done, so first + k names the right record in whatever order the blocks
            // run.
            ParallelSortDetail::ParallelFor<int64_t>(n, ReleaseBlock(n),
                                                     [&](int64_t k) { ReleaseLineStorage(RecordAt(first + k)); });
        } else {
            for (int64_t line = end - 1; line >= first; --line)
                ReleaseLineStorage(RecordAt(line));
        }
    }
    m_aLines.DeleteRange(first, end);
    m_aLines.UpdateEnd();
}

void CDocCore::ReleaseLinesSm(int64_t first, int64_t end)
{
    for (int64_t line = std::min(end, GetLineCount()) - 1; line >= std::max<int64_t>(first, 0); --line) {
        CStrLine* rec = RecordAt(line);
        if (rec->m_pText != &EmptyStrStruct)
            rec->m_pText = nullptr;
        rec->m_wFlags &= uint16_t(~LineFlag::Held);
        // The mark is what later tells released records from kept ones, so a caller has to clear
        // old marks first, as DeleteCrWrapLogical does with ResetFoundFlags.
        rec->m_byFlags |= LINE_FIND_MARK;
    }
}

void CDocCore::ReleaseLines(int64_t first, int64_t end)
{
    if (IsSmall()) {
        ReleaseLinesSm(first, end);
        return;
    }
    for (int64_t line = std::min(end, GetLineCount()) - 1; line >= std::max<int64_t>(first, 0); --line) {
        CStrLine* rec = RecordAt(line);
        ReleaseLineStorage(rec);
        rec->m_byFlags |= LINE_FIND_MARK;
    }
}
