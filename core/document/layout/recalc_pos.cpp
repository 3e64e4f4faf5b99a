// ReCalcPos: wrap points of a line range recalculated on the worker pool and view lines
// renumbered; the per-slot body, the wrap heap's admission, the clearing of all wrap
// points, the tab width of wrapping and the wrap width set before each recalculation.

#include "core/document/layout/recalc_pos.h"

#include "core/document/layout/record_walk.h"
#include "core/runtime/lines/str_line_array_impl.h"
#include "core/runtime/psort/parallel_for.h"

#include "core/runtime/config/config_core.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/verify_heap_limit.h"

#include <algorithm>
#include <climits>

namespace {

using PFN_LOOP = void (*)(CDocCore*, CThreadReCalcData*, CThreadReCalcUniqueData*, bool, bool, bool, bool);

// The three flags form a table index: measured adds 4, fractional 2, classify 1. Measured whole
// widths with classification give 4 + 0 + 1 = 5, the <true, int64_t, true> entry, so the order of
// the table must follow these weights.
PFN_LOOP PickLoop(bool measured, bool fractional, bool classify)
{
    static constexpr PFN_LOOP Loops[8] = {
        &ThreadReCalcPosLoop<false, int64_t, false>, &ThreadReCalcPosLoop<false, int64_t, true>,
        &ThreadReCalcPosLoop<false, double, false>,  &ThreadReCalcPosLoop<false, double, true>,
        &ThreadReCalcPosLoop<true, int64_t, false>,  &ThreadReCalcPosLoop<true, int64_t, true>,
        &ThreadReCalcPosLoop<true, double, false>,   &ThreadReCalcPosLoop<true, double, true>,
    };
    return Loops[(measured ? 4 : 0) | (fractional ? 2 : 0) | (classify ? 1 : 0)];
}

/// Fills the wrap width and the short-line limits of a recalculation.
void FillWrapParameters(CDocCore* doc, CThreadReCalcData& data)
{
    // At least one column keeps the limits below valid: with 1 column nShortNoTab is 0 and
    // nShortAny is 1, so only empty lines are skipped.
    const int64_t columns = std::max<int64_t>(doc->WrapWidthColumns(), 1);
    const int64_t tab = std::max(doc->GetTabSpace(), 2);
    const bool measured = doc->m_CharsetInfo.m_bProportional == 1;
    const double base = doc->m_CharsetInfo.BaseWidth();
    data.dWrapWidth = measured ? double(columns) * base : double(columns);
    // The whole-number width drops the fraction: 81 columns of base 7.5 give 607.5 in dWrapWidth
    // and 607 here.
    data.nWrapWidth = measured ? int64_t(double(columns) * base) : columns;
    // Both limits assume the widest case, two columns per character or a full tab each. With 80
    // columns and tab 4 they are 39 and 20: 38 characters fill at most 76 columns, and so do 19
    // tabs.
    data.nShortNoTab = int32_t(std::min<int64_t>(std::max<int64_t>(columns / 2, 1) - 1, INT32_MAX));
    data.nShortAny = int32_t(std::min<int64_t>(std::max<int64_t>(columns / tab, 1), INT32_MAX));
    if (const CConfigCore* config = doc->m_pConfig) {
        const CCustomizeInfo& info = config->m_CustomizeInfo;
        data.bQuoteMargin = !doc->IsECLineLengthSet() && doc->m_byWrapMode == 1 && info.m_szPrefix[0] != 0 &&
                            info.m_nMarginNormal != info.m_nMarginQuote;
    }
}

}  // namespace

ov::HRESULT CThreadReCalcUniqueData::Initialize(CDocCore* doc, CThreadReCalcData* /*data*/)
{
    // ReCalcPos creates the wrap heap before it starts the walk, so the pointer taken here is that
    // of the current heap.
    pWidthContext = doc->m_CharsetInfo.m_pColumnUnit;
    pWrapHeap = doc->m_RetPosHeap.Get();
    return 0;
}

