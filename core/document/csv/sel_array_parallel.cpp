// The parallel driver of the block selection: one piece of lines split evenly over the
// slots, slots 1..M-1 on the worker pool and slot 0 on the calling thread, and the merge
// of the slots' entries from the last slot to the first in front of earlier pieces.

#include "core/document/csv/sel_array_csv.h"

#include "core/document/doc_core.h"
#include "core/runtime/lines/sel.h"

#include <algorithm>
#include <new>

namespace {

/// The slot records of one piece and their task slots. The block is allocated inside
/// the driver's out-of-memory scope, so its failure is the piece's status.
struct CSelArraySlots {
    explicit CSelArraySlots(int m) : m_nMax(m) {}
    ~CSelArraySlots()
    {
        for (int j = m_nBuilt; j-- > 0;)
            Slot(j)->~CSetSelArrayUniqData();
        ::operator delete(m_pBlock, std::align_val_t(64), std::nothrow);
    }
    CSelArraySlots(const CSelArraySlots&) = delete;
    CSelArraySlots& operator=(const CSelArraySlots&) = delete;

    /// Each slot starts a cache line of its own, as the driver lays its slots.
    static constexpr size_t Stride = ov::detail::CSlotArray<CSetSelArrayUniqData>::Stride;
    CSetSelArrayUniqData* Slot(int j)
    {
        return reinterpret_cast<CSetSelArrayUniqData*>(static_cast<char*>(m_pBlock) + Stride * size_t(j));
    }

    int m_nMax;
    int m_nBuilt = 0;
    void* m_pBlock = nullptr;
    std::vector<TPTaskSlot> m_tasks;
    std::vector<CSetSelArrayUniqData*> m_slots;
};

/// Appends the slots' entries of one array, the last slot's first, after what out holds.
template <class T, class TGet>
void AppendSlots(std::vector<T>& out, int m, CSetSelArrayUniqData* const* slots, TGet get)
{
    for (int k = m; k-- > 0;) {
        const std::vector<T>& part = get(*slots[k]);
        out.insert(out.end(), part.begin(), part.end());
    }
}

/// Puts the slots' entries (last slot first) in front of out's entries.
template <class T, class TGet>
void PrependSlots(std::vector<T>& out, int m, CSetSelArrayUniqData* const* slots, TGet get)
{
    size_t total = 0;
    for (int k = 0; k < m; ++k)
        total += get(*slots[k]).size();
    if (total == 0)
        return;
    if (out.empty() && m == 1 && total >= get(*slots[0]).capacity() / 2) {
        // One slot whose reservation was mostly used: its array is the result as it is.
        out.swap(get(*slots[0]));
        return;
    }
    if (out.empty()) {
        out.reserve(total);
        AppendSlots(out, m, slots, get);
        return;
    }
    std::vector<T> joined;
    joined.reserve(total + out.size());
    AppendSlots(joined, m, slots, get);
    joined.insert(joined.end(), out.begin(), out.end());
    out.swap(joined);
}

}  // namespace

int32_t MergeSelArraySlots(int32_t status, int m, CSetSelArrayUniqData* const* slots, CSetSelArrayData& data)
{
    PrependSlots(*data.m_pSelArray, m, slots, [](CSetSelArrayUniqData& s) -> auto& { return s.m_selArray; });
    PrependSlots(*data.m_pCellEndArray, m, slots, [](CSetSelArrayUniqData& s) -> auto& { return s.m_cellPosArray; });
    return status;
}

ov::HRESULT DoParallelSetSelArray(CDocCore* doc, CSetSelArrayData& data)
{
    const int64_t first = data.m_nPieceFirst, end = data.m_nPieceEnd;
    const int64_t n = end - first;
    data.m_nSlotsUsed = 0;
    if (n < 1)
        return 1;
    const CSetSelArraySeams* seams = data.m_pSeams;
    const int m = int(std::min<int64_t>(
        ov::detail::ParallelSlotCount(doc, n, 0, seams ? seams->nForceSlots : 0, seams ? seams->nMinLines : 0), n));
    // Even split: every slot has n / m lines, the last one the rest.
    const int64_t chunk = std::max<int64_t>(n / m, 1);
    ov::detail::WarmTempLineFile(doc);
    struct CCool {
        CDocCore* doc;
        ~CCool() { ov::detail::CoolTempLineFile(doc); }
    } cool{doc};
    CSelArraySlots slots(m);
    ov::HRESULT refused = 0;
    auto make = [&] {
        slots.m_pBlock = ::operator new(CSelArraySlots::Stride * size_t(m), std::align_val_t(64));
        slots.m_tasks.resize(size_t(m));
        slots.m_slots.resize(size_t(m));
        for (int j = 0; j < m; ++j) {
            CSetSelArrayUniqData* slot = new (slots.Slot(j)) CSetSelArrayUniqData();
            slots.m_nBuilt = j + 1;
            slot->nBlockFirst = first + j * chunk;
            slot->nBlockEnd = j == m - 1 ? end : first + (j + 1) * chunk;
            const ov::HRESULT hr = slot->Initialize(doc, &data);
            if (hr < 0) {
                refused = hr;
                return;
            }
            slots.m_slots[size_t(j)] = slot;
        }
    };
    if (!ov::CallCatchNoMemory(make))
        return E_PASS_NO_MEMORY;
    if (refused < 0)
        return refused;
    data.m_nSlotsUsed = m;
    if (data.m_pSeams) {
        data.m_pSeams->nMaxSlotsSeen = std::max(data.m_pSeams->nMaxSlotsSeen, m);
        ++data.m_pSeams->nPieces;
    }
    CTaskSlotGroup group;
    for (int j = 0; j < m; ++j)
        slots.m_tasks[size_t(j)] =
            TPTaskSlot{doc, &data, slots.m_slots[size_t(j)],
                       &ov::detail::CallMember<CSetSelArrayData, CSetSelArrayUniqData, &CDocCore::SetSelArrayCsv2>,
                       &group, 1};
    // Without a progress object slot 0 runs here and the call waits for the others.
    ov::detail::RunTaskSlots(data, slots.m_tasks.data(), m);
    const int32_t status = ov::detail::MergeSlotResults(slots.m_tasks.data(), m);
    if (status < 0)
        return status;
    return MergeSelArraySlots(status, m, slots.m_slots.data(), data);
}
