// The choice of the per-selection worker of an insertion at every selection, and the
// commands that extend the selection while they move the caret.

#include "core/document/edit/sel_array_insert.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t SelGroupCommands[] = {4021, 4022, 4023, 4024, 4025, 4026, 4027, 4028, 4172, 4173,
                                         4174, 4175, 4176, 4177, 4178, 4179, 4180, 4181, 4182, 4183,
                                         4184, 4185, 4277, 4297, 4334, 4417, 4418, 4602};

}  // namespace

bool IsCommandInSelGroup(uint32_t command)
{
    return std::binary_search(std::begin(SelGroupCommands), std::end(SelGroupCommands), command);
}

int SelArrayWorkerIndex(const CDocCore& doc, const CSelArrayInsertData& data)
{
    int storage = SelStorageMemory;
    if (doc.UsesTempFile() || doc.ReadsLinesInPlace()) {
        const uint32_t cp = doc.m_nFileCodePage;
        storage = cp == 65537 || cp == 65538 || cp == 65540 ? SelStorageWide : SelStorageBytes;
    }
    int mode = SelWorkerCells;
    if (!data.m_bWriteCells) {
        const int text = data.m_nTextLen < 0 ? 0 : data.m_nTextLen > 0 ? 1 : 2;
        mode = (data.m_bKeepSel ? 3 : 0) + text;
    }
    return storage * SelWorkersPerStorage + mode;
}

int32_t CDocCore::SelArrayInsert2(CSelArrayInsertData* data, CSelArrayInsertUniqData* slot)
{
    OnThreadStart(data, slot);
    int32_t status = 0;
    const int index = SelArrayWorkerIndex(*this, *data);
    const ov::HRESULT scope = ov::RunNoMemoryScope([&] { status = g_apfnSelArrayWorkers[index](this, data, slot); });
    if (scope == 0)
        return status;
    // The escape skipped the worker's own flush: texts still in its staging buffer go to
    // the temporary line file (or into memory) before the buffer goes.
    if (slot->pThreadContext && UsesTempFile())
        FlushThreadBuf(*slot->pThreadContext);
    return scope;
}
