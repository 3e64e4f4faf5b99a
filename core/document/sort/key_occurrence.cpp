// The count pass of the occurrence sort: records sorted by hash, then counted run by run on
// pool tasks that claim chunks ending on run boundaries.

#include "core/document/sort/key_occurrence.h"

#include "core/document/workpool/async_task.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/sort_list.h"
#include "core/runtime/psort/team.h"

#include <algorithm>
#include <new>

namespace {

// Compares the digest words only, not the line index. The answer holds only while both records
// still carry their digests, because counting overwrites word 0 and sometimes word 1; callers
// therefore stay within records that are not yet counted.
bool SameHash(const HASH_INFO256_COUNT& a, const HASH_INFO256_COUNT& b)
{
    return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
}

/// Runs of [a, b) get their size, and with first their smallest line index.
void CountRunsOf(HASH_INFO256_COUNT* r, int64_t a, int64_t b, bool first)
{
    if (!first) {
        CountHashRuns(r + a, r + b);
        return;
    }
    // The run start jumps to the end of the run just counted. Three equal digests with line
    // indexes 7, 2 and 9 all end up with w0 = 3 and w1 = 2.
    for (int64_t run = a; run < b;) {
        int64_t end = run + 1;
        int64_t least = r[run].index;
        while (end < b && SameHash(r[end], r[run])) {
            least = std::min(least, r[end].index);
            ++end;
        }
        // The run's hash is read in full above; only then are its words replaced.
        for (int64_t k = run; k < end; ++k) {
            r[k].w0 = uint64_t(end - run);
            r[k].w1 = uint64_t(least);
        }
        run = end;
    }
}

/// Counts the task's chunks until no chunk is left or the stop flag is set.
int32_t CountChunks(COccurrenceCountData& data, COccurrenceChunk chunk, bool first)
{
    HASH_INFO256_COUNT* r = data.m_pRecords;
    const int64_t n = data.m_nEnd;
    for (;;) {
        CountRunsOf(r, chunk.m_nFirst, std::min(chunk.m_nEnd, n), first);
        // Read without the lock, so this is only an estimate for sizing the grab; the position
        // that counts is read again under the lock.
        const int64_t remaining = n - data.m_nNext.load(std::memory_order_relaxed);
        if (remaining < 1)
            return 0;
        // With no more than the smallest grab left, the grab stays at that size and is cut to n
        // below. Otherwise it shrinks with the rest: 240000 records left and 4 threads give 240000
        // / 12 + 1 = 20001. The test also keeps the lower bound of clamp below its upper one.
        int64_t grab = data.m_nMinGrab;
        if (grab < remaining)
            grab = std::clamp(remaining / (3 * int64_t(std::max(1, data.m_nThreads))) + 1, data.m_nMinGrab, remaining);
        int64_t old = 0;
        {
            // Reading the position, extending it and storing it must be one step, or two tasks
            // could claim the same records. The extension compares only unclaimed records: the
            // grab is at least 1, so the record before the tentative end is at or after old and
            // still holds its digest.
            std::lock_guard<std::recursive_mutex> hold(data.m_Lock);
            old = data.m_nNext.load(std::memory_order_relaxed);
            data.m_nNext.store(ExtendToRunEnd(r, std::min(old + grab, n), n), std::memory_order_relaxed);
            chunk = {old, data.m_nNext.load(std::memory_order_relaxed)};
        }
        // The stop flag is looked at only between chunks. A chunk claimed just before a stop is
        // dropped uncounted, and the result is still 0; the failure is reported by whoever set the
        // flag.
        if (old >= n || data.m_bStop.load(std::memory_order_relaxed))
            return 0;
    }
}

}  // namespace

template <class TRecord>
int DeleteDuplicateSort(TRecord* first, TRecord* last)
{
    SortHashCountKeys(first, last, Compare256<TRecord>{});
    return 0;
}
template int DeleteDuplicateSort<HASH_INFO256_COUNT>(HASH_INFO256_COUNT*, HASH_INFO256_COUNT*);

// For digests A A B B B C and e = 3, the position moves to 5, where C begins. Positions 0 and n
// come back unchanged.
int64_t ExtendToRunEnd(const HASH_INFO256_COUNT* records, int64_t e, int64_t n)
{
    while (e > 0 && e < n && SameHash(records[e], records[e - 1]))
        ++e;
    return std::min(e, n);
}

// The first chunks may leave a rest for the tasks to claim later. 1200000 records on 4 threads
// give chunks of about 100000, leaving some 800000; 100 records give four chunks of 25 if no run
// crosses a cut. Long runs can use up the records in fewer chunks, and no records give no chunks.
std::vector<COccurrenceChunk> PlanOccurrenceChunks(COccurrenceCountData& data)
{
    const int64_t n = data.m_nEnd;
    const int64_t t = std::max(1, data.m_nThreads);
    int64_t size = n;
    data.m_nMinGrab = 1;
    if (t > 1) {
        const int64_t per = n / t;
        size = per <= 10000 ? std::max<int64_t>(per, 1) : std::max<int64_t>(n / (3 * t), 10000);
        data.m_nMinGrab = std::min<int64_t>(size, 10000);
    }
    std::vector<COccurrenceChunk> chunks;
    int64_t end = 0;
    while (int64_t(chunks.size()) < t && end < n) {
        const int64_t a = end;
        end = ExtendToRunEnd(data.m_pRecords, std::min(a + std::max<int64_t>(size, 1), n), n);
        chunks.push_back({a, end});
    }
    // Has to be set before a task starts, since tasks claim from here on and would otherwise count
    // the first chunks again.
    data.m_nNext.store(end, std::memory_order_relaxed);
    return chunks;
}

