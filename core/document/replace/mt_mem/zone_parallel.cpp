// The zone runner's parallel path over lines held in memory: one record per worker (its
// undo list over the lent undo heap, its text heap, its ranges and replacement records),
// one task per worker on the pool, progress and cancel from the calling thread, and the
// merge: counts summed, ranges, replacement records and undo records in line order, as one
// thread would have left them.

#include "core/document/replace/mt_mem/dispatch.h"

#include "core/document/doc_core.h"
#include "core/document/find/extract_info.h"
#include "core/document/history/replace_history.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/st_mem/collect.h"
#include "core/document/replace/zone_runner.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

/// Merges the workers' lists, each in line order (a worker claims pieces in rising order),
/// into one list in line order; items of one line come from one worker and keep their
/// order. Runs of one worker are copied whole. `room` more items fit in the merged list
/// without its growing. False when memory ran out (the lists are then as they were).
template <class TList, class TLine>
bool MergeByLine(const std::vector<TList*>& lists, TList& out, TLine&& line, size_t room = 0)
{
    using T = typename TList::value_type;
    size_t total = 0;
    for (const TList* list : lists)
        total += list->size();
    TList merged;
    std::vector<size_t> at;
    auto reserve = [&] {
        if (ThreadedReplaceTuning().m_bFailMerge)
            ov::RaiseNoMemory();
        merged.reserve(total + room);
        at.assign(lists.size(), 0);
        // The copy below runs on this thread: a long list's fresh pages are faulted in on
        // the parallel loop first (inside this scope: its team's record can find no room).
        ov::PrefaultPages(merged.data(), uint64_t(merged.capacity()) * sizeof(T));
    };
    if (!ov::CallCatchNoMemory(reserve))
        return false;
    for (;;) {
        size_t best = lists.size();
        for (size_t j = 0; j < lists.size(); ++j) {
            if (at[j] < lists[j]->size() &&
                (best == lists.size() || line((*lists[j])[at[j]]) < line((*lists[best])[at[best]])))
                best = j;
        }
        if (best == lists.size())
            break;
        // The next worker's head bounds this worker's run.
        bool bounded = false;
        int64_t bound = 0;
        for (size_t j = 0; j < lists.size(); ++j) {
            if (j != best && at[j] < lists[j]->size()) {
                const int64_t head = line((*lists[j])[at[j]]);
                if (!bounded || head < bound)
                    bound = head;
                bounded = true;
            }
        }
        const TList& from = *lists[best];
        size_t end = at[best];
        while (end < from.size() && (!bounded || line(from[end]) < bound))
            ++end;
        if (end == at[best])
            ++end;
        merged.insert(merged.end(), from.begin() + std::ptrdiff_t(at[best]), from.begin() + std::ptrdiff_t(end));
        at[best] = end;
    }
    for (TList* list : lists)
        TList().swap(*list);
    if (out.empty())
        out.swap(merged);
    else
        out.insert(out.end(), merged.begin(), merged.end());
    return true;
}

/// The progress report of the waiting runner: the lines handed out so far; false when the
/// user cancelled.
bool ReportProgress(CDocProgress* progress, const CThreadReplaceData& data, bool blocks, int64_t blockLines)
{
    if (!progress)
        return true;
    const int64_t span = data.m_nEnd - data.m_nFirst;
    int64_t done = blocks ? data.m_nNextBlock.load(std::memory_order_relaxed) * blockLines
                          : data.nNextLine.load(std::memory_order_relaxed) - data.m_nFirst;
    done = std::clamp<int64_t>(done, 0, span);
    const int64_t pos = data.m_nFirst + done - data.m_nWholeFirst;
    if (data.m_bCallerProgress == 1)
        return progress->ReportPos(data.m_nCountBase,
                                   ov::collect::CCollectProgress::FractionOf(pos, data.m_nEnd - data.m_nWholeFirst),
                                   true);
    return progress->SetPos(pos, data.m_nCountBase);
}

