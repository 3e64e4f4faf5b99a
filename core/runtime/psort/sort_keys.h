#pragma once
// The key sorters: one entry per key record that sorts an array of records through the
// processor's sort kernel of that record.

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/line_keys.h"

#include <cstdint>

/// Sorts [first, last) by the record's key: ascending when bit 31 of flags is set, else
/// descending; `ovSortStable` orders equal keys by ascending line index. May raise out of
/// memory (the kernels allocate their merge buffers).
template <class TKey>
void SortKeys(TKey* first, TKey* last, uint32_t flags);

template <>
inline void SortKeys<LINE_INT>(LINE_INT* first, LINE_INT* last, uint32_t flags) { SortLineInt(first, last, flags); }
template <>
inline void SortKeys<LINE_DBL>(LINE_DBL* first, LINE_DBL* last, uint32_t flags) { SortLineDbl(first, last, flags); }
template <>
inline void SortKeys<LINE_IPV4>(LINE_IPV4* first, LINE_IPV4* last, uint32_t flags)
{
    SortLineIPv4(first, last, flags);
}
template <>
inline void SortKeys<LINE_IPV6>(LINE_IPV6* first, LINE_IPV6* last, uint32_t flags)
{
    SortLineIPv6(first, last, flags);
}
template <>
inline void SortKeys<LINE_STR8_F>(LINE_STR8_F* first, LINE_STR8_F* last, uint32_t flags)
{
    SortLineStr8F(first, last, flags);
}
template <>
inline void SortKeys<HASH_INFO256_COUNT>(HASH_INFO256_COUNT* first, HASH_INFO256_COUNT* last, uint32_t flags)
{
    SortLineHash(first, last, flags);
}