int32_t CountOccurrences(COccurrenceCountData& data, COccurrenceChunk chunk)
{
    return CountChunks(data, chunk, false);
}

int32_t CountOccurrencesFirst(COccurrenceCountData& data, COccurrenceChunk chunk)
{
    return CountChunks(data, chunk, true);
}

int32_t ThreadDeleteDuplicateSecondLoop(COccurrenceCountData& data, const COccurrenceChunk& chunk)
{
    int32_t status = 0;
    auto body = [&] {
        status = (data.m_dwFlags & ov::ovSortGroupIdentical) ? CountOccurrencesFirst(data, chunk)
                                                              : CountOccurrences(data, chunk);
    };
    if (!ov::CallCatchNoMemory(body)) {
        // Makes the other tasks end after their current chunk, as the counts are already
        // incomplete.
        data.m_bStop.store(true, std::memory_order_relaxed);
        return static_cast<int32_t>(0x8007000Eu);
    }
    return status;
}

int32_t WaitSortTasks(std::vector<ov::AsyncDetail::HANDLE<int32_t>>& tasks, COccurrenceCountData& data,
                      CDocProgress* progress, bool noCancel, int64_t offset)
{
    constexpr int64_t StepNs = 500'000'000;
    int32_t status = 1;
    for (auto& task : tasks) {
        while (!task.WaitFor(StepNs)) {
            if (!progress || status < 0)
                continue;
            // This position is what has been handed out, not what has been counted, so progress
            // runs ahead of the finished work.
            const int64_t at = std::min(data.m_nNext.load(std::memory_order_relaxed), data.m_nEnd) + offset;
            if (!progress->SetPos(at, data.m_nEnd) && !noCancel) {
                data.m_bStop.store(true, std::memory_order_relaxed);
                status = static_cast<int32_t>(0x80004004u);
            }
        }
        // A cancel status survives tasks that end with 0, because 0 replaces only the initial 1; a
        // later negative result does replace it.
        const int32_t r = task.Get();
        if (r < 0)
            status = r;
        else if (status == 1 && r == 0)
            status = 0;
    }
    tasks.clear();
    return status;
}

int32_t SortDocOccurrenceCount(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, uint32_t flags, int32_t threads,
                               CDocProgress* progress)
{
    constexpr int32_t NoMemory = static_cast<int32_t>(0x8007000Eu);
    // Turns running out of memory into a status inside the task, so the same function serves on
    // the pool and on this thread.
    auto sort = [first, last] {
        auto body = [&] { DeleteDuplicateSort(first, last); };
        return ov::CallCatchNoMemory(body) ? 0 : NoMemory;
    };
    int32_t sorted = 0;
    try {
        ov::AsyncDetail::HANDLE<int32_t> task(ov::RunAsync(sort));
        while (!task.WaitFor(500'000'000))
            if (progress)
                progress->Show();
        sorted = task.Get();
    } catch (const std::bad_alloc&) {
        sorted = sort();  // no task could be made: the sort runs here
    }
    if (sorted < 0)
        return sorted;
    // The tasks hold a reference to this local object, so once one is submitted the function must
    // not return before WaitSortTasks has seen them all end.
    COccurrenceCountData data;
    data.m_pRecords = first;
    data.m_nEnd = last - first;
    data.m_dwFlags = flags;
    data.m_nThreads = threads > 0 ? threads : std::max(1, ParallelSortDetail::TeamThreads());
    std::vector<COccurrenceChunk> chunks;
    std::vector<ov::AsyncDetail::HANDLE<int32_t>> tasks;
    int32_t status = 0;
    auto plan = [&] {
        chunks = PlanOccurrenceChunks(data);
        tasks.reserve(chunks.size());
    };
    if (!ov::CallCatchNoMemory(plan))
        return NoMemory;
    if (progress)
        progress->Start(1000000, data.m_nEnd, 534, false);
    for (const COccurrenceChunk& chunk : chunks) {
        // The handles' room is reserved, so only the task record can run out of memory.
        auto submit = [&] {
            tasks.emplace_back(ov::RunAsync([&data, chunk] { return ThreadDeleteDuplicateSecondLoop(data, chunk); }));
        };
        if (!ov::CallCatchNoMemory(submit)) {
            // Like any task, this call goes on to claim further chunks after its own. First chunks
            // not yet submitted are not touched, since the claimable range begins behind the last
            // of them. An error is kept rather than returned, as earlier tasks may still be
            // running.
            const int32_t r = ThreadDeleteDuplicateSecondLoop(data, chunk);
            if (r < 0)
                status = r;
        }
    }
    const int32_t waited = WaitSortTasks(tasks, data, progress, true, 0);
    // Without any task the wait gives 1, which is not passed on; the status of the chunks run here
    // is returned instead.
    return waited < 0 ? waited : status;
}

ov::HRESULT SortDocOccurrenceKeys(CDocCore* doc, HASH_INFO256_COUNT* records, CDocProgress* progress, int32_t column,
                                  uint32_t flags, int64_t first, int64_t end, const std::vector<CSel>* sels,
                                  int32_t* parts, const CSortKeySeams* seams)
{
    // Fixed-size keys: no text arenas are made, so the heap list stays empty.
    std::vector<CMyHeap2Base*> heaps;
    // Only fills in the digests, in item order; word 0 becomes a count once SortDocOccurrenceCount
    // has run over the records.
    return SortDocExtractKeys<HASH_INFO256_COUNT>(doc, records, progress, column, flags, u"", first, end, sels, &heaps,
                                                  parts, nullptr, 0, seams);
}