/// The worker records of one run and the loans of the undo heap they hold.
struct CWorkers {
    CDocCore* m_pDoc;
    std::vector<std::unique_ptr<CThreadUniqueData>> m_aThreads;
    std::vector<std::vector<CRange>> m_aRanges;
    std::vector<std::vector<CReplaceInfo>> m_aInfos;
    /// Each worker's own job and what it kept, in an extract pass.
    std::vector<CExtractInfo> m_aShardJobs;
    std::vector<CExtractShard> m_aShards;
    bool m_bCombined = false;
    explicit CWorkers(CDocCore* doc) : m_pDoc(doc) {}
    ~CWorkers()
    {
        if (!m_bCombined) {
            int none = -1;
            for (auto& thread : m_aThreads)
                Combine(*thread, none);
        }
    }
    CWorkers(const CWorkers&) = delete;
    CWorkers& operator=(const CWorkers&) = delete;
    /// The worker's records go into the history (or are dropped by it) and the loan ends.
    void Combine(CThreadUniqueData& thread, int& state)
    {
        if (!thread.m_History.m_bBorrowed)
            return;
        m_pDoc->CombineThreadHistory(&thread.m_History, state, false);
        EndLoan(thread);
    }
    /// The worker's list gives the lent undo heap back.
    static void EndLoan(CThreadUniqueData& thread)
    {
        thread.m_History.m_heap.m_hHeap = nullptr;
        thread.m_History.m_bBorrowed = false;
    }
};

}  // namespace

