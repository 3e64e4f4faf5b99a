// Batch replace in a document: the checks of the arguments, the planning of the workers
// (every record made before any starts, so the stride never changes under one), the run
// on the pool with progress and cancel, and the merge of the workers' undo lists into one
// step.

#include "core/document/replace_multi/replace_multi_driver.h"

#include "core/document/find/regex_line_refusal.h"

#include "core/document/history/replace_history.h"
#include "core/document/replace/filter_line_change.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace_multi/replace_multi_kernel.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

CReplaceMultiSeams g_ReplaceMultiSeams;

namespace {

constexpr ov::HRESULT StatusBadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr uint16_t ReplaceProgressMessage = 670;

/// Every selection record lies on one line of the document with its columns in order, and
/// no two consecutive records share a line unless they are the runs of one line in
/// ascending order, which the workers' cut keeps together.
bool SelectionsFit(const std::vector<CSel>& sels, int64_t lines)
{
    // Lines in one direction (bottom first, or top first), one line's ranges together in
    // ascending, separate columns: the workers' runs part only between lines, so no line
    // goes to two workers.
    const CSel* prev = nullptr;
    int direction = 0;
    for (const CSel& s : sels) {
        if (s.m_nStartLine != s.m_nEndLine || s.m_nStartLine < 0 || s.m_nStartLine >= lines || s.m_nStartPos < 0 ||
            s.m_nEndPos < s.m_nStartPos)
            return false;
        if (prev && prev->m_nStartLine == s.m_nStartLine) {
            if (s.m_nStartPos < prev->m_nEndPos)
                return false;
        } else if (prev) {
            const int step = s.m_nStartLine > prev->m_nStartLine ? 1 : -1;
            if (direction != 0 && step != direction)
                return false;
            direction = step;
        }
        prev = &s;
    }
    return true;
}

/// The workers' runs of a selection array: with c = units / workers, worker j gets the
/// j-th run of c records counted from the end, the last worker the rest from the first.
/// A cut that would part the records of one line moves down to that line's first record.
void CutSelections(std::vector<CSel>& sels, std::vector<std::unique_ptr<CThreadUniqueData>>& workers)
{
    const size_t m = workers.size();
    const size_t c = sels.size() / m;
    CSel* base = sels.data();
    size_t end = sels.size();
    for (size_t j = 0; j < m; ++j) {
        size_t begin = j + 1 == m ? 0 : (end >= c ? end - c : 0);
        while (begin > 0 && begin < end && sels[begin - 1].m_nStartLine == sels[begin].m_nStartLine)
            --begin;
        workers[j]->m_pSelBegin = base + begin;
        workers[j]->m_pSelEnd = base + end;
        end = begin;
    }
}

/// Gives a worker's undo list back without merging it (the loan of the undo heap ends).
void DropWorkerHistory(CDocCore& doc, CHistoryList& list)
{
    if (list.m_bBorrowed && list.m_heap.m_hHeap == doc.m_UndoList.m_heap.m_hHeap && doc.m_UndoList.m_nLoans > 0)
        --doc.m_UndoList.m_nLoans;
    if (list.m_bBorrowed)
        list.Truncate(0);
    CHistoryRecords().swap(list.m_aRecords);
    list.m_heap.m_hHeap = nullptr;
    list.m_bBorrowed = false;
}

/// The items of one worker: its own compiled expressions and parsed ranges.
struct CWorkerItems {
    std::vector<CRegex*> regexes;
    std::vector<std::unique_ptr<CNumRange>> owned;
    std::vector<CNumRange*> ranges;
    ~CWorkerItems()
    {
        for (CRegex* regex : regexes)
            DeleteRegexHost(regex);
    }
};

ov::HRESULT PrepareWorkerItems(const CDocCore& doc, const CFindMultiData& data, CWorkerItems& items)
{
    if (const std::vector<CReplaceItem>* list = data.m_pReplaceRegexItems) {
        items.regexes.reserve(list->size());
        for (const CReplaceItem& item : *list) {
            const std::u16string text(item.m_pszFind ? item.m_pszFind : u"", size_t(std::max(item.m_nFind, 0)));
            uint32_t status = 0;
            CRegex* regex = NewRegexItemHost(item.m_nFlags, text.c_str(), status);
            if (!regex)
                return static_cast<ov::HRESULT>(status ? status : StatusInvalidRegex);
            items.regexes.push_back(regex);
        }
    }
    if (const std::vector<CReplaceItem>* list = data.m_pNumRangeItems) {
        const CNumberLocale locale = doc.FrameNumberLocale();
        for (const CReplaceItem& item : *list) {
            const std::u16string text(item.m_pszFind ? item.m_pszFind : u"", size_t(std::max(item.m_nFind, 0)));
            auto range = std::make_unique<CNumRange>();
            if (range->ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) == 0)
                return StatusBadRange;
            items.ranges.push_back(range.get());
            items.owned.push_back(std::move(range));
        }
    }
    return 0;
}

