#pragma once
// The data-parallel line-range driver of the document core: the shared and per-slot
// records, the task slot and its completion group, the driver template and the walk that
// runs it once per mapped view of the source file.

#include "core/document/doc_core.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/source_watch.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

/// Statuses of the parallel passes.
inline constexpr ov::HRESULT S_LIMIT_REACHED = static_cast<ov::HRESULT>(0x20000007u);
inline constexpr ov::HRESULT E_PASS_ABORTED = static_cast<ov::HRESULT>(0x80004004u);
inline constexpr ov::HRESULT E_PASS_NO_MEMORY = static_cast<ov::HRESULT>(0x8007000Eu);

/// Most slots of one run.
inline constexpr int MaxParallelSlots = 1024;
/// Largest initial block and smallest claim of a guided split.
inline constexpr int64_t ParallelChunkLines = 10000;

/// The record every slot of one run shares; the data records of the parallel operations
/// derive from it. Only `nNextLine` (atomic add) and `m_bStop` change while the slots run.
struct CParallelData {
    // The common head.
    /// The first line of the whole operation; progress counts from it.
    int64_t m_nWholeFirst = 0;
    /// The part being run, [m_nFirst, m_nEnd); the walk sets it per mapped-view piece.
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
    CDocProgress* m_pProgress = nullptr;
    /// Slots used by the latest part.
    int32_t m_nThreadsUsed = 0;
    /// Set by a failing slot (and on a cancel or out of memory): no slot claims more lines.
    std::atomic<bool> m_bStop{false};
    /// Each slot writes new text into its own arena heap.
    uint8_t m_bUseArena = 0;
    /// Ask the walk to recycle the arena heaps around a rewrite of every line (see
    /// `WalkMapViews`).
    uint8_t m_bRecycleArena = 0;

    // The driver's own fields.
    std::atomic<int64_t> nNextLine{0};
    int64_t nMinChunk = 1;
    /// Above 0, the most lines a claimed block holds (unless nMinChunk is more).
    int64_t nMaxChunk = 0;
    /// 0 for no limit; else the count at which the pass may stop.
    int64_t nLimit = 0;
    /// File-backed lines lie in the source file's view (read in place).
    uint8_t bMappedView = 0;
    /// Seam for tests: 1..1024 forces the slot count of a split.
    int32_t nForceSlots = 0;
    /// Seam for tests: above 0, the least lines per slot and the largest first block and
    /// smallest claim of a guided split (else 10,000, fewer for long lines).
    int64_t nMinLinesForTest = 0;
    /// Read-only pass over a temporary line file: load all its blocks first when they fit
    /// the cache and mark the file all-resident for the slots; the mark is cleared after.
    uint8_t bWarmTempFile = 0;
    /// Writing pass: flush the temporary line file (cached blocks freed) after it ran. A
    /// run with m_bUseArena writes line text and is flushed whether this is set or not.
    uint8_t bFlushTempFile = 0;
    /// The run reads lines in place without the source-file watch: layout passes, which
    /// change no text and lay out what they read. Every other run fails with 0x8007001E,
    /// before it starts or after it ran, when the source file changed under its lines.
    uint8_t bNoSourceCheck = 0;

    /// The thread that waits for the slots and reports progress (set by the run); a block
    /// claimed on it reports first, so a slot taken back onto it still shows progress and
    /// sees a cancel.
    std::thread::id m_progressThread;
    /// A report made at a claim on the progress thread answered "stop" (only that thread
    /// touches it).
    bool m_bCancelledAtClaim = false;

    bool Aborted() const { return m_bStop.load(std::memory_order_relaxed); }
};

/// The per-slot record. A slot type may add a merge step,
///     ov::HRESULT Merge(TData& data, ov::HRESULT status);
/// which the driver calls for every slot in slot order after the slots ran, with the
/// merged status, and whose answer becomes the status (a slot's totals are added to the
/// shared record there, in a fixed order, when the status is not negative; a failed run
/// may collect what the slots found).
struct CParallelSlot {
    CThreadBuf* pThreadContext = nullptr;
    int64_t nBlockFirst = 0;
    int64_t nBlockEnd = 0;
    int64_t nCount = 0;
    CMyHeap2Base* pHeap = nullptr;
};

