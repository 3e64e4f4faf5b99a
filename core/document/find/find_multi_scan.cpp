// The multi-string find loops: one template over storage, direction, shown lines and case,
// its 24 instances in one table, the worker record and the run of the workers on the pool.

#include "core/document/find/find_multi.h"

#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"
#include "core/document/workpool/work_pool.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/multi/find_multi_regex.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>

// ---- The lock --------------------------------------------------------------------------

void CFindMultiLock::Enter()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_nCount;
        return;
    }
    uint32_t freeWord = 0;
    if (!m_lock.compare_exchange_strong(freeWord, 1, std::memory_order_acquire)) {
        bool got = false;
        for (int round = 0; round < 256 && !got; ++round) {
            freeWord = 0;
            if (m_lock.load(std::memory_order_relaxed) == 0)
                got = m_lock.compare_exchange_strong(freeWord, 1, std::memory_order_acquire);
            if (!got)
                std::this_thread::yield();
        }
        while (!got) {
            m_lock.wait(1, std::memory_order_relaxed);
            freeWord = 0;
            got = m_lock.compare_exchange_strong(freeWord, 1, std::memory_order_acquire);
        }
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_nCount = 1;
}

void CFindMultiLock::Leave()
{
    if (--m_nCount != 0)
        return;
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_lock.store(0, std::memory_order_release);
    m_lock.notify_one();
}

