// View-line numbering: the identity, shift, running-sum and filter passes, the known-total
// two-way split, SetViewLines and the filter recount; and the moves by view lines.

#include "core/document/doc_core.h"
#include "core/document/layout/record_walk.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>

namespace {

// Numbers each line record with its first view line, and moves a position by view lines on top of
// that numbering. SetViewLines renumbers the records behind a given line and stores the total in
// m_nViewLines; if a filter is applied, ReCalcFilter then overwrites both, with hidden lines
// taking no view line. The forward passes return the number that follows their range, which
// becomes the total or the next start. Filter numbers that stay below 2^32 take 32-bit passes,
// others the 40-bit ones. MoveToPossibleView clamps its target to the stored total.
constexpr int64_t Below32 = int64_t(1) << 32;

/// Stores a first view line in all 40 bits; the high byte is always written, so an old
/// high byte never survives a renumbering.
inline void StoreViewLine(CStrLine& r, uint64_t v)
{
    r.m_dwViewLineLow = uint32_t(v);
    r.m_byViewLineHigh = uint8_t(v >> 32);
}

/// Runs f over [first, end) on the parallel loop from 262,144 lines with two or more
/// threads, in blocks of n / (16 x hardware threads); inline otherwise.
template <uint32_t TBytes, class TFn>
void ParallelWalk(const CStrLineArray& array, int64_t first, int64_t end, TFn f)
{
    const int64_t n = end - first;
    if (n <= 0)
        return;
    const int64_t block = ov::detail::RecordPassBlock(n);
    // On the parallel path f runs for several blocks at once and in no fixed order, so it may use
    // only the record and its index; a running count belongs in the serial walks.
    if (g_nMaxThread < 2 || n < ov::detail::ParallelRecordPassLines || block == 0) {
        WalkRecords<TBytes>(array, first, end, f);
        return;
    }
    const int64_t blocks = (n + block - 1) / block;
    ParallelSortDetail::ParallelFor<int64_t>(blocks, 1, [&](int64_t b) {
        const int64_t from = first + b * block;
        WalkRecords<TBytes>(array, from, std::min(from + block, end), f);
    });
}

/// Forward filter pass with a 32-bit counter (T40 clear; only when every number fits) or
/// a 64-bit one.
template <bool T40, uint32_t TBytes>
int64_t ForwardPass(const CStrLineArray& array, int64_t first, int64_t end, int64_t start)
{
    using TCounter = std::conditional_t<T40, uint64_t, uint32_t>;
    TCounter v = TCounter(start);
    WalkRecords<TBytes>(array, first, end, [&](CStrLine& r, int64_t) {
        if constexpr (T40)
            StoreViewLine(r, v);
        else {
            r.m_dwViewLineLow = v;
            r.m_byViewLineHigh = 0;
        }
        // A hidden line gets the number of the next shown one: shown, hidden, shown from 0 store
        // 0, 1, 1 and return 2.
        v += (r.m_byFlags & LINE_HIDDEN) ? 0 : 1;
        return true;
    });
    return int64_t(v);
}

template <bool T40, uint32_t TBytes>
int64_t BackwardPass(const CStrLineArray& array, int64_t first, int64_t end, int64_t endValue)
{
    using TCounter = std::conditional_t<T40, uint64_t, uint32_t>;
    TCounter v = TCounter(endValue);
    WalkRecordsBackward<TBytes>(array, first, end, [&](CStrLine& r, int64_t) {
        // Subtracts before storing, because endValue is the number after the range: shown, hidden,
        // shown from 2 store 1, 1, 0 from the back, the same numbers as the forward pass.
        v -= (r.m_byFlags & LINE_HIDDEN) ? 0 : 1;
        if constexpr (T40)
            StoreViewLine(r, v);
        else {
            r.m_dwViewLineLow = v;
            r.m_byViewLineHigh = 0;
        }
        return true;
    });
    return int64_t(v);
}

}  // namespace

int64_t CDocCore::ReCalcFilterSubForward(int64_t first, int64_t end, int64_t start)
{
    if (m_byWrapMode != 0 && !IsSmall())
        return SetViewLinesLoop(first, end, start);
    return ReCalcFilterSubForward32(first, end, start);
}

int64_t CDocCore::ReCalcFilterSubForward40(int64_t first, int64_t end, int64_t start)
{
    return IsSmall() ? ForwardPass<true, 24>(m_aLines, first, end, start) : ForwardPass<true, 32>(m_aLines, first, end, start);
}

int64_t CDocCore::ReCalcFilterSubForward32(int64_t first, int64_t end, int64_t start)
{
    // Bounds the count as if no line were hidden, so the 32-bit counter cannot overflow.
    if (start + (end - first) >= Below32)
        return ReCalcFilterSubForward40(first, end, start);
    return IsSmall() ? ForwardPass<false, 24>(m_aLines, first, end, start)
                     : ForwardPass<false, 32>(m_aLines, first, end, start);
}

int64_t CDocCore::ReCalcFilterSubBackward40(int64_t first, int64_t end, int64_t endValue)
{
    return IsSmall() ? BackwardPass<true, 24>(m_aLines, first, end, endValue)
                     : BackwardPass<true, 32>(m_aLines, first, end, endValue);
}