/// The earliest cell a check pass rejected, for a slot type's merge step: each slot
/// keeps its own, and after a failed run the request takes the earliest over the slots
/// (by line, then column). Line -1 is none.
struct CRejectedCell {
    int32_t m_nColumn = 0;
    int64_t m_nLine = -1;
    void TakeEarlier(const CRejectedCell& other)
    {
        if (other.m_nLine < 0)
            return;
        if (m_nLine < 0 || other.m_nLine < m_nLine || (other.m_nLine == m_nLine && other.m_nColumn < m_nColumn))
            *this = other;
    }
};

namespace ov::detail {
/// Reports the run's position from a block claimed on its progress thread; false (and the
/// run stopped) when the progress answers "stop".
bool ReportAtClaim(CParallelData& data);
}  // namespace ov::detail

/// Claims the next block of a run for a worker whose block is done; false when nothing is
/// left or the run was aborted. On the run's progress thread (a slot no worker took runs
/// there) each claim reports progress first and a cancel ends the slot.
inline bool ClaimNextBlock(CParallelData& data, int64_t& first, int64_t& end)
{
    const int64_t remaining = data.m_nEnd - data.nNextLine.load(std::memory_order_relaxed);
    if (remaining <= 0)
        return false;
    int64_t chunk = data.nMinChunk;
    if (data.nMinChunk < remaining)
        chunk = std::min(std::max(data.nMinChunk, remaining / (3 * int64_t(std::max(data.m_nThreadsUsed, 1))) + 1),
                         remaining);
    if (data.nMaxChunk > 0)
        chunk = std::min(chunk, std::max(data.nMaxChunk, data.nMinChunk));
    const int64_t start = data.nNextLine.fetch_add(chunk, std::memory_order_acq_rel);
    if (start >= data.m_nEnd || data.Aborted())
        return false;
    if (data.m_pProgress && data.m_progressThread == std::this_thread::get_id() && !ov::detail::ReportAtClaim(data))
        return false;
    first = start;
    end = std::min(start + chunk, data.m_nEnd);
    return true;
}

/// Finished-slot counter of one run, changed under its mutex.
struct CTaskSlotGroup {
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nFinished = 0;
};

/// One submitted slot: the member to run with its records, and the group it reports to.
struct TPTaskSlot {
    CDocCore* m_pDoc = nullptr;
    CParallelData* m_pData = nullptr;
    CParallelSlot* m_pSlot = nullptr;
    int32_t (*m_pfnRun)(CDocCore*, CParallelData*, CParallelSlot*) = nullptr;
    CTaskSlotGroup* m_pGroup = nullptr;
    int32_t m_nResult = 0;
    /// Runs the member, stores its result (0x8007000E, and the run stopped, when memory ran
    /// out in it), counts itself finished and wakes every waiter.
    void Run();
    static void Entry(void* slot) { static_cast<TPTaskSlot*>(slot)->Run(); }
};

/// Waits on cv until woken or the steady-clock deadline; true when the deadline passed.
bool WaitUntilSteady(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                     std::chrono::steady_clock::time_point deadline);

