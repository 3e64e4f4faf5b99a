// The parallel run of the selection conversions: the per-worker record, the entry of
// every worker thread with its dispatch by storage, Kind and scope, and the walk that runs
// the parallel driver once per mapped-view piece of the range.

#include "core/document/convert/convert_data.h"
#include "core/document/convert/convert_frame.h"
#include "core/document/convert/convert_table.h"
#include "core/document/enum_map_view.h"

#include <algorithm>

using namespace ov::conv1;

namespace {

template <EColStorage TStorage>
int32_t DispatchConvert1(CDocCore* doc, CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    const CConvertRow* row = FindConvertRow(data->Id());
    if (!row || row->m_kind == EConvertKind::None)
        return E_CONVERT_FAIL;
    const EConvertScope scope = IsCellKind(row->m_kind) ? AnyScope
                                : data->SelScope()      ? EConvertScope::Sel
                                : data->m_bColumns      ? EConvertScope::Columns
                                                        : EConvertScope::Lines;
    const PFN_CONVERT1_WORKER worker = Convert1WorkerFor(TStorage, row->m_kind, scope);
    return worker ? worker(doc, data, slot) : E_CONVERT_FAIL;
}

}  // namespace

CThreadConvert1UniqueData::~CThreadConvert1UniqueData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CThreadConvert1UniqueData::Initialize(CDocCore* doc, CThreadConvert1Data* data)
{
    if (data->m_nFailRecordFrom >= 0 && data->m_nRecordsMade++ >= data->m_nFailRecordFrom)
        ov::RaiseNoMemory();
    if (!StartColumnSlot(doc, *this, EColumnHeap::DocumentFirst))
        return 0;
    m_read.GetBuf(int(ColumnLineUnits(doc, true)));
    // The staged-line lists are reserved for the worker's first block.
    const size_t reserve = size_t(std::min<int64_t>(nBlockEnd - nBlockFirst, 0x100000) + 260);
    pThreadContext->m_anStagedLines.reserve(reserve);
    if (doc->UsesTempFile())
        m_pending.reserve(reserve);
    return 0;
}

ov::HRESULT CThreadConvert1UniqueData::Merge(CThreadConvert1Data&, ov::HRESULT status) const
{
    return status == E_CONVERT_ABORT && m_nStatus < 0 && m_nStatus != E_CONVERT_ABORT ? m_nStatus : status;
}

int32_t CDocCore::ThreadConvert1Mem(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::Mem>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1A(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::A>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1W(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    return DispatchConvert1<EColStorage::W>(this, data, slot);
}

int32_t CDocCore::ThreadConvert1(CThreadConvert1Data* data, CThreadConvert1UniqueData* slot)
{
    OnThreadStart(data, slot);
    const bool file = ColumnsFileBacked(this);
    if (file && m_nFileCodePage == 65540) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        slot->m_nStatus = int32_t(0x80004001u);
        return slot->m_nStatus;
    }
    int32_t status = 0;
    auto run = [&] {
        switch (ColumnStorageOf(this)) {
        case EColStorage::Mem: status = ThreadConvert1Mem(data, slot); break;
        case EColStorage::W: status = ThreadConvert1W(data, slot); break;
        case EColStorage::A: status = ThreadConvert1A(data, slot); break;
        }
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = ov::E_OUTOFMEMORY;
    }
    // The staged lines point at their new text only once the flush wrote it; when it
    // fails they get their old text (and selections) back and the worker fails.
    if (file && UsesTempFile() && slot->pThreadContext) {
        CThreadBuf& staging = *slot->pThreadContext;
        bool flushed = false;
        if (data->m_bFailFlush) {
            staging.m_anStagedLines.clear();
            staging.m_cbStaged = 0;
        } else {
            auto flush = [&] { flushed = FlushThreadBuf(staging); };
            if (!ov::CallCatchNoMemory(flush))
                flushed = false;
        }
        if (flushed) {
            slot->m_pending.clear();
        } else {
            slot->nCount -= RestorePending(this, slot);
            data->m_bStop.store(true, std::memory_order_relaxed);
            if (status >= 0 || status == E_CONVERT_ABORT)
                status = E_CONVERT_FAIL;
        }
    }
    slot->m_nStatus = status;
    return status;
}

ov::HRESULT CDocCore::DoParallelConvert1(CThreadConvert1Data& data, long* changed, int* threads)
{
    if (IsReading() || OnParallelStart(1, &data) < 0)
        return E_PASS_ABORTED;
    const int64_t lineFirst = data.m_nFirst, lineEnd = data.m_nEnd;
    CEnumMapView walk(this, lineFirst, lineEnd);
    int64_t pieceFirst = 0, pieceEnd = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(pieceFirst, pieceEnd, &inView);
    if (next < 0)
        return next;
    // With the temporary line file open, half the threads share it.
    const int kind = UsesTempFile() ? 1 : 0;
    int64_t count = 0;
    bool worked = false;
    ov::HRESULT result = 1;
    for (;;) {
        if (data.m_pSels) {
            int64_t k0 = 0, k1 = 0;
            CEnumMapView::SelItemsOfPiece(*data.m_pSels, pieceFirst, pieceEnd, k0, k1);
            data.m_nFirst = k0;
            data.m_nEnd = k1;
            data.m_nWholeFirst = 0;  // selections count from the top of the multi-selection
        } else {
            data.m_nFirst = pieceFirst;
            data.m_nEnd = pieceEnd;
            data.m_nWholeFirst = lineFirst;
        }
        data.bMappedView = inView ? 1 : 0;
        data.nNextLine.store(data.m_nFirst, std::memory_order_relaxed);
        const ov::HRESULT r = DoParallel<CThreadConvert1Data, CThreadConvert1UniqueData, &CDocCore::ThreadConvert1>(
            this, data, &count, kind, false);
        if (threads)
            *threads = std::max(*threads, int(data.m_nThreadsUsed));
        if (r < 0) {
            result = r;
            break;
        }
        worked = worked || r == 0;
        next = walk.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            if (next < 0)
                result = next;
            break;
        }
    }
    // A run over several pieces that changed nothing answers 1, as a single piece does;
    // texts that failed to convert while others did leave no trace but their own text.
    if (result >= 0)
        result = worked ? 0 : data.m_nHeldStatus < 0 ? data.m_nHeldStatus : 1;
    if (changed)
        *changed += long(count);
    data.m_nFirst = lineFirst;
    data.m_nEnd = lineEnd;
    return result;
}