namespace {

class CMultiLockScope {
public:
    explicit CMultiLockScope(CFindMultiLock& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CMultiLockScope() { m_lock.Leave(); }
    CMultiLockScope(const CMultiLockScope&) = delete;
    CMultiLockScope& operator=(const CMultiLockScope&) = delete;

private:
    CFindMultiLock& m_lock;
};

}  // namespace

// ---- The loops -------------------------------------------------------------------------

namespace {

template <bool TForward>
void RecordMatch(CFindMultiData& data, int64_t line, int32_t col, int32_t len)
{
    CMultiLockScope scope(data.m_lock);
    const int64_t stored = data.m_nFoundLine;
    const bool better = stored < 0 ||
                        (TForward ? (line < stored || (line == stored && col < data.m_nFoundCol))
                                  : (line > stored || (line == stored && col > data.m_nFoundCol)));
    if (better) {
        data.m_nFoundCol = col;
        data.m_nFoundLine = line;
        data.m_nFoundLen = len;
    }
    data.m_bFound.store(1, std::memory_order_release);
}

/// One worker's walk; with claimed (one flag a worker, 1 where a helper runs it) the walk
/// of the driver instead, over every line in order but those of claimed workers.
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TLines, EFindMultiCase TCase>
ov::HRESULT ScanBody(CDocCore* doc, CFindMultiData& data, CThreadUniqueData& worker,
                     const std::atomic<uint8_t>* claimed = nullptr)
{
    constexpr bool Forward = TDir == EFindDir::Next;
    constexpr bool Fold = TCase == EFindMultiCase::Fold;
    constexpr bool Mem = TStorage == EFindStorage::Mem;
    const std::vector<CFindSimple>* lists = data.m_pFindLists;
    const int64_t first = data.m_nFirstLine, end = data.m_nEndLine;
    const int32_t threads = std::max<int32_t>(data.m_nThreads, 1);
    const int64_t block = std::max<int64_t>(data.m_nBlockLines, 1);
    const int32_t k = claimed ? 0 : worker.m_nThread;
    // pos: lines from the first one searched in the walk's direction; a worker's runs of
    // block lines lie threads * block apart (the driver's walk steps by one).
    const int64_t lines = end - first;
    auto lineAt = [&](int64_t at) { return Forward ? first + at : end - 1 - at; };
    auto nextPos = [&](int64_t at) {
        if (claimed || (at + 1) % block != 0)
            return at + 1;
        return at + 1 + int64_t(threads - 1) * block;
    };
    const int64_t growEvery = std::max<int64_t>(data.m_nHelperEvery, 1) * (claimed ? int64_t(threads) : 1);
    const int64_t helperAfter = std::max<int64_t>(data.m_nHelperAfter, 0);
    const bool items = (worker.m_pRegexes && !worker.m_pRegexes->empty()) ||
                       (worker.m_pNumRanges && !worker.m_pNumRanges->empty());
    static const std::vector<CRegex*> NoRegexes;
    static const std::vector<CNumRange*> NoRanges;
    const std::vector<CRegex*>& regexes = worker.m_pRegexes ? *worker.m_pRegexes : NoRegexes;
    const std::vector<CNumRange*>& ranges = worker.m_pNumRanges ? *worker.m_pNumRanges : NoRanges;
    const int32_t shortest = MinMultiItemLength(lists);
    const int32_t longest = MaxMultiItemLength(lists);
    const ov::multi::CFindMultiSkip* const skip = data.m_pSkip;

    // Scratch sized once for the longest line.
    CLineBuf textBuf, lowerBuf;
    if (data.m_pfnAllocFails && data.m_pfnAllocFails(k))
        ov::RaiseNoMemory();
    const int64_t reserve = std::min<int64_t>(std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine) + 96,
                                              0x7FFFFE00);
    if (reserve > 0) {
        if constexpr (!Mem)
            textBuf.GetBuf(int(reserve));
        if constexpr (Fold)
            lowerBuf.GetBuf(int(reserve));
    }
    CThreadBuf* const ctx = worker.pThreadContext;
    CFindMultiPair pair;
    CFindMultiSide side;
    int64_t pos = int64_t(k) * block;
    if (pos >= lines)
        return 1;
    int64_t line = lineAt(pos);
    int64_t sinceReport = 0, sinceGrow = 0;
    for (;;) {
        const CStrLine* rec = doc->RecordAt(line);
        const bool hidden = TLines == EFindFilter::Visible && (rec->m_byFlags & LINE_HIDDEN) != 0;
        const bool theirs = claimed && claimed[(pos / block) % threads].load(std::memory_order_relaxed) == 1;
        if (!hidden && !theirs) {
            const char16_t* text = u"";
            int32_t n = 0;
            if (!ReadMultiLine<TStorage>(doc, data, rec, line, textBuf, ctx, text, n))
                return E_MULTI_READ_FAULT;
            if (items || n > 0) {
                const char16_t* lower = nullptr;
                if constexpr (Fold) {
                    if (lowerBuf.m_n < int64_t(n) + 64)
                        lowerBuf.GetBuf(int(std::min<int64_t>(int64_t(n) + 64, 0x7FFFFE00)));
                    MakeLowerFast(text, lowerBuf.m_p, n);
                    lower = lowerBuf.m_p;
                }
                const int32_t start = Forward ? 0 : n;
                int status;
                if (items) {
                    side = CFindMultiSide{};
                    status = Forward ? FindMultiNextRegexAt(start, text, lower, n, lists, pair, shortest, regexes,
                                                            side, ranges)
                                     : FindMultiPrevRegexAt(start, text, lower, n, lists, pair, shortest, regexes,
                                                            side, ranges);
                    if (status == S_MULTI_REGEX_MATCH || status == S_MULTI_NUMRANGE_MATCH) {
                        pair.m_nLen = side.m_nLen;
                        status = 0;
                    } else if (status < 0) {
                        // A matcher that cannot serve the items fails the search, never
                        // answers "not found".
                        return status;
                    }
                } else if (skip) {
                    status = Forward ? FindMultiNextSkip(start, text, lower, n, lists, pair, shortest, *skip)
                                     : FindMultiPrevSkip(start, text, lower, n, lists, pair, shortest, *skip);
                } else if constexpr (Fold) {
                    status = Forward ? FindMultiNextAt(start, text, lower, n, lists, pair, shortest, longest)
                                     : FindMultiPrevAt(start, text, lower, n, lists, pair, shortest, longest);
                } else {
                    status = Forward ? FindMultiNextExact(start, text, n, lists, pair, shortest)
                                     : FindMultiPrevExact(start, text, n, lists, pair, shortest);
                }
                if (status == 0) {
                    // A match lies within its line, which is shorter than 2^31 units.
                    assert(pair.m_nCol >= 0 && pair.m_nLen >= 0 && int64_t(pair.m_nCol) + pair.m_nLen <= n);
                    RecordMatch<Forward>(data, line, pair.m_nCol, pair.m_nLen);
                    return 0;
                }
            }
        }
        pos = nextPos(pos);
        line = lineAt(pos);
        if (k == 0) {
            data.m_nProgressLine.store(line, std::memory_order_relaxed);
            if (data.m_pfnGrow && ++sinceGrow >= helperAfter && (sinceGrow - helperAfter) % growEvery == 0)
                data.m_pfnGrow(data.m_pGrowContext);
            if (data.m_pProgress && ++sinceReport >= data.m_nProgressEvery) {
                sinceReport = 0;
                if (!data.m_pProgress->SetPos(Forward ? line - first : end - 1 - line, end - first)) {
                    data.m_bCancelled.store(1, std::memory_order_release);
                    data.m_bStop.store(1, std::memory_order_release);
                }
            }
        }
        if (data.m_bStop.load(std::memory_order_acquire))
            return 1;
        if (data.m_bFound.load(std::memory_order_acquire)) {
            int64_t found;
            {
                CMultiLockScope scope(data.m_lock);
                found = data.m_nFoundLine;
            }
            const bool more = pos < lines && (Forward ? line < found : found < line);
            if (!more)
                return 1;
        } else if (pos >= lines) {
            return 1;
        }
    }
}

}  // namespace