/// Counts the line breaks of a text (CR LF, CR and LF alone each one) and the units after
/// the last one (all its units without one).
int64_t BreaksIn(const char16_t* text, int64_t n, int64_t& tail)
{
    int64_t breaks = 0, from = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        ++breaks;
        from = i + 1;
    }
    tail = n - from;
    return breaks;
}

/// Where a point of the lines as they were stands once the replacements (in document order,
/// each inside one line) went in: the breaks of every replacement above it add lines, and
/// those before it on its own line move it to the line and column after their text.
CPointU PointAfterReplacements(const std::vector<CReplaceInfo>& infos, CPointU p)
{
    int64_t lines = 0, x = 0, last = 0;
    for (const CReplaceInfo& info : infos) {
        if (info.m_ptStart.y > p.y || (info.m_ptStart.y == p.y && info.m_ptEnd.x > p.x))
            break;
        int64_t tail = 0;
        const int64_t breaks = BreaksIn(info.m_pText, info.m_nLength, tail);
        lines += breaks;
        if (info.m_ptStart.y < p.y)
            continue;
        x = breaks ? tail : x + (info.m_ptStart.x - last) + tail;
        last = info.m_ptEnd.x;
    }
    return CPointU{x + (p.x - last), p.y + lines};
}

/// Applies the replacements of the lines whose replacements bring line breaks, as Replace All
/// applies them (CR LF, CR and LF alone each one break of the line's own kind, the literal
/// kind with ovExFindSeparateCRLF), in the step the pass opened, so that one Undo takes back
/// the whole batch. applied receives the replacements made; the selection records follow the
/// lines. 0, or the failure of the apply (the replacements below the one that failed made).
ov::HRESULT ApplyCollected(CDocCore& doc, std::vector<CBatchCollect>& perWorker, uint64_t flags, bool recorded,
                           std::vector<CSel>* sels, int64_t& applied)
{
    applied = 0;
    size_t total = 0;
    for (const CBatchCollect& list : perWorker)
        total += list.infos.size();
    if (total == 0)
        return 0;
    std::vector<CReplaceInfo> infos;
    auto build = [&] {
        infos.reserve(total);
        for (const CBatchCollect& list : perWorker)
            infos.insert(infos.end(), list.infos.begin(), list.infos.end());
        std::sort(infos.begin(), infos.end(), [](const CReplaceInfo& a, const CReplaceInfo& b) {
            return a.m_ptStart.y < b.m_ptStart.y || (a.m_ptStart.y == b.m_ptStart.y && a.m_ptStart.x < b.m_ptStart.x);
        });
    };
    if (!ov::CallCatchNoMemory(build))
        return ov::E_OUTOFMEMORY;
    // The apply may change the list; the selections are moved by a copy.
    std::vector<CReplaceInfo> order;
    auto copy = [&] { order = infos; };
    if (sels && !sels->empty() && !ov::CallCatchNoMemory(copy))
        return ov::E_OUTOFMEMORY;
    // A step whose records were given up keeps none of these either.
    CEditState& state = doc.GetEditState();
    const bool historyOff = state.m_bHistoryOff;
    if (!recorded)
        state.m_bHistoryOff = true;
    const ov::HRESULT status = doc.ActualReplace(&infos, doc.GetProgress(), flags & ovExFindSeparateCRLF, false,
                                                 nullptr, 0, false, &applied);
    state.m_bHistoryOff = historyOff;
    if (!order.empty() && applied > 0) {
        // The loops apply from the last record back: the last `applied` ones went in.
        order.erase(order.begin(), order.end() - std::min<int64_t>(applied, int64_t(order.size())));
        for (CSel& sel : *sels) {
            const CPointU start = PointAfterReplacements(order, {sel.m_nStartPos, sel.m_nStartLine});
            const CPointU end = PointAfterReplacements(order, {sel.m_nEndPos, sel.m_nEndLine});
            const CPointU caret = PointAfterReplacements(order, {sel.m_nCaretPos, sel.m_nCaretLine});
            sel.m_nStartPos = int32_t(start.x);
            sel.m_nStartLine = start.y;
            sel.m_nEndPos = int32_t(end.x);
            sel.m_nEndLine = end.y;
            sel.m_nCaretPos = int32_t(caret.x);
            sel.m_nCaretLine = caret.y;
        }
    }
    return ov::Failed(status) ? status : 0;
}

}  // namespace