int32_t CDocCore::ThreadReCalcPos(CThreadReCalcData* data, CThreadReCalcUniqueData* slot)
{
    bool wordWrap = false, kinsoku = false, face = false;
    if (const CConfigCore* config = m_pConfig) {
        const CCustomizeInfo& info = config->m_CustomizeInfo;
        wordWrap = info.m_bWordWrap;
        // Kinsoku counts as on only if at least one of its two character lists is non-empty.
        kinsoku = info.m_bKinsokuWrap && (info.m_szKinsokuBegin[0] != 0 || info.m_szKinsokuEnd[0] != 0);
        face = info.m_bFaceWrap && !config->m_asFaces.empty();
    }
    // Without a check flag or a modification the loop without classification runs, which treats
    // every line as simple.
    const PFN_LOOP loop = PickLoop(m_CharsetInfo.m_bProportional == 1, g_HostSettings.m_bUseDirectWrite,
                                   m_bCheckChars || m_bCheckCharsForced || m_bModified);
    auto body = [&] {
        OnThreadStart(data, slot);
        loop(this, data, slot, data->bQuoteMargin != 0, wordWrap, kinsoku, face);
    };
    // Running out of memory ends this slot with an error and raises the stop flag in the record
    // all slots share.
    if (!ov::CallCatchNoMemory(body)) {
        data->m_bStop.store(1, std::memory_order_relaxed);
        return E_PASS_NO_MEMORY;
    }
    return 0;
}

bool CDocCore::EnsureWrapHeap()
{
    // An existing heap is reused without asking the limit again; only a new one has to pass
    // VerifyHeapLimit.
    if (m_RetPosHeap.Exists())
        return true;
    if (!VerifyHeapLimit())
        return false;
    return m_RetPosHeap.Create();
}

void CDocCore::ClearAllRetPos(int64_t first, int64_t end)
{
    if (IsSmall())
        return;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, GetLineCount());
    const int64_t n = end - first;
    if (n <= 0)
        return;
    auto clear = [](CStrLine& r, int64_t) {
        // Clears the low 48 bits and keeps the upper 16, so 0x0003000012345678 becomes
        // 0x0003000000000000. No array is freed one by one; ReCalcPos destroys the whole heap
        // afterwards.
        r.m_qwWrap &= ~0xFFFFFFFFFFFFull;
        return true;
    };
    const int64_t block = ov::detail::RecordPassBlock(n);
    // The zero test must come before the division below.
    if (g_nMaxThread < 2 || n < ov::detail::ParallelRecordPassLines || block == 0) {
        WalkRecords<32>(m_aLines, first, end, clear);
        return;
    }
    // Rounds up to whole blocks: 10 lines in blocks of 4 make 3, the last cut to 2 lines by the
    // min with end. Blocks don't overlap, so each record is written by one worker.
    ParallelSortDetail::ParallelFor<int64_t>((n + block - 1) / block, 1, [&](int64_t b) {
        const int64_t from = first + b * block;
        WalkRecords<32>(m_aLines, from, std::min(from + block, end), clear);
    });
}

int CDocCore::GetTabSpace() const
{
    int tab = GetConfigTabSpace();
    // The tab is capped by the width PreReCalcPos stores, so that width must be set before
    // FillWrapParameters asks for the tab.
    const int32_t widest = m_nMaxLineWidth.load(std::memory_order_relaxed);
    if (widest > 0)
        tab = std::min(tab, widest);
    if (m_byWrapMode == 1) {
        if (IsECLineLengthSet()) {
            if (m_EditConfig.m_nEcMaxLineLength != -1)
                tab = std::min(tab, std::max(m_EditConfig.m_nEcMaxLineLength, 10));
        } else if (m_pConfig) {
            const CCustomizeInfo& info = m_pConfig->m_CustomizeInfo;
            // The narrower margin decides, but no margin counts as less than 10: tab 16 with
            // margins 80 and 12 gives 12.
            tab = std::min({tab, std::max(info.m_nMarginNormal, 10), std::max(info.m_nMarginQuote, 10)});
        }
    }
    return std::max(tab, 1);
}