namespace ov::detail {

/// Slot count of a run over n items (threading kind 0 normal, 1 halved, 2 one slot);
/// minLines above 0 replaces the least lines per slot.
int ParallelSlotCount(CDocCore* doc, int64_t n, int kind, int forced, int64_t minLines = 0);
/// The warm-up of a read-only pass: loads every block of the document's temporary line
/// file into its cache when they all fit and then marks it all-resident (`m_bAllCached`).
void WarmTempLineFile(CDocCore* doc);
/// Clears the all-resident mark of the document's temporary line file.
void CoolTempLineFile(CDocCore* doc);
/// Flushes the document's temporary line file with its cached blocks freed.
void FlushTempLineFile(CDocCore* doc);
/// Readies the arena heaps for a rewrite of every line: a heap whose current block is more
/// than half used gets a new current block, and the blocks before it become old. False
/// (nothing marked old) when no heap got a new block or a block could not be made.
bool BeginArenaRecycle(CDocCore* doc);
/// After the rewrite: an empty last line takes the shared empty text; when then every
/// line's text lies in a block that is not old (or is the shared empty text), the old
/// blocks are freed, else they are kept (and no longer counted old).
void EndArenaRecycle(CDocCore* doc);
/// The status of a run that was cancelled: the last failing slot's status, else
/// 0x80004004.
int32_t CancelledRunResult(const TPTaskSlot* slots, int m);
/// Merges slot results: starting from 1, each of slots 1..m-1 in order replaces the fold
/// when it is negative or 0x20000007, or 0 over a fold of 1; the fold wins when it is a
/// failure, 0x20000007, or 0 over a slot 0 of 1; otherwise slot 0's result.
int32_t MergeSlotResults(const TPTaskSlot* slots, int m);
/// Runs the slots on the pool (slot 0 on the caller without progress) and waits for them;
/// E_PASS_ABORTED when the progress object cancelled. A slot no worker has taken yet runs on
/// the caller: after slot 0 without progress, after each progress step with it.
ov::HRESULT RunTaskSlots(CParallelData& data, TPTaskSlot* slots, int m);

/// The class a member function belongs to: CDocCore, or a document class derived from it.
template <class T>
struct CMemberOwner;
template <class TOwner, class TResult, class... TArgs>
struct CMemberOwner<TResult (TOwner::*)(TArgs...)> {
    using type = TOwner;
};

template <class TData, class TSlot, auto TMember>
int32_t CallMember(CDocCore* doc, CParallelData* data, CParallelSlot* slot)
{
    using TOwner = typename CMemberOwner<decltype(TMember)>::type;
    return (static_cast<TOwner*>(doc)->*TMember)(static_cast<TData*>(data), static_cast<TSlot*>(slot));
}

/// The slot records of one run, side by side, each starting a cache line of its own: a
/// worker writes its slot's count and buffers at every item, which on a shared line would
/// evict the neighbouring worker's fields.
template <class TSlot>
struct CSlotArray {
    static_assert(alignof(TSlot) <= 64);
    static constexpr size_t Stride = (sizeof(TSlot) + 63) / 64 * 64;
    void* At(int j) const { return static_cast<char*>(m_pBlock) + Stride * size_t(j); }
    explicit CSlotArray(int m) : m_nMax(m) {}
    ~CSlotArray()
    {
        for (int j = 0; j < m_nBuilt; ++j)
            m_apSlots[j]->~TSlot();
        ::operator delete(m_pBlock, std::align_val_t(64), std::nothrow);
        delete[] m_pTasks;
        delete[] m_apSlots;
    }
    bool Allocate()
    {
        m_pBlock = ::operator new(Stride * size_t(m_nMax), std::align_val_t(64), std::nothrow);
        m_pTasks = new (std::nothrow) TPTaskSlot[size_t(m_nMax)];
        m_apSlots = new (std::nothrow) TSlot*[size_t(m_nMax)];
        return m_pBlock && m_pTasks && m_apSlots;
    }
    int m_nMax;
    int m_nBuilt = 0;
    void* m_pBlock = nullptr;
    TPTaskSlot* m_pTasks = nullptr;
    TSlot** m_apSlots = nullptr;
};

}  // namespace ov::detail

