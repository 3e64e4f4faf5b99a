#pragma once
// The order of the several-strings lists: ascending by length, equal lengths by their units
// as unsigned 16-bit numbers (`SortByLengthString`, on the core's parallel sorts), and the
// removal of repeated entries from a list in that order. Batch find and replace, find in
// files, the line filter and the large-file matcher keep their lists so.

#include "core/runtime/psort/parallel_sort.h"
#include "core/search/multi/find_simple_item.h"

#include <cstdint>
#include <vector>

namespace ov::multi {

/// The n units of x before those of y at their first difference, as unsigned numbers.
inline bool UnitsLess(const char16_t* x, const char16_t* y, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    return false;
}

// The four comparators of the lists: by length (lengths as unsigned 32-bit numbers), and by
// text within a group of one length (the group's length captured).
struct CompareReplaceLength {
    bool operator()(const CReplaceSimple& a, const CReplaceSimple& b) const
    {
        return uint32_t(a.m_nFind) < uint32_t(b.m_nFind);
    }
};
struct CompareReplaceText {
    uint32_t m_nLength = 0;
    bool operator()(const CReplaceSimple& a, const CReplaceSimple& b) const
    {
        return UnitsLess(a.m_pszFind, b.m_pszFind, m_nLength);
    }
};
struct CompareFindLength {
    bool operator()(const CFindSimple& a, const CFindSimple& b) const
    {
        return uint32_t(a.m_nFind) < uint32_t(b.m_nFind);
    }
};
struct CompareFindText {
    uint32_t m_nLength = 0;
    bool operator()(const CFindSimple& a, const CFindSimple& b) const
    {
        return UnitsLess(a.m_pszFind, b.m_pszFind, m_nLength);
    }
};

}  // namespace ov::multi

/// Sorts [first, last) by find length, then each group of one length (but length 0) by its
/// units; in parallel when `g_nMaxThread` is above 1 and the host's "host.maxThreads" is not
/// 1 (both read once on the calling thread before the sort starts; the sorting threads read
/// no setting). Not stable: entries with the same find text may end in any order.
void SortByLengthString(CReplaceSimple* first, CReplaceSimple* last);
void SortByLengthString(CFindSimple* first, CFindSimple* last);

/// Removes the repeated entries of a list in the order of `SortByLengthString`: of a run of
/// entries with the same find text (length above 0) the first stays, the rest go, the order
/// kept. Entries of length 0 stay where they are. Lists of fewer than two entries are left.
void RemoveDuplicateReplaceItems(std::vector<CReplaceSimple>& list);
void RemoveDuplicateFindItems(std::vector<CFindSimple>& list);

// The sorts of the four comparators, made once in sort_by_length.cpp.
#define OV_MULTI_SORT_INSTANCES(prefix, T, C)                                                    \
    prefix template void ParallelSortDetail::ParallelSort<T, C>(T*, T*, C, bool);                \
    prefix template void ParallelSortDetail::ParallelQuickSort<T, C>(T*, uint64_t, C, uint64_t); \
    prefix template void ParallelSortDetail::ParallelMergeSort<T, C>(T*, uint64_t, C, uint64_t)
OV_MULTI_SORT_INSTANCES(extern, CReplaceSimple, ov::multi::CompareReplaceLength);
OV_MULTI_SORT_INSTANCES(extern, CReplaceSimple, ov::multi::CompareReplaceText);
OV_MULTI_SORT_INSTANCES(extern, CFindSimple, ov::multi::CompareFindLength);
OV_MULTI_SORT_INSTANCES(extern, CFindSimple, ov::multi::CompareFindText);
