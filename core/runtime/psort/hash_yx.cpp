// The comparators of the pivot and join key records and their parallel sorts: instances
// of the quick sort and merge sort teams, no algorithm of their own.
#include "core/runtime/psort/hash_yx.h"

#include "core/runtime/psort/parallel_sort_impl.h"

namespace HashInfoYX {

bool Compare256(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return false;
}

bool Compare256Y(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return a.m_nY < b.m_nY;
}

bool CompareX(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nX < b.m_nX;
}

bool CompareY(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nY < b.m_nY;
}

}  // namespace HashInfoYX

void SortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    ParallelSortDetail::QuickSort(first, uint64_t(last - first), less, ParallelSortDetail::SortThreshold);
}

void MergeSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    ParallelSortDetail::MergeSort(first, uint64_t(last - first), less, ParallelSortDetail::SortThreshold);
}