template <EFindStorage TStorage, EFindDir TDir, EFindFilter TLines, EFindMultiCase TCase>
ov::HRESULT FindMultiScan(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker)
{
    // Until the batch driver holds the scope, the loop holds its own: a worker out of memory
    // ends with a status and never stops the process.
    ov::HRESULT result = 1;
    auto body = [&] { result = ScanBody<TStorage, TDir, TLines, TCase>(doc, *data, *worker); };
    if (!ov::CallCatchNoMemory(body))
        result = ov::E_OUTOFMEMORY;
    if (result < 0)
        data->m_bStop.store(1, std::memory_order_release);
    return result;
}

namespace {

/// The driver's walk over the workers no helper runs (see `ScanBody`).
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TLines, EFindMultiCase TCase>
ov::HRESULT FindMultiSweep(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker,
                           const std::atomic<uint8_t>* claimed)
{
    ov::HRESULT result = 1;
    auto body = [&] { result = ScanBody<TStorage, TDir, TLines, TCase>(doc, *data, *worker, claimed); };
    if (!ov::CallCatchNoMemory(body))
        result = ov::E_OUTOFMEMORY;
    if (result < 0)
        data->m_bStop.store(1, std::memory_order_release);
    return result;
}

using PFN_FIND_MULTI_SWEEP = ov::HRESULT (*)(CDocCore*, CFindMultiData*, CThreadUniqueData*,
                                            const std::atomic<uint8_t>*);

}  // namespace

#define OV_FIND_MULTI_ROWS_BY_CASE(X, S, D, L) \
    X(S, D, L, Fold)                           \
    X(S, D, L, Exact)
#define OV_FIND_MULTI_ROWS_BY_LINES(X, S, D)    \
    OV_FIND_MULTI_ROWS_BY_CASE(X, S, D, Visible) \
    OV_FIND_MULTI_ROWS_BY_CASE(X, S, D, All)
#define OV_FIND_MULTI_ROWS_BY_DIR(X, S)      \
    OV_FIND_MULTI_ROWS_BY_LINES(X, S, Next) \
    OV_FIND_MULTI_ROWS_BY_LINES(X, S, Prev)
#define OV_FIND_MULTI_ROWS(X)            \
    OV_FIND_MULTI_ROWS_BY_DIR(X, Wide)   \
    OV_FIND_MULTI_ROWS_BY_DIR(X, Byte)   \
    OV_FIND_MULTI_ROWS_BY_DIR(X, Mem)

#define OV_FIND_MULTI_INSTANCE(S, D, L, C)                                                                 \
    template ov::HRESULT FindMultiScan<EFindStorage::S, EFindDir::D, EFindFilter::L, EFindMultiCase::C>( \
        CDocCore*, CFindMultiData*, CThreadUniqueData*);