uint32_t ReplaceMultiBlockLimit(int64_t threads, int64_t memoryBytes)
{
    return CTempFileStore::PassMaxBlocks(threads, memoryBytes);
}

ov::HRESULT CDocCore::ReplaceMulti_LoopMT(CFindMultiData* data, CThreadUniqueData* worker)
{
    ov::HRESULT status = 0;
    CWorkerItems items;
    auto body = [&] {
        if (CThreadBuf* ctx = worker->pThreadContext; ctx && UsesTempFile()) {
            const int64_t share = (data->m_nEndLine - data->m_nFirstLine) / std::max<int32_t>(data->m_nThreads, 1);
            ctx->m_anStagedLines.reserve(size_t(std::clamp<int64_t>(share, 0, ReplaceUndoReserveLines)));
        }
        status = PrepareWorkerItems(*this, *data, items);
        if (status != 0)
            return;
        worker->m_pRegexes = items.regexes.empty() ? nullptr : &items.regexes;
        worker->m_pNumRanges = items.ranges.empty() ? nullptr : &items.ranges;
        status = SelectReplaceMultiPick(this)(this, data, worker);
    };
    if (!ov::CallCatchNoMemory(body)) {
        // The records of the line being rewritten go with it: that line was not stored.
        if (worker->m_History.Size() > worker->m_nHistoryMark)
            worker->m_History.Truncate(worker->m_nHistoryMark);
        status = ov::E_OUTOFMEMORY;
    }
    // Lines handed to the staging buffer already point at it: their text is written on
    // every way out, the escape included.
    if (CThreadBuf* ctx = worker->pThreadContext; ctx && UsesTempFile() && !FlushThreadBuf(*ctx) && status >= 0)
        status = ov::E_FAIL;
    worker->m_pRegexes = nullptr;
    worker->m_pNumRanges = nullptr;
    if (status < 0)
        data->m_bStop.store(1, std::memory_order_relaxed);
    return status;
}

namespace {

/// The batch's expression items compiled once, then check(compiled expressions): its status,
/// an item that does not compile its own, memory running out 0x8007000E.
template <typename Check>
ov::HRESULT RefuseWithItems(CDocCore& doc, const std::vector<CReplaceItem>& regexItems, Check check)
{
    ov::HRESULT refused = 0;
    auto probe = [&] {
        CWorkerItems compiled;
        CFindMultiData items;
        items.m_pReplaceRegexItems = &regexItems;
        refused = PrepareWorkerItems(doc, items, compiled);
        if (refused == 0)
            refused = check(compiled.regexes);
    };
    if (!ov::CallCatchNoMemory(probe))
        return ov::E_OUTOFMEMORY;
    return refused;
}

}  // namespace

ov::HRESULT CDocCore::RefuseMultiLinesTooLong(const std::vector<CReplaceItem>* regexItems, int64_t first, int64_t end)
{
    if (!regexItems || regexItems->empty() || first >= end)
        return 0;
    return RefuseWithItems(*this, *regexItems, [&](const auto& regexes) {
        return ov::RefuseRegexLinesTooLong(*this, regexes, first, end);
    });
}

ov::HRESULT CDocCore::RefuseMultiSelsTooLong(const std::vector<CReplaceItem>* regexItems, const std::vector<CSel>& sels)
{
    if (!regexItems || regexItems->empty() || sels.empty())
        return 0;
    return RefuseWithItems(*this, *regexItems, [&](const auto& regexes) {
        return ov::RefuseSelsLinesTooLong(*this, regexes.data(), regexes.size(), sels, false);
    });
}