ov::HRESULT RunThreadedZone(CDocCore* doc, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                            int64_t* found, int32_t* threads, int workers)
{
    if (found)
        *found = 0;
    if (const ov::HRESULT refused = CheckColumnsHaveMode(doc, data); ov::Failed(refused))
        return refused;
    if (data->m_nKind == ReplaceKindReplace)
        WarnIfMemoryLow();
    const CThreadedReplaceTuning& tuning = ThreadedReplaceTuning();
    int modified = doc->m_bModified ? 1 : 0;
    const bool undoOn = !doc->GetEditState().m_bHistoryOff;
    const bool lists = !KeepsNoLists(data);

    // A plain replacement no longer than the find text never grows a line: the heaps need
    // no large first blocks.
    const bool plain = data->m_nMatchMode == MATCH_TEXT_NOCASE || data->m_nMatchMode == MATCH_TEXT_CASE ||
                       data->m_nMatchMode == MATCH_SIMPLE_NOCASE || data->m_nMatchMode == MATCH_SIMPLE_CASE;
    const int64_t expected = plain && data->m_nReplaceLen <= data->m_nFindLen ? 1 : 0;
    CWorkers made(doc);
    // Everything the run and the merge hold, sized before any line changes.
    using TTask = ov::AsyncDetail::TASK_OF<std::function<ov::HRESULT()>>;
    std::vector<TTask*> tasks;
    std::vector<ov::HRESULT> results;
    std::vector<std::vector<CRange>*> rangeParts;
    std::vector<std::vector<CReplaceInfo>*> infoParts;
    std::vector<CHistoryRecords*> undoParts;
    std::vector<CHistoryList*> histories;
    // An extract pass writes into one job per worker, whose finished blocks of lines the
    // pass's writer puts into the real job in line order while the run goes on. Only kinds
    // written piece by piece go so (`ThreadedZoneWorkers` keeps the others on one thread;
    // should one come here, it runs on one worker writing straight into the job).
    const bool extract = data->m_nOperation == ReplacePass::Extract && data->m_pExtractInfo;
    const bool shards = extract && data->m_pExtractInfo->JoinsShards();
    if (extract && !shards)
        workers = std::min(workers, 1);
    std::unique_ptr<CExtractJoin> join;
    auto reserve = [&] {
        if (data->m_bRewrite && ov::Failed(doc->EnsureHeap(workers, expected)))
            workers = std::min<int>(workers, int(doc->m_aHeaps.size()));
        if (workers < 1)
            return;
        made.m_aThreads.reserve(size_t(workers));
        made.m_aRanges.resize(size_t(workers));
        made.m_aInfos.resize(size_t(workers));
        if (shards) {
            made.m_aShardJobs.resize(size_t(workers));
            made.m_aShards.resize(size_t(workers));
            const size_t units =
                tuning.m_nWaitingUnitsPerWorker > 0 ? tuning.m_nWaitingUnitsPerWorker : ExtractWaitingUnitsPerWorker;
            join = std::make_unique<CExtractJoin>(*data->m_pExtractInfo, data->m_nFirst, units * size_t(workers),
                                                  data->m_bStop);
        }
        tasks.assign(size_t(workers), nullptr);
        results.assign(size_t(workers), 0);
        rangeParts.reserve(size_t(workers));
        infoParts.reserve(size_t(workers));
        undoParts.reserve(size_t(workers));
        histories.reserve(size_t(workers));
    };
    if (!ov::CallCatchNoMemory(reserve) || workers < 1)
        return ov::E_OUTOFMEMORY;
    // The request is threaded for the length of this run only.
    struct CThreadedScope {
        CThreadReplaceData* m_pData;
        ~CThreadedScope() { m_pData->m_bThreaded = 0; }
    } threadedScope{data};
    data->m_bThreaded = 1;
    data->m_nThreadsUsed = workers;
    data->m_nNextBlock.store(0, std::memory_order_relaxed);
    data->nNextLine.store(data->m_nFirst, std::memory_order_relaxed);
    data->nMinChunk = std::max<int64_t>(tuning.m_nZoneLines, 1);
    // The blocks of an extract pass stay small: each worker's block in progress is bounded.
    data->nMaxChunk = shards ? std::max<int64_t>(data->nMinChunk, ExtractBlockLines) : 0;
    data->m_nExpectedLines = (data->m_nEnd - data->m_nFirst) / workers + 260;
    data->m_nResultLines.store(0, std::memory_order_relaxed);
    for (int j = 0; j < workers; ++j) {
        std::unique_ptr<CThreadUniqueData> thread;
        ov::HRESULT init = 0;
        auto make = [&] {
            thread = std::make_unique<CThreadUniqueData>();
            thread->m_nThread = j;
            thread->nBlockFirst = data->m_nFirst;
            thread->nBlockEnd = data->m_nFirst;
            thread->m_pRanges = lists && data->m_pRanges ? &made.m_aRanges[size_t(j)] : nullptr;
            thread->m_pReplaceInfos = lists && infos ? &made.m_aInfos[size_t(j)] : nullptr;
            if (data->m_bRewrite && size_t(j) < doc->m_aHeaps.size())
                thread->pHeap = doc->m_aHeaps[size_t(j)];
            if (j == tuning.m_nHeapWorker && tuning.m_pHeap)
                thread->pHeap = tuning.m_pHeap;
            if (shards) {
                made.m_aShardJobs[size_t(j)].StartShard(*data->m_pExtractInfo, &made.m_aShards[size_t(j)]);
                made.m_aShards[size_t(j)].m_pJoin = join.get();
                thread->m_pExtractShard = &made.m_aShardJobs[size_t(j)];
            }
            init = thread->Initialize(doc, data);
        };
        if (!ov::CallCatchNoMemory(make) || ov::Failed(init) || !thread) {
            if (j == 0 && ov::Failed(init) && init != ov::E_OUTOFMEMORY)
                return init;
            break;
        }
        if (data->m_bRewrite && !LendUndoHeap(*doc, thread->m_History))
            break;
        made.m_aThreads.push_back(std::move(thread));
    }
    if (made.m_aThreads.empty())
        return ov::E_OUTOFMEMORY;
    workers = int(made.m_aThreads.size());
    data->m_nThreadsUsed = workers;
    doc->GetEditState().m_bNewUndoGroup = true;
    if (data->m_bRewrite)
        doc->m_bDiscardUndo.store(0, std::memory_order_relaxed);

    // The run: one task a worker (a task that cannot be had runs its worker here), the
    // progress reported from this thread while they run.
    for (size_t j = 0; j < size_t(workers); ++j) {
        CThreadUniqueData* thread = made.m_aThreads[j].get();
        auto start = [&] {
            tasks[j] = ov::RunAsync(std::function<ov::HRESULT()>([doc, data, thread] {
                return doc->ThreadReplace(data, thread);
            }));
        };
        if (!ov::CallCatchNoMemory(start)) {
            tasks[j] = nullptr;
            results[j] = doc->ThreadReplace(data, thread);
        }
    }
    const bool blocks = IsFirstMatchScan(*data);
    CDocProgress* const progress = doc->GetProgress();
    bool cancelled = false;
    const int64_t stepNs = int64_t(std::max(tuning.m_nPollMs, 1)) * 1000000;
    for (size_t j = 0; j < size_t(workers); ++j) {
        if (!tasks[j])
            continue;
        while (!ov::WaitAsyncTaskFor(tasks[j], stepNs)) {
            if (cancelled || data->Aborted())
                continue;
            if (!ReportProgress(progress, *data, blocks, std::max<int64_t>(tuning.m_nBlockLines, 1))) {
                data->m_bStop.store(true, std::memory_order_relaxed);
                cancelled = true;
            }
        }
        results[j] = tasks[j]->m_result;
        ov::ReleaseAsyncTask(tasks[j]);
        tasks[j] = nullptr;
    }
    // A worker's failure is the pass's status (its own reason before the stop it caused in
    // the others); else the user's cancel.
    ov::HRESULT status = cancelled ? ov::E_ABORT : 0;
    for (const ov::HRESULT result : results) {
        if (result < 0 && (status >= 0 || status == ov::E_ABORT)) {
            status = result;
            if (result != ov::E_ABORT)
                break;
        }
    }

    int64_t total = 0;
    for (const auto& thread : made.m_aThreads)
        total += thread->nCount;
    if (found)
        *found = total;
    if (threads)
        *threads = workers;

    // The ranges and replacement records, in line order (the part lists were reserved).
    if (lists && data->m_pRanges) {
        for (auto& part : made.m_aRanges)
            rangeParts.push_back(&part);
        if (!MergeByLine(rangeParts, *data->m_pRanges, [](const CRange& r) { return r.y; }) && status >= 0)
            status = ov::E_OUTOFMEMORY;
    }
    if (lists && infos) {
        for (auto& part : made.m_aInfos)
            infoParts.push_back(&part);
        if (!MergeByLine(infoParts, *infos, [](const CReplaceInfo& r) { return r.m_ptStart.y; }) && status >= 0)
            status = ov::E_OUTOFMEMORY;
    }

    // The matched or replacement texts were written in line order as far as the workers
    // walked their blocks without a gap.
    if (shards) {
        const ov::HRESULT joined = join->Finish(data->m_nEnd, status >= 0);
        if (joined < 0 && status >= 0)
            status = joined;
        // A pass that stopped part-way counts the lines whose pieces were all written and
        // their matches, as one thread would.
        if (status < 0) {
            if (found)
                *found = join->Matches();
            data->m_nResultLines.store(join->Lines(), std::memory_order_relaxed);
        }
        if (tuning.m_pMostWaitingUnits)
            *tuning.m_pMostWaitingUnits = join->MostWaiting();
        if (tuning.m_pLargestPieceUnits)
            *tuning.m_pLargestPieceUnits = join->LargestBlock();
    }

    if (data->m_bRewrite) {
        // The undo records of every worker, in line order, in the first worker's list: one
        // step, as one thread would have recorded it. When that merge finds no memory, each
        // worker's records follow the one before's, out of line order; a rewrite within
        // lines records one line a record, so Undo and Redo still give back the same text.
        for (auto& thread : made.m_aThreads)
            undoParts.push_back(&thread->m_History.m_aRecords);
        // The merged list keeps room for the records before it (the history so far and the
        // step's shared text), so that the undo list takes it over, the few records before
        // it moved in front, instead of copying every record into fresh memory; a history
        // longer than the step's records is not worth that room.
        size_t records = 0;
        for (const CHistoryRecords* part : undoParts)
            records += part->size();
        const size_t before = size_t(doc->m_UndoList.Size()) + 1;
        CHistoryRecords merged;
        if (MergeByLine(undoParts, merged, [](const CHistoryRecord& r) { return r.topY; },
                        before < records ? before : 0))
            made.m_aThreads.front()->m_History.m_aRecords.swap(merged);
        for (auto& thread : made.m_aThreads)
            histories.push_back(&thread->m_History);
        FinishReplaceStep(doc, data, histories, modified, undoOn);
        for (auto& thread : made.m_aThreads)
            made.EndLoan(*thread);
        made.m_bCombined = true;
    }
    // The workers' buffers, read contexts and private heaps go before the caller applies
    // or reports anything.
    for (auto& thread : made.m_aThreads)
        FreeThreadFindData(thread.get());
    return status;
}
