// Stand-ins until the per-selection editing workers exist: every worker does nothing and
// answers "not implemented".

#include "core/document/edit/sel_array_insert.h"

namespace {

int32_t NoWorker(CDocCore* /*doc*/, CSelArrayInsertData* /*data*/, CSelArrayInsertUniqData* /*slot*/)
{
    return ov::E_NOTIMPL;
}

}  // namespace

PFN_SEL_ARRAY_WORKER g_apfnSelArrayWorkers[3 * SelWorkersPerStorage] = {
    NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker,
    NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker, NoWorker};
