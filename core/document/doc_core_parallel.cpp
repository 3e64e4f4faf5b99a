// Thread counts of the document core's parallel passes, the task slot and its wait, and
// the running of a split's slots on the worker pool.

#include "core/document/doc_parallel.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/memory/memory_status.h"

#include <algorithm>
#include <limits>

namespace {
/// Progress is reported while slots run, every 500 ms.
constexpr auto ProgressStep = std::chrono::milliseconds(500);

// Returns false only after the refused slot has finished on this thread, so it is already counted
// in the group like any other and callers can ignore the result.
bool SubmitOrRun(TPTaskSlot& slot)
{
    if (ov::SubmitWork(&TPTaskSlot::Entry, &slot))
        return true;
    slot.Run();
    return false;
}

// Slots still queued (no worker took them: none was woken in time, or the system has not
// yet run the thread started for them) run here, one after another.
void RunQueuedSlotsHere(TPTaskSlot* slots, int first, int m)
{
    for (int j = first; j < m; ++j)
        ov::RunQueuedWorkHere(&TPTaskSlot::Entry, &slots[j]);
}
}  // namespace

// The result is stored before the finished count goes up under the group's mutex, so a waiter that
// sees the full count under that mutex can read each slot's result.
void TPTaskSlot::Run()
{
    // Memory running out in a member without a scope of its own fails the run: on the
    // caller's thread it would leave the driver while other slots still use its records,
    // on a pool thread it would end the process.
    int32_t result = E_PASS_NO_MEMORY;
    auto run = [&] { result = m_pfnRun(m_pDoc, m_pData, m_pSlot); };
    if (!ov::CallCatchNoMemory(run)) {
        result = E_PASS_NO_MEMORY;
        // Only a hint for the other slots to end early, so relaxed order is enough; results travel
        // through the mutex below.
        m_pData->m_bStop.store(true, std::memory_order_relaxed);
    }
    m_nResult = result;
    // Held through notify_all, so the waiter cannot go on and drop the group before the
    // notification is done.
    std::lock_guard<std::mutex> lock(m_pGroup->m_mutex);
    ++m_pGroup->m_nFinished;
    m_pGroup->m_cv.notify_all();
}

// Returns true once the deadline has passed and false on an earlier wake, spurious ones included.
// There is no predicate, so the caller holds the lock and tests its own condition after each
// return.
bool WaitUntilSteady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                     std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (now >= deadline)
        return true;
    const auto remaining = duration_cast<system_clock::duration>(deadline - now);
    const auto sysNow = system_clock::now();
    // Clamping to this room keeps sysNow + remaining from overflowing for a very distant deadline.
    const auto room = system_clock::time_point::max() - sysNow;
    cv.wait_until(lock, remaining >= room ? system_clock::time_point::max() : sysNow + remaining);
    // The answer comes from the steady clock, so a change of the system time can at most end the
    // wait early and is not mistaken for the deadline.
    return steady_clock::now() >= deadline;
}

// Long lines mean more work per line, so fewer of them justify a thread. With minimum 1000, a
// longest line of 20000 gives 100, one of 100000 gives 10 and one of 1000000 gives 2.
int64_t CDocCore::MinLinesPerThread(int64_t minimum) const
{
    const int64_t longest = std::max<int64_t>(m_nMaxLineLength, m_nMaxLineWidth.load(std::memory_order_relaxed));
    if (longest >= 999937)
        return 2;
    if (longest >= 99937)
        return std::min<int64_t>(minimum, 10);
    if (longest >= 9937)
        return std::min<int64_t>(minimum, 100);
    return minimum;
}

// The count grows with n and is capped by the thread setting and MaxParallelSlots. With n 10000,
// minPerThread 3000 and 8 threads allowed it is 10000 / 3000 + 1 = 4, or 2 when halved.
int CDocCore::GetNumOfThreads(int64_t n, bool halve, int64_t minPerThread, bool scaleByLength)
{
    if (g_nMaxThread <= 1)
        return 1;
    if (scaleByLength)
        minPerThread = MinLinesPerThread(minPerThread);
    // Keeps the division below from dividing by zero.
    minPerThread = std::max<int64_t>(minPerThread, 1);
    if (n < minPerThread)
        return 1;
    int64_t threads = std::min<int64_t>({n / minPerThread + 1, std::max(g_nMaxThread, 1), MaxParallelSlots});
    if (halve)
        threads = std::max<int64_t>(threads / 2, 2);
    // Asked last, because the first answer for a document may need a look at the page file and the
    // storage.
    return CanReadFileInParallel() ? int(threads) : 1;
}