OV_FIND_MULTI_ROWS(OV_FIND_MULTI_INSTANCE)
#undef OV_FIND_MULTI_INSTANCE

namespace {

/// The 24 instances, in the order storage, direction, lines, case of the rows above.
#define OV_FIND_MULTI_ENTRY(S, D, L, C) &FindMultiScan<EFindStorage::S, EFindDir::D, EFindFilter::L, EFindMultiCase::C>,
constexpr PFN_FIND_MULTI_SCAN ScanTable[24] = {OV_FIND_MULTI_ROWS(OV_FIND_MULTI_ENTRY)};
#undef OV_FIND_MULTI_ENTRY
#define OV_FIND_MULTI_ENTRY(S, D, L, C) &FindMultiSweep<EFindStorage::S, EFindDir::D, EFindFilter::L, EFindMultiCase::C>,
constexpr PFN_FIND_MULTI_SWEEP SweepTable[24] = {OV_FIND_MULTI_ROWS(OV_FIND_MULTI_ENTRY)};
#undef OV_FIND_MULTI_ENTRY

int InstanceIndex(CDocCore* doc, const CFindMultiData& data)
{
    int storage = 2;
    if (doc->UsesTempFile() || doc->ReadsLinesInPlace()) {
        const uint32_t page = doc->m_nFileCodePage;
        storage = page == 65537 || page == 65538 || page == 65540 ? 0 : 1;
    }
    const int dir = (data.m_nFlags & ovFindNext) ? 0 : 1;
    const int lines = doc->IsFilterApplied() ? 0 : 1;
    const std::vector<CFindSimple>* lists = data.m_pFindLists;
    const int fold = (!lists[1].empty() || !lists[3].empty()) ? 0 : 1;
    return ((storage * 2 + dir) * 2 + lines) * 2 + fold;
}

}  // namespace

PFN_FIND_MULTI_SCAN SelectFindMultiScan(CDocCore* doc, const CFindMultiData& data)
{
    return ScanTable[InstanceIndex(doc, data)];
}

// ---- The run on the pool ----------------------------------------------------------------

namespace {

/// One run of the workers, shared by the driver and the pool helpers it hands out. A
/// helper claims workers one by one and runs each to its end; the driver walks the lines
/// of every worker no helper has claimed. When the driver's walk is done it seals the
/// workers still unclaimed, and waits for the claimed ones. The record lives until the
/// driver and every helper let it go, so a late helper touches nothing else.
struct CMultiRun {
    PFN_FIND_MULTI_SCAN m_pfn = nullptr;
    CDocCore* m_pDoc = nullptr;
    CFindMultiData* m_pData = nullptr;
    std::vector<CThreadUniqueData*> m_apWorkers;
    std::vector<ov::HRESULT> m_anResults;
    /// Per worker: 0 free, 1 claimed by a helper, 2 sealed by the driver.
    std::unique_ptr<std::atomic<uint8_t>[]> m_abClaimed;
    std::atomic<int> m_nClaimed{0};
    int m_nHelpers = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<int> m_nFinished{0};
    std::atomic<int> m_nRefs{1};