void CDocCore::PreReCalcPos()
{
    int32_t width = 16;
    switch (m_byWrapMode) {
    case 1: width = std::max(GetConfigMargin(false), GetConfigMargin(true)); break;
    case 2:
        // A window of 100 columns wraps at 97 and one of 5 at 10; with no window width known the
        // 16 from above stays.
        if (m_nWrapWindowColumns >= 1)
            width = std::max(m_nWrapWindowColumns, 13) - 3;
        break;
    case 3: width = m_nWrapPageColumns > 0 ? m_nWrapPageColumns : 80; break;
    default: break;
    }
    m_nMaxLineWidth.store(width, std::memory_order_relaxed);
}

ov::HRESULT CDocCore::ReCalcPos(bool force, int64_t first, int64_t end, bool keep)
{
    if (IsEmpty()) {
        PreReCalcPos();
        return 0;
    }
    // While the document is still being read the request is only noted as pending, unless forced.
    // Both early exits return 0, whereas a completed recalculation of a large document returns 1.
    if (!force && IsReading()) {
        m_bReCalcPosPending = true;
        return 0;
    }
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    const int64_t count = GetLineCount();
    // A range the caller bounds holds the lines it changed; one to the end (-1) comes from a
    // caller that walks the start states itself or changed none.
    const bool bounded = end >= 0;
    end = end < 0 ? count : std::min(end, count);
    first = std::max<int64_t>(first, 0);
    if (IsSmall()) {
        if (!keep)
            SetViewLines(first, end - first, -1, false);
        return 0;
    }
    // PreReCalcPos overwrites this width; the branch without wrapping puts it back at its end.
    const int32_t saved = m_nMaxLineWidth.load(std::memory_order_relaxed);
    // Without a heap the document falls back to no wrapping and goes on through the unwrapped
    // branch, so its lines are still numbered.
    if (m_byWrapMode != 0 && !EnsureWrapHeap()) {
        m_byWrapMode = 0;
        OnWrapTooManyDocs();
    }
    PreReCalcPos();
    ov::HRESULT result = 1;
    if (m_byWrapMode != 0) {
        CThreadReCalcData data;
        data.bNoSourceCheck = 1;
        data.m_nWholeFirst = data.m_nFirst = first;
        data.m_nEnd = end;
        FillWrapParameters(this, data);
        const ov::HRESULT walk =
            WalkMapViews<CThreadReCalcData, CThreadReCalcUniqueData, &CDocCore::ThreadReCalcPos>(this, data, nullptr, 0,
                                                                                              nullptr);
        // The view lines are renumbered from whatever wrap arrays exist, also after a failure.
        if (!keep)
            SetViewLines(first, GetLogicalLines(), -1, false);
        result = walk < 0 ? walk : 1;
    } else {
        // A view line count that differs from the line count means the numbering isn't one to one,
        // so the range is renumbered in full; otherwise walking the states is enough.
        if (g_HostSettings.m_bShowOutline || count != m_nViewLines.load(std::memory_order_relaxed)) {
            if (first == 0 && end == count) {
                // The records must drop their references before the heap goes, or they would point
                // into freed memory. A partial range keeps the heap, since lines outside it may
                // still use it.
                ClearAllRetPos(0, count);
                m_RetPosHeap.Destroy();
            }
            if (!keep)
                SetViewLines(first, end - first, -1, false);
        } else if (!keep) {
            // Every line of a bounded range may have changed (several carets, a conversion):
            // all are walked, then the lines below to the end once a state differs.
            SetViewLinesSub(first, bounded ? std::max<int64_t>(end - first, 1) : 1, -1, EStateWalk::ToEnd);
        }
        // Without this the 16 that PreReCalcPos stores for mode 0 would remain and cap the tab
        // width.
        m_nMaxLineWidth.store(saved, std::memory_order_relaxed);
    }
    if (!keep) {
        // Runs after the renumbering above; when lines may be hidden, the filter is recalculated
        // in place of the outline.
        if (MayHideLines())
            ReCalcFilter(-1);
        else if (g_HostSettings.m_bShowOutline && !m_bNoOutlineRecalc)
            ReCalcOutline();
    }
    return result;
}