int64_t CDocCore::ReCalcFilterSubBackward32(int64_t first, int64_t end, int64_t endValue)
{
    if (endValue >= Below32)
        return ReCalcFilterSubBackward40(first, end, endValue);
    return IsSmall() ? BackwardPass<false, 24>(m_aLines, first, end, endValue)
                     : BackwardPass<false, 32>(m_aLines, first, end, endValue);
}

int64_t CDocCore::SetViewLinesLoop(int64_t first, int64_t end, int64_t start)
{
    // Each number depends on the row counts before it, so this pass is serial. Rows 3, hidden, 2
    // from 10 store 10, 13, 13 and return 15. It walks with the record size of documents that are
    // not small, so callers must rule out small ones first.
    uint64_t v = uint64_t(start);
    WalkRecords<32>(m_aLines, first, end, [&](CStrLine& r, int64_t) {
        StoreViewLine(r, v);
        if (!(r.m_byFlags & LINE_HIDDEN))
            v += uint64_t(r.GetLines2(this));
        return true;
    });
    return int64_t(v);
}

void CDocCore::SetViewLinesIdentity(int64_t first, int64_t end)
{
    ParallelWalk<32>(m_aLines, first, end, [](CStrLine& r, int64_t i) {
        StoreViewLine(r, uint64_t(i));
        return true;
    });
}

void CDocCore::SetViewLinesShift(int64_t first, int64_t end, int64_t delta)
{
    ParallelWalk<32>(m_aLines, first, end, [delta](CStrLine& r, int64_t i) {
        StoreViewLine(r, uint64_t(i + delta));
        return true;
    });
}

int64_t CDocCore::ReCalcFilterSub1(int64_t first, int64_t end, int64_t start, int64_t known)
{
    if (known < 0 || (m_byWrapMode != 0 && !IsSmall()))
        return ReCalcFilterSubForward(first, end, start);
    // With the total known, the two halves need nothing from each other: one counts up from start,
    // the other down from known. For 10 lines with 3 hidden from start 0, known must be 7, or the
    // halves do not meet at mid.
    const int64_t mid = first + (end - first) / 2;
    ov::AsyncTask* task = nullptr;
    if (first < mid)
        task = ov::RunAsync([this, first, mid, start] { ReCalcFilterSubForward32(first, mid, start); });
    if (mid < end)
        ReCalcFilterSubBackward32(mid, end, known);
    ov::WaitAsyncTask(task);
    ov::ReleaseAsyncTask(task);
    return known;
}

bool CDocCore::ReCalcFilter(int64_t known)
{
    const int64_t old = m_nViewLines.load(std::memory_order_relaxed);
    const int64_t count = GetLineCount();
    const int64_t total = count == 0 ? 0 : ReCalcFilterSub1(0, count, 0, known);
    m_nViewLines.store(total, std::memory_order_relaxed);
    return total != old;
}

ov::HRESULT CDocCore::SetViewLines(int64_t first, int64_t n, int64_t known, bool numbered)
{
    m_bViewLinesSet = true;
    OnRecalcStart();
    const int64_t count = GetLineCount();
    int64_t total = count;
    if (!IsSmall()) {
        // An empty document or a line out of range leaves m_nViewLines untouched, though the flag
        // is set and OnRecalcStart has run.
        if (count == 0 || first < 0 || first >= count)
            return 0;
        CStrLine* rec = RecordAt(first);
        if (first == 0 && !(m_pComparePartner && m_nCompareMode != 0 && m_byWrapMode == 0))
            StoreViewLine(*rec, 0);
        const bool hiddenRows = m_byWrapMode != 0 && (rec->m_byFlags & LINE_HIDDEN);
        total = int64_t(rec->GetViewLine()) + (hiddenRows ? 0 : rec->GetLines2(this));
        n = std::min(n, count - first);
        if (m_byWrapMode != 0) {
            total = SetViewLinesLoop(first + 1, count, total);
        } else {
            const int64_t delta = total - (first + 1);
            if (delta == 0) {
                // numbered is the caller's word that the later records already hold their own
                // index; the pass is then skipped.
                if (!numbered)
                    SetViewLinesIdentity(first + 1, count);
                total = count;
            } else {
                SetViewLinesShift(first + 1, count, delta);
                total = count + delta;
            }
        }
    }
    // Stored before SetViewLinesSub, since ReCalcFilter there compares with this total and
    // replaces it with the filtered one.
    m_nViewLines.store(total, std::memory_order_relaxed);
    SetViewLinesSub(first, n, known, EStateWalk::ToEnd);
    return 0;
}

std::pair<bool, int64_t> CDocCore::SetViewLinesSub(int64_t first, int64_t n, int64_t known, EStateWalk walk)
{
    int64_t touched = first;
    if (IsFilterApplied()) {
        ReCalcFilter(known);
        touched = 0;
    }
    if (!IsSmall() && !IsReading() && g_HostSettings.m_bShowOutline && !m_bNoOutlineRecalc)
        ReCalcOutline();
    bool changed = false;
    // Not only block comments carry a state over a line end: quotes that go on over it and
    // tags do too, so every setting whose states the lines keep is walked.
    if (!IsSmall() && EditsWalkCommentStates())
        changed = ReCalcCommentSub(first, n, walk);
    return {changed, touched};
}

