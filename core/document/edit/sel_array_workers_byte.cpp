// The per-selection workers of byte-encoding documents whose lines are read in place or
// kept in the temporary line file.

#include "core/document/edit/sel_array_workers_impl.h"

namespace ov::sel_detail {
#define OV_SEL_WORKER_INSTANCE(V, S) \
    template int32_t SlotWorker<V, S>(CDocCore*, CSelArrayInsertData*, CSelArrayInsertUniqData*);
OV_SEL_WORKER_ROWS(OV_SEL_WORKER_INSTANCE, Bytes)
#undef OV_SEL_WORKER_INSTANCE
}  // namespace ov::sel_detail
