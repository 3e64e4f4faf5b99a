// The IPv6 key sort and its sort instances.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

OV_KEY_SORT_INSTANCES(, LINE_IPV6);

namespace ov::scalar {

void SortLineIPv6(LINE_IPV6* first, LINE_IPV6* last, unsigned flags)
{
    ParallelSortDetail::SortFixedWidthKeys(first, last, flags);
}

}  // namespace ov::scalar