int64_t CDocCore::GetViewLineCount() const
{
    int64_t views = m_nViewLines.load(std::memory_order_relaxed);
    if (IsReading() && GetLineCount() > 2 && !m_bLastLineComplete && views > 0)
        --views;
    return views;
}

bool CDocCore::GetRestrictedTopBottomView(int64_t& top, int64_t& bottom)
{
    const int64_t count = GetLineCount();
    const int64_t restrictTop = m_nRestrictTop, restrictBottom = m_nRestrictBottom;
    const bool narrowed = restrictTop >= 0 && count > 0;
    if (narrowed) {
        top = LogicalToView(std::min(restrictTop, count - 1), false);
        const int64_t last = std::min(restrictBottom, count - 1);
        // bottom is exclusive: either the first view line of the limiting line or the view-line
        // count. A bottom limit without a top one is ignored.
        if (restrictBottom >= 0 && last < GetLogicalLines()) {
            bottom = LogicalToView(last, false);
            return true;
        }
    } else {
        top = 0;
    }
    bottom = GetViewLineCount();
    return narrowed;
}

CPointU CDocCore::GetTopLimit()
{
    const int64_t top = std::max<int64_t>(GetRestrictTop(2), m_nHeadingLines);
    CPointU pos{0, top};
    if (m_nCsvMode != 0 && m_nHeadingColumns >= 0) {
        // The line is clamped to the last one, as the heading lines may outnumber the lines of the
        // document, and to 0 when it is empty.
        const int64_t line = std::min(top, std::max<int64_t>(GetLogicalLines() - 1, 0));
        pos = CPointU{ColumnToLogical(line, m_nHeadingColumns), line};
    }
    return pos;
}

int64_t CDocCore::MoveToPossibleView(CPointU& pos, CPointU view, int64_t /*pageWidth*/, int64_t pageHeight,
                                     int command, bool* pOut)
{
    const bool half = m_pConfig && m_pConfig->m_CustomizeInfo.m_bHalfPageScroll == 1;
    // Rounds up, so a page of 25 moves by 13 and a page of 1 still moves.
    const int64_t page = half ? (pageHeight + 1) / 2 : pageHeight;
    const int64_t step = g_HostSettings.m_bKeyDownRepeat && !m_bMacroRecording ? 2 : 1;
    int64_t target = view.y;
    bool down = false;
    switch (command) {
    case 4160: case 4176: case 4027: target = view.y - step; break;
    case 4161: case 4177: case 4028: target = view.y + step; down = true; break;
    case 4162: case 4178: target = view.y - page; break;
    case 4163: case 4179: target = view.y + page; down = true; break;
    case 4168: case 4184: {
        const CPointU top = GetTopLimit();
        // A second press at the limit goes on to the very start of the document.
        pos = (pos.x == top.x && pos.y == top.y) ? CPointU{0, 0} : top;
        return pos.x;
    }
    case 4169: case 4185: {
        if (MayHideLines()) {
            // The end of the line of the last view line: asked past the bottom, where the
            // end request holds (on the last view line itself it would give column 0).
            pos = ViewToLogical(CPointU{0, GetViewLineCount()}, 0x10, pos.y, nullptr, nullptr);
            return pos.x;
        }
        const int64_t restrictBottom = m_nRestrictBottom;
        // Lines a collapsed outline node hides are passed over: the end is that of the last
        // line shown.
        auto shown = [&](int64_t line) {
            while (line > 0 && IsHiddenLine(line))
                --line;
            return line;
        };
        const int64_t lastRecord = GetLineCount() - 1;
        const int64_t lastShown = shown(lastRecord);
        // m_nRestrictBottom is exclusive, hence the minus one.
        const int64_t bottomLine = shown(restrictBottom >= 0 ? std::min(restrictBottom - 1, lastRecord) : lastRecord);
        CPointU bottom{GetLineLength(bottomLine, true), bottomLine};
        // Already at the limited end, the position goes on to the last shown line of the document.
        if (pos.x == bottom.x && pos.y == bottom.y)
            bottom = CPointU{GetLineLength(lastShown, true), lastShown};
        // While the document is being read, the last record may still grow, so the end is the
        // start of the line before it.
        if (IsReading() && bottom.y == lastRecord && bottom.y != 0)
            bottom = CPointU{0, bottom.y - 1};
        pos = bottom;
        return pos.x;
    }
    default: break;
    }
    int64_t last = m_nViewLines.load(std::memory_order_relaxed) - 1;
    if (IsReading() && last > 0)
        --last;
    // The lower bound is applied last: with no view lines last is -1, and target still ends at 0.
    // Commands not listed above only clamp view.y.
    target = std::max<int64_t>(std::min(target, last), 0);
    pos = ViewToLogical(CPointU{view.x, target}, down ? 0 : 0x4, pos.y, pOut, nullptr);
    return pos.x;
}
