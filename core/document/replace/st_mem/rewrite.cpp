// The rewrite pass over lines in memory (replace all, matches within lines): one worker
// template over the mode's per-line rewriters and the range kind; the new text goes over
// the old text record when it fits, else into a new record of the document's text heap,
// and the line is marked changed. Every 1,000 lines the low-memory test may give the
// operation's undo up (the pass goes on replacing) and progress may report.

#include "core/document/replace/line/cells.h"
#include "core/document/replace/replace_too_long.h"
#include "core/document/replace/line/line_replace.h"
#include "core/document/replace/line/ranged_replace.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/store_line.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/st_mem/collect_tables.h"
#include "core/runtime/host/host_settings.h"

#include <cstring>
#include <vector>

using namespace ov::collect;

namespace {

/// The rewriters of one mode: whole lines and ranged spans. TFast: the counting rewriters
/// of modes 3 and 4, used for a whole-line span of a line at least as long as the find text.
template <int32_t (*TWhole)(const CLineArgs&), int32_t (*TRanged)(const CLineArgs&), bool TFast, bool TIgnoreCase>
struct CRewriteMode {
    static int32_t Whole(const CLineArgs& a, const CThreadReplaceData& data)
    {
        if constexpr (TFast) {
            if (a.nLen < data.m_nFindLen)
                return 0;
            return TIgnoreCase ? FastReplaceInLineIgnoreCase(a, data.m_pszFindUpper) : FastReplaceInLineMatchCase(a);
        } else {
            return TWhole(a);
        }
    }
    static int32_t Ranged(const CLineArgs& a, const CThreadReplaceData& data)
    {
        if (TFast && a.nStart == 0 && *a.pBound == -1)
            return Whole(a, data);
        return TRanged(a);
    }
};

/// The cell routines of one mode: the matches of the column range gathered into a new cell
/// after it (a line with the columns and no match still gets an empty cell).
template <int32_t (*TCells)(const CLineArgs&)>
struct CCellsMode {
    static int32_t Ranged(const CLineArgs& a, const CThreadReplaceData&) { return TCells(a); }
    static int32_t Whole(const CLineArgs& a, const CThreadReplaceData&) { return TCells(a); }
};

}  // namespace

int64_t TellRecorded(CThreadReplaceData* data, CThreadUniqueData* thread)
{
    if (data->m_bThreaded != 1)
        return thread->nCount;
    const int64_t news = thread->nCount - thread->m_nToldRecorded;
    thread->m_nToldRecorded = thread->nCount;
    return data->m_nRecorded.fetch_add(news, std::memory_order_relaxed) + news;
}

void LowMemoryTest(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    const CReplaceTuning& tuning = ReplaceTuningOf(doc);
    // The zone's replacements on every thread count against the caps, as one thread's
    // list would hold them all.
    const int64_t made = TellRecorded(data, thread);
    if (!doc->GetOperationState().m_bHistoryOff && !doc->m_bDiscardUndo.load(std::memory_order_relaxed)) {
        const uint32_t load = tuning.m_pfnMemoryLoad ? tuning.m_pfnMemoryLoad() : doc->MemoryLoadNow();
        const int64_t limit = std::max<int64_t>(g_HostSettings.m_nMaxUndoLines, 0x8000000);
        if (load >= g_HostSettings.m_nMemoryThreshold || made + int64_t(doc->m_UndoList.Size()) >= limit ||
            (data->m_bThreaded == 1 && uint64_t(made) >= tuning.m_nUndoListLimit)) {
            // Asked once (the mark is set after): a refusal stops the pass, undo kept.
            if (data->m_bAskNoUndo == 1 && !g_HostSettings.m_bDiscardLengthyUndo) {
                if (!doc->GetPrompt()->ConfirmNoUndo(true)) {
                    data->m_bNoUndoDeclined = 1;
                    data->m_bStop.store(true, std::memory_order_relaxed);
                    return;
                }
                data->m_bNoUndoAgreed = 1;
            }
            doc->m_bDiscardUndo.store(1, std::memory_order_relaxed);
        }
    }
    if (doc->m_bDiscardUndo.load(std::memory_order_relaxed) && thread->m_History.Size() != 0)
        GiveUpReplaceUndo(doc, &thread->m_History);
}

