// The real-number key sort and its sort instances.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

OV_KEY_SORT_INSTANCES(, LINE_DBL);

namespace ov::scalar {

void SortLineDbl(LINE_DBL* first, LINE_DBL* last, unsigned flags)
{
    ParallelSortDetail::SortFixedWidthKeys(first, last, flags);
}

}  // namespace ov::scalar