ov::HRESULT CDocCore::ReplaceDocMF2(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                                    uint64_t& reserved, int32_t& threads, int64_t first, int64_t end,
                                    CPointU cellFirst, CPointU cellLast, std::vector<CSel>* sels,
                                    const std::vector<CReplaceItem>* regexItems,
                                    const std::vector<CReplaceItem>* rangeItems)
{
    (void)reserved;
    threads = 0;
    if (m_bReadOnly || IsReading())
        return 0;
    if (!lists || !MultiListsKeepOrder(lists))
        return ov::E_INVALIDARG;
    const int64_t lines = GetLineCount();
    int64_t units = 0;
    if (sels) {
        if (!SelectionsFit(*sels, lines))
            return ov::E_INVALIDARG;
        if (sels->empty())
            return 0;
        units = int64_t(sels->size());
        first = lines;
        end = 0;
        for (const CSel& s : *sels) {
            first = std::min(first, s.m_nStartLine);
            end = std::max(end, s.m_nStartLine + 1);
        }
    } else {
        if (first == 0 && end == 0)
            GetRestrictRange(first, end, 0);
        if (first < 0 || end > lines)
            return ov::E_INVALIDARG;
        if (cellFirst.y != -1) {
            if (cellFirst.y < 0 || cellFirst.x < 0 || cellLast.x < cellFirst.x || cellFirst.x > INT32_MAX ||
                cellLast.x > INT32_MAX)
                return ov::E_INVALIDARG;
            first = std::max(first, cellFirst.y);
            if (cellLast.y >= cellFirst.y)
                end = std::min(end, cellLast.y + 1);
        }
        if (first >= end)
            return 0;
        units = end - first;
    }

    // A line the engine cannot search with an expression item without a bound refuses the
    // whole replace before any line changes.
    if (const ov::HRESULT refused = RefuseMultiLinesTooLong(regexItems, first, end); refused != 0)
        return refused;

    CFindMultiData data;
    data.m_nFirstLine = first;
    data.m_nEndLine = end;
    data.m_nProgressLine.store(first, std::memory_order_relaxed);
    data.m_ptCellFirst = sels ? CPointU{-1, -1} : cellFirst;
    data.m_ptCellLast = sels ? CPointU{-1, -1} : cellLast;
    data.m_pLists = lists;
    data.m_pReplaceRegexItems = regexItems && !regexItems->empty() ? regexItems : nullptr;
    data.m_pNumRangeItems = rangeItems && !rangeItems->empty() ? rangeItems : nullptr;
    data.m_bSelection = sels ? 1 : 0;
    data.m_bTempStore = 1;
    data.m_bRecordUndo = GetEditState().m_bHistoryOff ? 0 : 1;
    const CReplaceMultiSeams& seams = g_ReplaceMultiSeams;
    data.m_pfnNoMemoryAt = seams.m_pfnNoMemoryAt;
    data.m_pfnStoreFails = seams.m_pfnStoreFails;
    data.m_pfnBuildFails = seams.m_pfnBuildFails;
    data.m_pfnReadFails = seams.m_pfnReadFails;
    data.m_pfnRangeDone = seams.m_pfnRangeDone;

    // The quick test of a batch of plain items alone, over the same texts.
    std::vector<CFindSimple> findLists[4];
    std::unique_ptr<ov::multi::CFindMultiSkip> skip;
    if (!data.m_pReplaceRegexItems && !data.m_pNumRangeItems) {
        auto build = [&] {
            for (int i = 0; i < 4; ++i) {
                findLists[i].reserve(lists[i].size());
                for (const CReplaceSimple& item : lists[i])
                    findLists[i].push_back(CFindSimple{item.m_pszFind, item.m_nFind});
            }
            skip = std::make_unique<ov::multi::CFindMultiSkip>();
            skip->Build(findLists);
        };
        if (!ov::CallCatchNoMemory(build))
            return ov::E_OUTOFMEMORY;
        data.m_pPlainFindLists = findLists;
        data.m_pSkip = skip.get();
    }

    bool ready = false;
    auto heapReady = [&] { ready = EnsureHeapReady(&m_UndoList.m_heap); };
    if (!ov::CallCatchNoMemory(heapReady) || !ready)
        return ov::E_OUTOFMEMORY;
    CDocProgress* progress = GetProgress();
    if (progress)
        progress->Start(20000, end - first, ReplaceProgressMessage, false);
    if (UsesTempFile()) {
        ReleasePendingLines();
        const int64_t maxThreads = seams.m_nThreadsForBlocks > 0 ? seams.m_nThreadsForBlocks : g_nMaxThread;
        const int64_t memory = seams.m_nMemoryForBlocks > 0 ? seams.m_nMemoryForBlocks : g_nMaxMemoryFile;
        CStrLineFile& store = m_TempLineFile;
        if (!store.m_nFixedMaxBlocks)
            store.m_nMaxBlocks = ReplaceMultiBlockLimit(maxThreads, memory);
        auto reserve = [&] { store.m_aBlocks.reserve(store.m_nMaxBlocks); };
        if (!ov::CallCatchNoMemory(reserve))
            return ov::E_OUTOFMEMORY;
    }

    // Planning: the heaps and every worker record first; the stride is the number made.
    int planned = std::clamp<int>(FindMultiWorkerCount(this, units), 1, int(std::min<int64_t>(units, MaxParallelSlots)));
    if (ov::Failed(EnsureHeap(planned, 0)))
        planned = std::min<int>(planned, int(m_aHeaps.size()));
    if (planned < 1)
        return ov::E_OUTOFMEMORY;
    std::vector<std::unique_ptr<CThreadUniqueData>> workers;
    auto reserveWorkers = [&] { workers.reserve(size_t(planned)); };
    if (!ov::CallCatchNoMemory(reserveWorkers))
        return ov::E_OUTOFMEMORY;
    for (int j = 0; j < planned; ++j) {
        std::unique_ptr<CThreadUniqueData> worker;
        ov::HRESULT init = 0;
        auto make = [&] {
            if (seams.m_pfnWorkerFails && seams.m_pfnWorkerFails(j))
                ov::RaiseNoMemory();
            worker = std::make_unique<CThreadUniqueData>();
            worker->m_nThread = j;
            init = worker->Initialize(this, &data);
        };
        if (!ov::CallCatchNoMemory(make) || init < 0 || !worker)
            break;
        if (!LendUndoHeap(*this, worker->m_History))
            break;
        worker->pHeap = size_t(j) < m_aHeaps.size() ? m_aHeaps[size_t(j)] : nullptr;
        if (worker->pThreadContext)
            worker->pThreadContext->m_pHeap = worker->pHeap;
        workers.push_back(std::move(worker));
    }
    struct CGiveBack {
        CDocCore& doc;
        std::vector<std::unique_ptr<CThreadUniqueData>>& workers;
        ~CGiveBack()
        {
            for (auto& worker : workers)
                DropWorkerHistory(doc, worker->m_History);
        }
    } giveBack{*this, workers};
    if (workers.empty())
        return ov::E_OUTOFMEMORY;
    data.m_nThreads = int32_t(workers.size());
    threads = data.m_nThreads;
    // The lines whose replacements bring line breaks; under the filter limit refused.
    std::vector<CBatchCollect> collected;
    auto makeCollectLists = [&] { collected.resize(workers.size()); };
    if (!ov::CallCatchNoMemory(makeCollectLists))
        return ov::E_OUTOFMEMORY;
    data.m_pCollect = collected.data();
    if (IsFilterLimited())
        data.m_nRefuseBreaks = ov::E_FILTER_LIMITS_LINES;
    if (sels)
        CutSelections(*sels, workers);

    const int firstModified = m_bModified ? 1 : 0;
    m_bDiscardUndo.store(0, std::memory_order_relaxed);
    if (ReadsLinesInPlace() || UsesTempFile())
        m_bFileOrderIntact = 0;  // the workers' stores leave it so; cleared once here

    // The run: one task a worker; a task that cannot be had runs its worker here.
    using TTask = ov::AsyncDetail::TASK_OF<std::function<ov::HRESULT()>>;
    std::vector<TTask*> tasks(workers.size(), nullptr);
    std::vector<ov::HRESULT> results(workers.size(), 1);
    for (size_t j = 0; j < workers.size(); ++j) {
        CThreadUniqueData* worker = workers[j].get();
        try {
            tasks[j] = ov::RunAsync(std::function<ov::HRESULT()>([this, &data, worker] {
                return ReplaceMulti_LoopMT(&data, worker);
            }));
        } catch (const std::bad_alloc&) {
            results[j] = ReplaceMulti_LoopMT(&data, worker);
        }
    }
    ov::HRESULT status = 0;
    const int64_t stepNs = int64_t(std::max<int32_t>(seams.m_nWaitStepMs, 1)) * 1000000;
    for (size_t j = 0; j < tasks.size(); ++j) {
        if (!tasks[j])
            continue;
        while (!ov::WaitAsyncTaskFor(tasks[j], stepNs)) {
            if (status < 0 || !progress)
                continue;
            const int64_t at = data.m_nProgressLine.load(std::memory_order_relaxed);
            progress->m_nItems = at;
            if (!progress->SetPos(std::clamp<int64_t>(at - first, 0, end - first), end - first)) {
                data.m_bStop.store(1, std::memory_order_relaxed);
                status = ov::E_ABORT;
            }
        }
        results[j] = tasks[j]->m_result;
        ov::ReleaseAsyncTask(tasks[j]);
        tasks[j] = nullptr;
    }
    for (const ov::HRESULT result : results) {
        if (result < 0 && (status >= 0 || status == ov::E_ABORT)) {
            status = result;
            break;
        }
    }

    int64_t replaced = 0;
    for (const auto& worker : workers)
        replaced += worker->m_nReplaced;
    count += replaced;
    data.m_nReplaced = replaced;
    size_t waiting = 0;
    for (const CBatchCollect& list : collected)
        waiting += list.infos.size();
    if (replaced > 0 || waiting > 0) {
        InvalidateLayout();
        if (!GetEditState().m_bRedoing)
            m_RedoList.Clear();
        if (m_bDiscardUndo.load(std::memory_order_relaxed)) {
            // Records were given up on the way: older steps would replay onto text changed
            // without records, so the history goes, and the user is told once.
            for (auto& worker : workers)
                DropWorkerHistory(*this, worker->m_History);
            GiveUpUndoForStep();
            GetPrompt()->ConfirmNoUndo(false);
        } else {
            int state = firstModified;
            for (auto& worker : workers) {
                CombineThreadHistory(&worker->m_History, state, false);
                // The loan ended in the merge; the list keeps nothing of the heap.
                worker->m_History.m_heap.m_hHeap = nullptr;
                worker->m_History.m_bBorrowed = false;
            }
        }
        // The lines with line breaks to make, whatever stopped the pass: their
        // replacements go in as Replace All puts them, after the others in the same step.
        const bool recorded =
            data.m_bRecordUndo && !m_bDiscardUndo.load(std::memory_order_relaxed) && !m_bThreadHistoryDropped;
        int64_t applied = 0;
        const ov::HRESULT made = waiting ? ApplyCollected(*this, collected, flags, recorded, sels, applied) : 0;
        count += applied;
        data.m_nReplaced += applied;
        if (made < 0 && status >= 0)
            status = made;
    }
    return status;
}

ov::HRESULT CDocCore::GrepReplaceDocMF(const std::vector<CReplaceSimple>* lists, uint64_t flags, int64_t& count,
                                       uint64_t& reserved, int32_t& threads,
                                       const std::vector<CReplaceItem>* regexItems,
                                       const std::vector<CReplaceItem>* rangeItems)
{
    GetEditState().m_bNewUndoGroup = true;
    const int64_t before = count;
    const ov::HRESULT status = ReplaceDocMF2(lists, flags, count, reserved, threads, 0, 0, CPointU{-1, -1},
                                             CPointU{-1, -1}, nullptr, regexItems, rangeItems);
    if (count > before) {
        if (!m_bDiscardUndo.load(std::memory_order_relaxed) && !m_bThreadHistoryDropped)
            SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, nullptr, 0, 2, false, RevisionModified, nullptr);
        SetModifiedFlag(true);
        SetViewLines(0, GetLogicalLines(), -1, false);
    }
    return status;
}
