// Stand-in until the cell workers over lines in memory exist: those rows of the
// single-threaded driver's table answer "not implemented" (0x80004001), never success. The
// collect, rewrite and extract rows are built (st_mem/collect_*.cpp, rewrite.cpp,
// extract.cpp) over this.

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
