// The single-threaded driver over lines held in memory: the replacement context, the three
// dispatch tables and the run of the one worker they pick.

#include "core/document/replace/st_mem/driver.h"

#include "core/document/find/extract_info.h"
#include "core/document/history/replace_history.h"
#include "core/document/replace/line/regex_steps.h"
#include "core/document/replace/replace_too_long.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"
#include "core/search/find_regex.h"
#include "core/search/regex_literal.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace {

using W = EStMemWorker;

/// Extra units of the scratch buffer beyond the longest line.
constexpr int32_t ScratchExtraUnits = 96;
/// Extract kinds whose steps take the target from the context.
constexpr uint8_t ExtractMatchedKind = 3;
constexpr uint8_t ExtractReplacementKind = 7;
/// A first-match walk goes forward when the low word holds any of these.
constexpr uint64_t FirstMatchForward = ovFindNext | ovFindBookmark | ovFindSelectAll | ovFindExtract;

const CStMemWorkerTable* g_pWorkersForTest = nullptr;

// ---- Table 1: the pass ------------------------------------------------------------------

enum class ERoute : uint8_t { Worker, ExtractSelector, CollectSelector };

struct CPassRow {
    uint8_t nPass;
    ERoute route;
    W whole;
    W ranged;
    uint64_t nSubset;
    bool bEndStep;
};

/// Any pass not listed is Collect. The Cells worker is one for both range kinds.
constexpr CPassRow PassTable[] = {
    {ReplacePass::Extract, ERoute::ExtractSelector, W::Count, W::Count, 0, false},
    {ReplacePass::Cells, ERoute::Worker, W::Cells, W::Cells, FindMarkFound, true},
    {ReplacePass::Rewrite, ERoute::Worker, W::RewriteWhole, W::RewriteRanged, 0, false},
};

// ---- Table 2: the Extract selector ------------------------------------------------------

struct CExtractRow {
    bool bOneHit;
    bool bWhole;
    W worker;
};

/// Every row grows the scratch buffer, passes the found-mark subset and runs the end step.
constexpr CExtractRow ExtractTable[] = {
    {true, true, W::ExtractFirstWhole},
    {true, false, W::ExtractFirstRanged},
    {false, true, W::ExtractAllWhole},
    {false, false, W::ExtractAllRanged},
};

// ---- Table 3: the Collect selector ------------------------------------------------------

/// How a row picks its worker pair: fixed, by one hit per line (presence, else counting),
/// or the plain sub-selector (counting, first match, presence).
enum class ECollectPick : uint8_t { Fixed, OneHitOrCount, Plain };

struct CCollectRow {
    /// The row holds when the flags have any of these bits (0: always).
    uint64_t nTest;
    ECollectPick pick;
    W whole;
    W ranged;
    /// The regular-expression workers of the row.
    W regexWhole;
    W regexRanged;
    uint64_t nSubset;
    bool bEndStep;
};

/// Tested in order; the first row that holds decides. So bit 28 wins over everything, and
/// a request with bits 20 and 21 bookmarks.
constexpr CCollectRow CollectTable[] = {
    {FindFilterPass, ECollectPick::Fixed, W::PresenceWhole, W::PresenceRanged, W::PresenceWhole, W::PresenceRanged,
     FindFilterPass, false},
    {ovFindBookmark, ECollectPick::Fixed, W::PresenceWhole, W::PresenceRanged, W::PresenceWhole, W::PresenceRanged,
     ovFindBookmark | FindMarkFound, true},
    {ovFindSelectAll, ECollectPick::Fixed, W::RangesWhole, W::RangesRanged, W::RangesWhole, W::RangesRanged,
     ovFindSelectAll | FindMarkFound, true},
    {FindCollectRecords, ECollectPick::Fixed, W::InfosWhole, W::InfosRanged, W::RangesWhole, W::RangesRanged,
     FindCollectRecords, false},
    {FindMarkFound, ECollectPick::OneHitOrCount, W::PresenceWhole, W::PresenceRanged, W::PresenceWhole,
     W::PresenceRanged, FindMarkFound, true},
    {0, ECollectPick::Plain, W::PresenceWhole, W::PresenceRanged, W::PresenceWhole, W::PresenceRanged, 0, false},
};

// ---- The run ----------------------------------------------------------------------------

struct CPick {
    W worker = W::Count;
    uint64_t nSubset = 0;
    bool bGrow = false;
    bool bEndStep = false;
};

