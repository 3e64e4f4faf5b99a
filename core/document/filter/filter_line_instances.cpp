// Every worker of a filter pass in one table (storage, evaluation mode, action, mapped-view
// getter), the entry every worker runs, and the pass over the worker pool.

#include "core/document/filter/filter_line_test.h"

#include "core/document/read/line_reader.h"
#include "core/runtime/platform/no_memory.h"

#include <array>

namespace {

/// The list mask of multi-string mode: bit k when list k is not empty.
uint32_t ListMask(const CDocCore* doc)
{
    uint32_t mask = 0;
    // With texts in lists 0 and 3 only, the mask is 1 + 8 = 9. TestMultiString lower-cases a line
    // only when bit 1 or 3 is set.
    for (int k = 0; k < FilterSimpleLists; ++k)
        if (!doc->m_Filter.m_aFilterSimple[k].empty())
            mask |= 1u << k;
    return mask;
}

template <class TGet, EFilterEval TEval, EFilterAction TAction>
ov::HRESULT Worker(CDocCore* doc, CFilterPassData* data, CThreadUniqueData* slot)
{
    // Multi has to branch off here: TestFilterLine would take it for the full fold.
    if constexpr (TEval == EFilterEval::Multi)
        return doc->FilterMultiStringLoop<TGet, TAction>(data, slot, ListMask(doc));
    else
        return doc->FilterConditionLoop<TGet, TEval, TAction>(data, slot);
}

// Enum values are used as indexes and cast back, so each enum must run from 0 to below its count
// here. The table has 3 * 4 * 3 * 2 = 72 entries, and FilterDispatch does not check the bounds.
constexpr size_t Storages = 3, Evals = 4, Actions = 3, Getters = 2;

constexpr size_t Slot(size_t storage, size_t eval, size_t action, size_t map)
{
    // Mixed-radix index with the getter varying fastest: storage 2, eval 1, action 0, map 1 gives
    // ((2 * 4 + 1) * 3 + 0) * 2 + 1 = 55.
    return ((storage * Evals + eval) * Actions + action) * Getters + map;
}

// Inverse of Slot, so the two must change together: 55 gives map 1, action 27 % 3 = 0, eval 9 % 4
// = 1 and storage 55 / 24 = 2.
template <size_t I>
constexpr PFN_FILTER_WORKER Entry()
{
    constexpr size_t map = I % Getters;
    constexpr size_t action = I / Getters % Actions;
    constexpr size_t eval = I / (Getters * Actions) % Evals;
    constexpr size_t storage = I / (Getters * Actions * Evals);
    constexpr EFilterStorage s = EFilterStorage(storage);
    // Lines in memory have one getter.
    using TGet = ov::filter::CLineGetter<s, s != EFilterStorage::Mem && map == 1>;
    return &Worker<TGet, EFilterEval(eval), EFilterAction(action)>;
}

template <size_t... I>
constexpr std::array<PFN_FILTER_WORKER, sizeof...(I)> MakeTable(std::index_sequence<I...>)
{
    return {Entry<I>()...};
}

/// The storage kind, evaluation mode, action and getter of every worker.
constexpr auto FilterWorkers = MakeTable(std::make_index_sequence<Storages * Evals * Actions * Getters>());

}  // namespace

EFilterStorage ov::filter::FilterStorageOf(const CDocCore* doc)
{
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return EFilterStorage::Mem;
    return LineTextKindOf(doc->m_nFileCodePage) == ELineTextKind::Byte ? EFilterStorage::Byte : EFilterStorage::Wide;
}

PFN_FILTER_WORKER FilterDispatch(const CDocCore* doc, const CFilterPassData& data)
{
    const EFilterStorage storage = ov::filter::FilterStorageOf(doc);
    const EFilterEval eval = FilterEvalOf(data.m_bAllOr, data.m_bSimple);
    const EFilterAction action = FilterActionOf(data.m_nFilterMode);
    return FilterWorkers[Slot(size_t(storage), size_t(eval), size_t(action), data.bMappedView ? 1 : 0)];
}

ov::HRESULT CDocCore::ThreadFilterCSVCore(CFilterPassData* data, CThreadUniqueData* worker)
{
    ov::HRESULT status = 0;
    auto body = [&] {
        OnThreadStart(data, worker);
        status = FilterDispatch(this, *data)(this, data, worker);
    };
    // A raise leaves the body before it assigns status, which would still read 0.
    if (!ov::CallCatchNoMemory(body))
        status = ov::E_OUTOFMEMORY;
    // Failures of PrepareItems and out of memory have not been recorded in the pass yet. An abort
    // is only this worker noticing that the pass stopped, so it must not be recorded as a cause.
    if (status < 0 && status != E_PASS_ABORTED)
        data->Fail(status);
    return status;
}

ov::HRESULT CDocCore::RunFilterPass(CFilterPassData& data, int64_t* count)
{
    // A number-range item finds nothing without its range: refuse before any line.
    for (const CFilterItem& item : m_Filter.m_aFilterItem)
        if ((item.m_nFlags & ovExFindNumberRange) && (!item.m_pNumRange || !item.m_pNumRange->m_bValid))
            return ov::E_INVALIDARG;
    data.m_nFailure.store(0, std::memory_order_relaxed);
    data.m_bStop.store(false, std::memory_order_relaxed);
    data.m_nFoundLine = -1;
    const bool findFirst = FilterActionOf(data.m_nFilterMode) == EFilterAction::FindFirst;
    int64_t passed = 0;
    ov::HRESULT status = WalkMapViews<CFilterPassData, CThreadUniqueData, &CDocCore::ThreadFilterCSVCore>(
        this, data, &passed, findFirst ? 2 : 0, nullptr);
    // A recorded failure outranks the status of the walk. S_LIMIT_REACHED is how a find-first
    // worker ends on a hit, so it becomes plain success.
    if (const int32_t failure = data.m_nFailure.load(std::memory_order_acquire); failure < 0)
        status = failure;
    else if (status == S_LIMIT_REACHED || status == 1)
        status = 0;
    // After a successful find-first pass, -1 means that no worker stored a line; the end of the
    // pass then stands for "not found".
    if (findFirst && status >= 0 && data.m_nFoundLine < 0)
        data.m_nFoundLine = data.m_nEnd;
    // Written even when the pass failed, but left untouched by the number-range refusal above.
    if (count)
        *count = passed;
    return status;
}