bool CDocCore::CanReadFileInParallel()
{
    // Not cached in m_byParallelRead, so the question is decided afresh once the document has an
    // open file.
    if (m_bUntitled || m_bGrepOutput || m_strPath.empty() || !m_File.IsOpen())
        return true;
    if (m_byParallelRead == 0) {
        // The storage is asked only for a large file: with 10 GB of page file available, one above
        // 5 GB. The answer is kept as 1 for yes and 2 for no; 0 means not decided yet.
        const bool large = m_File.m_nFileSize > ov::GetAvailPageFile() / 2;
        m_byParallelRead = !large || RandomAccessOK(m_strPath.c_str()) ? 1 : 2;
    }
    return m_byParallelRead == 1;
}

namespace ov::detail {

// The order of the tests is the priority: kind 2 gives one slot even when a count is forced, and a
// forced count skips the thread setting, the line minimum and the file test.
int ParallelSlotCount(CDocCore* doc, int64_t n, int kind, int forced, int64_t minLines)
{
    if (kind == 2)
        return 1;
    if (forced > 0)
        return std::min(forced, MaxParallelSlots);
    if (g_nMaxThread <= 1)
        return 1;
    // A positive minLines is taken as it is, without scaling by line length.
    const int64_t perThread = minLines > 0 ? minLines : doc->MinLinesPerThread(ParallelChunkLines);
    if (n < perThread)
        return 1;
    int64_t m = std::min<int64_t>({n / perThread + 1, std::max(g_nMaxThread, 1), MaxParallelSlots});
    if (kind == 1)
        m = std::max<int64_t>(m / 2, 2);
    return doc->CanReadFileInParallel() ? int(m) : 1;
}

void WarmTempLineFile(CDocCore* doc)
{
    // Clears the mark left by an earlier pass before caching starts; without a temp file it stays
    // cleared.
    CoolTempLineFile(doc);
    if (doc->UsesTempFile())
        doc->m_TempLineFile.CacheWholeFile();
}

void CoolTempLineFile(CDocCore* doc)
{
    doc->m_TempLineFile.m_bAllCached.store(0, std::memory_order_release);
}

void FlushTempLineFile(CDocCore* doc)
{
    if (doc->UsesTempFile())
        doc->m_TempLineFile.Flush(true);
}

// Gives each heap whose current block is more than half used a fresh block and notes in m_nUnused
// how many older blocks stand before it. With 3 blocks, adding one makes 4 and m_nUnused 3.
// EndArenaRecycle frees those, so the live texts must have moved out of them by then.
bool BeginArenaRecycle(CDocCore* doc)
{
    bool any = false;
    for (CTextHeap* heap : doc->m_aHeaps) {
        heap->m_nUnused = 0;
        CVirtualMap* block = heap->m_pBlock;
        if (!block || block->m_pCur <= block->m_pBase + block->m_nSize / 2)
            continue;
        if (ov::Failed(heap->AddBlock())) {
            // One failed block calls off the whole recycle: the loop below clears the counts of
            // the heaps already handled, so none of their blocks is freed later.
            any = false;
            break;
        }
        heap->m_nUnused = heap->m_apBlocks.size() - 1;
        any = true;
    }
    if (!any)
        for (CTextHeap* heap : doc->m_aHeaps)
            heap->m_nUnused = 0;
    return any;
}

void EndArenaRecycle(CDocCore* doc)
{
    const int64_t lines = doc->GetLineCount();
    if (lines > 0) {
        // An empty last line is pointed at the shared empty text before the check below, so it
        // does not keep a pointer into an old block.
        CStrLine* last = doc->GetStrLine(lines - 1);
        if (last && last->m_pText && last->m_pText->m_nLen == 0)
            last->m_pText = &EmptyStrStruct;
    }
    const bool free = doc->VerifyAllValidPtr();
    for (CTextHeap* heap : doc->m_aHeaps) {
        const size_t old = std::min<size_t>(size_t(heap->m_nUnused), heap->m_apBlocks.size());
        // Cleared even when nothing is freed, so a second call cannot free blocks again.
        heap->m_nUnused = 0;
        if (!free || old == 0)
            continue;
        for (size_t i = 0; i < old; ++i)
            delete heap->m_apBlocks[i];
        // Old blocks stand at the front, so with 4 blocks and old 3 only the fresh one remains.
        heap->m_apBlocks.erase(heap->m_apBlocks.begin(), heap->m_apBlocks.begin() + ptrdiff_t(old));
    }
}

// The failing slot with the highest index wins: results 1, -5, 0 give -5. Without a failure the
// run counts as aborted.
int32_t CancelledRunResult(const TPTaskSlot* slots, int m)
{
    int32_t result = E_PASS_ABORTED;
    for (int j = 0; j < m; ++j)
        if (slots[j].m_nResult < 0)
            result = slots[j].m_nResult;
    return result;
}

// Slots 1 and up are folded first, then weighed against slot 0. A failure or S_LIMIT_REACHED from
// the fold wins over slot 0, while a 0 replaces only a 1. So 1, 0, 1 gives 0, and -3, 0 gives -3.
int32_t MergeSlotResults(const TPTaskSlot* slots, int m)
{
    int32_t fold = 1;
    for (int j = 1; j < m; ++j) {
        const int32_t r = slots[j].m_nResult;
        if (r < 0 || r == S_LIMIT_REACHED || (r == 0 && fold == 1))
            fold = r;
    }
    const int32_t first = m > 0 ? slots[0].m_nResult : 1;
    if (fold < 0 || fold == S_LIMIT_REACHED || (fold == 0 && first == 1))
        return fold;
    return first;
}

bool ReportAtClaim(CParallelData& data)
{
    // The claim counter may stand past m_nEnd, so it is cut there: with first 100, end 1100 and
    // counter 1200 the report is 1000 of 1000.
    const int64_t pos = std::min(data.nNextLine.load(std::memory_order_relaxed), data.m_nEnd) - data.m_nWholeFirst;
    if (data.m_pProgress->SetPos(pos, data.m_nEnd - data.m_nWholeFirst))
        return true;
    // Kept apart from m_bStop, which a slot that ran out of memory sets too; RunTaskSlots turns
    // this flag into E_PASS_ABORTED.
    data.m_bCancelledAtClaim = true;
    data.m_bStop.store(true, std::memory_order_relaxed);
    return false;
}

// With a progress object this thread submits all slots and stays free to report; without one it
// runs slot 0 itself. Either way it returns only after all m slots have finished, since they use
// the caller's records. Needs m of at least 1 and one group shared by the slots.
ov::HRESULT RunTaskSlots(CParallelData& data, TPTaskSlot* slots, int m)
{
    CTaskSlotGroup& group = *slots[0].m_pGroup;
    ov::HRESULT status = 0;
    if (data.m_pProgress) {
        // Set before the first submission, because a refused slot runs on this thread at once.
        data.m_progressThread = std::this_thread::get_id();
        for (int j = 0; j < m; ++j)
            SubmitOrRun(slots[j]);
        std::unique_lock<std::mutex> lock(group.m_mutex);
        while (group.m_nFinished < m) {
            if (!WaitUntilSteady(group.m_cv, lock, std::chrono::steady_clock::now() + ProgressStep))
                continue;
            if (group.m_nFinished >= m)
                continue;
            // Must be released here: a slot run on this thread locks the same mutex at the end of
            // Run and would deadlock.
            lock.unlock();
            bool goOn = true;
            // After a cancel the user is not asked again, but the loop goes on until the slots are
            // done.
            if (status >= 0) {
                const int64_t pos =
                    std::min(data.nNextLine.load(std::memory_order_relaxed), data.m_nEnd) - data.m_nWholeFirst;
                goOn = data.m_pProgress->SetPos(pos, data.m_nEnd - data.m_nWholeFirst);
            }
            if (!goOn)
                data.m_bStop.store(1, std::memory_order_relaxed);
            // A whole step passed: a slot no worker has taken yet runs here (after a cancel it
            // claims no lines past its first block), so the run never waits for a worker that
            // does not come.
            RunQueuedSlotsHere(slots, 0, m);
            lock.lock();
            if (!goOn || data.m_bCancelledAtClaim)
                status = E_PASS_ABORTED;
        }
        return status;
    }
    for (int j = 1; j < m; ++j)
        SubmitOrRun(slots[j]);
    slots[0].Run();
    // Slot 0 is done, so slots still in the queue run here; the wait below is then left with slots
    // already started elsewhere.
    RunQueuedSlotsHere(slots, 1, m);
    std::unique_lock<std::mutex> lock(group.m_mutex);
    group.m_cv.wait(lock, [&] { return group.m_nFinished >= m; });
    return status;
}

}  // namespace ov::detail