/// The driver: splits [data.m_nFirst, data.m_nEnd) among slots, runs TMember (a
/// member of CDocCore, or of the document's own class, taking TData* and TSlot*) on each
/// and merges. accumulator (may be null) receives the sum of the slots' counts. kind: 0
/// normal, 1 halved, 2 one slot; staticSplit hands out everything up front. Status: 0 done,
/// 1 nothing to do, 0x20000007 the limit was reached, 0x80004004 cancelled, 0x8007000E no
/// slot could be made, other negative values failures of the member.
template <class TData, class TSlot, auto TMember>
ov::HRESULT DoParallel(CDocCore* doc, TData& data, int64_t* accumulator, int kind, bool staticSplit)
{
    const int64_t first = data.m_nFirst, end = data.m_nEnd;
    const int64_t n = end - first;
    data.m_nThreadsUsed = 0;
    if (n < 1)
        return 1;
    const CSourceWatch watch(*doc);
    // A range whose lines are all held in memory reads nothing of the file: a change of
    // the file on disk does not touch it (asked only when the file changed).
    bool checkSource = !data.bNoSourceCheck;
    if (checkSource)
        if (const ov::HRESULT changed = watch.Check(); changed < 0) {
            if (RangeReadsSourceFile(*doc, first, end))
                return changed;
            checkSource = false;
        }
    int m = ov::detail::ParallelSlotCount(doc, n, kind, data.nForceSlots, data.nMinLinesForTest);
    if (data.m_bUseArena && ov::Failed(doc->EnsureHeap(m, 0)))
        m = std::max<int>(1, int(std::min<size_t>(doc->m_aHeaps.size(), size_t(m))));
    const int64_t blockMost = data.nMinLinesForTest > 0 ? data.nMinLinesForTest : ParallelChunkLines;
    int64_t chunk = n;
    if (m == 1) {
        data.nNextLine.store(end, std::memory_order_relaxed);
        data.nMinChunk = 1;
    } else {
        chunk = n / m;
        if (!staticSplit && chunk > blockMost)
            chunk = std::max<int64_t>(n / (3 * int64_t(m)), blockMost);
        chunk = std::max<int64_t>(chunk, 1);
        data.nMinChunk = std::min(chunk, blockMost);
        data.nNextLine.store(std::min(first + m * chunk, end), std::memory_order_relaxed);
        if (staticSplit)
            data.nNextLine.store(end, std::memory_order_relaxed);
    }
    if (data.bWarmTempFile)
        ov::detail::WarmTempLineFile(doc);
    struct CAfterRun {
        CDocCore* doc;
        const CParallelData& data;
        bool ran = false;
        ~CAfterRun()
        {
            if (data.bWarmTempFile)
                ov::detail::CoolTempLineFile(doc);
            if ((data.bFlushTempFile || data.m_bUseArena) && ran)
                ov::detail::FlushTempLineFile(doc);
        }
    } after{doc, data};
    ov::detail::CSlotArray<TSlot> slots(m);
    if (!slots.Allocate())
        return E_PASS_NO_MEMORY;
    ov::HRESULT refused = 0;
    for (int j = 0; j < m && first + j * chunk < end; ++j) {
        TSlot* slot = new (slots.At(j)) TSlot();
        slot->nBlockFirst = first + j * chunk;
        slot->nBlockEnd = (staticSplit && j == m - 1) ? end : std::min(slot->nBlockFirst + chunk, end);
        if (data.m_bUseArena && size_t(j) < doc->m_aHeaps.size())
            slot->pHeap = doc->m_aHeaps[size_t(j)];
        ov::HRESULT hr = 0;
        auto init = [&] { hr = slot->Initialize(doc, &data); };
        const bool gotMemory = ov::CallCatchNoMemory(init);
        if (!gotMemory || ov::Failed(hr)) {
            // Out of memory ends the making (the slots made take over the rest); a refusal
            // of the slot's own runs nothing.
            slot->~TSlot();
            if (gotMemory)
                refused = hr;
            break;
        }
        slots.m_apSlots[j] = slot;
        slots.m_nBuilt = j + 1;
    }
    const int built = slots.m_nBuilt;
    if (refused < 0)
        return refused;
    data.m_nThreadsUsed = built;
    if (built == 0 || (staticSplit && slots.m_apSlots[built - 1]->nBlockEnd < end))
        return E_PASS_NO_MEMORY;
    if (built < m && m > 1 && !staticSplit)  // slots not built leave their blocks to claims
        data.nNextLine.store(slots.m_apSlots[built - 1]->nBlockEnd, std::memory_order_relaxed);
    CTaskSlotGroup group;
    for (int j = 0; j < built; ++j)
        slots.m_pTasks[j] = TPTaskSlot{doc, &data, slots.m_apSlots[j], &ov::detail::CallMember<TData, TSlot, TMember>,
                                       &group, 1};
    after.ran = true;
    const ov::HRESULT run = ov::detail::RunTaskSlots(data, slots.m_pTasks, built);
    // A cancelled run answers the cancel, unless a slot failed: a failure wins.
    ov::HRESULT status = run < 0 ? ov::detail::CancelledRunResult(slots.m_pTasks, built)
                                 : ov::detail::MergeSlotResults(slots.m_pTasks, built);
    if constexpr (requires(TSlot& s) { s.Merge(data, status); }) {
        for (int j = 0; j < built; ++j)
            status = slots.m_apSlots[j]->Merge(data, status);
    }
    // The slots' counts are added after any run but a cancelled one (a failed writing run
    // tells its caller how many lines it changed).
    if (accumulator && run >= 0) {
        for (int j = 0; j < built; ++j)
            *accumulator += slots.m_apSlots[j]->nCount;
        if (data.nLimit > 0 && *accumulator > data.nLimit && status >= 0)
            status = S_LIMIT_REACHED;
    }
    if (checkSource && status >= 0)
        if (const ov::HRESULT changed = watch.Check(); changed < 0)
            status = changed;
    // Let go over a changed file because it read none of it: a walk that loaded lines may
    // have pushed an unedited line of the range out of memory, which a later member read
    // from the file. The range is looked at again.
    if (!checkSource && !data.bNoSourceCheck && status >= 0 && RangeReadsSourceFile(*doc, first, end))
        status = E_SOURCE_CHANGED;
    return status;
}

