// The IPv4 key sort and its sort instances.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

OV_KEY_SORT_INSTANCES(, LINE_IPV4);

namespace ov::scalar {

void SortLineIPv4(LINE_IPV4* first, LINE_IPV4* last, unsigned flags)
{
    ParallelSortDetail::SortFixedWidthKeys(first, last, flags);
}

}  // namespace ov::scalar