namespace {

/// The rewrite worker of mode TMode, range kind TRanged; TCells: the cell pass (the ranged
/// rewrite by columns that stores every line whose columns exist, gives it the found mark,
/// and runs no low-memory test). Memory running out anywhere in the walk ends it with
/// 0x8007000E: the line being worked keeps its old text and its undo records, the lines
/// before it stay rewritten and counted, and the request is stopped.
template <class TMode, bool TRanged, bool TCells = false>
ov::HRESULT RewriteLines(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, uint64_t subset)
{
    // The cell pass works on the cells of a column range; any other range could hand a cell
    // routine a start it refuses.
    if (TCells && data->m_bColumns != 1)
        return ov::E_INVALIDARG;
    const bool stream = data->m_bColumns != 1 && data->m_bBox != 1;
    CLineCall call(doc, data, thread, EKind::Count);
    call.a.pRanges = nullptr;
    call.a.pInfos = nullptr;
    if constexpr (TCells) {
        call.a.pCellText = thread->m_pCellBuf;
        call.a.bSpanAtCellEnd = true;
    }
    if (doc->GetOperationState().m_bHistoryOff || doc->m_bDiscardUndo.load(std::memory_order_relaxed))
        call.a.pHistory = nullptr;
    CAllocCounter allocs(doc);
    int64_t rewritten = 0;
    // The thread's undo records before the line being worked.
    size_t mark = thread->m_History.Size();
    auto line = [&](CStrLine* rec, int64_t y, const char16_t* text, int32_t n, int32_t begin, int32_t end,
                    bool inRange) -> ov::HRESULT {
        if (!inRange)
            return 0;
        call.Line(rec, text, n, y, begin, end);
        // A cell routine that builds nothing leaves the length at -1: the line stays.
        if constexpr (TCells)
            call.nLineLen = -1;
        mark = thread->m_History.Size();
        call.a.bTooLong = false;
        const int32_t c = TRanged ? TMode::Ranged(call.a, *data) : TMode::Whole(call.a, *data);
        if (c < 0)
            return call.a.bTooLong ? ov::E_REPLACE_LINE_TOO_LONG : ov::E_FAIL;
        if (c == 0 && !TCells)
            return 0;
        const int64_t m = call.nLineLen;
        if (m < 0)
            return 0;
        // Matches replaced by the very text they held (a text by itself, an expression that
        // writes back what it found) leave the line as it was: it keeps its record and its
        // changed mark, and its undo records go. They still count as replaced, as a list of
        // records counts the matches it leaves out for changing nothing. The range's end
        // stays too: the line reads as before, so its end is where it was.
        if (!TCells && m == n && std::memcmp(thread->m_bufRebuilt.m_p, text, size_t(n) * sizeof(char16_t)) == 0) {
            thread->m_History.Truncate(mark);
            thread->nCount += c;
            return 0;
        }
        const bool grows =
            m > 0 && (!rec->m_pText || rec->m_pText == &EmptyStrStruct || rec->m_pText->m_nLen < m);
        if (grows)
            allocs.Next();
        if (!ov::StoreMemoryLine(doc, rec, thread->m_bufRebuilt.m_p, m, thread->pHeap))
            ov::RaiseNoMemory();
        mark = thread->m_History.Size();
        if (TRanged && stream && y == data->m_ptEnd.y)
            data->m_ptEnd.x = call.nBound;
        if (TCells && (subset & FindMarkFound))
            rec->m_byFlags |= LINE_FIND_MARK;
        thread->nCount += c;
        ++rewritten;
        return 0;
    };
    // The low-memory test runs at each progress point, before the report (not in the cell
    // pass).
    const auto lowMemory = [&] {
        if constexpr (!TCells) {
            LowMemoryTest(doc, data, thread);
            if (doc->m_bDiscardUndo.load(std::memory_order_relaxed))
                call.a.pHistory = nullptr;
        }
    };
    ov::HRESULT status = 0;
    auto walk = [&] { status = WalkZoneLines<TRanged>(doc, data, thread, line, lowMemory); };
    if (!ov::CallCatchNoMemory(walk)) {
        // The line being worked keeps its old text: its records go too, so undo never
        // replays a change that was not made.
        thread->m_History.Truncate(mark);
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    if (rewritten > 0)
        doc->InvalidateLayout();
    ReportResultLines(data, rewritten);
    return status;
}

template <int32_t (*TCells)(const CLineArgs&)>
void FillCells(PFN_ST_MEM_WORKER* row)
{
    row[size_t(EStMemWorker::Cells)] = RewriteLines<CCellsMode<TCells>, true, true>;
}

template <class TMode>
void FillRewrite(PFN_ST_MEM_WORKER* row)
{
    row[size_t(EStMemWorker::RewriteWhole)] = RewriteLines<TMode, false>;
    row[size_t(EStMemWorker::RewriteRanged)] = RewriteLines<TMode, true>;
}

}  // namespace

void FillRewriteRows(CStMemWorkerTable& table)
{
    FillRewrite<CRewriteMode<ReplaceInLineIgnoreCase, RangedReplaceInLineIgnoreCase, false, true>>(
        table.m_apfn[StMemModeSlot(MATCH_TEXT_NOCASE)]);
    FillRewrite<CRewriteMode<ReplaceInLineMatchCase, RangedReplaceInLineMatchCase, false, false>>(
        table.m_apfn[StMemModeSlot(MATCH_TEXT_CASE)]);
    FillRewrite<CRewriteMode<ReplaceInLineIgnoreCase, RangedReplaceInLineIgnoreCase, true, true>>(
        table.m_apfn[StMemModeSlot(MATCH_SIMPLE_NOCASE)]);
    FillRewrite<CRewriteMode<ReplaceInLineMatchCase, RangedReplaceInLineMatchCase, true, false>>(
        table.m_apfn[StMemModeSlot(MATCH_SIMPLE_CASE)]);
    FillRewrite<CRewriteMode<ReplaceInLineNumRange, RangedReplaceInLineNumRange, false, false>>(
        table.m_apfn[StMemModeSlot(MATCH_NUMBER_RANGE)]);
    FillRewrite<CRewriteMode<ReplaceInLineFuzzy, RangedReplaceInLineFuzzy, false, false>>(
        table.m_apfn[StMemModeSlot(MATCH_FUZZY)]);
    FillRewrite<CRewriteMode<ReplaceInLineMatcher, RangedReplaceInLineRegex, false, false>>(
        table.m_apfn[StMemRegexSlot]);
}

void FillCellsRows(CStMemWorkerTable& table)
{
    FillCells<ReplaceInCellsIgnoreCase>(table.m_apfn[StMemModeSlot(MATCH_TEXT_NOCASE)]);
    FillCells<ReplaceInCellsMatchCase>(table.m_apfn[StMemModeSlot(MATCH_TEXT_CASE)]);
    FillCells<ReplaceInCellsIgnoreCase>(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_NOCASE)]);
    FillCells<ReplaceInCellsMatchCase>(table.m_apfn[StMemModeSlot(MATCH_SIMPLE_CASE)]);
    FillCells<ReplaceInCellsNumRange>(table.m_apfn[StMemModeSlot(MATCH_NUMBER_RANGE)]);
    FillCells<ReplaceInCellsFuzzy>(table.m_apfn[StMemModeSlot(MATCH_FUZZY)]);
    FillCells<ReplaceInCellsMatcher>(table.m_apfn[StMemRegexSlot]);
}
