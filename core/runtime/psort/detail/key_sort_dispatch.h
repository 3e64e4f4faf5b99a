#pragma once
// Picks the comparator of a fixed-width key sort from its flags. Included
// only by the key-sort units.

#include "core/runtime/host/locale/sort_flags.h"
#include "core/runtime/psort/line_keys.h"
#include "core/runtime/psort/parallel_sort_impl.h"

namespace ParallelSortDetail {

template <class T>
void SortFixedWidthKeys(T* first, T* last, unsigned flags)
{
    const bool stable = flags & ov::ovSortStable;
    if (flags & ov::SortAscendingBit) {
        if (stable)
            ParallelSort(first, last, CompareLineStableA<T>{});
        else
            ParallelSort(first, last, CompareLineA<T>{});
    } else {
        if (stable)
            ParallelSort(first, last, CompareLineStableD<T>{});
        else
            ParallelSort(first, last, CompareLineD<T>{});
    }
}

}  // namespace ParallelSortDetail
