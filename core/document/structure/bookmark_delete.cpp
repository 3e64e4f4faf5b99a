// Deleting the bookmarked lines: the undo steps are recorded first (one per run of
// bookmarked lines, or one for the whole span when there are many), then the records are
// taken out in one pass. A failure or cancel while recording puts the document and its
// history back as they were (CR and empty LF pairs joined first are split again), so
// nothing of the operation stays behind.

#include "core/document/doc_core.h"

#include "core/document/history/history_checkpoint.h"
#include "core/document/history/history_list.h"
#include "core/document/history/range_text.h"
#include "core/document/line_pins.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/source_watch.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/progress_counter.h"
#include "core/runtime/platform/clock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr uint32_t UpdateBookmarksDeleted = 13;
constexpr int ProgressInterval = 20000;
constexpr uint16_t ProgressMessage = 534;
constexpr int64_t RunModeBookmarks = 100;
constexpr int64_t RunModeLines = 100000;
constexpr ov::HRESULT StatusCancelled = static_cast<ov::HRESULT>(0x80004004u);
constexpr ov::HRESULT E_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

bool IsMarked(const CStrLine* rec)
{
    return rec && (rec->m_byFlags & LINE_BOOKMARK) != 0;
}

/// The end of a deleted run: the start of the line after it, or the end of g itself.
CPointU RunEnd(CDocCore& doc, int64_t highest, int64_t g)
{
    if (highest == g)
        return CPointU{doc.GetLineLength(g, true), g};
    return CPointU{0, highest + 1};
}

bool Recorded(ov::HRESULT status)
{
    return status >= 0 || status == S_TOO_LARGE_TO_UNDO;
}

/// Records one deletion step per run of bookmarked lines, walking from g up to top.
ov::HRESULT RecordRuns(CDocCore& doc, int64_t top, int64_t g, ov::CProgressCounter* counter)
{
    CEditState& state = doc.GetEditState();
    int64_t lowest = -1, highest = -1;
    auto record = [&]() {
        std::unique_ptr<char16_t[]> buf;
        return DeleteRangeText(&doc, CPointU{0, lowest}, RunEnd(doc, highest, g), &buf);
    };
    for (int64_t y = g; y >= top; --y) {
        if (IsMarked(doc.RecordAt(y))) {
            if (highest < 0)
                highest = y;
            lowest = y;
        } else if (highest >= 0) {
            const ov::HRESULT status = record();
            if (!Recorded(status))
                return status;
            highest = lowest = -1;
        }
        if (counter && !counter->Step(g - y, g - top + 1))
            return StatusCancelled;
        if (state.m_bHistoryOff || state.m_bHistoryLost)
            return 0;
    }
    if (highest >= 0) {
        const ov::HRESULT status = record();
        if (!Recorded(status))
            return status;
    }
    return 0;
}

/// A bookmarked CR line and the bookmarked empty LF line after it, before they were
/// joined into one CR LF line: the flags of both records.
struct CJoinedPair {
    int64_t y;
    CDocCore::CCrLfPairFlags flags;
};

/// Splits joined pairs again (latest join first), giving both records their flags back.
/// The text is unchanged by a join, so only the records change.
void SplitPairs(CDocCore& doc, const std::vector<CJoinedPair>& pairs)
{
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        doc.SplitCrLfPair(it->y, it->flags);
}

}  // namespace

int64_t CDocCore::RemoveBookmarkedRecords(int64_t top, int64_t end)
{
    // Runs of kept records move down in one move each.
    int64_t kept = top;
    int64_t runStart = top;
    int64_t removed = 0;
    CRemovedLines renumber(*this);
    auto moveRun = [&](int64_t runEnd) {
        if (runEnd > runStart && kept != runStart)
            m_aLines.MoveLineSlots(kept, runStart, runEnd - runStart);
        kept += runEnd - runStart;
    };
    for (int64_t y = top; y < end; ++y) {
        CStrLine* rec = RecordAt(y);
        if (!IsMarked(rec))
            continue;
        moveRun(y);
        runStart = y + 1;
        if (!IsSmall() && rec->RetPosArray())
            rec->FreeRetPos(this);
        if (rec->m_pText != &EmptyStrStruct)
            rec->m_pText = nullptr;
        rec->m_wFlags &= uint16_t(~LineFlag::Held);
        renumber.Remove(y);
        ++removed;
    }
    if (!removed)
        return 0;
    renumber.Finish();
    moveRun(GetLineCount());
    m_aLines.SetCount(GetLineCount() - removed);
    const int64_t before = m_nBookmarks.load(std::memory_order_relaxed);
    m_nBookmarks.store(before - std::min(removed, before), std::memory_order_relaxed);
    m_bFileOrderIntact = 0;
    InvalidateLayout();
    return removed;
}