    int Workers() const { return int(m_apWorkers.size()); }
    /// Worker 0 is never a helper's: its lines stay the driver's, and so do the progress
    /// reports and the handing out of helpers, which only worker 0 makes.
    void Help()
    {
        for (int k = 1; k < Workers(); ++k) {
            uint8_t expected = 0;
            if (!m_abClaimed[size_t(k)].compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
                continue;
            m_nClaimed.fetch_add(1, std::memory_order_acq_rel);
            m_anResults[size_t(k)] = m_pfn(m_pDoc, m_pData, m_apWorkers[size_t(k)]);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nFinished.fetch_add(1, std::memory_order_release);
            m_cv.notify_all();
        }
    }
    /// Seals the workers no helper claimed; the helpers' count is final afterwards.
    int Seal()
    {
        for (int k = 1; k < Workers(); ++k) {
            uint8_t expected = 0;
            m_abClaimed[size_t(k)].compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
        }
        int claimed = 0;
        for (int k = 0; k < Workers(); ++k)
            claimed += m_abClaimed[size_t(k)].load(std::memory_order_acquire) == 1 ? 1 : 0;
        return claimed;
    }
    void Release()
    {
        if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    static void HelperEntry(void* arg)
    {
        auto* run = static_cast<CMultiRun*>(arg);
        run->Help();
        run->Release();
    }
    /// Hands one more helper to the pool (the driver's walk calls it as it goes, so a search
    /// that ends soon wakes few threads).
    static void Grow(void* arg)
    {
        auto* run = static_cast<CMultiRun*>(arg);
        if (run->m_nHelpers >= run->Workers() - 1 ||
            run->m_nClaimed.load(std::memory_order_relaxed) >= run->Workers() - 1)
            return;
        ++run->m_nHelpers;
        run->m_nRefs.fetch_add(1, std::memory_order_relaxed);
        if (!ov::SubmitWork(&CMultiRun::HelperEntry, run)) {
            run->m_nRefs.fetch_sub(1, std::memory_order_relaxed);
            run->m_nHelpers = run->Workers();
        }
    }
};

struct CRunRef {
    CMultiRun* run = nullptr;
    ~CRunRef()
    {
        if (run)
            run->Release();
    }
};

}  // namespace

ov::HRESULT RunFindMultiWorkers(CDocCore* doc, CFindMultiData& data)
{
    const int64_t lines = data.m_nEndLine - data.m_nFirstLine;
    if (lines <= 0 || data.m_nFirstLine < 0 || data.m_nEndLine > doc->GetLineCount())
        return 1;
    if (!data.m_pFindLists)
        return ov::E_INVALIDARG;
    // Every worker has at least one line.
    const int threads = int(std::clamp<int64_t>(std::min<int64_t>(data.m_nThreads, lines), 1, MaxParallelSlots));
    data.m_nThreads = threads;
    data.m_nBlockLines = std::clamp<int64_t>(lines / (int64_t(threads) * 64), 1, 256);
    data.m_nFoundLine = -1;
    data.m_nFoundCol = 0;
    data.m_nFoundLen = 0;
    data.m_bFound.store(0);
    data.m_bStop.store(0);
    data.m_bCancelled.store(0);
    data.m_nProgressLine.store((data.m_nFlags & ovFindNext) ? data.m_nFirstLine : data.m_nEndLine - 1);
    CDocProgress* const progress = doc->GetProgress();
    const int instance = InstanceIndex(doc, data);
    const PFN_FIND_MULTI_SWEEP sweep = SweepTable[instance];
    std::unique_ptr<ov::multi::CFindMultiSkip> ownSkip;
    struct CReset {
        CFindMultiData& data;
        bool ownSkip = false;
        ~CReset()
        {
            if (ownSkip)
                data.m_pSkip = nullptr;
            data.m_pProgress = nullptr;
            data.m_pfnGrow = nullptr;
            data.m_pGrowContext = nullptr;
        }
    } reset{data};

    // Each worker's compiled expressions, freed after the run (helpers that claimed a worker
    // are waited for below; a late helper claims none).
    struct CCompiled {
        std::vector<std::vector<CRegex*>> perWorker;
        ~CCompiled()
        {
            for (auto& regexes : perWorker)
                for (CRegex* regex : regexes)
                    DeleteRegexHost(regex);
        }
    } compiled;
    const bool anyRegex = data.m_pRegexItems && !data.m_pRegexItems->empty();
    uint32_t compileStatus = 0;
    std::vector<std::unique_ptr<CThreadUniqueData>> workers;
    CRunRef ref;
    auto make = [&] {
        workers.reserve(size_t(threads));
        compiled.perWorker.resize(anyRegex ? size_t(threads) : 0);
        for (int k = 0; k < threads; ++k) {
            auto worker = std::make_unique<CThreadUniqueData>();
            worker->m_nThread = k;
            worker->nBlockFirst = data.m_nFirstLine;
            worker->nBlockEnd = data.m_nEndLine;
            worker->Initialize(doc, &data);
            if (anyRegex) {
                std::vector<CRegex*>& regexes = compiled.perWorker[size_t(k)];
                regexes.reserve(data.m_pRegexItems->size());
                for (const CFindMultiRegexItem& item : *data.m_pRegexItems) {
                    uint32_t status = 0;
                    CRegex* regex = NewRegexItemHost(item.m_nFlags, item.m_strFind.c_str(), status);
                    if (!regex) {
                        compileStatus = status ? status : StatusInvalidRegex;
                        return;
                    }
                    regexes.push_back(regex);
                }
                worker->m_pRegexes = &regexes;
            }
            worker->m_pNumRanges = data.m_pNumRanges;
            workers.push_back(std::move(worker));
        }
        if (!data.m_pSkip && lines >= 1024) {
            ownSkip = std::make_unique<ov::multi::CFindMultiSkip>();
            ownSkip->Build(data.m_pFindLists);
            data.m_pSkip = ownSkip.get();
            reset.ownSkip = true;
        }
        ref.run = new CMultiRun;
        ref.run->m_pfn = [](CDocCore* d, CFindMultiData* shared, CThreadUniqueData* one) {
            return d->FindMulti_LoopMT(shared, one);
        };
        ref.run->m_pDoc = doc;
        ref.run->m_pData = &data;
        for (const auto& worker : workers)
            ref.run->m_apWorkers.push_back(worker.get());
        ref.run->m_anResults.assign(size_t(threads), 1);
        ref.run->m_abClaimed = std::make_unique<std::atomic<uint8_t>[]>(size_t(threads));
        for (int k = 0; k < threads; ++k)
            ref.run->m_abClaimed[size_t(k)].store(0, std::memory_order_relaxed);
    };
    if (!ov::CallCatchNoMemory(make))
        return ov::E_OUTOFMEMORY;
    if (compileStatus != 0)
        return static_cast<ov::HRESULT>(compileStatus);
    CMultiRun& run = *ref.run;

    // The driver walks the lines in order, reporting progress and handing out helpers as
    // it goes; the lines of a worker a helper claimed are that helper's.
    data.m_pProgress = progress;
    ov::HRESULT walked = 1;
    if (threads == 1) {
        walked = doc->FindMulti_LoopMT(&data, workers[0].get());
    } else {
        // The first helper after m_nHelperAfter lines, then one every m_nHelperEvery rounds of
        // the workers' lines: a search that ends sooner runs on this thread alone.
        data.m_pfnGrow = &CMultiRun::Grow;
        data.m_pGrowContext = &run;
        walked = sweep(doc, &data, workers[0].get(), run.m_abClaimed.get());
        data.m_pfnGrow = nullptr;
    }
    const int onPool = threads == 1 ? 0 : run.Seal();
    // Helpers no worker has taken yet have nothing left to claim: they are taken back and
    // end here, so none waits in the queue for a worker (holding the run's record) after the
    // search.
    if (threads > 1)
        while (ov::RunQueuedWorkHere(&CMultiRun::HelperEntry, &run)) {
        }
    {
        std::unique_lock<std::mutex> lock(run.m_mutex);
        while (run.m_nFinished.load(std::memory_order_acquire) < onPool) {
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::milliseconds(std::max<int32_t>(data.m_nWaitStepMs, 1));
            if (!WaitUntilSteady(run.m_cv, lock, deadline) ||
                run.m_nFinished.load(std::memory_order_acquire) >= onPool || data.m_bCancelled.load() ||
                !progress)
                continue;
            lock.unlock();
            if (!progress->SetPos(data.m_nProgressLine.load(std::memory_order_relaxed), data.m_nEndLine)) {
                data.m_bCancelled.store(1, std::memory_order_release);
                data.m_bStop.store(1, std::memory_order_release);
            }
            lock.lock();
        }
    }
    if (data.m_bCancelled.load())
        return ov::E_ABORT;
    if (walked < 0)
        return walked;
    for (const ov::HRESULT result : run.m_anResults)
        if (result < 0)
            return result;
    return data.m_nFoundLine >= 0 ? 0 : 1;
}
