// The integer key sort and its sort instances.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

OV_KEY_SORT_INSTANCES(, LINE_INT);

namespace ov::scalar {

void SortLineInt(LINE_INT* first, LINE_INT* last, unsigned flags)
{
    ParallelSortDetail::SortFixedWidthKeys(first, last, flags);
}

}  // namespace ov::scalar