/// The walk around the driver: refuses while reading or when the document's parallel-start
/// hook refuses, then runs the driver once per piece of [m_nFirst, m_nEnd) whose lines lie
/// in one mapped view. kind: 0 all threads, 1 half (at least 2), 2 one. maxSlots (may be
/// null) is raised to the largest slot count. With m_bRecycleArena, m_bUseArena and a range
/// over every line (an empty last line aside), the arena heaps are recycled around the
/// run: the blocks full before it are freed after it when no line points into them.
/// Status: 0 when any piece did work, a piece's failure or 0x20000007, else the status
/// of the walk's start (1 when nothing was done).
template <class TData, class TSlot, auto TMember>
ov::HRESULT WalkMapViews(CDocCore* doc, TData& data, int64_t* accumulator, int kind, int32_t* maxSlots)
{
    if (doc->IsReading() || doc->OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const int64_t first = data.m_nFirst, last = data.m_nEnd;
    bool recycle = false;
    if (data.m_bRecycleArena && data.m_bUseArena && first == 0) {
        const int64_t lines = doc->GetLineCount();
        const int64_t full = lines > 0 && doc->GetLineLength(lines - 1, true) == 0 ? lines - 1 : lines;
        if (last == full || last == lines)
            recycle = ov::detail::BeginArenaRecycle(doc);
    }
    struct CRecycleEnd {
        CDocCore* doc;
        bool on;
        ~CRecycleEnd()
        {
            if (on)
                ov::detail::EndArenaRecycle(doc);
        }
    } recycleEnd{doc, recycle};
    // The walk runs a pass per piece: once the file changed, a range with any line still in
    // it is refused before the first piece, so a walk never stops half-applied for it.
    if (!data.bNoSourceCheck)
        if (const ov::HRESULT changed = CSourceWatch(*doc).Check();
            changed < 0 && RangeReadsSourceFile(*doc, first, last))
            return changed;
    CEnumMapView walk(doc, first, last);
    int64_t pieceFirst = 0, pieceEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(pieceFirst, pieceEnd, &inView);
    if (next < 0)
        return next;
    ov::HRESULT result = next;
    bool worked = false;
    for (;;) {
        data.m_nFirst = pieceFirst;
        data.m_nEnd = pieceEnd;
        data.bMappedView = inView ? 1 : 0;
        data.nNextLine.store(pieceFirst, std::memory_order_relaxed);
        const ov::HRESULT r = DoParallel<TData, TSlot, TMember>(doc, data, accumulator, kind, false);
        if (maxSlots)
            *maxSlots = std::max(*maxSlots, data.m_nThreadsUsed);
        if (r < 0 || r == S_LIMIT_REACHED) {
            result = r;
            break;
        }
        worked = worked || r == 0;
        result = worked ? 0 : r;
        next = walk.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            if (next < 0)
                result = next;
            break;
        }
    }
    data.m_nFirst = first;
    data.m_nEnd = last;
    return result;
}

/// CDocCore::DoParallelByView: the walk above for the column operations, with the slot
/// count of every piece raised into threads (may be null). 0x80004004 while the document is
/// being read; a piece answering a failure or 0x20000007 ("stop") ends the walk with that
/// answer; a piece that cannot be mapped ends it with 0x80004005; else 0 when a piece
/// answered 0, 1 otherwise.
template <class TData, class TSlot, auto TMember>
ov::HRESULT DoParallelByView(CDocCore* doc, TData& data, int kind, int32_t* threads)
{
    return WalkMapViews<TData, TSlot, TMember>(doc, data, nullptr, kind, threads);
}

/// The end of a writing slot, on every way out of its work (the out-of-memory escape
/// included): texts queued in its thread buffer for the temporary line file are written,
/// since their lines already point at them. A write that fails fails the slot; a failing
/// slot stops the others claiming. Returns the slot's status.
inline int32_t EndWritingSlot(CDocCore* doc, CParallelData& data, CThreadBuf* context, int32_t status)
{
    if (context && doc->UsesTempFile() && !doc->FlushThreadBuf(*context) && status >= 0)
        status = ov::E_FAIL;
    if (status < 0)
        data.m_bStop.store(true, std::memory_order_relaxed);
    return status;
}
