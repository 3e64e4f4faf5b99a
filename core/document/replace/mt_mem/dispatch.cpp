// The per-thread dispatch of a threaded find or replace over lines held in memory: one
// worker claims pieces of its zone from the request's counter (or the blocks of a
// first-match scan, in walking order) and runs on each the single-threaded worker the
// request's match mode and pass pick, with its own replacement context on its stack, its
// own undo list, text heap and expression. The threaded drivers of the zone runner name
// lines in memory as served.

#include "core/document/replace/mt_mem/dispatch.h"

#include "core/document/doc_core.h"
#include "core/document/doc_parallel.h"
#include "core/document/find/extract_info.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/document/replace/zone_runner.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

const CThreadedReplaceTuning g_defaultTuning;
std::atomic<const CThreadedReplaceTuning*> g_pTuningForTest{nullptr};

/// A first-match walk goes forward when the low word holds any of these (as the
/// single-threaded driver decides).
constexpr uint64_t FirstMatchForward = ovFindNext | ovFindBookmark | ovFindSelectAll | ovFindExtract;

/// True when a first match already known lies before the block [first, end) in the walk's
/// direction, so the block cannot hold a better one.
bool BetterMatchKnown(CThreadReplaceData* data, int64_t first, int64_t end, bool backward)
{
    if (data->m_bFound.load(std::memory_order_acquire) == 0)
        return false;
    int64_t y = 0;
    {
        ov::CCriticalSectionLock lock(data->csFound);
        y = data->m_ptFoundStart.y;
    }
    return backward ? y >= end : y < first;
}

}  // namespace

bool IsFirstMatchScan(const CThreadReplaceData& data)
{
    if (data.m_nOperation == ReplacePass::Rewrite || data.m_nOperation == ReplacePass::Cells)
        return false;
    if (data.m_nFlags & (FindFilterPass | ovFindBookmark | ovFindSelectAll | FindCollectRecords | FindMarkFound))
        return false;
    return data.m_bOneHitPerLine == 1 && data.m_bFindFirst == 1;
}

const CThreadedReplaceTuning& ThreadedReplaceTuning()
{
    const CThreadedReplaceTuning* t = g_pTuningForTest.load(std::memory_order_acquire);
    return t ? *t : g_defaultTuning;
}

const CThreadedReplaceTuning* SetThreadedReplaceTuningForTest(const CThreadedReplaceTuning* tuning)
{
    return g_pTuningForTest.exchange(tuning, std::memory_order_acq_rel);
}

int ThreadedZoneWorkers(const CDocCore* doc, const CThreadReplaceData* data)
{
    if (!HasThreadedReplaceDriver(doc))
        return 1;
    // These run on one thread: the multi-line walk, a filter (it puts the view back when it
    // fails part-way), an extraction of file names (written once, by the first matching
    // line), an inserted column (each worker would hold a cell buffer of 128 MiB), raw
    // bytes. Matched and replacement texts go to each worker's shard, joined in line order.
    const bool shards = data->m_pExtractInfo && data->m_pExtractInfo->JoinsShards();
    if (data->m_bMultiLine == 1 || (data->m_nOperation == ReplacePass::Extract && !shards) ||
        data->m_nOperation == ReplacePass::Cells || (data->m_nFlags & FindFilterPass) || data->m_bByteSearch == 1)
        return 1;
    const CThreadedReplaceTuning& tuning = ThreadedReplaceTuning();
    int workers = tuning.m_nWorkers;
    if (workers <= 0) {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        workers = std::min<int>(std::max(g_nMaxThread, 1), int(hardware));
    }
    workers = std::min(workers, MaxParallelSlots);
    const int64_t lines = data->m_nEnd - data->m_nFirst;
    const int64_t per = std::max<int64_t>(tuning.m_nLinesPerWorker, 1);
    workers = int(std::min<int64_t>(workers, std::max<int64_t>(lines / per, 1)));
    return std::max(workers, 1);
}

ov::HRESULT ThreadReplaceDispatch(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    const CThreadedReplaceTuning& tuning = ThreadedReplaceTuning();
    ov::HRESULT status = 0;
    int64_t total = 0;
    int pieces = 0;
    // One piece of lines through the single-threaded worker; false ends the walk.
    auto runPiece = [&](int64_t first, int64_t end) -> bool {
        if (tuning.m_pfnBeforePiece)
            tuning.m_pfnBeforePiece(tuning.m_pContext, data, thread->m_nThread, first);
        thread->nBlockFirst = first;
        thread->nBlockEnd = end;
        thread->nCount = 0;
        thread->m_nToldRecorded = 0;
        auto body = [&] {
            if (thread->m_nThread == tuning.m_nFailWorker && pieces == tuning.m_nFailAtPiece)
                ov::RaiseNoMemory();
            status = ReplaceStrSTMem(doc, data, thread);
            // The piece's replacements count for the undo cap of the whole zone.
            if (data->m_bRewrite == 1 && data->m_nOperation == ReplacePass::Rewrite)
                LowMemoryTest(doc, data, thread);
        };
        const bool gotMemory = ov::CallCatchNoMemory(body);
        total += thread->nCount;
        ++pieces;
        if (!gotMemory)
            status = ov::E_OUTOFMEMORY;
        return status >= 0 && !data->Aborted();
    };
    if (IsFirstMatchScan(*data)) {
        const bool backward = (data->m_nFlags & FirstMatchForward) == 0;
        const int64_t block = std::max<int64_t>(tuning.m_nBlockLines, 1);
        for (;;) {
            const int64_t k = data->m_nNextBlock.fetch_add(1, std::memory_order_relaxed);
            const int64_t span = data->m_nEnd - data->m_nFirst;
            if (k >= (span + block - 1) / block || data->Aborted())
                break;
            const int64_t first = backward ? std::max(data->m_nFirst, data->m_nEnd - (k + 1) * block)
                                           : data->m_nFirst + k * block;
            const int64_t end = backward ? data->m_nEnd - k * block : std::min(data->m_nEnd, first + block);
            // Blocks go out in walking order: once a match before this block is known, no
            // later block can hold a better one.
            if (BetterMatchKnown(data, first, end, backward))
                break;
            if (!runPiece(first, end))
                break;
        }
    } else {
        int64_t first = 0, end = 0;
        while (ClaimNextBlock(*data, first, end)) {
            if (!runPiece(first, end))
                break;
        }
    }
    thread->nCount = total;
    // Ended on the stop byte: the runner knows whether the user cancelled or another
    // worker failed.
    if (status == ov::E_ABORT && data->Aborted())
        status = 0;
    if (status < 0)
        data->m_bStop.store(true, std::memory_order_relaxed);
    return status;
}

bool HasThreadedReplaceDriver(const CDocCore* doc)
{
    // Lines held in memory are served here; lines read from a file have no threaded
    // driver yet.
    return !doc->UsesTempFile() && !doc->ReadsLinesInPlace();
}

ov::HRESULT RunThreadedReplaceDriver(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread)
{
    if (!HasThreadedReplaceDriver(doc))
        return RunThreadedFileReplaceDriver(doc, data, thread);
    return ThreadReplaceDispatch(doc, data, thread);
}
