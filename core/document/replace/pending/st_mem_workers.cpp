// Stand-in until the collect, rewrite, cell and extract workers over lines in memory exist:
// every row of the single-threaded driver's tables answers "not implemented" (0x80004001),
// never success.

#include "core/document/replace/st_mem/driver.h"

namespace {

ov::HRESULT WorkerNotBuilt(CDocCore*, CThreadReplaceData*, CThreadUniqueData*, uint64_t)
{
    return ov::E_NOTIMPL;
}

CStMemWorkerTable MakeTable()
{
    CStMemWorkerTable table;
    for (auto& mode : table.m_apfn) {
        for (auto& worker : mode)
            worker = WorkerNotBuilt;
    }
    return table;
}

}  // namespace

const CStMemWorkerTable& StMemWorkers()
{
    static const CStMemWorkerTable table = MakeTable();
    return table;
}
