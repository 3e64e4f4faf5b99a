// Stand-in until the rewrite, cell and extract workers over lines in memory exist: those
// rows of the single-threaded driver's table answer "not implemented" (0x80004001), never
// success. The collect rows are built (st_mem/collect_*.cpp).

#include "core/document/replace/st_mem/collect_tables.h"

namespace {

ov::HRESULT WorkerNotBuilt(CDocCore*, CThreadReplaceData*, CThreadUniqueData*, uint64_t)
{
    return ov::E_NOTIMPL;
}

}  // namespace

void FillPendingStMemRows(CStMemWorkerTable& table)
{
    for (auto& mode : table.m_apfn) {
        for (auto& worker : mode)
            worker = WorkerNotBuilt;
    }
}
