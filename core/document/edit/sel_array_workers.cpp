// The table of per-selection workers and the per-slot record of an insertion at every
// selection.

#include "core/document/edit/sel_array_workers.h"
#include "core/document/doc_core.h"
#include "core/document/read/thread_buf.h"

#include <algorithm>

namespace {

using ov::sel_detail::SlotWorker;

}  // namespace

#define OV_SEL_WORKER_ENTRY(V, S) &SlotWorker<V, S>,
// Slots run storage by storage, seven variants each, so a worker's index is storage * 7 + variant:
// KeepInsert over Wide is 1 * 7 + 4 = 11.
PFN_SEL_ARRAY_WORKER g_apfnSelArrayWorkers[3 * SelWorkersPerStorage] = {
    OV_SEL_WORKER_ROWS(OV_SEL_WORKER_ENTRY, Memory)
    OV_SEL_WORKER_ROWS(OV_SEL_WORKER_ENTRY, Wide)
    OV_SEL_WORKER_ROWS(OV_SEL_WORKER_ENTRY, Bytes)
};
#undef OV_SEL_WORKER_ENTRY

// The table is indexed by plain integers, so reordering either enum without its constants would
// pick the wrong worker.
static_assert(SelStorageMemory == int(ESelStorage::Memory) && SelStorageWide == int(ESelStorage::Wide) &&
              SelStorageBytes == int(ESelStorage::Bytes));
static_assert(SelWorkerCells == int(EVariant::WriteCells) && SelWorkersPerStorage == SelWorkerCells + 1);

CSelArrayInsertUniqData::~CSelArrayInsertUniqData()
{
    delete pThreadContext;
    pThreadContext = nullptr;
}

ov::HRESULT CSelArrayInsertUniqData::Initialize(CDocCore* doc, CSelArrayInsertData* data)
{
    pThreadContext = new CThreadBuf(doc, data->m_bText != 0, false);
    // Copied once, so pHeap must be set before this call.
    pThreadContext->m_pHeap = pHeap;
    // Otherwise the workers read text straight from its memory blocks and grow m_bufLine on
    // demand.
    if (!doc->UsesTempFile() && !doc->ReadsLinesInPlace())
        return 0;
    const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
    // The sum is 64-bit and capped before narrowing, so it cannot overflow int.
    const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
    m_bufText.GetBuf(units);
    if (data->m_bText && doc->UsesTempFile())
        m_bufLine.GetBuf(units);
    return 0;
}
