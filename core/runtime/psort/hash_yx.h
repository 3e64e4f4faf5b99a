#pragma once
// The key record of the pivot table and the separated-values join, its comparators, and
// its instances of the parallel sorts: the quick sort team and the merge sort team, both
// with the 2,048-record cutoff below which a piece is sorted serially.

#include <cstdint>

/// The 256-bit hash of a key cell's text (four unsigned words, word 0 first), the line the
/// key comes from, and the key's output position (or a mark while keys are de-duplicated).
struct HASH_INFO256_YX {
    uint64_t m_aHash[4];
    int64_t m_nY;
    int32_t m_nX;
};

/// A strict "less than" of two records.
using PFN_HashInfoYXLess = bool (*)(const HASH_INFO256_YX&, const HASH_INFO256_YX&);

namespace HashInfoYX {

/// By hash: the four words as unsigned numbers, word 0 first.
inline bool Compare256(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return false;
}
/// By hash, then by line.
inline bool Compare256Y(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.m_aHash[i] != b.m_aHash[i])
            return a.m_aHash[i] < b.m_aHash[i];
    return a.m_nY < b.m_nY;
}
/// By X alone.
inline bool CompareX(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nX < b.m_nX;
}
/// By line alone.
inline bool CompareY(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_nY < b.m_nY;
}
/// Equal hashes.
inline bool SameHash(const HASH_INFO256_YX& a, const HASH_INFO256_YX& b)
{
    return a.m_aHash[0] == b.m_aHash[0] && a.m_aHash[1] == b.m_aHash[1] && a.m_aHash[2] == b.m_aHash[2] &&
           a.m_aHash[3] == b.m_aHash[3];
}

}  // namespace HashInfoYX

/// The parallel quick sort of [first, last) (serial up to 2,048 records or with one
/// hardware thread; serial when its team cannot be made). Not stable.
void SortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less);
/// The parallel merge sort of [first, last) through a second array of the same size;
/// falls back to the quick sort when that cannot be had. Not stable: equal records may
/// end in any order.
void MergeSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less);
/// The name the pivot's stable sort choice uses for the merge sort above.
inline void StableSortHashInfoYX(HASH_INFO256_YX* first, HASH_INFO256_YX* last, PFN_HashInfoYXLess less)
{
    MergeSortHashInfoYX(first, last, less);
}
