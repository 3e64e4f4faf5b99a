// The UTF-8 text key sort and its sort instances.
#include "core/runtime/kernels/sort_slots.h"
#include "core/runtime/psort/detail/key_sort_dispatch.h"

// Sorts UTF-8 text keys through ParallelSort, with the stable and ascending bits choosing the
// comparison. The four instances here match the four branches of SortLineStr8F one for one.
OV_SORT_INSTANCES(, LINE_STR8_F, CompareLineStr8A);
OV_SORT_INSTANCES(, LINE_STR8_F, CompareLineStr8StableA);
OV_SORT_INSTANCES(, LINE_STR8_F, CompareLineStr8D);
OV_SORT_INSTANCES(, LINE_STR8_F, CompareLineStr8StableD);

namespace ov::scalar {

void SortLineStr8F(LINE_STR8_F* first, LINE_STR8_F* last, unsigned flags)
{
    using ParallelSortDetail::ParallelSort;
    const bool stable = flags & ov::ovSortStable;
    // Direction and tie rule are independent: the stable bit selects a stable comparison in either
    // direction, and a clear ascending bit means descending.
    if (flags & ov::SortAscendingBit) {
        if (stable)
            ParallelSort(first, last, CompareLineStr8StableA{});
        else
            ParallelSort(first, last, CompareLineStr8A{});
    } else {
        if (stable)
            ParallelSort(first, last, CompareLineStr8StableD{});
        else
            ParallelSort(first, last, CompareLineStr8D{});
    }
}

}  // namespace ov::scalar