W ByRange(const CThreadReplaceData& data, W whole, W ranged)
{
    return data.m_bWholeDoc == 1 ? whole : ranged;
}

CPick PickCollect(const CThreadReplaceData& data, int slot)
{
    if (data.m_bMultiLine == 1 && (data.m_nMatchMode == MATCH_TEXT_NOCASE || data.m_nMatchMode == MATCH_TEXT_CASE))
        return {ByRange(data, W::MultiLineWhole, W::MultiLineRanged), 0, false, false};
    for (const CCollectRow& row : CollectTable) {
        if (row.nTest && (data.m_nFlags & row.nTest) == 0)
            continue;
        const bool regex = slot == StMemRegexSlot;
        CPick pick{ByRange(data, regex ? row.regexWhole : row.whole, regex ? row.regexRanged : row.ranged),
                   row.nSubset, true, row.bEndStep};
        if (row.pick == ECollectPick::OneHitOrCount && data.m_bOneHitPerLine == 0)
            pick.worker = ByRange(data, W::CountWhole, W::CountRanged);
        if (row.pick == ECollectPick::Plain) {
            if (data.m_bOneHitPerLine == 0) {
                pick.worker = ByRange(data, W::CountWhole, W::CountRanged);
            } else if (data.m_bFindFirst == 1) {
                const bool forward = (data.m_nFlags & FirstMatchForward) != 0;
                pick.worker = forward ? ByRange(data, W::FirstNextWhole, W::FirstNextRanged)
                                      : ByRange(data, W::FirstPrevWhole, W::FirstPrevRanged);
                pick.bGrow = false;
            }
        }
        return pick;
    }
    return {};
}

CPick PickExtract(const CThreadReplaceData& data)
{
    for (const CExtractRow& row : ExtractTable) {
        if ((data.m_bOneHitPerLine == 1) == row.bOneHit && (data.m_bWholeDoc != 0) == row.bWhole)
            return {row.worker, FindMarkFound, true, true};
    }
    return {};
}

CPick PickWorker(const CThreadReplaceData& data, int slot)
{
    for (const CPassRow& row : PassTable) {
        if (row.nPass != data.m_nOperation)
            continue;
        if (row.route == ERoute::ExtractSelector)
            return PickExtract(data);
        return {ByRange(data, row.whole, row.ranged), row.nSubset, true, row.bEndStep};
    }
    return PickCollect(data, slot);
}

/// The scratch buffer holds the longest line plus 96 units; a large enough one stays.
void GrowScratch(const CDocCore* doc, CThreadUniqueData* thread)
{
    const int64_t longest = std::max<int64_t>(doc->m_nLongestLine, doc->m_nMaxLineLength);
    const int64_t need = std::min<int64_t>(longest + ScratchExtraUnits, INT32_MAX - CLineBuf::Slack);
    if (thread->m_bufRebuilt.m_n < need)
        thread->m_bufRebuilt.GetBuf(int(need));
}

/// The replacement context of a regular-expression request (step 1 of the driver); the
/// literal lives in `literal` for the call.
void PrepareRegexContext(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, CRegExpReplaceData& ctx,
                         ov::CRegexPrefilter& literal)
{
    InitRegExpReplaceData(ctx, doc, &thread->m_History, thread->m_pRegex, data->m_pszReplace, data->m_nFlags);
    if (data->m_pszFind && doc->m_findTuning.m_bRegexPrefilter) {
        literal = ov::CRegexPrefilter(data->m_pszFind, data->m_nFlags);
        if (!literal.Empty())
            ctx.m_pPrefilter = &literal;
    }
    ctx.m_pLineBuf = &thread->m_bufRebuilt;
    ctx.m_pLineLen = &thread->m_nRebuiltLen;
    ctx.m_pRanges = thread->m_pRanges;
    if (data->m_nOperation != ReplacePass::Rewrite)
        ctx.m_pReplaceInfos = thread->m_pReplaceInfos;
    if (EnsureHeapReady(data->m_pHeap))
        ctx.m_pInfoHeap = data->m_pHeap;
    ctx.m_bRewrite = data->m_nOperation == ReplacePass::Rewrite;
    ctx.m_bCells = data->m_nOperation == ReplacePass::Cells;
    CExtractInfo* target = ExtractTargetOf(data, thread);
    if (data->m_nOperation == ReplacePass::Extract && target &&
        (target->m_nKind == ExtractMatchedKind || target->m_nKind == ExtractReplacementKind))
        ctx.m_pExtractInfo = target;
}