int64_t CDocCore::BookmarkDelete(CDocProgress* progress, ov::HRESULT* failure)
{
    if (failure)
        *failure = ov::S_OK;
    if ((m_bReadOnly & 1) || IsReading())
        return 0;
    TakeLineReadFailure();  // a cause noted before this deletion is none of its own
    EditDeselectAll(true);
    CEditState& state = GetEditState();
    const CEditState stateBefore = state;
    CHistoryCheckpoint checkpoint(*this);
    const int64_t bookmarksBefore = m_nBookmarks.load(std::memory_order_relaxed);
    const int64_t restrictTop = m_nRestrictTop, restrictBottom = m_nRestrictBottom;
    int64_t top = 0, end = 0;
    GetRestrictRange(top, end, 0);
    // A bookmarked CR line before a bookmarked empty LF line reads as one CR LF, and the
    // undo puts the text back as one: the pair becomes one CR LF line first, in undo steps
    // of their own.
    std::vector<CJoinedPair> joined;
    auto fail = [&](ov::HRESULT why = ov::S_OK) -> int64_t {
        // Nothing was removed: the pairs are split again, the steps recorded for this
        // operation go, and the group state is as if it had not started.
        SplitPairs(*this, joined);
        m_nBookmarks.store(bookmarksBefore, std::memory_order_relaxed);
        m_nRestrictTop = restrictTop;
        m_nRestrictBottom = restrictBottom;
        checkpoint.Restore();
        state = stateBefore;
        if (!joined.empty()) {
            // The pairs' records were changed and made again: the document is modified
            // and its views are told, as after any failed deletion that changed lines.
            SetViewLines(0, GetLogicalLines(), -1, false);
            SetModifiedFlagInternal(true);
            NotifyViews(UpdateBookmarksDeleted);
        }
        if (failure)
            *failure = why;
        return -1;
    };
    // The pin of the last line has its room before anything changes (its making cannot
    // fail once the pairs are joined).
    try {
        m_aPinnedLines.reserve(m_aPinnedLines.size() + 1);
    } catch (const std::bad_alloc&) {
        return fail(E_NO_MEMORY);
    }
    for (int64_t y = end - 2; y >= top; --y) {
        if (!IsMarked(RecordAt(y)) || !IsMarked(RecordAt(y + 1)) || !IsCrLfPair(y))
            continue;
        // Noted before the join, so that a join made is always split again on failure; a
        // join that fails leaves the pair as it was.
        try {
            joined.push_back({y, CrLfPairFlags(y)});
        } catch (const std::bad_alloc&) {
            return fail(E_NO_MEMORY);
        }
        if (!JoinCrLfPair(y, true)) {
            joined.pop_back();
            return fail();
        }
    }
    GetRestrictRange(top, end, 0);
    if (UsesTempFile())
        ReleasePendingLines();
    const int64_t g = end - 1;
    if (g < top)
        return fail();

    // A bookmarked last line is emptied, not removed: its text is had before anything goes
    // (a line file keeps only so many lines loaded; a file changed on disk may refuse it:
    // that is told as such, no cancel), and kept loaded until it is emptied.
    const bool lastMarked = IsMarked(RecordAt(g));
    if (lastMarked && !GetStrLine(g))
        return fail(LineUnreadStatus(*this));
    const CLinePins pins(*this, {lastMarked ? g : -1});

    // Recording changes no text: memory that runs out meanwhile fails the whole operation.
    const bool runMode = m_nBookmarks.load(std::memory_order_relaxed) < RunModeBookmarks || end - top < RunModeLines;
    int64_t c = -1, h = -1;
    ov::HRESULT recorded = ov::S_OK;
    try {
        std::unique_ptr<ov::CProgressCounter> counter;
        if (progress) {
            progress->Start(progress->m_nInterval ? progress->m_nInterval : ProgressInterval, end - top,
                            ProgressMessage, false);
            counter = std::make_unique<ov::CProgressCounter>(
                *progress, m_pfnCellProgressClock ? m_pfnCellProgressClock : ov::SteadyMilliseconds);
        }
        if (runMode) {
            recorded = RecordRuns(*this, top, g, counter.get());
        } else {
            c = GetNextBookmark(top - 1, end);
            h = IsMarked(RecordAt(g)) ? g : GetPrevBookmark(g, top);
            if (c < 0 || h < 0)
                return fail();
            std::unique_ptr<char16_t[]> buf;
            recorded = DeleteRangeText(this, CPointU{0, c}, RunEnd(*this, h, g), &buf);
        }
    } catch (const std::bad_alloc&) {
        return fail(E_NO_MEMORY);
    }
    // A recording the user declined (too large to undo) is a cancel; one that failed says why
    // (a line of a file read in place changed on disk, memory that ran out).
    if (!Recorded(recorded))
        return fail(recorded == ov::E_ABORT ? ov::S_OK : recorded == ov::E_FAIL ? LineUnreadStatus(*this) : recorded);

    const int64_t removed = RemoveBookmarkedRecords(top, g);
    if (m_nRestrictBottom != -1)
        m_nRestrictBottom -= removed;
    const int64_t gNow = g - removed;
    bool emptied = false;
    if (CStrLine* last = lastMarked ? GetStrLine(gNow) : nullptr; IsMarked(last)) {
        const int32_t length = last->GetLength();
        if (length > 0)
            last->DeleteString(this, 0, length, gNow, nullptr, 0, nullptr, 0);
        last->m_byFlags &= uint8_t(~LINE_BOOKMARK);
        if (m_nBookmarks.load(std::memory_order_relaxed) > 0)
            m_nBookmarks.fetch_sub(1, std::memory_order_relaxed);
        emptied = true;
    }
    if (!runMode && !state.m_bNewUndoGroup) {
        const CPointU insEnd = h == g ? CPointU{emptied ? 0 : GetLineLength(gNow, true), gNow}
                                      : CPointU{0, h + 1 - removed};
        SaveHistory(CPointU{0, c}, insEnd, HistoryOp::InsertRange, 0, nullptr, 0, 0, false, RevisionModified);
    }
    const int64_t result = removed + (emptied ? 1 : 0);
    if (result > 0) {
        SetViewLines(0, GetLogicalLines(), -1, false);
        SetModifiedFlagInternal(true);
        NotifyViews(UpdateBookmarksDeleted);
        SaveHistoryBookmark();
    }
    return result;
}