/// The byte-text context of a file-backed byte search: only the fields a byte step reads.
void PrepareByteContext(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread, CRegExpReplaceData& ctx)
{
    if (data->m_nMatchMode == MATCH_REGEX) {
        ctx.m_pDoc = doc;
        ctx.m_pRegex = thread->m_pRegex;
        ctx.m_pRanges = thread->m_pRanges;
        ctx.m_bMatchCase = (data->m_nFlags & ovFindReplaceCase) != 0;
        ctx.m_bWholeWord = (data->m_nFlags & ovFindReplaceOnlyWord) != 0;
        ctx.m_bSelectAll = (data->m_nFlags & ovFindSelectAll) != 0;
        ctx.m_bEmbeddedNL = (data->m_nFlags & FindSeparateLineEnds) != 0;
        ctx.m_bFlag5 = (data->m_nFlags & ovFindReplaceQuiet) != 0;
    }
    ctx.m_nColumn = -1;
    ctx.m_bFirstMatchOnly = data->m_bOneHitPerLine;
    thread->m_pReplaceCtxByte = &ctx;
}

}  // namespace

int StMemModeSlot(uint8_t mode)
{
    switch (mode) {
    case MATCH_TEXT_NOCASE:
        return 0;
    case MATCH_TEXT_CASE:
        return 1;
    case MATCH_SIMPLE_NOCASE:
        return 2;
    case MATCH_SIMPLE_CASE:
        return 3;
    case MATCH_NUMBER_RANGE:
        return 4;
    case MATCH_FUZZY:
        return 5;
    default:
        return StMemRegexSlot;
    }
}

const CStMemWorkerTable* SetStMemWorkersForTest(const CStMemWorkerTable* table)
{
    const CStMemWorkerTable* before = g_pWorkersForTest;
    g_pWorkersForTest = table;
    return before;
}

ov::HRESULT ReplaceStrSTMem(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    const int slot = StMemModeSlot(data->m_nMatchMode);
    const bool regexOrRange = slot == StMemRegexSlot || data->m_nMatchMode == MATCH_NUMBER_RANGE;
    CRegExpReplaceData ctx;
    CRegExpReplaceData byteCtx;
    ov::CRegexPrefilter literal;
    if (regexOrRange) {
        if (slot == StMemRegexSlot)
            PrepareRegexContext(doc, data, thread, ctx, literal);
        ctx.m_nColumn = -1;
        ctx.m_bFirstMatchOnly = data->m_bOneHitPerLine;
        thread->m_pReplaceCtx = &ctx;
        if (data->m_bByteSearch == 1)
            PrepareByteContext(doc, data, thread, byteCtx);
    }
    const CPick pick = PickWorker(*data, slot);
    const CStMemWorkerTable& table = g_pWorkersForTest ? *g_pWorkersForTest : StMemWorkers();
    const PFN_ST_MEM_WORKER worker = table.m_apfn[slot][size_t(pick.worker)];
    if (!worker) {
        thread->m_pReplaceCtx = nullptr;
        thread->m_pReplaceCtxByte = nullptr;
        return ov::E_NOTIMPL;
    }
    if (pick.bGrow)
        GrowScratch(doc, thread);
    ov::HRESULT status = worker(doc, data, thread, pick.nSubset);
    // A step failed on a line the expression cannot search: the pass says why.
    if (ov::Failed(status) && status != ov::E_ABORT && ctx.m_bLineTooLong)
        status = ov::E_REGEX_LINE_TOO_LONG;
    else if (ov::Failed(status) && status != ov::E_ABORT && ctx.m_bResultTooLong)
        status = ov::E_REPLACE_LINE_TOO_LONG;
    else if (ov::Failed(status) && status != ov::E_ABORT && ctx.m_bNoMemory)
        status = ov::E_OUTOFMEMORY;
    // The contexts live on this frame only.
    thread->m_pReplaceCtx = nullptr;
    thread->m_pReplaceCtxByte = nullptr;
    if (pick.bEndStep && data->m_bFindFirst == 0 && thread->nCount != 0)
        doc->m_bFoundLines.store(1, std::memory_order_release);
    return status;
}

ov::HRESULT ReplaceStrST(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    ov::HRESULT status = 0;
    auto run = [&] {
        status = doc->UsesTempFile() || doc->ReadsLinesInPlace() ? ReplaceStrSTFile(doc, data, thread)
                                                                 : ReplaceStrSTMem(doc, data, thread);
    };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    return status;
}
